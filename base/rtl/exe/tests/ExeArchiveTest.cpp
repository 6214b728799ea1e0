/*
 * Runs the archive layer against real files: opening and sharing by path, writing, committing and
 * reading streams, damaged data, failing I/O and closing. Many tests write through an open
 * archive, close it and open it again, so that the second read has to come from the disk. Others
 * change the file's bytes between the two, or use CExeLockHold to keep completions waiting and
 * CExeFileTestInject to make reads or writes fail, which reaches states that timing alone would
 * rarely give. The log is captured where damage must also be reported.
 */
#include "base/rtl/exe/ExeFile.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "base/rtl/exe/tests/ArcTestDisk.h"
#include "base/rtl/exe/tests/ExeFileTestUtil.h"

namespace {
using Bytes = std::vector<uint8_t>;

// Puts the value together low byte first, whatever the machine's own byte order. Each byte is
// widened before its shift, and four bytes must exist from the given position on.
uint32_t GetLe32(const Bytes& bytes, size_t at) {
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

// There is no TearDown to release archives, so a test has to close or release each one it opens.
class ExeArchiveTest : public testing::Test {
protected:
    ExeArchive* Open(uint32_t flags, uint32_t* error = nullptr) {
        // Takes the error code when the caller does not want it; such callers check only the
        // returned pointer.
        uint32_t localError = 99;
        ExeArchive* archive =
            ExeArchiveOpen(m_path.c_str(), flags, error ? error : &localError, nullptr);
        return archive;
    }
    void Close(ExeArchive* archive) {
        // The order matters: the archive must be quiet before it is released, and the path must be
        // closed before a test reads or changes the file's bytes. A failed assertion here leaves
        // only this helper, not the test that called it.
        ASSERT_TRUE(ExeFileTestArchiveQuiet(archive));
        ExeArchiveRelease(archive);
        ASSERT_TRUE(ExeFileTestClosed(m_path));
    }

    CExeFileTestDir m_dir;
    std::u16string m_path = m_dir.Path("Test.dat");
};

TEST_F(ExeArchiveTest, StreamsWrittenCommittedAndReadBackAfterReopen) {
    struct Case {
        uint32_t fileId;
        uint8_t stream;
        Bytes data;
        uint32_t flags;
        bool storedSmaller;   // kept compressed behind its trailer
    };
    // Files 1 and 2 hold the same compressible data, and only the flag keeps file 2 uncompressed.
    // File 3 has two streams that are stored differently, and the last two rows cover an empty
    // stream and one of three bytes.
    const Case cases[] = {
        {1, 0, ExeFileTestRuns(5000), 0, true},
        {2, 0, ExeFileTestRuns(5000), EXE_STREAM_WRITE_STORED, false},
        {3, 0, ExeFileTestNoise(3000, 1), 0, false},   // compression gains nothing
        {3, 7, ExeFileTestRuns(300), 0, true},
        {4, 0, Bytes{}, 0, false},
        {5, 0, Bytes{'a', 'b', 'c'}, 0, false},
    };
    ExeArchive* archive = Open(FILE_OPEN_READ | FILE_OPEN_WRITE);
    ASSERT_NE(archive, nullptr);
    for (const Case& c : cases)
        ExeFileTestWriteStream(archive, c.fileId, c.stream, c.data, c.flags);
    // Data written is visible before it reaches the disk.
    EXPECT_EQ(ExeFileTestReadStream(archive, 1, 0), cases[0].data);
    Close(archive);
    // Closing a modified archive leaves a whole number of blocks.
    EXPECT_EQ(m_dir.Size("Test.dat") % ARCHIVE_NEW_BLOCK_SIZE, 0u);

    uint32_t error = 99;
    archive = Open(FILE_OPEN_READ, &error);
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(error, 0u);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "file " << c.fileId << " stream " << int(c.stream));
        // Empty data alone is ambiguous: file 4 exists and is empty, while file 9 below reads just
        // as empty but is not found.
        bool found = false;
        EXPECT_EQ(ExeFileTestReadStream(archive, c.fileId, c.stream, &found), c.data);
        EXPECT_TRUE(found);
        ArchiveFileRecord record = ExeFileTestFindRecord(archive, c.fileId, c.stream);
        if (c.storedSmaller)
            EXPECT_LT(record.bytes, c.data.size());
        else
            EXPECT_EQ(record.bytes, c.data.size());
    }
    bool found = true;
    EXPECT_TRUE(ExeFileTestReadStream(archive, 9, 0, &found).empty());
    EXPECT_FALSE(found);
    Close(archive);
}

