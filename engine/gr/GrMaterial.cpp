// Materials from layers, passes and programs: collages, definitions and material objects, each
// shared by content through its table, the sort order and flags of a material, readiness and the
// queries models and the render queue make.
#include "engine/gr/GrMaterial.h"

#include <algorithm>

#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "base/rtl/Prop.h"
#include "engine/gr/GrMatInt.h"
#include "engine/gr/GrTexInt.h"

namespace {

// The creation flags a data-block material may not carry.
constexpr uint32_t GR_MATERIAL_BLOCK_INVALID_FLAGS = 0x718418;
// Kept only for order-dependent translucent definitions.
constexpr uint32_t GR_MATERIAL_ORDER_FLAGS = 0x20000 | 0x40000 | 0x80000;

// Each object type has its own set of four tables, so index 0 for collages and index 0 for
// materials are different tables. The index is a table number for materials and the definition's
// kind for definitions.
template <typename T>
THashTable<T, T>& GrMaterialTable(uint32_t which) {
    // Each table lives for the whole process, created on first use.
    static THashTable<T, T>* s_tables[4] = {};
    ASSERT(which < 4);
    if (!s_tables[which])
        s_tables[which] = new THashTable<T, T>(HASH_LINK_OFFSET(T, m_hashLink), 64);
    return *s_tables[which];
}

enum : uint32_t { GR_TABLE_MATERIALS = 0, GR_TABLE_BLOCK_MATERIALS = 1 };

// Finds an equal object in the table, or adds the candidate: returns the one to use. A dropped
// candidate is destroyed (it holds no references from anyone yet).
template <typename T>
T* GrMaterialShare(THashTable<T, T>& table, T* candidate, uint32_t hash, bool* added = nullptr) {
    // The hash passed in must be the candidate's own, and the content that operator== compares
    // must be final by now, since the object is filed under it.
    if (T* found = table.Find(*candidate, hash)) {
        // The destructor gives back what the candidate had taken, such as texture or program
        // references; the found object holds its own.
        delete candidate;
        if (added)
            *added = false;
        // The caller's pointer to the candidate is dead from here on and must be replaced by the
        // returned one.
        return found;
    }
    table.Add(candidate, hash);
    candidate->m_inTable = true;
    if (added)
        *added = true;
    return candidate;
}

}   // namespace

// The running hash goes in and comes out, so hashing data in several pieces gives the same result
// as hashing it in one go. Both table indices stay within 0 to 255, as h >> 24 leaves eight bits
// and p[i] is a byte.
uint32_t GrHashStep(uint32_t h, const void* data, size_t bytes) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < bytes; ++i)
        h += g_hashTable[h >> 24] ^ g_hashTable[p[i]] ^ (h >> 6);
    return h;
}

template <typename T>
static uint32_t GrHashVector(uint32_t h, const std::vector<T>& values) {
    // An empty vector leaves the hash unchanged. Elements are hashed as raw bytes, so pointers
    // count by address and records with every field.
    return values.empty() ? h : GrHashStep(h, values.data(), values.size() * sizeof(T));
}

// ---- Collages ----

CIGrCollage::CIGrCollage(uint32_t count, CIGrTexture* const texture[]) : m_texture(count) {
    for (uint32_t layer = 0; layer < count; ++layer) {
        ASSERT_TEXT(texture[layer], "m_texture[layer]");
        m_texture[layer] = texture[layer];
        // One reference per layer: a texture used in two layers is held twice, and the destructor
        // releases it twice.
        m_texture[layer]->AddRef();
        // Cube textures set the bit of their layer. The bit number wraps at 32, so layer 33 uses
        // the same bit as layer 1.
        if (IGrTextureGetType(texture[layer]) == DDI_TEXTURE_CUBE)
            m_textureTypeMask |= 1u << (layer & 31);
    }
    m_textureIds.resize(count);
    // Remembers the clone count that the ids below belong to; RefreshIds compares against it.
    m_cloneGeneration = IGrTextureGetCloneCount();
    for (uint32_t layer = 0; layer < count; ++layer)
        m_textureIds[layer] = IGrTextureGetId(m_texture[layer]);
}

CIGrCollage::~CIGrCollage() {
    for (CIGrTexture* texture : m_texture)
        texture->DecRef();
}

uint32_t CIGrCollage::Hash() const {
    // Hashes the texture addresses, not the ids, because ids can be refreshed while the collage
    // sits in the table. The addresses stay unique since the collage holds a reference on each
    // texture.
    return HashData(m_texture.data(), m_texture.size() * sizeof(CIGrTexture*));
}

bool CIGrCollage::operator==(const CIGrCollage& other) const {
    // Same textures in the same order; the ids and the loaded state do not count.
    return m_texture == other.m_texture;
}

// Brings the cached ids up to date before they are used. As long as no texture was cloned since
// the last call, this costs one comparison.
void CIGrCollage::RefreshIds() {
    uint32_t generation = IGrTextureGetCloneCount();
    if (generation == m_cloneGeneration)
        return;
    m_cloneGeneration = generation;
    // The ids are overwritten in place and the vector is not resized, so a pointer handed out by
    // GrCollageGetTextureIds keeps pointing at the current array.
    for (uint32_t layer = 0; layer < Count(); ++layer)
        m_textureIds[layer] = IGrTextureGetId(m_texture[layer]);
}

// The returned collage carries no reference for the caller; IGrMaterialShare takes the one that
// the material keeps. A count of 0 is possible, for passes or programs that use no textures.
static CIGrCollage* IGrCollageShare(uint32_t count, CIGrTexture* const texture[]) {
    auto* collage = new CIGrCollage(count, texture);
    bool added = false;
    collage = GrMaterialShare(GrMaterialTable<CIGrCollage>(0), collage, collage->Hash(), &added);
    // An id is assigned only to a collage that entered the table, so dropped candidates use none
    // up.
    if (added)
        collage->Assign(DDI_ID_COLLAGE);
    return collage;
}

// ---- Definitions ----

CIGrShaderData::~CIGrShaderData() = default;

