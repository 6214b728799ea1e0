// The water surface: technique choice, the per-frame waves, scrolls and constants, and the
// reflection target.
#include "engine/map/water/Water.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "base/rtl/Str.h"
#include "engine/gr/GrDevice.h"
#include "engine/gr/GrMaterial.h"
#include "engine/gr/GrModel.h"
#include "engine/gr/GrRender.h"
#include "engine/gr/GrShape.h"
#include "engine/gr/GrTrans.h"
#include "engine/gr/img/GrImage.h"
#include "engine/map/water/WaterInt.h"

namespace {

// Animates and draws a disc of water, with a technique from 0 to 4 chosen by the settings and by
// what the device accepts. WaterUpdate drives each frame: it advances the shared clock, sets the
// surface height, has SetupTechnique build or keep the textures, target, materials and model, and
// then lets Shade write transforms, colours and constants into that model. Changing the quality or
// a texture name only releases resources, and the missing model makes the next update rebuild
// them. WaterCollectModels and WaterRenderReflection use the visibility, height and target that
// the last update left, so they belong after it.
constexpr float TWO_PI = 6.28318530717958647692f;
constexpr uint32_t DEFAULT_NOISE = 0xFF808080u;
constexpr uint32_t DEFAULT_PATTERN = 0xFF000000u;
constexpr uint32_t VIDEO_MEMORY_FOR_HIGH = 0x4000000;
constexpr uint32_t CAPS_REFLECTION = 0x80000;
constexpr uint32_t CAPS_PROGRAMS_A = 0x8000;
constexpr uint32_t CAPS_PROGRAMS_B = 0x800000;

// The wave phases, the two scroll offsets and the noise layer's phase are the process's, not a
// water object's: one water is current at a time.
struct WaterClock {
    // Radians, brought back below a full turn by WaterUpdate so that they keep their precision
    // over a long run.
    float phase[3] = {};
    float scroll0 = 0, scroll2 = 0;
    float layerPhase = 0;
    // The noise layer whose material the model shows under technique 1. BuildModel starts from it
    // and Shade swaps materials only when it changes, so the two must agree.
    uint32_t layer = 0;
};
WaterClock s_clock;

// The bytes come as blue, green, red, alpha: {0x10, 0x20, 0x30, 0xFF} gives 0xFF302010.
uint32_t Argb(const uint8_t bgra[4]) {
    return uint32_t(bgra[3]) << 24 | uint32_t(bgra[2]) << 16 | uint32_t(bgra[1]) << 8 | bgra[0];
}

// Comparing with v / 2 keeps p from overflowing for large v. 1080 gives 1024, and 0 gives 1.
uint32_t LargestPowerOfTwo(uint32_t v) {
    uint32_t p = 1;
    while (p <= v / 2)
        p *= 2;
    return p;
}

}   // namespace

// ---- Generators ----

void WaterReflectionSize(uint32_t quality, uint32_t renderWidth, uint32_t renderHeight,
                         uint32_t* width, uint32_t* height) {
    uint32_t w = 0, h = 0;
    // A render size under 2 on either axis yields 0 by 0, for which UpdateReflectionTarget creates
    // no target.
    if (renderWidth >= 2 && renderHeight >= 2) {
        const uint32_t pw = LargestPowerOfTwo(renderWidth), ph = LargestPowerOfTwo(renderHeight);
        // At 1920 by 1080 both powers of two are 1024, so quality 1 gives 1024 by 512 and quality
        // 0 gives 512 by 256.
        if (quality) {
            w = std::min(pw, 1024u);
            h = std::min(ph, 512u);
        } else {
            w = std::min(pw / 2, 512u);
            h = std::min(ph / 2, 256u);
        }
        // Keeps the target no taller than wide and at most eight times as wide as tall. A 1920 by
        // 40 render at quality 1 starts as 1024 by 32 and ends as 256 by 32.
        if (h > w)
            h = w;
        else if (w > 8 * h)
            w = 8 * h;
    }
    *width = w;
    *height = h;
}

// Falls with the eighth power across the row: column 0 gives 255, the middle gives 9 and the last
// of 256 columns gives 1.
uint8_t WaterFresnelTexel(uint32_t column, uint32_t width) {
    const double f = 1.0 + double(column) / double(width);
    return uint8_t(std::floor(255.0 / std::pow(f, 8)));
}

