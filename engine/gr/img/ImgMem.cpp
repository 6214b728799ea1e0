// Image memory: one allocation holds the level-pointer table, the palette and the levels,
// smallest level first, so that adding or dropping the largest level moves nothing else.
#include <bit>
#include <algorithm>

#include "base/rtl/Assert.h"
#include "base/rtl/Math.h"
#include "base/rtl/Mem.h"
#include "engine/gr/img/Img.h"

namespace {

constexpr size_t PALETTE_BYTES = IMG_PALETTE_ENTRIES * 4;
// How many bytes a block may be larger than its computed layout and still pass validation.
constexpr size_t VALIDATE_SLACK = 4096;

// The mask works only for powers of two, hence the asserts. The sum is made in 64 bits so that a
// value near the 32-bit limit does not wrap before masking. For example 5 with multiple 4 gives 8
// & ~3 = 8, and 8 stays 8.
uint32_t ImgRoundUp(uint32_t value, uint32_t multiple) {
    ASSERT(multiple);
    ASSERT_TEXT(std::has_single_bit(multiple), "MathIsPow2(multiple)");
    return uint32_t((uint64_t(value) + multiple - 1) & ~uint64_t(multiple - 1));
}

size_t ImgAlign4(size_t value) {
    return (value + 3) & ~size_t(3);
}

// Each cube face starts with its table of level pointers, so a face's share of the block is
// rounded up to the pointers' alignment.
static size_t ImgCubeFaceBytes(size_t tableBytes, size_t levelBytes) {
    constexpr size_t align = alignof(uint8_t*);
    return (tableBytes + levelBytes + align - 1) & ~(align - 1);
}

// Zero levels asks for the full chain, and a request beyond the chain is cut to it: 8x8 has 4
// levels, so 0 and 9 both give 4, while 2 gives 2.
uint32_t ImgLevelsWanted(Coord2u dims, uint32_t levels) {
    uint32_t count = ImgCalcLevelCount(dims);
    if (levels && levels < count)
        count = levels;
    return count;
}

// The level count of a new block; the block size must be made of powers of two.
uint32_t ImgLevelsToAllocate(Coord2u blockSize, Coord2u dims, uint32_t levels) {
    ASSERT_TEXT(std::has_single_bit(blockSize.x), "MathIsPow2(blockSize.x)");
    ASSERT_TEXT(std::has_single_bit(blockSize.y), "MathIsPow2(blockSize.y)");
    uint32_t count = ImgLevelsWanted(dims, levels);
    ASSERT_TEXT(count, "levels");
    return count;
}

// Leaves room for the closing null and at least four spare pointers, so that ImgMemResizeBits can
// add levels without moving the pixels behind the table. 3 levels get 12 slots, 9 levels get 14.
uint32_t ImgLevelSlots(uint32_t levels) {
    return std::max(levels + 5, 12u);
}

}   // namespace

// Counts from the longer side. A side at least halfway from one power of two to the next counts as
// the next: 5 gives 3 levels like 4, while 6 gives 4 levels like 8.
uint32_t ImgCalcLevelCount(Coord2u dims) {
    uint32_t n = std::max(dims.x, dims.y);
    uint32_t high = MathHighBitPos(n);
    // The test of high keeps the shift by high - 1 from going negative when the longer side is 1.
    if (high && (n & (n - 1)) && (n & (1u << (high - 1))))
        return high + 2;
    return high + 1;
}

// Sides shrink to no less than 1 and are then rounded up to whole blocks; bitCount is per pixel,
// not per block. With 4 bits and 4x4 blocks, level 3 of a 16x16 image is 2x2, stored as 4x4, which
// takes 4 * 16 / 8 = 8 bytes.
uint32_t ImgCalcLevelSize(uint32_t bitCount, Coord2u blockSize, Coord2u dims, uint32_t level) {
    // Shifting a 32-bit value by 32 or more is undefined, so such levels are taken as 0 and raised
    // to 1.
    uint32_t width = std::max(1u, level < 32 ? dims.x >> level : 0);
    uint32_t height = std::max(1u, level < 32 ? dims.y >> level : 0);
    uint64_t storageX = ImgRoundUp(width, blockSize.x);
    uint64_t storageY = ImgRoundUp(height, blockSize.y);
    return uint32_t(uint64_t(bitCount) * storageX * storageY / 8);
}

uint32_t ImgCalcFormatLevelSize(uint32_t format, Coord2u dims, uint32_t level) {
    Coord2u block;
    ImgFmtBlockSize(&block, format);
    return ImgCalcLevelSize(ImgFmtBitCount(format), block, dims, level);
}

