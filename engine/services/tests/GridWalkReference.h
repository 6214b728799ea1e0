// engine/services/tests/GridWalkReference.h: the classic incremental voxel walk (the next
// crossing along each axis kept as a ray parameter), written independently of GridLineWalker
// as the yardstick of its tests and benchmark. Segments must start inside the grid.
#pragma once
#include <cmath>
#include <cstdint>
#include <limits>

#include "base/rtl/Math.h"

// Calls visit(x, y) for each cell from the start's to the end's, rows counted down from the
// largest y, a corner stepped through vertically first; returns the number of cells.
template <typename FVisit>
uint32_t GridWalkReference(const RectF& world, const uint32_t counts[2], const Vector2& from,
                           const Vector2& to, FVisit&& visit) {
    const float w = (world.x1 - world.x0) / float(counts[0]);
    const float h = (world.y1 - world.y0) / float(counts[1]);
    // In cell units, y growing downwards.
    const float sx = (from.x - world.x0) / w, sy = (world.y1 - from.y) / h;
    const float dx = (to.x - from.x) / w, dy = (from.y - to.y) / h;
    int32_t x = int32_t(std::floor(sx)), y = int32_t(std::floor(sy));
    const int32_t stepX = dx > 0 ? 1 : -1, stepY = dy > 0 ? 1 : -1;
    const float inf = std::numeric_limits<float>::infinity();
    const float deltaX = dx != 0 ? std::fabs(1.0f / dx) : inf;
    const float deltaY = dy != 0 ? std::fabs(1.0f / dy) : inf;
    float nextX = dx > 0 ? (float(x + 1) - sx) * deltaX : dx < 0 ? (sx - float(x)) * deltaX : inf;
    float nextY = dy > 0 ? (float(y + 1) - sy) * deltaY : dy < 0 ? (sy - float(y)) * deltaY : inf;
    uint32_t cells = 0;
    for (;;) {
        if (uint32_t(x) >= counts[0] || uint32_t(y) >= counts[1])
            break;
        visit(x, y);
        ++cells;
        if (nextY <= nextX) {
            if (nextY > 1.0f)
                break;
            y += stepY;
            nextY += deltaY;
        } else {
            if (nextX > 1.0f)
                break;
            x += stepX;
            nextX += deltaX;
        }
    }
    return cells;
}
