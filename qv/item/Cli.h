// qv/item/Cli.h: the start-up calls of the game-state clients (entry thread, before the entry
// point: the property-slot procedures must be in place before the first property context
// exists), and the lookups that other modules make of them.
#pragma once
#include <cstdint>

// Each registers the create and destroy procedures of its client's property slot
// (PROP_SLOT_ACCOUNT, _GUILD, _ITEM, _MISSION, _PARTY, _TRADE).
void AcctCliRegisterProps();
void GuildCliRegisterProps();
void ItemCliRegisterProps();
void MissionCliRegisterProps();
void PartyCliRegisterProps();
void TradeCliRegisterProps();

// Constructs the friend table empty.
void FriendTableConstruct();

// The guild's mark value (from the guild messages), which the mission client hands to the game
// connection it opens. Main context thread.
uint32_t GuildCliGetMark();
