// Image flips in place: one flipper per (pixel kind, flip x, flip y). Uncompressed pixels move as
// 1- to 4-byte groups; DXT blocks move as wholes and have their index fields rearranged, so the
// decoded result is bit-exact. Levels that are not whole blocks in a flipped direction take the
// way through an ARGB 8888 scratch image.
#include <algorithm>
#include <utility>

#include "base/rtl/Assert.h"
#include "base/rtl/Math.h"
#include "base/rtl/Mem.h"
#include "engine/gr/img/Img.h"
#include "engine/gr/img/ImgInt.h"

namespace {

// Mirrors the levels of a mip chain in place, choosing for the pixel kind and flip pair one of the
// flipper objects held in a small registry. ImgRegisterFlippers creates them and each adds itself
// in its constructor; outside lookups call ImgInit first, so the registry is full before it is
// read. ImgFlip walks the levels from the largest down by up to three routes: whole-block flips,
// index moves inside a single block, and a decode, flip and encode through scratch memory. Block
// flips reuse the pixel flipper by treating a block as one wide pixel.
constexpr uint32_t FLIPPER_SLOTS = 24;
// Three flip pairs times eight kinds (four bit counts, four DXT kinds) fill the 24 slots exactly,
// so one more kind needs three more slots.
const ImgFlipper* s_flippers[FLIPPER_SLOTS];
uint32_t s_flipperCount;

// Only a quick filter ahead of the full comparison in ImgFlipLookup: the flags are added, so kind
// 0 flipped in x alone and in y alone both hash to 1.
uint32_t ImgFlipHash(uint32_t kind, bool flipX, bool flipY) {
    return (uint32_t(flipY) + uint32_t(flipX)) ^ (kind << 2) ^
           (kind >= 8 ? MathHighBitPos(kind) : 0);
}

// The index fields of one block half: bits of width `field` per pixel, pixel 0 lowest, in the
// `bytes` little-endian bytes at `offset`.
struct FlipHalf {
    uint32_t offset, bytes, field;
};

// The halves whose fields a flip moves, by DXT kind (endpoints never move).
void FlipHalves(uint32_t kind, FlipHalf* halves, uint32_t* count) {
    const FlipHalf color = {4, 4, 2};
    switch (kind) {
        case 0:
            halves[0] = color;
            *count = 1;
            break;
        case 1:
            halves[0] = {0, 8, 4};
            halves[1] = {12, 4, 2};
            *count = 2;
            break;
        case 2:
            // Two alpha endpoint bytes come first, then 16 indices of 3 bits, which is 48 bits or
            // 6 bytes; the colour half starts at byte 8, its indices at 12.
            halves[0] = {2, 6, 3};
            halves[1] = {12, 4, 2};
            *count = 2;
            break;
        case 3:
            halves[0] = {2, 6, 3};
            *count = 1;
            break;
        default:
            ASSERT_NO_CASE(kind);
            *count = 0;
            break;
    }
}

// Moves the fields of the pixels inside w x h: (x, y) to its mirrored place; the fields of
// pixels outside the region keep theirs.
void FlipInBlock(uint8_t* block, uint32_t kind, Coord2u dims, bool flipX, bool flipY) {
    // Each side must be 1 to 4, because pixels are numbered 4 * y + x within one block.
    ASSERT(dims.x);
    ASSERT(dims.y);
    FlipHalf halves[2];
    uint32_t count;
    FlipHalves(kind, halves, &count);
    for (uint32_t h = 0; h < count; ++h) {
        const FlipHalf& half = halves[h];
        uint64_t value = 0;
        for (uint32_t b = 0; b < half.bytes; ++b)
            value |= uint64_t(block[half.offset + b]) << (8 * b);
        // Fields are read from value and written to result, so a move never picks up a field that
        // an earlier move has replaced.
        uint64_t mask = (uint64_t(1) << half.field) - 1, result = value;
        for (uint32_t y = 0; y < dims.y; ++y)
            for (uint32_t x = 0; x < dims.x; ++x) {
                uint32_t from = 4 * y + x;
                // With 2 x 2 pixels and flipX alone, fields 0 and 1 change places, as do 4 and 5,
                // and the other twelve stay.
                uint32_t to = 4 * (flipY ? dims.y - 1 - y : y) + (flipX ? dims.x - 1 - x : x);
                uint64_t field = (value >> (from * half.field)) & mask;
                result = (result & ~(mask << (to * half.field))) | (field << (to * half.field));
            }
        for (uint32_t b = 0; b < half.bytes; ++b)
            block[half.offset + b] = uint8_t(result >> (8 * b));
    }
}

void FlipSwapBytes(uint8_t* a, uint8_t* b, uint32_t bytes) {
    for (uint32_t i = 0; i < bytes; ++i)
        std::swap(a[i], b[i]);
}

// Reverses count groups of `bytes` bytes in place.
void FlipReverse(uint8_t* row, uint32_t count, uint32_t bytes) {
    // A count of 0 wraps j to the largest uint32_t, and j < count then ends the loop at once. An
    // odd count leaves the middle group in place.
    for (uint32_t i = 0, j = count - 1; i < j && j < count; ++i, --j)
        FlipSwapBytes(row + size_t(i) * bytes, row + size_t(j) * bytes, bytes);
}

// Exchanges row a read forwards with row b read backwards.
void FlipCrossRows(uint8_t* a, uint8_t* b, uint32_t count, uint32_t bytes) {
    // The rows must differ: if a were b, each pair would be swapped twice and end up where it
    // began.
    for (uint32_t i = 0; i < count; ++i)
        FlipSwapBytes(a + size_t(i) * bytes, b + size_t(count - 1 - i) * bytes, bytes);
}

class CImgPixelFlipper : public ImgFlipper {
public:
    using ImgFlipper::ImgFlipper;
    void Flip(uint8_t* bits, Coord2u dims, uint32_t pitch) const override {
        uint32_t bytes = kind / 8;
        if (!flipY) {
            for (uint32_t y = 0; y < dims.y; ++y)
                FlipReverse(bits + size_t(y) * pitch, dims.x, bytes);
            return;
        }
        // Rows are paired from the outside inwards, and only dims.x * bytes of each are touched,
        // so padding up to the pitch keeps its content.
        for (uint32_t y = 0, z = dims.y - 1; y < z; ++y, --z) {
            uint8_t* a = bits + size_t(y) * pitch;
            uint8_t* b = bits + size_t(z) * pitch;
            if (flipX)
                FlipCrossRows(a, b, dims.x, bytes);
            else
                FlipSwapBytes(a, b, dims.x * bytes);
        }
        // The loop above leaves the middle row of an odd height unpaired (row 2 of 5); it stays in
        // place for a y flip but still has to be reversed for x.
        if (flipX && (dims.y & 1))
            FlipReverse(bits + size_t(dims.y / 2) * pitch, dims.x, bytes);
    }
};

class CImgBlockFlipper : public ImgFlipper {
public:
    using ImgFlipper::ImgFlipper;
    void Flip(uint8_t* bits, Coord2u dims, uint32_t pitch) const override {
        // A partial block is allowed only in a direction that is not flipped; mirrored, its unused
        // pixels would land inside the image.
        if (flipX)
            ASSERT(!(dims.x % DXT_BLOCK_CX));
        if (flipY)
            ASSERT(!(dims.y % DXT_BLOCK_CY));
        uint32_t blockBytes = kind == 0 || kind == 3 ? 8 : 16;
        uint32_t columns = (dims.x + DXT_BLOCK_CX - 1) / DXT_BLOCK_CX;
        uint32_t rows = (dims.y + DXT_BLOCK_CY - 1) / DXT_BLOCK_CY;
        // A block of 8 or 16 bytes passes as a pixel of 64 or 128 bits. The object is a local, so
        // it must stay out of the registry, which keeps bare pointers.
        CImgPixelFlipper blocks(blockBytes * 8, flipX, flipY, false);
        blocks.Flip(bits, {columns, rows}, pitch);
        // The blocks are now in their mirrored places, but the pixels inside each still have the
        // old order.
        for (uint32_t r = 0; r < rows; ++r)
            for (uint32_t c = 0; c < columns; ++c)
                FlipInBlock(bits + size_t(r) * pitch + size_t(c) * blockBytes, kind, {4, 4}, flipX,
                            flipY);
    }
};

// The DXT kind of a block format.
uint32_t ImgFlipKind(uint32_t format) {
    switch (format) {
        case GR_FORMAT_DXT1:
            return 0;
        case GR_FORMAT_DXT2:
        case GR_FORMAT_DXT3:
            return 1;
        case GR_FORMAT_DXT4:
        case GR_FORMAT_DXT5:
        case GR_FORMAT_DXTL:
            return 2;
        case GR_FORMAT_DXTA:
            return 3;
        default:
            ASSERT_NO_CASE(format);
            return 0;
    }
}

const ImgFlipper* ImgFlipLookup(uint32_t kind, bool flipX, bool flipY) {
    uint32_t hash = ImgFlipHash(kind, flipX, flipY);
    for (uint32_t i = 0; i < s_flipperCount; ++i) {
        const ImgFlipper* flipper = s_flippers[i];
        if (flipper->hash == hash && flipper->kind == kind && flipper->flipX == flipX &&
            flipper->flipY == flipY)
            return flipper;
    }
    return nullptr;
}

}   // namespace

