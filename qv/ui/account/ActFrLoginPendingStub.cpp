// Stand-ins for what the login screen opens or calls before its owners provide it: the dialogs
// that may follow a login, the message of the day, the shell's toggle, fade, URL link and link
// art classes, and the friend client's reset. Each records its creation or call.
#include "engine/controls/Ctl.h"
#include "engine/controls/CtlBtn.h"
#include "platform/stub/Stub.h"
#include "qv/ui/account/ActDlg.h"
#include "qv/ui/account/ActFrLoginPending.h"
#include "qv/ui/controls/UiCtl.h"

// An empty dialog that records its creation with its create parameter as a word.
static uint32_t ActPendingDialog(const char* name, const FrameMsgHdr* hdr, void* payload,
                                 void* out) {
    if (hdr->msgId == FRAME_MSG_CLASS_QUERY)
        static_cast<FrameMsgClassQuery*>(payload)->baseProc = CtlDefDlgProc;
    else if (hdr->msgId == FRAME_MSG_CREATE)
        StubRecordf(name, "%zu",
                    size_t(reinterpret_cast<uintptr_t>(*static_cast<void**>(payload))));
    return FrameMsgCallBase(hdr, payload, out);
}

uint32_t ActDlgEulaProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return ActPendingDialog("ActDlgEulaProc", hdr, payload, out);
}
uint32_t ActMotdProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return ActPendingDialog("ActMotdProc", hdr, payload, out);
}
// Records the three challenge cells it was given.
uint32_t ActDlgMatrixCardProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == FRAME_MSG_CREATE) {
        const auto* cells = static_cast<const uint32_t*>(*static_cast<void**>(payload));
        if (cells)
            StubRecordf("ActDlgMatrixCardProc", "%u,%u,%u", cells[0], cells[1], cells[2]);
        else
            StubRecord("ActDlgMatrixCardProc");
        return FrameMsgCallBase(hdr, payload, out);
    }
    return ActPendingDialog("ActDlgMatrixCardProc", hdr, payload, out);
}
uint32_t ActDlgSecondaryAuthProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return ActPendingDialog("ActDlgSecondaryAuthProc", hdr, payload, out);
}
uint32_t ActDlgChooseAccountProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return ActPendingDialog("ActDlgChooseAccountProc", hdr, payload, out);
}
uint32_t ActDlgValidationErrorProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return ActPendingDialog("ActDlgValidationErrorProc", hdr, payload, out);
}
uint32_t ActDlgChangeEmailProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return ActPendingDialog("ActDlgChangeEmailProc", hdr, payload, out);
}

uint32_t UiCtlHideUiProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == FRAME_MSG_CLASS_QUERY) {
        auto* query = static_cast<FrameMsgClassQuery*>(payload);
        query->baseProc = UiCtlBtnProc;
        *query->styles |= CTL_BTN_STYLE_TOGGLE;
    } else if (hdr->msgId == FRAME_MSG_CREATE) {
        StubRecord("UiCtlHideUiProc");
    }
    return FrameMsgCallBase(hdr, payload, out);
}

uint32_t UiCtlFocusFadeProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return FrameMsgCallBase(hdr, payload, out);
}

uint32_t UiCtlUrlProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == FRAME_MSG_CLASS_QUERY)
        static_cast<FrameMsgClassQuery*>(payload)->baseProc = CtlDefProc;
    else if (hdr->msgId == FRAME_MSG_CREATE)
        StubRecordf("UiCtlUrlProc", "%zu",
                    size_t(reinterpret_cast<uintptr_t>(*static_cast<void**>(payload))));
    return FrameMsgCallBase(hdr, payload, out);
}

uint32_t UiCtlLinkArtProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return FrameMsgCallBase(hdr, payload, out);
}

void FriendCliReset() {
    StubRecord("FriendCliReset");
}
