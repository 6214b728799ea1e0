// Models and the transform combiner: the combine program's layout, the blends a back end pulls,
// bad transforms, geometry replacement, colours, ray tests and the locks of queued models.
#include <cmath>
#include <limits>

#include "engine/gr/GrEffectInt.h"
#include "engine/gr/GrFvf.h"
#include "engine/gr/GrGeoInt.h"
#include "engine/gr/GrLightInt.h"
#include "engine/gr/tests/GrModelFixture.h"

namespace {

// The submodel's combined transforms as the back end pulls them (slot 40, 12 floats each).
std::vector<float> Pulled(HGrModel model, uint32_t submodel) {
    // Reads through the callbacks as a back end would, by model id and submodel index. The first
    // callback is used for its count alone; the matrices come from the second.
    const DdiCallbacks& cb = GrFakeDdiCallbacks();
    uint32_t modelId = IGrModelFromHandle(model)->GetId();
    uint32_t count = 0;
    const float* unused;
    cb.DdiCbModelTransforms4x4(modelId, submodel, &count, &unused);
    const void* matrices;
    cb.DdiCbSubmodelMatrices(modelId, submodel, &matrices);
    std::vector<float> out;
    for (uint32_t t = 0; t < count; ++t) {
        GrMatrix m;
        // The step is the size of a whole GrMatrix, flags included, while just the 12 elements go
        // into the result.
        memcpy(&m, static_cast<const uint8_t*>(matrices) + t * sizeof(GrMatrix), sizeof(m));
        out.insert(out.end(), &m.m[0][0], &m.m[0][0] + 12);
    }
    return out;
}

float TranslationX(const std::vector<float>& pulled, uint32_t transform) {
    // Element 3 ends the first row, which is the x translation; transform 2 is read at 2 * 12 + 3
    // = 27.
    return pulled[transform * 12 + 3];
}

}   // namespace

TEST_F(GrModelTest, ProgramPlacesSingleTransformsDirectlyAndOrdersGroupsByCount) {
    struct Case {
        const char* name;
        std::vector<std::vector<uint32_t>> groups;
        // Indexed by world transform, giving the slot that stores it. The first slots belong to
        // the groups, one per group in order; transforms without a group slot follow.
        std::vector<uint32_t> worldToCombined;
        // Four sections, for groups of four, three, two and one transforms, each closed by
        // 0xFFFFFFFF. An instruction is the destination slot followed by its source slots. A group
        // whose single transform already lives in its slot needs no instruction, so the "unused"
        // case is four end marks.
        std::vector<uint32_t> program;
    };
    const uint32_t E = 0xFFFFFFFF;
    // In the "four" case the first group blends w3, w2, w1 and w0, stored in slots 2, 3, 1 and 0,
    // so its instruction is 0, 2, 3, 1, 0. The second group holds w1 in its own slot 1, and the
    // three sections left are empty.
    const Case cases[] = {
        // w0 alone in groups 0 and 2: it lives in the later one; group 0 copies it.
        {"shared single", {{0}, {1, 2}, {0}}, {2, 1, 3}, {E, E, 1, 1, 3, E, 0, 2, E}},
        // w1 is in no group: a slot of its own past the groups.
        {"unused", {{0}, {2}}, {0, 2, 1}, {E, E, E, E}},
        // w0 is only in the group of three: stored in that group's slot; w1 and w2 share it with a
        // lower transform and get their own.
        {"blend", {{0, 1, 2}}, {0, 2, 1}, {E, 0, 0, 2, 1, E, E, E}},
        {"four", {{3, 2, 1, 0}, {1}}, {0, 1, 3, 2}, {0, 2, 3, 1, 0, E, E, E, E}},
    };
    HGrMaterial material = Material(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CIGrModel* model = Object(Model({Geoset(c.groups)}, material));
        EXPECT_EQ(
            std::vector<uint32_t>(model->m_worldToCombined.begin(), model->m_worldToCombined.end()),
            c.worldToCombined);
        EXPECT_EQ(std::vector<uint32_t>(model->m_program.begin(), model->m_program.end()),
                  c.program);
    }
}

