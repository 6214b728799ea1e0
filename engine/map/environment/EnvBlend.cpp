// engine/map/environment/EnvBlend.cpp: the per-frame blend of the global settings with the local
// entries around the focus point, and the push of the result to the device, post-processing, the
// wind, clouds, lights, sky and water. Blending is spatial only. The gathered array and the
// contributor lists keep their storage, so a steady frame allocates nothing.
#include <cmath>
#include <cstring>

#include "base/rtl/Assert.h"
#include "engine/map/MapLayers.h"
#include "engine/map/environment/EnvFireworks.h"
#include "engine/map/environment/EnvInt.h"
#include "engine/model/Model.h"
#include "engine/services/PostProc.h"

namespace {

// Map thread only, as every environment.
TArray<EnvEntry*> s_gathered{64};
// Moves on just in the frames where UpdateWind does its work. It is shared by the environments and
// not reset when one is created.
float s_windClock = 0;
// Raised for every gathering that reaches the partition. An entry bearing the current stamp is
// already in s_gathered.
uint32_t s_visitStamp = 0;

// A blended block as a row of floats: its mask bit and how the row is read and written.
constexpr uint32_t BLOCK_VALUES = 17;
// Both functions must agree on the order of the values, and count may not exceed BLOCK_VALUES, the
// length of the rows they are given.
struct CBlock {
    uint32_t mask;
    uint32_t count;
    void (*read)(const EnvSettings& s, float* v);
    void (*write)(const float* v, EnvSettings* s);
};

void ReadBytes(const uint8_t* bytes, uint32_t count, float* v) {
    for (uint32_t i = 0; i < count; ++i)
        v[i] = bytes[i];
}

// These values are averaged. Textures, the cloud fields and the water's kind, flags and level are
// taken whole from one entry in EnvUpdate instead.
const CBlock s_blocks[] = {
    {ENV_MASK_POST, 6,
     [](const EnvSettings& s, float* v) {
         v[0] = s.bloom, v[1] = s.filterLevel, v[2] = s.filterAmount;
         ReadBytes(s.filterColor, 3, v + 3);
     },
     [](const float* v, EnvSettings* s) {
         s->bloom = v[0], s->filterLevel = v[1], s->filterAmount = v[2];
         EnvColorToBytes3(s->filterColor, v[3], v[4], v[5]);
     }},
    {ENV_MASK_FOG, 7,
     [](const EnvSettings& s, float* v) {
         ReadBytes(s.fogColor, 3, v);
         v[3] = s.fogStart, v[4] = s.fogEnd, v[5] = s.hazeStart, v[6] = s.hazeEnd;
     },
     [](const float* v, EnvSettings* s) {
         EnvColorToBytes3(s->fogColor, v[0], v[1], v[2]);
         s->fogStart = v[3], s->fogEnd = v[4], s->hazeStart = v[5], s->hazeEnd = v[6];
     }},
    {ENV_MASK_LIGHT, 8,
     [](const EnvSettings& s, float* v) {
         ReadBytes(s.ambientColor, 3, v);
         v[3] = s.ambientIntensity;
         ReadBytes(s.sunColor, 3, v + 4);
         v[7] = s.sunIntensity;
     },
     [](const float* v, EnvSettings* s) {
         EnvColorToBytes3(s->ambientColor, v[0], v[1], v[2]);
         s->ambientIntensity = v[3];
         EnvColorToBytes3(s->sunColor, v[4], v[5], v[6]);
         s->sunIntensity = v[7];
     }},
    {ENV_MASK_SKY, 6,
     [](const EnvSettings& s, float* v) {
         v[0] = s.skyInnerScale, v[1] = s.skyHazeOffset, v[2] = s.skyHazeHeight;
         v[3] = s.skyScroll1, v[4] = s.skyScroll2, v[5] = s.sunSize;
     },
     [](const float* v, EnvSettings* s) {
         s->skyInnerScale = v[0], s->skyHazeOffset = v[1], s->skyHazeHeight = v[2];
         s->skyScroll1 = v[3], s->skyScroll2 = v[4], s->sunSize = v[5];
     }},
    {ENV_MASK_WATER, 17,
     [](const EnvSettings& s, float* v) {
         // waterParams fills v[0] to v[8]; the two colours of four bytes follow at 9 and 13, which
         // makes up the 17 values.
         memcpy(v, s.waterParams, sizeof(s.waterParams));
         ReadBytes(s.waterColor1, 4, v + 9);
         ReadBytes(s.waterColor2, 4, v + 13);
     },
     [](const float* v, EnvSettings* s) {
         memcpy(s->waterParams, v, sizeof(s->waterParams));
         EnvColorToBytes4(s->waterColor1, v[9], v[10], v[11], v[12]);
         EnvColorToBytes4(s->waterColor2, v[13], v[14], v[15], v[16]);
     }},
    {ENV_MASK_WIND, 4,
     [](const EnvSettings& s, float* v) {
         v[0] = s.windYaw, v[1] = s.windPitch, v[2] = s.windGust, v[3] = s.windSpeed;
     },
     [](const float* v, EnvSettings* s) {
         s->windYaw = v[0], s->windPitch = v[1], s->windGust = v[2], s->windSpeed = v[3];
     }},
};
constexpr uint32_t BLOCKS = uint32_t(std::size(s_blocks));

// A running weighted sum of one block. Dividing sums by weight gives the average, so both must
// start at zero.
struct CAccumulator {
    float weight;
    float sums[BLOCK_VALUES];
};

void Accumulate(CAccumulator* accumulator, const CBlock& block, const EnvSettings& source,
                float weight) {
    float values[BLOCK_VALUES];
    block.read(source, values);
    accumulator->weight += weight;
    for (uint32_t i = 0; i < block.count; ++i)
        accumulator->sums[i] += weight * values[i];
}

// The heaviest entry overriding one block; any gathered entry beats the global one.
struct CChoice {
    float weight;
    const EnvEntry* entry;
    void Offer(const EnvEntry* candidate, uint32_t mask, float w) {
        // The strict comparison keeps the earlier entry when two weigh the same.
        if ((candidate->settings.overrideMask & mask) && w > weight) {
            weight = w;
            entry = candidate;
        }
    }
};

// Collects candidates by cell, which is coarse: EnvEntryWeight still decides whether the focus
// lies inside an entry. Without a partition the list stays empty and the blend comes out as the
// global settings.
void Gather(Environment* environment, float fx, float fy) {
    s_gathered.SetCountLower(0);
    Partition& partition = environment->partition;
    if (!partition.IsCreated())
        return;
    partition.CollectCells(partition.GetCellRange({fx, fy, fx + 16, fy + 16}));
    ++s_visitStamp;
    for (uint32_t c = 0; c < partition.ResultCount(); ++c) {
        IPartition::Cell* cell = partition.Result(c);
        for (IPartition::Tag* tag = cell->tags.Head(); tag; tag = cell->tags.Next(tag)) {
            EnvEntry* entry = static_cast<EnvEntry*>(tag->object);
            // An entry reaching over several cells is listed in each of them. Without the stamp it
            // would be counted several times and weigh too much.
            if (entry->partitionEntry.owner[0] == s_visitStamp)
                continue;
            entry->partitionEntry.owner[0] = s_visitStamp;
            s_gathered.Add(entry);
        }
    }
}

// Compares the bytes of four floats starting at windYaw, so the yaw, pitch, gust and speed fields
// have to stay next to each other in EnvSettings.
bool SameWind(const EnvSettings& a, const EnvSettings& b) {
    return !memcmp(&a.windYaw, &b.windYaw, 4 * sizeof(float));
}

Vector3 FastNormalize(const Vector3& v) {
    float scale = v.x * v.x + v.y * v.y + v.z * v.z;
    MathFastRecipSqrt(&scale);
    return {v.x * scale, v.y * scale, v.z * scale};
}

// A steady wind that equals last frame's needs no new call to the models. Gusts change with time,
// so with any gust above 0 the work is done each frame.
void UpdateWind(Environment* environment, float seconds, const EnvSettings& b) {
    if (!(b.windGust > 0) && SameWind(b, environment->previous))
        return;
    s_windClock += seconds;
    const float t = s_windClock;
    // Two sines of different pace make the direction wander. The phase in y keeps the vector from
    // being zero at time 0, where x is 0 and y about 0.124.
    const Vector3 gust =
        FastNormalize({std::sin(2.223f * t), std::sin(3.223f * t + 0.1243123f), 0});
    const Vector3 steady = {std::cos(b.windYaw) * std::cos(b.windPitch),
                            std::sin(b.windYaw) * std::cos(b.windPitch), std::sin(b.windPitch)};
    // Clouds and water follow this direction, which leaves the gusts out; the mixed one below goes
    // to the models.
    environment->windDirection = steady;
    // A gust of 0 keeps the steady direction and 1 takes the wandering one. Mixing shortens the
    // vector, so it is normalized again before the speed is applied.
    const Vector3 mixed = FastNormalize({steady.x + (gust.x - steady.x) * b.windGust,
                                         steady.y + (gust.y - steady.y) * b.windGust,
                                         steady.z + (gust.z - steady.z) * b.windGust});
    ModelSetWind(mixed.x * b.windSpeed, mixed.y * b.windSpeed, mixed.z * b.windSpeed);
}

void UpdateWater(Environment* environment, Water* water, float seconds, const Vector3& focus,
                 const EnvSettings& b) {
    if (!water)
        return;
    const EnvSettings& previous = environment->previous;
    // Comparing pointers is enough because the shared table gives equal names one string. A null
    // name is passed on as an empty one.
    if (b.waterTexture1 != previous.waterTexture1)
        WaterSetTexture1(water, b.waterTexture1 ? b.waterTexture1 : u"");
    if (b.waterTexture2 != previous.waterTexture2)
        WaterSetTexture2(water, b.waterTexture2 ? b.waterTexture2 : u"");
    // Dropping z shortens a pitched wind, so the rest is brought back to length 1 for the water.
    const Vector3 horizontal =
        FastNormalize({environment->windDirection.x, environment->windDirection.y, 0});
    WaterSettings block = {};
    block.waterLevel = b.waterLevel;
    block.radius = ENV_FAR_DIST;
    memcpy(block.waterParams, b.waterParams, sizeof(block.waterParams));
    block.wind[0] = horizontal.x;
    block.wind[1] = horizontal.y;
    memcpy(block.waterColor1, b.waterColor1, 4);
    memcpy(block.waterColor2, b.waterColor2, 4);
    uint8_t sun[3];
    // Each product must stay below 255.5 or the colour assertion fires: a channel of 200 at
    // intensity 1.2 gives 240, while 255 leaves no room for an intensity much above 1.
    EnvColorToBytes3(sun, b.sunColor[0] * b.sunIntensity, b.sunColor[1] * b.sunIntensity,
                     b.sunColor[2] * b.sunIntensity);
    WaterUpdate(water, seconds, focus, environment->lights.sunDirection, sun, block,
                &environment->waterReflection);
}

}   // namespace

