// The dialog frame: window art with an optional title band, sizing grips and close button, the
// cancel key, and the broadcast that lets the game view remember where a dialog was dragged; and
// the message box with the product's skins on its children.
#include <string>

#include "base/rtl/Assert.h"
#include "base/rtl/Handle.h"
#include "engine/controls/Ctl.h"
#include "engine/dialog/DlgMsg.h"
#include "engine/frame/FrameImgList.h"
#include "engine/frame/FrameText.h"
#include "engine/gr/GrShape.h"
#include "engine/text/Text.h"
#include "qv/pref/Pref.h"
#include "qv/ui/controls/UiArt.h"
#include "qv/ui/controls/UiCtl.h"

// Lets one frame procedure serve dialogs of several shapes, with the class flags deciding which
// parts exist and a colour in the frame's parameter slot supplying the tint. Insets, hit testing
// and drawing work from the same flags and share the close button's rectangle, so what is drawn
// and what can be clicked agree. Drawing is split into layers, and a rebuild adds just the layers
// whose bits are set in the request. Hover and press state is read back from the frame system, not
// kept here; the one shared object is the close button's image list, which has to exist before
// that layer is drawn.
static constexpr uint32_t UI_DLG_LAYER_TINT = 0;
static constexpr uint32_t UI_DLG_LAYER_ART = 1;
static constexpr uint32_t UI_DLG_LAYER_CLOSE = 2;
static constexpr uint32_t UI_DLG_LAYER_TITLE = 3;
static constexpr float UI_DLG_TITLE_HEIGHT = 20;
static constexpr uint32_t UI_DLG_TITLE_CHARS = 64;

static HFrameImageList s_imgList;   // the close button: normal, hover, pressed

// The class flags as they act: a grip brings the title band with it.
static uint32_t UiDlgFlags(const FrameMsgHdr* hdr) {
    uint32_t flags = hdr->classFlags;
    if (flags & (UI_DLG_GRIP_WIDTH | UI_DLG_GRIP_HEIGHT))
        flags |= UI_DLG_TITLE_BAND;
    return flags;
}

// The tint is stored in the parameter slot itself, as an integer cast to a pointer, so there is
// nothing to allocate or free. Zero, the state of an empty slot, has a zero top byte and therefore
// draws no tint.
static uint32_t UiDlgTint(const FrameMsgHdr* hdr) {
    return uint32_t(reinterpret_cast<uintptr_t>(*hdr->param));
}

// The y axis points up, so y1 is the top inset. The normal border gives {14, 16, 14, 10}, and a
// title band raises the top from 10 to 30. A close button without a band replaces the top inset
// with 16, whichever border is in use.
static RectF UiDlgInsets(uint32_t flags) {
    RectF insets = {9, 10, 9, 3};
    if (!(flags & UI_DLG_THIN_BORDER))
        insets = {insets.x0 + 5, insets.y0 + 6, insets.x1 + 5, insets.y1 + 7};
    if (flags & UI_DLG_TITLE_BAND)
        insets.y1 += UI_DLG_TITLE_HEIGHT;
    else if (flags & UI_DLG_CLOSE_BUTTON)
        insets.y1 = 16;
    return insets;
}

// The close button within a rectangle of the frame (w by h from its bottom-left corner at x, y).
static RectF UiDlgCloseRect(uint32_t flags, const RectF& frame) {
    // For a 200 by 100 frame at the origin, a title band gives the button 176 to 192 across and 82
    // to 98 up, inside the band. Without a band it is 174 to 190 and 86 to 102, so it reaches 2
    // units above the frame's top edge, onto the overhanging art.
    float x1 = frame.x1 - 8, y1 = frame.y1 - 2;
    if (!(flags & UI_DLG_TITLE_BAND)) {
        x1 = frame.x1 - 10;
        y1 = frame.y1 + 2;
    }
    return {x1 - 16, y1 - 16, x1, y1};
}

// The right and top edges are exclusive, so a 16 unit button covers exactly 16 units.
static bool UiDlgInside(const RectF& rect, float x, float y) {
    return x >= rect.x0 && x < rect.x1 && y >= rect.y0 && y < rect.y1;
}

// The cancel key closes a dialog with a close button unless the class or the player turned it off.
static bool UiDlgCancelKeyCloses(const FrameMsgHdr* hdr) {
    const uint32_t flags = UiDlgFlags(hdr);
    return (flags & UI_DLG_CLOSE_BUTTON) && !(flags & UI_DLG_NO_CANCEL_KEY) &&
           !PrefGetFlag(UI_PREF_FLAG_CANCEL_KEY_OFF);
}

