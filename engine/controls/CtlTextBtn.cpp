// engine/controls/CtlTextBtn.cpp: the text button. A press (left button, Enter, Space or keypad
// Enter) arms it; the release over it clicks, or the press itself with the click-on-press style.
#include "engine/controls/CtlTextBtn.h"
#include "engine/controls/CtlInstance.h"

#include <algorithm>
#include <string>

#include "base/rtl/Array.h"
#include "base/rtl/Assert.h"
#include "base/rtl/Handle.h"
#include "engine/controls/CtlInt.h"
#include "engine/event/Event.h"
#include "engine/frame/FrameText.h"

// Turns key, mouse and hover messages into click and hover notifications for the parent, and draws
// the text that stands for the button. One bit, CTL_TEXTBTN_PRESSED, links the two halves of a
// click: CtlTextBtnPress sets it, mouse moves with the left button held update it, and
// CtlTextBtnRelease clears it and reports the click. Drawing, measuring and the text messages
// share m_text; a coded text shows once FRAME_MSG_TEXT_DECODED brings it, a literal at once.
// Messages that CtlClassProc doesn't answer end at the base after their own handling.
static constexpr uint32_t CTL_TEXTBTN_PRESSED = 0x1;
static constexpr uint32_t CTL_TEXTBTN_KEY_PAD_ENTER = 105;
static constexpr uint32_t CTL_TEXTBTN_LAYER_TEXT = 6;
// Must stay 1 << CTL_TEXTBTN_LAYER_TEXT: text is added to the layer by number, but the layer is
// invalidated and tested by bit.
static constexpr uint32_t CTL_TEXTBTN_LAYER_TEXT_BIT = 0x40;

namespace {
struct CCtlTextBtn {
    uint32_t m_flags = 0;
    CCtlCodedText m_text;
    uint32_t m_color = 0xFF64BEEB;
    // Chosen at drawing time by FrameIsMouseOver, so FRAME_MSG_MOUSE_OVER has to invalidate the
    // text layer for the change to show.
    uint32_t m_hoverColor = 0xFF78D2FF;
    uint32_t m_fontFlags = 0x100;
    // With CTL_TEXTBTN_STYLE_MODEL: the models of the last drawing, the button's own references.
    TArray<HGrModel> m_models{64};
    // Starts opaque white, not 0: a model-keeping button must show its text before anyone sets a
    // model colour.
    uint32_t m_modelColor = 0xFFFFFFFF;

    static constexpr FFrameProc kBaseProc = CtlDefProc;
    void Create(const FrameMsgHdr* hdr, void* createParam);
    void Destroy() { ReleaseModels(); }

    // Drops the button's references and empties the array, so that a repeated call, say a drawing
    // followed by Destroy, releases nothing twice.
    void ReleaseModels() {
        for (HGrModel model : m_models)
            HandleRelease(model);
        m_models.SetCountLower(0);
    }
};
}   // namespace

static CCtlTextBtn* CtlTextBtnGet(const FrameMsgHdr* hdr) {
    return CtlInstanceState<CCtlTextBtn>(hdr);
}

static bool CtlTextBtnIsKey(const void* payload) {
    uint32_t token = static_cast<const FrameMsgKey*>(payload)->token;
    return token == KEY_ENTER || token == KEY_SPACE || token == CTL_TEXTBTN_KEY_PAD_ENTER;
}

static void CtlTextBtnRedraw(FrameId frameId) {
    FrameContentInvalidateLayers(frameId, CTL_TEXTBTN_LAYER_TEXT_BIT);
}

// A press arms the button once: a held key's repeats neither re-arm it nor click it again.
static void CtlTextBtnPress(const FrameMsgHdr* hdr, CCtlTextBtn* btn, uint32_t doubleClick) {
    if (btn->m_flags & CTL_TEXTBTN_PRESSED)
        return;
    // Set before the parent is told, so a CTL_TEXTBTN_MSG_CLICK that the parent sends back from
    // the notification is ignored instead of clicking again.
    btn->m_flags |= CTL_TEXTBTN_PRESSED;
    if (hdr->styles & CTL_TEXTBTN_STYLE_CLICK_ON_PRESS)
        FrameMsgNotify(hdr->frameId, CTL_TEXTBTN_NOTIFY_CLICK, 0, doubleClick);
}

