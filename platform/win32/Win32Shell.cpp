// Shell stand-in over POSIX: xdg-open for documents and addresses, posix_spawn for programs,
// XDG folders for the special folders, desktop-entry files for shortcuts.
#include "platform/win32/Win32Shell.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/win32/Win32Dialog.h"
#include "platform/win32/Win32Error.h"
#include "platform/win32/Win32Fs.h"
#include "platform/win32/Win32Process.h"
#include "platform/win32/Win32Window.h"

// Both spawns in this file pass it on, so the desktop programs inherit this process's environment,
// the display variables among it.
extern char** environ;

namespace {

// Shared by the whole file: the tests' settings, the recorded notes and the queued dialog answers.
// The mutex is not recursive, so code holding it must not call another function here that locks
// it.
struct CShellState {
    std::mutex lock;   // guards every field
    std::string folderRoot;
    // Null means requests are really carried out.
    FWin32ShellHook hook = nullptr;
    bool mediaCenter = false;
    // Oldest first; Win32ShellTakeNotes empties it.
    std::vector<std::string> notes;
    std::vector<std::u16string> dialogAnswers;   // "\x01" stands for Cancel
};

}   // namespace

// A function-local static is built on first use, under the language's own thread guard, so the
// state is ready even for a call made during static initialisation.
static CShellState& Win32ShellState() {
    static CShellState s_state;
    return s_state;
}

// Takes the state's lock itself, so callers must not hold it.
static void Win32ShellNote(const std::string& note) {
    CShellState& state = Win32ShellState();
    std::lock_guard<std::mutex> lock(state.lock);
    state.notes.push_back(note);
}

static bool Win32ShellIsAddress(const char16_t* file) {
    for (const char16_t* p = file; *p; ++p) {
        if (p[0] == u':' && p[1] == u'/' && p[2] == u'/')
            return p != file;
    }
    return false;
}

// Runs xdg-open on target (an address or a Linux path).
static bool Win32ShellOpenWithDesktop(const std::string& target, uint32_t* processId) {
    const char* argv[] = {"xdg-open", target.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child keeps only standard input, output and error; files and sockets open here do not
    // leak into a desktop program that may outlive this process.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = 0;
    int err = posix_spawnp(&pid, "xdg-open", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns the error number instead of setting errno, so err is what gets
    // translated.
    if (err) {
        Win32SetLastError(Win32ErrorFromErrno(err));
        return false;
    }
    if (processId)
        *processId = 0;   // the desktop's program, not ours to follow
    // Success means xdg-open was started; its own exit result is not looked at.
    return true;
}

// Tries its routes in order: the hook, then an address, then a path, which is either started as a
// program or given to the desktop. The id is zeroed first, so every failure before the hook and
// every desktop hand-over leaves 0 there.
bool Win32ShellExecute(const Win32ShellRequest& request, uint32_t* processId) {
    if (processId)
        *processId = 0;
    if (!request.verb || !request.file) {
        Win32SetLastError(WIN32_ERROR_INVALID_PARAMETER);
        return false;
    }
    FWin32ShellHook hook;
    {
        // The hook is copied under the lock and called after it is released, so a hook may itself
        // call functions here that lock the state.
        std::lock_guard<std::mutex> lock(Win32ShellState().lock);
        hook = Win32ShellState().hook;
    }
    if (hook)
        return hook(request, processId);

    // Must come before the path conversion: an address is no Windows path and would not name a
    // file.
    if (Win32ShellIsAddress(request.file))
        return Win32ShellOpenWithDesktop(Win32ToUtf8(request.file), processId);
    std::string path;
    if (!Win32PathToPosix(request.file, &path))
        return false;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        Win32SetLastError(WIN32_ERROR_FILE_NOT_FOUND);
        return false;
    }
    // A program image is started; anything else goes to the desktop's handler for its kind.
    bool program = S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR);
    if (!program)
        return Win32ShellOpenWithDesktop(path, processId);
    // The program's path is quoted so that spaces do not split it: file C:\My Game\g.exe with
    // parameters -w becomes "C:\My Game\g.exe" -w. The parameters are appended untouched, so the
    // caller does their quoting.
    std::u16string commandLine = u"\"";
    commandLine += request.file;
    commandLine += u"\"";
    if (request.parameters && *request.parameters) {
        commandLine += u" ";
        commandLine += request.parameters;
    }
    Win32Process* process = Win32ProcessCreate(request.file, commandLine.c_str());
    if (!process)
        return false;
    // The id has to be read before the handle is closed below.
    if (processId)
        *processId = Win32ProcessId(process);
    Win32ProcessClose(process);
    return true;
}

