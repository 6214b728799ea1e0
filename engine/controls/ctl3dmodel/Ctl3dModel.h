// engine/controls/ctl3dmodel/Ctl3dModel.h: the 3D model view, one animated model drawn inside a
// frame through a camera and a directional light of its own. The creator gives the frame style
// FRAME_STYLE_CLIP (0x40), so that the render cache asks it to draw (message 49) once a render.
// It takes no input and sends no notifications. Call on the frame system's thread.
#pragma once
#include <cstdint>

#include "base/rtl/Math.h"
#include "engine/frame/Frame.h"

// Control messages; each answers 0.
enum : uint32_t {
    CTL3DMODEL_MSG_SET_EYE = 70,      // const Vector3*
    CTL3DMODEL_MSG_SET_LIGHT = 71,    // const Ctl3dModelLight*
    CTL3DMODEL_MSG_RESERVED = 72,     // does nothing
    CTL3DMODEL_MSG_SET_MODEL = 73,    // const char16_t* file name, as ModelCreate takes it
    CTL3DMODEL_MSG_PLAY_SEQ = 74,     // const Ctl3dModelSeq*
    CTL3DMODEL_MSG_SET_TARGET = 75,   // const Vector3*
};

// Message 71. Both intensities 0: the control keeps no light.
struct Ctl3dModelLight {
    uint8_t color2[3];
    float intensity2;
    Vector3 direction;   // as the light shines, not through the world transform
    uint8_t color[3];
    float intensity;
};

// Message 74.
struct Ctl3dModelSeq {
    uint32_t flags;   // MODEL_PLAY_*
    uint32_t sequenceId;
};

uint32_t Ctl3dModelProc(const FrameMsgHdr* hdr, void* payload, void* out);

void Ctl3dModelSetEye(FrameId frameId, const Vector3* eye);
void Ctl3dModelSetLight(FrameId frameId, const Vector3* direction, const uint8_t color[3],
                        float intensity, const uint8_t color2[3], float intensity2);
void Ctl3dModelSetModel(FrameId frameId, const char16_t* fileName);
void Ctl3dModelPlaySeq(FrameId frameId, uint32_t sequenceId, uint32_t flags);