// Sums four waves in different directions into a signed offset pair. The weights add up to 112
// times the amplitude, so an amplitude of at most 1 keeps both results within int8_t.
void WaterPerturbationTexel(uint32_t column, uint32_t row, uint32_t width, uint32_t height,
                            float amplitude, int8_t out[2]) {
    const double u = double(column) / width - 0.5, v = double(row) / height - 0.5;
    const double a = amplitude;
    const double angles[4] = {55 * (v + u), 80 * (0.85 * v - u), 140 * (v + u),
                              150 * (0.85 * u - v)};
    const double weights[4] = {32 * a, 32 * a, 24 * a, 24 * a};
    double du = 0, dv = 0;
    for (uint32_t i = 0; i < 4; ++i) {
        du += weights[i] * std::cos(angles[i]);
        dv += weights[i] * std::sin(angles[i]);
    }
    out[0] = int8_t(std::lround(du));
    out[1] = int8_t(std::lround(dv));
}

uint8_t WaterSpecularTexel(uint32_t column, uint32_t row, uint32_t width, uint32_t height) {
    const double u = double(column) / width - 0.5, v = double(row) / height - 0.5;
    const double r = std::sqrt(u * u + v * v);
    const double base = 1.0 - r / 0.6;
    const double t = 255.0 * std::pow(base, 8);
    // Past the rim the base is negative and its eighth power climbs again: nothing shines there.
    if (base <= 0)
        return 0;
    return uint8_t(std::floor(std::clamp(t, 0.0, 255.0)));
}

// Writes one centre vertex and 16 rings of 24, 385 in all with six floats each, then 24 fan
// triangles and 690 in the bands, 2142 indices. The caller's buffers must hold that many.
void WaterBuildDisc(float radius, float* vertices, uint16_t* indices) {
    float* v = vertices;
    auto put = [&v](float x, float y) {
        *v++ = x;
        *v++ = y;
        *v++ = 0;
        *v++ = 0;
        *v++ = 0;
        *v++ = -1;
    };
    put(0, 0);
    for (uint32_t a = 0; a < 16; ++a) {
        // Squaring packs the rings towards the centre: ring 5 lies at a ninth of the radius and
        // ring 15 at the full radius. Ring 0 has radius 0 and falls on the centre vertex.
        const float ring = float(a) / 15.0f;
        const float r = ring * ring * radius;
        for (uint32_t d = 0; d < 24; ++d) {
            // Dividing by 23 puts the first and last vertex of a ring at the same angle, so the
            // bands below close without wrapping their indices.
            const float t = float(d) / 23.0f * TWO_PI;
            put(std::cos(t) * r, std::sin(t) * r);
        }
    }
    uint16_t* i = indices;
    auto tri = [&i](uint32_t a, uint32_t b, uint32_t c) {
        *i++ = uint16_t(a);
        *i++ = uint16_t(b);
        *i++ = uint16_t(c);
    };
    for (uint32_t d = 0; d < 23; ++d)
        tri(0, d + 2, d + 1);
    tri(0, 1, 24);
    for (uint32_t l = 0; l < 15; ++l)
        for (uint32_t d = 0; d < 23; ++d) {
            // b + 24 is the same direction one ring further out. The largest index is 359 + 25 =
            // 384, the last vertex.
            const uint32_t b = 1 + 24 * l + d;
            tri(b, b + 1, b + 25);
            tri(b, b + 25, b + 24);
        }
}

// ---- Textures ----

namespace {

// Builds a full mip chain by calling `fill` for each texel with the size of its own level, so
// every level is computed afresh and not filtered down from the one above.
HGrTexture MakeTexture(uint32_t format, uint32_t bytesPerTexel, Coord2u dims,
                       void (*fill)(uint8_t* texel, uint32_t k, uint32_t j, uint32_t w, uint32_t h,
                                    float amplitude)) {
    uint32_t levels = 1;
    // The width alone sets the level count, 9 for 256. A shorter height stays at 1 once it runs
    // out, as with the 256 by 4 fresnel texture.
    for (uint32_t w = dims.x; w > 1; w /= 2)
        ++levels;
    uint8_t** bits = GrImageAlloc(format, dims, levels, nullptr);
    float amplitude = 1;
    for (uint32_t level = 0; level < levels; ++level) {
        const uint32_t w = std::max(dims.x >> level, 1u), h = std::max(dims.y >> level, 1u);
        for (uint32_t j = 0; j < h; ++j)
            for (uint32_t k = 0; k < w; ++k)
                fill(bits[level] + (size_t(j) * w + k) * bytesPerTexel, k, j, w, h, amplitude);
        // Each level gets three quarters of the last one's amplitude: 1, 0.75, 0.5625. Only the
        // perturbation fill uses it, which flattens the ripples in the smaller levels.
        amplitude *= 0.75f;
    }
    // The pixel memory goes to the texture with the ownership flag, so it must not be freed here.
    const GrTextureCreateParams params = {bits, format, dims, levels,
                                          GR_TEXTURE_TRANSFER_OWNERSHIP};
    return GrTextureCreate(params);
}

HGrTexture MakeSolid(uint32_t argb, uint32_t flags) {
    return GrTextureCreateSolidEx(&argb, flags);
}

}   // namespace