TEST_F(GrModelTest, CombinerBlendsGroupsWithEqualWeights) {
    HGrModel model = Model({Geoset({{0, 1, 2}, {0, 1}, {3, 4, 5, 6}, {0}})}, Material(2));
    // Powers of two make each sum name its sources: 7 can only be 1 + 2 + 4, so a wrong or doubled
    // source shows up in the result.
    const float x[7] = {1, 2, 4, 8, 16, 32, 64};
    for (uint32_t w = 0; w < 7; ++w)
        SetTranslation(model, w, x[w], 0, 0);
    std::vector<float> pulled = Pulled(model, 0);
    // Seven world transforms go in, but the back end gets one matrix per group; the extra slots
    // that hold sources are not counted.
    ASSERT_EQ(pulled.size(), 4u * 12);
    // Sums in program order, then one multiply: the f32 nearest a third for three.
    EXPECT_EQ(TranslationX(pulled, 0), (1.0f + 2.0f + 4.0f) * 0.33333334f);
    EXPECT_EQ(TranslationX(pulled, 1), (1.0f + 2.0f) * 0.5f);
    EXPECT_EQ(TranslationX(pulled, 2), (8.0f + 16.0f + 32.0f + 64.0f) * 0.25f);
    EXPECT_EQ(TranslationX(pulled, 3), 1.0f);
    EXPECT_EQ(pulled[0 * 12 + 0], 1.0f);   // identity rotations blend to identity
    // Element 10 is m[2][2] of the group of four.
    EXPECT_EQ(pulled[2 * 12 + 10], 1.0f);

    // The submodel bound follows the blended groups.
    const GrBound& bound = Object(model)->Submodel(0).bound;
    // The blends move group 0 by 2.33 and group 2 by 30 along x, so the centre of the whole lies
    // far to the right, while z stays at the triangles' 10.
    EXPECT_GT(bound.m_center.x, 1.0f);
    EXPECT_NEAR(bound.m_center.z, 10.0f, 0.5f);
}

TEST_F(GrModelTest, TransformStoredInABlendedSlotMustBeSetAgainAfterARun) {
    HGrModel model = Model({Geoset({{0, 1}})}, Material(2));
    // The rest of the test depends on this layout: the blend is written over one of its own
    // sources, whereas w1 has a slot of its own and keeps its 4.
    ASSERT_EQ(Object(model)->m_worldToCombined[0], 0u);   // w0 lives in the group's own slot
    SetTranslation(model, 0, 2, 0, 0);
    SetTranslation(model, 1, 4, 0, 0);
    EXPECT_EQ(TranslationX(Pulled(model, 0), 0), 3.0f);
    // Without setting w0 again the blend reads the blend: (3 + 4) / 2.
    SetTranslation(model, 1, 4, 0, 0);
    EXPECT_EQ(TranslationX(Pulled(model, 0), 0), 3.5f);
}

TEST_F(GrModelTest, SettingAnUnusedTransformChangesNoGroup) {
    HGrModel model = Model({Geoset({{0}, {2}})}, Material(2));
    SetTranslation(model, 0, 1, 0, 0);
    SetTranslation(model, 2, 5, 0, 0);
    // w1 sits in slot 2, past the two groups, so the 100 must show up in neither of them.
    SetTranslation(model, 1, 100, 0, 0);
    std::vector<float> pulled = Pulled(model, 0);
    EXPECT_EQ(TranslationX(pulled, 0), 1.0f);
    EXPECT_EQ(TranslationX(pulled, 1), 5.0f);
    // The unused transform is still stored: loading it puts it back into the global world
    // transform.
    GrModelLoadTransform(model, 1);
    EXPECT_EQ(GrTransformGet(GR_TRANSFORM_WORLD)->m[0][3], 100.0f);
}

