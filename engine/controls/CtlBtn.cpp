// engine/controls/CtlBtn.cpp: the button control.
//
// The pushed bit is set only between a press (or the pointer coming back with the left button
// held) and the release; the checked bit changes only through clicks and message 71. The hot key
// registered is the one remembered in m_hotKey, so that it is dropped exactly as it was taken
// even when the label has changed since.
#include "engine/controls/CtlBtn.h"
#include "engine/controls/CtlInstance.h"

#include <algorithm>

#include "base/rtl/Assert.h"
#include "engine/controls/CtlInt.h"
#include "engine/event/Event.h"
#include "engine/frame/FrameImgList.h"
#include "engine/frame/FrameText.h"
#include "engine/gr/GrShape.h"

namespace {
// Runs a button from frame messages: it draws the look and label, measures the size and turns
// keys, mouse releases and click messages into notifications to the parent. CtlBtnProc receives
// everything, and the ways to click meet in CtlBtnClick. State changes, box metrics and label
// drawing go as messages to the button itself, so a procedure layered on top can see or answer
// them. The state is kept in CCtlBtn, and each change invalidates just the layers or size that
// depend on it. A notification may destroy the frame, so neither the frame nor its state may be
// touched afterwards without a validity check.
enum : uint32_t {
    CTL_BTN_CHECKED = 0x1,
    CTL_BTN_BLINK = 0x2,   // the label is hidden while set
    CTL_BTN_PUSHED = 0x4,
};

// Layer numbers are used when content is added, and the masks below when layers are invalidated or
// tested: layer 4 is the bit 0x10 and layer 6 the bit 0x40.
constexpr uint32_t CTL_BTN_LAYER_IMAGE = 4;
constexpr uint32_t CTL_BTN_LAYER_TEXT = 6;
constexpr uint32_t CTL_BTN_LAYERS_IMAGE = 1u << CTL_BTN_LAYER_IMAGE;
constexpr uint32_t CTL_BTN_LAYERS_TEXT = 1u << CTL_BTN_LAYER_TEXT;
constexpr uint32_t CTL_BTN_TIMER_BLINK = 0;
constexpr uint32_t CTL_BTN_KEY_KEYPAD_ENTER = 105;
// The label's style word of the draw request, passed on as the layout's font flags.
constexpr int32_t CTL_BTN_LABEL_STYLE = 2;

// Hot-key registrations: alone, and with Alt before the focus.
constexpr uint32_t CTL_BTN_HOTKEY_FLAGS[] = {0, FRAME_KEY_PRECEDENCE | FRAME_KEY_ALT};

// CtlClassProc creates and destroys this state along with the frame and passes unanswered messages
// on to kBaseProc.
struct CCtlBtn {
    static constexpr FFrameProc kBaseProc = CtlDefProc;
    void Create(const FrameMsgHdr* hdr, void* createParam);
    void Destroy();

    // The CTL_BTN_ state bits. They are also passed as they stand to the box's draw request, so
    // their values matter beyond this struct.
    uint32_t m_flags = 0;
    // Holds either literal text or coded text. Coded text is decoded later, so after SetCoded the
    // label and its hot key have to wait for FRAME_MSG_TEXT_DECODED.
    CCtlCodedText m_label;
    // The button's own duplicate of the handle, released when it is replaced and in Destroy.
    HFrameImageList m_imageList = nullptr;
    uint32_t m_imageIndex = 0;
    // 0 while the label does not blink. The timer handler tests it, so a tick that comes after the
    // stop has no effect.
    float m_blinkPeriod = 0.0f;
    uint32_t m_hotKey =
        0;   // the registered key token, 0 for none (token 0 is Alt, never a hot key)
};

// Box metrics as a skin answers message 80.
struct CCtlBtnBox {
    float height;
    float width;
    float gap;
};
// The metrics are filled in through an untyped out pointer, so the struct has to remain three
// packed floats in this order.
static_assert(sizeof(CCtlBtnBox) == 3 * sizeof(float));
}   // namespace

