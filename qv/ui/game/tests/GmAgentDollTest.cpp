// The agent doll: what it tells its inner doll for each kind of agent (the looks, the items, the
// emblem and the display flags), the framing that hides the body, the background of an empty
// doll, the drops it takes and the equipment changes it follows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/rtl/Handle.h"
#include "base/testing/TestFiles.h"
#include "engine/frame/FrameBroadcast.h"
#include "engine/frame/tests/FrameDrawTestSupport.h"
#include "qv/agentview/AvBroadcast.h"
#include "qv/agentview/tests/support/AvFake.h"
#include "qv/char/cli/tests/support/CharCliFake.h"
#include "qv/composite/tests/support/CpsFake.h"
#include "qv/guild/cli/GuildCli.h"
#include "qv/guild/cli/tests/support/GuildCliFake.h"
#include "qv/item/tests/support/ItemCliFake.h"
#include "qv/mission/tests/support/MissionCliFake.h"
#include "qv/ui/game/GmWnd.h"
#include "qv/ui/game/agent/GmAgentDoll.h"
#include "qv/ui/game/msg/GmBroadcast.h"

namespace {

// Checks the outer doll by the messages it sends to its inner doll. MakeDoll creates the outer
// doll and pushes a spy class onto the inner one; the spy writes each doll message as a line of
// text into s_told, and the tests compare those lines after choosing an agent or sending a message
// or broadcast. Fakes supply the heroes, items, guild, map, composites and agent views. s_told is
// shared by the whole file, so a test clears it just before the step it wants to look at alone.
constexpr uint32_t kDollPlayer = 3;
constexpr uint32_t kDollHero = 7;
constexpr uint32_t kDollHeroInventory = 50;
constexpr uint32_t kDollPlayerInventory = 40;

// What the inner doll was told, in order: "76 0 5" (message and words).
std::vector<std::string> s_told;

// Words are written as unsigned decimals, so expected lines need converting: 0x1234 reads 4660 and
// ~0u reads 4294967295.
std::string DollTold(uint32_t msgId, std::initializer_list<uint32_t> words) {
    std::string line = std::to_string(msgId);
    for (const uint32_t word : words)
        line += " " + std::to_string(word);
    return line;
}

// Stands over the inner doll: records its messages and keeps them from it.
uint32_t AgentDollSpyProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    // Valid only for messages whose payload points at words. The first two cases below carry a
    // plain value in the pointer itself, which FrameMsgValue takes out; reading through it would
    // crash.
    const auto* words = static_cast<const uint32_t*>(payload);
    switch (hdr->msgId) {
        case GM_DOLL_MSG_SET_APPEARANCE:
        case GM_DOLL_MSG_HIDE_PARTS:
            s_told.push_back(DollTold(hdr->msgId, {FrameMsgValue(payload)}));
            return 0;
        case GM_DOLL_MSG_SHOW_COMPOSITE:
        case GM_DOLL_MSG_SHOW_COMPOSITE_NARROW:
            // A handle's value cannot be predicted, so only whether it is null is kept: "74 1"
            // means a composite was handed over.
            s_told.push_back(
                DollTold(hdr->msgId, {*static_cast<const HHandle*>(payload) ? 1u : 0u}));
            return 0;
        case GM_DOLL_MSG_SET_ITEM:
        case GM_DOLL_MSG_SET_COMPOSITE_ITEM:
            s_told.push_back(DollTold(hdr->msgId, {words[0], words[1], words[2]}));
            return 0;
        case GM_DOLL_MSG_BACKGROUND_COLOR:
        case GM_DOLL_MSG_SET_FLAGS:
        case GM_DOLL_MSG_SET_FRAMING:
            s_told.push_back(DollTold(hdr->msgId, {words[0], words[1]}));
            return 0;
        case GM_DOLL_MSG_SET_EMBLEM:
            // A null payload stands for no emblem and is written as 0. Otherwise only the first
            // word is kept, which is enough to tell the test emblems apart.
            s_told.push_back(DollTold(hdr->msgId, {payload ? words[0] : 0u}));
            return 0;
        default:
            // The rest of the inner doll's message range is recorded as a bare number, so an
            // unexpected message still upsets a comparison of the whole list. DollToldOf skips
            // such lines, as it looks for a space after the number.
            if (hdr->msgId >= GM_DOLL_MSG_HOLD_ANIMATION &&
                hdr->msgId <= GM_DOLL_MSG_SET_COMPOSITE_ITEM) {
                s_told.push_back(DollTold(hdr->msgId, {}));
                return 0;
            }
            // Messages outside that range still reach the inner doll, so it goes on working as a
            // frame.
            return FrameMsgCallBase(hdr, payload, out);
    }
}

