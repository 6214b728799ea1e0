// Text images: bands and pages, colour ramps and their cache, the glyph converters, and the quads.
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "base/rtl/Log.h"
#include "base/testing/Testing.h"
#include "engine/gr/fnt/FontText.h"

namespace {

// The order is least x, least y, greatest x, greatest y, with y pointing up.
const RectF s_noClip = {-1e6f, -1e6f, 1e6f, 1e6f};

// The drawn height equals the texel height, so one unit is one texel and the clip cuts nothing.
FontBands BandsFor(uint32_t width, uint32_t height) {
    FontBands bands;
    FontBandsInit(&bands, float(height), {0, 0, 0}, s_noClip, {width, height});
    return bands;
}

// Counts by asking for bands until the index is refused; the outputs that are not needed are
// passed as null.
uint32_t BandCount(const FontBands& bands) {
    uint32_t count = 0;
    Coord2u dims;
    while (FontBandsGetBand(&bands, count, &dims, nullptr, nullptr))
        ++count;
    return count;
}

// A ramp whose entry i is i, so that a converted texel names its row and coverage.
std::vector<uint32_t> IndexRamp() {
    // Dividing a converted value by 256 gives its row and the remainder its coverage: 4096 is row
    // 16, coverage 0.
    std::vector<uint32_t> ramp(FONT_RAMP_ROWS * 256);
    std::iota(ramp.begin(), ramp.end(), 0u);
    return ramp;
}

std::vector<uint32_t> Convert(const std::vector<uint8_t>& coverage, Coord2u dims,
                              uint32_t effects) {
    // The ramp has to outlive only the FontConvert call, as the texels receive copies of its
    // entries.
    std::vector<uint32_t> ramp = IndexRamp();
    std::vector<uint32_t> out(dims.x * dims.y);
    uint8_t* dest = reinterpret_cast<uint8_t*>(out.data());
    const uint8_t* source = coverage.data();
    FontConvert(&dest, {0, 0}, dims.x, &source, dims, 1, effects, ramp.data(), 4);
    return out;
}

}   // namespace

TEST(FontBands, BandsAndPagesOfATextImage) {
    struct Case {
        uint32_t width, height;
        Coord2u bandDims;
        uint32_t bands;
        uint32_t lastBandWidth;
        uint32_t pages;
        Coord2u lastPage;
    };
    // A band image also holds a margin column on each side of the text, so 254 texels fill 256
    // columns and 255 need a second band. At 300, band 0 covers columns -1 to 254 and band 1
    // covers 254 to 300, which is 47 columns in a 64 wide image. At 4080, each further band adds
    // 255 columns, so 16 bands reach 4081 of the 4082 needed and a 17th follows, alone on the
    // second page. An empty text still gets one 4 x 4 band.
    for (const Case& c : {
             Case{254, 12, {256, 16}, 1, 256, 1, {256, 32}},
             Case{255, 12, {256, 16}, 2, 4, 1, {256, 32}},
             Case{300, 12, {256, 16}, 2, 64, 1, {256, 32}},
             Case{255 * 16, 12, {256, 16}, 17, 4, 2, {16, 16}},
             Case{20, 21, {32, 32}, 1, 32, 1, {32, 32}},
             Case{0, 0, {4, 4}, 1, 4, 1, {4, 4}},
         }) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        FontBands bands = BandsFor(c.width, c.height);
        EXPECT_EQ(bands.m_bandDims.x, c.bandDims.x);
        EXPECT_EQ(bands.m_bandDims.y, c.bandDims.y);
        uint32_t count = BandCount(bands);
        ASSERT_EQ(count, c.bands);
        Coord2u dims;
        FontRect rect;
        int32_t next;
        ASSERT_TRUE(FontBandsGetBand(&bands, count - 1, &dims, &rect, &next));
        EXPECT_EQ(dims.x, c.lastBandWidth);
        EXPECT_LE(uint32_t(rect.x1 - rect.x0), dims.x);   // the band's columns fit its image
        Coord2u full, last;
        EXPECT_EQ(FontBandsGetPages(&bands, &full, &last), c.pages);
        EXPECT_EQ(last.x, c.lastPage.x);
        EXPECT_EQ(last.y, c.lastPage.y);
        uint32_t page;
        Coord2u pos;
        FontBandsGetBandPos(&bands, count - 1, &page, &pos);
        EXPECT_EQ(page, c.pages - 1);
        // The position is in texels within the page, so the band's bottom row must not pass the
        // page's edge. The last of several pages has its own, possibly smaller, size.
        EXPECT_LE(pos.y + bands.m_bandDims.y, c.pages > 1 ? last.y : full.y);
    }
    // Bands overlap by one column: each starts on the column before the previous one's end.
    FontBands bands = BandsFor(600, 12);
    FontRect first, second;
    int32_t next;
    ASSERT_TRUE(FontBandsGetBand(&bands, 0, nullptr, &first, &next));
    ASSERT_TRUE(FontBandsGetBand(&bands, 1, nullptr, &second, nullptr));
    // The margin puts the first column at -1, one before the text. The reported next value is the
    // start of the following band, so it must agree with what band 1 returns.
    EXPECT_EQ(first.x0, -1);
    EXPECT_EQ(next, first.x1 - 1);
    EXPECT_EQ(second.x0, first.x1 - 1);
}

