// The mission clock, feat records and progress bars as the server's messages drive them, on a
// manual clock, with the frames and the server replaced by recorders.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/rtl/Prop.h"
#include "base/testing/Testing.h"
#include "engine/text/Text.h"
#include "qv/mission/MissionCliInt.h"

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
