// The edit control: style filters on typed and pasted text, the length limit, keys, clipboard,
// focus and input-method compositions.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/os/win32/OsClipboard.h"
#include "base/rtl/Array.h"
#include "engine/controls/CtlEdit.h"
#include "engine/controls/tests/CtlTextBtnTestSupport.h"
#include "engine/event/Event.h"
#include "platform/win32/Win32Clipboard.h"

using testing::ElementsAre;
using testing::IsEmpty;

namespace {
class CtlEditTest : public CtlSmallTest {
protected:
    void SetUp() override {
        CtlSmallTest::SetUp();
        Win32ClipboardReset();
    }
    void TearDown() override {
        Win32ClipboardReset();
        CtlSmallTest::TearDown();
    }
    FrameId Edit(uint32_t styles = 0) { return Control(CtlEditProc, styles, nullptr); }
    static void TypeText(FrameId edit, const std::u16string& text) {
        for (char16_t ch : text) {
            FrameMsgChar msg = {ch, 0, 0, 0};
            Send(edit, FRAME_MSG_CHAR, &msg);
        }
    }
    static void Press(FrameId edit, uint32_t token, uint32_t modifiers = 0) {
        FrameMsgKey key = {token, 0, modifiers};
        Send(edit, FRAME_MSG_KEY_DOWN, &key);
    }
    static std::u16string Text(FrameId edit) {
        char16_t buffer[256] = {};
        CtlEditGetText(edit, buffer, 256);
        return buffer;
    }
    static std::u16string Clipboard() {
        TArray<char16_t> text;
        return OsClipboardGetText(256, &text);
    }
    std::vector<uint32_t> NoteIds() {
        std::vector<uint32_t> ids;
        for (const CtlNote& note : TakeNotes())
            ids.push_back(note.id);
        return ids;
    }
    // A composition as the frame system delivers it; clauses travel as the attribute bytes.
    static void Compose(FrameId edit, const std::u16string& text, uint32_t cursor,
                        uint32_t selection, uint32_t composing) {
        FrameMsgImeComposition comp = {};
        comp.words[0] = cursor;
        comp.words[1] = selection;
        comp.words[3] = composing;
        comp.string = text.c_str();
        comp.length = uint32_t(text.size());
        Send(edit, FRAME_MSG_IME_COMP_STRING, &comp);
    }
    static void ImeStatus(FrameId edit, uint32_t state, uint32_t mode) {
        uint32_t words[2] = {state, mode};
        Send(edit, FRAME_MSG_IME_STATUS, words);
    }
};
}   // namespace

TEST_F(CtlEditTest, TypedCharactersPassTheStyleFilter) {
    struct Case {
        uint32_t styles;
        std::u16string typed;
        std::u16string want;
    } cases[] = {
        {CTL_EDIT_STYLE_NUMERIC, u"a5 7", u"57"},
        {CTL_EDIT_STYLE_MULTIWORD | CTL_EDIT_STYLE_ALPHA, u"ab  cd", u"ab cd"},
        {CTL_EDIT_STYLE_MULTIWORD | CTL_EDIT_STYLE_ALPHA, u" ab", u"ab"},
        {CTL_EDIT_STYLE_MULTIWORD | CTL_EDIT_STYLE_ALPHA, u"ab\tcd", u"ab cd"},
        {CTL_EDIT_STYLE_MULTIWORD | CTL_EDIT_STYLE_NUMERIC, u"1a 2", u"1 2"},
        {CTL_EDIT_STYLE_LOWERCASE | CTL_EDIT_STYLE_UPPERCASE, u"hELLO wORLD", u"Hello World"},
        {CTL_EDIT_STYLE_LOWERCASE, u"AbC\u00c9", u"abc\u00c9"},
        {CTL_EDIT_STYLE_UPPERCASE, u"aBc1", u"ABC1"},
        {CTL_EDIT_STYLE_NO_WHITESPACE, u"a b\tc", u"abc"},
        {CTL_EDIT_STYLE_ALPHA, u"a1\u00e9\u0416\uac00!", u"a\u00e9\u0416\uac00"},
        {CTL_EDIT_STYLE_NO_NEWLINE, u"a\nb", u"a b"},
        {0,
         u"a\x01"
         u"b\x7f",
         u"a b "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.styles);
        FrameId edit = Edit(c.styles);
        TypeText(edit, c.typed);
        EXPECT_EQ(Text(edit), c.want);
        FrameDestroy(edit);
    }
}

