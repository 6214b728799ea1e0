// Open data archives: the engine's I/O callbacks, its completions, and the archive's open streams.
// 1. All readers of one stream share one ExeArchiveStream and one buffer; a write replaces the
//    buffer, and readers that hold the old one keep it.
// 2. The engine sees the completions of the archive's writes, flushes and barriers in the order
//    they were issued (OrderAdd / OrderDone), with the first failed write since the previous
//    flush or barrier passed on as that flush's or barrier's error, so a commit whose bytes did
//    not reach the disk is abandoned.
// 3. A stream's data is trusted only after its CRC (checked when the read completes) and its
//    trailer (checked on the first lock); compressed data is expanded once and kept.
#include <cstring>

#include "base/os/win32/exe/errdump/Err.h"
#include "base/compress/Cmp.h"
#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "base/rtl/Str.h"
#include "base/rtl/exe/ExeFileInt.h"

#define EXE_ASSERT_TEXT(cond, text) ((cond) ? (void)0 : ErrAssertFailed(text, __FILE__, __LINE__))

// The largest payload a buffer may hold once expanded; a trailer asking for more is corrupt.
constexpr uint32_t EXE_MAX_EXPANDED_BYTES = 0x7FFF0000u;
// Streams up to this size are read on the opening thread when that is safe (see
// ExeArchiveCbReadAsync).
constexpr uint32_t EXE_ARCHIVE_READ_AT_ONCE = 64 * 1024;

// ---- Streams ----

ExeArchiveStream::ExeArchiveStream(ExeArchive* archive, uint32_t id, uint8_t streamNumber)
    : owner(archive), fileId(id), stream(streamNumber) {
    owner->AddRef();
}

ExeArchiveStream::~ExeArchiveStream() {
    CExeLockHold hold;
    if (m_set)
        owner->m_hashTable.Unlink(this);
    if (buffer)
        buffer->DecRef();
    owner->DecRef();
}

// ---- The archive ----

ExeArchive::ExeArchive(const char16_t* path, const OpenInfo& info, bool writable)
    : ExeConn(path, EXE_CONN_ARCHIVE, info),
      m_writable(writable ? 1 : 0),
      m_hashTable(HASH_LINK_OFFSET(ExeArchiveStream, m_link), 8) {}

ExeArchive::~ExeArchive() {
    CExeLockHold hold;
    if (m_hashTable.Head()) {
        TArray<char> text;
        for (ExeArchiveStream* file = m_hashTable.Head(); file; file = m_hashTable.Next(file))
            StrArrayAppendfA(&text, "File 0x%x:0x%x", file->fileId, file->stream);
        ErrReportAddSection("Open files", text.Ptr());
        ErrAssertFailed("!m_hashTable.Head()", __FILE__, __LINE__);
    }
    if (m_archiveMgr) {
        uint64_t end = 0;
        ArchiveClose(m_archiveMgr, &end);
        m_archiveMgr = nullptr;
        if (m_modified && m_conn) {
            ExeFileClose(m_conn, end);
            m_conn = nullptr;
        }
    }
}

void ExeArchive::ForgetEntry(uint32_t entryIndex) {
    THashKeyPacked key(entryIndex);
    while (ExeArchiveStream* stale = m_hashTable.Find(key, key.Hash())) {
        m_hashTable.Unlink(stale);
        stale->m_set = 0;
    }
}

ExeArchiveStream* ExeArchive::FindStream(uint32_t fileId, uint8_t stream) {
    uint32_t entryIndex;
    if (!m_archiveMgr || !ArchiveStreamExists(m_archiveMgr, fileId, stream, &entryIndex))
        return nullptr;
    THashKeyPacked key(entryIndex);
    return m_hashTable.Find(key, key.Hash());
}

void ExeArchive::OrderAdd(uint32_t taskId) {
    m_order.Add(COrdered{taskId, 0, 0, 0});
}

bool ExeArchive::OrderBarrier() {
    bool pending = false;
    for (const COrdered& entry : m_order)
        pending = pending || !entry.done;
    if (!pending)
        return false;
    m_order.Add(COrdered{0, 1, EXE_OP_BARRIER, 0});   // no task has id 0
    return true;
}