CIGrShader::~CIGrShader() {
    if (m_data)
        m_data->DecRef();
}

// Only the flag bits in the identity mask count, so bits set outside it do not make equal
// definitions differ. The kind is compared first because the casts below depend on it.
bool CIGrShader::operator==(const CIGrShader& other) const {
    if (m_kind != other.m_kind ||
        (m_flags & GR_SHADER_IDENTITY_MASK) != (other.m_flags & GR_SHADER_IDENTITY_MASK))
        return false;
    switch (m_kind) {
        case KIND_LAYERS: {
            auto& a = *static_cast<const CIGrShaderData*>(m_data);
            auto& b = *static_cast<const CIGrShaderData*>(other.m_data);
            // The vectors were normalized in IGrMaterialCreate, so values that have no effect
            // there do not keep two definitions apart.
            return a.m_texOp == b.m_texOp && a.m_texArray == b.m_texArray &&
                   a.m_texTransform == b.m_texTransform && a.m_layerFlags == b.m_layerFlags;
        }
        case KIND_PASSES: {
            auto& a = *static_cast<const CIGrShaderData*>(m_data);
            auto& b = *static_cast<const CIGrShaderData*>(other.m_data);
            // Records are compared byte by byte, so every field counts, including texLayer, which
            // ties a stage to its place in the collage. The size check must come first, as memcmp
            // reads a.m_stages.size() records from both sides.
            return a.m_passRecords == b.m_passRecords && a.m_stages.size() == b.m_stages.size() &&
                   !memcmp(a.m_stages.data(), b.m_stages.data(),
                           a.m_stages.size() * sizeof(GrStageDef));
        }
        case KIND_PROGRAMS: {
            auto& a = static_cast<const CIGrShaderPrograms&>(*this);
            auto& b = static_cast<const CIGrShaderPrograms&>(other);
            // Programs are shared by content, so comparing their addresses is enough.
            if (a.m_textureCount != b.m_textureCount || a.m_pixel != b.m_pixel ||
                a.m_vertex != b.m_vertex || a.m_stages.size() != b.m_stages.size())
                return false;
            for (size_t i = 0; i < a.m_stages.size(); ++i) {
                const GrStageDef& x = a.m_stages[i];
                const GrStageDef& y = b.m_stages[i];
                // The remaining fields need no compare: args and alphaOp are the same for each
                // texture record and for each terminator, texLayer follows from the texture
                // counts, and the program ids follow from m_pixel and m_vertex.
                if (x.colorOp != y.colorOp || x.texFlags != y.texFlags ||
                    x.texArray != y.texArray || x.texTransform != y.texTransform)
                    return false;
            }
            return true;
        }
        case KIND_BLOCK: {
            auto& a = static_cast<const CIGrShaderBlock&>(*this);
            auto& b = static_cast<const CIGrShaderBlock&>(other);
            // The source counts by address: two sources with equal content still give two
            // definitions.
            return a.m_data == b.m_data && a.m_texTransform == b.m_texTransform;
        }
    }
    return false;
}

// Layer and pass definitions plan from their data.
class CIGrShaderLayers : public CIGrShader {
public:
    CIGrShaderLayers() : CIGrShader(KIND_LAYERS) {}
    // On entry stageCounts[pass] is the room in out, on success the number of records written.
    // Returns 0 when the room is too small or the planner leaves the pass without stages.
    uint32_t GetPass(uint32_t pass, uint32_t stageCounts[], GrStageDef out[],
                     uint32_t* isLast) override {
        // The planner needs room for a stage besides the terminator.
        if (stageCounts[pass] < 2)
            return 0;
        auto& data = *static_cast<CIGrShaderData*>(m_data);
        uint32_t count = uint32_t(data.m_texOp.size());
        GrStagePlanPass(count, data.m_texOp.data(), data.m_layerFlags.data(), pass, stageCounts,
                        out, isLast);
        if (!stageCounts[pass])
            return 0;
        // Layer definitions use the collage one to one: layer n reads texture n.
        std::vector<int32_t> texLayer(count);
        for (uint32_t layer = 0; layer < count; ++layer)
            texLayer[layer] = int32_t(layer);
        IGrStageComplete(out, stageCounts[pass], data.m_texArray.data(), texLayer.data(),
                         data.m_texTransform.data());
        return 1;
    }
};

class CIGrShaderPasses : public CIGrShader {
public:
    CIGrShaderPasses() : CIGrShader(KIND_PASSES) {}
    // Copies the finished records of one pass, terminator included. As in the other GetPass
    // methods, stageCounts[pass] carries the room in and the record count out; when the room is
    // too small it is left as it was.
    uint32_t GetPass(uint32_t pass, uint32_t stageCounts[], GrStageDef out[],
                     uint32_t* isLast) override {
        auto& data = *static_cast<CIGrShaderData*>(m_data);
        ASSERT(pass < data.m_passRecords.size());
        // The passes lie one after the other in m_stages. With record counts 3 and 2, pass 1
        // starts at record 3 and copies 2 records, and isLast becomes 1.
        size_t first = 0;
        for (uint32_t p = 0; p < pass; ++p)
            first += data.m_passRecords[p];
        uint32_t records = data.m_passRecords[pass];
        if (stageCounts[pass] < records)
            return 0;
        memcpy(out, &data.m_stages[first], records * sizeof(GrStageDef));
        stageCounts[pass] = records;
        *isLast = pass + 1 == data.m_passRecords.size();
        return 1;
    }
};

CIGrShaderPrograms::~CIGrShaderPrograms() {
    // One reference per pass is released, matching the AddRef per pass at creation, so a program
    // used in two passes is released twice. Vertex entries may be null, pixel entries may not.
    for (CIGrMaterialProgram* program : m_pixel)
        program->DecRef();
    for (CIGrMaterialProgram* program : m_vertex) {
        if (program)
            program->DecRef();
    }
}

