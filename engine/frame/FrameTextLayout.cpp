// engine/frame/FrameTextLayout.cpp: text layout. Lines are broken first (Latin text before spaces
// and control characters, ideographic text between any two characters except around the
// punctuation and small kana that may not start or end a line), then placed from the top, bottom
// or middle of the rectangle, aligned, snapped to whole pixels and turned into renderer text
// models. Lines are 2 pixels apart. Text that does not fit the rectangle's height is cut at the
// line limit, and the caller learns from the consumed count how far it got.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

#include "base/rtl/Assert.h"
#include "engine/frame/FrameInt.h"

namespace {

// Sorted: searched by binary search.
constexpr char16_t s_noLineStart[] = {
    0x0021, 0x0022, 0x0025, 0x0027, 0x0029, 0x002C, 0x002E, 0x003A, 0x003B, 0x003F, 0x005D, 0x007D,
    0x00B0, 0x00B7, 0x2013, 0x2014, 0x2019, 0x201D, 0x2022, 0x2025, 0x2026, 0x2027, 0x2032, 0x2033,
    0x3001, 0x3002, 0x3009, 0x300B, 0x300D, 0x300F, 0x3011, 0x3015, 0x301E, 0x3041, 0x3043, 0x3045,
    0x3047, 0x3049, 0x3063, 0x3083, 0x3085, 0x3087, 0x308E, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9,
    0x30C3, 0x30E3, 0x30E5, 0x30E7, 0x30EE, 0x30FB, 0x30FC, 0xFF01, 0xFF05, 0xFF09, 0xFF0C, 0xFF0E,
    0xFF1A, 0xFF1B, 0xFF1F, 0xFF3D, 0xFF5D, 0xFF61, 0xFF64, 0xFF70, 0xFF9E, 0xFF9F, 0xFFE0,
};
// Catches an entry lost or added by accident. It does not check the order, which the binary search
// relies on, so a new entry has to go in at its sorted place and the count has to follow.
static_assert(std::size(s_noLineStart) == 71);
// Sorted for the same kind of search. 0x2019 stands in both lists, so FrameTextCanBreak refuses a
// break on either side of it.
constexpr char16_t s_noLineEnd[] = {
    0x0028, 0x005B, 0x005C, 0x007B, 0x00A5, 0x2018, 0x2019, 0x201C, 0x2035, 0x3008, 0x300A, 0x300C,
    0x300E, 0x3010, 0x3014, 0x301D, 0xFF04, 0xFF08, 0xFF3B, 0xFF5B, 0xFFE1, 0xFFE5, 0xFFE6,
};
static_assert(std::size(s_noLineEnd) == 23);

constexpr float FRAME_TEXT_LINE_GAP_PIXELS = 2.0f;
// MathRoundToUnsigned takes heights up to this; a taller rectangle gets the fixed line limit.
constexpr float FRAME_TEXT_TALL = 4194303.0f;
// Also bounds the breaking loop, which may meet lines that consume nothing.
constexpr uint32_t FRAME_TEXT_TALL_LINES = 1000;

// Of these font flags at most one survives, the first in this order.
constexpr uint32_t s_exclusiveFontFlags[] = {GR_FONT_BOLD, GR_FONT_OUTLINE, GR_FONT_GLOW,
                                             GR_FONT_SHADOW_DOWN_RIGHT};

// Result of breaking off one line, before it has a position. shown never exceeds consumed: spaces
// trimmed at the break and the break character itself are consumed but not shown. width covers
// only the shown characters.
struct FrameTextBreak {
    const char16_t* start;
    uint32_t shown;
    uint32_t consumed;
    float width;
};

}   // namespace

static bool FrameTextIsIdeographic(char16_t c) {
    return (c >= 0x3000 && c <= 0x9FAF) || (c >= 0xAC00 && c <= 0xD7A3) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFDC);
}

