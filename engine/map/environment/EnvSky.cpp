// engine/map/environment/EnvSky.cpp: the sky dome around the camera (a wall and a flat cap whose
// vertex grey is the haze ramp) with its colour ramp and scrolling clouds, cross-fading the two
// heaviest sky layers, and the sun billboard. Materials are rebuilt only when the ordered layer
// list changes; a cross-fade changes the model colour alone.
#include <cmath>

#include "base/rtl/Assert.h"
#include "base/rtl/Mem.h"
#include "base/rtl/Str.h"
#include "engine/gr/GrDevice.h"
#include "engine/gr/GrGeo.h"
#include "engine/gr/GrMaterial.h"
#include "engine/gr/GrModel.h"
#include "engine/gr/GrShape.h"
#include "engine/gr/GrTexture.h"
#include "engine/gr/GrTrans.h"
#include "engine/map/environment/EnvInt.h"
#include "engine/gr/builtin/AmatBuiltin.h"

namespace {

// The last vertex of a ring repeats the first one's position with another u, so 24 vertices close
// into 23 quads. Ten bands between 11 rings give 264 vertices and 1380 indices, well within 16-bit
// indices.
constexpr uint32_t RINGS = 11, RING_VERTICES = 24;
constexpr uint32_t DOME_VERTICES = RINGS * RING_VERTICES;
constexpr uint32_t DOME_INDICES = 6 * 23 * (RINGS - 1);
constexpr uint32_t SKY_RENDER_GROUP = 4;
constexpr uint32_t DOME_SORT = 3, SUN_SORT = 4;
constexpr uint32_t CAPS_SHADERS = 0x8000 | 0x800000;   // pixel and vertex programs 1.1

// The sky's named constants, in the order of EnvSky::constants.
enum : uint32_t {
    SKY_HAZE_SCALE,
    SKY_BLEND_WEIGHTS_0,
    SKY_BLEND_WEIGHTS_1,
    SKY_CLOUD_SCROLL_1,
    SKY_CLOUD_SCROLL_2,
};
// SkyCreate registers name i into constants[i] and SetConstant indexes that array by the enum, so
// both lists must keep the same order and length.
const char* const s_constantNames[] = {"skyHazeScale", "skyBlendWeights0", "skyBlendWeights1",
                                       "skyCloudScroll1", "skyCloudScroll2"};

// The constants are registered only when SkyCreate finds program support, so callers must check
// m_useShaders first.
void SetConstant(const EnvSky* sky, uint32_t constant, float x, float y, float z, float w) {
    const float value[4] = {x, y, z, w};
    GrDeviceSetShaderConstant(nullptr, sky->constants[constant], value);
}
constexpr float SKY_TWO_PI = 6.2831855f;

// Height and radius are fractions of the dome radius; v is the ramp coordinate, 1 at the horizon
// and near 0 overhead.
struct CRing {
    float height, radius, v;
};
// The first six rings form the upright wall. The rest stay at height 1 while their radius shrinks
// to 0, which closes the flat cap; the last ring's 24 vertices all lie on one point.
const CRing s_rings[RINGS] = {
    {0, 1, 1},
    {0.03125f, 1, 0.96875f},
    {0.0625f, 1, 0.9375f},
    {0.125f, 1, 0.875f},
    {0.25f, 1, 0.75f},
    {1, 1, 0.25f},
    {1, 0.5f, 0.125f},
    {1, 0.25f, 0.0625f},
    {1, 0.125f, 0.03125f},
    {1, 0.0625f, 0.015625f},
    {1, 0, 0.001953f},
};

struct CSkyVertex {
    float x, y, z;
    uint32_t color;
    float u, v;
};
static_assert(sizeof(CSkyVertex) == 24);

// Builds the dome about the origin, ring by ring from the horizon up, and returns a geoset the
// caller must release.
HHandle BuildDome(float radius) {
    CSkyVertex* vertices = static_cast<CSkyVertex*>(
        MemAlloc(DOME_VERTICES * sizeof(CSkyVertex), 0, __FILE__, __LINE__));
    for (uint32_t k = 0; k < RINGS; ++k) {
        const CRing& ring = s_rings[k];
        // The grey grows with the square of 1 - v and never falls below 1. The horizon's v of 1
        // gives 0, raised to 1; v = 0.25 gives 0.5625 x 255, cut to 143; the top reaches 254.
        const float grey = std::max(1.0f, (1 - ring.v) * (1 - ring.v) * 255);
        const uint32_t g = uint32_t(grey);
        for (uint32_t j = 0; j < RING_VERTICES; ++j) {
            // Dividing by 23 brings j = 23 back to the full turn, where u has run from 1 down to
            // 0, so the texture goes round exactly once.
            const float angle = SKY_TWO_PI * float(j) / 23;
            // Up is negative z in this world, hence the negated height.
            vertices[k * RING_VERTICES + j] = {std::cos(angle) * ring.radius * radius,
                                               std::sin(angle) * ring.radius * radius,
                                               -(ring.height * radius),
                                               0xFF000000 | g << 16 | g << 8 | g,
                                               1 - float(j) / 23,
                                               ring.v};
        }
    }
    uint16_t* indices =
        static_cast<uint16_t*>(MemAlloc(DOME_INDICES * sizeof(uint16_t), 0, __FILE__, __LINE__));
    uint32_t n = 0;
    for (uint32_t k = 0; k + 1 < RINGS; ++k)
        for (uint32_t j = 0; j < 23; ++j) {
            // a and c are neighbours on ring k, d and b the ones above them. The first quad has a
            // = 0, c = 1, d = 24, b = 25 and yields the triangles 0, 25, 1 and 0, 24, 25.
            const uint16_t a = uint16_t(24 * k + j), c = uint16_t(a + 1), d = uint16_t(a + 24),
                           b = uint16_t(d + 1);
            for (uint16_t index : {a, b, c, a, d, b})
                indices[n++] = index;
        }
    // The adopt flags hand both heap buffers to the geoset, so they must not be freed here.
    return GrGeosetCreate(DOME_VERTICES, 0x109, vertices, DOME_INDICES, indices,
                          GR_GEOSET_ADOPT_INDICES | GR_GEOSET_ADOPT_VERTICES);
}

// Returns the cache's own handle without a new reference; a caller that keeps it must duplicate
// it, as LayerTexture does.
HHandle CachedTexture(const EnvSky* sky, const char16_t* name) {
    for (const EnvSkyCacheEntry& entry : sky->cache)
        if (!StrCmp(entry.name, name))
            return entry.texture;
    return nullptr;
}

// A texture reference for a layer: the placeholder for no name, a cached ramp, else the file.
HHandle LayerTexture(const EnvSky* sky, const char16_t* name, bool ramp) {
    // Each path returns a reference of the caller's own, so BuildLayers can release every handle
    // alike, placeholder or not.
    if (!name)
        return HandleDuplicate(sky->m_placeHolderTexture);
    if (HHandle cached = ramp ? CachedTexture(sky, name) : nullptr)
        return HandleDuplicate(cached);
    return GrTextureCreateFromFile(name, 0);
}

// Replaces the sun's quad. The old one goes first, so an entry without a sun texture or with size
// 0 leaves the handle null, and EnvSkyCollect then adds no sun.
void BuildSun(EnvSky* sky, const EnvSettings& s, const Vector3& sunDirection) {
    HandleReleaseAndClear(&sky->sun);
    if (!s.sunTexture || s.sunSize == 0)
        return;
    const float h = s.sunSize * 25000;
    // The light's direction points into the ground, so its negation leads from the centre to the
    // sun. A direction of (0.707, 0, 0.707) puts the sun at (-0.707, 0, -0.707) times the radius.
    const Vector3 d = {-sunDirection.x, -sunDirection.y, -sunDirection.z};
    const Vector3 c = {d.x * sky->radius, d.y * sky->radius, d.z * sky->radius};
    // Both axes are perpendicular to d, and right is kept horizontal. For d = (-0.707, 0, -0.707),
    // right becomes (0, 1, 0) and up (0.707, 0, -0.707), whose negative z points to the sky.
    Vector3 right = {d.y, -d.x, 0};
    Vector3 up = {d.x * d.z, d.y * d.z, -(d.x * d.x + d.y * d.y)};
    for (Vector3* v : {&right, &up}) {
        const float length = std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z);
        // A sun straight overhead has no horizontal right: any will do.
        *v = length > 0 ? Vector3{v->x / length, v->y / length, v->z / length}
                        : (v == &right ? Vector3{1, 0, 0} : Vector3{0, 1, 0});
    }
    CSkyVertex vertices[4];
    // Corner signs in the order top left, top right, bottom left, bottom right. The two triangles
    // share the edge from corner 1 to corner 2.
    const float su[4] = {-1, 1, -1, 1}, sv[4] = {1, 1, -1, -1};
    for (uint32_t i = 0; i < 4; ++i)
        vertices[i] = {c.x + h * (su[i] * right.x + sv[i] * up.x),
                       c.y + h * (su[i] * right.y + sv[i] * up.y),
                       c.z + h * (su[i] * right.z + sv[i] * up.z),
                       0xFFFFFFFF,
                       su[i] < 0 ? 0.0f : 1.0f,
                       sv[i] > 0 ? 0.0f : 1.0f};
    uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    // These arrays live on the stack, so the adopt flags BuildDome passes must not be used here.
    HHandle geoset = GrGeosetCreate(4, 0x109, vertices, 6, indices, 0);
    HHandle texture = GrTextureCreateFromFile(s.sunTexture, 0);
    const uint32_t op[] = {7}, flags[] = {0x180};
    HHandle material = GrMaterialCreate(1, &texture, op, flags, nullptr, nullptr, 0x1C0, SUN_SORT);
    sky->sun = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    GrModelSetRenderGroup(sky->sun, SKY_RENDER_GROUP);
    // The model's transform is set under a pushed identity, so whatever the world stack holds at
    // this moment does not leak into it.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(sky->sun, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    HandleReleaseAndClear(&material);
    HandleReleaseAndClear(&texture);
    HandleReleaseAndClear(&geoset);
}

