// DDS files: every non-paletted format, the block formats by FourCC, levels stored as image
// memory holds them (level 0 first, rows packed). Cube maps hold six faces one after another.
#include <algorithm>

#include "base/rtl/Assert.h"
#include "base/rtl/Mem.h"
#include "engine/gr/img/Img.h"
#include "engine/gr/img/ImgInt.h"

namespace {

// Recognises, reads and writes DDS textures. ImgDdsIdentify turns the pixel-format fields into an
// engine format and counts the levels the data really holds; ImgDdsRead and ImgDdsReadCube then
// copy that many levels straight from the file, so they need the format, size and level count it
// returned. No pixel is converted in either direction. ImgWriteDds fills in the same fields that
// identification tests, which keeps the two tied together: a change to how one describes a format
// must be matched in the other.
constexpr uint32_t DDS_MAGIC = 0x20534444;   // "DDS "
constexpr uint32_t DDS_HEADER_BYTES = 124;
constexpr uint32_t DDSD_REQUIRED = 0x1006;   // caps, height, width, pixel format
constexpr uint32_t DDSD_PITCH = 0x8;
constexpr uint32_t DDSD_MIPMAPCOUNT = 0x20000;
constexpr uint32_t DDSD_LINEARSIZE = 0x80000;
constexpr uint32_t DDPF_ALPHAPIXELS = 0x1;
constexpr uint32_t DDPF_ALPHA = 0x2;
constexpr uint32_t DDPF_FOURCC = 0x4;
constexpr uint32_t DDPF_RGB = 0x40;
constexpr uint32_t DDPF_LUMINANCE = 0x20000;
constexpr uint32_t DDPF_BUMPDUDV = 0x80000;
constexpr uint32_t DDSCAPS_TEXTURE = 0x1000;
constexpr uint32_t DDSCAPS_MIPMAPPED = 0x400008;
constexpr uint32_t DDSCAPS2_CUBEMAP = 0x200;
constexpr uint32_t DDSCAPS2_ALL_FACES = 0xfc00;
constexpr uint32_t DDSCAPS2_VOLUME = 0x200000;

// The size field does not count the 4-byte magic before it, so a header size of 124 puts the data
// at 128.
uint32_t DdsDataStart(const uint8_t* p) {
    return ImgLoad32(p + 4) + 4;
}

}   // namespace

