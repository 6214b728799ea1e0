#include <gtest/gtest.h>

#include "base/compress/Cmp.h"
#include "base/compress/CmpInt.h"
#include "base/compress/tests/CmpTestData.h"
#include "base/rtl/Log.h"

using namespace ICmp;

namespace {

// Builds coded streams bit by bit, the way a peer's coder would lay them out: 32-bit
// little-endian words filled from bit 31 down.
class CCmpTestStream {
public:
    CCmpTestStream& Bits(uint32_t value, uint32_t bits) {
        for (uint32_t i = bits; i-- > 0;) {
            if (m_used % 32 == 0)
                m_words.push_back(0);
            m_words.back() |= ((value >> i) & 1) << (31 - m_used % 32);
            ++m_used;
        }
        return *this;
    }
    CCmpTestStream& Code(const CmpCode& code) { return Bits(code.value, code.bitCount); }
    CCmpTestStream& Pair(uint32_t run, uint32_t length) {
        return Code(CmpPairCodes()[(run - 1) * 32 + length]);
    }
    // A table of code lengths, N = lengths.size(), as runs of up to 8 equal lengths.
    CCmpTestStream& Table(const std::vector<uint8_t>& lengths) {
        Bits(uint32_t(lengths.size()), 16);
        for (size_t s = lengths.size(); s > 0;) {
            uint32_t run = 1;
            while (run < 8 && run < s && lengths[s - 1 - run] == lengths[s - 1])
                ++run;
            Pair(run, lengths[s - 1]);
            s -= run;
        }
        return *this;
    }
    CmpBytes Finish() const {
        CmpBytes bytes(m_words.size() * 4);
        memcpy(bytes.data(), m_words.data(), bytes.size());
        return bytes;
    }
    // A table whose only present symbol is `symbol`, with the empty code.
    CCmpTestStream& SingleSymbol(uint32_t symbol) {
        return Table(std::vector<uint8_t>(symbol + 1, 0));
    }

private:
    std::vector<uint32_t> m_words;
    uint32_t m_used = 0;   // bits
};

std::vector<uint8_t> CmpTestLengths(size_t symbols,
                                    std::initializer_list<std::pair<uint32_t, uint8_t>> codes) {
    std::vector<uint8_t> lengths(symbols, 0);
    for (auto [symbol, bits] : codes)
        lengths[symbol] = bits;
    return lengths;
}

// Decodes a hand-built stream into outBytes bytes, more than the stream holds (equal sizes would
// mean a stored copy), and counts the corrupt-data lines logged meanwhile.
struct CmpTestResult {
    bool ok;
    CmpBytes out;
    int corruptLines;
};
CmpTestResult CmpTestDecode(const CmpBytes& stream, size_t outBytes, const CmpBytes& old = {}) {
    CmpTestResult result{false, CmpBytes(outBytes, 0xaa), 0};
    EXPECT_LT(stream.size(), outBytes) << "the stream would read as a stored copy";
    LogQueueReader* log = LogQueueCreate(0);
    result.ok =
        CmpDecompress(result.out.data(), uint32_t(outBytes), stream.data(), uint32_t(stream.size()),
                      old.empty() ? nullptr : old.data(), uint32_t(old.size()));
    uint32_t severity = 0;
    while (const char16_t* line = LogQueueRead(log, &severity)) {
        EXPECT_EQ(std::u16string(line), u"CmpDecompress(): corrupt data");
        EXPECT_EQ(severity, 2u);
        ++result.corruptLines;
    }
    LogQueueDestroy(log);
    return result;
}

}   // namespace

TEST(CmpFormat, FixedPairCodeStartsWithTheThreeBitCodes) {
    const CmpCode* codes = CmpPairCodes();
    EXPECT_EQ(codes[8].bitCount, 3u);
    EXPECT_EQ(codes[8].value, 0b111u);
    EXPECT_EQ(codes[9].value, 0b110u);
    EXPECT_EQ(codes[10].value, 0b101u);
}

