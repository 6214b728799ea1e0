// The ground's triangles under a disc or a quad as an overlay geoset, rebuilt only when its
// content hash changes, and the ground normals under a disc and under a point.
#include <algorithm>

#include "base/rtl/Assert.h"
#include "base/rtl/Hash.h"
#include "base/rtl/Log.h"
#include "base/rtl/Mem.h"
#include "engine/gr/GrGeo.h"
#include "engine/map/terrain/TrnQueryInt.h"

// A geoset holds fewer than 16 K vertices: whole triangles up to one vertex below that.
constexpr uint32_t TRN_OVERLAY_VERTICES = 16 * 1024 - 1;
constexpr uint32_t TRN_OVERLAY_FVF = 1;   // positions only

namespace {

// Every overlay query fills this one array, so a caller that queries every frame allocates only
// while its overlay grows.
TArray<Vector3>& TrnOverlayVertices() {
    // One array serves every query, so a second query overwrites the first one's triangles.
    // Queries must run one after another, and the contents must be used before the next one
    // starts.
    static TArray<Vector3> s_vertices(1024);
    return s_vertices;
}

// A box of a block's tree: its top-left cell (ox, oy) and its size in cells.
struct CBox {
    uint32_t ox, oy, size;
};

// What one query collects: the shape's box test and where the triangles go.
class CCollect {
public:
    // Both pointers are borrowed: the terrain and the array must outlive the collector. The array
    // is not cleared here; TrnOverlayCollect does that before the first block.
    CCollect(const Terrain* terrain, TArray<Vector3>* vertices)
        : m_terrain(terrain), m_out(vertices) {}
    virtual ~CCollect() = default;
    CCollect(const CCollect&) = delete;
    CCollect& operator=(const CCollect&) = delete;

    // Whether the shape meets a box whose square is [x0, x1] x [y0, y1] in world units, and a
    // triangle of the displayed mesh (world corners in their clockwise order).
    virtual bool BoxOverlaps(float x0, float y0, float x1, float y1) const = 0;
    virtual bool TriangleOverlaps(const Vector3 v[3]) const = 0;

    // A block's triangles: those its chunk displays, or its cells when it has no built chunk.
    void CollectBlock(Terrain* terrain, uint32_t bx, uint32_t by) {
        if (const Chunk* chunk = TrnQueryChunk(terrain, bx, by))
            CollectMesh(CTrnMesh(terrain, chunk));
        else
            CollectBlockCells(bx, by);
    }

    // True only once a triangle has been refused, so an overlay that fits exactly does not count
    // as full.
    bool Full() const { return m_full; }

private:
    // The cells of a block that has no displayed mesh: each kept one-cell box gives its two
    // triangles.
    void CollectBlockCells(uint32_t bx, uint32_t by) {
        // Starts at the four quarters of the block: child 0 is top left, 1 top right, 2 bottom
        // left and 3 bottom right, because the low bit picks the column and the high bit the row.
        // CollectBox does the shape test from there down.
        for (uint32_t child = 0; child < 4; ++child)
            CollectBox(bx, by,
                       {child % 2 * CHUNK_SIZE / 2, child / 2 * CHUNK_SIZE / 2, CHUNK_SIZE / 2});
    }

    // Works in two passes: the box tree is first reduced to the leaves the shape may touch, then
    // each leaf's two root triangles are followed down to the displayed ones. An unsplit root box
    // is taken without a box test, since its triangles are tested anyway.
    void CollectMesh(const CTrnMesh& mesh) {
        // Room for one leaf per cell, the count reached when the tree is split down to single
        // cells everywhere.
        uint16_t leaves[CHUNK_SIZE * CHUNK_SIZE];
        uint32_t leafCount = 0;
        if (!mesh.BoxSplit(0))
            leaves[leafCount++] = 0;
        else
            for (uint32_t box = 1; box <= 4; ++box)
                CollectMeshBox(mesh, box, leaves, &leafCount);
        for (uint32_t i = 0; i < leafCount; ++i)
            for (uint32_t tri = 0; tri < 2; ++tri)
                CollectMeshTriangle(mesh, leaves[i], tri);
    }

