// Conversions between world coordinates and the terrain's vertex grid: element sizes, the vertex
// nearest a point, the vertices under a world rectangle, and the light test of a point.
#include <algorithm>

#include "base/rtl/Assert.h"
#include "engine/gr/GrTexture.h"
#include "engine/map/terrain/TrnQueryInt.h"

// Maps world positions and rectangles onto the vertex grid, whose columns count from rect.x0 and
// whose rows count downwards from rect.y1, so each y is subtracted from rect.y1. Positions become
// indices by rounding to the nearest vertex, while the light test takes the floor to find the
// block that holds the point. Rectangles of vertices have exclusive ends. An element value outside
// the enum asserts and is answered with the block size.
Vector2 TrnElementSize(uint32_t element) {
    switch (element) {
        case TRN_ELEMENT_BLOCK:
            return {CHUNK_DIMS, CHUNK_DIMS};
        case TRN_ELEMENT_CELL:
            return {float(XY_DIST), float(XY_DIST)};
        default:
            ASSERT_NO_CASE(element);
            return {CHUNK_DIMS, CHUNK_DIMS};
    }
}

// A row of dims.x cells has dims.x + 1 vertices: 64 cells give x from 0 to 64.
void TrnFullVertexRect(TrnRect* out, const Terrain* terrain) {
    *out = {0, 0, terrain->dims.x + 1, terrain->dims.y + 1};
}

bool TrnWorldToVertex(const Terrain* terrain, const Vector2& point, TrnVertexCoord* coord) {
    ASSERT_TEXT(coord, "coord");
    const float cell = float(XY_DIST), half = cell / 2;
    float dx = point.x - terrain->rect.x0, dy = terrain->rect.y1 - point.y;
    // The strict upper bound keeps the index on the grid: with 32 cells dx / cell stays below 32.5
    // and rounds to 32 at most. The negated form also rejects coordinates that are not numbers.
    if (!(dx >= -half && dy >= -half && dx < cell * float(terrain->dims.x) + half &&
          dy < cell * float(terrain->dims.y) + half))
        return false;
    *coord = {int32_t(MathRoundToUnsigned(dx / cell)), int32_t(MathRoundToUnsigned(dy / cell))};
    return true;
}

static uint32_t TrnAlignDown(uint32_t value, uint32_t alignment) {
    return value & ~(alignment - 1);
}

bool TrnQueryVertexRect(const Terrain* terrain, const RectF& worldRect, uint32_t alignment,
                        TrnRect* vertexRect, TrnVertexCoord* centre, TrnVertexCoord* size) {
    ASSERT_TEXT(terrain, "terrain");
    ASSERT_TEXT(vertexRect, "vertexRect");
    ASSERT_TEXT(worldRect.x1 >= worldRect.x0, "worldRect.x1 >= worldRect.x0");
    ASSERT_TEXT(worldRect.y1 >= worldRect.y0, "worldRect.y1 >= worldRect.y0");
    ASSERT_TEXT(alignment && !(alignment & (alignment - 1)), "MathBitCount(alignment) == 1");
    const float cell = float(XY_DIST);
    const RectF& w = terrain->rect;
    // The centre snaps to the world's own 96-unit grid, not to one that starts at the terrain.
    float hx = (worldRect.x1 - worldRect.x0) / 2, hy = (worldRect.y1 - worldRect.y0) / 2;
    // For x from 100 to 300, hx is 100 and the centre 200 snaps to 192, so the rectangle becomes
    // 92 to 292.
    float cx = cell * MathRound((worldRect.x0 + hx) / cell);
    float cy = cell * MathRound((worldRect.y0 + hy) / cell);
    // Size and centre come from the unclipped rectangle and are written even when the result is
    // false; the centre may then be negative.
    if (size)
        *size = {MathRoundToInt((cx + hx) / cell) - MathRoundToInt((cx - hx) / cell) + 1,
                 MathRoundToInt((cy + hy) / cell) - MathRoundToInt((cy - hy) / cell) + 1};
    if (centre)
        *centre = {MathRoundToInt((cx - w.x0) / cell), MathRoundToInt((w.y1 - cy) / cell)};
    float x0 = std::max(cx - hx, w.x0), x1 = std::min(cx + hx, w.x1);
    float y0 = std::max(cy - hy, w.y0), y1 = std::min(cy + hy, w.y1);
    if (!(x0 <= x1 && y0 <= y1)) {   // wholly outside the terrain
        *vertexRect = {0, 0, 0, 0};
        return false;
    }
    // The + 1 makes the ends exclusive: 92 to 292 on a terrain from x = 0 gives x0 = 1 and x1 = 4.
    TrnRect r = {MathRoundToUnsigned((x0 - w.x0) / cell), MathRoundToUnsigned((w.y1 - y1) / cell),
                 MathRoundToUnsigned((x1 - w.x0) / cell) + 1,
                 MathRoundToUnsigned((w.y1 - y0) / cell) + 1};
    if (alignment > 1) {
        r.x0 = TrnAlignDown(r.x0, alignment);
        r.y0 = TrnAlignDown(r.y0, alignment);
        r.x1 = std::min(TrnAlignDown(r.x1 + alignment - 1, alignment), terrain->dims.x);
        r.y1 = std::min(TrnAlignDown(r.y1 + alignment - 1, alignment), terrain->dims.y);
    }
    *vertexRect = r;
    // Aligned ends stop at dims, so a rectangle can end up empty: column 32 alone, with dims.x =
    // 32 and alignment 4, gives 32 to 32.
    return r.x0 < r.x1 && r.y0 < r.y1;
}

bool TrnIsLitAt(const Terrain* terrain, const Vector2& point) {
    const RectF& w = terrain->rect;
    if (!(point.x >= w.x0 && point.x < w.x1 && point.y >= w.y0 && point.y < w.y1))
        return false;
    float u = (point.x - w.x0) * 0.00032552084f, v = (w.y1 - point.y) * 0.00032552084f;
    // Rounding in the product can bring u up to gridDims.x for a point just inside the border; the
    // min keeps the block valid.
    uint32_t bx = std::min(MathFloorToUnsigned(u), terrain->gridDims.x - 1);
    uint32_t by = std::min(MathFloorToUnsigned(v), terrain->gridDims.y - 1);
    uint32_t level = 0;
    HGrTexture lightMap = TerrainGetLightMap(terrain, bx * CHUNK_SIZE, by * CHUNK_SIZE, &level);
    if (!lightMap)
        return false;
    Vector2 fraction = {u - MathFloor(u), v - MathFloor(v)};
    uint32_t alpha = GrTextureSampleAlpha(lightMap, fraction, level < 2 ? 2 - level : 0);
    // The light map's handle is held by this function and must be released before it returns.
    HandleRelease(lightMap);
    return alpha == 255;
}

// Rectangles that do not overlap give x0 > x1 or y0 > y1, which the caller has to check.
void TrnRectIntersect(RectF* out, const RectF& a, const RectF& b) {
    *out = {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}
