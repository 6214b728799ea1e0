/*
 * Checks that a character's summary survives being packed into bytes and read back, and that
 * decoding or updating it touches just the fields it should. MakeRecord and MakeV3 write records
 * byte by byte, so Decode is held against a layout spelled out here and not only against Encode.
 * Tests of Decode start from MakeSummary's unusual values, set the expected changes on a second
 * copy and compare the two with ExpectSame. The Update tests look at both the returned flag, which
 * tells whether anything changed, and the fields stored.
 */
#include "qv/ui/char/CharSummary.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/testing/TestBytes.h"
#include "qv/const/Const.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A version-6 record with count items {10 + i, 20 + i, 1} (or 4-byte items for versions 4 and 5).
Bytes MakeRecord(uint32_t version, uint32_t bits, uint32_t count) {
    // The part before the items is 37 bytes: 2 + 2 + 4 + 4, four location words (16), 4 for bits,
    // 1 for the count and 4 more. Five version-6 items therefore make 62 bytes, and three
    // version-5 items make 49.
    Bytes out;
    TestPutLe16(&out, version);
    TestPutLe16(&out, 33);           // map id
    TestPutLe32(&out, 0x11223344);   // tag
    TestPutLe32(&out, 0x00300005);   // appearance: profession 3
    for (uint32_t word : {1u, 2u, 3u, 4u})
        TestPutLe32(&out, word);
    // The chapter sits in the low four bits and the level starts at bit 4: 2 | 7 << 4 is 0x72 and
    // decodes as chapter 2, level 7.
    TestPutLe32(&out, bits);
    out.push_back(uint8_t(count));
    TestPutLe32(&out, 0);
    for (uint32_t i = 0; i < count; ++i) {
        TestPutLe16(&out, 10 + i);
        TestPutLe16(&out, 20 + i);
        if (version == 6)
            out.push_back(1);
    }
    return out;
}

// A version-3 record: a dropped word at 12, the location at 16, the count at 32, 4-byte items.
Bytes MakeV3(uint32_t count) {
    // The items start at 33, straight after the count byte, so two of them make a record of 41
    // bytes.
    Bytes out;
    TestPutLe16(&out, 3);
    TestPutLe16(&out, 33);
    TestPutLe32(&out, 0x11223344);
    TestPutLe32(&out, 0x00300005);
    TestPutLe32(&out, 0xDEAD);
    for (uint32_t word : {1u, 2u, 3u, 4u})
        TestPutLe32(&out, word);
    out.push_back(uint8_t(count));
    for (uint32_t i = 0; i < count; ++i) {
        TestPutLe16(&out, 10 + i);
        TestPutLe16(&out, 20 + i);
    }
    // Only a record without items needs this: it stops at 33 bytes and gets four zeros, while one
    // item already reaches 37.
    while (out.size() < 37)
        out.push_back(0);
    return out;
}

// A record with every field away from its default.
CharSummary MakeSummary() {
    CharSummary summary;
    summary.appearance = 0x89ABCDEF;
    // 15 fills the four bits the chapter has in a record, so a mask that is too narrow shows up in
    // the round trip.
    summary.chapter = 15;
    summary.location[0] = 0xFFFFFFFF;
    summary.location[3] = 7;
    // The ids and colours need all 16 of their bits and the flags all 8. No two items are alike,
    // so a swapped or shifted item is noticed.
    for (uint32_t i = 0; i < 5; ++i)
        summary.items.Add({0xFFFF - i, 0x8000 + i, 0xFF - i});
    summary.level = 31;
    summary.mapId = 0xFFFF;
    summary.tag = 0x01020304;
    summary.isPvp = 1;
    summary.secondary = 15;
    summary.statsFlag = 1;
    return summary;
}