    void CollectMeshBox(const CTrnMesh& mesh, uint32_t box, uint16_t* leaves, uint32_t* count) {
        RectF square = mesh.BoxSquare(box, 0, 0);
        // BoxOverlaps wants the lower y first. The square carries its upper edge in y0 and its
        // lower edge in y1, hence the swapped order.
        if (!BoxOverlaps(square.x0, square.y1, square.x1, square.y0))
            return;
        if (!mesh.BoxSplit(box)) {
            leaves[(*count)++] = uint16_t(box);
            return;
        }
        // The children of box n are 4n + 1 to 4n + 4, so box 2 splits into 9 to 12. The root's
        // children 1 to 4 follow the same rule.
        for (uint32_t child = 1; child <= 4; ++child)
            CollectMeshBox(mesh, 4 * box + child, leaves, count);
    }

    // Descends a binary tree with two roots, 0 and 1: triangle t splits into 2t + 2 and 2t + 3, so
    // 0 gives 2 and 3, and 1 gives 4 and 5. Only triangles that are not split any further are
    // appended.
    void CollectMeshTriangle(const CTrnMesh& mesh, uint32_t leaf, uint32_t tri) {
        Vector3 v[3];
        mesh.TriVertices(leaf, tri, 0, 0, v);
        // Testing before the split drops a whole subtree at once when its parent misses the shape.
        // The full flag ends the remaining recursion cheaply.
        if (m_full || !TriangleOverlaps(v))
            return;
        if (mesh.TriSplit(leaf, tri)) {
            CollectMeshTriangle(mesh, leaf, 2 * tri + 2);
            CollectMeshTriangle(mesh, leaf, 2 * tri + 3);
            return;
        }
        AppendTriangle(v[0], v[1], v[2]);
    }

    void CollectBox(uint32_t bx, uint32_t by, const CBox& box) {
        if (m_full)
            return;
        // Columns count rightwards from the terrain's left edge, but rows count downwards from its
        // top edge y1. The box therefore reaches from top - side up to top.
        float left = m_terrain->rect.x0 + CHUNK_DIMS * float(bx) + float(XY_DIST * box.ox);
        float top = m_terrain->rect.y1 - CHUNK_DIMS * float(by) - float(XY_DIST * box.oy);
        float side = float(XY_DIST * box.size);
        if (!BoxOverlaps(left, top - side, left + side, top))
            return;
        if (box.size > 1) {
            // Halving must arrive at exactly 1, so the starting size has to be a power of two. A
            // size of 3 would give a half of 1 and leave out the third row and column.
            uint32_t half = box.size / 2;
            for (uint32_t child = 0; child < 4; ++child)
                CollectBox(bx, by, {box.ox + child % 2 * half, box.oy + child / 2 * half, half});
            return;
        }
        // The block number times CHUNK_SIZE plus the offset in the block is the cell's index in
        // the whole terrain.
        TrnCellQuad cell =
            TrnCellCorners(m_terrain, bx * CHUNK_SIZE + box.ox, by * CHUNK_SIZE + box.oy, 0, 0);
        AppendTriangle(cell.p00, cell.p10, cell.p01);
        AppendTriangle(cell.p11, cell.p10, cell.p01);
    }

    void AppendTriangle(const Vector3& a, const Vector3& b, const Vector3& c) {
        // A triangle is taken whole or not at all. The limit of 16383 is 3 * 5461, so 5461
        // triangles fit exactly and the next one sets the flag, which then stays set for this
        // collector.
        if (m_out->Count() + 3 > TRN_OVERLAY_VERTICES) {
            m_full = true;
            return;
        }
        Vector3* p = m_out->Grow(3);
        p[0] = a;
        p[1] = b;
        p[2] = c;
    }

    const Terrain* m_terrain;
    TArray<Vector3>* m_out;
    bool m_full = false;
};

// The disc is packed into one vector: x and y are its centre and z its radius, not a height.
class CCollectCircle final : public CCollect {
public:
    CCollectCircle(const Terrain* terrain, TArray<Vector3>* vertices, const Vector3& circle)
        : CCollect(terrain, vertices), m_circle(circle) {}

    bool BoxOverlaps(float x0, float y0, float x1, float y1) const override {
        float l = x0 - m_circle.x, r = x1 - m_circle.x, b = y0 - m_circle.y, t = y1 - m_circle.y;
        float radius = m_circle.z;
        if (radius == 0)
            return l <= 0 && 0 <= r && b <= 0 && 0 <= t;
        // Tests the disc's bounding square, so a box near a corner of that square passes even if
        // the disc itself misses it. For mesh triangles TriangleOverlaps makes the finer decision.
        // A box that merely touches the square is left out.
        return std::max(l, -radius) < std::min(r, radius) &&
               std::max(b, -radius) < std::min(t, radius);
    }

