// The realm's role-playing character against the client's character client, through the client's
// network layer on loopback: what entering sends lands in the client's facets, and the realm
// answers the client's commands from its own copy, refusing what that copy does not allow.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "base/rtl/Time.h"
#include "base/testing/Testing.h"
#include "engine/agent/Agent.h"
#include "engine/agent/AgentChannel.h"
#include "engine/agent/AgentRecords.h"
#include "engine/frame/Frame.h"
#include "engine/text/Text.h"
#include "net/msg/MsgConn.h"
#include "qv/account/AccountCli.h"
#include "qv/char/cli/CharCli.h"
#include "qv/char/cli/CharCliAttrib.h"
#include "qv/char/cli/CharCliFacets.h"
#include "qv/char/cli/CharCliInt.h"
#include "qv/comm/CommCli.h"
#include "qv/const/CharData.h"
#include "qv/const/Const.h"
#include "qv/const/ConstChar.h"
#include "qv/const/ConstSkill.h"
#include "qv/gadget/GadgetCli.h"
#include "qv/guild/cli/GuildCli.h"
#include "qv/item/ItemCli.h"
#include "qv/net/cli/GcGame.h"
#include "qv/net/cli/GcTransResult.h"
#include "qv/net/cli/tests/support/GcTestAuthServerFixture.h"
#include "qv/party/cli/PartyCli.h"
#include "tools/realm/Realm.h"
#include "tools/realm/RealmAccountFeatures.h"
#include "tools/realm/RealmCharacter.h"
#include "tools/realm/RealmCreation.h"
#include "tools/realm/RealmAccounts.h"
#include "tools/realm/RealmGate.h"
#include "tools/realm/RealmPath.h"
#include "tools/realm/RealmScene.h"
#include "tools/realm/tests/RealmRawGameClient.h"
#include "tools/sound/SoundRealm.h"
#include "qv/char/cli/CharCliBroadcast.h"

namespace {

constexpr uint32_t AGENT = REALM_CHAR_AGENT;
// The equip slot the character's view shows for each slot of the equipment messages.
constexpr uint32_t s_slotProp[CHAR_EQUIP_SLOTS] = {0, 1, 2, 5, 3, 6, 4, 7, 8};

// The chat lines the client broadcast, {channel, text}.
struct ChatSeen {
    uint32_t id;
    uint32_t channel;
    std::u16string text;
};

// UI_MSG_CHAR_CHAT_NAMED_LINE's payload.
struct NamedLine {
    uint32_t channel;
    const char16_t* line;
    const char16_t* name;
    const char16_t* suffix;
};

class RealmCharacterTest : public GcClientTest {
public:
    static inline std::vector<ChatSeen> s_chat;
    static inline std::vector<std::vector<uint32_t>> s_pending;   // UI_MSG_HOTKEY_PENDING
    struct HintSeen {
        uint32_t id;
        std::u16string text;
        uint32_t ms;
    };
    static inline std::vector<HintSeen> s_hints;
    static inline std::atomic<uint64_t> s_realmMs{0};   // read by the realm's threads

protected:
    void SetUp() override {
        GcClientTest::SetUp();
        s_chat.clear();
        s_pending.clear();
        s_hints.clear();
        s_realmMs = 50000;
        m_character.SetClock([] { return s_realmMs.load(); });
        // This client has no file client for the items' files to come by (the realm's items have
        // tests of their own).
        m_character.SetItems(false);
        // The test enters connections itself; a connection that closes leaves the world, as the
        // realm's entry has it, while the character lives (the server's threads outlive it).
        m_gone->character = &m_character;
        m_game.SetEntry([](CGcChannelConn&, const RealmGameHello&) {},
                        [gone = m_gone](CGcChannelConn& conn) {
                            std::lock_guard<std::mutex> hold(gone->lock);
                            if (gone->character)
                                gone->character->Gone(conn);
                        });
        CharCliRegisterProps();
        GadgetCliRegisterProps();
        GuildCliRegisterProps();
        PartyCliRegisterProps();   // every entering player leads a party
    }

    void TearDown() override {
        if (EventTestGetContextCount())
            Call([] {
                AgentClearAll(1);
                CharCliSetBroadcastProc(nullptr);
                CharCliSetOuterProcs(nullptr);
            });
        GcClientTest::TearDown();
    }

    static const CharCliOuterProcs* Outer() {
        static const CharCliOuterProcs procs = [] {
            CharCliOuterProcs p = CharCliOuterStandIns();
            p.MissionCliGetPlayerId = [] { return REALM_CHAR_PLAYER; };
            p.MissionCliGetMap = [] { return 1u; };
            p.MissionCliGetChapterAccess = [] { return 0xFFFFFFFFu; };
            p.MissionCliGetChapterAccessPvp = [] { return 0xFFFFFFFFu; };
            p.FriendIsIgnored = [](const char16_t*) { return 0u; };
            return p;
        }();
        return &procs;
    }

    static void Broadcast(uint32_t id, void* payload) {
        const auto* words = static_cast<const uint32_t*>(payload);
        if (id == UI_MSG_CHAR_CHAT_TEXT) {
            const auto* text = static_cast<const CharCliChatText*>(payload);
            s_chat.push_back({id, text->channel, text->text ? text->text : u""});
        } else if (id == UI_MSG_CHAR_CHAT_NAMED_LINE) {
            const auto* line = static_cast<const NamedLine*>(payload);
            s_chat.push_back({id, line->channel, line->line ? line->line : u""});
        } else if (id == UI_MSG_HINT) {
            const auto* hint = static_cast<const UiMsgHint*>(payload);
            s_hints.push_back({hint->hintId, hint->text ? hint->text : u"", hint->ms});
        } else if (id == UI_MSG_HOTKEY_PENDING) {
            s_pending.push_back({words[0], words[1], words[2], words[3]});
        }
    }

    // The client with the character and comm tables on a game connection that entered the realm's
    // character, whose agent the client controls; returns once the greeting and the agents
    // arrived.
    void Enter() {
        // The item client's context comes with the client's property context.
        static const bool s_itemProps = (ItemCliRegisterProps(), AcctCliRegisterProps(), true);
        (void)s_itemProps;
        StartClient([] {
            CharCliRegisterMessages();
            CommCliRegisterMessages();
            GadgetCliRegisterMessages();
            ItemCliRegisterMessages();
            GuildCliRegisterMessages();
            AccountCliRegisterMessages();
            PartyCliRegisterMessages();
            AgentRegisterMessages();
            AgentSetWorldDims(
                {REALM_CHAR_MAP_X0, REALM_CHAR_MAP_Y0, REALM_CHAR_MAP_X1, REALM_CHAR_MAP_Y1});
            CharCliSetOuterProcs(Outer());
            CharCliSetBroadcastProc(Broadcast);
            static uint32_t s_device;   // the frame tree keeps it and never draws here
            FrameInitialize(reinterpret_cast<HGrDevice>(&s_device));
        });
        ExeAddr address = GcLoopback(1);   // the layer puts its own port in
        Call([&] { GcConnectGame(1, 2, &address, 3, 4, 5); });
        ASSERT_TRUE(WaitEvent(GC_CODE_CONNECT_GAME));
        ASSERT_TRUE(m_game.WaitEncrypted(0));
        m_character.Enter(*m_game.Conn(0));
        m_character.Arrived(*m_game.Conn(0));
        ASSERT_TRUE(RunUntil([] { return !s_chat.empty(); }));
        // The agents come last: the character's and the wanderer.
        ASSERT_TRUE(RunUntil([] {
            bool both = false;
            Call([&] { both = AgentIsValid(AGENT) && AgentIsValid(REALM_WANDERER_AGENT); });
            return both;
        }));
    }

    // Sends a record on the client's game connection as it stands, past the client's rules.
    static void Forge(std::vector<uint32_t> record) {
        Call([&] {
            MsgConn* conn = GcGameGetConnection();
            ASSERT_TRUE(conn);
            MsgConnSend(conn, uint32_t(record.size() * 4), record.data());
        });
    }

    static float Pool(uint32_t index) {
        float value = 0;
        Call([&] {
            const CharPool& pool = CharCliCtx().pools.at(AGENT).pool[index];
            value = CharPoolGetValue(pool, AgentGetTime());
        });
        return value;
    }

