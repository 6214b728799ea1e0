// engine/controls/CtlEdit.cpp: the edit control and its single-line field: the text, styles,
// keys and input-method compositions every edit shares, the procedure, and the one-line field's
// drawing and hit test (the multi-line edit is in CtlEditMultiLine.cpp). Every change of the text
// runs through one place (CtlEditApplyStyle) that filters it by the style and holds it to the
// length limit, so typing, pasting, new text and compositions all end in a text the style allows.
#include "engine/controls/CtlEdit.h"
#include "engine/controls/CtlEditInt.h"
#include "engine/controls/CtlInstance.h"
#include "engine/controls/CtlInt.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/os/win32/OsClipboard.h"
#include "base/os/win32/OsInput.h"
#include "base/rtl/Array.h"
#include "base/rtl/Assert.h"
#include "base/rtl/Handle.h"
#include "engine/controls/CtlImeCand.h"
#include "engine/controls/CtlImeReading.h"
#include "engine/controls/CtlScroll.h"
#include "engine/controls/CtlText.h"
#include "engine/event/Event.h"
#include "engine/frame/FrameText.h"
#include "engine/gr/GrShape.h"

// Keyboard, mouse and input-method messages become edits of one text, held with a cursor index and
// a second index that marks the other end of the selection. CtlEditProc lets CtlClassProc answer
// first, then gives the message to the edit object, and passes on to the base class what was not
// fully answered. An edit deletes the selection, inserts, applies the style and redraws; telling
// the parent comes last, and since its handler may destroy the frame, FrameIsValid is asked before
// the edit is touched again. Drawing computes the scroll offset and caret position, which hit
// testing and the placing of input-method windows read afterwards.
static constexpr uint32_t CTL_EDIT_CASE_STYLES =
    CTL_EDIT_STYLE_LOWERCASE | CTL_EDIT_STYLE_UPPERCASE;
// When none of these bits is set, CtlEditFilterChar returns right after the control-character and
// case steps. A new style that can drop characters has to be added here, or its test is not
// reached.
static constexpr uint32_t CTL_EDIT_FILTER_STYLES =
    CTL_EDIT_STYLE_ALPHA | CTL_EDIT_STYLE_MULTIWORD | CTL_EDIT_STYLE_NO_NEWLINE |
    CTL_EDIT_STYLE_NO_WHITESPACE | CTL_EDIT_STYLE_NUMERIC;
static constexpr uint32_t CTL_EDIT_INSET = 4;
static constexpr uint32_t CTL_EDIT_CHILD_CANDIDATES = 1;
static constexpr uint32_t CTL_EDIT_CHILD_READING = 2;
static constexpr uint32_t CTL_EDIT_CHILD_CAPS_WARNING = 3;
static constexpr uint32_t CTL_EDIT_CHILD_STYLES = 0x120;
static constexpr float CTL_EDIT_CAPS_FADE_SECONDS = 0.15f;
static constexpr uint32_t CTL_EDIT_FADE_DESTROY = 0x1;
static constexpr float CTL_EDIT_CAPS_WIDTH = 200.0f;
static constexpr float CTL_EDIT_CAPS_RIGHT = 16.0f;
// The one-line field scrolls in multiples of this, in frame units.
static constexpr float CTL_EDIT_SCROLL_STEP = 80.0f;
// Compared with dx * dx + dy * dy, so it needs no square root. The value is tiny: it separates no
// movement from any real movement.
static constexpr float CTL_EDIT_DRAG_START = 1.1920929e-7f;   // squared distance
static constexpr uint32_t CTL_EDIT_TEXT_CENTRED_LINE = 0x14;
static constexpr uint32_t CTL_EDIT_LAYER_TEXT = 6;

// The edit that has the focus and so owns the input method.
static thread_local FrameId s_imeFrame = 0;

// The instance is looked up from the message header on each call, so nothing here holds on to an
// edit beyond one message.
static CtlEditLine* CtlEditGet(const FrameMsgHdr* hdr) {
    return CtlInstanceState<CtlEditLine>(hdr);
}

static uint32_t CtlEditStyles(const CtlEditLine* edit) {
    return FrameTestStyles(edit->frameId, 0xFFFFFFFFu);
}

// Space and the codes 9 to 13, tab to carriage return. Zero is not a space, which the filter
// relies on: it passes 0 as the neighbour at either end of the text.
static bool CtlEditIsSpace(char16_t c) {
    return c == u' ' || (c >= 9 && c <= 13);
}

// Letters of the scripts the game's languages write in.
static bool CtlEditIsLetter(char16_t c) {
    struct Range {
        char16_t first, last;
    };
    // Both ends of a range belong to it. The scan is linear, so the ranges need no order. Styles
    // with CTL_EDIT_STYLE_ALPHA accept just the letters listed here.
    static constexpr Range s_ranges[] = {
        {u'A', u'Z'},     {u'a', u'z'},     {0x00C0, 0x00D6}, {0x00D8, 0x00F6}, {0x00F8, 0x017F},
        {0x0386, 0x03CE}, {0x0400, 0x04FF}, {0x3041, 0x3096}, {0x30A1, 0x30FA}, {0x3105, 0x312F},
        {0x1100, 0x11FF}, {0x3131, 0x318E}, {0xAC00, 0xD7A3}, {0x4E00, 0x9FFF}, {0x3400, 0x4DBF},
        {0xFF21, 0xFF3A}, {0xFF41, 0xFF5A},
    };
    for (const Range& range : s_ranges)
        if (c >= range.first && c <= range.last)
            return true;
    return false;
}

// Returns the character to store, perhaps changed, or 0 to drop it. prev must be the last
// character kept, not the last one read, so that runs are judged by what is stored; next is the
// unfiltered character that follows. Either is 0 where there is no neighbour.
char16_t CtlEditFilterChar(uint32_t styles, char16_t c, char16_t prev, char16_t next) {
    if (c < 0x20 || c == 0x7F) {
        // Control characters turn into spaces before any style is tested, so a pasted tab counts
        // as whitespace below. A newline survives in multi-line edits alone, hence the later
        // newline test can match nowhere else.
        if (!(c == u'\n' && (styles & CTL_EDIT_STYLE_MULTILINE)))
            c = u' ';
    }
    // Both case bits together mean a capital at the start of each word and small letters
    // elsewhere: "hELLO wORLD" becomes "Hello World". Only a to z are converted; other letters
    // keep their case.
    const uint32_t caseStyle = styles & CTL_EDIT_CASE_STYLES;
    if (caseStyle == CTL_EDIT_STYLE_LOWERCASE || caseStyle == CTL_EDIT_CASE_STYLES) {
        const bool wordStart = !prev || CtlEditIsSpace(prev);
        const bool upper = caseStyle == CTL_EDIT_CASE_STYLES && wordStart;
        if (upper && c >= u'a' && c <= u'z')
            c = char16_t(c - u'a' + u'A');
        else if (!upper && c >= u'A' && c <= u'Z')
            c = char16_t(c - u'A' + u'a');
    } else if (caseStyle == CTL_EDIT_STYLE_UPPERCASE && c >= u'a' && c <= u'z') {
        c = char16_t(c - u'a' + u'A');
    }
    if (!(styles & CTL_EDIT_FILTER_STYLES))
        return c;
    if ((styles & CTL_EDIT_STYLE_NO_NEWLINE) && c == u'\n')
        return 0;
    if ((styles & CTL_EDIT_STYLE_NO_WHITESPACE) && CtlEditIsSpace(c))
        return 0;
    if ((styles & CTL_EDIT_STYLE_MULTIWORD) && CtlEditIsSpace(c)) {
        // Of a run of spaces the last survives: in "a  b" the first is dropped because a space
        // follows, and the second is kept because its kept neighbour is "a". Leading spaces go as
        // well. One trailing space stays, so that a further word can be typed; the text and length
        // getters leave it out.
        if (!prev || CtlEditIsSpace(prev) || CtlEditIsSpace(next))
            return 0;
        // Returned before the letter and digit tests, which would reject a space. This is how
        // words stay apart under those styles.
        return u' ';
    }
    if (!(styles & (CTL_EDIT_STYLE_ALPHA | CTL_EDIT_STYLE_NUMERIC)))
        return c;
    // With both styles set a character needs to pass just one of the two tests, so letters and
    // digits are both accepted.
    if ((styles & CTL_EDIT_STYLE_ALPHA) && CtlEditIsLetter(c))
        return c;
    if ((styles & CTL_EDIT_STYLE_NUMERIC) && c >= u'0' && c <= u'9')
        return c;
    return 0;
}

// The ideal size is measured from the text, so a change of text asks for a new layout as well as
// for new content.
void CtlEditRedraw(const CtlEditLine* edit) {
    FrameContentInvalidate(edit->frameId);
    FrameInvalidateSize(edit->frameId);
}