// Makes the textures of all techniques, because the choice is settled only after the device has
// validated a material; ReleaseUnused then drops the surplus. Apart from the colour texture, every
// slot must be empty on entry, which WaterReleaseResources sees to.
void WaterMakeTextures(Water* water) {
    // Filled with `colour1`, the value Shade compares against, so the texture and the field agree
    // from the start. It is modifiable because Shade copies new colours into it.
    if (!water->textureColour)
        water->textureColour = MakeSolid(water->colour1, GR_TEXTURE_ENABLE_MODIFICATION);
    ASSERT_TEXT(!water->textureFresnel, "!m_textureFresnel");
    water->textureFresnel = MakeTexture(GR_FORMAT_A_8, 1, {256, 4},
                                        [](uint8_t* t, uint32_t k, uint32_t, uint32_t w, uint32_t,
                                           float) { *t = WaterFresnelTexel(k, w); });
    for (uint32_t layer = 0; layer < WATER_NOISE_LAYERS; ++layer) {
        ASSERT_TEXT(!water->textureNoise[layer], "!m_textureNoise[layer]");
        const std::u16string& name = water->noiseNames[layer];
        water->textureNoise[layer] =
            name.empty() ? MakeSolid(DEFAULT_NOISE, 0) : GrTextureCreateFromFile(name.c_str(), 0);
    }
    ASSERT_TEXT(!water->texturePattern, "!m_texturePattern");
    water->texturePattern = water->patternName.empty()
                                ? MakeSolid(DEFAULT_PATTERN, 0)
                                : GrTextureCreateFromFile(water->patternName.c_str(), 0);
    ASSERT_TEXT(!water->texturePerturbation, "!m_texturePerturbation");
    if (!water->perturbationName.empty())
        water->texturePerturbation = GrTextureCreateFromFile(water->perturbationName.c_str(), 0);
    else
        water->texturePerturbation =
            MakeTexture(GR_FORMAT_VU_88, 2, {256, 256},
                        [](uint8_t* t, uint32_t k, uint32_t j, uint32_t w, uint32_t h, float a) {
                            WaterPerturbationTexel(k, j, w, h, a, reinterpret_cast<int8_t*>(t));
                        });
    ASSERT_TEXT(!water->textureSpecular, "!m_textureSpecular");
    water->textureSpecular =
        MakeTexture(GR_FORMAT_L_8, 1, {256, 256},
                    [](uint8_t* t, uint32_t k, uint32_t j, uint32_t w, uint32_t h, float) {
                        *t = WaterSpecularTexel(k, j, w, h);
                    });
}

// ---- Object ----

Water* WaterCreate() {
    return new Water;
}

// No body at all means quality 1. Otherwise the body needs a four-byte version and a quality byte;
// one that is too short or has another version gives quality 0.
Water* WaterLoad(uint32_t bytes, const void* body, const char16_t* names) {
    Water* water = WaterCreate();
    uint32_t quality = 0;
    if (!bytes) {
        quality = 1;
    } else if (body && bytes >= 5) {
        uint32_t version;
        // Copied out, since the body may not be aligned for a 32-bit read.
        memcpy(&version, body, 4);
        if (version == WATER_CHUNK_VERSION)
            quality = static_cast<const uint8_t*>(body)[4] ? 1 : 0;
    }
    WaterSetReflectQuality(water, quality);
    // The names come from the file: a short list or an empty name leaves the layer its default
    // noise rather than ending the program.
    const char16_t* name = names;
    // The names lie end to end, each with its terminator, and an empty one ends the list. They are
    // stored directly, without the release SetName does, because nothing has been built from them
    // yet.
    for (uint32_t layer = 0; name && *name && layer < WATER_NOISE_LAYERS; ++layer) {
        water->noiseNames[layer] = name;
        name += water->noiseNames[layer].size() + 1;
    }
    return water;
}

