// Dynamic geometry and dynasets: the back end copies their vertices out through slots 10 to 13
// whenever it draws them, so their contents change without id changes.
#include <cstring>

#include "base/rtl/Assert.h"
#include "base/rtl/Prop.h"
#include "engine/gr/GrFvf.h"
#include "engine/gr/GrGeoInt.h"
#include "engine/gr/GrTrans.h"

// Dynasets keep vertex and index data in process memory, and the back end pulls copies of it by
// id. A caller locks a buffer, writes it and unlocks it, and the vertex unlock also supplies the
// box that becomes the bound. The GrCallbackGeometry functions resolve an id and go through the
// virtual methods of CIGrGeometry, so they need not know which class answers. They report the
// format and the counts, and the output call expects the same counts back.
constexpr float GR_GEOMETRY_BOUND_LIMIT = 1e6f;

// Sets up one group that uses one matrix. The transform count is the highest index plus one, so
// transformIndex 5 gives 6.
CIGrGeometry::CIGrGeometry(uint32_t transformIndex) : CGrIdObject(DDI_ID_DYNASET) {
    GrBoundReset(&m_bound);
    m_groupTransformCount.assign(1, 1);
    m_transformIndices.assign(1, transformIndex);
    m_transformCount = transformIndex + 1;
}

// Sets up several groups, each with its own number of matrices. A groupCount of 0 counts as 1, and
// a null groupTransformCount gives each group one matrix. The bound starts as a point at the
// origin, not in the reset state that the other constructor leaves.
CIGrGeometry::CIGrGeometry(uint32_t groupCount, const uint32_t* groupTransformCount,
                           uint32_t indexCount, const uint32_t* transformIndices)
    : CGrIdObject(DDI_ID_DYNASET) {
    const Vector3 zero = {0.0f, 0.0f, 0.0f};
    GrBoundFromBox(&m_bound, zero, zero);
    m_groupCount = groupCount > 1 ? groupCount : 1;
    m_groupTransformCount.assign(m_groupCount, 1);
    if (groupTransformCount) {
        for (uint32_t group = 0; group < m_groupCount; ++group) {
            m_groupTransformCount[group] = groupTransformCount[group];
            ASSERT(m_groupTransformCount[group]);
        }
    }
    // The table has at least one entry per group and starts as zeros, so 3 groups with 2 given
    // indices {4, 2} become {4, 2, 0}.
    m_transformIndices.assign(indexCount > m_groupCount ? indexCount : m_groupCount, 0);
    if (transformIndices)
        memcpy(m_transformIndices.data(), transformIndices, size_t(indexCount) * 4);
    // The transform count must cover the highest slot used, not the number of entries: {4, 2, 0}
    // needs 5.
    uint32_t largest = 0;
    for (uint32_t index : m_transformIndices)
        largest = index > largest ? index : largest;
    m_transformCount = largest + 1;
}

// One coordinate beyond the limit resets the whole bound; a box that lies exactly on the limit is
// still used.
void GrGeometrySetBounds(CIGrGeometry* geometry, const Vector3& min, const Vector3& max) {
    const float limit = GR_GEOMETRY_BOUND_LIMIT;
    if (min.x < -limit || min.y < -limit || min.z < -limit || max.x > limit || max.y > limit ||
        max.z > limit)
        GrBoundReset(&geometry->m_bound);
    else
        GrBoundFromBox(&geometry->m_bound, min, max);
}

// The cast relies on objects registered under DDI_ID_DYNASET being CIGrGeometry, whose
// constructors both pass that kind.
static CIGrGeometry* IGrGeometryResolve(uint32_t id) {
    return static_cast<CIGrGeometry*>(GrIdResolve(DDI_ID_DYNASET, id));
}

uint32_t GrCallbackGeometryFvf(uint32_t id) {
    return IGrGeometryResolve(id)->GetVertexFvf();
}

uint32_t GrCallbackGeometryIndexCount(uint32_t id) {
    return IGrGeometryResolve(id)->GetIndexCount();
}

uint32_t GrCallbackGeometryVertexCount(uint32_t id) {
    return IGrGeometryResolve(id)->GetVertexCount();
}

void GrCallbackGeometryOutput(uint32_t vertexCount, void* vertices, uint32_t vertexFvf,
                              uint32_t indexCount, uint16_t* indices, uint32_t id,
                              uint32_t viewStateId, const void* transforms, uint32_t* outFlag,
                              uint32_t flags) {
    CIGrGeometry* geometry = IGrGeometryResolve(id);
    const GrMatrix* view = GrViewStateGetView(viewStateId);
    geometry->OutputVertices(vertexCount, vertices, vertexFvf, indexCount, indices,
                             static_cast<const GrMatrix*>(transforms), view, outFlag, flags);
}

namespace {

class CIGrDynaset : public CIGrGeometry {
public:
    CIGrDynaset(uint32_t vertexFvf, uint32_t transformIndex)
        : CIGrGeometry(transformIndex),
          m_vertexFvf(vertexFvf),
          m_vertexSize(GrFvfVertexSize(vertexFvf)) {}

