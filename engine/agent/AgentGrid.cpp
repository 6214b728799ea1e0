// The cell grid of agent presence and the contact events built on it: no scan tests all pairs,
// each enumerates the cells of one agent's rectangle, and each agent predicts its next cell
// crossing, obstacle contact and agent contact as timer events (capped at 60 s ahead).
#include <algorithm>
#include <bit>
#include <cmath>

#include "base/rtl/Assert.h"
#include "engine/agent/AgentInt.h"
#include "engine/map/Map.h"

// Rectangles are half-open, so equal corners cover no cell. Filing an agent with this one takes it
// out of a layer.
constexpr AgentCellRect AGENT_EMPTY_RECT = {0, 0, 0, 0};

// ---- Map queries ----
static PathPoint AgentToPath(const AgentPoint& point) {
    return {point.x, point.y, uint32_t(point.plane), 0};
}

// Without a map no point is contained, whereas the other map queries here treat a missing map as
// open ground. DetourPoint therefore finds no detour until a map exists.
bool AgentMapContains(const AgentPoint& point) {
    return MapIsCreated() && MapPathContainsPoint(AgentToPath(point));
}

// Result in seconds until a circle of the given radius, moving at velocity, meets an obstacle.
// AGENT_INF with zeroed outputs means that there is no map to hit.
float AgentMapTimeToObstacle(const AgentPoint& point, const float velocity[2], float radius,
                             const RectF& box, float* centerX, float* centerY,
                             float* obstacleRadius) {
    *centerX = *centerY = *obstacleRadius = 0;
    if (!MapIsCreated())
        return AGENT_INF;
    Vector3 center = {0, 0, 0};
    const float seconds = MapFindObstacle(AgentToPath(point), Vector2{velocity[0], velocity[1]},
                                          radius, box, &center, obstacleRadius);
    *centerX = center.x;
    *centerY = center.y;
    ASSERT_TEXT(seconds >= 0, "timeToEvent >= 0");
    return seconds;
}

// Without a map this is the plain straight-line distance; limit and flag then have no effect.
float AgentMapPathDistance(const AgentPoint& a, const AgentPoint& b, float limit, uint32_t flag) {
    if (!MapIsCreated())
        return std::hypot(a.x - b.x, a.y - b.y);
    return MapPathDistance(AgentToPath(a), AgentToPath(b), limit, flag);
}

// Yields only the first waypoint of the path, or the goal itself when there is no map. When no
// path is found, first is left untouched, so callers must check the result before reading it.
bool AgentMapHasPath(const AgentPoint& from, const AgentPoint& to, AgentPoint* first) {
    if (!MapIsCreated()) {
        *first = to;
        return true;
    }
    PathPoint points[4];
    uint32_t count = 0;
    MapFindPath(AgentToPath(from), AgentToPath(to), 300, 4, &count, points);
    if (!count)
        return false;
    *first = {points[0].x, points[0].y, int32_t(points[0].plane), 0};
    return true;
}

// DetourPoint uses this to refuse a side step whose trace returns a point on a plane other than
// the start's.
static bool AgentMapTraceStaysOnPlane(const AgentPoint& from, const AgentPoint& to) {
    if (!MapIsCreated())
        return true;
    const float direction[2] = {to.x - from.x, to.y - from.y};
    PathPoint points[4];
    uint32_t count = 0;
    MapTracePath(AgentToPath(from), direction, 1, 4, &count, points);
    for (uint32_t i = 0; i < count; ++i) {
        if (int32_t(points[i].plane) != from.plane)
            return false;
    }
    return true;
}

// ---- Cell grid ----
static AgentCellRect AgentCircleRect(float x, float y, float r) {
    // Clamped while still a float, because converting a value outside the int8_t range is
    // undefined.
    auto cell = [](float v) { return int8_t(std::fmin(std::fmax(v, -128.0f), 127.0f)); };
    // The low edge rounds outwards even on an exact border, and the high edge is exclusive. In
    // cell units a circle from 2.0 to 3.0 gives 1 to 4, so cells 1, 2 and 3; one from 2.3 to 2.6
    // gives 2 to 3, cell 2 alone. A circle that just touches a border is thus filed on both sides
    // of it.
    return {cell(std::ceil((x - r) / AGENT_CELL_SIZE) - 1),
            cell(std::ceil((y - r) / AGENT_CELL_SIZE) - 1),
            cell(std::floor((x + r) / AGENT_CELL_SIZE) + 1),
            cell(std::floor((y + r) / AGENT_CELL_SIZE) + 1)};
}

