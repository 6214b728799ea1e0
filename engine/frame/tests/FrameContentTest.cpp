#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "base/rtl/Log.h"
#include "base/testing/Testing.h"
#include "engine/frame/FrameImgList.h"
#include "engine/frame/FrameText.h"
#include "engine/gr/GrMatInt.h"
#include "engine/frame/tests/FrameDrawTestSupport.h"

using testing::ElementsAre;
using testing::IsEmpty;

namespace {
class FrameContentTest : public FrameDrawTest {
protected:
    // Messages 1 and 8 of the log, as "<proc> <msg> f<id> <layers or kind/layer>".
    std::vector<std::string> TakeBuilds() {
        std::vector<std::string> builds;
        for (const std::string& line : TakeLog()) {
            if (line.find(" 1 f") != std::string::npos || line.find(" 8 f") != std::string::npos)
                builds.push_back(line);
        }
        return builds;
    }
};

std::string FrameIdText(FrameId id) {
    return "f" + std::to_string(id);
}
}   // namespace

TEST_F(FrameContentTest, NewFrameBuildsAtTheFirstUpdateAndOnlyResizesRebuild) {
    On(PROC_A, FRAME_MSG_CONTENT_BUILD, [&](const FrameMsgHdr* hdr, void* payload, void*) {
        auto* build = static_cast<FrameContentBuildParams*>(payload);
        EXPECT_EQ(build->kind, 0u);
        EXPECT_EQ(build->layer, 0u);
        EXPECT_EQ(build->out, nullptr);
        RectF rect = FrameGetFrameRect(hdr->frameId);   // the whole frame, from its client corner
        ExpectRectF(build->rect, {0, 0, rect.x1 - rect.x0, rect.y1 - rect.y0});
        return 0u;
    });
    std::vector<uint32_t> asked;
    On(PROC_A, FRAME_MSG_CONTENT_REBUILD, [&](const FrameMsgHdr*, void* payload, void*) {
        asked.push_back(static_cast<FrameContentLayersParams*>(payload)->layers);
        return 0u;
    });
    FrameId window = Window(0, PROC_A, {10, 20}, {100, 50});
    FrameLayoutUpdate();
    TakeLog();
    FrameContentUpdate(0.016f);
    EXPECT_THAT(TakeBuilds(),
                ElementsAre("A 1 " + FrameIdText(window), "A 8 " + FrameIdText(window)));
    EXPECT_THAT(asked, ElementsAre(0x3ffu));

    struct Case {
        Vector2 pos, size;
        bool rebuilt;
    };
    for (const Case& c : {Case{{40, 60}, {100, 50}, false}, Case{{40, 60}, {120, 50}, true}}) {
        SCOPED_TRACE(c.rebuilt ? "resize" : "move");
        asked.clear();
        FrameSetRect(window, &c.pos, &c.size);
        Update();
        EXPECT_EQ(asked, c.rebuilt ? std::vector<uint32_t>{0x3ff} : std::vector<uint32_t>{});
    }
}

TEST_F(FrameContentTest, InvalidatedLayersAreTheOnlyOnesRebuilt) {
    AddQuads(PROC_A);
    uint32_t asked = 0;
    FrameId window = Window(0, PROC_A, {0, 0}, {100, 100});
    m_layers[window] = 0x90;   // layers 4 and 7
    Update();
    HGrModel kept = Layer(window, 4)[0];
    FrameContentInvalidateLayers(window, 0x80);
    AddQuads(PROC_A);
    On(PROC_A, FRAME_MSG_CONTENT_BUILD, [&](const FrameMsgHdr*, void*, void*) {
        ++asked;
        return 0u;
    });
    Update();
    EXPECT_EQ(asked, 0u);   // layer 0 was not asked for: no standard background
    EXPECT_EQ(Layer(window, 4)[0], kept);
    EXPECT_EQ(Layer(window, 7).size(), 1u);
    EXPECT_DEATH(FrameContentInvalidateLayers(window, 0), "flags");
}

