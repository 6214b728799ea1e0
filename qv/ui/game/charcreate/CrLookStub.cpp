// Stand-ins for the creation screen's appearance group, equipment colour pages and preview doll
// until they are built: empty frames that record their creation.
#include "platform/stub/Stub.h"
#include "qv/ui/game/charcreate/CharCreate.h"

namespace {

uint32_t CrLookStandIn(const char* name, const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == FRAME_MSG_CREATE)
        StubRecordf(name, "create");
    return FrameDefProc(hdr, payload, out);
}

}   // namespace

uint32_t CrAppearanceProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return CrLookStandIn("CrAppearanceProc", hdr, payload, out);
}

uint32_t CrItemColorProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return CrLookStandIn("CrItemColorProc", hdr, payload, out);
}

uint32_t CrAppearanceDollProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return CrLookStandIn("CrAppearanceDollProc", hdr, payload, out);
}