void AgentCellGrid::SetDims(const AgentCellRect& rect) {
    ASSERT_TEXT(rect.x1 >= rect.x0, "rect.x1 >= rect.x0");
    ASSERT_TEXT(rect.y1 >= rect.y0, "rect.y1 >= rect.y0");
    m_dims = rect;
    // The cells' indices change with the dims: every agent files itself again when its cells are
    // next recomputed.
    const size_t count = size_t(rect.y1 - rect.y0) * size_t(rect.x1 - rect.x0);
    for (auto& layer : m_cells) {
        // Clearing before the resize empties each cell; a resize alone would keep old id sets
        // under indices that now mean other cells.
        layer.clear();
        layer.resize(count);
    }
}

// Both corners are clamped to the same range, so their order survives and a rectangle wholly
// outside collapses to no cells: with dims 0 to 10, 12 to 15 becomes 10 to 10.
AgentCellRect AgentCellGrid::Clamp(AgentCellRect rect) const {
    ASSERT_TEXT(rect.x1 >= rect.x0, "rect->x1 >= rect->x0");
    ASSERT_TEXT(rect.y1 >= rect.y0, "rect->y1 >= rect->y0");
    rect.x0 = std::clamp(rect.x0, m_dims.x0, m_dims.x1);
    rect.x1 = std::clamp(rect.x1, m_dims.x0, m_dims.x1);
    rect.y0 = std::clamp(rect.y0, m_dims.y0, m_dims.y1);
    rect.y1 = std::clamp(rect.y1, m_dims.y0, m_dims.y1);
    return rect;
}

// Takes the agent out of the cells it was filed in and files it in the new ones. stored must be
// the rectangle last written for this agent and layer, as it is the sole record of where its bits
// are. Returns whether the filing changed.
bool AgentCellGrid::Move(uint32_t layer, uint32_t agent, AgentCellRect* stored,
                         AgentCellRect rect) {
    ASSERT_TEXT(layer < 2, "link < LINKS");
    rect = Clamp(rect);
    // Compared after clamping, since stored holds a clamped rectangle too; movement beyond the
    // edge of the dims then costs nothing.
    if (rect == *stored)
        return false;
    const int32_t width = m_dims.x1 - m_dims.x0;
    // A cell is a bit set indexed by agent id: agent 70 is bit 6 of word 2.
    const uint32_t word = agent >> 5, bit = 1u << (agent & 31);
    // The dims may have changed since this rectangle was stored, so it is clamped again to keep
    // the indices below within the table.
    const AgentCellRect old = Clamp(*stored);
    for (int32_t y = old.y0; y < old.y1; ++y) {
        for (int32_t x = old.x0; x < old.x1; ++x) {
            std::vector<uint32_t>& cell = m_cells[layer][(y - m_dims.y0) * width + (x - m_dims.x0)];
            // The cell may be shorter than the agent's word, for instance after SetDims emptied
            // it.
            if (word < cell.size())
                cell[word] &= ~bit;
            // Trailing zero words are dropped so that a cell is no longer than its highest id
            // needs, which also bounds the work of Enumerate.
            while (!cell.empty() && !cell.back())
                cell.pop_back();
        }
    }
    for (int32_t y = rect.y0; y < rect.y1; ++y) {
        for (int32_t x = rect.x0; x < rect.x1; ++x) {
            std::vector<uint32_t>& cell = m_cells[layer][(y - m_dims.y0) * width + (x - m_dims.x0)];
            if (cell.size() <= word)
                cell.resize(word + 1, 0);
            cell[word] |= bit;
        }
    }
    *stored = rect;
    return true;
}

