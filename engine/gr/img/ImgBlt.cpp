// Image blitting: the blitter registry, the choice between one direct blitter and two passes
// through ARGB 8888, and the two drivers that walk the mip levels. The rectangle driver keeps
// the smaller levels exact while source and destination stay in phase, and rebuilds the rest
// from the level above with the mip filters.
#include <bit>
#include <algorithm>
#include <mutex>

#include "base/rtl/Assert.h"
#include "base/rtl/Math.h"
#include "base/rtl/Mem.h"
#include "engine/gr/img/Img.h"
#include "engine/gr/img/ImgInt.h"

namespace {

// Flag combinations index the table directly, so a value of 8 or more has no slot: registration
// asserts on it and lookup returns null.
constexpr uint32_t FLAG_KEYS = 8;
// Static storage starts out null, and a null slot means that no direct blitter exists for that
// format pair and flag set, which is how ImgBltFindPasses learns it needs two passes.
const ImgBlitter* s_blitterTable[GR_FORMATS][GR_FORMATS][FLAG_KEYS];
uint32_t s_blitterCount;

// Adapts a plain function to the virtual interface. The base constructor files the object in the
// table, so creating one is all it takes to register the function.
class CImgBltFn : public ImgBlitter {
public:
    CImgBltFn(uint32_t destFormat, uint32_t sourceFormat, uint32_t bltFlags, FImgBlt fn)
        : ImgBlitter(destFormat, sourceFormat, bltFlags), m_fn(fn) {}
    void Blt(uint8_t* destBits, const uint32_t* destPalette, const uint8_t* destInverse,
             uint32_t destPitch, const uint8_t* sourceBits, const uint32_t* sourcePalette,
             uint32_t sourcePitch, const Coord2u* dims) const override {
        m_fn(destBits, destPalette, destInverse, destPitch, sourceBits, sourcePalette, sourcePitch,
             dims);
    }

private:
    FImgBlt m_fn;
};

// A position in blocks at the current level: integer part plus num / den.
struct BlockPos {
    uint32_t whole;
    uint32_t num = 0;
    uint32_t den = 1;

