#include "base/rtl/exe/ArcSpace.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

MftEntry At(uint64_t offset, uint32_t size) {
    MftEntry e{};
    e.offset = offset;
    e.size = size;
    e.flags = FLAG_ENTRY_USED;
    return e;
}

std::vector<ArchiveRange> Gaps(ArchiveSpace& space) {
    std::vector<ArchiveRange> gaps;
    for (uint32_t i = 0; i < space.GapCount(); ++i)
        gaps.push_back(space.GapAt(i));
    return gaps;
}

}   // namespace

static bool operator==(const ArchiveRange& a, const ArchiveRange& b) {
    return a.offset == b.offset && a.size == b.size;
}

TEST(ArchiveSpace, ResetFindsGapsAndRejectsOverlaps) {
    ArchiveSpace space;
    // Allocations at 0, 1024 and 3072 (each one block of 512); the empty entry is skipped.
    std::vector<MftEntry> entries = {At(0, 0), At(0, 32), At(1024, 100), At(3072, 512)};
    ASSERT_TRUE(space.Reset(512, entries.data(), uint32_t(entries.size()), 4096));
    EXPECT_EQ(space.End(), 3584u);
    EXPECT_EQ(Gaps(space), (std::vector<ArchiveRange>{{512, 512}, {1536, 1536}}));

    std::vector<MftEntry> overlap = {At(0, 600), At(512, 10)};
    EXPECT_FALSE(space.Reset(512, overlap.data(), 2, 4096));
    std::vector<MftEntry> beyond = {At(0, 32), At(4096, 10)};
    EXPECT_FALSE(space.Reset(512, beyond.data(), 2, 4100));
}

TEST(ArchiveSpace, ReleaseMergesNeighboursAndLowersTheEnd) {
    ArchiveSpace space;
    // Blocks: [0] header, [1] gap, [2] A, [3] gap, [4] B, [5] C (end 3072).
    std::vector<MftEntry> entries = {At(0, 32), At(1024, 512), At(2048, 512), At(2560, 512)};
    ASSERT_TRUE(space.Reset(512, entries.data(), 4, 3072));
    ASSERT_EQ(Gaps(space), (std::vector<ArchiveRange>{{512, 512}, {1536, 512}}));

    // A between two gaps: one gap covering all three.
    space.Free(1024, 300);
    space.StartCommit();
    space.Release();
    EXPECT_EQ(Gaps(space), (std::vector<ArchiveRange>{{512, 1536}}));

    // C at the end lowers the end; then B, which now ends at the end, lowers it again and
    // swallows the gap below it.
    space.Free(2560, 512);
    space.Free(2048, 512);
    space.StartCommit();
    space.Release();
    EXPECT_EQ(space.End(), 512u);
    EXPECT_TRUE(Gaps(space).empty());
}

TEST(ArchiveSpace, FreedRangeIsReusedOnlyAfterItsCommitCompletes) {
    ArchiveSpace space;
    std::vector<MftEntry> entries = {At(0, 32), At(512, 512), At(1024, 512)};
    ASSERT_TRUE(space.Reset(512, entries.data(), 3, 1536));
    space.Free(512, 512);
    EXPECT_EQ(space.Take(100), 1536u);   // pending: not reusable
    space.StartCommit();
    EXPECT_EQ(space.Take(100), 2048u);   // waiting for the commit: still not
    EXPECT_EQ(space.PendingCount(), 0u);
    EXPECT_EQ(space.WaitingCount(), 1u);
    space.Release();
    EXPECT_EQ(space.Take(100), 512u);

    // The smallest fitting gap wins; among equal ones the lowest offset.
    std::vector<MftEntry> spread = {At(0, 32), At(1024, 512), At(2560, 512), At(4096, 512),
                                    At(5632, 512)};
    ASSERT_TRUE(space.Reset(512, spread.data(), 5, 6144));
    // Gaps: 512@512, 1024@1536, 1024@3072, 1024@4608.
    EXPECT_EQ(space.Take(600), 1536u);
    EXPECT_EQ(space.Take(10), 512u);
    EXPECT_EQ(space.Take(1000), 3072u);
    EXPECT_EQ(space.Take(1), 4608u);
    EXPECT_EQ(Gaps(space), (std::vector<ArchiveRange>{{5120, 512}}));
}

