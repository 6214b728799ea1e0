// The model API over handles: children linked to link points and the references the links hold,
// opacity passed down to children, impostor distance, the file's values, and the collision
// layers under a point.
#include <cmath>
#include <limits>
#include <string>

#include "engine/gr/GrTrans.h"
#include "engine/model/tests/MdlModelFixture.h"

namespace {

// Each test writes small model files into a scratch folder, creates instances from them through
// handles and compares what the API reports with the fields of the instance behind the handle.
// Holder and Floor start from the same triangle and add what a test needs: named link points or a
// collision layer. A link shows in three places, the child's reference count, the child's state
// flags and the parent's attachment count, so the link tests read them together. Model handles
// passed through Keep are not released by the tests; the others are released by hand, often as the
// very step under test.
constexpr uint32_t HAND = 7, BACK = 9;
constexpr uint32_t IDLE = 0x8985FC38;

// A triangle with link points HAND (twice) and BACK, playing the idle sequence.
MdwModel Holder() {
    MdwModel m = Triangle();
    // The order matters: tests index m_actionPoints by it, so 0 is the first HAND, 1 is BACK and 2
    // is the second HAND. The repeated id tells a lookup that stops at the first match from one
    // that takes them all.
    m.skeleton.linkPoints = {{HAND, {1, 2, 3}}, {BACK, {0, 0, 0}}, {HAND, {4, 5, 6}}};
    m.skeleton.sequences[0].id = IDLE;
    return m;
}

// Collision layer 1: one triangle lying at z with the origin inside it.
MdwModel Floor(float z, uint32_t copies = 1) {
    MdwModel m = Triangle();
    MdwCollisionLayer layer;
    // The corners are (-100, -100), (100, -100) and (0, 100), so the points (0, 0) and (5, 5) used
    // below lie inside and (500, 500) lies outside.
    layer.positions = {-100, -100, z, 100, -100, z, 0, 100, z};
    // Copies repeat the three indices over the same three positions, so the triangle count grows
    // while the layer's positions do not.
    for (uint32_t i = 0; i < copies; ++i)
        layer.indices.insert(layer.indices.end(), {0, 2, 1});   // facing the upward sweep
    m.geometry.collisionLayers.push_back(layer);
    return m;
}

// The children array may be null, which counts as no children. The index is a link point's place
// in the file, not its id.
uint32_t ChildCount(ModelInstance* model, uint32_t index) {
    const TArray<ModelInstance*>* children = model->m_actionPoints[index].children;
    return children ? children->Count() : 0;
}

}   // namespace

