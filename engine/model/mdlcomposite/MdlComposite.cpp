// Composited models: one skeleton dressed in the geometry of several files. The model owns a
// private copy of the loaded skeleton (and of each lineage skeleton) that shares the parent's
// read-only sections and owns those the combine rewrites: nodes, link points, texture animations
// and deformer sets. Each rebuild resets the copies from their parents, combines the files into a
// new geometry of the model's own and builds the model again in place, keeping its handle, the
// children of link points that still exist and its partial play states.
#include "engine/model/mdlcomposite/MdlComposite.h"

#include <array>
#include <cstring>
#include <limits>
#include <vector>

#include "base/rtl/Assert.h"
#include "base/rtl/Bytes.h"
#include "base/rtl/FileId.h"
#include "base/rtl/Log.h"
#include "base/rtl/Mem.h"
#include "engine/gr/GrModel.h"
#include "engine/model/MdlModel.h"
#include "engine/model/mdlcomposite/MdlCombine.h"

namespace {

constexpr uint32_t DEFORMER_HEADER_BYTES = 16;
constexpr uint32_t COMPOSITE_RENDER_GROUP = 1;

// A deep copy of a skeleton's deformer sets {3 words, u32 n, n node numbers + 1}.
void CopyDeformerSets(const MdlRecords& from, MdlRecords* to) {
    to->Free();
    if (!from.count)
        return;
    auto bytesOf = [](const uint8_t* record) {
        return size_t(DEFORMER_HEADER_BYTES) + 4 * size_t(BytesGetLe32(record + 12));
    };
    size_t tableBytes = (size_t(from.count) * sizeof(uint8_t*) + 7) & ~size_t(7);
    size_t bytes = tableBytes;
    for (uint32_t i = 0; i < from.count; ++i)
        bytes += (bytesOf(from.records[i]) + 7) & ~size_t(7);
    auto* block = static_cast<uint8_t*>(MEMALLOC(bytes, 0));
    auto** table = reinterpret_cast<uint8_t**>(block);
    uint8_t* at = block + tableBytes;
    for (uint32_t i = 0; i < from.count; ++i) {
        size_t size = bytesOf(from.records[i]);
        memcpy(at, from.records[i], size);
        table[i] = at;
        at += (size + 7) & ~size_t(7);
    }
    to->count = from.count;
    to->records = table;
}

class CCompositeSkeleton : public ModelSkeleton {
public:
    explicit CCompositeSkeleton(ModelSkeleton* parent) : ModelSkeleton(parent->m_name) {
        m_parent = parent;
        MdlRetain(parent);
        const ModelSkeleton& p = *parent;
        m_skeletonFlags = p.m_skeletonFlags;
        m_wordA = p.m_wordA;
        m_wordB = p.m_wordB;
        m_wordC = p.m_wordC;
        for (uint32_t i = 0; i < 3; ++i)
            m_bounds[i] = p.m_bounds[i];
        m_seqCount = p.m_seqCount;
        m_sequences = p.m_sequences;
        m_seqEventCount = p.m_seqEventCount;
        m_seqEvents = p.m_seqEvents;
        m_soundEventCount = p.m_soundEventCount;
        m_soundFileEventCount = p.m_soundFileEventCount;
        m_soundBlock = p.m_soundBlock;
        m_modelEventCount = p.m_modelEventCount;
        m_modelEventBlock = p.m_modelEventBlock;
        m_attachLinkPoint = p.m_attachLinkPoint;
        m_linkScale = p.m_linkScale;
        m_impostorDistance = p.m_impostorDistance;
        // Shared with the parent, which outlives the copy: forgotten, never freed, by FreeData.
        m_soundNames = p.m_soundNames;
        m_secondNames = p.m_secondNames;
        m_lineageNames = p.m_lineageNames;
        m_visTracks = p.m_visTracks;
        m_colorTables = p.m_colorTables;
        m_scaleTables = p.m_scaleTables;
        m_scalarTables = p.m_scalarTables;
        m_byteTables = p.m_byteTables;
        m_vectorTables = p.m_vectorTables;
        Reset();
    }
    ~CCompositeSkeleton() override { FreeData(); }

    void FreeData() override {
        m_soundNames = {};
        m_secondNames = {};
        m_lineageNames = {};
        m_visTracks = {};
        m_colorTables = {};
        m_scaleTables = {};
        m_scalarTables = {};
        m_byteTables = {};
        m_vectorTables = {};
        ModelSkeleton::FreeData();
    }

