// Map sounds. Each frame every source in reach adds its first sound to the blend mixer at a
// loudness that falls linearly in squared distance from the inner to the outer radius; the
// blend tops up with the first default sound to a whole. The best source (the nearest zone,
// then the nearest) plays its second sound alone in the exclusive mixer from the inner to the
// middle radius and hands over to the second default sound between the middle and the outer
// radius. A mixer keeps a sound playing while it is added every frame, and fades it out the
// first frame it is not.
#include "engine/map/sound/MapSound.h"

#include <algorithm>

#include "base/rtl/Array.h"
#include "base/rtl/Assert.h"
#include "base/rtl/Bytes.h"
#include "base/rtl/Hash.h"
#include "engine/map/services/MsChunk.h"
#include "engine/sound/Snd.h"

namespace {

constexpr uint32_t MIXER_OFF_FADE_MS = 500;
constexpr uint32_t VOICE_GONE_FADE_MS = 1000;
constexpr uint16_t NO_NAME = 0xffff;
constexpr uint32_t BLEND_FLAGS = 0;
constexpr uint32_t EXCLUSIVE_FLAGS = 3;

// The sound names of every map: one counted node per name without regard to letter case.
struct CSoundName : THashKeyStrOwned {
    explicit CSoundName(const char16_t* name) : THashKeyStrOwned(name) {}
    uint32_t count = 0;
    THashLink link;
};

THashTable<CSoundName, THashKeyStr>& SoundNames() {
    static THashTable<CSoundName, THashKeyStr> s_names(HASH_LINK_OFFSET(CSoundName, link), 8);
    return s_names;
}

const char16_t* SoundNameAdd(const char16_t* name) {
    if (!name)
        return nullptr;
    CSoundName* node = SoundNames().Find(THashKeyStr(name));
    if (!node) {
        node = new CSoundName(name);
        SoundNames().Add(node);
    }
    ++node->count;
    return node->GetString();
}

void SoundNameRelease(const char16_t* name) {
    if (!name)
        return;
    CSoundName* node = SoundNames().Find(THashKeyStr(name));
    ASSERT_TEXT(node, "obj");
    ASSERT_TEXT(node->count, "prevCount");
    if (!--node->count) {
        SoundNames().Unlink(node);
        delete node;
    }
}

struct CSoundSource {
    const char16_t* first;
    const char16_t* second;
    float x, y;
    float innerSq, middleSq, outerSq;
};

struct CMixerEntry {
    bool failed;
    uint32_t generation;
    int32_t key;
    const char16_t* name;   // borrowed from the map sounds' names
    HSound handle;
    float volume;
};

struct CMixer {
    bool enabled = true;
    uint32_t generation = 0;
    TArray<CMixerEntry> entries;
};

// A fade of 0 only lets the sound go: its handle's release ends it.
void MixerStop(CMixerEntry* entry, uint32_t fadeMs) {
    if (!entry->handle)
        return;
    if (fadeMs)
        SndStop(entry->handle, fadeMs);
    HandleRelease(entry->handle);
    entry->handle = nullptr;
}

void MixerClear(CMixer* mixer, uint32_t fadeMs) {
    for (CMixerEntry& entry : mixer->entries)
        MixerStop(&entry, fadeMs);
    mixer->entries.SetCount(0);
}

void MixerAdd(CMixer* mixer, int32_t key, const char16_t* name, float volume) {
    if (!mixer->enabled)
        return;
    for (CMixerEntry& entry : mixer->entries) {
        if (entry.key != key)
            continue;
        if (entry.generation == mixer->generation) {
            entry.volume += volume;
        } else {
            entry.volume = volume;
            entry.generation = mixer->generation;
        }
        return;
    }
    mixer->entries.Add({false, mixer->generation, key, name, nullptr, volume});
}

void MixerUpdate(CMixer* mixer, uint32_t flags) {
    if (!mixer->enabled || !mixer->entries.Count())
        return;
    TArray<CMixerEntry>& entries = mixer->entries;
    // In place (a steady frame allocates nothing); equals keep a fixed order by their keys.
    std::sort(entries.begin(), entries.end(), [](const CMixerEntry& a, const CMixerEntry& b) {
        if (a.generation != b.generation)
            return a.generation < b.generation;
        if (a.volume != b.volume)
            return a.volume > b.volume;
        return a.key < b.key;
    });
    // Removal keeps the order, so that the loudest four of this frame are the ones that stay:
    // moving the last entry into a removed one's place would let the quietest in ahead of them.
    uint32_t kept = 0;
    float total = 0;
    for (CMixerEntry& entry : entries) {
        if (entry.generation != mixer->generation || kept >= MAP_SOUND_MIXER_VOICES) {
            MixerStop(&entry, VOICE_GONE_FADE_MS);
            continue;
        }
        total += entry.volume;
        if (!entry.handle && !entry.failed) {
            entry.handle = SndPlay(entry.name, flags);
            entry.failed = !entry.handle;
        }
        entries[kept++] = entry;
    }
    entries.SetCount(kept);
    const float divisor = std::max(total, 1.0f);
    for (const CMixerEntry& entry : entries)
        if (entry.handle)
            SndSetSoundVolume(entry.handle, std::clamp(entry.volume / divisor, 0.0f, 1.0f));
}

// How near a listener is to a source's centre, nearest first.
enum : uint32_t { ZONE_INNER, ZONE_MIDDLE, ZONE_OUTER };

uint32_t SourceZone(const CSoundSource& source, float d) {
    if (d <= source.innerSq)
        return ZONE_INNER;
    return d <= source.middleSq ? ZONE_MIDDLE : ZONE_OUTER;
}

// The names of a chunk's Dependencies list, by index.
struct CNameList {
    explicit CNameList(const char16_t* names) {
        for (const char16_t* name = names; name && *name; name += StrLen(name) + 1)
            list.Add(name);
    }
    // False for an index past the list; 0xffff is no name.
    bool Get(uint16_t index, const char16_t** name) const {
        if (index == NO_NAME) {
            *name = nullptr;
            return true;
        }
        if (index >= list.Count())
            return false;
        *name = list[index];
        return true;
    }
    TArray<const char16_t*> list;
};

}   // namespace

