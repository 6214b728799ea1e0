// The packed character summary: the current version both ways, the older versions through their
// converters, and records that must be refused without reading past their end.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/testing/TestBytes.h"
#include "qv/mission/MissionCli.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A record of versions 4 or 5 (layout of version 6, components of 4 bytes) or of version 6.
Bytes MakeRecord(uint32_t version, uint32_t bits, uint32_t count, uint32_t componentBytes) {
    // The header comes to 37 bytes: the bit field is at 28, the item count at 32, four zero bytes
    // at 33 and the items from 37 on. The count is written without a limit, so that records
    // claiming too many items can be built for the refusal test.
    Bytes out;
    TestPutLe16(&out, version);
    TestPutLe16(&out, 0x1234);       // map id
    TestPutLe32(&out, 0x6E657762);   // tag
    TestPutLe32(&out, 0x00700005);   // appearance, profession 7
    for (uint32_t word : {11u, 22u, 33u, 44u})
        TestPutLe32(&out, word);
    TestPutLe32(&out, bits);
    out.push_back(uint8_t(count));
    TestPutLe32(&out, 0);
    for (uint32_t i = 0; i < count; ++i) {
        TestPutLe16(&out, 100 + i);
        TestPutLe16(&out, 200 + i);
        if (componentBytes == 5)
            out.push_back(uint8_t(0x10 + i));
    }
    return out;
}

// This layout has an extra word after the appearance, but no bit field and no zero bytes behind
// the count. Its header is therefore 33 bytes, and each item takes 4, so two items give 41.
Bytes MakeV3(uint32_t appearance, uint32_t count) {
    Bytes out;
    TestPutLe16(&out, 3);
    TestPutLe16(&out, 77);
    TestPutLe32(&out, 0xABCD0123);
    TestPutLe32(&out, appearance);
    TestPutLe32(&out, 0xDEADBEEF);   // dropped on conversion
    for (uint32_t word : {1u, 2u, 3u, 4u})
        TestPutLe32(&out, word);
    out.push_back(uint8_t(count));
    for (uint32_t i = 0; i < count; ++i) {
        TestPutLe16(&out, 300 + i);
        TestPutLe16(&out, 400 + i);
    }
    return out;
}

Bytes Pack(const CharSummaryData& data) {
    TArray<uint8_t> packed;
    MissionCliCharSummaryPack(data, &packed);
    return Bytes(packed.begin(), packed.end());
}

// The out-of-date word is optional, and leaving it out passes null, which the reader has to
// accept.
bool Unpack(const Bytes& bytes, CharSummaryData* out, uint32_t* outOfDate = nullptr) {
    return MissionCliCharSummaryUnpack(uint32_t(bytes.size()), bytes.data(), out, outOfDate);
}

TEST(MissionCharSummary, CurrentVersionRoundTripsEveryFieldAtFullWidth) {
    // Runs from an empty list to a full one, since the count decides both the packed length and
    // which array entries carry data.
    for (uint32_t count = 0; count <= CHAR_SUMMARY_COMPONENTS; ++count) {
        SCOPED_TRACE(testing::Message() << "count=" << count);
        CharSummaryData data = {};
        data.word0 = 0xFEDCBA98;
        data.nibble1 = 15;
        for (uint32_t i = 0; i < 4; ++i)
            data.words[i] = 0x80000001u + i;
        data.componentCount = count;
        for (uint32_t i = 0; i < count; ++i) {
            data.compositeId[i] = 0xFFFF - i;
            data.color[i] = 0x8000 + i;
            data.extra[i] = 0xFF - i;
        }
        // With the other values this fills the bit field: nibble1 takes bits 0 to 3, bits5 bits 4
        // to 8, flagA bit 9, nibble4 bits 10 to 13 and flagB bit 14. Here that is 0xF, 0x1F0,
        // 0x200, 0x2400 and 0x4000, together 0x67FF, which leaves bit 15 clear.
        data.bits5 = 31;
        data.word16 = 0xFFFF;
        data.word32 = 0x6E657762;
        data.flagA = 1;
        data.nibble4 = 9;
        data.flagB = 1;
        Bytes packed = Pack(data);
        // Fatal, because the checks below index fixed offsets up to 36 in the packed bytes.
        ASSERT_EQ(packed.size(), CHAR_SUMMARY_HEADER_BYTES + 5 * count);
        EXPECT_EQ(packed[0] | packed[1] << 8, 6);
        // The top bits of the bit field and the reserved bytes stay zero.
        EXPECT_EQ(packed[29] & 0x80, 0);
        EXPECT_EQ(packed[30] | packed[31], 0);
        EXPECT_EQ(packed[33] | packed[34] | packed[35] | packed[36], 0);

        CharSummaryData back;
        // The pattern shows up any byte the reader leaves unwritten. The memcmp below covers the
        // whole struct, so array entries beyond the item count must come back as zero, just as
        // they are in data.
        memset(&back, 0x5A, sizeof back);
        uint32_t outOfDate = 7;
        ASSERT_TRUE(Unpack(packed, &back, &outOfDate));
        EXPECT_EQ(outOfDate, 0u);
        EXPECT_EQ(memcmp(&back, &data, sizeof data), 0);
    }
}

