// The edit control: style filters on typed and pasted text, the length limit, keys, clipboard,
// focus and input-method compositions.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/os/win32/OsClipboard.h"
#include "base/rtl/Array.h"
#include "engine/controls/CtlEdit.h"
#include "engine/controls/tests/CtlTextBtnTestSupport.h"
#include "engine/event/Event.h"
#include "platform/win32/Win32Clipboard.h"
#include "platform/win32/Win32Keyboard.h"

using testing::ElementsAre;
using testing::IsEmpty;

namespace {
// Fixture for driving an edit by hand: it sends frame messages straight to the control, then reads
// back the text, the clipboard and the notes the parent received. No window input is involved, so
// most tests type without giving the edit focus first. Reading the notes uses them up, so each
// check covers what happened since the last one.
class CtlEditTest : public CtlSmallTest {
protected:
    void SetUp() override {
        CtlSmallTest::SetUp();
        // The clipboard's contents live outside the fixture, so they are reset on both sides of a
        // test; otherwise text copied by one test could be pasted by the next.
        Win32ClipboardReset();
    }
    void TearDown() override {
        Win32ClipboardReset();
        CtlSmallTest::TearDown();
    }
    FrameId Edit(uint32_t styles = 0) { return Control(CtlEditProc, styles, nullptr); }
    // Sends one character message per UTF-16 unit and no key-down, so it exercises the filter and
    // the insertion but none of the key handling.
    static void TypeText(FrameId edit, const std::u16string& text) {
        for (char16_t ch : text) {
            FrameMsgChar msg = {ch, 0, 0, 0};
            Send(edit, FRAME_MSG_CHAR, &msg);
        }
    }
    // Sends only the key-down, never the character message that a real keyboard would add.
    // Press(edit, u'V', MODIFIER_CTRL) therefore tests the shortcut alone.
    static void Press(FrameId edit, uint32_t token, uint32_t modifiers = 0) {
        FrameMsgKey key = {token, 0, modifiers};
        Send(edit, FRAME_MSG_KEY_DOWN, &key);
    }
    static std::u16string Text(FrameId edit) {
        // The size passed counts the terminator, so this reads back at most 255 characters; a test
        // with longer text would compare a cut string.
        char16_t buffer[256] = {};
        CtlEditGetText(edit, buffer, 256);
        return buffer;
    }
    static std::u16string Clipboard() {
        TArray<char16_t> text;
        // The returned string is built before the local array is destroyed, so it does not depend
        // on it.
        return OsClipboardGetText(256, &text);
    }
    // Keeps the ids in the order the notes arrived and empties the list. In the tests below 6
    // follows a change of text, 7 and 8 gaining and losing focus, and 9, 10 and 11 Enter, Escape
    // and Tab.
    std::vector<uint32_t> NoteIds() {
        std::vector<uint32_t> ids;
        for (const CtlNote& note : TakeNotes())
            ids.push_back(note.id);
        return ids;
    }
    // A composition as the frame system delivers it; clauses travel as the attribute bytes.
    static void Compose(FrameId edit, const std::u16string& text, uint32_t cursor,
                        uint32_t selection, uint32_t composing) {
        // Zeroed first so that whatever is not set below, such as words[2] and the attributes,
        // goes out as zero: a composition without clauses.
        FrameMsgImeComposition comp = {};
        comp.words[0] = cursor;
        comp.words[1] = selection;
        comp.words[3] = composing;
        comp.string = text.c_str();
        comp.length = uint32_t(text.size());
        Send(edit, FRAME_MSG_IME_COMP_STRING, &comp);
    }
    // The tests send state 1 and mode 1 before composing, since the edit ignores a composition
    // until it has been told of a mode.
    static void ImeStatus(FrameId edit, uint32_t state, uint32_t mode) {
        uint32_t words[2] = {state, mode};
        Send(edit, FRAME_MSG_IME_STATUS, words);
    }
};
}   // namespace

// Each row types into a fresh edit. In a multiword edit a space is dropped at the start or after
// another space, so "ab  cd" gives "ab cd", and a tab counts as a space. Lowercase and uppercase
// together capitalise each word. The lowercase row leaves U+00C9 as it is, while the alpha row
// keeps accented, Cyrillic and Hangul letters. The last literal is split because a hex escape
// takes every hex digit after it: "\x01b" would be one character.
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
        // Prints the styles in hex, so a failing row can be told from its flag bits.
        SCOPED_TRACE(testing::Message() << std::hex << c.styles);
        FrameId edit = Edit(c.styles);
        TypeText(edit, c.typed);
        EXPECT_EQ(Text(edit), c.want);
        FrameDestroy(edit);
    }
}

