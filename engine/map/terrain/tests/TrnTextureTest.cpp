// Tile textures, their atlas and blending, the compressed block merges and the light maps.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>

#include "base/rtl/File.h"
#include "base/rtl/Prop.h"
#include "base/services/Chunk.h"
#include "base/testing/TestFiles.h"
#include "base/testing/Testing.h"
#include "engine/gr/img/GrImage.h"
#include "engine/map/terrain/TrnDxt.h"
#include "engine/map/terrain/TrnInt.h"

namespace {
using Block16 = std::array<uint8_t, 16>;

// Builds a DXT3 block by hand. The first 8 bytes hold two 4-bit alphas each, so a byte such as
// 0x77 gives all 16 texels alpha 7 of 15; a byte with unequal nibbles would alternate between
// texels. The colour half follows: two RGB565 end points and 32 index bits, low byte first.
Block16 LayerBlock(uint8_t alpha, uint16_t c0, uint16_t c1, uint32_t indices) {
    Block16 b{};
    memset(b.data(), alpha, 8);
    b[8] = uint8_t(c0);
    b[9] = uint8_t(c0 >> 8);
    b[10] = uint8_t(c1);
    b[11] = uint8_t(c1 >> 8);
    for (int k = 0; k < 4; ++k)
        b[12 + k] = uint8_t(indices >> (8 * k));
    return b;
}

// Components stay in stored units, red and blue 0 to 31 and green 0 to 63, so a green step is
// about half as large as a red one. Floats let the tests subtract and mix them without wrapping.
struct TexelRgb {
    float r, g, b;
};

// The 16 texels of a colour block at stored precision, by the four-colour rule.
std::array<TexelRgb, 16> DecodeColour(const uint8_t* block) {
    auto unpack = [](uint32_t c) {
        return TexelRgb{float(c >> 11 & 31), float(c >> 5 & 63), float(c & 31)};
    };
    uint32_t c0 = block[0] | block[1] << 8, c1 = block[2] | block[3] << 8;
    TexelRgb p0 = unpack(c0), p1 = unpack(c1);
    // The two middle colours are rounded as integers would be. For ends 31 and 0 the third entry
    // is floor(63 / 3) = 21 and the fourth floor(32 / 3) = 10. There is no three-colour case for
    // c0 <= c1, because DXT3 colour blocks do not have one.
    TexelRgb palette[4] = {
        p0,
        p1,
        {std::floor((2 * p0.r + p1.r + 1) / 3), std::floor((2 * p0.g + p1.g + 1) / 3),
         std::floor((2 * p0.b + p1.b + 1) / 3)},
        {std::floor((p0.r + 2 * p1.r + 1) / 3), std::floor((p0.g + 2 * p1.g + 1) / 3),
         std::floor((p0.b + 2 * p1.b + 1) / 3)}};
    // The top byte is widened to unsigned before the shift, since an int shifted left by 24 could
    // run into its sign bit.
    uint32_t indices = block[4] | block[5] << 8 | block[6] << 16 | uint32_t(block[7]) << 24;
    std::array<TexelRgb, 16> out;
    // Texel i takes bits 2i and 2i + 1, the first texel lowest. An index byte of 0xE4 therefore
    // reads 0, 1, 2, 3 along a row and 0x1B reads 3, 2, 1, 0.
    for (int i = 0; i < 16; ++i)
        out[i] = palette[indices >> (2 * i) & 3];
    return out;
}

class TrnTextureTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, so the tests share the tables and must not
    // change them.
    static void SetUpTestSuite() {
        TrnTablesBuild1();
        TrnTablesBuild2();
        TrnTablesBuild3();
    }
};
}   // namespace

