// Event queues: variable-size messages in recycled blocks. Writers on any thread append under the
// queue's lock; the context's reader takes whole blocks out and reads them without it.
#include <algorithm>
#include <cstring>

#include "base/rtl/Assert.h"
#include "base/rtl/Mem.h"
#include "engine/event/EventInt.h"

// Carries messages from writers to a reader in blocks, each message being a header, its payload
// and padding to four bytes. Writers append to the last filled block under the lock.
// EvtQueueReaderOpen takes the whole filled list, EvtQueueRead walks it without the lock and hands
// used-up blocks back as spares, and EvtQueueReaderClose returns what was not read. The queue
// keeps a list of its open readers so that EvtQueueDestroy can detach them, after which they free
// their blocks themselves.
struct EvtBlock {
    uint32_t curr;   // offset of the next message to read
    uint32_t term;   // offset of the first free byte
    uint32_t dataSize;
    uint8_t data[1];   // dataSize bytes
};

namespace {

struct EvtMsgHdr {
    uint16_t id;   // bit 15 EVT_SOURCE_FLAG
    uint16_t bytes;
};
static_assert(sizeof(EvtMsgHdr) == 4, "queued message header");

}   // namespace

// Writer and reader must round the same way to meet at the next header. A 5-byte payload at offset
// 0 takes 4 + 5 = 9 bytes, so both move on to 12.
static uint32_t EvtAlign4(uint32_t bytes) {
    return (bytes + 3) & ~3u;
}

static EvtBlock* EvtBlockAlloc(uint32_t dataSize) {
    auto* block = static_cast<EvtBlock*>(MEMALLOC(offsetof(EvtBlock, data) + dataSize, 0));
    block->curr = block->term = 0;
    block->dataSize = dataSize;
    return block;
}

// Caller holds the lock. A block with room for `bytes` more at its end, appended to the filled
// list when it is not the last filled block already.
static EvtBlock* EvtQueueGetSpace(EvtQueue* queue, uint32_t bytes) {
    if (!queue->filled.empty()) {
        // Only the last block is tried, even if an earlier one has room, because filling an
        // earlier one would put the message ahead of older ones.
        EvtBlock* last = queue->filled.back();
        if (last->dataSize - last->term >= bytes)
            return last;
    }
    EvtBlock* block = nullptr;
    for (size_t i = 0; i < queue->freeBlocks.size(); ++i) {
        if (queue->freeBlocks[i]->dataSize >= bytes) {
            block = queue->freeBlocks[i];
            queue->freeBlocks.erase(queue->freeBlocks.begin() + ptrdiff_t(i));
            break;
        }
    }
    if (!block) {
        // A message larger than the standard block gets its own size, rounded up to a multiple of
        // 1024: 5000 bytes would need 5120.
        uint32_t size = bytes <= EVT_BLOCK_BYTES ? EVT_BLOCK_BYTES : (bytes + 1023) & ~1023u;
        block = EvtBlockAlloc(size);
    }
    ASSERT(block->dataSize >= bytes);
    block->curr = block->term = 0;
    queue->filled.push_back(block);
    return block;
}

// One message of up to `count` parts. The payload length must fit the 16-bit header field: a
// longer payload is refused rather than written with a truncated length.
static uint32_t EvtQueueWriteParts(EvtQueue* queue, uint32_t id, uint32_t source, uint32_t count,
                                   const uint32_t* sizes, const void* const* parts) {
    ASSERT(id < EVT_SOURCE_FLAG);
    uint64_t total = 0;
    for (uint32_t i = 0; i < count; ++i) {
        ASSERT(!sizes[i] || parts[i]);
        total += sizes[i];
    }
    if (total > EVT_MAX_PAYLOAD)
        return 0;
    EvtMsgHdr hdr = {uint16_t(id | (source ? EVT_SOURCE_FLAG : 0)), uint16_t(total)};

    std::lock_guard<std::recursive_mutex> guard(queue->lock);
    // Tested under the same lock as the append, so no message can slip in behind the quit message.
    if (queue->flags & EVT_QUEUE_CLOSED)
        return 0;
    if (id == EVENT_QUIT)
        queue->flags |= EVT_QUEUE_CLOSED;   // the quit message is the last one accepted
    uint32_t msgBytes = uint32_t(sizeof(hdr) + total);
    EvtBlock* block = EvtQueueGetSpace(queue, msgBytes);
    uint8_t* out = block->data + block->term;
    memcpy(out, &hdr, sizeof(hdr));
    out += sizeof(hdr);
    for (uint32_t i = 0; i < count; ++i) {
        if (sizes[i])
            memcpy(out, parts[i], sizes[i]);
        out += sizes[i];
    }
    block->term = EvtAlign4(block->term + msgBytes);
    return 1;
}

