// Image files (own texture format, BMP, DDS, PCX, DCX, PSD, TGA, raw) and the image interface
// over them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/rtl/Assert.h"
#include "base/rtl/Mem.h"
#include "engine/gr/img/GrImage.h"
#include "engine/gr/img/Img.h"
#include "engine/gr/img/ImgInt.h"

namespace {

// An image of any format filled with random bytes; freed by its owner with MemFree.
struct SampleImage {
    // One pointer per level: bits[level] is the first byte of that level's pixels or blocks.
    uint8_t** bits = nullptr;
    // Points at 256 entries when ImgMemAlloc hands out a palette and stays null otherwise, so a
    // null test tells whether the image has one. It is not freed on its own.
    uint32_t* palette = nullptr;
    uint32_t format = 0;
    Coord2u dims = {};
    uint32_t levels = 0;

    // Allocates all levels at once and fills them from a generator with a fixed seed. The sequence
    // of mt19937 is laid down by the standard, so a failing test fails with the same bytes on
    // every run.
    SampleImage(uint32_t f, Coord2u d, uint32_t l, uint32_t seed) : format(f), dims(d), levels(l) {
        bits = ImgMemAlloc(format, dims, levels, &palette);
        std::mt19937 random(seed);
        for (uint32_t level = 0; level < levels; ++level) {
            uint32_t size = ImgCalcFormatLevelSize(format, dims, level);
            for (uint32_t i = 0; i < size; ++i)
                bits[level][i] = uint8_t(random());
        }
        // Palette entries get alpha 255. The BMP, PCX and TGA tests lean on this: an opaque
        // palette lets the TGA writer store 24-bit entries, and a test that wants alpha clears it
        // by hand.
        if (palette)
            for (uint32_t i = 0; i < 256; ++i)
                palette[i] = 0xff000000 | random();
    }
    ~SampleImage() { MemFree(bits); }
    // A copy would hold the same bits pointer, and the two destructors would free it twice.
    SampleImage(const SampleImage&) = delete;
    SampleImage& operator=(const SampleImage&) = delete;
    // Bytes in one level, with block formats counted in whole blocks by ImgCalcFormatLevelSize.
    uint32_t Size(uint32_t level) const { return ImgCalcFormatLevelSize(format, dims, level); }
};

// Copies the bytes out, so a test can damage or extend the file while the array is written again.
std::vector<uint8_t> FileBytes(const TArray<uint8_t>& array) {
    return std::vector<uint8_t>(array.Ptr(), array.Ptr() + array.Count());
}

// Reads a file back and checks its levels against the image; false on any difference.
void ExpectReadsBack(const std::vector<uint8_t>& file, const SampleImage& image) {
    // Differences are reported as test failures, not returned. A failed ASSERT leaves this helper
    // alone; the calling test carries on with its next statement.
    uint8_t** bits = nullptr;
    uint32_t* palette = nullptr;
    uint32_t format = 0, levels = 0;
    Coord2u dims = {};
    // The palette is asked for only when the image has one, because the answer changes with it: a
    // paletted bitmap read without a palette pointer comes back as RGB 888.
    ASSERT_EQ(GrImageRead(uint32_t(file.size()), file.data(), &bits,
                          image.palette ? &palette : nullptr, &format, &dims, &levels),
              1);
    EXPECT_EQ(format, image.format);
    EXPECT_EQ(dims.x, image.dims.x);
    EXPECT_EQ(dims.y, image.dims.y);
    EXPECT_EQ(levels, image.levels);
    // The smaller count keeps the loop inside both level arrays when the counts differ, which the
    // check above has already reported.
    for (uint32_t level = 0; level < std::min(levels, image.levels); ++level)
        EXPECT_EQ(std::memcmp(bits[level], image.bits[level], image.Size(level)), 0)
            << "level " << level;
    if (image.palette) {
        // Alpha is masked away, so a palette whose alpha got lost in the file still passes here.
        for (uint32_t i = 0; i < 256; ++i)
            EXPECT_EQ(palette[i] & 0xffffff, image.palette[i] & 0xffffff);
    }
    GrImageFree(bits);
}

// The name picks the file type by its extension; a bare word such as "rle" or "attx" works as
// well. EXPECT is used because ASSERT returns without a value and would not compile in a function
// that returns a vector. After a failed write the result is whatever the array holds.
std::vector<uint8_t> Write(const char16_t* name, const SampleImage& image) {
    TArray<uint8_t> out;
    EXPECT_EQ(
        GrImageWrite(&out, name, image.bits, image.palette, image.format, image.dims, image.levels),
        1);
    return FileBytes(out);
}

// Blocks equal byte for byte, or as canonical blocks that decode to the same pixels (pixels
// that are transparent in both may differ in colour).
void ExpectSameBlocks(const uint8_t* got, const uint8_t* want, uint32_t format, uint32_t count) {
    // 8 or 16 bytes for the formats used here, which is also the step from block to block.
    uint32_t blockBytes = DxtBlockBytes(format);
    for (uint32_t b = 0; b < count; ++b) {
        const uint8_t* g = got + b * blockBytes;
        const uint8_t* w = want + b * blockBytes;
        // Equal bytes need no decoding; the slower pixel comparison is for blocks the encoder
        // replaced by another spelling of the same pixels.
        if (!std::memcmp(g, w, blockBytes))
            continue;
        uint32_t gp[16], wp[16];
        DxtDecodeFormatBlock(gp, g, format);
        DxtDecodeFormatBlock(wp, w, format);
        // A difference counts if either pixel has alpha above 0. For example 0x00ffffff against
        // 0x00000000 passes, while 0x01ffffff against 0x00000000 fails.
        for (uint32_t i = 0; i < 16; ++i)
            if (gp[i] != wp[i] && (gp[i] >> 24 || wp[i] >> 24)) {
                ADD_FAILURE() << "format " << format << " block " << b << " pixel " << i;
                // One report for a level is enough; a misplaced stream would otherwise fail on
                // nearly each block after it.
                return;
            }
    }
}

}   // namespace

// Encodes a full chain, identifies it, decodes it and compares. It steps through the format
// numbers from DXT1 to DXTN, so a format inserted between them is tested too and must be a block
// format.
TEST(ImgAtex, RandomLevelsOfEveryFormatComeBack) {
    for (uint32_t format = GR_FORMAT_DXT1; format <= GR_FORMAT_DXTN; ++format) {
        SCOPED_TRACE(format);
        // 64 x 32 halves down to 1 x 1 in 7 levels: 64, 32, 16, 8, 4, 2, 1. The last ones are
        // smaller than a block and still take up a whole one. The format number doubles as the
        // seed.
        SampleImage image(format, {64, 32}, 7, format);
        // Uniform blocks of each kind among the random ones.
        uint32_t blockBytes = DxtBlockBytes(format);
        // In a 16-byte block the alpha half comes first and the colour half starts at byte 8. DXT1
        // is colour alone, at 0. DXTA has no colour half, and the test below keeps its offset from
        // being used.
        uint32_t colorOffset = blockBytes == 16 ? 8 : (format == GR_FORMAT_DXTA ? 8 : 0);
        // Level 0 has 16 x 8 = 128 blocks. Every third one is made uniform, so coded runs and raw
        // random blocks alternate and the decoder has to keep both in step.
        for (uint32_t b = 0; b < 128; b += 3) {
            uint8_t* block = image.bits[0] + b * blockBytes;
            if (format != GR_FORMAT_DXTA) {
                // The low half is the first end colour: 0xf800 with 0x001f for odd b, 0x001f with
                // 0 for even b. The first is the larger in both, which in DXT1 selects four-colour
                // mode, so index 3 is an opaque colour and not transparency.
                ImgStore32(block + colorOffset, b % 2 ? 0x001ff800 : 0x0000001f);
                // b is a multiple of 3, so b % 6 is 0 exactly for even b. Those blocks use index 3
                // in all 16 pixels, the odd ones index 0, and both are a single solid colour.
                ImgStore32(block + colorOffset + 4, b % 6 ? 0 : 0xffffffff);
            }
            if (blockBytes == 16 || format == GR_FORMAT_DXTA) {
                // As a DXT5 alpha block, 0x7777 sets both ends to 0x77 with all indices 0, a
                // uniform alpha of 0x77. The other value, taken when b is a multiple of 12, makes
                // the block fully transparent.
                ImgStore32(block, b % 4 ? 0x00007777 : 0);
                ImgStore32(block + 4, b % 4 ? 0x77777777 & 0 : 0);
            }
        }
        TArray<uint8_t> out;
        ASSERT_TRUE(ImgAtexEncode(image.bits, format, image.dims, image.levels, ATEX_MAGIC, &out));
        uint32_t readFormat, levels;
        Coord2u dims;
        // Identification comes first because the reader fills buffers the caller must already have
        // sized; the dims and level count found here size them.
        ASSERT_TRUE(ImgAtexIdentify(out.Ptr(), out.Count(), &readFormat, &dims, &levels));
        ASSERT_EQ(levels, 7u);
        uint8_t** bits = ImgMemAlloc(format, dims, levels, nullptr);
        ImgAtexRead(out.Ptr(), out.Count(), format, dims, levels, bits, nullptr);
        // Blocks are compared by their pixels since a uniform block may come back with other end
        // colours or indices than it went in with.
        for (uint32_t level = 0; level < levels; ++level)
            ExpectSameBlocks(bits[level], image.bits[level], format,
                             image.Size(level) / blockBytes);
        MemFree(bits);
    }
}

