// engine/controls/CtlTextSelectable.cpp: the selectable text. The entry never selects itself: it
// asks its parent (notification 7), and the parent's list answers with messages 70 and 71.
#include "engine/controls/CtlTextSelectable.h"
#include "engine/controls/CtlInstance.h"

#include <algorithm>
#include <string>

#include "base/rtl/Assert.h"
#include "base/rtl/Handle.h"
#include "base/rtl/Str.h"
#include "engine/controls/CtlInt.h"
#include "engine/frame/FrameText.h"
#include "engine/gr/GrShape.h"

// Holds an entry's text, number column and selection state, and turns mouse and enable messages
// into notifications that leave the decision to the parent. CtlTextSelectableProc receives the
// frame's messages and passes those from FRAME_MSG_EX up to CtlTextSelCtlMsg. State changes only
// invalidate content layers or the size; drawing waits for FRAME_MSG_CONTENT_REBUILD. That drawing
// is split into messages the entry sends to its own frame, so a deriving class can replace the
// text, the number or the background. The natural comparison at the end works on plain strings and
// needs no frame.
static constexpr uint32_t CTL_TEXTSEL_LAYER_BACK = 0;
// Index and bit name the same layer, 1 << 6 = 0x40: adding content takes the index, while
// invalidating and testing take the bit. A new index has to be carried into both masks below.
static constexpr uint32_t CTL_TEXTSEL_LAYER_TEXT = 6;
static constexpr uint32_t CTL_TEXTSEL_LAYER_TEXT_BIT = 0x40;
// The background shows selection and hover; the text shows the enabled state.
static constexpr uint32_t CTL_TEXTSEL_LAYERS_LOOK = 0x41;

namespace {
struct CCtlTextSel {
    static constexpr FFrameProc kBaseProc = CtlDefProc;
    void Create(const FrameMsgHdr* hdr, void* createParam);

    FrameId m_frameId = 0;
    // Changed only by messages 70 and 71. An entry that becomes disabled or unselectable keeps it
    // set, because message 70 asserts that it is still set.
    uint32_t m_selected = 0;
    uint32_t m_selectable = 1;
    CCtlCodedText m_text;
    uint32_t m_textFlags = 0;
    // -1 means no number: none is drawn and the ideal size adds no column width, so -1 itself
    // can't be displayed.
    int32_t m_number = -1;
    float m_numberWidth = 0;
};
}   // namespace

static CCtlTextSel* CtlTextSelGet(const FrameMsgHdr* hdr) {
    return CtlInstanceState<CCtlTextSel>(hdr);
}

static void CtlTextSelRedraw(FrameId frameId, uint32_t layers) {
    FrameContentInvalidateLayers(frameId, layers);
}

// The array's start: the coded string, or the literal text.
static const char16_t* CtlTextSelHeld(const CCtlTextSel* sel) {
    // A coded string comes back undecoded, so a repeated set is compared with what was passed in
    // and not with its display form.
    return sel->m_text.IsLiteral() ? sel->m_text.Display() : sel->m_text.Coded();
}

// Null empties the entry. A string equal to a non-empty held one is dropped without a redraw or a
// new measurement; while nothing is held, the set always goes through.
static void CtlTextSelSetText(CCtlTextSel* sel, const char16_t* text, bool coded) {
    const char16_t* held = CtlTextSelHeld(sel);
    if (!text) {
        sel->m_text.SetLiteral(u"");
    } else {
        if (*held && !StrCmp(held, text))
            return;
        if (coded) {
            // The display text isn't known yet, so the redraw and the new size are left to the
            // FRAME_MSG_TEXT_DECODED case of the proc.
            sel->m_text.SetCoded(sel->m_frameId, text, 0);
            return;   // drawn when the display text arrives
        }
        sel->m_text.SetLiteral(text);
    }
    CtlTextSelRedraw(sel->m_frameId, CTL_TEXTSEL_LAYER_TEXT_BIT);
    FrameInvalidateSize(sel->m_frameId);
}

