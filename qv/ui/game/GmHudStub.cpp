// Stand-ins for the HUD windows of the game view: help guide, start menu, mission frames,
// labels, the match frame and the small HUD frames: each records its calls (platform/stub/Stub.h).
#include "qv/ui/game/GmHud.h"

#include "platform/stub/Stub.h"
#include "qv/ui/Ui.h"

// Lets the game view run without its real HUD windows. The window procedures pass their messages
// to UiStandInProc under their own names, and the start menu and friend functions record their
// numeric arguments and do nothing further. The only state is the mask of available start menu
// items, which StartMenuSetAvailableForTest replaces and StartMenuIsItemAvailable reads.
uint32_t StartMenuBarProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiStandInProc("StartMenuBarProc", hdr, payload, out);
}

uint32_t StartMenuIconProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiStandInProc("StartMenuIconProc", hdr, payload, out);
}

uint32_t QuestCompleteProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiStandInProc("QuestCompleteProc", hdr, payload, out);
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

uint32_t SelectMissionDlgProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiStandInProc("SelectMissionDlgProc", hdr, payload, out);
}

uint32_t VoteDlgProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiStandInProc("VoteDlgProc", hdr, payload, out);
}

// Reports 17 for every key, one past the last item that StartMenuIsItemAvailable accepts. The
// cursor is read for the record, so it must not be null, and it is not advanced.
uint32_t StartMenuFindItemByKey(uint32_t keyCommand, uint32_t* cursor) {
    StubRecordf("StartMenuFindItemByKey", "%u %u", keyCommand, *cursor);
    return 17;
}

// 0x1ffff has the low 17 bits set, so items 0 to 16 start out available.
static uint32_t s_startMenuAvailable = 0x1ffff;

uint32_t StartMenuIsItemAvailable(uint32_t item) {
    StubRecordf("StartMenuIsItemAvailable", "%u", item);
    // The bound is tested before the shift, which would be undefined from 32 up. A mask of 0x5
    // makes items 0 and 2 available.
    return item < 17 && (s_startMenuAvailable >> item & 1);
}

// The mask stays until the next call, so a test that narrows it affects those after it unless it
// sets 0x1ffff again.
void StartMenuSetAvailableForTest(uint32_t mask) {
    s_startMenuAvailable = mask;
}

bool StartMenuItemHasShortcut(uint32_t item) {
    StubRecordf("StartMenuItemHasShortcut", "%u", item);
    return false;
}

void GmFriendAddRecent(uint32_t kind, const char16_t*) {
    StubRecordf("GmFriendAddRecent", "%u", kind);
}

void StartMenuBarToggle(FrameId bar) {
    // Records the child code, which does not depend on the frame id handed out in a given run.
    StubRecordf("StartMenuBarToggle", "%u", FrameGetChildCode(bar));
}

void StartMenuPlaceShortcut(uint32_t item, FrameId view, uint32_t controlCode, const void*) {
    StubRecordf("StartMenuPlaceShortcut", "%u %u %u", item, view, controlCode);
}

void StartMenuRemoveShortcut(uint32_t item, FrameId view, uint32_t controlCode) {
    StubRecordf("StartMenuRemoveShortcut", "%u %u %u", item, view, controlCode);
}
