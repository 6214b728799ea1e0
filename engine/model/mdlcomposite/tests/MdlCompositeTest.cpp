// Composited models: one skeleton file dressed in several geometry files, written to a scratch
// folder; the combined geometry (materials, seams, groups), the compacted skeleton, the rebuild
// in place, and the files the combine refuses.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "base/rtl/Bytes.h"
#include "base/rtl/FileId.h"
#include "engine/gr/GrFvf.h"
#include "engine/model/mdlcomposite/MdlComposite.h"
#include "engine/model/tests/MdlModelFixture.h"
#include "tools/model/ModelComposite.h"

namespace {

constexpr uint32_t NO_TRACK = 0xFFFFFFFFu;

// A composited skeleton of nodes naming their parents (-1 for a root), with visTracks tracks.
MdwModel Skeleton(const std::vector<int>& parents, uint32_t visTracks = 0,
                  std::vector<MdwLinkPoint> linkPoints = {}) {
    MdwModel m;
    m.hasGeometry = false;
    m.skeleton.bits = 0x1;
    m.skeleton.nodes.assign(parents.size(), MdwNode{});
    for (size_t n = 0; n < parents.size(); ++n)
        m.skeleton.nodes[n].flags = uint32_t(parents[n] + 1);
    m.skeleton.visTracks.assign(visTracks, MdwVisTrack{});
    m.skeleton.linkPoints = std::move(linkPoints);
    return m;
}

// A part: one triangle in one layered material over one texture, every vertex in the group of
// `nodes`; vertex 0 carries the seam key seam (0 none). On track `track` of its visibility lists.
MdwModel Part(const std::u16string& texture, std::vector<uint32_t> nodes = {0},
              uint32_t track = NO_TRACK, uint32_t seam = 0, float shift = 0, float uvShift = 0) {
    MdwModel m;
    m.hasSkeleton = false;
    m.textureNames = {texture};
    MdwLayeredMtl mtl;
    mtl.layers.push_back(MdwLayer{});
    m.geometry.layeredMtls.push_back(mtl);
    MdwGeoset g;
    g.positions = {shift, 0, 0, 10, 0, 0, 0, 0, -10};
    g.normals = {shift ? 1.0f : 0.0f, 0, shift ? 0.0f : -1.0f, 0, 0, -1, 0, 0, -1};
    g.texCoords = {{uvShift, 0, 1, 0, 0, 1}};
    g.indices[0] = {0, 1, 2};
    g.groupNodes = {std::move(nodes)};
    g.forceGroup = true;
    if (seam)
        g.seams.push_back({0, seam, 0});
    m.geometry.geosets.push_back(g);
    if (track != NO_TRACK) {
        m.geometry.visLists.resize(track + 1);
        m.geometry.visLists[track].push_back({0, 0});
    }
    return m;
}

class MdlCompositeTest : public MdlModelTest {
protected:
    // A composited model over the skeleton, rebuilt from the parts; the parts' class flags.
    HModel Compose(const MdwModel& skeleton, const std::vector<MdwModel>& parts,
                   uint32_t options = 0, std::vector<uint32_t>* flags = nullptr) {
        HModel model = Create(skeleton, options);
        Rebuild(model, parts, flags);
        return model;
    }
    HModel Create(const MdwModel& skeleton, uint32_t options = 0) {
        std::string name = "skel" + std::to_string(m_files++) + ".mdl";
        return Keep(ModelCreateComposite(Loose(name.c_str(), skeleton).c_str(), {0, 0, 0}, options,
                                         nullptr));
    }
    void Rebuild(HModel model, const std::vector<MdwModel>& parts,
                 std::vector<uint32_t>* flags = nullptr) {
        std::vector<std::u16string> paths;
        for (size_t i = 0; i < parts.size(); ++i)
            paths.push_back(Loose(("part" + std::to_string(m_files++) + ".mdl").c_str(), parts[i]));
        std::vector<const char16_t*> names;
        for (const std::u16string& path : paths)
            names.push_back(path.c_str());
        std::vector<uint32_t> out(parts.size(), 0xEEEEu);
        ModelSetGeometryFiles(model, uint32_t(names.size()), names.data(), out.data());
        if (flags)
            *flags = out;
    }
    static ModelGeometry* Geometry(HModel model) { return Model(model)->m_geom; }

