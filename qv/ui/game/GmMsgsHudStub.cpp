// Stand-ins for the HUD entries and skill calls of GmMsgsHud.h: they record what reaches them.
#include "qv/ui/game/GmMsgsHud.h"

#include "platform/stub/Stub.h"
#include "qv/ui/Ui.h"

// Satisfies the HUD header with bodies that only record. The three frame procedures pass their
// message on to UiStandInProc under their own name and return its result; the plain functions
// write their integer arguments to the stub record and keep no state. Hero commander lookups
// answer null.
uint32_t HintProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiStandInProc("HintProc", hdr, payload, out);
}

uint32_t NotifyTextProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiStandInProc("NotifyTextProc", hdr, payload, out);
}

uint32_t NpcDialogueEntryProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiStandInProc("NpcDialogueEntryProc", hdr, payload, out);
}

void GmSkillUse(uint32_t agent, uint32_t slot) {
    StubRecordf("GmSkillUse", "%u %u", agent, slot);
}

// Only the kind reaches the record; the name is neither read nor kept.
void GmFriendAddRecent(uint32_t kind, const char16_t*) {
    StubRecordf("GmFriendAddRecent", "%u", kind);
}

// No hero commanders yet.
const GmHeroCommanderRecord* GmHeroCommanderEnum(uint32_t* cursor) {
    // The cursor is read but not advanced, so it must point to a value; an enumeration from 0 ends
    // at its first call.
    StubRecordf("GmHeroCommanderEnum", "%u", *cursor);
    return nullptr;
}

const GmHeroCommanderRecord* GmHeroCommanderGetBySlot(uint32_t slot) {
    StubRecordf("GmHeroCommanderGetBySlot", "%u", slot);
    return nullptr;
}

const GmHeroCommanderRecord* GmHeroCommanderFindByHero(uint32_t hero) {
    StubRecordf("GmHeroCommanderFindByHero", "%u", hero);
    return nullptr;
}

void GmHeroCommanderRemove(uint32_t hero) {
    StubRecordf("GmHeroCommanderRemove", "%u", hero);
}

void GmHeroCommanderRefresh() {
    StubRecord("GmHeroCommanderRefresh");
}

// The item comes first in the record: item 7 on agent 3 gives "7 3".
void GmItemUseOnAgent(uint32_t item, uint32_t agent) {
    StubRecordf("GmItemUseOnAgent", "%u %u", item, agent);
}

void GmSkillListOnAttribute(const void*) {
    StubRecord("GmSkillListOnAttribute");
}
