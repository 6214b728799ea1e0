// Stand-in for the character creation frame until it is built: it records its creation.
#include "platform/stub/Stub.h"
#include "qv/ui/game/charcreate/CharCreate.h"

uint32_t UiCharCreateProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == FRAME_MSG_CREATE) {
        const auto* param = *static_cast<const UiCharCreateParam* const*>(payload);
        StubRecordf("UiCharCreateProc", "create %u", param ? param->pvp : 0u);
        return 0;
    }
    return FrameDefProc(hdr, payload, out);
}