    bool TriangleOverlaps(const Vector3 v[3]) const override {
        Vector3 relative[3];
        // Moves the triangle so that the disc's centre is the origin in the plane; the heights
        // stay as they are.
        for (uint32_t k = 0; k < 3; ++k)
            relative[k] = {v[k].x - m_circle.x, v[k].y - m_circle.y, v[k].z};
        float unused = 0;
        return TrnTriangleCircle(relative[0], relative[1], relative[2], m_circle.z, 0, &unused,
                                 nullptr);
    }

private:
    Vector3 m_circle;
};

// The four corners must be distinct, convex and in clockwise order, because Holds takes the quad
// as the inner side of all its edges. A repeated corner gives an edge of zero length, for which
// SideHolds is false everywhere.
class CCollectQuad final : public CCollect {
public:
    CCollectQuad(const Terrain* terrain, TArray<Vector3>* vertices, const Vector2 quad[4])
        : CCollect(terrain, vertices) {
        std::copy(quad, quad + 4, m_quad);
    }

    bool BoxOverlaps(float x0, float y0, float x1, float y1) const override {
        for (uint32_t e = 0; e < 4; ++e)
            if (EdgeMeetsBox(m_quad[e], m_quad[(e + 1) % 4], x0, y0, x1, y1))
                return true;
        // With no edge meeting the box, the box lies either wholly inside the quad or wholly
        // outside it, so one corner decides for all. A quad lying inside the box has been caught
        // already, as its edges meet the box.
        return Holds({x1, y1});
    }

    bool TriangleOverlaps(const Vector3 v[3]) const override {
        for (uint32_t e = 0; e < 4; ++e) {
            const Vector2& a = m_quad[e];
            Vector2 d = {m_quad[(e + 1) % 4].x - a.x, m_quad[(e + 1) % 4].y - a.y};
            for (uint32_t k = 0; k < 3; ++k) {
                const Vector3& p = v[k];
                const Vector3& q = v[(k + 1) % 3];
                if (MathSegmentsIntersect2d(a, d, {p.x, p.y}, {q.x - p.x, q.y - p.y}))
                    return true;
            }
        }
        // Without crossing edges, an overlap means that one shape contains the other. One point of
        // each is then enough: a quad corner in the triangle, or a triangle corner in the quad.
        const Vector2& corner = m_quad[0];
        bool cornerInside = true;
        for (uint32_t k = 0; k < 3; ++k)
            cornerInside &= SideHolds(v[k], v[(k + 1) % 3], corner);
        return cornerInside || Holds({v[0].x, v[0].y});
    }

private:
    // The part of a + t (b - a), t in [0, 1], inside one slab [low, high] of an axis.
    static bool ClipSlab(float start, float delta, float low, float high, float* t0, float* t1) {
        // An edge parallel to the slab would divide by zero. It is inside for its whole length or
        // not at all, so the range of t stays unchanged.
        if (delta == 0)
            return start >= low && start <= high;
        // For example, start 0, delta 10 and a slab from 2 to 5 give the range 0.2 to 0.5. A
        // negative delta yields the two values in reverse, hence the swap.
        float enter = (low - start) / delta, leave = (high - start) / delta;
        if (enter > leave)
            std::swap(enter, leave);
        *t0 = std::max(*t0, enter);
        *t1 = std::min(*t1, leave);
        return *t0 <= *t1;
    }

    static bool EdgeMeetsBox(const Vector2& a, const Vector2& b, float x0, float y0, float x1,
                             float y1) {
        // Both slabs narrow the same range, so the edge meets the box only if some t satisfies x
        // and y together. Touching the border counts.
        float t0 = 0, t1 = 1;
        return ClipSlab(a.x, b.x - a.x, x0, x1, &t0, &t1) &&
               ClipSlab(a.y, b.y - a.y, y0, y1, &t0, &t1);
    }

    // p lies on the inner side of edge a -> b of a clockwise loop.
    template <typename A, typename B>
    static bool SideHolds(const A& a, const B& b, const Vector2& p) {
        // The inner side of a clockwise edge is its right. For an edge from (0, 0) up to (0, 1),
        // the point (1, 0) gives 1 > 0 and holds. A point exactly on the edge does not hold.
        return (b.y - a.y) * (p.x - a.x) > (p.y - a.y) * (b.x - a.x);
    }

    bool Holds(const Vector2& p) const {
        for (uint32_t e = 0; e < 4; ++e)
            if (!SideHolds(m_quad[e], m_quad[(e + 1) % 4], p))
                return false;
        return true;
    }

