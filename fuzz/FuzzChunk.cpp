// Chunk files and the expansion hook that reads them: {u8 open flags, image}. Every chunk the
// image names is locked and read, the container is written again and must open to the same
// chunks, and the downloader's hook judges the image as it would a downloaded file.
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/rtl/Assert.h"
#include "base/services/Chunk.h"
#include "fuzz/FuzzUtil.h"
#include "qv/download/DnBloat.h"

// The ids of the chunk headers in the image, in order (whether or not the reader keeps them).
static std::vector<uint32_t> FuzzChunkIds(const std::vector<uint8_t>& image) {
    std::vector<uint32_t> ids;
    for (size_t pos = RIFF_HEADER_BYTES; pos + RIFF_CHUNK_HEADER_BYTES <= image.size();) {
        uint32_t id, bytes;
        memcpy(&id, &image[pos], 4);
        memcpy(&bytes, &image[pos + 4], 4);
        ids.push_back(id);
        if (bytes > image.size() - pos - RIFF_CHUNK_HEADER_BYTES)
            break;
        pos += RIFF_CHUNK_HEADER_BYTES + bytes;
    }
    return ids;
}

// Every byte of every chunk the ids name, read through its lock and added up.
static uint64_t FuzzChunkSum(HRiff riff, const std::vector<uint32_t>& ids) {
    uint64_t sum = 0;
    for (uint32_t id : ids) {
        uint32_t chunkBytes = 0;
        if (const void* chunk = RiffChunkLock(riff, id, &chunkBytes)) {
            for (uint32_t i = 0; i < chunkBytes; ++i)
                sum += static_cast<const uint8_t*>(chunk)[i];
            RiffChunkUnlock(riff, id);
        }
    }
    return sum;
}

extern "C" int QV_FUZZ_ENTRY(chunk)(const uint8_t* data, size_t size) {
    FuzzSetUp();
    CFuzzInput in(data, size);
    uint32_t flags = in.U8() & (RIFF_CREATE_NO_COPY | RIFF_CREATE_WRITE | RIFF_CREATE_APPEND);
    std::vector<uint8_t> image = in.Rest();
    const uint32_t bytes = uint32_t(image.size());

    (void)RiffGetType(bytes, image.empty() ? nullptr : image.data());
    if (HRiff riff = RiffOpen(flags, bytes, image.empty() ? nullptr : image.data())) {
        std::vector<uint32_t> ids = FuzzChunkIds(image);
        uint64_t sum = FuzzChunkSum(riff, ids);
        TArray<uint8_t> written;
        RiffWrite(riff, &written);
        HRiff again = RiffOpen(0, written.Count(), written.Ptr());
        ASSERT(again);   // what the writer makes, the reader takes
        ASSERT(RiffGetBytes(again) == RiffGetBytes(riff));
        uint64_t sumAgain = FuzzChunkSum(again, ids);
        ASSERT(sum == sumAgain);
        HandleRelease(again);
        HandleRelease(riff);
    }

    // A downloaded file whose check passed reaches the hook whatever its content.
    (void)DnBloatGetFlags(bytes, image.empty() ? nullptr : image.data());
    uint32_t failed = 0;
    TArray<uint8_t> newData;
    DnBloat(0x1234, bytes, image.empty() ? nullptr : image.data(), &failed, &newData, nullptr);
    return 0;
}
