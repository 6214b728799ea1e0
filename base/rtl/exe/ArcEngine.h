// base/rtl/exe/ArcEngine.h: the archive container engine. It opens, checks, repairs, creates and
// changes one data archive and commits every change copy-on-write. It never touches the OS: the
// file manager hands it I/O callbacks, calls every function here under its global lock, and
// forwards the completions of the flushes and barriers that the engine queued (ArchiveOnNotify).
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"
#include "base/rtl/exe/ArcFormat.h"

struct ArchiveMgr;

// All take the user pointer first; byte counts are never 0. Requests on one file must be carried
// out one at a time in the order they were queued.
using FArchiveFlush = void (*)(void* user);     // completes as ArchiveOnNotify(code 0)
using FArchiveBarrier = void (*)(void* user);   // completes as ArchiveOnNotify(code 2)
// Synchronous: done on return; bytes past the end of the file read as zeros. Asynchronous read:
// starts reading into the buffer of the stream the file manager is opening.
using FArchiveRead = void (*)(void* user, uint64_t offset, void* buffer, uint32_t bytes);
// Asynchronous: queued; the engine may reuse the buffer once the call returns.
using FArchiveWrite = void (*)(void* user, uint64_t offset, const void* buffer, uint32_t bytes);
using FArchiveProgress = void (*)(uint32_t numerator, uint32_t denominator);

enum : uint32_t {
    ARCHIVE_NOTIFY_FLUSH = 0,
    ARCHIVE_NOTIFY_BARRIER = 2,
};

// Opens the archive in a file of `fileSize` bytes; with `writable`, an unusable file becomes a
// new empty archive. Nonzero with `*out` set on success; 0 with `*out` null otherwise. An archive
// whose write, flush or barrier callback is missing is treated as read-only whatever `writable`
// says: it refuses every change and is never created. `progress` is optional (repairs only).
int ArchiveCreate(uint64_t fileSize, bool writable, FArchiveFlush flush, FArchiveRead readAsync,
                  FArchiveRead readSync, FArchiveProgress progress, FArchiveBarrier barrier,
                  FArchiveWrite writeAsync, FArchiveWrite writeSync, void* user, ArchiveMgr** out);
// Frees the engine without committing; `*end` is the end of the used space, where the file
// manager truncates a modified archive.
void ArchiveClose(ArchiveMgr* mgr, uint64_t* end);

// The entry index is the stream's unique id while the archive is open.
int ArchiveFindStream(ArchiveMgr* mgr, uint32_t fileId, uint8_t stream, uint32_t* entryIndex,
                      uint32_t* size, uint32_t* extraBytes);
int ArchiveStreamExists(ArchiveMgr* mgr, uint32_t fileId, uint8_t stream, uint32_t* entryIndex);
// Stores the expected CRC and starts the asynchronous read of the whole stored bytes (trailer
// included); a stream of size 0 reads nothing.
void ArchiveReadStream(ArchiveMgr* mgr, uint32_t entryIndex, void* buffer, uint32_t* crc);
// Reads a stream's stored bytes synchronously into `buffer` (at least the stored size) and checks
// its CRC and trailer. False, with `*stored` 0, the corrupt line logged and a repair requested,
// when they fail; false with nothing logged when the stream does not exist.
[[nodiscard]] bool ArchiveReadStreamVerified(ArchiveMgr* mgr, uint32_t fileId, uint8_t stream,
                                             void* buffer, uint32_t capacity, uint32_t* stored,
                                             uint32_t* extraBytes);
// Logs that a stream failed its checks and, in a writable archive, requests a repair.
void ArchiveReportCorrupt(ArchiveMgr* mgr, uint32_t fileId, uint8_t stream);

// Stores a stream (`extraBytes` of trailer at the end of `data`) and queues its bytes. False, with
// nothing changed, when the archive is read-only.
[[nodiscard]] bool ArchiveWriteStream(ArchiveMgr* mgr, uint32_t fileId, uint8_t stream,
                                      uint32_t* entryIndex, const void* data, uint32_t size,
                                      uint32_t extraBytes);
// 1 when existingFileId exists (0 in a read-only archive unless the ids are equal).
int ArchiveLinkFile(ArchiveMgr* mgr, uint32_t linkFileId, uint32_t existingFileId);
int ArchiveDeleteFile(ArchiveMgr* mgr, uint32_t fileId);
int ArchiveGetIdRange(ArchiveMgr* mgr, uint32_t fileId, uint32_t* lowest, uint32_t* highest);
void ArchiveSetAutoCommit(ArchiveMgr* mgr, bool on);
// Appends one record per stream; files come in no particular order.
void ArchiveListFiles(ArchiveMgr* mgr, TArray<ArchiveFileRecord>* files);
void ArchiveRequestRepair(ArchiveMgr* mgr);
// Completion of a flush (0) or barrier (2) the engine queued. `ioError` is the executive error
// code of that request, or of any write on the file that failed since the previous flush: a
// commit whose writes failed is abandoned (the header keeps the old MFT, a repair is requested).
void ArchiveOnNotify(ArchiveMgr* mgr, uint32_t code, uint32_t ioError = 0);

bool ArchiveIsWritable(const ArchiveMgr* mgr);
// True when no commit is in flight and no change waits for one.
bool ArchiveIsIdle(const ArchiveMgr* mgr);
uint32_t ArchiveGetBlockSize(const ArchiveMgr* mgr);
