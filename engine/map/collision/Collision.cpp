// The collision outlines of a map: closed polygons on the ground that block walking, whose
// flagged points start special edges (portals) of the path maps.
#include "engine/map/collision/Collision.h"

#include "base/rtl/Assert.h"
#include "base/rtl/Bytes.h"
#include "engine/map/path/Path.h"

namespace {

struct CCollisionPoint {
    float x, y;
    uint32_t flags;
};

struct CCollisionOutline {
    uint32_t index;
    uint32_t pointCount;
    uint32_t firstPoint;   // in the set's shared point array
};

}   // namespace

struct Collision {
    TArray<CCollisionOutline> outlines;
    TArray<CCollisionPoint> points;
};

Collision* CollisionCreate() {
    return new Collision;
}

Collision* CollisionParse(uint32_t bytes, const void* body, uint32_t read) {
    if (!read)
        return CollisionCreate();
    const auto* data = static_cast<const uint8_t*>(body);
    if (!data || bytes < COLLISION_HEADER_BYTES || BytesGetLe32(data) != COLLISION_SIGNATURE ||
        data[4] != COLLISION_VERSION)
        return nullptr;
    const uint32_t outlineCount = BytesGetLe16(data + 5);
    const uint32_t totalPoints = BytesGetLe16(data + 7);
    const uint8_t* cursor = data + COLLISION_HEADER_BYTES;
    const uint8_t* const end = data + bytes;
    // Each outline takes at least its count byte: a count the body cannot hold reserves nothing.
    if (outlineCount > uint32_t(end - cursor))
        return nullptr;
    auto* collision = new Collision;
    collision->outlines.SetCount(outlineCount, 0);
    collision->points.SetCount(totalPoints, 0);
    for (uint32_t i = 0; i < outlineCount; ++i) {
        if (cursor == end) {
            CollisionDestroy(collision);
            return nullptr;
        }
        const uint32_t pointCount = *cursor++;
        const uint32_t first = collision->points.Count();
        if (pointCount > totalPoints - first ||
            uint64_t(pointCount) * COLLISION_POINT_BYTES > uint64_t(end - cursor)) {
            CollisionDestroy(collision);
            return nullptr;
        }
        collision->outlines.Add({i, pointCount, first});
        for (uint32_t p = 0; p < pointCount; ++p, cursor += COLLISION_POINT_BYTES)
            collision->points.Add({float(int32_t(BytesGetLe32(cursor))),
                                   float(int32_t(BytesGetLe32(cursor + 4))), cursor[8]});
    }
    return collision;
}

void CollisionDestroy(Collision* collision) {
    ASSERT(collision);
    delete collision;
}

void CollisionAddToPathBuilder(Collision* collision, TArray<PathCollisionPoint>* points,
                               TArray<Vector2>* portalPoints) {
    if (!collision)
        return;
    uint32_t nextId = 0x8000;
    for (const CCollisionOutline& outline : collision->outlines) {
        bool previousFlagged = false;
        for (uint32_t p = 0; p < outline.pointCount; ++p) {
            const CCollisionPoint& point = collision->points[outline.firstPoint + p];
            PathCollisionPoint* vertex = points->AddNew();
            *vertex = {point.x, point.y, 0.0f, 0, 0, 0, 0};
            if (previousFlagged)
                portalPoints->Add({point.x, point.y});
            if (point.flags & COLLISION_POINT_EDGE_FIRST)
                vertex->flags |= PATH_POINT_PORTAL | PATH_POINT_OPEN_FIRST;
            if (point.flags & COLLISION_POINT_EDGE_SECOND)
                vertex->flags |= PATH_POINT_PORTAL | PATH_POINT_OPEN_SECOND;
            previousFlagged = vertex->flags != 0;
            if (previousFlagged) {
                vertex->pairingId = uint16_t(nextId++);
                portalPoints->Add({point.x, point.y});
            }
        }
        if (!outline.pointCount)
            continue;
        // The outline is closed: a flagged last point's edge runs to its first point. Left
        // open, its pair would take the next outline's first point, or, on the last outline,
        // leave the pair list one end short for the path build.
        if (previousFlagged) {
            const CCollisionPoint& first = collision->points[outline.firstPoint];
            portalPoints->Add({first.x, first.y});
        }
        (*points)[points->Count() - 1].flags |= PATH_POINT_BREAK;
    }
}
