// Stand-ins for the HUD entries and skill calls of GmMsgsHud.h: they record what reaches them.
#include "qv/ui/game/GmMsgsHud.h"

#include "platform/stub/Stub.h"

static uint32_t GmMsgsHudRecord(const char* name, const FrameMsgHdr* hdr, void* payload,
                                void* out) {
    if (hdr->msgId == FRAME_MSG_CREATE)
        StubRecordf(name, "create %u", FrameGetChildCode(hdr->frameId));
    else if (hdr->msgId >= FRAME_MSG_EX)
        StubRecordf(name, "%u", hdr->msgId);
    return FrameDefProc(hdr, payload, out);
}

uint32_t HintProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return GmMsgsHudRecord("HintProc", hdr, payload, out);
}

uint32_t NotifyTextProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return GmMsgsHudRecord("NotifyTextProc", hdr, payload, out);
}

uint32_t NpcDialogueEntryProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return GmMsgsHudRecord("NpcDialogueEntryProc", hdr, payload, out);
}

void GmSkillUse(uint32_t agent, uint32_t slot) {
    StubRecordf("GmSkillUse", "%u %u", agent, slot);
}

void GmFriendAddRecent(uint32_t kind, const char16_t*) {
    StubRecordf("GmFriendAddRecent", "%u", kind);
}

// No hero commanders yet.
const GmHeroCommander* GmHeroCommanderEnum(uint32_t* cursor) {
    StubRecordf("GmHeroCommanderEnum", "%u", *cursor);
    return nullptr;
}

const GmHeroCommander* GmHeroCommanderGetBySlot(uint32_t slot) {
    StubRecordf("GmHeroCommanderGetBySlot", "%u", slot);
    return nullptr;
}

const GmHeroCommander* GmHeroCommanderFindByHero(uint32_t hero) {
    StubRecordf("GmHeroCommanderFindByHero", "%u", hero);
    return nullptr;
}

void GmHeroCommanderRemove(uint32_t hero) {
    StubRecordf("GmHeroCommanderRemove", "%u", hero);
}

void GmHeroCommanderRefresh() {
    StubRecord("GmHeroCommanderRefresh");
}

void GmItemUseOnAgent(uint32_t item, uint32_t agent) {
    StubRecordf("GmItemUseOnAgent", "%u %u", item, agent);
}

void GmSkillListOnAttribute(const void*) {
    StubRecord("GmSkillListOnAttribute");
}
