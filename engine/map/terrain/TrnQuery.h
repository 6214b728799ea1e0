// engine/map/terrain/TrnQuery.h: what the terrain answers about its ground: altitudes and normals
// under a disc, segments against the surface, the vertex grid's elements and rectangles, and the
// triangles under a disc or a quad as an overlay geoset. z grows downward: the highest ground is
// the smallest z. Thread of the map update only (the queries share scratch state).
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"
#include "base/rtl/Handle.h"
#include "base/rtl/Math.h"

struct Terrain;

// Vertices, cells or blocks [x0, x1) x [y0, y1).
struct TrnRect {
    uint32_t x0, y0, x1, y1;
};

// circle: {x, y, radius}. The smallest z of the full-resolution triangles that meet the disc and
// the normalised sum of their normals. A disc outside the terrain: false, altitude 0.
bool TrnQueryAltitude(const Terrain* terrain, const Vector3& circle, float* altitude,
                      Vector3* normal);
// The cells ([x0, x1) x [y0, y1)) and the blocks a disc of non-zero radius can touch.
bool TrnCircleRects(const Terrain* terrain, const Vector3& circle, TrnRect* vertexRect,
                    TrnRect* blockRect);
// One triangle against a disc of radius r at the origin (a, b, c: x and y relative to the centre,
// z absolute). flags: 1 lowers *altitude, 2 adds the unit normal to *normalSum.
bool TrnTriangleCircle(const Vector3& a, const Vector3& b, const Vector3& c, float r,
                       uint32_t flags, float* altitude, Vector3* normalSum);
// The smallest z of the triangles the terrain displays under the disc (finishing their chunks'
// triangulation first); blocks without a built chunk answer from their full-resolution cells.
bool TrnQueryMeshAltitude(Terrain* terrain, const Vector3& circle, float* altitude);

// From start along direction for *distance (at most 40000) units of the direction: on a hit the
// distance shrinks to the hit's. Only crossings from above count.
bool TrnIntersectSegment(const Terrain* terrain, const Vector3& start, const Vector3& direction,
                         float* distance);
// The same for a segment from -> to; *t is the hit's fraction of the segment, 0 without one.
bool TrnSegmentHitT(const Terrain* terrain, const Vector3& from, const Vector3& to, float* t);
// Appends the vertices of a line on the displayed surface from the x and y of `from` to those of
// `to`; where no chunk is built the line is the two ends at z = 0. True when the line met the
// terrain.
bool TrnQueryLine(Terrain* terrain, const Vector3& from, const Vector3& to,
                  TArray<Vector3>* lineVertices);

// Elements: 0 a block of 3072 units, 1 a vertex cell of 96.
enum : uint32_t {
    TRN_ELEMENT_BLOCK,
    TRN_ELEMENT_CELL,
};
Vector2 TrnElementSize(uint32_t element);
// {0, 0, dims.x + 1, dims.y + 1}.
void TrnFullVertexRect(TrnRect* out, const Terrain* terrain);
struct TrnVertexCoord {
    int32_t x, y;
};
// The vertex nearest a world point; false more than half a cell outside the grid.
bool TrnWorldToVertex(const Terrain* terrain, const Vector2& point, TrnVertexCoord* coord);
// The vertices a world rectangle covers once its centre is snapped to the 96-unit grid, aligned
// to `alignment` (a power of two) when it is above 1. centre and size may be null.
bool TrnQueryVertexRect(const Terrain* terrain, const RectF& worldRect, uint32_t alignment,
                        TrnRect* vertexRect, TrnVertexCoord* centre, TrnVertexCoord* size);
// Whether the light map of the chunk under the point is fully lit there.
bool TrnIsLitAt(const Terrain* terrain, const Vector2& point);
void TrnRectIntersect(RectF* out, const RectF& a, const RectF& b);

// The blocks of a world rectangle inside the active rectangle.
void TrnWorldRectBlocks(const Terrain* terrain, const RectF& worldRect, TrnRect* blockRect);
// The ground's triangles under a disc or a quad (four corners in loop order) as a geoset of
// positions. The caller keeps the geoset and the hash of what it holds; the geoset is rebuilt
// only when the triangles differ (*changed). No triangles: no geoset, hash 0, changed.
void TrnQueryCircleGeometry(Terrain* terrain, const Vector3& circle, HHandle* geoset,
                            uint32_t* hash, bool* changed);
void TrnQueryQuadGeometry(Terrain* terrain, const Vector2 quad[4], HHandle* geoset, uint32_t* hash,
                          bool* changed);
// The geoset's index list: 0 .. count - 1, padded with count to an even length; returns the
// length. indices holds count + 1 entries.
uint32_t TrnOverlayIndices(uint32_t count, uint16_t* indices);
// The smoothed ground normal under a disc, and the normal of the cell triangle under a point.
// Outside the terrain both answer straight up, (0, 0, -1), and log.
void TrnQueryNormal(const Terrain* terrain, const Vector3& circle, Vector3* normal);
void TrnQueryPointNormal(const Terrain* terrain, const Vector2& point, Vector3* normal);
