// engine/services/GridLineWalker.h: the cells of a regular grid that a segment, or a ray clipped
// to a rectangle, crosses, in the order it crosses them; and the index helper of grids kept at
// several levels, with two geometric helpers of the map. Rows are counted down from the grid's
// largest y. Any thread; no shared state.
#pragma once
#include <cstdint>

#include "base/rtl/Math.h"

class GridLineWalker {
public:
    // The grid: counts.x by counts.y cells over the world rectangle; no clip.
    void Init(const RectF& world, const uint32_t counts[2]);
    // 1 when the segment has a first cell in the grid.
    uint32_t Start(const Vector2& from, const Vector2& to);
    // A ray of unlimited length along direction (taken as given); only cells the clip rectangle
    // touches count. 1 when it has a first cell there.
    uint32_t StartClipped(const Vector2& point, const Vector2& direction, const RectF& clip);
    // 1 when the walk entered another cell; 0 at the end of the segment, the grid or the clip.
    // The walk moves its point onto each edge it leaves through and takes the distance off the
    // length left, so a segment that ends on an edge or a corner stops where the rounding of
    // those steps puts it. Through a corner the walk steps vertically first.
    uint32_t Next();
    RectF GetCellRect() const;

    int32_t CellX() const { return m_cell[0]; }
    int32_t CellY() const { return m_cell[1]; }
    // Where the walk entered the current cell.
    Vector2 Point() const { return m_point; }

private:
    uint32_t Locate();

    struct Edge {
        Vector2 origin, direction;
    };
    enum { EDGE_TOP, EDGE_BOTTOM, EDGE_LEFT, EDGE_RIGHT };
    uint32_t ExitThrough(const Edge& edge);
    void MoveEdges(float dx, float dy);

    uint32_t m_clip = 0;
    // The cells that count, x0, y0, x1, y1 half-open: the clip's cells, or the whole grid; and
    // its width and height (0 when empty).
    int32_t m_cellRange[4] = {};
    uint32_t m_cellSpan[2] = {};
    // The length of the segment left from the current point (infinite for a clipped ray).
    float m_length = 0.0f;
    uint32_t m_count[2] = {};
    RectF m_world = {};
    Vector2 m_point = {};
    Vector2 m_direction = {};
    int32_t m_cell[2] = {};
    // The current cell's top, bottom, left and right edges, moved along with the cell.
    Edge m_edges[4] = {};
    float m_cellSize[2] = {};
};

// Moves a rectangle of level-0 cells (x0, y0, x1, y1) into the window of a coarser level
// (0 to 4) whose cells start 12 cells before origin; a start that would fall before the window
// becomes 0.
void GridRebaseRect(const uint32_t rect[4], const int32_t origin[2], uint32_t level,
                    uint32_t out[4]);

// Inside by the winding of the polygon's edges around the point (half-open in y).
bool MathPointInPolygon2d(const Vector2& point, const Vector2* polygon, uint32_t count);
// The mean of the points and the largest squared distance of a point from it.
void MathCentroidRadius2d(const Vector2* points, uint32_t count, Vector2* centre,
                          float* radiusSquared);
