/*
 * Drives the archive engine through an in-memory disk and checks both what the engine reports and
 * the bytes it leaves behind. Engine calls put their writes on the disk's queue, and Pump
 * completes them, in full or up to a given count, so a test can stop in the middle of a commit.
 * The disk's cache is then reopened, edited by hand or turned into a crash image, and read back as
 * a map from file id and stream to bytes. Tests that edit an image go through the MFT helpers,
 * which renew the CRC after the edit.
 */
#include "base/rtl/exe/ArcEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "base/rtl/Crc32.h"
#include "base/rtl/exe/tests/ArcTestDisk.h"

namespace {

using Key = std::pair<uint32_t, uint8_t>;
using Content = std::map<Key, std::vector<uint8_t>>;

// The i >> 8 term keeps the pattern from repeating every 256 bytes, so a block read from the wrong
// place does not compare equal by chance. With seed 1, byte 0 is (0 + 7 + 0) ^ 1 = 6, while byte
// 256 is (0 + 7 + 1) ^ 1 = 9 in the low eight bits.
std::vector<uint8_t> Pattern(uint32_t bytes, uint32_t seed) {
    std::vector<uint8_t> data(bytes);
    for (uint32_t i = 0; i < bytes; ++i)
        data[i] = uint8_t((i * 131 + seed * 7 + (i >> 8)) ^ seed);
    return data;
}

// Copies instead of casting the pointer, since the offset may be unaligned. The value is taken in
// host byte order and the range is not checked, so the image must hold four bytes from `at`.
uint32_t Get32(const std::vector<uint8_t>& b, uint64_t at) {
    uint32_t v;
    memcpy(&v, b.data() + at, 4);
    return v;
}
uint64_t Get64(const std::vector<uint8_t>& b, uint64_t at) {
    uint64_t v;
    memcpy(&v, b.data() + at, 8);
    return v;
}
// Follows the header's MFT offset at byte 16 to the table's first entry, whose second 32-bit word
// is the generation. It rises with each commit, so the tests use it to count commits.
uint32_t Generation(const std::vector<uint8_t>& image) {
    return Get32(image, Get64(image, 16) + 4);
}

// `extraBytes` counts trailer bytes already at the end of `data`; nothing is appended here. A
// failed ASSERT returns from this helper only, and the calling test runs on.
void Store(CArcTestDisk& disk, uint32_t fileId, uint8_t stream, const std::vector<uint8_t>& data,
           uint32_t extraBytes = 0) {
    uint32_t entry;
    ASSERT_TRUE(ArchiveWriteStream(disk.mgr, fileId, stream, &entry, data.data(),
                                   uint32_t(data.size()), extraBytes));
    EXPECT_GE(entry, INDEX_FIRST_FILE);
}

// Every listed stream that exists, read and verified; a corrupt one reads as {0xEE}.
Content ReadAll(ArchiveMgr* mgr, const std::vector<Key>& keys) {
    Content content;
    for (const Key& k : keys) {
        uint32_t entry, size, extra;
        if (!ArchiveFindStream(mgr, k.first, k.second, &entry, &size, &extra))
            continue;
        // One byte more than needed, so that an empty stream still gets a real buffer address.
        std::vector<uint8_t> buffer(size + 1);
        uint32_t stored;
        // A corrupt stream stays in the map under a marker, while a missing one has no key.
        // Comparing two maps therefore tells a dropped file from a damaged one.
        if (ArchiveReadStreamVerified(mgr, k.first, k.second, buffer.data(), size, &stored, &extra))
            content[k] = std::vector<uint8_t>(buffer.begin(), buffer.begin() + stored);
        else
            content[k] = {0xee};
    }
    return content;
}

// Opens a separate disk on the image without write access, so looking at an image never changes
// the one under test.
Content ReadImage(const std::vector<uint8_t>& image, const std::vector<Key>& keys) {
    CArcTestDisk disk(image);
    EXPECT_TRUE(disk.Open(false, nullptr, false));
    // An archive that did not open yields an entry for file id 0, which cannot be stored, so the
    // result differs from any content a test expects.
    if (!disk.mgr)
        return {{{0, 0}, {0xdd}}};
    return ReadAll(disk.mgr, keys);
}

// Sorted by lowest id and then stream, because the tests index into the result and compare it with
// fixed tables.
std::vector<ArchiveFileRecord> List(ArchiveMgr* mgr) {
    TArray<ArchiveFileRecord> files;
    ArchiveListFiles(mgr, &files);
    std::vector<ArchiveFileRecord> out(files.begin(), files.end());
    std::sort(out.begin(), out.end(), [](const ArchiveFileRecord& a, const ArchiveFileRecord& b) {
        return std::make_pair(a.lowId, a.stream) < std::make_pair(b.lowId, b.stream);
    });
    return out;
}

// Decoded MFT of an image, and a way to write a changed one back with valid CRCs, so that only
// the engine's semantic checks can catch the change.
struct Mft {
    // Where the header says the table lies. WriteMft writes back here and not to the offset in
    // entry 3, so a test can falsify that entry and still have the table found.
    uint64_t offset;
    std::vector<MftEntry> entries;
};
Mft ReadMft(const std::vector<uint8_t>& image) {
    Mft mft{Get64(image, 16), {}};
    // The count comes from the header's table size, not from the descriptor: 384 bytes / 24 = 16
    // entries.
    uint32_t count = Get32(image, 24) / MFT_ENTRY_BYTES;
    mft.entries.resize(count);
    for (uint32_t i = 0; i < count; ++i)
        MftEntryDecode(image.data() + mft.offset + i * MFT_ENTRY_BYTES, &mft.entries[i]);
    return mft;
}
// Neither the header nor the descriptor is updated here. A caller that adds entries must first
// grow the image if needed and set the new size in the header, in entry 3 and in the descriptor's
// count.
void WriteMft(std::vector<uint8_t>& image, Mft& mft) {
    uint32_t count = uint32_t(mft.entries.size());
    // The CRC leaves out the entry that stores it, so it can be set before encoding. It has to
    // come after every other change to the entries.
    mft.entries[INDEX_MFT].crc = ArchiveMftCrc(mft.entries.data(), count);
    ArchiveMftEncode(mft.entries.data(), count, image.data() + mft.offset);
}
// Replaces the directory where it lies. Its size and CRC go into its entry before WriteMft runs,
// because the table's own CRC covers that entry.
void WriteDirectory(std::vector<uint8_t>& image, const std::vector<ArchiveDirRecord>& records) {
    Mft mft = ReadMft(image);
    MftEntry& dir = mft.entries[INDEX_DIRECTORY];
    std::vector<uint8_t> bytes(records.size() * DIR_RECORD_BYTES);
    ArchiveDirEncode(records.data(), uint32_t(records.size()), bytes.data());
    ASSERT_LE(bytes.size(), 512u);   // stays inside the directory's block
    memcpy(image.data() + dir.offset, bytes.data(), bytes.size());
    dir.size = uint32_t(bytes.size());
    dir.crc = CrcCompute(0, bytes.data(), bytes.size());
    WriteMft(image, mft);
}

// An empty archive as a writable open makes it, pumped to the end and closed.
std::vector<uint8_t> NewArchive() {
    CArcTestDisk disk;
    EXPECT_EQ(disk.Open(true), 1);
    disk.Pump();
    disk.Close();
    return disk.cache;
}

// The engine takes a plain function as its progress callback, so the calls are gathered in static
// storage. They outlive a test, which is why each user clears them before the open it watches.
struct Progress {
    static std::vector<std::pair<uint32_t, uint32_t>>& Calls() {
        static std::vector<std::pair<uint32_t, uint32_t>> calls;
        return calls;
    }
    static void Record(uint32_t numerator, uint32_t denominator) {
        Calls().push_back({numerator, denominator});
    }
};

}   // namespace

