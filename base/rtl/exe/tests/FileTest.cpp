/*
 * Tests the handle interface that puts disk files and archive entries behind the same open, lock,
 * write and release calls. The fixture opens a fresh archive and makes it the process default,
 * which is what pseudo paths and null archive arguments then refer to. Teardown lets pending work
 * finish, releases the archive and checks that its connection is gone, so a handle leaked by a
 * test shows up there. Further tests put a double in front of read opens and check that misuse
 * ends the process.
 */
#include "base/rtl/File.h"

#include <gtest/gtest.h>

#include "base/rtl/exe/ExeFile.h"
#include "base/rtl/exe/tests/ExeFileTestUtil.h"
#include "base/testing/TestFiles.h"

namespace {
using Bytes = std::vector<uint8_t>;

Bytes LockAll(HFile file) {
    uint32_t bytes = 99;
    auto* data = static_cast<uint8_t*>(FileLock(file, &bytes));
    Bytes result(data, data + bytes);
    FileUnlock(file, data);
    return result;
}

// The path must end with a terminator inside the four units, because the return converts it to a
// string by scanning for one.
std::u16string PseudoPath(uint32_t id, uint8_t stream = 0) {
    char16_t path[4];
    BuildArchiveFileStreamPath(id, stream, path);
    return path;
}

class FileTest : public testing::Test {
protected:
    void SetUp() override {
        uint32_t error = 99;
        m_archive = FileOpenArchive(m_archivePath.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error,
                                    nullptr);
        ASSERT_NE(m_archive, nullptr);
        EXPECT_EQ(error, 0u);
        FileSetDefaultArchive(m_archive);
    }
    // Runs even when SetUp failed or a test gave up the archive itself, hence the null check. The
    // connection is fetched from the handle while that is still held, since the quiet wait needs
    // it.
    void TearDown() override {
        if (m_archive) {
            auto* archive = static_cast<ExeArchive*>(FileGetConn(m_archive));
            ASSERT_TRUE(ExeFileTestArchiveQuiet(archive));
            HandleRelease(m_archive);
        }
        EXPECT_TRUE(ExeFileTestClosed(m_archivePath));
    }

    CExeFileTestDir m_dir;
    // Built from m_dir, so it must stay declared after it: members are initialized in declaration
    // order.
    std::u16string m_archivePath = m_dir.Path("Files.dat");
    HArchive m_archive = nullptr;
};

TEST_F(FileTest, PathsAndArchiveIdsOpenThroughOneInterface) {
    Bytes entry = ExeFileTestRuns(3000), disk = ExeFileTestNoise(700, 8);
    m_dir.Write("plain.bin", disk);
    std::u16string plainPath = m_dir.Path("plain.bin");
    std::u16string entryPath = PseudoPath(0x2345, 1);

    uint32_t error = 99;
    HFile writer = FileOpen(entryPath.c_str(), FILE_OPEN_WRITE, &error);
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(error, 0u);
    EXPECT_TRUE(FileWrite(writer, entry.data(), uint32_t(entry.size())));
    HandleRelease(writer);

    struct Case {
        HFile file;
        const Bytes* want;
    };
    // The four handles are opened while the array is built, so the three on the same entry are
    // open together and each needs its own release.
    const Case cases[] = {
        {FileOpen(entryPath.c_str(), FILE_OPEN_READ, &error), &entry},
        {FileOpenIdEx(nullptr, 0x2345, 1, FILE_OPEN_READ, &error), &entry},
        {FileOpenIdEx(m_archive, 0x2345, 1, FILE_OPEN_READ, &error), &entry},
        {FileOpen(plainPath.c_str(), FILE_OPEN_READ, &error), &disk},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.file, nullptr);
        EXPECT_EQ(LockAll(c.file), *c.want);
        EXPECT_NE(FileGetTime(c.file), 0u);
        HandleRelease(c.file);
    }
    EXPECT_EQ(FileIdExists(nullptr, 0x2345, 1), 1);
    EXPECT_EQ(FileIdExistsByPath(m_archive, entryPath.c_str()), 1);
    // Streams are separate entries under one id: only stream 1 was written, so stream 0 does not
    // exist.
    EXPECT_EQ(FileIdExists(nullptr, 0x2345, 0), 0);

