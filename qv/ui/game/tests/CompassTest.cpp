// The compass: its proportions and square disc, world and frame points, the face's dial turning
// with the camera (or not, with north fixed), the placed flags it reports, and when it wants the
// hero-flag ring.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/frame/FrameInt.h"
#include "engine/gr/GrModelInt.h"
#include "platform/stub/Stub.h"
#include "qv/agentview/tests/support/AvFake.h"
#include "qv/char/cli/tests/support/CharCliFake.h"
#include "qv/mission/tests/support/MissionCliFake.h"
#include "qv/party/cli/tests/support/PartyCliFake.h"
#include "qv/pref/tests/support/PrefFake.h"
#include "qv/ui/controls/tests/UiCtlTestFixture.h"
#include "qv/ui/game/camera/tests/support/GmCamFake.h"
#include "qv/ui/game/compass/CompassInt.h"
#include "qv/ui/game/compass/CompassWnd.h"

namespace {

constexpr float INF = std::numeric_limits<float>::infinity();
constexpr uint32_t FACE_LAYER = 5;

TEST(CompassGeometry, ProposedSizesKeepTheAspectAndTheDiscStaysSquare) {
    struct Case {
        Vector2 proposed, taken;
    };
    for (const Case& c : {Case{{200, 300}, {200, 220}}, Case{{300, 200}, {181.818f, 200}},
                          Case{{200, 220}, {200, 220}}}) {
        SCOPED_TRACE(testing::Message() << c.proposed.x << " x " << c.proposed.y);
        const Vector2 taken = CompassProposeSize(c.proposed.x, c.proposed.y);
        EXPECT_NEAR(taken.x, c.taken.x, 0.01f);
        EXPECT_NEAR(taken.y, c.taken.y, 0.01f);
    }
    // Whatever the frame, the disc is a square at its top left: a tall frame's disc does not
    // run past the frame's right edge.
    for (const Vector2 size : {Vector2{200, 300}, Vector2{300, 200}, Vector2{200, 220}}) {
        const RectF rect = CompassRectFromSize(size.x, size.y);
        SCOPED_TRACE(testing::Message() << size.x << " x " << size.y);
        EXPECT_FLOAT_EQ(rect.x1 - rect.x0, rect.y1 - rect.y0);
        EXPECT_LE(rect.x1, size.x);
        EXPECT_EQ(rect.x0, 0);
        EXPECT_EQ(rect.y1, size.y);
    }
    const RectF tall = CompassRectFromSize(200, 300);
    EXPECT_FLOAT_EQ(tall.y0, 100);
    EXPECT_FLOAT_EQ(tall.x1, 200);
}

TEST(CompassGeometry, WorldPointsTurnWithTheDirectionAndComeBack) {
    const RectF rect = {0, 20, 200, 220};
    const Vector2 centre = {1000, -2000};
    struct Case {
        Vector2 direction, world, frame;
    };
    // The range circle (4500 units) lies at 0.40625 of the side from the middle (100, 120).
    for (const Case& c :
         {Case{{0, 1}, {1000, 2500}, {100, 201.25f}}, Case{{0, 1}, {5500, -2000}, {181.25f, 120}},
          Case{{1, 0}, {5500, -2000}, {100, 201.25f}},   // looking along +x
          Case{{1, 0}, {1000, 2500}, {18.75f, 120}}}) {
        SCOPED_TRACE(testing::Message() << c.direction.x << "," << c.direction.y << " " << c.world.x
                                        << "," << c.world.y);
        const Vector2 frame = CompassWorldToFrame(rect, centre, c.direction, c.world);
        EXPECT_NEAR(frame.x, c.frame.x, 0.01f);
        EXPECT_NEAR(frame.y, c.frame.y, 0.01f);
        const Vector2 back = CompassFrameToWorld(rect, centre, c.direction, frame);
        EXPECT_NEAR(back.x, c.world.x, 0.5f);
        EXPECT_NEAR(back.y, c.world.y, 0.5f);
    }
}

class CompassTest : public UiCtlTest {
protected:
    void SetUp() override {
        UiCtlTest::SetUp();
        m_mission.map = 1;
        (void)StubTakeCalls();
    }
    void TearDown() override {
        if (m_compass)
            FrameDestroy(m_compass);
        (void)StubTakeCalls();
        UiCtlTest::TearDown();
    }
    void Open() {
        m_compass = Window(m_parent, CompassProc, {500, 300}, {200, 220});
        Update();
    }
    HGrModel Face() const {
        const auto& layer = Layer(m_compass, FACE_LAYER);
        return layer.empty() ? nullptr : layer[0];
    }
    // The dial's texture rows (Dy, Dx) and (Dx, -Dy), halved.
    Vector2 DialDirection() const {
        const GrMatrix& dial = Model(Face())->m_textureB[0];
        return {dial.m[0][1] * 2, dial.m[0][0] * 2};
    }
    uint32_t Ask(uint32_t msg, uint32_t word = 0) const {
        uint32_t answer = 0xFFFF;
        FrameMsgSend(m_compass, msg, FrameMsgWord(word), &answer);
        return answer;
    }
    // The compass's hero-flag ring, from its state record.
    CompassAiControl* Ring() const {
        for (const FrameClass& frameClass : FrameGet(m_compass)->m_classes) {
            if (frameClass.proc == CompassProc)
                return static_cast<CompassState*>(frameClass.param)->aiControl;
        }
        return nullptr;
    }
    // The frame system's per-frame update.
    void PerFrame() {
        FrameMsgRenderUpdate update = {0.016f};
        Send(m_compass, FRAME_MSG_RENDER_UPDATE, &update);
    }

