// The mission clock, feat records, progress bars, configuration values and observe table as the
// server's messages drive them, on a manual clock, with the frames and the server replaced by
// recorders; and the caps on what a server may have the mission client keep (observe entries,
// configuration names, text pieces, manifest data).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/rtl/Prop.h"
#include "base/testing/Testing.h"
#include "engine/text/Text.h"
#include "qv/mission/MissionCliInt.h"
#include "qv/net/cli/tests/support/GcTestDriver.h"

namespace {

struct Heard {
    uint32_t msgId;
    uint32_t word;   // the first payload word, 0 without payload
    bool operator==(const Heard&) const = default;
};

class MissionFacetTest : public testing::Test {
public:
    static inline uint32_t s_now = 1000;
    static inline std::vector<Heard> s_heard;
    static inline std::vector<std::vector<uint32_t>> s_sent;
    static inline std::u16string s_clockText;

protected:
    void SetUp() override {
        s_now = 1000;
        s_heard.clear();
        s_sent.clear();
        m_previous = PropGet(PROP_SLOT_MISSION);
        m_context = MissionCliContextCreate();
        PropSet(PROP_SLOT_MISSION, m_context);
        MissionFacetSetServices(&m_recorders);
    }
    void TearDown() override {
        MissionFacetSetServices(nullptr);
        PropSet(PROP_SLOT_MISSION, m_previous);
        MissionCliContextDestroy(m_context);
    }
    static uint32_t ClockMs() {
        uint32_t ms = 12345;
        EXPECT_TRUE(MissionCliClockGetTime(&ms));
        return ms;
    }

    // A coded text as the server sends it: a text id with the words as its literal.
    static std::u16string Coded(const char16_t* text) { return TextEncodeParams(8, 7, text, 0); }

    // The clock reads s_now; what the frames hear and the server is sent is kept.
    class CRecorders final : public MissionFacetServices {
    public:
        uint32_t Now() override { return s_now; }
        void Broadcast(uint32_t msgId, void* payload) override {
            const uint32_t word = payload ? *static_cast<uint32_t*>(payload) : 0;
            if (msgId == UI_MSG_MISSION_CLOCK_CHANGED)
                s_clockText = static_cast<MissionClockChanged*>(payload)->text;
            s_heard.push_back({msgId, word});
        }
        void Send(const void* record, uint32_t bytes) override {
            const auto* words = static_cast<const uint32_t*>(record);
            s_sent.emplace_back(words, words + bytes / 4);
        }
    };

    CRecorders m_recorders;
    void* m_previous = nullptr;
    void* m_context = nullptr;
};

// The configuration values and the observe table through their game messages.
class MissionConfigTest : public MissionFacetTest {
protected:
    void SetUp() override {
        m_messages = std::make_unique<CGcTestRegistration>(MISSION_MSG_CONFIG_INT,
                                                           MissionCliRegisterMessages);
        MissionFacetTest::SetUp();
    }
    void TearDown() override {
        MissionFacetTest::TearDown();
        m_messages.reset();
    }

    static void Send(const CGcRecord& record) {
        CGcTestDriver driver;
        EXPECT_TRUE(driver.Send(record));
    }
    static void ConfigInt(uint32_t id, const std::u16string& name, int32_t value) {
        Send(CGcRecord(id).Text(name, 128).U32(uint32_t(value)));
    }
    struct Team {
        uint32_t flags;
        uint32_t bytes[6];
        uint32_t value16, last;
        std::u16string name;
    };
    static void Entry(uint32_t gameKey, std::vector<Team> teams = {}) {
        CGcRecord record(MISSION_MSG_OBSERVE_ENTRY);
        record.U32(gameKey).U32(0x1234).U32(7).U32(1).U32(2).U32(3).U32(uint32_t(teams.size()));
        for (const Team& team : teams) {
            record.U32(team.flags);
            for (uint32_t byte : team.bytes)
                record.U32(byte);
            record.U32(team.value16).U32(team.last).Text(team.name, 48);
        }
        Send(record);
    }
    std::unique_ptr<CGcTestRegistration> m_messages;

    static std::vector<uint32_t> Keys() {
        std::vector<uint32_t> keys;
        for (uint32_t i = 0; i < MissionCliObserveGetCount(); ++i)
            keys.push_back(MissionCliObserveGetEntry(i)->gameKey);
        return keys;
    }
};

using MissionSent = std::vector<std::vector<uint32_t>>;

}   // namespace

