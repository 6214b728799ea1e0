// engine/model/mdlimpostor/MdlImpostor.h: impostors, the flat snapshots that stand in for distant
// models. One service for the program: an impostor per model that may use one, snapshots from 8
// horizontal directions shared between models of the same geometry, skeleton and facing, held in
// rectangles of render-target sheets. Main context thread (the one that drives the model frame
// step and the renderer); no locks. Ids are the service's; 0 names no impostor.
#pragma once
#include <cstdint>

#include "base/rtl/Handle.h"
#include "base/rtl/Math.h"

class ModelGeometry;
class ModelSkeleton;
using HGrModel = HHandle;

constexpr uint32_t MODEL_IMPOSTOR_ANGLES = 8;
// The fade of an impostor shown alone, in model clock ticks (1.5 s of cross-fade).
constexpr int32_t MODEL_IMPOSTOR_FULL_FADE = 150000;

// Flags of ModelImpostorUpdate (the model update's own flags 1 and 2).
enum : uint32_t {
    MODEL_IMPOSTOR_NEAR_RETURNS = 0x1,   // nearer than the distance: answer 0 before anything
    MODEL_IMPOSTOR_NO_STEP = 0x2,        // neither step the fade nor count a request
};

// flag non-zero: snapshots build their models with the model's creation option 0x40.
uint32_t ModelImpostorCreate(ModelGeometry* geometry, ModelSkeleton* skeleton,
                             const Vector3& position, float facingX, float facingY, float facingZ,
                             const Vector3& up, uint32_t angleCount, uint32_t flag);
// 0 for id 0 (ignored), else 1.
uint32_t ModelImpostorDestroy(uint32_t impostorId);
// The frame's decision for a viewer at eye: 1 when the impostor is to be drawn. *out becomes 1
// once the decision went past the nearness test of MODEL_IMPOSTOR_NEAR_RETURNS.
uint32_t ModelImpostorUpdate(uint32_t impostorId, const Vector3& eye, float distanceSquared,
                             int32_t clock, uint32_t flags, uint32_t* out);
// 0 (the model alone) to MODEL_IMPOSTOR_FULL_FADE; -1 before the first decision.
int32_t ModelImpostorGetFade(uint32_t impostorId);
// The quad (borrowed), null before it is made.
HGrModel ModelImpostorGetModel(uint32_t impostorId);
// Splits the model's opacity (0..255) between the quad and the real model (*remaining); 1 when
// the impostor is fully faded in.
uint32_t ModelImpostorSetOpacity(uint32_t impostorId, float opacity, uint8_t* remaining);
// Places the quad: the billboard rows (their translation ignored), the horizontal view direction
// and the model's scale.
void ModelImpostorSetTransform(uint32_t impostorId, const float rows[3][4],
                               const Vector2& viewDirection, const float& scale);
// The model moved or turned (the third facing component is ignored).
void ModelImpostorSetPlacement(uint32_t impostorId, const Vector3& position, float facingX,
                               float facingY, float facingZ, const Vector3& up);
// Non-zero while the sheets exist.
uint32_t ModelImpostorIsEnabled();
// Once per frame with the model clock: device reset recovery, and at most every 0.5 s the sheet
// bookkeeping and the hand-over of sheet space to the snapshots wanted most.
void ModelImpostorStep(int32_t clock);
// After the render device opens: the sheets (none on a device whose render targets lack alpha).
void ModelImpostorCreateSheets();
// Before the render device closes: every sheet, snapshot and quad.
void ModelImpostorReleaseAll();
