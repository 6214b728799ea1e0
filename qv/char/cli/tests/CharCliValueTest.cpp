// Agent values from the server: the pools they set, what the client keeps, the effects they route
// to the character view, the pending effect arguments, status, sounds, and what it refuses.
#include <cmath>

#include "engine/sound/tests/SndMuted.h"
#include "qv/char/cli/tests/CharCliFixture.h"
#include "qv/agentview/AvBroadcast.h"
#include "qv/char/cli/CharCliBroadcast.h"

namespace {

constexpr auto Bits = CharCliBits;

class CharCliValueTest : public CharCliTest {
protected:
    void SetUp() override {
        CharCliTest::SetUp();
        SetTime(1000);
        MakeControlled();
        (void)StubTakeCalls();
    }
    static CharPool& Pool(uint32_t i, uint32_t agent = 5) {
        return CharCliCtx().pools[agent].pool[i];
    }
    void Value(uint32_t kind, uint32_t value, uint32_t source = 0, uint32_t agent = 5) {
        if (source)
            Receive({CHAR_MSG_AGENT_VALUE_FROM, kind, agent, source, value});
        else
            Receive({CHAR_MSG_AGENT_VALUE, kind, agent, value});
    }
    void Float(uint32_t kind, float value, uint32_t agent = 5) {
        Receive({CHAR_MSG_AGENT_FLOAT, kind, agent, Bits(value)});
    }
    // The client's info entry of agent 5, none when nothing made it yet.
    static CharCliAgentInfo Info() {
        const auto& info = CharCliCtx().agentInfo;
        return info.size() > 5 ? info[5] : CharCliAgentInfo{};
    }
    // The character-view handlers routed since the last call.
    static std::vector<std::string> Handlers() { return TakeViewCalls(); }
};

TEST_F(CharCliValueTest, PoolsRunFromTheValuesTheServerSets) {
    Value(41, 100);   // range of pools 0 and 1
    Float(33, 0.5f);
    Float(43, 0.1f);   // rate: 0.1 of the range per second
    EXPECT_EQ(CharPoolGetValue(Pool(0), 4000), 80.0f);
    EXPECT_EQ(CharPoolGetValue(Pool(0), 7000), 100.0f);
    Value(42, 200);
    Float(34, 0.25f);
    Float(16, -0.5f);   // a delta of half the range stops at 0
    EXPECT_EQ(Pool(2).value, 0.0f);
    Receive({CHAR_MSG_POOL_RUN, 5, Bits(0.5f), Bits(-0.1f)});
    EXPECT_EQ(CharPoolGetValue(Pool(1), 2000), 40.0f);
    EXPECT_EQ(Handlers().back(), "156, 5, 0, 0.5, -0.1000000015");
    // Dead: every pool empties and stops; a range change then leaves the value.
    Receive({CHAR_MSG_AGENT_STATUS, 5, CHAR_STATUS_DEAD});
    EXPECT_EQ(CharCliGetControlledChar()->m_status, CHAR_STATUS_DEAD);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(Pool(i).value + Pool(i).rate, 0.0f) << i;
    Value(41, 150);
    EXPECT_EQ(Pool(0).value, 0.0f);
    EXPECT_EQ(Pool(0).range, 150.0f);
    EXPECT_TRUE(Logs().empty());
}

// An agent that leaves takes its pools along: the next agent of that id starts alive and full.
TEST_F(CharCliValueTest, AnAgentThatLeavesTakesItsPoolsAlong) {
    Value(41, 100, 0, 40);
    Receive({CHAR_MSG_AGENT_STATUS, 40, CHAR_STATUS_DEAD});
    EXPECT_EQ(Pool(0, 40).value, 0.0f);
    Receive({CHAR_MSG_AGENT_GONE, 40});
    EXPECT_EQ(CharCliCtx().pools.count(40), 0u);
    Create(40, CHAR_CLASS_MONSTER_BASE + 2, 0);
    EXPECT_EQ(CharCliCharacterFind(40)->m_status, 0u);
    EXPECT_EQ(Pool(0, 40).value, 1.0f);
}

TEST_F(CharCliValueTest, BrokenValuesAreLoggedAndDropped) {
    Value(41, 100);
    Float(33, 0.5f);
    EXPECT_EQ(Handlers(), (std::vector<std::string>{"41, 5, 0, 100", "33, 5, 0, 0.5"}));
    const struct {
        std::vector<uint32_t> record;
        const char16_t* log;
    } cases[] = {
        {{161, 33, 5, Bits(1.5f)}, u"CharCliAgentFloat: fraction <= 1.0f"},
        {{161, 34, 5, Bits(NAN)}, u"CharCliAgentFloat: fraction <= 1.0f"},
        {{161, 43, 5, Bits(NAN)}, u"CharCliAgentFloat: value is a number"},
        {{156, 5, Bits(NAN), Bits(0)}, u"CharCliPoolRun: value is a number"},
        {{158, 41, 5, 0}, u"CharCliAgentValue: range > 0"},
        {{159, 14, 5, 5, 77}, u"CharCliAgentValue: sourceAgent < 5"},
        {{158, 0, 0x100001, 1}, u"CharCliAgentValue: agent 1048577 refused"},
        {{167, Bits(1), Bits(2), 0, 0}, u"CharCliPlaySound3d: file id out of range"},
        {{168, 5, 0xFFFFFFFF}, u"CharCliPlayCharSound: file id out of range"},
    };
    for (const auto& c : cases) {
        Receive(c.record);
        EXPECT_EQ(Logs(), std::vector<std::u16string>{c.log}) << c.record[0];
    }
    EXPECT_EQ(Pool(0).value, 50.0f);
    EXPECT_EQ(Pool(0).rate, 0.0f);
    EXPECT_EQ(Pool(0).range, 100.0f);
    EXPECT_EQ(Info().equipFile[0], 0u);
    EXPECT_TRUE(Handlers().empty());
}

TEST_F(CharCliValueTest, SynthFlagRunsOnlyThePoolsCharacterAndPendingSteps) {
    Receive({CHAR_MSG_CLIENT_FLAGS, CHAR_CLIENT_FLAG_SYNTH});
    Value(10, 33);
    Value(32, 0);
    Value(0, 77);
    Value(14, 88, 2);
    Value(36, 9);
    Value(23, 4);
    EXPECT_EQ(CharCliCtx().pendingKind10, 33u);
    EXPECT_EQ(Pool(2).value, 1.0f);
    EXPECT_EQ(Info().level, 0u);
    EXPECT_EQ(Info().equipFile[2], 0u);
    EXPECT_EQ(CharCliCtx().pendingArgs[0], 0u);
    Float(16, 0.5f);
    EXPECT_TRUE(Handlers().empty());
    Receive({CHAR_MSG_CLIENT_FLAGS, 0});
    Value(14, 88, 2);
    Value(15, 99, 2);
    Value(36, 9);
    EXPECT_EQ(Info().equipFile[2], 88u);
    EXPECT_EQ(Info().equipColor[2], 99u);
    EXPECT_EQ(Info().level, 9u);
    Float(17, 0.5f);   // takes the pending kind-10 value
    EXPECT_EQ(Handlers(), (std::vector<std::string>{"appearance, 5, 88", "appearance, 5, 99",
                                                    "36, 5, 9", "16, 5, 0, 0.5, 33, 1"}));
    EXPECT_EQ(CharCliCtx().pendingKind10, 0u);
}

// The routed values act on the character's own view: a damage with its skill from the pending
// kind-10 value, a level, then death, which the stat getters report as empty.
TEST_F(CharCliValueTest, RoutedValuesActOnTheCharactersView) {
    MapTestingSetRect(RectF{-1000, -1000, 1000, 1000});
    AvInitialize();
    Create(40, CHAR_CLASS_MONSTER_BASE + 2, 1);
    ASSERT_EQ(AvGetType(40), 219u);
    Value(10, 33, 0, 40);
    Receive({CHAR_MSG_AGENT_FLOAT_FROM, 16, 40, 5, Bits(-0.25f)});
    Value(36, 12, 0, 40);
    EXPECT_EQ(Handlers(), (std::vector<std::string>{"16, 40, 5, -0.25, 33, 0", "36, 40, 12"}));
    AvUpdate(0.1f);
    AvCharStat stat{};
    AvCharGetStat(40, &stat);
    EXPECT_FLOAT_EQ(stat.fraction, 0.75f);
    EXPECT_EQ(AvCharGetLevel(40), 12u);
    // An item the item client never heard of is not equipped. The monster's class has no name
    // (none were sent), and the log line goes without one rather than ending the program.
    Receive({CHAR_MSG_VIEW_PAIR, 40, 0, 77});
    AvUpdate(0.1f);
    EXPECT_EQ(Logs(), std::vector<std::u16string>{u"(AgentId=40) equipped unreported item #77"});
    Receive({CHAR_MSG_AGENT_STATUS, 40, CHAR_STATUS_DEAD});
    AvUpdate(0.1f);
    AvCharGetStat(40, &stat);
    EXPECT_EQ(stat.fraction, 0.0f);
    EXPECT_EQ(stat.value, 1.0f);
    // Too few values for a handler are refused with a log; agent 0 has no view to act on.
    CharCliViewHandler("16", 40, {5, -0.5});
    CharCliViewHandler("36", 0, {3});
    EXPECT_EQ(Logs(), std::vector<std::u16string>{u"CharCliViewHandler: 16 with 2 values refused"});
    AvShutdown();
}

TEST_F(CharCliValueTest, EffectsTakeTheirPendingArgumentsAndClearThem) {
    Value(22, 9);
    Value(24, 3);
    Value(23, 4);
    Value(22, 9);
    Value(22, 9);
    Value(26, 6);
    Value(25, 7);
    Value(22, 9);
    Value(22, 9);
    Value(28, 1);
    EXPECT_EQ(Handlers(),
              (std::vector<std::string>{"22a, 5, 9, 0, 0", "22a, 5, 9, 3, 4", "22a, 5, 9, 0, 0",
                                        "22c, 5, 9, 6", "22a, 5, 9, 0, 0", "22a, 5, 1, 0, 16"}));
}

TEST_F(CharCliValueTest, PositionedSoundsPlayAtTheGroundAndSelectionValuesRoute) {
    CSndMuted muted(true);
    (void)StubTakeCalls();
    Receive({CHAR_MSG_SOUND_AT, Bits(3), Bits(4), 1, 2});
    const auto calls = StubTakeCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].rfind("SndCachePlay(", 0), 0u);
    EXPECT_NE(calls[0].find(", 0x401, (3, 4, 0), 0)"), std::string::npos) << calls[0];
    // On the ground of the current map, and at level 0 before a map is open.
    Receive({CHAR_MSG_SOUND_AT, Bits(3), Bits(4), 0, 2});
    EXPECT_NE(StubTakeCalls()[0].find(", 0x401, (3, 4, -100), 0)"), std::string::npos);
    MapClose();
    (void)StubTakeCalls();
    Receive({CHAR_MSG_SOUND_AT, Bits(3), Bits(4), 0, 2});
    EXPECT_NE(StubTakeCalls()[0].find(", 0x401, (3, 4, 0), 0)"), std::string::npos);
    Receive({CHAR_MSG_SOUND_AGENT, 5, 2});
    EXPECT_EQ(StubTakeCalls()[0].rfind("AvCharPlaySound(5, ", 0), 0u);
    Value(48, 6);
    ASSERT_FALSE(s_broadcasts.empty());
    EXPECT_EQ(s_broadcasts.back().id, UI_MSG_AGENT_VALUE_48);
}

