// base/rtl/exe/ExeFileInt.h: the file manager's private classes, shared by its units (ExeFile,
// ExeArchive, ExeDiskFile, ExeArchiveCopy). No other module includes it.
// Everything here is guarded by the one global lock (ExeLockEnter/Leave); reference counts are
// atomic and may drop anywhere, so every destructor takes the lock itself.
#pragma once
#include <cstdint>
#include <new>

#include "base/os/win32/exe/Exe.h"
#include "base/rtl/Array.h"
#include "base/rtl/Handle.h"
#include "base/rtl/Hash.h"
#include "base/rtl/List.h"
#include "base/rtl/exe/ArcEngine.h"
#include "base/rtl/exe/ExeFile.h"

// ---- The global lock ----
// Recursive: a reference dropped under the lock may run a destructor that takes it again. The
// waits release every level the calling thread holds and restore them afterwards.
void ExeLockEnter();
void ExeLockLeave();
class CExeLockHold {
public:
    CExeLockHold() { ExeLockEnter(); }
    ~CExeLockHold() { ExeLockLeave(); }
    CExeLockHold(const CExeLockHold&) = delete;
    CExeLockHold& operator=(const CExeLockHold&) = delete;
};
// Releases the lock completely (all levels of this thread); returns the depth to give back.
uint32_t ExeLockReleaseAll();
void ExeLockRestore(uint32_t depth);

enum : uint32_t { OP_READY = 0, OP_READING = 1, OP_WRITING = 2 };
enum : uint32_t { EXE_CONN_DISK = 0, EXE_CONN_ARCHIVE = 1 };

class ExeConn;

// One memory block: this record, the data, then a 16-bit zero so text data ends like a wide string.
class ExeBuffer final : public CRefObject {
public:
    static constexpr uint32_t MAGIC = 0x42657845;   // "ExeB"

    // One reference for the creator.
    static ExeBuffer* Create(uint32_t bytes, uint32_t extraBytes);

    uint8_t* Data() { return reinterpret_cast<uint8_t*>(this + 1); }
    static ExeBuffer* FromData(const void* data);
    // Shrinks the data (the allocation stays); keeps the terminating zero behind it.
    void SetTotalBytes(uint32_t bytes);
    void MarkCorrupt();

    void* operator new(size_t size, uint32_t dataBytes);
    void operator delete(void* block);
    void operator delete(void* block, uint32_t) { operator delete(block); }

    uint32_t m_magic = MAGIC;
    uint32_t corrupt = 0;
    uint32_t m_crc = 0;
    uint32_t extraBytes = 0;
    ExeFile* conn = nullptr;     // the executive file of the running read
    ExeConn* ioConn = nullptr;   // the connection of the running read or write
    uint32_t m_ioId = 0;
    uint32_t m_lockCount = 0;
    CRefObject* owner = nullptr;   // kept alive by the running I/O
    uint32_t m_totalBytes = 0;
    uint32_t m_capacity = 0;
    uint32_t m_op = OP_READY;

private:
    ExeBuffer() = default;
    ~ExeBuffer() override;
};
static_assert(sizeof(ExeBuffer) % 8 == 0, "the data that follows stays aligned");

// Lock waits (with the global lock released) while the buffer is being read.
void ExeBufferLock(ExeBuffer* buffer);
void ExeBufferUnlock(ExeBuffer* buffer);
void ExeBufferRead(ExeBuffer* buffer, CRefObject* owner, ExeConn* conn, uint64_t offset,
                   uint32_t bytes);
// Reads at once on the calling thread and checks the CRC as a completed read would; the buffer
// never enters OP_READING. Only where no write to those bytes can be queued before it.
void ExeBufferReadNow(ExeBuffer* buffer, ExeConn* conn, uint64_t offset, uint32_t bytes);
void ExeBufferWrite(ExeBuffer* buffer, CRefObject* owner, ExeConn* conn, uint64_t offset,
                    uint32_t bytes, ExeConn* target);

// An open OS file, named by its full path in the connection table.
class ExeConn : public THashKeyStrOwned, public CRefObject {
public:
    struct OpenInfo {
        ExeFile* conn = nullptr;
        uint32_t error = 0;
        uint64_t size = 0;
        uint64_t fileTime = 0;
    };

    ExeConn(const char16_t* path, uint32_t kind, const OpenInfo& info);
    ~ExeConn() override;

    // A completion that carries this connection as its target (record: the finished request).
    virtual void OnNotify(uint32_t code, const ExeIoRecord* record) = 0;
    // Every completion of a read or write on this connection, after its buffer is released.
    virtual void OnBufferDone(uint32_t, const ExeIoRecord*) {}

