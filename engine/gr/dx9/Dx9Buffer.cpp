// The vertex and index buffer allocator: a few Direct3D buffers sub-allocated by the back end,
// rewound or compacted at the end of every frame, and the builders of geoset and dynaset
// geometry that the draw batch calls.
#include <algorithm>
#include <cstring>

#include "base/rtl/Assert.h"
#include "engine/gr/dx9/Dx9Int.h"

// Invariants:
// 1. A live allocation's guard is BUFFER_GUARD_VALUE; a record back in the pool reads
//    BUFFER_GUARD_FREED until it is handed out again.
// 2. fill >= live for every buffer; a dynamic buffer's allocations are all on the frame list.
// 3. An allocation whose buffer is null was detached (compaction, destruction): its owner
//    rebuilds it at the next draw.

constexpr uint32_t DX_POOLED_BUFFER_BYTES = 0x40000;
// Requests strictly below this share a pooled buffer, and larger ones get a dedicated buffer of
// exactly their size. A request of 174761 bytes is pooled, one of 174762 is not. Since the limit
// lies below the pooled size, a pooled allocation can never be as large as its buffer, and
// DxBufferEndFrame relies on that.
constexpr uint32_t DX_POOLED_LIMIT = DX_POOLED_BUFFER_BYTES * 2 / 3;   // 174762
// Compared with an unsigned frame difference at the end of a frame: a buffer last used in frame
// 100 is destroyed at the end of frame 701.
constexpr uint32_t DX_BUFFER_IDLE_FRAMES = 601;

namespace IDx9 {

// One Direct3D buffer and its sub-allocations. Exactly one of the two interface pointers is set
// after creation, and the code tells a vertex buffer from an index buffer by testing vertexBuffer.
struct DxBuffer {
    IDirect3DIndexBuffer9* indexBuffer;
    IDirect3DVertexBuffer9* vertexBuffer;
    // High-water mark in bytes. New allocations start at or after it, and it only falls when the
    // whole buffer is rewound, so a dead range is not reused before then.
    uint32_t fill;
    // Bytes of allocations not yet ended, including their alignment padding, so that what is added
    // on allocation equals what is subtracted at the end.
    uint32_t live;
    // Set when the contents last a single frame. Dynamic and static allocations must not share a
    // buffer, because the end of the frame rewinds a dynamic one without detaching anything.
    uint32_t dynamic;
    // Also the index into the allocator's pooled and dedicated arrays, so it has to be 0 or 1.
    uint32_t kind;
    uint32_t pooled;
    uint32_t lastUsed;
    // Frame of the last successful lock. 0 means not locked yet, which works because the frame
    // counter skips 0.
    uint32_t lastLocked;
    uint32_t size;
    // Back-pointers that do not own the records. They let a buffer that is destroyed or compacted
    // null the buffer pointer of each allocation still in it.
    std::vector<DxBufferAlloc*> allocations;
};

// A record is either in all or in freeRecords, and a buffer is in lru for its whole life, besides
// its pooled or dedicated list. Teardown depends on this to delete each object once.
struct DxBufferAllocator {
    std::vector<DxBufferAlloc*> all;
    std::vector<DxBuffer*> lru;         // least recently used first
    std::vector<DxBuffer*> pooled[2];   // by kind, newest first
    std::vector<DxBuffer*> dedicated[2];
    // Allocations that end with the current frame: dynamic ones from birth, static ones once
    // released.
    std::vector<DxBufferAlloc*> frameList;
    // The room of the frame's end: the allocations it ends and the buffers it looks at, kept
    // from frame to frame (and the frame list's with it) so that a steady frame takes nothing
    // from the heap. The end takes them while it runs.
    std::vector<DxBufferAlloc*> ending;
    std::vector<DxBuffer*> looked;
    uint32_t frame = 1;
    std::vector<DxBufferAlloc*> freeRecords;
    // The next three fields mirror what the device has bound, so repeated binds can be skipped.
    // Code that changes stream 0 or the indices on the device has to reset them too, as
    // DxBufferUnbind does.
    DxBuffer* boundVertices = nullptr;
    uint32_t boundStride = 0;
    DxBuffer* boundIndices = nullptr;
};

}   // namespace IDx9

using IDx9::DxBuffer;
using IDx9::DxBufferAlloc;
using IDx9::DxBufferAllocator;

template <class T>
static void DxErase(std::vector<T*>& list, T* item) {
    // A linear search that ignores a missing item. DxBufferDestroy uses this to try both the
    // pooled and the dedicated list without knowing which one holds the buffer.
    auto found = std::find(list.begin(), list.end(), item);
    if (found != list.end())
        list.erase(found);
}

