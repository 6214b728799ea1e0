// engine/controls/CtlImeReading.cpp: the reading window. Its record comes from the input method:
// the strings are read only within the record's stated bytes, and only the first 20 are kept.
#include "engine/controls/CtlImeReading.h"
#include "engine/controls/CtlImeInt.h"
#include "engine/controls/CtlInstance.h"
#include "engine/controls/CtlInt.h"

#include <algorithm>
#include <string>

#include "base/rtl/Assert.h"
#include "engine/frame/FrameText.h"

// Turns the latest reading record into decoded strings, and those into drawn text and a preferred
// size. Setting a record replaces the strings and invalidates both content and size; the rebuild
// message then lays the strings out in the client rectangle, and the ideal-size message measures
// them. Both paths walk the same strings with the same text flags and gaps, so a change to one
// layout must be made in the other. Drawing sends messages through the frame itself, and the frame
// may be gone when such a call returns.
static constexpr uint32_t CTL_IMEREADING_TEXT_ONE_LINE = 0x10;
static constexpr uint32_t CTL_IMEREADING_TEXT_CENTRED_LINE = 0x14;
static constexpr uint32_t CTL_IMEREADING_LAYER_SELECTION = 4;
static constexpr uint32_t CTL_IMEREADING_LAYER_TEXT = 6;
static constexpr float CTL_IMEREADING_COLUMN_GAP = 3;
static constexpr float CTL_IMEREADING_LINE_GAP = 2;
static constexpr uint32_t CTL_IMEREADING_MIN_LINES = 4;
// Equals the three gaps of 2 between four lines, so while each line is one font height tall, three
// strings and four strings give the same window height.
static constexpr float CTL_IMEREADING_SHORT_PAD = 6;

namespace {
struct CtlImeReading {
    static constexpr FFrameProc kBaseProc = CtlDefProc;
    void Create(const FrameMsgHdr* hdr) { m_frameId = hdr->frameId; }

    FrameId m_frameId = 0;
    // The zero defaults describe an empty vertical list, so sizing and drawing work before the
    // first record arrives.
    uint32_t m_horizontal = 0;
    uint32_t m_count = 0;
    // Stored as the record gives it; an index at or past m_count matches no line and highlights
    // nothing. The horizontal layout does not use it.
    uint32_t m_selection = 0;
    std::u16string m_strings[CTL_IMEREADING_MAX_STRINGS];
};
}   // namespace

static void CtlImeReadingRedraw(FrameId frameId) {
    FrameContentInvalidate(frameId);
    FrameInvalidateSize(frameId);
}

// Measures against a practically unbounded rectangle, so the result is the text's own size and
// does not depend on the current window.
static Vector2 CtlImeReadingMeasure(FrameId frameId, const std::u16string& text, uint32_t flags) {
    const RectF rect = {0, 0, 1e9f, 1e9f};
    return FrameTextMeasure(frameId, text.c_str(), uint32_t(text.size()), rect, flags,
                            FRAME_TEXT_STYLE_DEFAULT, 0, nullptr);
}

static void CtlImeReadingSet(CtlImeReading* reading, const FrameMsgImeReading* record) {
    const uint32_t* w = record->words;
    reading->m_horizontal = w[CTL_IMEREADING_WORD_HORIZONTAL];
    reading->m_selection = w[CTL_IMEREADING_WORD_SELECTION];
    // The record's count is capped before it bounds any index into m_strings.
    const uint32_t count = std::min(w[CTL_IMEREADING_WORD_COUNT], CTL_IMEREADING_MAX_STRINGS);
    CCtlImeStrings strings(record->string, w[CTL_IMEREADING_WORD_BYTES]);
    // A record that states more strings than its bytes hold shows the ones it holds.
    uint32_t kept = 0;
    // The bound is tested first, so no slot past the array is touched. A stated count of 25 keeps
    // at most 20 strings; a count of 5 whose bytes hold three strings keeps 3.
    while (kept < count && strings.Next(&reading->m_strings[kept]))
        ++kept;
    // Next leaves its output alone when it fails, so the slots from kept on still hold the
    // previous record's text until cleared here.
    for (uint32_t i = kept; i < CTL_IMEREADING_MAX_STRINGS; ++i)
        reading->m_strings[i].clear();
    reading->m_count = kept;
    CtlImeReadingRedraw(reading->m_frameId);
}

// Horizontal strings run rightward from x0. Vertical lines start at y1 and step down, because
// frame y grows upward.
static void CtlImeReadingDraw(const CtlImeReading* reading, const RectF& rect) {
    const FrameId frameId = reading->m_frameId;
    float x = rect.x0, top = rect.y1;
    for (uint32_t i = 0; i < reading->m_count; ++i) {
        const std::u16string& text = reading->m_strings[i];
        if (reading->m_horizontal) {
            const float width =
                CtlImeReadingMeasure(frameId, text, CTL_IMEREADING_TEXT_CENTRED_LINE).x;
            FrameMsgSendText(frameId, CTL_IMEREADING_MSG_DRAW_TEXT, text.c_str(),
                             uint32_t(text.size()), {x, rect.y0, x + width, rect.y1},
                             CTL_IMEREADING_TEXT_CENTRED_LINE, FRAME_TEXT_STYLE_DEFAULT, 0, 0,
                             nullptr, nullptr);
            x += width + CTL_IMEREADING_COLUMN_GAP;
        } else {
            const float height =
                CtlImeReadingMeasure(frameId, text, CTL_IMEREADING_TEXT_ONE_LINE).y;
            // With top at 100 and a height of 16, the line spans 84 to 100 and the next one starts
            // at 82.
            const RectF line = {rect.x0, top - height, rect.x1, top};
            if (i == reading->m_selection)
                FrameContentBuild(frameId, CTL_IMEREADING_KIND_SELECTION, 0, &line,
                                  CTL_IMEREADING_LAYER_SELECTION, nullptr);
            // Building the highlight can run handlers that destroy the frame, so it must be
            // checked before the text is sent to it.
            if (!FrameIsValid(frameId))
                return;
            FrameMsgSendText(frameId, CTL_IMEREADING_MSG_DRAW_TEXT, text.c_str(),
                             uint32_t(text.size()), line, CTL_IMEREADING_TEXT_ONE_LINE,
                             FRAME_TEXT_STYLE_DEFAULT, 0, 0, nullptr, nullptr);
            top = line.y0 - CTL_IMEREADING_LINE_GAP;
        }
        // Checked after each string, since going round again would read state that belongs to the
        // frame.
        if (!FrameIsValid(frameId))
            return;
    }
}