std::vector<std::string> DollToldOf(uint32_t msgId) {
    std::vector<std::string> lines;
    for (const std::string& line : s_told)
        if (line.rfind(std::to_string(msgId) + " ", 0) == 0)
            lines.push_back(line);
    return lines;
}

// Every slot of the hero's and the player's inventories holds 100 + slot.
class CWornItems : public CItemCliFake {
public:
    // The item tells its slot, so slot 0 gives 100 and appears as "76 100 0 0". Other inventories,
    // such as number 60 of the second hero below, have nothing equipped.
    bool ItemCliGetEquippedItem(uint32_t inventory, uint32_t slot, uint32_t* item) override {
        if (inventory != kDollHeroInventory && inventory != kDollPlayerInventory)
            return false;
        *item = 100 + slot;
        return true;
    }
};

class GmAgentDollTest : public FrameDrawTest {
protected:
    void SetUp() override {
        TestFilesInstall();   // art files all missing: placeholders draw
        FrameDrawTest::SetUp();
        m_client.controlled = kDollPlayer;
        m_client.heroes.push_back({5, kDollHero, kDollHeroInventory, 0, 0, 0, 0, 0, 0});
        CharCliHeroData data = {};
        data.hero = 5;
        data.agent = kDollHero;
        // These two values come back as the pair with which the hero's composite is created.
        data.values[2] = 1111;
        data.values[3] = 2222;
        m_client.heroData[5] = data;
        m_items.inventoryId = kDollPlayerInventory;
        m_window = Window(FRAME_ID_ROOT, PROC_A, {0, 0}, {200, 300});
        s_told.clear();
    }
    void TearDown() override {
        // A test that destroys its doll itself sets m_doll to 0, or the frame would be destroyed a
        // second time here.
        if (m_doll)
            FrameDestroy(m_doll);
        FrameDrawTest::TearDown();
        TestFilesRemove();
        s_told.clear();
    }

    FrameId MakeDoll(uint32_t styles = 0) {
        m_doll = FrameCreate(m_window, styles, 4, GmAgentDollProc, nullptr, nullptr);
        // The spy goes on after creation, so whatever the inner doll is told while the outer one
        // is being made is not recorded.
        FramePushClass(FrameGetChild(m_doll, GM_AGENT_DOLL_CHILD_DOLL), AgentDollSpyProc, 0);
        return m_doll;
    }
    void SetAgent(uint32_t agent) {
        Send(m_doll, GM_AGENT_DOLL_MSG_SET_AGENT, FrameMsgWord(agent));
    }

    CCharCliFake m_client;
    CWornItems m_items;
    CGuildCliFake m_guilds;
    CMissionCliFake m_mission;
    CCpsFake m_cps;
    CAvFake m_views;
    FrameId m_window = 0;
    FrameId m_doll = 0;
    std::vector<uint32_t> m_notes;   // what the doll told its parent
};

