// Stand-ins for the game view's units built beside it: UI messages, keys, pointer and walking.
// They record their calls; the messages answer only the focus agent and marker, which the camera
// follows.
#include "platform/stub/Stub.h"
#include "qv/ui/Ui.h"
#include "qv/ui/game/GmCam.h"
#include "qv/ui/game/GmViewHeroes.h"
#include "qv/ui/game/GmViewInt.h"

namespace {
// The agent views' focus agent changed (by value).
constexpr uint32_t GM_MSG_FOCUS_AGENT = 0x10000022;
}   // namespace

void GmViewRegisterMessages(FrameId frame) {
    StubRecord("GmViewRegisterMessages");
    FrameMsgRegister(frame, GM_MSG_FOCUS_AGENT);
    FrameMsgRegister(frame, UI_MSG_MARKER_FOCUS);
}

bool GmViewOnMessage(const FrameMsgHdr* hdr, void* payload, void*, uint32_t* result) {
    if (hdr->msgId == GM_MSG_FOCUS_AGENT)
        GmCamSetAgent(FrameMsgValue(payload));
    else if (hdr->msgId != UI_MSG_MARKER_FOCUS)
        return false;
    else if (payload)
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

void GmViewHeroActivated(uint32_t hero, uint32_t agent) {
    StubRecordf("GmViewHeroActivated", "%u %u", hero, agent);
}
