// Stand-in for the skill, item and agent windows the pointer handling calls: the default world
// action and its execution, the item move, and the gold and stack split prompts. Records the
// calls and answers the least.
#include "platform/stub/Stub.h"
#include "qv/ui/game/GmPointerInt.h"

uint32_t GmCoreActionGetDefault(uint32_t agent) {
    StubRecordf("GmCoreActionGetDefault", "%u", agent);
    return 6;
}

void GmCoreActionDo(uint32_t action, uint32_t agent, bool singleClick) {
    StubRecordf("GmCoreActionDo", "%u %u %d", action, agent, singleClick ? 1 : 0);
}

void GmItemMove(uint32_t item, uint32_t quantity, uint32_t bag, uint32_t slot) {
    StubRecordf("GmItemMove", "%u %u %u %u", item, quantity, bag, slot);
}

uint32_t GmConfirmDlgProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == FRAME_MSG_CREATE)
        StubRecord("GmConfirmDlgProc");
    return FrameDefProc(hdr, payload, out);
}

uint32_t GmItemSplitProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == FRAME_MSG_CREATE)
        StubRecord("GmItemSplitProc");
    return FrameDefProc(hdr, payload, out);
}
