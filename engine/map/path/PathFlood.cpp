// The ground's walkable outline. The terrain's tiles, with a ring of blocked tiles around them,
// are split into two triangles each and classified by slope; a flood from each start point marks
// the region it can walk, and the region's boundary is walked along triangle sides into closed
// loops, which are shortened and turned into the ground's segments. The server builds the same
// outline and compares a checksum of the result, so every order, comparison and rounding below is
// part of the output.
#include "engine/map/path/PathFlood.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "base/rtl/Rand.h"
#include "engine/gr/GrMatrix.h"
#include "engine/services/GridLineWalker.h"

namespace {

// How a boundary walk goes on from the end of an edge of each kind: the candidates in the order
// they are tried, each with its kind and its lattice step.
struct PathFloodContinuation {
    // Candidate i goes with entry i of the same kind's row in PathFlood::offsets, the triangle
    // that would carry the edge. dx counts lattice columns and dy lattice rows, which grow
    // downwards.
    uint32_t kind[5];
    int32_t dx[5];
    int32_t dy[5];
};

// Each kind has one step: 0 goes right, 1 left, 2 up, 3 down, 4 up and right, 5 down and left. The
// row for kind 0 lists the five others except 1, plus 0 itself, because 1 would go straight back
// along the same side.
constexpr PathFloodContinuation kContinuations[6] = {
    {{5, 3, 0, 4, 2}, {-1, 0, 1, 1, 0}, {1, 1, 0, -1, -1}},
    {{4, 2, 1, 5, 3}, {1, 0, -1, -1, 0}, {-1, -1, 0, 1, 1}},
    {{0, 4, 2, 1, 5}, {1, 1, 0, -1, -1}, {0, -1, -1, 0, 1}},
    {{1, 5, 3, 0, 4}, {-1, -1, 0, 1, 1}, {0, 1, 1, 0, -1}},
    {{3, 0, 4, 2, 1}, {0, 1, 1, 0, -1}, {1, 0, -1, -1, 0}},
    {{2, 1, 5, 3, 0}, {0, -1, -1, 0, 1}, {-1, 0, 1, 1, 0}},
};

// A shortcut may leave out points up to this far from it (136 units, squared), and no more than
// this much in all.
constexpr float kShortcutDistSq = 18496.0f;
// A sum of plain distances: three points 110 units off each pass the single limit, but together
// they make 330 and the shortcut fails.
constexpr float kShortcutDistSum = 300.0f;
// Counts failures in a row; a shortcut that passes starts the count again.
constexpr uint32_t kShortcutTries = 7;
// Both coordinates of every point of the grid stay where rounding to an integer holds.
constexpr float kFloodCoordinateLimit = float(0x1FFFFF);
// Start points become seed points stored in 16 bits at a quarter of their coordinates.
constexpr float kStartLimit = 131071.0f;

// Marks the 5 by 5 tiles around the given one as near, clipped to the grid: column 10 covers 8 to
// 12. The tile itself is assigned, not or-ed, so its blocked or steep flag goes and the flood can
// enter it. A tile off the grid still marks the near tiles that lie on it.
void PathFloodProtect(PathFlood* flood, int64_t column, int64_t row) {
    const int64_t columns = flood->columns, rows = flood->rows;
    for (int64_t r = std::max<int64_t>(row - 2, 0); r < std::min<int64_t>(row + 3, rows); ++r) {
        for (int64_t c = std::max<int64_t>(column - 2, 0);
             c < std::min<int64_t>(column + 3, columns); ++c) {
            PathFloodCell* cell = &flood->grid[uint32_t(r * 2 * columns + 2 * c)];
            cell[0].flags |= PATH_FLOOD_NEAR_PROTECTED;
            cell[1].flags |= PATH_FLOOD_NEAR_PROTECTED;
        }
    }
    if (column >= 0 && column < columns && row >= 0 && row < rows) {
        PathFloodCell* cell = &flood->grid[uint32_t(row * 2 * columns + 2 * column)];
        cell[0].flags = PATH_FLOOD_PROTECTED | PATH_FLOOD_NEAR_PROTECTED;
        cell[1].flags = PATH_FLOOD_PROTECTED | PATH_FLOOD_NEAR_PROTECTED;
    }
}

void PathFloodClassify(const Vector3& a, const Vector3& b, const Vector3& c, uint32_t groundFlag,
                       const float limits[3], PathFloodCell* cell) {
    Plane plane;
    MathPlaneFromPoints(&plane, a, b, c);
    // The angle is kept for PathFloodFill, which compares it between neighbouring triangles.
    cell->angle = std::acos(-plane.c);
    // With groundFlag set, the first corner's height alone decides, and such a triangle is
    // walkable at any slope. With the low limits an angle of 0.55 is steep and 0.62 is blocked.
    if (groundFlag && a.z >= 0.0f)
        cell->flags = 0;
    else if ((a.z > 40.0f && b.z > 40.0f && c.z > 40.0f) || cell->angle > limits[1])
        cell->flags = PATH_FLOOD_BLOCKED;
    else if (cell->angle > limits[0])
        cell->flags = PATH_FLOOD_STEEP;
    else
        cell->flags = 0;
}

bool PathFloodReached(const PathFlood& flood, uint32_t triangle) {
    return flood.grid[triangle].flags & PATH_FLOOD_REACHED;
}

// The ends are lattice corners, not world points. The edge stays in the table until
// PathFloodTraceLoop or the destructor unlinks it and gives it back to the pool.
void PathFloodAddEdge(PathFlood* flood, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1,
                      uint32_t kind, uint32_t triangle) {
    void* memory = flood->pool.Alloc(sizeof(IPath::TraceEdge), "IPath::TraceEdge");
    auto* edge = new (memory) IPath::TraceEdge{{x0, y0}, {x1, y1}, kind, triangle, {}};
    flood->edgeTable.Add(edge, edge->Hash());
}

void PathFloodFreeEdge(PathFlood* flood, IPath::TraceEdge* edge) {
    edge->~TraceEdge();
    flood->pool.Free(edge, sizeof(IPath::TraceEdge));
}

// Whether the chord from a to b crosses a protected tile.
bool PathFloodChordProtected(const PathFlood& flood, const PathFloodVertex& a,
                             const PathFloodVertex& b) {
    GridLineWalker walker;
    const uint32_t counts[2] = {flood.columns, flood.rows};
    walker.Init(flood.Rect(), counts);
    // A chord the walker cannot start on counts as crossing nothing. Otherwise either half of a
    // visited tile is enough to stop it.
    if (!walker.Start({a.x, a.y}, {b.x, b.y}))
        return false;
    do {
        uint32_t triangle = uint32_t(walker.CellY()) * 2 * flood.columns + 2 * walker.CellX();
        if ((flood.grid[triangle].flags | flood.grid[triangle + 1].flags) & PATH_FLOOD_PROTECTED)
            return true;
    } while (walker.Next());
    return false;
}

bool PathFloodSamePos(const PathFloodVertex& a, const PathFloodVertex& b) {
    return a.x == b.x && a.y == b.y;
}

}   // namespace