uint32_t EvtQueueWrite(EvtQueue* queue, uint32_t id, uint32_t bytes, const void* data) {
    return EvtQueueWriteEx(queue, id, bytes, data, 0, nullptr);
}

uint32_t EvtQueueWriteEx(EvtQueue* queue, uint32_t id, uint32_t bytes, const void* data,
                         uint32_t bytes2, const void* data2) {
    uint32_t source;
    {
        // The lock is held just to read the flag; EvtQueueWriteParts takes it again for the
        // append.
        std::lock_guard<std::recursive_mutex> guard(queue->lock);
        source = queue->flags & EVT_QUEUE_SOURCE;
    }
    const uint32_t sizes[2] = {bytes, bytes2};
    const void* parts[2] = {data, data2};
    return EvtQueueWriteParts(queue, id, source, 2, sizes, parts);
}

uint32_t EvtQueueWriteSource(EvtQueue* queue, uint32_t id, uint32_t bytes, const void* data,
                             uint32_t source) {
    return EvtQueueWriteParts(queue, id, source, 1, &bytes, &data);
}

// Puts an EventAppHeader in front of the caller's parts and sends them as one EVENT_APP message.
// The limit is lowered by the header's size, so header and parts together still fit; the length
// stored in the header counts the parts alone.
uint32_t EvtQueueWriteUser(EvtQueue* queue, uint32_t source, uint32_t code, uint32_t count,
                           const uint32_t* sizes, const void* const* parts) {
    uint64_t total = 0;
    for (uint32_t i = 0; i < count; ++i)
        total += sizes[i];
    if (total > EVT_MAX_PAYLOAD - sizeof(EventAppHeader))
        return 0;
    EventAppHeader header = {code, source, uint32_t(total)};
    std::vector<uint32_t> allSizes(count + 1);
    std::vector<const void*> allParts(count + 1);
    allSizes[0] = sizeof(header);
    allParts[0] = &header;
    for (uint32_t i = 0; i < count; ++i) {
        allSizes[i + 1] = sizes[i];
        allParts[i + 1] = parts[i];
    }
    // EvtQueueWriteParts locks again on this thread, which works because the mutex is recursive.
    // Holding it here keeps the source flag from changing before the append.
    std::lock_guard<std::recursive_mutex> guard(queue->lock);
    return EvtQueueWriteParts(queue, EVENT_APP, queue->flags & EVT_QUEUE_SOURCE, count + 1,
                              allSizes.data(), allParts.data());
}

// Blocks taken by an open reader do not count, so the queue can look empty while that reader still
// has messages.
uint32_t EvtQueueIsEmpty(EvtQueue* queue) {
    std::lock_guard<std::recursive_mutex> guard(queue->lock);
    return queue->filled.empty() ? 1 : 0;
}

// Counts headers and padding as well as payloads, but not what an open reader holds.
uint32_t EvtQueueGetBytes(EvtQueue* queue) {
    std::lock_guard<std::recursive_mutex> guard(queue->lock);
    uint32_t bytes = 0;
    for (EvtBlock* block : queue->filled)
        bytes += block->term - block->curr;
    return bytes;
}

void EvtQueueSetSource(EvtQueue* queue, uint32_t flag) {
    std::lock_guard<std::recursive_mutex> guard(queue->lock);
    if (flag)
        queue->flags |= EVT_QUEUE_SOURCE;
    else
        queue->flags &= ~EVT_QUEUE_SOURCE;
}

std::vector<uint32_t> EvtQueueGetBlockSizes(EvtQueue* queue) {
    std::lock_guard<std::recursive_mutex> guard(queue->lock);
    std::vector<uint32_t> sizes;
    for (EvtBlock* block : queue->filled)
        sizes.push_back(block->dataSize);
    return sizes;
}

// The reader must come without blocks: the swap would move them into filled, where clear() drops
// them without freeing.
void EvtQueueReaderOpen(EvtQueueReader* reader, EvtQueue* queue) {
    std::lock_guard<std::recursive_mutex> guard(queue->lock);
    // Memory goes back after a burst: spare blocks are freed when data is waiting anyway.
    if (!queue->filled.empty() && !queue->freeBlocks.empty()) {
        for (EvtBlock* block : queue->freeBlocks)
            MemFree(block);
        queue->freeBlocks.clear();
    }
    reader->queue = queue;
    reader->blocks.swap(queue->filled);
    queue->filled.clear();
    reader->last = nullptr;
    queue->readers.push_back(reader);
}