struct MapSound {
    const char16_t* firstDefault = nullptr;
    const char16_t* secondDefault = nullptr;
    TArray<CSoundSource> sources;
    CMixer blend, exclusive;
};

namespace {

bool ReadDefaults(const uint8_t** cursor, const uint8_t* end, const CNameList& names,
                  MapSound* sound) {
    if (!MsChunkReadRecord(MAP_STAGE_STRIP, cursor, end, 0, nullptr) || end - *cursor < 4)
        return false;
    const char16_t *first, *second;
    if (!names.Get(BytesGetLe16(*cursor), &first) || !names.Get(BytesGetLe16(*cursor + 2), &second))
        return false;
    *cursor += 4;
    sound->firstDefault = SoundNameAdd(first);
    sound->secondDefault = SoundNameAdd(second);
    return true;
}

bool ReadSources(const uint8_t** cursor, const uint8_t* end, const CNameList& names,
                 MapSound* sound) {
    if (!MsChunkReadRecord(MAP_STAGE_STRIP, cursor, end, 1, nullptr) || end - *cursor < 2)
        return false;
    const uint32_t count = BytesGetLe16(*cursor);
    *cursor += 2;
    for (uint32_t i = 0; i < count; ++i, *cursor += MAP_SOUND_SOURCE_BYTES) {
        if (end - *cursor < int32_t(MAP_SOUND_SOURCE_BYTES))
            return false;
        const uint8_t* record = *cursor;
        const uint32_t inner = BytesGetLe32(record + 12), outer = BytesGetLe32(record + 16),
                       middle = BytesGetLe32(record + 20);
        if (!inner || inner > middle || middle > outer)
            continue;
        const char16_t *first, *second;
        if (!names.Get(BytesGetLe16(record), &first) ||
            !names.Get(BytesGetLe16(record + 2), &second))
            return false;
        const float innerF = float(inner), middleF = float(middle), outerF = float(outer);
        sound->sources.Add({SoundNameAdd(first), SoundNameAdd(second),
                            float(int32_t(BytesGetLe32(record + 4))),
                            float(int32_t(BytesGetLe32(record + 8))), innerF * innerF,
                            middleF * middleF, outerF * outerF});
    }
    return true;
}

}   // namespace

MapSound* MapSoundCreate() {
    return new MapSound;
}

