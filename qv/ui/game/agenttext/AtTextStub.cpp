// Stand-ins for the floating texts and name markers over agents: they record their creation and
// the messages they receive, and answer like plain frames.
#include "qv/ui/game/agenttext/AtText.h"

#include "platform/stub/Stub.h"

static uint32_t AtTextRecord(const char* name, const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == FRAME_MSG_CREATE)
        StubRecordf(name, "create %u", FrameGetChildCode(hdr->frameId));
    else if (hdr->msgId >= FRAME_MSG_EX)
        StubRecordf(name, "%u", hdr->msgId);
    return FrameDefProc(hdr, payload, out);
}

uint32_t AtFloatProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return AtTextRecord("AtFloatProc", hdr, payload, out);
}

uint32_t AtModelNumberProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return AtTextRecord("AtModelNumberProc", hdr, payload, out);
}

uint32_t AtModelTextProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return AtTextRecord("AtModelTextProc", hdr, payload, out);
}

uint32_t AtNameProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return AtTextRecord("AtNameProc", hdr, payload, out);
}
