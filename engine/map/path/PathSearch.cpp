// Point location in the path maps' graphs and the route search: an A* search over trapezoids and
// portals, then a funnel that pulls the chain of trapezoids tight through the windows between
// them, with a point wherever the route passes into another path map.
//
// Invariants:
// 1. Between queries the workspace is empty: no search node, an empty open list, walk stack and
//    node cache, no pending crossing.
// 2. A trapezoid has at most one search node, reached through searchNodes[id]; every node taken
//    from the pool is in `nodes` until the clean-up returns it.
// 3. Stored graphs may be damaged (cycles, deep chains): every walk is bounded by a pop count.
#include <algorithm>
#include <bit>
#include <cmath>
#include <new>

#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "engine/event/Event.h"
#include "engine/map/path/PathInt.h"

using IPath::PathNode;

// Finds which trapezoid a point lies in or near, and routes between two such points. PathFind
// locates both ends and expands trapezoids by lowest f, with PathRelax recording a crossing point
// and a parent for a trapezoid; the parent chain is then reversed so that CPathFunnel can follow
// it from the start and write the corners. The stacks, node pool, open list and crossings live in
// PathState and are shared by the queries, so one state serves one query at a time. The funnel
// reads the search nodes, so PathSearchCleanUp has to come after it.
static constexpr uint32_t PATH_LOCATE_POPS = 49999;
// How far outside the trapezoids a point may lie and still be given one; exactly 50 is already too
// far.
static constexpr float PATH_BUFFER = 50.0f;
static constexpr float PATH_BUFFER_SQ = PATH_BUFFER * PATH_BUFFER;
static constexpr uint32_t PATH_FUNNEL_STEPS = 3000;
static constexpr uint32_t PATH_PORTAL_CLOSED = 4;

PathState::~PathState() {
    ASSERT_TEXT(nodeCache.IsEmpty(), "nodeCache.IsEmpty()");
    ASSERT(!nodes.Count());
}

// Logs only with an event context that is not playing a record back.
static bool PathMayLog() {
    return EventContextGetActive() && !EventContextIsPlayback();
}

// The id is stored plus one, leaving 0 for a point with no trapezoid: id 0 becomes 1.
PathPoint PathRecordToPoint(const PathRecord& record) {
    return {record.x, record.y, record.map, record.trapezoid ? record.trapezoid->id + 1 : 0};
}

// Positive when p lies to the right of a line running down from a to b: with a (0,10), b (0,0) and
// p (3,5) it gives 30.
static float PathSide(const Vector2& p, const Vector2& a, const Vector2& b) {
    return (p.y - a.y) * (b.x - a.x) - (b.y - a.y) * (p.x - a.x);
}

// Points on a slanted side are inside, points on a horizontal edge are not.
static bool PathTrapezoidHolds(const PathTrapezoid& t, const Vector2& p) {
    if (!(t.yLow < p.y && p.y < t.yHigh))
        return false;
    return PathSide(p, {t.upperLeftX, t.yHigh}, {t.lowerLeftX, t.yLow}) >= 0.0f &&
           PathSide(p, {t.upperRightX, t.yHigh}, {t.lowerRightX, t.yLow}) <= 0.0f;
}

// A point on a horizontal edge fails PathTrapezoidHolds but still gets 0 here from its distance to
// that edge.
float PathTrapezoidDistSq(const PathTrapezoid& t, const Vector2& p) {
    if (PathTrapezoidHolds(t, p))
        return 0.0f;
    const Vector2 upperLeft = {t.upperLeftX, t.yHigh}, upperRight = {t.upperRightX, t.yHigh};
    const Vector2 lowerRight = {t.lowerRightX, t.yLow}, lowerLeft = {t.lowerLeftX, t.yLow};
    float best = MathDistSqPointSegment2d(p, upperLeft, upperRight);
    best = std::min(best, MathDistSqPointSegment2d(p, upperRight, lowerRight));
    best = std::min(best, MathDistSqPointSegment2d(p, lowerRight, lowerLeft));
    return std::min(best, MathDistSqPointSegment2d(p, lowerLeft, upperLeft));
}

static const PathMap* PathMapOf(const PathState* path, uint32_t map) {
    const PathStaticData& data = *path->staticData;
    return map < data.map.Count() ? &data.map[map] : nullptr;
}

// a when pick holds, else b, without a branch for the predictor to miss.
static uint32_t PathPick(bool pick, uint32_t a, uint32_t b) {
    // The mask is all ones when pick holds, and b ^ a ^ b is a; otherwise it is zero and b stays.
    return b ^ ((a ^ b) & (0u - uint32_t(pick)));
}