static void CtlTextSelDraw(CCtlTextSel* sel, FrameContentLayersParams* params) {
    FrameId frameId = sel->m_frameId;
    if (params->layers & CTL_TEXTSEL_LAYER_TEXT_BIT) {
        RectF rect = params->clientRect;
        // The column is clamped to the entry: with x0 = 10, x1 = 100 and a width of 30 it covers
        // 10 to 40 and the text starts at 40. With x1 = 30 it ends at 30 and the text gets no
        // width.
        const float columnRight = std::min(rect.x0 + sel->m_numberWidth, rect.x1);
        if (sel->m_number != -1) {
            char16_t number[16];
            StrPrintf(number, uint32_t(std::size(number)), u"%i", sel->m_number);
            const RectF column = {rect.x0, rect.y0, columnRight, rect.y1};
            FrameMsgSendText(frameId, CTL_TEXTSEL_MSG_DRAW_NUMBER, number, uint32_t(-1), column,
                             sel->m_textFlags, FRAME_TEXT_STYLE_DEFAULT, 0, 0, nullptr, nullptr);
        }
        // A copy: drawing procs of deriving classes may change the text.
        const std::u16string text = sel->m_text.Display();
        if (!text.empty()) {
            rect.x0 = columnRight;
            FrameMsgSendText(frameId, CTL_TEXTSEL_MSG_DRAW_TEXT, text.c_str(),
                             uint32_t(text.size()), rect, sel->m_textFlags,
                             FRAME_TEXT_STYLE_DEFAULT, 0, 0, nullptr, nullptr);
        }
    }
    // Sent on every rebuild, whichever layers it covers; the handler tests the background's bit
    // itself.
    FrameMsgSend(frameId, CTL_TEXTSEL_MSG_DRAW_BACKGROUND, params, nullptr);
}

// Serves both the text and the number request. Everything but the colour and the layer comes from
// the request, so a deriving class can alter the request and pass it on to here.
static void CtlTextSelDrawText(FrameId frameId, const FrameMsgText* req) {
    const RectF rect = {req->x0, req->y0, req->x1, req->y1};
    // The colour depends on the enabled state, which is why FRAME_MSG_ENABLE invalidates the text
    // layer.
    uint32_t color = FrameIsEnabled(frameId) ? 0 : 0xFF808080;
    FrameContentAddText(frameId, req->text, req->charCount, &rect, req->flags, req->style,
                        req->fontFlags, color, req->params, req->models, CTL_TEXTSEL_LAYER_TEXT);
}

static void CtlTextSelDrawBackground(const CCtlTextSel* sel,
                                     const FrameContentLayersParams* params) {
    // An unselectable entry never gets a background, not even under the mouse.
    if (!(params->layers & (1u << CTL_TEXTSEL_LAYER_BACK)) || !sel->m_selectable)
        return;
    const bool hover = FrameIsMouseOver(sel->m_frameId);
    uint32_t color;
    // Three of the four combinations draw: selected is mid grey, selected under the mouse lighter,
    // and only hovered darker. Neither selected nor hovered leaves the layer without a solid.
    if (sel->m_selected)
        color = hover ? 0xFF969696 : 0xFF808080;
    else if (hover)
        color = 0xFF404040;
    else
        return;
    CtlContentAddSolid(sel->m_frameId, params->frameRect, color, CTL_TEXTSEL_LAYER_BACK, nullptr);
}

static void CtlTextSelIdealSize(const FrameMsgHdr* hdr, const CCtlTextSel* sel,
                                const FrameMsgIdealSize* ideal) {
    const float h = FrameGetFontHeight(hdr->frameId);
    const std::u16string text = sel->m_text.Display();
    Vector2 size = {0, 0};
    // An empty text has no size of its own. Only the single-line style gives it a height, that of
    // the font, so that empty entries still take up a row.
    if (!text.empty()) {
        const RectF rect = {0, 0, ideal->availW, ideal->availH};
        size = FrameTextMeasure(hdr->frameId, text.c_str(), uint32_t(text.size()), rect,
                                sel->m_textFlags, FRAME_TEXT_STYLE_DEFAULT, 0, nullptr);
    } else if (hdr->styles & CTL_TEXTSEL_STYLE_SINGLE_LINE) {
        size = {0, std::min(h, ideal->availH)};
    }
    // The number needs its column and at least one font line. A text of 50 x 12 with a column of
    // 30, a font height of 14 and 70 x 100 available gives 70 x 14: the width 80 is cut to 70 and
    // the height raised to 14.
    if (sel->m_number != -1) {
        size.x = std::min(size.x + sel->m_numberWidth, ideal->availW);
        size.y = std::min(std::max(h, size.y), ideal->availH);
    }
    *ideal->size = size;
}

