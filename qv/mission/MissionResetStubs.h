// qv/mission/MissionResetStubs.h: stand-ins for what the mission client calls in modules that do
// not exist yet: the other client modules' resets and guild hooks, the mission constant row, and
// the map, agent-view and item hooks of the map messages. Each records its call (Stub.h) and does
// nothing else; delete each one when its module lands. Main event context thread.
#pragma once
#include <cstdint>

// ---- Resets of the leave sequence, one per client module not built yet ----
void AccountCliReset();
void CineCliReset();
void CommCliClear();
void PartyCliReset();
void ItemCliResetContext();
void GuildCliResetGuilds();
void TradeCliReset();

// ---- Guild client ----
void GuildCliClearMembership();   // the game connection has opened
void GuildCliReset();             // before an interrupted entry is resumed

// ---- Map, agent views, items ----
bool MapIsCreated();          // false
bool MapIsPathDataInSync();   // true
void MapFadeEnvironment(uint32_t tag, uint32_t value, float seconds);
void MapStartFireworks(const char16_t* const paths[6], uint32_t mode);
void MapStopFireworks();
void AgSetPathDesync();
void AvSetMusicState(uint32_t value);
void ItemCliEnableFileRequests();