TEST_F(GrModelTest, BadTransformsBecomeIdentityAndOnlyTheFirstEightAreLogged) {
    HGrModel model = Model({Geoset({{0}})}, Material(2));
    GrModelSetOwnerId(model, 0x1234);
    CGrLogLines log;
    const float inf = INFINITY;
    // Nine passes cycle through three kinds of damage, one more than the limit on logged
    // transforms. The fixture resets that limit's counter in SetUp, so bad transforms from earlier
    // tests do not use it up.
    for (uint32_t i = 0; i < 9; ++i) {
        GrMatrix m = {};
        GrMatrixIdentity(&m);
        if (i % 3 == 0)
            m.m[0][0] = inf;   // an infinite row
        else if (i % 3 == 1)
            m.m[1][3] = -1e6f;   // a translation too far out
        else
            m.m[2][1] = NAN;   // a row that is no number at all
        GrTransformSet(GR_TRANSFORM_WORLD, &m);
        GrModelSetTransform(model, 0);
        std::vector<float> pulled = Pulled(model, 0);
        // The whole matrix is replaced, not just the damaged element: in the second kind the
        // rotation was fine and the translation alone was out of range.
        EXPECT_EQ(pulled, std::vector<float>({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0})) << i;
        std::vector<std::u16string> lines = log.Take();
        if (i < 8) {
            ASSERT_EQ(lines.size(), 4u) << i;
            // A search from the back limited to position 0 tests for a prefix, as the numbers that
            // follow are not compared.
            EXPECT_EQ(lines[0].rfind(u"Bad transform (index 0) set on model 0x1234. (", 0), 0u);
            EXPECT_EQ(lines[1].rfind(u"(", 0), 0u);
        } else {
            EXPECT_TRUE(lines.empty());   // the ninth is repaired silently
        }
    }
    // The world transform is shared state outside the model, and the last pass, i = 8, put a NaN
    // in it.
    GrTransformIdentity(GR_TRANSFORM_WORLD);
}

TEST_F(GrModelTest, ReplacedGeometryKeepsTheTransformsAlreadySet) {
    HGrMaterial material = Material(2);
    HGrModel model = Model({Geoset({{0}, {1}})}, material);
    SetTranslation(model, 0, 3, 0, 0);
    SetTranslation(model, 1, 7, 0, 0);
    (void)Pulled(model, 0);
    // The new groups swap the slots of w0 and w1, so the stored values must move by world index.
    // Kept by slot, the first two results below would come out as 3 and 7.
    GrModelSetGeometry(model, 0, Geoset({{1}, {0}, {0, 1}}));
    std::vector<float> pulled = Pulled(model, 0);
    ASSERT_EQ(pulled.size(), 3u * 12);
    EXPECT_EQ(TranslationX(pulled, 0), 7.0f);
    EXPECT_EQ(TranslationX(pulled, 1), 3.0f);
    // The added group blends both kept values: (3 + 7) / 2 = 5.
    EXPECT_EQ(TranslationX(pulled, 2), 5.0f);

    // Fewer transforms: the ones that still exist stay.
    GrModelSetGeosets(model, 1, std::vector<HGrGeometry>{Geoset({{0}})}.data());
    EXPECT_EQ(Pulled(model, 0), std::vector<float>({1, 0, 0, 3, 0, 1, 0, 0, 0, 0, 1, 0}));
}

TEST_F(GrModelTest, InvalidInstructionIsLoggedAndTheProgramRebuilt) {
    HGrModel model = Model({Geoset({{0, 1}})}, Material(2));
    GrModelSetOwnerId(model, 0x77);
    CIGrModel* object = Object(model);
    // The program is rebuilt inside the model, so the good words have to be copied before one is
    // damaged.
    std::vector<uint32_t> good(object->m_program.begin(), object->m_program.end());
    // For one group of two the words are end, end, 0, 0, 1, end, end. Word 3 is the first source
    // of the blend into slot 0, and only slots 0 and 1 exist.
    object->m_program[3] = 40;   // no such slot
    SetTranslation(model, 0, 1, 0, 0);
    CGrLogLines log;
    object->Prepare();
    std::vector<std::u16string> lines = log.Take();
    ASSERT_EQ(lines.size(), 2u);
    // The position logged is where the instruction starts, word 2, not the bad source at word 3.
    EXPECT_EQ(lines[0], u"GrCombiner: Invalid combine instruction at 2 of 7 for model 0x77");
    EXPECT_EQ(lines[1],
              u"GrCombiner: All instructions: ffffffff ffffffff 00000000 00000028 "
              u"00000001 ffffffff ffffffff ");
    EXPECT_EQ(std::vector<uint32_t>(object->m_program.begin(), object->m_program.end()), good);
    // The failed run leaves the transforms marked as not yet combined, although the program is
    // good again.
    EXPECT_TRUE(object->m_combinedDirty);
}

