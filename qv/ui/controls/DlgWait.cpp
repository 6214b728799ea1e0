/*
 * Three small frame procedures that wait for time, a slow request or a key. The countdown is an
 * object whose only clock is the timer code, so nothing counts until DlgTimeoutStart sets the
 * first timer; at zero it notifies the parent and then destroys its own frame. The network-wait
 * dialog keeps no object: creation sets one timer and its firing reveals the frame. The key edit
 * sits on the engine's edit control, registers extra keys while it has the focus, and shows a
 * captured key by having its name decoded and handed back to it as a message.
 */
#include "qv/ui/controls/DlgWait.h"

#include <cmath>
#include <iterator>
#include <string>

#include "base/rtl/Assert.h"
#include "engine/controls/Ctl.h"
#include "engine/controls/CtlEdit.h"
#include "engine/dialog/DlgMsg.h"
#include "engine/frame/FrameText.h"
#include "engine/text/Text.h"
#include "qv/const/ConstKey.h"
#include "qv/param/Param.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/controls/UiCtlInstance.h"

// Timeout dialog

class CDlgTimeout : public UiCtlInstance {
public:
    void OnCreate(void* createParam) override {
        const auto* text = static_cast<const char16_t*>(createParam);
        ASSERT(text);
        // The length includes the terminating words, so m_text can later be nested in another
        // coded text as it stands.
        m_text.assign(text, TextCodedWords(text));
        FramePushClass(ThisFrame(), UiCtlDlgProc, 0);
    }

    // The count travels in the timer code: each firing shows what is left and sets the next one.
    void OnTimer(const FrameMsgTimer* timer) override {
        const uint32_t remaining = timer->code;
        // Rounds the real time passed to whole seconds, so a late firing catches up: code 10 after
        // 2.6 s spends 3 and leaves 7. The minimum keeps the unsigned subtraction from wrapping:
        // code 2 after 5 s spends 2 and leaves 0.
        const uint32_t spent = std::min(uint32_t(std::lround(timer->elapsed)), remaining);
        const uint32_t left = remaining - spent;
        const FrameId frameId = ThisFrame();
        CtlMsgSet72(frameId, TextEncodeParams(DLG_TIMEOUT_TEXT, 10, m_text.c_str(), 1, left, 0));
        if (left) {
            FrameSetTimer(frameId, left, 1.0f);
            return;
        }
        FrameMsgNotify(frameId, DLG_TIMEOUT_NOTIFY_EXPIRED, 0, 0);
        // The parent may have closed it already; this object dies with the frame.
        if (FrameIsValid(frameId) && !FrameIsDestroying(frameId))
            FrameDestroy(frameId);
    }

private:
    std::u16string m_text;   // coded, with its terminating words
};

uint32_t DlgTimeoutProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    // Only adds the two button styles; the query still goes on to the instance class below.
    if (hdr->msgId == FRAME_MSG_CLASS_QUERY)
        UiCtlDlgMsgClassQuery(static_cast<FrameMsgClassQuery*>(payload),
                              DLG_MSG_STYLE_BTN_4 | DLG_MSG_STYLE_BTN_6);
    return UiCtlInstanceClassProc<CDlgTimeout>(hdr, payload, out);
}

void DlgTimeoutStart(FrameId dialog, uint32_t seconds) {
    // No delay, so the full count is shown at once and not after the first second. The seconds
    // travel as the timer code; 0 expires on the first firing.
    FrameSetTimer(dialog, seconds, 0.0f);
}

// Network-wait dialog

uint32_t DlgNetCancelProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_QUERY:
            UiCtlDlgMsgClassQuery(
                static_cast<FrameMsgClassQuery*>(payload),
                DLG_MSG_STYLE_KEEP_OPEN | DLG_MSG_STYLE_BTN_2 | FRAME_STYLE_HIDDEN);
            break;
        case FRAME_MSG_CREATE: {
            const FrameId frameId = hdr->frameId;
            static constexpr UiCtlDlgMsgButton s_buttons[] = {
                {DLG_MSG_MSG_SET_BTN_2, DLG_NET_CANCEL_BUTTON}};
            UiCtlDlgMsgCreate(frameId, s_buttons, std::size(s_buttons),
                              TextEncode(DLG_NET_CANCEL_TEXT));
            // With the flag the timer still runs, only with no delay, so both cases reveal the
            // dialog through the same timer message.
            const bool atOnce = ParamGetFlag(DLG_NET_CANCEL_PARAM_FLAG) != 0;
            FrameSetTimer(frameId, 0, atOnce ? 0.0f : DLG_NET_CANCEL_DELAY);
            return 0;
        }
        case FRAME_MSG_TIMER:
            ASSERT_TEXT(static_cast<const FrameMsgTimer*>(payload)->code == 0,
                        "((FrameMsgTimer const *)msg)->code == 0");
            // Shown before it takes the key focus, since it was created hidden.
            FrameShow(hdr->frameId, 1);
            FrameKeySetFocus(hdr->frameId);
            return 0;
        default:
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}

