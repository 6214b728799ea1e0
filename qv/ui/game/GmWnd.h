// qv/ui/game/GmWnd.h: the skill, item and agent windows the game view and the game-UI context use:
// HUD children, floating dialogs, the skill image icon cache and the skill list state. Game view
// thread. Not built yet: recording stand-ins (GmWndStub.cpp).
#pragma once
#include <cstdint>

#include "engine/frame/Frame.h"

uint32_t GmBundleProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t GmEffectProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t GmSkillBarProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t GmSkillMonitorProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t GmSkillWarmupProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t GmAgentStatusProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t GmAgentSelectionProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t GmWeaponBarProc(const FrameMsgHdr* hdr, void* payload, void* out);
// The selection highlight behind a list entry: control message 70 {flag} the mouse-over state,
// 71 {flag} the selected state.
uint32_t GmCtlSelectionProc(const FrameMsgHdr* hdr, void* payload, void* out);
// The character action button: create parameter GmCharActionCreate; the player picks one of the
// offered actions, which the parent hears as notification 9 with the action number.
struct GmCharActionCreate {
    uint32_t actions;   // bit n offers action n (six actions)
    const char16_t* name;
};
uint32_t GmCharActionProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t GmBlurbEntryProc(const FrameMsgHdr* hdr, void* payload, void* out);
// The figure control: a composite model, or with doll messages 79 and 80 a team's tabard in its
// colour; style 0x1000 gives it a background.
uint32_t GmDollProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t AgentCommanderDlgProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t DeckBuilderDlgProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t DyeDlgProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t HairStyleDlgProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t NpcInteractDlgProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t MercenaryRosterDlgProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t PetCommanderDlgProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t SkillCaptureDlgProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t SkillPlaceDlgProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t SkillTomeDlgProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t TradeDlgProc(const FrameMsgHdr* hdr, void* payload, void* out);
// The entry of the NPC dialogue queues.
uint32_t NpcDialogueEntryProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t GmMapWorldProc(const FrameMsgHdr* hdr, void* payload, void* out);
// The animation monitor ("AnimMonitor", a developer's window of the agents' animations) and the
// credits of a chapter: a dialog with style 0x1000, else a roll; message 70 fills it with a
// chapter.
uint32_t GmAnimMonitorProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t GmCtlCreditsProc(const FrameMsgHdr* hdr, void* payload, void* out);

void GmCtlSkImageCacheAcquire();
void GmCtlSkImageCacheRelease();
void GmCtlSkImageCacheTrim();
void GmCtlSkImageCachePreload(uint32_t count, const uint32_t* fileIds);
void GmSkillListResetAll();
void GmSkillListResetFilters();
// The skill list follows a change of the party's heroes.
void GmSkillListRefresh();
// Uses the skill of a skill bar slot (< 8) of the controlled character (agent 0, or another than
// the controlled one, does nothing): GmSkillUseHotkey with the result dropped.
void GmSkillUse(uint32_t agent, uint32_t slot);
// Uses the skill in the controlled agent's hotkey slot (< 8) on the target it suits, telling the
// party when the call key is held; the character client's result, 0 for an empty slot.
uint32_t GmSkillUseHotkey(uint32_t agentId, uint32_t hotkeyIndex);
// The hero commander records of the game-UI context (GmContext::heroCommanders), in slot order
// from *cursor = 0 (null at the end), by slot or by hero; one goes, or all follow the party's
// heroes again.
struct GmHeroCommanderRecord;
const GmHeroCommanderRecord* GmHeroCommanderEnum(uint32_t* cursor);
const GmHeroCommanderRecord* GmHeroCommanderGetBySlot(uint32_t slot);
const GmHeroCommanderRecord* GmHeroCommanderFindByHero(uint32_t hero);
void GmHeroCommanderAdd(uint32_t hero);
void GmHeroCommanderRemove(uint32_t hero);
void GmHeroCommanderRefresh();
// Uses an item on an agent; hands the attribute messages to the skill list control.
void GmItemUseOnAgent(uint32_t item, uint32_t agent);
void GmSkillListOnAttribute(const void* payload);
// The default world action on an agent and its execution, an item's move, and the confirmation
// and stack split prompts.
uint32_t GmCoreActionGetDefault(uint32_t agent);
void GmCoreActionDo(uint32_t action, uint32_t agent, bool singleClick);
void GmItemMove(uint32_t item, uint32_t quantity, uint32_t bag, uint32_t slot);
uint32_t GmConfirmDlgProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t GmItemSplitProc(const FrameMsgHdr* hdr, void* payload, void* out);
// A skill's description as coded text.
const char16_t* GmSkillGetDescription(uint32_t skill);