// Drops the model, materials and textures but keeps the reflection target, which
// UpdateReflectionTarget reuses while its size fits. `allowed` stays as well, so a technique that
// failed validation is not tried again at the next rebuild.
void WaterReleaseResources(Water* water) {
    HandleReleaseSafe(water->model);
    water->model = nullptr;
    for (HHandle& material : water->material) {
        HandleReleaseSafe(material);
        material = nullptr;
    }
    HHandle* textures[] = {&water->textureColour, &water->textureFresnel, &water->texturePattern,
                           &water->texturePerturbation, &water->textureSpecular};
    for (HHandle* texture : textures) {
        HandleReleaseSafe(*texture);
        *texture = nullptr;
    }
    for (HHandle& texture : water->textureNoise) {
        HandleReleaseSafe(texture);
        texture = nullptr;
    }
    water->technique = WATER_TECHNIQUE_UNCHOSEN;
}

void WaterDestroy(Water* water) {
    if (!water)
        return;
    WaterReleaseResources(water);
    // Released here because WaterReleaseResources leaves the target alone.
    HandleReleaseSafe(water->target);
    delete water;
}

float WaterGetZ(const Water* water) {
    ASSERT_TEXT(water, "water");
    return water->z;
}

uint32_t WaterGetTechnique(const Water* water) {
    return water->technique;
}

uint32_t WaterGetReflectQuality(const Water* water) {
    return water->reflectQuality;
}

void WaterGetReflectionSize(const Water* water, uint32_t* width, uint32_t* height) {
    *width = water->targetWidth;
    *height = water->targetHeight;
}

void WaterSetReflectQuality(Water* water, uint32_t quality) {
    ASSERT_TEXT(quality <= 1, "No valid case for switch variable 'm_reflectQuality'");
    if (quality == water->reflectQuality)
        return;
    water->reflectQuality = quality;
    // The target is not touched here; the next update finds that its size no longer matches and
    // replaces it.
    WaterReleaseResources(water);
}

static void SetName(Water* water, std::u16string* slot, const char16_t* name) {
    // Null counts as the empty name, which selects the built-in texture. Setting the name already
    // in place costs no rebuild.
    const std::u16string value = name ? name : u"";
    if (value == *slot)
        return;
    *slot = value;
    WaterReleaseResources(water);
}

void WaterSetTexture1(Water* water, const char16_t* name) {
    SetName(water, &water->patternName, name);
}

void WaterSetTexture2(Water* water, const char16_t* name) {
    SetName(water, &water->perturbationName, name);
}

// ---- Reflection target ----

// 1 when the target was made anew.
static uint32_t UpdateReflectionTarget(Water* water) {
    // The field is written directly because WaterSetReflectQuality would release the model and
    // materials that SetupTechnique is working with. WaterGetReflectQuality reports the lowered
    // value from then on.
    if (water->reflectQuality &&
        GrDeviceGetMetric(nullptr, GR_METRIC_VIDEO_MEMORY) < VIDEO_MEMORY_FOR_HIGH)
        water->reflectQuality = 0;
    uint32_t w, h;
    WaterReflectionSize(water->reflectQuality, GrDeviceGetMetric(nullptr, GR_METRIC_WIDTH),
                        GrDeviceGetMetric(nullptr, GR_METRIC_HEIGHT), &w, &h);
    if (water->target && w == water->targetWidth && h == water->targetHeight)
        return 0;
    HandleReleaseSafe(water->target);
    water->target = nullptr;
    water->targetWidth = w;
    water->targetHeight = h;
    if (w && h)
        water->target = GrTextureCreateRenderTarget({w, h}, false);
    return 1;
}

// ---- Technique choice ----

static uint32_t WantedTechnique(const WaterSettings& s) {
    // Parameter 6 takes precedence over parameter 2: with 6 at 0.5 and 7 at 0 the answer is 3,
    // whatever 2 holds. 0 is never wanted; it is only the fallback in ChooseTechnique.
    if (s.waterParams[6] > 0)
        return s.waterParams[7] != 0 ? 4 : 3;
    if (s.waterParams[2] > 0)
        return 2;
    return 1;
}

static bool UsesTarget(uint32_t technique) {
    return technique >= 1 && technique <= 4;
}

static bool UsesColourTexture(uint32_t technique) {
    return technique == 1 || technique == 2;
}

