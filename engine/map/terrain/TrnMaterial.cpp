// Texture task phase 5: the chunk's light texture and material. The tile layers blend by their
// alpha over the opaque base; the light map's alpha (the darkness) then takes the ground towards
// the light colour. Chunks reaching below the shine height add a reflection of the nearest cube
// map on devices with vertex and pixel programs.
#include "base/rtl/Assert.h"
#include "base/rtl/Prop.h"
#include "engine/gr/GrDevice.h"
#include "engine/gr/GrMaterial.h"
#include "engine/gr/GrShape.h"
#include "engine/gr/GrTexture.h"
#include "engine/gr/img/GrImage.h"
#include "engine/map/terrain/TrnInt.h"
#include "engine/gr/builtin/AmatBuiltin.h"

namespace {
constexpr uint32_t OP_LOAD = 0, OP_ADD = 3, OP_BLEND_TEXTURE_ALPHA = 7;
constexpr uint32_t CAPS_PIXEL_SHADER_1_1 = 0x8000;   // device metric 19
constexpr uint32_t CAPS_SHINE = 0x808000;            // pixel and vertex programs
constexpr uint32_t SHINE_QUALITY = 3;                // texture quality that maps the shine texture
// The shine texture's stand-ins: a fixed vector for detailed chunks, the flat normal for the
// composed ones. The first chunk that needs one makes it; it then serves both kinds.
constexpr uint32_t SHINE_SOLID_DETAILED = 0xFF0000FF, SHINE_SOLID_LORES = 0xFF8080FF;

HGrTexture TakeTexture(uint8_t*** bits, uint32_t format, uint32_t side, uint32_t flags) {
    HGrTexture texture = GrTextureCreate({*bits,
                                          format,
                                          {side, side},
                                          GrImageCalcLevelCount({side, side}),
                                          GR_TEXTURE_TRANSFER_OWNERSHIP | flags});
    *bits = nullptr;
    return texture;
}

HGrMaterial LayerMaterial(uint32_t count, const HGrTexture* textures, const uint32_t* ops,
                          const uint32_t* flags, const int32_t* sets) {
    for (uint32_t i = 0; i < count; ++i)
        if (!textures[i])
            return nullptr;
    return GrMaterialCreate(count, textures, ops, flags, sets, nullptr, 0, 0);
}

bool ChunkShines(const TexMgr& tex, const Chunk* chunk) {
    return tex.shinyStrength != 0 && tex.shinyHeight >= -chunk->heightMax;
}

HGrTexture ClearTexture(TexMgr* tex) {
    const uint32_t clear = 0;
    if (!tex->clearTexture)
        tex->clearTexture = GrTextureCreateSolid(&clear);
    return tex->clearTexture;
}

HGrMaterial BuiltinMaterial(uint32_t which, uint32_t count, const HGrTexture* textures) {
    const AmatBuiltinData& data = g_amatTerrainMaterials[which];
    return GrMaterialCreateBinary(data.size, data.bytes, count, textures, 0, nullptr, 0);
}

// The plain pass and the reflection of the cube map nearest the chunk's lowest point: at high
// texture quality bent by the shine texture, else (or when that fails) about the ground's own
// normal. `textures` holds the colour layers and the light map, with room for two more. Null
// when the device or the map cannot give it: the caller draws the chunk plain.
HGrMaterial ShiningMaterial(TexMgr* tex, const Chunk* chunk, uint32_t colourCount,
                            HGrTexture* textures) {
    if ((GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) & CAPS_SHINE) != CAPS_SHINE || !tex->cubeSource)
        return nullptr;
    HHandle cube =
        tex->cubeSource(tex->cubeContext, {chunk->worldX, chunk->worldY, chunk->heightMax});
    if (!cube)
        return nullptr;
    const bool detailed = colourCount == 3;
    const uint32_t count = colourCount + 1;
    if (tex->texQuality >= SHINE_QUALITY) {
        const uint32_t solid = detailed ? SHINE_SOLID_DETAILED : SHINE_SOLID_LORES;
        if (!tex->shinyTexture)
            tex->shinyTexture = GrTextureCreateSolid(&solid);
        textures[count] = tex->shinyTexture;
        textures[count + 1] = cube;
        if (HGrMaterial material =
                BuiltinMaterial(detailed ? AMAT_TERRAIN_DETAILED_SHINE : AMAT_TERRAIN_LORES_SHINE,
                                count + 2, textures))
            return material;
    }
    textures[count] = cube;
    return BuiltinMaterial(
        detailed ? AMAT_TERRAIN_DETAILED_SHINE_CHEAP : AMAT_TERRAIN_LORES_SHINE_CHEAP, count + 1,
        textures);
}

