#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "engine/frame/tests/FrameDrawTestSupport.h"

using testing::ElementsAre;
using testing::IsEmpty;

namespace {
class FrameCacheTest : public FrameDrawTest {
protected:
    // The commands as text: "3 f1" (a viewport or custom command and its frame), "draw f2.0 f3.0"
    // (the models by frame and layer).
    std::vector<std::string> Commands() {
        const std::vector<FrameCacheCommand>& commands = FrameCacheTestCommands();
        const std::vector<HGrModel>& models = FrameCacheTestModels();
        const std::vector<FrameId>& table = FrameCtx().m_cache.m_frameTable;
        std::vector<std::string> lines;
        for (const FrameCacheCommand& command : commands) {
            if (command.op) {
                lines.push_back(std::to_string(command.op) + " f" +
                                std::to_string(table[command.a]));
                continue;
            }
            std::string line = "draw";
            for (uint32_t i = command.a; i < command.a + command.b; ++i)
                line += " " + Name(models[i]);
            lines.push_back(line);
        }
        return lines;
    }

    static std::string Name(HGrModel model) {
        for (FrameId id = 1; id < FrameCtx().m_refs.size(); ++id) {
            if (!FrameIsValid(id))
                continue;
            for (uint32_t layer = 0; layer < FRAME_CONTENT_LAYERS; ++layer) {
                for (HGrModel held : Layer(id, layer)) {
                    if (held == model)
                        return "f" + std::to_string(id) + "." + std::to_string(layer);
                }
            }
        }
        return "?";
    }

    static std::vector<std::pair<FrameId, int32_t>> DrawList() {
        uint32_t count = 0;
        Frame* const* frames = FrameCacheGetDrawList(&count);
        std::vector<std::pair<FrameId, int32_t>> list;
        for (uint32_t i = 0; i < count; ++i)
            list.push_back({frames[i]->m_id, frames[i]->m_cache.m_drawLevel});
        return list;
    }
};

using Level = std::pair<FrameId, int32_t>;
}   // namespace

TEST_F(FrameCacheTest, DrawOrderFollowsDepthKeysThenPopupsThenOverlays) {
    FrameId overlay = Window(0, PROC_A, {0, 0}, {10, 10}, FRAME_STYLE_OVERLAY);
    FrameId first = Window(0, PROC_A, {0, 0}, {100, 100});
    FrameId inner = Window(first, PROC_A, {0, 0}, {10, 10});
    FrameId innerChild = Window(inner, PROC_A, {0, 0}, {5, 5});
    FrameId second = Window(0, PROC_A, {0, 0}, {100, 100});
    FrameSetDepth(second, 1);
    FrameId popupA = Window(0, PROC_P, {0, 0}, {10, 10}, FRAME_STYLE_POPUP);
    FrameId popupB = Window(0, PROC_P, {0, 0}, {10, 10}, FRAME_STYLE_POPUP);
    FrameId hidden = Window(0, PROC_A, {0, 0}, {10, 10}, FRAME_STYLE_HIDDEN);
    Window(hidden, PROC_A, {0, 0}, {10, 10});
    FrameLayoutUpdate();
    FrameActivate(popupA);   // activated last: drawn above the other popup
    EXPECT_THAT(DrawList(), ElementsAre(Level{1, 0}, Level{first, 1}, Level{inner, 2},
                                        Level{innerChild, 3}, Level{second, 4}, Level{popupB, 5},
                                        Level{popupA, 6}, Level{overlay, 7}));

    // Hiding the interface leaves out its elements, not their other descendants.
    FrameSetUiElement(inner, 0);
    FrameShowUi(0);
    EXPECT_THAT(DrawList(), ElementsAre(Level{inner, 2}));
    FrameShowUi(1);
}

TEST_F(FrameCacheTest, FramesOfOneLevelShareBatchesLayerByLayer) {
    AddQuads(PROC_A);
    FrameId a = Window(0, PROC_A, {0, 0}, {100, 100});
    FrameId b = Window(0, PROC_A, {200, 0}, {100, 100});
    m_layers[a] = m_layers[b] = 0x3;
    Update();
    std::string fa = "f" + std::to_string(a), fb = "f" + std::to_string(b);
    EXPECT_THAT(Commands(), ElementsAre("3 f1", "draw " + fa + ".0 " + fb + ".0",
                                        "draw " + fa + ".1 " + fb + ".1"));
}

