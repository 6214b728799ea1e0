/*
 * Checks the keyboard tables and state for a US and a French layout: which virtual key a scan code
 * gives, which character a key yields under modifiers, and how key events and taken messages
 * change what is held or toggled. The calls take no keyboard object, so layout, toggles and held
 * keys are shared state, reset around each test. Scan codes name a position on the board; the
 * layout decides what that position means.
 */
#include "platform/win32/Win32Keyboard.h"

#include <gtest/gtest.h>

#include "platform/win32/Win32Msg.h"

namespace {

class Win32KeyboardTest : public testing::Test {
protected:
    // Reset on both sides: before, so a test does not depend on what ran earlier, and after, so a
    // layout or held key does not leak out.
    void SetUp() override { Win32KeyboardReset(); }
    void TearDown() override { Win32KeyboardReset(); }
};

}   // namespace

TEST_F(Win32KeyboardTest, LoadsLayoutsByNameOnly) {
    Win32Hkl us = Win32KeyboardLoadLayout(u"00000409");
    Win32Hkl french = Win32KeyboardLoadLayout(u"0000040c");
    ASSERT_NE(us, nullptr);
    ASSERT_NE(french, nullptr);
    EXPECT_NE(us, french);
    // The name is a hexadecimal number, so letter case does not matter and the same handle comes
    // back.
    EXPECT_EQ(Win32KeyboardLoadLayout(u"0000040C"), french);
    EXPECT_EQ(Win32KeyboardLoadLayout(u"00000407"), nullptr);
    // One digit too many; matching only the first eight characters would wrongly accept it.
    EXPECT_EQ(Win32KeyboardLoadLayout(u"000004090"), nullptr);
    EXPECT_EQ(Win32KeyboardLoadLayout(nullptr), nullptr);
    // Loading two layouts has not switched to either: the one in force after a reset is the US
    // one.
    EXPECT_EQ(Win32KeyboardGetLayout(), us);
    Win32KeyboardSetLayout(french);
    // A null layout stands for the current one, and its name comes back in capitals even though it
    // was first loaded in small letters.
    EXPECT_EQ(std::u16string(Win32KeyboardGetLayoutName(nullptr)), u"0000040C");
}

TEST_F(Win32KeyboardTest, MapsScanCodesAndCharactersPerLayout) {
    Win32Hkl us = Win32KeyboardLoadLayout(u"00000409");
    Win32Hkl fr = Win32KeyboardLoadLayout(u"0000040C");
    struct Case {
        Win32Hkl layout;
        uint32_t scan, vk;
        uint32_t modifiers;
        char16_t ch;
    };
    for (const Case& c : {
             // One position, two meanings: 0x10 is Q on the US board and A on the French one. Caps
             // Lock and Shift cancel out on letters, hence the small m, and Caps leaves the US
             // digit alone. A character of 0 means the key types nothing by itself, as with arrows
             // and dead keys.
             Case{us, 0x10, 'Q', 0, u'q'},
             Case{fr, 0x10, 'A', 0, u'a'},
             Case{fr, 0x1E, 'Q', WIN32_KBD_SHIFT, u'Q'},
             Case{fr, 0x11, 'Z', WIN32_KBD_CAPS, u'Z'},
             Case{fr, 0x27, 'M', WIN32_KBD_CAPS | WIN32_KBD_SHIFT, u'm'},
             Case{us, 0x27, VK_OEM_1, WIN32_KBD_SHIFT, u':'},
             Case{fr, 0x03, '2', 0, u'\u00e9'},
             Case{fr, 0x03, '2', WIN32_KBD_SHIFT, u'2'},
             Case{fr, 0x12, 'E', WIN32_KBD_ALTGR, u'\u20ac'},
             Case{fr, 0x1A, VK_OEM_6, 0, 0},   // dead circumflex
             Case{us, 0x03, '2', WIN32_KBD_CAPS, u'2'},
             Case{us, 0x39, VK_SPACE, 0, u' '},
             Case{fr, 0x48, VK_UP, 0, 0},
         }) {
        SCOPED_TRACE(testing::Message() << "scan=" << c.scan << " mods=" << c.modifiers);
        // Each row is checked in both directions, so its scan code and virtual key must be each
        // other's answer in that layout.
        EXPECT_EQ(Win32KeyboardMapVirtualKey(c.scan, MAPVK_VSC_TO_VK, c.layout), c.vk);
        EXPECT_EQ(Win32KeyboardMapVirtualKey(c.vk, MAPVK_VK_TO_VSC, c.layout), c.scan);
        EXPECT_EQ(Win32KeyboardVkToChar(c.vk, c.modifiers, c.layout), c.ch);
    }
    EXPECT_EQ(Win32KeyboardMapVirtualKey(0x80, MAPVK_VSC_TO_VK, us), 0u);
    EXPECT_EQ(Win32KeyboardMapVirtualKey(0x1234, MAPVK_VK_TO_VSC, us), 0u);
    // This mapping ignores modifiers: letters come out as capitals, and a dead key gives its
    // accent although it types nothing when asked with modifiers above.
    EXPECT_EQ(Win32KeyboardMapVirtualKey('A', MAPVK_VK_TO_CHAR, fr), u'A');
    EXPECT_EQ(Win32KeyboardMapVirtualKey(VK_OEM_6, MAPVK_VK_TO_CHAR, fr), u'^');
    // Numpad 8 and the Up arrow share scan code 0x48, so both virtual keys lead back to it.
    EXPECT_EQ(Win32KeyboardMapVirtualKey(VK_NUMPAD0 + 8, MAPVK_VK_TO_VSC, us), 0x48u);
}

