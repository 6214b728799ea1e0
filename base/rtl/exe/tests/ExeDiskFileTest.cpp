/*
 * Drives the disk-file layer directly and compares what its locks return with what raw access sees
 * in a scratch folder. Reads and writes may finish on workers, so tests wait for quiet before they
 * look at the disk. Closing a file means releasing the reference and then waiting until its path
 * has no connection; a name can be reused only after that, since opening a connected path shares
 * the old object.
 */
#include "base/rtl/exe/ExeFile.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "base/rtl/exe/tests/ExeFileTestUtil.h"

namespace {
using Bytes = std::vector<uint8_t>;

// Copies the bytes out before the unlock, as the buffer is only good while locked. The count
// starts at 99 so that one left unset does not pass for an empty file.
Bytes LockAll(ExeDiskFile* file) {
    uint32_t bytes = 99;
    auto* data = static_cast<uint8_t*>(ExeDiskFileLock(file, &bytes));
    Bytes result(data, data + bytes);
    ExeDataUnlock(data);
    return result;
}

class ExeDiskFileTest : public testing::Test {
protected:
    ExeDiskFile* Open(const char* name, uint32_t flags, uint32_t* error = nullptr) {
        uint32_t localError = 99;
        return ExeDiskFileOpen(m_dir.Path(name).c_str(), flags, error ? error : &localError);
    }
    void Close(ExeDiskFile* file, const char* name) {
        ASSERT_TRUE(ExeFileTestWait(ExeFileTestQuiet));
        ExeDiskFileRelease(file);
        ASSERT_TRUE(ExeFileTestClosed(m_dir.Path(name)));
    }

