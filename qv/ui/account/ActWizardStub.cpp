// Stand-ins for the account creation wizard, the account edit and the concise skill text offer
// until they are built: each records its creation and answers nothing.
#include "platform/stub/Stub.h"
#include "qv/ui/account/ActWizard.h"

static uint32_t ActWizardStubProc(const char* name, const FrameMsgHdr* hdr, void* payload,
                                  void* out) {
    if (hdr->msgId == FRAME_MSG_CREATE) {
        StubRecordf(name, "create %s", *static_cast<void* const*>(payload) ? "param" : "null");
        return 0;
    }
    return FrameDefProc(hdr, payload, out);
}

uint32_t UiAccountCreateProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return ActWizardStubProc("UiAccountCreateProc", hdr, payload, out);
}

uint32_t UiAccountEditProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return ActWizardStubProc("UiAccountEditProc", hdr, payload, out);
}

uint32_t UiConciseTextOfferProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return ActWizardStubProc("UiConciseTextOfferProc", hdr, payload, out);
}
