// qv/ui/game/camera/GmCam.h: the game camera as the game view, the walking code and other windows
// use it: one camera that follows an agent (or looks at a map marker) through the controller that
// its eleven switchable modes choose. Game view thread.
#pragma once
#include <cstdint>

#include "base/rtl/Math.h"

// Constructs the camera (program start).
void GmCamInit();

// Per frame: the outputs are written only when a controller produced a view.
void GmCamUpdate(float dt, Vector3* outEye, Vector3* outFocus, float* outFov);
void GmCamGetView(Vector3* position, Vector3* target, float* fov);
void GmCamGetDirection(Vector3* out, bool allowReverse);
uint32_t GmCamGetMode(uint32_t mode);
uint32_t GmCamIsModeOn(uint32_t mode);
bool GmCamIsFreeLook();
// The pose while a map loads; the camera itself is not touched.
void GmCamGetOrbitPose(const Vector2& groundPoint, float yaw, Vector3* outEye, Vector3* outFocus);

void GmCamSetMode(uint32_t mode, uint32_t on);
void GmCamSetAgent(uint32_t agent);
void GmCamAgentRemoved(uint32_t agent);
void GmCamSetMarker(uint32_t marker);
void GmCamSetSecondAgent(uint32_t agent);
void GmCamReset();
void GmCamSetReverse(uint32_t on);
void GmCamSetFreeLook(uint32_t on);
void GmCamSetInvertY(uint32_t on);
void GmCamSetRotationRate(const Vector2& rate);
// flags 4 turns, 2 zooms.
void GmCamMouseMove(uint32_t flags, const Vector2& delta);
void GmCamZoom(int32_t steps);
void GmCamNoteWalk();
void GmCamNoteClick();
void GmCamNoteTarget();

struct GmCamBuffNotice {
    uint32_t skillId;
    uint32_t value;
    uint32_t buffId;
};
void GmCamBuffAdd(const GmCamBuffNotice& buff);
void GmCamBuffRemove(uint32_t buffId);

void GmCamShake(float amplitude, float seconds);
void GmCamShakeSmooth(float amplitude, float period, float seconds);
void GmCamSetFov(float degrees);
void GmCamSetRotationSpeed(float factor);

// Free-fly keys while mode 2 is on: true when the key was handled.
bool GmCamFreeFlyKeyDown(uint32_t token);
bool GmCamFreeFlyKeyUp(uint32_t token);
void GmCamFreeFlyRegisterKeys(uint32_t frame);
