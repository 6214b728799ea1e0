// qv/ui/game/Gm.h: the game view's calls from the start-up and the UI shell. GmCamConstruct on
// the entry thread before the entry point, the rest on the main event context thread.
#pragma once

// Constructs the game camera with its defaults.
void GmCamConstruct();

// The game-UI context, which lives and dies with the UI context; GmContextUpdate when the
// account changed.
void GmContextCreate();
void GmContextDestroy();
void GmContextUpdate();
// Camera: field of view (the preference's value) and rotation speed (1 = the default).
void GmCamSetFov(float fov);
void GmCamSetRotationSpeed(float speed);