// Tells whether a line may end just before p. Reads p[-1], so p must not lie before lineStart.
static bool FrameTextCanBreak(const char16_t* lineStart, const char16_t* p) {
    char16_t c = *p;
    // At the very start only a space or control character counts, because consuming it still
    // advances the text. A break before a visible character here would give an empty line and no
    // progress.
    if (p == lineStart)
        return c <= u' ';
    char16_t before = p[-1];
    // Between two non-ideographic characters only a space or control character opens a break,
    // which keeps Latin words whole. One ideographic neighbour is enough to go on to the
    // punctuation lists.
    if (c > u' ' && !FrameTextIsIdeographic(c) && !FrameTextIsIdeographic(before))
        return false;
    if (std::binary_search(std::begin(s_noLineStart), std::end(s_noLineStart), c))
        return false;
    return !std::binary_search(std::begin(s_noLineEnd), std::end(s_noLineEnd), before);
}

uint32_t FrameTextExclusiveFontFlags(uint32_t flags) {
    for (uint32_t bit : s_exclusiveFontFlags) {
        // The first table entry found set clears the other three, and flags outside the table pass
        // through. Outline with glow, for example, leaves outline.
        if (flags & bit) {
            for (uint32_t other : s_exclusiveFontFlags)
                if (other != bit)
                    flags &= ~other;
            break;
        }
    }
    return flags;
}

namespace {

// What every line of one layout is measured with.
struct FrameTextFont {
    // One reference, taken by FrameFontGet in FrameTextDraw and released at the end of that
    // function.
    HGrFont font;
    float height;
    // The merged, exclusive flags. Measuring and model building both use them, so the widths match
    // what is drawn.
    uint32_t fontFlags;

    void Measure(const char16_t* text, uint32_t count, float width, uint32_t* fit,
                 float* fitWidth) const {
        GrFontMeasureText(font, text, count, width, height, fontFlags, fit, fitWidth);
    }
};

}   // namespace

// Breaks one line off *text (*remaining characters left); both advance past what it consumed.
static FrameTextBreak FrameTextBreakLine(const FrameTextFont& font, const char16_t** text,
                                         uint32_t* remaining, float width, float indent,
                                         uint32_t flags) {
    const char16_t* start = *text;
    uint32_t fit = 0;
    float fitWidth = 0.0f;
    // The indent is the part of the line already taken by the previous text, so only the rest is
    // offered.
    font.Measure(start, *remaining, width - indent, &fit, &fitWidth);
    FrameTextBreak line = {start, fit, fit, fitWidth};
    if (!(flags & FRAME_TEXT_SINGLE_LINE)) {
        // end is the first newline among the fitting characters, or the first character that no
        // longer fits.
        const char16_t* end = std::find(start, start + fit, u'\n');
        // The count is compared first, so that *end is not read when the text ends exactly at its
        // count.
        if (uint32_t(end - start) == *remaining || !*end) {
            line.shown = line.consumed = uint32_t(end - start);
        } else {
            // Walks back to the nearest permitted break. For "ab cd" with four characters fitting,
            // it starts at d, passes c and stops at the space: two characters are shown, three
            // consumed, and the next line starts at c.
            const char16_t* at = end;
            while (at > start && !FrameTextCanBreak(start, at))
                --at;
            if (FrameTextCanBreak(start, at)) {
                const char16_t* shownEnd = at;
                while (shownEnd > start && shownEnd[-1] <= u' ')
                    --shownEnd;
                line.shown = uint32_t(shownEnd - start);
                // A space or control character is swallowed by the break. An ideographic or other
                // visible character at the break is left to start the next line.
                line.consumed = uint32_t(at - start) + (*at <= u' ' ? 1 : 0);
            } else if (indent > 0.0f) {
                // After text that ends partway along the line, a word that does not fit goes
                // whole to the next line.
                line.shown = line.consumed = 0;
            } else {
                line.shown = line.consumed = uint32_t(end - start);   // the word is cut
            }
        }
        // The first measurement covered fit characters and no longer applies. The full width is
        // harmless here, since the shown characters already fitted into less.
        if (line.shown != fit) {
            uint32_t measured = 0;
            font.Measure(start, line.shown, width, &measured, &line.width);
        }
    }
    *text += line.consumed;
    *remaining -= line.consumed;
    return line;
}