// Checks the coded stream itself, not just the round trip: the flag word, the first codes, and the
// size of a level that is nothing but runs. 32 x 16 in DXT1 is 8 x 4 = 32 blocks of 8 bytes.
TEST(ImgAtex, RunsAndTransparentLevels) {
    // 19 transparent DXT1 blocks in a row: a run of 18, then a run of 1, both of kind 1.
    SampleImage image(GR_FORMAT_DXT1, {32, 16}, 1, 7);
    for (uint32_t b = 0; b < 32; ++b) {
        uint8_t* block = image.bits[0] + 8 * b;
        if (b < 19) {
            // First end colour 1, second 2: the first is not larger, so DXT1 uses three colours
            // and index 3 means transparent. The all-ones index word below then clears all 16
            // pixels.
            ImgStore32(block, 0x00020001);
            ImgStore32(block + 4, 0xffffffff);
        } else {
            ImgStore32(block, 0x00010002);   // four-colour, never transparent
        }
    }
    TArray<uint8_t> out;
    ASSERT_TRUE(ImgAtexEncode(image.bits, GR_FORMAT_DXT1, image.dims, 1, ATEX_MAGIC, &out));
    // The file head takes 12 bytes, then the level's record starts with its size at 12 and its
    // flags at 16. Other flags may be set as well, so just bit 0 is checked.
    EXPECT_EQ(ImgLoad32(out.Ptr() + 16) & 1, 1u);
    // Codes start at byte 20 and fill the word from its highest bit down, so the first five bits
    // written are the top five of the word.
    EXPECT_EQ(ImgLoad32(out.Ptr() + 20) >> 27, 0b01111u);

    // Every block transparent: runs only, no raw data, canonical blocks back.
    for (uint32_t b = 0; b < 32; ++b)
        ImgStore32(image.bits[0] + 8 * b + 4, 0xffffffff),
            ImgStore32(image.bits[0] + 8 * b, b | 0x80000000);
    // The same array is used again, and the exact count below shows that encoding starts it over
    // instead of appending.
    ASSERT_TRUE(ImgAtexEncode(image.bits, GR_FORMAT_DXT1, image.dims, 1, ATEX_MAGIC, &out));
    // An exact comparison this time: the level must use the transparent coding and no other.
    EXPECT_EQ(ImgLoad32(out.Ptr() + 16), uint32_t(ATEX_LEVEL_TRANSPARENT));
    // 12 bytes of file head, 8 of record size and flags, and a single word of codes: 24 bytes for
    // 256 bytes of blocks.
    EXPECT_EQ(out.Count(), 12u + 8u + 4u);
    uint8_t** bits = ImgMemAlloc(GR_FORMAT_DXT1, image.dims, 1, nullptr);
    ImgAtexRead(out.Ptr(), out.Count(), GR_FORMAT_DXT1, image.dims, 1, bits, nullptr);
    for (uint32_t b = 0; b < 32; ++b) {
        // The blocks went in with first colours from 0 to 31 and come back alike: 0xfffe then
        // 0xffff, again smaller before larger, with all indices 3. The colours under transparent
        // pixels are not kept.
        EXPECT_EQ(ImgLoad32(bits[0] + 8 * b), 0xfffffffeu);
        EXPECT_EQ(ImgLoad32(bits[0] + 8 * b + 4), 0xffffffffu);
    }
    MemFree(bits);
}

// With the terrain magic the encoder drops border blocks of the large level and the decoder
// rebuilds them by mirroring their neighbours. Random border blocks therefore do not come back,
// and the test compares them with the mirrored neighbour instead of with the image.
TEST(ImgAtex, TerrainFilesLeaveOutAndMirrorTheBorders) {
    SampleImage image(GR_FORMAT_DXT3, {256, 256}, 2, 11);
    TArray<uint8_t> out;
    ASSERT_TRUE(ImgAtexEncode(image.bits, GR_FORMAT_DXT3, image.dims, 2, ATTX_MAGIC, &out));
    uint32_t recordBytes = ImgLoad32(out.Ptr() + 12);
    // Level 0 has 64 x 64 = 4096 blocks, of which 960 are left out. The 3136 others are random and
    // stored raw at 16 bytes, and the 8 bytes of size and flags count as part of the record: 50184
    // in all.
    EXPECT_EQ(recordBytes, 8u + (4096u - 960u) * 16u);
    // The one flag set tells the reader that borders are missing. It stands in the level's own
    // record, and level 1 below comes back byte for byte.
    EXPECT_EQ(ImgLoad32(out.Ptr() + 16), 0x10u);
    uint8_t** bits = ImgMemAlloc(GR_FORMAT_DXT3, image.dims, 2, nullptr);
    ImgAtexRead(out.Ptr(), out.Count(), GR_FORMAT_DXT3, image.dims, 2, bits, nullptr);
    EXPECT_EQ(std::memcmp(bits[1], image.bits[1], image.Size(1)), 0);
    // Address of block (x, y) in level 0, with 64 blocks to a row and 16 bytes to a block.
    auto block = [&](uint8_t** b, uint32_t x, uint32_t y) { return b[0] + 16 * (y * 64 + x); };
    EXPECT_EQ(std::memcmp(block(bits, 10, 10), block(image.bits, 10, 10), 16), 0);
    // Block (0, 10) is block (3, 10) mirrored left to right.
    const uint8_t* source = block(image.bits, 3, 10);
    const uint8_t* border = block(bits, 0, 10);
    // The first two bytes of a DXT3 block are the alpha of its top pixel row, four bits to a
    // pixel.
    uint32_t row = ImgLoad16(source);
    // Reverses the four nibbles, so that 0x1234 becomes 0x4321: the leftmost pixel's alpha moves
    // to the right end.
    uint32_t mirrored =
        ((row & 0xf) << 12) | ((row & 0xf0) << 4) | ((row >> 4) & 0xf0) | (row >> 12);
    EXPECT_EQ(ImgLoad16(border), mirrored);
    // Mirroring moves pixels and leaves colours alone, so the two end colours at byte 8 must be
    // the same as in the source. Just the indices after them change.
    EXPECT_EQ(ImgLoad32(border + 8), ImgLoad32(source + 8));
    // Block (10, 1) is block (10, 2) mirrored top to bottom.
    source = block(image.bits, 10, 2);
    border = block(bits, 10, 1);
    // Alpha rows are two bytes each, so byte 6 is the bottom row of the source, which becomes the
    // top row of the border block.
    EXPECT_EQ(ImgLoad16(border), ImgLoad16(source + 6));
    // The index word holds one byte to a pixel row, so reversing its bytes turns the block upside
    // down without changing the order inside a row.
    EXPECT_EQ(ImgLoad32(border + 12), __builtin_bswap32(ImgLoad32(source + 12)));
    MemFree(bits);
}

