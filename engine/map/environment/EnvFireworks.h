// engine/map/environment/EnvFireworks.h: the firework show that the environment runs while the
// mission asks for one: its particles, sound and model. The thread of the event context that owns
// the map; the environment owns the show.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"
#include "base/rtl/Handle.h"
#include "base/rtl/Math.h"

struct EnvFireworks;

// Four particle textures, the sound, mode 0 or 1.
EnvFireworks* EnvFireworksCreate(const char16_t* const textures[4], const char16_t* sound,
                                 uint32_t mode);
void EnvFireworksDestroy(EnvFireworks* show);
void EnvFireworksUpdate(EnvFireworks* show, float seconds, const Vector3& focus,
                        const Vector3& viewDirection);
void EnvFireworksCollect(EnvFireworks* show, TArray<HHandle>* models);