// Weights under one key are summed, so the global entry, key -1, appears once however many entries
// fall back on it.
void EnvLayerAdd(TArray<EnvLayer>* layers, int32_t key, float weight) {
    for (EnvLayer& layer : *layers)
        if (layer.key == key) {
            layer.weight += weight;
            return;
        }
    layers->Add({key, weight});
}

// The total must not be 0; EnvUpdate calls this with a total of at least 1.
void EnvLayerNormalize(TArray<EnvLayer>* layers, float total) {
    const float scale = 1 / total;
    for (EnvLayer& layer : *layers)
        layer.weight *= scale;
}

// Leaves at most two layers. Weights of 0.2, 0.5 and 0.3 become 0.5 and 0.3, then 0.625 and 0.375,
// so that the pair again sums to 1. Lists of one or two are just sorted.
void EnvLayerSelect(TArray<EnvLayer>* layers) {
    // Stable, heaviest first: of equal weights the one met first stays ahead.
    for (uint32_t i = 1; i < layers->Count(); ++i)
        for (uint32_t j = i; j > 0 && (*layers)[j].weight > (*layers)[j - 1].weight; --j)
            std::swap((*layers)[j], (*layers)[j - 1]);
    if (layers->Count() > 2) {
        layers->SetCountLower(2);
        const float sum = (*layers)[0].weight + (*layers)[1].weight;
        // Two layers of weight 0 stay as they are, since there is no sum to divide by.
        if (sum > 0) {
            (*layers)[0].weight /= sum;
            (*layers)[1].weight /= sum;
        }
    }
}

