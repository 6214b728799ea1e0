// Merged models: many small geosets baked into one, drawn as a single submodel.
#include "base/rtl/Assert.h"
#include "engine/gr/GrModelInt.h"

HGrModel GrModelCreateMerged(uint32_t count, const HGrGeoset* geosets, HGrMaterial material,
                             const float (*xWorldTransform)[4], const float (*yWorldTransform)[4],
                             const float (*zWorldTransform)[4], const float (*xTextureTransform)[3],
                             const float (*yTextureTransform)[3], uint32_t texCoordOps) {
    ASSERT_TEXT(geosets, "geoset");
    ASSERT_TEXT(xWorldTransform, "xWorldTransform");
    ASSERT_TEXT(yWorldTransform, "yWorldTransform");
    ASSERT_TEXT(zWorldTransform, "zWorldTransform");
    ASSERT_TEXT(xTextureTransform, "xTextureTransform");
    ASSERT_TEXT(yTextureTransform, "yTextureTransform");
    // FIXME: baking needs the material definition's texture-coordinate count; not built yet.
    (void)count;
    (void)material;
    (void)texCoordOps;
    ASSERT_TEXT(false, "result");
    return nullptr;
}
