// engine/model/Model.h: models, animation and model views, with the post-processing of the scene
// they draw (engine/services/PostProc.h). Main context thread.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"
#include "base/rtl/Handle.h"
#include "base/rtl/Math.h"
#include "engine/services/PostProc.h"

// Counted switches: each call with 1 adds one request.
void ModelDisableImpostors(uint32_t flag);
void ModelForceHighLod(uint32_t flag);
// Non-zero: every model draws with its basic materials (a map warm-up), 0: as before.
void ModelForceBasicMaterials(uint32_t flag);
// With 1 the shared caches stay when the last model is released.
void ModelSetKeepCaches(uint32_t flag);
// Releases every model and the texture caches.
void ModelShutdown();

void ModelImpostorsInitialize();
void ModelImpostorsShutdown();
// The model effects from an archive file and an optional second file (null: none).
void ModelEffectsLoadFiles(uint32_t fileId, const char16_t* fileName);

// --- Models, animation sequences and model views (stand-in until the model module exists) ---
using HModel = HHandle;
using HGrModel = HHandle;
using HGrTexture = HHandle;

// A model from a model file or an archive pseudo path; null when the file cannot be had.
HModel ModelCreate(const char16_t* path, const Vector3& position, uint32_t flags, uint32_t options);
// Whether the model is built yet (its files present and loaded).
uint32_t ModelIsReady(HModel model);
// The link point id by which a model attaches to a parent.
uint32_t ModelGetLinkPoint(HModel model);
void ModelLink(HModel parent, HModel child, uint32_t linkPoint);
void ModelUnlink(HModel parent, HModel child, uint32_t linkPoint);
void ModelDevKeyF4();
// The global per-frame step of the model system.
void ModelFrameStep(float seconds);
// Appends the positions and second vectors of every link point with that id.
void ModelGetLinkPointPositions(HModel model, uint32_t linkPointId, TArray<Vector3>* positions,
                                TArray<Vector3>* vectors);
// The sequences of an animation id: their count and the first one's index.
void ModelSeqFind(HModel model, uint32_t animationId, uint32_t* count, uint32_t* firstIndex);
// A sequence's animation id, duration in seconds and speed.
void ModelSeqQuery(HModel model, uint32_t index, uint32_t* animationId, float* duration,
                   float* speed);
void ModelSeqPlay(HModel model, uint32_t animationId, uint32_t flags);
void ModelSeqPlayIndex(HModel model, uint32_t index, uint32_t flags);
// Replaces the texture of a blit slot (< 6).
void ModelSetBlitTexture(HModel model, uint32_t slot, HGrTexture texture);
// The global material mode that selects shader variants.
void ModelSetMaterialMode(uint32_t mode);
// Position and unit forward direction.
void ModelSetPosition(HModel model, const Vector3& position, const Vector3& forward);
// Opacity 0..255.
void ModelSetOpacity(HModel model, uint32_t opacity);
// The model's uniform scale (1 for a null model).
float ModelGetScale(HModel model);
void ModelSetScale(HModel model, float scale);
void ModelAddEffect(HModel model, uint32_t effectId);
void ModelRemoveEffect(HModel model, uint32_t effectId);
// The global wind vector of cloth animation.
void ModelSetWind(float x, float y, float z);
// Advances the model by seconds (under parent, a 4x4 transform of 16 floats, or null) and appends
// the drawable parts to draw (each a new handle the caller releases), when draw is given.
void ModelUpdate(HModel model, float seconds, const float* parent, TArray<HGrModel>* draw);
// The top model view used for level of detail and sorting, bracketed by push and pop.
void ModelViewPush();
void ModelViewPop();
void ModelViewSet(const Vector3& eye, const Vector3& direction);