TEST_F(FrameCacheTest, CustomFrameDrawsBetweenItsOuterAndInnerLayersOncePerRender) {
    AddQuads(PROC_A);
    FrameId custom = Window(0, PROC_A, {200, 150}, {400, 300}, FRAME_STYLE_CLIP);
    m_layers[custom] = 0x11;
    Update();
    std::string f = "f" + std::to_string(custom);
    EXPECT_THAT(Commands(),
                ElementsAre("3 f1", "draw " + f + ".0", "2 " + f, "1 " + f, "draw " + f + ".4"));

    std::vector<RectF> viewports;
    On(PROC_A, FRAME_MSG_CACHE_VIEWPORT, [&](const FrameMsgHdr*, void* payload, void*) {
        viewports.push_back(static_cast<FrameCacheDrawParams*>(payload)->viewport);
        return 0u;
    });
    Draw();
    ASSERT_EQ(viewports.size(), 1u);
    ExpectRectF(viewports[0], {0.25f, 0.25f, 0.75f, 0.75f});
    FrameSetDrawNotify(custom, 0);
    Draw();
    EXPECT_EQ(viewports.size(), 1u);
}

TEST_F(FrameCacheTest, CommandsAreRebuiltOnlyWhenContentChanges) {
    AddQuads(PROC_A);
    FrameId window = Window(0, PROC_A, {0, 0}, {100, 100});
    Update();
    Draw();
    uint32_t stamp = FrameCtx().m_cache.m_commandStamp;
    HGrModel model = Layer(window, 0)[0];
    EXPECT_EQ(Model(model)->m_cachedCount, 1u);
    Update();
    Draw();
    EXPECT_EQ(FrameCtx().m_cache.m_commandStamp, stamp);

    FrameContentInvalidate(window);
    Update();
    Draw();
    EXPECT_NE(FrameCtx().m_cache.m_commandStamp, stamp);
    EXPECT_EQ(Model(Layer(window, 0)[0])->m_cachedCount, 1u);
}

// A frame that draws itself dies, its id goes to a new frame, and the draw order is rebuilt by a
// query before the next draw: the next draw must not tell the newcomer to draw.
TEST_F(FrameCacheTest, DrawOrderRebuiltByAQueryDropsCommandsOfDeadFrames) {
    FrameId custom = Window(0, PROC_A, {0, 0}, {100, 100}, FRAME_STYLE_CLIP);
    Update();
    EXPECT_THAT(Commands(), ElementsAre("3 f1", "2 f" + std::to_string(custom),
                                        "1 f" + std::to_string(custom)));
    FrameDestroy(custom);
    FrameIdsRecycle();
    FrameId newcomer = Window(0, PROC_B, {0, 0}, {100, 100});
    ASSERT_EQ(newcomer, custom);
    DrawList();   // a hit test, before the next render lays the newcomer out
    TakeLog();
    Draw();
    EXPECT_THAT(TakeLog(), IsEmpty());
}

// A clipping frame that covers its parent's clip needs no viewport of its own; once it moves, its
// inner layers must get one or they draw outside it.
TEST_F(FrameCacheTest, MovingAClippingFrameRebuildsItsViewportCommands) {
    AddQuads(PROC_A);
    FrameId custom = Window(0, PROC_A, {0, 0}, {800, 600}, FRAME_STYLE_CLIP);
    m_layers[custom] = 0x10;
    Update();
    std::string f = "f" + std::to_string(custom);
    EXPECT_THAT(Commands(), ElementsAre("3 f1", "1 " + f, "draw " + f + ".4"));
    const Vector2 pos = {100, 100}, size = {800, 600};
    FrameSetRect(custom, &pos, &size);
    Update();
    EXPECT_THAT(Commands(), ElementsAre("3 f1", "2 " + f, "1 " + f, "draw " + f + ".4"));
}