// Layers are listed from the bottom up. The first two cases go through the merge, which can hand
// back a layer's colour block byte for byte; the later ones call the blend directly, which fits a
// new block, so they compare decoded colours unless the result is uniform.
TEST_F(TrnTextureTest, MergeKeepsOpaqueTopsAndReplacesExactly) {
    Block16 bottom = LayerBlock(0xFF, 0x1234, 0x0841, 0x1B1B1B1B);
    Block16 middle = LayerBlock(0x77, 0xF800, 0x07E0, 0xE4E4E4E4);
    Block16 top = LayerBlock(0xFF, 0xABCD, 0x1357, 0x9C9C9C9C);
    Block16 clear = LayerBlock(0, 0xFFFF, 0xFFFF, 0);
    uint8_t out[8];
    // An opaque top returns its own block, whatever lies below.
    const uint8_t* stack[3] = {bottom.data(), middle.data(), top.data()};
    TrnDxtMergeLayers(stack, out);
    EXPECT_EQ(memcmp(out, top.data() + 8, 8), 0);
    // Clear layers above an opaque one give that one's block.
    const uint8_t* below[3] = {bottom.data(), clear.data(), clear.data()};
    TrnDxtMergeLayers(below, out);
    EXPECT_EQ(memcmp(out, bottom.data() + 8, 8), 0);
    // Alpha 15 everywhere through the blend: every component of the layer, exactly.
    const uint8_t* replace[2] = {bottom.data(), top.data()};
    // The blend takes its layers as a first and a past-the-end pointer, where the merge takes an
    // array of three.
    TrnDxtBlendLayers(replace, replace + 2, out);
    EXPECT_EQ(DecodeColour(out).size(), 16u);
    auto want = DecodeColour(top.data() + 8), got = DecodeColour(out);
    for (int i = 0; i < 16; ++i) {
        // The refit keeps the end points; the steps between them are the fit's.
        EXPECT_NEAR(got[i].r, want[i].r, 2) << i;
        // Green gets twice the tolerance because its scale is twice as fine: 4 of 63 is about the
        // same error as 2 of 31.
        EXPECT_NEAR(got[i].g, want[i].g, 4) << i;
        EXPECT_NEAR(got[i].b, want[i].b, 2) << i;
    }
    // A uniform stack fits to c0 = c1 = the colour with all indices 0.
    Block16 uniform = LayerBlock(0xFF, 0x4A69, 0x4A69, 0);
    const uint8_t* flat[2] = {uniform.data(), clear.data()};
    TrnDxtBlendLayers(flat, flat + 2, out);
    // 0x4A69 stored low byte first, twice, then four zero index bytes. Both end points being
    // equal, other indices would decode alike, but the test pins the exact bytes.
    const uint8_t expect[8] = {0x69, 0x4A, 0x69, 0x4A, 0, 0, 0, 0};
    EXPECT_EQ(memcmp(out, expect, 8), 0);
    // Downsampling four blocks of one colour gives that colour.
    uint8_t four[32];
    // Only the 8 colour bytes of each block are copied, back to back: the downsample works on
    // colour halves without alpha.
    for (int k = 0; k < 4; ++k)
        memcpy(four + 8 * k, uniform.data() + 8, 8);
    TrnDxtDownsample(four, 2, out);
    EXPECT_EQ(memcmp(out, expect, 8), 0);
}

TEST_F(TrnTextureTest, BlendOfHalfCoverStaysNearAFloatBlend) {
    // A grey ramp under a red ramp at alpha 8/15: the merged block against the float blend of
    // the same decoded texels.
    Block16 base = LayerBlock(0xFF, 0xFFFF, 0x0000, 0xE4E4E4E4);
    Block16 red = LayerBlock(0x88, 0xF800, 0x2000, 0x1B1B1B1B);
    uint8_t out[8];
    const uint8_t* stack[2] = {base.data(), red.data()};
    TrnDxtBlendLayers(stack, stack + 2, out);
    auto a = DecodeColour(base.data() + 8), b = DecodeColour(red.data() + 8),
         got = DecodeColour(out);
    // The alpha nibble of 0x88 is 8, and 4-bit alpha is a fraction of 15.
    float t = 8.0f / 15, error = 0;
    for (int i = 0; i < 16; ++i) {
        TexelRgb want{a[i].r + (b[i].r - a[i].r) * t, a[i].g + (b[i].g - a[i].g) * t,
                      a[i].b + (b[i].b - a[i].b) * t};
        // Each difference is divided by its component's full range before squaring, so green's
        // longer scale does not count for more.
        error += (got[i].r - want.r) * (got[i].r - want.r) / (31.0f * 31) +
                 (got[i].g - want.g) * (got[i].g - want.g) / (63.0f * 63) +
                 (got[i].b - want.b) * (got[i].b - want.b) / (31.0f * 31);
    }
    // 48 is 16 texels times 3 components, which makes this a root mean square error below 12
    // percent of full range. Four palette entries on one line cannot follow two crossing ramps
    // exactly, hence the wide bound.
    EXPECT_LT(std::sqrt(error / 48), 0.12f);
}

