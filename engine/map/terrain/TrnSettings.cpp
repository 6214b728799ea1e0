// The terrain's preferences and switches and the texturing state's setters.
#include <algorithm>
#include <cmath>

#include "base/rtl/Prop.h"
#include "base/rtl/Str.h"
#include "engine/gr/GrDevice.h"
#include "engine/gr/GrMaterial.h"
#include "engine/gr/GrTexture.h"
#include "engine/map/terrain/TrnInt.h"

namespace {
// These values belong to the process, not to one terrain. TrnPrefsApply carries texQuality into a
// terrain.
struct TrnPrefs {
    uint32_t texQuality = 2;
    uint32_t reflections = 1;
};
TrnPrefs s_prefs;
// Shared by all terrains: the last TexMgrSetQuality call decides it, whichever terrain it was
// given.
uint32_t s_textureFlags = 0x180;
}   // namespace

static void TrnAssertClient(const Terrain* terrain) {
    ASSERT_TEXT(terrain, "terrainPtr");
    ASSERT_TEXT(terrain->type == TERRAIN_TYPE_CLIENT, "terrainPtr->type == TERRAIN_TYPE_CLIENT");
}

uint32_t TrnGetPref(uint32_t type) {
    switch (type) {
        case MAP_PREF_REFLECTIONS:
            return s_prefs.reflections;
        case MAP_PREF_TEX_QUALITY:
            return s_prefs.texQuality;
        default:
            ASSERT_NO_CASE(type);
    }
}

// Only stores the value; a terrain takes up a new texture quality when TrnPrefsApply runs on it.
// An unknown type is ignored here, while TrnGetPref asserts on it.
void TrnSetPref(uint32_t type, uint32_t value) {
    if (type == MAP_PREF_REFLECTIONS) {
        s_prefs.reflections = value;
        ASSERT_TEXT(s_prefs.reflections < MAP_PREF_REFLECTIONS_TERM,
                    "s_prefs.reflections < MAP_PREF_REFLECTIONS_TERM");
    } else if (type == MAP_PREF_TEX_QUALITY) {
        s_prefs.texQuality = value;
        ASSERT_TEXT(s_prefs.texQuality < MAP_PREF_TEX_QUALITY_TERM,
                    "s_prefs.texQuality < MAP_PREF_TEX_QUALITY_TERM");
    }
}

void TrnPrefsApply(Terrain* terrain) {
    TrnAssertClient(terrain);
    // The terrain remembers the quality it was last given, so applying unchanged preferences costs
    // no rebuild.
    if (s_prefs.texQuality == terrain->textures.texQuality)
        return;
    // The quality has to be set before the rectangle is invalidated and the queue flushed, or the
    // flushed work would still use the old one.
    TexMgrSetQuality(terrain, s_prefs.texQuality);
    TrnUpdateInvalidateRect(terrain, terrain->update.m_activeRect);
    terrain->update.m_flags |= UPDATE_FLAG_REEVALUATE;
    TrnUpdateFlush(terrain);
}

void TrnSetBudget(Terrain* terrain, uint32_t budget) {
    TrnAssertClient(terrain);
    ASSERT_TEXT(budget < MAP_TERRAIN_BUDGETS, "budget < MAP_TERRAIN_BUDGETS");
    // The budget is an index into this table, not an amount: 1 stands for a level of 5000.
    static const uint32_t s_levels[MAP_TERRAIN_BUDGETS] = {3000, 5000, 5000000};
    terrain->update.m_budgetLevel = s_levels[budget];
}

void TrnSuspend(Terrain* terrain, uint32_t flag) {
    TrnAssertClient(terrain);
    if (flag)
        terrain->update.m_flags &= ~UPDATE_FLAG_SUSPENDED;
    else
        terrain->update.m_flags |= UPDATE_FLAG_SUSPENDED;
}

void TrnSetRadiusFactor(uint32_t factor) {
    // Zero is raised to 1, so this setter never stores a zero factor.
    g_trnRadiusFactor = factor ? factor : 1;
}

