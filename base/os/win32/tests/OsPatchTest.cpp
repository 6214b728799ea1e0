/*
 * Checks how a program replaces its own file, a step at a time and then as a whole. OsPatchRun
 * writes the new image as P.tmp beside the program and starts it; that copy's OsPatchStartup puts
 * it in place of P.exe and starts P.exe, whose own OsPatchStartup empties P.tmp and removes the
 * numbered files. The fixture tests choose which part they play by setting the program path, and
 * record starts in a shared list. The chain tests run real processes, which pass state to each
 * other through files in one folder.
 */
#include "base/os/win32/OsPatch.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/os/win32/OsPath.h"
#include "platform/win32/Win32File.h"
#include "platform/win32/Win32Fs.h"
#include "platform/win32/Win32Process.h"

namespace fs = std::filesystem;

namespace {

// Shared by the fixture's tests: SetUp empties it, and a test that checks several starts in turn
// must clear it between them.
std::vector<std::pair<std::u16string, std::u16string>> s_started;

// The 1 reports a successful start; a start function that returns 0 stands for a failed one.
int RecordStart(const char16_t* program, const char16_t* commandLine) {
    s_started.emplace_back(program, commandLine);
    return 1;
}

// Z: stands for the POSIX root, so /tmp/q/P.exe becomes Z:\tmp\q\P.exe. Each char is widened by
// itself, which fits ASCII paths.
std::u16string WinPath(const fs::path& path) {
    std::u16string out = u"Z:";
    for (char c : path.string())
        out += c == '/' ? u'\\' : char16_t(c);
    return out;
}

// A file that can't be opened reads as an empty string, so comparing with a non-empty text also
// proves that the file exists.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces earlier contents. The temporary stream closes at the end of the statement, so the file
// is complete when the next call opens it.
void WriteAll(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A fresh folder holding P.exe, with the start of programs recorded instead of made.
class OsPatchTest : public testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        m_dir = fs::temp_directory_path() / ("qv-ospatch-" + std::to_string(random()));
        fs::create_directories(m_dir);
        WriteAll(m_dir / "P.exe", "old program");
        m_exe = WinPath(m_dir / "P.exe");
        OsPatchSetProgramPath(m_exe.c_str());
        OsPatchSetStartProc(RecordStart);
        s_started.clear();
        // A count of 1 means the program name alone, so a started command line gets no arguments
        // from the test runner.
        OsSetCommandLineFromArgs(1, m_args);
    }
    // The path goes back to P.exe first because a test may have left it on P.tmp or in a missing
    // folder, where OsPatchStartup would play another part.
    void TearDown() override {
        // An .exe start releases the patch mutex that the test's runs took.
        OsPatchSetProgramPath(m_exe.c_str());
        EXPECT_EQ(OsPatchStartup(), 1);
        OsPatchSetProgramPath(nullptr);
        OsPatchSetStartProc(nullptr);
        std::error_code ignored;
        // With an error code the removal doesn't throw, so a leftover file can't fail a test that
        // passed.
        fs::remove_all(m_dir, ignored);
    }

    fs::path m_dir;
    std::u16string m_exe;
    const char* m_args[2] = {"P.exe", nullptr};
};

}   // namespace

TEST_F(OsPatchTest, RunWithoutDataStartsTheGivenProgramAndWritesNothing) {
    // No image means nothing to install: the given path is started as it is.
    OsPatchRun(nullptr, 0, m_exe.c_str(), 0);
    ASSERT_EQ(s_started.size(), 1u);
    EXPECT_EQ(s_started[0].first, m_exe);
    EXPECT_EQ(ReadAll(m_dir / "P.exe"), "old program");
    EXPECT_FALSE(fs::exists(m_dir / "P.tmp"));
}

TEST_F(OsPatchTest, ExecutePassesThisProcessesArgumentsAndTheImageSwitch) {
    const char* args[] = {"P.exe", "-windowed", "a b"};
    OsSetCommandLineFromArgs(3, args);
    std::u16string target = WinPath(m_dir / "T.exe");
    struct Case {
        uint32_t image;
        std::u16string tail;
    };
    // The case with the switch runs first, so the second also shows that -image isn't carried over
    // from an earlier call. The argument with a space must come out quoted again.
    for (const Case& c : {Case{1, u" -windowed \"a b\" -image"}, Case{0, u" -windowed \"a b\""}}) {
        s_started.clear();
        EXPECT_EQ(OsPatchExecute(target.c_str(), c.image), 1);
        ASSERT_EQ(s_started.size(), 1u);
        EXPECT_EQ(s_started[0].second, u"\"" + target + u"\"" + c.tail);
    }
}

