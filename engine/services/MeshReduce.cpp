// engine/services/MeshReduce.cpp: the weld and adjacency pass and the edge-collapse reducer.
// Invariants of a reducer between collapses:
// 1. A live triangle is listed by each of its corners (lists may still hold dead triangles).
// 2. An edge exists exactly while some live triangle has both its ends; the queue holds every
//    edge whose cost has been computed and that has not been collapsed.
// 3. Welded copies of a vertex share one lock state, so a collapse never moves a locked vertex
//    through one of its copies.
#include "engine/services/MeshReduce.h"

#include <cmath>
#include <algorithm>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <vector>

#include "base/rtl/Assert.h"
#include "base/rtl/Math.h"
#include "engine/gr/GrFvf.h"

namespace IMeshReduce {

constexpr uint32_t NONE = 0xffffffffu;
constexpr float INF = std::numeric_limits<float>::infinity();
constexpr uint32_t EDGE_BORDER = 0x2;
constexpr uint32_t EDGE_SEAM = 0x4;

// Open addressing with linear probing; deletion shifts the run back so that no tombstones build
// up while the reducer re-keys edges. Key and value share a slot, one cache line per probe run.
class CKeyMap {
public:
    explicit CKeyMap(uint32_t expected) {
        uint32_t capacity = 16;
        while (capacity < expected * 2)
            capacity *= 2;
        m_slots.assign(capacity, {0, NONE});
        m_mask = capacity - 1;
    }
    uint32_t Find(uint32_t key) const {
        for (uint32_t slot = Slot(key);; slot = (slot + 1) & m_mask) {
            if (m_slots[slot].value == NONE)
                return NONE;
            if (m_slots[slot].key == key)
                return m_slots[slot].value;
        }
    }
    // The value already under the key, or NONE after storing `value` under it.
    uint32_t Insert(uint32_t key, uint32_t value) {
        if ((m_count + 1) * 2 > m_mask + 1)
            Grow();
        uint32_t slot = Slot(key);
        for (; m_slots[slot].value != NONE; slot = (slot + 1) & m_mask) {
            if (m_slots[slot].key == key)
                return m_slots[slot].value;
        }
        m_slots[slot] = {key, value};
        ++m_count;
        return NONE;
    }
    void Erase(uint32_t key) {
        uint32_t slot = Slot(key);
        while (m_slots[slot].value != NONE && m_slots[slot].key != key)
            slot = (slot + 1) & m_mask;
        if (m_slots[slot].value == NONE)
            return;
        --m_count;
        for (uint32_t next = (slot + 1) & m_mask; m_slots[next].value != NONE;
             next = (next + 1) & m_mask) {
            uint32_t home = Slot(m_slots[next].key);
            // The entry at `next` may fill the hole when its home is not inside (slot, next].
            if (((next - home) & m_mask) >= ((next - slot) & m_mask)) {
                m_slots[slot] = m_slots[next];
                slot = next;
            }
        }
        m_slots[slot].value = NONE;
    }
    uint32_t Count() const { return m_count; }

private:
    struct Entry {
        uint32_t key, value;   // value NONE: empty
    };
    uint32_t Slot(uint32_t key) const { return (key * 0x9E3779B1u) >> 8 & m_mask; }
    void Grow() {
        std::vector<Entry> slots;
        slots.swap(m_slots);
        m_slots.assign(slots.size() * 2, {0, NONE});
        m_mask = uint32_t(slots.size() * 2 - 1);
        m_count = 0;
        for (const Entry& entry : slots) {
            if (entry.value != NONE)
                Insert(entry.key, entry.value);
        }
    }

