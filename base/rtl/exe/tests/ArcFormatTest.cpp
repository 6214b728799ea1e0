/*
 * Pins down the archive format at byte level: how a stream's trailer records parse, which headers
 * are accepted, how header and table entries are laid out, how generations compare and what the
 * table checksum covers. Each test builds its bytes or structs in memory and feeds them straight
 * to the format functions, so no disk is involved and no state passes between tests. Where many
 * inputs share one check they sit in a table of named cases, and the name is traced so that a
 * failure tells which row broke.
 */
#include "base/rtl/exe/ArcFormat.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/rtl/Product.h"

TEST(ArchiveTrailer, ParsesRecordsAndRejectsMalformedOnes) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool ok;
        bool compressed;
        uint32_t uncompressed;
    };
    // A record starts with two 16-bit values, low byte first: its whole size, these four bytes
    // included, and its type. In the second row the size is 8, the type 0x8001 and the value
    // 0x2710, which is 10000. An unknown type is skipped when bit 15 is clear, as with 0x1234, but
    // fails the parse when it is set.
    const Case cases[] = {
        {"empty", {}, true, false, 0},
        {"compressed", {8, 0, 0x01, 0x80, 0x10, 0x27, 0, 0}, true, true, 10000},
        {"optional then compressed", {4, 0, 1, 0, 8, 0, 0x01, 0x80, 5, 0, 0, 0}, true, true, 5},
        {"optional only", {6, 0, 0x34, 0x12, 9, 9}, true, false, 0},
        {"compressed of size 12", {12, 0, 0x01, 0x80, 5, 0, 0, 0, 0, 0, 0, 0}, false, false, 0},
        {"unknown with bit 15", {4, 0, 0x02, 0x80}, false, false, 0},
        {"size 0 never advances", {0, 0, 1, 0}, false, false, 0},
        {"size 2 shorter than its head", {2, 0, 1, 0, 4, 0, 1, 0}, false, false, 0},
        {"record past the end", {8, 0, 1, 0, 0}, false, false, 0},
        {"leftover bytes", {4, 0, 1, 0, 9, 9}, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both results start at values the first row does not expect, so a parse that succeeds on
        // empty input without setting them fails the test.
        bool compressed = true;
        uint32_t uncompressed = 1;
        EXPECT_EQ(ArchiveTrailerParse(c.bytes.data(), uint32_t(c.bytes.size()), &compressed,
                                      &uncompressed),
                  c.ok);
        if (c.ok) {
            EXPECT_EQ(compressed, c.compressed);
            EXPECT_EQ(uncompressed, c.uncompressed);
        }
    }
    uint8_t written[8];
    ArchiveTrailerEncodeCompressed(77, written);
    // Only the record's head is compared: size 8, then type 0x8001 with its low byte first.
    EXPECT_EQ(std::vector<uint8_t>(written, written + 4), (std::vector<uint8_t>{8, 0, 1, 0x80}));
}