TEST_F(CharCliValueTest, ViewMessagesRouteToTheCharacterOrGadgetView) {
    AgentDefRegister(2, [](uint32_t, uint32_t, uint32_t, AgentNotifyFunc* notify, uintptr_t*,
                           float[3], uint32_t[3]) { *notify = [](const AgentNotifyRecord*) {}; });
    CreateAgent(30, 2, 0, 0);   // a gadget
    (void)StubTakeCalls();
    Receive({CHAR_MSG_VIEW_AT, Bits(1.5f), Bits(2), 3, 5, 4, 6, 7});
    Receive({CHAR_MSG_PROJECTILE, 5, Bits(1), Bits(2), 3, Bits(0.5f), 8, 9, 1});
    Receive({CHAR_MSG_VIEW_PAIR, 30, 8, 9});
    Receive({CHAR_MSG_VIEW_FLOATS, 5, Bits(0.25f), Bits(2)});
    Receive({CHAR_MSG_VIEW_VALUE, 5, 200});
    Receive({CHAR_MSG_APPEARANCE_REFRESH, 0});
    Receive({CHAR_MSG_APPEARANCE_REFRESH, 5});
    EXPECT_EQ(Handlers(),
              (std::vector<std::string>{"160, 5, 1.5, 2, 3, 4, 6, 7", "163, 5, 1, 2, 3, 0.5, 8, 9",
                                        "gadget166, 30, 8, 9", "53, 5, 0.25, 2", "71, 5, 200",
                                        "appearance, 5"}));
    ASSERT_FALSE(s_broadcasts.empty());
    EXPECT_EQ(s_broadcasts.back().id, AV_MSG_VIEW_CREATED);
    EXPECT_EQ(s_broadcasts.back().payload, 5u);
    Receive({CHAR_MSG_VIEW_LOOK, 5, 3, 20});
    uint32_t primary = 0, secondary = 0;
    AvCharGetProfessions(5, &primary, &secondary);
    EXPECT_EQ(primary, 3u);
    EXPECT_EQ(AvCharGetLevel(5), 20u);
}