static CCtlBtn* CtlBtnGet(const FrameMsgHdr* hdr) {
    return CtlInstanceState<CCtlBtn>(hdr);
}

static bool CtlBtnHasLabel(const CCtlBtn& btn) {
    return btn.m_label.HasText();
}

// A toggle or radio button shows a box beside its label unless the style turns it off; a plain
// button has none.
static bool CtlBtnHasBox(uint32_t styles) {
    return (styles & (CTL_BTN_STYLE_TOGGLE | CTL_BTN_STYLE_RADIO)) &&
           !(styles & CTL_BTN_STYLE_NO_BOX);
}

// Redraw and a new layout after a change of the checked or pushed look.
static void CtlBtnStateChanged(FrameId frameId) {
    FrameContentInvalidate(frameId);
    FrameInvalidateLayout(frameId);
}

// Hot key

// The key token of the character after the label's first '_': digits and letters only. Key
// tokens name only ASCII letters, so another letter makes no hot key (it has no key to press).
static uint32_t CtlBtnHotKeyOf(const char16_t* label) {
    // Only the first underscore counts. "Save _as" gives A, while "a__b" gives none, because the
    // character after the first underscore is another underscore and the search ends there.
    for (const char16_t* at = label; *at; ++at) {
        if (*at != u'_')
            continue;
        // Reading one further is within the string: after an underscore there is at least the
        // terminating zero, which falls through to the return of 0.
        char16_t ch = at[1];
        if (ch >= u'a' && ch <= u'z')
            ch = char16_t(ch - u'a' + u'A');
        if ((ch >= u'0' && ch <= u'9') || (ch >= u'A' && ch <= u'Z'))
            return ch;
        return 0;
    }
    return 0;
}

// Undoes each registration with the same key and flags it was made with, then forgets the key, so
// a second call does nothing.
static void CtlBtnHotKeyDrop(FrameId frameId, CCtlBtn* btn) {
    if (!btn->m_hotKey)
        return;
    for (uint32_t flags : CTL_BTN_HOTKEY_FLAGS)
        FrameKeyUnregister(frameId, btn->m_hotKey, flags);
    btn->m_hotKey = 0;
}

// Drops the old key first, so it can be called on every label change. A label without a usable key
// leaves the button with none.
static void CtlBtnHotKeyTake(FrameId frameId, CCtlBtn* btn) {
    CtlBtnHotKeyDrop(frameId, btn);
    btn->m_hotKey = CtlBtnHotKeyOf(btn->m_label.Display());
    if (!btn->m_hotKey)
        return;
    for (uint32_t flags : CTL_BTN_HOTKEY_FLAGS)
        FrameKeyRegister(frameId, btn->m_hotKey, flags);
}

// Click

static bool CtlBtnIsButton(FrameId frameId) {
    return frameId && FrameHasClass(frameId, CtlBtnProc);
}

// Unchecks the other buttons of the radio group: back to the group start, then on to the next one.
static void CtlBtnUncheckGroup(FrameId frameId) {
    // Members are unchecked by message 71, which raises no notification, so the parent hears only
    // of the button that was clicked. With A (group start), B, C and D (next group start), a click
    // on C clears B and A going back and stops before D going on.
    FrameId parentId = FrameGetParent(frameId);
    if (!parentId)
        return;
    // The group style is tested on the current button before stepping back. A clicked group start
    // takes no step, and the start itself is cleared before the walk ends. A sibling that is not a
    // button also ends the group.
    for (FrameId at = frameId; !FrameTestStyles(at, CTL_BTN_STYLE_GROUP);) {
        FrameId prev = FrameGetRelative(parentId, FRAME_REL_CHILD_PREV, at);
        if (!CtlBtnIsButton(prev))
            break;
        CtlMsgSet71(prev, 0u);
        at = prev;
    }
    for (FrameId at = frameId;;) {
        FrameId next = FrameGetRelative(parentId, FRAME_REL_CHILD_NEXT, at);
        if (!CtlBtnIsButton(next) || FrameTestStyles(next, CTL_BTN_STYLE_GROUP))
            break;
        CtlMsgSet71(next, 0u);
        at = next;
    }
}