    // First block that starts at or after the position. A block covered only in part cannot be
    // copied whole, so the drivers begin at this one.
    uint32_t RoundedUp() const { return whole + (num ? 1 : 0); }
    // Distance from the position to RoundedUp(), in units of 1 / den; zero when the position is
    // already on a block boundary.
    uint32_t Remainder() const { return num ? den - num : 0; }
    // Divides the position by two without losing the fraction; num stays below den and den stays a
    // power of two. Starting from 5: whole 2, 1/2 (2.5), then whole 1, 1/4 (1.25), then whole 0,
    // 5/8 (0.625).
    void Halve() {
        if (whole & 1) {
            num += den;
            den *= 2;
        } else if (num) {
            den *= 2;
        }
        whole >>= 1;
    }
};

// Runs one level's region through one or two passes.
struct PassPair {
    // With two null, this blitter goes straight from source to destination. Otherwise it writes
    // ARGB 8888 into intermediate and two finishes the job from there.
    const ImgBlitter* one;
    const ImgBlitter* two;
    uint8_t* intermediate;
};

// The intermediate image is packed to the region's own width, dims.x * 4 bytes a row, so one
// buffer sized for the largest region serves the smaller levels too. Palettes belong to the outer
// ends: the first pass gets no destination palette and the second no source palette.
void ImgBltRunPasses(const PassPair& passes, uint8_t* dest, const uint32_t* destPalette,
                     const uint8_t* inverse, uint32_t destPitch, const uint8_t* source,
                     const uint32_t* sourcePalette, uint32_t sourcePitch, const Coord2u& dims) {
    if (!passes.two) {
        passes.one->Blt(dest, destPalette, inverse, destPitch, source, sourcePalette, sourcePitch,
                        &dims);
        return;
    }
    passes.one->Blt(passes.intermediate, nullptr, nullptr, dims.x * 4, source, sourcePalette,
                    sourcePitch, &dims);
    passes.two->Blt(dest, destPalette, inverse, destPitch, passes.intermediate, nullptr, dims.x * 4,
                    &dims);
}

// Rebuilds a rectangle of one level from the level above it, which must already hold its final
// pixels. The rectangle is in blocks of the level being written, must not be empty, and cannot be
// on level 0.
void ImgBltRegenerateRect(uint8_t* const* destBits, uint32_t destFormat, Coord2u destDims,
                          const uint32_t* destPitches, Coord2u block, uint32_t bytesPerBlock,
                          const ImgRect& rect, uint32_t level) {
    ASSERT_TEXT(std::has_single_bit(destDims.x), "MathIsPow2(destDims.x)");
    ASSERT_TEXT(std::has_single_bit(destDims.y), "MathIsPow2(destDims.y)");
    ASSERT(rect.x1 > rect.x0);
    ASSERT(rect.y1 > rect.y0);
    ASSERT(level);
    // One block here covers two by two blocks in the parent, so the parent offset is twice the
    // child's block offset, taken with the parent's pitch.
    uint8_t* parent = destBits[level - 1] + 2 * (size_t(rect.y0) * destPitches[level - 1] +
                                                 size_t(rect.x0) * bytesPerBlock);
    uint8_t* child =
        destBits[level] + size_t(rect.y0) * destPitches[level] + size_t(rect.x0) * bytesPerBlock;
    Coord2u parentDims = {2 * (rect.x1 - rect.x0) * block.x, 2 * (rect.y1 - rect.y0) * block.y};
    // A level smaller than a block still occupies a whole one, so the doubled size can exceed the
    // parent's real size. With 4 pixel blocks, width 8 and level 2, one block gives 8 pixels, but
    // the parent is 8 >> 1 = 4 wide, and 4 is used.
    if ((uint64_t(parentDims.x) << (level - 1)) > destDims.x)
        parentDims.x = std::max(1u, destDims.x >> (level - 1));
    if ((uint64_t(parentDims.y) << (level - 1)) > destDims.y)
        parentDims.y = std::max(1u, destDims.y >> (level - 1));
    // The mip builder sees a chain of just two entries, the parent region and the child region,
    // with the pitches of the full levels so that rows still step correctly.
    uint8_t* const levels[2] = {parent, child};
    const uint32_t pitches[2] = {destPitches[level - 1], destPitches[level]};
    ImgMipBuild(levels, destFormat, parentDims, pitches, 1, 2);
}

// The palette of a format that is not paletted is ignored; a paletted format needs its own.
void ImgBltCheckPalettes(uint32_t destFormat, const uint32_t** destPalette, uint32_t sourceFormat,
                         const uint32_t** sourcePalette) {
    // Clearing also steers the choice of passes: the drivers compare the two pointers, and two
    // nulls count as equal palettes, which lets unpaletted copies within one format use a direct
    // blitter.
    if (!(ImgFmtClassify(destFormat) & IMG_FMT_PALETTED))
        *destPalette = nullptr;
    else
        ASSERT_TEXT(*destPalette, "destPalette");
    if (!(ImgFmtClassify(sourceFormat) & IMG_FMT_PALETTED))
        *sourcePalette = nullptr;
    else
        ASSERT_TEXT(*sourcePalette, "sourcePalette");
}

}   // namespace

// Construction is registration: the table keeps this pointer without owning it, so the object must
// outlive each lookup that can return it.
ImgBlitter::ImgBlitter(uint32_t destFormat, uint32_t sourceFormat, uint32_t bltFlags)
    : destFormat(destFormat), sourceFormat(sourceFormat), bltFlags(bltFlags) {
    ASSERT(destFormat < GR_FORMATS && sourceFormat < GR_FORMATS && bltFlags < FLAG_KEYS);
    ASSERT(!s_blitterTable[destFormat][sourceFormat][bltFlags]);   // each key registers once
    s_blitterTable[destFormat][sourceFormat][bltFlags] = this;
    ++s_blitterCount;
}

void ImgBltRegister(uint32_t destFormat, uint32_t sourceFormat, uint32_t bltFlags, FImgBlt fn) {
    new CImgBltFn(destFormat, sourceFormat, bltFlags, fn);   // lives as long as the program
}

// Runs the table checks and the registrations once, whichever thread arrives first. The
// registration functions must not call ImgBltFindBlitter or ImgBltRegisteredCount, since those
// come back here and would enter the same once_flag again while it is still running.
void ImgInit() {
    static std::once_flag s_once;
    std::call_once(s_once, [] {
        ImgCheckPrecTable();
        ImgCheckBlendTables();
        ImgRegisterPixelBlitters();
        ImgRegisterDxtDecoders();
        ImgRegisterDxtEncoders();
        ImgRegisterMipFilters();
        ImgRegisterAdjusters();
        ImgRegisterUnpackers();
        ImgRegisterFlippers();
    });
}