ImgFlipper::ImgFlipper(uint32_t kind, bool flipX, bool flipY, bool registered)
    : kind(kind), flipX(flipX), flipY(flipY), hash(ImgFlipHash(kind, flipX, flipY)) {
    if (!registered)
        return;
    // Calls ImgFlipLookup and not ImgFlipFindFlipper, which would enter ImgInit again from within
    // the registration that ImgInit runs.
    ASSERT(s_flipperCount < FLIPPER_SLOTS && !ImgFlipLookup(kind, flipX, flipY));
    s_flippers[s_flipperCount++] = this;
}

void ImgRegisterFlippers() {
    // Bit 0 of flips is x and bit 1 is y; 0 is left out because ImgFlip returns early when nothing
    // is flipped.
    for (uint32_t flips = 1; flips < 4; ++flips) {
        bool flipX = flips & 1, flipY = flips & 2;
        for (uint32_t kind : {8u, 16u, 24u, 32u})
            new CImgPixelFlipper(kind, flipX, flipY, true);   // lives as long as the program
        for (uint32_t kind = 0; kind < 4; ++kind)
            new CImgBlockFlipper(kind, flipX, flipY, true);
    }
}

const ImgFlipper* ImgFlipFindFlipper(uint32_t kind, bool flipX, bool flipY) {
    ImgInit();
    return ImgFlipLookup(kind, flipX, flipY);
}