void TrnSetViewRadius(Terrain* terrain, float distance) {
    TrnAssertClient(terrain);
    // The distance becomes a whole number of chunks: 5.4 times CHUNK_DIMS gives 5, while 1.2 times
    // gives 1 and is raised to 3. The comparison is made on the signed value, so a negative
    // distance also ends at 3 instead of wrapping.
    int radius = MathRoundToInt(distance / float(CHUNK_DIMS));
    terrain->update.m_viewRadius = radius < 3 ? 3 : uint32_t(radius);
}

// The reciprocal is global and applies to every terrain. The terrain argument may be null; then
// the factor is stored but no terrain is told to re-evaluate.
void TrnSetLodScale(Terrain* terrain, float scale) {
    // The floor keeps the reciprocal at about 10 or less and rules out a division by zero.
    if (scale < 0.1f)
        scale = 0.1f;
    MathFastRecip(&scale);
    g_trnLodScaleRecip = scale;
    if (terrain) {
        TrnAssertClient(terrain);
        terrain->update.m_flags |= UPDATE_FLAG_REEVALUATE;
    }
}

// Callers store the new value first and then refresh. The light setters pass 2, the material and
// overlay setters 1.
static void TexMgrRefresh(Terrain* terrain, uint32_t flags) {
    TrnUpdateRefreshRect(terrain, terrain->update.m_activeRect, flags);
}

void TexMgrSetAmbient(Terrain* terrain, float value) {
    terrain->textures.ambient = value;
    TexMgrRefresh(terrain, 2);
}

void TexMgrSetDiffuse(Terrain* terrain, float value) {
    terrain->textures.diffuse = value;
    TexMgrRefresh(terrain, 2);
}

void TexMgrSetElevation(Terrain* terrain, float angle) {
    TexMgr& tex = terrain->textures;
    tex.elevation = angle;
    // The angle is in radians and the direction has unit length with no y part: 0 gives (1, 0, 0),
    // a quarter turn gives about (0, 0, 1).
    tex.lightDir = {cosf(angle), 0, sinf(angle)};
    TexMgrRefresh(terrain, 2);
}

void TexMgrSetLightColor(Terrain* terrain, uint16_t color565) {
    // The 16-bit colour fills both halves of the word: 0x1234 is stored as 0x12341234.
    terrain->textures.lightColour = uint32_t(color565) | uint32_t(color565) << 16;
    TexMgrRefresh(terrain, 2);
}

// Dims the colour until its brightest channel is at most 15 percent of full, keeping the ratio
// between channels, then packs it as 5-6-5. White scales to 38 in each channel, which gives 5, 9
// and 5, packed as 0x2925.
void TexMgrSetLightColorBgr(Terrain* terrain, uint8_t blue, uint8_t green, uint8_t red) {
    uint32_t channels[3] = {red, green, blue};
    uint32_t brightest = std::max({red, green, blue});
    float m = float(brightest) / 255.0f;
    if (m > 0.15f)
        for (uint32_t& c : channels)
            c = uint32_t(MathRoundToInt(float(c) * (0.15f / m)));
    // Adding 128 before dividing by 255 rounds to the nearest step instead of down.
    uint32_t r5 = (channels[0] * 31 + 128) / 255, g6 = (channels[1] * 63 + 128) / 255,
             b5 = (channels[2] * 31 + 128) / 255;
    TexMgrSetLightColor(terrain, uint16_t(r5 << 11 | g6 << 5 | b5));
}

// A setting that changes the materials: the queued work finishes under the old value, the
// active chunks are re-textured under the new one.
static void TexMgrSetMaterialSetting(Terrain* terrain, uint32_t* setting, uint32_t value) {
    // Leaving early for an unchanged value avoids two flushes and a refresh of all active chunks.
    if (*setting == value)
        return;
    TrnUpdateFlush(terrain);
    *setting = value;
    TexMgrRefresh(terrain, 1);
    TrnUpdateFlush(terrain);
}

void TexMgrSetAltMaterials(Terrain* terrain, uint32_t value) {
    TexMgrSetMaterialSetting(terrain, &terrain->textures.altMaterials, value);
}

