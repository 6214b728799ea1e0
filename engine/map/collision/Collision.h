// engine/map/collision/Collision.h: the collision outlines of a map. The thread of the event
// context that owns the map.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"
#include "base/rtl/Math.h"

struct MsProgress;
struct Collision;

Collision* CollisionCreate();
// The outlines of a body, for the path and sight conversions.
Collision* CollisionCreateFromData(uint32_t bytes, const void* body);
void CollisionDestroy(Collision* collision);
