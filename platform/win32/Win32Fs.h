// platform/win32/Win32Fs.h: the file-system calls of the kernel stand-in. Any thread.
// Paths are Windows-form UTF-16 ("Z:\home\a\Qv.exe"); drive Z: is the Linux root and is the only
// drive that exists. A call that fails returns 0 (or null / all bits set) and sets the last error
// (Win32Error.h) as the Windows call it stands for would. Names are not case-folded: a name is
// found on disk only with its exact case.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

constexpr uint32_t WIN32_MAX_PATH = 260;

enum : uint32_t {
    WIN32_FILE_ATTRIBUTE_READONLY = 0x1,
    WIN32_FILE_ATTRIBUTE_HIDDEN = 0x2,
    WIN32_FILE_ATTRIBUTE_SYSTEM = 0x4,
    WIN32_FILE_ATTRIBUTE_DIRECTORY = 0x10,
    WIN32_FILE_ATTRIBUTE_ARCHIVE = 0x20,
    WIN32_FILE_ATTRIBUTE_NORMAL = 0x80,
    WIN32_FILE_ATTRIBUTE_REPARSE_POINT = 0x400,
};
constexpr uint32_t WIN32_INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

// Decodes UTF-8 from the system (names on disk, program arguments) into UTF-16, four-byte
// sequences as surrogate pairs; a malformed byte becomes U+FFFD so that every name stays usable.
std::u16string Win32FromUtf8(const char* src);
// Encodes UTF-16 text as UTF-8 for the system; a lone surrogate becomes U+FFFD. Null gives "".
std::string Win32ToUtf8(const char16_t* src);
std::string Win32ToUtf8(const char16_t* src, size_t len);

// Maps a Windows-form path to the Linux path (UTF-8): "Z:\a\b" and "\a\b" to "/a/b", a relative
// path stays relative. Fails (false, last error set) for other drives, network paths, lone
// surrogates and the characters Windows forbids in names (< > : " | ? * and controls).
[[nodiscard]] bool Win32PathToPosix(const char16_t* path, std::string* out);

// Maps an absolute Linux path to "Z:\..." in dest (destChars units with the terminator). False
// when it does not fit or the path is not absolute.
[[nodiscard]] bool Win32PathFromPosix(const char* posix, char16_t* dest, size_t destChars);

int Win32CreateDirectory(const char16_t* path);
int Win32RemoveDirectory(const char16_t* path);
int Win32DeleteFile(const char16_t* path);
// Renames a file or folder; fails with WIN32_ERROR_ALREADY_EXISTS when the target exists.
int Win32MoveFile(const char16_t* from, const char16_t* to);

uint32_t Win32GetFileAttributes(const char16_t* path);
// Only the read-only attribute has an effect (the owner's write permission).
int Win32SetFileAttributes(const char16_t* path, uint32_t attributes);

// The Windows length convention: the characters written without the terminator, or, when dest
// is too small, the size needed with the terminator (dest untouched); 0 on failure.
uint32_t Win32GetCurrentDirectory(uint32_t destChars, char16_t* dest);
int Win32SetCurrentDirectory(const char16_t* path);
// Purely textual, as on Windows: joins a relative path to the current folder, resolves "." and
// "..", turns '/' into '\'. *filePart (optional) points at the last name in dest, or is null
// when dest ends in a backslash.
uint32_t Win32GetFullPathName(const char16_t* path, uint32_t destChars, char16_t* dest,
                              char16_t** filePart);
uint32_t Win32GetTempPath(uint32_t destChars, char16_t* dest);

// The running program's path (module null only; any other module fails). Returns the characters
// written; when it does not fit, destChars with a cut, terminated text and
// WIN32_ERROR_INSUFFICIENT_BUFFER.
uint32_t Win32GetModuleFileName(const void* module, char16_t* dest, uint32_t destChars);

// The user's documents folder ($HOME/Documents), created when missing. 0 on failure.
int Win32GetPersonalFolder(char16_t* dest, uint32_t destChars);

// Test hook: the variable QV_DISK_FREE (bytes) stands for the free space of every drive.
int Win32GetDiskFreeSpaceEx(const char16_t* path, uint64_t* freeToCaller, uint64_t* totalBytes,
                            uint64_t* totalFree);

struct Win32FindData {
    uint32_t attributes;
    uint64_t creationTime;   // FILETIME values: 100-ns units since 1601-01-01 UTC
    uint64_t lastAccessTime;
    uint64_t lastWriteTime;
    uint64_t size;
    char16_t name[WIN32_MAX_PATH];
    char16_t shortName[14];   // always empty: there are no short names here
};

struct Win32Find;

// pattern is a folder and a name with the wildcards * and ? (matched ignoring ASCII case; "*.*"
// matches every name). The entries "." and ".." are listed as on Windows. Returns null with
// WIN32_ERROR_FILE_NOT_FOUND when nothing matches, WIN32_ERROR_PATH_NOT_FOUND when the folder
// is missing.
Win32Find* Win32FindFirstFile(const char16_t* pattern, Win32FindData* out);
// 0 with WIN32_ERROR_NO_MORE_FILES at the end.
int Win32FindNextFile(Win32Find* find, Win32FindData* out);
void Win32FindClose(Win32Find* find);
