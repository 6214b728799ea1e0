// The agent status bar and the target frame: the numbers a bar shows for a record, what it tells
// its stat bars and name label for the agent's state, the selection sticking in an outpost, the
// call to the party, the condition dots, and the target frame's visibility, tint and close
// button.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "base/testing/TestFiles.h"
#include "engine/agent/tests/support/AgentFake.h"
#include "engine/controls/CtlBtn.h"
#include "engine/controls/CtlImageList.h"
#include "engine/controls/CtlProgress.h"
#include "engine/frame/FrameBroadcast.h"
#include "engine/frame/tests/FrameDrawTestSupport.h"
#include "engine/frame/FrameInputInt.h"
#include "engine/frame/tests/FrameFakeDecoder.h"
#include "engine/text/Text.h"
#include "qv/agentview/AvBroadcast.h"
#include "qv/agentview/tests/support/AvFake.h"
#include "qv/char/cli/tests/support/CharCliFake.h"
#include "qv/mission/tests/support/MissionCliFake.h"
#include "qv/party/cli/PartyCli.h"
#include "qv/party/cli/tests/support/PartyCliFake.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/controls/UiProgress.h"
#include "qv/ui/game/GmAgentName.h"
#include "qv/ui/game/agent/GmAgentStatus.h"
#include "qv/ui/game/agent/GmAgentStatusInt.h"
#include "qv/ui/game/chat/tests/support/GmChatFake.h"
#include "qv/ui/game/msg/GmBroadcast.h"

namespace {

// The one agent the tests describe to the fakes. AGENT + 1 stands for some other agent wherever a
// broadcast must not be taken as this one's.
constexpr uint32_t AGENT = 5;
// The status bit of a dead agent. The tests place it in a stat's fifth field, in the agent's
// flags, and in both the value and the mask of a status broadcast.
constexpr uint32_t DEAD = 0x10;

// What a child was last told, by message: words, colours behind pointers, coded labels.
struct CSpied {
    // The last payload by message id. Reading an id that was never sent creates it as 0, so an
    // expected 0 does not by itself prove that a 0 was sent.
    std::map<uint32_t, uintptr_t> words;
    std::u16string label;
    // False after a null text as well as before the first text, so it tells a cleared label from
    // an empty one.
    bool labelled = false;
};
// Keyed by frame. Map nodes stay where they are, so a CSpied& taken once stays good while entries
// for other children are added. The fixture clears the map around each test.
std::map<FrameId, CSpied> s_spied;

// Pushed as a class over a child's own procedure. It notes the message and then passes it on to
// the base class, so the real control still acts on everything it is told.
uint32_t SpyProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    CSpied& spied = s_spied[hdr->frameId];
    // The text and the colour are picked out first because their payloads are pointers to read
    // through. The last branch keeps the payload word itself, which for these two would be only an
    // address.
    if (hdr->msgId == CTL_PROGRESS_MSG_SET_CODED_TEXT) {
        spied.labelled = payload != nullptr;
        spied.label = payload ? static_cast<const char16_t*>(payload) : u"";
    } else if (hdr->msgId == GM_AGENT_NAME_MSG_SET_COLOR) {
        spied.words[hdr->msgId] = *static_cast<const uint32_t*>(payload);
    } else if (hdr->msgId >= 70) {
        // Messages below 70 are not recorded, so a test that wants to check one has to add a
        // branch for it.
        spied.words[hdr->msgId] = uintptr_t(payload);
    }
    return FrameMsgCallBase(hdr, payload, out);
}