TEST_F(CtlEditTest, FilterTakesLineFeedsOnlyInMultiLineEdits) {
    EXPECT_EQ(CtlEditFilterChar(CTL_EDIT_STYLE_MULTILINE, u'\n', u'a', 0), u'\n');
    EXPECT_EQ(
        CtlEditFilterChar(CTL_EDIT_STYLE_MULTILINE | CTL_EDIT_STYLE_NO_NEWLINE, u'\n', u'a', 0), 0);
    EXPECT_EQ(CtlEditFilterChar(0, u'\n', u'a', 0), u' ');
}

TEST_F(CtlEditTest, MultiwordTextIsReadWithoutItsTrailingSpace) {
    FrameId edit = Edit(CTL_EDIT_STYLE_MULTIWORD | CTL_EDIT_STYLE_ALPHA);
    TypeText(edit, u"ab ");
    EXPECT_EQ(Text(edit), u"ab");
    EXPECT_EQ(CtlMsgQuery72(edit), 2u);
    TypeText(edit, u"c");
    EXPECT_EQ(Text(edit), u"ab c");
    char16_t small[3] = {u'x', u'x', u'x'};
    CtlEditGetText(edit, small, 3);
    EXPECT_EQ(std::u16string(small), u"ab");
}

TEST_F(CtlEditTest, LengthLimitHoldsOneCharacterLessThanTheMaximum) {
    FrameId edit = Edit();
    CtlMsgSet74(edit, 5);
    TypeText(edit, u"abcdef");
    EXPECT_EQ(Text(edit), u"abcd");
    // Only the four inserted characters notify.
    EXPECT_THAT(NoteIds(), ElementsAre(6u, 6u, 6u, 6u));

    CtlEditSetText(edit, u"0123456789");
    EXPECT_EQ(Text(edit), u"0123");
    CtlMsgSet74(edit, 3);
    EXPECT_EQ(Text(edit), u"01");
}

TEST_F(CtlEditTest, PasteInsertsWhatFitsAndAFullEditTakesNothing) {
    FrameId edit = Edit();
    CtlMsgSet74(edit, 5);
    OsClipboardSetText(u"0123456789");
    Press(edit, u'V', MODIFIER_CTRL);
    EXPECT_EQ(Text(edit), u"0123");
    EXPECT_THAT(NoteIds(), ElementsAre(6u));

    Press(edit, u'V', MODIFIER_CTRL);
    EXPECT_EQ(Text(edit), u"0123");
    EXPECT_THAT(NoteIds(), IsEmpty());

    FrameId noPaste = Edit(CTL_EDIT_STYLE_NO_PASTE);
    Press(noPaste, u'V', MODIFIER_CTRL);
    EXPECT_EQ(Text(noPaste), u"");
    EXPECT_THAT(NoteIds(), IsEmpty());
}

TEST_F(CtlEditTest, PasteFiltersTheWholeTextAndMovesTheCursorWithIt) {
    FrameId edit = Edit(CTL_EDIT_STYLE_MULTIWORD | CTL_EDIT_STYLE_ALPHA);
    OsClipboardSetText(u"ab  cd");
    Press(edit, u'V', MODIFIER_CTRL);
    EXPECT_EQ(Text(edit), u"ab cd");
    TypeText(edit, u"e");
    EXPECT_EQ(Text(edit), u"ab cde");
}

TEST_F(CtlEditTest, PasswordEditCopiesNothing) {
    FrameId plain = Edit();
    CtlEditSetText(plain, u"open");
    Press(plain, u'A', MODIFIER_CTRL);
    Press(plain, u'C', MODIFIER_CTRL);
    EXPECT_EQ(Clipboard(), u"open");

    FrameId password = Edit(CTL_EDIT_STYLE_PASSWORD);
    CtlEditSetText(password, u"secret");
    Press(password, u'A', MODIFIER_CTRL);
    Press(password, u'C', MODIFIER_CTRL);
    Press(password, u'X', MODIFIER_CTRL);
    EXPECT_EQ(Clipboard(), u"open");
    EXPECT_EQ(Text(password), u"secret");
}

