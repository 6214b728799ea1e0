// base/services/Chunk.h: chunk files, small tagged containers of the archive's data files. A
// 5-byte header (signature, file type) is followed by chunks {u32 id, u32 bytes, data}. A
// container is reached through an HRiff handle (key 0) and used by one thread at a time; it
// owns its copy of the image unless opened with RIFF_CREATE_NO_COPY.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"
#include "base/rtl/Handle.h"

using HRiff = HHandle;

enum : uint8_t {
    RIFF_TYPE_INVALID = 0,
    RIFF_TYPES = 9,   // valid types are 1 .. RIFF_TYPES - 1; the users of the container assign them
};

enum : uint32_t {
    RIFF_CREATE_NO_COPY = 1,   // the image belongs to the caller and must outlive the handle
    RIFF_CREATE_WRITE = 2,     // chunks may be written
    RIFF_CREATE_APPEND = 4,    // only chunks with new ids may be written
};

constexpr uint32_t RIFF_HEADER_BYTES = 5;         // "fftm", type
constexpr uint32_t RIFF_CHUNK_HEADER_BYTES = 8;   // id, bytes

// The image's type, or RIFF_TYPE_INVALID when it is not a chunk file.
uint8_t RiffGetType(uint32_t dataBytes, const void* data);

// Null when the image is not a chunk file (check it with RiffGetType to tell why). Chunks of 0
// bytes are dropped with a log line; a chunk that does not fit in the rest of the image ends the
// walk, keeping the chunks before it; a repeated id replaces the earlier chunk.
[[nodiscard]] HRiff RiffOpen(uint32_t flags, uint32_t dataBytes, const void* data);
// An empty container open for writing; type 1 .. RIFF_TYPES - 1.
[[nodiscard]] HRiff RiffCreate(uint8_t type);
uint8_t RiffGetFileType(HRiff riff);
// The size RiffWrite would append.
uint32_t RiffGetBytes(HRiff riff);

// The chunk's data, valid until the chunk is rewritten or the handle released; null with
// *bytes 0 when the chunk is absent or empty. Each non-null result needs one RiffChunkUnlock.
const void* RiffChunkLock(HRiff riff, uint32_t id, uint32_t* bytes);
void RiffChunkUnlock(HRiff riff, uint32_t id);

// The emptied array to fill with the chunk's new data, owned by the container; the data counts
// from RiffChunkEndWrite. A chunk left empty is not written.
TArray<uint8_t>* RiffChunkBeginWrite(HRiff riff, uint32_t id);
void RiffChunkEndWrite(HRiff riff, uint32_t id);

// Appends the serialised file: the header, then every chunk with data in the order its id was
// first added.
void RiffWrite(HRiff riff, TArray<uint8_t>* output);
