#include "platform/win32/Win32Reg.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// A store folder of its own per test, removed afterwards.
class Win32RegTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the name it chose over the X's, so this must be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/qv_reg_XXXXXX";
        ASSERT_TRUE(mkdtemp(pattern));
        m_folder = pattern;
        Win32RegSetStoreFolder(m_folder.c_str());
    }
    void TearDown() override {
        // The store is turned away from the folder before the folder is deleted, so it is not left
        // pointing at a path that is gone.
        Win32RegSetStoreFolder(nullptr);
        std::filesystem::remove_all(m_folder);
    }
    std::string m_folder;
};

}   // namespace

TEST_F(Win32RegTest, ValuesSurviveAReloadFromTheFile) {
    Win32HKey key = nullptr;
    bool created = false;
    // The path ends in a backslash here and is opened below without it and in other letter case:
    // both must lead to the same key.
    ASSERT_EQ(Win32RegCreateKeyEx(WIN32_HKEY_CURRENT_USER, u"Software\\Tolmarch\\Quelvane\\",
                                  WIN32_KEY_ALL_ACCESS, &key, &created),
              WIN32_REG_OK);
    EXPECT_TRUE(created);
    // A blank, a letter outside ASCII, an equals sign and a line break: characters that could
    // upset a file made of lines unless they are encoded.
    const char16_t text[] = u"Z:\\opt\\qv \u00e9=\n";
    uint32_t number = 0x12345678;
    // The size is in bytes and counts the terminator, so the text can be compared as a terminated
    // string when it is read back.
    EXPECT_EQ(Win32RegSetValueEx(key, u"Path", WIN32_REG_SZ, text, sizeof(text)), WIN32_REG_OK);
    EXPECT_EQ(Win32RegSetValueEx(key, u"", WIN32_REG_DWORD, &number, 4), WIN32_REG_OK);
    Win32RegCloseKey(key);

    Win32RegSetStoreFolder(m_folder.c_str());   // forget the loaded state: read the file again
    ASSERT_EQ(Win32RegOpenKeyEx(WIN32_HKEY_CURRENT_USER, u"SOFTWARE\\tolmarch\\QUELVANE",
                                WIN32_KEY_READ, &key),
              WIN32_REG_OK);
    char16_t read[32];
    // The byte count goes in as the room in the buffer and comes out as the size of the data, so
    // it has to be set again before each query.
    uint32_t type = 0, bytes = sizeof(read);
    EXPECT_EQ(Win32RegQueryValueEx(key, u"path", &type, read, &bytes), WIN32_REG_OK);
    EXPECT_EQ(type, WIN32_REG_SZ);
    EXPECT_EQ(std::u16string(read), text);
    bytes = 4;
    EXPECT_EQ(Win32RegQueryValueEx(key, u"", &type, &number, &bytes), WIN32_REG_OK);
    EXPECT_EQ(number, 0x12345678u);
    // Too little room reports the size and leaves the buffer alone.
    bytes = 4;
    read[0] = u'x';
    EXPECT_EQ(Win32RegQueryValueEx(key, u"Path", &type, read, &bytes), WIN32_REG_MORE_DATA);
    // 13 characters and the terminator at two bytes each: 28 bytes needed, against the 4 offered.
    EXPECT_EQ(bytes, sizeof(text));
    EXPECT_EQ(read[0], u'x');
    // A read-only handle cannot write.
    EXPECT_EQ(Win32RegSetValueEx(key, u"X", WIN32_REG_DWORD, &number, 4), WIN32_REG_ACCESS_DENIED);
    Win32RegCloseKey(key);
    // The machine root is another file.
    EXPECT_EQ(
        Win32RegOpenKeyEx(WIN32_HKEY_LOCAL_MACHINE, u"Software\\Tolmarch", WIN32_KEY_READ, &key),
        WIN32_REG_NOT_FOUND);
}

// A has the child B, so deleting A is refused until B is gone. B is deleted through the parent's
// handle, in other letter case, while its own handle is still open; that handle then reports the
// deletion instead of bringing the key back. A can go afterwards even though a handle to it is
// still open.
TEST_F(Win32RegTest, DeleteKeyRefusesParentsAndOpenHandlesSeeTheDeletion) {
    Win32HKey child = nullptr, parent = nullptr;
    ASSERT_EQ(Win32RegCreateKeyEx(WIN32_HKEY_CURRENT_USER, u"A\\B", WIN32_KEY_ALL_ACCESS, &child,
                                  nullptr),
              WIN32_REG_OK);
    ASSERT_EQ(Win32RegOpenKeyEx(WIN32_HKEY_CURRENT_USER, u"A", WIN32_KEY_ALL_ACCESS, &parent),
              WIN32_REG_OK);
    EXPECT_EQ(Win32RegDeleteKey(WIN32_HKEY_CURRENT_USER, u"A"), WIN32_REG_ACCESS_DENIED);
    EXPECT_EQ(Win32RegDeleteKey(parent, u"b"), WIN32_REG_OK);
    uint32_t number = 1;
    EXPECT_EQ(Win32RegSetValueEx(child, u"X", WIN32_REG_DWORD, &number, 4), WIN32_REG_KEY_DELETED);
    EXPECT_EQ(Win32RegDeleteKey(WIN32_HKEY_CURRENT_USER, u"A"), WIN32_REG_OK);
    EXPECT_EQ(Win32RegDeleteKey(WIN32_HKEY_CURRENT_USER, u"A"), WIN32_REG_NOT_FOUND);
    Win32RegCloseKey(child);
    Win32RegCloseKey(parent);
}