TEST(ArchiveHeader, AcceptsOnlyThisProgramsValidHeaders) {
    auto make = [](uint32_t magic, uint32_t headerSize, uint32_t blockSize) {
        ArchiveHeader h{};
        h.magic = magic;
        h.headerSize = headerSize;
        h.blockSize = blockSize;
        // The checksum is computed last, over the final field values, so a bad row is refused for
        // its own field and not for a stale checksum.
        h.headerCrc = ArchiveHeaderCrc(h);
        return h;
    };
    uint32_t magic = ArchiveMagic();
    // The program id is added into the lowest byte of the magic, which is why magic + 1 below
    // stands for another program's archive.
    EXPECT_EQ(magic & 0xff, 0x32 + ProductGetProgramId());
    EXPECT_EQ(magic >> 8, 0x1a4d54u);   // "TM", 0x1A
    struct Case {
        const char* name;
        ArchiveHeader header;
        bool ok;
    };
    ArchiveHeader badCrc = make(magic, 32, 512);
    badCrc.headerCrc ^= 1;
    // The block size rows mark the edges of the rule: 1, 512 and 65536 pass, while 0, 768 (no
    // power of two) and 131072 (twice the largest) fail.
    const Case cases[] = {
        {"new archive", make(magic, 32, 512), true},
        {"longer header", make(magic, 64, 512), true},
        {"block size 1", make(magic, 32, 1), true},
        {"block size 65536", make(magic, 32, 65536), true},
        {"other program id", make(magic + 1, 32, 512), false},
        {"header size 31", make(magic, 31, 512), false},
        {"block size 0", make(magic, 32, 0), false},
        {"block size 768", make(magic, 32, 768), false},
        {"block size 131072", make(magic, 32, 131072), false},
        {"header crc", badCrc, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ArchiveHeaderIsValid(c.header), c.ok);
    }
    // Round trip through the file layout.
    ArchiveHeader h = make(magic, 32, 512);
    h.mftOffset = 0x123456789aull;
    h.mftSize = 384;
    h.flags = 3;
    uint8_t bytes[32];
    ArchiveHeaderEncode(h, bytes);
    ArchiveHeader back;
    ArchiveHeaderDecode(bytes, &back);
    // The decoded struct starts uninitialised, so comparing all its bytes also demands that
    // decoding sets every field.
    EXPECT_EQ(memcmp(&h, &back, sizeof(h)), 0);
    // The offset 0x123456789a needs five bytes. Its lowest byte at 16 and its highest at 20 show a
    // low-byte-first field that is wider than 32 bits.
    EXPECT_EQ(bytes[16], 0x9a);
    EXPECT_EQ(bytes[20], 0x12);
}

TEST(ArchiveGeneration, WrapsToOneAndComparesBySignedDifference) {
    EXPECT_EQ(ArchiveGenerationNext(1), 2u);
    // The wrap skips 0: the successor of 0xffffffff is 1.
    EXPECT_EQ(ArchiveGenerationNext(0xffffffffu), 1u);
    // In 32 bits, 1 - 0xffffffff is 2, which is positive, so 1 is newer. The other way round gives
    // -2, and equal generations give 0, which is not newer.
    EXPECT_TRUE(ArchiveGenerationIsNewer(1, 0xffffffffu));
    EXPECT_FALSE(ArchiveGenerationIsNewer(0xffffffffu, 1));
    EXPECT_TRUE(ArchiveGenerationIsNewer(7, 6));
    EXPECT_FALSE(ArchiveGenerationIsNewer(6, 6));
}

TEST(ArchiveMftCrc, LeavesEntryThreeOut) {
    std::vector<MftEntry> entries(17, MftEntry{});
    // Entry 0 is the table's descriptor. Generation 5 lands at byte 4 and the count of 17 at byte
    // 12 of its encoded form.
    MftDescriptorSet(&entries[0], 5, 17);
    EXPECT_EQ(MftDescriptorEntryCount(entries[0]), 17u);
    EXPECT_EQ(MftDescriptorGeneration(entries[0]), 5u);
    uint8_t bytes[24];
    MftEntryEncode(entries[0], bytes);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 16),
              (std::vector<uint8_t>{'M', 'f', 't', 0x1a, 5, 0, 0, 0, 0, 0, 0, 0, 17, 0, 0, 0}));
    // The CRC of the encoded array (as a commit computes it) agrees at every step.
    auto bytesCrc = [&entries] {
        std::vector<uint8_t> encoded(17 * MFT_ENTRY_BYTES);
        ArchiveMftEncode(entries.data(), 17, encoded.data());
        return ArchiveMftBytesCrc(encoded.data(), 17);
    };
    uint32_t crc = ArchiveMftCrc(entries.data(), 17);
    EXPECT_EQ(bytesCrc(), crc);
    // Entry 3 can change without a new checksum, whether that is taken from the structs or from
    // the encoded bytes.
    entries[3].offset = 4096;
    entries[3].crc = 99;
    EXPECT_EQ(ArchiveMftCrc(entries.data(), 17), crc);
    EXPECT_EQ(bytesCrc(), crc);
    // Entry 16 is the last of the 17, so this also shows that the checksum goes on past entry 3 to
    // the end of the table.
    entries[16].stream = 1;
    EXPECT_NE(ArchiveMftCrc(entries.data(), 17), crc);
    EXPECT_EQ(bytesCrc(), ArchiveMftCrc(entries.data(), 17));
}