// Sums the bare level sizes, without the padding to 4 bytes that ImgMemCalcLayout adds, so it does
// not give the size of an allocated block.
uint64_t ImgCalcImageSize(uint32_t bitCount, Coord2u blockSize, Coord2u dims, uint32_t levels) {
    uint64_t total = 0;
    for (uint32_t level = 0; level < levels; ++level)
        total += ImgCalcLevelSize(bitCount, blockSize, dims, level);
    return total;
}

// Walks the levels exactly as ImgMemSetLevelPointers does; the two must change together or
// pointers will run past the allocation. With 8-byte pointers, 12 slots and an 8-bit 4x4 image of
// 3 levels, the table takes 96 bytes and the levels end at 100, 104 and 120, so levelBytes is 24.
void ImgMemCalcLayout(uint32_t bitCount, Coord2u blockSize, Coord2u dims, uint32_t levels,
                      uint32_t levelSlots, bool palette, size_t* tableBytes, size_t* paletteBytes,
                      size_t* levelBytes) {
    // At least one slot has to stay null, because ImgMemResizeBits counts the levels up to the
    // first null.
    ASSERT(levelSlots > levels);
    *tableBytes = size_t(levelSlots) * sizeof(uint8_t*);
    *paletteBytes = palette ? PALETTE_BYTES : 0;
    size_t start = *tableBytes + *paletteBytes;
    size_t offset = start;
    for (uint32_t level = levels; level-- > 0;)
        offset = ImgAlign4(offset + ImgCalcLevelSize(bitCount, blockSize, dims, level));
    *levelBytes = offset - start;
}

// offset is measured from the table itself, so the same code serves a plain block and a cube face.
// Level 0 comes last in memory.
void ImgMemSetLevelPointers(uint8_t** table, uint32_t bitCount, Coord2u blockSize, Coord2u dims,
                            uint32_t levels, uint32_t levelSlots, size_t offset) {
    uint8_t* base = reinterpret_cast<uint8_t*>(table);
    offset = ImgAlign4(offset);
    for (uint32_t level = levels; level-- > 0;) {
        table[level] = base + offset;
        offset = ImgAlign4(offset + ImgCalcLevelSize(bitCount, blockSize, dims, level));
    }
    // The nulls end the list for ImgMemResizeBits, and ImgMemCheckLevels insists on them in every
    // unused slot.
    for (uint32_t slot = levels; slot < levelSlots; ++slot)
        table[slot] = nullptr;
}

// The caller gets one allocation: the palette pointer leads into it and must not be freed by
// itself. Neither the palette nor the pixels are filled in here.
uint8_t** ImgMemAllocBits(uint32_t bitCount, Coord2u blockSize, Coord2u dims, uint32_t levels,
                          uint32_t** palette) {
    uint32_t count = ImgLevelsToAllocate(blockSize, dims, levels);
    uint32_t slots = ImgLevelSlots(count);
    size_t tableBytes, paletteBytes, levelBytes;
    ImgMemCalcLayout(bitCount, blockSize, dims, count, slots, palette != nullptr, &tableBytes,
                     &paletteBytes, &levelBytes);
    auto table = static_cast<uint8_t**>(MEMALLOC(tableBytes + paletteBytes + levelBytes, 0));
    ImgMemSetLevelPointers(table, bitCount, blockSize, dims, count, slots,
                           tableBytes + paletteBytes);
    if (palette)
        *palette = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(table) + tableBytes);
    return table;
}

// A paletted format gets room for a palette only if the caller passes somewhere to put its
// address; for other formats that pointer is set to null.
uint8_t** ImgMemAlloc(uint32_t format, Coord2u dims, uint32_t levels, uint32_t** palette) {
    Coord2u block;
    ImgFmtBlockSize(&block, format);
    bool paletted = ImgFmtClassify(format) & IMG_FMT_PALETTED;
    if (palette && !paletted)
        *palette = nullptr;
    return ImgMemAllocBits(ImgFmtBitCount(format), block, dims, levels,
                           paletted ? palette : nullptr);
}

