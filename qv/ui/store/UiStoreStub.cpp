// Stand-in for the in-game store until it is built: it records its creation.
#include "platform/stub/Stub.h"
#include "qv/ui/store/UiStore.h"

uint32_t UiStoreProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == FRAME_MSG_CREATE) {
        const auto* param = *static_cast<const UiStoreParam* const*>(payload);
        if (param)
            StubRecordf("UiStoreProc", "create %u %u %u", param->a, param->b, param->c);
        else
            StubRecord("UiStoreProc");
        return 0;
    }
    return FrameDefProc(hdr, payload, out);
}
