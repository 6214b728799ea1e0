// The world actions on an agent: what each kind of target offers and which comes first, when a
// weapon counts as ready, what each action sends, and the status bar's action button that lists
// them in its menu and performs the chosen one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/testing/TestFiles.h"
#include "engine/agent/tests/support/AgentFake.h"
#include "engine/frame/FrameBroadcast.h"
#include "engine/frame/tests/FrameDrawTestSupport.h"
#include "engine/frame/tests/FrameFakeDecoder.h"
#include "qv/agentview/tests/support/AvFake.h"
#include "qv/char/cli/tests/support/CharCliFake.h"
#include "qv/item/tests/support/ItemCliFake.h"
#include "qv/mission/tests/support/MissionCliFake.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/game/GmWnd.h"
#include "qv/ui/game/agent/GmAgentStatusInt.h"
#include "qv/ui/game/agent/GmCoreAction.h"
#include "qv/ui/game/chat/tests/support/GmChatFake.h"
#include "qv/ui/game/msg/GmBroadcast.h"
#include "qv/ui/game/walk/tests/support/GmWalkFake.h"

namespace {

// Tests which actions an agent offers, what performing one sends, and the button whose menu shows
// them. A test sets fields in the fakes, calls the GmCoreAction functions, then compares the
// strings that the client and walk fakes recorded. Trade goes another way, as a broadcast that a
// listener frame stores in s_traded. World actions count from 0; in a list the same action stands
// 24 higher, and 3 is the call. The button fixture reuses all this and steers the menu by messages
// and notifications.
constexpr uint32_t kActPlayer = 1;
constexpr uint32_t kActTarget = 9;
constexpr uint32_t kActInventory = 40;
constexpr uint32_t kActSword = 300;
constexpr uint32_t kActDead = 0x10;
constexpr uint32_t kActStrikes = 1u << 25;

// At file scope because the frame procedure is a free function with no fixture to write to. SetUp
// zeroes it so that one test's trade cannot show up in the next.
uint32_t s_traded = 0;
// Notes the agent of a trade broadcast, then passes each message, that one included, on to the
// base procedure.
uint32_t CoreActionTradeProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == GM_MSG_TRADE_WITH_AGENT)
        s_traded = FrameBroadcastRead<GM_MSG_TRADE_WITH_AGENT>(payload);
    return FrameMsgCallBase(hdr, payload, out);
}

class GmCoreActionTest : public FrameDrawTest {
protected:
    void SetUp() override {
        TestFilesInstall();   // art files all missing: placeholders draw
        FrameDrawTest::SetUp();
        m_client.controlled = kActPlayer;
        m_items.inventoryId = kActInventory;
        // This flag is what makes the sword a weapon that can be ready; with its flags at 0 it
        // does not count.
        m_items.data[kActSword] = ItemData{1, 0, 0, 0, 0, kActStrikes};
        for (const uint32_t agent : {kActPlayer, kActTarget}) {
            m_views.valid.insert(agent);
            m_views.agents[agent].type = AGENTVIEW_KIND_CHAR;
        }
        m_mission.map = 1;
        s_traded = 0;
    }
    void TearDown() override {
        FrameDrawTest::TearDown();
        TestFilesRemove();
    }
    // Omitted arguments are written as 0, not left alone: a call without flags also brings a dead
    // target back to life. The talkable classFlag is not touched and has to be set separately.
    void Target(uint32_t type, uint32_t allegiance, uint32_t flags = 0, uint32_t player = 0) {
        CAvFake::Agent& agent = m_views.agents[kActTarget];
        agent.type = type;
        agent.allegiance = allegiance;
        agent.flags = flags;
        agent.player = player;
    }
    void Armed(bool armed) {
        if (armed)
            m_items.weapons[kActInventory] = kActSword;
        else
            m_items.weapons.erase(kActInventory);
    }
    std::vector<uint32_t> List() {
        // Room for each world action plus the call; the returned count says how many entries to
        // copy.
        uint32_t actions[WORLD_ACTIONS + 1];
        const uint32_t count = GmCoreActionBuildList(kActTarget, actions);
        return std::vector<uint32_t>(actions, actions + count);
    }

