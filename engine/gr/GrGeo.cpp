// Geosets: building and copying their data, the accessors models use, and the back end's two
// geoset callbacks.
#include "engine/gr/GrGeo.h"

#include <algorithm>
#include <cstring>

#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "base/rtl/Mem.h"
#include "base/rtl/Prop.h"
#include "engine/gr/GrFvf.h"
#include "engine/gr/GrGeoInt.h"

// Builds reference-counted mesh data and puts it behind handles, then serves it to models and, by
// id, to the back end. Creation runs in three steps, data, wrapping object, handle, and each
// passes its one reference to the next; a null from the first step travels through as a null
// handle. Changing indices swaps in a modified copy of the data instead of editing it, so pointers
// handed out earlier last only as long as the data they came from. Vertices of a grouped geoset
// are expected in runs ordered by group, which the bounds and in-use calculations depend on.
CIGrGeoset::~CIGrGeoset() {
    if (m_data)
        m_data->DecRef();
}

// Takes or copies a caller buffer of `bytes`; an adopted buffer is checked and freed here.
template <typename T>
static void IGrGeosetTake(std::vector<T>* out, T* buffer, uint32_t count, bool adopt) {
    if (adopt) {
        // Adoption requires a block from the Mem allocator, as its size is queried and it is freed
        // below. The block may be larger than needed but not smaller.
        ASSERT_TEXT(!buffer || MemSize(buffer) / sizeof(T) >= count, "m_alloc >= m_count");
    }
    // A null buffer gives an empty vector whatever the count says. The contents are copied even
    // when adopting, so the caller's pointer is dead afterwards.
    out->assign(buffer, buffer + (buffer ? count : 0));
    if (adopt)
        MemFree(buffer);
}

static void IGrGeosetSetTables(CIGrGeosetData* data, uint32_t groupCount,
                               const uint32_t* groupTransformCount, uint32_t transformIndexCount,
                               const uint32_t* transformIndices) {
    // Without a table each group has one transform; a supplied table may not contain zeros.
    data->m_groupTransformCount.assign(groupCount, 1);
    if (groupTransformCount) {
        for (uint32_t group = 0; group < groupCount; ++group) {
            ASSERT_TEXT(groupTransformCount[group], "geo->groupTransformCount[group]");
            data->m_groupTransformCount[group] = groupTransformCount[group];
        }
    }
    // There is at least one entry per group, zero-filled where the caller gave none.
    // IGrGeosetBuild guarantees one group or more, so the maximum below always has an element to
    // look at.
    data->m_transformIndices.assign(std::max(transformIndexCount, groupCount), 0);
    if (transformIndices)
        std::copy(transformIndices, transformIndices + transformIndexCount,
                  data->m_transformIndices.begin());
    // The highest index plus one, not the number of indices: {0, 3, 1} needs 4 transforms, and the
    // all-zero default needs 1.
    data->m_transformCount =
        *std::max_element(data->m_transformIndices.begin(), data->m_transformIndices.end()) + 1;
}

// Null when a vertex names a group past the group count: no conversion may read past the
// group matrices.
static CIGrGeosetData* IGrGeosetBuild(uint32_t vertexCount, uint32_t vertexFvf, void* vertices,
                                      uint32_t indexCount, uint16_t* indices, uint32_t groupCount,
                                      const uint32_t* groupTransformCount,
                                      uint32_t transformIndexCount,
                                      const uint32_t* transformIndices, uint32_t flags) {
    // Several groups make sense only if each vertex says which one it belongs to. The position is
    // mandatory and comes first, which fixes the group index at byte 12.
    ASSERT((groupCount <= 1) || (vertexFvf & GR_FVF_GROUP));
    ASSERT(vertexFvf & GR_FVF_POSITION);
    auto* data = new CIGrGeosetData;
    data->m_vertexFvf = vertexFvf;
    data->m_vertexSize = GrFvfVertexSize(vertexFvf);
    data->m_vertexCount = data->m_vertexCountInUse = vertexCount;
    auto* vertexBytes = static_cast<uint8_t*>(vertices);
    // Adopted buffers are consumed here, before validation, so they are gone even if the build
    // then fails.
    IGrGeosetTake(&data->m_vertices, vertexBytes, vertexCount * data->m_vertexSize,
                  (flags & GR_GEOSET_ADOPT_VERTICES) != 0);
    IGrGeosetTake(&data->m_indices, indices, indexCount, (flags & GR_GEOSET_ADOPT_INDICES) != 0);
    // A count of zero is treated as one group, so the per-group tables are never empty.
    groupCount = std::max(groupCount, 1u);
    data->m_groupCountInUse = groupCount;
    data->m_groupVertexCounts.assign(groupCount, 0);
    if ((vertexFvf & GR_FVF_GROUP) && vertexCount) {
        for (uint32_t vertex = 0; vertex < vertexCount; ++vertex) {
            uint32_t group;
            memcpy(&group, &data->m_vertices[size_t(vertex) * data->m_vertexSize + 12], 4);
            if (group >= groupCount) {
                LogMsg(2, "GrGeosetCreate(): Vertex %u names group %u of %u", vertex, group,
                       groupCount);
                // The object has not been referenced yet, so it is deleted directly rather than
                // released.
                delete data;
                return nullptr;
            }
            ++data->m_groupVertexCounts[group];
        }
    } else {
        // Reached without group indices or without vertices; all vertices, possibly none, then
        // belong to the single group.
        ASSERT(groupCount == 1);
        data->m_groupVertexCounts[0] = vertexCount;
    }
    IGrGeosetSetTables(data, groupCount, groupTransformCount, transformIndexCount,
                       transformIndices);
    // The new object starts unreferenced, and this reference is the one the caller receives.
    data->AddRef();
    return data;
}