TEST_F(MissionFacetTest, ClockCountsUpOrDownToItsLimitAndStops) {
    uint32_t ms = 7;
    EXPECT_FALSE(MissionCliClockGetTime(&ms));
    EXPECT_EQ(ms, 0u);

    MissionClockCreate(Coded(u"Hold").c_str(), 2, 500, 0);
    EXPECT_EQ(s_heard, (std::vector<Heard>{{UI_MSG_MISSION_CLOCK_CHANGED, 0}}));
    EXPECT_EQ(s_clockText, Coded(u"Hold"));
    s_now += 1500;
    EXPECT_EQ(ClockMs(), 2000u);

    // A new clock replaces the old one, which the windows hear of first.
    s_heard.clear();
    MissionClockCreate(Coded(u"Left").c_str(), 1, 1000, 3000);
    EXPECT_EQ(s_heard, (std::vector<Heard>{{UI_MSG_MISSION_CLOCK_REMOVED, 0},
                                           {UI_MSG_MISSION_CLOCK_CHANGED, 1}}));
    EXPECT_EQ(ClockMs(), 2000u);
    s_now += 5000;   // well past the limit: 0, never a negative time
    EXPECT_EQ(ClockMs(), 0u);

    MissionClockStop(1200);
    s_now += 60000;
    EXPECT_EQ(ClockMs(), 1800u);

    s_heard.clear();
    MissionClockSetText(Coded(u"Hurry").c_str(), 0);
    EXPECT_EQ(s_heard, (std::vector<Heard>{{UI_MSG_MISSION_CLOCK_CHANGED, 0}}));
    EXPECT_EQ(s_clockText, Coded(u"Hurry"));

    s_heard.clear();
    MissionClockRemove();
    MissionClockRemove();   // without a clock: nothing
    EXPECT_EQ(s_heard, (std::vector<Heard>{{UI_MSG_MISSION_CLOCK_REMOVED, 0}}));
    EXPECT_FALSE(MissionCliClockGetTime(&ms));
    // Messages for a clock that is not there are ignored.
    MissionClockCorrect(5);
    MissionClockStop(5);
    MissionClockSetText(u"x", 1);
    EXPECT_EQ(s_heard.size(), 1u);
}

TEST_F(MissionFacetTest, CorrectionShortensARunningClockNeverLengthensIt) {
    MissionClockCreate(u"", 0, 10000, 0);
    s_heard.clear();
    MissionClockCorrect(12000);   // more than the local 10 s: unchanged, silent
    EXPECT_TRUE(s_heard.empty());
    EXPECT_EQ(ClockMs(), 10000u);
    MissionClockCorrect(4000);
    EXPECT_EQ(s_heard, (std::vector<Heard>{{UI_MSG_MISSION_CLOCK_CHANGED, 0}}));
    EXPECT_EQ(ClockMs(), 4000u);

    // A stopped clock takes any different value, and is silent on the same one.
    MissionClockStop(4000);
    s_heard.clear();
    MissionClockCorrect(4000);
    EXPECT_TRUE(s_heard.empty());
    MissionClockCorrect(9000);
    EXPECT_EQ(s_heard.size(), 1u);
    EXPECT_EQ(ClockMs(), 9000u);
}

TEST_F(MissionFacetTest, FeatAnswersServeRequestsForAMinute) {
    const char16_t* subs[2] = {u"one", u"two"};
    MissionFeatEntry entry{};
    entry.firstKey = 3;
    entry.secondKey = 1;
    entry.index = 2;
    entry.text = u"Main";
    entry.subTextCount = 2;
    MissionFeatAdd(entry, subs);
    MissionFeatComplete(3, 1);
    EXPECT_EQ(s_heard, (std::vector<Heard>{{UI_MSG_MISSION_FEAT_READY, 3}}));

    EXPECT_EQ(MissionCliFeatGetEntry(3, 1, 0), nullptr);   // a gap
    EXPECT_EQ(MissionCliFeatGetEntry(3, 1, 9), nullptr);   // beyond the array
    EXPECT_EQ(MissionCliFeatGetEntry(4, 1, 2), nullptr);   // no record
    const MissionFeatEntry* got = MissionCliFeatGetEntry(3, 1, 2);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(std::u16string(got->text), u"Main");
    EXPECT_EQ(std::u16string(got->subTexts[1]), u"two");
    EXPECT_EQ(got->subTexts[2], nullptr);

    s_now += 59000;
    MissionCliFeatRequest(3, 1);
    EXPECT_TRUE(s_sent.empty());
    EXPECT_EQ(s_heard.size(), 2u);
    s_now += 1000;
    MissionCliFeatRequest(3, 1);
    EXPECT_EQ(s_sent, (std::vector<std::vector<uint32_t>>{{139, 3, 1}}));

    // Two completions in a row: the second answer is empty.
    MissionFeatComplete(3, 1);
    EXPECT_EQ(MissionCliFeatGetEntry(3, 1, 2), nullptr);
    // A completion without a record is ignored.
    s_heard.clear();
    MissionFeatComplete(9, 9);
    EXPECT_TRUE(s_heard.empty());
}

