// Skins of the page control (its tabs and page bodies), the drop list and its dropped list, and
// the tip frames.
#include "base/rtl/Assert.h"
#include "base/rtl/Handle.h"
#include "engine/controls/Ctl.h"
#include "engine/controls/CtlBtn.h"
#include "engine/controls/CtlDropList.h"
#include "engine/controls/CtlPage.h"
#include "engine/frame/FrameImgList.h"
#include "engine/frame/FrameText.h"
#include "engine/gr/GrShape.h"
#include "qv/ui/controls/UiArt.h"
#include "qv/ui/controls/UiCtl.h"

// Frame procedures that skin compound controls by handing each other out. The page control's
// metrics name the tab and body procedures, the drop list names the procedure of its popup, which
// in turn builds on the skinned list, and the button tip builds on the plain tip. Art is picked
// from the frame's current state whenever content is built, so messages that change such a state
// invalidate the content first. A tip keeps its tint in the frame's own parameter word, while the
// close button images are shared by all tips.
static constexpr uint32_t UI_PAGE_TEX_OP = 7;
static constexpr uint32_t UI_PAGE_TEX_ARGS = 18;

// Adds one framed art with the texture settings common to these controls. Content build callers
// pass the out pointer they were given, so the model gets back to whoever asked for the build;
// rebuild callers have no use for the model and pass null.
static void UiPageArtFrame(FrameId frameId, const RectF* rect, uint32_t art, uint32_t w, uint32_t h,
                           uint32_t layer, HGrModel* out) {
    const uint32_t dims[2] = {w, h};
    FrameContentAddArtFrame(frameId, rect, UiArtPath(art).path, dims, UI_PAGE_TEX_OP,
                            UI_PAGE_TEX_ARGS, layer, out);
}

// Call it for FRAME_MSG_CLASS_QUERY alone, since the payload is cast to that message's record
// without a check.
static void UiPageSetBase(void* payload, FFrameProc base) {
    static_cast<FrameMsgClassQuery*>(payload)->baseProc = base;
}

// Page control

uint32_t UiCtlPageProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_QUERY:
            UiPageSetBase(payload, CtlPageProc);
            break;
        case FRAME_MSG_INSETS:
            *static_cast<RectF*>(out) = {0, 0, 0, 0};
            return 0;
        // The payload is a flag, not an index: any nonzero value, 5 for example, is folded to 1,
        // so the lookup stays within the two records.
        case CTL_PAGE_MSG_METRICS: {
            // The second record serves a page control whose tabs are hidden.
            static const CtlPageMetrics s_metrics[2] = {
                {UiCtlPageBodyProc, UiCtlTabProc, 8, 2, 0, 24, 64},
                {UiCtlPageBodyProc, UiCtlTabProc, 0, 0, 0, 0, 0},
            };
            *static_cast<CtlPageMetrics*>(out) = s_metrics[FrameMsgValue(payload) ? 1 : 0];
            return 1;
        }
        default:
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}

uint32_t UiCtlTabProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_INSETS: {
            // Both sets of y insets add up to 16 (4 + 12 and 2 + 14), so selecting a tab moves its
            // label by 2 without changing the height the tab needs. Changing one value calls for
            // changing its partner.
            const bool selected = CtlMsgQuery72(hdr->frameId) != 0;
            *static_cast<RectF*>(out) = selected ? RectF{16, 4, 16, 12} : RectF{16, 2, 16, 14};
            return 0;
        }
        case FRAME_MSG_CONTENT_BUILD: {
            auto* params = static_cast<FrameContentBuildParams*>(payload);
            // Kind 0 is the one build drawn here; other kinds go to the base untouched.
            if (params->kind != 0)
                break;
            // Asks the same state as the insets above, so the art and the label's shift agree.
            const uint32_t art = CtlMsgQuery72(hdr->frameId) ? UI_ART_TAB_SELECTED : UI_ART_TAB;
            UiPageArtFrame(hdr->frameId, &params->rect, art, 64, 32, params->layer, params->out);
            return 0;
        }
        case CTL_BTN_MSG_DRAW_LABEL:
            UiCtlDrawLabel(hdr->frameId, static_cast<const FrameMsgText*>(payload));
            return 0;
        default:
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}

