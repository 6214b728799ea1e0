// The texts over agents: where a text goes on the screen, how the avoidance pass stacks the ones
// that overlap, how floating texts step aside, and what clicks and hovers on a text tell the game
// view. The camera is fixed: identity view and projection, so an agent at (x, y, -1) with no
// height stands at (x, y) of the screen (the default anchor lies 2 units lower, at w = 1).
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "engine/frame/FrameBroadcast.h"
#include "engine/gr/GrTrans.h"
#include "engine/frame/tests/FrameDrawTestSupport.h"
#include "qv/agentview/tests/support/AvFake.h"
#include "qv/ui/game/agenttext/AtInt.h"
#include "qv/ui/game/agenttext/AtWnd.h"
#include "qv/ui/game/msg/GmBroadcast.h"

namespace {

Vector2 s_boxSize = {20, 10};          // what every test text measures
std::map<FrameId, CAtBase*> s_texts;   // the live test texts by frame

// An avoiding text of a fixed size for the agent of its create parameter.
class CBox : public CAtAvoid {
public:
    using CAtAvoid::CAtAvoid;
    uint32_t Handle(const FrameMsgHdr* hdr, void* payload, void* out) override {
        if (hdr->msgId == FRAME_MSG_CREATE) {
            m_agent = FrameMsgValue(*static_cast<void**>(payload));
            s_texts[hdr->frameId] = this;
            Hide();
        } else if (hdr->msgId == FRAME_MSG_DESTROY) {
            s_texts.erase(hdr->frameId);
        } else if (hdr->msgId == FRAME_MSG_IDEAL_SIZE) {
            *static_cast<FrameMsgIdealSize*>(payload)->size = s_boxSize;
            return 0;
        }
        return HandleBase(hdr, payload, out);
    }
};

uint32_t BoxProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return AtClassProc<CBox>(hdr, payload, out);
}

class AtBaseTest : public FrameDrawTest {
protected:
    void SetUp() override {
        FrameDrawTest::SetUp();
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        m_view = Window(FRAME_ID_ROOT, PROC_A, {0, 0}, {800, 600});
        Update();
        AtInitialize();
        s_boxSize = {20, 10};
    }
    void TearDown() override {
        AtDestroy();
        EXPECT_EQ(AtAvoidCount(), 0);
        FrameDrawTest::TearDown();
    }

    // A text over agent `agent` standing at screen point (x, y) of -1..1.
    FrameId Text(uint32_t agent, float x, float y) {
        Stand(agent, x, y);
        return FrameCreate(m_view, 0, 0x3000000 + agent, BoxProc, FrameMsgWord(agent), nullptr);
    }
    void Stand(uint32_t agent, float x, float y) {
        m_views.valid.insert(agent);
        m_views.agents[agent].position = {x, y, -1};   // the anchor, 2 lower, sits at w = 1
    }
    static CAtBase& Of(FrameId text) { return *s_texts.at(text); }
    static Vector2 Position(FrameId text) {
        Vector2 pos;
        FrameGetPosSize(text, &pos, nullptr, nullptr, nullptr);
        return pos;
    }

    CAvFake m_views;
    FrameId m_view = 0;
};

TEST_F(AtBaseTest, ATextCentresOnItsAgentAndStaysOneUnitInsideEitherEdge) {
    struct Case {
        float x;
        float wantX0;
    };
    // The rectangle is the size plus 3: 23 x 13 around the anchor.
    for (const Case& c : {Case{0.0f, 400 - 11.5f}, Case{1.0f, 799 - 23.0f}, Case{-1.0f, 1.0f},
                          Case{-0.99f, 1.0f}}) {
        SCOPED_TRACE(c.x);
        const FrameId text = Text(1, c.x, 0.0f);
        AtAvoidUpdate();
        Update();
        EXPECT_FALSE(Of(text).m_flags & AT_FLAG_HIDDEN);
        EXPECT_TRUE(FrameIsShown(text));
        ExpectRectF(Of(text).m_rect, {c.wantX0, 300 - 6.5f, c.wantX0 + 23, 300 + 6.5f});
        EXPECT_FLOAT_EQ(Position(text).x, c.wantX0);
        FrameDestroy(text);
    }
}