// The wait ends once every commit step is on the disk, run by the waiting thread where no worker
// took them; a change that waits for a commit nobody starts leaves the archive not idle.
TEST_F(ExeArchiveTest, WaitIdleEndsWithTheCommitDurable) {
    ExeArchive* archive = Open(FILE_OPEN_READ | FILE_OPEN_WRITE);
    ASSERT_NE(archive, nullptr);
    for (uint32_t fileId = 1; fileId <= 20; ++fileId) {
        ExeFileTestWriteStream(archive, fileId, 0, ExeFileTestRuns(100 * fileId));
        // Waiting inside the loop forces each change to become durable before the next write, so
        // the commits cannot merge into one.
        EXPECT_TRUE(ExeArchiveWaitIdle(archive));
        EXPECT_TRUE(ExeArchiveIsIdle(archive));
    }
    ExeArchiveSetAutoCommit(archive, false);
    ExeFileTestWriteStream(archive, 21, 0, ExeFileTestRuns(300));
    // With automatic commits off, nothing starts a commit for file 21, so the wait has to give up
    // and return false instead of blocking.
    EXPECT_FALSE(ExeArchiveWaitIdle(archive));
    // Turning automatic commits back on lets the pending change be committed without another
    // write.
    ExeArchiveSetAutoCommit(archive, true);
    EXPECT_TRUE(ExeArchiveWaitIdle(archive));
    Close(archive);

    archive = Open(FILE_OPEN_READ);
    ASSERT_NE(archive, nullptr);
    for (uint32_t fileId = 1; fileId <= 20; ++fileId)
        EXPECT_EQ(ExeFileTestReadStream(archive, fileId, 0), ExeFileTestRuns(100 * fileId));
    EXPECT_EQ(ExeFileTestReadStream(archive, 21, 0), ExeFileTestRuns(300));
    Close(archive);
}

TEST_F(ExeArchiveTest, OnePathOpensAsOneArchiveAndNeverAlsoAsADiskFile) {
    ExeArchive* first = Open(FILE_OPEN_READ | FILE_OPEN_WRITE);
    ASSERT_NE(first, nullptr);
    uint32_t error = 99;
    ExeArchive* second = Open(FILE_OPEN_READ, &error);
    // The second open returns the same object although it asks for reading only. Each successful
    // open still needs its own release, so the path closes only after both.
    EXPECT_EQ(second, first);
    EXPECT_EQ(error, 0u);
    // The path is held as an archive, so opening it as a plain file is refused with a sharing
    // error.
    EXPECT_EQ(ExeDiskFileOpen(m_path.c_str(), FILE_OPEN_READ, &error), nullptr);
    EXPECT_EQ(error, uint32_t(EXE_ERROR_SHARING));
    ExeArchiveRelease(second);
    Close(first);

    std::u16string diskPath = m_dir.Path("Plain.txt");
    m_dir.Write("Plain.txt", Bytes{'x'});
    ExeDiskFile* disk = ExeDiskFileOpen(diskPath.c_str(), FILE_OPEN_READ, &error);
    ASSERT_NE(disk, nullptr);
    // Now the other way round. A file holding one 'x' is no archive either, yet the sharing error
    // is the one reported, so that check comes before the content is judged.
    EXPECT_EQ(ExeArchiveOpen(diskPath.c_str(), FILE_OPEN_READ, &error, nullptr), nullptr);
    EXPECT_EQ(error, uint32_t(EXE_ERROR_SHARING));
    ExeDiskFileRelease(disk);
}

