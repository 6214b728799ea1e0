// engine/map/sound/MapSound.h: the map sounds of a map. The thread of the event context that owns
// the map.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"
#include "base/rtl/Handle.h"
#include "base/rtl/Math.h"

struct MsProgress;
struct Environment;
struct MapSound;

MapSound* MapSoundCreate(Environment* environment);
MapSound* MapSoundLoad(uint32_t bytes, const void* body, const char16_t* names,
                       Environment* environment);
void MapSoundDestroy(MapSound* sound);
void MapSoundSetEnabled(MapSound* sound, uint32_t exclusiveEnabled, uint32_t blendEnabled);

// The frame: the map's sounds around the camera's target.
void MapSoundUpdate(MapSound* sound, const Vector3& target);
