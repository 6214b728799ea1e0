// The directional walk: from a point along a fixed direction over the trapezoids, through open
// portals into other path maps, and at a wall either stopping or sliding along the boundary of
// the walkable area until the distance is used up, the wall turns against the direction, or the
// direction points back into free space.
//
// Every loop is bounded (500 crossings per step, 500 slide rounds, 500 zero-length barriers, 21
// edge examinations per barrier search): stored maps may be damaged, and a walk that passes a
// bound is discarded.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>

#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "engine/event/Event.h"
#include "engine/map/path/PathInt.h"

static constexpr uint32_t PATH_WALK_BOUND = 500;
// The message for this bound reports one less than the value, 20.
static constexpr uint32_t PATH_BARRIER_EXAMINATIONS = 21;
static constexpr float PATH_WALK_REACH = 1024.0f;   // beyond the map rectangle, no end point

// The edge to examine after passing from edge k of one trapezoid into the one beyond it.
static constexpr uint32_t PATH_SENSE_NEXT[2][EDGES] = {{3, 0, 1, 2}, {1, 2, 3, 0}};

namespace {

// A wall segment being followed; start and end follow its edge's orientation.
struct PathBarrier {
    uint32_t sense;   // 0: from start toward end, 1: from end toward start
    Vector2 start;
    Vector2 end;
    Vector2 vector;
    uint32_t edge;
    uint32_t map;
    PathTrapezoid* trapezoid;
};

// Points on the edge are start + u * vector, with u from 0 to 1.
struct PathEdge {
    Vector2 start;
    Vector2 vector;
};

// FAILED discards the walk, DONE ends it with the points so far, and LEFT means the position may
// move freely again and needs another Step.
enum PathSlide { SLIDE_FAILED, SLIDE_DONE, SLIDE_LEFT };

// State of one walk. Walk alternates Step, which runs freely until the distance ends or a wall
// becomes m_barrier, with Slide, which follows that barrier. Both draw on m_remaining and move
// m_position. Whenever m_trapezoid changes before a free move, SetEdges has to run, because
// ExitAndMove reads the cached edges.
class CPathWalker {
public:
    CPathWalker(PathState* path, const PathPoint& start, const Vector2& direction,
                uint32_t maxCount, PathPoint* out)
        : m_path(path),
          m_out(out),
          m_maxCount(maxCount),
          m_start(start),
          m_logDirection(direction) {}
    uint32_t Walk(Vector2 direction, float distance, uint32_t stop);

private:
    bool Step();
    bool ExitAndMove(uint32_t* exit);
    bool Cross(uint32_t exit);
    PathSlide Slide();
    bool NextBarrier(PathBarrier* next);
    void SetEdges();
    void SetBarrier(const Vector2& start, const Vector2& end, uint32_t edge);
    void Emit();
    void LogBound(uint32_t bound);
    // A map without a flag entry counts as open.
    bool MapOpen(uint32_t map) const {
        return map >= m_path->mapFlags.Count() || !(m_path->mapFlags[map] & PATH_MAP_DISABLED);
    }

    PathState* m_path;
    PathPoint* m_out;
    uint32_t m_maxCount;
    // Points written so far; stays at or below m_maxCount.
    uint32_t m_count = 0;
    PathPoint m_start;
    Vector2 m_logDirection;
    // Valid once Step has returned at a wall with distance left; Slide replaces it as it goes
    // round.
    PathBarrier m_barrier = {};
    // Exactly zero marks the end of the walk, so a move that uses up the distance assigns 0
    // instead of relying on a subtraction.
    float m_remaining = 0.0f;
    Vector2 m_direction = {};
    PathEdge m_edges[EDGES] = {};
    // The edge the walk last left by, numbered in the trapezoid it left; EDGE_NONE at the start of
    // each Step.
    uint32_t m_entry = EDGE_NONE;
    // While sliding, map and trapezoid lag behind m_barrier and catch up only at a corner or when
    // the slide ends.
    uint32_t m_map = 0;
    Vector2 m_position = {};
    PathTrapezoid* m_trapezoid = nullptr;
};

}   // namespace

static std::atomic<bool> s_boundLogged{false};   // once per run of the program

