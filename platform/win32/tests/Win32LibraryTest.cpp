/*
 * Covers temporary file names, loading shared libraries from disk, and libraries the program
 * supplies itself through a lookup function. The fixture gives each test its own folder in both
 * path forms: the POSIX one to plant files, the UTF-16 one to pass to the calls. The disk tests
 * tell a missing library from a broken one and check which folder is searched first. The built-in
 * test follows one handle through registration, replacement and withdrawal.
 */
#include "platform/win32/Win32Library.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>

#include "platform/win32/Win32Error.h"
#include "platform/win32/Win32Fs.h"

namespace {

class Win32LibraryTest : public testing::Test {
protected:
    void SetUp() override {
        // A random number in the name keeps runs at the same time from sharing a folder.
        m_dir = std::filesystem::temp_directory_path() /
                ("qv-win32lib-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(m_dir);
        ASSERT_TRUE(Win32PathFromPosix(m_dir.c_str(), m_folder, WIN32_MAX_PATH));
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::filesystem::path m_dir;
    char16_t m_folder[WIN32_MAX_PATH];
};

}   // namespace

TEST_F(Win32LibraryTest, TempNamesAreNewFilesWithPrefixAndExtension) {
    std::set<std::u16string> names;
    for (int i = 0; i < 20; ++i) {
        char16_t path[WIN32_MAX_PATH];
        // The number 0 asks for a free one to be chosen and the file to be created. The files stay
        // in place, so twenty calls must give twenty names.
        ASSERT_NE(Win32GetTempFileName(m_folder, u"QvA", u".so", 0, path, WIN32_MAX_PATH), 0u);
        std::string posix;
        ASSERT_TRUE(Win32PathToPosix(path, &posix));
        EXPECT_TRUE(std::filesystem::exists(posix));
        const std::string name = std::filesystem::path(posix).filename().string();
        // rfind from position 0 can match only at the start, so this tests for the prefix.
        EXPECT_EQ(name.rfind("QvA", 0), 0u);
        EXPECT_EQ(name.substr(name.size() - 3), ".so");
        names.insert(path);
    }
    EXPECT_EQ(names.size(), 20u);

    // A chosen number that is taken fails instead of being replaced.
    char16_t path[WIN32_MAX_PATH];
    // A number given by the caller is used as it is and returned.
    ASSERT_EQ(Win32GetTempFileName(m_folder, u"QvA", u".so", 0xBEEF, path, WIN32_MAX_PATH),
              0xBEEFu);
    EXPECT_EQ(Win32GetTempFileName(m_folder, u"QvA", u".so", 0xBEEF, path, WIN32_MAX_PATH), 0u);
}

TEST_F(Win32LibraryTest, MissingOrBrokenLibrariesFailWithTheirError) {
    char16_t path[WIN32_MAX_PATH];
    ASSERT_TRUE(Win32PathFromPosix((m_dir / "absent.so").c_str(), path, WIN32_MAX_PATH));
    EXPECT_EQ(Win32LoadLibrary(path), nullptr);
    EXPECT_EQ(Win32GetLastError(), uint32_t(WIN32_ERROR_FILE_NOT_FOUND));

    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // load tries to read it.
    std::ofstream(m_dir / "garbage.so") << "not a shared object";
    ASSERT_TRUE(Win32PathFromPosix((m_dir / "garbage.so").c_str(), path, WIN32_MAX_PATH));
    EXPECT_EQ(Win32LoadLibrary(path), nullptr);
    EXPECT_EQ(Win32GetLastError(), 193u);
    EXPECT_EQ(Win32GetProcAddress(nullptr, "x"), nullptr);
    EXPECT_EQ(Win32FreeLibrary(nullptr), 0);
}

// A bare name means the current folder first, then the system folder, where the imaging library
// stand-in is built: a program that runs anywhere still finds the system's libraries.
TEST_F(Win32LibraryTest, BareNamesSearchTheCurrentThenTheSystemFolder) {
    // Saved because the current folder is shared by the whole process.
    char16_t saved[WIN32_MAX_PATH];
    ASSERT_NE(Win32GetCurrentDirectory(WIN32_MAX_PATH, saved), 0u);
    ASSERT_TRUE(Win32SetCurrentDirectory(m_folder));

    // The scratch folder is still empty, so this can only be found in the system folder.
    Win32Library* library = Win32LoadLibrary(u"gdiplus.dll");
    EXPECT_NE(library, nullptr);
    EXPECT_NE(Win32GetProcAddress(library, "GdiplusStartup"), nullptr);
    // Released so that the later load of the same name is not met by a handle still held here.
    EXPECT_EQ(Win32FreeLibrary(library), 1);
    EXPECT_EQ(Win32LoadLibrary(u"absent.dll"), nullptr);
    EXPECT_EQ(Win32GetLastError(), uint32_t(WIN32_ERROR_FILE_NOT_FOUND));

    // One in the current folder comes first, broken or not.
    std::ofstream(m_dir / "gdiplus.dll") << "not a shared object";
    // The broken file ends the search; falling through to the good one in the system folder would
    // return a handle.
    EXPECT_EQ(Win32LoadLibrary(u"gdiplus.dll"), nullptr);
    EXPECT_EQ(Win32GetLastError(), 193u);

    // Has to happen before TearDown deletes the folder, or the process would be left in a removed
    // one.
    EXPECT_TRUE(Win32SetCurrentDirectory(saved));
}

// Only the addresses matter: they serve as exports and show which lookup answered.
static int s_builtinFirst, s_builtinSecond;

static void* BuiltinFirst(const char* name) {
    return std::string(name) == "Proc" ? &s_builtinFirst : nullptr;
}

static void* BuiltinSecond(const char* name) {
    return std::string(name) == "Proc" ? &s_builtinSecond : nullptr;
}

// A library of ours loads by its file name from any folder; registered again, the handle already
// loaded reads the new exports; a null lookup leaves the name to the loader, which finds nothing.
TEST(Win32Builtin, RegisteringAgainReplacesAndNullWithdraws) {
    // Registration returns the lookup it replaces, so null means the name was free.
    EXPECT_EQ(Win32RegisterBuiltinLibrary("qvbuiltin.dll", BuiltinFirst), nullptr);
    // Both the folder and the letter case differ from what was registered, so only the bare name,
    // compared without case, can match.
    Win32Library* library = Win32LoadLibrary(u"C:\\Windows\\QvBuiltin.DLL");
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(Win32GetProcAddress(library, "Proc"), &s_builtinFirst);
    EXPECT_EQ(Win32GetProcAddress(library, "Other"), nullptr);
    EXPECT_EQ(Win32GetLastError(), 127u);

    EXPECT_EQ(Win32RegisterBuiltinLibrary("qvbuiltin.dll", BuiltinSecond), BuiltinFirst);
    // The same handle comes back, and a name looked up through it now gets the second table's
    // address.
    EXPECT_EQ(Win32LoadLibrary(u"qvbuiltin.dll"), library);
    EXPECT_EQ(Win32GetProcAddress(library, "Proc"), &s_builtinSecond);

    // The registration outlives the test unless withdrawn. The old handle can still be passed in,
    // but finds no exports any more.
    EXPECT_EQ(Win32RegisterBuiltinLibrary("qvbuiltin.dll", nullptr), BuiltinSecond);
    EXPECT_EQ(Win32LoadLibrary(u"qvbuiltin.dll"), nullptr);
    EXPECT_EQ(Win32GetProcAddress(library, "Proc"), nullptr);
    EXPECT_EQ(Win32FreeLibrary(library), 1);
}
