// engine/map/environment/Env.cpp: the environment object: the built-in defaults, the shared name
// table, tags, binding to the device and the map, the fade between tagged settings, the firework
// show's take-over of the global settings, and the map's small queries.
#include "engine/map/environment/Env.h"

#include <atomic>
#include <cmath>

#include "base/rtl/Assert.h"
#include "base/rtl/InterfaceSlot.h"
#include "base/rtl/Log.h"
#include "base/rtl/Mem.h"
#include "base/rtl/Str.h"
#include "engine/gr/GrDevice.h"
#include "engine/map/environment/EnvFireworks.h"
#include "engine/map/environment/EnvInt.h"
#include "engine/map/MapLayers.h"
#include "engine/services/PostProc.h"

// Covers the life of an environment and answers the map's questions about it. EnvObjectInit makes
// an empty object, EnvBind ties it to a rectangle, the partition and the device, and EnvDestroy
// takes it all down again. In between, EnvUpdate leaves its blended result in previous, which the
// getters for lighting, water and fog read, so they answer for the last blended frame. Texture
// names in settings are counted pointers into one shared table, so a copy that is to own its names
// must add references. EnvFade and the firework show rewrite stored settings, which the next blend
// picks up.
const EnvSettings g_envDefaults = {
    0,
    0,
    0,
    0,
    ENV_MASK_ALL,
    1.0f,
    0,
    1600,
    4,
    0.5f,
    nullptr,
    0,
    1.0f,
    0,
    {255, 255, 255},
    {0x80, 0x80, 0x60},
    5000,
    15000,
    -1000,
    -1000,
    {0xff, 0xc8, 0xc8},
    0.7f,
    {0x80, 0xff, 0xff},
    0.8f,
    0.78539819f,
    nullptr,
    1.0f,
    0,
    0,
    nullptr,
    nullptr,
    nullptr,
    0,
    0,
    0,
    nullptr,
    1,
    7,
    0,
    {1, 1, 1, 1, 1, 1, 0.5f, 0, 0.5f},
    {0xd0, 0xb0, 0x80, 0xc0},
    {0x80, 0x80, 0x80, 0x60},
    nullptr,
    nullptr,
    0,
    0,
    0,
    0,
};

namespace {

// The shared texture names: one node per name without regard to letter case. Only the counts are
// atomic; every environment lives on the map's thread.
struct CEnvName : THashKeyStrOwned {
    explicit CEnvName(const char16_t* name) : THashKeyStrOwned(name) {}
    // The number of holders. It starts at 0 because EnvNameAddRef raises it for a new node and a
    // found one alike.
    std::atomic<uint32_t> count{0};
    THashLink link;
};

// The table is built on the first call, so names can be added whatever the order in which the
// program's statics are set up.
THashTable<CEnvName, THashKeyStr>& EnvNames() {
    static THashTable<CEnvName, THashKeyStr> s_names(HASH_LINK_OFFSET(CEnvName, link), 8);
    return s_names;
}

float s_fogScale = 1.0f;   // the player's fog distance preference

}   // namespace

// Returns the node's own string rather than the argument, so the result lives until the last
// holder releases it, and equal names share one pointer. The first spelling stays: after
// "Sky.dds", a request for "sky.DDS" returns the "Sky.dds" string. Null stays null and is not
// counted.
const char16_t* EnvNameAddRef(const char16_t* name) {
    if (!name)
        return nullptr;
    THashKeyStr key(name);
    CEnvName* node = EnvNames().Find(key);
    if (!node) {
        node = new CEnvName(name);
        EnvNames().Add(node);
    }
    node->count.fetch_add(1);
    return node->GetString();
}

void EnvNameRelease(const char16_t* name) {
    if (!name)
        return;
    CEnvName* node = EnvNames().Find(THashKeyStr(name));
    ASSERT_TEXT(node, "obj");
    // fetch_sub gives the count before the decrement, so 1 means that the last holder has gone.
    // The node leaves the table before it is deleted, and its string dies with it.
    const uint32_t prevCount = node->count.fetch_sub(1);
    ASSERT_TEXT(prevCount, "prevCount");
    if (prevCount == 1) {
        EnvNames().Unlink(node);
        delete node;
    }
}

