// engine/model/mdlcomposite/MdlCombineInt.h: the working set of one combine (MdlCombine.h), shared
// by its steps: gathering and writing (MdlCombine.cpp), materials (MdlCombineMtl.cpp), geosets and
// seams (MdlCombineGeoset.cpp) and the skeleton (MdlCombineSkel.cpp). It lives for one call.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/model/MdlLoad.h"
#include "engine/model/MdlTex.h"

namespace MdlCombine {

constexpr uint32_t MAX_TRANSFORM_IDS = 4;
constexpr uint32_t MAX_MTL_TEXTURES = 15;
constexpr uint32_t MAX_COMBO_VERTICES = 65535;
constexpr uint32_t NONE = 0xFFFFFFFFu;

// One distinct transform group of a ComboSet: its nodes sorted ascending.
struct GroupData {
    std::array<uint32_t, MAX_TRANSFORM_IDS> nodes{};
    uint32_t count = 0;
    uint32_t flags = 0;   // 0x1 used by vertices, 0x2 used by a cloth
    uint32_t number = NONE;
    std::vector<uint32_t> copies;   // CopyVertex indices, in output order
};
enum : uint32_t { GROUP_VERTICES = 0x1, GROUP_CLOTH = 0x2 };

// A run of piece vertices written together, or the one vertex of a seam copy.
struct CopyVertex {
    uint32_t piece;
    uint32_t first, count;
    uint32_t seam = NONE;   // the seam vertex whose command this copy leads
};

// One output vertex fed by one or more seam copies of the same ComboSet.
struct SeamCopyCmd {
    uint32_t combo, group;
    uint32_t first;               // CopyVertex
    std::vector<uint32_t> more;   // CopyVertex
};

struct SeamVertex {
    float position[3], normal[3];
    std::vector<uint32_t> cmds;                          // SeamCopyCmd indices
    std::vector<std::pair<uint32_t, uint32_t>> groups;   // {combo, group}
};

// A source geoset inside its ComboSet.
struct Piece {
    MdlGeoset geoset;
    std::vector<uint32_t> groupOf;   // piece group -> GroupData index
    std::vector<uint32_t> remap;     // piece vertex -> output vertex
};

struct ComboSet {
    enum : uint32_t { LAYERED_MTL = 0, BINARY_MTL = 1 };
    uint32_t mtlType = LAYERED_MTL;
    uint32_t track = 0;   // 0 none, else visibility track + 1
    uint32_t hash = 0;
    MdlLayeredMtl layered{};
    std::vector<MdlLayer> layers;
    MdlBinaryMtl binary{};
    std::vector<MdlBinaryTexRef> texRefs;
    std::vector<MdlBinaryConst> consts;   // names point into constNames
    std::vector<std::string> constNames;
    std::vector<MdlBinaryTexTransform> texTransforms;
    uint32_t texPathIndex[MAX_MTL_TEXTURES] = {};
    uint32_t mtlFileIndex = 0;
    uint32_t outMtl = NONE;

    std::vector<Piece> pieces;
    uint32_t fvf = 0, stride = 0;
    uint32_t vertexTotal = 0;
    uint32_t indexCounts[3] = {};
    std::vector<GroupData> groups;
    std::map<std::array<uint32_t, MAX_TRANSFORM_IDS + 1>, uint32_t> groupIndex;
    // Effect parts: cloth records of the sources; cloud records with their emitters (in each
    // cloud's order), obstacle planes, drags and types, as the files lay them out.
    std::vector<const uint8_t*> cloths;
    std::vector<uint8_t> clouds, emitters, planes, drags, types;
    std::vector<uint8_t> verts;
    uint32_t vertexCount = 0;
    std::vector<uint16_t> tris[3];
};

// One entry per node of the skeleton.
struct NodeEntry {
    uint32_t flags = 0;
    uint32_t use = 0;   // 0 unused, 1 used, 2 kept as an ancestor or for an action point
    uint32_t newNode = NONE;
    uint32_t transform = NONE;
    uint32_t actionPtCount = 0;
};

// Names gathered from every file, without duplicates (letter case ignored).
struct NameTable {
    std::vector<std::u16string> names;
    std::unordered_map<std::u16string, uint32_t> index;   // lower-cased name
    uint32_t Add(const std::u16string& name);
};

struct ComboTable {
    ModelSkeleton* skeleton = nullptr;
    ModelGeometry* dest = nullptr;
    const HGrTexture* blitTextures = nullptr;
    bool failed = false;   // the files broke a rule; the combine is abandoned

    std::vector<ComboSet> combos;
    std::unordered_map<uint32_t, std::vector<uint32_t>> comboHash;

    NameTable textures, materialFiles;
    int32_t slotPath[MODEL_NUM_TEX_BLITIDS];
    bool slotUsed[MODEL_NUM_TEX_BLITIDS] = {};
    uint32_t layeredCount = 0, layerCount = 0;
    uint32_t binaryCount = 0, texRefCount = 0, constCount = 0, texTransformCount = 0;

    std::vector<CopyVertex> copies;
    std::vector<SeamCopyCmd> seamCmds;
    std::vector<SeamVertex> seams;
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> seamIndex;

    std::vector<NodeEntry> nodes;
    uint32_t transformCount = 0;
    std::vector<uint32_t> emitterActPtMap;   // emitter (ComboSet order) -> action point

    ComboTable() {
        for (int32_t& slot : slotPath)
            slot = -1;
    }
    // Refuses the files: logs why (severity 2) and marks the combine failed.
    void Fail(const char* why);
};

// Materials: the ComboSet of a part (NONE when the part is dropped for a missing blit texture,
// or when the combine failed), the output tables, the texture animations still used.
uint32_t ComboFind(ComboTable& table, const ModelGeometry* source, uint32_t mtlIndex,
                   uint32_t track);
void ComboWriteMaterials(ComboTable& table);
void ComboTrimTexAnims(ComboTable& table);

// Geosets and seams, in the order the combine calls them.
void ComboRegisterGroups(ComboTable& table);
void ComboPlanCopies(ComboTable& table);
void ComboMergeSeamGroups(ComboTable& table);
void ComboNumberGroups(ComboTable& table);
void ComboCopyVertices(ComboTable& table);
void ComboCreateGeosets(ComboTable& table);
void ComboWriteCloths(ComboTable& table);
uint32_t RegisterList(ComboTable& table, ComboSet& combo, const uint8_t* nodes, uint32_t count,
                      uint32_t flags);
uint32_t ComboFindGroup(ComboSet& combo, const uint32_t* nodes, uint32_t count, uint32_t flags,
                        ComboTable& table);

// The skeleton.
void ComboMarkUsed(ComboTable& table, uint32_t node);
void ComboBuildSkeleton(ComboTable& table);

}   // namespace MdlCombine
