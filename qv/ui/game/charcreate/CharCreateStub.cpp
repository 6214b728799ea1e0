// Stand-in for the character creation frame until it is built: it records its creation and says
// in a box that creation is not available yet. Reading the box cancels, as the frame's Cancel
// button will: the Game frame leaves the game that creation entered and, asking who cancelled,
// returns to the page the player came from.
#include "platform/stub/Stub.h"
#include "qv/ui/Ui.h"
#include "qv/ui/dialog/UiError.h"
#include "qv/ui/game/charcreate/CharCreate.h"

namespace {
constexpr uint32_t CHAR_CREATE_STUB_BOX = 17;
}   // namespace

uint32_t UiCharCreateProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    const FrameId frame = hdr->frameId;
    if (hdr->msgId == FRAME_MSG_CREATE) {
        const auto* param = *static_cast<const UiCharCreateParam* const*>(payload);
        StubRecordf("UiCharCreateProc", "create %u", param ? param->pvp : 0u);
        FrameSetUserData(frame, 0);
        FrameMsgRegister(frame, UI_MSG_GAME_LEAVE_QUERY);
        UiNotAvailableBoxCreate(frame, CHAR_CREATE_STUB_BOX);
        return 0;
    }
    if (hdr->msgId == UI_MSG_GAME_LEAVE_QUERY) {
        if (out)
            *static_cast<uint32_t*>(out) = uint32_t(FrameGetUserData(frame));
        return 0;
    }
    if (UiNotAvailableBoxRead(hdr, payload, CHAR_CREATE_STUB_BOX)) {
        FrameSetUserData(frame, 1);   // cancelled
        FrameMsgNotify(frame, CHAR_CREATE_NOTIFY_CANCELLED, 0, 0);
        return 0;
    }
    return FrameDefProc(hdr, payload, out);
}