TEST(GmAgentStatusBar, NumbersFollowTheRecordTheCapAndTheHud) {
    struct Case {
        const char* what;
        AvCharStat stat;
        // The rate times the maximum, divided by this, gives the arrows: 0.05 * 30 / 0.33 = 4.5,
        // shown as 5, and a negative rate gives -5.
        float divisor;
        // The lowest number a living agent is labelled with. At a fraction of 0 and a minimum of 1
        // the label reads 1, while a dead agent still reads 0.
        uint32_t minimum;
        // Limits the value and the marker but not the label: 0.8 of 2048 is 1638 for both, and the
        // label still shows the full 480.
        float cap;
        // When false, the bar gets neither a label nor arrows, though the value and marker are
        // worked out as usual.
        bool hud;
        GmAgentStatusBar want;
    };
    // A full bar is 2048 units, and fractions of it round down: 0.9996 gives 2047 and a label of
    // 999 out of 1000. The stat's first field sets the value and its fourth the marker, so 0.25
    // and 0.75 give 512 and 1536.
    const Case cases[] = {
        // The views read a dead agent as low 0, current 1: empty, marker full, labelled 0.
        {"dead", {0, 480, 0, 1, DEAD}, 2, 1, 1, true, {0, 2048, true, 0, 0}},
        {"capped", {1, 480, 0, 1, 0x20}, 2, 1, 0.8f, true, {1638, 1638, true, 480, 0}},
        {"arrows", {0.5f, 30, 0.05f, 0.5f, 0}, 0.33f, 0, 1, true, {1024, 1024, true, 15, 5}},
        {"draining", {0.5f, 30, -0.05f, 0.5f, 0}, 0.33f, 0, 1, true, {1024, 1024, true, 15, -5}},
        {"rounded down", {0.9996f, 1000, 0, 1, 0}, 2, 1, 1, true, {2047, 2048, true, 999, 0}},
        {"alive at 0", {0, 480, 0, 0, 0}, 2, 1, 1, true, {0, 0, true, 1, 0}},
        {"pending loss", {0.25f, 100, 0, 0.75f, 0}, 2, 1, 1, true, {512, 1536, true, 25, 0}},
        {"no hud", {0.5f, 30, 0.05f, 0.5f, 0}, 0.33f, 0, 1, false, {1024, 1024, false, 0, 0}},
        // A stored record as a server left it stays within the bar.
        {"stored below 0", {-0.5f, 100, 0, -0.5f, 0}, 2, 1, 1, true, {0, 0, true, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const GmAgentStatusBar got =
            GmAgentStatusBarValues(c.stat, c.divisor, c.minimum, c.cap, c.hud);
        EXPECT_EQ(got.value, c.want.value);
        EXPECT_EQ(got.marker, c.want.marker);
        EXPECT_EQ(got.labelled, c.want.labelled);
        // Without a label the number has no meaning, so it is left unchecked.
        if (c.want.labelled) {
            EXPECT_EQ(got.label, c.want.label);
        }
        EXPECT_EQ(got.arrows, c.want.arrows);
    }
}

// Makes status bars under a plain window, with faked modules behind them and spies on their
// children. A test changes the fake's record, then sends a tick or a broadcast, and reads what the
// children were told.
class GmAgentStatusTest : public FrameDrawTest {
protected:
    void SetUp() override {
        TestFilesInstall();   // art files all missing: placeholders draw
        FrameDrawTest::SetUp();
        UseBuiltInFont();
        CFrameFakeDecoder::Install();
        CFrameFakeDecoder::SetImmediate(true);
        // The parent of every bar. What a bar notifies is read back from it with
        // TakeNotifications.
        m_hud = Window(FRAME_ID_ROOT, PROC_A, {0, 0}, {800, 600});
        m_views.valid.insert(AGENT);
        CAvFake::Agent& agent = m_views.agents[AGENT];
        agent.type = AGENTVIEW_KIND_CHAR;
        agent.exists = 1;
        // Half of 480, so a fresh health bar shows 1024 and is labelled 240.
        agent.health = {0.5f, 480, 0, 0.5f, 0};
        agent.energy = {0.5f, 30, 0, 0.5f, 0};
        s_spied.clear();
    }
    void TearDown() override {
        // The frames go down first, while the decoder and the test files they were made with are
        // still installed.
        FrameDrawTest::TearDown();
        CFrameFakeDecoder::Remove();
        TestFilesRemove();
        s_spied.clear();
    }

    // The styles decide which children exist. Passing 0 as the agent leaves the bar without one,
    // for a test that sets a player instead.
    FrameId Bar(uint32_t styles, uint32_t agent = AGENT) {
        const FrameId bar = FrameCreate(m_hud, styles, 7, GmAgentStatusProc, nullptr, nullptr);
        // A child that the styles did not ask for comes back as 0 and gets no spy.
        for (const uint32_t code : {GM_AGENT_STATUS_CHILD_NAME, GM_AGENT_STATUS_CHILD_HEALTH,
                                    GM_AGENT_STATUS_CHILD_ENERGY})
            if (const FrameId child = FrameGetChild(bar, code))
                FramePushClass(child, SpyProc, 0);
        // Sent only after the spies are in place: the bar passes on the agent's first values while
        // handling this message, and the tests read them without a tick.
        FrameMsgSend(bar, GM_AGENT_STATUS_MSG_SET_AGENT, FrameMsgWord(agent), nullptr);
        return bar;
    }
    // For a child that does not exist the id is 0, and this returns a fresh, empty entry instead
    // of failing.
    static CSpied& Spied(FrameId bar, uint32_t code) { return s_spied[FrameGetChild(bar, code)]; }
    static uint32_t NameColor(FrameId bar) {
        return uint32_t(Spied(bar, GM_AGENT_STATUS_CHILD_NAME).words[GM_AGENT_NAME_MSG_SET_COLOR]);
    }
    static void Tick(FrameId bar) {
        FrameMsgTick tick = {0.016f, 0.016f};
        Send(bar, FRAME_MSG_TICK, &tick);
    }
    // Only announces the selection. The target held in m_views is unchanged, so a test of the
    // target frame sets that as well, through Choose.
    static void Select(uint32_t manual) {
        FrameBroadcastSend<AV_MSG_SELECTION>(AvMsgSelection{manual, 1, 0, 0, manual, 1});
    }

    // The fakes are members, so they exist before SetUp makes the window and until after TearDown
    // has destroyed the frames.
    CAvFake m_views;
    CAgentFake m_agents;
    CCharCliFake m_client;
    CMissionCliFake m_mission;
    CPartyCliFake m_party;
    CGmChatFake m_chat;
    FrameId m_hud = 0;
};

TEST_F(GmAgentStatusTest, HudBarsFollowTheAgentEveryFrame) {
    // These styles give a bar with a health child only; 0x92000 further down gives one with an
    // energy child.
    const FrameId health = Bar(0xa2000);
    CSpied& bar = Spied(health, GM_AGENT_STATUS_CHILD_HEALTH);
    EXPECT_EQ(bar.words[CTL_PROGRESS_MSG_SET_CURRENT], 1024u);
    EXPECT_EQ(bar.label, TextEncodeParams(4, TEXT_PARAM_NUM_FIRST, 240, 0));
    EXPECT_EQ(bar.words[UI_PROGRESS_STAT_MSG_SKIN], 5u);
    EXPECT_EQ(FrameGetChild(health, GM_AGENT_STATUS_CHILD_NAME), 0u);   // bars only
    EXPECT_EQ(FrameGetChild(health, GM_AGENT_STATUS_CHILD_ENERGY), 0u);

    // Dead: empty, marker full, labelled 0; bleeding (1) and degeneration (0x40) pick skins.
    m_views.agents[AGENT].health = {0, 480, 0, 1, DEAD};
    // Changing the fake's record tells the bar nothing; it reads the record again on this tick.
    Tick(health);
    EXPECT_EQ(bar.words[CTL_PROGRESS_MSG_SET_CURRENT], 0u);
    EXPECT_EQ(bar.words[UI_PROGRESS_STAT_MSG_CAP], 2048u);
    EXPECT_EQ(bar.label, TextEncodeParams(4, TEXT_PARAM_NUM_FIRST, 0, 0));
    // Bits combine: 0x1 alone picks skin 0, but together with 0x40 it picks 7, so the degeneration
    // bit has to win over the plain bleeding one.
    for (const auto& [status, skin] : {std::pair{0x1u, 0u}, {0x40u | 0x1u, 7u}, {0x400u, 1u}}) {
        m_views.agents[AGENT].health = {1, 480, 0, 1, status};
        Tick(health);
        EXPECT_EQ(bar.words[UI_PROGRESS_STAT_MSG_SKIN], skin) << status;
    }
    // An agent the views know nothing of clears the bar with skin 8.
    m_views.agents[AGENT].exists = 0;
    Tick(health);
    EXPECT_EQ(bar.words[UI_PROGRESS_STAT_MSG_SKIN], 8u);
    EXPECT_FALSE(bar.labelled);

    const FrameId energy = Bar(0x92000);
    CSpied& mana = Spied(energy, GM_AGENT_STATUS_CHILD_ENERGY);
    m_views.agents[AGENT].exists = 1;
    m_views.agents[AGENT].energy = {0.5f, 30, 0.05f, 0.5f, 0};
    Tick(energy);
    EXPECT_EQ(mana.words[UI_PROGRESS_STAT_MSG_ARROWS], 5u);
    EXPECT_EQ(mana.words[UI_PROGRESS_STAT_MSG_SKIN], 3u);
}

// The states are piled on one after another, and each new one wins over those before it: selected,
// view gone, dead, disabled. They are then lifted without selecting again, and the selected colour
// returns, so the selection was kept underneath.
TEST_F(GmAgentStatusTest, TheNameColourTellsTheAgentsState) {
    m_mission.map = 1;
    const FrameId bar = Bar(AGENT_STATUS_STYLE_SHOW_HEALTH | AGENT_STATUS_STYLE_HIGHLIGHT |
                            AGENT_STATUS_STYLE_TRACK_PRESENCE | 0x100);
    EXPECT_EQ(NameColor(bar), 0xffffffffu);
    Select(AGENT);
    EXPECT_EQ(NameColor(bar), 0xffffeb46u);
    FrameBroadcastSend<AV_MSG_VIEW_DESTROYED>(AGENT);
    EXPECT_EQ(NameColor(bar), 0xffc0c0c0u);
    // The third word is a mask of the bits being reported and the second holds their values, so
    // {DEAD, DEAD} sets the bit and {0, DEAD} clears it.
    FrameBroadcastSend<AV_MSG_STATUS>(AvMsgStatus{AGENT, DEAD, DEAD});
    EXPECT_EQ(NameColor(bar), 0xffa0a0a0u);
    FrameMsgSend(bar, GM_AGENT_STATUS_MSG_ENABLE, FrameMsgWord(0), nullptr);
    EXPECT_EQ(NameColor(bar), 0xff808080u);
    EXPECT_EQ(Spied(bar, GM_AGENT_STATUS_CHILD_HEALTH).words[UI_PROGRESS_STAT_MSG_SKIN], 2u);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(bar, GM_AGENT_STATUS_CHILD_DOTS)));
    // Disabled on a mission map, the bar lets the mouse through.
    EXPECT_FALSE(FrameGet(bar)->m_mouse.m_flags & 1);
    FrameMsgSend(bar, GM_AGENT_STATUS_MSG_ENABLE, FrameMsgWord(1), nullptr);
    FrameBroadcastSend<AV_MSG_STATUS>(AvMsgStatus{AGENT, 0, DEAD});
    FrameBroadcastSend<AV_MSG_VIEW_CREATED>(AGENT);
    EXPECT_EQ(NameColor(bar), 0xffffeb46u);
}

