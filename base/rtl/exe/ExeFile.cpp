// The file manager's common machinery: the global lock, the connection table, the data buffers
// and the completion of every request. Transitions of ExeBuffer::m_op: OP_READY -> OP_READING in
// ExeBufferRead, OP_READY -> OP_WRITING in ExeBufferWrite, back to OP_READY in ExeConnNotify.
// A buffer with I/O in flight holds one reference on itself and one on its owner.
#include "base/rtl/exe/ExeFileInt.h"

#include <cstdlib>
#include <mutex>

#include "base/rtl/Assert.h"
#include "base/rtl/Crc32.h"
#include "base/rtl/Log.h"
#include "base/rtl/Mem.h"

#define EXE_ASSERT_TEXT(cond, text) ((cond) ? (void)0 : ErrAssertFailed(text, __FILE__, __LINE__))

// ---- Global state (guarded by the global lock, except the lock itself) ----

namespace {
struct CExeGlobals {
    std::recursive_mutex lock;
    THashTable<ExeConn, THashKeyStr> connections{HASH_LINK_OFFSET(ExeConn, m_link), 8};
    uint32_t bytesInFlight = 0;
    uint32_t throttle = 0;
    uint32_t requestsInFlight = 0;   // flushes, barriers and writes that carry a connection
};
}   // namespace

// Construct-on-first-use: other units' initialisers may open files before this unit's own.
static CExeGlobals& ExeGlobals() {
    static CExeGlobals* globals = new CExeGlobals;   // lives to the end: files close at exit
    return *globals;
}

static thread_local uint32_t t_lockDepth;

// A worker would take a request queued under the lock only to block on the lock in its
// notification: the wake waits until the lock is let go.
void ExeLockEnter() {
    ExeGlobals().lock.lock();
    ++t_lockDepth;
    ExeTaskWakeHold();
}

void ExeLockLeave() {
    ASSERT(t_lockDepth);
    --t_lockDepth;
    ExeGlobals().lock.unlock();
    ExeTaskWakeRelease();
}

uint32_t ExeLockReleaseAll() {
    uint32_t depth = t_lockDepth;
    while (t_lockDepth)
        ExeLockLeave();
    return depth;
}

void ExeLockRestore(uint32_t depth) {
    while (depth--)
        ExeLockEnter();
}

// ---- Throttle ----

void ExeThrottleSet(uint32_t bytes) {
    CExeLockHold hold;
    ExeGlobals().throttle = bytes;
}

void ExeThrottleWait() {
    CExeGlobals& g = ExeGlobals();
    for (uint32_t ms = 0; g.throttle && g.bytesInFlight >= g.throttle; ms = 1) {
        uint32_t depth = ExeLockReleaseAll();
        ExeSleep(ms);
        ExeLockRestore(depth);
    }
}

uint32_t ExeGetBytesInFlight() {
    CExeLockHold hold;
    return ExeGlobals().bytesInFlight;
}

bool ExeIsQuiet() {
    CExeLockHold hold;
    return !ExeGlobals().bytesInFlight && !ExeGlobals().requestsInFlight;
}

// ---- Buffer memory ----

// Large buffer blocks are kept for reuse when freed: a writer that stores one big stream after
// another, or a reader that loads them, would otherwise have the allocator map, fault in and
// unmap fresh pages for every one. Buffers are freed on any thread, so the kept blocks have their
// own lock; they are freed at exit, before the heap's leak report.
namespace {
constexpr size_t EXE_KEEP_MIN_BYTES = 64 * 1024;
constexpr size_t EXE_KEEP_MAX_TOTAL = 16 * 1024 * 1024;
constexpr uint32_t EXE_KEEP_BLOCKS = 16;

struct CExeKeptBlocks {
    std::mutex lock;   // guards everything below
    void* blocks[EXE_KEEP_BLOCKS] = {};
    size_t sizes[EXE_KEEP_BLOCKS] = {};
    size_t total = 0;
    bool closed = false;   // after exit began: nothing more is kept
};
}   // namespace

static CExeKeptBlocks& ExeKeptBlocks();