TEST_F(ExeArchiveTest, OpenFailuresAreErrorCodes) {
    uint32_t error = 0;
    EXPECT_EQ(Open(FILE_OPEN_READ, &error), nullptr);
    EXPECT_EQ(error, uint32_t(EXE_ERROR_NOT_FOUND));

    m_dir.Write("Test.dat", Bytes(100, 'z'));
    // The file exists this time, so the failure is about its content and has a code of its own.
    EXPECT_EQ(Open(FILE_OPEN_READ, &error), nullptr);
    EXPECT_EQ(error, EXE_ERROR_NOT_ARCHIVE);
    EXPECT_TRUE(ExeFileTestClosed(m_path));
    EXPECT_EQ(m_dir.Size("Test.dat"), 100u);   // a read-only open never makes an archive of it

    // The same 100 bytes opened for writing are replaced by a new archive, which takes two blocks
    // once closed.
    ExeArchive* archive = Open(FILE_OPEN_READ | FILE_OPEN_WRITE, &error);
    ASSERT_NE(archive, nullptr);
    Close(archive);
    EXPECT_EQ(m_dir.Size("Test.dat"), 2u * ARCHIVE_NEW_BLOCK_SIZE);
}

TEST_F(ExeArchiveTest, CrcMismatchLocksEmptyLogsAndRequestsRepair) {
    ExeArchive* archive = Open(FILE_OPEN_READ | FILE_OPEN_WRITE);
    ASSERT_NE(archive, nullptr);
    ExeFileTestWriteStream(archive, 0x12, 0, ExeFileTestNoise(2000, 3));
    ExeFileTestWriteStream(archive, 0x13, 0, ExeFileTestNoise(100, 4));
    // Looked up while the archive is open, because the file is damaged after closing.
    uint64_t offset = ExeFileTestFindRecord(archive, 0x12, 0).offset;
    Close(archive);
    Bytes image = m_dir.Read("Test.dat");
    // Flips a single bit halfway into the 2000-byte stream, leaving the archive's own tables
    // intact.
    image[offset + 1000] ^= 0x10;
    m_dir.Write("Test.dat", image);

    // Has to exist before the read, since it captures only lines logged while it lives.
    CArcLogCapture log;
    // Opened for writing so that the request for repair can be saved in the header.
    archive = Open(FILE_OPEN_READ | FILE_OPEN_WRITE);
    ASSERT_NE(archive, nullptr);
    bool found = false;
    EXPECT_TRUE(ExeFileTestReadStream(archive, 0x12, 0, &found).empty());
    // The stream exists but gives no data, which a caller can tell from a file that is not there.
    EXPECT_TRUE(found);
    EXPECT_TRUE(log.Has("File 0x12 stream 0x0 is corrupt"));
    // Damage in one stream does not stop another from being read.
    EXPECT_EQ(ExeFileTestReadStream(archive, 0x13, 0), ExeFileTestNoise(100, 4));
    Close(archive);
    // The header's flags are a 32-bit value at byte 28. The mask ignores other flags that may be
    // set.
    EXPECT_EQ(GetLe32(m_dir.Read("Test.dat"), 28) & ArchiveFlagRepairRequested,
              ArchiveFlagRepairRequested);
}