uint32_t CIGrShaderPrograms::GetPass(uint32_t pass, uint32_t stageCounts[], GrStageDef out[],
                                     uint32_t* isLast) {
    ASSERT(pass < m_textureCount.size());
    size_t first = 0;
    // Each pass takes its textures plus one terminator. With texture counts 2 and 1, pass 1 starts
    // at record 3 and has 2 records.
    for (uint32_t p = 0; p < pass; ++p)
        first += m_textureCount[p] + 1;
    uint32_t records = m_textureCount[pass] + 1;
    if (stageCounts[pass] < records)
        return 0;
    memcpy(out, &m_stages[first], records * sizeof(GrStageDef));
    stageCounts[pass] = records;
    *isLast = pass + 1 == m_textureCount.size();
    return 1;
}

// Shares a new definition, registering it when it is the first of its content.
static CIGrShader* IGrShaderShare(CIGrShader* shader) {
    bool added = false;
    // One table per kind.
    shader = GrMaterialShare(GrMaterialTable<CIGrShader>(shader->m_kind), shader, shader->m_hash,
                             &added);
    // Registration happens once per distinct definition. IGrMaterialFinish reads the flags of the
    // shared definition, so it has to run after this.
    if (added)
        IGrShaderRegister(shader);
    return shader;
}

// Translates material flags to definition flags bit by bit; the two sets use different values.
// With culling left on, 0x200001 and a sort order other than 1 give 0x8 | 0x2 | 0x1000000 =
// 0x100000A.
uint32_t GrShaderFlagsFromMaterialFlags(uint32_t flags, uint32_t sortOrder) {
    // Exactly one of 0x10, 0x8 and 0x4 is set, and disabled culling wins over 0x200000.
    uint32_t result = (flags & GR_MATERIAL_DISABLE_CULLING) ? 0x10 : (flags & 0x200000) ? 0x8 : 0x4;
    if (flags & 0x1)
        result |= 0x2;
    if (flags & 0x8)
        result |= 0x20;
    if (flags & 0x10)
        result |= 0x40;
    if (flags & 0x40)
        result |= 0x100;
    if (flags & 0x20)
        result |= 0x80;
    // Only the first match counts: 0x100000 beats 0x200000, which beats 0x400000.
    // IGrMaterialFinish uses the same precedence for the default sort order.
    if (flags & 0x100000)
        result |= 0x800000;
    else if (flags & 0x200000)
        result |= 0x1000000;
    else if (flags & 0x400000)
        result |= 0x2000000;
    // Dropped when one of the three flags above is present, even though the bit has the same value
    // in both sets.
    if ((flags & 0x10000) && !(flags & (0x100000 | 0x200000 | 0x400000)))
        result |= 0x10000;
    if (flags & 0x1000000)
        result |= 0x80000;
    if (flags & 0x800000)
        result |= 0x20000;
    if (flags & 0x400)
        result |= 0x800;
    if (flags & 0x8000)
        result |= 0x8000;
    // Either flag brings this extra bit, on top of the bit of its own set above.
    if (flags & (0x400 | 0x8000))
        result |= 0x20000000;
    // This is the sort order as the caller passed it, before IGrMaterialFinish settles a default
    // or invalid one.
    if (sortOrder == 1)
        result |= 0x2000;
    return result;
}

// The creation flags a data-block definition takes over.
static uint32_t GrShaderFlagsFromBlockFlags(uint32_t flags) {
    // Starts from nothing, so unlike the conversion above it sets neither 0x4 nor 0x8 when culling
    // is on. For example 0x61 becomes 0x2 | 0x80 | 0x100 = 0x182.
    uint32_t result = 0;
    if (flags & 0x1)
        result |= 0x2;
    if (flags & 0x20)
        result |= 0x80;
    if (flags & 0x40)
        result |= 0x100;
    if (flags & GR_MATERIAL_DISABLE_CULLING)
        result |= 0x10;
    if (flags & 0x4000)
        result |= 0x1000;
    return result;
}

// ---- Material objects ----

CIGrMaterial::~CIGrMaterial() {
    if (m_collage)
        m_collage->DecRef();
    if (m_shader)
        m_shader->DecRef();
}

uint32_t CIGrMaterial::Hash() const {
    // The sort order is left out on purpose of sharing: operator== ignores it for block materials,
    // and equal objects must have equal hashes. Other materials that differ only in sort order
    // share a hash and are told apart by the compare.
    return uint32_t(uintptr_t(m_collage)) ^ m_flags ^ uint32_t(uintptr_t(m_shader));
}

bool CIGrMaterial::operator==(const CIGrMaterial& other) const {
    // Collage and definition are already shared, so their addresses stand for their content. A
    // block material's sort order is only a placeholder until its header is read, so it must not
    // decide whether two of them are equal.
    return m_collage == other.m_collage && m_shader == other.m_shader && m_flags == other.m_flags &&
           (m_shader->IsBinary() || m_sortOrder == other.m_sortOrder);
}

// Builds the material on a collage and a shared definition (both taken over with one reference
// each); returns the shared material.
static CIGrMaterial* IGrMaterialShare(CIGrCollage* collage, CIGrShader* shader, uint32_t flags,
                                      uint32_t sortOrder) {
    auto* material = new CIGrMaterial;
    material->m_collage = collage;
    // If an equal material exists, the candidate's destructor returns both references. The collage
    // and definition survive that, because the found material holds the same two objects.
    collage->AddRef();
    material->m_shader = shader;
    shader->AddRef();
    material->m_flags = flags;
    material->m_sortOrder = sortOrder;
    // Layer, pass and program materials are complete at once; a block material waits for
    // IGrMaterialPrepare, which the queries below call when they need it.
    material->m_prepared = shader->IsBinary() ? 0 : 1;
    uint32_t table = shader->IsBinary() ? GR_TABLE_BLOCK_MATERIALS : GR_TABLE_MATERIALS;
    return GrMaterialShare(GrMaterialTable<CIGrMaterial>(table), material, material->Hash());
}