// Null covers both arguments out of range and a valid key that nobody registered, so callers must
// test the result.
const ImgBlitter* ImgBltFindBlitter(uint32_t destFormat, uint32_t sourceFormat, uint32_t bltFlags) {
    ImgInit();
    if (destFormat >= GR_FORMATS || sourceFormat >= GR_FORMATS || bltFlags >= FLAG_KEYS)
        return nullptr;
    return s_blitterTable[destFormat][sourceFormat][bltFlags];
}

uint32_t ImgBltRegisteredCount() {
    ImgInit();
    return s_blitterCount;
}

// A copy within one format is not sent direct when the palettes differ, since the same index would
// then name another colour; it is resolved to ARGB 8888 and matched again. The flags go to the
// second pass alone, because that is the one that touches the real destination.
void ImgBltFindPasses(uint32_t destFormat, uint32_t sourceFormat, uint32_t bltFlags,
                      bool palettesEqual, const ImgBlitter** passOne, const ImgBlitter** passTwo) {
    if (destFormat != sourceFormat || (bltFlags & GR_BLT_BLEND) || palettesEqual) {
        if (const ImgBlitter* direct = ImgBltFindBlitter(destFormat, sourceFormat, bltFlags)) {
            *passOne = direct;
            *passTwo = nullptr;
            return;
        }
    }
    *passOne = ImgBltFindBlitter(GR_FORMAT_ARGB_8888, sourceFormat, 0);
    *passTwo = ImgBltFindBlitter(destFormat, GR_FORMAT_ARGB_8888, bltFlags);
    ASSERT(*passOne);
    ASSERT(*passTwo);
}

// A pitch is the bytes in one row of blocks, not of pixels. Width 10 with 4x4 blocks at 4 bits a
// pixel rounds to 12, giving 12 * 4 * 4 / 8 = 24 bytes, or three 8 byte blocks; the next level,
// width 5, rounds to 8 and gives 16.
void ImgBltCalcPitches(uint32_t format, uint32_t width, uint32_t levels, uint32_t* pitches) {
    Coord2u block;
    ImgFmtBlockSize(&block, format);
    ASSERT_TEXT(block.x, "multiple");
    ASSERT_TEXT(std::has_single_bit(block.x), "MathIsPow2(multiple)");
    uint32_t bits = ImgFmtBitCount(format);
    for (uint32_t level = 0; level < levels; ++level) {
        // Rounding with a mask is right only for a power of two, hence the assertion on the block
        // width above.
        uint32_t rounded = (width + block.x - 1) & ~(block.x - 1);
        pitches[level] = rounded * block.y * bits / 8;
        width = std::max(1u, width >> 1);
    }
}

// Copies each level from the source level of the same number, so both images share dims and
// nothing is filtered. Null pitches mean tightly packed levels, and passes, if given, receives 1
// or 2.
void ImgBlt(uint8_t* const* destBits, const uint32_t* destPalette, uint32_t destFormat,
            const uint32_t* destPitches, const uint8_t* const* sourceBits,
            const uint32_t* sourcePalette, uint32_t sourceFormat, const uint32_t* sourcePitches,
            Coord2u dims, uint32_t levels, uint32_t bltFlags, uint32_t* passes) {
    ImgBltCheckPalettes(destFormat, &destPalette, sourceFormat, &sourcePalette);
    ASSERT(levels < MAX_LEVEL_COUNT);

    uint32_t destPitchTable[MAX_LEVEL_COUNT];
    uint32_t sourcePitchTable[MAX_LEVEL_COUNT];
    if (!destPitches) {
        ImgBltCalcPitches(destFormat, dims.x, levels, destPitchTable);
        destPitches = destPitchTable;
    }
    if (!sourcePitches) {
        ImgBltCalcPitches(sourceFormat, dims.x, levels, sourcePitchTable);
        sourcePitches = sourcePitchTable;
    }

    PassPair pair = {};
    ImgBltFindPasses(destFormat, sourceFormat, bltFlags, destPalette == sourcePalette, &pair.one,
                     &pair.two);
    // Sized for level 0, the largest, and reused by the rest.
    size_t intermediateBytes = size_t(dims.y) * dims.x * 4;
    if (pair.two && intermediateBytes)
        pair.intermediate = static_cast<uint8_t*>(MEMALLOC(intermediateBytes, 0));
    uint8_t* inverse = destPalette ? ImgPalCreateInverse(destPalette) : nullptr;

    for (uint32_t level = 0; level < levels; ++level) {
        // The shorter side reaches one pixel first and stays there: 8x2 becomes 4x1, then 2x1,
        // then 1x1.
        Coord2u levelDims = {std::max(1u, dims.x >> level), std::max(1u, dims.y >> level)};
        ASSERT(destBits[level]);
        ASSERT(sourceBits[level]);
        ImgBltRunPasses(pair, destBits[level], destPalette, inverse, destPitches[level],
                        sourceBits[level], sourcePalette, sourcePitches[level], levelDims);
    }

    if (inverse)
        ImgPalDestroyInverse(inverse);
    if (passes)
        *passes = pair.two ? 2 : 1;
    if (pair.intermediate)
        MemFree(pair.intermediate);
}

