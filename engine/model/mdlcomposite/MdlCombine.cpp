// Model combining: the geometries of several files over one skeleton become one geometry. The
// steps run in this order, each over every ComboSet (one per material and visibility track):
// 1. gather the files' parts into ComboSets (skipping files of another skeleton);
// 2. register the transform groups, plan the vertex copies and weld the seams, number the groups
//    (MdlCombineGeoset.cpp);
// 3. write the visibility lists, compact the skeleton (MdlCombineSkel.cpp), write the names and
//    the material tables (MdlCombineMtl.cpp), then the vertices and the geosets.
// Whatever the files break is found before the skeleton changes; the caller resets skeleton and
// destination after a refusal.
#include "engine/model/mdlcomposite/MdlCombine.h"

#include <algorithm>
#include <cstring>

#include "base/rtl/Assert.h"
#include "base/rtl/Bytes.h"
#include "base/rtl/Log.h"
#include "base/rtl/Mem.h"
#include "engine/gr/GrFvf.h"
#include "engine/model/MdlLoadInt.h"
#include "engine/model/mdlcomposite/MdlCombineInt.h"

namespace MdlCombine {

namespace {

// Collects the parts of several geometry files into one ComboTable and writes the combined
// geometry from it. Gather sorts clouds, cloths and geosets into ComboSets by material and
// visibility track, and the writers later walk the same sets in the same order, which keeps the
// numbers in visibility lists and emitters in step with the output. Any step can refuse through
// ComboTable::Fail, which only sets a flag; callers test it before going on. MdlCombineGeometries
// fixes the order, because later steps use the numbers that earlier ones leave in the table.
enum : uint32_t { VIS_GEOSET = 0, VIS_UNSUPPORTED = 1, VIS_CLOUD = 2, VIS_LINK = 3, VIS_CLOTH = 4 };
constexpr uint32_t LINK_POINT_VISIBILITY_NONE = 0;
constexpr size_t MAX_CLOUDS = 256;

// The visibility track value (track + 1, 0 none) of every geoset, cloud and cloth of a file;
// false refuses the file.
struct CTracks {
    std::vector<uint32_t> geosets, clouds, cloths;
};
// Turns the file's lists, which name parts per track, into a track per part. A part that no list
// names keeps 0, and one named by several lists keeps the last track.
bool ReadTracks(ComboTable& table, const ModelGeometry* source, CTracks* tracks) {
    tracks->geosets.assign(source->m_geosets.count, 0);
    tracks->clouds.assign(source->m_cloudCount, 0);
    tracks->cloths.assign(source->m_cloths.count, 0);
    for (uint32_t t = 0; t < source->m_visLists.count; ++t) {
        // A list is a count followed by pairs of kind and index, 8 bytes each, so entry 2 has its
        // kind at byte 20 and its index at byte 24.
        const uint8_t* list = source->m_visLists.records[t];
        uint32_t n = BytesGetLe32(list);
        for (uint32_t e = 0; e < n; ++e) {
            uint32_t kind = BytesGetLe32(list + 4 + 8 * size_t(e));
            uint32_t index = BytesGetLe32(list + 8 + 8 * size_t(e));
            std::vector<uint32_t>* parts = nullptr;
            switch (kind) {
                case VIS_GEOSET:
                    parts = &tracks->geosets;
                    break;
                case VIS_CLOUD:
                    parts = &tracks->clouds;
                    break;
                case VIS_CLOTH:
                    parts = &tracks->cloths;
                    break;
                // Link points belong to the skeleton, and WriteVisibilityLists lists them from
                // there. The continue goes on with the next entry of the list, not just out of the
                // switch.
                case VIS_LINK:
                    continue;
                case VIS_UNSUPPORTED:
                    table.Fail("unsupported visobject");
                    return false;
                default:
                    table.Fail("unknown visibility kind");
                    return false;
            }
            if (index >= parts->size()) {
                table.Fail("visibility list names a missing part");
                return false;
            }
            (*parts)[index] = t + 1;
        }
    }
    return true;
}

// A file's clouds, each with its emitters (ordinal 0 first), planes, drags and types.
void GatherClouds(ComboTable& table, const ModelGeometry* source, const CTracks& tracks) {
    // Running sums of the emitter counts at byte 80 of each cloud: counts 2, 0 and 3 give 0, 2, 2
    // and 5. Cloud c owns the range from entry c up to entry c + 1, which is empty for a cloud
    // without emitters.
    std::vector<uint32_t> firstEmitter(source->m_cloudCount + 1, 0);
    for (uint32_t c = 0; c < source->m_cloudCount; ++c)
        firstEmitter[c + 1] =
            firstEmitter[c] + BytesGetLe32(source->m_clouds + MDL_CLOUD_BYTES * c + 80);
    // The file's emitters are not grouped by cloud. The cloud and ordinal stored beside each one
    // give its place: with the sums above, ordinal 1 of cloud 2 goes to slot 3.
    std::vector<const uint8_t*> inCloudOrder(source->m_emitterCount);
    for (uint32_t i = 0; i < source->m_emitterCount; ++i)
        inCloudOrder[firstEmitter[source->m_emitterClouds[i]] + source->m_emitterOrdinals[i]] =
            source->m_emitters.Ptr() + MDL_EMITTER_BYTES * size_t(i);
    // Planes, drags and types lie in one run for the whole file, so this marks where the current
    // cloud's share begins.
    uint32_t obstacle = 0;
    for (uint32_t c = 0; c < source->m_cloudCount && !table.failed; ++c) {
        const uint8_t* cloud = source->m_clouds + MDL_CLOUD_BYTES * c;
        uint32_t obstacles = BytesGetLe32(cloud + 84);
        uint32_t index = ComboFind(table, source, BytesGetLe32(cloud + 8), tracks.clouds[c]);
        if (index != NONE) {
            ComboSet& combo = table.combos[index];
            auto append = [](std::vector<uint8_t>* to, const uint8_t* from, size_t bytes) {
                to->insert(to->end(), from, from + bytes);
            };
            append(&combo.clouds, cloud, MDL_CLOUD_BYTES);
            for (uint32_t e = firstEmitter[c]; e < firstEmitter[c + 1]; ++e)
                append(&combo.emitters, inCloudOrder[e], MDL_EMITTER_BYTES);
            append(&combo.planes, source->m_obPlanes + 16 * size_t(obstacle),
                   16 * size_t(obstacles));
            append(&combo.drags, source->m_obDrags + 4 * size_t(obstacle), 4 * size_t(obstacles));
            append(&combo.types, source->m_obTypes + 4 * size_t(obstacle), 4 * size_t(obstacles));
        }
        // Advances for a dropped cloud as well, or the clouds after it would take the wrong
        // obstacles.
        obstacle += obstacles;
    }
}

void Gather(ComboTable& table, uint32_t count, ModelGeometry* const* geomPtrs, uint32_t* output) {
    const ModelSkeleton* skeleton = table.skeleton;
    ModelGeometry* dest = table.dest;
    for (uint32_t i = 0; i < count && !table.failed; ++i) {
        const ModelGeometry* source = geomPtrs[i];
        // Cleared before any check, so a skipped or refused file reports 0. The loop ends at a
        // failure, and entries after that file are not written.
        output[i] = 0;
        // Files of another skeleton contribute nothing; the caller sees 0 for them.
        if (source->m_wordA != skeleton->m_wordA || source->m_wordB != skeleton->m_wordB)
            continue;
        if (source->m_lightCount || source->m_lightningCount || source->m_streakCount ||
            source->m_streakRecordCount) {
            table.Fail("lights, lightnings or streaks in a part");
            return;
        }
        CTracks tracks;
        if (!ReadTracks(table, source, &tracks))
            return;
        output[i] = source->m_classFlags;
        dest->m_classFlags |= source->m_classFlags;
        // Being a loose file is a property of the source, so the combined geometry does not take
        // that flag over.
        dest->m_geometryFlags |= source->m_geometryFlags & ~MODEL_GEOMETRY_FLAG_LOOSE_FILE;
        GatherClouds(table, source, tracks);
        for (uint32_t c = 0; c < source->m_cloths.count && !table.failed; ++c) {
            const uint8_t* cloth = source->m_cloths.records[c];
            uint32_t index = ComboFind(table, source, BytesGetLe32(cloth + 8), tracks.cloths[c]);
            if (index != NONE)
                table.combos[index].cloths.push_back(cloth);
        }
        for (uint32_t g = 0; g < source->m_geosets.count; ++g) {
            MdlGeoset geoset = MdlGetGeoset(source, g);
            uint32_t c = ComboFind(table, source, geoset.materialIndex, tracks.geosets[g]);
            // ComboFind can fail the whole combine, so the flag is tested first; NONE without a
            // failure only drops this geoset.
            if (table.failed)
                return;
            if (c == NONE)
                continue;
            ComboSet& combo = table.combos[c];
            // A set may already exist for a cloud or a cloth alone, so it is the first geoset, not
            // a new set, that decides the format. Later pieces must match it exactly and need no
            // check of their own.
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
            // Visibility values count from 1, so track 1 uses lists[0]; values beyond the
            // skeleton's tracks are ignored.
            const MdlLinkPoint& point = skeleton->m_actionPoints[i];
            if (point.id && point.visibility != LINK_POINT_VISIBILITY_NONE &&
                point.visibility <= trackCount)
                lists[point.visibility - 1].push_back({VIS_LINK, i});
        }
    }
    // Numbers the parts as the output will have them. A set makes one geoset out of all its
    // pieces, but its cloths and clouds stay separate.
    uint32_t geoset = 0, cloth = 0, cloud = 0;
    for (const ComboSet& combo : table.combos) {
        const uint32_t clouds = uint32_t(combo.clouds.size() / MDL_CLOUD_BYTES);
        if (combo.track && combo.track <= trackCount) {
            auto& list = lists[combo.track - 1];
            if (!combo.pieces.empty())
                list.push_back({VIS_GEOSET, geoset});
            for (uint32_t k = 0; k < combo.cloths.size(); ++k)
                list.push_back({VIS_CLOTH, cloth + k});
            for (uint32_t k = 0; k < clouds; ++k)
                list.push_back({VIS_CLOUD, cloud + k});
        }
        // The numbers advance for a set without a track too, because its parts still take places
        // in the output.
        geoset += combo.pieces.empty() ? 0 : 1;
        cloth += uint32_t(combo.cloths.size());
        cloud += clouds;
    }
    if (!trackCount)
        return;
    // The pointer table and all lists share one allocation, each rounded up to 8 bytes: a list of
    // two entries needs 4 + 16 = 20 bytes and takes 24. An empty list still takes 8 for its zero
    // count.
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
    // records is the start of the block, so the lists live and die with the pointer table.
    table.dest->m_visLists.count = trackCount;
    table.dest->m_visLists.records = pointers;
}

// The clouds of every ComboSet in one section, their emitters sorted by action point as the
// reader leaves a file's, each with its cloud and its ordinal in that cloud.
void WriteClouds(ComboTable& table) {
    ModelGeometry* dest = table.dest;
    std::vector<uint8_t> clouds, emitters, planes, drags, types;
    std::vector<uint8_t> emitterCloud;
    for (const ComboSet& combo : table.combos) {
        size_t first = clouds.size() / MDL_CLOUD_BYTES;
        clouds.insert(clouds.end(), combo.clouds.begin(), combo.clouds.end());
        // Only the clouds just appended are patched, and only in the output copy; those of earlier
        // sets already have their new numbers.
        for (size_t c = first; c < clouds.size() / MDL_CLOUD_BYTES; ++c) {
            uint8_t* cloud = clouds.data() + MDL_CLOUD_BYTES * c;
            int32_t node = int32_t(BytesGetLe32(cloud + 4));
            // Node 0 and negative values are kept; other nodes are replaced by the transform they
            // were given in the combined skeleton.
            if (node > 0)
                BytesPutLe32(cloud + 4, table.nodes[uint32_t(node)].transform);
            BytesPutLe32(cloud + 8, combo.outMtl);
            // Runs parallel to emitters: one cloud number for each emitter, in the order they are
            // appended below. The byte is wide enough because the caller has refused more than 256
            // clouds.
            for (uint32_t e = 0; e < BytesGetLe32(cloud + 80); ++e)
                emitterCloud.push_back(uint8_t(c));
        }
        emitters.insert(emitters.end(), combo.emitters.begin(), combo.emitters.end());
        planes.insert(planes.end(), combo.planes.begin(), combo.planes.end());
        drags.insert(drags.end(), combo.drags.begin(), combo.drags.end());
        types.insert(types.end(), combo.types.begin(), combo.types.end());
        ASSERT_TEXT(combo.planes.size() / 16 == combo.drags.size() / 4,
                    "combo.obPlanes.Count()==combo.obDrags.Count()");
        ASSERT_TEXT(combo.drags.size() == combo.types.size(),
                    "combo.obDrags.Count()==combo.obTypes.Count()");
    }
    const uint32_t emitterCount = uint32_t(emitters.size() / MDL_EMITTER_BYTES);
    // The map is matched to the emitters by position alone, so it must have been filled set by set
    // in this same order.
    ASSERT_TEXT(emitterCount == table.emitterActPtMap.size() && emitterCount == emitterCloud.size(),
                "j==emitterActPtMap.Count()");
    // Has to come before the sort, which uses this value as its key.
    for (uint32_t k = 0; k < emitterCount; ++k)
        BytesPutLe32(emitters.data() + MDL_EMITTER_BYTES * k + 16, table.emitterActPtMap[k]);
    if (clouds.empty())
        return;
    std::vector<uint32_t> order(emitterCount);
    for (uint32_t k = 0; k < emitterCount; ++k)
        order[k] = k;
    // The key is the low byte of the word just written. Emitters with the same action point keep
    // their order because the sort is stable.
    std::stable_sort(order.begin(), order.end(), [&emitters](uint32_t a, uint32_t b) {
        return emitters[MDL_EMITTER_BYTES * a + 16] < emitters[MDL_EMITTER_BYTES * b + 16];
    });
    dest->m_emitters.SetCount(uint32_t(emitters.size()));
    dest->m_emitterClouds.SetCount(emitterCount);
    dest->m_emitterOrdinals.SetCount(emitterCount);
    std::vector<uint32_t> ordinals(clouds.size() / MDL_CLOUD_BYTES, 0);
    for (uint32_t i = 0; i < emitterCount; ++i) {
        uint32_t k = order[i];
        memcpy(dest->m_emitters.Ptr() + MDL_EMITTER_BYTES * size_t(i),
               emitters.data() + MDL_EMITTER_BYTES * size_t(k), MDL_EMITTER_BYTES);
        dest->m_emitterClouds[i] = emitterCloud[k];
        // Ordinals are handed out in sorted order: if a cloud's two emitters have action points 5
        // and 2, the second one comes first and gets ordinal 0.
        dest->m_emitterOrdinals[i] = uint8_t(ordinals[emitterCloud[k]]++);
    }
    // The section holds clouds, emitters, planes, drags and types in that order, and the pointers
    // set below depend on it. Its emitters stay grouped by set; the sorted copy is m_emitters.
    std::vector<uint8_t> section = clouds;
    for (const std::vector<uint8_t>* part : {&emitters, &planes, &drags, &types})
        section.insert(section.end(), part->begin(), part->end());
    dest->m_cloudSection.SetCount(uint32_t(section.size()));
    memcpy(dest->m_cloudSection.Ptr(), section.data(), section.size());
    // Taken after SetCount, since the geometry keeps pointers into this buffer and resizing it
    // later could leave them dangling.
    uint8_t* at = dest->m_cloudSection.Ptr();
    dest->m_cloudCount = uint32_t(clouds.size() / MDL_CLOUD_BYTES);
    dest->m_emitterCount = emitterCount;
    dest->m_obstacleCount = uint32_t(drags.size() / 4);
    dest->m_clouds = at;
    dest->m_obPlanes = at + clouds.size() + emitters.size();
    dest->m_obDrags = dest->m_obPlanes + planes.size();
    dest->m_obTypes = dest->m_obDrags + drags.size();
}

}   // namespace

// Logs the first reason only, so one bad file does not fill the log with the failures that follow
// from it. It does not leave the caller, which has to return or test the flag itself.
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
    // The combined geometry takes on the two words that Gather compares to tell which files belong
    // to this skeleton.
    dest->m_wordA = skeleton->m_wordA;
    dest->m_wordB = skeleton->m_wordB;