void CPathWalker::LogBound(uint32_t bound) {
    // The flag is exchanged last, so a call without an active event context or during playback
    // does not use up the one message.
    if (!EventContextGetActive() || EventContextIsPlayback() || s_boundLogged.exchange(true))
        return;
    // Floats are logged as their raw bits, which gives the exact input back without rounding.
    LogMsg(1, "PathDir: map=%d (0x%x,0x%x,%d) (0x%08x,0x%08x)  value < %d", MapGetId(),
           std::bit_cast<uint32_t>(m_start.x), std::bit_cast<uint32_t>(m_start.y), m_start.plane,
           std::bit_cast<uint32_t>(m_logDirection.x), std::bit_cast<uint32_t>(m_logDirection.y),
           bound);
}

void CPathWalker::Emit() {
    // A full array drops further points silently; the walk itself goes on.
    if (m_count == m_maxCount)
        return;
    const PathPoint point = PathRecordToPoint({m_position.x, m_position.y, m_map, m_trapezoid});
    // A point at the same place as the last one is not added. If the map differs it replaces the
    // last one, so the path names the map that was entered there.
    if (m_count && m_out[m_count - 1].x == point.x && m_out[m_count - 1].y == point.y) {
        if (m_out[m_count - 1].plane != m_map)
            m_out[m_count - 1] = point;
        return;
    }
    m_out[m_count++] = point;
}

// Clockwise from the upper left corner: 0 upper, 1 right, 2 lower, 3 left. Each edge starts where
// the one before it ends, so the inside lies to the right of every edge.
void CPathWalker::SetEdges() {
    const PathTrapezoid& t = *m_trapezoid;
    m_edges[0] = {{t.upperLeftX, t.yHigh}, {t.upperRightX - t.upperLeftX, 0.0f}};
    m_edges[1] = {{t.upperRightX, t.yHigh}, {t.lowerRightX - t.upperRightX, t.yLow - t.yHigh}};
    m_edges[2] = {{t.lowerRightX, t.yLow}, {t.lowerLeftX - t.lowerRightX, 0.0f}};
    m_edges[3] = {{t.lowerLeftX, t.yLow}, {t.upperLeftX - t.lowerLeftX, t.yHigh - t.yLow}};
}

// Reads m_direction, m_map and m_trapezoid, so these must already describe the side the wall is
// met from.
void CPathWalker::SetBarrier(const Vector2& start, const Vector2& end, uint32_t edge) {
    m_barrier.start = start;
    m_barrier.end = end;
    m_barrier.vector = {end.x - start.x, end.y - start.y};
    m_barrier.edge = edge;
    m_barrier.map = m_map;
    m_barrier.trapezoid = m_trapezoid;
    float scale = PathFastRecipSqrt(m_barrier.vector.x * m_barrier.vector.x +
                                    m_barrier.vector.y * m_barrier.vector.y);
    float dot = (m_barrier.vector.x * m_direction.x + m_barrier.vector.y * m_direction.y) * scale;
    // The slide goes whichever way along the wall agrees with the direction. A wall vector (5, 0)
    // and direction (0.6, 0.8) give a positive product and sense 0; a square hit gives 0 and so
    // sense 1.
    m_barrier.sense = dot > 0.0f ? 0 : 1;
}

