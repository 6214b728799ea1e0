// The procedure behind the stand-ins of windows not built yet (platform/stub/Stub.h).
#include "platform/stub/Stub.h"
#include "qv/ui/Ui.h"

// Records the window's creation and the control messages it gets.
uint32_t UiStandInProc(const char* name, const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == FRAME_MSG_CREATE)
        StubRecordf(name, "create %u", FrameGetChildCode(hdr->frameId));
    else if (hdr->msgId >= FRAME_MSG_EX && hdr->msgId < 0x10000000)
        StubRecordf(name, "%u", hdr->msgId);
    return FrameDefProc(hdr, payload, out);
}
