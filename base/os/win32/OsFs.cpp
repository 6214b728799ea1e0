/*
 * Passes file-system calls on to the Win32 layer, mostly with arguments and results unchanged. A
 * few functions add to that: a file test that excludes folders, a documents-folder lookup that
 * leaves an empty text on failure, and error messages taken from a built-in table. A directory
 * search runs from the first-file call through repeated next-file calls to the close, which
 * releases the search.
 */
#include "base/os/win32/OsFs.h"

#include "base/os/win32/OsPath.h"
#include "base/rtl/Assert.h"
#include "base/rtl/Str.h"
#include "platform/win32/Win32Error.h"

int OsCreateDirectory(const char16_t* path) {
    return Win32CreateDirectory(path);
}

int OsRemoveDirectory(const char16_t* path) {
    return Win32RemoveDirectory(path);
}

int OsFileDelete(const char16_t* path) {
    // Reduces any nonzero result to exactly 1.
    return Win32DeleteFile(path) ? 1 : 0;
}

int OsMoveFile(const char16_t* from, const char16_t* to) {
    return Win32MoveFile(from, to);
}

OsFind* OsFindFirstFile(const char16_t* pattern, OsFindData* out) {
    return Win32FindFirstFile(pattern, out);
}

int OsFindNextFile(OsFind* find, OsFindData* out) {
    return Win32FindNextFile(find, out);
}

void OsFindClose(OsFind* find) {
    Win32FindClose(find);
}

uint32_t OsGetCurrentDirectory(uint32_t destChars, char16_t* dest) {
    return Win32GetCurrentDirectory(destChars, dest);
}

int OsSetCurrentDirectory(const char16_t* dir) {
    ASSERT(dir);
    return Win32SetCurrentDirectory(dir);
}

uint32_t OsGetFileAttributes(const char16_t* path) {
    return Win32GetFileAttributes(path);
}

int OsSetFileAttributes(const char16_t* path, uint32_t attributes) {
    return Win32SetFileAttributes(path, attributes);
}

int OsFileExists(const char16_t* path) {
    // The failure value has all bits set and is not a real set of attributes, so it is tested
    // first. A path whose attributes cannot be read counts as no file.
    uint32_t attributes = Win32GetFileAttributes(path);
    return attributes != WIN32_INVALID_FILE_ATTRIBUTES &&
           !(attributes & WIN32_FILE_ATTRIBUTE_DIRECTORY);
}

uint32_t OsGetFullPathName(const char16_t* path, uint32_t destChars, char16_t* dest,
                           char16_t** filePart) {
    return Win32GetFullPathName(path, destChars, dest, filePart);
}

// The size comes last here, unlike the other wrappers that take a size and a buffer.
uint32_t OsGetModuleFileName(const void* module, char16_t* dest, uint32_t destChars) {
    return Win32GetModuleFileName(module, dest, destChars);
}

uint32_t OsGetTempPath(uint32_t destChars, char16_t* dest) {
    return Win32GetTempPath(destChars, dest);
}

unsigned OsGetPersonalFolder(char16_t* dest, unsigned chars) {
    // The text is given separately so that the message has no blanks around the operator.
    ASSERT_TEXT(chars >= MAX_PATH, "chars>=MAX_PATH");
    if (!Win32GetPersonalFolder(dest, chars)) {
        // The caller gets a terminated text even on failure, so dest can be used without checking
        // the result.
        dest[0] = 0;
        return 0;
    }
    return StrLen(dest);
}

unsigned OsGetSystemMessage(uint32_t error, char16_t* dest, unsigned chars) {
    ASSERT(chars);
    // The wording is fixed English, whatever the system's language, and holds no line breaks.
    // Lookup is a linear search by code, so the order of the entries does not matter, but a code
    // listed twice would give its first text.
    static const struct {
        uint32_t code;
        const char16_t* text;
    } s_messages[] = {
        {WIN32_ERROR_SUCCESS, u"The operation completed successfully."},
        {WIN32_ERROR_FILE_NOT_FOUND, u"The system cannot find the file specified."},
        {WIN32_ERROR_PATH_NOT_FOUND, u"The system cannot find the path specified."},
        {WIN32_ERROR_ACCESS_DENIED, u"Access is denied."},
        {WIN32_ERROR_INVALID_HANDLE, u"The handle is invalid."},
        {WIN32_ERROR_NOT_ENOUGH_MEMORY,
         u"Not enough storage is available to process this command."},
        {WIN32_ERROR_NO_MORE_FILES, u"There are no more files."},
        {WIN32_ERROR_WRITE_PROTECT, u"The media is write protected."},
        {WIN32_ERROR_SHARING_VIOLATION,
         u"The process cannot access the file because it is being used by another process."},
        {WIN32_ERROR_FILE_EXISTS, u"The file exists."},
        {WIN32_ERROR_INVALID_PARAMETER, u"The parameter is incorrect."},
        {WIN32_ERROR_DISK_FULL, u"There is not enough space on the disk."},
        {WIN32_ERROR_INSUFFICIENT_BUFFER, u"The data area passed to a system call is too small."},
        {WIN32_ERROR_INVALID_NAME,
         u"The filename, directory name, or volume label syntax is incorrect."},
        {WIN32_ERROR_DIR_NOT_EMPTY, u"The directory is not empty."},
        {WIN32_ERROR_ALREADY_EXISTS, u"Cannot create a file when that file already exists."},
        {WIN32_ERROR_FILENAME_EXCED_RANGE, u"The filename or extension is too long."},
        {WIN32_ERROR_DIRECTORY, u"The directory name is invalid."},
    };
    for (const auto& message : s_messages) {
        if (message.code == error) {
            StrCopy(dest, message.text, chars);
            // Measured in dest after the copy, so the result is the length of what was stored
            // there and not of the table's text.
            return StrLen(dest);
        }
    }
    // A code outside the table still gives a usable text, such as "Error 1234." for 1234.
    return static_cast<unsigned>(StrPrintf(dest, chars, u"Error %u.", error));
}