    Gather(table, count, geomPtrs, output);
    // Emitters name their cloud in a byte.
    size_t clouds = 0;
    for (const ComboSet& combo : table.combos)
        clouds += combo.clouds.size() / MDL_CLOUD_BYTES;
    // Clouds 0 to 255 fit the byte; cloud 256 would be stored as 0 and its emitters would join the
    // first cloud.
    if (clouds > MAX_CLOUDS)
        table.Fail("more than 256 clouds");
    // One entry per node of the skeleton, all in their default state, ready before the groups are
    // registered.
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
    // Runs before ComboBuildSkeleton, so it takes the link points and tracks as they stand in the
    // skeleton at this point.
    WriteVisibilityLists(table);
    ComboBuildSkeleton(table);
    // By now the visibility lists are already in the destination, so a refusal here relies on the
    // caller's reset.
    if (table.failed)
        return false;
    ComboWriteMaterials(table);
    ComboTrimTexAnims(table);
    ComboCopyVertices(table);
    ComboCreateGeosets(table);
    // Needs each node's transform, each set's output material and the emitters' action points, so
    // it cannot move ahead of the steps that fill them.
    WriteClouds(table);
    ComboWriteCloths(table);
    ASSERT_TEXT(!dest->m_lightningCount, "!m_lightningSystemCount");
    dest->m_nodeRefCount = table.transformCount;
    return true;
}