TEST_F(ExeArchiveTest, DamagedTrailersAndPayloadsLockEmpty) {
    // Data this regular is sure to be compressed, which supplies a real payload and trailer for
    // the cases to spoil.
    Bytes good = ExeFileTestRuns(4000);
    uint32_t opened = 0;
    ExeArchive* archive = Open(FILE_OPEN_READ | FILE_OPEN_WRITE);
    ASSERT_NE(archive, nullptr);
    ASSERT_TRUE(
        ExeArchiveStreamWrite(archive, 1, 0, good.data(), uint32_t(good.size()), 0, &opened));
    uint32_t bytes = 0;
    auto* stored = static_cast<uint8_t*>(ExeArchiveStreamLock(archive, 1, 0, &bytes));
    // The lock gives the expanded data, not the stored form, so the stored bytes have to be taken
    // from the file further down.
    ASSERT_EQ(Bytes(stored, stored + bytes), good);
    ExeDataUnlock(stored);
    ExeArchiveStreamClose(archive, 1, 0, &opened);
    // The stored form: compressed payload + 8-byte trailer (the list counts the trailer twice).
    uint32_t storedBytes = ExeFileTestFindRecord(archive, 1, 0).bytes - 8;
    ASSERT_LT(storedBytes, good.size());
    Close(archive);
    archive = Open(FILE_OPEN_READ);
    ASSERT_NE(archive, nullptr);
    Bytes image = m_dir.Read("Test.dat");
    // Cuts the stream's bytes out of the file exactly as stored: the compressed payload followed
    // by its trailer.
    Bytes raw(image.begin() + long(ExeFileTestFindRecord(archive, 1, 0).offset),
              image.begin() + long(ExeFileTestFindRecord(archive, 1, 0).offset + storedBytes));
    Close(archive);
    // What remains without the 8-byte trailer is the compressed payload.
    uint32_t payload = storedBytes - 8;

    struct Case {
        const char* name;
        Bytes bytes;
        uint32_t extraBytes;
    };
    // Appends one 8-byte record to the good payload, low bytes first. For example, trailer(8,
    // 0x8001, 4000) adds 08 00 01 80 A0 0F 00 00, since 4000 is 0x0FA0.
    auto trailer = [&](uint16_t size, uint16_t type, uint32_t value) {
        Bytes b(raw.begin(), raw.begin() + payload);
        b.insert(b.end(),
                 {uint8_t(size), uint8_t(size >> 8), uint8_t(type), uint8_t(type >> 8),
                  uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)});
        return b;
    };
    Bytes truncated(raw.begin(), raw.begin() + payload / 2);
    Bytes truncatedTrailer = trailer(8, 0x8001, 4000);
    // Drops the second half of the payload but keeps a well-formed trailer that still promises
    // 4000 bytes, so the fault shows only when the data is expanded.
    truncatedTrailer.erase(truncatedTrailer.begin() + payload / 2,
                           truncatedTrailer.begin() + payload);
    // The first three rows break the trailer's structure and the next two give an impossible
    // expanded size. The three-byte row is all trailer and shorter than a record's four-byte head.
    const Case cases[] = {
        {"compressed record of size 9", trailer(9, 0x8001, 4000), 8},
        {"unknown record with bit 15", trailer(8, 0x8002, 4000), 8},
        {"size 0 record", trailer(0, 0x0001, 4000), 8},
        {"expanded size below the payload", trailer(8, 0x8001, 10), 8},
        {"expanded size beyond any buffer", trailer(8, 0x8001, 0xFFFFFFF0u), 8},
        {"trailer longer than the stream", Bytes{1, 2, 3}, 3},
        {"truncated compressed payload", truncatedTrailer, 8},
    };
    archive = Open(FILE_OPEN_READ | FILE_OPEN_WRITE);
    ASSERT_NE(archive, nullptr);
    // Each case gets an id of its own, so its log line cannot be mistaken for another's: the first
    // is file 100, logged as 0x64.
    uint32_t fileId = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t extra = std::min<uint32_t>(c.extraBytes, uint32_t(c.bytes.size()));
        ASSERT_TRUE(ExeArchiveStreamStore(archive, fileId, 0, c.bytes.data(),
                                          uint32_t(c.bytes.size()), extra));
        bool found = false;
        // A fresh capture for each case, so that only lines logged from here on count.
        CArcLogCapture log;
        EXPECT_TRUE(ExeFileTestReadStream(archive, fileId, 0, &found).empty());
        EXPECT_TRUE(found);
        char line[64];
        snprintf(line, sizeof(line), "File 0x%x stream 0x0 is corrupt", fileId);
        EXPECT_TRUE(log.Has(line));
        ++fileId;
    }
    // Stored verbatim, the good bytes expand again.
    ASSERT_TRUE(ExeArchiveStreamStore(archive, 200, 0, raw.data(), storedBytes, 8));
    // The control case: the same payload with its own trailer reads back in full, so the failures
    // above come from the changes made to it.
    EXPECT_EQ(ExeFileTestReadStream(archive, 200, 0), good);
    Close(archive);
}

