#include "base/rtl/Handle.h"

#include <cstdio>
#include <mutex>
#include <new>

#include "base/rtl/Assert.h"
#include "base/rtl/List.h"
#include "base/rtl/Mem.h"

#define marrsize(type, member) (sizeof(type::member) / sizeof(type::member[0]))

CRefObject::~CRefObject() {
    ASSERT(!m_refCount);
}

void CRefObject::AddRef() {
    m_refCount.fetch_add(1, std::memory_order_relaxed);
}

void CRefObject::DecRef() {
    int32_t prevCount = m_refCount.fetch_sub(1, std::memory_order_acq_rel);
    ASSERT(prevCount);
    if (prevCount == 1)
        delete this;
}

constexpr uint32_t HANDLE_KEY_FREE = 0xffffffffu;

struct HandleRecord {
    CRefObject* object;       // null while free
    const char* typeName;     // for diagnostics
    HandleRecord* nextFree;   // next record of the free list this one is on
    uint32_t accessKey;       // 0: any key accepted; HANDLE_KEY_FREE while free
    FHandleRelease releaseProc;
    FHandleDuplicate duplicateProc;
};

struct HandleChunk {
    HandleRecord rec[256];
    TLink link;
};

namespace {

// The one table of the process. Guarded by m_lock: the free lists, the chunk list and the
// counters. Records in use are read without the lock by their owner.
class CHandleTable {
public:
    CHandleTable() : m_chunks(LIST_LINK_OFFSET(HandleChunk, link)) {}

    HandleRecord* Alloc();
    void Free(HandleRecord* rec);
    uint32_t AllocCount() {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        return s_allocCount;
    }
    uint32_t ChunkCount() {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        return s_chunkCount;
    }

private:
    HandleRecord* Pop(uint32_t list) {
        HandleRecord* rec = m_free[list];
        if (rec)
            m_free[list] = rec->nextFree;
        return rec;
    }

    std::recursive_mutex m_lock;
    // Released records go to m_free[m_releaseList] and new handles come from the other list,
    // so a record is reused only after the allocation list has run dry: a stale handle is
    // unlikely to meet a new object of its kind.
    HandleRecord* m_free[2] = {nullptr, nullptr};
    uint32_t m_releaseList = 0;
    uint32_t s_allocCount = 0;
    uint32_t s_chunkCount = 0;
    TList<HandleChunk> m_chunks;
};

HandleRecord* CHandleTable::Alloc() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    HandleRecord* rec = Pop(m_releaseList ^ 1);
    if (!rec) {
        m_releaseList ^= 1;
        rec = Pop(m_releaseList ^ 1);
    }
    if (!rec) {
        ASSERT(s_allocCount == s_chunkCount * marrsize(HandleChunk, rec));
        ++s_chunkCount;
        void* block = MemAlloc(sizeof(HandleChunk), 0, "base/rtl/handle", 0);
        HandleChunk* chunk = new (block) HandleChunk;
        m_chunks.LinkTail(chunk);
        uint32_t allocList = m_releaseList ^ 1;
        for (uint32_t i = 1; i < marrsize(HandleChunk, rec); ++i) {
            HandleRecord& spare = chunk->rec[i];
            spare.object = nullptr;
            spare.typeName = nullptr;
            spare.accessKey = HANDLE_KEY_FREE;
            spare.releaseProc = nullptr;
            spare.duplicateProc = nullptr;
            spare.nextFree = m_free[allocList];
            m_free[allocList] = &spare;
        }
        rec = &chunk->rec[0];
    }
    ++s_allocCount;
    ASSERT(s_allocCount);
    return rec;
}

void CHandleTable::Free(HandleRecord* rec) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    rec->nextFree = m_free[m_releaseList];
    m_free[m_releaseList] = rec;
    ASSERT(s_allocCount);
    if (--s_allocCount)
        return;
    // The last handle went: give every chunk back.
    s_chunkCount = 0;
    while (HandleChunk* chunk = m_chunks.Head()) {
        m_chunks.Unlink(chunk);
        chunk->~HandleChunk();
        MemFree(chunk);
    }
    m_free[0] = m_free[1] = nullptr;
}

CHandleTable& HandleTable() {
    static CHandleTable* s_table = new CHandleTable;   // outlives every static that holds a handle
    return *s_table;
}

}   // namespace

HHandle HandleCreate(CRefObject* object, const char* typeName, uint32_t accessKey,
                     FHandleRelease releaseProc, FHandleDuplicate duplicateProc) {
    ASSERT(object);
    object->AddRef();
    HandleRecord* rec = HandleTable().Alloc();
    rec->object = object;
    rec->typeName = typeName;
    rec->nextFree = nullptr;
    rec->accessKey = accessKey;
    rec->releaseProc = releaseProc;
    rec->duplicateProc = duplicateProc;
    return rec;
}

CRefObject* HandleGet(HHandle handle, uint32_t accessKey) {
    if (!handle)
        return nullptr;
    HandleRecord* rec = handle;
    ASSERT(rec->object);
    if (rec->accessKey && rec->accessKey != accessKey) {
        // The object is printed with all its 64 bits, which needs more than 80 bytes of text.
        char text[128];
        snprintf(text, sizeof(text),
                 "accessKey (0x%x) != rec->accessKey (0x%x),  recObject (0x%llx)", accessKey,
                 rec->accessKey, static_cast<unsigned long long>(uintptr_t(rec->object)));
        ErrAssertFailed(text, __FILE__, __LINE__);
    }
    return rec->object;
}

void HandleRelease(HHandle handle) {
    ASSERT(handle);
    HandleRecord* rec = handle;
    ASSERT(rec->object);
    CRefObject* object = rec->object;
    FHandleRelease releaseProc = rec->releaseProc;
    object->DecRef();
    rec->object = nullptr;
    rec->accessKey = HANDLE_KEY_FREE;
    if (releaseProc)
        releaseProc(handle);
    HandleTable().Free(rec);
}

bool HandleReleaseSafe(HHandle handle) {
    if (!handle)
        return false;
    HandleRelease(handle);
    return true;
}

void HandleReleaseAndClear(HHandle* slot) {
    HandleReleaseSafe(*slot);
    *slot = nullptr;
}

HHandle HandleDuplicate(HHandle handle) {
    ASSERT(handle);
    HandleRecord* rec = handle;
    ASSERT(rec->object);
    HHandle copy = HandleCreate(rec->object, rec->typeName, rec->accessKey, rec->releaseProc,
                                rec->duplicateProc);
    if (rec->duplicateProc)
        rec->duplicateProc(handle, copy);
    return copy;
}

const char* HandleGetTypeName(HHandle handle) {
    ASSERT(handle);
    ASSERT(handle->object);
    return handle->typeName;
}

uint32_t HandleGetAllocCount() {
    return HandleTable().AllocCount();
}

uint32_t HandleGetChunkCount() {
    return HandleTable().ChunkCount();
}
