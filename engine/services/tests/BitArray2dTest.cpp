// Bit rows: rows added as long as the head, grown together, walked in order.
#include <gtest/gtest.h>

#include <vector>

#include "engine/services/BitArray2d.h"

// Checks that rows added to a chain take the head's length, start at zero and keep their contents
// when all grow. Grow and AddRows take the highest index wanted, not a count, so AddRows with 2
// makes three rows.
TEST(BitArray2d, RowsShareTheirLengthAndGrowTogether) {
    BitArray2d head;
    BitArray2d::Grow(&head, 2);   // three words
    BitArray2d::GetRow(&head, 0)[2] = 0x80000001;
    BitArray2d::AddRows(&head, 2);
    for (uint32_t k = 1; k <= 2; ++k) {
        EXPECT_EQ(BitArray2d::GetRow(&head, k)[0], 0u);
        EXPECT_EQ(BitArray2d::GetRow(&head, k)[2], 0u);
    }
    BitArray2d::GetRow(&head, 2)[1] = 7;
    BitArray2d::AddRows(&head, 1);   // already there: nothing changes
    BitArray2d::Grow(&head, 9);
    std::vector<std::vector<uint32_t>> rows;
    BitArray2d* cursor = nullptr;
    // The walk starts from a null cursor and leaves it null at the end.
    while (uint32_t* words = BitArray2d::NextRow(&head, &cursor))
        rows.emplace_back(words, words + 10);
    EXPECT_EQ(cursor, nullptr);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][2], 0x80000001u);
    EXPECT_EQ(rows[2][1], 7u);
    for (const std::vector<uint32_t>& row : rows)
        EXPECT_EQ(row[9], 0u);
    EXPECT_EQ(head.m_next->m_next->m_words.Count(), 10u);
}

TEST(BitArray2dDeathTest, ARowPastTheChainFails) {
    BitArray2d head;
    // Rows 0 and 1 exist, so row 2 is the first one past the chain.
    BitArray2d::Grow(&head, 0);
    BitArray2d::AddRows(&head, 1);
    EXPECT_DEATH(BitArray2d::GetRow(&head, 2), "array");
}
