// The world map window on a map of the table: the wheel and the middle-button drag zoom within
// [1, 3.5]; a drag pans and holds the following back until the player's next step past a second;
// the centre stays inside the world's rectangle; drops and the drag-over answer only for points on
// the current map; a developer's Ctrl+Shift press walks there; the arrow is not drawn without a
// place on the world map; the fixed window stays on the map's middle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/frame/FrameInt.h"
#include "engine/gr/GrDevice.h"
#include "engine/map/tests/support/MapFake.h"
#include "platform/stub/Stub.h"
#include "qv/agentview/tests/support/AvFake.h"
#include "qv/char/cli/tests/support/CharCliFake.h"
#include "qv/const/Const.h"
#include "qv/guild/cli/tests/support/GuildCliFake.h"
#include "qv/mission/tests/support/MissionCliFake.h"
#include "qv/party/cli/tests/support/PartyCliFake.h"
#include "qv/ui/controls/tests/UiCtlTestFixture.h"
#include "qv/ui/game/camera/tests/support/GmCamFake.h"
#include "qv/ui/game/map/MapWindowInt.h"
#include "qv/ui/game/map/MapWnd.h"
#include "qv/ui/game/tests/support/GmFake.h"

namespace {

constexpr uint32_t kWindowPlayer = 7;
constexpr Vector2 kWindowPos = {100, 100};
constexpr Vector2 kWindowSize = {400, 300};

// A map of the table with a rectangle on a world that has one.
uint32_t MapWindowFindPlacedMap(MapRect* rect) {
    for (uint32_t map = 0; map < MISSIONS; ++map) {
        const ConstMissionClientData& row = *ConstMissionGetClientData(map);
        if ((row.flags & CONST_MISSION_FLAG_SUCCESSOR) || row.world > 6)
            continue;
        MapMissionRect(rect, map);
        const ConstWorldData& world = *ConstWorldGetData(row.world);
        if (rect->x1 >= rect->x0 + 64 && rect->y1 >= rect->y0 + 64 && rect->x0 > world.x0 + 400 &&
            rect->x1 + 400 < world.x1 && rect->y0 > world.y0 + 400 && rect->y1 + 400 < world.y1)
            return map;
    }
    return MISSIONS;
}

class MapWindowTest : public UiCtlTest {
protected:
    void SetUp() override {
        UiCtlTest::SetUp();
        GrDeviceSetCurrent(m_device);
        m_mission.map = 0;   // an outpost: no hero flags
        m_mission.mapId = MapWindowFindPlacedMap(&m_rect);
        ASSERT_NE(m_mission.mapId, MISSIONS);
        const float w = float(m_rect.x1 - m_rect.x0) * 96, h = float(m_rect.y1 - m_rect.y0) * 96;
        m_map.rect = {-w / 2, -h / 2, w / 2, h / 2};
        m_av.focus = kWindowPlayer;
        m_av.valid = {kWindowPlayer};
        StubTakeCalls();
    }
    void TearDown() override {
        if (m_window)
            FrameDestroy(m_window);
        UiCtlTest::TearDown();
    }

    void Open(uint32_t styles = 0) {
        m_window = Window(m_parent, MapWindowProc, kWindowPos, kWindowSize, styles, 6);
        Update();
    }
    void Walk(const Vector2& world) { m_av.agents[kWindowPlayer].position = {world.x, world.y, 0}; }
    void TickWindow(float seconds, uint32_t steps = 1) {
        for (uint32_t i = 0; i < steps; ++i) {
            FrameMsgRenderUpdate update = {seconds / float(steps)};
            Send(m_window, FRAME_MSG_RENDER_UPDATE, &update);
        }
    }
    MapWindowState& State() const {
        return *static_cast<MapWindowState*>(FrameGet(m_window)->m_classes[0].param);
    }
    MapCamera& Camera() const { return *State().camera; }
    Vector2 Target() const { return {Camera().damp.target[0], Camera().damp.target[1]}; }
    Vector2 MapPoint(const Vector2& world) const { return MapWorldToMapPixel(m_rect, world); }
    // A point of the window by its fractions across, from the screen's bottom-left corner.
    static Vector2 At(float fx, float fy) {
        return {kWindowPos.x + fx * kWindowSize.x, kWindowPos.y + fy * kWindowSize.y};
    }

