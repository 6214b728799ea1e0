// engine/map/sound/MapSound.h: the map sounds of a map (the Sound chunk): looping sounds placed
// in the world, blended by the listener's distance, with default sounds where no source reaches.
// The thread of the event context that owns the map; the map owns them.
#pragma once
#include <cstdint>

#include "base/rtl/Handle.h"
#include "base/rtl/Math.h"

struct MapSound;

constexpr uint32_t MAP_SOUND_SIGNATURE = 0x6d736e64;   // "dnsm"
constexpr uint32_t MAP_SOUND_VERSION = 2;
constexpr uint32_t MAP_SOUND_SOURCE_BYTES = 24;
// Most sounds a mixer plays at once.
constexpr uint32_t MAP_SOUND_MIXER_VOICES = 4;

MapSound* MapSoundCreate();
// The Sound chunk over its Dependencies list; null when the body is damaged.
MapSound* MapSoundImport(uint32_t dataBytes, const void* data, const char16_t* names);
void MapSoundDestroy(MapSound* sound);
// A mixer switched off fades its sounds out and ignores the frames until it is switched on.
void MapSoundSetEnabled(MapSound* sound, uint32_t exclusiveEnabled, uint32_t blendEnabled);

// The frame: the sources' loudness at the listener (only x and y count).
void MapSoundUpdate(MapSound* sound, const Vector3& listener);

// What a mixer holds after the last update, in its order: the blend mixer (0) plays the sources'
// first sounds with the first default, the exclusive one (1) the best source's second sound or
// the second default. For tests and diagnostics.
enum : uint32_t { MAP_SOUND_BLEND = 0, MAP_SOUND_EXCLUSIVE = 1 };
struct MapSoundVoice {
    const char16_t* name;
    int32_t key;    // the source's index, -1 for a default sound
    float volume;   // as added, before the mixer scales the total down to 1
    bool playing;   // started (not failed)
};
uint32_t MapSoundGetVoices(const MapSound* sound, uint32_t mixer, MapSoundVoice* voices,
                           uint32_t maxVoices);