// Sort order and flags of a layer, pass or program material from its registered definition.
static CIGrMaterial* IGrMaterialFinish(CIGrCollage* collage, CIGrShader* shader, uint32_t flags,
                                       uint32_t sortOrder) {
    // Settles the sort order first, then the flags, and only then shares the material, because
    // both are part of what makes materials equal.
    ASSERT(sortOrder < GR_SORTS);
    bool translucent = (shader->m_flags & GR_SHADER_TRANSLUCENT) != 0;
    // The order flags come before translucency, so 0x200000 gives 13 whether or not the definition
    // is translucent. Without them a translucent material gets 11 and an opaque one 2.
    if (sortOrder == GR_SORT_DEFAULT) {
        sortOrder = (flags & 0x100000)   ? 12
                    : (flags & 0x200000) ? 13
                    : (flags & 0x400000) ? 14
                    : translucent        ? 11
                                         : 2;
    }
    // Orders 1 to 3 are for opaque materials, and 12 to 14 are open to both. A translucent
    // material asking for 2 is moved to 11, an opaque one asking for 11 is moved to 2; both are
    // logged and still created.
    if (translucent && sortOrder >= 1 && sortOrder <= 3) {
        LogMsg(2, "Sort order %u not valid for translucent material", sortOrder);
        sortOrder = 11;
    } else if (!translucent && !(sortOrder >= 1 && sortOrder <= 3) &&
               !(sortOrder >= 12 && sortOrder <= 14)) {
        LogMsg(2, "Sort order %u not valid for opaque material", sortOrder);
        sortOrder = 2;
    }
    // Cleared before sharing, so materials that differ only in flags without effect become one.
    if (!(shader->m_flags & GR_SHADER_ORDER_DEPENDENT))
        flags &= ~GR_MATERIAL_ORDER_FLAGS;
    return IGrMaterialShare(collage, shader, flags, sortOrder);
}

static HGrMaterial IGrMaterialMakeHandle(CIGrMaterial* material) {
    ASSERT(PropIsInteractive());
    return HandleCreate(material, "HGrMaterial", GR_MATERIAL_KEY);
}

// A handle that does not resolve to a material trips the assert; callers use the result without
// testing it.
CIGrMaterial* IGrMaterialFromHandle(HGrMaterial material) {
    auto* ptr = static_cast<CIGrMaterial*>(HandleGet(material, GR_MATERIAL_KEY));
    ASSERT_TEXT(ptr, "materialPtr");
    return ptr;
}

// ---- From layers ----

// The layer-flag rules; false (reported) when a layer breaks one.
static bool GrMaterialCheckLayerFlags(uint32_t layerCount, const uint32_t layerFlags[]) {
    bool anyDxtl = false;
    bool anyConstant = false;
    for (uint32_t layer = 0; layer < layerCount; ++layer) {
        uint32_t flags = layerFlags[layer];
        uint32_t opArg = flags & GR_TEXFLAG_OP_ARG_MASK;
        uint32_t argColor = flags & GR_TEXFLAG_ARG_COLOR_MASK;
        uint32_t argAlpha = flags & GR_TEXFLAG_ARG_ALPHA_MASK;
        if (!ASSERT_CHECK(!(flags & GR_TEXFLAG_TEXTURE_IDENTITY) || opArg) ||
            !ASSERT_CHECK(!opArg || argColor || argAlpha) ||
            !ASSERT_CHECK(!(argColor || argAlpha) || opArg) ||
            !ASSERT_CHECK(argColor != GR_TEXFLAG_ARG_COLOR_MASK) ||
            !ASSERT_CHECK(argAlpha != GR_TEXFLAG_ARG_ALPHA_MASK) ||
            !ASSERT_CHECK(!(flags & GR_TEXFLAG_DXTL) || !opArg))
            return false;
        anyDxtl |= (flags & GR_TEXFLAG_DXTL) != 0;
        anyConstant |= (flags & (GR_TEXFLAG_CONSTANT_COLOR | GR_TEXFLAG_CONSTANT_ALPHA)) != 0;
    }
    // This rule spans the whole material: DXTL in one layer excludes constant color or alpha in
    // every other layer, not just in its own.
    return ASSERT_CHECK_TEXT(!anyDxtl || !anyConstant, "!anyDxtl || !anyConstant");
}

// Expects arguments that are already checked, with 1 to GR_MATERIAL_MAX_LAYERS layers. The result
// carries one reference that the caller must release, as GrMaterialCreate does once it has the
// handle.
CIGrMaterial* IGrMaterialCreate(uint32_t layerCount, CIGrTexture* const texture[],
                                const uint32_t texOp[], const uint32_t layerFlags[],
                                const int32_t texArray[], const int32_t texTransform[],
                                uint32_t flags, uint32_t sortOrder) {
    ASSERT(layerCount && layerCount <= GR_MATERIAL_MAX_LAYERS);
    CIGrCollage* collage = IGrCollageShare(layerCount, texture);

    auto* data = new CIGrShaderData(CIGrShaderData::KIND_LAYERS);
    data->m_texOp.assign(texOp, texOp + layerCount);
    // Missing optional arrays count as zeros, so passing null and passing all zeros give the same
    // definition.
    data->m_texArray.assign(layerCount, 0);
    data->m_texTransform.assign(layerCount, 0);
    data->m_layerFlags.assign(layerCount, 0);
    if (texArray)
        data->m_texArray.assign(texArray, texArray + layerCount);
    if (texTransform)
        data->m_texTransform.assign(texTransform, texTransform + layerCount);
    if (layerFlags)
        data->m_layerFlags.assign(layerFlags, layerFlags + layerCount);
    // Normalizes each layer before hashing, so that settings without effect do not split equal
    // definitions. Layers do not depend on each other, so the direction of the loop does not
    // matter.
    for (uint32_t layer = layerCount; layer-- > 0;) {
        uint32_t& lf = data->m_layerFlags[layer];
        uint32_t op = data->m_texOp[layer];
        if (op != 1 && op != 2 && op != 4 && op != 5 && op != 7 && op != 8)
            lf &= ~GR_TEXFLAG_OPAQUE_ALPHA;
        // A negative texArray selects procedural coordinates. The projected flag is kept only for
        // those.
        if (data->m_texArray[layer] < 0)
            lf |= DDI_TEXFLAG_PROCEDURAL_3D;
        else
            lf &= ~GR_TEXFLAG_PROJECTED;
        // The index counts only with the transform flag. Two materials that pass 3 and 7 without
        // the flag both store -1 and share one definition.
        if (!(lf & GR_TEXFLAG_TRANSFORM))
            data->m_texTransform[layer] = -1;
    }

    auto* shader = new CIGrShaderLayers;
    shader->m_data = data;
    data->AddRef();
    // Masked before hashing, so the hash covers the same flag bits that operator== compares.
    shader->m_flags = GrShaderFlagsFromMaterialFlags(flags, sortOrder) & GR_SHADER_IDENTITY_MASK;
    uint32_t hash = GrHashStep(HASH_SEED, &shader->m_flags, sizeof(shader->m_flags));
    hash = GrHashVector(hash, data->m_texOp);
    hash = GrHashVector(hash, data->m_texArray);
    hash = GrHashVector(hash, data->m_texTransform);
    shader->m_hash = GrHashVector(hash, data->m_layerFlags);
    // From here on only the shared definition may be used; the new one and its data may be gone.
    CIGrShader* shared = IGrShaderShare(shader);

    CIGrMaterial* material = IGrMaterialFinish(collage, shared, flags, sortOrder);
    material->AddRef();
    return material;
}

