// Model combining: the geometries of several files over one skeleton become one geometry. The
// steps run in this order, each over every ComboSet (one per material and visibility track):
// 1. gather the files' parts into ComboSets (skipping files of another skeleton);
// 2. register the transform groups, plan the vertex copies and weld the seams, number the groups
//    (MdlCombineGeoset.cpp);
// 3. write the visibility lists, compact the skeleton (MdlCombineSkel.cpp), write the names and
//    the material tables (MdlCombineMtl.cpp), then the vertices and the geosets.
// Whatever the files break is found before step 3 changes the skeleton or the destination.
#include "engine/model/mdlcomposite/MdlCombine.h"

#include <cstring>

#include "base/rtl/Assert.h"
#include "base/rtl/Bytes.h"
#include "base/rtl/Log.h"
#include "base/rtl/Mem.h"
#include "engine/gr/GrFvf.h"
#include "engine/model/mdlcomposite/MdlCombineInt.h"

namespace MdlCombine {

namespace {

enum : uint32_t { VIS_GEOSET = 0, VIS_UNSUPPORTED = 1, VIS_CLOUD = 2, VIS_LINK = 3, VIS_CLOTH = 4 };
constexpr uint32_t LINK_POINT_VISIBILITY_NONE = 0;

// The visibility track value (track + 1, 0 none) of every geoset of a file; false refuses it.
bool ReadTracks(ComboTable& table, const ModelGeometry* source, std::vector<uint32_t>* geosets) {
    geosets->assign(source->m_geosets.count, 0);
    for (uint32_t t = 0; t < source->m_visLists.count; ++t) {
        const uint8_t* list = source->m_visLists.records[t];
        uint32_t n = BytesGetLe32(list);
        for (uint32_t e = 0; e < n; ++e) {
            uint32_t kind = BytesGetLe32(list + 4 + 8 * size_t(e));
            uint32_t index = BytesGetLe32(list + 8 + 8 * size_t(e));
            switch (kind) {
                case VIS_GEOSET:
                    if (index >= source->m_geosets.count) {
                        table.Fail("visibility list names a missing geoset");
                        return false;
                    }
                    (*geosets)[index] = t + 1;
                    break;
                case VIS_LINK:
                    break;
                case VIS_UNSUPPORTED:
                    table.Fail("unsupported visobject");
                    return false;
                case VIS_CLOUD:
                case VIS_CLOTH:
                    // Clouds and cloths are not combined: a list naming one is refused below.
                    table.Fail("visibility list names an effect part");
                    return false;
                default:
                    table.Fail("unknown visibility kind");
                    return false;
            }
        }
    }
    return true;
}

void Gather(ComboTable& table, uint32_t count, ModelGeometry* const* geomPtrs, uint32_t* output) {
    const ModelSkeleton* skeleton = table.skeleton;
    ModelGeometry* dest = table.dest;
    for (uint32_t i = 0; i < count && !table.failed; ++i) {
        const ModelGeometry* source = geomPtrs[i];
        output[i] = 0;
        // Files of another skeleton contribute nothing; the caller sees 0 for them.
        if (source->m_wordA != skeleton->m_wordA || source->m_wordB != skeleton->m_wordB)
            continue;
        if (source->m_lightCount || source->m_lightningCount || source->m_streakCount ||
            source->m_streakRecordCount) {
            table.Fail("lights, lightnings or streaks in a part");
            return;
        }
        if (source->m_cloudCount || source->m_cloths.count) {
            table.Fail("clouds or cloths in a part");
            return;
        }
        std::vector<uint32_t> tracks;
        if (!ReadTracks(table, source, &tracks))
            return;
        output[i] = source->m_classFlags;
        dest->m_classFlags |= source->m_classFlags;
        dest->m_geometryFlags |= source->m_geometryFlags & ~MODEL_GEOMETRY_FLAG_LOOSE_FILE;
        for (uint32_t g = 0; g < source->m_geosets.count; ++g) {
            MdlGeoset geoset = MdlGetGeoset(source, g);
            uint32_t c = ComboFind(table, source, geoset.materialIndex, tracks[g]);
            if (table.failed)
                return;
            if (c == NONE)
                continue;
            ComboSet& combo = table.combos[c];
            if (combo.pieces.empty()) {
                uint32_t fvf = geoset.grFvf;
                if (!(fvf & GR_FVF_POSITION) || !(fvf & GR_FVF_GROUP) || !(fvf & GR_FVF_NORMAL) ||
                    (fvf & GR_FVF_DIFFUSE)) {
                    table.Fail("geoset format the combine cannot weld");
                    return;
                }
                combo.fvf = fvf;
                combo.stride = GrFvfVertexSize(fvf);
            } else if (combo.fvf != geoset.grFvf) {
                table.Fail("geosets of one material with different formats");
                return;
            }
            // Index lists are 16 bits: a piece that would take the set past them is left out.
            if (geoset.vertexCount > MAX_COMBO_VERTICES - combo.vertexTotal) {
                LogMsg(2, "Model: combined geoset full, a piece of '%S' left out", source->m_name);
                continue;
            }
            combo.pieces.push_back({geoset, {}, {}});
            combo.vertexTotal += geoset.vertexCount;
            for (uint32_t level = 0; level < 3; ++level)
                combo.indexCounts[level] += geoset.indexCounts[level];
        }
    }
}

// One list per visibility track of the skeleton: link points, then the combined geosets.
void WriteVisibilityLists(ComboTable& table) {
    const ModelSkeleton* skeleton = table.skeleton;
    const uint32_t trackCount = skeleton->m_visTracks.count;
    std::vector<std::vector<std::pair<uint32_t, uint32_t>>> lists(trackCount);
    if (!(table.dest->m_geometryFlags & MODEL_GEOMETRY_FLAG_NO_LINK_POINTS)) {
        for (uint32_t i = 0; i < skeleton->m_actionPoints.Count(); ++i) {
            const MdlLinkPoint& point = skeleton->m_actionPoints[i];
            if (point.id && point.visibility != LINK_POINT_VISIBILITY_NONE &&
                point.visibility <= trackCount)
                lists[point.visibility - 1].push_back({VIS_LINK, i});
        }
    }
    uint32_t geoset = 0;
    for (const ComboSet& combo : table.combos) {
        if (combo.pieces.empty())
            continue;
        if (combo.track && combo.track <= trackCount)
            lists[combo.track - 1].push_back({VIS_GEOSET, geoset});
        ++geoset;
    }
    if (!trackCount)
        return;
    size_t tableBytes = (size_t(trackCount) * sizeof(uint8_t*) + 7) & ~size_t(7);
    size_t bytes = tableBytes;
    for (const auto& list : lists)
        bytes += (4 + 8 * list.size() + 7) & ~size_t(7);
    auto* block = static_cast<uint8_t*>(MEMALLOC(bytes, 0));
    auto** pointers = reinterpret_cast<uint8_t**>(block);
    uint8_t* to = block + tableBytes;
    for (uint32_t t = 0; t < trackCount; ++t) {
        pointers[t] = to;
        BytesPutLe32(to, uint32_t(lists[t].size()));
        for (size_t e = 0; e < lists[t].size(); ++e) {
            BytesPutLe32(to + 4 + 8 * e, lists[t][e].first);
            BytesPutLe32(to + 8 + 8 * e, lists[t][e].second);
        }
        to += (4 + 8 * lists[t].size() + 7) & ~size_t(7);
    }
    table.dest->m_visLists.count = trackCount;
    table.dest->m_visLists.records = pointers;
}

}   // namespace

void ComboTable::Fail(const char* why) {
    if (!failed)
        LogMsg(2, "Model: cannot combine over '%S': %s", skeleton->m_name, why);
    failed = true;
}

}   // namespace MdlCombine

