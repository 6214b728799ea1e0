// Path operations of the platform layer. Everything here works on Windows-form text; only the
// wrappers of OsFs.h reach the file system.
#include "base/os/win32/OsPath.h"

#include <mutex>
#include <string>

#include "base/os/win32/OsFs.h"
#include "base/rtl/Array.h"
#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "base/rtl/Path.h"
#include "base/rtl/Str.h"
#include "platform/win32/Win32Error.h"
#include "platform/win32/Win32Fs.h"

// Takes Windows paths apart, builds and resolves them, creates and removes chains of folders,
// lists directory entries and keeps the text of the process's command line. The text routines
// treat both slash kinds as separators and a server with its share as one root. The folder
// routines first make their path absolute with OsPathGetFull, then work up or down it by cutting
// the text in place. Results go into caller buffers sized in characters. The stored command line
// is the one piece of data kept between calls: it is either set from the arguments or filled from
// the program's path at the first read.
static bool IsSlash(char16_t ch) {
    return ch == u'\\' || ch == u'/';
}

// Length of a leading "\\server\share" (up to the slash after the share), else 0.
static unsigned OsPathUncLength(const char16_t* path) {
    if (!IsSlash(path[0]) || !IsSlash(path[1]))
        return 0;
    // For "\\srv\share\dir" the first loop stops at 5, the slash is stepped over, and the second
    // loop stops at 11, just before "\dir". With a server alone the result covers the server name.
    unsigned i = 2;
    while (path[i] && !IsSlash(path[i]))
        ++i;
    if (path[i])
        ++i;
    while (path[i] && !IsSlash(path[i]))
        ++i;
    return i;
}

// A null module stands for the running program. On failure dst is left as an empty string, which
// is the sign a caller can test.
void OsPathGetModule(const void* module, char16_t* dst, unsigned dstChars) {
    ASSERT(dst);
    ASSERT(dstChars);
    dst[0] = 0;
    char16_t name[MAX_PATH];
    uint32_t length = OsGetModuleFileName(module, name, MAX_PATH);
    // A length that reaches the buffer size means the name was cut, so it counts as a failure just
    // as 0 does.
    if (!length || length >= MAX_PATH) {
        LogMsg(2, "GetModuleName() failed %#x", Win32GetLastError());
        return;
    }
    uint32_t full = OsGetFullPathName(name, dstChars, dst, nullptr);
    // With too small a buffer the call returns the size it needs instead of the length written, so
    // a result of dstChars or more means dst holds no usable path.
    if (!full || full >= dstChars) {
        LogMsg(2, "GetFullPathName() failed %#x", Win32GetLastError());
        dst[0] = 0;
    }
}

void OsPathGetProgram(char16_t* dst, unsigned dstChars) {
    OsPathGetModule(nullptr, dst, dstChars);
}

void OsPathGetInstance(char16_t* dst, unsigned dstChars) {
    OsPathGetModule(nullptr, dst, dstChars);   // no module handle is recorded for the instance
}

// Resolves into a local buffer and writes dst only after source has been read, so both may be the
// same buffer. A result that does not fit with its terminator is refused, not cut: dst becomes
// empty and 0 is returned.
int OsPathGetFull(char16_t* dst, const char16_t* source, unsigned dstChars) {
    ASSERT(dst);
    ASSERT(source);
    ASSERT(dstChars);
    char16_t full[MAX_PATH * 2];
    uint32_t length = OsGetFullPathName(source, std::size(full), full, nullptr);
    if (!length || length >= dstChars || length >= std::size(full)) {
        dst[0] = 0;
        return 0;
    }
    StrCopy(dst, full, dstChars);
    return 1;
}

// Resolves path against baseDir by switching the current directory, calling OsPathGetFull and
// switching back. The current directory belongs to the whole process, so no other thread may
// depend on it during the call.
int OsPathGetFullRelative(char16_t* dst, const char16_t* path, unsigned dstChars,
                          const char16_t* baseDir) {
    ASSERT(dst);
    ASSERT(path);
    ASSERT(dstChars);
    ASSERT(baseDir);
    char16_t saved[MAX_PATH * 2];
    uint32_t savedLength = OsGetCurrentDirectory(std::size(saved), saved);
    if (!savedLength || savedLength >= std::size(saved)) {
        LogMsg(2, "GetDir() failed %#x", Win32GetLastError());
        // Empty text here means there is no directory to go back to; the path is still resolved.
        saved[0] = 0;
    }
    if (!OsSetCurrentDirectory(baseDir)) {
        dst[0] = 0;
        return 0;
    }
    int result = OsPathGetFull(dst, path, dstChars);
    if (saved[0])
        (void)OsSetCurrentDirectory(saved);
    return result;
}

