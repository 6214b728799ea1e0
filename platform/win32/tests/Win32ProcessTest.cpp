#include "platform/win32/Win32Process.h"

#include <gtest/gtest.h>

#include <string>
#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/win32/Win32Event.h"

TEST(Win32SplitCommandLine, QuotesGroupBlanksSeparate) {
    struct Case {
        const char16_t* line;
        std::vector<std::u16string> want;
    };
    for (const Case& c : {Case{u"\"Z:\\a b\\Qv.exe\" -windowed -image",
                               {u"Z:\\a b\\Qv.exe", u"-windowed", u"-image"}},
                          Case{u"  a\t\"\"  b\"c d\"e ", {u"a", u"", u"bc de"}}, Case{u"", {}}}) {
        EXPECT_EQ(Win32SplitCommandLine(c.line), c.want);
    }
}

TEST(Win32Process, StartsWithArgumentsAndReportsExitCode) {
    // The shell sees its arguments one by one: the quoted one keeps its blank.
    Win32Process* process = Win32ProcessCreate(u"Z:\\bin\\sh",
                                               u"sh -c \"[ $# -eq 1 ] && [ ${#1} -eq 3 ] "
                                               u"&& exit 7; exit 3\" zero \"x y\"");
    ASSERT_NE(process, nullptr);
    ASSERT_TRUE(Win32ProcessWait(process, WIN32_WAIT_INFINITE));
    EXPECT_EQ(Win32ProcessExitCode(process), 7u);
    Win32ProcessClose(process);

    EXPECT_EQ(Win32ProcessCreate(u"Z:\\no\\such\\program", u"x"), nullptr);
}

namespace {
// Everything the pipe gives until its writers are gone.
std::string ReadAll(Win32Pipe* pipe) {
    std::string text;
    char buffer[256];
    for (int32_t got; (got = Win32PipeRead(pipe, buffer, sizeof(buffer))) > 0;)
        text.append(buffer, size_t(got));
    return text;
}
}   // namespace

// A program found on the search path writes to the pipes it got as its standard handles and
// reads the input pipe (ended at once: our write end is closed); the pipes end when the process
// is gone.
TEST(Win32Process, StandardHandlesArePipes) {
    Win32Pipe *inRead, *inWrite, *outRead, *outWrite, *errRead, *errWrite;
    ASSERT_TRUE(Win32PipeCreate(&inRead, &inWrite));
    ASSERT_TRUE(Win32PipeCreate(&outRead, &outWrite));
    ASSERT_TRUE(Win32PipeCreate(&errRead, &errWrite));
    const Win32ProcessStdHandles handles = {inRead, outWrite, errWrite};
    Win32Process* process = Win32ProcessCreate(
        nullptr, u"sh -c \"read line || printf 'no input'; echo err >&2; exit 3\"", &handles);
    ASSERT_NE(process, nullptr);
    Win32PipeClose(inRead);
    Win32PipeClose(inWrite);
    Win32PipeClose(outWrite);
    Win32PipeClose(errWrite);
    std::string error;
    std::thread reader([&] { error = ReadAll(errRead); });
    const std::string output = ReadAll(outRead);
    reader.join();
    ASSERT_TRUE(Win32ProcessWait(process, WIN32_WAIT_INFINITE));
    EXPECT_EQ(output, "no input");
    EXPECT_EQ(error, "err\n");
    EXPECT_EQ(Win32ProcessExitCode(process), 3u);
    Win32ProcessClose(process);
    Win32PipeClose(outRead);
    Win32PipeClose(errRead);

    const Win32ProcessStdHandles none;
    EXPECT_EQ(Win32ProcessCreate(nullptr, u"qv-no-such-command-here x", &none), nullptr);
}