TEST_F(TrnTextureTest, LightBlocksStoreDarknessWithTheLightColour) {
    uint8_t values[16], out[16];
    memset(values, 200, 16);
    // The alpha half stores 255 minus the light: 200 becomes 55. Equal values make both alpha ends
    // 55 and leave the six index bytes zero.
    TrnDxtEncodeLightBlock(values, 0x1234, out);
    EXPECT_EQ(out[0], 55);
    EXPECT_EQ(out[1], 55);
    for (int i = 2; i < 8; ++i)
        EXPECT_EQ(out[i], 0) << i;
    // Both colour end points carry the light colour, so each texel decodes to it whatever its
    // index.
    EXPECT_EQ(out[8] | out[9] << 8, 0x1234);
    EXPECT_EQ(out[10] | out[11] << 8, 0x1234);
    // A ramp: the darkest texel at alpha0's index 0, the brightest at alpha1's index 1.
    for (int i = 0; i < 16; ++i)
        values[i] = uint8_t(i * 17);
    // The values run 0, 17, 34 up to 255, so darkness runs from 255 at texel 0 down to 0 at texel
    // 15.
    TrnDxtEncodeLightBlock(values, 0, out);
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(out[1], 0);
    // The six index bytes form one 48-bit little-endian number with 3 bits a texel: texel 0 sits
    // at bit 0 and texel 15 at bit 45.
    uint64_t bits = 0;
    for (int k = 0; k < 6; ++k)
        bits |= uint64_t(out[2 + k]) << (8 * k);
    EXPECT_EQ(bits & 7, 0u);
    EXPECT_EQ(bits >> 45 & 7, 1u);
}

TEST_F(TrnTextureTest, CellLightingInterpolatesAndDarkensByShadowBits) {
    uint8_t shadow[SHADOW_IMAGE_BYTES] = {};
    uint8_t out[256 * 256];
    const uint8_t bright[4] = {255, 255, 255, 255};
    // At level 0 a cell covers 8 x 8 texels, so cell (3, 5) starts at column 24, row 40 of the
    // 256-wide buffer. With full corners and no shadow bits it must come out fully lit.
    TrnLightCell(out, 256, 0, bright, shadow, 3, 5);
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x)
            ASSERT_EQ(out[(40 + y) * 256 + 24 + x], 255);
    // Level 3: one texel per cell; 32 of the cell's 64 bits halve c00.
    for (uint32_t r = 0; r < 4; ++r)
        shadow[(8 + 8 * 2 + r) * SHADOW_IMAGE_STRIDE + 1 + 4] = 0xFF;
    // Half of the 64 bits are set, so the first corner's 201 loses half its light: 100.5, stored
    // as 100. The offsets above skip 8 border rows and 1 border byte, then go to row 16 and byte 4
    // of the image, which is cell (4, 2).
    const uint8_t corners[4] = {201, 90, 30, 7};
    TrnLightCell(out, 32, 3, corners, shadow, 4, 2);
    EXPECT_EQ(out[2 * 32 + 4], 100);
    // Level 2: texels through the two planes of the cell, corners reached exactly.
    memset(shadow, 0, sizeof(shadow));
    // Two texels a side at this level: stepping half a cell along either axis goes from 0 halfway
    // to 100, giving 50, and stepping both ways gives 100, halfway to 200.
    const uint8_t ramp[4] = {0, 100, 100, 200};
    TrnLightCell(out, 64, 2, ramp, shadow, 0, 0);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 50);
    EXPECT_EQ(out[64], 50);
    EXPECT_EQ(out[65], 100);
    // The encoded chain: a uniform buffer gives equal alphas on every level.
    std::vector<uint8_t> buffer(65536, 128);
    // Light 128 is darkness 127, and averaging equal values keeps it, so all six levels must
    // agree. The returned level array belongs to the caller, who frees it below.
    uint8_t** bits = TrnEncodeLightMap(buffer.data(), 32, 0x0821);
    for (uint32_t level = 0; level < 6; ++level) {
        EXPECT_EQ(bits[level][0], 127) << level;
        EXPECT_EQ(bits[level][1], 127) << level;
    }
    GrImageFree(bits);
}