void FrameTextDraw(FrameId frameId, const char16_t* text, uint32_t count, const RectF& rect,
                   uint32_t flags, int32_t style, uint32_t fontFlags, uint32_t color,
                   FrameTextParams* params, TArray<HGrModel>* models) {
    ASSERT(text);
    ASSERT(params || models);
    if (style == FRAME_TEXT_STYLE_DEFAULT)
        style = FrameGet(frameId)->m_textStyle;
    const FrameTextStyle& entry = FrameTextStyleGet(style);
    FrameTextFont font = {};
    uint32_t slotFlags = 0;
    // Takes a font reference that the release at the end gives back; a return added in between
    // would have to release it too.
    FrameFontGet(entry.fontIndex, &font.font, &font.height, &slotFlags);
    font.fontFlags = FrameTextExclusiveFontFlags(fontFlags | entry.fontFlags | slotFlags);
    if (!(color >> 24))
        color = entry.color;
    const float h = font.height;
    ASSERT_TEXT(h != 0.0f, "fontHeight");
    ASSERT_TEXT(color >> 24, "color.a");
    const float unit = FrameGetUnitsPerPixel();
    const float gap = FRAME_TEXT_LINE_GAP_PIXELS * unit;

    const uint32_t paramFlags = params ? params->flags : 0;
    Vector2* flow = (paramFlags & FrameTextParams::FLAG_FLOW) ? params->flow : nullptr;
    ASSERT(!(paramFlags & FrameTextParams::FLAG_FLOW) || flow);
    // flow->y is a negative shift, as the placing loop subtracts from it. With a top of 100 and a
    // shift of -28 the box now ends at 72; the clamp keeps the top from falling below the bottom.
    RectF box = rect;
    if (flow)
        box.y1 = std::max(box.y0, box.y1 + flow->y);
    // An invalid rectangle keeps zero width and height and still gets at least one line.
    float boxW = 0.0f;
    float boxH = 0.0f;
    if (MathRectIsValid(box)) {
        boxW = box.x1 - box.x0;
        boxH = box.y1 - box.y0;
    }

    uint32_t lineLimit = 1;
    if (!(flags & FRAME_TEXT_SINGLE_LINE)) {
        // n lines need n * h + (n - 1) * gap, hence the gap added to the box height. With h 12,
        // gap 2 and a height of 40, 42 / 14 gives 3 lines.
        lineLimit = boxH > FRAME_TEXT_TALL
                        ? FRAME_TEXT_TALL_LINES
                        : std::max(1u, MathRoundToUnsigned((boxH + gap) / (h + gap)));
    }
    // Tall rectangles allow far more than a thousand lines: the records grow with the text.
    std::vector<FrameTextBreak> lines;
    const char16_t* next = text;
    uint32_t remaining = count;
    // remaining is tested before *next, so nothing past count is read. The line limit also ends
    // the loop when a line consumes nothing.
    while (lines.size() < lineLimit && remaining && *next) {
        // Only the first line shares its row with the previous text. If its word was pushed down,
        // that empty line is still recorded, so the next attempt has the full width.
        float indent = (flow && lines.empty()) ? flow->x : 0.0f;
        lines.push_back(FrameTextBreakLine(font, &next, &remaining, boxW, indent, flags));
    }

    if (paramFlags & FrameTextParams::FLAG_LINES) {
        ASSERT_TEXT(params->lines, "params->lineData");
        params->lines->Reserve(uint32_t(lines.size()));
    }
    if (paramFlags & FrameTextParams::FLAG_CHARS) {
        ASSERT(params->chars);
        *params->chars = uint32_t(next - text);
    }
    RectF* bounds = nullptr;
    if (paramFlags & FrameTextParams::FLAG_BOUNDS) {
        ASSERT(params->bounds);
        // Starts inverted so that the lines widen it by minimum and maximum. With no lines it
        // stays inverted, which FrameTextMeasure turns into a zero size.
        bounds = params->bounds;
        *bounds = {box.x1, box.y1, box.x0, box.y0};
    }

    const float lineCount = float(lines.size());
    // Lower edge of the first line; the loop steps down from here. Centred example: box 0 to 100,
    // h 12, gap 2, two lines make a block of 26, so y is 50 + 13 - 12 = 51 and the lines cover 51
    // to 63 and 37 to 49.
    float y;
    if (flags & FRAME_TEXT_BOTTOM)
        y = box.y0 + (h + gap) * (lineCount - 1.0f);
    else if (flags & FRAME_TEXT_CENTER_V)
        y = (box.y0 + box.y1) / 2.0f + (lineCount * (h + gap) - gap) / 2.0f - h;
    else
        y = box.y1 - h;
    y = std::min(y, box.y1);

    for (size_t index = 0; index < lines.size(); ++index) {
        const FrameTextBreak& line = lines[index];
        const float m = line.width;
        float x = box.x0;
        if (flags & FRAME_TEXT_RIGHT)
            x = box.x1 - m;
        else if (flags & FRAME_TEXT_CENTER_H)
            x = (box.x0 + box.x1) / 2.0f - m / 2.0f;
        if (flow) {
            // The first line continues the previous row and leaves flow->y alone; each later line
            // lowers it by one row. The bounds take the unshifted left edge first, so they also
            // cover the space before the continued text.
            if (index == 0) {
                if (bounds)
                    bounds->x0 = x;
                x += (flags & FRAME_TEXT_CENTER_H) ? flow->x / 2.0f : flow->x;
            } else {
                flow->y -= h + gap;
            }
            // Must follow the shift above, which still needs the old value. Left-aligned with
            // flow->x 50 and a width of 30, the next text starts at 80.
            flow->x = x + m - box.x0;
        }
        // Rectangles may be far taller than MathRound takes.
        const float snapX = std::round(x / unit) * unit;
        // Only the drawn position is snapped. y itself stays exact, so rounding errors do not add
        // up from line to line.
        const float snapY = std::round(y / unit) * unit;
        const RectF lineRect = {snapX, snapY, snapX + m, snapY + h};
        if (bounds) {
            bounds->x0 = std::min(bounds->x0, lineRect.x0);
            bounds->y0 = std::min(bounds->y0, lineRect.y0);
            bounds->x1 = std::max(bounds->x1, lineRect.x1);
            bounds->y1 = std::max(bounds->y1, lineRect.y1);
        }
        if (paramFlags & FrameTextParams::FLAG_LINES)
            params->lines->Add({line.start, line.shown, line.consumed, lineRect.x0, lineRect.y0,
                                lineRect.x1, lineRect.y1});
        if (models && h != 0.0f) {
            // A null model is not added, so models can gain fewer entries than there are lines.
            HGrModel model =
                GrFontBuildModel(font.font, line.start, line.shown, h, {snapX, snapY, 0.0f},
                                 lineRect, &color, font.fontFlags);
            if (model)
                models->Add(model);
        }
        y -= h + gap;
    }
    HandleRelease(font.font);
}

// Runs the full layout without models, so measuring and drawing break lines alike.
Vector2 FrameTextMeasure(FrameId frameId, const char16_t* text, uint32_t count, const RectF& rect,
                         uint32_t flags, int32_t style, uint32_t fontFlags,
                         FrameTextParams* params) {
    // The copy keeps the added bounds flag out of the caller's record, but its pointers are
    // shared: characters, lines and flow are still written. Measuring with a flow therefore
    // advances it just as drawing does.
    FrameTextParams local = params ? *params : FrameTextParams{};
    RectF bounds;
    if (!(local.flags & FrameTextParams::FLAG_BOUNDS)) {
        local.flags |= FrameTextParams::FLAG_BOUNDS;
        local.bounds = &bounds;
    }
    FrameTextDraw(frameId, text, count, rect, flags, style, fontFlags, 0, &local, nullptr);
    if (!MathRectIsValid(*local.bounds))
        return {0.0f, 0.0f};
    return {local.bounds->x1 - local.bounds->x0, local.bounds->y1 - local.bounds->y0};
}
