// The default key bindings (every key triggers a command, itself, or the catch-all of unknown
// keys, and the walking keys walk) and the names of keys and commands.
#include <gtest/gtest.h>

#include <string>

#include "engine/event/Event.h"
#include "engine/text/Text.h"
#include "platform/win32/Win32Keyboard.h"
#include "qv/const/Const.h"
#include "qv/const/ConstKey.h"

namespace {

TEST(ConstKeyDefaults, KeysTriggerTheirCommands) {
    const uint32_t* keys = ConstKeyGetDefaultBindings();
    struct Case {
        uint32_t key, code;
    };
    for (const Case& c :
         {// Walking: forward, back, turns and strafes, on the arrows and letters.
          Case{KEY_UP, 173}, Case{'W', 173}, Case{KEY_DOWN, 172}, Case{'S', 172},
          Case{KEY_LEFT, 162}, Case{'A', 162}, Case{KEY_RIGHT, 163}, Case{'D', 163}, Case{'Q', 145},
          Case{'E', 146}, Case{'R', 183}, Case{'X', 177},
          // The ends of the table and of its runs.
          Case{KEY_ALT, 137}, Case{KEY_F1, 129}, Case{KEY_F1 + 4, 178}, Case{KEY_F1 + 11, 135},
          Case{'1', 164}, Case{'8', 171}, Case{'9', '9'}, Case{'Z', 144}, Case{105, 136},
          Case{115, 187},
          // Keys that stand for themselves or for the unknown key.
          Case{KEY_CAPS_LOCK, KEY_CAPS_LOCK}, Case{KEY_DELETE, KEY_DELETE}, Case{44, KEY_OTHER},
          Case{64, KEY_OTHER}, Case{KEY_MOUSE_BUTTON0, KEY_OTHER}, Case{KEY_RIGHT_ALT, KEY_OTHER},
          Case{KEY_OTHER, KEY_OTHER}}) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(keys[c.key], c.code);
    }
    uint32_t commands = 0, unknown = 0;
    for (uint32_t key = 0; key < CONST_KEY_BINDINGS; ++key) {
        SCOPED_TRACE(key);
        if (keys[key] >= CONST_KEY_FIRST) {
            EXPECT_LT(keys[key], CONST_KEY_TERM);
            ++commands;
        } else if (keys[key] == KEY_OTHER) {
            ++unknown;
        } else {
            EXPECT_EQ(keys[key], key);
        }
    }
    EXPECT_EQ(commands, 69u);
    EXPECT_EQ(unknown, 17u);
}

// Names read the key's character through the keyboard layout the case sets.
class ConstKeyNameTest : public testing::Test {
protected:
    void SetUp() override { Layout(u"00000409"); }
    void TearDown() override { Win32KeyboardReset(); }
    static void Layout(const char16_t* name) {
        Win32KeyboardSetLayout(Win32KeyboardLoadLayout(name));
    }
    static std::u16string Name(uint32_t code) { return ConstKeyGetNameText(code); }
    static std::u16string Literal(const char16_t* text) { return TextEncodeParams(8, 7, text, 0); }
    static std::u16string Numbered(uint32_t textId, uint32_t number, uint32_t group = 0) {
        if (group)
            return TextEncodeParams(textId, 1, number, 2, group, 0);
        return TextEncodeParams(textId, 1, number, 0);
    }
};

// The texts of the tables: F-keys 90132, the number pad's digits 90195, the hero skill groups
// 90401 (binding page 90601), the unknown key 90216.
TEST_F(ConstKeyNameTest, NumberedGroupsShareOneTextWithTheirNumbers) {
    EXPECT_EQ(Name(36), Numbered(90132, 5));
    EXPECT_EQ(Name(KEY_F1), Numbered(90132, 1));
    EXPECT_EQ(Name(43), Numbered(90132, 12));
    // The number pad is named by the table although its keys type digits.
    EXPECT_EQ(Name(100), Numbered(90195, 5));
    EXPECT_EQ(Name(107), Numbered(90207, 1));
    EXPECT_EQ(Name(233), Numbered(90401, 5, 1));
    EXPECT_EQ(Name(290), Numbered(90401, 5, 7));
    EXPECT_EQ(Name(198), Numbered(90322, 9));
    EXPECT_EQ(std::u16string(ConstKeyGetCommandText(233)), Numbered(90601, 5, 1));
    EXPECT_EQ(std::u16string(ConstKeyGetCommandText(200)), Numbered(90522, 11));
    EXPECT_EQ(Name(KEY_OTHER), std::u16string(TextEncode(90216)));
    EXPECT_EQ(Name(173), std::u16string(TextEncode(90345)));
    EXPECT_EQ(Name(255), std::u16string(TextEncode(90427)));
}

TEST_F(ConstKeyNameTest, TypingKeysAreNamedByTheirCharacterInTheLayout) {
    EXPECT_EQ(Name('A'), Literal(u"A"));
    EXPECT_EQ(Name('1'), Literal(u"1"));
    EXPECT_EQ(Name(3), Literal(u"'"));
    // Keys that type nothing printable (a space, Tab) fall back to the table.
    EXPECT_EQ(Name(KEY_SPACE), std::u16string(TextEncode(90121)));
    EXPECT_EQ(Name(KEY_TAB), std::u16string(TextEncode(90122)));
    Layout(u"0000040C");
    EXPECT_EQ(Name('A'), Literal(u"Q"));
    EXPECT_EQ(Name('Q'), Literal(u"A"));
    EXPECT_EQ(Name('1'), Literal(u"&"));
}

// Bindings are read back from the preferences file, so a code outside both ranges is named by
// the no-text id instead of ending the program.
TEST_F(ConstKeyNameTest, CodesOutsideBothRangesNameNoText) {
    const std::u16string none = TextEncode(CONST_TEXT_NONE);
    for (uint32_t code : {117u, 127u, 298u, 0xFFFFFFFFu})
        EXPECT_EQ(Name(code), none) << code;
}

TEST(ConstKeyNameDeathTest, CommandTextOfAKeyCodeIsOurMistake) {
    EXPECT_DEATH(ConstKeyGetCommandText(116), "key >= CONST_KEY_FIRST");
    EXPECT_DEATH(ConstKeyGetCommandText(CONST_KEY_TERM), "key < CONST_KEY_TERM");
}

}   // namespace