TEST(FontBands, ClipCutsTheVisibleRectangle) {
    // A 100 x 10 text drawn 20 high at (10, 0): the clip hides 10 units on the left (5 texels)
    // and the top 5 units (2 rows, rounded down).
    FontBands bands;
    // Ten rows drawn 20 high make 2 units per texel, so the text spans x 10 to 210 and y 0 to 20.
    // Rows count downwards from the top at y 20, so the clip's upper edge at 15 hides 2.5 rows and
    // y0 becomes 2. The right and bottom edges lie outside the text and leave x1 and y1 at the
    // full size.
    FontBandsInit(&bands, 20.0f, {10, 0, 0}, {20, -100, 1000, 15}, {100, 10});
    EXPECT_EQ(bands.m_rect.x0, 5);
    EXPECT_EQ(bands.m_rect.x1, 100);
    EXPECT_EQ(bands.m_rect.y0, 2);
    EXPECT_EQ(bands.m_rect.y1, 10);
    // The clip now begins at x 500, past the text's end at 210. The width must come out as 0, not
    // negative.
    FontBandsInit(&bands, 20.0f, {10, 0, 0}, {500, -100, 1000, 15}, {100, 10});
    EXPECT_EQ(bands.m_rect.x1 - bands.m_rect.x0, 0);   // wholly clipped
}