TEST_F(ExeArchiveTest, WriteLeavesAnotherCallersLockedDataAlone) {
    ExeArchive* archive = Open(FILE_OPEN_READ | FILE_OPEN_WRITE);
    ASSERT_NE(archive, nullptr);
    Bytes before = ExeFileTestRuns(2000), after = ExeFileTestNoise(500, 9);
    ExeFileTestWriteStream(archive, 7, 0, before);
    // Reader and writer each keep their own record of what they opened, and each must be handed
    // back in the matching close.
    uint32_t reader = 0, writer = 0;
    ASSERT_TRUE(ExeArchiveStreamOpen(archive, 7, 0, FILE_OPEN_READ, &reader));
    uint32_t bytes = 0;
    // This lock is held across the write below, so the write must not change or free the buffer
    // behind it.
    auto* held = static_cast<uint8_t*>(ExeArchiveStreamLock(archive, 7, 0, &bytes));
    ASSERT_EQ(bytes, before.size());
    ASSERT_TRUE(
        ExeArchiveStreamWrite(archive, 7, 0, after.data(), uint32_t(after.size()), 0, &writer));
    uint32_t newBytes = 0;
    // A lock taken after the write sees the new 500 bytes, while the older pointer must still show
    // the original 2000.
    auto* fresh = static_cast<uint8_t*>(ExeArchiveStreamLock(archive, 7, 0, &newBytes));
    EXPECT_EQ(Bytes(fresh, fresh + newBytes), after);
    EXPECT_EQ(Bytes(held, held + bytes), before);
    // Both comparisons come before the unlocks, as a pointer is valid only while its lock is held.
    ExeDataUnlock(fresh);
    ExeDataUnlock(held);
    ExeArchiveStreamClose(archive, 7, 0, &writer);
    ExeArchiveStreamClose(archive, 7, 0, &reader);
    Close(archive);
}

TEST_F(ExeArchiveTest, CloseTruncatesOnlyAModifiedArchive) {
    ExeArchive* archive = Open(FILE_OPEN_READ | FILE_OPEN_WRITE);
    ASSERT_NE(archive, nullptr);
    ExeFileTestWriteStream(archive, 1, 0, ExeFileTestNoise(3000, 2));
    Close(archive);
    // The file's length after a normal close, where the used space ends.
    uint64_t used = m_dir.Size("Test.dat");
    Bytes image = m_dir.Read("Test.dat");
    // Adds bytes past the used space while the archive is closed, giving a close something it
    // could cut off.
    image.resize(image.size() + 5000, 0xEE);
    m_dir.Write("Test.dat", image);

    archive = Open(FILE_OPEN_READ | FILE_OPEN_WRITE);
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(ExeFileTestReadStream(archive, 1, 0), ExeFileTestNoise(3000, 2));
    Close(archive);
    // Opening for writing and reading a stream changes nothing, so the close leaves the extra
    // bytes in place.
    EXPECT_EQ(m_dir.Size("Test.dat"), used + 5000);

    archive = Open(FILE_OPEN_READ | FILE_OPEN_WRITE);
    ASSERT_NE(archive, nullptr);
    // Deleting a file is a modification, so this time the close cuts the file back to whole
    // blocks.
    EXPECT_EQ(ExeArchiveDeleteFile(archive, 1), 1);
    Close(archive);
    EXPECT_LT(m_dir.Size("Test.dat"), used + 5000);
    EXPECT_EQ(m_dir.Size("Test.dat") % ARCHIVE_NEW_BLOCK_SIZE, 0u);
}