HGrMaterial GrMaterialCreate(uint32_t layerCount, const HGrTexture texture[],
                             const uint32_t texOp[], const uint32_t layerFlags[],
                             const int32_t texArray[], const int32_t texTransform[], uint32_t flags,
                             uint32_t sortOrder) {
    // All checks come before the first object is created, so the early returns have nothing to
    // release.
    if (!ASSERT_CHECK(layerCount) || !ASSERT_CHECK(texture) || !ASSERT_CHECK(texOp) ||
        !ASSERT_CHECK(sortOrder < GR_SORTS) || !ASSERT_CHECK(layerCount <= GR_MATERIAL_MAX_LAYERS))
        return nullptr;

    // A later op-0 layer replaces everything below it.
    uint32_t first = 0;
    // Runs from the top layer down to layer 1. With ops 4, 1, LOAD, 2 it stops at layer 2, so
    // first is 2 and the lower two layers are dropped without their ops, textures or flags being
    // checked.
    for (uint32_t layer = layerCount; layer-- > 1;) {
        if (!ASSERT_CHECK_TEXT(texOp[layer] < GR_TEXOP_FIRST_EFFECT,
                               "texOp[layer] < GR_TEXOP_FIRST_EFFECT"))
            return nullptr;
        if (texOp[layer] == GR_TEXOP_LOAD) {
            first = layer;
            break;
        }
    }
    // The bottom layer is planned as well, so its op is held to the same bound.
    if (!ASSERT_CHECK_TEXT(texOp[first] < GR_TEXOP_FIRST_EFFECT,
                           "texOp[layer] < GR_TEXOP_FIRST_EFFECT"))
        return nullptr;
    // Every array is read from first on below, so layer 0 of the material is layer first of the
    // caller.
    uint32_t count = layerCount - first;

    std::vector<CIGrTexture*> textures(count);
    for (uint32_t layer = count; layer-- > 0;) {
        textures[layer] =
            static_cast<CIGrTexture*>(HandleGet(texture[first + layer], HandleKey("grtx")));
        if (!ASSERT_CHECK_TEXT(textures[layer], "texturePtr[layer]"))
            return nullptr;
    }
    if (layerFlags && !GrMaterialCheckLayerFlags(count, layerFlags + first))
        return nullptr;

    CIGrMaterial* material = IGrMaterialCreate(
        count, textures.data(), texOp + first, layerFlags ? layerFlags + first : nullptr,
        texArray ? texArray + first : nullptr, texTransform ? texTransform + first : nullptr, flags,
        sortOrder);
    HGrMaterial handle = IGrMaterialMakeHandle(material);
    // Releases the reference from IGrMaterialCreate, which kept the material alive until the
    // handle existed.
    material->DecRef();
    return handle;
}

// ---- From passes ----

