/*
 * Compares CrcCompute with known check values, with its own result over split input, and with two
 * references: the bitwise loop below and CrcComputeTables. The first argument is the running
 * checksum, so 0 starts a new one and an earlier result continues it. The long-buffer test sets
 * the two library methods against each other, then checks the table method once against the
 * bitwise loop, which ties both to the polynomial itself.
 */
#include "base/rtl/Crc32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

TEST(CrcCompute, MatchesKnownValues) {
    struct Case {
        const char* text;
        uint32_t crc;
    };
    for (const Case& c : {Case{"", 0}, Case{"123456789", 0xCBF43926u}, Case{"a", 0xE8B7BE43u},
                          Case{"The quick brown fox jumps over the lazy dog", 0x414FA339u}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CrcCompute(0, c.text, strlen(c.text)), c.crc);
    }
    EXPECT_EQ(CrcCompute(0, nullptr, 0), 0u);
}

TEST(CrcCompute, ContinuesAcrossPieces) {
    std::string data;
    for (int index = 0; index < 1000; ++index)
        data.push_back(char(index * 7 + 3));
    uint32_t whole = CrcCompute(0, data.data(), data.size());
    // Splits 0 and 1000 leave one piece empty, so an empty piece has to hand back the value it was
    // given.
    for (size_t split : {size_t(0), size_t(1), size_t(500), size_t(999), data.size()}) {
        SCOPED_TRACE(split);
        uint32_t first = CrcCompute(0, data.data(), split);
        EXPECT_EQ(CrcCompute(first, data.data() + split, data.size() - split), whole);
    }
}

// The polynomial applied bit by bit, as the reference for every length and alignment.
static uint32_t CrcBitwise(const uint8_t* data, size_t bytes) {
    // Starting from all ones and inverting at the end makes empty input give ~0xFFFFFFFF = 0,
    // which is also the value that starts a new checksum.
    uint32_t value = 0xFFFFFFFFu;
    for (size_t index = 0; index < bytes; ++index) {
        value ^= data[index];
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 1) ? (value >> 1) ^ 0xEDB88320u : value >> 1;
    }
    return ~value;
}

TEST(CrcCompute, AgreesWithBitwiseAtEveryLengthAndOffset) {
    uint8_t data[80];
    for (size_t index = 0; index < sizeof(data); ++index)
        data[index] = uint8_t(index * 97 + 11);
    for (size_t offset = 0; offset < 8; ++offset) {
        for (size_t bytes = 0; offset + bytes <= sizeof(data); ++bytes)
            ASSERT_EQ(CrcCompute(0, data + offset, bytes), CrcBitwise(data + offset, bytes))
                << "offset " << offset << " bytes " << bytes;
    }
}

// Long enough for the folding method, at every alignment and tail length, against the tables.
TEST(CrcCompute, BothMethodsAgreeOnLongBuffers) {
    std::vector<uint8_t> data(5000);
    uint64_t state = 12345;
    for (uint8_t& b : data) {
        // The low bits of a generator of this kind repeat after short periods, so the byte is
        // taken from the top of the state.
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        b = uint8_t(state >> 56);
    }
    for (size_t offset = 0; offset < 16; ++offset) {
        // The last case at the last offset ends at 15 + 4984 = 4999, just inside the 5000 bytes.
        for (size_t bytes :
             {63u, 64u, 65u, 79u, 80u, 127u, 128u, 129u, 191u, 200u, 1000u, 4096u, 4984u}) {
            for (uint32_t seed : {0u, 0x12345678u}) {
                ASSERT_EQ(CrcCompute(seed, data.data() + offset, bytes),
                          CrcComputeTables(seed, data.data() + offset, bytes))
                    << "offset " << offset << " bytes " << bytes;
            }
        }
    }
    EXPECT_EQ(CrcComputeTables(0, data.data(), 200), CrcBitwise(data.data(), 200));
}

TEST(CrcComputeDeathTest, NullDataWithBytesAsserts) {
    EXPECT_DEATH((void)CrcCompute(0, nullptr, 1), "data \\|\\| !bytes");
}
