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
#include "engine/controls/CtlText.h"
#include "engine/controls/CtlTextMl.h"
#include "engine/text/Text.h"
#include "qv/char/cli/tests/support/CharCliFake.h"
#include "qv/const/ConstChar.h"
#include "qv/ui/game/GmAgentName.h"
#include "qv/ui/game/agenttext/AtInt.h"
#include "qv/ui/game/agenttext/AtWnd.h"
#include "qv/ui/game/camera/tests/support/GmCamFake.h"

namespace {

// Makes real label frames under one view frame and judges them by their opacity, ideal sizes,
// child frames, texts and the flags in their CAtBase record. The agent view, camera and character
// client are fakes, so a test writes agent 5's position, flags or level straight into them and
// then sends the message, or runs the pass, that the label answers. SetUp has the preferences and
// the view ready before AtInitialize, and TearDown calls AtDestroy before the base fixture takes
// the frames down.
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
        // Every label here belongs to agent 5: Name puts it in the tag, and the party test maps
        // player 3 to it.
        m_views.valid.insert(5);
    }
    void TearDown() override {
        AtDestroy();
        FrameDrawTest::TearDown();
        CFrameFakeDecoder::Remove();
    }

    // The tag is a local and is gone once FrameCreate returns. Each name takes the same child id
    // under m_view, so a test destroys one name before it makes the next.
    FrameId Name(const char16_t* text, const char16_t* description = nullptr, int32_t depth = -6) {
        AgentTagMsg tag = {5, {1, 1}, text, depth, 0xffffffff, 0, 0, description, 0, 0};
        return FrameCreate(m_view, 0x100, 0x3000005, AtNameProc, &tag, nullptr);
    }
    static CAtBase& Of(FrameId name) {
        // The cast is unchecked: it holds only while the label's own class is entry 0 of the
        // frame's class list.
        return *static_cast<CAtBase*>(FrameGet(name)->m_classes[0].param);
    }

    CAvFake m_views;
    CGmCamFake m_camera;
    CCharCliFake m_client;
    FrameId m_view = 0;
};

TEST_F(AtNameTest, NamesFadeWithDistanceUnlessThePreferenceKeepsThemOpaque) {
    const FrameId name = Name(u"Wanderer");
    struct Case {
        float distance;
        float opacity;
    };
    // The middle value fits a fade that is linear in the squared distance between 1000 and 3000:
    // (4 - 1) / (9 - 1) = 0.375 of the way, and 1 - 0.375 * 0.45 = 0.83125. Past 3000 the opacity
    // stays at 0.55.
    for (const Case& c : {Case{500, 1}, Case{1000, 1}, Case{2000, 0.83125f}, Case{3000, 0.55f},
                          Case{6000, 0.55f}}) {
        m_views.agents[5].position = {c.distance, 0, 0};
        // Moving the fake agent tells the label nothing, so a tick is sent by hand. One tick of 16
        // ms must reach the final opacity, which rules out easing towards it over time.
        FrameMsgTick tick = {0.016f, 0.016f};
        Send(name, FRAME_MSG_TICK, &tick);
        EXPECT_NEAR(FrameGetOpacity(name), c.opacity, 1e-5) << c.distance;
    }
    // No tick follows the change, so the label has to react to the preference itself.
    PrefSetFlag(60, 1);   // fully opaque at once, whatever the distance
    EXPECT_FLOAT_EQ(FrameGetOpacity(name), 1);
    PrefSetFlag(60, 0);   // and fading again at once
    // The loop left the agent at 6000, hence the floor value.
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
    // The frame is 2 wider and 1 taller than its text line; the sums below reuse both margins.
    EXPECT_FLOAT_EQ(one.x, line.x + 2);
    EXPECT_FLOAT_EQ(one.y, line.y + 1);
    FrameDestroy(shortName);

    const std::u16string longText(120, u'W');
    const FrameId longName = Name(longText.c_str());
    const Vector2 wrapped = FrameGetIdealSizeUnbounded(longName);
    // 402 is the wrap width of 400 plus the margin of 2. The height check then proves that the
    // text took more than two lines and was not merely cut off.
    EXPECT_LE(wrapped.x, 402);
    EXPECT_GT(wrapped.y, 2 * line.y);
    FrameDestroy(longName);

    const FrameId described = Name(u"Wanderer", u"Level 3");
    const Vector2 two = FrameGetIdealSizeUnbounded(described);
    const Vector2 below = FrameGetIdealSizeUnbounded(FrameGetChild(described, 1));
    // Both lines' heights, 5 more for having a description, and the same 1 as for a name alone.
    EXPECT_FLOAT_EQ(two.y, line.y + below.y + 5 + 1);
    // An update without the description hides it again; a name not known yet is empty.
    AgentTagMsg tag = {5, {0, 0}, u"", -6, 0, 0, 0, nullptr, 0, 0};
    FrameMsgSend(described, AV_MSG_MARKER_UPDATE, &tag, nullptr);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(described, 1)));
    // The mask joins two flags, so this passes only when both are clear.
    EXPECT_FALSE(Of(described).m_flags & (AT_FLAG_BACKGROUND | AT_FLAG_CLICKABLE));
}