// The parent may destroy the button from any notification: each step checks that it still lives.
static void CtlBtnClick(FrameId frameId) {
    // Checked here for all callers, so a key press or click message does nothing on a disabled
    // button.
    if (!FrameIsEnabled(frameId))
        return;
    uint32_t styles = FrameTestStyles(frameId, ~0u);
    if (styles & CTL_BTN_STYLE_TOGGLE) {
        // The state is read and set by message and not in m_flags, so a procedure on top takes
        // part. The parent is told after the change and finds the new state when it asks.
        uint32_t was = CtlMsgGet72(frameId);
        CtlMsgSet71(frameId, was ? 0u : 1u);
        FrameMsgNotify(frameId, was ? CTL_BTN_NOTIFY_UNCHECKED : CTL_BTN_NOTIFY_CHECKED, 0, 0);
    } else if (styles & CTL_BTN_STYLE_RADIO) {
        // A radio button that is already checked stays so and reports only the click. While the
        // parent handles the checked notification, the rest of the group has not been unchecked
        // yet.
        if (!CtlMsgGet72(frameId)) {
            CtlMsgSet71(frameId, 1u);
            FrameMsgNotify(frameId, CTL_BTN_NOTIFY_CHECKED, 0, 0);
            if (!FrameIsValid(frameId))
                return;
        }
        CtlBtnUncheckGroup(frameId);
    }
    if (FrameIsValid(frameId))
        FrameMsgNotify(frameId, CTL_BTN_NOTIFY_CLICKED, 0, 0);
}

static void CtlBtnSetPushed(FrameId frameId, CCtlBtn* btn, bool pushed) {
    // The early return makes the toggle below correct, and it spares a redraw for each mouse move
    // that changes nothing.
    if (pushed == ((btn->m_flags & CTL_BTN_PUSHED) != 0))
        return;
    btn->m_flags ^= CTL_BTN_PUSHED;
    CtlBtnStateChanged(frameId);
}

// Keys that belong to navigation and modifiers never click: Shift+Tab, or Tab alone, on a
// focused button moves the focus without pressing the button on the way.
static bool CtlBtnKeyClicks(uint32_t token) {
    return token != KEY_TAB && token != KEY_ALT && token != KEY_CTRL && token != KEY_SHIFT &&
           token != KEY_RIGHT_ALT && token != KEY_RIGHT_CTRL;
}

// Blinking

static void CtlBtnSetBlink(FrameId frameId, CCtlBtn* btn, const float* period) {
    // A null pointer, zero, a negative number and NaN all stop the blinking; the negated
    // comparison is what catches NaN.
    if (!period || !(*period > 0.0f)) {
        // Stopping shows the label again, whichever phase it was in.
        FrameKillTimer(frameId, CTL_BTN_TIMER_BLINK);
        btn->m_blinkPeriod = 0.0f;
        if (btn->m_flags & CTL_BTN_BLINK) {
            btn->m_flags &= ~CTL_BTN_BLINK;
            FrameContentInvalidateLayers(frameId, CTL_BTN_LAYERS_TEXT);
        }
        return;
    }
    // Blinking starts with the label hidden, since the bit is clear while the period is 0. A new
    // period given during blinking keeps the present phase and only sets the timer again.
    if (btn->m_blinkPeriod == 0.0f) {
        btn->m_flags ^= CTL_BTN_BLINK;
        FrameContentInvalidateLayers(frameId, CTL_BTN_LAYERS_TEXT);
    }
    btn->m_blinkPeriod = *period;
    FrameSetTimer(frameId, CTL_BTN_TIMER_BLINK, *period);
}

// Drawing and size