// Zero is refused because setpriority takes it to mean the calling process, and Win32ShellExecute
// gives 0 for anything handed to the desktop. 19 is the weakest nice value.
bool Win32SetProcessIdlePriority(uint32_t processId) {
    return processId && setpriority(PRIO_PROCESS, id_t(processId), 19) == 0;
}

// Creates each missing level from the top down: for "/a/b" the loop stops at 2 and 4 and makes
// "/a", then "/a/b". Starting at 1 skips the leading slash, which would give an empty name.
static bool Win32ShellMakeFolders(const std::string& path) {
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at == path.size() || path[at] == '/') {
            if (mkdir(path.substr(0, at).c_str(), 0755) != 0 && errno != EEXIST)
                return false;
        }
    }
    // mkdir also reports EEXIST when the name belongs to a plain file, so only this check proves
    // that a folder is there.
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A relative XDG_DATA_HOME is ignored, as the XDG convention asks; the result then falls back to
// .local/share under HOME, or under /tmp when HOME is unset or empty.
static std::string Win32ShellDataHome() {
    if (const char* data = getenv("XDG_DATA_HOME"); data && *data == '/')
        return data;
    const char* home = getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.local/share";
}

static std::string Win32ShellHome() {
    const char* home = getenv("HOME");
    return home && *home ? home : "/tmp";
}

// Finds a Linux path for the number, makes sure the folder exists, then converts it to Windows
// form. A test root takes precedence over the switch; personal documents leave early because their
// path arrives in Windows form already.
bool Win32ShellGetFolderPath(uint32_t csidl, bool create, char16_t* dest, uint32_t destChars) {
    if (destChars)
        dest[0] = 0;
    std::string root;
    {
        std::lock_guard<std::mutex> lock(Win32ShellState().lock);
        root = Win32ShellState().folderRoot;
    }
    std::string path;
    if (!root.empty()) {
        // The number is written in decimal: 0x23 gives "csidl-35". With a root set, any number
        // gets a folder, including those the switch would refuse.
        path = root + "/csidl-" + std::to_string(csidl);
    } else {
        switch (csidl) {
            case 0x02:   // programs
            case 0x17:   // common programs
                path = Win32ShellDataHome() + "/applications";
                break;
            case 0x0B:   // start menu
            case 0x16:   // common start menu
                path = Win32ShellDataHome() + "/applications";
                break;
            case 0x05: {   // personal documents
                char16_t personal[WIN32_MAX_PATH];
                if (!Win32GetPersonalFolder(personal, WIN32_MAX_PATH))
                    return false;
                size_t length = std::char_traits<char16_t>::length(personal);
                // The terminator needs room too: a path of 10 characters fits only when destChars
                // is at least 11.
                if (length + 1 > destChars)
                    return false;
                std::char_traits<char16_t>::copy(dest, personal, length + 1);
                return true;
            }
            case 0x10:   // desktop
            case 0x19:   // common desktop
                path = Win32ShellHome() + "/Desktop";
                break;
            case 0x1C:   // local application data
            case 0x23:   // common application data
            case 0x26:   // program files
                path = Win32ShellDataHome();
                break;
            default:
                Win32SetLastError(WIN32_ERROR_FILE_NOT_FOUND);
                return false;
        }
    }
    struct stat st;
    bool exists = stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    // Folders are made only when missing and asked for, and a failed creation ends like a missing
    // folder.
    if (!exists && !(create && Win32ShellMakeFolders(path))) {
        Win32SetLastError(WIN32_ERROR_FILE_NOT_FOUND);
        return false;
    }
    return Win32PathFromPosix(path.c_str(), dest, destChars);
}

// Writes the whole text or leaves no file: a short write is deleted again. An existing file at
// path is replaced.
static bool Win32ShellWriteText(const char16_t* path, const std::string& text) {
    std::string posix;
    if (!Win32PathToPosix(path, &posix))
        return false;
    FILE* file = fopen(posix.c_str(), "wb");
    if (!file) {
        Win32SetLastError(Win32ErrorFromErrno(errno));
        return false;
    }
    bool written = fwrite(text.data(), 1, text.size(), file) == text.size();
    // Buffered data may reach the disk only in fclose, so its result counts as well. It stands
    // first in the expression because the file must be closed even when fwrite has already failed.
    written = fclose(file) == 0 && written;
    if (!written) {
        unlink(posix.c_str());
        Win32SetLastError(WIN32_ERROR_DISK_FULL);
    }
    return written;
}

