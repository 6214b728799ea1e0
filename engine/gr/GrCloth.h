// engine/gr/GrCloth.h: cloth, geometry whose free vertices swing as a mass-and-spring net while
// its locked vertices follow the model's transforms. Stepped at 30 Hz and drawn interpolated.
// Interactive context's thread; the handle is released with HandleRelease.
#pragma once
#include <cstdint>

#include "base/rtl/Handle.h"
#include "engine/gr/GrEffect.h"

using HGrCloth = HHandle;

enum : uint32_t {
    GR_CLOTH_TWO_SIDED = 0x1,   // a back copy of the vertices is drawn with reversed faces
    GR_CLOTH_NORMALIZE = 0x2,   // normals are brought to unit length
    GR_CLOTH_SOFT_LOCK = 0x4,   // free vertices are drawn blended towards their skinned place
};

enum : uint32_t {
    CLOTH_COLLIDER_CYLINDER = 0,   // half-infinite, from the point along the axis
    CLOTH_COLLIDER_PLANE = 1,
    CLOTH_COLLIDER_SPHERE = 2,
};

// vertices: vertexCount records of a position and texCount (1 to 4) pairs of texture
// coordinates. The first lockedCount vertices are locked; vertexGroups (null for all zeros) names
// the group transform of each locked vertex, of every vertex with GR_CLOTH_SOFT_LOCK. Null, with
// a warning, when the counts, indices or groups do not fit together.
HGrCloth GrClothCreate(uint32_t texCount, uint32_t vertexCount, const void* vertices,
                       uint32_t indexCount, const uint16_t* indices, uint32_t lockedCount,
                       const uint32_t* vertexGroups, uint32_t groupCount,
                       const uint32_t* groupTransformCounts, uint32_t transformCount,
                       const uint32_t* transformIndices, uint32_t flags);
// edges: count pairs of vertex indices of the level; lengths: their rest lengths.
void GrClothSetConstraints(HGrCloth cloth, uint32_t level, uint32_t count, const uint16_t* edges,
                           const float* lengths);
// Adds level 1: the first vertexCount vertices with their own triangles; each dropped vertex is
// rebuilt from three level-1 vertices (weights: 3 floats, vertices: 3 indices per dropped vertex).
void GrClothAddLod(HGrCloth cloth, uint32_t vertexCount, uint32_t indexCount,
                   const uint16_t* indices, const float* weights, const uint16_t* vertices);
// type: CLOTH_COLLIDER_*; another type is refused with a warning. transform: a world-transform
// slot of the model; point and axis: three floats each.
void GrClothAddCollider(HGrCloth cloth, uint32_t type, uint32_t transform, const float* point,
                        const float* axis, float radius);
// One weight per free vertex of level 0: 0 draws the simulation, 1 the skinned place.
void GrClothSetSoftLock(HGrCloth cloth, uint32_t count, const float* weights);
void GrClothSetLod(HGrCloth cloth, uint32_t level);
// dt in seconds; acceleration: three floats in units per second squared; weight 0 means 1e-8.
void GrClothUpdate(HGrCloth cloth, float dt, uint32_t iterations, HGrModel model, uint32_t submodel,
                   const float* acceleration, float weight);
// Process-wide: while off no cloth steps or draws.
void GrClothEnable(uint32_t on);