static RectF CtlBtnImageRect(const CCtlBtn& btn, uint32_t styles, const CCtlBtnBox& box,
                             float height) {
    // An image list takes the place of the box. With neither, the rectangle has no width and the
    // label starts at the left edge. It is centred vertically: a box 16 high in a height of 24
    // gets y from 4 to 20.
    Vector2 dims = {0.0f, 0.0f};
    if (btn.m_imageList)
        dims = FrameImgListGetImgDims(btn.m_imageList);
    else if (CtlBtnHasBox(styles))
        dims = {box.width, box.height};
    float y0 = (height - dims.y) * 0.5f;
    return {0.0f, y0, dims.x, y0 + dims.y};
}

static CCtlBtnBox CtlBtnBoxMetrics(FrameId frameId) {
    // The zeros remain if nobody answers the message, and the box then takes up no room.
    CCtlBtnBox box = {0.0f, 0.0f, 0.0f};
    FrameMsgSend(frameId, CTL_BTN_MSG_BOX_METRICS, nullptr, &box);
    return box;
}

static void CtlBtnContentUpdate(const FrameMsgHdr* hdr, CCtlBtn* btn,
                                const FrameContentLayersParams* params) {
    FrameId frameId = hdr->frameId;
    CCtlBtnBox box = CtlBtnBoxMetrics(frameId);
    bool hasBox = CtlBtnHasBox(hdr->styles);
    // Needed even when only the text layer is rebuilt, because the label starts where the image
    // ends.
    RectF image = CtlBtnImageRect(*btn, hdr->styles, box, params->clientSize.y);
    if (params->layers & CTL_BTN_LAYERS_IMAGE) {
        if (btn->m_imageList)
            FrameContentAddImage(frameId, &image, btn->m_imageList, btn->m_imageIndex,
                                 CTL_BTN_LAYER_IMAGE, nullptr);
        else if (hasBox)
            FrameContentBuild(frameId, 1, btn->m_flags, &image, CTL_BTN_LAYER_IMAGE, nullptr);
    }
    if ((params->layers & CTL_BTN_LAYERS_TEXT) && CtlBtnHasLabel(*btn)) {
        // With a box 16 wide and a gap of 4 the label starts at 20. A label beside a box is
        // aligned left; without a box it is centred in what is left of the width.
        RectF rect = {image.x1 + (hasBox ? box.gap : 0.0f), 0.0f, params->clientSize.x,
                      params->clientSize.y};
        uint32_t flags = hasBox ? FRAME_TEXT_CENTER_V : FRAME_TEXT_CENTER_V | FRAME_TEXT_CENTER_H;
        // The label is requested even in the hidden phase, with the phase in bit 0 of the font
        // flags. CtlBtnDrawLabel skips it then, while another procedure may show the phase in its
        // own way.
        FrameMsgSendText(frameId, CTL_BTN_MSG_DRAW_LABEL, btn->m_label.Display(), uint32_t(-1),
                         rect, flags, CTL_BTN_LABEL_STYLE, (btn->m_flags & CTL_BTN_BLINK) ? 1u : 0u,
                         0, nullptr, nullptr);
    }
}

// The default look: a plain rectangle one unit inside the frame, a white quad in the state's
// colour (the model's colour, so that the state reads back from the layer).
static void CtlBtnDrawLook(const FrameMsgHdr* hdr, const CCtlBtn& btn,
                           const FrameContentBuildParams* params) {
    uint32_t color = 0xFF404040;
    // Checked or pushed outranks the pointer, so a checked button does not change colour when the
    // mouse passes over it.
    if (btn.m_flags & (CTL_BTN_CHECKED | CTL_BTN_PUSHED))
        color = 0xFF8080FF;
    else if (FrameIsMouseOver(hdr->frameId))
        color = 0xFF808080;
    RectF rect = {params->rect.x0 + 1.0f, params->rect.y0 + 1.0f, params->rect.x1 - 1.0f,
                  params->rect.y1 - 1.0f};
    CtlContentAddTinted(hdr->frameId, rect, color, params->layer, params->out);
}

