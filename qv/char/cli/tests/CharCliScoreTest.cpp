// The score history: values accumulated piece by piece, replaced whole or appended a slice at a
// time, and refused when they do not fit the kinds and slices named.
#include "qv/char/cli/tests/CharCliFixture.h"
#include "qv/char/cli/CharCliBroadcast.h"

namespace {

class CharCliScoreTest : public CharCliTest {
protected:
    void Values(std::vector<uint32_t> words) {
        words.insert(words.begin(), {190, uint32_t(words.size())});
        Receive(words);
    }
    std::vector<uint32_t> Kinds() {
        std::vector<uint32_t> kinds;
        uint32_t cursor = 0;
        for (uint32_t kind; (kind = CharCliScoreEnumKinds(&cursor));)
            kinds.push_back(kind);
        return kinds;
    }
    std::vector<uint32_t> Column(uint32_t kind, uint32_t column) {
        std::vector<uint32_t> values;
        CharCliScoreGetColumn(kind, column, &values);
        return values;
    }
};

TEST_F(CharCliScoreTest, ReplaceLaysValuesOutKindBySliceByColumn) {
    Values({1, 2, 3, 4, 5, 6});
    Values({7, 8, 9, 10, 11, 12});
    Receive({CHAR_MSG_SCORE_REPLACE, 2, 0b1010});
    EXPECT_EQ(BroadcastIds(), (std::vector<uint32_t>{UI_MSG_SCORE_REPLACED}));
    // Kinds 0 and 2 exist empty and are skipped.
    EXPECT_EQ(Kinds(), (std::vector<uint32_t>{1, 3}));
    EXPECT_EQ(Column(1, 0), (std::vector<uint32_t>{1, 4}));
    EXPECT_EQ(Column(3, 2), (std::vector<uint32_t>{9, 12}));
    EXPECT_TRUE(Column(2, 0).empty());
    EXPECT_EQ(CharCliScoreGetSliceCount(), 2u);

    // Append: kind 5 held no slices, so slices 0 and 1 are zero-filled.
    s_payloadWords = 1;
    Values({20, 21, 22, 50, 51, 52});
    Receive({CHAR_MSG_SCORE_APPEND, 2, 0b100010});
    EXPECT_EQ(s_broadcasts.back().id, UI_MSG_SCORE_APPENDED);
    EXPECT_EQ(s_broadcasts.back().words, (std::vector<uint32_t>{3}));
    EXPECT_EQ(Column(1, 1), (std::vector<uint32_t>{2, 5, 21}));
    EXPECT_EQ(Column(5, 0), (std::vector<uint32_t>{0, 0, 50}));
    EXPECT_EQ(Kinds(), (std::vector<uint32_t>{1, 3, 5}));

    // A history of kind 0 alone enumerates as empty.
    Values({1, 2, 3});
    Receive({CHAR_MSG_SCORE_REPLACE, 1, 1});
    EXPECT_TRUE(Kinds().empty());
    EXPECT_EQ(Column(0, 2), (std::vector<uint32_t>{3}));
    EXPECT_TRUE(Logs().empty());
}

TEST_F(CharCliScoreTest, MismatchedScoresAreLoggedAndDropped) {
    Values({1, 2, 3});
    Receive({CHAR_MSG_SCORE_REPLACE, 1, 0b10});
    const struct {
        std::vector<uint32_t> values, record;
    } cases[] = {
        {{1, 2, 3, 4}, {192, 1, 1}},         // one value too many
        {{1, 2}, {193, 1, 1}},               // one too few
        {{1, 2, 3}, {193, 2, 1}},            // a slice out of order
        {{}, {192, 0xFFFFFFFF, 0}},          // no kinds, any slice count
        {{1, 2, 3}, {193, 0xFFFFFFFF, 1}},   // far past the history
    };
    for (const auto& c : cases) {
        Values(c.values);
        s_broadcasts.clear();
        Receive(c.record);
        EXPECT_EQ(Logs().size(), 1u) << c.record[0] << " " << c.record[1];
        EXPECT_TRUE(s_broadcasts.empty());
        EXPECT_EQ(Kinds(), (std::vector<uint32_t>{1}));
        EXPECT_EQ(CharCliScoreGetSliceCount(), 1u);
    }
    // The refused values are gone: the next sequence starts afresh.
    Values({4, 5, 6});
    Receive({CHAR_MSG_SCORE_APPEND, 1, 0b10});
    EXPECT_EQ(Column(1, 0), (std::vector<uint32_t>{1, 4}));
}

TEST_F(CharCliScoreTest, TheAccumulatorStopsAtOneMebibyte) {
    const std::vector<uint32_t> piece(64, 7);
    for (uint32_t i = 0; i < (1u << 20) / 256; ++i)
        Values(piece);
    EXPECT_TRUE(Logs().empty());
    Values({1});
    EXPECT_EQ(Logs().size(), 1u);
}

TEST_F(CharCliScoreTest, ResetEmptiesTheHistory) {
    Values({1, 2, 3});
    Receive({CHAR_MSG_SCORE_REPLACE, 1, 0b10});
    CharCliReset();
    EXPECT_TRUE(Kinds().empty());
    EXPECT_EQ(CharCliScoreGetSliceCount(), 0u);
}

}   // namespace