    // A second client on the realm's game server, playing the account's second character.
    void EnterSecond(CRealmRawGameClient& second) {
        RealmGameHello hello = {};
        hello.hello = GC_GAME_HELLO;
        const uint32_t before = m_game.ConnectionCount();
        ASSERT_TRUE(second.Connect(CGcChannelServer::IPV4_LOOPBACK, m_game.Port(), hello));
        ASSERT_TRUE(m_game.WaitEncrypted(before));
        m_character.Enter(*m_game.Conn(before), REALM_CHAR_SECOND);
        ASSERT_TRUE(second.WaitUntil([&] { return !second.Of(AGENT_MSG_CREATE).empty(); }));
    }

    // The server's copy of the agent in the client's agents.
    static AgentPoint ServerTarget(uint32_t agent) {
        AgentPoint target = AGENT_INVALID_POSITION;
        Call([&] { target = AgentTestServerTarget(agent); });
        return target;
    }

    // The realm's world runs tick by tick until its time reaches untilMs, the client's agents
    // following each tick.
    void StepWorld(uint32_t untilMs) {
        while (m_character.AgentTime() < untilMs) {
            s_realmMs += REALM_AGENT_TICK_MS;
            m_character.Tick();
            const uint32_t told = m_character.AgentTime();
            bool arrived = false;
            for (int i = 0; i < 4000 && !arrived; ++i)
                Call([&] { arrived = AgentGetTime() == told; });
            EXPECT_TRUE(arrived) << told;
            Call([] { AgentUpdate(REALM_AGENT_TICK_MS); });
        }
    }

    // The wanderer's health and status as the client's pools have them.
    static std::pair<float, uint32_t> Wanderer() {
        std::pair<float, uint32_t> seen = {-1.0f, 0};
        Call([&] {
            auto& pools = CharCliCtx().pools;
            if (pools.count(REALM_WANDERER_AGENT)) {
                const CharCliAgentPools& wanderer = pools[REALM_WANDERER_AGENT];
                seen = {CharPoolGetValue(wanderer.pool[2], AgentGetTime()), wanderer.status};
            }
        });
        return seen;
    }

    bool WaitRefused(uint32_t count) {
        return RunUntil([&] { return m_character.State().refused >= count; });
    }

    ~RealmCharacterTest() override {
        std::lock_guard<std::mutex> hold(m_gone->lock);
        m_gone->character = nullptr;
    }

    struct GoneLink {
        std::mutex lock;
        CRealmCharacter* character = nullptr;
    };
    std::shared_ptr<GoneLink> m_gone = std::make_shared<GoneLink>();
    CRealmCharacter m_character{m_game};
};

// The log holds this line among those written since the last look.
void ExpectLogged(CTestLogLines& logs, const std::u16string& line) {
    const std::vector<std::u16string> lines = logs.Take();
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end())
        << std::string(line.begin(), line.end());
}

uint32_t Bits(float value) {
    uint32_t word;
    memcpy(&word, &value, 4);
    return word;
}

}   // namespace

TEST_F(RealmCharacterTest, EnteringFillsTheClientsFacets) {
    Enter();
    Call([] {
        for (uint32_t stat = 0; stat < CHAR_STATS; ++stat)
            EXPECT_EQ(CharCliGetStat(stat), 100 + stat * 7) << stat;
        EXPECT_EQ(CharCliGetFactionPoints0(), 1000u);
        EXPECT_EQ(CharCliGetFactionPoints3(), 3000u);   // 235 is faction value 3
        EXPECT_EQ(CharCliAttribGetPointsAvail(AGENT), REALM_CHAR_POINTS);
        EXPECT_EQ(CharCliAttribGetPointsMax(AGENT), REALM_CHAR_POINTS_MAX);
        EXPECT_EQ(CharCliAgentGetPrimaryProfession(AGENT), REALM_CHAR_PROFESSION);
        EXPECT_EQ(std::u16string(CharCliPlayerGetPlainName(REALM_CHAR_PLAYER)), u"Aster Vale");
        ASSERT_NE(CharCliGetAccountData(), nullptr);
        // The explored map is the server's 64 x 64 cells with the start's cells marked.
        const uint32_t* dims = CharCliGetExploredDims();
        EXPECT_EQ(dims[0], REALM_CHAR_EXPLORED_CELLS);
        EXPECT_EQ(dims[1], REALM_CHAR_EXPLORED_CELLS);
        uint32_t marked = 0;
        for (uint32_t word : CharCliGetExploredBits())
            marked += uint32_t(std::popcount(word));
        EXPECT_EQ(marked, 9u);
        uint32_t quest = 0;
        CharCliMarkerPos marker;
        uint32_t mapId = 0;
        EXPECT_TRUE(CharCliQuestGetActive(&quest, &marker, &mapId));
        EXPECT_EQ(quest, 7u);
        CharCliMarker seen;
        EXPECT_TRUE(CharCliMarkerGet(4, &seen));
        // Texts arrive whole as coded strings.
        const char16_t* title = CharCliTitleGetFirstText(2);
        ASSERT_NE(title, nullptr);
        EXPECT_TRUE(TextValidateCoded(title));
        EXPECT_EQ(std::u16string(title), RealmCharCodedId(1005));
        CharCliQuestDescription description = {};
        EXPECT_TRUE(CharCliQuestGetDescription(7, &description));
        // The character wears its starting outfit and holds its held piece: each piece a dyed
        // composite item, in the equip slot that wears its starter type.
        const CharCliCharacter* character = CharCliCharacterFind(AGENT);
        ASSERT_NE(character, nullptr);
        const auto outfit = RealmStarterWorld(REALM_CHAR_PROFESSION, REALM_ROLE_FIRST_DYE);
        ASSERT_EQ(outfit.size(), size_t(ITEM_STARTER_TYPES));
        ASSERT_FALSE(outfit.empty());
        for (const RealmWornPiece& piece : outfit) {
            SCOPED_TRACE(testing::Message() << "starter type " << piece.starterType);
            const uint32_t slot = RealmStarterOf(piece.starterType).equipSlot;
            uint32_t shown = CHAR_EQUIP_SLOTS;
            for (uint32_t s = 0; s < CHAR_EQUIP_SLOTS; ++s)
                if (character->m_itemId[s] && s_slotProp[s] == slot)
                    shown = s;
            ASSERT_LT(shown, CHAR_EQUIP_SLOTS);
            const ItemData* data = ItemCliGetData(character->m_itemId[shown]);
            ASSERT_NE(data, nullptr);
            EXPECT_EQ(data->fileId, piece.file);
            EXPECT_EQ(data->colour, piece.dye);
            EXPECT_TRUE(data->flags & ITEM_DATA_FLAG_COMPOSITE);
        }
    });
    EXPECT_FLOAT_EQ(Pool(0), float(REALM_CHAR_POOL_RANGE));
    EXPECT_FLOAT_EQ(Pool(2), REALM_CHAR_POOL2_FRACTION * REALM_CHAR_POOL2_RANGE);
    ASSERT_EQ(s_chat.size(), 1u);
    EXPECT_EQ(s_chat[0].id, UI_MSG_CHAR_CHAT_NAMED_LINE);
    EXPECT_EQ(s_chat[0].text, RealmCharGreeting(REALM_ROLE_CHARACTER));
    // The arrival hint comes once its delay has passed.
    EXPECT_TRUE(s_hints.empty());
    s_realmMs += REALM_CHAR_HINT_DELAY_MS;
    m_character.Tick();
    ASSERT_TRUE(RunUntil([] { return !s_hints.empty(); }));
    ASSERT_EQ(s_hints.size(), 1u);
    EXPECT_EQ(s_hints[0].id, REALM_CHAR_HINT_ID);
    EXPECT_EQ(s_hints[0].text, RealmCharCodedId(REALM_CHAR_HINT_TEXT));
    EXPECT_EQ(s_hints[0].ms, REALM_CHAR_HINT_SECONDS * 1000 + 500);
    EXPECT_EQ(m_character.State().refused, 0u);
}

