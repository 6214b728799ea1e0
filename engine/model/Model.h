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
// Link flags.
enum : uint32_t {
    MODEL_LINK_PARTICLE_ONLY = 0x1,   // handed back once its clouds are empty; must be built
    MODEL_LINK_OWN_OPACITY = 0x2,
    MODEL_LINK_ANIMATE_HIDDEN = 0x4,
    MODEL_LINK_OWN_UPDATE = 0x8,
    MODEL_LINK_OWN_SEQUENCE = 0x10,
};
// Attaches child to the parent's first link point with that id (none: nothing happens); the
// link holds a reference to the child. A child is linked to one parent at a time.
void ModelLink(HModel parent, uint32_t linkPointId, HModel child, uint32_t linkFlags);
void ModelUnlink(HModel parent, uint32_t linkPointId, HModel child);
// The ids of the skeleton's link points, appended.
void ModelGetLinkPointIds(HModel model, TArray<uint32_t>* ids);
// The skeleton's link scale (1 when the file gives none).
float ModelGetLinkScale(HModel model);
// Kind 2 only: the position of the model's single overhead marker link point and its radius.
uint32_t ModelGetMarkerPoint(HModel model, uint32_t kind, Vector3* position, float* radius);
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
// Opacity 0..255 of a built model, passed on to the children that take it.
void ModelSetOpacity(HModel model, uint32_t opacity);
// Effect colour slots 0..3 (slot 0 the tint).
void ModelSetEffectColor(HModel model, uint32_t slot, const float rgba[4]);
// New handles of the blit slot's texture and of the file's second texture for it (or nulls).
void ModelGetTexture(HModel model, uint32_t slot, HGrTexture* texture, HGrTexture* second);
// Copies the file's default texture of the slot into the model's texture of that slot.
void ModelBlitTexture(HModel model, uint32_t slot);
// The skeleton's bounds set 0..2.
void ModelGetBounds(HModel model, uint32_t set, float* radius, float* top, float* bottom);
// The geometry's and the skeleton's class flags (0 without a model).
uint32_t ModelGetFileFlags(HModel model);
uint32_t ModelGetSkeletonClassFlags(HModel model);
// The skeleton's file name, always terminated.
void ModelGetFileName(HModel model, uint32_t destChars, char16_t* dest);
// The names of the skeleton's sound files with that key, appended (they live with the model).
void ModelGetSoundFiles(HModel model, uint32_t key, TArray<const char16_t*>* files);
// The most particles any cloud of the model or of its children (shown or not) still holds; with
// mark the geosets of every model visited are hidden from the next update on.
float ModelGetCloudActivity(HModel model, uint32_t mark);
// Stops the emission of every cloud of the model and of its children and hides their geosets
// from the next update on: the seconds the longest-living particle left still needs.
float ModelStopEmitters(HModel model);
// Whether the model has been animated once (its link point positions are current).
uint32_t ModelIsAnimated(HModel model);
void ModelSetRenderGroup(HModel model, uint32_t group);
// 0 takes the file's distance; +infinity never draws the impostor.
void ModelSetImpostorDistance(HModel model, float distance);
// --- Collision layers (1-based) ---
using HGrGeoset = HHandle;
// The layer's triangles under point (swept upwards with radius) as a positions-only geoset in
// world space, at most 65,535 vertices; rebuilt only when the checksum of its vertices changes.
void ModelGetCollisionGeoset(HModel model, const Vector3& point, uint32_t layer, float radius,
                             HGrGeoset* geoset, uint32_t* checksum, uint32_t* changed);
// The first layer the ray hits within *dist: 1 with the distance and the layer, else 0 (layer 0).
uint32_t ModelCollideRay(HModel model, const Vector3& origin, const Vector3& direction,
                         float radius, float* dist, uint32_t* layer);
uint32_t ModelGetCollisionHeight(HModel model, const Vector3& point, uint32_t layer, float radius,
                                 float* height);
// Cluster models (ground cover), for the map's batches: per file its mesh (a new handle, null
// when the file is missing or not a cluster model), the index of its texture in textures (files
// naming one texture file share it; new handles, the rest of the array null) and its flags (bit
// 0 wants the light map, bit 1 the geoset's own flags). Every output of every file is written.
void ModelGetClusterInfo(uint32_t fileNameCount, const char16_t* const* fileNames,
                         HGrGeoset* geosets, uint32_t* textureIndices, HGrTexture* textures,
                         uint32_t* clusterFlags, uint32_t* textureCount);
// The distance of the detail switch: +infinity keeps full detail, 0 the model's own switch.
void ModelSetDetailDistance(HModel model, float distance);
// The diagnostic display mode (0 normal) and texture mode (0 normal) of a model.
void ModelSetDisplayMode(HModel model, uint32_t mode);
uint32_t ModelGetDisplayMode(HModel model);
void ModelSetTextureMode(HModel model, uint32_t mode);
uint32_t ModelGetTextureMode(HModel model);
// The model's uniform scale (1 for a null model).
float ModelGetScale(HModel model);
void ModelSetScale(HModel model, float scale);
void ModelAddEffect(HModel model, uint32_t effectId);
void ModelRemoveEffect(HModel model, uint32_t effectId);
// The global wind vector of cloth animation.
void ModelSetWind(float x, float y, float z);
// Non-zero when the winding number of the polygon (closed by repeating its first point) around
// the point is not zero.
uint32_t PolygonContainsPoint(const Vector2& point, const Vector2* polygon, uint32_t count);
// The mean of the points and the largest squared distance of a point from it.
void PolygonBoundingCircle(const Vector2* points, uint32_t count, Vector2* centre,
                           float* squaredRadius);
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