// Forgetting the last-read block first stops EvtQueueUnread from stepping back into memory that a
// writer may now reuse.
static void EvtQueueRecycle(EvtQueueReader* reader, EvtBlock* block) {
    if (reader->last == block)
        reader->last = nullptr;
    if (!reader->queue) {
        MemFree(block);
        return;
    }
    std::lock_guard<std::recursive_mutex> guard(reader->queue->lock);
    reader->queue->freeBlocks.push_back(block);
}

// The payload is not copied: the pointer lasts until the next read or the close, either of which
// may recycle the block. A message without payload still gives a non-null pointer; null means that
// nothing is left.
const void* EvtQueueRead(EvtQueueReader* reader, uint32_t* id, uint32_t* bytes, uint32_t* source) {
    while (!reader->blocks.empty()) {
        EvtBlock* block = reader->blocks.front();
        if (block->curr >= block->term) {
            reader->blocks.pop_front();
            EvtQueueRecycle(reader, block);
            continue;
        }
        EvtMsgHdr hdr;
        ASSERT(block->term - block->curr >= sizeof(hdr));
        memcpy(&hdr, block->data + block->curr, sizeof(hdr));
        ASSERT(block->term - block->curr >= sizeof(hdr) + hdr.bytes);
        *id = hdr.id & ~EVT_SOURCE_FLAG;
        *bytes = hdr.bytes;
        *source = (hdr.id & EVT_SOURCE_FLAG) ? 1 : 0;
        reader->last = block;
        reader->lastOffset = block->curr;
        const uint8_t* data = block->data + block->curr + sizeof(hdr);
        block->curr = EvtAlign4(block->curr + uint32_t(sizeof(hdr)) + hdr.bytes);
        return data;
    }
    return nullptr;
}

// Undoes only the latest read, and only once, since last is cleared afterwards. The caller passes
// back the id, size and source it got, and they are checked against the stored header.
void EvtQueueUnread(EvtQueueReader* reader, uint32_t id, uint32_t bytes, uint32_t source) {
    EvtBlock* block = reader->last;
    ASSERT(block && block == reader->blocks.front());
    EvtMsgHdr hdr;
    memcpy(&hdr, block->data + reader->lastOffset, sizeof(hdr));
    ASSERT(hdr.id == (id | (source ? EVT_SOURCE_FLAG : 0)) && hdr.bytes == bytes);
    // Back to where the message starts: its padding is not part of `bytes`.
    block->curr = reader->lastOffset;
    reader->last = nullptr;
}

void EvtQueueReaderClose(EvtQueueReader* reader) {
    // Reading goes front to back, so only the front block can be used up. Recycling it keeps
    // blocks without messages out of filled, which EvtQueueIsEmpty relies on.
    if (!reader->blocks.empty() && reader->blocks.front()->curr >= reader->blocks.front()->term) {
        EvtBlock* block = reader->blocks.front();
        reader->blocks.pop_front();
        EvtQueueRecycle(reader, block);
    }
    EvtQueue* queue = reader->queue;
    if (!queue) {
        for (EvtBlock* block : reader->blocks)
            MemFree(block);
        reader->blocks.clear();
        return;
    }
    // With nested readers, the one opened last must close first. Its newer blocks then go back
    // before the outer reader puts its older ones in front; the other way round would reorder
    // messages.
    std::lock_guard<std::recursive_mutex> guard(queue->lock);
    // What was not read comes before anything written meanwhile.
    queue->filled.insert(queue->filled.begin(), reader->blocks.begin(), reader->blocks.end());
    reader->blocks.clear();
    auto it = std::find(queue->readers.begin(), queue->readers.end(), reader);
    if (it != queue->readers.end())
        queue->readers.erase(it);
    reader->queue = nullptr;
    reader->last = nullptr;
}

// Frees the blocks the queue holds but not the queue object. Open readers keep theirs, and with a
// null queue they free them in EvtQueueRecycle or on close.
void EvtQueueDestroy(EvtQueue* queue) {
    std::lock_guard<std::recursive_mutex> guard(queue->lock);
    for (EvtQueueReader* reader : queue->readers)
        reader->queue = nullptr;
    queue->readers.clear();
    for (EvtBlock* block : queue->filled)
        MemFree(block);
    queue->filled.clear();
    for (EvtBlock* block : queue->freeBlocks)
        MemFree(block);
    queue->freeBlocks.clear();
}
