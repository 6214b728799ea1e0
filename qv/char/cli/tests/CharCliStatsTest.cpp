// Statistics with their deferred flush, faction points, visibility flags, titles and tiers.
#include "engine/text/Text.h"
#include "qv/char/cli/tests/CharCliFixture.h"
#include "qv/char/cli/CharCliBroadcast.h"

namespace {

// Replaces the module's defer proc with one that only records the function and its argument. A
// test can then look at the state between a delta and its flush, and run the flush when it chooses
// with RunDeferred.
class CharCliStatsTest : public CharCliTest {
protected:
    // Static because the defer proc is a lambda without captures and cannot reach the fixture
    // object. SetUp therefore has to empty it for each test.
    static inline std::vector<std::pair<void (*)(void*), void*>> s_deferred;

    void SetUp() override {
        CharCliTest::SetUp();
        s_deferred.clear();
        CharCliSetDeferProc([](void (*fn)(void*), void* arg) { s_deferred.emplace_back(fn, arg); });
    }
    void TearDown() override {
        CharCliSetDeferProc(nullptr);
        CharCliTest::TearDown();
    }
    // Works on a copy and empties the list first, so a function that defers again neither disturbs
    // the loop nor runs in the same pass; its entry waits for the next call.
    void RunDeferred() {
        const auto deferred = s_deferred;
        s_deferred.clear();
        for (const auto& [fn, arg] : deferred)
            fn(arg);
    }
    // Sends message 232 with the full table. Statistics not given are sent as 0, so AllStats({})
    // clears them all, and values past CHAR_STATS are cut off.
    void AllStats(std::vector<uint32_t> values) {
        values.resize(CHAR_STATS);
        values.insert(values.begin(), 232);
        Receive(values);
    }
    std::vector<uintptr_t> Payloads() {
        std::vector<uintptr_t> payloads;
        for (const auto& seen : s_broadcasts)
            payloads.push_back(seen.payload);
        return payloads;
    }
};

TEST_F(CharCliStatsTest, AllStatisticsBroadcastOnlyWhatChangedFromNonzero) {
    AllStats({0, 4, 5});
    EXPECT_TRUE(s_broadcasts.empty());
    AllStats({0, 4, 6, 7});   // 5 -> 6 broadcasts; 0 -> 7 and the same 4 do not
    EXPECT_EQ(BroadcastIds(), (std::vector<uint32_t>{UI_MSG_STAT}));
    // The payload is the index of the statistic, not its new value.
    EXPECT_EQ(Payloads(), (std::vector<uintptr_t>{2}));
    EXPECT_EQ(CharCliGetStat(3), 7u);
    EXPECT_EQ(CharCliFactionCompare(), 1u);   // statistic 3 above 1
    // Statistics 1 and 3 are both 8 here, and equality compares as 4. With 9 against 8 below,
    // statistic 1 is ahead and the result is 0.
    AllStats({0, 8, 0, 8});
    EXPECT_EQ(CharCliFactionCompare(), 4u);
    AllStats({0, 9, 0, 8});
    EXPECT_EQ(CharCliFactionCompare(), 0u);
}

TEST_F(CharCliStatsTest, DeltasAddAtOnceAndFlushOnceWithTheirSum) {
    MakeControlled();
    (void)StubTakeCalls();
    AllStats({10, 20});
    Receive({CHAR_MSG_STAT_DELTA, 1, 3});
    Receive({CHAR_MSG_STAT_DELTA, 1, 4});
    Receive({CHAR_MSG_STAT_DELTA, 0, 2});
    Receive({CHAR_MSG_STAT_DELTA, 5, uint32_t(-1)});   // added, but no gain shown
    Receive({CHAR_MSG_STAT_DELTA, 2, 1});              // no gain display of its own
    EXPECT_EQ(StubTakeCalls(),
              (std::vector<std::string>{"AvCharShowGainKind(5,0,3)", "AvCharShowGainKind(5,0,4)",
                                        "AvCharShowGain(5,2)"}));
    // Five deltas share one queued flush.
    EXPECT_EQ(s_deferred.size(), 1u);
    // The getter still returns the old 20 although 3 and 4 have arrived; the sum shows only after
    // the flush.
    EXPECT_EQ(CharCliGetStat(1), 20u);
    EXPECT_TRUE(s_broadcasts.empty());
    RunDeferred();
    // The flush announces in index order, not in order of arrival, and once for each statistic.
    // Unlike the full list, it also announces 2 and 5, which were 0 before.
    EXPECT_EQ(Payloads(), (std::vector<uintptr_t>{0, 1, 2, 5}));
    EXPECT_EQ(CharCliGetStat(0), 12u);
    EXPECT_EQ(CharCliGetStat(1), 27u);
    // The addition is unsigned and wraps, so 0 plus -1 reads as 0xFFFFFFFF.
    EXPECT_EQ(CharCliGetStat(5), 0xFFFFFFFFu);
    // The next delta queues a new flush.
    Receive({CHAR_MSG_STAT_DELTA, 1, 1});
    // The flush must leave the module ready to queue again, or later deltas would never be
    // applied.
    EXPECT_EQ(s_deferred.size(), 1u);
}

TEST_F(CharCliStatsTest, StatisticNineIsToldInTheChatWithItsBand) {
    // The upper edge belongs to the lower band: 15 still gives 10, and 16 is the first to give 15.
    // The small value 3 gives 5.
    for (const auto& [value, band] : {std::pair{3u, 5u}, {11u, 10u}, {15u, 10u}, {16u, 15u}}) {
        // Clears the table so that the statistic equals the delta after each flush.
        AllStats({});
        Receive({CHAR_MSG_STAT_DELTA, 9, value});
        RunDeferred();
        ASSERT_EQ(s_commTexts.size(), 1u);
        EXPECT_EQ(s_commTexts[0].first, 10u);
        EXPECT_EQ(s_commTexts[0].second,
                  std::u16string(TextEncodeParams(84410, 1, value, 2, band, 0)))
            << value;
        s_commTexts.clear();
    }
}

TEST_F(CharCliStatsTest, AStatisticPastTheTableIsRefused) {
    Receive({CHAR_MSG_STAT_DELTA, CHAR_STATS, 1});
    EXPECT_EQ(Logs().size(), 1u);
    EXPECT_TRUE(s_deferred.empty());
    // The same index is only logged when the server sends it, but ends the program when local code
    // asks for it.
    EXPECT_DEATH(CharCliGetStat(CHAR_STATS), "stat < arrsize");
}

TEST_F(CharCliStatsTest, FactionPointsAndVisibilityFlags) {
    // The messages do not follow the numbering of the points: 235 sets number 3 and 236 sets
    // number 2.
    const struct {
        uint32_t msg, uiMsg;
        uint32_t (*get)();
    } cases[] = {
        {233, UI_MSG_FACTION0, CharCliGetFactionPoints0},
        {234, UI_MSG_FACTION1, CharCliGetFactionPoints1},
        {235, UI_MSG_FACTION3, CharCliGetFactionPoints3},
        {236, UI_MSG_FACTION2, CharCliGetFactionPoints2},
    };
    for (const auto& c : cases) {
        s_broadcasts.clear();
        // Each message sends its own number times ten, such as 2330 for 233, so a value stored in
        // the wrong place would show.
        Receive({c.msg, c.msg * 10});
        EXPECT_EQ(c.get(), c.msg * 10) << c.msg;
        EXPECT_EQ(BroadcastIds(), (std::vector<uint32_t>{c.uiMsg}));
    }
    s_payloadWords = 2;
    Receive({CHAR_MSG_VISIBILITY, 0xF0, 0xFF});
    // The second word is a mask of the bits to change: 0xF0 keeps its high half and takes 5 in the
    // low half, giving 0xF5. The broadcast carries the mask and then the resulting flags.
    Receive({CHAR_MSG_VISIBILITY, 0x05, 0x0F});
    EXPECT_EQ(CharCliGetEquipFlags(), 0xF5u);
    EXPECT_EQ(s_broadcasts.back().words, (std::vector<uint32_t>{0x0F, 0xF5}));
    // The argument is a bit number: 0xF5 has bit 2 set and bit 3 clear.
    EXPECT_EQ(CharCliTestVisibility(2), 1u);
    EXPECT_EQ(CharCliTestVisibility(3), 0u);
}

TEST_F(CharCliStatsTest, TitlesAndTiers) {
    auto title = [&](uint32_t index, uint32_t track, const char16_t* second) {
        // The words after the index are kept in order, so the track value is words[1] and the
        // closing 9 is words[7].
        std::vector<uint32_t> record = {CHAR_MSG_TITLE, index, 7, track, 0, 0, 0, 0, 0, 9};
        record = WithText(record, u"first", 8);
        Receive(WithText(record, second, 8));
    };
    title(4, 100, u"2nd");
    title(2, 0, u"");
    title(1, 5, u"");
    uint32_t it = 0;
    // Titles come out by ascending index, whatever order they arrived in. Title 2 is passed over
    // for its track value of 0; title 1 also lacks a second text and is still listed.
    EXPECT_EQ(CharCliTitleEnum(&it), 1u);
    EXPECT_EQ(CharCliTitleEnum(&it), 4u);
    EXPECT_EQ(CharCliTitleEnum(&it), CHAR_TITLE_ENUM_END);
    EXPECT_EQ(CharCliTitleGet(4).words[7], 9u);
    EXPECT_EQ(std::u16string(CharCliTitleGetFirstText(4)), u"first");
    EXPECT_EQ(CharCliTitleGetSecondText(1), nullptr);

    // 244 changes the track value only of a title with a second text.
    s_broadcasts.clear();
    Receive({CHAR_MSG_TITLE_TRACK, 1, 6});
    // Title 9 was never sent; a track change does not create it, and its value reads as 0.
    Receive({CHAR_MSG_TITLE_TRACK, 9, 6});
    Receive({CHAR_MSG_TITLE_TRACK, 4, 200});
    EXPECT_EQ(CharCliTitleGetValue(1), 5u);
    EXPECT_EQ(CharCliTitleGetValue(4), 200u);
    EXPECT_EQ(CharCliTitleGetValue(9), 0u);
    EXPECT_EQ(BroadcastIds(), (std::vector<uint32_t>{UI_MSG_TITLE}));
    EXPECT_EQ(s_broadcasts[0].payload, 4u);

    // Indexes from 65536 up and tier texts that are no coded strings are refused.
    title(0x10000, 1, u"x");
    Receive(WithText({CHAR_MSG_TITLE_TIER, 0x10000, 0, 1}, u"", 8));
    Receive(WithText({CHAR_MSG_TITLE_TIER, 3, 0, 1}, u"abc", 8));
    EXPECT_EQ(Logs().size(), 3u);
    EXPECT_EQ(CharCliTitleGetValue(0x10000), 0u);

    const std::u16string tierText = TextEncode(500);
    Receive(WithText({CHAR_MSG_TITLE_TIER, 3, 1, 25}, tierText.c_str(), 8));
    const CharCliTitleTier tier = CharCliTitleGetTier(3);
    EXPECT_EQ(tier.rank, 25u);
    EXPECT_EQ(std::u16string(CharCliTitleGetRankText(3, 1, 0)), tierText);
    // With a last argument of 1 the text is no longer the tier's own but another coded string,
    // which differs with the middle argument.
    EXPECT_TRUE(TextValidateCoded(CharCliTitleGetRankText(3, 1, 1)));
    EXPECT_NE(std::u16string(CharCliTitleGetRankText(3, 1, 1)),
              std::u16string(CharCliTitleGetRankText(3, 0, 1)));
}

TEST_F(CharCliStatsTest, RanksInTenthsSplitTheirDigit) {
    // A first argument of 1 splits 25 into 2 and 5 as separate parameters; with 0 the rank is
    // passed whole, as 25, to another text.
    EXPECT_EQ(std::u16string(CharCliTitleFormatRank(1, 25)),
              std::u16string(TextEncodeParams(33145, 1, 2, 2, 5, 0)));
    EXPECT_EQ(std::u16string(CharCliTitleFormatRank(0, 25)),
              std::u16string(TextEncodeParams(4, 1, 25, 0)));
}

}   // namespace