// Creates the allocator on first use. DxBufferCreate and DxBufferDestroy read the context's
// pointer directly, so they may only run once this has been called.
static DxBufferAllocator& DxAllocator(DxContext* context) {
    if (!context->bufferAllocator)
        context->bufferAllocator = new DxBufferAllocator();
    return *context->bufferAllocator;
}

// The result is never 0, because the counter starts at 1 and wraps to 1.
uint32_t DxBufferFrame(DxContext* context) {
    return DxAllocator(context).frame;
}

// Detaches the allocations but leaves their records alive, since owners still point at them and
// notice the null buffer later. It edits lru, so a caller must not be iterating that list.
static void DxBufferDestroy(DxContext* context, DxBuffer* buffer) {
    DxBufferAllocator& allocator = *context->bufferAllocator;
    for (DxBufferAlloc* alloc : buffer->allocations)
        alloc->buffer = nullptr;
    if (buffer->vertexBuffer)
        buffer->vertexBuffer->Release();
    if (buffer->indexBuffer)
        buffer->indexBuffer->Release();
    DxErase(allocator.lru, buffer);
    DxErase(allocator.pooled[buffer->kind], buffer);
    DxErase(allocator.dedicated[buffer->kind], buffer);
    // A later buffer could be created at the same address. With a stale pointer here, the bind
    // functions would take it for already bound and skip the device call.
    if (allocator.boundVertices == buffer)
        allocator.boundVertices = nullptr;
    if (allocator.boundIndices == buffer)
        allocator.boundIndices = nullptr;
    delete buffer;
}

// Default pool, then default again after evicting managed resources, then system memory; a
// driver internal error stops at once and asks for a reset.
static DxBuffer* DxBufferCreate(DxContext* context, uint32_t kind, uint32_t bytes, bool dynamic) {
    // Every buffer gets dynamic usage, even when the dynamic argument is false, because Direct3D
    // accepts the discard and no-overwrite lock flags only on such buffers and static ones are
    // locked with them too. The argument steers just the lock choice and the end-of-frame
    // handling.
    uint32_t usage = D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY |
                     (context->softwareVertexProcessing ? D3DUSAGE_SOFTWAREPROCESSING : 0);
    auto* buffer = new DxBuffer{};
    HRESULT result = E_FAIL;
    for (uint32_t attempt = 0; attempt < 3; ++attempt) {
        if (attempt == 1)
            context->device->EvictManagedResources();
        uint32_t pool = attempt < 2 ? D3DPOOL_DEFAULT : D3DPOOL_SYSTEMMEM;
        result = kind == DX_BUFFER_VERTEX
                     ? context->device->CreateVertexBuffer(bytes, usage, 0, pool,
                                                           &buffer->vertexBuffer, nullptr)
                     : context->device->CreateIndexBuffer(bytes, usage, D3DFMT_INDEX16, pool,
                                                          &buffer->indexBuffer, nullptr);
        if (!FAILED(result) || result == D3DERR_DRIVERINTERNALERROR)
            break;
    }
    if (FAILED(result)) {
        delete buffer;
        if (result == D3DERR_DRIVERINTERNALERROR)
            DxSetNeedsReset(context);
        else if (result == E_OUTOFMEMORY)
            ASSERT_TEXT(false, "Out of memory");   // the platform's out-of-memory end
        return nullptr;
    }
    // The buffer enters lru here, while the caller files it under pooled or dedicated. Starting
    // lastUsed at the current frame keeps a new buffer from looking idle, and lastLocked 0 makes
    // the first lock of a dynamic one a discard.
    DxBufferAllocator& allocator = *context->bufferAllocator;
    buffer->kind = kind;
    buffer->size = bytes;
    buffer->dynamic = dynamic;
    buffer->lastUsed = allocator.frame;
    buffer->lastLocked = 0;
    allocator.lru.push_back(buffer);
    return buffer;
}

// Returns a record to the pool. It touches neither the buffer's live count nor the frame list, so
// the caller must have settled both first.
static void DxAllocFree(DxBufferAllocator& allocator, DxBufferAlloc* alloc) {
    ASSERT(alloc->guardValue == BUFFER_GUARD_VALUE);
    if (alloc->buffer)
        DxErase(alloc->buffer->allocations, alloc);
    alloc->buffer = nullptr;
    alloc->guardValue = BUFFER_GUARD_FREED;
    DxErase(allocator.all, alloc);
    allocator.freeRecords.push_back(alloc);
}

