// Model vertex formats. The renderer lays components out in the order of its own bits, texture
// sets last, so every offset is the size of the components below a bit.
#include "engine/model/MdlFvf.h"

#include <cmath>
#include <cstring>

#include "base/rtl/Assert.h"
#include "engine/gr/GrFvf.h"
#include "engine/model/MdlLoad.h"

// Turns model vertex format words into renderer words and weaves separate component streams into
// one vertex buffer. MdlFvfToGrFvf moves the bits; MdlFvfBuild and MdlFvfOffset both measure the
// renderer word with GrFvfVertexSize, so stride and offsets agree. MdlFvfInterleave writes at
// those offsets, and MdlFvfTexCoordsEqual reads the texture sets back from them. The impostor
// distance helper at the end stands apart and reads just a skeleton's first bounds.
uint32_t MdlFvfToGrFvf(uint32_t mdlFvf) {
    // Texture sets move up four bits, the tangent pair moves down eight, and the low four bits
    // stay: 0x1015 becomes 0x100 | 0x10 | 0x5 = 0x115.
    return ((mdlFvf & 0x0ff0) << 4) | ((mdlFvf >> 8) & 0x0030) | (mdlFvf & 0x000f);
}

void MdlFvfBuild(bool hasNormal, bool hasTangent, bool hasBitangent, bool forceGroup,
                 uint32_t texCoordCount, uint32_t groupCount, uint32_t* mdlFvf, uint32_t* stride) {
    ASSERT(texCoordCount <= 8);
    // Sets are filled from 0 without gaps: a count of 3 gives (8 - 1) << 4 = 0x70.
    uint32_t fvf = (((1u << texCoordCount) - 1) << 4) | MDL_FVF_POSITION;
    if (hasNormal)
        fvf |= MDL_FVF_NORMAL;
    if (hasTangent)
        fvf |= MDL_FVF_TANGENT;
    if (hasBitangent)
        fvf |= MDL_FVF_BITANGENT;
    if (forceGroup || groupCount > 1)
        fvf |= MDL_FVF_GROUP;
    *mdlFvf = fvf;
    *stride = GrFvfVertexSize(MdlFvfToGrFvf(fvf));
}

// bit must be a single bit, as bit - 1 then masks all the bits below it. For the normal, 0x4, that
// leaves position and group: 12 + 4 = 16.
static uint32_t MdlFvfOffset(uint32_t grFvf, uint32_t bit) {
    return GrFvfVertexSize(grFvf & (bit - 1));
}

static void MdlFvfCopyComponent(uint8_t* dest, uint32_t destStride, uint32_t destOffset,
                                uint32_t vertexCount, const void* source, uint32_t sourceSize) {
    ASSERT_TEXT(destOffset + sourceSize <= destStride, "destOffset + sourceSize <= destStride");
    const auto* from = static_cast<const uint8_t*>(source);
    for (uint32_t v = 0; v < vertexCount; ++v)
        memcpy(dest + size_t(v) * destStride + destOffset, from + size_t(v) * sourceSize,
               sourceSize);
}

// A stream whose bit is set in grFvf must hold vertexCount entries. Bytes that no component covers
// keep what dest held before.
void MdlFvfInterleave(void* dest, uint32_t grFvf, uint32_t destStride, uint32_t vertexCount,
                      const float* positions, const float* normals, const float* tangents,
                      const float* bitangents, const float* const* texCoordSets,
                      uint32_t groupCount, const uint32_t* groupVertexCounts) {
    auto* out = static_cast<uint8_t*>(dest);
    if (grFvf & GR_FVF_POSITION)
        MdlFvfCopyComponent(out, destStride, 0, vertexCount, positions, 12);
    if (grFvf & GR_FVF_NORMAL)
        MdlFvfCopyComponent(out, destStride, MdlFvfOffset(grFvf, GR_FVF_NORMAL), vertexCount,
                            normals, 12);
    // Every set the format has, gaps included, as the stride counts them: the n-th set present
    // takes the n-th stream and sits 8 n bytes past the first.
    uint32_t present = 0;
    for (uint32_t set = 0; set < 8; ++set) {
        uint32_t bit = 0x100u << set;
        if (!(grFvf & bit))
            continue;
        // With sets 0 and 2 in the format, set 2 is the second present: it reads texCoordSets[1]
        // and lands 8 bytes past set 0.
        MdlFvfCopyComponent(out, destStride, MdlFvfOffset(grFvf, 0x100) + 8 * present, vertexCount,
                            texCoordSets[present], 8);
        ++present;
    }
    if (grFvf & GR_FVF_TANGENT)
        MdlFvfCopyComponent(out, destStride, MdlFvfOffset(grFvf, GR_FVF_TANGENT), vertexCount,
                            tangents, 12);
    if (grFvf & GR_FVF_BITANGENT)
        MdlFvfCopyComponent(out, destStride, MdlFvfOffset(grFvf, GR_FVF_BITANGENT), vertexCount,
                            bitangents, 12);
    if (grFvf & GR_FVF_GROUP) {
        uint32_t groupOffset = MdlFvfOffset(grFvf, GR_FVF_GROUP);
        ASSERT_TEXT(groupOffset + 4 <= destStride, "destOffset + sourceSize <= destStride");
        uint32_t index = 0;
        // Runs are cut at vertexCount: runs of 6 and 7 over 10 vertices give six of group 0 and
        // four of group 1. If the runs fall short, the remaining vertices get no group written.
        for (uint32_t group = 0; group < groupCount && index < vertexCount; ++group) {
            uint32_t run = groupVertexCounts[group];
            if (run > vertexCount - index)
                run = vertexCount - index;
            for (uint32_t i = 0; i < run; ++i, ++index) {
                ASSERT_TEXT(index < vertexCount, "index < vertexCount");
                memcpy(out + size_t(index) * destStride + groupOffset, &group, 4);
            }
        }
    }
}

bool MdlFvfTexCoordsEqual(uint32_t grFvf, uint32_t stride, const void* a, const void* b) {
    ASSERT_TEXT(GR_FVF_TEXCOORDS(8) & grFvf, "GR_FVF_TEXCOORDS(8) & grFvf");
    const auto* va = static_cast<const uint8_t*>(a);
    const auto* vb = static_cast<const uint8_t*>(b);
    // Relies on the texture sets being last and the stride being the packed size; padding after
    // them would be compared as coordinates.
    for (uint32_t offset = MdlFvfOffset(grFvf, 0x100); offset + 8 <= stride; offset += 8) {
        for (uint32_t c = 0; c < 8; c += 4) {
            float ua, ub;
            memcpy(&ua, va + offset + c, 4);
            memcpy(&ub, vb + offset + c, 4);
            // Written so that a NaN difference is unequal.
            if (!(std::fabs(ua - ub) <= 0.00390625f))
                return false;
        }
    }
    return true;
}

// Takes the larger of the bounds' diameter and top, scales it, and clamps the result to
// 3000..16000. A radius of 300 with a lower top gives 600 * 5.2083335 / 0.767327, about 4073.
float MdlSkeletonDefaultImpostorDistance(const ModelSkeleton* skeleton) {
    const MdlBounds& bounds = skeleton->m_bounds[0];
    float size = 2.0f * bounds.radius;
    if (bounds.top > size)
        size = bounds.top;
    float distance = size * 5.2083335f / 0.767327f;
    // Written so that a NaN from a damaged file takes the near end.
    if (!(distance >= 3000.0f))
        return 3000.0f;
    return distance > 16000.0f ? 16000.0f : distance;
}