TEST(MissionCharSummary, OlderVersionsComeUpToTheCurrentOne) {
    // Version 5 keeps its bit field (stats flag included) and gains a zero flags byte per item.
    CharSummaryData data;
    // Shifts bind tighter than the bitwise or, so the field is 0x3, 0x70, 0x200 and 0x1000,
    // together 0x1273. Bit 14 is clear, and flagB must stay 0 rather than be forced on as it is
    // for version 4.
    ASSERT_TRUE(Unpack(MakeRecord(5, 0x3 | 7 << 4 | 1 << 9 | 4 << 10, 3, 4), &data));
    EXPECT_EQ(data.componentCount, 3u);
    EXPECT_EQ(data.nibble1, 3u);
    EXPECT_EQ(data.bits5, 7u);
    EXPECT_EQ(data.flagA, 1u);
    EXPECT_EQ(data.nibble4, 4u);
    EXPECT_EQ(data.flagB, 0u);
    EXPECT_EQ(data.word16, 0x1234u);
    EXPECT_EQ(data.words[3], 44u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(data.compositeId[i], 100 + i);
        EXPECT_EQ(data.color[i], 200 + i);
        EXPECT_EQ(data.extra[i], 0u);
    }
    // Packing writes the current version, whatever was read: the 49 bytes that came in grow by one
    // per item to 37 + 3 * 5 = 52.
    EXPECT_EQ(Pack(data).size(), 52u);

    // Version 4 had no stats flag: every such record has it set, whatever bit 14 held.
    for (uint32_t bit14 : {0u, 1u << 14}) {
        ASSERT_TRUE(Unpack(MakeRecord(4, 0x2 | 5 << 4 | bit14, 1, 4), &data));
        EXPECT_EQ(data.flagB, 1u);
        EXPECT_EQ(data.nibble1, 2u);
        EXPECT_EQ(data.bits5, 5u);
        EXPECT_EQ(data.extra[0], 0u);
    }
}

TEST(MissionCharSummary, VersionThreeIsConvertedAndMarkedOutOfDate) {
    struct Case {
        uint32_t profession;
        uint32_t chapter;
    };
    // Version 3 stores no chapter, so the converter derives it from the profession in bits 20 and
    // up of the appearance: 7 and 8 give chapter 2, while 1 and 9 give 1. Testing 9 shows that the
    // range ends at 8.
    for (const Case& c : {Case{7, 2}, Case{8, 2}, Case{1, 1}, Case{9, 1}}) {
        SCOPED_TRACE(testing::Message() << "profession=" << c.profession);
        Bytes record = MakeV3(c.profession << 20 | 0x3, 2);
        ASSERT_EQ(record.size(), 41u);
        CharSummaryData data;
        uint32_t outOfDate = 0;
        ASSERT_TRUE(Unpack(record, &data, &outOfDate));
        EXPECT_EQ(outOfDate, 1u);
        EXPECT_EQ(data.nibble1, c.chapter);
        // The remaining bit field values have no source in a version 3 record and come out as 0,
        // except flagB, which is set as it is for version 4.
        EXPECT_EQ(data.bits5 | data.flagA | data.nibble4, 0u);
        EXPECT_EQ(data.flagB, 1u);
        EXPECT_EQ(data.word16, 77u);
        EXPECT_EQ(data.word32, 0xABCD0123u);
        EXPECT_EQ(data.word0, c.profession << 20 | 0x3);
        // The location id comes from behind the dropped word.
        EXPECT_EQ(data.words[0], 1u);
        EXPECT_EQ(data.words[3], 4u);
        ASSERT_EQ(data.componentCount, 2u);
        EXPECT_EQ(data.compositeId[1], 301u);
        EXPECT_EQ(data.color[1], 401u);
        EXPECT_EQ(data.extra[1], 0u);
    }
    // Without its out word the same record reads as well.
    CharSummaryData data;
    EXPECT_TRUE(Unpack(MakeV3(0, 1), &data));
}

