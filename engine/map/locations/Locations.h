// engine/map/locations/Locations.h: the marked places of a map (the Locations chunk): two lists
// of points on the ground with a facing angle and a value, loaded and freed with the map. The
// thread of the event context that owns the map; the caller owns what the functions return.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"

struct Locations;

constexpr uint32_t LOCATIONS_SIGNATURE = 0x090923f8;
constexpr uint32_t LOCATIONS_HEADER_BYTES = 8;   // the signature and a zero word
constexpr uint32_t LOCATIONS_STRIPPED_ENTRY_BYTES = 11;
constexpr uint32_t LOCATIONS_BLOATED_ENTRY_BYTES = 16;
constexpr uint32_t LOCATIONS_LISTS = 2;   // the records of tags 0 and 1
constexpr uint32_t LOCATIONS_TAG_END = 255;

// A Bloated entry: the angle in radians.
struct LocationEntry {
    float x, y, angle, value;
};

Locations* LocationsCreate();
// Reads the Bloated stage; null when the body is damaged.
Locations* LocationsLoad(uint32_t bytes, const void* body);
// The Stripped body converted to the Bloated stage, appended to dest; false when it is damaged.
[[nodiscard]] bool LocationsBloat(uint32_t bytes, const void* body, TArray<uint8_t>* dest);
void LocationsDestroy(Locations* locations);
// List 0 or 1 and its entry count.
const LocationEntry* LocationsGetList(const Locations* locations, uint32_t list, uint32_t* count);