// Ties (a point on a node's line) take one branch and keep the other, which is only tried when a
// damaged graph leads the first to no node.
PathTrapezoid* FindTrapezoid(PathState* path, const PathRecord& point) {
    const PathMap* map = PathMapOf(path, point.map);
    if (!map)
        return nullptr;
    const uint32_t* words = map->locate.Ptr();
    TArray<uint32_t>& untried = path->locateStack;
    untried.SetCount(0);
    // A walk from the point's grid cell leaves out at most gridSkip steps of the walk from the
    // root; one that runs out of its shortened bound is walked again from the root.
    uint32_t ref = PathLocateStart(*map, point.x, point.y);
    uint32_t limit = ref == map->locateRoot ? PATH_LOCATE_POPS : PATH_LOCATE_POPS - map->gridSkip;
    for (uint32_t pops = 1;; ++pops) {
        if (pops > limit) {
            untried.SetCount(0);
            if (limit < PATH_LOCATE_POPS) {
                ref = map->locateRoot;
                limit = PATH_LOCATE_POPS;
                pops = 0;
                continue;
            }
            LogMsg(1, "Path: FindTrapezoid loop count exceeded");
            return nullptr;
        }
        // A dead end falls back to the branch most recently set aside at a tie; with none left the
        // point is in no trapezoid.
        if (ref == PATH_LOCATE_NONE) {
            if (!untried.Count())
                return nullptr;
            ref = untried.Pop();
            continue;
        }
        const uint32_t kind = ref & PATH_LOCATE_KIND;
        const uint32_t* node = words + (ref & ~PATH_LOCATE_KIND);
        if (kind == PATH_LOCATE_SINK) {
            untried.SetCount(0);
            return &map->trapezoids[ref & ~PATH_LOCATE_KIND];
        }
        // Random points make these tests unpredictable: the branch is taken by index, and only
        // the rare tie (or NaN) takes the slow way.
        if (kind == PATH_LOCATE_Y) {
            const float vx = std::bit_cast<float>(node[0]), vy = std::bit_cast<float>(node[1]);
            const bool above = point.y > vy || (point.y == vy && point.x > vx);
            // Both flags can hold, as for the point (3,12) against the vertex (5,10); PathPick
            // looks at above, so the upper branch wins.
            const bool below = point.y < vy || point.x < vx;
            const uint32_t upper = node[2], lower = node[3];
            if (above || below) {
                ref = PathPick(above, upper, lower);
            } else {
                // Reached when the point equals the vertex, or when a NaN defeats the comparisons:
                // the upper branch goes first and the lower one waits.
                untried.Add(node[3]);
                ref = node[2];
            }
            continue;
        }
        const float side = PathLocateSide(node, point.x, point.y);
        const uint32_t first = node[4], second = node[5];
        const bool left = side > 0.0f, right = side < 0.0f;
        if (left || right) {
            ref = PathPick(left, second, first);
        } else {
            untried.Add(first);
            ref = second;
        }
    }
}

// Walks the node graph, following both children wherever the point is within PATH_BUFFER of the
// dividing line, and keeps the nearest trapezoid. One at distance 0 ends the walk at once. The
// point itself is not moved.
PathTrapezoid* FindBufferTrapezoid(PathState* path, const PathRecord& point) {
    const PathMap* map = PathMapOf(path, point.map);
    if (!map)
        return nullptr;
    ASSERT_TEXT(path->nodeCache.IsEmpty(), "nodeCache.IsEmpty()");
    TArray<PathNodeBase*>& stack = path->walkStack;
    stack.SetCount(0);
    stack.Add(map->root);
    PathTrapezoid* best = nullptr;
    float bestDistSq = INFINITY;
    const Vector2 p = {point.x, point.y};
    uint32_t pops = 0;
    while (stack.Count()) {
        if (++pops > PATH_LOCATE_POPS) {
            LogMsg(1, "Path: FindBufferTrapezoid loop count exceeded");
            stack.SetCount(0);
            path->nodeCache.Clear();
            return nullptr;
        }
        PathNodeBase* curr = stack.Pop();
        // A node already in the cache is passed over, so a subgraph reached from two parents is
        // walked once and a cycle comes to an end.
        if (!curr || !path->nodeCache.Add(curr->id))
            continue;
        if (curr->type == X_NODE) {
            const PathXNode& node = *static_cast<PathXNode*>(curr);
            // The cross product grows with the direction's length; dividing by that length turns
            // it into a distance that can be compared with PATH_BUFFER.
            float side =
                (p.y - node.origin.y) * node.direction.x - (p.x - node.origin.x) * node.direction.y;
            float distance = side * PathFastRecipSqrt(node.direction.x * node.direction.x +
                                                      node.direction.y * node.direction.y);
            if (distance > PATH_BUFFER) {
                stack.Add(node.second);
            } else {
                // A distance of 30 queues both children and the second is popped first; at -60 the
                // first alone is queued.
                stack.Add(node.first);
                if (distance >= -PATH_BUFFER)
                    stack.Add(node.second);
            }
        } else if (curr->type == Y_NODE) {
            const PathYNode& node = *static_cast<PathYNode*>(curr);
            float d = p.y - node.vertex.y;
            if (d > PATH_BUFFER) {
                stack.Add(node.above);
            } else {
                stack.Add(node.below);
                if (d >= -PATH_BUFFER)
                    stack.Add(node.above);
            }
        } else {
            ASSERT_TEXT(curr->type == SINK_NODE, "curr->type == SINK_NODE");
            PathTrapezoid* trapezoid = static_cast<PathSinkNode*>(curr)->trapezoid;
            float distSq = PathTrapezoidDistSq(*trapezoid, p);
            // No other trapezoid can be nearer. The stack and cache are emptied by hand on this
            // early way out, or the next call would find nodes marked as visited.
            if (distSq == 0.0f) {
                stack.SetCount(0);
                path->nodeCache.Clear();
                return trapezoid;
            }
            if (distSq < bestDistSq && distSq < PATH_BUFFER_SQ) {
                best = trapezoid;
                bestDistSq = distSq;
            }
        }
    }
    path->nodeCache.Clear();
    return best;
}

