/*
 * Lets child processes fail in different ways and checks the crash log they leave behind, then
 * tests the bounds of the print functions and the layout of the crash window. In a death test the
 * child calls StartChild first, which points the log at a folder made for this test, and then
 * provokes the failure; the parent matches exit code and error stream, and reads the log from the
 * same folder. Exit handlers must not run after a crash, which a marker file would betray.
 */
#include "base/os/win32/exe/errdump/Err.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/os/win32/OsBasePath.h"
#include "base/os/win32/tests/support/OsHostFake.h"
#include "base/os/win32/exe/errdump/ErrInt.h"
#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "platform/win32/Win32Fs.h"

namespace {

// A fresh base folder per test; the child of a death test makes it its base path, the parent
// reads the crash log the child left there.
class ErrReportDeathTest : public testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        std::filesystem::path dir;
        // create_directory returns false for a folder that already exists, so the loop goes on
        // until the name is new and the folder belongs to this test alone.
        do
            dir = std::filesystem::temp_directory_path() / ("qv-err-" + std::to_string(random()));
        while (!std::filesystem::create_directory(dir));
        m_dir = dir.string();
        ASSERT_TRUE(Win32PathFromPosix(m_dir.c_str(), m_basePath, std::size(m_basePath)));
        // Kept in a static member because the exit handler is a lambda without captures and cannot
        // reach the fixture.
        s_exitMarker = m_dir + "/exit-handler-ran";
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    // In the child: take the folder as base path and keep every later log line for the report.
    void StartChild() const {
        // Static, so that the fake lives on after this function returns and is still there when
        // the report is written.
        static COsHostFake s_host;   // the parent may have fixed its base path before forking
        OsSetBasePath(m_basePath);
        LogQueueCreate(0);
        // The handler leaves a file behind if it runs; the parent looks for that file to tell a
        // plain exit from an immediate end.
        atexit([] { std::ofstream(s_exitMarker) << "ran"; });
    }

