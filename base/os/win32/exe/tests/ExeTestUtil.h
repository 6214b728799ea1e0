// Helpers shared by the executive's tests: a manual clock, and the names they know the shared
// scratch folder, log recorder and bounded wait by.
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
#include "base/testing/Testing.h"
#include "platform/win32/Win32Clock.h"
#include "platform/win32/Win32Event.h"
#include "platform/win32/Win32Fs.h"

// Waits (in real time, bounded) until pred holds; false when it never did.
template <typename Pred>
bool ExeTestWaitUntil(Pred pred) {
    return TestWaitUntil(pred);
}

using CExeTestLog = CTestLog;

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

using CExeTestDir = CTestScratch;
