// Cloth expansion: every packed cloth record of a downloaded geometry chunk becomes the cloth
// record the runtime reads, with its distance constraints, a reduced second level of detail and
// the barycentric transitions of the vertices that level drops, and dense soft-lock weights.
// The packed records come from a server: counts are checked against the bytes, indices against
// the vertices, and a record that would break an invariant (an index past the vertices, a
// degenerate edge, an unused simulated vertex) fails the chunk instead of ending the program.
// A reduced level that leaves a piece of cloth unlocked is dropped; the record stays.
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/rtl/Assert.h"
#include "base/rtl/Bytes.h"
#include "base/rtl/Log.h"
#include "engine/gr/GrFvf.h"
#include "engine/model/mdldecomp/MdlDecompInt.h"

namespace IMdlDecompCloth {

// The fixed fields end with the 16-bit count at offset 29, so the arrays of a record start at byte
// 31.
constexpr uint32_t PACKED_HEADER_BYTES = 31;
constexpr uint32_t COLLIDER_BYTES = 36;
// A record is a 16-bit vertex index followed by one byte of weight.
constexpr uint32_t SOFT_LOCK_RECORD_BYTES = 3;
// The renderer takes at most this many texture coordinate sets per vertex.
constexpr uint32_t MAX_TEXCOORD_SETS = 8;
// Passed to each adjacency build here, so the full and the reduced level are welded by the same
// rule.
constexpr float WELD_TOLERANCE = 0.1f;

// Packs an undirected edge into one integer, smaller index in the low half, so both directions
// give the same key: (5, 2) and (2, 5) both become 0x00050002. Both indices must fit in 16 bits.
static uint32_t EdgeKey(uint32_t a, uint32_t b) {
    return a < b ? (a | b << 16) : (b | a << 16);
}

// The position is the first 12 bytes of a vertex. It is read bytewise, so the vertices need no
// alignment. The caller must have checked the index.
static void ReadPosition(const uint8_t* vertices, uint32_t stride, uint32_t index, float* out) {
    const uint8_t* p = vertices + size_t(index) * stride;
    out[0] = BytesGetLeF32(p);
    out[1] = BytesGetLeF32(p + 4);
    out[2] = BytesGetLeF32(p + 8);
}

// Half the length of the cross product of two sides. The result carries no sign, so it does not
// tell on which side of an edge a point lies; MdlClothBuildLod depends on this when it scores
// triangles.
static float TriangleArea(const float* x, const float* y, const float* z) {
    float u[3] = {y[0] - x[0], y[1] - x[1], y[2] - x[2]};
    float v[3] = {z[0] - x[0], z[1] - x[1], z[2] - x[2]};
    float c[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    return 0.5f * std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
}

// Writes the values in little-endian order whatever the host's own order is. An element is written
// as 2 bytes, as a float or as a 32-bit integer, so T must be one of these kinds.
template <typename T>
static void AppendArray(TArray<uint8_t>* out, const TArray<T>& values) {
    for (const T& value : values) {
        if constexpr (sizeof(T) == 2)
            BytesPutLe16(out->Grow(2), value);
        else if constexpr (std::is_same_v<T, float>)
            BytesPutLeF32(out->Grow(4), value);
        else
            BytesPutLe32(out->Grow(4), value);
    }
}

// The fields of one packed record and where its arrays lie.
struct CPackedCloth {
    uint32_t groupCount = 0, transCount = 0, materialIndex = 0, flags = 0, texCoordCount = 0;
    // Vertices 0 to lockCount - 1 are the locked ones and the rest are simulated. The whole
    // expansion tests for a lock by comparing an index with lockCount, so renumbering must keep
    // this split.
    uint32_t vertexCount = 0, indexCount = 0, lockCount = 0, colliderCount = 0;
    uint32_t softLockRecordCount = 0, vertexGroupCount = 0, stride = 0;
    float windDivisor = 0.0f;
    uint32_t rigidness = 0, bendConstraints = 0;
    // These point into the packed bytes and own nothing, so the chunk must outlive the struct.
    // Their multi-byte values are in little-endian order and may be unaligned.
    const uint8_t* groups = nullptr;
    const uint8_t* transforms = nullptr;
    const uint8_t* vertexGroups = nullptr;
    const uint8_t* vertices = nullptr;
    const uint8_t* indices = nullptr;
    const uint8_t* colliders = nullptr;
    const uint8_t* softLocks = nullptr;
};

// Fills the struct from the header, takes the arrays in their stored order, then checks positions
// and corners. After a true result the later steps may index vertices by any corner without
// another range check.
[[nodiscard]] static bool ReadPacked(CMdlDecompReader* reader, CPackedCloth* c) {
    const uint8_t* h = nullptr;
    if (!reader->Take(PACKED_HEADER_BYTES, &h))
        return false;
    c->groupCount = BytesGetLe32(h);
    c->transCount = BytesGetLe32(h + 4);
    c->materialIndex = BytesGetLe32(h + 8);
    c->flags = h[12];
    c->windDivisor = BytesGetLeF32(h + 13);
    c->rigidness = h[17];
    c->bendConstraints = h[18];
    c->texCoordCount = h[19];
    c->vertexCount = BytesGetLe16(h + 20);
    c->indexCount = BytesGetLe32(h + 22);
    c->lockCount = BytesGetLe16(h + 26);
    c->colliderCount = h[28];
    c->softLockRecordCount = BytesGetLe16(h + 29);
    // A cloth is a mesh: without triangles it has nothing to simulate or reduce.
    if (c->texCoordCount > MAX_TEXCOORD_SETS || c->lockCount > c->vertexCount || !c->indexCount ||
        c->indexCount % 3)
        return false;
    // Three position floats and two floats per texture coordinate set: one set gives 20 bytes,
    // eight sets give 76.
    c->stride = 12 + 8 * c->texCoordCount;
    // With soft locks each vertex carries a group entry; otherwise only the locked vertices do.
    c->vertexGroupCount = (c->flags & MDL_CLOTH_FLAG_SOFT_LOCK) ? c->vertexCount : c->lockCount;
    // The order of these calls is the layout of the record. Sizes are computed in 64 bits because
    // a 32-bit product could wrap: a count of 0x40000000 times 4 would become 0 and pass with no
    // bytes behind it.
    if (!reader->Take(uint64_t(c->groupCount) * 4, &c->groups) ||
        !reader->Take(uint64_t(c->transCount) * 4, &c->transforms) ||
        !reader->Take(uint64_t(c->vertexGroupCount) * 4, &c->vertexGroups) ||
        !reader->Take(uint64_t(c->vertexCount) * c->stride, &c->vertices) ||
        !reader->Take(uint64_t(c->indexCount) * 2, &c->indices) ||
        !reader->Take(uint64_t(c->colliderCount) * COLLIDER_BYTES, &c->colliders) ||
        !reader->Take(uint64_t(c->softLockRecordCount) * SOFT_LOCK_RECORD_BYTES, &c->softLocks))
        return false;
    // One infinite or NaN coordinate would spread into rest lengths, areas and weights, so it is
    // refused before any geometry is computed.
    for (uint32_t v = 0; v < c->vertexCount; ++v) {
        float position[3];
        ReadPosition(c->vertices, c->stride, v, position);
        if (!std::isfinite(position[0]) || !std::isfinite(position[1]) ||
            !std::isfinite(position[2]))
            return false;
    }
    // Corners must name vertices, three different ones: a collapsed triangle has an edge of no
    // length.
    for (uint32_t i = 0; i < c->indexCount; i += 3) {
        uint32_t a = BytesGetLe16(c->indices + 2 * i), b = BytesGetLe16(c->indices + 2 * i + 2);
        uint32_t d = BytesGetLe16(c->indices + 2 * i + 4);
        if (a >= c->vertexCount || b >= c->vertexCount || d >= c->vertexCount || a == b || b == d ||
            d == a)
            return false;
    }
    return true;
}

// Writes the weights of the soft-lock records into their slots (one per simulated vertex, by its
// new index); false when a record names a locked vertex or none.
[[nodiscard]] static bool SoftLockWeights(const CPackedCloth& c, const TArray<uint16_t>& remap,
                                          TArray<float>* weights) {
    // Without records the array stays empty, and the output record then carries a weight count of
    // 0 and not a row of zeros.
    if (!c.softLockRecordCount)
        return true;
    uint32_t slots = c.vertexCount - c.lockCount;
    weights->SetCount(slots);
    // Simulated vertices that no record names keep weight 0. When two records name the same
    // vertex, the later one wins.
    for (float& weight : *weights)
        weight = 0.0f;
    for (uint32_t i = 0; i < c.softLockRecordCount; ++i) {
        const uint8_t* record = c.softLocks + size_t(i) * SOFT_LOCK_RECORD_BYTES;
        uint32_t vertex = BytesGetLe16(record);
        // Records use the packed numbering, so this test must come before the remap lookup. If all
        // vertices are locked there are no slots and any record fails.
        if (vertex < c.lockCount || vertex >= c.vertexCount)
            return false;
        // An empty remap means the vertices kept their numbers. With 4 locked vertices, packed
        // vertex 9 moved to 6 gets slot 2. A weight byte of 255 becomes 1.0.
        uint32_t slot = (remap.Count() ? remap[vertex] : vertex) - c.lockCount;
        if (slot >= slots)
            return false;
        (*weights)[slot] = float(record[2]) / 255.0f;
    }
    return true;
}

// Reads one packed record, reorders its vertices for the reduced level, builds the constraints of
// both levels and then writes the result. Nothing is appended to the output until every check has
// passed, so a refused record leaves no partial bytes behind.
[[nodiscard]] static bool ExpandOne(CMdlDecompReader* reader, TArray<uint8_t>* out) {
    CPackedCloth c;
    if (!ReadPacked(reader, &c))
        return false;
    uint32_t flags = c.flags;
    // With every vertex locked nothing is simulated, so no reduced level is built.
    if (c.lockCount == c.vertexCount)
        flags |= MDL_CLOTH_FLAG_NO_LOD;
    uint32_t fvf = GR_FVF_POSITION | GR_FVF_TEXCOORDS(c.texCoordCount);
    // The vertex format and the stride are derived separately from the texture coordinate count.
    // The mesh functions get the format and the copies use the stride, so the two must agree.
    ASSERT(GrFvfVertexSize(fvf) == c.stride);
    // The indices are decoded into an array of their own because the 31-byte header can leave the
    // packed ones at an odd address.
    std::vector<uint16_t> indices(c.indexCount);
    for (uint32_t i = 0; i < c.indexCount; ++i)
        indices[i] = BytesGetLe16(c.indices + 2 * i);

    MeshAdjacency adjacency;
    (void)MeshBuildAdjacency(c.stride, c.vertexCount, c.vertices, c.indexCount, indices.data(),
                             WELD_TOLERANCE, &adjacency);

    TArray<uint8_t> vertexBuffer;
    TArray<uint16_t> indexBuffer0, indexBuffer1, remap, barycentricVertIndex;
    TArray<float> barycentric;
    uint32_t lodVertexCount = 0;
    if (!(flags & MDL_CLOTH_FLAG_NO_LOD)) {
        if (!MdlClothBuildLod(c.vertexCount, c.stride, fvf, c.vertices, c.indexCount,
                              indices.data(), c.lockCount, adjacency, &lodVertexCount,
                              &vertexBuffer, &indexBuffer0, &indexBuffer1, &remap, &barycentric,
                              &barycentricVertIndex))
            return false;
    } else {
        // The packed order is kept. The remap stays empty, which later steps read as the identity,
        // and the reduced vertex count and the transitions stay at zero.
        vertexBuffer.Append(c.vertices, c.vertexCount * c.stride);
        indexBuffer0.Append(indices.data(), c.indexCount);
    }

    // Vertex groups move with their vertices; locked vertices keep their places.
    TArray<uint32_t> vertexGroups;
    // The remap is a permutation that leaves locked vertices in place. So each slot is written
    // once, whether there is an entry for every vertex or only for the locked ones.
    vertexGroups.SetCount(c.vertexGroupCount);
    for (uint32_t v = 0; v < c.vertexGroupCount; ++v)
        vertexGroups[remap.Count() ? remap[v] : v] = BytesGetLe32(c.vertexGroups + 4 * v);
    TArray<float> softLocks;
    if (!SoftLockWeights(c, remap, &softLocks))
        return false;

    // The first adjacency was built over the packed numbering. The constraints work on the
    // reordered buffers, so it is built again for them.
    MeshAdjacency adjacency0;
    (void)MeshBuildAdjacency(c.stride, c.vertexCount, vertexBuffer.Ptr(), c.indexCount,
                             indexBuffer0.Ptr(), WELD_TOLERANCE, &adjacency0);
    TArray<uint16_t> pairs0, pairs1;
    TArray<float> lengths0, lengths1;
    // The record stores the constraint count in 16 bits, so more than 65535 on the full level
    // fails the record. On the reduced level the same excess only drops that level.
    if (!MdlClothBuildConstraints(c.vertexCount, c.stride, vertexBuffer.Ptr(), c.indexCount,
                                  indexBuffer0.Ptr(), c.lockCount, adjacency0,
                                  c.bendConstraints != 0, &pairs0, &lengths0) ||
        lengths0.Count() > 0xffff)
        return false;

    uint32_t transitionCount = 0;
    if (!(flags & MDL_CLOTH_FLAG_NO_LOD)) {
        // The reduced level is built here from checked data; a level the check refuses (or that
        // has no locked vertex or no triangle to check) is dropped, not the cloth.
        MeshAdjacency adjacency1;
        // Tested first because MdlClothValidate asserts on an empty index list and on a lock count
        // of zero. Here both are ordinary outcomes of the input or of the reduction.
        bool kept = c.lockCount && indexBuffer1.Count();
        if (kept)
            (void)MeshBuildAdjacency(c.stride, lodVertexCount, vertexBuffer.Ptr(),
                                     indexBuffer1.Count(), indexBuffer1.Ptr(), WELD_TOLERANCE,
                                     &adjacency1);
        kept =
            kept &&
            MdlClothBuildConstraints(c.vertexCount, c.stride, vertexBuffer.Ptr(),
                                     indexBuffer1.Count(), indexBuffer1.Ptr(), c.lockCount,
                                     adjacency1, c.bendConstraints != 0, &pairs1, &lengths1) &&
            lengths1.Count() <= 0xffff &&
            MdlClothValidate(lodVertexCount, indexBuffer1.Count(), indexBuffer1.Ptr(), c.lockCount);
        if (kept) {
            // Vertices from lodVertexCount upward exist only in the full level, and each has one
            // transition of three weights and three corners. With 100 vertices and 60 kept, there
            // are 40 transitions and 120 entries in each array.
            transitionCount = c.vertexCount - lodVertexCount;
        } else {
            // A constraint build that fails part way leaves the pairs it had already added, so the
            // arrays of the level are emptied together. The flag then tells the reader of the
            // record that there is no second level.
            pairs1.SetCount(0);
            lengths1.SetCount(0);
            indexBuffer1.SetCount(0);
            barycentric.SetCount(0);
            barycentricVertIndex.SetCount(0);
            flags |= MDL_CLOTH_FLAG_NO_LOD;
        }
    }

    // The record holds no transition count of its own, so both arrays must match the difference of
    // the two vertex counts.
    ASSERT_TEXT(barycentric.Count() == transitionCount * 3,
                "barycentric.Count() == transitionCount");
    ASSERT_TEXT(barycentricVertIndex.Count() == transitionCount * 3,
                "barycentricVertIndex.Count() == transitionCount * 3");
    ASSERT_TEXT(c.indexCount == indexBuffer0.Count(), "pCloth->indexCount == indexBuffer0.Count()");
    ASSERT_TEXT(size_t(c.stride) * c.vertexCount == vertexBuffer.Bytes(),
                "vertexSize * pCloth->vertexCount == vertexBuffer.Bytes()");

    // The first 26 bytes follow the packed header. The lock and collider counts are widened to 32
    // bits, so later fields sit at other offsets than in the packed form.
    uint8_t* h = out->Grow(MDL_CLOTH_RECORD_HEADER_BYTES);
    BytesPutLe32(h, c.groupCount);
    BytesPutLe32(h + 4, c.transCount);
    BytesPutLe32(h + 8, c.materialIndex);
    // The local flags are written, not the packed ones, since the no-LOD bit may have been set
    // during the expansion.
    h[12] = uint8_t(flags);
    BytesPutLeF32(h + 13, c.windDivisor);
    h[17] = uint8_t(c.rigidness);
    h[18] = uint8_t(c.bendConstraints);
    h[19] = uint8_t(c.texCoordCount);
    BytesPutLe16(h + 20, c.vertexCount);
    BytesPutLe32(h + 22, c.indexCount);
    BytesPutLe32(h + 26, c.lockCount);
    BytesPutLe32(h + 30, c.colliderCount);
    BytesPutLe16(h + 34, softLocks.Count());
    BytesPutLe16(h + 36, lengths0.Count());
    BytesPutLe16(h + 38, lengths1.Count());
    BytesPutLe16(h + 40, lodVertexCount);
    BytesPutLe32(h + 42, indexBuffer1.Count());
    // The arrays follow without padding or offsets, so a reader finds each one only from the
    // counts in the header. Changing this order changes the format.
    out->Append(c.groups, c.groupCount * 4);
    out->Append(c.transforms, c.transCount * 4);
    AppendArray(out, vertexGroups);
    out->Append(vertexBuffer.Ptr(), vertexBuffer.Count());
    AppendArray(out, indexBuffer0);
    out->Append(c.colliders, c.colliderCount * COLLIDER_BYTES);
    AppendArray(out, softLocks);
    AppendArray(out, pairs0);
    AppendArray(out, lengths0);
    AppendArray(out, pairs1);
    AppendArray(out, lengths1);
    AppendArray(out, indexBuffer1);
    AppendArray(out, barycentric);
    AppendArray(out, barycentricVertIndex);
    return true;
}

// The working set of one validation: the distinct edges, each on the lists of both its ends.
struct ClothEdge {
    // v0 is the smaller index. The edge sits on two linked lists at once: next0 continues the list
    // of v0 and next1 that of v1, so a walk must pick the link that belongs to its own vertex.
    uint16_t v0, v1;
    uint32_t connected;
    ClothEdge* next0;
    ClothEdge* next1;
};

// Finds edges that no path joins to a locked vertex. Add all edges first, then call Visit for each
// locked vertex, then ask FirstUnconnected for a leftover. The visits share their marks, so each
// one continues where earlier ones stopped.
class ClothEdgeGraph {
public:
    // The edge storage gets its full size here and is never resized, because the lists hold raw
    // pointers into it. One slot per index is enough, as each triangle adds at most three edges.
    ClothEdgeGraph(uint32_t vertexCount, uint32_t indexCount)
        : m_edges(indexCount), m_table(vertexCount, nullptr), m_visited(vertexCount, 0) {
        m_hash.reserve(indexCount);
    }

    void AddEdge(uint32_t a, uint32_t b) {
        ASSERT_TEXT(a < m_table.size(), "a < m_table.Count()");
        ASSERT_TEXT(b < m_table.size(), "b < m_table.Count()");
        // An edge shared by two triangles arrives twice. Only the first arrival is linked, which
        // also keeps the count within the storage.
        if (!m_hash.insert(EdgeKey(a, b)).second)
            return;
        ASSERT(m_used < m_edges.size());   // a list of n indices has at most n edges
        ClothEdge* edge = &m_edges[m_used++];
        edge->v0 = uint16_t(a < b ? a : b);
        edge->v1 = uint16_t(a < b ? b : a);
        edge->connected = 0;
        // The edge becomes the new head of the list at each of its ends.
        edge->next0 = m_table[edge->v0];
        m_table[edge->v0] = edge;
        edge->next1 = m_table[edge->v1];
        m_table[edge->v1] = edge;
    }

    // Depth-first over the unconnected edges from `start`, with an explicit stack of the
    // vertices whose lists are being walked.
    void Visit(uint32_t start) {
        if (m_visited[start])
            return;
        std::vector<std::pair<uint32_t, ClothEdge*>> stack;
        auto enter = [&](uint32_t vertex) {
            ASSERT_TEXT(vertex < m_table.size(), "vertex < m_table.Count()");
            m_visited[vertex] = 1;
            // The start vertex must have at least one edge. MdlClothValidate ensures this by first
            // refusing a level with an unused locked vertex.
            ASSERT_TEXT(m_table[vertex], "edge");
            stack.push_back({vertex, m_table[vertex]});
        };
        enter(start);
        while (!stack.empty()) {
            // These are references into the stack's top entry. Entering another vertex may
            // reallocate the stack, so the entry is moved on to its next edge first, and neither
            // reference is used after that call.
            auto& [vertex, edge] = stack.back();
            if (!edge) {
                stack.pop_back();
                continue;
            }
            ASSERT_TEXT(vertex == edge->v0 || vertex == edge->v1,
                        "index == edge->v0 || index == edge->v1");
            ClothEdge* current = edge;
            uint32_t other = vertex == current->v0 ? current->v1 : current->v0;
            edge = vertex == current->v0 ? current->next0 : current->next1;
            // Each edge is on two lists and may already have been crossed from its other end.
            if (current->connected)
                continue;
            current->connected = 1;
            // A vertex is marked when it is entered, so it goes on the stack once even if the mesh
            // has loops.
            if (!m_visited[other])
                enter(other);
        }
    }

    const ClothEdge* FirstUnconnected() const {
        for (size_t i = 0; i < m_used; ++i) {
            if (!m_edges[i].connected)
                return &m_edges[i];
        }
        return nullptr;
    }

private:
    std::vector<ClothEdge> m_edges;
    size_t m_used = 0;
    // The head of the edge list for each vertex, null while no edge names it.
    std::vector<ClothEdge*> m_table;
    std::vector<uint32_t> m_visited;
    std::unordered_set<uint32_t> m_hash;
};

}   // namespace IMdlDecompCloth

using namespace IMdlDecompCloth;

// Expands exactly clothCount records one after another; returns 1 on success and 0 on failure.
// When a later record fails, the records already expanded remain in the output, so the caller must
// not use it after a 0.
int MdlClothExpand(uint32_t clothCount, const uint8_t* packed, const uint8_t* packedEnd,
                   TArray<uint8_t>* out) {
    CMdlDecompReader reader(packed, packedEnd);
    // Each record takes at least its header: a count beyond that is refused before any work.
    if (reader.Left() / PACKED_HEADER_BYTES < clothCount)
        return 0;
    for (uint32_t i = 0; i < clothCount; ++i) {
        if (!ExpandOne(&reader, out))
            return 0;
    }
    // Bytes left over after the last record mean that the count and the data disagree, which also
    // fails the chunk.
    return reader.AtEnd() ? 1 : 0;
}

// Collects each edge once, plus the bend pairs if asked for, then measures them. It appends to
// pairs and lengths as it goes, two indices per length, so after a false result both may be partly
// filled.
bool MdlClothBuildConstraints(uint32_t vertexCount, uint32_t stride, const uint8_t* vertices,
                              uint32_t indexCount, const uint16_t* indices, uint32_t lockCount,
                              const MeshAdjacency& adjacency, bool bend, TArray<uint16_t>* pairs,
                              TArray<float>* lengths) {
    // The set only detects duplicates. The list keeps the order of first appearance, so the output
    // does not depend on how the set is hashed.
    std::vector<uint32_t> order;
    std::unordered_set<uint32_t> seen;
    auto add = [&](uint32_t a, uint32_t b) {
        uint32_t key = EdgeKey(a, b);
        if (seen.insert(key).second)
            order.push_back(key);
    };
    uint32_t triangles = indexCount / 3;
    for (uint32_t t = 0; t < triangles; ++t) {
        const uint16_t* corner = indices + 3 * t;
        for (uint32_t k = 0; k < 3; ++k)
            add(corner[k], corner[(k + 1) % 3]);
        if (!bend)
            continue;
        // A bend constraint joins the two corners that face each other across a shared edge. For
        // triangles (0, 1, 2) and (2, 1, 3) the shared edge is 1-2 and the pair is 0-3, which
        // resists folding along that edge.
        for (uint32_t k = 0; k < 3; ++k) {
            // A missing adjacency entry counts as having no neighbour, so an edge on the border
            // gets no bend pair.
            uint32_t across = 3 * t + k < adjacency.exactNeighbors.Count()
                                  ? adjacency.exactNeighbors[3 * t + k]
                                  : MESH_NO_NEIGHBOR;
            if (across == MESH_NO_NEIGHBOR || across >= triangles)
                continue;
            const uint16_t* face = indices + 3 * across;
            // The corners are looked at before the measuring loop below checks any index, so they
            // are checked here.
            if (face[0] >= vertexCount || face[1] >= vertexCount || face[2] >= vertexCount)
                return false;
            uint32_t a = corner[k], b = corner[(k + 1) % 3], off = corner[(k + 2) % 3];
            auto has = [&](uint32_t v) { return face[0] == v || face[1] == v || face[2] == v; };
            // The neighbour must name both ends of the edge by the same indices. Otherwise more
            // than one of its corners could count as the opposite one.
            if (!has(a) || !has(b))
                continue;
            for (uint32_t j = 0; j < 3; ++j) {
                if (face[j] != a && face[j] != b) {
                    // Two triangles with the same three corners have the same opposite corner, and
                    // a pair would join that vertex to itself.
                    if (face[j] != off)
                        add(off, face[j]);
                    break;
                }
            }
        }
    }
    for (uint32_t key : order) {
        uint32_t v0 = key & 0xffff, v1 = key >> 16;
        // Neither end moves, so there is nothing to constrain. Such an edge is skipped before its
        // length is tested, so a short edge between locked vertices does not fail the cloth.
        if (v0 < lockCount && v1 < lockCount)
            continue;
        if (v0 >= vertexCount || v1 >= vertexCount)
            return false;
        float p0[3], p1[3];
        ReadPosition(vertices, stride, v0, p0);
        ReadPosition(vertices, stride, v1, p1);
        float d[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
        // Large finite coordinates can overflow to infinity in the squares. The test below is
        // written as a negated condition so that a NaN is refused as well.
        float dist = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        // The simulation divides by rest lengths: a vanishing or unbounded one is refused.
        if (!(dist > 1e-3f && dist < float(HUGE_VAL)))
            return false;
        pairs->Add(uint16_t(v0));
        pairs->Add(uint16_t(v1));
        lengths->Add(dist);
    }
    return true;
}

// Reduces the mesh, then renumbers the vertices so that both levels share one vertex buffer and
// the reduced level uses only its front part. It ends with a transition for each vertex behind
// that part.
bool MdlClothBuildLod(uint32_t vertexCount, uint32_t stride, uint32_t fvf, const uint8_t* vertices,
                      uint32_t indexCount, const uint16_t* indices, uint32_t lockCount,
                      const MeshAdjacency& adjacency, uint32_t* lodVertexCount,
                      TArray<uint8_t>* vertexBuffer, TArray<uint16_t>* indexBuffer0,
                      TArray<uint16_t>* indexBuffer1, TArray<uint16_t>* remap,
                      TArray<float>* barycentric, TArray<uint16_t>* barycentricVertIndex) {
    std::vector<uint16_t> locked(lockCount);
    for (uint32_t v = 0; v < lockCount; ++v)
        locked[v] = uint16_t(v);
    TArray<uint16_t> reduced;
    // The target is half the triangle count: 600 indices are 200 triangles, which gives 100.
    MeshReduceByCount(fvf, vertexCount, vertices, indexCount, indices, lockCount, locked.data(),
                      adjacency, indexCount / 6, 100.0f, 100.0f, &reduced);

    // Locked vertices first, then those of the reduced level, then those only the full level uses.
    constexpr uint16_t UNPLACED = 0xffff;
    // The two tables are inverses: order maps a new index to the old one, remap an old index to
    // the new one. A cloth has at most 65535 vertices, so its highest index is 65534 and 0xffff is
    // free as a marker.
    std::vector<uint16_t> order(vertexCount, UNPLACED);
    remap->SetCount(vertexCount);
    for (uint16_t& slot : *remap)
        slot = UNPLACED;
    uint32_t placed = 0;
    auto place = [&](uint32_t v) {
        if ((*remap)[v] == UNPLACED) {
            (*remap)[v] = uint16_t(placed);
            order[placed++] = uint16_t(v);
        }
    };
    // The order of these three passes makes the layout. With 2 locked vertices and a reduced
    // triangle (0, 1, 4), the locked ones stay 0 and 1, vertex 4 becomes 2, and the remaining
    // vertices start at 3.
    for (uint32_t v = 0; v < lockCount; ++v)
        place(v);
    for (uint16_t v : reduced)
        place(v);
    for (uint32_t i = 0; i < indexCount; ++i)
        place(indices[i]);
    // A simulated vertex no triangle uses would hang free of the cloth.
    if (placed != vertexCount)
        return false;

    vertexBuffer->SetCount(vertexCount * stride);
    for (uint32_t v = 0; v < vertexCount; ++v)
        memcpy(vertexBuffer->Ptr() + size_t(v) * stride, vertices + size_t(order[v]) * stride,
               stride);
    indexBuffer0->SetCount(indexCount);
    uint32_t max0 = 0, max1 = 0;
    for (uint32_t i = 0; i < indexCount; ++i) {
        (*indexBuffer0)[i] = (*remap)[indices[i]];
        max0 = std::max<uint32_t>(max0, (*indexBuffer0)[i]);
    }
    // The reduced triangles go through the same remap, so both index lists address the one
    // reordered vertex buffer.
    indexBuffer1->SetCount(reduced.Count());
    for (uint32_t i = 0; i < reduced.Count(); ++i) {
        (*indexBuffer1)[i] = (*remap)[reduced[i]];
        max1 = std::max<uint32_t>(max1, (*indexBuffer1)[i]);
    }
    // The reduced level was placed before the rest, so its highest index plus one is the number of
    // vertices to keep for it. An empty reduction gives 0.
    ASSERT_TEXT(max0 >= max1, "ib0MaxVertexIndex >= ib1MaxVertexIndex");
    *lodVertexCount = reduced.Count() ? max1 + 1 : 0;

    // Each dropped vertex follows the point of a reduced triangle nearest to it.
    const uint8_t* moved = vertexBuffer->Ptr();
    uint32_t triangles = indexBuffer1->Count() / 3;
    // Starts at the first vertex behind the reduced level. Without reduced triangles the inner
    // loop does nothing, and zeros are stored so that the counts still match.
    for (uint32_t v = *lodVertexCount; v < vertexCount; ++v) {
        float p[3];
        ReadPosition(moved, stride, v, p);
        float best = 0.0f, bestWeights[3] = {0, 0, 0};
        uint16_t bestCorners[3] = {0, 0, 0};
        bool found = false;
        for (uint32_t t = 0; t < triangles; ++t) {
            const uint16_t* corner = indexBuffer1->Ptr() + 3 * t;
            float a[3], b[3], c[3];
            ReadPosition(moved, stride, corner[0], a);
            ReadPosition(moved, stride, corner[1], b);
            ReadPosition(moved, stride, corner[2], c);
            // The weight of a corner is the area of the triangle formed by the point and the other
            // two corners. For corners (0,0), (1,0), (0,1) and the point (0.25, 0.25) the areas
            // are 0.25, 0.125 and 0.125, giving weights 0.5, 0.25 and 0.25.
            float w[3] = {TriangleArea(p, b, c), TriangleArea(p, c, a), TriangleArea(p, a, b)};
            float sum = w[0] + w[1] + w[2];
            for (float& weight : w)
                weight /= sum;
            // The score is the squared distance between the vertex and the point its weights
            // rebuild. It is about 0 inside a triangle and grows outside, because unsigned areas
            // cannot express a point beyond an edge.
            float score = 0.0f;
            for (uint32_t k = 0; k < 3; ++k) {
                float d = w[0] * a[k] + w[1] * b[k] + w[2] * c[k] - p[k];
                score += d * d;
            }
            // A NaN score compares false and never wins.
            if (found ? score < best : score == score) {
                found = true;
                best = score;
                memcpy(bestWeights, w, sizeof w);
                memcpy(bestCorners, corner, sizeof bestCorners);
            }
        }
        barycentric->Append(bestWeights, 3);
        barycentricVertIndex->Append(bestCorners, 3);
    }
    return true;
}

// Accepts a level only if each locked vertex is used by a triangle and each edge can be reached
// from a locked vertex. All indices must lie below vertexCount, which the graph asserts.
bool MdlClothValidate(uint32_t vertexCount, uint32_t indexCount, const uint16_t* index,
                      uint32_t lockCount) {
    if (!ASSERT_CHECK_TEXT(indexCount && index, "indexCount && index") ||
        !ASSERT_CHECK_TEXT(indexCount % 3 == 0, "indexCount % 3 == 0") ||
        !ASSERT_CHECK_TEXT(lockCount, "lockCount"))
        return false;
    // An unused locked vertex has no edge list, and starting a visit from it would trip the
    // assertion in the graph.
    std::vector<uint8_t> used(lockCount, 0);
    for (uint32_t i = 0; i < indexCount; ++i) {
        if (index[i] < lockCount)
            used[index[i]] = 1;
    }
    for (uint8_t mark : used) {
        if (!mark)
            return false;
    }
    ClothEdgeGraph graph(vertexCount, indexCount);
    for (uint32_t i = 0; i < indexCount; i += 3) {
        graph.AddEdge(index[i], index[i + 1]);
        graph.AddEdge(index[i + 1], index[i + 2]);
        graph.AddEdge(index[i + 2], index[i]);
    }
    // All locked vertices serve as starting points, so a cloth in several separate pieces passes
    // as long as each piece holds at least one of them.
    for (uint32_t v = 0; v < lockCount; ++v)
        graph.Visit(v);
    if (const ClothEdge* edge = graph.FirstUnconnected()) {
        LogMsg(2, "Cloth edge (%u, %u) is not connected to a locked vertex.", uint32_t(edge->v0),
               uint32_t(edge->v1));
        return false;
    }
    return true;
}