TEST_F(GmAgentStatusTest, SelectionSticksInAnOutpostAndClearsOnAMissionMap) {
    struct Case {
        uint32_t map;
        bool kept;
    };
    for (const Case& c : {Case{1, false}, Case{0, true}}) {
        m_mission.map = c.map;
        const FrameId bar = Bar(0x20000 | AGENT_STATUS_STYLE_HIGHLIGHT);
        // Empties the list, so that only what the selection itself causes is compared below.
        TakeNotifications(m_hud);
        Select(AGENT);
        CSpied& health = Spied(bar, GM_AGENT_STATUS_CHILD_HEALTH);
        EXPECT_EQ(health.words[UI_PROGRESS_STAT_MSG_HIGHLIGHT_FRAME], 1u);
        EXPECT_EQ(TakeNotifications(m_hud),
                  c.map == 0 ? std::vector<uint32_t>{GM_AGENT_STATUS_NOTIFY_SELECTED}
                             : std::vector<uint32_t>{})
            << c.map;
        // Choosing somebody else drops the highlight on map 1 but leaves it on map 0, the outpost.
        Select(AGENT + 1);
        EXPECT_EQ(health.words[UI_PROGRESS_STAT_MSG_HIGHLIGHT_FRAME], c.kept ? 1u : 0u) << c.map;
        // Both rounds use the same child code under m_hud, so the first bar goes before the second
        // is made.
        FrameDestroy(bar);
    }
}