// A positioned sound whose handle has no sound left to move is released at the next one.
TEST_F(CharCliValueTest, FinishedPositionedSoundsAreReleased) {
    CSndMuted muted(true);
    const Vector3 at = {1, 2, 3};
    CharCliCtx().sounds = {{SndPlay3d(u"Z:\\missing.wav", 1, &at, 0.0f), at}};
    Receive({CHAR_MSG_SOUND_AT, Bits(3), Bits(4), 1, 2});
    ASSERT_EQ(CharCliCtx().sounds.size(), 1u);   // the new sound's handle only
    EXPECT_EQ(CharCliCtx().sounds[0].position.x, 3.0f);
    CharCliReset();
}

TEST_F(CharCliValueTest, ResetStopsEveryPositionedSoundAndReleasesIt) {
    CSndMuted muted(true);
    const Vector3 at = {};
    CharCliCtx().sounds = {{SndPlay3d(u"Z:\\a.wav", 1, &at, 0.0f), at},
                           {SndPlay3d(u"Z:\\b.wav", 1, &at, 0.0f), at}};
    uint32_t handles = HandleGetAllocCount();
    CharCliReset();
    EXPECT_EQ(HandleGetAllocCount(), handles - 2);
    EXPECT_TRUE(CharCliCtx().sounds.empty());
}

}   // namespace
