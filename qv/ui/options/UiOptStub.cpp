// Stand-in for the options page not built yet, the graphics page: it records its creation
// (platform/stub/Stub.h) and says inside itself that it is not available yet.
#include "engine/controls/CtlText.h"
#include "engine/text/Text.h"
#include "platform/stub/Stub.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/dialog/UiError.h"
#include "qv/ui/options/UiOptions.h"

static uint32_t UiOptStubPage(const char* name, const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == FRAME_MSG_CREATE) {
        StubRecord(name);
        const FrameId text =
            FrameCreate(hdr->frameId, FRAME_STYLE_FILL_PARENT, 0, UiCtlTextProc, nullptr, nullptr);
        CtlTextSetCodedText(text, TextEncode(UI_STRING_NOT_AVAILABLE));
    }
    return FrameDefProc(hdr, payload, out);
}

uint32_t UiOptGraphicsProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiOptStubPage("UiOptGraphicsProc", hdr, payload, out);
}
