// Helpers shared by the executive's tests: a scratch folder in Windows form, a log recorder, a
// manual clock and a bounded wait for work done on other threads.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <random>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/os/win32/exe/ExeInt.h"
#include "platform/win32/Win32Clock.h"
#include "platform/win32/Win32Event.h"
#include "platform/win32/Win32Fs.h"

// Waits (in real time, bounded) until pred holds; false when it never did.
template <typename Pred>
bool ExeTestWaitUntil(Pred pred) {
    for (int i = 0; i < 20000; ++i) {
        if (pred())
            return true;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return pred();
}

class CExeTestLog {
public:
    CExeTestLog() {
        Lines().clear();
        ExeSetLogHook(Record);
    }
    ~CExeTestLog() { ExeSetLogHook(nullptr); }
    std::vector<std::string> Get() {
        std::lock_guard<std::mutex> guard(Lock());
        return Lines();
    }

private:
    static std::mutex& Lock() {
        static std::mutex lock;
        return lock;
    }
    static std::vector<std::string>& Lines() {
        static std::vector<std::string> lines;
        return lines;
    }
    static void Record(uint32_t, const char* text) {
        std::lock_guard<std::mutex> guard(Lock());
        Lines().push_back(text);
    }
};

// Holds the process clock while alive; Advance also wakes every timed wait to look at it.
class CExeTestClock {
public:
    CExeTestClock() { Win32ClockSetManual(&m_now); }
    ~CExeTestClock() {
        Win32ClockSetManual(nullptr);
        Win32EventKickTimedWaits();
    }
    void Advance(uint64_t ms) {
        m_now += ms;
        Win32EventKickTimedWaits();
    }
    // Moves the clock so that ExeTimeGetMs reads exactly ms.
    void SetExeMs(uint32_t ms) {
        m_now += uint32_t(ms - ExeTimeGetMs());
        Win32EventKickTimedWaits();
    }

private:
    uint64_t m_now = 5000000;
};

// A scratch folder, removed again at the end of the test.
class CExeTestDir {
public:
    CExeTestDir() {
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        m_dir = std::filesystem::temp_directory_path() /
                (std::string("qv-exe-") + info->test_suite_name() + "-" + info->name() + "-" +
                 std::to_string(std::random_device{}()));
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
    }
    ~CExeTestDir() { std::filesystem::remove_all(m_dir); }
    std::u16string Path(const char* name) const {
        char16_t path[WIN32_MAX_PATH];
        EXPECT_TRUE(Win32PathFromPosix((m_dir / name).c_str(), path, WIN32_MAX_PATH));
        return path;
    }
    std::filesystem::path Posix(const char* name) const { return m_dir / name; }

private:
    std::filesystem::path m_dir;
};