    // Disk files take the safe-rewrite flag from their open.
    HFile rewrite = FileOpen(plainPath.c_str(),
                             FILE_OPEN_READ | FILE_OPEN_WRITE | FILE_OPEN_SAFE_REWRITE, &error);
    ASSERT_NE(rewrite, nullptr);
    Bytes longer = ExeFileTestNoise(900, 9);
    EXPECT_TRUE(FileWrite(rewrite, longer.data(), uint32_t(longer.size())));
    EXPECT_EQ(LockAll(rewrite), longer);
    HandleRelease(rewrite);
    // Releasing the handle does not mean the data is on disk yet. Raw access has to wait until the
    // connection is gone, or it could see the old 700 bytes or a partial rewrite.
    EXPECT_TRUE(ExeFileTestClosed(plainPath));
    EXPECT_EQ(m_dir.Read("plain.bin"), longer);
}

TEST_F(FileTest, MissingEntriesAndPathsReportErrorCodes) {
    uint32_t error = 0;
    EXPECT_EQ(FileOpenId(0x77, FILE_OPEN_READ, &error), nullptr);
    EXPECT_EQ(error, uint32_t(EXE_ERROR_NOT_FOUND));
    EXPECT_EQ(FileOpen(m_dir.Path("none.txt").c_str(), FILE_OPEN_READ, &error), nullptr);
    EXPECT_EQ(error, uint32_t(EXE_ERROR_NOT_FOUND));
    // Read or write: an absent entry still opens, to be written.
    HFile both = FileOpenId(0x77, FILE_OPEN_READ | FILE_OPEN_WRITE, &error);
    ASSERT_NE(both, nullptr);
    uint8_t byte = 5;
    EXPECT_TRUE(FileWrite(both, &byte, 1));
    HandleRelease(both);
    EXPECT_EQ(FileIdExists(nullptr, 0x77, 0), 1);

    // The nines make it visible that a failed query still sets both outputs to zero. Id 0x78 is
    // the direct neighbour of the 0x77 just written, so a near miss must not count as a match.
    uint32_t lowest = 9, highest = 9;
    EXPECT_EQ(FileGetIdRange(nullptr, 0x78, &lowest, &highest), 0);
    EXPECT_EQ(lowest, 0u);
    EXPECT_EQ(highest, 0u);
    std::u16string entryPath = PseudoPath(0x77);
    EXPECT_EQ(FileDelete(entryPath.c_str(), &error), 1);
    EXPECT_EQ(FileDelete(entryPath.c_str(), &error), 0);
    EXPECT_EQ(error, uint32_t(EXE_ERROR_NOT_FOUND));
    // The fixture still holds the archive open, so deleting its file is refused as a sharing
    // conflict.
    EXPECT_EQ(FileDelete(m_archivePath.c_str(), &error), 0);
    EXPECT_EQ(error, uint32_t(EXE_ERROR_SHARING));
}

TEST_F(FileTest, TextLocksComeBackAsWideText) {
    m_dir.Write("t.txt", Bytes{0xFE, 0xFF, 0x00, 0x41});
    HFile file = FileOpen(m_dir.Path("t.txt").c_str(), FILE_OPEN_READ, nullptr);
    ASSERT_NE(file, nullptr);
    uint32_t bytes = 0;
    const char16_t* text = FileLockText(file, &bytes);
    EXPECT_EQ(std::u16string(text), u"\uFEFFA");
    // Two units of two bytes, the mark and 'A'; the terminator that the string above relies on is
    // not counted.
    EXPECT_EQ(bytes, 4u);
    FileUnlock(file, text);
    HandleRelease(file);
}