static CIGrGeosetData* IGrGeosetCopy(const CIGrGeosetData& source) {
    auto* data = new CIGrGeosetData(source);
    ASSERT_TEXT(data != &source, "dst != &src");
    // The copy must not inherit the source's reference count, or it would never be freed.
    ASSERT_TEXT(data->GetRefCount() == 0, "dst->GetRefCount() == 0");
    data->AddRef();
    return data;
}

// Takes over the caller's reference, so the geoset pointer must not be used afterwards unless
// another reference is held.
static HGrGeoset IGrGeosetMakeHandle(CIGrGeoset* geoset) {
    if (!geoset)
        return nullptr;
    HGrGeoset handle = HandleCreate(geoset, "HGrGeoset", GR_GEOMETRY_KEY);
    geoset->DecRef();   // the handle holds it now
    return handle;
}

static CIGrGeoset* IGrGeosetWrap(CIGrGeosetData* data) {
    if (!data)
        return nullptr;
    auto* geoset = new CIGrGeoset;
    // The data's reference is taken over without another AddRef; the destructor gives it back.
    geoset->m_data = data;
    geoset->AddRef();
    return geoset;
}

// Returns the object with one reference that the caller must release, or null if a vertex is
// rejected. Since there is one group, a grouped format may name only group 0.
CIGrGeoset* GrGeosetNew(uint32_t vertexCount, uint32_t vertexFvf, void* vertices,
                        uint32_t indexCount, uint16_t* indices, uint32_t flags) {
    ASSERT(PropIsInteractive());
    return IGrGeosetWrap(IGrGeosetBuild(vertexCount, vertexFvf, vertices, indexCount, indices, 1,
                                        nullptr, 0, nullptr, flags));
}

HGrGeoset GrGeosetCreate(uint32_t vertexCount, uint32_t vertexFvf, void* vertices,
                         uint32_t indexCount, uint16_t* indices, uint32_t flags) {
    return IGrGeosetMakeHandle(
        GrGeosetNew(vertexCount, vertexFvf, vertices, indexCount, indices, flags));
}

HGrGeoset GrGeosetCreateGroups(uint32_t vertexCount, uint32_t vertexFvf, void* vertices,
                               uint32_t indexCount, uint16_t* indices, uint32_t groupCount,
                               const uint32_t* groupTransformCount, uint32_t transformIndexCount,
                               const uint32_t* transformIndices, uint32_t flags) {
    ASSERT(PropIsInteractive());
    return IGrGeosetMakeHandle(IGrGeosetWrap(
        IGrGeosetBuild(vertexCount, vertexFvf, vertices, indexCount, indices, groupCount,
                       groupTransformCount, transformIndexCount, transformIndices, flags)));
}

// The accessors below use the result without testing it, so their handles must be valid geoset
// handles.
CIGrGeoset* IGrGeosetFromHandle(HGrGeoset geoset) {
    return static_cast<CIGrGeoset*>(GrIdResolveHandle(geoset, GR_GEOMETRY_KEY, DDI_ID_GEOSET));
}

// The new geoset has its own copy of the data and its own handle, and the source stays unchanged.
// The counts in use are inherited from the source.
HGrGeoset GrGeosetCloneWithIndices(HGrGeoset geoset, uint32_t indexCount, uint16_t* indices,
                                   uint32_t flags) {
    auto* source = static_cast<CIGrGeoset*>(HandleGet(geoset, GR_GEOMETRY_KEY));
    ASSERT_TEXT(source, "sourcePtr");
    CIGrGeosetData* data = IGrGeosetCopy(*IGrGeosetFromHandle(geoset)->m_data);
    IGrGeosetTake(&data->m_indices, indices, indexCount, (flags & GR_GEOSET_ADOPT_INDICES) != 0);
    return IGrGeosetMakeHandle(IGrGeosetWrap(data));
}

