/*
 * Writes small maps with known contents, takes them through the bloat and the import, and compares
 * the resulting terrain with what was written. Other tests patch or cut the bytes between those
 * two stages and expect a refusal. The rest check the block grid, flat terrains, settings, noise
 * and generated ground. Tests that patch bytes write the map first, then work on copies or restore
 * the patched field each round. A terrain that was created or imported is destroyed by the test
 * that holds it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/rtl/Bytes.h"
#include "base/testing/Testing.h"
#include "engine/map/services/MsProgress.h"
#include "engine/map/terrain/TrnInt.h"
#include "engine/map/terrain/tests/TrnTestSupport.h"
#include "tools/map/TrnGenerate.h"
#include "tools/map/TrnNoise.h"
#include "tools/map/TrnWriter.h"

namespace {

bool TerrainLogged(const std::vector<std::u16string>& lines, const char16_t* text) {
    for (const std::u16string& line : lines)
        if (line.find(text) != std::u16string::npos)
            return true;
    return false;
}

}   // namespace

// 64 cells have 65 vertices a side, one more than two blocks of 32 hold, hence the third block.
// The value y * 100 + x is unique because x stays below 100, so a shared cell would show up as a
// wrong number.
TEST(TrnBlockGrid, SixtyFourCellsHaveThreeByThreeBlocksWithDistinctEdgeCells) {
    CBlockGrid grid;
    grid.Init({64, 64}, 4);
    EXPECT_EQ(grid.m_blockCols, 3u);
    EXPECT_EQ(grid.m_blockRows, 3u);
    for (uint32_t y = 0; y <= 64; ++y)
        for (uint32_t x = 0; x <= 64; ++x)
            BytesPutLe32(grid.Cell(x, y), y * 100 + x);
    for (uint32_t y = 0; y <= 64; ++y)   // no two vertices share a cell, edges included
        for (uint32_t x = 0; x <= 64; ++x)
            ASSERT_EQ(BytesGetLe32(grid.Cell(x, y)), y * 100 + x) << x << ", " << y;

    // A run stops at the block's edge; the rectangle's rows follow one another.
    GridCursor cursor;
    // Columns 30 to 33 cross the block edge at 32 and rows 63 to 64 the one at 64, so the eight
    // steps take in both kinds of crossing.
    cursor.Init(&grid, 30, 63, 34, 65);
    std::vector<uint32_t> walked;
    for (int i = 0; i < 8; ++i, cursor.Next())
        walked.push_back(BytesGetLe32(cursor.cell));
    EXPECT_EQ(walked, (std::vector<uint32_t>{6330, 6331, 6332, 6333, 6430, 6431, 6432, 6433}));
    // 96 is 3 * 32, the first row that no block covers.
    cursor.Seek(5, 96);   // below the last block row: back to the first cell
    EXPECT_EQ(cursor.x, 0u);
    EXPECT_EQ(cursor.y, 0u);
    EXPECT_EQ(BytesGetLe32(cursor.cell), 0u);
}

TEST(TerrainFlat, SizeHeightsIntensityAndShadows) {
    struct Case {
        RectF rect;
        uint32_t dims;
    };
    // 6144 / 96 gives 64 cells. A side of 100 still gets a full block of 32, and a rectangle
    // without any extent gets 64.
    for (const Case& c : {Case{{-3072, -3072, 3072, 3072}, 64}, Case{{0, 0, 100, 100}, 32},
                          Case{{5, 5, 5, 5}, 64}}) {
        SCOPED_TRACE(c.dims);
        Terrain* terrain = TerrainCreateFlat(c.rect, 0);
        EXPECT_EQ(terrain->dims.x, c.dims);
        EXPECT_EQ(terrain->dims.y, c.dims);
        EXPECT_EQ(terrain->rect.x0, c.rect.x0);
        EXPECT_EQ(terrain->rect.y1, c.rect.y1);
        // The top edge is kept and the bottom follows from the cell count: for the second case 100
        // - 96 * 32 = -2972, not the 0 that was asked for.
        EXPECT_EQ(terrain->rect.y0, c.rect.y1 - 96.0f * c.dims);
        // The bounds are inclusive so the extra vertex row and column are read as well.
        for (uint32_t y = 0; y <= c.dims; ++y)
            for (uint32_t x = 0; x <= c.dims; ++x) {
                ASSERT_EQ(TrnMapGetHeight(terrain, x, y), -100.0f);
                ASSERT_EQ(TrnMapGetIntensity(terrain, x, y), 255);
                ASSERT_EQ(TrnMapGetTileValue(terrain, x, y), 0u);
            }
        uint8_t image[SHADOW_IMAGE_BYTES];
        for (uint32_t b = 0; b < c.dims / 32; ++b) {
            // Filled with ones first, so the zeros counted below must have been written by the
            // decoder.
            memset(image, 0xFF, sizeof(image));
            ASSERT_TRUE(terrain->mapMgr.shadows.DecodeBlock(b, b, image));
            EXPECT_EQ(std::count(image, image + sizeof(image), 0), int(sizeof(image)));
        }
        EXPECT_EQ(terrain->mapMgr.shadows.records[0].length, 544u);
        EXPECT_EQ(terrain->update.m_viewRadius, 8u);
        TerrainDestroy(terrain);
    }
}

TEST(TrnIntensity, FlatGroundAtFortyDegreesIs251) {
    // The cosine and sine of 40 degrees. With five equal heights the result does not depend on the
    // height itself, which the second part repeats with 123 over a whole block.
    Vector3 light{0.76604444f, 0, 0.64278764f};
    EXPECT_EQ(TrnIntensityOfSample(light, -5, -5, -5, -5, -5), 251);
    std::vector<float> flat(32 * 32, 123.0f);
    TArray<uint8_t> bytes;
    TrnComputeIntensity(32, 32, light, flat.data(), &bytes);
    ASSERT_EQ(bytes.Count(), 1024u);
    for (uint8_t b : bytes)
        ASSERT_EQ(b, 251);
    // Ground sloping up towards the light (z falls with x) is brighter, away from it darker.
    EXPECT_GT(TrnIntensityOfSample(light, 0, 0, 60, -60, 0), 251);
    EXPECT_LT(TrnIntensityOfSample(light, 0, 0, -60, 60, 0), 251);
}

// 31 needs five bits, so the list takes 8 + 3 + 3 * 5 = 26 bits and is filled up to 32. An empty
// list is its count alone, without a width.
TEST(TerrainPackedList, ThreeEntriesOfFiveBitsTakeFourBytes) {
    const uint8_t entries[] = {3, 17, 31};
    TArray<uint8_t> out;
    TrnWritePackedList(3, entries, &out);
    // 00000011 101 00011 10001 11111 000000: count, width, the entries most significant bit first.
    ASSERT_EQ(out.Count(), 4u);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.end()),
              (std::vector<uint8_t>{0x03, 0xA3, 0x8F, 0xC0}));
    out.SetCount(0);
    TrnWritePackedList(0, nullptr, &out);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.end()), std::vector<uint8_t>{0});
}

TEST(TerrainChunk, StrippedMapBloatsAndImportsTheWritersData) {
    CStripped map;
    Terrain* terrain = TrnTestOpen(&map);
    ASSERT_TRUE(terrain);
    EXPECT_EQ(terrain->dims.x, 64u);
    EXPECT_EQ(terrain->update.m_viewRadius, 8u);
    for (uint32_t y = 0; y <= 64; ++y)
        for (uint32_t x = 0; x <= 64; ++x) {
            // The extra vertex row and column repeat the last real ones.
            uint32_t sx = x < 64 ? x : 63, sy = y < 64 ? y : 63;
            float h = map.decoded[sy * 64 + sx];
            // Whole numbers are exact in a float, which is why the heights can be compared with
            // ASSERT_EQ below.
            ASSERT_EQ(h, std::floor(h));
            ASSERT_EQ(TrnMapGetHeight(terrain, x, y), h) << x << ", " << y;
            ASSERT_EQ(TrnMapGetTile(terrain, x, y), map.tiles[sy * 64 + sx]);
            ASSERT_EQ(TrnMapGetIntensity(terrain, x, y), TrnMapGetIntensity(terrain, sx, sy));
        }
    // The writer's heights come within rounding of the wanted ones.
    for (uint32_t i = 0; i < 64 * 64; ++i)
        ASSERT_NEAR(map.decoded[i], map.heights[i], 3.0f);
    uint32_t count;
    const uint32_t* values = TrnMapGetTileTable(terrain, &count);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(values[0], 5u);
    EXPECT_EQ(values[2], 127u);
    EXPECT_EQ(
        std::vector<uint8_t>(terrain->mapMgr.tileBytes.begin(), terrain->mapMgr.tileBytes.end()),
        (std::vector<uint8_t>{3, 17, 31}));
    EXPECT_EQ(std::vector<uint8_t>(terrain->mapMgr.quarter.bytes.begin(),
                                   terrain->mapMgr.quarter.bytes.end()),
              map.quarter);
    // No shadow record: one entry per block, empty, with a clear mask.
    const ShadowTable& shadows = terrain->mapMgr.shadows;
    ASSERT_EQ(shadows.records.Count(), 4u);
    for (const ShadowRecord& record : shadows.records) {
        EXPECT_EQ(record.length, 0u);
        EXPECT_EQ(std::count(record.buffer, record.buffer + 128, 0), 128);
    }
    // Intensities are the bloat's computation over the decoded heights.
    TArray<uint8_t> intensity;
    std::vector<float> blockMajor(64 * 64);
    // The intensity function works on cells in block order, while the test's heights are in rows.
    // The result is turned back into rows so that 7 * 64 + 40 finds column 40 of row 7.
    TrnRowMajorToBlockMajor({64, 64}, 4, map.decoded.Ptr(), blockMajor.data());
    TrnComputeIntensity(64, 64, terrain->textures.lightDir, blockMajor.data(), &intensity);
    std::vector<uint8_t> rows(64 * 64);
    TrnBlockMajorToRowMajor({64, 64}, 1, intensity.Ptr(), rows.data());
    EXPECT_EQ(TrnMapGetIntensity(terrain, 40, 7), rows[7 * 64 + 40]);
    EXPECT_EQ(terrain->textures.shinyStrength, 0.0f);
    TerrainDestroy(terrain);
}

TEST(TerrainChunk, ShadowsAndShinySettingsCarryThrough) {
    CStripped map(5, true);
    uint8_t shiny[17] = {9};
    float values[4] = {2.0f, 300.0f, 0.25f, 0.75f};   // normal scale, height, scale, strength
    // The floats start at the odd offset 1, so they are copied as bytes instead of being written
    // through a float pointer.
    memcpy(shiny + 1, values, sizeof(values));
    map.input.shiny = shiny;
    map.Write();
    TArray<uint8_t> bloated;
    ASSERT_TRUE(TrnTestBloat(map.Rect(), map.bytes, &bloated));
    // The names are separated by zeros: the first becomes the shine texture and the rest become
    // slots. The literal's own closing zero follows the last one and ends the list.
    Terrain* terrain = TrnTestImport(map.Rect(), bloated, 8, u"shine\0a\0bb\0");
    ASSERT_TRUE(terrain);
    std::vector<uint8_t> image(SHADOW_IMAGE_BYTES);
    for (uint32_t b = 0; b < 4; ++b) {
        // The map has 2 x 2 blocks, so block 3 is column 1, row 1.
        ASSERT_TRUE(terrain->mapMgr.shadows.DecodeBlock(b % 2, b / 2, image.data()));
        EXPECT_TRUE(std::equal(image.begin(), image.end(),
                               map.shadowImages.begin() + b * SHADOW_IMAGE_BYTES));
        EXPECT_EQ(memcmp(terrain->mapMgr.shadows.records[b].buffer,
                         map.shadowMasks.data() + b * 128, 128),
                  0);
    }
    const TexMgr& tex = terrain->textures;
    EXPECT_EQ(tex.shinyNScale, 2.0f);
    EXPECT_EQ(tex.shinyHeight, 300.0f);
    EXPECT_EQ(tex.shinyScale, 0.25f);
    EXPECT_EQ(tex.shinyStrength, 0.75f);
    EXPECT_EQ(std::u16string(tex.shinyName.Ptr()), u"shine");
    ASSERT_EQ(tex.slots.Count(), 2u);
    EXPECT_EQ(std::u16string(tex.slots[0]->name.Ptr()), u"a");
    EXPECT_EQ(std::u16string(tex.slots[1]->name.Ptr()), u"bb");
    TerrainDestroy(terrain);

    // The shine flag with no names takes nothing past the list's end.
    terrain = TrnTestImport(map.Rect(), bloated, 8, u"");
    ASSERT_TRUE(terrain);
    EXPECT_EQ(terrain->textures.shinyName.Count(), 0u);
    ASSERT_EQ(terrain->textures.slots.Count(), 1u);
    EXPECT_EQ(std::u16string(terrain->textures.slots[0]->name.Ptr()), u"SolidWhite");
    TerrainDestroy(terrain);
}

// The header word: bits 0-5 view radius, bits 6-7 binary 10, bits 8-15 the vertex distance 96,
// bits 16-23 rows - 1, bits 24-31 columns - 1.
TEST(TerrainChunk, StrippedHeaderWord) {
    CStripped map;
    map.Write();
    const uint32_t wordAt = 6;   // signature 4, version 1, tag 1
    uint32_t word = BytesGetLe32(map.bytes.Ptr() + wordAt);
    // 0x88 is binary 10 001000, the fixed bits and radius 8; 0x60 is 96; the two 01 bytes stand
    // for 2 rows and 2 columns.
    ASSERT_EQ(word, 0x01016088u);
    struct Case {
        const char* what;
        uint32_t word;
        int radius;   // -1: the bloat fails
    };
    // Radii below 3 are raised, not refused. Setting bit 6 makes the fixed bits 11 and clearing
    // bit 7 makes them 00, and both fail. The last case claims 3 columns for a map that has 2.
    const Case cases[] = {
        {"radius 0", word & ~0x3Fu, 3},
        {"radius 2", (word & ~0x3Fu) | 2, 3},
        {"radius 8", word, 8},
        {"bit 6 set", word | 0x40, -1},
        {"bit 7 clear", word & ~0x80u, -1},
        {"distance 95", (word & ~0xFF00u) | 95 << 8, -1},
        {"rows byte 255", word | 0xFF0000u, -1},
        {"grid unlike the map", word + (1u << 24), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The whole word is written each time, so a case does not inherit the damage of the one
        // before it.
        BytesPutLe32(map.bytes.Ptr() + wordAt, c.word);
        TArray<uint8_t> bloated;
        bool ok = TrnTestBloat(map.Rect(), map.bytes, &bloated);
        EXPECT_EQ(ok, c.radius >= 0);
        if (!ok)
            continue;
        Terrain* terrain = TrnTestImport(map.Rect(), bloated);
        ASSERT_TRUE(terrain);
        EXPECT_EQ(terrain->update.m_viewRadius, uint32_t(c.radius));
        TerrainDestroy(terrain);
    }
}

TEST(TerrainChunk, EmptyTileListsAreWrittenAsOneZeroAndImported) {
    CStripped map;
    map.input.tileCount = 0;
    map.tiles[64 * 3 + 2] = 0;
    Terrain* terrain = TrnTestOpen(&map);
    ASSERT_TRUE(terrain);
    // Starts at 9 so that the expected 0 has to come from the call.
    uint32_t count = 9;
    TrnMapGetTileTable(terrain, &count);
    EXPECT_EQ(count, 0u);
    CTestLogLines log;
    // Even tile id 0 is past an empty table: the value is 0 and the log says so.
    EXPECT_EQ(TrnMapGetTileValue(terrain, 2, 3), 0u);
    EXPECT_TRUE(TerrainLogged(log.Take(), u"past the 0 tiles"));
    TerrainDestroy(terrain);
}

TEST(TerrainChunk, TileIdPastTheTableReadsTileZerosValue) {
    CStripped map;
    // The table has three entries, so id 7 is out of range and the lookup gives the first entry's
    // value, 5, along with a log line.
    map.tiles[64 * 10 + 20] = 7;
    Terrain* terrain = TrnTestOpen(&map);
    ASSERT_TRUE(terrain);
    CTestLogLines log;
    EXPECT_EQ(TrnMapGetTileValue(terrain, 20, 10), 5u);
    EXPECT_TRUE(TerrainLogged(log.Take(), u"tile id 7"));
    TerrainDestroy(terrain);
}

// Stripped data that the bloat must refuse instead of trusting.
TEST(TerrainChunk, BloatRefusesBadStrippedData) {
    CStripped map(3, true);
    map.Write();
    TArray<uint8_t> good;
    ASSERT_TRUE(TrnTestBloat(map.Rect(), map.bytes, &good));
    // Find the records: heights start after the header record; the tile-type list follows the
    // tile ids, and the shadow record follows the quarter map.
    TArray<uint8_t> plain;
    // The same seed without shadows gives the same bytes up to the end tag. The position of that
    // last byte is therefore where the shadow record begins in the full map.
    CStripped reference(3, false);
    reference.Write();
    uint32_t shadowsAt = reference.bytes.Count() - 1;   // where the end tag stood
    const uint8_t* data = map.bytes.Ptr();
    ASSERT_EQ(data[shadowsAt], 7);
    // Counts back over the quarter map (1024 bytes and its tag) and two packed lists of 4 bytes,
    // each with a tag: 1025 + 5 + 5 = 1035 bytes. The asserts below fail if the layout no longer
    // matches.
    uint32_t tileTypesAt = shadowsAt - 1 - 64 * 64 / 4 - 1 - 4 - 1 - 4;
    ASSERT_EQ(data[tileTypesAt], 4);
    ASSERT_EQ(data[tileTypesAt + 1], 3);   // count 3

    struct Case {
        const char* what;
        uint32_t at;
        uint8_t value;
        uint32_t keep;   // bytes kept, 0: all
    };
    // In the packed list the width is in the top three bits of the second byte, so 0x01 makes it
    // 0. The cut inside the shadows keeps the tag, the four 4-byte entries and 10 bytes of what
    // follows.
    const Case cases[] = {
        {"version 16", 4, 16, 0},
        {"packed list of width 0", tileTypesAt + 2, 0x01, 0},
        {"shadow entry longer than the data", shadowsAt + 4, 0x7F, 0},
        {"data ends inside the shadow entries", 0, 0, shadowsAt + 1 + 4 * 4 + 10},
        {"no end record", 0, 0, map.bytes.Count() - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TArray<uint8_t> bytes;
        bytes.Append(map.bytes.Ptr(), c.keep ? c.keep : map.bytes.Count());
        // A case either cuts the data or changes one byte; for the cuts the at and value fields
        // are unused.
        if (!c.keep)
            bytes[c.at] = c.value;
        TArray<uint8_t> bloated;
        EXPECT_FALSE(TrnTestBloat(map.Rect(), bytes, &bloated));
    }
}

// Bloated data from the archive is checked the same way: sizes that are negative, empty or too
// large for 32 bits, and shadow records too short for their lengths, fail the import.
TEST(TerrainChunk, ImportRefusesBadBloatedData) {
    CStripped map;
    map.Write();
    TArray<uint8_t> good;
    ASSERT_TRUE(TrnTestBloat(map.Rect(), map.bytes, &good));
    // Past the 8 leading bytes and the first record's own head, a tag byte and a 32-bit length.
    // The width comes first in the record and the height 4 bytes later.
    const uint32_t headerAt = 8 + 5;
    ASSERT_EQ(BytesGetLe32(good.Ptr() + headerAt), 64u);
    // Counted from the end: an end record of 5 bytes, then the shadow record with 5 bytes of head
    // and, for each of four blocks, a length and a mask of 128 bytes.
    uint32_t shadowAt = good.Count() - 5 - (5 + 4 * (4 + 128));
    ASSERT_EQ(good[shadowAt], 7);
    struct Case {
        const char* what;
        uint32_t at;
        uint32_t value;
    };
    // 0x3FC90FDC is the next float above the one nearest to pi / 2, so the angle is just out of
    // range. The shadow record really has 528 bytes; claiming 12 leaves no room for its four
    // entries.
    const Case cases[] = {
        {"negative width", headerAt, uint32_t(-64)},
        {"zero height", headerAt + 4, 0},
        {"width not a multiple of 32", headerAt, 48},
        {"product wraps in 32 bits", headerAt, 0x10000},
        {"product above the limit", headerAt, 8192},
        {"elevation above pi / 2", headerAt + 12, 0x3FC90FDC},
        {"shadow record shorter than its lengths", shadowAt + 1, 12},
        {"shadow length past the record", shadowAt + 5, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TArray<uint8_t> bytes;
        bytes.Append(good);
        BytesPutLe32(bytes.Ptr() + c.at, c.value);
        // The wrap needs both sides: 0x10000 * 0x10000 is 2 to the 32nd, which is 0 in 32 bits and
        // would slip past a check made on the wrapped product.
        if (c.at == headerAt && c.value == 0x10000)
            BytesPutLe32(bytes.Ptr() + headerAt + 4, 0x10000);
        CTestLogLines log;
        EXPECT_EQ(TrnTestImport(map.Rect(), bytes), nullptr);
        EXPECT_TRUE(TerrainLogged(log.Take(), u"Terrain: Failed to import data."));
    }
    // The unpatched bytes load, so the refusals above come from the patches.
    Terrain* terrain = TrnTestImport(map.Rect(), good);
    EXPECT_TRUE(terrain);
    TerrainDestroy(terrain);
}

// A terrain is at most 4,096 cells a side, whatever the product of its sides: a strip of 129 chunks
// by 1 is refused by the bloat and, made by widening a bloated strip of 128 chunks by one more
// block, by the import; the strip of 128 loads.
TEST(TerrainChunk, SidesBeyond4096CellsAreRefused) {
    // 4128 is 129 * 32 and 4096 is 128 * 32. Both strips have few cells in all, so it is the side
    // and not the area that decides.
    CStripped wide(1, false, 4128, 32);
    wide.Write();
    TArray<uint8_t> refused;
    EXPECT_FALSE(TrnTestBloat(wide.Rect(), wide.bytes, &refused));

    CStripped widest(1, false, 4096, 32);
    widest.Write();
    TArray<uint8_t> good;
    ASSERT_TRUE(TrnTestBloat(widest.Rect(), widest.bytes, &good));
    Terrain* terrain = TrnTestImport(widest.Rect(), good);
    EXPECT_TRUE(terrain);
    TerrainDestroy(terrain);

    // One block row: every per-cell record is block-major, so one more block is one more run of
    // bytes at its end (a copy of the last block's), and one more shadow entry (empty).
    TArray<uint8_t> wider;
    wider.Append(good.Ptr(), 8);
    // Copies the records one by one and writes each length anew from the changed body; a stale
    // length would get the data refused for the wrong reason.
    for (uint32_t at = 8; at < good.Count();) {
        uint8_t tag = good[at];
        uint32_t length = BytesGetLe32(good.Ptr() + at + 1);
        std::vector<uint8_t> body(good.Ptr() + at + 5, good.Ptr() + at + 5 + length);
        at += 5 + length;
        // Heights take 4 bytes a cell, 4096 a block. The record with tag 3 has one byte for four
        // cells, 256 a block, and the other per-cell records 1024.
        const uint32_t perBlock = tag == 1 ? 4 * 32 * 32 : tag == 3 ? 32 * 32 / 4 : 32 * 32;
        if (tag == 0)
            BytesPutLe32(body.data(), 4128);
        else if (tag == 1 || tag == 2 || tag == 3 || tag == 9)
            body.insert(body.end(), body.end() - perBlock, body.end());
        else if (tag == 7)
            body.resize(body.size() + 4 + 128, 0);
        wider.Add(tag);
        BytesPutLe32(wider.Grow(4), uint32_t(body.size()));
        wider.Append(body.data(), uint32_t(body.size()));
    }
    CTestLogLines log;
    EXPECT_EQ(TrnTestImport(wide.Rect(), wider), nullptr);
    EXPECT_TRUE(TerrainLogged(log.Take(), u"Terrain: Failed to import data."));
}

TEST(TerrainSettings, BudgetSuspensionRadiusAndPreferences) {
    Terrain* terrain = TerrainCreateFlat({0, 0, 6144, 6144}, 32);
    EXPECT_EQ(terrain->textures.altMaterials, 1u);
    EXPECT_EQ(terrain->update.m_budgetLevel, 3u);
    const uint32_t levels[] = {3000, 5000, 5000000};
    for (uint32_t b = 0; b < 3; ++b) {
        TrnSetBudget(terrain, b);
        EXPECT_EQ(terrain->update.m_budgetLevel, levels[b]);
    }
    // The argument says whether the terrain may run: 0 suspends it and 1 resumes it.
    TrnSuspend(terrain, 0);
    EXPECT_EQ(terrain->update.m_flags & UPDATE_FLAG_SUSPENDED, UPDATE_FLAG_SUSPENDED);
    TrnSuspend(terrain, 1);
    EXPECT_EQ(terrain->update.m_flags & UPDATE_FLAG_SUSPENDED, 0u);
    // 2.4 chunks would round to 2, but the radius does not go below 3. 10.4 rounds down to 10,
    // which shows that the 3 is a lower limit and not rounding up.
    TrnSetViewRadius(terrain, 3072 * 2.4f);
    EXPECT_EQ(terrain->update.m_viewRadius, 3u);
    TrnSetViewRadius(terrain, 3072 * 10.4f);
    EXPECT_EQ(terrain->update.m_viewRadius, 10u);
    TrnSetLodScale(terrain, 10.0f);
    EXPECT_EQ(terrain->update.m_flags & UPDATE_FLAG_REEVALUATE, UPDATE_FLAG_REEVALUATE);

    // Preferences outlive the terrain, so the old value is kept here and put back at the end for
    // the tests that follow.
    uint32_t quality = TrnGetPref(2);
    EXPECT_EQ(terrain->textures.texQuality, quality);
    uint32_t stamp = terrain->update.m_nextStamp;
    TrnPrefsApply(terrain);   // unchanged: nothing happens
    EXPECT_EQ(terrain->update.m_nextStamp, stamp);
    TrnSetPref(2, 4);
    TrnPrefsApply(terrain);
    EXPECT_EQ(terrain->textures.texQuality, 4u);
    // The stamp rises by exactly one, so the refresh becomes a batch of its own.
    EXPECT_EQ(terrain->update.m_nextStamp, stamp + 1);
    TrnSetPref(2, quality);
    TerrainDestroy(terrain);
}

TEST(TerrainSettingsDeathTest, BudgetLevelOutOfRange) {
    Terrain* terrain = TerrainCreateFlat({0, 0, 3072, 3072}, 0);
    // Three levels exist, 0 to 2, so 3 is the first value out of range. The pattern matches the
    // text of the failed assert.
    EXPECT_DEATH(TrnSetBudget(terrain, 3), "budget < MAP_TERRAIN_BUDGETS");
    EXPECT_DEATH(TrnSetPref(1, 4), "s_prefs.reflections < MAP_PREF_REFLECTIONS_TERM");
    TerrainDestroy(terrain);
}

TEST(TrnNoise, SameSeedSameGroundWithinItsRange) {
    TArray<float> a, b, c;
    TrnNoiseHeights(4, 64, 32, -1800, -100, &a);
    TrnNoiseHeights(4, 64, 32, -1800, -100, &b);
    TrnNoiseHeights(5, 64, 32, -1800, -100, &c);
    ASSERT_EQ(a.Count(), 64u * 32);
    // Compared byte by byte: one seed must give identical floats, not merely close ones.
    EXPECT_EQ(memcmp(a.Ptr(), b.Ptr(), a.Bytes()), 0);
    EXPECT_NE(memcmp(a.Ptr(), c.Ptr(), a.Bytes()), 0);
    // The extremes are reached exactly, so the heights are stretched to fill the requested range
    // and not just kept inside it.
    EXPECT_EQ(*std::min_element(a.begin(), a.end()), -1800.0f);
    EXPECT_EQ(*std::max_element(a.begin(), a.end()), -100.0f);
}

TEST(TerrainMapData, CursorsBoundsIntensityRectAndLightColour) {
    CStripped map(9);
    Terrain* terrain = TrnTestOpen(&map);
    ASSERT_TRUE(terrain);
    GridCursor cursor;
    // Half-open: columns 63 and 64, rows 62 and 63. Column 64 is the extra vertex column, so x1
    // may be at most 64 + 1, and the 66 below must assert.
    TrnMapIterateHeights(&cursor, terrain, {63, 62, 65, 64});   // the last vertex column too
    for (uint32_t y = 62; y < 64; ++y)
        for (uint32_t x = 63; x < 65; ++x, cursor.Next()) {
            float h;
            memcpy(&h, cursor.cell, 4);
            EXPECT_EQ(h, TrnMapGetHeight(terrain, x, y));
        }
    EXPECT_DEATH(TrnMapIterateHeights(&cursor, terrain, {0, 0, 66, 1}),
                 "rect.x1 <= terrain->dims.x \\+ 1");

    BlockBounds bounds = MapMgrGetBlockBounds(terrain, 1, 0);
    EXPECT_EQ(bounds.x0, 0.0f);
    EXPECT_EQ(bounds.y1, 3072.0f);
    EXPECT_EQ(bounds.y0, 0.0f);
    float low = INFINITY, high = -INFINITY;
    // Inclusive on both axes, because a block's bounds cover the edge vertices it shares with the
    // next blocks.
    for (uint32_t y = 0; y <= 32; ++y)
        for (uint32_t x = 32; x <= 64; ++x) {
            low = std::min(low, TrnMapGetHeight(terrain, x, y));
            high = std::max(high, TrnMapGetHeight(terrain, x, y));
        }
    EXPECT_EQ(bounds.zmin, low);
    EXPECT_EQ(bounds.zmax, high);

    // Recomputing the stored intensities gives the bloat's values wherever a real neighbour
    // exists on every side.
    std::vector<uint8_t> before;
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; ++x)
            before.push_back(TrnMapGetIntensity(terrain, x, y));
    // The stored values are cleared first, so a match afterwards proves that they were computed
    // again. The rectangle passed below reaches 100, past the 64 cells of the map.
    for (uint32_t i = 0; i < 64 * 64; ++i)
        *terrain->mapMgr.intensity.Cell(i % 64, i / 64) = 0;
    TrnUpdateIntensityRect(terrain, 0, 0, 100, 100);
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; ++x)
            ASSERT_EQ(TrnMapGetIntensity(terrain, x, y), before[y * 64 + x]) << x << ", " << y;

    TexMgrSetLightColorBgr(terrain, 255, 255, 255);   // scaled to 38 each before packing
    // Packed in 5, 6 and 5 bits with rounding: (38 * 31 + 128) / 255 = 5 and (38 * 63 + 128) / 255
    // = 9, which gives 0x2925. The colour holds that value in both halves.
    uint32_t grey =
        (38 * 31 + 128) / 255 << 11 | (38 * 63 + 128) / 255 << 5 | (38 * 31 + 128) / 255;
    EXPECT_EQ(terrain->textures.lightColour, grey | grey << 16);
    TerrainDestroy(terrain);
}

// The generated ground's plateau (cells 144 to 160 across, rows 104 to 116 on 256 x 256) is flat,
// drops more than 45 degrees to the ground at every edge cell but the ramp's mouth, and the ramp
// (4 cells from cell 150, towards row 0) falls less than 30 degrees a cell down to the ground.
TEST(TrnGenerate, GeneratedGroundHasACliffAndARamp) {
    for (uint32_t seed : {38u, 0x5EED0002u}) {
        SCOPED_TRACE(seed);
        TArray<uint8_t> stripped;
        TArray<float> z;
        ASSERT_TRUE(TrnWriteGenerated(seed, 256, 256, &stripped, &z));
        auto at = [&](uint32_t x, uint32_t y) { return z[y * 256 + x]; };
        // Height differences over one cell of 96: 45 degrees is a drop of 96 and 30 degrees one of
        // about 55.
        const float cell = 96, steep = cell * std::tan(45 * 3.14159265f / 180),
                    gentle = cell * std::tan(30 * 3.14159265f / 180);
        const float top = at(144, 104);
        for (uint32_t y = 104; y < 116; ++y)
            for (uint32_t x = 144; x < 160; ++x)
                ASSERT_NEAR(at(x, y), top, 1) << x << ", " << y;
        uint32_t cliffs = 0;
        for (uint32_t x = 144; x < 160; ++x) {
            EXPECT_GT(at(x, 116) - top, steep) << x;   // z grows downwards: the ground is lower
            // Row 103 lies just outside the edge that has the ramp. Columns 150 to 153 are its
            // mouth, which leaves 16 - 4 = 12 columns of cliff.
            if (x < 150 || x >= 154) {
                EXPECT_GT(at(x, 103) - top, steep) << x;
                ++cliffs;
            }
        }
        for (uint32_t y = 104; y < 116; ++y) {
            EXPECT_GT(at(143, y) - top, steep) << y;
            EXPECT_GT(at(160, y) - top, steep) << y;
        }
        EXPECT_EQ(cliffs, 12u);
        // Each column of the ramp falls evenly (within the heights' rounding) from the plateau to
        // the ground.
        for (uint32_t x = 150; x < 154; ++x) {
            // The first step off the plateau sets the expected drop. The walk goes towards row 0
            // while the steps repeat it to within 4, and so stops at the foot, which must be over
            // 4 cells away and more than 200 below the top.
            const float drop = at(x, 103) - top;
            EXPECT_LT(drop, gentle) << x;
            uint32_t y = 103;
            while (y > 0 && std::fabs(at(x, y - 1) - at(x, y) - drop) < 4)
                --y;
            EXPECT_GT(103 - y, 4u) << x;
            EXPECT_GT(at(x, y) - top, 200) << x;
        }
    }
}

// The realm's kind of map: 8 x 8 chunks of generated ground bloat and import with the writer's
// heights, all four tiles and some shadows.
TEST(TrnGenerate, GeneratedGroundLoadsWithTilesAndShadows) {
    TArray<uint8_t> stripped, again;
    TArray<float> decoded;
    ASSERT_TRUE(TrnWriteGenerated(38, 256, 256, &stripped, &decoded));
    // The second run gives no heights pointer, and the stripped bytes must not depend on that.
    ASSERT_TRUE(TrnWriteGenerated(38, 256, 256, &again, nullptr));
    ASSERT_EQ(stripped.Count(), again.Count());
    EXPECT_EQ(memcmp(stripped.Ptr(), again.Ptr(), stripped.Count()), 0);
    const RectF rect{-12288, -12288, 12288, 12288};
    TArray<uint8_t> bloated;
    ASSERT_TRUE(TrnTestBloat(rect, stripped, &bloated));
    Terrain* terrain = TrnTestImport(rect, bloated);
    ASSERT_TRUE(terrain);
    bool tileSeen[TRN_GENERATED_TILES] = {};
    for (uint32_t y = 0; y < 256; ++y)
        for (uint32_t x = 0; x < 256; ++x) {
            float h = TrnMapGetHeight(terrain, x, y);
            ASSERT_EQ(h, decoded[y * 256 + x]);
            // The ground is made between -1800 and -100; the 2 on either side allows for the
            // rounding of stored heights.
            ASSERT_TRUE(h >= -1802 && h <= -98) << h;
            tileSeen[TrnMapGetTile(terrain, x, y)] = true;
        }
    for (bool seen : tileSeen)
        EXPECT_TRUE(seen);
    uint32_t shadowed = 0;
    std::vector<uint8_t> image(SHADOW_IMAGE_BYTES);
    for (uint32_t b = 0; b < 64; ++b) {
        ASSERT_TRUE(terrain->mapMgr.shadows.DecodeBlock(b % 8, b / 8, image.data()));
        shadowed +=
            uint32_t(std::count_if(image.begin(), image.end(), [](uint8_t v) { return v; }));
    }
    // Only loose bounds: some of the ground is in shadow, but less than half of it, so neither an
    // empty nor an inverted image passes.
    EXPECT_GT(shadowed, 100u);
    EXPECT_LT(shadowed, 64u * SHADOW_IMAGE_BYTES / 2);
    TerrainDestroy(terrain);
}

// A patch of grass over the plateau (rock by its height) paints its flat top and leaves its
// cliffs rock; the ground outside the patch keeps its tiles and every height stays.
TEST(TrnGenerate, APatchRepaintsGentleGroundOnly) {
    const RectF rect{-12288, -12288, 12288, 12288};
    const TrnGeneratedPatch patch = {152, 110, 12, TRN_GENERATED_GRASS};
    Terrain* terrains[2] = {};
    TArray<float> heights[2];
    for (uint32_t patched = 0; patched < 2; ++patched) {
        TArray<uint8_t> stripped, bloated;
        // The last argument is the number of patches. The first run passes 0 and so ignores the
        // patch it is given, which makes it the unpatched reference.
        ASSERT_TRUE(
            TrnWriteGenerated(38, 256, 256, &stripped, &heights[patched], 0, &patch, patched));
        ASSERT_TRUE(TrnTestBloat(rect, stripped, &bloated));
        terrains[patched] = TrnTestImport(rect, bloated);
        ASSERT_TRUE(terrains[patched]);
    }
    ASSERT_EQ(heights[0].Count(), heights[1].Count());
    EXPECT_EQ(memcmp(heights[0].Ptr(), heights[1].Ptr(), heights[0].Count() * sizeof(float)), 0);
    const uint8_t rock = TRN_GENERATED_TILES - 1;
    struct Case {
        uint32_t x, y;
        uint8_t before, after;
    };
    // All four cells are within the radius of 12; the farthest, (143, 110), is 9 away. The cliffs
    // therefore stay rock because of their slope and not because the patch misses them.
    for (const Case& c : {Case{148, 108, rock, TRN_GENERATED_GRASS},   // the plateau's top
                          Case{155, 112, rock, TRN_GENERATED_GRASS},
                          Case{143, 110, rock, rock},      // its western cliff
                          Case{152, 116, rock, rock}}) {   // its southern cliff
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        EXPECT_EQ(TrnMapGetTile(terrains[0], c.x, c.y), c.before);
        EXPECT_EQ(TrnMapGetTile(terrains[1], c.x, c.y), c.after);
    }
    for (uint32_t y = 0; y < 256; ++y)
        for (uint32_t x = 0; x < 256; ++x) {
            const float dx = float(x) - patch.x, dy = float(y) - patch.y;
            // Compared as squares against 144. Cells inside the circle are left out, since there
            // the patch may change a tile or not.
            if (dx * dx + dy * dy > patch.radius * patch.radius) {
                ASSERT_EQ(TrnMapGetTile(terrains[0], x, y), TrnMapGetTile(terrains[1], x, y))
                    << x << ", " << y;
            }
        }
    for (Terrain* terrain : terrains)
        TerrainDestroy(terrain);
}

// A terrain written from random coefficient blocks loads with the integer transform's results.
TEST(TerrainChunk, RandomCoefficientBlocksLoadAsTheirTransform) {
    std::vector<int32_t> coefficients = TrnTestCoefficients(21, 4);
    CStripped map;
    // Only the pointer is handed over, so the vector must outlive the opening of the map.
    map.input.coefficients = coefficients.data();
    Terrain* terrain = TrnTestOpen(&map);
    ASSERT_TRUE(terrain);
    TrnTestExpectTransform(terrain, coefficients, 2);
    TerrainDestroy(terrain);
}

// Damaged data never crashes or asserts: each stage refuses or accepts it.
TEST(TerrainChunk, DamagedChunksAreRefusedOrLoaded) {
    CStripped map(17, true);
    map.Write();
    TArray<uint8_t> bloated;
    ASSERT_TRUE(TrnTestBloat(map.Rect(), map.bytes, &bloated));
    // A fixed seed keeps a failing round repeatable.
    std::mt19937 random(99);
    for (int round = 0; round < 150; ++round) {
        // Odd rounds damage the stripped bytes and even rounds the bloated ones, so both readers
        // get 75 damaged inputs.
        bool strip = round % 2;
        TArray<uint8_t> bytes;
        bytes.Append(strip ? map.bytes : bloated);
        uint32_t hits = 1 + random() % 4;
        for (uint32_t h = 0; h < hits; ++h)
            bytes[random() % bytes.Count()] = uint8_t(random());
        // About a third of the rounds also lose their tail, though at least one byte remains.
        if (random() % 3 == 0)
            bytes.SetCount(1 + random() % bytes.Count());
        TArray<uint8_t> out;
        if (strip) {
            // Damage that the bloat accepts goes on to the import, which then has to cope with
            // whatever came out.
            if (TrnTestBloat(map.Rect(), bytes, &out))
                bytes = std::move(out);
            else
                continue;
        }
        // Whether the import succeeds is not checked, since a changed height byte can still be
        // valid data. A terrain that does load must also be destroyed without trouble.
        if (Terrain* terrain = TrnTestImport(map.Rect(), bytes))
            TerrainDestroy(terrain);
    }
}