TEST(CmpFormat, LengthAndDistanceCodesCoverTheirRanges) {
    // Every length index and distance maps to a code whose base and extra bits give it back.
    for (uint32_t index = 0; index < 256; ++index) {
        uint32_t code = s_codeLength[index];
        ASSERT_GE(index, s_baseLength[code]);
        ASSERT_LT(index - s_baseLength[code], 1u << s_extraBitsLength[code]);
    }
    EXPECT_EQ(s_codeLength[255], 28);
    EXPECT_EQ(s_codeLength[254], 27);
    for (uint32_t value :
         {0u, 1u, 3u, 4u, 5u, 6u, 31u, 32u, 1000u, 24575u, 24576u, 32767u, 0x7fffffffu}) {
        uint32_t code = CmpDistanceCode(value);
        ASSERT_GE(value, s_baseDistance[code]) << value;
        ASSERT_LT(value - s_baseDistance[code], uint64_t(1) << s_extraBitsDistance[code]) << value;
    }
    EXPECT_EQ(CmpDistanceCode(32767), 29u);
    EXPECT_EQ(CmpDeltaCode(0), 1u);   // 0 takes an odd code
    EXPECT_EQ(CmpDeltaCode(1), 2u);
    EXPECT_EQ(CmpDeltaCode(-1), 3u);
    EXPECT_EQ(CmpDeltaCode(-0x7fffffff), 123u);
}

TEST(CmpFormat, HuffmanTablesReadBackWithTheirCodes) {
    // Codes built from frequencies, written as a table, read back and used to decode a message.
    std::vector<uint32_t> fibonacci(40);
    fibonacci[0] = fibonacci[1] = 1;
    for (size_t i = 2; i < fibonacci.size(); ++i)
        fibonacci[i] = fibonacci[i - 1] + fibonacci[i - 2];
    struct Case {
        const char* name;
        std::vector<uint32_t> freq;
    };
    const Case cases[] = {
        {"one symbol", {0, 0, 0, 5}},
        {"two symbols", {0, 9, 0, 0, 1}},
        {"uniform 285", std::vector<uint32_t>(285, 3)},
        {"skewed beyond 31 bits", fibonacci},
        {"sparse with trailing zeros", {100, 0, 0, 40, 0, 7, 7, 7, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> words(2048);
        CCmpBitWriter writer(reinterpret_cast<uint8_t*>(words.data()), words.size() * 4);
        std::vector<CmpCode> codes(c.freq.size());
        uint32_t written =
            CmpHuffBuildAndWrite(writer, c.freq.data(), uint32_t(c.freq.size()), codes.data());
        uint32_t used = 0;
        uint64_t space = 0;
        for (size_t s = 0; s < c.freq.size(); ++s) {
            if (!c.freq[s])
                continue;
            used = uint32_t(s + 1);
            EXPECT_LE(codes[s].bitCount, MAX_CODE_BITS);
            space += uint64_t(1) << (MAX_CODE_BITS - codes[s].bitCount);
        }
        EXPECT_EQ(written, used);                         // trailing unused symbols are not written
        EXPECT_EQ(space, uint64_t(1) << MAX_CODE_BITS);   // complete: no bit pattern left over
        // The message: every used symbol once, highest first.
        for (size_t s = c.freq.size(); s-- > 0;)
            if (c.freq[s])
                writer.Write(codes[s]);
        writer.Flush();

        CCmpBitReader reader(reinterpret_cast<const uint8_t*>(words.data()), writer.BytesWritten());
        CCmpDecodeTable table;
        ASSERT_TRUE(CmpReadTable(reader, MAX_TABLE_SYMBOLS, table));
        for (size_t s = c.freq.size(); s-- > 0;) {
            if (!c.freq[s])
                continue;
            reader.Refill();
            EXPECT_EQ(table.Decode(reader), s);
        }
        EXPECT_FALSE(reader.PassedEnd());
    }
}

TEST(CmpFormat, TablesWithNoOrOneSymbolDecodeWithoutBits) {
    // Table A: N = 1, its symbol (the byte 0) has the empty code; table B: N = 0, 16 zero bits.
    CmpBytes zeros =
        CCmpTestStream().Bits(CMP_HEADER_DICTIONARY, 8).Table({0}).Table({}).Bits(0, 4).Finish();
    EXPECT_EQ(zeros.size(), 8u);
    CmpTestResult result = CmpTestDecode(zeros, 100);
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.out, CmpBytes(100, 0));

    // N = 98 with every length 0: the highest symbol, 'a', alone with the empty code.
    CmpBytes as = CCmpTestStream()
                      .Bits(CMP_HEADER_DICTIONARY, 8)
                      .SingleSymbol('a')
                      .Table({})
                      .Bits(0, 4)
                      .Finish();
    result = CmpTestDecode(as, 50);
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.out, CmpBytes(50, 'a'));

    // N = 1 with length 1: the symbol has the code 1; the code 0 is free and matches nothing.
    CmpBytes ones = CCmpTestStream()
                        .Bits(CMP_HEADER_DICTIONARY, 8)
                        .Table({1})
                        .Table({})
                        .Bits(0, 4)
                        .Bits((1u << 20) - 1, 20)
                        .Finish();
    result = CmpTestDecode(ones, 20);
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.out, CmpBytes(20, 0));
    result = CmpTestDecode(ones, 21);   // the 21st symbol reads the zero padding of the last word
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.corruptLines, 1);
}