int GetPersonalDir(char16_t* dst, unsigned chars) {
    ASSERT(dst);
    ASSERT(chars);
    char16_t dir[MAX_PATH];
    // The folder must fit with its terminator, otherwise dst is emptied instead of receiving a
    // shortened path that names another folder.
    if (!OsGetPersonalFolder(dir, MAX_PATH) || StrLen(dir) >= chars) {
        LogMsg(2, "GetPersonalDir() failed %#x", Win32GetLastError());
        dst[0] = 0;
        return 0;
    }
    StrCopy(dst, dir, chars);
    return 1;
}

void OsPathGetTemp(char16_t* dst, unsigned chars) {
    ASSERT(dst);
    ASSERT(chars);
    uint32_t length = OsGetTempPath(chars, dst);
    // The fallback ends in a backslash, as the system's own answer does, so a file name can be
    // appended directly in both cases.
    if (!length || length >= chars)
        StrCopy(dst, u"C:\\temp\\", chars);
}

// Returns a pointer into path, not a copy. It is the empty string at the end when path ends in a
// slash. The search starts behind a server and share, so "\\srv\share" has no file name, and a
// colon also separates: "C:a.txt" gives "a.txt".
const char16_t* OsPathGetFileName(const char16_t* path) {
    ASSERT(path);
    const char16_t* name = path + OsPathUncLength(path);
    for (const char16_t* s = name; *s; ++s)
        if (IsSlash(*s) || *s == u':')
            name = s + 1;
    return name;
}

char16_t* OsPathGetFileName(char16_t* path) {
    return const_cast<char16_t*>(OsPathGetFileName(static_cast<const char16_t*>(path)));
}

// Searches the file name alone, so a dot in a folder name does not count. The result includes the
// dot; without one it points at the terminator, so it is not null and can be compared directly.
const char16_t* OsPathGetExtension(const char16_t* path) {
    const char16_t* name = OsPathGetFileName(path);
    const char16_t* dot = StrRChr(name, u'.');
    return dot ? dot : name + StrLen(name);
}

char16_t* OsPathGetExtension(char16_t* path) {
    return const_cast<char16_t*>(OsPathGetExtension(static_cast<const char16_t*>(path)));
}

// Looks at the text alone. An empty path is relative, while a leading slash or a colon in second
// place makes it not relative, even without a full root ("\dir", "C:name").
int OsPathIsRelative(const char16_t* path) {
    ASSERT(path);
    if (!path[0])
        return 1;
    if (IsSlash(path[0]))
        return 0;
    return path[1] == u':' ? 0 : 1;
}

// A null dst means the caller does not want this part. Longer parts are cut at MAX_PATH - 1
// characters, so a buffer of MAX_PATH characters holds whatever is written.
static void OsPathCopyPart(char16_t* dst, const char16_t* begin, const char16_t* end) {
    if (!dst)
        return;
    unsigned length = static_cast<unsigned>(end - begin);
    if (length > MAX_PATH - 1)
        length = MAX_PATH - 1;
    for (unsigned i = 0; i < length; ++i)
        dst[i] = begin[i];
    dst[length] = 0;
}

// Cuts path at three points, so that the four parts put together again give the original text.
// "C:\dir\a.b.txt" becomes "C:", "\dir\", "a.b" and ".txt"; for a server path the drive part is
// "\\srv\share".
void OsPathSplit(const char16_t* path, char16_t* drive, char16_t* dir, char16_t* fname,
                 char16_t* ext) {
    ASSERT(path);
    // The parts are written while path is still being read, so path must not double as one of the
    // outputs.
    ASSERT(path != drive);
    ASSERT(path != dir);
    ASSERT(path != fname);
    ASSERT(path != ext);
    const char16_t* s = path;
    unsigned unc = OsPathUncLength(path);
    if (unc)
        s = path + unc;
    else if (path[0] && path[1] == u':')
        s = path + 2;
    OsPathCopyPart(drive, path, s);
    const char16_t* name = s;
    for (const char16_t* p = s; *p; ++p)
        if (IsSlash(*p))
            name = p + 1;
    OsPathCopyPart(dir, s, name);
    const char16_t* end = name + StrLen(name);
    const char16_t* dot = StrRChr(name, u'.');
    const char16_t* extStart = dot ? dot : end;
    OsPathCopyPart(fname, name, extStart);
    OsPathCopyPart(ext, extStart, end);
}

