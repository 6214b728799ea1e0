// platform/win32/Win32File.h: operating-system files for random access, the executive's disk
// side. Any thread; one file may be used by several threads (positioned reads and writes).
// A call that fails returns null or 0 and sets the last error (Win32Error.h). Share modes are
// kept with advisory whole-file locks, between opens in this process as between processes.
#pragma once
#include <cstdint>

enum : uint32_t {
    WIN32_GENERIC_READ = 0x80000000,
    WIN32_GENERIC_WRITE = 0x40000000,
};
enum : uint32_t {
    WIN32_FILE_SHARE_READ = 1,
    WIN32_FILE_SHARE_WRITE = 2,
    WIN32_FILE_SHARE_DELETE = 4,
};
enum : uint32_t {
    WIN32_CREATE_NEW = 1,
    WIN32_CREATE_ALWAYS = 2,
    WIN32_OPEN_EXISTING = 3,
    WIN32_OPEN_ALWAYS = 4,
    WIN32_TRUNCATE_EXISTING = 5,
};

struct Win32File;

// path is Windows-form (Win32Fs.h). Without write sharing an open holds a shared lock, and
// without read sharing an exclusive one; a lock held by another open of the file fails with
// WIN32_ERROR_SHARING_VIOLATION. A missing folder gives WIN32_ERROR_PATH_NOT_FOUND.
Win32File* Win32FileCreate(const char16_t* path, uint32_t access, uint32_t share,
                           uint32_t disposition, uint32_t attributes);
void Win32FileClose(Win32File* file);

// Reads up to bytes at offset; *done is what was read (short at the end of the file).
int Win32FileReadAt(Win32File* file, uint64_t offset, void* buffer, uint32_t bytes, uint32_t* done);
// Writes bytes at offset; *done is what was written.
int Win32FileWriteAt(Win32File* file, uint64_t offset, const void* buffer, uint32_t bytes,
                     uint32_t* done);
int Win32FileSetEnd(Win32File* file, uint64_t size);
int Win32FileFlush(Win32File* file);
int Win32FileGetSize(Win32File* file, uint64_t* size);
// FILETIME values: 100-ns units since 1601-01-01 UTC.
int Win32FileGetTime(Win32File* file, uint64_t* lastWriteTime);
int Win32FileSetTime(Win32File* file, uint64_t lastWriteTime);
// True for a regular file (not a folder, device or pipe).
bool Win32FileIsDisk(Win32File* file);

// Test hook: the next reads (read true) or writes fail with this errno value; 0 ends it.
void Win32FileInjectError(bool read, int err);
