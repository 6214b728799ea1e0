// The user's time format as a picture, written into the caller's buffer.
#include <algorithm>
#include <clocale>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

#include "platform/win32/Win32LocalTime.h"

namespace {

TEST(Win32LocalTime, TimeFormatTextIsCutToTheBufferAndAlwaysTerminated) {
    ASSERT_TRUE(setlocale(LC_TIME, "C"));   // its time format is %H:%M:%S
    struct Case {
        uint32_t chars;
        std::u16string want;
    };
    for (const Case& c : {Case{80, u"HH:mm:ss"}, Case{9, u"HH:mm:ss"}, Case{8, u"HH:mm:s"},
                          Case{3, u"HH"}, Case{1, u""}}) {
        SCOPED_TRACE(c.chars);
        char16_t text[81];
        std::fill(std::begin(text), std::end(text), u'#');
        Win32GetTimeFormatText(text, c.chars);
        EXPECT_EQ(std::u16string(text), c.want);
        EXPECT_EQ(text[c.chars], u'#');   // nothing written past the buffer
    }
}

}   // namespace
