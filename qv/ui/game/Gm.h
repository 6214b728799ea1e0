// qv/ui/game/Gm.h: the game view's calls from the start-up and the UI shell. GmCamInit on the
// entry thread before the entry point, the rest on the main event context thread.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"

// Constructs the game camera with its defaults.
void GmCamInit();

// The game-UI context, which lives and dies with the UI context; GmContextUpdate when the
// account changed. It keeps the window state that outlives a game view; the windows that own a
// field read and write it through GmContextGet.
struct GmHeroCommanderRecord {
    uint32_t rosterIndex;   // the hero's position among the local player's heroes in the party
    uint32_t slotIndex;     // its agent commander dialog slot (0..6)
    uint32_t heroId;
};
struct GmContext {
    uint32_t deckBuilderWords[8];   // the controlled character, then up to seven heroes
    TArray<GmHeroCommanderRecord> heroCommanders;
    uint32_t heroCommanderSlot[7];   // hero id per commander slot, 0 free
    float mapZoom;                   // 1.0 .. 3.5
    uint32_t partyBattleKind;
    TArray<char16_t> outpostName;   // NUL-terminated
    TArray<char16_t> townName;      // NUL-terminated
    uint32_t partySearchTab;
};
void GmContextCreate();
void GmContextDestroy();
void GmContextUpdate();
GmContext* GmContextGet();
// Camera: field of view in degrees (the preference's value) and rotation speed (1 = the
// default).
void GmCameraSetFov(float degrees);
void GmCameraSetRotationSpeed(float factor);

// Child notifications of a name-confirmation dialog (edit 1, confirm button 2, cancel button 3):
// the edit's changes enable button 2 exactly when the normalised text equals name; button 2
// notifies the parent 6 with the name, button 3 notifies 7, and either destroys the dialog.
struct FrameNotify;
void GmConfirmNameNotify(uint32_t dialog, const FrameNotify* notify, const char16_t* name);
// The edit's whole text, normalised as a name, terminated.
void GmConfirmNameRead(uint32_t edit, TArray<char16_t>* typed);
// The game view, the Game frame's child 6: its create parameter is the mission-connect flags
// (FrameMsgWord).
struct FrameMsgHdr;
uint32_t GmView(const FrameMsgHdr* hdr, void* payload, void* out);
// The skill image icon cache: a reference while the Game frame lives, file ids to load ahead,
// a trim to the most recent 100 when the game view goes.
void GmSkillIconCacheAcquire();
void GmSkillIconCachePreload(uint32_t count, const uint32_t* fileIds);
void GmSkillIconCacheTrim();
void GmSkillIconCacheRelease();
// The view while a map loads: target on the ground point, eye behind it along the yaw.
struct Vector3;
void GmCameraGetOrbitPose(const float ground[2], float yaw, Vector3* eye, Vector3* target);

// Value mappings {client value, stored value} of the value preferences 0, 16, 17 and 18; both
// outputs are empty for any other preference.
struct PrefValueMapping;
void GmPrefGetValueMapping(uint32_t pref, const PrefValueMapping** table, uint32_t* count);
// The type a map shows as on its labels and the world map.
uint32_t GmMapGetDisplayType(uint32_t mapId);
// Seconds a floating text stays shown.
float GmTextGetDisplayTime(const char16_t* text);
// The text naming the upgrades that fit an item type (< 46); 100298 for none.
uint32_t GmItemTypeGetUpgradeTextId(uint32_t itemType, uint32_t upgradeFlags);
// Whether the player may watch an agent or a player (a dead character watches his party).
uint32_t GmAgentIsWatchable(uint32_t agent);
uint32_t GmPlayerIsWatchable(uint32_t player);