uint32_t EnvNameCount(const char16_t* name) {
    CEnvName* node = EnvNames().Find(THashKeyStr(name));
    return node ? node->count.load() : 0;
}

// Gives the address of a name's slot, so that a caller can replace the pointer as well as read it.
// The index must be below 8. A name added to this list needs the bound of both loops below raised
// too, or its references are not counted.
static const char16_t** EnvSettingsName(EnvSettings* settings, uint32_t index) {
    const char16_t** names[] = {&settings->waterTexture1, &settings->waterTexture2,
                                &settings->cloudTexture,  &settings->extraName,
                                &settings->sunTexture,    &settings->skyRamp,
                                &settings->skyClouds,     &settings->skyOverlay};
    return names[index];
}

// For settings just copied as a struct: their pointers are shared with the original but not yet
// counted. EnvSettingsReleaseNames is the counterpart.
void EnvSettingsAddRefNames(EnvSettings* settings) {
    for (uint32_t i = 0; i < 8; ++i) {
        const char16_t** name = EnvSettingsName(settings, i);
        *name = EnvNameAddRef(*name);
    }
}

void EnvSettingsReleaseNames(EnvSettings* settings) {
    for (uint32_t i = 0; i < 8; ++i)
        EnvNameRelease(*EnvSettingsName(settings, i));
}

// Rounds, so 254.6 becomes 255. A result of 256 would wrap to 0 in the cast, which is why the
// limit is 255.5.
static uint8_t EnvColorByte(float value, const char* text) {
    ASSERT_TEXT(value < 255.5f, text);
    return uint8_t(MathRoundToUnsigned(value));
}

void EnvColorToBytes3(uint8_t out[3], float b, float g, float r) {
    out[0] = EnvColorByte(b, "color.b < 255.5");
    out[1] = EnvColorByte(g, "color.g < 255.5");
    out[2] = EnvColorByte(r, "color.r < 255.5");
}

void EnvColorToBytes4(uint8_t out[4], float b, float g, float r, float a) {
    EnvColorToBytes3(out, b, g, r);
    out[3] = EnvColorByte(a, "color.a < 255.5");
}

// The first byte is blue and ends up lowest: {0x10, 0x20, 0x30} with alpha 255 gives 0xFF302010.
uint32_t EnvColorWord(const uint8_t color[3], uint32_t alpha) {
    return alpha << 24 | uint32_t(color[2]) << 16 | uint32_t(color[1]) << 8 | color[0];
}

// The map may live without a device (tests, the server's view of a map): then nothing is sent.
static void EnvSetDeviceFog(uint32_t color, float start, float end) {
    if (GrDeviceIsCreated())
        GrDeviceSetFog(nullptr, color, start, end);
}

void EnvSetDeviceHaze(float start, float end) {
    if (GrDeviceIsCreated())
        GrDeviceSetHazeRange(nullptr, start, end);
}

Environment* EnvObjectInit() {
    Environment* environment = new Environment;
    environment->envGlobal.settings = g_envDefaults;
    environment->envGlobal.settings.cloudTexture = nullptr;
    environment->previous = g_envDefaults;
    environment->savedGlobal = {};
    environment->partition.SetEntryOffset(uint32_t(LIST_LINK_OFFSET(EnvEntry, partitionEntry)));
    environment->clouds.env = environment;
    return environment;
}

// A negative key stands for the global entry, as in the layer lists of the blend. Other keys are
// positions in envArray.
const EnvEntry& EnvEntryOf(const Environment* environment, int32_t key) {
    if (key < 0)
        return environment->envGlobal;
    ASSERT_TEXT(uint32_t(key) < environment->envArray.Count(), "index < m_count");
    return *environment->envArray[uint32_t(key)];
}

