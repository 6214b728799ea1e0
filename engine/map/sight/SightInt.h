// engine/map/sight/SightInt.h: what the sight data tells its own tests beyond the map's
// interface. Same thread as the Sight.
#pragma once
#include <cstdint>

struct Sight;

// Placements whose solids the last query tested (each at most once however many nodes file it).
uint32_t SightLastQueryTests(const Sight* sight);