TEST_F(GmAgentStatusTest, AClickSelectsAndTheCallKeyCallsToTheParty) {
    m_mission.map = 1;
    const FrameId bar = Bar(0xa2000 | AGENT_STATUS_STYLE_SHOW_ENERGY);
    std::vector<UiMsgGameSelect> selects;
    // A second window registers for the selection broadcast, since a click asks for the selection
    // through it and does not change m_views.
    FrameMsgRegister(Make(FRAME_ID_ROOT, PROC_B), GM_MSG_SELECT_AGENT);
    On(PROC_B, GM_MSG_SELECT_AGENT, [&](const FrameMsgHdr*, void* payload, void*) {
        selects.push_back(*FrameBroadcastRead<GM_MSG_SELECT_AGENT>(payload));
        return 0u;
    });
    FrameMouseMsg press = {0, 1, 0, 0, 0, 1, 0};   // a double click
    Send(bar, FRAME_MSG_MOUSE_DOWN, &press);
    ASSERT_EQ(selects.size(), 1u);
    EXPECT_EQ(selects[0].flags, 7u);
    EXPECT_EQ(selects[0].id, AGENT);
    // Without the announce key a press only selects; nothing is called to the party.
    EXPECT_TRUE(m_client.calls.empty());

    m_chat.announceKey = true;
    Send(bar, FRAME_MSG_MOUSE_DOWN, &press);
    m_views.agents[AGENT].flags = DEAD;
    Send(bar, FRAME_MSG_MOUSE_DOWN, &press);
    // Two presses make three calls between them, compared in order. The second number in each is
    // the agent.
    EXPECT_EQ(m_client.calls, (std::vector<std::string>{"call 5 5", "call 1 5", "call 0 5"}));
}

