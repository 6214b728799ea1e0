// base/os/win32/OsPath.h: path splitting, composing and normalising, folders, directory listing,
// the program's own path and the saved command line. Any thread, except that
// OsPathGetFullRelative and OsSetCurrentDirToProgram change the process-wide current folder.
// Paths are Windows-form UTF-16 text ("Z:\home\a\Qv.exe").
#pragma once
#include <cstddef>
#include <cstdint>

#ifndef MAX_PATH
#define MAX_PATH 260   // path buffers hold this many UTF-16 units, terminator included
#endif

template <typename T>
class TArray;

// The program's (module null) or a module's file; on failure logs and leaves dest empty.
void OsPathGetModule(const void* module, char16_t* dest, unsigned destChars);
void OsPathGetProgram(char16_t* dest, unsigned destChars);
void OsPathGetInstance(char16_t* dest, unsigned destChars);

// Full path of source (may be dest). 1, or 0 with an empty dest when the result is empty or
// does not fit.
int OsPathGetFull(char16_t* dest, const char16_t* source, unsigned destChars);
// Full path of path taken relative to baseDir (not the current folder); 0 with an empty dest
// when baseDir cannot be entered.
int OsPathGetFullRelative(char16_t* dest, const char16_t* path, unsigned destChars,
                          const char16_t* baseDir);
// The user's documents folder; 0 with an empty dest on failure (logged).
int GetPersonalDir(char16_t* dest, unsigned chars);
// The temporary folder, ending in a backslash; "C:\temp\" when it cannot be had.
void OsPathGetTemp(char16_t* dest, unsigned chars);

// Pointer after the last '/', '\' or ':' (a leading "\\server\share" is skipped first).
const char16_t* OsPathGetFileName(const char16_t* path);
char16_t* OsPathGetFileName(char16_t* path);
// Pointer to the last '.' of the name part, or to the terminator.
const char16_t* OsPathGetExtension(const char16_t* path);
char16_t* OsPathGetExtension(char16_t* path);
int OsPathIsRelative(const char16_t* path);

// Splits path into drive ("C:" or "\\server\share"), folder (with its trailing slash), name and
// extension (with its dot). Each output is optional and, when given, holds MAX_PATH units; a part
// that does not fit is cut. The outputs must not be the path's own buffer.
void OsPathSplit(const char16_t* path, char16_t* drive, char16_t* dir, char16_t* fname,
                 char16_t* ext);
// Composes a path, each part optional: '/' becomes '\', the folder gets its trailing backslash,
// the name loses leading slashes, the extension gets its dot. Cut to destChars - 1.
void OsPathMake(char16_t* dest, unsigned destChars, const char16_t* drive, const char16_t* dir,
                const char16_t* fname, const char16_t* ext);

enum : unsigned {
    OS_PATH_FOLDER = 2,   // OsPathMakeRelative: the path names a folder, not a file
};
// The path of `to` relative to the folder of `from` (".\sub\file", "..\..\x"). 0 with an empty
// dest when the two share no prefix or the result does not fit.
int OsPathMakeRelative(char16_t* dest, unsigned fromFlags, const char16_t* from, unsigned toFlags,
                       const char16_t* to, unsigned destChars);

enum : unsigned {
    OS_CREATE_FOLDERS_ALL = 1,   // create every folder along the path
    OS_CREATE_FOLDERS_FAIL_EXISTING = 2,
    OS_CREATE_FOLDERS_WIN32_ERROR = 4,   // return Windows error codes
    OS_CREATE_FOLDERS_FILE = 8,          // the path names a file: its folder is created
};
enum : uint32_t {
    OS_CREATE_FOLDERS_OK = 0,
    OS_CREATE_FOLDERS_ERROR = 1,
    OS_CREATE_FOLDERS_DENIED = 2,
    OS_CREATE_FOLDERS_IS_FILE = 3,
    OS_CREATE_FOLDERS_EXISTS = 4,
};
uint32_t OsPathCreateFolders(const char16_t* path, unsigned flags);

enum : unsigned {
    OS_REMOVE_FOLDERS_PARENTS = 1,
    OS_REMOVE_FOLDERS_FILE = 8,
};
void OsPathRemoveEmptyFolders(const char16_t* path, unsigned flags);

enum : uint32_t {
    OS_DIR_FILE = 1,
    OS_DIR_FOLDER = 2,
    OS_DIR_HIDDEN = 4,
    OS_DIR_SYSTEM = 8,
    OS_DIR_RECURSE = 16,   // PathFindFiles only; a pattern holding "**" recurses too
};
struct OsDirEntry {
    uint32_t kind;   // OS_DIR_FILE or OS_DIR_FOLDER, plus OS_DIR_HIDDEN / OS_DIR_SYSTEM
    uint64_t size;
    uint64_t lastWriteTime;   // 100-ns units since 1601-01-01 UTC
    char16_t path[MAX_PATH];
};
// Appends the entries matching pattern ("folder\*.txt") selected by flags (OS_DIR_*).
void PathFindFiles(TArray<OsDirEntry>* array, const char16_t* pattern, unsigned flags);

uint64_t OsGetDiskFreeSpace(const char16_t* path);
void OsSetCurrentDirToProgram();

// The saved command line: the program's path (quoted when it holds a blank) and the arguments.
// The text stays valid until the next OsSetCommandLineFromArgs.
const char16_t* OsGetCommandLine();
// Rebuilds it from main's UTF-8 arguments; argv[0] is replaced by the program's own path. An
// argument holding a blank, a tab or nothing is quoted; quote marks inside an argument cannot be
// expressed in the command-line grammar and are dropped.
void OsSetCommandLineFromArgs(int argc, const char* const* argv);