void TerrainSetDisplayMode(Terrain* terrain, uint32_t mode) {
    TrnAssertClient(terrain);
    TexMgrSetMaterialSetting(terrain, &terrain->textures.m_displayMode, mode);
}

void TerrainSetOverlayTexture(Terrain* terrain, HHandle texture) {
    TrnAssertClient(terrain);
    TexMgr& tex = terrain->textures;
    HandleReleaseSafe(tex.m_overlayTexture);
    // The terrain keeps a duplicate of its own, not the caller's handle, and releases it on the
    // next call. A null texture removes the overlay.
    tex.m_overlayTexture = texture ? GrTextureDuplicate(texture) : nullptr;
    TexMgrRefresh(terrain, 1);
}

// Qualities 0 to 2 share one set of flags; from 3 on, bit 0x2000 is added. Nothing is refreshed
// here, which is why TrnPrefsApply invalidates the active chunks itself.
void TexMgrSetQuality(Terrain* terrain, uint32_t value) {
    terrain->textures.texQuality = value;
    s_textureFlags = value < 3 ? 0x180 : 0x2180;
}

uint32_t TrnTextureFlags() {
    return s_textureFlags;
}

// The terminator is stored too: "abc" gives a count of 4 and an empty text 1, while null leaves
// the count at 0.
static void TexMgrSetName(TArray<char16_t>* name, const char16_t* text) {
    name->SetCount(0);
    if (text)
        name->Append(text, StrLen(text) + 1);
}

// Works in three stages: the settings are always recorded, the texture is loaded only in an
// interactive process, and the shader constants are set only when there is a current device.
void TexMgrSetShiny(Terrain* terrain, const char16_t* texture, float strength, float scale,
                    float nScale, float height) {
    TexMgr& tex = terrain->textures;
    HandleReleaseSafe(tex.shinyTexture);
    tex.shinyTexture = nullptr;
    TexMgrSetName(&tex.shinyName, texture);
    tex.shinyStrength = strength;
    tex.shinyScale = scale;
    tex.shinyNScale = nScale;
    tex.shinyHeight = height;
    if (!PropIsInteractive())
        return;
    // A null or empty name means no shine texture; the handle stays null from the reset above.
    if (texture && *texture)
        tex.shinyTexture = GrTextureCreateFromFile(texture, 0);
    if (GrDeviceGetCurrentId() == DDI_INVALID_ID)
        return;
    // The shine pass's constants: the world height where shine fades in, its smoothstep and
    // strength, and the scales of the shine texture and of its normals.
    const float recipScale = scale != 0 ? 1 / scale : 0;
    // A zero scale or height gives 0 here instead of a division by zero. A height of 200 gives -1
    // / 400 = -0.0025.
    const struct {
        const char* name;
        float value[4];
    } constants[] = {
        {"trnShinyScale", {recipScale, recipScale, recipScale, recipScale}},
        {"trnShinyStrength", {strength, strength, strength, strength}},
        {"trnShinyHeight", {height != 0 ? -1 / (2 * height) : 0, 0, 0, 0}},
        {"trnNScale", {nScale, 0, 0, 0}},
        {"trnConst0", {1, 0, 0, 0}},
        {"trnShinyStep", {-0.472f, 17.857141f, -2, 3}},
    };
    // The constants are set on the device, not kept per terrain, so the latest call counts for all
    // of them.
    for (const auto& c : constants)
        GrDeviceSetShaderConstant(nullptr, GrMaterialConstantRegister(c.name, 1), c.value);
}

const uint16_t* TerrainGetTileColours(const Terrain* terrain, uint32_t* count) {
    ASSERT_TEXT(terrain->type == TERRAIN_TYPE_CLIENT, "terrainPtr->type == TERRAIN_TYPE_CLIENT");
    ASSERT_TEXT(count, "count");
    *count = terrain->textures.tileColours.Count();
    // The pointer leads into the terrain's own array, so it is good only while that array is left
    // unchanged.
    return terrain->textures.tileColours.Ptr();
}