// Messages 70 and up; all go on to the base afterwards.
static void CtlTextSelCtlMsg(const FrameMsgHdr* hdr, CCtlTextSel* sel, void* payload, void* out) {
    FrameId frameId = hdr->frameId;
    switch (hdr->msgId) {
        case CTL_TEXTSEL_MSG_DESELECT:
            // Selecting and deselecting must alternate: a parent that sends 70 or 71 twice in a
            // row trips the assertion.
            ASSERT_TEXT(sel->m_selected, "m_selected");
            sel->m_selected = 0;
            CtlTextSelRedraw(frameId, CTL_TEXTSEL_LAYERS_LOOK);
            break;
        case CTL_TEXTSEL_MSG_SELECT:
            ASSERT_TEXT(!sel->m_selected, "!m_selected");
            ASSERT_TEXT(sel->m_selectable, "m_selectable");
            sel->m_selected = 1;
            CtlTextSelRedraw(frameId, CTL_TEXTSEL_LAYERS_LOOK);
            break;
        case CTL_TEXTSEL_MSG_GET_NUMBER:
            ASSERT_TEXT(out, "param");
            *static_cast<CtlTextSelNumber*>(out) = {sel->m_number, sel->m_numberWidth};
            break;
        case CTL_TEXTSEL_MSG_GET_SELECTABLE:
            ASSERT_TEXT(out, "selectable");
            *static_cast<uint32_t*>(out) = sel->m_selectable;
            break;
        case CTL_TEXTSEL_MSG_GET_SELECTED:
            ASSERT_TEXT(out, "selected");
            *static_cast<uint32_t*>(out) = sel->m_selected;
            break;
        case CTL_TEXTSEL_MSG_GET_TEXT: {
            ASSERT_TEXT(out, "unencodedText");
            auto* array = static_cast<TArray<char16_t>*>(out);
            const char16_t* text = sel->m_text.Display();
            // The caller's old contents are replaced, and the + 1 copies the terminator, so an
            // empty text gives a count of 1.
            array->SetCount(0);
            array->Append(text, uint32_t(std::char_traits<char16_t>::length(text)) + 1);
            break;
        }
        case CTL_TEXTSEL_MSG_SET_NUMBER: {
            ASSERT_TEXT(payload, "param");
            const auto* number = static_cast<const CtlTextSelNumber*>(payload);
            // An unchanged record causes no work. A changed one also invalidates the size, since
            // the column is part of the ideal width.
            if (number->number == sel->m_number && number->width == sel->m_numberWidth)
                break;
            sel->m_number = number->number;
            sel->m_numberWidth = number->width;
            CtlTextSelRedraw(frameId, CTL_TEXTSEL_LAYER_TEXT_BIT);
            FrameInvalidateSize(frameId);
            break;
        }
        case CTL_TEXTSEL_MSG_SET_SELECTABLE: {
            uint32_t selectable = FrameMsgValue(payload);
            if (selectable == sel->m_selectable)
                break;
            // Stored before the notification below, so a parent that queries the entry while
            // handling it reads the new value.
            sel->m_selectable = selectable;
            CtlTextSelRedraw(frameId, CTL_TEXTSEL_LAYERS_LOOK);
            // The list drops the selection; the entry keeps its flag until told with 70.
            if (!selectable && sel->m_selected)
                FrameMsgNotify(frameId, CTL_TEXTSEL_NOTIFY_LOST, 0, 0);
            break;
        }
        case CTL_TEXTSEL_MSG_SET_CODED_TEXT:
        case CTL_TEXTSEL_MSG_SET_TEXT:
            CtlTextSelSetText(sel, static_cast<const char16_t*>(payload),
                              hdr->msgId == CTL_TEXTSEL_MSG_SET_CODED_TEXT);
            break;
        case CTL_TEXTSEL_MSG_DRAW_TEXT:
        case CTL_TEXTSEL_MSG_DRAW_NUMBER:
            CtlTextSelDrawText(frameId, static_cast<const FrameMsgText*>(payload));
            break;
        case CTL_TEXTSEL_MSG_DRAW_BACKGROUND:
            CtlTextSelDrawBackground(sel, static_cast<const FrameContentLayersParams*>(payload));
            break;
        default:
            break;
    }
}