TEST_F(TrnTextureTest, CornerOrderAndLayerChoice) {
    // Types by corner: the code names corners from the lowest type up.
    const uint32_t types[4] = {1, 2, 2, 2};
    // The code packs four corner numbers, 2 bits each, with the lowest type's corner in the low
    // bits.
    uint8_t code = TrnCornerOrderCode(types);
    EXPECT_EQ(code & 3, 0u);
    const uint32_t mixed[4] = {9, 3, 7, 1};
    // The types 9, 3, 7, 1 sort as 1, 3, 7, 9, which are corners 3, 1, 2, 0, giving 3 + 4 + 32 + 0
    // = 39.
    EXPECT_EQ(TrnCornerOrderCode(mixed), uint8_t(3 | 1 << 2 | 2 << 4 | 0 << 6));
    const uint32_t ids[4] = {4, 5, 6, 7};
    uint32_t layers[3];
    // Types (1, 2, 2, 2): mask 14 is quadrants 0 and 1 in the atlas, cell 14 at low resolution,
    // both from the run's first corner.
    EXPECT_EQ(TrnChooseLayers(ids, types, code, 2, true, layers), 3u);
    // A layer word has the tile id in its low half and the atlas place in its high half. For the
    // base the place is the variant passed in, here 2.
    EXPECT_EQ(layers[0], 4u | 2u << 16);
    EXPECT_EQ(layers[1], 5u | 0u << 16);
    EXPECT_EQ(layers[2], 5u | 1u << 16);
    EXPECT_EQ(TrnChooseLayers(ids, types, code, 2, false, layers), 2u);
    EXPECT_EQ(layers[1], 5u | 14u << 16);
    // A high half of 0xFFFF with id 0 marks an unused layer slot; the slot is still written, so
    // stale values from the call before do not remain.
    EXPECT_EQ(layers[2], 0xFFFF0000u);
    // One type everywhere: the base alone.
    const uint32_t same[4] = {2, 2, 2, 2};
    EXPECT_EQ(TrnChooseLayers(ids, same, TrnCornerOrderCode(same), 1, true, layers), 1u);
    EXPECT_EQ(layers[1], 0xFFFF0000u);
    // Four types need four layers: the base and the two highest types are kept.
    EXPECT_EQ(TrnChooseLayers(ids, mixed, TrnCornerOrderCode(mixed), 0, false, layers), 3u);
    // The base is corner 3, type 1, with tile 7. Type 3 at corner 1 is dropped. Type 7 at corner 2
    // gives mask 4 with tile 6, and type 9 at corner 0 gives mask 1 with tile 4.
    EXPECT_EQ(layers[0], 7u);
    EXPECT_EQ(layers[1], 6u | 4u << 16);
    EXPECT_EQ(layers[2], 4u | 1u << 16);
}

TEST_F(TrnTextureTest, RotationTurnsEachQuadrantBlockWise) {
    std::vector<uint8_t> source(16 * 16 * 16), turned(source.size()), back(source.size());
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = uint8_t(i * 37 + i / 16);
    // The side is counted in blocks, so each quadrant is 8 x 8 blocks. Each makes a half turn in
    // place, which is why a second pass must restore the source.
    TrnRotateDxt3Quadrants(source.data(), turned.data(), 16);
    TrnRotateDxt3Quadrants(turned.data(), back.data(), 16);
    EXPECT_EQ(back, source);
    // Block (0, 1) of quadrant 0 lands at (7, 6); alpha nibbles and index fields reversed.
    const uint8_t* s = &source[16 * 1];
    const uint8_t* d = &turned[16 * (7 * 16 + 6)];
    // A half turn swaps texel 0 with texel 15, so the last alpha byte comes first with its nibbles
    // exchanged.
    EXPECT_EQ(d[0], uint8_t(s[7] << 4 | s[7] >> 4));
    // The end points keep their order, as turning a block moves only the indices.
    EXPECT_EQ(d[8], s[8]);
    EXPECT_EQ(d[11], s[11]);
    uint8_t last = s[15];
    // Reverses the four 2-bit fields of the last index row; 0x1B, for instance, becomes 0xE4.
    EXPECT_EQ(d[12], uint8_t((last & 3) << 6 | (last & 0xC) << 2 | (last & 0x30) >> 2 | last >> 6));
}