// Starts from a file that identifies correctly and changes one field at a time, so a refusal can
// be put down to that field. Extra bytes after the last level are accepted.
TEST(ImgAtex, IdentificationRejectsBadHeads) {
    SampleImage image(GR_FORMAT_DXT5, {8, 8}, 4, 3);
    TArray<uint8_t> out;
    ASSERT_TRUE(ImgAtexEncode(image.bits, GR_FORMAT_DXT5, image.dims, 4, ATEX_MAGIC, &out));
    std::vector<uint8_t> good = FileBytes(out);
    uint32_t format, levels;
    Coord2u dims;
    ASSERT_TRUE(ImgAtexIdentify(good.data(), uint32_t(good.size()), &format, &dims, &levels));
    EXPECT_EQ(levels, 4u);
    std::vector<uint8_t> trailing = good;
    trailing.resize(good.size() + 5, 0xee);
    EXPECT_TRUE(
        ImgAtexIdentify(trailing.data(), uint32_t(trailing.size()), &format, &dims, &levels));

    // One damaged field: value replaces the four bytes at offset.
    struct Bad {
        const char* what;
        size_t offset;
        uint32_t value;
    };
    // A record counts its own 8 bytes, so a size of 8 holds no data and 9 is the least accepted.
    // Width and height share the word at 8: 0x00084001 is width 16385 and height 8.
    for (const Bad& bad : {Bad{"magic", 0, 0x58455442}, Bad{"fourcc", 4, 0x36545844},
                           Bad{"record under 9", 12, 8}, Bad{"record past end", 12, 100000},
                           Bad{"flags", 16, 32}, Bad{"too wide", 8, 0x00084001}}) {
        SCOPED_TRACE(bad.what);
        std::vector<uint8_t> file = good;
        ImgStore32(file.data() + bad.offset, bad.value);
        if (bad.offset == 8)
            ImgStore16(file.data() + 10, 8);
        EXPECT_FALSE(ImgAtexIdentify(file.data(), uint32_t(file.size()), &format, &dims, &levels));
    }
    // 19 bytes end inside the first record's flags, which take up bytes 16 to 19.
    EXPECT_FALSE(ImgAtexIdentify(good.data(), 19, &format, &dims, &levels));
    EXPECT_FALSE(ImgAtexIdentify(good.data(), 22, &format, &dims, &levels));   // head cut
}

// Reading expands a file that lacks the smaller levels, a little on each call. The test drives it
// to its end and then checks the number of calls, the full chain and the untouched start.
TEST(ImgAtex, ExpansionMakesTheFullChainStepByStep) {
    for (uint32_t levelsGiven : {1u, 3u}) {
        SCOPED_TRACE(levelsGiven);
        std::vector<uint32_t> argb(64 * 64);
        for (uint32_t i = 0; i < argb.size(); ++i)
            argb[i] = ImgArgb(255, i & 0xff, (i >> 6) * 4, 128);
        // Asking for 0 levels leaves room for more than the first: the three-level case builds
        // levels 1 and 2 into this same buffer.
        uint8_t** bits = ImgMemAlloc(GR_FORMAT_DXT1, {64, 64}, 0, nullptr);
        // Images are passed as arrays of level pointers, so the single level of plain pixels is
        // wrapped in an array of one.
        const uint8_t* source[1] = {reinterpret_cast<const uint8_t*>(argb.data())};
        GrImageBlt(bits, nullptr, GR_FORMAT_DXT1, source, nullptr, 0, {64, 64}, 1, 0);
        if (levelsGiven > 1)
            ImgMipBuild(bits, GR_FORMAT_DXT1, {64, 64}, nullptr, 1, levelsGiven);
        TArray<uint8_t> file;
        ASSERT_EQ(
            GrImageWrite(&file, u"t.atex", bits, nullptr, GR_FORMAT_DXT1, {64, 64}, levelsGiven),
            1);
        MemFree(bits);

        TArray<uint8_t> output;
        // Must be null before the first call. The reader keeps its progress behind it between
        // calls and sets it back to null when it is done, which is what ends the loop.
        void* state = nullptr;
        uint32_t calls = 0;
        int result;
        do {
            result = GrImageReadAtex(file.Count(), file.Ptr(), &output, &state);
            ++calls;
        } while (state);
        EXPECT_EQ(result, 1);
        // One call to begin, two for each missing level, one to finish: 1 + 2 * 6 + 1 = 14 with
        // one level given and 1 + 2 * 4 + 1 = 10 with three. Splitting the work differently
        // changes this number.
        EXPECT_EQ(calls, 1 + 2 * (7 - levelsGiven) + 1);
        uint8_t** expanded;
        uint32_t format, levels;
        Coord2u dims;
        ASSERT_EQ(
            GrImageRead(output.Count(), output.Ptr(), &expanded, nullptr, &format, &dims, &levels),
            1);
        EXPECT_EQ(levels, 7u);
        EXPECT_EQ(format, uint32_t(GR_FORMAT_DXT1));
        // The given levels lead the new file unchanged.
        EXPECT_EQ(std::memcmp(output.Ptr(), file.Ptr(), file.Count()), 0);
        GrImageFree(expanded);
    }
    TArray<uint8_t> output;
    // The magic is right and the rest is too short. A refusal returns 0 and leaves state null, so
    // the caller has nothing to release.
    const uint8_t junk[8] = {'A', 'T', 'E', 'X', 1, 2, 3, 4};
    void* state = nullptr;
    EXPECT_EQ(GrImageReadAtex(8, junk, &output, &state), 0);
    EXPECT_EQ(state, nullptr);
    // A null state pointer is allowed at least where the data is refused.
    EXPECT_EQ(GrImageReadAtex(3, junk, &output, nullptr), 0);
}

// Writes each format under a plain and a run-length name and reads it back. Formats with real
// alpha are refused, as the last check shows for ARGB 8888.
TEST(ImgBmp, RoundTripsEveryAcceptedFormat) {
    for (uint32_t format : {GR_FORMAT_XRGB_8888, GR_FORMAT_RGB_888, GR_FORMAT_RGB_565,
                            GR_FORMAT_RGB_555, GR_FORMAT_P_8}) {
        // An upper-case extension and a bare type name without a dot must both be recognised.
        for (const char16_t* name : {u"x.BMP", u"rle"}) {
            SCOPED_TRACE(testing::Message() << format << (name[0] == u'x' ? " bmp" : " rle"));
            // A width of 7 makes rows of 21, 14 or 7 bytes for the 24, 16 and 8-bit formats. None
            // is a multiple of 4, so the row padding is tested too.
            SampleImage image(format, {7, 5}, 1, format);
            // RGB 555 leaves bit 15 of a pixel unused. The comparison is byte for byte, so the
            // random bit is cleared in the high byte of all 35 pixels.
            if (format == GR_FORMAT_RGB_555)
                for (uint32_t i = 0; i < 35; ++i)
                    image.bits[0][2 * i + 1] &= 0x7f;
            ExpectReadsBack(Write(name, image), image);
        }
    }
    SampleImage argb(GR_FORMAT_ARGB_8888, {4, 4}, 1, 1);
    TArray<uint8_t> out;
    EXPECT_EQ(GrImageWrite(&out, u"a.bmp", argb.bits, nullptr, argb.format, argb.dims, 1), 0);
}

// Uncompressed rows start at the header rounded up to 4 bytes, the gap zero; run-length data
// follows the header at once.
TEST(ImgBmp, PixelDataStartsOnAFourByteBoundaryAfterAZeroGap) {
    // header is where the headers, masks and palette end; offset is where the pixels must start.
    struct Case {
        uint32_t format, header, offset;
    };
    // File and info headers are 14 + 40 = 54 bytes. XRGB 8888 and RGB 565 add three 4-byte masks
    // for 66, and P 8 adds 256 palette entries of 4 bytes for 1078.
    for (const Case& c : {Case{GR_FORMAT_XRGB_8888, 66, 68}, Case{GR_FORMAT_RGB_565, 66, 68},
                          Case{GR_FORMAT_RGB_888, 54, 56}, Case{GR_FORMAT_RGB_555, 54, 56},
                          Case{GR_FORMAT_P_8, 1078, 1080}}) {
        SCOPED_TRACE(c.format);
        SampleImage image(c.format, {3, 2}, 1, 7);
        if (c.format == GR_FORMAT_RGB_555)
            for (uint32_t i = 0; i < 6; ++i)
                image.bits[0][2 * i + 1] &= 0x7f;
        std::vector<uint8_t> file = Write(u"x.bmp", image);
        // Bytes 10 and 34 of a bitmap file hold the offset of the pixel data and its size in
        // bytes. The gap belongs to neither headers nor data.
        EXPECT_EQ(ImgLoad32(file.data() + 10), c.offset);
        EXPECT_EQ(ImgLoad32(file.data() + 34), file.size() - c.offset);
        for (uint32_t at = c.header; at < c.offset; ++at)
            EXPECT_EQ(file[at], 0) << at;
        ExpectReadsBack(file, image);
    }
    // Both rows are one run each, so coding pays and the file is certain to be stored with runs.
    SampleImage runs(GR_FORMAT_P_8, {64, 2}, 1, 5);
    for (uint32_t i = 0; i < 128; ++i)
        runs.bits[0][i] = 3;
    std::vector<uint8_t> file = Write(u"r.rle", runs);
    EXPECT_EQ(ImgLoad32(file.data() + 30), 1u);
    EXPECT_EQ(ImgLoad32(file.data() + 10), 1078u);
}