TEST_F(AtNameTest, DepthChoosesTheBackgroundAndStatusBit31TheMarker) {
    struct Case {
        int32_t depth;
        bool dark;
    };
    // The switch lies between -3 and -2, so these two cases pin the threshold from both sides.
    for (const Case& c : {Case{-6, false}, Case{-3, false}, Case{-2, true}, Case{0, true}}) {
        const FrameId name = Name(u"Wanderer", nullptr, c.depth);
        EXPECT_EQ((Of(name).m_flags & AT_FLAG_DARK) != 0, c.dark) << c.depth;
        FrameDestroy(name);
    }
    // Set before the label exists, because no status message has been sent when the marker is
    // first checked: the label must read the bit from the agent view as it is made.
    m_views.agents[5].flags = 0x80000000;
    const FrameId marked = Name(u"Wanderer");
    EXPECT_TRUE(Of(marked).m_flags & AT_FLAG_MARKED);
    EXPECT_TRUE(Of(marked).m_flags & AT_FLAG_HIDDEN);   // until the pass places it
    // The fake agent still has bit 31 set, so the marker can go only if the label believes the
    // message rather than asking the view again.
    AvMsgStatus status = {5, 0, 0x80000000};
    FrameMsgSend(marked, AV_MSG_STATUS, &status, nullptr);
    EXPECT_FALSE(Of(marked).m_flags & AT_FLAG_MARKED);

    // Placed by the pass, the name line sits on the anchor and the frame draws its background.
    m_views.agents[5].position = {0, 0, -1};
    // The pass clears AT_FLAG_HIDDEN, and the Update after it draws the label, so layer 0 is read
    // last.
    AtAvoidUpdate();
    Update();
    EXPECT_FALSE(Of(marked).m_flags & AT_FLAG_HIDDEN);
    EXPECT_FALSE(Layer(marked, 0).empty());
}