TEST_F(MdlModelTest, LinkingTwiceKeepsOneLinkAndTheLinkHoldsTheChild) {
    HModel parent = Keep(ModelCreate(Loose("holder.mdl", Holder()).c_str(), {0, 0, 0}, 0, nullptr));
    std::u16string childPath = Loose("child.mdl", Triangle());
    HModel child = ModelCreate(childPath.c_str(), {0, 0, 0}, 0, nullptr);
    ModelInstance* p = Model(parent);
    ModelInstance* c = Model(child);
    // The count is taken after creation and later checks are relative to it, so the test does not
    // depend on how many references a new instance starts with.
    const int32_t refs = c->GetRefCount();
    StubTakeCalls();

    // A link point the parent does not have: nothing happens.
    ModelLink(parent, 0x1234, child, 0);
    // A failed lookup must leave no trace in the reference count, the flags or the parent's count.
    // A reference taken before the lookup would leak here.
    EXPECT_EQ(c->GetRefCount(), refs);
    EXPECT_FALSE(c->m_flags & MODEL_STATE_LINKED);
    EXPECT_EQ(p->m_attachmentCount, 0);

    // The first link point with the id takes the child, which plays the parent's sequence.
    ModelLink(parent, HAND, child, 0);
    EXPECT_EQ(ChildCount(p, 0), 1u);
    // Link point 2 has the same id HAND but stays empty, because the search ends at the first
    // match.
    EXPECT_EQ(ChildCount(p, 2), 0u);
    EXPECT_EQ(c->GetRefCount(), refs + 1);
    EXPECT_EQ(p->m_attachmentCount, 1);
    EXPECT_TRUE(c->m_flags & MODEL_STATE_TAKES_OPACITY);
    // The child lacks the parent's idle: its first sequence plays, without a cross-fade.
    EXPECT_EQ(c->m_mainPlay.sequence, &c->m_skel->m_sequences[0]);
    EXPECT_EQ(c->m_mainPlay.flags, 2u);
    EXPECT_EQ(c->m_blendTotal, 0);

    {
        // The second link asks for another link point, BACK. It is refused with a log line, and
        // the checks below show the child still at HAND with one link's reference.
        CTestLogLines log;
        ModelLink(parent, BACK, child, 0);
        bool logged = false;
        for (const std::u16string& line : log.Take())
            logged |= line.find(u"ModelLink(): Trying to link model that is already linked") !=
                      std::u16string::npos;
        EXPECT_TRUE(logged);
    }
    EXPECT_EQ(ChildCount(p, 0), 1u);
    EXPECT_EQ(ChildCount(p, 1), 0u);
    EXPECT_EQ(c->GetRefCount(), refs + 1);
    EXPECT_EQ(p->m_attachmentCount, 1);

    // The owner lets go: the link keeps the child alive until it is unlinked.
    const uint32_t live = ModelGetLiveCount();
    // This gives up the owner's handle while the link still holds a reference, so the live count
    // stays and the raw pointer c remains usable for the next steps.
    HandleRelease(child);
    EXPECT_EQ(ModelGetLiveCount(), live);
    ModelInstance* again = nullptr;
    // ModelUnlink needs a handle and the old one is gone, so a new one is made over the same
    // instance. It also keeps c alive after the unlink, when its flags are read.
    child = HandleCreate(c, "HModel", MODEL_HANDLE_KEY);
    again = Model(child);
    EXPECT_EQ(again, c);
    ModelUnlink(parent, HAND, child);
    EXPECT_EQ(ChildCount(p, 0), 0u);
    EXPECT_EQ(p->m_attachmentCount, 0);
    EXPECT_FALSE(c->m_flags & (MODEL_STATE_LINKED | MODEL_STATE_TAKES_OPACITY));
    // With the link gone this handle was the last holder, so the instance is destroyed and the
    // live count falls by one.
    HandleRelease(child);
    EXPECT_EQ(ModelGetLiveCount(), live - 1);
}

TEST_F(MdlModelTest, OpacityReachesTheChildrenThatTakeIt) {
    std::u16string holder = Loose("holder.mdl", Holder());
    HModel parent = Keep(ModelCreate(holder.c_str(), {0, 0, 0}, 0, nullptr));
    HModel middle = Keep(ModelCreate(holder.c_str(), {0, 0, 0}, 0, nullptr));
    HModel leaf = Keep(ModelCreate(holder.c_str(), {0, 0, 0}, 0, nullptr));
    HModel own = Keep(ModelCreate(holder.c_str(), {0, 0, 0}, 0, nullptr));
    // The opacity is set before any link exists, so the children can get 200 from the linking
    // alone.
    ModelSetOpacity(parent, 200);
    // The leaf is linked below the middle first. When the middle then takes 200 from the parent it
    // has to hand it on, which checks two levels.
    ModelLink(middle, HAND, leaf, 0);
    ModelLink(parent, HAND, middle, 0);   // takes 200 when linked
    ModelLink(parent, BACK, own, MODEL_LINK_OWN_OPACITY);
    EXPECT_EQ(Model(middle)->m_targetOpacity, 200u);
    EXPECT_EQ(Model(leaf)->m_targetOpacity, 200u);

    // The flag is cleared by hand so that finding it set below can be put down to the
    // ModelSetOpacity call.
    Model(leaf)->m_flags &= ~MODEL_STATE_CHANGED;
    ModelSetOpacity(parent, 40);
    EXPECT_EQ(Model(middle)->m_targetOpacity, 40u);
    EXPECT_EQ(Model(leaf)->m_targetOpacity, 40u);
    EXPECT_TRUE(Model(leaf)->m_flags & MODEL_STATE_CHANGED);
    // The child linked with MODEL_LINK_OWN_OPACITY stays at 255 through both 200 and 40.
    EXPECT_EQ(Model(own)->m_targetOpacity, 255u);

    // Leaving full opacity puts the translucent set's materials on the geosets, and back.
    ModelInstance* m = Model(leaf);
    CIGrMaterial* opaque = IGrMaterialFromHandle(m->m_iOpaqueMtls->mtls[0]);
    CIGrMaterial* translucent = IGrMaterialFromHandle(m->m_iTranslucentMtls->mtls[0]);
    // If both sets held the same material, the comparisons below could not tell them apart, so the
    // test stops here in that case.
    ASSERT_NE(opaque, translucent);
    auto material = [&] { return IGrModelFromHandle(m->m_grModel)->Submodel(0).material; };
    // The target is already 40, yet the opaque material is still on: the change of materials goes
    // with m_currentOpacity, which IModelSetOpacity sets below, and not with the target.
    ASSERT_EQ(material(), opaque);
    IModelSetOpacity(Model(parent), 100, 0);
    EXPECT_EQ(m->m_currentOpacity, 100u);
    EXPECT_EQ(material(), translucent);
    IModelSetOpacity(Model(parent), 255, 0);
    EXPECT_EQ(material(), opaque);

    ModelUnlink(parent, HAND, middle);
    ModelUnlink(parent, BACK, own);
    ModelUnlink(middle, HAND, leaf);
}