MapSound* MapSoundImport(uint32_t dataBytes, const void* data, const char16_t* names) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (!bytes || dataBytes < 8 || BytesGetLe32(bytes) != MAP_SOUND_SIGNATURE ||
        BytesGetLe32(bytes + 4) != MAP_SOUND_VERSION)
        return nullptr;
    const uint8_t* cursor = bytes + 8;
    const uint8_t* const end = bytes + dataBytes;
    const CNameList list(names);
    auto* sound = new MapSound;
    if (!ReadDefaults(&cursor, end, list, sound) || !ReadSources(&cursor, end, list, sound) ||
        !MsChunkReadRecord(MAP_STAGE_STRIP, &cursor, end, 255, nullptr)) {
        MapSoundDestroy(sound);
        return nullptr;
    }
    return sound;
}

void MapSoundDestroy(MapSound* sound) {
    ASSERT(sound);
    MixerClear(&sound->blend, 0);
    MixerClear(&sound->exclusive, 0);
    SoundNameRelease(sound->firstDefault);
    SoundNameRelease(sound->secondDefault);
    for (const CSoundSource& source : sound->sources) {
        SoundNameRelease(source.first);
        SoundNameRelease(source.second);
    }
    delete sound;
}

void MapSoundSetEnabled(MapSound* sound, uint32_t exclusiveEnabled, uint32_t blendEnabled) {
    ASSERT(sound);
    CMixer* mixers[] = {&sound->exclusive, &sound->blend};
    const uint32_t enabled[] = {exclusiveEnabled, blendEnabled};
    for (uint32_t i = 0; i < 2; ++i) {
        if (!enabled[i])
            MixerClear(mixers[i], MIXER_OFF_FADE_MS);
        mixers[i]->enabled = enabled[i] != 0;
    }
}

void MapSoundUpdate(MapSound* sound, const Vector3& listener) {
    ASSERT(sound);
    ++sound->blend.generation;
    ++sound->exclusive.generation;
    float sum = 0;
    const CSoundSource* best = nullptr;
    float bestD = 0;
    uint32_t bestZone = ZONE_OUTER;
    for (uint32_t i = 0; i < sound->sources.Count(); ++i) {
        const CSoundSource& source = sound->sources[i];
        const float dx = listener.x - source.x, dy = listener.y - source.y;
        const float d = dx * dx + dy * dy;
        if (d > source.outerSq)
            continue;
        // On the inner radius itself the sound is whole (and the inner and outer radii may be
        // one, which leaves the fall-off no width).
        const float volume =
            d <= source.innerSq ? 1.0f : (source.outerSq - d) / (source.outerSq - source.innerSq);
        if (source.first) {
            MixerAdd(&sound->blend, int32_t(i), source.first, volume);
            sum += volume;
        }
        if (!source.second)
            continue;
        const uint32_t zone = SourceZone(source, d);
        if (!best || zone < bestZone || (zone == bestZone && d <= bestD)) {
            best = &source;
            bestD = d;
            bestZone = zone;
        }
    }
    if (sum < 1.0f && sound->firstDefault)
        MixerAdd(&sound->blend, -1, sound->firstDefault, 1.0f - sum);
    if (best) {
        if (bestD > best->middleSq) {
            if (sound->secondDefault)
                MixerAdd(&sound->exclusive, -1, sound->secondDefault,
                         (bestD - best->middleSq) / (best->outerSq - best->middleSq));
        } else {
            const float volume = bestD <= best->innerSq
                                     ? 1.0f
                                     : (best->middleSq - bestD) / (best->middleSq - best->innerSq);
            MixerAdd(&sound->exclusive, int32_t(best - sound->sources.Ptr()), best->second, volume);
        }
    } else if (sound->secondDefault) {
        MixerAdd(&sound->exclusive, -1, sound->secondDefault, 1.0f);
    }
    MixerUpdate(&sound->blend, BLEND_FLAGS);
    MixerUpdate(&sound->exclusive, EXCLUSIVE_FLAGS);
}

uint32_t MapSoundGetVoices(const MapSound* sound, uint32_t mixer, MapSoundVoice* voices,
                           uint32_t maxVoices) {
    ASSERT(sound);
    ASSERT(mixer <= MAP_SOUND_EXCLUSIVE);
    const CMixer& from = mixer == MAP_SOUND_BLEND ? sound->blend : sound->exclusive;
    const uint32_t count = std::min(from.entries.Count(), maxVoices);
    for (uint32_t i = 0; i < count; ++i) {
        const CMixerEntry& entry = from.entries[i];
        voices[i] = {entry.name, entry.key, entry.volume, entry.handle != nullptr};
    }
    return count;
}