// Calls the filter directly, where a result of 0 means the character is dropped. NO_NEWLINE drops
// the line feed in a multi-line edit, but in a single-line edit a line feed turns into a space, as
// the "a\nb" row above shows.
TEST_F(CtlEditTest, FilterTakesLineFeedsOnlyInMultiLineEdits) {
    EXPECT_EQ(CtlEditFilterChar(CTL_EDIT_STYLE_MULTILINE, u'\n', u'a', 0), u'\n');
    EXPECT_EQ(
        CtlEditFilterChar(CTL_EDIT_STYLE_MULTILINE | CTL_EDIT_STYLE_NO_NEWLINE, u'\n', u'a', 0), 0);
    EXPECT_EQ(CtlEditFilterChar(0, u'\n', u'a', 0), u' ');
}

// The trailing space is only withheld from readers, not removed: once "c" follows it, the same
// text reads "ab c". Removing it on entry would make it impossible to type a second word.
TEST_F(CtlEditTest, MultiwordTextIsReadWithoutItsTrailingSpace) {
    FrameId edit = Edit(CTL_EDIT_STYLE_MULTIWORD | CTL_EDIT_STYLE_ALPHA);
    TypeText(edit, u"ab ");
    EXPECT_EQ(Text(edit), u"ab");
    // The count agrees with the text as read: 2, although three characters were typed.
    EXPECT_EQ(CtlMsgQuery72(edit), 2u);
    TypeText(edit, u"c");
    EXPECT_EQ(Text(edit), u"ab c");
    // Filled with x so that the terminator has to come from the call. Three units hold two
    // characters and the terminator, so "ab c" is cut to "ab".
    char16_t small[3] = {u'x', u'x', u'x'};
    CtlEditGetText(edit, small, 3);
    EXPECT_EQ(std::u16string(small), u"ab");
}

TEST_F(CtlEditTest, LengthLimitHoldsOneCharacterLessThanTheMaximum) {
    FrameId edit = Edit();
    // The maximum counts the terminator, so 5 leaves room for four characters; "e" and "f" are
    // refused without a note.
    CtlMsgSet74(edit, 5);
    TypeText(edit, u"abcdef");
    EXPECT_EQ(Text(edit), u"abcd");
    // Only the four inserted characters notify.
    EXPECT_THAT(NoteIds(), ElementsAre(6u, 6u, 6u, 6u));

    CtlEditSetText(edit, u"0123456789");
    EXPECT_EQ(Text(edit), u"0123");
    // Lowering the limit cuts text that is already there: a maximum of 3 keeps "01".
    CtlMsgSet74(edit, 3);
    EXPECT_EQ(Text(edit), u"01");
}

TEST_F(CtlEditTest, PasteInsertsWhatFitsAndAFullEditTakesNothing) {
    FrameId edit = Edit();
    CtlMsgSet74(edit, 5);
    OsClipboardSetText(u"0123456789");
    // A paste that is too long is cut to the room left rather than refused, and it sends one note
    // however many characters go in.
    Press(edit, u'V', MODIFIER_CTRL);
    EXPECT_EQ(Text(edit), u"0123");
    EXPECT_THAT(NoteIds(), ElementsAre(6u));

    // With no room left nothing changes, so there is no note either.
    Press(edit, u'V', MODIFIER_CTRL);
    EXPECT_EQ(Text(edit), u"0123");
    EXPECT_THAT(NoteIds(), IsEmpty());

    FrameId noPaste = Edit(CTL_EDIT_STYLE_NO_PASTE);
    Press(noPaste, u'V', MODIFIER_CTRL);
    EXPECT_EQ(Text(noPaste), u"");
    EXPECT_THAT(NoteIds(), IsEmpty());
}