TEST_F(GmAgentDollTest, StoredAppearanceTakesOnlyWeaponsFromTheInventory) {
    // Each look packs a file in its low half and a second number in its high half, with a colour
    // at the same index: 0x20005 becomes "83 5 2 0", and the 9 with 0xff00 becomes "83 9 0 65280".
    // 0x10000 is skipped because its low half is 0.
    m_client.looks[kDollHero] = {0x1234, {0x20005, 0, 9, 0x10000, 0}, {0, 0, 0xff00, 0, 0}};
    // The fake has item 101 in slot 1, yet the last line expected for that slot carries item 0.
    m_items.hiddenSlots = {1};   // the off hand's item is not shown
    MakeDoll();
    SetAgent(kDollHero);
    const std::vector<std::string> want = {
        "76 0 0 0", "76 0 1 0", "76 0 2 0", "76 0 3 0", "76 0 4 0", "76 0 5 0", "76 0 6 0",
        "76 0 7 0", "76 0 8 0", "74 0", "71 4660",   // the stored
                                                     // appearance, no
                                                     // handed body
        "83 5 2 0", "83 9 0 65280",                  // files whose low half names something
        "79 0", "81 4294967295 0",                   // no emblem, no flags for a hero
        "76 100 0 0", "76 0 1 0",                    // the weapons alone, as shown
    };
    // The whole list is compared, so order counts: the nine slots are emptied before the looks
    // arrive, and the weapons come last.
    EXPECT_EQ(s_told, want);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(m_doll, GM_AGENT_DOLL_CHILD_DOLL)));

    s_told.clear();
    SetAgent(kDollHero);   // the same agent: nothing dressed again
    EXPECT_TRUE(s_told.empty());

    // Agent 0 hides the inner doll without telling it to undress.
    SetAgent(0);
    EXPECT_TRUE(s_told.empty());
    EXPECT_FALSE(FrameIsShown(FrameGetChild(m_doll, GM_AGENT_DOLL_CHILD_DOLL)));
}