static void ExeKeptBlocksFreeAll() {
    CExeKeptBlocks& kept = ExeKeptBlocks();
    std::lock_guard<std::mutex> guard(kept.lock);
    kept.closed = true;
    for (uint32_t i = 0; i < EXE_KEEP_BLOCKS; ++i) {
        MemFree(kept.blocks[i]);
        kept.blocks[i] = nullptr;
        kept.sizes[i] = 0;
    }
    kept.total = 0;
}

static CExeKeptBlocks& ExeKeptBlocks() {
    // Lives to the end, like the globals; registered after the heap's exit handler, so it runs
    // before it.
    static CExeKeptBlocks* kept = [] {
        auto* blocks = new CExeKeptBlocks;
        atexit(ExeKeptBlocksFreeAll);
        return blocks;
    }();
    return *kept;
}

// A kept block of at least `bytes`, and at most twice that, or null.
static void* ExeKeptBlockTake(size_t bytes) {
    if (bytes < EXE_KEEP_MIN_BYTES)
        return nullptr;
    CExeKeptBlocks& kept = ExeKeptBlocks();
    std::lock_guard<std::mutex> guard(kept.lock);
    uint32_t best = EXE_KEEP_BLOCKS;
    for (uint32_t i = 0; i < EXE_KEEP_BLOCKS; ++i) {
        if (kept.blocks[i] && kept.sizes[i] >= bytes && kept.sizes[i] / 2 <= bytes &&
            (best == EXE_KEEP_BLOCKS || kept.sizes[i] < kept.sizes[best]))
            best = i;
    }
    if (best == EXE_KEEP_BLOCKS)
        return nullptr;
    void* block = kept.blocks[best];
    kept.total -= kept.sizes[best];
    kept.blocks[best] = nullptr;
    kept.sizes[best] = 0;
    return block;
}

// False when the block is not kept: the caller frees it.
static bool ExeKeptBlockPut(void* block) {
    size_t bytes = MemSize(block);
    if (bytes < EXE_KEEP_MIN_BYTES || bytes > EXE_KEEP_MAX_TOTAL)
        return false;
    CExeKeptBlocks& kept = ExeKeptBlocks();
    std::lock_guard<std::mutex> guard(kept.lock);
    if (kept.closed || kept.total + bytes > EXE_KEEP_MAX_TOTAL)
        return false;
    for (uint32_t i = 0; i < EXE_KEEP_BLOCKS; ++i) {
        if (!kept.blocks[i]) {
            kept.blocks[i] = block;
            kept.sizes[i] = bytes;
            kept.total += bytes;
            return true;
        }
    }
    return false;
}

// ---- Buffers ----

void* ExeBuffer::operator new(size_t size, uint32_t dataBytes) {
    // The data's 16-bit terminator follows it.
    size_t bytes = size + size_t(dataBytes) + sizeof(char16_t);
    if (void* block = ExeKeptBlockTake(bytes))
        return block;
    return MemAlloc(bytes, 0, "base/rtl/exe/exefile", __LINE__);
}

void ExeBuffer::operator delete(void* block) {
    if (!ExeKeptBlockPut(block))
        MemFree(block);
}

ExeBuffer* ExeBuffer::Create(uint32_t bytes, uint32_t extraBytes) {
    ExeBuffer* buffer = new (bytes) ExeBuffer;
    buffer->m_totalBytes = bytes;
    buffer->m_capacity = bytes;
    buffer->extraBytes = extraBytes;
    buffer->Data()[bytes] = 0;
    buffer->Data()[bytes + 1] = 0;
    buffer->AddRef();
    return buffer;
}

ExeBuffer::~ExeBuffer() {
    ASSERT(!owner);
    ASSERT(!m_lockCount);
    m_magic = 0;
}

ExeBuffer* ExeBuffer::FromData(const void* data) {
    ASSERT(data);
    auto* buffer = reinterpret_cast<ExeBuffer*>(const_cast<void*>(data)) - 1;
    EXE_ASSERT_TEXT(buffer->m_magic == MAGIC, "buffer->m_magic == MAGIC");
    return buffer;
}