// Having the focus is not enough: without the enabling style the edit sends the input method
// neither text, selection nor caret area.
static bool CtlEditOwnsIme(const CtlEditLine* edit) {
    return s_imeFrame == edit->frameId && FrameTestStyles(edit->frameId, CTL_EDIT_STYLE_ENABLE_IME);
}

// Typing, pasting, a click, new text or a read-only change first ends an open composition, so
// that what the player composed is kept.
static void CtlEditCompleteComposition(const CtlEditLine* edit) {
    if (edit->m_composing && CtlEditOwnsIme(edit))
        CtlImeRequest(CTL_IME_REQUEST_COMPLETE, 0);
}

// The caret's rectangle in window pixels (y down), where the input method may put its own windows.
void CtlEditImeSetArea(const CtlEditLine* edit) {
    if (!CtlEditOwnsIme(edit))
        return;
    const RectF client = FrameGetClientRect(edit->frameId);
    const float unit = FrameGetUnitsPerPixel();
    const float screenH = FrameGetScreenSize().y;
    // The frame's y runs up and the window's runs down, so y is subtracted from the screen height.
    // With one unit per pixel, a screen height of 600, a line bottom at 100 and a font height of
    // 20, the area spans rows 480 to 500. It is one pixel wide.
    const float x = client.x0 + edit->m_caretX;
    const float bottom = client.y0 + edit->m_caretY;
    const float top = bottom + FrameGetFontHeight(edit->frameId);
    const int32_t left = int32_t(std::lround(x / unit));
    OsInputImeSetArea(left, int32_t(std::lround((screenH - top) / unit)), left + 1,
                      int32_t(std::lround((screenH - bottom) / unit)));
}

// Sends indexes alone. It is for cursor moves that leave the text as it was; after a change of
// text CtlEditImeSetText must go first, so that the indexes refer to the text the input method
// holds.
void CtlEditImeSetSelection(const CtlEditLine* edit) {
    if (CtlEditOwnsIme(edit))
        OsInputImeSetSelection(edit->m_cursorIndex, edit->m_cursorIndex, edit->m_selectionIndex);
}

static void CtlEditImeSetText(const CtlEditLine* edit) {
    if (!CtlEditOwnsIme(edit))
        return;
    OsInputImeSetText(edit->m_text.c_str(), edit->Count());
    CtlEditImeSetSelection(edit);
}

// Filters the text, holds it to the limit and brings both indexes back into it. onlyContextual
// says that the characters were already filtered one by one, so the filter runs again just for
// styles where neighbours matter: deleting the space in "Ab Cd" must give "Abcd". forceNotify
// sends the text to the input method even if nothing was filtered or cut here. The parent is not
// told; that is left to the caller.
static void CtlEditApplyStyle(CtlEditLine* edit, bool onlyContextual, bool forceNotify) {
    const uint32_t styles = CtlEditStyles(edit);
    bool filtered = false;
    // An unfinished composition is left unfiltered, as the input method is still working on those
    // characters.
    if (!edit->m_composing &&
        (!onlyContextual || (styles & (CTL_EDIT_CASE_STYLES | CTL_EDIT_STYLE_MULTIWORD)))) {
        filtered = true;
        const std::u16string source = edit->m_text;
        std::u16string kept;
        kept.reserve(source.size());
        char16_t prev = 0;
        for (size_t i = 0; i < source.size(); ++i) {
            const char16_t next = i + 1 < source.size() ? source[i + 1] : 0;
            const char16_t c = CtlEditFilterChar(styles, source[i], prev, next);
            if (c) {
                kept.push_back(c);
                prev = c;
                continue;
            }
            // The size kept so far is the dropped character's place once earlier removals are
            // counted, so both indexes shift along with the text. In "a--b" under the letter style
            // a cursor at 3 goes to 2, then to 1, and ends between "a" and "b".
            const uint32_t removed = uint32_t(kept.size());
            if (edit->m_cursorIndex > removed)
                --edit->m_cursorIndex;
            if (edit->m_selectionIndex > removed)
                --edit->m_selectionIndex;
        }
        edit->m_text = kept;
    }
    uint32_t counted = edit->Count();
    // Selected characters of a composition do not count towards the limit. With a limit of 8, a
    // count of 11 and 4 selected, 7 is compared and nothing is cut.
    if (edit->m_composing)
        counted -= std::min(edit->SelLength(), counted);
    bool cut = false;
    if (counted > edit->m_maxCharCount) {
        cut = true;
        // The limit includes the terminator, so a limit of 8 keeps 7 characters. The limit must be
        // at least 1, or the subtraction wraps round; CTL_EDIT_MSG_SET_MAX_CHARS asserts this.
        edit->m_text.resize(edit->m_maxCharCount - 1);
    }
    // Compositions and filtering can leave either end past the text.
    edit->m_cursorIndex = std::min(edit->m_cursorIndex, edit->Length());
    edit->m_selectionIndex = std::min(edit->m_selectionIndex, edit->Length());
    if (filtered || cut || forceNotify)
        CtlEditImeSetText(edit);
}

// While a composition is shown its selected characters may carry the text past the limit; the
// room is then none rather than an assertion.
static uint32_t CtlEditRoom(const CtlEditLine* edit) {
    // The selection counts as free room because typing and pasting replace it. With a limit of 8,
    // the text "abcde" has a count of 6 with its terminator and leaves room for 2 more; with 3
    // characters selected, room for 5.
    const uint32_t selLength = edit->SelLength();
    ASSERT_TEXT(selLength < edit->Count(), "selLength < m_text.Count()");
    if (edit->m_composing) {
        // Computed in 64 bits, so that a very large limit plus the selection does not wrap, and
        // compared before subtracting, so that a text over the limit gives 0.
        const uint64_t have = uint64_t(edit->m_maxCharCount) + selLength;
        return have > edit->Count() ? uint32_t(have - edit->Count()) : 0;
    }
    ASSERT_TEXT(edit->Count() <= edit->m_maxCharCount, "m_text.Count() <= m_maxCharCount");
    return edit->m_maxCharCount + selLength - edit->Count();
}

// Removes the text between the two indexes, whichever is larger, and does nothing when they are
// equal. Callers that delete one character first stretch the selection over it. No change
// notification is sent from here.
static void CtlEditDeleteSelection(CtlEditLine* edit) {
    if (edit->m_cursorIndex == edit->m_selectionIndex)
        return;
    const uint32_t min = edit->SelMin(), max = edit->SelMax();
    ASSERT_TEXT(min <= max, "clip.min <= clip.max");
    ASSERT_TEXT(max <= edit->Length(), "clip.max <= length");
    edit->m_text.erase(min, max - min);
    // Both indexes go to the start of the gap before the style runs, because the filter may drop
    // more characters and moves the indexes with them.
    edit->m_cursorIndex = edit->m_selectionIndex = min;
    CtlEditApplyStyle(edit, true, true);
    CtlEditRedraw(edit);
}

// Puts raw characters at the cursor and leaves the cursor after them with nothing selected. It
// neither filters nor redraws: the caller deletes the selection and makes sure of the room first,
// and applies the style afterwards.
static void CtlEditInsert(CtlEditLine* edit, const char16_t* chars, uint32_t count) {
    const uint32_t sourceLen = edit->Length();
    // Strictly less, to keep a place for the terminator: with a limit of 8 and 5 characters
    // present, 2 more fit and 3 do not.
    ASSERT_TEXT(sourceLen + count < edit->m_maxCharCount, "(sourceLen + insertLen) < maxCharCount");
    ASSERT_TEXT(edit->m_cursorIndex <= sourceLen, "index <= sourceLen");
    edit->m_text.insert(edit->m_cursorIndex, chars, count);
    edit->m_cursorIndex += count;
    edit->m_selectionIndex = edit->m_cursorIndex;
}

// Password fields alone show the warning. Both directions fade from the opacity the warning has at
// that moment, so a change of mind halfway does not make it jump.
static void CtlEditShowCapsWarning(CtlEditLine* edit, bool show) {
    if (!FrameTestStyles(edit->frameId, CTL_EDIT_STYLE_PASSWORD))
        return;
    FrameId warning = FrameGetChild(edit->frameId, CTL_EDIT_CHILD_CAPS_WARNING);
    if (!show) {
        if (warning)
            FrameFade(warning, FrameGetOpacity(warning), 0, CTL_EDIT_CAPS_FADE_SECONDS,
                      CTL_EDIT_FADE_DESTROY);
        return;
    }
    if (!warning) {
        // The text is asked of the edit's own class chain. When no class supplies one, no warning
        // frame is made.
        CtlEditCapsWarning caps = {};
        FrameMsgSend(edit->frameId, CTL_EDIT_MSG_CAPS_WARNING, nullptr, &caps);
        if (!caps.codedText)
            return;
        warning = FrameCreate(edit->frameId, CTL_EDIT_CHILD_STYLES, CTL_EDIT_CHILD_CAPS_WARNING,
                              CtlTextProc, const_cast<char16_t*>(caps.codedText), nullptr);
        if (caps.classProc)
            FramePushClass(warning, caps.classProc, 0);
        // A new warning starts invisible, so that the fade below has something to fade in from.
        FrameSetOpacity(warning, 0);
    }
    FrameFade(warning, FrameGetOpacity(warning), 1, CTL_EDIT_CAPS_FADE_SECONDS, 0);
}