PathFlood::PathFlood() {
    edgeTable.Init(HASH_LINK_OFFSET(IPath::TraceEdge, link), 8);
}

PathFlood::~PathFlood() {
    // An edge leaves the table before it is destroyed, because the table's link is a field of the
    // edge.
    while (IPath::TraceEdge* edge = edgeTable.Head()) {
        edgeTable.Unlink(edge);
        PathFloodFreeEdge(this, edge);
    }
    pool.FreeAll("IPath::TraceEdge");
}

RectF PathFlood::Rect() const {
    // y1 is the upper edge: rows run downwards while world y grows upwards. The blocked ring is
    // included.
    return {x0, y1 - PATH_FLOOD_TILE * float(rows), x0 + PATH_FLOOD_TILE * float(columns), y1};
}

void PathFloodLayout(PathFlood* flood, uint32_t mapType, const uint32_t dims[2],
                     const Vector2& origin) {
    // Radians: 30, 35 and 15 degrees, or 40, 45 and 10. The first starts steep ground, the second
    // starts blocked ground, and the third is the change of slope allowed when stepping onto steep
    // ground.
    static constexpr float kLimitsLow[3] = {0.5235988f, 0.6108653f, 0.2617994f};
    static constexpr float kLimitsHigh[3] = {0.69813174f, 0.7853982f, 0.17453294f};
    std::copy_n(mapType <= 1 ? kLimitsLow : kLimitsHigh, 3, flood->limits);
    // The extra two make room for the ring, and the origin moves out by a tile to match, so height
    // sample (0, 0) falls on lattice point (1, 1).
    flood->columns = dims[0] + 2;
    flood->rows = dims[1] + 2;
    flood->x0 = origin.x - PATH_FLOOD_TILE;
    flood->y1 = origin.y + PATH_FLOOD_TILE;
    const int32_t a = int32_t(2 * flood->columns);
    // Six triangles meet at a lattice point. Row k lists them in turn around the end of an edge of
    // kind k, as distances from the edge's own triangle. With 10 columns a is 20, and kind 0 gives
    // 0, 1, 2, -17, -18 and -19.
    const int32_t offsets[6][6] = {
        {0, 1, 2, 3 - a, 2 - a, 1 - a}, {0, -1, -2, a - 3, a - 2, a - 1},
        {0, 1 - a, -a, -1 - a, -2, -1}, {0, a - 1, a, a + 1, 2, 1},
        {0, 1, 2 - a, 1 - a, -a, -1},   {0, -1, a - 2, a - 1, a, 1},
    };
    std::copy_n(&offsets[0][0], 36, &flood->offsets[0][0]);
}

