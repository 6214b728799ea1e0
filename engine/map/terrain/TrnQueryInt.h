// engine/map/terrain/TrnQueryInt.h: what the terrain's query units share: height reads, the cell
// triangles' corners and the world position of vertices. Thread of the map update.
#pragma once
#include <cstdint>
#include <cstring>

#include "engine/map/terrain/TrnInt.h"

// Vertex (x, y) of the height grid (x <= dims.x, y <= dims.y).
inline float TrnHeightAt(const Terrain* terrain, uint32_t x, uint32_t y) {
    float h;
    memcpy(&h, terrain->mapMgr.heights.Cell(x, y), sizeof(h));
    return h;
}

inline float TrnVertexX(const Terrain* terrain, uint32_t i) {
    return terrain->rect.x0 + float(XY_DIST * i);
}

inline float TrnVertexY(const Terrain* terrain, uint32_t j) {
    return terrain->rect.y1 - float(XY_DIST * j);
}

// The corners of cell (i, j): P00 left top, P10 right top, P01 left bottom, P11 right bottom (top
// is the larger y), in world coordinates less `origin` in x and y. Every query splits the cell
// along P10 - P01 into (P00, P10, P01) and (P10, P11, P01).
struct TrnCellQuad {
    Vector3 p00, p10, p01, p11;
};

inline TrnCellQuad TrnCellCorners(const Terrain* terrain, uint32_t i, uint32_t j, float originX,
                              float originY) {
    float left = TrnVertexX(terrain, i) - originX, top = TrnVertexY(terrain, j) - originY;
    float right = left + float(XY_DIST), bottom = top - float(XY_DIST);
    return {{left, top, TrnHeightAt(terrain, i, j)},
            {right, top, TrnHeightAt(terrain, i + 1, j)},
            {left, bottom, TrnHeightAt(terrain, i, j + 1)},
            {right, bottom, TrnHeightAt(terrain, i + 1, j + 1)}};
}

inline Vector3 TrnCross(const Vector3& a, const Vector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

inline Vector3 TrnSub(const Vector3& a, const Vector3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

inline float TrnDot(const Vector3& a, const Vector3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Frees the overlay queries' shared vertex array (a terrain's destruction).
void TrnQueryReleaseScratch();
