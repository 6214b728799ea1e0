// The game-UI context and API, the game view's creation, show masks and customisation, its
// agent-tied frames and its floating dialogs, against a scripted map and recording stand-ins.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/testing/TestFiles.h"
#include "engine/frame/tests/FrameFakeDecoder.h"
#include "engine/frame/tests/FrameTestSupport.h"
#include "engine/gr/GrTrans.h"
#include "engine/text/Text.h"
#include "platform/stub/Stub.h"
#include "qv/char/cli/CharCli.h"
#include "qv/char/cli/tests/support/CharCliFake.h"
#include "qv/pref/Pref.h"
#include "qv/pref/PrefConst.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/controls/UiFrameQueue.h"
#include "qv/ui/controls/UiIcon.h"
#include "qv/ui/game/Gm.h"
#include "qv/ui/game/camera/GmCam.h"
#include "qv/ui/game/camera/GmCamInt.h"
#include "qv/ui/game/hud/GmHud.h"
#include "qv/ui/game/hud/GmHudInt.h"
#include "qv/ui/game/view/GmViewInt.h"
#include "qv/ui/game/walk/GmWalkInt.h"
#include "qv/ui/game/tests/GmStartFake.h"
#include "qv/ui/game/tests/GmViewFake.h"
#include "qv/ui/options/UiOptions.h"
#include "qv/char/cli/CharCliBroadcast.h"

// The frame system's screen size, which tests set (engine/frame/FrameInt.h).
void FrameRectSetScreen(float width, float height, float unitsPerPixel);

namespace {

// Matches at the start of a recorded call, because rfind from position 0 can find the prefix
// nowhere else. A caller may therefore give just the name and first argument, and whatever the
// recorder adds after them does not matter.
bool Recorded(const std::vector<std::string>& calls, const std::string& prefix) {
    return std::any_of(calls.begin(), calls.end(),
                       [&](const std::string& call) { return call.rfind(prefix, 0) == 0; });
}

// ---- Game-UI context and API ----

TEST(GmContextTest, ANewAccountRestoresEveryInitialValue) {
    // The context is a single global: creating a second one asserts, as the death test further
    // down shows, so this test has to destroy its own before it ends.
    GmContextCreate();
    GmContext* context = GmContextGet();
    EXPECT_FLOAT_EQ(context->mapZoom, 1.0f);
    EXPECT_EQ(context->partyBattleKind, 11u);
    // Each field set from here on is moved off its initial value first, because a reset that
    // skipped a field would otherwise go unnoticed. Add a line here together with its check below
    // when the context gains a field.
    context->deckBuilderWords[3] = 9;
    context->heroCommanders.Add({1, 2, 3});
    context->heroCommanderSlot[6] = 5;
    context->mapZoom = 3.0f;
    context->partyBattleKind = 2;
    // Emptying the name first drops the terminator it starts with. The loop over the literal then
    // adds eight elements, the seven letters and the literal's own terminating zero.
    context->outpostName.SetCount(0);
    for (char16_t ch : u"Ascalon")
        context->outpostName.Add(ch);
    context->partySearchTab = 2;
    // Throws away what creation recorded, so the list compared below holds the calls of the update
    // alone.
    StubTakeCalls();

    GmContextUpdate();
    // Compares the whole list, so an additional call, a missing one or a different order fails as
    // well.
    EXPECT_EQ(StubTakeCalls(), (std::vector<std::string>{"AtnContextReset", "GuildContextReset",
                                                         "ObContextReset", "GmSkillListResetAll"}));
    EXPECT_EQ(context->deckBuilderWords[3], 0u);
    EXPECT_EQ(context->heroCommanders.Count(), 0u);
    EXPECT_EQ(context->heroCommanderSlot[6], 0u);
    EXPECT_FLOAT_EQ(context->mapZoom, 1.0f);
    EXPECT_EQ(context->partyBattleKind, 11u);
    // A reset name is not an empty array: it keeps one element, the terminating zero, and can
    // still be read as a string. The ASSERT stops the test before the next line would index an
    // empty array.
    ASSERT_EQ(context->outpostName.Count(), 1u);
    EXPECT_EQ(context->outpostName[0], 0);
    EXPECT_EQ(context->townName.Count(), 1u);
    EXPECT_EQ(context->partySearchTab, 0u);
    // A death test runs its statement in a child process, so the failed assertion leaves this
    // process's context alive for the destroy that follows. After that, asking for the context
    // asserts instead of handing out a null pointer.
    EXPECT_DEATH(GmContextCreate(), "!s_context");
    GmContextDestroy();
    EXPECT_DEATH(GmContextGet(), "s_context");
}

TEST(GmApiTest, UpgradeTextsByItemTypeAndFlags) {
    struct Case {
        uint32_t type, flags, text;
    };
    // Rows with two flags pin which one wins. For type 12, 0x110000 gives 39659, the same text as
    // 0x100000 alone; for type 5, 0x4010000 gives 39906, the text type 45 has with 0x4000000
    // alone. The type matters too: 0x10000 gives 53717 for type 0 but 100298 for type 45.
    const Case cases[] = {
        {12, 0x10000, 100298},   // the first flag is not tested for type 12
        {12, 0x100000, 39659},  {12, 0x110000, 39659}, {0, 0, 8629},          {0, 0x10000, 53717},
        {2, 0x110000, 8624},    {2, 0, 100298},        {36, 0x100000, 39540}, {45, 0x10000, 100298},
        {45, 0x4000000, 39906}, {5, 0x4010000, 39906},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GmItemTypeGetUpgradeTextId(c.type, c.flags), c.text)
            << "type " << c.type << " flags " << std::hex << c.flags;
}

TEST(GmApiTest, DisplayTimeGrowsWithTheTextAndMappingsStoreSortValues) {
    // Even an empty text gets a time of 1.0, and forty characters get 4.0. The two points do not
    // fix what happens between them, so a change to the curve needs more cases here.
    EXPECT_FLOAT_EQ(GmTextGetDisplayTime(u""), 1.0f);
    EXPECT_FLOAT_EQ(GmTextGetDisplayTime(std::u16string(40, u'x').c_str()), 4.0f);
    EXPECT_DEATH(GmTextGetDisplayTime(nullptr), "text");

    const PrefValueMapping* table = nullptr;
    uint32_t count = 0;
    GmPrefGetValueMapping(17, &table, &count);
    ASSERT_EQ(count, 8u);
    // Indexed by client value, giving the code stored for it. Client values 0 to 2 are stored
    // unchanged, 3 is stored as 7, and 4 to 7 move down by one to 3 to 6. The pair is searched by
    // its value, so the order of the mapping table is free.
    const uint32_t stored[] = {0, 1, 2, 7, 3, 4, 5, 6};
    for (uint32_t client = 0; client < 8; ++client) {
        const auto* pair = std::find_if(
            table, table + count, [&](const PrefValueMapping& m) { return m.value == client; });
        // Stops before the next line would read through the end pointer when a client value has no
        // entry.
        ASSERT_NE(pair, table + count);
        EXPECT_EQ(pair->code, stored[client]) << "client value " << client;
    }
    // Both outputs still hold the results for preference 17 here, so the null table and zero count
    // prove that a preference without a mapping overwrites them rather than leaving them alone.
    GmPrefGetValueMapping(5, &table, &count);
    EXPECT_EQ(table, nullptr);
    EXPECT_EQ(count, 0u);
}

// ---- The view ----

class GmViewTest : public FrameTest {
protected:
    // The flags are set before the base class's setup runs, so it already finds them. The world,
    // camera and start script follow once the frame system is up, and the last line drops
    // everything recorded so far, which lets a test's first StubTakeCalls return its own calls.
    void SetUp() override {
        TestFilesInstall();                      // art files, all missing: placeholders draw
        m_propFlags = PROP_CREATE_INTERACTIVE;   // the render draws a random number
        FrameTest::SetUp();
        CFrameFakeDecoder::Install();
        m_world.Install();
        GmCamInit();
        m_start.Install();
        m_world.InstallClients();
        StubTakeCalls();
    }
    void TearDown() override {
        if (m_view)
            FrameDestroy(m_view);
        FrameTest::TearDown();
        CFrameFakeDecoder::Remove();
        TestFilesRemove();
        m_start.Remove();
    }