// Runs at creation and again when the preference changes, so the key registration follows the
// current setting.
static void UiDlgUpdateCancelKey(const FrameMsgHdr* hdr) {
    if (UiDlgCancelKeyCloses(hdr))
        FrameKeyRegister(hdr->frameId, UI_DLG_CANCEL_KEY, 0);
    else
        FrameKeyUnregister(hdr->frameId, UI_DLG_CANCEL_KEY, 0);
}

static void UiDlgDrawArt(const FrameMsgHdr* hdr, uint32_t flags,
                         const FrameContentLayersParams* params) {
    const FrameId frameId = hdr->frameId;
    const RectF& frame = params->frameRect;
    // The window art overhangs the frame by 3 units at each side, 5 below and 12 above.
    const RectF grown = {frame.x0 - 3, frame.y0 - 5, frame.x1 + 3, frame.y1 + 12};
    const uint32_t tint = UiDlgTint(hdr);
    const uint32_t texOp = 7, texArgs = 18;
    if (!(flags & UI_DLG_TITLE_BAND)) {
        if (params->layers & (1u << UI_DLG_LAYER_ART)) {
            const uint32_t dims[2] = {128, 128};
            HGrModel model = nullptr;
            FrameContentAddArtFrame(frameId, &grown, UiArtPath(UI_ART_DLG_WINDOW).path, dims, texOp,
                                    texArgs, UI_DLG_LAYER_ART, &model);
            // The model is requested just so that its colour can be changed; the handle obtained
            // here is released straight afterwards.
            if (flags & UI_DLG_TRANSLUCENT)
                GrModelSetColor(model, 0x50ffffff);
            HandleRelease(model);
        }
        return;
    }
    // The title art is 32 units high, of which 12 overhang the frame, so it meets the body art 20
    // units below the frame's top. That is UI_DLG_TITLE_HEIGHT, the lower edge of the title text:
    // in a frame 100 high both lie at 80. Change these numbers together.
    const RectF title = {grown.x0, grown.y1 - 32, grown.x1, grown.y1};
    const RectF body = {grown.x0, grown.y0, grown.x1, grown.y1 - 32};
    if (params->layers & (1u << UI_DLG_LAYER_ART)) {
        const uint32_t titleDims[2] = {128, 32}, bodyDims[2] = {128, 128};
        FrameContentAddArtFrame(frameId, &title, UiArtPath(UI_ART_DLG_TITLE).path, titleDims, texOp,
                                texArgs, UI_DLG_LAYER_ART, nullptr);
        const uint32_t grips = flags & (UI_DLG_GRIP_WIDTH | UI_DLG_GRIP_HEIGHT);
        uint32_t art = UI_ART_DLG_BODY;
        // A visible tint takes precedence over the art for particular grips. Without grips the
        // plain body is used even when there is a tint.
        if (grips && (tint >> 24))
            art = UI_ART_DLG_BODY_TINTED;
        else if (grips == UI_DLG_GRIP_WIDTH)
            art = UI_ART_DLG_BODY_GRIP_WIDTH;
        else if (grips == (UI_DLG_GRIP_WIDTH | UI_DLG_GRIP_HEIGHT))
            art = UI_ART_DLG_BODY_GRIPS;
        else if (grips == UI_DLG_GRIP_HEIGHT)
            art = UI_ART_DLG_BODY_GRIP_HEIGHT;
        FrameContentAddArtFrame(frameId, &body, UiArtPath(art).path, bodyDims, texOp, texArgs,
                                UI_DLG_LAYER_ART, nullptr);
    }
    if ((params->layers & (1u << UI_DLG_LAYER_TINT)) && (tint >> 24)) {
        const RectF inner = {body.x0 + 10, body.y0 + 14, body.x1 - 10, body.y1};
        CtlContentAddTinted(frameId, inner, tint, UI_DLG_LAYER_TINT, nullptr);
    }
}