void PathFloodInit(PathFlood* flood, uint32_t mapType, const uint32_t dims[2], const float* heights,
                   const Vector2& origin, uint32_t groundFlag, uint32_t startCount,
                   const Vector2* startPoints, uint32_t portalPointCount,
                   const Vector2* portalPoints) {
    PathFloodLayout(flood, mapType, dims, origin);
    const uint32_t w = dims[0], h = dims[1];
    const uint32_t columns = flood->columns, rows = flood->rows, a = 2 * columns;
    ASSERT(w >= 2 && h >= 2);
    flood->grid.SetCount(0);
    flood->grid.SetCount(a * rows);
    flood->grid.Zero(0, a * rows);

    const float t = PATH_FLOOD_TILE;
    for (uint32_t j = 0; j + 1 < h; ++j) {
        for (uint32_t i = 0; i + 1 < w; ++i) {
            // Corners are relative to the tile, as slope does not depend on where it lies. The
            // diagonal runs from the upper right to the lower left, and the first half holds the
            // upper left corner. Cells are stored one row and column further in, past the ring.
            const Vector3 p0 = {0, 0, heights[j * w + i]};
            const Vector3 p1 = {t, 0, heights[j * w + i + 1]};
            const Vector3 p2 = {0, -t, heights[(j + 1) * w + i]};
            const Vector3 p3 = {t, -t, heights[(j + 1) * w + i + 1]};
            PathFloodCell* cell = &flood->grid[(j + 1) * a + 2 * (i + 1)];
            PathFloodClassify(p0, p1, p2, groundFlag, flood->limits, &cell[0]);
            PathFloodClassify(p1, p3, p2, groundFlag, flood->limits, &cell[1]);
        }
    }
    // The terrain's last samples start no tile of their own: the tiles past them copy their
    // neighbours, so the flood reaches the terrain's far edges.
    for (uint32_t r = 1; r < h; ++r) {
        flood->grid[r * a + 2 * w] = flood->grid[r * a + 2 * (w - 1)];
        flood->grid[r * a + 2 * w + 1] = flood->grid[r * a + 2 * (w - 1) + 1];
    }
    // Comes after the right-hand column is copied, so the corner tile gets its value from that
    // copy.
    for (uint32_t c = 2; c < 2 * (w + 1); ++c)
        flood->grid[h * a + c] = flood->grid[(h - 1) * a + c];

    ASSERT_TEXT(portalPointCount % 2 == 0, "pointCount % 2 == 0");
    GridLineWalker walker;
    const uint32_t counts[2] = {columns, rows};
    walker.Init(flood->Rect(), counts);
    // Points come in pairs, each a line whose tiles are protected; a line that misses the grid is
    // skipped. This has to follow the classification, which would otherwise overwrite the flags.
    for (uint32_t i = 0; i < portalPointCount; i += 2) {
        if (!walker.Start(portalPoints[i], portalPoints[i + 1]))
            continue;
        do {
            PathFloodProtect(flood, walker.CellX(), walker.CellY());
        } while (walker.Next());
    }

    const RectF rect = flood->Rect();
    for (uint32_t i = 0; i < startCount; ++i) {
        float x = std::clamp(startPoints[i].x, rect.x0, rect.x1);
        float y = std::clamp(startPoints[i].y, rect.y0, rect.y1);
        PathFloodProtect(flood, MathFloorToUnsigned((x - flood->x0) / t),
                         MathFloorToUnsigned((flood->y1 - y) / t));
    }

    // Written last so that it wins over protection. The fill and the edge search read neighbours
    // without checking bounds, and the blocked ring is what keeps them on the grid.
    const PathFloodCell border = {float(M_PI / 2), PATH_FLOOD_BLOCKED};
    for (uint32_t c = 0; c < a; ++c) {
        flood->grid[c] = border;
        flood->grid[(rows - 1) * a + c] = border;
    }
    for (uint32_t r = 0; r < rows; ++r) {
        for (uint32_t k = 0; k < 2; ++k) {
            flood->grid[r * a + k] = border;
            flood->grid[r * a + a - 2 + k] = border;
        }
    }
}