// The shortcut's name: its file name without the extension.
static std::string Win32ShellLinkName(const char16_t* linkPath) {
    // Either slash starts a new name, so the last one wins: C:\Menu\Game.v2.desktop gives
    // "Game.v2".
    const char16_t* name = linkPath;
    for (const char16_t* p = linkPath; *p; ++p) {
        if (*p == u'\\' || *p == u'/')
            name = p + 1;
    }
    std::string text = Win32ToUtf8(name);
    size_t dot = text.rfind('.');
    // Only the last extension goes. A name whose only dot is its first character stays whole,
    // since cutting there would leave nothing.
    return dot == std::string::npos || dot == 0 ? text : text.substr(0, dot);
}

// A desktop entry's Exec field quotes its arguments; these characters need a backslash there.
static std::string Win32ShellExecQuote(const std::string& arg) {
    // For example, a$b comes out as "a\$b", with the surrounding quotes included.
    std::string out = "\"";
    for (char ch : arg) {
        if (ch == '"' || ch == '`' || ch == '$' || ch == '\\')
            out.push_back('\\');
        out.push_back(ch);
    }
    return out + "\"";
}

bool Win32ShellCreateLink(const char16_t* linkPath, const char16_t* target,
                          const char16_t* arguments) {
    // An address becomes a link entry and the arguments are dropped, since a link has no command
    // to give them to. The null test has to come first because the address check reads the text.
    if (target && Win32ShellIsAddress(target))
        return Win32ShellCreateUrlShortcut(linkPath, Win32ToUtf8(target).c_str());
    std::string targetPath;
    if (!linkPath || !target || !Win32PathToPosix(target, &targetPath))
        return false;
    std::string exec = Win32ShellExecQuote(targetPath);
    std::string args = Win32ToUtf8(arguments);
    // Unlike the target, the arguments are added without quoting, so "-a -b" stays two arguments.
    if (!args.empty())
        exec += " " + args;
    std::string text = "[Desktop Entry]\nType=Application\nName=" + Win32ShellLinkName(linkPath) +
                       "\nExec=" + exec + "\n";
    return Win32ShellWriteText(linkPath, text);
}

bool Win32ShellCreateUrlShortcut(const char16_t* path, const char* address) {
    if (!path || !address)
        return false;
    std::string text =
        "[Desktop Entry]\nType=Link\nName=" + Win32ShellLinkName(path) + "\nURL=" + address + "\n";
    return Win32ShellWriteText(path, text);
}

void Win32ShellNotifyUpdateDir(const char16_t* folder) {
    Win32ShellNote("UpdateDir(" + Win32ToUtf8(folder) + ")");
}

bool Win32ShellRemoveGame(const char16_t* identifier) {
    Win32ShellNote("RemoveGame(" + Win32ToUtf8(identifier) + ")");
    // There is no library entry that could fail to go, so callers see success.
    return true;
}

bool Win32ShellIsMediaCenter() {
    std::lock_guard<std::mutex> lock(Win32ShellState().lock);
    return Win32ShellState().mediaCenter;
}

// Also discards queued dialog answers, so a test must set the root before it scripts any dialog.
void Win32ShellSetFolderRoot(const char* posixRoot) {
    std::lock_guard<std::mutex> lock(Win32ShellState().lock);
    Win32ShellState().folderRoot = posixRoot ? posixRoot : "";
    Win32ShellState().dialogAnswers.clear();
}

void Win32ShellSetExecuteHook(FWin32ShellHook hook) {
    std::lock_guard<std::mutex> lock(Win32ShellState().lock);
    Win32ShellState().hook = hook;
}

void Win32ShellSetMediaCenter(bool mediaCenter) {
    std::lock_guard<std::mutex> lock(Win32ShellState().lock);
    Win32ShellState().mediaCenter = mediaCenter;
}

// The swap empties the list under the lock, so a note added by another thread lands in this take
// or the next, never in both.
std::vector<std::string> Win32ShellTakeNotes() {
    std::lock_guard<std::mutex> lock(Win32ShellState().lock);
    std::vector<std::string> notes;
    notes.swap(Win32ShellState().notes);
    return notes;
}

// A separate value is needed because an empty answer is a valid confirmation of empty text, not a
// Cancel.
static constexpr char16_t WIN32_SHELL_CANCEL[] = u"\x01";

