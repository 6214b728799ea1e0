// File-system stand-in over POSIX. Windows paths are mapped at this boundary only; UTF-16 names
// become UTF-8 names on disk.
#include "platform/win32/Win32Fs.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <mutex>
#include <string>

#include "platform/win32/Win32Error.h"
#include "platform/win32/Win32Host.h"

static constexpr uint64_t WIN32_FS_EPOCH_SECONDS = 11644473600ull;   // 1601-01-01 to 1970-01-01

static bool Win32FsIsSlash(char16_t ch) {
    return ch == u'\\' || ch == u'/';
}

// Appends the UTF-8 form of src[0..len). A lone surrogate fails the conversion (false), or with
// `lenient` becomes U+FFFD.
static bool Win32FsAppendUtf8(std::string* out, const char16_t* src, size_t len,
                              bool lenient = false) {
    // A strict failure stops midway and leaves the characters already converted in `out`, so
    // callers must not use the text after false.
    for (size_t i = 0; i < len; ++i) {
        uint32_t cp = src[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < len && src[i + 1] >= 0xDC00 &&
            src[i + 1] <= 0xDFFF) {
            // Each half gives ten bits on top of 0x10000: D83D DE00 becomes 0x10000 + 0xF400 +
            // 0x200 = U+1F600, and the extra ++i steps over the second half.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (src[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            if (!lenient)
                return false;
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out->push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return true;
}

std::string Win32ToUtf8(const char16_t* src, size_t len) {
    std::string out;
    if (src)
        Win32FsAppendUtf8(&out, src, len, true);
    return out;
}

std::string Win32ToUtf8(const char16_t* src) {
    return Win32ToUtf8(src, src ? std::char_traits<char16_t>::length(src) : 0);
}

// src must be non-null and terminated. A pass consumes at least one byte even on bad input, so the
// loop ends.
std::u16string Win32FromUtf8(const char* src) {
    std::u16string out;
    const auto* s = reinterpret_cast<const unsigned char*>(src);
    while (*s) {
        uint32_t cp = *s;
        int extra = cp < 0x80             ? 0
                    : (cp & 0xE0) == 0xC0 ? 1
                    : (cp & 0xF0) == 0xE0 ? 2
                    : (cp & 0xF8) == 0xF0 ? 3
                                          : -1;
        if (extra < 0) {
            out.push_back(0xFFFD);
            ++s;
            continue;
        }
        cp &= extra == 0 ? 0x7F : extra == 1 ? 0x1F : extra == 2 ? 0x0F : 0x07;
        int taken = 1;
        bool ok = true;
        // The terminator fails the continuation test, so a sequence cut short at the end of the
        // string stops there and nothing beyond is read. A break leaves `taken` at the offending
        // byte, which the next pass reads afresh: E2 82 41 gives U+FFFD and then "A".
        for (int k = 0; k < extra; ++k, ++taken) {
            if ((s[taken] & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (s[taken] & 0x3F);
        }
        s += taken;
        if (!ok || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(0xFFFD);
        } else if (cp >= 0x10000) {
            out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

static bool Win32FsCopyOut(const std::u16string& text, char16_t* dest, size_t destChars) {
    if (text.size() + 1 > destChars)
        return false;
    memcpy(dest, text.c_str(), (text.size() + 1) * sizeof(char16_t));
    return true;
}

// The prefix is settled first, then the remaining characters are checked and encoded. On failure
// `out` may hold part of a path and must not be used.
bool Win32PathToPosix(const char16_t* path, std::string* out) {
    out->clear();
    if (!path || !*path) {
        Win32SetLastError(WIN32_ERROR_PATH_NOT_FOUND);
        return false;
    }
    const char16_t* rest = path;
    if (Win32FsIsSlash(path[0]) && Win32FsIsSlash(path[1])) {
        Win32SetLastError(WIN32_ERROR_PATH_NOT_FOUND);   // no network shares here
        return false;
    }
    if (path[0] && path[1] == u':') {
        if (path[0] != u'Z' && path[0] != u'z') {
            Win32SetLastError(WIN32_ERROR_PATH_NOT_FOUND);
            return false;
        }
        // The drive's colon is dropped here, so the character loop below can refuse any other ':'.
        // "Z:a\b" skips to "a\b", gains a leading '/' and ends as "/a/b".
        rest = path + 2;
        if (!*rest)
            out->push_back('/');
        else if (!Win32FsIsSlash(*rest))
            out->push_back('/');   // "Z:name": the current folder of Z: is taken as its root
    }
    size_t len = 0;
    while (rest[len])
        ++len;
    std::u16string mapped(rest, len);
    for (char16_t& ch : mapped) {
        if (ch == u'\\')
            ch = u'/';
        else if (ch < 0x20 || ch == u'<' || ch == u'>' || ch == u':' || ch == u'"' || ch == u'|' ||
                 ch == u'?' || ch == u'*') {
            Win32SetLastError(WIN32_ERROR_INVALID_NAME);
            return false;
        }
    }
    // Appends after the '/' that the drive branch may have put in `out`. The strict form is used,
    // since replacing a lone surrogate would name a different file.
    if (!Win32FsAppendUtf8(out, mapped.data(), mapped.size())) {
        Win32SetLastError(WIN32_ERROR_INVALID_NAME);
        return false;
    }
    return true;
}

// Sets no last error, so callers choose their own. "/tmp/a" becomes "Z:\tmp\a", which needs
// destChars of at least 9.
bool Win32PathFromPosix(const char* posix, char16_t* dest, size_t destChars) {
    if (!posix || posix[0] != '/')
        return false;
    std::u16string text = u"Z:" + Win32FromUtf8(posix);
    for (char16_t& ch : text)
        if (ch == u'/')
            ch = u'\\';
    return Win32FsCopyOut(text, dest, destChars);
}

// ENOENT is "file not found" on Windows only when the folder exists; else "path not found".
static uint32_t Win32FsMissingError(const std::string& posix) {
    // Finds the parent in the text: "/a/b/" gives "/a", "/x" gives "/", and a bare "x" gives ".",
    // the current folder. Trailing slashes go first, or "/a/b/" would yield "/a/b" itself.
    std::string parent = posix;
    while (parent.size() > 1 && parent.back() == '/')
        parent.pop_back();
    size_t slash = parent.rfind('/');
    parent = slash == std::string::npos ? "." : slash == 0 ? "/" : parent.substr(0, slash);
    struct stat st;
    if (stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return WIN32_ERROR_FILE_NOT_FOUND;
    return WIN32_ERROR_PATH_NOT_FOUND;
}

// err is passed by value because the stat in Win32FsMissingError can change errno. The constant 0
// lets callers return the failure in one statement.
static int Win32FsFail(const std::string& posix, int err) {
    Win32SetLastError(err == ENOENT ? Win32FsMissingError(posix) : Win32ErrorFromErrno(err));
    return 0;
}

int Win32CreateDirectory(const char16_t* path) {
    std::string posix;
    if (!Win32PathToPosix(path, &posix))
        return 0;
    // mkdir reports ENOENT when a folder above is missing, not the new name, so ENOTDIR is passed
    // instead: it bypasses the parent check in Win32FsFail and takes the plain errno mapping.
    if (mkdir(posix.c_str(), 0777) != 0)
        return Win32FsFail(posix, errno == ENOENT ? ENOTDIR : errno);
    return 1;
}

int Win32RemoveDirectory(const char16_t* path) {
    std::string posix;
    if (!Win32PathToPosix(path, &posix))
        return 0;
    if (rmdir(posix.c_str()) != 0) {
        if (errno == ENOTDIR) {
            Win32SetLastError(WIN32_ERROR_DIRECTORY);
            return 0;
        }
        return Win32FsFail(posix, errno);
    }
    return 1;
}

int Win32DeleteFile(const char16_t* path) {
    std::string posix;
    if (!Win32PathToPosix(path, &posix))
        return 0;
    struct stat st;
    // lstat looks at the name itself, so a link to a folder is not refused here and unlink removes
    // the link, leaving the folder. Real folders are turned away before unlink is tried.
    if (lstat(posix.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        Win32SetLastError(WIN32_ERROR_ACCESS_DENIED);
        return 0;
    }
    if (unlink(posix.c_str()) != 0)
        return Win32FsFail(posix, errno);
    return 1;
}

int Win32MoveFile(const char16_t* from, const char16_t* to) {
    std::string source, target;
    if (!Win32PathToPosix(from, &source) || !Win32PathToPosix(to, &target))
        return 0;
    struct stat st;
    if (lstat(source.c_str(), &st) != 0)
        return Win32FsFail(source, errno);
    // rename would silently replace an existing file, so the target is looked up first. lstat also
    // finds a dangling link there, which stat would miss.
    if (lstat(target.c_str(), &st) == 0) {
        Win32SetLastError(WIN32_ERROR_ALREADY_EXISTS);
        return 0;
    }
    if (rename(source.c_str(), target.c_str()) != 0)
        return Win32FsFail(target, errno);
    return 1;
}

static bool Win32FsIsHiddenName(const char* name) {
    return name[0] == '.' && strcmp(name, ".") != 0 && strcmp(name, "..") != 0;
}

static uint32_t Win32FsAttributes(const struct stat& st, bool isLink, const char* name) {
    uint32_t attributes = 0;
    if (S_ISDIR(st.st_mode))
        attributes |= WIN32_FILE_ATTRIBUTE_DIRECTORY;
    if (!(st.st_mode & S_IWUSR))
        attributes |= WIN32_FILE_ATTRIBUTE_READONLY;
    if (Win32FsIsHiddenName(name))
        attributes |= WIN32_FILE_ATTRIBUTE_HIDDEN;
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode))
        attributes |= WIN32_FILE_ATTRIBUTE_SYSTEM;   // devices, sockets and pipes
    if (isLink)
        attributes |= WIN32_FILE_ATTRIBUTE_REPARSE_POINT;
    return attributes ? attributes : WIN32_FILE_ATTRIBUTE_NORMAL;
}

// Returns a pointer into posix, valid only while that string lives unchanged. Trailing slashes are
// skipped in the search but stay in the text: "/a/.b/" gives ".b/", enough for the leading-dot
// test.
static const char* Win32FsBaseName(const std::string& posix) {
    size_t end = posix.size();
    while (end > 1 && posix[end - 1] == '/')
        --end;
    size_t slash = posix.rfind('/', end - 1);
    return posix.c_str() + (slash == std::string::npos ? 0 : slash + 1);
}

uint32_t Win32GetFileAttributes(const char16_t* path) {
    std::string posix;
    if (!Win32PathToPosix(path, &posix))
        return WIN32_INVALID_FILE_ATTRIBUTES;
    struct stat st;
    if (lstat(posix.c_str(), &st) != 0) {
        Win32FsFail(posix, errno);
        return WIN32_INVALID_FILE_ATTRIBUTES;
    }
    // Kept before the second stat overwrites st: the link bit comes from the name itself, the
    // mode-based bits from its target.
    bool isLink = S_ISLNK(st.st_mode);
    if (isLink && stat(posix.c_str(), &st) != 0)
        lstat(posix.c_str(), &st);   // a dangling link is still listed, as the link itself
    return Win32FsAttributes(st, isLink, Win32FsBaseName(posix));
}

int Win32SetFileAttributes(const char16_t* path, uint32_t attributes) {
    std::string posix;
    if (!Win32PathToPosix(path, &posix))
        return 0;
    struct stat st;
    if (stat(posix.c_str(), &st) != 0)
        return Win32FsFail(posix, errno);
    // The mask drops the file type and keeps the permission and special bits. Setting read-only
    // turns 0664 into 0444; clearing it gives back the owner's write bit alone, so 0444 becomes
    // 0644.
    mode_t mode = st.st_mode & 07777;
    mode = (attributes & WIN32_FILE_ATTRIBUTE_READONLY) ? mode & ~(S_IWUSR | S_IWGRP | S_IWOTH)
                                                        : mode | S_IWUSR;
    if (chmod(posix.c_str(), mode) != 0)
        return Win32FsFail(posix, errno);
    return 1;
}

// For "Z:\tmp", six characters, destChars 7 copies and returns 6, while destChars 6 copies nothing
// and returns 7. A result below destChars therefore means success, and a null dest works with
// destChars 0.
static uint32_t Win32FsReturnText(const std::u16string& text, uint32_t destChars, char16_t* dest) {
    if (text.size() + 1 > destChars)
        return static_cast<uint32_t>(text.size() + 1);
    memcpy(dest, text.c_str(), (text.size() + 1) * sizeof(char16_t));
    return static_cast<uint32_t>(text.size());
}

static bool Win32FsCurrentDir(std::u16string* out) {
    std::string buffer(4096, '\0');
    if (!getcwd(buffer.data(), buffer.size())) {
        Win32SetLastError(Win32ErrorFromErrno(errno));
        return false;
    }
    *out = u"Z:" + Win32FromUtf8(buffer.c_str());
    for (char16_t& ch : *out)
        if (ch == u'/')
            ch = u'\\';
    return true;
}

uint32_t Win32GetCurrentDirectory(uint32_t destChars, char16_t* dest) {
    std::u16string dir;
    if (!Win32FsCurrentDir(&dir))
        return 0;
    return Win32FsReturnText(dir, destChars, dest);
}

int Win32SetCurrentDirectory(const char16_t* path) {
    std::string posix;
    if (!Win32PathToPosix(path, &posix))
        return 0;
    // The current folder belongs to the whole process, so this changes how relative paths resolve
    // in other threads too.
    if (chdir(posix.c_str()) != 0)
        return Win32FsFail(posix, errno);
    return 1;
}

uint32_t Win32GetFullPathName(const char16_t* path, uint32_t destChars, char16_t* dest,
                              char16_t** filePart) {
    if (filePart)
        *filePart = nullptr;
    if (!path || !*path) {
        Win32SetLastError(WIN32_ERROR_INVALID_NAME);
        return 0;
    }
    std::u16string text(path);
    for (char16_t& ch : text)
        if (ch == u'/')
            ch = u'\\';
    std::u16string root;   // "Z:\" or "\\server\share\"
    std::u16string rest;
    // "\\server\share\a\b" gives root "\\server\share\" and rest "a\b"; with no separator after
    // the share, the whole text becomes the root. A ".." below cannot climb out of the share.
    if (text.size() >= 2 && text[0] == u'\\' && text[1] == u'\\') {
        size_t server = text.find(u'\\', 2);
        size_t share = server == std::u16string::npos ? server : text.find(u'\\', server + 1);
        root = share == std::u16string::npos ? text + u'\\' : text.substr(0, share + 1);
        rest = share == std::u16string::npos ? u"" : text.substr(share + 1);
    } else if (text.size() >= 2 && text[1] == u':') {
        root = text.substr(0, 2) + u'\\';
        rest = text.substr(2);
        if (rest.empty() || rest[0] != u'\\') {   // drive-relative: only Z: has a current folder
            std::u16string cwd;
            if ((text[0] == u'Z' || text[0] == u'z') && Win32FsCurrentDir(&cwd))
                rest = cwd.substr(2) + u'\\' + rest;
        }
    } else {
        std::u16string cwd;
        if (!Win32FsCurrentDir(&cwd))
            return 0;
        root = cwd.substr(0, 2) + u'\\';
        // A path with a leading backslash starts at the drive's root; others are put behind the
        // current folder, less its "Z:". When that folder is the root this makes a double
        // backslash, which the loop skips as an empty name.
        rest = text[0] == u'\\' ? text : cwd.substr(2) + u'\\' + text;
    }
    // Noted now because the loop rebuilds the text with a backslash after each name, and the end
    // must mirror the input.
    bool trailing = !rest.empty() && rest.back() == u'\\';
    // From here to the end of the loop, result ends in a backslash: root does, and names are added
    // with one. The ".." step relies on it.
    std::u16string result = root;
    size_t rootLength = root.size();
    size_t pos = 0;
    while (pos <= rest.size()) {
        size_t end = rest.find(u'\\', pos);
        if (end == std::u16string::npos)
            end = rest.size();
        std::u16string name = rest.substr(pos, end - pos);
        pos = end + 1;
        if (name.empty() || name == u".")
            continue;
        if (name == u"..") {
            // At the root there is nothing to remove and ".." is ignored. Otherwise "Z:\a\b\"
            // loses its last backslash, and cutting after the one before leaves "Z:\a\".
            if (result.size() > rootLength) {
                result.pop_back();   // the separator after the last name
                result.resize(result.rfind(u'\\') + 1);
            }
            continue;
        }
        result += name;
        result += u'\\';
    }
    // The root keeps its backslash, since "Z:" alone would mean the drive's current folder.
    if (result.size() > rootLength && !trailing)
        result.pop_back();
    uint32_t written = Win32FsReturnText(result, destChars, dest);
    // A text that did not fit returns size + 1, so this equality means dest was filled and the
    // pointer may be set into it.
    if (written == result.size() && filePart && result.back() != u'\\')
        *filePart = dest + result.rfind(u'\\') + 1;
    return written;
}

uint32_t Win32GetTempPath(uint32_t destChars, char16_t* dest) {
    const char* env = getenv("TMPDIR");
    std::string dir = env && env[0] == '/' ? env : "/tmp";
    if (dir.back() != '/')
        dir.push_back('/');
    char16_t buffer[4096];
    if (!Win32PathFromPosix(dir.c_str(), buffer, std::size(buffer))) {
        Win32SetLastError(WIN32_ERROR_FILENAME_EXCED_RANGE);
        return 0;
    }
    return Win32FsReturnText(buffer, destChars, dest);
}

uint32_t Win32GetModuleFileName(const void* module, char16_t* dest, uint32_t destChars) {
    if (module) {
        Win32SetLastError(WIN32_ERROR_INVALID_HANDLE);
        return 0;
    }
    const std::string link = Win32GetHost().ModuleFile();
    if (link.empty()) {
        Win32SetLastError(Win32ErrorFromErrno(errno));
        return 0;
    }
    char16_t buffer[4096];
    if (link.size() >= std::size(buffer) ||
        !Win32PathFromPosix(link.c_str(), buffer, std::size(buffer))) {
        Win32SetLastError(WIN32_ERROR_FILENAME_EXCED_RANGE);
        return 0;
    }
    if (!destChars) {
        Win32SetLastError(WIN32_ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    size_t length = std::char_traits<char16_t>::length(buffer);
    // Unlike Win32FsReturnText, a short buffer gets a cut text: ten characters into destChars 8
    // copies seven, adds the terminator and returns 8. The zero test above keeps destChars - 1
    // from wrapping.
    if (length + 1 > destChars) {
        memcpy(dest, buffer, (destChars - 1) * sizeof(char16_t));
        dest[destChars - 1] = 0;
        Win32SetLastError(WIN32_ERROR_INSUFFICIENT_BUFFER);
        return destChars;
    }
    memcpy(dest, buffer, (length + 1) * sizeof(char16_t));
    return static_cast<uint32_t>(length);
}

int Win32GetPersonalFolder(char16_t* dest, uint32_t destChars) {
    const char* home = getenv("HOME");
    if (!home || home[0] != '/') {
        Win32SetLastError(WIN32_ERROR_PATH_NOT_FOUND);
        return 0;
    }
    std::string dir = std::string(home) + "/Documents";
    // EEXIST is accepted, so repeated calls succeed. mkdir makes one level only, so the home
    // folder itself must exist.
    if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST)
        return Win32FsFail(dir, errno);
    if (!Win32PathFromPosix(dir.c_str(), dest, destChars)) {
        Win32SetLastError(WIN32_ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    return 1;
}

int Win32GetDiskFreeSpaceEx(const char16_t* path, uint64_t* freeToCaller, uint64_t* totalBytes,
                            uint64_t* totalFree) {
    std::string posix;
    if (!Win32PathToPosix(path, &posix))
        return 0;
    struct statvfs vfs;
    if (statvfs(posix.c_str(), &vfs) != 0)
        return Win32FsFail(posix, errno);
    // f_bavail leaves out the blocks reserved for privileged users and f_bfree counts them. Both
    // are in units of f_frsize, and widening before the multiplication avoids overflow where those
    // fields are narrow.
    uint64_t available = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
    uint64_t free = static_cast<uint64_t>(vfs.f_bfree) * vfs.f_frsize;
    if (const char* forced = getenv("QV_DISK_FREE"); forced && *forced)
        available = free = strtoull(forced, nullptr, 10);
    if (freeToCaller)
        *freeToCaller = available;
    if (totalBytes)
        *totalBytes = static_cast<uint64_t>(vfs.f_blocks) * vfs.f_frsize;
    if (totalFree)
        *totalFree = free;
    return 1;
}

// One open search: Win32FindFirstFile creates it, Win32FsFindNext advances its dir, and the caller
// owns it until Win32FindClose.
struct Win32Find {
    DIR* dir;
    std::string folder;    // POSIX, ends in '/'
    std::string pattern;   // UTF-8 fnmatch pattern
};

// Moves the start to 1601 and scales to 100 ns: Unix time 0 gives 116444736000000000. A negative
// tv_sec wraps in the cast and wraps back in the addition, so -1 counts as 11644473599 seconds.
static uint64_t Win32FsFileTime(const struct timespec& ts) {
    return (static_cast<uint64_t>(ts.tv_sec) + WIN32_FS_EPOCH_SECONDS) * 10000000ull +
           static_cast<uint64_t>(ts.tv_nsec) / 100;
}

// Fills out from the next matching entry; false at the end of the folder.
static bool Win32FsFindNext(Win32Find* find, Win32FindData* out) {
    while (dirent* entry = readdir(find->dir)) {
        // No FNM_PERIOD is given, so "*" also matches names with a leading dot, "." and ".." among
        // them.
        if (fnmatch(find->pattern.c_str(), entry->d_name, FNM_CASEFOLD) != 0)
            continue;
        std::u16string name = Win32FromUtf8(entry->d_name);
        if (name.size() >= WIN32_MAX_PATH)
            continue;   // a name Windows could not hold
        std::string full = find->folder + entry->d_name;
        struct stat st;
        if (lstat(full.c_str(), &st) != 0)
            continue;   // removed since it was listed
        bool isLink = S_ISLNK(st.st_mode);
        if (isLink && stat(full.c_str(), &st) != 0)
            lstat(full.c_str(), &st);
        // Done only once an entry is accepted, so out keeps its old contents when the folder runs
        // out. It also leaves shortName empty.
        memset(out, 0, sizeof(*out));
        out->attributes = Win32FsAttributes(st, isLink, entry->d_name);
        out->creationTime = Win32FsFileTime(st.st_ctim);
        out->lastAccessTime = Win32FsFileTime(st.st_atim);
        out->lastWriteTime = Win32FsFileTime(st.st_mtim);
        out->size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
        memcpy(out->name, name.c_str(), (name.size() + 1) * sizeof(char16_t));
        return true;
    }
    return false;
}

Win32Find* Win32FindFirstFile(const char16_t* pattern, Win32FindData* out) {
    if (!pattern || !*pattern) {
        Win32SetLastError(WIN32_ERROR_PATH_NOT_FOUND);
        return nullptr;
    }
    std::u16string text(pattern);
    size_t slash = text.find_last_of(u"\\/");
    // "Z:*.txt" has no slash, so the colon serves as the split: the folder is "Z:" and the name
    // "*.txt". Wildcards must stay out of the folder, which Win32PathToPosix would refuse.
    if (slash == std::u16string::npos && text.size() >= 2 && text[1] == u':')
        slash = 1;
    std::u16string folder = slash == std::u16string::npos ? u"." : text.substr(0, slash + 1);
    std::u16string name = slash == std::u16string::npos ? text : text.substr(slash + 1);
    if (name.empty()) {
        Win32SetLastError(WIN32_ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    if (name == u"*.*")
        name = u"*";
    auto find = new Win32Find{};
    if (!Win32PathToPosix(folder.c_str(), &find->folder)) {
        delete find;
        return nullptr;
    }
    if (find->folder.empty() || find->folder.back() != '/')
        find->folder.push_back('/');
    // fnmatch treats '[' and '\' specially; Windows does not.
    std::u16string escaped;
    // "a[1].txt" becomes "a\[1\].txt", so the brackets match themselves; * and ? pass through and
    // stay wildcards.
    for (char16_t ch : name) {
        if (ch == u'[' || ch == u']' || ch == u'\\')
            escaped.push_back(u'\\');
        escaped.push_back(ch);
    }
    if (!Win32FsAppendUtf8(&find->pattern, escaped.data(), escaped.size())) {
        delete find;
        Win32SetLastError(WIN32_ERROR_INVALID_NAME);
        return nullptr;
    }
    find->dir = opendir(find->folder.c_str());
    if (!find->dir) {
        // errno is turned into a code before the delete, which could change it.
        uint32_t error = errno == ENOENT || errno == ENOTDIR ? WIN32_ERROR_PATH_NOT_FOUND
                                                             : Win32ErrorFromErrno(errno);
        delete find;
        Win32SetLastError(error);
        return nullptr;
    }
    // The first match is read here, so a returned search comes with out filled; with no match the
    // handle is closed and the caller has nothing to free.
    if (!Win32FsFindNext(find, out)) {
        Win32FindClose(find);
        Win32SetLastError(WIN32_ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    return find;
}

int Win32FindNextFile(Win32Find* find, Win32FindData* out) {
    if (!find) {
        Win32SetLastError(WIN32_ERROR_INVALID_HANDLE);
        return 0;
    }
    // The search stays open at the end, and the caller must still pass it to Win32FindClose.
    if (!Win32FsFindNext(find, out)) {
        Win32SetLastError(WIN32_ERROR_NO_MORE_FILES);
        return 0;
    }
    return 1;
}

void Win32FindClose(Win32Find* find) {
    if (!find)
        return;
    if (find->dir)
        closedir(find->dir);
    delete find;
}