TEST_F(FrameContentTest, OpacityZeroMakesTheFrameInvisibleAndBackRebuildsIt) {
    AddQuads(PROC_A);
    FrameId window = Window(0, PROC_A, {0, 0}, {100, 100});
    FrameId child = Window(window, PROC_A, {0, 0}, {10, 10});
    Update();
    TakeLog();

    FrameSetOpacity(window, 0.5f);
    EXPECT_EQ(Alpha(Layer(child, 0)[0]), 128u);   // children fade with their parent

    FrameSetOpacity(window, 0);
    EXPECT_TRUE(FrameGet(window)->m_state & FRAME_STATE_TRANSPARENT);
    EXPECT_FALSE(FrameIsVisible(child));
    Update();
    EXPECT_THAT(TakeBuilds(), IsEmpty());
    EXPECT_THAT(Layer(window, 0), IsEmpty());   // released, waiting to be shown again
    EXPECT_THAT(Layer(child, 0), IsEmpty());

    FrameSetOpacity(window, 1);
    EXPECT_FALSE(FrameGet(window)->m_state & FRAME_STATE_TRANSPARENT);
    Update();
    // Each frame left its own invisible state: each is queued as it shows again.
    EXPECT_THAT(TakeBuilds(),
                ElementsAre("A 1 " + FrameIdText(window), "A 8 " + FrameIdText(window),
                            "A 1 " + FrameIdText(child), "A 8 " + FrameIdText(child)));
    EXPECT_EQ(Alpha(Layer(window, 0)[0]), 255u);
}

TEST_F(FrameContentTest, PopupsKeepTheirOwnOpacityAndCustomFramesHearMessage33) {
    AddQuads(PROC_A);
    AddQuads(PROC_P);
    FrameId window = Window(0, PROC_A, {0, 0}, {100, 100});
    FrameId popup = Window(window, PROC_P, {0, 0}, {10, 10}, FRAME_STYLE_POPUP);
    FrameId custom = Window(window, PROC_B, {0, 0}, {10, 10});
    FrameSetCustomOpacity(custom, 1);
    float told = -1;
    On(PROC_B, FRAME_MSG_OPACITY, [&](const FrameMsgHdr*, void* payload, void*) {
        told = *static_cast<float*>(payload);
        return 0u;
    });
    Update();
    FrameSetOpacity(window, 0.2f);
    EXPECT_EQ(Alpha(Layer(popup, 0)[0]), 255u);
    EXPECT_FLOAT_EQ(told, 0.2f);
}

TEST_F(FrameContentTest, FadesRunOnTheUpdateAndDestroyOneUpdateAfterTheEnd) {
    AddQuads(PROC_A);
    FrameId window = Window(0, PROC_A, {0, 0}, {100, 100});
    Update();
    FrameFade(window, 1, 0.5f, 0.5f, FRAME_FADE_FROM_SOURCE);
    Update(0.25f);
    EXPECT_FLOAT_EQ(FrameGetOpacity(window), 0.75f);
    FrameSetOpacity(window, 0.6f);   // the fade goes on from here
    Update(0.1f);
    EXPECT_NEAR(FrameGetOpacity(window), 0.5f, 1e-5f);

    FrameFade(window, 1, 0, 0, FRAME_FADE_DESTROY_AT_END);
    Update();
    EXPECT_TRUE(FrameIsValid(window));
    EXPECT_FLOAT_EQ(FrameGetOpacity(window), 0);
    Update();
    EXPECT_FALSE(FrameIsValid(window));
}

TEST_F(FrameContentTest, TheBlinkingLayerShowsOnlyForTheFocusedFrameInItsOnPhase) {
    AddQuads(PROC_A);
    FrameId window = Window(0, PROC_A, {0, 0}, {100, 100});
    m_layers[window] = 0x80;
    Update();
    HGrModel caret = Layer(window, 7)[0];
    EXPECT_FALSE(Model(caret)->Submodel(0).visible);
    FrameSetState(FrameGet(window), FRAME_STATE_FOCUSED, 0, 0);
    EXPECT_TRUE(Model(caret)->Submodel(0).visible);   // at once, not at the next phase
    for (bool on : {true, false, true}) {
        EXPECT_EQ(bool(Model(caret)->Submodel(0).visible), on);
        Update(0.3f);
        Update(0.3f);
    }
    FrameSetState(FrameGet(window), 0, FRAME_STATE_FOCUSED, 0);
    EXPECT_FALSE(Model(caret)->Submodel(0).visible);
}

