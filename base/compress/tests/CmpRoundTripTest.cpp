#include <gtest/gtest.h>

#include "base/compress/Cmp.h"
#include "base/compress/CmpInt.h"
#include "base/compress/tests/CmpTestData.h"
#include "base/rtl/Crc32.h"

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

// Matches whose distance is shorter than the words the decoder copies with, ending anywhere
// from deep inside the output to its last byte.
TEST(CmpRoundTrip, ShortDistancesRepeatTheirPattern) {
    for (uint32_t period = 1; period <= 33; ++period) {
        for (size_t size : {301u, 2000u, 5003u}) {
            SCOPED_TRACE(testing::Message() << "period " << period << " size " << size);
            CmpBytes source = CmpTestRandomBytes(period, period);
            while (source.size() < size)
                source.push_back(source[source.size() - period]);
            CmpCoded coded = CmpTestCompress(source);
            ASSERT_LT(coded.bytes, source.size());
            CmpBytes out;
            ASSERT_TRUE(CmpTestExpand(coded, source.size(), &out));
            EXPECT_EQ(out, source);
        }
    }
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

namespace {

// Low-entropy data: long hash chains full of short candidates, where the candidate limits and
// the lazy step decide the output.
CmpBytes CmpTestLowEntropy(size_t bytes, uint64_t seed) {
    CCmpTestRandom random(seed);
    CmpBytes data(bytes);
    for (uint8_t& b : data)
        b = uint8_t('a' + random.Below(3));
    return data;
}

// Runs of one byte and copies of earlier stretches at varied distances, with noise between.
CmpBytes CmpTestRepeats(size_t bytes, uint64_t seed) {
    CCmpTestRandom random(seed);
    CmpBytes data;
    while (data.size() < bytes) {
        uint32_t kind = random.Below(4);
        if (kind == 0 || data.size() < 300) {
            data.insert(data.end(), 1 + random.Below(300), uint8_t(random.Next()));
        } else if (kind == 1) {
            size_t back = 1 + random.Below(uint32_t(std::min<size_t>(data.size(), 40000)));
            size_t from = data.size() - back;
            for (uint32_t n = 3 + random.Below(400); n-- > 0;)
                data.push_back(data[from++]);
        } else {
            for (uint32_t n = random.Below(30); n-- > 0;)
                data.push_back(uint8_t(random.Next()));
        }
    }
    data.resize(bytes);
    return data;
}

}   // namespace

// The coder's choices are part of the format as far as stored archives are concerned: a given
// source must code to the same bytes with every version of the coder, however it finds its
// matches. Each case gives the coded size and the CRC of the coded bytes.
TEST(CmpCompress, CorpusCodesToTheSameBytes) {
    struct Case {
        const char* name;
        CmpBytes source;
        CmpBytes old;
        uint32_t bytes;
        uint32_t crc;
    };
    auto mixed = [] {
        CmpBytes data = CmpTestText(70000, 7);
        CmpBytes noise = CmpTestRandomBytes(20000, 8);
        CmpBytes tail = CmpTestBinary(90000, 9);
        data.insert(data.end(), noise.begin(), noise.end());
        data.insert(data.end(), tail.begin(), tail.end());
        return data;
    };
    CmpBytes oldText = CmpTestText(200000, 23);
    CmpBytes oldBinary = CmpTestBinary(120000, 22);
    CmpBytes oldRepeats = CmpTestRepeats(90000, 24);
    CmpBytes oldProse = CmpTestProse(100000, 25);
    const Case cases[] = {
        {"text 8", CmpTestText(8, 8), {}, 8, 0xbd699ce4},
        {"text 13", CmpTestText(13, 13), {}, 13, 0xec796607},
        {"text 100", CmpTestText(100, 100), {}, 96, 0x65284d60},
        {"text 1000", CmpTestText(1000, 1000), {}, 388, 0xb9c9b9e9},
        {"text 1024", CmpTestText(1024, 1024), {}, 408, 0x4547ef7a},
        {"text 4096", CmpTestText(4096, 4096), {}, 1208, 0xf9ee48c4},
        {"text 5000", CmpTestText(5000, 5000), {}, 1464, 0x27dee393},
        {"text 16384", CmpTestText(16384, 16384), {}, 4088, 0x8dc5d946},
        {"text 65536", CmpTestText(65536, 65536), {}, 14628, 0x03a1dfff},
        {"text 100000", CmpTestText(100000, 100000), {}, 22064, 0xd69ef43e},
        {"text 300000", CmpTestText(300000, 300000), {}, 64664, 0x5526c70b},
        {"binary 100", CmpTestBinary(100, 100), {}, 84, 0x9817a21e},
        {"binary 1024", CmpTestBinary(1024, 1024), {}, 436, 0xfb5eddb1},
        {"binary 4096", CmpTestBinary(4096, 4096), {}, 1536, 0xacb3efbd},
        {"binary 16384", CmpTestBinary(16384, 16384), {}, 6016, 0xfa9a43e2},
        {"binary 65536", CmpTestBinary(65536, 65536), {}, 23872, 0xb7175517},
        {"binary 200000", CmpTestBinary(200000, 200000), {}, 72004, 0xd3c6061e},
        {"low entropy 1000", CmpTestLowEntropy(1000, 1000), {}, 304, 0x4f48ea27},
        {"low entropy 30000", CmpTestLowEntropy(30000, 30000), {}, 7600, 0x1fc772f4},
        {"low entropy 150000", CmpTestLowEntropy(150000, 150000), {}, 37424, 0x3f0ac4f2},
        {"repeats 2000", CmpTestRepeats(2000, 2000), {}, 308, 0x1f4886cc},
        {"repeats 50000", CmpTestRepeats(50000, 50000), {}, 5044, 0x4608f0e7},
        {"repeats 400000", CmpTestRepeats(400000, 400000), {}, 41040, 0xd957482b},
        {"zeros 70000", CmpBytes(70000, 0), {}, 68, 0xd26b4891},
        {"random 50000", CmpTestRandomBytes(50000, 5), {}, 50000, 0xb15e02a2},
        {"text, random, binary", mixed(), {}, 70068, 0x2bfe35ae},
        {"delta text", CmpTestEdited(oldText, 99), oldText, 2828, 0x6a986137},
        {"delta binary", CmpTestEdited(oldBinary, 98), oldBinary, 1580, 0xb93d250c},
        {"delta repeats", CmpTestEdited(oldRepeats, 97), oldRepeats, 1788, 0xfdfc085e},
        {"delta against unrelated text", CmpTestText(150000, 96), oldText, 31592, 0x907fff14},
        {"delta with old data of 5 bytes", CmpTestText(9, 95), CmpTestText(5, 95), 9, 0x537239b8},
        {"prose 1024", CmpTestProse(1024, 1), {}, 520, 0x2e32d75c},
        {"prose 2048", CmpTestProse(2048, 2), {}, 916, 0x42b5f496},
        {"prose 4096", CmpTestProse(4096, 3), {}, 1736, 0x217812c0},
        {"prose 8192", CmpTestProse(8192, 4), {}, 3160, 0xc16b86db},
        {"prose 16384", CmpTestProse(16384, 5), {}, 5956, 0x85c224a8},
        {"prose 40000", CmpTestProse(40000, 6), {}, 13996, 0x19257ed0},
        {"prose 65536", CmpTestProse(65536, 7), {}, 21664, 0xd272d9f3},
        {"prose 1 MiB", CmpTestProse(1 << 20, 8), {}, 337852, 0x7ab693a1},
        {"low entropy 4096", CmpTestLowEntropy(4096, 4096), {}, 1108, 0x49b637e8},
        {"repeats 8192", CmpTestRepeats(8192, 8192), {}, 932, 0x57e3f5eb},
        {"delta prose", CmpTestEdited(oldProse, 94), oldProse, 972, 0xd4c98d1e},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CmpCoded coded = CmpTestCompress(c.source, c.old.empty() ? nullptr : &c.old);
        uint32_t crc = CrcCompute(0, coded.data.data(), coded.bytes);
        EXPECT_EQ(coded.bytes, c.bytes);
        EXPECT_EQ(crc, c.crc) << std::hex << "0x" << crc;
    }
}

// The coder keeps its tables between calls and tells stale entries by a base that grows with
// every call; near the top of its range it empties them and starts again. Either side of that
// point a source codes to the bytes a fresh coder gives.
TEST(CmpCompress, KeptTablesCodeAsFreshOnesAcrossTheBaseWrap) {
    const CmpBytes sources[] = {CmpTestText(65536, 3), CmpTestBinary(16384, 4),
                                CmpTestLowEntropy(30000, 5), CmpTestText(1000, 6)};
    std::vector<CmpCoded> fresh;
    for (const CmpBytes& source : sources)
        fresh.push_back(CmpTestCompress(source));
    const uint64_t top = uint64_t(1) << 32;
    // Just below the point for the first source (no reset, positions near the top), then past it.
    for (uint64_t base : {top - 65536 - 32768 - 2, top - 40000}) {
        SCOPED_TRACE(base);
        ICmp::CmpScratchMoveBase(uint32_t(base));
        for (size_t i = 0; i < std::size(sources); ++i) {
            CmpCoded coded = CmpTestCompress(sources[i]);
            EXPECT_EQ(coded.data, fresh[i].data) << "source " << i;
        }
    }
}

// Outputs of 8 KiB and more expand through a loop that hands symbols to the general path near the
// end of the output, of the coded words and of each block, and for long codes: sizes on either
// side of those points, short and long matches, short distances and delta matches all round-trip.
TEST(CmpRoundTrip, LargeOutputsExpandAcrossEveryHandOver) {
    const CmpBytes oldText = CmpTestText(60000, 41);
    const CmpBytes oldBinary = CmpTestBinary(50000, 42);
    CmpBytes zerosThenText(30000, 0);
    CmpBytes text = CmpTestText(20000, 43);
    zerosThenText.insert(zerosThenText.end(), text.begin(), text.end());
    struct Case {
        const char* name;
        CmpBytes source;
        const CmpBytes* old;
    };
    const Case cases[] = {
        {"text 8191", CmpTestText(8191, 44), nullptr},
        {"text 8192", CmpTestText(8192, 45), nullptr},
        {"binary 8513", CmpTestBinary(8192 + 321, 46), nullptr},
        {"binary 70001", CmpTestBinary(70001, 47), nullptr},
        {"low entropy 20000", CmpTestLowEntropy(20000, 48), nullptr},
        {"repeats 70000", CmpTestRepeats(70000, 49), nullptr},
        {"prose 100000", CmpTestProse(100000, 50), nullptr},
        {"zeros then text", zerosThenText, nullptr},
        {"delta text", CmpTestEdited(oldText, 51), &oldText},
        {"delta binary", CmpTestEdited(oldBinary, 52), &oldBinary},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CmpCoded coded = CmpTestCompress(c.source, c.old);
        ASSERT_LT(coded.bytes, c.source.size());
        CmpBytes out;
        ASSERT_TRUE(CmpTestExpand(coded, c.source.size(), &out, c.old));
        EXPECT_EQ(out, c.source);
    }
}