TEST_F(TrnTextureTest, AtlasCellsForListSizes) {
    // The grid must hold the tiles plus one blank cell: 1 tile fits 2 x 1, 3 tiles fill 2 x 2, 4
    // tiles need 5 places and get 4 x 2, and 63 tiles fill 8 x 8 exactly.
    const struct { uint32_t count, x, y; } cases[] = {{1, 2, 1}, {3, 2, 2}, {4, 4, 2}, {63, 8, 8}};
    for (const auto& c : cases) {
        TileAtlas atlas;
        TileAtlasReset(&atlas, c.count);
        EXPECT_EQ(atlas.tileDims.x, c.x) << c.count;
        EXPECT_EQ(atlas.tileDims.y, c.y) << c.count;
        // The blank cell took the first place.
        EXPECT_EQ(atlas.advX, 1u);
        // Half a cell into the first column, which is the blank cell's centre: 0.25 for two
        // columns.
        EXPECT_FLOAT_EQ(atlas.blankU, 0.5f / float(c.x));
        HandleReleaseSafe(atlas.texture);
    }
}

namespace {
// Makes a one-level DDS file of a single solid colour, fully opaque in DXT3. A loader that needs
// the smaller levels has to build them itself.
std::vector<uint8_t> TileFile(uint32_t format, uint32_t side, uint16_t colour) {
    uint8_t** bits = GrImageAlloc(format, {side, side}, 1, nullptr);
    uint32_t blockBytes = format == GR_FORMAT_DXT1 ? 8 : 16, blocks = side / 4 * side / 4;
    for (uint32_t b = 0; b < blocks; ++b) {
        uint8_t* p = bits[0] + blockBytes * b;
        memset(p, 0xFF, blockBytes);
        // The colour half is the last 8 bytes in both formats: the whole block in DXT1, the second
        // half in DXT3.
        uint8_t* c = p + blockBytes - 8;
        c[0] = c[2] = uint8_t(colour);
        c[1] = c[3] = uint8_t(colour >> 8);
        memset(c + 4, 0, 4);
    }
    TArray<uint8_t> out;
    EXPECT_TRUE(GrImageWrite(&out, u"dds", bits, nullptr, format, {side, side}, 1));
    GrImageFree(bits);
    return std::vector<uint8_t>(out.begin(), out.end());
}

// The average colour comes from the smallest level of the built chain, within a step of the
// tile's own.
void ExpectNearColour(uint16_t got, uint16_t want) {
    // The fields are compared one by one, because one step of red changes the packed value by
    // 2048.
    EXPECT_NEAR(got >> 11, want >> 11, 1) << std::hex << got;
    EXPECT_NEAR(got >> 5 & 63, want >> 5 & 63, 1) << std::hex << got;
    EXPECT_NEAR(got & 31, want & 31, 1) << std::hex << got;
}

bool HasLine(const std::vector<std::u16string>& lines, const std::u16string& part) {
    for (const auto& l : lines)
        if (l.find(part) != std::u16string::npos)
            return true;
    return false;
}
}   // namespace

TEST_F(TrnTextureTest, TileFilesAreBloatedOnceAndBadOnesSubstituted) {
    CTestScratch scratch;
    std::vector<uint8_t> plain = TileFile(GR_FORMAT_DXT3, 256, 0x4A69);
    TArray<uint8_t> bloated;
    // The expected file is made in memory first, so the rewrite on disk can be compared byte for
    // byte.
    ASSERT_TRUE(TrnBloatTileFile(uint32_t(plain.size()), plain.data(), &bloated));
    const std::vector<uint8_t> want(bloated.begin(), bloated.end());
    scratch.Write("plain.dds", plain);
    scratch.Write("big.dds", TileFile(GR_FORMAT_DXT3, 512, 0x4A69));
    scratch.Write("dxt1.dds", TileFile(GR_FORMAT_DXT1, 256, 0x4A69));
    // Opens for writing too, so that the load can replace the file. The handle is released at
    // once, and the caller must delete the returned texture.
    auto load = [&](const char* name) {
        std::u16string path = scratch.Path(name);
        HFile file = FileOpen(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr);
        auto* texture = new TerrainTexture(path.c_str(), file, true);
        HandleReleaseSafe(file);
        return texture;
    };
    {
        CTestLogLines log;
        TerrainTexture* texture = load("plain.dds");
        ExpectNearColour(texture->colour, 0x4A69);
        ASSERT_TRUE(texture->loRes && texture->hiRes);
        EXPECT_TRUE(HasLine(log.Take(), u"Bloating terrain texture"));
        delete texture;
        // The file layer writes disk files behind the caller, in pieces: the whole rewrite lands a
        // little later.
        ASSERT_TRUE(TestWaitUntil([&] { return scratch.Read("plain.dds") == want; }));
        texture = load("plain.dds");
        ExpectNearColour(texture->colour, 0x4A69);
        // Take emptied the log after the first load, so an empty list here means the second load
        // converted nothing.
        EXPECT_TRUE(log.Take().empty());
        EXPECT_EQ(scratch.Read("plain.dds"), want);
        delete texture;
    }
    for (const char* name : {"big.dds", "dxt1.dds"}) {
        CTestLogLines log;
        TerrainTexture* texture = load(name);
        // The substitute is solid white: 0xFFFF as the colour and 0xFF in its first texel byte.
        EXPECT_EQ(texture->colour, 0xFFFF) << name;
        EXPECT_EQ(texture->hiRes[0][0], 0xFF);
        EXPECT_TRUE(HasLine(log.Take(), u"failed to load.Solid texture substituted.")) << name;
        delete texture;
    }
}