TEST_F(MdlModelTest, ImpostorDistanceIsStoredSquaredWithItsSign) {
    MdwModel file = Triangle();
    file.geometry.geosets.push_back(file.geometry.geosets[0]);   // big enough for an impostor
    // The bit alone is not enough. A file with one small geoset loses the impostor flag when
    // loaded, which is why a second geoset was added.
    file.skeleton.bits = 0x2;
    file.skeleton.impostorDistance = 5000.0f;
    HModel model = Keep(ModelCreate(Loose("far.mdl", file).c_str(), {0, 0, 0}, 0, nullptr));
    ModelInstance* m = Model(model);
    ASSERT_TRUE(m->m_skel->m_skeletonFlags & MODEL_SKELETON_FLAG_IMPOSTOR);
    ASSERT_EQ(ModelIsReady(model), 1u);
    ModelSetImpostorDistance(model, 100.0f);
    EXPECT_EQ(m->m_impostorDistance, 10000.0f);
    // Squaring alone would lose the sign, so it is put back: -100 becomes -(100 * 100) = -10000.
    ModelSetImpostorDistance(model, -100.0f);
    EXPECT_EQ(m->m_impostorDistance, -10000.0f);
    // Zero brings back the file's own distance, 5000 * 5000 = 25,000,000.
    ModelSetImpostorDistance(model, 0.0f);
    EXPECT_EQ(m->m_impostorDistance, 25000000.0f);
    // The state flag is set by hand so that the infinite distance has something to clear.
    m->m_flags |= MODEL_STATE_IMPOSTOR;
    ModelSetImpostorDistance(model, std::numeric_limits<float>::infinity());
    EXPECT_FALSE(m->m_flags & MODEL_STATE_IMPOSTOR);

    // A skeleton that may not use an impostor keeps its distance.
    HModel near = Keep(ModelCreate(Loose("near.mdl", Triangle()).c_str(), {0, 0, 0}, 0, nullptr));
    const float before = Model(near)->m_impostorDistance;
    ModelSetImpostorDistance(near, 100.0f);
    EXPECT_EQ(Model(near)->m_impostorDistance, before);
}

