// engine/map/environment/EnvClouds.cpp: the cloud layer, a disc of cloud texture at its altitude
// that moves with the camera while its pattern stays fixed to the ground. Where the terrain rises
// into a layer with a fade band, an alpha texture over the whole map thins the clouds so that
// hill tops pierce them; the two heaviest layers are drawn, each faded by its weight.
#include <cmath>

#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "base/rtl/Mem.h"
#include "engine/gr/GrDevice.h"
#include "engine/gr/GrGeo.h"
#include "engine/gr/GrMaterial.h"
#include "engine/gr/GrModel.h"
#include "engine/gr/GrTexture.h"
#include "engine/gr/GrTrans.h"
#include "engine/gr/img/GrImage.h"
#include "engine/map/environment/EnvInt.h"
#include "engine/map/terrain/Trn.h"

namespace {

// Cuts terrain-shaped alpha textures by altitude, builds up to two disc models for the selected
// environment layers, and positions and colours them for drawing. EnvCloudsBuildAlphaTextures
// fills the texture slots and marks the models stale, EnvCloudsSelect picks the layers, rebuilds
// the models on a change and advances the scroll, and EnvCloudsCollect sets transforms and colour
// and appends the models. EnvClouds carries the state between these calls, with models[i] and
// usesAlpha[i] belonging to contributors[i], so selection has to come before collection. Up is
// negative z, which is why heights and altitudes change sign here.
constexpr float DISC_RADIUS = 28072.0f;
constexpr uint32_t CLOUD_RINGS = 7, CLOUD_RING_VERTICES = 24;
// One centre vertex and 7 rings of 24 give 169 vertices. The indices are 72 for the centre fan
// plus 6 * 23 for each of the six bands between rings, 900 in all.
constexpr uint32_t DISC_VERTICES = 1 + CLOUD_RINGS * CLOUD_RING_VERTICES;
constexpr uint32_t DISC_INDICES = 3 * 24 + 6 * 23 * (CLOUD_RINGS - 1);
constexpr uint32_t CLOUD_SORT = 8;
constexpr uint32_t CLOUD_RENDER_GROUP = 4;
constexpr float FADE_DISTANCE = 500.0f;

struct CDiscVertex {
    float x, y, z;
    uint32_t color;
    float u, v;
};
static_assert(sizeof(CDiscVertex) == 24);

// Returns the smallest power of two not below value: 100 gives 128, while 0 and 1 both give 1. The
// value must not exceed 2^31, as the shift has no larger power to reach.
uint32_t NextPowerOfTwo(uint32_t value) {
    uint32_t power = 1;
    while (power < value)
        power <<= 1;
    return power;
}

HHandle BuildDisc() {
    CDiscVertex* vertices = static_cast<CDiscVertex*>(
        MemAlloc(DISC_VERTICES * sizeof(CDiscVertex), 0, __FILE__, __LINE__));
    vertices[0] = {0, 0, 0, 0xFFFFFFFF, 0, 0};
    for (uint32_t k = 0; k < CLOUD_RINGS; ++k) {
        // f runs from 0 at the first ring to 1 at the last, and alpha falls with its square: 255
        // at the centre, 191 halfway out and 0 at the rim, so the disc has no visible edge.
        const float f = float(k) / 6;
        const uint32_t alpha = uint32_t((1 - f * f) * 255);
        for (uint32_t j = 0; j < CLOUD_RING_VERTICES; ++j) {
            // Dividing by 23 puts the 24th vertex of a ring back on top of the first, which closes
            // the circle without an index that wraps around.
            const float angle = 6.2831855f * float(j) / 23;
            const float c = std::cos(angle), s = std::sin(angle);
            // Texture coordinates equal x and y divided by twice DISC_RADIUS. EnvCloudsCollect
            // offsets them by the eye position over ENV_CLOUD_DISC, so the two lengths must agree
            // or the pattern slides over the ground.
            vertices[1 + k * CLOUD_RING_VERTICES + j] = {
                f * DISC_RADIUS * c,    f * DISC_RADIUS * s, 0,
                alpha << 24 | 0xFFFFFF, f * 0.5f * c,        f * 0.5f * s};
        }
    }
    uint16_t* indices =
        static_cast<uint16_t*>(MemAlloc(DISC_INDICES * sizeof(uint16_t), 0, __FILE__, __LINE__));
    uint32_t n = 0;
    for (uint16_t j = 0; j < 23; ++j) {
        indices[n++] = 0;
        indices[n++] = uint16_t(j + 1);
        indices[n++] = uint16_t(j + 2);
    }
    indices[n++] = 0;
    indices[n++] = 24;
    indices[n++] = 1;
    for (uint32_t k = 0; k + 1 < CLOUD_RINGS; ++k)
        for (uint32_t j = 0; j < 23; ++j) {
            // Joins ring k to ring k + 1 with two triangles per step. For k = 0 and j = 0 the
            // corners are a = 1, c = 2, d = 25 and b = 26; the last step reaches index 168, the
            // final vertex.
            const uint16_t a = uint16_t(1 + 24 * k + j), c = uint16_t(a + 1), d = uint16_t(a + 24),
                           b = uint16_t(d + 1);
            for (uint16_t index : {a, b, c, a, d, b})
                indices[n++] = index;
        }
    ASSERT(n == DISC_INDICES);
    // The adopt flags hand both arrays to the geoset, so they are not freed here.
    return GrGeosetCreate(DISC_VERTICES, 0x109, vertices, DISC_INDICES, indices,
                          GR_GEOSET_ADOPT_INDICES | GR_GEOSET_ADOPT_VERTICES);
}

// The terrain's cut-out for a layer at altitude A with fade band f: opaque where the ground lies
// below the band, clear where it reaches the clouds.
HHandle BuildAlphaTexture(const Terrain* terrain, float altitude, float band) {
    uint32_t w, h;
    TrnGetDims(terrain, &w, &h);
    // The texture has half the rounded-up terrain size, with at least one texel each way: 96 cells
    // round up to 128 and give 64 texels.
    const uint32_t texW = std::max(NextPowerOfTwo(w) / 2, 1u);
    const uint32_t texH = std::max(NextPowerOfTwo(h) / 2, 1u);
    // The band ends at the cloud altitude and lies wholly below it. Altitude 1000 with a band of
    // 0.1 gives thickness 200 and start 800, so ground at 900 gets t = 0.5 and alpha 127.
    const float thickness = altitude * band * 2;
    const float start = altitude - thickness;
    uint8_t** argb = GrImageAlloc(GR_FORMAT_ARGB_8888, {texW, texH}, 0, nullptr);
    uint32_t* texels = reinterpret_cast<uint32_t*>(argb[0]);
    for (uint32_t r = 0; r < texH; ++r)
        for (uint32_t c = 0; c < texW; ++c) {
            // Scales the texel to a terrain cell, so texel 63 of 64 over 96 cells reads cell 94.
            // The sign is flipped because terrain heights grow downwards while altitude grows
            // upwards.
            const float ground = -TrnMapGetHeight(terrain, std::min(c * w / texW, w - 1),
                                                  std::min(r * h / texH, h - 1));
            float t = 1;
            if (ground > start) {
                const float u = (ground - start) / thickness;
                t = u <= 1 ? 1 - u : 0;
            }
            // The colour stays white, so just the alpha varies across the map.
            texels[r * texW + c] = uint32_t(t * 255) << 24 | 0xFFFFFF;
        }
    GrImageMipParams mip = {argb, nullptr, GR_FORMAT_ARGB_8888, {texW, texH}, 1, 0, 0};
    // The mip levels are made from the uncompressed texels first, and the whole chain is then
    // converted to DXT5.
    GrImageBuildMipLevels(mip);
    const uint32_t levels = GrImageCalcLevelCount({texW, texH});
    uint8_t** dxt = GrImageAlloc(GR_FORMAT_DXT5, {texW, texH}, 0, nullptr);
    GrImageBlt(dxt, nullptr, GR_FORMAT_DXT5, argb, nullptr, GR_FORMAT_ARGB_8888, {texW, texH},
               levels, 0);
    GrTextureCreateParams params = {dxt, GR_FORMAT_DXT5, {texW, texH}, levels, 0};
    HHandle texture = GrTextureCreate(params);
    GrImageFree(argb);
    GrImageFree(dxt);
    return texture;
}

// Gives a slot to settings that override clouds and have both a texture and a fade band. Altitude
// alone is the key, so settings that share one altitude share the texture built with the first
// one's band. With no free slot the layer goes without a new cut-out and a message is logged.
void AddAlphaTexture(EnvClouds* clouds, const Terrain* terrain, const EnvSettings& s) {
    if (!(s.overrideMask & ENV_MASK_CLOUDS) || !s.cloudTexture || s.cloudFadeBand == 0)
        return;
    for (uint32_t i = 0; i < ENV_CLOUD_ALPHA_SLOTS; ++i)
        if (clouds->alphaUsed[i] && clouds->alphaAltitude[i] == s.cloudAltitude)
            return;
    for (uint32_t i = 0; i < ENV_CLOUD_ALPHA_SLOTS; ++i)
        if (!clouds->alphaUsed[i]) {
            clouds->alphaUsed[i] = true;
            clouds->alphaAltitude[i] = s.cloudAltitude;
            clouds->alphaTexture[i] = BuildAlphaTexture(terrain, s.cloudAltitude, s.cloudFadeBand);
            return;
        }
    LogMsg(1, "Maps can have a maximum of %d cloud alpha textures.", int(ENV_CLOUD_ALPHA_SLOTS));
}

// The exact float comparison works because the stored altitude is a plain copy of the setting.
// Null tells CloudBuildMaterial to go straight to the plain material.
HHandle AlphaTextureFor(const EnvClouds* clouds, float altitude) {
    for (uint32_t i = 0; i < ENV_CLOUD_ALPHA_SLOTS; ++i)
        if (clouds->alphaUsed[i] && clouds->alphaAltitude[i] == altitude)
            return clouds->alphaTexture[i];
    return nullptr;
}

// Without a device nothing can be validated, so a material that exists is then accepted as it is.
bool CloudAccepted(HHandle material) {
    return material && (!GrDeviceIsCreated() || GrDeviceValidateMaterial(nullptr, material));
}

// The layer's material: with the terrain's cut-out when the device takes it, else plain.
HHandle CloudBuildMaterial(HHandle cloud, HHandle alpha, bool* usesAlpha) {
    const uint32_t bufferOp[] = {7};
    *usesAlpha = false;
    if (alpha) {
        const uint32_t stages[] = {3};
        const uint32_t args[] = {35, 3, 8};
        const HHandle textures[] = {cloud, alpha, nullptr};
        const uint32_t colorOp[] = {13, 13, 16}, alphaOp[] = {13, 13, 13};
        const uint32_t texFlags[] = {0xE00, 0x980, 0};
        // The cloud stage uses texture transform 0 and the cut-out stage transform 1, the same two
        // indices that EnvCloudsCollect fills.
        const int32_t texArray[] = {0, 0, 0}, texTransform[] = {0, 1, -1};
        HHandle material =
            GrMaterialCreatePasses(1, bufferOp, stages, 3, args, textures, colorOp, alphaOp,
                                   texFlags, texArray, texTransform, 192, CLOUD_SORT);
        if (CloudAccepted(material)) {
            *usesAlpha = true;
            return material;
        }
        // A rejected material is released before the plain one is tried. The caller owns whichever
        // is returned and gets null if the plain one is refused too.
        HandleReleaseAndClear(&material);
    }
    const uint32_t stages[] = {2};
    const uint32_t args[] = {35, 8};
    const HHandle textures[] = {cloud, nullptr};
    const uint32_t colorOp[] = {13, 16}, alphaOp[] = {13, 13};
    const uint32_t texFlags[] = {0xE00, 0};
    const int32_t texArray[] = {0, 0}, texTransform[] = {0, -1};
    HHandle material =
        GrMaterialCreatePasses(1, bufferOp, stages, 2, args, textures, colorOp, alphaOp, texFlags,
                               texArray, texTransform, 192, CLOUD_SORT);
    if (!CloudAccepted(material))
        HandleReleaseAndClear(&material);
    return material;
}

void RebuildModels(EnvClouds* clouds) {
    HHandle old[2] = {clouds->models[0], clouds->models[1]};
    // Clearing the slots first leaves null for a layer that is skipped below, and EnvCloudsCollect
    // passes over such a slot.
    clouds->models[0] = clouds->models[1] = nullptr;
    for (uint32_t i = 0; i < clouds->contributors.Count() && i < 2; ++i) {
        const EnvSettings& s = EnvEntryOf(clouds->env, clouds->contributors[i].key).settings;
        clouds->usesAlpha[i] = false;
        if (!s.cloudTexture)
            continue;
        // The disc is built on first need, shared by both models and kept until EnvCloudsDestroy.
        if (!clouds->disc)
            clouds->disc = BuildDisc();
        HHandle texture = GrTextureCreateFromFile(s.cloudTexture, 0);
        HHandle material = CloudBuildMaterial(texture, AlphaTextureFor(clouds, s.cloudAltitude),
                                              &clouds->usesAlpha[i]);
        // The local texture and material handles are dropped once they have been passed on, so the
        // material and the model must hold references of their own.
        HandleReleaseAndClear(&texture);
        if (!material)
            continue;
        clouds->models[i] = GrModelCreate(1, &clouds->disc, &material, nullptr, nullptr);
        GrModelSetRenderGroup(clouds->models[i], CLOUD_RENDER_GROUP);
        HandleRelease(material);
    }
    HandleReleaseAndClear(&old[0]);
    HandleReleaseAndClear(&old[1]);
}

}   // namespace