TEST(ArchiveNew, EmptyArchiveClosedIsByteExact) {
    std::vector<uint8_t> image = NewArchive();
    // The header takes the first 512-byte block. The 384-byte table, 16 entries of 24 bytes, sits
    // in the second, and the file is padded to the block's end.
    ASSERT_EQ(image.size(), 1024u);
    EXPECT_EQ(Get32(image, 0), ArchiveMagic());
    EXPECT_EQ(Get32(image, 4), 32u);
    EXPECT_EQ(Get32(image, 8), 512u);
    // The header CRC covers only the 12 bytes before it. The MFT offset, its size and the flags
    // lie outside, which is why other tests can edit them without renewing this CRC.
    EXPECT_EQ(Get32(image, 12), CrcCompute(0, image.data(), 12));
    EXPECT_EQ(Get64(image, 16), 512u);
    EXPECT_EQ(Get32(image, 24), 384u);
    EXPECT_EQ(Get32(image, 28), 0u);   // the first commit completed

    std::vector<uint8_t> mft(image.begin() + 512, image.begin() + 896);
    std::vector<uint8_t> want(384, 0);
    // The descriptor fills the place of entry 0: signature, generation 1, a zero word, then the
    // entry count 16, all little-endian.
    const uint8_t descriptor[16] = {'M', 'f', 't', 0x1a, 1, 0, 0, 0, 0, 0, 0, 0, 16, 0, 0, 0};
    memcpy(want.data(), descriptor, sizeof(descriptor));
    want[24 + 8] = 32;   // entry 1: offset 0, size 32
    want[24 + 14] = 3;
    want[48 + 14] = 3;   // entry 2: empty directory
    // Little-endian fields: a 2 in the second byte makes the offset 0x200 = 512, and 0x80 followed
    // by 1 makes the size 0x180 = 384.
    want[72 + 1] = 2;    // entry 3: offset 512, size 384
    want[72 + 8] = 0x80;
    want[72 + 9] = 1;
    want[72 + 14] = 3;
    // Entry 3 occupies bytes 72 to 95 and holds the table's CRC, so the checksum runs over the
    // bytes before it and continues with those after it.
    uint32_t crc = CrcCompute(CrcCompute(0, want.data(), 72), want.data() + 96, 384 - 96);
    memcpy(want.data() + 72 + 20, &crc, 4);
    EXPECT_EQ(mft, want);

    // It opens again as it is, without a repair.
    CArcLogCapture log;
    CArcTestDisk again(image);
    ASSERT_EQ(again.Open(false, nullptr, false), 1);
    EXPECT_TRUE(log.Lines().empty());
}

TEST(ArchiveStreams, WrittenLinkedDeletedListedAndReadBackAfterReopen) {
    CArcTestDisk disk(NewArchive());
    ASSERT_EQ(disk.Open(true), 1);
    std::vector<uint8_t> compressed = Pattern(300, 4);
    // These eight bytes are stored as the stream's trailer, which is part of its size: 300 + 8 =
    // 308.
    const uint8_t trailer[8] = {8, 0, 1, 0x80, 0xe8, 3, 0, 0};
    compressed.insert(compressed.end(), trailer, trailer + 8);
    Store(disk, 1, 0, Pattern(600, 1));
    Store(disk, 1, 7, Pattern(10, 2));
    Store(disk, 2, 0, {});
    Store(disk, 3, 0, Pattern(1500, 3));
    Store(disk, 4, 0, compressed, 8);
    disk.Pump();
    // Id 100 becomes a second name for the file of id 1. No stream is copied, so the later store
    // through id 1 must also be seen through id 100.
    EXPECT_EQ(ArchiveLinkFile(disk.mgr, 100, 1), 1);
    EXPECT_EQ(ArchiveDeleteFile(disk.mgr, 3), 1);
    Store(disk, 1, 0, Pattern(700, 5));   // replaces the stream of both ids
    disk.Pump();
    EXPECT_TRUE(ArchiveIsIdle(disk.mgr));

    uint32_t low, high;
    ASSERT_EQ(ArchiveGetIdRange(disk.mgr, 100, &low, &high), 1);
    EXPECT_EQ(low, 1u);
    EXPECT_EQ(high, 100u);
    EXPECT_EQ(ArchiveGetIdRange(disk.mgr, 3, &low, &high), 0);
    // Both results are cleared when the id is missing; they still held 1 and 100 from the call
    // before.
    EXPECT_EQ(low + high, 0u);

    std::vector<ArchiveFileRecord> files = List(disk.mgr);
    ASSERT_EQ(files.size(), 4u);
    struct Want {
        uint32_t lowId, highId;
        uint8_t stream;
        uint32_t bytes;
    };
    // Ordered as List sorts. The last size is 308 stored bytes plus the 8-byte trailer length,
    // 316, whereas ArchiveFindStream below reports 308 for the same stream.
    const Want want[] = {{1, 100, 0, 700}, {1, 100, 7, 10}, {2, 2, 0, 0}, {4, 4, 0, 316}};
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(files[i].lowId, want[i].lowId);
        EXPECT_EQ(files[i].highId, want[i].highId);
        EXPECT_EQ(files[i].stream, want[i].stream);
        EXPECT_EQ(files[i].bytes, want[i].bytes);   // size plus trailer length
        EXPECT_EQ(files[i].mark, 0);
        EXPECT_EQ(files[i].offset % 512, 0u);
    }
    EXPECT_EQ(files[2].offset, 0u);   // an empty stream owns no space

    // The file manager's read: the expected CRC now, the bytes when the request completes.
    uint32_t entry, size, extra, crc;
    ASSERT_EQ(ArchiveFindStream(disk.mgr, 4, 0, &entry, &size, &extra), 1);
    EXPECT_EQ(size, 308u);
    EXPECT_EQ(extra, 8u);
    // The read is only queued by the call, so this buffer has to stay in place until Pump has
    // completed the request.
    std::vector<uint8_t> buffer(size);
    ArchiveReadStream(disk.mgr, entry, buffer.data(), &crc);
    EXPECT_EQ(crc, CrcCompute(0, compressed.data(), compressed.size()));
    disk.Pump();
    EXPECT_EQ(buffer, compressed);
    disk.Close();

    Content content = ReadImage(disk.cache, {{1, 0}, {1, 7}, {100, 0}, {2, 0}, {3, 0}, {4, 0}});
    Content expected = {{{1, 0}, Pattern(700, 5)},
                        {{1, 7}, Pattern(10, 2)},
                        {{100, 0}, Pattern(700, 5)},
                        {{2, 0}, {}},
                        {{4, 0}, compressed}};
    EXPECT_EQ(content, expected);
    // Create, the first store, the batch of four behind it, the link, and the delete and store
    // made while the link committed.
    EXPECT_EQ(Generation(disk.cache), 5u);
}

