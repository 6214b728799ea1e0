// The edit box skin with the input method's windows, and the labelled edit.
#include <algorithm>

#include "base/rtl/Assert.h"
#include "base/rtl/Handle.h"
#include "engine/controls/CtlBtn.h"
#include "engine/controls/CtlEdit.h"
#include "engine/controls/CtlImeCand.h"
#include "engine/controls/CtlImeReading.h"
#include "engine/controls/CtlLayout.h"
#include "engine/controls/CtlText.h"
#include "engine/controls/CtlTextMl.h"
#include "engine/controls/CtlTextSelectable.h"
#include "engine/event/Event.h"
#include "engine/frame/FrameImgList.h"
#include "engine/frame/FrameText.h"
#include "engine/gr/GrShape.h"
#include "engine/text/Text.h"
#include "qv/ui/controls/UiArt.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/controls/UiCtlInstance.h"

static constexpr uint32_t UI_EDIT_TEX_OP = 7;
static constexpr uint32_t UI_EDIT_TEX_ARGS = 18;
// Passed to both solid materials, so the caret and the selection differ only in colour.
static constexpr uint32_t UI_EDIT_MATERIAL_FLAGS = 0x3e0;
static constexpr uint32_t UI_EDIT_SELECTION_COLOR = 0x6096a0dc;
static constexpr uint32_t UI_EDIT_TEXT_CAPS_LOCK = 42;
// Serves both as the image count given to the list and as the upper limit UiEditBuild checks
// before drawing, so the two cannot drift apart.
static constexpr uint32_t UI_EDIT_CONVERSION_IMAGES = 24;

// Content pieces of the engine edit that the skin draws.
enum : uint32_t {
    // These values are compared with the kind in the build parameters. A kind not listed here is
    // left to the class below.
    UI_EDIT_KIND_FIELD = 0,
    UI_EDIT_KIND_CARET = 1,
    UI_EDIT_KIND_CONVERSION = 12,
    UI_EDIT_KIND_SELECTION = 13,
};

// Shared by every edit box; made when the frame system first meets the skin.
static HGrMaterial s_editCaretMaterial;
// The handles exist between the first-use and release messages of UiCtlEditBoxProc, and the build
// code uses them without a null check.
static HGrMaterial s_editSelectionMaterial;
static HFrameImageList s_conversionImgList;

// Picks the image that shows the input method's state, or -1 for no image. A mode below 0x10000
// gives image 0 when it is zero and otherwise the language number itself. Larger modes use their
// high half plus a start offset for the language: mode 0x20000 gives 2 + 4 = 6 for UI_IME_LANG_CHT
// and 2 + 15 = 17 for UI_IME_LANG_CHS.
int32_t UiCtlEditConversionIcon(bool focused, uint32_t language, uint32_t mode) {
    if (!focused || !language || language == UI_IME_LANG_NONE_TOO)
        return -1;
    if (mode < 0x10000)
        return mode ? int32_t(language) : 0;
    // Only these two languages have an offset below. With asserts off, any other language would be
    // treated as UI_IME_LANG_CHS.
    ASSERT_TEXT(language == UI_IME_LANG_CHT || language == UI_IME_LANG_CHS,
                "IME_LANG_CHT == lang || IME_LANG_CHS == lang");
    return int32_t(mode >> 16) + (language == UI_IME_LANG_CHT ? 4 : 15);
}

// Covers the whole rect of the piece with one quad, on the layer the build request names.
static void UiEditAddQuad(FrameId frameId, const FrameContentBuildParams* params,
                          HGrMaterial material) {
    const Vector2 texDims = {1, 1}, texPos = {0, 0};
    FrameContentAddMaterial(frameId, &params->rect, material, &texDims, &texPos, params->layer,
                            params->out);
}

