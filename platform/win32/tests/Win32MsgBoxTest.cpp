#include "platform/win32/Win32MsgBox.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Win32MessageBox, ScriptedAnswersFirstThenTheDefaultButtonHeadless) {
    Win32WindowSetHeadless(true);
    Win32MessageBoxReset();
    Win32MessageBoxScript(IDNO);
    EXPECT_EQ(Win32MessageBox(nullptr, u"Install now?", u"Setup", MB_YESNO), IDNO);
    struct Case {
        uint32_t type;
        int32_t want;
    };
    // The script is used up by now. MB_DEFBUTTON2 turns MB_YESNO from IDYES to IDNO, while a third
    // button asked of a two-button box falls back to the first.
    for (const Case& c :
         {Case{MB_OK, IDOK}, Case{MB_YESNO, IDYES}, Case{MB_YESNO | MB_DEFBUTTON2, IDNO},
          Case{MB_RETRYCANCEL | MB_DEFBUTTON3, IDRETRY},   // no third button
          Case{MB_YESNOCANCEL | MB_DEFBUTTON3 | MB_ICONWARNING, IDCANCEL}}) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(Win32MessageBox(nullptr, u"text", u"caption", c.type), c.want);
    }
    // One scripted box and five cases make six records, so the valid indices are 0 to 5 and 6 is
    // refused below.
    ASSERT_EQ(Win32MessageBoxCallCount(), 6u);
    Win32MessageBoxCall call;
    ASSERT_TRUE(Win32MessageBoxGetCall(0, &call));
    EXPECT_EQ(std::u16string(call.text), u"Install now?");
    EXPECT_EQ(std::u16string(call.caption), u"Setup");
    EXPECT_EQ(call.type, (uint32_t)MB_YESNO);
    EXPECT_EQ(call.answer, IDNO);
    EXPECT_FALSE(Win32MessageBoxGetCall(6, &call));

    // A text longer than the record is cut and terminated.
    std::u16string longText(600, u'x');
    Win32MessageBox(nullptr, longText.c_str(), nullptr, MB_OK);
    ASSERT_TRUE(Win32MessageBoxGetCall(6, &call));
    EXPECT_EQ(std::u16string(call.text).size(), std::size(call.text) - 1);
    EXPECT_EQ(call.caption[0], 0);
    Win32MessageBoxReset();
    EXPECT_EQ(Win32MessageBoxCallCount(), 0u);
}

// Headless, a box is one line on standard error: the caption, then the text with its line
// breaks and blank lines as single blanks.
TEST(Win32MessageBox, HeadlessBoxIsOneLineOnStandardError) {
    Win32WindowSetHeadless(true);
    Win32MessageBoxReset();
    testing::internal::CaptureStderr();
    EXPECT_EQ(Win32MessageBox(nullptr, u"Not enough space.\n    Required: 3 MB\n\nChoose again.",
                              u"Invalid folder", MB_OK),
              IDOK);
    Win32WriteErrorLine("", "text alone");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Invalid folder: Not enough space.     Required: 3 MB Choose again.\ntext alone\n");
    Win32MessageBoxReset();
}

}   // namespace