// Places the request in the first pooled buffer with room, else in a new pooled one, or in a
// dedicated buffer when it is large. Returns null when the size is unusable or no buffer can be
// made. Dynamic allocations end with the frame without a release from their owner.
DxBufferAlloc* DxBufferAllocate(DxContext* context, uint32_t kind, uint32_t stride, uint32_t count,
                                bool dynamic) {
    DxBufferAllocator& allocator = DxAllocator(context);
    // Multiplied in 64 bits so that a large count cannot wrap to a small size and pass the check:
    // 0x10000000 vertices of 32 bytes would come out as 0 in 32 bits.
    uint64_t bytes = (uint64_t)count * stride;
    if (!stride || bytes > 0x7FFFFFFF)
        return nullptr;   // no buffer holds it
    DxBufferAlloc* alloc;
    if (allocator.freeRecords.empty()) {
        alloc = new DxBufferAlloc;
    } else {
        alloc = allocator.freeRecords.back();
        allocator.freeRecords.pop_back();
    }
    *alloc = {};
    alloc->guardValue = BUFFER_GUARD_VALUE;
    alloc->stride = stride;
    alloc->used = (uint32_t)bytes;
    // The record is listed before it has a buffer, so the failure path below has to take it off
    // both lists again.
    allocator.all.push_back(alloc);
    if (dynamic) {
        allocator.frameList.push_back(alloc);
        alloc->onFrameList = true;
    }
    DxBuffer* buffer = nullptr;
    if (alloc->used < DX_POOLED_LIMIT) {
        for (DxBuffer* candidate : allocator.pooled[kind]) {
            // Rounds the start up to a multiple of the stride, because streams are bound at offset
            // 0 and DxBufferRange expresses the start in whole elements. With fill 100 and stride
            // 32 the padding is 28 and the offset 128. The outer remainder turns a full stride
            // into 0 when fill is already aligned, as with 96.
            uint32_t padding = (stride - candidate->fill % stride) % stride;
            if (candidate->dynamic == (uint32_t)dynamic &&
                candidate->size - candidate->fill >= alloc->used + padding) {
                buffer = candidate;
                alloc->offset = candidate->fill + padding;
                // The padding is charged to this allocation: 64 bytes used after 28 of padding
                // give size 92, and fill moves from 100 to 192.
                alloc->size = alloc->used + padding;
                break;
            }
        }
        if (!buffer && (buffer = DxBufferCreate(context, kind, DX_POOLED_BUFFER_BYTES, dynamic))) {
            buffer->pooled = 1;
            // Inserted in front, so the next search tries the newest and usually emptiest buffer
            // first.
            allocator.pooled[kind].insert(allocator.pooled[kind].begin(), buffer);
            alloc->offset = 0;
            alloc->size = alloc->used;
        }
        if (buffer)
            buffer->fill += alloc->size;
    } else if ((buffer = DxBufferCreate(context, kind, alloc->used, dynamic))) {
        allocator.dedicated[kind].push_back(buffer);
        alloc->offset = 0;
        alloc->size = alloc->used;
        buffer->fill = alloc->used;
    }
    // The buffer pointer of the record is still null and neither fill nor live was changed, so
    // dropping the record undoes everything.
    if (!buffer) {
        if (alloc->onFrameList)
            DxErase(allocator.frameList, alloc);
        DxAllocFree(allocator, alloc);
        return nullptr;
    }
    buffer->live += alloc->size;
    alloc->buffer = buffer;
    buffer->allocations.push_back(alloc);
    return alloc;
}

// Maps just the allocation's own bytes, without its padding. Returns null on failure, and then
// DxBufferUnlock must not be called.
void* DxBufferLock(DxContext* context, DxBufferAlloc* alloc) {
    ASSERT(alloc->buffer);
    DxBuffer* buffer = alloc->buffer;
    DxBufferAllocator& allocator = DxAllocator(context);
    // The first lock of a dynamic buffer in a frame discards last frame's contents, which are all
    // ended by then. Later locks promise not to overwrite, which holds because each allocation has
    // its own range past the earlier ones. A static buffer always takes the second form, since a
    // discard would lose its surviving geometry.
    uint32_t flags = (buffer->dynamic && buffer->lastLocked != allocator.frame)
                         ? D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK
                         : D3DLOCK_NOOVERWRITE | D3DLOCK_NOSYSLOCK;
    if (context->adapter.compatFlags & COMPAT_NO_LOCK_FLAGS)
        flags = 0;
    void* data = nullptr;
    HRESULT result = buffer->vertexBuffer
                         ? buffer->vertexBuffer->Lock(alloc->offset, alloc->used, &data, flags)
                         : buffer->indexBuffer->Lock(alloc->offset, alloc->used, &data, flags);
    if (result == D3DERR_DRIVERINTERNALERROR)
        DxSetNeedsReset(context);
    if (FAILED(result))
        return nullptr;
    // Recorded only on success, so that after a failed discard the next lock in the same frame
    // still discards.
    buffer->lastLocked = allocator.frame;
    return data;
}