TEST_F(MissionFacetTest, ProgressBarsFillByTheirRatesWithinTheBar) {
    MissionProgressCreate(4, Coded(u"Capture").c_str(), nullptr, 0, 0.5f, 0.9f, 0xFF00FF00,
                          0xFFFFFFFF);
    MissionProgressCreate(0, u"", u"", 1, -2.0f, 0.5f, 0, 0);
    EXPECT_EQ(s_heard, (std::vector<Heard>{{UI_MSG_MISSION_PROGRESS_ADDED, 4},
                                           {UI_MSG_MISSION_PROGRESS_ADDED, 0}}));
    MissionCliProgressTick(0.2f);
    MissionCliProgressTick(0.2f);
    MissionProgressData data;
    ASSERT_TRUE(MissionCliProgressGet(4, &data));
    EXPECT_FLOAT_EQ(data.fill, 1.0f);
    EXPECT_EQ(std::u16string(data.codedContentText), Coded(u"Capture"));
    EXPECT_EQ(data.tooltip, nullptr);
    EXPECT_EQ(data.fillColor, 0xFF00FF00u);
    ASSERT_TRUE(MissionCliProgressGet(0, &data));
    EXPECT_FLOAT_EQ(data.fill, 0.0f);
    EXPECT_EQ(data.codedContentText, nullptr);   // an empty text is none

    MissionProgressChange(4, 1, 0.0f, 0.25f, 7, 8);
    MissionProgressSetTexts(4, Coded(u"Hold").c_str(), Coded(u"Tip").c_str());
    ASSERT_TRUE(MissionCliProgressGet(4, &data));
    EXPECT_EQ(data.style, 1u);
    EXPECT_FLOAT_EQ(data.fill, 0.25f);
    EXPECT_EQ(std::u16string(data.tooltip), Coded(u"Tip"));

    // The removal is heard while the bar can still be read.
    s_heard.clear();
    MissionProgressRemove(4);
    EXPECT_EQ(s_heard, (std::vector<Heard>{{UI_MSG_MISSION_PROGRESS_REMOVING, 4}}));
    EXPECT_FALSE(MissionCliProgressGet(4, &data));
    EXPECT_EQ(data.id, 0u);
    EXPECT_EQ(data.codedContentText, nullptr);
}

TEST_F(MissionFacetTest, ProgressMessagesForBadOrMissingBarsAreLoggedAndDropped) {
    MissionProgressCreate(2, Coded(u"A").c_str(), nullptr, 0, 0, 0, 0, 0);
    s_heard.clear();
    CTestLogLines log;
    MissionProgressCreate(32, u"B", nullptr, 0, 0, 0, 0, 0);
    MissionProgressCreate(2, u"C", nullptr, 0, 0, 0.7f, 0, 0);   // live: kept as it is
    MissionProgressRemove(5);
    MissionProgressChange(40, 0, 0, 0, 0, 0);
    MissionProgressSetTexts(6, u"D", nullptr);
    EXPECT_TRUE(s_heard.empty());
    EXPECT_EQ(log.Take().size(), 5u);
    MissionProgressData data;
    ASSERT_TRUE(MissionCliProgressGet(2, &data));
    EXPECT_EQ(std::u16string(data.codedContentText), Coded(u"A"));
    EXPECT_FLOAT_EQ(data.fill, 0.0f);
    // Texts that are no well-formed coded text are none (logged): the windows would decode them.
    MissionProgressSetTexts(2, u"plain", u"\x0001");
    ASSERT_TRUE(MissionCliProgressGet(2, &data));
    EXPECT_EQ(data.codedContentText, nullptr);
    EXPECT_EQ(data.tooltip, nullptr);
    MissionClockCreate(u"plain", 0, 0, 0);
    EXPECT_EQ(s_clockText, u"");
    EXPECT_EQ(log.Take().size(), 3u);
    // A reset empties the bars; ids are free again.
    MissionCliReset();
    EXPECT_FALSE(MissionCliProgressGet(2, &data));
    MissionProgressCreate(2, u"E", nullptr, 0, 0, 0, 0, 0);
    EXPECT_TRUE(MissionCliProgressGet(2, &data));
}

