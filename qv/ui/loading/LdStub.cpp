// Stand-in for the loading screen until it is built: it records its creation and the map-ready
// message.
#include "platform/stub/Stub.h"
#include "qv/ui/loading/Ld.h"

uint32_t LdFrameProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE: {
            const auto* param = *static_cast<const LdParam* const*>(payload);
            StubRecordf("LdFrameProc", "create %u %u %u", param ? param->mapId : 0u,
                        param ? param->sameMap : 0u, param ? param->display : 0u);
            return 0;
        }
        case LD_MSG_DONE:
            StubRecord("LdFrameProc(done)");
            return 0;
        default:
            return FrameDefProc(hdr, payload, out);
    }
}
