// engine/map/terrain/Trn.h: the terrain of a map: its constant tessellation tables, the calls the
// map's Terrain chunk makes, and the terrain's preferences and switches. Tables: entry thread,
// before the entry point and before any terrain chunk exists; the rest: the thread of the event
// context that owns the map.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"
#include "base/rtl/Math.h"

struct MsProgress;
struct Terrain;

// The three builders, called once each and in this order: each reads what the one before built.
void TrnTablesBuild1();
void TrnTablesBuild2();
void TrnTablesBuild3();

// A flat terrain over a map rectangle (a map without terrain data).
Terrain* TerrainCreateFlat(const RectF& mapRect, uint32_t createFlags);
// A terrain from a Bloated Terrain chunk; deps is the chunk's dependency list (names ended by an
// empty string), never null. Null when the data are refused.
Terrain* TerrainCreateFromData(const RectF& mapRect, uint32_t createFlags, uint32_t bloatDataLength,
                               const void* bloatData, const char16_t* deps, MsProgress* progress);
// Appends the Bloated form of a Stripped Terrain chunk; false when the data are refused.
bool TerrainBloat(const RectF& mapRect, uint32_t stripDataLength, const void* stripData,
                  MsProgress* progress, TArray<uint8_t>* buffer);
void TerrainDestroy(Terrain* terrain);

// Preferences (1 reflections, 2 texture quality), process-wide; TrnPrefsApply hands them to a
// terrain.
uint32_t TrnGetPref(uint32_t type);
void TrnSetPref(uint32_t type, uint32_t value);
void TrnPrefsApply(Terrain* terrain);
// Work budget level (0..2), suspension (flag 0 suspends, non-zero resumes), the process-wide
// active-radius factor, and the level-of-detail scale (terrain or null).
void TrnSetBudget(Terrain* terrain, uint32_t budget);
void TrnSuspend(Terrain* terrain, uint32_t flag);
void TrnSetRadiusFactor(uint32_t factor);
void TrnSetLodScale(Terrain* terrain, float scale);