TEST(ArchiveStreams, CrcMismatchReadsNothingLogsAndRequestsRepair) {
    CArcTestDisk disk(NewArchive());
    ASSERT_EQ(disk.Open(true), 1);
    Store(disk, 5, 0, Pattern(1000, 9));
    Store(disk, 6, 0, Pattern(100, 8));
    disk.Pump();
    // List sorts by id, so element 0 is file 5. The offset is taken while the archive is open, and
    // the bit is flipped only after the close.
    uint64_t offset = List(disk.mgr)[0].offset;
    disk.Close();
    disk.cache[offset + 500] ^= 0x40;

    CArcLogCapture log;
    ASSERT_EQ(disk.Open(true), 1);
    std::vector<uint8_t> buffer(1000);
    // Set to nonzero so that the zero checked below must have been written by the failing read.
    uint32_t stored = 1, extra = 1;
    EXPECT_FALSE(ArchiveReadStreamVerified(disk.mgr, 5, 0, buffer.data(), 1000, &stored, &extra));
    EXPECT_EQ(stored, 0u);
    EXPECT_TRUE(log.Has("File 0x5 stream 0x0 is corrupt"));
    disk.Pump();
    // The failed read itself asks for the repair. The flag reaches the header only when the queued
    // write completes, hence the Pump just before.
    EXPECT_EQ(Get32(disk.cache, 28) & ArchiveFlagRepairRequested, ArchiveFlagRepairRequested);
    disk.Close(false);

    // The next open checks every stream and drops the damaged file.
    ASSERT_EQ(disk.Open(true), 1);
    EXPECT_TRUE(log.Has("Repairing corrupt archive"));
    disk.Pump();
    EXPECT_EQ(Get32(disk.cache, 28), 0u);
    Content content = ReadAll(disk.mgr, {{5, 0}, {6, 0}});
    EXPECT_EQ(content, (Content{{{6, 0}, Pattern(100, 8)}}));
}

// A file lives as long as some id names it. Linking and deleting change names, and the streams are
// freed together when the last name goes.
TEST(ArchiveStreams, DeleteAndLinkKeepFilesWhileAnIdNamesThem) {
    CArcTestDisk disk(NewArchive());
    ASSERT_EQ(disk.Open(true), 1);
    Store(disk, 10, 0, Pattern(600, 1));
    Store(disk, 10, 1, Pattern(600, 2));
    disk.Pump();
    EXPECT_EQ(ArchiveLinkFile(disk.mgr, 11, 10), 1);
    disk.Pump();

    // Calls that change nothing must not start a commit, which would show as further writes.
    uint32_t before = disk.writesIssued;
    EXPECT_EQ(ArchiveLinkFile(disk.mgr, 10, 10), 1);   // to itself: nothing changes
    EXPECT_EQ(ArchiveLinkFile(disk.mgr, 12, 99), 0);   // to a missing id
    EXPECT_EQ(ArchiveDeleteFile(disk.mgr, 99), 0);
    EXPECT_EQ(disk.writesIssued, before);

    EXPECT_EQ(ArchiveDeleteFile(disk.mgr, 10), 1);   // one of two ids: nothing freed
    disk.Pump();
    EXPECT_EQ(List(disk.mgr).size(), 2u);
    uint32_t entry;
    EXPECT_EQ(ArchiveStreamExists(disk.mgr, 11, 1, &entry), 1);

    // Relinking an id that was a file's last name frees that file.
    Store(disk, 20, 0, Pattern(50, 3));
    disk.Pump();
    // Before this there are three streams: two of the shared file and one of file 20. Id 20 now
    // names the shared file, its old file has no name left, and the list is back to two.
    EXPECT_EQ(ArchiveLinkFile(disk.mgr, 20, 11), 1);
    disk.Pump();
    EXPECT_EQ(List(disk.mgr).size(), 2u);
    EXPECT_EQ(ArchiveDeleteFile(disk.mgr, 11), 1);
    EXPECT_EQ(ArchiveDeleteFile(disk.mgr, 20), 1);   // the last id: every stream goes
    disk.Pump();
    EXPECT_TRUE(List(disk.mgr).empty());
}

TEST(ArchiveCommit, ChangesDuringACommitMakeExactlyOneMoreCommit) {
    CArcTestDisk disk(NewArchive());
    ASSERT_EQ(disk.Open(true), 1);
    Store(disk, 1, 0, Pattern(100, 1));   // commits at once
    Store(disk, 2, 0, Pattern(100, 2));   // waits for it
    Store(disk, 3, 0, Pattern(100, 3));
    disk.Pump();
    // Generation 1 is the new archive, 2 holds file 1, and 3 holds files 2 and 3 together, since
    // both arrived while the commit of file 1 was under way.
    EXPECT_EQ(Generation(disk.cache), 3u);
    EXPECT_EQ(Get32(disk.cache, 28), 0u);

    // Auto-commit off and on with nothing pending writes nothing.
    uint32_t before = disk.writesIssued;
    ArchiveSetAutoCommit(disk.mgr, false);
    ArchiveSetAutoCommit(disk.mgr, true);
    EXPECT_EQ(disk.writesIssued, before);
    EXPECT_TRUE(disk.queue.empty());

    // Changes made with auto-commit off wait for it to come back on.
    ArchiveSetAutoCommit(disk.mgr, false);
    Store(disk, 4, 0, Pattern(100, 4));
    Store(disk, 5, 0, Pattern(100, 5));
    disk.Pump();
    EXPECT_EQ(Generation(disk.cache), 3u);
    // Even with the queue drained the archive is not idle, because files 4 and 5 are not yet named
    // by a durable table.
    EXPECT_FALSE(ArchiveIsIdle(disk.mgr));
    ArchiveSetAutoCommit(disk.mgr, true);
    disk.Pump();
    EXPECT_EQ(Generation(disk.cache), 4u);
    EXPECT_TRUE(ArchiveIsIdle(disk.mgr));
}