TEST_F(GmAgentDollTest, EachKindOfAgentGetsItsOwnLooks) {
    struct Case {
        const char* what;
        uint32_t agent;
        std::vector<std::string> looks;   // the 71, 74 and 75 messages
        size_t dressed;                   // the items of slots 0..8 it wears
    };
    m_cps.appearance = 77;
    m_client.heroes.push_back({16, 8, 60, 0, 0, 0, 0, 0, 0});
    CharCliHeroData narrow = {};
    narrow.hero = 16;
    narrow.agent = 8;
    m_client.heroData[16] = narrow;
    m_client.pets.push_back({9, kDollPlayer, u"", 31, 32, 0, 0});
    // Only agent 10 has a body in the view, which is why its handle alone is expected to be
    // non-null.
    m_views.agents[10].body = true;
    const Case cases[] = {
        {"the player", kDollPlayer, {"74 0", "71 77"}, 9},
        {"a hero", kDollHero, {"74 0"}, 9},   // the fake's composite is null
        {"hero 16 in the narrow view", 8, {"75 0"}, 0},
        {"a pet", 9, {"74 0"}, 0},
        {"a copy of the view's body", 10, {"74 1"}, 0},
        {"an agent without a view", 11, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeDoll();
        // Drops the previous case's lines, so the looks and items counted below come from this
        // agent alone.
        s_told.clear();
        m_cps.created.clear();
        SetAgent(c.agent);
        std::vector<std::string> looks;
        for (const std::string& line : s_told)
            if (line.rfind("71 ", 0) == 0 || line.rfind("74 ", 0) == 0 || line.rfind("75 ", 0) == 0)
                looks.push_back(line);
        EXPECT_EQ(looks, c.looks);
        size_t dressed = 0;
        // Lines with item 0 empty a slot; counting the others leaves the slots that are really
        // filled.
        for (const std::string& line : DollToldOf(GM_DOLL_MSG_SET_ITEM))
            dressed += line.rfind("76 0 ", 0) != 0;
        EXPECT_EQ(dressed, c.dressed);
        FrameDestroy(m_doll);
        m_doll = 0;
    }
    MakeDoll();
    // The loop made composites too; without this the count of exactly one would fail.
    m_cps.created.clear();
    SetAgent(kDollHero);
    ASSERT_EQ(m_cps.created.size(), 1u);   // words 5 and 6 of the pool record
    EXPECT_EQ(m_cps.created[0], std::make_pair(1111u, 2222u));
}

TEST_F(GmAgentDollTest, DisplayFlagsFollowTheMapAndTheEmblem) {
    struct Case {
        const char* what;
        uint32_t agent, map, equip, mapFlags;
        bool emblem;
        uint32_t want;
    };
    // The equipment word holds two settings for each of four parts. An outpost reads the odd bits,
    // all set in 0xAA, and a game map the even ones, all set in 0x55. A part not shown sets its
    // bit in the result, so 0 gives 0xF. Map flag 0x40000 forces 0xC, and adding 0x40000000
    // cancels that.
    const Case cases[] = {
        {"outpost, nothing shown", kDollPlayer, 0, 0, 0, false, 0xF},
        {"outpost, all shown", kDollPlayer, 0, 0xAA, 0, false, 0},
        {"game map, all shown", kDollPlayer, 1, 0x55, 0, false, 0},
        {"game map hides the armour", kDollPlayer, 1, 0x55, 0x40000, false, 0xC},
        {"unless the map shows it", kDollPlayer, 1, 0x55, 0x40040000, false, 0},
        {"another kind of map", kDollPlayer, 3, 0, 0, false, 0},
        {"a hero", kDollHero, 0, 0, 0, false, 0},
        {"an emblem shows on armour hidden", kDollPlayer, 0, 0, 0, true, 0xE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_mission.map = c.map;
        m_mission.mapFlags = c.mapFlags;
        m_client.equipFlags = c.equip;
        MakeDoll();
        const uint32_t emblem[7] = {0xC0FFEE, 1, 2, 3, 4, 5, 6};
        // Sent before the agent is chosen, so the emblem has to be kept through SetAgent.
        if (c.emblem)
            Send(m_doll, GM_AGENT_DOLL_MSG_SET_EMBLEM, const_cast<uint32_t*>(emblem));
        SetAgent(c.agent);
        ASSERT_FALSE(DollToldOf(GM_DOLL_MSG_SET_FLAGS).empty());
        // Flags may be sent more than once while the agent is being set; the last message is the
        // one that counts.
        EXPECT_EQ(DollToldOf(GM_DOLL_MSG_SET_FLAGS).back(),
                  DollTold(GM_DOLL_MSG_SET_FLAGS, {~0u, c.want}));
        if (c.emblem) {
            EXPECT_EQ(DollToldOf(GM_DOLL_MSG_SET_EMBLEM).back(), "79 12648430");   // the copy
        }
        FrameDestroy(m_doll);
        m_doll = 0;
        // Without this, a case that sent no flags would pass the check for an empty list on the
        // lines of the case before.
        s_told.clear();
    }
}

TEST_F(GmAgentDollTest, PlayersGuildTabardIsTheEmblem) {
    const uint32_t tabard[7] = {0xABC, 0, 0, 0, 0, 0, 0};
    m_guilds.ownTabard = tabard;
    MakeDoll();
    SetAgent(kDollPlayer);
    EXPECT_EQ(DollToldOf(GM_DOLL_MSG_SET_EMBLEM), std::vector<std::string>{"79 2748"});
    s_told.clear();
    // The tabard has not changed, yet the broadcast alone must make the doll send the emblem
    // again. 2748 is 0xABC.
    FrameBroadcastSend<GUILD_UI_MSG_TABARD>();
    EXPECT_EQ(DollToldOf(GM_DOLL_MSG_SET_EMBLEM), std::vector<std::string>{"79 2748"});
}

TEST_F(GmAgentDollTest, HeadFramingHidesTheBody) {
    struct Case {
        uint32_t row, snap, hidden;
    };
    MakeDoll();
    // Only row 3 together with snap hides anything. The low byte 0x70 leaves bits 0 to 3 and bit 7
    // clear, so those five parts stay visible. The other cases expect an explicit 0, which brings
    // back what the first one hid.
    for (const Case& c : {Case{3, 1, 0xFFFFFF70}, Case{3, 0, 0}, Case{2, 1, 0}}) {
        SCOPED_TRACE(c.row * 10 + c.snap);
        s_told.clear();
        const uint32_t framing[2] = {c.row, c.snap};
        Send(m_doll, GM_AGENT_DOLL_MSG_SET_FRAMING, const_cast<uint32_t*>(framing));
        EXPECT_EQ(s_told,
                  (std::vector<std::string>{DollTold(GM_DOLL_MSG_SET_FRAMING, {c.row, c.snap}),
                                            DollTold(GM_DOLL_MSG_HIDE_PARTS, {c.hidden})}));
    }
}

TEST_F(GmAgentDollTest, EmptyDollShowsOnlyTheBackground) {
    MakeDoll(AGENT_DOLL_STYLE_ENABLE_BACKGROUND);
    const uint32_t background[2] = {0xff102030, 1};
    Send(m_doll, GM_AGENT_DOLL_MSG_BACKGROUND, const_cast<uint32_t*>(background));
    // An assertion rather than an expectation, since the lines below index into the list.
    ASSERT_EQ(s_told.size(), 3u);
    EXPECT_EQ(s_told[0], DollTold(GM_DOLL_MSG_BACKGROUND_COLOR, {0xff102030, 1}));
    EXPECT_EQ(s_told[1].rfind("71 ", 0), 0u);   // the default figure
    // All 32 bits are set, so every part of the default figure is hidden and only the background
    // is left.
    EXPECT_EQ(s_told[2], "73 4294967295");

    SetAgent(kDollPlayer);
    s_told.clear();
    Send(m_doll, GM_AGENT_DOLL_MSG_BACKGROUND, const_cast<uint32_t*>(background));
    // With an agent chosen, the colour is passed on alone and the figure and its parts are left as
    // they are.
    EXPECT_EQ(s_told,
              std::vector<std::string>{DollTold(GM_DOLL_MSG_BACKGROUND_COLOR, {0xff102030, 1})});
}

TEST_F(GmAgentDollTest, HeroTakesOnlyWeaponsThroughTheDoll) {
    // Item 200 goes to slot 0, a weapon's, and item 201 to slot 2. Item 202 has no slot and is
    // refused even for the player.
    m_items.equipSlots = {{200, 0}, {201, 2}};
    struct Case {
        const char* what;
        uint32_t agent, item, want;
    };
    const Case cases[] = {
        {"a hero's weapon", kDollHero, 200, 6},        {"a hero's armour", kDollHero, 201, 0},
        {"the player's armour", kDollPlayer, 201, 6},  {"not equippable", kDollPlayer, 202, 0},
        {"an agent without an inventory", 11, 200, 0},
    };
    MakeDoll();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetAgent(c.agent);
        uint32_t result = 0;
        const uint32_t words[1] = {c.item};
        // The doll answers through the address held in the message: 6 accepts and 0 refuses. The
        // result starts at 0 for each case, so an earlier acceptance cannot leak into a refusal.
        FrameDragMsg drag = {0, 0, 5, words, uintptr_t(&result), 0, 0};
        Send(m_doll, FRAME_MSG_DRAG_OVER, &drag);
        EXPECT_EQ(result, c.want);
    }
}

// A frame proc is a plain function without access to the test object, so what it hears goes into
// statics, which the test sets back to 0 at its end.
uint32_t s_usedItem = 0, s_usedOn = 0;
uint32_t AgentDollUseProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == GM_MSG_USE_ITEM_ON_AGENT) {
        const auto* use = FrameBroadcastRead<GM_MSG_USE_ITEM_ON_AGENT>(payload);
        s_usedItem = use->item;
        s_usedOn = use->agent;
    }
    return FrameMsgCallBase(hdr, payload, out);
}

