// The art helpers: which art each helper picks for its states, where it puts it, and the
// geometry of the banner and the textured quad.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include "engine/controls/CtlBtn.h"
#include "engine/frame/tests/FrameDrawTestSupport.h"
#include "base/testing/TestFiles.h"
#include "qv/ui/controls/UiArt.h"

using testing::ElementsAre;

namespace {

// Draws each helper into frames on a fake device and reads the result back from the models in the
// frames' layers. A test changes a state, updates the frames, then compares the vertex bounds, the
// image picked from a list, or the art ids requested since the last check. The banner and the quad
// are built directly, without a frame, and compared vertex by vertex. Models that are looked at
// are kept by an extra handle until the test ends, so a test may release its own handle at once.
class UiArtTest : public FrameDrawTest {
protected:
    void SetUp() override {
        // Goes in before the drawing fixture starts and comes out after it has ended, so art
        // requests during either are covered.
        TestFilesInstall();   // art files by archive id, all missing: placeholders draw
        FrameDrawTest::SetUp();
    }
    void TearDown() override {
        // Gives back the extra handles while the drawing fixture is still up.
        for (HGrModel model : m_kept)
            HandleRelease(model);
        FrameDrawTest::TearDown();
        TestFilesRemove();
    }
    // The device keeps its copy of a geoset by id: every model looked at stays alive, so that
    // a rebuilt layer's geoset gets an id of its own.
    const GrFakeGeoset* Geoset(HGrModel model) {
        m_kept.push_back(HandleDuplicate(model));
        // Reads the first submodel only. A missing geoset is reported but still returned as null,
        // so callers assert before using it.
        const GrFakeGeoset* geoset =
            GrFakeDdiPullGeoset(GrDeviceGetCurrentId(), Model(model)->Submodel(0).geosetId);
        EXPECT_TRUE(geoset);
        return geoset;
    }
    std::vector<Vertex> Vertices(HGrModel model) {
        // Hides the base's function of the same name in order to keep the model alive as well.
        m_kept.push_back(HandleDuplicate(model));
        return FrameDrawTest::Vertices(model);
    }
    // Bounds of a model's vertices.
    RectF Bounds(HGrModel model) {
        // Starts inside out so that the first vertex sets all four sides. A model without vertices
        // returns it unchanged.
        RectF bounds = {1e9f, 1e9f, -1e9f, -1e9f};
        for (const Vertex& v : Vertices(model))
            bounds = {std::min(bounds.x0, v.x), std::min(bounds.y0, v.y), std::max(bounds.x1, v.x),
                      std::max(bounds.y1, v.y)};
        return bounds;
    }
    // The index of an image-list image that a model shows, from its left texture coordinate.
    uint32_t ImageIndex(HGrModel model, float imageW, float artW) {
        float u = 1e9f;
        for (const Vertex& v : Vertices(model))
            u = std::min(u, v.u);
        // Images start half a texel in. With 21-wide images in 128-wide art, a left edge at texel
        // 42.5 gives (42.5 - 0.5) / 21 = 2. The row is not considered, so this serves only images
        // in the first row.
        return uint32_t(std::lround((u * artW - 0.5f) / imageW));
    }