void ExeArchive::OrderDone(uint32_t taskId, uint32_t code, uint32_t result) {
    uint32_t i = 0;
    while (i < m_order.Count() && m_order[i].taskId != taskId)
        ++i;
    ASSERT(i < m_order.Count());
    m_order[i].done = 1;
    m_order[i].code = code;
    m_order[i].result = result;
    AddRef();   // IoEnd below may drop the last other reference
    while (m_order.Count() && m_order[0].done) {
        COrdered head = m_order[0];
        m_order.Delete(0);
        if (head.code == EXE_OP_WRITE) {
            if (head.result && !m_writeError)
                m_writeError = head.result;
            continue;
        }
        uint32_t ioError = head.result ? head.result : m_writeError;
        m_writeError = 0;
        EXE_ASSERT_TEXT(m_archiveMgr, "m_archiveMgr");
        ArchiveOnNotify(m_archiveMgr, head.code, ioError);
        IoEnd();
    }
    DecRef();
}

void ExeArchive::OnNotify(uint32_t code, const ExeIoRecord* record) {
    // Only flushes and barriers carry the archive as target.
    ASSERT(code == EXE_OP_FLUSH || code == EXE_OP_BARRIER);
    OrderDone(record->taskId, code, record->result);
}

void ExeArchive::OnBufferDone(uint32_t code, const ExeIoRecord* record) {
    if (code == EXE_OP_WRITE)
        OrderDone(record->taskId, code, record->result);
}

// ---- Engine callbacks (user pointer = the archive; run under the global lock) ----

static void ExeArchiveCbFlush(void* user) {
    auto* archive = static_cast<ExeArchive*>(user);
    archive->IoBegin();
    archive->OrderAdd(ExeFileFlush(archive->m_conn, EXE_IO_NOTIFY, IO_FILE_DONT_TRUNCATE,
                                   uintptr_t(static_cast<ExeConn*>(archive))));
}

static void ExeArchiveCbBarrier(void* user) {
    auto* archive = static_cast<ExeArchive*>(user);
    archive->IoBegin();
    if (archive->OrderBarrier())
        return;
    archive->OrderAdd(
        ExeFileBarrier(archive->m_conn, EXE_IO_NOTIFY, uintptr_t(static_cast<ExeConn*>(archive))));
}

static void ExeArchiveCbReadAsync(void* user, uint64_t offset, void* fileBuffer, uint32_t bytes) {
    auto* archive = static_cast<ExeArchive*>(user);
    ASSERT(bytes);
    EXE_ASSERT_TEXT(archive->m_activeFile && archive->m_activeFile->buffer &&
                        archive->m_activeFile->buffer->Data() == fileBuffer,
                    "archive->m_activeFile && (archive->m_activeFile->buffer == fileBuffer)");
    // Handing a small read to a worker and waking the reader again costs many times the read
    // itself. With no write of the archive in flight, nothing queued can change these bytes, so
    // reading them at once sees what the queued read would.
    if (bytes <= EXE_ARCHIVE_READ_AT_ONCE && archive->NothingOrdered()) {
        ExeBufferReadNow(archive->m_activeFile->buffer, archive, offset, bytes);
        return;
    }
    ExeBufferRead(archive->m_activeFile->buffer, archive->m_activeFile, archive, offset, bytes);
}

static void ExeArchiveCbReadSync(void* user, uint64_t offset, void* buffer, uint32_t bytes) {
    ASSERT(bytes);
    auto* archive = static_cast<ExeArchive*>(user);
    (void)ExeFileRead(archive->m_conn, buffer, offset, bytes, EXE_IO_IMMEDIATE, 0);
}

static void ExeArchiveCbWriteAsync(void* user, uint64_t offset, const void* data, uint32_t bytes) {
    ASSERT(bytes);
    auto* archive = static_cast<ExeArchive*>(user);
    archive->m_modified = 1;   // also the engine's own writes: creation, repair, header flags
    ExeArchiveStream* active = archive->m_activeFile;
    if (active && active->buffer && active->buffer->Data() == data) {
        ExeBufferWrite(active->buffer, active, archive, offset, bytes, nullptr);
        archive->OrderAdd(active->buffer->m_ioId);
        return;
    }
    // The engine's own structures change once this returns: they go out in a copy.
    ExeBuffer* buffer = ExeBuffer::Create(bytes, 0);
    memcpy(buffer->Data(), data, bytes);
    ExeBufferWrite(buffer, archive, archive, offset, bytes, nullptr);
    archive->OrderAdd(buffer->m_ioId);
    buffer->DecRef();
}

