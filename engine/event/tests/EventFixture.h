// engine/event/tests/EventFixture.h: a context driven step by step from the test thread with a
// manual clock, and a log of what its handlers saw.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/os/win32/OsInputQueue.h"
#include "base/os/win32/exe/ExeTime.h"
#include "engine/event/Event.h"
#include "engine/event/EventTest.h"
#include "platform/win32/Win32Clock.h"

class EventContextTest : public testing::Test {
public:
    static inline uint64_t s_clock = 0;
    static inline uint32_t s_quits = 0;
    static inline std::vector<std::string> s_log;
    static inline std::function<void()> s_onCreate;

    void SetUp() override {
        s_clock = 1000;
        s_quits = 0;
        s_log.clear();
        s_onCreate = nullptr;
        Win32ClockSetManual(&s_clock);
        EventTestSetManualSchedule(true);
        EventTestSetQuitProc([] { ++s_quits; });
        EventTestSetPlayback(false);
        EventTestReset();
        OsInputTestReset();
    }

    void TearDown() override {
        if (EventTestGetContextCount()) {
            EventQuit();
            for (uint32_t i = 0; i < 10 && EventTestGetContextCount(); ++i)
                Step(16, 1 + i % 2);   // whichever worker owns it
        }
        EXPECT_EQ(EventTestGetContextCount(), 0u);
        EventTestSetQuitProc(nullptr);
        EventTestSetManualSchedule(false);
        Win32ClockSetManual(nullptr);
        EventTestReset();
        OsInputTestReset();
    }

    // The executive's clock follows the manual one (from an offset of its own).
    static uint32_t Now() { return ExeTimeGetMs(); }

    // One call of the scheduler after ms on the clock, as worker `worker`.
    static uint32_t Step(uint32_t ms = 16, uint32_t worker = 1) {
        s_clock += ms;
        return EventSchedule(Now(), worker);
    }

    static void Log(const std::string& line) { s_log.push_back(line); }

    static std::vector<std::string> TakeLog() {
        std::vector<std::string> log;
        log.swap(s_log);
        return log;
    }

    // Creates the context; its first step runs the creation handler, which calls s_onCreate.
    static void Create() {
        EventContextCreate(
            [](const EvtHandlerHdr* hdr, const void*) {
                Log("create " + std::to_string(hdr->bytes));
                if (s_onCreate)
                    s_onCreate();
            },
            4, "data", nullptr);
    }
};
