// Renderer debug modes: the debug object a device holds in modes 2 to 5 (solid-colour materials
// that stand in for every item's, and the forced colour clear), and the back end's own display
// of mode 1.
#include <vector>

#include "base/rtl/Assert.h"
#include "engine/gr/GrDevInt.h"
#include "engine/gr/GrMatInt.h"
#include "engine/gr/GrShape.h"
#include "engine/gr/GrTexInt.h"

// Material flags the first and second material of a debug pair are made with; the item's
// GR_MATERIAL_DISABLE_CULLING picks the second.
constexpr uint32_t GR_DEBUG_PAIR_FLAGS[2] = {0x100, 0x180};
constexpr uint32_t GR_DEBUG_MATERIAL_PAIR_BITS = 0xE0000;   // items of the six-entry third pair

namespace {

struct CIGrDebugEntry {
    CIGrMaterial* m_material = nullptr;   // one reference
    uint32_t m_collageId = 0;
    uint32_t m_definitionId = 0;
    uint32_t m_definitionFlags = 0;
    uint32_t m_materialFlags = 0;
};

class CIGrDebug : public CRefObject {
public:
    ~CIGrDebug() override {
        for (CIGrDebugEntry& entry : m_entries) {
            if (entry.m_material)
                entry.m_material->DecRef();
        }
    }

    // The entry a material's flags take; asserts it has its material.
    const CIGrDebugEntry& Choose(uint32_t definitionFlags, uint32_t materialFlags) const {
        uint32_t second = (materialFlags & GR_MATERIAL_DISABLE_CULLING) ? 1 : 0;
        uint32_t pair = 0;
        if (m_entries.size() == 6) {
            if (materialFlags & GR_DEBUG_MATERIAL_PAIR_BITS)
                pair = 2;
            else if (definitionFlags & GR_SHADER_TRANSLUCENT)
                pair = 1;
        }
        const CIGrDebugEntry& entry = m_entries[2 * pair + second];
        ASSERT_TEXT(entry.m_material, "m_material");
        return entry;
    }

    uint32_t m_forceClear = 0;
    std::vector<CIGrDebugEntry> m_entries;
};

// One material's layers: texture indices into the mode's textures, ops and layer flags.
struct CIGrDebugMaterial {
    uint32_t layers;
    uint32_t texture[2];
    uint32_t op[2];
    uint32_t flags[2];
};

struct CIGrDebugMode {
    uint32_t forceClear;
    std::vector<uint32_t> colors;   // 0xRRGGBB, one opaque texture each
    std::vector<CIGrDebugMaterial> materials;
};

}   // namespace

static CIGrDebugMode IGrDebugModeOf(uint32_t mode) {
    // Layer flags: 34 takes the diffuse colour by modulation; 0x400000 starts a new pass.
    const CIGrDebugMaterial flat = {1, {0, 0}, {3, 0}, {0, 0}};
    const CIGrDebugMaterial twice = {2, {0, 0}, {3, 3}, {0, GR_TEXFLAG_NEW_PASS}};
    const CIGrDebugMaterial lit = {2, {0, 1}, {0, 0}, {34, GR_TEXFLAG_NEW_PASS}};
    switch (mode) {
        case 2:
            return {1, {0x202020}, {flat, flat}};
        case 3:
            return {1, {0x202020}, {twice, twice}};
        case 4:
            return {0, {0xE0E0FF, 0x303040}, {lit, lit}};
        case 5: {
            CIGrDebugMode six = {
                0, {0xE0E0E0, 0x00A0FF, 0xFF0000, 0xFF0000, 0xE000E0, 0xE000E0}, {}};
            for (uint32_t k = 0; k < 6; ++k)
                six.materials.push_back({1, {k, 0}, {0, 0}, {34, 0}});
            return six;
        }
        default:
            ASSERT_NO_CASE(mode);
    }
}

static CIGrDebug* IGrDebugCreate(uint32_t mode) {
    CIGrDebugMode spec = IGrDebugModeOf(mode);
    auto* debug = new CIGrDebug;
    debug->m_forceClear = spec.forceClear;
    std::vector<HGrTexture> textures;
    for (uint32_t color : spec.colors) {
        uint32_t argb = 0xFF000000 | color;
        textures.push_back(GrTextureCreateSolid(&argb));
    }
    for (size_t m = 0; m < spec.materials.size(); ++m) {
        const CIGrDebugMaterial& layers = spec.materials[m];
        CIGrTexture* texture[2] = {};
        for (uint32_t layer = 0; layer < layers.layers; ++layer)
            texture[layer] = IGrTextureFromHandle(textures[layers.texture[layer]]);
        CIGrDebugEntry entry;
        entry.m_material =
            IGrMaterialCreate(layers.layers, texture, layers.op, layers.flags, nullptr, nullptr,
                              GR_DEBUG_PAIR_FLAGS[m % 2], GR_SORT_DEFAULT);
        ASSERT_TEXT(entry.m_material, "material");
        IGrMaterialGetDrawInfo(entry.m_material, &entry.m_definitionId, &entry.m_definitionFlags,
                               &entry.m_collageId, &entry.m_materialFlags, nullptr);
        debug->m_entries.push_back(entry);
    }
    // The materials' collages hold the textures now.
    for (HGrTexture texture : textures)
        HandleRelease(texture);
    return debug;
}

void GrDeviceSetDebugMode(HGrDevice device, uint32_t debugMode) {
    if (!ASSERT_CHECK_TEXT(debugMode < GR_DEBUGS, "debugMode < GR_DEBUGS"))
        return;
    CGrDevice* ptr = IGrDeviceResolve(device);
    ASSERT(ptr);
    if (ptr->m_debug) {
        ptr->m_debug->DecRef();
        ptr->m_debug = nullptr;
    }
    CIGrDebug* debug = debugMode >= 2 ? IGrDebugCreate(debugMode) : nullptr;
    // Mode 1 is the back end's alone; every other mode turns its display off. The record goes to
    // the device whose mode changes, whichever device is current.
    DdiCmdPerfDisplay record = {};
    record.on = debugMode == 1 ? 1 : 0;
    ptr->AppendRecord(GR_QUEUE_PREPARE, DDI_CMD_PERF_DISPLAY, record);
    if (debug)
        debug->AddRef();
    ptr->m_debug = debug;
    ptr->m_debugMode = debugMode;
}

uint32_t GrDeviceGetDebugMode(HGrDevice device) {
    CGrDevice* ptr = IGrDeviceResolve(device);
    return ptr ? ptr->m_debugMode : 0;
}

void IGrDebugAdjustClear(CRefObject* debug, uint32_t* flags, uint32_t* color) {
    if (!debug || !static_cast<CIGrDebug*>(debug)->m_forceClear)
        return;
    *flags |= GR_CLEAR_COLOR;
    *color = GR_DEBUG_CLEAR_COLOR;
}

bool IGrDebugLightsAll(const CRefObject* debug) {
    return debug != nullptr;
}

void IGrDebugChooseMaterial(CRefObject* debug, uint32_t* definitionId, uint32_t* definitionFlags,
                            uint32_t* collageId, uint32_t* materialFlags) {
    ASSERT(debug);
    const CIGrDebugEntry& entry =
        static_cast<CIGrDebug*>(debug)->Choose(*definitionFlags, *materialFlags);
    *definitionId = entry.m_definitionId;
    *definitionFlags = entry.m_definitionFlags;
    *collageId = entry.m_collageId;
    *materialFlags = entry.m_materialFlags;
}