float EnvGetFogScale() {
    return s_fogScale;
}

// The player's scale stretches the far end alone; the start goes out unchanged. An end of 15000 at
// a scale of 0.5 reaches the device as 7500.
void EnvSendFog(const EnvSettings& settings) {
    EnvSetDeviceFog(EnvColorWord(settings.fogColor, 255), settings.fogStart,
                    settings.fogEnd * s_fogScale);
}

// The entries must already be in envArray: they are numbered and filed in the partition here, and
// the blend finds them through the partition.
void EnvBind(Environment* environment, const RectF& rect, Terrain* terrain, Water* water) {
    const EnvSettings& global = environment->envGlobal.settings;
    environment->rect = rect;
    environment->windDirection = {1, 0, 0};
    // EnvUpdate sends fog, haze and water textures when the blend differs from previous. Starting
    // previous and the applied scale at the global values therefore obliges this function to send
    // those values itself, as it does at its end.
    environment->previous = global;
    environment->fogScaleApplied = s_fogScale;
    environment->waterReflection = 0;
    EnvLightsCreate(&environment->lights, rect, global);
    environment->clouds.env = environment;
    environment->sky.m_env = environment;
    environment->sky.m_farDist = ENV_FAR_DIST;
    if (terrain)
        EnvCloudsBuildAlphaTextures(&environment->clouds, terrain);
    // 16 tiles a cell, as the maps of the game need; the widest map the terrain can hold would
    // pass the partition's 255 cells, and takes cells twice as wide.
    const float widest = std::max(rect.x1 - rect.x0, rect.y1 - rect.y0);
    environment->partition.Create(rect, widest < 255 * 16 * PARTITION_TILE_SIZE ? 16 : 32);
    for (uint32_t i = 0; i < environment->envArray.Count(); ++i) {
        EnvEntry* entry = environment->envArray[i];
        // The layer lists carry this index as their key, so it has to equal the position in
        // envArray that EnvEntryOf looks up.
        entry->index = int32_t(i);
        float radius = entry->settings.outerRadiusSq;
        // Settings keep the radius squared while the partition is given the plain one: 400 becomes
        // about 20, written back in place.
        MathFastSqrt(&radius);
        const float centre[2] = {entry->settings.x, entry->settings.y};
        environment->partition.InsertRadius(entry, centre, radius);
    }
    if (water && global.waterTexture1)
        WaterSetTexture1(water, global.waterTexture1);
    if (water && global.waterTexture2)
        WaterSetTexture2(water, global.waterTexture2);
    EnvSendFog(global);
    EnvSetDeviceHaze(-global.hazeStart, -global.hazeEnd);
}

Environment* EnvCreateDefault(const RectF& rect) {
    Environment* environment = EnvObjectInit();
    EnvBind(environment, rect, nullptr, nullptr);
    return environment;
}

Environment* EnvLoad(const RectF& rect, uint32_t bytes, const void* body, const char16_t* names,
                     Terrain* terrain, Water* water) {
    Environment* environment = EnvImport(bytes, body, names);
    if (environment)
        EnvBind(environment, rect, terrain, water);
    return environment;
}

// The saved settings already own their references, so they move back without adding new ones, and
// clearing savedGlobal leaves a single owner. The show's names are released first, while the
// global entry still points at them.
static void EnvRestoreGlobal(Environment* environment) {
    EnvFireworksDestroy(environment->fireworks);
    environment->fireworks = nullptr;
    EnvSettingsReleaseNames(&environment->envGlobal.settings);
    environment->envGlobal.settings = environment->savedGlobal;
    environment->savedGlobal = {};
}

void EnvObjectFree(Environment* environment) {
    while (EnvTag* tag = environment->tags.Head()) {
        environment->tags.Unlink(tag);
        delete tag;
    }
    // Cells refer to the entries, so the partition is emptied before the entries are deleted.
    environment->partition.Clear();
    EnvSettingsReleaseNames(&environment->envGlobal.settings);
    for (EnvEntry* entry : environment->envArray) {
        EnvSettingsReleaseNames(&entry->settings);
        delete entry;
    }
    EnvSkyDestroy(&environment->sky);
    EnvLightsDestroy(&environment->lights);
    EnvCloudsDestroy(&environment->clouds);
    delete environment;
}

