// The own texture files ("ATEX", and "ATTX" for terrain): DXT levels whose uniform blocks are
// replaced by run-length codes in a bit stream before the remaining raw block data, and the
// stepwise expansion of a downloaded "ATEX" file to its full mip chain.
#include <algorithm>
#include <vector>

#include "base/compress/CmpBits.h"
#include "base/rtl/Assert.h"
#include "base/rtl/Mem.h"
#include "engine/gr/img/GrImage.h"
#include "engine/gr/img/Img.h"
#include "engine/gr/img/ImgInt.h"

// Packs DXT levels into records, reads them back and completes partial mip chains. A record is an
// 8-byte head, a bit stream and raw data. Passes for transparent blocks, uniform alpha and uniform
// colour run in that order, and each marks what it coded so that later passes and the raw copy
// skip it. AtexEncodeLevel and AtexReadLevel must agree on pass order, marks and raw layout, since
// the stream carries no positions. ImgAtexIdentify checks the record chain that ImgAtexRead then
// walks. ImgAtexExpand advances in steps over a state held between calls.
struct AtexLevel {
    uint32_t bytes;   // the whole record, this head included
    // Says which passes are in the bit stream; 0 means that raw data follows the head directly.
    uint32_t flags;
};
// The encoder and the reader use literal offsets 4 and 8 for the flags and the data, so the head
// must keep this size.
static_assert(sizeof(AtexLevel) == 8);

// The expansion's state between calls, owned by the caller through its pointer.
struct AtexExpandState {
    uint8_t** bits;
    uint32_t format;
    uint32_t width, height;
    uint32_t levelsProvided;
    uint32_t levelsFull;
    // Next level to fill in working by scaling down the one above it; starts at levelsProvided.
    uint32_t nextScale;
    // Next level to convert from working back to the file's format. It starts at levelsProvided
    // too, so levels that came with the file are not encoded again.
    uint32_t nextEncode;
    uint8_t** working;   // ARGB 8888 copy, or bits itself for ARGB 8888
};

