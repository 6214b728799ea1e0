#include <gtest/gtest.h>

#include <csignal>

#include "platform/win32/Win32Signal.h"

// With the handlers in place the process goes on; each signal is a quit request the pump takes
// once, and signals that come before it takes one are that one request.
TEST(Win32Signal, TerminationAndInterruptBecomeOneQuitRequest) {
    Win32SignalInstallQuit();
    EXPECT_FALSE(Win32SignalTakeQuit());
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        ASSERT_EQ(raise(signal), 0);
        EXPECT_TRUE(Win32SignalTakeQuit());
        EXPECT_FALSE(Win32SignalTakeQuit());
    }
    ASSERT_EQ(raise(SIGTERM), 0);
    ASSERT_EQ(raise(SIGINT), 0);
    EXPECT_TRUE(Win32SignalTakeQuit());
    EXPECT_FALSE(Win32SignalTakeQuit());

    ASSERT_EQ(raise(SIGTERM), 0);
    Win32SignalRemoveQuit();   // a request left pending goes with the handlers
    EXPECT_FALSE(Win32SignalTakeQuit());
    EXPECT_EXIT(raise(SIGTERM), testing::KilledBySignal(SIGTERM), "");
}