void ExeBuffer::SetTotalBytes(uint32_t bytes) {
    ASSERT(bytes <= m_capacity);
    m_totalBytes = bytes;
    Data()[bytes] = 0;
    Data()[bytes + 1] = 0;
}

void ExeBuffer::MarkCorrupt() {
    corrupt = 1;
    extraBytes = 0;
    SetTotalBytes(0);
}

void ExeBufferLock(ExeBuffer* buffer) {
    if (!buffer->m_lockCount++)
        buffer->AddRef();
    // The completion runs before the executive wakes a waiter, but a second look costs nothing.
    while (buffer->m_op == OP_READING) {
        ExeFile* file = buffer->conn;
        uint32_t ioId = buffer->m_ioId;
        uint32_t depth = ExeLockReleaseAll();
        (void)ExeFileWait(file, ioId, EXE_INFINITE);
        ExeLockRestore(depth);
        if (buffer->m_op == OP_READING && buffer->m_ioId == ioId) {
            depth = ExeLockReleaseAll();
            ExeSleep(1);
            ExeLockRestore(depth);
        }
    }
}

void ExeBufferUnlock(ExeBuffer* buffer) {
    EXE_ASSERT_TEXT(buffer->m_lockCount, "m_lockCount");
    if (!--buffer->m_lockCount)
        buffer->DecRef();
}

// What a read and a write both hold while in flight: the buffer and its owner, counted in the
// bytes in flight until the completion releases them.
static void ExeBufferBeginIo(ExeBuffer* buffer, CRefObject* owner, ExeConn* conn, uint32_t bytes) {
    ASSERT(buffer->m_op == OP_READY);
    ASSERT(bytes);
    buffer->AddRef();
    owner->AddRef();
    buffer->owner = owner;
    ExeGlobals().bytesInFlight += bytes;
    buffer->corrupt = 0;
    buffer->ioConn = conn;
}

// A finished read: the data counts only when the read succeeded and its CRC matches.
static void ExeBufferCheckRead(ExeBuffer* buffer, uint32_t result) {
    if (result ||
        (buffer->m_crc && CrcCompute(0, buffer->Data(), buffer->m_totalBytes) != buffer->m_crc))
        buffer->MarkCorrupt();
    buffer->m_crc = 0;
}

void ExeBufferRead(ExeBuffer* buffer, CRefObject* owner, ExeConn* conn, uint64_t offset,
                   uint32_t bytes) {
    ASSERT(bytes == buffer->m_totalBytes);
    ExeBufferBeginIo(buffer, owner, conn, bytes);
    buffer->conn = conn->m_conn;
    buffer->m_ioId = ExeFileRead(conn->m_conn, buffer->Data(), offset, bytes, EXE_IO_NOTIFY, 0);
    buffer->m_op = OP_READING;
    ASSERT(buffer->m_ioId);
}

void ExeBufferReadNow(ExeBuffer* buffer, ExeConn* conn, uint64_t offset, uint32_t bytes) {
    ASSERT(bytes == buffer->m_totalBytes);
    ASSERT(buffer->m_op == OP_READY);
    buffer->corrupt = 0;
    ExeBufferCheckRead(
        buffer, ExeFileRead(conn->m_conn, buffer->Data(), offset, bytes, EXE_IO_IMMEDIATE, 0));
}

void ExeBufferWrite(ExeBuffer* buffer, CRefObject* owner, ExeConn* conn, uint64_t offset,
                    uint32_t bytes, ExeConn* target) {
    ASSERT(bytes <= buffer->m_totalBytes);
    ASSERT(!buffer->m_crc);
    ExeBufferBeginIo(buffer, owner, conn, bytes);
    buffer->m_ioId =
        ExeFileWrite(conn->m_conn, buffer->Data(), offset, bytes, EXE_IO_NOTIFY, uintptr_t(target));
    buffer->m_op = OP_WRITING;
    ASSERT(buffer->m_ioId);
}

// ---- Connections ----