void EnvDestroy(Environment* environment) {
    ASSERT(environment);
    // EnvObjectFree does not release the names in savedGlobal. Restoring first moves them into the
    // global entry, where they are released.
    if (environment->fireworks)
        EnvRestoreGlobal(environment);
    EnvObjectFree(environment);
    EnvSetDeviceFog(0, 0, 0);
    EnvSetDeviceHaze(0, 0);
    PostProcReset();
}

void EnvSetFogScale(float scale) {
    s_fogScale = std::max(scale, 0.1f);
}

static EnvTag* EnvFindTag(Environment* environment, uint32_t id) {
    return environment->tags.Find(THashKeyVal<uint32_t>(id));
}

// False for no tag, for the global entry's tag with its negative index, and for an index past the
// end. EnvFade then writes to the global entry.
static bool EnvTagIsLocal(const Environment* environment, const EnvTag* tag) {
    return tag && tag->index >= 0 && uint32_t(tag->index) < environment->envArray.Count();
}

void EnvFade(Environment* environment, uint32_t fromTag, uint32_t toTag, float seconds) {
    ASSERT(environment);
    EnvTag* from = EnvFindTag(environment, fromTag);
    EnvTag* to = EnvFindTag(environment, toTag);
    if (!to) {
        LogMsg(2, "EnvFade() could not find tagged environment %u", toTag);
        return;
    }
    EnvEntry* target = EnvTagIsLocal(environment, from)
                           ? environment->envArray[uint32_t(from->index)]
                           : &environment->envGlobal;
    // The global entry's own tag is a source like any other: its settings are copied rather
    // than read past the end of the local entries.
    const EnvEntry* source = to->index < 0 ? &environment->envGlobal : nullptr;
    if (!source) {
        ASSERT_TEXT(uint32_t(to->index) < environment->envArray.Count(), "index < m_count");
        source = environment->envArray[uint32_t(to->index)];
    }
    // Two different tags can lead to the same entry, so the entries are compared as well as the
    // tags.
    if (from != to && source != target) {
        EnvSettings copy = source->settings;
        EnvSettingsAddRefNames(&copy);
        EnvSettingsReleaseNames(&target->settings);
        // The target keeps its own position, radii and override mask, so it still covers the same
        // ground and overrides the same blocks; the rest comes from the source.
        const EnvSettings& shape = target->settings;
        copy.x = shape.x;
        copy.y = shape.y;
        copy.innerRadiusSq = shape.innerRadiusSq;
        copy.outerRadiusSq = shape.outerRadiusSq;
        copy.overrideMask = shape.overrideMask;
        target->settings = copy;
    }
    environment->clouds.stale = true;
    environment->sky.stale = true;
}

void EnvFireworksStart(Environment* environment, const char16_t* const textures[4],
                       const char16_t* skyTexture, const char16_t* sound, uint32_t mode) {
    ASSERT(environment);
    // A second start during a show must not get further: it would save the show's own settings
    // over the map's.
    if (environment->fireworks)
        return;
    environment->fireworks = EnvFireworksCreate(textures, sound, mode);
    environment->savedGlobal = environment->envGlobal.settings;
    // From here both copies own the names, so the releases below cannot free a string that
    // savedGlobal still needs.
    EnvSettingsAddRefNames(&environment->savedGlobal);
    EnvSettings& global = environment->envGlobal.settings;
    global.ambientIntensity = 0.2f;
    global.sunIntensity = 0.896094f;
    global.sunSize = 0;
    const uint8_t ambient[3] = {0x76, 0x74, 0x69};
    const uint8_t sun[3] = {0xff, 0x7f, 0x76};
    MemCopy(global.ambientColor, ambient, 3);
    MemCopy(global.sunColor, sun, 3);
    global.skyHazeHeight = 1.0f;
    MemZero(global.fogColor, 3);
    global.bloom = 0.6f;
    EnvNameRelease(global.skyClouds);
    EnvNameRelease(global.skyOverlay);
    global.skyClouds = nullptr;
    global.skyOverlay = nullptr;
    environment->sky.stale = true;
    if (environment->sky.created)
        EnvSkyCacheTexture(&environment->sky, skyTexture);
}

