// Texture sheets: where rectangles land, how released ones merge back, the fit test, filled
// rectangles, and references that outlive their sheet.
#include <vector>

#include "engine/gr/GrSheetInt.h"
#include "engine/gr/img/GrImage.h"
#include "engine/gr/tests/GrTestFixture.h"

namespace {

bool SameRect(const ImgRect& a, const ImgRect& b) {
    return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}

class GrSheetTest : public GrTest {
protected:
    void SetUp() override {
        GrTest::SetUp();
        CreateCleanDevice();
        m_sheet = GrTextureSheetCreate({256, 256});
    }
    void TearDown() override {
        for (HGrTexture texture : m_textures)
            HandleRelease(texture);
        HandleReleaseSafe(m_sheet);
        EXPECT_EQ(GrTestTextureCount(), 0u);
        GrTest::TearDown();
    }

    ImgRect Alloc(Coord2u dims) {
        ImgRect rect = {};
        HGrTexture texture = GrTextureSheetAlloc(m_sheet, dims, &rect);
        EXPECT_TRUE(texture) << dims.x << " x " << dims.y;
        if (texture)
            m_textures.push_back(texture);
        return rect;
    }

    CIGrRectangleSheet& Area() { return IGrTextureSheetFromHandle(m_sheet)->m_area; }