// Reports a change of keys, of their order or of their number, but not of weights alone. On a
// change it remembers the new keys and clears stale, so the next call with the same one or two
// layers returns false.
bool EnvLayerKeysChanged(const TArray<EnvLayer>& layers, int32_t remembered[2], uint32_t* count,
                         bool* stale) {
    bool changed = *stale || layers.Count() != *count;
    // Runs when the counts agree, and the stored count is at most 2, so the loop stays within
    // remembered.
    for (uint32_t i = 0; !changed && i < layers.Count(); ++i)
        changed = layers[i].key != remembered[i];
    if (changed) {
        *count = std::min(layers.Count(), 2u);
        for (uint32_t i = 0; i < *count; ++i)
            remembered[i] = layers[i].key;
        *stale = false;
    }
    return changed;
}

// Returns false outside the entry and leaves the weight unset; otherwise the weight lies between 0
// and 1. An entry with a polygon is judged by it, others by their circle. Both ramps are linear in
// the squared distance.
bool EnvEntryWeight(float px, float py, const EnvEntry& entry, float* weight) {
    const EnvSettings& s = entry.settings;
    const Vector2 point = {px, py};
    if (entry.polygon.Count()) {
        const uint32_t count = entry.polygon.Count();
        if (!PolygonContainsPoint(point, &entry.polygon[0], count))
            return false;
        // Zero means no soft edge: full weight right up to the border, and no division by zero
        // below.
        if (s.innerRadiusSq == 0) {
            *weight = 1;
            return true;
        }
        // Here innerRadiusSq is the squared width of the soft edge. With 100, a point 5 away from
        // the nearest side weighs 25 / 100 = 0.25, and from 10 on it weighs 1.
        float nearest = __builtin_inff();
        for (uint32_t i = 0; i < count; ++i)
            nearest = std::min(nearest, MathDistSqPointSegment2d(point, entry.polygon[i],
                                                                 entry.polygon[(i + 1) % count]));
        *weight = std::min(1.0f, nearest / s.innerRadiusSq);
        return true;
    }
    const float dx = px - s.x, dy = py - s.y;
    const float d2 = dx * dx + dy * dy;
    if (d2 > s.outerRadiusSq)
        return false;
    // Equal radii mean a hard edge and would divide by zero below. With squares of 100 and 400, a
    // point at distance 15 gets (400 - 225) / 300, about 0.58.
    if (d2 < s.innerRadiusSq || s.outerRadiusSq == s.innerRadiusSq)
        *weight = 1;
    else
        *weight = (s.outerRadiusSq - d2) / (s.outerRadiusSq - s.innerRadiusSq);
    return true;
}