// A raise the points allow is acknowledged at the new rank; a lower at rank 0 is refused and the
// old value comes back.
// The account's share: its features, flags, the committed unlock list and the skills but the
// round's.
TEST_F(RealmCharacterTest, EnteringTellsTheAccount) {
    Enter();
    ASSERT_TRUE(RunUntil([] {
        uint32_t complete = 0;
        Call([&] { complete = AccountCliUnlocksComplete(); });
        return complete != 0;
    }));
    Call([] {
        EXPECT_EQ(AccountCliGetFeatureCount(REALM_ACCOUNT_FEATURE), REALM_ACCOUNT_FEATURE_TOTAL);
        EXPECT_EQ(AccountCliGetFeatureAvailable(REALM_ACCOUNT_FEATURE), 0u);
        const CBitArray* unlocks = nullptr;
        AccountCliGetUnlockBits(&unlocks);
        for (uint32_t unlock = 0; unlock <= REALM_ACCOUNT_UNLOCKS; ++unlock)
            EXPECT_EQ(unlocks->BitTest(unlock) != 0, unlock < REALM_ACCOUNT_UNLOCKS) << unlock;
        const CBitArray* skills = nullptr;
        AccountCliGetSkillUnlockBits(&skills);
        const uint32_t held = RealmAccountRoundSkill();
        ASSERT_NE(held, 0u);
        EXPECT_FALSE(skills->BitTest(held));
        uint32_t unlocked = 0;
        for (uint32_t skill = 0; skill < 4096; ++skill)
            if (skills->BitTest(skill)) {
                EXPECT_TRUE(RealmAccountSkillUnlocked(skill)) << skill;
                ++unlocked;
            }
        EXPECT_GT(unlocked, 0u);
    });
}

TEST_F(RealmCharacterTest, AttributeChangesAreAnsweredFromTheServersPoints) {
    Enter();
    const RealmCharState before = m_character.State();
    const uint32_t raised = uint32_t(
        std::find_if(before.ranks.begin(), before.ranks.end(), [](uint32_t r) { return r; }) -
        before.ranks.begin());
    ASSERT_LT(raised, before.ranks.size());
    const uint32_t rank = before.ranks[raised];
    const uint32_t cost = CharDataAttribGetCost(rank);
    Call([=] { CharCliAttribIncrease(AGENT, raised); });
    ASSERT_TRUE(RunUntil([&] { return m_character.State().ranks[raised] == rank + 1; }));
    uint32_t value = 0, points = 0;
    ASSERT_TRUE(RunUntil([&] {
        Call([&] {
            value = CharCliAttribGetState(AGENT, raised)->baseValue;
            points = CharCliAttribGetPointsAvail(AGENT);
        });
        return value == rank + 1 && points == REALM_CHAR_POINTS - cost;
    }));
    EXPECT_EQ(m_character.State().points, REALM_CHAR_POINTS - cost);

    // Lowering an attribute at rank 0, forged past the client's own rule.
    uint32_t zero = 0;
    while (zero < before.ranks.size() && (zero == raised || before.ranks[zero] ||
                                          ConstAttribGetProfession(zero) != REALM_CHAR_PROFESSION))
        ++zero;
    ASSERT_LT(zero, before.ranks.size());
    CTestLogLines logs;
    Forge({12, AGENT, 9, zero});
    ASSERT_TRUE(WaitRefused(1));
    ExpectLogged(logs, u"RealmCharacterAttribute: a change the points or ranks do not allow");
    EXPECT_EQ(m_character.State().ranks[zero], 0u);
    EXPECT_EQ(m_character.State().points, REALM_CHAR_POINTS - cost);
}

// A ready slot's use is settled, drains pool 0 by the skill's energy and recharges until the
// realm's clock passes the recharge; a second use while it recharges is refused.
TEST_F(RealmCharacterTest, SkillUseRunsItsRecharge) {
    Enter();
    const uint32_t skill = m_character.State().bar.at(0);
    const ConstSkillData& row = *ConstSkillGetData(skill);
    const uint32_t energy = row.energyIndex ? ConstSkillGetEnergy(row.energyIndex) : 0;
    ASSERT_GT(energy, 0u);
    auto slot = [] {
        CharCliHotKey hotKey = {};
        Call([&] { CharCliHotKeyGet(CharCliCtx().skills, AGENT, 0, &hotKey); });
        return hotKey;
    };
    EXPECT_EQ(slot().skill, skill);
    uint32_t result = 1;
    Call([&] { result = CharCliUseSkill(AGENT, 0, AGENT, 0); });
    ASSERT_EQ(result, 0u);
    ASSERT_TRUE(RunUntil([&] { return slot().rechargeEnd != CHAR_RECHARGE_READY; }));
    ASSERT_TRUE(RunUntil([] { return s_pending.size() >= 2; }));
    EXPECT_EQ(s_pending.back(), (std::vector<uint32_t>{AGENT, skill, 0, 0}));   // settled
    EXPECT_FLOAT_EQ(Pool(0), float(REALM_CHAR_POOL_RANGE - energy));

    CTestLogLines logs;
    Forge({row.type == 14 ? 37u : 68u, skill, 0, AGENT, 0});
    ASSERT_TRUE(WaitRefused(1));
    ExpectLogged(logs, u"RealmCharacterSkill: a skill that is recharging");

    s_realmMs += uint64_t(row.recharge) * 1000;
    m_character.Tick();
    ASSERT_TRUE(RunUntil([&] { return slot().rechargeEnd == CHAR_RECHARGE_READY; }));
}

// Moves change the server's copy only on the map's walkable ground and within the walking speed;
// a move into new cells marks them on the client's explored map.
TEST_F(RealmCharacterTest, MovesStayOnTheWalkableGroundAndWithinTheSpeed) {
    Enter();
    CTestLogLines logs;
    const float x = REALM_CHAR_START_X, y = REALM_CHAR_START_Y;
    struct Case {
        std::vector<uint32_t> record;
        uint64_t afterMs;
        const char16_t* refusal;   // the log line; null when the move is accepted
    };
    const uint32_t far = Bits(REALM_CHAR_MAP_X1 + 10);
    const std::u16string offMap = u"RealmCharacterMove: a point off the map";
    // The plateau's western cliff, far beyond a move's reach from the start.
    const uint32_t cliffX = Bits(1488), cliffY = Bits(1700);
    const std::u16string offGround = u"RealmCharacterMove: a point off the walkable ground";
    const Case cases[] = {
        {{60, far, Bits(y), 0}, 1000, offMap.c_str()},
        {{70, Bits(x), Bits(REALM_CHAR_MAP_Y0 - 1), 0}, 0, offMap.c_str()},
        {{60, cliffX, cliffY, 0}, 0, offGround.c_str()},
        {{69, cliffX, cliffY, 0}, 1000, offGround.c_str()},
        {{59, cliffX, cliffY, 0, Bits(1), 0, 1}, 0, offGround.c_str()},
        {{69, Bits(x + 1000), Bits(y), 0},
         1000,
         u"RealmCharacterMove: a move faster than the character walks"},
        {{69, Bits(x + 280), Bits(y), 0}, 0, nullptr},   // within a second's walk
        {{69, Bits(x + 280), Bits(y), 0}, 0, nullptr},   // standing still
        {{69, Bits(x + 280), Bits(y), 1}, 0, u"RealmCharacterMove: a point on another plane"},
        {{69, Bits(NAN), Bits(y), 0}, 0, u"RealmCharacterMove: a point that is no number"},
        {{59, Bits(x + 280), Bits(y), 0, Bits(1), 0, 9},
         0,
         u"RealmCharacterMove: a steering direction outside the rules"},
        {{62, Bits(4.0f), Bits(0.5f)},
         0,
         u"RealmCharacterTurn: an angle or factor outside the rules"},
        {{60, Bits(x + 2000), Bits(y), 0}, 1000, nullptr},   // after a second idle
    };
    uint32_t refused = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.record[0] << " " << c.afterMs);
        // Each move is handled before the realm's clock moves on for the next.
        const RealmCharState before = m_character.State();
        s_realmMs += c.afterMs;
        Forge(c.record);
        ASSERT_TRUE(RunUntil([&] { return m_character.State().handled > before.handled; }));
        refused += c.refusal != nullptr;
        if (!c.refusal)
            continue;
        const RealmCharState after = m_character.State();
        EXPECT_EQ(after.refused, refused);
        EXPECT_EQ(std::pair(after.x, after.y), std::pair(before.x, before.y));
        ExpectLogged(logs, c.refusal);
    }
    // The go-to walks from where the copy stood when it came, not as if it had set out when the
    // copy last moved.
    ASSERT_TRUE(RunUntil([&] { return m_character.State().x == x + 280; }));
    EXPECT_EQ(m_character.State().y, y);
    // The realm walks the character's agent toward the go-to's point.
    ASSERT_TRUE(RunUntil([&] {
        AgentPoint target = AGENT_INVALID_POSITION;
        Call([&] { target = AgentTestServerTarget(AGENT); });
        return target.x == x + 2000 && target.y == y;
    }));

    // The copy walks on towards the go-to's point as the realm's clock runs: a second later it
    // stands 288 units further, and the client's own sync from about there is taken.
    s_realmMs += 1000;
    ASSERT_TRUE(RunUntil([&] { return m_character.State().x == x + 280 + 288; }));
    Call([&] {
        AgentTestSend(AgentRecTeleport(AGENT, x + 570, y));
        CharCliSyncPosition();
    });
    ASSERT_TRUE(RunUntil([&] { return m_character.State().x == x + 570; }));
    EXPECT_EQ(m_character.State().refused, refused);
    // 570 units east crosses into two new columns of cells (256 units each): each 139 marks one.
    auto marked = [] {
        uint32_t count = 0;
        Call([&] {
            for (uint32_t word : CharCliGetExploredBits())
                count += uint32_t(std::popcount(word));
        });
        return count;
    };
    RunUntil([&] { return marked() >= 15; });
    ASSERT_EQ(marked(), 15u);
}

