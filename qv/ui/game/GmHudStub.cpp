// Stand-ins for the HUD windows of the game view: help guide, start menu, mission frames,
// labels, the match frame and the small HUD frames: each records its calls (platform/stub/Stub.h).
#include "qv/ui/game/GmHud.h"

#include "platform/stub/Stub.h"
#include "qv/ui/Ui.h"

uint32_t GmDamageMonitorProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiStandInProc("GmDamageMonitorProc", hdr, payload, out);
}

// The effects cover the whole view but draw only during a cinematic: no background of their own
// over the world, and the mouse passes through them to the world.
uint32_t GmCinematicEffectsProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == FRAME_MSG_CONTENT_BUILD)
        return 0;
    if (hdr->msgId == FRAME_MSG_CREATE)
        FrameMouseSetFlags(hdr->frameId, 0, uint32_t(-1));
    return UiStandInProc("GmCinematicEffectsProc", hdr, payload, out);
}

uint32_t PerfProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiStandInProc("PerfProc", hdr, payload, out);
}

uint32_t LevelProgressProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiStandInProc("LevelProgressProc", hdr, payload, out);
}

uint32_t MissionProgressProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiStandInProc("MissionProgressProc", hdr, payload, out);
}

uint32_t MissionStatusProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiStandInProc("MissionStatusProc", hdr, payload, out);
}

uint32_t StartMenuBarProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiStandInProc("StartMenuBarProc", hdr, payload, out);
}

uint32_t StartMenuIconProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiStandInProc("StartMenuIconProc", hdr, payload, out);
}

uint32_t QuestCompleteProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiStandInProc("QuestCompleteProc", hdr, payload, out);
}

uint32_t OverlayProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiStandInProc("OverlayProc", hdr, payload, out);
}

uint32_t UnlockBlurbProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiStandInProc("UnlockBlurbProc", hdr, payload, out);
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

void HelpGuideContextCreate() {
    StubRecord("HelpGuideContextCreate");
}

void HelpGuideContextDestroy() {
    StubRecord("HelpGuideContextDestroy");
}

void HelpGuideContextReset() {
    StubRecord("HelpGuideContextReset");
}

void HelpGuideSetMap(uint32_t mapId, uint32_t mapKind) {
    StubRecordf("HelpGuideSetMap", "%u %u", mapId, mapKind);
}

uint32_t StartMenuFindItemByKey(uint32_t keyCommand, uint32_t* cursor) {
    StubRecordf("StartMenuFindItemByKey", "%u %u", keyCommand, *cursor);
    return 17;
}

static uint32_t s_startMenuAvailable = 0x1ffff;

uint32_t StartMenuIsItemAvailable(uint32_t item) {
    StubRecordf("StartMenuIsItemAvailable", "%u", item);
    return item < 17 && (s_startMenuAvailable >> item & 1);
}

void StartMenuSetAvailableForTest(uint32_t mask) {
    s_startMenuAvailable = mask;
}

bool StartMenuItemHasShortcut(uint32_t item) {
    StubRecordf("StartMenuItemHasShortcut", "%u", item);
    return false;
}

void LabelShow(FrameId parent, uint32_t controlCode, const LabelRequest& request) {
    (void)request;
    StubRecordf("LabelShow", "%u %u", parent, controlCode);
}

void LabelShowMapName(FrameId view) {
    StubRecordf("LabelShowMapName", "%u", view);
}

void LabelRemoveAll() {
    StubRecord("LabelRemoveAll");
}

void MatchCreate(FrameId view) {
    StubRecordf("MatchCreate", "%u", view);
}

uint32_t HintProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiStandInProc("HintProc", hdr, payload, out);
}

uint32_t NotifyTextProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiStandInProc("NotifyTextProc", hdr, payload, out);
}

void GmFriendAddRecent(uint32_t kind, const char16_t*) {
    StubRecordf("GmFriendAddRecent", "%u", kind);
}

void StartMenuBarToggle(FrameId bar) {
    StubRecordf("StartMenuBarToggle", "%u", FrameGetChildCode(bar));
}

void StartMenuPlaceShortcut(uint32_t item, FrameId view, uint32_t controlCode, const void*) {
    StubRecordf("StartMenuPlaceShortcut", "%u %u %u", item, view, controlCode);
}

void StartMenuRemoveShortcut(uint32_t item, FrameId view, uint32_t controlCode) {
    StubRecordf("StartMenuRemoveShortcut", "%u %u %u", item, view, controlCode);
}
