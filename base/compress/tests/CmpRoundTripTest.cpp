#include <gtest/gtest.h>

#include "base/compress/Cmp.h"
#include "base/compress/tests/CmpTestData.h"

namespace {

struct CmpCoded {
    CmpBytes data;   // the whole output area; the first `bytes` are the block
    uint32_t bytes = 0;
};

CmpCoded CmpTestCompress(const CmpBytes& source, const CmpBytes* old = nullptr) {
    CmpCoded coded;
    coded.data.assign(source.size(), 0xcd);
    CmpCompress(coded.data.data(), &coded.bytes, source.data(), uint32_t(source.size()),
                old ? old->data() : nullptr, old ? uint32_t(old->size()) : 0, 0);
    coded.data.resize(coded.bytes);   // a tight buffer: ASan sees any read past the block
    return coded;
}

bool CmpTestExpand(const CmpCoded& coded, size_t size, CmpBytes* out,
                   const CmpBytes* old = nullptr) {
    out->assign(size, 0);
    return CmpDecompress(out->data(), uint32_t(size), coded.data.data(), coded.bytes,
                         old ? old->data() : nullptr, old ? uint32_t(old->size()) : 0);
}

uint32_t CmpTestFirstWord(const CmpCoded& coded) {
    uint32_t word = 0;
    memcpy(&word, coded.data.data(), 4);
    return word;
}

}   // namespace