// The client steps its agents in 16 ms frames for 30 s while the realm's clock runs with it:
// after the first second the wanderer's client copy stays near where the realm has it at the
// client's time, it never leaves the walkable ground, it stands on every waypoint, and every rest
// check agrees.
TEST_F(RealmCharacterTest, WandererClientCopyFollowsTheRealm) {
    CTestLogLines logs;
    m_character.SetScene(false);   // it never stops to die
    Enter();
    const std::vector<RealmAgentPoint>& loop = RealmWandererWaypoints();
    std::vector<float> nearest(loop.size(), 1e9f);
    float worst = 0;
    uint32_t offGround = 0;
    for (uint32_t ms = 16; ms <= 30000; ms += 16) {
        s_realmMs += 16;
        m_character.Tick();
        const uint32_t told = m_character.AgentTime();
        bool arrived = false;   // the time messages sent so far
        for (int i = 0; i < 4000 && !arrived; ++i)
            Call([&] { arrived = AgentGetTime() == told; });
        ASSERT_TRUE(arrived) << ms;
        AgentPoint at;
        uint32_t clientTime = 0;
        Call([&] {
            AgentUpdate(16);
            AgentGetPosition(&at, REALM_WANDERER_AGENT);
            clientTime = AgentTestClientTime();
        });
        const RealmAgentPoint realm = m_character.WandererAt(clientTime);
        if (ms >= 1000)
            worst = std::max(worst, std::hypot(at.x - realm.x, at.y - realm.y));
        offGround += !RealmPathIsWalkable(at.x, at.y);
        for (size_t i = 0; i < loop.size(); ++i)
            nearest[i] = std::min(nearest[i], std::hypot(at.x - loop[i].x, at.y - loop[i].y));
    }
    EXPECT_LE(worst, 25.0f);
    EXPECT_EQ(offGround, 0u);
    for (size_t i = 0; i < loop.size(); ++i)
        EXPECT_LE(nearest[i], 1.0f) << "waypoint " << i;
    for (const std::u16string& line : logs.Take())
        EXPECT_EQ(line.find(u"out of sync"), std::u16string::npos)
            << std::string(line.begin(), line.end());
}

// The guard's casts each take a fifth of the wanderer's health, as the client's pools show; at
// none the wanderer lies dead and stands still, and 10 s later it rises whole and walks on.
TEST_F(RealmCharacterTest, TheGuardsCastsKillTheWandererWhichRisesLater) {
    CTestLogLines logs;
    Enter();
    struct Seen {
        uint32_t status = 0;
        float health = 0;
        AgentPoint at = {};
        bool guard = false;
    };
    auto step = [&](uint32_t untilMs) {
        Seen seen;
        StepWorld(untilMs);
        std::tie(seen.health, seen.status) = Wanderer();
        Call([&] {
            AgentGetPosition(&seen.at, REALM_WANDERER_AGENT);
            seen.guard = AgentIsValid(REALM_GUARD_AGENT);
        });
        return seen;
    };
    const Seen before = step(REALM_SCENE_FIRST_CAST_MS - 100);
    EXPECT_TRUE(before.guard);
    EXPECT_EQ(before.status, 0u);
    EXPECT_FLOAT_EQ(step(REALM_SCENE_FIRST_CAST_MS + 100).health, 0.8f);
    const uint32_t death = REALM_SCENE_FIRST_CAST_MS + 4 * REALM_SCENE_CAST_MS;
    EXPECT_EQ(step(death - 200).status, 0u);
    const Seen dead = step(death + 100);
    EXPECT_EQ(dead.status, 0x10u);
    EXPECT_EQ(dead.health, 0.0f);
    const Seen lying = step(death + REALM_SCENE_DEAD_MS - 200);
    EXPECT_EQ(lying.status, 0x10u);
    EXPECT_LE(std::hypot(lying.at.x - dead.at.x, lying.at.y - dead.at.y), 0.01f);
    const Seen risen = step(death + REALM_SCENE_DEAD_MS + 2000);
    EXPECT_EQ(risen.status, 0u);
    EXPECT_FLOAT_EQ(risen.health, 1.0f);
    const Seen walking = step(death + REALM_SCENE_DEAD_MS + 4000);
    EXPECT_GT(std::hypot(walking.at.x - dead.at.x, walking.at.y - dead.at.y), 50.0f);
    for (const std::u16string& line : logs.Take())
        EXPECT_EQ(line.find(u"out of sync"), std::u16string::npos)
            << std::string(line.begin(), line.end());
}