// Needs the material of layer 0 to exist. The vertex and index buffers pass to the geoset through
// the adopt flags, so they are not freed here.
static void BuildModel(Water* water) {
    ASSERT_TEXT(water->material[0], "m_material[layer]");
    float* vertices = static_cast<float*>(MEMALLOC(WATER_DISC_VERTICES * 6 * sizeof(float), 0));
    uint16_t* indices = static_cast<uint16_t*>(MEMALLOC(WATER_DISC_INDICES * sizeof(uint16_t), 0));
    WaterBuildDisc(water->radius, vertices, indices);
    const HGrGeoset geoset = GrGeosetCreate(WATER_DISC_VERTICES, GR_FVF_POSITION | GR_FVF_NORMAL,
                                            vertices, WATER_DISC_INDICES, indices,
                                            GR_GEOSET_ADOPT_INDICES | GR_GEOSET_ADOPT_VERTICES);
    // Starting with the clock's current layer keeps the noise animation in step across a rebuild.
    // Techniques other than 1 have a material for layer 0 only and fall back to it.
    water->model = GrModelCreate(
        1, &geoset,
        &water->material[s_clock.layer < WATER_NOISE_LAYERS && water->material[s_clock.layer]
                             ? s_clock.layer
                             : 0],
        nullptr, nullptr);
    HandleReleaseSafe(geoset);
    ASSERT_TEXT(water->model, "m_model");
    GrModelSetRenderGroup(water->model, 7);
}

// What stays depends on the technique: 1 keeps the colour and noise textures, 2 colour and
// perturbation, 3 perturbation and fresnel, and 4 adds specular. The pattern stays for all of
// them, and technique 0 gives up the target too.
static void ReleaseUnused(Water* water) {
    const uint32_t t = water->technique;
    if (!UsesTarget(t)) {
        HandleReleaseSafe(water->target);
        water->target = nullptr;
        water->targetWidth = water->targetHeight = 0;
    }
    auto drop = [](HHandle* h) {
        HandleReleaseSafe(*h);
        *h = nullptr;
    };
    if (!UsesColourTexture(t))
        drop(&water->textureColour);
    if (t != 1)
        for (uint32_t layer = 1; layer < WATER_NOISE_LAYERS; ++layer)
            drop(&water->material[layer]);
    if (t != 1)
        for (HHandle& noise : water->textureNoise)
            drop(&noise);
    if (t < 2)
        drop(&water->texturePerturbation);
    if (t < 3)
        drop(&water->textureFresnel);
    if (t < 4)
        drop(&water->textureSpecular);
}

// Walks down from the wanted technique to the first one whose material the device validates. With
// 4 wanted and refused, it tries 3, 2 and then 1. The textures and the target must be ready
// beforehand.
static void ChooseTechnique(Water* water, uint32_t wanted) {
    const uint32_t caps = GrDeviceGetMetric(nullptr, GR_METRIC_CAPS);
    if (!(caps & CAPS_REFLECTION))
        for (uint32_t t = 1; t < WATER_TECHNIQUES; ++t)
            water->allowed[t] = 0;
    if (!(caps & CAPS_PROGRAMS_A) || !(caps & CAPS_PROGRAMS_B))
        water->allowed[3] = water->allowed[4] = 0;
    if (!water->target)
        for (uint32_t t = 1; t < WATER_TECHNIQUES; ++t)
            water->allowed[t] = 0;

    uint32_t chosen = 0;
    for (uint32_t t = 4; t >= 2 && !chosen; --t) {
        if (wanted < t || !water->allowed[t])
            continue;
        water->material[0] = WaterMakeMaterial(water, t, 0);
        if (water->material[0] && GrDeviceValidateMaterial(nullptr, water->material[0])) {
            chosen = t;
            break;
        }
        HandleReleaseSafe(water->material[0]);
        water->material[0] = nullptr;
        // Marking the failure stops SetupTechnique from asking for this technique again on each
        // frame.
        water->allowed[t] = 0;
    }
    // Technique 1 stands apart from the loop because it needs a material for each noise layer.
    // Only layer 0 is validated, on behalf of the rest.
    if (!chosen && wanted >= 1 && water->allowed[1]) {
        water->material[0] = WaterMakeMaterial(water, 1, 0);
        if (water->material[0] && GrDeviceValidateMaterial(nullptr, water->material[0])) {
            chosen = 1;
            for (uint32_t layer = 1; layer < WATER_NOISE_LAYERS; ++layer)
                water->material[layer] = WaterMakeMaterial(water, 1, layer);
        } else {
            HandleReleaseSafe(water->material[0]);
            water->material[0] = nullptr;
            water->allowed[1] = 0;
        }
    }
    // The last resort is not validated, so that there is still a material for BuildModel, which
    // asserts on a missing one.
    if (!chosen)
        water->material[0] = WaterMakeMaterial(water, 0, 0);
    // Must be set before ReleaseUnused, which decides by it what to drop.
    water->technique = chosen;
    ReleaseUnused(water);
    BuildModel(water);
}

