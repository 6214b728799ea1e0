// Cluster models: small one-mesh model files (ground cover) that the map draws in batches of its
// own. The files' geometry is loaded for the length of one call; the caller gets the renderer
// geoset of each file, the texture it samples (shared by the files that name the same texture
// file), and its cluster flags. Main context thread.
#include <cstring>

#include "base/rtl/Assert.h"
#include "base/rtl/Bytes.h"
#include "base/rtl/FileId.h"
#include "base/rtl/Log.h"
#include "base/rtl/Str.h"
#include "engine/gr/GrMaterial.h"
#include "engine/gr/GrTexture.h"
#include "engine/model/MdlLoad.h"
#include "engine/model/MdlModel.h"
#include "engine/model/MdlTex.h"
#include "engine/model/Model.h"

namespace {

constexpr uint32_t CLUSTER_LAYER_FLAGS = 0x40000;   // the only layer flag a cluster may carry
constexpr uint32_t CLUSTER_TEXTURE_OP = 7;
constexpr uint32_t CLUSTER_TEXTURE_FLAGS = 2;
constexpr uint32_t CLUSTER_GEOSET_FLAGS = 0x300;

// One material, one geoset of one vertex group (the batches bake each mesh whole), and a
// texture to sample.
bool IsClusterModel(const ModelGeometry* geometry) {
    if (geometry->m_geosets.count != 1 ||
        geometry->m_layeredMtlCount + geometry->m_binaryMtls.mtlCount != 1 ||
        geometry->m_binaryMtls.constCount || geometry->m_binaryMtls.texTransformCount ||
        !geometry->m_textureNames.count)
        return false;
    if (MdlGetGeoset(geometry, 0).groupCount != 1)
        return false;
    if (geometry->m_layeredMtlCount) {
        const MdlLayeredMtl& mtl = geometry->m_layeredMtls[0];
        if (mtl.renderFlags & ~uint32_t(GR_MATERIAL_DISABLE_CULLING))
            return false;
        if (!mtl.layerCount || mtl.firstLayer >= geometry->m_layers.Count())
            return false;
        const MdlLayer& layer = geometry->m_layers[mtl.firstLayer];
        if ((layer.flags & ~CLUSTER_LAYER_FLAGS) || layer.op != CLUSTER_TEXTURE_OP)
            return false;
    }
    return true;
}

bool DisablesCulling(const ModelGeometry* geometry) {
    const uint32_t flags = geometry->m_layeredMtlCount ? geometry->m_layeredMtls[0].renderFlags
                                                       : geometry->m_binaryMtls.mtls[0].renderFlags;
    return flags & GR_MATERIAL_DISABLE_CULLING;
}

}   // namespace

void ModelGetClusterInfo(uint32_t fileNameCount, const char16_t* const* fileNames,
                         HGrGeoset* geosets, uint32_t* textureIndices, HGrTexture* textures,
                         uint32_t* clusterFlags, uint32_t* textureCount) {
    ASSERT_TEXT(fileNameCount, "fileNameCount");
    ASSERT_TEXT(fileNames, "fileNames");
    ASSERT_TEXT(geosets, "geosets");
    ASSERT_TEXT(textureIndices, "textureIndices");
    ASSERT_TEXT(textures, "textures");
    ASSERT_TEXT(clusterFlags, "clusterFlags");
    ASSERT_TEXT(textureCount, "textureCount");

    // Every file first: the geometry is held until the end of the call.
    TArray<ModelGeometry*> loaded;
    loaded.SetCount(fileNameCount);
    for (uint32_t i = 0; i < fileNameCount; ++i) {
        ModelGeometry* geometry = nullptr;
        loaded[i] = nullptr;
        MdlLoad(fileNames[i], &geometry, nullptr, nullptr);
        if (!geometry)
            continue;
        MdlRetain(geometry);
        if (!geometry->HasParts()) {
            MdlRelease(geometry, true);   // a file that is missing or has nothing to draw
            geometry = nullptr;
        }
        loaded[i] = geometry;
    }

    // The texture table: one entry per texture file, by its full path.
    TArray<char16_t*> paths;
    for (uint32_t i = 0; i < fileNameCount; ++i) {
        ModelGeometry* geometry = loaded[i];
        // Every output of a file is written, so a caller never reads what it did not set.
        geosets[i] = nullptr;
        textureIndices[i] = 0;
        clusterFlags[i] = 0;
        if (!geometry)
            continue;
        FileDisplayName display;
        FileDisplayNameInit(&display, fileNames[i]);
        if (!IsClusterModel(geometry)) {
            LogMsg(2, "Model: GetClusterInfo failed on '%S' %s", display.text, "(undefined)");
            continue;
        }
        if (!DisablesCulling(geometry))
            LogMsg(1, "ClusterModel '%S' doesn't use GR_MATERIAL_DISABLE_CULLING", display.text);
        IModelMakeGeosets(geometry);
        ASSERT_TEXT(geometry->m_grGeosets.Count() == 3, "m_geoCount == 1");
        if (geometry->m_grGeosets[0])
            geosets[i] = HandleDuplicate(geometry->m_grGeosets[0]);

        char16_t path[MDL_PATH_CHARS];
        if (!MdlTexBuildPath(fileNames[i], geometry->m_textureNames.names[0], path, MDL_PATH_CHARS))
            path[0] = 0;
        uint32_t index = 0;
        while (index < paths.Count() && StrCmpI(paths[index], path))
            ++index;
        if (index == paths.Count()) {
            const uint32_t chars = StrLen(path) + 1;
            char16_t* copy = new char16_t[chars];
            memcpy(copy, path, chars * sizeof(char16_t));
            paths.Add(copy);
            textures[index] =
                path[0] ? GrTextureCreateFromFile(path, CLUSTER_TEXTURE_FLAGS) : nullptr;
        }
        textureIndices[i] = index;
        const uint32_t geosetFlags = BytesGetLe32(geometry->m_geosets.records[0]) >> 16;
        clusterFlags[i] = ((geometry->m_geometryFlags & MODEL_GEOMETRY_FLAG_CLASS_1000) ? 1 : 0) |
                          ((geosetFlags & CLUSTER_GEOSET_FLAGS) ? 2 : 0);
    }
    *textureCount = paths.Count();
    for (uint32_t i = paths.Count(); i < fileNameCount; ++i)
        textures[i] = nullptr;
    for (char16_t* path : paths)
        delete[] path;
    for (ModelGeometry* geometry : loaded)
        if (geometry)
            MdlRelease(geometry, true);
}