// Terminating a process started with standard handles ends the processes it started too (they
// hold its output pipe: the reader sees its end), and the exit code is the one given.
TEST(Win32Process, TerminateEndsTheWholeGroup) {
    Win32Pipe *outRead, *outWrite;
    ASSERT_TRUE(Win32PipeCreate(&outRead, &outWrite));
    Win32ProcessStdHandles handles;
    handles.output = outWrite;
    Win32Process* process =
        Win32ProcessCreate(nullptr, u"sh -c \"sleep 600 & echo started; wait\"", &handles);
    ASSERT_NE(process, nullptr);
    Win32PipeClose(outWrite);
    char buffer[16];
    ASSERT_GT(Win32PipeRead(outRead, buffer, sizeof(buffer)), 0);   // the sleep runs
    EXPECT_FALSE(Win32ProcessWait(process, 0));
    Win32ProcessTerminate(process, 1);
    ASSERT_TRUE(Win32ProcessWait(process, WIN32_WAIT_INFINITE));
    EXPECT_EQ(Win32ProcessExitCode(process), 1u);
    // The grandchild held the pipe too: its end shows that it is gone.
    EXPECT_EQ(Win32PipeRead(outRead, buffer, sizeof(buffer)), 0);
    Win32ProcessClose(process);
    Win32PipeClose(outRead);
}

TEST(Win32Process, ProgramPathIsThisTestInWindowsForm) {
    char16_t path[1024];
    ASSERT_TRUE(Win32GetProgramPath(path, 1024));
    std::u16string text(path);
    EXPECT_EQ(text.substr(0, 3), u"Z:\\");
    EXPECT_NE(text.find(u"platform_win32_tests"), std::u16string::npos);
    EXPECT_FALSE(Win32GetProgramPath(path, 4));
}

TEST(Win32Mutex, SecondHandleWaitsForReleaseOrAbandonment) {
    const char16_t* name = u"Qv-Test-Mutex-Wait";
    for (bool release : {true, false}) {
        SCOPED_TRACE(release ? "released" : "abandoned");
        bool exists = true;
        Win32Mutex* first = Win32MutexCreateOwned(name, &exists);
        ASSERT_NE(first, nullptr);
        EXPECT_FALSE(exists);
        Win32Mutex* second = Win32MutexCreateOwned(name, &exists);
        ASSERT_NE(second, nullptr);
        EXPECT_TRUE(exists);
        EXPECT_FALSE(Win32MutexRelease(second));   // never owned

        EWin32MutexWait result = EWin32MutexWait::Owned;
        std::thread waiter([&] { result = Win32MutexWait(second); });
        if (release) {
            EXPECT_TRUE(Win32MutexRelease(first));
        }
        Win32MutexClose(first);
        waiter.join();
        EXPECT_EQ(result, release ? EWin32MutexWait::Owned : EWin32MutexWait::Abandoned);
        EXPECT_TRUE(Win32MutexRelease(second));
        Win32MutexClose(second);
    }
}

TEST(Win32Mutex, OwnerThatDiesLeavesItAbandonedAndChildrenDoNotInheritIt) {
    const char16_t* name = u"Qv-Test-Mutex-Child";
    bool exists = true;
    Win32Mutex* mine = Win32MutexCreateOwned(name, &exists);
    ASSERT_FALSE(exists);
    // A started process must not keep our lock alive once we let go.
    Win32Process* child = Win32ProcessCreate(u"Z:\\bin\\sleep", u"sleep 600");
    ASSERT_NE(child, nullptr);
    Win32MutexClose(mine);
    Win32Mutex* again = Win32MutexCreateOwned(name, &exists);
    EXPECT_FALSE(exists);
    Win32MutexClose(again);   // closed while owned: abandoned, as if we had died

    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        bool childExists = false;
        Win32Mutex* held = Win32MutexCreateOwned(name, &childExists);
        _exit(held && !childExists ? 0 : 1);   // dies owning it
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    Win32Mutex* later = Win32MutexCreateOwned(name, &exists);
    EXPECT_FALSE(exists);   // the dead owner holds nothing
    EXPECT_TRUE(Win32MutexRelease(later));
    Win32MutexClose(later);
    kill(pid_t(Win32ProcessId(child)), SIGTERM);
    ASSERT_TRUE(Win32ProcessWait(child, WIN32_WAIT_INFINITE));
    EXPECT_EQ(Win32ProcessExitCode(child), 128u + SIGTERM);
    Win32ProcessClose(child);
}