// The point of a segment nearest to p; a degenerate segment offers its start.
static Vector2 PathNearestOnSegment(const Vector2& p, const Vector2& a, const Vector2& b) {
    float t;
    MathDistSqPointSegmentT2d(p, a, b, &t);
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

static float PathDistSq(const Vector2& a, const Vector2& b) {
    return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
}

// The nearest point of the trapezoid; the sides are taken between edges shortened by 0.01 at each
// end, so that a point moved onto a side is not on a corner shared with a neighbour.
static Vector2 PathMoveInto(const PathTrapezoid& t, const Vector2& p) {
    // Meant for a point outside the trapezoid: one inside would be pulled out to the boundary. The
    // horizontal edges are tried at full length and win ties, since a side has to be strictly
    // nearer.
    Vector2 best = PathNearestOnSegment(p, {t.upperLeftX, t.yHigh}, {t.upperRightX, t.yHigh});
    float bestDistSq = PathDistSq(p, best);
    Vector2 lower = PathNearestOnSegment(p, {t.lowerLeftX, t.yLow}, {t.lowerRightX, t.yLow});
    if (PathDistSq(p, lower) < bestDistSq) {
        best = lower;
        bestDistSq = PathDistSq(p, lower);
    }
    float upperLeft = t.upperLeftX, upperRight = t.upperRightX;
    // Below a width of 0.02 the two shortened ends would pass each other, so a narrow edge is left
    // as it is; a width of 1 becomes 0.98.
    if (upperRight - upperLeft >= 0.02f) {
        upperLeft += 0.01f;
        upperRight -= 0.01f;
    }
    float lowerLeft = t.lowerLeftX, lowerRight = t.lowerRightX;
    if (lowerRight - lowerLeft >= 0.02f) {
        lowerLeft += 0.01f;
        lowerRight -= 0.01f;
    }
    const Vector2 sides[2][2] = {{{upperRight, t.yHigh}, {lowerRight, t.yLow}},
                                 {{upperLeft, t.yHigh}, {lowerLeft, t.yLow}}};
    for (const auto& side : sides) {
        Vector2 q = PathNearestOnSegment(p, side[0], side[1]);
        q.y = std::clamp(q.y, t.yLow, t.yHigh);
        if (PathDistSq(p, q) < bestDistSq) {
            best = q;
            bestDistSq = PathDistSq(p, q);
        }
    }
    return best;
}

PathTrapezoid* PathLocateRecord(PathState* path, const PathRecord& point, PathRecord* located) {
    *located = point;
    // The exact search comes first and leaves the coordinates alone. Moving happens only on the
    // fallback, and a failure hands back the original point with a null trapezoid.
    located->trapezoid = FindTrapezoid(path, point);
    if (located->trapezoid)
        return located->trapezoid;
    located->trapezoid = FindBufferTrapezoid(path, point);
    if (!located->trapezoid)
        return nullptr;
    Vector2 moved = PathMoveInto(*located->trapezoid, {point.x, point.y});
    located->x = moved.x;
    located->y = moved.y;
    return located->trapezoid;
}

bool PathLocatePoint(PathState* path, const PathPoint& point, PathPoint* located) {
    PathRecord record;
    bool found = PathLocateRecord(path, {point.x, point.y, point.plane, nullptr}, &record);
    *located = PathRecordToPoint(record);
    return found;
}

// A point moved by the fallback no longer equals the original, so being merely near a trapezoid is
// not enough here.
bool PathIsPointClear(PathState* path, const RectF& mapRect, const PathPoint& point) {
    PathRecord located;
    return PathLocateRecord(path, {point.x, point.y, point.plane, nullptr}, &located) &&
           located.x == point.x && located.y == point.y &&
           !PathObstacleCovers(path->staticData->obstacles, mapRect, {point.x, point.y});
}

bool PathIsPointNear(PathState* path, const PathPoint& point) {
    PathRecord located;
    return PathLocateRecord(path, {point.x, point.y, point.plane, nullptr}, &located);
}

// ---- The search ----

namespace {

struct CPathSearch {
    PathState* path;
    PathRecord goal;   // moved into its trapezoid when it lay outside
    float limit;
};

}   // namespace

// A binary heap with the lowest f at index 0. The new entry starts in the last slot, and the Place
// at the end of SiftUp settles it even if it does not move.
void CPathOpenList::Add(PathNode* node) {
    const uint32_t position = m_heap.Add({node->f, node});
    SiftUp(m_heap[position], position);
}

// The last entry fills the hole and may have to go either way. Removing 6 from 1, 5, 2, 6, 7, 3
// puts 3 under 5, so it moves up and leaves 1, 3, 2, 5, 7.
PathNode* CPathOpenList::RemoveAt(uint32_t index) {
    const Entry last = m_heap.Pop();
    const uint32_t count = m_heap.Count();
    if (index == count)
        return last.node;
    ASSERT(index < count);
    PathNode* removed = m_heap[index].node;
    if (index > 0 && last.f < m_heap[(index - 1) / 2].f)
        SiftUp(last, index);
    else
        SiftDown(last, index);
    return removed;
}

void CPathOpenList::SiftUp(const Entry& entry, uint32_t position) {
    const Entry item = entry;   // entry may be the slot this overwrites
    Entry* heap = m_heap.Ptr();
    while (position > 0) {
        uint32_t parent = (position - 1) / 2;
        if (!(item.f < heap[parent].f))
            break;
        Place(heap[parent], position);
        position = parent;
    }
    Place(item, position);
}

void CPathOpenList::SiftDown(const Entry& entry, uint32_t position) {
    const Entry item = entry;
    Entry* heap = m_heap.Ptr();
    // 64-bit, so that position * 2 + 1 cannot wrap.
    const uint64_t count = m_heap.Count();
    for (;;) {
        uint64_t child = uint64_t(position) * 2 + 1;
        if (child >= count)
            break;
        // The smaller child, taken by index: the comparison is a coin toss for the predictor.
        child += uint64_t(child + 1 < count && heap[child + 1].f < heap[child].f);
        // An item equal to its smaller child still sinks, so among equal f the one being moved
        // ends up lower.
        if (item.f < heap[child].f)
            break;
        Place(heap[child], position);
        position = uint32_t(child);
    }
    Place(item, position);
}

static PathNode* PathNodeOf(const PathState* path, const PathTrapezoid* trapezoid) {
    return path->searchNodes[trapezoid->id];
}

// The distance from the goal to o's nearer horizontal edge, a little less when the goal lies in
// o's band of y.
static float PathHeuristic(const PathTrapezoid& o, const Vector2& goal) {
    float upper = PathDistSq(goal, {std::clamp(goal.x, o.upperLeftX, o.upperRightX), o.yHigh});
    float lower = PathDistSq(goal, {std::clamp(goal.x, o.lowerLeftX, o.lowerRightX), o.yLow});
    float h = std::min(PathFastSqrt(lower), PathFastSqrt(upper));
    if (o.yLow <= goal.y && goal.y <= o.yHigh)
        h -= 0.01f;
    return h;
}

// Offers a trapezoid a route through from. The cost g adds the straight distance between the two
// crossing points, and a new or better route puts the node on the open list.
static void PathRelax(CPathSearch* search, PathNode* from, const PathRecord& crossing) {
    PathState* path = search->path;
    float dx = crossing.x - from->point.x, dy = crossing.y - from->point.y;
    float g = from->g + PathFastSqrt(dx * dx + dy * dy);
    // Negated so that a NaN length is dropped as well; a length equal to the limit is too long.
    if (!(g < search->limit))
        return;
    float f = g + PathHeuristic(*crossing.trapezoid, {search->goal.x, search->goal.y});
    PathNode*& slot = path->searchNodes[crossing.trapezoid->id];
    PathNode* node = slot;
    if (!node) {
        node = new (path->nodePool.Alloc(sizeof(PathNode), "IPath::PathNode")) PathNode{};
        slot = node;
        path->nodes.Add(node);
    } else {
        // The heuristic depends on the trapezoid and the goal alone, so comparing f here amounts
        // to comparing g. An equal f replaces the earlier route.
        if (node->f < f)
            return;   // already reached by a shorter route
        // The node comes out before f changes, as the heap entry carries its own copy of f. It is
        // still in the list: both callers pass over closed nodes.
        path->openList.Remove(node);
        node->closed = 0;
    }
    node->g = g;
    node->f = f;
    node->parent = from;
    node->point = crossing;
    path->openList.Add(node);
}

// Enters a neighbour across a shared horizontal edge. The window is the overlap of the two edges:
// 0 to 100 against 40 to 200 leaves 40 to 100.
static void PathExpandHorizontal(CPathSearch* search, PathNode* node, PathTrapezoid* o,
                                 bool upper) {
    if (!o)
        return;
    PathNode* other = PathNodeOf(search->path, o);
    if (other && other->closed)
        return;
    const PathTrapezoid& m = *node->point.trapezoid;
    float y, left, right;
    if (upper) {
        y = m.yHigh;
        left = std::max(m.upperLeftX, o->lowerLeftX);
        right = std::min(m.upperRightX, o->lowerRightX);
    } else {
        y = m.yLow;
        left = std::max(m.lowerLeftX, o->upperLeftX);
        right = std::min(m.lowerRightX, o->upperRightX);
    }
    const PathRecord& p = node->point;
    const PathRecord& g = search->goal;
    auto clamp = [&](float x) { return std::max(left, std::min(x, right)); };
    float t = -1.0f;
    float x = 0.0f;
    // t tells how far along the line from p to the goal the height y is met; a negative t means
    // the goal lies the other way.
    if (g.y != p.y) {
        t = (y - p.y) * PathFastRecip(g.y - p.y);
        if (t >= 0.0f)
            x = clamp(p.x + t * (g.x - p.x));
    }
    // With no usable meeting point the crossing stays near p and leans a tenth toward the goal: a
    // window of 0 to 100, p.x 20 and goal x 400 give 10 + 18 = 28.
    if (t < 0.0f || g.y == p.y)
        x = 0.1f * clamp(g.x) + 0.9f * clamp(p.x);
    PathRelax(search, node, {x, y, p.map, o});
}

// A portal's pair is its counterpart in the other path map, and pair.refs are the trapezoids
// there; those whose side overlaps this one in y are offered a crossing.
static void PathExpandPortal(CPathSearch* search, PathNode* node, bool left) {
    PathState* path = search->path;
    const PathTrapezoid& m = *node->point.trapezoid;
    uint16_t index = left ? m.portalLeft : m.portalRight;
    const PathMap* map = PathMapOf(path, node->point.map);
    if (!map || index >= map->portalCount)
        return;
    const PathPortal& portal = map->portals[index];
    if ((portal.sides & PATH_PORTAL_CLOSED) || !portal.pair)
        return;
    if (portal.otherMap < path->mapFlags.Count() &&
        (path->mapFlags[portal.otherMap] & PATH_MAP_DISABLED))
        return;
    const PathPortal& pair = *portal.pair;
    const Vector2 p = {node->point.x, node->point.y};
    const Vector2 g = {search->goal.x, search->goal.y};
    for (uint32_t i = 0; i < pair.refCount; ++i) {
        PathTrapezoid* o = pair.refs[i];
        PathNode* other = PathNodeOf(path, o);
        if (other && other->closed)
            continue;
        Vector2 upper, lower;
        float mUpperX = left ? m.upperLeftX : m.upperRightX;
        float mLowerX = left ? m.lowerLeftX : m.lowerRightX;
        float oUpperX = left ? o->upperRightX : o->upperLeftX;
        float oLowerX = left ? o->lowerRightX : o->lowerLeftX;
        // The window runs from the lower of the two tops to the higher of the two bottoms, with x
        // taken from whichever trapezoid supplies that end: heights 0 to 100 against 40 to 160
        // leave 40 to 100.
        upper = m.yHigh < o->yHigh ? Vector2{mUpperX, m.yHigh} : Vector2{oUpperX, o->yHigh};
        lower = m.yLow > o->yLow ? Vector2{mLowerX, m.yLow} : Vector2{oLowerX, o->yLow};
        if (lower.y > upper.y)
            continue;
        const Vector2 window = {lower.x - upper.x, lower.y - upper.y};
        Vector2 crossing;
        float tRay, t;
        // t measures the window from its upper end. A line that passes below the window is pulled
        // to the lower end; one that passes above it, or runs parallel, takes the weighted
        // projection instead.
        if (MathIntersectLines2d(upper, window, p, {g.x - p.x, g.y - p.y}, &t, &tRay) &&
            t >= 0.0f) {
            t = std::min(t, 1.0f);
            crossing = {upper.x + t * window.x, upper.y + t * window.y};
        } else {
            float recip = PathFastRecip(window.x * window.x + window.y * window.y);
            auto project = [&](const Vector2& q) {
                float u = ((q.x - upper.x) * window.x + (q.y - upper.y) * window.y) * recip;
                return std::clamp(u, 0.0f, 1.0f);
            };
            float u = 0.9f * project(p) + 0.1f * project(g);
            crossing = {upper.x + u * window.x, upper.y + u * window.y};
        }
        PathRelax(search, node, {crossing.x, crossing.y, pair.map, o});
    }
}

// ---- The funnel ----

namespace {

// A possible next apex. The count lets MoveApex write the crossings that come before the corner
// and drop the later ones.
struct CPathCorner {
    PathRecord point;
    uint32_t crossings;   // pending crossings when it was set
};

// Keeps the wedge between a left and a right corner seen from the apex. Windows narrow it until
// the two sides cross; then a corner becomes the new apex and is written out. The chain must have
// been reversed beforehand, so that parent leads toward the goal.
class CPathFunnel {
public:
    CPathFunnel(PathState* path, const PathRecord& start, const PathRecord& goal, uint32_t maxCount,
                PathPoint* out)
        : m_path(path), m_goal(goal), m_start(start), m_out(out), m_maxCount(maxCount) {
        m_apex = start;
        m_left = m_right = {start, 0};
        m_map = start.map;
    }
    // Follows the chain from the start node; the points emitted so far stay when it ends early.
    void Run(PathNode* startNode, PathNode* goalNode);
    uint32_t Count() const { return m_count; }

private:
    // ADVANCE goes on to the next window, RESTART goes back to the node of the new apex's
    // trapezoid, AGAIN retries the same window from the new apex, DONE ends the walk.
    enum Result { ADVANCE, RESTART, AGAIN, DONE };
    Result Step(const Vector2& left, const Vector2& right, PathTrapezoid* o);
    Result Final();
    Result MoveApex(const CPathCorner& corner, bool restart);
    void Emit(const PathRecord& point);
    void Output(float x, float y, uint32_t map, PathTrapezoid* trapezoid);
    bool Window(PathNode* f, PathNode* next, Vector2* left, Vector2* right);

    PathState* m_path;
    PathRecord m_goal;
    PathRecord m_start;
    PathPoint* m_out;
    uint32_t m_maxCount;
    uint32_t m_count = 0;
    PathRecord m_apex;
    CPathCorner m_left, m_right;
    // Zero means not set: PathCrossTolerant then gives 0, so both sides of the next window are
    // accepted whatever their direction.
    Vector2 m_leftVector = {0, 0}, m_rightVector = {0, 0};
    uint32_t m_map;
    float m_lastX = INFINITY, m_lastY = INFINITY;
    uint32_t m_lastMap = PATH_NO_INDEX;
    PathTrapezoid* m_restart = nullptr;
};

}   // namespace

static bool PathSamePlace(const PathRecord& a, const PathRecord& b) {
    return a.x == b.x && a.y == b.y;
}

// 0 for a zero vector, or a cross product within the tolerance of parallel.
static float PathCrossTolerant(const Vector2& a, const Vector2& b) {
    if ((a.x == 0.0f && a.y == 0.0f) || (b.x == 0.0f && b.y == 0.0f))
        return 0.0f;
    // Positive when b points to the left of a. Products under 1 are judged again by the sine of
    // the angle: (10,0) with (50,0.05) gives 0.5 but a sine near 0.001, so 0; (0.5,0) with (0,0.5)
    // gives 0.25 and a sine of 1, so 0.25.
    float cross = a.x * b.y - b.x * a.y;
    float size = std::fabs(cross);
    if (size < 0.01f)
        return 0.0f;
    if (size < 1.0f) {
        float la = std::sqrt(a.x * a.x + a.y * a.y), lb = std::sqrt(b.x * b.x + b.y * b.y);
        float unit = (a.x / la) * (b.y / lb) - (b.x / lb) * (a.y / la);
        if (std::fabs(unit) <= 0.01f)
            return 0.0f;
    }
    return cross;
}

void CPathFunnel::Output(float x, float y, uint32_t map, PathTrapezoid* trapezoid) {
    if (x == m_lastX && y == m_lastY && map == m_lastMap)
        return;
    m_lastX = x;
    m_lastY = y;
    m_lastMap = map;
    // A full array drops further points without an error, so the caller gets the beginning of the
    // route.
    if (m_count == m_maxCount)
        return;
    PathPoint point = PathRecordToPoint({x, y, map, trapezoid});
    if (m_count && m_out[m_count - 1].x == x && m_out[m_count - 1].y == y)
        m_out[m_count - 1] = point;   // the same place entered in another path map
    else
        m_out[m_count++] = point;
}

// Writes the leg from the apex to target: Output first gets a point for each pending portal
// crossing, in the order met, then target itself.
void CPathFunnel::Emit(const PathRecord& target) {
    for (const PathCrossing& crossing : m_path->crossings) {
        Vector2 at = crossing.start;
        float tRay, u;
        if ((crossing.direction.x != 0.0f || crossing.direction.y != 0.0f) &&
            MathIntersectLines2d({m_apex.x, m_apex.y}, {target.x - m_apex.x, target.y - m_apex.y},
                                 crossing.start, crossing.direction, &tRay, &u)) {
            // More than 0.01 past the lower end, that end is used; from -0.01 to 1.01 the meeting
            // point itself is. Further above the window the point stays at the upper end set
            // before.
            if (u > 1.01f)
                at = {crossing.start.x + crossing.direction.x,
                      crossing.start.y + crossing.direction.y};
            else if (u >= -0.01f)
                at = {crossing.start.x + u * crossing.direction.x,
                      crossing.start.y + u * crossing.direction.y};
        }
        Output(at.x, at.y, crossing.map, crossing.trapezoid);
    }
    Output(target.x, target.y, target.map, target.trapezoid);
    m_path->crossings.SetCount(0);
}

CPathFunnel::Result CPathFunnel::MoveApex(const CPathCorner& chosen, bool restart) {
    // A copy is needed because chosen refers to m_left or m_right, which are overwritten below.
    CPathCorner corner = chosen;
    // Crossings found after the corner was set belong to the route beyond it, so they are cut off
    // before Emit writes the rest.
    m_path->crossings.SetCount(std::min(corner.crossings, m_path->crossings.Count()));
    Emit(corner.point);
    m_apex = corner.point;
    m_map = corner.point.map;
    m_leftVector = m_rightVector = {0, 0};
    m_left = m_right = {corner.point, 0};
    m_restart = corner.point.trapezoid;
    return restart ? RESTART : AGAIN;
}

CPathFunnel::Result CPathFunnel::Step(const Vector2& left, const Vector2& right, PathTrapezoid* o) {
    // Window has already added this window's own crossing, so a corner set here counts it.
    const uint32_t pending = m_path->crossings.Count();
    CPathCorner candidateLeft = m_left, candidateRight = m_right;
    const Vector2 toLeft = {left.x - m_apex.x, left.y - m_apex.y};
    const Vector2 toRight = {right.x - m_apex.x, right.y - m_apex.y};
    // A side moves when the window's new end lies on or inside the old side; an end that would
    // widen the funnel leaves the old corner in place.
    bool leftMoved = PathCrossTolerant(toLeft, m_leftVector) >= 0.0f;
    bool rightMoved = PathCrossTolerant(toRight, m_rightVector) <= 0.0f;
    if (leftMoved)
        candidateLeft = {{left.x, left.y, m_map, o}, pending};
    if (rightMoved)
        candidateRight = {{right.x, right.y, m_map, o}, pending};
    const Vector2 candidateLeftVector = {candidateLeft.point.x - m_apex.x,
                                         candidateLeft.point.y - m_apex.y};
    const Vector2 candidateRightVector = {candidateRight.point.x - m_apex.x,
                                          candidateRight.point.y - m_apex.y};
    bool leftZero = m_leftVector.x == 0.0f && m_leftVector.y == 0.0f;
    // The funnel is closed when the right side points to the left of the left side: (10,0) for
    // left and (10,5) for right give 50.
    if (!leftZero && PathCrossTolerant(candidateLeftVector, candidateRightVector) > 0.0f) {
        // The funnel has closed: its apex moves to a corner.
        if (PathSamePlace(candidateLeft.point, m_left.point))
            return MoveApex(m_left, true);
        // The right corner did not move, so the left side swung across it and the route bends
        // there; the test above is the same for the left corner.
        if (PathSamePlace(candidateRight.point, m_right.point))
            return MoveApex(m_right, true);
        // Both sides moved and crossed at once. The old corner on the side whose new end is nearer
        // is taken, and the same window is tried again.
        float leftDistSq =
            PathDistSq({candidateLeft.point.x, candidateLeft.point.y}, {m_apex.x, m_apex.y});
        float rightDistSq =
            PathDistSq({candidateRight.point.x, candidateRight.point.y}, {m_apex.x, m_apex.y});
        return MoveApex(rightDistSq > leftDistSq ? m_left : m_right, false);
    }
    // Nothing is stored until closing is ruled out, since MoveApex needs the old corners.
    m_left = candidateLeft;
    m_right = candidateRight;
    m_leftVector = candidateLeftVector;
    m_rightVector = candidateRightVector;
    return ADVANCE;
}

CPathFunnel::Result CPathFunnel::Final() {
    const Vector2 toGoal = {m_goal.x - m_apex.x, m_goal.y - m_apex.y};
    // The goal is treated as a window of no width. If it lies left of the left side, or right of
    // the right side, the route must first bend at that corner.
    if (PathCrossTolerant(toGoal, m_leftVector) < 0.0f)
        return MoveApex(m_left, true);
    if (PathCrossTolerant(toGoal, m_rightVector) > 0.0f)
        return MoveApex(m_right, true);
    Emit(m_goal);
    return DONE;
}

// The window from f's trapezoid into next's, its left and right ends as the route sees them; a
// portal window also records the crossing. False when next is no neighbour of f.
bool CPathFunnel::Window(PathNode* f, PathNode* next, Vector2* left, Vector2* right) {
    const PathTrapezoid& m = *f->point.trapezoid;
    PathTrapezoid* o = next->point.trapezoid;
    // Going up, the route's left is the smaller x; going down it is the larger one, so the ends
    // swap below.
    if (o == m.above[0] || o == m.above[1]) {
        *left = {std::max(m.upperLeftX, o->lowerLeftX), m.yHigh};
        *right = {std::min(m.upperRightX, o->lowerRightX), m.yHigh};
        return true;
    }
    if (o == m.below[0] || o == m.below[1]) {
        *left = {std::min(m.lowerRightX, o->upperRightX), m.yLow};
        *right = {std::max(m.lowerLeftX, o->upperLeftX), m.yLow};
        return true;
    }
    const PathMap* map = PathMapOf(m_path, f->point.map);
    if (!map)
        return false;
    for (bool rightSide : {true, false}) {
        uint16_t index = rightSide ? m.portalRight : m.portalLeft;
        if (index >= map->portalCount || !map->portals[index].pair)
            continue;
        const PathPortal& portal = map->portals[index];
        const PathPortal& pair = *portal.pair;
        if (std::find(pair.refs, pair.refs + pair.refCount, o) == pair.refs + pair.refCount)
            continue;
        float mUpperX = rightSide ? m.upperRightX : m.upperLeftX;
        float mLowerX = rightSide ? m.lowerRightX : m.lowerLeftX;
        float oUpperX = rightSide ? o->upperLeftX : o->upperRightX;
        float oLowerX = rightSide ? o->lowerLeftX : o->lowerRightX;
        // The same window as PathExpandPortal builds. Leaving to the right, its upper end is on
        // the route's left hand; leaving to the left, its lower end is.
        Vector2 upper = m.yHigh < o->yHigh ? Vector2{mUpperX, m.yHigh} : Vector2{oUpperX, o->yHigh};
        Vector2 lower = o->yLow < m.yLow ? Vector2{mLowerX, m.yLow} : Vector2{oLowerX, o->yLow};
        // The map and the crossing are recorded before Step runs, which stamps new corners with
        // m_map and the number of crossings.
        m_map = portal.otherMap;
        m_path->crossings.Add({upper, {lower.x - upper.x, lower.y - upper.y}, m_map, o});
        *left = rightSide ? upper : lower;
        *right = rightSide ? lower : upper;
        return true;
    }
    return false;
}

void CPathFunnel::Run(PathNode* startNode, PathNode* goalNode) {
    PathNode* f = startNode;
    for (uint32_t steps = 0;; ++steps) {
        if (steps == PATH_FUNNEL_STEPS) {
            if (PathMayLog())
                LogMsg(1, "PathFind: map=%d (0x%x,0x%x,%d) (0x%08x,0x%08x,%d)", MapGetId(),
                       std::bit_cast<uint32_t>(m_start.x), std::bit_cast<uint32_t>(m_start.y),
                       m_start.map, std::bit_cast<uint32_t>(m_goal.x),
                       std::bit_cast<uint32_t>(m_goal.y), m_goal.map);
            return;
        }
        Result result;
        if (f == goalNode || !f->parent) {
            result = Final();
        } else {
            Vector2 left, right;
            if (!Window(f, f->parent, &left, &right)) {
                if (PathMayLog())
                    LogMsg(1, "Next pathing trapezoid not found");
                return;
            }
            result = Step(left, right, f->parent->point.trapezoid);
            if (result == ADVANCE)
                f = f->parent;
        }
        if (result == DONE)
            return;
        if (result == RESTART) {
            // Emit has emptied the crossings, and the walk from this node collects them afresh.
            f = PathNodeOf(m_path, m_restart);
            if (!f)
                return;   // a corner off the route: only a damaged map gives one
        }
    }
}

// ---- The query ----

static void PathSearchCleanUp(PathState* path) {
    path->openList.Clear();
    path->searchExpanded = 0;
    for (PathNode* node : path->nodes) {
        path->searchExpanded += node->closed;
        path->searchNodes[node->point.trapezoid->id] = nullptr;
        node->~PathNode();
        path->nodePool.Free(node, sizeof(PathNode));
    }
    path->nodes.SetCount(0);
    path->expanded.SetCount(0);
    path->crossings.SetCount(0);
}

// Turns the parent chain ending at `last` around: each node's parent becomes its successor.
static void PathReverseChain(PathNode* last) {
    // A chain of goal, B, start becomes start, B, goal, and the former end gets a null parent.
    // Nodes off the chain keep the parents they had.
    PathNode* next = nullptr;
    for (PathNode* node = last; node;) {
        PathNode* parent = node->parent;
        node->parent = next;
        next = node;
        node = parent;
    }
}

// Gives no points when the start is not within the buffer of a trapezoid. If both ends share a
// trapezoid the answer is the goal alone; otherwise a search runs, and when it finds no trapezoid
// covering the goal, PathDir is called to fill the result.
void PathFind(PathState* path, const PathPoint& start, const PathPoint& goal, float limit,
              uint32_t maxCount, uint32_t* pathCount, PathPoint* pathArray) {
    ASSERT_TEXT(pathCount, "pathCount");
    ASSERT_TEXT(pathArray, "pathArray");
    ASSERT_TEXT(maxCount, "maxCount");
    *pathCount = 0;
    const PathRecord startPoint = {start.x, start.y, start.plane, nullptr};
    // The start keeps its own coordinates even when it lies just outside, unlike the goal, which
    // is moved into its trapezoid.
    PathTrapezoid* s = FindBufferTrapezoid(path, startPoint);
    if (!s)
        return;
    const PathRecord startRecord = {start.x, start.y, start.plane, s};
    CPathSearch search = {path, {}, limit};
    // The result may go unchecked: a goal not found has a null trapezoid, which equals neither s
    // nor a popped trapezoid, so the search runs until the open list is empty.
    PathLocateRecord(path, {goal.x, goal.y, goal.plane, nullptr}, &search.goal);
    if (s == search.goal.trapezoid) {
        pathArray[0] = PathRecordToPoint(search.goal);
        *pathCount = 1;
        return;
    }
    // The table only grows. New slots are nulled here; older ones were nulled by the last
    // clean-up.
    if (path->searchNodes.Count() < path->staticData->totalTrapezoidCount) {
        uint32_t old = path->searchNodes.Count();
        path->searchNodes.SetCount(path->staticData->totalTrapezoidCount);
        for (uint32_t i = old; i < path->searchNodes.Count(); ++i)
            path->searchNodes[i] = nullptr;
    }

    PathNode* first = new (path->nodePool.Alloc(sizeof(PathNode), "IPath::PathNode")) PathNode{};
    first->point = startRecord;
    first->f = 0.0f;
    path->searchNodes[s->id] = first;
    path->nodes.Add(first);
    path->openList.Add(first);

    const Vector2 g = {search.goal.x, search.goal.y};
    PathNode* reached = nullptr;
    while (path->openList.Count()) {
        PathNode* n = path->openList.Pop();
        n->closed = 1;
        PathTrapezoid* m = n->point.trapezoid;
        // Tested when the node is popped rather than when first reached, so a shorter crossing
        // into the goal's trapezoid can still replace the first.
        if (m == search.goal.trapezoid) {
            reached = n;
            break;
        }
        path->expanded.Add(m);
        PathExpandHorizontal(&search, n, m->above[0], true);
        PathExpandHorizontal(&search, n, m->above[1], true);
        PathExpandHorizontal(&search, n, m->below[0], false);
        PathExpandHorizontal(&search, n, m->below[1], false);
        // Most trapezoids touch no portal.
        if (m->portalLeft != PATH_NO_PORTAL)
            PathExpandPortal(&search, n, true);
        if (m->portalRight != PATH_NO_PORTAL)
            PathExpandPortal(&search, n, false);
    }

    // Only a search that misses the goal's trapezoid needs the one nearest the goal it took.
    PathTrapezoid* closest = nullptr;
    if (!reached) {
        float closestDistSq = INFINITY;
        for (PathTrapezoid* m : path->expanded) {
            float distSq = PathTrapezoidDistSq(*m, g);
            if (distSq < closestDistSq) {
                closestDistSq = distSq;
                closest = m;
            }
        }
    }
    if (reached) {
        PathReverseChain(reached);
        CPathFunnel funnel(path, startRecord, search.goal, maxCount, pathArray);
        funnel.Run(first, reached);
        *pathCount = funnel.Count();
    } else if (closest && PathTrapezoidHolds(*closest, g)) {
        // Another trapezoid covers the goal's position, as one from a different path map can. The
        // route ends there and takes that trapezoid's map.
        PathNode* last = PathNodeOf(path, closest);
        PathReverseChain(last);
        const PathRecord goalRecord = {g.x, g.y, last->point.map, closest};
        CPathFunnel funnel(path, startRecord, goalRecord, maxCount, pathArray);
        funnel.Run(first, last);
        *pathCount = funnel.Count();
    } else {
        // PathDir gets the same state, so the workspace is emptied first. The direction is a unit
        // vector toward the goal as passed in: an offset of (300,400) becomes about (0.6,0.8).
        PathSearchCleanUp(path);
        float dx = goal.x - start.x, dy = goal.y - start.y;
        float scale = PathFastRecipSqrt(dx * dx + dy * dy);
        PathDir(path, PathRecordToPoint(startRecord), {dx * scale, dy * scale}, limit, 1, maxCount,
                pathCount, pathArray);
        return;
    }
    PathSearchCleanUp(path);
}
