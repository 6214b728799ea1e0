// Queries on the mesh the terrain displays: the altitude under a disc, and the line that follows
// the visible surface triangle by triangle between two points. Blocks without a built chunk
// answer from their full-resolution cells (altitude) or add nothing (lines).
#include <algorithm>
#include <cmath>
#include <limits>

#include "base/rtl/Assert.h"
#include "engine/map/terrain/TrnQueryInt.h"
#include "engine/services/GridLineWalker.h"

// The triangulation work a query may run to finish a chunk first.
constexpr uint32_t TRN_QUERY_FINISH_UNITS = 3;
// The leaf list of one chunk holds every box of one cell at most; the box stack, three entries
// per level besides the four of the root.
constexpr uint32_t TRN_QUERY_LEAVES = CHUNK_SIZE * CHUNK_SIZE;
constexpr uint32_t TRN_QUERY_BOX_STACK = 4 + 3 * CHUNK_SIZE_LOG2;
constexpr uint32_t TRN_QUERY_TRI_STACK = 2 + 2 * 2 * CHUNK_SIZE_LOG2;

const Chunk* TrnQueryChunk(Terrain* terrain, uint32_t bx, uint32_t by) {
    Chunk* chunk = terrain->chunks.Get({bx, by});
    if (!chunk)
        return nullptr;
    TrnUpdateFinishChunk(terrain, chunk, TRN_QUERY_FINISH_UNITS);
    return ChunkIsBuilt(chunk) && !chunk->FlagTest(CHUNK_FLAG_UNTRIANGULATED) ? chunk : nullptr;
}

static void TrnQueryAssertClient(const Terrain* terrain) {
    ASSERT_TEXT(terrain, "terrainPtr");
    ASSERT_TEXT(terrain->type == TERRAIN_TYPE_CLIENT, "terrainPtr->type == TERRAIN_TYPE_CLIENT");
}

namespace {

enum : uint32_t {
    BOX_MISSES,
    BOX_OVERLAPS,
    BOX_INSIDE,   // wholly inside the disc: its peak answers for it
};

}   // namespace

static uint32_t TrnMeshBoxTest(const Terrain* terrain, const CTrnMesh& mesh, uint32_t box,
                               const Vector3& circle, float* altitude) {
    RectF s = mesh.BoxSquare(box, circle.x, circle.y);
    float r = circle.z, r2 = r * r;
    uint32_t inside = 0;
    for (float x : {s.x0, s.x1})
        for (float y : {s.y0, s.y1})
            inside += x * x + y * y < r2 ? 1 : 0;
    if (inside == 4) {
        const Chunk* chunk = mesh.GetChunk();
        TrnCell pos = g_trn.boxPos[box];
        uint32_t x = chunk->x * CHUNK_SIZE + pos.x, y = chunk->y * CHUNK_SIZE + pos.y;
        if (g_trn.boxSize[box] == 1) {
            *altitude =
                std::min({*altitude, TrnHeightAt(terrain, x, y), TrnHeightAt(terrain, x + 1, y),
                          TrnHeightAt(terrain, x, y + 1), TrnHeightAt(terrain, x + 1, y + 1)});
        } else {
            TrnCell peak = g_trn.vertexPos[chunk->Peak(box)];
            *altitude = std::min(*altitude, TrnHeightAt(terrain, chunk->x * CHUNK_SIZE + peak.x,
                                                        chunk->y * CHUNK_SIZE + peak.y));
        }
        return BOX_INSIDE;
    }
    if (inside)
        return BOX_OVERLAPS;
    if (r == 0)
        return s.x0 <= 0 && 0 <= s.x1 && s.y1 <= 0 && 0 <= s.y0 ? BOX_OVERLAPS : BOX_MISSES;
    return std::max(s.x0, -r) < std::min(s.x1, r) && std::max(s.y1, -r) < std::min(s.y0, r)
               ? BOX_OVERLAPS
               : BOX_MISSES;
}