TEST(CmpFormat, WindowMatchAtDistanceOneRepeatsTheLastByte) {
    // 'x' = code 1, then `matches` matches of length code k = code 0; table B: distance code 0
    // alone.
    auto stream = [](uint32_t lengthCode, uint32_t extra, uint32_t matches) {
        CCmpTestStream built;
        built.Bits(CMP_HEADER_DICTIONARY, 8)
            .Table(CmpTestLengths(256 + lengthCode + 1, {{'x', 1}, {256 + lengthCode, 1}}))
            .SingleSymbol(0)
            .Bits(0, 4)
            .Bits(1, 1);
        while (matches--)
            built.Bits(0, 1).Bits(extra, s_extraBitsLength[lengthCode]);
        return built.Finish();
    };
    CmpTestResult result = CmpTestDecode(stream(0, 0, 20), 61);
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.out, CmpBytes(61, 'x'));
    result = CmpTestDecode(stream(28, 0, 1), 259);   // the longest match: 258 bytes
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.out, CmpBytes(259, 'x'));
    result = CmpTestDecode(stream(27, 30, 1), 258);   // 257 bytes through code 27's extra bits
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.out, CmpBytes(258, 'x'));
    // The last match would run past the end of the output.
    result = CmpTestDecode(stream(1, 0, 20), 80);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.corruptLines, 1);
    EXPECT_EQ(result.out[76], 'x');
    EXPECT_EQ(result.out[77], 0xaa);   // written up to the fault, nothing of the bad match
}

// A literal's code may take up to 31 bits, and one refill guarantees only 33: after the longest
// codes too few bits are left to decode the next literal without a refill.
// A literal's code may take up to 31 bits and a refill guarantees only 33, so after a long code
// the next one may not be all there: its slot, read with zeros in place of the missing bits,
// must not be taken for it.
TEST(CmpFormat, LiteralAfterALongCodeIsDecodedFromWholeBits) {
    // A complete code: 'b' to 'q' and 0x85 take 5 bits ('c' is 10000: three bits and zeros find
    // it), 0x82 to 0x9d 2 to 29 bits, 'a' and 0xf0 30 bits.
    std::vector<uint8_t> lengths(256, 0);
    for (uint32_t symbol = 'b'; symbol <= 'q'; ++symbol)
        lengths[symbol] = 5;
    for (uint32_t bits = 2; bits <= 29; ++bits)
        lengths[0x80 + bits] = uint8_t(bits);
    lengths['a'] = lengths[0xf0] = 30;
    std::vector<CmpCode> codes(256);
    ASSERT_TRUE(CmpAssignCodes(lengths.data(), 256, codes.data()));
    ASSERT_EQ(codes['c'].value, 0x10u);
    // 'a' followed by 'c' at every position of the reader's bits.
    CCmpTestStream built;
    built.Bits(CMP_HEADER_DICTIONARY, 8).Table(lengths).SingleSymbol(0).Bits(0, 4);
    CmpBytes expected;
    CCmpTestRandom random(1);
    for (uint32_t n = 0; n < 2000; ++n) {
        uint32_t r = random.Below(20);
        uint8_t symbol = r < 1    ? 'a'
                         : r < 3  ? 'c'
                         : r < 12 ? uint8_t(0x82 + random.Below(2))
                                  : uint8_t('d' + random.Below(14));
        built.Code(codes[symbol]);
        expected.push_back(symbol);
    }
    CmpTestResult result = CmpTestDecode(built.Finish(), expected.size());
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.out, expected);
}