// Finds the edge where the ray leaves the trapezoid and moves there, or only as far as the
// distance lasts. False only when no edge gives an intersection at all.
bool CPathWalker::ExitAndMove(uint32_t* exit) {
    const PathTrapezoid& z = *m_trapezoid;
    // The direction is tilted off the horizontal in Walk, so only the horizontal edge it faces can
    // be an exit, and the one behind is left out.
    const uint32_t order[3] = {m_direction.y > 0.0f ? 0u : 2u, 3u, 1u};
    // The edge opposite the last exit is the one just entered through. After leaving by the right
    // side, 1, this skips (1 + 2) % 4 = 3, the left side.
    const uint32_t skip = m_entry == EDGE_NONE ? EDGE_NONE : (m_entry + 2) % EDGES;
    float rayT[EDGES] = {};
    float edgeU[EDGES] = {};
    bool hit[EDGES] = {};
    for (uint32_t e : order) {
        if (e != skip)
            hit[e] = MathIntersectLines2d(m_position, m_direction, m_edges[e].start,
                                          m_edges[e].vector, &rayT[e], &edgeU[e]) != 0;
    }
    float best = -INFINITY;
    bool tied[EDGES] = {};
    uint32_t tiedCount = 0;
    uint32_t chosen = EDGE_NONE;
    for (uint32_t e : order) {
        if (!hit[e] || edgeU[e] < -0.001f || edgeU[e] > 1.001f)
            continue;
        // The largest ray parameter wins, because a line through a convex shape enters at the
        // smaller one and leaves at the larger. Sides met at -2 and 5 make the exit 5.
        if (rayT[e] > best + 0.01f) {
            best = rayT[e];
            for (bool& flag : tied)
                flag = false;
            tied[e] = true;
            tiedCount = 1;
            chosen = e;
        } else if (rayT[e] >= best - 0.01f) {
            // Within 0.01 of the best the ray passes practically through a corner, and the choice
            // is put off to the tie-break.
            tied[e] = true;
            ++tiedCount;
        }
    }
    float t = best;
    if (chosen == EDGE_NONE) {
        // No edge in reach: the one the ray misses by least.
        float leastOut = INFINITY;
        for (uint32_t e : order) {
            if (!hit[e])
                continue;
            // How far the hit lies past the edge's nearer end, as a share of its length: 1.04
            // misses by 0.04 and is preferred to -0.2, which misses by 0.2.
            float out = edgeU[e] < 0.0f ? -edgeU[e] : edgeU[e] > 1.0f ? edgeU[e] - 1.0f : 0.0f;
            if (out < leastOut) {
                leastOut = out;
                chosen = e;
                t = rayT[e];
            }
        }
    } else if (tiedCount > 1) {
        // Through a corner: the edge that turns least from the direction.
        bool upper = std::fabs(m_position.y - z.yHigh) < std::fabs(m_position.y - z.yLow);
        float y = upper ? z.yHigh : z.yLow;
        float left = upper ? z.upperLeftX : z.lowerLeftX;
        float right = upper ? z.upperRightX : z.lowerRightX;
        Vector2 corner = {
            std::fabs(m_position.x - left) < std::fabs(m_position.x - right) ? left : right, y};
        float bestDot = -INFINITY;
        for (uint32_t e : order) {
            // With no height the sides are not real exits, so they are kept out of the tie.
            if (!tied[e] || ((e == 1 || e == 3) && z.yLow == z.yHigh))
                continue;
            const PathEdge& edge = m_edges[e];
            float scale =
                PathFastRecipSqrt(edge.vector.x * edge.vector.x + edge.vector.y * edge.vector.y);
            Vector2 unit = {edge.vector.x * scale, edge.vector.y * scale};
            // Turn each unit vector so that it points away from the corner. An edge that does not
            // start there is taken to end there.
            if (!(std::fabs(edge.start.x - corner.x) <= 0.01f &&
                  std::fabs(edge.start.y - corner.y) <= 0.01f))
                unit = {-unit.x, -unit.y};
            // At an upper right corner with direction (0.8, 0.6), the upper edge points back along
            // (-1, 0) and scores -0.8; a vertical right side points down and scores -0.6, so the
            // exit is the right side.
            float dot = unit.x * m_direction.x + unit.y * m_direction.y;
            if (dot > bestDot) {
                bestDot = dot;
                chosen = e;
                t = rayT[e];
            }
        }
    }
    if (chosen == EDGE_NONE)
        return false;
    m_entry = chosen;
    *exit = chosen;

    // The ray parameter serves as a distance here, which presumes a direction of about unit
    // length.
    Vector2 point = {m_position.x + t * m_direction.x, m_position.y + t * m_direction.y};
    bool atCorner = false;
    if (chosen == 0 || chosen == 2) {
        float left = chosen == 0 ? z.upperLeftX : z.lowerLeftX;
        float right = chosen == 0 ? z.upperRightX : z.lowerRightX;
        // Hold the point on the edge and take the edge's own y, so rounding cannot carry the
        // position out of the trapezoid.
        float x = std::max(left, std::min(point.x, right));
        atCorner = x != point.x;
        point = {x, chosen == 0 ? z.yHigh : z.yLow};
    } else {
        const PathEdge& side = m_edges[chosen];
        Vector2 upperCorner =
            chosen == 1 ? side.start
                        : Vector2{side.start.x + side.vector.x, side.start.y + side.vector.y};
        Vector2 lowerCorner =
            chosen == 1 ? Vector2{side.start.x + side.vector.x, side.start.y + side.vector.y}
                        : side.start;
        // A side hit beyond either height is pulled to the corner there.
        if (point.y > z.yHigh) {
            point = upperCorner;
            atCorner = true;
        } else if (point.y < z.yLow) {
            point = lowerCorner;
            atCorner = true;
        }
    }
    // A negative parameter means the position is already slightly past the edge and costs no
    // distance. If the point was moved to a corner, the straight line to it is measured instead.
    float distance = t < 0.0f ? 0.0f : t;
    if (atCorner) {
        float dx = point.x - m_position.x, dy = point.y - m_position.y;
        distance = std::sqrt(dx * dx + dy * dy);
    }
    // The edge is out of reach: with 3 left and 5 to go the walk advances 3 and stops inside the
    // trapezoid.
    if (distance > m_remaining) {
        m_position = {m_position.x + m_remaining * m_direction.x,
                      m_position.y + m_remaining * m_direction.y};
        m_remaining = 0.0f;
    } else {
        m_position = point;
        m_remaining -= distance;
    }
    return true;
}

