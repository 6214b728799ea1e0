// engine/controls/CtlEdit.cpp: the edit control's text, styles, keys and input-method
// compositions. Every change of the text runs through one place (CtlEditApplyStyle) that filters
// it by the style and holds it to the length limit, so typing, pasting, new text and
// compositions all end in a text the style allows. The multi-line edit lays its whole text out
// at every draw and keys, wheel and scroll bar choose which whole lines show: they set the range
// of characters to show, and the next layout takes the line holding its first one as the top.
#include "engine/controls/CtlEdit.h"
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

static constexpr uint32_t CTL_EDIT_CASE_STYLES =
    CTL_EDIT_STYLE_LOWERCASE | CTL_EDIT_STYLE_UPPERCASE;
static constexpr uint32_t CTL_EDIT_FILTER_STYLES =
    CTL_EDIT_STYLE_ALPHA | CTL_EDIT_STYLE_MULTIWORD | CTL_EDIT_STYLE_NO_NEWLINE |
    CTL_EDIT_STYLE_NO_WHITESPACE | CTL_EDIT_STYLE_NUMERIC;
static constexpr uint32_t CTL_EDIT_DEFAULT_MAX_CHARS = 0xFFFF;
static constexpr uint32_t CTL_EDIT_INSET = 4;
static constexpr uint32_t CTL_EDIT_KEY_PAD_ENTER = 105;
static constexpr uint32_t CTL_EDIT_CHILD_SCROLL = 0;
static constexpr uint32_t CTL_EDIT_CHILD_CANDIDATES = 1;
static constexpr uint32_t CTL_EDIT_CHILD_READING = 2;
static constexpr uint32_t CTL_EDIT_CHILD_CAPS_WARNING = 3;
static constexpr uint32_t CTL_EDIT_CHILD_STYLES = 0x120;
static constexpr float CTL_EDIT_CAPS_FADE_SECONDS = 0.15f;
static constexpr uint32_t CTL_EDIT_FADE_DESTROY = 0x1;
static constexpr float CTL_EDIT_CAPS_WIDTH = 200.0f;
static constexpr float CTL_EDIT_CAPS_RIGHT = 16.0f;

static constexpr float CTL_EDIT_SCROLL_STEP = 80.0f;
static constexpr float CTL_EDIT_IME_ROOM_HEIGHTS = 1.2f;
static constexpr float CTL_EDIT_DRAG_START = 1.1920929e-7f;   // squared distance
static constexpr uint32_t CTL_EDIT_TEXT_ONE_LINE = 0x10;
static constexpr uint32_t CTL_EDIT_TEXT_CENTRED_LINE = 0x14;
static constexpr uint32_t CTL_EDIT_LAYER_RANGES = 4;
static constexpr uint32_t CTL_EDIT_LAYER_TEXT = 6;
static constexpr uint32_t CTL_EDIT_LAYER_BLINK = 7;
static constexpr uint32_t CTL_EDIT_LAYER_STEADY = 8;
static constexpr uint32_t CTL_EDIT_LAYER_IME = 9;
static constexpr uint32_t CTL_EDIT_TEXT_WRAPPED = 0;
// Lines are laid out downwards from 0 in a rectangle this deep: deep enough for the longest text,
// shallow enough that the layout takes its height as a line limit.
static constexpr float CTL_EDIT_LAYOUT_DEPTH = 4000000.0f;
static constexpr uint32_t CTL_EDIT_BAR_ANCHOR = 0xA00;
static constexpr uint32_t CTL_EDIT_MOUSE_WHEEL = 0x20;
enum : uint32_t {
    CTL_EDIT_KIND_BACKGROUND = 0,
    CTL_EDIT_KIND_CARET = 1,
    CTL_EDIT_KIND_UNUSED = 2,
    CTL_EDIT_KIND_CHAR_BASE = 2,     // character kind k draws as kind k + 2
    CTL_EDIT_KIND_CLAUSE_BASE = 5,   // clause kind c draws as kind c + 5
    CTL_EDIT_KIND_IME = 12,
    CTL_EDIT_KIND_SELECTION = 13,
};

namespace {
struct CtlEditClause {
    uint32_t min;
    uint32_t max;
    uint32_t kind;
};

class CtlEditLine {
public:
    virtual ~CtlEditLine() = default;
    // The cursor goes to the point (client coordinates).
    virtual void HitTest(float x, float y);
    virtual void SetText(const char16_t* text);
    virtual void Draw(const FrameContentLayersParams* params);
    virtual void Created();
    virtual void KeyDown(const FrameMsgKey* key);
    virtual void MousePress(const FrameMouseMsg* mouse);
    virtual void MouseWheel(int32_t amount) { (void)amount; }
    virtual void ChildNotify(const FrameNotify* note) { (void)note; }

    FrameId frameId = 0;
    uint32_t m_cursorIndex = 0;
    uint32_t m_selectionIndex = 0;
    std::vector<CtlEditClause> m_clauses;
    uint32_t m_composing = 0;
    uint8_t m_imeActive = 0;
    uint32_t m_candidatesShown = 0;
    uint32_t m_imeMode = 0;
    uint32_t m_imeState = 0;
    float m_caretX = 0;
    float m_caretY = 0;
    float m_scrollX = 0;
    uint32_t m_maxCharCount = CTL_EDIT_DEFAULT_MAX_CHARS;
    uint32_t m_readOnly = 0;
    // The text without its terminator; its element count is Length() + 1.
    std::u16string m_text;
    std::u16string m_hint;   // the coded hint, empty without one
    std::u16string m_hintDisplay;
    int32_t m_hintDecoded = -1;
    std::vector<uint32_t> m_charKinds;
    float m_pressX = 0;
    float m_pressY = 0;
    // The text changed under the cursor: a multi-line edit brings the cursor into view at its
    // next layout.
    uint32_t m_followCursor = 0;

    uint32_t Length() const { return uint32_t(m_text.size()); }
    uint32_t Count() const { return Length() + 1; }
    uint32_t SelMin() const { return std::min(m_cursorIndex, m_selectionIndex); }
    uint32_t SelMax() const { return std::max(m_cursorIndex, m_selectionIndex); }
    uint32_t SelLength() const { return SelMax() - SelMin(); }
    char16_t At(uint32_t index) const { return index < Length() ? m_text[index] : 0; }
};

// Characters [min, max) of the text.
struct CtlEditRange {
    uint32_t min = 0;
    uint32_t max = 0;
    bool operator==(const CtlEditRange&) const = default;
    bool Holds(uint32_t index) const { return index >= min && index < max; }
};

// One laid-out line: where it starts in the display text, its drawn characters and its top and
// bottom in the layout (y up, the first line's top at 0).
struct CtlEditLayoutLine {
    uint32_t start;
    uint32_t shown;
    float y0, y1;
};

class CtlEditMultiLine : public CtlEditLine {
public:
    void HitTest(float x, float y) override;
    void SetText(const char16_t* text) override;
    void Draw(const FrameContentLayersParams* params) override;
    void Created() override;
    void KeyDown(const FrameMsgKey* key) override;
    void MouseWheel(int32_t amount) override;
    void ChildNotify(const FrameNotify* note) override;