    Vector2 m_quad[4];
};

}   // namespace

// Gives a half-open block range: the start is rounded down and the end up, so a span from 1.2 to
// 2.5 blocks becomes 1 to 3, which is blocks 1 and 2. The world y axis runs against the block
// rows, so y1 yields the first row. The rectangle should be clipped to the terrain beforehand, as
// the offsets become unsigned. If it misses the active blocks, start is not below end, and the
// caller has to check for that.
void TrnWorldRectBlocks(const Terrain* terrain, const RectF& worldRect, TrnRect* blockRect) {
    const RectF& w = terrain->rect;
    const TrnRect& active = terrain->update.m_activeRect;
    TrnRect r = {MathFloorToUnsigned((worldRect.x0 - w.x0) / CHUNK_DIMS),
                 MathFloorToUnsigned((w.y1 - worldRect.y1) / CHUNK_DIMS),
                 MathCeilToUnsigned((worldRect.x1 - w.x0) / CHUNK_DIMS),
                 MathCeilToUnsigned((w.y1 - worldRect.y0) / CHUNK_DIMS)};
    *blockRect = {std::max(r.x0, active.x0), std::max(r.y0, active.y0), std::min(r.x1, active.x1),
                  std::min(r.y1, active.y1)};
}

// The array must hold count + 1 entries, because an odd count writes one entry more.
uint32_t TrnOverlayIndices(uint32_t count, uint16_t* indices) {
    ASSERT_TEXT(count, "count");
    ASSERT_TEXT(count < 16 * 1024, "count < 16 * 1024");
    for (uint32_t i = 0; i < count; ++i)
        indices[i] = uint16_t(i);
    if (count % 2)
        indices[count] = uint16_t(count);
    return (count + 1) & ~1u;
}

static void TrnOverlayNone(HHandle* geoset, uint32_t* hash, bool* changed) {
    *hash = 0;
    if (*geoset)
        HandleRelease(*geoset);
    *geoset = nullptr;
    *changed = true;
}

// The handle and the hash are the caller's memory of the last overlay and must be passed back
// together, unaltered, on the next query.
static void TrnOverlayFinish(const TArray<Vector3>& vertices, HHandle* geoset, uint32_t* hash,
                             bool* changed) {
    uint32_t count = vertices.Count();
    if (!count) {
        TrnOverlayNone(geoset, hash, changed);
        return;
    }
    // The hash covers the raw vertex bytes in order, so the same triangles collected in another
    // order count as a change.
    uint32_t h = HashData(vertices.Ptr(), size_t(count) * sizeof(Vector3)) ^ count;
    // The handle is checked too, because a hash of 0 is also what TrnOverlayNone leaves behind
    // when there is no geoset.
    if (h == *hash && *geoset) {
        *changed = false;
        return;
    }
    *hash = h;
    if (*geoset)
        HandleRelease(*geoset);
    // Not freed here: the array goes to GrGeosetCreate with the flag that has the geoset adopt it.
    auto* indices = static_cast<uint16_t*>(MEMALLOC(sizeof(uint16_t) * (count + 1), 0));
    uint32_t indexCount = TrnOverlayIndices(count, indices);
    *geoset = GrGeosetCreate(count, TRN_OVERLAY_FVF, const_cast<Vector3*>(vertices.Ptr()),
                             indexCount, indices, GR_GEOSET_ADOPT_INDICES);
    *changed = true;
}

// Collects the blocks of a clipped world rectangle; false when none of them is active.
static bool TrnOverlayCollect(Terrain* terrain, const RectF& bounds, CCollect* collect,
                              TArray<Vector3>* vertices) {
    TrnRect blocks;
    TrnWorldRectBlocks(terrain, bounds, &blocks);
    // Returning before the array is cleared leaves an earlier query's triangles in it, so on false
    // the callers must not go on to TrnOverlayFinish.
    if (blocks.x0 >= blocks.x1 || blocks.y0 >= blocks.y1)
        return false;
    vertices->SetCount(0);
    for (uint32_t by = blocks.y0; by < blocks.y1; ++by)
        for (uint32_t bx = blocks.x0; bx < blocks.x1; ++bx)
            collect->CollectBlock(terrain, bx, by);
    // An overlay cut short is still a result: it is shown with the triangles that fitted.
    if (collect->Full())
        LogMsg(2, "Terrain overlay: more than %u vertices, the rest is left out",
               TRN_OVERLAY_VERTICES);
    return true;
}

