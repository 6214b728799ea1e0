// The skill image class's shared pieces: the icon texture cache that every skill icon draws from
// and that the Game frame preloads and trims, and the textured quad the effects display builds
// its icons from.
#include "qv/ui/game/controls/GmCtlSkillImage.h"

#include "base/rtl/Assert.h"
#include "base/rtl/Handle.h"
#include "engine/gr/GrFvf.h"
#include "engine/gr/GrGeo.h"
#include "engine/gr/GrTrans.h"
#include "qv/ui/game/controls/TextureCache.h"

namespace {

constexpr uint32_t SKILL_IMAGE_RENDER_GROUP = 6;

// Game view thread, like every frame.
TextureCache* s_iconTextureCache;
uint32_t s_iconTextureCacheReferenceCount;

struct SkillImageQuadVertex {
    float x, y, z;
    float u, v;
};
static_assert(sizeof(SkillImageQuadVertex) == 20);

}   // namespace

void SkillImageAcquireIconCache() {
    if (!s_iconTextureCacheReferenceCount++)
        s_iconTextureCache = TextureCacheCreate();
}

void SkillImageReleaseIconCache() {
    ASSERT_TEXT(s_iconTextureCacheReferenceCount, "s_iconTextureCacheReferenceCount");
    if (--s_iconTextureCacheReferenceCount)
        return;
    TextureCacheDestroy(s_iconTextureCache);
    s_iconTextureCache = nullptr;
}

void SkillImageTrimIconCache() {
    ASSERT_TEXT(s_iconTextureCache, "s_iconTextureCache");
    TextureCacheTrim(s_iconTextureCache, SKILL_IMAGE_ICON_CACHE_KEEP);
}

void SkillImagePreloadIcons(uint32_t count, const uint32_t* fileIds) {
    ASSERT_TEXT(s_iconTextureCache, "s_iconTextureCache");
    ASSERT(fileIds || !count);
    for (uint32_t i = 0; i < count; ++i)
        TextureCacheFind(s_iconTextureCache, fileIds[i]);
}

const TextureCache* SkillImageGetIconCache() {
    return s_iconTextureCache;
}

HGrModel SkillImageCreateQuadModel(const RectF& rect, HGrMaterial material, const Vector2& texPos,
                                   const Vector2& texDims) {
    SkillImageQuadVertex vertices[4] = {
        {rect.x0, rect.y0, 0, texPos.x, texPos.y + texDims.y},
        {rect.x1, rect.y0, 0, texPos.x + texDims.x, texPos.y + texDims.y},
        {rect.x0, rect.y1, 0, texPos.x, texPos.y},
        {rect.x1, rect.y1, 0, texPos.x + texDims.x, texPos.y},
    };
    uint16_t indices[6] = {0, 2, 1, 1, 2, 3};
    HGrGeoset geoset =
        GrGeosetCreate(4, GR_FVF_POSITION | GR_FVF_TEXCOORDS(1), vertices, 6, indices, 0);
    ASSERT(geoset);
    HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    ASSERT(model);
    HandleRelease(geoset);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    GrModelSetRenderGroup(model, SKILL_IMAGE_RENDER_GROUP);
    return model;
}
