/*
 * Checks the geometry built for drawing frames: plain quads, nine-slice grids, quads cut from an
 * art texture and dashed outlines, plus the projection set for a 3D view. Each builder takes a
 * rectangle and returns a model whose vertices are read back; the test owns that handle and
 * releases it. Vertices run from the bottom row up while texture v runs from the top down, so the
 * bottom row has the larger v.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/frame/tests/FrameDrawTestSupport.h"
#include "engine/gr/GrTrans.h"

namespace {
class FrameModelTest : public FrameDrawTest {};
}   // namespace

TEST_F(FrameModelTest, QuadCarriesTheFrameMarksAndTexturesTopDown) {
    const RectF rect = {10, 20, 30, 60};
    const Vector2 texA = {0.25f, 0.5f}, texB = {0.75f, 1};
    HGrModel model = FrameModelQuad(&rect, &texA, &texB, m_material);
    EXPECT_EQ(GrModelGetOwnerId(model), 0x66726d65u);
    EXPECT_EQ(Model(model)->m_renderGroup, 6u);
    std::vector<Vertex> v = Vertices(model);
    ASSERT_EQ(v.size(), 4u);
    // Bottom-left takes the bottom of the texture (v from texB), top-left the top.
    EXPECT_FLOAT_EQ(v[0].x, 10);
    EXPECT_FLOAT_EQ(v[0].v, 1);
    EXPECT_FLOAT_EQ(v[2].y, 60);
    EXPECT_FLOAT_EQ(v[2].v, 0.5f);
    EXPECT_FLOAT_EQ(v[3].u, 0.75f);
    HandleRelease(model);
}

TEST_F(FrameModelTest, NineSliceTooNarrowForItsCornersMeetsAtTheProportionalSplit) {
    // At width 100 the inner columns fall at 16 and 100 - 32 = 68. At width 24 the corners want 16
    // + 32 = 48, so both columns meet at 24 * 16 / 48 = 8: the left corner shows its first 8
    // texels and the right one its last 16, giving u 0.125 and 0.75.
    struct Case {
        RectF rect;
        float col1, col2, u1, u2;
    };
    // 64 by 64 art, slices 16 left and 32 right.
    const float half = 0.5f / 64;
    std::vector<HGrModel> models;
    const Case cases[] = {
        {{0, 0, 100, 64},
         16,
         68,
         16.0f / 64 * (1 - 1.0f / 64) + half,
         (1 - 32.0f / 64) * (1 - 1.0f / 64) + half},
        {{0, 0, 24, 64}, 8, 8, 8.0f / 64, 1 - 16.0f / 64},   // crossing: both at 24 * 16 / 48
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rect.x1);
        const RectF slices = {16, 16, 32, 16};
        const uint32_t dims[2] = {64, 64};
        HGrModel model = FrameModelArtGrid(&c.rect, &slices, u"art.tex", dims, 7, 0);
        std::vector<Vertex> v = Vertices(model);
        // Four rows of four: index 0 starts the bottom row and 12 the top row.
        ASSERT_EQ(v.size(), 16u);
        EXPECT_FLOAT_EQ(v[1].x, c.col1);
        EXPECT_FLOAT_EQ(v[2].x, c.col2);
        EXPECT_FLOAT_EQ(v[1].u, c.u1);
        EXPECT_FLOAT_EQ(v[2].u, c.u2);
        EXPECT_FLOAT_EQ(v[0].u, half);
        EXPECT_FLOAT_EQ(v[0].v, 1 - half);   // bottom row: the art's bottom
        EXPECT_FLOAT_EQ(v[12].v, half);      // top row: the art's top
        models.push_back(model);             // kept alive: the next geoset gets an id of its own
    }
    for (HGrModel model : models)
        HandleRelease(model);
    EXPECT_EQ(FrameCtx().m_cache.m_art.size(), 1u);   // one texture for the file name
}

TEST_F(FrameModelTest, ArtQuadInsetsHalfATexelAndSharesTheTextureAcrossCases) {
    const RectF rect = {0, 0, 32, 16};
    const uint32_t dims[2] = {128, 64}, pos[2] = {32, 16}, size[2] = {32, 16};
    HGrModel a = FrameModelArtQuad(&rect, u"Ui\\Art.tex", dims, pos, size, 7, 0);
    // The name differs from the first in letter case alone, so it must find the same cache entry
    // and texture.
    HGrModel b = FrameModelArtQuad(&rect, u"ui\\art.TEX", dims, pos, size, 7, 0);
    std::vector<Vertex> v = Vertices(a);
    // The piece spans texels 32 to 64 across and 16 to 32 down. With the inset, u starts at 32.5 /
    // 128, and v is 31.5 / 64 at the bottom and 16.5 / 64 at the top.
    EXPECT_FLOAT_EQ(v[0].u, 32.0f / 128 + 0.5f / 128);
    EXPECT_FLOAT_EQ(v[0].v, 32.0f / 64 - 0.5f / 64);
    EXPECT_FLOAT_EQ(v[2].v, 16.0f / 64 + 0.5f / 64);
    ASSERT_EQ(FrameCtx().m_cache.m_art.size(), 1u);
    EXPECT_EQ(FrameCtx().m_cache.m_art.begin()->second.size(), 1u);
    HandleRelease(a);
    HandleRelease(b);
    FrameContentFlushArt();
    EXPECT_TRUE(FrameCtx().m_cache.m_art.empty());
}

TEST_F(FrameModelTest, View3dProjectsOnlyFramesWithAClipRectangle) {
    FrameId empty = Window(0, PROC_A, {900, 0}, {100, 100}, FRAME_STYLE_CLIP);   // off screen
    FrameId shown = Window(0, PROC_A, {0, 0}, {400, 300});
    FrameLayoutUpdate();
    struct Case {
        FrameId frame;
        bool identity;
    };
    // The visible frame goes first and leaves a real projection behind, so an identity after the
    // second call must have been set by that call.
    for (const Case& c : {Case{shown, false}, Case{empty, true}}) {
        FrameSetView3d(c.frame, 1.0f, 100.0f, 0);
        const GrMatrix* projection = GrTransformGet(GR_TRANSFORM_PROJECTION);
        bool identity = projection->m[0][0] == 1 && projection->m[1][1] == 1 &&
                        projection->m[2][2] == 1 && projection->m[2][3] == 0;
        EXPECT_EQ(identity, c.identity);
    }
}

TEST_F(FrameModelTest, OutlineRepeatsItsDashPatternAlongEachEdge) {
    const RectF rect = {0, 0, 64, 32};
    const uint32_t color = 0xffff0000;
    HGrModel model = FrameModelOutline(&rect, &color, 0x0000ffff);
    std::vector<Vertex> v = Vertices(model);
    ASSERT_EQ(v.size(), 8u);
    EXPECT_FLOAT_EQ(v[1].u, 2);   // 64 units: the 32-texel pattern twice
    EXPECT_FLOAT_EQ(v[5].u, 1);
    EXPECT_FLOAT_EQ(v[5].y, 32);
    HandleRelease(model);
}
