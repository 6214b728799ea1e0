// The grid line walker. A walk first finds where the ray meets the grid (the nearest crossing of
// the grid's four edges when it starts outside), then leaves each cell through one of its edges:
// the point moves onto the crossing and the distance to it comes off the length left. The terrain
// and the path maps (whose protected-tile tests feed a checksum the server compares) must see the
// same cells for a segment that ends on a cell edge or corner, so the walk keeps to these steps in
// single precision rather than adding up fixed steps along the ray.
#include "engine/services/GridLineWalker.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/rtl/Assert.h"

void GridLineWalker::Init(const RectF& world, const uint32_t counts[2]) {
    m_world = world;
    m_count[0] = counts[0];
    m_count[1] = counts[1];
    m_cellSize[0] = (world.x1 - world.x0) / float(counts[0]);
    m_cellSize[1] = (world.y1 - world.y0) / float(counts[1]);
    m_clip = 0;
}

uint32_t GridLineWalker::Start(const Vector2& from, const Vector2& to) {
    m_point = from;
    float dx = to.x - from.x, dy = to.y - from.y;
    float length = std::sqrt(dx * dx + dy * dy);
    m_length = length;
    m_direction = length > 0.0f ? Vector2{dx / length, dy / length} : Vector2{0, 0};
    m_clip = 0;
    return Locate();
}

uint32_t GridLineWalker::StartClipped(const Vector2& point, const Vector2& direction,
                                      const RectF& clip) {
    m_point = point;
    m_direction = direction;
    m_length = std::numeric_limits<float>::infinity();
    m_clip = 1;
    const RectF& r = m_world;
    float w = m_cellSize[0], h = m_cellSize[1];
    m_cellRange[0] = MathFloorToInt((std::max(clip.x0, r.x0) - r.x0) / w);
    m_cellRange[1] = MathFloorToInt((r.y1 - std::min(clip.y1, r.y1)) / h);
    m_cellRange[2] = MathCeilToInt((std::min(clip.x1, r.x1) - r.x0) / w);
    m_cellRange[3] = MathCeilToInt((r.y1 - std::max(clip.y0, r.y0)) / h);
    return Locate();
}

// Edge {origin, direction} of the world rectangle: the ray meets it within it and within
// *limit, which then becomes the distance of the hit.
static bool GridRayHitsEdge(const Vector2& origin, const Vector2& edge, const Vector2& point,
                            const Vector2& direction, float* limit) {
    float s = 0.0f, t = 0.0f;
    if (!MathIntersectLines2d(origin, edge, point, direction, &s, &t))
        return false;
    if (s < 0.0f || s > 1.0f || t < 0.0f || t > *limit)
        return false;
    *limit = t;
    return true;
}

uint32_t GridLineWalker::Locate() {
    const RectF& r = m_world;
    bool inside = m_point.x >= r.x0 && m_point.x < r.x1 && m_point.y >= r.y0 && m_point.y < r.y1;
    if (!inside) {
        if (m_direction.x == 0.0f && m_direction.y == 0.0f)
            return 0;
        // Top, bottom, left, right.
        const Vector2 edges[4][2] = {{{r.x0, r.y1}, {r.x1 - r.x0, 0}},
                                     {{r.x1, r.y0}, {-(r.x1 - r.x0), 0}},
                                     {{r.x0, r.y0}, {0, r.y1 - r.y0}},
                                     {{r.x1, r.y1}, {0, -(r.y1 - r.y0)}}};
        float nearest = m_length;
        bool hit = false;
        for (const auto& edge : edges)
            hit |= GridRayHitsEdge(edge[0], edge[1], m_point, m_direction, &nearest);
        if (!hit)
            return 0;
        m_length -= nearest;
        m_point = {m_point.x + nearest * m_direction.x, m_point.y + nearest * m_direction.y};
    }
    m_point.x = std::clamp(m_point.x, r.x0, r.x1);
    m_point.y = std::clamp(m_point.y, r.y0, r.y1);
    float w = m_cellSize[0], h = m_cellSize[1];
    m_cell[0] = std::min(MathFloorToInt((m_point.x - r.x0) / w), int32_t(m_count[0]) - 1);
    m_cell[1] = std::min(MathFloorToInt((r.y1 - m_point.y) / h), int32_t(m_count[1]) - 1);
    if (!m_clip) {
        m_cellRange[0] = m_cellRange[1] = 0;
        m_cellRange[2] = int32_t(m_count[0]);
        m_cellRange[3] = int32_t(m_count[1]);
    }
    m_cellSpan[0] = uint32_t(std::max(m_cellRange[2] - m_cellRange[0], 0));
    m_cellSpan[1] = uint32_t(std::max(m_cellRange[3] - m_cellRange[1], 0));
    if ((uint32_t(m_cell[0]) - uint32_t(m_cellRange[0])) >= m_cellSpan[0] ||
        (uint32_t(m_cell[1]) - uint32_t(m_cellRange[1])) >= m_cellSpan[1])
        return 0;
    float x0 = r.x0 + w * float(m_cell[0]), y1 = r.y1 - h * float(m_cell[1]);
    float x1 = x0 + w, y0 = y1 - h;
    m_edges[EDGE_TOP] = {{x0, y1}, {x1 - x0, 0}};
    m_edges[EDGE_BOTTOM] = {{x1, y0}, {-(x1 - x0), 0}};
    m_edges[EDGE_LEFT] = {{x0, y0}, {0, y1 - y0}};
    m_edges[EDGE_RIGHT] = {{x1, y1}, {0, -(y1 - y0)}};
    return 1;
}