HGrMaterial GrMaterialCreatePasses(uint32_t passCount, const uint32_t bufferOp[],
                                   const uint32_t stageCount[], uint32_t stageTotalCount,
                                   const uint32_t args[], const HGrTexture texture[],
                                   const uint32_t texColorOp[], const uint32_t texAlphaOp[],
                                   const uint32_t texFlags[], const int32_t texArray[],
                                   const int32_t texTransform[], uint32_t flags,
                                   uint32_t sortOrder) {
    if (!ASSERT_CHECK(passCount) || !ASSERT_CHECK(bufferOp) || !ASSERT_CHECK(stageCount) ||
        !ASSERT_CHECK(stageTotalCount) || !ASSERT_CHECK(texture) || !ASSERT_CHECK(texColorOp) ||
        !ASSERT_CHECK(texAlphaOp) || !ASSERT_CHECK(sortOrder < GR_SORTS))
        return nullptr;
    // The stage arrays are flat over all passes, so the counts per pass must add up to the total
    // or the loops below would read past their ends.
    uint32_t total = 0;
    for (uint32_t pass = 0; pass < passCount; ++pass)
        total += stageCount[pass];
    if (!ASSERT_CHECK(total == stageTotalCount) || !ASSERT_CHECK(args))
        return nullptr;
    for (uint32_t stage = 0; stage < stageTotalCount; ++stage) {
        if (!ASSERT_CHECK_TEXT(texColorOp[stage] < GR_TEXOPS, "texColorOp[stage] < GR_TEXOPS") ||
            !ASSERT_CHECK_TEXT(texAlphaOp[stage] < GR_TEXOPS, "texAlphaOp[stage] < GR_TEXOPS"))
            return nullptr;
    }

    // Stages with a texture number the collage in order of appearance.
    std::vector<CIGrTexture*> textures;
    // A stage without a texture is allowed and keeps -1. Textures A, none, B give layers 0, -1, 1
    // and a collage of A and B; a texture used twice gets two layers.
    std::vector<int32_t> stageLayer(stageTotalCount, -1);
    for (uint32_t stage = 0; stage < stageTotalCount; ++stage) {
        auto* ptr = static_cast<CIGrTexture*>(HandleGet(texture[stage], HandleKey("grtx")));
        if (ptr) {
            stageLayer[stage] = int32_t(textures.size());
            textures.push_back(ptr);
        }
    }

    auto* data = new CIGrShaderData(CIGrShaderData::KIND_PASSES);
    uint32_t stage = 0;
    for (uint32_t pass = 0; pass < passCount; ++pass) {
        // Collects the flags that pass from a stage to all later stages of the same pass and to
        // its terminator. It starts at 0 in each pass, so nothing crosses over to the next.
        uint32_t carried = 0;
        for (uint32_t s = 0; s < stageCount[pass]; ++s, ++stage) {
            // Cleared first, since the records are later hashed and compared as raw bytes.
            GrStageDef record = {};
            record.args = args[stage];
            record.colorOp = int32_t(texColorOp[stage]);
            record.alphaOp = int32_t(texAlphaOp[stage]);
            uint32_t tf = (texFlags ? texFlags[stage] : 0) | carried;
            record.texArray = texArray ? texArray[stage] : 0;
            if (record.texArray < 0)
                tf |= DDI_TEXFLAG_PROCEDURAL_3D;
            else
                tf &= ~GR_TEXFLAG_PROJECTED;
            // Op 23 in either channel is enough to set the bump flag, whether or not the caller
            // gave it.
            if (record.colorOp == 23 || record.alphaOp == 23)
                tf |= GR_TEXFLAG_BUMP;
            record.texFlags = tf;
            record.texLayer = stageLayer[stage];
            // Tests the merged flags, not the caller's, and stores -1 when the transform has no
            // effect.
            record.texTransform =
                (texTransform && (tf & GR_TEXFLAG_TRANSFORM)) ? texTransform[stage] : -1;
            record.pixelProgram = -1;
            record.vertexProgram = -1;
            // A new-pass or carry flag set on stage 1 therefore also shows up on stage 2 and on
            // the terminator, but not on stage 0.
            carried |= tf & (GR_TEXFLAG_NEW_PASS | GR_TEXFLAG_CARRY);
            data->m_stages.push_back(record);
        }
        // Folds ops 17 to 22 onto 1, 2, 4, 5, 7 and 8, while 0 to 16 and 23 stay as they are. As
        // this happens before hashing, buffer ops 17 and 1 give the same definition.
        static const uint32_t s_storedBufferOp[GR_TEXOPS] = {
            0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 1, 2, 4, 5, 7, 8, 23};
        uint32_t op =
            bufferOp[pass] < GR_TEXOPS ? s_storedBufferOp[bufferOp[pass]] : bufferOp[pass];
        // The terminator ends the pass and carries its buffer op as colorOp. Its alphaOp of
        // GR_TEXOPS is a value that the checks above refuse for real stages.
        data->m_stages.push_back({GR_STAGE_TERMINATOR_ARGS, int32_t(op), GR_TEXOPS, carried, -1,
                                  GR_STAGE_NO_TEXARRAY, GR_STAGE_NO_TEXARRAY, -1, -1});
        // Counts the terminator too, as GetPass expects.
        data->m_passRecords.push_back(stageCount[pass] + 1);
    }

    CIGrCollage* collage = IGrCollageShare(uint32_t(textures.size()), textures.data());
    auto* shader = new CIGrShaderPasses;
    shader->m_data = data;
    data->AddRef();
    shader->m_flags = GrShaderFlagsFromMaterialFlags(flags, sortOrder) & GR_SHADER_IDENTITY_MASK;
    uint32_t hash = GrHashStep(HASH_SEED, &shader->m_flags, sizeof(shader->m_flags));
    // The record counts are hashed as well, as they decide where one pass ends and the next
    // begins.
    hash = GrHashVector(hash, data->m_passRecords);
    shader->m_hash = GrHashVector(hash, data->m_stages);
    CIGrShader* shared = IGrShaderShare(shader);
    return IGrMaterialMakeHandle(IGrMaterialFinish(collage, shared, flags, sortOrder));
}

// ---- From programs ----