    std::vector<HGrModel> m_kept;
};

TEST_F(UiArtTest, SelectionPicksItsArtByStateAroundTheGrownRect) {
    struct Case {
        uint32_t selected, highlighted, art;
    };
    // The handler captures this by reference and reads it at each rebuild, so it must outlive the
    // updates below.
    Case current = {};
    On(PROC_A, FRAME_MSG_CONTENT_REBUILD, [&](const FrameMsgHdr* hdr, void*, void*) {
        const RectF rect = {10, 20, 60, 40};
        UiArtDrawSelection(hdr->frameId, &rect, current.selected, current.highlighted, 3, nullptr);
        return 0u;
    });
    FrameId frame = Window(FRAME_ID_ROOT, PROC_A, {0, 0}, {200, 100});
    for (const Case& c :
         {Case{0, 0, 0}, Case{0, 1, 122679}, Case{1, 0, 122681}, Case{1, 1, 122683}}) {
        SCOPED_TRACE(testing::Message() << c.selected << c.highlighted);
        current = c;
        // Changing the case does not tell the frame anything; without this it would keep the layer
        // drawn for the previous one.
        FrameContentInvalidate(frame);
        Update();
        if (!c.art) {
            EXPECT_TRUE(Layer(frame, 3).empty());
            EXPECT_TRUE(TakeArt().empty());
            continue;
        }
        ASSERT_EQ(Layer(frame, 3).size(), 1u);
        // The rect 10, 20, 60, 40 grown by 2 on each side.
        ExpectRectF(Bounds(Layer(frame, 3)[0]), {8, 18, 62, 42});
        EXPECT_THAT(TakeArt(), ElementsAre(c.art));
    }
}

TEST_F(UiArtTest, BorderAndMarkerDrawTheirArtInTheirLayers) {
    FrameId panel = Window(FRAME_ID_ROOT, PROC_A, {100, 100}, {200, 100});
    FramePushClass(panel, UiArtBorderProc, 0);
    ExpectRectF(FrameGetInsets(panel), {8, 14, 16, 10});
    // A value no hit test wrote, which shows afterwards that the result was left alone.
    uint32_t hit = 77;
    FrameMsgHitTest test = {5, 5, 200, 100, &hit};
    Send(panel, FRAME_MSG_FRAME_HIT, &test);
    EXPECT_EQ(hit, 77u);   // swallowed: the base never answered
    EXPECT_THAT(TakeMessages(panel), testing::Not(testing::Contains(FRAME_MSG_FRAME_HIT)));

    FrameId marked = Window(FRAME_ID_ROOT, PROC_B, {400, 100}, {100, 50});
    FramePushClass(marked, UiArtMarkerProc, 0);
    Update();
    // Layer coordinates start inside the insets. With 8 and 14 as the first two, a frame of 200 by
    // 100 runs from -8 to 192 and from -14 to 86.
    ASSERT_EQ(Layer(panel, UI_ART_LAYER_BORDER).size(), 1u);
    // The border frames the whole frame rect, insets included.
    ExpectRectF(Bounds(Layer(panel, UI_ART_LAYER_BORDER)[0]), {-8, -14, 192, 86});
    ASSERT_EQ(Layer(marked, UI_ART_LAYER_MARKER).size(), 1u);
    // A 16 by 16 square, flush with the frame's right edge at 100 and reaching 12 beyond its edge
    // at 0.
    ExpectRectF(Bounds(Layer(marked, UI_ART_LAYER_MARKER)[0]), {84, -12, 100, 4});
    EXPECT_EQ(TakeArt(), (std::set<uint32_t>{UI_ART_BORDER, UI_ART_MARKER}));
}

TEST_F(UiArtTest, WindowButtonsShowTheirImageAndThePressedOne) {
    struct Case {
        uint32_t styles, image;
    };
    // Each case names the pressed image; the resting one comes just before it, so style 0 rests on
    // 0 and presses to 1.
    for (const Case& c : {Case{0, 1}, Case{UI_WINDOW_BUTTON_STYLE_RESTORE, 3},
                          Case{UI_WINDOW_BUTTON_STYLE_MINIMIZE, 5}}) {
        SCOPED_TRACE(c.image);
        FrameId button = Window(FRAME_ID_ROOT, UiWindowButtonProc, {10, 10}, {21, 21}, c.styles);
        // A second button shares the first one's list.
        FrameId other = Window(FRAME_ID_ROOT, UiWindowButtonProc, {40, 10}, {21, 21}, c.styles);
        Update();
        ASSERT_EQ(Layer(button, 0).size(), 1u);
        EXPECT_EQ(ImageIndex(Layer(button, 0)[0], 21, 128), c.image - 1);
        EXPECT_EQ(ImageIndex(Layer(other, 0)[0], 21, 128), c.image - 1);
        // Inside the first button, which spans 10 to 31, and clear of the second, which starts at
        // 40.
        MouseDown({20, 20});
        Update();
        ASSERT_EQ(Layer(button, 0).size(), 1u);
        EXPECT_EQ(ImageIndex(Layer(button, 0)[0], 21, 128), c.image);
        // Released away from both buttons, so the next case starts with the mouse up.
        MouseUp({200, 200});
        FrameDestroy(button);
        FrameDestroy(other);
    }
}

TEST_F(UiArtTest, ToggleLightsWhileCheckedOrHoveredAndGreysWhenDisabled) {
    FrameId toggle =
        Window(FRAME_ID_ROOT, UiToggleButtonProc, {10, 10}, {32, 16}, CTL_BTN_STYLE_TOGGLE);
    const Vector2 ideal = FrameGetIdealSizeUnbounded(toggle);
    EXPECT_FLOAT_EQ(ideal.x, 32);
    EXPECT_FLOAT_EQ(ideal.y, 16);
    Update();
    EXPECT_EQ(ImageIndex(Layer(toggle, 0)[0], 32, 64), 0u);
    CtlMsgSet71(toggle, 1);
    Update();
    EXPECT_EQ(ImageIndex(Layer(toggle, 0)[0], 32, 64), 1u);
    CtlMsgSet71(toggle, 0);
    // Inside the toggle, with its value back at 0, so hovering alone must account for the lit
    // image.
    MouseMove({20, 15});
    Update();
    EXPECT_EQ(ImageIndex(Layer(toggle, 0)[0], 32, 64), 1u);
    // The pointer is still over the toggle: the disabled image must win over the hovered one.
    FrameEnable(toggle, 0);
    Update();
    // Image 2 is the first image of the second row.
    const std::vector<Vertex> v = Vertices(Layer(toggle, 0)[0]);
    // Two 32-wide images fill a row of the 64-wide art, so image 2 starts at texel row 16, plus
    // the half texel. Its left edge equals that of image 0, so the vertical coordinate has to tell
    // them apart.
    EXPECT_NEAR(std::min(v[0].v, v[2].v) * 32, 16.5f, 0.01f);
}

TEST_F(UiArtTest, BannerCapsKeepTheirScaleUntilTheFrameIsNarrow) {
    struct Case {
        float w, cap, m, x3;
    };
    // The right cap starts at the width less one cap: 1000 - 384 = 616. At 768 the caps just meet,
    // and below that each takes half, 300 of 600, leaving the middle strip no width.
    for (const Case& c : {Case{1000, 384, 0.75f, 616}, Case{768, 384, 0.75f, 384},
                          Case{600, 300, 300.0f / 384, 300}}) {
        SCOPED_TRACE(c.w);
        const Vector2 size = {c.w, 400};
        HGrModel banner = UiArtBuildBanner(&size);
        const GrFakeGeoset* geoset = Geoset(banner);
        ASSERT_TRUE(geoset);
        EXPECT_EQ(geoset->fvf, 0x101u);
        // Three quads side by side, each of two triangles that share vertices with the
        // neighbouring column.
        EXPECT_EQ(geoset->indices,
                  (std::vector<uint16_t>{0, 2, 3, 0, 3, 1, 2, 4, 5, 2, 5, 3, 4, 6, 7, 4, 7, 5}));
        const std::vector<Vertex> v = Vertices(banner);
        ASSERT_EQ(v.size(), 8u);
        const float xs[4] = {0, c.cap, c.x3, c.w}, us[4] = {1.0f / 1024, c.m, c.m, 0};
        for (uint32_t column = 0; column < 4; ++column) {
            for (uint32_t row = 0; row < 2; ++row) {
                // Vertices run column by column, two to a column, with row 0 at the full height of
                // 400 and row 1 at 272, 128 below it.
                const Vertex& vertex = v[column * 2 + row];
                EXPECT_FLOAT_EQ(vertex.x, xs[column]);
                EXPECT_FLOAT_EQ(vertex.u, us[column]);
                EXPECT_FLOAT_EQ(vertex.y, row ? 272 : 400);
                EXPECT_FLOAT_EQ(vertex.v, row ? 255.0f / 256 : 1.0f / 256);
            }
        }
        HandleRelease(banner);
    }
}

TEST_F(UiArtTest, QuadCarriesOneTextureSetPerLayer) {
    const Vector2 size = {64, 32};
    const Vector2 spans[2] = {{0.5f, 0.25f}, {1, 1}}, origins[2] = {{0.25f, 0}, {0, 0.5f}};
    HGrGeoset geoset = UiArtBuildQuad(&size, 2, spans, origins);
    HGrModel model = GrModelCreate(1, &geoset, &m_material, nullptr, nullptr);
    // The model keeps the geoset alive, so the test's own handle can go.
    HandleRelease(geoset);
    const GrFakeGeoset* fake = Geoset(model);
    ASSERT_TRUE(fake);
    EXPECT_EQ(fake->fvf, 0x301u);
    EXPECT_EQ(fake->indices, (std::vector<uint16_t>{0, 1, 2, 1, 3, 2}));
    // Four vertices of seven floats: a position and two texture coordinate pairs. Asserted because
    // the copy below reads exactly that many bytes.
    ASSERT_EQ(fake->vertices.size(), 4 * 7 * sizeof(float));
    float got[4][7];
    memcpy(got, fake->vertices.data(), sizeof(got));
    // A coordinate runs from its layer's origin to origin plus span: the first layer's u from 0.25
    // to 0.25 + 0.5 = 0.75, the second's v from 0.5 to 1.5. The vertices at height 32 carry the
    // origin's v.
    const float want[4][7] = {
        {0, 32, 0, 0.25f, 0, 0, 0.5f},
        {64, 32, 0, 0.75f, 0, 1, 0.5f},
        {0, 0, 0, 0.25f, 0.25f, 0, 1.5f},
        {64, 0, 0, 0.75f, 0.25f, 1, 1.5f},
    };
    for (uint32_t i = 0; i < 4; ++i)
        for (uint32_t j = 0; j < 7; ++j)
            EXPECT_FLOAT_EQ(got[i][j], want[i][j]) << i << "," << j;
    HandleRelease(model);
}

}   // namespace