static void CtlBtnDrawLabel(const FrameMsgHdr* hdr, const FrameMsgText* request) {
    if (request->fontFlags & 1)
        return;   // the hidden phase of a blink
    FrameId frameId = hdr->frameId;
    uint32_t color = 0xFF808080;
    // A disabled button keeps the grey even under the pointer.
    if (FrameIsEnabled(frameId))
        color = FrameIsMouseOver(frameId) ? 0xFFFFFFFF : 0xFFDCDCDC;
    RectF rect = {request->x0, request->y0, request->x1, request->y1};
    FrameContentAddText(frameId, request->text, request->charCount, &rect, request->flags,
                        FRAME_TEXT_STYLE_DEFAULT, uint32_t(request->style), color, request->params,
                        request->models, CTL_BTN_LAYER_TEXT);
}

static void CtlBtnIdealSize(const FrameMsgHdr* hdr, const CCtlBtn& btn,
                            const FrameMsgIdealSize* query) {
    static const float s_minWidthFactors[] = {1.0f, 3.0f, 4.5f, 6.0f};
    FrameId frameId = hdr->frameId;
    // The same metrics message as in drawing, so the measured size and the drawn layout agree.
    CCtlBtnBox box = CtlBtnBoxMetrics(frameId);
    bool hasBox = CtlBtnHasBox(hdr->styles);
    float boxWidth = hasBox ? box.width + box.gap : 0.0f;
    Vector2 size;
    // The label decides the size if there is one, then the image. With neither, the button is a
    // square of the font's height, so it does not collapse to nothing.
    if (CtlBtnHasLabel(btn)) {
        RectF rect = {boxWidth, 0.0f, query->availW, query->availH};
        size = FrameTextMeasure(frameId, btn.m_label.Display(), uint32_t(-1), rect,
                                hasBox ? 0u : FRAME_TEXT_SINGLE_LINE, FRAME_TEXT_STYLE_DEFAULT, 0,
                                nullptr);
    } else if (btn.m_imageList) {
        size = FrameImgListGetImgDims(btn.m_imageList);
    } else {
        float height = FrameGetFontHeight(frameId);
        size = {height, height};
    }
    // The style field is shifted down from bit 20 and used as an index without a check, so with
    // four factors it may be two bits wide at most. A label 50 wide and 20 high with factor 4.5
    // becomes 90 wide.
    float factor = s_minWidthFactors[(hdr->styles & CTL_BTN_STYLE_MIN_WIDTH_MASK) >> 20];
    size.x = std::max(size.x, size.y * factor);
    // Added after the minimum width, which therefore applies to the label alone: 90 becomes 110
    // with a box of 16 and a gap of 4. The height grows only if the box is taller than the text.
    if (hasBox) {
        size.x += boxWidth;
        size.y = std::max(size.y, box.height);
    }
    *query->size = size;
}

// Lifecycle

void CCtlBtn::Create(const FrameMsgHdr* hdr, void* createParam) {
    FrameId frameId = hdr->frameId;
    // The create parameter is optional coded text. The hot key is not taken here, since the text
    // to search is known only once it is decoded.
    if (const auto* coded = static_cast<const char16_t*>(createParam))
        m_label.SetCoded(frameId, coded, 0);
    FrameMsgRegister(frameId, FRAME_MSG_FONT_SET);
    uint32_t styles = hdr->styles;
    // A registered key is a clicking key: the key handler excludes navigation keys and modifiers
    // but does not ask which other key came.
    if (styles & CTL_BTN_STYLE_ENTER) {
        for (uint32_t key : {uint32_t(KEY_ENTER), CTL_BTN_KEY_KEYPAD_ENTER, uint32_t(KEY_SPACE)})
            FrameKeyRegister(frameId, key, 0);
    }
    // Both Enter keys are registered with precedence, so the default button hears them before the
    // frame that has the focus. Space stays without it, so a focused control keeps its own use of
    // Space.
    if (styles & CTL_BTN_STYLE_DEFAULT) {
        FrameKeyRegister(frameId, KEY_ENTER, FRAME_KEY_PRECEDENCE);
        FrameKeyRegister(frameId, CTL_BTN_KEY_KEYPAD_ENTER, FRAME_KEY_PRECEDENCE);
        FrameKeyRegister(frameId, KEY_SPACE, 0);
    }
    if (styles & CTL_BTN_STYLE_CANCEL)
        FrameKeyRegister(frameId, KEY_ESCAPE, FRAME_KEY_PRECEDENCE);
}