static void TrnOverlayAssert(const Terrain* terrain) {
    ASSERT_TEXT(terrain, "terrainPtr");
    ASSERT_TEXT(terrain->type == TERRAIN_TYPE_CLIENT, "terrainPtr->type == TERRAIN_TYPE_CLIENT");
}

void TrnQueryCircleGeometry(Terrain* terrain, const Vector3& circle, HHandle* geoset,
                            uint32_t* hash, bool* changed) {
    TrnOverlayAssert(terrain);
    TArray<Vector3>& vertices = TrnOverlayVertices();
    RectF bounds;
    TrnRectIntersect(
        &bounds,
        {circle.x - circle.z, circle.y - circle.z, circle.x + circle.z, circle.y + circle.z},
        terrain->rect);
    CCollectCircle collect(terrain, &vertices, circle);
    // The order matters: blocks are collected only for a positive radius and a non-empty clipped
    // rectangle. The negated comparisons also send NaN input to the empty result.
    if (!(circle.z > 0) || !(bounds.x0 < bounds.x1 && bounds.y0 < bounds.y1) ||
        !TrnOverlayCollect(terrain, bounds, &collect, &vertices)) {
        TrnOverlayNone(geoset, hash, changed);
        return;
    }
    TrnOverlayFinish(vertices, geoset, hash, changed);
}

void TrnQueryQuadGeometry(Terrain* terrain, const Vector2 quad[4], HHandle* geoset, uint32_t* hash,
                          bool* changed) {
    TrnOverlayAssert(terrain);
    TArray<Vector3>& vertices = TrnOverlayVertices();
    RectF box = {quad[0].x, quad[0].y, quad[0].x, quad[0].y};
    // Grows a box around all four corners. It only limits which blocks are visited; the exact
    // shape is tested by the collector.
    for (uint32_t i = 1; i < 4; ++i)
        box = {std::min(box.x0, quad[i].x), std::min(box.y0, quad[i].y),
               std::max(box.x1, quad[i].x), std::max(box.y1, quad[i].y)};
    RectF bounds;
    TrnRectIntersect(&bounds, box, terrain->rect);
    CCollectQuad collect(terrain, &vertices, quad);
    if (!(bounds.x0 < bounds.x1 && bounds.y0 < bounds.y1) ||
        !TrnOverlayCollect(terrain, bounds, &collect, &vertices)) {
        TrnOverlayNone(geoset, hash, changed);
        return;
    }
    TrnOverlayFinish(vertices, geoset, hash, changed);
}

void TrnQueryReleaseScratch() {
    TrnOverlayVertices().SetCapacity(0, 0);
    TrnQueryReleaseLineScratch();
}

// Agents and cinematics may stand beyond the ground's edge: they get level ground there.
static void TrnNormalOutside(const char* query, float x, float y, Vector3* normal) {
    LogMsg(2, "%s: (%f, %f) lies outside the terrain", query, double(x), double(y));
    *normal = {0, 0, -1};
}

void TrnQueryPointNormal(const Terrain* terrain, const Vector2& point, Vector3* normal) {
    TrnOverlayAssert(terrain);
    const RectF& w = terrain->rect;
    // Written as a negated inside test so that NaN coordinates count as outside and never reach
    // the unsigned conversions.
    if (!(point.x >= w.x0 && point.x <= w.x1 && point.y >= w.y0 && point.y <= w.y1)) {
        TrnNormalOutside("TrnQueryPointNormal", point.x, point.y, normal);
        return;
    }
    // The far edges belong to the last block and the last cell.
    uint32_t bx =
        std::min(MathFloorToUnsigned((point.x - w.x0) / CHUNK_DIMS), terrain->gridDims.x - 1);
    uint32_t by =
        std::min(MathFloorToUnsigned((w.y1 - point.y) / CHUNK_DIMS), terrain->gridDims.y - 1);
    float cx0 = w.x0 + CHUNK_DIMS * float(bx), cy1 = w.y1 - CHUNK_DIMS * float(by);
    // Rounding can put the computed block corner slightly past the point. Clamping keeps both
    // offsets from going negative before they are turned into unsigned cell numbers.
    float x = std::max(point.x, cx0), y = std::min(point.y, cy1);
    const float cell = float(XY_DIST);
    uint32_t c = std::min(MathFloorToUnsigned((x - cx0) / cell), CHUNK_SIZE - 1);
    uint32_t r = std::min(MathFloorToUnsigned((cy1 - y) / cell), CHUNK_SIZE - 1);
    // Distances from the cell's top-left corner, with fy growing downwards like the rows.
    float fx = x - (cx0 + cell * float(c)), fy = (cy1 - cell * float(r)) - y;
    uint32_t i = bx * CHUNK_SIZE + c, j = by * CHUNK_SIZE + r;
    float h00 = TrnHeightAt(terrain, i, j), h10 = TrnHeightAt(terrain, i + 1, j);
    float h01 = TrnHeightAt(terrain, i, j + 1), h11 = TrnHeightAt(terrain, i + 1, j + 1);
    // The cell's diagonal runs from top right to bottom left. At 0.7 and 0.5 of a cell the sum is
    // 1.2, so the lower right triangle supplies the slopes; on the diagonal itself the upper left
    // one does. The z part is a non-zero negative number, as up is -z here, so the vector can be
    // normalized unchecked.
    Vector3 n = fx + fy > cell ? Vector3{cell * (h11 - h01), cell * (h10 - h11), -cell * cell}
                               : Vector3{cell * (h10 - h00), cell * (h00 - h01), -cell * cell};
    MathNormalizeCopyUnchecked3d(normal, n);
}