// Files stored into freed gaps lie out of entry order; the open orders them by offset and finds
// the same free space, so what is stored after the reopen overwrites nothing.
TEST(ArchiveLoad, EntriesOutOfOffsetOrderOpenWithTheirGaps) {
    CArcTestDisk disk(NewArchive());
    ASSERT_EQ(disk.Open(true), 1);
    for (uint32_t id = 1; id <= 6; ++id)
        Store(disk, id, 0, Pattern(700 * id, id));
    disk.Pump();
    ASSERT_EQ(ArchiveDeleteFile(disk.mgr, 2), 1);
    ASSERT_EQ(ArchiveDeleteFile(disk.mgr, 4), 1);
    // The deletes must be committed before the next stores, because a freed range is not handed
    // out until then.
    disk.Pump();
    Store(disk, 7, 0, Pattern(1000, 7));   // into the gaps, below files 5 and 6
    Store(disk, 8, 0, Pattern(600, 8));
    disk.Pump();
    std::map<uint32_t, uint64_t> offsets;
    for (const ArchiveFileRecord& r : List(disk.mgr))
        offsets[r.lowId] = r.offset;
    // Confirms the layout the case depends on: later files really lie below file 5.
    ASSERT_LT(offsets[7], offsets[5]);
    ASSERT_LT(offsets[8], offsets[5]);
    disk.Close();

    ASSERT_EQ(disk.Open(true), 1);
    Store(disk, 9, 0, Pattern(900, 9));
    Store(disk, 10, 0, Pattern(5000, 10));
    disk.Pump();
    disk.Close();
    Content content =
        ReadImage(disk.cache, {{1, 0}, {3, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 0}, {10, 0}});
    Content expected;
    for (uint32_t id : {1u, 3u, 5u, 6u})
        expected[{id, 0}] = Pattern(700 * id, id);
    expected[{7, 0}] = Pattern(1000, 7);
    expected[{8, 0}] = Pattern(600, 8);
    expected[{9, 0}] = Pattern(900, 9);
    expected[{10, 0}] = Pattern(5000, 10);
    EXPECT_EQ(content, expected);
}

// Thousands of files written over many commits, some deleted and their space refilled, as the
// client writes: most entries lie out of offset order, and the open still finds every file and
// every gap.
TEST(ArchiveLoad, ManyEntriesOutOfOffsetOrderOpenWithTheirGaps) {
    CArcTestDisk disk(NewArchive());
    ASSERT_EQ(disk.Open(true), 1);
    // Sizes run from 40 to 1840 bytes, which is one to four blocks. Id 10 gives 10 % 7 = 3, so 40
    // + 900 = 940. The variety leaves gaps that do not fit every later file.
    auto size = [](uint32_t id) { return 40 + id % 7 * 300; };
    Content expected;
    for (uint32_t id = 1; id <= 3000; ++id) {
        Store(disk, id, 0, Pattern(size(id), id));
        expected[{id, 0}] = Pattern(size(id), id);
        if (id % 40 == 0)
            disk.Pump();
        // From id 303 on, every third store also deletes the file 300 ids back, 900 in all. With a
        // Pump only every 40 ids, stores, deletes and commits overlap in changing ways.
        if (id % 3 == 0 && id > 300) {
            ASSERT_EQ(ArchiveDeleteFile(disk.mgr, id - 300), 1);
            expected.erase({id - 300, 0});
        }
    }
    disk.Pump();
    uint32_t below = 0;
    uint64_t highest = 0;
    for (const ArchiveFileRecord& r : List(disk.mgr)) {
        // The list is in id order, so this counts files that start below the highest offset of a
        // file with a smaller id.
        below += r.offset < highest;
        highest = std::max(highest, r.offset);
    }
    ASSERT_GE(below, 500u) << "the case needs many files below earlier ones";
    disk.Close();

    ASSERT_EQ(disk.Open(true), 1);
    // The file's length right after the open. A new stream below it can only have been placed in
    // space that the open recognised as free.
    const uint64_t end = disk.cache.size();
    for (uint32_t id = 5001; id <= 5040; ++id) {
        Store(disk, id, 0, Pattern(size(id), id));
        expected[{id, 0}] = Pattern(size(id), id);
    }
    // Listed before the Pump: a stream's place is chosen when it is stored, not when its write
    // completes.
    for (const ArchiveFileRecord& r : List(disk.mgr)) {
        if (r.lowId > 5000) {
            EXPECT_LT(r.offset, end) << "file " << r.lowId << " did not go into a gap";
        }
    }
    disk.Pump();
    disk.Close();
    std::vector<Key> keys;
    // Includes the deleted ids and the never used ones from 3001 to 5000. ReadAll skips missing
    // streams, so one that came back would make the maps differ.
    for (uint32_t id = 1; id <= 5040; ++id)
        keys.push_back({id, 0});
    EXPECT_EQ(ReadImage(disk.cache, keys), expected);
}

TEST(ArchiveCommit, FreedRangeIsNotReusedBeforeTheCommitAfterTheChange) {
    CArcTestDisk disk(NewArchive());
    ASSERT_EQ(disk.Open(true), 1);
    Store(disk, 1, 0, Pattern(1000, 1));
    disk.Pump();
    uint64_t freed = List(disk.mgr)[0].offset;
    // A lambda over List, since the engine reports an offset per listed record and not per id.
    auto offsetOf = [&](uint32_t id) {
        for (const ArchiveFileRecord& r : List(disk.mgr)) {
            if (r.lowId == id)
                return r.offset;
        }
        return ~uint64_t(0);
    };
    // 1000 bytes take two blocks, so both ranges are 1024 long and end-exclusive. If `freed` were
    // 1024, a stream at 2048 would only touch the range and not count as overlapping.
    auto overlapsFreed = [&](uint64_t offset) {
        return offset < freed + 1024 && freed < offset + 1024;
    };

    ArchiveSetAutoCommit(disk.mgr, false);
    ASSERT_EQ(ArchiveDeleteFile(disk.mgr, 1), 1);
    Store(disk, 2, 0, Pattern(1000, 2));
    // Were the range reused now, a crash before the next commit would leave the old table pointing
    // at file 2's bytes as file 1.
    EXPECT_FALSE(overlapsFreed(offsetOf(2)));   // the durable MFT still names the range
    ArchiveSetAutoCommit(disk.mgr, true);
    // Completes three requests only, so the header has not yet switched to the new table.
    disk.Pump(3);   // commit in flight
    Store(disk, 3, 0, Pattern(1000, 3));
    EXPECT_FALSE(overlapsFreed(offsetOf(3)));   // the commit that drops it is not durable yet
    disk.Pump();
    Store(disk, 4, 0, Pattern(1000, 4));
    EXPECT_TRUE(overlapsFreed(offsetOf(4)));   // now it is
    disk.Pump();
}