    // The sections the combine rewrites, fresh from the parent. Node and texture animation keys
    // stay in the parent's blocks.
    void Reset() {
        const ModelSkeleton& p = *m_parent;
        m_nodeCount = p.m_nodeCount;
        m_nodeWord = p.m_nodeWord;
        m_nodes = p.m_nodes;
        m_actionPoints = p.m_actionPoints;
        m_texAnimCount = p.m_texAnimCount;
        m_texAnims = p.m_texAnims;
        CopyDeformerSets(p.m_deformerSets, &m_deformerSets);
    }
};

// The copy of a loaded skeleton and of its lineage; the copies of the lineage are held by it.
CCompositeSkeleton* CopySkeleton(ModelSkeleton* loaded) {
    ASSERT_TEXT(!loaded->m_parent, "!m_parent");
    auto* copy = new CCompositeSkeleton(loaded);
    copy->m_lineage.SetCount(loaded->m_lineage.Count());
    for (uint32_t i = 0; i < loaded->m_lineage.Count(); ++i) {
        ModelSkeleton* kin = loaded->m_lineage[i];
        ASSERT_TEXT(kin, "m_lineage[i]");
        ASSERT_TEXT(!kin->m_parent, "!m_lineage[i]->m_parent");
        if (kin == loaded) {
            copy->m_lineage[i] = copy;   // a skeleton of its own lineage holds no count on itself
            continue;
        }
        auto* kinCopy = new CCompositeSkeleton(kin);
        MdlRetain(kinCopy);
        copy->m_lineage[i] = kinCopy;
    }
    return copy;
}

void ResetSkeleton(ModelSkeleton* skeleton) {
    ASSERT_TEXT(skeleton->m_parent, "m_parent");
    static_cast<CCompositeSkeleton*>(skeleton)->Reset();
    for (ModelSkeleton* kin : skeleton->m_lineage) {
        ASSERT_TEXT(kin && kin->m_parent, "m_lineage[i]->m_parent");
        ASSERT_TEXT(!kin->m_parent->m_parent, "!parent->m_lineage[i]->m_parent");
        if (kin != skeleton)
            static_cast<CCompositeSkeleton*>(kin)->Reset();
    }
}

// Unlinks the children of a link point the rebuilt skeleton no longer has.
void ReleaseChildren(ModelInstance* model, MdlModelLinkPoint* point) {
    if (!point->children)
        return;
    while (point->children->Count())
        IModelUnlinkChild(model, point, (*point->children)[point->children->Count() - 1]);
    delete point->children;
    point->children = nullptr;
}

// Everything the build makes, so that it can run again.
void Unbuild(ModelInstance* model) {
    if (model->m_iOpaqueMtls)
        ModelMtlSetRelease(model->m_geom, model->m_iOpaqueMtls);
    if (model->m_iTranslucentMtls)
        ModelMtlSetRelease(model->m_geom, model->m_iTranslucentMtls);
    model->m_iOpaqueMtls = model->m_iTranslucentMtls = nullptr;
    HandleReleaseSafe(model->m_grModel);
    HandleReleaseSafe(model->m_grEffectModel);
    model->m_grModel = model->m_grEffectModel = nullptr;
    MdlReleaseEffectObjects(&model->m_effects);
    for (HGrLight light : model->m_lights)
        HandleReleaseSafe(light);
    model->m_lights.SetCount(0);
    for (MdlModelSound& sound : model->m_ambientSounds)
        HandleReleaseSafe(sound.sound);
    model->m_ambientSounds.SetCount(0);
    model->m_submodelMaterials.SetCount(0);
}

struct CPartialPlay {
    uint32_t id, flags;
    int32_t time;
    float weight;
};

}   // namespace

HModel ModelCreateComposite(const char16_t* skeletonFileName, const Vector3& position,
                            uint32_t options, const HGrTexture* blitTextures) {
    ASSERT_TEXT(skeletonFileName, "skelFileName");
    ModelSkeleton* loaded = nullptr;
    MdlLoad(skeletonFileName, nullptr, &loaded, nullptr);
    CCompositeSkeleton* skeleton = CopySkeleton(loaded);
    // The file comes by an id the server or the data name: a skeleton not made for compositing
    // serves as an invalid one would, and the model stays the placeholder.
    if (loaded->IsValid() && !(loaded->m_skeletonFlags & MODEL_SKELETON_FLAG_COMPOSITED)) {
        LogMsg(2, "Model: '%S' is not a composited skeleton", loaded->m_name);
        skeleton->m_seqCount = 0;
    }
    auto* geometry = new ModelGeometry(u"");
    return IModelCreateOver(geometry, skeleton, position, options | MODEL_OPTION_NO_IMPOSTOR,
                            blitTextures);
}

