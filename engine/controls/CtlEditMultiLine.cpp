// engine/controls/CtlEditMultiLine.cpp: the multi-line edit, which lays its whole text out at
// every draw; keys, wheel and scroll bar choose which whole lines show: they set the range of
// characters to show, and the next layout takes the line holding its first one as the top.
#include "engine/controls/CtlEditInt.h"

#include <algorithm>

#include "base/rtl/Array.h"
#include "base/rtl/Assert.h"
#include "engine/controls/CtlScroll.h"
#include "engine/event/Event.h"
#include "engine/frame/FrameText.h"

// The scroll bar's child code; the input-method windows and the caps warning take 1 to 3.
static constexpr uint32_t CTL_EDIT_CHILD_SCROLL = 0;
// Leaving out the one-line bit (0x10) lets the text wrap at the rectangle's width; Draw must send
// the same value so that its lines break where Layout broke them.
static constexpr uint32_t CTL_EDIT_TEXT_WRAPPED = 0;
// Lines are laid out downwards from 0 in a rectangle this deep: deep enough for the longest text,
// shallow enough that the layout takes its height as a line limit.
static constexpr float CTL_EDIT_LAYOUT_DEPTH = 4000000.0f;
static constexpr uint32_t CTL_EDIT_BAR_ANCHOR = 0xA00;
static constexpr uint32_t CTL_EDIT_MOUSE_WHEEL = 0x20;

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

// This only records the wish; the caller redraws, and the Layout in that draw turns the range's
// min into a top line. At either end of the text the step ranges equal m_displayedChars, so the
// answer is false and no redraw follows.
bool CtlEditMultiLine::Show(const CtlEditRange& range) {
    if (range == m_displayedChars)
        return false;
    m_displayedChars = range;
    return true;
}

// The width of characters [start, end) of the display text on one line; a line feed that ends
// them takes no room.
float CtlEditMultiLine::Width(uint32_t start, uint32_t end) const {
    // Start() answers one past the text's end after the last line, so callers may pass an end that
    // the display text does not have.
    end = std::min<uint32_t>(end, uint32_t(m_display.size()));
    if (end > start && m_display[end - 1] == u'\n')
        --end;
    if (end <= start)
        return 0;
    // The rectangle is practically unbounded, so the width is that of the characters and not of
    // the edit.
    const RectF rect = {0, 0, 1e9f, 1e9f};
    return FrameTextMeasure(frameId, m_display.c_str() + start, end - start, rect,
                            CTL_EDIT_TEXT_ONE_LINE, FRAME_TEXT_STYLE_DEFAULT, 0, nullptr)
        .x;
}

