// engine/map/tests/MapDouble.h: scripts the answers of the map stand-in's path queries for
// tests, and gives the current map the rectangle a test needs. Each control puts the double in the
// stand-in's place. Main context thread.
#pragma once
#include <cstdint>

#include "engine/map/Map.h"

// Every trace, and every path search, answers these points (at most 9) until the next call;
// count 0 answers that nothing is walkable. Resets to no points and every point accepted.
void MapDoubleReset();
void MapDoubleSetTrace(const PathPoint* points, uint32_t count);
void MapDoubleSetFindPath(const PathPoint* points, uint32_t count);
void MapDoubleSetTestPoint(uint32_t accepted);
// The current map (the default map, opened when there is none) takes this rectangle; the reset
// closes it.
void MapDoubleSetRect(const RectF& rect);