// The player's use of the projectile skill in slot 0 at the wanderer is answered as the guard's
// casts are: the wanderer loses a fifth of its health. A skill off the bar, a copy the bar does
// not hold, a use at an agent the world does not have, out of the skill's range, while the slot
// recharges or at a dead wanderer is refused, and so costs no recharge; a skill that takes no
// target hits no one, whatever agent the message names.
TEST_F(RealmCharacterTest, PlayersCastAtTheWandererHitsAndBadUsesAreRefused) {
    // The character stands on the far side of the wanderer from the guard: the wanderer in
    // reach, the guard out of it.
    const RealmAgentPoint wanderer = RealmWandererWaypoints().at(0), guard = RealmGuardPoint();
    const float away = std::hypot(wanderer.x - guard.x, wanderer.y - guard.y);
    const float reach = REALM_CHAR_SKILL_RANGE - 500;
    const RealmAgentPoint at = {wanderer.x + (wanderer.x - guard.x) / away * reach,
                                wanderer.y + (wanderer.y - guard.y) / away * reach};
    ASSERT_GT(std::hypot(at.x - guard.x, at.y - guard.y), REALM_CHAR_SKILL_RANGE);
    m_character.Place(at.x, at.y, 0);
    Enter();
    const std::vector<uint32_t> bar = m_character.State().bar;
    ASSERT_EQ(bar.at(0), REALM_SCENE_SKILL);
    auto command = [](uint32_t skill) { return ConstSkillGetData(skill)->type == 14 ? 37u : 68u; };
    uint32_t offBar = 1;
    while (std::find(bar.begin(), bar.end(), offBar) != bar.end())
        ++offBar;

    CTestLogLines logs;
    struct Case {
        uint32_t skill, copy, target;
        const char16_t* refusal;
    };
    uint32_t refused = 0;
    for (const Case& c :
         {Case{offBar, 0, REALM_WANDERER_AGENT,
               u"RealmCharacterSkill: a skill that is not on the bar"},
          Case{REALM_SCENE_SKILL, 1, REALM_WANDERER_AGENT,
               u"RealmCharacterSkill: a skill that is not on the bar"},
          Case{REALM_SCENE_SKILL, 0, 99, u"RealmCharacterSkill: a target that is not in the world"},
          Case{REALM_SCENE_SKILL, 0, REALM_GUARD_AGENT,
               u"RealmCharacterSkill: a target out of the skill's range"}}) {
        Forge({command(c.skill), c.skill, c.copy, c.target, 0});
        ASSERT_TRUE(WaitRefused(++refused));
        ExpectLogged(logs, c.refusal);
    }

    // A skill of the bar that takes no target, aimed at the wanderer: settled, no hit.
    const auto untargeted = std::find_if(bar.begin(), bar.end(), [](uint32_t skill) {
        return ConstSkillGetTargetKind(*ConstSkillGetData(skill)) == 0;
    });
    ASSERT_NE(untargeted, bar.end());
    const uint32_t handled = m_character.State().handled;
    Forge({command(*untargeted), *untargeted, 0, REALM_WANDERER_AGENT, 0});
    ASSERT_TRUE(RunUntil([&] { return m_character.State().handled > handled; }));
    EXPECT_EQ(m_character.State().refused, refused);
    EXPECT_EQ(m_character.State().hits, 0u);

    uint32_t result = 1;
    Call([&] { result = CharCliUseSkill(AGENT, 0, REALM_WANDERER_AGENT, 0); });
    ASSERT_EQ(result, 0u);
    EXPECT_TRUE(RunUntil([this] { return Wanderer().first == 1.0f - REALM_SCENE_DAMAGE; }));
    EXPECT_EQ(m_character.State().refused, refused);
    EXPECT_EQ(m_character.State().hits, 1u);

    // Again while slot 0 recharges, as a client past its own rule would.
    Forge({command(REALM_SCENE_SKILL), REALM_SCENE_SKILL, 0, REALM_WANDERER_AGENT, 0});
    ASSERT_TRUE(WaitRefused(++refused));
    ExpectLogged(logs, u"RealmCharacterSkill: a skill that is recharging");
    EXPECT_EQ(m_character.State().hits, 1u);

    // The guard's casts finish the wanderer; a use at it while it lies dead is refused.
    StepWorld(REALM_SCENE_FIRST_CAST_MS + 3 * REALM_SCENE_CAST_MS + 100);
    ASSERT_EQ(Wanderer().second, 0x10u);
    Forge({command(REALM_SCENE_SKILL), REALM_SCENE_SKILL, 0, REALM_WANDERER_AGENT, 0});
    ASSERT_TRUE(WaitRefused(++refused));
    ExpectLogged(logs, u"RealmCharacterSkill: a target that is dead");
    EXPECT_EQ(m_character.State().hits, 1u);
}

// The realm's non-player characters arrive with their classes: each stands in a character model
// (one the realm serves among its start-up files), so the client draws and animates it as it
// does the characters.
TEST_F(RealmCharacterTest, TheWandererAndTheGuardStandInTheRealmsHumanoids) {
    Enter();
    struct Case {
        uint32_t agent, profession, sex;
    };
    for (const Case& c : {Case{REALM_WANDERER_AGENT, REALM_WANDERER_PROFESSION, REALM_WANDERER_SEX},
                          Case{REALM_GUARD_AGENT, REALM_GUARD_PROFESSION, REALM_GUARD_SEX}}) {
        // Entering waited for the wanderer only: the guard's class and agent come after it, and
        // the client may not have read them yet.
        ASSERT_TRUE(RunUntil([&] {
            bool valid = false;
            Call([&] { valid = AgentIsValid(c.agent); });
            return valid;
        })) << c.agent;
        uint32_t words[CHAR_CLASS_DATA_WORDS] = {};
        Call([&] {
            const uint32_t* data = CharCliAgentGetClassData(c.agent);
            std::copy(data, data + CHAR_CLASS_DATA_WORDS, words);
        });
        const uint32_t model = ConstCharGetModelFileId(c.profession, c.sex);
        EXPECT_EQ(words[0], model) << c.agent;
        EXPECT_EQ(words[4], 0u) << c.agent;   // no composite, no allegiance
        EXPECT_GT(words[7], 0u) << c.agent;
    }
    EXPECT_EQ(m_character.State().refused, 0u);
}

// Leaving the game takes both agents out of the client's world.
TEST_F(RealmCharacterTest, LeavingRemovesTheAgents) {
    Enter();
    Forge({GC_GAME_CMD_LEAVE});
    EXPECT_TRUE(RunUntil([] {
        uint32_t valid = 1;
        Call([&] { valid = AgentIsValid(AGENT) + AgentIsValid(REALM_WANDERER_AGENT); });
        return valid == 0;
    }));
}

// The character enters where it stood and facing the way it faced: here where a test placed it.
TEST_F(RealmCharacterTest, EnteringKeepsWhereTheCharacterStoodAndFaced) {
    m_character.Place(600, 2100, -0.5f);
    Enter();
    Call([] {
        AgentPoint at = {};
        float facing[2] = {};
        AgentGetPosition(&at, AGENT);
        AgentGetFacing(facing, AGENT);
        EXPECT_EQ(at.x, 600.0f);
        EXPECT_EQ(at.y, 2100.0f);
        EXPECT_NEAR(facing[0], std::cos(-0.5f), 1e-5f);
        EXPECT_NEAR(facing[1], std::sin(-0.5f), 1e-5f);
    });
    const RealmCharState state = m_character.State();
    EXPECT_EQ(state.x, 600.0f);
    EXPECT_EQ(state.y, 2100.0f);
    EXPECT_EQ(state.facing, -0.5f);
}

// A chat line comes back to the map's clients as the player's line.
TEST_F(RealmCharacterTest, ChatLineReturnsToTheMap) {
    Enter();
    s_chat.clear();
    Call([] { CommCliSendLine(u"Hello, ridge", 0); });
    ASSERT_TRUE(RunUntil([] { return !s_chat.empty(); }));
    EXPECT_EQ(s_chat[0].id, UI_MSG_CHAR_CHAT_TEXT);
    EXPECT_EQ(s_chat[0].channel, REALM_CHAR_CHAT_CHANNEL);
    const std::u16string coded = RealmCharCodedLiteral(u"Hello, ridge");
    EXPECT_EQ(s_chat[0].text.substr(0, coded.size()), coded);

    // A line with a control character is refused.
    std::vector<uint32_t> record(2 + 138 / 2);
    record[0] = 98;
    record[2] = 'a' | 5u << 16;
    CTestLogLines logs;
    Forge(record);
    ASSERT_TRUE(WaitRefused(1));
    ExpectLogged(logs, u"RealmCharacterChat: a line with control characters");
}

// Two clients on the map: a line on a channel reaches the other under the sender's name; a
// whisper reaches only the character it names, and one to a name not on the map is refused.
TEST_F(RealmCharacterTest, ChatLinesReachTheMapAndWhispersOnlyTheirTarget) {
    Enter();
    auto second = std::make_unique<CRealmRawGameClient>();
    ASSERT_NO_FATAL_FAILURE(EnterSecond(*second));
    s_chat.clear();

    Call([] { CommCliSendLine(u"!Hello, ridge", 0); });
    const std::u16string hello = RealmCharCodedChatLine(REALM_ROLE_CHARACTER, u"Hello, ridge");
    ASSERT_TRUE(second->WaitUntil([&] { return !second->CodedLines().empty(); }));
    EXPECT_EQ(second->CodedLines().back(), hello);
    EXPECT_EQ(second->Of(93).back().at(2), 3u);
    ASSERT_TRUE(RunUntil([] { return !s_chat.empty(); }));   // the sender sees its own line
    EXPECT_EQ(s_chat[0].channel, 3u);

    // The second whispers to the first: only the first hears it.
    s_chat.clear();
    const size_t secondHeard = second->Of(93).size();
    ASSERT_TRUE(
        second->Send(RealmRawChatRecord(std::u16string(u"\"") + REALM_ROLE_CHARACTER + u",psst")));
    ASSERT_TRUE(RunUntil([] { return !s_chat.empty(); }));
    EXPECT_EQ(s_chat[0].channel, REALM_CHAR_WHISPER_CHANNEL);
    const std::u16string psst = RealmCharCodedChatLine(REALM_PVP_CHARACTER, u"psst");
    EXPECT_EQ(s_chat[0].text.substr(0, psst.size()), psst);

    // The first whispers to the second: the first's own log stays quiet.
    s_chat.clear();
    Call([] {
        CommCliSendLine((std::u16string(u"\"") + REALM_PVP_CHARACTER + u",back").c_str(), 0);
    });
    ASSERT_TRUE(second->WaitUntil([&] { return second->Of(93).size() > secondHeard; }));
    EXPECT_EQ(second->CodedLines().back(), RealmCharCodedChatLine(REALM_ROLE_CHARACTER, u"back"));
    EXPECT_EQ(second->Of(93).back().at(2), REALM_CHAR_WHISPER_CHANNEL);

    CTestLogLines logs;
    const uint32_t refused = m_character.State().refused;
    ASSERT_TRUE(second->Send(RealmRawChatRecord(u"\"Nobody Here,hi")));
    ASSERT_TRUE(WaitRefused(refused + 1));
    ExpectLogged(logs, u"RealmCharacterChat: a whisper to no character on the map");
    EXPECT_TRUE(s_chat.empty());
    second->Close();
}

