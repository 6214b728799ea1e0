// Skins of the standard controls: buttons and check boxes, static texts, padded texts and the
// frame art that any frame can wear.
#include "base/rtl/Assert.h"
#include "base/rtl/Handle.h"
#include "engine/controls/CtlBtn.h"
#include "engine/controls/CtlText.h"
#include "engine/frame/FrameImgList.h"
#include "engine/frame/FrameText.h"
#include "qv/ui/controls/UiArt.h"
#include "qv/ui/controls/UiCtl.h"

// Draws buttons, check boxes, texts and frame borders by answering engine messages on top of the
// base controls. Each message procedure handles the few messages that shape its look, and passes
// the others to FrameMsgCallBase. Content messages pick an art id from flags, styles and current
// state, and UiSkinArtFrame turns it into a frame model. Button state is queried anew for each
// build and each insets request. The check image list is shared by the buttons: the first-use
// message creates it, content builds read it, and the release message drops it.
static constexpr uint32_t UI_SKIN_TEX_OP = 7;
static constexpr uint32_t UI_SKIN_TEX_OP_HIGHLIGHT = 14;
static constexpr uint32_t UI_SKIN_TEX_ARGS = 18;
static constexpr uint32_t UI_SKIN_TEX_ARGS_HIGHLIGHT = 0x100000;
static constexpr uint32_t UI_TEXT_STYLE_SKIN = 8;
// Serves both as the layer the text art is added to and as its bit in a rebuild mask: 1u << 2 is
// 4.
static constexpr uint32_t UI_TEXT_LAYER_ART = 2;

// Resolves the art id to its path and packs w and h into the dims array. Callers that don't need
// the model afterwards pass null as out.
static void UiSkinArtFrame(FrameId frameId, const RectF* rect, uint32_t art, uint32_t w, uint32_t h,
                           uint32_t texOp, uint32_t texArgs, uint32_t layer, HGrModel* out) {
    const uint32_t dims[2] = {w, h};
    FrameContentAddArtFrame(frameId, rect, UiArtPath(art).path, dims, texOp, texArgs, layer, out);
}

// Buttons

static HFrameImageList s_btnCheckImageList;   // 2 x checked + pushed; 4, 5 disabled

// Fills both flags from the control itself, so drawing and insets agree on the state.
static uint32_t UiBtnState(FrameId frameId, bool* checked, bool* pushed) {
    *checked = CtlMsgQuery72(frameId) != 0;
    *pushed = CtlMsgQuery73(frameId) != 0;
    return 0;
}

// The check box flag is tested first, so the default and enter styles have no effect on a check
// box. Disabled beats checked and pushed. A checked button and a pushed one share the same art: an
// enabled default button that is only checked gets UI_ART_BTN_DEFAULT_PRESSED.
static uint32_t UiBtnBackgroundArt(const FrameMsgHdr* hdr, bool checked, bool pushed) {
    const bool enabled = FrameIsEnabled(hdr->frameId);
    const bool down = checked || pushed;
    if (hdr->classFlags & UI_BTN_CHECK_BOX) {
        if (!enabled)
            return UI_ART_CHECK_DISABLED;
        return down ? UI_ART_CHECK_PRESSED : UI_ART_CHECK;
    }
    if (!enabled)
        return UI_ART_BTN_DISABLED;
    if (hdr->styles & (CTL_BTN_STYLE_DEFAULT | CTL_BTN_STYLE_ENTER))
        return down ? UI_ART_BTN_DEFAULT_PRESSED : UI_ART_BTN_DEFAULT;
    return down ? UI_ART_BTN_PRESSED : UI_ART_BTN;
}

static void UiBtnBuild(const FrameMsgHdr* hdr, FrameContentBuildParams* params) {
    const FrameId frameId = hdr->frameId;
    bool checked = false, pushed = false;
    UiBtnState(frameId, &checked, &pushed);
    // Kind 1 asks for the check image alone and gets no frame art. Checked and pushed gives 2 * 1
    // + 1 = 3. A disabled button ignores pushed and shows 4 when checked, 5 when not.
    if (params->kind == 1) {
        uint32_t image = 2 * checked + pushed;
        if (!FrameIsEnabled(frameId))
            image = checked ? 4 : 5;
        FrameContentAddImage(frameId, &params->rect, s_btnCheckImageList, image, params->layer,
                             params->out);
        return;
    }
    // Without this style nothing is added, and UiCtlBtnProc still returns 0, so the base doesn't
    // draw a background either.
    if (!(hdr->styles & UI_BTN_STYLE_ART))
        return;
    UiSkinArtFrame(frameId, &params->rect, UiBtnBackgroundArt(hdr, checked, pushed), 64, 64,
                   UI_SKIN_TEX_OP, UI_SKIN_TEX_ARGS, params->layer, params->out);
    // The highlight is added after the background, over the same rectangle and layer. It passes
    // null as out, so params->out is used for the background model only.
    if (FrameIsMouseOver(frameId))
        UiSkinArtFrame(frameId, &params->rect, UI_ART_BTN_HIGHLIGHT, 32, 32,
                       UI_SKIN_TEX_OP_HIGHLIGHT, UI_SKIN_TEX_ARGS_HIGHLIGHT, params->layer,
                       nullptr);
}