uint32_t UiCtlPageBodyProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_INSETS:
            *static_cast<RectF*>(out) = {8, 8, 8, 12};
            return 0;
        case FRAME_MSG_CONTENT_REBUILD: {
            const auto* params = static_cast<const FrameContentLayersParams*>(payload);
            // Draws when layer 0 is among those being rebuilt, then breaks so that the base adds
            // its own content for the same message.
            if (params->layers & 1)
                UiPageArtFrame(hdr->frameId, &params->frameRect, UI_ART_FRAME, 64, 64, 0, nullptr);
            break;
        }
        default:
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}

// Drop list

uint32_t UiCtlDropListPopupProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_QUERY:
            // The base is the skinned list, not the engine's: item metrics, scroll bar and text
            // colours come from UiCtlListProc, and this procedure adds just the insets and the
            // frame.
            UiPageSetBase(payload, UiCtlListProc);
            break;
        case FRAME_MSG_INSETS:
            *static_cast<RectF*>(out) = {4, 4, 4, 2};
            return 0;
        case FRAME_MSG_CONTENT_REBUILD: {
            const auto* params = static_cast<const FrameContentLayersParams*>(payload);
            // The frame goes into layer 0 and is skipped when that layer is not being rebuilt. The
            // base still gets the message for the list's own layers.
            if (params->layers & 1)
                UiPageArtFrame(hdr->frameId, &params->frameRect, UI_ART_DROPLIST_POPUP, 32, 32, 0,
                               nullptr);
            break;
        }
        default:
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}

uint32_t UiCtlDropListProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_QUERY:
            UiPageSetBase(payload, CtlDropListProc);
            break;
        case FRAME_MSG_INSETS:
            *static_cast<RectF*>(out) = {8, 4, 24, 4};   // the arrow takes the x1 side
            return 0;
        case FRAME_MSG_ENABLE:
        case FRAME_MSG_MOUSE_OVER:
            // The build below chooses its art by the enabled and mouse-over states, so a change of
            // either has to discard the old content.
            FrameContentInvalidate(hdr->frameId);
            break;
        // Hands over the popup procedure, which is how the dropped list gets its skin, together
        // with four offsets.
        case UI_DROPLIST_MSG_GET_POPUP:
            *static_cast<UiDropListPopup*>(out) = {UiCtlDropListPopupProc, 4, -4, 5, -5};
            return 1;
        case FRAME_MSG_CONTENT_BUILD: {
            auto* params = static_cast<FrameContentBuildParams*>(payload);
            if (params->kind != 0)
                break;
            uint32_t art = UI_ART_DROPLIST;
            // Disabled wins over the mouse: a disabled drop list keeps its disabled art while the
            // mouse is over it.
            if (!FrameIsEnabled(hdr->frameId))
                art = UI_ART_DROPLIST_DISABLED;
            else if (FrameIsMouseOver(hdr->frameId))
                art = UI_ART_DROPLIST_OPEN;
            UiPageArtFrame(hdr->frameId, &params->rect, art, 64, 32, params->layer, params->out);
            // The arrow is 16 wide and ends 4 short of the x1 side. With x1 = 120 it covers 100 to
            // 116, while the x1 inset of 24 ends the text at 96, so the two stay apart. Its height
            // follows the control: a height of 24 gives 16, the art's own size.
            const RectF arrow = {params->rect.x1 - 20, params->rect.y0 + 4, params->rect.x1 - 4,
                                 params->rect.y1 - 4};
            const uint32_t dims[2] = {16, 16}, pos[2] = {0, 0};
            FrameContentAddArt(hdr->frameId, &arrow, UiArtPath(UI_ART_DROPLIST_ARROW).path, dims,
                               pos, dims, UI_PAGE_TEX_OP, UI_PAGE_TEX_ARGS, params->layer, nullptr);
            // Ends here, so the engine's drop list does not add its own content for this build.
            return 0;
        }
        default:
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}

// Tips