TEST_F(GrModelTest, ColoursAlphaAndVisibility) {
    HGrModel model = Model({Geoset({{0}}), Geoset({{0}})}, Material(2));
    GrModelSetColor(model, 0x11223344);
    GrModelSetSubmodelColor(model, 1, 0xAABBCCDD);
    GrModelSetAlpha(model, 128);
    // Alpha is the top byte: 128 is 0x80 and replaces both the 0x11 and the 0xAA set before, while
    // the lower three bytes keep each submodel's own colour.
    EXPECT_EQ(Object(model)->Submodel(0).color, 0x80223344u);
    EXPECT_EQ(Object(model)->Submodel(1).color, 0x80BBCCDDu);
    GrModelSetVisible(model, 0);
    // The model-wide call reaches both submodels, so a single one can be shown again only after
    // it.
    GrModelSetSubmodelVisible(model, 1, 1);
    EXPECT_EQ(Object(model)->Submodel(0).visible, 0u);
    EXPECT_EQ(Object(model)->Submodel(1).visible, 1u);
}

TEST_F(GrModelTest, SubmodelConstantsStaySortedAndReplaceByKey) {
    HGrModel model = Model({Geoset({{0}})}, Material(2));
    const uint32_t a[4] = {1, 2, 3, 4}, b[4] = {5, 6, 7, 8}, c[4] = {9, 9, 9, 9};
    GrModelSetSubmodelConstant(model, 0, 30, a);
    GrModelSetSubmodelConstant(model, 0, 10, b);
    // Key 30 is already present, so this overwrites its value and adds no entry: four calls leave
    // three entries.
    GrModelSetSubmodelConstant(model, 0, 30, c);
    GrModelSetSubmodelConstant(model, 0, 20, a);
    const TArray<GrSubmodelConstant>& list = *Object(model)->Submodel(0).constants;
    ASSERT_EQ(list.Count(), 3u);
    EXPECT_EQ(list[0].key, 10u);
    EXPECT_EQ(list[1].key, 20u);
    EXPECT_EQ(list[2].key, 30u);
    EXPECT_EQ(list[2].value[0], 9u);
}

TEST_F(GrModelTest, RayTestsSkipTranslucentDefinitionsWhenAsked) {
    HGrMaterial opaque = Material(2, 1, 1);
    // The translucent flag goes into the definition's flags, not the material's; that is where the
    // ray test looks for it.
    HGrMaterial glass = Material(11, 2, 2, GR_SHADER_TRANSLUCENT);
    // The glass submodel is nearer (z = 5) than the opaque one (z = 20).
    HGrModel model = Model({Geoset({{0}}, 20), Geoset({{0}}, 5)}, {opaque, glass});
    SetTranslation(model, 0, 0, 0, 0);
    // The ray runs along z at (0.1, 0.1), inside the triangle with corners (0, 0), (0, 0.5) and
    // (0.5, 0), so it meets both submodels.
    const Vector3 origin = {0.1f, 0.1f, 0};
    const Vector3 dir = {0, 0, 1};
    float distance = 1000;
    EXPECT_TRUE(GrModelIntersectRay(model, &origin, &dir, 0, &distance, 0));
    EXPECT_NEAR(distance, 5, 0.01f);
    distance = 1000;
    EXPECT_TRUE(
        GrModelIntersectRay(model, &origin, &dir, 0, &distance, GR_MODEL_RAY_SKIP_TRANSLUCENT));
    EXPECT_NEAR(distance, 20, 0.01f);
    // A miss leaves the distance alone.
    const Vector3 away = {50, 50, 0};
    EXPECT_FALSE(GrModelIntersectRay(model, &away, &dir, 0, &distance, 0));
    EXPECT_NEAR(distance, 20, 0.01f);
}