void CCtlBtn::Destroy() {
    if (m_imageList)
        HandleRelease(m_imageList);
}

// The button takes a duplicate, so the caller keeps its own handle and must release it. Null
// removes the image. The size is invalidated too, since an image without a label sets it.
static void CtlBtnSetImageList(FrameId frameId, CCtlBtn* btn, HFrameImageList imageList) {
    if (btn->m_imageList)
        HandleRelease(btn->m_imageList);
    btn->m_imageList = imageList ? HandleDuplicate(imageList) : nullptr;
    FrameContentInvalidateLayers(frameId, CTL_BTN_LAYERS_IMAGE);
    FrameInvalidateSize(frameId);
}

static void CtlBtnLabelChanged(FrameId frameId) {
    FrameContentInvalidateLayers(frameId, CTL_BTN_LAYERS_TEXT);
    FrameInvalidateSize(frameId);
}

// Returns true when the message is answered completely.
static bool CtlBtnCtlMsg(const FrameMsgHdr* hdr, CCtlBtn* btn, void* payload, void* out) {
    FrameId frameId = hdr->frameId;
    switch (hdr->msgId) {
        case CTL_BTN_MSG_CLICK:
            // Ignored during a press, so a click sent by message does not add to the one the press
            // itself brings.
            if (!(btn->m_flags & CTL_BTN_PUSHED))
                CtlBtnClick(frameId);
            break;
        case CTL_BTN_MSG_SET_CHECKED:
            // Compares truth values, so every nonzero value means checked and setting the present
            // state again costs no redraw. The parent is not notified, which lets CtlBtnClick
            // choose the order of its notifications.
            if ((FrameMsgValue(payload) != 0) != ((btn->m_flags & CTL_BTN_CHECKED) != 0)) {
                btn->m_flags ^= CTL_BTN_CHECKED;
                CtlBtnStateChanged(frameId);
            }
            break;
        // The checked bit is 0x1, so masking alone gives 0 or 1. The pushed bit is 0x4 and has to
        // be converted in the next case.
        case CTL_BTN_MSG_GET_CHECKED:
            ASSERT_TEXT(out, "checked");
            *static_cast<uint32_t*>(out) = btn->m_flags & CTL_BTN_CHECKED;
            break;
        case CTL_BTN_MSG_GET_PUSHED:
            ASSERT_TEXT(out, "pushed");
            *static_cast<uint32_t*>(out) = (btn->m_flags & CTL_BTN_PUSHED) ? 1u : 0u;
            break;
        case CTL_BTN_MSG_SET_IMAGE_INDEX:
            btn->m_imageIndex = FrameMsgValue(payload);
            FrameContentInvalidateLayers(frameId, CTL_BTN_LAYERS_IMAGE);
            break;
        case CTL_BTN_MSG_SET_IMAGE_LIST:
            CtlBtnSetImageList(frameId, btn, static_cast<HFrameImageList>(payload));
            break;
        case CTL_BTN_MSG_SET_CODED_TEXT:
            ASSERT_TEXT(payload, "codedText");
            // The old hot key must not work for a label that is being replaced. The new one is
            // taken when the decoded text arrives.
            CtlBtnHotKeyDrop(frameId, btn);
            btn->m_label.SetCoded(frameId, static_cast<const char16_t*>(payload), 0);
            CtlBtnLabelChanged(frameId);
            break;
        case CTL_BTN_MSG_SET_BLINK:
            CtlBtnSetBlink(frameId, btn, static_cast<const float*>(payload));
            break;
        case CTL_BTN_MSG_SET_TEXT:
            ASSERT_TEXT(payload, "text");
            // Literal text is ready at once, so its hot key is taken here, after the label is set.
            // A literal label is also left alone when the font set changes.
            btn->m_label.SetLiteral(static_cast<const char16_t*>(payload));
            CtlBtnLabelChanged(frameId);
            CtlBtnHotKeyTake(frameId, btn);
            break;
        case CTL_BTN_MSG_DRAW_LABEL:
            CtlBtnDrawLabel(hdr, static_cast<const FrameMsgText*>(payload));
            break;
        default:
            break;
    }
    // No case claims the message for itself, so control messages also travel on to the base
    // procedure.
    return false;
}