TEST_F(MdlModelTest, QueriesAnswerTheFilesValues) {
    MdwModel file = Holder();
    // The geometry's flags and the skeleton's word get different values, so a getter that read the
    // wrong record would show.
    file.geometry.classFlags = 0x240;
    file.skeleton.wordC = 0x84;
    file.skeleton.attachLinkPoint = BACK;
    file.skeleton.linkScale = 2.5f;
    // Each row differs in every number, so a wrong row or column shows. Row 2 must give radius 12,
    // top 22 and bottom -2.
    file.skeleton.cylinders = {{0, 10, 20, 0}, {1, 11, 21, -1}, {2, 12, 22, -2}};
    // With Holder's three link points this makes four. The id list keeps duplicates, so HAND is
    // counted twice.
    file.skeleton.linkPoints.push_back({0x64B0B3FA, {0, 0, 0}});
    file.soundNames = {u"a.wav", u"b.wav"};
    // The first number picks a name from soundNames and the last is the event asked for. Event 5
    // matches the first and third rows, names 1 and 0, so b.wav comes before a.wav: the order is
    // that of the events, and event 6 is passed over.
    file.skeleton.soundFileEvents = {{1, 0, 5}, {0, 0, 6}, {0, 0, 5}};
    std::u16string path = Loose("query.mdl", file);
    HModel model = Keep(ModelCreate(path.c_str(), {10, 20, 30}, 0, nullptr));

    EXPECT_EQ(ModelGetFileFlags(model), 0x240u);
    EXPECT_EQ(ModelGetSkeletonClassFlags(model), 0x84u);
    EXPECT_EQ(ModelGetLinkPoint(model), BACK);
    EXPECT_EQ(ModelGetLinkScale(model), 2.5f);
    float radius = 0, top = 0, bottom = 0;
    ModelGetBounds(model, 2, &radius, &top, &bottom);
    EXPECT_EQ(radius, 12.0f);
    EXPECT_EQ(top, 22.0f);
    EXPECT_EQ(bottom, -2.0f);
    char16_t name[8];
    // Room for 8 characters means 7 of the path and the terminator; a longer path is cut, not
    // refused.
    ModelGetFileName(model, 8, name);
    EXPECT_EQ(std::u16string(name), path.substr(0, 7));
    TArray<const char16_t*> sounds;
    ModelGetSoundFiles(model, 5, &sounds);
    ASSERT_EQ(sounds.Count(), 2u);
    EXPECT_EQ(std::u16string(sounds[0]), u"b.wav");
    EXPECT_EQ(std::u16string(sounds[1]), u"a.wav");
    TArray<uint32_t> ids;
    ModelGetLinkPointIds(model, &ids);
    EXPECT_EQ(ids.Count(), 4u);

    // Before the first animation a link point is where the model stands.
    TArray<Vector3> positions, vectors;
    ModelGetLinkPointPositions(model, HAND, &positions, &vectors);
    ASSERT_EQ(positions.Count(), 2u);
    // The second HAND has an offset of 6 in z, yet the answer is the model's own 30 and not 36,
    // since no pose has been worked out yet.
    EXPECT_EQ(positions[1].z, 30.0f);
    EXPECT_EQ(vectors[1].y, 1.0f);
    EXPECT_EQ(ModelIsAnimated(model), 0u);

    Vector3 marker;
    EXPECT_EQ(ModelGetMarkerPoint(model, 1, &marker, &radius), 0u);
    EXPECT_EQ(ModelGetMarkerPoint(model, 2, &marker, &radius), 1u);
    EXPECT_EQ(radius, 12.0f);
}