void ModelSetGeometryFiles(HModel handle, uint32_t count, const char16_t* const* fileNames,
                           uint32_t* classFlags) {
    ASSERT_TEXT(count, "geomCount");
    ASSERT_TEXT(fileNames, "geomFileNames");
    ModelInstance* model = IModelFromHandle(handle);
    if (!model)
        return;
    ModelSkeleton* skeleton = model->m_skel;
    ModelGeometry* geometry = model->m_geom;
    ASSERT_TEXT(
        (skeleton->m_skeletonFlags & MODEL_SKELETON_FLAG_COMPOSITED) || !skeleton->IsValid(),
        "(m_skel->m_skeletonFlags & MODEL_SKELETON_FLAG_COMPOSITED) || "
        "!m_skel->IsValid()");

    Unbuild(model);
    TArray<MdlModelLinkPoint> oldPoints = model->m_actionPoints;
    model->m_actionPoints.SetCount(0);
    std::vector<CPartialPlay> partials;
    for (const MdlPartialState& partial : model->m_partials) {
        bool seen = false;
        for (const CPartialPlay& play : partials)
            seen = seen || play.id == partial.sequence->id;
        if (!seen)
            partials.push_back({partial.sequence->id, partial.flags, partial.time, partial.weight});
    }
    model->m_partials.SetCount(0);
    // The rebuild replaces the skeletons' nodes: the pose pass gathers them afresh.
    model->m_posePlan.SetCount(0);
    model->m_posePlanSkeleton = nullptr;
    model->m_poseKeys.SetCount(0);

    ResetSkeleton(skeleton);
    geometry->FreeData();
    model->m_drawBits &= ~0x6u;
    if (model->m_drawBits & MODEL_DRAW_FADE_PENDING)
        model->m_flags &= ~MODEL_STATE_ANIMATED_ONCE_WITH_LIST;
    auto linkFlag = [model, geometry] {
        if (model->m_flags & MODEL_OPTION_NO_LINK_POINTS)
            geometry->m_geometryFlags |= MODEL_GEOMETRY_FLAG_NO_LINK_POINTS;
    };
    linkFlag();

    std::vector<ModelGeometry*> sources(count);
    bool usable = skeleton->IsValid();
    for (uint32_t i = 0; i < count; ++i) {
        MdlLoad(fileNames[i], &sources[i], nullptr, nullptr);
        MdlRetain(sources[i]);
        usable = usable && sources[i]->HasParts();
    }
    for (const ModelSkeleton* kin : skeleton->m_lineage)
        usable = usable && kin && kin->IsValid();
    std::vector<uint32_t> output(count, 0);
    if (usable && !MdlCombineGeometries(geometry, count, sources.data(), skeleton,
                                        model->m_blitTextures, output.data())) {
        // The files broke a rule: the model stays the placeholder until the next rebuild.
        ResetSkeleton(skeleton);
        geometry->FreeData();
        linkFlag();
        output.assign(count, 0);
    }
    if (classFlags)
        memcpy(classFlags, output.data(), 4 * size_t(count));
    for (ModelGeometry* source : sources)
        MdlRelease(source, false);

    IModelBuild(model);
    if (model->m_grModel)
        GrModelSetRenderGroup(model->m_grModel, COMPOSITE_RENDER_GROUP);
    if (model->m_grEffectModel)
        GrModelSetRenderGroup(model->m_grEffectModel, COMPOSITE_RENDER_GROUP);

    // Link points the skeleton still has keep their rows, and with them their children.
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<bool> taken(oldPoints.Count(), false);
    for (const MdlLinkPoint& point : skeleton->m_actionPoints) {
        MdlModelLinkPoint row = {{inf, inf, inf}, {0, 0, 0}, 1, point.id, nullptr};
        for (uint32_t i = 0; i < oldPoints.Count(); ++i) {
            if (!taken[i] && oldPoints[i].linkId == point.id) {
                taken[i] = true;
                row = oldPoints[i];
                row.shown = 1;
                oldPoints[i].children = nullptr;
                break;
            }
        }
        model->m_actionPoints.Add(row);
    }
    for (MdlModelLinkPoint& old : oldPoints)
        ReleaseChildren(model, &old);

    for (const CPartialPlay& play : partials) {
        ModelSeqPlayDeformers(handle, play.id, play.weight, play.flags);
        for (MdlPartialState& partial : model->m_partials) {
            if (partial.sequence->id == play.id)
                partial.time = play.time;
        }
    }
    model->m_visibilityMask = 0xFFFFFFFFu;
    model->m_flags |= MODEL_STATE_CHANGED;
    if (model->m_currentOpacity != 255)
        model->m_flags |= MODEL_STATE_OPACITY_CHANGED;
}

void ModelSetGeometryFileIds(HModel model, uint32_t count, const uint32_t* fileIds,
                             uint32_t* classFlags) {
    ASSERT_TEXT(count, "geomCount");
    ASSERT_TEXT(fileIds, "geomFileNames");
    std::vector<std::array<char16_t, 3>> paths(count);
    std::vector<const char16_t*> names(count);
    for (uint32_t i = 0; i < count; ++i) {
        BuildArchiveFilePath(fileIds[i], paths[i].data());
        names[i] = paths[i].data();
    }
    ModelSetGeometryFiles(model, count, names.data(), classFlags);
}