    HGrTextureSheet m_sheet = nullptr;
    std::vector<HGrTexture> m_textures;
};

TEST_F(GrSheetTest, PlacesRectanglesInRowsOfTheirHeight) {
    struct Case {
        std::vector<Coord2u> sizes;
        std::vector<ImgRect> want;
    };
    for (const Case& c : {
             // Full-width rows stack downward.
             Case{{{256, 16}, {256, 16}}, {{0, 0, 256, 16}, {0, 16, 256, 32}}},
             // A narrow rectangle cuts a row of its height first, and the next one of that
             // height fills the same row.
             Case{{{64, 16}, {64, 16}}, {{0, 0, 64, 16}, {64, 0, 128, 16}}},
             // A taller one starts a new row below instead of splitting the first row's rest.
             Case{{{64, 16}, {32, 32}, {64, 16}},
                  {{0, 0, 64, 16}, {0, 16, 32, 48}, {64, 0, 128, 16}}},
         }) {
        SCOPED_TRACE(testing::Message() << "first " << c.sizes[0].x << " x " << c.sizes[0].y);
        for (size_t i = 0; i < c.sizes.size(); ++i) {
            ImgRect got = Alloc(c.sizes[i]);
            EXPECT_TRUE(SameRect(got, c.want[i]))
                << i << ": " << got.x0 << "," << got.y0 << "," << got.x1 << "," << got.y1;
        }
        for (HGrTexture texture : m_textures)
            HandleRelease(texture);
        m_textures.clear();
    }
}

TEST_F(GrSheetTest, ReleasingEveryRectangleMergesBackToTheRoot) {
    // Released in an order that leaves holes between live rectangles on the way.
    Alloc({64, 16});
    Alloc({64, 16});
    Alloc({32, 32});
    Alloc({256, 64});
    Alloc({16, 16});
    EXPECT_EQ(Area().m_freeTexels, 256u * 256 - (2 * 64 * 16 + 32 * 32 + 256 * 64 + 16 * 16));
    for (size_t i : {1u, 3u, 0u, 4u, 2u})
        HandleRelease(m_textures[i]);
    m_textures.clear();
    EXPECT_EQ(Area().m_freeTexels, 256u * 256);
    EXPECT_FALSE(Area().m_root->child[0]);
    EXPECT_FALSE(Area().m_root->child[1]);
    EXPECT_FALSE(Area().m_root->used);
    // The whole sheet is one rectangle again.
    ImgRect all = Alloc({256, 256});
    EXPECT_TRUE(SameRect(all, {0, 0, 256, 256}));
    EXPECT_EQ(GrTextureSheetIsFull(m_sheet), 1u);
}

TEST_F(GrSheetTest, CanFitTakesLargeAreasOnTheirCountAndProbesSmallOnes) {
    // Free: the strip (128, 0, 256, 64) and the lower half (0, 128, 256, 256); nothing free is
    // taller than 128.
    Alloc({128, 64});
    Alloc({128, 64});
    HGrTexture right = m_textures[1];
    Alloc({256, 64});
    HandleRelease(right);
    m_textures.erase(m_textures.begin() + 1);
    uint32_t freeBefore = Area().m_freeTexels;
    ASSERT_EQ(freeBefore, 256u * 128 + 128 * 64);

    struct Case {
        Coord2u dims;
        uint32_t want;
    };
    for (const Case& c : {
             Case{{128, 64}, 1},    // fits the released strip exactly
             Case{{32, 32}, 1},     // cuts the lower half twice while probing
             Case{{256, 128}, 1},   // a quarter or more: answered by the count
             Case{{128, 130}, 1},   // too tall for any free rectangle, but a quarter or more
             Case{{16, 200}, 0},    // under a quarter, and nothing free is that tall
             Case{{256, 161}, 0},   // more texels than are free
         }) {
        SCOPED_TRACE(testing::Message() << c.dims.x << " x " << c.dims.y);
        EXPECT_EQ(GrTextureSheetCanFit(m_sheet, c.dims), c.want);
        EXPECT_EQ(Area().m_freeTexels, freeBefore);
    }
    ImgRect rect = {};
    EXPECT_FALSE(GrTextureSheetAlloc(m_sheet, {128, 130}, &rect));
    // The probes' cuts merged back: the strip and the lower half are whole.
    EXPECT_TRUE(SameRect(Alloc({256, 128}), {0, 128, 256, 256}));
    EXPECT_TRUE(SameRect(Alloc({128, 64}), {128, 0, 256, 64}));
    EXPECT_EQ(GrTextureSheetIsFull(m_sheet), 1u);
}

TEST_F(GrSheetTest, RefusesEmptyAndOversizedRectangles) {
    ImgRect rect = {};
    for (Coord2u dims : {Coord2u{0, 16}, Coord2u{16, 0}, Coord2u{512, 4}, Coord2u{65536, 65536}})
        EXPECT_FALSE(GrTextureSheetAlloc(m_sheet, dims, &rect)) << dims.x << " x " << dims.y;
    EXPECT_EQ(Area().m_freeTexels, 256u * 256);
    EXPECT_FALSE(Area().m_root->child[0]);
}

TEST_F(GrSheetTest, AReferenceOutlivesItsSheet) {
    Alloc({64, 64});
    HGrTexture whole = GrTextureSheetGetTexture(m_sheet);
    uint32_t id = GrTextureGetId(whole);
    EXPECT_EQ(GrTextureGetId(m_textures[0]), id);
    HandleRelease(whole);
    HandleRelease(m_sheet);
    m_sheet = nullptr;
    // The reference still names the sheet texture, and releasing it touches no freed node.
    EXPECT_EQ(GrTextureGetId(m_textures[0]), id);
    EXPECT_EQ(GrTestTextureCount(), 1u);
    HandleRelease(m_textures[0]);
    m_textures.clear();
    EXPECT_EQ(GrTestTextureCount(), 0u);
}

TEST_F(GrSheetTest, FilledRectanglesCopyTheImageCorner) {
    CIGrTextureSheet* sheet =
        IGrTextureSheetCreate({64, 64}, GR_FORMAT_ARGB_8888, GR_TEXTURE_NO_MIP_LEVELS);
    // An 8 x 8 image of which the 4 x 2 corner is used.
    uint8_t** image = GrImageAlloc(GR_FORMAT_ARGB_8888, {8, 8}, 1, nullptr);
    auto* texels = reinterpret_cast<uint32_t*>(image[0]);
    for (uint32_t i = 0; i < 64; ++i)
        texels[i] = 0xFF000000 | i;
    ImgRect first = {}, second = {};
    CIGrTexture* a =
        IGrTextureSheetAlloc(sheet, {4, 2}, image, GR_FORMAT_ARGB_8888, {8, 8}, 1, &first);
    ASSERT_TRUE(a);
    // The first copy gave the texture its bits: the device builds it anew.
    EXPECT_EQ(a->m_data->m_needsRecreate, 1u);
    Coord2u deviceDims;
    uint32_t deviceLevels, deviceFlags;
    a->m_data->GetDeviceInfo(&deviceDims, &deviceLevels, &deviceFlags);
    CIGrTexture* b =
        IGrTextureSheetAlloc(sheet, {4, 2}, image, GR_FORMAT_ARGB_8888, {8, 8}, 1, &second);
    GrImageFree(image);
    ASSERT_TRUE(b);
    EXPECT_TRUE(SameRect(first, {0, 0, 4, 2}));
    EXPECT_TRUE(SameRect(second, {4, 0, 8, 2}));
    auto* data = static_cast<CIGrTexture2dData*>(a->m_data);
    ASSERT_TRUE(data->m_bits);
    EXPECT_EQ(data->m_levels, 1u);
    const auto* sheetTexels = reinterpret_cast<const uint32_t*>(data->m_bits[0]);
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 8; ++x)
            EXPECT_EQ(sheetTexels[y * 64 + x], 0xFF000000 | (y * 8 + x % 4)) << x << "," << y;
    // The second copy went to a texture the device holds: only its rectangle is sent again.
    EXPECT_TRUE(data->m_dirtyLink.IsLinked());
    EXPECT_TRUE(SameRect(data->m_dirtyRect, second));
    IGrTextureFlushDirtyRects();
    a->DecRef();
    b->DecRef();
    EXPECT_EQ(sheet->m_area.m_freeTexels, 64u * 64);
    IGrTextureSheetDestroy(sheet);
}

}   // namespace