void DxBufferUnlock(DxBufferAlloc* alloc) {
    ASSERT(alloc->buffer);
    if (alloc->buffer->vertexBuffer)
        alloc->buffer->vertexBuffer->Unlock();
    else
        alloc->buffer->indexBuffer->Unlock();
}

// Converts bytes to elements relative to the start of the buffer: offset 128, used 64 and stride
// 32 give first 4 and count 2.
void DxBufferRange(const DxBufferAlloc* alloc, uint32_t* first, uint32_t* count) {
    ASSERT((alloc->offset % alloc->stride) == 0);
    ASSERT((alloc->used % alloc->stride) == 0);
    *first = alloc->offset / alloc->stride;
    *count = alloc->used / alloc->stride;
}

// Moves the buffer to the recently used end and restarts its idle count.
static void DxBufferTouch(DxBufferAllocator& allocator, DxBuffer* buffer) {
    buffer->lastUsed = allocator.frame;
    DxErase(allocator.lru, buffer);
    allocator.lru.push_back(buffer);
}

void DxBufferBindVertices(DxContext* context, DxBufferAlloc* alloc) {
    DxBufferAllocator& allocator = DxAllocator(context);
    // Done before the early return, otherwise a buffer that stays bound from frame to frame would
    // age and be destroyed while in use.
    DxBufferTouch(allocator, alloc->buffer);
    // The stride is compared as well, because allocations of different strides share a pooled
    // buffer. Two allocations with the same buffer and stride need no new device call; they differ
    // only in the first element.
    if (allocator.boundVertices == alloc->buffer && allocator.boundStride == alloc->stride)
        return;
    DX9_CHECK(context->device->SetStreamSource(0, alloc->buffer->vertexBuffer, 0, alloc->stride));
    allocator.boundVertices = alloc->buffer;
    allocator.boundStride = alloc->stride;
}

void DxBufferBindIndices(DxContext* context, DxBufferAlloc* alloc) {
    DxBufferAllocator& allocator = DxAllocator(context);
    DxBufferTouch(allocator, alloc->buffer);
    // No stride to compare here: index allocations are 16-bit throughout.
    if (allocator.boundIndices == alloc->buffer)
        return;
    DX9_CHECK(context->device->SetIndices(alloc->buffer->indexBuffer));
    allocator.boundIndices = alloc->buffer;
}

// Clears the device and the mirror together, so the next bind of any buffer reaches the device
// again.
void DxBufferUnbind(DxContext* context) {
    DxBufferAllocator& allocator = DxAllocator(context);
    DX9_CHECK(context->device->SetStreamSource(0, nullptr, 0, 0));
    DX9_CHECK(context->device->SetIndices(nullptr));
    allocator.boundVertices = nullptr;
    allocator.boundStride = 0;
    allocator.boundIndices = nullptr;
}

// Ends the allocation at the end of the frame, not at once, so its record and buffer stay usable
// until then. Releasing twice in a frame, or releasing a dynamic allocation, does nothing. The
// owner has to drop its pointer, because the record is recycled afterwards.
void DxBufferRelease(DxContext* context, DxBufferAlloc* alloc) {
    ASSERT(alloc->guardValue == BUFFER_GUARD_VALUE);
    if (alloc->onFrameList)
        return;
    alloc->onFrameList = true;
    DxAllocator(context).frameList.push_back(alloc);
}