    CtlEditRange m_displayedChars;
    CtlEditRange m_lineUpChars;
    CtlEditRange m_lineDownChars;
    CtlEditRange m_pageUpChars;
    CtlEditRange m_pageDownChars;
    CtlEditRange m_cursorViewChars;
    CtlEditRange m_cursorLine;
    CtlEditRange m_lineAbove;
    CtlEditRange m_lineBelow;
    int32_t m_requestedTopLine = -1;
    float m_preferredX = 0;
    uint32_t m_updatePreferredX = 0;
    RectF m_textRect = {};

private:
    // Breaks the display text into lines in m_textRect and works out the view and the ranges.
    void Layout();
    // S(k): where line k starts; past the last line, one past the text's end, so that a cursor
    // at the end belongs to the last line.
    uint32_t Start(uint32_t k) const;
    // A range's min one character into line k (not past a line of one character), so that the
    // next layout takes line k as its top.
    uint32_t Into(uint32_t k) const;
    // g: the first line not shown below top line t.
    uint32_t ShownEnd(uint32_t t, float height) const;
    // Shows a range; true when the view changed.
    bool Show(const CtlEditRange& range);
    void DrawRange(uint32_t min, uint32_t max, uint32_t kind, float inset) const;
    float Width(uint32_t start, uint32_t end) const;

    std::u16string m_display;
    std::vector<CtlEditLayoutLine> m_lines;
    uint32_t m_top = 0;   // t
    uint32_t m_end = 0;   // g
    float m_shiftY = 0;   // moves the layout so that the top line's top is the rectangle's top
    float m_caretLineX = 0;
    float m_caretTop = 0;
    float m_caretBottom = 0;
};
}   // namespace

// The edit that has the focus and so owns the input method.
static thread_local FrameId s_imeFrame = 0;

static CtlEditLine* CtlEditGet(const FrameMsgHdr* hdr) {
    return CtlInstanceState<CtlEditLine>(hdr);
}

static uint32_t CtlEditStyles(const CtlEditLine* edit) {
    return FrameTestStyles(edit->frameId, 0xFFFFFFFFu);
}

static bool CtlEditIsSpace(char16_t c) {
    return c == u' ' || (c >= 9 && c <= 13);
}

// Letters of the scripts the game's languages write in.
static bool CtlEditIsLetter(char16_t c) {
    struct Range {
        char16_t first, last;
    };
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

char16_t CtlEditFilterChar(uint32_t styles, char16_t c, char16_t prev, char16_t next) {
    if (c < 0x20 || c == 0x7F) {
        if (!(c == u'\n' && (styles & CTL_EDIT_STYLE_MULTILINE)))
            c = u' ';
    }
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
        if (!prev || CtlEditIsSpace(prev) || CtlEditIsSpace(next))
            return 0;
        return u' ';
    }
    if (!(styles & (CTL_EDIT_STYLE_ALPHA | CTL_EDIT_STYLE_NUMERIC)))
        return c;
    if ((styles & CTL_EDIT_STYLE_ALPHA) && CtlEditIsLetter(c))
        return c;
    if ((styles & CTL_EDIT_STYLE_NUMERIC) && c >= u'0' && c <= u'9')
        return c;
    return 0;
}

static void CtlEditRedraw(const CtlEditLine* edit) {
    FrameContentInvalidate(edit->frameId);
    FrameInvalidateSize(edit->frameId);
}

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
static void CtlEditImeSetArea(const CtlEditLine* edit) {
    if (!CtlEditOwnsIme(edit))
        return;
    const RectF client = FrameGetClientRect(edit->frameId);
    const float unit = FrameGetUnitsPerPixel();
    const float screenH = FrameGetScreenSize().y;
    const float x = client.x0 + edit->m_caretX;
    const float bottom = client.y0 + edit->m_caretY;
    const float top = bottom + FrameGetFontHeight(edit->frameId);
    const int32_t left = int32_t(std::lround(x / unit));
    OsInputImeSetArea(left, int32_t(std::lround((screenH - top) / unit)), left + 1,
                      int32_t(std::lround((screenH - bottom) / unit)));
}

static void CtlEditImeSetSelection(const CtlEditLine* edit) {
    if (CtlEditOwnsIme(edit))
        OsInputImeSetSelection(edit->m_cursorIndex, edit->m_cursorIndex, edit->m_selectionIndex);
}

static void CtlEditImeSetText(const CtlEditLine* edit) {
    if (!CtlEditOwnsIme(edit))
        return;
    OsInputImeSetText(edit->m_text.c_str(), edit->Count());
    CtlEditImeSetSelection(edit);
}

static void CtlEditApplyStyle(CtlEditLine* edit, bool onlyContextual, bool forceNotify) {
    const uint32_t styles = CtlEditStyles(edit);
    bool filtered = false;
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
            const uint32_t removed = uint32_t(kept.size());
            if (edit->m_cursorIndex > removed)
                --edit->m_cursorIndex;
            if (edit->m_selectionIndex > removed)
                --edit->m_selectionIndex;
        }
        edit->m_text = kept;
    }
    uint32_t counted = edit->Count();
    if (edit->m_composing)
        counted -= std::min(edit->SelLength(), counted);
    bool cut = false;
    if (counted > edit->m_maxCharCount) {
        cut = true;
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
    const uint32_t selLength = edit->SelLength();
    ASSERT_TEXT(selLength < edit->Count(), "selLength < m_text.Count()");
    if (edit->m_composing) {
        const uint64_t have = uint64_t(edit->m_maxCharCount) + selLength;
        return have > edit->Count() ? uint32_t(have - edit->Count()) : 0;
    }
    ASSERT_TEXT(edit->Count() <= edit->m_maxCharCount, "m_text.Count() <= m_maxCharCount");
    return edit->m_maxCharCount + selLength - edit->Count();
}