// The filter shortens the six pasted characters to five, so the cursor has to move by the filtered
// length. The "e" typed afterwards shows that it landed at 5, just behind the "d".
TEST_F(CtlEditTest, PasteFiltersTheWholeTextAndMovesTheCursorWithIt) {
    FrameId edit = Edit(CTL_EDIT_STYLE_MULTIWORD | CTL_EDIT_STYLE_ALPHA);
    OsClipboardSetText(u"ab  cd");
    Press(edit, u'V', MODIFIER_CTRL);
    EXPECT_EQ(Text(edit), u"ab cd");
    TypeText(edit, u"e");
    EXPECT_EQ(Text(edit), u"ab cde");
}

// The plain edit goes first to put a known text on the clipboard. A password edit that copied or
// cut would replace "open", and checking against an empty clipboard would not show that copying
// works at all.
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
    // Cut has to do nothing as a whole: if only its copying were blocked, the selected text would
    // still be deleted.
    Press(password, u'X', MODIFIER_CTRL);
    EXPECT_EQ(Clipboard(), u"open");
    EXPECT_EQ(Text(password), u"secret");
}

// Every case starts from "ab cd" with the cursor at the end, and the typed '|' shows where the
// keys left it. If a selection is active the '|' replaces it: Shift+Left twice selects "cd", which
// gives "ab |". A plain Left ends a selection at its start and a plain Right at its end, without a
// further step.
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
    // Only the cut case writes to the clipboard, so its "d" is still there after the loop. A new
    // case that copies or cuts would change this value.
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

    // Set to 1 this makes the edit read-only. The backspace that notified just above is now
    // silent, and typing is refused.
    CtlMsgSet75(edit, 1);
    Press(edit, KEY_BACKSPACE);
    TypeText(edit, u"a");
    EXPECT_THAT(NoteIds(), IsEmpty());
    EXPECT_EQ(Text(edit), u"");
    EXPECT_EQ(CtlMsgQuery70(edit), 1u);
}

// Enter sends note 9 in both kinds of edit. In the multi-line one the line feed goes in first, so
// the change note 6 comes before it.
TEST_F(CtlEditTest, EnterBreaksTheLineOnlyInAMultiLineEdit) {
    FrameId line = Edit();
    // A single-line edit puts the cursor at the end of new text, unlike the multi-line one below.
    CtlEditSetText(line, u"ab");
    Press(line, KEY_ENTER);
    EXPECT_EQ(Text(line), u"ab");
    EXPECT_THAT(NoteIds(), ElementsAre(9u));

    // New text starts at the top: the cursor goes to 0.
    FrameId multi = Edit(CTL_EDIT_STYLE_MULTILINE);
    CtlEditSetText(multi, u"ab");
    Press(multi, KEY_ENTER);
    EXPECT_EQ(Text(multi), u"\nab");
    EXPECT_THAT(NoteIds(), ElementsAre(6u, 9u));
}

namespace {
// Names the Caps Lock warning as a product's edit does.
uint32_t CapsWarningSkinProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    // Naming the edit's procedure as the base is what makes the call at the end pass all other
    // messages on to it.
    if (hdr->msgId == FRAME_MSG_CLASS_QUERY) {
        static_cast<FrameMsgClassQuery*>(payload)->baseProc = CtlEditProc;
        return 0;
    }
    // Answered here without calling the base, which leaves this text in the caller's result.
    if (hdr->msgId == CTL_EDIT_MSG_CAPS_WARNING) {
        static_cast<CtlEditCapsWarning*>(out)->codedText = u"\x8105";
        return 0;
    }
    return FrameMsgCallBase(hdr, payload, out);
}
}   // namespace

