// The download windows' embedded pictures: {u16 width, u16 height, compressed DXT1 blocks}.
// A record that decodes is unpacked block by block as the windows draw it.
#include <cstdint>
#include <vector>

#include "fuzz/FuzzUtil.h"
#include "qv/download/DnCtl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSetUp();
    CFuzzInput in(data, size);
    uint32_t width = in.U16();
    uint32_t height = in.U16();
    std::vector<uint8_t> compressed = in.Rest();
    // The record's block size as the embedded table states it (within reason for a picture).
    uint32_t bytes = (width / 4) * (height / 4) * 8;
    DnImage image;
    if (!DnImageDecode(width, height, compressed.empty() ? nullptr : compressed.data(),
                       uint32_t(compressed.size()), bytes, &image))
        return 0;
    uint32_t texels[16];
    for (uint32_t at = 0; at + 8 <= image.bytes; at += 8)
        DnDxt1DecodeBlock(image.blocks + at, texels);
    DnImageFree(&image);
    return 0;
}
