/*
 * Checks the bit writer and bit reader against hand-worked bytes, then against each other. The
 * writer is given an array, appends whole bytes to it as bits come in and needs Flush for a last
 * partial byte. The reader takes bits out in the same low-bit-first order and, past the end, gives
 * zeros and raises an error flag. The death tests hold both to their preconditions.
 */
#include "base/services/Bits.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
std::vector<uint8_t> ArrayBytes(const TArray<uint8_t>& array) {
    return std::vector<uint8_t>(array.begin(), array.end());
}
}   // namespace

TEST(BitWriter, PacksLowBitFirstAndFlushesPartialByte) {
    TArray<uint8_t> out;
    CBitWriter writer;
    writer.SetTarget(&out);
    writer.Write(3, 5);
    // 5 in three bits and 1 in seven make 5 + (1 << 3) = 0x0D. That is ten bits, so one byte goes
    // out and two zero bits wait for Flush.
    writer.Write(7, 1);
    EXPECT_EQ(ArrayBytes(out), (std::vector<uint8_t>{0x0D}));   // only whole bytes so far
    writer.Flush();
    EXPECT_EQ(ArrayBytes(out), (std::vector<uint8_t>{0x0D, 0x00}));
    writer.Flush();   // nothing left: no extra byte
    EXPECT_EQ(out.Count(), 2u);

    // The writer is used again after Flush without a new SetTarget; bits left over from before
    // would shift these bytes.
    out.SetCountLower(0);
    writer.Write(32, 0x89ABCDEF);
    writer.Write(4, 0xA);
    writer.Write(0, 0);
    writer.Flush();
    EXPECT_EQ(ArrayBytes(out), (std::vector<uint8_t>{0xEF, 0xCD, 0xAB, 0x89, 0x0A}));
}

TEST(BitReader, ReadsPastEndAsZerosAndFlagsIt) {
    const uint8_t data[] = {0x0D};
    CBitReader reader;
    reader.SetData(data, sizeof(data));
    EXPECT_EQ(reader.Read(3), 5u);
    EXPECT_FALSE(reader.HasError());
    EXPECT_EQ(reader.GetBytesRead(), 1u);
    EXPECT_EQ(reader.Read(7), 1u);   // five bits left in the byte, two missing
    EXPECT_TRUE(reader.HasError());
    EXPECT_TRUE(reader.IsDone());

    // A zero-bit read of an exhausted reader is no error; a one-bit read is.
    reader.SetData(data, sizeof(data));
    EXPECT_EQ(reader.Read(8), 0x0Du);
    EXPECT_EQ(reader.Read(0), 0u);
    EXPECT_FALSE(reader.HasError());
    EXPECT_EQ(reader.Read(1), 0u);
    EXPECT_TRUE(reader.HasError());

    CBitReader empty;
    EXPECT_TRUE(empty.IsDone());
    EXPECT_EQ(empty.Read(32), 0u);
    EXPECT_TRUE(empty.HasError());
}

TEST(BitReader, RoundTripsMixedWidths) {
    struct Field {
        uint32_t bits, value;
    };
    // Widths 0 and 32 are the extremes, where a shift by the full word size is undefined in C++.
    // The sum is 127 bits, hence 16 bytes with one bit of padding.
    const Field fields[] = {{1, 1},  {32, 0xFFFFFFFF}, {5, 17}, {0, 0},           {13, 0x1ABC},
                            {32, 0}, {7, 0x55},        {2, 2},  {32, 0x80000001}, {3, 6}};
    TArray<uint8_t> out;
    CBitWriter writer;
    writer.SetTarget(&out);
    uint32_t totalBits = 0;
    for (const Field& f : fields) {
        writer.Write(f.bits, f.value);
        totalBits += f.bits;
    }
    writer.Flush();
    EXPECT_EQ(out.Count(), (totalBits + 7) / 8);

    CBitReader reader;
    reader.SetArray(out);
    for (const Field& f : fields) {
        SCOPED_TRACE(f.bits);
        EXPECT_EQ(reader.Read(f.bits), f.value);
    }
    EXPECT_FALSE(reader.HasError());
    EXPECT_EQ(reader.GetBytesRead(), out.Count());
    EXPECT_EQ(reader.Read(totalBits % 8 ? 8 - totalBits % 8 : 0), 0u);   // the flush padding
    EXPECT_TRUE(reader.IsDone());
    EXPECT_FALSE(reader.HasError());
}

TEST(BitIoDeathTest, MisuseIsAnInvariantViolation) {
    // In this style googletest runs the test again in a new process for each death check.
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    TArray<uint8_t> out;
    EXPECT_DEATH(
        {
            CBitWriter writer;
            writer.SetTarget(&out);
            writer.Write(3, 8);
        },
        "value & ~MathBitMaskCreate\\(bitCount\\)");
    EXPECT_DEATH(
        {
            CBitWriter writer;
            writer.Write(1, 1);
        },
        "m_targetArray");
    EXPECT_DEATH(
        {
            CBitReader reader;
            (void)reader.Read(33);
        },
        "bitCount <= 32");
}