TEST_F(MdlModelTest, CollisionGeosetChangesOnlyWithItsTriangles) {
    HModel model =
        Keep(ModelCreate(Loose("floor.mdl", Floor(-50)).c_str(), {0, 0, 10}, 0, nullptr));
    HGrGeoset geoset = nullptr;
    // The 9 is neither answer the call can give here, so the 1 read below must have been written
    // by it.
    uint32_t checksum = 0, changed = 9;
    ModelGetCollisionGeoset(model, {5, 5, 0}, 1, 0, &geoset, &checksum, &changed);
    EXPECT_EQ(changed, 1u);
    ASSERT_NE(geoset, nullptr);
    EXPECT_NE(checksum, 0u);
    EXPECT_EQ(GrGeosetGetVertexCount(geoset), 3u);
    HGrGeoset first = geoset;
    // The geoset and checksum of the last call are passed back in. The triangles are the same, so
    // the caller keeps the geoset it has.
    ModelGetCollisionGeoset(model, {5, 5, 0}, 1, 0, &geoset, &checksum, &changed);
    EXPECT_EQ(changed, 0u);
    EXPECT_EQ(geoset, first);

    // Moving the model moves the triangles: a new geoset.
    ModelSetPoint(model, {0, 0, 20});
    ModelGetCollisionGeoset(model, {5, 5, 0}, 1, 0, &geoset, &checksum, &changed);
    EXPECT_EQ(changed, 1u);
    ASSERT_NE(geoset, nullptr);

    // Nothing under the point: every call reports a change, with no geoset.
    for (uint32_t i = 0; i < 2; ++i) {
        ModelGetCollisionGeoset(model, {500, 500, 0}, 1, 0, &geoset, &checksum, &changed);
        EXPECT_EQ(changed, 1u);
        EXPECT_EQ(checksum, 0u);
        EXPECT_EQ(geoset, nullptr);
    }

    // The floor at -50 lies at -30 once the model stands at 20.
    float height = 0;
    EXPECT_EQ(ModelGetCollisionHeight(model, {5, 5, 0}, 1, 0, &height), 1u);
    EXPECT_NEAR(height, -30.0f, 1e-3f);
    EXPECT_EQ(ModelGetCollisionHeight(model, {500, 500, 0}, 1, 0, &height), 0u);
    // The distance goes both ways: in, the farthest hit allowed; out, the hit found. From z = -100
    // up to the floor at -30 is 70.
    float dist = 1000.0f;
    uint32_t layer = 9;
    EXPECT_EQ(ModelCollideRay(model, {5, 5, -100}, {0, 0, 1}, 0, &dist, &layer), 1u);
    EXPECT_NEAR(dist, 70.0f, 1e-3f);
    EXPECT_EQ(layer, 1u);
    dist = 50.0f;   // the floor lies beyond the caller's distance
    EXPECT_EQ(ModelCollideRay(model, {5, 5, -100}, {0, 0, 1}, 0, &dist, &layer), 0u);
    EXPECT_EQ(layer, 0u);
    // Layer 1 is the last one in this file, so 2 is the first number out of range. The death test
    // runs the call in a child process, so this one goes on.
    EXPECT_DEATH(ModelGetCollisionGeoset(model, {5, 5, 0}, 2, 0, &geoset, &checksum, &changed),
                 "layer < m_collisionCount");
}

TEST_F(MdlModelTest, CollisionGeosetCapsAtTheLargestU16Count) {
    // 21,846 triangles under the point: 65,538 vertices, past what u16 indices reach.
    HModel model =
        Keep(ModelCreate(Loose("deep.mdl", Floor(0, 21846)).c_str(), {0, 0, 0}, 0, nullptr));
    HGrGeoset geoset = nullptr;
    uint32_t checksum = 0, changed = 0;
    ModelGetCollisionGeoset(model, {5, 5, 0}, 1, 0, &geoset, &checksum, &changed);
    ASSERT_NE(geoset, nullptr);
    // The cap falls on a whole triangle: 65535 = 21845 * 3, so one of the 21846 triangles is left
    // out and none is cut in part.
    EXPECT_EQ(GrGeosetGetVertexCount(geoset), 65535u);
    EXPECT_EQ(GrGeosetGetIndexCount(geoset), 65535u);
    HandleRelease(geoset);
}

TEST_F(MdlModelTest, ChildrenOfAPlacingClassFollowTheParent) {
    struct Case {
        uint32_t classFlags;
        Vector3 x;   // where the child's x axis points
    };
    // The parent stands at (100, 0, 0) facing +x: 0x40 follows its position only, 0x80 its
    // facing as well.
    for (const Case& c : {Case{0x40, {1, 0, 0}}, Case{0x80, {0, -1, 0}}}) {
        SCOPED_TRACE(c.classFlags);
        MdwModel file = Holder();
        file.skeleton.wordC = c.classFlags;
        // The two cases use different file names because loaded files are cached by path. Under
        // one name the second case could get the first case's skeleton, with the wrong class
        // flags.
        HModel child =
            Keep(ModelCreate(Loose(c.classFlags == 0x40 ? "c40.mdl" : "c80.mdl", file).c_str(),
                             {0, 0, 0}, 0, nullptr));
        MdwModel holder = Holder();
        holder.geometry.lights.push_back(MdwLight{});
        HModel p = Keep(ModelCreate(Loose("h.mdl", holder).c_str(), {0, 0, 0}, 0, nullptr));
        ModelLink(p, HAND, child, 0);
        ModelSetPosition(p, {100, 0, 0}, {1, 0, 0});
        // The test updates the parent alone, so the child's new place must come through the link.
        Update(p, 0.1f);
        GrModelLoadTransform(Model(child)->m_grModel, 0);
        Vector3 points[2] = {{0, 0, 0}, {1, 0, 0}};
        GrTransformPoints(GR_TRANSFORM_WORLD, false, 2, points);
        EXPECT_NEAR(points[0].x, 100.0f, 1e-4f);
        EXPECT_NEAR(points[0].y, 0.0f, 1e-4f);
        // Taking away the moved origin leaves the direction of the child's x axis. Turning to face
        // +x is a quarter turn that carries x onto -y, hence (0, -1, 0) for 0x80; with 0x40 the
        // axis stays (1, 0, 0).
        EXPECT_NEAR(points[1].x - points[0].x, c.x.x, 1e-4f);
        EXPECT_NEAR(points[1].y - points[0].y, c.x.y, 1e-4f);
        EXPECT_EQ(Model(child)->m_position.x, 100.0f);
        ModelUnlink(p, HAND, child);
    }
}