// Loads the ramps of the global entry and of the entries that override the sky ahead of time, so
// that BuildLayers finds them in the cache when the layers change instead of reading files in the
// middle of play.
void Precache(EnvSky* sky) {
    ASSERT_TEXT(sky->m_env, "m_env");
    EnvSkyCacheTexture(sky, sky->m_env->envGlobal.settings.skyRamp);
    for (const EnvEntry* entry : sky->m_env->envArray)
        if (entry->settings.overrideMask & ENV_MASK_SKY)
            EnvSkyCacheTexture(sky, entry->settings.skyRamp);
}

HHandle CreateDomeModel(float radius) {
    const uint32_t clear = 0;
    HHandle geoset = BuildDome(radius);
    // Only a first material: BuildLayers replaces it on the dome, and on the inner dome where
    // there is one.
    HHandle material = GrMaterialCreateSolid(&clear);
    HHandle model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    GrModelSetRenderGroup(model, SKY_RENDER_GROUP);
    HandleReleaseAndClear(&material);
    HandleReleaseAndClear(&geoset);
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    return model;
}

// Runs once, from the first EnvSkyUpdate, and needs m_farDist set by then. The order matters:
// BuildSun places its quad by the radius, and Precache asserts that the placeholder texture
// exists.
void SkyCreate(EnvSky* sky, Environment* environment, const EnvSettings& next) {
    ASSERT_TEXT(sky->m_farDist != 0, "m_farDist != 0");
    sky->radius = sky->m_farDist;
    sky->created = 1;
    const uint32_t clear = 0;
    sky->m_placeHolderTexture = GrTextureCreateSolid(&clear);
    // With no device the caps count as 0, which selects the path without programs.
    const uint32_t caps = GrDeviceIsCreated() ? GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) : 0;
    // Both bits must be present; a device with only one of the two program kinds takes the
    // multi-texture path.
    sky->m_useShaders = (caps & CAPS_SHADERS) == CAPS_SHADERS;
    sky->dome = CreateDomeModel(sky->radius);
    // The inner dome exists only with programs, which is why later code tests its handle before
    // use.
    if (sky->m_useShaders) {
        sky->innerDome = CreateDomeModel(sky->radius);
        for (uint32_t i = 0; i < std::size(s_constantNames); ++i)
            sky->constants[i] = GrMaterialConstantRegister(s_constantNames[i], 1);
    }
    BuildSun(sky, next, environment->lights.sunDirection);
    Precache(sky);
}