// Draws one content piece per call. True means the piece is finished and the base class must not
// build it; false passes it on.
static bool UiEditBuild(const FrameMsgHdr* hdr, const FrameContentBuildParams* params) {
    const FrameId frameId = hdr->frameId;
    switch (params->kind) {
        case UI_EDIT_KIND_FIELD: {
            // Starts at zero, so the box counts as editable if the message writes no answer.
            uint32_t readOnly = 0;
            FrameMsgSend(frameId, CTL_EDIT_MSG_GET_READ_ONLY, nullptr, &readOnly);
            // A read-only box keeps the plain art even while it has the focus.
            const bool focused = FrameIsFocused(frameId) && !readOnly;
            const uint32_t dims[2] = {32, 16};
            FrameContentAddArtFrame(
                frameId, &params->rect, UiArtPath(focused ? UI_ART_EDIT_FOCUSED : UI_ART_EDIT).path,
                dims, UI_EDIT_TEX_OP, UI_EDIT_TEX_ARGS, params->layer, params->out);
            return true;
        }
        case UI_EDIT_KIND_CARET:
            UiEditAddQuad(frameId, params, s_editCaretMaterial);
            return true;
        case UI_EDIT_KIND_SELECTION:
            UiEditAddQuad(frameId, params, s_editSelectionMaterial);
            return true;
        case UI_EDIT_KIND_CONVERSION: {
            // The value of EvtOsGetImeMode goes in as the language and that of EvtOsGetImeState as
            // the mode; swapping them would select wrong images.
            const int32_t icon = UiCtlEditConversionIcon(FrameIsFocused(frameId), EvtOsGetImeMode(),
                                                         EvtOsGetImeState());
            // The index can be -1, and a language number or a large mode could run past the list,
            // so both ends are checked. With UI_IME_LANG_CHS the last image, 23, is reached at a
            // high half of 8.
            if (icon >= 0 && uint32_t(icon) < UI_EDIT_CONVERSION_IMAGES)
                FrameContentAddImage(frameId, &params->rect, s_conversionImgList, uint32_t(icon),
                                     params->layer, params->out);
            // Also true when no image was added, which keeps the base class from drawing this
            // piece itself.
            return true;
        }
        default:
            return false;
    }
}

// The skin's layer over the engine edit. Cases that return 0 answer the message alone, while those
// that break let the engine edit handle it as well. It names no base class of its own, so it has
// to be pushed onto a frame that already runs an edit, as UiCtlEditProc does.
uint32_t UiCtlEditBoxProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_PROC_FIRST_USE: {
            // A second first use without a release between would overwrite live handles and leak
            // them.
            ASSERT(!s_editCaretMaterial);
            const uint32_t caret = UI_COLOR_TEXT_SELECTABLE, selection = UI_EDIT_SELECTION_COLOR;
            s_editCaretMaterial = GrMaterialCreateSolidEx(&caret, UI_EDIT_MATERIAL_FLAGS, 0);
            s_editSelectionMaterial =
                GrMaterialCreateSolidEx(&selection, UI_EDIT_MATERIAL_FLAGS, 0);
            const uint32_t imgDims[2] = {17, 17}, artDims[2] = {128, 128};
            s_conversionImgList =
                FrameImgListCreate(17, UI_EDIT_TEX_OP, UI_EDIT_TEX_ARGS, imgDims, artDims,
                                   UiArtPath(UI_ART_IME_MODES).path, UI_EDIT_CONVERSION_IMAGES);
            break;
        }
        case FRAME_MSG_PROC_RELEASE:
            // Clearing each handle after its release lets a later first use pass its assert, and
            // the null test copes with a handle that was never made. The cast only brings the
            // image list handle to the type the loop shares.
            for (HHandle* handle : {&s_editCaretMaterial, &s_editSelectionMaterial,
                                    reinterpret_cast<HHandle*>(&s_conversionImgList)}) {
                if (*handle)
                    HandleRelease(*handle);
                *handle = nullptr;
            }
            break;
        case FRAME_MSG_CONTENT_BUILD:
            // Returning here for finished pieces matters: falling through would have the engine
            // edit build the same piece again.
            if (UiEditBuild(hdr, static_cast<const FrameContentBuildParams*>(payload)))
                return 0;
            break;
        case FRAME_MSG_ENABLE:
            // The text colour depends on the enabled state, so the content has to be built again
            // when that changes.
            FrameContentInvalidate(hdr->frameId);
            break;
        case FRAME_MSG_INSETS:
            *static_cast<RectF*>(out) = {6, 3, 6, 3};
            return 0;
        case CTL_EDIT_MSG_DRAW_TEXT: {
            // The payload is const here, so the colour is set in a copy and the base class draws
            // from that. The sender's request stays unchanged.
            FrameMsgText request = *static_cast<const FrameMsgText*>(payload);
            request.color =
                FrameIsEnabled(hdr->frameId) ? UI_COLOR_TEXT_SELECTABLE : UI_COLOR_TEXT_DISABLED;
            return FrameMsgCallBase(hdr, &request, out);
        }
        case CTL_EDIT_MSG_CAPS_WARNING:
            *static_cast<CtlEditCapsWarning*>(out) = {TextEncode(UI_EDIT_TEXT_CAPS_LOCK),
                                                      UiCtlTipProc};
            return 0;
        case CTL_EDIT_MSG_CHILD_PROCS:
            // The structure is filled by position: candidate window, reading window, then scroll
            // bar. Reordering the entries would give the edit the wrong procedure for a window.
            ASSERT_TEXT(out, "param");
            *static_cast<CtlEditChildProcs*>(out) = {UiCtlImeCandProc, UiCtlImeReadingProc,
                                                     UiCtlScrollProc};
            return 0;
        default:
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}