// Weighs the gathered entries, averages the blocks into b, picks the unblendable fields from the
// heaviest entries, then sends the result out and keeps it as previous.
void EnvUpdate(Environment* environment, Water* water, float seconds, const Vector3& focus,
               const Vector3& viewDirection) {
    ASSERT(environment);
    if (environment->fireworks)
        EnvFireworksUpdate(environment->fireworks, seconds, focus, viewDirection);
    const EnvEntry* global = &environment->envGlobal;
    // Starting below zero lets an entry on its very rim, with weight 0, still win over the global
    // one.
    CChoice clouds = {-1, global}, sky = {-1, global}, waterChoice = {-1, global};
    float total = 0;
    TArray<EnvLayer>& cloudLayers = environment->clouds.contributors;
    TArray<EnvLayer>& skyLayers = environment->sky.m_selectArray;
    cloudLayers.SetCountLower(0);
    skyLayers.SetCountLower(0);
    CAccumulator accumulators[BLOCKS] = {};
    Gather(environment, focus.x, focus.y);
    for (const EnvEntry* entry : s_gathered) {
        float w;
        if (!EnvEntryWeight(focus.x, focus.y, *entry, &w))
            continue;
        if (entry->tag && (entry->tag->flags & ENV_TAG_INACTIVE))
            continue;
        const uint32_t mask = entry->settings.overrideMask;
        clouds.Offer(entry, ENV_MASK_CLOUDS, w);
        sky.Offer(entry, ENV_MASK_SKY, w);
        waterChoice.Offer(entry, ENV_MASK_WATER, w);
        // An entry that does not override the clouds still spends its weight, on the global key.
        EnvLayerAdd(&cloudLayers, (mask & ENV_MASK_CLOUDS) ? entry->index : -1, w);
        EnvLayerAdd(&skyLayers, (mask & ENV_MASK_SKY) ? entry->index : -1, w);
        total += w;
        for (uint32_t i = 0; i < BLOCKS; ++i) {
            // The same holds for blocks. Of two entries with weight 1 of which one overrides the
            // fog, the result is half its fog and half the global fog.
            const EnvEntry* source = (mask & s_blocks[i].mask) ? entry : global;
            Accumulate(&accumulators[i], s_blocks[i], source->settings, w);
        }
    }
    EnvSettings b = global->settings;
    // Overlapping entries can exceed 1 together and then leave the global entry no further share:
    // weights 1 and 0.5 become about 0.67 and 0.33.
    if (total >= 1) {
        EnvLayerNormalize(&cloudLayers, total);
        EnvLayerNormalize(&skyLayers, total);
    } else {
        // The global entry fills the rest: a lone entry of weight 0.3 leaves it 0.7.
        EnvLayerAdd(&cloudLayers, -1, 1 - total);
        EnvLayerAdd(&skyLayers, -1, 1 - total);
    }
    for (uint32_t i = 0; i < BLOCKS; ++i) {
        CAccumulator& accumulator = accumulators[i];
        // Brings the weight up to 1, so the division below never meets zero. With no entry near,
        // the global values come out.
        if (accumulator.weight < 1)
            Accumulate(&accumulator, s_blocks[i], global->settings, 1 - accumulator.weight);
        float values[BLOCK_VALUES];
        for (uint32_t v = 0; v < s_blocks[i].count; ++v)
            values[v] = accumulator.sums[v] / accumulator.weight;
        s_blocks[i].write(values, &b);
    }
    // Opacity, altitude and texture have to belong together, so they come from one entry rather
    // than an average.
    const EnvSettings& cloudSource = clouds.entry->settings;
    b.cloudOpacity = cloudSource.cloudOpacity;
    b.cloudFadeBand = cloudSource.cloudFadeBand;
    b.cloudAltitude = cloudSource.cloudAltitude;
    b.cloudTiling = cloudSource.cloudTiling;
    b.cloudSpeed = cloudSource.cloudSpeed;
    b.cloudTexture = cloudSource.cloudTexture;
    b.sunTexture = sky.entry->settings.sunTexture;
    const EnvSettings& waterSource = waterChoice.entry->settings;
    b.waterKind = waterSource.waterKind;
    b.waterFlags = waterSource.waterFlags;
    b.waterLevel = waterSource.waterLevel;
    // An entry may override the water without naming a texture; the global one then stays in use.
    b.waterTexture1 =
        waterSource.waterTexture1 ? waterSource.waterTexture1 : global->settings.waterTexture1;
    b.waterTexture2 =
        waterSource.waterTexture2 ? waterSource.waterTexture2 : global->settings.waterTexture2;

    PostProcSetBloom(b.bloom, 0);
    PostProcSetBaseColor(b.filterAmount, EnvColorWord(b.filterColor, 0), b.filterLevel);
    PostProcUpdate(seconds);

    const EnvSettings& previous = environment->previous;
    const float fogScale = EnvGetFogScale();
    // These comparisons need last frame's values, so previous is replaced at the very end. A new
    // player scale resends the fog even if the blend stood still.
    if (environment->fogScaleApplied != fogScale || memcmp(b.fogColor, previous.fogColor, 3) ||
        b.fogStart != previous.fogStart || b.fogEnd != previous.fogEnd)
        EnvSendFog(b);
    if (b.hazeStart != previous.hazeStart || b.hazeEnd != previous.hazeEnd)
        EnvSetDeviceHaze(-b.hazeStart, -b.hazeEnd);
    // The order matters: the wind sets the direction that clouds and water read, and the water
    // takes the sun direction from the lights.
    UpdateWind(environment, seconds, b);
    EnvCloudsSelect(&environment->clouds, seconds, environment->windDirection);
    EnvLightsUpdate(&environment->lights, viewDirection, previous, b);
    EnvSkyUpdate(&environment->sky, seconds, environment, b);
    UpdateWater(environment, water, seconds, focus, b);
    // A plain copy: its name pointers are borrowed from the entries and add no references.
    environment->previous = b;
    environment->fogScaleApplied = fogScale;
}