// The block starts with six face pointers, followed by six equal shares, each with its own level
// table and levels. It is a single allocation, so the faces cannot be freed or resized one by one.
uint8_t*** ImgMemAllocCubeBits(uint32_t bitCount, Coord2u blockSize, Coord2u dims,
                               uint32_t levels) {
    uint32_t count = ImgLevelsToAllocate(blockSize, dims, levels);
    uint32_t slots = ImgLevelSlots(count);
    size_t tableBytes, paletteBytes, levelBytes;
    ImgMemCalcLayout(bitCount, blockSize, dims, count, slots, false, &tableBytes, &paletteBytes,
                     &levelBytes);
    ASSERT(!paletteBytes);
    size_t faceBytes = ImgCubeFaceBytes(tableBytes, levelBytes);
    auto faces = static_cast<uint8_t***>(MEMALLOC(6 * (faceBytes + sizeof(uint8_t*)), 0));
    uint8_t* base = reinterpret_cast<uint8_t*>(faces) + 6 * sizeof(uint8_t*);
    for (uint32_t face = 0; face < 6; ++face) {
        faces[face] = reinterpret_cast<uint8_t**>(base + face * faceBytes);
        ImgMemSetLevelPointers(faces[face], bitCount, blockSize, dims, count, slots, tableBytes);
    }
    return faces;
}

uint8_t*** ImgMemAllocCube(uint32_t format, Coord2u dims, uint32_t levels) {
    ASSERT(!(ImgFmtClassify(format) & IMG_FMT_PALETTED));
    Coord2u block;
    ImgFmtBlockSize(&block, format);
    return ImgMemAllocCubeBits(ImgFmtBitCount(format), block, dims, levels);
}

// dims are those of the new level 0. Growing keeps the old levels as the smallest ones and leaves
// the added larger ones unfilled; shrinking drops the largest. The block must have no palette. The
// result may be a new block, in which case the old one has been freed.
uint8_t** ImgMemResizeBits(uint8_t** block, uint32_t bitCount, Coord2u blockSize, Coord2u dims,
                           uint32_t levels) {
    uint32_t count = ImgLevelsWanted(dims, levels);
    ASSERT_TEXT(count, "levels");
    uint32_t prevLevels = 0;
    while (block[prevLevels])
        ++prevLevels;
    ASSERT(prevLevels);
    if (count == prevLevels)
        return block;

    uint8_t* base = reinterpret_cast<uint8_t*>(block);
    // Without a palette the smallest level follows the table directly, so its distance from the
    // start gives the slot count: 96 bytes with 8-byte pointers are 12 slots.
    size_t oldSlots = size_t(block[prevLevels - 1] - base) / sizeof(uint8_t*);
    // One slot more than the levels is needed for the closing null.
    if (oldSlots >= count + 1) {
        size_t tableBytes, paletteBytes, levelBytes;
        ImgMemCalcLayout(bitCount, blockSize, dims, count, uint32_t(oldSlots), false, &tableBytes,
                         &paletteBytes, &levelBytes);
        // Keeping the slot count keeps the surviving levels at their offsets, so an in-place
        // change of size needs only new pointers. Going from 2 levels to 3, the old level 0
        // becomes level 1 where it lies.
        if (MEMREALLOC(block, tableBytes + levelBytes, MEM_FLAG_INPLACE)) {
            ImgMemSetLevelPointers(block, bitCount, blockSize, dims, count, uint32_t(oldSlots),
                                   tableBytes);
            return block;
        }
    }
    uint8_t** fresh = ImgMemAllocBits(bitCount, blockSize, dims, count, nullptr);
    if (count > prevLevels) {
        // Old level k has the size of new level count - prevLevels + k, since dims describe the
        // enlarged image.
        for (uint32_t k = 0; k < prevLevels; ++k)
            MemCopy(fresh[count - prevLevels + k], block[k],
                    ImgCalcLevelSize(bitCount, blockSize, dims, count - prevLevels + k));
    } else {
        for (uint32_t i = 0; i < count; ++i)
            MemCopy(fresh[i], block[prevLevels - count + i],
                    ImgCalcLevelSize(bitCount, blockSize, dims, i));
    }
    MemFree(block);
    return fresh;
}

uint8_t** ImgMemResize(uint8_t** block, uint32_t format, Coord2u dims, uint32_t levels) {
    ASSERT(!(ImgFmtClassify(format) & IMG_FMT_PALETTED));
    Coord2u blockSize;
    ImgFmtBlockSize(&blockSize, format);
    return ImgMemResizeBits(block, ImgFmtBitCount(format), blockSize, dims, levels);
}

