/*
 * Copies files between two archives on disk and checks which streams move, which ids the files
 * answer to afterwards, and what cancelling or a damaged source leaves behind. WriteFile fills
 * either archive; Copy lists the whole source as the work, runs the copy with RecordProgress as
 * its callback and requires the destination to be quiet before the test reads it back. The fixture
 * opens both archives for writing before a test, then releases them and checks that both paths are
 * closed.
 */
#include "base/rtl/exe/ExeFile.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "base/rtl/exe/tests/ExeFileTestUtil.h"

namespace {
using Bytes = std::vector<uint8_t>;

// Reaches the callback as its untyped object. It both records the calls and decides when to
// cancel.
struct CProgress {
    std::vector<std::pair<uint64_t, uint64_t>> calls;
    uint32_t goOnCalls = 0xFFFFFFFFu;   // calls answered "go on" before cancelling
};

int RecordProgress(void* object, uint64_t copied, uint64_t total) {
    auto* progress = static_cast<CProgress*>(object);
    progress->calls.emplace_back(copied, total);
    // The current call is already in the list when it is counted, so goOnCalls of 0 cancels at the
    // first call and 1 would cancel at the second.
    return progress->calls.size() <= progress->goOnCalls ? 1 : 0;
}

// A file under its base id lowId whose current version is highId.
void WriteFile(ExeArchive* archive, uint32_t lowId, uint32_t highId,
               const std::vector<std::pair<uint8_t, Bytes>>& streams) {
    // The streams go in under highId, and lowId is linked to that file afterwards, so both ids
    // read the same data.
    for (const auto& [stream, data] : streams)
        ExeFileTestWriteStream(archive, highId, stream, data);
    if (lowId != highId) {
        ASSERT_EQ(ExeArchiveLinkFile(archive, lowId, highId), 1);
    }
}

class ExeArchiveCopyTest : public testing::Test {
protected:
    void SetUp() override {
        m_src =
            ExeArchiveOpen(m_srcPath.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
        m_dst =
            ExeArchiveOpen(m_dstPath.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
        ASSERT_NE(m_src, nullptr);
        ASSERT_NE(m_dst, nullptr);
    }
    void TearDown() override {
        for (ExeArchive* archive : {m_src, m_dst}) {
            // TearDown also runs after a failed assertion in SetUp, when either pointer may be
            // null.
            if (archive) {
                EXPECT_TRUE(ExeFileTestArchiveQuiet(archive));
                ExeArchiveRelease(archive);
            }
        }
        EXPECT_TRUE(ExeFileTestClosed(m_srcPath));
        EXPECT_TRUE(ExeFileTestClosed(m_dstPath));
    }
    // Reopens the source read-only after damaging one byte of a stream.
    void DamageSource(uint32_t fileId, uint8_t stream) {
        // The offset can only be looked up while the archive is open, but the bytes are changed
        // after it has closed, so it is taken first.
        uint64_t offset = ExeFileTestFindRecord(m_src, fileId, stream).offset;
        ASSERT_TRUE(ExeFileTestArchiveQuiet(m_src));
        ExeArchiveRelease(m_src);
        ASSERT_TRUE(ExeFileTestClosed(m_srcPath));
        Bytes image = m_dir.Read("Src.dat");
        // XOR with a non-zero value is certain to change the byte. The stream must be at least
        // four bytes long for the damage to fall inside it.
        image[offset + 3] ^= 0x55;
        m_dir.Write("Src.dat", image);
        m_src = ExeArchiveOpen(m_srcPath.c_str(), FILE_OPEN_READ, nullptr, nullptr);
        ASSERT_NE(m_src, nullptr);
    }
    TArray<ArchiveFileRecord> List(ExeArchive* archive) {
        TArray<ArchiveFileRecord> files;
        ExeArchiveListFiles(archive, &files);
        return files;
    }
    void Copy(CProgress* progress, uint32_t* canceled) {
        // The list names every source file, including those the destination already has, so
        // deciding what to skip is left to the copy.
        TArray<ArchiveFileRecord> work = List(m_src);
        ExeArchiveCopyFiles(m_src, m_dst, &work, RecordProgress, progress, canceled);
        ASSERT_TRUE(ExeFileTestArchiveQuiet(m_dst));
    }
    // Counts files in the destination that still have a reserved id. A file being copied stays
    // under such an id until it is complete, so a finished copy should leave none.
    uint32_t TempIds() {
        uint32_t count = 0;
        for (const ArchiveFileRecord& r : List(m_dst))
            count += (r.highId & FILE_ID_RESERVED_BIT) ? 1 : 0;
        return count;
    }

    // Must stay ahead of the two paths: members are initialised in order of declaration, and both
    // paths are made from it.
    CExeFileTestDir m_dir;
    std::u16string m_srcPath = m_dir.Path("Src.dat");
    std::u16string m_dstPath = m_dir.Path("Dst.dat");
    ExeArchive* m_src = nullptr;
    ExeArchive* m_dst = nullptr;
};

TEST_F(ExeArchiveCopyTest, CopiesWhatTheDestinationLacksAndGivesFilesTheirIds) {
    // The same file has different data in the two archives, so a read shows whose version won:
    // file 20 is 50 bytes in the source and 55 in the destination.
    Bytes a0 = ExeFileTestRuns(6000), a1 = ExeFileTestNoise(900, 1);
    WriteFile(m_src, 10, 12, {{0, a0}, {1, a1}});               // new to dst
    WriteFile(m_src, 20, 20, {{0, ExeFileTestNoise(50, 2)}});   // dst has it
    WriteFile(m_src, 30, 31, {{0, ExeFileTestNoise(60, 3)}, {1, ExeFileTestNoise(70, 4)}});
    WriteFile(m_src, 40, 41, {{0, ExeFileTestNoise(80, 5)}, {1, ExeFileTestNoise(90, 6)}});
    WriteFile(m_dst, 20, 20, {{0, ExeFileTestNoise(55, 7)}});
    WriteFile(m_dst, 30, 31, {{0, ExeFileTestNoise(65, 8)}});   // lacks stream 1
    WriteFile(m_dst, 40, 45, {{0, ExeFileTestNoise(85, 9)}});   // newer version
    uint32_t compressedBytes = ExeFileTestFindRecord(m_src, 12, 0).bytes;
    // Without this the later comparison of sizes would not prove that the copy kept the stream
    // compressed.
    ASSERT_LT(compressedBytes, a0.size());

    CProgress progress;
    // 9 is neither answer, so reading 0 afterwards proves that the copy set it.
    uint32_t canceled = 9;
    Copy(&progress, &canceled);
    EXPECT_EQ(canceled, 0u);

    // Streams in the file's new version: file 10 whole, file 30 whole (its relink replaces the
    // destination's file), nothing of 20 and 40.
    uint64_t total = 0;
    for (auto [id, stream] : {std::pair{12u, 0}, {12u, 1}, {31u, 0}, {31u, 1}})
        total += ExeFileTestFindRecord(m_src, id, uint8_t(stream)).bytes;
    // One call is made for each copied stream. The amounts are stored sizes, so stream 0 of file
    // 10 counts with its compressed size and not with 6000.
    ASSERT_EQ(progress.calls.size(), 4u);
    EXPECT_EQ(progress.calls.back(), std::make_pair(total, total));
    for (size_t i = 1; i < progress.calls.size(); ++i)
        EXPECT_LT(progress.calls[i - 1].first, progress.calls[i].first);

    uint32_t lowest = 0, highest = 0;
    // Asking by the high id gives the range 10 to 12, so the link to the base id came across with
    // the data.
    EXPECT_EQ(ExeArchiveGetIdRange(m_dst, 12, &lowest, &highest), 1);
    EXPECT_EQ(lowest, 10u);
    EXPECT_EQ(highest, 12u);
    EXPECT_EQ(ExeFileTestReadStream(m_dst, 10, 0), a0);
    EXPECT_EQ(ExeFileTestReadStream(m_dst, 12, 1), a1);
    EXPECT_EQ(ExeFileTestFindRecord(m_dst, 12, 0).bytes, compressedBytes);   // still compressed
    EXPECT_EQ(ExeFileTestReadStream(m_dst, 20, 0), ExeFileTestNoise(55, 7));
    EXPECT_EQ(ExeFileTestReadStream(m_dst, 30, 0), ExeFileTestNoise(60, 3));
    EXPECT_EQ(ExeFileTestReadStream(m_dst, 30, 1), ExeFileTestNoise(70, 4));
    // The source offers version 41, but the destination already holds 45 and keeps it.
    EXPECT_EQ(ExeArchiveGetIdRange(m_dst, 40, &lowest, &highest), 1);
    EXPECT_EQ(highest, 45u);
    EXPECT_EQ(ExeFileTestReadStream(m_dst, 40, 0), ExeFileTestNoise(85, 9));
    EXPECT_EQ(TempIds(), 0u);

    // A second copy finds everything in place.
    CProgress again;
    Copy(&again, &canceled);
    EXPECT_TRUE(again.calls.empty());
}

TEST_F(ExeArchiveCopyTest, CancelStopsAfterTheStreamInHandAndLeavesNoRealId) {
    WriteFile(m_src, 5, 5, {{0, ExeFileTestNoise(100, 1)}, {1, ExeFileTestNoise(100, 2)}});
    WriteFile(m_src, 6, 6, {{0, ExeFileTestNoise(100, 3)}});
    CProgress progress;
    progress.goOnCalls = 0;
    uint32_t canceled = 0;
    Copy(&progress, &canceled);
    EXPECT_EQ(canceled, 1u);
    // The callback runs after a stream has been copied, so one call means one stream arrived. File
    // 5 still lacks its second stream, which is why it stays under a reserved id and neither 5 nor
    // 6 exists.
    EXPECT_EQ(progress.calls.size(), 1u);
    EXPECT_EQ(List(m_dst).Count(), 1u);
    EXPECT_EQ(TempIds(), 1u);
    EXPECT_EQ(ExeArchiveFileExists(m_dst, 5, 0) + ExeArchiveFileExists(m_dst, 6, 0), 0);
}

TEST_F(ExeArchiveCopyTest, DamagedSourceStreamNeverCostsTheDestinationItsVersion) {
    WriteFile(m_src, 50, 52, {{0, ExeFileTestNoise(400, 1)}, {1, ExeFileTestNoise(300, 2)}});
    WriteFile(m_src, 60, 60, {{0, ExeFileTestNoise(200, 3)}});
    WriteFile(m_dst, 50, 51, {{0, ExeFileTestNoise(410, 4)}});
    // All writes to the source have to come before this, because it is reopened read-only. File 52
    // keeps an intact stream 1, which must not be enough to replace version 51.
    DamageSource(52, 0);
    DamageSource(60, 0);

    CProgress progress;
    uint32_t canceled = 0;
    Copy(&progress, &canceled);
    EXPECT_EQ(canceled, 0u);
    uint32_t lowest = 0, highest = 0;
    EXPECT_EQ(ExeArchiveGetIdRange(m_dst, 50, &lowest, &highest), 1);
    EXPECT_EQ(highest, 51u);
    EXPECT_EQ(ExeFileTestReadStream(m_dst, 50, 0), ExeFileTestNoise(410, 4));
    // The destination had no file 60 before, so it stays absent instead of appearing with a stream
    // lacking.
    EXPECT_EQ(ExeArchiveFileExists(m_dst, 60, 0), 0);
    // Unlike a cancelled copy, one that meets a damaged stream clears away what it had copied of
    // that file.
    EXPECT_EQ(TempIds(), 0u);
}
}   // namespace
