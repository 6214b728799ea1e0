// The image and image-list controls: placement by style, conversions between image and frame
// coordinates, texture transforms, images of a list, their notifications and their checks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/controls/CtlImageList.h"
#include "engine/controls/CtlImg.h"
#include "engine/frame/FrameInt.h"
#include "engine/frame/tests/FrameDrawTestSupport.h"
#include "engine/gr/GrTrans.h"

using testing::ElementsAre;

namespace {

// The drawn quad's extent in the frame and its texture window.
struct Quad {
    RectF rect;
    RectF tex;   // u0, v0, u1, v1
};

class CtlImgTest : public FrameDrawTest {
protected:
    void SetUp() override {
        FrameDrawTest::SetUp();
        m_parent = Window(FRAME_ID_ROOT, PROC_A, {0, 0}, {400, 300});
        // The notes of all children of the parent end up in one list in arrival order, with p1
        // kept as a bare integer so that a test can compare it with an address or a plain word.
        OnChildNote(PROC_A, [this](const FrameNotify& notify) {
            m_notes.push_back({notify.childId, notify.notifyId, notify.p1});
        });
    }
    void TearDown() override {
        // The lists made by List() belong to the fixture and are released here, before the base
        // class takes the rest down, so tests must not release them themselves.
        for (HHandle handle : m_handles)
            HandleRelease(handle);
        FrameDrawTest::TearDown();
    }
    // Without an image the control is created with a null creation parameter, which gives the
    // tests a control that has nothing to draw.
    FrameId Image(uint32_t styles, Vector2 size, const CtlImgImage* image = nullptr) {
        FrameId id =
            FrameCreate(m_parent, styles, 0, CtlImgProc, const_cast<CtlImgImage*>(image), nullptr);
        // The offset of 20 appears in none of the expected values: quads and converted points are
        // relative to the frame's own corner, not to the parent.
        const Vector2 pos = {20, 20};
        FrameSetRect(id, &pos, &size);
        return id;
    }
    // The layer's one model, as the device receives its vertices.
    Quad Drawn(FrameId frame, uint32_t layer) {
        // The extents start inside out, so the first vertex replaces both the minimum and the
        // maximum. An early return hands back this impossible quad, and the caller's comparisons
        // fail too.
        Quad quad = {{1e9f, 1e9f, -1e9f, -1e9f}, {1e9f, 1e9f, -1e9f, -1e9f}};
        const auto& models = Layer(frame, layer);
        // ASSERT macros return void and cannot be used in a function with a result, so each check
        // is an EXPECT followed by an explicit return.
        EXPECT_EQ(models.size(), 1u);
        if (models.size() != 1)
            return quad;
        uint32_t geosetId = Model(models[0])->Submodel(0).geosetId;
        const GrFakeGeoset* geoset = GrFakeDdiPullGeoset(GrDeviceGetCurrentId(), geosetId);
        EXPECT_TRUE(geoset);
        if (!geoset)
            return quad;
        // Five packed floats, 20 bytes, must match the layout of the geoset's vertices, because
        // the bytes are copied over unconverted. A model with another vertex format would give
        // nonsense here.
        struct Vertex {
            float x, y, z, u, v;
        };
        std::vector<Vertex> vertices(geoset->vertexCount);
        memcpy(vertices.data(), geoset->vertices.data(), vertices.size() * sizeof(Vertex));
        for (const Vertex& v : vertices) {
            // The new rectangle is built completely from the old values before it is assigned, so
            // reading and writing quad.rect in one statement is fine.
            quad.rect = {std::min(quad.rect.x0, v.x), std::min(quad.rect.y0, v.y),
                         std::max(quad.rect.x1, v.x), std::max(quad.rect.y1, v.y)};
            quad.tex = {std::min(quad.tex.x0, v.u), std::min(quad.tex.y0, v.v),
                        std::max(quad.tex.x1, v.u), std::max(quad.tex.y1, v.v)};
        }
        return quad;
    }
    static Vector2 ToFrame(FrameId image, float u, float v) {
        // The control answers through the pointer in the message. Starting from -1 tells a written
        // (0, 0), which a control without an image must give, from no answer at all.
        Vector2 result = {-1, -1};
        CtlImgPoint point = {u, v, &result};
        FrameMsgSend(image, CTL_IMG_MSG_IMAGE_TO_FRAME, &point, nullptr);
        return result;
    }
    static Vector2 ToImage(FrameId image, float x, float y) {
        Vector2 result = {-1, -1};
        // The same struct serves both directions: here its first two values are frame coordinates
        // and the result is a fraction of the image.
        CtlImgPoint point = {x, y, &result};
        FrameMsgSend(image, CTL_IMG_MSG_FRAME_TO_IMAGE, &point, nullptr);
        return result;
    }
    HFrameImageList List(uint32_t w, uint32_t h, uint32_t images) {
        const uint32_t dims[2] = {w, h};
        HFrameImageList list = FrameImgListCreateBlank(GR_FORMAT_ARGB_8888, 0, 0, dims, images);
        EXPECT_TRUE(list);
        // A blank list is given one index per requested image, so List(32, 16, 3) makes index 2
        // usable.
        for (uint32_t i = 0; i < images; ++i)
            FrameImgListNewIndex(list);
        m_handles.push_back(list);
        return list;
    }