bool PathFloodTileOfPoint(const PathFlood& flood, const Vector2& point, uint32_t* triangle) {
    const float fx = (point.x - flood.x0) / PATH_FLOOD_TILE;
    const float fy = (flood.y1 - point.y) / PATH_FLOOD_TILE;
    // Phrased as a negated range so that a coordinate that is not a number is refused too.
    if (!(fx >= 0.0f && fx < float(flood.columns) && fy >= 0.0f && fy < float(flood.rows)))
        return false;
    const uint32_t c = MathFloorToUnsigned(fx), r = MathFloorToUnsigned(fy);
    if (c >= flood.columns || r >= flood.rows)
        return false;
    // The diagonal is where the two fractions add up to 1. A point at 0.3 and 0.4 into its tile
    // falls in half 0, one at 0.8 and 0.5 in half 1, and one exactly on the diagonal in half 0.
    const uint32_t k = (fx - float(c)) + (fy - float(r)) > 1.0f ? 1 : 0;
    *triangle = r * 2 * flood.columns + 2 * c + k;
    return true;
}

static void PathFloodBuildEdges(PathFlood* flood) {
    const uint32_t a = 2 * flood->columns;
    // First halves of the tiles go in before second halves. The order edges enter the table is
    // kept fixed because PathFloodTrace starts its loops from the table's head.
    for (uint32_t k = 0; k < 2; ++k) {
        for (uint32_t r = 1; r + 1 < flood->rows; ++r) {
            for (uint32_t c = 1; c + 1 < flood->columns; ++c) {
                const uint32_t t = r * a + 2 * c + k;
                if (!PathFloodReached(*flood, t))
                    continue;
                // A side becomes an edge when the triangle across it was not reached. The ends are
                // ordered so that the reached triangle is on the right when walking along the
                // edge; the tracing and the shortcut test both depend on that.
                if (k == 0) {
                    if (!PathFloodReached(*flood, t + 1))
                        PathFloodAddEdge(flood, c + 1, r, c, r + 1, 5, t);
                    if (!PathFloodReached(*flood, t - 1))
                        PathFloodAddEdge(flood, c, r + 1, c, r, 2, t);
                    if (!PathFloodReached(*flood, t - a + 1))
                        PathFloodAddEdge(flood, c, r, c + 1, r, 0, t);
                } else {
                    if (!PathFloodReached(*flood, t + 1))
                        PathFloodAddEdge(flood, c + 1, r, c + 1, r + 1, 3, t);
                    if (!PathFloodReached(*flood, t - 1))
                        PathFloodAddEdge(flood, c, r + 1, c + 1, r, 4, t);
                    if (!PathFloodReached(*flood, t + a - 1))
                        PathFloodAddEdge(flood, c + 1, r + 1, c, r + 1, 1, t);
                }
            }
        }
    }
}