// The warning stands at the top right, clear of the field's right edge.
static void CtlEditPlaceCapsWarning(const CtlEditLine* edit) {
    const FrameId warning = FrameGetChild(edit->frameId, CTL_EDIT_CHILD_CAPS_WARNING);
    if (!warning)
        return;
    // The width bounds the text for measuring; the warning then takes its measured size.
    const Vector2 max = {CTL_EDIT_CAPS_WIDTH, 0};
    const Vector2 size = FrameGetIdealSize(warning, &max);
    const RectF client = FrameGetClientRect(edit->frameId);
    // Positions count from the client's lower left corner, so the top is the height less the
    // warning's own. In a client 300 wide, a warning 120 wide stands at 300 - 16 - 120 = 164.
    const Vector2 pos = {client.x1 - client.x0 - CTL_EDIT_CAPS_RIGHT - size.x,
                         client.y1 - client.y0 - size.y};
    FrameSetRect(warning, &pos, &size);
}

// The input method's windows stand side by side under the caret's line, reading window first,
// each kept inside the edit.
// The child classes, asked of the edit's class chain with the defaults filled in.
CtlEditChildProcs CtlEditQueryChildProcs(FrameId frameId) {
    // The defaults are in place before the question goes out, so a class overwrites just the procs
    // it wants to replace and one that does not answer leaves them standing.
    CtlEditChildProcs procs = {CtlImeCandProc, CtlImeReadingProc, CtlScrollProc};
    FrameMsgSend(frameId, CTL_EDIT_MSG_CHILD_PROCS, nullptr, &procs);
    return procs;
}

// Uses the caret position stored by the last draw, so it is called again after a draw, on layout
// and when a window receives a record. Windows that do not exist are skipped and take no space.
void CtlEditPlaceImeWindows(const CtlEditLine* edit) {
    const RectF client = FrameGetClientRect(edit->frameId);
    const float innerWidth = client.x1 - client.x0;
    float x = edit->m_caretX;
    for (uint32_t code : {CTL_EDIT_CHILD_READING, CTL_EDIT_CHILD_CANDIDATES}) {
        const FrameId child = FrameGetChild(edit->frameId, code);
        if (!child)
            continue;
        const Vector2 size = FrameGetIdealSizeUnbounded(child);
        // The lower bound is applied last, so a window wider than the edit starts at its left edge
        // instead of at a negative x. With 200 available, a caret at 150 and a window 80 wide, x
        // becomes 120.
        x = std::max(0.0f, std::min(x, innerWidth - size.x));
        // m_caretY is the bottom of the caret's line; with y running up, subtracting the height
        // hangs the window beneath it.
        const Vector2 pos = {x, edit->m_caretY - size.y};
        FrameSetRect(child, &pos, &size);
        x += size.x;
    }
}

// Messages 22, 24 and 27: the window is made on the input method's first record and fed every
// record.
static void CtlEditFeedImeWindow(CtlEditLine* edit, uint32_t code, void* record) {
    const FrameId frameId = edit->frameId;
    FrameId child = FrameGetChild(frameId, code);
    if (!child) {
        const CtlEditChildProcs procs = CtlEditQueryChildProcs(frameId);
        // The query runs the code of deriving classes, which may destroy the edit, so the frame is
        // checked before a child is made in it.
        if (!FrameIsValid(frameId))
            return;
        child =
            FrameCreate(frameId, CTL_EDIT_CHILD_STYLES, code,
                        code == CTL_EDIT_CHILD_CANDIDATES ? procs.candidateProc : procs.readingProc,
                        nullptr, nullptr);
    }
    const uint32_t set = code == CTL_EDIT_CHILD_CANDIDATES
                             ? uint32_t(CTL_IMECAND_MSG_SET_CANDIDATES)
                             : uint32_t(CTL_IMEREADING_MSG_SET);
    FrameMsgSend(child, set, record, nullptr);
    // The child has its new record by now, so its ideal size fits the new content.
    if (FrameIsValid(frameId))
        CtlEditPlaceImeWindows(edit);
}

static void CtlEditDestroyImeWindow(const CtlEditLine* edit, uint32_t code) {
    if (const FrameId child = FrameGetChild(edit->frameId, code))
        FrameDestroy(child);
}

// Returns true if something went to the clipboard, and a cut deletes only on that answer. Password
// fields refuse before anything else, so cutting from them does nothing either.
static bool CtlEditCopy(CtlEditLine* edit) {
    const uint32_t styles = CtlEditStyles(edit);
    if (styles & CTL_EDIT_STYLE_PASSWORD)
        return false;
    // An empty field with a decoded hint gives the hint's text, as that is what the player sees.
    if (edit->m_text.empty() && edit->m_hintDecoded >= 0 && !edit->m_hintDisplay.empty()) {
        OsClipboardSetText(edit->m_hintDisplay.c_str());
        return true;
    }
    if (edit->m_cursorIndex == edit->m_selectionIndex)
        return false;
    const std::u16string selected = edit->m_text.substr(edit->SelMin(), edit->SelLength());
    OsClipboardSetText(selected.c_str());
    return true;
}

// Returns true when the text was replaced. CtlEditKeyDown sends the change notification on that
// answer, so any other caller has to send it too.
static bool CtlEditPaste(CtlEditLine* edit) {
    if (edit->m_readOnly || FrameTestStyles(edit->frameId, CTL_EDIT_STYLE_NO_PASTE))
        return false;
    const uint32_t room = CtlEditRoom(edit);
    if (!room)
        return false;
    CtlEditCompleteComposition(edit);
    TArray<char16_t> clip;
    // The clipboard's count includes the terminator.
    const char16_t* text = OsClipboardGetText(room + 1, &clip);
    const uint32_t count = uint32_t(std::char_traits<char16_t>::length(text));
    CtlEditDeleteSelection(edit);
    CtlEditInsert(edit, text, count);
    // The pasted characters have not been filtered yet, so the full filter runs here, unlike after
    // typing.
    CtlEditApplyStyle(edit, false, true);
    CtlEditRedraw(edit);
    return true;
}