void GrGeosetSetIndices(HGrGeoset geoset, uint32_t indexCount, uint16_t* indices,
                        uint32_t vertexCountInUse, uint32_t flags) {
    CIGrGeoset* ptr = IGrGeosetFromHandle(geoset);
    // Working on a copy leaves the old data intact for any other holder of a reference to it.
    CIGrGeosetData* data = IGrGeosetCopy(*ptr->m_data);
    IGrGeosetTake(&data->m_indices, indices, indexCount, (flags & GR_GEOSET_ADOPT_INDICES) != 0);
    data->m_vertexCountInUse = vertexCountInUse;
    // In use: the groups up to the first whose run ends past the vertices in use.
    uint32_t groups = 0, vertices = 0;
    uint32_t groupCount = uint32_t(data->m_groupVertexCounts.size());
    // With runs of 10, 20 and 30 vertices and 15 in use, the sums are 10, then 30, and the loop
    // stops at 2 groups: a partly used group counts. Exactly 10 in use also gives 2, because the
    // test admits equality.
    while (groups < groupCount && vertices <= vertexCountInUse)
        vertices += data->m_groupVertexCounts[groups++];
    data->m_groupCountInUse = groups;
    // Released only now, since the copy above was read from it.
    ptr->m_data->DecRef();
    ptr->m_data = data;
    // The geoset lives on under the same id, but what was known about that id is out of date.
    // Reporting after the swap means that resolving the id from here on finds the new data.
    GrIdObjectDestroyed(DDI_ID_GEOSET, ptr->m_id);
}

// Groups in use, which can be fewer than the per-group tables hold after GrGeosetSetIndices.
uint32_t GrGeosetGetGroupCount(HGrGeoset geoset) {
    return IGrGeosetFromHandle(geoset)->m_data->m_groupCountInUse;
}
uint32_t GrGeosetGetId(HGrGeoset geoset) {
    return IGrGeosetFromHandle(geoset)->m_id;
}
uint32_t GrGeosetGetIndexCount(HGrGeoset geoset) {
    return uint32_t(IGrGeosetFromHandle(geoset)->m_data->m_indices.size());
}
uint32_t GrGeosetGetTransformCount(HGrGeoset geoset) {
    return IGrGeosetFromHandle(geoset)->m_data->m_transformCount;
}
// This is the count in use; GrGeosetAppendTo writes the full stored count, which can be larger, so
// destination buffers must not be sized from this alone.
uint32_t GrGeosetGetVertexCount(HGrGeoset geoset) {
    return IGrGeosetFromHandle(geoset)->m_data->m_vertexCountInUse;
}

// Walks the runs by their counts and never reads the group index. With runs of 10 and 20 vertices
// of 28 bytes, group 1 starts at byte 280. The caller provides one bound per group in use.
void IGrGeosetGetGroupBounds(const CIGrGeosetData& data, GrBound* bounds) {
    const uint8_t* vertex = data.m_vertices.data();
    for (uint32_t group = 0; group < data.m_groupCountInUse; ++group) {
        uint32_t count = data.m_groupVertexCounts[group];
        GrBoundFromPoints(&bounds[group], count, reinterpret_cast<const float*>(vertex),
                          data.m_vertexSize);
        vertex += size_t(count) * data.m_vertexSize;
    }
}

void GrGeosetGetGroupBounds(HGrGeoset geoset, GrBound* bounds) {
    IGrGeosetGetGroupBounds(*IGrGeosetFromHandle(geoset)->m_data, bounds);
}

// The pointers lead into the geoset's own data and become invalid when its indices are replaced or
// it is destroyed.
void GrGeosetGetGroupTables(HGrGeoset geoset, const uint32_t** groupTransformCount,
                            const uint32_t** transformIndices) {
    const CIGrGeosetData& data = *IGrGeosetFromHandle(geoset)->m_data;
    *groupTransformCount = data.m_groupTransformCount.data();
    *transformIndices = data.m_transformIndices.data();
}