    // The nodes (transform numbers) of each output vertex's group.
    static std::vector<std::vector<uint32_t>> VertexGroups(const MdlGeoset& g) {
        std::vector<std::vector<uint32_t>> groups;
        const uint8_t* node = g.nodes;
        for (uint32_t k = 0; k < g.groupCount; ++k) {
            groups.emplace_back();
            for (uint32_t i = 0; i < BytesGetLe32(g.groups + 4 * k); ++i, node += 4)
                groups.back().push_back(BytesGetLe32(node));
        }
        std::vector<std::vector<uint32_t>> out;
        uint32_t stride = GrFvfVertexSize(g.grFvf);
        for (uint32_t v = 0; v < g.vertexCount; ++v)
            out.push_back(groups[BytesGetLe32(g.vertices + size_t(v) * stride + 12)]);
        return out;
    }
    static Vector3 Position(const MdlGeoset& g, uint32_t v) {
        const uint8_t* p = g.vertices + size_t(v) * GrFvfVertexSize(g.grFvf);
        return {BytesGetLeF32(p), BytesGetLeF32(p + 4), BytesGetLeF32(p + 8)};
    }
    static Vector3 Normal(const MdlGeoset& g, uint32_t v) {
        const uint8_t* p = g.vertices + size_t(v) * GrFvfVertexSize(g.grFvf) + 16;
        return {BytesGetLeF32(p), BytesGetLeF32(p + 4), BytesGetLeF32(p + 8)};
    }

