// Segments against the full-resolution ground: a walk over the cells the segment crosses, a block
// passed over when its height range misses the segment's.
// Only crossings from above count, so a ray cast from under the ground sees through it.
#include <algorithm>
#include <cmath>

#include "base/rtl/Assert.h"
#include "engine/gr/GrMatrix.h"
#include "engine/map/terrain/TrnQueryInt.h"
#include "engine/services/GridLineWalker.h"

constexpr float TRN_SEGMENT_MAX_DISTANCE = 40000.0f;

namespace {

struct CSegment {
    Vector3 from, to, unit;
};

}   // namespace

// A hit of the plane at fraction *t of from -> to, crossing it from its front.
static bool TrnSegmentPlaneHit(const Plane& plane, const CSegment& segment, float* t) {
    Vector3 n = {plane.a, plane.b, plane.c};
    if (TrnDot(n, segment.unit) > 0)
        return false;
    float a = TrnDot(n, segment.from) + plane.d, b = TrnDot(n, segment.to) + plane.d;
    if ((a > 0 && b > 0) || (a < 0 && b < 0))
        return false;
    float hit = a == b ? 0.0f : a / (a - b);
    if (hit < 0)
        return false;
    *t = hit;
    return true;
}

static Vector2 TrnSegmentPoint(const CSegment& segment, float t) {
    return {segment.from.x + t * (segment.to.x - segment.from.x),
            segment.from.y + t * (segment.to.y - segment.from.y)};
}

static bool TrnOverlaps(float a, float b, float low, float high) {
    return std::min(a, b) <= high && low <= std::max(a, b);
}

static bool TrnBlockInReach(const Terrain* terrain, const CSegment& segment, uint32_t bx,
                            uint32_t by) {
    BlockBounds bounds = MapMgrGetBlockBounds(terrain, bx, by);
    return TrnOverlaps(segment.from.x, segment.to.x, bounds.x0, bounds.x1) &&
           TrnOverlaps(segment.from.y, segment.to.y, bounds.y0, bounds.y1) &&
           TrnOverlaps(segment.from.z, segment.to.z, bounds.zmin, bounds.zmax);
}

static bool TrnCellHit(const Terrain* terrain, const CSegment& segment, uint32_t i, uint32_t j,
                       float* t) {
    TrnCellQuad cell = TrnCellCorners(terrain, i, j, 0, 0);
    float left = cell.p00.x, top = cell.p00.y, right = cell.p11.x, bottom = cell.p11.y;
    Plane plane;
    float hit;
    if (TrnSegmentPlaneHit(*MathPlaneFromPoints(&plane, cell.p00, cell.p10, cell.p01), segment,
                           &hit)) {
        Vector2 p = TrnSegmentPoint(segment, hit);
        if (p.x >= left && p.y <= top && (p.y - top) >= (p.x - right)) {
            *t = hit;
            return true;
        }
    }
    if (TrnSegmentPlaneHit(*MathPlaneFromPoints(&plane, cell.p10, cell.p11, cell.p01), segment,
                           &hit)) {
        Vector2 p = TrnSegmentPoint(segment, hit);
        if (p.x <= right && p.y >= bottom && (p.y - bottom) <= (p.x - left)) {
            *t = hit;
            return true;
        }
    }
    return false;
}

bool TrnSegmentHitT(const Terrain* terrain, const Vector3& from, const Vector3& to, float* t) {
    ASSERT_TEXT(terrain, "terrain");
    *t = 0;
    GridLineWalker cells;
    const uint32_t counts[2] = {terrain->dims.x, terrain->dims.y};
    cells.Init(terrain->rect, counts);
    if (!cells.Start({from.x, from.y}, {to.x, to.y}))
        return false;
    CSegment segment = {from, to, TrnSub(to, from)};
    if (segment.unit.x != 0 || segment.unit.y != 0 || segment.unit.z != 0)
        MathNormalizeCopyUnchecked3d(&segment.unit, segment.unit);
    // A terrain made with bit 0 has a floor at the level 0 over its whole rectangle.
    bool floorHit = false;
    float floorT = 0;
    if (terrain->createFlags & 1) {
        const Plane floor = {0, 0, -1, 0};
        if (TrnSegmentPlaneHit(floor, segment, &floorT)) {
            Vector2 p = TrnSegmentPoint(segment, floorT);
            const RectF& w = terrain->rect;
            floorHit = p.x >= w.x0 && p.x < w.x1 && p.y >= w.y0 && p.y < w.y1;
        }
    }
    // One walk over the cells, in the order the segment crosses them; a block whose bounds miss
    // the segment's is passed without testing its cells.
    uint32_t block[2] = {UINT32_MAX, UINT32_MAX};
    bool inReach = false;
    do {
        uint32_t i = uint32_t(cells.CellX()), j = uint32_t(cells.CellY());
        if (i / CHUNK_SIZE != block[0] || j / CHUNK_SIZE != block[1]) {
            block[0] = i / CHUNK_SIZE;
            block[1] = j / CHUNK_SIZE;
            inReach = TrnBlockInReach(terrain, segment, block[0], block[1]);
        }
        float hit;
        if (inReach && TrnCellHit(terrain, segment, i, j, &hit)) {
            *t = floorHit ? std::min(hit, floorT) : hit;
            return true;
        }
    } while (cells.Next());
    if (floorHit)
        *t = floorT;
    return floorHit;
}

bool TrnIntersectSegment(const Terrain* terrain, const Vector3& start, const Vector3& direction,
                         float* distance) {
    ASSERT_TEXT(terrain, "terrain");
    float length = std::min(*distance, TRN_SEGMENT_MAX_DISTANCE);
    Vector3 end = {start.x + direction.x * length, start.y + direction.y * length,
                   start.z + direction.z * length};
    float t;
    if (!TrnSegmentHitT(terrain, start, end, &t))
        return false;
    *distance = t * length;
    return true;
}