TEST_F(AtNameTest, APartyLabelNamesAPlayerAloneAndCountsAGroupBesideItsIcon) {
    m_client.playerAgents[3] = 5;
    m_client.playerNames[3] = u"Wanderer";
    // The words are the player, the size of the party and the colour. A size of 1 gives child 5,
    // the name; a larger one gives child 4, the count, and child 6, the icon.
    uint32_t alone[3] = {3, 1, 0xffffffff};
    const FrameId label = FrameCreate(m_view, 0x100, 0x4000005, AtPartyProc, alone, nullptr);
    const FrameId name = FrameGetChild(label, 5);
    ASSERT_TRUE(name);
    EXPECT_FALSE(FrameGetChild(label, 4));
    EXPECT_FALSE(FrameGetChild(label, 6));
    TArray<char16_t> coded;
    FrameMsgSend(FrameGetChild(name, 0), CTLTEXTML_MSG_GET_CODED_TEXT, nullptr, &coded);
    EXPECT_EQ(std::u16string(coded.Ptr()), u"Wanderer");
    EXPECT_EQ(Of(label).m_agent, 5u);
    // An exact comparison, so an extra flag fails as well as a missing one: 0x35 is 0x01 + 0x04 +
    // 0x10 + 0x20.
    EXPECT_EQ(Of(label).m_flags, 0x35u);   // background, over the head, clickable; hidden
    const Vector2 named = FrameGetIdealSizeUnbounded(name);
    EXPECT_FLOAT_EQ(FrameGetIdealSizeUnbounded(label).x, named.x + 4);
    FrameDestroy(label);

    uint32_t group[3] = {3, 4, 0xff00ffff};
    const FrameId leader = FrameCreate(m_view, 0x100, 0x4000005, AtPartyProc, group, nullptr);
    const FrameId count = FrameGetChild(leader, 4);
    ASSERT_TRUE(count);
    EXPECT_TRUE(FrameGetChild(leader, 6));
    EXPECT_FALSE(FrameGetChild(leader, 5));
    uint32_t colour = 0;
    FrameMsgSend(count, CTLTEXT_MSG_GET_COLOR, nullptr, &colour);
    EXPECT_EQ(colour, 0xff00ffffu);
    FrameMsgSend(count, CTLTEXT_MSG_GET_CODED_TEXT, nullptr, &coded);
    // The first 4 is the text's id and the second the party's size; the 0 ends the parameter list.
    EXPECT_EQ(std::u16string(coded.Ptr()),
              std::u16string(TextEncodeParams(4, TEXT_PARAM_NUM_FIRST, 4, 0)));
    const Vector2 counted = FrameGetIdealSizeUnbounded(count);
    const Vector2 whole = FrameGetIdealSizeUnbounded(leader);
    // The margin of 4 is the lone label's; the icon adds 17 to the width and keeps the height from
    // falling below 16 plus that margin.
    EXPECT_FLOAT_EQ(whole.x, counted.x + 17 + 4);
    EXPECT_FLOAT_EQ(whole.y, std::max(counted.y, 16.0f) + 4);
}

TEST_F(AtNameTest, TheProfessionLineNamesBothProfessionsAndTheLevelWhenThereAreAny) {
    struct Case {
        uint32_t primary, secondary;
        int32_t level;
        std::u16string want;
    };
    const std::u16string warrior = TextEncode(ConstCharGetProfessionAbbrevTextId(1));
    const std::u16string monk = TextEncode(ConstCharGetProfessionAbbrevTextId(3));
    // What is known picks the text: 826 for two professions, 825 for one, 705 for a level alone
    // and 1 for nothing. Parameters 10 and 11 carry the professions and 1 the level. A level of -1
    // drops its parameter but keeps the text, while a level alone needs 705.
    for (const Case& c :
         {Case{1, 3, 20, TextEncodeParams(826, 10, warrior.c_str(), 11, monk.c_str(), 1, 20, 0)},
          Case{1, 3, -1, TextEncodeParams(826, 10, warrior.c_str(), 11, monk.c_str(), 0)},
          Case{1, 0, 7, TextEncodeParams(825, 10, warrior.c_str(), 1, 7, 0)},
          Case{0, 0, 7, TextEncodeParams(705, 1, 7, 0)}, Case{0, 0, -1, TextEncode(1)},
          // A profession no table knows (from a server) counts as none.
          Case{1, 40, 3, TextEncodeParams(825, 10, warrior.c_str(), 1, 3, 0)},
          Case{99, 0, -1, TextEncode(1)}}) {
        SCOPED_TRACE(testing::Message() << c.primary << " " << c.secondary << " " << c.level);
        EXPECT_EQ(std::u16string(GmAgentProfessionText(c.primary, c.secondary, c.level)), c.want);
    }
    // Clears what the agent held, so the second profession is 0 and the lookup by id must give the
    // one-profession text.
    m_views.agents[5] = {};
    m_views.agents[5].professions[0] = 1;
    m_views.agents[5].level = 12;
    EXPECT_EQ(std::u16string(GmAgentProfessionTextById(5, true)),
              std::u16string(TextEncodeParams(825, 10, warrior.c_str(), 1, 12, 0)));
}

}   // namespace