void PathFloodFill(PathFlood* flood, uint32_t startTriangle) {
    const uint32_t a = 2 * flood->columns;
    TFifo<uint32_t> queue;
    queue.SetCapacity(1, 0);
    // A blocked start floods nothing.
    if (!(flood->grid[startTriangle].flags & PATH_FLOOD_BLOCKED))
        queue.Push(startTriangle);
    while (queue.Count()) {
        const uint32_t triangle = queue.Pop();
        PathFloodCell& cell = flood->grid[triangle];
        // Flags are set on leaving the queue, so a triangle can be queued by several neighbours;
        // later copies are dropped here.
        if (cell.flags & PATH_FLOOD_REACHED)
            continue;
        cell.flags |= PATH_FLOOD_REACHED;
        // Left, right, then across the horizontal side. The border ring is blocked, so none of
        // them leaves the grid.
        const uint32_t neighbours[3] = {triangle - 1, triangle + 1,
                                        triangle & 1 ? triangle + a - 1 : triangle - a + 1};
        for (uint32_t next : neighbours) {
            const PathFloodCell& other = flood->grid[next];
            if (other.flags & (PATH_FLOOD_BLOCKED | PATH_FLOOD_REACHED))
                continue;
            // Steep ground is entered only from ground of nearly the same slope, so it depends on
            // the side it is approached from. With the low limits, 0.55 can be entered from 0.40
            // but not from 0.20, though another neighbour may still let the flood in.
            if ((other.flags & PATH_FLOOD_STEEP) &&
                !(std::fabs(other.angle - cell.angle) < flood->limits[2]))
                continue;
            queue.Push(next);
        }
    }
    PathFloodBuildEdges(flood);
}

// Takes one closed loop out of the edge table, which must not be empty. The first point is added
// again as the last one.
void PathFloodTraceLoop(PathFlood* flood) {
    IPath::TraceEdge* head = flood->edgeTable.Head();
    ASSERT(head);
    flood->edgeTable.Unlink(head);
    // A copy, since the edge itself is freed here and its values are needed to see when the loop
    // closes.
    const IPath::TraceEdge first = {{head->start[0], head->start[1]},
                                    {head->end[0], head->end[1]},
                                    head->kind,
                                    head->triangle,
                                    {}};
    PathFloodFreeEdge(flood, head);

    flood->loop.SetCount(0);
    flood->loop.Add({first.start[0], first.start[1], flood->grid[first.triangle].flags});
    uint32_t end[2] = {first.end[0], first.end[1]};
    uint32_t kind = first.kind;
    uint32_t triangle = first.triangle;
    for (;;) {
        flood->loop.Add({end[0], end[1], flood->grid[triangle].flags});
        const int32_t* offsets = flood->offsets[kind];
        uint32_t i = 0;
        // Turns around the end point through reached triangles until the next one is not reached;
        // the boundary goes on along the side between them. For kind 0, if the tile's other half
        // is not reached, i stays 0 and the walk takes the diagonal, kind 5. If it is reached and
        // the tile beyond is not, i is 1 and the walk goes down, kind 3.
        while (i < 5 && PathFloodReached(*flood, triangle + offsets[i + 1]))
            ++i;
        ASSERT_TEXT(i < 5, "No adjacent edge");
        triangle += offsets[i];
        const PathFloodContinuation& next = kContinuations[kind];
        IPath::TraceEdge key = {{end[0], end[1]},
                                {end[0] + next.dx[i], end[1] + next.dy[i]},
                                next.kind[i],
                                triangle,
                                {}};
        // Checked before the lookup, as the first edge has already left the table and would not be
        // found.
        if (key == first)
            break;
        IPath::TraceEdge* tableEdge = flood->edgeTable.Find(key, key.Hash());
        ASSERT(tableEdge);
        flood->edgeTable.Unlink(tableEdge);
        end[0] = tableEdge->end[0];
        end[1] = tableEdge->end[1];
        kind = tableEdge->kind;
        PathFloodFreeEdge(flood, tableEdge);
    }
}