// Ends the listed allocations first, so that live is current when the second pass decides which
// buffers to destroy, rewind or compact. The frame counter advances last, since both the idle test
// and the locks compare against it.
void DxBufferEndFrame(DxContext* context) {
    if (!context->bufferAllocator)
        return;
    DxBufferAllocator& allocator = *context->bufferAllocator;
    std::vector<DxBufferAlloc*> ending = std::move(allocator.ending);
    ending.clear();
    // Swapping hands the emptied vector to the frame list, so the two storages alternate from
    // frame to frame and keep their capacity.
    ending.swap(allocator.frameList);
    for (DxBufferAlloc* alloc : ending) {
        ASSERT(alloc->guardValue == BUFFER_GUARD_VALUE);
        // Null for an allocation detached earlier. Its bytes already left the live count when the
        // buffer was rewound, so they must not be subtracted again.
        if (DxBuffer* buffer = alloc->buffer) {
            if (alloc->size != buffer->size)
                buffer->live -= alloc->size;
            else
                DxBufferDestroy(context, buffer);   // it was the buffer's only allocation
        }
        // If the buffer was just destroyed, that has nulled the record's pointer, so this call
        // does not reach into the deleted buffer.
        DxAllocFree(allocator, alloc);
    }
    ending.clear();
    allocator.ending = std::move(ending);
    std::vector<DxBuffer*> buffers = std::move(allocator.looked);
    // Works on a copy because DxBufferDestroy erases from lru during the loop.
    buffers.assign(allocator.lru.begin(), allocator.lru.end());
    for (DxBuffer* buffer : buffers) {
        // An idle buffer goes even if static allocations still live in it; they are detached and
        // rebuilt on demand. The unsigned difference keeps working when the counter wraps.
        if (allocator.frame - buffer->lastUsed >= DX_BUFFER_IDLE_FRAMES) {
            DxBufferDestroy(context, buffer);
        } else if (buffer->dynamic) {
            // Nothing to detach: its allocations were on the frame list and have just ended.
            buffer->fill = buffer->live = 0;
        } else if (buffer->size / 4 * 3 < buffer->fill && buffer->live < buffer->size / 4) {
            // Mostly dead: detach the survivors (their owners rebuild them) and start over.
            for (DxBufferAlloc* alloc : buffer->allocations)
                alloc->buffer = nullptr;
            // Reached when more than three quarters are filled and less than a quarter is live.
            // For a pooled buffer of 262144 bytes that means fill above 196608 and live below
            // 65536, for example 200000 and 50000. A dedicated buffer does not get here, since its
            // single allocation keeps live equal to size.
            buffer->allocations.clear();
            buffer->fill = buffer->live = 0;
            // The discard lets the driver supply fresh storage. The next static locks use
            // no-overwrite from offset 0, where draws already queued may still be reading the old
            // contents.
            void* data = nullptr;
            HRESULT locked =
                buffer->vertexBuffer
                    ? buffer->vertexBuffer->Lock(0, buffer->size, &data, D3DLOCK_DISCARD)
                    : buffer->indexBuffer->Lock(0, buffer->size, &data, D3DLOCK_DISCARD);
            if (!FAILED(locked)) {
                if (buffer->vertexBuffer)
                    buffer->vertexBuffer->Unlock();
                else
                    buffer->indexBuffer->Unlock();
            }
        }
    }
    buffers.clear();
    allocator.looked = std::move(buffers);
    // Skips 0, which lastLocked uses for a buffer that has not been locked.
    if (!++allocator.frame)
        allocator.frame = 1;
}

// Drops every buffer and record, for instance so that nothing in the default pool is left. The
// allocator is created anew by the next call that needs it.
void DxBufferDestroyAll(DxContext* context) {
    // Cleared first because the geoset slots point at records deleted below.
    context->geosetIb.clear();
    context->geosetVb.clear();
    if (!context->bufferAllocator)
        return;
    ASSERT(!context->drawInBatch);
    DxBufferAllocator* allocator = context->bufferAllocator;
    if (context->device) {
        context->device->SetStreamSource(0, nullptr, 0, 0);
        context->device->SetIndices(nullptr);
    }
    // DxBufferDestroy removes the buffer from lru, which is what ends this loop. Taking from the
    // back keeps that erase from shifting elements.
    while (!allocator->lru.empty())
        DxBufferDestroy(context, allocator->lru.back());
    // Records on the frame list are in all too, so the frame list needs no pass of its own.
    for (DxBufferAlloc* alloc : allocator->all)
        delete alloc;
    for (DxBufferAlloc* alloc : allocator->freeRecords)
        delete alloc;
    delete allocator;
    context->bufferAllocator = nullptr;
}

// Releases both streams of a geoset and empties its slots, so a later geoset with the same id is
// built afresh. An id that was never drawn may lie past the arrays and is ignored.
void DxGeosetDestroy(DxContext* context, uint32_t geosetId) {
    if (geosetId < context->geosetIb.size() && context->geosetIb[geosetId].index)
        DxBufferRelease(context, context->geosetIb[geosetId].index);
    if (geosetId < context->geosetVb.size() && context->geosetVb[geosetId].vertex)
        DxBufferRelease(context, context->geosetVb[geosetId].vertex);
    if (geosetId < context->geosetIb.size())
        context->geosetIb[geosetId] = {};
    if (geosetId < context->geosetVb.size())
        context->geosetVb[geosetId] = {};
}