TEST(CmpFormat, CorruptStreamsFailWithOneLogLine) {
    const auto header = [] { return CCmpTestStream().Bits(CMP_HEADER_DICTIONARY, 8); };
    const auto deltaHeader = [] { return CCmpTestStream().Bits(CMP_HEADER_DELTA, 12); };
    struct Case {
        const char* name;
        CmpBytes stream;
        size_t outBytes;
    };
    const Case cases[] = {
        {"method 2",
         CCmpTestStream().Bits(2, 4).Bits(2, 4).Table({0}).Table({}).Bits(0, 4).Finish(), 100},
        {"method 15",
         CCmpTestStream().Bits(15, 4).Bits(2, 4).Table({0}).Table({}).Bits(0, 4).Finish(), 100},
        {"under one word", {0x02}, 100},
        {"header only", header().Finish(), 100},
        {"table A above the alphabet",
         header().Table(std::vector<uint8_t>(286, 0)).Table({}).Bits(0, 4).Finish(), 100},
        {"table B above 32",
         header().Table({0}).Table(std::vector<uint8_t>(33, 0)).Bits(0, 4).Finish(), 100},
        {"table C above 124",
         deltaHeader().Table({0}).Table({}).Table(std::vector<uint8_t>(125, 0)).Bits(0, 4).Finish(),
         100},
        {"run below symbol 0", header().Bits(3, 16).Pair(4, 1).Table({}).Bits(0, 4).Finish(), 100},
        {"more codes than fit", header().Table({1, 1, 1}).Table({}).Bits(0, 4).Finish(), 100},
        {"match before the start", header().SingleSymbol(256).SingleSymbol(0).Bits(0, 4).Finish(),
         100},
        {"match at distance 2 after one byte",
         header()
             .Table(CmpTestLengths(257, {{'x', 1}, {256, 1}}))
             .SingleSymbol(1)
             .Bits(0, 4)
             .Bits(0b10, 2)
             .Finish(),
         100},
        {"distance code 30",
         header()
             .Table(CmpTestLengths(257, {{'x', 1}, {256, 1}}))
             .SingleSymbol(30)
             .Bits(0, 4)
             .Bits(0b10, 2)
             .Finish(),
         100},
        {"distance code 31",
         header()
             .Table(CmpTestLengths(257, {{'x', 1}, {256, 1}}))
             .SingleSymbol(31)
             .Bits(0, 4)
             .Bits(0b10, 2)
             .Finish(),
         100},
        {"table A of the delta alphabet",
         header()
             .Table(CmpTestLengths(286, {{'x', 1}, {285, 1}}))
             .Table({})
             .Bits(0, 4)
             .Bits(0b10, 2)
             .Finish(),
         100},
        {"free code in table A",
         header()
             .Table(CmpTestLengths(2, {{0, 2}, {1, 2}}))
             .Table({})
             .Bits(0, 4)
             .Bits(0b11, 2)
             .Bits(0b00, 2)
             .Bits(~0u, 31)
             .Finish(),
         100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CmpTestResult result = CmpTestDecode(c.stream, c.outBytes);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.corruptLines, 1);
    }
}