// Without a device nothing can be validated, so the material counts as refused.
bool Accepted(HHandle material) {
    return material && GrDeviceIsCreated() && GrDeviceValidateMaterial(nullptr, material);
}

// The dome's program material over (ramp, clouds) of each layer; null when the device refuses it.
HHandle ProgramDome(uint32_t count, const HHandle* ramps, const HHandle* clouds) {
    const AmatBuiltinData& data =
        g_amatSkyMaterials[count == 1 ? AMAT_SKY_DOME_1 : AMAT_SKY_DOME_2];
    // One layer repeats its own pair in the last two places, but only 2 x count textures are
    // passed on. Two layers give ramp, clouds, ramp, clouds.
    const HHandle textures[4] = {ramps[0], clouds[0], ramps[count - 1], clouds[count - 1]};
    HHandle material =
        GrMaterialCreateBinary(data.size, data.bytes, 2 * count, textures, 0, nullptr, 0xC0);
    if (!Accepted(material))
        HandleReleaseAndClear(&material);
    return material;
}

// Turns the selected layers into the domes' materials. It takes one reference per texture, hands
// them to the new materials and releases its own on both ways out. The selection must not be
// empty, and its first layer becomes the base the second fades over.
void BuildLayers(EnvSky* sky) {
    const uint32_t count = sky->m_selectArray.Count();
    ASSERT_TEXT(count, "m_selectArray.Count()");
    ASSERT_TEXT(count <= ENV_SKY_MAX_LAYERS, "m_selectArray.Count() <= MAX_LAYERS");
    HHandle ramps[ENV_SKY_MAX_LAYERS] = {}, clouds[ENV_SKY_MAX_LAYERS] = {};
    HHandle overlays[ENV_SKY_MAX_LAYERS] = {};
    bool withClouds[ENV_SKY_MAX_LAYERS] = {};
    sky->hasOverlay = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const EnvSettings& s = EnvEntryOf(sky->m_env, sky->m_selectArray[i].key).settings;
        ramps[i] = LayerTexture(sky, s.skyRamp, true);
        clouds[i] = LayerTexture(sky, s.skyClouds, false);
        overlays[i] = LayerTexture(sky, s.skyOverlay, false);
        // The placeholder makes every handle non-null, so whether a layer really has clouds has to
        // be noted apart.
        withClouds[i] = s.skyClouds != nullptr;
        sky->hasOverlay |= s.skyOverlay != nullptr;
    }
    // The inner material is built even when no layer has an overlay, from placeholders; hasOverlay
    // then keeps the inner dome out of the collected models.
    if (sky->innerDome) {
        const AmatBuiltinData& data =
            g_amatSkyMaterials[count == 1 ? AMAT_SKY_INNER_1 : AMAT_SKY_INNER_2];
        HHandle inner =
            GrMaterialCreateBinary(data.size, data.bytes, count, overlays, 0, nullptr, 0x1C1);
        GrModelSetMaterialAll(sky->innerDome, inner);
        HandleReleaseAndClear(&inner);
    }
    HHandle program = sky->m_useShaders ? ProgramDome(count, ramps, clouds) : nullptr;
    if (program) {
        GrModelSetMaterialAll(sky->dome, program);
        HandleReleaseAndClear(&program);
        for (uint32_t i = 0; i < count; ++i) {
            HandleReleaseAndClear(&ramps[i]);
            HandleReleaseAndClear(&clouds[i]);
            HandleReleaseAndClear(&overlays[i]);
        }
        return;
    }
    // The multi-texture forms, for devices without programs or refusing them.
    HHandle textures[4];
    uint32_t ops[4], flags[4];
    int32_t texArray[4] = {}, texTransform[4] = {};
    uint32_t layers = 0;
    // Clouds in one layer give both layers a cloud stage, the bare one using its placeholder. Two
    // layers then fill all four stages with operations 0, 7, 7, 7 and transforms -1, 0, -1, 0.
    const bool anyClouds = withClouds[0] || (count > 1 && withClouds[1]);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t blend = i ? 0x12u : 0;   // the second layer fades in by the constant alpha
        textures[layers] = ramps[i];
        ops[layers] = i ? 7 : 0;
        flags[layers] = 0x300 | blend;
        texTransform[layers++] = -1;
        if (anyClouds) {
            textures[layers] = clouds[i];
            ops[layers] = 7;
            flags[layers] = 0xB00 | blend;
            texTransform[layers++] = 0;
        }
    }
    // One layer keeps every transform 0; two with clouds leave the ramps untransformed.
    if (layers != 4)
        for (int32_t& transform : texTransform)
            transform = 0;
    HHandle material =
        GrMaterialCreate(layers, textures, ops, flags, texArray, texTransform, 0x1C0, DOME_SORT);
    GrModelSetMaterialAll(sky->dome, material);
    HandleReleaseAndClear(&material);
    for (uint32_t i = 0; i < count; ++i) {
        HandleReleaseAndClear(&ramps[i]);
        HandleReleaseAndClear(&clouds[i]);
        HandleReleaseAndClear(&overlays[i]);
    }
}

}   // namespace