namespace {

// Magic and format code at 4 bytes each, then width and height at 2 bytes each.
constexpr uint32_t HEAD_BYTES = 12;
// The six-bit code stores 17 - run in four bits, which covers runs of 2 to 17; 1 and 18 have
// shorter codes of their own.
constexpr uint32_t MAX_RUN = 18;
// One bit per block column or row, repeating every 32: bits 0, 1, 30 and 31 mark a two-block rim
// around each 32 by 32 quarter of the level.
constexpr uint32_t TERRAIN_BORDERS = 0xc0000003;
// In pixels, so 64 blocks a side; the border code below relies on that in its shifts by 6 and its
// literal 64.
constexpr uint32_t TERRAIN_DIM = 256;
constexpr uint32_t COLOR_FIXED_POINT_ROUNDS = 8;

// How the blocks of a format divide into halves.
struct AtexShape {
    uint32_t blockBytes;
    // The block opens with an 8-byte half that is not the colour half, which then starts at byte
    // 8.
    bool first;
    bool color;
    uint32_t colorOffset;
};

AtexShape AtexShapeOf(uint32_t format) {
    uint32_t flags = ImgFmtClassify(format);
    AtexShape shape;
    shape.blockBytes = DxtBlockBytes(format);
    shape.first =
        (flags & (IMG_FMT_ALPHA_MULTIBIT | IMG_FMT_RED_IN_ALPHA)) || format == GR_FORMAT_DXTL;
    shape.color = flags & (IMG_FMT_COLOR | IMG_FMT_RED_IN_ALPHA);
    shape.colorOffset = shape.first ? 8 : 0;
    return shape;
}

// The border code assumes 16-byte blocks with four bits of alpha per texel and 64 blocks per row,
// so other formats and sizes must not reach it.
bool AtexIsTerrainLevel(uint32_t format, Coord2u levelDims) {
    return levelDims.x == TERRAIN_DIM && levelDims.y == TERRAIN_DIM &&
           (format == GR_FORMAT_DXT2 || format == GR_FORMAT_DXT3);
}

bool AtexIsBorderBlock(uint32_t i) {
    // The low six bits of i are the column, the rest the row. Block 95 is column 31, row 1 and
    // belongs to the border; block 130 is column 2, row 2 and does not.
    return ((TERRAIN_BORDERS >> (i & 31)) & 1) || ((TERRAIN_BORDERS >> ((i >> 6) & 31)) & 1);
}

// Must give the lengths that AtexWriteRun writes, as the choice to keep a pass rests on it.
uint32_t AtexRunCodeBits(uint32_t run) {
    return run == 1 ? 1 : run == MAX_RUN ? 2 : 6;
}

// The codes are 1 for a single block, 01 for 18 blocks and 00 plus four bits for the rest. A run
// of 5 is written as 12, 001100, and ReadRun gets 17 - 12 = 5 back.
void AtexWriteRun(CmpBitWriter& writer, uint32_t run) {
    if (run == 1)
        writer.Write(1, 1);
    else if (run == MAX_RUN)
        writer.Write(1, 2);
    else
        writer.Write(17 - run, 6);
}

// The value of an interpolated alpha half whose 16 indices are all i.
uint32_t AtexAlphaBlockValue(const uint8_t* half, uint32_t i) {
    uint32_t a0 = half[0], a1 = half[1];
    if (i == 0)
        return a0;
    if (i == 1)
        return a1;
    if (a0 > a1)
        return ((8 - i) * a0 + (i - 1) * a1 + 3) / 7;
    if (i == 6)
        return 0;
    if (i == 7)
        return 255;
    return ((6 - i) * a0 + (i - 1) * a1 + 2) / 5;
}

// Sets index only on success, so callers must test the result first.
bool AtexAlphaIndicesUniform(const uint8_t* half, uint32_t* index) {
    uint32_t first = DxtAlphaIndex(half, 0);
    for (uint32_t i = 1; i < 16; ++i)
        if (DxtAlphaIndex(half, i) != first)
            return false;
    *index = first;
    return true;
}

uint32_t AtexExpand565(uint32_t c) {
    return Img565To888(c);
}

// The ARGB colour of a colour half's uniform index.
uint32_t AtexBlockColor(const uint8_t* colorHalf, uint32_t index) {
    uint32_t c0 = ImgLoad16(colorHalf), c1 = ImgLoad16(colorHalf + 2);
    uint32_t e0 = AtexExpand565(c0), e1 = AtexExpand565(c1);
    if (index == 0)
        return 0xff000000 | e0;
    if (index == 1)
        return 0xff000000 | e1;
    uint32_t result = 0;
    for (uint32_t shift = 0; shift < 24; shift += 8) {
        uint32_t a = (e0 >> shift) & 0xff, b = (e1 >> shift) & 0xff;
        uint32_t v;
        // For channels 90 and 30, index 2 gives (180 + 30 + 1) / 3 = 70 with four colours and (90
        // + 30 + 1) / 2 = 60 with three.
        if (c0 > c1)
            v = index == 2 ? (2 * a + b + 1) / 3 : (a + 2 * b + 1) / 3;
        else
            v = (a + b + 1) / 2;
        result |= v << shift;
    }
    // The colour bits stay in the result here, so callers tell a transparent block by its zero top
    // byte.
    bool clear = c0 <= c1 && index == 3;
    return result | (clear ? 0 : 0xff000000);
}

// One pass's classification: a kind per candidate block (0 raw), and the runs' bit cost.
struct AtexPass {
    // Block numbers in ascending order; kinds runs parallel to it, one entry per candidate.
    std::vector<uint32_t> candidates;
    std::vector<uint8_t> kinds;
};

uint64_t AtexRunsCost(const AtexPass& pass, bool twoBitKinds) {
    uint64_t cost = 0;
    size_t n = pass.candidates.size();
    // Splits runs exactly as AtexWriteRuns does; change both together. Twenty blocks of kind 1
    // with one-bit kinds are a run of 18 (2 + 1 bits) and one of 2 (6 + 1 bits), 10 bits in all.
    for (size_t i = 0; i < n;) {
        size_t run = 1;
        while (i + run < n && run < MAX_RUN && pass.kinds[i + run] == pass.kinds[i])
            ++run;
        uint32_t kindBits = twoBitKinds ? (pass.kinds[i] ? 2 : 1) : 1;
        cost += AtexRunCodeBits(uint32_t(run)) + kindBits;
        i += run;
    }
    return cost;
}

void AtexWriteRuns(CmpBitWriter& writer, const AtexPass& pass, bool twoBitKinds) {
    size_t n = pass.candidates.size();
    for (size_t i = 0; i < n;) {
        size_t run = 1;
        while (i + run < n && run < MAX_RUN && pass.kinds[i + run] == pass.kinds[i])
            ++run;
        AtexWriteRun(writer, uint32_t(run));
        uint32_t kind = pass.kinds[i];
        if (twoBitKinds)
            writer.Write(kind ? 0x2 | (kind - 1) : 0, kind ? 2 : 1);
        else
            writer.Write(kind, 1);
        i += run;
    }
}

size_t AtexReplaced(const AtexPass& pass) {
    return size_t(std::count_if(pass.kinds.begin(), pass.kinds.end(), [](uint8_t k) { return k; }));
}

// The reader side of the bit stream; counts the bits taken.
class CAtexBits {
public:
    CAtexBits(const uint8_t* data, size_t bytes) : m_reader(data, bytes) {}
    uint32_t Read(uint32_t bits) {
        m_reader.Refill();
        m_taken += bits;
        return m_reader.Read(bits);
    }
    uint32_t ReadRun() {
        m_reader.Refill();
        // Looks at the top six bits, enough for the longest code, and then takes 1, 2 or 6 of
        // them. The order of the tests matters, as the bits after a short code belong to the next
        // value.
        uint32_t peek = m_reader.Peek32() >> 26;
        if (peek & 0x20) {
            Read(1);
            return 1;
        }
        if (peek & 0x10) {
            Read(2);
            return MAX_RUN;
        }
        Read(6);
        return 17 - (peek & 0xf);
    }
    uint32_t ReadKind(bool twoBitKinds) {
        if (!Read(1))
            return 0;
        return twoBitKinds ? 1 + Read(1) : 1;
    }
    uint64_t Taken() const { return m_taken; }

private:
    CmpBitReader m_reader;
    // The raw data starts where the stream ends, and AtexReadLevel works out that place from this
    // count.
    uint64_t m_taken = 0;
};

// Decodes the runs of one pass over the candidate blocks (those without the mark); fn(block,
// kind) for every block of a non-zero kind. Runs stop at the level's last block.
template <typename F>
void AtexReadRuns(CAtexBits& bits, const std::vector<uint8_t>& mark, bool twoBitKinds, F fn) {
    uint32_t count = uint32_t(mark.size());
    uint32_t block = 0;
    // Runs count unmarked blocks, not positions: a run of 3 starting at block 4 with block 5
    // marked covers 4, 6 and 7.
    auto nextCandidate = [&] {
        while (block < count && mark[block])
            ++block;
    };
    nextCandidate();
    while (block < count) {
        uint32_t run = bits.ReadRun();
        uint32_t kind = bits.ReadKind(twoBitKinds);
        // fn may mark the current block, since the step past it comes afterwards. A run is at
        // least 1, so the outer loop moves on with each code.
        for (uint32_t i = 0; i < run && block < count; ++i) {
            if (kind)
                fn(block, kind);
            ++block;
            nextCandidate();
        }
    }
}

// Reverses the four 2-bit fields of a byte, or the four 4-bit fields of 16 bits.
uint32_t AtexMirrorIndexByte(uint32_t b) {
    // For example, 0x1b (fields 0, 1, 2, 3 from the top) becomes 0xe4.
    return ((b & 3) << 6) | ((b & 0xc) << 2) | ((b & 0x30) >> 2) | ((b & 0xc0) >> 6);
}
// For example, 0x1234 becomes 0x4321.
uint32_t AtexMirrorAlphaRow(uint32_t r) {
    return ((r & 0xf) << 12) | ((r & 0xf0) << 4) | ((r & 0xf00) >> 4) | ((r & 0xf000) >> 12);
}

void AtexMirrorTerrainBorders(uint8_t* level) {
    for (uint32_t i = 0; i < 64 * 64; ++i) {
        if (!AtexIsBorderBlock(i))
            continue;
        uint32_t x = i & 63, y = i >> 6;
        bool column = (TERRAIN_BORDERS >> (x & 31)) & 1;
        bool row = (TERRAIN_BORDERS >> (y & 31)) & 1;
        // Flipping the low two bits reflects a border block onto its inner neighbour: 0 takes 3, 1
        // takes 2, 30 takes 29 and 31 takes 28. A source is thus not itself a border block, so the
        // copy can run in place in any order.
        uint32_t sx = column ? x ^ 3 : x, sy = row ? y ^ 3 : y;
        const uint8_t* source = level + 16 * (sy * 64 + sx);
        uint8_t* dest = level + 16 * i;
        uint32_t alphaRows[4], indices = ImgLoad32(source + 12);
        for (uint32_t r = 0; r < 4; ++r)
            alphaRows[r] = ImgLoad16(source + 2 * r);
        // A mirror across a vertical edge reverses the texels within each row, in the alpha rows
        // and in the colour index bytes alike.
        if (column) {
            for (uint32_t& r : alphaRows)
                r = AtexMirrorAlphaRow(r);
            uint32_t mirrored = 0;
            for (uint32_t b = 0; b < 4; ++b)
                mirrored |= AtexMirrorIndexByte((indices >> (8 * b)) & 0xff) << (8 * b);
            indices = mirrored;
        }
        // A mirror across a horizontal edge reverses the order of the rows. The colour indices
        // hold one row per byte, so a byte swap does it. Corner blocks get both mirrors.
        if (row) {
            std::swap(alphaRows[0], alphaRows[3]);
            std::swap(alphaRows[1], alphaRows[2]);
            indices = (indices >> 24) | ((indices >> 8) & 0xff00) | ((indices << 8) & 0xff0000) |
                      (indices << 24);
        }
        for (uint32_t r = 0; r < 4; ++r)
            ImgStore16(dest + 2 * r, alphaRows[r]);
        // The endpoints do not depend on texel position and are copied unchanged.
        MemCopy(dest + 8, source + 8, 4);
        ImgStore32(dest + 12, indices);
    }
}

// Encodes one level at out (room for 8 + the level's size); returns the record's bytes.
uint32_t AtexEncodeLevel(uint8_t* out, const uint8_t* blocks, uint32_t format, Coord2u levelDims,
                         bool terrain) {
    AtexShape shape = AtexShapeOf(format);
    uint32_t blockCount = ((levelDims.x + 3) / 4) * ((levelDims.y + 3) / 4);
    uint32_t levelBytes = blockCount * shape.blockBytes;
    // A set entry means that the half is already accounted for: markA for the first half, markC
    // for the colour half. Only unmarked halves are candidates for a pass or written raw.
    std::vector<uint8_t> markA(blockCount), markC(blockCount);
    uint32_t flags = 0;
    if (terrain) {
        flags |= ATEX_LEVEL_TERRAIN;
        // Border blocks are left out of the record altogether, because the reader rebuilds them by
        // mirroring.
        for (uint32_t i = 0; i < blockCount; ++i)
            if (AtexIsBorderBlock(i))
                markA[i] = markC[i] = 1;
    }
    CmpBitWriter writer(out + 8, levelBytes);
    auto block = [&](uint32_t i) { return blocks + size_t(i) * shape.blockBytes; };

    // Transparent DXT1 blocks.
    if (shape.color && !shape.first && format != GR_FORMAT_DXTL) {
        AtexPass pass;
        for (uint32_t i = 0; i < blockCount; ++i) {
            if (markC[i])
                continue;
            const uint8_t* b = block(i);
            pass.candidates.push_back(i);
            // All indices 3 in three-colour mode: the whole block is transparent and its endpoint
            // values do not matter.
            pass.kinds.push_back(ImgLoad32(b + 4) == 0xffffffff &&
                                 ImgLoad16(b) <= ImgLoad16(b + 2));
        }
        // A pass is kept only if it costs fewer bits than the 64 per block it replaces. Even
        // rounded up to 32-bit words, the stream then takes no more room than the raw data it
        // removes, so the record fits in 8 bytes plus the level size.
        if (AtexRunsCost(pass, false) < 64 * AtexReplaced(pass)) {
            flags |= ATEX_LEVEL_TRANSPARENT;
            AtexWriteRuns(writer, pass, false);
            // The code stands for the whole 8-byte block, so both marks are set and the colour
            // pass passes over it.
            for (size_t k = 0; k < pass.candidates.size(); ++k)
                if (pass.kinds[k])
                    markA[pass.candidates[k]] = markC[pass.candidates[k]] = 1;
        }
    }

    // Uniform alpha halves: 4-bit (explicit) or 8-bit (interpolated).
    if (shape.first && format != GR_FORMAT_DXTN) {
        bool explicitAlpha = format == GR_FORMAT_DXT2 || format == GR_FORMAT_DXT3;
        AtexPass pass;
        std::vector<int32_t> values;
        uint32_t counts[256] = {};
        uint32_t best = 0, bestCount = 0;
        for (uint32_t i = 0; i < blockCount; ++i) {
            if (markA[i])
                continue;
            const uint8_t* b = block(i);
            int32_t value = -1;
            if (explicitAlpha) {
                uint64_t half = ImgLoad32(b) | (uint64_t(ImgLoad32(b + 4)) << 32);
                // The multiplication repeats the low nibble 16 times, so equality means that the
                // 16 texels share one alpha.
                if (half == (half & 0xf) * 0x1111111111111111ull)
                    value = int32_t(half & 0xf);
            } else {
                uint32_t index;
                if (AtexAlphaIndicesUniform(b, &index))
                    value = int32_t(AtexAlphaBlockValue(b, index));
            }
            pass.candidates.push_back(i);
            values.push_back(value);
            // Zero is left out of the count because it has a kind of its own, and -1 stands for a
            // half that is not uniform. On a tie, the value that reached the count first stays.
            if (value > 0 && ++counts[value] > bestCount) {
                bestCount = counts[value];
                best = uint32_t(value);
            }
        }
        // Kind 1 is alpha 0, kind 2 the commonest other value, kind 0 raw. If no positive value
        // was found, best stays 0 and kind 2 does not occur.
        for (int32_t value : values)
            pass.kinds.push_back(value == 0 ? 1 : (value > 0 && uint32_t(value) == best ? 2 : 0));
        uint32_t valueBits = explicitAlpha ? 4 : 8;
        // The stored value counts towards the cost: with 8-bit alpha, two uniform blocks in one
        // run take 8 + 6 + 2 = 16 bits against 128.
        if (valueBits + AtexRunsCost(pass, true) < 64 * AtexReplaced(pass)) {
            flags |= explicitAlpha ? ATEX_LEVEL_ALPHA4 : ATEX_LEVEL_ALPHA8;
            writer.Write(best, valueBits);
            AtexWriteRuns(writer, pass, true);
            for (size_t k = 0; k < pass.candidates.size(); ++k)
                if (pass.kinds[k])
                    markA[pass.candidates[k]] = 1;
        }
    }

    // Uniform colour halves.
    if (shape.color) {
        AtexPass pass;
        std::vector<uint32_t> colors;
        std::vector<uint32_t> uniformColors;
        for (uint32_t i = 0; i < blockCount; ++i) {
            if (markC[i])
                continue;
            const uint8_t* half = block(i) + shape.colorOffset;
            uint32_t indices = ImgLoad32(half + 4);
            uint32_t color = 0;   // alpha 0: not a candidate for the best colour
            // These are the four words in which one 2-bit index repeats 16 times.
            bool uniform = indices == 0 || indices == 0x55555555 || indices == 0xaaaaaaaa ||
                           indices == 0xffffffff;
            if (uniform) {
                color = AtexBlockColor(half, indices & 3);
                if (color >> 24)
                    uniformColors.push_back(color);
            }
            pass.candidates.push_back(i);
            colors.push_back(uniform ? color : 0);
        }
        uint32_t best = 0;
        if (!uniformColors.empty()) {
            // Sorting puts equal colours side by side, so the loop below can count them as
            // stretches.
            std::sort(uniformColors.begin(), uniformColors.end());
            size_t bestCount = 0;
            for (size_t i = 0; i < uniformColors.size();) {
                size_t j = i;
                while (j < uniformColors.size() && uniformColors[j] == uniformColors[i])
                    ++j;
                if (j - i > bestCount) {   // ascending order: a tie keeps the smaller colour
                    bestCount = j - i;
                    best = uniformColors[i];
                }
                i = j;
            }
        }
        // best is zero only when nothing qualified, as opaque black is still 0xff000000.
        // Transparent uniform blocks have a zero top byte and so do not match.
        for (uint32_t color : colors)
            pass.kinds.push_back(best && color == best);
        if (best && 24 + AtexRunsCost(pass, false) < 64 * AtexReplaced(pass)) {
            // The colour that a solid block reproduces; stop after a few rounds at the latest.
            uint32_t written = best;
            // The reader passes the stored colour through DxtEncodeSolidColor, which may not hit
            // it exactly. Encoding and decoding here until the colour repeats gives a value that
            // the solid block returns unchanged; without a repeat, the last round's colour is
            // used.
            for (uint32_t round = 0; round < COLOR_FIXED_POINT_ROUNDS; ++round) {
                uint32_t half[2];
                DxtEncodeSolidColor(half, written | 0xff000000, format == GR_FORMAT_DXT1);
                uint8_t bytes[8];
                // AtexBlockColor reads a half as bytes, so the words are stored first.
                ImgStore32(bytes, half[0]);
                ImgStore32(bytes + 4, half[1]);
                uint32_t next = AtexBlockColor(bytes, half[1] & 3);
                if (next == written)
                    break;
                written = next;
            }
            flags |= ATEX_LEVEL_COLOR;
            writer.Write(written & 0xffffff, 24);
            AtexWriteRuns(writer, pass, false);
            for (size_t k = 0; k < pass.candidates.size(); ++k)
                if (pass.kinds[k])
                    markC[pass.candidates[k]] = 1;
        }
    }
    // Must come before BytesWritten, which places the raw data behind the finished stream.
    writer.Flush();

    uint8_t* raw = out + 8 + writer.BytesWritten();
    // Raw data is laid out by kind: the first halves of unmarked blocks, then their colour
    // endpoints, then their colour indices. AtexReadLevel fetches them in the same order.
    if (shape.first)
        for (uint32_t i = 0; i < blockCount; ++i)
            if (!markA[i]) {
                MemCopy(raw, block(i), 8);
                raw += 8;
            }
    if (shape.color) {
        for (uint32_t i = 0; i < blockCount; ++i)
            if (!markC[i]) {
                MemCopy(raw, block(i) + shape.colorOffset, 4);
                raw += 4;
            }
        for (uint32_t i = 0; i < blockCount; ++i)
            if (!markC[i]) {
                MemCopy(raw, block(i) + shape.colorOffset + 4, 4);
                raw += 4;
            }
    }
    uint32_t bytes = uint32_t(raw - out);
    // The size is known only now, so the head is filled in last.
    ImgStore32(out, bytes);
    ImgStore32(out + 4, flags);
    return bytes;
}

void AtexReadLevel(const uint8_t* record, uint32_t recordBytes, uint8_t* blocks, uint32_t format,
                   Coord2u levelDims) {
    AtexShape shape = AtexShapeOf(format);
    uint32_t blockCount = ((levelDims.x + 3) / 4) * ((levelDims.y + 3) / 4);
    uint32_t flags = ImgLoad32(record + 4);
    const uint8_t* data = record + 8;
    const uint8_t* end = record + recordBytes;
    std::vector<uint8_t> markA(blockCount), markC(blockCount);
    auto block = [&](uint32_t i) { return blocks + size_t(i) * shape.blockBytes; };
    const uint8_t* raw = data;
    // The flag alone is not enough: the mirror step addresses 64 by 64 blocks of 16 bytes, so
    // format and size must match as well.
    bool terrain = (flags & ATEX_LEVEL_TERRAIN) && AtexIsTerrainLevel(format, levelDims);
    if (flags) {
        CAtexBits bits(data, size_t(end - data));
        if (terrain)
            for (uint32_t i = 0; i < blockCount; ++i)
                if (AtexIsBorderBlock(i))
                    markA[i] = markC[i] = 1;
        if ((flags & ATEX_LEVEL_TRANSPARENT) && shape.color && !shape.first &&
            format != GR_FORMAT_DXTL)
            AtexReadRuns(bits, markC, false, [&](uint32_t i, uint32_t) {
                // Endpoints 0xfffe and 0xffff, in ascending order, select three-colour mode, and
                // index 3 throughout makes the block transparent. The encoder's original endpoints
                // are not kept.
                ImgStore32(block(i), 0xfffffffe);
                ImgStore32(block(i) + 4, 0xffffffff);
                markA[i] = markC[i] = 1;
            });
        bool explicitAlpha = format == GR_FORMAT_DXT2 || format == GR_FORMAT_DXT3;
        if ((flags & ATEX_LEVEL_ALPHA4) && explicitAlpha) {
            uint32_t alpha = bits.Read(4);
            AtexReadRuns(bits, markA, true, [&](uint32_t i, uint32_t kind) {
                // Repeats the nibble over eight texels: 0xa becomes 0xaaaaaaaa, and two such words
                // fill the half.
                uint32_t word = kind == 1 ? 0 : alpha * 0x11111111;
                ImgStore32(block(i), word);
                ImgStore32(block(i) + 4, word);
                markA[i] = 1;
            });
        }
        if ((flags & ATEX_LEVEL_ALPHA8) && shape.first && !explicitAlpha &&
            format != GR_FORMAT_DXTN) {
            uint32_t alpha = bits.Read(8);
            AtexReadRuns(bits, markA, true, [&](uint32_t i, uint32_t kind) {
                // Kind 1 stays all zero: both endpoints 0 and index 0 throughout, which is alpha
                // 0.
                uint32_t half[2] = {0, 0};
                if (kind == 2)
                    DxtEncodeSolidAlpha(half, alpha);
                ImgStore32(block(i), half[0]);
                ImgStore32(block(i) + 4, half[1]);
                markA[i] = 1;
            });
        }
        if ((flags & ATEX_LEVEL_COLOR) && shape.color) {
            uint32_t color = bits.Read(24);
            uint32_t half[2];
            // Encoded once, since the blocks named by this pass share the one colour. The encoder
            // applies the same call to find a colour that survives it.
            DxtEncodeSolidColor(half, 0xff000000 | color, format == GR_FORMAT_DXT1);
            AtexReadRuns(bits, markC, false, [&](uint32_t i, uint32_t) {
                ImgStore32(block(i) + shape.colorOffset, half[0]);
                ImgStore32(block(i) + shape.colorOffset + 4, half[1]);
                markC[i] = 1;
            });
        }
        // The stream occupies whole 32-bit words: 33 bits taken put the raw data 8 bytes in. If
        // the count runs past the record, raw starts at its end and the copies below yield zeros.
        uint64_t words = (bits.Taken() + 31) / 32;
        raw = words * 4 <= uint64_t(end - data) ? data + words * 4 : end;
    }
    // Raw words; past the record's end they read as zero (a small record may claim a large
    // level: the zeros are written whole, not byte by byte).
    size_t rawLeft = size_t(end - raw);
    auto copyRaw = [&](uint8_t* dest, uint32_t bytes) {
        size_t inside = std::min<size_t>(bytes, rawLeft);
        if (inside)
            MemCopy(dest, raw, inside);
        MemZero(dest + inside, bytes - inside);
        raw += inside;
        rawLeft -= inside;
    };
    if (shape.first)
        for (uint32_t i = 0; i < blockCount; ++i)
            if (!markA[i])
                copyRaw(block(i), 8);
    if (shape.color) {
        for (uint32_t i = 0; i < blockCount; ++i)
            if (!markC[i])
                copyRaw(block(i) + shape.colorOffset, 4);
        for (uint32_t i = 0; i < blockCount; ++i)
            if (!markC[i])
                copyRaw(block(i) + shape.colorOffset + 4, 4);
    }
    // Has to wait for the raw copies, because the source blocks must be complete before they are
    // mirrored.
    if (terrain)
        AtexMirrorTerrainBorders(blocks);
}

// A side does not drop below 1: level 3 of 16 by 4 is 2 by 1. The level must be below 32 for the
// shift to be defined.
Coord2u AtexLevelDims(Coord2u dims, uint32_t level) {
    return {std::max(1u, dims.x >> level), std::max(1u, dims.y >> level)};
}

// Also handles a state whose read failed, since unset pointers are zero. working may alias bits
// and is then freed just once.
void AtexFreeState(AtexExpandState* state) {
    if (state->working && state->working != state->bits)
        GrImageFree(state->working);
    if (state->bits)
        GrImageFree(state->bits);
    MemFree(state);
}

}   // namespace