TEST_F(CtlEditTest, PasswordEditWarnsOfCapsLock) {
    FrameId edit = Control(CapsWarningSkinProc, CTL_EDIT_STYLE_PASSWORD, nullptr);
    FrameKeySetFocus(edit);
    // The warning is child 3 of the edit. Focus alone does not create it while Caps Lock is off.
    EXPECT_EQ(FrameGetChild(edit, 3), 0u);
    constexpr uint32_t CAPS_LOCK_VKEY = 0x14;
    // The toggle is set before the key message, so that the edit finds Caps Lock on while handling
    // it. It is cleared right after, ahead of the assertion, so that a failure cannot leave it on
    // for later tests.
    Win32KeyboardSetToggle(CAPS_LOCK_VKEY, true);
    Press(edit, KEY_CAPS_LOCK);
    Win32KeyboardSetToggle(CAPS_LOCK_VKEY, false);
    const FrameId warning = FrameGetChild(edit, 3);
    ASSERT_NE(warning, 0u);
    // It stands at the top right, 16 units in from the right edge.
    CFrameFakeDecoder::Map(u"\x8105", u"Caps Lock");
    CFrameFakeDecoder::Deliver();
    // The warning's text arrives only with the delivery, after the frame was made, so the layout
    // is run again before its place is measured.
    FrameInvalidateLayout(edit);
    FrameLayoutUpdate();
    const RectF client = FrameGetClientRect(edit), placed = FrameGetFrameRect(warning);
    EXPECT_FLOAT_EQ(placed.x1, client.x1 - 16);
    EXPECT_FLOAT_EQ(placed.y1, client.y1);
    EXPECT_GT(placed.x1, placed.x0);
    // Typing fades it out and it goes at the end of the fade.
    TypeText(edit, u"a");
    for (int i = 0; i < 4; ++i)
        CtlSmallTest::Update(0.1f);
    Step(16);
    // The id is kept from before the fade, so this asks whether that same frame is gone.
    EXPECT_FALSE(FrameIsValid(warning));
}

TEST_F(CtlEditTest, SettingTheTextDoesNotNotifyButTypingDoes) {
    FrameId edit = Edit(CTL_EDIT_STYLE_NUMERIC);
    // Text set by the program passes the same filter as typed text, so "1a2" becomes "12"; only
    // the note is left out.
    CtlEditSetText(edit, u"1a2");
    EXPECT_EQ(Text(edit), u"12");
    EXPECT_THAT(NoteIds(), IsEmpty());
    TypeText(edit, u"3");
    EXPECT_EQ(Text(edit), u"123");
    EXPECT_THAT(NoteIds(), ElementsAre(6u));
}

// Typing "x" tells the states apart: it replaces a selected "abc" but is added behind an
// unselected one. With KEEP_SELECTION, gaining focus leaves the cursor at the end, hence "abcx".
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
        // Drops the note from typing and whatever the destruction added, so that the next round
        // sees only its own focus note.
        TakeNotes();
    }

    FrameId edit = Edit();
    CtlEditSetText(edit, u"abc");
    FrameKeySetFocus(edit);
    // Moving the focus to the parent drops the selection and leaves the cursor behind the "c".
    FrameKeySetFocus(m_parent);
    EXPECT_THAT(NoteIds(), ElementsAre(7u, 8u));
    TypeText(edit, u"x");
    EXPECT_EQ(Text(edit), u"abcx");
}

// The same composition is sent three times: without a mode, then with a mode but read-only, and
// last with both conditions met. Only the third changes the text and notifies.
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
    // Cursor 99 and selection 50 lie far outside a text of two characters. Both are held to its
    // end, so "x" follows "ab".
    Compose(edit, u"ab", 99, 50, 0);
    TypeText(edit, u"x");
    EXPECT_EQ(Text(edit), u"abx");

    // The separate cursor message needs the same limits: 40 and 70 are held to the three
    // characters of "abx".
    uint32_t cursor[3] = {40, 0, 70};
    Send(edit, FRAME_MSG_IME_COMP_CURSOR, cursor);
    TypeText(edit, u"y");
    EXPECT_EQ(Text(edit), u"abxy");
}

TEST_F(CtlEditTest, CompositionPastTheLimitLeavesNoRoomRatherThanFailing) {
    FrameId edit = Edit(CTL_EDIT_STYLE_ENABLE_IME);
    // A maximum of 3 allows two characters. The composition has four, of which the two selected
    // ones are not counted, so it just passes.
    CtlMsgSet74(edit, 3);
    ImeStatus(edit, 1, 1);
    // The selected characters of a composition do not count, so four characters stay.
    Compose(edit, u"abcd", 0, 2, 1);
    EXPECT_EQ(Text(edit), u"abcd");
    TakeNotes();
    // The text is now longer than the limit allows: 3 less the terminator less 4 is below zero.
    // The room must count as none; an unsigned result would wrap round to a huge number and let
    // the typing and the paste through.
    TypeText(edit, u"x");
    OsClipboardSetText(u"z");
    Press(edit, u'V', MODIFIER_CTRL);
    EXPECT_EQ(Text(edit), u"abcd");
    EXPECT_THAT(NoteIds(), IsEmpty());
}

