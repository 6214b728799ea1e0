// engine/map/collision/Collision.h: the collision outlines of a map (the Collision chunk), read
// only while a map is bloated, for its path maps. The thread of the event context that owns the
// map; the caller owns what the functions return.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"
#include "base/rtl/Math.h"

struct Collision;
struct PathCollisionPoint;

constexpr uint32_t COLLISION_SIGNATURE = 0xfa9a8550;
constexpr uint8_t COLLISION_VERSION = 0;
constexpr uint32_t COLLISION_HEADER_BYTES = 9;   // signature, version, outline and point counts
constexpr uint32_t COLLISION_POINT_BYTES = 9;    // i32 x, i32 y, u8 flags

// Point flags: the point starts a special edge to the next point of its outline.
enum : uint8_t {
    COLLISION_POINT_EDGE_FIRST = 0x01,
    COLLISION_POINT_EDGE_SECOND = 0x02,
};

Collision* CollisionCreate();
// With read 0 an empty set, whatever the body (a Bloated map's load keeps no outlines); with
// read 1 the body's outlines, or null when the body is damaged.
Collision* CollisionParse(uint32_t bytes, const void* body, uint32_t read);
void CollisionDestroy(Collision* collision);
// Appends the outlines' vertices to points (the last of each outline ends it) and the ends of
// their special edges, two by two, to portalPoints. A null set adds nothing.
void CollisionAddToPathBuilder(Collision* collision, TArray<PathCollisionPoint>* points,
                               TArray<Vector2>* portalPoints);