// A vote names another character on the map and a reason that exists; the server logs it. A
// reason out of range, or a name no other character on the map bears, is refused.
TEST_F(RealmCharacterTest, VotesOnAnotherCharacterAreLoggedAndBadOnesRefused) {
    Enter();
    auto second = std::make_unique<CRealmRawGameClient>();
    ASSERT_NO_FATAL_FAILURE(EnterSecond(*second));
    Call([] { CharCliVote(REALM_PVP_CHARACTER, 4); });
    ASSERT_TRUE(RunUntil([this] { return m_character.State().votes == 1; }));

    const auto vote = [](const std::u16string& name, uint32_t reason) {
        std::vector<uint32_t> record(1 + 64 / 4 + 1, 0);   // {190, name[32], reason}
        record[0] = 190;
        memcpy(record.data() + 1, name.data(), std::min<size_t>(name.size(), 32) * 2);
        record.back() = reason;
        return record;
    };
    const struct {
        std::u16string name;
        uint32_t reason;
        const char16_t* logged;
    } refusals[] = {
        {REALM_ROLE_CHARACTER, 9, u"RealmCharacterVote: a reason that is none"},
        {REALM_PVP_CHARACTER, 1, u"RealmCharacterVote: a vote on no other character on the map"},
        {u"Nobody Here", 1, u"RealmCharacterVote: a vote on no other character on the map"},
    };
    for (const auto& refusal : refusals) {
        CTestLogLines logs;
        const uint32_t refused = m_character.State().refused;
        ASSERT_TRUE(second->Send(vote(refusal.name, refusal.reason)));
        ASSERT_TRUE(WaitRefused(refused + 1));
        ExpectLogged(logs, refusal.logged);
    }
    EXPECT_EQ(m_character.State().votes, 1u);
    second->Close();
}

namespace {

float WalkLength(RealmAgentPoint from, const std::vector<RealmAgentPoint>& walk) {
    float length = 0;
    for (const RealmAgentPoint& to : walk) {
        length += std::hypot(to.x - from.x, to.y - from.y);
        from = to;
    }
    return length;
}

}   // namespace

// A go-to walks the server's copy along the path code's walk round the plateau's cliffs, never
// across them, at the character's speed; the client's copy of the server's agent heads for the
// walk's first turn. A position report that cuts across the cliffs, though near enough in a
// straight line, is refused, and the client's copy is put back where the server's copy stands.
TEST_F(RealmCharacterTest, GoToFollowsTheWalkRoundTheCliffs) {
    Enter();
    const std::vector<RealmAgentPoint>& loop = RealmWandererWaypoints();
    ASSERT_GE(loop.size(), 2u);
    // The waypoints whose walk strays farthest from the straight line.
    size_t worst = 0;
    float detour = 0;
    for (size_t i = 0; i < loop.size(); ++i) {
        const RealmAgentPoint a = loop[i], b = loop[(i + 1) % loop.size()];
        const float extra = WalkLength(a, RealmPathFind(a, b)) - std::hypot(b.x - a.x, b.y - a.y);
        if (extra > detour) {
            detour = extra;
            worst = i;
        }
    }
    const RealmAgentPoint from = loop[worst], to = loop[(worst + 1) % loop.size()];
    const std::vector<RealmAgentPoint> walk = RealmPathFind(from, to);
    const float straight = std::hypot(to.x - from.x, to.y - from.y);
    const float length = WalkLength(from, walk);
    ASSERT_GE(walk.size(), 2u);
    ASSERT_GT(length, straight + 2 * REALM_CHAR_MOVE_SLACK);

    // To the first waypoint, however far: the clock runs long enough for any walk there.
    Forge({60, Bits(from.x), Bits(from.y), 0});
    ASSERT_TRUE(RunUntil([&] { return m_character.State().handled > 0; }));
    s_realmMs += 600000;
    ASSERT_TRUE(RunUntil([&] {
        const RealmCharState state = m_character.State();
        return state.x == from.x && state.y == from.y;
    }));

    // A sync where it stands spends the idle time, which a go-to would otherwise walk at once.
    const uint32_t handled = m_character.State().handled;
    Forge({69, Bits(from.x), Bits(from.y), 0});
    Forge({60, Bits(to.x), Bits(to.y), 0});
    ASSERT_TRUE(RunUntil([&] { return m_character.State().handled >= handled + 2; }));
    EXPECT_EQ(m_character.State().refused, 0u);
    ASSERT_TRUE(RunUntil([&] {
        const AgentPoint target = ServerTarget(AGENT);
        return target.x == walk[0].x && target.y == walk[0].y;
    }));
    uint32_t offGround = 0;
    uint64_t ms = 0;
    for (; ms < 60000; ms += 50) {
        const RealmCharState state = m_character.State();
        if (state.x == to.x && state.y == to.y)
            break;
        offGround += !RealmPathIsWalkable(state.x, state.y);
        s_realmMs += 50;
    }
    EXPECT_EQ(offGround, 0u);
    EXPECT_NEAR(float(ms), length / REALM_CHAR_SPEED * 1000, 60);
    // The agent world hears of the walk's later turns as the walk reaches them.
    m_character.Tick();
    ASSERT_TRUE(RunUntil([&] {
        const AgentPoint target = ServerTarget(AGENT);
        return target.x == to.x && target.y == to.y;
    }));

    // Back at the first waypoint (the walk's length in time), then a report at the second one a
    // straight line's time later, as if walked through the cliffs.
    const uint32_t back = m_character.State().handled;
    Forge({60, Bits(from.x), Bits(from.y), 0});
    ASSERT_TRUE(RunUntil([&] { return m_character.State().handled > back; }));
    s_realmMs += 600000;
    ASSERT_TRUE(RunUntil([&] {
        const RealmCharState state = m_character.State();
        return state.x == from.x && state.y == from.y;
    }));
    Forge({69, Bits(from.x), Bits(from.y), 0});
    ASSERT_TRUE(RunUntil([&] { return m_character.State().handled >= back + 2; }));
    s_realmMs += uint64_t(straight / REALM_CHAR_SPEED * 1000) + 1;
    CTestLogLines logs;
    Call([&] { AgentTestSend(AgentRecTeleport(AGENT, from.x + 5, from.y)); });
    const uint32_t refused = m_character.State().refused;
    Forge({69, Bits(to.x), Bits(to.y), 0});
    ASSERT_TRUE(WaitRefused(refused + 1));
    ExpectLogged(logs, u"RealmCharacterMove: a move faster than the character walks");
    EXPECT_EQ(m_character.State().x, from.x);
    EXPECT_TRUE(RunUntil([&] {
        AgentPoint at = {};
        Call([&] { AgentGetPosition(&at, AGENT); });
        return at.x == from.x && at.y == from.y;
    }));
}

