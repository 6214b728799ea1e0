// Mip level generation: one filter per reducible format, working on the stored pixels (DXT
// blocks decoded and re-encoded block by block). Colours are weighted by alpha where the format
// has graded alpha, so transparent texels neither darken nor tint their neighbours.
#include <algorithm>

#include "base/rtl/Assert.h"
#include "engine/gr/img/Img.h"
#include "engine/gr/img/ImgInt.h"

namespace {

// The last two rules matter only where the samples differ in alpha; with equal alpha MipCombine
// takes the plain mean of the colours for them too.
enum EMipRule : uint32_t {
    MIP_PLAIN,      // mean of every field
    MIP_WEIGHTED,   // colour fields weighted by alpha
    MIP_ONE_BIT,    // a choice among the opaque samples
};

// Up to three colour fields and an alpha field inside a pixel of up to 4 bytes.
struct MipLayout {
    uint32_t bytes;
    uint32_t fields;   // colour fields (luminance counts as colour)
    // Counted from the lowest bit of the pixel as MipLoad assembles it, first byte lowest.
    uint32_t shift[3];
    uint32_t width[3];
    uint32_t alphaShift;
    uint32_t alphaWidth;   // 0: none
    EMipRule rule;
    uint32_t keepMask;   // bits written as they are by no field (0 for every format here)
};

// Combines n samples of (fields..., alpha) into out by the rule.
void MipCombine(EMipRule rule, const uint32_t (*samples)[4], uint32_t n, uint32_t fields,
                bool hasAlpha, uint32_t* out) {
    // n is 2 or 4, so the division is a shift, and adding half rounds to nearest: four samples
    // that sum to 10 give (10 + 2) >> 2 = 3.
    uint32_t half = n / 2;
    uint32_t shift = n == 4 ? 2 : 1;
    bool sameAlpha = true;
    for (uint32_t i = 1; i < n; ++i)
        sameAlpha &= samples[i][3] == samples[0][3];
    // Equal weights cancel out, so the plain mean is right here. This branch also takes the case
    // of all samples being fully transparent, which would otherwise divide by zero below.
    if (rule == MIP_PLAIN || !hasAlpha || sameAlpha) {
        for (uint32_t f = 0; f < fields; ++f) {
            uint32_t sum = 0;
            for (uint32_t i = 0; i < n; ++i)
                sum += samples[i][f];
            out[f] = (sum + half) >> shift;
        }
        if (hasAlpha) {
            if (rule == MIP_PLAIN) {
                uint32_t sum = 0;
                for (uint32_t i = 0; i < n; ++i)
                    sum += samples[i][3];
                out[3] = (sum + half) >> shift;
            } else {
                out[3] = samples[0][3];
            }
        }
        return;
    }
    // Alpha differs here, so at least one sample has some and alphaSum is not zero. For a pair
    // with colours 200 and 0 and alphas 255 and 0, the colour is 51000 / 255 = 200 and the alpha
    // 255 >> 1 = 127: the transparent sample does not darken the colour.
    if (rule == MIP_WEIGHTED) {
        uint32_t alphaSum = 0;
        for (uint32_t i = 0; i < n; ++i)
            alphaSum += samples[i][3];
        ASSERT_TEXT(alphaSum, "a");
        for (uint32_t f = 0; f < fields; ++f) {
            uint32_t sum = 0;
            for (uint32_t i = 0; i < n; ++i)
                sum += samples[i][f] * samples[i][3];
            out[f] = sum / alphaSum;
        }
        out[3] = alphaSum >> shift;
        return;
    }
    // One-bit alpha with mixed samples.
    if (n == 2) {
        // The two alphas differ, so exactly one sample is opaque; it is taken whole and the result
        // is opaque.
        const uint32_t* opaque = samples[0][3] ? samples[0] : samples[1];
        std::copy(opaque, opaque + 4, out);
        return;
    }
    // Between one and three of the four samples are opaque here, so the division below has a
    // divisor. Opaque colours 10 and 21 give 31 / 2 = 15.
    uint32_t opaqueCount = 0;
    uint32_t sums[3] = {};
    for (uint32_t i = 0; i < n; ++i) {
        if (!samples[i][3])
            continue;
        ++opaqueCount;
        for (uint32_t f = 0; f < fields; ++f)
            sums[f] += samples[i][f];
    }
    for (uint32_t f = 0; f < fields; ++f)
        out[f] = sums[f] / opaqueCount;
    // Two opaque samples of four are enough for an opaque result; with one, the alpha is 0 but its
    // colour is still stored.
    out[3] = opaqueCount >= 2 ? 1 : 0;
}

// Going byte by byte gives the same value on any byte order, needs no alignment and does not read
// past a 3-byte pixel.
inline uint32_t MipLoad(const uint8_t* p, uint32_t bytes) {
    uint32_t v = 0;
    for (uint32_t i = 0; i < bytes; ++i)
        v |= uint32_t(p[i]) << (8 * i);
    return v;
}

inline void MipStore(uint8_t* p, uint32_t bytes, uint32_t v) {
    for (uint32_t i = 0; i < bytes; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// The three reductions as one operation with the steps in x and y.
class CMipStepFilter : public ImgMipFilter {
public:
    using ImgMipFilter::ImgMipFilter;
    void ShrinkBoth(uint8_t* dest, uint32_t destPitch, const Coord2u& destDims,
                    const uint8_t* source, uint32_t sourcePitch) const override {
        Shrink(dest, destPitch, destDims, source, sourcePitch, 2, 2);
    }
    void ShrinkX(uint8_t* dest, uint32_t destPitch, const Coord2u& destDims, const uint8_t* source,
                 uint32_t sourcePitch) const override {
        Shrink(dest, destPitch, destDims, source, sourcePitch, 2, 1);
    }
    void ShrinkY(uint8_t* dest, uint32_t destPitch, const Coord2u& destDims, const uint8_t* source,
                 uint32_t sourcePitch) const override {
        Shrink(dest, destPitch, destDims, source, sourcePitch, 1, 2);
    }

protected:
    // A step is the number of source texels per destination texel along that axis: 2 halves it, 1
    // keeps it. destDims are those of the smaller level, and a pitch of 0 stands for tightly
    // packed rows.
    virtual void Shrink(uint8_t* dest, uint32_t destPitch, const Coord2u& destDims,
                        const uint8_t* source, uint32_t sourcePitch, uint32_t stepX,
                        uint32_t stepY) const = 0;
};

// Takes each destination pixel through MipLoad, Unpack, MipCombine, Pack and MipStore. Fields are
// filtered at their stored width, without widening to 8 bits.
class CMipPacked : public CMipStepFilter {
public:
    CMipPacked(uint32_t format, const MipLayout& layout)
        : CMipStepFilter(format), m_layout(layout) {}

private:
    // The alpha always lands in channel 3, however many colour fields there are, because
    // MipCombine looks for it there; it is 0 when the format has none.
    void Unpack(uint32_t value, uint32_t* channels) const {
        const MipLayout& l = m_layout;
        for (uint32_t f = 0; f < l.fields; ++f)
            channels[f] = (value >> l.shift[f]) & ((1u << l.width[f]) - 1);
        channels[3] = l.alphaWidth ? (value >> l.alphaShift) & ((1u << l.alphaWidth) - 1) : 0;
    }
    // Fields are not masked, since no rule of MipCombine yields more than the largest sample: four
    // samples of 31 give (124 + 2) >> 2 = 31. Bits outside the fields come out as 0.
    uint32_t Pack(const uint32_t* channels) const {
        const MipLayout& l = m_layout;
        uint32_t value = 0;
        for (uint32_t f = 0; f < l.fields; ++f)
            value |= channels[f] << l.shift[f];
        if (l.alphaWidth)
            value |= channels[3] << l.alphaShift;
        return value;
    }
    void Shrink(uint8_t* dest, uint32_t destPitch, const Coord2u& destDims, const uint8_t* source,
                uint32_t sourcePitch, uint32_t stepX, uint32_t stepY) const override {
        const MipLayout& l = m_layout;
        if (!destPitch)
            destPitch = destDims.x * l.bytes;
        // The source width is rebuilt from the destination, which holds because ImgMipBuild halves
        // only even sides.
        if (!sourcePitch)
            sourcePitch = destDims.x * stepX * l.bytes;
        uint32_t n = stepX * stepY;
        for (uint32_t y = 0; y < destDims.y; ++y) {
            const uint8_t* row = source + size_t(y) * stepY * sourcePitch;
            uint8_t* out = dest + size_t(y) * destPitch;
            for (uint32_t x = 0; x < destDims.x; ++x) {
                uint32_t samples[4][4];
                uint32_t k = 0;
                for (uint32_t sy = 0; sy < stepY; ++sy)
                    for (uint32_t sx = 0; sx < stepX; ++sx)
                        Unpack(MipLoad(row + size_t(sy) * sourcePitch +
                                           size_t(x * stepX + sx) * l.bytes,
                                       l.bytes),
                               samples[k++]);
                // MipCombine leaves channel 3 alone when there is no alpha, so it has to start at
                // 0.
                uint32_t result[4] = {};
                MipCombine(l.rule, samples, n, l.fields, l.alphaWidth != 0, result);
                MipStore(out + size_t(x) * l.bytes, l.bytes, Pack(result));
            }
        }
    }

    MipLayout m_layout;
};

// For each destination block, decodes the source blocks beneath it into one tile, filters that
// down to 4x4 texels and encodes them again.
class CMipDxt : public CMipStepFilter {
public:
    CMipDxt(uint32_t format, EMipRule rule) : CMipStepFilter(format), m_rule(rule) {
        DxtFormatParams(format, &m_alphaEnc, &m_colorMode);
        if (format == GR_FORMAT_DXTL)
            m_colorMode = 0;   // the scale and the normalised colour are filtered as stored
        m_blockBytes = DxtBlockBytes(format);
    }

private:
    // For colour mode 1 the block is decoded as mode 0 and the colour then divided by alpha here,
    // so that the weighting in MipCombine is not applied on top of colour already scaled. Alpha
    // 128 with colour 64 gives 64 * 255 / 128 = 127.
    void Decode(uint32_t* pixels, const uint8_t* block) const {
        uint32_t alphaEnc = m_alphaEnc;
        uint32_t colorMode = m_colorMode == 1 ? 0 : m_colorMode;
        DxtDecodeBlock(pixels, block, alphaEnc, colorMode);
        if (m_colorMode != 1)
            return;
        for (uint32_t i = 0; i < 16; ++i) {
            uint32_t a = pixels[i] >> 24;
            // With alpha 0 there is nothing to divide by, and the texel keeps its decoded colour.
            if (!a)
                continue;
            uint32_t result = pixels[i] & 0xff000000;
            // The clamp is for colours above their alpha: 200 with alpha 100 would give 510 and
            // spill into the next channel.
            for (uint32_t s = 0; s < 24; s += 8)
                result |= std::min(((pixels[i] >> s) & 0xff) * 255 / a, 255u) << s;
            pixels[i] = result;
        }
    }

    void Shrink(uint8_t* dest, uint32_t destPitch, const Coord2u& destDims, const uint8_t* source,
                uint32_t sourcePitch, uint32_t stepX, uint32_t stepY) const override {
        // Partial blocks count as whole: a side of 5 texels takes 2 blocks. Pitches here are bytes
        // per row of blocks, not per row of texels.
        uint32_t blocksX = (destDims.x + 3) / 4;
        uint32_t blocksY = (destDims.y + 3) / 4;
        if (!destPitch)
            destPitch = blocksX * m_blockBytes;
        if (!sourcePitch)
            sourcePitch = ((destDims.x * stepX + 3) / 4) * m_blockBytes;
        bool alphaOnly = m_colorMode == 3;
        for (uint32_t by = 0; by < blocksY; ++by) {
            const uint8_t* sourceRow = source + size_t(by) * stepY * sourcePitch;
            for (uint32_t bx = 0; bx < blocksX; ++bx) {
                // Room for 2x2 source blocks; along an axis with step 1 only the first four places
                // are used.
                uint32_t tile[8][8] = {};
                for (uint32_t j = 0; j < stepY; ++j) {
                    // Source block j supplies destination rows from by * 4 + 2 * j on. If those
                    // lie below the level, the source may have no such block: a destination 2
                    // texels high comes from 4 rows, a single block, so j = 1 must be skipped.
                    if (stepY == 2 && by * 4 + 2 * j >= destDims.y)
                        continue;
                    for (uint32_t i = 0; i < stepX; ++i) {
                        if (stepX == 2 && bx * 4 + 2 * i >= destDims.x)
                            continue;
                        uint32_t pixels[16];
                        Decode(pixels, sourceRow + size_t(j) * sourcePitch +
                                           size_t(bx * stepX + i) * m_blockBytes);
                        for (uint32_t p = 0; p < 16; ++p)
                            tile[j * 4 + p / 4][i * 4 + p % 4] = pixels[p];
                    }
                }
                // Texels outside the level repeat the one before them, so that the filler
                // does not pull the block's endpoints away from the texels that count.
                uint32_t out[16];
                // How many of the block's columns belong to the level: with a width of 6, block 1
                // has 2.
                uint32_t insideX = std::min(4u, destDims.x - bx * 4);
                uint32_t insideY = std::min(4u, destDims.y - by * 4);
                for (uint32_t p = 0; p < 16; ++p) {
                    uint32_t x = p % 4, y = p / 4;
                    if (x >= insideX || y >= insideY) {
                        out[p] = p ? out[p - 1] : 0;
                        continue;
                    }
                    uint32_t samples[4][4];
                    uint32_t k = 0;
                    for (uint32_t sy = 0; sy < stepY; ++sy)
                        for (uint32_t sx = 0; sx < stepX; ++sx) {
                            uint32_t v = tile[y * stepY + sy][x * stepX + sx];
                            samples[k][0] = v & 0xff;
                            samples[k][1] = (v >> 8) & 0xff;
                            samples[k][2] = (v >> 16) & 0xff;
                            samples[k][3] = v >> 24;
                            // MipCombine tests one-bit alpha for 0 or not and returns 0 or 1, so
                            // the decoded 8-bit value is cut at 128 here and stretched back to 0
                            // or 255 after the call.
                            if (m_rule == MIP_ONE_BIT)
                                samples[k][3] = samples[k][3] >= 128;
                            ++k;
                        }
                    uint32_t result[4] = {};
                    // In alpha-only mode no colour field is combined, and the colours stay at the
                    // 0 that result starts with.
                    MipCombine(m_rule, samples, k, alphaOnly ? 0 : 3, true, result);
                    if (m_rule == MIP_ONE_BIT)
                        result[3] = result[3] ? 255 : 0;
                    out[p] = ImgArgb(result[3], result[2], result[1], result[0]);
                }
                uint32_t words[4];
                uint32_t count;
                // The encoder gets mode 1 where the format has it, although Decode replaced it by
                // 0, as out then holds colour that was divided by alpha.
                uint32_t encodeMode = format == GR_FORMAT_DXTL ? 0 : m_colorMode;
                DxtEncodeBlock(words, &count, out, m_alphaEnc, encodeMode);
                uint8_t* block = dest + size_t(by) * destPitch + size_t(bx) * m_blockBytes;
                for (uint32_t w = 0; w < count; ++w)
                    ImgStore32(block + 4 * w, words[w]);
            }
        }
    }

    EMipRule m_rule;
    uint32_t m_alphaEnc = 0;
    // Mode 1 makes Decode divide colour by alpha; mode 3 makes Shrink filter alpha alone.
    uint32_t m_colorMode = 0;
    uint32_t m_blockBytes = 0;
};

// Indexed by format and filled by the ImgMipFilter constructor; null where a format has no filter.
const ImgMipFilter* s_mipFilters[GR_FORMATS];
uint32_t s_mipCount;

}   // namespace

// Constructing a filter registers it, and a format can have only one. The table keeps the bare
// pointer, so the object must live as long as lookups are made.
ImgMipFilter::ImgMipFilter(uint32_t format) : format(format) {
    ASSERT(format < GR_FORMATS && !s_mipFilters[format]);
    s_mipFilters[format] = this;
    ++s_mipCount;
}

// Returns null for a number outside the table as well as for a format without a filter.
const ImgMipFilter* ImgMipFindFilter(uint32_t format) {
    ImgInit();
    return format < GR_FORMATS ? s_mipFilters[format] : nullptr;
}

uint32_t ImgMipRegisteredCount() {
    ImgInit();
    return s_mipCount;
}

// May run only once, since a second run would meet occupied slots and fail the constructor's
// assert. The layouts list their fields from the lowest bit up.
void ImgRegisterMipFilters() {
    static const MipLayout argb8888 = {4, 3, {0, 8, 16}, {8, 8, 8}, 24, 8, MIP_WEIGHTED, 0};
    static const MipLayout argb4444 = {2, 3, {0, 4, 8}, {4, 4, 4}, 12, 4, MIP_WEIGHTED, 0};
    static const MipLayout al88 = {2, 1, {0}, {8}, 8, 8, MIP_WEIGHTED, 0};
    static const MipLayout al44 = {1, 1, {0}, {4}, 4, 4, MIP_WEIGHTED, 0};
    static const MipLayout argb1555 = {2, 3, {0, 5, 10}, {5, 5, 5}, 15, 1, MIP_ONE_BIT, 0};
    static const MipLayout rgb888 = {3, 3, {0, 8, 16}, {8, 8, 8}, 0, 0, MIP_PLAIN, 0};
    static const MipLayout rgb565 = {2, 3, {0, 5, 11}, {5, 6, 5}, 0, 0, MIP_PLAIN, 0};
    static const MipLayout rgb555 = {2, 3, {0, 5, 10}, {5, 5, 5}, 0, 0, MIP_PLAIN, 0};
    static const MipLayout byte8 = {1, 1, {0}, {8}, 0, 0, MIP_PLAIN, 0};
    // The results of new are not kept here because the constructor enters each object in
    // s_mipFilters; the filters stay for the life of the process.
    new CMipPacked(GR_FORMAT_ARGB_8888, argb8888);
    new CMipPacked(GR_FORMAT_XRGB_8888, argb8888);
    new CMipPacked(GR_FORMAT_ARGB_4444, argb4444);
    new CMipPacked(GR_FORMAT_ARGB_1555, argb1555);
    new CMipPacked(GR_FORMAT_RGB_888, rgb888);
    new CMipPacked(GR_FORMAT_RGB_565, rgb565);
    new CMipPacked(GR_FORMAT_RGB_555, rgb555);
    new CMipPacked(GR_FORMAT_AL_88, al88);
    new CMipPacked(GR_FORMAT_AL_44, al44);
    new CMipPacked(GR_FORMAT_AL_8, byte8);
    new CMipPacked(GR_FORMAT_L_8, byte8);
    new CMipPacked(GR_FORMAT_A_8, byte8);
    new CMipDxt(GR_FORMAT_DXT1, MIP_ONE_BIT);
    new CMipDxt(GR_FORMAT_DXT2, MIP_WEIGHTED);
    new CMipDxt(GR_FORMAT_DXT3, MIP_WEIGHTED);
    new CMipDxt(GR_FORMAT_DXT4, MIP_WEIGHTED);
    new CMipDxt(GR_FORMAT_DXT5, MIP_WEIGHTED);
    new CMipDxt(GR_FORMAT_DXTA, MIP_PLAIN);
    new CMipDxt(GR_FORMAT_DXTL, MIP_PLAIN);
}

// Makes each missing level from the one before it, so the last provided level must hold its final
// pixels and every entry of bits up to levelsRequested must have storage. Without pitches the
// levels are taken as tightly packed. Equal counts leave nothing to do.
void ImgMipBuild(uint8_t* const* bits, uint32_t format, Coord2u dims, const uint32_t* pitches,
                 uint32_t levelsProvided, uint32_t levelsRequested) {
    ASSERT(!(ImgFmtClassify(format) & IMG_FMT_PALETTED));
    ASSERT(levelsProvided);
    ASSERT(levelsProvided <= levelsRequested);
    const ImgMipFilter* shrink = ImgMipFindFilter(format);
    ASSERT(shrink);
    uint32_t shift = levelsProvided - 1;
    // The size of the last level provided: 16x4 with 2 levels provided starts from 8x2.
    Coord2u prevDims = {std::max(1u, shift < 32 ? dims.x >> shift : 0),
                        std::max(1u, shift < 32 ? dims.y >> shift : 0)};
    for (uint32_t level = levelsProvided; level < levelsRequested; ++level) {
        // The filters read texels in pairs, so an odd side other than 1 would lose its last row or
        // column. A side of 6 passes once and then stops here as 3.
        ASSERT((prevDims.x == 1) || !(prevDims.x & 1));
        ASSERT((prevDims.y == 1) || !(prevDims.y & 1));
        Coord2u nextDims = {std::max(1u, prevDims.x >> 1), std::max(1u, prevDims.y >> 1)};
        uint32_t destPitch = pitches ? pitches[level] : 0;
        uint32_t sourcePitch = pitches ? pitches[level - 1] : 0;
        // A side of 1 cannot shrink further, which picks the filter: 8x8 uses ShrinkBoth, 8x1
        // ShrinkX and 1x8 ShrinkY.
        if (nextDims.x < prevDims.x) {
            if (nextDims.y < prevDims.y)
                shrink->ShrinkBoth(bits[level], destPitch, nextDims, bits[level - 1], sourcePitch);
            else
                shrink->ShrinkX(bits[level], destPitch, nextDims, bits[level - 1], sourcePitch);
        } else {
            // Fails when the level before is already 1x1, so levelsRequested must not go past the
            // end of the chain.
            ASSERT(prevDims.y > nextDims.y);
            shrink->ShrinkY(bits[level], destPitch, nextDims, bits[level - 1], sourcePitch);
        }
        prevDims = nextDims;
    }
}