static void CtlEditDeleteSelection(CtlEditLine* edit) {
    if (edit->m_cursorIndex == edit->m_selectionIndex)
        return;
    const uint32_t min = edit->SelMin(), max = edit->SelMax();
    ASSERT_TEXT(min <= max, "clip.min <= clip.max");
    ASSERT_TEXT(max <= edit->Length(), "clip.max <= length");
    edit->m_text.erase(min, max - min);
    edit->m_cursorIndex = edit->m_selectionIndex = min;
    CtlEditApplyStyle(edit, true, true);
    CtlEditRedraw(edit);
}

static void CtlEditInsert(CtlEditLine* edit, const char16_t* chars, uint32_t count) {
    const uint32_t sourceLen = edit->Length();
    ASSERT_TEXT(sourceLen + count < edit->m_maxCharCount, "(sourceLen + insertLen) < maxCharCount");
    ASSERT_TEXT(edit->m_cursorIndex <= sourceLen, "index <= sourceLen");
    edit->m_text.insert(edit->m_cursorIndex, chars, count);
    edit->m_cursorIndex += count;
    edit->m_selectionIndex = edit->m_cursorIndex;
}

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
        CtlEditCapsWarning caps = {};
        FrameMsgSend(edit->frameId, CTL_EDIT_MSG_CAPS_WARNING, nullptr, &caps);
        if (!caps.codedText)
            return;
        warning = FrameCreate(edit->frameId, CTL_EDIT_CHILD_STYLES, CTL_EDIT_CHILD_CAPS_WARNING,
                              CtlTextProc, const_cast<char16_t*>(caps.codedText), nullptr);
        if (caps.classProc)
            FramePushClass(warning, caps.classProc, 0);
        FrameSetOpacity(warning, 0);
    }
    FrameFade(warning, FrameGetOpacity(warning), 1, CTL_EDIT_CAPS_FADE_SECONDS, 0);
}

// The warning stands at the top right, clear of the field's right edge.
static void CtlEditPlaceCapsWarning(const CtlEditLine* edit) {
    const FrameId warning = FrameGetChild(edit->frameId, CTL_EDIT_CHILD_CAPS_WARNING);
    if (!warning)
        return;
    const Vector2 max = {CTL_EDIT_CAPS_WIDTH, 0};
    const Vector2 size = FrameGetIdealSize(warning, &max);
    const RectF client = FrameGetClientRect(edit->frameId);
    const Vector2 pos = {client.x1 - client.x0 - CTL_EDIT_CAPS_RIGHT - size.x,
                         client.y1 - client.y0 - size.y};
    FrameSetRect(warning, &pos, &size);
}

// The input method's windows stand side by side under the caret's line, reading window first,
// each kept inside the edit.
// The child classes, asked of the edit's class chain with the defaults filled in.
static CtlEditChildProcs CtlEditQueryChildProcs(FrameId frameId) {
    CtlEditChildProcs procs = {CtlImeCandProc, CtlImeReadingProc, CtlScrollProc};
    FrameMsgSend(frameId, CTL_EDIT_MSG_CHILD_PROCS, nullptr, &procs);
    return procs;
}

