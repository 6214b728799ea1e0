// The re-authentication panel: the button stays disabled while its login dialog is open.
#include "qv/ui/dialog/UiReauth.h"

#include "engine/controls/Ctl.h"
#include "engine/controls/CtlBtn.h"
#include "engine/controls/CtlText.h"
#include "engine/text/Text.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/controls/UiCtlInstance.h"
#include "qv/ui/dialog/UiError.h"

namespace {

constexpr uint32_t TEXT_REAUTH_BUTTON = 485;
constexpr uint32_t TEXT_REAUTH_EXPLAIN = 484;

// Keeps no state of its own: whether a login is running is read from the presence of the dialog
// child.
class CUiReauthPanel : public UiCtlInstance {
public:
    void OnCreate(void*) override {
        const FrameId frameId = ThisFrame();
        FrameCreate(frameId, 0x324000, UI_REAUTH_CHILD_BUTTON, UiCtlBtnProc,
                    const_cast<char16_t*>(TextEncode(TEXT_REAUTH_BUTTON)), nullptr);
        FrameCreate(frameId, 0x24000, UI_REAUTH_CHILD_TEXT, CtlTextProc,
                    const_cast<char16_t*>(TextEncode(TEXT_REAUTH_EXPLAIN)), nullptr);
    }

    void OnChildNotify(const FrameNotify* notify) override {
        const FrameId button = FrameGetChild(ThisFrame(), UI_REAUTH_CHILD_BUTTON);
        if (notify->childCode == UI_REAUTH_CHILD_BUTTON &&
            notify->notifyId == CTL_BTN_NOTIFY_CLICKED) {
            // A click that still arrives while the box exists is ignored, so two boxes never share
            // this child code.
            if (FrameGetChild(ThisFrame(), UI_REAUTH_CHILD_DIALOG))
                return;
            FrameEnable(button, 0);
            // The box reports its outcome under this child code, which brings control back to the
            // branch below. It notifies before it destroys itself, so the dialog child still
            // exists while the button is enabled again.
            UiErrorReauthBoxCreate(ThisFrame(), UI_REAUTH_CHILD_DIALOG);
        } else if (notify->childCode == UI_REAUTH_CHILD_DIALOG &&
                   (notify->notifyId == UI_ERRORBOX_NOTIFY_CLOSED ||
                    notify->notifyId == UI_ERRORBOX_NOTIFY_AGAIN)) {
            // The box closes itself either way; a login that did not help may be tried again.
            FrameEnable(button, 1);
        }
    }

    // Places the children by fractions of the client area. At 1000 by 400 the text starts at (125,
    // 180), measures 750 by 200 and ends at 380.
    void OnResize(FrameMsgLayout* layout) override {
        const float w = layout->clientW;
        const float h = layout->clientH;
        if (const FrameId text = FrameGetChild(ThisFrame(), UI_REAUTH_CHILD_TEXT)) {
            const Vector2 pos = {0.125f * w, 0.45f * h};
            const Vector2 size = {0.75f * w, 0.5f * h};
            FrameSetRect(text, &pos, &size);
        }
        if (const FrameId button = FrameGetChild(ThisFrame(), UI_REAUTH_CHILD_BUTTON)) {
            const Vector2 max = {w, h};
            // The button keeps its ideal size and is centred: 200 wide in a panel of 1000, it
            // starts at 400.
            const Vector2 size = FrameGetIdealSize(button, &max);
            const Vector2 pos = {(w - size.x) / 2, 0.25f * h};
            FrameSetRect(button, &pos, &size);
        }
    }
};

}   // namespace

// Names CtlDefProc as the base class on the class query, then passes every message, that query
// included, to the instance handler.
uint32_t UiReauthPanelProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == FRAME_MSG_CLASS_QUERY)
        static_cast<FrameMsgClassQuery*>(payload)->baseProc = CtlDefProc;
    return UiCtlInstanceClassProc<CUiReauthPanel>(hdr, payload, out);
}