    // Makes GmView the procedure of a frame under the root and hands it the connect flags as its
    // creation parameter; the tests pass 1 to start in a cinematic and 0 to start without one. The
    // new id replaces the old one in m_view, so an earlier view must be destroyed before this is
    // called again.
    FrameId CreateView(uint32_t connectFlags = 0) {
        m_view = FrameCreate(FRAME_ID_ROOT, 128, 6, GmView, FrameMsgWord(connectFlags), nullptr);
        return m_view;
    }
    // Reads the view's live state without a null check. The uses in these tests all lie between
    // the creation of a view and its destruction, and new ones should too.
    static const GmViewState& View() { return *GmViewGetState(); }
    // False for a hidden child and for one that does not exist. A test that means "created but
    // hidden" therefore has to assert FrameGetChild as well, as the cinematic test does for the
    // chat and the trade button.
    bool Shown(uint32_t code) const {
        const FrameId child = FrameGetChild(m_view, code);
        return child && FrameIsShown(child);
    }

    GmViewFake m_world;
    CStartScript m_start;
    FrameId m_view = 0;
};

TEST_F(GmViewTest, ACinematicStartHidesTheHudAndTheLabelUntilItEnds) {
    ASSERT_TRUE(CreateView(1));
    StubTakeCalls();
    EXPECT_EQ(LabelGetLiveCount(), 0u);
    EXPECT_FALSE(View().flags & GM_VIEW_FLAG_MATCH_CREATED);   // the match waits for the end
    // Compares the masked value with the whole mask, since a plain truth test would pass with just
    // one of the two bits set.
    EXPECT_EQ(View().flags & 0x40020u, 0x40020u);
    // Each code has a mask with one bit per show type. The cinematic group covers 10 to 133
    // inclusive, so 9 and 134 must keep their bit clear; walking through all codes catches a range
    // that is off by one at either end.
    for (uint32_t code = 0; code < CONTROL_DIRECTLY_MAPPED_TERM; ++code) {
        const bool hidden = View().hideMasks[code] & (1u << SHOW_TYPE_CINEMATIC);
        EXPECT_EQ(hidden, code >= 10 && code <= 133) << "code " << code;
    }
    ASSERT_TRUE(FrameGetChild(m_view, CONTROL_CHAT));
    EXPECT_FALSE(Shown(CONTROL_CHAT));
    EXPECT_FALSE(Shown(CONTROL_SKILL_BAR));
    EXPECT_TRUE(Shown(CONTROL_CINEMATIC_EFFECTS));

    // The last argument is "shown", so true ends the cinematic and clears the group's reason to
    // hide its elements.
    GmViewShowGroup(m_view, SHOW_TYPE_CINEMATIC, true);
    EXPECT_TRUE(Shown(CONTROL_CHAT));
    EXPECT_TRUE(Shown(CONTROL_SKILL_BAR));
    // The trade button keeps waiting for a partner; one offered during a cinematic shows at its
    // end.
    ASSERT_TRUE(FrameGetChild(m_view, CONTROL_BTN_TRADE));
    EXPECT_FALSE(Shown(CONTROL_BTN_TRADE));
    // A second cinematic, this time with a trade offered during it. The offer removes the button's
    // own reason to be hidden, yet the cinematic still hides it; once that ends, no reason is left
    // and it appears.
    GmViewShowGroup(m_view, SHOW_TYPE_CINEMATIC, false);
    GmViewOfferTrade(m_view, true);
    EXPECT_FALSE(Shown(CONTROL_BTN_TRADE));
    GmViewShowGroup(m_view, SHOW_TYPE_CINEMATIC, true);
    EXPECT_TRUE(Shown(CONTROL_BTN_TRADE));
}

TEST_F(GmViewTest, WithoutACinematicTheLabelAndMatchComeAtOnce) {
    ASSERT_TRUE(CreateView(0));
    StubTakeCalls();
    // The counterpart of the cinematic start: the label exists right after creation, where the
    // other test counts none, and neither of the two 0x40020 bits is set.
    EXPECT_EQ(LabelGetLiveCount(), 1u);
    EXPECT_TRUE(View().flags & GM_VIEW_FLAG_MATCH_CREATED);
    EXPECT_TRUE(Shown(CONTROL_CHAT));
    EXPECT_EQ(View().flags & 0x40020u, 0u);
}

// In outposts the view reminds of waiting guild invitations, membership first, then alliance and
// guest, each with its count; kinds without any say nothing, and game maps say nothing.
TEST_F(GmViewTest, OutpostsTellTheWaitingGuildInvitations) {
    // Each pair is an invitation kind and its count. Kind 2 with three waiting becomes text 32923,
    // kind 1 with one becomes 32922, and kind 2 is told first.
    m_world.guildInvitations = {{2, 3}, {1, 1}};
    ASSERT_TRUE(CreateView(0));
    EXPECT_TRUE(m_world.lines.empty());
    // The first view ran on a game map and said nothing. It has to go before CreateView overwrites
    // m_view with the second view.
    FrameDestroy(m_view);

    m_world.map = 0;
    ASSERT_TRUE(CreateView(0));
    // Builds an expected line as the view should send it: the text id with the count as its number
    // parameter, the list closed by a zero. The coded words are copied into a string at once, so
    // the second call cannot disturb the first result.
    auto line = [](uint32_t text, uint32_t count) {
        const char16_t* coded = TextEncodeParams(text, TEXT_PARAM_NUM_FIRST, count, 0);
        return std::make_pair(10u, std::u16string(coded, TextCodedWords(coded)));
    };
    EXPECT_EQ(m_world.lines,
              (std::vector<std::pair<uint32_t, std::u16string>>{line(32923, 3), line(32922, 1)}));
}

TEST_F(GmViewTest, ShowGroupsCoverTheirRangesOnly) {
    ASSERT_TRUE(CreateView());
    GmViewShowGroup(m_view, SHOW_TYPE_WORLD_MAP, false);
    // The world map's group runs from 11 to 131, inside the cinematic's 10 to 133. The codes
    // chosen are both ends and their neighbours, so mixing up the two ranges fails on 10, 132 or
    // 133.
    for (uint32_t code : {10u, 11u, 131u, 132u, 133u}) {
        const bool hidden = View().hideMasks[code] & (1u << SHOW_TYPE_WORLD_MAP);
        EXPECT_EQ(hidden, code >= 11 && code <= 131) << "code " << code;
    }
    EXPECT_FALSE(Shown(CONTROL_COMPASS));
    GmViewShowGroup(m_view, SHOW_TYPE_WORLD_MAP, true);
    EXPECT_TRUE(Shown(CONTROL_COMPASS));
    // The user show type has no range of codes, so asking for it as a group is a programming
    // error. The two calls after it pass the first value beyond each limit, the element code and
    // the show type.
    EXPECT_DEATH(GmViewShowGroup(m_view, SHOW_TYPE_USER, false), "No valid case");
    EXPECT_DEATH(GmViewSetShown(m_view, CONTROL_DIRECTLY_MAPPED_TERM, true, 0),
                 "controlCode < CONTROL_DIRECTLY_MAPPED_TERM");
    EXPECT_DEATH(GmViewSetShown(m_view, 12, true, SHOW_TYPES), "showType < SHOW_TYPES");
}

TEST_F(GmViewTest, CustomisationHidesElementsButNeverBundleMissionStatusOrStartMenu) {
    GmViewCustomizeInfo info;
    // Supplies the preference of every customisable window, so the loop can switch them all off.
    // This happens before CreateView because creation is what applies the stored preferences.
    GmViewGetCustomizeInfo(0, &info);
    ASSERT_EQ(info.codeCount, 26u);
    for (uint32_t i = 0; i < info.codeCount; ++i)
        PrefSetWindowVisible(info.windowPrefs[i], 0);
    ASSERT_TRUE(CreateView());
    // These three stay visible with a zero mask although every listed window preference is off.
    for (uint32_t code : {CONTROL_BUNDLE, CONTROL_MISSION_STATUS, CONTROL_START_MENU_BAR}) {
        EXPECT_EQ(View().hideMasks[code], 0) << "code " << code;
        EXPECT_TRUE(Shown(code)) << "code " << code;
    }
    for (uint32_t code : {CONTROL_CHAT, CONTROL_COMPASS, CONTROL_WEAPON_BAR}) {
        // Compares the whole mask and not just the customise bit, which shows that nothing else
        // hides the element. The preference is then enough to bring it back.
        EXPECT_EQ(View().hideMasks[code], 1u << SHOW_TYPE_CUSTOMIZE) << "code " << code;
        EXPECT_FALSE(Shown(code)) << "code " << code;
    }
    // The player shows the chat again (its window preference's broadcast): the element comes
    // back, and goes again when the player hides it.
    PrefSetWindowVisible(4, 1);
    // Preference 4 belongs to the chat, the pairing the collection test below reads at index 1.
    // Writing the preference is all the test does; no call asks the view to apply it.
    EXPECT_TRUE(Shown(CONTROL_CHAT));
    PrefSetWindowVisible(4, 0);
    EXPECT_FALSE(Shown(CONTROL_CHAT));
    // With 26 entries the valid indexes are 0 to 25, so 26 is the first one refused.
    EXPECT_DEATH(GmViewApplyCustomize(m_view, 26), "customizeIndex < create.codeCount");
}

// The options' customize page collects the windows with a record of its own as the payload: the
// view fills it with its customisable windows, whose handles take codes past its own children.
TEST_F(GmViewTest, AnswersTheCustomizePagesCollectionWithItsWindows) {
    ASSERT_TRUE(CreateView());
    // Starts out zeroed, so whatever is found in the record after the broadcast was put there by
    // the view.
    UiOptionsCollect collect = {};
    FrameMsgBroadcast(UI_MSG_OPTIONS_COLLECT_WINDOWS, &collect, nullptr);
    EXPECT_EQ(collect.placeholderParent, m_view);
    ASSERT_EQ(collect.count, 26u);
    ASSERT_TRUE(collect.childCodes && collect.windowPrefs && collect.neverHidden);
    // The arrays run in parallel: index 1 is the chat's code in one and its window preference in
    // the other. A change to the order of one has to be made in the others too.
    EXPECT_EQ(collect.childCodes[1], CONTROL_CHAT);
    EXPECT_EQ(collect.windowPrefs[1], 4u);
    EXPECT_EQ(collect.firstPlaceholderCode, CONTROL_DIRECTLY_MAPPED_TERM + 1);
}

TEST_F(GmViewTest, ObserversGetTheirHudAndPlayersTheirs) {
    struct Case {
        bool observer;
        std::vector<uint32_t> present, absent;
    };
    const Case cases[] = {
        {false,
         {CONTROL_BUNDLE, CONTROL_COMPASS, CONTROL_SKILL_BAR, CONTROL_BTN_TRADE},
         {CONTROL_OBSERVE_AUTO, CONTROL_OBSERVED_PARTIES}},
        {true,
         {CONTROL_OBSERVE_AUTO, CONTROL_OBSERVED_PARTIES, CONTROL_CHAT},
         {CONTROL_BUNDLE, CONTROL_COMPASS, CONTROL_SKILL_BAR}},
    };
    for (const Case& c : cases) {
        // Has to be set before the view is created, since creation decides which children exist;
        // each row therefore gets a view of its own.
        m_world.observer = c.observer;
        ASSERT_TRUE(CreateView());
        for (uint32_t code : c.present)
            EXPECT_TRUE(FrameGetChild(m_view, code)) << c.observer << " code " << code;
        for (uint32_t code : c.absent)
            EXPECT_FALSE(FrameGetChild(m_view, code)) << c.observer << " code " << code;
        // The trade button waits hidden for a trade partner.
        if (!c.observer) {
            EXPECT_FALSE(Shown(CONTROL_BTN_TRADE));
        }
        FrameDestroy(m_view);
        // Without this, TearDown would destroy the last row's view a second time.
        m_view = 0;
    }
}

TEST_F(GmViewTest, OverlayFilterFollowsPreference59AndTheMap) {
    struct Case {
        uint32_t pref59, map, mapFlags;
        bool observer;
        uint32_t filter;
    };
    // The wide filter needs three things together: preference 59 on, a map other than 0 and map
    // flag 0x40000. Lacking one of them, a row gives 0x404. When all hold, observing takes away
    // one bit: 0xA00249F without 0x2000000 is 0x800249F.
    const Case cases[] = {
        {0, 1, 0x40000, false, 0x404},     {0, 1, 0x40000, true, 0x404},
        {1, 1, 0x40000, false, 0xA00249F}, {1, 1, 0x40000, true, 0x800249F},
        {1, 0, 0x40000, false, 0x404},     {1, 1, 0, false, 0x404},
    };
    for (const Case& c : cases) {
        PrefSetFlag(59, c.pref59);
        m_world.map = c.map;
        m_world.mapFlags = c.mapFlags;
        m_world.observer = c.observer;
        ASSERT_TRUE(CreateView());
        EXPECT_EQ(View().overlayFilter, c.filter)
            << "pref " << c.pref59 << " map " << c.map << " observer " << c.observer;
        FrameDestroy(m_view);
        m_view = 0;
    }
}

TEST_F(GmViewTest, AgentTiedFramesRefuseAgentIdsPastTheRange) {
    ASSERT_TRUE(CreateView());
    const uint32_t tag[3] = {2, 1, 0xFFFFFFFF};
    // The range itself is the first agent id refused, and the call answers with frame 0.
    EXPECT_EQ(GmViewCreateAgentFrame(m_view, CONTROL_AGENT_SPEECH_BASE, GM_VIEW_AGENT_RANGE,
                                     GmChatProc, 0, -7, tag),
              0u);
    // The id past the range would have named the first marker frame.
    EXPECT_FALSE(FrameGetChild(m_view, CONTROL_AGENT_MARKER_BASE));
    // Nothing is expected of these two calls except that they return. In 32-bit arithmetic
    // 0xFFFFFFFF added to a base code wraps to the code just below it, so an unchecked id would
    // reach a frame of another kind.
    GmViewShowSpeech(m_view, {0xFFFFFFFF, u"", 3000, 0});
    GmViewDestroyAgentFrames(m_view, CONTROL_AGENT_SPEECH_BASE, 0x1234567);

    GmViewShowSpeech(m_view, {5, u"", 3000, 0});
    const FrameId first = FrameGetChild(m_view, CONTROL_AGENT_SPEECH_BASE + 5);
    ASSERT_TRUE(first);
    // A second speech for the same agent takes over the same child code. The old frame's id
    // turning invalid shows that a new frame was made and the first one destroyed, rather than
    // reused.
    GmViewShowSpeech(m_view, {5, u"", 3000, 1});
    const FrameId second = FrameGetChild(m_view, CONTROL_AGENT_SPEECH_BASE + 5);
    EXPECT_TRUE(second);
    EXPECT_FALSE(FrameIsValid(first));
}

TEST_F(GmViewTest, PartyTagsShowForOtherGroupLeadersInOutposts) {
    // Agents and players refer to each other: agent 20 is player 2, 21 is player 1 and 22 is
    // player 3. Just agent 20 is neither the local player nor a later member of its group, so it
    // alone may get a tag.
    m_world.agents[20] = {2, 1, 0xdb};
    m_world.agents[21] = {1, 1, 0xdb};
    m_world.agents[22] = {3, 1, 0xdb};
    m_world.players[2] = {20, 3, true};
    m_world.players[1] = {21, 2, true};    // the local player
    m_world.players[3] = {22, 2, false};   // not the group's first member
    m_world.found = {20, 21, 22};
    // Map 0 is the outpost and 1 a game map. On map 1 even agent 20 goes without a tag, which
    // separates the map rule from the rules about players.
    for (uint32_t map : {0u, 1u}) {
        m_world.map = map;
        ASSERT_TRUE(CreateView());
        EXPECT_EQ(bool(FrameGetChild(m_view, CONTROL_AGENT_PARTY_TAG_BASE + 20)), map == 0);
        EXPECT_FALSE(FrameGetChild(m_view, CONTROL_AGENT_PARTY_TAG_BASE + 21));
        EXPECT_FALSE(FrameGetChild(m_view, CONTROL_AGENT_PARTY_TAG_BASE + 22));
        FrameDestroy(m_view);
        m_view = 0;
    }
}

// ---- Floating dialogs ----

TEST_F(GmViewTest, StoredSizeAppliesOnlyToDialogsThatAskForIt) {
    ASSERT_TRUE(CreateView());
    struct Case {
        uint32_t dialog, pref;
        bool sized;
    };
    const Case cases[] = {{8, 54, true}, {17, 62, false}, {0, 51, false}};
    for (const Case& c : cases) {
        // The four numbers are left, bottom, right and top: a window 300 wide and 200 high. With
        // the left and bottom edges anchored, the left edge comes back as 100 in every case, while
        // right and top return as 400 and 300 only if the stored size was applied.
        PrefWindow window = {
            PREF_WINDOW_SHOWN | PREF_WINDOW_ANCHOR_LEFT | PREF_WINDOW_ANCHOR_BOTTOM, 100, 100, 400,
            300};
        PrefSetWindow(c.pref, window);
        const FrameId dialog = DialogShow(m_view, c.dialog, true, nullptr);
        ASSERT_TRUE(dialog);
        FramePosition position;
        FrameGetPosition(dialog, &position);
        // Computed from where the dialog really is. Reading the preference back would merely
        // return what the test wrote above.
        PrefWindow stored;
        PrefWindowFromPosition(c.pref, &position, &stored);
        EXPECT_FLOAT_EQ(stored.left, 100) << "dialog " << c.dialog;
        EXPECT_EQ(stored.right == 400, c.sized) << "dialog " << c.dialog;
        EXPECT_EQ(stored.top == 300, c.sized) << "dialog " << c.dialog;
    }
}

TEST_F(GmViewTest, HidingARememberingDialogClearsItsOpenBitEvenWhenClosed) {
    ASSERT_TRUE(CreateView());
    // The open bit is set while no dialog exists, so the hide has nothing to close and must still
    // clear it. Otherwise the next view would reopen a dialog the player has put away.
    PrefSetWindowVisible(62, 1);
    EXPECT_EQ(DialogShow(m_view, DLG_INVENTORY, false, nullptr), 0u);
    EXPECT_FALSE(PrefGetWindowVisible(62));
    ASSERT_TRUE(DialogShow(m_view, DLG_INVENTORY, true, nullptr));
    EXPECT_TRUE(PrefGetWindowVisible(62));

    // The auxiliary inventory is a popup that keeps no open state.
    PrefSetWindowVisible(65, 1);
    const FrameId auxiliary = DialogShow(m_view, 20, true, nullptr);
    ASSERT_TRUE(auxiliary);
    EXPECT_TRUE(FrameTestStyles(auxiliary, 0x20));
    DialogShow(m_view, 20, false, nullptr);
    EXPECT_FALSE(DialogGetFrame(m_view, 20));
    // Neither showing nor hiding the popup touched its preference, which still holds the 1 set
    // above.
    EXPECT_TRUE(PrefGetWindowVisible(65));
    EXPECT_DEATH(DialogShow(m_view, DLG_COUNT, true, nullptr),
                 "dialog < arrsize\\(s_floatingDialogs\\)");
}

TEST_F(GmViewTest, CreationReopensRememberedDialogs) {
    PrefSetWindowVisible(93, 1);   // PartyMinions: remembered without a start menu item
    PrefSetWindowVisible(51, 1);   // AgentCommander0: no start menu item, not reopened
    PrefSetWindowVisible(58, 1);   // Friends: start menu item 4, available
    PrefSetWindowVisible(62, 1);   // Inventory: start menu item 7, not available
    PrefSetWindowVisible(57, 1);   // Dye: remembers nothing
    m_world.sealedDeck = true;     // the inventory is closed in a sealed-deck game
    // Creation reads the preferences and the sealed-deck state, so all of them must be in place by
    // now. The dialogs checked next belong to them as follows: 51 to dialog 0, 58 to 13 and 57 to
    // 11.
    ASSERT_TRUE(CreateView());
    EXPECT_TRUE(DialogGetFrame(m_view, DLG_PARTY_MINIONS));
    EXPECT_FALSE(DialogGetFrame(m_view, 0));
    EXPECT_TRUE(DialogGetFrame(m_view, 13));
    EXPECT_FALSE(DialogGetFrame(m_view, DLG_INVENTORY));
    EXPECT_FALSE(DialogGetFrame(m_view, 11));
}

TEST_F(GmViewTest, ShowingAnOpenDialogWithANewParameterCreatesItAgain) {
    ASSERT_TRUE(CreateView());
    static uint32_t s_firstTrade = 1, s_secondTrade = 2;
    const FrameId first = DialogShow(m_view, DLG_TRADE, true, &s_firstTrade);
    ASSERT_TRUE(first);
    // A null parameter means no new content, so the open dialog is kept and its own frame
    // returned. A different parameter, as on the next call, replaces the frame.
    EXPECT_EQ(DialogShow(m_view, DLG_TRADE, true, nullptr), first);
    const FrameId second = DialogShow(m_view, DLG_TRADE, true, &s_secondTrade);
    ASSERT_TRUE(second);
    EXPECT_EQ(DialogGetFrame(m_view, DLG_TRADE), second);
    EXPECT_FALSE(FrameIsValid(first));
    const std::vector<std::string> calls = StubTakeCalls();
    // Two creations for three shows: one for each parameter and none for the null one.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "TradeDlgProc(create 71)"), 2);
}

TEST_F(GmViewTest, ADialogOpenedDuringACinematicStartsHidden) {
    ASSERT_TRUE(CreateView(1));
    const FrameId attributes = DialogShow(m_view, 8, true, nullptr);
    ASSERT_TRUE(attributes);
    // The dialog is created and its frame returned, but the running cinematic covers dialogs as
    // well. Ending it shows this same frame without another DialogShow.
    EXPECT_FALSE(FrameIsShown(attributes));
    GmViewShowGroup(m_view, SHOW_TYPE_CINEMATIC, true);
    EXPECT_TRUE(FrameIsShown(attributes));
}

}   // namespace

