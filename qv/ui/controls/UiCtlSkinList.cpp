// Skins of the lists, views, sliders, scroll bars, selectable texts and bullets: the metrics
// their engine controls ask their classes for, and the product's text colours.
#include "base/rtl/Assert.h"
#include "base/rtl/Handle.h"
#include "engine/controls/CtlImageList.h"
#include "engine/controls/CtlList.h"
#include "engine/controls/CtlScroll.h"
#include "engine/controls/CtlSlider.h"
#include "engine/controls/CtlTextSelectable.h"
#include "engine/controls/CtlView.h"
#include "engine/frame/FrameImgList.h"
#include "engine/frame/FrameText.h"
#include "qv/ui/controls/UiArt.h"
#include "qv/ui/controls/UiCtl.h"

// Frame procedures that put a skin over engine controls. Each one names its engine procedure when
// asked for its class, answers the messages whose sizes, colours or art it wants to set, and lets
// FrameMsgCallBase take the rest; returning from a case keeps the base from seeing that message.
// The skins are linked: the view and the list both hand out UiCtlScrollProc, so their scroll bars
// get the skinned sizes too. The bullets alone share state, an image list that lives from the
// procedure's first use to its release.
static constexpr uint32_t UI_LIST_LAYER_TEXT = 6;
static constexpr uint32_t UI_TEXTSEL_LAYER_TEXT = 6;
static constexpr uint32_t UI_SCROLL_STYLE_SMALL = 0x2000;

// Valid just for FRAME_MSG_CLASS_QUERY, whose payload is the query record. The callers break
// afterwards instead of returning, so the query goes on to the base as well.
static void UiSkinSetBase(void* payload, FFrameProc base) {
    static_cast<FrameMsgClassQuery*>(payload)->baseProc = base;
}

uint32_t UiCtlScrollProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_QUERY:
            UiSkinSetBase(payload, CtlScrollProc);
            break;
        case CTL_SCROLL_MSG_METRICS: {
            // One style bit picks the size: a frame with 0x2000 set reports 10 by 10, one without
            // it 16 by 16.
            const bool small = (hdr->styles & UI_SCROLL_STYLE_SMALL) != 0;
            *static_cast<CtlScrollMetrics*>(out) =
                small ? CtlScrollMetrics{10, 10} : CtlScrollMetrics{16, 16};
            return 1;
        }
        default:
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}

uint32_t UiCtlViewProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_QUERY:
            UiSkinSetBase(payload, CtlViewProc);
            break;
        // The reply is a procedure pointer written through out, which makes the view use the
        // skinned scroll bar in place of the engine's.
        case CTL_VIEW_MSG_SCROLL_CLASS:
            *static_cast<FFrameProc*>(out) = UiCtlScrollProc;
            return 1;
        default:
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}

uint32_t UiCtlListProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_QUERY:
            UiSkinSetBase(payload, CtlListProc);
            break;
        case CTL_LIST_MSG_METRICS:
            *static_cast<CtlListMetrics*>(out) = {UiCtlScrollProc, 4, 2, 4, 2, 2, 2};
            return 1;
        case CTL_LIST_MSG_DRAW_TEXT:
        case CTL_LIST_MSG_DRAW_TEXT_DISABLED:
        case CTL_LIST_MSG_DRAW_TEXT_SELECTED: {
            // Three messages share this body and differ in colour alone. The plain draw message
            // matches neither test below and keeps the selectable colour.
            uint32_t color = UI_COLOR_TEXT_SELECTABLE;
            if (hdr->msgId == CTL_LIST_MSG_DRAW_TEXT_DISABLED)
                color = UI_COLOR_TEXT_DISABLED;
            else if (hdr->msgId == CTL_LIST_MSG_DRAW_TEXT_SELECTED)
                color = UI_COLOR_TEXT_HIGHLIGHT;
            const auto* desc = static_cast<const FrameContentTextDesc*>(payload);
            // Text, rectangle, flags and font flags come from the list's descriptor; style, colour
            // and layer are the skin's own. Returning 1 leaves the base out, so the item's text is
            // added once.
            FrameContentAddText(hdr->frameId, desc->text, desc->charCount, &desc->rect, desc->flags,
                                FRAME_TEXT_STYLE_DEFAULT, desc->fontFlags, color, desc->params,
                                desc->models, UI_LIST_LAYER_TEXT);
            return 1;
        }
        default:
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}