TEST_F(CtlEditTest, KeysMoveTheCursorAndEditTheText) {
    struct Step {
        uint32_t token;
        uint32_t modifiers;
    };
    struct Case {
        const char* name;
        std::vector<Step> keys;
        std::u16string want;   // after typing '|'
    } cases[] = {
        {"home", {{KEY_HOME, 0}}, u"|ab cd"},
        {"ctrl left", {{KEY_LEFT, MODIFIER_CTRL}}, u"ab |cd"},
        {"ctrl left twice", {{KEY_LEFT, MODIFIER_CTRL}, {KEY_LEFT, MODIFIER_CTRL}}, u"|ab cd"},
        {"ctrl right", {{KEY_HOME, 0}, {KEY_RIGHT, MODIFIER_CTRL}}, u"ab |cd"},
        {"left", {{KEY_LEFT, 0}}, u"ab c|d"},
        {"alt left", {{KEY_LEFT, MODIFIER_ALT}}, u"ab cd|"},
        {"shift left", {{KEY_LEFT, MODIFIER_SHIFT}, {KEY_LEFT, MODIFIER_SHIFT}}, u"ab |"},
        {"left ends a selection", {{KEY_HOME, MODIFIER_SHIFT}, {KEY_LEFT, 0}}, u"|ab cd"},
        {"right ends a selection", {{KEY_HOME, MODIFIER_SHIFT}, {KEY_RIGHT, 0}}, u"ab cd|"},
        {"end", {{KEY_HOME, 0}, {KEY_END, 0}}, u"ab cd|"},
        {"backspace", {{KEY_BACKSPACE, 0}}, u"ab c|"},
        {"delete", {{KEY_HOME, 0}, {KEY_DELETE, 0}}, u"|b cd"},
        {"delete at the end", {{KEY_DELETE, 0}}, u"ab cd|"},
        {"select all", {{u'A', MODIFIER_CTRL}}, u"|"},
        {"cut", {{KEY_LEFT, MODIFIER_SHIFT}, {u'X', MODIFIER_CTRL}}, u"ab c|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameId edit = Edit();
        CtlEditSetText(edit, u"ab cd");
        for (const Step& step : c.keys)
            Press(edit, step.token, step.modifiers);
        TypeText(edit, u"|");
        EXPECT_EQ(Text(edit), c.want);
        FrameDestroy(edit);
    }
    EXPECT_EQ(Clipboard(), u"d");
}

TEST_F(CtlEditTest, KeysNotifyTheParent) {
    FrameId edit = Edit();
    Press(edit, KEY_ENTER);
    Press(edit, KEY_ESCAPE);
    Press(edit, KEY_TAB);
    // Deleting notifies even when there was nothing to delete.
    Press(edit, KEY_BACKSPACE);
    Press(edit, KEY_DELETE);
    EXPECT_THAT(NoteIds(), ElementsAre(9u, 10u, 11u, 6u, 6u));

    CtlMsgSet75(edit, 1);
    Press(edit, KEY_BACKSPACE);
    TypeText(edit, u"a");
    EXPECT_THAT(NoteIds(), IsEmpty());
    EXPECT_EQ(Text(edit), u"");
    EXPECT_EQ(CtlMsgQuery70(edit), 1u);
}

TEST_F(CtlEditTest, SettingTheTextDoesNotNotifyButTypingDoes) {
    FrameId edit = Edit(CTL_EDIT_STYLE_NUMERIC);
    CtlEditSetText(edit, u"1a2");
    EXPECT_EQ(Text(edit), u"12");
    EXPECT_THAT(NoteIds(), IsEmpty());
    TypeText(edit, u"3");
    EXPECT_EQ(Text(edit), u"123");
    EXPECT_THAT(NoteIds(), ElementsAre(6u));
}

TEST_F(CtlEditTest, FocusSelectsAllAndLosingItCollapsesTheSelection) {
    struct Case {
        uint32_t styles;
        uint32_t readOnly;
        std::u16string afterGain;   // typing 'x' while focused
    } cases[] = {
        {0, 0, u"x"},
        {CTL_EDIT_STYLE_KEEP_SELECTION, 0, u"abcx"},
    };
    for (const Case& c : cases) {
        FrameId edit = Edit(c.styles);
        CtlEditSetText(edit, u"abc");
        FrameKeySetFocus(edit);
        EXPECT_THAT(NoteIds(), ElementsAre(7u));
        TypeText(edit, u"x");
        EXPECT_EQ(Text(edit), c.afterGain);
        FrameDestroy(edit);
        TakeNotes();
    }

    FrameId edit = Edit();
    CtlEditSetText(edit, u"abc");
    FrameKeySetFocus(edit);
    FrameKeySetFocus(m_parent);
    EXPECT_THAT(NoteIds(), ElementsAre(7u, 8u));
    TypeText(edit, u"x");
    EXPECT_EQ(Text(edit), u"abcx");
}

TEST_F(CtlEditTest, CompositionNeedsAnInputMethodModeAndAWritableEdit) {
    FrameId edit = Edit(CTL_EDIT_STYLE_ENABLE_IME);
    Compose(edit, u"ka", 2, 2, 1);
    EXPECT_EQ(Text(edit), u"");
    ImeStatus(edit, 1, 1);
    CtlMsgSet75(edit, 1);
    Compose(edit, u"ka", 2, 2, 1);
    EXPECT_EQ(Text(edit), u"");
    EXPECT_THAT(NoteIds(), IsEmpty());

    CtlMsgSet75(edit, 0);
    Compose(edit, u"ka", 2, 2, 1);
    EXPECT_EQ(Text(edit), u"ka");
    EXPECT_THAT(NoteIds(), ElementsAre(6u));
}

TEST_F(CtlEditTest, InputMethodIndexesAreHeldToTheText) {
    FrameId edit = Edit(CTL_EDIT_STYLE_ENABLE_IME);
    ImeStatus(edit, 1, 1);
    Compose(edit, u"ab", 99, 50, 0);
    TypeText(edit, u"x");
    EXPECT_EQ(Text(edit), u"abx");

    uint32_t cursor[3] = {40, 0, 70};
    Send(edit, FRAME_MSG_IME_COMP_CURSOR, cursor);
    TypeText(edit, u"y");
    EXPECT_EQ(Text(edit), u"abxy");
}

TEST_F(CtlEditTest, CompositionPastTheLimitLeavesNoRoomRatherThanFailing) {
    FrameId edit = Edit(CTL_EDIT_STYLE_ENABLE_IME);
    CtlMsgSet74(edit, 3);
    ImeStatus(edit, 1, 1);
    // The selected characters of a composition do not count, so four characters stay.
    Compose(edit, u"abcd", 0, 2, 1);
    EXPECT_EQ(Text(edit), u"abcd");
    TakeNotes();
    TypeText(edit, u"x");
    OsClipboardSetText(u"z");
    Press(edit, u'V', MODIFIER_CTRL);
    EXPECT_EQ(Text(edit), u"abcd");
    EXPECT_THAT(NoteIds(), IsEmpty());
}

TEST_F(CtlEditTest, MisuseAsserts) {
    EXPECT_DEATH(Edit(CTL_EDIT_STYLE_MULTIWORD), "CTL_EDIT_STYLE_MULTIWORD");
    EXPECT_DEATH(Edit(CTL_EDIT_STYLE_ENABLE_IME | CTL_EDIT_STYLE_PASSWORD), "PASSWORD");
    FrameId edit = Edit();
    CtlEditSetText(edit, u"ab");
    EXPECT_DEATH(CtlEditSetSelection(edit, 3, 0), "selection.cursorIndex < m_text.Count");
    EXPECT_DEATH(CtlMsgSet74(edit, 0), "charCount >= 1");
}