TEST_F(TrnTextureTest, DamagedBloatedFilesLoadAsTheSubstitute) {
    CTestScratch scratch;
    std::vector<uint8_t> plain = TileFile(GR_FORMAT_DXT3, 256, 0x4A69);
    TArray<uint8_t> bloated;
    ASSERT_TRUE(TrnBloatTileFile(uint32_t(plain.size()), plain.data(), &bloated));
    const std::vector<uint8_t> good(bloated.begin(), bloated.end());
    scratch.Write("tile.dds", plain);
    std::u16string path = scratch.Path("tile.dds");
    HFile file = FileOpen(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr);
    // The object is dropped at once; it is created for its side effect of rewriting the file on
    // disk.
    delete new TerrainTexture(path.c_str(), file, true);
    HandleRelease(file);
    // The rewrite lands behind the caller; the damaged files below must not race with it.
    ASSERT_TRUE(TestWaitUntil([&] { return scratch.Read("tile.dds") == good; }));
    // A bloated file ends in 12 bytes: the image's length, low byte first, four zero bytes and
    // four marker characters. The length is also the offset where the chunk data starts.
    uint32_t imageBytes = good[good.size() - 12] | good[good.size() - 11] << 8 |
                          good[good.size() - 10] << 16 | uint32_t(good[good.size() - 9]) << 24;
    // Builds a bloated file around the good image bytes, with its own chunks behind them, so the
    // cases differ only in what follows the image. Chunk 1 holds the mask atlas with 4 levels,
    // chunk 2 the colour.
    auto rebuilt = [&](bool withColour, uint32_t lowSide) {
        HRiff riff = RiffCreate(7);
        uint8_t** low = GrImageAlloc(GR_FORMAT_DXT3, {lowSide, lowSide}, 4, nullptr);
        TArray<uint8_t>* chunk = RiffChunkBeginWrite(riff, 1);
        GrImageWrite(chunk, u"dds", low, nullptr, GR_FORMAT_DXT3, {lowSide, lowSide}, 4);
        RiffChunkEndWrite(riff, 1);
        GrImageFree(low);
        if (withColour) {
            chunk = RiffChunkBeginWrite(riff, 2);
            // Low byte first this reads 0x0201, a value far from the tile's 0x4A69, so the first
            // case shows that the colour comes from the chunk.
            chunk->Add(1);
            chunk->Add(2);
            RiffChunkEndWrite(riff, 2);
        }
        TArray<uint8_t> out;
        out.Append(good.data(), imageBytes);
        RiffWrite(riff, &out);
        HandleRelease(riff);
        const uint8_t trailer[12] = {uint8_t(imageBytes),
                                     uint8_t(imageBytes >> 8),
                                     uint8_t(imageBytes >> 16),
                                     uint8_t(imageBytes >> 24),
                                     0,
                                     0,
                                     0,
                                     0,
                                     'X',
                                     'T',
                                     'T',
                                     'A'};
        out.Append(trailer, 12);
        return std::vector<uint8_t>(out.begin(), out.end());
    };
    std::vector<uint8_t> bigOffset = good;
    // Sets the top byte of the stored length, moving the chunk offset to at least 0x7F000000, far
    // beyond the file.
    bigOffset[bigOffset.size() - 9] = 0x7F;
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        uint16_t colour;
    } cases[] = {{"as written", rebuilt(true, 128), 0x0201},
                 {"no colour chunk", rebuilt(false, 128), 0xFFFF},
                 {"mask atlas of 64 x 64", rebuilt(true, 64), 0xFFFF},
                 {"offset past the end", bigOffset, 0xFFFF}};
    for (const auto& c : cases) {
        scratch.Write("tile.dds", c.bytes);
        file = FileOpen(path.c_str(), FILE_OPEN_READ, nullptr);
        TerrainTexture texture(path.c_str(), file, false);
        HandleRelease(file);
        EXPECT_EQ(texture.colour, c.colour) << c.what;
    }
}