TEST_F(Win32KeyboardTest, MessageKeysFollowExtendedFlagAndNumLock) {
    struct Case {
        uint32_t scan;
        bool extended, numLock;
        uint32_t vk;
    };
    // Without the extended flag 0x48 is on the numpad, where Num Lock chooses between 8 and Up;
    // with it, it is the separate arrow and Num Lock has no say. Codes with no key, or past one
    // byte such as 0x100, give 0 instead of wrapping round.
    for (const Case& c : {
             Case{0x48, false, false, VK_UP},
             Case{0x48, false, true, VK_NUMPAD0 + 8},
             Case{0x48, true, true, VK_UP},
             Case{0x53, false, true, VK_DECIMAL},
             Case{0x53, false, false, VK_DELETE},
             Case{0x35, true, false, VK_DIVIDE},
             Case{0x35, false, false, VK_OEM_2},
             Case{0x1C, true, false, VK_RETURN},
             Case{0x1D, true, false, VK_CONTROL},
             Case{0x45, false, false, VK_NUMLOCK},
             Case{0x7F, false, false, 0},
             Case{0x100, false, false, 0},
         }) {
        SCOPED_TRACE(testing::Message() << "scan=" << c.scan << " ext=" << c.extended);
        // Set before the lookup, which reads the toggle from the shared state rather than from an
        // argument.
        Win32KeyboardSetToggle(VK_NUMLOCK, c.numLock);
        EXPECT_EQ(Win32KeyboardScanToVk(c.scan, c.extended), c.vk);
    }
    Win32KeyboardSetLayout(Win32KeyboardLoadLayout(u"0000040C"));
    EXPECT_EQ(Win32KeyboardScanToVk(0x10, false), uint32_t('A'));
}

TEST_F(Win32KeyboardTest, KeyStateTracksSidesTogglesAndQueue) {
    // A lock key's toggle flips on the press only, not on repeats or the release.
    EXPECT_EQ(Win32KeyboardNoteKeyEvent(0x3A, false, true), uint32_t(VK_CAPITAL));
    // A second press with no release between is a repeat. Caps goes on at the first press, stays
    // on through the repeat and release, and goes off at the next press.
    Win32KeyboardNoteKeyEvent(0x3A, false, true);
    Win32KeyboardNoteKeyEvent(0x3A, false, false);
    EXPECT_TRUE(Win32KeyboardIsToggled(VK_CAPITAL));
    Win32KeyboardNoteKeyEvent(0x3A, false, true);
    EXPECT_FALSE(Win32KeyboardIsToggled(VK_CAPITAL));

    // Either Shift holds the generic key; it is up once both are.
    Win32KeyboardNoteKeyEvent(0x2A, false, true);
    // 0x2A is the left Shift and 0x36 the right; with the left released, the right still holds
    // VK_SHIFT.
    Win32KeyboardNoteKeyEvent(0x36, false, true);
    Win32KeyboardNoteKeyEvent(0x2A, false, false);
    EXPECT_TRUE(Win32KeyboardIsAsyncKeyDown(VK_SHIFT));
    Win32KeyboardNoteKeyEvent(0x36, false, false);
    EXPECT_FALSE(Win32KeyboardIsAsyncKeyDown(VK_SHIFT));

    // The queue state moves only with the messages taken.
    Win32KeyboardNoteKeyEvent(0x1D, true, true);
    // The event changes the immediate state at once, but the queue state waits for the message
    // below.
    EXPECT_TRUE(Win32KeyboardIsAsyncKeyDown(VK_CONTROL));
    EXPECT_FALSE(Win32KeyboardIsQueueKeyDown(VK_CONTROL));
    // The low word is the repeat count, the high word carries the scan code, and the extended bit
    // makes it the right Control.
    Win32KeyboardNoteMessage(WM_KEYDOWN, VK_CONTROL, Win32MakeLong(1, 0x1D) | KF_EXTENDED_BIT);
    EXPECT_TRUE(Win32KeyboardIsQueueKeyDown(VK_CONTROL));
    // wParam is a character here, not a virtual key; 'a' is 0x61, the same number as VK_NUMPAD1.
    Win32KeyboardNoteMessage(WM_CHAR, 'a', 0);
    Win32KeyboardNoteMessage(WM_KEYUP, VK_CONTROL, Win32MakeLong(1, 0x1D) | KF_EXTENDED_BIT);
    EXPECT_FALSE(Win32KeyboardIsQueueKeyDown(VK_CONTROL));
}