// The count is an ASSERT because the loop below indexes both lists by it. A mismatch leaves only
// this helper; the calling test goes on.
void ExpectSame(const CharSummary& a, const CharSummary& b) {
    EXPECT_EQ(a.appearance, b.appearance);
    EXPECT_EQ(a.chapter, b.chapter);
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(a.location[i], b.location[i]);
    ASSERT_EQ(a.items.Count(), b.items.Count());
    for (uint32_t i = 0; i < a.items.Count(); ++i) {
        EXPECT_EQ(a.items[i].compositeId, b.items[i].compositeId);
        EXPECT_EQ(a.items[i].color, b.items[i].color);
        EXPECT_EQ(a.items[i].flags, b.items[i].flags);
    }
    EXPECT_EQ(a.level, b.level);
    EXPECT_EQ(a.mapId, b.mapId);
    EXPECT_EQ(a.tag, b.tag);
    EXPECT_EQ(a.isPvp, b.isPvp);
    EXPECT_EQ(a.secondary, b.secondary);
    EXPECT_EQ(a.statsFlag, b.statsFlag);
}

// A mission table in which map 200 keeps the previous place.
constexpr uint32_t KEEPING_MAP = 200;
constexpr uint32_t PLAIN_MAP = 12;

// The check on the id makes this reader a probe as well: Update must not ask for the flags of a
// map past the mission table. Only the 0x400 bit sets the keeping map apart, since both kinds
// carry 0x20.
uint32_t FakeMapFlags(uint32_t mapId) {
    EXPECT_LT(mapId, uint32_t(MISSIONS));
    return mapId == KEEPING_MAP ? 0x400 | 0x20 : 0x20;
}

TEST(CharSummary, StartsAtItsDefaults) {
    CharSummary summary;
    EXPECT_EQ(summary.chapter, 1u);
    EXPECT_EQ(summary.tag, CHAR_SUMMARY_DEFAULT_TAG);
    EXPECT_EQ(summary.items.Count(), 0u);
    EXPECT_FALSE(summary.HasLocation());
    // Starting at 9 shows that a failed GetItem still writes zeros to its outputs. The flags
    // pointer may be null, as the last call checks.
    uint32_t id = 9, color = 9, flags = 9;
    EXPECT_FALSE(summary.GetItem(0, &id, &color, &flags));
    EXPECT_EQ(id | color | flags, 0u);
    EXPECT_FALSE(summary.GetItem(0, &id, &color, nullptr));
}

TEST(CharSummary, CurrentVersionRoundTripsEveryField) {
    const CharSummary summary = MakeSummary();
    TArray<uint8_t> bytes;
    summary.Encode(&bytes);
    EXPECT_EQ(bytes.Count(), 37u + 5 * 5);
    EXPECT_EQ(bytes[0] | bytes[1] << 8, 6);
    CharSummary back;
    // Starts at a value Decode would not give, so the 0 below proves that it was written.
    uint32_t outOfDate = 5;
    ASSERT_TRUE(back.Decode(bytes.Count(), bytes.Ptr(), &outOfDate));
    EXPECT_EQ(outOfDate, 0u);
    ExpectSame(back, summary);
    uint32_t id, color, flags;
    // Item 4 was built as 0xFFFF - 4, 0x8000 + 4 and 0xFF - 4.
    ASSERT_TRUE(back.GetItem(4, &id, &color, &flags));
    EXPECT_EQ(id, 0xFFFBu);
    EXPECT_EQ(color, 0x8004u);
    EXPECT_EQ(flags, 0xFBu);
    // The primary profession is bits 20 to 23 of the appearance, here 0xA.
    EXPECT_EQ(back.GetPrimaryProfession(), (0x89ABCDEFu >> 20) & 0xF);
}