TEST_F(FileTest, EntriesOutliveTheirArchiveHandle) {
    Bytes data = ExeFileTestRuns(100);
    HFile file = FileOpenId(0x10, FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(FileWrite(file, data.data(), uint32_t(data.size())));
    HandleRelease(m_archive);   // also clears the default once the object goes
    // Keeps TearDown from releasing the handle a second time; it still checks that the path
    // closes.
    m_archive = nullptr;
    // The entry's handle alone now keeps the archive's connection alive. Releasing it below must
    // drop the last reference, or TearDown's check fails.
    EXPECT_EQ(LockAll(file), data);
    HandleRelease(file);
}

// The double of base/testing, set for one scope.
struct CTestFilesSet {
    // Tying the double to a scope removes it even when a failed ASSERT returns early, so it cannot
    // answer the opens of later tests.
    CTestFilesSet() { TestFilesInstall(); }
    ~CTestFilesSet() { TestFilesRemove(); }
};

TEST_F(FileTest, ADoubleAnswersTheReadOpensWhileSet) {
    m_dir.Write("plain.bin", Bytes{9});
    const std::u16string plainPath = m_dir.Path("plain.bin"), entryPath = PseudoPath(0x10);
    {
        CTestFilesSet set;
        TestFilesAdd(u"held.bin", {1, 2, 3}, 2);
        uint32_t error = 99;
        HFile file = FileOpen(u"held.bin", FILE_OPEN_READ, &error);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(error, 0u);
        // The 2 given to TestFilesAdd is the number of polls answered with not ready: two zeros,
        // then 1.
        EXPECT_EQ(FileIsReady(file), 0);
        EXPECT_EQ(FileIsReady(file), 0);
        EXPECT_EQ(FileIsReady(file), 1);
        EXPECT_EQ(LockAll(file), (Bytes{1, 2, 3}));
        EXPECT_EQ(FileGetTime(file), 0u);
        EXPECT_EQ(TestFilesOpenNow(), 1u);
        HandleRelease(file);
        EXPECT_EQ(TestFilesOpenNow(), 0u);
        // What the double lacks is missing, on disk and in the archive alike...
        for (const std::u16string& path : {plainPath, entryPath}) {
            EXPECT_EQ(FileOpen(path.c_str(), FILE_OPEN_READ, &error), nullptr);
            EXPECT_EQ(error, uint32_t(EXE_ERROR_NOT_FOUND));
            // The double counts an open it refuses, too. The count for entryPath is still 1 after
            // the write below, which shows that opens for writing bypass the double.
            EXPECT_EQ(TestFilesOpenCount(path), 1u);
        }
        // ...while an open for writing still reaches them.
        HFile writer = FileOpen(entryPath.c_str(), FILE_OPEN_WRITE, nullptr);
        ASSERT_NE(writer, nullptr);
        const uint8_t byte = 7;
        EXPECT_TRUE(FileWrite(writer, &byte, 1));
        HandleRelease(writer);
        EXPECT_EQ(TestFilesOpenCount(entryPath), 1u);
    }
    // With the double gone, reads reach the real files again: the untouched 9 on disk, and the 7
    // written to the archive while the double was set.
    for (const auto& [path, want] :
         {std::pair{plainPath, Bytes{9}}, std::pair{entryPath, Bytes{7}}}) {
        HFile file = FileOpen(path.c_str(), FILE_OPEN_READ, nullptr);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(LockAll(file), want);
        HandleRelease(file);
    }
}

using FileDeathTest = FileTest;

TEST_F(FileDeathTest, MisuseIsAnInvariantViolation) {
    // This style runs the statement in a newly started process instead of a bare fork, which
    // matters in a program with worker threads. An empty pattern matches any output, so those
    // cases check only that the process dies.
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    uint8_t byte = 0;
    EXPECT_DEATH(
        {
            HFile file = FileOpenId(0x10, FILE_OPEN_WRITE, nullptr);
            uint32_t bytes;
            (void)FileLock(file, &bytes);
        },
        "");
    // The entry is written first so that there is content to lock; it is the release with the lock
    // outstanding that must end the process.
    EXPECT_DEATH(
        {
            HFile file = FileOpenId(0x10, FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr);
            (void)FileWrite(file, &byte, 1);
            uint32_t bytes;
            (void)FileLock(file, &bytes);
            HandleRelease(file);   // a locked buffer is still out
        },
        "");
    EXPECT_DEATH((void)FileOpenArchive(u"\u0100\u0100", FILE_OPEN_READ, nullptr, nullptr), "");
    EXPECT_DEATH(
        {
            CTestFilesSet set;
            TestFilesAdd(u"held.bin", {1});
            HFile file = FileOpen(u"held.bin", FILE_OPEN_READ, nullptr);
            uint32_t bytes;
            (void)FileLock(file, &bytes);
            HandleRelease(file);   // a locked buffer is still out
        },
        "");
    // Text locks are not supported on the double. The pattern names the expected check, so dying
    // for another reason fails the test.
    EXPECT_DEATH(
        {
            CTestFilesSet set;
            TestFilesAdd(u"held.txt", {'a'});
            HFile file = FileOpen(u"held.txt", FILE_OPEN_READ, nullptr);
            uint32_t bytes;
            (void)FileLockText(file, &bytes);
        },
        "!m_double");
}

// Uses no fixture, so nothing sets a default archive, and the child process starts without one
// left by an earlier test.
TEST(FileNoArchiveDeathTest, PseudoPathsNeedADefaultArchive) {
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    char16_t path[3];
    BuildArchiveFilePath(5, path);
    EXPECT_DEATH((void)FileOpen(path, FILE_OPEN_READ, nullptr), "");
}
}   // namespace