// Starts from the check box or button insets and shifts them by state, pushed taking precedence
// over checked. A pushed button goes from {10, 11, 10, 9} to {11, 10, 9, 10}: each pair of
// opposite sides still adds up to 20, so the label moves without changing size. Keep that balance
// when changing the numbers.
static RectF UiBtnInsets(const FrameMsgHdr* hdr) {
    RectF insets = (hdr->classFlags & UI_BTN_CHECK_BOX) ? RectF{6, 5, 8, 6} : RectF{10, 11, 10, 9};
    bool checked = false, pushed = false;
    UiBtnState(hdr->frameId, &checked, &pushed);
    // The label sinks with the button.
    if (pushed)
        insets = {insets.x0 + 1, insets.y0 - 1, insets.x1 - 1, insets.y1 + 1};
    else if (checked)
        insets = {insets.x0, insets.y0 - 1, insets.x1, insets.y1 + 1};
    return insets;
}

// Takes the text, rectangle, flags and models from the request, but the style is fixed and the
// colour depends only on whether the frame is enabled.
void UiCtlDrawLabel(FrameId frameId, const FrameMsgText* request) {
    const uint32_t color = FrameIsEnabled(frameId) ? UI_COLOR_TEXT : UI_COLOR_TEXT_DISABLED;
    const RectF rect = {request->x0, request->y0, request->x1, request->y1};
    FrameContentAddText(frameId, request->text, request->charCount, &rect, request->flags,
                        FRAME_TEXT_STYLE_DEFAULT, 0, color, request->params, request->models, 6);
}

// A case that returns 0 replaces the base's handling; a case that breaks does its work and then
// lets the base see the message too.
uint32_t UiCtlBtnProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_QUERY:
            static_cast<FrameMsgClassQuery*>(payload)->baseProc = CtlBtnProc;
            break;
        case FRAME_MSG_PROC_FIRST_USE: {
            // A second first use without a release in between would overwrite the handle and leak
            // the list.
            ASSERT(!s_btnCheckImageList);
            // Images of 16 x 16 in art 128 wide leave room for eight in a row; UiBtnBuild uses
            // indices 0 to 5.
            const uint32_t imgDims[2] = {16, 16}, artDims[2] = {128, 16};
            s_btnCheckImageList =
                FrameImgListCreate(17, UI_SKIN_TEX_OP, UI_SKIN_TEX_ARGS, imgDims, artDims,
                                   UiArtPath(UI_ART_CHECK_IMAGES).path, 6);
            break;
        }
        case FRAME_MSG_PROC_RELEASE:
            if (s_btnCheckImageList)
                HandleRelease(s_btnCheckImageList);
            // Clearing the handle lets a later first use pass its assert and create the list
            // again.
            s_btnCheckImageList = nullptr;
            break;
        case FRAME_MSG_CONTENT_BUILD:
            UiBtnBuild(hdr, static_cast<FrameContentBuildParams*>(payload));
            return 0;
        case FRAME_MSG_INSETS:
            *static_cast<RectF*>(out) = UiBtnInsets(hdr);
            return 0;
        case CTL_BTN_MSG_DRAW_LABEL: {
            const auto* request = static_cast<const FrameMsgText*>(payload);
            // A skipped label still returns 0, otherwise the base would get the request during the
            // hidden phase.
            if (!(request->fontFlags & 1))   // else the hidden phase of a blink
                UiCtlDrawLabel(hdr->frameId, request);
            return 0;
        }
        case CTL_BTN_MSG_BOX_METRICS: {
            // The caller's out must have room for three floats.
            auto* box = static_cast<float*>(out);
            box[0] = 18;
            box[1] = 18;
            box[2] = 4;
            return 0;
        }
        default:
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}

// Texts

