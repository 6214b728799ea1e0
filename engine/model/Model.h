// engine/model/Model.h: models, animation and model views, with the post-processing of the scene
// they draw (engine/services/PostProc.h). Main context thread.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"
#include "base/rtl/Handle.h"
#include "base/rtl/Math.h"
#include "engine/services/PostProc.h"

// Counted switches: each call with a non-zero flag adds one request, each with 0 takes one back.
// ModelDisableImpostors answers the step it made (+1 or -1).
int32_t ModelDisableImpostors(uint32_t flag);
void ModelForceHighLod(uint32_t flag);
// Non-zero: every model draws with its basic materials (a map warm-up), 0: as before.
void ModelForceBasicMaterials(uint32_t flag);
// With 1 the shared caches stay when the last model is released.
void ModelSetKeepCaches(uint32_t flag);
// Releases every model and the texture caches.
void ModelShutdown();

void ModelImpostorsInitialize();
void ModelImpostorsShutdown();

// --- Models, animation sequences and model views ---
using HModel = HHandle;
using HGrModel = HHandle;
using HGrTexture = HHandle;

// Creation options.
enum : uint32_t {
    MODEL_CREATE_NO_IMPOSTOR = 0x2,
    MODEL_CREATE_NO_AMBIENT_SOUNDS = 0x4,
};

// A model of a model file or an archive pseudo path, placed at position; blitTextures, when
// given, holds six textures (or nulls) that the model duplicates into its blit slots. Always a
// handle: a file that cannot be loaded gives a placeholder capsule that is never ready.
HModel ModelCreate(const char16_t* fileName, const Vector3& position, uint32_t options,
                   const HGrTexture* blitTextures);
HModel ModelCreateAt(const char16_t* fileName, const Vector3& position);
// Whether the model was built from valid data (not the placeholder).
uint32_t ModelIsReady(HModel model);
// The link point id by which a model attaches to a parent.
uint32_t ModelGetLinkPoint(HModel model);
void ModelLink(HModel parent, HModel child, uint32_t linkPoint);
void ModelUnlink(HModel parent, HModel child, uint32_t linkPoint);
void ModelDevKeyF4();
// Once per frame before the models' updates: advances the model clock and runs the housekeeping.
void ModelFrameStep(float seconds);
// Appends the positions and second vectors of every link point with that id.
void ModelGetLinkPointPositions(HModel model, uint32_t linkPointId, TArray<Vector3>* positions,
                                TArray<Vector3>* vectors);
// The sequences of an animation id: their count and the first one's index (where it would be
// inserted when the count is 0).
void ModelSeqFind(HModel model, uint32_t animationId, uint32_t* count, uint32_t* firstIndex);
// A sequence's animation id, duration in seconds and speed. An index past the table is logged and
// answers for sequence 0; a model without sequences answers {0, 1, 1}.
struct ModelSeqInfo {
    uint32_t animationId;
    float duration;
    float speed;
};
void ModelSeqQuery(HModel model, uint32_t index, ModelSeqInfo* data);
// Play flags.
enum : uint32_t {
    MODEL_PLAY_AT_END = 0x1,
    MODEL_PLAY_NO_FADE = 0x2,
    MODEL_PLAY_ONCE = 0x4,
    MODEL_PLAY_HOLD = 0x8,
    MODEL_PLAY_KEEP_TIME = 0x10,
};
// Play by id (through the fallback table, else sequence 0) or by index; a model without
// sequences ignores both.
void ModelSeqPlay(HModel model, uint32_t animationId, uint32_t flags);
void ModelSeqPlayIndex(HModel model, uint32_t index, uint32_t flags);
// A blended overlay of a sequence (seconds); ignored while another overlay runs.
void ModelSeqPlayBlend(HModel model, uint32_t index, float startOffset, float blendTime,
                       float rampInTime, float rampOutTime, float blendRatio);
// The ids of every sequence in table order, appended.
void ModelSeqGetIds(HModel model, TArray<uint32_t>* sequenceArray);
// The process's table of {id, fallback id} pairs (0xFFFFFFFF: none); set once.
void ModelSeqSetFallback(uint32_t count, const uint32_t (*pairs)[2]);
// Partial play of a sequence on its deformer nodes, weighed 0..1; the time as a fraction of the
// sequence.
void ModelSeqPlayDeformers(HModel model, uint32_t animationId, float weight, uint32_t flags);
void ModelSeqSetDeformerTime(HModel model, uint32_t animationId, float fraction);
void ModelSeqStopDeformers(HModel model, uint32_t animationId);
// A variable of the model's sounds, handed to every sound it plays.
void ModelSetSoundVar(HModel model, uint32_t key, uint32_t value);
// Replaces the texture of a blit slot (< 6).
void ModelSetBlitTexture(HModel model, uint32_t slot, HGrTexture texture);
// The global material mode that selects shader variants.
void ModelSetMaterialMode(uint32_t mode);
// Placement: position and unit forward (and up) vectors; invalid vectors are logged.
void ModelSetPosition(HModel model, const Vector3& position, const Vector3& forward);
void ModelSetPositionUp(HModel model, const Vector3& position, const Vector3& forward,
                        const Vector3& up);
// Position only, facing the default way.
void ModelSetPoint(HModel model, const Vector3& position);
// Opacity 0..255.
void ModelSetOpacity(HModel model, uint32_t opacity);
// The model's uniform scale (1 for a null model).
float ModelGetScale(HModel model);
void ModelSetScale(HModel model, float scale);
void ModelAddEffect(HModel model, uint32_t effectId);
void ModelRemoveEffect(HModel model, uint32_t effectId);
// The global wind vector of cloth animation.
void ModelSetWind(float x, float y, float z);
// Update flags.
enum : uint32_t {
    MODEL_UPDATE_KEEP_IMPOSTOR_OPACITY = 0x1,
    MODEL_UPDATE_KEEP_LOD = 0x2,
    MODEL_UPDATE_HIDE_CLOUDS = 0x4,
    MODEL_UPDATE_NOT_SELF = 0x8,
    MODEL_UPDATE_HIDE_GEOSETS = 0x10,
};
// Advances the model by seconds and, when out is given, places it and appends the renderer
// models to draw (each a new handle the caller releases).
void ModelUpdate(HModel model, float seconds, TArray<HGrModel>* out, uint32_t flags);
// The top model view that updates measure from: set by screens, bracketed by push and pop (at
// most nine views stacked). direction need not be unit length.
void ModelViewPush();
void ModelViewPop();
void ModelViewSet(const Vector3& eye, const Vector3& direction);