static void CtlEditPlaceImeWindows(const CtlEditLine* edit) {
    const RectF client = FrameGetClientRect(edit->frameId);
    const float innerWidth = client.x1 - client.x0;
    float x = edit->m_caretX;
    for (uint32_t code : {CTL_EDIT_CHILD_READING, CTL_EDIT_CHILD_CANDIDATES}) {
        const FrameId child = FrameGetChild(edit->frameId, code);
        if (!child)
            continue;
        const Vector2 size = FrameGetIdealSizeUnbounded(child);
        x = std::max(0.0f, std::min(x, innerWidth - size.x));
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
    if (FrameIsValid(frameId))
        CtlEditPlaceImeWindows(edit);
}

static void CtlEditDestroyImeWindow(const CtlEditLine* edit, uint32_t code) {
    if (const FrameId child = FrameGetChild(edit->frameId, code))
        FrameDestroy(child);
}

static bool CtlEditCopy(CtlEditLine* edit) {
    const uint32_t styles = CtlEditStyles(edit);
    if (styles & CTL_EDIT_STYLE_PASSWORD)
        return false;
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
    CtlEditApplyStyle(edit, false, true);
    CtlEditRedraw(edit);
    return true;
}

static void CtlEditTypeChar(CtlEditLine* edit, char16_t ch) {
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
    CtlEditApplyStyle(edit, true, true);
    CtlEditRedraw(edit);
    FrameMsgNotify(edit->frameId, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
}

static uint32_t CtlEditWordLeft(const CtlEditLine* edit, uint32_t index) {
    while (index && CtlEditIsSpace(edit->m_text[index - 1]))
        --index;
    while (index && !CtlEditIsSpace(edit->m_text[index - 1]))
        --index;
    return index;
}

static uint32_t CtlEditWordRight(const CtlEditLine* edit, uint32_t index) {
    while (index < edit->Length() && !CtlEditIsSpace(edit->m_text[index]))
        ++index;
    while (index < edit->Length() && CtlEditIsSpace(edit->m_text[index]))
        ++index;
    return index;
}

static void CtlEditKeyDown(CtlEditLine* edit, const FrameMsgKey* key) {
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
    if (moved && !shift)
        edit->m_selectionIndex = edit->m_cursorIndex;
    if (!FrameIsValid(frameId))
        return;
    if (notify)
        FrameMsgNotify(frameId, notify, 0, 0);
    if (notifyChanged) {
        FrameMsgNotify(frameId, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
        if (!FrameIsValid(frameId))
            return;
    }
    if (!FrameIsValid(frameId))
        return;
    if (redraw)
        CtlEditRedraw(edit);
    if (moved)
        CtlEditImeSetSelection(edit);
}

static void CtlEditEndIme(CtlEditLine* edit, bool notify) {
    if (!edit->m_imeActive)
        return;
    if (edit->m_composing) {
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

static void CtlEditFocus(CtlEditLine* edit, bool gained) {
    const uint32_t styles = CtlEditStyles(edit);
    const FrameId frameId = edit->frameId;
    if (gained) {
        s_imeFrame = frameId;
        CtlEditShowCapsWarning(edit, EvtOsIsKeyToggled(KEY_CAPS_LOCK) != 0);
        if (!edit->m_readOnly && !(styles & CTL_EDIT_STYLE_KEEP_SELECTION)) {
            edit->m_cursorIndex = edit->Length();
            edit->m_selectionIndex = 0;
        }
        CtlEditRedraw(edit);
        FrameMsgNotify(frameId, CTL_EDIT_NOTIFY_FOCUS_GAINED, 0, 0);
        if (!FrameIsValid(frameId) || !(styles & CTL_EDIT_STYLE_ENABLE_IME))
            return;
        if (!edit->m_imeActive) {
            edit->m_imeActive = 1;
            CtlImeRequest(CTL_IME_REQUEST_ON, 0);
            EvtOsSetImeState(edit->m_imeState, 5);
        }
        CtlEditImeSetText(edit);
        return;
    }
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
    if (edit->m_readOnly || !edit->m_imeMode)
        return;
    ASSERT_TEXT(comp->string || !comp->length, "text");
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
        clause.max = std::min(clause.max, length);
        clause.min = std::min(clause.min, clause.max);
        edit->m_clauses.push_back(clause);
    }
    CtlEditApplyStyle(edit, true, false);
    CtlEditRedraw(edit);
    FrameMsgNotify(edit->frameId, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
}

static bool CtlEditShowsHint(const CtlEditLine* edit) {
    return edit->m_text.empty() && !edit->m_composing && edit->m_hintDecoded >= 0;
}

static std::u16string CtlEditDisplayText(const CtlEditLine* edit) {
    if (CtlEditShowsHint(edit))
        return edit->m_hintDisplay;
    if (FrameTestStyles(edit->frameId, CTL_EDIT_STYLE_PASSWORD))
        return std::u16string(edit->m_text.size(), u'*');
    return edit->m_text;
}

namespace {
struct CtlEditFocusView {
    uint32_t primary;
    uint32_t secondary;
    uint32_t cursor;      // drawn
    uint32_t selection;   // drawn
    bool blink;           // the selection blinks
    bool caret;
};
}   // namespace

static CtlEditFocusView CtlEditVisualFocus(const CtlEditLine* edit, uint32_t displayLength) {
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
    const RectF rect = {0, 0, 1e9f, 1e9f};
    return FrameTextMeasure(frameId, text.c_str(), std::min(count, uint32_t(text.size())), rect,
                            CTL_EDIT_TEXT_ONE_LINE, FRAME_TEXT_STYLE_DEFAULT, 0, nullptr)
        .x;
}

static void CtlEditBuild(FrameId frameId, uint32_t kind, RectF rect, uint32_t layer) {
    FrameContentBuild(frameId, kind, 0, &rect, layer, nullptr);
}

// Scrolls by whole steps so that the text does not jump on every typed character.
static void CtlEditScrollTo(CtlEditLine* edit, float x, float width, float room, bool ceilLeft) {
    const float at = edit->m_scrollX + x;
    if (at > width)
        edit->m_scrollX -= std::ceil((at - width) / CTL_EDIT_SCROLL_STEP) * CTL_EDIT_SCROLL_STEP;
    else if (at < room) {
        const float steps = (room - at) / CTL_EDIT_SCROLL_STEP;
        edit->m_scrollX += (ceilLeft ? std::ceil(steps) : std::floor(steps)) * CTL_EDIT_SCROLL_STEP;
    }
}

static void CtlEditDrawLine(CtlEditLine* edit, const FrameContentLayersParams* params) {
    const FrameId frameId = edit->frameId;
    const float width = params->clientSize.x, height = params->clientSize.y;
    const float fontHeight = FrameGetFontHeight(frameId);
    const std::u16string text = CtlEditDisplayText(edit);
    const uint32_t length = uint32_t(text.size());
    const CtlEditFocusView view = CtlEditVisualFocus(edit, length);
    const float room = edit->m_imeMode ? CTL_EDIT_IME_ROOM_HEIGHTS * fontHeight : 0;
    const float textWidth = CtlEditPrefixWidth(frameId, text, length);
    if (textWidth <= width - room) {
        edit->m_scrollX = room;
    } else {
        CtlEditScrollTo(edit, CtlEditPrefixWidth(frameId, text, view.secondary), width, room,
                        false);
        CtlEditScrollTo(edit, CtlEditPrefixWidth(frameId, text, view.primary), width, room, true);
        edit->m_scrollX = std::min(room, std::max(width - textWidth, edit->m_scrollX));
    }
    if (length)
        FrameMsgSendText(frameId, CTL_EDIT_MSG_DRAW_TEXT, text.c_str(), length,
                         {edit->m_scrollX, 0, width, height}, CTL_EDIT_TEXT_CENTRED_LINE,
                         FRAME_TEXT_STYLE_DEFAULT, 0, 0, nullptr, nullptr);
    if (!FrameIsValid(frameId))
        return;
    const float cursorX = edit->m_scrollX + CtlEditPrefixWidth(frameId, text, view.cursor);
    if (view.cursor != view.selection) {
        const float selX = edit->m_scrollX + CtlEditPrefixWidth(frameId, text, view.selection);
        const float x0 = std::max(0.0f, std::min(cursorX, selX));
        const float x1 = std::min(width, std::max(cursorX, selX));
        CtlEditBuild(frameId, CTL_EDIT_KIND_SELECTION, {x0, 0, x1, height},
                     view.blink ? CTL_EDIT_LAYER_BLINK : CTL_EDIT_LAYER_STEADY);
    }
    if (view.caret) {
        const float pixel = FrameGetUnitsPerPixel();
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
        edit->m_caretX = cursorX;
        edit->m_caretY = (height - fontHeight) / 2;
        CtlEditPlaceImeWindows(edit);
        CtlEditImeSetArea(edit);
    }
    // Character kinds in runs, then the composition's clauses.
    for (uint32_t i = 0; i < std::min<size_t>(edit->m_charKinds.size(), length);) {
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
        const float x0 = edit->m_scrollX + CtlEditPrefixWidth(frameId, text, clause.min) + 1;
        const float x1 = edit->m_scrollX + CtlEditPrefixWidth(frameId, text, clause.max) - 1;
        CtlEditBuild(frameId, clause.kind + CTL_EDIT_KIND_CLAUSE_BASE, {x0, -1, x1, height + 1},
                     CTL_EDIT_LAYER_RANGES);
    }
}

// One solid rectangle per kind; kinds without a colour are left to deriving classes.
static bool CtlEditBuildContent(const FrameMsgHdr* hdr, const CtlEditLine* edit,
                                const FrameContentBuildParams* params) {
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
        return false;
    }
    // A material of the colour itself: a tint on a white material is lost wherever the
    // material's stage takes the texture alone, and the field would stay white.
    CtlContentAddSolid(hdr->frameId, rect, color, params->layer, params->out);
    return true;
}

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
    m_pressX = mouse->x;
    m_pressY = mouse->y;
    if (mouse->doubleClick) {
        uint32_t start = m_cursorIndex;
        if (start < Length() && !CtlEditIsSpace(m_text[start]))
            while (start && !CtlEditIsSpace(m_text[start - 1]))
                --start;
        else
            start = CtlEditWordLeft(this, start);
        m_selectionIndex = start;
        m_cursorIndex = CtlEditWordRight(this, m_cursorIndex);
    } else {
        HitTest(mouse->x, mouse->y);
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
    if (dx * dx + dy * dy <= CTL_EDIT_DRAG_START)
        return;
    edit->HitTest(mouse->x, mouse->y);
    CtlEditRedraw(edit);
    CtlEditImeSetSelection(edit);
}

static void CtlEditSetHint(CtlEditLine* edit, const char16_t* coded) {
    edit->m_hintDisplay.clear();
    edit->m_hintDecoded = -1;
    if (!coded || !*coded) {
        edit->m_hint.clear();
        CtlEditRedraw(edit);
        return;
    }
    edit->m_hint = coded;
    FrameMsgRegister(edit->frameId, FRAME_MSG_FONT_SET);
    // The decoder may answer within the call: it reads its own copy.
    const std::u16string request = edit->m_hint;
    FrameDecodeText(edit->frameId, request.c_str(), 0);
}

static void CtlEditTextSet(CtlEditLine* edit, const char16_t* text, bool atEnd) {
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

uint32_t CtlEditMultiLine::Start(uint32_t k) const {
    return k < m_lines.size() ? m_lines[k].start : uint32_t(m_display.size()) + 1;
}

uint32_t CtlEditMultiLine::Into(uint32_t k) const {
    return Start(k) + (Start(k + 1) - Start(k) > 1 ? 1 : 0);
}

uint32_t CtlEditMultiLine::ShownEnd(uint32_t t, float height) const {
    uint32_t g = t;
    while (g < m_lines.size() && m_lines[t].y1 - m_lines[g].y0 <= height)
        ++g;
    return g;
}

bool CtlEditMultiLine::Show(const CtlEditRange& range) {
    if (range == m_displayedChars)
        return false;
    m_displayedChars = range;
    return true;
}

// The width of characters [start, end) of the display text on one line; a line feed that ends
// them takes no room.
float CtlEditMultiLine::Width(uint32_t start, uint32_t end) const {
    end = std::min<uint32_t>(end, uint32_t(m_display.size()));
    if (end > start && m_display[end - 1] == u'\n')
        --end;
    if (end <= start)
        return 0;
    const RectF rect = {0, 0, 1e9f, 1e9f};
    return FrameTextMeasure(frameId, m_display.c_str() + start, end - start, rect,
                            CTL_EDIT_TEXT_ONE_LINE, FRAME_TEXT_STYLE_DEFAULT, 0, nullptr)
        .x;
}

void CtlEditMultiLine::Layout() {
    m_display = CtlEditDisplayText(this);
    const uint32_t n = uint32_t(m_display.size());
    const float fontHeight = FrameGetFontHeight(frameId);
    const float width = m_textRect.x1 - m_textRect.x0;
    const float height = m_textRect.y1 - m_textRect.y0;
    m_lines.clear();
    if (n && width > 0) {
        TArray<FrameTextLine> records;
        FrameTextParams params = {FrameTextParams::FLAG_LINES, nullptr, nullptr, &records, nullptr};
        FrameTextDraw(frameId, m_display.c_str(), n, {0, -CTL_EDIT_LAYOUT_DEPTH, width, 0},
                      CTL_EDIT_TEXT_WRAPPED, FRAME_TEXT_STYLE_DEFAULT, 0, 0, &params, nullptr);
        uint32_t start = 0;
        for (const FrameTextLine& record : records) {
            // A character wider than the rectangle is never consumed; what follows it is left
            // off rather than laid out as endless empty lines.
            if (!record.consumed)
                break;
            m_lines.push_back({start, record.shown, record.y0, record.y1});
            start += record.consumed;
        }
        // A text that ends in a line feed ends with an empty line, where the cursor goes after
        // Enter at the end.
        if (start == n && m_display[n - 1] == u'\n' && !m_lines.empty()) {
            const CtlEditLayoutLine& last = m_lines.back();
            const float pitch = fontHeight + 2 * FrameGetUnitsPerPixel();
            m_lines.push_back({n, 0, last.y0 - pitch, last.y1 - pitch});
        }
    }
    const uint32_t m = uint32_t(m_lines.size());
    const FrameId bar = FrameGetChild(frameId, CTL_EDIT_CHILD_SCROLL);
    const float laidOut = m ? m_lines[0].y1 - m_lines[m - 1].y0 : 0;
    uint32_t t = 0, g = m;
    if (laidOut <= height) {
        const CtlEditRange all = {0, n + 1};
        m_displayedChars = m_lineUpChars = m_lineDownChars = m_pageUpChars = m_pageDownChars =
            m_cursorViewChars = all;
        m_requestedTopLine = -1;
        if (bar) {
            CtlScrollRange range = {0, int32_t(m ? m - 1 : 0)};
            FrameMsgSend(bar, CTL_SCROLL_MSG_SET_PAGE, FrameMsgWord(m), nullptr);
            FrameMsgSend(bar, CTL_SCROLL_MSG_SET_RANGE, &range, nullptr);
            FrameMsgSend(bar, CTL_SCROLL_MSG_SET_POS, FrameMsgWord(0), nullptr);
        }
    } else {
        // T, the last possible top line: going up from the line before the last, a line passes
        // while its top lies less than the height above the last line's top; T is the line
        // after the last one that passed.
        uint32_t last = m - 1;
        uint32_t passed = m - 1;
        while (passed > 0 && m_lines[passed - 1].y1 - m_lines[m - 1].y1 < height)
            --passed;
        if (passed < m - 1)
            last = passed + 1;
        if (m_requestedTopLine >= 0) {
            t = std::min(uint32_t(m_requestedTopLine), m);
            m_requestedTopLine = -1;
        } else {
            t = 0;
            while (t < m && Start(t + 1) <= m_displayedChars.min)
                ++t;
        }
        t = std::min(t, last);
        g = ShownEnd(t, height);
        if (m_followCursor) {
            uint32_t cursorLine = 0;
            while (cursorLine + 1 < m && Start(cursorLine + 1) <= m_cursorIndex)
                ++cursorLine;
            if (cursorLine < t || cursorLine >= g) {
                if (cursorLine == g)
                    t = t + 1;
                else if (cursorLine + 1 == t)
                    t = t - 1;
                else {
                    uint32_t k = 1;
                    while (k <= cursorLine && cursorLine + k < m &&
                           m_lines[cursorLine - k].y1 - m_lines[cursorLine + k].y0 <= height)
                        ++k;
                    t = cursorLine - (k - 1);
                }
                t = std::min(t, last);
                g = ShownEnd(t, height);
            }
        }
        m_displayedChars = {Start(t), Start(g)};
        if (bar) {
            CtlScrollRange range = {0, int32_t(last)};
            FrameMsgSend(bar, CTL_SCROLL_MSG_SET_PAGE, FrameMsgWord(1), nullptr);
            FrameMsgSend(bar, CTL_SCROLL_MSG_SET_RANGE, &range, nullptr);
            FrameMsgSend(bar, CTL_SCROLL_MSG_SET_POS, FrameMsgWord(t), nullptr);
        }
        m_lineUpChars = t > 0 ? CtlEditRange{Into(t - 1), Start(g - 1)} : m_displayedChars;
        m_lineDownChars = g < m ? CtlEditRange{Into(t + 1), Start(g + 1)} : m_displayedChars;
        // A page up keeps the old top line in view, at the bottom.
        if (t > 0) {
            uint32_t top = t - 1;
            while (top > 0 && m_lines[top - 1].y1 - m_lines[t].y0 <= height)
                --top;
            m_pageUpChars = {Into(top), Start(t)};
        } else {
            m_pageUpChars = m_displayedChars;
        }
        // A page down makes the last shown line the top one.
        if (g < m) {
            const uint32_t top = std::min(std::max(t + 1, g ? g - 1 : 0), m - 1);
            m_pageDownChars = {Start(top), Start(ShownEnd(top, height))};
        } else {
            m_pageDownChars = m_displayedChars;
        }
        if (m) {
            uint32_t line = 0;
            while (line + 1 < m && Start(line + 1) <= m_cursorIndex)
                ++line;
            CtlEditRange view = {Start(line), Start(line + 1)};
            for (uint32_t k = 1;
                 k <= line && line + k < m && m_lines[line - k].y1 - m_lines[line + k].y0 <= height;
                 ++k)
                view = {Start(line - k), Start(line + k + 1)};
            m_cursorViewChars = view;
        }
    }
    m_followCursor = 0;
    m_top = t;
    m_end = g;
    if (g > t) {
        uint32_t line = g - 1;
        for (uint32_t k = t; k < g; ++k) {
            if (Start(k) <= m_cursorIndex && m_cursorIndex < Start(k + 1)) {
                line = k;
                break;
            }
        }
        m_cursorLine = {Start(line), Start(line + 1)};
        m_lineAbove = line > 0 ? CtlEditRange{Start(line - 1), Start(line) - 1} : m_cursorLine;
        m_lineBelow = line + 1 < m ? CtlEditRange{Start(line + 1), Start(line + 2)} : m_cursorLine;
        m_shiftY = m_textRect.y1 - m_lines[t].y1;
        m_caretLineX = m_cursorIndex > Start(line)
                           ? Width(Start(line), std::min(m_cursorIndex, Start(line + 1)))
                           : 0;
        m_caretTop = m_lines[line].y1 + m_shiftY;
        m_caretBottom = m_lines[line].y0 + m_shiftY;
    } else {
        m_caretLineX = 0;
        m_caretTop = m_textRect.y1;
        m_caretBottom = m_textRect.y1 - fontHeight;
    }
    if (m_updatePreferredX) {
        m_preferredX = m_caretLineX;
        m_updatePreferredX = 0;
    }
}

// Kind rectangles of characters [min, max) on every shown line they touch.
void CtlEditMultiLine::DrawRange(uint32_t min, uint32_t max, uint32_t kind, float inset) const {
    for (uint32_t k = m_top; k < m_end; ++k) {
        const uint32_t a = std::max(min, Start(k)), b = std::min(max, Start(k + 1));
        if (a >= b)
            continue;
        const float x0 = m_textRect.x0 + Width(Start(k), a) + inset;
        const float x1 = m_textRect.x0 + Width(Start(k), b) - inset;
        CtlEditBuild(frameId, kind,
                     {x0, m_lines[k].y0 + m_shiftY - 1, x1, m_lines[k].y1 + m_shiftY + 1},
                     CTL_EDIT_LAYER_RANGES);
    }
}

void CtlEditMultiLine::Draw(const FrameContentLayersParams* params) {
    const float width = params->clientSize.x, height = params->clientSize.y;
    const float fontHeight = FrameGetFontHeight(frameId);
    const float room = m_imeMode ? CTL_EDIT_IME_ROOM_HEIGHTS * fontHeight : 0;
    m_textRect = {std::min(room, width), 0, width, height};
    const FrameId bar = FrameGetChild(frameId, CTL_EDIT_CHILD_SCROLL);
    if (bar && FrameIsShown(bar)) {
        const float barWidth = FrameGetIdealSizeUnbounded(bar).x + fontHeight / 4;
        m_textRect.x1 = std::max(m_textRect.x0, m_textRect.x1 - barWidth);
    }
    Layout();
    const uint32_t n = uint32_t(m_display.size());
    const CtlEditFocusView view = CtlEditVisualFocus(this, n);
    const uint32_t first = std::min(m_displayedChars.min, n);
    const uint32_t last = std::min(m_displayedChars.max, n);
    if (last > first)
        FrameMsgSendText(frameId, CTL_EDIT_MSG_DRAW_TEXT, m_display.c_str() + first, last - first,
                         m_textRect, CTL_EDIT_TEXT_WRAPPED, FRAME_TEXT_STYLE_DEFAULT, 0, 0, nullptr,
                         nullptr);
    if (!FrameIsValid(frameId))
        return;
    const uint32_t selMin = std::min(view.cursor, view.selection);
    const uint32_t selMax = std::max(view.cursor, view.selection);
    for (uint32_t k = m_top; selMin < selMax && k < m_end; ++k) {
        const uint32_t a = std::max(selMin, Start(k)), b = std::min(selMax, Start(k + 1));
        if (a >= b)
            continue;
        CtlEditBuild(frameId, CTL_EDIT_KIND_SELECTION,
                     {m_textRect.x0 + Width(Start(k), a), m_lines[k].y0 + m_shiftY,
                      m_textRect.x0 + Width(Start(k), b), m_lines[k].y1 + m_shiftY},
                     view.blink ? CTL_EDIT_LAYER_BLINK : CTL_EDIT_LAYER_STEADY);
    }
    const bool cursorShown = m_displayedChars.Holds(m_cursorIndex);
    if (view.caret && cursorShown) {
        const float x = m_textRect.x0 + m_caretLineX;
        CtlEditBuild(frameId, CTL_EDIT_KIND_CARET, {x - 1, m_caretBottom, x + 1, m_caretTop},
                     CTL_EDIT_LAYER_BLINK);
    }
    if (m_imeMode) {
        const float side = std::max(16 * FrameGetUnitsPerPixel(), fontHeight);
        CtlEditBuild(frameId, CTL_EDIT_KIND_IME, {0, height - side, side, height},
                     CTL_EDIT_LAYER_IME);
        m_caretX = m_textRect.x0 + m_caretLineX;
        m_caretY = cursorShown ? m_textRect.y0 + m_caretTop - fontHeight : m_textRect.y0;
        CtlEditPlaceImeWindows(this);
        CtlEditImeSetArea(this);
    }
    const uint32_t kindCount = uint32_t(std::min<size_t>(m_charKinds.size(), n));
    for (uint32_t i = 0; i < kindCount;) {
        const uint32_t kind = m_charKinds[i];
        uint32_t end = i + 1;
        while (end < kindCount && m_charKinds[end] == kind)
            ++end;
        if (kind)
            DrawRange(i, end, kind + CTL_EDIT_KIND_CHAR_BASE, 0);
        i = end;
    }
    for (const CtlEditClause& clause : m_clauses)
        DrawRange(clause.min, clause.max, clause.kind + CTL_EDIT_KIND_CLAUSE_BASE, 1);
}

void CtlEditMultiLine::Created() {
    const CtlEditChildProcs procs = CtlEditQueryChildProcs(frameId);
    const FrameId bar =
        FrameCreate(frameId, 0, CTL_EDIT_CHILD_SCROLL,
                    procs.scrollProc ? procs.scrollProc : CtlScrollProc, nullptr, nullptr);
    if (FrameTestStyles(frameId, CTL_EDIT_STYLE_NO_SCROLLBAR))
        FrameShow(bar, false);
    FrameLayoutAddAnchor(bar, 0, CTL_EDIT_BAR_ANCHOR, ANCHOR_SIBLING_PREV);
    FrameMouseSetFlags(frameId, CTL_EDIT_MOUSE_WHEEL, 0);
    const Vector2 zero = {0, 0};
    FrameSetViewOffset(frameId, &zero);
}

void CtlEditMultiLine::SetText(const char16_t* text) {
    CtlEditTextSet(this, text, false);
    m_displayedChars = {};
    m_requestedTopLine = -1;
    m_preferredX = 0;
}

void CtlEditMultiLine::HitTest(float x, float y) {
    m_updatePreferredX = 1;
    if (CtlEditShowsHint(this) || m_end <= m_top) {
        m_cursorIndex = 0;
        return;
    }
    uint32_t line = m_end - 1;
    for (uint32_t k = m_top; k < m_end; ++k) {
        if (m_lines[k].y0 + m_shiftY < y) {
            line = k;
            break;
        }
    }
    const uint32_t start = Start(line);
    const uint32_t shown = m_lines[line].shown;
    const float at = x - m_textRect.x0;
    m_cursorIndex = start + shown;
    if (at <= 0) {
        m_cursorIndex = start;
        return;
    }
    float left = 0;
    for (uint32_t i = 0; i < shown; ++i) {
        const float right = Width(start, start + i + 1);
        if (at < right) {
            m_cursorIndex = start + (right - at < at - left ? i + 1 : i);
            break;
        }
        left = right;
    }
    m_cursorIndex = std::min(m_cursorIndex, Length());
}

void CtlEditMultiLine::MouseWheel(int32_t amount) {
    if (amount && Show(amount < 0 ? m_lineDownChars : m_lineUpChars))
        CtlEditRedraw(this);
}

void CtlEditMultiLine::ChildNotify(const FrameNotify* note) {
    if (note->childCode != CTL_EDIT_CHILD_SCROLL ||
        note->childId != FrameGetChild(frameId, CTL_EDIT_CHILD_SCROLL))
        return;
    bool changed = false;
    switch (note->notifyId) {
        case CTL_SCROLL_NOTIFY_STEP_FORWARD:
            changed = Show(m_lineDownChars);
            break;
        case CTL_SCROLL_NOTIFY_STEP_BACK:
            changed = Show(m_lineUpChars);
            break;
        case CTL_SCROLL_NOTIFY_PAGE_FORWARD:
            changed = Show(m_pageDownChars);
            break;
        case CTL_SCROLL_NOTIFY_PAGE_BACK:
            changed = Show(m_pageUpChars);
            break;
        case CTL_SCROLL_NOTIFY_POSITION:
            ASSERT_TEXT(0 <= int32_t(note->p1), "0<=(int)msg.notifyData");
            m_requestedTopLine = int32_t(note->p1);
            changed = true;
            break;
        default:
            break;
    }
    if (changed)
        CtlEditRedraw(this);
}

void CtlEditMultiLine::KeyDown(const FrameMsgKey* key) {
    const bool ctrl = key->modifiers & MODIFIER_CTRL;
    const bool shift = key->modifiers & MODIFIER_SHIFT;
    // The ranges answer for the text as it is now, not as it was last drawn.
    Layout();
    const uint32_t before = m_cursorIndex;
    const uint32_t end = Length();
    bool bringIntoView = false;
    switch (key->token) {
        case KEY_ENTER:
        case CTL_EDIT_KEY_PAD_ENTER:
            CtlEditTypeChar(this, u'\n');
            if (!FrameIsValid(frameId))
                return;
            FrameMsgNotify(frameId, CTL_EDIT_NOTIFY_ENTER, 0, 0);
            if (!FrameIsValid(frameId))
                return;
            CtlEditRedraw(this);
            return;
        case KEY_END:
            m_preferredX = m_textRect.x1 - m_textRect.x0;
            if (ctrl) {
                m_cursorIndex = end;
                bringIntoView = true;
            } else if (m_cursorLine.max <= end && m_cursorLine.max > m_cursorLine.min) {
                // Before the character that breaks the line (a line feed, the space of a
                // wrapped line): after it starts the next line, and End would walk down.
                m_cursorIndex = m_cursorLine.max - 1;
            } else {
                m_cursorIndex = end;
            }
            break;
        case KEY_HOME:
            m_preferredX = 0;
            m_cursorIndex = ctrl ? 0 : std::min(m_cursorLine.min, end);
            bringIntoView = ctrl;
            break;
        case KEY_PAGE_DOWN:
            // On the last page there is nothing further down: the cursor goes to the end
            // rather than back up to the top line.
            if (m_pageDownChars == m_displayedChars) {
                m_cursorIndex = end;
            } else {
                Show(m_pageDownChars);
                m_cursorIndex = std::min(m_pageDownChars.min, end);
            }
            break;
        case KEY_PAGE_UP:
            if (m_cursorIndex) {
                Show(m_pageUpChars);
                m_cursorIndex = std::min(m_pageUpChars.min, end);
            }
            break;
        case KEY_DOWN:
        case KEY_UP: {
            const bool down = key->token == KEY_DOWN;
            if (!down && m_cursorIndex == 0 && m_cursorLine.min > 0) {
                bringIntoView = true;
                break;
            }
            const CtlEditRange line = down ? m_lineBelow : m_lineAbove;
            // Never past the line's last character: after it starts the next line (the last
            // line's end is the text's end). A line above comes without it already.
            uint32_t lineEnd = line.max;
            if ((down || line == m_cursorLine) && line.max > line.min)
                --lineEnd;
            lineEnd = std::max(line.min, std::min(lineEnd, end));
            uint32_t fit = 0;
            if (lineEnd > line.min && m_preferredX > 0) {
                const RectF rect = {0, 0, m_preferredX, 1e9f};
                FrameTextParams params = {FrameTextParams::FLAG_CHARS, nullptr, &fit, nullptr,
                                          nullptr};
                FrameTextMeasure(frameId, m_display.c_str() + line.min, lineEnd - line.min, rect,
                                 CTL_EDIT_TEXT_ONE_LINE, FRAME_TEXT_STYLE_DEFAULT, 0, &params);
            }
            m_cursorIndex = std::min(line.min + std::min(fit, lineEnd - line.min), end);
            bringIntoView = true;
            break;
        }
        default: {
            const std::u16string text = m_text;
            CtlEditKeyDown(this, key);
            if (!FrameIsValid(frameId))
                return;
            if (m_cursorIndex != before || m_text != text) {
                m_followCursor = 1;
                m_updatePreferredX = 1;
            }
            return;
        }
    }
    if (!shift)
        m_selectionIndex = m_cursorIndex;
    if (bringIntoView && !m_displayedChars.Holds(m_cursorIndex))
        m_followCursor = 1;
    CtlEditRedraw(this);
    CtlEditImeSetSelection(this);
}

// Control messages; true when handled.
static bool CtlEditCtlMsg(const FrameMsgHdr* hdr, CtlEditLine* edit, void* payload, void* out) {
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
            if ((hdr->styles & CTL_EDIT_STYLE_MULTIWORD) && length &&
                CtlEditIsSpace(edit->m_text[length - 1]))
                --length;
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
            if (next != edit->m_charKinds) {
                edit->m_charKinds = std::move(next);
                FrameContentInvalidate(hdr->frameId);
            }
            return true;
        }
        case CTL_EDIT_MSG_SET_MAX_CHARS: {
            const uint32_t charCount = FrameMsgValue(payload);
            ASSERT(charCount >= 1);
            edit->m_maxCharCount = charCount;
            if (edit->Count() > charCount) {
                CtlEditApplyStyle(edit, true, false);
                CtlEditRedraw(edit);
            }
            return true;
        }
        case CTL_EDIT_MSG_SET_READ_ONLY:
            CtlEditCompleteComposition(edit);
            edit->m_readOnly = FrameMsgValue(payload);
            return true;
        case CTL_EDIT_MSG_SET_HINT:
            CtlEditSetHint(edit, static_cast<const char16_t*>(payload));
            return true;
        case CTL_EDIT_MSG_SET_SELECTION: {
            ASSERT_TEXT(payload, "param");
            const auto* selection = static_cast<const CtlEditSelection*>(payload);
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

uint32_t CtlEditProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_QUERY: {
            auto* query = static_cast<FrameMsgClassQuery*>(payload);
            CtlEditCheckStyles(*query->styles);
            query->baseProc = CtlDefProc;
            *query->styles |= CTL_STYLE_TAB_STOP;
            return FrameMsgCallBase(hdr, payload, out);
        }
        case FRAME_MSG_PROC_FIRST_USE:
        case FRAME_MSG_PROC_RELEASE:
            return FrameMsgCallBase(hdr, payload, out);
        case FRAME_MSG_CREATE: {
            ASSERT_TEXT(!*hdr->param, "!obj");
            CtlEditLine* edit = (hdr->styles & CTL_EDIT_STYLE_MULTILINE) ? new CtlEditMultiLine()
                                                                         : new CtlEditLine();
            *hdr->param = edit;
            edit->frameId = hdr->frameId;
            return FrameMsgCallBase(hdr, payload, out);
        }
        case FRAME_MSG_DESTROY: {
            CtlEditLine* edit = CtlEditGet(hdr);
            if (s_imeFrame == hdr->frameId)
                s_imeFrame = 0;
            delete edit;
            *hdr->param = nullptr;
            return FrameMsgCallBase(hdr, payload, out);
        }
        default:
            break;
    }
    CtlEditLine* edit = CtlEditGet(hdr);
    const FrameId frameId = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_CONTENT_BUILD:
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
            CtlEditPlaceCapsWarning(edit);
            CtlEditPlaceImeWindows(edit);
            break;
        case FRAME_MSG_TEXT_STYLE:
            CtlEditRedraw(edit);
            break;
        case FRAME_MSG_TEXT_DECODED: {
            const auto* decoded = static_cast<const FrameMsgTextDecoded*>(payload);
            if (decoded->param != 0 || edit->m_hint.empty())
                break;
            edit->m_hintDisplay = decoded->text ? decoded->text : u"";
            edit->m_hintDecoded = int32_t(edit->m_hint.size() + 1);
            if (edit->m_text.empty())
                CtlEditRedraw(edit);
            break;
        }
        case FRAME_MSG_FONT_SET:
            if (!edit->m_hint.empty()) {
                edit->m_hintDisplay.clear();
                edit->m_hintDecoded = -1;
                const std::u16string request = edit->m_hint;
                FrameDecodeText(frameId, request.c_str(), 0);
            }
            break;
        default:
            if (hdr->msgId >= FRAME_MSG_EX && CtlEditCtlMsg(hdr, edit, payload, out))
                return 0;
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}

void CtlEditGetText(FrameId frameId, char16_t* buffer, uint32_t maxChars) {
    FrameMsgSend(frameId, CTL_EDIT_MSG_GET_TEXT, FrameMsgWord(maxChars), buffer);
}

void CtlEditSetSelection(FrameId frameId, uint32_t cursorIndex, uint32_t selectionTermIndex) {
    CtlEditSelection selection = {cursorIndex, selectionTermIndex};
    FrameMsgSend(frameId, CTL_EDIT_MSG_SET_SELECTION, &selection, nullptr);
}

void CtlEditSetText(FrameId frameId, const char16_t* text) {
    ASSERT(text);
    FrameMsgSend(frameId, CTL_EDIT_MSG_SET_TEXT, const_cast<char16_t*>(text), nullptr);
}
