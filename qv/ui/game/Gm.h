// qv/ui/game/Gm.h: the game view's calls from the start-up and the UI shell. GmCamInit on the
// entry thread before the entry point, the rest on the main event context thread.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"

// Constructs the game camera with its defaults.
void GmCamInit();

// The game-UI context, which lives and dies with the UI context; GmContextUpdate when the
// account changed.
void GmContextCreate();
void GmContextDestroy();
void GmContextUpdate();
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