TEST_F(MissionConfigTest, OnlyTheSecondIntegerTableAnswersAndANewValueReplaces) {
    ConfigInt(MISSION_MSG_CONFIG_INT_A, u"CostumeRefreshFix", 0);
    ConfigInt(MISSION_MSG_CONFIG_INT_A, u"CostumeRefreshFix", 5);
    Send(CGcRecord(MISSION_MSG_CONFIG_TEXT).Text(u"CostumeRefreshFix", 128).Text(u"0", 256));
    EXPECT_EQ(MissionCliGetConfigValue("CostumeRefreshFix", 1), 1);
    EXPECT_EQ(MissionCliCtx().config.configIntsA.at("CostumeRefreshFix"), 5);
    EXPECT_EQ(std::u16string(MissionConfigGetText("CostumeRefreshFix")), u"0");

    ConfigInt(MISSION_MSG_CONFIG_INT, u"CostumeRefreshFix", -3);
    ConfigInt(MISSION_MSG_CONFIG_INT, u"CostumeRefreshFix", 0);
    EXPECT_EQ(MissionCliGetConfigValue("CostumeRefreshFix", 1), 0);
    EXPECT_EQ(MissionCliGetConfigValue("costumerefreshfix", 1), 1);   // names keep their case
    Send(CGcRecord(MISSION_MSG_CONFIG_TEXT).Text(u"Motd", 128).Text(u"Welcome", 256));
    Send(CGcRecord(MISSION_MSG_CONFIG_TEXT).Text(u"Motd", 128).Text(u"Farewell", 256));
    EXPECT_EQ(std::u16string(MissionConfigGetText("Motd")), u"Farewell");

    // The values outlive the end of a game.
    MissionCliReset();
    EXPECT_EQ(MissionCliGetConfigValue("CostumeRefreshFix", 1), 0);
    EXPECT_EQ(std::u16string(MissionConfigGetText("Motd")), u"Farewell");
}

TEST_F(MissionConfigTest, NamesPastTheCapAreDroppedButKnownNamesStillChange) {
    CTestLogLines log;
    for (uint32_t i = 0; i < MISSION_CONFIG_NAMES_MAX; ++i) {
        const std::string digits = std::to_string(i);
        const std::u16string name = u"n" + std::u16string(digits.begin(), digits.end());
        MissionConfigSetInt(MISSION_CONFIG_INTS, name.c_str(), 1);
    }
    EXPECT_TRUE(log.Take().empty());
    ConfigInt(MISSION_MSG_CONFIG_INT, u"Late", 4);
    ConfigInt(MISSION_MSG_CONFIG_INT, u"n7", 9);
    EXPECT_EQ(MissionCliGetConfigValue("Late", 2), 2);
    EXPECT_EQ(MissionCliGetConfigValue("n7", 2), 9);
    EXPECT_EQ(
        log.Take(),
        (std::vector<std::u16string>{u"MissionConfigSetInt: too many names, \"Late\" dropped"}));
}

TEST_F(MissionConfigTest, EntriesShowOnlyOnceTheListCloses) {
    Entry(50, {{0x3, {9, 10, 11, 12, 13, 14}, 600, 15, u"Wardens"}, {0x2, {}, 0, 0, u"Kin"}});
    Entry(51);
    EXPECT_EQ(MissionCliObserveGetCount(), 0u);
    EXPECT_EQ(MissionCliObserveFind(50), nullptr);
    EXPECT_TRUE(s_heard.empty());

    Send(CGcRecord(MISSION_MSG_OBSERVE_END));
    EXPECT_EQ(s_heard, (std::vector<Heard>{{UI_MSG_MISSION_OBSERVE_LIST, 0}}));
    EXPECT_EQ(Keys(), (std::vector<uint32_t>{50, 51}));
    EXPECT_EQ(MissionCliObserveGetEntry(2), nullptr);
    const MissionObserveEntry* entry = MissionCliObserveFind(50);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->value16[0], 0x1234u);
    EXPECT_EQ(entry->value8[2], 3u);
    EXPECT_EQ(entry->teamCount, 2u);
    const MissionObserveTeam& team = entry->teams[0];
    EXPECT_EQ(team.value, 9u);
    EXPECT_EQ(team.flag0, 1u);
    EXPECT_EQ(team.flag1, 1u);
    EXPECT_EQ(team.bytes[0], 10u);
    EXPECT_EQ(team.bytes[4], 14u);
    EXPECT_EQ(team.value16, 600u);
    EXPECT_EQ(team.last, 15u);
    EXPECT_EQ(std::u16string(team.name), u"Wardens");
    EXPECT_EQ(entry->teams[1].flag0, 0u);
    EXPECT_EQ(entry->teams[1].flag1, 1u);
    EXPECT_EQ(std::u16string(entry->teams[1].name), u"Kin");
    // No teams: both records zero.
    const MissionObserveEntry* bare = MissionCliObserveFind(51);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->teamCount, 0u);
    for (const MissionObserveTeam& t : bare->teams) {
        EXPECT_EQ(t.name, nullptr);
        EXPECT_EQ(t.value + t.flag0 + t.flag1 + t.value16 + t.last, 0u);
    }

    // A list cut short leaves the closed one standing; the next close replaces it whole.
    Entry(60);
    EXPECT_EQ(Keys(), (std::vector<uint32_t>{50, 51}));
    Send(CGcRecord(MISSION_MSG_OBSERVE_END));
    EXPECT_EQ(Keys(), std::vector<uint32_t>{60});
    EXPECT_EQ(MissionCliObserveFind(50), nullptr);

    MissionCliReset();
    EXPECT_EQ(MissionCliObserveGetCount(), 0u);
}

