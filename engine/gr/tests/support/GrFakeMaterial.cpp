// Test materials behind the models' material operations.
#include "engine/gr/tests/support/GrFakeMaterial.h"

#include "base/rtl/Assert.h"
#include "engine/gr/GrModelInt.h"

// Stands in for the model code's material operations with reference-counted records that a test
// fills and edits. Installing swaps the operations table and keeps the earlier one for removal. A
// created handle carries this key, FromHandle turns it back into a record under the same key, and
// the other operations read the record's description at the moment they are called. Texture-use
// marks go to one shared state, which an install resets.
constexpr uint32_t GR_FAKE_MATERIAL_KEY = HandleKey("grmt");

// The models see it only as an opaque CIGrMaterial pointer, so the real material class (which
// may be linked into the same test program) is never named here.
class CGrFakeMaterial : public CRefObject {
public:
    // Read afresh by each operation, which is why an edit through GrFakeMaterialDescOf needs no
    // further call to take effect.
    GrFakeMaterialDesc m_desc;
};

// Undoes the cast made in FromHandle; it is valid only for pointers that came from there, as
// nothing checks the type.
static CGrFakeMaterial* GrFake(CIGrMaterial* material) {
    return reinterpret_cast<CGrFakeMaterial*>(material);
}

namespace {

struct CGrFakeMaterials {
    // Filled by install and handed back by remove, so the two must be paired: a second install
    // without a remove would store the fake itself here.
    GrModelMaterials* m_previous = nullptr;
    uint32_t m_marks = 0;
    uint32_t m_lastUsage = 0;
};

}   // namespace

static CGrFakeMaterials& GrFakeMaterials() {
    static CGrFakeMaterials* s_state = new CGrFakeMaterials;   // tests end with the process
    return *s_state;
}

namespace {

class CGrFakeMaterialOps final : public GrModelMaterials {
public:
    CIGrMaterial* FromHandle(HGrMaterial material) override {
        // The cast down to CGrFakeMaterial comes first, so the opaque pointer holds the address
        // that GrFake casts back to.
        return reinterpret_cast<CIGrMaterial*>(
            static_cast<CGrFakeMaterial*>(HandleGet(material, GR_FAKE_MATERIAL_KEY)));
    }
    void AddRef(CIGrMaterial* material) override { GrFake(material)->AddRef(); }
    void Release(CIGrMaterial* material) override { GrFake(material)->DecRef(); }
    void GetDrawInfo(CIGrMaterial* material, uint32_t* definitionId, uint32_t* definitionFlags,
                     uint32_t* collageId, uint32_t* materialFlags, uint32_t* sortOrder) override {
        const GrFakeMaterialDesc& desc = GrFake(material)->m_desc;
        *definitionId = desc.definitionId;
        *definitionFlags = desc.definitionFlags;
        *collageId = desc.collageId;
        *materialFlags = desc.materialFlags;
        *sortOrder = desc.sortOrder;
    }
    uint32_t GetTexTransformRange(CIGrMaterial* material) override {
        return GrFake(material)->m_desc.texTransforms;
    }
    uint32_t GetTexCoordCount(CIGrMaterial* material) override {
        return GrFake(material)->m_desc.texCoords;
    }
    uint32_t IsReady(CIGrMaterial* material) override {
        return uint32_t(GrFake(material)->m_desc.ready);
    }
    void MarkTexturesUsed(CIGrMaterial*, uint32_t, uint32_t usage, float) override {
        // Marks from different materials add up in one counter; of the arguments only the usage of
        // the latest mark is kept.
        ++GrFakeMaterials().m_marks;
        GrFakeMaterials().m_lastUsage = usage;
    }
};

// Without state of its own, so one object serves every install; GrFakeMaterialDescOf also uses it
// directly, even while it is not installed.
CGrFakeMaterialOps s_fakeOps;

}   // namespace

void GrFakeMaterialInstall() {
    GrFakeMaterials().m_previous = IGrModelSetMaterials(&s_fakeOps);
    GrFakeMaterials().m_marks = 0;
    GrFakeMaterials().m_lastUsage = 0;
}

void GrFakeMaterialRemove() {
    IGrModelSetMaterials(GrFakeMaterials().m_previous);
}

HGrMaterial GrFakeMaterialCreate(const GrFakeMaterialDesc& desc) {
    auto* material = new CGrFakeMaterial;
    material->m_desc = desc;
    return HandleCreate(material, "HGrMaterial", GR_FAKE_MATERIAL_KEY);
}

GrFakeMaterialDesc& GrFakeMaterialDescOf(HGrMaterial material) {
    // Resolves the handle through the same path as the models do. The returned reference is good
    // only as long as the record is alive.
    CIGrMaterial* object = s_fakeOps.FromHandle(material);
    ASSERT(object);
    return GrFake(object)->m_desc;
}

uint32_t GrFakeMaterialMarkCount() {
    return GrFakeMaterials().m_marks;
}

uint32_t GrFakeMaterialLastUsage() {
    return GrFakeMaterials().m_lastUsage;
}