// One built chunk's displayed triangles under the disc.
static bool TrnMeshChunkAltitude(const Terrain* terrain, const CTrnMesh& mesh,
                                 const Vector3& circle, float* altitude) {
    bool found = false;
    uint16_t leaves[TRN_QUERY_LEAVES];
    uint32_t leafCount = 0;
    if (!mesh.BoxSplit(0)) {
        leaves[leafCount++] = 0;
    } else {
        uint16_t stack[TRN_QUERY_BOX_STACK];
        uint32_t top = 0;
        for (uint16_t box : {4, 3, 2, 1})
            stack[top++] = box;
        while (top) {
            uint32_t box = stack[--top];
            uint32_t test = TrnMeshBoxTest(terrain, mesh, box, circle, altitude);
            // A box inside the disc has answered with its peak: the disc found ground.
            found |= test == BOX_INSIDE;
            if (test != BOX_OVERLAPS)
                continue;
            if (mesh.BoxSplit(box)) {
                for (uint32_t child = 4; child >= 1; --child)
                    stack[top++] = uint16_t(4 * box + child);
            } else {
                leaves[leafCount++] = uint16_t(box);
            }
        }
    }
    for (uint32_t i = 0; i < leafCount; ++i) {
        uint32_t leaf = leaves[i];
        uint16_t stack[TRN_QUERY_TRI_STACK] = {1, 0};
        uint32_t top = 2;
        while (top) {
            uint32_t tri = stack[--top];
            bool split = mesh.TriSplit(leaf, tri);
            Vector3 v[3];
            mesh.TriVertices(leaf, tri, circle.x, circle.y, v);
            if (!TrnTriangleCircle(v[0], v[1], v[2], circle.z, split ? 0 : 1, altitude, nullptr))
                continue;
            if (!split) {
                found = true;
                continue;
            }
            stack[top++] = uint16_t(2 * tri + 3);
            stack[top++] = uint16_t(2 * tri + 2);
        }
    }
    return found;
}

bool TrnQueryMeshAltitude(Terrain* terrain, const Vector3& circle, float* altitude) {
    TrnQueryAssertClient(terrain);
    ASSERT_TEXT(circle.z >= 0, "circle.radius >= 0");
    Vector3 disc = {circle.x, circle.y, std::max(circle.z, 1.0f)};
    TrnRect cells, blocks;
    if (!TrnCircleRects(terrain, disc, &cells, &blocks)) {
        *altitude = 0;
        return false;
    }
    float lowest = std::numeric_limits<float>::infinity();
    bool found = false;
    for (uint32_t by = blocks.y0; by < blocks.y1; ++by)
        for (uint32_t bx = blocks.x0; bx < blocks.x1; ++bx) {
            if (const Chunk* chunk = TrnQueryChunk(terrain, bx, by))
                found |= TrnMeshChunkAltitude(terrain, CTrnMesh(terrain, chunk), disc, &lowest);
            else
                found |= TrnBlockCellsAltitude(terrain, disc, cells, bx, by, 1, &lowest, nullptr);
        }
    if (lowest > 0 && (terrain->createFlags & 1)) {
        *altitude = 0;
        return true;
    }
    *altitude = found ? lowest : 0;
    return found;
}

namespace {

// The line's vertices before they are handed over: shared by every line.
TArray<Vector3>& TrnLineScratch() {
    static TArray<Vector3> s_vertices(256);
    return s_vertices;
}

// Where the remaining segment P + t D meets one triangle edge S + s E: t and s where it meets it
// first and last (the same for a crossing; a range for a segment along the edge's line).
struct CEdgeCross {
    float tLow, tHigh, sLow, sHigh;
};

}   // namespace

static float TrnCross2(float ax, float ay, float bx, float by) {
    return ax * by - ay * bx;
}

// The parameter of point (x, y) along the line p + t d, measured on the axis d moves along most.
static float TrnParamOn(float px, float py, float dx, float dy, float x, float y) {
    return std::fabs(dx) >= std::fabs(dy) ? (x - px) / dx : (y - py) / dy;
}

static bool TrnEdgeCross(const Vector2& p, const Vector2& d, const Vector3& s, const Vector3& e,
                         CEdgeCross* out) {
    float den = e.x * d.y - e.y * d.x;
    float wx = p.x - s.x, wy = p.y - s.y;
    if (den != 0) {
        float edge = TrnCross2(wx, wy, d.x, d.y) / den;
        float t = TrnCross2(wx, wy, e.x, e.y) / den;
        if (edge < 0 || edge > 1 || t < 0 || t > 1)
            return false;
        *out = {t, t, edge, edge};
        return true;
    }
    // Parallel: only a segment along the edge's own line counts.
    if (e.x == 0) {
        ASSERT_TEXT(e.y != 0, "seg1Ray.y");
        if (std::fabs(wx) > 0.0001f)
            return false;
    } else if (std::fabs(s.y + (p.x - s.x) * e.y / e.x - p.y) > 0.0001f) {
        return false;
    }
    // The part of the segment along the edge, and where its ends lie on the edge.
    float s0 = TrnParamOn(s.x, s.y, e.x, e.y, p.x, p.y);
    float s1 = TrnParamOn(s.x, s.y, e.x, e.y, p.x + d.x, p.y + d.y);
    float t0 = TrnParamOn(p.x, p.y, d.x, d.y, s.x, s.y);
    float t1 = TrnParamOn(p.x, p.y, d.x, d.y, s.x + e.x, s.y + e.y);
    out->tLow = std::clamp(std::min(t0, t1), 0.0f, 1.0f);
    out->tHigh = std::clamp(std::max(t0, t1), 0.0f, 1.0f);
    out->sLow = std::clamp(s0 + out->tLow * (s1 - s0), 0.0f, 1.0f);
    out->sHigh = std::clamp(s0 + out->tHigh * (s1 - s0), 0.0f, 1.0f);
    return true;
}

