// engine/gr/GrModel.h: models: submodels pairing a geometry object (a geoset or dynamic geometry)
// with a material, world-transform slots that vertex groups blend, a view state, a light zone,
// texture transforms and per-submodel shader constants. Interactive context's thread only.
// Handles are released with HandleRelease; a model holds its own references on what it uses.
#pragma once
#include <cstdint>

#include "base/rtl/Handle.h"
#include "base/rtl/Math.h"

using HGrModel = HHandle;
using HGrMaterial = HHandle;
using HGrGeometry = HHandle;   // a geoset or a dynamic geometry (key "grgm")
using HGrGeoset = HHandle;
using HGrLightZone = HHandle;

// Flags of GrModelIntersectRay.
enum : uint32_t {
    GR_MODEL_RAY_SKIP_TRANSLUCENT = 0x1,   // submodels of translucent definitions are not hit
};

// ---- Creation ----
// One submodel per geometry with the material of the same index; visible and colors may be
// null (defaults 1 and 0xFFFFFFFF).
HGrModel GrModelCreate(uint32_t count, const HGrGeometry* geometries, const HGrMaterial* materials,
                       const uint32_t* visible, const uint32_t* colors);
// One submodel holding all geosets (at most one group each) baked into one: geoset i placed by
// the world rows x, y, z [i] (four floats each) and its texture set 0 by the texture rows x, y [i]
// (three floats each). Field t (bits 4t..4t+3) of texCoordOps set to 1 or 2 generates texture
// set t. The model has no view state until one is bound.
HGrModel GrModelCreateMerged(uint32_t count, const HGrGeoset* geosets, HGrMaterial material,
                             const float (*xWorldTransform)[4], const float (*yWorldTransform)[4],
                             const float (*zWorldTransform)[4], const float (*xTextureTransform)[3],
                             const float (*yTextureTransform)[3], uint32_t texCoordOps);
// Shares geometry and materials; owner id and render group start at 0, neither cached nor queued.
HGrModel GrModelClone(HGrModel model);

// ---- Transforms ----
// World slot index takes the current world transform. A transform with an infinite row or a
// translation of 1e6 or more is replaced by identity (the first 8 such in the process are logged).
void GrModelSetTransform(HGrModel model, uint32_t index);
// The current world transform becomes world slot index.
void GrModelLoadTransform(HGrModel model, uint32_t index);
void GrModelResetTransform(HGrModel model, uint32_t index);
// Texture transforms: the top of texture stack 0 (set B) or of texture stack 1 (set A).
void GrModelSetTextureTransform(HGrModel model, uint32_t index);
void GrModelSetStageTransform(HGrModel model, uint32_t index);

// ---- State (view state, light zone, geometry and materials are locked while queued) ----
// Binds the current view state.
void GrModelSetViewState(HGrModel model);
void GrModelArraySetViewState(uint32_t count, const HGrModel* models);
// zone null: no zone of its own (the current zone lights it).
void GrModelArraySetLightZone(uint32_t count, const HGrModel* models, HGrLightZone zone);
void GrModelArraySetDefaultLightZone(uint32_t count, const HGrModel* models);
void GrModelSetRenderGroup(HGrModel model, uint32_t group);   // 0..31
// A number printed in diagnostics (frames use "frme", agents their id).
void GrModelSetOwnerId(HGrModel model, uint32_t id);
uint32_t GrModelGetOwnerId(HGrModel model);
// Colours are ARGB.
void GrModelSetColor(HGrModel model, uint32_t color);
// Replaces only the alpha byte of every submodel's colour.
void GrModelSetAlpha(HGrModel model, uint32_t alpha);
void GrModelSetSubmodelColor(HGrModel model, uint32_t index, uint32_t color);
void GrModelSetVisible(HGrModel model, uint32_t visible);
void GrModelSetSubmodelVisible(HGrModel model, uint32_t index, uint32_t visible);
void GrModelSetMaterial(HGrModel model, uint32_t index, HGrMaterial material);
void GrModelSetMaterialAll(HGrModel model, HGrMaterial material);
// Replacing geometry keeps the world transforms set for the slots that still exist.
void GrModelSetGeometry(HGrModel model, uint32_t index, HGrGeometry geometry);
void GrModelSetGeosets(HGrModel model, uint32_t count, const HGrGeometry* geometries);
// Inserts or replaces the shader constant `key` of a submodel (four words).
void GrModelSetSubmodelConstant(HGrModel model, uint32_t index, uint32_t key,
                                const uint32_t value[4]);

// ---- Queries ----
// direction: unit length. slope 0 tests a thin ray; otherwise a cone whose radius grows by slope
// per unit of distance. *inOutDistance is lowered to a closer hit; non-zero on a hit.
uint32_t GrModelIntersectRay(HGrModel model, const Vector3* origin, const Vector3* direction,
                             float slope, float* inOutDistance, uint32_t flags);
uint32_t GrModelGetSubmodelCount(HGrModel model);
// How far the models' bounding spheres reach around centre: *outRadius the largest horizontal
// distance plus radius (from 0), outZ the lowest and highest heights (from +inf and -inf, so no
// sphere leaves them crossed).
void GrModelsMeasureExtent(uint32_t count, const HGrModel* models, const Vector3* centre,
                           float* outRadius, float outZ[2]);

// The frame layer's caches: a cached model may not be closed.
void GrModelArrayCache(uint32_t count, const HGrModel* models);
void GrModelArrayUncache(uint32_t count, const HGrModel* models);