// Names the engine edit as the base and pushes the skin onto the same frame, so the skin sees
// messages first and can fall back on the edit through FrameMsgCallBase.
uint32_t UiCtlEditProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiCtlOverProc(hdr, payload, out, CtlEditProc,
                         [](FrameId frameId) { FramePushClass(frameId, UiCtlEditBoxProc, 0); });
}

// Input-method windows

uint32_t UiCtlImeCandProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_QUERY:
            static_cast<FrameMsgClassQuery*>(payload)->baseProc = CtlImeCandProc;
            break;
        case FRAME_MSG_CREATE: {
            // The base class handles the creation before the border class is pushed on top. Its
            // result is kept so that the push does not change what the sender gets back.
            const uint32_t result = FrameMsgCallBase(hdr, payload, out);
            FramePushClass(hdr->frameId, UiCtlFrameArtProc, UI_FRAME_ART_BORDER_4);
            return result;
        }
        case CTL_IMECAND_MSG_METRICS:
            // Filled by position: five window procedures first, then six numbers, so an entry must
            // not be moved without checking the order of CtlImeCandMetrics.
            ASSERT_TEXT(out, "param");
            *static_cast<CtlImeCandMetrics*>(out) = {UiCtlImeCandNextProc,
                                                     UiCtlImeCandPrevProc,
                                                     UiCtlImeCandItemProc,
                                                     UiCtlScrollProc,
                                                     UiCtlImeCandTextProc,
                                                     2,
                                                     3,
                                                     6,
                                                     16,
                                                     60,
                                                     24};
            return 0;
        default:
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}

uint32_t UiCtlImeReadingProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiCtlOverProc(hdr, payload, out, CtlImeReadingProc, [](FrameId frameId) {
        FramePushClass(frameId, UiCtlFrameArtProc, UI_FRAME_ART_BORDER_4);
    });
}