static void SetupTechnique(Water* water, const WaterSettings& s) {
    const uint32_t wanted = WantedTechnique(s);
    // A wanted technique that is not allowed does not count as a change. Otherwise a device that
    // settled on 3 while the settings ask for 4 would rebuild everything each frame.
    if ((wanted != water->technique && wanted < WATER_TECHNIQUES && water->allowed[wanted]) ||
        s.radius != water->radius) {
        WaterReleaseResources(water);
        water->radius = s.radius;
    }
    if (water->model) {
        // A new render size replaces the target alone; the textures and the chosen technique stay
        // as they are.
        if (UsesTarget(water->technique) && UpdateReflectionTarget(water)) {
            // The materials sample the old target: rebuild them over the new one.
            HandleReleaseSafe(water->model);
            water->model = nullptr;
            for (uint32_t layer = 0; layer < WATER_NOISE_LAYERS; ++layer) {
                HandleReleaseSafe(water->material[layer]);
                water->material[layer] = nullptr;
                if (layer == 0 || water->technique == 1)
                    water->material[layer] = WaterMakeMaterial(water, water->technique, layer);
            }
            BuildModel(water);
        }
        return;
    }
    // Order matters: the materials are built over the textures and the target, and ChooseTechnique
    // rules out techniques 1 to 4 when there is no target.
    WaterMakeTextures(water);
    UpdateReflectionTarget(water);
    ChooseTechnique(water, wanted);
}

// ---- Shading ----

static void ScrolledSlot(const Water* water, uint32_t slot, float offset, float scale) {
    // Overwrites the TEXTURE0 transform, so the caller has to push it first and pop it afterwards.
    GrTransformIdentity(GR_TRANSFORM_TEXTURE0);
    GrTransformTranslate(GR_TRANSFORM_TEXTURE0, {offset, 0, 0});
    // The lower bound keeps a zero setting from collapsing the texture coordinates to a single
    // point.
    GrTransformScaleUniform(GR_TRANSFORM_TEXTURE0, std::clamp(scale, 1e-6f, 9999.0f));
    GrTransformMultiplyInverseView(GR_TRANSFORM_TEXTURE0);
    GrModelSetTextureTransform(water->model, slot);
}

static void SetColourConstant(uint32_t id, float r, float g, float b, float a) {
    const float value[4] = {r, g, b, a};
    GrDeviceSetShaderConstant(nullptr, id, value);
}

