// The mission clock, feat records, progress bars, configuration values, observe table,
// tournaments, score lines and teams as the server's messages drive them, on a manual clock, with
// the frames and the server replaced by recorders; and the caps on what a server may have the
// mission client keep (observe entries, configuration names, text pieces, manifest data,
// tournaments, registrations, round entries).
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
#include "qv/party/cli/PartyCli.h"

namespace {

// One broadcast as a test compares it. Keeping the id and one word lets a whole sequence of
// messages be checked with a single vector comparison, order included.
struct Heard {
    uint32_t msgId;
    uint32_t word;   // the first payload word, 0 without payload
    bool operator==(const Heard&) const = default;
};

// Gives each test a fresh mission context and replaces the clock, the frames and the server with
// recorders. The recorded state is static so that the nested recorder class and the static helpers
// can reach it; SetUp therefore has to clear what the previous test left.
class MissionFacetTest : public testing::Test {
public:
    static inline uint32_t s_now = 1000;
    static inline std::vector<Heard> s_heard;
    static inline std::vector<std::vector<uint32_t>> s_sent;
    static inline std::u16string s_clockText;
    // The notice's text is copied, so it can be compared after the broadcast is over. A null text
    // is kept as an empty one, which makes a withdrawn notice compare equal to {u"", 0, 0, 0}.
    struct Notice {
        std::u16string text;
        uint32_t kind, id, seconds;
        bool operator==(const Notice&) const = default;
    };
    static inline std::vector<Notice> s_notices;

protected:
    // The context must be in the property slot before a test calls the mission client, which finds
    // its state there. The slot's former content is put back in TearDown.
    void SetUp() override {
        s_now = 1000;
        s_heard.clear();
        s_sent.clear();
        s_notices.clear();
        m_previous = PropGet(PROP_SLOT_MISSION);
        m_context = MissionCliContextCreate();
        PropSet(PROP_SLOT_MISSION, m_context);
        MissionFacetSetServices(&m_recorders);
    }
    // Undone in reverse: the services go first, as they point to a member of this fixture, and the
    // slot is restored before its context is destroyed.
    void TearDown() override {
        MissionFacetSetServices(nullptr);
        PropSet(PROP_SLOT_MISSION, m_previous);
        MissionCliContextDestroy(m_context);
    }
    static uint32_t ClockMs() {
        // A start value that no test expects, so a clock that leaves the output untouched shows up
        // as a wrong time.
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
        // Whole seconds of the same manual clock: the initial 1000 ms read as 1 s, and 31999 ms
        // would read as 31 s.
        uint32_t Seconds() override { return s_now / 1000; }
        void Broadcast(uint32_t msgId, void* payload) override {
            const uint32_t word = payload ? *static_cast<uint32_t*>(payload) : 0;
            // The payload's text pointer is followed here, while the broadcast runs, and its
            // characters are copied.
            if (msgId == UI_MSG_MISSION_CLOCK_CHANGED)
                s_clockText = static_cast<MissionClockChanged*>(payload)->text;
            if (msgId == UI_MSG_MISSION_TOURN_NOTICE) {
                const auto* notice = static_cast<MissionStatusTournament*>(payload);
                s_notices.push_back({notice->text ? notice->text : u"", notice->flags,
                                     notice->extra, notice->seconds});
            }
            s_heard.push_back({msgId, word});
        }
        // Commands are recorded as 32-bit words, so a test can compare the command id and its
        // arguments directly.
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
    // The message handlers are registered before the context is made and released after it is
    // destroyed; TearDown mirrors this order.
    void SetUp() override {
        m_messages = std::make_unique<CGcTestRegistration>(MISSION_MSG_CONFIG_INT,
                                                           MissionCliRegisterMessages);
        MissionFacetTest::SetUp();
    }
    void TearDown() override {
        MissionFacetTest::TearDown();
        m_messages.reset();
    }

    // Each message runs through a driver of its own, and the test fails if the message is not
    // accepted. The helpers below go this way, so they cover the decoding of the message as well
    // as its handler.
    static void Send(const CGcRecord& record) {
        CGcTestDriver driver;
        EXPECT_TRUE(driver.Send(record));
    }
    static void ConfigInt(uint32_t id, const std::u16string& name, int32_t value) {
        // The message carries an unsigned word, so a negative value travels in two's complement:
        // -3 goes out as 0xFFFFFFFD.
        Send(CGcRecord(id).Text(name, 128).U32(uint32_t(value)));
    }
    // One team of an observe entry in message order. The first of the six bytes ends up in the
    // team's `value` and the other five in its `bytes`, as the test of the entries checks.
    struct Team {
        uint32_t flags;
        uint32_t bytes[6];
        uint32_t value16, last;
        std::u16string name;
    };
    static void Entry(uint32_t gameKey, std::vector<Team> teams = {}) {
        CGcRecord record(MISSION_MSG_OBSERVE_ENTRY);
        // The fixed words differ from each other so that a swapped field shows: 0x1234 is expected
        // in value16[0] and the last 3 in value8[2]. The number of teams comes before the teams.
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

    // Walks the closed list by index, so entries still waiting for the list's end do not appear.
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
    // Without a clock the call fails and still writes 0, so the 7 must be gone.
    EXPECT_FALSE(MissionCliClockGetTime(&ms));
    EXPECT_EQ(ms, 0u);

    // A limit of 0 counts up: 500 ms at creation and 1500 ms on the manual clock give 2000.
    MissionClockCreate(Coded(u"Hold").c_str(), 2, 500, 0);
    EXPECT_EQ(s_heard, (std::vector<Heard>{{UI_MSG_MISSION_CLOCK_CHANGED, 0}}));
    EXPECT_EQ(s_clockText, Coded(u"Hold"));
    s_now += 1500;
    EXPECT_EQ(ClockMs(), 2000u);

    // A new clock replaces the old one, which the windows hear of first.
    s_heard.clear();
    // With a limit the time left is shown: 3000 less the 1000 already passed leaves 2000.
    MissionClockCreate(Coded(u"Left").c_str(), 1, 1000, 3000);
    EXPECT_EQ(s_heard, (std::vector<Heard>{{UI_MSG_MISSION_CLOCK_REMOVED, 0},
                                           {UI_MSG_MISSION_CLOCK_CHANGED, 1}}));
    EXPECT_EQ(ClockMs(), 2000u);
    s_now += 5000;   // well past the limit: 0, never a negative time
    EXPECT_EQ(ClockMs(), 0u);

    // Stopping sets the elapsed time to 1200, so 3000 - 1200 = 1800 remain, and the minute that
    // follows changes nothing. It also brings back a clock that had already run out.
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
    // No limit, so the clock's reading is its elapsed time. A correction to 12000 would move it
    // forward and is ignored; one to 4000 moves it back and is taken and announced.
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
    // Two sub-texts are handed over, so the entry's third pointer must come back null.
    const char16_t* subs[2] = {u"one", u"two"};
    MissionFeatEntry entry{};
    entry.firstKey = 3;
    entry.secondKey = 1;
    // Index 2 as the first entry leaves 0 and 1 as gaps in the record, which must read as null
    // just like an index past the end.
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

    // At 59 s the stored answer still serves: nothing is sent and a second ready message is heard.
    // One second later the record is a minute old and the request goes to the server.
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
    // Bar 4 starts at 0.9 and gains 0.5 a second: the first tick of 0.2 s brings it to 1.0, and
    // the second would give 1.1 but is held at 1.0. Bar 0 starts at 0.5 and loses 2 a second: 0.1,
    // then -0.3 held at 0.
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

    // The rate is 0 from here, so the new fill of 0.25 stands as given.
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
    // A failed lookup clears the caller's record too, so the values of the earlier call cannot be
    // taken for those of a live bar.
    EXPECT_FALSE(MissionCliProgressGet(4, &data));
    EXPECT_EQ(data.id, 0u);
    EXPECT_EQ(data.codedContentText, nullptr);
}

TEST_F(MissionFacetTest, ProgressMessagesForBadOrMissingBarsAreLoggedAndDropped) {
    // A live bar made before the log is opened; the second create for id 2 below must leave its
    // text and fill alone.
    MissionProgressCreate(2, Coded(u"A").c_str(), nullptr, 0, 0, 0, 0, 0);
    s_heard.clear();
    CTestLogLines log;
    // One line is expected for each of the five calls: an id out of range, an id in use, then a
    // removal, a change and a text for bars that do not exist.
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
    // One line for each rejected text: the bar's content, its tooltip and the clock's text.
    EXPECT_EQ(log.Take().size(), 3u);
    // A reset empties the bars; ids are free again.
    MissionCliReset();
    EXPECT_FALSE(MissionCliProgressGet(2, &data));
    MissionProgressCreate(2, u"E", nullptr, 0, 0, 0, 0, 0);
    EXPECT_TRUE(MissionCliProgressGet(2, &data));
}

TEST_F(MissionConfigTest, OnlyTheSecondIntegerTableAnswersAndANewValueReplaces) {
    // The same name goes into the first integer table and the text table. The lookup must still
    // return the caller's default of 1, while each of those tables keeps its own latest value.
    ConfigInt(MISSION_MSG_CONFIG_INT_A, u"CostumeRefreshFix", 0);
    ConfigInt(MISSION_MSG_CONFIG_INT_A, u"CostumeRefreshFix", 5);
    Send(CGcRecord(MISSION_MSG_CONFIG_TEXT).Text(u"CostumeRefreshFix", 128).Text(u"0", 256));
    EXPECT_EQ(MissionCliGetConfigValue("CostumeRefreshFix", 1), 1);
    EXPECT_EQ(MissionCliCtx().config.configIntsA.at("CostumeRefreshFix"), 5);
    EXPECT_EQ(std::u16string(MissionConfigGetText("CostumeRefreshFix")), u"0");

    // A stored 0 has to win over the default of 1; an implementation that took 0 for missing would
    // fail here. The -3 before it shows that the later value replaces the earlier one.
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
    // Fills the table to its cap by direct calls, without one message per name. The empty log
    // afterwards proves that the last name allowed still fits.
    for (uint32_t i = 0; i < MISSION_CONFIG_NAMES_MAX; ++i) {
        const std::string digits = std::to_string(i);
        // The digits are ASCII, so copying them char by char into UTF-16 is enough.
        const std::u16string name = u"n" + std::u16string(digits.begin(), digits.end());
        MissionConfigSetInt(MISSION_CONFIG_INTS, name.c_str(), 1);
    }
    EXPECT_TRUE(log.Take().empty());
    // "Late" is a new name and finds the table full, so the lookup falls back to its default of 2.
    // "n7" is already there and takes no new place, so it changes to 9.
    ConfigInt(MISSION_MSG_CONFIG_INT, u"Late", 4);
    ConfigInt(MISSION_MSG_CONFIG_INT, u"n7", 9);
    EXPECT_EQ(MissionCliGetConfigValue("Late", 2), 2);
    EXPECT_EQ(MissionCliGetConfigValue("n7", 2), 9);
    EXPECT_EQ(
        log.Take(),
        (std::vector<std::u16string>{u"MissionConfigSetInt: too many names, \"Late\" dropped"}));
}

TEST_F(MissionConfigTest, EntriesShowOnlyOnceTheListCloses) {
    // Flags 0x3 set both flag0 and flag1, while 0x2 sets flag1 alone, so the two teams together
    // tell the bits apart. The bytes 9 to 14 are distinct, which shows where each one lands.
    Entry(50, {{0x3, {9, 10, 11, 12, 13, 14}, 600, 15, u"Wardens"}, {0x2, {}, 0, 0, u"Kin"}});
    Entry(51);
    EXPECT_EQ(MissionCliObserveGetCount(), 0u);
    EXPECT_EQ(MissionCliObserveFind(50), nullptr);
    EXPECT_TRUE(s_heard.empty());

    Send(CGcRecord(MISSION_MSG_OBSERVE_END));
    EXPECT_EQ(s_heard, (std::vector<Heard>{{UI_MSG_MISSION_OBSERVE_LIST, 0}}));
    EXPECT_EQ(Keys(), (std::vector<uint32_t>{50, 51}));
    // Two entries are listed, so index 2 is the first one out of range.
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
        // The sum is 0 only if each unsigned field is 0, given that these small fields cannot wrap
        // around together in a zeroed record.
        EXPECT_EQ(t.value + t.flag0 + t.flag1 + t.value16 + t.last, 0u);
    }

    // A list cut short leaves the closed one standing; the next close replaces it whole.
    Entry(60);
    EXPECT_EQ(Keys(), (std::vector<uint32_t>{50, 51}));
    Send(CGcRecord(MISSION_MSG_OBSERVE_END));
    EXPECT_EQ(Keys(), std::vector<uint32_t>{60});
    EXPECT_EQ(MissionCliObserveFind(50), nullptr);

    // The closed list belongs to the game, unlike the configuration values, which a reset keeps.
    MissionCliReset();
    EXPECT_EQ(MissionCliObserveGetCount(), 0u);
}

TEST_F(MissionConfigTest, ListRequestsWithin15SecondsAreAnsweredFromTheTable) {
    // The first request goes out at 1000 ms. At 11000 it is 10 s old, so the list message is sent
    // from what is there; at 16000 exactly 15 s have passed, which already counts as old enough.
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

    // The game has to be in the closed list before it can be joined, hence the entry and the
    // list's end first; the next test covers a game that is not listed.
    Entry(77);
    Send(CGcRecord(MISSION_MSG_OBSERVE_END));
    MissionCliObserveRequestJoin(77);
    EXPECT_EQ(s_sent.back(), (std::vector<uint32_t>{MISSION_CMD_OBSERVE_JOIN, 77}));
}

TEST_F(MissionConfigTest, JoiningAGameNotListedIsABrokenCaller) {
    // The death test runs the call in a child process, so the failed assertion does not end the
    // test run. The pattern is a regular expression, which is why the parentheses are escaped.
    EXPECT_DEATH(MissionCliObserveRequestJoin(5), "context->observeTable.Find\\(gameKey\\)");
}

TEST_F(MissionConfigTest, WhatTheServerPilesUpIsCappedAndTheExcessLogged) {
    CTestLogLines log;
    // Direct calls fill the waiting list exactly to its cap; the entry sent after them is the
    // first one too many and must be missing once the list closes.
    for (uint32_t i = 0; i < MISSION_OBSERVE_PENDING_MAX; ++i)
        MissionObserveAdd(std::vector<uint32_t>{i, 0, 0, 0, 0, 0}.data(), 0, nullptr);
    Entry(99999);
    Send(CGcRecord(MISSION_MSG_OBSERVE_END));
    EXPECT_EQ(MissionCliObserveGetCount(), MISSION_OBSERVE_PENDING_MAX);
    EXPECT_EQ(MissionCliObserveFind(99999), nullptr);

    // Text pieces: 1 MB of text at most waits for its flush.
    const std::u16string piece(121, u'x');
    // The cap of 1 MB is 524288 UTF-16 units. Pieces of 121 fit 4332 times, which makes 524172;
    // one more would reach 524293. The loop sends two beyond that, and both are dropped whole, not
    // cut to fill the remaining 116 units.
    const uint32_t fit = (1u << 19) / 121;
    for (uint32_t i = 0; i < fit + 2; ++i)
        Send(CGcRecord(MISSION_MSG_TEXT_PIECE).Text(piece, 122));
    EXPECT_EQ(MissionCliCtx().textAccum.size(), fit * 121);

    // Manifest data: 1 MB a phase.
    MissionManifestPhase(0);
    const std::vector<uint8_t> block(1024, 7);
    // 1024 blocks of 1024 bytes make exactly 1 MB and are kept, so the 1025th is the one refused.
    for (uint32_t i = 0; i < 1025; ++i)
        MissionManifestData(block.data(), uint32_t(block.size()));
    EXPECT_EQ(MissionCliCtx().download.buffer[0].size(), 1u << 20);

    // The lines come in the order of the steps above, and the two surplus text pieces are logged
    // one by one.
    EXPECT_EQ(log.Take(), (std::vector<std::u16string>{
                              u"MissionObserveAdd: list too long, game 99999 dropped",
                              u"MissionOnTextPiece: text too long, piece dropped",
                              u"MissionOnTextPiece: text too long, piece dropped",
                              u"MissionManifestData: manifest phase 0 too long, data dropped"}));
}

namespace {

// Tournaments, scores and teams through their game messages, in a map of a chosen kind.
class MissionTourneyTest : public MissionConfigTest {
protected:
    // A tournament of s2c 368 or 371: every other field its own number, the name text 100 + id.
    static void Tourn(uint32_t msgId, uint32_t id, uint32_t kind, uint32_t state,
                      uint32_t sinceStart = 0, uint32_t duration = 600) {
        CGcRecord record(msgId);
        // Eight words here, fourteen in the loop and the state make the 23 fields. Fields 9 to 22
        // carry their own place as value, so firstNumber must read 11 and secondNumber 13.
        record.U32(id).U32(kind).U32(100 + id).U32(4).U32(sinceStart).U32(6).U32(7).U32(duration);
        for (uint32_t field = 9; field <= 22; ++field)
            record.U32(field);
        Send(record.U32(state));
    }
    // The message id decides between a new registration (MISSION_MSG_TOURN_REGISTER) and a change
    // of an existing one (MISSION_MSG_TOURN_REGISTRATION); the fields are the same for both.
    static void Register(uint32_t msgId, uint32_t id, uint32_t value, uint32_t state,
                         const std::u16string& name = u"Aster Vale") {
        Send(CGcRecord(msgId).U32(id).U32(value).U32(state).Text(name, 64));
    }
    // As in Tourn, the plain fields carry their own place. `four` is left to the caller because
    // field 4 is the one whose upper range is folded together.
    static void RoundEntry(const std::u16string& name, const std::u16string& tag, uint32_t four) {
        CGcRecord record(MISSION_MSG_TOURN_ENTRY);
        record.U32(1).Text(name, 64).Text(tag, 6).U32(four);
        for (uint32_t field = 5; field <= 20; ++field)
            record.U32(field);
        Send(record);
    }
    // Collects through the cursor as a window would, so the ids come out ascending whatever the
    // order of the messages.
    static std::vector<uint32_t> Ids() {
        std::vector<uint32_t> ids;
        uint32_t cursor = 0;
        while (const MissionTourn* tourn = MissionCliTournEnum(&cursor))
            ids.push_back(tourn->id);
        return ids;
    }
    // The client stands in a map of the kind, of a map type's row (any when the type is none).
    static void EnterMap(uint32_t map, uint32_t mapType = 0xFFFFFFFF) {
        MissionCliContext& ctx = MissionCliCtx();
        ctx.map = map;
        // The map id comes from the constant table, the first row with the wanted type, so no id
        // is fixed in the test. Without a type row 0 is taken.
        for (uint32_t mapId = 0; mapId < MISSIONS; ++mapId)
            if (mapType == 0xFFFFFFFF || ConstMissionGetClientData(mapId)->type == mapType) {
                ctx.mapId = mapId;
                return;
            }
        FAIL() << "no map of type " << mapType;
    }
    // Sends the team alone; an account or guild party gets its further data in a message of its
    // own, and a test can leave that out.
    static void Team(uint32_t party, uint32_t token, uint32_t flags, uint32_t color, uint32_t value,
                     const std::u16string& name) {
        Send(CGcRecord(MISSION_MSG_TEAM_PARTY)
                 .U32(party)
                 .U32(token)
                 .U32(flags)
                 .U32(color)
                 .U32(value)
                 .Text(name, 20));
    }
    // A party's guild (s2c 428): cape values 1 to 7, rank 40, flags 3.
    static void Guild(uint32_t party, const std::u16string& name, const std::u16string& tag) {
        // The cape words count up from 1, so the last of the seven must read 7 when the tabard is
        // checked.
        CGcRecord guild(MISSION_MSG_TEAM_GUILD);
        guild.U32(party);
        for (uint32_t value = 1; value <= MISSION_TEAM_CAPE_WORDS; ++value)
            guild.U32(value);
        Send(guild.U32(40).U32(3).Text(name, 32).Text(tag, 6));
    }
    // A limit of 0 makes a timed line count up, any other value makes it count down. The remaining
    // numbers are fillers with distinct values.
    static void Score(uint32_t index, uint32_t flags, uint32_t limit) {
        Send(CGcRecord(MISSION_MSG_SCORE_SET)
                 .U32(index)
                 .U32(flags)
                 .U32(limit)
                 .Text(Coded(u"Shrine"), 122)
                 .U32(5)
                 .Text(u"", 122)
                 .U32(6)
                 .U32(7)
                 .U32(8));
    }
    // Turns null into a visible text, so that a missing name fails the comparison instead of
    // crashing it and does not pass for an empty one.
    static std::u16string Str(const char16_t* text) { return text ? text : u"(null)"; }
};

constexpr uint32_t TABLE = UI_MSG_MISSION_TOURN_TABLE;
constexpr uint32_t CHANGED = PARTY_UI_MSG_BATTLES;

}   // namespace

TEST_F(MissionTourneyTest, ABatchLeavesTheWindowsOnTheOldTableUntilItEnds) {
    Tourn(MISSION_MSG_TOURN_ADD, 5, 2, 1);
    EXPECT_EQ(Ids(), std::vector<uint32_t>{5});
    EXPECT_EQ(s_heard, (std::vector<Heard>{{TABLE, 0}}));

    s_heard.clear();
    Send(CGcRecord(MISSION_MSG_TOURN_BATCH_BEGIN));
    // Added as 9, then 7; the list read after the batch is 7, 9, because the slot is the id and
    // the order of arrival plays no part.
    Tourn(MISSION_MSG_TOURN_ADD, 9, 2, 2);
    Tourn(MISSION_MSG_TOURN_ADD, 7, 2, 1);
    EXPECT_EQ(Ids(), std::vector<uint32_t>{5});
    EXPECT_EQ(MissionCliTournGetCount(), 1u);
    EXPECT_EQ(MissionCliTournGetEntry(9), nullptr);
    EXPECT_TRUE(s_heard.empty());
    // A nested begin is dropped: the batch keeps what it has.
    CTestLogLines log;
    Send(CGcRecord(MISSION_MSG_TOURN_BATCH_BEGIN));
    // The battles message comes before the table message, and each is sent once for the whole
    // batch, not per tournament.
    Send(CGcRecord(MISSION_MSG_TOURN_BATCH_END));
    EXPECT_EQ(Ids(), (std::vector<uint32_t>{7, 9}));
    EXPECT_EQ(MissionCliTournGetCount(), 2u);
    EXPECT_EQ(s_heard, (std::vector<Heard>{{CHANGED, 0}, {TABLE, 0}}));
    // An end without a batch is dropped too.
    s_heard.clear();
    Send(CGcRecord(MISSION_MSG_TOURN_BATCH_END));
    EXPECT_TRUE(s_heard.empty());
    EXPECT_EQ(Ids(), (std::vector<uint32_t>{7, 9}));
    // One line for the nested begin and one for the end without a batch.
    EXPECT_EQ(log.Take().size(), 2u);

    // A replacement keeps the fields in message order but for the swapped 20 and 21.
    s_now += 30000;
    Tourn(MISSION_MSG_TOURN_REPLACE, 9, 1, 3, 12);
    const MissionTourn* tourn = MissionCliTournGetEntry(9);
    ASSERT_NE(tourn, nullptr);
    EXPECT_EQ(tourn->state, 3u);
    EXPECT_EQ(tourn->nameTextId, 109u);
    EXPECT_EQ(tourn->firstNumber, 11u);
    EXPECT_EQ(tourn->secondNumber, 13u);
    EXPECT_EQ(tourn->values14[4], 18u);
    EXPECT_EQ(tourn->value20, 20u);
    EXPECT_EQ(tourn->value21, 21u);
    // The clock stands at 31000 ms, so Seconds() gives 31 and a start 12 s ago is 19.
    EXPECT_EQ(tourn->start, s_now / 1000 - 12);
    EXPECT_EQ(MissionCliTournGetCount(), 2u);
}

TEST_F(MissionTourneyTest, AMissingTournamentAndIdsPastTheCapAreLoggedAndDropped) {
    CTestLogLines log;
    Send(CGcRecord(MISSION_MSG_TOURN_REMOVE).U32(3));
    Send(CGcRecord(MISSION_MSG_TOURN_CLEAR).U32(3));
    Tourn(MISSION_MSG_TOURN_REPLACE, 3, 2, 1);
    // Ids run from 0, so the cap itself is the first id refused. The four refused messages give
    // four log lines and nothing for the windows.
    Tourn(MISSION_MSG_TOURN_ADD, MISSION_TOURN_IDS_MAX, 2, 1);
    EXPECT_EQ(MissionCliTournGetCount(), 0u);
    EXPECT_TRUE(s_heard.empty());
    EXPECT_EQ(log.Take().size(), 4u);

    // Entries of a missing tournament go at the round that names it.
    RoundEntry(u"Wardens", u"WOM", 1);
    Send(CGcRecord(MISSION_MSG_TOURN_ROUND).U32(3).U32(0).U32(0));
    EXPECT_EQ(log.Take().size(), 1u);
    // The tournament exists now and the same round is filled again. A count of 0 proves that the
    // earlier entry was destroyed by the failed fill and did not wait for this one.
    Tourn(MISSION_MSG_TOURN_ADD, 3, 2, 1);
    Send(CGcRecord(MISSION_MSG_TOURN_ROUND).U32(3).U32(0).U32(0));
    EXPECT_EQ(MissionCliTournGetRoundCount(3, 0), 0u);
    // So do those of a round past the cap.
    RoundEntry(u"Wardens", u"WOM", 1);
    Send(CGcRecord(MISSION_MSG_TOURN_ROUND).U32(3).U32(MISSION_TOURN_ROUNDS_MAX).U32(0));
    // Round 1 is valid and gets filled, but empty: the entry went with the refused round before
    // it.
    Send(CGcRecord(MISSION_MSG_TOURN_ROUND).U32(3).U32(1).U32(0));
    EXPECT_EQ(MissionCliTournGetRoundCount(3, 1), 0u);

    // At most MISSION_TOURN_PENDING_MAX entries wait for their round.
    log.Take();
    // Runs one past the cap. The single log line and the full round afterwards show that only the
    // surplus entry was lost.
    for (uint32_t i = 0; i <= MISSION_TOURN_PENDING_MAX; ++i) {
        // The remaining fields are zero by the rules of aggregate initialisation.
        const uint32_t fields[MISSION_TOURN_ENTRY_FIELDS] = {i};
        MissionTournEntryAdd(fields, u"", u"");
    }
    EXPECT_EQ(log.Take().size(), 1u);
    Send(CGcRecord(MISSION_MSG_TOURN_ROUND).U32(3).U32(2).U32(0));
    EXPECT_EQ(MissionCliTournGetRoundCount(3, 2), MISSION_TOURN_PENDING_MAX);
}

TEST_F(MissionTourneyTest, RoundEntriesFillTheirRoundNumberedInArrivalOrder) {
    Tourn(MISSION_MSG_TOURN_ADD, 4, 2, 3);
    // 65535 is the lowest value that is folded into 0xFFFFFFFF, and the 3 of the second entry has
    // to pass unchanged.
    RoundEntry(u"Wardens of the Moss", u"WOM", 65535);
    RoundEntry(u"Kin", u"KIN", 3);
    s_heard.clear();
    Send(CGcRecord(MISSION_MSG_TOURN_ROUND).U32(4).U32(2).U32(9));
    EXPECT_EQ(s_heard, (std::vector<Heard>{{UI_MSG_MISSION_TOURN_ROUND, 4}}));
    EXPECT_EQ(MissionCliTournGetRoundCount(4, 2), 2u);
    // Round 1 is a gap left by filling round 2, while round 7 lies past the vector's end; both
    // must count as empty.
    EXPECT_EQ(MissionCliTournGetRoundCount(4, 1), 0u);
    EXPECT_EQ(MissionCliTournGetRoundCount(4, 7), 0u);
    EXPECT_EQ(MissionCliTournGetRoundEntry(4, 2, 2), nullptr);
    const MissionTournEntry* first = MissionCliTournGetRoundEntry(4, 2, 0);
    const MissionTournEntry* second = MissionCliTournGetRoundEntry(4, 2, 1);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(std::u16string(first->name), u"Wardens of the Moss");
    EXPECT_EQ(std::u16string(first->tag), u"WOM");
    EXPECT_EQ(first->number, 1u);
    EXPECT_EQ(second->number, 2u);
    EXPECT_EQ(first->value4, 0xFFFFFFFFu);   // 65535 and above
    EXPECT_EQ(second->value4, 3u);
    EXPECT_EQ(first->value9, 9u);
    EXPECT_EQ(first->value10, 10u);
    EXPECT_EQ(first->value15, 15u);
    EXPECT_EQ(first->value16, 16u);
    EXPECT_EQ(first->values17[2], 19u);
    EXPECT_EQ(first->value20, 20u);

    // A new fill replaces the round's entries; clearing the tournament drops its rounds.
    RoundEntry(u"Kin", u"KIN", 3);
    Send(CGcRecord(MISSION_MSG_TOURN_ROUND).U32(4).U32(2).U32(9));
    EXPECT_EQ(MissionCliTournGetRoundCount(4, 2), 1u);
    Send(CGcRecord(MISSION_MSG_TOURN_CLEAR).U32(4));
    EXPECT_EQ(MissionCliTournGetRoundCount(4, 2), 0u);
    // Clearing takes the rounds, not the tournament, so the record can still be read.
    EXPECT_NE(MissionCliTournGetEntry(4), nullptr);
}

TEST_F(MissionTourneyTest, ARoundAskedAgainSoonSendsNothingAndAfterAMinuteAsksAfresh) {
    Tourn(MISSION_MSG_TOURN_ADD, 4, 2, 3);
    // A fill without entries still stamps the round's time and value, which is what the request
    // looks at.
    Send(CGcRecord(MISSION_MSG_TOURN_ROUND).U32(4).U32(1).U32(9));
    s_now += 1500;
    // 1500 ms after the fill is too soon, and the age is returned instead of a command being sent.
    EXPECT_EQ(MissionCliTournRequestRound(4, 1), 1500u);
    EXPECT_TRUE(s_sent.empty());
    s_now += 1000;
    // At 2500 ms the request goes out with the value 9 and restarts the round's time. The next one
    // comes 61000 ms after that, too late for the value, so 0 is sent.
    EXPECT_EQ(MissionCliTournRequestRound(4, 1), 0u);
    s_now += 61000;
    EXPECT_EQ(MissionCliTournRequestRound(4, 1), 0u);
    EXPECT_EQ(s_sent, (MissionSent{{MISSION_CMD_TOURN_ROUND, 4, 1, 9},
                                   {MISSION_CMD_TOURN_ROUND, 4, 1, 0}}));
    // A round never filled is asked with 0; a missing tournament is not asked at all.
    s_sent.clear();
    MissionCliTournRequestRound(4, 5);
    MissionCliTournRequestRound(8, 0);
    EXPECT_EQ(s_sent, (MissionSent{{MISSION_CMD_TOURN_ROUND, 4, 5, 0}}));
}

TEST_F(MissionTourneyTest, RegistrationsAreCappedAndARemovalMovesTheLastIntoItsPlace) {
    // Three registrations for one id, told apart by their value. The list goes 1, 2, 3, then 3, 2
    // once value 1 is removed, then 2 once the first is removed by id alone.
    for (uint32_t value : {1, 2, 3})
        Register(MISSION_MSG_TOURN_REGISTER, 6, value, 1);
    EXPECT_EQ(MissionCliTournGetRegistrationValue(6), 1u);
    EXPECT_EQ(s_heard, (std::vector<Heard>(3, {CHANGED, 0})));
    Send(CGcRecord(MISSION_MSG_TOURN_UNREGISTER).U32(6).U32(1));
    EXPECT_EQ(MissionCliTournGetRegistrationValue(6), 3u);   // the last took the first's place
    Send(CGcRecord(MISSION_MSG_TOURN_UNREGISTER).U32(6).U32(0));
    EXPECT_EQ(MissionCliTournGetRegistrationValue(6), 2u);
    // An update finds the remaining registration by its id and overwrites the value, so 2 becomes
    // 8 and no second one appears.
    Register(MISSION_MSG_TOURN_REGISTRATION, 6, 8, 2);
    EXPECT_EQ(MissionCliTournGetRegistrationValue(6), 8u);
    // Removing the tournament removes its first registration.
    Tourn(MISSION_MSG_TOURN_ADD, 6, 2, 1);
    Send(CGcRecord(MISSION_MSG_TOURN_REMOVE).U32(6));
    EXPECT_EQ(MissionCliTournGetRegistrationValue(6), 0u);

    CTestLogLines log;
    Register(MISSION_MSG_TOURN_REGISTRATION, 99, 1, 1);   // no registration to update
    // The list is empty by now, so exactly the cap fits and the last of the loop is refused.
    // Together with the update for 99 that makes two log lines.
    for (uint32_t i = 0; i <= MISSION_TOURN_REGISTRATIONS_MAX; ++i)
        Register(MISSION_MSG_TOURN_REGISTER, 100 + i, 1, 1);
    EXPECT_EQ(MissionCliTournGetRegistrationValue(100 + MISSION_TOURN_REGISTRATIONS_MAX - 1), 1u);
    EXPECT_EQ(MissionCliTournGetRegistrationValue(100 + MISSION_TOURN_REGISTRATIONS_MAX), 0u);
    EXPECT_EQ(log.Take().size(), 2u);
}

TEST_F(MissionTourneyTest, OnlyRegistrationStatesOfTheMaskGiveANotice) {
    // Tournament state 1 has a text for each registration state the mask lets through, so the mask
    // alone decides. The states from 32 to 39 check that no shift past the word's width is relied
    // on.
    for (uint32_t state = 0; state < 40; ++state) {
        SCOPED_TRACE(state);
        MissionTournNoticeText text;
        EXPECT_EQ(MissionTournNoticeChoose({1, state, false, false, false}, &text),
                  state < 32 && (0x1FD2u >> state & 1));
    }
    struct Case {
        MissionTournNoticeInputs in;
        bool shown;
        uint32_t textId, kind;
    };
    // The inputs are the tournament's state, the registration's state, then committed, in progress
    // and leader. Kind 6 needs all three flags; taking away progress or leadership gives 4, and
    // taking away the commitment changes the text as well. A refused case must leave text and kind
    // at 0.
    for (const Case& c : {Case{{1, 4, false, false, false}, true, 59884, 4},
                          Case{{2, 1, true, true, true}, true, 63053, 4},
                          Case{{2, 4, true, true, true}, true, 59885, 6},
                          Case{{2, 4, true, true, false}, true, 59885, 4},
                          Case{{2, 4, true, false, true}, true, 59885, 4},
                          Case{{2, 4, false, true, true}, true, 61782, 5},
                          Case{{3, 12, false, false, false}, true, 59901, 4},
                          Case{{0, 1, false, false, false}, false, 0, 0},
                          Case{{4, 1, false, false, false}, false, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << c.in.tournState << "/" << c.in.registrationState);
        MissionTournNoticeText text;
        EXPECT_EQ(MissionTournNoticeChoose(c.in, &text), c.shown);
        EXPECT_EQ(text.textId, c.textId);
        EXPECT_EQ(text.kind, c.kind);
    }
}

TEST_F(MissionTourneyTest, TheNoticeNamesTheNearestTournamentOfTheMapAndGoesWithIt) {
    EnterMap(MISSION_MAP_OUTPOST, 4);
    s_now = 1000000;
    // Started 100 s ago and lasting 600 s, with the clock at 1000 s: 900 + 600 - 1000 leaves the
    // 500 s expected in the notice. Kind 1 belongs to map type 4.
    Tourn(MISSION_MSG_TOURN_ADD, 2, 1, 1, 100, 600);
    EXPECT_TRUE(s_notices.empty());   // not registered
    Register(MISSION_MSG_TOURN_REGISTER, 2, 1, 2);
    EXPECT_TRUE(s_notices.empty());   // registration state 2 is not in the mask
    Register(MISSION_MSG_TOURN_REGISTRATION, 2, 1, 4);
    // The helper names tournament 2 with text 102, and state 1 fills in the name alone.
    const std::u16string named(TextEncodeParams(59884, TEXT_PARAM_CODED_FIRST, TextEncode(102), 0));
    EXPECT_EQ(s_notices, (std::vector<Notice>{{named, 4, 2, 500}}));

    // A tournament of the other map type is not shown here, however near.
    Tourn(MISSION_MSG_TOURN_ADD, 3, 0, 3, 0, 60);
    Register(MISSION_MSG_TOURN_REGISTER, 3, 1, 4);
    // A change recomputes the notice and sends it again, so the last one recorded is what counts
    // here, not their number.
    EXPECT_EQ(s_notices.back().id, 2u);
    // A nearer one of any map is.
    Tourn(MISSION_MSG_TOURN_ADD, 5, 7, 3, 0, 60);
    Register(MISSION_MSG_TOURN_REGISTER, 5, 1, 12);
    EXPECT_EQ(s_notices.back().id, 5u);
    EXPECT_EQ(s_notices.back().seconds, 60u);
    EXPECT_EQ(s_notices.back().kind, 4u);
    // Tournament 5 stays in the table but is no longer registered, so the notice falls back to 2.
    Send(CGcRecord(MISSION_MSG_TOURN_UNREGISTER).U32(5).U32(0));
    EXPECT_EQ(s_notices.back().id, 2u);

    // Without a candidate the notice goes, once.
    s_notices.clear();
    // Removing 2 leaves 3, which belongs to the other map type, and 5, which is not registered, so
    // the notice is withdrawn. Removing 3 finds none shown and sends nothing.
    Send(CGcRecord(MISSION_MSG_TOURN_REMOVE).U32(2));
    Send(CGcRecord(MISSION_MSG_TOURN_REMOVE).U32(3));
    EXPECT_EQ(s_notices, (std::vector<Notice>{{u"", 0, 0, 0}}));

    // Nor in a map of another type.
    EnterMap(MISSION_MAP_GAME, 1);
    Tourn(MISSION_MSG_TOURN_ADD, 2, 2, 1);
    Register(MISSION_MSG_TOURN_REGISTER, 2, 1, 4);
    // Still the one withdrawal from before: on this map type no notice is sent at all.
    EXPECT_EQ(s_notices.size(), 1u);
}

TEST_F(MissionTourneyTest, ATimedScoreRunsOnTheClientAndStopsWhereTheServerSays) {
    // Limit 30000, so the line counts down: after 10000 ms it shows 20000. The stop then sets the
    // elapsed time to 12000, which leaves 18000 however long the line stands still.
    Score(0, MISSION_SCORE_TIMER, 30000);
    EXPECT_EQ(s_heard, (std::vector<Heard>{{UI_MSG_MISSION_SCORE_SET, 0}}));
    EXPECT_EQ(MissionCliCtx().scores.byIndex[0]->text, Coded(u"Shrine"));
    s_now += 10000;
    EXPECT_EQ(MissionCliScoreGetTime(0), 20000u);
    Send(CGcRecord(MISSION_MSG_SCORE_STOP).U32(0).U32(12000));
    s_now += 5000;
    EXPECT_EQ(MissionCliScoreGetTime(0), 18000u);
    // Running resumes from the stopped 12000, so one second later 30000 - 13000 = 17000 remain.
    Send(CGcRecord(MISSION_MSG_SCORE_START).U32(0).U32(0));
    s_now += 1000;
    EXPECT_EQ(MissionCliScoreGetTime(0), 17000u);
    Send(CGcRecord(MISSION_MSG_SCORE_START).U32(0).U32(0));   // running: nothing changes
    EXPECT_EQ(MissionCliScoreGetTime(0), 17000u);
    s_now += 60000;
    EXPECT_EQ(MissionCliScoreGetTime(0), 0u);   // past the limit

    Score(1, MISSION_SCORE_TIMER, 0);   // counts up
    s_now += 2500;
    EXPECT_EQ(MissionCliScoreGetTime(1), 2500u);
    Score(2, 0, 30000);   // no timer
    // A stop for a line without a timer and a start for a line that does not exist must both be
    // harmless; each time reads 0.
    Send(CGcRecord(MISSION_MSG_SCORE_STOP).U32(2).U32(100));
    Send(CGcRecord(MISSION_MSG_SCORE_START).U32(7).U32(0));
    EXPECT_EQ(MissionCliScoreGetTime(2), 0u);
    EXPECT_EQ(MissionCliScoreGetTime(7), 0u);

    // A removal is heard whether or not the line was there.
    s_heard.clear();
    Send(CGcRecord(MISSION_MSG_SCORE_REMOVE).U32(1));
    Send(CGcRecord(MISSION_MSG_SCORE_REMOVE).U32(40));
    EXPECT_EQ(s_heard, (std::vector<Heard>{{UI_MSG_MISSION_SCORE_REMOVED, 1},
                                           {UI_MSG_MISSION_SCORE_REMOVED, 40}}));
    EXPECT_EQ(MissionCliScoreGetTime(1), 0u);
}

TEST_F(MissionTourneyTest, TeamsShareTokensInOrderAndBadPartiesAreLoggedAndDropped) {
    EnterMap(MISSION_MAP_GAME);
    // Parties 3 and 5 share the token 0x77, as an account party and a guild party, and 8 is
    // neither. The differing kinds, colours and values make a mixed-up party visible in the
    // getters below.
    Team(3, 0x77, TEAM_PARTY_FLAG_ACCOUNT, 2, 4, u"Alpha");
    Team(5, 0x77, TEAM_PARTY_FLAG_GUILD | TEAM_PARTY_FLAG_CAPE, 3, 1, u"Beta");
    Team(8, 0x99, 0, 0, 2, u"Gamma");
    EXPECT_EQ(MissionCliTeamGetPartyId(0x77, 0), 3u);
    EXPECT_EQ(MissionCliTeamGetPartyId(0x77, 1), 5u);
    // Past the last party of a token the answer is 0, which stands for none.
    EXPECT_EQ(MissionCliTeamGetPartyId(0x77, 2), 0u);
    EXPECT_EQ(MissionCliTeamGetPartyId(0x99, 0), 8u);
    TArray<uint32_t> tokens;
    // The list has one token per party, so a shared token appears twice; it is not reduced to
    // distinct teams.
    MissionCliEnumTeamTokens(&tokens);
    EXPECT_EQ(std::vector<uint32_t>(tokens.Ptr(), tokens.Ptr() + tokens.Count()),
              (std::vector<uint32_t>{0x77, 0x77, 0x99}));
    EXPECT_EQ(MissionCliGetPartyCount(), 3u);
    EXPECT_TRUE(MissionCliValidateTeam(0x99));
    EXPECT_FALSE(MissionCliValidateTeam(0x55));

    CTestLogLines log;
    // Four messages that must be refused: a party already in the table, account data for a guild
    // party, account data for an unknown party, and guild data for an account party. The lookups
    // after the log check that the table is unchanged.
    Team(3, 0x55, 0, 0, 0, u"Again");
    Send(CGcRecord(MISSION_MSG_TEAM_ACCOUNT).U32(5).U32(1).U32(1).Text(u"Guild", 20));
    Send(CGcRecord(MISSION_MSG_TEAM_ACCOUNT).U32(12).U32(1).U32(1).Text(u"Nobody", 20));
    Guild(3, u"Account", u"ACC");
    EXPECT_EQ(log.Take().size(), 4u);
    EXPECT_EQ(MissionCliTeamGetPartyId(0x55, 0), 0u);
    EXPECT_EQ(MissionCliGetPartyCount(), 3u);
    EXPECT_EQ(MissionCliPartyGetRank(3), 0u);   // an account party whose account never came

    // The matching data for both parties. The rank and info flags come from the account for 3 and
    // from the guild for 5, while 8 has neither and keeps rank 0.
    Send(CGcRecord(MISSION_MSG_TEAM_ACCOUNT).U32(3).U32(1200).U32(9).Text(u"Aster Vale", 20));
    Guild(5, u"Wardens of the Moss", u"WOM");
    EXPECT_EQ(MissionCliPartyGetRank(3), 1200u);
    EXPECT_EQ(MissionCliPartyGetInfoFlags(3), 9u);
    EXPECT_EQ(MissionCliPartyGetRank(5), 40u);
    EXPECT_EQ(MissionCliPartyGetInfoFlags(5), 3u);
    EXPECT_EQ(MissionCliPartyGetRank(8), 0u);
    const auto* cape = static_cast<const uint32_t*>(MissionCliPartyGetTabard(5));
    ASSERT_NE(cape, nullptr);
    // The seventh and last cape word, sent as 7.
    EXPECT_EQ(cape[6], 7u);
    EXPECT_EQ(MissionCliPartyGetTabard(3), nullptr);
    EXPECT_EQ(MissionCliPartyGetTeamColor(5), 3u);
    EXPECT_EQ(MissionCliPartyGetValue(3), 4u);
    // Party 99 does not exist; 7 is the answer for no party, and string 3 below is its name.
    EXPECT_EQ(MissionCliPartyGetValue(99), 7u);
    // The name depends on the party's kind: the account's name for 3, the guild's name and tag for
    // 5, and the team's own name for 8.
    EXPECT_EQ(Str(MissionCliPartyGetName(3)),
              Str(TextEncodeParams(8, TEXT_PARAM_STR_FIRST, u"Aster Vale", 0)));
    EXPECT_EQ(Str(MissionCliPartyGetName(5)),
              Str(TextEncodeParams(2654, TEXT_PARAM_STR_FIRST, u"Wardens of the Moss",
                                   TEXT_PARAM_STR_FIRST + 1, u"WOM", 0)));
    EXPECT_EQ(Str(MissionCliPartyGetName(8)),
              Str(TextEncodeParams(2656, TEXT_PARAM_STR_FIRST, u"Gamma", 0)));
    EXPECT_EQ(Str(MissionCliPartyGetName(99)), Str(TextEncode(3)));

    // Asked outside a game map, every party is none.
    EnterMap(MISSION_MAP_OUTPOST);
    TArray<uint32_t> none;
    MissionCliEnumTeamTokens(&none);
    EXPECT_EQ(none.Count(), 0u);
    EXPECT_EQ(MissionCliGetPartyCount(), 0u);
    EXPECT_EQ(MissionCliTeamGetPartyId(0x77, 0), 0u);
    EXPECT_FALSE(MissionCliValidateTeam(0x77));
    EXPECT_EQ(MissionCliPartyGetTabard(5), nullptr);
    EXPECT_EQ(MissionCliPartyGetTeamColor(5), 0u);
    EXPECT_EQ(MissionCliPartyGetValue(3), 7u);
    EXPECT_EQ(Str(MissionCliPartyGetName(3)), Str(TextEncode(3)));

    // The end of a game empties the table.
    MissionCliReset();
    // Back on a game map first, since outside one the count would be 0 even with a full table and
    // would prove nothing about the reset.
    EnterMap(MISSION_MAP_GAME);
    EXPECT_EQ(MissionCliGetPartyCount(), 0u);
    // Party 3 was refused as a duplicate earlier; that it is accepted now shows its place was
    // freed.
    Team(3, 0x55, 0, 0, 0, u"Again");
    EXPECT_EQ(MissionCliTeamGetPartyId(0x55, 0), 3u);
}
