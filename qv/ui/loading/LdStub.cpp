// Stand-in for the loading screen until it is built: it records its creation and the map-ready
// message. The game it leads to is not built either: it says so in a box, and reading the box
// leaves the game, keeping the login, so that the player is back at character select.
#include "platform/stub/Stub.h"
#include "qv/ui/Ui.h"
#include "qv/ui/dialog/UiError.h"
#include "qv/ui/loading/Ld.h"

namespace {
constexpr uint32_t LD_STUB_BOX = 9;
}   // namespace

uint32_t LdFrameProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE: {
            const auto* param = *static_cast<const LdParam* const*>(payload);
            StubRecordf("LdFrameProc", "create %u %u %u", param ? param->mapId : 0u,
                        param ? param->sameMap : 0u, param ? param->display : 0u);
            UiNotAvailableBoxCreate(hdr->frameId, LD_STUB_BOX);
            return 0;
        }
        case LD_MSG_DONE:
            StubRecord("LdFrameProc(done)");
            return 0;
        default:
            break;
    }
    if (UiNotAvailableBoxRead(hdr, payload, LD_STUB_BOX)) {
        UiMsgLeaveGame leave = {1, 1};
        FrameMsgBroadcast(UI_MSG_LEAVE_GAME, &leave, nullptr);
        return 0;
    }
    return FrameDefProc(hdr, payload, out);
}