TEST(CharSummary, ShortRecordsChangeOnlyTheAppearanceAndThePlace) {
    // The first four bytes are the appearance in little-endian order, 0x12345678; the 0xEE bytes
    // must leave no trace.
    const uint8_t appearanceOnly[8] = {0x78, 0x56, 0x34, 0x12, 0xEE, 0xEE, 0xEE, 0xEE};
    const uint8_t none[1] = {0};
    struct Case {
        const char* what;
        uint32_t bytes;
        const uint8_t* data;
        uint32_t appearance;
    };
    for (const Case& c :
         {Case{"8 bytes", 8, appearanceOnly, 0x12345678}, Case{"one zero byte", 1, none, 0}}) {
        SCOPED_TRACE(c.what);
        // Starting from a filled summary shows what a short record leaves alone: items, chapter,
        // level and the flags keep their values.
        CharSummary summary = MakeSummary();
        ASSERT_TRUE(summary.Decode(c.bytes, c.data));
        CharSummary want = MakeSummary();
        want.appearance = c.appearance;
        want.mapId = 0;
        want.tag = CHAR_SUMMARY_DEFAULT_TAG;
        for (uint32_t& word : want.location)
            word = 0;
        ExpectSame(summary, want);
    }
}

TEST(CharSummary, OlderVersionsDecodeAndVersionThreeIsOutOfDate) {
    CharSummary summary;
    uint32_t outOfDate = 0;
    ASSERT_TRUE(summary.Decode(uint32_t(MakeV3(2).size()), MakeV3(2).data(), &outOfDate));
    EXPECT_EQ(outOfDate, 1u);
    EXPECT_EQ(summary.mapId, 33u);
    EXPECT_EQ(summary.location[3], 4u);
    EXPECT_EQ(summary.items.Count(), 2u);
    EXPECT_EQ(summary.chapter, 1u);

    // Version 5 gains a zero flags byte per item and comes out as a 52-byte record.
    const Bytes v5 = MakeRecord(5, 2 | 7 << 4, 3);
    // The same summary is decoded into again, so the two version-3 items must be replaced and the
    // out-of-date flag must go from 1 back to 0.
    ASSERT_TRUE(summary.Decode(uint32_t(v5.size()), v5.data(), &outOfDate));
    EXPECT_EQ(outOfDate, 0u);
    EXPECT_EQ(summary.chapter, 2u);
    EXPECT_EQ(summary.level, 7u);
    ASSERT_EQ(summary.items.Count(), 3u);
    EXPECT_EQ(summary.items[2].compositeId, 12u);
    EXPECT_EQ(summary.items[2].flags, 0u);
    TArray<uint8_t> bytes;
    summary.Encode(&bytes);
    // Encode writes version 6 whatever was read: 37 + 3 * 5 = 52, against the 49 bytes that came
    // in.
    EXPECT_EQ(bytes.Count(), 52u);
}

TEST(CharSummary, UnreadableRecordsFailAndResetThePlace) {
    // The length agrees with the count (37 + 6 * 5 = 67), so the sixth item is itself the reason
    // to refuse.
    Bytes sixItems = MakeRecord(6, 0, 6);
    Bytes cutShort = MakeRecord(6, 0, 5);
    // Five items need 62 bytes; this record is one short and the next one three too long.
    cutShort.resize(61);
    Bytes tooLong = MakeRecord(6, 0, 5);
    tooLong.resize(65);
    // With no items these two have the right length, and only the version number is wrong. The
    // single byte 6 differs from the single zero byte, which decodes as an empty appearance.
    const Bytes cases[] = {sixItems, cutShort, tooLong, MakeRecord(7, 0, 0), MakeRecord(2, 0, 0),
                           Bytes{6}};
    for (const Bytes& record : cases) {
        SCOPED_TRACE(testing::Message() << "bytes=" << record.size());
        CharSummary summary = MakeSummary();
        uint32_t outOfDate = 3;
        EXPECT_FALSE(summary.Decode(uint32_t(record.size()), record.data(), &outOfDate));
        EXPECT_EQ(outOfDate, 0u);
        // The place and look fall back; the PvP and stats flags and the items stay.
        CharSummary want;
        want.isPvp = 1;
        want.statsFlag = 1;
        want.items = MakeSummary().items;
        ExpectSame(summary, want);
    }
}