    CExeFileTestDir m_dir;
};

TEST_F(ExeDiskFileTest, ContentIsReadWholeAndSharedByLaterOpens) {
    Bytes content = ExeFileTestNoise(70000, 5);
    m_dir.Write("a.bin", content);
    m_dir.Write("empty.bin", {});
    ExeDiskFile* file = Open("a.bin", FILE_OPEN_READ);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(LockAll(file), content);
    // A second open yields the same object with one more reference, so it needs its own release,
    // and the first must stay usable after it.
    ExeDiskFile* again = Open("a.bin", FILE_OPEN_READ);
    EXPECT_EQ(again, file);
    ExeDiskFileRelease(again);
    EXPECT_NE(ExeDiskFileGetTime(file), 0u);
    Close(file, "a.bin");

    ExeDiskFile* empty = Open("empty.bin", FILE_OPEN_READ);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(ExeDiskFileIsReady(empty), 1);
    EXPECT_TRUE(LockAll(empty).empty());
    Close(empty, "empty.bin");

    uint32_t error = 0;
    EXPECT_EQ(Open("missing.bin", FILE_OPEN_READ, &error), nullptr);
    EXPECT_EQ(error, uint32_t(EXE_ERROR_NOT_FOUND));
}

TEST_F(ExeDiskFileTest, RewritesEndWithTheNewContentAndTrimTheFile) {
    struct Case {
        const char* name;
        uint32_t oldBytes, newBytes;
        bool safe;
        uint64_t sizeWhileOpen;   // the file's length once the writes are done, before close
    };
    const Case cases[] = {
        {"grow safely", 100, 150, true, 150},
        {"grow from nothing", 0, 80, true, 80},
        {"shrink safely: truncated at once", 150, 100, true, 100},
        {"shrink to nothing safely", 150, 0, true, 0},
        {"shrink plainly: trimmed at close", 150, 100, false, 150},
        {"same length", 120, 120, true, 120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Seeds 1 and 2 give different bytes, so even the 120-to-120 case shows whether the
        // rewrite reached the disk.
        m_dir.Write("f.bin", ExeFileTestNoise(c.oldBytes, 1));
        ExeDiskFile* file = Open("f.bin", FILE_OPEN_READ | FILE_OPEN_WRITE);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(LockAll(file), ExeFileTestNoise(c.oldBytes, 1));
        Bytes next = ExeFileTestNoise(c.newBytes, 2);
        ExeDiskFileWrite(file, next.data(), c.newBytes, c.safe);
        EXPECT_EQ(LockAll(file), next);   // the new content at once
        ASSERT_TRUE(ExeFileTestWait(ExeFileTestQuiet));
        // Shrinking 150 to 100 plainly still shows 150 bytes here; only the read after Close finds
        // exactly 100.
        EXPECT_EQ(m_dir.Size("f.bin"), c.sizeWhileOpen);
        Close(file, "f.bin");
        EXPECT_EQ(m_dir.Read("f.bin"), next);
    }
}

TEST_F(ExeDiskFileTest, SafeGrowthKeepsTheOldBytesUntilTheTailIsOnDisk) {
    // With every write failing, the first one issued is the tail: the old bytes survive intact.
    Bytes old = ExeFileTestNoise(100, 3);
    m_dir.Write("f.bin", old);
    ExeDiskFile* file = Open("f.bin", FILE_OPEN_READ | FILE_OPEN_WRITE);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(LockAll(file), old);
    Bytes next = ExeFileTestNoise(150, 4);
    {
        CExeFileTestInject inject(false, EIO);
        ExeDiskFileWrite(file, next.data(), 150, true);
        // The wait belongs inside the injector's scope: a queued write that ran after it could
        // succeed. Bytes 100 to 149 are the tail, tried before the first 100 are overwritten.
        ASSERT_TRUE(ExeFileTestWait(ExeFileTestQuiet));
    }
    EXPECT_EQ(m_dir.Read("f.bin"), old);
    ExeDiskFileWrite(file, next.data(), 150, true);
    Close(file, "f.bin");
    EXPECT_EQ(m_dir.Read("f.bin"), next);
}

TEST_F(ExeDiskFileTest, DeleteRefusesFilesThisProgramHasOpen) {
    m_dir.Write("d.bin", Bytes{1});
    ExeDiskFile* file = Open("d.bin", FILE_OPEN_READ);
    ASSERT_NE(file, nullptr);
    uint32_t error = 0;
    EXPECT_EQ(ExeDiskFileDelete(m_dir.Path("d.bin").c_str(), &error), 0);
    EXPECT_EQ(error, uint32_t(EXE_ERROR_SHARING));
    EXPECT_TRUE(std::filesystem::exists(m_dir.Posix("d.bin")));
    Close(file, "d.bin");
    EXPECT_EQ(ExeDiskFileDelete(m_dir.Path("d.bin").c_str(), &error), 1);
    EXPECT_FALSE(std::filesystem::exists(m_dir.Posix("d.bin")));
    // Deleting a missing disk file gives the access code, not the not-found code that opening one
    // gives.
    EXPECT_EQ(ExeDiskFileDelete(m_dir.Path("d.bin").c_str(), &error), 0);
    EXPECT_EQ(error, uint32_t(EXE_ERROR_ACCESS));
}

TEST_F(ExeDiskFileTest, FilesTooLargeToHoldOrUnreadableFailSoundly) {
    { std::ofstream create(m_dir.Posix("big.bin")); }
    // 2^32 bytes is one more than a uint32_t length can hold.
    std::filesystem::resize_file(m_dir.Posix("big.bin"), uint64_t(1) << 32);   // sparse
    uint32_t error = 0;
    EXPECT_EQ(Open("big.bin", FILE_OPEN_READ, &error), nullptr);
    EXPECT_EQ(error, uint32_t(EXE_ERROR_BAD_PATH));
    EXPECT_TRUE(ExeFileTestClosed(m_dir.Path("big.bin")));

    m_dir.Write("r.bin", ExeFileTestNoise(500, 6));
    // Set before the open, so the read fails whenever it runs. The open still succeeds; the
    // failure shows only as an empty lock.
    CExeFileTestInject inject(true, EIO);
    ExeDiskFile* file = Open("r.bin", FILE_OPEN_READ);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(LockAll(file).empty());
    Close(file, "r.bin");
}

TEST_F(ExeDiskFileTest, TextComesBackAsUtf16WithItsMark) {
    struct Case {
        const char* name;
        Bytes data;
        std::u16string want;   // mark included
    };
    const Case cases[] = {
        {"little-endian kept", Bytes{0xFF, 0xFE, 'H', 0, 'i', 0}, u"\uFEFFHi"},
        {"big-endian swapped", Bytes{0xFE, 0xFF, 0, 0x41}, u"\uFEFFA"},
        {"ANSI widened", Bytes{'a', 0xE9, 0x80}, u"\uFEFFa\u00E9\u20AC"},
        {"ANSI stops at NUL", Bytes{'a', 0, 'b'}, u"\uFEFFa"},
        {"empty", Bytes{}, u"\uFEFF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_dir.Write("t.txt", c.data);
        ExeDiskFile* file = Open("t.txt", FILE_OPEN_READ);
        ASSERT_NE(file, nullptr);
        uint32_t bytes = 0;
        void* data = ExeDiskFileLock(file, &bytes);
        uint32_t textBytes = 0;
        const char16_t* text = ExeDataToWideText(data, bytes, &textBytes);
        EXPECT_EQ(std::u16string(text), c.want);
        // In these cases only marked text starts with 0xFE or 0xFF. ANSI input counts two bytes
        // for each byte plus two for the mark: three bytes give 8, even for 'a', 0, 'b', whose
        // string ends after 'a'.
        bool ansi = c.data.size() < 2 || c.data[0] < 0xFE;
        EXPECT_EQ(textBytes, ansi ? 2 * c.data.size() + 2 : c.data.size());
        // The converted text stands in for the locked buffer, so this one unlock answers the one
        // lock above.
        ExeDataUnlock(text);
        Close(file, "t.txt");
    }
}
}   // namespace