void CCtlTextSel::Create(const FrameMsgHdr* hdr, void* createParam) {
    m_frameId = hdr->frameId;
    // The flags are taken from the styles once, here; drawing and measuring both use the stored
    // value, so they agree on line breaking.
    if (hdr->styles & CTL_TEXTSEL_STYLE_SINGLE_LINE)
        m_textFlags = FRAME_TEXT_SINGLE_LINE;
    FrameMsgRegister(hdr->frameId, FRAME_MSG_FONT_SET);
    if (const auto* coded = static_cast<const char16_t*>(createParam))
        m_text.SetCoded(hdr->frameId, coded, 0);
}

uint32_t CtlTextSelectableProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    // A message the class helper answers ends here, before the state is fetched and without the
    // base call below.
    if (const auto answer = CtlClassProc<CCtlTextSel>(hdr, payload, out))
        return *answer;
    CCtlTextSel* sel = CtlTextSelGet(hdr);
    FrameId frameId = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_CONTENT_REBUILD:
            CtlTextSelDraw(sel, static_cast<FrameContentLayersParams*>(payload));
            break;
        // A payload of 0 disables. The parent hears of it only if the entry was selected.
        case FRAME_MSG_ENABLE:
            CtlTextSelRedraw(frameId, CTL_TEXTSEL_LAYER_TEXT_BIT);
            if (!FrameMsgValue(payload) && sel->m_selected)
                FrameMsgNotify(frameId, CTL_TEXTSEL_NOTIFY_LOST, 0, 0);
            break;
        case FRAME_MSG_INSETS:
            *static_cast<RectF*>(out) = {1, 0, 1, 2};
            break;
        case FRAME_MSG_MOUSE_DOWN: {
            auto* mouse = static_cast<FrameMouseMsg*>(payload);
            // Other buttons and unselectable entries skip both notifications and go to the base.
            // Otherwise the request to select comes before the activation, and an entry already
            // selected goes straight to the activation.
            if (mouse->button != 0 || !sel->m_selectable)
                break;
            if (!sel->m_selected) {
                // The list may rebuild its entries, this one among them.
                FrameMsgNotify(frameId, CTL_TEXTSEL_NOTIFY_SELECT, 0, 0);
                if (!FrameIsValid(frameId))
                    return 0;
            }
            if (!(hdr->styles & CTL_TEXTSEL_STYLE_ACTIVATE_ON_RELEASE)) {
                FrameMsgNotify(frameId, CTL_TEXTSEL_NOTIFY_ACTIVATE, uintptr_t(mouse), 0);
                // Activation can destroy the entry as well, and the base must not be called for a
                // frame that is gone.
                if (!FrameIsValid(frameId))
                    return 0;
            }
            break;
        }
        case FRAME_MSG_MOUSE_UP: {
            auto* mouse = static_cast<FrameMouseMsg*>(payload);
            // The release activates only under the release style; without it the press has already
            // done so, and a click would activate twice.
            if (mouse->button == 0 && sel->m_selectable &&
                (hdr->styles & CTL_TEXTSEL_STYLE_ACTIVATE_ON_RELEASE) && mouse->value)
                FrameMsgNotify(frameId, CTL_TEXTSEL_NOTIFY_ACTIVATE, uintptr_t(mouse), 0);
            break;
        }
        case FRAME_MSG_MOUSE_MOVE:
            // Repeated on each move until the parent selects the entry, so a parent that declines
            // must expect to be asked again.
            if ((hdr->styles & CTL_TEXTSEL_STYLE_HOVER_SELECT) && sel->m_selectable &&
                !sel->m_selected)
                FrameMsgNotify(frameId, CTL_TEXTSEL_NOTIFY_SELECT, 0, 0);
            break;
        case FRAME_MSG_MOUSE_OVER:
            if (sel->m_selectable)
                CtlTextSelRedraw(frameId, CTL_TEXTSEL_LAYERS_LOOK);
            break;
        case FRAME_MSG_IDEAL_SIZE:
            CtlTextSelIdealSize(hdr, sel, static_cast<const FrameMsgIdealSize*>(payload));
            break;
        case FRAME_MSG_TEXT_DECODED: {
            const auto* decoded = static_cast<const FrameMsgTextDecoded*>(payload);
            // Nothing happens unless the held text accepts the result. The notification comes
            // last, when the parent can already read the new display text.
            if (sel->m_text.OnDecoded(decoded)) {
                CtlTextSelRedraw(frameId, CTL_TEXTSEL_LAYER_TEXT_BIT);
                FrameInvalidateSize(frameId);
                FrameMsgNotify(frameId, CTL_TEXTSEL_NOTIFY_DECODED, decoded->param, 0);
            }
            break;
        }
        case FRAME_MSG_FONT_SET:
            sel->m_text.OnFontSet(frameId, static_cast<const FrameMsgFontSet*>(payload)->flag);
            break;
        default:
            if (hdr->msgId >= FRAME_MSG_EX)
                CtlTextSelCtlMsg(hdr, sel, payload, out);
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}