void EnvCloudsBuildAlphaTextures(EnvClouds* clouds, const Terrain* terrain) {
    for (uint32_t i = 0; i < ENV_CLOUD_ALPHA_SLOTS; ++i) {
        clouds->alphaUsed[i] = false;
        clouds->alphaAltitude[i] = 0;
        HandleReleaseAndClear(&clouds->alphaTexture[i]);
    }
    const Environment* environment = clouds->env;
    // The global settings go first and so have first claim on a slot; the other environments
    // follow in array order.
    AddAlphaTexture(clouds, terrain, environment->envGlobal.settings);
    for (const EnvEntry* entry : environment->envArray)
        AddAlphaTexture(clouds, terrain, entry->settings);
    // Models built earlier may use the textures just released, so the next EnvCloudsSelect has to
    // replace them even when the same layers are chosen.
    clouds->stale = true;
}

void EnvCloudsSelect(EnvClouds* clouds, float seconds, const Vector3& wind) {
    EnvLayerSelect(&clouds->contributors);
    if (EnvLayerKeysChanged(clouds->contributors, clouds->selectKeys, &clouds->selectCount,
                            &clouds->stale))
        RebuildModels(clouds);
    // Every contributor adds to the speed by its weight, not just the two that are drawn.
    float speed = 0;
    for (const EnvLayer& layer : clouds->contributors)
        speed += layer.weight * EnvEntryOf(clouds->env, layer.key).settings.cloudSpeed;
    // The scroll is accumulated, so a change of wind or speed alters the pace without a jump in
    // the pattern. Wind 10 for 0.5 seconds at speed 2 adds 0.1 of the disc's width.
    clouds->scrollX += wind.x * seconds * speed * 0.01f;
    clouds->scrollY += wind.y * seconds * speed * 0.01f;
}