namespace {

// Bounded writer for OsPathMake: '/' becomes '\', the text is cut at the last cell.
struct CPathWriter {
    char16_t* dst;
    unsigned room;   // characters that fit before the terminator
    unsigned length = 0;

    // Characters beyond room are dropped silently. This keeps length at or below room, so the
    // terminator written at dst[length] stays inside the buffer.
    void Put(char16_t ch) {
        if (length < room)
            dst[length++] = ch == u'/' ? u'\\' : ch;
    }
    void Puts(const char16_t* s) {
        for (; *s; ++s)
            Put(*s);
    }
    char16_t Last() const { return length ? dst[length - 1] : 0; }
};

}   // namespace

// Counterpart of OsPathSplit: joins the parts and adds what is missing between them, so "\a", "b"
// and "txt" give "\a\b.txt". Null or empty parts are skipped. Nothing is added between drive and
// dir, so dir must bring its own leading slash.
void OsPathMake(char16_t* dst, unsigned dstChars, const char16_t* drive, const char16_t* dir,
                const char16_t* fname, const char16_t* ext) {
    ASSERT(dst);
    ASSERT(dstChars);
    CPathWriter out{dst, dstChars - 1};
    if (drive && *drive) {
        out.Puts(drive);
        const char16_t* path = drive + StrLen(drive);
        ASSERT(!IsSlash(path[-1]));
    }
    if (dir && *dir) {
        out.Puts(dir);
        if (!IsSlash(dir[StrLen(dir) - 1]))
            out.Put(u'\\');
    }
    if (fname) {
        // Leading slashes are dropped because dir has already put its separator in place.
        while (IsSlash(*fname))
            ++fname;
        out.Puts(fname);
    }
    if (ext && *ext) {
        if (*ext != u'.')
            out.Put(u'.');
        out.Puts(ext);
    }
    dst[out.length] = 0;
}

// Length of the folder part of path (no trailing slash, but a drive root keeps none either:
// "C:\" -> "C:"), or the whole path when it names a folder.
static unsigned OsPathFolderLength(const char16_t* path, bool isFolder) {
    unsigned length = StrLen(path);
    // For a file the last component goes first, then the slashes before it: "C:\dir\f.txt" gives
    // 6, the length of "C:\dir". A bare file name gives 0.
    if (!isFolder) {
        while (length && !IsSlash(path[length - 1]))
            --length;
    }
    while (length && IsSlash(path[length - 1]))
        --length;
    return length;
}

// Finds the folders both paths share, climbs out of the rest of from with ".." and appends the
// rest of to. From folder "C:\a\b" to file "C:\a\c\f.txt" the shared part is "C:\a" (4
// characters), and the result is "..\c\f.txt". Returns 0 with dst empty when nothing is shared or
// the result does not fit.
int OsPathMakeRelative(char16_t* dst, unsigned fromFlags, const char16_t* from, unsigned toFlags,
                       const char16_t* to, unsigned dstChars) {
    ASSERT(dst);
    ASSERT(from);
    ASSERT(to);
    ASSERT(dstChars);
    dst[0] = 0;
    unsigned fromLength = OsPathFolderLength(from, (fromFlags & OS_PATH_FOLDER) != 0);
    unsigned toFolderLength = OsPathFolderLength(to, (toFlags & OS_PATH_FOLDER) != 0);
    unsigned toLength = (toFlags & OS_PATH_FOLDER) ? toFolderLength : StrLen(to);

    // The common prefix ends at the last equal component of the two folders.
    unsigned prefix = 0;
    bool any = false;
    for (unsigned pos = 0;;) {
        unsigned fromEnd = pos, toEnd = pos;
        while (fromEnd < fromLength && !IsSlash(from[fromEnd]))
            ++fromEnd;
        while (toEnd < toFolderLength && !IsSlash(to[toEnd]))
            ++toEnd;
        // Everything before pos matched with equal lengths, so one index serves both strings.
        // Comparing the ends first keeps "ab" from matching the start of "abc".
        if (fromEnd != toEnd || StrCmpI(from + pos, to + pos, fromEnd - pos) != 0)
            break;
        if (fromEnd == pos && pos >= fromLength)
            break;   // both folders ended
        prefix = fromEnd;
        // Empty components, such as those before a server name, match each other but do not count
        // as something shared.
        any = any || fromEnd > pos;
        if (fromEnd >= fromLength || toEnd >= toFolderLength)
            break;
        pos = fromEnd + 1;
    }
    if (!any)
        return 0;

    std::u16string result;
    // The target lies in or below from, so no climbing is needed: "C:\a" to "C:\a\f.txt" gives
    // ".\f.txt".
    if (prefix >= fromLength) {
        result.push_back(u'.');
    } else {
        for (unsigned i = prefix; i < fromLength; ++i) {
            // Counts only slashes that start a non-empty component, so a doubled slash does not
            // add a ".." too many.
            if (!IsSlash(from[i]) || i + 1 >= fromLength || IsSlash(from[i + 1]))
                continue;
            if (!result.empty())
                result.push_back(u'\\');
            result.push_back(u'.');
            result.push_back(u'.');
        }
    }
    if (prefix < toLength) {
        // prefix stops at the end of a component, so the copied remainder starts with its own
        // separator and none has to be added.
        ASSERT(IsSlash(to[prefix]));
        for (unsigned i = prefix; i < toLength; ++i)
            result += to[i] == u'/' ? u'\\' : to[i];
    }
    if (result.size() + 1 > dstChars)
        return 0;
    StrCopy(dst, result.c_str(), dstChars);
    return 1;
}

