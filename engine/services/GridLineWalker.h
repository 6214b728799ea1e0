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
    // Through a corner the walk steps vertically first.
    uint32_t Next() {
        // Written out per axis, not indexed by it: the walk's state stays in registers.
        if (m_nextY <= m_nextX) {   // the row boundary wins a tie
            if (!(m_nextY <= m_length))
                return 0;   // the segment ends in this cell, or the ray goes nowhere
            m_travelled = m_nextY;
            m_nextY += m_stepY;
            m_cell[1] += m_cellStepY;
        } else {
            if (!(m_nextX <= m_length))
                return 0;
            m_travelled = m_nextX;
            m_nextX += m_stepX;
            m_cell[0] += m_cellStepX;
        }
        return (uint32_t(m_cell[0]) - uint32_t(m_cellRange[0])) < m_cellSpan[0] &&
                       (uint32_t(m_cell[1]) - uint32_t(m_cellRange[1])) < m_cellSpan[1]
                   ? 1
                   : 0;
    }
    RectF GetCellRect() const;

    int32_t CellX() const { return m_cell[0]; }
    int32_t CellY() const { return m_cell[1]; }
    // Where the walk entered the current cell.
    Vector2 Point() const {
        return {m_point.x + m_travelled * m_direction.x, m_point.y + m_travelled * m_direction.y};
    }

private:
    uint32_t Locate();

    uint32_t m_clip = 0;
    // The cells that count, x0, y0, x1, y1 half-open: the clip's cells, or the whole grid; and
    // its width and height (0 when empty).
    int32_t m_cellRange[4] = {};
    uint32_t m_cellSpan[2] = {};
    uint32_t m_count[2] = {};
    RectF m_world = {};
    float m_cellSize[2] = {};
    // The walk along the ray from where it met the grid: its length there, how far it has gone,
    // the distances of the next crossing of a column and of a row boundary, the distance between
    // two crossings of each, and the cell step of each (rows count down as y grows).
    Vector2 m_point = {};
    Vector2 m_direction = {};
    float m_length = 0.0f;
    float m_travelled = 0.0f;
    float m_nextX = 0.0f, m_nextY = 0.0f;
    float m_stepX = 0.0f, m_stepY = 0.0f;
    int32_t m_cellStepX = 0, m_cellStepY = 0;
    int32_t m_cell[2] = {};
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