TEST_F(FrameContentTest, ModalBackdropDarkensTheScreenUnderTheFrame) {
    AddQuads(PROC_A);
    FrameId modal = Window(0, PROC_A, {100, 100}, {100, 100}, FRAME_STYLE_MODAL);
    Update(0);
    std::vector<HGrModel> gathered;
    ASSERT_TRUE(FrameContentGather(FrameGet(modal), 0, &gathered));
    ASSERT_EQ(gathered.size(), 2u);
    HGrModel backdrop = gathered[0];   // before the frame's own layer 0
    EXPECT_EQ(gathered[1], Layer(modal, 0)[0]);
    struct Step {
        float dt;
        uint32_t alpha;
    };
    for (const Step& step : {Step{0, 0}, Step{0.125f, 38}, Step{0.125f, 51}, Step{1, 51}}) {
        Update(step.dt);
        EXPECT_EQ(Alpha(backdrop), step.alpha);
    }
}

TEST_F(FrameContentTest, SelfInvalidatingProcIsRebuiltOnceMoreThenWaitsForTheNextRender) {
    LogQueueReader* reader = LogQueueCreate(0);
    Window(0, PROC_A, {0, 0}, {100, 100});
    uint32_t builds = 0;
    On(PROC_A, FRAME_MSG_CONTENT_REBUILD, [&](const FrameMsgHdr* hdr, void*, void*) {
        ++builds;
        FrameContentInvalidateLayers(hdr->frameId, 2);
        return 0u;
    });
    Update();
    EXPECT_EQ(builds, 2u);
    Update();
    EXPECT_EQ(builds, 4u);
    std::vector<std::u16string> lines = TestLogTake(reader);
    LogQueueDestroy(reader);
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         u"Frame: Cyclical model invalidation detected (layers:2)"),
              4);
}

TEST_F(FrameContentTest, DefaultProcDrawsTheLayerBackgroundAndHandsOutTheModel) {
    SetBase(PROC_A, FrameDefProc);
    FrameId window = Window(0, PROC_A, {0, 0}, {100, 100});
    HGrModel out = nullptr;
    On(PROC_A, FRAME_MSG_CONTENT_BUILD, [&](const FrameMsgHdr* hdr, void* payload, void*) {
        auto* build = static_cast<FrameContentBuildParams*>(payload);
        build->layer = 3;
        build->out = &out;
        build->rect = {0.2f, 0.2f, 10.2f, 10.2f};
        return FrameMsgCallBase(hdr, payload, nullptr);
    });
    Update();
    ASSERT_TRUE(out);
    ASSERT_EQ(Layer(window, 3).size(), 1u);
    EXPECT_NE(Layer(window, 3)[0], out);   // the layer keeps its own handle
    EXPECT_EQ(Model(Layer(window, 3)[0]), Model(out));
    EXPECT_EQ(GrModelGetOwnerId(out), 0x66726d65u);
    HandleRelease(out);
}

TEST_F(FrameContentTest, AddingOutsideARebuildIsAnAssertion) {
    FrameId window = Window(0, PROC_A, {0, 0}, {100, 100});
    RectF rect = {0, 0, 1, 1};
    const Vector2 dims = {1, 1}, pos = {0, 0};
    EXPECT_DEATH(FrameContentAddMaterial(window, &rect, m_material, &dims, &pos, 0, nullptr),
                 "s_layerInvalid & 1 << layer");
    EXPECT_DEATH(FrameContentAddMaterial(window, &rect, m_material, &dims, &pos, 10, nullptr),
                 "layer < FRAME_CONTENT_LAYERS");
}