static HFrameImageList s_closeImgList;   // the tip's close button: normal, hover, pressed
// Separate layers let one part be redrawn alone: a change on the close button invalidates its
// layer and leaves the tint and the art standing.
static constexpr uint32_t UI_TIP_LAYER_TINT = 0;
static constexpr uint32_t UI_TIP_LAYER_ART = 1;
static constexpr uint32_t UI_TIP_LAYER_CLOSE = 2;

// The parameter word holds the tint itself, not a pointer, so it must not be dereferenced and
// there is nothing to free. Zero, the value left after destruction, means no tint.
static uint32_t UiTipTint(const FrameMsgHdr* hdr) {
    return uint32_t(reinterpret_cast<uintptr_t>(*hdr->param));
}

// A 16 by 16 square, 4 in from the x1 and y1 sides. Hit testing and drawing both use it, so the
// spot that reacts is the spot that shows. A frame of 200 by 100 at the origin gives 180, 80 to
// 196, 96.
static RectF UiTipCloseRect(const RectF& frame) {
    return {frame.x1 - 20, frame.y1 - 20, frame.x1 - 4, frame.y1 - 4};
}

uint32_t UiCtlTipProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_PROC_FIRST_USE:
        case FRAME_MSG_PROC_RELEASE:
            // One helper handles both messages and tells them apart by the id it is passed,
            // creating or letting go of the shared list.
            UiCtlCloseImgListHold(hdr->msgId, &s_closeImgList);
            break;
        case FRAME_MSG_DESTROY:
            *hdr->param = nullptr;
            break;
        // Class flag 1 means the tip has a close button. The y1 inset then grows from 9 to 20,
        // exactly the depth the close square reaches into the frame, so content does not run under
        // it.
        case FRAME_MSG_INSETS:
            *static_cast<RectF*>(out) = {7, 9, 7, (hdr->classFlags & 1) ? 20.0f : 9.0f};
            return 0;
        case FRAME_MSG_FRAME_HIT: {
            const auto* test = static_cast<const FrameMsgHitTest*>(payload);
            // The test point is relative to the frame, so the square is computed for a frame that
            // starts at 0, 0.
            const RectF close = UiTipCloseRect({0, 0, test->w, test->h});
            // The low edges belong to the square and the high edges do not: at a width of 200, x =
            // 180 hits and x = 196 misses. Misses, and tips without the flag, are left to the
            // base.
            if ((hdr->classFlags & 1) && test->x >= close.x0 && test->x < close.x1 &&
                test->y >= close.y0 && test->y < close.y1) {
                *test->result = UI_DLG_HIT_CLOSE;
                return 0;
            }
            break;
        }
        case FRAME_MSG_NC_STATE:
            // The changed mask has one bit for each hit code, so changes on other elements cause
            // no redraw here.
            if (static_cast<const FrameMsgNcState*>(payload)->changed & (1u << UI_DLG_HIT_CLOSE))
                FrameContentInvalidateLayers(hdr->frameId, 1u << UI_TIP_LAYER_CLOSE);
            break;
        case UI_DLG_MSG_SET_TINT: {
            const uint32_t tint = FrameMsgValue(payload);
            // Setting the tint it already has costs no rebuild.
            if (tint != UiTipTint(hdr)) {
                *hdr->param = reinterpret_cast<void*>(uintptr_t(tint));
                FrameContentInvalidate(hdr->frameId);
            }
            return 0;
        }
        case FRAME_MSG_CONTENT_REBUILD: {
            const auto* params = static_cast<const FrameContentLayersParams*>(payload);
            const RectF& frame = params->frameRect;
            const uint32_t tint = UiTipTint(hdr);
            // The fill needs a nonzero top byte: 0x80FF0000 gives 0x80 and is drawn, 0x00FF0000
            // gives 0 and is not.
            if ((params->layers & (1u << UI_TIP_LAYER_TINT)) && (tint >> 24)) {
                // Drawn 2 inside the frame on each side: a frame from 0 to 100 is filled from 2 to
                // 98.
                const RectF inner = {frame.x0 + 2, frame.y0 + 2, frame.x1 - 2, frame.y1 - 2};
                CtlContentAddTinted(hdr->frameId, inner, tint, UI_TIP_LAYER_TINT, nullptr);
            }
            if (params->layers & (1u << UI_TIP_LAYER_ART)) {
                const RectF cells = {32, 32, 32, 32};
                const uint32_t dims[2] = {128, 128};
                FrameContentAddArtGrid(hdr->frameId, &frame, &cells,
                                       UiArtPath(tint ? UI_ART_TIP_TINTED : UI_ART_TIP).path, dims,
                                       UI_PAGE_TEX_OP, UI_PAGE_TEX_ARGS, UI_TIP_LAYER_ART, nullptr);
            }
            if ((params->layers & (1u << UI_TIP_LAYER_CLOSE)) && (hdr->classFlags & 1)) {
                const RectF rect = UiTipCloseRect(frame);
                // The image is chosen at build time from the button's current state, which is why
                // the state message above has to invalidate this layer.
                FrameContentAddImage(hdr->frameId, &rect, s_closeImgList,
                                     UiCtlCloseImage(hdr->frameId), UI_TIP_LAYER_CLOSE, nullptr);
            }
            break;
        }
        default:
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}