// Two clients on the map, the second playing the account's second character: each sees the
// other's agent created with its player's class and moving where the other's go-to leads; a go-to
// far off the map moves nobody and puts its sender back; a client that vanishes mid-walk leaves
// the others' worlds, and the realm goes on answering them; entering again starts where the
// character stood; leaving takes the agent out of the others' worlds.
TEST_F(RealmCharacterTest, TwoClientsSeeEachOther) {
    Enter();
    auto second = std::make_unique<CRealmRawGameClient>();
    ASSERT_NO_FATAL_FAILURE(EnterSecond(*second));
    auto created = [](const CRealmRawGameClient& client, uint32_t agent) {
        for (const std::vector<uint32_t>& record : client.Of(AGENT_MSG_CREATE))
            if (record[1] == agent)
                return record;
        return std::vector<uint32_t>{};
    };
    // The second sees the first's agent, its own and the wanderer; the first sees the second's.
    const std::vector<uint32_t> first = created(*second, AGENT);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first[2], CHAR_CLASS_PLAYER_BASE + REALM_CHAR_PLAYER);
    EXPECT_EQ(created(*second, REALM_CHAR_SECOND_AGENT).at(2),
              CHAR_CLASS_PLAYER_BASE + REALM_CHAR_SECOND_PLAYER);
    EXPECT_FALSE(created(*second, REALM_WANDERER_AGENT).empty());
    // The agent and its player's name records arrive apart: wait for both.
    ASSERT_TRUE(RunUntil([] {
        bool known = false;
        Call([&] {
            known = AgentIsValid(REALM_CHAR_SECOND_AGENT) &&
                    CharCliPlayerGetPlainName(REALM_CHAR_SECOND_PLAYER);
        });
        return known;
    }));
    Call([] {
        EXPECT_EQ(std::u16string(CharCliPlayerGetPlainName(REALM_CHAR_SECOND_PLAYER)),
                  REALM_PVP_CHARACTER);
    });

    // The first walks: the second's copy of its agent heads there.
    const float x = REALM_CHAR_START_X, y = REALM_CHAR_START_Y;
    ASSERT_TRUE(RealmPathIsWalkable(x + 200, y));
    Forge({60, Bits(x + 200), Bits(y), 0});
    ASSERT_TRUE(second->WaitUntil([&] {
        for (const std::vector<uint32_t>& move : second->Of(AGENT_MSG_MOVE))
            if (move[1] == AGENT && std::bit_cast<float>(move[2]) == x + 200)
                return true;
        return false;
    }));

    // The second walks: the first's copy heads there.
    const float sx = REALM_CHAR_SECOND_START_X, sy = REALM_CHAR_SECOND_START_Y;
    ASSERT_TRUE(RealmPathIsWalkable(sx, sy + 150));
    ASSERT_TRUE(second->Send({60, Bits(sx), Bits(sy + 150), 0}));
    ASSERT_TRUE(RunUntil([&] { return ServerTarget(REALM_CHAR_SECOND_AGENT).y == sy + 150; }));

    // Far off the map: refused, nobody moves, and the sender is told where it stands.
    const RealmCharState before = m_character.State(REALM_CHAR_SECOND);
    ASSERT_TRUE(second->Send({60, Bits(1e6f), Bits(-1e6f), 0}));
    ASSERT_TRUE(WaitRefused(before.refused + 1));
    ASSERT_TRUE(second->WaitUntil([&] { return !second->Of(AGENT_MSG_TELEPORT).empty(); }));
    const std::vector<uint32_t> place = second->Of(AGENT_MSG_TELEPORT).back();
    EXPECT_EQ(place[1], REALM_CHAR_SECOND_AGENT);
    EXPECT_LT(std::hypot(std::bit_cast<float>(place[2]) - sx, std::bit_cast<float>(place[3]) - sy),
              160.0f);
    for (const std::vector<uint32_t>& move : second->Of(AGENT_MSG_MOVE))
        EXPECT_LT(std::fabs(std::bit_cast<float>(move[2])), 1e5f);
    EXPECT_EQ(ServerTarget(REALM_CHAR_SECOND_AGENT).y, sy + 150);
    EXPECT_LT(std::fabs(m_character.State(REALM_CHAR_SECOND).x - sx), 1.0f);

    // It vanishes mid-walk: the first sees it go and is still answered.
    s_realmMs += 250;
    const RealmCharState walked = m_character.State(REALM_CHAR_SECOND);
    ASSERT_NE(walked.y, sy);
    second->Close();
    EXPECT_TRUE(RunUntil([] {
        uint32_t valid = 1;
        Call([&] { valid = AgentIsValid(REALM_CHAR_SECOND_AGENT); });
        return valid == 0;
    }));
    s_chat.clear();
    Call([] { CommCliSendLine(u"Still here", 0); });
    EXPECT_TRUE(RunUntil([] { return !s_chat.empty(); }));

    // It returns where it stood when it vanished.
    s_realmMs += 5000;
    EXPECT_EQ(m_character.State(REALM_CHAR_SECOND).y, walked.y);
    second = std::make_unique<CRealmRawGameClient>();
    ASSERT_NO_FATAL_FAILURE(EnterSecond(*second));
    const std::vector<uint32_t> own = created(*second, REALM_CHAR_SECOND_AGENT);
    ASSERT_FALSE(own.empty());
    EXPECT_EQ(std::bit_cast<float>(own[6]), walked.y);

    // The first leaves the game: the second sees its agent go.
    Forge({GC_GAME_CMD_LEAVE});
    EXPECT_TRUE(second->WaitUntil([&] {
        for (const std::vector<uint32_t>& gone : second->Of(AGENT_MSG_REMOVE))
            if (gone[1] == AGENT)
                return true;
        return false;
    }));
    EXPECT_TRUE(RunUntil([] {
        uint32_t valid = 1;
        Call([&] {
            valid = AgentIsValid(AGENT) + AgentIsValid(REALM_CHAR_SECOND_AGENT) +
                    AgentIsValid(REALM_WANDERER_AGENT);
        });
        return valid == 0;
    }));
}

// The gate's post is a gadget with its name and its own model; the gate opens for the character
// that comes within 200 units of it and closes once it has gone 240 away.
TEST_F(RealmCharacterTest, TheGateOpensAsTheCharacterNearsAndClosesAsItLeaves) {
    Enter();
    const auto gateState = [] {
        uint32_t state = 99;
        Call([&] { state = GadgetCliAgentGetState(REALM_GATE_AGENT); });
        return state;
    };
    ASSERT_TRUE(RunUntil([] {
        std::u16string name;
        Call([&] {
            if (AgentIsValid(REALM_GATE_AGENT))
                name = GadgetCliAgentGetName(REALM_GATE_AGENT);
        });
        return name == RealmCharCodedLiteral(u"Old Gate");
    }));
    EXPECT_EQ(gateState(), 0u);
    Call([] { EXPECT_EQ(GadgetCliGetClass(REALM_GATE_CLASS).modelFileId, REALM_MODEL_GATE_POST); });
    const RealmCharState start = m_character.State();
    ASSERT_GT(std::hypot(start.x - REALM_GATE_X, start.y - REALM_GATE_Y), REALM_GATE_CLOSE_RANGE);

    uint32_t handled = start.handled;
    for (const auto& [x, y, open] :
         {std::tuple{REALM_GATE_X, REALM_GATE_Y + 150, 1u}, std::tuple{start.x, start.y, 0u}}) {
        Forge({60, Bits(x), Bits(y), 0});
        ASSERT_TRUE(RunUntil([&] { return m_character.State().handled > handled; }));
        handled = m_character.State().handled;
        s_realmMs += 60000;
        m_character.Tick();
        ASSERT_TRUE(RunUntil([&] { return gateState() == open; })) << open;
    }
    // The post said that the gate opened, in the chat: a gadget dialog would open the NPC
    // interaction window, which the client does not fill.
    const std::u16string line = RealmCharCodedLiteral(REALM_GATE_LINE);
    EXPECT_EQ(std::count_if(s_chat.begin(), s_chat.end(),
                            [&](const ChatSeen& seen) { return seen.text == line; }),
              1);
    EXPECT_EQ(m_character.State().refused, 0u);
}