static Vector2 CtlImeReadingIdealSize(const CtlImeReading* reading) {
    const FrameId frameId = reading->m_frameId;
    const float fontHeight = FrameGetFontHeight(frameId);
    Vector2 size = {0, 0};
    if (reading->m_horizontal) {
        for (uint32_t i = 0; i < reading->m_count; ++i) {
            const Vector2 text = CtlImeReadingMeasure(frameId, reading->m_strings[i],
                                                      CTL_IMEREADING_TEXT_CENTRED_LINE);
            // The gap is added only between strings: widths 20 and 30 give 20 + 3 + 30 = 53.
            size.x += text.x + (i ? CTL_IMEREADING_COLUMN_GAP : 0);
            size.y = std::max(size.y, text.y);
        }
        // An empty record still gets the height of one line.
        size.y = std::max(size.y, fontHeight);
        return size;
    }
    size.x = fontHeight;
    for (uint32_t i = 0; i < reading->m_count; ++i) {
        const Vector2 text =
            CtlImeReadingMeasure(frameId, reading->m_strings[i], CTL_IMEREADING_TEXT_ONE_LINE);
        size.x = std::max(size.x, text.x);
        size.y += text.y;
    }
    // A short list keeps the room of four lines, so the window does not jump while typing.
    if (reading->m_count < CTL_IMEREADING_MIN_LINES)
        size.y += float(CTL_IMEREADING_MIN_LINES - reading->m_count) * fontHeight +
                  CTL_IMEREADING_SHORT_PAD;
    else
        size.y += CTL_IMEREADING_LINE_GAP * float(reading->m_count - 1);
    // With a font and line height of 16, two lines give 32 + 2 * 16 + 6 = 70, and five lines give
    // 80 + 4 * 2 = 88.
    return size;
}

uint32_t CtlImeReadingProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    const FrameId frameId = hdr->frameId;
    if (const auto answer = CtlClassProc<CtlImeReading>(hdr, payload, out))
        return *answer;
    CtlImeReading* reading = CtlInstanceState<CtlImeReading>(hdr);
    switch (hdr->msgId) {
        case FRAME_MSG_CONTENT_BUILD: {
            const auto* params = static_cast<const FrameContentBuildParams*>(payload);
            // Only these two kinds are filled here; any other kind goes on to the base class.
            if (params->kind == CTL_IMEREADING_KIND_BACKGROUND ||
                params->kind == CTL_IMEREADING_KIND_SELECTION) {
                CtlContentAddSolid(
                    frameId, params->rect,
                    params->kind == CTL_IMEREADING_KIND_BACKGROUND ? 0x80000000u : 0xC8C83232u,
                    params->layer, params->out);
                return 0;
            }
            break;
        }
        case FRAME_MSG_CONTENT_REBUILD: {
            const auto* params = static_cast<const FrameContentLayersParams*>(payload);
            if (params->layers & (1u << CTL_IMEREADING_LAYER_TEXT))
                CtlImeReadingDraw(reading, params->clientRect);
            // A frame destroyed while drawing must not have the message passed on to its base.
            if (!FrameIsValid(frameId))
                return 0;
            break;
        }
        case FRAME_MSG_INSETS: {
            auto* insets = static_cast<RectF*>(out);
            ASSERT_TEXT(insets, "clientBorder");
            *insets = {3, 2, 3, 2};
            break;
        }
        case FRAME_MSG_IDEAL_SIZE: {
            const auto* ideal = static_cast<const FrameMsgIdealSize*>(payload);
            *ideal->size = CtlImeReadingIdealSize(reading);
            break;
        }
        // A new text style changes the measured sizes even though the strings stay the same.
        case FRAME_MSG_TEXT_STYLE:
            CtlImeReadingRedraw(frameId);
            break;
        case CTL_IMEREADING_MSG_SET:
            CtlImeReadingSet(reading, static_cast<const FrameMsgImeReading*>(payload));
            break;
        // Receives what the draw loop sends, so a class above this one can restyle the text by
        // answering the message first.
        case CTL_IMEREADING_MSG_DRAW_TEXT: {
            const auto* req = static_cast<const FrameMsgText*>(payload);
            const RectF rect = {req->x0, req->y0, req->x1, req->y1};
            FrameContentAddText(frameId, req->text, req->charCount, &rect, req->flags, req->style,
                                req->fontFlags, req->color, req->params, req->models,
                                CTL_IMEREADING_LAYER_TEXT);
            break;
        }
        default:
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}