void PathFloodTrace(PathFlood* flood) {
    // A traced loop is unlinked edge by edge, so the table empties as loops are found. Points are
    // turned into world coordinates in scratch and shortened in place there.
    while (flood->edgeTable.Head()) {
        PathFloodTraceLoop(flood);
        flood->scratch.SetCount(0);
        for (const PathFloodLatticePoint& point : flood->loop) {
            flood->scratch.Add({flood->x0 + PATH_FLOOD_TILE * float(point.x),
                                flood->y1 - PATH_FLOOD_TILE * float(point.y), point.flags});
        }
        const uint32_t count =
            PathFloodSimplify(flood, flood->scratch.Ptr(), flood->scratch.Count());
        // Shortening gives 0 for a loop too small to keep. Others are stored with their closing
        // point and a terminator, which PathFloodLoopSegments uses to tell loops apart.
        if (count >= 4) {
            flood->vertices.Append(flood->scratch.Ptr(), count);
            flood->vertices.Add({0.0f, 0.0f, PATH_FLOOD_LOOP_END});
        }
    }
    flood->loop.SetCount(0);
    flood->scratch.SetCount(0);
    ASSERT_TEXT(!flood->edgeTable.Head(), "!m_edgeTable.Head()");
}

// Shortens a closed loop in place and returns how many points are left, or 0. The first and last
// points are the same, so a triangle takes four points and anything less encloses nothing.
uint32_t PathFloodSimplify(PathFlood* flood, PathFloodVertex* v, uint32_t n) {
    if (n < 3)
        return 0;
    const uint32_t last = n - 1;
    // The output overwrites the points it no longer needs: it never runs ahead of the anchor.
    uint32_t count = 1;
    uint32_t anchor = 0;
    for (;;) {
        const PathFloodVertex a = v[anchor];
        // The next point is the fallback, so the anchor moves on even when no shortcut passes.
        // Otherwise the furthest candidate that passed wins.
        uint32_t best = anchor + 1;
        uint32_t failures = 0;
        for (uint32_t c = anchor + 2; c <= last; ++c) {
            const float dx = v[c].x - a.x, dy = v[c].y - a.y;
            const float recip = PathFastRecip(dx * dx + dy * dy);
            float sum = 0.0f;
            bool passed = true;
            bool chordChecked = false;
            for (uint32_t m = anchor + 1; m < c; ++m) {
                const float mx = v[m].x - a.x, my = v[m].y - a.y;
                // Reached ground is on the right of the walk, so left-out points must lie on the
                // chord or left of it: a shortcut may give up walkable ground but not add any. For
                // a chord from (0, 0) to (10, 0), the point (5, 1) gives 10 and is allowed, (5,
                // -1) gives -10 and is not.
                if (my * dx - mx * dy < 0.0f) {
                    passed = false;   // outside the walkable side of the chord
                    break;
                }
                const float t = std::clamp((mx * dx + my * dy) * recip, 0.0f, 1.0f);
                const float ex = mx - t * dx, ey = my - t * dy;
                const float distSq = ex * ex + ey * ey;
                if (distSq > kShortcutDistSq) {
                    passed = false;
                    break;
                }
                sum += std::sqrt(distSq);
                if (sum > kShortcutDistSum) {
                    passed = false;
                    break;
                }
                // The walk along the chord is made at most once per candidate, and only when a
                // left-out point is near a protected tile.
                if ((v[m].flags & PATH_FLOOD_NEAR_PROTECTED) && !chordChecked) {
                    chordChecked = true;
                    if (PathFloodChordProtected(*flood, a, v[c])) {
                        passed = false;
                        break;
                    }
                }
            }
            if (passed) {
                best = c;
                failures = 0;
            } else if (++failures == kShortcutTries) {
                break;
            }
        }

        const PathFloodVertex point = v[best];
        if (!PathFloodSamePos(point, v[count - 1])) {
            const PathFloodVertex* p1 = &v[count - 1];
            const PathFloodVertex* p2 = count >= 2 ? &v[count - 2] : nullptr;
            // A point in line with the last two moves the last one instead. When the walk turns
            // straight back (a region one tile across) that leaves the last two points equal;
            // the next point replaces the second of them, or the final pass drops it.
            if (p2 &&
                (p2->x - p1->x) * (p1->y - point.y) - (p2->y - p1->y) * (p1->x - point.x) == 0.0f)
                v[count - 1] = point;
            else
                v[count++] = point;
        }
        anchor = best;
        if (best == last)
            break;
    }
    if (count <= 3)
        return 0;

    // Corner relief: a sharp corner moves onto the line of its longer side.
    for (uint32_t i = 1; i + 1 < count; ++i) {
        // References into the array: prev may already have been moved by the round before, so the
        // corners have to be handled in this order. The first and last points are not moved, which
        // keeps the loop closed.
        const PathFloodVertex& prev = v[i - 1];
        const PathFloodVertex& next = v[i + 1];
        const float ax = prev.x - v[i].x, ay = prev.y - v[i].y;
        const float bx = next.x - v[i].x, by = next.y - v[i].y;
        const float dot = ax * bx + ay * by;
        if (!(dot > 0.0f))
            continue;
        const float aa = ax * ax + ay * ay, bb = bx * bx + by * by;
        const float cos2 = dot * dot / (aa * bb);
        // The squared cosine is above 0.75 for angles under 30 degrees, and above 0.5 for angles
        // under 45, which count only when one side is no longer than 136 units.
        if (!(cos2 > 0.75f ||
              (cos2 > 0.49999997f && (aa <= kShortcutDistSq || bb <= kShortcutDistSq))))
            continue;
        float x = v[i].x, y = v[i].y;
        // Drops the end of the shorter side straight onto the longer one. For a corner at (0, 0)
        // with neighbours at (3, 1) and (10, 0), dot is 30 and bb is 100, so the corner moves to
        // (3, 0).
        if (aa <= bb) {
            x += bx * dot / bb;
            y += by * dot / bb;
        } else {
            x += ax * dot / aa;
            y += ay * dot / aa;
        }
        v[i].x = float(MathRoundToInt(x));
        v[i].y = float(MathRoundToInt(y));
    }

    // Moving and rounding corners can make neighbouring points equal. They are dropped here, since
    // PathFloodLoopSegments asserts that a segment has some length.
    uint32_t kept = 1;
    for (uint32_t i = 1; i < count; ++i) {
        if (!PathFloodSamePos(v[i], v[kept - 1]))
            v[kept++] = v[i];
    }
    return kept > 3 ? kept : 0;
}