// A death test runs its statement in a child process, so the edit is still intact for the next
// check. The second argument is a pattern searched for in the error output, so it has to follow
// the wording of the assertions.
TEST_F(CtlEditTest, MisuseAsserts) {
    EXPECT_DEATH(Edit(CTL_EDIT_STYLE_MULTIWORD), "CTL_EDIT_STYLE_MULTIWORD");
    EXPECT_DEATH(Edit(CTL_EDIT_STYLE_ENABLE_IME | CTL_EDIT_STYLE_PASSWORD), "PASSWORD");
    FrameId edit = Edit();
    CtlEditSetText(edit, u"ab");
    // The asserted count includes the terminator. For "ab" it is 3, so index 2, behind the last
    // character, is allowed and 3 is the first one refused.
    EXPECT_DEATH(CtlEditSetSelection(edit, 3, 0), "selection.cursorIndex < m_text.Count");
    EXPECT_DEATH(CtlMsgSet74(edit, 0), "charCount >= 1");
}

namespace {
// A skin over the edit that records what it draws.
struct CEditDrawn {
    struct Build {
        uint32_t kind;
        RectF rect;
        uint32_t layer;
    };
    std::vector<Build> builds;
    // One entry per text request, in step with textX: the same index gives the text and its left
    // edge.
    std::vector<std::u16string> texts;
    std::vector<float> textX;
};
// The skin is a plain function and cannot reach the fixture, so the record is passed through this
// pointer. It is null outside the display tests, which turns recording off, and all skinned edits
// share the one record.
CEditDrawn* s_editDrawn = nullptr;

// Records first and then calls the base, so the edit still draws as usual.
uint32_t EditSkinProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == FRAME_MSG_CLASS_QUERY) {
        static_cast<FrameMsgClassQuery*>(payload)->baseProc = CtlEditProc;
        return 0;
    }
    // A rebuild starts a new record. Without a rebuild the old one stays, so what it holds is the
    // latest drawing and not a sum of several.
    if (s_editDrawn && hdr->msgId == FRAME_MSG_CONTENT_REBUILD)
        *s_editDrawn = {};
    if (s_editDrawn && hdr->msgId == FRAME_MSG_CONTENT_BUILD) {
        const auto* params = static_cast<const FrameContentBuildParams*>(payload);
        s_editDrawn->builds.push_back({params->kind, params->rect, params->layer});
    }
    if (s_editDrawn && hdr->msgId == CTL_EDIT_MSG_DRAW_TEXT) {
        const auto* req = static_cast<const FrameMsgText*>(payload);
        // Copies by count, so the text need not be terminated.
        s_editDrawn->texts.emplace_back(req->text, req->charCount);
        s_editDrawn->textX.push_back(req->x0);
    }
    return FrameMsgCallBase(hdr, payload, out);
}

// The edit's client is 92 x 12 units (4-unit insets), each character 10 units wide.
class CtlEditDisplayTest : public CtlEditTest {
protected:
    void SetUp() override {
        CtlEditTest::SetUp();
        s_editDrawn = &m_drawn;
    }
    void TearDown() override {
        // Cleared before the base tears down, so that late messages are not recorded and the
        // pointer does not outlast m_drawn.
        s_editDrawn = nullptr;
        CtlEditTest::TearDown();
    }
    FrameId Skinned(uint32_t styles = 0) { return Control(EditSkinProc, styles, nullptr); }
    // Gives the x at which the text starts: 0 when unscrolled and negative once it has moved left.
    // If the update rebuilds nothing, the earlier value still holds.
    float ScrollX() {
        Update();
        EXPECT_EQ(m_drawn.textX.size(), 1u);
        // The expectation above does not stop the test, so an empty record must not be indexed.
        return m_drawn.textX.empty() ? 0.0f : m_drawn.textX[0];
    }
    static void PressAt(FrameId edit, float x, uint32_t doubleClick = 0, uint32_t modifiers = 0) {
        // The press is at y = 6, halfway down the 12-unit client; x is in client units.
        FrameMouseMsg msg = {0, doubleClick, x, 6, 1, 1, modifiers};
        Send(edit, FRAME_MSG_MOUSE_DOWN, &msg);
    }
    // One line of text as the edit measures it.
    static float Width(FrameId edit, const std::u16string& text) {
        // A rectangle this large keeps the measured text from being limited by the edit's own
        // size.
        const RectF rect = {0, 0, 1e9f, 1e9f};
        return FrameTextMeasure(edit, text.c_str(), uint32_t(text.size()), rect, 0x10,
                                FRAME_TEXT_STYLE_DEFAULT, 0, nullptr)
            .x;
    }
    // Keeps the drawing order. The tests use kind 1 for the caret and 13 for the selection.
    std::vector<CEditDrawn::Build> Builds(uint32_t kind) const {
        std::vector<CEditDrawn::Build> found;
        for (const CEditDrawn::Build& build : m_drawn.builds)
            if (build.kind == kind)
                found.push_back(build);
        return found;
    }
    CEditDrawn m_drawn;
};
}   // namespace