// Runs a chooser program of the desktop and reads the folder it prints. 1: chosen (in folder),
// 0: cancelled, -1: the program is not there.
static int Win32ShellRunChooser(const std::vector<std::string>& args, std::string* folder) {
    int fds[2];
    // Close-on-exec keeps both pipe ends out of the chooser; the copy made on descriptor 1 does
    // not carry the flag, so its standard output stays open.
    if (pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    std::vector<char*> argv;
    // These pointers borrow from args, which has to stay alive and unchanged until the spawn is
    // done.
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    pid_t pid = 0;
    int err = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Without this the parent would hold a write end itself, and the read loop would never see the
    // end of the output.
    close(fds[1]);
    if (err) {
        close(fds[0]);
        return -1;
    }
    std::string out;
    char buffer[512];
    for (ssize_t got; (got = read(fds[0], buffer, sizeof(buffer))) != 0;) {
        if (got < 0 && errno == EINTR)
            continue;
        // Bounds the output of a runaway program. The test precedes the append, so at most 65536 +
        // 512 = 66048 bytes are kept.
        if (got < 0 || out.size() > 65536)
            break;
        out.append(buffer, size_t(got));
    }
    // Closed before the wait: a chooser still writing then gets a broken pipe instead of blocking
    // on a full one, which would leave waitpid stuck.
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 127)
        return -1;   // not installed (the shell's code for a missing program) or killed
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    // A nonzero exit, no output or anything but an absolute path counts as a cancel.
    if (WEXITSTATUS(status) != 0 || out.empty() || out[0] != '/')
        return 0;
    *folder = out;
    return 1;
}

// With a display: the desktop's chooser (zenity, then kdialog), else the stand-in's own dialog
// with a path field. Returns the answer, or WIN32_SHELL_CANCEL.
static std::u16string Win32ShellChooseOnDisplay(const char16_t* caption, const char16_t* start) {
    // A start that cannot be converted becomes empty, and both choosers then open at "/".
    std::string posixStart;
    if (!Win32PathToPosix(start, &posixStart))
        posixStart.clear();
    const std::string title = Win32ToUtf8(caption);
    const std::vector<std::vector<std::string>> choosers = {
        {"zenity", "--file-selection", "--directory", "--title=" + title,
         "--filename=" + posixStart + "/"},
        {"kdialog", "--getexistingdirectory", posixStart.empty() ? "/" : posixStart, "--title",
         title},
    };
    for (const std::vector<std::string>& chooser : choosers) {
        std::string folder;
        int result = Win32ShellRunChooser(chooser, &folder);
        // Only a chooser that could not run passes the turn on. A cancel ends the search, so the
        // player is not asked again by the next program.
        if (result < 0)
            continue;
        char16_t chosen[4096];
        if (result == 0 || !Win32PathFromPosix(folder.c_str(), chosen, 4096))
            return WIN32_SHELL_CANCEL;
        return chosen;
    }
    Win32DialogSpec spec;
    spec.caption = caption ? caption : u"";
    spec.text = spec.caption;
    spec.edit = true;
    spec.editText = start ? start : u"";
    spec.buttons = {u"OK", u"Cancel"};
    spec.ids = {1, 2};
    spec.cancelId = 2;
    // 1 is the id paired with OK above; any other result is a cancel.
    if (Win32DialogRun(&spec) != 1)
        return WIN32_SHELL_CANCEL;
    return spec.editText;
}

// Takes a scripted answer if one is queued, else asks on the display, else keeps the initial
// Cancel.
bool Win32ShellFolderDialog(const char16_t* caption, const char16_t* start, char16_t* dest,
                            uint32_t destChars) {
    // Noted before the lock is taken below, since the note locks the same mutex.
    Win32ShellNote("FolderDialog(" + Win32ToUtf8(start) + ")");
    std::u16string answer = WIN32_SHELL_CANCEL;
    bool scripted = false;
    {
        CShellState& state = Win32ShellState();
        // Held only while the queue is read. A dialog stays open as long as the player likes, and
        // other threads need the state meanwhile.
        std::lock_guard<std::mutex> lock(state.lock);
        if (!state.dialogAnswers.empty()) {
            answer = state.dialogAnswers.front();
            state.dialogAnswers.erase(state.dialogAnswers.begin());
            scripted = true;
        }
    }
    if (!scripted && !Win32WindowIsHeadless())
        answer = Win32ShellChooseOnDisplay(caption, start);
    // The destChars test also protects the subtraction below, which would wrap around at 0.
    if (answer == WIN32_SHELL_CANCEL || !destChars)
        return false;
    size_t length = std::min<size_t>(answer.size(), destChars - 1);
    std::char_traits<char16_t>::copy(dest, answer.data(), length);
    dest[length] = 0;
    return true;
}

void Win32ShellFolderDialogScript(const char16_t* answer) {
    std::lock_guard<std::mutex> lock(Win32ShellState().lock);
    Win32ShellState().dialogAnswers.push_back(answer ? answer : WIN32_SHELL_CANCEL);
}
