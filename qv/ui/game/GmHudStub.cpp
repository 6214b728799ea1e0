// Stand-ins for the HUD windows of the game view: help guide, mission frames, labels, the match
// frame and the small HUD frames: each records its calls (platform/stub/Stub.h).
#include "qv/ui/game/GmHud.h"

#include "platform/stub/Stub.h"
#include "qv/ui/Ui.h"

uint32_t PerfProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiStandInProc("PerfProc", hdr, payload, out);
}

uint32_t AnnouncementDlgProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiStandInProc("AnnouncementDlgProc", hdr, payload, out);
}

uint32_t FriendsDlgProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiStandInProc("FriendsDlgProc", hdr, payload, out);
}

uint32_t HelpGuideDlgProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiStandInProc("HelpGuideDlgProc", hdr, payload, out);
}

uint32_t SelectMissionDlgProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiStandInProc("SelectMissionDlgProc", hdr, payload, out);
}

uint32_t VoteDlgProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiStandInProc("VoteDlgProc", hdr, payload, out);
}

void MatchCreate(FrameId view) {
    StubRecordf("MatchCreate", "%u", view);
}

void GmFriendAddRecent(uint32_t kind, const char16_t*) {
    StubRecordf("GmFriendAddRecent", "%u", kind);
}
