/*
 * Checks how MainInstCheckProgram decides whether the running copy goes on or gives way to the
 * recorded installed one. Programs and archives are real files in a temporary folder, while stubs
 * supply the installed path, the administrator answer and the dialog's choice. A table of cases
 * sets files, stubs and state before each call, then compares the result, the installed-copy
 * state, the exit code and the recorded calls. A separate death test covers a choice outside the
 * known range.
 */
#include "qv/main/tests/MainFixture.h"

#include <filesystem>
#include <fstream>

#include "platform/win32/Win32Fs.h"
#include "platform/win32/Win32Instance.h"

namespace {

// A folder of its own per test process, holding the fake programs and archives of a case.
class MainInstTest : public MainTest {
protected:
    void SetUp() override {
        MainTest::SetUp();
        m_dir = std::filesystem::temp_directory_path() /
                ("qvmain_inst_" + std::to_string(Win32GetCurrentProcessId()));
        // Process ids are reused, so a run that was killed may have left a folder of this name.
        std::filesystem::remove_all(m_dir);
        // This also creates m_dir itself; the subfolders must exist because ofstream creates no
        // folders.
        std::filesystem::create_directories(m_dir / "run");
        std::filesystem::create_directories(m_dir / "installed");
    }

    void TearDown() override {
        std::filesystem::remove_all(m_dir);
        MainTest::TearDown();
    }

    // A file below the test folder, created when asked; returns its Windows-form path.
    std::u16string Path(const char* relative, bool create) {
        std::filesystem::path file = m_dir / relative;
        // The temporary stream closes at the end of the statement, so the file is on disk before
        // the path is returned. Without create, the path may name a file that does not exist.
        if (create)
            std::ofstream(file) << "x";
        char16_t path[260];
        EXPECT_TRUE(Win32PathFromPosix(file.c_str(), path, 260));
        return path;
    }

    std::filesystem::path m_dir;
};

}   // namespace