TEST(CmpRoundTrip, CorpusExpandsToTheSourceAndShrinksWhereItCan) {
    CmpBytes equal(1000, 'q');
    struct Case {
        const char* name;
        CmpBytes source;
        bool coded;        // expected to code rather than store
        double maxRatio;   // coded size / source size
    };
    const Case cases[] = {
        {"empty", {}, false, 1.0},
        {"one byte", {0x5a}, false, 1.0},
        {"seven bytes", {1, 2, 3, 1, 2, 3, 1}, false, 1.0},
        {"1000 equal bytes", equal, true, 0.04},
        {"text 300 KiB", CmpTestText(300000), true, 0.45},
        {"random 100 KiB", CmpTestRandomBytes(100000), false, 1.0},
        {"binary 200 KiB", CmpTestBinary(200000), true, 0.5},
        {"text then random then text",
         [] {
             CmpBytes mixed = CmpTestText(70000, 7);
             CmpBytes noise = CmpTestRandomBytes(20000, 8);
             CmpBytes tail = CmpTestText(90000, 9);
             mixed.insert(mixed.end(), noise.begin(), noise.end());
             mixed.insert(mixed.end(), tail.begin(), tail.end());
             return mixed;
         }(),
         true, 0.6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CmpCoded coded = CmpTestCompress(c.source);
        if (c.coded) {
            EXPECT_EQ(coded.bytes % 4, 0u);
            EXPECT_LE(coded.bytes + 4, c.source.size());
            EXPECT_LE(coded.bytes, c.source.size() * c.maxRatio);
            EXPECT_EQ(CmpTestFirstWord(coded) >> 24, CMP_HEADER_DICTIONARY);
        } else {
            ASSERT_EQ(coded.bytes, c.source.size());   // stored: a plain copy
            EXPECT_EQ(coded.data, c.source);
        }
        CmpBytes out;
        ASSERT_TRUE(CmpTestExpand(coded, c.source.size(), &out));
        EXPECT_EQ(out, c.source);
    }
}

TEST(CmpRoundTrip, MatchesReachTheLastByteAndRepeatAtDistanceOne) {
    // Sizes around the lengths where the finder and the block writer change behaviour.
    for (size_t size : {8u, 9u, 11u, 258u, 259u, 261u, 262u, 4099u, 32769u, 70000u}) {
        SCOPED_TRACE(size);
        for (const CmpBytes& source :
             {CmpBytes(size, 0), CmpTestText(size, size), CmpTestBinary(size, size)}) {
            CmpCoded coded = CmpTestCompress(source);
            CmpBytes out;
            ASSERT_TRUE(CmpTestExpand(coded, source.size(), &out));
            EXPECT_EQ(out, source);
        }
    }
    // 1000 equal bytes: a literal and four matches at distance 1; most of it is the tables.
    CmpCoded coded = CmpTestCompress(CmpBytes(1000, 'q'));
    EXPECT_LE(coded.bytes, 40u);
}

TEST(CmpRoundTrip, StoredBlockIsCopiedBack) {
    // Random data does not shrink by 4 bytes; equal sizes tell the decoder it is a copy.
    CmpBytes source = CmpTestRandomBytes(5000, 11);
    CmpCoded coded = CmpTestCompress(source);
    ASSERT_EQ(coded.bytes, source.size());
    CmpBytes out;
    ASSERT_TRUE(CmpTestExpand(coded, source.size(), &out));
    EXPECT_EQ(out, source);
}

namespace {

// The next version of a file: some stretches changed, some inserted, some removed.
CmpBytes CmpTestEdited(const CmpBytes& old, uint64_t seed) {
    CCmpTestRandom random(seed);
    CmpBytes edited;
    size_t pos = 0;
    while (pos < old.size()) {
        size_t keep = std::min<size_t>(old.size() - pos, 200 + random.Below(3000));
        edited.insert(edited.end(), old.begin() + pos, old.begin() + pos + keep);
        pos += keep;
        switch (random.Below(3)) {
            case 0:   // changed bytes
                for (uint32_t i = random.Below(20); i-- > 0;)
                    edited.push_back(uint8_t(random.Next()));
                pos += random.Below(20);
                break;
            case 1:   // inserted bytes
                for (uint32_t i = random.Below(50); i-- > 0;)
                    edited.push_back(uint8_t(random.Next()));
                break;
            default:   // removed bytes
                pos += random.Below(400);
                break;
        }
    }
    return edited;
}

}   // namespace

TEST(CmpRoundTrip, DeltaAgainstOldDataExpandsAndBeatsTheDictionaryMethod) {
    struct Case {
        const char* name;
        CmpBytes old;
    };
    const Case cases[] = {
        {"random", CmpTestRandomBytes(150000, 21)},
        {"binary", CmpTestBinary(120000, 22)},
        {"text", CmpTestText(200000, 23)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CmpBytes source = CmpTestEdited(c.old, 99);
        CmpCoded delta = CmpTestCompress(source, &c.old);
        ASSERT_LT(delta.bytes, source.size());
        EXPECT_EQ(CmpGetMethod(delta.data.data(), delta.bytes), CMP_METHOD_DELTA);
        EXPECT_EQ(CmpTestFirstWord(delta) >> 20, CMP_HEADER_DELTA);
        CmpBytes out;
        ASSERT_TRUE(CmpTestExpand(delta, source.size(), &out, &c.old));
        EXPECT_EQ(out, source);

        CmpCoded plain = CmpTestCompress(source);
        EXPECT_LT(delta.bytes * 2, plain.bytes);   // the old data carries most of the new
    }
}

TEST(CmpRoundTrip, DeltaMethodOnlyForOldDataOfComparableSize) {
    CmpBytes source = CmpTestText(10000, 31);
    struct Case {
        size_t oldBytes;
        uint32_t method;
    };
    for (const Case& c : {Case{0, CMP_METHOD_DICTIONARY}, Case{4999, CMP_METHOD_DICTIONARY},
                          Case{5000, CMP_METHOD_DELTA}, Case{20000, CMP_METHOD_DELTA},
                          Case{20001, CMP_METHOD_DICTIONARY}, Case{3, CMP_METHOD_DICTIONARY}}) {
        SCOPED_TRACE(c.oldBytes);
        CmpBytes old = CmpTestText(c.oldBytes, 31);   // the same words: delta matches abound
        const CmpBytes* oldArg = c.oldBytes ? &old : nullptr;
        CmpCoded coded = CmpTestCompress(source, oldArg);
        ASSERT_LT(coded.bytes, source.size());
        EXPECT_EQ(CmpGetMethod(coded.data.data(), coded.bytes), c.method);
        CmpBytes out;
        ASSERT_TRUE(CmpTestExpand(coded, source.size(), &out, oldArg));
        EXPECT_EQ(out, source);
    }
}

TEST(CmpRoundTrip, TrailingBytesAfterTheLastWordAreIgnored) {
    CmpBytes source = CmpTestText(5000, 41);
    CmpCoded coded = CmpTestCompress(source);
    for (uint8_t extra = 1; extra <= 3; ++extra) {
        CmpCoded padded = coded;
        padded.data.insert(padded.data.end(), extra, 0xee);
        padded.bytes += extra;
        CmpBytes out;
        ASSERT_TRUE(CmpTestExpand(padded, source.size(), &out));
        EXPECT_EQ(out, source);
    }
}

TEST(CmpCompressDeath, OverlapAndFlagsAreCallerErrors) {
    CmpBytes source = CmpTestText(100, 51);
    uint32_t bytes = 0;
    EXPECT_DEATH(CmpCompress(source.data() + 10, &bytes, source.data(), 50, nullptr, 0, 0),
                 "CmpOverlaps");
    CmpBytes out(100);
    EXPECT_DEATH(CmpCompress(out.data(), &bytes, source.data(), 100, nullptr, 0, 1), "!flags");
}

TEST(CmpDecompress, RefusesABlockLongerThanItsOutput) {
    // Both sizes come from files or the wire: a longer block is corrupt data, not a fault of ours.
    CmpBytes source = CmpTestText(100, 52);
    CmpBytes out(10, 0xaa);
    EXPECT_FALSE(CmpDecompress(out.data(), 10, source.data(), 20, nullptr, 0));
    EXPECT_FALSE(CmpDecompress(nullptr, 0, source.data(), 1, nullptr, 0));
    EXPECT_EQ(out, CmpBytes(10, 0xaa));
}