void EnvCloudsCollect(EnvClouds* clouds, const Vector3& eye, TArray<HHandle>* models) {
    for (uint32_t i = 0; i < clouds->contributors.Count() && i < 2; ++i) {
        const EnvLayer& layer = clouds->contributors[i];
        const EnvSettings& s = EnvEntryOf(clouds->env, layer.key).settings;
        HHandle model = clouds->models[i];
        if (!s.cloudTexture || !model)
            continue;
        // Fades the disc near its own height so that the camera can cross the plane unseen. At 250
        // units away fade is 0.5; squared, with opacity 1 and weight 0.5, that gives alpha 31.
        // Opacity times weight must stay within 0 to 1 for the result to fit its byte.
        const float fade = std::min(1.0f, std::fabs(-eye.z - s.cloudAltitude) / FADE_DISTANCE);
        const uint32_t alpha = uint32_t(fade * fade * s.cloudOpacity * layer.weight * 255);
        // A layer faded to nothing is left out; the lighter one after it may still show.
        if (!alpha)
            continue;
        const float tiling = s.cloudTiling;
        GrTransformPush(GR_TRANSFORM_TEXTURE0);
        GrTransformIdentity(GR_TRANSFORM_TEXTURE0);
        // Adding the eye position in disc widths cancels the camera's movement, and tiling scales
        // the offset together with the coordinates so that both stay in step.
        GrTransformScaleTranslate(GR_TRANSFORM_TEXTURE0, {tiling, tiling, 0},
                                  {(eye.x / ENV_CLOUD_DISC + clouds->scrollX) * tiling,
                                   (eye.y / ENV_CLOUD_DISC + clouds->scrollY) * tiling, 0});
        GrModelSetTextureTransform(model, 0);
        if (clouds->usesAlpha[i]) {
            const RectF& rect = clouds->env->rect;
            const float width = rect.x1 - rect.x0, height = rect.y1 - rect.y0;
            GrTransformIdentity(GR_TRANSFORM_TEXTURE0);
            // Turns disc coordinates into map coordinates from 0 to 1, with v reversed so that y1
            // is the texture's first row. An eye at the centre of the map gives an offset of 0.5
            // both ways. The map rectangle must have a width and height other than zero.
            GrTransformScaleTranslate(
                GR_TRANSFORM_TEXTURE0, {ENV_CLOUD_DISC / width, -ENV_CLOUD_DISC / height, 0},
                {(eye.x - rect.x0) / width, 1 - (eye.y - rect.y0) / height, 0});
            GrModelSetTextureTransform(model, 1);
        }
        GrTransformPop(GR_TRANSFORM_TEXTURE0, 1);
        GrModelSetSubmodelColor(model, 0, alpha << 24 | 0xFFFFFF);
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        // Just the height is set here; the eye's x and y enter through the texture offsets above.
        // The model takes the matrix from the stack, so this has to happen before the pop.
        GrTransformTranslate(GR_TRANSFORM_WORLD, {0, 0, -s.cloudAltitude});
        GrModelSetTransform(model, 0);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
        models->Add(model);
    }
}

void EnvCloudsDestroy(EnvClouds* clouds) {
    HandleReleaseAndClear(&clouds->disc);
    for (HHandle& texture : clouds->alphaTexture)
        HandleReleaseAndClear(&texture);
    HandleReleaseAndClear(&clouds->models[0]);
    HandleReleaseAndClear(&clouds->models[1]);
}