TEST_F(MdlModelTest, ParentGoingReleasesItsChildrenAndParticleChildrenMustBeBuilt) {
    HModel parent = ModelCreate(Loose("holder.mdl", Holder()).c_str(), {0, 0, 0}, 0, nullptr);
    HModel child = Keep(ModelCreate(Loose("child.mdl", Triangle()).c_str(), {0, 0, 0}, 0, nullptr));
    const int32_t refs = Model(child)->GetRefCount();
    ModelLink(parent, BACK, child, MODEL_LINK_PARTICLE_ONLY | MODEL_LINK_OWN_UPDATE);
    EXPECT_TRUE(Model(child)->m_flags & MODEL_STATE_PARTICLE_ONLY);
    EXPECT_TRUE(Model(child)->m_flags & MODEL_STATE_OWN_UPDATE);
    // This is the parent's last handle. Its end must undo the link and give back the link's
    // reference, while the child lives on through its own handle.
    HandleRelease(parent);
    EXPECT_EQ(Model(child)->GetRefCount(), refs);
    EXPECT_FALSE(Model(child)->m_flags & MODEL_STATE_LINKED);

    HModel holder = Keep(ModelCreate(Loose("h2.mdl", Holder()).c_str(), {0, 0, 0}, 0, nullptr));
    // Creating a model from an absent file still gives an instance. Linking it as particle-only is
    // what ends the process.
    HModel capsule = Keep(ModelCreate(m_dir.Path("absent.mdl").c_str(), {0, 0, 0}, 0, nullptr));
    EXPECT_DEATH(ModelLink(holder, HAND, capsule, MODEL_LINK_PARTICLE_ONLY),
                 "invalid model file cannot be linked");
}

TEST_F(MdlModelTest, BlitSlotTexturesAreHandedOutAsNewHandles) {
    HGrTexture blits[MODEL_NUM_TEX_BLITIDS] = {};
    blits[1] = GrTextureCreateBlank(GR_FORMAT_ARGB_8888, {4, 4}, 0, 0);
    HModel model = Keep(ModelCreate(Loose("t.mdl", Triangle()).c_str(), {0, 0, 0}, 0, blits));
    // The second handle starts non-null so that the null found below is known to come from the
    // call.
    HGrTexture texture = nullptr, second = blits[1];
    ModelGetTexture(model, 1, &texture, &second);
    EXPECT_NE(texture, nullptr);
    // The caller gets a handle of its own and must release it; the one in blits[1] stays the
    // test's and is released at the end.
    EXPECT_NE(texture, blits[1]);
    EXPECT_EQ(second, nullptr);   // the file has no texture of its own in that slot
    HandleReleaseSafe(texture);
    // The last argument may be null. Slot 0 was left empty, so the call overwrites the stale
    // handle in texture with null.
    ModelGetTexture(model, 0, &texture, nullptr);
    EXPECT_EQ(texture, nullptr);
    EXPECT_DEATH(ModelGetTexture(model, 6, &texture, nullptr), "blitTexId < MODEL_NUM_TEX_BLITIDS");
    HandleRelease(blits[1]);
}