static void ExeArchiveCbWriteSync(void* user, uint64_t offset, const void* data, uint32_t bytes) {
    ASSERT(bytes);
    auto* archive = static_cast<ExeArchive*>(user);
    archive->m_modified = 1;
    (void)ExeFileWrite(archive->m_conn, data, offset, bytes, EXE_IO_IMMEDIATE, 0);
}

// ---- Public operations ----

static ExeArchive* ExeArchiveCheck(ExeArchive* archive) {
    ASSERT(archive);
    ASSERT(archive->m_archiveMgr);
    return archive;
}

ExeArchive* ExeArchiveOpen(const char16_t* fullPath, uint32_t flags, uint32_t* error,
                           FArchiveProgress progress) {
    ASSERT(fullPath);
    uint32_t localError = 0;
    uint32_t& err = error ? *error : localError;
    CExeLockHold hold;
    ExeConn* found;
    ExeConn::OpenInfo info;
    if (!ExeConnFind(fullPath, flags | FILE_OPEN_READ, EXE_CONN_ARCHIVE, &found, &err, &info))
        return nullptr;
    if (found) {
        err = EXE_ERROR_NONE;
        return static_cast<ExeArchive*>(found);
    }
    bool writable = (flags & FILE_OPEN_WRITE) != 0;
    auto* archive = new ExeArchive(fullPath, info, writable);
    bool canWrite = info.error == EXE_ERROR_NONE;
    (void)ArchiveCreate(
        info.size, writable, canWrite ? ExeArchiveCbFlush : nullptr, ExeArchiveCbReadAsync,
        ExeArchiveCbReadSync, progress, canWrite ? ExeArchiveCbBarrier : nullptr,
        canWrite ? ExeArchiveCbWriteAsync : nullptr, canWrite ? ExeArchiveCbWriteSync : nullptr,
        archive, &archive->m_archiveMgr);
    if (!archive->m_archiveMgr) {
        archive->DecRef();
        err = EXE_ERROR_NOT_ARCHIVE;
        return nullptr;
    }
    // A read-only fallback opened the file after all; the caller learns why it is read-only
    // through the archive's refusals, not through a failed open.
    err = EXE_ERROR_NONE;
    return archive;
}

void ExeArchiveRelease(ExeArchive* archive) {
    ASSERT(archive);
    CExeLockHold hold;
    archive->DecRef();
}

int ExeArchiveFileExists(ExeArchive* archive, uint32_t fileId, uint8_t stream) {
    ASSERT(fileId);
    CExeLockHold hold;
    uint32_t entryIndex;
    return ArchiveStreamExists(ExeArchiveCheck(archive)->m_archiveMgr, fileId, stream, &entryIndex);
}

int ExeArchiveLinkFile(ExeArchive* archive, uint32_t linkFileId, uint32_t existingFileId) {
    ASSERT(linkFileId);
    ASSERT(existingFileId);
    CExeLockHold hold;
    ExeArchiveCheck(archive)->m_modified = 1;
    return ArchiveLinkFile(archive->m_archiveMgr, linkFileId, existingFileId);
}

int ExeArchiveDeleteFile(ExeArchive* archive, uint32_t fileId) {
    ASSERT(fileId);
    CExeLockHold hold;
    ExeArchiveCheck(archive)->m_modified = 1;
    return ArchiveDeleteFile(archive->m_archiveMgr, fileId);
}

int ExeArchiveGetIdRange(ExeArchive* archive, uint32_t fileId, uint32_t* lowest,
                         uint32_t* highest) {
    ASSERT(fileId);
    CExeLockHold hold;
    return ArchiveGetIdRange(ExeArchiveCheck(archive)->m_archiveMgr, fileId, lowest, highest);
}

void ExeArchiveSetAutoCommit(ExeArchive* archive, bool on) {
    CExeLockHold hold;
    ArchiveSetAutoCommit(ExeArchiveCheck(archive)->m_archiveMgr, on);
}

