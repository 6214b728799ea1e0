// engine/services/MeshReduce.h: reduction of an indexed triangle mesh by repeated edge collapse in
// order of a quadric error cost, after an adjacency pass that welds vertices sharing a position so
// that texture seams and open borders are known. Any thread. Each thread keeps the working memory
// of its last call for the next one (no result depends on it); MeshReduceReleaseWork() returns it,
// as does the thread's end. The caller owns the adjacency (built once per mesh, shared by several
// reductions) and the result arrays.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"

constexpr uint32_t MESH_NO_NEIGHBOR = 0xffffffffu;

struct MeshAdjacency {
    // Entry 3t + i: the triangle across edge i of triangle t (corner i to corner (i + 1) % 3) that
    // runs the other way, or MESH_NO_NEIGHBOR; exact compares vertex indices, welded weld groups.
    TArray<uint32_t> exactNeighbors;
    TArray<uint32_t> weldedNeighbors;
    // Each group of two or more welded vertices, oldest group first: its member count, then its
    // members, the last one welded first.
    TArray<uint16_t> weldGroups;
};

// Returns 1 when a directed edge over weld groups occurs twice (the mesh is not cleanly two-sided),
// else 0; fills the adjacency either way. The position is the first 12 bytes of each vertex.
int MeshBuildAdjacency(uint32_t vertexStride, uint32_t vertexCount, const void* vertices,
                       uint32_t indexCount, const uint16_t* indices, float weldTolerance,
                       MeshAdjacency* adjacency);

// Both reductions take vertices of the renderer format `fvf` (texture set 0, when present, feeds
// the texture cost), never move a locked vertex and append the surviving triangles, in input
// order, to `result`. Every index must lie below vertexCount.
void MeshReduceByCost(uint32_t fvf, uint32_t vertexCount, const void* vertices, uint32_t indexCount,
                      const uint16_t* indices, uint32_t lockedCount, const uint16_t* locked,
                      const MeshAdjacency& adjacency, float costLimit, float borderWeight,
                      float seamWeight, TArray<uint16_t>* result);
// At most ((indexCount / 3) - targetTriangles) / 2 collapses (each removes about two triangles).
void MeshReduceByCount(uint32_t fvf, uint32_t vertexCount, const void* vertices,
                       uint32_t indexCount, const uint16_t* indices, uint32_t lockedCount,
                       const uint16_t* locked, const MeshAdjacency& adjacency,
                       uint32_t targetTriangles, float borderWeight, float seamWeight,
                       TArray<uint16_t>* result);

// Frees the calling thread's working memory of the adjacency pass and the reductions.
void MeshReduceReleaseWork();