TEST_F(ExeArchiveTest, FailedWritesAbandonTheCommitAndReadErrorsGiveNothing) {
    ExeArchive* archive = Open(FILE_OPEN_READ | FILE_OPEN_WRITE);
    ASSERT_NE(archive, nullptr);
    ExeFileTestWriteStream(archive, 1, 0, ExeFileTestRuns(1000));
    // File 1 has to be committed before writes start to fail, because it is what must survive.
    ASSERT_TRUE(ExeFileTestArchiveQuiet(archive));
    {
        // Makes writes fail until the block ends; passing true, as further down, makes reads fail
        // instead.
        CExeFileTestInject inject(false, EIO);
        ExeFileTestWriteStream(archive, 2, 0, ExeFileTestRuns(800));
        // The commit cannot complete: its change stays pending.
        ASSERT_TRUE(ExeFileTestWait([&] {
            // Both counts are read under the lock so that they belong to the same moment. The hold
            // is dropped between polls, which lets completions run.
            CExeLockHold hold;
            return ExeGetBytesInFlight() == 0 && archive->m_ioCount == 0;
        }));
        // No I/O is left, yet the archive is not idle, because the change to file 2 never became
        // durable.
        EXPECT_FALSE(ExeArchiveIsIdle(archive));
    }
    {
        // A read that fails never passes zeros off as the stream.
        CExeFileTestInject inject(true, EIO);
        bool found = false;
        EXPECT_TRUE(ExeFileTestReadStream(archive, 1, 0, &found).empty());
        // The failed read is reported like damage: the stream is found but gives no data.
        EXPECT_TRUE(found);
    }
    // Close cannot be used here, since it requires a quiet archive and the abandoned commit
    // prevents that.
    ExeArchiveRelease(archive);
    ASSERT_TRUE(ExeFileTestClosed(m_path));

    archive = Open(FILE_OPEN_READ | FILE_OPEN_WRITE);
    ASSERT_NE(archive, nullptr);
    // The earlier commit is still whole on the disk, and nothing of the failed one shows.
    EXPECT_EQ(ExeFileTestReadStream(archive, 1, 0), ExeFileTestRuns(1000));
    EXPECT_EQ(ExeArchiveFileExists(archive, 2, 0), 0);
    Close(archive);
}

// A read done at once that fails leaves its buffer corrupt, as a queued one does, even when no
// CRC would catch the zeros it leaves.
TEST_F(ExeArchiveTest, AFailedReadAtOnceIsNeverContent) {
    ExeArchive* archive = Open(FILE_OPEN_READ | FILE_OPEN_WRITE);
    ASSERT_NE(archive, nullptr);
    ExeFileTestWriteStream(archive, 1, 0, ExeFileTestRuns(1000));
    ASSERT_TRUE(ExeFileTestArchiveQuiet(archive));
    // The test owns this reference and drops it at the end, after looking at the corrupt mark.
    ExeBuffer* buffer = ExeBuffer::Create(16, 0);
    {
        CExeLockHold hold;
        // Ends with the block, so only the one read below fails and the close can do its work.
        CExeFileTestInject inject(true, EIO);
        ExeBufferReadNow(buffer, archive, 0, 16);
    }
    EXPECT_NE(buffer->corrupt, 0u);
    buffer->DecRef();
    Close(archive);
}

// A closed stream lives on while its write completes; its entry may meanwhile be deleted and
// handed to another stream, which must then be a stream of its own.
TEST_F(ExeArchiveTest, EntryReusedWhileTheOldStreamsWriteIsInFlight) {
    ExeArchive* archive = Open(FILE_OPEN_READ | FILE_OPEN_WRITE);
    ASSERT_NE(archive, nullptr);
    const Bytes first = ExeFileTestRuns(700), second = ExeFileTestRuns(900);
    uint32_t firstEntry = 0, secondEntry = 0;
    {
        CExeLockHold hold;   // the completions wait for it: the first write stays in flight
        ExeFileTestWriteStream(archive, 0x51, 1, first);
        ASSERT_TRUE(ArchiveStreamExists(archive->m_archiveMgr, 0x51, 1, &firstEntry));
        // Deletes the file while its write is still in flight, which frees the entry although the
        // old stream object is alive.
        ASSERT_EQ(ExeArchiveDeleteFile(archive, 0x51), 1);
        ExeFileTestWriteStream(archive, 0x52, 0, second);
        ASSERT_TRUE(ArchiveStreamExists(archive->m_archiveMgr, 0x52, 0, &secondEntry));
        // Only the new stream answers for the entry, and for the right file.
        ExeArchiveStream* found = archive->FindStream(0x52, 0);
        ASSERT_NE(found, nullptr);
        // A lookup by entry alone could return the old object, which would still carry file 0x51.
        EXPECT_EQ(found->fileId, 0x52u);
    }
    // If the entry were not reused, the other checks would pass without having tested anything, so
    // this guards the test itself.
    EXPECT_EQ(firstEntry, secondEntry) << "the case needs the entry to be reused";
    // Only after the hold is gone can both writes complete. The old stream's late completion must
    // not disturb the new stream.
    ASSERT_TRUE(ExeFileTestArchiveQuiet(archive));
    EXPECT_EQ(ExeFileTestReadStream(archive, 0x52, 0), second);
    EXPECT_EQ(ExeArchiveFileExists(archive, 0x51, 1), 0);
    Close(archive);
}

