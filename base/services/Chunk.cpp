// Invariants of a container:
//  1. Every id has at most one record; records keep the order in which their id was first added,
//     which is the order RiffWrite serialises them in.
//  2. m_bytes is the header plus, for every record with data, its chunk header and data. A
//     repeated id in an image replaces the earlier record's data and its share of m_bytes, so
//     RiffWrite always fills exactly m_bytes.
//  3. A record is free, read-locked (m_readLock > 0) or open for writing (CHUNK_FLAG_WRITE_LOCK);
//     a record open for writing has no data and no share of m_bytes until RiffChunkEndWrite.
// The image comes from files and downloads: every length in it is checked against what remains.
#include "base/services/Chunk.h"

#include <cstring>

#include "base/rtl/Assert.h"
#include "base/rtl/Bytes.h"
#include "base/rtl/Hash.h"
#include "base/rtl/Log.h"
#include "base/rtl/Mem.h"

namespace {

constexpr uint8_t RIFF_SIGNATURE[4] = {'f', 'f', 't', 'm'};
constexpr uint32_t CHUNK_FLAG_WRITE_LOCK = 1;
constexpr uint32_t RIFF_WRITE_STEP = 256;

void RiffAppendU32(TArray<uint8_t>* output, uint32_t value) {
    uint8_t bytes[4];
    BytesPutLe32(bytes, value);
    output->Append(bytes, 4);
}

struct CRiffChunk : THashKeyVal<uint32_t> {
    explicit CRiffChunk(uint32_t id) : THashKeyVal<uint32_t>(id) {}
    THashLink m_link;
    uint32_t m_flags = 0;
    uint32_t m_readLock = 0;
    const uint8_t* m_data = nullptr;   // inside the image or m_write
    uint32_t m_bytes = 0;
    TArray<uint8_t> m_write{RIFF_WRITE_STEP};
};
using CRiffChunkTable = THashTable<CRiffChunk, THashKeyVal<uint32_t>>;

class CRiff : public CRefObject {
public:
    CRiff(uint8_t type, uint32_t flags) : m_type(type), m_flags(flags) {}
    ~CRiff() override {
        while (CRiffChunk* chunk = m_chunks.Head()) {
            m_chunks.Unlink(chunk);
            delete chunk;
        }
        if (!(m_flags & RIFF_CREATE_NO_COPY))
            MemFree(const_cast<uint8_t*>(m_image));
    }

    CRiffChunk* Find(uint32_t id) const { return m_chunks.Find(THashKeyVal<uint32_t>(id)); }
    CRiffChunk* FindOrAdd(uint32_t id) {
        CRiffChunk* chunk = Find(id);
        if (!chunk) {
            chunk = new CRiffChunk(id);
            m_chunks.Add(chunk);
        }
        return chunk;
    }

    // Takes the chunk's data and header out of the total (invariant 2).
    void DropData(CRiffChunk* chunk) {
        if (!chunk->m_bytes)
            return;
        ASSERT(m_bytes >= RIFF_HEADER_BYTES + RIFF_CHUNK_HEADER_BYTES + chunk->m_bytes);
        m_bytes -= RIFF_CHUNK_HEADER_BYTES + chunk->m_bytes;
        chunk->m_data = nullptr;
        chunk->m_bytes = 0;
    }
    void SetData(CRiffChunk* chunk, const uint8_t* data, uint32_t bytes) {
        ASSERT(!chunk->m_bytes);
        if (!bytes)
            return;
        // The total is a u32 in the callers' eyes; a container that outgrows it cannot be written.
        ASSERT(bytes <= UINT32_MAX - RIFF_CHUNK_HEADER_BYTES - m_bytes);
        chunk->m_data = data;
        chunk->m_bytes = bytes;
        m_bytes += RIFF_CHUNK_HEADER_BYTES + bytes;
    }

    uint8_t m_type;
    uint32_t m_flags;
    uint32_t m_bytes = RIFF_HEADER_BYTES;
    const uint8_t* m_image = nullptr;
    CRiffChunkTable m_chunks{HASH_LINK_OFFSET(CRiffChunk, m_link), 8};
};

CRiff* RiffGet(HRiff handle) {
    ASSERT(handle);
    auto* riff = dynamic_cast<CRiff*>(HandleGet(handle, 0));
    ASSERT(riff);
    return riff;
}

}   // namespace

uint8_t RiffGetType(uint32_t dataBytes, const void* data) {
    // An empty image (which may come without a buffer) is input, not a caller's fault.
    if (dataBytes < RIFF_HEADER_BYTES)
        return RIFF_TYPE_INVALID;
    ASSERT(data);
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (memcmp(bytes, RIFF_SIGNATURE, sizeof(RIFF_SIGNATURE)) != 0)
        return RIFF_TYPE_INVALID;
    uint8_t type = bytes[4];
    return type < RIFF_TYPES ? type : uint8_t(RIFF_TYPE_INVALID);
}