// Adds a ramp to the cache once; null names and names already held are ignored.
void EnvSkyCacheTexture(EnvSky* sky, const char16_t* name) {
    ASSERT_TEXT(sky->m_placeHolderTexture, "m_placeHolderTexture");
    if (!name || CachedTexture(sky, name))
        return;
    // The cache keeps its own copy of the name, which EnvSkyDestroy frees, so it does not depend
    // on how long the entry's string lives.
    sky->cache.Add({StrDup(name), GrTextureCreateFromFile(name, 0)});
}

// Advances the sky by one frame. The sun is compared between the new blend and the previous one,
// with its texture compared by pointer and not by text, so environment->previous must still hold
// the last frame's settings when this is called.
void EnvSkyUpdate(EnvSky* sky, float seconds, Environment* environment, const EnvSettings& next) {
    const EnvSettings& previous = environment->previous;
    if (!sky->created)
        SkyCreate(sky, environment, next);
    else if (next.sunSize != previous.sunSize || next.sunTexture != previous.sunTexture ||
             next.sunAngle != previous.sunAngle)
        BuildSun(sky, next, environment->lights.sunDirection);
    ASSERT_TEXT(sky->m_selectArray.Count(), "m_selectArray.Count()");
    // This leaves at most two layers with weights that sum to 1: 0.1, 0.6 and 0.3 become 2/3 and
    // 1/3. It has to come before the key comparison and the tests for two layers.
    EnvLayerSelect(&sky->m_selectArray);
    if (EnvLayerKeysChanged(sky->m_selectArray, sky->selectKeys, &sky->selectCount, &sky->stale))
        BuildLayers(sky);
    if (sky->m_selectArray.Count() == 2 && sky->m_useShaders) {
        SetConstant(sky, SKY_BLEND_WEIGHTS_0, 0, 0, 0, sky->m_selectArray[0].weight);
        SetConstant(sky, SKY_BLEND_WEIGHTS_1, 0, 0, 0, sky->m_selectArray[1].weight);
    } else if (sky->m_selectArray.Count() == 2) {
        // Without programs the second layer's share travels as the model's constant alpha. A first
        // weight of 0.8 gives 255 - 204 = 51, so the colour is 0x33333333.
        const uint32_t c = 255 - uint32_t(std::floor(sky->m_selectArray[0].weight * 255));
        GrModelSetColor(sky->dome, c << 24 | c << 16 | c << 8 | c);
    } else {
        // Resets the colour a cross-fade may have left behind.
        GrModelSetColor(sky->dome, 0xFFFFFFFF);
    }
    // Phases are in radians, and EnvSkyCollect takes a full turn as one texture width. A scroll of
    // 1 therefore needs 32 x 6.28, about 201 seconds, to go round.
    sky->phase1 += seconds * previous.skyScroll1 / 32;
    sky->phase2 += seconds * previous.skyScroll2 / 32;
}