// A small stream is read on the opening thread, ready as the open returns; but while a write of
// the archive is in flight a read could overtake it, so then the read is queued behind it.
TEST_F(ExeArchiveTest, SmallReadsAreDoneAtOnceUnlessAWriteIsInFlight) {
    ExeArchive* archive = Open(FILE_OPEN_READ | FILE_OPEN_WRITE);
    ASSERT_NE(archive, nullptr);
    const Bytes kept = ExeFileTestNoise(3000, 1), stored = ExeFileTestNoise(2000, 2);
    ExeFileTestWriteStream(archive, 0x61, 0, kept, EXE_STREAM_WRITE_STORED);
    // The first open needs an archive with no write in flight, so that its read may be done at
    // once.
    ASSERT_TRUE(ExeFileTestArchiveQuiet(archive));
    uint32_t opened = 0;
    {
        CExeLockHold hold;   // no completion can run meanwhile
        ASSERT_EQ(ExeArchiveStreamOpen(archive, 0x61, 0, FILE_OPEN_READ, &opened), 1);
        // With completions held back, being ready can only mean that the opening thread did the
        // read itself.
        EXPECT_EQ(ExeArchiveStreamIsReady(archive, 0x61, 0), 1);
        ExeArchiveStreamClose(archive, 0x61, 0, &opened);

        // The stored copy keeps no stream object: a read must come from the file.
        ASSERT_TRUE(
            ExeArchiveStreamStore(archive, 0x62, 0, stored.data(), uint32_t(stored.size()), 0));
        ASSERT_EQ(ExeArchiveStreamOpen(archive, 0x62, 0, FILE_OPEN_READ, &opened), 1);
        // The store above has just put a write in flight and the hold keeps it there, so the read
        // waits its turn and is not ready.
        EXPECT_EQ(ExeArchiveStreamIsReady(archive, 0x62, 0), 0);
    }
    uint32_t bytes = 0;
    // With the hold gone, the write and the read behind it can complete, and the lock gives the
    // bytes just stored, not what the file held before.
    auto* data = static_cast<uint8_t*>(ExeArchiveStreamLock(archive, 0x62, 0, &bytes));
    EXPECT_EQ(Bytes(data, data + bytes), stored);
    ExeDataUnlock(data);
    ExeArchiveStreamClose(archive, 0x62, 0, &opened);
    EXPECT_EQ(ExeFileTestReadStream(archive, 0x61, 0), kept);
    Close(archive);
}

using ExeArchiveDeathTest = ExeArchiveTest;

TEST_F(ExeArchiveDeathTest, ReadingAStreamDeletedWhileOpenIsAnInvariantViolation) {
    // This style starts the test program afresh for the child instead of only forking it, which
    // matters in a process that runs worker threads.
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    // The statements run only in the child, so the parent has no archive open and nothing to
    // close. The child opens the stream, deletes its file and must die when it asks whether that
    // stream is ready.
    EXPECT_DEATH(
        {
            ExeArchive* archive = Open(FILE_OPEN_READ | FILE_OPEN_WRITE);
            ExeFileTestWriteStream(archive, 0x44, 2, Bytes{1, 2, 3});
            uint32_t opened = 0;
            (void)ExeArchiveStreamOpen(archive, 0x44, 2, FILE_OPEN_READ, &opened);
            (void)ExeArchiveDeleteFile(archive, 0x44);
            (void)ExeArchiveStreamIsReady(archive, 0x44, 2);
        },
        "");
}
}   // namespace
