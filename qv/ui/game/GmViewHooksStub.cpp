// Stand-ins for the game view's units built beside it: UI messages, keys, pointer and walking.
// They record their calls; the messages answer only the marker focus, which the camera follows.
#include "platform/stub/Stub.h"
#include "qv/ui/Ui.h"
#include "qv/ui/game/GmCam.h"
#include "qv/ui/game/GmViewInt.h"

void GmViewRegisterMessages(FrameId frame) {
    StubRecord("GmViewRegisterMessages");
    FrameMsgRegister(frame, UI_MSG_MARKER_FOCUS);
}

bool GmViewOnMessage(const FrameMsgHdr* hdr, void* payload, void*, uint32_t* result) {
    if (hdr->msgId != UI_MSG_MARKER_FOCUS)
        return false;
    if (payload)
        GmCamSetMarker(*static_cast<const uint32_t*>(payload));
    *result = 0;
    return true;
}

void GmViewRegisterKeys(FrameId) {
    StubRecord("GmViewRegisterKeys");
}

void GmViewKeyDown(FrameId, const FrameMsgKey*) {
    StubRecord("GmViewKeyDown");
}

void GmViewKeyUp(FrameId, const FrameMsgKey*) {
    StubRecord("GmViewKeyUp");
}