void PathFloodLoopSegments(const PathFlood& flood, uint32_t first, TArray<PathSegment>* segments) {
    const TArray<PathFloodVertex>& v = flood.vertices;
    // Starts at the first vertex of the newest loops. If a loop holds points 0 to 3 with its
    // terminator at 4, i reaches 3, is moved to 4 here, and the loop's own step takes it to 5, so
    // no segment joins two loops.
    for (uint32_t i = first; i + 1 < v.Count(); ++i) {
        if (v[i + 1].flags & PATH_FLOOD_LOOP_END) {
            ++i;   // past the terminator to the next loop's first point
            continue;
        }
        const PathFloodVertex& p = v[i];
        const PathFloodVertex& q = v[i + 1];
        // A segment starts at its upper end, or at its right end when level, whichever way the
        // loop ran along it.
        const bool pFirst = p.y > q.y || (p.y == q.y && p.x >= q.x);
        const PathFloodVertex& s = pFirst ? p : q;
        const PathFloodVertex& e = pFirst ? q : p;
        PathSegment* segment = segments->AddNew();
        segment->start = {double(s.x), double(s.y)};
        segment->end = {double(e.x), double(e.y)};
        segment->vector = {segment->end.x - segment->start.x, segment->end.y - segment->start.y};
        ASSERT_TEXT(segment->vector.x || segment->vector.y,
                    "segment->vector.x || segment->vector.y");
        segment->map = 0;
        segment->portal = PATH_NO_PORTAL;
    }
}