// The candidate window's page buttons: art only while pushed, under the mouse or checked.
static uint32_t UiCtlArrowBtnProc(FFrameProc base, const FrameMsgHdr* hdr, void* payload,
                                  void* out) {
    // The next and previous buttons share all of this; the base argument matters only for the
    // class query, since later messages reach the base through the frame.
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_QUERY:
            static_cast<FrameMsgClassQuery*>(payload)->baseProc = base;
            break;
        case FRAME_MSG_CONTENT_BUILD: {
            const auto* params = static_cast<const FrameContentBuildParams*>(payload);
            const FrameId frameId = hdr->frameId;
            // Zero means nothing to draw. For kind 0 the pushed art wins over the hover art, while
            // the checked art belongs to kind 1 and so can appear together with either.
            uint32_t art = 0;
            if (params->kind == 0 && CtlMsgQuery73(frameId))
                art = UI_ART_IME_ARROW_PUSHED;
            else if (params->kind == 0 && FrameIsMouseOver(frameId))
                art = UI_ART_IME_ARROW_HOVER;
            else if (params->kind == 1 && CtlMsgQuery72(frameId))
                art = UI_ART_IME_ARROW_CHECKED;
            if (art) {
                const uint32_t dims[2] = {32, 32};
                FrameContentAddArtFrame(frameId, &params->rect, UiArtPath(art).path, dims,
                                        UI_EDIT_TEX_OP, UI_EDIT_TEX_ARGS, params->layer,
                                        params->out);
            }
            // Returned for every kind, with or without art, so the base button never adds a look
            // of its own.
            return 0;
        }
        case FRAME_MSG_INSETS: {
            RectF insets = {10, 11, 10, 9};
            // Shifts the content by one unit on both axes while the button is pushed: 10, 11, 10,
            // 9 becomes 11, 10, 9, 10. Each axis still sums to 20, so the content keeps its size.
            if (CtlMsgQuery73(hdr->frameId))
                insets = {insets.x0 + 1, insets.y0 - 1, insets.x1 - 1, insets.y1 + 1};
            *static_cast<RectF*>(out) = insets;
            return 0;
        }
        case CTL_BTN_MSG_BOX_METRICS: {
            // The answer is written as three consecutive floats, so the sender's buffer must have
            // room for them.
            auto* box = static_cast<float*>(out);
            box[0] = 32;
            box[1] = 32;
            box[2] = 8;
            return 0;
        }
        default:
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}

uint32_t UiCtlImeCandNextProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiCtlArrowBtnProc(CtlImeCandNextProc, hdr, payload, out);
}

uint32_t UiCtlImeCandPrevProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiCtlArrowBtnProc(CtlImeCandPrevProc, hdr, payload, out);
}

uint32_t UiCtlImeCandItemProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_QUERY:
            static_cast<FrameMsgClassQuery*>(payload)->baseProc = UiCtlSelectableTextProc;
            break;
        case CTL_TEXTSEL_MSG_DRAW_TEXT: {
            // The text too is drawn the way the skin draws numbers, with flag 1.
            FrameMsgHdr asNumber = *hdr;
            asNumber.msgId = CTL_TEXTSEL_MSG_DRAW_NUMBER;
            return UiCtlSelectableTextProc(&asNumber, payload, out);
        }
        default:
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}

uint32_t UiCtlImeCandTextProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiCtlOverProc(hdr, payload, out, CtlTextProc,
                         [](FrameId frameId) { CtlMsgSet75(frameId, 17); });
}

// Labelled edit