// Whether local point (u, v) from the triangle's square corner lies in triangle t of a box.
static bool TrnPointInTri(uint32_t tri, float u, float v, float w) {
    if (u < 0 || u > w || v < 0 || v > w)
        return false;
    switch (g_trn.triOrient[tri]) {
        case 0:
            return u + v <= w;
        case 1:
            return u + v >= w;
        case 2:
            return u <= v;
        case 3:
            return u >= v;
        case 4:
            return u + v <= w && u <= v;
        case 5:
            return u + v <= w && u >= v;
        case 6:
            return u + v >= w && u >= v;
        case 7:
            return u + v >= w && u <= v;
        default:
            ASSERT_TEXT(false, "No valid case for switch variable 'triIndex'");
            return false;
    }
}

namespace {

struct CLeafTri {
    uint32_t leaf, tri;
};

}   // namespace

// The leaf box and triangle of the displayed mesh under a point of the chunk.
static CLeafTri TrnLocate(const CTrnMesh& mesh, float x, float y) {
    float px = std::clamp(x - mesh.Left(), 0.0f, CHUNK_DIMS);
    float py = std::clamp(mesh.Top() - y, 0.0f, CHUNK_DIMS);
    const float cell = float(XY_DIST);
    uint32_t leaf = 0;
    if (mesh.BoxSplit(0)) {
        uint16_t stack[TRN_QUERY_BOX_STACK] = {1, 2, 3, 4};
        uint32_t top = 4;
        bool found = false;
        while (top && !found) {
            uint32_t box = stack[--top];
            TrnCell pos = g_trn.boxPos[box];
            float side = cell * float(g_trn.boxSize[box]);
            float u = px - cell * float(pos.x), v = py - cell * float(pos.y);
            if (!(u >= 0 && u <= side && v >= 0 && v <= side))
                continue;
            if (box >= TRN_SPLIT_BOXES || !mesh.BoxSplit(box)) {
                leaf = box;
                found = true;
            } else {
                for (uint32_t child = 1; child <= 4; ++child)
                    stack[top++] = uint16_t(4 * box + child);
            }
        }
        ASSERT_TEXT(found, "found");
    }
    uint32_t size = g_trn.boxSize[leaf];
    TrnCell pos = g_trn.boxPos[leaf];
    float scale = float(size) / float(CHUNK_SIZE);
    uint16_t stack[TRN_QUERY_TRI_STACK] = {0, 1};
    uint32_t top = 2;
    while (top) {
        uint32_t tri = stack[--top];
        TrnCell corner = g_trn.triCorner[tri];
        float u = px - cell * (float(pos.x) + float(corner.x) * scale);
        float v = py - cell * (float(pos.y) + float(corner.y) * scale);
        if (!TrnPointInTri(tri, u, v, cell * float(g_trn.triSpan[tri]) * scale))
            continue;
        if (!mesh.TriSplit(leaf, tri))
            return {leaf, tri};
        stack[top++] = uint16_t(2 * tri + 3);
        stack[top++] = uint16_t(2 * tri + 2);
    }
    return {leaf, 0};
}

// The line's end point + rest, inside the triangle v, on its plane.
static void TrnLineEnd(const Vector3 v[3], const Vector2& point, const Vector2& rest,
                       TArray<Vector3>* vertices) {
    Vector3 n = TrnCross(TrnSub(v[1], v[0]), TrnSub(v[2], v[1]));
    MathNormalizeCopy3d(&n, n);
    float x = point.x + rest.x, y = point.y + rest.y;
    float z = -(n.x * x + n.y * y - TrnDot(n, v[0])) / n.z;
    *vertices->AddNew() = {x, y, z};
}