// Level 0 is copied exactly. On each further level the whole blocks inside the region are copied
// and the partly covered ones around them are rebuilt from the level above. Once the two block
// grids no longer line up, the remaining levels are rebuilt entirely.
void ImgBltRect(uint8_t* const* destBits, const uint32_t* destPalette, uint32_t destFormat,
                Coord2u destPos, Coord2u destDims, const uint32_t* destPitches,
                const uint8_t* const* sourceBits, const uint32_t* sourcePalette,
                uint32_t sourceFormat, const ImgRect& sourceRect, Coord2u sourceDims,
                const uint32_t* sourcePitches, uint32_t levels, uint32_t bltFlags,
                uint32_t* passes) {
    ImgBltCheckPalettes(destFormat, &destPalette, sourceFormat, &sourcePalette);
    ASSERT_TEXT(std::has_single_bit(destDims.x), "MathIsPow2(destDims.x)");
    ASSERT_TEXT(std::has_single_bit(destDims.y), "MathIsPow2(destDims.y)");
    ASSERT_TEXT(std::has_single_bit(sourceDims.x), "MathIsPow2(sourceDims.x)");
    ASSERT_TEXT(std::has_single_bit(sourceDims.y), "MathIsPow2(sourceDims.y)");
    ASSERT(destPos.x <= destDims.x);
    ASSERT(destPos.y <= destDims.y);
    ASSERT(sourceRect.x0 <= sourceDims.x);
    ASSERT(sourceRect.y0 <= sourceDims.y);
    ASSERT(sourceRect.x1 >= sourceRect.x0);
    ASSERT(sourceRect.y1 >= sourceRect.y0);
    // Preserving both halves would leave nothing to write, and each flag needs a destination
    // format that has the half it protects.
    ASSERT(!(bltFlags & GR_BLT_PRESERVE_DEST_RGB) || !(bltFlags & GR_BLT_PRESERVE_DEST_ALPHA));
    ASSERT(!(bltFlags & GR_BLT_PRESERVE_DEST_RGB) || (ImgFmtClassify(destFormat) & IMG_FMT_COLOR));
    ASSERT(!(bltFlags & GR_BLT_PRESERVE_DEST_ALPHA) ||
           (ImgFmtClassify(destFormat) & IMG_FMT_ALPHA));

    Coord2u destBlock, sourceBlock;
    ImgFmtBlockSize(&destBlock, destFormat);
    ImgFmtBlockSize(&sourceBlock, sourceFormat);
    uint32_t dsx = MathHighBitPos(destBlock.x), dsy = MathHighBitPos(destBlock.y);
    uint32_t ssx = MathHighBitPos(sourceBlock.x), ssy = MathHighBitPos(sourceBlock.y);
    uint32_t destBlockMaskX = destBlock.x - 1, destBlockMaskY = destBlock.y - 1;
    uint32_t sourceBlockMaskX = sourceBlock.x - 1, sourceBlockMaskY = sourceBlock.y - 1;
    uint32_t destBytesPerBlock = (ImgFmtBitCount(destFormat) << (dsx + dsy)) / 8;
    uint32_t sourceBytesPerBlock = (ImgFmtBitCount(sourceFormat) << (ssx + ssy)) / 8;
    ASSERT(!(destDims.x & destBlockMaskX));
    ASSERT(!(destDims.y & destBlockMaskY));
    ASSERT(!(sourceDims.x & sourceBlockMaskX));
    ASSERT(!(sourceDims.y & sourceBlockMaskY));

    // Clips the size to what fits in the destination; the block alignment asserted below applies
    // to the clipped rectangle.
    uint32_t w = std::min(sourceRect.x1 - sourceRect.x0, destDims.x - destPos.x);
    uint32_t h = std::min(sourceRect.y1 - sourceRect.y0, destDims.y - destPos.y);
    ImgRect destRect = {destPos.x, destPos.y, destPos.x + w, destPos.y + h};
    ASSERT(levels);
    ASSERT(!(destRect.x0 & destBlockMaskX));
    ASSERT(!(destRect.y0 & destBlockMaskY));
    ASSERT(!(destRect.x1 & destBlockMaskX));
    ASSERT(!(destRect.y1 & destBlockMaskY));
    ASSERT(!(sourceRect.x0 & sourceBlockMaskX));
    ASSERT(!(sourceRect.y0 & sourceBlockMaskY));
    ASSERT(!(sourceRect.x1 & sourceBlockMaskX));
    ASSERT(!(sourceRect.y1 & sourceBlockMaskY));
    ASSERT(levels < MAX_LEVEL_COUNT);

    PassPair pair = {};
    ImgBltFindPasses(destFormat, sourceFormat, bltFlags, destPalette == sourcePalette, &pair.one,
                     &pair.two);
    size_t intermediateBytes = size_t(h) * w * 4;
    if (pair.two && intermediateBytes)
        pair.intermediate = static_cast<uint8_t*>(MEMALLOC(intermediateBytes, 0));
    uint32_t destPitchTable[MAX_LEVEL_COUNT];
    uint32_t sourcePitchTable[MAX_LEVEL_COUNT];
    if (!destPitches) {
        ImgBltCalcPitches(destFormat, destDims.x, levels, destPitchTable);
        destPitches = destPitchTable;
    }
    if (!sourcePitches) {
        ImgBltCalcPitches(sourceFormat, sourceDims.x, levels, sourcePitchTable);
        sourcePitches = sourcePitchTable;
    }
    uint8_t* inverse = destPalette ? ImgPalCreateInverse(destPalette) : nullptr;

    BlockPos x0 = {destRect.x0 >> dsx}, y0 = {destRect.y0 >> dsy};
    BlockPos u0 = {sourceRect.x0 >> ssx}, v0 = {sourceRect.y0 >> ssy};
    // Two ends are tracked: ix1 and iy1 round down and bound the blocks that can be copied, while
    // ox1 and oy1 round up and bound the blocks touched at all. An end of 5 becomes 2 and 3.
    uint32_t ix1 = destRect.x1 >> dsx, iy1 = destRect.y1 >> dsy;
    uint32_t ox1 = ix1, oy1 = iy1;
    auto regenerate = [&](uint32_t rx0, uint32_t ry0, uint32_t rx1, uint32_t ry1, uint32_t level) {
        ImgBltRegenerateRect(destBits, destFormat, destDims, destPitches, destBlock,
                             destBytesPerBlock, ImgRect{rx0, ry0, rx1, ry1}, level);
    };

    uint32_t level = 0;
    bool finished = false;
    for (;;) {
        uint32_t sx = x0.RoundedUp(), sy = y0.RoundedUp();
        uint32_t su = u0.RoundedUp(), sv = v0.RoundedUp();
        uint32_t rdx = x0.Remainder(), rdy = y0.Remainder();
        uint32_t rsu = u0.Remainder(), rsv = v0.Remainder();
        // Rounding up skips part of a block on each side, and with unequal block sizes that is not
        // the same distance. Take 4 pixel destination blocks, 1 pixel source blocks and both
        // starts at pixel 4: on level 1, x0 is 1/2 and u0 is 2, so sx is 1 and su becomes 2 + (1
        // << 2) / 2 = 4, pixel 4 on both sides.
        if (dsx > ssx)
            su += (((rdx * u0.den) << (dsx - ssx)) - rsu * x0.den) / (u0.den * x0.den);
        else if (dsx < ssx)
            sx += (((rsu * x0.den) << (ssx - dsx)) - rdx * u0.den) / (u0.den * x0.den);
        if (dsy > ssy)
            sv += (((rdy * v0.den) << (dsy - ssy)) - rsv * y0.den) / (v0.den * y0.den);
        else if (dsy < ssy)
            sy += (((rsv * y0.den) << (ssy - dsy)) - rdy * v0.den) / (v0.den * y0.den);
        // No whole block is left to copy. This must not happen on level 0, which has no level
        // above to be rebuilt from.
        if (sx >= ix1 || sy >= iy1) {
            ASSERT(level);
            break;
        }
        ASSERT(destBits[level]);
        ASSERT(sourceBits[level]);
        uint8_t* dest =
            destBits[level] + size_t(sx) * destBytesPerBlock + size_t(sy) * destPitches[level];
        const uint8_t* source = sourceBits[level] + size_t(sv) * sourcePitches[level] +
                                size_t(su) * sourceBytesPerBlock;
        Coord2u region = {(ix1 - sx) * destBlock.x, (iy1 - sy) * destBlock.y};
        ImgBltRunPasses(pair, dest, destPalette, inverse, destPitches[level], source, sourcePalette,
                        sourcePitches[level], region);
        // The frame is split into top and bottom strips of full width and left and right strips
        // between them, so no block is built twice. On level 0 the inner and outer bounds coincide
        // and none of these run.
        if (sy > y0.whole)
            regenerate(x0.whole, y0.whole, ox1, sy, level);
        if (oy1 > iy1)
            regenerate(x0.whole, iy1, ox1, oy1, level);
        if (sx > x0.whole && iy1 > sy)
            regenerate(x0.whole, sy, sx, iy1, level);
        if (ox1 > ix1 && iy1 > sy)
            regenerate(ix1, sy, ox1, iy1, level);

        if (++level == levels) {
            finished = true;
            break;
        }
        x0.Halve();
        y0.Halve();
        u0.Halve();
        v0.Halve();
        ix1 >>= 1;
        iy1 >>= 1;
        ox1 = (ox1 + 1) >> 1;
        oy1 = (oy1 + 1) >> 1;
        if (ix1 <= x0.whole || iy1 <= y0.whole)
            break;
        // The start fractions must agree modulo one pixel, over the common denominator p. With 1
        // pixel blocks, source start 1 and destination start 2 halve to 0 + 1/2 and 1 + 0, so 1 %
        // 2 differs from 0 and exact copying ends.
        uint32_t p = u0.den * x0.den, q = v0.den * y0.den;
        if (((u0.num << ssx) * x0.den) % p != ((x0.num << dsx) * u0.den) % p)
            break;
        if (((v0.num << ssy) * y0.den) % q != ((y0.num << dsy) * v0.den) % q)
            break;
        // The same test modulo one block of the smaller size. With 4 pixel blocks, fractions of
        // 1/2 and 0 differ by 2 whole pixels and pass the pixel test, yet no source block lines up
        // with a destination block.
        if ((ssx || dsx) && ((u0.num * x0.den) << (ssx > dsx ? ssx - dsx : 0)) % p !=
                                ((x0.num * u0.den) << (dsx > ssx ? dsx - ssx : 0)) % p)
            break;
        if ((ssy || dsy) && ((v0.num * y0.den) << (ssy > dsy ? ssy - dsy : 0)) % q !=
                                ((y0.num * v0.den) << (dsy > ssy ? dsy - ssy : 0)) % q)
            break;
    }
    // Here level is the first one not yet written, and the bounds were already halved for it.
    // Going downwards matters, as each level is filtered from the one just finished.
    if (!finished) {
        uint32_t rx0 = x0.whole, ry0 = y0.whole;
        for (; level < levels && level > 0; ++level) {
            regenerate(rx0, ry0, ox1, oy1, level);
            rx0 >>= 1;
            ry0 >>= 1;
            ox1 = (ox1 + 1) >> 1;
            oy1 = (oy1 + 1) >> 1;
        }
    }

    if (inverse)
        ImgPalDestroyInverse(inverse);
    if (passes)
        *passes = pair.two ? 2 : 1;
    if (pair.intermediate)
        MemFree(pair.intermediate);
}