TEST_F(GmAgentDollTest, DropOfAnAcceptedItemEquipsIt) {
    const FrameId listener = Window(FRAME_ID_ROOT, AgentDollUseProc, {0, 0}, {1, 1});
    // The listener has to register for the broadcast to receive it, since it is not a parent of
    // the doll.
    FrameMsgRegister(listener, GM_MSG_USE_ITEM_ON_AGENT);
    MakeDoll();
    SetAgent(kDollHero);
    const uint32_t words[1] = {200};
    uint32_t refused = 0;
    FrameDragMsg drag = {0, 0, 5, words, uintptr_t(&refused), 0, 0};
    // The drop looks at the result already stored at that address. With 0 nothing is broadcast;
    // with 6 the item is used on the doll's agent.
    Send(m_doll, FRAME_MSG_DROP, &drag);
    EXPECT_EQ(s_usedItem, 0u);
    uint32_t accepted = 6;
    drag.result = uintptr_t(&accepted);
    Send(m_doll, FRAME_MSG_DROP, &drag);
    EXPECT_EQ(s_usedItem, 200u);
    EXPECT_EQ(s_usedOn, uint32_t(kDollHero));
    s_usedItem = s_usedOn = 0;
}

TEST_F(GmAgentDollTest, FollowsItsInventorysEquipment) {
    MakeDoll();
    SetAgent(kDollHero);
    s_told.clear();
    // The four broadcasts give three lines. The first fills slot 3 with item 300; the second ends
    // in 0 instead of 1, so slot 4 is emptied rather than given item 301; the third is for the
    // player's inventory and is ignored; the last empties slot 3.
    FrameBroadcastSend<ITEM_UI_MSG_EQUIPPED>(ItemCliMsgEquipped{kDollHeroInventory, 300, 3, 1});
    FrameBroadcastSend<ITEM_UI_MSG_EQUIPPED>(ItemCliMsgEquipped{kDollHeroInventory, 301, 4, 0});
    FrameBroadcastSend<ITEM_UI_MSG_EQUIPPED>(ItemCliMsgEquipped{kDollPlayerInventory, 302, 5, 1});
    FrameBroadcastSend<ITEM_UI_MSG_UNEQUIPPED>(ItemCliMsgUnequipped{kDollHeroInventory, 300, 3});
    EXPECT_EQ(s_told, (std::vector<std::string>{"76 300 3 0", "76 0 4 0", "76 0 3 0"}));
}

