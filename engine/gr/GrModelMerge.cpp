// Merged models: many small geosets (props, ground cover) baked into one geoset in world space
// and drawn as a single submodel, so that they cost one draw instead of one each.
#include <algorithm>

#include "base/rtl/Assert.h"
#include "base/rtl/Mem.h"
#include "engine/gr/GrFvf.h"
#include "engine/gr/GrGeoInt.h"
#include "engine/gr/GrModelInt.h"

// Indices are 16-bit: every merged vertex must be reachable.
constexpr uint32_t GR_MERGE_MAX_VERTICES = 0x10000;

// The number of 4-bit fields of texCoordOps up to its highest non-zero one.
static uint32_t GrMergeGeneratedSets(uint32_t texCoordOps) {
    uint32_t sets = 0;
    for (uint32_t t = 0; t < 8; ++t) {
        if ((texCoordOps >> (4 * t)) & 0xF)
            sets = t + 1;
    }
    return sets;
}

HGrModel GrModelCreateMerged(uint32_t count, const HGrGeoset* geosets, HGrMaterial material,
                             const float (*xWorldTransform)[4], const float (*yWorldTransform)[4],
                             const float (*zWorldTransform)[4], const float (*xTextureTransform)[3],
                             const float (*yTextureTransform)[3], uint32_t texCoordOps) {
    ASSERT_TEXT(geosets, "geoset");
    ASSERT(xWorldTransform);
    ASSERT(yWorldTransform);
    ASSERT(zWorldTransform);
    ASSERT(xTextureTransform);
    ASSERT(yTextureTransform);
    GrModelMaterials& materials = IGrModelMaterials();
    CIGrMaterial* materialPtr = materials.FromHandle(material);
    ASSERT_TEXT(materialPtr, "result");

    const uint32_t sets =
        std::max(materials.GetTexCoordCount(materialPtr), GrMergeGeneratedSets(texCoordOps));
    const uint32_t fvf = GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(sets);
    const uint32_t stride = GrFvfVertexSize(fvf);
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    for (const HGrGeoset* geosetCurr = geosets; geosetCurr != geosets + count; ++geosetCurr) {
        CIGrGeoset* geoset = IGrGeosetFromHandle(*geosetCurr);
        ASSERT_TEXT(geoset, "result");
        ASSERT_TEXT(geoset->m_data->m_groupCountInUse <= 1,
                    "IGrGeosetGetGroupCount(**geosetCurr) <= 1");
        vertexCount += geoset->m_data->m_vertexCount;
        indexCount += uint32_t(geoset->m_data->m_indices.size());
    }
    ASSERT_TEXT(vertexCount <= GR_MERGE_MAX_VERTICES, "vertexCount <= 0x10000");

    auto* vertices =
        static_cast<uint8_t*>(MEMALLOC(size_t(std::max(vertexCount, 1u)) * stride, MEM_FLAG_ZERO));
    auto* indices =
        static_cast<uint16_t*>(MEMALLOC(sizeof(uint16_t) * std::max(indexCount, 1u), 0));
    uint32_t vertexOffset = 0;
    uint32_t indexOffset = 0;
    for (uint32_t i = 0; i < count; ++i) {
        GrMatrix world;
        GrMatrixFromRows(&world, xWorldTransform[i], yWorldTransform[i], zWorldTransform[i]);
        GrMatrix texture;
        GrMatrixFromRows2d(
            &texture, {xTextureTransform[i][0], xTextureTransform[i][1], xTextureTransform[i][2]},
            {yTextureTransform[i][0], yTextureTransform[i][1], yTextureTransform[i][2]});
        const uint32_t base = vertexOffset;
        GrGeosetAppendTo(geosets[i], vertices, fvf, indices, &vertexOffset, &indexOffset, &world,
                         texture);
        // Generated sets: mode 1 places the whole geoset at its world position, mode 2 at the mean
        // of its own vertices' x and y.
        for (uint32_t t = 0; t < sets; ++t) {
            const uint32_t mode = (texCoordOps >> (4 * t)) & 0xF;
            if (mode != 1 && mode != 2)
                continue;
            const float uv[2] = {world.m[0][3], world.m[1][3]};
            GrGeosetFillTexCoords(geosets[i], vertices + size_t(base) * stride, fvf, stride,
                                  mode == 1 ? uv : nullptr, t);
        }
    }
    ASSERT(vertexOffset == vertexCount);
    ASSERT(indexOffset == indexCount);

    HGrGeoset merged = GrGeosetCreate(vertexCount, fvf, vertices, indexCount, indices,
                                      GR_GEOSET_ADOPT_INDICES | GR_GEOSET_ADOPT_VERTICES);
    ASSERT_TEXT(merged, "result");
    HGrModel model = GrModelCreate(1, &merged, &material, nullptr, nullptr);
    HandleRelease(merged);   // the model holds its own references
    return model;
}