namespace {
// Content that the procs build from image lists and text.
class FrameContentDrawTest : public FrameContentTest {
protected:
    void SetUp() override {
        FrameContentTest::SetUp();
        // The built-in font standing for 10 and 20 units; style 1 is the taller, in its own colour.
        for (uint32_t index : {0u, 1u}) {
            const uint32_t extents[2] = {10 * (index + 1), 10 * (index + 1)};
            FrameFontRegister(0, 0, index, 0, extents, 0, nullptr, nullptr);
        }
        FrameTextStyleRegister(0, 0, 0, 0xFFFFFFFF, nullptr);
        FrameTextStyleRegister(1, 1, 0, 0xFF102030, nullptr);
    }

    // proc answers message 8 by running draw with the frame and the client rectangle when it is
    // asked for layer `layer`.
    void OnLayer(FFrameProc proc, uint32_t layer, std::function<void(FrameId, const RectF&)> draw) {
        On(proc, FRAME_MSG_CONTENT_REBUILD, [=](const FrameMsgHdr* hdr, void* payload, void*) {
            auto* params = static_cast<FrameContentLayersParams*>(payload);
            if (params->layers >> layer & 1)
                draw(hdr->frameId, params->clientRect);
            return 0u;
        });
    }
};
}   // namespace

TEST_F(FrameContentDrawTest, AnImageIsAQuadOfItsPageMaterialOverItsTexturePart) {
    const uint32_t dims[2] = {8, 8};
    HFrameImageList list = FrameImgListCreateBlank(GR_FORMAT_ARGB_8888, 0, 0, dims, 2);
    ASSERT_TRUE(list);
    FrameImgListNewIndex(list);
    uint32_t image = FrameImgListNewIndex(list);   // on the second page
    HGrModel out = nullptr;
    OnLayer(PROC_A, 5, [&](FrameId frame, const RectF&) {
        const RectF rect = {2, 4, 10, 12};
        FrameContentAddImage(frame, &rect, list, image, 5, &out);
    });
    FrameId window = Window(0, PROC_A, {0, 0}, {100, 100});
    Update();
    ASSERT_EQ(Layer(window, 5).size(), 1u);
    ASSERT_TRUE(out);
    EXPECT_NE(Layer(window, 5)[0], out);   // the layer keeps its own handle to the same model
    EXPECT_EQ(Model(Layer(window, 5)[0]), Model(out));

    Vector2 texDims, texPos;
    HGrMaterial material = FrameImgListGetImage(list, image, &texDims, &texPos);
    EXPECT_EQ(Model(out)->Submodel(0).material,
              static_cast<CIGrMaterial*>(HandleGet(material, GR_MATERIAL_KEY)));
    HandleRelease(material);
    std::vector<Vertex> v = Vertices(out);
    ASSERT_EQ(v.size(), 4u);
    // Bottom-left takes the bottom of the image, top-right its top right.
    EXPECT_FLOAT_EQ(v[0].x, 2);
    EXPECT_FLOAT_EQ(v[0].y, 4);
    EXPECT_FLOAT_EQ(v[0].u, texPos.x);
    EXPECT_FLOAT_EQ(v[0].v, texPos.y + texDims.y);
    EXPECT_FLOAT_EQ(v[2].y, 12);
    EXPECT_FLOAT_EQ(v[2].v, texPos.y);
    EXPECT_FLOAT_EQ(v[3].u, texPos.x + texDims.x);
    HandleRelease(out);
    HandleRelease(list);
}

TEST_F(FrameContentDrawTest, TextGoesIntoTheLayerAndAnOutListKeepsItsOwnModels) {
    TArray<HGrModel> kept;
    const Vector2 texA = {0, 0}, texB = {1, 1};
    const RectF unit = {0, 0, 1, 1};
    kept.Add(FrameModelQuad(&unit, &texA, &texB, m_material));   // the caller's, not the layer's
    bool withList = true;
    OnLayer(PROC_A, 6, [&](FrameId frame, const RectF& rect) {
        FrameContentAddText(frame, u"Quelvane", 8, &rect, 0, FRAME_TEXT_STYLE_DEFAULT, 0, 0,
                            nullptr, withList ? &kept : nullptr, 6);
    });
    FrameId window = Window(0, PROC_A, {0, 0}, {200, 50});
    Update();
    ASSERT_EQ(kept.Count(), 2u);
    ASSERT_EQ(Layer(window, 6).size(), 1u);
    EXPECT_NE(Layer(window, 6)[0], kept[1]);
    EXPECT_EQ(Model(Layer(window, 6)[0]), Model(kept[1]));

    // The caller's release leaves the layer's model alive.
    const uint32_t handles = HandleGetAllocCount();
    for (HGrModel model : kept)
        HandleRelease(model);
    kept.Release();
    EXPECT_EQ(HandleGetAllocCount(), handles - 2);
    EXPECT_TRUE(Model(Layer(window, 6)[0]));

    // Without a list the layer takes the one handle the layout made, and no other is left over.
    withList = false;
    FrameContentInvalidateLayers(window, 0x40);
    Update();
    ASSERT_EQ(Layer(window, 6).size(), 1u);
    EXPECT_EQ(HandleGetAllocCount(), handles - 2);
}