TEST_F(GmAgentStatusTest, DotsShowTheStatusBitsAndTheComboState) {
    // These two bits light dots 2 and 4. Child 0 is the combo mark, driven by the stance.
    m_views.agents[AGENT].flags = 0x2 | 0x8000;
    m_views.agents[AGENT].stance = 2;
    const FrameId bar = Bar(0x20100);
    const FrameId dots = FrameGetChild(bar, GM_AGENT_STATUS_CHILD_DOTS);
    ASSERT_TRUE(dots);
    auto shown = [&](uint32_t code) { return FrameIsShown(FrameGetChild(dots, code)); };
    EXPECT_TRUE(shown(2));
    EXPECT_TRUE(shown(4));
    EXPECT_FALSE(shown(1));
    EXPECT_FALSE(shown(3));
    EXPECT_TRUE(shown(0));
    uint32_t index = 0;
    FrameMsgSend(FrameGetChild(dots, 0), CTL_IMAGELIST_MSG_GET_INDEX, nullptr, &index);
    // The image index is the stance less one, so stance 2 shows image 1.
    EXPECT_EQ(index, 1u);
    // The mask 0x8082 covers three bits: 0x80 is set, which lights dot 1, while 0x2 and 0x8000 are
    // cleared.
    FrameBroadcastSend<AV_MSG_STATUS>(AvMsgStatus{AGENT, 0x80, 0x8082});
    EXPECT_TRUE(shown(1));
    EXPECT_FALSE(shown(2));
    // A combo state past the three (from a server) hides the combo instead of ending the program.
    FrameBroadcastSend<AV_MSG_STANCE>(AvMsgStance{AGENT, 4});
    EXPECT_FALSE(shown(0));
    FrameBroadcastSend<AV_MSG_STANCE>(AvMsgStance{AGENT, 3});
    EXPECT_TRUE(shown(0));
    // A stance reported for another agent hides this bar's combo mark.
    FrameBroadcastSend<AV_MSG_STANCE>(AvMsgStance{AGENT + 1, 1});
    EXPECT_FALSE(shown(0));
}