TEST_F(TrnTextureTest, ARewriteThatFailsLoadsFromTheConvertedBytes) {
    // The file double serves reads only: the rewrite cannot take, and the file is converted
    // once, not again and again.
    TestFilesInstall();
    TestFilesAdd(u"tile.dds", TileFile(GR_FORMAT_DXT3, 256, 0x3186));
    CTestLogLines log;
    HFile file = FileOpen(u"tile.dds", FILE_OPEN_READ, nullptr);
    ASSERT_TRUE(file);
    {
        TerrainTexture texture(u"tile.dds", file, false);
        ExpectNearColour(texture.colour, 0x3186);
    }
    HandleRelease(file);
    TestFilesRemove();
    // Counts the conversion messages: a load that tried again after the failed rewrite would log a
    // second one.
    uint32_t bloats = 0;
    for (const auto& line : log.Take())
        bloats += line.find(u"Bloating terrain texture") != std::u16string::npos;
    EXPECT_EQ(bloats, 1u);
}

TEST_F(TrnTextureTest, TextureListsOfNoneAndOfTooMany) {
    Terrain* terrain = TerrainCreateFlat({-3072, -3072, 3072, 3072}, 0);
    ASSERT_TRUE(terrain);
    TexMgr& tex = terrain->textures;
    ASSERT_EQ(tex.slots.Count(), 1u);
    EXPECT_EQ(std::u16string(tex.slots[0]->name.Ptr()), u"SolidWhite");
    EXPECT_EQ(tex.slots[0]->colour, 0xFFFF);
    EXPECT_EQ(tex.atlas.tileDims.x, 2u);
    // A tile id past the texture slots paints as slot 0.
    *terrain->mapMgr.tiles.Cell(5, 6) = 9;
    uint32_t ids[4];
    // The fourth corner of tile (4, 5) is cell (5, 6), the one set above. Its id 9 lies past the
    // single slot and falls back to 0.
    TrnTileCorners(terrain, 4, 5, ids);
    EXPECT_EQ(ids[3], 0u);
    TerrainDestroy(terrain);

    terrain = TerrainCreateFlat({-3072, -3072, 3072, 3072}, 0);
    std::vector<std::u16string> names;
    for (int i = 0; i < 70; ++i)
        names.push_back(u"missing" + std::u16string(1, char16_t(u'A' + i)));
    // These pointers refer to the strings in names, which must stay alive and unmoved until the
    // call returns.
    std::vector<const char16_t*> pointers;
    for (const auto& n : names)
        pointers.push_back(n.c_str());
    CTestLogLines log;
    TexMgrSetTextures(terrain, uint32_t(pointers.size()), pointers.data());
    // 63 tiles and the blank cell fill the 8 x 8 atlas, so the last 7 of the 70 names are dropped.
    EXPECT_EQ(terrain->textures.slots.Count(), 63u);
    EXPECT_EQ(terrain->textures.tileColours.Count(), 63u);
    EXPECT_EQ(terrain->textures.atlas.tileDims.x, 8u);
    EXPECT_TRUE(HasLine(log.Take(), u"the first 63"));
    TerrainDestroy(terrain);
}

