// engine/map/tests/MapDouble.h: scripts the answers of the map stand-in's path queries and map
// creation for tests. Each control puts the double in the stand-in's place. Main context thread.
#pragma once
#include <cstdint>

#include "engine/map/Map.h"

// Every trace, and every path search, answers these points (at most 9) until the next call;
// count 0 answers that nothing is walkable. Resets to no points, every point accepted, and the
// rectangle {0, 0, 0, 0}, and maps created as map 1.
void MapDoubleReset();
void MapDoubleSetTrace(const PathPoint* points, uint32_t count);
void MapDoubleSetFindPath(const PathPoint* points, uint32_t count);
void MapDoubleSetTestPoint(uint32_t accepted);
void MapDoubleSetRect(const RectF& rect);
// What MapCreate answers from now on (0: the map cannot be created).
void MapDoubleSetCreateResult(uintptr_t map);