// Collects the ids of all cells under rect into one set. The union lists an agent once however
// many cells it spans. The answer is only as fine as the cells and can include the asking agent,
// so callers skip themselves and test real distances.
void AgentCellGrid::Enumerate(std::vector<uint32_t>* result, uint32_t layer,
                              AgentCellRect rect) const {
    ASSERT_TEXT(layer < 2, "link < LINKS");
    result->clear();
    rect = Clamp(rect);
    const int32_t width = m_dims.x1 - m_dims.x0;
    for (int32_t y = rect.y0; y < rect.y1; ++y) {
        for (int32_t x = rect.x0; x < rect.x1; ++x) {
            const std::vector<uint32_t>& cell =
                m_cells[layer][(y - m_dims.y0) * width + (x - m_dims.x0)];
            if (result->size() < cell.size())
                result->resize(cell.size(), 0);
            for (size_t i = 0; i < cell.size(); ++i)
                (*result)[i] |= cell[i];
        }
    }
}

// A scratch id set of the context for the length of one scan.
class CAgentScratch {
public:
    // Scans nest: RadiusEvents can reach FreePath through DetourPoint while its own set is still
    // being walked, so each depth gets a set of its own. m_set is held while deeper scans may
    // append, so scratchSets has to keep its elements in place as it grows.
    CAgentScratch() : m_context(AgentCtx()) {
        if (m_context.scratchDepth == m_context.scratchSets.size())
            m_context.scratchSets.emplace_back();
        m_set = &m_context.scratchSets[m_context.scratchDepth++];
    }
    ~CAgentScratch() {
        // Clearing keeps the vector's capacity for the next scan at this depth. Scopes must end in
        // reverse order of their start, which holds for locals.
        m_set->clear();
        --m_context.scratchDepth;
    }
    // A copy would lower the depth twice and hand a set still in use to another scan.
    CAgentScratch(const CAgentScratch&) = delete;
    CAgentScratch& operator=(const CAgentScratch&) = delete;
    std::vector<uint32_t>& Set() { return *m_set; }

private:
    AgentContext& m_context;
    std::vector<uint32_t>* m_set;
};

// Calls visit(id) for every id of the set, lowest first; visit returns true to restart.
template <typename F>
static void AgentForEachId(const std::vector<uint32_t>& set, F visit) {
// A restart walks the whole set again, so a visitor may return true only after a change that
// cannot recur without end.
restart:
    for (size_t i = 0; i < set.size(); ++i) {
        // bits &= bits - 1 drops the lowest set bit. Word 1 holding binary 1010 visits 33, then
        // 35.
        for (uint32_t bits = set[i]; bits; bits &= bits - 1) {
            if (visit(uint32_t(i * 32 + uint32_t(std::countr_zero(bits)))))
                goto restart;
        }
    }
}

// ---- Contacts ----
static float AgentCombinedRadiusSq(const Agent* a, const Agent* b) {
    // Agents of different definitions touch at the sum of their bounding radii, with no spacing
    // added.
    if (a->m_agentDef != b->m_agentDef) {
        const float r = a->m_boundingRadius + b->m_boundingRadius;
        return r * r;
    }
    // Team mates of one definition use the smaller team radius, unless one of them is the other's
    // target; then the ordinary distance applies. A zero token means no team.
    if (a->m_teamToken && a->m_teamToken == b->m_teamToken && a->m_targetAgent != b->m_agent &&
        b->m_targetAgent != a->m_agent) {
        const float r = 2 * std::fmin(a->m_teamRadius, b->m_teamRadius);
        return r * r;
    }
    // With a spacing of 56, two agents of radius 12 touch at 80, returned as 6400.
    const float r =
        a->m_boundingRadius + b->m_boundingRadius + AgentCtx().def[a->m_agentDef].spacing;
    return r * r;
}

// Solves |d + v*t|^2 = r2 for the earlier root, the moment of entry. d2 and v2 are squared
// lengths, dot is d*v, and the pair must not overlap yet. With d = (100, 0), v = (-10, 0) and a
// contact distance of 20: c = 9600, disc = 40000, t = (1000 - 200) / 100 = 8 s.
static float AgentTimeToContact(float d2, float v2, float dot, float r2) {
    if (v2 == 0)
        return AGENT_INF;
    const float c = d2 - r2;
    ASSERT_TEXT(c >= 0, "c >= 0");
    const float disc = dot * dot - v2 * c;
    // The paths miss each other or merely graze.
    if (disc <= 0)
        return AGENT_INF;
    const float t = (-dot - std::sqrt(disc)) / v2;
    // A negative root lies in the past: the two are drawing apart.
    return t < 0 ? AGENT_INF : t;
}