uint32_t ImgFlipRegisteredCount() {
    ImgInit();
    return s_flipperCount;
}

void ImgFlip(uint8_t* const* bits, uint32_t format, uint32_t width, uint32_t height,
             uint32_t levels, bool flipX, bool flipY) {
    if (!flipX && !flipY)
        return;
    Coord2u block;
    ImgFmtBlockSize(&block, format);
    uint32_t bitCount = ImgFmtBitCount(format);
    bool compressed = ImgFmtClassify(format) & IMG_FMT_COMPRESSED;
    uint32_t kind = compressed ? ImgFlipKind(format) : bitCount;
    const ImgFlipper* fullFlip = ImgFlipFindFlipper(kind, flipX, flipY);
    ASSERT(fullFlip);
    Coord2u dims = {width, height};
    // Runs in the loop headers together with ++level, so after a break dims still describes the
    // level the next loop starts with.
    auto halve = [&] { dims = {std::max(1u, dims.x / 2), std::max(1u, dims.y / 2)}; };
    uint32_t level = 0;
    for (; level < levels; ++level, halve()) {
        // Uncompressed formats have 1 x 1 blocks, never break here and finish in this loop.
        if ((flipX && dims.x % block.x) || (flipY && dims.y % block.y))
            break;
        // Rounds the width up to whole blocks: DXT1 at width 6 gives 8 * 4 * 4 / 8 = 16 bytes, two
        // blocks of 8.
        uint32_t pitch = (dims.x + block.x - 1) / block.x * block.x * bitCount * block.y / 8;
        fullFlip->Flip(bits[level], dims, pitch);
    }
    // Once a level fits in one block all smaller ones do too, so this loop then finishes the
    // chain. A 16 x 16 chain does 16, 8 and 4 above, and 2 and 1 here.
    if (compressed)
        for (; level < levels && dims.x <= DXT_BLOCK_CX && dims.y <= DXT_BLOCK_CY; ++level, halve())
            FlipInBlock(bits[level], kind, dims, flipX, flipY);
    if (level == levels)
        return;
    const ImgFlipper* bufferedFlip = ImgFlipFindFlipper(32, flipX, flipY);
    ASSERT(bufferedFlip);
    // Reached when the level that stopped the first loop is larger than a block. A 12 x 12 chain
    // flipped both ways stops at 6 x 6, and that level, 3 x 3 and 1 x 1 share this buffer of 144
    // bytes.
    uint8_t* scratch =
        static_cast<uint8_t*>(MEMALLOC(size_t(dims.x) * dims.y * 4, 0));   // the largest level left
    for (; level < levels; ++level, halve()) {
        uint8_t* const scratchLevels[1] = {scratch};
        ImgBlt(scratchLevels, nullptr, GR_FORMAT_ARGB_8888, nullptr, bits + level, nullptr, format,
               nullptr, dims, 1, 0, nullptr);
        bufferedFlip->Flip(scratch, dims, dims.x * 4);
        ImgBlt(bits + level, nullptr, format, nullptr, scratchLevels, nullptr, GR_FORMAT_ARGB_8888,
               nullptr, dims, 1, 0, nullptr);
    }
    MemFree(scratch);
}