    uint32_t m_files = 0;
};

TEST_F(MdlCompositeTest, HumanoidPartsWeldAtNeckAndWaistOverTheHumanoidsOwnSkeleton) {
    std::vector<MdwModel> parts;
    for (uint32_t p = 0; p < MDW_PART_COUNT; ++p)
        parts.push_back(ModelCompositePart(MdwCompositePart(p), 1, 0, u"skin.tex"));
    HModel model = Create(ModelCompositeSkeleton(1, 0));
    EXPECT_EQ(ModelIsReady(model), 0u);   // no geometry yet: the placeholder
    std::vector<uint32_t> flags;
    Rebuild(model, parts, &flags);
    ASSERT_EQ(ModelIsReady(model), 1u);
    EXPECT_EQ(flags, std::vector<uint32_t>(MDW_PART_COUNT, 0));

    // One material on no track: one geoset; 4 neck and 4 waist copies join their partners.
    const ModelGeometry* geometry = Geometry(model);
    ASSERT_EQ(geometry->m_geosets.count, 1u);
    MdlGeoset g = MdlGetGeoset(geometry, 0);
    EXPECT_EQ(g.vertexCount, 2u * 24 + (3 * 24 + 4) + 8 * 24 + (8 * 24 + 4) - 8);
    EXPECT_EQ(g.indexCounts[0], 21u * 36 + 2 * 6);
    std::vector<std::vector<uint32_t>> groups = VertexGroups(g);
    // Every node is used, so transform numbers are node numbers: the welded corners move with
    // neck and chest, and with pelvis and left thigh.
    EXPECT_EQ(std::count(groups.begin(), groups.end(), std::vector<uint32_t>{2, 3}), 4);
    EXPECT_EQ(std::count(groups.begin(), groups.end(), std::vector<uint32_t>{0, 13}), 4);

    // Compaction writes the very node flags of the humanoid's own file: pop counts and the
    // head's link point; the loaded skeleton keeps its parent numbers.
    const ModelSkeleton* skeleton = Model(model)->m_skel;
    MdwModel plain = ModelRealmHumanoid(1, 0, u"skin.tex");
    ASSERT_EQ(skeleton->m_nodeCount, plain.skeleton.nodes.size());
    for (uint32_t n = 0; n < skeleton->m_nodeCount; ++n)
        EXPECT_EQ(skeleton->m_nodes[n].flags, plain.skeleton.nodes[n].flags) << "node " << n;
    EXPECT_EQ(geometry->m_nodeRefCount, 21u);
    ASSERT_NE(skeleton->m_parent, nullptr);
    EXPECT_EQ(skeleton->m_parent->m_nodes[5].flags & 0xFF, 3u);   // clavicle under the chest
    EXPECT_EQ(Update(model, 0.1f), 1u);
}

TEST_F(MdlCompositeTest, PartsShareAGeosetOnlyWithTheSameMaterialOnTheSameTrack) {
    struct Case {
        const char* what;
        std::u16string textureB;
        uint32_t trackA, trackB;
        uint32_t geosets, textures;
    } cases[] = {
        {"untracked", u"skin.tex", NO_TRACK, NO_TRACK, 1, 1},
        {"one track", u"skin.tex", 0, 0, 1, 1},
        {"two tracks", u"skin.tex", 0, 1, 2, 1},
        {"tracked and untracked", u"skin.tex", 0, NO_TRACK, 2, 1},
        {"name differing in case", u"SKIN.TEX", NO_TRACK, NO_TRACK, 1, 1},
        {"other texture", u"cloth.tex", NO_TRACK, NO_TRACK, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HModel model = Compose(Skeleton({-1}, 2),
                               {Part(u"skin.tex", {0}, c.trackA), Part(c.textureB, {0}, c.trackB)});
        ASSERT_EQ(ModelIsReady(model), 1u);
        const ModelGeometry* geometry = Geometry(model);
        EXPECT_EQ(geometry->m_geosets.count, c.geosets);
        EXPECT_EQ(geometry->m_textureNames.count, c.textures);
        EXPECT_EQ(geometry->m_layeredMtlCount, c.geosets);
        // The visibility lists name the combined geosets of their track.
        uint32_t listed = 0;
        for (uint32_t t = 0; t < geometry->m_visLists.count; ++t)
            listed += BytesGetLe32(geometry->m_visLists.records[t]);
        EXPECT_EQ(listed, uint32_t(c.trackA != NO_TRACK) + (c.trackB != NO_TRACK) -
                              (c.trackA == c.trackB && c.trackA != NO_TRACK));
    }
}

TEST_F(MdlCompositeTest, SeamCopiesTakeTheFirstFilesVertexAndTheUnionGroup) {
    struct Case {
        float uvShift;
        uint32_t vertices;
    } cases[] = {{0.0f, 5}, {0.002f, 5}, {0.01f, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uvShift);
        // The second file's copy sits elsewhere with another normal, in another node's group.
        HModel model =
            Compose(Skeleton({-1, 0}), {Part(u"skin.tex", {0}, NO_TRACK, 7),
                                        Part(u"skin.tex", {1}, NO_TRACK, 7, 0.5f, c.uvShift)});
        ASSERT_EQ(ModelIsReady(model), 1u);
        ASSERT_EQ(Geometry(model)->m_geosets.count, 1u);
        MdlGeoset g = MdlGetGeoset(Geometry(model), 0);
        EXPECT_EQ(g.vertexCount, c.vertices);
        std::vector<std::vector<uint32_t>> groups = VertexGroups(g);
        uint32_t seamCopies = 0;
        for (uint32_t v = 0; v < g.vertexCount; ++v) {
            if (groups[v] != std::vector<uint32_t>{0, 1})
                continue;
            ++seamCopies;
            EXPECT_EQ(Position(g, v).x, 0.0f);
            EXPECT_EQ(Normal(g, v).x, 0.0f);
            EXPECT_EQ(Normal(g, v).z, -1.0f);
        }
        EXPECT_EQ(seamCopies, c.vertices - 4);
        // Both triangles reach the welded vertex.
        std::set<uint16_t> used;
        for (uint32_t i = 0; i < g.indexCounts[0]; ++i)
            used.insert(BytesGetLe16(g.indices[0] + 2 * i));
        EXPECT_EQ(used.size(), c.vertices);
    }
}

TEST_F(MdlCompositeTest, CompactionKeepsUsedNodesAndTheirAncestors) {
    // Three roots, all used: pop counts 0, 1, 1 and a stack one deep at the end.
    HModel roots = Compose(Skeleton({-1, -1, -1}),
                           {Part(u"a.tex", {0}), Part(u"a.tex", {1}), Part(u"a.tex", {2})});
    ASSERT_EQ(ModelIsReady(roots), 1u);
    const ModelSkeleton* s = Model(roots)->m_skel;
    ASSERT_EQ(s->m_nodeCount, 3u);
    EXPECT_EQ(s->m_nodes[0].flags, 0u);
    EXPECT_EQ(s->m_nodes[1].flags, 1u);
    EXPECT_EQ(s->m_nodes[2].flags, 1u);
    EXPECT_EQ(s->m_nodeWord & 0xFF, 1);

    // A part bound to a hand keeps its arm and root (which also carries a link point) as nodes
    // without a transform, drops the leg, and binds the hand as transform 0.
    HModel hand =
        Compose(Skeleton({-1, 0, 1, 0}, 0, {{9, {0, 0, 0}, 0, 0}}), {Part(u"a.tex", {2})});
    ASSERT_EQ(ModelIsReady(hand), 1u);
    s = Model(hand)->m_skel;
    ASSERT_EQ(s->m_nodeCount, 3u);
    EXPECT_EQ(s->m_nodes[0].flags, 0x10000000u | 1u << 8);   // root: no slot, one link point
    EXPECT_EQ(s->m_nodes[1].flags, 0x10000000u);
    EXPECT_EQ(s->m_nodes[2].flags, 0u);
    MdlGeoset g = MdlGetGeoset(Geometry(hand), 0);
    ASSERT_EQ(g.nodeCount, 1u);
    EXPECT_EQ(BytesGetLe32(g.nodes), 0u);
    EXPECT_EQ(Geometry(hand)->m_nodeRefCount, 1u);
    EXPECT_EQ(Update(hand, 0.1f), 1u);
}

TEST_F(MdlCompositeTest, RebuildKeepsChildrenOfLinkPointsThatSurvive) {
    // Option 0x1 leaves the skeleton's link points out of the combined model.
    for (uint32_t options : {0u, 1u}) {
        SCOPED_TRACE(options);
        HModel model = Create(Skeleton({-1, 0}, 0, {{42, {0, 0, -5}, 1, 0}}), options);
        HModel child =
            Keep(ModelCreate(Loose("child.mdl", Triangle()).c_str(), {0, 0, 0}, 0, nullptr));
        // Linked while the model is still the placeholder over the whole skeleton.
        ModelLink(model, 42, child, 0);
        ASSERT_TRUE(Model(child)->m_flags & MODEL_STATE_LINKED);
        Rebuild(model, {Part(u"a.tex", {0})});
        Rebuild(model, {Part(u"b.tex", {1})});
        ASSERT_EQ(ModelIsReady(model), 1u);
        const TArray<MdlModelLinkPoint>& points = Model(model)->m_actionPoints;
        if (!options) {
            ASSERT_EQ(points.Count(), 1u);
            ASSERT_NE(points[0].children, nullptr);
            EXPECT_EQ((*points[0].children)[0], Model(child));
        } else {
            EXPECT_EQ(points.Count(), 0u);
            EXPECT_FALSE(Model(child)->m_flags & MODEL_STATE_LINKED);
            EXPECT_EQ(Model(model)->m_attachmentCount, 0);
        }
    }
}

TEST_F(MdlCompositeTest, PartialPlayFollowsItsNodesThroughARebuild) {
    // Sequence 77 plays on node 2 alone (deformer node numbers count from 1).
    MdwModel skeleton = Skeleton({-1, 0, 0});
    skeleton.skeleton.sequences[0].id = 77;
    MdwDeformerSet set;
    set.words[1] = 77;
    set.nodes = {3};
    skeleton.skeleton.deformerSets = {set};
    // Node 1 unused: node 2 becomes the second node.
    HModel model = Compose(skeleton, {Part(u"a.tex", {2})});
    ModelSeqPlayDeformers(model, 77, 0.5f, 0);
    ASSERT_EQ(Model(model)->m_partials.Count(), 1u);
    EXPECT_EQ(Model(model)->m_partials[0].node, 1u);

    Rebuild(model, {Part(u"a.tex", {1}), Part(u"a.tex", {2})});
    ASSERT_EQ(ModelIsReady(model), 1u);
    const TArray<MdlPartialState>& partials = Model(model)->m_partials;
    ASSERT_EQ(partials.Count(), 1u);
    EXPECT_EQ(partials[0].node, 2u);
    EXPECT_EQ(partials[0].weight, 0.5f);
    // The loaded skeleton's set still names the node by its place in the whole skeleton.
    EXPECT_EQ(BytesGetLe32(Model(model)->m_skel->m_parent->m_deformerSets.records[0] + 16), 3u);
}

// A rebuild gives the composite fresh nodes: a model posed before it must not pose from the
// nodes it read then, even when their count is the same.
TEST_F(MdlCompositeTest, APosedModelPosesFromTheRebuiltNodes) {
    MdwModel skeleton = Skeleton({-1, 0});
    HModel model = Compose(skeleton, {Part(u"a.tex", {0, 1})});
    ModelSeqPlayIndex(model, 0, MODEL_PLAY_NO_FADE);
    ASSERT_GT(Update(model, 0.1f), 0u);
    const ModelSkeleton* skel = Model(model)->m_skel;

    Rebuild(model, {Part(u"a.tex", {0, 1}), Part(u"b.tex", {1})});
    ASSERT_EQ(skel->m_nodeCount, 2u);
    EXPECT_GT(Update(model, 0.1f), 0u);
    const TArray<MdlPoseNode>& plan = Model(model)->m_posePlan;
    ASSERT_EQ(plan.Count(), 2u);
    for (uint32_t n = 0; n < 2; ++n)
        EXPECT_EQ(plan[n].source, skel->m_nodes.Ptr() + n) << n;
}

TEST_F(MdlCompositeTest, AFileOfAnotherSkeletonContributesNothing) {
    MdwModel other = Part(u"b.tex");
    other.geometry.wordA = 5;
    other.geometry.classFlags = 0x40;
    MdwModel mine = Part(u"a.tex");
    mine.geometry.classFlags = 0x20;
    std::vector<uint32_t> flags;
    HModel model = Compose(Skeleton({-1}), {other, mine}, 0, &flags);
    ASSERT_EQ(ModelIsReady(model), 1u);
    EXPECT_EQ(flags, (std::vector<uint32_t>{0, 0x20}));
    EXPECT_EQ(Geometry(model)->m_textureNames.count, 1u);
}

TEST_F(MdlCompositeTest, ClothsCloudsAndEmittersMoveToTheCompactedNodes) {
    // A chain of eight nodes with a link point on node 4.
    MdwModel skeleton = Skeleton({-1, 0, 1, 2, 3, 4, 5, 6}, 2, {{9, {0, 0, 0}, 4, 0}});
    // Cloth groups on nodes 5 and 6 and a collider on node 3, on track 1.
    MdwModel clothed = Part(u"a.tex");
    MdwCloth cloth;
    cloth.vertices = {0, 0, 0, 0, 0, 10, 0, 0, 1, 0, 0, 10, 0, 0, 1, 10, 10, 0, 1, 1};
    cloth.indices = {0, 1, 2, 1, 3, 2};
    cloth.lockCount = 1;
    cloth.groupTable = {2};
    cloth.transforms = {5, 6};
    cloth.vertexGroups = {0};
    cloth.colliders.resize(1);
    cloth.colliders[0].transform = 3;
    clothed.geometry.cloths = {cloth};
    clothed.geometry.visLists = {{}, {{4, 0}}};
    // Two clouds on node 2, each with one emitter (the writer puts emitters on node 0).
    MdwModel cloudy = Part(u"a.tex");
    MdwCloud cloud;
    cloud.slot = 2;
    cloud.emitters = {MdwEmitter{}};
    cloud.obstacles = {MdwObstacle{}};
    cloudy.geometry.clouds = {cloud, cloud};

    HModel model = Compose(skeleton, {clothed, cloudy});
    ASSERT_EQ(ModelIsReady(model), 1u);
    const ModelGeometry* g = Geometry(model);
    // Used nodes 0, 2, 3, 5 and 6 take transforms 0 to 4; nodes 1 and 4 are kept as ancestors.
    EXPECT_EQ(Model(model)->m_skel->m_nodeCount, 7u);
    EXPECT_EQ(g->m_nodeRefCount, 5u);
    // Clouds mark their material, so the second file's triangle shares the clouds' ComboSet; the
    // cloth's (on track 1, gathered first) makes no geoset.
    ASSERT_EQ(g->m_geosets.count, 2u);
    ASSERT_EQ(g->m_cloths.count, 1u);
    const uint8_t* record = g->m_cloths.records[0];
    const uint8_t* ids = record + 46 + 4;
    EXPECT_EQ(BytesGetLe32(ids), 3u);
    EXPECT_EQ(BytesGetLe32(ids + 4), 4u);
    EXPECT_EQ(BytesGetLe32(record + 8), 0u);
    ASSERT_EQ(g->m_cloudCount, 2u);
    EXPECT_EQ(g->m_obstacleCount, 2u);
    EXPECT_EQ(BytesGetLe32(g->m_clouds + 4), 1u);
    EXPECT_EQ(BytesGetLe32(g->m_clouds + 8), 2u);
    // Action points by node: the two emitters on node 0, then the link point on node 4.
    const ModelSkeleton* s = Model(model)->m_skel;
    ASSERT_EQ(s->m_actionPoints.Count(), 3u);
    EXPECT_EQ(s->m_actionPoints[2].id, 9u);
    EXPECT_EQ(s->m_actionPoints[2].node, 4u);   // node 4 is the fifth node kept
    EXPECT_EQ(s->m_nodes[0].flags >> 8 & 0x1F, 2u);
    ASSERT_EQ(g->m_emitterCount, 2u);
    for (uint32_t e = 0; e < 2; ++e) {
        EXPECT_EQ(g->m_emitters[80 * e + 16], e);
        EXPECT_EQ(g->m_emitterClouds[e], e);
        EXPECT_EQ(g->m_emitterOrdinals[e], 0u);
    }
    // Track 1 lists the cloth; track 0 nothing.
    ASSERT_EQ(g->m_visLists.count, 2u);
    EXPECT_EQ(BytesGetLe32(g->m_visLists.records[0]), 0u);
    ASSERT_EQ(BytesGetLe32(g->m_visLists.records[1]), 1u);
    EXPECT_EQ(BytesGetLe32(g->m_visLists.records[1] + 4), 4u);
    EXPECT_EQ(Model(model)->m_effects.cloths.Count(), 1u);
    EXPECT_EQ(Update(model, 0.1f), 1u);

    // Emitters name their cloud in a byte: more than 256 clouds in all refuse the combine.
    cloudy.geometry.clouds.assign(129, cloud);
    EXPECT_EQ(ModelIsReady(Compose(skeleton, {cloudy, cloudy})), 0u);
}

// A part whose one layer sits in a blit slot (file code 1 + slot) with a texture animation.
MdwModel SlotPart(const std::u16string& texture, uint8_t slotCode, uint32_t texAnim) {
    MdwModel m = Part(texture);
    m.geometry.slotColumnFlag = 1;
    m.geometry.layeredMtls[0].layers[0].slot = slotCode;
    m.geometry.layeredMtls[0].layers[0].transformHash = texAnim;
    return m;
}

TEST_F(MdlCompositeTest, BlitSlotsNameTheirTextureOnceAndDropPartsWithoutTheirTexture) {
    MdwModel skeleton = Skeleton({-1});
    skeleton.skeleton.texAnims.resize(3);
    for (uint32_t i = 0; i < 3; ++i)
        skeleton.skeleton.texAnims[i].id = 5 + i;
    struct Case {
        uint32_t options;
        uint32_t geosets, textures;
        std::vector<uint32_t> texAnims;
    } cases[] = {
        // The second file's slot-2 texture takes the first's name: one material, one geoset.
        {0, 1, 1, {5}},
        // Without link points (geometry flag 0x10) an empty slot drops its parts, and the
        // animation only they used.
        {MODEL_OPTION_NO_LINK_POINTS, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        HModel model = Compose(
            skeleton, {SlotPart(u"one.tex", 3, 5), SlotPart(u"two.tex", 3, 5), Part(u"plain.tex")},
            c.options);
        ASSERT_EQ(ModelIsReady(model), 1u);
        const ModelGeometry* g = Geometry(model);
        EXPECT_EQ(g->m_geosets.count, c.geosets + 1);
        EXPECT_EQ(g->m_textureNames.count, c.textures + 1);
        const std::u16string first = g->m_textureNames.names[0];
        EXPECT_EQ(first.substr(first.size() - 7), c.textures ? u"one.tex" : u"ain.tex");
        const ModelSkeleton* s = Model(model)->m_skel;
        std::vector<uint32_t> ids;
        for (uint32_t k = 0; k < s->m_texAnimCount; ++k)
            ids.push_back(s->m_texAnims[k].id);
        EXPECT_EQ(ids, c.texAnims);
    }
}

TEST_F(MdlCompositeTest, BinaryMaterialsOfOneMaterialFileShareAGeoset) {
    auto binary = [](const std::u16string& file) {
        MdwModel m = Part(u"a.tex");
        m.geometry.layeredMtls.clear();
        MdwBinaryMtl mtl;
        mtl.texRefs.resize(1);
        mtl.constants = {{0, 0, "grTint"}};
        m.geometry.binaryMtls = {mtl};
        m.materialNames = {file};
        return m;
    };
    HModel model = Compose(Skeleton({-1}), {binary(u"m.amat"), binary(u"M.AMAT"),
                                            binary(u"other.amat"), Part(u"a.tex")});
    ASSERT_EQ(ModelIsReady(model), 1u);
    const ModelGeometry* g = Geometry(model);
    EXPECT_EQ(g->m_geosets.count, 3u);
    EXPECT_EQ(g->m_layeredMtlCount, 1u);
    ASSERT_EQ(g->m_binaryMtls.mtlCount, 2u);
    EXPECT_EQ(g->m_binaryMtls.mtls[1].fileIndex, 1u);
    EXPECT_STREQ(g->m_binaryMtls.consts[1].name, "grTint");
    // Binary materials follow the layered ones; a loose file's names get its folder.
    EXPECT_EQ(MdlGetGeoset(g, 0).materialIndex, 1u);
    ASSERT_EQ(g->m_materialNames.count, 2u);
    EXPECT_EQ(std::u16string(g->m_materialNames.names[0]), m_dir.Path("m.amat"));
}

TEST_F(MdlCompositeTest, AGeosetPastSixteenBitIndicesLeavesOutTheOverflowingPiece) {
    auto big = [](uint32_t vertices) {
        MdwModel m = Part(u"a.tex");
        MdwGeoset& g = m.geometry.geosets[0];
        g.positions.assign(3 * vertices, 1.0f);
        g.normals.assign(3 * vertices, 0.0f);
        g.texCoords[0].assign(2 * vertices, 0.0f);
        return m;
    };
    HModel model = Compose(Skeleton({-1}), {big(40000), big(30000), big(25535)});
    ASSERT_EQ(ModelIsReady(model), 1u);
    MdlGeoset g = MdlGetGeoset(Geometry(model), 0);
    EXPECT_EQ(g.vertexCount, 65535u);
    EXPECT_EQ(g.indexCounts[0], 6u);
}

TEST_F(MdlCompositeTest, FilesTheCombineRefusesLeaveThePlaceholderUntilAGoodRebuild) {
    struct Case {
        const char* what;
        void (*damage)(MdwModel*);
    } cases[] = {
        {"light", [](MdwModel* m) { m->geometry.lights.push_back(MdwLight{}); }},
        {"lightning",
         [](MdwModel* m) {
             MdwLightning l;
             l.sources = {MdwLightningEnd{}};
             l.targets = {MdwLightningEnd{}};
             m->geometry.lightnings.push_back(l);
         }},
        {"streak",
         [](MdwModel* m) {
             m->geometry.streaks.push_back(MdwStreak{});
             m->geometry.streakEmitters.push_back(MdwStreakEmitter{});
         }},
        {"visibility kind 1",
         [](MdwModel* m) {
             m->geometry.visLists = {{{1, 0}}};
         }},
        {"visibility kind 5",
         [](MdwModel* m) {
             m->geometry.visLists = {{{5, 0}}};
         }},
        {"no normals", [](MdwModel* m) { m->geometry.geosets[0].normals.clear(); }},
        {"no group", [](MdwModel* m) { m->geometry.geosets[0].forceGroup = false; }},
        {"node past the skeleton", [](MdwModel* m) { m->geometry.geosets[0].groupNodes = {{7}}; }},
        {"five nodes in a group",
         [](MdwModel* m) {
             m->geometry.geosets[0].groupNodes = {{0, 0, 0, 0, 0}};
         }},
        {"seam past the vertices",
         [](MdwModel* m) {
             m->geometry.geosets[0].seams = {{9, 1, 1}};
         }},
        {"other format in the same material",
         [](MdwModel* m) {
             m->geometry.geosets[0].texCoords.push_back({0, 0, 0, 0, 0, 0});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MdwModel bad = Part(u"a.tex");
        c.damage(&bad);
        // The file itself loads: only the combine refuses it.
        ModelGeometry* loaded = nullptr;
        std::u16string path = Loose("bad.mdl", bad);
        MdlLoad(path.c_str(), &loaded, nullptr, nullptr);
        ASSERT_TRUE(loaded->HasParts());
        std::vector<uint32_t> flags;
        HModel model = Compose(Skeleton({-1}), {Part(u"a.tex"), bad}, 0, &flags);
        EXPECT_EQ(ModelIsReady(model), 0u);
        EXPECT_EQ(flags, (std::vector<uint32_t>{0, 0}));
        EXPECT_EQ(Model(model)->m_skel->m_nodes[0].flags, 0u);
        Rebuild(model, {Part(u"a.tex")});
        EXPECT_EQ(ModelIsReady(model), 1u);
        HandleRelease(model);
        m_handles.pop_back();
        MdlDeleteUnused();
    }
}

TEST_F(MdlCompositeTest, LineageSkeletonsAreCompactedAlikeOrRefuseTheCombine) {
    for (uint32_t kinNodes : {3u, 2u}) {
        SCOPED_TRACE(kinNodes);
        std::string kinName = "kin" + std::to_string(kinNodes) + ".mdl";
        MdwModel kin = Skeleton(std::vector<int>(kinNodes, -1));
        kin.skeleton.nodes[1].pivot[0] = 7;
        Loose(kinName.c_str(), kin);
        MdwModel skeleton = Skeleton({-1, 0, 0});
        skeleton.lineage = {std::u16string(kinName.begin(), kinName.end())};
        HModel model = Compose(skeleton, {Part(u"a.tex", {2})});
        const ModelSkeleton* s = Model(model)->m_skel;
        if (kinNodes != 3) {
            EXPECT_EQ(ModelIsReady(model), 0u);
            continue;
        }
        ASSERT_EQ(ModelIsReady(model), 1u);
        ASSERT_EQ(s->m_lineage.Count(), 1u);
        const ModelSkeleton* copy = s->m_lineage[0];
        ASSERT_NE(copy->m_parent, nullptr);
        // Node 1 is dropped in both; the lineage keeps its own key blocks.
        ASSERT_EQ(copy->m_nodeCount, 2u);
        EXPECT_EQ(copy->m_nodes[1].flags, s->m_nodes[1].flags);
        EXPECT_EQ(copy->m_nodes[1].tracks, copy->m_parent->m_nodes[2].tracks);
        EXPECT_EQ(copy->m_parent->m_nodeCount, 3u);
    }
}

// The server and the data files name the skeleton file of a composite by id: one without the
// composited bit gives the placeholder, as an invalid skeleton does, and the program goes on.
TEST_F(MdlCompositeTest, ASkeletonWithoutTheCompositedBitGivesThePlaceholder) {
    MdwModel plain = Skeleton({-1, 0});
    plain.skeleton.bits = 0;
    CTestLogLines log;
    std::vector<uint32_t> flags;
    HModel model = Compose(plain, {Part(u"a.tex")}, 0, &flags);
    EXPECT_EQ(ModelIsReady(model), 0u);
    EXPECT_EQ(flags, (std::vector<uint32_t>{0}));
    EXPECT_FALSE(Geometry(model)->HasParts());
    const std::vector<std::u16string> lines = log.Take();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::u16string& line) {
        return line.find(u"is not a composited skeleton") != std::u16string::npos;
    }));
    Rebuild(model, {Part(u"a.tex"), Part(u"b.tex")});
    EXPECT_EQ(ModelIsReady(model), 0u);
}

TEST_F(MdlCompositeTest, CallersThatBreakTheRulesEndTheProgram) {
    HModel composite = Compose(Skeleton({-1}), {Part(u"a.tex")});
    HModel plain = Keep(ModelCreate(Loose("plain.mdl", Triangle()).c_str(), {0, 0, 0}, 0, nullptr));
    const char16_t* name = u"part.mdl";
    EXPECT_DEATH(ModelSetGeometryFiles(composite, 0, &name, nullptr), "geomCount");
    EXPECT_DEATH(ModelSetGeometryFiles(composite, 1, nullptr, nullptr), "geomFileNames");
    EXPECT_DEATH(ModelSetGeometryFiles(plain, 1, &name, nullptr),
                 "MODEL_SKELETON_FLAG_COMPOSITED\\) \\|\\| !m_skel->IsValid");
    EXPECT_DEATH(ModelCreateComposite(nullptr, {0, 0, 0}, 0, nullptr), "skelFileName");
}

// The default archive is opened before the test's context, as the program opens it.
class MdlCompositeArchiveTest : public MdlCompositeTest {
protected:
    CTestDefaultArchive m_archive;
};

TEST_F(MdlCompositeArchiveTest, PartsComeByArchiveIdAndAMissingOneLeavesThePlaceholder) {
    auto put = [this](uint32_t fileId, const MdwModel& model) {
        HFile file =
            FileOpenIdEx(m_archive.Get(), fileId, MDL_STREAM_EXPANDED, FILE_OPEN_WRITE, nullptr);
        ASSERT_NE(file, nullptr);
        std::vector<uint8_t> bytes = MdwWriteExpanded(model);
        EXPECT_TRUE(FileWrite(file, bytes.data(), uint32_t(bytes.size())));
        HandleRelease(file);
    };
    put(0x7000, ModelCompositeSkeleton(2, 1));
    uint32_t ids[MDW_PART_COUNT];
    for (uint32_t p = 0; p < MDW_PART_COUNT; ++p) {
        ids[p] = 0x7001 + p;
        put(ids[p], ModelCompositePart(MdwCompositePart(p), 2, 1, u"skin.tex"));
    }
    char16_t path[3];
    BuildArchiveFilePath(0x7000, path);
    HModel model = Keep(ModelCreateComposite(path, {0, 0, 0}, 0, nullptr));
    uint32_t flags[MDW_PART_COUNT] = {9, 9, 9, 9};
    ModelSetGeometryFileIds(model, MDW_PART_COUNT, ids, flags);
    EXPECT_EQ(ModelIsReady(model), 1u);
    EXPECT_EQ(flags[3], 0u);

    const uint32_t missing[2] = {0x7001, 0x7777};
    ModelSetGeometryFileIds(model, 2, missing, flags);
    EXPECT_EQ(ModelIsReady(model), 0u);
    EXPECT_EQ(flags[0], 0u);
}

}   // namespace
