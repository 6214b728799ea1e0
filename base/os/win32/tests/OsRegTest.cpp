/*
 * Checks the registry wrappers against a store that starts empty for each test. Values are written
 * through the wrappers, or through Win32RegSetValueEx where an odd type or length is needed, and
 * then read back. A read with a valid key gives empty text or zero when the value is absent or of
 * another type. A null key is accepted and does nothing, but a null or zero argument beside it
 * ends the process.
 */
#include "base/os/win32/OsReg.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/os/win32/tests/OsRegFixture.h"

TEST_F(OsRegTest, GetStringGivesOnlyWholeTextValues) {
    OsRegKey key = OsRegCreateKey(OS_REG_HKEY_CURRENT_USER, u"Software\\T", OS_REG_KEY_ALL_ACCESS);
    ASSERT_TRUE(key);
    OsRegSetString(key, u"Six", u"abcdef");
    OsRegSetDword(key, u"Number", 9);
    (void)Win32RegSetValueEx(key, u"Expand", WIN32_REG_EXPAND_SZ, u"%x%", 8);
    (void)Win32RegSetValueEx(key, u"Bare", WIN32_REG_SZ, u"ab", 4);   // stored without its NUL
    // The size counts the terminator: "abcdef" needs 7, so 7 gives it whole and 4 gives empty
    // text, not "abc". The bare value fills a buffer of 2 exactly, and its last character gives
    // way to the terminator, leaving "a".
    struct Case {
        const char16_t* name;
        uint32_t chars;
        std::u16string want;
    };
    for (const Case& c :
         {Case{u"Six", 260, u"abcdef"}, Case{u"Six", 7, u"abcdef"}, Case{u"Six", 4, u""},
          Case{u"Number", 260, u""}, Case{u"Expand", 260, u""}, Case{u"Missing", 260, u""},
          Case{u"Bare", 260, u"ab"}, Case{u"Bare", 2, u"a"}}) {
        SCOPED_TRACE(testing::Message() << c.chars);
        char16_t text[260];
        // With no zero in the buffer beforehand, an empty result proves that the call wrote the
        // terminator.
        std::fill(std::begin(text), std::end(text), u'?');
        OsRegGetString(key, c.name, c.chars, text);
        EXPECT_EQ(std::u16string(text), c.want);
    }
    OsRegCloseKey(key);
}

TEST_F(OsRegTest, GetDwordOnlyForNumbersAndNullKeyLeavesResult) {
    OsRegKey key = OsRegCreateKey(OS_REG_HKEY_CURRENT_USER, u"Software\\T", OS_REG_KEY_ALL_ACCESS);
    OsRegSetDword(key, u"Number", 0xFFFFFFFF);
    OsRegSetString(key, u"Text", u"12");
    uint32_t result = 5;
    EXPECT_EQ(OsRegGetDword(key, u"Number", &result), 1u);
    EXPECT_EQ(result, 0xFFFFFFFFu);
    EXPECT_EQ(OsRegGetDword(key, u"Text", &result), 0u);
    EXPECT_EQ(result, 0u);
    // Set again because the failed read above stored 0; with a null key the 5 must survive.
    result = 5;
    EXPECT_EQ(OsRegGetDword(nullptr, u"Number", &result), 0u);
    EXPECT_EQ(result, 5u);
    OsRegDeleteValue(key, u"Number");
    EXPECT_EQ(OsRegGetDword(key, u"Number", &result), 0u);
    OsRegCloseKey(key);
    OsRegDeleteKey(OS_REG_HKEY_CURRENT_USER, u"Software\\T");
    EXPECT_FALSE(OsRegOpenKey(OS_REG_HKEY_CURRENT_USER, u"Software\\T", OS_REG_KEY_READ));
    // A null key does nothing anywhere.
    OsRegSetString(nullptr, u"v", u"x");
    OsRegSetDword(nullptr, u"v", 1);
    OsRegDeleteValue(nullptr, u"v");
    OsRegDeleteKey(nullptr, u"k");
    OsRegCloseKey(nullptr);
}

TEST_F(OsRegTest, ProgramValuePrefersMachineKeyEvenWithoutTheValue) {
    auto put = [](OsRegKey root, const char16_t* value) {
        OsRegKey key = OsRegCreateKey(root, u"Software\\Music", OS_REG_KEY_ALL_ACCESS);
        if (value)
            OsRegSetString(key, u"Folder", value);
        OsRegCloseKey(key);
    };
    char16_t text[260];
    OsRegGetProgramValue(u"Music", u"Folder", text, 260);
    EXPECT_EQ(std::u16string(text), u"");
    put(OS_REG_HKEY_CURRENT_USER, u"user");
    OsRegGetProgramValue(u"Music", u"Folder", text, 260);
    EXPECT_EQ(std::u16string(text), u"user");
    // The machine key now exists without the value, and that alone hides the user's "user".
    put(OS_REG_HKEY_LOCAL_MACHINE, nullptr);
    OsRegGetProgramValue(u"Music", u"Folder", text, 260);
    EXPECT_EQ(std::u16string(text), u"");
    put(OS_REG_HKEY_LOCAL_MACHINE, u"machine");
    OsRegGetProgramValue(u"Music", u"Folder", text, 260);
    EXPECT_EQ(std::u16string(text), u"machine");
}

TEST_F(OsRegTest, NullArgumentsAssert) {
    char16_t text[4];
    // The key is null here too, so the argument checks must come before the early return for a
    // null key.
    EXPECT_DEATH(OsRegGetString(nullptr, nullptr, 4, text), "value");
    EXPECT_DEATH(OsRegGetString(nullptr, u"v", 0, text), "chars");
    EXPECT_DEATH(OsRegGetDword(nullptr, u"v", nullptr), "result");
    EXPECT_DEATH((void)OsRegCreateKey(OS_REG_HKEY_CURRENT_USER, nullptr, 0), "keyName");
}