ExeConn::ExeConn(const char16_t* path, uint32_t kind, const OpenInfo& info)
    : THashKeyStrOwned(path),
      m_conn(info.conn),
      m_openError(info.error),
      m_kind(kind),
      m_fileTime(info.fileTime) {
    AddRef();
    CExeLockHold hold;
    ExeGlobals().connections.Add(this, StrHashI(path));
}

ExeConn::~ExeConn() {
    CExeLockHold hold;
    ASSERT(!m_ioCount);
    if (m_conn)
        ExeFileClose(m_conn, IO_FILE_DONT_TRUNCATE);
    m_conn = nullptr;
    ExeGlobals().connections.Unlink(this);
}

void ExeConn::IoBegin() {
    ++ExeGlobals().requestsInFlight;
    if (!m_ioCount++)
        AddRef();
}

void ExeConn::IoEnd() {
    EXE_ASSERT_TEXT(m_ioCount, "m_ioCount");
    --ExeGlobals().requestsInFlight;
    if (!--m_ioCount)
        DecRef();
}

bool ExeConnFind(const char16_t* path, uint32_t flags, uint32_t kind, ExeConn** found,
                 uint32_t* error, ExeConn::OpenInfo* info) {
    *found = nullptr;
    *error = EXE_ERROR_NONE;
    ExeConn* conn = ExeGlobals().connections.Find(THashKeyStr(path), StrHashI(path));
    if (!conn) {
        uint32_t osFlags = ((flags & FILE_OPEN_WRITE) ? uint32_t(EXE_OPEN_WRITE) : 0u) |
                           (flags & FILE_OPEN_OS_READ_ONLY);
        info->conn = ExeFileOpen(path, ExeConnNotify, &info->error, osFlags, 0, &info->size,
                                 &info->fileTime);
        EXE_ASSERT_TEXT(info->conn || info->error != EXE_ERROR_NONE,
                        "info->conn || (ioError != FILE_SUCCESS)");
        *error = info->error;
        return info->conn != nullptr;
    }
    if (conn->m_kind != kind) {
        *error = EXE_ERROR_SHARING;
        return false;
    }
    if ((flags & FILE_OPEN_WRITE) && conn->m_openError) {
        *error = conn->m_openError;
        return false;
    }
    conn->AddRef();
    *found = conn;
    return true;
}

bool ExeConnIsOpen(const char16_t* path) {
    return ExeGlobals().connections.Find(THashKeyStr(path), StrHashI(path)) != nullptr;
}

void ExeConnNotify(ExeFile*, uint32_t code, ExeIoRecord* record, uintptr_t*) {
    CExeLockHold hold;
    auto* target = reinterpret_cast<ExeConn*>(record->param);
    if (code != EXE_OP_READ && code != EXE_OP_WRITE) {
        ASSERT(target);
        target->OnNotify(code, record);
        return;
    }
    ExeBuffer* buffer = ExeBuffer::FromData(record->buffer);
    ASSERT(buffer->m_op == (code == EXE_OP_READ ? uint32_t(OP_READING) : uint32_t(OP_WRITING)));
    ExeConn* conn = buffer->ioConn;
    buffer->m_ioId = 0;
    buffer->conn = nullptr;
    buffer->ioConn = nullptr;
    buffer->m_op = OP_READY;
    ExeGlobals().bytesInFlight -= record->bytes;
    if (code == EXE_OP_READ) {
        if (record->result) {
            // The executive logged the OS error; zeros must never pass for the content.
            LogMsg(2, "Read of %u bytes at %llu failed [%u]", record->bytes,
                   (unsigned long long)record->offset, record->result);
        }
        ExeBufferCheckRead(buffer, record->result);
    }
    // The owner keeps the connection alive until both calls are done.
    if (target)
        target->OnNotify(code, record);
    if (conn)
        conn->OnBufferDone(code, record);
    CRefObject* owner = buffer->owner;
    buffer->owner = nullptr;
    owner->DecRef();
    buffer->DecRef();
}

void ExeDataUnlock(const void* data) {
    CExeLockHold hold;
    ExeBufferUnlock(ExeBuffer::FromData(data));
}