void TrnQueryNormal(const Terrain* terrain, const Vector3& circle, Vector3* normal) {
    TrnOverlayAssert(terrain);
    ASSERT_TEXT(circle.z >= 0, "circle.radius >= 0");
    const float cell = float(XY_DIST);
    // A disc this small may contain no grid vertex at all, for instance one of 0.4 cells in the
    // middle of a cell, so the triangle under its centre decides.
    if (circle.z < cell) {
        TrnQueryPointNormal(terrain, {circle.x, circle.y}, normal);
        return;
    }
    const RectF& w = terrain->rect;
    RectF bounds;
    TrnRectIntersect(
        &bounds,
        {circle.x - circle.z, circle.y - circle.z, circle.x + circle.z, circle.y + circle.z}, w);
    if (!(bounds.x0 < bounds.x1 && bounds.y0 < bounds.y1)) {
        TrnNormalOutside("TrnQueryNormal", circle.x, circle.y, normal);
        return;
    }
    // Column 0 and row 0 are skipped because they have no left or upper neighbour to take a
    // difference from.
    uint32_t i0 = std::max(MathFloorToUnsigned((bounds.x0 - w.x0) / cell), 1u);
    uint32_t i1 = MathCeilToUnsigned((bounds.x1 - w.x0) / cell);
    uint32_t j0 = std::max(MathFloorToUnsigned((w.y1 - bounds.y1) / cell), 1u);
    uint32_t j1 = MathCeilToUnsigned((w.y1 - bounds.y0) / cell);
    // Every vertex used keeps its four neighbours.
    i1 -= i1 == terrain->dims.x ? 1 : 0;
    j1 -= j1 == terrain->dims.y ? 1 : 0;
    Vector3 sum = {0, 0, 0};
    float r2 = circle.z * circle.z;
    for (uint32_t j = j0; j < j1; ++j)
        for (uint32_t i = i0; i < i1; ++i) {
            float dx = TrnVertexX(terrain, i) - circle.x, dy = TrnVertexY(terrain, j) - circle.y;
            // The weight falls from 1 at the centre to 0 at the rim; at half the radius it is
            // 0.75. It is negative in the corners of the bounding square, outside the disc.
            float weight = 1 - (dx * dx + dy * dy) / r2;
            if (weight < 0)
                continue;
            // Slopes are differences across two cells, hence 2 * cell in z. Row j - 1 lies at the
            // larger y, which gives the same sign as in TrnQueryPointNormal.
            Vector3 n = {TrnHeightAt(terrain, i + 1, j) - TrnHeightAt(terrain, i - 1, j),
                         TrnHeightAt(terrain, i, j - 1) - TrnHeightAt(terrain, i, j + 1),
                         -2 * cell};
            // Normalizing before weighting keeps steep ground from counting for more than level
            // ground.
            MathNormalizeCopyUnchecked3d(&n, n);
            sum = {sum.x + weight * n.x, sum.y + weight * n.y, sum.z + weight * n.z};
        }
    if (sum.x == 0 && sum.y == 0 && sum.z == 0) {   // no vertex of the disc keeps four neighbours
        // The centre itself may lie off the terrain even though the disc reaches it; the result is
        // then the level normal.
        TrnQueryPointNormal(terrain, {circle.x, circle.y}, normal);
        return;
    }
    MathNormalizeCopyUnchecked3d(normal, sum);
}
