// engine/map/path/tests/PathDouble.h: scripts the answers of the path-finding and line-of-sight
// stand-ins (engine/map/path, engine/map/sight) for tests. Each control puts the double in the
// stand-ins' place. Main context thread.
#pragma once
#include <cstdint>

#include "engine/map/Map.h"

// No route and no walk, every point placed where it is, no prop planes, nothing blocks a line of
// sight.
void PathDoubleReset();
// Every walk (PathDir), and every route search (PathFind), answers these points (at most 9)
// until the next call; count 0 answers that nothing is walkable.
void PathDoubleSetDir(const PathPoint* points, uint32_t count);
void PathDoubleSetFind(const PathPoint* points, uint32_t count);
// Whether points have a walkable place; `offset` moves the place from the point.
void PathDoubleSetLocate(bool found, Vector2 offset = {0, 0});
// One prop layer's plane, both ways.
void PathDoubleSetPropPlane(uint32_t propIndex, uint32_t propLayer, uint32_t plane);
// Every line of sight is blocked (at that distance) or not.
void PathDoubleSetSight(bool blocked, float distance = 0);
