#include "net/diaglib/DiagInt.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>

#include "base/testing/Testing.h"
#include "platform/win32/Win32Event.h"

namespace {

// Fake commands: shell scripts in a scratch folder, run by their path.
class DiagExecTest : public testing::Test {
protected:
    std::string Script(const char* name, const std::string& body) {
        const std::filesystem::path path = m_dir.Posix(name);
        std::ofstream(path) << "#!/bin/sh\n" << body;
        chmod(path.c_str(), 0755);
        return path.string();
    }
    static std::string Run(const std::string& command, Win32Event* cancel = nullptr) {
        CDiagLog log;
        DiagExecRun(&log, command.c_str(), cancel);
        return log.Text();
    }
    CTestScratch m_dir;
};

}   // namespace

// Output and error lines reach the log after the command's header line; a last line without its
// end is kept; a nonzero exit code is written after the output, a zero one is not.
TEST_F(DiagExecTest, WritesTheCommandsLinesAndItsExitCode) {
    const std::string lines = Script("lines", "echo one\necho two >&2\nprintf 'no end'\nexit 3\n");
    const std::string text = Run(lines + " arg");
    EXPECT_EQ(text.rfind("*--> " + lines + " arg <--*\n", 0), 0u) << text;
    EXPECT_NE(text.find("one\n"), std::string::npos) << text;
    EXPECT_NE(text.find("two\n"), std::string::npos) << text;
    const std::string exit = "'" + lines + " arg' exit code 3\n";
    ASSERT_GE(text.size(), exit.size());
    EXPECT_EQ(text.substr(text.size() - exit.size()), exit);
    EXPECT_NE(text.find("no end"), std::string::npos) << text;

    const std::string quiet = Script("quiet", "echo fine\n");
    EXPECT_EQ(Run(quiet), "*--> " + quiet + " <--*\nfine\n");
}

// A command that cannot be started writes the failure and the system's message.
TEST_F(DiagExecTest, MissingCommandWritesExecFailed) {
    const std::string missing = m_dir.Posix("missing").string();
    EXPECT_EQ(Run(missing), "*--> " + missing +
                                " <--*\nExec() failed 2\nThe system cannot find the file "
                                "specified.\n");
}

// A cancel ends a slow command at once, the processes it started with it; no exit code is
// written for a command that did not end by itself.
TEST_F(DiagExecTest, CancelKillsTheSlowCommandAndWhatItStarted) {
    const std::string slow = Script("slow", "echo started\nsleep 600 &\nsleep 600\n");
    Win32Event* cancel = Win32EventCreate(true, false);
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        Win32EventSet(cancel);
    });
    const auto start = std::chrono::steady_clock::now();
    // The backgrounded sleep holds the output pipe: the run ends only when it is gone too.
    const std::string text = Run(slow, cancel);
    canceller.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(text, "*--> " + slow + " <--*\nstarted\n");
    Win32EventClose(cancel);
}

// A command that prints more than the cap leaves the cap's worth and one cut line; the rest is
// read and dropped, so the command still ends.
TEST_F(DiagExecTest, OutputIsCappedWithACutLine) {
    const std::string loud = Script("loud", "yes 0123456789abcdef | head -c 3000000\nexit 0\n");
    const std::string text = Run(loud);
    EXPECT_LE(text.size(), DIAG_EXEC_OUTPUT_MAX + 200);
    EXPECT_GE(text.size(), DIAG_EXEC_OUTPUT_MAX - DIAG_EXEC_READ_BYTES);
    EXPECT_EQ(text.find("[output cut after "), text.rfind("[output cut after ")) << "one cut line";
    EXPECT_NE(text.find("[output cut after "), std::string::npos);
}

// The file's text has CR LF line ends only: carriage returns and NUL bytes of command output are
// dropped before the line feeds are widened.
TEST(DiagLog, FileTextHasCrLfLineEndsOnly) {
    struct Case {
        std::string text, want;
    };
    for (const Case& c :
         {Case{"a\nb\n", "a\r\nb\r\n"}, Case{"a\r\nb\r\r\n", "a\r\nb\r\n"},
          Case{std::string("x\0y\n", 4), "xy\r\n"}, Case{"last", "last"}, Case{"", ""}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DiagLogFileText(c.text), c.want);
    }
}