uint32_t OsPathCreateFolders(const char16_t* path, unsigned flags) {
    ASSERT(path);
    char16_t full[MAX_PATH];
    if (!OsPathGetFull(full, path, MAX_PATH)) {
        return (flags & OS_CREATE_FOLDERS_WIN32_ERROR) ? Win32GetLastError()
                                                       : OS_CREATE_FOLDERS_ERROR;
    }
    // The last component names a file, so it is cut off and only the folder before it is created.
    if (flags & OS_CREATE_FOLDERS_FILE)
        *OsPathGetFileName(full) = 0;
    if (flags & OS_CREATE_FOLDERS_ALL) {
        unsigned i = 0;
        while (IsSlash(full[i]))
            ++i;
        while (full[i] && !IsSlash(full[i]))
            ++i;   // the drive or the server
        // Creates the ancestors from the top down. For "C:\a\b" it tries "C:\" and "C:\a\", and
        // the call after the loop creates the last folder. Results are ignored here because
        // ancestors that exist already fail too; a real obstacle shows up in the final call.
        for (; full[i]; ++i) {
            if (!IsSlash(full[i]) || i == 0 || IsSlash(full[i - 1]))
                continue;
            char16_t saved = full[i + 1];
            // The text is ended after the slash, not on it, so that a drive root keeps the form
            // "C:\".
            full[i + 1] = 0;
            (void)OsCreateDirectory(full);
            full[i + 1] = saved;
        }
    }
    if (OsCreateDirectory(full))
        return OS_CREATE_FOLDERS_OK;
    // Read before the attribute query below, which may set a new error code.
    uint32_t error = Win32GetLastError();
    bool exists = error == WIN32_ERROR_ALREADY_EXISTS || error == WIN32_ERROR_FILE_EXISTS;
    bool isFolder = false;
    if (exists) {
        // The error alone does not tell whether a folder or a file has the name, so the attributes
        // decide. An existing folder is a success unless the caller asked for it to fail.
        uint32_t attributes = OsGetFileAttributes(full);
        isFolder = attributes != WIN32_INVALID_FILE_ATTRIBUTES &&
                   (attributes & WIN32_FILE_ATTRIBUTE_DIRECTORY);
        if (isFolder && !(flags & OS_CREATE_FOLDERS_FAIL_EXISTING))
            return OS_CREATE_FOLDERS_OK;
    }
    if (flags & OS_CREATE_FOLDERS_WIN32_ERROR)
        return error;
    if (error == WIN32_ERROR_ACCESS_DENIED)
        return OS_CREATE_FOLDERS_DENIED;
    if (exists)
        return isFolder ? OS_CREATE_FOLDERS_EXISTS : OS_CREATE_FOLDERS_IS_FILE;
    return OS_CREATE_FOLDERS_ERROR;
}

