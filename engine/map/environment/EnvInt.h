// engine/map/environment/EnvInt.h: the environment's own records, shared by its units and its
// tests: the settings record, entries, tags, the lights, the sky and the cloud layer. The thread
// of the event context that owns the map; no other module includes it.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"
#include "base/rtl/Handle.h"
#include "base/rtl/Hash.h"
#include "base/rtl/Math.h"
#include "engine/map/environment/Env.h"
#include "engine/services/Partition.h"

// Blocks of overrideMask: a local entry takes part in a block's blend only with its bit.
enum : uint32_t {
    ENV_MASK_CLOUDS = 0x1,
    ENV_MASK_POST = 0x2,
    ENV_MASK_FOG = 0x4,
    ENV_MASK_LIGHT = 0x8,
    ENV_MASK_EXTRA_NAME = 0x20,
    ENV_MASK_SKY = 0x40,
    ENV_MASK_WATER = 0x80,
    ENV_MASK_WIND = 0x100,
    ENV_MASK_ALL = ~0u,
};

// Every name points at a string of the process-wide name table, which counts its holders.
struct EnvSettings {
    // shape
    float x, y;
    float innerRadiusSq;   // a polygon's squared fade width
    float outerRadiusSq;
    uint32_t overrideMask;
    // clouds
    float cloudOpacity, cloudFadeBand, cloudAltitude, cloudTiling, cloudSpeed;
    const char16_t* cloudTexture;
    // post
    float bloom, filterLevel, filterAmount;
    uint8_t filterColor[3];   // blue, green, red, as every colour here
    // fog
    uint8_t fogColor[3];
    float fogStart, fogEnd;
    float hazeStart, hazeEnd;   // stored negated
    // light
    uint8_t ambientColor[3];
    float ambientIntensity;
    uint8_t sunColor[3];
    float sunIntensity;
    float sunAngle;   // only the global entry's counts
    const char16_t* extraName;
    // sky
    float skyInnerScale, skyHazeOffset, skyHazeHeight;
    const char16_t* skyRamp;
    const char16_t* skyClouds;
    const char16_t* skyOverlay;
    float skyScroll1, skyScroll2;
    float sunSize;
    const char16_t* sunTexture;
    // water
    uint32_t waterKind, waterFlags;
    float waterLevel;
    float waterParams[9];
    uint8_t waterColor1[4], waterColor2[4];
    const char16_t* waterTexture1;
    const char16_t* waterTexture2;
    // wind
    float windYaw, windPitch, windGust, windSpeed;
};

extern const EnvSettings g_envDefaults;

struct EnvTag;

struct EnvEntry {
    EnvSettings settings;
    int32_t index = -1;              // in envArray; -1 for the global entry
    PartitionEntry partitionEntry;   // owner[0] is the gather's visit stamp
    EnvTag* tag = nullptr;
    TArray<Vector2> polygon;   // empty for a circle
};

enum : uint32_t {
    ENV_TAG_INACTIVE = 0x1,   // only a source for EnvFade
};

struct EnvTag : THashKeyVal<uint32_t> {
    int32_t index;   // in envArray, -1 for the global entry
    uint32_t flags;
    THashLink link;
};

// {entry key (-1 the global entry), weight}: the cloud layer's and the sky's contributors.
struct EnvLayer {
    int32_t key;
    float weight;
};
void EnvLayerAdd(TArray<EnvLayer>* layers, int32_t key, float weight);
void EnvLayerNormalize(TArray<EnvLayer>* layers, float total);
// Heaviest first; more than two become the first two over their own sum.
void EnvLayerSelect(TArray<EnvLayer>* layers);
// Whether the keys differ from the remembered ones (or the memory is stale), remembering them.
bool EnvLayerKeysChanged(const TArray<EnvLayer>& layers, int32_t remembered[2], uint32_t* count,
                         bool* stale);

struct EnvLights {
    HHandle zone0Light = nullptr;
    HHandle zone0 = nullptr;
    HHandle sunLight = nullptr;
    Vector3 sunDirection = {};
    HHandle zone1Light = nullptr;
    HHandle zone1 = nullptr;
};
void EnvLightsCreate(EnvLights* lights, const RectF& rect, const EnvSettings& global);
void EnvLightsUpdate(EnvLights* lights, const Vector3& view, const EnvSettings& previous,
                     const EnvSettings& next);
void EnvLightsSelectZone(EnvLights* lights, uint32_t zone);
void EnvLightsDestroy(EnvLights* lights);
Vector3 EnvSunDirection(float angle);

constexpr uint32_t ENV_SKY_MAX_LAYERS = 2;
constexpr float ENV_FAR_DIST = 33941.0f;