TEST_F(AtBaseTest, ATextHidesWhileItsAgentIsGoneOrBehindTheCameraAndComesBack) {
    const FrameId text = Text(1, 0.5f, 0.5f);
    AtAvoidUpdate();
    ASSERT_TRUE(FrameIsShown(text));
    struct Case {
        const char* what;
        Vector3 position;
        bool valid;
        bool shown;
    };
    for (const Case& c :
         {Case{"behind", {0.5f, 0.5f, -5}, true, false}, Case{"back", {0.5f, 0.5f, -1}, true, true},
          Case{"beside", {3.0f, 0.5f, -1}, true, false},
          Case{"above", {0.5f, -1.5f, -1}, true, false},
          Case{"back again", {0.5f, 0.5f, -1}, true, true},
          Case{"no view", {0.5f, 0.5f, -1}, false, false}}) {
        SCOPED_TRACE(c.what);
        m_views.agents[1].position = c.position;
        if (!c.valid)
            m_views.valid.erase(1);
        AtAvoidUpdate();
        EXPECT_EQ(FrameIsShown(text), c.shown);
        EXPECT_EQ((Of(text).m_flags & AT_FLAG_HIDDEN) == 0, c.shown);
    }
}

TEST_F(AtBaseTest, TextsAtOnePlaceStackOntoEachOthersTopsInCreationOrder) {
    const FrameId first = Text(1, 0, 0);
    const FrameId second = Text(2, 0, 0);
    const FrameId third = Text(3, 0, 0);
    for (int frame = 0; frame < 2; ++frame) {   // the next frame's pass starts over alike
        AtAvoidUpdate();
        Update();
        EXPECT_FLOAT_EQ(Of(first).m_rect.y0, 293.5f);
        EXPECT_FLOAT_EQ(Of(second).m_rect.y0, Of(first).m_rect.y1);
        EXPECT_FLOAT_EQ(Of(third).m_rect.y0, Of(second).m_rect.y1);
        EXPECT_FLOAT_EQ(Position(third).y, 293.5f + 2 * 13);
    }
    // A text lower on the screen is placed first: the one made last lifts the others.
    m_views.agents[3].position.y = -0.01f;
    AtAvoidUpdate();
    EXPECT_FLOAT_EQ(Of(first).m_rect.y0, Of(third).m_rect.y1);
    EXPECT_FLOAT_EQ(Of(second).m_rect.y0, Of(first).m_rect.y1);
}

TEST_F(AtBaseTest, TextsThatOnlyTouchOrAreHiddenMoveNothing) {
    s_boxSize = {47, 10};   // 50 wide: agents 0.125 apart touch
    const FrameId left = Text(1, 0, 0);
    const FrameId right = Text(2, 0.125f, 0);
    const FrameId hidden = Text(3, 0.06f, 0.01f);
    m_views.agents[3].position.z = -5;   // behind the camera
    AtAvoidUpdate();
    EXPECT_FLOAT_EQ(Of(left).m_rect.x1, Of(right).m_rect.x0);
    EXPECT_FLOAT_EQ(Of(left).m_rect.y0, 293.5f);
    EXPECT_FLOAT_EQ(Of(right).m_rect.y0, 293.5f);
    EXPECT_FALSE(FrameIsShown(hidden));
    // Shown again, it lies over both and is lifted onto them.
    m_views.agents[3].position.z = -1;
    AtAvoidUpdate();
    EXPECT_FLOAT_EQ(Of(left).m_rect.y0, 293.5f);
    EXPECT_FLOAT_EQ(Of(hidden).m_rect.y0, Of(left).m_rect.y1);
}

