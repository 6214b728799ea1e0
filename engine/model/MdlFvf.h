// engine/model/MdlFvf.h: the vertex format word of model files, its renderer form, and the
// interleaving of separate component streams into renderer vertices. Any thread; no state.
#pragma once
#include <cstdint>

class ModelSkeleton;

// Model word bits: 0x1 position, 0x2 group, 0x4 normal, 0x8 diffuse, 0x10 << n texture set n,
// 0x1000 tangent, 0x2000 bitangent; 0xc000 carry nothing.
enum : uint32_t {
    MDL_FVF_POSITION = 0x0001,
    MDL_FVF_GROUP = 0x0002,
    MDL_FVF_NORMAL = 0x0004,
    MDL_FVF_DIFFUSE = 0x0008,
    MDL_FVF_TEXCOORDS = 0x0ff0,
    MDL_FVF_TANGENT = 0x1000,
    MDL_FVF_BITANGENT = 0x2000,
};

uint32_t MdlFvfToGrFvf(uint32_t mdlFvf);
// Position always; group when forced or when there is more than one group.
void MdlFvfBuild(bool hasNormal, bool hasTangent, bool hasBitangent, bool forceGroup,
                 uint32_t texCoordCount, uint32_t groupCount, uint32_t* mdlFvf, uint32_t* stride);
// Writes the components whose bits grFvf has into vertexCount vertices of destStride bytes.
// texCoordSets holds one pointer per texture set present, lowest set first; groupVertexCounts
// are runs of vertices: run i gives its vertices group i. The diffuse colour is not written.
void MdlFvfInterleave(void* dest, uint32_t grFvf, uint32_t destStride, uint32_t vertexCount,
                      const float* positions, const float* normals, const float* tangents,
                      const float* bitangents, const float* const* texCoordSets,
                      uint32_t groupCount, const uint32_t* groupVertexCounts);
// Whether every texture coordinate of two vertices differs by at most 1/256.
bool MdlFvfTexCoordsEqual(uint32_t grFvf, uint32_t stride, const void* a, const void* b);
// The impostor distance of a skeleton whose file gives none: from its first bounds set.
float MdlSkeletonDefaultImpostorDistance(const ModelSkeleton* skeleton);
