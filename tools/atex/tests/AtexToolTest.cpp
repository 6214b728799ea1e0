// The texture-file maker: any readable image or a pattern, in any block format and level count.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/gr/img/GrImage.h"
#include "tools/atex/AtexTool.h"

// Checks the texture maker by reading its results back from memory, with no files on disk.
// Patterns are encoded and passed to GrImageRead, which must report the same format and level
// count; one test also walks the raw level records, so that writer and reader are compared with
// the bytes themselves. The others start from a BMP made in memory, and decode the terrain tiles
// to ARGB to probe their alpha.
TEST(AtexTool, WritesEveryBlockFormatWithTheLevelsAsked) {
    std::vector<uint32_t> pattern = AtexToolPattern({32, 16}, 3, true);
    for (uint32_t format = GR_FORMAT_DXT1; format <= GR_FORMAT_DXTN; ++format)
        for (uint32_t levels : {1u, 3u, 0u}) {
            SCOPED_TRACE(testing::Message() << format << " levels " << levels);
            TArray<uint8_t> file;
            ASSERT_TRUE(
                AtexToolEncode(pattern.data(), {32, 16}, format, levels, ATEX_MAGIC, &file));
            uint8_t** bits;
            uint32_t readFormat, readLevels;
            Coord2u dims;
            ASSERT_EQ(GrImageRead(file.Count(), file.Ptr(), &bits, nullptr, &readFormat, &dims,
                                  &readLevels),
                      1);
            EXPECT_EQ(readFormat, format);
            // A request of 0 gives the full chain: the larger side runs 32, 16, 8, 4, 2, 1, so six
            // levels.
            EXPECT_EQ(readLevels, levels ? levels : 6u);
            GrImageFree(bits);
        }
    TArray<uint8_t> file;
    EXPECT_FALSE(AtexToolEncode(pattern.data(), {32, 16}, GR_FORMAT_RGB_565, 1, ATEX_MAGIC, &file));
    EXPECT_EQ(AtexToolFormatByName("DXTL"), uint32_t(GR_FORMAT_DXTL));
    // A prefix of a format name must not match.
    EXPECT_EQ(AtexToolFormatByName("DXT"), uint32_t(GR_FORMATS));
}

// Every level record written is one the reader counts: floor(log2) + 1 of the larger size, also
// where the image library's own chain rounds up (6 and 48 wide) or the request asks for more.
TEST(AtexTool, WritesNoLevelTheReaderDoesNotCount) {
    struct Case {
        Coord2u dims;
        uint32_t asked, want;
    };
    // For 48 x 16 the larger side halves as 48, 24, 12, 6, 3, 1, six levels; 6 x 6 gives 6, 3, 1,
    // so asking for 4 still writes 3.
    for (const Case& c : {Case{{6, 6}, 0, 3}, Case{{6, 6}, 4, 3}, Case{{48, 16}, 0, 6},
                          Case{{5, 3}, 0, 3}, Case{{32, 16}, 0, 6}, Case{{1, 1}, 0, 1}}) {
        SCOPED_TRACE(testing::Message() << c.dims.x << " x " << c.dims.y << " asked " << c.asked);
        std::vector<uint32_t> pattern = AtexToolPattern(c.dims, 2, false);
        TArray<uint8_t> file;
        ASSERT_TRUE(
            AtexToolEncode(pattern.data(), c.dims, GR_FORMAT_DXT1, c.asked, ATEX_MAGIC, &file));
        uint32_t records = 0;
        // The level records start at byte 12, and each opens with its own size, which counts those
        // four bytes too, so adding it leads to the next record.
        for (uint32_t at = 12; at + 4 <= file.Count(); ++records) {
            uint32_t bytes;
            memcpy(&bytes, file.Ptr() + at, 4);
            // Also keeps the walk moving: a size of 0 would never advance it.
            ASSERT_GE(bytes, 9u);
            at += bytes;
        }
        EXPECT_EQ(records, c.want);
        uint32_t format, levels;
        Coord2u dims;
        ASSERT_EQ(GrImageRead(file.Count(), file.Ptr(), nullptr, nullptr, &format, &dims, &levels),
                  1);
        EXPECT_EQ(levels, c.want);
    }
}

TEST(AtexTool, ConvertsAnyImageTheLibraryReads) {
    std::vector<uint32_t> pattern = AtexToolPattern({16, 16}, 1, false);
    uint8_t* levels[1] = {reinterpret_cast<uint8_t*>(pattern.data())};
    TArray<uint8_t> bmp;
    ASSERT_EQ(GrImageWrite(&bmp, u"p.bmp", levels, nullptr, GR_FORMAT_XRGB_8888, {16, 16}, 1), 1);
    TArray<uint8_t> terrain;
    ASSERT_TRUE(AtexToolConvert(bmp.Ptr(), bmp.Count(), GR_FORMAT_DXT3, 2, ATTX_MAGIC, &terrain));
    EXPECT_EQ(terrain.Ptr()[1], 'T');
    // This is the letter that tells ATTX from ATEX; the one before it is the same in both.
    EXPECT_EQ(terrain.Ptr()[2], 'T');
}

TEST(AtexTool, TerrainTilesCarryTheShapeOfEachQuadrant) {
    for (uint32_t kind = 0; kind < ATEX_TILE_KINDS; ++kind) {
        TArray<uint8_t> file;
        ASSERT_TRUE(AtexToolTerrainTile(kind, &file));
        uint8_t** bits = nullptr;
        uint32_t format = 0, levels = 0;
        Coord2u dims{};
        ASSERT_TRUE(GrImageRead(file.Count(), file.Ptr(), &bits, nullptr, &format, &dims, &levels));
        EXPECT_EQ(format, uint32_t(GR_FORMAT_DXT3));
        EXPECT_EQ(dims.x, 256u);
        // 256 halves down to 1 in nine levels.
        EXPECT_EQ(levels, 9u);
        // The tile is block compressed, so its top level is decoded to ARGB before single pixels
        // can be read.
        uint8_t** argb = GrImageAlloc(GR_FORMAT_ARGB_8888, dims, 1, nullptr);
        GrImageBlt(argb, nullptr, GR_FORMAT_ARGB_8888, bits, nullptr, format, dims, 1, 0);
        auto alpha = [&](uint32_t x, uint32_t y) {
            return reinterpret_cast<const uint32_t*>(argb[0])[y * 256 + x] >> 24;
        };
        // Inside and outside of each shape: lower half, top-right corner, left half,
        // bottom-right corner.
        const struct {
            uint32_t x, y, a;
        } probes[] = {{64, 124, 255}, {64, 4, 0},    {252, 4, 255},   {132, 124, 0},
                      {4, 192, 255},  {124, 192, 0}, {252, 252, 255}, {132, 132, 0}};
        // The probes come in pairs, one opaque and one clear for each 128 x 128 quadrant, and lie
        // well away from the soft edges. DXT3 keeps four bits of alpha, which hold 0 and 255
        // exactly, so the comparison needs no tolerance.
        for (const auto& p : probes)
            EXPECT_EQ(alpha(p.x, p.y), p.a) << kind << ": " << p.x << ", " << p.y;
        GrImageFree(argb);
        GrImageFree(bits);
    }
}