    CAvFake m_av;
    CCharCliFake m_char;
    CMissionCliFake m_mission;
    CPartyCliFake m_party;
    CPrefFake m_prefs;
    CGmCamFake m_camera;
    FrameId m_compass = 0;
};

TEST_F(CompassTest, TheDialTurnsWithTheCameraUnlessNorthIsFixed) {
    m_camera.direction = {0.6f, 0.8f, -0.5f};
    Open();
    ASSERT_NE(Face(), nullptr);
    EXPECT_NEAR(DialDirection().x, 0.6f, 1e-5f);
    EXPECT_NEAR(DialDirection().y, 0.8f, 1e-5f);
    // The fixed layers stay upright whatever the camera does.
    const GrMatrix& fixed = Model(Face())->m_textureB[1];
    EXPECT_FLOAT_EQ(fixed.m[0][0], 0.5f);
    EXPECT_FLOAT_EQ(fixed.m[1][1], -0.5f);

    // Looking straight down keeps the last direction.
    m_camera.direction = {0.01f, 0.02f, -1};
    PerFrame();
    EXPECT_NEAR(DialDirection().x, 0.6f, 1e-5f);
    m_camera.direction = {-1, 0, 0};
    PerFrame();
    EXPECT_NEAR(DialDirection().x, -1, 1e-5f);

    m_prefs.flags[92] = 1;
    PerFrame();
    EXPECT_NEAR(DialDirection().x, 0, 1e-5f);
    EXPECT_NEAR(DialDirection().y, 1, 1e-5f);
}

TEST_F(CompassTest, ReportsTheArmedFlagAndWhichFlagsArePlaced) {
    m_char.heroes.resize(2);
    for (CharCliHeroActive& hero : m_char.heroes)
        hero.x = hero.y = INF;
    m_char.heroes[1].x = 10;
    m_char.heroes[1].y = 20;
    Open();
    EXPECT_EQ(Ask(COMPASS_MSG_IS_ARMED), 0u);
    EXPECT_EQ(Ask(COMPASS_MSG_GET_ARMED), COMPASS_NO_FLAG);
    // Flag 0 is the party flag, 1.. the heroes' in the client's order; a hero that is not
    // there has no flag.
    EXPECT_EQ(Ask(COMPASS_MSG_IS_PLACED, 0), 0u);
    EXPECT_EQ(Ask(COMPASS_MSG_IS_PLACED, 1), 0u);
    EXPECT_EQ(Ask(COMPASS_MSG_IS_PLACED, 2), 1u);
    EXPECT_EQ(Ask(COMPASS_MSG_IS_PLACED, 3), 0u);
    m_char.partyFlag = {5, 5, 0, 0};
    EXPECT_EQ(Ask(COMPASS_MSG_IS_PLACED, 0), 1u);
}

TEST_F(CompassTest, WantsTheHeroFlagRingOnlyOnExplorableMapsWithHeroesOrHenchmen) {
    struct Case {
        const char* name;
        uint32_t map;
        size_t heroes;
        bool leader;
        uint32_t henchmen;
        bool wanted;
    };
    for (const Case& c :
         {Case{"outpost", 0, 2, true, 3, false}, Case{"heroes", 1, 1, false, 0, true},
          Case{"leader with henchmen", 1, 0, true, 2, true},
          Case{"member with henchmen", 1, 0, false, 2, false},
          Case{"alone", 1, 0, true, 0, false}}) {
        SCOPED_TRACE(c.name);
        m_mission.map = c.map;
        m_char.heroes.assign(c.heroes, CharCliHeroActive{});
        m_party.leader = c.leader;
        m_party.henchmen = c.henchmen;
        Open();
        EXPECT_EQ(Ring() != nullptr, c.wanted);
        FrameDestroy(m_compass);
        m_compass = 0;
    }
}

TEST(CompassRing, ButtonImagesFollowTheirState) {
    struct Case {
        uint32_t button;
        bool hovered, armed, placed, available;
        uint32_t image;
    };
    for (const Case& c :
         {Case{3, false, false, false, false, 23}, Case{1, true, false, true, true, 13},
          Case{2, true, false, false, true, 6}, Case{0, false, true, false, true, 16},
          Case{2, false, false, true, true, 10}, Case{1, false, false, false, true, 1}}) {
        SCOPED_TRACE(c.image);
        EXPECT_EQ(CompassAiControlButtonImage(c.button, c.hovered, c.armed, c.placed, c.available),
                  c.image);
    }
    EXPECT_EQ(CompassAiControlClearImage(false, true), 26u);
    EXPECT_EQ(CompassAiControlClearImage(true, false), 24u);
    EXPECT_EQ(CompassAiControlClearImage(true, true), 25u);
}

// The compass of 200 x 220 with two heroes: the ring's square is the frame's lower 200 x 200.
class CompassRingTest : public CompassTest {
protected:
    void SetUp() override {
        CompassTest::SetUp();
        m_char.heroes.assign(2, CharCliHeroActive{});
        for (uint32_t i = 0; i < 2; ++i) {
            m_char.heroes[i].agent = 40 + i;
            m_char.heroes[i].x = m_char.heroes[i].y = INF;
        }
        Open();
    }
    // A point on the ring's band whose angle has this cosine.
    static Vector2 OnBand(float cosine) {
        const float r = 0.42f;
        return {100 + 200 * r * cosine, 100 - 200 * r * std::sqrt(1 - cosine * cosine)};
    }
    void Drop(const Vector2& point, uint32_t modifiers = 0) {
        uint32_t accepted = 0;
        FrameDragMsg drop = {point.x,   point.y, 0, nullptr, reinterpret_cast<uintptr_t>(&accepted),
                             modifiers, 0};
        Send(m_compass, FRAME_MSG_DROP, &drop);
    }
    uint32_t Armed() const { return Ask(COMPASS_MSG_GET_ARMED); }
    void Key(uint32_t flag) { Send(m_compass, COMPASS_MSG_FLAG_KEY, FrameMsgWord(flag)); }
};

TEST_F(CompassRingTest, TwoHeroesLeaveTheThirdButtonUnavailableAndNothingToClear) {
    uint32_t images[COMPASS_RING_IMAGES];
    CompassAiControlImages(Ring(), m_compass, images);
    EXPECT_EQ(images[0], 0u);
    EXPECT_EQ(images[2], 2u);
    EXPECT_EQ(images[3], 23u);
    EXPECT_EQ(images[4], 26u);
    // The clear button picks nothing while no flag is placed; a placed one makes it pick.
    uint32_t clear = 1, refused = 1;
    EXPECT_EQ(CompassAiControlPick(Ring(), m_compass, OnBand(0.75f), &clear, &refused), 8u);
    EXPECT_EQ(clear, 0u);
    m_char.heroes[1].x = m_char.heroes[1].y = 5;
    CompassAiControlPick(Ring(), m_compass, OnBand(0.75f), &clear, &refused);
    EXPECT_EQ(clear, 1u);
    EXPECT_EQ(refused, 0u);
    // The third hero's button is refused; the upper half of the band is no button.
    EXPECT_EQ(CompassAiControlPick(Ring(), m_compass, OnBand(0.5f), &clear, &refused), 3u);
    EXPECT_EQ(refused, 1u);
    EXPECT_FALSE(CompassAiControlHitTest(Ring(), {100 + 84, 100 + 1}));
    EXPECT_TRUE(CompassAiControlHitTest(Ring(), OnBand(0)));
}

TEST_F(CompassRingTest, AFlagKeyArmsAfterAFifthOfASecondAndADoublePressClears) {
    Key(2);
    Step(100);
    EXPECT_EQ(Armed(), 8u);
    Step(150);
    EXPECT_EQ(Armed(), 2u);
    // The same key again cancels the placing.
    Key(2);
    Step(250);
    EXPECT_EQ(Armed(), 8u);
    // A double press of a placed flag clears it: nothing is armed after the timer.
    m_char.heroes[1].x = m_char.heroes[1].y = 5;
    Key(2);
    Step(50);
    Key(2);
    Step(300);
    EXPECT_EQ(Armed(), 8u);
    // A flag without a hero does nothing.
    Key(3);
    Step(300);
    EXPECT_EQ(Armed(), 8u);
}

TEST_F(CompassRingTest, DroppingOnAButtonArmsItAndOnItsOwnButtonUnarms) {
    Drop(OnBand(0));   // hero 1
    EXPECT_EQ(Armed(), 1u);
    Drop(OnBand(0.2f));   // hero 2
    EXPECT_EQ(Armed(), 2u);
    Drop(OnBand(0.2f));
    EXPECT_EQ(Armed(), 8u);
}

TEST_F(CompassTest, InAnOutpostFlagKeysDoNothing) {
    m_char.heroes.assign(2, CharCliHeroActive{});
    m_mission.map = 0;
    Open();
    Send(m_compass, COMPASS_MSG_FLAG_KEY, FrameMsgWord(1));
    Step(300);
    EXPECT_EQ(Ask(COMPASS_MSG_GET_ARMED), 8u);
}

}   // namespace