// Another agent's position inside a scan; past its stop time it stands at its segment point.
static AgentPoint AgentScanPosition(const Agent* q, uint32_t t) {
    return q->Position(t);
}

// Capped before the conversion, so infinity is never cast to an integer. Rounding up keeps the
// event from firing before contact, and the result stays off 0, which RadiusEvents reads as no
// event.
static uint32_t AgentEventMs(float seconds) {
    return AgentNonZero(uint32_t(std::ceil(std::fmin(seconds * 1000, float(AGENT_EVENT_CAP_MS)))));
}

static void AgentNormalise(float v[2]) {
    float scale = v[0] * v[0] + v[1] * v[1];
    // A zero vector has no direction and stays zero, which avoids a division by zero.
    if (scale == 0)
        return;
    MathFastRecipSqrt(&scale);
    v[0] *= scale;
    v[1] *= scale;
}

// Half the spacing on each side makes the presence radii of two agents of one definition add up to
// their full contact distance, so the grid brings them together by the time they touch.
float Agent::PresenceRadius() const {
    return AgentCtx().def[m_agentDef].spacing * 0.5f + m_boundingRadius;
}

static RectF AgentCellBox(const AgentCellRect& rect) {
    return {rect.x0 * AGENT_CELL_SIZE, rect.y0 * AGENT_CELL_SIZE, rect.x1 * AGENT_CELL_SIZE,
            rect.y1 * AGENT_CELL_SIZE};
}

// Files the agent in both layers for position p, which must be its position at time t, and
// predicts when it will leave its rectangle. Layer 0 holds where agents can be found, layer 1 how
// far they look. Returns whether either filing changed.
bool Agent::RecomputeCells(uint32_t t, const AgentPoint& p) {
    m_timeCellEvent = 0;
    AgentCellGrid& grid = AgentCtx().world[m_world].grid;
    AgentCellRect presence = AGENT_EMPTY_RECT, reach = AGENT_EMPTY_RECT;
    const bool placed = AgentPointIsValid(p) && IsInWorld();
    const float radius = PresenceRadius();
    const bool visible = !(m_flags & AGENT_FLAG_INVISIBLE);
    if (placed) {
        // An invisible agent is left out of the presence layer but keeps its reach, so it still
        // finds others.
        if (visible)
            presence = AgentCircleRect(p.x, p.y, radius);
        reach = AgentCircleRect(p.x, p.y, radius);
    }
    bool changed = grid.Move(0, m_agent, &m_cellRect[0], presence);
    // Move stands on the left of the ||, as the other order would skip filing layer 1 whenever
    // layer 0 had changed.
    changed = grid.Move(1, m_agent, &m_cellRect[1], reach) || changed;
    if (!placed)
        return changed;
    float best = AGENT_INF;
    const float coords[2] = {p.x, p.y};
    for (uint32_t axis = 0; axis < 2; ++axis) {
        const float v = m_velocity[axis];
        if (v == 0)
            continue;
        // The edge that matters is the one the agent moves towards. With that edge at 200, the
        // circle's front at 150 and a speed of 100 per second, the crossing is 500 ms away.
        const int8_t lo = axis ? reach.y0 : reach.x0, hi = axis ? reach.y1 : reach.x1;
        // Presence and reach share the radius in a client, so the reach rectangle answers for
        // both.
        const float distance = v > 0 ? hi * AGENT_CELL_SIZE - (coords[axis] + radius)
                                     : coords[axis] - radius - lo * AGENT_CELL_SIZE;
        best = std::fmin(best, std::fmax(distance, 0.0f) * 1000 / std::fabs(v));
    }
    // The inner AgentNonZero keeps the delay from being zero; the outer one keeps the sum, which
    // may wrap, off the 0 that means no event.
    if (best != AGENT_INF)
        m_timeCellEvent = AgentNonZero(
            t + AgentNonZero(uint32_t(std::ceil(std::fmin(best, float(AGENT_EVENT_CAP_MS))))));
    return changed;
}

