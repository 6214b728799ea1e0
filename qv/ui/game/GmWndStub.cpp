// Stand-ins for the skill, item and agent windows the game view and the game-UI context use: HUD
// children, floating dialogs and the skill list state: each records its calls
// (platform/stub/Stub.h).
#include "qv/ui/game/GmWnd.h"

#include "platform/stub/Stub.h"
#include "qv/ui/Ui.h"
#include "qv/ui/controls/UiFrameQueue.h"

// Provides bodies for the window procedures and the skill list and hero commander calls without
// building any window. Most procedures hand the message to UiStandInProc under their own name and
// return its result, so the name string is what tells them apart. GmBlurbEntryProc also takes part
// in the frame queue's protocol, and GmConfirmDlgProc records its creation itself and then relies
// on FrameDefProc. The state calls only write to the stub record; nothing is stored between calls,
// so a lookup never reflects an earlier add or remove.
uint32_t GmBundleProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiStandInProc("GmBundleProc", hdr, payload, out);
}

uint32_t GmEffectProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiStandInProc("GmEffectProc", hdr, payload, out);
}

uint32_t GmSkillBarProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiStandInProc("GmSkillBarProc", hdr, payload, out);
}

uint32_t GmSkillMonitorProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiStandInProc("GmSkillMonitorProc", hdr, payload, out);
}

uint32_t GmSkillWarmupProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiStandInProc("GmSkillWarmupProc", hdr, payload, out);
}

uint32_t GmWeaponBarProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiStandInProc("GmWeaponBarProc", hdr, payload, out);
}

uint32_t GmCharActionProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiStandInProc("GmCharActionProc", hdr, payload, out);
}

// The blurb queue's permanent entry has no blurb to show: made the active entry of all queues, it
// gives the place up at the next render (not within the queue's own activation), or the hints,
// notices and NPC lines of the other queues would wait behind it for good.
uint32_t GmBlurbEntryProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    // The two branches are halves of one hand-over: activation only arms a timer with delay 0 and
    // returns to the queue, and the timer message that follows sends the done notification. The
    // timer branch does not ask which timer fired, so another timer on this frame would also
    // report the entry as done.
    if (hdr->msgId == UI_FRAME_QUEUE_ITEM_ACTIVATED)
        FrameSetTimer(hdr->frameId, 0, 0);
    else if (hdr->msgId == FRAME_MSG_TIMER)
        FrameMsgNotify(hdr->frameId, UI_FRAME_QUEUE_NOTIFY_DONE, 0, 0);
    return UiStandInProc("GmBlurbEntryProc", hdr, payload, out);
}

uint32_t AgentCommanderDlgProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiStandInProc("AgentCommanderDlgProc", hdr, payload, out);
}

uint32_t DeckBuilderDlgProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiStandInProc("DeckBuilderDlgProc", hdr, payload, out);
}

uint32_t DyeDlgProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiStandInProc("DyeDlgProc", hdr, payload, out);
}

uint32_t HairStyleDlgProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiStandInProc("HairStyleDlgProc", hdr, payload, out);
}

uint32_t NpcInteractDlgProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiStandInProc("NpcInteractDlgProc", hdr, payload, out);
}

uint32_t MercenaryRosterDlgProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiStandInProc("MercenaryRosterDlgProc", hdr, payload, out);
}

uint32_t PetCommanderDlgProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiStandInProc("PetCommanderDlgProc", hdr, payload, out);
}

uint32_t SkillCaptureDlgProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiStandInProc("SkillCaptureDlgProc", hdr, payload, out);
}

uint32_t SkillPlaceDlgProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiStandInProc("SkillPlaceDlgProc", hdr, payload, out);
}

uint32_t SkillTomeDlgProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiStandInProc("SkillTomeDlgProc", hdr, payload, out);
}

uint32_t TradeDlgProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiStandInProc("TradeDlgProc", hdr, payload, out);
}

uint32_t GmMapWorldProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiStandInProc("GmMapWorldProc", hdr, payload, out);
}

uint32_t GmAnimMonitorProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiStandInProc("GmAnimMonitorProc", hdr, payload, out);
}

uint32_t GmCtlCreditsProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiStandInProc("GmCtlCreditsProc", hdr, payload, out);
}

// Does not go through GmSkillListResetFilters, so one call leaves one entry in the record, under
// this name.
void GmSkillListResetAll() {
    StubRecord("GmSkillListResetAll");
}

void GmSkillListResetFilters() {
    StubRecord("GmSkillListResetFilters");
}

void GmSkillListRefresh() {
    StubRecord("GmSkillListRefresh");
}

uint32_t NpcDialogueEntryProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiStandInProc("NpcDialogueEntryProc", hdr, payload, out);
}

// No hero commanders yet.
const GmHeroCommanderRecord* GmHeroCommanderEnum(uint32_t* cursor) {
    // Reads the cursor without checking it for null and leaves it where it was. A loop that starts
    // at 0 and runs until null makes one call and visits nothing.
    StubRecordf("GmHeroCommanderEnum", "%u", *cursor);
    return nullptr;
}

const GmHeroCommanderRecord* GmHeroCommanderGetBySlot(uint32_t slot) {
    // The slot is not checked against a range: any number is recorded and answered with null.
    StubRecordf("GmHeroCommanderGetBySlot", "%u", slot);
    return nullptr;
}

const GmHeroCommanderRecord* GmHeroCommanderFindByHero(uint32_t hero) {
    StubRecordf("GmHeroCommanderFindByHero", "%u", hero);
    return nullptr;
}

// Only the call is recorded: after adding hero 5, GmHeroCommanderFindByHero(5) still gives null.
void GmHeroCommanderAdd(uint32_t hero) {
    StubRecordf("GmHeroCommanderAdd", "%u", hero);
}

void GmHeroCommanderRemove(uint32_t hero) {
    StubRecordf("GmHeroCommanderRemove", "%u", hero);
}

// Does not refresh the skill list in turn; a caller that wants both has to call GmSkillListRefresh
// itself.
void GmHeroCommanderRefresh() {
    StubRecord("GmHeroCommanderRefresh");
}

// The payload is not read, so the record shows that an attribute message arrived but not what it
// held.
void GmSkillListOnAttribute(const void*) {
    StubRecord("GmSkillListOnAttribute");
}

uint32_t GmConfirmDlgProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    // Unlike the procedures above, this one bypasses UiStandInProc: creation leaves the bare name
    // in the record, and all messages, creation included, get the default handling.
    if (hdr->msgId == FRAME_MSG_CREATE)
        StubRecord("GmConfirmDlgProc");
    return FrameDefProc(hdr, payload, out);
}