void EnvFireworksStop(Environment* environment) {
    ASSERT(environment);
    if (environment->fireworks)
        EnvRestoreGlobal(environment);
    environment->sky.stale = true;
}

void EnvCollectModels(Environment* environment, const Vector3& eye, TArray<HHandle>* models) {
    ASSERT(environment);
    EnvCloudsCollect(&environment->clouds, eye, models);
    EnvSkyCollect(&environment->sky, environment->previous, models);
    if (environment->fireworks)
        EnvFireworksCollect(environment->fireworks, models);
}

static EnvLighting EnvLightingOf(const EnvSettings& settings) {
    return {EnvColorWord(settings.ambientColor, 0), settings.ambientIntensity,
            EnvColorWord(settings.sunColor, 0), settings.sunIntensity, settings.sunAngle};
}

// Follows the focus point, unlike the base lighting below. Before the first EnvUpdate it gives the
// global settings as they were bound.
void EnvGetLighting(const Environment* environment, EnvLighting* lighting) {
    *lighting = EnvLightingOf(environment->previous);
}

void EnvGetBaseLighting(const Environment* environment, EnvLighting* lighting) {
    *lighting = EnvLightingOf(environment->envGlobal.settings);
}

Vector3 EnvGetSunDirection(const Environment* environment) {
    return environment->lights.sunDirection;
}

float EnvGetWaterLevel(const Environment* environment) {
    return environment->previous.waterLevel;
}

// Above a scale of 1, half a fog end is added: for an end of 1000, a scale of 0.5 gives 500, 1
// gives 1000 and 2 gives 2500. The scale is the one last applied, so a new preference shows here
// after the next blend.
float EnvGetViewDistance(const Environment* environment) {
    const float scale = environment->fogScaleApplied;
    const float end = environment->previous.fogEnd;
    return scale > 1 ? end * (scale + 0.5f) : end * scale;
}

void EnvGetFogColor(const Environment* environment, uint8_t color[3]) {
    MemCopy(color, environment->previous.fogColor, 3);
}

uint32_t EnvGetWaterFlags(const Environment* environment) {
    return environment->previous.waterFlags;
}

uint32_t EnvGetWaterReflection(const Environment* environment) {
    return environment->waterReflection;
}

namespace {

class CEnvProgram final : public EnvQueries {
public:
    uint32_t EnvGetWaterFlags(const Environment* environment) override {
        // The leading :: picks the free function; without it the name would mean this method,
        // which would call itself without end.
        return ::EnvGetWaterFlags(environment);
    }
    uint32_t EnvGetWaterReflection(const Environment* environment) override {
        return ::EnvGetWaterReflection(environment);
    }
};

CEnvProgram s_envProgram;
TInterfaceSlot<EnvQueries> s_envQueries{s_envProgram};   // main context thread only

}   // namespace

EnvQueries& EnvGetQueries() {
    return s_envQueries.Get();
}

void EnvSetQueries(EnvQueries* queries) {
    s_envQueries.Set(queries);
}

// A speed of 400 gives 0.5. Nothing is clamped, so a speed above 800 gives more than 1.
float EnvGetWindFactor(const Environment* environment) {
    return environment->previous.windSpeed / 800;
}

uint32_t EnvGetWaterKind(Environment* environment) {
    return environment->previous.waterKind;
}

void EnvSelectLightZone(Environment* environment, uint32_t zone) {
    EnvLightsSelectZone(&environment->lights, zone);
}