    CCharCliFake m_char;
    CMissionCliFake m_mission;
    CAvFake m_av;
    CMapFake m_map;
    CGuildCliFake m_guild;
    CPartyCliFake m_party;
    CGmFake m_game;
    CGmCamFake m_gameCamera;
    MapRect m_rect = {};
    FrameId m_window = 0;
};

TEST_F(MapWindowTest, TheWheelAndTheMiddleDragZoomWithinOneToThreeAndAHalf) {
    Open();
    Wheel(At(0.5f, 0.5f), 240);
    EXPECT_FLOAT_EQ(m_game.mapZoom, 2.0f);
    Wheel(At(0.5f, 0.5f), 720);
    EXPECT_FLOAT_EQ(m_game.mapZoom, 3.5f);
    Wheel(At(0.5f, 0.5f), -2400);
    EXPECT_FLOAT_EQ(m_game.mapZoom, 1.0f);
    // The middle button dragged over half the height: one normalized unit, a quarter zoom step
    // (the whole height would be half a step).
    MouseMove(At(0.5f, 0.25f));
    MouseDown(At(0.5f, 0.25f), 1);
    MouseMove(At(0.5f, 0.75f));
    MouseUp(At(0.5f, 0.75f), 1);
    EXPECT_NEAR(m_game.mapZoom, 1.25f, 1e-4);
}

TEST_F(MapWindowTest, AfterADragAPlayerIsRecentredOnlyAtHisNextStepPastASecond) {
    const Vector2 start = {0, 0};
    Walk(start);
    Open();
    TickWindow(0.1f);
    EXPECT_NEAR(Target().x, MapPoint(start).x, 0.01f);
    // Dragged 100 pixels to the left: the view moves 100 map pixels to the right.
    MouseMove(At(0.5f, 0.5f));
    MouseDown(At(0.5f, 0.5f));
    EXPECT_EQ(State().dragging, 1u);
    MouseMove(At(0.25f, 0.5f));
    MouseUp(At(0.25f, 0.5f));
    EXPECT_EQ(State().dragging, 0u);
    const Vector2 panned = Target();
    EXPECT_NEAR(panned.x, MapPoint(start).x + 100, 0.01f);
    // Standing still, he is left where the drag put the view.
    TickWindow(3, 30);
    EXPECT_NEAR(Target().x, panned.x, 0.01f);
    // His next step brings the view back, gliding.
    Walk({960, 0});
    TickWindow(0.016f);
    EXPECT_NEAR(Target().x, MapPoint({960, 0}).x, 0.01f);
    TickWindow(0.016f);
    EXPECT_LT(std::fabs(Camera().damp.value[0] - Target().x), std::fabs(panned.x - Target().x));

    // A step during a drag holds the following back for a second after it.
    MouseMove(At(0.5f, 0.5f));
    MouseDown(At(0.5f, 0.5f));
    MouseMove(At(0.25f, 0.5f));
    Walk({1920, 0});
    TickWindow(0.016f);
    MouseUp(At(0.25f, 0.5f));
    const Vector2 held = Target();
    Walk({2880, 0});
    TickWindow(0.5f);
    EXPECT_NEAR(Target().x, held.x, 0.01f);
    TickWindow(0.6f);
    Walk({3840, 0});
    TickWindow(0.016f);
    EXPECT_NEAR(Target().x, MapPoint({3840, 0}).x, 0.01f);
}

TEST_F(MapWindowTest, TheCentreStaysInsideTheWorldAndAWiderViewIsPinnedToItsMiddle) {
    Open();
    MapCamera& camera = Camera();
    const MapRect& clamp = camera.clampRect;
    const Vector2 far = MapCameraClampCenter(camera, {-100000, 100000});
    EXPECT_FLOAT_EQ(far.x, float(clamp.x0) + kWindowSize.x / 2);
    EXPECT_FLOAT_EQ(far.y, float(clamp.y1) - kWindowSize.y / 2);
    camera.width = float(clamp.x1 - clamp.x0) + 10;
    const Vector2 pinned = MapCameraClampCenter(camera, {0, 0});
    EXPECT_FLOAT_EQ(pinned.x, float(clamp.x0 + clamp.x1) / 2);
}

TEST_F(MapWindowTest, DropsAndTheDragOverAnswerOnlyForPointsOfTheCurrentMap) {
    Walk({0, 0});
    Open();
    TickWindow(0.1f);
    std::vector<Vector2> drops;
    On(PROC_A, FRAME_MSG_CHILD_NOTIFY, [&](const FrameMsgHdr*, void* payload, void*) {
        const auto* note = static_cast<const FrameNotify*>(payload);
        if (note->notifyId == MAP_WINDOW_NOTIFY_DROP)
            drops.push_back(*reinterpret_cast<const Vector2*>(note->p1));
        return 0u;
    });
    // The window's middle shows the player's place, on the map.
    FrameDragMsg middle = {0, 0, 0, nullptr, 99, 0, 0};
    Send(m_window, FRAME_MSG_DRAG_OVER, &middle);
    EXPECT_EQ(middle.result, 1u);
    Send(m_window, FRAME_MSG_DROP, &middle);
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_NEAR(drops[0].x, 0, 1);
    EXPECT_NEAR(drops[0].y, 0, 1);
    middle.type = 5;
    middle.result = 99;
    Send(m_window, FRAME_MSG_DRAG_OVER, &middle);
    EXPECT_EQ(middle.result, 99u);   // another kind of drag is not answered
    // The map shrunk to its top-left corner (the conversion keeps its anchor): off the map.
    const RectF world = m_map.rect;
    m_map.rect = {world.x0, world.y1 - 96, world.x0 + 96, world.y1};
    middle.type = 0;
    Send(m_window, FRAME_MSG_DRAG_OVER, &middle);
    EXPECT_EQ(middle.result, 0u);
    Send(m_window, FRAME_MSG_DROP, &middle);
    EXPECT_EQ(drops.size(), 1u);
}

TEST_F(MapWindowTest, ADevelopersCtrlShiftPressWalksThereAndOthersDrag) {
    Walk({0, 0});
    Open();
    TickWindow(0.1f);
    const uint32_t ctrlShift = 2 | 4;
    MouseMove(At(0.5f, 0.5f));
    MouseDown(At(0.5f, 0.5f), 0, ctrlShift);
    MouseUp(At(0.5f, 0.5f), 0, ctrlShift);
    const auto walks = [this] {
        return std::count_if(m_char.calls.begin(), m_char.calls.end(), [](const std::string& call) {
            return call.rfind("move to ", 0) == 0;
        });
    };
    EXPECT_EQ(walks(), 0);
    m_mission.developer = true;
    MouseDown(At(0.5f, 0.5f), 0, ctrlShift);
    EXPECT_EQ(State().dragging, 0u);
    EXPECT_EQ(walks(), 1);
    MouseUp(At(0.5f, 0.5f), 0, ctrlShift);
}

TEST_F(MapWindowTest, TheLayersComeInOrderAndTheArrowNeedsAPlaceOnTheWorldMap) {
    Open();
    EXPECT_EQ(StubTakeCalls(), (std::vector<std::string>{"MapWindowMarkerLayerCreate"}));
    ASSERT_EQ(State().layers.size(), 1u);   // the view; the markers are not built yet
    auto drawn = [this] {
        GrFakeDdiTakeDrawn();
        FrameCacheDrawParams params = {0.016f, {0, 0, 1, 1}};
        Send(m_window, FRAME_MSG_CACHE_VIEWPORT, &params);
        GrDeviceFlush(m_device);
        const uint32_t arrow = Model(State().arrow)->GetId();
        uint32_t count = 0;
        for (const GrFakeDrawnItem& item : GrFakeDdiTakeDrawn())
            count += item.item.modelId == arrow;
        return count;
    };
    TickWindow(0.1f);
    EXPECT_EQ(drawn(), 1u);
    Camera().mapRect = {m_rect.x0, m_rect.y0, m_rect.x0, m_rect.y0};
    TickWindow(0.1f);
    EXPECT_EQ(drawn(), 0u);
}

TEST_F(MapWindowTest, TheFixedWindowShowsTheMapsMiddleAtScaleOne) {
    Walk({4800, 0});
    m_game.mapZoom = 3;
    Open(MAP_WINDOW_STYLE_FIXED);
    TickWindow(0.1f);
    EXPECT_FLOAT_EQ(Camera().GetZoom(), 1.0f);
    EXPECT_EQ(Camera().IsFloating(), 0u);
    EXPECT_NEAR(Target().x, float(m_rect.x0 + m_rect.x1) / 2, 0.01f);
    EXPECT_NEAR(Target().y, float(m_rect.y0 + m_rect.y1) / 2, 0.01f);
    Wheel(At(0.5f, 0.5f), 240);   // stored, but the fixed view keeps its scale
    EXPECT_FLOAT_EQ(Camera().GetZoom(), 1.0f);
}

}   // namespace