uint32_t CtlBtnProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    // Comes first because the state exists only between creation and destruction, and the cases
    // below use it without a check.
    if (const auto answer = CtlClassProc<CCtlBtn>(hdr, payload, out))
        return *answer;
    FrameId frameId = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_CONTENT_BUILD:
            // Only kind 0, the button's own look, is drawn here; other kinds go to the base
            // procedure.
            if (static_cast<const FrameContentBuildParams*>(payload)->kind == 0) {
                CtlBtnDrawLook(hdr, *CtlBtnGet(hdr),
                               static_cast<const FrameContentBuildParams*>(payload));
                return 0;
            }
            break;
        case FRAME_MSG_CONTENT_REBUILD:
            CtlBtnContentUpdate(hdr, CtlBtnGet(hdr),
                                static_cast<const FrameContentLayersParams*>(payload));
            break;
        // The look and label colours depend on the enabled and mouse-over states, so the content
        // is redrawn while the size stays as it is.
        case FRAME_MSG_ENABLE:
        case FRAME_MSG_FOCUS:
        case FRAME_MSG_MOUSE_OVER:
        case FRAME_MSG_SHOW:
            FrameContentInvalidate(frameId);
            break;
        case FRAME_MSG_INSETS:
            *static_cast<RectF*>(out) = {4.0f, 4.0f, 4.0f, 4.0f};
            return 0;
        case FRAME_MSG_KEY_DOWN:
            if (CtlBtnKeyClicks(static_cast<const FrameMsgKey*>(payload)->token))
                CtlBtnClick(frameId);
            // The click may have destroyed the frame, and a dead frame must not reach the base
            // call at the end. The mouse cases do the same.
            if (!FrameIsValid(frameId))
                return 0;
            break;
        case FRAME_MSG_MOUSE_DOWN: {
            const auto* mouse = static_cast<const FrameMouseMsg*>(payload);
            CCtlBtn* btn = CtlBtnGet(hdr);
            // Only the left button on an enabled button starts a press, and a second press message
            // during one is ignored.
            if (mouse->button == 0 && FrameIsEnabled(frameId) && !(btn->m_flags & CTL_BTN_PUSHED)) {
                CtlBtnSetPushed(frameId, btn, true);
                // With this style the click comes at the press, and the release handler leaves it
                // out, so one press gives one click.
                if (hdr->styles & CTL_BTN_STYLE_CLICK_ON_PRESS) {
                    CtlBtnClick(frameId);
                    if (!FrameIsValid(frameId))
                        return 0;
                }
            }
            break;
        }
        case FRAME_MSG_MOUSE_MOVE: {
            const auto* mouse = static_cast<const FrameMouseMsg*>(payload);
            // Bit 0 of the button state is the held left button. Dragging the pointer off clears
            // the pushed look and coming back sets it again; moves without the button held change
            // nothing.
            if (mouse->buttonState & 1)
                CtlBtnSetPushed(frameId, CtlBtnGet(hdr),
                                mouse->value != 0 && FrameIsEnabled(frameId));
            break;
        }
        case FRAME_MSG_MOUSE_UP: {
            const auto* mouse = static_cast<const FrameMouseMsg*>(payload);
            CCtlBtn* btn = CtlBtnGet(hdr);
            // A release counts only while the button is pushed, so letting go after dragging away
            // clicks nothing.
            if (mouse->button == 0 && (btn->m_flags & CTL_BTN_PUSHED)) {
                // Cleared before the click: the parent finds the button released when notified,
                // and nothing has to touch the state after a click that may have destroyed it.
                CtlBtnSetPushed(frameId, btn, false);
                if (mouse->value && !(hdr->styles & CTL_BTN_STYLE_CLICK_ON_PRESS)) {
                    CtlBtnClick(frameId);
                    if (!FrameIsValid(frameId))
                        return 0;
                }
            }
            break;
        }
        case FRAME_MSG_IDEAL_SIZE:
            CtlBtnIdealSize(hdr, *CtlBtnGet(hdr), static_cast<const FrameMsgIdealSize*>(payload));
            break;
        case FRAME_MSG_TEXT_STYLE:
            FrameContentInvalidateLayers(frameId, CTL_BTN_LAYERS_IMAGE | CTL_BTN_LAYERS_TEXT);
            FrameInvalidateSize(frameId);
            break;
        case FRAME_MSG_TEXT_DECODED: {
            CCtlBtn* btn = CtlBtnGet(hdr);
            // OnDecoded tells whether this label took the text. Only then is there a new string to
            // search for a hot key and to measure.
            if (btn->m_label.OnDecoded(static_cast<const FrameMsgTextDecoded*>(payload))) {
                CtlBtnHotKeyTake(frameId, btn);
                CtlBtnLabelChanged(frameId);
            }
            break;
        }
        case FRAME_MSG_TIMER: {
            CCtlBtn* btn = CtlBtnGet(hdr);
            // The period is tested as well as the timer code, so a tick left over from a stopped
            // blink cannot hide the label for good.
            if (static_cast<const FrameMsgTimer*>(payload)->code == CTL_BTN_TIMER_BLINK &&
                btn->m_blinkPeriod > 0.0f) {
                btn->m_flags ^= CTL_BTN_BLINK;
                // Set again at every tick with the present period, which is how a changed period
                // carries on.
                FrameSetTimer(frameId, CTL_BTN_TIMER_BLINK, btn->m_blinkPeriod);
                FrameContentInvalidateLayers(frameId, CTL_BTN_LAYERS_TEXT);
            }
            break;
        }
        case FRAME_MSG_FONT_SET: {
            CCtlBtn* btn = CtlBtnGet(hdr);
            // Only coded text depends on the font set, and text still being decoded is on its way
            // already. The hot key is dropped until the new text arrives, as its letter may
            // differ.
            if (!btn->m_label.IsLiteral() && !btn->m_label.IsPending()) {
                CtlBtnHotKeyDrop(frameId, btn);
                btn->m_label.OnFontSet(frameId, 0);
                CtlBtnLabelChanged(frameId);
            }
            break;
        }
        default:
            if (hdr->msgId >= FRAME_MSG_EX && CtlBtnCtlMsg(hdr, CtlBtnGet(hdr), payload, out))
                return 0;
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}

void CtlBtnSetCodedText(FrameId frameId, const char16_t* codedText) {
    ASSERT(frameId);
    ASSERT(codedText);
    // The wrapper names the message by its number, which has to remain the one CtlBtnCtlMsg
    // handles as coded text; the same holds for 78 and literal text below.
    CtlMsgSet76(frameId, codedText);
}

void CtlBtnSetText(FrameId frameId, const char16_t* text) {
    ASSERT(frameId);
    ASSERT(text);
    CtlMsgSet78(frameId, text);
}