TEST(ArchiveEntries, ChainsJoinAfterTheFirstAndFreedIndicesComeBackLastFirst) {
    ArchiveSpace space;
    CArchiveEntries entries;
    entries.Reset(16);
    ASSERT_TRUE(space.Reset(512, entries.Ptr(), 16, 0));
    uint32_t a = entries.Alloc(0, 0);
    uint32_t a1 = entries.Alloc(a, 1);
    uint32_t a2 = entries.Alloc(a, 2);
    EXPECT_EQ(a, 16u);
    EXPECT_EQ(entries[a].flags, FLAG_ENTRY_USED | FLAG_FIRST_STREAM);
    EXPECT_EQ(entries[a1].flags, FLAG_ENTRY_USED);
    EXPECT_EQ(entries[a].nextStream, a2);   // the newest joins right after the first
    EXPECT_EQ(entries[a2].nextStream, a1);
    EXPECT_EQ(entries.FindStream(a, 1), a1);
    EXPECT_EQ(entries.FindStream(a, 9), 0u);

    uint32_t b = entries.Alloc(0, 0);
    entries.AllocSpace(space, a1, 700, 8, 1234);
    EXPECT_EQ(entries[a1].offset, 0u);
    EXPECT_EQ(entries[a1].extraBytes, 8);
    uint64_t offset;
    uint32_t size, crc;
    uint16_t extra;
    entries.GetInfo(a2, &offset, &size, &extra, &crc);
    EXPECT_EQ(offset, ~uint64_t(0));   // empty stream
    EXPECT_EQ(size, 0u);

    entries.FreeChain(space, a);
    EXPECT_EQ(space.PendingCount(), 1u);   // a1's range
    EXPECT_EQ(entries.Count(), b + 1);
    entries.FreeChain(space, b);   // the last entry: the array shrinks
    EXPECT_EQ(entries.Count(), b);
    // Freed in chain order a, a2, a1: the last one freed comes back first.
    EXPECT_EQ(entries.Alloc(0, 0), a1);
    EXPECT_EQ(entries.Alloc(0, 0), a2);
}

TEST(ArchiveDir, RecordsHolesLinksAndGrowth) {
    CArchiveDir dir;
    dir.Clear();
    dir.Resize();
    EXPECT_EQ(dir.BucketCount(), 512u);
    EXPECT_EQ(dir.NodeCount(), 1024u);

    EXPECT_EQ(dir.Add(10, 16), 0u);
    EXPECT_EQ(dir.Add(11, 17), 1u);
    EXPECT_EQ(dir.Add(12, 18), 2u);
    uint32_t deleted;
    ASSERT_TRUE(dir.Remove(12, &deleted));   // the last record: the count shrinks
    EXPECT_EQ(deleted, 18u);
    EXPECT_EQ(dir.RecordCount(), 2u);
    ASSERT_TRUE(dir.Remove(10, &deleted));   // a hole
    EXPECT_EQ(dir.RecordCount(), 2u);
    EXPECT_EQ(dir.Records()[0].fileId, 0u);
    EXPECT_EQ(dir.Add(13, 16), 0u);   // fills the hole
    EXPECT_FALSE(dir.Remove(99, &deleted));

    // Links: several ids on one entry; only the last removal reports the entry.
    dir.Add(20, 17);
    dir.Add(5, 17);
    uint32_t low, high;
    ASSERT_TRUE(dir.GetIdRange(17, &low, &high));
    EXPECT_EQ(low, 5u);
    EXPECT_EQ(high, 20u);
    ASSERT_TRUE(dir.Remove(11, &deleted));
    EXPECT_EQ(deleted, 0u);
    dir.RemoveAll(17);
    EXPECT_EQ(dir.Lookup(20), 0u);
    EXPECT_EQ(dir.Lookup(5), 0u);
    EXPECT_EQ(dir.Lookup(13), 16u);

    // Growth past the first node block keeps every id findable.
    for (uint32_t id = 1000; id < 4000; ++id)
        dir.Add(id, 16 + id % 7);
    EXPECT_GT(dir.BucketCount(), 512u);
    for (uint32_t id = 1000; id < 4000; ++id)
        ASSERT_EQ(dir.Lookup(id), 16 + id % 7);
    TArray<CArchiveDir::Triple> triples;
    dir.ListTriples(&triples);
    EXPECT_EQ(triples.Count(), 7u);   // one per named entry, entry 16 shared with id 13
}