namespace {

enum : uint32_t {
    LABELLED_CHILD_EDIT = 0,
    LABELLED_CHILD_LABEL = 1,
};

// Joins an edit and its label into one control. It stores no child ids: Edit() and Label() look
// the children up by code on each use, so they work only once OnCreate has made both.
class CUiLabelledEdit : public UiCtlInstance {
public:
    void OnCreate(void* createParam) override {
        const auto* param = static_cast<const UiLabelledEditCreate*>(createParam);
        // The create parameter is optional. Without it the edit gets no extra styles and the label
        // starts with no text.
        const uint32_t styles = param ? param->editStyles : 0;
        FrameCreate(ThisFrame(), styles | 0x300, LABELLED_CHILD_EDIT, UiCtlEditProc, nullptr,
                    nullptr);
        const FrameId label =
            FrameCreate(ThisFrame(), 0x300, LABELLED_CHILD_LABEL, CtlTextMlProc, nullptr, nullptr);
        FramePushClass(label, UiCtlNoHitProc, 0);
        FrameMsgSend(label, CTLTEXTML_MSG_SET_TEXT_EFFECTS, FrameMsgWord(16), nullptr);
        if (param && param->labelText)
            CtlTextMlSetCodedText(label, param->labelText);
    }
    // Only the edit follows the enabled state; the label is not told.
    void OnEnable(uint32_t enabled) override { FrameEnable(Edit(), enabled); }
    void OnChildNotify(const FrameNotify* notify) override {
        // Passes the edit's notifications on as this control's own, with both values unchanged, so
        // the parent need not know the inner edit. The test relies on the wanted ids lying in one
        // unbroken range.
        if (notify->childCode == LABELLED_CHILD_EDIT &&
            notify->notifyId >= CTL_EDIT_NOTIFY_CHANGED && notify->notifyId <= CTL_EDIT_NOTIFY_TAB)
            FrameMsgNotify(ThisFrame(), notify->notifyId, notify->p1, notify->p2);
    }
    // The label beside the edit, both at their ideal sizes within the rect and centred on each
    // other, half a font height apart.
    void OnResize(FrameMsgLayout* layout) override {
        const float gap = FrameGetFontHeight(ThisFrame()) / 2;
        const Vector2 max = {layout->clientW, layout->clientH};
        // The label is measured first because the edit gets the width that is left. With a client
        // area of 200 by 30, a font height of 12 and a label of 50 by 14, the gap is 6 and the
        // edit is 144 wide. If its ideal height is 20, it sits at 0, 5 and the label at 150, 8.
        const Vector2 label = FrameGetIdealSize(Label(), &max);
        // A label wider than the client area leaves the edit a width of zero instead of a negative
        // one.
        const Vector2 editMax = {std::max(0.0f, layout->clientW - label.x - gap), layout->clientH};
        const Vector2 edit = FrameGetIdealSize(Edit(), &editMax);
        // The edit fills the remaining width whatever its ideal width is; only its ideal height is
        // used.
        const float editWidth = editMax.x;
        const Vector2 editPos = {0, (layout->clientH - edit.y) / 2};
        const Vector2 editSize = {editWidth, edit.y};
        FrameSetRect(Edit(), &editPos, &editSize);
        const Vector2 labelPos = {editWidth + gap, (layout->clientH - label.y) / 2};
        FrameSetRect(Label(), &labelPos, &label);
    }
    // Claims the full width on offer and the height of the taller child, so heights of 20 and 14
    // give 20.
    void OnGetContentSize(const FrameMsgIdealSize* query) override {
        const Vector2 max = {query->availW, query->availH};
        const float h =
            std::max(FrameGetIdealSize(Edit(), &max).y, FrameGetIdealSize(Label(), &max).y);
        *query->size = {query->availW, h};
    }
    FrameId Edit() const { return FrameGetChild(ThisFrame(), LABELLED_CHILD_EDIT); }
    FrameId Label() const { return FrameGetChild(ThisFrame(), LABELLED_CHILD_LABEL); }
};

}   // namespace

uint32_t UiCtlLabelledEditProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_QUERY:
            static_cast<FrameMsgClassQuery*>(payload)->baseProc = CtlDefProc;
            break;
        case UI_LABELLED_EDIT_MSG_LABEL_SIZE: {
            // The instance must already exist, since UiCtlInstanceGet asserts on a missing object.
            // The label is measured without a limit here, unlike in OnResize.
            const FrameId label = UiCtlInstanceGet<CUiLabelledEdit>(hdr)->Label();
            *static_cast<Vector2*>(out) = FrameGetIdealSizeUnbounded(label);
            return 0;
        }
        case UI_LABELLED_EDIT_MSG_SET_LABEL:
            CtlTextMlSetCodedText(UiCtlInstanceGet<CUiLabelledEdit>(hdr)->Label(),
                                  static_cast<const char16_t*>(payload));
            return 0;
        default:
            // Control messages below this control's own ids go to the inner edit, so callers can
            // address the whole as if it were a plain edit. A new message of this control
            // therefore needs an id from UI_LABELLED_EDIT_MSG_LABEL_SIZE upwards or its own case
            // above.
            if (hdr->msgId >= FRAME_MSG_EX && hdr->msgId < UI_LABELLED_EDIT_MSG_LABEL_SIZE)
                return FrameMsgSend(UiCtlInstanceGet<CUiLabelledEdit>(hdr)->Edit(), hdr->msgId,
                                    payload, out);
            break;
    }
    return UiCtlInstanceClassProc<CUiLabelledEdit>(hdr, payload, out);
}