// Predicts the next obstacle contact, or deals with one that is due now. Returns true when the
// agent was blocked during the call, so the caller knows that its movement may have changed.
bool Agent::ObstacleCheck(uint32_t t, const AgentPoint& p) {
    bool acted = false;
    // Each pass either ends or stops the agent or takes one of its few detours.
    for (uint32_t pass = 0; pass < AGENT_MAX_DETOURS + 2; ++pass) {
        if ((m_velocity[0] == 0 && m_velocity[1] == 0) || !(m_flags & AGENT_FLAG_SOLID))
            break;
        float cx, cy, obstacleRadius;
        const float seconds =
            AgentMapTimeToObstacle(p, m_velocity, m_boundingRadius, AgentCellBox(m_cellRect[0]),
                                   &cx, &cy, &obstacleRadius);
        // 0x1fffffff marks no obstacle in range and keeps infinity away from lround. Times round
        // to the nearest millisecond, so 0.0004 s counts as contact now and 0.0006 s becomes an
        // event at t + 1.
        const uint32_t c =
            seconds > 536870.9375f ? 0x1fffffff : uint32_t(std::lround(seconds * 1000));
        if (c > 0) {
            m_timeObstacleEvent = c == 0x1fffffff ? 0 : AgentNonZero(t + c);
            return acted;
        }
        acted = true;
        const float o = m_boundingRadius + obstacleRadius;
        const float tx = m_targetPoint.x - cx, ty = m_targetPoint.y - cy;
        // The target lies inside the obstacle's contact circle, so no detour can reach it. With
        // radii 12 and 30, a target 40 from the centre is within 42 and the move ends here.
        if (!(m_flags & AGENT_FLAG_PASS_TARGET_OBSTACLE) && tx * tx + ty * ty < o * o) {
            // Only the client copy tells the owner; the server copy stops silently. The parameter
            // is cleared after the notification that carries it.
            if (m_world == WORLD_CLIENT)
                AgentNotifyRaise(AGENT_NOTIFY_MOVE_BLOCKED, m_agent, 0, m_moveParam);
            m_moveParam = 0;
            PlaceAndStop(p);
            continue;
        }
        if (m_detourCount++ < AGENT_MAX_DETOURS) {
            const AgentPoint detour = DetourPoint(p, cx, cy, o * o);
            if (AgentPointIsValid(detour)) {
                StartSegment(detour, true, false);
                // The position is the same but the new segment has its own velocity, so the cell
                // crossing must be predicted afresh.
                RecomputeCells(t, p);
                continue;
            }
        }
        break;
    }
    m_timeObstacleEvent = 0;
    return acted;
}