TEST(FontConvert, EffectsPickTheirRampRows) {
    const Coord2u dims = {4, 4};
    std::vector<uint8_t> coverage(16, 0);
    coverage[1 * 4 + 1] = 255;   // one texel at (1, 1)
    auto at = [&](const std::vector<uint32_t>& out, uint32_t x, uint32_t y) {
        return out[y * 4 + x];
    };
    std::vector<uint32_t> plain = Convert(coverage, dims, 0);
    EXPECT_EQ(at(plain, 1, 1), 255u);
    EXPECT_EQ(at(plain, 2, 2), 0u);
    std::vector<uint32_t> invert = Convert(coverage, dims, 0x4);
    // Inverting stays in row 0 and swaps coverage for 255 minus coverage, so the empty texels
    // become the solid ones.
    EXPECT_EQ(at(invert, 1, 1), 0u);
    EXPECT_EQ(at(invert, 0, 0), 255u);
    // The shadow falls one texel down and right, at black level 255 / 16.
    std::vector<uint32_t> shadow = Convert(coverage, dims, 0x10);
    // The level 255 / 16 is 15 and the black rows start at row 1, so the value is 16 * 256 = 4096,
    // with coverage 0 of its own.
    EXPECT_EQ(at(shadow, 2, 2), (1 + 255 / 16) * 256u);
    // No shadow reaches this texel, and black level 0 selects row 0, not row 1: the value is 255,
    // not 511.
    EXPECT_EQ(at(shadow, 1, 1), 255u);
    EXPECT_EQ(at(shadow, 0, 0), 0u);
    // The outline surrounds the texel: 3 x 3 sums of 255.
    std::vector<uint8_t> out2(16 * 2);
    std::vector<uint32_t> ramp = IndexRamp();
    uint8_t* dest = out2.data();
    const uint8_t* source = coverage.data();
    FontConvert(&dest, {0, 0}, 4, &source, dims, 1, 0x8, ramp.data(), 2);
    auto at2 = [&](uint32_t x, uint32_t y) {
        // The low byte comes first in memory.
        return uint32_t(out2[(y * 4 + x) * 2] | out2[(y * 4 + x) * 2 + 1] << 8);
    };
    // Each 3 x 3 window that contains the texel sums to 255, and 255 / 32 is 7, giving row 8. So
    // (0, 0) holds 2048, the texel itself 2048 + 255, and (3, 3), whose window misses it, 0.
    EXPECT_EQ(at2(0, 0), (1 + 255 / 32) * 256u);
    EXPECT_EQ(at2(1, 1), (1 + 255 / 32) * 256u + 255);
    EXPECT_EQ(at2(3, 3), 0u);
}

TEST(FontConvert, CombinedEffectsWarnAndDrawPlain) {
    LogQueueReader* log = LogQueueCreate(0);
    std::vector<uint8_t> coverage = {0, 10, 200, 255, 30, 0, 0, 90, 1, 2, 3, 4, 5, 6, 7, 8};
    // 0x11 joins the shadow bit 0x10 with another effect bit. Only this call may warn, as the
    // plain one beside it has a converter, hence the single line expected below.
    EXPECT_EQ(Convert(coverage, {4, 4}, 0x11), Convert(coverage, {4, 4}, 0));
    // The lines are taken before the queue is destroyed, and the assertion comes after, so a
    // failure cannot leave the queue behind.
    std::vector<std::u16string> lines = TestLogTake(log);
    LogQueueDestroy(log);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(u"FontConvert(): No converter available for effects 0x11"),
              std::u16string::npos);
}

TEST(FontRamp, DefaultLevelsRiseLinearlyInTheGivenColour) {
    // A nonzero argument empties the cache, so the ramp is built here and not left over from
    // another test.
    FontRampAge(1);
    const uint32_t color = 0xC0336699;
    const uint32_t* ramp = FontRampGet(GR_FORMAT_ARGB_8888, color, 0 | 255 << 8, 255 | 255 << 8);
    for (uint32_t v = 0; v < 256; ++v) {
        SCOPED_TRACE(v);
        // The product is divided last and rounds down: coverage 128 gives 128 * 192 / 255 = 96.
        uint32_t alpha = v == 255 ? 0xC0 : v * 0xC0 / 255;
        // Only alpha follows the coverage; the colour channels stay the same in every entry, so
        // they are not premultiplied. At black level 0 the blended row must equal the normal one.
        EXPECT_EQ(ramp[FONT_RAMP_NORMAL + v], alpha << 24 | (color & 0xFFFFFF));
        EXPECT_EQ(ramp[FONT_RAMP_BLENDED_BLACK + v], ramp[FONT_RAMP_NORMAL + v]);
    }
    // Over full black the colour darkens and the cover grows.
    uint32_t overBlack = ramp[FONT_RAMP_BLENDED_BLACK + 256 * 15 + 128];
    EXPECT_GT(overBlack >> 24, ramp[128] >> 24);
    EXPECT_LT(overBlack & 0xFF, ramp[128] & 0xFF);
    // The cache owns the ramp, so clearing it has to wait until the last read through the pointer.
    FontRampAge(1);
}

