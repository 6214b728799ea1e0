// qv/ui/game/GmMsgsHud.h: the HUD entries and skill calls the view's message and key handling
// reaches beyond the view itself: the hint and notice queue entries, the NPC dialogue entry and
// the use of a skill bar slot. Game view thread. Not built yet: recording stand-ins
// (GmMsgsHudStub.cpp).
#pragma once
#include <cstdint>

#include "engine/frame/Frame.h"

uint32_t HintProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t NotifyTextProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t NpcDialogueEntryProc(const FrameMsgHdr* hdr, void* payload, void* out);
// Uses the skill of a skill bar slot (< 8) of the controlled character.
void GmSkillUse(uint32_t agent, uint32_t slot);
// Keeps a player's name among the recent players of the friends window (kind 3 party members,
// 4 trade partners).
void GmFriendAddRecent(uint32_t kind, const char16_t* name);
// The hero commander records of the game-UI context (GmContext::heroCommanders).
struct GmHeroCommanderRecord;
// In slot order, from *cursor = 0; null at the end.
const GmHeroCommanderRecord* GmHeroCommanderEnum(uint32_t* cursor);
const GmHeroCommanderRecord* GmHeroCommanderGetBySlot(uint32_t slot);
const GmHeroCommanderRecord* GmHeroCommanderFindByHero(uint32_t hero);
void GmHeroCommanderRemove(uint32_t hero);
// The records follow the party's heroes again.
void GmHeroCommanderRefresh();
// Uses an item on an agent; hands the attribute messages to the skill list control.
void GmItemUseOnAgent(uint32_t item, uint32_t agent);
void GmSkillListOnAttribute(const void* payload);