TEST_F(OsPatchTest, RunWritesTheImageAsTmpAndMovesAHeldCopyAside) {
    WriteAll(m_dir / "P.tmp", "running copy");
    // An exclusive open stands for the running copy that holds P.tmp.
    std::u16string tmp = WinPath(m_dir / "P.tmp");
    // Share mode 0 refuses other opens while the handle lives, so P.tmp can't simply be
    // overwritten. Its contents must turn up under the first numbered name, P.000.
    Win32File* held = Win32FileCreate(tmp.c_str(), WIN32_GENERIC_READ, 0, WIN32_OPEN_EXISTING, 0);
    ASSERT_NE(held, nullptr);
    std::string image(0x10000 * 2 + 17, 'x');   // more than one write piece
    // The image is two pieces of 65536 bytes and one of 17. The odd byte opens the second piece,
    // so a piece written twice or out of order would show in the comparison.
    image[0x10000] = 'y';
    OsPatchRun(image.data(), uint32_t(image.size()), nullptr, 1);
    Win32FileClose(held);

    ASSERT_EQ(s_started.size(), 1u);
    EXPECT_EQ(s_started[0].first, tmp);
    EXPECT_EQ(s_started[0].second, u"\"" + tmp + u"\" -image");
    EXPECT_EQ(ReadAll(m_dir / "P.tmp"), image);
    EXPECT_EQ(ReadAll(m_dir / "P.000"), "running copy");
    EXPECT_EQ(ReadAll(m_dir / "P.exe"), "old program");
}

TEST_F(OsPatchTest, TemporaryCopyReplacesTheProgramAndStartsIt) {
    WriteAll(m_dir / "P.tmp", "new program");
    std::u16string tmp = WinPath(m_dir / "P.tmp");
    // Posing as P.tmp makes OsPatchStartup take the temporary copy's part. Its 0 tells the caller
    // to end, while 1 tells it to run on.
    OsPatchSetProgramPath(tmp.c_str());
    EXPECT_EQ(OsPatchStartup(), 0);
    EXPECT_EQ(ReadAll(m_dir / "P.exe"), "new program");
    ASSERT_EQ(s_started.size(), 1u);
    EXPECT_EQ(s_started[0].first, m_exe);

    // The started program empties the copy and removes the moved-aside files.
    WriteAll(m_dir / "P.000", "a");
    WriteAll(m_dir / "P.001", "b");
    OsPatchSetProgramPath(m_exe.c_str());
    EXPECT_EQ(OsPatchStartup(), 1);
    // P.tmp is cut to zero bytes but stays, unlike the numbered files.
    EXPECT_TRUE(fs::exists(m_dir / "P.tmp"));
    EXPECT_EQ(fs::file_size(m_dir / "P.tmp"), 0u);
    EXPECT_FALSE(fs::exists(m_dir / "P.000"));
    EXPECT_FALSE(fs::exists(m_dir / "P.001"));
}

TEST_F(OsPatchTest, TemporaryCopyThatCannotStartTheProgramGoesOn) {
    WriteAll(m_dir / "P.tmp", "new program");
    std::u16string tmp = WinPath(m_dir / "P.tmp");
    OsPatchSetProgramPath(tmp.c_str());
    OsPatchSetStartProc([](const char16_t*, const char16_t*) { return 0; });
    EXPECT_EQ(OsPatchStartup(), 1);   // silent: this copy runs on as it is
}

TEST_F(OsPatchTest, UnwritablePatchIsFatal) {
    // No path given and this program's folder is gone: the image has nowhere to go.
    std::u16string lost = WinPath(m_dir / "gone" / "P.exe");
    OsPatchSetProgramPath(lost.c_str());
    // The patch path is built from the program's folder. The dots in the pattern match any
    // character, which spares escaping the backslashes.
    EXPECT_DEATH(OsPatchRun("x", 1, nullptr, 0), "Unable to write patch file 'Z:.*gone.P.tmp'");
}

TEST_F(OsPatchTest, FullDiskStopsAtTheFirstWriteAndLeavesNoPatchFileBehind) {
    // A forked child works in this test's folder (a re-run test would make a folder of its own).
    GTEST_FLAG_SET(death_test_style, "fast");
    // With the empty P.tmp that the downloader prepares, and without it.
    for (bool prepared : {true, false}) {
        SCOPED_TRACE(prepared);
        if (prepared)
            WriteAll(m_dir / "P.tmp", "");
        else
            fs::remove(m_dir / "P.tmp");
        std::string image(0x10000 * 3, 'x');
        // The injected error is set inside the child, so this process's own file calls keep
        // working for the checks below.
        EXPECT_EXIT(
            {
                Win32FileInjectError(false, ENOSPC);
                OsPatchRun(image.data(), uint32_t(image.size()), nullptr, 0);
            },
            testing::ExitedWithCode(1), "Error: Disk full!");
        EXPECT_TRUE(s_started.empty());
        EXPECT_EQ(ReadAll(m_dir / "P.exe"), "old program");
        // What was there before decides what stays: a prepared P.tmp is left empty, and one that
        // OsPatchRun made itself is gone.
        EXPECT_EQ(fs::exists(m_dir / "P.tmp"), prepared);
        if (prepared) {
            EXPECT_EQ(fs::file_size(m_dir / "P.tmp"), 0u);
        }
        // Catches files under other names too, such as a P.000 left from moving the old copy
        // aside.
        for (const fs::directory_entry& entry : fs::directory_iterator(m_dir)) {
            EXPECT_TRUE(entry.path().filename() == "P.exe" || entry.path().filename() == "P.tmp")
                << entry.path();
        }
    }
}

