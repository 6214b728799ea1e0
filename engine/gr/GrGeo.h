// engine/gr/GrGeo.h: geometry: geosets (static vertices and u16 triangle lists, optionally split
// into consecutive vertex groups moved by different model transforms). Geoset data is never
// changed once published: edits copy it and tell the devices. Interactive context's thread.
// Handles are released with HandleRelease.
#pragma once
#include <cstdint>
#include <vector>

#include "base/rtl/Handle.h"
#include "engine/gr/GrMatrix.h"

using HGrGeoset = HHandle;
using HGrDynaset = HHandle;

// Creation flags: the geoset takes the caller's MemAlloc buffer instead of copying it.
enum : uint32_t {
    GR_GEOSET_ADOPT_INDICES = 0x1,
    GR_GEOSET_ADOPT_VERTICES = 0x2,
};

HGrGeoset GrGeosetCreate(uint32_t vertexCount, uint32_t vertexFvf, void* vertices,
                         uint32_t indexCount, uint16_t* indices, uint32_t flags);
// Null (with a warning) when a vertex names a group not below groupCount.
HGrGeoset GrGeosetCreateGroups(uint32_t vertexCount, uint32_t vertexFvf, void* vertices,
                               uint32_t indexCount, uint16_t* indices, uint32_t groupCount,
                               const uint32_t* groupTransformCount, uint32_t transformIndexCount,
                               const uint32_t* transformIndices, uint32_t flags);
HGrGeoset GrGeosetCloneWithIndices(HGrGeoset geoset, uint32_t indexCount, uint16_t* indices,
                                   uint32_t flags);
void GrGeosetSetIndices(HGrGeoset geoset, uint32_t indexCount, uint16_t* indices,
                        uint32_t vertexCountInUse, uint32_t flags);

uint32_t GrGeosetGetGroupCount(HGrGeoset geoset);   // groups in use
uint32_t GrGeosetGetId(HGrGeoset geoset);
uint32_t GrGeosetGetIndexCount(HGrGeoset geoset);
uint32_t GrGeosetGetTransformCount(HGrGeoset geoset);
uint32_t GrGeosetGetVertexCount(HGrGeoset geoset);   // vertices in use
void GrGeosetGetGroupBounds(HGrGeoset geoset, GrBound* bounds);
void GrGeosetGetGroupTables(HGrGeoset geoset, const uint32_t** groupTransformCount,
                            const uint32_t** transformIndices);

// Appends the geoset's vertices (converted, optionally transformed; texture set 0 through
// textureTransform) and its indices offset by *baseVertex; advances both positions.
void GrGeosetAppendTo(HGrGeoset geoset, void* vertices, uint32_t vertexFvf, uint16_t* indices,
                      uint32_t* baseVertex, uint32_t* indexPos, const GrMatrix* positionTransform,
                      const GrMatrix& textureTransform);
// Writes texture set texCoord of a buffer built from the geoset in another format, unless the
// geoset's own format has that set: uv, or the mean position x and y without it.
void GrGeosetFillTexCoords(HGrGeoset geoset, void* vertices, uint32_t vertexFvf, uint32_t stride,
                           const float* uv, uint32_t texCoord);
// Ray queries. The current world transform places the vertices. A slope or radius of 0 is the
// thin ray. *dist is lowered to the nearest triangle point inside the probe; true when it moved.
bool GrGeosetRayDistanceCone(HGrGeoset geoset, const Vector3* origin, const Vector3* unitDir,
                             float slope, float* dist);
bool GrGeosetRayDistanceCylinder(HGrGeoset geoset, const Vector3* origin, const Vector3* unitDir,
                                 float radius, float* dist);
// Appends the model-space corners of every triangle the thin ray or the cylinder passes.
void GrGeosetCollectTriangles(HGrGeoset geoset, const Vector3* origin, const Vector3* unitDir,
                              float radius, std::vector<Vector3>* out);

void GrGeosetZeroTexCoords(HGrGeoset geoset, void* vertices, uint32_t vertexFvf, uint32_t stride,
                           uint32_t texCoord);

// Dynasets: geometry its owner rewrites between lock and unlock, keeping one id for life.
HGrDynaset GrDynasetCreate(uint32_t vertexFvf, uint32_t transformIndex);
uint16_t* GrDynasetLockIndices(HGrDynaset dynaset, uint32_t count);
void GrDynasetUnlockIndices(HGrDynaset dynaset);
void GrDynasetSetIndices(HGrDynaset dynaset, uint32_t count, const uint16_t* indices);
uint8_t* GrDynasetLockVertices(HGrDynaset dynaset, uint32_t count);
void GrDynasetUnlockVertices(HGrDynaset dynaset, const Vector3* min, const Vector3* max);