// Crosses the exit edge at the position: into a neighbour or through a portal (true), or onto a
// wall, which becomes the barrier (false).
bool CPathWalker::Cross(uint32_t exit) {
    const PathTrapezoid& t = *m_trapezoid;
    const float x = m_position.x;
    if (exit == 0 || exit == 2) {
        bool upper = exit == 0;
        PathTrapezoid* const* neighbours = upper ? t.above : t.below;
        float y = upper ? t.yHigh : t.yLow;
        Vector2 leftEnd = {upper ? t.upperLeftX : t.lowerLeftX, y};
        Vector2 rightEnd = {upper ? t.upperRightX : t.lowerRightX, y};
        // Walls run left to right on the upper edge, right to left on the lower.
        auto wall = [&](Vector2 a, Vector2 b) {
            if (upper)
                SetBarrier(a, b, 0);
            else
                SetBarrier(b, a, 2);
            return false;
        };
        // The stretch shared by both edges. Edges whose heights differ by 0.01 or more are logged,
        // but the walk still uses them.
        auto overlap = [&](const PathTrapezoid* n, float* l, float* r) {
            float nLeft = upper ? n->lowerLeftX : n->upperLeftX;
            float nRight = upper ? n->lowerRightX : n->upperRightX;
            float nY = upper ? n->yLow : n->yHigh;
            if (std::fabs(nY - y) >= 0.01f && EventContextGetActive() && !EventContextIsPlayback())
                LogMsg(1, "PathDir: map=%d (0x%x,0x%x,%d) (0x%08x,0x%08x)", MapGetId(),
                       std::bit_cast<uint32_t>(m_start.x), std::bit_cast<uint32_t>(m_start.y),
                       m_start.plane, std::bit_cast<uint32_t>(m_logDirection.x),
                       std::bit_cast<uint32_t>(m_logDirection.y));
            *l = std::max(leftEnd.x, nLeft);
            *r = std::min(rightEnd.x, nRight);
        };
        PathTrapezoid* n0 = neighbours[0];
        PathTrapezoid* n1 = neighbours[1];
        if (!n0)
            return wall(leftEnd, rightEnd);
        float l0, r0;
        overlap(n0, &l0, &r0);
        PathTrapezoid* enter;
        if (!n1) {
            // Only the uncovered part of the edge is wall. On an edge from 0 to 10 with a
            // neighbour from 4 to 8, x = 2 meets the wall 0 to 4, x = 9 the wall 8 to 10, and x =
            // 6 passes.
            if (x < l0)
                return wall(leftEnd, {l0, y});
            if (x > r0)
                return wall({r0, y}, rightEnd);
            enter = n0;
        } else {
            float l1, r1;
            overlap(n1, &l1, &r1);
            if (x < l0)
                return wall(leftEnd, {l0, y});
            if (x > r1)
                return wall({r1, y}, rightEnd);
            // Exactly where the two neighbours touch, the horizontal direction decides. If they
            // leave a gap, a position in it meets a wall just as wide as the gap.
            if (x == r0 && x == l1)
                enter = m_direction.x > 0.0f ? n1 : n0;
            else if (x <= r0)
                enter = n0;
            else if (x >= l1)
                enter = n1;
            else
                return wall({r0, y}, {l1, y});
        }
        m_trapezoid = enter;
        return true;
    }
    bool left = exit == 3;
    const PathMap& map = m_path->staticData->map[m_map];
    uint16_t index = left ? t.portalLeft : t.portalRight;
    // Without a paired portal into an open map the side is a wall.
    if (index < map.portalCount && map.portals[index].pair &&
        MapOpen(map.portals[index].otherMap)) {
        const PathPortal& pair = *map.portals[index].pair;
        for (uint32_t i = 0; i < pair.refCount; ++i) {
            PathTrapezoid* c = pair.refs[i];
            // The far trapezoid's side that faces this one.
            Vector2 a = left ? Vector2{c->upperRightX, c->yHigh} : Vector2{c->upperLeftX, c->yHigh};
            Vector2 b = left ? Vector2{c->lowerRightX, c->yLow} : Vector2{c->lowerLeftX, c->yLow};
            Vector2 ab = {b.x - a.x, b.y - a.y};
            // Project the position onto the far side: 0 is its upper end and 1 its lower. From (0,
            // 10) to (0, 0), the position (0, 4) gives 60 / 100 = 0.6 and passes. A side without
            // length takes 0 and matches at once.
            float lengthSq = ab.x * ab.x + ab.y * ab.y;
            float u = lengthSq > 0.0f
                          ? ((m_position.x - a.x) * ab.x + (m_position.y - a.y) * ab.y) / lengthSq
                          : 0.0f;
            if (u >= -0.01f && u <= 1.01f) {
                // Map and trapezoid change before Emit, so the point carries the map being
                // entered. If no far trapezoid matches, the side falls through to the wall below.
                m_map = pair.map;
                m_trapezoid = c;
                Emit();
                return true;
            }
        }
    }
    if (left)
        SetBarrier({t.lowerLeftX, t.yLow}, {t.upperLeftX, t.yHigh}, 3);
    else
        SetBarrier({t.upperRightX, t.yHigh}, {t.lowerRightX, t.yLow}, 1);
    return false;
}