TEST(ArchiveCrash, EveryFreezePointOfACommitLeavesOldOrNewContent) {
    // The base: three files, one with two streams.
    CArcTestDisk base(NewArchive());
    ASSERT_EQ(base.Open(true), 1);
    Store(base, 1, 0, Pattern(700, 1));
    Store(base, 1, 1, Pattern(40, 2));
    Store(base, 2, 0, Pattern(1200, 3));
    Store(base, 3, 0, Pattern(90, 4));
    base.Pump();
    base.Close();
    // Ids 4 and 5 do not exist in the base. They are listed so that files appearing through a
    // change are seen as well.
    const std::vector<Key> keys = {{1, 0}, {1, 1}, {2, 0}, {3, 0}, {4, 0}, {5, 0}};

    struct Scenario {
        const char* name;
        void (*change)(CArcTestDisk& disk);
    };
    const Scenario scenarios[] = {
        {"overwrite and add",
         [](CArcTestDisk& d) {
             Store(d, 1, 0, Pattern(900, 11));
             Store(d, 4, 0, Pattern(2000, 12));
         }},
        {"delete and link",
         [](CArcTestDisk& d) {
             EXPECT_EQ(ArchiveDeleteFile(d.mgr, 2), 1);
             EXPECT_EQ(ArchiveLinkFile(d.mgr, 5, 3), 1);
         }},
        {"grow the table",
         [](CArcTestDisk& d) {
             // The base has 20 entries, 480 bytes, which fit one block; 30 more make at least 1200
             // bytes and need three. The new ids are not among `keys`, so rewriting file 2 is what
             // makes the new content differ from the old.
             for (uint32_t id = 100; id < 130; ++id)
                 Store(d, id, 0, Pattern(10, id));
             Store(d, 2, 0, Pattern(3000, 13));
         }},
    };
    // Each predicate decides by index which writes CrashImage keeps. Mixed choices such as odd and
    // even stand for a disk that completes writes out of order, which a commit may survive only
    // through its flushes.
    const std::pair<const char*, bool (*)(uint32_t)> keeps[] = {
        {"none", [](uint32_t) { return false; }},
        {"all", [](uint32_t) { return true; }},
        {"even", [](uint32_t i) { return i % 2 == 0; }},
        {"odd", [](uint32_t i) { return i % 2 == 1; }},
        {"first", [](uint32_t i) { return i == 0; }},
    };
    Content oldContent = ReadImage(base.cache, keys);
    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.name);
        auto start = [&](CArcTestDisk& disk) {
            ASSERT_EQ(disk.Open(true), 1);
            // With auto-commit off, all changes of the scenario fall into one commit. Otherwise
            // the first change would commit alone, and a freeze could show a mix that is neither
            // old nor new.
            ArchiveSetAutoCommit(disk.mgr, false);
            s.change(disk);
            ArchiveSetAutoCommit(disk.mgr, true);
        };
        CArcTestDisk full(base.cache);
        start(full);
        // A complete run first, to learn how many requests the commit takes and what the new
        // content looks like.
        uint32_t requests = full.Pump();
        full.Close();
        Content newContent = ReadImage(full.cache, keys);
        ASSERT_NE(newContent, oldContent);

        CArcLogCapture log;
        // Runs from no completed request up to all of them, so the states before the first and
        // after the last are covered too. Every count starts again from the same base.
        for (uint32_t k = 0; k <= requests; ++k) {
            CArcTestDisk disk(base.cache);
            start(disk);
            ASSERT_EQ(disk.Pump(k), k);
            for (const auto& keep : keeps) {
                SCOPED_TRACE(testing::Message()
                             << "after request " << k << ", kept " << keep.first);
                Content seen = ReadImage(disk.CrashImage(keep.second), keys);
                EXPECT_TRUE(seen == oldContent || seen == newContent);
                if (k == requests) {
                    // Once the last request is done the change must be durable, even if no
                    // unflushed write is kept.
                    EXPECT_EQ(seen, newContent);
                }
            }
            disk.Close(false);
        }
        // At no freeze point may the header name a half-written table, so the opens above must
        // succeed without falling back on a repair.
        EXPECT_FALSE(log.Has("Repairing corrupt archive"));
    }
}

TEST(ArchiveCommit, FailedWritesAbandonTheCommitAndKeepTheOldTable) {
    struct Case {
        const char* name;
        // With 1 the header write succeeds and the stream data fails. With 5 everything up to the
        // flush succeeds and the sixth request, the header switch, fails.
        uint32_t goodRequests;   // requests that succeed before the one that fails
        bool headerNamesOld;     // after the failure, in the file as the OS sees it
        bool file2Survives;      // its bytes reached the disk
    };
    // A change queues: header (bit 0), data, directory, MFT, flush; then the header switch.
    for (const Case& c :
         {Case{"stream data", 1, true, false}, Case{"header switch", 5, false, true}}) {
        SCOPED_TRACE(c.name);
        CArcTestDisk disk(NewArchive());
        ASSERT_EQ(disk.Open(true), 1);
        Store(disk, 1, 0, Pattern(600, 1));
        disk.Pump();
        uint64_t oldMft = Get64(disk.cache, 16);
        Content oldContent = {{{1, 0}, Pattern(600, 1)}};
        Content newContent = {{{1, 0}, Pattern(600, 1)}, {{2, 0}, Pattern(600, 2)}};

        Store(disk, 2, 0, Pattern(600, 2));
        disk.Pump(c.goodRequests);
        disk.failWrites = 1;
        disk.Pump();
        // After a failed header switch the file's header names the new table. That table's bytes
        // were already flushed, so either table is complete.
        EXPECT_EQ(Get64(disk.cache, 16) == oldMft, c.headerNamesOld);
        EXPECT_EQ(Get32(disk.cache, 28),
                  ArchiveFlagModificationInProgress | ArchiveFlagRepairRequested);
        EXPECT_FALSE(ArchiveIsIdle(disk.mgr));   // the change still waits for a commit
        // The two extremes of a crash at this point: every unflushed write lost, or every one
        // kept.
        for (bool keep : {false, true}) {
            Content seen =
                ReadImage(disk.CrashImage([keep](uint32_t) { return keep; }), {{1, 0}, {2, 0}});
            EXPECT_TRUE(seen == oldContent || (seen == newContent && c.file2Survives));
        }

        // The next change commits again; the repair the flag asks for drops a file whose
        // bytes were lost.
        Store(disk, 3, 0, Pattern(600, 3));
        // This commit also takes in file 2, which was still waiting. Its entry is then in the
        // table even if its data write failed, and only the CRC check of the repair finds that
        // out.
        disk.Pump();
        EXPECT_TRUE(ArchiveIsIdle(disk.mgr));
        disk.Close();
        CArcLogCapture log;
        ASSERT_EQ(disk.Open(true), 1);
        EXPECT_TRUE(log.Has("Repairing corrupt archive"));
        disk.Pump();
        Content want = {{{1, 0}, Pattern(600, 1)}, {{3, 0}, Pattern(600, 3)}};
        if (c.file2Survives)
            want[{2, 0}] = Pattern(600, 2);
        EXPECT_EQ(ReadAll(disk.mgr, {{1, 0}, {2, 0}, {3, 0}}), want);
    }
}

