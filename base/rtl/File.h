// base/rtl/File.h: file objects. One interface reads and writes an entry of the data archive
// (named by an archive file id, or its pseudo path) or an ordinary file of the operating system.
// Any thread. Every open returns a handle that owns one reference; close it with HandleRelease.
// A null archive argument means the process-wide default archive (FileSetDefaultArchive).
// The implementation sits with the file manager (base/rtl/exe/File.cpp).
#pragma once
#include <cstdint>

#include "base/rtl/FileId.h"
#include "base/rtl/Handle.h"

enum : uint32_t {
    FILE_OPEN_READ = 1,
    FILE_OPEN_WRITE = 2,
    FILE_OPEN_SAFE_REWRITE = 4,   // disk files: never lose the old content while growing it
    FILE_OPEN_OS_READ_ONLY = 8,   // passed to the OS open: never ask for write access
};

using HFile = HHandle;
using HArchive = HHandle;

using FFileArchiveProgress = void (*)(uint32_t numerator, uint32_t denominator);

// Opening; null with *error (optional) on failure. Error 2: the archive lacks the entry; 3: the
// path cannot be made full; the file manager's own codes pass through.
HFile FileOpen(const char16_t* path, uint32_t flags, uint32_t* error);
HFile FileOpenId(uint32_t fileId, uint32_t flags, uint32_t* error);
HFile FileOpenIdEx(HArchive archive, uint32_t fileId, uint8_t stream, uint32_t flags,
                   uint32_t* error);
HArchive FileOpenArchive(const char16_t* path, uint32_t flags, uint32_t* error,
                         FFileArchiveProgress notifyProc);

// Using an open file.
int FileIsReady(HFile file);
// The whole content, waiting for its read; return it with FileUnlock.
void* FileLock(HFile file, uint32_t* bytes);
// The content as UTF-16 text that begins with U+FEFF; return it with FileUnlock.
const char16_t* FileLockText(HFile file, uint32_t* bytes);
void FileUnlock(HFile file, const void* data);
// Replaces the content. False when the archive behind it cannot be written.
bool FileWrite(HFile file, const void* data, uint32_t bytes);
// Last-write time (100-ns units) of the OS file behind the handle, read when it was opened.
uint64_t FileGetTime(HHandle fileOrArchive);
// The file manager's object behind the handle (ExeArchive or ExeDiskFile).
void* FileGetConn(HHandle fileOrArchive);

// Archive operations.
int FileIdExists(HArchive archive, uint32_t fileId, uint8_t stream);
int FileIdExistsByPath(HArchive archive, const char16_t* path);
int FileDeleteId(HArchive archive, uint32_t fileId);
// A pseudo path deletes its id from the default archive; any other path deletes the OS file
// unless this program has it open (error 5) or the delete fails (error 4).
int FileDelete(const char16_t* path, uint32_t* error);
int FileGetIdRange(HArchive archive, uint32_t fileId, uint32_t* lowestFileId,
                   uint32_t* highestFileId);
// Switches automatic commit; pending changes are committed at once when the archive is idle.
void FileArchiveFlush(HArchive archive, bool on);
// Only on a thread with no property context current (start-up, shut-down). The default holds no
// reference of its own: releasing the archive's last handle clears it.
void FileSetDefaultArchive(HArchive archive);
// The fatal paths call this just before the process ends: no leak report is written.
void FileNoteAbnormalExit();

// A double for tests (base/testing keeps the one they use). While one is set, every FileOpen for
// reading alone asks it instead of the archive and the disk; its files are file objects like the
// others, which FileIsReady, FileLock, FileUnlock and HandleRelease pass on to it. The file is the
// double's own pointer; Open returns null for a path it does not have. FileLockText is not for
// them. Called from any thread that opens files.
class FileDouble {
public:
    virtual void* Open(const char16_t* path) = 0;
    virtual int IsReady(void* file) = 0;
    virtual void* Lock(void* file, uint32_t* bytes) = 0;
    virtual void Unlock(void* file) = 0;
    virtual void Close(void* file) = 0;

protected:
    ~FileDouble() = default;
};
// Returns the double set before; null puts back the archive and the disk. Not owned.
FileDouble* FileSetDouble(FileDouble* fileDouble);