TEST_F(GmAgentStatusTest, APartyMembersBarShowsItsReadyMarkInAnOutpost) {
    m_mission.map = 0;
    m_party.players = {40, 41};
    m_party.ready = {41};
    m_client.playerAgents[41] = AGENT;
    const FrameId bar = Bar(0x20100, 0);
    // The bar finds the agent through the player: 41 maps to AGENT in the client fake.
    FrameMsgSend(bar, GM_AGENT_STATUS_MSG_SET_PLAYER, FrameMsgWord(41), nullptr);
    const FrameId ready = FrameGetChild(bar, GM_AGENT_STATUS_CHILD_READY);
    ASSERT_TRUE(ready);
    EXPECT_TRUE(FrameIsShown(ready));
    // The party's own list is emptied before the broadcast, so that a bar reading the list on the
    // message finds the player no longer ready.
    m_party.ready.clear();
    const PartyPlayer player = {41, 0, 0};
    FrameBroadcastSend<PARTY_UI_MSG_PLAYER_READY>(PartyMsgPlayer{0, &player});
    EXPECT_FALSE(FrameIsShown(ready));
    // On a mission map no mark is made.
    m_mission.map = 1;
    FrameMsgSend(bar, GM_AGENT_STATUS_MSG_SET_PLAYER, FrameMsgWord(41), nullptr);
    EXPECT_EQ(FrameGetChild(bar, GM_AGENT_STATUS_CHILD_READY), 0u);
}

class GmAgentSelectionTest : public GmAgentStatusTest {
protected:
    FrameId Target() {
        const FrameId target = FrameCreate(m_hud, 0, 111, GmAgentSelectionProc, nullptr, nullptr);
        FramePushClass(FrameGetChild(target, 1), SpyProc, 0);
        return target;
    }
    // The fake is brought up to date before the broadcast, so a frame that asks the views while
    // handling it finds the new selection.
    void Choose(uint32_t target, uint32_t manual) {
        m_views.target = target;
        m_views.manual = manual;
        Select(manual);
    }
};

TEST_F(GmAgentSelectionTest, ShownOnlyForAManualSelectionTintedForAHostileOnAMission) {
    const FrameId target = Target();
    EXPECT_FALSE(FrameIsShown(FrameGetChild(target, 0)));
    Choose(AGENT, 0);   // the automatic target alone
    EXPECT_FALSE(FrameIsShown(FrameGetChild(target, 0)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(target, 2)));

    m_views.agents[AGENT].nameColor = 0xffff2020;
    m_views.agents[AGENT].allegiance = 3;
    struct Case {
        const char* what;
        uint32_t map;
        uint32_t mapFlags;
        uint32_t allegiance;
        uint32_t team;
        uint32_t tint;
    };
    // The tint is the agent's name colour with its alpha replaced by 0x80, and 0 means none. The
    // tinted case comes first, so the 0 expected for the outpost must really have been sent, since
    // an old tint would still be stored.
    for (const Case& c :
         {Case{"hostile", 1, 0, 3, 0, 0x80ff2020}, Case{"outpost", 0, 0, 3, 0, 0},
          Case{"ally where only hostiles", 1, 0x20000, 1, 0, 0},
          Case{"ally", 1, 0, 1, 0, 0x80ff2020}, Case{"neutral team", 1, 0, 3, 0x6e6f6e63, 0}}) {
        SCOPED_TRACE(c.what);
        m_mission.map = c.map;
        m_mission.mapFlags = c.mapFlags;
        m_views.agents[AGENT].allegiance = c.allegiance;
        m_agents.teams[AGENT] = c.team;
        Choose(AGENT, AGENT);
        EXPECT_TRUE(FrameIsShown(FrameGetChild(target, 0)));
        EXPECT_EQ(s_spied[FrameGetChild(target, 1)].words[UI_DLG_MSG_SET_TINT], c.tint);
    }
}

TEST_F(GmAgentSelectionTest, TheCloseButtonClearsTheSelection) {
    const FrameId target = Target();
    Choose(AGENT, AGENT);
    FrameMsgNotify(FrameGetChild(target, 2), CTL_BTN_NOTIFY_CLICKED, 0, 0);
    // The frame asks the views to clear the manual selection; it does not hide itself by its own
    // decision.
    EXPECT_EQ(m_views.calls, (std::vector<std::string>{"manual 0"}));
    // Sized to a fifth of its width, within its insets of 1 below and 2 above.
    const Vector2 room = {300, 200};
    EXPECT_FLOAT_EQ(FrameGetIdealSize(target, &room).y, 60 + 3);
}

}   // namespace
