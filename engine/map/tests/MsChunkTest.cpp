// The record stream of chunk bodies and the load progress.
#include <gtest/gtest.h>

#include <vector>

#include "engine/map/services/MsChunk.h"
#include "engine/map/services/MsProgress.h"

namespace {

// Checks the byte layout of chunk records at each stage and the arithmetic of nested progress
// tasks. The readers move a cursor through a byte range, so most checks pair the returned result
// with where the cursor stands, since a failed read can move it too. The writers' output is read
// back with the same readers. The death tests match the text of assertions, so rewording one of
// those asserts makes its test fail.
TEST(MsChunk, StrippedHeadersAreTheirTagByte) {
    const uint8_t data[] = {7};
    const uint8_t* cursor = data;
    EXPECT_TRUE(MsChunkReadRecord(MAP_STAGE_STRIP, &cursor, data + 1, 7, nullptr));
    EXPECT_EQ(cursor, data + 1);
    EXPECT_FALSE(MsChunkReadRecord(MAP_STAGE_STRIP, &cursor, data + 1, 7, nullptr));
    EXPECT_EQ(cursor, data + 1);
    cursor = data;
    EXPECT_FALSE(MsChunkReadRecord(MAP_STAGE_STRIP, &cursor, data + 1, 8, nullptr));
    EXPECT_EQ(cursor, data + 1);   // the tag byte is consumed all the same
    // A stripped record carries no length, so passing somewhere to store one is an assertion
    // failure, as is skipping a record whose size cannot be known.
    uint32_t bytes;
    EXPECT_DEATH(MsChunkReadRecord(MAP_STAGE_STRIP, &cursor, data + 1, 7, &bytes), "bytes == NULL");
    EXPECT_DEATH(MsChunkSkipRecord(MAP_STAGE_STRIP, &cursor, data + 1), "stage != MAP_STAGE_STRIP");
}

TEST(MsChunk, LongHeadersCheckTheBodyAgainstTheEnd) {
    for (uint32_t stage : {uint32_t(MAP_STAGE_RAW), uint32_t(MAP_STAGE_BLOAT)}) {
        // Tag 3 with a body of 4 bytes of which only 2 are there.
        const uint8_t shortBody[] = {3, 4, 0, 0, 0, 0xAA, 0xBB};
        const uint8_t* cursor = shortBody;
        uint32_t bytes = 0;
        // The header takes 5 bytes, the tag and a four-byte length with the low byte first, which
        // leaves 2 of the 4 body bytes.
        EXPECT_FALSE(MsChunkReadRecord(stage, &cursor, shortBody + 7, 3, &bytes));
        EXPECT_EQ(cursor, shortBody + 5);
        cursor = shortBody;
        EXPECT_FALSE(MsChunkReadRecord(stage, &cursor, shortBody + 7, 9, &bytes));
        EXPECT_EQ(cursor, shortBody + 5);   // a wrong tag moves past the header too
        cursor = shortBody;
        EXPECT_FALSE(MsChunkReadRecord(stage, &cursor, shortBody + 4, 3, &bytes));
        EXPECT_EQ(cursor, shortBody);   // the header itself does not fit
        // A length near 2^32 is never added to the cursor.
        const uint8_t huge[] = {3, 0xFF, 0xFF, 0xFF, 0xFF, 0};
        cursor = huge;
        EXPECT_FALSE(MsChunkSkipRecord(stage, &cursor, huge + 6));
        EXPECT_LE(cursor, huge + 6);
    }
}

TEST(MsChunk, WritersCloseRecordsWithTheirLength) {
    TArray<uint8_t> bloated;
    uint32_t outer;
    MsChunkWriteRecord(MAP_STAGE_BLOAT, 1, 0, &outer, &bloated);
    for (uint8_t i = 0; i < 12; ++i)
        bloated.Add(i);
    uint32_t inner;
    MsChunkWriteRecord(MAP_STAGE_BLOAT, 2, 0, &inner, &bloated);
    MsChunkEndRecord(MAP_STAGE_BLOAT, inner, &bloated);
    MsChunkEndRecord(MAP_STAGE_BLOAT, outer, &bloated);
    // 5 bytes of outer header, 12 of body and 5 of inner header make 22.
    ASSERT_EQ(bloated.Count(), 22u);
    const uint8_t* cursor = bloated.Ptr();
    uint32_t bytes = 0;
    ASSERT_TRUE(MsChunkReadRecord(MAP_STAGE_BLOAT, &cursor, bloated.Term(), 1, &bytes));
    EXPECT_EQ(bytes, 17u);   // 12 body bytes and the nested record of 5
    // Reading a record leaves the cursor at its body, so stepping over the 12 plain bytes lands on
    // the nested header.
    cursor += 12;
    uint32_t tag = 0;
    ASSERT_TRUE(MsChunkReadTag(MAP_STAGE_BLOAT, &cursor, bloated.Term(), &tag, &bytes));
    EXPECT_EQ(tag, 2u);
    EXPECT_EQ(bytes, 0u);
    EXPECT_EQ(cursor, bloated.Term());

    TArray<uint8_t> stripped;
    // The size 12 is not written at this stage: two records come to two tag bytes.
    MsChunkWriteRecord(MAP_STAGE_STRIP, 1, 12, &outer, &stripped);
    MsChunkWriteRecord(MAP_STAGE_STRIP, 255, 0, nullptr, &stripped);
    EXPECT_EQ(stripped.Count(), 2u);
    EXPECT_DEATH(MsChunkWriteRecord(MAP_STAGE_STRIP, 256, 0, nullptr, &stripped), "tag < 256");
}

TEST(MsProgress, NestedTasksReportAtTheirEnds) {
    // Static, because a lambda passed as a plain function pointer cannot capture; cleared so that
    // a repeated run starts empty.
    static std::vector<float> s_reports;
    s_reports.clear();
    MsProgress progress;
    MsProgressInit(
        &progress,
        [](uint32_t zero, uintptr_t data, float value) {
            EXPECT_EQ(zero, 0u);
            EXPECT_EQ(data, 42u);
            s_reports.push_back(value);
        },
        42);
    MsProgressBeginTask(&progress, 0.5f);
    MsProgressBeginTask(&progress, 0.5f);
    MsProgressEndTask(&progress);
    MsProgressEndTask(&progress);
    MsProgressBeginTask(&progress, 0.5f);
    MsProgressEndTask(&progress);
    // The inner task is half of a half, 0.25; its parent ends at 0.5 and the second half at 1.
    // These floats are exact, so equality is enough.
    EXPECT_EQ(s_reports, (std::vector<float>{0.25f, 0.5f, 1.0f}));
    EXPECT_DEATH(MsProgressEndTask(&progress), "m_tasks.Count\\(\\) > 1");
    EXPECT_DEATH(MsProgressBeginTask(&progress, 1.5f), "cost <= 1.0f");
    MsProgressFree(&progress);
}

}   // namespace