static void Shade(Water* water, float seconds, const Vector3& focus, const Vector3& lightDirection,
                  const uint8_t lightColour[3], const WaterSettings& s) {
    const uint32_t colour2 = Argb(s.waterColor2);
    uint32_t colour1 = Argb(s.waterColor1);
    GrModelSetSubmodelColor(water->model, 0, colour2);
    // Hidden only when both colours have zero alpha. WaterCollectModels then leaves the model out,
    // and the scrolls and noise layer stand still because Shade returns early.
    water->visible = (colour1 >> 24) || (colour2 >> 24);
    if (!water->visible)
        return;
    const uint32_t t = water->technique;
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, {0, 0, water->z});
    GrModelSetTransform(water->model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);

    GrTransformPush(GR_TRANSFORM_TEXTURE0);
    // Accumulated step by step, so a change of wind alters the speed without making the texture
    // jump. With parameter 5 at 10, wind 2 and half a second, the offset grows by 0.1.
    s_clock.scroll0 += s.waterParams[5] * seconds * 0.01f * s.wind[0];
    ScrolledSlot(water, 0, s_clock.scroll0, s.waterParams[4] * 0.00025f);
    if (t >= 1) {
        // Maps the range of view slopes onto 0 to 1 on both axes, so slot 1 is addressed by screen
        // position; the middle of the view lands at 0.5.
        float slopes[2];
        GrTransformGetViewSlopes(slopes);
        GrTransformIdentity(GR_TRANSFORM_TEXTURE0);
        GrTransformMapRect(GR_TRANSFORM_TEXTURE0, {-slopes[0], -slopes[1], slopes[0], slopes[1]},
                           {0, 0, 1, 1}, {0, 0}, {1, 1}, true);
        GrModelSetTextureTransform(water->model, 1);
    }
    if (t == 4) {
        const float radius = water->radius;
        // Takes a point `radius` units from the focus against the light direction, to stand for
        // the light's position.
        Vector3 q = {focus.x - radius * lightDirection.x, focus.y - radius * lightDirection.y,
                     focus.z - radius * lightDirection.z};
        // Mirrors the point in the water surface: with the water at 2, a z of -98 becomes 102.
        q.z = 2 * water->z - q.z;
        GrTransformPoints(GR_TRANSFORM_VIEW, false, 1, &q);
        float p[4] = {q.x, q.y, q.z, 1};
        GrTransformProjectVectors(1, &p);
        // A zero w or a zero size setting is replaced by 1 so that the divisions below stay
        // finite.
        const float w = p[3] != 0 ? p[3] : 1;
        const float size = s.waterParams[8] != 0 ? s.waterParams[8] : 1;
        const float n = 1.0f / (2 * size);
        float slopes[2];
        GrTransformGetViewSlopes(slopes);
        GrTransformIdentity(GR_TRANSFORM_TEXTURE0);
        GrTransformMapRect(GR_TRANSFORM_TEXTURE0, {-slopes[0], -slopes[1], slopes[0], slopes[1]},
                           {0, 0, 1, 1}, {n * (-0.5f * p[0] / w), n * (-0.5f * p[1] / w)}, {n, n},
                           true);
        GrModelSetTextureTransform(water->model, 3);
    }
    if (t >= 2) {
        // Subtracted where scroll0 is added, so with parameters of the same sign the two textures
        // drift in opposite directions.
        s_clock.scroll2 -= s.waterParams[3] * seconds * 0.02f * s.wind[0];
        ScrolledSlot(water, 2, s_clock.scroll2, s.waterParams[1] * 0.0005f);
        GrTransformPush(GR_TRANSFORM_TEXTURE1);
        GrTransformIdentity(GR_TRANSFORM_TEXTURE1);
        // One scale serves all the stages set below; parameter 2 at 25 gives a scale of 1.
        GrTransformScaleUniform(GR_TRANSFORM_TEXTURE1,
                                std::clamp(s.waterParams[2] * 0.04f, 1e-6f, 9999.0f));
        GrModelSetStageTransform(water->model, 2);
        if (t >= 3) {
            GrModelSetStageTransform(water->model, 1);
            GrModelSetStageTransform(water->model, 0);
        }
        if (t == 4)
            GrModelSetStageTransform(water->model, 3);
        GrTransformPop(GR_TRANSFORM_TEXTURE1, 1);
    } else if (t == 1) {
        GrTransformIdentity(GR_TRANSFORM_TEXTURE0);
        GrTransformScaleUniform(GR_TRANSFORM_TEXTURE0,
                                std::clamp(s.waterParams[1] * 0.001f, 1e-6f, 9999.0f));
        GrTransformMultiplyInverseView(GR_TRANSFORM_TEXTURE0);
        GrModelSetTextureTransform(water->model, 2);
    }
    GrTransformPop(GR_TRANSFORM_TEXTURE0, 1);

    // A fully clear or fully opaque absorption would switch the blend's terms off.
    const uint32_t alpha1 = std::clamp(colour1 >> 24, 1u, 254u);
    // Alpha 0 becomes 1 and 255 becomes 254. The visibility test above has already used the
    // unclamped value.
    colour1 = (colour1 & 0x00FFFFFFu) | alpha1 << 24;
    // The texture is touched only when the colour changes. This relies on `colour1` still holding
    // the previous frame's value, so the field is updated after the copy.
    if (UsesColourTexture(t) && colour1 != water->colour1 && water->textureColour) {
        const HGrTexture fresh = MakeSolid(colour1, 0);
        GrTextureBltWhole(water->textureColour, {0, 0}, fresh, 0);
        HandleReleaseSafe(fresh);
    }
    water->colour1 = colour1;

    if (t >= 3) {
        // The four ids are registered together once, so the first one stands for all of them.
        if (!water->constants[0]) {
            water->constants[0] = GrMaterialConstantRegister("waterAbsorption", 1);
            water->constants[1] = GrMaterialConstantRegister("waterFresnel", 1);
            water->constants[2] = GrMaterialConstantRegister("waterPattern", 1);
            water->constants[3] = GrMaterialConstantRegister("waterSpecularColor", 1);
        }
        // The settings store blue first, so index 2 goes into the red component.
        SetColourConstant(water->constants[0], s.waterColor1[2] / 255.0f, s.waterColor1[1] / 255.0f,
                          s.waterColor1[0] / 255.0f, alpha1 / 255.0f);
        SetColourConstant(water->constants[2], s.waterColor2[2] / 255.0f, s.waterColor2[1] / 255.0f,
                          s.waterColor2[0] / 255.0f, s.waterColor2[3] / 255.0f);
        const float f = s.waterParams[6];
        SetColourConstant(water->constants[1], f, f, f, f);
        if (t == 4) {
            // Scales the light's bytes to the range 0 to 1 and applies the strength from parameter
            // 7 in one factor.
            const float k = s.waterParams[7] / 255.0f;
            SetColourConstant(water->constants[3], lightColour[2] * k, lightColour[1] * k,
                              lightColour[0] * k, 1);
        }
    }

    if (t == 1 && s.waterParams[1] != 0) {
        // Runs at 32/3 layers a second and wraps after 3 seconds; half a second from 0 gives 5.33,
        // which is floored to 5 before the modulo.
        s_clock.layerPhase = std::fmod(s_clock.layerPhase + seconds * 32.0f / 3.0f, 32.0f);
        const uint32_t layer = uint32_t(std::floor(s_clock.layerPhase)) % WATER_NOISE_LAYERS;
        if (layer != s_clock.layer) {
            ASSERT_TEXT(water->material[layer], "m_material[layer]");
            s_clock.layer = layer;
            GrModelSetMaterial(water->model, 0, water->material[layer]);
        }
    }
}