// Works from m_textRect, which Draw sets beforehand. The top line comes from m_requestedTopLine if
// one is pending, else from m_displayedChars.min, and m_followCursor may then move it. These
// requests are used up here, and the step, page and cursor ranges that the input handlers read are
// worked out anew.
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
        // The starts add up what each line consumed, not what it shows, so they stay in step with
        // the text where a line uses up a character without drawing it.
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
            // The added line copies the last line's height one pitch further down. For "ab\n" it
            // starts at 3 and the next start is 4, so the cursor index 3 belongs to it.
            const CtlEditLayoutLine& last = m_lines.back();
            const float pitch = fontHeight + 2 * FrameGetUnitsPerPixel();
            m_lines.push_back({n, 0, last.y0 - pitch, last.y1 - pitch});
        }
    }
    const uint32_t m = uint32_t(m_lines.size());
    const FrameId bar = FrameGetChild(frameId, CTL_EDIT_CHILD_SCROLL);
    const float laidOut = m ? m_lines[0].y1 - m_lines[m - 1].y0 : 0;
    uint32_t t = 0, g = m;
    // Everything fits, and so does a text without lines. All ranges become [0, n + 1), which
    // includes a cursor at the text's end, and since they are equal, Show() refuses every step.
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
        // A position from the scroll bar wins over the displayed range and counts once. It may
        // exceed the last possible top line; the clamp below takes care of that.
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
                // Centring near the end can put the top past the last possible one, and g has to
                // follow the new top.
                t = std::min(t, last);
                g = ShownEnd(t, height);
            }
        }
        m_displayedChars = {Start(t), Start(g)};
        if (bar) {
            // The bar counts top lines, so its range ends at the last possible top line and not at
            // the last line of the text.
            CtlScrollRange range = {0, int32_t(last)};
            FrameMsgSend(bar, CTL_SCROLL_MSG_SET_PAGE, FrameMsgWord(1), nullptr);
            FrameMsgSend(bar, CTL_SCROLL_MSG_SET_RANGE, &range, nullptr);
            FrameMsgSend(bar, CTL_SCROLL_MSG_SET_POS, FrameMsgWord(t), nullptr);
        }
        // Layout looks only at a range's min to choose the top, so these move the view by one line
        // through Into(). At the first or last line they equal m_displayedChars, which makes
        // Show() do nothing.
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
    // Cleared on every path, so a request made while the whole text fits does not move the view at
    // some later layout.
    m_followCursor = 0;
    m_top = t;
    m_end = g;
    if (g > t) {
        // A cursor outside the shown lines is treated as being on the last shown one. The caret
        // values are then those of that line, so Draw checks that the cursor is in view before it
        // draws the caret, and the arrow keys start from there.
        uint32_t line = g - 1;
        for (uint32_t k = t; k < g; ++k) {
            if (Start(k) <= m_cursorIndex && m_cursorIndex < Start(k + 1)) {
                line = k;
                break;
            }
        }
        m_cursorLine = {Start(line), Start(line + 1)};
        // The line above leaves out its last character, while the line below keeps it; KeyDown
        // allows for the difference. On the first or last line the cursor's own line stands in.
        m_lineAbove = line > 0 ? CtlEditRange{Start(line - 1), Start(line) - 1} : m_cursorLine;
        m_lineBelow = line + 1 < m ? CtlEditRange{Start(line + 1), Start(line + 2)} : m_cursorLine;
        // Layout coordinates start at 0 for the first line's top, so this shift brings the top
        // line to the rectangle's top edge.
        m_shiftY = m_textRect.y1 - m_lines[t].y1;
        m_caretLineX = m_cursorIndex > Start(line)
                           ? Width(Start(line), std::min(m_cursorIndex, Start(line + 1)))
                           : 0;
        m_caretTop = m_lines[line].y1 + m_shiftY;
        m_caretBottom = m_lines[line].y0 + m_shiftY;
    } else {
        // No line is shown: the text is empty, or the rectangle is too narrow or too low. The
        // caret gets one font height at the top. m_cursorLine and its neighbours keep their
        // earlier values here, so KeyDown caps them with the text's length.
        m_caretLineX = 0;
        m_caretTop = m_textRect.y1;
        m_caretBottom = m_textRect.y1 - fontHeight;
    }
    // Taken over only on request, so that Up and Down through a short line keep the column they
    // started from.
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
    // The input method's sign needs room on the left: with a font height of 20 the text starts at
    // 24, or at the client width if that is less.
    const float room = m_imeMode ? CTL_EDIT_IME_ROOM_HEIGHTS * fontHeight : 0;
    m_textRect = {std::min(room, width), 0, width, height};
    const FrameId bar = FrameGetChild(frameId, CTL_EDIT_CHILD_SCROLL);
    if (bar && FrameIsShown(bar)) {
        const float barWidth = FrameGetIdealSizeUnbounded(bar).x + fontHeight / 4;
        // The right edge never passes the left one; a width of 0 makes Layout produce no lines.
        m_textRect.x1 = std::max(m_textRect.x0, m_textRect.x1 - barWidth);
    }
    Layout();
    const uint32_t n = uint32_t(m_display.size());
    const CtlEditFocusView view = CtlEditVisualFocus(this, n);
    // The displayed range can end at n + 1, so it is cut to the text. It begins at a line's start
    // and the rectangle has the width Layout used, which keeps the line breaks the same.
    const uint32_t first = std::min(m_displayedChars.min, n);
    const uint32_t last = std::min(m_displayedChars.max, n);
    if (last > first)
        FrameMsgSendText(frameId, CTL_EDIT_MSG_DRAW_TEXT, m_display.c_str() + first, last - first,
                         m_textRect, CTL_EDIT_TEXT_WRAPPED, FRAME_TEXT_STYLE_DEFAULT, 0, 0, nullptr,
                         nullptr);
    // Handling the draw message can destroy the edit, and its members must not be touched after
    // that.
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
    // m_caretLineX and m_caretTop describe the last shown line when the cursor is out of view, so
    // they give a caret place only under this condition.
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
        // Set before the two calls below, which receive nothing but the edit. With the cursor out
        // of view the place is the bottom of the text rectangle.
        m_caretX = m_textRect.x0 + m_caretLineX;
        m_caretY = cursorShown ? m_textRect.y0 + m_caretTop - fontHeight : m_textRect.y0;
        CtlEditPlaceImeWindows(this);
        CtlEditImeSetArea(this);
    }
    // The kinds need not match the display text in number, so the shorter of the two counts.
    const uint32_t kindCount = uint32_t(std::min<size_t>(m_charKinds.size(), n));
    // Joins equal neighbours into one run: kinds 0, 1, 1, 2 draw [1, 3) as kind 3 and [3, 4) as
    // kind 4. Kind 0 draws nothing.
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
    // The bar is hidden rather than left out, so Layout still finds the child and keeps it
    // informed, while Draw reserves no width for it.
    if (FrameTestStyles(frameId, CTL_EDIT_STYLE_NO_SCROLLBAR))
        FrameShow(bar, false);
    FrameLayoutAddAnchor(bar, 0, CTL_EDIT_BAR_ANCHOR, ANCHOR_SIBLING_PREV);
    FrameMouseSetFlags(frameId, CTL_EDIT_MOUSE_WHEEL, 0);
    const Vector2 zero = {0, 0};
    FrameSetViewOffset(frameId, &zero);
}

