// Stand-in for the HUD calls of the pointer handling: the chat's announce key and the start
// menu's items and shortcuts. Records the calls and answers the least.
#include "platform/stub/Stub.h"
#include "qv/ui/game/GmPointerInt.h"

void StartMenuPlaceShortcut(uint32_t item, FrameId view, uint32_t controlCode, const void*) {
    StubRecordf("StartMenuPlaceShortcut", "%u %u %u", item, view, controlCode);
}

void StartMenuRemoveShortcut(uint32_t item, FrameId view, uint32_t controlCode) {
    StubRecordf("StartMenuRemoveShortcut", "%u %u %u", item, view, controlCode);
}