TEST_F(FrameContentDrawTest, ADescriptorDrawsIntoLayerSixInTheFramesStyle) {
    TArray<HGrModel> models;
    RectF bounds = {1e9f, 1e9f, -1e9f, -1e9f};
    FrameTextParams params = {FrameTextParams::FLAG_BOUNDS, &bounds, nullptr, nullptr, nullptr};
    OnLayer(PROC_A, 6, [&](FrameId frame, const RectF& rect) {
        // Half a pixel up: snapped to the next whole pixel before the layout.
        const RectF raised = {rect.x0, rect.y0 + 0.5f, rect.x1, rect.y1};
        FrameContentTextDesc desc = {};
        desc.text = u"Quelvane";
        desc.charCount = 8;
        desc.rect = raised;
        desc.flags = FRAME_TEXT_BOTTOM;
        desc.reserved = 0xDEAD;
        desc.params = &params;
        desc.models = &models;
        FrameContentAddTextDesc(frame, &desc);
    });
    FrameId window = Window(0, PROC_A, {0, 0}, {200, 50});
    FrameSetTextStyle(window, 1);
    Update();
    ASSERT_EQ(models.Count(), 1u);
    ASSERT_EQ(Layer(window, 6).size(), 1u);
    EXPECT_EQ(Model(Layer(window, 6)[0]), Model(models[0]));
    // Style 1's font, placed at the bottom as the descriptor's flags ask.
    EXPECT_FLOAT_EQ(bounds.y0, 1);
    EXPECT_FLOAT_EQ(bounds.y1, 21);
    for (HGrModel model : models)
        HandleRelease(model);
}

TEST_F(FrameContentDrawTest, NullTextIsAnAssertion) {
    On(PROC_A, FRAME_MSG_CONTENT_REBUILD, [](const FrameMsgHdr* hdr, void* payload, void*) {
        auto* params = static_cast<FrameContentLayersParams*>(payload);
        FrameContentAddText(hdr->frameId, nullptr, 1, &params->clientRect, 0, 0, 0, 0, nullptr,
                            nullptr, 6);
        return 0u;
    });
    Window(0, PROC_A, {0, 0}, {200, 50});
    EXPECT_DEATH(Update(), "text");
}

TEST_F(FrameContentTest, FadeWithTheFocusFlagGivesTheFocusAndTheCaretShowsAtOnce) {
    AddQuads(PROC_A);
    FrameId window = Window(0, PROC_A, {0, 0}, {100, 100});
    m_layers[window] = 0x80;
    Update();
    HGrModel caret = Layer(window, 7)[0];
    FrameFade(window, 1, 0.5f, 0.5f, FRAME_FADE_FOCUS_AT_END | FRAME_FADE_FROM_SOURCE);
    Update(0.25f);
    EXPECT_EQ(FrameKeyGetFocus(), 0u);
    EXPECT_FALSE(Model(caret)->Submodel(0).visible);
    Update(0.25f);
    EXPECT_EQ(FrameKeyGetFocus(), window);
    // The blink restarts "on" with the focus, then flips each time half a second has passed.
    for (bool on : {true, true, false, false, true}) {
        EXPECT_EQ(bool(Model(caret)->Submodel(0).visible), on);
        Update(0.3f);
    }
    FrameKeySetFocus(0);
    EXPECT_FALSE(Model(caret)->Submodel(0).visible);
}