    // The request in flight carries this connection as target: hold it alive until it is done.
    void IoBegin();
    void IoEnd();

    ExeFile* m_conn;
    uint32_t m_openError;
    uint32_t m_ioCount = 0;
    uint32_t m_kind;
    uint64_t m_fileTime;
    THashLink m_link;
};

// Finds the path in the connection table or opens it. Opened: a new OS file in *info (the
// caller builds the connection, *found null) or an existing connection of this kind with one
// more reference (*found). Not opened: false with *error.
[[nodiscard]] bool ExeConnFind(const char16_t* path, uint32_t flags, uint32_t kind, ExeConn** found,
                               uint32_t* error, ExeConn::OpenInfo* info);
bool ExeConnIsOpen(const char16_t* path);
void ExeConnNotify(ExeFile* file, uint32_t code, ExeIoRecord* record, uintptr_t* userValue);

// ---- Throttle ----
void ExeThrottleSet(uint32_t bytes);
// With the lock held: waits while the bytes in flight reach the throttle (no-op when it is off).
void ExeThrottleWait();
uint32_t ExeGetBytesInFlight();
// No read, write, flush or barrier of this module is in flight.
bool ExeIsQuiet();

// ---- Archives ----
class ExeArchive;

class ExeArchiveStream final : public CRefObject, public THashKeyPacked {
public:
    ExeArchiveStream(ExeArchive* owner, uint32_t fileId, uint8_t stream);
    ~ExeArchiveStream() override;
    uint32_t GetUniqueStreamId() const { return GetValue(); }
    void SetUniqueStreamId(uint32_t id) { m_key = id; }

    uint32_t m_set = 0;
    ExeArchive* owner;
    uint32_t fileId;
    uint8_t stream;
    ExeBuffer* buffer = nullptr;
    THashLink m_link;
};

class ExeArchive final : public ExeConn {
public:
    ExeArchive(const char16_t* path, const OpenInfo& info, bool writable);
    ~ExeArchive() override;
    void OnNotify(uint32_t code, const ExeIoRecord* record) override;
    void OnBufferDone(uint32_t code, const ExeIoRecord* record) override;

    // Requests whose completions the engine must see in issue order (notifications of one file
    // may arrive out of order from two workers).
    void OrderAdd(uint32_t taskId);
    void OrderDone(uint32_t taskId, uint32_t code, uint32_t result);
    // A barrier behind a request still in flight: the executive runs one file's requests in
    // order, so the barrier is passed as soon as every request before it is done, and completes
    // in order right behind them instead of as a task of its own that another worker would have
    // to wake for. False, with nothing added, when nothing is in flight.
    bool OrderBarrier();
    // No write, flush or barrier of this archive is in flight.
    bool NothingOrdered() const { return !m_order.Count(); }
    // The task of the newest request in flight, 0 when none is.
    uint32_t LastOrderedTask() const {
        for (uint32_t i = m_order.Count(); i--;) {
            if (!m_order[i].done)
                return m_order[i].taskId;
        }
        return 0;
    }

    ExeArchiveStream* FindStream(uint32_t fileId, uint8_t stream);
    // The engine gave the entry to a new stream: a stream object still keyed by it outlived its
    // own entry (deleted while the stream's last write completes) and must no longer be found
    // under it, or its closing references would land on the new stream's object and vice versa.
    void ForgetEntry(uint32_t entryIndex);

    ExeArchiveStream* m_activeFile = nullptr;
    ArchiveMgr* m_archiveMgr = nullptr;
    uint32_t m_writable;
    uint32_t m_modified = 0;
    THashTable<ExeArchiveStream, THashKeyPacked> m_hashTable;

private:
    struct COrdered {
        uint32_t taskId;
        uint32_t done;
        uint32_t code;
        uint32_t result;
    };
    TArray<COrdered> m_order;
    uint32_t m_writeError = 0;   // first failed write since the last flush or barrier passed on
};

// With the lock held: opens (or shares) the stream for reading; 1 found, 0 absent. The caller
// then holds one reference on the archive and one on the stream.
int ExeArchiveStreamOpenRead(ExeArchive* archive, uint32_t fileId, uint8_t stream);
// With the lock held: drops what ExeArchiveStreamOpenRead or a first write gave the caller.
void ExeArchiveStreamCloseLocked(ExeArchive* archive, uint32_t fileId, uint8_t stream);
// With the lock held: locks the stream's current buffer, waiting for its read and following a
// buffer that was replaced meanwhile.
ExeBuffer* ExeArchiveStreamLockBuffer(ExeArchiveStream* file);