uint32_t GridLineWalker::ExitThrough(const Edge& edge) {
    float t = m_length;
    if (!GridRayHitsEdge(edge.origin, edge.direction, m_point, m_direction, &t))
        return 0;
    m_point = {m_point.x + t * m_direction.x, m_point.y + t * m_direction.y};
    m_length -= t;
    return 1;
}

void GridLineWalker::MoveEdges(float dx, float dy) {
    for (Edge& edge : m_edges) {
        edge.origin.x += dx;
        edge.origin.y += dy;
    }
}

uint32_t GridLineWalker::Next() {
    const float dx = m_direction.x, dy = m_direction.y;
    if (dy > 0.0f && ExitThrough(m_edges[EDGE_TOP])) {
        --m_cell[1];
        MoveEdges(0, m_cellSize[1]);
    } else if (dy < 0.0f && ExitThrough(m_edges[EDGE_BOTTOM])) {
        ++m_cell[1];
        MoveEdges(0, -m_cellSize[1]);
    } else if (dx > 0.0f) {
        if (!ExitThrough(m_edges[EDGE_RIGHT]))
            return 0;   // the segment ends in this cell
        ++m_cell[0];
        MoveEdges(m_cellSize[0], 0);
    } else if (dx < 0.0f) {
        if (!ExitThrough(m_edges[EDGE_LEFT]))
            return 0;
        --m_cell[0];
        MoveEdges(-m_cellSize[0], 0);
    } else {
        return 0;   // a vertical ray that ends here, or one that goes nowhere
    }
    // A cell before the range wraps past its end as an unsigned number.
    return (uint32_t(m_cell[0]) - uint32_t(m_cellRange[0])) < m_cellSpan[0] &&
                   (uint32_t(m_cell[1]) - uint32_t(m_cellRange[1])) < m_cellSpan[1]
               ? 1
               : 0;
}

RectF GridLineWalker::GetCellRect() const {
    const Edge& left = m_edges[EDGE_LEFT];
    const Edge& right = m_edges[EDGE_RIGHT];
    return {left.origin.x, left.origin.y, right.origin.x, right.origin.y};
}

void GridRebaseRect(const uint32_t rect[4], const int32_t origin[2], uint32_t level,
                    uint32_t out[4]) {
    ASSERT(level <= 4);
    uint32_t shift = 4 - level, mask = (1u << shift) - 1;
    for (uint32_t axis = 0; axis < 2; ++axis) {
        uint32_t start = rect[axis];
        int64_t moved = (int64_t(start >> shift) - origin[axis] + 12) * (int64_t(1) << shift) +
                        int64_t(start & mask);
        out[axis] = moved < 0 ? 0 : uint32_t(moved);
        out[axis + 2] = rect[axis + 2] - start + out[axis];
    }
}

bool MathPointInPolygon2d(const Vector2& point, const Vector2* polygon, uint32_t count) {
    int32_t winding = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const Vector2& a = polygon[i];
        const Vector2& b = polygon[i + 1 < count ? i + 1 : 0];
        // Truncated toward zero: a point within one unit of an edge's line counts as on it.
        float cross = std::trunc((b.x - a.x) * (point.y - a.y) - (point.x - a.x) * (b.y - a.y));
        if (a.y <= point.y && point.y < b.y && cross > 0.0f)
            ++winding;
        else if (b.y <= point.y && point.y < a.y && cross < 0.0f)
            --winding;
    }
    return winding != 0;
}

void MathCentroidRadius2d(const Vector2* points, uint32_t count, Vector2* centre,
                          float* radiusSquared) {
    Vector2 sum = {0, 0};
    for (uint32_t i = 0; i < count; ++i) {
        sum.x += points[i].x;
        sum.y += points[i].y;
    }
    *centre = count ? Vector2{sum.x / float(count), sum.y / float(count)} : Vector2{0, 0};
    float largest = 0.0f;
    for (uint32_t i = 0; i < count; ++i) {
        float dx = points[i].x - centre->x, dy = points[i].y - centre->y;
        largest = std::max(largest, dx * dx + dy * dy);
    }
    *radiusSquared = largest;
}
