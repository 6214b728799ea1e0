// Stand-ins for the account creation wizard, the account edit and the concise skill text offer
// until they are built: each records its creation. The wizard and the edit, which the login
// screen and character select open, say in a box that they are not available yet and close when
// it is read, so that the Game frame shows the screen they came from again; the offer answers
// nothing.
#include "platform/stub/Stub.h"
#include "qv/ui/account/ActWizard.h"
#include "qv/ui/dialog/UiError.h"

namespace {

constexpr uint32_t ACT_WIZARD_STUB_BOX = 18;   // the wizard's own message box child
constexpr float ACT_WIZARD_STUB_FADE_SECONDS = 0.25f;

void ActWizardStubRecord(const char* name, void* payload) {
    StubRecordf(name, "create %s", *static_cast<void* const*>(payload) ? "param" : "null");
}

uint32_t ActWizardStubScreenProc(const char* name, const FrameMsgHdr* hdr, void* payload,
                                 void* out) {
    const FrameId frame = hdr->frameId;
    if (hdr->msgId == FRAME_MSG_CLASS_QUERY) {
        // The screen covers the Game frame, so that the box it holds shows in the middle.
        *static_cast<FrameMsgClassQuery*>(payload)->styles |= FRAME_STYLE_FILL_PARENT;
        return 0;
    }
    if (hdr->msgId == FRAME_MSG_CREATE) {
        ActWizardStubRecord(name, payload);
        UiNotAvailableBoxCreate(frame, ACT_WIZARD_STUB_BOX);
        return 0;
    }
    if (UiNotAvailableBoxRead(hdr, payload, ACT_WIZARD_STUB_BOX)) {
        // Closing as the built screens close: a fade that ends in the frame's destruction.
        FrameFade(frame, 1, 0, ACT_WIZARD_STUB_FADE_SECONDS, FRAME_FADE_DESTROY_AT_END);
        FrameMsgNotify(frame, ACT_WIZARD_NOTIFY_CLOSED, 0, 0);
        return 0;
    }
    return FrameDefProc(hdr, payload, out);
}

}   // namespace

uint32_t UiAccountCreateProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return ActWizardStubScreenProc("UiAccountCreateProc", hdr, payload, out);
}

uint32_t UiAccountEditProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return ActWizardStubScreenProc("UiAccountEditProc", hdr, payload, out);
}

uint32_t UiConciseTextOfferProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == FRAME_MSG_CREATE) {
        ActWizardStubRecord("UiConciseTextOfferProc", payload);
        return 0;
    }
    return FrameDefProc(hdr, payload, out);
}