TEST(FontRamp, UnusedRampIsFreedAfter6001Frames) {
    FontRampAge(1);
    const uint16_t low = 0 | 255 << 8, high = 255 | 255 << 8;
    // The two requests differ only in colour and still make two ramps, so colour is part of the
    // cache's key.
    FontRampGet(GR_FORMAT_ARGB_4444, 0xFFFFFFFF, low, high);
    FontRampGet(GR_FORMAT_ARGB_4444, 0xFF000000, low, high);
    EXPECT_EQ(FontRampCount(), 2u);
    // 6000 frames are the last age at which an unused ramp is kept; the next frame frees it.
    for (uint32_t frame = 0; frame < 6000; ++frame)
        FontRampAge(0);
    EXPECT_EQ(FontRampCount(), 2u);
    FontRampGet(GR_FORMAT_ARGB_4444, 0xFFFFFFFF, low, high);   // used again: its age restarts
    EXPECT_EQ(FontRampCount(), 2u);
    // This is the 6001st frame for the black ramp but only the first since the white one was used
    // again, so one ramp remains. The 6000 frames that follow bring the white one to 6001.
    FontRampAge(0);
    EXPECT_EQ(FontRampCount(), 1u);
    for (uint32_t frame = 0; frame < 6000; ++frame)
        FontRampAge(0);
    EXPECT_EQ(FontRampCount(), 0u);
    EXPECT_TRUE(FontRampGet(GR_FORMAT_ARGB_4444, 0xFFFFFFFF, low, high));   // built anew
    EXPECT_EQ(FontRampCount(), 1u);
    FontRampAge(1);
    EXPECT_EQ(FontRampCount(), 0u);
}

TEST(FontGeoBuild, QuadsFollowEachOtherAcrossBands) {
    const Coord2u size = {255, 12};
    FontBands bands = BandsFor(size.x, size.y);
    std::vector<FontVertex> vertices;
    std::vector<uint16_t> indices;
    std::vector<uint32_t> ends;
    // Twelve rows drawn 24 high give a scale of 2 units per texel.
    FontGeoBuild(24.0f, {10, 5, 0.5f}, s_noClip, size, &bands, 2, &vertices, &indices, &ends);
    ASSERT_EQ(vertices.size(), 8u);
    // The ends count vertices, not indices: 8 for the one page's two quads, although they use 12
    // indices.
    EXPECT_EQ(ends, (std::vector<uint32_t>{0, 8}));
    // Each quad is two triangles over four vertices, and the second quad's indices are the first's
    // plus 4.
    EXPECT_EQ(indices, (std::vector<uint16_t>{0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7}));
    // Band 0: 256 columns, 255 texels of text at scale 2; band 1 starts where it ends.
    EXPECT_FLOAT_EQ(vertices[0].x, 10.0f);
    // Vertex 0 is the top left corner, 1 the top right and 2 the bottom left, with y pointing up.
    EXPECT_FLOAT_EQ(vertices[0].y, 5.0f + 24.0f);
    EXPECT_FLOAT_EQ(vertices[2].y, 5.0f);
    EXPECT_FLOAT_EQ(vertices[1].x, 10.0f + 2 * 255);
    EXPECT_FLOAT_EQ(vertices[4].x, vertices[1].x);
    EXPECT_FLOAT_EQ(vertices[0].z, 0.5f);
    // Page 256 x 32: band 0 at row 0, band 1 (two columns, one of them shared) at row 16.
    EXPECT_FLOAT_EQ(vertices[1].u, 1.0f);
    // The texture range stops at the 12 rows of text, not at the band's full 16.
    EXPECT_FLOAT_EQ(vertices[2].v, 12.0f / 32);
    EXPECT_FLOAT_EQ(vertices[4].v, 16.0f / 32);
    // The quad ends after image column 2 but is only one texel, 2 units, wide: the shared first
    // column was already drawn by band 0.
    EXPECT_FLOAT_EQ(vertices[5].u, 2.0f / 256);
    EXPECT_FLOAT_EQ(vertices[5].x - vertices[4].x, 2.0f);
}
