// engine/map/collision/Collision.h: the collision outlines of a map. The thread of the event
// context that owns the map.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"
#include "base/rtl/Math.h"

struct MsProgress;
struct Collision;
struct PathCollisionPoint;

Collision* CollisionCreate();
// The outlines of a body, for the path and sight conversions.
Collision* CollisionCreateFromData(uint32_t bytes, const void* body);
void CollisionDestroy(Collision* collision);
// Appends the map's own pathing outlines to points and their portals' point pairs to
// portalPoints, for the path build.
void CollisionAddToPathBuilder(Collision* collision, TArray<PathCollisionPoint>* points,
                               TArray<Vector2>* portalPoints);