TEST(MissionCharSummary, RefusesRecordsThatCannotHoldWhatTheyClaim) {
    // Takes its bytes by value, so cutting the copy leaves the argument's source alone. The count
    // byte keeps its old value unless the cut removes it, which gives a record that promises more
    // than it holds.
    auto truncated = [](Bytes bytes, size_t size) {
        bytes.resize(size);
        return bytes;
    };
    Bytes tooLong = MakeRecord(6, 0, 5, 5);
    // Five items make 62 bytes, the longest valid record; three zeros are added behind them.
    tooLong.resize(65, 0);
    struct Case {
        const char* what;
        Bytes record;
    };
    // Most cuts take a single byte: 62 to 61 for version 6, 45 to 44 for version 3, 49 to 48 for
    // version 4 and 57 to 56 for version 5. Six items in version 4 or 5 make only 61 bytes, less
    // than a full version 6 record, so the length alone cannot refuse them and the count must be
    // checked.
    const Case cases[] = {
        {"empty", {}},
        {"one byte", {6}},
        {"six items", MakeRecord(6, 0, 6, 5)},
        {"five items in 61 bytes", truncated(MakeRecord(6, 0, 5, 5), 61)},
        {"header cut short", truncated(MakeRecord(6, 0, 0, 5), 36)},
        {"longer than any record", tooLong},
        {"version 0", MakeRecord(0, 0, 0, 5)},
        {"version 1", MakeRecord(1, 0, 0, 5)},
        {"version 2", MakeRecord(2, 0, 0, 5)},
        {"version 7", MakeRecord(7, 0, 0, 5)},
        {"version 3, no items in 33 bytes", MakeV3(0, 0)},
        {"version 3, six items", MakeV3(0, 6)},
        {"version 3, items cut short", truncated(MakeV3(0, 3), 44)},
        // The converters of versions 4 and 5 check the count and length too.
        {"version 4, six items", MakeRecord(4, 0, 6, 4)},
        {"version 4, items cut short", truncated(MakeRecord(4, 0, 3, 4), 48)},
        {"version 5, six items", MakeRecord(5, 0, 6, 4)},
        {"version 5, items cut short", truncated(MakeRecord(5, 0, 5, 4), 56)},
        {"version 5, header cut short", truncated(MakeRecord(5, 0, 0, 4), 30)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CharSummaryData data = {};
        // Starts at 9 to show that a refusal also writes the word, and writes 0: a record that
        // cannot be read is not reported as out of date.
        uint32_t outOfDate = 9;
        EXPECT_FALSE(Unpack(c.record, &data, &outOfDate));
        EXPECT_EQ(outOfDate, 0u);
    }
    // The shortest record of each version with items is still read.
    CharSummaryData data;
    EXPECT_TRUE(Unpack(MakeRecord(6, 0, 5, 5), &data));
    EXPECT_TRUE(Unpack(MakeRecord(5, 0, 5, 4), &data));
    EXPECT_TRUE(Unpack(MakeRecord(4, 0, 3, 4), &data));
    EXPECT_TRUE(Unpack(MakeV3(0, 5), &data));
}

}   // namespace
