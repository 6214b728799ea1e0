// The skill card, statistic, progress and tooltip: which costs a skill shows, the drag a card
// starts only when its parent allows it, the progress's wide and narrow layouts, and the texts
// the card and tooltip rebuild on the broadcasts that concern them.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "base/rtl/Prop.h"
#include "base/rtl/Rand.h"
#include "base/testing/TestFiles.h"
#include "engine/controls/CtlText.h"
#include "engine/controls/CtlTextMl.h"
#include "engine/controls/CtlView.h"
#include "engine/frame/tests/FrameDrawTestSupport.h"
#include "engine/frame/tests/FrameFakeDecoder.h"
#include "qv/agentview/tests/support/AvFake.h"
#include "qv/char/cli/CharCliBroadcast.h"
#include "qv/char/cli/tests/support/CharCliFake.h"
#include "qv/const/Const.h"
#include "qv/const/ConstSkill.h"
#include "qv/item/tests/support/ItemCliFake.h"
#include "qv/mission/tests/support/MissionCliFake.h"
#include "qv/net/cli/GcAuthMsg.h"
#include "qv/pref/Pref.h"
#include "qv/pref/tests/support/PrefFake.h"
#include "qv/ui/game/tests/GmSkillRows.h"
#include "qv/ui/game/controls/GmCtlSkillCard.h"
#include "qv/ui/game/controls/GmCtlSkillImage.h"
#include "qv/ui/game/controls/GmSkillHelpers.h"
#include "qv/ui/game/controls/GmTipSkill.h"

namespace gmskillcard_test {
namespace {

constexpr uint32_t PLAYER = 5;

// Works for the one-line and the multi-line text control, since the caller passes the message that
// asks for the coded text. The empty case is split off because an empty array need not have a
// pointer that a string can be built from.
std::u16string Coded(FrameId text, uint32_t msg) {
    TArray<char16_t> coded;
    FrameMsgSend(text, msg, nullptr, &coded);
    return coded.Count() ? std::u16string(coded.Ptr()) : std::u16string();
}

TEST(GmSkillStatKinds, ACardShowsEachCostItsSkillHasInItsPlace) {
    // One past the last kind, used as the mark for an empty place.
    constexpr uint32_t NONE = GM_SKILL_STAT_KINDS;
    // Skills are chosen by their properties instead of by id, so each expectation rests on a
    // condition stated here. This row has to have all four costs, one for each place on the card.
    const uint32_t energy = FindSkill([](const ConstSkillData& row) {
        return ConstSkillGetEnergy(row.energyIndex) && row.activation != 0 && row.recharge &&
               row.recharge != 0x7FFFFFFF && row.upkeep[0] == SKILL_UPKEEP_ENERGY;
    });
    uint32_t kinds[4];
    GmSkillStatGetKinds(energy, kinds);
    EXPECT_EQ(std::vector<uint32_t>(kinds, kinds + 4),
              (std::vector<uint32_t>{GM_SKILL_STAT_ENERGY, GM_SKILL_STAT_ACTIVATION,
                                     GM_SKILL_STAT_RECHARGE, GM_SKILL_STAT_UPKEEP}));
    // The first and last places are shared: adrenaline takes energy's place and sacrifice takes
    // upkeep's. The third place is not checked, since this condition says nothing about the
    // recharge.
    const uint32_t adrenaline = FindSkill([](const ConstSkillData& row) {
        return row.adrenaline && row.activation == 0 && row.healthSacrifice;
    });
    GmSkillStatGetKinds(adrenaline, kinds);
    EXPECT_EQ(kinds[0], uint32_t(GM_SKILL_STAT_ADRENALINE));
    EXPECT_EQ(kinds[1], NONE);
    EXPECT_EQ(kinds[3], uint32_t(GM_SKILL_STAT_SACRIFICE));
    // A recharge that never ends shows none.
    const uint32_t never =
        FindSkill([](const ConstSkillData& row) { return row.recharge == 0x7FFFFFFF; });
    GmSkillStatGetKinds(never, kinds);
    EXPECT_EQ(kinds[2], NONE);
}

// The clients the skill image, the card and the tooltip read, scripted.
struct FakeWorld {
    FakeWorld() {
        client.controlled = PLAYER;
        views.valid = {PLAYER};
        pref.values[34] = 0;
        mission.chapterAccess = 0xFFFFFFFF;
    }
    CCharCliFake client;
    CAvFake views;
    CItemCliFake items;
    CMissionCliFake mission;
    CPrefFake pref;
};

// The archive and the fakes are optionals so that SetUp and TearDown can create and destroy them
// at a chosen point between the other steps, which plain members would not allow.
class GmSkillCardTest : public FrameDrawTest {
protected:
    void SetUp() override {
        TestFilesInstall();
        m_archive.emplace();
        m_propFlags = PROP_CREATE_INTERACTIVE;
        FrameDrawTest::SetUp();
        // A fixed seed makes whatever is drawn from the generator repeat from run to run.
        RandSeed(7, 11);
        GcAuthMsgInitialize();
        m_world.emplace();
        UseBuiltInFont();
        CFrameFakeDecoder::Install();
        CFrameFakeDecoder::SetImmediate(true);
    }
    void TearDown() override {
        // The base class goes first, while the fakes are still there to answer anything asked
        // during its teardown; the rest is then undone behind it.
        FrameDrawTest::TearDown();
        CFrameFakeDecoder::Remove();
        m_world.reset();
        GcAuthMsgShutdown();
        m_archive.reset();
        TestFilesRemove();
    }
    // The parent runs PROC_A so that a test can hook the card's notifications with On. The card
    // fills it, so the point 5, 5 pressed by the tests lies on the card.
    FrameId Card() {
        m_parent = Window(FRAME_ID_ROOT, PROC_A, {10, 10}, {300, 200});
        const FrameId card =
            FrameCreate(m_parent, FRAME_STYLE_FILL_PARENT, 0, GmCtlSkillCardProc, nullptr, nullptr);
        Update();
        return card;
    }
    // Child 5 is a scrolling view, and the text belongs to its page, so the message must go to the
    // page and not to the child.
    std::u16string Description(FrameId card) {
        return Coded(CtlViewGetPage(FrameGetChild(card, 5)), CTLTEXTML_MSG_GET_CODED_TEXT);
    }