// Lists buffers from least to most recently used. It does not create an allocator just to report
// an empty one.
std::vector<DxBufferInfo> DxBufferDescribe(DxContext* context) {
    std::vector<DxBufferInfo> info;
    if (context->bufferAllocator)
        for (DxBuffer* buffer : context->bufferAllocator->lru)
            info.push_back(
                {buffer->size, buffer->fill, buffer->live, buffer->dynamic, buffer->lastUsed});
    return info;
}

// Reorders whole triangles in place, largest key first. The keys are per vertex, and every index
// must lie inside them; DxGeosetBuild checks that before calling. Fewer than two triangles need no
// sorting, and one or two leftover indices at the end stay where they are.
void DxSortTriangles(uint16_t* indices, uint32_t indexCount, const float* keys,
                     uint32_t sortFlags) {
    if (indexCount < 6)
        return;
    struct CTriangle {
        float key;
        uint16_t v[3];
    };
    std::vector<CTriangle> triangles(indexCount / 3);
    for (uint32_t t = 0; t < triangles.size(); ++t) {
        CTriangle& tri = triangles[t];
        memcpy(tri.v, indices + t * 3, sizeof(tri.v));
        float a = keys[tri.v[0]], b = keys[tri.v[1]], c = keys[tri.v[2]];
        // The flags choose how three vertex keys become one: keys 1, 2 and 6 give 1 for the
        // minimum, 9 for the sum or 6 for the maximum. The sum ranks triangles as their average
        // would, without the division.
        if (sortFlags & 0x20000)
            tri.key = std::min({a, b, c});
        else if (sortFlags & 0x40000)
            tri.key = a + b + c;
        else if (sortFlags & 0x80000)
            tri.key = std::max({a, b, c});
        else
            ASSERT_TEXT(false, "func");
    }
    // Descending key, then ascending vertex indices: a total order, so any sort agrees.
    std::sort(triangles.begin(), triangles.end(), [](const CTriangle& x, const CTriangle& y) {
        if (x.key != y.key)
            return x.key > y.key;
        return std::lexicographical_compare(x.v, x.v + 3, y.v, y.v + 3);
    });
    for (uint32_t t = 0; t < triangles.size(); ++t)
        memcpy(indices + t * 3, triangles[t].v, sizeof(triangles[t].v));
}