HRiff RiffOpen(uint32_t flags, uint32_t dataBytes, const void* data) {
    ASSERT(data || !dataBytes);
    ASSERT(!(flags & ~(RIFF_CREATE_NO_COPY | RIFF_CREATE_WRITE | RIFF_CREATE_APPEND)));
    // An empty or foreign image is input, not a caller's fault: refused, never read past its end.
    uint8_t type = RiffGetType(dataBytes, data);
    if (type == RIFF_TYPE_INVALID)
        return nullptr;

    auto* riff = new CRiff(type, flags);
    if (flags & RIFF_CREATE_NO_COPY)
        riff->m_image = static_cast<const uint8_t*>(data);
    else
        riff->m_image = static_cast<const uint8_t*>(MEMDUP(data, dataBytes, 0));

    const uint8_t* ptr = riff->m_image + RIFF_HEADER_BYTES;
    uint32_t remain = dataBytes - RIFF_HEADER_BYTES;
    while (remain >= RIFF_CHUNK_HEADER_BYTES) {
        uint32_t id = BytesGetLe32(ptr);
        uint32_t bytes = BytesGetLe32(ptr + 4);
        // A truncated last chunk, or a size beyond the image, ends the walk; compared without
        // adding to the untrusted size so that no sum can wrap.
        if (bytes > remain - RIFF_CHUNK_HEADER_BYTES)
            break;
        ptr += RIFF_CHUNK_HEADER_BYTES;
        remain -= RIFF_CHUNK_HEADER_BYTES;
        if (!bytes) {
            LogMsg(1, "Riff: Discarding zero byte chunk %u", id);
            continue;
        }
        CRiffChunk* chunk = riff->FindOrAdd(id);
        riff->DropData(chunk);   // a repeated id: the later chunk wins, counted once
        riff->SetData(chunk, ptr, bytes);
        ptr += bytes;
        remain -= bytes;
    }
    return HandleCreate(riff, "HRiff", 0);
}

HRiff RiffCreate(uint8_t type) {
    ASSERT(type != RIFF_TYPE_INVALID && type < RIFF_TYPES);
    return HandleCreate(new CRiff(type, RIFF_CREATE_WRITE), "HRiff", 0);
}

uint8_t RiffGetFileType(HRiff handle) {
    return RiffGet(handle)->m_type;
}

uint32_t RiffGetBytes(HRiff handle) {
    return RiffGet(handle)->m_bytes;
}

const void* RiffChunkLock(HRiff handle, uint32_t id, uint32_t* bytes) {
    ASSERT(bytes);
    CRiff* riff = RiffGet(handle);
    *bytes = 0;
    CRiffChunk* chunk = riff->Find(id);
    if (!chunk)
        return nullptr;
    ASSERT(!(chunk->m_flags & CHUNK_FLAG_WRITE_LOCK));
    if (!chunk->m_bytes)
        return nullptr;
    ++chunk->m_readLock;
    *bytes = chunk->m_bytes;
    return chunk->m_data;
}

void RiffChunkUnlock(HRiff handle, uint32_t id) {
    CRiff* riff = RiffGet(handle);
    CRiffChunk* chunk = riff->Find(id);
    ASSERT(chunk);
    ASSERT(chunk->m_readLock);
    ASSERT(!(chunk->m_flags & CHUNK_FLAG_WRITE_LOCK));
    --chunk->m_readLock;
}

TArray<uint8_t>* RiffChunkBeginWrite(HRiff handle, uint32_t id) {
    CRiff* riff = RiffGet(handle);
    ASSERT(riff->m_flags & (RIFF_CREATE_WRITE | RIFF_CREATE_APPEND));
    CRiffChunk* chunk = riff->Find(id);
    if (chunk) {
        ASSERT(!(riff->m_flags & RIFF_CREATE_APPEND));
        ASSERT(!(chunk->m_flags & CHUNK_FLAG_WRITE_LOCK));
        ASSERT(!chunk->m_readLock);
        riff->DropData(chunk);
    } else {
        chunk = riff->FindOrAdd(id);
    }
    chunk->m_flags |= CHUNK_FLAG_WRITE_LOCK;
    chunk->m_write.SetCountLower(0);
    return &chunk->m_write;
}

void RiffChunkEndWrite(HRiff handle, uint32_t id) {
    CRiff* riff = RiffGet(handle);
    CRiffChunk* chunk = riff->Find(id);
    ASSERT(chunk);
    ASSERT(chunk->m_flags & CHUNK_FLAG_WRITE_LOCK);
    chunk->m_flags &= ~CHUNK_FLAG_WRITE_LOCK;
    riff->SetData(chunk, chunk->m_write.Ptr(), chunk->m_write.Count());
}

void RiffWrite(HRiff handle, TArray<uint8_t>* output) {
    ASSERT(output);
    CRiff* riff = RiffGet(handle);
    uint32_t start = output->Count();
    ASSERT(riff->m_bytes <= UINT32_MAX - start);
    output->Reserve(riff->m_bytes);
    output->Append(RIFF_SIGNATURE, sizeof(RIFF_SIGNATURE));
    output->Add(riff->m_type);
    for (CRiffChunk* chunk = riff->m_chunks.Head(); chunk; chunk = riff->m_chunks.Next(chunk)) {
        if (!chunk->m_bytes)
            continue;   // never written, emptied, or open for writing
        ASSERT(chunk->m_bytes + RIFF_CHUNK_HEADER_BYTES <=
               riff->m_bytes - (output->Count() - start));
        RiffAppendU32(output, chunk->GetValue());
        RiffAppendU32(output, chunk->m_bytes);
        output->Append(chunk->m_data, chunk->m_bytes);
    }
    ASSERT(output->Count() - start == riff->m_bytes);
}