TEST(ArchiveRepair, OverwrittenTableIsRebuiltFromTheNewestOlderOne) {
    CArcTestDisk disk(NewArchive());
    ASSERT_EQ(disk.Open(true), 1);
    // Holds both stores for one commit, so that the older table names files 1 and 3 but not file
    // 2.
    ArchiveSetAutoCommit(disk.mgr, false);
    Store(disk, 1, 0, Pattern(600, 1));
    Store(disk, 3, 0, Pattern(600, 3));
    ArchiveSetAutoCommit(disk.mgr, true);   // generation 2: files 1 and 3
    disk.Pump();
    Store(disk, 2, 0, Pattern(600, 2));   // generation 3: file 2 as well
    disk.Pump();
    uint64_t file3 = 0;
    for (const ArchiveFileRecord& r : List(disk.mgr)) {
        if (r.lowId == 3)
            file3 = r.offset;
    }
    disk.Close();
    ASSERT_EQ(Generation(disk.cache), 3u);
    // The first 24 bytes are the descriptor. Without it the table is not recognised, and the
    // repair has to search the file for another.
    memset(disk.cache.data() + Get64(disk.cache, 16), 0xcc, 24);   // the current MFT
    disk.cache[file3] ^= 1;                                        // and file 3's bytes

    CArcLogCapture log;
    Progress::Calls().clear();
    ASSERT_EQ(disk.Open(true, Progress::Record), 1);
    EXPECT_TRUE(log.Has("Repairing corrupt archive"));
    disk.Pump();
    Content content = ReadAll(disk.mgr, {{1, 0}, {2, 0}, {3, 0}});
    // File 2 was named only by the lost table, and file 3 is in the older one but fails its CRC,
    // so file 1 alone remains.
    EXPECT_EQ(content, (Content{{{1, 0}, Pattern(600, 1)}}));
    EXPECT_EQ(Generation(disk.cache), 3u);   // the older table's 2, plus the repair's commit

    const auto& calls = Progress::Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), std::make_pair(11u, 11u));   // 1 MiB scanned + at least 10 ticks
    for (const auto& c : calls)
        EXPECT_LE(c.first, c.second);
}

TEST(ArchiveRepair, RepairFlagChecksStreamsWithoutScanning) {
    CArcTestDisk disk(NewArchive());
    ASSERT_EQ(disk.Open(true), 1);
    for (uint32_t id = 1; id <= 40; ++id)
        Store(disk, id, 0, Pattern(100, id));
    disk.Pump();
    uint64_t damaged = List(disk.mgr)[0].offset;
    uint32_t damagedId = List(disk.mgr)[0].lowId;
    disk.Close();
    disk.cache[damaged] ^= 1;
    // Here the table itself is intact. The flag asks for the stream checks alone, so the progress
    // total is 10 and has no share for a scan.
    disk.cache[28] |= ArchiveFlagRepairRequested;

    Progress::Calls().clear();
    CArcTestDisk readOnly(disk.cache);
    ASSERT_EQ(readOnly.Open(false, Progress::Record, false), 1);
    const auto& calls = Progress::Calls();
    ASSERT_FALSE(calls.empty());
    for (const auto& c : calls)
        EXPECT_EQ(c.second, 10u);   // no MFT scan share
    EXPECT_EQ(calls.back(), std::make_pair(10u, 10u));
    uint32_t entry;
    EXPECT_EQ(ArchiveStreamExists(readOnly.mgr, damagedId, 0, &entry), 0);
    // Picks a neighbour that is certainly another file in 1 to 40: id 1 gives 2, and id 40 gives
    // 1.
    EXPECT_EQ(ArchiveStreamExists(readOnly.mgr, damagedId % 40 + 1, 0, &entry), 1);
    EXPECT_TRUE(readOnly.queue.empty());   // a read-only repair commits nothing
}