TEST_F(GmAgentDollTest, PassesTheDollsPressAndHoverUp) {
    MakeDoll();
    // PROC_A is the window's proc, so this hook hears what the outer doll tells its parent. The
    // test on the child id keeps out notes from other frames.
    On(PROC_A, FRAME_MSG_CHILD_NOTIFY, [this](const FrameMsgHdr*, void* payload, void*) {
        const auto* notify = static_cast<const FrameNotify*>(payload);
        if (notify->childId == m_doll)
            m_notes.push_back(notify->notifyId);
        return 0u;
    });
    const FrameId inner = FrameGetChild(m_doll, GM_AGENT_DOLL_CHILD_DOLL);
    // Sent in the inner doll's name to the outer one, which must pass it on under its own
    // notification id.
    FrameMsgNotify(inner, GM_DOLL_NOTIFY_MOUSE_DOWN, 0, 0);
    FrameMsgNotify(inner, GM_DOLL_NOTIFY_HOVER, 0, 0);
    EXPECT_EQ(m_notes,
              (std::vector<uint32_t>{GM_AGENT_DOLL_NOTIFY_PRESSED, GM_AGENT_DOLL_NOTIFY_HOVER}));
}

TEST_F(GmAgentDollTest, HighlightsDrawTheirArtAroundTheDoll) {
    MakeDoll();
    const Vector2 pos = {10, 10}, size = {64, 64};
    FrameSetRect(m_doll, &pos, &size);
    Send(m_doll, GM_AGENT_DOLL_MSG_HIGHLIGHT, FrameMsgWord(1));
    const FrameId overlay = FrameGetChild(m_doll, GM_AGENT_DOLL_CHILD_OVERLAY);
    ASSERT_TRUE(overlay);
    Update();
    EXPECT_EQ(TakeArt(), std::set<uint32_t>{265544});
    EXPECT_EQ(Layer(overlay, 0).size(), 0u);
    // The second highlight goes on before the first goes off, and by the next Update only the
    // second one's art may be left.
    Send(m_doll, GM_AGENT_DOLL_MSG_HIGHLIGHT_2, FrameMsgWord(1));
    Send(m_doll, GM_AGENT_DOLL_MSG_HIGHLIGHT, FrameMsgWord(0));
    Update();
    EXPECT_EQ(TakeArt(), std::set<uint32_t>{257163});
    EXPECT_EQ(Layer(overlay, 5).size(), 0u);
}

// Kept in a function because the commas inside the braces would split the arguments of the
// EXPECT_DEATH macro.
void SendInnerDollMessage() {
    FrameMsgHdr hdr = {1, GM_DOLL_MSG_SET_ITEM, nullptr, 0, 0, 0};
    GmAgentDollProc(&hdr, nullptr, nullptr);
}

TEST(GmAgentDollDeathTest, InnerDollsMessagesAreRefused) {
    // The statement runs in a child process, which must die with output matching this text; merely
    // ignoring the message would fail. The proc is called directly, without the fixture or a doll
    // frame.
    EXPECT_DEATH(SendInnerDollMessage(), "DOLL_MSG_EX");
}

}   // namespace
