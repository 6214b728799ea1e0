/*
 * Exercises the file layer through real files in a scratch folder: opening and its errors, share
 * modes between two handles, positioned reads and writes, and forced failures. The fixture makes
 * an empty folder before a test and removes it afterwards, and its helper turns a plain name into
 * the UTF-16 path the calls take. Failed calls report through the last-error value, so that is
 * read straight after the call being checked.
 */
#include "platform/win32/Win32File.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/win32/Win32Error.h"
#include "platform/win32/Win32Fs.h"

namespace {
class Win32FileTest : public testing::Test {
protected:
    void SetUp() override {
        // The test's own name is part of the folder, so tests of this fixture do not see each
        // other's files.
        m_dir = std::filesystem::temp_directory_path() /
                (std::string("qv-win32file-") +
                 testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an aborted earlier run may have left; a leftover "a" would make the
        // WIN32_CREATE_NEW open fail.
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    // Returns a temporary string, so Path(x).c_str() is valid only until the end of the full
    // expression it stands in; do not keep the pointer.
    std::u16string Path(const char* name) {
        char16_t path[WIN32_MAX_PATH];
        EXPECT_TRUE(Win32PathFromPosix((m_dir / name).c_str(), path, WIN32_MAX_PATH));
        return path;
    }

    std::filesystem::path m_dir;
};
}   // namespace

TEST_F(Win32FileTest, OpenErrorsNameTheMissingPartOrTheExistingFile) {
    EXPECT_EQ(
        Win32FileCreate(Path("missing").c_str(), WIN32_GENERIC_READ, 0, WIN32_OPEN_EXISTING, 0),
        nullptr);
    EXPECT_EQ(Win32GetLastError(), WIN32_ERROR_FILE_NOT_FOUND);
    // Here the parent folder is missing rather than the file, which has to give a different code.
    EXPECT_EQ(
        Win32FileCreate(Path("nofolder\\x").c_str(), WIN32_GENERIC_READ, 0, WIN32_OPEN_EXISTING, 0),
        nullptr);
    EXPECT_EQ(Win32GetLastError(), WIN32_ERROR_PATH_NOT_FOUND);
    Win32File* created =
        Win32FileCreate(Path("a").c_str(), WIN32_GENERIC_WRITE, 0, WIN32_CREATE_NEW, 0);
    ASSERT_NE(created, nullptr);
    // Closed first, so the next open can fail only because the file exists, not because a handle
    // with share mode 0 is still open.
    Win32FileClose(created);
    EXPECT_EQ(Win32FileCreate(Path("a").c_str(), WIN32_GENERIC_WRITE, 0, WIN32_CREATE_NEW, 0),
              nullptr);
    EXPECT_EQ(Win32GetLastError(), WIN32_ERROR_FILE_EXISTS);
}

TEST_F(Win32FileTest, ShareModesConflictBetweenOpensOfOneFile) {
    const uint32_t rw = WIN32_GENERIC_READ | WIN32_GENERIC_WRITE;
    struct Case {
        uint32_t firstShare, secondAccess, secondShare;
        bool secondOpens;
    };
    // The first open takes read and write access with firstShare. Sharing read alone turns away a
    // second open that also wants to write; sharing both lets it in.
    const Case cases[] = {
        {0, WIN32_GENERIC_READ, WIN32_FILE_SHARE_READ, false},                      // exclusive
        {WIN32_FILE_SHARE_READ, WIN32_GENERIC_READ, WIN32_FILE_SHARE_READ, true},   // two readers
        {WIN32_FILE_SHARE_READ, rw, 0, false},
        {WIN32_FILE_SHARE_READ | WIN32_FILE_SHARE_WRITE, rw, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "share " << c.firstShare << "/" << c.secondShare);
        // The first round creates the file and later rounds reopen it, which is why each round
        // closes its handles before the next.
        Win32File* first =
            Win32FileCreate(Path("s").c_str(), rw, c.firstShare, WIN32_OPEN_ALWAYS, 0);
        ASSERT_NE(first, nullptr);
        Win32File* second = Win32FileCreate(Path("s").c_str(), c.secondAccess, c.secondShare,
                                            WIN32_OPEN_EXISTING, 0);
        EXPECT_EQ(second != nullptr, c.secondOpens);
        if (second)
            Win32FileClose(second);
        else
            EXPECT_EQ(Win32GetLastError(), WIN32_ERROR_SHARING_VIOLATION);
        Win32FileClose(first);
    }
}

TEST_F(Win32FileTest, PositionedIoSizeTruncateAndTime) {
    Win32File* file = Win32FileCreate(Path("io").c_str(), WIN32_GENERIC_READ | WIN32_GENERIC_WRITE,
                                      0, WIN32_CREATE_ALWAYS, 0);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(Win32FileIsDisk(file));
    uint32_t done = 0;
    // Four bytes at offset 6 of an empty file end at 10, so the size must include the unwritten
    // gap. Reading from 8 then finds only the last two, "cd".
    ASSERT_TRUE(Win32FileWriteAt(file, 6, "abcd", 4, &done));
    EXPECT_EQ(done, 4u);
    uint64_t size = 0;
    ASSERT_TRUE(Win32FileGetSize(file, &size));
    EXPECT_EQ(size, 10u);
    char buffer[16] = {};
    ASSERT_TRUE(Win32FileReadAt(file, 8, buffer, sizeof(buffer), &done));
    EXPECT_EQ(done, 2u);   // short at the end of the file
    EXPECT_EQ(std::string(buffer, 2), "cd");
    ASSERT_TRUE(Win32FileSetEnd(file, 7));
    ASSERT_TRUE(Win32FileGetSize(file, &size));
    EXPECT_EQ(size, 7u);
    EXPECT_TRUE(Win32FileFlush(file));
    // The added 1234500 units are 0.12345 s, so a time kept in whole seconds would not compare
    // equal.
    const uint64_t time = 132000000000000000ull + 1234500;   // 100-ns units, a 2019 date
    ASSERT_TRUE(Win32FileSetTime(file, time));
    uint64_t read = 0;
    ASSERT_TRUE(Win32FileGetTime(file, &read));
    EXPECT_EQ(read, time);
    Win32FileClose(file);
}

TEST_F(Win32FileTest, InjectedErrorsFailWithTheirWindowsCode) {
    Win32File* file = Win32FileCreate(Path("f").c_str(), WIN32_GENERIC_READ | WIN32_GENERIC_WRITE,
                                      0, WIN32_CREATE_ALWAYS, 0);
    ASSERT_NE(file, nullptr);
    // Starts non-zero so the later check proves that a failed write sets the count to 0.
    uint32_t done = 7;
    // The flag picks the direction, false for writes and true for reads. No file is named, so an
    // error has to be cleared with 0 before other I/O is expected to work.
    Win32FileInjectError(false, ENOSPC);
    EXPECT_FALSE(Win32FileWriteAt(file, 0, "x", 1, &done));
    EXPECT_EQ(Win32GetLastError(), WIN32_ERROR_DISK_FULL);
    EXPECT_EQ(done, 0u);
    Win32FileInjectError(false, 0);
    Win32FileInjectError(true, EIO);
    char byte;
    EXPECT_FALSE(Win32FileReadAt(file, 0, &byte, 1, &done));
    Win32FileInjectError(true, 0);
    // The only write failed, so the file is empty: reading at its end is a success, not an error.
    EXPECT_TRUE(Win32FileReadAt(file, 0, &byte, 1, &done));
    Win32FileClose(file);
}