void CtlTextSelectableGetText(FrameId frameId, TArray<char16_t>* unencodedText) {
    ASSERT(unencodedText);
    unencodedText->SetCount(0);
    // A lone terminator goes in first, so the caller has a valid empty string even if no one
    // answers the message.
    unencodedText->Add(u'\0');
    FrameMsgSend(frameId, CTL_TEXTSEL_MSG_GET_TEXT, nullptr, unencodedText);
}

void CtlTextSelectableSetNumber(FrameId frameId, int32_t number, float width) {
    CtlTextSelNumber record = {number, width};
    FrameMsgSend(frameId, CTL_TEXTSEL_MSG_SET_NUMBER, &record, nullptr);
}

uint32_t CtlTextSelectableSortByText(FrameId frameA, FrameId frameB) {
    TArray<char16_t> a(128), b(128);
    CtlTextSelectableGetText(frameA, &a);
    CtlTextSelectableGetText(frameB, &b);
    // Equal texts give 0 in both directions, so neither entry is reported as sorting after the
    // other.
    return CtlStrCmpNatural(a.Ptr(), b.Ptr()) > 0 ? 1 : 0;
}

static bool CtlStrIsDigit(char16_t ch) {
    return ch >= u'0' && ch <= u'9';
}

int32_t CtlStrCmpNatural(const char16_t* str1, const char16_t* str2) {
    ASSERT(str1);
    ASSERT(str2);
    // The values of the latest pair of digit runs, kept while the text after them is compared.
    // "a2b" sorts after "a10a", because b against a decides before 2 against 10 is looked at.
    uint32_t n1 = 0, n2 = 0;
    for (;;) {
        // An earlier difference decides as soon as the next pair of runs begins: "2x1" sorts
        // before "10x1". The loop repeats because a run can be read in pieces: "08" stops being
        // octal at the 8, so "08" and "09" give 0 and 0, then 8 and 9.
        while (CtlStrIsDigit(*str1) && CtlStrIsDigit(*str2)) {
            if (n1 != n2)
                return n1 > n2 ? 1 : -1;
            // A run starting with a digit always yields at least that digit, so both move on.
            const char16_t* end1 = nullptr;
            const char16_t* end2 = nullptr;
            n1 = StrToUnsigned(str1, &end1, 0);
            n2 = StrToUnsigned(str2, &end2, 0);
            str1 = end1;
            str2 = end2;
        }
        // Also covers a digit against a non-digit and the end of one string, whose terminator is
        // the smallest unit: "a" sorts before "a1".
        if (*str1 != *str2)
            return *str1 > *str2 ? 1 : -1;
        // Both strings end together, so the last numbers decide: "a10" sorts after "a9". Since
        // values are compared, "a1" and "a01" give 0 although the strings differ.
        if (!*str1)
            return n1 == n2 ? 0 : (n1 > n2 ? 1 : -1);
        ++str1;
        ++str2;
    }
}