bool ImgDdsIdentify(const void* data, uint32_t bytes, uint32_t* format, Coord2u* dims,
                    uint32_t* levels, uint32_t* kind) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    // 128 bytes cover every fixed field read below, even when the size field says 120.
    if (bytes < 128 || ImgLoad32(p) != DDS_MAGIC)
        return false;
    uint64_t headerSize = ImgLoad32(p + 4);
    if ((headerSize < DDS_HEADER_BYTES && headerSize != 120) || headerSize + 4 > bytes)
        return false;
    uint32_t flags = ImgLoad32(p + 8);
    if ((flags & DDSD_REQUIRED) != DDSD_REQUIRED)
        return false;
    Coord2u fileDims = {ImgLoad32(p + 16), ImgLoad32(p + 12)};
    if (!fileDims.x || !fileDims.y || fileDims.x > IMG_MAX_FILE_DIM ||
        fileDims.y > IMG_MAX_FILE_DIM)
        return false;
    uint32_t mipCount = ImgLoad32(p + 28);
    // A level count that is announced but zero is refused. If the flag is absent, the count field
    // is ignored and one level is taken.
    if ((flags & DDSD_MIPMAPCOUNT) && !mipCount)
        return false;
    if (ImgLoad32(p + 76) != 32)
        return false;
    uint32_t pfFlags = ImgLoad32(p + 80), fourCc = ImgLoad32(p + 84);
    // The FourCC flag and a nonzero code must come together, so the code alone can select the
    // branch below.
    if (bool(pfFlags & DDPF_FOURCC) != (fourCc != 0))
        return false;
    uint32_t bitCount = ImgLoad32(p + 88);
    uint32_t red = ImgLoad32(p + 92), green = ImgLoad32(p + 96), blue = ImgLoad32(p + 100),
             alpha = ImgLoad32(p + 104);
    uint32_t fileFormat = GR_FORMATS;
    if (fourCc) {
        fileFormat = ImgFmtFromDxtFourCc(fourCc);
    } else if (pfFlags & DDPF_BUMPDUDV) {
        // The one signed layout accepted has 8 bits per component, with the first in the low byte.
        if (bitCount == 16 && red == 0xff && green == 0xff00)
            fileFormat = GR_FORMAT_VU_88;
    } else {
        bool alphaOnly = pfFlags & DDPF_ALPHA, luminance = pfFlags & DDPF_LUMINANCE;
        // Luminance is described by the red mask alone, and alpha-only files have no colour mask,
        // so whatever stands in the unused fields is dropped. The alpha mask counts only if a flag
        // declares it.
        ImgMasks masks = {alphaOnly || luminance ? 0 : blue, alphaOnly || luminance ? 0 : green,
                          alphaOnly ? 0 : red,
                          pfFlags & (DDPF_ALPHAPIXELS | DDPF_ALPHA) ? alpha : 0};
        fileFormat = ImgFmtFromMasks(masks, luminance ? 1 : 0);
        // The masks cannot tell these apart from other formats; the bit count can.
        if (fileFormat == GR_FORMAT_XRGB_8888 && bitCount == 24)
            fileFormat = GR_FORMAT_RGB_888;
        // A 32-bit luminance file without red or alpha masks is taken as one float per pixel.
        if (fileFormat == GR_FORMATS && luminance && bitCount == 32 && !masks.red && !masks.alpha)
            fileFormat = GR_FORMAT_R_32F;
    }
    if (fileFormat == GR_FORMATS)
        return false;

    uint32_t caps2 = ImgLoad32(p + 112);
    uint32_t fileKind = 0;
    if (caps2 & DDSCAPS2_CUBEMAP) {
        // A cube map must have all six faces, since ImgDdsReadCube copies six without asking which
        // are present.
        if ((caps2 & DDSCAPS2_ALL_FACES) != DDSCAPS2_ALL_FACES)
            return false;
        fileKind = 2;
    } else if (caps2 & DDSCAPS2_VOLUME) {
        fileKind = 1;
    }
    // As many levels as the data holds, for every face.
    Coord2u block;
    ImgFmtBlockSize(&block, fileFormat);
    uint32_t faces = fileKind == 2 ? 6 : 1;
    // The count is also limited to the levels an image of this size can have.
    uint32_t wanted =
        std::min(flags & DDSD_MIPMAPCOUNT ? mipCount : 1, ImgCalcLevelCount(fileDims));
    uint64_t available = bytes - (headerSize + 4);
    uint64_t used = 0;
    uint32_t count = 0;
    // Counts whole levels. For a flat image with levels of 256, 64, 16 and 4 bytes and 330 bytes
    // of data, 320 still fits but 336 does not, so two levels are reported. If not even level 0
    // fits, the file is refused.
    while (count < wanted) {
        uint64_t next = used + uint64_t(faces) * ImgCalcLevelSize(ImgFmtBitCount(fileFormat), block,
                                                                  fileDims, count);
        if (next > available)
            break;
        used = next;
        ++count;
    }
    if (!count)
        return false;
    *format = fileFormat;
    *dims = fileDims;
    *levels = count;
    *kind = fileKind;
    return true;
}

// Copies one image from the start of the data; for a cube map that is the first face. The caller
// must pass no palette, and each bits[level] must have room for that level's packed size.
uint32_t ImgDdsRead(const void* data, uint32_t bytes, uint32_t format, Coord2u dims,
                    uint32_t levels, uint8_t* const* bits, uint32_t* palette) {
    ASSERT(!palette);
    const uint8_t* p = static_cast<const uint8_t*>(data);
    uint64_t offset = DdsDataStart(p);
    for (uint32_t level = 0; level < levels; ++level) {
        uint32_t size = ImgCalcFormatLevelSize(format, dims, level);
        ASSERT(offset + size <= bytes);
        MemCopy(bits[level], p + offset, size);
        offset += size;
    }
    return 0;
}