uint32_t UiCtlSliderProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_QUERY:
            UiSkinSetBase(payload, CtlSliderProc);
            break;
        case CTL_SLIDER_MSG_METRICS:
            *static_cast<CtlSliderMetrics*>(out) = {16, 32, 32};
            return 1;
        case FRAME_MSG_ENABLE:
            // Marks the content for rebuilding when the enabled state changes, then still lets the
            // slider's engine procedure handle the message.
            FrameContentInvalidate(hdr->frameId);
            break;
        default:
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}

uint32_t UiCtlSelectableTextProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_QUERY:
            UiSkinSetBase(payload, CtlTextSelectableProc);
            break;
        case FRAME_MSG_INSETS:
            *static_cast<RectF*>(out) = {1, 0, 1, 2};
            return 0;
        case CTL_TEXTSEL_MSG_DRAW_TEXT:
        case CTL_TEXTSEL_MSG_DRAW_NUMBER: {
            const FrameId frameId = hdr->frameId;
            uint32_t color = UI_COLOR_TEXT_SELECTABLE;
            // Disabled is tested before the highlight, so a text that is both disabled and
            // highlighted gets the disabled colour.
            if (!FrameIsEnabled(frameId))
                color = UI_COLOR_TEXT_DISABLED;
            else if (CtlMsgQuery74(frameId))
                color = UI_COLOR_TEXT_HIGHLIGHT;
            const auto* request = static_cast<const FrameMsgText*>(payload);
            const RectF rect = {request->x0, request->y0, request->x1, request->y1};
            // Text and number requests are drawn alike except for bit 0 of the flags: 16 for text,
            // 17 for a number.
            const uint32_t flags = hdr->msgId == CTL_TEXTSEL_MSG_DRAW_TEXT ? 16 : 17;
            FrameContentAddText(frameId, request->text, request->charCount, &rect, flags,
                                request->style, request->fontFlags, color, request->params,
                                request->models, UI_TEXTSEL_LAYER_TEXT);
            return 0;
        }
        case CTL_TEXTSEL_MSG_DRAW_BACKGROUND: {
            const auto* params = static_cast<const FrameContentLayersParams*>(payload);
            // Bit 0 of the mask asks for layer 0. The same state query that gives the text its
            // highlight colour decides on the selection art, so the two change together; the art
            // does not look at the enabled state.
            if ((params->layers & 1) && CtlMsgQuery74(hdr->frameId))
                UiArtDrawSelection(hdr->frameId, &params->clientRect, 1, 0, 0, nullptr);
            return 0;
        }
        default:
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}

// Bullets

static HFrameImageList s_bulletImageList;   // two bullets

// All bullets draw from one image list. It has to exist before a bullet is created, because the
// created message hands its handle to the engine's image list control along with image 0.
uint32_t UiCtlBulletProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_QUERY:
            UiSkinSetBase(payload, CtlImageListProc);
            break;
        case FRAME_MSG_PROC_FIRST_USE: {
            // A second first use without a release in between would overwrite the handle and lose
            // the old list.
            ASSERT(!s_bulletImageList);
            // The art is one row of 16 by 16 cells: 32 / 16 = 2 images, which is the count passed
            // last.
            const uint32_t imgDims[2] = {16, 16}, artDims[2] = {32, 16};
            s_bulletImageList =
                FrameImgListCreate(17, 7, 18, imgDims, artDims, UiArtPath(UI_ART_BULLETS).path, 2);
            break;
        }
        case FRAME_MSG_PROC_RELEASE:
            if (s_bulletImageList)
                HandleRelease(s_bulletImageList);
            // Clearing the handle lets a later first use pass the assert and build the list again.
            s_bulletImageList = nullptr;
            break;
        case FRAME_MSG_CREATED: {
            CtlImageListImage image = {s_bulletImageList, 0};
            FrameMsgSend(hdr->frameId, CTL_IMAGELIST_MSG_SET_IMAGE, &image, nullptr);
            break;
        }
        case UI_BULLET_MSG_SET_LIT:
            // The value is inverted: a nonzero payload sets 0 and a zero payload sets 1.
            CtlMsgSet72(hdr->frameId, FrameMsgValue(payload) ? 0u : 1u);
            return 0;
        case FRAME_MSG_INSETS:
            *static_cast<RectF*>(out) = {0, 0, 2, 0};
            return 0;
        // This message is answered through the size pointer inside the payload, not through out.
        case FRAME_MSG_IDEAL_SIZE:
            *static_cast<const FrameMsgIdealSize*>(payload)->size = {10, 10};
            return 0;
        default:
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}