// Relies on the system refusing to remove a folder that still has entries: with
// OS_REMOVE_FOLDERS_PARENTS the climb ends at the first ancestor that cannot be removed. Nothing
// is reported to the caller.
void OsPathRemoveEmptyFolders(const char16_t* path, unsigned flags) {
    ASSERT(path);
    char16_t full[MAX_PATH];
    if (!OsPathGetFull(full, path, MAX_PATH))
        return;
    if (flags & OS_REMOVE_FOLDERS_FILE)
        *OsPathGetFileName(full) = 0;
    unsigned length = StrLen(full);
    for (;;) {
        while (length > 1 && IsSlash(full[length - 1]))
            full[--length] = 0;
        uint32_t attributes = OsGetFileAttributes(full);
        // A folder that is a link is left alone and also ends the climb.
        if (attributes == WIN32_INVALID_FILE_ATTRIBUTES ||
            !(attributes & WIN32_FILE_ATTRIBUTE_DIRECTORY) ||
            (attributes & WIN32_FILE_ATTRIBUTE_REPARSE_POINT) || !OsRemoveDirectory(full))
            return;
        if (!(flags & OS_REMOVE_FOLDERS_PARENTS))
            return;
        *OsPathGetFileName(full) = 0;
        unsigned shorter = StrLen(full);
        // At a root such as "C:" cutting the last component removes nothing; without this test the
        // loop could repeat on the same text.
        if (shorter >= length)
            return;
        length = shorter;
    }
}

// Works in two passes: the first adds the entries that match pattern in this folder, the second
// goes through all subfolders and calls itself with the same name pattern. The second needs its
// own search for "*", since a folder "src" would not match "*.txt".
static void PathFindFilesIn(TArray<OsDirEntry>* array, const char16_t* pattern, unsigned flags) {
    char16_t folder[MAX_PATH];
    StrCopy(folder, pattern, MAX_PATH);
    *OsPathGetFileName(folder) = 0;
    const char16_t* namePattern = OsPathGetFileName(pattern);
    // Also applied to the folders of the second pass, so hidden or system folders are not entered
    // without their flags. "." and ".." are rejected whatever the flags say.
    auto wanted = [flags](const OsFindData& data) {
        if ((data.attributes & WIN32_FILE_ATTRIBUTE_HIDDEN) && !(flags & OS_DIR_HIDDEN))
            return false;
        if ((data.attributes & WIN32_FILE_ATTRIBUTE_SYSTEM) && !(flags & OS_DIR_SYSTEM))
            return false;
        return !(data.name[0] == u'.' &&
                 (!data.name[1] || (data.name[1] == u'.' && !data.name[2])));
    };

    OsFindData data;
    if (OsFind* find = OsFindFirstFile(pattern, &data)) {
        do {
            // In a do-while loop, continue goes to the condition, so the next entry is still
            // fetched.
            if (!wanted(data))
                continue;
            bool isFolder = (data.attributes & WIN32_FILE_ATTRIBUTE_DIRECTORY) != 0;
            if (!(flags & (isFolder ? OS_DIR_FOLDER : OS_DIR_FILE)))
                continue;
            OsDirEntry entry{};
            entry.kind = isFolder ? OS_DIR_FOLDER : OS_DIR_FILE;
            if (data.attributes & WIN32_FILE_ATTRIBUTE_HIDDEN)
                entry.kind |= OS_DIR_HIDDEN;
            if (data.attributes & WIN32_FILE_ATTRIBUTE_SYSTEM)
                entry.kind |= OS_DIR_SYSTEM;
            entry.size = data.size;
            entry.lastWriteTime = data.lastWriteTime;
            if (StrLen(folder) + StrLen(data.name) >= MAX_PATH)
                continue;   // a cut path would name another file
            PathJoin(entry.path, folder, data.name, MAX_PATH);
            array->Add(entry);
        } while (OsFindNextFile(find, &data));
        OsFindClose(find);
    } else {
        uint32_t error = Win32GetLastError();
        // Finding nothing is a normal outcome and is not logged. For other errors the code is set
        // again after logging, so the caller can still read it.
        if (error != WIN32_ERROR_FILE_NOT_FOUND && error != WIN32_ERROR_PATH_NOT_FOUND) {
            LogMsgW(2, u"PathFindFiles(%s) failed %#x", pattern, error);
            Win32SetLastError(error);
        }
    }

    if (!(flags & OS_DIR_RECURSE))
        return;
    char16_t all[MAX_PATH];
    PathJoin(all, folder, u"*", MAX_PATH);
    OsFind* find = OsFindFirstFile(all, &data);
    if (!find)
        return;
    do {
        if (!(data.attributes & WIN32_FILE_ATTRIBUTE_DIRECTORY) || !wanted(data))
            continue;
        if (data.attributes & WIN32_FILE_ATTRIBUTE_REPARSE_POINT)
            continue;   // a link back up the tree would never end
        // folder already ends in its slash; the 1 is for the slash between the subfolder and the
        // pattern. A subfolder whose path would not fit is skipped.
        if (StrLen(folder) + StrLen(data.name) + 1 + StrLen(namePattern) >= MAX_PATH)
            continue;
        char16_t sub[MAX_PATH];
        PathJoin(sub, folder, data.name, MAX_PATH);
        PathJoin(sub, sub, namePattern, MAX_PATH);
        PathFindFilesIn(array, sub, flags);
    } while (OsFindNextFile(find, &data));
    OsFindClose(find);
}

