/*
 * Checks the text clipboard calls against the emulated clipboard: how text is cut to a limit, what
 * a refused open or emptying does, and which arguments assert.
 */
#include "base/os/win32/OsClipboard.h"

#include <gtest/gtest.h>

#include <string>

#include "base/rtl/Array.h"
#include "platform/win32/Win32Clipboard.h"

namespace {

class OsClipboardTest : public testing::Test {
protected:
    // Content and simulated failures outlive a test, so both are cleared before and after.
    void SetUp() override { Win32ClipboardReset(); }
    void TearDown() override { Win32ClipboardReset(); }

    static std::u16string Get(uint32_t maxChars, uint32_t* count) {
        // A fresh array for each call, because OsClipboardGetText asserts that it gets an empty
        // one.
        TArray<char16_t> text;
        const char16_t* got = OsClipboardGetText(maxChars, &text);
        *count = text.Count();
        EXPECT_EQ(got, text.Ptr());
        // The return type copies the characters before the array that owns them goes away.
        return got;
    }
};

}   // namespace

TEST_F(OsClipboardTest, GetCutsToMaxCharsAndAlwaysTerminates) {
    OsClipboardSetText(u"abcdefghijklmnopqrstuvwxy");   // 25 characters
    struct Case {
        uint32_t maxChars;
        std::u16string want;
    };
    // The limit includes the terminator: 10 leaves nine characters, 1 leaves none, and 26 just
    // fits all 25.
    for (const Case& c :
         {Case{1, u""}, Case{10, u"abcdefghi"}, Case{26, u"abcdefghijklmnopqrstuvwxy"},
          Case{100, u"abcdefghijklmnopqrstuvwxy"}}) {
        SCOPED_TRACE(c.maxChars);
        uint32_t count = 0;
        EXPECT_EQ(Get(c.maxChars, &count), c.want);
        EXPECT_EQ(count, c.want.size() + 1);   // the terminator counts
    }
}

TEST_F(OsClipboardTest, UnavailableClipboardGivesBareTerminatorAndKeepsContent) {
    uint32_t count = 0;
    EXPECT_EQ(Get(10, &count), u"");   // nothing on it yet
    EXPECT_EQ(count, 1u);
    OsClipboardSetText(u"kept");
    Win32ClipboardSetFailures(true, false);   // another owner has it open
    OsClipboardSetText(u"lost");
    EXPECT_EQ(Get(10, &count), u"");
    EXPECT_EQ(count, 1u);
    Win32ClipboardSetFailures(false, true);   // it cannot be emptied: nothing is written
    OsClipboardSetText(u"lost");
    Win32ClipboardSetFailures(false, false);
    // Neither refused write may have damaged the earlier text.
    EXPECT_EQ(Get(10, &count), u"kept");
}

TEST_F(OsClipboardTest, GetAssertsOnBadArguments) {
    TArray<char16_t> text;
    EXPECT_DEATH(OsClipboardGetText(0, &text), "maxChars");
    EXPECT_DEATH(OsClipboardGetText(4, nullptr), "text");
    text.Add(u'x');
    EXPECT_DEATH(OsClipboardGetText(4, &text), "!text->Count\\(\\)");
}