TEST(ArchiveRepair, DamagedStreamDropsItsWholeFileAndAnOrphanGoesAlone) {
    CArcTestDisk disk(NewArchive());
    ASSERT_EQ(disk.Open(true), 1);
    ArchiveSetAutoCommit(disk.mgr, false);
    Store(disk, 1, 0, Pattern(100, 1));   // entry 16
    Store(disk, 1, 1, Pattern(100, 2));   // entry 17, in file 1's chain
    Store(disk, 2, 0, Pattern(100, 3));   // entry 18
    ArchiveSetAutoCommit(disk.mgr, true);
    disk.Pump();
    disk.Close();

    // Entry 19: a stream no file reaches, pointing into file 1's chain, with a wrong CRC; and
    // file 1's second stream damaged. The table grows in place (its block has room).
    std::vector<uint8_t>& image = disk.cache;
    Mft mft = ReadMft(image);
    // The edits below address entries by number and rely on 16 reserved entries followed by the
    // three streams. Twenty entries take 480 bytes and still fit the table's 512-byte block.
    ASSERT_EQ(mft.entries.size(), 19u);
    MftEntry orphan{};
    // Read before the resize, so the orphan's data is exactly the block appended below.
    orphan.offset = image.size();
    orphan.size = 100;
    orphan.flags = FLAG_ENTRY_USED;
    orphan.stream = 5;
    // Entry 17 belongs to file 1. Dropping the orphan must free its own entry only and not follow
    // this link.
    orphan.nextStream = 17;
    orphan.crc = 0x1234;
    image.resize(image.size() + 512, 0x5a);
    mft.entries.push_back(orphan);
    // The entry count appears in three places that have to agree: here in the descriptor, in the
    // size of entry 3, and in the header's size field at byte 24.
    MftDescriptorSet(&mft.entries[0], MftDescriptorGeneration(mft.entries[0]), 20);
    mft.entries[INDEX_MFT].size = 20 * MFT_ENTRY_BYTES;
    uint32_t mftSize = 20 * MFT_ENTRY_BYTES;
    memcpy(image.data() + 24, &mftSize, 4);
    image[28] |= ArchiveFlagRepairRequested;
    // Only the second stream of file 1 is damaged. Its first stream is intact, yet it must go as
    // well, because a file is kept or dropped as a whole.
    image[mft.entries[17].offset + 3] ^= 0x10;
    WriteMft(image, mft);

    {
        CArcLogCapture log;
        ASSERT_EQ(disk.Open(true), 1);
        EXPECT_TRUE(log.Has("Repairing corrupt archive"));
        disk.Pump();
        EXPECT_EQ(ReadAll(disk.mgr, {{1, 0}, {1, 1}, {2, 0}}),
                  (Content{{{2, 0}, Pattern(100, 3)}}));
        // If the repair had released an entry twice, these two streams could end up sharing it,
        // and the reopen below would not read both back.
        Store(disk, 3, 0, Pattern(200, 4));   // reuses the freed entries
        Store(disk, 3, 1, Pattern(200, 5));
        disk.Pump();
        disk.Close();
    }
    CArcLogCapture after;
    EXPECT_EQ(
        ReadImage(disk.cache, {{1, 0}, {1, 1}, {2, 0}, {3, 0}, {3, 1}}),
        (Content{{{2, 0}, Pattern(100, 3)}, {{3, 0}, Pattern(200, 4)}, {{3, 1}, Pattern(200, 5)}}));
    EXPECT_TRUE(after.Lines().empty());
}

TEST(ArchiveLoad, DirectoryThatDisagreesWithTheTableIsMended) {
    CArcTestDisk disk(NewArchive());
    ASSERT_EQ(disk.Open(true), 1);
    Store(disk, 1, 0, Pattern(100, 1));   // entry 16
    Store(disk, 2, 0, Pattern(100, 2));   // entry 17
    disk.Pump();
    disk.Close();
    // File 2 loses its record; others name a reserved entry, an entry far beyond the table, and
    // entry 0 (kept, but never found).
    WriteDirectory(disk.cache, {{1, 16}, {3, 5}, {4, 0x7ffffff0}, {7, 0}});

    CArcLogCapture log;
    ASSERT_EQ(disk.Open(true), 1);
    // Messages come in order of entry number and not of directory record; 0x7ffffff0 is
    // 2147483632. Such an index must be reported without being used to reach into the table.
    std::vector<std::string> want = {"Entry 5 exists in directory but not mft",
                                     "Entry 17 exists in mft but not directory",
                                     "Entry 2147483632 exists in directory but not mft"};
    EXPECT_EQ(log.Lines(), want);
    uint32_t entry;
    EXPECT_EQ(ArchiveStreamExists(disk.mgr, 1, 0, &entry), 1);
    for (uint32_t id : {2u, 3u, 4u, 7u})
        EXPECT_EQ(ArchiveStreamExists(disk.mgr, id, 0, &entry), 0);

    // The record with entry 0 survives the next commit untouched.
    Store(disk, 9, 0, Pattern(10, 9));
    disk.Pump();
    Mft mft = ReadMft(disk.cache);
    const MftEntry& dir = mft.entries[INDEX_DIRECTORY];
    std::vector<ArchiveDirRecord> records(dir.size / 8);
    ArchiveDirDecode(disk.cache.data() + dir.offset, uint32_t(records.size()), records.data());
    bool kept = false;
    for (const ArchiveDirRecord& r : records)
        kept |= r.fileId == 7 && r.mftIndex == 0;
    EXPECT_TRUE(kept);
}