void GrGeosetAppendTo(HGrGeoset geoset, void* vertices, uint32_t vertexFvf, uint16_t* indices,
                      uint32_t* baseVertex, uint32_t* indexPos, const GrMatrix* positionTransform,
                      const GrMatrix& textureTransform) {
    const CIGrGeosetData& data = *IGrGeosetFromHandle(geoset)->m_data;
    // A null positionTransform means no transform, except that a grouped geoset written to an
    // ungrouped format needs one matrix per group regardless.
    ConvertFvf(vertices, *baseVertex, vertexFvf, data.m_vertices.data(), data.m_vertexFvf,
               data.m_vertexCount, positionTransform, positionTransform ? 1 : 0);
    if (GR_FVF_TEXCOORD_COUNT(vertexFvf))
        GrFvfTransformTexCoords(vertices, *baseVertex, vertexFvf, 0, data.m_vertexCount,
                                textureTransform);
    // Indices are rebased onto the vertices already in the buffer: index 5 at base 100 becomes
    // 105. The base moves only after this loop, and the 16-bit result limits a shared buffer to
    // 65536 vertices.
    for (uint16_t index : data.m_indices)
        indices[(*indexPos)++] = uint16_t(index + *baseVertex);
    *baseVertex += data.m_vertexCount;
}

// Writes (u, v) into set texCoord of the geoset's vertices in a buffer of another format, unless
// the geoset's own format has the set. A geoset without sets has none of them.
static void IGrGeosetWriteTexCoords(HGrGeoset geoset, void* vertices, uint32_t vertexFvf,
                                    uint32_t stride, const float* uv, bool zero,
                                    uint32_t texCoord) {
    const CIGrGeosetData& data = *IGrGeosetFromHandle(geoset)->m_data;
    // Sets the geoset has itself were already converted into the buffer and must not be
    // overwritten.
    if (texCoord < GR_FVF_TEXCOORD_COUNT(data.m_vertexFvf))
        return;
    uint32_t texCount = GR_FVF_TEXCOORD_COUNT(vertexFvf);
    ASSERT(texCoord < texCount);
    auto* first = static_cast<uint8_t*>(vertices);
    uint8_t* destTerm = first + size_t(data.m_vertexCount) * stride;
    float value[2] = {0.0f, 0.0f};
    if (uv) {
        value[0] = uv[0];
        value[1] = uv[1];
    } else if (!zero && data.m_vertexCount) {
        // With neither uv nor zero given, the value is the average x and y of the positions, so
        // the buffer must already hold converted vertices. Positions (0, 0) and (4, 2) give (2, 1)
        // for every vertex.
        for (uint8_t* curr = first; curr < destTerm; curr += stride) {
            float xy[2];
            memcpy(xy, curr, 8);
            value[0] += xy[0];
            value[1] += xy[1];
        }
        value[0] /= float(data.m_vertexCount);
        value[1] /= float(data.m_vertexCount);
    }
    // The offset comes from the destination's format, not the geoset's, because the buffer is laid
    // out in the former.
    uint32_t offset = GrFvfVertexSize(vertexFvf & 0xFF) + texCoord * 8;
    for (uint8_t* curr = first; curr != destTerm; curr += stride) {
        ASSERT(curr < destTerm);
        memcpy(curr + offset, value, 8);
    }
}

void GrGeosetFillTexCoords(HGrGeoset geoset, void* vertices, uint32_t vertexFvf, uint32_t stride,
                           const float* uv, uint32_t texCoord) {
    // A null uv selects the averaged position, not zero; GrGeosetZeroTexCoords covers that case.
    IGrGeosetWriteTexCoords(geoset, vertices, vertexFvf, stride, uv, false, texCoord);
}

void GrGeosetZeroTexCoords(HGrGeoset geoset, void* vertices, uint32_t vertexFvf, uint32_t stride,
                           uint32_t texCoord) {
    IGrGeosetWriteTexCoords(geoset, vertices, vertexFvf, stride, nullptr, true, texCoord);
}

// The back end knows geosets by id only, so its two callbacks resolve through the id table instead
// of a handle.
static const CIGrGeosetData& IGrGeosetResolve(uint32_t id) {
    return *static_cast<CIGrGeoset*>(GrIdResolve(DDI_ID_GEOSET, id))->m_data;
}

// Hands out pointers into the geoset's storage without taking a reference, so they hold only until
// its data is replaced or freed.
void GrCallbackGeosetIndices(uint32_t id, uint32_t* indexCount, const uint16_t** indices,
                             uint32_t* vertexCountInUse) {
    const CIGrGeosetData& data = IGrGeosetResolve(id);
    *indexCount = uint32_t(data.m_indices.size());
    *indices = data.m_indices.data();
    *vertexCountInUse = data.m_vertexCountInUse;
}

// Reports all stored vertices, while the index callback reports the number in use; the two differ
// after GrGeosetSetIndices lowers the latter.
void GrCallbackGeosetVertices(uint32_t id, uint32_t* vertexCount, const void** vertices,
                              uint32_t* vertexFvf) {
    const CIGrGeosetData& data = IGrGeosetResolve(id);
    *vertexCount = data.m_vertexCount;
    *vertices = data.m_vertices.data();
    *vertexFvf = data.m_vertexFvf;
}