bool MdlCombineGeometries(ModelGeometry* dest, uint32_t count, ModelGeometry* const* geomPtrs,
                          ModelSkeleton* skeleton, const HGrTexture* blitTextures,
                          uint32_t* output) {
    using namespace MdlCombine;
    ASSERT_TEXT(skeleton->m_skeletonFlags & MODEL_SKELETON_FLAG_COMPOSITED,
                "m_skeletonFlags & MODEL_SKELETON_FLAG_COMPOSITED");
    ComboTable table;
    table.skeleton = skeleton;
    table.dest = dest;
    table.blitTextures = blitTextures;
    dest->m_wordA = skeleton->m_wordA;
    dest->m_wordB = skeleton->m_wordB;

    Gather(table, count, geomPtrs, output);
    table.nodes.assign(skeleton->m_nodeCount, NodeEntry{});
    if (!table.failed)
        ComboRegisterGroups(table);
    if (!table.failed)
        ComboPlanCopies(table);
    if (!table.failed)
        ComboMergeSeamGroups(table);
    if (table.failed)
        return false;
    ComboNumberGroups(table);
    WriteVisibilityLists(table);
    ComboBuildSkeleton(table);
    if (table.failed)
        return false;
    ComboWriteMaterials(table);
    ComboTrimTexAnims(table);
    ComboCopyVertices(table);
    ComboCreateGeosets(table);
    ASSERT_TEXT(!dest->m_cloths.count, "!m_clothCount");
    ASSERT_TEXT(!dest->m_lightningCount, "!m_lightningSystemCount");
    dest->m_nodeRefCount = table.transformCount;
    return true;
}