TEST_F(OsPatchTest, StartRemovesEveryNumberedNameAnUpdateCanHaveMade) {
    // The gaps matter: a cleanup that stopped at the first missing number would end at P.002 and
    // leave P.150 and P.999. Four digits fall outside the pattern.
    for (const char* name : {"P.000", "P.001", "P.150", "P.999"})
        WriteAll(m_dir / name, "left over");
    WriteAll(m_dir / "P.1000", "not ours");
    EXPECT_EQ(OsPatchStartup(), 1);
    for (const char* name : {"P.000", "P.001", "P.150", "P.999"})
        EXPECT_FALSE(fs::exists(m_dir / name)) << name;
    EXPECT_TRUE(fs::exists(m_dir / "P.1000"));
    EXPECT_EQ(ReadAll(m_dir / "P.exe"), "old program");
}

// The whole chain with real processes: this test program, copied as P.exe, plays every part.
// The children run only OsPatchChain.Step; QV_OSPATCH_CHAIN names their folder.
TEST(OsPatchChain, Step) {
    // One body serves three processes in turn: the old P.exe, the P.tmp copy and the new P.exe.
    // The return of OsPatchStartup picks out the copy, and the state file tells the two P.exe runs
    // apart.
    const char* dir = getenv("QV_OSPATCH_CHAIN");
    if (!dir)
        GTEST_SKIP() << "runs only inside the chain";
    // The kernel separates the arguments with zero bytes, hence the '\0' delimiter.
    std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
    std::vector<std::string> args;
    for (std::string arg; std::getline(cmdline, arg, '\0');)
        args.push_back(arg);
    // Filled after args is complete, since growing args could move the strings these pointers
    // refer to.
    std::vector<const char*> argv;
    for (const std::string& arg : args)
        argv.push_back(arg.c_str());
    OsSetCommandLineFromArgs(int(argv.size()), argv.data());

    fs::path state = fs::path(dir) / "state";
    if (!OsPatchStartup())
        return;   // the temporary copy has put itself in place and started it
    if (!fs::exists(state)) {
        // Written before the patch starts; without it the new P.exe would take itself for the old
        // one and patch again without end.
        WriteAll(state, "patched");
        char16_t own[260];
        OsPathGetProgram(own, 260);
        // The image is this same test program, so the replaced P.exe can still run this step.
        std::string image = ReadAll(fs::read_symlink("/proc/self/exe"));
        OsPatchRun(image.data(), uint32_t(image.size()), own, 0);
        return;   // ends holding the mutex: the copy waits for that
    }
    std::string record = ReadAll(state) + "\n";
    for (const std::string& arg : args)
        record += arg + "\n";
    record += "tmp bytes " + std::to_string(fs::file_size(fs::path(dir) / "P.tmp")) + "\n";
    WriteAll(fs::path(dir) / "done.part", record);
    // The waiting test polls for the name "done", so the finished record appears under it by a
    // rename and is never read half written.
    fs::rename(fs::path(dir) / "done.part", fs::path(dir) / "done");
}

TEST(OsPatchChain, OldProgramUpdatesThroughATemporaryCopy) {
    if (getenv("QV_OSPATCH_CHAIN"))
        GTEST_SKIP();
    std::random_device random;
    fs::path dir = fs::temp_directory_path() / ("qv-ospatch-chain-" + std::to_string(random()));
    fs::create_directories(dir);
    fs::copy_file(fs::read_symlink("/proc/self/exe"), dir / "P.exe");
    fs::permissions(dir / "P.exe", fs::perms::owner_all);
    // Children inherit the environment, so the variable needs to be set only while the first
    // process is created.
    setenv("QV_OSPATCH_CHAIN", dir.c_str(), 1);
    std::u16string exe = WinPath(dir / "P.exe");
    // The filter keeps the children to the one step, and -windowed is a marker that has to survive
    // both restarts.
    Win32Process* first = Win32ProcessCreate(
        exe.c_str(), (u"\"" + exe + u"\" --gtest_filter=OsPatchChain.Step -windowed").c_str());
    unsetenv("QV_OSPATCH_CHAIN");
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(Win32ProcessWait(first, 0xFFFFFFFF));
    EXPECT_EQ(Win32ProcessExitCode(first), 0u);
    Win32ProcessClose(first);

    // The copy and the new program run on their own; the last one leaves its record.
    for (int i = 0; i < 1200 && !fs::exists(dir / "done"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The wait ends after 1200 times 50 ms, about a minute. If no record came, the text is empty
    // and the checks below fail.
    std::string record = ReadAll(dir / "done");
    EXPECT_NE(record.find("patched\n"), std::string::npos);
    EXPECT_NE(record.find((dir / "P.exe").string() + "\n"), std::string::npos) << record;
    EXPECT_NE(record.find("-windowed\n"), std::string::npos) << record;
    EXPECT_NE(record.find("tmp bytes 0\n"), std::string::npos) << record;
    std::error_code ignored;
    fs::remove_all(dir, ignored);
}