TEST_F(Win32RegTest, UnwritableRootRefusesChangesButStillReads) {
    Win32HKey key = nullptr;
    ASSERT_EQ(Win32RegCreateKeyEx(WIN32_HKEY_LOCAL_MACHINE, u"Software\\K", WIN32_KEY_ALL_ACCESS,
                                  &key, nullptr),
              WIN32_REG_OK);
    Win32RegCloseKey(key);
    // The root is locked only after the key exists, so the refusals below come from the lock and
    // not from a missing key.
    Win32RegSetRootWritable(WIN32_HKEY_LOCAL_MACHINE, false);
    // Even for a key that already exists, a create call asking for full access is refused; opening
    // it for reading still works.
    EXPECT_EQ(Win32RegCreateKeyEx(WIN32_HKEY_LOCAL_MACHINE, u"Software\\K", WIN32_KEY_ALL_ACCESS,
                                  &key, nullptr),
              WIN32_REG_ACCESS_DENIED);
    // The variable still held the handle closed above, so the failed call itself must have set it
    // to null.
    EXPECT_EQ(key, nullptr);
    EXPECT_EQ(Win32RegDeleteKey(WIN32_HKEY_LOCAL_MACHINE, u"Software\\K"), WIN32_REG_ACCESS_DENIED);
    EXPECT_EQ(Win32RegOpenKeyEx(WIN32_HKEY_LOCAL_MACHINE, u"Software\\K", WIN32_KEY_READ, &key),
              WIN32_REG_OK);
    Win32RegCloseKey(key);
    // The lock belongs to one root: the same path under the user's root can still be created.
    EXPECT_EQ(Win32RegCreateKeyEx(WIN32_HKEY_CURRENT_USER, u"Software\\K", WIN32_KEY_ALL_ACCESS,
                                  &key, nullptr),
              WIN32_REG_OK);
    Win32RegCloseKey(key);
}

TEST_F(Win32RegTest, MalformedFileLinesAreSkipped) {
    // Key A\B holding: a value line before any key, an odd-length datum, a type that is
    // not a number, a name that is not hex, a line of no kind, and one good value.
    std::ofstream(m_folder + "/HKEY_CURRENT_USER.reg") << "V 5800 4 01000000\n"
                                                       << "K 41005c004200\n"
                                                       << "V 5800 4 0100000\n"
                                                       << "V 5900 x 01000000\n"
                                                       << "V zz00 4 01000000\n"
                                                       << "garbage\n"
                                                       << "V 5a00 4 07000000\n";
    // SetUp chose this folder before the file was written; setting it again makes the store read
    // the new contents.
    Win32RegSetStoreFolder(m_folder.c_str());
    Win32HKey key = nullptr;
    ASSERT_EQ(Win32RegOpenKeyEx(WIN32_HKEY_CURRENT_USER, u"A\\B", WIN32_KEY_READ, &key),
              WIN32_REG_OK);
    uint32_t value = 0, bytes = 4;
    EXPECT_EQ(Win32RegQueryValueEx(key, u"Z", nullptr, &value, &bytes), WIN32_REG_OK);
    EXPECT_EQ(value, 7u);
    // X is named by two bad lines, the one before any key and the one with the odd-length datum,
    // and Y by the one whose type is no number. The other bad lines give no name to ask for; that
    // Z, which stands after them, was found shows that they did not stop the reading.
    for (const char16_t* name : {u"X", u"Y"}) {
        bytes = 4;
        EXPECT_EQ(Win32RegQueryValueEx(key, name, nullptr, &value, &bytes), WIN32_REG_NOT_FOUND);
    }
    Win32RegCloseKey(key);
    // The parent the file left out exists.
    EXPECT_EQ(Win32RegOpenKeyEx(WIN32_HKEY_CURRENT_USER, u"A", WIN32_KEY_READ, &key), WIN32_REG_OK);
    Win32RegCloseKey(key);
}
