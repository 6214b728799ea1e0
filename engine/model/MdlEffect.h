// engine/model/MdlEffect.h: the effect objects of a model: the particle clouds with their
// emitters, the cloths, the lightnings and the streaks of a geometry become renderer objects when
// a model is built. Their records were checked by the geometry reader, so a build never asserts
// on file data; an object the renderer still refuses stays a null handle in its array, with the
// renderer's warning. Main context thread (the renderer's interactive context).
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"
#include "engine/gr/GrCloth.h"
#include "engine/gr/GrCloud.h"
#include "engine/gr/GrLightning.h"
#include "engine/gr/GrStreak.h"
#include "engine/model/MdlLoad.h"

struct MdlCloudSlot {
    uint32_t enabled;   // 1 when built; the effect animation turns clouds off and on
    HGrCloud cloud;
};

// Seven words per streak emitter. The colour table index is 1 + the position of the emitter's
// colour table among the skeleton's, 0 for none; the skeleton pass leaves the emitter's position
// and direction in world space (without the translation) for the effect animation.
struct MdlStreakState {
    uint32_t colorTableIndex;
    Vector3 position;
    Vector3 direction;
};

// A model's effect objects, in the order they follow its geosets as submodels.
struct MdlEffectObjects {
    TArray<MdlCloudSlot> clouds;
    TArray<HGrCloth> cloths;
    TArray<HGrLightning> lightnings;
    TArray<HGrStreak> streaks;
    TArray<MdlStreakState> streakStates;
};

// Each appends one object per record of the geometry to out (which must be empty).
void MdlBuildClouds(const ModelGeometry* geometry, const ModelSkeleton* skeleton,
                    TArray<MdlCloudSlot>* out);
void MdlBuildCloths(const ModelGeometry* geometry, TArray<HGrCloth>* out);
void MdlBuildLightnings(const ModelGeometry* geometry, const MdlRecords& colorTables,
                        TArray<HGrLightning>* out);
void MdlBuildStreaks(const ModelGeometry* geometry, const MdlRecords& colorTables,
                     TArray<HGrStreak>* out, TArray<MdlStreakState>* states);
// All four, in the submodel order: clouds, cloths, lightnings, streaks.
void MdlBuildEffectObjects(const ModelGeometry* geometry, const ModelSkeleton* skeleton,
                           MdlEffectObjects* objects);
// Releases every object and empties the arrays.
void MdlReleaseEffectObjects(MdlEffectObjects* objects);
// The renderer's shape of a lightning source or target kind of a file (unknown kinds: 0).
uint32_t MdlLightningShape(uint32_t kind);

// The emitters of kind 2 among the child's clouds emit from the parent's geosets (submodels 0 to
// geoset count - 1 of parentModel) when attach is set, from nothing when it is clear. Nothing
// changes when the parent's geometry has no geosets.
void MdlSetCloudSources(const ModelGeometry* parentGeometry, HGrModel parentModel,
                        const ModelGeometry* childGeometry, const TArray<MdlCloudSlot>& childClouds,
                        bool attach);

// The renderer entry points the builds call; tests put recorders in front of them.
struct MdlEffectRenderer {
    decltype(&GrCloudCreate) cloudCreate;
    decltype(&GrCloudAddEmitter) cloudAddEmitter;
    decltype(&GrCloudSetObstacles) cloudSetObstacles;
    decltype(&GrCloudSetFlipbook) cloudSetFlipbook;
    decltype(&GrCloudSetColorRamp) cloudSetColorRamp;
    decltype(&GrCloudSetScaleRamp) cloudSetScaleRamp;
    decltype(&GrCloudSetEmitterModel) cloudSetEmitterModel;
    decltype(&GrClothCreate) clothCreate;
    decltype(&GrClothSetConstraints) clothSetConstraints;
    decltype(&GrClothAddLod) clothAddLod;
    decltype(&GrClothAddCollider) clothAddCollider;
    decltype(&GrClothSetSoftLock) clothSetSoftLock;
    decltype(&GrLightningCreate) lightningCreate;
    decltype(&GrLightningAddSource) lightningAddSource;
    decltype(&GrLightningAddTarget) lightningAddTarget;
    decltype(&GrLightningSetColorRamp) lightningSetColorRamp;
    decltype(&GrStreakCreate) streakCreate;
    decltype(&GrStreakAddEmitter) streakAddEmitter;
};
// The renderer's own functions.
const MdlEffectRenderer& MdlEffectRendererDefault();
// Returns the previous table; null restores the renderer's own.
const MdlEffectRenderer* MdlEffectSetRenderer(const MdlEffectRenderer* renderer);
