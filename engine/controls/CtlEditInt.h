// engine/controls/CtlEditInt.h: what the single-line edit (CtlEdit.cpp) and the multi-line edit
// (CtlEditMultiLine.cpp) share: the edit's state classes, the kinds and layers they draw with, and
// the steps of text, keys, input method and drawing that the multi-line edit calls. Not included
// outside engine/controls.
#pragma once
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/controls/CtlEdit.h"
#include "engine/frame/Frame.h"

constexpr uint32_t CTL_EDIT_DEFAULT_MAX_CHARS = 0xFFFF;
constexpr uint32_t CTL_EDIT_KEY_PAD_ENTER = 105;
constexpr float CTL_EDIT_IME_ROOM_HEIGHTS = 1.2f;
constexpr uint32_t CTL_EDIT_TEXT_ONE_LINE = 0x10;
constexpr uint32_t CTL_EDIT_LAYER_RANGES = 4;
constexpr uint32_t CTL_EDIT_LAYER_BLINK = 7;
constexpr uint32_t CTL_EDIT_LAYER_STEADY = 8;
constexpr uint32_t CTL_EDIT_LAYER_IME = 9;
enum : uint32_t {
    CTL_EDIT_KIND_BACKGROUND = 0,
    CTL_EDIT_KIND_CARET = 1,
    CTL_EDIT_KIND_UNUSED = 2,
    CTL_EDIT_KIND_CHAR_BASE = 2,     // character kind k draws as kind k + 2
    CTL_EDIT_KIND_CLAUSE_BASE = 5,   // clause kind c draws as kind c + 5
    CTL_EDIT_KIND_IME = 12,
    CTL_EDIT_KIND_SELECTION = 13,
};

struct CtlEditClause {
    uint32_t min;
    uint32_t max;
    uint32_t kind;
};

class CtlEditLine {
public:
    static constexpr FFrameProc kBaseProc = CtlDefProc;
    static constexpr const char* kSlotCheck = "!obj";
    // Checks the styles and makes the edit a tab stop.
    static void ClassQuery(FrameMsgClassQuery* query);
    // A CtlEditMultiLine under CTL_EDIT_STYLE_MULTILINE, else a CtlEditLine.
    static CtlEditLine* New(const FrameMsgHdr* hdr);
    void Create(const FrameMsgHdr* hdr) { frameId = hdr->frameId; }
    // The input method forgets an edit that goes while it has it.
    void Destroy();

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

// What a draw shows of the focus: the ends of the selection, what brings the view along, whether
// the selection blinks and whether the caret shows.
struct CtlEditFocusView {
    uint32_t primary;
    uint32_t secondary;
    uint32_t cursor;      // drawn
    uint32_t selection;   // drawn
    bool blink;           // the selection blinks
    bool caret;
};

void CtlEditRedraw(const CtlEditLine* edit);
// The caret's place for the input method's windows.
void CtlEditImeSetArea(const CtlEditLine* edit);
void CtlEditImeSetSelection(const CtlEditLine* edit);
CtlEditChildProcs CtlEditQueryChildProcs(FrameId frameId);
void CtlEditPlaceImeWindows(const CtlEditLine* edit);
// Typing one character, and the keys both kinds of edit handle alike.
void CtlEditTypeChar(CtlEditLine* edit, char16_t ch);
void CtlEditKeyDown(CtlEditLine* edit, const FrameMsgKey* key);
// New text, with the cursor at its end or its start.
void CtlEditTextSet(CtlEditLine* edit, const char16_t* text, bool atEnd);
bool CtlEditShowsHint(const CtlEditLine* edit);
// What is drawn: the hint, the masked password, or the text.
std::u16string CtlEditDisplayText(const CtlEditLine* edit);
CtlEditFocusView CtlEditVisualFocus(const CtlEditLine* edit, uint32_t displayLength);
// One rectangle of a kind, which the class chain draws (message 1).
void CtlEditBuild(FrameId frameId, uint32_t kind, RectF rect, uint32_t layer);
