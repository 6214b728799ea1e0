// platform/win32/Win32Shell.h: the shell stand-in: opening documents, addresses and programs,
// special folders, shortcuts, and the game-library entries. Any thread.
// Shortcuts are desktop-entry files (".desktop"); "open" of an address or a document runs
// xdg-open; a program is started directly (there is no elevation: "runas" starts it as it is).
// The game-library and media-center services do not exist here: their calls are noted and
// succeed, and the notes are what tests read.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The extension the shell gives a shortcut file.
inline constexpr const char16_t* WIN32_SHELL_LINK_EXT = u".desktop";

struct Win32ShellRequest {
    const char16_t* verb;         // "open" or "runas"
    const char16_t* file;         // a program, a document or an address (Windows-form path)
    const char16_t* parameters;   // optional: the program's arguments
    const char16_t* directory;    // optional: the folder it starts in
    int32_t show;                 // 0 hidden, 1 normal
};

// Starts what the request names; false with the last error set when it cannot. *processId
// (optional) gets the started process's id, 0 when the shell handed it to another program.
bool Win32ShellExecute(const Win32ShellRequest& request, uint32_t* processId);
// Lowers a started process to idle priority; false when it has gone.
bool Win32SetProcessIdlePriority(uint32_t processId);

// A special folder (the shell's CSIDL numbers, as in the platform layer's folder ids) in Windows
// form, created when create is set; false when the folder has no path or does not exist. The
// machine-wide folders are the user's own here (an ordinary user installs for everyone).
bool Win32ShellGetFolderPath(uint32_t csidl, bool create, char16_t* dest, uint32_t destChars);

// Writes a shortcut to target (with optional arguments) at linkPath; false when it cannot.
bool Win32ShellCreateLink(const char16_t* linkPath, const char16_t* target,
                          const char16_t* arguments);
// Writes a shortcut to an address at path.
bool Win32ShellCreateUrlShortcut(const char16_t* path, const char* address);
// Tells the desktop a folder changed. Noted.
void Win32ShellNotifyUpdateDir(const char16_t* folder);
// Removes a game from the game library by its identifier text "{...}". Noted; true.
bool Win32ShellRemoveGame(const char16_t* identifier);
// Whether the system is a media-center edition: never, unless a test says so.
bool Win32ShellIsMediaCenter();

// Test controls. A folder root (Linux path) under which every special folder is a sub-folder
// named by its number ("csidl-26"); null goes back to the user's real folders.
void Win32ShellSetFolderRoot(const char* posixRoot);
// Requests go to hook instead of starting anything; null restores. The hook's result is the
// request's.
using FWin32ShellHook = bool (*)(const Win32ShellRequest& request, uint32_t* processId);
void Win32ShellSetExecuteHook(FWin32ShellHook hook);
void Win32ShellSetMediaCenter(bool mediaCenter);
// The notes since the last take, oldest first: "UpdateDir(<path>)", "RemoveGame(<id>)".
std::vector<std::string> Win32ShellTakeNotes();

// The folder-choice dialog: shows caption and the start text, and returns true with the text
// the player confirmed in dest, or false for Cancel. A scripted answer (tests) is used first;
// without one, with a display, the desktop's folder chooser (zenity or kdialog) or else the
// stand-in's own dialog with a path field is shown; headless the dialog is cancelled.
bool Win32ShellFolderDialog(const char16_t* caption, const char16_t* start, char16_t* dest,
                            uint32_t destChars);
// Test control: the next dialog's answer, queued in order (null: Cancel). Each dialog shown is
// noted as "FolderDialog(<start>)".
void Win32ShellFolderDialogScript(const char16_t* answer);