// Finds or builds the vertex and index streams of a geoset. Static streams are kept in the slots
// of its id and reused until their buffer is detached; software-skinned vertices and sorted
// indices are rebuilt for each draw. Returns false if either stream could not be made.
bool DxGeosetBuild(DxContext* context, uint32_t transformFlags, const DdiCmdDrawItem& item,
                   DxBuiltGeometry* out) {
    const DdiCallbacks& callbacks = DxCallbacks();
    uint32_t id = item.geometryId;
    // Both arrays grow together, and before the references below are taken, because resizing moves
    // the elements.
    if (id >= context->geosetIb.size()) {
        context->geosetIb.resize(id + 1, IDx9::DxGeosetIb{});
        context->geosetVb.resize(id + 1, IDx9::DxGeosetVb{});
    }
    IDx9::DxGeosetVb& vb = context->geosetVb[id];
    IDx9::DxGeosetIb& ib = context->geosetIb[id];
    *out = {};
    // The three bits that DxSortTriangles tests, 0x20000, 0x40000 and 0x80000. Zero means the list
    // keeps its source order and can be cached.
    uint32_t sortFlags = item.itemFlags & 0xE0000;
    if (vb.vertex) {
        DxBufferAlloc* vbAlloc = vb.vertex;
        ASSERT(vbAlloc->guardValue == BUFFER_GUARD_VALUE);
        ASSERT(vbAlloc->fvf != 0);
        if (vbAlloc->buffer) {
            out->vertices = vbAlloc;
            out->fvf = vb.fvf;
            out->skinned = vb.skinned;
            out->vertexCount = vbAlloc->used / vbAlloc->stride;
        } else {
            // The buffer was taken away, so the slot is emptied before the record is released, and
            // the build below fills it again.
            vb = {};
            DxBufferRelease(context, vbAlloc);
        }
    }
    if (ib.index) {
        DxBufferAlloc* ibAlloc = ib.index;
        ASSERT(ibAlloc->guardValue == BUFFER_GUARD_VALUE);
        // Index records keep an fvf of 0 while vertex records get a nonzero one, so a mix-up of
        // the two slots shows up here.
        ASSERT(ibAlloc->fvf == 0);
        if (ibAlloc->buffer && !sortFlags) {
            out->indices = ibAlloc;
            out->indexCount = ib.count;
        } else {
            // A sorted draw gives up the cached list as well, so the next unsorted draw has to
            // upload it again.
            ib = {};
            DxBufferRelease(context, ibAlloc);
        }
    }
    // Set when a slot receives a new stream, not when one is merely reused.
    bool cached = false;
    if (!out->vertices || !out->indices) {
        uint32_t indexCount = 0, vertexCountUsed = 0;
        const uint16_t* indices = nullptr;
        callbacks.DdiCbGeosetIndices(id, &indexCount, &indices, &vertexCountUsed);
        uint32_t vertexCount = 0, sourceFvf = 0;
        const void* vertices = nullptr;
        // Sorting needs the source positions even when the vertex stream itself is cached.
        if (!out->vertices || sortFlags)
            callbacks.DdiCbGeosetVertices(id, &vertexCount, &vertices, &sourceFvf);
        if (!out->vertices) {
            uint32_t destFvf = sourceFvf;
            if (((transformFlags & 0x80000) && !(sourceFvf & GR_FVF_DIFFUSE)) ||
                (transformFlags & 0x100000))
                destFvf |= GR_FVF_NORMAL;
            constexpr uint32_t frame = GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_BITANGENT;
            // Swaps the normal, tangent and bitangent for the packed tangent frame, including a
            // normal added just above. A source that already has the frame without the full triple
            // is left alone.
            if ((transformFlags & 0x200000) &&
                (!(sourceFvf & GR_FVF_TANGENT_FRAME) || (sourceFvf & frame) == frame))
                destFvf = (destFvf & ~frame) | GR_FVF_TANGENT_FRAME;
            bool dynamicVertices = false;
            // Without the vertexCount test, the last-vertex offset below would wrap for an empty
            // geoset.
            if ((destFvf & GR_FVF_GROUP) && vertexCount) {
                uint32_t lastGroup = 0;
                const auto* last = static_cast<const uint8_t*>(vertices) +
                                   (size_t)(vertexCount - 1) * DxGrFvfStride(sourceFvf);
                // The group follows the position, three floats or 12 bytes, when there is one.
                // Only the last vertex is examined, so the source must keep its groups in
                // ascending order for this to be the highest.
                memcpy(&lastGroup, last + ((sourceFvf & GR_FVF_POSITION) ? 12 : 0), 4);
                if ((context->adapter.compatFlags & COMPAT_SOFTWARE_SKINNING) ||
                    lastGroup >= context->boneLimit) {
                    // With a bone limit of 50, group 49 still goes to the hardware while 50 lands
                    // here. Dropping the group bit makes the conversion apply the matrices, and
                    // the result fits one pose only, so it is dynamic and not cached.
                    destFvf &= ~GR_FVF_GROUP;
                    dynamicVertices = true;
                }
            }
            const void* matrices = nullptr;
            if ((sourceFvf & GR_FVF_GROUP) && !(destFvf & GR_FVF_GROUP)) {
                ASSERT(dynamicVertices);
                callbacks.DdiCbSubmodelMatrices(item.modelId, item.submodel, &matrices);
            }
            uint32_t fvf = DxFvfFromGr(destFvf);
            ASSERT(fvf);
            // Software skinning converts just the count reported with the indices, which is why
            // the index callback has to run first.
            uint32_t count = dynamicVertices ? vertexCountUsed : vertexCount;
            DxBufferAlloc* alloc = DxBufferAllocate(context, DX_BUFFER_VERTEX,
                                                    DxGrFvfStride(destFvf), count, dynamicVertices);
            void* data = alloc ? DxBufferLock(context, alloc) : nullptr;
            if (data) {
                alloc->fvf = fvf;
                callbacks.DdiCbConvertVertices(data, destFvf, vertices, sourceFvf, count, matrices);
                DxBufferUnlock(alloc);
                out->vertices = alloc;
                out->fvf = fvf;
                out->skinned = (sourceFvf & GR_FVF_GROUP) && !(destFvf & GR_FVF_GROUP);
                out->vertexCount = count;
                if (!dynamicVertices) {
                    vb = {alloc, fvf, out->skinned};
                    cached = true;
                }
            } else if (alloc) {
                alloc->fvf = fvf;
                // Gives back a static allocation that could not be filled. For a dynamic one this
                // does nothing, as it is already on the frame list.
                DxBufferRelease(context, alloc);
            }
            if (!cached)
                ASSERT_TEXT(!vb.vertex, "!geosetVb.vertex");
        }
        if (!out->indices) {
            // Declared outside the branch because indices may point into it until the copy to the
            // buffer below.
            std::vector<uint16_t> sorted;
            if (sortFlags && indexCount) {
                // The source list is const and stays in its own order, so the sort works on a
                // copy.
                sorted.assign(indices, indices + indexCount);
                const float* rows = nullptr;
                callbacks.DdiCbGroupMatrices(item.nodeId, item.modelId, item.submodel, &rows);
                std::vector<float> keys(vertexCount);
                callbacks.DdiCbExpandPositions(keys.data(), vertices, sourceFvf, vertexCount, rows);
                // An index outside the vertices would read past the keys: such a list stays as it
                // is.
                bool inside = std::all_of(sorted.begin(), sorted.end(),
                                          [&](uint16_t index) { return index < vertexCount; });
                if (inside)
                    DxSortTriangles(sorted.data(), indexCount, keys.data(), sortFlags);
                indices = sorted.data();
            }
            DxBufferAlloc* alloc =
                DxBufferAllocate(context, DX_BUFFER_INDEX, 2, indexCount, sortFlags != 0);
            void* data = alloc ? DxBufferLock(context, alloc) : nullptr;
            if (data) {
                memcpy(data, indices, (size_t)indexCount * 2);
                DxBufferUnlock(alloc);
                out->indices = alloc;
                out->indexCount = indexCount;
                if (!sortFlags) {
                    // Stored only when unsorted, because a sorted order depends on the matrices of
                    // this draw.
                    ib = {alloc, indexCount};
                    cached = true;
                }
            } else if (alloc) {
                DxBufferRelease(context, alloc);
            }
            if (!out->indices || sortFlags)
                ASSERT_TEXT(!ib.index, "!geosetIb.index");
        }
    }
    if (cached)
        callbacks.DdiCbMarkPresent(context->coreDevice, DDI_ID_GEOSET, id);
    // Counts the vertices of reused streams too, and does so even if the indices failed.
    if (out->vertices)
        callbacks.DdiCbPerfAdd(
            out->skinned ? DDI_COUNTER_VERTICES_SOFTWARE : DDI_COUNTER_VERTICES_HARDWARE,
            out->vertices->used / out->vertices->stride);
    // After a failure the stream that did succeed stays in its slot if it was cached, so the next
    // draw builds only the other one.
    return out->vertices && out->indices;
}