TEST_F(GrModelTest, ExtentReachesOverEveryGroupSphereOfEveryModel) {
    // Each group is a triangle whose sphere has centre (g + 0.25, 0.25, 10) and radius 0.354;
    // the fast square roots are good to about 0.4 %.
    HGrModel first = Model({Geoset({{0}, {1}})}, Material(2));
    HGrModel second = Model({Geoset({{0}})}, Material(2));
    SetTranslation(first, 1, 0, 0, -4);   // the second group's sphere moves down to z 6
    SetTranslation(second, 0, -3, 0, 5);
    const HGrModel models[2] = {first, second};
    // The height of 100 is there to be ignored: the radius is measured in x and y, while a
    // distance in three dimensions would be about 90.
    const Vector3 centre = {0.25f, 0.25f, 100};
    float radius = -1, z[2] = {};
    GrModelsMeasureExtent(2, models, &centre, &radius, z);
    // The second model's centre moves from x 0.25 to -2.75, 3 away from the measuring point, and
    // the sphere's own radius is added.
    EXPECT_NEAR(radius, 3.0f + 0.354f, 0.02f);   // the moved second model reaches furthest
    EXPECT_NEAR(z[0], 6 - 0.354f, 0.01f);
    EXPECT_NEAR(z[1], 15 + 0.354f, 0.01f);
    GrModelsMeasureExtent(1, models, &centre, &radius, z);
    // With the first model alone, its second group at x 1.25 reaches furthest. Its first transform
    // was never set and acts as identity, so the top stays at 10 + 0.354.
    EXPECT_NEAR(radius, 1.0f + 0.354f, 0.01f);
    EXPECT_NEAR(z[1], 10 + 0.354f, 0.01f);
    // Nothing measured: crossed heights.
    GrModelsMeasureExtent(0, models, &centre, &radius, z);
    EXPECT_EQ(radius, 0.0f);
    EXPECT_EQ(z[0], std::numeric_limits<float>::infinity());
    EXPECT_EQ(z[1], -std::numeric_limits<float>::infinity());
}

TEST_F(GrModelTest, CloneSharesGeometryAndCopiesTransformsButNotOwnerOrCache) {
    HGrModel model = Model({Geoset({{0}, {1}})}, Material(2));
    SetTranslation(model, 1, 9, 0, 0);
    GrModelSetOwnerId(model, 5);
    // Caching the original first makes the clone's count of zero below mean something.
    GrModelArrayCache(1, &model);
    HGrModel clone = Keep(GrModelClone(model));
    EXPECT_EQ(GrModelGetOwnerId(clone), 0u);
    EXPECT_EQ(Object(clone)->m_cachedCount, 0u);
    EXPECT_EQ(TranslationX(Pulled(clone, 0), 1), 9.0f);
    EXPECT_EQ(Object(clone)->Submodel(0).geosetId, Object(model)->Submodel(0).geosetId);
    EXPECT_NE(Object(clone)->GetId(), Object(model)->GetId());
    // A model may not be released while cached, and the fixture's TearDown releases every kept
    // handle.
    GrModelArrayUncache(1, &model);
}

