// engine/gr/GrGeoInt.h: geometry objects shared by the geometry units, models and the render
// queue. Renderer-internal. Rendering thread; reference counts change atomically.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/gr/GrGeo.h"
#include "engine/gr/GrId.h"

constexpr uint32_t GR_GEOMETRY_KEY = HandleKey("grgm");

// Dynamic geometry: objects that produce their vertices when the back end draws them (id type 2).
class CIGrGeometry : public CGrIdObject {
public:
    explicit CIGrGeometry(uint32_t transformIndex);
    // groupCount groups (at least 1) using groupTransformCount transforms each (all 1 when null)
    // and the transform index table (max(indexCount, groupCount) entries, zeros when null).
    CIGrGeometry(uint32_t groupCount, const uint32_t* groupTransformCount, uint32_t indexCount,
                 const uint32_t* transformIndices);
    virtual uint32_t GetModelValue() { return 0; }
    virtual uint32_t GetVertexFvf() = 0;
    // Writes the vertices in vertexFvf and the u16 indices into buffers sized from the counts;
    // *outFlag tells whether the vertices came out already transformed.
    virtual void OutputVertices(uint32_t vertexCount, void* vertices, uint32_t vertexFvf,
                                uint32_t indexCount, uint16_t* indices, const GrMatrix* transforms,
                                const GrMatrix* view, uint32_t* outFlag, uint32_t flags) = 0;
    virtual uint32_t GetIndexCount() { return 0; }
    virtual uint32_t GetVertexCount() = 0;

    GrBound m_bound = {};
    std::vector<uint32_t> m_groupTransformCount;
    std::vector<uint32_t> m_transformIndices;
    uint32_t m_transformCount = 1;
    uint32_t m_groupCount = 1;
};

// A min below -1e6 or a max above 1e6 resets the bound to zero.
void GrGeometrySetBounds(CIGrGeometry* geometry, const Vector3& min, const Vector3& max);

// Callback slots 10 to 13.
uint32_t GrCallbackGeometryFvf(uint32_t id);
uint32_t GrCallbackGeometryIndexCount(uint32_t id);
uint32_t GrCallbackGeometryVertexCount(uint32_t id);
void GrCallbackGeometryOutput(uint32_t vertexCount, void* vertices, uint32_t vertexFvf,
                              uint32_t indexCount, uint16_t* indices, uint32_t id,
                              uint32_t viewStateId, const void* transforms, uint32_t* outFlag,
                              uint32_t flags);

// Immutable once a geoset holds it; shared by clones.
class CIGrGeosetData : public CRefObject {
public:
    std::vector<uint16_t> m_indices;
    uint32_t m_groupCountInUse = 1;
    uint32_t m_vertexCountInUse = 0;
    std::vector<uint8_t> m_vertices;
    std::vector<uint32_t> m_groupVertexCounts;
    std::vector<uint32_t> m_groupTransformCount;
    std::vector<uint32_t> m_transformIndices;
    uint32_t m_vertexFvf = 0;
    uint32_t m_vertexCount = 0;
    uint32_t m_vertexSize = 0;
    uint32_t m_transformCount = 1;
};

class CIGrGeoset : public CGrIdObject {
public:
    CIGrGeoset() : CGrIdObject(DDI_ID_GEOSET) {}
    ~CIGrGeoset() override;
    CIGrGeosetData* m_data = nullptr;
};

// Without a handle, with one reference for the caller; null when the groups are refused.
CIGrGeoset* GrGeosetNew(uint32_t vertexCount, uint32_t vertexFvf, void* vertices,
                        uint32_t indexCount, uint16_t* indices, uint32_t flags);
CIGrGeoset* IGrGeosetFromHandle(HGrGeoset geoset);
void IGrGeosetGetGroupBounds(const CIGrGeosetData& data, GrBound* bounds);

// The cone query of models: group g is placed by groupTransforms[g].
bool GrGeosetIntersectRay(CIGrGeoset* geoset, const GrMatrix* groupTransforms,
                          const Vector3* origin, const Vector3* unitDir, float slope, float* dist);

// Callback slots 16 and 17.
void GrCallbackGeosetIndices(uint32_t id, uint32_t* indexCount, const uint16_t** indices,
                             uint32_t* vertexCountInUse);
void GrCallbackGeosetVertices(uint32_t id, uint32_t* vertexCount, const void** vertices,
                              uint32_t* vertexFvf);