TEST_F(MissionConfigTest, ListRequestsWithin15SecondsAreAnsweredFromTheTable) {
    MissionCliObserveRequestList();
    s_now += 10000;
    MissionCliObserveRequestList();
    EXPECT_EQ(s_sent, (MissionSent{{MISSION_CMD_OBSERVE_LIST}}));
    EXPECT_EQ(s_heard, (std::vector<Heard>{{UI_MSG_MISSION_OBSERVE_LIST, 0}}));
    s_now += 5000;   // 15 s after the request: asked again
    MissionCliObserveRequestList();
    EXPECT_EQ(s_sent.size(), 2u);
    EXPECT_EQ(s_heard.size(), 1u);

    // The end of a game forgets the request.
    MissionCliReset();
    MissionCliObserveRequestList();
    EXPECT_EQ(s_sent.size(), 3u);

    Entry(77);
    Send(CGcRecord(MISSION_MSG_OBSERVE_END));
    MissionCliObserveRequestJoin(77);
    EXPECT_EQ(s_sent.back(), (std::vector<uint32_t>{MISSION_CMD_OBSERVE_JOIN, 77}));
}

TEST_F(MissionConfigTest, JoiningAGameNotListedIsABrokenCaller) {
    EXPECT_DEATH(MissionCliObserveRequestJoin(5), "context->observeTable.Find\\(gameKey\\)");
}

TEST_F(MissionConfigTest, WhatTheServerPilesUpIsCappedAndTheExcessLogged) {
    CTestLogLines log;
    for (uint32_t i = 0; i < MISSION_OBSERVE_PENDING_MAX; ++i)
        MissionObserveAdd(std::vector<uint32_t>{i, 0, 0, 0, 0, 0}.data(), 0, nullptr);
    Entry(99999);
    Send(CGcRecord(MISSION_MSG_OBSERVE_END));
    EXPECT_EQ(MissionCliObserveGetCount(), MISSION_OBSERVE_PENDING_MAX);
    EXPECT_EQ(MissionCliObserveFind(99999), nullptr);

    // Text pieces: 1 MB of text at most waits for its flush.
    const std::u16string piece(121, u'x');
    const uint32_t fit = (1u << 19) / 121;
    for (uint32_t i = 0; i < fit + 2; ++i)
        Send(CGcRecord(MISSION_MSG_TEXT_PIECE).Text(piece, 122));
    EXPECT_EQ(MissionCliCtx().textAccum.size(), fit * 121);

    // Manifest data: 1 MB a phase.
    MissionManifestPhase(0);
    const std::vector<uint8_t> block(1024, 7);
    for (uint32_t i = 0; i < 1025; ++i)
        MissionManifestData(block.data(), uint32_t(block.size()));
    EXPECT_EQ(MissionCliCtx().download.buffer[0].size(), 1u << 20);

    EXPECT_EQ(log.Take(), (std::vector<std::u16string>{
                              u"MissionObserveAdd: list too long, game 99999 dropped",
                              u"MissionOnTextPiece: text too long, piece dropped",
                              u"MissionOnTextPiece: text too long, piece dropped",
                              u"MissionManifestData: manifest phase 0 too long, data dropped"}));
}