bool ImgAtexIdentify(const void* data, uint32_t bytes, uint32_t* format, Coord2u* dims,
                     uint32_t* levels) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    // The smallest file is the 12-byte head and one 8-byte record head.
    if (bytes < 20)
        return false;
    uint32_t magic = ImgLoad32(p);
    if (magic != ATEX_MAGIC && magic != ATTX_MAGIC)
        return false;
    uint32_t fileFormat = ImgFmtFromDxtFourCc(ImgLoad32(p + 4));
    if (fileFormat == GR_FORMATS)
        return false;
    Coord2u fileDims = {ImgLoad16(p + 8), ImgLoad16(p + 10)};
    *format = fileFormat;
    *dims = fileDims;
    // format and dims are already stored at this point, so they may be set although the result is
    // false; levels is set on success alone.
    if (fileDims.x > IMG_MAX_FILE_DIM || fileDims.y > IMG_MAX_FILE_DIM)
        return false;
    uint32_t offset = HEAD_BYTES, count = 0;
    // Counts records until the data ends or both sides have shifted to 0, so 8 by 2 allows at most
    // 4 levels. The limit of 32 keeps the shifts defined.
    while (offset != bytes && count < 32 && ((fileDims.x >> count) || (fileDims.y >> count))) {
        if (bytes - offset < sizeof(AtexLevel))
            return false;
        uint32_t recordBytes = ImgLoad32(p + offset);
        uint32_t flags = ImgLoad32(p + offset + 4);
        // A record has its head and at least one byte more, so offset advances each time, and it
        // cannot pass the end.
        if (recordBytes < 9 || recordBytes > bytes - offset || flags >= ATEX_LEVEL_FLAGS)
            return false;
        ++count;
        offset += recordBytes;
    }
    if (!count)
        return false;
    *levels = count;
    return true;
}