void CtlEditMultiLine::SetText(const char16_t* text) {
    CtlEditTextSet(this, text, false);
    // An empty range at 0 makes the next layout start at the first line; a scroll position still
    // pending for the old text would override that, so it goes too.
    m_displayedChars = {};
    m_requestedTopLine = -1;
    m_preferredX = 0;
}

void CtlEditMultiLine::HitTest(float x, float y) {
    // Set before the early returns, so that the next layout takes the column from wherever the
    // cursor lands.
    m_updatePreferredX = 1;
    if (CtlEditShowsHint(this) || m_end <= m_top) {
        m_cursorIndex = 0;
        return;
    }
    // The shown lines run downwards, so the first whose bottom lies below the point is hit. A
    // point above them hits the first line, one below them the last.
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
    // The default for a point right of the line: behind its drawn characters, but still before the
    // one that breaks the line.
    m_cursorIndex = start + shown;
    if (at <= 0) {
        m_cursorIndex = start;
        return;
    }
    float left = 0;
    // The nearer edge of the character wins: for one from 10 to 20, a point at 14 puts the cursor
    // before it and 16 behind it. Exactly 15 counts as before.
    for (uint32_t i = 0; i < shown; ++i) {
        const float right = Width(start, start + i + 1);
        if (at < right) {
            m_cursorIndex = start + (right - at < at - left ? i + 1 : i);
            break;
        }
        left = right;
    }
    // The lines are those of the last layout, and the text may have become shorter since.
    m_cursorIndex = std::min(m_cursorIndex, Length());
}

void CtlEditMultiLine::MouseWheel(int32_t amount) {
    // Only the sign of the amount counts: one line per message, downwards for a negative amount.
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
            // The position is a line number, which only Layout can check against the lines, so it
            // is left for the next draw.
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
            // The full width as preferred column keeps the cursor at the line ends when Up or Down
            // follows.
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
                // The cursor goes to the start of the range that is now to be shown, so it is in
                // view without following. The preferred column stays as it was.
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
            // The cursor stands at the start of the text but is scrolled out of view, so
            // m_cursorLine is the last shown line. Moving up from there would take the cursor
            // forward; it stays put and is only brought into view.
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
            // Counts how many characters of the target line fit in the preferred width; a
            // preferred column of 0 leaves the count at 0, the line's start.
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
            // The text is compared as well as the cursor, since a key can change the text and
            // leave the cursor where it is. If neither changed, the view stays.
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
    // With Shift held the other end of the selection stays where it is, so the selection grows or
    // shrinks with the cursor.
    if (!shift)
        m_selectionIndex = m_cursorIndex;
    if (bringIntoView && !m_displayedChars.Holds(m_cursorIndex))
        m_followCursor = 1;
    CtlEditRedraw(this);
    CtlEditImeSetSelection(this);
}
