// Stand-ins for the HUD windows of the game view: help guide, mission frames, labels, the match
// frame and the small HUD frames: each records its calls (platform/stub/Stub.h).
#include "qv/ui/game/GmHud.h"

#include "platform/stub/Stub.h"
#include "qv/ui/Ui.h"

uint32_t PerfProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiStandInProc("PerfProc", hdr, payload, out);
}

uint32_t HelpGuideDlgProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiStandInProc("HelpGuideDlgProc", hdr, payload, out);
}

void MatchCreate(FrameId view) {
    StubRecordf("MatchCreate", "%u", view);
}
