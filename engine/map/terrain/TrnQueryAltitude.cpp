// The ground under a disc on the full-resolution height grid: the smallest z of every cell
// triangle the disc meets (its edge crossings, the vertices inside it and the lowest point of its
// plane over the disc's rim) and the sum of their normals.
#include <algorithm>
#include <cmath>
#include <limits>

#include "base/rtl/Assert.h"
#include "engine/map/terrain/TrnQueryInt.h"

// Measures the ground under a disc by testing the height grid's cells one by one. TrnQueryAltitude
// turns the disc into a cell and a block rectangle and visits the blocks row by row; both
// triangles of a cell then go through TrnTriangleCircle, in x and y relative to the disc's centre.
// Results build up through the pointers: the altitude is only lowered and the normals only added,
// so a caller starts from infinity and zero. The flag bits choose which of the two is computed.
constexpr uint32_t TRN_QUERY_ALTITUDE = 1;
constexpr uint32_t TRN_QUERY_NORMAL = 2;

// Clips the disc's bounding square to the terrain and rounds it outwards to whole cells. Rows
// count down from w.y1, so the upper edge ye gives the first row. With w.x0 = 0, a disc at x = 100
// of radius 10 spans 90 to 110: cells 0 and 1, block 0. On false neither rectangle is written.
bool TrnCircleRects(const Terrain* terrain, const Vector3& circle, TrnRect* vertexRect,
                    TrnRect* blockRect) {
    ASSERT_TEXT(circle.z != 0, "circle.radius");
    const RectF& w = terrain->rect;
    float r = circle.z;
    float xs = std::max(circle.x - r, w.x0), xe = std::min(w.x1, circle.x + r);
    float ys = std::max(w.y0, circle.y - r), ye = std::min(w.y1, circle.y + r);
    // Written so that a centre that is not a number misses the terrain too.
    if (!(xs < xe) || !(ys < ye))
        return false;
    const float cell = float(XY_DIST);
    *vertexRect = {MathFloorToUnsigned((xs - w.x0) / cell), MathFloorToUnsigned((w.y1 - ye) / cell),
                   MathCeilToUnsigned((xe - w.x0) / cell), MathCeilToUnsigned((w.y1 - ys) / cell)};
    *blockRect = {vertexRect->x0 / CHUNK_SIZE, vertexRect->y0 / CHUNK_SIZE,
                  (vertexRect->x1 + CHUNK_SIZE - 1) / CHUNK_SIZE,
                  (vertexRect->y1 + CHUNK_SIZE - 1) / CHUNK_SIZE};
    return true;
}

static bool TrnInsideCircle(const Vector3& p, float r2) {
    return p.x * p.x + p.y * p.y < r2;
}

// The z of (q - p) x (o - p) for o at the origin: at most 0 on the inner side of edge p -> q of
// the cell triangles' winding.
static float TrnSideOfEdge(const Vector3& p, const Vector3& q, float ox, float oy) {
    return (q.x - p.x) * (oy - p.y) - (q.y - p.y) * (ox - p.x);
}

static bool TrnTriangleHolds(const Vector3& a, const Vector3& b, const Vector3& c, float x,
                             float y) {
    return TrnSideOfEdge(a, b, x, y) <= 0 && TrnSideOfEdge(b, c, x, y) <= 0 &&
           TrnSideOfEdge(c, a, x, y) <= 0;
}