TEST(CharSummary, UpdateReportsChangesAndKeepsThePlaceOnSomeMaps) {
    // The reader stays installed beyond this test unless it is taken out at the end. The checks in
    // between are EXPECTs, which do not return early, so that last line is reached.
    CharSummarySetMapFlagsReader(FakeMapFlags);
    const uint32_t keepingMap = KEEPING_MAP;
    const uint32_t plainMap = PLAIN_MAP;
    const uint32_t place[4] = {9, 8, 7, 6};
    const uint32_t ids[2] = {100, 101}, colors[2] = {5, 6}, flags[2] = {0, 1};

    CharSummary summary;
    EXPECT_TRUE(
        summary.Update(0, 1, plainMap, 0xAA, place, 0x1234, 2, 2, ids, colors, flags, 3, 20, 1));
    EXPECT_EQ(summary.mapId, plainMap);
    EXPECT_EQ(summary.tag, 0xAAu);
    EXPECT_EQ(summary.location[0], 9u);
    EXPECT_EQ(summary.items.Count(), 2u);
    EXPECT_EQ(summary.items[1].flags, 1u);
    EXPECT_EQ(summary.statsFlag, 1u);
    // The same values again: nothing to upload; without a valid place the place is not compared.
    EXPECT_FALSE(
        summary.Update(0, 1, plainMap, 0xAA, place, 0x1234, 2, 2, ids, colors, flags, 3, 20, 1));
    // The second argument is 0 here, so the new map, tag and place are ignored and the call
    // reports no change.
    const uint32_t elsewhere[4] = {1, 1, 1, 1};
    EXPECT_FALSE(
        summary.Update(0, 0, 400, 0xBB, elsewhere, 0x1234, 2, 2, ids, colors, flags, 3, 20, 1));
    // A changed item flags byte is a change.
    const uint32_t otherFlags[2] = {0, 2};
    EXPECT_TRUE(summary.Update(0, 1, plainMap, 0xAA, place, 0x1234, 2, 2, ids, colors, otherFlags,
                               3, 20, 1));

    // A map that keeps the place: the look and level change, the map, place and tag stay.
    EXPECT_TRUE(summary.Update(0, 1, keepingMap, 0xBB, elsewhere, 0x5678, 2, 0, nullptr, nullptr,
                               nullptr, 3, 21, 1));
    EXPECT_EQ(summary.appearance, 0x5678u);
    EXPECT_EQ(summary.level, 21u);
    EXPECT_EQ(summary.items.Count(), 0u);
    EXPECT_EQ(summary.mapId, plainMap);
    EXPECT_EQ(summary.tag, 0xAAu);
    EXPECT_EQ(summary.location[0], 9u);
    // A map id past the mission table is stored as it is.
    EXPECT_TRUE(summary.Update(0, 1, MISSIONS, 0xCC, elsewhere, 0x5678, 2, 0, nullptr, nullptr,
                               nullptr, 3, 21, 1));
    // MISSIONS is the first id outside the table, so no flags can be looked up and the place is
    // replaced as on a plain map.
    EXPECT_EQ(summary.mapId, uint32_t(MISSIONS));
    EXPECT_EQ(summary.location[0], 1u);
    CharSummarySetMapFlagsReader(nullptr);
}

TEST(CharSummary, PvpCharacterOfChapterOneStoresChapterZeroAndAlwaysChanges) {
    const uint32_t place[4] = {};
    CharSummary summary;
    // Chapter 1 is passed but 0 is stored, so the next call finds a difference again. Rounds two
    // and three prove this, as the first would report a change anyway.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        EXPECT_TRUE(
            summary.Update(1, 0, 0, 0, place, 0x10, 1, 0, nullptr, nullptr, nullptr, 0, 20, 0));
        EXPECT_EQ(summary.chapter, 0u);
        EXPECT_EQ(summary.isPvp, 1u);
    }
    // Another chapter is stored as given and settles.
    EXPECT_TRUE(summary.Update(1, 0, 0, 0, place, 0x10, 3, 0, nullptr, nullptr, nullptr, 0, 20, 0));
    EXPECT_FALSE(
        summary.Update(1, 0, 0, 0, place, 0x10, 3, 0, nullptr, nullptr, nullptr, 0, 20, 0));
}

}   // namespace