// With a width of 800, for example, the text would start at 92 - 800 = -708. Steps of 80 could
// then take it to -628 and on to -68, where only 68 are left to reach the left edge.
TEST_F(CtlEditDisplayTest, LongTextScrollsInStepsOf80Units) {
    FrameId edit = Skinned();
    const std::u16string text(80, u'm');
    CtlEditSetText(edit, text.c_str());
    const float width = Width(edit, text);
    ASSERT_GT(width, 300.0f);
    // The end stays at the right edge.
    std::vector<float> seen = {ScrollX()};
    EXPECT_FLOAT_EQ(seen[0], 92 - width);
    for (size_t i = 0; i < text.size(); ++i) {
        Press(edit, KEY_LEFT);
        // Notes a position only when it changes, so the key presses that do not scroll leave no
        // entry.
        if (const float x = ScrollX(); x != seen.back())
            seen.push_back(x);
    }
    // Moving left, the text stays put until the cursor leaves the field, then moves 80 units at
    // once; it ends at the left edge.
    EXPECT_GE(seen.size(), 4u);
    EXPECT_EQ(seen.back(), 0.0f);
    // Leaves out the last move, which stops at the left edge and may be shorter than 80. The
    // earlier ones may be any whole multiple of 80.
    for (size_t i = 1; i + 1 < seen.size(); ++i) {
        const float step = seen[i] - seen[i - 1];
        EXPECT_NEAR(step / 80, std::round(step / 80), 1e-4) << i;
        EXPECT_GE(step, 80.0f) << i;
    }
}