// Builds dynaset geometry from scratch for every draw; both streams are dynamic and end with the
// frame. An index count of 0 is valid and yields a result with null indices. On failure out stays
// empty.
bool DxDynasetBuild(DxContext* context, const DdiCmdDrawItem& item, DxBuiltGeometry* out) {
    const DdiCallbacks& callbacks = DxCallbacks();
    uint32_t id = item.geometryId;
    *out = {};
    uint32_t grFvf = callbacks.DdiCbDynasetFormat(id);
    uint32_t vertexCount = callbacks.DdiCbDynasetVertexCount(id);
    uint32_t fvf = DxFvfFromGr(grFvf);
    ASSERT(fvf);
    DxBufferAlloc* vertices =
        DxBufferAllocate(context, DX_BUFFER_VERTEX, DxGrFvfStride(grFvf), vertexCount, true);
    void* vertexData = vertices ? DxBufferLock(context, vertices) : nullptr;
    if (vertices)
        vertices->fvf = fvf;
    uint32_t indexCount = callbacks.DdiCbDynasetIndexCount(id);
    DxBufferAlloc* indices = nullptr;
    void* indexData = nullptr;
    if (indexCount) {
        // The vertex buffer may still be locked here. That is no conflict, because the two kinds
        // never share a buffer.
        indices = DxBufferAllocate(context, DX_BUFFER_INDEX, 2, indexCount, true);
        indexData = indices ? DxBufferLock(context, indices) : nullptr;
    }
    const void* matrices = nullptr;
    callbacks.DdiCbSubmodelMatrices(item.modelId, item.submodel, &matrices);
    // Missing index data counts as a failure only when indices were asked for.
    bool filled = vertexData && (!indexCount || indexData);
    if (filled) {
        uint32_t outFlag = 0;
        callbacks.DdiCbDynasetFill(vertexCount, vertexData, grFvf, indexCount,
                                   static_cast<uint16_t*>(indexData), id, item.nodeId, matrices,
                                   &outFlag, item.itemFlags);
    }
    // Each stream is unlocked on its own, so one that was locked is not left so when the other
    // failed. Neither needs a release, since dynamic allocations are already on the frame list.
    if (vertexData)
        DxBufferUnlock(vertices);
    if (indexData)
        DxBufferUnlock(indices);
    if (!filled)
        return false;
    *out = {vertices, fvf, 0, indices, indexCount, vertexCount};
    return true;
}