// Checks one level table against the layout for count levels whose table starts at base.
static bool ImgMemCheckLevels(uint8_t* const* table, const uint8_t* base, uint32_t bitCount,
                              Coord2u blockSize, Coord2u dims, uint32_t count, uint32_t slots,
                              size_t offset) {
    // Repeats the walk of ImgMemSetLevelPointers and compares instead of storing.
    offset = ImgAlign4(offset);
    for (uint32_t level = count; level-- > 0;) {
        if (table[level] != base + offset)
            return false;
        offset = ImgAlign4(offset + ImgCalcLevelSize(bitCount, blockSize, dims, level));
    }
    for (uint32_t slot = count; slot < slots; ++slot)
        if (table[slot])
            return false;
    return true;
}

// Recovers the slot count from the smallest level's address, computes the layout anew and compares
// sizes and pointers with it. palette matters only as null or not null; its address is not
// compared.
bool ImgMemValidate(uint8_t* const* block, uint32_t format, Coord2u dims, uint32_t levels,
                    const uint32_t* palette) {
    if (!block)
        return false;
    Coord2u blockSize;
    ImgFmtBlockSize(&blockSize, format);
    uint32_t bitCount = ImgFmtBitCount(format);
    uint32_t count = ImgLevelsWanted(dims, levels);
    size_t size = MemSize(block);
    // The block must be able to hold count pointers and a null before block[count - 1] is read.
    if (size <= (count + 1) * sizeof(uint8_t*))
        return false;
    bool withPalette = palette && (ImgFmtClassify(format) & IMG_FMT_PALETTED);
    const uint8_t* base = reinterpret_cast<const uint8_t*>(block);
    if (!count || block[count - 1] < base)
        return false;
    size_t tablePart = size_t(block[count - 1] - base) - (withPalette ? PALETTE_BYTES : 0);
    uint32_t slots = uint32_t(tablePart / sizeof(uint8_t*));
    // The comparison with size also rejects a tablePart that wrapped because the smallest level
    // lies less than a palette's length from the start.
    if (slots <= count || tablePart >= size)
        return false;
    size_t tableBytes, paletteBytes, levelBytes;
    ImgMemCalcLayout(bitCount, blockSize, dims, count, slots, withPalette, &tableBytes,
                     &paletteBytes, &levelBytes);
    size_t total = tableBytes + paletteBytes + levelBytes;
    if (size < total || size > total + VALIDATE_SLACK)
        return false;
    return ImgMemCheckLevels(block, base, bitCount, blockSize, dims, count, slots,
                             tableBytes + paletteBytes);
}

bool ImgMemValidateCubeBits(uint8_t** const* block, uint32_t bitCount, Coord2u blockSize,
                            Coord2u dims, uint32_t levels) {
    if (!block)
        return false;
    uint32_t count = ImgLevelsWanted(dims, levels);
    size_t size = MemSize(block);
    // Six face pointers plus the first face's count levels and closing null make count + 7
    // pointers, the least that the reads below need.
    if (!count || size <= (count + 7) * sizeof(uint8_t*))
        return false;
    const uint8_t* base = reinterpret_cast<const uint8_t*>(block);
    const uint8_t* face0 = reinterpret_cast<const uint8_t*>(block[0]);
    // Checked before block[0] is followed, so that the first table is read inside the block.
    if (face0 != base + 6 * sizeof(uint8_t*))
        return false;
    uint8_t* smallest = block[0][count - 1];
    if (smallest < face0)
        return false;
    // Face 0 supplies the slot count for all six faces, as ImgMemAllocCubeBits gives them the same
    // layout.
    uint32_t slots = uint32_t(size_t(smallest - face0) / sizeof(uint8_t*));
    if (slots <= count)
        return false;
    size_t tableBytes, paletteBytes, levelBytes;
    ImgMemCalcLayout(bitCount, blockSize, dims, count, slots, false, &tableBytes, &paletteBytes,
                     &levelBytes);
    size_t faceBytes = ImgCubeFaceBytes(tableBytes, levelBytes);
    size_t total = 6 * faceBytes + 6 * sizeof(uint8_t*);
    if (size < total || size > total + VALIDATE_SLACK)
        return false;
    for (uint32_t face = 0; face < 6; ++face) {
        const uint8_t* start = base + 6 * sizeof(uint8_t*) + face * faceBytes;
        if (reinterpret_cast<const uint8_t*>(block[face]) != start)
            return false;
        if (!ImgMemCheckLevels(block[face], start, bitCount, blockSize, dims, count, slots,
                               tableBytes))
            return false;
    }
    return true;
}

bool ImgMemValidateCube(uint8_t** const* block, uint32_t format, Coord2u dims, uint32_t levels) {
    Coord2u blockSize;
    ImgFmtBlockSize(&blockSize, format);
    return ImgMemValidateCubeBits(block, ImgFmtBitCount(format), blockSize, dims, levels);
}