void WaterUpdate(Water* water, float seconds, const Vector3& focus, const Vector3& lightDirection,
                 const uint8_t lightColour[3], const WaterSettings& settings,
                 uint32_t* reflectionWanted) {
    ASSERT_TEXT(water, "water");
    static const float s_speeds[3] = {0.28611958f, 0.93360853f, 2.3271058f};
    for (uint32_t i = 0; i < 3; ++i) {
        s_clock.phase[i] += seconds * s_speeds[i];
        // One subtraction is enough while a step stays below a full turn, about 2.7 seconds at the
        // fastest speed.
        if (s_clock.phase[i] >= TWO_PI)
            s_clock.phase[i] -= TWO_PI;
    }
    const float wave = 0.75f * std::sin(s_clock.phase[0]) + 0.5f * std::sin(s_clock.phase[1]) +
                       0.25f * std::sin(s_clock.phase[2]);
    // The three weights add up to 1.5, so the surface swings by at most 3 times parameter 0 around
    // the negated level. Parameter 0 at 2 and level 10 keep z between -16 and -4.
    water->z = 2 * wave * settings.waterParams[0] - settings.waterLevel;

    // Has to come before Shade, which writes into the model that this call guarantees.
    SetupTechnique(water, settings);
    Shade(water, seconds, focus, lightDirection, lightColour, settings);
    // The reflection pass is not asked for when the first colour's alpha is 0 or the second's is
    // 255. The raw setting is tested, as the clamped alpha is never 0.
    const uint32_t wanted = UsesTarget(water->technique) && water->target &&
                            (settings.waterColor1[3] != 0) && settings.waterColor2[3] != 255;
    if (reflectionWanted)
        *reflectionWanted = wanted;
}

void WaterCollectModels(Water* water, TArray<HHandle>* models) {
    ASSERT_TEXT(water, "water");
    if (!water->visible || !water->model)
        return;
    // No reference is added here, so the list must not be used after the water's resources are
    // released.
    models->Add(water->model);
}

void WaterRenderReflection(Water* water, uint32_t count, const HHandle* models) {
    ASSERT_TEXT(water, "water");
    if (!water->target)
        return;
    // Drawn for the frame that draws the water, which reads it.
    GrDeviceSetFrameTarget(nullptr, water->target, 1);
    // The plane is zero at one unit past the surface on the +z side, which leaves a margin around
    // the waterline. It uses the height from the latest WaterUpdate.
    const Plane plane = {0, 0, -1, water->z + 1};
    GrDeviceSetClipPlanes(nullptr, 1, &plane);
    GrDeviceClear(nullptr, GR_CLEAR_DEPTH, 0);
    GrDeviceRenderModels(nullptr, count, models, 0);
    // The target and clip planes are device state; left in place, they would redirect and cut
    // whatever is drawn next.
    GrDeviceSetRenderTarget(nullptr, nullptr, 1);
    GrDeviceSetClipPlanes(nullptr, 0, nullptr);
}
