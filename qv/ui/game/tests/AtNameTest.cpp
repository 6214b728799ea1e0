// Names over agents: how far they fade, what the preference that keeps them opaque does at run
// time, their two lines' sizes and wrapping, the backgrounds their depth chooses and the marker of
// status bit 31.
#include <gtest/gtest.h>

#include <string>

#include "engine/frame/FrameBroadcast.h"
#include "engine/frame/tests/FrameDrawTestSupport.h"
#include "engine/frame/tests/FrameFakeDecoder.h"
#include "qv/agentview/AvBroadcast.h"
#include "qv/agentview/tests/support/AvFake.h"
#include "qv/pref/Pref.h"
#include "qv/pref/PrefInt.h"
#include "qv/ui/game/agenttext/AtInt.h"
#include "qv/ui/game/agenttext/AtWnd.h"
#include "qv/ui/game/camera/tests/support/GmCamFake.h"

namespace {

class AtNameTest : public FrameDrawTest {
protected:
    void SetUp() override {
        FrameDrawTest::SetUp();
        UseBuiltInFont();
        CFrameFakeDecoder::Install();   // a name decodes to itself, at once
        CFrameFakeDecoder::SetImmediate(true);
        PrefTestReset();
        PrefInitialize();
        m_view = Window(FRAME_ID_ROOT, PROC_A, {0, 0}, {800, 600});
        Update();
        AtInitialize();
        m_views.valid.insert(5);
    }
    void TearDown() override {
        AtDestroy();
        FrameDrawTest::TearDown();
        CFrameFakeDecoder::Remove();
    }

    FrameId Name(const char16_t* text, const char16_t* description = nullptr, int32_t depth = -6) {
        AgentTagMsg tag = {5, {1, 1}, text, depth, 0xffffffff, 0, 0, description, 0, 0};
        return FrameCreate(m_view, 0x100, 0x3000005, AtNameProc, &tag, nullptr);
    }
    static CAtBase& Of(FrameId name) {
        return *static_cast<CAtBase*>(FrameGet(name)->m_classes[0].param);
    }

    CAvFake m_views;
    CGmCamFake m_camera;
    FrameId m_view = 0;
};

TEST_F(AtNameTest, NamesFadeWithDistanceUnlessThePreferenceKeepsThemOpaque) {
    const FrameId name = Name(u"Wanderer");
    struct Case {
        float distance;
        float opacity;
    };
    for (const Case& c : {Case{500, 1}, Case{1000, 1}, Case{2000, 0.83125f}, Case{3000, 0.55f},
                          Case{6000, 0.55f}}) {
        m_views.agents[5].position = {c.distance, 0, 0};
        FrameMsgTick tick = {0.016f, 0.016f};
        Send(name, FRAME_MSG_TICK, &tick);
        EXPECT_NEAR(FrameGetOpacity(name), c.opacity, 1e-5) << c.distance;
    }
    PrefSetFlag(60, 1);   // fully opaque at once, whatever the distance
    EXPECT_FLOAT_EQ(FrameGetOpacity(name), 1);
    PrefSetFlag(60, 0);   // and fading again at once
    EXPECT_FLOAT_EQ(FrameGetOpacity(name), 0.55f);
    // A name made while the preference is set starts opaque.
    PrefSetFlag(60, 1);
    FrameDestroy(name);
    EXPECT_FLOAT_EQ(FrameGetOpacity(Name(u"Wanderer")), 1);
}

TEST_F(AtNameTest, ALongNameWrapsAt400AndTheDescriptionAddsItsLineBelow) {
    const FrameId shortName = Name(u"Wanderer");
    const Vector2 one = FrameGetIdealSizeUnbounded(shortName);
    const Vector2 line = FrameGetIdealSizeUnbounded(FrameGetChild(shortName, 0));
    EXPECT_FLOAT_EQ(one.x, line.x + 2);
    EXPECT_FLOAT_EQ(one.y, line.y + 1);
    FrameDestroy(shortName);

    const std::u16string longText(120, u'W');
    const FrameId longName = Name(longText.c_str());
    const Vector2 wrapped = FrameGetIdealSizeUnbounded(longName);
    EXPECT_LE(wrapped.x, 402);
    EXPECT_GT(wrapped.y, 2 * line.y);
    FrameDestroy(longName);

    const FrameId described = Name(u"Wanderer", u"Level 3");
    const Vector2 two = FrameGetIdealSizeUnbounded(described);
    const Vector2 below = FrameGetIdealSizeUnbounded(FrameGetChild(described, 1));
    EXPECT_FLOAT_EQ(two.y, line.y + below.y + 5 + 1);
    // An update without the description hides it again.
    AgentTagMsg tag = {5, {0, 0}, u"Wanderer", -6, 0, 0, 0, nullptr, 0, 0};
    FrameMsgSend(described, AV_MSG_MARKER_UPDATE, &tag, nullptr);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(described, 1)));
    EXPECT_FLOAT_EQ(FrameGetIdealSizeUnbounded(described).y, one.y);
    EXPECT_FALSE(Of(described).m_flags & (AT_FLAG_BACKGROUND | AT_FLAG_CLICKABLE));
}

TEST_F(AtNameTest, DepthChoosesTheBackgroundAndStatusBit31TheMarker) {
    struct Case {
        int32_t depth;
        bool dark;
    };
    for (const Case& c : {Case{-6, false}, Case{-3, false}, Case{-2, true}, Case{0, true}}) {
        const FrameId name = Name(u"Wanderer", nullptr, c.depth);
        EXPECT_EQ((Of(name).m_flags & AT_FLAG_DARK) != 0, c.dark) << c.depth;
        FrameDestroy(name);
    }
    m_views.agents[5].flags = 0x80000000;
    const FrameId marked = Name(u"Wanderer");
    EXPECT_TRUE(Of(marked).m_flags & AT_FLAG_MARKED);
    EXPECT_TRUE(Of(marked).m_flags & AT_FLAG_HIDDEN);   // until the pass places it
    AvMsgStatus status = {5, 0, 0x80000000};
    FrameMsgSend(marked, AV_MSG_STATUS, &status, nullptr);
    EXPECT_FALSE(Of(marked).m_flags & AT_FLAG_MARKED);

    // Placed by the pass, the name line sits on the anchor and the frame draws its background.
    m_views.agents[5].position = {0, 0, -1};
    AtAvoidUpdate();
    Update();
    EXPECT_FALSE(Of(marked).m_flags & AT_FLAG_HIDDEN);
    EXPECT_FALSE(Layer(marked, 0).empty());
}

}   // namespace