void PathFloodShuffle(TArray<PathSegment>* segments) {
    CRandom random;
    random.Seed(0);
    const uint32_t n = segments->Count();
    // The partner is drawn from the whole array, not just the part still to come; together with
    // the fixed seed this decides the order of the output. An empty array never gets to the
    // division by n.
    for (uint32_t i = n; i-- > 0;) {
        const uint32_t j = uint32_t(random.Next()) % n;
        std::swap((*segments)[i], (*segments)[j]);
    }
}

// The checks on size, grid bounds and start points come before any work, so on a false return
// segments is as it was. On success the new segments are appended and the whole array is shuffled,
// including what it held before.
bool PathFloodTerrain(uint32_t mapType, const uint32_t dims[2], const float* heights,
                      const Vector2& origin, uint32_t groundFlag, uint32_t startCount,
                      const Vector2* startPoints, uint32_t portalPointCount,
                      const Vector2* portalPoints, TArray<PathSegment>* segments) {
    if (dims[0] < 2 || dims[1] < 2) {
        LogMsg(2, "Terrain of %u x %u height samples has no tiles to path", dims[0], dims[1]);
        return false;
    }
    PathFlood flood;
    // Sets just the grid's place and size, so its bounds can be checked before PathFloodInit
    // allocates the cells.
    PathFloodLayout(&flood, mapType, dims, origin);
    const RectF rect = flood.Rect();
    if (!(std::fabs(rect.x0) <= kFloodCoordinateLimit &&
          std::fabs(rect.x1) <= kFloodCoordinateLimit &&
          std::fabs(rect.y0) <= kFloodCoordinateLimit &&
          std::fabs(rect.y1) <= kFloodCoordinateLimit)) {
        LogMsg(2, "Terrain grid (%g, %g)-(%g, %g) is too large to path", rect.x0, rect.y0, rect.x1,
               rect.y1);
        return false;
    }
    for (uint32_t i = 0; i < startCount; ++i) {
        const Vector2& point = startPoints[i];
        uint32_t triangle = 0;
        if (!(std::fabs(point.x) < kStartLimit && std::fabs(point.y) < kStartLimit) ||
            !PathFloodTileOfPoint(flood, point, &triangle)) {
            LogMsg(2, "Start point (%g, %g) lies outside the terrain", point.x, point.y);
            return false;
        }
    }

    PathFloodInit(&flood, mapType, dims, heights, origin, groundFlag, startCount, startPoints,
                  portalPointCount, portalPoints);
    for (uint32_t i = 0; i < startCount; ++i) {
        uint32_t triangle = 0;
        // The same test on the same layout passed above, so it holds here.
        const bool inside = PathFloodTileOfPoint(flood, startPoints[i], &triangle);
        ASSERT(inside);
        // Marks where this start point's loops begin, so that loops from earlier starts are not
        // turned into segments again.
        const uint32_t first = flood.vertices.Count();
        PathFloodFill(&flood, triangle);
        PathFloodTrace(&flood);
        PathFloodLoopSegments(flood, first, segments);
    }
    flood.grid.Release();
    PathFloodShuffle(segments);
    return true;
}