TEST_F(TrnTextureTest, ADownloadedTileIsBloatedByAppending) {
    // A tile with its whole chain, as the realm serves it: the bloat keeps its bytes and adds the
    // mask atlas and colour; loading the result converts nothing.
    uint8_t** bits = GrImageAlloc(GR_FORMAT_DXT3, {256, 256}, 0, nullptr);
    for (uint32_t l = 0; l < 9; ++l) {
        // A block covers 4 x 4 texels, so the levels of side 2 and 1 still take one whole block
        // each.
        uint32_t side = std::max(4u, 256u >> l), blocks = side / 4 * side / 4;
        for (uint32_t b = 0; b < blocks; ++b) {
            uint8_t* p = bits[l] + 16 * b;
            memset(p, 0xFF, 8);
            p[8] = p[10] = 0x69;
            p[9] = p[11] = 0x4A;
            memset(p + 12, 0, 4);
        }
    }
    TArray<uint8_t> served;
    ASSERT_TRUE(GrImageWrite(&served, u"attx", bits, nullptr, GR_FORMAT_DXT3, {256, 256}, 9));
    GrImageFree(bits);
    TArray<uint8_t> bloated;
    ASSERT_TRUE(TrnBloatTileFile(served.Count(), served.Ptr(), &bloated));
    ASSERT_GT(bloated.Count(), served.Count());
    // The first bytes must be the served file unchanged; the mask atlas and colour may only come
    // after it.
    EXPECT_EQ(memcmp(bloated.Ptr(), served.Ptr(), served.Count()), 0);
    EXPECT_TRUE(TrnTileFileIsBloated(bloated.Count(), bloated.Ptr()));
    EXPECT_FALSE(TrnTileFileIsBloated(served.Count(), served.Ptr()));
    CTestScratch scratch;
    scratch.Write("tile.attx", std::vector<uint8_t>(bloated.begin(), bloated.end()));
    std::u16string path = scratch.Path("tile.attx");
    HFile file = FileOpen(path.c_str(), FILE_OPEN_READ, nullptr);
    CTestLogLines log;
    {
        TerrainTexture texture(path.c_str(), file, false);
        // Exact here, not within a step, because the served chain already holds this colour in its
        // smallest level.
        EXPECT_EQ(texture.colour, 0x4A69);
    }
    HandleRelease(file);
    EXPECT_TRUE(log.Take().empty());
}

TEST_F(TrnTextureTest, TheVariantMapPicksTheBaseQuadrantWhileDrawsAdvance) {
    Terrain* terrain = TerrainCreateFlat({-3072, -3072, 3072, 3072}, 0);
    QuarterMap& quarter = terrain->mapMgr.quarter;
    quarter.dims = {64, 64};
    quarter.bytes.SetCount(16 * 64);
    memset(quarter.bytes.Ptr(), 0, quarter.bytes.Count());
    // Each byte holds four tiles at 2 bits each, 16 bytes to a row. Tile 5 is field 1 of byte 1,
    // hence the shift by 2.
    quarter.bytes[3 * 16 + 1] = 2 << 2;   // tile (5, 3): quadrant 2
    TrnSeedChunkRandom(terrain, {1, 0});
    CRandom draws;
    // The expected draws come from a second generator with the same seed; for chunk (1, 0) that is
    // x shifted up by 16.
    draws.Seed(1 << 16);
    EXPECT_EQ(TrnTileVariant(terrain, 4, 3), uint32_t(draws.Next()) & 3);
    EXPECT_EQ(TrnTileVariant(terrain, 5, 3), 2u);
    // Tile (5, 3) used up a draw although the map chose its quadrant. Skipping that draw here
    // keeps both sequences in step, so painting one tile does not change its neighbours.
    draws.Next();
    EXPECT_EQ(TrnTileVariant(terrain, 6, 3), uint32_t(draws.Next()) & 3);
    TerrainDestroy(terrain);
}

TEST_F(TrnTextureTest, ATerrainMadeOutsideAnInteractiveContextLoadsNoTiles) {
    CTestScratch scratch;
    const std::vector<uint8_t> plain = TileFile(GR_FORMAT_DXT3, 256, 0x4A69);
    scratch.Write("tile.dds", plain);
    std::u16string path = scratch.Path("tile.dds");
    PropContext* context = PropContextCreate(PROP_CREATE_NO_SLOTS);
    // The context must be current before the terrain is created and until it is destroyed, then be
    // unset before it is destroyed itself.
    PropContextSet(context);
    Terrain* terrain = TerrainCreateFlat({-3072, -3072, 3072, 3072}, 0);
    const char16_t* names[1] = {path.c_str()};
    TexMgrSetTextures(terrain, 1, names);
    EXPECT_EQ(terrain->textures.slots.Count(), 1u);
    EXPECT_EQ(terrain->textures.atlas.texture, nullptr);
    TerrainDestroy(terrain);
    PropContextSet(nullptr);
    PropContextDestroy(context);
    // Loading this plain tile would convert it and rewrite the file, so the bytes must still be
    // those written above.
    EXPECT_EQ(scratch.Read("tile.dds"), plain);
}