bool TrnTriangleCircle(const Vector3& a, const Vector3& b, const Vector3& c, float r,
                       uint32_t flags, float* altitude, Vector3* normalSum) {
    const float r2 = r * r;
    float m = std::numeric_limits<float>::infinity();
    bool touched = false;
    const Vector3* corners[3] = {&a, &b, &c};
    for (uint32_t e = 0; e < 3; ++e) {
        const Vector3& p = *corners[e];
        const Vector3& q = *corners[(e + 1) % 3];
        if (TrnInsideCircle(p, r2) && TrnInsideCircle(q, r2)) {
            m = std::min({m, p.z, q.z});
            touched = true;
            continue;
        }
        Vector3 d = TrnSub(q, p);
        float qa = d.x * d.x + d.y * d.y;
        if (qa == 0)
            continue;
        // Solves |p + t d| = r for the edge's fraction t. From (-20, 0, 0) to (20, 0, 8) with r =
        // 10 the roots are 0.25 and 0.75, heights 2 and 6, so m becomes 2.
        float qb = 2 * (p.x * d.x + p.y * d.y), qc = p.x * p.x + p.y * p.y - r2;
        float disc = qb * qb - 4 * qa * qc;
        if (disc < 0)
            continue;
        float root = std::sqrt(disc);
        for (float t : {(-qb - root) / (2 * qa), (-qb + root) / (2 * qa)}) {
            if (t >= 0 && t <= 1) {
                m = std::min(m, p.z + t * d.z);
                touched = true;
            }
        }
    }
    bool planeStep = true;
    if (!touched) {
        // An edge from an inside corner to an outside one must cross the rim, so only rounding
        // that loses the crossing leads here; the three corners then stand in for it.
        if (TrnInsideCircle(a, r2) || TrnInsideCircle(b, r2) || TrnInsideCircle(c, r2)) {
            if (flags & TRN_QUERY_ALTITUDE)
                *altitude = std::min({*altitude, a.z, b.z, c.z});
            planeStep = false;
        } else if (!TrnTriangleHolds(a, b, c, 0, 0)) {
            // No edge meets the disc and its centre is outside the triangle: they are apart. Had
            // the triangle held the centre, the disc would lie wholly inside it, with m still
            // infinite and the altitude left to the plane step.
            return false;
        }
    }
    // For the cell triangles' winding n.z is negative, so the normal points up, towards smaller z.
    Vector3 n = TrnCross(TrnSub(c, b), TrnSub(a, b));
    if (planeStep && (flags & TRN_QUERY_ALTITUDE)) {
        *altitude = std::min(*altitude, m);
        Vector3 unit = n;
        MathNormalizeCopy3d(&unit, n);
        float d = -TrnDot(unit, a);
        if (unit.x == 0 && unit.y == 0) {
            *altitude = std::min(*altitude, a.z);
        } else if (unit.z != 0) {
            // The plane's lowest z over the rim lies where the rim meets the plane's steepest
            // rise: towards (n.x, n.y) when n.z is positive, away from it otherwise.
            float slope = std::sqrt(unit.x * unit.x + unit.y * unit.y);
            float z = -d / unit.z - r * slope / std::fabs(unit.z);
            float toward = (unit.z > 0 ? r : -r) / slope;
            float qx = unit.x * toward, qy = unit.y * toward;
            // A touched triangle covers only part of the rim, so the plane's lowest point counts
            // only if it lies in the triangle. For unit (0.6, 0, -0.8) and r = 10 that point is
            // (-10, 0), 7.5 below the plane's z at the centre.
            if (!touched || TrnTriangleHolds(a, b, c, qx, qy))
                *altitude = std::min(*altitude, z);
        }
    }
    if (flags & TRN_QUERY_NORMAL) {
        // Unit length makes each triangle met count the same, however steep it is or however
        // little of it the disc covers.
        MathNormalizeCopyUnchecked3d(&n, n);
        normalSum->x += n.x;
        normalSum->y += n.y;
        normalSum->z += n.z;
    }
    return true;
}

bool TrnBlockCellsAltitude(const Terrain* terrain, const Vector3& circle, const TrnRect& cells,
                           uint32_t bx, uint32_t by, uint32_t flags, float* altitude,
                           Vector3* normalSum) {
    bool found = false;
    // Clips the cell rectangle to this block, so a cell is visited once: of cells 30 to 34, block
    // 0 takes 30 and 31 and block 1 the rest.
    uint32_t i0 = std::max(cells.x0, bx * CHUNK_SIZE),
             i1 = std::min(cells.x1, bx * CHUNK_SIZE + 32);
    uint32_t j0 = std::max(cells.y0, by * CHUNK_SIZE),
             j1 = std::min(cells.y1, by * CHUNK_SIZE + 32);
    for (uint32_t j = j0; j < j1; ++j)
        for (uint32_t i = i0; i < i1; ++i) {
            TrnCellQuad cell = TrnCellCorners(terrain, i, j, circle.x, circle.y);
            found |= TrnTriangleCircle(cell.p00, cell.p10, cell.p01, circle.z, flags, altitude,
                                       normalSum);
            found |= TrnTriangleCircle(cell.p10, cell.p11, cell.p01, circle.z, flags, altitude,
                                       normalSum);
        }
    return found;
}

bool TrnQueryAltitude(const Terrain* terrain, const Vector3& circle, float* altitude,
                      Vector3* normal) {
    ASSERT_TEXT(terrain, "terrain");
    ASSERT_TEXT(circle.z >= 0, "circle.radius >= 0");
    // Keeps the radius at 1 or more, since TrnCircleRects asserts on 0 and a disc without area
    // would have no inside.
    Vector3 disc = {circle.x, circle.y, std::max(circle.z, 1.0f)};
    uint32_t flags = (altitude ? TRN_QUERY_ALTITUDE : 0) | (normal ? TRN_QUERY_NORMAL : 0);
    TrnRect cells, blocks;
    // Outside the terrain the normal is left unwritten.
    if (!TrnCircleRects(terrain, disc, &cells, &blocks)) {
        if (altitude)
            *altitude = 0;
        return false;
    }
    float lowest = std::numeric_limits<float>::infinity();
    Vector3 sum = {0, 0, 0};
    bool found = false;
    for (uint32_t by = blocks.y0; by < blocks.y1; ++by)
        for (uint32_t bx = blocks.x0; bx < blocks.x1; ++bx)
            found |= TrnBlockCellsAltitude(terrain, disc, cells, bx, by, flags, &lowest, &sum);
    if (normal) {
        *normal = {0, 0, 0};
        if (found && (sum.x != 0 || sum.y != 0 || sum.z != 0))
            MathNormalizeCopyUnchecked3d(normal, sum);
    }
    if (altitude) {
        // A terrain made with bit 0 never reports ground below the level 0.
        if (lowest > 0 && (terrain->createFlags & 1)) {
            *altitude = 0;
            // Ground raised to level 0 is flat, so the slope summed above is replaced. A call that
            // asks for the normal alone does not come here and keeps the sum's direction.
            if (normal)
                *normal = {0, 0, -1};
            return true;
        }
        *altitude = found ? lowest : 0;
    }
    return found;
}
