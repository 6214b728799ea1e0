// The spatial partition: grid sizes, cell ranges, moving objects between cells, collecting.
#include <gtest/gtest.h>

#include <cstddef>
#include <set>
#include <utility>

#include "engine/services/Partition.h"

namespace {

// Checks the spatial partition through objects that carry their own PartitionEntry. The fixture
// tells the partition where that entry sits, each test then creates a grid, and inserted objects
// show up as tags in the cells they touch. Tags() reads the whole grid back for comparison, while
// the entry fields show whether an object is still linked.
struct Thing {
    int id;
    PartitionEntry entry;
};

class PartitionTest : public testing::Test {
protected:
    // Objects are passed without their type, so the offset must be set before the first insert for
    // the partition to find their entries.
    void SetUp() override { m_partition.SetEntryOffset(offsetof(Thing, entry)); }

    // (object id, cell x, cell y) of every tag in the cells covering the whole grid.
    std::set<std::tuple<int, uint32_t, uint32_t>> Tags() {
        m_partition.CollectCells({0, 0, 255, 255});
        // The set makes link order irrelevant, but would also hide an object tagged twice in one
        // cell.
        std::set<std::tuple<int, uint32_t, uint32_t>> tags;
        for (uint32_t i = 0; i < m_partition.ResultCount(); ++i) {
            IPartition::Cell* cell = m_partition.Result(i);
            for (IPartition::Tag* tag = cell->tags.Head(); tag; tag = cell->tags.Next(tag))
                tags.insert({static_cast<Thing*>(tag->object)->id, tag->x, tag->y});
        }
        return tags;
    }

    Partition m_partition;
};

TEST_F(PartitionTest, SixteenTilesPerCellOver6144UnitsMakeFourByFourCells) {
    m_partition.Create({0, 0, 6144, 6144}, 16);
    EXPECT_EQ(m_partition.DimX(), 4u);
    EXPECT_EQ(m_partition.DimY(), 4u);
    // Rows count down from the largest y.
    PartitionRange range = m_partition.GetCellRange({10, 5000, 20, 5010});
    // Cells are 6144 / 4 = 1536 units wide, so y 5000 gives (6144 - 5000) / 1536 = 0.74, row 0.
    // The range's upper ends are exclusive.
    EXPECT_EQ(range.x0, 0u);
    EXPECT_EQ(range.y0, 0u);
    EXPECT_EQ(range.x1, 1u);
    EXPECT_EQ(range.y1, 1u);
    range = m_partition.GetCellRange({7000, 0, 8000, 10});   // outside
    EXPECT_EQ(range.x1, 0u);
}

TEST_F(PartitionTest, ObjectsMoveBetweenCellsAndLeaveCleanly) {
    m_partition.Create({0, 0, 6144, 6144}, 16);
    Thing a{1, {}}, b{2, {}};
    const float centre[2] = {1536, 4608};   // the corner of four cells
    m_partition.InsertRadius(&a, centre, 10);
    m_partition.InsertRadius(&b, centre, 1);
    using T = std::tuple<int, uint32_t, uint32_t>;
    EXPECT_EQ(Tags(), (std::set<T>{{1, 0, 0},
                                   {1, 1, 0},
                                   {1, 0, 1},
                                   {1, 1, 1},
                                   {2, 0, 0},
                                   {2, 1, 0},
                                   {2, 0, 1},
                                   {2, 1, 1}}));
    const float east[2] = {1600, 4608};
    // x now spans 1590 to 1610, past the column edge at 1536, while y still straddles 4608.
    m_partition.InsertRadius(&a, east, 10);   // keeps the two eastern cells, leaves the others
    EXPECT_EQ(Tags(),
              (std::set<T>{{1, 1, 0}, {1, 1, 1}, {2, 0, 0}, {2, 1, 0}, {2, 0, 1}, {2, 1, 1}}));
    EXPECT_NE(a.entry.range, 0u);
    const float away[2] = {-500, -500};
    EXPECT_EQ(m_partition.InsertRadius(&a, away, 10), 0u);
    EXPECT_EQ(a.entry.range, 0u);
    EXPECT_EQ(a.entry.owner[0], ~0u);
    // b is still linked here; clearing resets its entry too.
    m_partition.Clear();
    EXPECT_TRUE(Tags().empty());
    EXPECT_EQ(b.entry.range, 0u);
}

TEST_F(PartitionTest, CollectingClampsTheRangeAndSkipsEmptyCells) {
    m_partition.Create({0, 0, 6144, 6144}, 16);
    Thing a{1, {}};
    m_partition.Insert(&a, {100, 100, 200, 200});   // bottom-left: cell (0, 3)
    // Clamped to columns 0 to 3 and rows 2 to 3, where only a's cell holds a tag.
    m_partition.CollectCells({0, 2, 200, 200});
    ASSERT_EQ(m_partition.ResultCount(), 1u);
    EXPECT_FLOAT_EQ(m_partition.Result(0)->rect.y0, 0.0f);
    m_partition.CollectCells({2, 0, 4, 2});
    EXPECT_EQ(m_partition.ResultCount(), 0u);
    m_partition.Remove(&a);
}

TEST(PartitionDeath, TilesPerCellOutsideTwoToThirtyTwo) {
    // 12 lies within the bounds yet is refused too, so the range is not the only condition.
    for (uint32_t tiles : {1u, 64u, 12u}) {
        EXPECT_DEATH(
            {
                Partition partition;
                partition.Create({0, 0, 6144, 6144}, tiles);
            },
            "");
    }
}

}   // namespace