TEST_F(CtlEditDisplayTest, PressPutsTheCursorAtTheNearestBoundary) {
    // Measuring needs a frame, so a throwaway edit supplies the widths before the cases are built
    // from them.
    FrameId probe = Skinned();
    const float a = Width(probe, u"a"), ab = Width(probe, u"ab"), abcd = Width(probe, u"abcd");
    FrameDestroy(probe);
    // The middle of a character decides the side: a quarter of the way into "b" gives the boundary
    // before it, three quarters the one behind it. A press left of the text, behind its end or
    // beyond the 92-unit client goes to the nearest end.
    struct Case {
        float x;
        std::u16string want;
    } cases[] = {
        {-3, u"|abcd"},
        {a + (ab - a) * 0.25f, u"a|bcd"},
        {a + (ab - a) * 0.75f, u"ab|cd"},
        {abcd + 5, u"abcd|"},
        {95, u"abcd|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        FrameId edit = Skinned();
        CtlEditSetText(edit, u"abcd");
        Update();
        PressAt(edit, c.x);
        TypeText(edit, u"|");
        EXPECT_EQ(Text(edit), c.want);
        FrameDestroy(edit);
    }
}

TEST_F(CtlEditDisplayTest, DoubleClickSelectsTheWordAndItsTrailingSpaces) {
    FrameId edit = Skinned();
    CtlEditSetText(edit, u"ab cd  ef");
    Update();
    // The middle of the "c", inside the second word. The double click selects "cd" with both
    // spaces, characters 3 to 6, and the '|' replaces them.
    const float at = (Width(edit, u"ab ") + Width(edit, u"ab c")) / 2;
    PressAt(edit, at);
    PressAt(edit, at, 1);
    TypeText(edit, u"|");
    EXPECT_EQ(Text(edit), u"ab |ef");
}

TEST_F(CtlEditDisplayTest, PasswordShowsAsterisksAndSelectionAndCaretDraw) {
    FrameId edit = Skinned(CTL_EDIT_STYLE_PASSWORD);
    CtlEditSetText(edit, u"secret");
    Update();
    EXPECT_THAT(m_drawn.texts, ElementsAre(u"******"));
    ASSERT_EQ(Builds(1).size(), 1u);   // the caret at the end
    EXPECT_EQ(Builds(1)[0].layer, 7u);
    // The caret is centred on the end of the text, measured in asterisks as these are what is
    // drawn.
    EXPECT_NEAR((Builds(1)[0].rect.x0 + Builds(1)[0].rect.x1) / 2, Width(edit, u"******"), 0.01f);

    // Selects characters 1 and 2, so the highlight runs from the width of one asterisk to that of
    // three. The caret is not drawn while there is a selection.
    CtlEditSetSelection(edit, 1, 3);
    Update();
    EXPECT_THAT(Builds(1), IsEmpty());
    ASSERT_EQ(Builds(13).size(), 1u);
    ExpectRectF(Builds(13)[0].rect, {Width(edit, u"*"), 0, Width(edit, u"***"), 12});
    EXPECT_EQ(Builds(13)[0].layer, 8u);
}

TEST_F(CtlEditDisplayTest, FocusedEmptyEditShowsItsHintAsASelection) {
    CFrameFakeDecoder::Map(u"\x8104", u"Name");
    FrameId edit = Skinned();
    CtlMsgSet76(edit, u"\x8104");
    // The hint is decoded only on delivery; without this the update would have no hint text to
    // draw.
    CFrameFakeDecoder::Deliver();
    FrameKeySetFocus(edit);
    Update();
    EXPECT_THAT(m_drawn.texts, ElementsAre(u"Name"));
    ASSERT_EQ(Builds(13).size(), 1u);
    ExpectRectF(Builds(13)[0].rect, {0, 0, Width(edit, u"Name"), 12});
    EXPECT_THAT(Builds(1), IsEmpty());

    Vector2 size = {};
    // Offers 400 x 100 units; the answer is 10 x 10 and does not grow to fill the offer.
    FrameMsgIdealSize ideal = {400, 100, &size};
    Send(edit, FRAME_MSG_IDEAL_SIZE, &ideal);
    ExpectVector2(size, {10, 10});

    // Copying an empty edit copies its hint.
    Press(edit, u'C', MODIFIER_CTRL);
    EXPECT_EQ(Clipboard(), u"Name");
}

TEST_F(CtlEditDisplayTest, CharacterKindsDrawInRunsAndClausesInsideTheirCharacters) {
    FrameId edit = Skinned(CTL_EDIT_STYLE_ENABLE_IME);
    CtlEditSetText(edit, u"abcdef");
    // One kind per character. Neighbours of the same kind share one rectangle, and kind 0
    // separates the runs here. Kind 1 is drawn as build 3 and kind 3 as build 5.
    const uint32_t kinds[] = {0, 1, 1, 0, 3, 3};
    CtlEditCharKinds charKinds = {6, kinds};
    FrameMsgSend(edit, CTL_EDIT_MSG_SET_CHAR_KINDS, &charKinds, nullptr);
    Update();
    ASSERT_EQ(Builds(3).size(), 1u);   // kind 1, characters 1 and 2
    // The run reaches one unit above and below the 12-unit client.
    ExpectRectF(Builds(3)[0].rect, {Width(edit, u"a"), -1, Width(edit, u"abc"), 13});
    ASSERT_EQ(Builds(5).size(), 1u);   // kind 3, the last two characters
    EXPECT_EQ(Builds(3)[0].layer, 4u);

    // A clause reaching past the text is held to it.
    ImeStatus(edit, 1, 1);
    const uint32_t clause[3] = {4, 40, 1};
    FrameMsgImeComposition comp = {};
    comp.words[3] = 1;
    comp.string = u"ab";
    comp.length = 2;
    // The clause travels as raw bytes, but the count beside it is in clauses: 1 here, not the 12
    // bytes of the three words.
    comp.attributes = reinterpret_cast<const uint8_t*>(clause);
    comp.attributeCount = 1;
    Send(edit, FRAME_MSG_IME_COMP_STRING, &comp);
    Update();
    ASSERT_EQ(Builds(6).size(), 1u);
    // The input method's indicator takes 1.2 font heights at the left.
    const float end = 1.2f * FrameGetFontHeight(edit) + Width(edit, u"ab");
    // Both ends of the clause are held to the same point, so it is empty. Drawing it one unit
    // inside each end then puts the left edge two units to the right of the right edge, which is
    // why this rectangle looks reversed.
    ExpectRectF(Builds(6)[0].rect, {end + 1, -1, end - 1, 13});
}

TEST_F(CtlEditDisplayTest, FontSetChangeDecodesTheHintAgain) {
    CFrameFakeDecoder::Map(u"\x8104", u"Name");
    FrameId edit = Skinned();
    CtlMsgSet76(edit, u"\x8104");
    CFrameFakeDecoder::Deliver();
    Update();
    EXPECT_THAT(m_drawn.texts, ElementsAre(u"Name"));
    CFrameFakeDecoder::Map(u"\x8104", u"Nom");
    // Changing the map alone does not reach the edit, which has already decoded its hint. The
    // broadcast makes it ask again, and the delivery brings the new text.
    Broadcast(FRAME_MSG_FONT_SET, nullptr);
    CFrameFakeDecoder::Deliver();
    Update();
    EXPECT_THAT(m_drawn.texts, ElementsAre(u"Nom"));
    // A null hint takes the old one away: the rebuild clears the record and no text request
    // follows.
    CtlMsgSet76(edit, static_cast<const char16_t*>(nullptr));
    Update();
    EXPECT_THAT(m_drawn.texts, IsEmpty());
}

// Each piece is a rectangle of one solid colour: what the edit draws there is that colour
// whatever the material does with a model's tint (a white piece would hide the typed text).
TEST_F(CtlEditDisplayTest, BackgroundAndCaretAreSolidRectanglesOfTheirColours) {
    // Both edits at once (see ExpectSolid).
    const FrameId idle = Skinned();
    const FrameId focused = Skinned();
    CtlEditSetText(idle, u"abc");
    CtlEditSetText(focused, u"abc");
    FrameKeySetFocus(focused);
    CtlEditSetSelection(focused, 3, 3);   // focus selects everything; the caret needs none
    Update();
    // The record is needed here only for the caret's layer, which the cases below look up in the
    // focused edit.
    ASSERT_EQ(Builds(1).size(), 1u);
    struct Case {
        FrameId edit;
        uint32_t layer;   // the background is the frame's own piece, in layer 0
        uint32_t colour;
    };
    for (const Case& c : {Case{idle, 0, 0xFF464646}, Case{focused, 0, 0xFF555555},
                          Case{focused, Builds(1)[0].layer, 0xFFF0F0F0}}) {
        SCOPED_TRACE(testing::Message() << "layer " << c.layer << " colour " << c.colour);
        const std::vector<HGrModel>& layer = Layer(c.edit, c.layer);
        ASSERT_EQ(layer.size(), 1u);
        ExpectSolid(layer[0], c.colour);
    }
}

// The text request's style word names the text style and its effects word the font flags: the
// typed text is drawn plain, as wide as it measures, with no effect widening it.
TEST_F(CtlEditDisplayTest, TypedTextIsDrawnPlainAtItsMeasuredWidth) {
    const FrameId edit = Skinned();
    CtlEditSetText(edit, u"abc");
    Update();
    // Reads the models the edit really made rather than the recorded requests, because an effect
    // that widens the text would show only in the geometry.
    const std::vector<HGrModel>& text = Layer(edit, 6);
    ASSERT_EQ(text.size(), 1u);
    const GrFakeGeoset* geoset =
        GrFakeDdiPullGeoset(GrDeviceGetCurrentId(), Model(text[0])->Submodel(0).geosetId);
    // Also guards the search below, which would dereference the end of an empty list.
    ASSERT_TRUE(geoset && geoset->vertexCount);
    // Vertices are {x, y, z, u, v}.
    std::vector<float> xs;
    for (uint32_t i = 0; i < geoset->vertexCount; ++i) {
        float x;
        // The vertices are raw bytes, five floats or 20 bytes apart, so vertex 3 starts at byte
        // 60. Copying the bytes avoids reading a float through a pointer of another type.
        memcpy(&x, geoset->vertices.data() + i * 5 * sizeof(float), sizeof x);
        xs.push_back(x);
    }
    // The span from the leftmost to the rightmost vertex does not depend on where the text is
    // placed.
    const float width =
        *std::max_element(xs.begin(), xs.end()) - *std::min_element(xs.begin(), xs.end());
    // The quad runs at most a pixel past the advances; bold would add one per character.
    EXPECT_NEAR(width, Width(edit, u"abc"), FrameGetUnitsPerPixel());
}