TEST_F(GrModelTest, BackEndPullsTextureMatricesOfBothSets) {
    GrFakeMaterialDesc desc = {};
    desc.definitionId = desc.collageId = 1;
    desc.sortOrder = 2;
    desc.materialFlags = GR_MATERIAL_STAGE_TRANSFORMS;
    desc.texTransforms = 1;
    HGrModel model = Model({Geoset({{0}})}, Keep(GrFakeMaterialCreate(desc)));
    GrTransformIdentity(GR_TRANSFORM_TEXTURE1);
    GrTransformTranslate(GR_TRANSFORM_TEXTURE1, {0.5f, 0.25f, 0});
    // This setter takes the matrix from GR_TRANSFORM_TEXTURE1; the texture setter below takes its
    // own from GR_TRANSFORM_TEXTURE0.
    GrModelSetStageTransform(model, 0);
    GrTransformIdentity(GR_TRANSFORM_TEXTURE0);
    GrTransformScale(GR_TRANSFORM_TEXTURE0, {2, 3, 1});
    GrTransformTranslate(GR_TRANSFORM_TEXTURE0, {1, 0, 0});
    GrModelSetTextureTransform(model, 0);
    // The model holds copies by now, so resetting the shared transforms must not change what is
    // drawn.
    GrTransformIdentity(GR_TRANSFORM_TEXTURE0);
    GrTransformIdentity(GR_TRANSFORM_TEXTURE1);

    GrFakeDdiSetTexturePulls(1, 1, false);
    GrDeviceRenderModels(m_device, 1, &model, 0);
    GrDeviceFlush(m_device);
    std::vector<GrFakeDrawnItem> drawn = GrFakeDdiTakeDrawn();
    ASSERT_EQ(drawn.size(), 1u);
    // The identity belongs to the stage transform; the other set would give 2 and 3 on the
    // diagonal. A 2x2 form has no room for the translation of 0.5 and 0.25.
    EXPECT_EQ(drawn[0].textureMatrices2x2, std::vector<float>({1, 0, 0, 1}));
    // 2D form: rows (m00, m10), (m01, m11), (m03, m13).
    EXPECT_EQ(drawn[0].textureMatrices,
              std::vector<float>({2, 0, 0, 0, 0, 3, 0, 0, 2, 0, 1, 0, 0, 0, 0, 1}));
}

TEST_F(GrModelTest, ChangesWhileQueuedAndClosingWhileQueuedOrCachedAssert) {
    HGrModel model = Model({Geoset({{0}})}, Material(2));
    GrDeviceRenderModels(m_device, 1, &model, 0);
    // Queueing counts as a use of the model, and the flush gives it back. The calls in between
    // that would change or close it have to assert.
    EXPECT_EQ(Object(model)->m_renderRefCount, 1u);
    // A death test runs its statement in a child process, so the model here stays queued and
    // intact for the checks that follow.
    EXPECT_DEATH(GrModelSetViewState(model), "m_renderRefCount == 0");
    EXPECT_DEATH(GrModelSetMaterial(model, 0, Material(3)), "m_renderRefCount == 0");
    EXPECT_DEATH(HandleRelease(model), "Model closed while in render queue");
    GrDeviceFlush(m_device);
    EXPECT_EQ(Object(model)->m_renderRefCount, 0u);
    GrModelSetViewState(model);   // unlocked again

    HGrModel cached =
        Keep(GrModelCreate(1, std::vector<HGrGeometry>{Geoset({{0}})}.data(),
                           std::vector<HGrMaterial>{Material(2)}.data(), nullptr, nullptr));
    GrModelArrayCache(1, &cached);
    EXPECT_DEATH(HandleRelease(cached), "Model closed while cached");
    // Must come before TearDown, which would otherwise run into the assertion just tested.
    GrModelArrayUncache(1, &cached);
}