namespace {

// Old data of distinct 6-byte strings, so each delta match names one place.
CmpBytes CmpTestOld(size_t bytes) {
    CmpBytes old(bytes);
    for (size_t i = 0; i < bytes; ++i)
        old[i] = uint8_t(i * 7 + (i >> 8) * 13);
    return old;
}

// Method 1 stream: delta matches of 6 bytes only (table A's single symbol 285) with a table C
// that gives two delta codes one bit each; then one {delta code, extra bits} per match.
struct CmpTestDelta {
    uint32_t code;
    uint32_t extra;
};
CmpBytes CmpTestDeltaStream(uint32_t first, uint32_t second,
                            const std::vector<CmpTestDelta>& matches) {
    CCmpTestStream stream;
    stream.Bits(CMP_HEADER_DELTA, 12)
        .SingleSymbol(MATCH_BASE_DELTA)
        .Table({})
        .Table(CmpTestLengths(std::max(first, second) + 1, {{first, 1}, {second, 1}}))
        .Bits(0, 4);
    for (const CmpTestDelta& match : matches) {
        stream.Bits(match.code == std::min(first, second) ? 1 : 0,
                    1);   // the lower symbol has code 1
        stream.Bits(match.extra, s_extraBitsDistanceDelta[match.code]);
    }
    return stream.Finish();
}

CmpBytes CmpTestSlice(const CmpBytes& data, size_t from, size_t bytes) {
    return CmpBytes(data.begin() + from, data.begin() + from + bytes);
}

}   // namespace

