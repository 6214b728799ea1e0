// The realm's role-playing character against the client's character client, through the client's
// network layer on loopback: what entering sends lands in the client's facets, and the realm
// answers the client's commands from its own copy, refusing what that copy does not allow.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/Time.h"
#include "base/testing/Testing.h"
#include "engine/agent/Agent.h"
#include "engine/agent/AgentChannel.h"
#include "engine/agent/tests/AgentRecords.h"
#include "engine/frame/Frame.h"
#include "engine/text/Text.h"
#include "net/msg/MsgConn.h"
#include "qv/char/cli/CharCli.h"
#include "qv/char/cli/CharCliAttrib.h"
#include "qv/char/cli/CharCliFacets.h"
#include "qv/char/cli/CharCliInt.h"
#include "qv/comm/CommCli.h"
#include "qv/const/CharData.h"
#include "qv/const/Const.h"
#include "qv/const/ConstSkill.h"
#include "qv/net/cli/GcGame.h"
#include "qv/net/cli/GcTransResult.h"
#include "qv/net/cli/tests/support/GcTestAuthServerFixture.h"
#include "tools/realm/RealmCharacter.h"
#include "tools/realm/RealmPath.h"

namespace {

constexpr uint32_t AGENT = REALM_CHAR_AGENT;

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
    static inline std::atomic<uint64_t> s_realmMs{0};             // read by the realm's threads

protected:
    void SetUp() override {
        GcClientTest::SetUp();
        s_chat.clear();
        s_pending.clear();
        s_realmMs = 50000;
        m_character.SetClock([] { return s_realmMs.load(); });
        CharCliRegisterProps();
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
        } else if (id == UI_MSG_HOTKEY_PENDING) {
            s_pending.push_back({words[0], words[1], words[2], words[3]});
        }
    }

    // The client with the character and comm tables on a game connection that entered the realm's
    // character, whose agent the client controls; returns once the greeting (sent last) arrived.
    void Enter() {
        StartClient([] {
            CharCliRegisterMessages();
            CommCliRegisterMessages();
            AgentRegisterMessages();
            AgentSetWorldDims(
                {REALM_CHAR_MAP_X0, REALM_CHAR_MAP_Y0, REALM_CHAR_MAP_X1, REALM_CHAR_MAP_Y1});
            CharCliSetOuterProcs(Outer());
            CharCliSetBroadcastProc(Broadcast);
            static uint32_t s_device;   // the frame tree keeps it and never draws here
            FrameInitialize(reinterpret_cast<HGrDevice>(&s_device));
        });
        ExeAddr address = GcTestLoopback(1);   // the layer puts its own port in
        Call([&] { GcConnectGame(1, 2, &address, 3, 4, 5); });
        ASSERT_TRUE(WaitEvent(GC_CODE_CONNECT_GAME));
        ASSERT_TRUE(m_game.WaitEncrypted(0));
        m_character.Enter(*m_game.Conn(0));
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

    bool WaitRefused(uint32_t count) {
        return RunUntil([&] { return m_character.State().refused >= count; });
    }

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
    });
    EXPECT_FLOAT_EQ(Pool(0), float(REALM_CHAR_POOL_RANGE));
    EXPECT_FLOAT_EQ(Pool(2), REALM_CHAR_POOL2_FRACTION * REALM_CHAR_POOL2_RANGE);
    ASSERT_EQ(s_chat.size(), 1u);
    EXPECT_EQ(s_chat[0].id, UI_MSG_CHAR_CHAT_NAMED_LINE);
    EXPECT_EQ(s_chat[0].text, RealmCharGreeting());
    EXPECT_EQ(m_character.State().refused, 0u);
}

// A raise the points allow is acknowledged at the new rank; a lower at rank 0 is refused and the
// old value comes back.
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
        {{60, Bits(x + 2000), Bits(y), 0}, 1000, nullptr},   // walks 288 units towards it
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
    ASSERT_TRUE(RunUntil([&] { return m_character.State().x == x + 280 + 288; }));
    EXPECT_EQ(m_character.State().y, y);
    // The realm walks the character's agent toward the go-to's point.
    ASSERT_TRUE(RunUntil([&] {
        AgentPoint target = AGENT_INVALID_POSITION;
        Call([&] { target = AgentTestServerTarget(AGENT); });
        return target.x == x + 2000 && target.y == y;
    }));
    // 568 units east crosses into two new columns of cells (256 units each): each 139 marks one.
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

    // The copy walks on towards the go-to's point as the realm's clock runs: a second later it
    // stands 288 units further, and the client's own sync from about there is taken.
    s_realmMs += 1000;
    ASSERT_TRUE(RunUntil([&] { return m_character.State().x == x + 280 + 2 * 288; }));
    Call([&] {
        AgentTestSend(AgentRecTeleport(AGENT, x + 850, y));
        CharCliSyncPosition();
    });
    ASSERT_TRUE(RunUntil([&] { return m_character.State().x == x + 850; }));
    EXPECT_EQ(m_character.State().refused, refused);
}

// The client steps its agents in 16 ms frames for 30 s while the realm's clock runs with it:
// after the first second the wanderer's client copy stays near where the realm has it at the
// client's time, it never leaves the walkable ground, it stands on every waypoint, and every rest
// check agrees.
TEST_F(RealmCharacterTest, WandererClientCopyFollowsTheRealm) {
    CTestLogLines logs;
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