// Ends a press. An unarmed button ignores it, so a release after the pointer was dragged off, or a
// key-up without its key-down, gives no click. With the click-on-press style it just disarms,
// since the click has gone out already.
static void CtlTextBtnRelease(const FrameMsgHdr* hdr, CCtlTextBtn* btn, bool over) {
    if (!(btn->m_flags & CTL_TEXTBTN_PRESSED))
        return;
    // Cleared before the notification, so that the parent finds the button ready for the next
    // press.
    btn->m_flags &= ~CTL_TEXTBTN_PRESSED;
    if (!(hdr->styles & CTL_TEXTBTN_STYLE_CLICK_ON_PRESS) && over)
        FrameMsgNotify(hdr->frameId, CTL_TEXTBTN_NOTIFY_CLICK, 0, 0);
}

static void CtlTextBtnDraw(const FrameMsgHdr* hdr, CCtlTextBtn* btn,
                           const FrameContentLayersParams* params) {
    if (!(params->layers & CTL_TEXTBTN_LAYER_TEXT_BIT))
        return;
    const bool keep = (hdr->styles & CTL_TEXTBTN_STYLE_MODEL) != 0;
    // Comes before the empty-text return, so that a text that has become empty leaves no old
    // models behind.
    if (keep)
        btn->ReleaseModels();
    const std::u16string text = btn->m_text.Display();
    if (text.empty())
        return;
    uint32_t color = FrameIsMouseOver(hdr->frameId) ? btn->m_hoverColor : btn->m_color;
    // The model array is passed only under the style; otherwise m_models stays empty and the loop
    // below does nothing.
    FrameContentAddText(hdr->frameId, text.c_str(), uint32_t(text.size()), &params->clientRect,
                        FRAME_TEXT_CENTER_V, FRAME_TEXT_STYLE_DEFAULT, btn->m_fontFlags, color,
                        nullptr, keep ? &btn->m_models : nullptr, CTL_TEXTBTN_LAYER_TEXT);
    for (HGrModel model : btn->m_models)
        GrModelSetColor(model, btn->m_modelColor);
}

static void CtlTextBtnIdealSize(const FrameMsgHdr* hdr, CCtlTextBtn* btn,
                                const FrameMsgIdealSize* ideal) {
    const std::u16string text = btn->m_text.Display();
    // A button without text asks for no space, not even a line's height.
    if (text.empty()) {
        *ideal->size = {0, 0};
        return;
    }
    const RectF rect = {0, 0, ideal->availW, ideal->availH};
    *ideal->size = FrameTextMeasure(hdr->frameId, text.c_str(), uint32_t(text.size()), rect, 0,
                                    FRAME_TEXT_STYLE_DEFAULT, btn->m_fontFlags, nullptr);
}

static void CtlTextBtnCopyOut(const CCtlTextBtn* btn, char16_t* buffer, uint32_t maxChars) {
    if (!maxChars)
        return;   // no room even for the terminator
    const std::u16string text = btn->m_text.Display();
    // Keeps one place for the terminator: for "Button" and maxChars 5, count is min(6, 4) = 4 and
    // the buffer gets "Butt". The zero test above keeps maxChars - 1 from wrapping round.
    size_t count = std::min<size_t>(text.size(), maxChars - 1);
    text.copy(buffer, count);
    buffer[count] = u'\0';
}

