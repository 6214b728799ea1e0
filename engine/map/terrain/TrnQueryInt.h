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

// Frees the queries' shared vertex arrays (a terrain's destruction).
void TrnQueryReleaseScratch();
void TrnQueryReleaseLineScratch();

// The full-resolution cells of block (bx, by) inside the cell rectangle, rows outer, against a
// disc; flags as TrnTriangleCircle's.
bool TrnBlockCellsAltitude(const Terrain* terrain, const Vector3& circle, const TrnRect& cells,
                           uint32_t bx, uint32_t by, uint32_t flags, float* altitude,
                           Vector3* normalSum);

// The mesh a built chunk displays: the box state its index list was built from, with each leaf
// box's triangle tree. Boxes and triangles count as split when any of their children is marked.
class CTrnMesh {
public:
    CTrnMesh(const Terrain* terrain, const Chunk* chunk)
        : m_terrain(terrain),
          m_state(*chunk->boxes),
          m_chunk(chunk),
          m_left(terrain->rect.x0 + CHUNK_DIMS * float(chunk->x)),
          m_top(terrain->rect.y1 - CHUNK_DIMS * float(chunk->y)) {}

    bool BoxSplit(uint32_t box) const {
        return box < TRN_SPLIT_BOXES &&
               ((m_state.Bitmap()[1 + box / 2] >> (box & 1) * 4) & 0xF) != 0;
    }
    // Triangles below 2 s^2 - 2 of a leaf of s cells have children.
    bool TriSplit(uint32_t leaf, uint32_t tri) const {
        uint32_t size = g_trn.boxSize[leaf];
        TriMap map = {m_state.TriArea(), g_trn.boxBitOffset[leaf]};
        return tri < 2 * size * size - 2 && (map.Test(2 * tri + 2) || map.Test(2 * tri + 3));
    }
    // The triangle's corners in the template's order: world x and y less the origin, height.
    void TriVertices(uint32_t leaf, uint32_t tri, float originX, float originY,
                     Vector3 out[3]) const {
        uint32_t shift = CHUNK_SIZE_LOG2 - MathHighBitPos(g_trn.boxSize[leaf]);
        TrnCell pos = g_trn.boxPos[leaf];
        for (uint32_t k = 0; k < 3; ++k) {
            TrnCell p = g_trn.vertexPos[g_trn.triVerts[tri][k]];
            uint32_t x = pos.x + (p.x >> shift), y = pos.y + (p.y >> shift);
            out[k] = {
                m_left + float(XY_DIST * x) - originX, m_top - float(XY_DIST * y) - originY,
                TrnHeightAt(m_terrain, m_chunk->x * CHUNK_SIZE + x, m_chunk->y * CHUNK_SIZE + y)};
        }
    }
    // A box's square relative to a point: left, top, right, bottom.
    RectF BoxSquare(uint32_t box, float x, float y) const {
        TrnCell pos = g_trn.boxPos[box];
        float side = float(XY_DIST * g_trn.boxSize[box]);
        float left = m_left + float(XY_DIST * pos.x) - x, top = m_top - float(XY_DIST * pos.y) - y;
        return {left, top, left + side, top - side};
    }
    float Left() const { return m_left; }
    float Top() const { return m_top; }
    const Chunk* GetChunk() const { return m_chunk; }

private:
    const Terrain* m_terrain;
    const BoxState& m_state;
    const Chunk* m_chunk;
    float m_left, m_top;
};

// The chunk whose displayed mesh covers block (bx, by) once its triangulation is finished, or
// null when the block has none: its queries then read the full-resolution cells.
const Chunk* TrnQueryChunk(Terrain* terrain, uint32_t bx, uint32_t by);