static void UiDlgDrawTitle(const FrameMsgHdr* hdr, uint32_t flags, const RectF& frame) {
    const FrameId frameId = hdr->frameId;
    std::u16string text = FrameGetTitle(frameId);
    const char16_t* key = FrameGetHotkeyText(frameId);
    if (key && *key)
        text += u"  [" + std::u16string(key) + u"]";
    // The limit applies after the hotkey has been appended, so the brackets and spaces count
    // towards the 64 UTF-16 units.
    if (text.size() > UI_DLG_TITLE_CHARS)
        text.resize(UI_DLG_TITLE_CHARS);
    if (text.empty())
        return;
    // The close button's left edge is 24 units from the frame's right edge, so stopping the text
    // at 28 leaves a gap of 4.
    const float x1 = frame.x1 - ((flags & UI_DLG_CLOSE_BUTTON) ? 28 : 16);
    const RectF rect = {frame.x0 + 16, frame.y1 - UI_DLG_TITLE_HEIGHT, x1, frame.y1};
    FrameContentAddText(frameId, text.c_str(), uint32_t(text.size()), &rect,
                        FRAME_TEXT_CENTER_V | FRAME_TEXT_SINGLE_LINE, FRAME_TEXT_STYLE_DEFAULT, 0,
                        UI_COLOR_TITLE, nullptr, nullptr, UI_DLG_LAYER_TITLE);
}

static void UiDlgDrawClose(const FrameMsgHdr* hdr, uint32_t flags, const RectF& frame) {
    const RectF rect = UiDlgCloseRect(flags, frame);
    FrameContentAddImage(hdr->frameId, &rect, s_imgList, UiCtlCloseImage(hdr->frameId),
                         UI_DLG_LAYER_CLOSE, nullptr);
}

static void UiDlgHitTest(uint32_t flags, const FrameMsgHitTest* test) {
    const RectF frame = {0, 0, test->w, test->h};
    // The button is tested before the title because, with a band, it lies inside it; in the other
    // order a click on it would count as a title hit. When nothing matches, the result is left as
    // the caller set it.
    if ((flags & UI_DLG_CLOSE_BUTTON) &&
        UiDlgInside(UiDlgCloseRect(flags, frame), test->x, test->y)) {
        *test->result = UI_DLG_HIT_CLOSE;
        return;
    }
    const uint32_t grips = flags & (UI_DLG_GRIP_WIDTH | UI_DLG_GRIP_HEIGHT);
    // The grip is the bottom right corner, 28 wide and 24 high, even for a dialog that resizes
    // along one axis; the flags decide which hit code it reports.
    if (grips && test->x >= test->w - 28 && test->y < 24) {
        if (grips == UI_DLG_GRIP_HEIGHT)
            *test->result = UI_DLG_HIT_GRIP_BOTTOM;
        else
            *test->result =
                (grips & UI_DLG_GRIP_HEIGHT) ? UI_DLG_HIT_GRIP_BOTH : UI_DLG_HIT_GRIP_RIGHT;
        return;
    }
    if ((flags & UI_DLG_TITLE_BAND) && test->y >= test->h - UI_DLG_TITLE_HEIGHT &&
        test->y < test->h)
        *test->result = UI_DLG_HIT_TITLE;
}

// Returns an index into the image list. Hover is checked first, so a button that is pressed and
// then left by the pointer goes back to the normal image until the pointer returns.
uint32_t UiCtlCloseImage(FrameId frameId) {
    uint32_t click = 0, track = 0;
    FrameNcGetElements(frameId, &click, &track);
    if (track != UI_DLG_HIT_CLOSE)
        return 0;
    return click == UI_DLG_HIT_CLOSE ? 2 : 1;
}

// The caller owns the slot and must pass on both messages. The slot has to be null at first use,
// and release clears it so that a later first use can fill it again.
void UiCtlCloseImgListHold(uint32_t msgId, HFrameImageList* slot) {
    if (msgId == FRAME_MSG_PROC_FIRST_USE) {
        ASSERT_TEXT(!*slot, "!s_imgList");
        const uint32_t imgDims[2] = {16, 16}, artDims[2] = {64, 16};
        *slot =
            FrameImgListCreate(17, 7, 18, imgDims, artDims, UiArtPath(UI_ART_DLG_CLOSE).path, 3);
    } else if (msgId == FRAME_MSG_PROC_RELEASE) {
        if (*slot)
            HandleRelease(*slot);
        *slot = nullptr;
    }
}