// Channel masks name a format of their own: 8:8:8 masks are 32-bit XRGB, which a 24-bit file
// cannot hold.
TEST(ImgBmp, RefusesMasksWiderThanTheStoredPixels) {
    SampleImage image(GR_FORMAT_XRGB_8888, {2, 2}, 1, 3);
    std::vector<uint8_t> file = Write(u"x.bmp", image);
    uint32_t format, levels;
    Coord2u dims;
    // With null bits and palette pointers the call reports format, dims and levels and gives back
    // nothing to free.
    ASSERT_EQ(
        GrImageRead(uint32_t(file.size()), file.data(), nullptr, nullptr, &format, &dims, &levels),
        1);
    EXPECT_EQ(format, uint32_t(GR_FORMAT_XRGB_8888));
    ImgStore16(file.data() + 28, 24);   // two 3-byte pixels pad to the same 8-byte rows
    EXPECT_EQ(
        GrImageRead(uint32_t(file.size()), file.data(), nullptr, nullptr, &format, &dims, &levels),
        0);
}

// The run-length name is a request, not a promise: coded data that would not be smaller is dropped
// for plain rows. The compression field at 30 tells which happened, 1 for RLE8 and 0 for none.
TEST(ImgBmp, RunLengthCodingOnlyWhenItPays) {
    SampleImage noise(GR_FORMAT_P_8, {16, 16}, 1, 5);
    std::vector<uint8_t> file = Write(u"n.rle", noise);
    EXPECT_EQ(ImgLoad32(file.data() + 30), 0u);
    // Falling back also brings back the gap: plain rows start at 1080, where coded ones would
    // start at 1078.
    EXPECT_EQ(ImgLoad32(file.data() + 10), 1080u);

    SampleImage runs(GR_FORMAT_P_8, {64, 4}, 1, 5);
    // 100 equal bytes, 100 bytes that all differ, then 56 equal ones. With rows of 64, the second
    // row goes from a run to literals in its middle and the fourth from literals to a run.
    for (uint32_t i = 0; i < 256; ++i)
        runs.bits[0][i] = i < 100 ? 3 : (i < 200 ? uint8_t(i) : 9);
    file = Write(u"r.rle", runs);
    EXPECT_EQ(ImgLoad32(file.data() + 30), 1u);
    // Less than the headers and palette plus the 256 pixels stored plain.
    EXPECT_LT(file.size(), 1078u + 256u);
    ExpectReadsBack(file, runs);
}