// Follows the line from the walker's point through one built chunk's triangles.
static void TrnLineChunk(const CTrnMesh& mesh, Vector2 point, Vector2 rest,
                         TArray<Vector3>* vertices) {
    CLeafTri current = TrnLocate(mesh, point.x, point.y);
    for (uint32_t loop = 0; rest.x * rest.x + rest.y * rest.y >= 10; ++loop) {
        ASSERT_TEXT(loop < 1000, "loop < 1000");
        Vector3 v[3];
        mesh.TriVertices(current.leaf, current.tri, 0, 0, v);
        const Vector3 starts[3] = {v[2], v[1], v[0]};
        const Vector3 edges[3] = {TrnSub(v[0], v[2]), TrnSub(v[2], v[1]), TrnSub(v[1], v[0])};
        int32_t entry = -1, exit = -1;
        CEdgeCross crossings[3], cross;
        for (int32_t k = 0; k < 3; ++k) {   // e2, e1, e0
            if (!TrnEdgeCross(point, rest, starts[k], edges[k], &cross))
                continue;
            crossings[k] = cross;
            if (entry < 0 || cross.tLow < crossings[entry].tLow)
                entry = k;
            if (exit < 0 || cross.tHigh > crossings[exit].tHigh)
                exit = k;
        }
        if (entry < 0) {
            TrnLineEnd(v, point, rest, vertices);
            return;
        }
        const Vector3& s = starts[entry];
        const Vector3& e = edges[entry];
        float in = crossings[entry].sLow;
        *vertices->AddNew() = {s.x + in * e.x, s.y + in * e.y, s.z + in * e.z};
        float out = crossings[exit].sHigh, tExit = crossings[exit].tHigh;
        if (tExit >= 1) {
            // The line ends on the edge it would leave through: its end lies in this triangle.
            TrnLineEnd(v, point, rest, vertices);
            return;
        }
        point = {starts[exit].x + out * edges[exit].x, starts[exit].y + out * edges[exit].y};
        rest = {rest.x * (1 - tExit), rest.y * (1 - tExit)};
        // One unit on, into the next triangle.
        if (rest.x != 0 || rest.y != 0) {
            Vector2 unit;
            MathNormalizeCopyUnchecked2d(&unit, rest);
            point = {point.x + unit.x, point.y + unit.y};
            rest = {rest.x - unit.x, rest.y - unit.y};
        }
        if (point.x < mesh.Left() || point.x > mesh.Left() + CHUNK_DIMS || point.y > mesh.Top() ||
            point.y < mesh.Top() - CHUNK_DIMS)
            return;
        CLeafTri next = TrnLocate(mesh, point.x, point.y);
        if (tExit >= 0 && (next.leaf != current.leaf || next.tri != current.tri)) {
            current = next;
        } else {
            // A line that met only the edge it started on (entering the chunk on its border) and
            // stays in the triangle ends inside it.
            if (exit == entry)
                TrnLineEnd(v, point, rest, vertices);
            point = {point.x + rest.x, point.y + rest.y};
            rest = {0, 0};
        }
    }
}

static bool TrnLineWalk(Terrain* terrain, const Vector3& from, const Vector3& to,
                        TArray<Vector3>* vertices) {
    GridLineWalker blocks;
    const uint32_t counts[2] = {terrain->gridDims.x, terrain->gridDims.y};
    blocks.Init(terrain->rect, counts);
    if (!blocks.Start({from.x, from.y}, {to.x, to.y}))
        return false;
    vertices->SetCount(0);
    Vector2 start = blocks.Point();
    float altitude;
    (void)TrnQueryMeshAltitude(terrain, {start.x, start.y, 0}, &altitude);
    *vertices->AddNew() = {start.x, start.y, altitude};
    do {
        const Chunk* chunk =
            TrnQueryChunk(terrain, uint32_t(blocks.CellX()), uint32_t(blocks.CellY()));
        if (!chunk)
            continue;
        Vector2 point = blocks.Point();
        TrnLineChunk(CTrnMesh(terrain, chunk), point, {to.x - point.x, to.y - point.y}, vertices);
    } while (blocks.Next());
    return true;
}

static bool TrnLineClose(const Vector3& a, const Vector3& b) {
    return std::fabs(a.x - b.x) <= 0.1f && std::fabs(a.y - b.y) <= 0.1f &&
           std::fabs(a.z - b.z) <= 0.1f;
}

bool TrnQueryLine(Terrain* terrain, const Vector3& from, const Vector3& to,
                  TArray<Vector3>* lineVertices) {
    TrnQueryAssertClient(terrain);
    ASSERT_TEXT(lineVertices, "lineVertices");
    TArray<Vector3>& scratch = TrnLineScratch();
    bool walked = TrnLineWalk(terrain, from, to, &scratch);
    if (walked) {
        uint32_t count = scratch.Count();
        for (uint32_t i = 0; i < count; ++i)
            if (count <= 2 || i + 1 == count || !TrnLineClose(scratch[i], scratch[i + 1]))
                *lineVertices->AddNew() = scratch[i];
    }
    if (lineVertices->Count() < 2) {
        lineVertices->SetCount(0);
        *lineVertices->AddNew() = {from.x, from.y, 0};
        *lineVertices->AddNew() = {to.x, to.y, 0};
    }
    return walked;
}

void TrnQueryReleaseLineScratch() {
    TrnLineScratch().SetCapacity(0, 0);
}