HGrMaterial GrMaterialCreateFromPrograms(uint32_t passCount,
                                         const HGrMaterialProgram pixelProgram[],
                                         const HGrMaterialProgram vertexProgram[],
                                         const uint32_t textureCount[], const HGrTexture texture[],
                                         const uint32_t texFlags[], const int32_t texArray[],
                                         const int32_t texTransform[], const uint32_t frameBlend[],
                                         uint32_t flags, uint32_t sortOrder) {
    if (!ASSERT_CHECK(passCount) || !ASSERT_CHECK(pixelProgram) || !ASSERT_CHECK(textureCount) ||
        !ASSERT_CHECK(frameBlend) || !ASSERT_CHECK(sortOrder < GR_SORTS))
        return nullptr;
    uint32_t total = 0;
    for (uint32_t pass = 0; pass < passCount; ++pass) {
        total += textureCount[pass];
        // The frame blend ends up as colorOp of the terminator, hence the wording of the check.
        if (!ASSERT_CHECK_TEXT(frameBlend[pass] < GR_TEXOPS, "stage->colorOp < GR_TEXOPS"))
            return nullptr;
    }
    if (total && !ASSERT_CHECK(texture))
        return nullptr;
    // Unlike in the passes variant, each texture must resolve, so a texture's position in the list
    // is also its layer.
    std::vector<CIGrTexture*> textures(total);
    for (uint32_t k = 0; k < total; ++k) {
        textures[k] = static_cast<CIGrTexture*>(HandleGet(texture[k], HandleKey("grtx")));
        if (!ASSERT_CHECK_TEXT(textures[k], "m_texture[layer]"))
            return nullptr;
    }
    std::vector<CIGrMaterialProgram*> pixel(passCount);
    std::vector<CIGrMaterialProgram*> vertex(passCount);
    for (uint32_t pass = 0; pass < passCount; ++pass) {
        pixel[pass] = static_cast<CIGrMaterialProgram*>(
            HandleGet(pixelProgram[pass], GR_MATERIAL_PROGRAM_KEY));
        // Every pass needs a pixel program. Vertex programs are optional, as a whole array or for
        // single passes, and one that does not resolve is treated as absent.
        if (!ASSERT_CHECK(pixel[pass]))
            return nullptr;
        if (vertexProgram)
            vertex[pass] = static_cast<CIGrMaterialProgram*>(
                HandleGet(vertexProgram[pass], GR_MATERIAL_PROGRAM_KEY));
    }

    auto* shader = new CIGrShaderPrograms;
    bool anyVertex = false;
    uint32_t k = 0;
    for (uint32_t pass = 0; pass < passCount; ++pass) {
        // k runs on across the passes, as the texture arrays are flat over the whole material.
        for (uint32_t t = 0; t < textureCount[pass]; ++t, ++k) {
            GrStageDef record = {};
            record.args = GR_STAGE_ARG_TEXTURE_COLOR | GR_STAGE_ARG_TEXTURE_ALPHA;
            record.colorOp = GR_TEXOP_LOAD;
            record.alphaOp = 16;
            record.texFlags = texFlags ? texFlags[k] : 0;
            record.texLayer = int32_t(k);
            record.texArray = texArray ? texArray[k] : 0;
            if (record.texArray < 0)
                record.texFlags |= DDI_TEXFLAG_PROCEDURAL_3D;
            record.texTransform =
                (texTransform && (record.texFlags & GR_TEXFLAG_TRANSFORM)) ? texTransform[k] : -1;
            record.pixelProgram = -1;
            record.vertexProgram = -1;
            shader->m_stages.push_back(record);
        }
        // The definition holds one reference per pass. They are taken before sharing, so dropping
        // a duplicate candidate returns exactly what was taken.
        pixel[pass]->AddRef();
        if (vertex[pass]) {
            vertex[pass]->AddRef();
            anyVertex = true;
        }
        // In program definitions the terminator also names the programs of the pass by id, with -1
        // for no vertex program.
        shader->m_stages.push_back({GR_STAGE_TERMINATOR_ARGS, int32_t(frameBlend[pass]), GR_TEXOPS,
                                    0, -1, GR_STAGE_NO_TEXARRAY, GR_STAGE_NO_TEXARRAY,
                                    int32_t(pixel[pass]->GetId()),
                                    vertex[pass] ? int32_t(vertex[pass]->GetId()) : -1});
    }
    shader->m_pixel = pixel;
    shader->m_vertex = vertex;
    shader->m_textureCount.assign(textureCount, textureCount + passCount);
    // The mask lets through all bits the conversion can set except 0x20000 and 0x80000, so
    // material flags 0x800000 and 0x1000000 do not change a program definition.
    shader->m_flags = (GrShaderFlagsFromMaterialFlags(flags, sortOrder) & 0x2381B9FE) | 0x10000000;
    if (anyVertex)
        shader->m_flags |= 0x20000000;
    uint32_t hash = HASH_SEED;
    for (const GrStageDef& record : shader->m_stages) {
        // Covers the record fields that operator== compares. Hashing whole records would add
        // nothing, since the other fields follow from these and from the counts and programs
        // hashed below.
        const int32_t fields[4] = {record.colorOp, int32_t(record.texFlags), record.texArray,
                                   record.texTransform};
        hash = GrHashStep(hash, fields, sizeof(fields));
    }
    hash = GrHashStep(hash, &shader->m_flags, sizeof(shader->m_flags));
    hash = GrHashVector(hash, shader->m_textureCount);
    hash = GrHashVector(hash, shader->m_pixel);
    shader->m_hash = GrHashVector(hash, shader->m_vertex);

    CIGrCollage* collage = IGrCollageShare(total, textures.data());
    CIGrShader* shared = IGrShaderShare(shader);
    return IGrMaterialMakeHandle(IGrMaterialFinish(collage, shared, flags, sortOrder));
}

// ---- From data blocks (the file side is GrMatFile.cpp) ----

HGrMaterial IGrMaterialCreateOnSource(CIGrMaterialSource* source, uint32_t textureCount,
                                      const HGrTexture texture[], uint32_t texTransformCount,
                                      const uint32_t texTransform[], uint32_t flags,
                                      bool prepareNow) {
    std::vector<CIGrTexture*> textures(textureCount);
    for (uint32_t index = 0; index < textureCount; ++index) {
        textures[index] = static_cast<CIGrTexture*>(HandleGet(texture[index], HandleKey("grtx")));
        if (!ASSERT_CHECK_TEXT(textures[index], "texturePtr[index]"))
            return nullptr;
    }
    CIGrCollage* collage = IGrCollageShare(textureCount, textures.data());
    CIGrShaderBlock* shader = IGrShaderBlockShare(source, texTransformCount, texTransform,
                                                  GrShaderFlagsFromBlockFlags(flags));
    // Until the header is read the material waits in sort group 2.
    CIGrMaterial* material = IGrMaterialShare(collage, shader, flags, 2);
    // The shared material may have been prepared by an earlier request, so the flag is tested even
    // when preparation is wanted now.
    if (prepareNow && !material->m_prepared)
        IGrMaterialPrepare(material);
    return IGrMaterialMakeHandle(material);
}

bool IGrMaterialCheckBlockFlags(uint32_t flags) {
    // The refused bits are 0x8, 0x10, 0x400, 0x8000, 0x10000, 0x100000, 0x200000 and 0x400000, all
    // of which GrShaderFlagsFromMaterialFlags acts on.
    return ASSERT_CHECK_TEXT(!(flags & GR_MATERIAL_BLOCK_INVALID_FLAGS),
                             "!(materialFlags & invalidFlags)");
}