// The offset runs on from one face to the next, so levels also decides where each face begins.
// Swapping the two loops would mix up faces and levels, as a face keeps all its levels together.
void ImgDdsReadCube(const void* data, uint32_t bytes, uint32_t format, Coord2u dims,
                    uint32_t levels, uint8_t** const* faces) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    uint64_t offset = DdsDataStart(p);
    for (uint32_t face = 0; face < 6; ++face)
        for (uint32_t level = 0; level < levels; ++level) {
            uint32_t size = ImgCalcFormatLevelSize(format, dims, level);
            ASSERT(offset + size <= bytes);
            MemCopy(faces[face][level], p + offset, size);
            offset += size;
        }
}

bool ImgWriteDds(const uint8_t* const* bits, const uint32_t*, uint32_t format, Coord2u dims,
                 uint32_t levels, TArray<uint8_t>* output) {
    uint32_t classes = ImgFmtClassify(format);
    if (classes & IMG_FMT_PALETTED)
        return false;
    Coord2u block;
    ImgFmtBlockSize(&block, format);
    // Added up in 64 bits and tested against the limit before it is narrowed for SetCount.
    uint64_t total = 128 + ImgCalcImageSize(ImgFmtBitCount(format), block, dims, levels);
    if (total > MAX_ALLOC)
        return false;
    output->SetCount(uint32_t(total));
    uint8_t* out = output->Ptr();
    // Only the header needs clearing, because the level copies fill the rest. The second caps
    // field stays 0, so the file reads back as a flat image.
    MemZero(out, 128);
    bool compressed = classes & IMG_FMT_COMPRESSED;
    // The added 1 is the caps bit, which the value 0x1006 does not contain; identification does
    // not ask for it.
    uint32_t flags = DDSD_REQUIRED | (compressed ? DDSD_LINEARSIZE | 1 : DDSD_PITCH | 1);
    if (levels > 1)
        flags |= DDSD_MIPMAPCOUNT;
    ImgStore32(out, DDS_MAGIC);
    ImgStore32(out + 4, DDS_HEADER_BYTES);
    ImgStore32(out + 8, flags);
    ImgStore32(out + 12, dims.y);
    ImgStore32(out + 16, dims.x);
    // Block formats give the byte size of all of level 0 here, the others the bytes of one row, as
    // the flag chosen above says.
    ImgStore32(out + 20, compressed ? ImgCalcFormatLevelSize(format, dims, 0)
                                    : dims.x * ImgFmtBitCount(format) / 8);
    ImgStore32(out + 28, levels > 1 ? levels : 0);
    ImgStore32(out + 76, 32);
    // The order of the tests matters: block formats first, then signed ones, then alpha without
    // colour or luminance. What remains combines its flags, so a format with luminance and alpha
    // sets both.
    uint32_t pfFlags;
    if (compressed)
        pfFlags = DDPF_FOURCC;
    else if (classes & IMG_FMT_SIGNED)
        pfFlags = DDPF_BUMPDUDV;
    else if ((classes & IMG_FMT_ALPHA) && !(classes & (IMG_FMT_COLOR | IMG_FMT_LUMINANCE)))
        pfFlags = DDPF_ALPHA;
    else
        pfFlags = (classes & IMG_FMT_COLOR ? DDPF_RGB : 0) |
                  (classes & IMG_FMT_LUMINANCE ? DDPF_LUMINANCE : 0) |
                  (classes & IMG_FMT_ALPHA ? DDPF_ALPHAPIXELS : 0);
    ImgStore32(out + 80, pfFlags);
    // The FourCC table is indexed from DXT1, so it must follow the order of the block formats. The
    // code is 0 for other formats, in line with the missing FourCC flag.
    ImgStore32(out + 84, compressed ? g_imgDxtFourCc[format - GR_FORMAT_DXT1] : 0);
    ImgStore32(out + 88, ImgFmtBitCount(format));
    ImgMasks masks;
    ImgFmtGetMasks(&masks, format);
    ImgStore32(out + 92, masks.red);
    ImgStore32(out + 96, masks.green);
    ImgStore32(out + 100, masks.blue);
    ImgStore32(out + 104, masks.alpha);
    ImgStore32(out + 108, DDSCAPS_TEXTURE | (levels > 1 ? DDSCAPS_MIPMAPPED : 0));
    size_t offset = 128;
    // These sizes must add up to the total used for the allocation.
    for (uint32_t level = 0; level < levels; ++level) {
        uint32_t size = ImgCalcFormatLevelSize(format, dims, level);
        MemCopy(out + offset, bits[level], size);
        offset += size;
    }
    return true;
}