// Moves freely from m_position until the distance is used up or Cross meets a wall, both of which
// return true. The caller tells them apart by m_remaining. False discards the walk.
bool CPathWalker::Step() {
    ASSERT_TEXT(m_trapezoid, "trapezoid");
    // After a slide the position may lie on any edge, so none may be skipped in the first
    // trapezoid.
    m_entry = EDGE_NONE;
    for (uint32_t crossings = 0;;) {
        uint32_t exit;
        if (!ExitAndMove(&exit))
            return false;
        if (m_remaining == 0.0f) {
            // An end point too far outside the map is left out, but the walk still succeeds with
            // the points before it.
            RectF rect = MapGetRect();
            if (m_position.x >= rect.x0 - PATH_WALK_REACH &&
                m_position.x < rect.x1 + PATH_WALK_REACH &&
                m_position.y >= rect.y0 - PATH_WALK_REACH &&
                m_position.y < rect.y1 + PATH_WALK_REACH)
                Emit();
            return true;
        }
        if (!Cross(exit)) {
            Emit();   // at the wall, which is now the barrier
            return true;
        }
        // Cross has switched the trapezoid, and the next exit is computed from the cached edges.
        SetEdges();
        if (++crossings == PATH_WALK_BOUND) {
            LogBound(PATH_WALK_BOUND);
            return false;
        }
    }
}