void ExeArchiveListFiles(ExeArchive* archive, TArray<ArchiveFileRecord>* files) {
    ASSERT(files);
    CExeLockHold hold;
    ArchiveListFiles(ExeArchiveCheck(archive)->m_archiveMgr, files);
}

uint64_t ExeArchiveGetTime(ExeArchive* archive) {
    ASSERT(archive);
    return archive->m_fileTime;
}

bool ExeArchiveIsIdle(ExeArchive* archive) {
    CExeLockHold hold;
    return ArchiveIsIdle(ExeArchiveCheck(archive)->m_archiveMgr) && !archive->m_ioCount;
}

// Each wait without limit runs the requests of the file still queued up to the one it waits for
// here, in their order, rather than hand them to a worker and wait to be woken. Waiting for the
// newest request in flight takes all of them in one wait; their notifications run here too and
// may queue the commit's next steps, which the next turn waits for. The wakes those steps would
// give the workers stay held until the end: this thread takes the steps itself.
bool ExeArchiveWaitIdle(ExeArchive* archive) {
    CExeLockHold hold;
    ExeArchiveCheck(archive);
    ExeTaskWakeHold();
    while (uint32_t taskId = archive->LastOrderedTask()) {
        ExeFile* file = archive->m_conn;
        uint32_t depth = ExeLockReleaseAll();
        (void)ExeFileWait(file, taskId, EXE_INFINITE);
        ExeLockRestore(depth);
        // The notification runs before the executive wakes a waiter, but a second look costs
        // nothing (as ExeBufferLock).
        if (archive->LastOrderedTask() == taskId) {
            depth = ExeLockReleaseAll();
            ExeSleep(1);
            ExeLockRestore(depth);
        }
    }
    ExeTaskWakeRelease();
    return ArchiveIsIdle(archive->m_archiveMgr) && !archive->m_ioCount;
}

int ExeArchiveStreamOpenRead(ExeArchive* archive, uint32_t fileId, uint8_t stream) {
    uint32_t entryIndex, size, extraBytes;
    if (!ArchiveFindStream(archive->m_archiveMgr, fileId, stream, &entryIndex, &size, &extraBytes))
        return 0;
    THashKeyPacked key(entryIndex);
    if (ExeArchiveStream* file = archive->m_hashTable.Find(key, key.Hash())) {
        ASSERT(file->buffer);
        archive->AddRef();
        file->AddRef();
        return 1;
    }
    auto* file = new ExeArchiveStream(archive, fileId, stream);
    file->SetUniqueStreamId(entryIndex);
    archive->m_hashTable.Add(file, key.Hash());
    file->m_set = 1;
    archive->AddRef();
    file->AddRef();
    // extraBytes comes from the file: the lock checks it against the size before trusting it.
    file->buffer = ExeBuffer::Create(size, extraBytes);
    if (!size)
        return 1;
    EXE_ASSERT_TEXT(!archive->m_activeFile, "!archive->m_activeFile");
    archive->m_activeFile = file;
    ArchiveReadStream(archive->m_archiveMgr, entryIndex, file->buffer->Data(),
                      &file->buffer->m_crc);
    archive->m_activeFile = nullptr;
    return 1;
}

int ExeArchiveStreamOpen(ExeArchive* archive, uint32_t fileId, uint8_t stream, uint32_t flags,
                         uint32_t* opened) {
    ASSERT(fileId);
    ASSERT(opened && !*opened);
    CExeLockHold hold;
    ExeArchiveCheck(archive);
    if (!(flags & (FILE_OPEN_READ | FILE_OPEN_WRITE))) {
        uint32_t entryIndex;
        return ArchiveStreamExists(archive->m_archiveMgr, fileId, stream, &entryIndex);
    }
    if (!(flags & FILE_OPEN_READ))
        return 1;
    ExeThrottleWait();
    *opened = uint32_t(ExeArchiveStreamOpenRead(archive, fileId, stream));
    return (*opened || (flags & FILE_OPEN_WRITE)) ? 1 : 0;
}