    std::vector<Entry> m_slots;
    uint32_t m_mask = 0;
    uint32_t m_count = 0;
};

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

// The approximate square root, which is only defined for positive numbers.
static float FastSqrt(float x) {
    if (!(x > 0.0f))
        return 0.0f;
    if (x == INF)
        return INF;
    MathFastSqrt(&x);
    return x;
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
    float Evaluate(const Vec3& p) const {
        return aa * p.x * p.x + 2.0f * ab * p.x * p.y + 2.0f * ac * p.x * p.z + 2.0f * ad * p.x +
               bb * p.y * p.y + 2.0f * bc * p.y * p.z + 2.0f * bd * p.y + cc * p.z * p.z +
               2.0f * cd * p.z + dd;
    }
};
static_assert(sizeof(Quadric) == 11 * sizeof(float));

struct UvQuadric {
    float w, wu, wv, wuu;
    void Add(const UvQuadric& o) { w += o.w, wu += o.wu, wv += o.wv, wuu += o.wuu; }
};

struct Vertex {
    UvQuadric uvQuadric{};
    Quadric quadric{};
    uint32_t group = NONE;   // index into the reducer's groups
    bool locked = false;
    bool removed = false;
    std::vector<uint32_t> triangles;
};

// What the shape checks read of a vertex, kept apart from the quadrics for a compact walk; a
// collapse keeps one end where it is, so these never change.
struct Point {
    Vec3 position;
    float u, v;
};

struct Triangle {
    uint32_t corner[3];
    bool dead;
};

struct Edge {
    uint32_t a, b;   // a < b
    uint32_t collapseVertex;
    uint32_t heapIndex;   // NONE when not queued
    float cost;
    uint32_t flags;
};

// Vertices are u16 indices, so both ends fit one word.
static uint32_t EdgeKey(uint32_t a, uint32_t b) {
    return a < b ? (a << 16) | b : (b << 16) | a;
}

}   // namespace IMeshReduce

using namespace IMeshReduce;