// Predicts when this agent, as the mover, will touch another, and handles contacts that exist
// already. Without recalcAll a pending event still ahead is kept as the bound to beat.
// skipApproach drops the early exit for pairs drawing apart, so they are tested too. Returns true
// when the agent stopped or took a detour.
bool Agent::RadiusEvents(uint32_t t, const AgentPoint& p, bool recalcAll, bool skipApproach) {
    AgentContext& context = AgentCtx();
    uint32_t best = 0;
    float bestSeconds = AGENT_INF;
    // The signed difference keeps the comparison right when the time wraps.
    if (!recalcAll && m_timeRadiusEvent && int32_t(m_timeRadiusEvent - t) > 0) {
        best = m_timeRadiusEvent - t;
        bestSeconds = float(best) * 0.001f;
    }
    bool acted = false;
    CAgentScratch scratch;
    std::vector<uint32_t>& found = scratch.Set();
    context.world[m_world].grid.Enumerate(&found, 0, m_cellRect[1]);
    AgentForEachId(found, [&](uint32_t id) {
        if (id == m_agent)
            return false;
        const Agent* q = AgentFind(m_world, id);
        if (!q || (q->m_flags & AGENT_FLAG_INVISIBLE))
            return false;
        // Read again for each id because an earlier visit may have stopped or turned the agent.
        const bool moving = m_velocity[0] != 0 || m_velocity[1] != 0;
        if (!moving || !(m_flags & AGENT_FLAG_SOLID) || !(q->m_flags & AGENT_FLAG_SOLID))
            return false;
        const AgentPoint qp = AgentScanPosition(q, t);
        const float d[2] = {qp.x - p.x, qp.y - p.y};
        const float v[2] = {q->m_velocity[0] - m_velocity[0], q->m_velocity[1] - m_velocity[1]};
        const float dot = d[0] * v[0] + d[1] * v[1];
        // A positive dot means the distance is growing. Coinciding centres give no direction to
        // judge by.
        if ((dot > 0 && !skipApproach) || (d[0] == 0 && d[1] == 0))
            return false;
        float ahead[2] = {m_velocity[0], m_velocity[1]}, toward[2] = {d[0], d[1]};
        AgentNormalise(ahead);
        AgentNormalise(toward);
        // 0.5 is the cosine of 60 degrees: agents further than that off the heading do not block.
        if (ahead[0] * toward[0] + ahead[1] * toward[1] <= 0.5f)
            return false;
        const float r2 = AgentCombinedRadiusSq(q, this);
        const float d2 = d[0] * d[0] + d[1] * d[1];
        if (r2 < d2) {
            const float ts = AgentTimeToContact(d2, v[0] * v[0] + v[1] * v[1], dot, r2);
            if (ts < bestSeconds) {
                bestSeconds = ts;
                best = AgentEventMs(ts);
            }
            return false;
        }
        // The two are in contact now. Touching the target agent is an arrival; anyone else blocks
        // the move unless a detour is still allowed and found.
        uint32_t kind = AGENT_NOTIFY_MOVE_BLOCKED, other = 0;
        if (q->m_agent == m_targetAgent) {
            kind = AGENT_NOTIFY_MOVE_ARRIVED;
            other = q->m_agent;
        } else if ((m_targetPoint.x != m_point.x || m_targetPoint.y != m_point.y) &&
                   m_detourCount++ < AGENT_MAX_DETOURS) {
            const AgentPoint detour = DetourPoint(p, qp.x, qp.y, r2);
            if (AgentPointIsValid(detour)) {
                StartSegment(detour, true, false);
                ObstacleCheck(t, p);
                RecomputeCells(t, p);
                acted = true;
                // Results so far assumed the old velocity, so the scan starts over. Restarts end
                // because each one follows either a counted detour or a stop.
                return true;
            }
        }
        if (m_world == WORLD_CLIENT)
            AgentNotifyRaise(kind, m_agent, other, m_moveParam);
        m_moveParam = 0;
        PlaceAndStop(p);
        acted = true;
        return true;
    });
    m_timeRadiusEvent = best ? AgentNonZero(t + best) : 0;
    return acted;
}

// The mirror of RadiusEvents: this agent has changed, so moving agents whose reach covers it may
// now touch it sooner. It only brings their events forward; each acts on the contact when its own
// timer fires. full lets an invisible agent through as well.
void Agent::NeighbourPredictions(uint32_t t, const AgentPoint& p, bool full, bool skipApproach) {
    if ((m_flags & AGENT_FLAG_INVISIBLE) && !full)
        return;
    if (!AgentPointIsValid(p))
        return;
    CAgentScratch scratch;
    std::vector<uint32_t>& found = scratch.Set();
    AgentCtx().world[m_world].grid.Enumerate(&found, 1, m_cellRect[0]);
    AgentForEachId(found, [&](uint32_t id) {
        if (id == m_agent)
            return false;
        Agent* q = AgentFind(m_world, id);
        if (!q || !q->IsInWorld())
            return false;
        const bool qMoving = q->m_velocity[0] != 0 || q->m_velocity[1] != 0;
        if (!qMoving || !(m_flags & AGENT_FLAG_SOLID) || !(q->m_flags & AGENT_FLAG_SOLID))
            return false;
        const AgentPoint qp = AgentScanPosition(q, t);
        const float d[2] = {p.x - qp.x, p.y - qp.y};
        const float v[2] = {m_velocity[0] - q->m_velocity[0], m_velocity[1] - q->m_velocity[1]};
        const float dot = d[0] * v[0] + d[1] * v[1];
        if ((dot > 0 && !skipApproach) || (d[0] == 0 && d[1] == 0))
            return false;
        const float r2 = AgentCombinedRadiusSq(this, q);
        const float d2 = d[0] * d[0] + d[1] * d[1];
        // Pairs already in contact count as 0 s, which also keeps the precondition of
        // AgentTimeToContact.
        const float ts =
            r2 >= d2 ? 0.0f : AgentTimeToContact(d2, v[0] * v[0] + v[1] * v[1], dot, r2);
        // With no event pending, a finite contact time is enough. An overdue event has negative
        // time left, so nothing here replaces it.
        const bool sooner = q->m_timeRadiusEvent
                                ? ts < float(int32_t(q->m_timeRadiusEvent - t)) * 0.001f
                                : ts != AGENT_INF;
        if (!sooner)
            return false;
        // At least 1 ms ahead, so that the other agent reacts in its own event and not in the
        // middle of this scan.
        q->m_timeRadiusEvent = AgentNonZero(
            t + std::max<uint32_t>(
                    1, uint32_t(std::ceil(std::fmin(ts * 1000, float(AGENT_EVENT_CAP_MS))))));
        q->Reschedule(t);
        return false;
    });
}