// The bell rings on the world's clock, once a period, at its place on the ground of plane 0: every
// character on the map hears it, the client's own connection as well as a second one, and nothing
// rings before the period is over.
TEST_F(RealmCharacterTest, TheBellRingsForEveryCharacterOnceAPeriod) {
    Enter();
    auto second = std::make_unique<CRealmRawGameClient>();
    ASSERT_NO_FATAL_FAILURE(EnterSecond(*second));
    const auto clientSounds = [] {
        size_t count = 0;
        Call([&] { count = CharCliCtx().sounds.size(); });
        return count;
    };
    StepWorld(REALM_BELL_PERIOD_MS - REALM_AGENT_TICK_MS);
    second->WaitUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_TRUE(second->Of(CHAR_MSG_SOUND_AT).empty());
    EXPECT_EQ(clientSounds(), 0u);

    for (uint32_t ring = 1; ring <= 2; ++ring) {
        StepWorld(ring * REALM_BELL_PERIOD_MS);
        ASSERT_TRUE(
            second->WaitUntil([&] { return second->Of(CHAR_MSG_SOUND_AT).size() == ring; }));
        const std::vector<uint32_t> bell = second->Of(CHAR_MSG_SOUND_AT).back();
        ASSERT_EQ(bell.size(), 5u);
        EXPECT_EQ(bell[1], Bits(REALM_BELL_X));
        EXPECT_EQ(bell[2], Bits(REALM_BELL_Y));
        EXPECT_EQ(bell[3], 0u);   // the plane
        EXPECT_EQ(bell[4], SOUND_REALM_BELL);
        // The client's own connection started it too (its handler keeps the sound it plays).
        if (ring == 1) {
            ASSERT_TRUE(RunUntil([&] { return clientSounds() == 1; }));
        }
    }
    StepWorld(2 * REALM_BELL_PERIOD_MS + REALM_BELL_PERIOD_MS / 2);
    second->WaitUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(second->Of(CHAR_MSG_SOUND_AT).size(), 2u);
    second->Close();
}

// Each entering player leads a party of its own. The client invites the second player by name,
// the second accepts: the client, the second and the realm agree on one party of both, led by the
// client. The leader's enter request locks the membership of both until it is withdrawn; the
// second, who does not lead, may not ask.
TEST_F(RealmCharacterTest, TwoPlayersFormAPartyThatLocksWhileItAsksToEnter) {
    Enter();
    auto second = std::make_unique<CRealmRawGameClient>();
    ASSERT_NO_FATAL_FAILURE(EnterSecond(*second));
    const auto own = [] {
        uint32_t party = 0, players = 0;
        bool leader = false, locked = false;
        Call([&] {
            party = PartyCliGetPartyId();
            players = PartyCliGetPlayerCount(0);
            leader = PartyCliIsLeader();
            locked = PartyCliIsMembershipLocked();
        });
        return std::tuple{party, players, leader, locked};
    };
    ASSERT_TRUE(RunUntil([&] { return std::get<0>(own()) != 0; }));
    const uint32_t party = std::get<0>(own());
    EXPECT_EQ(m_character.Party(0).partyId, party);
    ASSERT_TRUE(second->WaitUntil([&] { return !second->Of(PARTY_MSG_OWN_PARTY).empty(); }));
    const uint32_t secondParty = second->Of(PARTY_MSG_OWN_PARTY).back().at(1);
    EXPECT_NE(secondParty, party);

    Call([] { PartyCliInviteByName(REALM_PVP_CHARACTER); });
    ASSERT_TRUE(second->WaitUntil([&] { return !second->Of(PARTY_MSG_INVITE_RECEIVED).empty(); }));
    EXPECT_EQ(second->Of(PARTY_MSG_INVITE_RECEIVED).back().at(1), party);
    ASSERT_TRUE(RunUntil([] {
        TArray<uint32_t> invited;
        Call([&] { PartyCliEnumInvitedParties(&invited); });
        return invited.Count() == 1;
    }));
    ASSERT_TRUE(second->Send({PARTY_CMD_ACCEPT, party}));
    ASSERT_TRUE(RunUntil([&] { return std::get<1>(own()) == 2; }));
    EXPECT_TRUE(std::get<2>(own()));
    ASSERT_TRUE(second->WaitUntil([&] {
        const auto told = second->Of(PARTY_MSG_OWN_PARTY);
        return told.back().at(1) == party;
    }));
    EXPECT_EQ(second->Of(PARTY_MSG_OWN_PARTY).back().at(2), 0u);   // the second does not lead
    const RealmPartyState realm = m_character.Party(REALM_CHAR_SECOND);
    EXPECT_EQ(realm.partyId, party);
    EXPECT_EQ(realm.players, (std::vector<uint32_t>{REALM_CHAR_PLAYER, REALM_CHAR_SECOND_PLAYER}));
    uint32_t found = 0;
    Call([&] { found = PartyCliFindPlayer(0, REALM_CHAR_SECOND_PLAYER, nullptr); });
    EXPECT_EQ(found, 1u);

    // Only the leader asks to enter; while it asks, nobody leaves.
    ASSERT_TRUE(second->Send({PARTY_CMD_ENTER}));
    ASSERT_TRUE(second->WaitUntil([&] { return !second->Of(PARTY_MSG_ENTER_REFUSED).empty(); }));
    Call([] { PartyCliRequestEnter(); });
    ASSERT_TRUE(RunUntil([&] { return std::get<3>(own()); }));
    ASSERT_TRUE(second->WaitUntil([&] { return !second->Of(PARTY_MSG_ENTER_REQUESTED).empty(); }));
    EXPECT_TRUE(m_character.Party(0).enterRequested);
    Call([] { PartyCliWithdrawEnter(); });
    ASSERT_TRUE(RunUntil([&] { return !std::get<3>(own()); }));
    ASSERT_TRUE(second->WaitUntil([&] { return !second->Of(PARTY_MSG_ENTER_WITHDRAWN).empty(); }));
    EXPECT_FALSE(m_character.Party(0).enterRequested);
    EXPECT_EQ(m_character.Party(REALM_CHAR_SECOND).partyId, party);
    EXPECT_EQ(std::get<1>(own()), 2u);

    // Free again, the second leaves: it stands alone, the client's party is the client's again.
    ASSERT_TRUE(second->Send({PARTY_CMD_LEAVE}));
    ASSERT_TRUE(RunUntil([&] { return std::get<1>(own()) == 1; }));
    EXPECT_NE(m_character.Party(REALM_CHAR_SECOND).partyId, party);
    second->Close();
}

// The party search, the client's party client against the realm: the client advertises its party,
// the second sees the entry and, advertising its own, asks the client's; the client's table holds
// the request; withdrawing removes the client's entry for both.
TEST_F(RealmCharacterTest, TheClientAndASecondPlayerMeetInThePartySearch) {
    Enter();
    auto second = std::make_unique<CRealmRawGameClient>();
    ASSERT_NO_FATAL_FAILURE(EnterSecond(*second));
    uint32_t party = 0;
    ASSERT_TRUE(RunUntil([&] {
        Call([&] { party = PartyCliGetPartyId(); });
        return party != 0;
    }));
    ASSERT_TRUE(second->WaitUntil([&] { return !second->Of(PARTY_MSG_OWN_PARTY).empty(); }));
    const uint32_t secondParty = second->Of(PARTY_MSG_OWN_PARTY).back().at(1);

    Call([] { PartyCliSearchAdvertise(1, u"Bound for the ridge", 0); });
    ASSERT_TRUE(second->WaitUntil([&] { return !second->Of(PARTY_MSG_SEARCH_ENTRY).empty(); }));
    EXPECT_EQ(second->Of(PARTY_MSG_SEARCH_ENTRY).back().at(1), party);
    uint32_t own = 0;
    ASSERT_TRUE(RunUntil([&] {
        Call([&] { own = PartyCliSearchGetOwnId(); });
        return own == party;
    }));
    ASSERT_TRUE(second->Send(RealmRawTextRecord(PARTY_CMD_SEARCH_ADVERTISE, {0}, u"Any", 32, {0})));
    ASSERT_TRUE(second->Send({PARTY_CMD_SEARCH_REQUEST, party}));
    bool asked = false;
    ASSERT_TRUE(RunUntil([&] {
        Call([&] { asked = PartyCliSearchHasRequestFrom(secondParty); });
        return asked;
    }));
    Call([] { PartyCliSearchWithdraw(); });
    ASSERT_TRUE(second->WaitUntil([&] {
        const auto removed = second->Of(PARTY_MSG_SEARCH_REMOVE);
        return !removed.empty() && removed.back().at(1) == party;
    }));
    const PartySearchEntry* entry = nullptr;
    ASSERT_TRUE(RunUntil([&] {
        Call([&] { entry = PartyCliGetSearchParty(party); });
        return entry == nullptr;
    }));
    second->Close();
}
