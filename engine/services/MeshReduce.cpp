// engine/services/MeshReduce.cpp: the weld and adjacency pass and the edge-collapse reducer.
// Invariants of a reducer between collapses:
// 1. A live triangle is listed by each of its corners (lists may still hold dead triangles).
// 2. An edge exists exactly while some live triangle has both its ends; the queue holds every
//    edge whose cost has been computed and that has not been collapsed.
// 3. Welded copies of a vertex share one lock state, so a collapse never moves a locked vertex
//    through one of its copies.
#include "engine/services/MeshReduce.h"

#include <emmintrin.h>

#include <cmath>
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "base/rtl/Assert.h"
#include "base/rtl/Math.h"
#include "engine/gr/GrFvf.h"

namespace IMeshReduce {

constexpr uint32_t NONE = 0xffffffffu;
constexpr float INF = std::numeric_limits<float>::infinity();
constexpr uint32_t EDGE_BORDER = 0x2;
constexpr uint32_t EDGE_SEAM = 0x4;

struct Vec3 {
    float x, y, z;
};
static Vec3 Sub(const Vec3& a, const Vec3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
static Vec3 Cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
static float Dot(const Vec3& a, const Vec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
static float Length(const Vec3& a) {
    return std::sqrt(Dot(a, a));
}

static Vec3 PositionOf(const uint8_t* vertices, uint32_t stride, uint32_t index) {
    Vec3 p;
    std::memcpy(&p, vertices + size_t(index) * stride, sizeof(p));
    return p;
}

// The weld cell of a position: the sum of its coordinates in units of ten tolerances, truncated
// toward zero. Positions far out or not numbers share the extreme cells rather than overflow.
static int64_t WeldKey(const Vec3& p, float tolerance) {
    double key = (double(p.x) + double(p.y) + double(p.z)) / (10.0 * double(tolerance));
    if (!(key > -1e15))
        return -1000000000000000ll;
    if (key > 1e15)
        return 1000000000000000ll;
    return int64_t(key);
}

// MathFastSqrt's root of bits b is its table's entry for (b >> 16) & 0xff (the low exponent bit
// and the top seven mantissa bits) plus ((b >> 24) + 63) << 23. The costs take their roots four
// lanes at a time, from the table read back once through MathFastSqrt itself and checked there
// against it over every entry and a spread of exponents.
class CMeshRootTable {
public:
    CMeshRootTable() {
        for (uint32_t i = 0; i < 256; ++i) {
            float x = std::bit_cast<float>(0x40000000u | i << 16);
            MathFastSqrt(&x);
            m_entry[i] = std::bit_cast<uint32_t>(x) - ((0x40u + 63u) << 23);
        }
        for (uint32_t top : {0x00u, 0x1fu, 0x3fu, 0x5au, 0x7fu}) {
            for (uint32_t i = 0; i < 256; ++i) {
                uint32_t bits = top << 24 | i << 16 | (i * 0x9e37u & 0xffffu);
                float x = std::bit_cast<float>(bits);
                MathFastSqrt(&x);
                ASSERT(std::bit_cast<uint32_t>(x) == Root(bits));
            }
        }
    }
    uint32_t Root(uint32_t bits) const {
        return m_entry[(bits >> 16) & 0xff] + (((bits >> 24) + 63u) << 23);
    }
    // The approximate root of each lane, which is only defined for positive numbers: 0 for zero,
    // negatives and NaN, infinity for infinity.
    __m128 Roots(__m128 x) const {
        __m128i bits = _mm_castps_si128(x);
        __m128i entries = _mm_setr_epi32(int(m_entry[_mm_extract_epi16(bits, 1) & 0xff]),
                                         int(m_entry[_mm_extract_epi16(bits, 3) & 0xff]),
                                         int(m_entry[_mm_extract_epi16(bits, 5) & 0xff]),
                                         int(m_entry[_mm_extract_epi16(bits, 7) & 0xff]));
        __m128i exponent =
            _mm_slli_epi32(_mm_add_epi32(_mm_srli_epi32(bits, 24), _mm_set1_epi32(63)), 23);
        __m128 root = _mm_castsi128_ps(_mm_add_epi32(entries, exponent));
        __m128 infinite = _mm_cmpeq_ps(x, _mm_set1_ps(INF));
        root = _mm_or_ps(_mm_andnot_ps(infinite, root), _mm_and_ps(infinite, x));
        return _mm_and_ps(_mm_cmpgt_ps(x, _mm_setzero_ps()), root);
    }

private:
    uint32_t m_entry[256];
};

static const CMeshRootTable& MeshRootTable() {
    static const CMeshRootTable s_table;
    return s_table;
}

struct Quadric {
    float aa, ab, ac, ad, bb, bc, bd, cc, cd, dd, weight;
    void Add(const Quadric& o) {
        aa += o.aa, ab += o.ab, ac += o.ac, ad += o.ad, bb += o.bb, bc += o.bc, bd += o.bd;
        cc += o.cc, cd += o.cd, dd += o.dd, weight += o.weight;
    }
    // The plane's quadric with its coefficients times `scale` and the given weight.
    static Quadric FromPlane(const Vec3& n, float d, float scale, float weight) {
        return {n.x * n.x * scale,
                n.x * n.y * scale,
                n.x * n.z * scale,
                n.x * d * scale,
                n.y * n.y * scale,
                n.y * n.z * scale,
                n.y * d * scale,
                n.z * n.z * scale,
                n.z * d * scale,
                d * d * scale,
                weight};
    }
};
static_assert(sizeof(Quadric) == 11 * sizeof(float));

struct UvQuadric {
    float w, wu, wv, wuu;
    void Add(const UvQuadric& o) { w += o.w, wu += o.wu, wv += o.wv, wuu += o.wuu; }
};

// One cache line per vertex: a cost reads both ends' records whole, as four rows of four lanes
// (w wu wv wuu, aa ab ac ad, bb bc bd cc, cd dd weight -).
struct alignas(64) VertexQuadrics {
    UvQuadric uvQuadric;
    Quadric quadric;
};
static_assert(sizeof(VertexQuadrics) == 16 * sizeof(float));

// The summed records of an edge's two ends, row by row: lane by lane the same sums as
// Quadric::Add and UvQuadric::Add.
struct EdgeQuadrics {
    __m128 row[4];
};

static EdgeQuadrics MeshSumQuadrics(const VertexQuadrics& a, const VertexQuadrics& b) {
    const auto* fa = reinterpret_cast<const float*>(&a);
    const auto* fb = reinterpret_cast<const float*>(&b);
    EdgeQuadrics sum;
    for (int r = 0; r < 4; ++r)
        sum.row[r] = _mm_add_ps(_mm_load_ps(fa + 4 * r), _mm_load_ps(fb + 4 * r));
    return sum;
}

// Lane I of `first` in lanes 0 and 1 and of `second` in lanes 2 and 3.
template <int I>
static __m128 MeshSpreadLane(__m128 first, __m128 second) {
    return _mm_shuffle_ps(first, second, _MM_SHUFFLE(I, I, I, I));
}

// What the shape checks and costs read of a vertex, copied once from the caller's vertices of
// whatever format (the texture coordinates 0 when it has none); a collapse keeps one end where it
// is, so these never change.
struct Point {
    Vec3 position;
    float u, v;
};

// `corner`, or w when it is v, without a branch.
static uint32_t MeshMovedCorner(uint32_t corner, uint32_t v, uint32_t w) {
    return corner ^ ((corner ^ w) & (0u - uint32_t(corner == v)));
}

// Half the base times the height of the triangle in texture space.
static float MeshTextureArea(const Point& a, const Point& b, const Point& c) {
    return 0.5f * std::fabs((b.u - a.u) * (c.v - a.v) - (c.u - a.u) * (b.v - a.v));
}

// Position and first texture coordinate in the four lanes.
static __m128 MeshLoadPoint(const Point& point) {
    return _mm_loadu_ps(&point.position.x);
}

// The unnormalised normal (p1 - p0) x (p2 - p0) in lanes 0-2 (lane 3 means nothing): lane by lane
// the same products and differences as Cross(Sub(..), Sub(..)), so the same bits.
static __m128 MeshCrossEdges(__m128 p0, __m128 p1, __m128 p2) {
    __m128 e1 = _mm_sub_ps(p1, p0), e2 = _mm_sub_ps(p2, p0);
    __m128 e1yzx = _mm_shuffle_ps(e1, e1, _MM_SHUFFLE(3, 0, 2, 1));
    __m128 e1zxy = _mm_shuffle_ps(e1, e1, _MM_SHUFFLE(3, 1, 0, 2));
    __m128 e2yzx = _mm_shuffle_ps(e2, e2, _MM_SHUFFLE(3, 0, 2, 1));
    __m128 e2zxy = _mm_shuffle_ps(e2, e2, _MM_SHUFFLE(3, 1, 0, 2));
    return _mm_sub_ps(_mm_mul_ps(e1yzx, e2zxy), _mm_mul_ps(e1zxy, e2yzx));
}

// A triangle keeps the (unnormalised) normal and the texture area of its corners as they stand,
// refreshed whenever a corner changes: the shape checks read them for every triangle of a fan.
// A dead triangle's texture area is 0, so that a sum over a list may add it without a test.
struct Triangle {
    uint16_t corner[3];
    uint8_t dead;
    // A corner appears twice. Merges keep this as it is: a live triangle that had both ends of a
    // merge would have died.
    uint8_t repeats;
    Vec3 normal;
    float uvArea;   // read with the normal as the fourth lane
    void Kill() {
        dead = 1;
        uvArea = 0.0f;
    }
    // Whether the triangle is dead, repeats a corner or has `vertex` as a corner, from its first
    // eight bytes in one word: the three corners in the low 16-bit lanes, both flags in the top.
    bool DeadRepeatsOrHas(uint32_t vertex) const {
        uint64_t word = Word();
        return (HasIn(word, vertex) | (word >> 48)) != 0;
    }
    // Whether the triangle has `vertex` as a corner; whether it is also live; in the same way.
    bool Has(uint32_t vertex) const { return HasIn(Word(), vertex) != 0; }
    bool LiveAndHas(uint32_t vertex) const {
        uint64_t word = Word();
        return (HasIn(word, vertex) != 0) & ((word >> 48 & 0xff) == 0);
    }

private:
    uint64_t Word() const {
        uint64_t word;
        std::memcpy(&word, this, sizeof(word));
        return word;
    }
    // Nonzero when a corner lane of the word equals `vertex`.
    static uint64_t HasIn(uint64_t word, uint32_t vertex) {
        constexpr uint64_t CORNER_ONES = 0x0000000100010001ull;
        constexpr uint64_t CORNER_TOPS = 0x0000800080008000ull;
        // A corner lane is zero exactly when it equals `vertex`; the borrow of the zero-lane test
        // only reaches the lane above a zero one.
        uint64_t differs = word ^ (uint64_t(vertex) * CORNER_ONES);
        return (differs - CORNER_ONES) & ~differs & CORNER_TOPS;
    }
};
static_assert(offsetof(Triangle, corner) == 0 && offsetof(Triangle, dead) == 6 &&
              offsetof(Triangle, repeats) == 7);
static_assert(offsetof(Triangle, uvArea) == offsetof(Triangle, normal) + sizeof(Vec3));

// A queued edge's cost is its queue item's; the edge just taken from the queue has none here.
struct Edge {
    uint16_t a, b;   // a < b
    uint16_t collapseVertex;
    uint16_t flags;
    uint32_t heapIndex;   // NONE when not queued
    // The edge's places in the edge lists of a and of b (a list never holds more than one edge
    // per other vertex, so it never needs more than 16 bits), which makes leaving them one step.
    uint16_t place[2];
};
static_assert(sizeof(Edge) == 16);

struct ListSpan {
    uint32_t start, count, room;
};

// What a collapse reads of a vertex besides its quadrics, in one place.
struct VertexRecord {
    uint32_t group;   // index into the reducer's groups, NONE when alone
    // A neighbour walk around a vertex w stamps the vertices it has met with its stamp, and the
    // vertices joined to w by an edge with the stamp below it, the edge's index in `edgeToWalked`.
    uint32_t stamp;
    ListSpan triangles, edges;
    bool locked;
    bool removed;
    uint32_t edgeToWalked;
};

// One growable list of u32 per vertex, all lists in one pool rather than a block per vertex: a
// list that outgrows its room moves to the pool's end with twice the room, and the room it
// leaves stays unused until the reducer ends.
// The span of each list sits in the vertex's record (`Member`), beside the rest of what a
// collapse reads of the vertex.
template <ListSpan VertexRecord::*Member>
class CVertexLists {
public:
    // First count every vertex's entries with CountEntry(), then Layout() gives each that room
    // plus `spare` and leaves every list empty.
    CVertexLists(std::vector<VertexRecord>& records, std::vector<uint32_t>& pool)
        : m_records(records), m_pool(pool) {
        m_pool.clear();
    }
    void CountEntry(uint32_t vertex) { ++Span(vertex).room; }
    void Layout(uint32_t spare) {
        uint32_t total = 0;
        for (VertexRecord& record : m_records) {
            ListSpan& span = record.*Member;
            span.start = total;
            span.room += spare;
            total += span.room;
        }
        // Lists that move go to the end; the reservation is address space, touched only when used.
        m_pool.reserve(size_t(total) * 2);
        m_pool.resize(total);
    }
    uint32_t Count(uint32_t vertex) const { return Span(vertex).count; }
    uint32_t* Begin(uint32_t vertex) { return m_pool.data() + Span(vertex).start; }
    const uint32_t* Begin(uint32_t vertex) const { return m_pool.data() + Span(vertex).start; }
    // Room for `room` entries in the vertex's list; may move any list, so pointers from Begin()
    // are taken after it.
    void Reserve(uint32_t vertex, uint32_t room) {
        ListSpan& span = Span(vertex);
        if (room <= span.room)
            return;
        uint32_t grown = std::max(room, 2 * span.room);
        size_t start = m_pool.size();
        ASSERT(start + grown <= NONE);
        m_pool.resize(start + grown);
        if (span.count)
            std::memcpy(&m_pool[start], &m_pool[span.start], size_t(span.count) * sizeof(uint32_t));
        span.start = uint32_t(start);
        span.room = grown;
    }
    void Push(uint32_t vertex, uint32_t value) {
        Reserve(vertex, Span(vertex).count + 1);
        ListSpan& span = Span(vertex);
        m_pool[span.start + span.count++] = value;
    }
    void Shorten(uint32_t vertex, uint32_t count) {
        ASSERT(count <= Span(vertex).count);
        Span(vertex).count = count;
    }
    // Removes entry `place`, which holds `value`, the last entry taking its place, and returns
    // the entry that moved (the removed one when it was last).
    uint32_t RemoveAt(uint32_t vertex, uint32_t place, uint32_t value) {
        ListSpan& span = Span(vertex);
        uint32_t* list = m_pool.data() + span.start;
        ASSERT_TEXT(place < span.count && list[place] == value,
                    "an edge is listed by both its ends");
        uint32_t moved = list[--span.count];
        list[place] = moved;
        return moved;
    }
    uint64_t Entries() const {
        uint64_t sum = 0;
        for (const VertexRecord& record : m_records)
            sum += (record.*Member).count;
        return sum;
    }

private:
    ListSpan& Span(uint32_t vertex) { return m_records[vertex].*Member; }
    const ListSpan& Span(uint32_t vertex) const { return m_records[vertex].*Member; }

    std::vector<VertexRecord>& m_records;
    std::vector<uint32_t>& m_pool;
};

// A triangle's edge as the adjacency pass files it under the weld group of its start.
struct DirectedEdge {
    uint32_t triangle;
    uint32_t toGroup;
    uint32_t ends;   // the start vertex in the low half, the end vertex in the high half
};

struct WeldSlot {
    int64_t key;
    uint32_t cell;   // NONE: empty
};

// The queue holds each queued edge's cost, beside the edge, so that sifting reads no edge records.
struct HeapItem {
    float cost;
    uint32_t edge;
};
// The queue's top sits at place 1 (place 0 is unused), so the children of place i are 2i and
// 2i + 1: both in one 16-byte pair, never split over two cache lines.
constexpr uint32_t HEAP_TOP = 1;

// The working memory of the adjacency pass and of the reducer. A thread keeps one between calls,
// so that a stream of reductions reuses the pages the first one touched instead of faulting in
// fresh ones each time; every call sets the contents of each array before it reads them.
struct MeshWork {
    // The adjacency pass.
    std::vector<Vec3> groupPosition;
    std::vector<uint32_t> groupHead, groupSize, nextMember, groupOf;
    std::vector<uint32_t> edgeFirst, edgeFill, edgeIntoFirst, edgeIntoFill, edgeInto;
    std::vector<uint32_t> edgeFirstTriangle, cornerGroup;
    std::vector<DirectedEdge> directedEdges;
    std::vector<WeldSlot> weldSlots, weldSlotsBefore;
    std::vector<uint32_t> weldHeads, weldTails, weldNext;
    // The reducer.
    std::vector<VertexQuadrics> quadrics;
    std::vector<Point> points;
    std::vector<Triangle> triangles;
    std::vector<VertexRecord> states;
    std::vector<uint32_t> trianglePool, edgePool;
    std::vector<Edge> edges;
    std::vector<uint32_t> freeEdges, groupStart, groupMembers;
    std::vector<HeapItem> heap;
    std::vector<uint32_t> cornerEdges, scratch, lost, removedSide, keptSide, around;
    std::vector<float> costs, removals;
    std::vector<std::pair<uint32_t, uint32_t>> copies;
    bool busy = false;
};

thread_local std::unique_ptr<MeshWork> t_meshWork;

// The thread's working memory for one call; a call made while it is in use gets its own.
class CMeshWorkLease {
public:
    CMeshWorkLease() {
        if (!t_meshWork)
            t_meshWork = std::make_unique<MeshWork>();
        m_work = t_meshWork.get();
        if (m_work->busy) {
            m_own = std::make_unique<MeshWork>();
            m_work = m_own.get();
        }
        m_work->busy = true;
    }
    ~CMeshWorkLease() { m_work->busy = false; }
    CMeshWorkLease(const CMeshWorkLease&) = delete;
    CMeshWorkLease& operator=(const CMeshWorkLease&) = delete;
    MeshWork& Work() { return *m_work; }

private:
    MeshWork* m_work;
    std::unique_ptr<MeshWork> m_own;
};

}   // namespace IMeshReduce

using namespace IMeshReduce;

void MeshReduceReleaseWork() {
    if (t_meshWork && !t_meshWork->busy)
        t_meshWork.reset();
}

// Directed edges grouped by the weld group of their start, each list in triangle order, so that
// the first entry found for an edge is the first triangle that has it, and the corners grouped by
// the weld group their edge leads to. The same lists serve the edges between exact vertices: a
// vertex's edges are the entries of its group that start at it, in the same order.
class CDirectedEdges {
public:
    CDirectedEdges(MeshWork& work, uint32_t groups, uint32_t indexCount)
        : m_first(work.edgeFirst),
          m_fill(work.edgeFill),
          m_intoFirst(work.edgeIntoFirst),
          m_intoFill(work.edgeIntoFill),
          m_into(work.edgeInto),
          m_firstTriangle(work.edgeFirstTriangle),
          m_entries(work.directedEdges) {
        m_first.assign(groups + 1, 0);
        m_intoFirst.assign(groups + 1, 0);
        m_entries.resize(indexCount);
        m_into.resize(indexCount);
    }
    void Count(uint32_t from, uint32_t to) {
        ++m_first[from + 1];
        ++m_intoFirst[to + 1];
    }
    void Prepare() {
        for (size_t k = 1; k < m_first.size(); ++k) {
            m_first[k] += m_first[k - 1];
            m_intoFirst[k] += m_intoFirst[k - 1];
        }
        m_fill.assign(m_first.begin(), m_first.end() - 1);
        m_intoFill.assign(m_intoFirst.begin(), m_intoFirst.end() - 1);
    }
    // Adds corner k of triangle t, whose edge runs from vertex a in group `from` to vertex b in
    // group `to`.
    void Add(uint32_t t, uint32_t k, uint32_t a, uint32_t b, uint32_t from, uint32_t to) {
        m_entries[m_fill[from]++] = {t, to, a | b << 16};
        m_into[m_intoFill[to]++] = k;
    }
    // Once every corner is added: each corner's neighbours across its edge, the first triangles
    // with the edge the other way between its exact vertices and between their groups. Returns
    // whether some edge between two groups occurs twice in the same direction.
    // A group at a time, its list marks the first triangle leading to each group, which answers
    // the corners whose edges come into it without searching; only a group of several vertices
    // needs the list searched for the exact edge.
    bool FindNeighbors(const uint16_t* indices, const uint32_t* cornerGroup,
                       const uint32_t* groupSize, uint32_t* exact, uint32_t* welded) {
        // Corner i's edge runs to corner s_nextCorner[i] of the same triangle.
        static constexpr uint32_t s_nextCorner[3] = {1, 2, 0};
        // The fill positions are spent once every corner is in: they become each group's mark.
        std::vector<uint32_t>& seen = m_fill;
        uint32_t groups = uint32_t(m_first.size() - 1);
        seen.assign(groups, NONE);
        m_firstTriangle.resize(groups);
        bool twice = false;
        for (uint32_t group = 0; group < groups; ++group) {
            const DirectedEdge* end = m_entries.data() + m_first[group + 1];
            for (const DirectedEdge* entry = m_entries.data() + m_first[group]; entry != end;
                 ++entry) {
                if (seen[entry->toGroup] == group) {
                    twice = true;
                    continue;
                }
                seen[entry->toGroup] = group;
                m_firstTriangle[entry->toGroup] = entry->triangle;
            }
            const uint32_t* intoEnd = m_into.data() + m_intoFirst[group + 1];
            for (const uint32_t* at = m_into.data() + m_intoFirst[group]; at != intoEnd; ++at) {
                uint32_t k = *at, from = cornerGroup[k];
                uint32_t found = seen[from] == group ? m_firstTriangle[from] : NONE;
                welded[k] = found;
                if (groupSize[group] == 1 && groupSize[from] == 1) {
                    exact[k] = found;   // each group's list holds its one vertex's edges alone
                    continue;
                }
                uint32_t next = k - k % 3 + s_nextCorner[k % 3];
                exact[k] =
                    FindExact(group, from, uint32_t(indices[next]) | uint32_t(indices[k]) << 16);
            }
        }
        return twice;
    }

private:
    // The first triangle with the edge whose ends are `ends`, from group `from` to group `to`.
    uint32_t FindExact(uint32_t from, uint32_t to, uint32_t ends) const {
        const DirectedEdge* end = m_entries.data() + m_first[from + 1];
        for (const DirectedEdge* entry = m_entries.data() + m_first[from]; entry != end; ++entry) {
            if (entry->toGroup == to && entry->ends == ends)
                return entry->triangle;
        }
        return NONE;
    }

    std::vector<uint32_t>&m_first, &m_fill, &m_intoFirst, &m_intoFill, &m_into, &m_firstTriangle;
    std::vector<DirectedEdge>& m_entries;
};

// Weld cells by key, each listing its groups oldest first. Open addressing; cells never leave.
class CWeldCells {
public:
    CWeldCells(MeshWork& work, uint32_t vertexCount)
        : m_slots(work.weldSlots),
          m_before(work.weldSlotsBefore),
          m_heads(work.weldHeads),
          m_tails(work.weldTails),
          m_next(work.weldNext) {
        m_slots.assign(64, {0, NONE});
        m_heads.clear();
        m_tails.clear();
        m_next.clear();
        m_heads.reserve(vertexCount);
        m_tails.reserve(vertexCount);
        m_next.reserve(vertexCount);
    }
    // The cell's first group, or NONE.
    uint32_t First(int64_t key) const {
        for (uint32_t slot = Slot(key);; slot = (slot + 1) & Mask()) {
            if (m_slots[slot].cell == NONE)
                return NONE;
            if (m_slots[slot].key == key)
                return m_heads[m_slots[slot].cell];
        }
    }
    uint32_t Next(uint32_t group) const { return m_next[group]; }
    // Files a new group (numbered in creation order) at the end of the key's cell.
    void Append(int64_t key, uint32_t group) {
        ASSERT(group == m_next.size());
        m_next.push_back(NONE);
        if ((m_heads.size() + 1) * 2 > m_slots.size())
            Grow();
        uint32_t slot = Slot(key);
        for (; m_slots[slot].cell != NONE; slot = (slot + 1) & Mask()) {
            if (m_slots[slot].key == key) {
                uint32_t cell = m_slots[slot].cell;
                m_next[m_tails[cell]] = group;
                m_tails[cell] = group;
                return;
            }
        }
        m_slots[slot] = {key, uint32_t(m_heads.size())};
        m_heads.push_back(group);
        m_tails.push_back(group);
    }

private:
    uint32_t Mask() const { return uint32_t(m_slots.size() - 1); }
    uint32_t Slot(int64_t key) const {
        uint64_t h = uint64_t(key) * 0x9E3779B97F4A7C15ull;
        return uint32_t(h >> 32) & Mask();
    }
    void Grow() {
        m_before.swap(m_slots);
        m_slots.assign(m_before.size() * 2, {0, NONE});
        for (const WeldSlot& entry : m_before) {
            if (entry.cell == NONE)
                continue;
            uint32_t slot = Slot(entry.key);
            while (m_slots[slot].cell != NONE)
                slot = (slot + 1) & Mask();
            m_slots[slot] = entry;
        }
    }

    std::vector<WeldSlot>&m_slots, &m_before;
    std::vector<uint32_t>&m_heads, &m_tails, &m_next;
};

int MeshBuildAdjacency(uint32_t vertexStride, uint32_t vertexCount, const void* vertices,
                       uint32_t indexCount, const uint16_t* indices, float weldTolerance,
                       MeshAdjacency* adjacency) {
    ASSERT_TEXT(vertexStride >= sizeof(Vec3), "vertexSize >= sizeof(Coord3f)");
    ASSERT_TEXT(indexCount % 3 == 0, "indexCount % 3 == 0");
    ASSERT_TEXT(vertexCount && vertices, "vertexCount && vertex");
    ASSERT_TEXT(indexCount && indices, "indexCount && index");
    ASSERT_TEXT(adjacency, "result");
    ASSERT(vertexCount <= 0x10000);   // group members are written as u16
    const auto* bytes = static_cast<const uint8_t*>(vertices);

    // Weld: each group keeps its first position; its members form a list from the latest. A
    // group is filed one cell below its first vertex's, and a vertex searches its own cell and
    // both neighbours.
    CMeshWorkLease lease;
    MeshWork& work = lease.Work();
    std::vector<Vec3>& groupPosition = work.groupPosition;
    std::vector<uint32_t>&groupHead = work.groupHead, &groupSize = work.groupSize;
    std::vector<uint32_t>&nextMember = work.nextMember, &groupOf = work.groupOf;
    groupPosition.clear();
    groupHead.clear();
    groupSize.clear();
    nextMember.resize(vertexCount);
    groupOf.resize(vertexCount);
    // At most a group per vertex: reserved so that the lists never move while they grow.
    groupPosition.reserve(vertexCount);
    groupHead.reserve(vertexCount);
    groupSize.reserve(vertexCount);
    CWeldCells cells(work, vertexCount);
    float toleranceSq = weldTolerance * weldTolerance;
    for (uint32_t vertex = 0; vertex < vertexCount; ++vertex) {
        Vec3 p = PositionOf(bytes, vertexStride, vertex);
        int64_t key = WeldKey(p, weldTolerance);
        uint32_t found = NONE;
        for (int64_t probe = key - 1; probe <= key + 1 && found == NONE; ++probe) {
            for (uint32_t group = cells.First(probe); group != NONE; group = cells.Next(group)) {
                Vec3 d = Sub(p, groupPosition[group]);
                if (Dot(d, d) <= toleranceSq) {
                    found = group;
                    break;
                }
            }
        }
        if (found == NONE) {
            found = uint32_t(groupPosition.size());
            groupPosition.push_back(p);
            groupHead.push_back(NONE);
            groupSize.push_back(0);
            cells.Append(key - 1, found);
        }
        nextMember[vertex] = groupHead[found];
        groupHead[found] = vertex;
        ++groupSize[found];
        groupOf[vertex] = found;
    }

    CDirectedEdges byGroup(work, uint32_t(groupHead.size()), indexCount);
    std::vector<uint32_t>& cornerGroup = work.cornerGroup;
    cornerGroup.resize(indexCount);
    // Corner i's edge runs to corner s_next[i] of the same triangle.
    static constexpr uint32_t s_next[3] = {1, 2, 0};
    for (uint32_t k = 0; k < indexCount; k += 3) {
        uint32_t group[3];
        for (uint32_t i = 0; i < 3; ++i) {
            ASSERT(indices[k + i] < vertexCount);
            cornerGroup[k + i] = group[i] = groupOf[indices[k + i]];
        }
        for (uint32_t i = 0; i < 3; ++i)
            byGroup.Count(group[i], group[s_next[i]]);
    }
    byGroup.Prepare();
    for (uint32_t t = 0; 3 * t < indexCount; ++t) {
        for (uint32_t i = 0; i < 3; ++i) {
            uint32_t k = 3 * t + i, next = 3 * t + s_next[i];
            byGroup.Add(t, k, indices[k], indices[next], cornerGroup[k], cornerGroup[next]);
        }
    }
    adjacency->exactNeighbors.SetCount(indexCount);
    adjacency->weldedNeighbors.SetCount(indexCount);
    int twice =
        byGroup.FindNeighbors(indices, cornerGroup.data(), groupSize.data(),
                              adjacency->exactNeighbors.Ptr(), adjacency->weldedNeighbors.Ptr())
            ? 1
            : 0;
    adjacency->weldGroups.SetCount(0);
    for (uint32_t group = 0; group < groupHead.size(); ++group) {
        if (groupSize[group] < 2)
            continue;
        adjacency->weldGroups.Add(uint16_t(groupSize[group]));
        for (uint32_t member = groupHead[group]; member != NONE; member = nextMember[member])
            adjacency->weldGroups.Add(uint16_t(member));
    }
    return twice;
}

class MeshReducer {
public:
    MeshReducer(MeshWork& work, uint32_t fvf, uint32_t vertexCount, const void* vertices,
                uint32_t indexCount, const uint16_t* indices)
        : m_fvf(fvf),
          m_count(vertexCount),
          m_vertexBytes(static_cast<const uint8_t*>(vertices)),
          m_indexCount(indexCount),
          m_indices(indices),
          m_quadrics(work.quadrics),
          m_points(work.points),
          m_triangles(work.triangles),
          m_states(work.states),
          m_triangleLists(m_states, work.trianglePool),
          m_edgeLists(m_states, work.edgePool),
          m_edges(work.edges),
          m_freeEdges(work.freeEdges),
          m_groupStart(work.groupStart),
          m_groupMembers(work.groupMembers),
          m_heap(work.heap),
          m_cornerEdges(work.cornerEdges),
          m_scratch(work.scratch),
          m_lost(work.lost),
          m_removedSide(work.removedSide),
          m_keptSide(work.keptSide),
          m_around(work.around),
          m_costs(work.costs),
          m_removals(work.removals),
          m_copies(work.copies) {
        m_states.assign(vertexCount,
                        VertexRecord{NONE, 0, {0, 0, 0}, {0, 0, 0}, false, false, NONE});
        m_triangles.clear();
        m_edges.clear();
        m_freeEdges.clear();
        m_groupStart.clear();
        m_groupMembers.clear();
        m_heap.assign(HEAP_TOP, HeapItem{0.0f, NONE});
    }
    // Every live edge is listed by both its ends and by nothing else.
    ~MeshReducer() {
        ASSERT_TEXT(m_edgeLists.Entries() == 2ull * m_liveEdges, "!m_edgeTable.Head()");
    }

    void Init(const MeshAdjacency& adjacency, float borderWeight, float seamWeight);
    void LockVertices(uint32_t count, const uint16_t* indices);
    void ReduceToCost(float limit) { Reduce(limit, NONE); }
    void ReduceSteps(uint32_t steps) { Reduce(INF, steps); }
    void WriteIndices(TArray<uint16_t>* result) const;

private:
    void Reduce(float limit, uint32_t steps);
    bool CanCollapse(uint32_t v, uint32_t w) const {
        return m_hasUv ? CanCollapseOver<true>(v, w) : CanCollapseOver<false>(v, w);
    }
    // CanCollapse of a mesh with texture coordinates (HasUv) or without.
    template <bool HasUv>
    bool CanCollapseOver(uint32_t v, uint32_t w) const;
    // Collapses v onto w; `edge` is their edge when the caller knows it, else NONE.
    void CollapseEdge(uint32_t v, uint32_t w, uint32_t edge);
    void MergeVertex(uint32_t v, uint32_t w);
    // The costs of removing each end of two edges, keeping the other end: lanes 0 and 1 remove the
    // first edge's a and b, lanes 2 and 3 the second's.
    __m128 RemovalCosts(const Edge& first, const Edge& second) const;
    // The costs of `count` edges (each stored in `costs`, its collapse end in the edge), all
    // computed before any is queued again.
    void EdgeCosts(const uint32_t* edges, uint32_t count, float* costs);
    float ShapedCost(uint32_t edge, float removeA, float removeB);
    // Gives each edge its cost and queues it (again) in list order.
    void Requeue(const uint32_t* edges, uint32_t count, const float* costs);
    float OldAreaThrough(uint32_t v, uint32_t last) const;
    const Vec3& Position(uint32_t vertex) const { return m_points[vertex].position; }
    const Point& PointOf(uint32_t vertex) const { return m_points[vertex]; }
    float UvDistance(uint32_t a, uint32_t b) const {
        const Point &pa = PointOf(a), &pb = PointOf(b);
        float du = pa.u - pb.u, dv = pa.v - pb.v;
        return du * du + dv * dv;
    }
    void RefreshShape(Triangle* tri) const;
    // The triangle's unit normal and area; false when it spans no plane.
    bool TrianglePlane(const Triangle& tri, Vec3* normal, float* area) const;

    uint32_t FindEdge(uint32_t a, uint32_t b) const;
    uint32_t AddEdge(uint32_t a, uint32_t b);
    // While Init builds the edges: the edge of triangle `earlier`, made before triangle t, that
    // runs from a to b, or NONE.
    uint32_t EdgeOfEarlier(uint32_t earlier, uint32_t t, uint32_t a, uint32_t b) const;
    void RemoveEdge(uint32_t edge);
    bool EdgeHasTriangle(uint32_t a, uint32_t b) const;
    // Starts a neighbour walk around w: stamps the vertices joined to w by an edge, beside it.
    void StampEdgesOf(uint32_t w);
    // Drops the dead triangles from a vertex's list.
    void Compact(uint32_t vertex) {
        uint32_t* list = m_triangleLists.Begin(vertex);
        uint32_t count = m_triangleLists.Count(vertex), kept = 0;
        // Every entry is written and only a live one kept, without a branch: a list that has just
        // lost a triangle has a dead entry at no set place.
        for (uint32_t k = 0; k < count; ++k) {
            uint32_t t = list[k];
            list[kept] = t;
            kept += 1u - m_triangles[t].dead;
        }
        m_triangleLists.Shorten(vertex, kept);
    }
    // The ends' group members (or the vertex alone) that are still in the mesh.
    void Members(uint32_t vertex, std::vector<uint32_t>* out) const;
    const uint32_t* GroupBegin(uint32_t group) const {
        return m_groupMembers.data() + m_groupStart[group];
    }
    const uint32_t* GroupEnd(uint32_t group) const {
        return m_groupMembers.data() + m_groupStart[group + 1];
    }

    void HeapPush(uint32_t edge, float cost);
    void HeapRemove(uint32_t edge);
    // HeapRemove of the cheapest edge.
    void HeapPop();
    void HeapUpdate(uint32_t edge, float cost);
    void HeapUp(uint32_t index);
    // Moves `item` down from place `index` past the children that cost less, and puts it where
    // it stops.
    void HeapSink(uint32_t index, HeapItem item);
    // Moves `item` up from place `index`, no higher than place `highest`, past the parents that
    // cost more (with PastEqual, also those that cost as much), and puts it where it stops.
    template <bool PastEqual>
    void HeapRise(uint32_t index, HeapItem item, uint32_t highest = HEAP_TOP);
    // HeapSink of `item` from place `start` (the same place for it, as the path of cheaper
    // children costs more the lower it goes): the hole goes down that path to a leaf, and the
    // item rises from there, no higher than `start`, while its parent costs at least as much.
    // It takes no branch on the item's cost on the way down, which pays when the item belongs
    // near the bottom.
    void HeapSinkFromLeaf(uint32_t start, HeapItem item);
    // The cheaper child of place `index`, NONE at a leaf.
    uint32_t HeapCheaperChild(uint32_t index) const;
    // Puts the item in place `index` and tells its edge where it is.
    void HeapPlace(uint32_t index, HeapItem item) {
        m_heap[index] = item;
        m_edges[item.edge].heapIndex = index;
    }

    uint32_t m_fvf;
    uint32_t m_count;
    const uint8_t* m_vertexBytes;
    uint32_t m_indexCount;
    const uint16_t* m_indices;
    bool m_hasUv = false;
    std::vector<VertexQuadrics>& m_quadrics;
    std::vector<Point>& m_points;
    std::vector<Triangle>& m_triangles;
    std::vector<VertexRecord>& m_states;
    // Per vertex: the triangles that have it, in the order met; its edges, in no order.
    CVertexLists<&VertexRecord::triangles> m_triangleLists;
    CVertexLists<&VertexRecord::edges> m_edgeLists;
    std::vector<Edge>& m_edges;
    std::vector<uint32_t>& m_freeEdges;
    uint32_t m_liveEdges = 0;
    // Weld groups: the members of group g are m_groupMembers[m_groupStart[g] ..
    // m_groupStart[g + 1]).
    std::vector<uint32_t>&m_groupStart, &m_groupMembers;
    std::vector<HeapItem>& m_heap;
    // While Init builds the edges: the edge of each triangle corner to the next corner.
    std::vector<uint32_t>& m_cornerEdges;
    std::vector<uint32_t>&m_scratch, &m_lost, &m_removedSide, &m_keptSide, &m_around;
    std::vector<float>& m_costs;
    // EdgeCosts' removal costs, two per edge.
    std::vector<float>& m_removals;
    std::vector<std::pair<uint32_t, uint32_t>>& m_copies;
    uint32_t m_stamp = 0;
    const CMeshRootTable& m_roots = MeshRootTable();
};

uint32_t MeshReducer::FindEdge(uint32_t a, uint32_t b) const {
    // Search the shorter list; an edge is listed by both its ends.
    uint32_t from = m_edgeLists.Count(a) <= m_edgeLists.Count(b) ? a : b;
    uint32_t key = a < b ? (a << 16) | b : (b << 16) | a;
    const uint32_t* list = m_edgeLists.Begin(from);
    for (uint32_t k = 0, count = m_edgeLists.Count(from); k < count; ++k) {
        const Edge& edge = m_edges[list[k]];
        if ((uint32_t(edge.a) << 16 | edge.b) == key)
            return list[k];
    }
    return NONE;
}

uint32_t MeshReducer::EdgeOfEarlier(uint32_t earlier, uint32_t t, uint32_t a, uint32_t b) const {
    if (earlier >= t)
        return NONE;
    const Triangle& tri = m_triangles[earlier];
    for (uint32_t i = 0; i < 3; ++i) {
        if (tri.corner[i] == a && tri.corner[(i + 1) % 3] == b)
            return m_cornerEdges[3 * earlier + i];
    }
    return NONE;
}

uint32_t MeshReducer::AddEdge(uint32_t a, uint32_t b) {
    uint32_t edge;
    if (!m_freeEdges.empty()) {
        edge = m_freeEdges.back();
        m_freeEdges.pop_back();
    } else {
        edge = uint32_t(m_edges.size());
        m_edges.emplace_back();
    }
    uint32_t low = a < b ? a : b, high = a < b ? b : a;
    m_edges[edge] = {uint16_t(low),
                     uint16_t(high),
                     0,
                     0,
                     NONE,
                     {uint16_t(m_edgeLists.Count(low)), uint16_t(m_edgeLists.Count(high))}};
    m_edgeLists.Push(low, edge);
    m_edgeLists.Push(high, edge);
    ++m_liveEdges;
    return edge;
}

void MeshReducer::RemoveEdge(uint32_t edge) {
    if (m_edges[edge].heapIndex != NONE)
        HeapRemove(edge);
    for (uint32_t end = 0; end < 2; ++end) {
        uint32_t vertex = end ? m_edges[edge].b : m_edges[edge].a;
        uint32_t place = m_edges[edge].place[end];
        Edge& moved = m_edges[m_edgeLists.RemoveAt(vertex, place, edge)];
        moved.place[moved.a == vertex ? 0 : 1] = uint16_t(place);
    }
    m_freeEdges.push_back(edge);
    --m_liveEdges;
}

bool MeshReducer::EdgeHasTriangle(uint32_t a, uint32_t b) const {
    const uint32_t* list = m_triangleLists.Begin(a);
    for (uint32_t k = 0, count = m_triangleLists.Count(a); k < count; ++k) {
        if (m_triangles[list[k]].LiveAndHas(b))
            return true;
    }
    return false;
}

void MeshReducer::Members(uint32_t vertex, std::vector<uint32_t>* out) const {
    out->clear();
    uint32_t group = m_states[vertex].group;
    if (group == NONE) {
        out->push_back(vertex);
        return;
    }
    for (const uint32_t* member = GroupBegin(group); member != GroupEnd(group); ++member) {
        if (!m_states[*member].removed)
            out->push_back(*member);
    }
}

void MeshReducer::RefreshShape(Triangle* tri) const {
    const Point &p0 = PointOf(tri->corner[0]), &p1 = PointOf(tri->corner[1]),
                &p2 = PointOf(tri->corner[2]);
    float normal[4];
    _mm_storeu_ps(normal, MeshCrossEdges(MeshLoadPoint(p0), MeshLoadPoint(p1), MeshLoadPoint(p2)));
    tri->normal = {normal[0], normal[1], normal[2]};
    tri->uvArea = m_hasUv ? MeshTextureArea(p0, p1, p2) : 0.0f;
}

bool MeshReducer::TrianglePlane(const Triangle& tri, Vec3* normal, float* area) const {
    Vec3 n = tri.normal;
    float length = Length(n);
    *area = 0.5f * length;
    if (!(length > 0.0f) || !std::isfinite(length))
        return false;
    *normal = {n.x / length, n.y / length, n.z / length};
    return true;
}

void MeshReducer::Init(const MeshAdjacency& adjacency, float borderWeight, float seamWeight) {
    ASSERT(adjacency.exactNeighbors.Count() == m_indexCount &&
           adjacency.weldedNeighbors.Count() == m_indexCount);
    m_hasUv = (m_fvf & 0x100) != 0;
    uint32_t stride = GrFvfVertexSize(m_fvf), uvOffset = GrFvfVertexSize(m_fvf & 0xff);
    m_points.resize(m_count);
    for (uint32_t i = 0; i < m_count; ++i) {
        const uint8_t* vertex = m_vertexBytes + size_t(i) * stride;
        Point& point = m_points[i];
        std::memcpy(&point.position, vertex, sizeof(point.position));
        point.u = point.v = 0.0f;
        if (m_hasUv) {
            std::memcpy(&point.u, vertex + uvOffset, 4);
            std::memcpy(&point.v, vertex + uvOffset + 4, 4);
        }
    }
    m_quadrics.assign(m_count, {});

    const TArray<uint16_t>& list = adjacency.weldGroups;
    m_groupStart.push_back(0);
    for (uint32_t at = 0; at < list.Count();) {
        uint32_t members = list[at++];
        ASSERT(members >= 2 && at + members <= list.Count());
        for (uint32_t k = 0; k < members; ++k) {
            uint32_t index = list[at++];
            ASSERT(index < m_count);
            ASSERT_TEXT(m_states[index].group == NONE, "v0->shared == NULL");
            m_states[index].group = uint32_t(m_groupStart.size() - 1);
            m_groupMembers.push_back(index);
        }
        m_groupStart.push_back(uint32_t(m_groupMembers.size()));
    }

    uint32_t triangleCount = m_indexCount / 3;
    m_triangles.resize(triangleCount);
    // Each list gets room for what a few collapses add before it has to move.
    for (uint32_t k = 0; k < m_indexCount; ++k) {
        ASSERT(m_indices[k] < m_count);
        m_triangleLists.CountEntry(m_indices[k]);
        m_edgeLists.CountEntry(m_indices[k]);
    }
    m_triangleLists.Layout(2);
    m_edgeLists.Layout(2);
    // Every corner adds at most one edge, and edges never outnumber three per live triangle:
    // reserved address space, touched only as far as it is used.
    m_edges.reserve(m_indexCount);
    // Each corner's edge (to the next corner), NONE where both corners are one vertex.
    std::vector<uint32_t>& cornerEdges = m_cornerEdges;
    cornerEdges.assign(m_indexCount, NONE);
    for (uint32_t t = 0; t < triangleCount; ++t) {
        Triangle& tri = m_triangles[t];
        for (uint32_t i = 0; i < 3; ++i)
            tri.corner[i] = m_indices[3 * t + i];
        tri.dead = 0;
        tri.repeats = tri.corner[0] == tri.corner[1] || tri.corner[1] == tri.corner[2] ||
                      tri.corner[0] == tri.corner[2];
        RefreshShape(&tri);
        for (uint32_t i = 0; i < 3; ++i) {
            uint32_t a = tri.corner[i], b = tri.corner[(i + 1) % 3];
            if (a != b) {
                // An earlier triangle across the edge has made it already.
                uint32_t edge = EdgeOfEarlier(adjacency.exactNeighbors[3 * t + i], t, b, a);
                if (edge == NONE)
                    edge = FindEdge(a, b);
                if (edge == NONE)
                    edge = AddEdge(a, b);
                cornerEdges[3 * t + i] = edge;
                uint32_t welded = adjacency.weldedNeighbors[3 * t + i];
                if (welded == NONE)
                    m_edges[edge].flags |= EDGE_BORDER;
                if (adjacency.exactNeighbors[3 * t + i] != welded)
                    m_edges[edge].flags |= EDGE_SEAM;
            }
            // A corner repeated within the triangle is listed once.
            if ((i < 1 || a != tri.corner[0]) && (i < 2 || a != tri.corner[1]))
                m_triangleLists.Push(a, t);
        }
        Vec3 n;
        float area;
        if (!TrianglePlane(tri, &n, &area))
            continue;   // no plane: the triangle adds nothing
        Quadric q = Quadric::FromPlane(n, -Dot(n, Position(tri.corner[0])), area, area);
        for (uint32_t i = 0; i < 3; ++i)
            m_quadrics[tri.corner[i]].quadric.Add(q);
    }

    // Borders and seams hold their shape by a plane through the edge, upright on the triangle.
    for (uint32_t t = 0; t < triangleCount; ++t) {
        const uint32_t* edges = &cornerEdges[3 * t];
        auto flagsOf = [&](uint32_t i) { return edges[i] == NONE ? 0u : m_edges[edges[i]].flags; };
        if (!flagsOf(0) && !flagsOf(1) && !flagsOf(2))
            continue;
        const Triangle& tri = m_triangles[t];
        Vec3 normal;
        float area;
        if (!TrianglePlane(tri, &normal, &area))
            continue;
        for (uint32_t i = 0; i < 3; ++i) {
            uint32_t a = tri.corner[i], b = tri.corner[(i + 1) % 3];
            uint32_t flags = flagsOf(i);
            if (!flags)
                continue;
            const Vec3& pa = Position(a);
            Vec3 n = Cross(normal, Sub(Position(b), pa));
            float nl = Length(n);
            if (!(nl > 0.0f))
                continue;
            n = {n.x / nl, n.y / nl, n.z / nl};
            float scale = ((flags & EDGE_BORDER) ? borderWeight : 0.0f) +
                          ((flags & EDGE_SEAM) ? seamWeight : 0.0f);
            Quadric q = Quadric::FromPlane(n, -Dot(n, pa), area * scale, area);
            m_quadrics[a].quadric.Add(q);
            m_quadrics[b].quadric.Add(q);
        }
    }

    if (m_hasUv) {
        for (uint32_t i = 0; i < m_count; ++i) {
            const Point& point = PointOf(i);
            float w = m_quadrics[i].quadric.weight, u = point.u, v = point.v;
            m_quadrics[i].uvQuadric = {w, w * u, w * v, w * (u * u + v * v)};
        }
    }
    for (uint32_t group = 0; group + 1 < m_groupStart.size(); ++group) {
        Quadric q{};
        UvQuadric s{};
        for (const uint32_t* member = GroupBegin(group); member != GroupEnd(group); ++member) {
            q.Add(m_quadrics[*member].quadric);
            s.Add(m_quadrics[*member].uvQuadric);
        }
        for (const uint32_t* member = GroupBegin(group); member != GroupEnd(group); ++member)
            m_quadrics[*member] = {s, q};
    }
}

void MeshReducer::LockVertices(uint32_t count, const uint16_t* indices) {
    for (uint32_t k = 0; k < count; ++k) {
        ASSERT_TEXT(indices[k] < m_count, "index < m_count");
        VertexRecord& vertex = m_states[indices[k]];
        vertex.locked = true;
        if (vertex.group != NONE) {
            for (const uint32_t* member = GroupBegin(vertex.group);
                 member != GroupEnd(vertex.group); ++member)
                m_states[*member].locked = true;
        }
    }
}

template <bool HasUv>
bool MeshReducer::CanCollapseOver(uint32_t v, uint32_t w) const {
    float oldUvArea = 0.0f, newUvArea = 0.0f;
    const uint32_t* list = m_triangleLists.Begin(v);
    uint32_t count = m_triangleLists.Count(v);
    const Point* points = m_points.data();
    // Lane 0 compares the old and new normals' dot product, lane 1 the new normal's squared length.
    const __m128 limits = _mm_setr_ps(0.001f, 0.001f * 0.001f, 0.0f, 0.0f);
    for (uint32_t k = 0; k < count; ++k) {
        const Triangle& tri = m_triangles[list[k]];
        oldUvArea += tri.uvArea;   // 0 when dead or without texture coordinates
        // Every triangle here has v. When v moves onto w, one that has w too or has a corner twice
        // keeps two equal corners.
        // One branch for all five tests: which triangles hold w follows no pattern.
        if (tri.DeadRepeatsOrHas(w))
            continue;
        // v moves to w. Which corner is v follows no pattern either: the corners are picked by
        // arithmetic, not branches.
        const Point& p0 = points[MeshMovedCorner(tri.corner[0], v, w)];
        const Point& p1 = points[MeshMovedCorner(tri.corner[1], v, w)];
        const Point& p2 = points[MeshMovedCorner(tri.corner[2], v, w)];
        __m128 moved = MeshCrossEdges(MeshLoadPoint(p0), MeshLoadPoint(p1), MeshLoadPoint(p2));
        // Both dot products of the three lanes, each summed x, y, then z.
        __m128 turned = _mm_mul_ps(_mm_loadu_ps(&tri.normal.x), moved);
        __m128 squared = _mm_mul_ps(moved, moved);
        __m128 xy = _mm_unpacklo_ps(turned, squared);
        __m128 sums =
            _mm_add_ps(_mm_add_ps(xy, _mm_movehl_ps(xy, xy)), _mm_unpackhi_ps(turned, squared));
        int below = _mm_movemask_ps(_mm_cmplt_ps(sums, limits));
        if (below & 1)
            return false;
        if ((below & 2) && OldAreaThrough(v, k) >= 0.001f)
            return false;
        if constexpr (HasUv)
            newUvArea += MeshTextureArea(p0, p1, p2);
    }
    return !(0.6f * oldUvArea > newUvArea);
}

// The sum of the lengths of the live triangles' normals around v, in list order, up to and
// including entry `last`: only a nearly vanishing triangle needs it, so it is added up then.
float MeshReducer::OldAreaThrough(uint32_t v, uint32_t last) const {
    float oldArea = 0.0f;
    const uint32_t* list = m_triangleLists.Begin(v);
    for (uint32_t k = 0; k <= last; ++k) {
        const Triangle& tri = m_triangles[list[k]];
        if (!tri.dead)
            oldArea += Length(tri.normal);
    }
    return oldArea;
}

__m128 MeshReducer::RemovalCosts(const Edge& first, const Edge& second) const {
    // Removing one end measures the error at the other end's point.
    __m128 x = MeshLoadPoint(PointOf(first.b)), y = MeshLoadPoint(PointOf(first.a));
    __m128 z = MeshLoadPoint(PointOf(second.b)), u = MeshLoadPoint(PointOf(second.a));
    _MM_TRANSPOSE4_PS(x, y, z, u);
    __m128 v = _mm_setr_ps(PointOf(first.b).v, PointOf(first.a).v, PointOf(second.b).v,
                           PointOf(second.a).v);
    EdgeQuadrics one = MeshSumQuadrics(m_quadrics[first.a], m_quadrics[first.b]);
    EdgeQuadrics two = MeshSumQuadrics(m_quadrics[second.a], m_quadrics[second.b]);
    const __m128 zero = _mm_setzero_ps(), twice = _mm_set1_ps(2.0f);

    // p^T Q p at (x, y, z, 1), term by term from aa x x to dd, each product left to right; the
    // doubled coefficients are doubled before they are spread.
    __m128 single1 = one.row[1], double1 = _mm_mul_ps(twice, one.row[1]);
    __m128 single2 = one.row[2], double2 = _mm_mul_ps(twice, one.row[2]);
    __m128 single3 = one.row[3], double3 = _mm_mul_ps(twice, one.row[3]);
    __m128 other1 = two.row[1], otherDouble1 = _mm_mul_ps(twice, two.row[1]);
    __m128 other2 = two.row[2], otherDouble2 = _mm_mul_ps(twice, two.row[2]);
    __m128 other3 = two.row[3], otherDouble3 = _mm_mul_ps(twice, two.row[3]);
    __m128 sum = _mm_mul_ps(_mm_mul_ps(MeshSpreadLane<0>(single1, other1), x), x);
    sum = _mm_add_ps(sum, _mm_mul_ps(_mm_mul_ps(MeshSpreadLane<1>(double1, otherDouble1), x), y));
    sum = _mm_add_ps(sum, _mm_mul_ps(_mm_mul_ps(MeshSpreadLane<2>(double1, otherDouble1), x), z));
    sum = _mm_add_ps(sum, _mm_mul_ps(MeshSpreadLane<3>(double1, otherDouble1), x));
    sum = _mm_add_ps(sum, _mm_mul_ps(_mm_mul_ps(MeshSpreadLane<0>(single2, other2), y), y));
    sum = _mm_add_ps(sum, _mm_mul_ps(_mm_mul_ps(MeshSpreadLane<1>(double2, otherDouble2), y), z));
    sum = _mm_add_ps(sum, _mm_mul_ps(MeshSpreadLane<2>(double2, otherDouble2), y));
    sum = _mm_add_ps(sum, _mm_mul_ps(_mm_mul_ps(MeshSpreadLane<3>(single2, other2), z), z));
    sum = _mm_add_ps(sum, _mm_mul_ps(MeshSpreadLane<0>(double3, otherDouble3), z));
    sum = _mm_add_ps(sum, MeshSpreadLane<1>(single3, other3));
    __m128 weight = MeshSpreadLane<2>(single3, other3);
    __m128 error = _mm_andnot_ps(_mm_set1_ps(-0.0f), sum);   // |p^T Q p|
    __m128 geometric = m_roots.Roots(_mm_div_ps(error, weight));
    geometric = _mm_and_ps(_mm_cmpgt_ps(weight, zero), geometric);

    __m128 w = MeshSpreadLane<0>(one.row[0], two.row[0]);
    __m128 wu = MeshSpreadLane<1>(one.row[0], two.row[0]);
    __m128 wv = MeshSpreadLane<2>(one.row[0], two.row[0]);
    __m128 wuu = MeshSpreadLane<3>(one.row[0], two.row[0]);
    __m128 uu = _mm_add_ps(_mm_mul_ps(u, u), _mm_mul_ps(v, v));
    __m128 cross = _mm_add_ps(_mm_mul_ps(u, wu), _mm_mul_ps(v, wv));
    __m128 e = _mm_add_ps(_mm_sub_ps(_mm_mul_ps(w, uu), _mm_mul_ps(twice, cross)), wuu);
    __m128 spread =
        _mm_mul_ps(_mm_mul_ps(w, m_roots.Roots(_mm_div_ps(e, w))), _mm_set1_ps(1.4142135f));
    __m128 texture = m_roots.Roots(_mm_div_ps(spread, _mm_set1_ps(6.2831855f)));
    texture = _mm_and_ps(_mm_cmpgt_ps(w, zero), texture);

    // The weighted mean of both errors; 0 when there is no weight at all, infinity for a locked
    // end or a result that is not a number.
    __m128 total = _mm_add_ps(w, weight);
    __m128 cost =
        _mm_div_ps(_mm_add_ps(_mm_mul_ps(texture, w), _mm_mul_ps(geometric, weight)), total);
    cost = _mm_and_ps(_mm_cmpgt_ps(total, zero), cost);
    const __m128 infinity = _mm_set1_ps(INF);
    __m128 endless = _mm_cmpunord_ps(cost, cost);
    __m128 locked = _mm_castsi128_ps(
        _mm_setr_epi32(-int(m_states[first.a].locked), -int(m_states[first.b].locked),
                       -int(m_states[second.a].locked), -int(m_states[second.b].locked)));
    endless = _mm_or_ps(endless, locked);
    return _mm_or_ps(_mm_andnot_ps(endless, cost), _mm_and_ps(endless, infinity));
}

float MeshReducer::ShapedCost(uint32_t edgeIndex, float removeA, float removeB) {
    Edge& edge = m_edges[edgeIndex];
    uint32_t removed = removeB > removeA ? edge.a : edge.b;
    uint32_t kept = removed == edge.a ? edge.b : edge.a;
    float cost = removeB > removeA ? removeA : removeB;
    edge.collapseVertex = uint16_t(removed);
    // Four times infinity is infinity: an edge with both ends locked needs no shape checks.
    bool penalise = cost != INF && !CanCollapse(removed, kept);
    uint32_t group = m_states[removed].group;
    if (!penalise && cost != INF && group != NONE) {
        for (const uint32_t* at = GroupBegin(group); at != GroupEnd(group); ++at) {
            uint32_t member = *at;
            if (member != removed && !m_states[member].removed && member != kept &&
                !CanCollapse(member, kept)) {
                penalise = true;
                break;
            }
        }
    }
    return penalise ? cost * 4.0f : cost;
}

void MeshReducer::EdgeCosts(const uint32_t* edges, uint32_t count, float* costs) {
    // First every edge's removal costs, two edges at a time (an odd last one goes twice): with no
    // shape check's branches between them, the long chains of divisions and roots of successive
    // pairs overlap. The ends of the pair after next are fetched meanwhile: the edges around a
    // merge lead to vertices all over the mesh.
    m_removals.resize(2 * size_t(count) + 2);
    float* removal = m_removals.data();
    for (uint32_t k = 0; k < count; k += 2) {
        for (uint32_t ahead = k + 4; ahead < k + 6 && ahead < count; ++ahead) {
            const Edge& edge = m_edges[edges[ahead]];
            _mm_prefetch(reinterpret_cast<const char*>(&m_quadrics[edge.a]), _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char*>(&m_quadrics[edge.b]), _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char*>(&m_states[edge.a]), _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char*>(&m_states[edge.b]), _MM_HINT_T0);
        }
        uint32_t second = k + 1 < count ? edges[k + 1] : edges[k];
        _mm_storeu_ps(removal + 2 * k, RemovalCosts(m_edges[edges[k]], m_edges[second]));
    }
    for (uint32_t k = 0; k < count; ++k)
        costs[k] = ShapedCost(edges[k], removal[2 * k], removal[2 * k + 1]);
}

void MeshReducer::Requeue(const uint32_t* edges, uint32_t count, const float* costs) {
    for (uint32_t k = 0; k < count; ++k) {
        if (m_edges[edges[k]].heapIndex != NONE)
            HeapUpdate(edges[k], costs[k]);
        else
            HeapPush(edges[k], costs[k]);
    }
}

void MeshReducer::CollapseEdge(uint32_t v, uint32_t w, uint32_t edge) {
    ASSERT_TEXT(!m_states[v].locked, "!v0->locked");
    std::vector<uint32_t>& others = m_scratch;
    others.clear();
    const uint32_t* list = m_triangleLists.Begin(v);
    for (uint32_t k = 0, count = m_triangleLists.Count(v); k < count; ++k) {
        Triangle& tri = m_triangles[list[k]];
        if (!tri.LiveAndHas(w))
            continue;
        tri.Kill();
        for (uint32_t corner : tri.corner) {
            if (corner != v && corner != w)
                others.push_back(corner);
        }
    }
    if (edge == NONE)
        edge = FindEdge(v, w);
    if (edge != NONE)
        RemoveEdge(edge);
    // The far sides of the removed triangles may have lost their last triangle.
    for (uint32_t other : others) {
        Compact(other);
        for (uint32_t end : {v, w}) {
            // Mostly another triangle still has the side, and the search for its edge is spared.
            if (EdgeHasTriangle(end, other))
                continue;
            uint32_t side = FindEdge(end, other);
            if (side != NONE)
                RemoveEdge(side);
        }
    }
    MergeVertex(v, w);
}

void MeshReducer::StampEdgesOf(uint32_t w) {
    m_stamp += 2;
    const uint32_t* edges = m_edgeLists.Begin(w);
    for (uint32_t k = 0, count = m_edgeLists.Count(w); k < count; ++k) {
        const Edge& edge = m_edges[edges[k]];
        // The far end by arithmetic: which end w is follows no pattern.
        VertexRecord& other = m_states[uint32_t(edge.a ^ edge.b) ^ w];
        other.stamp = m_stamp - 1;
        other.edgeToWalked = edges[k];
    }
}

void MeshReducer::MergeVertex(uint32_t v, uint32_t w) {
    if (v == w || m_states[v].removed)
        return;
    // Dead triangles leave both lists first, which keeps the live ones in their order, then w gets
    // room for v's: moving w's list may move the pool under both lists.
    Compact(v);
    Compact(w);
    uint32_t fromCount = m_triangleLists.Count(v), moving = 0;
    for (uint32_t k = 0; k < fromCount; ++k) {
        const Triangle& tri = m_triangles[m_triangleLists.Begin(v)[k]];
        moving += !tri.Has(w);
    }
    m_triangleLists.Reserve(w, m_triangleLists.Count(w) + moving);
    const uint32_t* from = m_triangleLists.Begin(v);
    StampEdgesOf(v);
    for (uint32_t k = 0; k < fromCount; ++k) {
        const Triangle& tri = m_triangles[from[k]];
        if (tri.dead)
            continue;
        for (uint32_t corner : tri.corner) {
            VertexRecord& met = m_states[corner];
            if (corner != v && met.stamp == m_stamp - 1) {
                met.stamp = m_stamp;
                RemoveEdge(met.edgeToWalked);
            }
        }
    }
    std::vector<uint32_t>& lost = m_lost;
    lost.clear();
    for (uint32_t k = 0; k < fromCount; ++k) {
        uint32_t t = from[k];
        Triangle& tri = m_triangles[t];
        if (tri.dead)
            continue;
        bool hadW = false;
        for (uint16_t& corner : tri.corner) {
            hadW |= corner == w;
            if (corner == v)
                corner = uint16_t(w);
        }
        if (hadW) {
            // The triangle folds onto an edge of w: it leaves the mesh.
            tri.Kill();
            for (uint32_t corner : tri.corner) {
                if (corner != w)
                    lost.push_back(corner);
            }
            continue;
        }
        RefreshShape(&tri);
        m_triangleLists.Push(w, t);
    }
    m_triangleLists.Shorten(v, 0);
    m_states[v].removed = true;
    VertexQuadrics& to = m_quadrics[w];
    to.quadric.Add(m_quadrics[v].quadric);
    to.uvQuadric.Add(m_quadrics[v].uvQuadric);
    for (uint32_t other : lost) {
        if (EdgeHasTriangle(w, other))
            continue;
        uint32_t edge = FindEdge(w, other);
        if (edge != NONE)
            RemoveEdge(edge);
    }

    // Every edge around w, in the order its triangles meet them, costs anew.
    Compact(w);
    StampEdgesOf(w);
    std::vector<uint32_t>& around = m_around;
    around.clear();
    const uint32_t* list = m_triangleLists.Begin(w);
    for (uint32_t k = 0, count = m_triangleLists.Count(w); k < count; ++k) {
        for (uint32_t corner : m_triangles[list[k]].corner) {
            VertexRecord& met = m_states[corner];
            if (corner == w || met.stamp == m_stamp)
                continue;
            uint32_t edge = met.stamp == m_stamp - 1 ? met.edgeToWalked : NONE;
            met.stamp = m_stamp;
            around.push_back(edge == NONE ? AddEdge(w, corner) : edge);
        }
    }
    m_costs.resize(around.size());
    EdgeCosts(around.data(), uint32_t(around.size()), m_costs.data());
    Requeue(around.data(), uint32_t(around.size()), m_costs.data());
}

void MeshReducer::Reduce(float limit, uint32_t steps) {
    m_heap.reserve(size_t(m_indexCount) + HEAP_TOP);
    // Every edge costs, then joins the queue in the order the edges were made.
    std::vector<uint32_t>& all = m_around;
    all.resize(m_edges.size());
    for (uint32_t edge = 0; edge < all.size(); ++edge)
        all[edge] = edge;
    m_costs.resize(all.size());
    EdgeCosts(all.data(), uint32_t(all.size()), m_costs.data());
    Requeue(all.data(), uint32_t(all.size()), m_costs.data());
    std::vector<uint32_t>&removedSide = m_removedSide, &keptSide = m_keptSide;
    std::vector<std::pair<uint32_t, uint32_t>>& copies = m_copies;
    uint32_t done = 0;
    while (m_heap.size() > HEAP_TOP && done != steps) {
        uint32_t top = m_heap[HEAP_TOP].edge;
        float cost = m_heap[HEAP_TOP].cost;
        if (!(cost < limit) || cost == INF)
            break;
        HeapPop();
        uint32_t v = m_edges[top].collapseVertex;
        uint32_t w = m_edges[top].a == v ? m_edges[top].b : m_edges[top].a;
        uint32_t groupV = m_states[v].group, groupW = m_states[w].group;
        if (groupV == groupW) {
            // Neither end has welded copies (or both are copies of one point): the edge is its
            // own only copy, so nothing can cost more and nothing else moves.
            CollapseEdge(v, w, top);
            ++done;
            continue;
        }
        // The edges between the copies of both ends collapse together.
        copies.clear();
        Members(v, &removedSide);
        Members(w, &keptSide);
        for (uint32_t a : removedSide) {
            for (uint32_t b : keptSide) {
                if (FindEdge(a, b) != NONE)
                    copies.push_back({a, b});
            }
        }
        float highest = cost;
        for (auto [a, b] : copies) {
            uint32_t edge = FindEdge(a, b);
            if (edge == top)
                continue;
            ASSERT(m_edges[edge].heapIndex != NONE);
            highest = std::max(highest, m_heap[m_edges[edge].heapIndex].cost);
        }
        if (highest > cost) {
            HeapPush(top, highest);
            continue;
        }
        for (auto [a, b] : copies) {
            uint32_t edge = FindEdge(a, b);
            if (edge != NONE && !m_states[a].removed && !m_states[b].removed) {
                m_edges[edge].collapseVertex = uint16_t(a);
                CollapseEdge(a, b, edge);
            }
        }
        if (groupV != NONE) {
            Members(w, &keptSide);
            for (const uint32_t* at = GroupBegin(groupV); at != GroupEnd(groupV); ++at) {
                uint32_t member = *at;
                if (m_states[member].removed)
                    continue;
                // The kept vertex wins ties with the other members of its group.
                uint32_t nearest = w;
                float best = UvDistance(member, w);
                for (uint32_t candidate : keptSide) {
                    float distance = UvDistance(member, candidate);
                    if (candidate != w && distance < best) {
                        best = distance;
                        nearest = candidate;
                    }
                }
                MergeVertex(member, nearest);
            }
        }
        ++done;
    }
}

void MeshReducer::WriteIndices(TArray<uint16_t>* result) const {
    uint32_t live = 0;
    for (const Triangle& tri : m_triangles)
        live += 1u - tri.dead;
    // Every triangle's corners go after the last live one's, kept only when it is live, without
    // a branch: which triangles died follows no pattern. The room for one triangle more takes a
    // dead one's corners at the end.
    uint32_t first = result->Count();
    uint16_t* out = result->Grow(3 * live + 3);
    for (const Triangle& tri : m_triangles) {
        std::memcpy(out, tri.corner, sizeof(tri.corner));
        out += 3 * (1u - tri.dead);
    }
    result->SetCountLower(first + 3 * live);
}

void MeshReducer::HeapPush(uint32_t edge, float cost) {
    m_edges[edge].heapIndex = uint32_t(m_heap.size());
    m_heap.push_back({cost, edge});
    HeapUp(uint32_t(m_heap.size() - 1));
}

void MeshReducer::HeapRemove(uint32_t edge) {
    uint32_t index = m_edges[edge].heapIndex;
    HeapItem last = m_heap.back();
    m_heap.pop_back();
    m_edges[edge].heapIndex = NONE;
    if (last.edge == edge)
        return;
    // The last item is new to this place: it may have to rise or sink. One that rises is
    // cheaper than everything now below it, so it would not sink after. One from the bottom
    // row mostly sinks back to near the bottom, so it goes as HeapPop's last item does.
    if (index > HEAP_TOP && last.cost < m_heap[index / 2].cost)
        HeapRise<false>(index, last);
    else
        HeapSinkFromLeaf(index, last);
}

// The last item, put in the top's place, sinks almost to the bottom.
void MeshReducer::HeapPop() {
    m_edges[m_heap[HEAP_TOP].edge].heapIndex = NONE;
    HeapItem last = m_heap.back();
    m_heap.pop_back();
    if (m_heap.size() == HEAP_TOP)
        return;
    HeapSinkFromLeaf(HEAP_TOP, last);
}

// Rather than compare the item on the way down, the hole goes down the path of cheaper children to
// a leaf, and the item rises from there while its parent costs at least as much. Along that path
// the costs never fall, so it stops where HeapSink would have: below the path's items cheaper than
// it, above the rest.
void MeshReducer::HeapSinkFromLeaf(uint32_t start, HeapItem item) {
    uint32_t index = start;
    for (uint32_t child; (child = HeapCheaperChild(index)) != NONE; index = child)
        HeapPlace(index, m_heap[child]);
    HeapRise<true>(index, item, start);
}

// Only the direction of the change can move the item: a cheaper one stays at or below its
// children's costs, a dearer one at or above its parent's, and an equal one stays put.
void MeshReducer::HeapUpdate(uint32_t edge, float cost) {
    uint32_t index = m_edges[edge].heapIndex;
    float before = m_heap[index].cost;
    if (cost < before)
        HeapRise<false>(index, {cost, edge});
    else if (before < cost)
        HeapSink(index, {cost, edge});
    else
        m_heap[index].cost = cost;
}

template <bool PastEqual>
void MeshReducer::HeapRise(uint32_t index, HeapItem item, uint32_t highest) {
    while (index > highest) {
        uint32_t parent = index / 2;
        float above = m_heap[parent].cost;
        if (PastEqual ? above < item.cost : !(item.cost < above))
            break;
        HeapPlace(index, m_heap[parent]);
        index = parent;
    }
    HeapPlace(index, item);
}

// An item rises only above a parent that costs strictly more.
void MeshReducer::HeapUp(uint32_t index) {
    HeapRise<false>(index, m_heap[index]);
}

uint32_t MeshReducer::HeapCheaperChild(uint32_t index) const {
    const HeapItem* heap = m_heap.data();
    uint32_t count = uint32_t(m_heap.size()), child = 2 * index;
    if (child >= count)
        return NONE;
    // Both children of either child share the 32 bytes from 4 index: fetched now, they are in
    // cache when the walk gets there.
    if (2 * child < count)
        _mm_prefetch(reinterpret_cast<const char*>(heap + 2 * child), _MM_HINT_T0);
    // The right child only when strictly cheaper, chosen without a branch: which one is cheaper
    // is a coin toss.
    if (child + 1 < count)
        child += uint32_t(heap[child + 1].cost < heap[child].cost);
    return child;
}

void MeshReducer::HeapSink(uint32_t index, HeapItem item) {
    for (uint32_t child; (child = HeapCheaperChild(index)) != NONE; index = child) {
        if (!(m_heap[child].cost < item.cost))
            break;
        HeapPlace(index, m_heap[child]);
    }
    HeapPlace(index, item);
}

static void MeshReduce(uint32_t fvf, uint32_t vertexCount, const void* vertices,
                       uint32_t indexCount, const uint16_t* indices, uint32_t lockedCount,
                       const uint16_t* locked, const MeshAdjacency& adjacency, float costLimit,
                       uint32_t steps, float borderWeight, float seamWeight,
                       TArray<uint16_t>* result) {
    ASSERT_TEXT(indexCount % 3 == 0, "indexCount % 3 == 0");
    ASSERT_TEXT(vertexCount && vertices, "vertexCount && vertex");
    CMeshWorkLease lease;
    MeshReducer reducer(lease.Work(), fvf, vertexCount, vertices, indexCount, indices);
    reducer.Init(adjacency, borderWeight, seamWeight);
    if (lockedCount)
        reducer.LockVertices(lockedCount, locked);
    if (steps == NONE)
        reducer.ReduceToCost(costLimit);
    else
        reducer.ReduceSteps(steps);
    reducer.WriteIndices(result);
}

void MeshReduceByCost(uint32_t fvf, uint32_t vertexCount, const void* vertices, uint32_t indexCount,
                      const uint16_t* indices, uint32_t lockedCount, const uint16_t* locked,
                      const MeshAdjacency& adjacency, float costLimit, float borderWeight,
                      float seamWeight, TArray<uint16_t>* result) {
    MeshReduce(fvf, vertexCount, vertices, indexCount, indices, lockedCount, locked, adjacency,
               costLimit, NONE, borderWeight, seamWeight, result);
}

void MeshReduceByCount(uint32_t fvf, uint32_t vertexCount, const void* vertices,
                       uint32_t indexCount, const uint16_t* indices, uint32_t lockedCount,
                       const uint16_t* locked, const MeshAdjacency& adjacency,
                       uint32_t targetTriangles, float borderWeight, float seamWeight,
                       TArray<uint16_t>* result) {
    // A target at or above the triangle count asks for no collapse at all (the difference must
    // not wrap round to an unlimited reduction).
    uint32_t triangles = indexCount / 3;
    uint32_t steps = targetTriangles >= triangles ? 0 : (triangles - targetTriangles) / 2;
    MeshReduce(fvf, vertexCount, vertices, indexCount, indices, lockedCount, locked, adjacency, INF,
               steps, borderWeight, seamWeight, result);
}