// Key-capture edit

static constexpr uint32_t DLG_KEY_IGNORED = 116;
static constexpr uint32_t DLG_KEY_CLEAR = 18;
static constexpr uint32_t DLG_KEY_FIRST_FUNCTION = 32;   // F1 to F12 would go to their hotkeys
static constexpr uint32_t DLG_KEY_LAST_FUNCTION = 43;

static bool DlgKeyCaptureHasText(FrameId frameId) {
    return CtlMsgQuery72(frameId) != 0;
}

// Unregistering must name the same keys with the same precedence and modifier arguments as
// registering, so change both halves together.
static void DlgKeyCaptureRegister(FrameId frameId, bool focused) {
    if (focused) {
        FrameKeyRegister(frameId, UI_DLG_CANCEL_KEY, FRAME_KEY_PRECEDENCE);
        for (uint32_t key = DLG_KEY_FIRST_FUNCTION; key <= DLG_KEY_LAST_FUNCTION; ++key)
            FrameKeyRegister(frameId, key, FRAME_KEY_ANY_MODIFIERS);
        return;
    }
    FrameKeyUnregister(frameId, UI_DLG_CANCEL_KEY, FRAME_KEY_PRECEDENCE);
    for (uint32_t key = DLG_KEY_FIRST_FUNCTION; key <= DLG_KEY_LAST_FUNCTION; ++key)
        FrameKeyUnregister(frameId, key, FRAME_KEY_ANY_MODIFIERS);
}

// Whether the edit handles the key as usual: Tab and the editing keys while it holds text.
static bool DlgKeyCaptureEdits(FrameId frameId, uint32_t key) {
    // In an empty edit these keys are not editing keys but are captured like others: key 9 with no
    // text is reported to the parent as 9.
    return (key == 9 || key == 20 || key == 22) && DlgKeyCaptureHasText(frameId);
}

uint32_t DlgKeyCaptureProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    const FrameId frameId = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_QUERY:
            static_cast<FrameMsgClassQuery*>(payload)->baseProc = CtlEditProc;
            break;
        case FRAME_MSG_FOCUS:
            DlgKeyCaptureRegister(frameId, FrameMsgValue(payload) != 0);
            break;
        // Typed characters are swallowed, otherwise the letter would be inserted beside the key's
        // name.
        case FRAME_MSG_CHAR:
            return 0;
        // Takes the decoded name of the captured key and makes it the edit's whole text.
        case FRAME_MSG_TEXT_DECODED: {
            const auto* decoded = static_cast<const FrameMsgTextDecoded*>(payload);
            CtlMsgSet78(frameId, decoded->text);
            return 0;
        }
        case FRAME_MSG_KEY_DOWN: {
            const uint32_t key = static_cast<const FrameMsgKey*>(payload)->token;
            if (key == DLG_KEY_IGNORED)
                return 0;
            if (DlgKeyCaptureEdits(frameId, key))
                break;
            // Clears only when there is something to clear; in an empty edit key 18 falls through
            // and is captured itself.
            if (key == DLG_KEY_CLEAR && DlgKeyCaptureHasText(frameId)) {
                CtlMsgSet78(frameId, u"");
                FrameMsgNotify(frameId, DLG_KEY_CAPTURE_NOTIFY, DLG_KEY_CAPTURE_CLEARED, 0);
                return 1;
            }
            FrameDecodeText(frameId, ConstKeyGetNameText(key), 0);
            // The frame is checked again after the decode call, so no notification is sent from a
            // frame that has gone.
            if (FrameIsValid(frameId))
                FrameMsgNotify(frameId, DLG_KEY_CAPTURE_NOTIFY, key, 0);
            return 1;
        }
        default:
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}
