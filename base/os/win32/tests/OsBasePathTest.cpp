/*
 * Checks that the base path is settled once, by the first set or the first read, whichever comes
 * first, and that the application's name and flag change as a pair.
 */
#include "base/os/win32/OsBasePath.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "base/os/win32/tests/support/OsHostFake.h"
#include "base/rtl/Str.h"
#include "platform/win32/Win32Fs.h"

// Each test starts with the base path empty, as the process does.
class OsBasePathTest : public testing::Test {
protected:
    COsHostFake m_host;
};

TEST_F(OsBasePathTest, FirstSetterWinsAndItsFoldersAreCreated) {
    // A random suffix keeps parallel runs out of each other's folders.
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("qv-base-" + std::to_string(std::random_device()()));
    std::filesystem::remove_all(dir);
    char16_t path[260];
    ASSERT_TRUE(Win32PathFromPosix((dir / "a" / "b").c_str(), path, 260));
    OsSetBasePath(path);
    // This later call must be ignored without an error.
    OsSetBasePath(u"Z:\\elsewhere");
    char16_t got[260];
    OsGetBasePath(260, got);
    EXPECT_EQ(std::u16string(got), std::u16string(path));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "a" / "b"));
    std::filesystem::remove_all(dir);
}

TEST_F(OsBasePathTest, ReadingFirstFixesItToTheProgramFolder) {
    char16_t got[260];
    OsGetBasePath(260, got);
    OsSetBasePath(u"Z:\\elsewhere");
    char16_t again[260];
    OsGetBasePath(260, again);
    char16_t program[260];
    Win32GetModuleFileName(nullptr, program, 260);
    // Cuts just after the last backslash, so "C:\x\t.exe" becomes "C:\x\"; the default base path
    // keeps that separator.
    program[StrRChr(program, u'\\') - program + 1] = 0;
    EXPECT_EQ(std::u16string(got), std::u16string(program));
    EXPECT_EQ(std::u16string(again), std::u16string(program));
}

TEST(OsAppName, NameAndFlagAreSetTogether) {
    char name[256];
    OsGetAppName(sizeof(name), name);
    EXPECT_STREQ(name, "The application");
    EXPECT_EQ(OsGetAppFlag(), 0u);
    OsSetAppName("Quelvane", 1);
    OsGetAppName(sizeof(name), name);
    EXPECT_STREQ(name, "Quelvane");
    EXPECT_EQ(OsGetAppFlag(), 1u);
    // Puts the default back, as the name belongs to the process and the first check would fail on
    // a repeated run.
    OsSetAppName("The application", 0);
}