// Typed characters go through the filter before anything changes: one that the style rejects
// leaves the text, the selection and an open composition as they were.
void CtlEditTypeChar(CtlEditLine* edit, char16_t ch) {
    if (edit->m_readOnly)
        return;
    CtlEditShowCapsWarning(edit, false);
    if (!CtlEditRoom(edit))
        return;
    const char16_t prev = edit->m_cursorIndex ? edit->At(edit->m_cursorIndex - 1) : 0;
    const char16_t c =
        CtlEditFilterChar(CtlEditStyles(edit), ch, prev, edit->At(edit->m_cursorIndex));
    if (!c)
        return;
    CtlEditCompleteComposition(edit);
    CtlEditDeleteSelection(edit);
    CtlEditInsert(edit, &c, 1);
    edit->m_followCursor = 1;
    // The character itself is already filtered; what is left is its effect on its neighbours, such
    // as a small letter that no longer starts a word.
    CtlEditApplyStyle(edit, true, true);
    CtlEditRedraw(edit);
    FrameMsgNotify(edit->frameId, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
}

// Spaces first, then the word before them, so from the end of "one two " (8) it goes to 4. At 0 it
// stays.
static uint32_t CtlEditWordLeft(const CtlEditLine* edit, uint32_t index) {
    while (index && CtlEditIsSpace(edit->m_text[index - 1]))
        --index;
    while (index && !CtlEditIsSpace(edit->m_text[index - 1]))
        --index;
    return index;
}

// The word first, then the spaces after it, so the result is the start of the next word: from 0 in
// "one two" it goes to 4. At the end it stays.
static uint32_t CtlEditWordRight(const CtlEditLine* edit, uint32_t index) {
    while (index < edit->Length() && !CtlEditIsSpace(edit->m_text[index]))
        ++index;
    while (index < edit->Length() && CtlEditIsSpace(edit->m_text[index]))
        ++index;
    return index;
}

// The switch edits and records what is to follow; selection, notifications, redraw and input
// method come after it in a fixed order. Keys with Alt held are ignored. Enter, Escape and Tab
// change nothing and are passed to the parent as notifications.
void CtlEditKeyDown(CtlEditLine* edit, const FrameMsgKey* key) {
    const uint32_t mods = key->modifiers;
    if (mods & MODIFIER_ALT)
        return;
    const bool ctrl = mods & MODIFIER_CTRL;
    const bool shift = mods & MODIFIER_SHIFT;
    const FrameId frameId = edit->frameId;
    bool redraw = true, notifyChanged = false, moved = false;
    uint32_t notify = 0;
    switch (key->token) {
        case KEY_CAPS_LOCK:
            CtlEditShowCapsWarning(edit, EvtOsIsKeyToggled(KEY_CAPS_LOCK) != 0);
            break;
        case KEY_ESCAPE:
            notify = CTL_EDIT_NOTIFY_ESCAPE;
            redraw = false;
            break;
        case KEY_BACKSPACE:
        case KEY_DELETE:
            if (edit->m_readOnly) {
                redraw = false;
                break;
            }
            if (edit->m_cursorIndex != edit->m_selectionIndex) {
                CtlEditDeleteSelection(edit);
            } else if (key->token == KEY_BACKSPACE && edit->m_cursorIndex) {
                // One character is deleted as a selection of one, so it takes the same way through
                // the style and the input method as a larger deletion.
                edit->m_selectionIndex = edit->m_cursorIndex - 1;
                CtlEditDeleteSelection(edit);
            } else if (key->token == KEY_DELETE && edit->m_cursorIndex < edit->Length()) {
                edit->m_selectionIndex = edit->m_cursorIndex + 1;
                CtlEditDeleteSelection(edit);
            }
            notifyChanged = true;
            break;
        case KEY_ENTER:
        case CTL_EDIT_KEY_PAD_ENTER:
            notify = CTL_EDIT_NOTIFY_ENTER;
            redraw = false;
            break;
        case KEY_TAB:
            notify = CTL_EDIT_NOTIFY_TAB;
            redraw = false;
            break;
        case KEY_END:
            edit->m_cursorIndex = edit->Length();
            moved = true;
            break;
        case KEY_HOME:
            edit->m_cursorIndex = 0;
            moved = true;
            break;
        case KEY_LEFT:
            // Ctrl goes by words. Without Shift, an arrow collapses a selection to the edge on its
            // side: with 2 to 5 selected, Left goes to 2 and Right to 5. Otherwise the cursor
            // moves by one and stops at the ends.
            if (ctrl)
                edit->m_cursorIndex = CtlEditWordLeft(edit, edit->m_cursorIndex);
            else if (edit->m_cursorIndex != edit->m_selectionIndex && !shift)
                edit->m_cursorIndex = edit->SelMin();
            else if (edit->m_cursorIndex)
                --edit->m_cursorIndex;
            moved = true;
            break;
        case KEY_RIGHT:
            if (ctrl)
                edit->m_cursorIndex = CtlEditWordRight(edit, edit->m_cursorIndex);
            else if (edit->m_cursorIndex != edit->m_selectionIndex && !shift)
                edit->m_cursorIndex = edit->SelMax();
            else if (edit->m_cursorIndex < edit->Length())
                ++edit->m_cursorIndex;
            moved = true;
            break;
        case u'A':
            if (ctrl) {
                // moved stays false on purpose: the step after the switch would set the selection
                // end to the cursor and undo the selection.
                edit->m_cursorIndex = edit->Length();
                edit->m_selectionIndex = 0;
            }
            break;
        case u'C':
            if (ctrl)
                CtlEditCopy(edit);
            redraw = false;
            break;
        case u'V':
            if (ctrl) {
                notifyChanged = CtlEditPaste(edit);
                redraw = notifyChanged;
            }
            break;
        case u'X':
            if (ctrl) {
                // The text is deleted only if the copy succeeded, so nothing is lost that did not
                // reach the clipboard. A read-only field is not copied by this key.
                notifyChanged = !edit->m_readOnly && CtlEditCopy(edit);
                if (notifyChanged)
                    CtlEditDeleteSelection(edit);
                redraw = notifyChanged;
            }
            break;
        default:
            redraw = false;
            break;
    }
    // With Shift held the other end stays where it was, and the moved cursor extends or shrinks
    // the selection.
    if (moved && !shift)
        edit->m_selectionIndex = edit->m_cursorIndex;
    if (!FrameIsValid(frameId))
        return;
    if (notify)
        FrameMsgNotify(frameId, notify, 0, 0);
    if (notifyChanged) {
        FrameMsgNotify(frameId, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
        // The parent's handler may have destroyed the edit; edit must not be used below unless the
        // frame still exists.
        if (!FrameIsValid(frameId))
            return;
    }
    if (!FrameIsValid(frameId))
        return;
    if (redraw)
        CtlEditRedraw(edit);
    // Deletions and pastes have already sent text and selection through CtlEditApplyStyle; a mere
    // cursor move has not.
    if (moved)
        CtlEditImeSetSelection(edit);
}

// Ends the composition and turns the input method off for this edit. It does nothing when the
// input method was not turned on by focus. With notify set the parent is called last, so the
// caller has to check the frame before using edit again.
static void CtlEditEndIme(CtlEditLine* edit, bool notify) {
    if (!edit->m_imeActive)
        return;
    if (edit->m_composing) {
        // Cleared before the style is applied: while it is set, CtlEditApplyStyle skips the filter
        // and leaves the selection out of the count.
        edit->m_composing = 0;
        edit->m_candidatesShown = 0;
        edit->m_clauses.clear();
        CtlImeRequest(CTL_IME_REQUEST_CANCEL, 0);
        // The composition's selected characters stood outside the limit; what it leaves behind
        // is held to the style and the limit like any other text.
        CtlEditApplyStyle(edit, true, false);
    }
    if (const FrameId candidates = FrameGetChild(edit->frameId, CTL_EDIT_CHILD_CANDIDATES)) {
        FrameDestroy(candidates);
        CtlImeRequest(CTL_IME_REQUEST_CLOSE_CANDIDATES, 0);
    }
    if (const FrameId reading = FrameGetChild(edit->frameId, CTL_EDIT_CHILD_READING))
        FrameDestroy(reading);
    edit->m_imeActive = 0;
    CtlImeRequest(CTL_IME_REQUEST_OFF, 0);
    EvtOsSetImeState(edit->m_imeState, 0);
    edit->m_imeMode = 0;
    CtlEditRedraw(edit);
    if (notify)
        FrameMsgNotify(edit->frameId, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
}

// Gaining focus claims the input method and selects the text; losing it gives both up. The order
// matters in each direction, since the parent's handler runs in between and the frame is checked
// after it.
static void CtlEditFocus(CtlEditLine* edit, bool gained) {
    const uint32_t styles = CtlEditStyles(edit);
    const FrameId frameId = edit->frameId;
    if (gained) {
        s_imeFrame = frameId;
        CtlEditShowCapsWarning(edit, EvtOsIsKeyToggled(KEY_CAPS_LOCK) != 0);
        // Selects everything, so that typing replaces the old text. A read-only field or one with
        // the keep style retains its own cursor and selection.
        if (!edit->m_readOnly && !(styles & CTL_EDIT_STYLE_KEEP_SELECTION)) {
            edit->m_cursorIndex = edit->Length();
            edit->m_selectionIndex = 0;
        }
        CtlEditRedraw(edit);
        FrameMsgNotify(frameId, CTL_EDIT_NOTIFY_FOCUS_GAINED, 0, 0);
        if (!FrameIsValid(frameId) || !(styles & CTL_EDIT_STYLE_ENABLE_IME))
            return;
        // The flag pairs one switching on with one switching off in CtlEditEndIme, so a repeated
        // focus message does not switch it on twice.
        if (!edit->m_imeActive) {
            edit->m_imeActive = 1;
            CtlImeRequest(CTL_IME_REQUEST_ON, 0);
            EvtOsSetImeState(edit->m_imeState, 5);
        }
        CtlEditImeSetText(edit);
        return;
    }
    // Given up before CtlEditEndIme, so the style pass in there no longer sends this edit's text
    // to the input method. The comparison leaves alone an edit that has already taken over.
    if (s_imeFrame == frameId)
        s_imeFrame = 0;
    CtlEditShowCapsWarning(edit, false);
    CtlEditEndIme(edit, true);
    if (!FrameIsValid(frameId))
        return;
    if (!(styles & CTL_EDIT_STYLE_KEEP_SELECTION))
        edit->m_selectionIndex = edit->m_cursorIndex;
    CtlEditRedraw(edit);
    FrameMsgNotify(frameId, CTL_EDIT_NOTIFY_FOCUS_LOST, 0, 0);
}

// The input method's indexes and clauses come from another program: each is held to the text.
static void CtlEditSetComposition(CtlEditLine* edit, const FrameMsgImeComposition* comp) {
    // A zero m_imeMode means that no input mode is on, and the record is ignored, as it is in a
    // read-only field.
    if (edit->m_readOnly || !edit->m_imeMode)
        return;
    ASSERT_TEXT(comp->string || !comp->length, "text");
    // The record replaces the whole text of the field, not just a composed part. That matches
    // CtlEditImeSetText, which hands over the whole text.
    edit->m_text.assign(comp->string ? comp->string : u"", comp->length);
    // A terminator inside the reported length ends the text.
    edit->m_text.resize(std::char_traits<char16_t>::length(edit->m_text.c_str()));
    const uint32_t length = edit->Length();
    edit->m_cursorIndex = std::min(comp->words[0], length);
    edit->m_selectionIndex = std::min(comp->words[1], length);
    edit->m_composing = comp->words[3];
    edit->m_candidatesShown = comp->words[4];
    edit->m_clauses.clear();
    const uint32_t clauseCount = comp->attributes ? comp->attributeCount : 0;
    for (uint32_t i = 0; i < clauseCount; ++i) {
        CtlEditClause clause;
        memcpy(&clause, comp->attributes + i * sizeof(CtlEditClause), sizeof(clause));
        // The end is clamped first and the start to that end, so min <= max <= length holds for
        // drawing. With a text of 5, a clause from 7 to 9 becomes an empty one at 5.
        clause.max = std::min(clause.max, length);
        clause.min = std::min(clause.min, clause.max);
        edit->m_clauses.push_back(clause);
    }
    // The text came from the input method, so it is sent back only if the filter ran or the limit
    // cut it.
    CtlEditApplyStyle(edit, true, false);
    CtlEditRedraw(edit);
    FrameMsgNotify(edit->frameId, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
}

// A hint shows in an empty field once it is decoded. An open composition hides it even while its
// text is still empty.
bool CtlEditShowsHint(const CtlEditLine* edit) {
    return edit->m_text.empty() && !edit->m_composing && edit->m_hintDecoded >= 0;
}

// A password gives one star for each character, so indexes into the display text are also indexes
// into m_text. With a hint shown this does not hold, and callers test for that case.
std::u16string CtlEditDisplayText(const CtlEditLine* edit) {
    if (CtlEditShowsHint(edit))
        return edit->m_hintDisplay;
    if (FrameTestStyles(edit->frameId, CTL_EDIT_STYLE_PASSWORD))
        return std::u16string(edit->m_text.size(), u'*');
    return edit->m_text;
}

// Tells the drawing what to show as cursor and selection, and which two places to scroll into
// view; by default both places are the cursor. The caret shows when nothing is selected and the
// field can be edited.
CtlEditFocusView CtlEditVisualFocus(const CtlEditLine* edit, uint32_t displayLength) {
    CtlEditFocusView view = {edit->m_cursorIndex,
                             edit->m_cursorIndex,
                             edit->m_cursorIndex,
                             edit->m_selectionIndex,
                             false,
                             false};
    view.caret = !edit->m_readOnly && edit->m_cursorIndex == edit->m_selectionIndex;
    if (CtlEditShowsHint(edit)) {
        if (FrameIsFocused(edit->frameId))
            view = {0, 0, displayLength, 0, false, false};
        return view;
    }
    if (!edit->m_composing)
        return view;
    if (edit->m_candidatesShown) {
        std::swap(view.cursor, view.selection);
        view.blink = true;
        view.caret = false;
        return view;
    }
    bool found = false;
    for (const CtlEditClause& clause : edit->m_clauses) {
        // The places to keep in view run from the start of the first clause of kind 1 or 3 to the
        // end of the last one. Kind 1 at 0 to 2 and kind 3 at 4 to 6 give 0 and 6, whatever lies
        // between.
        if (clause.kind != 1 && clause.kind != 3)
            continue;
        if (!found)
            view.secondary = clause.min;
        view.primary = clause.max;
        found = true;
    }
    return view;
}

// The width of the first count characters laid out on one line.
static float CtlEditPrefixWidth(FrameId frameId, const std::u16string& text, uint32_t count) {
    if (!count)
        return 0;
    // The rectangle is far larger than any field, so the measured width is not limited by the
    // space available.
    const RectF rect = {0, 0, 1e9f, 1e9f};
    return FrameTextMeasure(frameId, text.c_str(), std::min(count, uint32_t(text.size())), rect,
                            CTL_EDIT_TEXT_ONE_LINE, FRAME_TEXT_STYLE_DEFAULT, 0, nullptr)
        .x;
}

void CtlEditBuild(FrameId frameId, uint32_t kind, RectF rect, uint32_t layer) {
    FrameContentBuild(frameId, kind, 0, &rect, layer, nullptr);
}

// Scrolls by whole steps so that the text does not jump on every typed character.
static void CtlEditScrollTo(CtlEditLine* edit, float x, float width, float room, bool ceilLeft) {
    // x is a place in the text and at is where it falls in the field. With a width of 200, a
    // scroll of 0 and x at 230, it is 30 over, so one step moves the scroll to -80 and x to 150.
    const float at = edit->m_scrollX + x;
    if (at > width)
        edit->m_scrollX -= std::ceil((at - width) / CTL_EDIT_SCROLL_STEP) * CTL_EDIT_SCROLL_STEP;
    else if (at < room) {
        // Rounding up brings the place into view; rounding down moves by full steps alone and may
        // leave it a little outside. At a scroll of -160 and room 0, x at 100 falls at -60, which
        // is 0.75 steps: up gives -80, down leaves -160.
        const float steps = (room - at) / CTL_EDIT_SCROLL_STEP;
        edit->m_scrollX += (ceilLeft ? std::ceil(steps) : std::floor(steps)) * CTL_EDIT_SCROLL_STEP;
    }
}

// Settles the scroll offset first, since the text, selection, caret, ranges and clauses are all
// placed by it. It also stores the caret position that the input-method windows and area need.
static void CtlEditDrawLine(CtlEditLine* edit, const FrameContentLayersParams* params) {
    const FrameId frameId = edit->frameId;
    const float width = params->clientSize.x, height = params->clientSize.y;
    const float fontHeight = FrameGetFontHeight(frameId);
    const std::u16string text = CtlEditDisplayText(edit);
    const uint32_t length = uint32_t(text.size());
    const CtlEditFocusView view = CtlEditVisualFocus(edit, length);
    // With an input mode on, the text starts further right, leaving the left end of the field for
    // the mode's indicator.
    const float room = edit->m_imeMode ? CTL_EDIT_IME_ROOM_HEIGHTS * fontHeight : 0;
    const float textWidth = CtlEditPrefixWidth(frameId, text, length);
    if (textWidth <= width - room) {
        edit->m_scrollX = room;
    } else {
        // The secondary place goes first and the primary last, so when both do not fit it is the
        // primary that ends up in view.
        CtlEditScrollTo(edit, CtlEditPrefixWidth(frameId, text, view.secondary), width, room,
                        false);
        CtlEditScrollTo(edit, CtlEditPrefixWidth(frameId, text, view.primary), width, room, true);
        // Whole steps can overshoot, so the offset is held between the text's end at the right
        // edge and the text's start at the room. With a width of 200 and a text of 230, a step to
        // -80 is brought back to -30.
        edit->m_scrollX = std::min(room, std::max(width - textWidth, edit->m_scrollX));
    }
    if (length)
        FrameMsgSendText(frameId, CTL_EDIT_MSG_DRAW_TEXT, text.c_str(), length,
                         {edit->m_scrollX, 0, width, height}, CTL_EDIT_TEXT_CENTRED_LINE,
                         FRAME_TEXT_STYLE_DEFAULT, 0, 0, nullptr, nullptr);
    // The text goes out as a message that deriving classes can answer, so the frame may be gone
    // when it returns.
    if (!FrameIsValid(frameId))
        return;
    const float cursorX = edit->m_scrollX + CtlEditPrefixWidth(frameId, text, view.cursor);
    if (view.cursor != view.selection) {
        const float selX = edit->m_scrollX + CtlEditPrefixWidth(frameId, text, view.selection);
        // Scrolled text can have a selection that reaches beyond the field; the rectangle is cut
        // to the part inside.
        const float x0 = std::max(0.0f, std::min(cursorX, selX));
        const float x1 = std::min(width, std::max(cursorX, selX));
        CtlEditBuild(frameId, CTL_EDIT_KIND_SELECTION, {x0, 0, x1, height},
                     view.blink ? CTL_EDIT_LAYER_BLINK : CTL_EDIT_LAYER_STEADY);
    }
    if (view.caret) {
        const float pixel = FrameGetUnitsPerPixel();
        // The caret is two pixels wide around the cursor. At the edges it shifts one pixel inwards
        // to stay visible: with a pixel of 1 and a width of 100, a cursor at 0 gives 0 to 2, and a
        // cursor at 100 gives 98 to 100.
        float x0 = cursorX - pixel;
        if (x0 < 0)
            x0 += pixel;
        else if (x0 + 2 * pixel > width)
            x0 -= pixel;
        CtlEditBuild(frameId, CTL_EDIT_KIND_CARET, {x0, 0, x0 + 2 * pixel, height},
                     CTL_EDIT_LAYER_BLINK);
    }
    if (edit->m_imeMode) {
        const float side = std::max(16 * FrameGetUnitsPerPixel(), fontHeight);
        const float y0 = (height - side) / 2;
        CtlEditBuild(frameId, CTL_EDIT_KIND_IME, {0, y0, side, y0 + side}, CTL_EDIT_LAYER_IME);
        // Stored before the two calls below, which read it. The position is refreshed by a draw
        // with an input mode on, not by the cursor move itself.
        edit->m_caretX = cursorX;
        edit->m_caretY = (height - fontHeight) / 2;
        CtlEditPlaceImeWindows(edit);
        CtlEditImeSetArea(edit);
    }
    // Character kinds in runs, then the composition's clauses.
    for (uint32_t i = 0; i < std::min<size_t>(edit->m_charKinds.size(), length);) {
        // Equal neighbouring kinds become one rectangle. Kind 0 marks plain characters and draws
        // nothing. The loop stops at the shorter of the two lengths, as the kinds are set
        // separately from the text and may not match it.
        const uint32_t kind = edit->m_charKinds[i];
        uint32_t end = i + 1;
        while (end < std::min<size_t>(edit->m_charKinds.size(), length) &&
               edit->m_charKinds[end] == kind)
            ++end;
        if (kind) {
            const float x0 = edit->m_scrollX + CtlEditPrefixWidth(frameId, text, i);
            const float x1 = edit->m_scrollX + CtlEditPrefixWidth(frameId, text, end);
            CtlEditBuild(frameId, kind + CTL_EDIT_KIND_CHAR_BASE, {x0, -1, x1, height + 1},
                         CTL_EDIT_LAYER_RANGES);
        }
        i = end;
    }
    for (const CtlEditClause& clause : edit->m_clauses) {
        // One unit is taken off each side, so that neighbouring clauses can be told apart.
        const float x0 = edit->m_scrollX + CtlEditPrefixWidth(frameId, text, clause.min) + 1;
        const float x1 = edit->m_scrollX + CtlEditPrefixWidth(frameId, text, clause.max) - 1;
        CtlEditBuild(frameId, clause.kind + CTL_EDIT_KIND_CLAUSE_BASE, {x0, -1, x1, height + 1},
                     CTL_EDIT_LAYER_RANGES);
    }
}

// One solid rectangle per kind; kinds without a colour are left to deriving classes.
static bool CtlEditBuildContent(const FrameMsgHdr* hdr, const CtlEditLine* edit,
                                const FrameContentBuildParams* params) {
    // Indexed by the kind less CTL_EDIT_KIND_CLAUSE_BASE. A clause kind added below
    // CTL_EDIT_KIND_IME needs a colour here.
    static constexpr uint32_t s_clauseColors[] = {0x80C8C832, 0xFF64C864, 0x8064C864, 0xFF32C8C8,
                                                  0x80FA3232, 0x4032C8C8, 0x40C8C832};
    ASSERT_TEXT(params->kind != CTL_EDIT_KIND_UNUSED, "kind != 2");
    RectF rect = params->rect;
    uint32_t color = 0;
    if (params->kind == CTL_EDIT_KIND_BACKGROUND) {
        rect = {rect.x0 + 1, rect.y0 + 1, rect.x1 - 1, rect.y1 - 1};
        color = FrameIsFocused(hdr->frameId) && !edit->m_readOnly ? 0xFF555555 : 0xFF464646;
    } else if (params->kind == CTL_EDIT_KIND_CARET) {
        color = 0xFFF0F0F0;
    } else if (params->kind == 3) {
        color = 0x80FA3232;
    } else if (params->kind >= CTL_EDIT_KIND_CLAUSE_BASE && params->kind < CTL_EDIT_KIND_IME) {
        color = s_clauseColors[params->kind - CTL_EDIT_KIND_CLAUSE_BASE];
    } else if (params->kind == CTL_EDIT_KIND_SELECTION) {
        color = 0x60A096DC;
    } else {
        // The answer false sends the message on to the base class, so the kind is not swallowed.
        return false;
    }
    // A material of the colour itself: a tint on a white material is lost wherever the
    // material's stage takes the texture alone, and the field would stay white.
    CtlContentAddSolid(hdr->frameId, rect, color, params->layer, params->out);
    return true;
}

// Sets the cursor to the gap between characters nearest to the point and leaves the selection's
// other end alone. It measures the display text, so in a password field the stars are what is hit.
static void CtlEditHitTest(CtlEditLine* edit, float pointX) {
    if (CtlEditShowsHint(edit)) {
        edit->m_cursorIndex = 0;
        return;
    }
    const std::u16string text = CtlEditDisplayText(edit);
    const uint32_t length = uint32_t(text.size());
    const float x = pointX - edit->m_scrollX;
    const RectF insets = FrameGetInsets(edit->frameId);
    const RectF frame = FrameGetFrameRect(edit->frameId);
    const float innerWidth = frame.x1 - frame.x0 - insets.x0 - insets.x1;
    if (x <= 0) {
        edit->m_cursorIndex = 0;
        return;
    }
    if (x > innerWidth) {
        edit->m_cursorIndex = length;
        return;
    }
    float left = 0;
    for (uint32_t i = 0; i < length; ++i) {
        const float right = CtlEditPrefixWidth(edit->frameId, text, i + 1);
        if (x < right) {
            // The nearer edge of the character wins, and the middle goes left. For a character
            // from 10 to 20, x at 14 puts the cursor before it and x at 16 after it.
            edit->m_cursorIndex = right - x < x - left ? i + 1 : i;
            return;
        }
        left = right;
    }
    edit->m_cursorIndex = length;
}

void CtlEditLine::MousePress(const FrameMouseMsg* mouse) {
    // The click only completes the composition; the composition's end places the cursor.
    if (m_composing) {
        CtlEditCompleteComposition(this);
        return;
    }
    if (mouse->button != 0)
        return;
    // Kept so that CtlEditMouseMove can tell a drag from a move reported at the spot of the press.
    m_pressX = mouse->x;
    m_pressY = mouse->y;
    if (mouse->doubleClick) {
        // A double click selects the word at the cursor, which is not placed anew here. In "one
        // two six" with the cursor at 5, the selection runs from 4 to 8, taking in the space after
        // the word.
        uint32_t start = m_cursorIndex;
        // Inside a word the search stops at the word's own start. CtlEditWordLeft would go wrong
        // at its first character: from 4 in "one two" it skips the space and returns 0. It is used
        // for a cursor on a space or at the end.
        if (start < Length() && !CtlEditIsSpace(m_text[start]))
            while (start && !CtlEditIsSpace(m_text[start - 1]))
                --start;
        else
            start = CtlEditWordLeft(this, start);
        m_selectionIndex = start;
        m_cursorIndex = CtlEditWordRight(this, m_cursorIndex);
    } else {
        HitTest(mouse->x, mouse->y);
        // With Shift held the old end stays, so the click extends the selection up to the point.
        if (!(mouse->modifiers & MODIFIER_SHIFT))
            m_selectionIndex = m_cursorIndex;
    }
    CtlEditRedraw(this);
    CtlEditImeSetSelection(this);
}

static void CtlEditMouseMove(CtlEditLine* edit, const FrameMouseMsg* mouse) {
    if (!(mouse->buttonState & 1) || edit->m_composing)
        return;
    const float dx = mouse->x - edit->m_pressX, dy = mouse->y - edit->m_pressY;
    // A move with no distance is ignored: a hit test at the press position would move the cursor
    // and so shrink the word a double click has just selected.
    if (dx * dx + dy * dy <= CTL_EDIT_DRAG_START)
        return;
    // The cursor alone follows the pointer; the other end stays where the press put it, and the
    // text between is selected.
    edit->HitTest(mouse->x, mouse->y);
    CtlEditRedraw(edit);
    CtlEditImeSetSelection(edit);
}

// Forgets the old display text at once, so the field shows no hint until the new one is decoded.
// Null or an empty string removes the hint. The result arrives as FRAME_MSG_TEXT_DECODED.
static void CtlEditSetHint(CtlEditLine* edit, const char16_t* coded) {
    edit->m_hintDisplay.clear();
    edit->m_hintDecoded = -1;
    if (!coded || !*coded) {
        edit->m_hint.clear();
        CtlEditRedraw(edit);
        return;
    }
    edit->m_hint = coded;
    // A change of the font set makes the edit decode the hint again, and the message has to be
    // registered for.
    FrameMsgRegister(edit->frameId, FRAME_MSG_FONT_SET);
    // The decoder may answer within the call: it reads its own copy.
    const std::u16string request = edit->m_hint;
    FrameDecodeText(edit->frameId, request.c_str(), 0);
}

// Replaces the whole text without notifying the parent. atEnd chooses between a cursor after the
// last character and one at 0; nothing is selected either way. text must not be null.
void CtlEditTextSet(CtlEditLine* edit, const char16_t* text, bool atEnd) {
    ASSERT(text);
    CtlEditCompleteComposition(edit);
    edit->m_text = text;
    // Placed before the style runs, so the filter keeps the cursor on its character and the
    // input method hears the final selection.
    edit->m_cursorIndex = edit->m_selectionIndex = atEnd ? edit->Length() : 0;
    CtlEditApplyStyle(edit, false, true);
    CtlEditRedraw(edit);
}

void CtlEditLine::HitTest(float x, float y) {
    (void)y;
    CtlEditHitTest(this, x);
}

void CtlEditLine::SetText(const char16_t* text) {
    CtlEditTextSet(this, text, true);
}

void CtlEditLine::Draw(const FrameContentLayersParams* params) {
    CtlEditDrawLine(this, params);
}

void CtlEditLine::Created() {
    const Vector2 zero = {0, 0};
    FrameSetViewOffset(frameId, &zero);
}

void CtlEditLine::KeyDown(const FrameMsgKey* key) {
    CtlEditKeyDown(this, key);
}

// Control messages; true when handled.
static bool CtlEditCtlMsg(const FrameMsgHdr* hdr, CtlEditLine* edit, void* payload, void* out) {
    // A message answered here does not go on to the base class. Those that carry one number have
    // it in the payload word, read through FrameMsgValue, and the others pass a pointer.
    switch (hdr->msgId) {
        case CTL_EDIT_MSG_GET_READ_ONLY:
            ASSERT_TEXT(out, "readOnly");
            *static_cast<uint32_t*>(out) = edit->m_readOnly;
            return true;
        case CTL_EDIT_MSG_GET_TEXT: {
            const uint32_t maxChars = FrameMsgValue(payload);
            ASSERT_TEXT(out, "text");
            ASSERT_TEXT(maxChars, "textLen");
            uint32_t length = edit->Length();
            // The one trailing space that the multi-word filter lets stand is left out.
            // CTL_EDIT_MSG_GET_LENGTH does the same, so "ab " gives "ab" here and 2 there.
            if ((hdr->styles & CTL_EDIT_STYLE_MULTIWORD) && length &&
                CtlEditIsSpace(edit->m_text[length - 1]))
                --length;
            // maxChars is the size of the buffer with its terminator: with 4, "hello" comes back
            // as "hel". The assertion above rules out 0, where the subtraction would wrap round.
            length = std::min(length, maxChars - 1);
            auto* buffer = static_cast<char16_t*>(out);
            std::copy_n(edit->m_text.data(), length, buffer);
            buffer[length] = 0;
            return true;
        }
        case CTL_EDIT_MSG_GET_LENGTH: {
            ASSERT_TEXT(out, "m_text.Count()");
            uint32_t length = edit->Length();
            if ((hdr->styles & CTL_EDIT_STYLE_MULTIWORD) && length &&
                CtlEditIsSpace(edit->m_text[length - 1]))
                --length;
            *static_cast<uint32_t*>(out) = length;
            return true;
        }
        case CTL_EDIT_MSG_SET_CHAR_KINDS: {
            ASSERT_TEXT(payload, "param");
            const auto* kinds = static_cast<const CtlEditCharKinds*>(payload);
            ASSERT_TEXT(kinds->kinds || !kinds->count, "param");
            std::vector<uint32_t> next(kinds->kinds, kinds->kinds + kinds->count);
            // An equal list is ignored, so a caller may send its kinds after each change at no
            // cost in redrawing. Kinds do not affect the size, so the content alone is
            // invalidated.
            if (next != edit->m_charKinds) {
                edit->m_charKinds = std::move(next);
                FrameContentInvalidate(hdr->frameId);
            }
            return true;
        }
        case CTL_EDIT_MSG_SET_MAX_CHARS: {
            // The limit counts the terminator: 1 allows nothing but an empty text.
            const uint32_t charCount = FrameMsgValue(payload);
            ASSERT(charCount >= 1);
            edit->m_maxCharCount = charCount;
            // A text that is now too long is cut at once; a raised limit leaves it alone. The
            // parent gets no notification of the cut.
            if (edit->Count() > charCount) {
                CtlEditApplyStyle(edit, true, false);
                CtlEditRedraw(edit);
            }
            return true;
        }
        case CTL_EDIT_MSG_SET_READ_ONLY:
            // CtlEditSetComposition ignores records once the field is read-only, so the
            // composition is ended before the flag is set.
            CtlEditCompleteComposition(edit);
            edit->m_readOnly = FrameMsgValue(payload);
            return true;
        case CTL_EDIT_MSG_SET_HINT:
            CtlEditSetHint(edit, static_cast<const char16_t*>(payload));
            return true;
        case CTL_EDIT_MSG_SET_SELECTION: {
            ASSERT_TEXT(payload, "param");
            const auto* selection = static_cast<const CtlEditSelection*>(payload);
            // The count includes the terminator, so an index equal to the text's length is allowed
            // and means the place after the last character.
            ASSERT_TEXT(selection->cursorIndex < edit->Count(),
                        "selection.cursorIndex < m_text.Count()");
            ASSERT_TEXT(selection->selectionTermIndex < edit->Count(),
                        "selection.selectionTermIndex < m_text.Count()");
            edit->m_cursorIndex = selection->cursorIndex;
            edit->m_selectionIndex = selection->selectionTermIndex;
            CtlEditRedraw(edit);
            CtlEditImeSetSelection(edit);
            return true;
        }
        case CTL_EDIT_MSG_SET_TEXT:
            edit->SetText(static_cast<const char16_t*>(payload));
            return true;
        case CTL_EDIT_MSG_DRAW_TEXT: {
            // The field's own drawing sends this to itself, which lets a deriving class draw the
            // text in another way. This is the default.
            const auto* req = static_cast<const FrameMsgText*>(payload);
            const RectF rect = {req->x0, req->y0, req->x1, req->y1};
            FrameContentAddText(hdr->frameId, req->text, req->charCount, &rect, req->flags,
                                req->style, req->fontFlags, req->color, req->params, req->models,
                                CTL_EDIT_LAYER_TEXT);
            return true;
        }
        default:
            return false;
    }
}

// Catches combinations that contradict each other: a password must not pass through the input
// method, and several words need spaces. These are assertions and do not correct the styles.
static void CtlEditCheckStyles(uint32_t styles) {
    ASSERT_TEXT(!((styles & CTL_EDIT_STYLE_ENABLE_IME) && (styles & CTL_EDIT_STYLE_PASSWORD)),
                "!(CTL_EDIT_STYLE_ENABLE_IME && CTL_EDIT_STYLE_PASSWORD)");
    if (styles & CTL_EDIT_STYLE_MULTIWORD) {
        ASSERT_TEXT(
            styles & (CTL_EDIT_STYLE_ALPHA | CTL_EDIT_STYLE_NUMERIC),
            "CTL_EDIT_STYLE_MULTIWORD needs CTL_EDIT_STYLE_ALPHA or CTL_EDIT_STYLE_NUMERIC");
        ASSERT_TEXT(!(styles & CTL_EDIT_STYLE_NO_WHITESPACE),
                    "!(CTL_EDIT_STYLE_MULTIWORD && CTL_EDIT_STYLE_NO_WHITESPACE)");
    }
}

void CtlEditLine::ClassQuery(FrameMsgClassQuery* query) {
    // Checked when the class is queried, where the styles can still be changed; the tab stop is
    // added in the same step.
    CtlEditCheckStyles(*query->styles);
    *query->styles |= CTL_STYLE_TAB_STOP;
}

// The kind of edit is chosen by the style at creation. Both are driven through the same methods,
// so the procedure need not know which one it has.
CtlEditLine* CtlEditLine::New(const FrameMsgHdr* hdr) {
    if (hdr->styles & CTL_EDIT_STYLE_MULTILINE)
        return new CtlEditMultiLine();
    return new CtlEditLine();
}

// Without this the destroyed frame's id would remain as the owner of the input method.
void CtlEditLine::Destroy() {
    if (s_imeFrame == frameId)
        s_imeFrame = 0;
}

// After work that can run other code, the frame is checked and 0 returned if it is gone, since the
// base class must not be called for a dead frame. A break means that the base class sees the
// message too.
uint32_t CtlEditProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (const auto answer = CtlClassProc<CtlEditLine>(hdr, payload, out))
        return *answer;
    CtlEditLine* edit = CtlEditGet(hdr);
    const FrameId frameId = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_CONTENT_BUILD:
            // Kinds without a colour of their own fall through to the base class.
            if (CtlEditBuildContent(hdr, edit,
                                    static_cast<const FrameContentBuildParams*>(payload)))
                return 0;
            break;
        case FRAME_MSG_CONTENT_REBUILD:
            edit->Draw(static_cast<const FrameContentLayersParams*>(payload));
            if (!FrameIsValid(frameId))
                return 0;
            break;
        case FRAME_MSG_MOUSE_DOWN: {
            // The base takes the focus first, so the press places the cursor after the focus
            // selected everything.
            const uint32_t result = FrameMsgCallBase(hdr, payload, out);
            if (FrameIsValid(frameId))
                edit->MousePress(static_cast<const FrameMouseMsg*>(payload));
            return result;
        }
        case FRAME_MSG_MOUSE_MOVE:
            CtlEditMouseMove(edit, static_cast<const FrameMouseMsg*>(payload));
            break;
        case FRAME_MSG_IDEAL_SIZE: {
            const auto* ideal = static_cast<const FrameMsgIdealSize*>(payload);
            // The display text is measured, so a password field is sized by its stars. An empty
            // field asks for a square of the font height.
            const std::u16string text = CtlEditDisplayText(edit);
            const float fontHeight = FrameGetFontHeight(frameId);
            // A shown hint does not size the field: it gives way to the text.
            if (edit->m_text.empty()) {
                *ideal->size = {fontHeight, fontHeight};
            } else {
                const RectF rect = {0, 0, ideal->availW, ideal->availH};
                *ideal->size =
                    FrameTextMeasure(frameId, text.c_str(), uint32_t(text.size()), rect,
                                     CTL_EDIT_TEXT_ONE_LINE, FRAME_TEXT_STYLE_DEFAULT, 0, nullptr);
            }
            return 0;
        }
        case FRAME_MSG_CHAR:
            CtlEditTypeChar(edit, static_cast<const FrameMsgChar*>(payload)->ch);
            if (!FrameIsValid(frameId))
                return 0;
            break;
        case FRAME_MSG_CREATED:
            edit->Created();
            break;
        case FRAME_MSG_MOUSE_WHEEL:
            // The wheel message carries its amount in the button field; the cast restores the
            // sign.
            edit->MouseWheel(int32_t(static_cast<const FrameMouseMsg*>(payload)->button));
            break;
        case FRAME_MSG_CHILD_NOTIFY:
            edit->ChildNotify(static_cast<const FrameNotify*>(payload));
            if (!FrameIsValid(frameId))
                return 0;
            break;
        case FRAME_MSG_INSETS: {
            auto* insets = static_cast<RectF*>(out);
            if (insets)
                *insets = {float(CTL_EDIT_INSET), float(CTL_EDIT_INSET), float(CTL_EDIT_INSET),
                           float(CTL_EDIT_INSET)};
            return 0;
        }
        case FRAME_MSG_IME_CAND_CHANGED:
        case FRAME_MSG_IME_CAND_OPENED:
            CtlEditFeedImeWindow(edit, CTL_EDIT_CHILD_CANDIDATES, payload);
            if (!FrameIsValid(frameId))
                return 0;
            break;
        case FRAME_MSG_IME_CAND_CLOSED:
            CtlEditDestroyImeWindow(edit, CTL_EDIT_CHILD_CANDIDATES);
            break;
        case FRAME_MSG_IME_READING:
            CtlEditFeedImeWindow(edit, CTL_EDIT_CHILD_READING, payload);
            if (!FrameIsValid(frameId))
                return 0;
            break;
        case FRAME_MSG_IME_READING_CLOSED:
            CtlEditDestroyImeWindow(edit, CTL_EDIT_CHILD_READING);
            break;
        case FRAME_MSG_IME_STATUS: {
            const auto* words = static_cast<const uint32_t*>(payload);
            // Redrawn on a real change only. The mode decides whether the indicator and its room
            // are drawn, so a change can move the text.
            if (words[0] != edit->m_imeState || words[1] != edit->m_imeMode) {
                edit->m_imeState = words[0];
                edit->m_imeMode = words[1];
                CtlEditRedraw(edit);
            }
            break;
        }
        case FRAME_MSG_IME_COMP_CURSOR: {
            const auto* words = static_cast<const uint32_t*>(payload);
            const uint32_t length = edit->Length();
            edit->m_cursorIndex = std::min(words[0], length);
            // Of the two ends reported, the one that is not the cursor becomes the selection's
            // other end: 5, 2, 5 gives cursor 5 and end 2, while 2, 2, 5 gives cursor 2 and end 5.
            // Both are held to the text.
            edit->m_selectionIndex = std::min(words[0] == words[2] ? words[1] : words[2], length);
            CtlEditRedraw(edit);
            break;
        }
        case FRAME_MSG_IME_COMP_STRING:
            CtlEditSetComposition(edit, static_cast<const FrameMsgImeComposition*>(payload));
            if (!FrameIsValid(frameId))
                return 0;
            break;
        case FRAME_MSG_KEY_DOWN:
            edit->KeyDown(static_cast<const FrameMsgKey*>(payload));
            if (!FrameIsValid(frameId))
                return 0;
            break;
        case FRAME_MSG_FOCUS:
            CtlEditFocus(edit, FrameMsgValue(payload) != 0);
            if (!FrameIsValid(frameId))
                return 0;
            break;
        case FRAME_MSG_LAYOUT:
            // Both are placed from the client rectangle, so a resized edit has to place them
            // again.
            CtlEditPlaceCapsWarning(edit);
            CtlEditPlaceImeWindows(edit);
            break;
        case FRAME_MSG_TEXT_STYLE:
            CtlEditRedraw(edit);
            break;
        case FRAME_MSG_TEXT_DECODED: {
            const auto* decoded = static_cast<const FrameMsgTextDecoded*>(payload);
            // The hint is requested with 0 as its parameter, so other answers are not for it. An
            // answer that arrives after the hint was removed is dropped as well.
            if (decoded->param != 0 || edit->m_hint.empty())
                break;
            edit->m_hintDisplay = decoded->text ? decoded->text : u"";
            // Any value from 0 up marks the hint as decoded; -1 means it is still awaited.
            edit->m_hintDecoded = int32_t(edit->m_hint.size() + 1);
            if (edit->m_text.empty())
                CtlEditRedraw(edit);
            break;
        }
        case FRAME_MSG_FONT_SET:
            if (!edit->m_hint.empty()) {
                // The old display text is dropped before the request, so the hint stays hidden
                // until the new answer comes.
                edit->m_hintDisplay.clear();
                edit->m_hintDecoded = -1;
                const std::u16string request = edit->m_hint;
                FrameDecodeText(frameId, request.c_str(), 0);
            }
            break;
        default:
            // Messages from FRAME_MSG_EX up are the control's own. Those not known here still go
            // to the base class.
            if (hdr->msgId >= FRAME_MSG_EX && CtlEditCtlMsg(hdr, edit, payload, out))
                return 0;
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}

// buffer must have space for maxChars characters, the terminator included, and maxChars must not
// be 0.
void CtlEditGetText(FrameId frameId, char16_t* buffer, uint32_t maxChars) {
    FrameMsgSend(frameId, CTL_EDIT_MSG_GET_TEXT, FrameMsgWord(maxChars), buffer);
}

// Both indexes may run from 0 to the text's length; equal ones just place the cursor. The first is
// the end that moves with the keys.
void CtlEditSetSelection(FrameId frameId, uint32_t cursorIndex, uint32_t selectionTermIndex) {
    CtlEditSelection selection = {cursorIndex, selectionTermIndex};
    FrameMsgSend(frameId, CTL_EDIT_MSG_SET_SELECTION, &selection, nullptr);
}

void CtlEditSetText(FrameId frameId, const char16_t* text) {
    ASSERT(text);
    FrameMsgSend(frameId, CTL_EDIT_MSG_SET_TEXT, const_cast<char16_t*>(text), nullptr);
}