CIGrShaderBlock* IGrShaderBlockShare(CIGrMaterialSource* source, uint32_t texTransformCount,
                                     const uint32_t texTransform[], uint32_t shaderFlags) {
    auto* shader = new CIGrShaderBlock;
    shader->m_data = source;
    // The definition's own reference on the source; the base destructor releases it through
    // m_data.
    source->AddRef();
    shader->m_flags = shaderFlags;
    if (texTransformCount)
        shader->m_texTransform.assign(texTransform, texTransform + texTransformCount);
    // The range is one past the highest index used: indices 0 and 3 give 4. An empty list leaves
    // it at its initial value.
    for (uint32_t index : shader->m_texTransform)
        shader->m_texTransformRange = std::max(shader->m_texTransformRange, index + 1);
    // Hashes the source's address itself, not the bytes it points to. The flags are not hashed, so
    // definitions that differ only in them share a hash and are separated by operator==.
    uintptr_t sourceKey = uintptr_t(source);
    uint32_t hash = GrHashStep(HASH_SEED, &sourceKey, sizeof(sourceKey));
    shader->m_hash = GrHashVector(hash, shader->m_texTransform);
    return static_cast<CIGrShaderBlock*>(IGrShaderShare(shader));
}

// ---- Queries ----

// Readiness is polled every frame, so it never waits for a material file: a material that waits
// for its textures is not ready before its header was read.
uint32_t IGrMaterialIsReady(CIGrMaterial* material) {
    if (!material->m_valid)
        return 0;
    // Without this flag the material counts as ready even while its textures are still loading or
    // its header is unread.
    if (!(material->m_flags & GR_MATERIAL_WAIT_TEXTURES))
        return 1;
    if (!material->m_prepared)
        return 0;
    CIGrCollage* collage = material->m_collage;
    // The result is kept on the collage, so all materials with the same textures profit from one
    // full pass over them.
    if (collage->m_allLoaded)
        return 1;
    for (CIGrTexture* texture : collage->m_texture) {
        if (!IGrTextureIsReady(texture))
            return 0;
    }
    // Set only after every texture was ready, and not cleared here, so later polls skip the loop.
    // A collage without textures gets here at once.
    collage->m_allLoaded = 1;
    return 1;
}

uint32_t GrMaterialIsReady(HGrMaterial material) {
    return IGrMaterialIsReady(IGrMaterialFromHandle(material));
}

void IGrMaterialGetDrawInfo(CIGrMaterial* material, uint32_t* shaderId, uint32_t* shaderFlags,
                            uint32_t* collageId, uint32_t* materialFlags, uint32_t* sortOrder) {
    // Preparation must come first, since the sort order of a block material is a placeholder until
    // then. Unlike the readiness query, this may have to read the material file.
    if (!material->m_prepared)
        IGrMaterialPrepare(material);
    ASSERT_TEXT(material->m_sortOrder != GR_SORT_DEFAULT, "m_sortOrder != GR_SORT_DEFAULT");
    ASSERT_TEXT(material->m_shader, "m_shader");
    // Each output is optional; pass null for values that are not needed.
    if (shaderId)
        *shaderId = material->m_shader->GetId();
    if (shaderFlags)
        *shaderFlags = material->m_shader->m_flags;
    if (collageId)
        *collageId = material->m_collage->GetId();
    if (materialFlags)
        *materialFlags = material->m_flags;
    if (sortOrder)
        *sortOrder = material->m_sortOrder;
}

uint32_t IGrMaterialGetTexArrayRange(CIGrMaterial* material) {
    if (!material->m_prepared)
        IGrMaterialPrepare(material);
    return material->m_shader->m_texArrayRange;
}

uint32_t IGrMaterialGetTexTransformRange(CIGrMaterial* material) {
    if (!material->m_prepared)
        IGrMaterialPrepare(material);
    return material->m_shader->m_texTransformRange;
}

// Prepares first, so the answer reflects the header that was read and not just the state at
// creation.
uint32_t IGrMaterialIsValid(CIGrMaterial* material) {
    if (!material->m_prepared)
        IGrMaterialPrepare(material);
    return material->m_valid;
}

void IGrMaterialMarkTexturesUsed(CIGrMaterial* material, uint32_t deviceId, uint32_t usage,
                                 float depth) {
    CIGrCollage* collage = material->m_collage;
    // Refreshes the ids first, so that the ids marked below are those of the current textures.
    collage->RefreshIds();
    // The definition decides which layers count for this usage.
    uint32_t mask = material->m_shader->GetTextureMask(usage);
    // The depth loses its fraction: 7.9 is passed on as 7.
    GrIdMarkUsed(deviceId, collage->Count(), collage->m_textureIds.data(), mask, int32_t(depth));
}

// The array belongs to the collage and must not be kept beyond it; its contents may change when
// ids are refreshed later.
void GrCollageGetTextureIds(uint32_t collageId, uint32_t* count, const uint32_t** ids) {
    auto* collage = static_cast<CIGrCollage*>(GrIdResolve(DDI_ID_COLLAGE, collageId));
    collage->RefreshIds();
    *count = collage->Count();
    *ids = collage->m_textureIds.data();
}

// Counts the distinct shared materials in both tables, so several handles to equal materials add
// only one.
uint32_t GrTestMaterialCount() {
    uint32_t count = 0;
    for (uint32_t table : {GR_TABLE_MATERIALS, GR_TABLE_BLOCK_MATERIALS}) {
        auto& materials = GrMaterialTable<CIGrMaterial>(table);
        for (CIGrMaterial* m = materials.Head(); m; m = materials.Next(m))
            ++count;
    }
    return count;
}

uint32_t GrTestShaderCount() {
    uint32_t count = 0;
    // One table per definition kind; asking for a table not used so far creates it empty.
    for (uint32_t kind = 0; kind < 4; ++kind) {
        auto& shaders = GrMaterialTable<CIGrShader>(kind);
        for (CIGrShader* s = shaders.Head(); s; s = shaders.Next(s))
            ++count;
    }
    return count;
}