    struct Note {
        FrameId child;
        uint32_t id;
        uintptr_t p1;
    };
    FrameId m_parent = 0;
    std::vector<Note> m_notes;
    std::vector<HHandle> m_handles;
};

void ExpectVector(const Vector2& got, float x, float y) {
    EXPECT_NEAR(got.x, x, 1e-4f);
    EXPECT_NEAR(got.y, y, 1e-4f);
}

}   // namespace

TEST_F(CtlImgTest, PlacementStylesStretchFitOrFillAWideImageInASquareFrame) {
    // A 200 x 100 image with the texture window (0.1, 0.2) + (0.8, 0.4) in a 100 x 100 frame.
    const CtlImgImage image = {m_material, 0.8f, 0.4f, 0.1f, 0.2f, 200, 100};
    struct Case {
        uint32_t styles;
        RectF drawn;       // where the quad lies
        RectF tex;         // its texture window
        RectF imageRect;   // where the whole image lies (top-left, bottom-right corners)
    };
    // Fit takes the smaller scale, 100 / 200 = 0.5, so the image is 50 high and centred from 25 to
    // 75. Fill takes the larger, 1, so 50 of the 200 units hang over on either side and u runs
    // from 0.1 + 0.8 * 50 / 200 = 0.3 to 0.7. The top-left variant cuts off only the right half,
    // so u ends at 0.1 + 0.8 / 2 = 0.5.
    const Case cases[] = {
        {0, {0, 0, 100, 100}, {0.1f, 0.2f, 0.9f, 0.6f}, {0, 0, 100, 100}},
        {CTL_IMG_STYLE_FIT, {0, 25, 100, 75}, {0.1f, 0.2f, 0.9f, 0.6f}, {0, 25, 100, 75}},
        // The middle half of the window across the whole frame.
        {CTL_IMG_STYLE_FILL, {0, 0, 100, 100}, {0.3f, 0.2f, 0.7f, 0.6f}, {-50, 0, 150, 100}},
        {CTL_IMG_STYLE_FILL_TOP_LEFT, {0, 0, 100, 100}, {0.1f, 0.2f, 0.5f, 0.6f}, {0, 0, 200, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "styles " << c.styles);
        FrameId frame = Image(c.styles, {100, 100}, &image);
        Update();
        Quad quad = Drawn(frame, 5);
        ExpectRectF(quad.rect, c.drawn);
        EXPECT_NEAR(quad.tex.x0, c.tex.x0, 1e-5f);
        EXPECT_NEAR(quad.tex.y0, c.tex.y0, 1e-5f);
        EXPECT_NEAR(quad.tex.x1, c.tex.x1, 1e-5f);
        EXPECT_NEAR(quad.tex.y1, c.tex.y1, 1e-5f);
        // Image coordinates are fractions of the whole image, not of the texture window, and v
        // runs down while the frame's y runs up. So (0, 0) is the top left corner, at y1.
        ExpectVector(ToFrame(frame, 0, 0), c.imageRect.x0, c.imageRect.y1);
        ExpectVector(ToFrame(frame, 1, 1), c.imageRect.x1, c.imageRect.y0);
        // For the centred fill this corner is at x = -50, outside the frame; the conversion must
        // not clamp it.
        ExpectVector(ToImage(frame, c.imageRect.x0, c.imageRect.y1), 0, 0);
        const RectF& r = c.imageRect;
        // With the top-left fill the frame's centre gives u = 50 / 200 = 0.25 and v = 1 - 50 / 100
        // = 0.5.
        ExpectVector(ToImage(frame, 50, 50), (50 - r.x0) / (r.x1 - r.x0),
                     1 - (50 - r.y0) / (r.y1 - r.y0));
    }
}

TEST_F(CtlImgTest, FillTopLeftOfATallImageKeepsItsTopOnTheFramesTop) {
    const CtlImgImage image = {m_material, 1, 1, 0, 0, 100, 200};
    FrameId frame = Image(CTL_IMG_STYLE_FILL_TOP_LEFT, {100, 100}, &image);
    Update();
    Quad quad = Drawn(frame, 5);
    EXPECT_NEAR(quad.tex.y0, 0, 1e-5f);   // the top half of the window
    EXPECT_NEAR(quad.tex.y1, 0.5f, 1e-5f);
    // The scale is 1, so the image reaches from the frame's top at 100 down to 100 - 200 = -100,
    // and its lower half is cut off.
    ExpectVector(ToFrame(frame, 0, 0), 0, 100);
    ExpectVector(ToFrame(frame, 1, 1), 100, -100);
}

TEST_F(CtlImgTest, WithoutADrawingOrAnySizeConversionsAndPlacementStaySafe) {
    // No image is passed, so the layer stays empty and both conversions must still write a zero
    // result.
    FrameId empty = Image(CTL_IMG_STYLE_FIT, {100, 100});
    Update();
    EXPECT_TRUE(Layer(empty, 5).empty());
    ExpectVector(ToImage(empty, 30, 40), 0, 0);
    ExpectVector(ToFrame(empty, 0.5f, 0.5f), 0, 0);
    // An image without a natural size cannot keep an aspect: it is stretched.
    const CtlImgImage sizeless = {m_material, 1, 1, 0, 0, 0, 0};
    // Both styles need the ratio of width to height, which a 0 x 0 image does not have; the
    // expected quad covers the whole frame, as with no style.
    for (uint32_t styles : {CTL_IMG_STYLE_FIT, CTL_IMG_STYLE_FILL}) {
        FrameId frame = Image(styles, {100, 100}, &sizeless);
        Update();
        ExpectRectF(Drawn(frame, 5).rect, {0, 0, 100, 100});
    }
}

TEST_F(CtlImgTest, IdealSizeIsTheNaturalSizeScaledDownToFit) {
    const CtlImgImage image = {m_material, 1, 1, 0, 0, 200, 100};
    // The frame's own 10 x 10 size must not influence the answer, which depends on the image and
    // the space offered in the query.
    FrameId frame = Image(0, {10, 10}, &image);
    struct Case {
        float availW, availH, w, h;
    };
    // The scale is the smallest of 1, availW / 200 and availH / 100. For 100 x 20 that is min(0.5,
    // 0.2) = 0.2, giving 40 x 20; ample space does not enlarge the image.
    for (const Case& c : {Case{1000, 1000, 200, 100}, Case{100, 1000, 100, 50},
                          Case{1000, 20, 40, 20}, Case{100, 20, 40, 20}}) {
        Vector2 size = {-1, -1};
        FrameMsgIdealSize query = {c.availW, c.availH, &size};
        Send(frame, FRAME_MSG_IDEAL_SIZE, &query);
        ExpectVector(size, c.w, c.h);
    }
}

TEST_F(CtlImgTest, TextureTransformsReachTheDrawnModelsStages) {
    const CtlImgImage image = {m_material, 1, 1, 0, 0, 10, 10};
    FrameId frame = Image(0, {100, 100}, &image);
    // The control is drawn once beforehand, so the message has to invalidate an already drawn
    // layer for the transform to show up.
    Update();
    const CtlImgTransform entries[] = {{0, {{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 1, 0}}}};
    CtlImgTransforms transforms = {1, entries};
    FrameMsgSend(frame, CTL_IMG_MSG_SET_TRANSFORMS, &transforms, nullptr);
    EXPECT_NE(FrameGet(frame)->m_content.m_invalidLayers, 0u);
    Update();
    const auto& models = Layer(frame, 5);
    ASSERT_EQ(models.size(), 1u);
    const TArray<GrMatrix>& stages = Model(models[0])->m_textureB;
    // The count must be asserted before the index below, since a model without stages would be
    // read out of bounds.
    ASSERT_GE(stages.Count(), 1u);
    EXPECT_FLOAT_EQ(stages[0].m[0][0], 2);
    EXPECT_FLOAT_EQ(stages[0].m[1][1], 3);
}

TEST_F(CtlImgTest, PressHoverAndDragEndReachTheParentWithTheirPayloads) {
    const CtlImgImage image = {m_material, 1, 1, 0, 0, 10, 10};
    FrameId img = Image(0, {100, 100}, &image);
    FrameId list = FrameCreate(m_parent, 0, 0, CtlImageListProc, nullptr, nullptr);
    // Both controls use the same notification ids and payloads, so one sequence of messages checks
    // them in turn.
    for (FrameId frame : {img, list}) {
        m_notes.clear();
        FrameMouseMsg press = {0, 0, 1, 2, 1, 1, 0};
        FrameDragMsg drag = {};
        Send(frame, FRAME_MSG_MOUSE_DOWN, &press);
        Send(frame, FRAME_MSG_MOUSE_OVER, FrameMsgWord(1));
        Send(frame, FRAME_MSG_DRAG_END, &drag);
        ASSERT_EQ(m_notes.size(), 3u);
        EXPECT_EQ(m_notes[0].id, CTL_IMG_NOTIFY_PRESS);
        // The address itself is compared: the parent receives the sender's own payload, not a copy
        // of it.
        EXPECT_EQ(m_notes[0].p1, reinterpret_cast<uintptr_t>(&press));
        EXPECT_EQ(m_notes[1].id, CTL_IMG_NOTIFY_HOVER);
        EXPECT_EQ(m_notes[1].p1, 1u);
        EXPECT_EQ(m_notes[2].id, CTL_IMG_NOTIFY_DRAG_END);
        EXPECT_EQ(m_notes[2].p1, reinterpret_cast<uintptr_t>(&drag));
        // Neither takes part in hit tests until its window says so.
        EXPECT_EQ(FrameGet(frame)->m_mouse.m_flags, 0u);
    }
}

TEST_F(CtlImgTest, AnImageListControlDrawsItsImageAndHandsOutItsOwnReference) {
    HFrameImageList images = List(32, 16, 3);
    FrameId frame = FrameCreate(m_parent, 0, 0, CtlImageListProc, nullptr, nullptr);
    const Vector2 pos = {0, 0}, size = {64, 64};
    FrameSetRect(frame, &pos, &size);
    Update();
    // Before a list is set the control draws nothing and reports an ideal size of zero,
    // overwriting the -1 in the variable.
    EXPECT_TRUE(Layer(frame, 5).empty());
    Vector2 ideal = {-1, -1};
    FrameMsgIdealSize query = {1000, 1000, &ideal};
    Send(frame, FRAME_MSG_IDEAL_SIZE, &query);
    ExpectVector(ideal, 0, 0);

    CtlImageListSetImage(frame, images, 2);
    EXPECT_EQ(CtlMsgGet71(frame), 2u);
    Update();
    // The 32 x 16 image is stretched over the whole 64 x 64 frame, while the ideal size still
    // reports its own dimensions.
    ExpectRectF(Drawn(frame, 5).rect, {0, 0, 64, 64});
    Send(frame, FRAME_MSG_IDEAL_SIZE, &query);
    ExpectVector(ideal, 32, 16);

    HFrameImageList got = nullptr;
    uint32_t index = 0;
    CtlImageListGetImage(frame, &got, &index);
    ASSERT_TRUE(got);
    // The handle differs from the one passed in but leads to a list with the same dimensions. The
    // caller owns it and has to release it, separately from the fixture's handle.
    EXPECT_NE(got, images);   // a reference of the caller's own
    ExpectVector(FrameImgListGetImgDims(got), 32, 16);
    EXPECT_EQ(index, 2u);
    HandleRelease(got);

    // The control keeps the list alive without the caller's reference, and an index of -1 draws
    // nothing.
    CtlMsgSet72(frame, CTL_IMAGELIST_NO_IMAGE);
    Update();
    EXPECT_TRUE(Layer(frame, 5).empty());
    // The list pointer may be null when only the index is wanted; then there is no handle to
    // release.
    CtlImageListGetImage(frame, nullptr, &index);
    EXPECT_EQ(index, CTL_IMAGELIST_NO_IMAGE);
    FrameDestroy(frame);
}

TEST_F(CtlImgTest, AnImageListControlWithoutAListRefusesAnIndex) {
    FrameId frame = FrameCreate(m_parent, 0, 0, CtlImageListProc, nullptr, nullptr);
    // A death test runs its statement in a child process, so the frame here is unchanged for the
    // next check. The text is a pattern that has to occur somewhere in the child's error output.
    EXPECT_DEATH(CtlMsgSet72(frame, 1u), "m_imageList");
    EXPECT_DEATH(CtlImageListSetImage(frame, nullptr, 0), "image.imageList");
    EXPECT_DEATH(FrameMsgSend(frame, CTL_IMAGELIST_MSG_GET_IMAGE, nullptr, nullptr), "image");
    EXPECT_DEATH(FrameMsgSend(frame, CTL_IMAGELIST_MSG_GET_INDEX, nullptr, nullptr), "imageIndex");
}