namespace {

TEST_F(GmViewTest, DialogNotificationsReachTheirNeighbours) {
    ASSERT_TRUE(CreateView());
    const FrameId inventory = DialogShow(m_view, DLG_INVENTORY, true, nullptr);
    ASSERT_TRUE(inventory);
    // Notification 8 asks whether the aggregate view is open: 0 here, and 1 once it has been shown
    // below.
    EXPECT_EQ(FrameMsgNotify(inventory, 8, 0, 0), 0u);
    StubTakeCalls();
    // The aggregate view tells the inventory that it opened and that it goes.
    const FrameId aggregate = DialogShow(m_view, DLG_INV_AGGREGATE, true, nullptr);
    ASSERT_TRUE(aggregate);
    EXPECT_TRUE(Recorded(StubTakeCalls(), "InventoryDlgProc(70)"));
    EXPECT_EQ(FrameMsgNotify(inventory, 8, 0, 0), 1u);
    // Set by hand so that the cleared bit checked after the close is a real change, whatever
    // opening the dialog did to it.
    PrefSetWindowVisible(64, 1);
    FrameMsgNotify(inventory, 7, 0, 0);
    EXPECT_FALSE(DialogGetFrame(m_view, DLG_INV_AGGREGATE));
    EXPECT_FALSE(PrefGetWindowVisible(64));
    EXPECT_TRUE(Recorded(StubTakeCalls(), "InventoryDlgProc(71)"));

    // The trade window's prompt stamps the time; its accept opens the inventory beside it.
    DialogShow(m_view, DLG_INVENTORY, false, nullptr);
    const FrameId trade = DialogShow(m_view, DLG_TRADE, true, nullptr);
    ASSERT_TRUE(trade);
    // Zeroed so that any later value proves the prompt stamped it. The inventory was closed and a
    // trade is offered next for the same reason: the accept then has a dialog to open and a button
    // to hide.
    GmViewGetState()->tradePromptTime = 0;
    FrameMsgNotify(trade, 6, 0, 0);
    EXPECT_NE(View().tradePromptTime, 0u);
    GmViewOfferTrade(m_view, true);
    FrameMsgNotify(trade, 7, 0, 0);
    EXPECT_TRUE(DialogGetFrame(m_view, DLG_INVENTORY));
    EXPECT_FALSE(Shown(CONTROL_BTN_TRADE));

    // A close request closes the dialog and forgets that it was open.
    FrameClose(DialogGetFrame(m_view, DLG_INVENTORY));
    EXPECT_FALSE(DialogGetFrame(m_view, DLG_INVENTORY));
    EXPECT_FALSE(PrefGetWindowVisible(62));
}

TEST_F(GmViewTest, CloseAllKeepsTheTradeWindowAndTellsTheChat) {
    ASSERT_TRUE(CreateView());
    for (uint32_t dialog : {8u, 13u, uint32_t(DLG_TRADE)})
        ASSERT_TRUE(DialogShow(m_view, dialog, true, nullptr));
    const FrameId chat = FrameGetChild(m_view, CONTROL_CHAT);
    ASSERT_TRUE(chat);
    FrameMsgSend(chat, 73, nullptr, nullptr);   // open
    // Message 72 answers true when the chat is closed. It has to be false at this point, or the
    // last check would pass without DialogCloseAll having done anything.
    ASSERT_FALSE(FrameMsgSend(chat, 72, nullptr, nullptr));
    DialogCloseAll(m_view);
    EXPECT_FALSE(DialogGetFrame(m_view, 8));
    EXPECT_FALSE(DialogGetFrame(m_view, 13));
    EXPECT_TRUE(DialogGetFrame(m_view, DLG_TRADE));
    EXPECT_TRUE(FrameMsgSend(chat, 72, nullptr, nullptr));   // the chat was closed
}

TEST_F(GmViewTest, MovedDialogsStoreTheirPlaceInTheirPreference) {
    ASSERT_TRUE(CreateView());
    struct Case {
        uint32_t dialog, pref;
    };
    for (const Case& c : {Case{8, 54}, Case{DLG_VENDOR, 92}}) {
        const FrameId dialog = DialogShow(m_view, c.dialog, true, nullptr);
        ASSERT_TRUE(dialog);
        const Vector2 pos = {40, 50}, size = {200, 100};
        FrameSetRectAnchored(dialog, &pos, &size, 0x2 | 0x4);
        // The frame was placed directly and not dragged, so the test sends the message that
        // reports a move. On receiving it, the view looks up the dialog's preference and writes
        // the position there.
        UiMsgDlgMoved moved = {dialog};
        Broadcast(UI_MSG_DLG_MOVED, &moved);
        PrefWindow window;
        PrefGetWindow(c.pref, &window);
        EXPECT_FLOAT_EQ(window.left, 40) << "dialog " << c.dialog;
    }
}

// The blurb queue's entry, queued first at creation, gives the active place up: a hint the server
// sends then shows at once.
TEST_F(GmViewTest, AHintShowsBehindTheBlurbQueuesPermanentEntry) {
    ASSERT_TRUE(CreateView());
    Step();   // the blurb queue's entry gives its place up at the next render
    const FrameId hints = FrameGetChild(m_view, CONTROL_HINT);
    ASSERT_TRUE(hints);
    // Any hide reason on the hint element would make the final check fail for a cause that has
    // nothing to do with the queue.
    ASSERT_FALSE(View().hideMasks[CONTROL_HINT]);
    const std::u16string coded = TextEncode(99900);
    // Holds a bare pointer into the coded string, which therefore has to stay alive until the
    // broadcast has returned.
    UiMsgHint hint = {1, coded.c_str(), 0, 12500, 0};
    FrameMsgBroadcast(UI_MSG_HINT, &hint, nullptr);
    FrameId item = 0;
    FrameMsgSend(hints, UI_FRAME_QUEUE_MSG_GET_ITEM, FrameMsgWord(1), &item);
    ASSERT_TRUE(item);
    EXPECT_TRUE(FrameIsShown(item));
}

TEST_F(GmViewTest, TickAndRenderFeedWalkingTheViewsAndTheHintCounter) {
    // Walking's update asks for the player's agent first: counting that shows whether it ran.
    static uint32_t s_walkUpdates;
    // The counter is static because a member function of a local class cannot use the automatic
    // variables of the function around it.
    struct CountingClient : CCharCliFake {
        uint32_t CharCliPlayerGetAgent(uint32_t) override {
            ++s_walkUpdates;
            return 0;
        }
    } client;
    for (bool observer : {false, true}) {
        m_world.observer = observer;
        m_world.updates.clear();
        m_world.calls.clear();
        ASSERT_TRUE(CreateView());
        StubTakeCalls();
        WalkSetPlayer(5);
        s_walkUpdates = 0;
        // Two ticks of 0.5 take 0.75 to 0.25 and then past zero, so the expected 0.0 also proves
        // that the counter stops there instead of reaching -0.25.
        GmViewGetState()->hintCounter = 0.75f;
        FrameMsgTick tick = {0.5f, 0.6f};
        Send(m_view, FRAME_MSG_TICK, &tick);
        Send(m_view, FRAME_MSG_TICK, &tick);
        EXPECT_FLOAT_EQ(View().hintCounter, 0.0f);
        EXPECT_EQ(m_world.updates, (std::vector<float>{0.5f, 0.5f}));
        EXPECT_EQ(s_walkUpdates, observer ? 0u : 2u);

        // The 7 is a marker: the second word must come back as 0, so the handler has to write it.
        // The frame time of 0.016 seconds reaches the services as 16 milliseconds.
        uint32_t result[2] = {0, 7};
        FrameMsgRenderBegin begin = {0.016f, 0.016f, result};
        Send(m_view, FRAME_MSG_RENDER_BEGIN, &begin);
        EXPECT_EQ(result[1], 0u);
        EXPECT_EQ(m_world.calls.back(), "RenderServices 16");

        // An icon in the caches: the view's end empties them.
        UiIconGetItem(5);
        ASSERT_EQ(UiIconItemCacheGetCount(), 1u);
        FrameDestroy(m_view);
        m_view = 0;
        StubTakeCalls();
        EXPECT_EQ(m_world.calls.back(), "ChatLeaveGame");
        // The record was cleared before the view was created, so this count spans its whole life.
        // Observers must not cause the sound at all.
        EXPECT_EQ(std::count(m_world.calls.begin(), m_world.calls.end(), "PlaySound 65"),
                  observer ? 0 : 1);
        EXPECT_EQ(GmWalkGetState().player, 0u);   // walking was reset
        EXPECT_EQ(UiIconItemCacheGetCount(), 0u);
    }
}

// The view's cursor follows the agent under the mouse every fourth frame, and goes back to the
// default one once the mouse is over nothing again.
TEST_F(GmViewTest, TheCursorReturnsToTheDefaultOnceTheMouseLeavesTheAgent) {
    ASSERT_TRUE(CreateView());
    m_world.agents[30] = {};
    // No mouse message is sent in this test, so the flag saying the mouse is over the view is set
    // by hand.
    GmViewGetState()->flags |= GM_VIEW_FLAG_MOUSE_OVER;
    FrameMsgRenderUpdate update = {0.016f};
    auto frames = [&](uint32_t count) {
        for (uint32_t frame = 0; frame < count; ++frame)
            Send(m_view, FRAME_MSG_RENDER_UPDATE, &update);
    };
    m_world.picked = 30;
    // Any four frames in a row include one on which the cursor is updated, so the test does not
    // depend on where the view's frame count stands.
    frames(4);
    EXPECT_EQ(View().cursorAgentType, 0xdbu);
    m_world.picked = 0;
    frames(4);
    EXPECT_EQ(View().cursorAgentType, 0u);
}

// The reset that forgets the last map's camera comes first: a focus agent the agent views had
// before the view came is followed from the first render.
TEST_F(GmViewTest, TheCameraFollowsTheFocusAgentTheViewFindsAtCreation) {
    m_world.focusAgent = 10;
    ASSERT_TRUE(CreateView());
    // A reset leaves no controller until the camera is told what to follow.
    EXPECT_TRUE(GmCamGetController());
}

TEST_F(GmViewTest, LayoutStoresTheSizeAndKeepsTheScoreSummaryNarrow) {
    FrameRectSetScreen(1000, 700, 1);
    ASSERT_TRUE(CreateView());
    On(PROC_A, FRAME_MSG_IDEAL_SIZE, [](const FrameMsgHdr*, void* payload, void*) {
        *static_cast<FrameMsgIdealSize*>(payload)->size = {900, 50};
        return 0u;
    });
    const FrameId summary = Make(m_view, PROC_A, CONTROL_SCORE_SUMMARY);
    ASSERT_TRUE(summary);
    FrameLayoutUpdate();
    uint32_t width = 0, height = 0;
    GmViewGetSize(&width, &height);
    EXPECT_EQ(width, 1000u);
    EXPECT_EQ(height, 700u);
    Vector2 summaryPos, summarySize;
    FrameGetPosSize(summary, &summaryPos, &summarySize, nullptr, nullptr);
    // The 900 asked for is cut to 400, and the frame is centred on the 1000-wide screen: (1000 -
    // 400) / 2 = 300.
    EXPECT_FLOAT_EQ(summarySize.x, 400);
    EXPECT_FLOAT_EQ(summaryPos.x, 300);
}

TEST_F(GmViewTest, AFrustumBeyondTheWorldFallsBackToTheIdentityView) {
    FrameRectSetScreen(1024, 768, 1);
    ASSERT_TRUE(CreateView());
    FrameLayoutUpdate();
    // Sets the identity through the renderer and copies the result, since the same transform is
    // overwritten later. The comparison is byte by byte, so the fallback must produce exactly this
    // matrix.
    const GrMatrix identity = *[] {
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        return GrTransformGet(GR_TRANSFORM_VIEW);
    }();
    auto isIdentity = [&] {
        return std::memcmp(GrTransformGet(GR_TRANSFORM_VIEW), &identity, sizeof(GrMatrix)) == 0;
    };
    GmViewSetCamera(m_view, {0, 0, -100}, {400, 0, -100}, 1.3f);
    // Also needed for the next step: the view transform has to differ from the identity first, or
    // the fallback could not be told from a call that did nothing. At 1.3 the half angle's tangent
    // is about 0.76; at 3.14 it is over 1200, which throws the far corners out that much further.
    EXPECT_FALSE(isIdentity());
    // A field of view near 180 degrees puts the far corners far beyond the world.
    GmViewSetCamera(m_view, {0, 0, -100}, {400, 0, -100}, 3.14f);
    EXPECT_TRUE(isIdentity());
    EXPECT_DEATH(GmViewSetCamera(m_view, {0, 0, 0}, {1, 0, 0}, 0.0f), "fov != 0.0f");
}

}   // namespace