TEST_F(AtBaseTest, FloatingTextsStepAsideRightAndLeftByTurnsWithTheirGap) {
    for (const float gap : {4.0f, 10.0f}) {
        SCOPED_TRACE(gap);
        AtDestroy();
        AtInitialize();
        CAtFloating texts[3] = {CAtFloating(0), CAtFloating(0), CAtFloating(0)};
        for (CAtFloating& text : texts) {
            text.m_rect = {100, 100, 120, 110};
            text.FloatJoin(gap);
        }
        EXPECT_FLOAT_EQ(texts[0].m_offset.x, 0);    // nothing to step aside from
        EXPECT_FLOAT_EQ(texts[1].m_rect.x0, 120);   // right, off the first
        EXPECT_FLOAT_EQ(texts[1].m_offset.x, 20 + gap);
        EXPECT_FLOAT_EQ(texts[2].m_rect.x0, 80);   // left, off the first
        EXPECT_FLOAT_EQ(texts[2].m_offset.x, -20 - gap);
    }
}

TEST_F(AtBaseTest, AClickableTextSelectsItsAgentAndTellsTheHover) {
    std::vector<UiMsgGameSelect> selects;
    std::vector<uint32_t> hovers;
    const FrameId listener = Make(FRAME_ID_ROOT, PROC_B);
    FrameMsgRegister(listener, GM_MSG_SELECT_AGENT);
    FrameMsgRegister(listener, GM_MSG_HOVER_NAME);
    On(PROC_B, GM_MSG_SELECT_AGENT, [&](const FrameMsgHdr*, void* payload, void*) {
        selects.push_back(*FrameBroadcastRead<GM_MSG_SELECT_AGENT>(payload));
        return 0u;
    });
    On(PROC_B, GM_MSG_HOVER_NAME, [&](const FrameMsgHdr*, void* payload, void*) {
        hovers.push_back(FrameBroadcastRead<GM_MSG_HOVER_NAME>(payload));
        return 0u;
    });
    const FrameId text = Text(7, 0, 0);
    FrameMouseMsg mouse = {};
    uint32_t result = 9;
    FrameMsgHitTest hit = {1, 1, 20, 10, &result};
    Send(text, FRAME_MSG_CLIENT_HIT, &hit);
    EXPECT_EQ(result, 0u);   // not clickable: the mouse passes through
    Send(text, FRAME_MSG_MOUSE_DOWN, &mouse);
    Send(text, FRAME_MSG_MOUSE_OVER, FrameMsgWord(1));
    EXPECT_TRUE(selects.empty());
    EXPECT_TRUE(hovers.empty());

    Of(text).m_flags |= AT_FLAG_CLICKABLE;
    Send(text, FRAME_MSG_CLIENT_HIT, &hit);
    EXPECT_EQ(result, 1u);
    Send(text, FRAME_MSG_MOUSE_DOWN, &mouse);
    mouse.doubleClick = 1;
    Send(text, FRAME_MSG_MOUSE_DOWN, &mouse);
    Send(text, FRAME_MSG_MOUSE_OVER, FrameMsgWord(1));
    Send(text, FRAME_MSG_MOUSE_OVER, FrameMsgWord(0));
    ASSERT_EQ(selects.size(), 2u);
    EXPECT_EQ(selects[0].flags, 2u);
    EXPECT_EQ(selects[1].flags, 3u);
    EXPECT_EQ(selects[1].id, 7u);
    EXPECT_EQ(hovers, (std::vector<uint32_t>{7, 0}));

    // With a shown description under the name line only the name line takes the mouse.
    On(PROC_C, FRAME_MSG_IDEAL_SIZE, [](const FrameMsgHdr*, void* payload, void*) {
        *static_cast<FrameMsgIdealSize*>(payload)->size = {30, 12};
        return 0u;
    });
    Make(text, PROC_C, 0);
    Make(text, PROC_C, 1);
    struct Case {
        float x, y;
        uint32_t want;
    };
    for (const Case& c : {Case{5, 35, 1}, Case{39, 19, 1}, Case{40, 35, 0}, Case{5, 18, 0}}) {
        hit = {c.x, c.y, 60, 40, &result};
        Send(text, FRAME_MSG_CLIENT_HIT, &hit);
        EXPECT_EQ(result, c.want) << c.x << " " << c.y;
    }
    m_views.valid.erase(7);   // a text of a gone agent selects nothing
    Send(text, FRAME_MSG_MOUSE_DOWN, &mouse);
    EXPECT_EQ(selects.size(), 2u);
}

}   // namespace