void EnvSkyCollect(EnvSky* sky, const EnvSettings& previous, TArray<HHandle>* models) {
    if (!sky->created)
        return;
    // Only the fraction of a turn is passed on, so a phase that keeps growing still gives a small
    // offset: 7.0 becomes 0.114. The sign is kept for clouds that scroll backwards.
    const float f1 = std::fmod(sky->phase1 / SKY_TWO_PI, 1.0f);
    if (sky->m_useShaders) {
        // No haze height: haze only exactly at the horizon.
        const float h = previous.skyHazeHeight;
        // A haze height of 0.4 gives a scale of 6.25; height 0 takes the large constant in place
        // of a division by zero.
        SetConstant(sky, SKY_HAZE_SCALE, h == 0 ? 1e8f : 1 / (h * h), -previous.skyHazeOffset, 0,
                    0);
        SetConstant(sky, SKY_CLOUD_SCROLL_1, f1, 0, 0, 0);
        if (sky->innerDome)
            SetConstant(sky, SKY_CLOUD_SCROLL_2, std::fmod(sky->phase2 / SKY_TWO_PI, 1.0f), 0, 0,
                        0);
    } else {
        // Only the first scroll is applied here; phase2 is read on the program path alone.
        GrTransformPush(GR_TRANSFORM_TEXTURE0);
        GrTransformIdentity(GR_TRANSFORM_TEXTURE0);
        GrTransformTranslate(GR_TRANSFORM_TEXTURE0, {f1, 0, 0});
        GrModelSetTextureTransform(sky->dome, 0);
        GrTransformPop(GR_TRANSFORM_TEXTURE0, 1);
    }
    // The handles are added without a new reference, so the list is good only until the sky is
    // destroyed or BuildSun replaces the sun.
    models->Add(sky->dome);
    if (sky->innerDome && sky->hasOverlay) {
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        // The cap keeps the inner dome inside the outer one: a setting of 1 gives 0.95 / 2 + 0.5 =
        // 0.975, and 0 gives 0.5.
        GrTransformScaleUniform(GR_TRANSFORM_WORLD,
                                std::min(previous.skyInnerScale, 0.95f) * 0.5f + 0.5f);
        GrModelSetTransform(sky->innerDome, 0);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
        models->Add(sky->innerDome);
    }
    if (sky->sun)
        models->Add(sky->sun);
}

// Releases all the sky owns. The cached names came from StrDup and are freed one by one before the
// count drops to 0, so no entry is left pointing at freed text.
void EnvSkyDestroy(EnvSky* sky) {
    HandleReleaseAndClear(&sky->dome);
    HandleReleaseAndClear(&sky->innerDome);
    HandleReleaseAndClear(&sky->sun);
    HandleReleaseAndClear(&sky->m_placeHolderTexture);
    for (EnvSkyCacheEntry& entry : sky->cache) {
        MemFree(entry.name);
        HandleReleaseAndClear(&entry.texture);
    }
    sky->cache.SetCountLower(0);
}