// Finds a side step from p around a blocker at (cx, cy) with squared contact distance r2, or the
// invalid position. From (0, 0) towards (100, 0) with a blocker at (30, 5) and r2 = 400: dist is
// -5, offset 20 + 10 - 5 = 25, and the result is (0, -25), which is 30 from the blocker's line, 10
// more than contact needs.
AgentPoint Agent::DetourPoint(const AgentPoint& p, float cx, float cy, float r2) {
    ASSERT_TEXT(AgentPointIsValid(m_targetPoint),
                "m_targetPoint.position != AGENT_INVALID_POSITION");
    const float tx = m_targetPoint.x, ty = m_targetPoint.y;
    if (tx == p.x && ty == p.y)
        return AGENT_INVALID_POSITION;
    // A target inside the blocker's circle cannot be reached by going round it.
    if ((tx - cx) * (tx - cx) + (ty - cy) * (ty - cy) < r2)
        return AGENT_INVALID_POSITION;
    float normal[2] = {ty - p.y, p.x - tx};
    AgentNormalise(normal);
    const float dist = normal[0] * (cx - p.x) + normal[1] * (cy - p.y);
    float radius = r2;
    MathFastSqrt(&radius);
    const float offset = radius + 10 - std::fabs(dist);
    float side[2] = {m_velocity[1], -m_velocity[0]};
    // The sign of dist tells on which side of the line to the target the blocker lies; the step
    // goes to the other side.
    if (dist >= 0) {
        side[0] = -m_velocity[1];
        side[1] = m_velocity[0];
    }
    AgentNormalise(side);
    const AgentPoint candidate = {p.x + offset * side[0], p.y + offset * side[1], p.plane, 0};
    if (!AgentInsideWorld(candidate.x, candidate.y) || !AgentMapContains(candidate) ||
        !FreePath(p, candidate) || !AgentMapTraceStaysOnPlane(p, candidate))
        return AGENT_INVALID_POSITION;
    return candidate;
}

// Tests whether the agent could set off from p towards q at once. It looks for agents already
// within contact distance and 60 degrees of that direction, then for an obstacle met immediately;
// the length of the way is not examined.
bool Agent::FreePath(const AgentPoint& p, const AgentPoint& q) {
    float direction[2] = {q.x - p.x, q.y - p.y};
    AgentNormalise(direction);
    const uint32_t t = Now();
    CAgentScratch scratch;
    std::vector<uint32_t>& found = scratch.Set();
    AgentCtx().world[m_world].grid.Enumerate(&found, 0, m_cellRect[0]);
    bool free = true;
    AgentForEachId(found, [&](uint32_t id) {
        const Agent* other = AgentFind(m_world, id);
        if (id == m_agent || !other || !free)
            return false;
        const AgentPoint op = AgentScanPosition(other, t);
        float toward[2] = {op.x - p.x, op.y - p.y};
        const float d2 = toward[0] * toward[0] + toward[1] * toward[1];
        AgentNormalise(toward);
        if (direction[0] * toward[0] + direction[1] * toward[1] > 0.5f &&
            AgentCombinedRadiusSq(this, other) >= d2)
            free = false;
        // Returning true would restart the walk, so a hit is recorded in free and the remaining
        // ids are skipped.
        return false;
    });
    if (!free)
        return false;
    const float speed = m_maxSpeed * m_moveSpeed;
    const float velocity[2] = {direction[0] * speed, direction[1] * speed};
    float cx, cy, obstacleRadius;
    // Matches the rounding in ObstacleCheck, where less than half a millisecond counts as contact
    // now; a detour accepted here is not blocked again at its first step.
    return AgentMapTimeToObstacle(p, velocity, m_boundingRadius, AgentCellBox(m_cellRect[0]), &cx,
                                  &cy, &obstacleRadius) >= 0.0005f;
}