uint32_t ImgAtexRead(const void* data, uint32_t bytes, uint32_t format, Coord2u dims,
                     uint32_t levels, uint8_t* const* bits, uint32_t* palette) {
    ASSERT(!palette);
    const uint8_t* p = static_cast<const uint8_t*>(data);
    uint32_t offset = HEAD_BYTES;
    // Steps from record to record by the stored sizes without testing them again, so data and
    // levels must be what ImgAtexIdentify accepted.
    for (uint32_t level = 0; level < levels; ++level) {
        uint32_t recordBytes = ImgLoad32(p + offset);
        AtexReadLevel(p + offset, recordBytes, bits[level], format, AtexLevelDims(dims, level));
        offset += recordBytes;
    }
    (void)bytes;
    return 0;
}

bool ImgAtexEncode(const uint8_t* const* bits, uint32_t format, Coord2u dims, uint32_t levels,
                   uint32_t magic, TArray<uint8_t>* output) {
    // The header has 16 bits for each side. Both failure exits come before output is changed.
    if (!(ImgFmtClassify(format) & IMG_FMT_COMPRESSED) || dims.x >= 65536 || dims.y >= 65536 ||
        !levels)
        return false;
    uint64_t worst = HEAD_BYTES;
    // Room for a head and a fully raw level per record, which is the most that AtexEncodeLevel
    // writes. The sum is 64-bit so that the limit is tested before it narrows.
    for (uint32_t level = 0; level < levels; ++level)
        worst += 8 + ImgCalcFormatLevelSize(format, dims, level);
    if (worst > MAX_ALLOC)
        return false;
    output->SetCount(uint32_t(worst));
    uint8_t* out = output->Ptr();
    ImgStore32(out, magic);
    ImgStore32(out + 4, g_imgDxtFourCc[format - GR_FORMAT_DXT1]);
    ImgStore16(out + 8, dims.x);
    ImgStore16(out + 10, dims.y);
    uint32_t offset = HEAD_BYTES;
    for (uint32_t level = 0; level < levels; ++level) {
        Coord2u levelDims = AtexLevelDims(dims, level);
        // Only the top level of an "ATTX" file can drop its borders; smaller levels keep theirs.
        bool terrain = magic == ATTX_MAGIC && level == 0 && AtexIsTerrainLevel(format, levelDims);
        offset += AtexEncodeLevel(out + offset, bits[level], format, levelDims, terrain);
    }
    output->SetCount(offset);
    return true;
}