void ExeArchiveStreamCloseLocked(ExeArchive* archive, uint32_t fileId, uint8_t stream) {
    ExeArchiveStream* file = archive->FindStream(fileId, stream);
    EXE_ASSERT_TEXT(file, "file");
    file->DecRef();
    archive->DecRef();
}

void ExeArchiveStreamClose(ExeArchive* archive, uint32_t fileId, uint8_t stream, uint32_t* opened) {
    ASSERT(fileId);
    ASSERT(opened);
    CExeLockHold hold;
    if (!*opened)
        return;
    ExeArchiveStreamCloseLocked(ExeArchiveCheck(archive), fileId, stream);
    *opened = 0;
}

static ExeArchiveStream* ExeArchiveStreamFindOpen(ExeArchive* archive, uint32_t fileId,
                                                  uint8_t stream) {
    ExeArchiveStream* file = archive->FindStream(fileId, stream);
    if (!file)
        LogMsg(2, "File 0x%x stream 0x%x deleted while open for reading", fileId, stream);
    EXE_ASSERT_TEXT(file, "file");
    ASSERT(file->buffer);
    return file;
}

int ExeArchiveStreamIsReady(ExeArchive* archive, uint32_t fileId, uint8_t stream) {
    ASSERT(fileId);
    CExeLockHold hold;
    ExeArchiveStream* file = ExeArchiveStreamFindOpen(ExeArchiveCheck(archive), fileId, stream);
    return file->buffer->m_op != OP_READING;
}

ExeBuffer* ExeArchiveStreamLockBuffer(ExeArchiveStream* file) {
    for (;;) {
        ExeBuffer* buffer = file->buffer;
        ASSERT(buffer);
        buffer->AddRef();   // a write may replace the stream's buffer while this waits
        ExeBufferLock(buffer);
        bool same = buffer == file->buffer;
        if (!same)
            ExeBufferUnlock(buffer);
        buffer->DecRef();
        if (same)
            return buffer;
    }
}

// The payload of a locked, CRC-checked buffer; false when its trailer or expansion fails.
static bool ExeArchiveStreamDecode(ExeArchiveStream* file, ExeBuffer** lockedBuffer,
                                   uint32_t* bytes) {
    ExeBuffer* buffer = *lockedBuffer;
    if (buffer->corrupt)
        return false;
    if (!buffer->extraBytes) {
        *bytes = buffer->m_totalBytes;
        return true;
    }
    if (buffer->extraBytes > buffer->m_totalBytes)
        return false;
    uint32_t payload = buffer->m_totalBytes - buffer->extraBytes;
    bool compressed = false;
    uint32_t expanded = 0;
    if (!ArchiveTrailerParse(buffer->Data() + payload, buffer->extraBytes, &compressed, &expanded))
        return false;
    if (!compressed) {
        *bytes = payload;
        return true;
    }
    // The expanded size comes from the file.
    if (expanded > EXE_MAX_EXPANDED_BYTES)
        return false;
    ExeBuffer* output = ExeBuffer::Create(expanded, 0);
    if (!CmpDecompress(output->Data(), expanded, buffer->Data(), payload, nullptr, 0)) {
        output->DecRef();
        return false;
    }
    if (!expanded && payload) {
        output->DecRef();
        return false;
    }
    ExeBufferUnlock(buffer);
    buffer->DecRef();   // the stream's reference
    ExeBufferLock(output);
    file->buffer = output;   // takes the creation reference
    *lockedBuffer = output;
    *bytes = expanded;
    return true;
}

void* ExeArchiveStreamLock(ExeArchive* archive, uint32_t fileId, uint8_t stream, uint32_t* bytes) {
    ASSERT(fileId);
    ASSERT(bytes);
    CExeLockHold hold;
    ExeArchiveStream* file = ExeArchiveStreamFindOpen(ExeArchiveCheck(archive), fileId, stream);
    ExeBuffer* buffer = ExeArchiveStreamLockBuffer(file);
    if (ExeArchiveStreamDecode(file, &buffer, bytes))
        return buffer->Data();
    ArchiveReportCorrupt(archive->m_archiveMgr, fileId, stream);
    buffer->MarkCorrupt();
    *bytes = 0;
    return buffer->Data();
}