// The wall that follows the current barrier's end in its sense, reached along the boundary.
bool CPathWalker::NextBarrier(PathBarrier* next) {
    // Sense 0 goes clockwise round a trapezoid and 1 the other way. The search starts at the edge
    // after the barrier and passes through neighbours and portals at the current position until it
    // finds one that is closed there.
    const uint32_t s = m_barrier.sense;
    PathTrapezoid* t = m_barrier.trapezoid;
    uint32_t map = m_barrier.map;
    const float px = m_position.x;
    // An upper edge that is a mere point with nothing above it is no edge to examine; the search
    // goes straight to the opposite side.
    auto hasUpper = [](const PathTrapezoid* z) {
        return z->above[0] || z->upperRightX != z->upperLeftX;
    };
    auto hasLower = [](const PathTrapezoid* z) {
        return z->below[0] || z->lowerRightX != z->lowerLeftX;
    };
    uint32_t edge;
    switch (m_barrier.edge) {
        case 0:
            edge = s ? 3 : 1;
            break;
        case 2:
            edge = s ? 1 : 3;
            break;
        case 1:
            // Down the right side, sense 0 comes to the lower edge next, or to the left side if
            // the trapezoid ends in a point. Up the same side, sense 1 comes to the upper edge or,
            // again past a point, the left side.
            edge = s ? (hasUpper(t) ? 0 : 3) : (hasLower(t) ? 2 : 3);
            break;
        default:
            edge = s ? (hasLower(t) ? 2 : 1) : (hasUpper(t) ? 0 : 1);
            break;
    }
    auto wall = [&](Vector2 a, Vector2 b, uint32_t wallEdge) {
        *next = {s, a, b, {b.x - a.x, b.y - a.y}, wallEdge, map, t};
        return true;
    };
    for (uint32_t examined = 0; examined < PATH_BARRIER_EXAMINATIONS; ++examined) {
        if (edge == 0 || edge == 2) {
            bool upper = edge == 0;
            PathTrapezoid* n0 = upper ? t->above[0] : t->below[0];
            PathTrapezoid* n1 = upper ? t->above[1] : t->below[1];
            float y = upper ? t->yHigh : t->yLow;
            float leftX = upper ? t->upperLeftX : t->lowerLeftX;
            float rightX = upper ? t->upperRightX : t->lowerRightX;
            auto overlap = [&](const PathTrapezoid* n, float* l, float* r) {
                *l = std::max(leftX, upper ? n->lowerLeftX : n->upperLeftX);
                *r = std::min(rightX, upper ? n->lowerRightX : n->upperRightX);
            };
            // The sense that moves right along this edge, and the one that moves left.
            const uint32_t rightward = upper ? 0 : 1;
            const uint32_t leftward = 1 - rightward;
            auto edgeWall = [&](float a, float b) {   // from x a to x b, left to right
                return upper ? wall({a, y}, {b, y}, 0) : wall({b, y}, {a, y}, 2);
            };
            if (!n0)
                return edgeWall(leftX, rightX);
            float l0, r0;
            overlap(n0, &l0, &r0);
            // The position faces the closed part left of the neighbour. Exactly at its end, that
            // part is taken only when moving left and only if it has length; otherwise the way
            // leads into the neighbour.
            if (l0 > px || (l0 == px && s == leftward && leftX < l0))
                return edgeWall(leftX, l0);
            PathTrapezoid* pass;
            if (n1) {
                float l1, r1;
                overlap(n1, &l1, &r1);
                if (r1 < px || (r1 == px && s == rightward && r1 < rightX))
                    return edgeWall(r1, rightX);
                // Where both neighbours meet the position, the sense decides: moving left stays
                // with the first, moving right goes to the second.
                if (px < r0 || (px == r0 && s == leftward))
                    pass = n0;
                else if (l1 > px || (l1 == px && s != rightward))
                    return edgeWall(r0, l1);
                else
                    pass = n1;
            } else {
                if (r0 < px || (r0 == px && s == rightward && r0 < rightX))
                    return edgeWall(r0, rightX);
                pass = n0;
            }
            // Go on in the trapezoid beyond. Climbing a left side in sense 0 and passing the upper
            // edge leads to edge 3 again, the left side of the trapezoid above.
            t = pass;
            edge = PATH_SENSE_NEXT[s][edge];
            continue;
        }
        bool left = edge == 3;
        Vector2 upperCorner = {left ? t->upperLeftX : t->upperRightX, t->yHigh};
        Vector2 lowerCorner = {left ? t->lowerLeftX : t->lowerRightX, t->yLow};
        auto near = [&](const Vector2& corner) {
            return std::fabs(m_position.x - corner.x) <= 0.01f &&
                   std::fabs(m_position.y - corner.y) <= 0.01f;
        };
        // A side is met only at one of its corners. If neither is at the position, the boundary
        // does not turn here and the next edge is tried.
        if (!near(upperCorner) && !near(lowerCorner)) {
            edge = PATH_SENSE_NEXT[s][edge];
            continue;
        }
        const PathMap* pathMap =
            map < m_path->staticData->map.Count() ? &m_path->staticData->map[map] : nullptr;
        uint16_t index = left ? t->portalLeft : t->portalRight;
        PathTrapezoid* found = nullptr;
        const PathPortal* pair = nullptr;
        if (pathMap && index < pathMap->portalCount && pathMap->portals[index].pair &&
            MapOpen(pathMap->portals[index].otherMap)) {
            pair = pathMap->portals[index].pair;
            // On the left side sense 1 takes an equal lower y at once; on the right, sense 0.
            const uint32_t eager = left ? 1 : 0;
            PathTrapezoid* fallback = nullptr;
            for (uint32_t i = 0; i < pair->refCount && !found; ++i) {
                PathTrapezoid* c = pair->refs[i];
                // The first far trapezoid that reaches below the position is taken. One whose
                // lower edge is just at that height is accepted at once only in the eager sense,
                // and otherwise kept in case no other fits.
                if (c->yLow < m_position.y || (c->yLow == m_position.y && s == eager))
                    found = c;
                else if (c->yLow == m_position.y)
                    fallback = c;
            }
            if (!found)
                found = fallback;
        }
        if (found) {
            // The edge number stays, so the same side of the far trapezoid is examined next. If
            // its corners are not at the position, the search moves on from there.
            t = found;
            map = pair->map;
            continue;
        }
        return left ? wall(lowerCorner, upperCorner, 3) : wall(upperCorner, lowerCorner, 1);
    }
    LogBound(PATH_BARRIER_EXAMINATIONS - 1);
    return false;
}