TEST_F(GrModelTest, MergedModelBakesGeosetsIntoOneWithGeneratedTextureSets) {
    const float a[9] = {0, 0, 0, 0, 1, 0, 1, 0, 0};
    const float b[9] = {0, 0, 0, 0, 2, 0, 2, 0, 0};
    uint16_t triangle[3] = {0, 1, 2};
    HGrGeoset geosets[2] = {
        Keep(GrGeosetCreate(3, GR_FVF_POSITION, const_cast<float*>(a), 3, triangle, 0)),
        Keep(GrGeosetCreate(3, GR_FVF_POSITION, const_cast<float*>(b), 3, triangle, 0))};
    // Placements are split by axis: x[i], y[i] and z[i] are the three matrix rows of geoset i,
    // with the translation last. The first geoset moves by (10, 0, 20), the second by (0, 5, 20).
    const float x[2][4] = {{1, 0, 0, 10}, {1, 0, 0, 0}};
    const float y[2][4] = {{0, 1, 0, 0}, {0, 1, 0, 5}};
    const float z[2][4] = {{0, 0, 1, 20}, {0, 0, 1, 20}};
    const float u[2][3] = {{1, 0, 0}, {1, 0, 0}};
    const float v[2][3] = {{0, 1, 0}, {0, 1, 0}};
    // Set 0 from the world position (mode 1), set 1 from the vertices' mean (mode 2).
    HGrModel model = Keep(GrModelCreateMerged(2, geosets, Material(2), x, y, z, u, v, 0x21));
    GrModelSetViewState(model);
    SetTranslation(model, 0, 0, 0, 0);
    ASSERT_EQ(GrModelGetSubmodelCount(model), 1u);
    GrDeviceRenderModels(m_device, 1, &model, 0);
    GrDeviceFlush(m_device);
    std::vector<GrFakeDrawnItem> drawn = GrFakeDdiTakeDrawn();
    ASSERT_EQ(drawn.size(), 1u);
    const GrFakeGeoset* merged = GrFakeDdiFindGeoset(drawn[0].device, drawn[0].item.geometryId);
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->fvf, uint32_t(GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(2)));
    // The second triangle's indices are shifted by the first geoset's three vertices.
    EXPECT_EQ(merged->indices, std::vector<uint16_t>({0, 1, 2, 3, 4, 5}));
    ASSERT_EQ(merged->vertexCount, 6u);
    // A vertex is ten floats, or 40 bytes: position at 0, normal at 3, texture set 0 at 6 and set
    // 1 at 8.
    auto vertex = [&](uint32_t i) {
        std::vector<float> f(10);
        memcpy(f.data(), merged->vertices.data() + i * 40, 40);
        return f;
    };
    // Vertex 2 of the first geoset: (1, 0, 0) moved by (10, 0, 20); set 0 its world position;
    // set 1 the mean x and y of the first geoset's placed vertices.
    std::vector<float> v2 = vertex(2);
    EXPECT_EQ(v2[0], 11.0f);
    EXPECT_EQ(v2[2], 20.0f);
    // Set 0 comes out as 10, the x offset of the first placement, for a vertex whose own x is 11.
    EXPECT_EQ(v2[6], 10.0f);
    EXPECT_EQ(v2[7], 0.0f);
    // The placed x values are 10, 10 and 11 and the y values 0, 1 and 0, hence 31 / 3 and 1 / 3.
    EXPECT_NEAR(v2[8], 31.0f / 3, 1e-5f);
    EXPECT_NEAR(v2[9], 1.0f / 3, 1e-5f);
    std::vector<float> v4 = vertex(4);
    EXPECT_EQ(v4[1], 7.0f);   // (0, 2, 0) moved by (0, 5, 20)
    EXPECT_EQ(v4[6], 0.0f);
    // Both values are the second placement's x and y offsets, 0 and 5, although the vertex itself
    // is at y = 7.
    EXPECT_EQ(v4[7], 5.0f);
}

TEST_F(GrModelTest, EffectsReadTheModelsTheyFollow) {
    HGrModel model = Model({Geoset({{0}, {1}})}, Material(2));
    GrModelSetRenderGroup(model, 5);
    SetTranslation(model, 1, 7, 0, 0);
    GrEffectModels& models = IGrEffectModels();
    EXPECT_EQ(models.RenderGroup(model), 5u);
    // Checked with an assertion that ends the test, because the next line dereferences the result.
    ASSERT_NE(models.WorldTransform(model, 1), nullptr);
    EXPECT_EQ(models.WorldTransform(model, 1)->m[0][3], 7.0f);
    // The geoset uses transforms 0 and 1, so index 2 is past the end and gives null, as does
    // submodel 1 of this one-submodel model below.
    EXPECT_EQ(models.WorldTransform(model, 2), nullptr);
    uint32_t count = 0;
    EXPECT_NE(models.CombinedTransforms(model, 0, &count), nullptr);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(models.SubmodelGeometry(model, 0),
              static_cast<CGrIdObject*>(Object(model)->Submodel(0).geoset));
    EXPECT_EQ(models.SubmodelGeometry(model, 1), nullptr);
}
