// base/testing/Testing.h: what the test programs share: a scratch folder with its Z: path, a
// bounded wait for work done on other threads, and a capture of the executive's log lines. Test
// programs only; every helper may be used from the test's own thread.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/rtl/File.h"

// The text's code units cut to 8 bits (ASCII test texts), for messages and comparisons; null gives
// an empty string.
inline std::string TestNarrow(const char16_t* text) {
    std::string narrow;
    for (; text && *text; ++text)
        narrow.push_back(char(*text));
    return narrow;
}

// A Linux path in the program's Windows form: "/tmp/a" is "Z:\tmp\a".
std::u16string TestWinPath(const std::filesystem::path& posix);

// Waits (in real time, at most about ten seconds) until pred holds; false when it never did.
template <typename Pred>
bool TestWaitUntil(Pred pred) {
    for (int i = 0; i < 20000; ++i) {
        if (pred())
            return true;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return pred();
}

// A scratch folder of the running test, made empty and removed again at the end.
class CTestScratch {
public:
    CTestScratch();
    ~CTestScratch();
    CTestScratch(const CTestScratch&) = delete;
    CTestScratch& operator=(const CTestScratch&) = delete;

    // "Z:\tmp\...\name"
    std::u16string Path(const char* name) const { return TestWinPath(m_dir / name); }
    std::filesystem::path Posix(const char* name) const { return m_dir / name; }
    const std::filesystem::path& Folder() const { return m_dir; }

    std::vector<uint8_t> Read(const char* name) const;
    void Write(const char* name, const std::vector<uint8_t>& bytes) const;
    uint64_t Size(const char* name) const { return std::filesystem::file_size(Posix(name)); }

private:
    std::filesystem::path m_dir;
};

// An archive "Qv.dat" in a scratch folder, opened for reading and writing and made the process's
// default archive while it lives (released, it is no longer the default). Main thread of the test.
class CTestDefaultArchive {
public:
    CTestDefaultArchive();
    ~CTestDefaultArchive();
    CTestDefaultArchive(const CTestDefaultArchive&) = delete;
    CTestDefaultArchive& operator=(const CTestDefaultArchive&) = delete;

    HArchive Get() const { return m_archive; }
    const CTestScratch& Dir() const { return m_dir; }

private:
    CTestScratch m_dir;
    HArchive m_archive = nullptr;
};

// The log lines the reader has not read yet (base/rtl/Log.h's queue), in order.
struct LogQueueReader;
std::vector<std::u16string> TestLogTake(LogQueueReader* reader);

// The log lines written while it lives, through a queue reader of its own.
class CTestLogLines {
public:
    CTestLogLines();
    ~CTestLogLines();
    CTestLogLines(const CTestLogLines&) = delete;
    CTestLogLines& operator=(const CTestLogLines&) = delete;
    std::vector<std::u16string> Take() { return TestLogTake(m_reader); }
    // Takes the lines logged so far: whether one of them holds the (ASCII) text.
    bool TakeHas(const char* text) {
        const std::u16string wide(text, text + std::char_traits<char>::length(text));
        for (const std::u16string& line : Take())
            if (line.find(wide) != std::u16string::npos)
                return true;
        return false;
    }

private:
    LogQueueReader* m_reader;
};

// Records the executive's log lines while alive (one at a time).
class CTestLog {
public:
    CTestLog();
    ~CTestLog();
    CTestLog(const CTestLog&) = delete;
    CTestLog& operator=(const CTestLog&) = delete;
    std::vector<std::string> Get() const;
};