// Appends to array without clearing it. A folder's own matches come before those from its
// subfolders.
void PathFindFiles(TArray<OsDirEntry>* array, const char16_t* pattern, unsigned flags) {
    ASSERT(array);
    ASSERT(pattern);
    if (StrStr(pattern, u"**"))
        flags |= OS_DIR_RECURSE;
    PathFindFilesIn(array, pattern, flags);
}

uint64_t OsGetDiskFreeSpace(const char16_t* path) {
    ASSERT(path);
    char16_t root[MAX_PATH];
    StrCopy(root, path, MAX_PATH);
    unsigned length = StrLen(root);
    if (!length || !IsSlash(root[length - 1]))
        StrAppend(root, u"\\", MAX_PATH);
    uint64_t freeToCaller = 0, total = 0, totalFree = 0;
    if (!Win32GetDiskFreeSpaceEx(root, &freeToCaller, &total, &totalFree))
        return 0;
    // The two values differ when the caller has a quota: with 5 GB free on the disk and 1 GB left
    // to the caller, the answer is 1 GB. A failed query returns 0, the same as a full disk.
    return freeToCaller < totalFree ? freeToCaller : totalFree;
}

void OsSetCurrentDirToProgram() {
    char16_t dir[MAX_PATH];
    PathGetExeDir(dir, MAX_PATH);
    if (dir[0])
        (void)OsSetCurrentDirectory(dir);
}

// The command line is written once by the entry point (or lazily from the program's path) and
// read from any thread afterwards.
static std::mutex& OsCommandLineLock() {
    // Created at first use, so the command line can also be asked for while static objects of
    // other source files are being constructed.
    static std::mutex s_lock;
    return s_lock;
}

static std::u16string& OsCommandLineText() {
    static std::u16string s_text;
    return s_text;
}

// Quotes an argument that is empty or contains blanks, so that it stays one argument when the line
// is split again. Quote characters inside it are dropped, not escaped, so a reader can take the
// next quote as the closing one, as OsPatchArguments does.
static void OsCommandLineAppendArg(std::u16string* line, const std::u16string& arg) {
    bool quote = arg.empty() || arg.find_first_of(u" \t\r\n\x1A") != std::u16string::npos;
    if (!line->empty())
        line->push_back(u' ');
    if (quote)
        line->push_back(u'"');
    for (char16_t ch : arg)
        if (ch != u'"')
            line->push_back(ch);
    if (quote)
        line->push_back(u'"');
}

static std::u16string OsCommandLineProgram() {
    char16_t program[MAX_PATH];
    OsPathGetProgram(program, MAX_PATH);
    std::u16string line;
    OsCommandLineAppendArg(&line, program);
    return line;
}

// Ignores argv[0] and puts the program's own full path first. The line is built before the lock is
// taken, so readers wait only for the exchange of the text.
void OsSetCommandLineFromArgs(int argc, const char* const* argv) {
    std::u16string line = OsCommandLineProgram();
    for (int i = 1; i < argc; ++i) {
        ASSERT(argv[i]);
        OsCommandLineAppendArg(&line, Win32FromUtf8(argv[i]));
    }
    std::lock_guard<std::mutex> hold(OsCommandLineLock());
    OsCommandLineText() = std::move(line);
}

// The returned pointer refers to the shared text and outlives the lock. It holds until
// OsSetCommandLineFromArgs replaces that text, so the arguments must be set before other threads
// start reading.
const char16_t* OsGetCommandLine() {
    std::lock_guard<std::mutex> hold(OsCommandLineLock());
    std::u16string& text = OsCommandLineText();
    if (text.empty())
        text = OsCommandLineProgram();
    return text.c_str();
}