TEST_F(MainInstTest, DecidesWithoutAskingOrActsOnTheChoice) {
    struct Case {
        const char* name;
        const char* program;     // the running program, below the test folder
        const char* installed;   // the recorded installed program, "" for none
        bool installedExists;
        bool datBesideProgram;
        uint32_t uninstall;
        uint32_t admin;
        // The dialog's answer, as the rows use it: 0 starts the installed program, 1 continues, 2
        // uninstalls, 3 quits. Rows that end before the dialog leave it at 0.
        int choice;
        // 1 when this copy goes on, 0 when its run ends here.
        int want;
        uint32_t wantCopy;
        Calls wantCalls;   // after InstallGetPath; "$I" stands for the installed path
    };
    // The first four rows are settled without the administrator check, the fifth ends at it, and
    // the rest reach the dialog. QV.EXE against Qv.exe shows that the path comparison ignores
    // case.
    const Case cases[] = {
        {"no installed path", "run/Qv.exe", "", false, false, 0, 1, 0, 1, 0, {}},
        {"not an .exe", "run/Qv.tmp", "installed/Qv.exe", true, false, 0, 1, 0, 1, 0, {}},
        {"the installed copy",
         "installed/Qv.exe",
         "installed/QV.EXE",
         true,
         false,
         0,
         1,
         0,
         1,
         1,
         {}},
        {"own archive beside it", "run/Qv.exe", "installed/Qv.exe", true, true, 0, 1, 0, 1, 1, {}},
        {"no rights",
         "run/Qv.exe",
         "installed/Qv.exe",
         true,
         false,
         0,
         0,
         0,
         0,
         0,
         {"InstallCheckAdmin"}},
        {"start installed",
         "run/Qv.exe",
         "installed/Qv.exe",
         true,
         false,
         0,
         1,
         0,
         0,
         0,
         {"InstallCheckAdmin", "DnSplashChoose($I, 0)", "OsPatchRun(0, $I, 5)"}},
        {"start missing installed",
         "run/Qv.exe",
         "installed/Qv.exe",
         false,
         false,
         0,
         1,
         0,
         1,
         0,
         {"InstallCheckAdmin", "DnSplashChoose($I, 0)"}},
        {"continue as this copy",
         "run/Qv.exe",
         "installed/Qv.exe",
         true,
         false,
         0,
         1,
         1,
         1,
         0,
         {"InstallCheckAdmin", "DnSplashChoose($I, 0)"}},
        {"uninstall",
         "run/Qv.exe",
         "installed/Qv.exe",
         true,
         false,
         0,
         1,
         2,
         0,
         0,
         {"InstallCheckAdmin", "DnSplashChoose($I, 0)", "InstallRemove"}},
        {"quit",
         "run/Qv.exe",
         "installed/Qv.exe",
         true,
         false,
         0,
         1,
         3,
         0,
         0,
         {"InstallCheckAdmin", "DnSplashChoose($I, 0)"}},
        // With "uninstall" even the installed copy with its archive asks.
        {"uninstall from the installed copy",
         "installed/Qv.exe",
         "installed/Qv.exe",
         true,
         true,
         1,
         1,
         2,
         0,
         0,
         {"InstallCheckAdmin", "DnSplashChoose($I, 1)", "InstallRemove"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one folder. The run/Qv.dat left by "own archive beside it" would
        // otherwise let "no rights" go on without asking.
        std::filesystem::remove(m_dir / "installed/Qv.exe");
        std::filesystem::remove(m_dir / "installed/Qv.dat");
        std::filesystem::remove(m_dir / "run/Qv.dat");
        std::u16string program = Path(c.program, true);
        std::u16string installed = c.installed[0] ? Path(c.installed, false) : u"";
        if (c.installedExists)
            Path("installed/Qv.exe", true);
        // rfind from position 0 is a prefix test: run/Qv.exe gets run/Qv.dat, installed/Qv.exe
        // gets installed/Qv.dat.
        if (c.datBesideProgram)
            Path(std::string(c.program).rfind("run/", 0) == 0 ? "run/Qv.dat" : "installed/Qv.dat",
                 true);
        InstallStubSetPath(installed.c_str());
        InstallStubSetCheckAdmin(c.admin);
        DownloadStubSetSplashChoice(c.choice);
        ParamSetFlag(PARAM_FLAG_UNINSTALL, c.uninstall);
        MainGetState().installedCopy = c.choice == DN_SPLASH_CONTINUE ? 1 : 0;   // must be cleared
        StubTakeCalls();

        // A failing case leaves 1 here, which the next case would otherwise inherit.
        MainGetState().exitCode = 0;
        // The 5 must come back unchanged as the last argument of OsPatchRun.
        EXPECT_EQ(MainInstCheckProgram(program.c_str(), 5), c.want);
        EXPECT_EQ(MainInstIsInstalledCopy(), c.wantCopy);
        // Only an end that hands over to nobody fails the run: no rights, the window closed.
        bool failed = !strcmp(c.name, "no rights") || !strcmp(c.name, "quit");
        EXPECT_EQ(MainGetState().exitCode, failed ? 1 : 0);
        Calls want = {"InstallGetPath(260)"};
        for (std::string call : c.wantCalls) {
            // Each search restarts at the front, so the loop ends only because the installed path
            // itself contains no "$I".
            for (size_t at; (at = call.find("$I")) != std::string::npos;)
                call.replace(at, 2, StubText(installed.c_str()));
            want.push_back(call);
        }
        // Comparing whole lists also proves absence: a row with no wantCalls passes only if
        // InstallGetPath was the sole call.
        EXPECT_EQ(StubTakeCalls(), want);
    }
}

TEST_F(MainTest, InstCheckAssertsOnUnknownChoice) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");   // the watchdog thread may be running
    // The two paths differ and no archive lies beside the program, so the check gets as far as the
    // dialog.
    InstallStubSetPath(u"Z:\\qvmain-none\\installed\\Qv.exe");
    DownloadStubSetSplashChoice(4);
    EXPECT_EXIT((void)MainInstCheckProgram(u"Z:\\qvmain-none\\run\\Qv.exe", 0),
                testing::ExitedWithCode(1), "No valid case for switch variable 'inst'");
}