    uint32_t GetVertexFvf() override { return m_vertexFvf; }
    uint32_t GetIndexCount() override { return uint32_t(m_index.size()); }
    uint32_t GetVertexCount() override { return m_vertexCount; }
    void OutputVertices(uint32_t vertexCount, void* vertices, uint32_t vertexFvf,
                        uint32_t indexCount, uint16_t* indices, const GrMatrix* transforms,
                        const GrMatrix* view, uint32_t* outFlag, uint32_t flags) override;

    // The two locks are independent, and only asserts read these flags.
    uint32_t m_indicesLocked = 0;
    uint32_t m_verticesLocked = 0;
    std::vector<uint16_t> m_index;
    std::vector<uint8_t> m_vertices;
    // Counted in vertices; m_vertices holds this many times m_vertexSize bytes.
    uint32_t m_vertexCount = 0;
    uint32_t m_vertexFvf;
    uint32_t m_vertexSize;
};

}   // namespace

void CIGrDynaset::OutputVertices(uint32_t vertexCount, void* vertices, uint32_t vertexFvf,
                                 uint32_t indexCount, uint16_t* indices, const GrMatrix* transforms,
                                 const GrMatrix* view, uint32_t* outFlag, uint32_t flags) {
    // The back end asks for the stored format; another one is reported and converted.
    (void)ASSERT_CHECK_TEXT(vertexFvf == m_vertexFvf, "vertexFvf == m_vertexFvf");
    // The copies below trust the caller's counts, so a larger count would read past the stored
    // data.
    ASSERT_TEXT(indexCount == m_index.size(), "indexCount == m_index.Count()");
    ASSERT(vertexCount == m_vertexCount);
    *outFlag = 0;
    if (vertexFvf == m_vertexFvf) {
        memcpy(vertices, m_vertices.data(), size_t(vertexCount) * m_vertexSize);
    } else {
        // The flag below becomes 1 only when the stored format has GR_FVF_GROUP and the requested
        // one lacks it.
        ConvertFvf(vertices, 0, vertexFvf, m_vertices.data(), m_vertexFvf, vertexCount, transforms,
                   0);
        *outFlag = (m_vertexFvf & GR_FVF_GROUP) && !(vertexFvf & GR_FVF_GROUP) ? 1 : 0;
    }
    // An empty index list may have a null data pointer, which must not reach memcpy.
    if (indexCount)
        memcpy(indices, m_index.data(), size_t(indexCount) * 2);
}

static CIGrDynaset* IGrDynaset(HGrDynaset dynaset) {
    return static_cast<CIGrDynaset*>(GrIdResolveHandle(dynaset, GR_GEOMETRY_KEY, DDI_ID_DYNASET));
}

HGrDynaset GrDynasetCreate(uint32_t vertexFvf, uint32_t transformIndex) {
    ASSERT(PropIsInteractive());
    return HandleCreate(new CIGrDynaset(vertexFvf, transformIndex), "HGrDynaset", GR_GEOMETRY_KEY);
}

// Old indices up to count survive and added ones are zero. The pointer holds only until the list
// is next resized or replaced.
uint16_t* GrDynasetLockIndices(HGrDynaset dynaset, uint32_t count) {
    CIGrDynaset* ptr = IGrDynaset(dynaset);
    ASSERT_TEXT(!ptr->m_indicesLocked, "!m_indicesLocked");
    ptr->m_indicesLocked = 1;
    ptr->m_index.resize(count);
    return ptr->m_index.data();
}

void GrDynasetUnlockIndices(HGrDynaset dynaset) {
    CIGrDynaset* ptr = IGrDynaset(dynaset);
    ASSERT_TEXT(ptr->m_indicesLocked, "m_indicesLocked");
    ptr->m_indicesLocked = 0;
}

// Replaces the whole list; null indices empty it whatever count says. Don't call it between lock
// and unlock, because it can move the buffer the caller is writing.
void GrDynasetSetIndices(HGrDynaset dynaset, uint32_t count, const uint16_t* indices) {
    CIGrDynaset* ptr = IGrDynaset(dynaset);
    ptr->m_index.assign(indices, indices + (indices ? count : 0));
    // assign keeps the old capacity, so the swap with an empty vector is what frees the memory.
    if (!count)
        std::vector<uint16_t>().swap(ptr->m_index);
}

// The new count is visible to the callbacks from here on, before the caller has written the
// vertices. 100 vertices of 24 bytes make a 2400-byte buffer.
uint8_t* GrDynasetLockVertices(HGrDynaset dynaset, uint32_t count) {
    CIGrDynaset* ptr = IGrDynaset(dynaset);
    ASSERT_TEXT(!ptr->m_verticesLocked, "!m_verticesLocked");
    ptr->m_verticesLocked = 1;
    ptr->m_vertexCount = count;
    ptr->m_vertices.resize(size_t(count) * ptr->m_vertexSize);
    return ptr->m_vertices.data();
}

// The box is taken from the caller and not checked against the vertices; both pointers must be
// valid.
void GrDynasetUnlockVertices(HGrDynaset dynaset, const Vector3* min, const Vector3* max) {
    CIGrDynaset* ptr = IGrDynaset(dynaset);
    ASSERT_TEXT(ptr->m_verticesLocked, "m_verticesLocked");
    ptr->m_verticesLocked = 0;
    GrGeometrySetBounds(ptr, *min, *max);
}