// Feeds the reader bitmaps the writer does not produce: 32-bit without masks, hand-coded runs, and
// files whose fields disagree with their length.
TEST(ImgBmp, ReadsStoredVariantsAndRefusesShortFiles) {
    // A hand-made 2 x 2 bitmap of the given depth with pixel bytes in order.
    auto bitmap = [](uint32_t bpp, uint32_t compression, const std::vector<uint8_t>& pixels) {
        // 54 bytes of headers, and for 8-bit files a palette of 256 entries of 4 bytes. The pixel
        // offset below is this size, so there is no gap.
        std::vector<uint8_t> file(54 + (bpp == 8 ? 1024 : 0));
        ImgStore16(file.data(), 0x4d42);
        ImgStore32(file.data() + 10, uint32_t(file.size()));
        ImgStore32(file.data() + 14, 40);
        ImgStore32(file.data() + 18, 2);
        ImgStore32(file.data() + 22, 2);
        ImgStore16(file.data() + 26, 1);
        ImgStore16(file.data() + 28, bpp);
        ImgStore32(file.data() + 30, compression);
        if (bpp == 8) {
            ImgStore32(file.data() + 46, 256);
            // A grey ramp: entry i has i in blue, green and red. A palette index then shows up as
            // three equal bytes once expanded.
            for (uint32_t i = 0; i < 256; ++i)
                ImgStore32(file.data() + 54 + 4 * i, i * 0x010101);
        }
        file.insert(file.end(), pixels.begin(), pixels.end());
        // The size field can be filled in last only, after the pixels have gone in; the reader
        // refuses a file where it is wrong.
        ImgStore32(file.data() + 2, uint32_t(file.size()));
        return file;
    };
    uint8_t** bits;
    uint32_t format, levels;
    Coord2u dims;
    // 32-bit BI_RGB reads as RGB 888 without the fourth byte; the bottom row comes first.
    std::vector<uint8_t> file =
        bitmap(32, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    ASSERT_EQ(
        GrImageRead(uint32_t(file.size()), file.data(), &bits, nullptr, &format, &dims, &levels),
        1);
    EXPECT_EQ(format, uint32_t(GR_FORMAT_RGB_888));
    // Rows are swapped and bytes 4, 8, 12 and 16 are gone. The stored second row, from 9 on, is
    // the top row of the result.
    const uint8_t want[12] = {9, 10, 11, 13, 14, 15, 1, 2, 3, 5, 6, 7};
    EXPECT_EQ(std::memcmp(bits[0], want, 12), 0);
    GrImageFree(bits);
    file = bitmap(16, 0, {1, 2, 3, 4, 5, 6, 7, 8});
    ASSERT_EQ(
        GrImageRead(uint32_t(file.size()), file.data(), nullptr, nullptr, &format, &dims, &levels),
        1);
    EXPECT_EQ(format, uint32_t(GR_FORMAT_RGB_555));

    // Too little pixel data is no bitmap, whatever the image-bytes field says; nor is a file
    // whose size field is wrong.
    file = bitmap(16, 0, {1, 2, 3, 4, 5, 6});
    EXPECT_EQ(
        GrImageRead(uint32_t(file.size()), file.data(), nullptr, nullptr, &format, &dims, &levels),
        0);
    file = bitmap(16, 0, {1, 2, 3, 4, 5, 6, 7, 8});
    ImgStore32(file.data() + 2, 99);
    EXPECT_EQ(
        GrImageRead(uint32_t(file.size()), file.data(), nullptr, nullptr, &format, &dims, &levels),
        0);
    file = bitmap(16, 0, {1, 2, 3, 4, 5, 6, 7, 8});
    ImgStore32(file.data() + 22, 0xfffffffe);   // a top-down file: refused, not wrapped
    EXPECT_EQ(
        GrImageRead(uint32_t(file.size()), file.data(), nullptr, nullptr, &format, &dims, &levels),
        0);

    // RLE8: rows exactly filled and ended need no filler; an early end of line fills with 255.
    file = bitmap(8, 1, {2, 7, 0, 0, 1, 9, 0, 0, 0, 1});
    ASSERT_EQ(
        GrImageRead(uint32_t(file.size()), file.data(), &bits, nullptr, &format, &dims, &levels),
        1);
    EXPECT_EQ(format, uint32_t(GR_FORMAT_RGB_888));   // no palette asked, every entry opaque
    // The second coded row is the top one: 9 and the filler 255, then 7 and 7 below, each index
    // expanded through the grey palette to three bytes.
    const uint8_t rle[12] = {9, 9, 9, 255, 255, 255, 7, 7, 7, 7, 7, 7};
    EXPECT_EQ(std::memcmp(bits[0], rle, 12), 0);
    GrImageFree(bits);
}

// Tries each format number but P 8. The number is not looked at further, so a new format must
// either work in a DDS or be skipped here.
TEST(ImgDds, RoundTripsEveryFormatItHolds) {
    for (uint32_t format = 0; format < GR_FORMATS; ++format) {
        if (format == GR_FORMAT_P_8)
            continue;
        SCOPED_TRACE(format);
        SampleImage image(format, {16, 8}, 3, format);
        std::vector<uint8_t> file = Write(u"t.dds", image);
        // DXTL has its own four-character code, which sits at byte 84 of the file. The round trip
        // alone would not notice a different code used by both writer and reader.
        if (format == GR_FORMAT_DXTL) {
            EXPECT_EQ(ImgLoad32(file.data() + 84), 0x4c545844u);
        }
        ExpectReadsBack(file, image);
    }
    SampleImage single(GR_FORMAT_RGB_565, {4, 4}, 1, 2);
    std::vector<uint8_t> file = Write(u"s.dds", single);
    // With one level the flag for a stored level count stays clear, and the capability word at 108
    // says texture and nothing about levels. Offsets count the 4-byte magic before the header.
    EXPECT_EQ(ImgLoad32(file.data() + 8) & 0x20000, 0u);
    EXPECT_EQ(ImgLoad32(file.data() + 108), 0x1000u);
}

// The length of the data decides how many levels and faces there are, whatever the header
// declares.
TEST(ImgDds, LevelsAndCubesFollowTheData) {
    SampleImage image(GR_FORMAT_DXT1, {256, 256}, 9, 4);
    std::vector<uint8_t> file = Write(u"t.dds", image);
    uint32_t format, levels, kind;
    Coord2u dims;
    // 9 levels declared, data for 7.
    uint32_t seven = 128;
    for (uint32_t level = 0; level < 7; ++level)
        seven += image.Size(level);
    ASSERT_TRUE(ImgDdsIdentify(file.data(), seven, &format, &dims, &levels, &kind));
    EXPECT_EQ(levels, 7u);
    // An older header of 120 bytes: the data starts at 124.
    std::vector<uint8_t> old(file.begin(), file.end() - 4);
    ImgStore32(old.data() + 4, 120);
    ASSERT_TRUE(ImgDdsIdentify(old.data(), uint32_t(old.size()), &format, &dims, &levels, &kind));
    EXPECT_EQ(levels, 9u);
    // A header past the end of the file.
    std::vector<uint8_t> big = file;
    ImgStore32(big.data() + 4, 0xfffffff0);
    EXPECT_FALSE(ImgDdsIdentify(big.data(), uint32_t(big.size()), &format, &dims, &levels, &kind));

    // A cube needs all six face bits and data for six faces.
    SampleImage face(GR_FORMAT_ARGB_8888, {4, 4}, 1, 9);
    std::vector<uint8_t> cube = Write(u"c.dds", face);
    // The word at 112 marks the file as a cube with 0x200 and lists its faces in the six bits of
    // 0xfc00. The data still holds one face, so it is refused.
    ImgStore32(cube.data() + 112, 0x200 | 0xfc00);
    EXPECT_EQ(
        GrImageReadCube(uint32_t(cube.size()), cube.data(), nullptr, nullptr, nullptr, nullptr), 0);
    // Adds five more faces of 4 x 4 x 4 = 64 bytes to the one already there.
    for (uint32_t f = 1; f < 6; ++f)
        cube.insert(cube.end(), face.bits[0], face.bits[0] + 64);
    uint8_t*** faces;
    ASSERT_EQ(GrImageReadCube(uint32_t(cube.size()), cube.data(), &faces, &format, &dims, &levels),
              1);
    // Face 5 is the last, so a wrong distance between faces would show here.
    EXPECT_EQ(std::memcmp(faces[5][0], face.bits[0], 64), 0);
    EXPECT_TRUE(ImgMemValidateCube(faces, format, dims, levels));
    // A single call frees the whole cube: face pointers, level pointers and pixels.
    GrImageFree(faces);
    // 0x7c00 lacks the bit 0x8000, so five faces are listed although data for six is there.
    ImgStore32(cube.data() + 112, 0x200 | 0x7c00);
    EXPECT_EQ(
        GrImageReadCube(uint32_t(cube.size()), cube.data(), nullptr, nullptr, nullptr, nullptr), 0);
    // A plain file is no cube; a refused DDS is no image of another kind either.
    EXPECT_EQ(
        GrImageReadCube(uint32_t(file.size()), file.data(), nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(GrImageRead(uint32_t(cube.size()), cube.data(), nullptr, nullptr, &format, nullptr,
                          nullptr),
              0);
}

// Pins down what callers may count on: outputs set on refusal, types chosen by name, and a blit
// that checks its arguments before it writes.
TEST(GrImage, ReadWriteAndBlitContracts) {
    uint32_t format = 0;
    Coord2u dims = {1, 1};
    const uint8_t three[3] = {'B', 'M', 0};
    EXPECT_EQ(GrImageRead(3, three, nullptr, nullptr, &format, &dims, nullptr), 0);
    // A refused read still sets its outputs. The format becomes GR_FORMATS, one past the last
    // valid number, and the dims become 0.
    EXPECT_EQ(format, uint32_t(GR_FORMATS));
    EXPECT_EQ(dims.x, 0u);

    SampleImage image(GR_FORMAT_DXT5, {8, 8}, 1, 1);
    TArray<uint8_t> out;
    EXPECT_EQ(GrImageWrite(&out, u"attx", image.bits, nullptr, image.format, image.dims, 1), 1);
    EXPECT_EQ(ImgLoad32(out.Ptr()), ATTX_MAGIC);
    // "texture" is no known type, and a TGA cannot hold DXT blocks; both give 0.
    EXPECT_EQ(GrImageWrite(&out, u"texture", image.bits, nullptr, image.format, image.dims, 1), 0);
    EXPECT_EQ(GrImageWrite(&out, u"a.tga", image.bits, nullptr, image.format, image.dims, 1), 0);

    // A DXT destination at x 2 is refused before anything is written.
    SampleImage dest(GR_FORMAT_DXT5, {16, 16}, 1, 2);
    // A copy of the random destination, to prove afterwards that not a byte was touched.
    std::vector<uint8_t> before(dest.bits[0], dest.bits[0] + dest.Size(0));
    SampleImage source(GR_FORMAT_ARGB_8888, {16, 16}, 1, 3);
    // In record mode a failed assertion is noted and execution goes on, so the test can examine
    // it. The mode is turned off again below so that later failures are handled as usual.
    ErrAssertSetRecordMode(true);
    GrImageBltRect(dest.bits, nullptr, GR_FORMAT_DXT5, {2, 0}, {16, 16}, source.bits, nullptr,
                   GR_FORMAT_ARGB_8888, {0, 0, 4, 4}, {16, 16}, 1, 0);
    EXPECT_EQ(ErrAssertRecordedCount(), 1u);
    // For x 2 and width 16, (2 | 16) & 3 is 2, so the condition fails. The recorded text is the
    // source of the asserted expression, and renaming a variable in it breaks this check.
    EXPECT_STREQ(ErrAssertLastRecorded(), "!((destPos.x | destDims.x) & (destBlock.x - 1))");
    ErrAssertSetRecordMode(false);
    EXPECT_EQ(std::memcmp(dest.bits[0], before.data(), before.size()), 0);
}

// Starts from one flat colour, since averaging equal pixels must give that same colour at any size
// and the expected values need no filter arithmetic.
TEST(GrImage, ScalesAndBuildsMipLevelsInAnyFormat) {
    SampleImage image(GR_FORMAT_RGB_565, {16, 16}, 5, 8);
    // Just level 0 is painted. Levels 1 to 4 still hold random bytes, so a level that was not
    // built shows.
    for (uint32_t i = 0; i < 256; ++i)
        ImgStore16(image.bits[0] + 2 * i, 0x07e0);   // green
    GrImageBuildMipLevels({image.bits, nullptr, GR_FORMAT_RGB_565, {16, 16}, 1, 0, 1.0f});
    EXPECT_EQ(ImgLoad16(image.bits[4]), 0x07e0u);
    SampleImage small(GR_FORMAT_L_8, {4, 4}, 1, 9);
    GrImageScale({small.bits,
                  nullptr,
                  GR_FORMAT_L_8,
                  {4, 4},
                  image.bits,
                  nullptr,
                  GR_FORMAT_RGB_565,
                  {16, 16},
                  0.5f});
    // Index 5 is pixel (1, 1) of the 4 x 4 result. Full green in RGB 565 expands to 255, so its
    // grey value is the luminance of 0xff00ff00.
    EXPECT_EQ(small.bits[0][5], ImgLuminance(0xff00ff00));
}

// Writes and reads through real files, then tries a directory that does not exist.
TEST(GrImage, WritesAndReadsFiles) {
    namespace fs = std::filesystem;
    // The process id in the name keeps test runs at the same time out of each other's directory.
    fs::path dir = fs::temp_directory_path() / ("qv-img-" + std::to_string(getpid()));
    fs::create_directories(dir);
    // The image functions get a drive path with backslashes: /tmp/a turns into Z:\tmp\a.
    std::u16string root = u"Z:";
    for (char c : dir.string())
        root += c == '/' ? u'\\' : char16_t(c);
    SampleImage image(GR_FORMAT_DXT1, {16, 16}, 5, 12);
    std::u16string name = root + u"\\t.dds";
    // A level count of 0 writes the full chain, and 5 levels are read back for 16 x 16.
    ASSERT_EQ(GrImageWriteFile(name.c_str(), image.bits, nullptr, image.format, image.dims, 0), 1);
    uint8_t** bits;
    uint32_t format, levels;
    Coord2u dims;
    ASSERT_EQ(GrImageReadFile(name.c_str(), &bits, nullptr, &format, &dims, &levels), 1);
    EXPECT_EQ(levels, 5u);
    EXPECT_EQ(std::memcmp(bits[4], image.bits[4], image.Size(4)), 0);
    GrImageFree(bits);
    std::u16string missing = root + u"\\no\\such\\t.dds";
    EXPECT_EQ(GrImageWriteFile(missing.c_str(), image.bits, nullptr, image.format, image.dims, 0),
              0);
    // A missing file behaves like a refused one: result 0 and format GR_FORMATS.
    EXPECT_EQ(GrImageReadFile(missing.c_str(), &bits, nullptr, &format, &dims, &levels), 0);
    EXPECT_EQ(format, uint32_t(GR_FORMATS));
    fs::remove_all(dir);
}

// A PCX file holds a single image, a DCX file a chain of PCX pages, one for each level. Both take
// RGB 888, L 8 and P 8 here and refuse ARGB 8888.
TEST(ImgPcx, RoundTripsPagesAndChains) {
    for (uint32_t format : {GR_FORMAT_RGB_888, GR_FORMAT_L_8, GR_FORMAT_P_8}) {
        SCOPED_TRACE(format);
        SampleImage image(format, {7, 5}, 1, format);
        ExpectReadsBack(Write(u"a.pcx", image), image);
        SampleImage chain(format, {16, 8}, 5, format + 1);
        ExpectReadsBack(Write(u"a.dcx", chain), chain);
    }
    SampleImage argb(GR_FORMAT_ARGB_8888, {4, 4}, 1, 1);
    TArray<uint8_t> out;
    EXPECT_EQ(GrImageWrite(&out, u"a.pcx", argb.bits, nullptr, argb.format, argb.dims, 1), 0);
    EXPECT_EQ(GrImageWrite(&out, u"a.dcx", argb.bits, nullptr, argb.format, argb.dims, 1), 0);
    // Two levels do not fit a PCX, and the writer refuses them instead of dropping the second.
    SampleImage two(GR_FORMAT_L_8, {4, 4}, 2, 1);
    EXPECT_EQ(GrImageWrite(&out, u"a.pcx", two.bits, nullptr, two.format, two.dims, 2), 0);
}

// Codes whose top two bits are set carry a count in the low six, so 63 is the longest run. Runs do
// not cross rows when writing, and must not when reading.
TEST(ImgPcx, RunsStopAtSixtyThreeAndAtTheRowEnd) {
    // 64 equal bytes: a run of 63 and a single byte; a value of 0xc0 and above is always a run.
    SampleImage image(GR_FORMAT_L_8, {64, 2}, 1, 3);
    MemSet(image.bits[0], 5, 64);
    MemSet(image.bits[0] + 64, 0xc8, 64);
    std::vector<uint8_t> file = Write(u"a.pcx", image);
    // 0xff is 0xc0 + 63, so the first row is 63 fives and a plain 5. The second row's last 0xc8
    // would look like a count, so it is written as 0xc1, a run of one. The 12 marks the palette
    // that follows.
    const std::vector<uint8_t> want = {0xff, 5, 5, 0xff, 0xc8, 0xc1, 0xc8, 12};
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 128, file.begin() + 136), want);
    // 128 bytes of header, 7 of codes, and the marker with 256 entries of 3 bytes.
    EXPECT_EQ(file.size(), 128u + 7 + 769);

    // A run that passes the end of its row ends there: the next row starts with its own code.
    std::vector<uint8_t> runs(file.begin(), file.begin() + 128);
    const uint8_t codes[] = {0xc0 | 63, 9, 4};
    runs.insert(runs.begin() + 128, codes, codes + 3);
    // The field at 8 is the last column, so 3 means width 4; the height of 2 is still that of the
    // copied header. Bytes per line are at 66.
    ImgStore16(runs.data() + 8, 3);   // 4 x 2
    ImgStore16(runs.data() + 66, 4);
    uint8_t** bits;
    uint32_t format, levels;
    Coord2u dims;
    ASSERT_EQ(
        GrImageRead(uint32_t(runs.size()), runs.data(), &bits, nullptr, &format, &dims, &levels),
        1);
    const uint8_t pixels[8] = {9, 9, 9, 9, 4, 0, 0, 0};   // data ends early: 0
    EXPECT_EQ(std::memcmp(bits[0], pixels, 8), 0);
    GrImageFree(bits);

    // Bytes per line must be the width itself, not the width rounded up to even.
    ImgStore16(runs.data() + 8, 2);
    ImgStore16(runs.data() + 66, 4);
    EXPECT_FALSE(ImgPcxIdentify(runs.data(), uint32_t(runs.size()), &format, &dims, &levels));
}

// A table of page offsets starts at byte 4 and is ended by a 0. The reader follows it as long as
// pages halve in size, and offsets outside the file are refused.
TEST(ImgDcx, PagesFollowTheChainAndItsTable) {
    SampleImage chain(GR_FORMAT_P_8, {256, 64}, 9, 7);
    std::vector<uint8_t> file = Write(u"a.dcx", chain);
    for (uint32_t page = 0; page < 9; ++page)
        EXPECT_NE(ImgLoad32(file.data() + 4 + 4 * page), 0u);
    // Entry 9 is at 4 + 4 * 9 = 40, right after the last of the nine pages.
    EXPECT_EQ(ImgLoad32(file.data() + 40), 0u);
    ExpectReadsBack(file, chain);
    // A page whose dims do not halve those of the one before makes no chain.
    std::vector<uint8_t> bad = file;
    // Byte 12 is the table entry of page 2, and byte 8 of that page is its last column. Changing
    // 63 to 62 makes the page 63 wide where 64 is due.
    ImgStore16(bad.data() + ImgLoad32(bad.data() + 12) + 8, 62);
    uint32_t format, levels;
    Coord2u dims;
    EXPECT_FALSE(ImgDcxIdentify(bad.data(), uint32_t(bad.size()), &format, &dims, &levels));
    // A page that starts past the end of the file (or at it) is refused, not read: the only
    // page of a file, and the last of two.
    SampleImage one(GR_FORMAT_L_8, {2, 2}, 1, 5), two(GR_FORMAT_L_8, {2, 2}, 2, 5);
    // 0 puts the page exactly at the end of the file, and the large values test offsets whose sums
    // with a size could overflow.
    for (uint32_t beyond : {0u, 1u, 0x10000u, 0x80000000u}) {
        SCOPED_TRACE(beyond);
        std::vector<uint8_t> past = Write(u"b.dcx", one);
        ImgStore32(past.data() + 4, uint32_t(past.size()) + beyond);
        EXPECT_EQ(GrImageRead(uint32_t(past.size()), past.data(), nullptr, nullptr, &format, &dims,
                              &levels),
                  0);
        past = Write(u"b.dcx", two);
        ImgStore32(past.data() + 8, uint32_t(past.size()) + beyond);
        EXPECT_EQ(GrImageRead(uint32_t(past.size()), past.data(), nullptr, nullptr, &format, &dims,
                              &levels),
                  0);
    }

    // 1024 pages of 1 x 1: no terminating offset, and only page 0's chain (one level) is read.
    uint8_t pixel = 3;
    // All 1024 pages point at the same byte, since the writer just reads them.
    std::vector<const uint8_t*> pages(1024, &pixel);
    TArray<uint8_t> full;
    ASSERT_TRUE(ImgWriteDcx(pages.data(), nullptr, GR_FORMAT_L_8, {1, 1}, 1024, &full));
    // 4 bytes of magic and a table of 1024 entries, full to the last, so page 0 starts at 4100.
    EXPECT_EQ(ImgLoad32(full.Ptr() + 4), 4u + 4 * 1024);
    ASSERT_TRUE(ImgDcxIdentify(full.Ptr(), full.Count(), &format, &dims, &levels));
    // A 1 x 1 image has a chain of one level, so the other pages are not counted.
    EXPECT_EQ(levels, 1u);
    EXPECT_FALSE(ImgWriteDcx(pages.data(), nullptr, GR_FORMAT_L_8, {1, 1}, 1025, &full));
}

namespace {

// A PSD file of one row per channel, run-length coded: rows[c] is channel c's coded row.
std::vector<uint8_t> PsdRle(uint32_t mode, uint32_t width,
                            const std::vector<std::vector<uint8_t>>& rows) {
    // 26 bytes of header, three section lengths of 4 bytes, all 0, and 2 bytes of compression make
    // 40.
    std::vector<uint8_t> file(40, 0);
    // PSD stores numbers high byte first, so the little-endian ImgStore16 cannot be used. Height
    // and width are 4-byte fields; the offsets 16 and 20 are their low halves.
    auto be16 = [&](size_t at, uint32_t v) {
        file[at] = uint8_t(v >> 8);
        file[at + 1] = uint8_t(v);
    };
    MemCopy(file.data(), "8BPS", 4);
    be16(4, 1);
    be16(12, uint32_t(rows.size()));
    be16(16, 1);   // height
    be16(20, width);
    be16(22, 8);
    be16(24, mode);
    be16(38, 1);
    // The byte counts of all rows come before any row data. With a height of 1 there is one count
    // to a channel.
    for (const std::vector<uint8_t>& row : rows) {
        file.push_back(uint8_t(row.size() >> 8));
        file.push_back(uint8_t(row.size()));
    }
    for (const std::vector<uint8_t>& row : rows)
        file.insert(file.end(), row.begin(), row.end());
    return file;
}

}   // namespace

// Checks the writer's uncompressed planes by a round trip, then the reader's run decoding on
// hand-made files, and last some files that must be refused.
TEST(ImgPsd, RoundTripsAndReadsRunsAndChannels) {
    for (uint32_t format : {GR_FORMAT_ARGB_8888, GR_FORMAT_RGB_888, GR_FORMAT_L_8, GR_FORMAT_P_8}) {
        SCOPED_TRACE(format);
        SampleImage image(format, {7, 5}, 1, format);
        std::vector<uint8_t> file = Write(u"a.psd", image);
        // The header up to the compression field is 40 bytes, then the planes.
        EXPECT_EQ(file.size(), 40u + (format == GR_FORMAT_P_8 ? 768 : 0) + image.Size(0));
        ExpectReadsBack(file, image);
    }
    SampleImage dxt(GR_FORMAT_DXT1, {4, 4}, 1, 1);
    TArray<uint8_t> out;
    EXPECT_EQ(GrImageWrite(&out, u"a.psd", dxt.bits, nullptr, dxt.format, dxt.dims, 1), 0);

    struct Case {
        uint32_t mode;
        std::vector<std::vector<uint8_t>> rows;
        uint32_t format;
        std::vector<uint8_t> pixels;   // of a row of 3
    };
    // A signed code byte n from 0 up copies the next n + 1 bytes; a negative one repeats the next
    // byte 1 - n times. So 0xff gives 2, 0xfe gives 3 and 0x80 gives 129, where common PackBits
    // decoders skip 0x80.
    const Case cases[] = {
        // -128 repeats 129 times: what passes the row is dropped.
        {1, {{0x80, 7}}, GR_FORMAT_L_8, {7, 7, 7}},
        // Literals and a repeat; a row that codes too little leaves 0.
        {1, {{0, 1, 0xff, 2}}, GR_FORMAT_L_8, {1, 2, 2}},
        {1, {{0, 4}}, GR_FORMAT_L_8, {4, 0, 0}},
        // A grey file of two channels reads its first.
        {1, {{0xfe, 5}, {0xfe, 6}}, GR_FORMAT_L_8, {5, 5, 5}},
        // RGB with five channels reads four: red, green, blue, alpha.
        {3,
         {{0xfe, 1}, {0xfe, 2}, {0xfe, 3}, {0xfe, 4}, {0xfe, 9}},
         GR_FORMAT_ARGB_8888,
         {3, 2, 1, 4, 3, 2, 1, 4, 3, 2, 1, 4}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> file = PsdRle(c.mode, 3, c.rows);
        uint8_t** bits;
        uint32_t format;
        ASSERT_EQ(GrImageRead(uint32_t(file.size()), file.data(), &bits, nullptr, &format, nullptr,
                              nullptr),
                  1);
        EXPECT_EQ(format, c.format);
        EXPECT_EQ(std::vector<uint8_t>(bits[0], bits[0] + c.pixels.size()), c.pixels);
        GrImageFree(bits);
    }
    // -128 repeats exactly 129 times.
    std::vector<uint8_t> file = PsdRle(1, 130, {{0x80, 7, 0, 9}});
    uint8_t** bits;
    ASSERT_EQ(
        GrImageRead(uint32_t(file.size()), file.data(), &bits, nullptr, nullptr, nullptr, nullptr),
        1);
    std::vector<uint8_t> row(129, 7);
    row.push_back(9);
    EXPECT_EQ(std::vector<uint8_t>(bits[0], bits[0] + 130), row);
    GrImageFree(bits);

    // Counted rows past the data, sections past the data, and RGB of two channels are no PSD.
    uint32_t format, levels;
    Coord2u dims;
    file = PsdRle(1, 3, {{0x80, 7}});
    // The count table says 2 bytes for the row, and one is left.
    std::vector<uint8_t> shortRow(file.begin(), file.end() - 1);
    EXPECT_FALSE(
        ImgPsdIdentify(shortRow.data(), uint32_t(shortRow.size()), &format, &dims, &levels));
    std::vector<uint8_t> section = file;
    // Stored low byte first, but read high byte first: a first section of 16 bytes. It starts at
    // 30 and would end at 46, past the 44 bytes of the file.
    ImgStore32(section.data() + 26, 0x10000000);
    EXPECT_FALSE(ImgPsdIdentify(section.data(), uint32_t(section.size()), &format, &dims, &levels));
    file = PsdRle(3, 3, {{0x80, 7}, {0x80, 7}});
    EXPECT_FALSE(ImgPsdIdentify(file.data(), uint32_t(file.size()), &format, &dims, &levels));
}

// Noise and flat images take the two paths of the writer, and bit 8 of the type byte at 2 shows
// which one was used.
TEST(ImgTga, RoundTripsAndCodesRuns) {
    for (uint32_t format : {GR_FORMAT_ARGB_8888, GR_FORMAT_ARGB_1555, GR_FORMAT_RGB_888,
                            GR_FORMAT_RGB_555, GR_FORMAT_L_8, GR_FORMAT_A_8, GR_FORMAT_P_8}) {
        SCOPED_TRACE(format);
        SampleImage noise(format, {7, 5}, 1, format);
        if (format == GR_FORMAT_RGB_555)
            for (uint32_t i = 0; i < 35; ++i)
                noise.bits[0][2 * i + 1] &= 0x7f;
        std::vector<uint8_t> file = Write(u"a.tga", noise);
        EXPECT_EQ(file[2] & 8, 0);   // noise does not pay for runs
        ExpectReadsBack(file, noise);
        SampleImage flat(format, {9, 4}, 1, format);
        // Repeats the first pixel over the image. The lowest bytes are masked first and then
        // copied, and clearing their top bits also clears the unused bit of RGB 555.
        for (uint32_t i = 0; i < flat.Size(0); ++i)
            flat.bits[0][i] = flat.bits[0][i % (ImgFmtBitCount(format) / 8)] & 0x7f;
        file = Write(u"a.tga", flat);
        EXPECT_EQ(file[2] & 8, 8);
        ExpectReadsBack(file, flat);
    }
    // Two equal neighbours already make a run packet; a P 8 palette keeps 24-bit entries while
    // it is opaque.
    SampleImage pair(GR_FORMAT_P_8, {5, 1}, 1, 3);
    // Packet 0x81 is a run of two. It comes right after the 18-byte header and the map of 256
    // entries of 3 bytes.
    const uint8_t indices[5] = {4, 4, 1, 1, 1};
    MemCopy(pair.bits[0], indices, 5);
    std::vector<uint8_t> file = Write(u"a.tga", pair);
    EXPECT_EQ(file[7], 24);
    EXPECT_EQ(file[18 + 768], 0x81);
    // Takes one entry's alpha from 255 to 127, so the whole map has to be written with 32-bit
    // entries.
    pair.palette[9] &= 0x7fffffff;
    file = Write(u"a.tga", pair);
    EXPECT_EQ(file[7], 32);
    // Compares indices and palette colours; the changed alpha itself is masked out by the helper.
    ExpectReadsBack(file, pair);
    TArray<uint8_t> out;
    SampleImage dxt(GR_FORMAT_RGB_565, {4, 4}, 1, 1);
    EXPECT_EQ(GrImageWrite(&out, u"a.tga", dxt.bits, nullptr, dxt.format, dxt.dims, 1), 0);
}

namespace {

// A hand-made true-colour 24-bit TGA of 2 x 2 (type 2 or 10), with the given data and tail.
std::vector<uint8_t> Tga(uint32_t type, uint32_t descriptor, const std::vector<uint8_t>& data,
                         uint32_t mapEntries = 0) {
    // Sized whole up front: growing it by insert trips a false bounds warning of optimised builds.
    std::vector<uint8_t> file(18 + mapEntries * 3 + data.size(), 0);
    // Byte 1 says whether there is a colour map, bytes 5 and 7 give its length and the bits of an
    // entry.
    file[1] = mapEntries ? 1 : 0;
    file[2] = uint8_t(type);
    ImgStore16(file.data() + 5, mapEntries);
    file[7] = mapEntries ? 24 : 0;
    ImgStore16(file.data() + 12, 2);
    ImgStore16(file.data() + 14, 2);
    file[16] = 24;
    file[17] = uint8_t(descriptor);
    // The map is filled with 0xee, a value the test images do not use, so map bytes read as pixels
    // would be seen.
    std::fill_n(file.begin() + 18, mapEntries * 3, 0xee);
    std::copy(data.begin(), data.end(), file.begin() + 18 + mapEntries * 3);
    return file;
}

}   // namespace

TEST(ImgTga, OrientationFooterMapAndPackets) {
    // Returns the 12 bytes of the 2 x 2 image, or an empty vector if the file is refused. The
    // pixels are copied before the image is freed.
    auto read = [](const std::vector<uint8_t>& file) {
        uint8_t** bits;
        std::vector<uint8_t> pixels;
        if (GrImageRead(uint32_t(file.size()), file.data(), &bits, nullptr, nullptr, nullptr,
                        nullptr)) {
            pixels.assign(bits[0], bits[0] + 12);
            GrImageFree(bits);
        }
        return pixels;
    };
    const std::vector<uint8_t> image = {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4};   // top row first
    const std::vector<uint8_t> bottomUp = {3, 3, 3, 4, 4, 4, 1, 1, 1, 2, 2, 2};
    // Descriptor bit 0x20 says the top row comes first, and 0x10 that rows run from right to left.
    // All orders must give the same image.
    EXPECT_EQ(read(Tga(2, 0, bottomUp)), image);
    EXPECT_EQ(read(Tga(2, 0x20, image)), image);
    const std::vector<uint8_t> mirrored = {2, 2, 2, 1, 1, 1, 4, 4, 4, 3, 3, 3};
    EXPECT_EQ(read(Tga(2, 0x30, mirrored)), image);
    // A true-colour file that carries a colour map has its pixels after the map.
    EXPECT_EQ(read(Tga(2, 0x20, image, 3)), image);

    // A footer whose areas are 0 ends the data 26 bytes before the end: the last run packet is
    // cut there, and its missing bytes read 0. A packet never runs past the last pixel.
    std::vector<uint8_t> rle = {0x81, 1, 1, 1, 0x83, 2, 2, 2};
    std::vector<uint8_t> file = Tga(10, 0x20, rle);
    EXPECT_EQ(read(file), (std::vector<uint8_t>{1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2}));
    // Two 4-byte area offsets, here 0, then 18 bytes of signature, the closing null included.
    std::vector<uint8_t> footer(26, 0);
    MemCopy(footer.data() + 8, "truevision-xfile.", 18);
    file = Tga(10, 0x20, {0x81, 1, 1, 1, 0x81, 2});
    file.insert(file.end(), footer.begin(), footer.end());
    EXPECT_EQ(read(file), (std::vector<uint8_t>{1, 1, 1, 1, 1, 1, 2, 0, 0, 2, 0, 0}));
    // An area offset inside the image data, or an uncompressed file whose pixels do not fit,
    // is refused.
    file = Tga(2, 0x20, image);
    file.insert(file.end(), footer.begin(), footer.end());
    EXPECT_EQ(read(file), image);
    // The pixels lie at bytes 18 to 29, so an area starting at 20 would overlap them.
    ImgStore32(file.data() + file.size() - 26, 20);
    EXPECT_TRUE(read(file).empty());
    EXPECT_TRUE(read(Tga(2, 0x20, {1, 2, 3})).empty());
}

// A raw file has no header, so the DXT5 blocks are the whole of it. It has no place for a palette
// either, so P 8 is refused.
TEST(ImgRaw, WritesThePixelBytesOnly) {
    SampleImage image(GR_FORMAT_DXT5, {8, 8}, 1, 2);
    std::vector<uint8_t> file = Write(u"a.raw", image);
    EXPECT_EQ(file, std::vector<uint8_t>(image.bits[0], image.bits[0] + image.Size(0)));
    SampleImage p8(GR_FORMAT_P_8, {4, 4}, 1, 2);
    TArray<uint8_t> out;
    EXPECT_EQ(GrImageWrite(&out, u"a.raw", p8.bits, p8.palette, p8.format, p8.dims, 1), 0);
}

// Nothing here says which damaged files must load. The checks are that a successful read gives a
// valid image and that no read crashes or runs forever.
TEST(GrImage, DamagedFilesAreReadSafelyOrRefused) {
    // Valid files of every kind, then cut short and with bytes changed at random: every read
    // either succeeds within the data or refuses the file.
    std::vector<std::vector<uint8_t>> files;
    SampleImage dxt5(GR_FORMAT_DXT5, {32, 32}, 6, 21);
    SampleImage dxt1(GR_FORMAT_DXT1, {16, 8}, 5, 22);
    SampleImage p8(GR_FORMAT_P_8, {9, 6}, 1, 23);
    // Makes pixels 0 and 1 equal, 2 and 3, and so on over all 54.
    for (uint32_t i = 0; i < 54; i += 2)
        p8.bits[0][i] = p8.bits[0][i + 1];   // some runs, so the run-length file is coded
    SampleImage rgb(GR_FORMAT_RGB_565, {5, 3}, 1, 24);
    files.push_back(Write(u"a.atex", dxt5));
    files.push_back(Write(u"a.attx", dxt1));
    files.push_back(Write(u"a.dds", dxt5));
    files.push_back(Write(u"a.bmp", p8));
    files.push_back(Write(u"a.rle", p8));
    files.push_back(Write(u"a.bmp", rgb));
    SampleImage rgb888(GR_FORMAT_RGB_888, {9, 6}, 1, 25);
    SampleImage chain(GR_FORMAT_RGB_888, {9, 6}, 4, 26);
    files.push_back(Write(u"a.pcx", p8));
    files.push_back(Write(u"a.dcx", chain));
    files.push_back(Write(u"a.psd", p8));
    files.push_back(Write(u"a.psd", rgb888));
    files.push_back(PsdRle(3, 3, {{0, 1, 0xff, 2}, {0x80, 7}, {2, 1, 2, 3}, {0xfe, 4}}));
    files.push_back(Write(u"a.tga", p8));
    files.push_back(Write(u"a.tga", rgb888));
    files.push_back(Tga(10, 0x20, {0x81, 1, 1, 1, 0x81, 2, 3, 4}, 2));
    // One generator serves all files in turn, so adding a file in the middle changes the damage
    // done to those after it.
    std::mt19937 random(99);
    for (const std::vector<uint8_t>& file : files) {
        for (uint32_t round = 0; round < 300; ++round) {
            std::vector<uint8_t> damaged = file;
            if (round % 3 == 0)
                damaged.resize(random() % damaged.size());
            // Changes up to three bytes. A file cut to nothing is left alone, as the remainder by
            // a size of 0 is undefined.
            for (uint32_t n = random() % 4; n-- > 0 && !damaged.empty();)
                damaged[random() % damaged.size()] = uint8_t(random());
            uint8_t** bits = nullptr;
            uint32_t* palette = nullptr;
            uint32_t format, levels;
            Coord2u dims;
            if (GrImageRead(uint32_t(damaged.size()), damaged.data(), &bits, &palette, &format,
                            &dims, &levels)) {
                EXPECT_TRUE(ImgMemValidate(bits, format, dims, 0, palette));
                GrImageFree(bits);
            }
            TArray<uint8_t> out;
            void* state = nullptr;
            // Keeps calling until the expansion finishes and clears state or the reader refuses,
            // so damaged levels go through the whole mip building as well.
            while (GrImageReadAtex(uint32_t(damaged.size()), damaged.data(), &out, &state) &&
                   state) {
            }
        }
    }
}