// Messages 70 and up; all go on to the base afterwards.
static void CtlTextBtnCtlMsg(const FrameMsgHdr* hdr, CCtlTextBtn* btn, void* payload) {
    FrameId frameId = hdr->frameId;
    // Read only by the cases that take a {pointer, maxChars} list; elsewhere payload points to a
    // value or a string, or goes unused.
    const auto* words = static_cast<const uintptr_t*>(payload);
    switch (hdr->msgId) {
        case CTL_TEXTBTN_MSG_CLICK:
            // A click by message needs no press or release, and is dropped while the button is
            // armed.
            if (!(btn->m_flags & CTL_TEXTBTN_PRESSED))
                FrameMsgNotify(frameId, CTL_TEXTBTN_NOTIFY_CLICK, 0, 0);
            break;
        case CTL_TEXTBTN_MSG_GET_COLOR:
            ASSERT_TEXT(payload, "color");
            *static_cast<uint32_t*>(payload) = btn->m_color;
            break;
        case CTL_TEXTBTN_MSG_GET_HOVER_COLOR:
            ASSERT_TEXT(payload, "color");
            *static_cast<uint32_t*>(payload) = btn->m_hoverColor;
            break;
        case CTL_TEXTBTN_MSG_GET_TEXT:
            ASSERT_TEXT(payload && words[0], "text");
            CtlTextBtnCopyOut(btn, reinterpret_cast<char16_t*>(words[0]), uint32_t(words[1]));
            break;
        case CTL_TEXTBTN_MSG_GET_TEXT_LENGTH:
            // Counts without the terminator: "Button" gives 6, so fetching all of it takes a
            // maxChars of 7.
            ASSERT_TEXT(payload, "textLen");
            *static_cast<uint32_t*>(payload) =
                uint32_t(std::char_traits<char16_t>::length(btn->m_text.Display()));
            break;
        case CTL_TEXTBTN_MSG_SET_COLOR:
            ASSERT_TEXT(payload, "color");
            btn->m_color = *static_cast<const uint32_t*>(payload);
            CtlTextBtnRedraw(frameId);
            break;
        case CTL_TEXTBTN_MSG_SET_FONT_FLAGS:
            ASSERT_TEXT(payload, "fontFlags");
            btn->m_fontFlags = *static_cast<const uint32_t*>(payload);
            CtlTextBtnRedraw(frameId);
            // Font flags can change the text's extent, unlike the colours, which need just a
            // redraw.
            FrameInvalidateSize(frameId);
            break;
        case CTL_TEXTBTN_MSG_SET_HOVER_COLOR:
            ASSERT_TEXT(payload, "color");
            btn->m_hoverColor = *static_cast<const uint32_t*>(payload);
            CtlTextBtnRedraw(frameId);
            break;
        case CTL_TEXTBTN_MSG_SET_MODEL_COLOR:
            ASSERT_TEXT(payload, "color");
            // Stored for the next drawing as well as applied to the kept models at once, so the
            // text layer isn't invalidated.
            btn->m_modelColor = *static_cast<const uint32_t*>(payload);
            for (HGrModel model : btn->m_models)
                GrModelSetColor(model, btn->m_modelColor);
            break;
        case CTL_TEXTBTN_MSG_SET_CODED_TEXT:
            ASSERT_TEXT(payload, "codedText");
            // Redraw and resize wait until FRAME_MSG_TEXT_DECODED brings the text.
            btn->m_text.SetCoded(frameId, static_cast<const char16_t*>(payload), 0);
            break;
        case CTL_TEXTBTN_MSG_SET_TEXT: {
            ASSERT_TEXT(payload && words[0], "text");
            std::u16string text(reinterpret_cast<const char16_t*>(words[0]));
            // Here maxChars counts no terminator, unlike in the get message: "Button" with 3
            // becomes "But", and with 10 stays whole.
            text.resize(std::min<size_t>(text.size(), uint32_t(words[1])));
            btn->m_text.SetLiteral(text.c_str());
            CtlTextBtnRedraw(frameId);
            FrameInvalidateSize(frameId);
            break;
        }
        default:
            break;
    }
}

void CCtlTextBtn::Create(const FrameMsgHdr* hdr, void* createParam) {
    // Asks for the message whose case in CtlTextBtnProc hands the new font-set flag to the text.
    FrameMsgRegister(hdr->frameId, FRAME_MSG_FONT_SET);
    // The pointing hand: a text button reads as a link.
    FrameSetSysCursor(hdr->frameId, 1);
    if (const auto* coded = static_cast<const char16_t*>(createParam))
        m_text.SetCoded(hdr->frameId, coded, 0);
}