TEST(CmpFormat, DeltaMatchesFollowTheOldPosition) {
    const CmpBytes old = CmpTestOld(1000);
    // +10 is code 12 with 2 extra bits (8 + 2); +300 is code 32 with 7 extra bits (256 + 44); 0 is
    // code 1. After the first match, nine matches of value 0 continue from the old position.
    struct Case {
        const char* name;
        CmpTestDelta first;
        size_t firstFrom;
        size_t secondFrom;
    };
    const Case cases[] = {
        // 10 bytes from the last delta offset (0): the old position moves to the match's end.
        {"near", {12, 2}, 10, 16},
        // 300 bytes away: the old position only advances by the length, to 6.
        {"far", {32, 44}, 300, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<CmpTestDelta> matches(10, CmpTestDelta{1, 0});
        matches[0] = c.first;
        CmpTestResult result = CmpTestDecode(CmpTestDeltaStream(c.first.code, 1, matches), 60, old);
        ASSERT_TRUE(result.ok);
        CmpBytes want = CmpTestSlice(old, c.firstFrom, 6);
        CmpBytes rest = CmpTestSlice(old, c.secondFrom, 54);
        want.insert(want.end(), rest.begin(), rest.end());
        EXPECT_EQ(result.out, want);
    }
}

TEST(CmpFormat, DeltaRangesOutsideTheOldDataAreCorrupt) {
    struct Case {
        const char* name;
        CmpBytes stream;
        size_t oldBytes;
    };
    const Case cases[] = {
        // -1 (code 3) from old position 0: before the old data.
        {"negative offset", CmpTestDeltaStream(3, 1, {{3, 0}}), 100},
        // +0 at old position 0 needs 6 bytes; the old data has 5.
        {"past the end", CmpTestDeltaStream(3, 1, {{1, 0}}), 5},
        {"no old data", CmpTestDeltaStream(3, 1, {{1, 0}}), 0},
        // The largest magnitude code: +2^31 - 1.
        {"far beyond", CmpTestDeltaStream(122, 1, {{122, (1u << 29) - 1}}), 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CmpTestResult result = CmpTestDecode(c.stream, 64, CmpTestOld(c.oldBytes));
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.corruptLines, 1);
    }
}

TEST(CmpFormat, TruncatedStreamsAreCorrupt) {
    for (const CmpBytes& source :
         {CmpTestText(40000, 61), CmpTestBinary(30000, 62), CmpBytes(5000, 7)}) {
        CmpBytes coded(source.size());
        uint32_t bytes = 0;
        CmpCompress(coded.data(), &bytes, source.data(), uint32_t(source.size()), nullptr, 0, 0);
        ASSERT_LT(bytes, source.size());
        for (uint32_t keep : {bytes - 4, bytes - 8, bytes / 2, 4u, 0u}) {
            SCOPED_TRACE(keep);
            CmpBytes cut(coded.begin(), coded.begin() + keep);
            CmpTestResult result = CmpTestDecode(cut, source.size());
            EXPECT_FALSE(result.ok);
            EXPECT_EQ(result.corruptLines, 1);
        }
    }
}

TEST(CmpFormat, DamagedStreamsNeverReachOutsideTheirBuffers) {
    // Bit flips anywhere in coded blocks of both methods, of text and of binary records (mostly
    // short matches), large and small (whose fast loop runs up to the last bytes of the output):
    // any result is fine, but every access stays inside the buffers (the sanitizer build checks)
    // and a failure logs one line.
    CmpBytes old = CmpTestText(20000, 71);
    for (const CmpBytes& source :
         {CmpTestText(20000, 72), CmpTestBinary(30000, 74), CmpTestText(1500, 75)})
        for (const CmpBytes* oldArg : std::initializer_list<const CmpBytes*>{nullptr, &old}) {
            CmpBytes coded(source.size());
            uint32_t bytes = 0;
            CmpCompress(coded.data(), &bytes, source.data(), uint32_t(source.size()),
                        oldArg ? oldArg->data() : nullptr, oldArg ? uint32_t(oldArg->size()) : 0,
                        0);
            coded.resize(bytes);
            CCmpTestRandom random(73);
            for (int trial = 0; trial < 300; ++trial) {
                CmpBytes damaged = coded;
                for (uint32_t flips = 1 + random.Below(3); flips-- > 0;)
                    damaged[random.Below(bytes)] ^= uint8_t(1u << random.Below(8));
                CmpTestResult result =
                    CmpTestDecode(damaged, source.size(), oldArg ? *oldArg : CmpBytes{});
                EXPECT_EQ(result.corruptLines, result.ok ? 0 : 1);
            }
        }
}

TEST(CmpFormat, BlocksCloseWhenFullOrEarlyWhenMatchesComeQuickly) {
    // g, the size of the first Huffman block in groups of 4096 symbols, read from the stream.
    auto firstBlockGroups = [](const CmpBytes& source) {
        CmpBytes coded(source.size());
        uint32_t bytes = 0;
        CmpCompress(coded.data(), &bytes, source.data(), uint32_t(source.size()), nullptr, 0, 0);
        EXPECT_LT(bytes, source.size());
        CCmpBitReader reader(coded.data(), bytes);
        EXPECT_EQ(reader.Read(8), CMP_HEADER_DICTIONARY);
        CCmpDecodeTable table;
        EXPECT_TRUE(CmpReadTable(reader, LITLEN_SYMBOLS_DICTIONARY, table));
        EXPECT_TRUE(CmpReadTable(reader, DIST_SYMBOLS, table));
        reader.Refill();
        return reader.Read(4);
    };
    // Seven bits of noise per byte: few matches, so the block runs to 65536 symbols.
    CmpBytes sparse = CmpTestRandomBytes(100000, 81);
    for (uint8_t& b : sparse)
        b &= 0x7f;
    EXPECT_EQ(firstBlockGroups(sparse), 15u);
    // Words of 3 to 5 bytes from a small set: nearly every symbol is a match, so the first
    // checkpoint (2560 matches or more in 4096 symbols) closes the block at once.
    CCmpTestRandom random(82);
    std::vector<CmpBytes> words(24);
    for (CmpBytes& word : words)
        for (uint32_t n = 3 + random.Below(3); n-- > 0;)
            word.push_back(uint8_t(random.Next()));
    CmpBytes wordy;
    while (wordy.size() < 100000) {
        const CmpBytes& word = words[random.Below(uint32_t(words.size()))];
        wordy.insert(wordy.end(), word.begin(), word.end());
    }
    EXPECT_EQ(firstBlockGroups(wordy), 0u);
}
