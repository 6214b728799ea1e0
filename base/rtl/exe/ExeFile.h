// base/rtl/exe/ExeFile.h: the file manager: open data archives and their streams, plain disk
// files read whole and rewritten safely, and the copy of streams between archives. Any thread;
// one global lock serialises it all and is released only while a caller waits for a read or for
// the write throttle. Archives and disk files are reference counted: every successful open gives
// the caller one reference, returned with ExeArchiveRelease / ExeDiskFileRelease. Data pointers
// from the lock calls stay valid until ExeDataUnlock.
#pragma once
#include <cstdint>

#include "base/os/win32/exe/Exe.h"
#include "base/rtl/Array.h"
#include "base/rtl/File.h"
#include "base/rtl/exe/ArcEngine.h"

class ExeArchive;
class ExeDiskFile;

// Error of ExeArchiveOpen when the file is no usable archive and cannot be made one.
constexpr uint32_t EXE_ERROR_NOT_ARCHIVE = 6;

// ExeArchiveStreamWrite flags.
enum : uint32_t { EXE_STREAM_WRITE_STORED = 1 };   // store without compression

// ---- Archives ----
// flags: FILE_OPEN_READ, FILE_OPEN_WRITE, FILE_OPEN_OS_READ_ONLY. Errors: the executive codes of
// the OS open; 5 when the path is open as a disk file; the recorded open error when the path is
// open read-only and write access is asked; EXE_ERROR_NOT_ARCHIVE. progress may be null.
ExeArchive* ExeArchiveOpen(const char16_t* fullPath, uint32_t flags, uint32_t* error,
                           FArchiveProgress progress);
void ExeArchiveRelease(ExeArchive* archive);
int ExeArchiveFileExists(ExeArchive* archive, uint32_t fileId, uint8_t stream);
int ExeArchiveLinkFile(ExeArchive* archive, uint32_t linkFileId, uint32_t existingFileId);
int ExeArchiveDeleteFile(ExeArchive* archive, uint32_t fileId);
int ExeArchiveGetIdRange(ExeArchive* archive, uint32_t fileId, uint32_t* lowest, uint32_t* highest);
void ExeArchiveSetAutoCommit(ExeArchive* archive, bool on);
void ExeArchiveListFiles(ExeArchive* archive, TArray<ArchiveFileRecord>* files);
uint64_t ExeArchiveGetTime(ExeArchive* archive);
// True when no commit is in flight and no change waits for one.
bool ExeArchiveIsIdle(ExeArchive* archive);
// Waits until no write, flush or barrier of the archive is in flight, commit steps that follow
// from them included, then answers as ExeArchiveIsIdle (false while a change waits for a commit
// that auto-commit does not start). Requests no worker has taken yet run on the calling thread,
// where waiting for a worker to wake and take them would cost more than the I/O itself.
bool ExeArchiveWaitIdle(ExeArchive* archive);

// *opened must be 0 on entry. With FILE_OPEN_READ the read starts at once; with only
// FILE_OPEN_WRITE nothing is opened until the first write; with neither, only tests existence.
int ExeArchiveStreamOpen(ExeArchive* archive, uint32_t fileId, uint8_t stream, uint32_t flags,
                         uint32_t* opened);
void ExeArchiveStreamClose(ExeArchive* archive, uint32_t fileId, uint8_t stream, uint32_t* opened);
int ExeArchiveStreamIsReady(ExeArchive* archive, uint32_t fileId, uint8_t stream);
// The stream's payload (expanded when stored compressed), locked. A stream that fails its CRC,
// trailer or expansion gives 0 bytes and one log line.
void* ExeArchiveStreamLock(ExeArchive* archive, uint32_t fileId, uint8_t stream, uint32_t* bytes);
// Replaces a stream's data; readers holding the old data keep it. False, with nothing changed,
// when the archive cannot be written.
bool ExeArchiveStreamWrite(ExeArchive* archive, uint32_t fileId, uint8_t stream, const void* data,
                           uint32_t bytes, uint32_t flags, uint32_t* opened);
// Stores bytes as they lie in an archive (payload and extraBytes of trailer). The stream must not
// be open.
bool ExeArchiveStreamStore(ExeArchive* archive, uint32_t fileId, uint8_t stream, const void* data,
                           uint32_t size, uint32_t extraBytes);

// Told the id a read named whenever the content stream (0) of a file fails its check, in any
// archive; on the reading thread with the archive's lock held, so it only notes the id. Null:
// nobody is told.
using FExeArchiveCorrupt = void (*)(uint32_t fileId);
void ExeArchiveSetCorruptProc(FExeArchiveCorrupt proc);

// Unlocks data from any lock of this module.
void ExeDataUnlock(const void* data);

// ---- Disk files ----
// Errors as ExeArchiveOpen, with 5 when the path is open as an archive and EXE_ERROR_BAD_PATH
// when a file opened for reading is too large to hold in memory (4 GiB or more).
ExeDiskFile* ExeDiskFileOpen(const char16_t* fullPath, uint32_t flags, uint32_t* error);
void ExeDiskFileRelease(ExeDiskFile* file);
// 1 deleted; 0 with error 5 when the path is open in this program, 4 when the delete fails.
int ExeDiskFileDelete(const char16_t* fullPath, uint32_t* error);
uint64_t ExeDiskFileGetTime(ExeDiskFile* file);
int ExeDiskFileIsReady(ExeDiskFile* file);
void* ExeDiskFileLock(ExeDiskFile* file, uint32_t* bytes);
// Replaces the whole content. With safeRewrite, a growing file gets its new tail written and
// flushed before the old part is overwritten; a shrinking one is truncated after the rewrite.
void ExeDiskFileWrite(ExeDiskFile* file, const void* data, uint32_t bytes, bool safeRewrite);

// Takes locked data and returns it, locked, as UTF-16 text beginning with U+FEFF: unchanged after
// FF FE, byte-swapped after FE FF, otherwise converted from the ANSI code page. The source is
// unlocked when a new buffer is returned. *outBytes (optional) receives the text's bytes.
const char16_t* ExeDataToWideText(const void* data, uint32_t bytes, uint32_t* outBytes);

// ---- Archive copy ----
// Returns nonzero to go on, 0 to cancel.
using FExeCopyProgress = int (*)(void* object, uint64_t copied, uint64_t total);
// Copies the streams of the work list (from ExeArchiveListFiles of src; the caller may leave
// records out) that dst lacks. Each file lands under a temporary id and gets its real ids only
// once all its streams are in. The work list is sorted and its mark bytes are used.
void ExeArchiveCopyFiles(ExeArchive* src, ExeArchive* dst, TArray<ArchiveFileRecord>* srcFiles,
                         FExeCopyProgress progress, void* progressObject, uint32_t* canceled);