struct EnvSkyCacheEntry {
    char16_t* name;   // own copy, compared with letter case
    HHandle texture;
};

struct EnvSky {
    uint32_t constants[5] = {};   // skyHazeScale, skyBlendWeights0, skyBlendWeights1,
                                  // skyCloudScroll1, skyCloudScroll2
    int32_t selectKeys[ENV_SKY_MAX_LAYERS] = {};
    uint32_t selectCount = 0;
    bool stale = true;
    uint32_t hasOverlay = 1;
    Environment* m_env = nullptr;
    float radius = 0;
    float m_farDist = 0;
    uint32_t created = 0;
    HHandle dome = nullptr;
    HHandle innerDome = nullptr;
    HHandle m_placeHolderTexture = nullptr;
    TArray<EnvSkyCacheEntry> cache;
    float phase1 = 0;
    float phase2 = 1.5707964f;
    TArray<EnvLayer> m_selectArray{32};
    HHandle sun = nullptr;
    uint32_t m_useShaders = 0;
};
void EnvSkyUpdate(EnvSky* sky, float seconds, Environment* environment, const EnvSettings& next);
void EnvSkyCollect(EnvSky* sky, const EnvSettings& previous, TArray<HHandle>* models);
void EnvSkyCacheTexture(EnvSky* sky, const char16_t* name);
void EnvSkyDestroy(EnvSky* sky);

constexpr uint32_t ENV_CLOUD_ALPHA_SLOTS = 5;
constexpr float ENV_CLOUD_DISC = 56144.0f;

struct EnvClouds {
    HHandle alphaTexture[ENV_CLOUD_ALPHA_SLOTS] = {};
    float alphaAltitude[ENV_CLOUD_ALPHA_SLOTS] = {};
    bool alphaUsed[ENV_CLOUD_ALPHA_SLOTS] = {};
    int32_t selectKeys[2] = {};
    uint32_t selectCount = 0;
    bool stale = true;
    float scrollX = 0, scrollY = 0;
    Environment* env = nullptr;
    HHandle disc = nullptr;
    HHandle models[2] = {};
    bool usesAlpha[2] = {};
    TArray<EnvLayer> contributors{32};
};
void EnvCloudsBuildAlphaTextures(EnvClouds* clouds, const Terrain* terrain);
void EnvCloudsSelect(EnvClouds* clouds, float seconds, const Vector3& wind);
void EnvCloudsCollect(EnvClouds* clouds, const Vector3& eye, TArray<HHandle>* models);
void EnvCloudsDestroy(EnvClouds* clouds);

struct EnvFireworks;

struct Environment {
    EnvClouds clouds;
    EnvFireworks* fireworks = nullptr;
    EnvLights lights;
    EnvSky sky;
    EnvSettings previous;
    uint32_t waterReflection = 0;
    float fogScaleApplied = 1;
    Vector3 windDirection = {1, 0, 0};
    EnvEntry envGlobal;
    TArray<EnvEntry*> envArray{64};
    EnvSettings savedGlobal;
    Partition partition;
    THashTable<EnvTag, THashKeyVal<uint32_t>> tags{HASH_LINK_OFFSET(EnvTag, link), 8};
    RectF rect = {};
};

// The entry of a key: -1 the global entry.
const EnvEntry& EnvEntryOf(const Environment* environment, int32_t key);

const char16_t* EnvNameAddRef(const char16_t* name);
void EnvNameRelease(const char16_t* name);
void EnvSettingsAddRefNames(EnvSettings* settings);
void EnvSettingsReleaseNames(EnvSettings* settings);
// The holders of a name (0 when the table has none): tests.
uint32_t EnvNameCount(const char16_t* name);

void EnvColorToBytes3(uint8_t out[3], float b, float g, float r);
void EnvColorToBytes4(uint8_t out[4], float b, float g, float r, float a);

// A zeroed object with its members initialised and no global settings yet.
Environment* EnvObjectInit();
// Frees an object and what it holds, touching no device state (a failed import).
void EnvObjectFree(Environment* environment);
void EnvBind(Environment* environment, const RectF& rect, Terrain* terrain, Water* water);
[[nodiscard]] Environment* EnvImport(uint32_t bytes, const void* body, const char16_t* names);
// Whether the point lies in the entry's area, and its weight there.
bool EnvEntryWeight(float px, float py, const EnvEntry& entry, float* weight);
// 0xAARRGGBB of a stored colour.
uint32_t EnvColorWord(const uint8_t color[3], uint32_t alpha);
void EnvSendFog(const EnvSettings& settings);
void EnvSetDeviceHaze(float start, float end);