// Cases that break still pass the message to the base procedure; those that return keep it from
// the base.
uint32_t UiCtlDlgProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_PROC_FIRST_USE:
        case FRAME_MSG_PROC_RELEASE:
            UiCtlCloseImgListHold(hdr->msgId, &s_imgList);
            break;
        case FRAME_MSG_CREATE:
            FrameMsgRegister(hdr->frameId, UI_MSG_PREF_FLAG);
            UiDlgUpdateCancelKey(hdr);
            break;
        case FRAME_MSG_DESTROY:
            *hdr->param = nullptr;
            break;
        case UI_MSG_PREF_FLAG:
            if (FrameBroadcastRead<UI_MSG_PREF_FLAG>(payload)->pref == UI_PREF_FLAG_CANCEL_KEY_OFF)
                UiDlgUpdateCancelKey(hdr);
            return 0;
        case UI_DLG_MSG_SET_TINT: {
            const uint32_t tint = FrameMsgValue(payload);
            if (tint != UiDlgTint(hdr)) {
                *hdr->param = reinterpret_cast<void*>(uintptr_t(tint));
                // The whole content is invalidated, not just the tint layer, because the choice of
                // body art also depends on the tint.
                FrameContentInvalidate(hdr->frameId);
            }
            return 0;
        }
        case FRAME_MSG_INSETS:
            *static_cast<RectF*>(out) = UiDlgInsets(UiDlgFlags(hdr));
            return 0;
        case FRAME_MSG_FRAME_HIT:
            UiDlgHitTest(UiDlgFlags(hdr), static_cast<const FrameMsgHitTest*>(payload));
            return 0;
        case FRAME_MSG_CONTENT_REBUILD: {
            const auto* params = static_cast<const FrameContentLayersParams*>(payload);
            const uint32_t flags = UiDlgFlags(hdr);
            UiDlgDrawArt(hdr, flags, params);
            if ((params->layers & (1u << UI_DLG_LAYER_TITLE)) && (flags & UI_DLG_TITLE_BAND))
                UiDlgDrawTitle(hdr, flags, params->frameRect);
            if ((params->layers & (1u << UI_DLG_LAYER_CLOSE)) && (flags & UI_DLG_CLOSE_BUTTON))
                UiDlgDrawClose(hdr, flags, params->frameRect);
            break;
        }
        case FRAME_MSG_KEY_DOWN:
            // The key also reaches a focused dialog that did not register it.
            if (static_cast<const FrameMsgKey*>(payload)->token == UI_DLG_CANCEL_KEY &&
                UiDlgCancelKeyCloses(hdr)) {
                // Returning 1 at once means the key is not passed on to the base procedure after
                // the close request.
                FrameClose(hdr->frameId);
                return 1;
            }
            break;
        case FRAME_MSG_NC_STATE:
            // The changed mask has one bit per hit code, so other elements' hover and press
            // changes cause no redraw here, and the button's own rebuilds a single layer.
            if (static_cast<const FrameMsgNcState*>(payload)->changed & (1u << UI_DLG_HIT_CLOSE))
                FrameContentInvalidateLayers(hdr->frameId, 1u << UI_DLG_LAYER_CLOSE);
            break;
        case FRAME_MSG_MOVE_END:
        case FRAME_MSG_RESIZE_END:
            if (!(hdr->classFlags & UI_DLG_NO_MOVED_BROADCAST)) {
                FrameBroadcastSend<UI_MSG_DLG_MOVED>({hdr->frameId});
            }
            break;
        default:
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}

void UiCtlDlgMsgClassQuery(FrameMsgClassQuery* query, uint32_t styles) {
    *query->styles |= styles;
    // Chains the caller's class onto the message box, whose own class query in turn names
    // DlgMsgProc as its base. Styles already in the query are kept.
    query->baseProc = UiCtlDlgMsgProc;
}

void UiCtlDlgMsgCreate(FrameId frameId, const UiCtlDlgMsgButton* buttons, size_t count,
                       const char16_t* text) {
    // Button labels are given as text ids and encoded here, while the message text is sent as it
    // is, so it must already be in the form the message box expects. A count of zero sends the
    // text alone.
    for (size_t i = 0; i < count; ++i)
        FrameMsgSend(frameId, buttons[i].msgId,
                     const_cast<char16_t*>(TextEncode(buttons[i].textId)), nullptr);
    FrameMsgSend(frameId, DLG_MSG_MSG_SET_TEXT, const_cast<char16_t*>(text), nullptr);
    FramePushClass(frameId, UiCtlDlgProc, 0);
}

uint32_t UiCtlDlgMsgProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_QUERY:
            static_cast<FrameMsgClassQuery*>(payload)->baseProc = DlgMsgProc;
            break;
        // Supplies the button and text procedures, in that order, and returns before the base
        // procedure sees the request.
        case UI_DLGMSG_MSG_GET_PROCS:
            *static_cast<DlgMsgProcs*>(out) = {UiCtlBtnProc, UiCtlTextProc};
            return 0;
        default:
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}