    CAvFake m_views;
    CAgentFake m_agents;
    CCharCliFake m_client;
    CItemCliFake m_items;
    CMissionCliFake m_mission;
    CGmChatFake m_chat;
    CGmWalkFake m_walk;
};

TEST_F(GmCoreActionTest, TargetsOfferTheirActionsWithTheDefaultFirstAndTheCallLast) {
    struct Case {
        const char* what;
        uint32_t type, allegiance, flags, player;
        bool armed, outpost, talkable;
        std::vector<uint32_t> want;
        uint32_t defaultAction;
    };
    // The want column holds list values and defaultAction a world action: the armed player's foe
    // lists 24 and has default 0, the gadget lists 29 and has default 5. A list can lack its
    // default: the unknown allegiance still offers 25, but its default is 6, and there is no 30 in
    // the list.
    const Case cases[] = {
        {"a dead foe", AGENTVIEW_KIND_CHAR, 3, kActDead, 0, true, false, false, {25, 3}, 1},
        {"an armed player's foe", AGENTVIEW_KIND_CHAR, 3, 0, 0, true, false, false, {24, 25, 3}, 0},
        {"a foe unarmed", AGENTVIEW_KIND_CHAR, 3, 0, 0, false, false, false, {25, 3}, 1},
        {"a player of allegiance 1",
         AGENTVIEW_KIND_CHAR,
         1,
         0,
         4,
         true,
         false,
         false,
         {25, 28, 3},
         1},
        {"a hostile player: no trade",
         AGENTVIEW_KIND_CHAR,
         3,
         0,
         4,
         false,
         false,
         false,
         {25, 3},
         1},
        {"allegiance 6", AGENTVIEW_KIND_CHAR, 6, 0, 0, false, false, false, {26, 25, 3}, 2},
        {"someone to talk to in an outpost",
         AGENTVIEW_KIND_CHAR,
         1,
         0,
         0,
         false,
         true,
         true,
         {26, 25, 3},
         2},
        {"the same on a game map", AGENTVIEW_KIND_CHAR, 1, 0, 0, false, false, true, {25, 3}, 1},
        {"an unknown allegiance", AGENTVIEW_KIND_CHAR, 9, 0, 0, true, false, false, {25, 3}, 6},
        {"a gadget", AGENTVIEW_KIND_GADGET, 0, 0, 0, false, false, false, {29, 25, 3}, 5},
        {"an item", AGENTVIEW_KIND_ITEM, 0, 0, 0, false, false, false, {27, 25, 3}, 3},
        {"anything else", 5, 0, 0, 0, false, false, false, {25, 3}, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Target(c.type, c.allegiance, c.flags, c.player);
        m_views.agents[kActTarget].classFlag = c.talkable;
        m_mission.map = c.outpost ? 0 : 1;
        Armed(c.armed);
        EXPECT_EQ(List(), c.want);
        EXPECT_EQ(GmCoreActionGetDefault(kActTarget), c.defaultAction);
    }
}

TEST_F(GmCoreActionTest, OnlyTheCallWhenThePlayerCannotAct) {
    Target(AGENTVIEW_KIND_CHAR, 3);
    Armed(true);
    m_views.agents[kActPlayer].flags = kActDead;
    EXPECT_EQ(List(), std::vector<uint32_t>{CORE_ACTION_CALL});
    m_views.agents[kActPlayer].flags = 0;
    // The player, alive again, is now its own target and still gets just the call.
    m_client.controlled = kActTarget;
    EXPECT_EQ(List(), std::vector<uint32_t>{CORE_ACTION_CALL});
    // An observer loses even the call.
    m_mission.observer = true;
    EXPECT_TRUE(List().empty());
}

TEST_F(GmCoreActionTest, WeaponIsReadyWhenItStrikesAndNoBundleFillsTheHands) {
    EXPECT_FALSE(GmCoreActionWeaponReady());   // nothing in the main hand
    Armed(true);
    EXPECT_TRUE(GmCoreActionWeaponReady());
    // The bundle wins although the sword stays equipped. It is put away again below so that the
    // last check depends on the item's flags alone.
    m_client.bundle = 77;
    EXPECT_FALSE(GmCoreActionWeaponReady());
    m_client.bundle = 0;
    m_items.data[kActSword].flags = 0;
    EXPECT_FALSE(GmCoreActionWeaponReady());
}

TEST_F(GmCoreActionTest, WorldActionsSendTheirMessagesWithTheCallKey) {
    // A broadcast reaches registered frames, so the trade case needs this listener; its client and
    // walk lists stay empty.
    const FrameId listener = Window(FRAME_ID_ROOT, CoreActionTradeProc, {0, 0}, {1, 1});
    FrameMsgRegister(listener, GM_MSG_TRADE_WITH_AGENT);
    m_agents.position = {50, 60, 2, 0};
    struct Case {
        const char* what;
        uint32_t world, flags, map;
        bool callKey, suppress;
        std::vector<std::string> client, walk;
    };
    // For attack and pick up, the last number sent is 1 while the call key is held, and suppress
    // turns the attack's back to 0. Following a dead target sends no follow message: it walks to
    // the agent's position and, with the key held, calls with 3. No weapon is equipped in this
    // test, so performing an attack does not need the ready weapon that listing one does.
    const Case cases[] = {
        {"attack", 0, 0, 1, true, false, {"c2s 36 9 1"}, {}},
        {"attack, a single click", 0, 0, 1, true, true, {"c2s 36 9 0"}, {}},
        {"no attack in an outpost", 0, 0, 0, false, false, {}, {}},
        {"follow", 1, 0, 1, false, false, {"c2s 49 9"}, {}},
        {"walk to the dead, calling",
         1,
         kActDead,
         1,
         true,
         false,
         {"call 3 9"},
         {"walk to 50 60 2"}},
        {"interact", 2, 0, 1, false, false, {"c2s 55 9 0"}, {}},
        {"pick up", 3, 0, 1, true, false, {"c2s 61 9 1"}, {}},
        {"trade", 4, 0, 1, false, false, {}, {}},
        {"use", 5, 0, 0, false, false, {"c2s 79 9 0"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_views.agents[kActTarget].flags = c.flags;
        m_mission.map = c.map;
        m_chat.announceKey = c.callKey;
        m_client.calls.clear();
        m_walk.calls.clear();
        GmCoreActionDoWorld(c.world, kActTarget, c.suppress);
        EXPECT_EQ(m_client.calls, c.client);
        EXPECT_EQ(m_walk.calls, c.walk);
    }
    EXPECT_EQ(s_traded, kActTarget);
}

TEST_F(GmCoreActionTest, AttackMakesTheAutomaticSelectionManual) {
    m_views.automatic = kActTarget;
    GmCoreActionDoWorld(WORLD_ACTION_ATTACK, kActTarget, false);
    // Target 9 was just the automatic selection; attacking it puts its id in the manual one.
    EXPECT_EQ(m_views.manual, kActTarget);
}

TEST_F(GmCoreActionTest, CallNamesTheDead) {
    GmCoreActionDoCore(CORE_ACTION_CALL, kActTarget);
    m_views.agents[kActTarget].flags = kActDead;
    GmCoreActionDoCore(CORE_ACTION_CALL, kActTarget);
    // The same action on the same target gives 10 while it lives and 0 once dead, so the flags are
    // read when the call is made.
    EXPECT_EQ(m_client.calls, (std::vector<std::string>{"call 10 9", "call 0 9"}));
}

class GmCoreActionButtonTest : public GmCoreActionTest {
protected:
    void SetUp() override {
        GmCoreActionTest::SetUp();
        CFrameFakeDecoder::Install();   // the menu's texts without string files
        CFrameFakeDecoder::SetImmediate(true);
        m_button = Window(FRAME_ID_ROOT, GmCoreActionProc, {100, 300}, {24, 24}, 0x100);
        FrameLayoutUpdate();
        // Open and Entries rely on this tree: the menu is the button's child 0, and within the
        // menu the slot is child 0 and the list child 1.
        m_menu = FrameGetChild(m_button, 0);
    }
    // Opens the menu without a mouse: the slot's pressed state is set first, then its pressed
    // notification is raised by hand.
    void Open() {
        const FrameId slot = FrameGetChild(m_menu, 0);
        FrameMsgSend(slot, UI_ICONSLOT_MSG_SET_PRESSED, FrameMsgWord(1), nullptr);
        FrameMsgNotify(slot, UI_ICONSLOT_NOTIFY_PRESSED, 0, 0);
    }
    // The values of the open list's entries, and whether each is enabled.
    std::vector<uint32_t> Entries(std::vector<bool>* enabled = nullptr) const {
        std::vector<uint32_t> values;
        const FrameId list = FrameGetChild(m_menu, 1);
        for (FrameId item = FrameGetRelative(list, FRAME_REL_CHILD_FIRST, 0); item;
             item = FrameGetRelative(list, FRAME_REL_CHILD_NEXT, item)) {
            values.push_back(uint32_t(FrameGetUserData(item)));
            if (enabled)
                enabled->push_back(FrameIsEnabled(item));
        }
        return values;
    }

    void TearDown() override {
        GmCoreActionTest::TearDown();
        CFrameFakeDecoder::Remove();
    }

    FrameId m_button = 0;
    FrameId m_menu = 0;
};

TEST_F(GmCoreActionButtonTest, MenuListsTheTargetsActionsAndPerformsTheChosenOne) {
    Target(AGENTVIEW_KIND_CHAR, 3);
    Armed(true);
    Send(m_button, GM_CORE_ACTION_MSG_SET_AGENT, FrameMsgWord(kActTarget));
    Open();
    EXPECT_EQ(Entries(), (std::vector<uint32_t>{24, 25, 3}));
    // The target changes while the menu is open: it is filled again.
    Target(AGENTVIEW_KIND_CHAR, 3, kActDead);
    // A name longer than a character's (from a server's list) is cut, not refused.
    Send(m_button, GM_CORE_ACTION_MSG_SET_NAME,
         const_cast<char16_t*>(u"A name far longer than nineteen characters"));
    // The name takes the agent's place, so the open list shrinks to one disabled entry whose value
    // is CORE_ACTIONS. Setting the agent again refills it without another Open, and 24 is gone
    // because the target is now dead, though the sword is still equipped.
    std::vector<bool> enabled;
    EXPECT_EQ(Entries(&enabled), std::vector<uint32_t>{CORE_ACTIONS});   // nothing to do
    EXPECT_EQ(enabled, std::vector<bool>{false});
    Send(m_button, GM_CORE_ACTION_MSG_SET_AGENT, FrameMsgWord(kActTarget));
    EXPECT_EQ(Entries(), (std::vector<uint32_t>{25, 3}));

    m_client.calls.clear();
    // Raised from the menu, so the button has to perform the action on the agent it was last
    // given. That agent is dead, hence call 0 and not 10.
    FrameMsgNotify(m_menu, UI_DROPMENU_NOTIFY_CHOSEN, CORE_ACTION_CALL, 0);
    EXPECT_EQ(m_client.calls, std::vector<std::string>{"call 0 9"});
}

// Its own solid pieces stand in place of the icon slot's: one model a layer.
TEST_F(GmCoreActionButtonTest, ButtonDrawsItsOwnStatePieces) {
    // With the art files missing these are placeholder models, so the test counts the models in a
    // layer and does not look at the picture.
    Update();
    EXPECT_EQ(Layer(m_button, 0).size(), 1u);   // the released background
    EXPECT_EQ(Layer(m_button, 1).size(), 1u);   // the released icon
}

}   // namespace
