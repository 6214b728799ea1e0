/*
 * Exercises the executive's smaller services: error translation, the function table, the checks
 * that end the process, and the millisecond and high-resolution clocks. The tests set their inputs
 * by hand: the last Win32 error, a test clock and a counter variable decide the expected results.
 * The clock tests start just below the 32-bit wrap, so their sums are modulo 2^32. Calls that must
 * kill the process run in a child, and the parent only matches the child's error output.
 */
#include "base/os/win32/exe/Exe.h"

#include <gtest/gtest.h>

#include "base/os/win32/exe/tests/ExeTestUtil.h"
#include "platform/win32/Win32Error.h"

TEST(ExeTranslateError, MapsOsErrorsToExecutiveCodesAndLogsTheUnexpected) {
    struct Case {
        uint32_t osError, code;
        bool logged;
    };
    const Case cases[] = {
        {WIN32_ERROR_SUCCESS, EXE_ERROR_NONE, false},
        {WIN32_ERROR_FILE_NOT_FOUND, EXE_ERROR_NOT_FOUND, false},
        {WIN32_ERROR_PATH_NOT_FOUND, EXE_ERROR_BAD_PATH, false},
        {53, EXE_ERROR_BAD_PATH, false},   // bad network path
        {67, EXE_ERROR_BAD_PATH, false},   // bad network name
        {WIN32_ERROR_INVALID_NAME, EXE_ERROR_BAD_PATH, false},
        {1231, EXE_ERROR_BAD_PATH, false},
        {1232, EXE_ERROR_BAD_PATH, false},
        {1351, EXE_ERROR_BAD_PATH, false},
        {WIN32_ERROR_ACCESS_DENIED, EXE_ERROR_ACCESS, false},
        {WIN32_ERROR_FILE_EXISTS, EXE_ERROR_ACCESS, false},
        {WIN32_ERROR_ALREADY_EXISTS, EXE_ERROR_ACCESS, false},
        {WIN32_ERROR_SHARING_VIOLATION, EXE_ERROR_SHARING, false},
        {WIN32_ERROR_GEN_FAILURE, EXE_ERROR_BAD_PATH, true},
        {WIN32_ERROR_DISK_FULL, EXE_ERROR_BAD_PATH, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "os error " << c.osError);
        // A fresh log for each case: the last two cases both log, and each must find just its own
        // line.
        CExeTestLog log;
        Win32SetLastError(c.osError);
        EXPECT_EQ(ExeTranslateError(), c.code);
        std::vector<std::string> lines = log.Get();
        if (c.logged) {
            char want[64];
            // With %#x the code appears in hex with its prefix: a general failure, 31, reads as
            // [0x1f].
            snprintf(want, sizeof(want), "Unexpected Win32 error [%#x]", c.osError);
            EXPECT_EQ(lines, std::vector<std::string>{want});
        } else {
            EXPECT_TRUE(lines.empty());
        }
    }
}

TEST(ExeApi, TableSlotsAndCounters) {
    const ExeApi& api = ExeGetApi();
    EXPECT_EQ(api.constantOne(), 1u);
    EXPECT_EQ(api.constantZero(), 0u);
    api.noOp25();
    void* block = api.allocBuffer(64);
    ASSERT_NE(block, nullptr);
    api.freeBuffer(block);
    // Holds only while no lookup is in flight; the address lookup tests wait in their teardown
    // until this counter is back at its old value.
    EXPECT_EQ(ExeGetPerfCounter(IOPERF_LOOKUPS_PENDING), 0u);
}

TEST(ExeApiDeathTest, UnbuiltSlotsAndBadArgumentsEndTheProcess) {
    // The threadsafe style starts the child as a new run of the program instead of going on from a
    // bare fork, which matters once worker threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(ExeGetApi().notImplemented(), "Not implemented");
    EXPECT_DEATH(ExeGetApi().socketSetNotifyProc(), "SocketSetNotifyProc");
    // The first index past the last counter must already fail.
    EXPECT_DEATH(ExeGetPerfCounter(NUM_IOPERF_COUNTERS), "id < NUM_IOPERF_COUNTERS");
    EXPECT_DEATH(ExeFatal("WSA version %#x", 0x202u), "WSA version 0x202");
}

static void ExeTestNotify(ExeFile*, uint32_t, ExeIoRecord*, uintptr_t*) {}

TEST(ExeFileOpenDeathTest, RejectsPathsThatAreNotFull) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    uint32_t error;
    // None of these equals its own full form: C:\a\..\b shortens to C:\b, and C:name depends on
    // the drive's current directory.
    for (const char16_t* path : {u"relative\\name", u"\\rooted\\name", u"C:name", u"C:\\a\\..\\b",
                                 u"C:\\a\\.\\b", u"C:\\a\\\\b", u"C:/a/b"}) {
        EXPECT_DEATH((void)ExeFileOpen(path, ExeTestNotify, &error, 0, 0, nullptr, nullptr),
                     "StrCmpI");
    }
}

TEST(ExeTimeGetMs, ComparesBySignedDifferenceAcrossTheWrap) {
    CExeTestClock clock;
    clock.SetExeMs(0xFFFFFFF0u);
    uint32_t before = ExeTimeGetMs();
    EXPECT_EQ(before, 0xFFFFFFF0u);
    clock.Advance(0x20);
    uint32_t after = ExeTimeGetMs();
    // 0xFFFFFFF0 + 0x20 passes 2^32 and leaves 0x10; subtracting modulo 2^32 gives the 0x20 back.
    EXPECT_EQ(after, 0x10u);
    EXPECT_EQ(ExeTimeDiff(after, before), 0x20);
    EXPECT_EQ(ExeTimeDiff(before, after), -0x20);
    EXPECT_LT(after, before);   // magnitude is wrong across the wrap; the difference is right
}

// The counter and the millisecond clock agree, then the counter jumps back: the result follows
// the millisecond clock but never returns a value below one already given.
TEST(ExeHiResClock, FollowsTheCounterWhileTheClocksAgreeAndNeverGoesBack) {
    CExeTestClock clock;
    clock.SetExeMs(0xFFFFFF00u);   // the wrap falls inside the test
    uint64_t counter = 1000000;
    // The counter is read through this pointer, so adding to the variable moves time.
    ExeHiResSetCounter(&counter, 1000000);   // microseconds
    ExeHiResClock hiRes;
    hiRes.Init();
    counter += 150500;   // 150.5 ms on the counter
    clock.Advance(150);
    // The half millisecond is dropped: 150.5 reads as 150.
    EXPECT_EQ(hiRes.Read(), 0xFFFFFF00u + 150);
    counter += 1000000;
    clock.Advance(1000);
    uint32_t agreed = hiRes.Read();
    EXPECT_EQ(agreed, uint32_t(0xFFFFFF00u + 1150));
    // The counter stalls while the clock goes on: they disagree by more than 100 ms.
    clock.Advance(500);
    // The counter stands at 1150.5 ms and the clock at 1650, so the clock's value is taken.
    EXPECT_EQ(hiRes.Read(), uint32_t(0xFFFFFF00u + 1650));
    // The millisecond clock jumps back: the last result holds.
    clock.Advance(uint64_t(-300));
    counter += 5000000;
    uint32_t held = hiRes.Read();
    // The clock is now at 1350 and the counter at 6150.5; only the lower bound of 1650 is checked.
    EXPECT_GE(ExeTimeDiff(held, 0xFFFFFF00u + 1650), 0);
    // Takes back the pointer to the local counter before its stack frame ends.
    ExeHiResSetCounter(nullptr, 0);
}