// The device judges a program material the first time it is built; one it refuses is released
// and never built again for this terrain, so the caller goes on to the next form every time.
HGrMaterial DeviceAccepted(uint32_t* valid, HGrMaterial material) {
    if (!material || !(*valid & PROGRAM_UNCHECKED) || !GrDeviceIsCreated())
        return material;
    if (GrDeviceValidateMaterial(nullptr, material)) {
        *valid = PROGRAM_USABLE;
        return material;
    }
    HandleRelease(material);
    *valid = 0;
    return nullptr;
}

// Mode 1 (overlay) and 3 (clear) put one more layer over the colour layers; the others light
// them. `colours` are the colour layers and their coordinate sets.
HGrMaterial ModeMaterial(TexMgr* tex, const Chunk* chunk, uint32_t colourCount,
                         const HGrTexture* colours, const int32_t* colourSets, HGrTexture light,
                         int32_t lightSet) {
    const uint32_t textureFlags = TrnTextureFlags();
    HGrTexture textures[6];
    uint32_t ops[4], flags[4];
    int32_t sets[4];
    for (uint32_t i = 0; i < colourCount; ++i) {
        textures[i] = colours[i];
        ops[i] = i ? OP_BLEND_TEXTURE_ALPHA : OP_LOAD;
        flags[i] = textureFlags;
        sets[i] = colourSets[i];
    }
    uint32_t mode = tex->m_displayMode;
    const bool shines = ChunkShines(*tex, chunk);
    if (mode == 2)
        mode = shines ? 3 : 0;
    if (mode == 0 && shines && light) {
        textures[colourCount] = light;
        if (HGrMaterial material = ShiningMaterial(tex, chunk, colourCount, textures))
            return material;
    }
    const bool programs = GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) & CAPS_PIXEL_SHADER_1_1;
    uint32_t* valid = &tex->programValid[colourCount == 3 ? PROGRAM_DETAILED : PROGRAM_LORES];
    if (programs && *valid && light && (mode == 0 || mode == 4)) {
        // The material file's program; a device that cannot draw it gets the layers below.
        textures[colourCount] = light;
        if (HGrMaterial material = DeviceAccepted(
                valid,
                BuiltinMaterial(colourCount == 3 ? AMAT_TERRAIN_DETAILED : AMAT_TERRAIN_LORES,
                                colourCount + 1, textures)))
            return material;
    }
    switch (mode) {
        case 0:
        case 4:
            textures[colourCount] = light;
            ops[colourCount] = OP_BLEND_TEXTURE_ALPHA;
            flags[colourCount] = 0x180;
            sets[colourCount] = lightSet;
            break;
        case 1:
            ASSERT_TEXT(tex->m_overlayTexture, "m_overlayTexture");
            textures[colourCount] = tex->m_overlayTexture;
            ops[colourCount] = OP_ADD;
            flags[colourCount] = 0x980;
            sets[colourCount] = lightSet;
            break;
        case 3:
            textures[colourCount] = ClearTexture(tex);
            ops[colourCount] = OP_BLEND_TEXTURE_ALPHA;
            flags[colourCount] = 0x400180;
            sets[colourCount] = lightSet;
            break;
        default:
            ASSERT_NO_CASE(tex->m_displayMode);
    }
    return LayerMaterial(colourCount + 1, textures, ops, flags, sets);
}

void Install(Chunk* chunk, HGrTexture light, HGrMaterial material) {
    ChunkSetTexture(chunk, light);
    ChunkSetPendingMaterial(chunk, material);
    HandleReleaseSafe(light);
    HandleReleaseSafe(material);
}
}   // namespace