// Fills a new buffer with the data as it will be stored: compressed behind its trailer when
// that saves at least the trailer's 8 bytes, else plain.
static ExeBuffer* ExeArchiveStreamEncode(const void* data, uint32_t bytes, uint32_t flags) {
    ExeBuffer* buffer = ExeBuffer::Create(bytes, 0);
    if (!(flags & EXE_STREAM_WRITE_STORED) && bytes > TRAILER_COMPRESSED_BYTES) {
        uint32_t result = bytes;
        CmpCompress(buffer->Data(), &result, data, bytes, nullptr, 0, 0);
        if (result < bytes && bytes - result >= TRAILER_COMPRESSED_BYTES) {
            ArchiveTrailerEncodeCompressed(bytes, buffer->Data() + result);
            buffer->SetTotalBytes(result + TRAILER_COMPRESSED_BYTES);
            buffer->extraBytes = TRAILER_COMPRESSED_BYTES;
            return buffer;
        }
    }
    if (bytes)
        memcpy(buffer->Data(), data, bytes);
    return buffer;
}

bool ExeArchiveStreamWrite(ExeArchive* archive, uint32_t fileId, uint8_t stream, const void* data,
                           uint32_t bytes, uint32_t flags, uint32_t* opened) {
    ASSERT(fileId);
    ASSERT(opened);
    ASSERT(data || !bytes);
    CExeLockHold hold;
    ExeArchiveCheck(archive);
    ExeThrottleWait();
    if (!ArchiveIsWritable(archive->m_archiveMgr)) {
        LogMsg(2, "File 0x%x stream 0x%x not written: the archive is read-only", fileId, stream);
        return false;
    }
    archive->m_modified = 1;
    ExeArchiveStream* file = archive->FindStream(fileId, stream);
    bool isNew = !file;
    if (isNew)
        file = new ExeArchiveStream(archive, fileId, stream);
    file->AddRef();   // this call's own reference
    ExeBuffer* buffer = ExeArchiveStreamEncode(data, bytes, flags);
    EXE_ASSERT_TEXT(!archive->m_activeFile, "!archive->m_activeFile");
    ExeBuffer* old = file->buffer;
    file->buffer = buffer;
    archive->m_activeFile = file;
    uint32_t uniqueStreamId = 0;
    bool stored = ArchiveWriteStream(archive->m_archiveMgr, fileId, stream, &uniqueStreamId,
                                     buffer->Data(), buffer->m_totalBytes, buffer->extraBytes);
    archive->m_activeFile = nullptr;
    ASSERT(stored);   // writability was checked above
    if (old)
        old->DecRef();
    if (isNew) {
        archive->ForgetEntry(uniqueStreamId);
        file->SetUniqueStreamId(uniqueStreamId);
        archive->m_hashTable.Add(file, file->Hash());
        file->m_set = 1;
    } else {
        EXE_ASSERT_TEXT(file->GetUniqueStreamId() == uniqueStreamId,
                        "file->GetUniqueStreamId() == uniqueStreamId");
    }
    if (!*opened) {
        *opened = 1;
        archive->AddRef();
        file->AddRef();
    }
    file->DecRef();
    return true;
}

bool ExeArchiveStreamStore(ExeArchive* archive, uint32_t fileId, uint8_t stream, const void* data,
                           uint32_t size, uint32_t extraBytes) {
    ASSERT(fileId);
    ASSERT(extraBytes <= size);
    CExeLockHold hold;
    ExeArchiveCheck(archive);
    EXE_ASSERT_TEXT(!archive->FindStream(fileId, stream), "!file");
    if (!ArchiveIsWritable(archive->m_archiveMgr))
        return false;
    archive->m_modified = 1;
    // No buffer of its own: the asynchronous write copies the bytes.
    auto* file = new ExeArchiveStream(archive, fileId, stream);
    file->AddRef();
    EXE_ASSERT_TEXT(!archive->m_activeFile, "!archive->m_activeFile");
    archive->m_activeFile = file;
    uint32_t entryIndex = 0;
    bool stored = ArchiveWriteStream(archive->m_archiveMgr, fileId, stream, &entryIndex, data, size,
                                     extraBytes);
    archive->m_activeFile = nullptr;
    if (stored)
        archive->ForgetEntry(entryIndex);
    file->DecRef();
    return stored;
}