// Expects m_position on m_barrier and distance left. Each round goes to the barrier's end, asks
// NextBarrier for the wall that follows, and decides from its direction whether to keep sliding,
// leave the wall or stop.
PathSlide CPathWalker::Slide() {
    for (uint32_t rounds = 0;;) {
        // Along the barrier toward its end in the slide's sense.
        const Vector2 target = m_barrier.sense ? m_barrier.start : m_barrier.end;
        if (m_barrier.edge == 0 || m_barrier.edge == 2) {
            // Along a horizontal wall only x changes, so y stays exactly on the edge.
            float gap = std::fabs(target.x - m_position.x);
            if (gap <= m_remaining) {
                m_position.x = target.x;
                m_remaining -= gap;
            } else {
                m_position.x += target.x > m_position.x ? m_remaining : -m_remaining;
                m_remaining = 0.0f;
            }
        } else {
            float dx = target.x - m_position.x, dy = target.y - m_position.y;
            float length = std::sqrt(dx * dx + dy * dy);
            if (length <= m_remaining) {
                // Copying the corner instead of adding a step lands on it exactly, and NextBarrier
                // compares the position with corners.
                m_position = target;
                m_remaining -= length;
            } else {
                m_position = {m_position.x + dx / length * m_remaining,
                              m_position.y + dy / length * m_remaining};
                m_remaining = 0.0f;
            }
        }
        if (m_remaining == 0.0f) {
            Emit();
            return SLIDE_DONE;
        }

        PathBarrier next;
        for (uint32_t repeats = 0;; ++repeats) {
            if (!NextBarrier(&next))
                return SLIDE_FAILED;
            // A wall without length has no direction to judge. It becomes the barrier, so that the
            // search continues from it.
            if (next.vector.x != 0.0f || next.vector.y != 0.0f)
                break;
            if (!next.trapezoid) {
                Emit();
                m_remaining = 0.0f;
                return SLIDE_DONE;
            }
            if (repeats + 1 == PATH_WALK_BOUND) {
                LogBound(PATH_WALK_BOUND);
                return SLIDE_FAILED;
            }
            m_barrier = next;
        }

        bool keepSliding = true;
        bool stop = false;
        float lengthSq = next.vector.x * next.vector.x + next.vector.y * next.vector.y;
        // Below a length of 0.01 the wall's direction is too coarse to decide on, and the slide
        // simply carries on along it.
        if (lengthSq >= 0.0001f) {
            float length = std::sqrt(lengthSq);
            Vector2 unit = {next.vector.x / length, next.vector.y / length};
            // A negative value means the direction points to the right of the wall, where the
            // inside lies. For an upper wall (1, 0) and direction (0.8, -0.6) it is -0.6, and the
            // walk leaves downward.
            if (m_direction.y * unit.x - m_direction.x * unit.y < 0.0f) {
                keepSliding = false;   // the direction points away from the wall: leave it
            } else {
                float d = unit.x * m_direction.x + unit.y * m_direction.y;
                // In sense 1 the slide runs from the wall's end to its start, so progress along it
                // has the opposite sign.
                if (next.sense)
                    d = -d;
                if (d < 0.0f) {
                    keepSliding = false;   // the wall turns against the direction
                    stop = true;
                } else if (next.map != m_map) {
                    // The wall continues in another map. Ending the slide here records the change
                    // of map, and Walk resumes with a Step from there.
                    keepSliding = false;
                }
            }
        }
        if (!keepSliding) {
            m_map = next.map;
            m_trapezoid = next.trapezoid;
            Emit();
            if (stop) {
                m_remaining = 0.0f;
                return SLIDE_DONE;
            }
            // The trapezoid has changed, and the Step that follows reads the cached edges.
            SetEdges();
            return SLIDE_LEFT;
        }
        // A nonzero cross product means the walls are not in line. Walls that continue straight
        // add no point: (2, 0) followed by (5, 0) gives 0.
        if (m_barrier.vector.x * next.vector.y != next.vector.x * m_barrier.vector.y) {
            m_map = next.map;
            m_trapezoid = next.trapezoid;
            Emit();   // the corner
        }
        m_barrier = next;
        if (++rounds == PATH_WALK_BOUND) {
            LogBound(PATH_WALK_BOUND);
            return SLIDE_FAILED;
        }
    }
}