bool TexMgrBuildMaterialDetailed(Terrain* terrain, TextureTask* task, int64_t* units) {
    if (!TrnPay(units, 500))
        return false;
    TexMgr& tex = terrain->textures;
    Chunk* chunk = terrain->chunks.Get({task->x, task->y});
    ASSERT_TEXT(chunk, "chunk");
    ASSERT_TEXT(chunk->buildLevel == 0, "level == 0");
    HGrTexture light = TakeTexture(&tex.m_lightMap, GR_FORMAT_DXT5, 256, 0);
    const HGrTexture atlas[3] = {tex.atlas.texture, tex.atlas.texture, tex.atlas.texture};
    const int32_t sets[3] = {0, 1, 2};
    Install(chunk, light, ModeMaterial(&tex, chunk, 3, atlas, sets, light, 3));
    return true;
}

bool TexMgrBuildMaterial(Terrain* terrain, TextureTask* task, int64_t* units) {
    static const uint32_t costs[4] = {1000, 900, 90, 50};
    TexMgr& tex = terrain->textures;
    Chunk* chunk = terrain->chunks.Get({task->x, task->y});
    ASSERT_TEXT(chunk, "chunk");
    const uint32_t level = chunk->buildLevel;
    if (!TrnPay(units, costs[level]))
        return false;
    HGrTexture colour = TakeTexture(&tex.m_loResBuffer, GR_FORMAT_DXT1, 1024u >> level, 0x10);
    HGrTexture light = TakeTexture(&tex.m_lightMap, GR_FORMAT_DXT5, 256u >> level, 0);
    const int32_t sets[1] = {0};
    Install(chunk, light, ModeMaterial(&tex, chunk, 1, &colour, sets, light, 0));
    HandleReleaseSafe(colour);
    return true;
}

void TerrainSetCubeSource(Terrain* terrain, FTrnNearestCube proc, void* context) {
    ASSERT_TEXT(terrain, "terrainPtr");
    terrain->textures.cubeSource = proc;
    terrain->textures.cubeContext = context;
}

void TexMgrAbort(TexMgr* tex) {
    if (tex->m_lightMap)
        GrImageFree(tex->m_lightMap);
    if (tex->m_loResBuffer)
        GrImageFree(tex->m_loResBuffer);
    tex->m_lightMap = nullptr;
    tex->m_loResBuffer = nullptr;
}

void TerrainSetLightConstants(Terrain* terrain, const uint8_t diffuse[3], float diffuseScale,
                              const uint8_t ambient[3], float ambientScale, const Vector3& sunDir) {
    ASSERT_TEXT(terrain, "terrainPtr");
    static uint32_t s_ambientId, s_litId;
    if (!s_ambientId) {
        s_ambientId = GrMaterialConstantRegister("lightAmbient", 1);
        s_litId = GrMaterialConstantRegister("lightDiffusePlusAmbient", 1);
    }
    if (!PropIsInteractive() || GrDeviceGetCurrentId() == DDI_INVALID_ID)
        return;
    // Colours come as blue, green, red; the constants are red, green, blue.
    float ambientRgb[4], litRgb[4];
    for (uint32_t c = 0; c < 3; ++c) {
        ambientRgb[c] = ambientScale * float(ambient[2 - c]) / 255.0f;
        float lit = ambientRgb[c] + sunDir.z * diffuseScale * float(diffuse[2 - c]) / 255.0f;
        litRgb[c] = lit < 1 ? lit : 1;
    }
    ambientRgb[3] = litRgb[3] = 1;
    GrDeviceSetShaderConstant(nullptr, s_ambientId, ambientRgb);
    GrDeviceSetShaderConstant(nullptr, s_litId, litRgb);
}

void TexMgrSetDefaultLightConstants(Terrain* terrain) {
    const TexMgr& tex = terrain->textures;
    const uint8_t white[3] = {255, 255, 255};
    TerrainSetLightConstants(terrain, white, tex.diffuse, white, tex.ambient, tex.lightDir);
}