// Directed edges grouped by their start (a vertex or a weld group), each list in triangle order,
// so that the first entry found for an edge is the first triangle that has it.
class CDirectedEdges {
public:
    CDirectedEdges(uint32_t starts, uint32_t indexCount) : m_first(starts + 1, 0) {
        m_to.resize(indexCount);
        m_triangle.resize(indexCount);
    }
    void Count(uint32_t from) { ++m_first[from + 1]; }
    void Prepare() {
        for (size_t k = 1; k < m_first.size(); ++k)
            m_first[k] += m_first[k - 1];
        m_fill.assign(m_first.begin(), m_first.end() - 1);
    }
    // Returns whether the edge was there already.
    bool Add(uint32_t from, uint32_t to, uint32_t triangle) {
        bool twice = Find(from, to) != NONE;
        m_to[m_fill[from]] = to;
        m_triangle[m_fill[from]++] = triangle;
        return twice;
    }
    uint32_t Find(uint32_t from, uint32_t to) const {
        for (uint32_t k = m_first[from]; k < m_fill[from]; ++k) {
            if (m_to[k] == to)
                return m_triangle[k];
        }
        return NONE;
    }

private:
    std::vector<uint32_t> m_first, m_fill, m_to, m_triangle;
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
    std::vector<Vec3> groupPosition;
    std::vector<uint32_t> groupHead, groupSize, nextMember(vertexCount), groupOf(vertexCount);
    std::unordered_map<int64_t, std::vector<uint32_t>> cells;
    cells.reserve(vertexCount / 4 + 1);
    float toleranceSq = weldTolerance * weldTolerance;
    for (uint32_t vertex = 0; vertex < vertexCount; ++vertex) {
        Vec3 p = PositionOf(bytes, vertexStride, vertex);
        int64_t key = WeldKey(p, weldTolerance);
        uint32_t found = NONE;
        for (int64_t probe = key - 1; probe <= key + 1 && found == NONE; ++probe) {
            auto cell = cells.find(probe);
            if (cell == cells.end())
                continue;
            for (uint32_t group : cell->second) {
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
            cells[key - 1].push_back(found);
        }
        nextMember[vertex] = groupHead[found];
        groupHead[found] = vertex;
        ++groupSize[found];
        groupOf[vertex] = found;
    }

    uint32_t triangleCount = indexCount / 3;
    CDirectedEdges byVertex(vertexCount, indexCount);
    CDirectedEdges byGroup(uint32_t(groupHead.size()), indexCount);
    for (uint32_t k = 0; k < indexCount; ++k) {
        ASSERT(indices[k] < vertexCount);
        byVertex.Count(indices[k]);
        byGroup.Count(groupOf[indices[k]]);
    }
    byVertex.Prepare();
    byGroup.Prepare();
    int twice = 0;
    for (uint32_t t = 0; t < triangleCount; ++t) {
        for (uint32_t i = 0; i < 3; ++i) {
            uint32_t a = indices[3 * t + i], b = indices[3 * t + (i + 1) % 3];
            if (byGroup.Add(groupOf[a], groupOf[b], t))
                twice = 1;
            byVertex.Add(a, b, t);
        }
    }
    adjacency->exactNeighbors.SetCount(indexCount);
    adjacency->weldedNeighbors.SetCount(indexCount);
    for (uint32_t k = 0; k < indexCount; ++k) {
        uint32_t a = indices[k], b = indices[k - k % 3 + (k % 3 + 1) % 3];
        adjacency->exactNeighbors[k] = byVertex.Find(b, a);
        adjacency->weldedNeighbors[k] = byGroup.Find(groupOf[b], groupOf[a]);
    }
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
    MeshReducer(uint32_t fvf, uint32_t vertexCount, const void* vertices, uint32_t indexCount,
                const uint16_t* indices)
        : m_fvf(fvf),
          m_count(vertexCount),
          m_vertexBytes(static_cast<const uint8_t*>(vertices)),
          m_indexCount(indexCount),
          m_indices(indices),
          m_edgeTable(indexCount) {}
    ~MeshReducer() { ASSERT_TEXT(m_edgeTable.Count() == m_liveEdges, "!m_edgeTable.Head()"); }

    void Init(const MeshAdjacency& adjacency, float borderWeight, float seamWeight);
    void LockVertices(uint32_t count, const uint16_t* indices);
    void ReduceToCost(float limit) { Reduce(limit, NONE); }
    void ReduceSteps(uint32_t steps) { Reduce(INF, steps); }
    void WriteIndices(TArray<uint16_t>* result) const;

private:
    void Reduce(float limit, uint32_t steps);
    void ComputeEdgeCost(uint32_t edge);
    bool CanCollapse(uint32_t v, uint32_t w) const;
    void CollapseEdge(uint32_t v, uint32_t w);
    void MergeVertex(uint32_t v, uint32_t w);
    float RemovalCost(const Quadric& q, const UvQuadric& s, uint32_t removed, uint32_t kept) const;
    float TextureArea(const uint32_t corner[3]) const;
    float UvDistance(uint32_t a, uint32_t b) const {
        float du = m_points[a].u - m_points[b].u, dv = m_points[a].v - m_points[b].v;
        return du * du + dv * dv;
    }

    uint32_t FindEdge(uint32_t a, uint32_t b) const { return m_edgeTable.Find(EdgeKey(a, b)); }
    uint32_t AddEdge(uint32_t a, uint32_t b);
    void RemoveEdge(uint32_t edge);
    bool EdgeHasTriangle(uint32_t a, uint32_t b) const;
    // Drops the dead triangles from a vertex's list.
    void Compact(uint32_t vertex) {
        std::vector<uint32_t>& list = m_vertices[vertex].triangles;
        uint32_t kept = 0;
        for (uint32_t t : list) {
            if (!m_triangles[t].dead)
                list[kept++] = t;
        }
        list.resize(kept);
    }
    // The ends' group members (or the vertex alone) that are still in the mesh.
    void Members(uint32_t vertex, std::vector<uint32_t>* out) const;

    void HeapPush(uint32_t edge);
    void HeapRemove(uint32_t edge);
    void HeapUpdate(uint32_t edge);
    void HeapUp(uint32_t index);
    void HeapDown(uint32_t index);

    uint32_t m_fvf;
    uint32_t m_count;
    const uint8_t* m_vertexBytes;
    uint32_t m_indexCount;
    const uint16_t* m_indices;
    bool m_hasUv = false;
    std::vector<Vertex> m_vertices;
    std::vector<Point> m_points;
    std::vector<Triangle> m_triangles;
    std::vector<Edge> m_edges;
    std::vector<uint32_t> m_freeEdges;
    uint32_t m_liveEdges = 0;
    CKeyMap m_edgeTable;
    std::vector<std::vector<uint32_t>> m_groups;
    // The queue keeps each edge's cost beside it, so that sifting reads no edge records.
    struct HeapItem {
        float cost;
        uint32_t edge;
    };
    std::vector<HeapItem> m_heap;
    std::vector<uint32_t> m_scratch;
    std::vector<uint32_t> m_stamps;   // per vertex: the last neighbour walk that met it
    uint32_t m_stamp = 0;
};

uint32_t MeshReducer::AddEdge(uint32_t a, uint32_t b) {
    uint32_t edge;
    if (!m_freeEdges.empty()) {
        edge = m_freeEdges.back();
        m_freeEdges.pop_back();
    } else {
        edge = uint32_t(m_edges.size());
        m_edges.emplace_back();
    }
    m_edges[edge] = {a < b ? a : b, a < b ? b : a, NONE, NONE, 0.0f, 0};
    m_edgeTable.Insert(EdgeKey(a, b), edge);
    ++m_liveEdges;
    return edge;
}

void MeshReducer::RemoveEdge(uint32_t edge) {
    if (m_edges[edge].heapIndex != NONE)
        HeapRemove(edge);
    m_edgeTable.Erase(EdgeKey(m_edges[edge].a, m_edges[edge].b));
    m_freeEdges.push_back(edge);
    --m_liveEdges;
}

bool MeshReducer::EdgeHasTriangle(uint32_t a, uint32_t b) const {
    for (uint32_t t : m_vertices[a].triangles) {
        const Triangle& tri = m_triangles[t];
        if (!tri.dead && (tri.corner[0] == b || tri.corner[1] == b || tri.corner[2] == b))
            return true;
    }
    return false;
}

void MeshReducer::Members(uint32_t vertex, std::vector<uint32_t>* out) const {
    out->clear();
    uint32_t group = m_vertices[vertex].group;
    if (group == NONE) {
        out->push_back(vertex);
        return;
    }
    for (uint32_t member : m_groups[group]) {
        if (!m_vertices[member].removed)
            out->push_back(member);
    }
}

void MeshReducer::Init(const MeshAdjacency& adjacency, float borderWeight, float seamWeight) {
    ASSERT(adjacency.exactNeighbors.Count() == m_indexCount &&
           adjacency.weldedNeighbors.Count() == m_indexCount);
    m_hasUv = (m_fvf & 0x100) != 0;
    uint32_t stride = GrFvfVertexSize(m_fvf);
    uint32_t uvOffset = GrFvfVertexSize(m_fvf & 0xff);
    m_vertices.resize(m_count);
    m_points.assign(m_count, {{0, 0, 0}, 0, 0});
    m_stamps.assign(m_count, 0);
    for (uint32_t i = 0; i < m_count; ++i) {
        Point& point = m_points[i];
        point.position = PositionOf(m_vertexBytes, stride, i);
        if (m_hasUv) {
            std::memcpy(&point.u, m_vertexBytes + size_t(i) * stride + uvOffset, 4);
            std::memcpy(&point.v, m_vertexBytes + size_t(i) * stride + uvOffset + 4, 4);
        }
    }

    const TArray<uint16_t>& list = adjacency.weldGroups;
    for (uint32_t at = 0; at < list.Count();) {
        uint32_t members = list[at++];
        ASSERT(members >= 2 && at + members <= list.Count());
        std::vector<uint32_t> group;
        for (uint32_t k = 0; k < members; ++k) {
            uint32_t index = list[at++];
            ASSERT(index < m_count);
            ASSERT_TEXT(m_vertices[index].group == NONE, "v0->shared == NULL");
            m_vertices[index].group = uint32_t(m_groups.size());
            group.push_back(index);
        }
        m_groups.push_back(std::move(group));
    }

    uint32_t triangleCount = m_indexCount / 3;
    m_triangles.resize(triangleCount);
    std::vector<Vec3> normals(triangleCount);
    std::vector<float> areas(triangleCount);
    m_edges.reserve(m_indexCount);
    for (uint32_t t = 0; t < triangleCount; ++t) {
        Triangle& tri = m_triangles[t];
        for (uint32_t i = 0; i < 3; ++i) {
            tri.corner[i] = m_indices[3 * t + i];
            ASSERT(tri.corner[i] < m_count);
        }
        tri.dead = false;
        for (uint32_t i = 0; i < 3; ++i) {
            uint32_t a = tri.corner[i], b = tri.corner[(i + 1) % 3];
            if (a != b) {
                uint32_t edge = FindEdge(a, b);
                if (edge == NONE)
                    edge = AddEdge(a, b);
                uint32_t welded = adjacency.weldedNeighbors[3 * t + i];
                if (welded == NONE)
                    m_edges[edge].flags |= EDGE_BORDER;
                if (adjacency.exactNeighbors[3 * t + i] != welded)
                    m_edges[edge].flags |= EDGE_SEAM;
            }
            // A corner repeated within the triangle is listed once.
            if ((i < 1 || a != tri.corner[0]) && (i < 2 || a != tri.corner[1]))
                m_vertices[a].triangles.push_back(t);
        }
        Vec3 p0 = m_points[tri.corner[0]].position;
        Vec3 n = Cross(Sub(m_points[tri.corner[1]].position, p0),
                       Sub(m_points[tri.corner[2]].position, p0));
        float length = Length(n);
        areas[t] = 0.5f * length;
        if (!(length > 0.0f) || !std::isfinite(length))
            continue;   // no plane: the triangle adds nothing
        n = {n.x / length, n.y / length, n.z / length};
        normals[t] = n;
        Quadric q = Quadric::FromPlane(n, -Dot(n, p0), areas[t], areas[t]);
        for (uint32_t i = 0; i < 3; ++i)
            m_vertices[tri.corner[i]].quadric.Add(q);
    }

    // Borders and seams hold their shape by a plane through the edge, upright on the triangle.
    for (uint32_t t = 0; t < triangleCount; ++t) {
        const Triangle& tri = m_triangles[t];
        float length = 2.0f * areas[t];
        if (!(length > 0.0f) || !std::isfinite(length))
            continue;
        for (uint32_t i = 0; i < 3; ++i) {
            uint32_t a = tri.corner[i], b = tri.corner[(i + 1) % 3];
            if (a == b)
                continue;
            uint32_t flags = m_edges[FindEdge(a, b)].flags;
            if (!flags)
                continue;
            Vec3 pa = m_points[a].position;
            Vec3 n = Cross(normals[t], Sub(m_points[b].position, pa));
            float nl = Length(n);
            if (!(nl > 0.0f))
                continue;
            n = {n.x / nl, n.y / nl, n.z / nl};
            float scale = ((flags & EDGE_BORDER) ? borderWeight : 0.0f) +
                          ((flags & EDGE_SEAM) ? seamWeight : 0.0f);
            Quadric q = Quadric::FromPlane(n, -Dot(n, pa), areas[t] * scale, areas[t]);
            m_vertices[a].quadric.Add(q);
            m_vertices[b].quadric.Add(q);
        }
    }

    if (m_hasUv) {
        for (uint32_t i = 0; i < m_count; ++i) {
            float w = m_vertices[i].quadric.weight, u = m_points[i].u, v = m_points[i].v;
            m_vertices[i].uvQuadric = {w, w * u, w * v, w * (u * u + v * v)};
        }
    }
    for (const std::vector<uint32_t>& group : m_groups) {
        Quadric q{};
        UvQuadric s{};
        for (uint32_t member : group) {
            q.Add(m_vertices[member].quadric);
            s.Add(m_vertices[member].uvQuadric);
        }
        for (uint32_t member : group) {
            m_vertices[member].quadric = q;
            m_vertices[member].uvQuadric = s;
        }
    }
}

void MeshReducer::LockVertices(uint32_t count, const uint16_t* indices) {
    for (uint32_t k = 0; k < count; ++k) {
        ASSERT_TEXT(indices[k] < m_count, "index < m_count");
        Vertex& vertex = m_vertices[indices[k]];
        vertex.locked = true;
        if (vertex.group != NONE) {
            for (uint32_t member : m_groups[vertex.group])
                m_vertices[member].locked = true;
        }
    }
}

float MeshReducer::TextureArea(const uint32_t corner[3]) const {
    if (!m_hasUv)
        return 0.0f;
    const Point& a = m_points[corner[0]];
    const Point& b = m_points[corner[1]];
    const Point& c = m_points[corner[2]];
    return 0.5f * std::fabs((b.u - a.u) * (c.v - a.v) - (c.u - a.u) * (b.v - a.v));
}

bool MeshReducer::CanCollapse(uint32_t v, uint32_t w) const {
    float oldArea = 0.0f, oldUvArea = 0.0f, newUvArea = 0.0f;
    for (uint32_t t : m_vertices[v].triangles) {
        const Triangle& tri = m_triangles[t];
        if (tri.dead)
            continue;
        const Vec3& p0 = m_points[tri.corner[0]].position;
        Vec3 n = Cross(Sub(m_points[tri.corner[1]].position, p0),
                       Sub(m_points[tri.corner[2]].position, p0));
        oldArea += Length(n);
        if (m_hasUv)
            oldUvArea += TextureArea(tri.corner);
        uint32_t corner[3];
        for (uint32_t i = 0; i < 3; ++i)
            corner[i] = tri.corner[i] == v ? w : tri.corner[i];
        if (corner[0] == corner[1] || corner[1] == corner[2] || corner[0] == corner[2])
            continue;
        const Vec3& q0 = m_points[corner[0]].position;
        Vec3 moved =
            Cross(Sub(m_points[corner[1]].position, q0), Sub(m_points[corner[2]].position, q0));
        if ((Dot(moved, moved) < 0.001f * 0.001f && oldArea >= 0.001f) || Dot(n, moved) < 0.001f)
            return false;
        if (m_hasUv)
            newUvArea += TextureArea(corner);
    }
    return !(0.6f * oldUvArea > newUvArea);
}

float MeshReducer::RemovalCost(const Quadric& q, const UvQuadric& s, uint32_t removed,
                               uint32_t kept) const {
    if (m_vertices[removed].locked)
        return INF;
    const Point& target = m_points[kept];
    float geometric = 0.0f;
    if (q.weight > 0.0f)
        geometric = FastSqrt(std::fabs(q.Evaluate(target.position)) / q.weight);
    float texture = 0.0f;
    if (s.w > 0.0f) {
        float uu = target.u * target.u + target.v * target.v;
        float e = s.w * uu - 2.0f * (target.u * s.wu + target.v * s.wv) + s.wuu;
        texture = FastSqrt(s.w * FastSqrt(e / s.w) * 1.4142135f / 6.2831855f);
    }
    float total = s.w + q.weight;
    if (!(total > 0.0f))
        return 0.0f;
    float cost = (texture * s.w + geometric * q.weight) / total;
    return std::isnan(cost) ? INF : cost;
}

void MeshReducer::ComputeEdgeCost(uint32_t edgeIndex) {
    Edge& edge = m_edges[edgeIndex];
    const Vertex& a = m_vertices[edge.a];
    const Vertex& b = m_vertices[edge.b];
    Quadric q = a.quadric;
    q.Add(b.quadric);
    UvQuadric s = a.uvQuadric;
    s.Add(b.uvQuadric);
    float removeA = RemovalCost(q, s, edge.a, edge.b);
    float removeB = RemovalCost(q, s, edge.b, edge.a);
    uint32_t removed = removeB > removeA ? edge.a : edge.b;
    uint32_t kept = removed == edge.a ? edge.b : edge.a;
    float cost = removeB > removeA ? removeA : removeB;
    edge.collapseVertex = removed;
    bool penalise = !CanCollapse(removed, kept);
    uint32_t group = m_vertices[removed].group;
    if (!penalise && group != NONE) {
        for (uint32_t member : m_groups[group]) {
            if (member != removed && !m_vertices[member].removed && member != kept &&
                !CanCollapse(member, kept)) {
                penalise = true;
                break;
            }
        }
    }
    if (penalise)
        cost *= 4.0f;
    edge.cost = cost;
    if (edge.heapIndex != NONE)
        HeapUpdate(edgeIndex);
}

void MeshReducer::CollapseEdge(uint32_t v, uint32_t w) {
    ASSERT_TEXT(!m_vertices[v].locked, "!v0->locked");
    std::vector<uint32_t>& others = m_scratch;
    others.clear();
    for (uint32_t t : m_vertices[v].triangles) {
        Triangle& tri = m_triangles[t];
        if (tri.dead || (tri.corner[0] != w && tri.corner[1] != w && tri.corner[2] != w))
            continue;
        tri.dead = true;
        for (uint32_t corner : tri.corner) {
            if (corner != v && corner != w)
                others.push_back(corner);
        }
    }
    uint32_t edge = FindEdge(v, w);
    if (edge != NONE)
        RemoveEdge(edge);
    // The far sides of the removed triangles may have lost their last triangle.
    for (uint32_t other : others) {
        Compact(other);
        for (uint32_t end : {v, w}) {
            uint32_t side = FindEdge(end, other);
            if (side != NONE && !EdgeHasTriangle(end, other))
                RemoveEdge(side);
        }
    }
    MergeVertex(v, w);
}

void MeshReducer::MergeVertex(uint32_t v, uint32_t w) {
    if (v == w || m_vertices[v].removed)
        return;
    Vertex& from = m_vertices[v];
    Vertex& to = m_vertices[w];
    for (uint32_t t : from.triangles) {
        Triangle& tri = m_triangles[t];
        if (tri.dead)
            continue;
        for (uint32_t corner : tri.corner) {
            if (corner != v) {
                uint32_t edge = FindEdge(v, corner);
                if (edge != NONE)
                    RemoveEdge(edge);
            }
        }
    }
    std::vector<uint32_t> lost;
    for (uint32_t t : from.triangles) {
        Triangle& tri = m_triangles[t];
        if (tri.dead)
            continue;
        bool hadW = false;
        for (uint32_t& corner : tri.corner) {
            hadW |= corner == w;
            if (corner == v)
                corner = w;
        }
        if (hadW) {
            // The triangle folds onto an edge of w: it leaves the mesh.
            tri.dead = true;
            for (uint32_t corner : tri.corner) {
                if (corner != w)
                    lost.push_back(corner);
            }
            continue;
        }
        to.triangles.push_back(t);
    }
    from.triangles.clear();
    from.triangles.shrink_to_fit();
    from.removed = true;
    to.quadric.Add(from.quadric);
    to.uvQuadric.Add(from.uvQuadric);
    for (uint32_t other : lost) {
        uint32_t edge = FindEdge(w, other);
        if (edge != NONE && !EdgeHasTriangle(w, other))
            RemoveEdge(edge);
    }

    Compact(w);
    ++m_stamp;
    for (uint32_t t : to.triangles) {
        for (uint32_t corner : m_triangles[t].corner) {
            if (corner == w || m_stamps[corner] == m_stamp)
                continue;
            m_stamps[corner] = m_stamp;
            uint32_t edge = FindEdge(w, corner);
            if (edge == NONE)
                edge = AddEdge(w, corner);
            ComputeEdgeCost(edge);
            if (m_edges[edge].heapIndex == NONE)
                HeapPush(edge);
        }
    }
}

void MeshReducer::Reduce(float limit, uint32_t steps) {
    for (uint32_t edge = 0; edge < m_edges.size(); ++edge) {
        ComputeEdgeCost(edge);
        if (m_edges[edge].heapIndex == NONE)
            HeapPush(edge);
    }
    std::vector<uint32_t> removedSide, keptSide;
    std::vector<std::pair<uint32_t, uint32_t>> copies;
    uint32_t done = 0;
    while (!m_heap.empty() && done != steps) {
        uint32_t top = m_heap[0].edge;
        float cost = m_edges[top].cost;
        if (!(cost < limit) || cost == INF)
            break;
        HeapRemove(top);
        uint32_t v = m_edges[top].collapseVertex;
        uint32_t w = m_edges[top].a == v ? m_edges[top].b : m_edges[top].a;
        uint32_t groupV = m_vertices[v].group, groupW = m_vertices[w].group;
        copies.clear();
        if (groupV != NONE && groupV == groupW) {
            copies.push_back({v, w});
        } else {
            Members(v, &removedSide);
            Members(w, &keptSide);
            for (uint32_t a : removedSide) {
                for (uint32_t b : keptSide) {
                    if (FindEdge(a, b) != NONE)
                        copies.push_back({a, b});
                }
            }
        }
        float highest = cost;
        for (auto [a, b] : copies)
            highest = std::max(highest, m_edges[FindEdge(a, b)].cost);
        if (highest > cost) {
            m_edges[top].cost = highest;
            HeapPush(top);
            continue;
        }
        for (auto [a, b] : copies) {
            uint32_t edge = FindEdge(a, b);
            if (edge != NONE && !m_vertices[a].removed && !m_vertices[b].removed) {
                m_edges[edge].collapseVertex = a;
                CollapseEdge(a, b);
            }
        }
        if (groupV != NONE && groupV != groupW) {
            Members(w, &keptSide);
            for (uint32_t member : m_groups[groupV]) {
                if (m_vertices[member].removed)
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
    for (const Triangle& tri : m_triangles) {
        if (tri.dead)
            continue;
        for (uint32_t corner : tri.corner)
            result->Add(uint16_t(corner));
    }
}

void MeshReducer::HeapPush(uint32_t edge) {
    m_edges[edge].heapIndex = uint32_t(m_heap.size());
    m_heap.push_back({m_edges[edge].cost, edge});
    HeapUp(uint32_t(m_heap.size() - 1));
}

void MeshReducer::HeapRemove(uint32_t edge) {
    uint32_t index = m_edges[edge].heapIndex;
    HeapItem last = m_heap.back();
    m_heap.pop_back();
    m_edges[edge].heapIndex = NONE;
    if (last.edge == edge)
        return;
    m_heap[index] = last;
    m_edges[last.edge].heapIndex = index;
    HeapUpdate(last.edge);
}

void MeshReducer::HeapUpdate(uint32_t edge) {
    uint32_t index = m_edges[edge].heapIndex;
    m_heap[index].cost = m_edges[edge].cost;
    HeapUp(index);
    HeapDown(m_edges[edge].heapIndex);
}

// An item rises only above a parent that costs strictly more.
void MeshReducer::HeapUp(uint32_t index) {
    HeapItem item = m_heap[index];
    while (index > 0) {
        uint32_t parent = (index - 1) / 2;
        if (!(item.cost < m_heap[parent].cost))
            break;
        m_heap[index] = m_heap[parent];
        m_edges[m_heap[index].edge].heapIndex = index;
        index = parent;
    }
    m_heap[index] = item;
    m_edges[item.edge].heapIndex = index;
}

void MeshReducer::HeapDown(uint32_t index) {
    HeapItem item = m_heap[index];
    uint32_t count = uint32_t(m_heap.size());
    for (;;) {
        uint32_t child = 2 * index + 1;
        if (child >= count)
            break;
        if (child + 1 < count && m_heap[child + 1].cost < m_heap[child].cost)
            ++child;
        if (!(m_heap[child].cost < item.cost))
            break;
        m_heap[index] = m_heap[child];
        m_edges[m_heap[index].edge].heapIndex = index;
        index = child;
    }
    m_heap[index] = item;
    m_edges[item.edge].heapIndex = index;
}

static void MeshReduce(uint32_t fvf, uint32_t vertexCount, const void* vertices,
                       uint32_t indexCount, const uint16_t* indices, uint32_t lockedCount,
                       const uint16_t* locked, const MeshAdjacency& adjacency, float costLimit,
                       uint32_t steps, float borderWeight, float seamWeight,
                       TArray<uint16_t>* result) {
    ASSERT_TEXT(indexCount % 3 == 0, "indexCount % 3 == 0");
    ASSERT_TEXT(vertexCount && vertices, "vertexCount && vertex");
    MeshReducer reducer(fvf, vertexCount, vertices, indexCount, indices);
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