// Returns the number of points, or 0 when the start cannot be located or a step or slide fails;
// points already written are then disregarded.
uint32_t CPathWalker::Walk(Vector2 direction, float distance, uint32_t stop) {
    PathRecord located;
    if (!PathLocateRecord(m_path, {m_start.x, m_start.y, m_start.plane, nullptr}, &located))
        return 0;
    m_position = {located.x, located.y};
    m_map = located.map;
    m_trapezoid = located.trapezoid;
    // Axis-parallel directions are tilted a little, so that the walk never runs exactly along a
    // horizontal edge or a vertical side.
    if (std::fabs(direction.y) < 0.001f)
        direction = {direction.x > 0.0f ? 0.99999899f : -0.99999899f, 0.001f};
    else if (std::fabs(direction.x) < 0.001f)
        direction = {0.001f, direction.y > 0.0f ? 0.99999899f : -0.99999899f};
    m_direction = direction;
    m_remaining = distance;
    SetEdges();
    // With STOP set the walk ends at the first wall, so one Step is all there is.
    if (stop)
        return Step() ? m_count : 0;
    if (!Step())
        return 0;
    PathTrapezoid* previous = nullptr;
    for (uint32_t rounds = 0; m_remaining != 0.0f; ++rounds) {
        // Two slides in a row beginning in the same trapezoid would repeat themselves. The walk
        // ends there and keeps its points.
        if (m_trapezoid == previous)
            break;   // no progress
        previous = m_trapezoid;
        PathSlide slide = Slide();
        if (slide == SLIDE_FAILED)
            return 0;
        if (rounds + 1 == PATH_WALK_BOUND) {
            LogBound(PATH_WALK_BOUND);
            return 0;
        }
        if (slide == SLIDE_DONE)
            break;
        if (!Step())
            return 0;
    }
    return m_count;
}

void PathDir(PathState* path, const PathPoint& start, const Vector2& direction, float distance,
             uint32_t stop, uint32_t maxCount, uint32_t* pathCount, PathPoint* pathArray) {
    // The array needs room for maxCount points, and pathCount does not exceed that. A count of 0
    // means no path, whatever the array holds.
    ASSERT_TEXT(pathCount, "pathCount");
    ASSERT_TEXT(pathArray, "pathArray");
    CPathWalker walker(path, start, direction, maxCount, pathArray);
    *pathCount = walker.Walk(direction, distance, stop);
}