uint32_t UiCtlTextProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_QUERY:
            static_cast<FrameMsgClassQuery*>(payload)->baseProc = CtlTextProc;
            break;
        case FRAME_MSG_CREATE: {
            // The base creates the control first, so the colour and text style set below are
            // applied to an existing text and aren't overwritten by its setup.
            uint32_t result = FrameMsgCallBase(hdr, payload, out);
            // Pushed on another control (the message box's text view) it only draws.
            if (!FrameHasClass(hdr->frameId, CtlTextProc))
                return result;
            // The message takes the colour by address, hence the local. It is const, so the
            // receiver may only read it.
            const uint32_t white = UI_COLOR_TEXT;
            FrameMsgSend(hdr->frameId, CTLTEXT_MSG_SET_COLOR, const_cast<uint32_t*>(&white),
                         nullptr);
            CtlMsgSet75(hdr->frameId, 16);
            FrameSetTextStyle(hdr->frameId, UI_TEXT_STYLE_SKIN);
            return result;
        }
        case FRAME_MSG_INSETS:
            *static_cast<RectF*>(out) = {12, 8, 12, 8};
            return 0;
        case FRAME_MSG_CONTENT_REBUILD: {
            const auto* params = static_cast<const FrameContentLayersParams*>(payload);
            // The art is added only when its own layer is being rebuilt; the base then still gets
            // the message for its content.
            if (params->layers & (1u << UI_TEXT_LAYER_ART))
                UiSkinArtFrame(hdr->frameId, &params->frameRect, UI_ART_TEXT, 512, 32,
                               UI_SKIN_TEX_OP, UI_SKIN_TEX_ARGS, UI_TEXT_LAYER_ART, nullptr);
            break;
        }
        default:
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}

// A text with the skin's text style but no art and no colour of its own.
uint32_t UiCtlTextPaddedProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_QUERY:
            static_cast<FrameMsgClassQuery*>(payload)->baseProc = CtlTextProc;
            break;
        case FRAME_MSG_CREATE: {
            uint32_t result = FrameMsgCallBase(hdr, payload, out);
            FrameSetTextStyle(hdr->frameId, UI_TEXT_STYLE_SKIN);
            return result;
        }
        case FRAME_MSG_INSETS:
            // Only texts with this style bit get padding: half a line of the default style above
            // and below, so a height of 16 gives 8 and 8. Others keep the base's insets.
            if (hdr->styles & 0x20000) {
                const float half = FrameGetTextStyleHeight(FRAME_TEXT_STYLE_DEFAULT) / 2;
                *static_cast<RectF*>(out) = {0, half, 0, half};
                return 0;
            }
            break;
        default:
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}

// Frame art

uint32_t UiCtlFrameArtProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_INSETS:
            // The flags are tested in order, so UI_FRAME_ART_NO_INSETS wins when UI_FRAME_ART_WIDE
            // is set too.
            if (hdr->classFlags & UI_FRAME_ART_NO_INSETS)
                *static_cast<RectF*>(out) = {0, 0, 0, 0};
            else if (hdr->classFlags & UI_FRAME_ART_WIDE)
                *static_cast<RectF*>(out) = {4, 9, 4, 10};
            else
                *static_cast<RectF*>(out) = {6, 4, 6, 4};
            return 0;
        case FRAME_MSG_CONTENT_REBUILD: {
            const auto* params = static_cast<const FrameContentLayersParams*>(payload);
            // The art lives in layer 0, whose mask bit is 1; rebuilds of other layers go straight
            // to the base.
            if (!(params->layers & 1))
                break;
            // The plain frame is the fallback. If several border flags are set, the first one
            // tested decides.
            uint32_t art = UI_ART_FRAME;
            if (hdr->classFlags & UI_FRAME_ART_BORDER_2)
                art = UI_ART_FRAME_BORDER_2;
            else if (hdr->classFlags & UI_FRAME_ART_BORDER_4)
                art = UI_ART_FRAME_BORDER_4;
            else if (hdr->classFlags & UI_FRAME_ART_BORDER_10)
                art = UI_ART_FRAME_BORDER_10;
            // Unlike the other skins, this one asks for the model back, because tinting needs it.
            HGrModel model = nullptr;
            UiSkinArtFrame(hdr->frameId, &params->frameRect, art, 64, 64, UI_SKIN_TEX_OP,
                           UI_SKIN_TEX_ARGS, 0, &model);
            if (hdr->classFlags & UI_FRAME_ART_TINTED)
                GrModelSetColor(model, 0x80ffffff);
            // The handle obtained above is released here whether or not the frame was tinted, and
            // only after the colour is set.
            HandleRelease(model);
            break;
        }
        default:
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}