TEST(ArchiveLoad, UntrustedTablesAreRejectedAndRepaired) {
    // Two generations with files, so that an older table survives every damage below.
    CArcTestDisk base(NewArchive());
    ASSERT_EQ(base.Open(true), 1);
    Store(base, 1, 0, Pattern(600, 1));
    base.Pump();
    Store(base, 2, 0, Pattern(600, 2));
    base.Pump();
    base.Close();

    using Image = std::vector<uint8_t>;
    struct Case {
        const char* name;
        void (*damage)(Image& image, Mft& mft);
    };
    // Entry 16 is file 1 and entry 17 is file 2, each of 600 bytes, in a table of 18 entries.
    // WriteMft renews the CRC after each change, so the checksum does not give the damage away. A
    // directory size of 12 is no multiple of the 8-byte record.
    const Case cases[] = {
        {"stream beyond the file", [](Image&, Mft& m) { m.entries[16].offset = 1u << 30; }},
        {"stream offset not block aligned", [](Image&, Mft& m) { m.entries[16].offset += 8; }},
        {"trailer longer than the stream", [](Image&, Mft& m) { m.entries[16].extraBytes = 601; }},
        {"chain into another file", [](Image&, Mft& m) { m.entries[16].nextStream = 17; }},
        {"chain to itself", [](Image&, Mft& m) { m.entries[17].nextStream = 17; }},
        {"chain past the table", [](Image&, Mft& m) { m.entries[16].nextStream = 9999; }},
        {"overlapping streams",
         [](Image&, Mft& m) { m.entries[17].offset = m.entries[16].offset; }},
        {"table named elsewhere", [](Image&, Mft& m) { m.entries[3].offset += 512; }},
        {"directory of odd size", [](Image&, Mft& m) { m.entries[2].size = 12; }},
        {"huge count in a candidate",
         [](Image& image, Mft& m) {
             // A fake descriptor at a block start whose count times 24 overflows 32 bits, and the
             // current table damaged so that the scan meets it.
             const uint8_t fake[16] = {'M', 'f', 't', 0x1a, 9,    0,    0,    0,
                                       0,   0,   0,   0,    0xab, 0xaa, 0xaa, 0x0a};
             // The count is 0x0aaaaaab, and times 24 that is 4294967304, which wraps to 8 in 32
             // bits and would look like a tiny table. Generation 9 is above the real ones, so this
             // candidate would win if accepted. It also overwrites the start of file 1's data.
             memcpy(image.data() + m.entries[16].offset, fake, sizeof(fake));
             // Entry 0 is the descriptor, so this puts a 1 into the word that is zero in a valid
             // one.
             m.entries[0].size = 1;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> image = base.cache;
        Mft mft = ReadMft(image);
        c.damage(image, mft);
        WriteMft(image, mft);
        CArcLogCapture log;
        CArcTestDisk disk(image);
        ASSERT_EQ(disk.Open(true), 1);
        EXPECT_TRUE(log.Has("Repairing corrupt archive"));
        disk.Pump();
        disk.Close();
        // Whatever survived reads back intact and the archive opens cleanly now.
        CArcLogCapture after;
        Content content = ReadImage(disk.cache, {{1, 0}, {2, 0}});
        // Which files survive depends on the damage, so only those present are compared. An
        // archive that did not open, or a corrupt stream, shows up as a marker that matches no
        // pattern.
        for (const auto& [key, bytes] : content)
            EXPECT_EQ(bytes, Pattern(600, key.first));
        EXPECT_TRUE(after.Lines().empty());
    }
}

TEST(ArchiveOpen, NonArchivesAndReadOnlyFiles) {
    std::vector<uint8_t> valid = NewArchive();
    std::vector<uint8_t> otherProgram = valid;
    otherProgram[0] += 1;
    struct Case {
        const char* name;
        std::vector<uint8_t> image;
    };
    // An empty file, one a byte short of the 32-byte header, and one with a changed first magic
    // byte.
    const Case notArchives[] = {{"empty", {}},
                                {"31 bytes", {valid.begin(), valid.begin() + 31}},
                                {"other program id", otherProgram}};
    for (const Case& c : notArchives) {
        SCOPED_TRACE(c.name);
        CArcTestDisk readOnly(c.image);
        EXPECT_EQ(readOnly.Open(false), 0);
        EXPECT_EQ(readOnly.mgr, nullptr);
        // Write access requested but the file is read-only: no write callbacks, no creation.
        CArcTestDisk noWrites(c.image);
        EXPECT_EQ(noWrites.Open(true, nullptr, false), 0);
        EXPECT_EQ(noWrites.mgr, nullptr);
        // A refused open must leave the file exactly as it was.
        EXPECT_EQ(noWrites.cache, c.image);
        // A writable open turns it into a new archive.
        CArcTestDisk writable(c.image);
        ASSERT_EQ(writable.Open(true), 1);
        writable.Pump();
        writable.Close();
        // Nothing of the former content is kept: the result equals a new archive byte for byte.
        EXPECT_EQ(writable.cache, valid);
    }

    CArcTestDisk noWrites(valid);
    // For a valid archive the missing write callbacks are no failure. It opens for reading, and
    // the calls below that would change it are refused without queuing a write.
    ASSERT_EQ(noWrites.Open(true, nullptr, false), 1);
    EXPECT_FALSE(ArchiveIsWritable(noWrites.mgr));
    uint32_t entry;
    const uint8_t byte = 1;
    EXPECT_FALSE(ArchiveWriteStream(noWrites.mgr, 1, 0, &entry, &byte, 1, 0));
    EXPECT_EQ(ArchiveDeleteFile(noWrites.mgr, 1), 0);
    ArchiveRequestRepair(noWrites.mgr);
    EXPECT_TRUE(noWrites.queue.empty());
}

TEST(ArchiveOpen, ExistingBlockSizeHeaderSizeAndGenerationWrapAreKept) {
    // Hand-built empty archives: header of `headerSize` bytes in block 0, MFT in block 1.
    auto build = [](uint32_t blockSize, uint32_t headerSize, uint32_t generation) {
        // The image ends with the table, in the middle of a block, so the engine must accept a
        // last block that is not filled up.
        std::vector<uint8_t> image(blockSize + 384, 0);
        ArchiveHeader h{ArchiveMagic(), headerSize, blockSize, 0, blockSize, 384, 0};
        // Computed after the sizes are set, since they are among the bytes it covers.
        h.headerCrc = ArchiveHeaderCrc(h);
        ArchiveHeaderEncode(h, image.data());
        // Fills the part of a longer header beyond the known 32 bytes. The commits rewrite the
        // header and must leave these bytes alone.
        for (uint32_t i = 32; i < headerSize; ++i)
            image[i] = 0xab;
        std::vector<MftEntry> e(16, MftEntry{});
        MftDescriptorSet(&e[0], generation, 16);
        for (uint32_t i : {1u, 2u, 3u})
            e[i].flags = 3;
        e[1].size = 32;
        e[3].offset = blockSize;
        e[3].size = 384;
        e[3].crc = ArchiveMftCrc(e.data(), 16);
        ArchiveMftEncode(e.data(), 16, image.data() + blockSize);
        return image;
    };
    struct Case {
        uint32_t blockSize, headerSize, generation, nextGeneration;
    };
    for (const Case& c :
         {Case{4096, 32, 7, 8}, Case{512, 64, 0xffffffffu, 1}, Case{1024, 32, 1, 2}}) {
        SCOPED_TRACE(testing::Message() << "block size " << c.blockSize);
        CArcLogCapture log;
        CArcTestDisk disk(build(c.blockSize, c.headerSize, c.generation));
        ASSERT_EQ(disk.Open(true), 1);
        EXPECT_EQ(ArchiveGetBlockSize(disk.mgr), c.blockSize);
        Store(disk, 1, 0, Pattern(100, 1));
        Store(disk, 2, 0, Pattern(100, 2));
        disk.Pump();
        for (const ArchiveFileRecord& r : List(disk.mgr))
            EXPECT_EQ(r.offset % c.blockSize, 0u);
        disk.Close();
        // Two commits follow the open: one for file 1 and one for file 2, stored while the first
        // was under way. From 7 this gives 8 and then 9; from 0xffffffff, 1 and then 2.
        EXPECT_EQ(Generation(disk.cache), c.nextGeneration + 1);
        for (uint32_t i = 32; i < c.headerSize; ++i)
            ASSERT_EQ(disk.cache[i], 0xab);
        EXPECT_EQ(ReadImage(disk.cache, {{1, 0}, {2, 0}}),
                  (Content{{{1, 0}, Pattern(100, 1)}, {{2, 0}, Pattern(100, 2)}}));
        EXPECT_TRUE(log.Lines().empty());
    }
}

TEST(ArchiveDeathTest, FileIdZeroIsAnInvariantViolation) {
    CArcTestDisk disk(NewArchive());
    ASSERT_EQ(disk.Open(true), 1);
    uint32_t entry;
    // The call runs in a child process, so this one's disk is unaffected and can serve the second
    // check. The text is a pattern that the failure message must contain.
    EXPECT_DEATH((void)ArchiveWriteStream(disk.mgr, FILE_ID_UNUSED, 0, &entry, nullptr, 0, 0),
                 "fileId != FILE_ID_UNUSED");
    EXPECT_DEATH((void)ArchiveLinkFile(disk.mgr, 5, FILE_ID_UNUSED), "FILE_ID_UNUSED");
}