bool ImgWriteAtex(const uint8_t* const* bits, const uint32_t*, uint32_t format, Coord2u dims,
                  uint32_t levels, TArray<uint8_t>* output) {
    return ImgAtexEncode(bits, format, dims, levels, ATEX_MAGIC, output);
}

// A 256 by 256 DXT2 or DXT3 top level reads back with its border blocks replaced by mirrored
// neighbours, not with those passed in.
bool ImgWriteAttx(const uint8_t* const* bits, const uint32_t*, uint32_t format, Coord2u dims,
                  uint32_t levels, TArray<uint8_t>* output) {
    return ImgAtexEncode(bits, format, dims, levels, ATTX_MAGIC, output);
}

// Without statePtr, one call does the whole job. With it, *statePtr must be null at first; that
// call only reads and prepares, and later calls do one step each. The result is 1 while work
// remains, and *statePtr turning null marks the end. With 7 of 10 levels in a DXT file, that is 1
// read, 3 scalings, 3 encodings and 1 write, 8 calls.
int ImgAtexExpand(uint32_t bytes, const void* data, TArray<uint8_t>* output, void** statePtr) {
    AtexExpandState* state = statePtr ? static_cast<AtexExpandState*>(*statePtr) : nullptr;
    if (!state) {
        state = static_cast<AtexExpandState*>(MEMALLOC(sizeof(AtexExpandState), MEM_FLAG_ZERO));
        Coord2u dims;
        int result = GrImageRead(bytes, data, &state->bits, nullptr, &state->format, &dims,
                                 &state->levelsProvided);
        if (!result) {
            AtexFreeState(state);
            if (statePtr)
                *statePtr = nullptr;
            return result;
        }
        state->width = dims.x;
        state->height = dims.y;
        state->levelsFull = ImgCalcLevelCount(dims);
        state->levelsProvided = std::min(state->levelsProvided, state->levelsFull);
        state->nextScale = state->nextEncode = state->levelsProvided;
        // Scaling needs plain pixels, so a copy is made only if the format differs and levels are
        // missing; otherwise working aliases bits and the encoding steps fall away.
        if (state->format != GR_FORMAT_ARGB_8888 && state->levelsProvided < state->levelsFull) {
            state->working = GrImageAlloc(GR_FORMAT_ARGB_8888, dims, state->levelsFull, nullptr);
            GrImageBlt(state->working, nullptr, GR_FORMAT_ARGB_8888, state->bits, nullptr,
                       state->format, dims, state->levelsProvided, 0);
        } else {
            state->working = state->bits;
        }
        if (statePtr) {
            *statePtr = state;
            return 1;
        }
    }
    Coord2u dims = {state->width, state->height};
    do {
        if (state->nextScale < state->levelsFull) {
            // Each level is scaled from the one before it, so they must be made in order, starting
            // after the last level provided.
            uint32_t level = state->nextScale++;
            ImgScale(reinterpret_cast<uint32_t*>(state->working[level]), AtexLevelDims(dims, level),
                     reinterpret_cast<const uint32_t*>(state->working[level - 1]),
                     AtexLevelDims(dims, level - 1), 1.0f);
        } else if (state->working != state->bits && state->nextEncode < state->levelsFull) {
            // Reached once scaling is done. The offset pointers and a count of 1 convert just this
            // level.
            uint32_t level = state->nextEncode++;
            GrImageBlt(state->bits + level, nullptr, state->format, state->working + level, nullptr,
                       GR_FORMAT_ARGB_8888, AtexLevelDims(dims, level), 1, 0);
        } else {
            int result = GrImageWrite(output, u"atex", state->bits, nullptr, state->format, dims,
                                      state->levelsFull);
            // The state goes whether or not the write succeeded, so a failed expansion has to
            // start over from the read.
            AtexFreeState(state);
            if (statePtr)
                *statePtr = nullptr;
            return result;
        }
    } while (!statePtr);
    return 1;
}