uint32_t CtlTextBtnProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (const auto answer = CtlClassProc<CCtlTextBtn>(hdr, payload, out))
        return *answer;
    CCtlTextBtn* btn = CtlTextBtnGet(hdr);
    switch (hdr->msgId) {
        case FRAME_MSG_CONTENT_REBUILD:
            CtlTextBtnDraw(hdr, btn, static_cast<const FrameContentLayersParams*>(payload));
            break;
        case FRAME_MSG_KEY_DOWN:
            if (CtlTextBtnIsKey(payload))
                CtlTextBtnPress(hdr, btn, 0);
            break;
        case FRAME_MSG_KEY_UP:
            // A key has no pointer position, so its release counts as over the button.
            if (CtlTextBtnIsKey(payload))
                CtlTextBtnRelease(hdr, btn, true);
            break;
        case FRAME_MSG_FOCUS:
            CtlTextBtnRedraw(hdr->frameId);
            break;
        case FRAME_MSG_MOUSE_DOWN: {
            const auto* mouse = static_cast<const FrameMouseMsg*>(payload);
            // Other mouse buttons don't arm. The double-click flag reaches the parent only with
            // the click-on-press style.
            if (mouse->button == 0)
                CtlTextBtnPress(hdr, btn, mouse->doubleClick);
            break;
        }
        case FRAME_MSG_MOUSE_MOVE: {
            // While the left button is held on it, the button is armed only over itself.
            const auto* mouse = static_cast<const FrameMouseMsg*>(payload);
            if (mouse->buttonState & 1) {
                // Dragging off disarms and dragging back arms again, without a notification; the
                // state at the release then decides whether it clicks.
                if (mouse->value)
                    btn->m_flags |= CTL_TEXTBTN_PRESSED;
                else
                    btn->m_flags &= ~CTL_TEXTBTN_PRESSED;
            }
            break;
        }
        case FRAME_MSG_MOUSE_UP: {
            const auto* mouse = static_cast<const FrameMouseMsg*>(payload);
            if (mouse->button == 0)
                CtlTextBtnRelease(hdr, btn, mouse->value != 0);
            break;
        }
        case FRAME_MSG_MOUSE_OVER: {
            uint32_t over = FrameMsgValue(payload);
            CtlTextBtnRedraw(hdr->frameId);
            FrameMsgNotify(hdr->frameId, CTL_TEXTBTN_NOTIFY_HOVER, over, 0);
            break;
        }
        case FRAME_MSG_IDEAL_SIZE:
            CtlTextBtnIdealSize(hdr, btn, static_cast<const FrameMsgIdealSize*>(payload));
            break;
        case FRAME_MSG_TEXT_DECODED: {
            const auto* decoded = static_cast<const FrameMsgTextDecoded*>(payload);
            if (btn->m_text.OnDecoded(decoded)) {
                CtlTextBtnRedraw(hdr->frameId);
                FrameInvalidateSize(hdr->frameId);
                FrameMsgNotify(hdr->frameId, CTL_TEXTBTN_NOTIFY_DECODED, decoded->param, 0);
            }
            break;
        }
        case FRAME_MSG_FONT_SET:
            btn->m_text.OnFontSet(hdr->frameId, static_cast<const FrameMsgFontSet*>(payload)->flag);
            break;
        default:
            if (hdr->msgId >= FRAME_MSG_EX)
                CtlTextBtnCtlMsg(hdr, btn, payload);
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}

// The text comes back through the {text, maxChars} argument list, so the caller's buffer must have
// room for maxChars characters, terminator included.
uint32_t CtlTextBtnGetText(FrameId frameId, char16_t* text, uint32_t maxChars) {
    ASSERT(text);
    return CtlMsgSendPtr(frameId, CTL_TEXTBTN_MSG_GET_TEXT, text, maxChars);
}

uint32_t CtlTextBtnSetCodedText(FrameId frameId, const char16_t* codedText) {
    ASSERT(codedText);
    return CtlMsgSendValue(frameId, CTL_TEXTBTN_MSG_SET_CODED_TEXT, codedText);
}

// The text must be terminated even when maxChars is shorter: the handler reads it to its end and
// cuts it afterwards.
uint32_t CtlTextBtnSetText(FrameId frameId, const char16_t* text, uint32_t maxChars) {
    ASSERT(text);
    return CtlMsgSendPtr(frameId, CTL_TEXTBTN_MSG_SET_TEXT, text, maxChars);
}