    std::optional<CTestDefaultArchive> m_archive;
    std::optional<FakeWorld> m_world;
    FrameId m_parent = 0;
};

TEST_F(GmSkillCardTest, ACardWithoutASkillShowsEmptyTextsNoStatisticsAndStartsNoDrag) {
    const FrameId card = Card();
    uint32_t asked = 0;
    // Counts each question the parent gets. Without a skill the count must stay 0: the card does
    // not even ask whether a drag is allowed.
    On(PROC_A, FRAME_MSG_CHILD_NOTIFY,
       [&](const FrameMsgHdr*, void*, void*) { return ++asked, 0u; });
    EXPECT_EQ(Coded(FrameGetChild(card, 7), CTLTEXT_MSG_GET_CODED_TEXT), TextEncode(1));
    EXPECT_EQ(Description(card), TextEncode(1));
    for (uint32_t code = 1; code <= 4; ++code)
        EXPECT_FALSE(FrameGetChild(card, code));
    FrameMouseMsg press = {0, 0, 5, 5, 0, 1, 0};
    Send(card, FRAME_MSG_MOUSE_DOWN, &press);
    EXPECT_EQ(asked, 0u);
}

TEST_F(GmSkillCardTest, ASkillFillsTheCardAndOnlyItsParentLetsItBeDragged) {
    const FrameId card = Card();
    const uint32_t skill = FindSkill([](const ConstSkillData& row) {
        return ConstSkillGetEnergy(row.energyIndex) && row.recharge && row.recharge != 0x7FFFFFFF &&
               row.skillClass == 48 && row.attribute < 51;
    });
    FrameMsgSend(card, GM_SKILL_CARD_MSG_SET_SKILL, FrameMsgWord(skill), nullptr);
    EXPECT_EQ(Coded(FrameGetChild(card, 7), CTLTEXT_MSG_GET_CODED_TEXT),
              TextEncode(ConstSkillGetData(skill)->nameTextId));
    // Before an agent is set no rank is known, so the description shows the range of values.
    EXPECT_EQ(Description(card), SkillGetDescriptionRange(skill));
    EXPECT_TRUE(FrameGetChild(card, 1));   // the energy
    EXPECT_TRUE(FrameGetChild(card, 3));   // the recharge
    // An agent's ranks fill the description in, and a change of its attribute refreshes it.
    const uint32_t attribute = ConstSkillGetData(skill)->attribute;
    m_world->client.attributes[{PLAYER, attribute}] = {attribute, 3, 3, 0, 0};
    FrameMsgSend(card, GM_SKILL_CARD_MSG_SET_AGENT, FrameMsgWord(PLAYER), nullptr);
    EXPECT_EQ(Description(card), SkillGetDescriptionAtRank(skill, 3));
    // Changing the record alone tells the card nothing; the broadcast below makes it read the rank
    // again. Its payload points at this same record, so the message and the client agree on 11.
    m_world->client.attributes[{PLAYER, attribute}].value = 11;
    const CharCliMsgAttribChanged change = {PLAYER,
                                            &m_world->client.attributes[{PLAYER, attribute}]};
    FrameMsgBroadcast(UI_MSG_ATTRIB_CHANGED, const_cast<CharCliMsgAttribChanged*>(&change),
                      nullptr);
    EXPECT_EQ(Description(card), SkillGetDescriptionAtRank(skill, 11));
    // A tag shows with its text.
    const FrameId tag = FrameGetChild(card, 6);
    // The tag exists from the start but is hidden, so setting the flag shows it instead of
    // creating it.
    EXPECT_FALSE(FrameIsShown(tag));
    FrameMsgSend(card, GM_SKILL_CARD_MSG_SET_FLAGS, FrameMsgWord(GM_SKILL_CARD_FLAG_TAG_SECOND),
                 nullptr);
    EXPECT_TRUE(FrameIsShown(tag));
    EXPECT_EQ(Coded(tag, CTLTEXT_MSG_GET_CODED_TEXT), TextEncode(904));

    bool allow = false;
    std::vector<uint32_t> notes;
    // The card asks its parent by passing the address of an answer in p1, so this hook must write
    // through it before returning. It captures allow by reference, which lets the test change the
    // answer between two presses.
    On(PROC_A, FRAME_MSG_CHILD_NOTIFY, [&](const FrameMsgHdr*, void* payload, void*) {
        const auto* notify = static_cast<const FrameNotify*>(payload);
        notes.push_back(notify->notifyId);
        if (notify->notifyId == GM_SKILL_CARD_NOTIFY_DRAG_ALLOW)
            *reinterpret_cast<uint32_t*>(notify->p1) = allow;
        if (notify->notifyId == GM_SKILL_CARD_NOTIFY_DRAG_SIZE) {
            EXPECT_EQ(reinterpret_cast<Vector2*>(notify->p1)->x, 56);
        }
        return 0u;
    });
    FrameMouseMsg press = {0, 0, 5, 5, 0, 1, 0};
    Send(card, FRAME_MSG_MOUSE_DOWN, &press);
    // A refusal ends the matter after one question; the size is asked for only once the drag is
    // allowed.
    EXPECT_EQ(notes, std::vector<uint32_t>{GM_SKILL_CARD_NOTIFY_DRAG_ALLOW});
    allow = true;
    notes.clear();
    Send(card, FRAME_MSG_MOUSE_DOWN, &press);
    EXPECT_EQ(notes, (std::vector<uint32_t>{GM_SKILL_CARD_NOTIFY_DRAG_ALLOW,
                                            GM_SKILL_CARD_NOTIFY_DRAG_SIZE}));
    // Ends the drag started above so that it does not reach into the teardown or the next test.
    FrameMouseDragCancel();
    FrameDragEnd();
}

TEST_F(GmSkillCardTest, AProgressLaysOutWideFromOnePointTwoAndOtherwiseFacesTheMiddle) {
    struct Case {
        Vector2 pos, size;
        bool wide;
        float barY;   // narrow: the bar's y within the control
    };
    // The first two rows stand on either side of the limit: 60 / 50 is 1.2 and wide, 59 / 50 is
    // 1.18 and narrow. A barY of -1 means the position must be worked out from the bar's height.
    for (const Case& c :
         {Case{{10, 300}, {60, 50}, true, 0}, Case{{10, 300}, {59, 50}, false, -1},
          Case{{10, 10}, {40, 60}, false, 60}, Case{{10, 500}, {40, 60}, false, -1}}) {
        SCOPED_TRACE(testing::Message() << c.size.x << " x " << c.size.y << " at " << c.pos.y);
        const FrameId progress =
            FrameCreate(FRAME_ID_ROOT, 0, 0, GmCtlSkillProgressProc, nullptr, nullptr);
        FrameSetRect(progress, &c.pos, &c.size);
        Update();
        Update();
        const FrameId bar = FrameGetChild(progress, 4);
        const RectF rect = FrameGetFrameRect(bar), self = FrameGetFrameRect(progress);
        // The icon is a square of the shorter side. At 60 by 50 it takes 50, and the wide bar
        // fills the remaining 10 up to the right edge; in the narrow layout the bar is as wide as
        // the icon.
        const float side = std::min(c.size.x, c.size.y);
        if (c.wide) {
            EXPECT_FLOAT_EQ(rect.x0 - self.x0, side);
            EXPECT_FLOAT_EQ(rect.x1, self.x1);
        } else {
            EXPECT_FLOAT_EQ(rect.x1 - rect.x0, side);
            const float height = rect.y1 - rect.y0;
            // Low on the screen the bar stands above the control, high up below the icon.
            EXPECT_FLOAT_EQ(rect.y0 - self.y0, c.barY >= 0 ? c.barY : c.size.y - side - height);
        }
        FrameDestroy(progress);
    }
}

TEST_F(GmSkillCardTest, AProgressTellsItsSkillAndRunsItsBarForTheActivation) {
    const FrameId progress =
        FrameCreate(FRAME_ID_ROOT, 0, 0, GmCtlSkillProgressProc, nullptr, nullptr);
    FrameMsgSend(progress, GM_SKILL_PROGRESS_MSG_SET_SKILL, FrameMsgWord(7), nullptr);
    uint32_t skill = 0;
    FrameMsgSend(progress, GM_SKILL_PROGRESS_MSG_GET_SKILL, nullptr, &skill);
    EXPECT_EQ(skill, 7u);
    // The start message takes seconds as a float, while the bar counts whole milliseconds: 1.5
    // becomes a maximum of 1500.
    const float seconds = 1.5f;
    FrameMsgSend(progress, GM_SKILL_PROGRESS_MSG_START, const_cast<float*>(&seconds), nullptr);
    uint32_t maximum = 0;
    FrameMsgSend(FrameGetChild(progress, 4), CTL_PROGRESS_MSG_GET_MAXIMUM, nullptr, &maximum);
    EXPECT_EQ(maximum, 1500u);
    // The flashes are created when their event arrives: child 1 on finishing, children 2 and 3 on
    // interruption.
    EXPECT_FALSE(FrameGetChild(progress, 1));
    FrameMsgSend(progress, GM_SKILL_PROGRESS_MSG_FINISHED, nullptr, nullptr);
    EXPECT_TRUE(FrameGetChild(progress, 1));
    FrameMsgSend(progress, GM_SKILL_PROGRESS_MSG_INTERRUPTED, nullptr, nullptr);
    EXPECT_TRUE(FrameGetChild(progress, 2));
    EXPECT_TRUE(FrameGetChild(progress, 3));
    // Asking for the skill needs a place to put it; a null output stops the program with a message
    // naming skillId.
    EXPECT_DEATH(FrameMsgSend(progress, GM_SKILL_PROGRESS_MSG_GET_SKILL, nullptr, nullptr),
                 "skillId");
    FrameDestroy(progress);
    // The plain style has neither icon nor flashes.
    const FrameId plain = FrameCreate(FRAME_ID_ROOT, GM_SKILL_PROGRESS_STYLE_PLAIN, 0,
                                      GmCtlSkillProgressProc, nullptr, nullptr);
    FrameMsgSend(plain, GM_SKILL_PROGRESS_MSG_FINISHED, nullptr, nullptr);
    EXPECT_FALSE(FrameGetChild(plain, 0));
    EXPECT_FALSE(FrameGetChild(plain, 1));
    FrameDestroy(plain);
}

TEST_F(GmSkillCardTest,
       ATooltipShowsOnlyTheStatisticsItsSkillHasAndIsAtLeastAsWideAsItsDescription) {
    // Energy is the only cost this skill has; the other conditions rule out each statistic that
    // could add a child to the tooltip.
    const uint32_t bare = FindSkill([](const ConstSkillData& row) {
        return ConstSkillGetEnergy(row.energyIndex) && !row.adrenaline && row.activation == 0 &&
               (row.recharge == 0 || row.recharge == 0x7FFFFFFF) && !row.healthSacrifice &&
               row.upkeep[0] != SKILL_UPKEEP_ENERGY && !(row.flags & SKILL_FLAG_TOOLTIP_VALUE);
    });
    TipSkillMsgCreate create = {bare, 0, TipSkillMsgCreate::POWER_RANGE, 0, 0};
    const FrameId tip = FrameCreate(FRAME_ID_ROOT, 0, 0, GmTipSkillProc, &create, nullptr);
    EXPECT_TRUE(FrameGetChild(tip, GM_SKILL_STAT_ENERGY));
    for (uint32_t code : {1, 4, 5, 6, 7, 9})
        EXPECT_FALSE(FrameGetChild(tip, code)) << code;
    const Vector2 offered = {800, 600};
    const Vector2 wants = FrameGetIdealSize(FrameGetChild(tip, 11), &offered);
    const Vector2 at200 = {200, 600};
    // The bound is the smaller of the widths the description wants when offered 800 and 200. If it
    // wanted 350 and 190, the tooltip would have to be at least 190 wide.
    EXPECT_GE(FrameGetIdealSizeUnbounded(tip).x,
              std::min(wants.x, FrameGetIdealSize(FrameGetChild(tip, 11), &at200).x));
    FrameDestroy(tip);
    // The second field holds flags, and 3 sets the two lowest together, a combination that
    // creation refuses.
    TipSkillMsgCreate both = {bare, 3, TipSkillMsgCreate::POWER_RANGE, 0, 0};
    EXPECT_DEATH(FrameCreate(FRAME_ID_ROOT, 0, 0, GmTipSkillProc, &both, nullptr),
                 "FLAG_SHOW_ENABLE_AI_HINT");
}

TEST_F(GmSkillCardTest, ATooltipRebuildsItsDescriptionOnlyOnTheChangesThatConcernIt) {
    // Requires two different main values, so that the text changes with the rank; otherwise the
    // comparisons at ranks 2 and 10 could pass without a rebuild.
    const uint32_t skill = FindSkill([](const ConstSkillData& row) {
        return row.skillClass == 48 && row.attribute < 51 && row.mainValue[0] != row.mainValue[1];
    });
    const uint32_t attribute = ConstSkillGetData(skill)->attribute;
    // A reference, so that changing the value later also changes what the client fake answers.
    CharCliAttrib& record = m_world->client.attributes[{PLAYER, attribute}];
    record = {attribute, 2, 2, 0, 0};
    // Both tips start with the text for rank 2, one by reading the agent's attribute and one by
    // being given the rank. After the broadcast only the first may move to 10, although both name
    // the same agent.
    TipSkillMsgCreate atAgent = {skill, 0, TipSkillMsgCreate::POWER_AGENT, PLAYER, 0};
    TipSkillMsgCreate atRank = {skill, 0, TipSkillMsgCreate::POWER_RANK, PLAYER, 2};
    const FrameId agentTip = FrameCreate(FRAME_ID_ROOT, 0, 0, GmTipSkillProc, &atAgent, nullptr);
    const FrameId rankTip = FrameCreate(FRAME_ID_ROOT, 0, 1, GmTipSkillProc, &atRank, nullptr);
    auto text = [](FrameId tip) {
        return Coded(FrameGetChild(tip, 11), CTLTEXTML_MSG_GET_CODED_TEXT);
    };
    EXPECT_EQ(text(agentTip), SkillGetDescriptionAtRank(skill, 2));
    record.value = 10;
    const CharCliMsgAttribChanged change = {PLAYER, &record};
    FrameMsgBroadcast(UI_MSG_ATTRIB_CHANGED, const_cast<CharCliMsgAttribChanged*>(&change),
                      nullptr);
    EXPECT_EQ(text(agentTip), SkillGetDescriptionAtRank(skill, 10));
    EXPECT_EQ(text(rankTip), SkillGetDescriptionAtRank(skill, 2));
    // The description style reaches both.
    const std::u16string before = text(rankTip);
    // The stored preference is flipped before the broadcast, since the rebuilt text is made from
    // the stored value.
    m_world->pref.flags[PREF_FLAG_CONCISE_DESCRIPTIONS] ^= 1;
    PrefMsgWord flag = {PREF_FLAG_CONCISE_DESCRIPTIONS, 1};
    FrameMsgBroadcast(UI_MSG_PREF_FLAG, &flag, nullptr);
    EXPECT_EQ(text(rankTip), SkillGetDescriptionAtRank(skill, 2));
    // This completes the line above. If the preference made no difference to this skill's text,
    // the comparison there would pass even without a rebuild.
    EXPECT_NE(text(rankTip), before);
    FrameDestroy(agentTip);
    FrameDestroy(rankTip);
}

}   // namespace
}   // namespace gmskillcard_test