    std::string ReadLog() const {
        // Binary mode keeps each "\r\n" as written. If there is no log the result is an empty
        // string, which then fails the searches for expected text.
        std::ifstream file(m_dir + "/Tolmarch.log", std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    // Each text appears, in this order.
    static void ExpectInOrder(const std::string& log, const std::vector<std::string>& texts) {
        // The search goes on behind each match, so a text listed twice must really occur twice. A
        // missing text leaves the position alone, and the later ones are still checked.
        size_t at = 0;
        for (const std::string& text : texts) {
            size_t found = log.find(text, at);
            EXPECT_NE(found, std::string::npos) << "missing after offset " << at << ": " << text;
            if (found != std::string::npos)
                at = found + text.size();
        }
    }

    std::string m_dir;
    char16_t m_basePath[260] = {};
    static std::string s_exitMarker;
};

std::string ErrReportDeathTest::s_exitMarker;

// Volatile, so the compiler cannot work out the conditions in advance and drop the failing
// branches.
volatile int s_one = 1;

// The fault must reach the signal handler as a real one, not as a sanitizer's report.
__attribute__((no_sanitize("address", "undefined"), noinline)) int ReadThrough(volatile int* p) {
    // The volatile access has to be carried out even though no caller uses the value; otherwise
    // the fault could be optimized away.
    return *p;
}

__attribute__((no_sanitize("address", "undefined"), noinline)) void WriteThrough(volatile int* p) {
    *p = 1;
}

__attribute__((no_sanitize("address", "undefined"), noinline)) int Recurse(volatile int* p) {
    // Takes at least 256 bytes in each frame, which uses up the stack quickly.
    volatile int local[64];
    local[0] = *p;
    if (local[0] < 0)   // never: the seed is positive, but the compiler cannot know
        return 0;
    // The next call reads this frame's array and the addition comes after it returns, so the frame
    // must stay on the stack and the recursion cannot turn into a loop.
    return Recurse(local) + local[1];
}

// The constant below this function finds the line of the ASSERT by counting back two from its own,
// so no line may be added between the two.
void FailAssertion() {
    ASSERT(s_one == 2);
}
const int s_failLine = __LINE__ - 2;

}   // namespace

TEST_F(ErrReportDeathTest, FailedAssertionWritesTheWholeReportAndRunsNoExitHandler) {
    EXPECT_EXIT(
        {
            StartChild();
            LogMsg(2, "disk %s", "slow");
            LogMsg(2, "disk %s", "slow");   // a repeat among the last four printed is left out
            LogMsg(1, "server %u gone", 7u);
            LogMsg(2, "disk %s", "slow");
            ErrReportAddSection("Open files", "Qv.dat");
            FailAssertion();
        },
        testing::ExitedWithCode(1), "Assertion: s_one == 2");
    // The error logs are printed newest first: the last "disk slow", then "server 7 gone". The two
    // older "disk slow" lines repeat one already printed and are left out.
    std::string log = ReadLog();
    ExpectInOrder(log,
                  {"*--> Crash <--*\r\n",
                   "Assertion: s_one == 2\r\n"
                   "base/os/win32/exe/errdump/tests/ErrReportTest.cpp(" +
                       std::to_string(s_failLine) + ")\r\n",
                   "App: Qv.exe\r\nBaseAddr: ", "ProgramId: 1\r\nBuild: 37112\r\n", "When: ",
                   "*--> System <--*\r\nName: ", "Processors: ", "OSVersion: ", "*--> Thread 0x",
                   "rip=", "*--> Code <--*\r\n", "*--> Trace <--*\r\nPc:", "*--> Stack <--*\r\n",
                   "*--> Error Logs <--*\r\n", "(2) disk slow\r\n(1) server 7 gone\r\n\r\n",
                   "*--> Open files <--*\r\nQv.dat\r\n"});
    // Searches again from one character past the first match, so a second copy anywhere later in
    // the log is found.
    EXPECT_EQ(log.find("(2) disk slow", log.find("(2) disk slow") + 1), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(s_exitMarker));
}

TEST_F(ErrReportDeathTest, AssertionWithoutFileNamesTheHandler) {
    // Without a file name the report names its own handler but keeps the line number given. The
    // pattern is a regular expression, hence the escaped brackets.
    EXPECT_EXIT(
        {
            StartChild();
            ErrAssertFailed("no file", nullptr, 5);
        },
        testing::ExitedWithCode(1), "base/os/win32/exe/errdump/ederror\\(5\\)");
    EXPECT_NE(ReadLog().find("Assertion: no file\r\nbase/os/win32/exe/errdump/ederror(5)\r\n"),
              std::string::npos);
}

TEST_F(ErrReportDeathTest, CheckEndsTheProcessUnlessRecordingAndReportGoesOn) {
    EXPECT_EXIT(
        {
            StartChild();
            if (!ASSERT_CHECK_TEXT(s_one == 2, "toggleCount <= 32"))
                LogMsg(1, "went on");
        },
        testing::ExitedWithCode(1), "Assertion: toggleCount <= 32");
    // The check ended the child before its body could log the line.
    EXPECT_EQ(ReadLog().find("went on"), std::string::npos);

    // From here on the test's own process is used: in record mode a failed check is counted and
    // returns false instead of ending the program.
    ErrAssertSetRecordMode(true);
    EXPECT_TRUE(ASSERT_CHECK(s_one == 1));
    EXPECT_FALSE(ASSERT_CHECK(s_one == 2));
    EXPECT_FALSE(ASSERT_CHECK_TEXT(false, "title"));
    // Two of the three checks failed; the one that held is not counted.
    EXPECT_EQ(ErrAssertRecordedCount(), 2u);
    EXPECT_STREQ(ErrAssertLastRecorded(), "title");
    // Leaving record mode also clears the count, so the single failure expected further down comes
    // from the report alone.
    ErrAssertSetRecordMode(false);
    EXPECT_EQ(ErrAssertRecordedCount(), 0u);

    // A report goes on in the program too.
    EXPECT_TRUE(ASSERT_REPORT(s_one == 1));
    // Record mode is off by now, and still the failed report returns false and is counted while
    // the process lives on.
    EXPECT_FALSE(ASSERT_REPORT_TEXT(s_one == 2, "inputMask"));
    EXPECT_EQ(ErrAssertRecordedCount(), 1u);
    EXPECT_STREQ(ErrAssertLastRecorded(), "inputMask");
}

TEST_F(ErrReportDeathTest, AccessViolationReportsAddressAndAccess) {
    struct Case {
        bool write;
        const char* access;
    };
    // Both cases fault at address 0 with the same exception code; only the word for the kind of
    // access differs.
    for (const Case& c : {Case{false, "read"}, Case{true, "written"}}) {
        SCOPED_TRACE(c.access);
        EXPECT_EXIT(
            {
                StartChild();
                ErrReportInstallHandler();
                LogMsg(3, "before the fault");
                if (c.write)
                    WriteThrough(nullptr);
                else
                    ReadThrough(nullptr);
            },
            testing::ExitedWithCode(1), "Exception: c0000005");
        std::string log = ReadLog();
        ExpectInOrder(log, {"*--> Crash <--*\r\nException: c0000005 \r\n",
                            std::string("Memory at address 0000000000000000 could not be ") +
                                c.access + "\r\n",
                            "*--> Thread 0x", "*--> Trace <--*\r\n", "*--> Error Logs <--*\r\n",
                            "(3) before the fault\r\n"});
        EXPECT_FALSE(std::filesystem::exists(s_exitMarker));
        // Reports are appended to an existing log, so the first case's report would otherwise
        // satisfy the checks of the second.
        std::filesystem::remove(m_dir + "/Tolmarch.log");
    }
}

TEST_F(ErrReportDeathTest, StackOverflowIsReportedWithoutMemoryLines) {
    EXPECT_EXIT(
        {
            StartChild();
            ErrReportInstallHandler();
            volatile int seed = 1;
            Recurse(&seed);
        },
        testing::ExitedWithCode(1), "Exception: c00000fd");
    std::string log = ReadLog();
    ExpectInOrder(log, {"Exception: c00000fd \r\n", "*--> Thread 0x", "rip=", "*--> Code <--*\r\n",
                        "*--> Trace <--*\r\nPc:", "*--> Error Logs <--*"});
    // For this exception the report holds neither the memory lines around registers nor the line
    // on a failed access.
    EXPECT_EQ(log.find("rax-32"), std::string::npos);
    EXPECT_EQ(log.find("could not be"), std::string::npos);
}

static void WriteDeadlockReports() {
    // The first thread uses all three frames. The second passes the same array with a count of 0,
    // so it has a heading but no frames to trace.
    uint64_t frames[3] = {0x1000, 0x2000, 0x3000};
    ErrDeadlockThread threads[2] = {{u"ExeWorker", 0x11, {}, frames, 3, nullptr},
                                    {u"ExeTimer", 0x22, {}, frames, 0, nullptr}};
    threads[0].regs.rip = 0x1000;
    // Two calls in a row show that the report returns to its caller and that the second is added
    // behind the first.
    ErrReportDeadlock(threads, 2);
    ErrReportDeadlock(threads, 1);
}

TEST_F(ErrReportDeathTest, DeadlockReportIsAppendedAndReturns) {
    EXPECT_EXIT(
        {
            StartChild();
            WriteDeadlockReports();
            fprintf(stderr, "returned\n");
            fflush(stderr);
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "returned");
    std::string log = ReadLog();
    // In the first trace line Pc is frame 0 (0x1000) and Rt the frame after it (0x2000). The
    // closing "Check Deadlock" can match only behind the second thread's heading, hence in the
    // second report.
    ExpectInOrder(log, {"*--> Crash <--*\r\nCheck Deadlock\r\nApp: Qv.exe", "*--> System <--*",
                        "*--> ExeWorkerThread 0x11 <--*\r\n",
                        "*--> Trace <--*\r\nPc:0000000000001000 Fr:0000000000000000 "
                        "Rt:0000000000002000 ",
                        "*--> ExeTimerThread 0x22 <--*\r\n", "Check Deadlock"});
    EXPECT_EQ(log.find("Error Logs"), std::string::npos);
}

TEST_F(ErrReportDeathTest, StrayBreakpointIsSteppedOver) {
    // Exit code 3 is reached only if execution goes on behind the breakpoint; a crash report would
    // end the child with 1.
    EXPECT_EXIT(
        {
            StartChild();
            ErrReportInstallHandler();
            __asm__ volatile("int3");
            fprintf(stderr, "resumed\n");
            fflush(stderr);
            std::_Exit(3);
        },
        testing::ExitedWithCode(3), "resumed");
    // Stepping over the breakpoint must not write a report either.
    EXPECT_FALSE(std::filesystem::exists(m_dir + "/Tolmarch.log"));
}

TEST_F(ErrReportDeathTest, ReportLongerThanTheBufferIsCut) {
    EXPECT_EXIT(
        {
            StartChild();
            std::string big(ERR_REPORT_TEXT_BYTES + 4096, 'x');
            ErrReportAddSection("Big", big.c_str());
            ASSERT(s_one == 3);
        },
        testing::ExitedWithCode(1), "Assertion: s_one == 3");
    std::string log = ReadLog();
    // The section is 4096 bytes longer than the whole text area, so the log has exactly the size
    // of the area: the start is intact and the cut falls inside the section.
    EXPECT_EQ(log.size(), size_t(ERR_REPORT_TEXT_BYTES));
    EXPECT_EQ(log.rfind("*--> Crash <--*", 0), 0u);
    EXPECT_NE(log.find("*--> Big <--*\r\nxxxx"), std::string::npos);
    EXPECT_EQ(log.back(), 'x');
}

// The print primitives at the edge of the text area.
class ErrPrintTest : public testing::Test {
protected:
    void SetUp() override {
        m_report = ErrReportCreate();
        ASSERT_NE(m_report, nullptr);
    }
    void TearDown() override { ErrReportFree(m_report); }
    ErrReport* m_report = nullptr;
};

TEST_F(ErrPrintTest, BareLineFeedsBecomeSpaces) {
    // A line feed after a carriage return is kept. The bare one in the format and the one that
    // comes in through the argument both turn into spaces.
    ErrPrint(m_report, "a\nb\r\nc%s", "\n");
    EXPECT_EQ(std::string(m_report->text, m_report->used), "a b\r\nc ");
}

TEST_F(ErrPrintTest, TextStopsAtTheEndOfTheArea) {
    // With 4 bytes left, just "0123" of the ten digits fits. The text may fill the area to its
    // last byte, but the terminator behind it must stay zero.
    m_report->used = ERR_REPORT_TEXT_BYTES - 4;
    ErrPrint(m_report, "%s", "0123456789");
    EXPECT_EQ(m_report->used, ERR_REPORT_TEXT_BYTES);
    EXPECT_EQ(std::string(m_report->text + ERR_REPORT_TEXT_BYTES - 4, 4), "0123");
    EXPECT_EQ(m_report->terminator, 0);
    ErrPrint(m_report, "more");
    EXPECT_EQ(m_report->used, ERR_REPORT_TEXT_BYTES);

    // Printable bytes are all or nothing, and always leave room for the terminator.
    m_report->used = ERR_REPORT_TEXT_BYTES - 17;
    // The ten bytes not listed are zero. Values outside the printable range, here 0, 31, 127 and
    // 200, come out as dots.
    const uint8_t bytes[16] = {'A', 0, 31, 127, 'z', 200};
    ErrPrintPrintable(m_report, bytes, 16);
    EXPECT_EQ(std::string(m_report->text + ERR_REPORT_TEXT_BYTES - 17, 6), "A...z.");
    // 17 free bytes are just enough for 16 characters and the terminator. The single byte left
    // over is too little for the second call, which must write nothing at all.
    EXPECT_EQ(m_report->used, ERR_REPORT_TEXT_BYTES - 1);
    ErrPrintPrintable(m_report, bytes, 16);
    EXPECT_EQ(m_report->used, ERR_REPORT_TEXT_BYTES - 1);
    EXPECT_EQ(m_report->terminator, 0);
}

TEST(ErrCrashWindow, DetailsGrowTheWindowAroundTheReport) {
    // The text has to be set before the window is built to appear on its button. It outlives the
    // test, so the last line puts the usual wording back.
    ErrSetFatalText(1, "Close");
    ErrSetFatalText(10, "ignored");
    ErrCrashWindow window;
    ErrCrashWindowBuild(&window, "Qv.exe", "report text");
    EXPECT_EQ(window.height, 122);
    EXPECT_TRUE(window.emailChecked);
    EXPECT_EQ(window.focusId, ERR_CTL_NOTES);
    EXPECT_STREQ(ErrCrashWindowFind(&window, ERR_CTL_CANCEL)->text, "Close");
    EXPECT_STREQ(ErrCrashWindowFind(&window, ERR_CTL_SEND)->text, "&Send report to Tolmarch");
    EXPECT_TRUE(ErrCrashWindowFind(&window, ERR_CTL_SEND)->isDefault);
    ErrCrashControl* details = ErrCrashWindowFind(&window, ERR_CTL_DETAILS_TEXT);
    EXPECT_FALSE(details->visible);
    EXPECT_STREQ(details->text, "report text");

    ErrCrashWindowCommand(&window, ERR_CTL_DETAILS);
    // The report's bottom (121 + 126) lies 130 units below the notes box's (84 + 33).
    EXPECT_EQ(window.height, 122 + 130);
    // The window moves up by half of the 130 units it grew, so its middle stays where it was.
    EXPECT_EQ(window.y, -65);
    EXPECT_TRUE(details->visible);
    EXPECT_FALSE(ErrCrashWindowFind(&window, ERR_CTL_DETAILS)->visible);

    // This window was built without a report area, and a press on send must leave it open; cancel
    // is what ends it.
    ErrCrashWindowCommand(&window, ERR_CTL_SEND);
    EXPECT_FALSE(window.ended);
    ErrCrashWindowCommand(&window, ERR_CTL_CANCEL);
    EXPECT_TRUE(window.ended);
    ErrSetFatalText(1, "Don't send");
}