// A tip filled by one skinned button (child code 0) that takes the tip's control messages.
uint32_t UiCtlTipButtonProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    const FrameId frameId = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_QUERY:
            // Building on the tip procedure brings its art, tint and close button along; the cases
            // here add the button or adjust what the tip answers.
            UiPageSetBase(payload, UiCtlTipProc);
            break;
        case FRAME_MSG_CREATE: {
            // The button fills the tip and gets child code 0, the code by which the other cases
            // find it and recognise its notifications.
            FrameId button =
                FrameCreate(frameId, FRAME_STYLE_FILL_PARENT, 0, UiCtlBtnProc, nullptr, nullptr);
            ASSERT(button);
            return 0;
        }
        case FRAME_MSG_INSETS: {
            // The base has to fill in the insets first, since they are then reduced in place. 7,
            // 9, 7, 9 becomes 5, 7, 5, 7, and with the close button the last value goes from 20 to
            // 18.
            FrameMsgCallBase(hdr, payload, out);
            auto* insets = static_cast<RectF*>(out);
            *insets = {insets->x0 - 2, insets->y0 - 2, insets->x1 - 2, insets->y1 - 2};
            return 0;
        }
        case FRAME_MSG_ENABLE:
            // Passes the state on to the button if there is one, then lets the tip process it for
            // itself.
            if (FrameId button = FrameGetChild(frameId, 0))
                FrameEnable(button, FrameMsgValue(payload));
            break;
        case FRAME_MSG_CHILD_NOTIFY: {
            // The button's click is the tip's own.
            const auto* notify = static_cast<const FrameNotify*>(payload);
            // Clicks from child 0 are sent again in the tip's name and stop here, so the owner
            // deals with the tip and need not know about the button. Other notifications go to the
            // base.
            if (notify->childCode == 0 && notify->notifyId == CTL_BTN_NOTIFY_CLICKED) {
                FrameMsgNotify(frameId, CTL_BTN_NOTIFY_CLICKED, 0, 0);
                return 0;
            }
            break;
        }
        case FRAME_MSG_IDEAL_SIZE:
            // The tip wants whatever size its button wants within the available space; without a
            // button the base answers.
            if (FrameId button = FrameGetChild(frameId, 0)) {
                const auto* query = static_cast<const FrameMsgIdealSize*>(payload);
                const Vector2 max = {query->availW, query->availH};
                *query->size = FrameGetIdealSize(button, &max);
                return 0;
            }
            break;
        default:
            // Control messages from FRAME_MSG_EX up to, but not including, UI_DLG_MSG_SET_TINT go
            // to the button, and its result is returned. The tint message is outside the range and
            // reaches the tip procedure, which owns the tint.
            if (hdr->msgId >= FRAME_MSG_EX && hdr->msgId < UI_DLG_MSG_SET_TINT) {
                if (FrameId button = FrameGetChild(frameId, 0))
                    return FrameMsgSend(button, hdr->msgId, payload, out);
            }
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}
