// Runtime models on the recording back end: their build from model files in a scratch folder
// (the placeholder of a missing file, shared records), the frame step's clock, the level of
// detail, the fade-in of late materials and the model views.
#include <cmath>
#include <string>

#include "engine/sound/tests/SndMuted.h"
#include "engine/model/MdlLoadInt.h"
#include "engine/model/tests/MdlModelFixture.h"

// Builds runtime models from small files written to the scratch folder and checks the instance,
// its renderer model and its material sets directly. A test usually creates a model with Loose and
// ModelCreate, passes it to Keep so that TearDown releases it, then moves time with ModelFrameStep
// before Update evaluates the model at the new clock. The clock, the view stack and the switches
// for forced materials, forced detail and unused records are global. Tests therefore compare clock
// values with one read earlier, and put switches and pushed views back.
TEST_F(MdlModelTest, MissingFileGivesTheCapsuleAndIsNotReady) {
    HModel model = Keep(ModelCreate(m_dir.Path("absent.mdl").c_str(), {0, 0, 0}, 0, nullptr));
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(ModelIsReady(model), 0u);
    CIGrModel* gr = IGrModelFromHandle(Model(model)->m_grModel);
    ASSERT_EQ(gr->SubmodelCount(), 1u);
    const CIGrGeosetData* data = gr->Submodel(0).geoset->m_data;
    // 4 rings: 4 * 4 + 6 vertices around the z axis, radius 36, from z 0 to -72.
    ASSERT_EQ(data->m_vertexCount, 22u);
    float radius = 0, zMin = 1e9f, zMax = -1e9f;
    for (uint32_t i = 0; i < data->m_vertexCount; ++i) {
        // The vertices are raw bytes, so the index is scaled by the vertex size; the position
        // comes first in each vertex.
        const float* p = reinterpret_cast<const float*>(&data->m_vertices[i * data->m_vertexSize]);
        radius = std::fmax(radius, std::sqrt(p[0] * p[0] + p[1] * p[1]));
        zMin = std::fmin(zMin, p[2]);
        zMax = std::fmax(zMax, p[2]);
    }
    // The radius goes through a square root and gets a tolerance, while the heights must match
    // exactly.
    EXPECT_NEAR(radius, 36.0f, 1e-4f);
    EXPECT_EQ(zMin, -72.0f);
    EXPECT_EQ(zMax, 0.0f);
    // The placeholder is drawn: it is not built, so an update only places and appends it.
    EXPECT_EQ(Update(model, 0.1f), 1u);

    // A valid skeleton without anything to draw is a capsule too.
    MdwModel empty;
    empty.geometry.layeredMtls.clear();
    HModel bare = Keep(ModelCreate(Loose("bare.mdl", empty).c_str(), {0, 0, 0}, 0, nullptr));
    EXPECT_EQ(ModelIsReady(bare), 0u);
    EXPECT_EQ(IGrModelFromHandle(Model(bare)->m_grModel)->SubmodelCount(), 1u);
}

TEST_F(MdlModelTest, ModelsOfOneFileShareItsRecordsUntilTheLastGoes) {
    std::u16string path = Loose("hero.mdl", Triangle());
    // These two handles are not passed to Keep, because the test releases them itself and TearDown
    // would release them a second time.
    HModel a = ModelCreate(path.c_str(), {0, 0, 0}, 0, nullptr);
    HModel b = ModelCreateAt(path.c_str(), {5, 0, 0});
    ASSERT_EQ(ModelIsReady(a), 1u);
    ModelInstance* ma = Model(a);
    ModelInstance* mb = Model(b);
    EXPECT_EQ(ma->m_geom, mb->m_geom);
    EXPECT_EQ(ma->m_skel, mb->m_skel);
    EXPECT_EQ(ma->m_geom->m_instanceCount, 2u);
    EXPECT_EQ(ma->m_skel->m_instanceCount, 2u);
    // One set of renderer geosets serves both.
    EXPECT_EQ(IGrModelFromHandle(ma->m_grModel)->Submodel(0).geoset,
              IGrModelFromHandle(mb->m_grModel)->Submodel(0).geoset);
    EXPECT_EQ(ma->m_iOpaqueMtls, mb->m_iOpaqueMtls);

    // With the keep switch on, the records wait for their linger time after the last model.
    MdlSetKeepUnused(1);
    HandleRelease(a);
    // The second model still uses both records, so none of them counts as unused yet.
    EXPECT_EQ(MdlGetUnusedCount(), 0u);
    HandleRelease(b);
    // The two are the geometry record and the skeleton record of the file.
    EXPECT_EQ(MdlGetUnusedCount(), 2u);
    // The switch goes off before the purge, which also restores the value set by the fixture; the
    // next model then starts without lingering records.
    MdlSetKeepUnused(0);
    MdlDeleteUnused();

    // With it off, the last model takes them with it.
    HModel c = ModelCreate(path.c_str(), {0, 0, 0}, 0, nullptr);
    EXPECT_EQ(ModelGetLiveCount(), 1u);
    HandleRelease(c);
    EXPECT_EQ(ModelGetLiveCount(), 0u);
    EXPECT_EQ(MdlGetUnusedCount(), 0u);
}

TEST_F(MdlModelTest, EffectObjectsFollowTheGeosetsWithTheirOwnMaterials) {
    MdwModel prop = ModelRealmEffectProp(u"post.tga");
    HModel model = Keep(ModelCreate(Loose("prop.mdl", prop).c_str(), {0, 0, 0}, 0, nullptr));
    ASSERT_EQ(ModelIsReady(model), 1u);
    ModelInstance* m = Model(model);
    const uint32_t geosets = m->m_geom->m_geosets.count;
    CIGrModel* gr = IGrModelFromHandle(m->m_grModel);
    // Geosets, then a cloud, a cloth, a lightning and a streak; one light.
    ASSERT_EQ(gr->SubmodelCount(), geosets + 4);
    // Effect objects are drawn through the submodel's dynamic geometry rather than a geoset. The
    // first one after the geosets is the cloud.
    EXPECT_EQ(gr->Submodel(geosets).dynamic,
              static_cast<CIGrGeometry*>(HandleGet(m->m_effects.clouds[0].cloud, GR_GEOMETRY_KEY)));
    EXPECT_EQ(m->m_lights.Count(), 1u);
    TArray<uint32_t> indices;
    // Yields one index per submodel into the mtls of a material set, in submodel order, so geosets
    // and effect objects can be checked in the same loop.
    IModelSubmodelMaterials(m, &indices);
    ASSERT_EQ(indices.Count(), gr->SubmodelCount());
    for (uint32_t i = 0; i < indices.Count(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(gr->Submodel(i).material,
                  IGrMaterialFromHandle(m->m_iOpaqueMtls->mtls[indices[i]]));
        EXPECT_EQ(gr->Submodel(i).visible, 1u);
    }
    EXPECT_TRUE(m->m_flags & MODEL_STATE_DYNAMIC);
}

TEST_F(MdlModelTest, BothReservedTextureTransformsFollowTheAnimations) {
    MdwModel m = Triangle();
    m.geometry.classFlags = 0x18000;   // both reserved texture transforms
    HModel model = Keep(ModelCreate(Loose("proj.mdl", m).c_str(), {0, 0, 0}, 0, nullptr));
    ASSERT_EQ(ModelIsReady(model), 1u);
    const CIGrModel* gr = IGrModelFromHandle(Model(model)->m_grModel);
    ASSERT_EQ(gr->m_textureB.Count(), 2u);
    GrMatrix identity;
    GrMatrixIdentity(&identity);
    // A byte comparison is stricter than comparing floats: even a negative zero would fail.
    EXPECT_EQ(memcmp(&gr->m_textureB[0], &identity, sizeof(identity)), 0);
    // The projection maps (1, 1) to (1, 0): translated by a half, v flipped and halved.
    const float(*p)[4] = gr->m_textureB[1].m;
    // Column 3 holds the translation, so a row's sum over columns 0, 1 and 3 is its result for the
    // point (1, 1): here 0.5 + 0.5 = 1, and in the next row -0.5 + 0.5 = 0.
    EXPECT_EQ(p[0][0] + p[0][1] + p[0][3], 1.0f);
    EXPECT_EQ(p[1][0] + p[1][1] + p[1][3], 0.0f);
    EXPECT_EQ(p[0][3], 0.5f);
}

TEST_F(MdlModelTest, FrameStepTruncatesToTicksAndTheClockWraps) {
    uint32_t start = ModelGetClock();
    // A second has 100000 ticks, so this step is 0.4 ticks and truncates to none.
    ModelFrameStep(0.000004f);
    EXPECT_EQ(ModelGetClock(), start);
    ModelFrameStep(0.5f);
    EXPECT_EQ(ModelGetClock() - start, 50000u);
    // -1.5 ticks truncate toward zero to -1; rounding down would give -2.
    EXPECT_EQ(MdlSecondsToTicks(-0.000015f), -1);
    // 1e14 ticks do not fit in 32 bits. The conversion saturates, since a plain cast of such a
    // float is undefined in C++, as it is for NaN.
    EXPECT_EQ(MdlSecondsToTicks(1e9f), INT32_MAX);
    EXPECT_EQ(MdlSecondsToTicks(-1e9f), INT32_MIN);
    EXPECT_EQ(MdlSecondsToTicks(std::nanf("")), 0);
    // Past 2^32 ticks the clock starts over (the sanitizer would stop a signed overflow).
    uint32_t before = ModelGetClock();
    // 20000 seconds are 2000000000 ticks, just below INT32_MAX. One step of 40000 seconds would
    // saturate, so the distance is covered in several steps.
    ModelFrameStep(20000.0f);
    ModelFrameStep(20000.0f);
    uint32_t high = ModelGetClock();
    EXPECT_EQ(high - before, 4000000000u);
    ModelFrameStep(20000.0f);
    // From a clock of 50000, for example, the first two steps reach 4000050000 and the third wraps
    // to 1705082704.
    EXPECT_LT(ModelGetClock(), high);
    // Unsigned subtraction still gives the elapsed ticks across the wrap.
    EXPECT_EQ(ModelGetClock() - high, 2000000000u);
}

TEST_F(MdlModelTest, LevelOfDetailFollowsDistanceOverSize) {
    HModel model =
        Keep(ModelCreate(Loose("lod.mdl", Triangle(100.0f)).c_str(), {0, 0, 0}, 0, nullptr));
    ASSERT_EQ(ModelIsReady(model), 1u);
    struct Case {
        float distance;
        uint32_t level;
    };
    // With a size of 100 the ratios are 5, 6 and 15, giving the level bits 1, 2 and 4. Going back
    // to 500 shows that the level also returns to high detail.
    for (Case c : {Case{500, 1}, Case{600, 2}, Case{1500, 4}, Case{500, 1}}) {
        SCOPED_TRACE(c.distance);
        ModelViewSet({c.distance, 0, 0}, {-1, 0, 0});
        Update(model, 0.01f);
        EXPECT_EQ(Model(model)->m_drawBits & MODEL_DRAW_LOD_MASK, c.level);
    }
    // Forced high detail, and flag 2 keeps the level that is set.
    ModelViewSet({1500, 0, 0}, {-1, 0, 0});
    ModelForceHighLod(1);
    Update(model, 0.01f);
    EXPECT_EQ(Model(model)->m_drawBits & MODEL_DRAW_LOD_MASK, 1u);
    ModelForceHighLod(0);
    // At this distance the level would be 4, but the flag leaves the forced 1 in place until the
    // next plain update.
    Update(model, 0.01f, MODEL_UPDATE_KEEP_LOD);
    EXPECT_EQ(Model(model)->m_drawBits & MODEL_DRAW_LOD_MASK, 1u);
    Update(model, 0.01f);
    EXPECT_EQ(Model(model)->m_drawBits & MODEL_DRAW_LOD_MASK, 4u);
}

TEST_F(MdlModelTest, LateMaterialsFadeInOverFortyThousandTicks) {
    HModel model =
        Keep(ModelCreate(Loose("late.mdl", LitTriangle()).c_str(), {0, 0, 0}, 0, nullptr));
    ModelInstance* m = Model(model);
    ASSERT_EQ(ModelIsReady(model), 1u);
    CIGrMaterial* material = IGrMaterialFromHandle(m->m_iOpaqueMtls->mtls[0]);
    uint32_t valid = material->m_valid;
    // Clearing the field makes the material count as not ready; the old value is kept so that it
    // can be restored exactly.
    material->m_valid = 0;
    // Two frames wait for the materials: nothing is drawn.
    for (int frame = 0; frame < 2; ++frame) {
        ModelFrameStep(0.1f);
        EXPECT_EQ(Update(model, 0.1f), 0u);
    }
    EXPECT_TRUE(m->m_drawBits & MODEL_DRAW_FADE_PENDING);
    material->m_valid = valid;
    // Ready on the third: opacity 0, so still not drawn.
    ModelFrameStep(0.1f);
    // The fade starts at the clock of this update, so no ticks have passed and the opacity is 0.
    EXPECT_EQ(Update(model, 0.1f), 0u);
    EXPECT_EQ(m->m_currentOpacity, 0u);
    ModelFrameStep(0.2f);
    Update(model, 0.2f);
    // 20000 of 40000 ticks give 255 * 0.5 = 127.5, truncated to 127.
    EXPECT_EQ(m->m_currentOpacity, 127u);
    ModelFrameStep(0.2f);
    EXPECT_EQ(Update(model, 0.2f), 1u);
    EXPECT_EQ(m->m_currentOpacity, 255u);
    // The pending bit stays set through the fade and is gone once full opacity is reached.
    EXPECT_FALSE(m->m_drawBits & MODEL_DRAW_FADE_PENDING);

    // Materials ready at once: full opacity from the first frame.
    HModel quick =
        Keep(ModelCreate(Loose("late.mdl", LitTriangle()).c_str(), {0, 0, 0}, 0, nullptr));
    EXPECT_EQ(Update(quick, 0.1f), 1u);
    EXPECT_EQ(Model(quick)->m_currentOpacity, 255u);
}

TEST_F(MdlModelTest, FadeAcrossTheClockWrapCountsBySignedDifference) {
    // Bring the clock to about 20000 ticks before it wraps.
    for (uint32_t left = 0u - ModelGetClock(); left > 25000 || left == 0;
         left = 0u - ModelGetClock()) {
        // Unsigned negation gives the ticks left before the wrap, with 0 meaning a clock at 0 and
        // a whole turn to go. Large gaps shrink by 1000000000 ticks, which stays below the
        // saturation limit, and the last step aims 20000 short. From 0, four large steps leave
        // 294967296, and a step of 294947296 leaves about 20000. The loop accepts up to 25000
        // because the float seconds round the step.
        uint32_t step = left > 1000020000u || left == 0 ? 1000000000u : left - 20000u;
        ModelFrameStep(float(step) / 100000.0f);
    }
    HModel model =
        Keep(ModelCreate(Loose("wrap.mdl", LitTriangle()).c_str(), {0, 0, 0}, 0, nullptr));
    ModelInstance* m = Model(model);
    CIGrMaterial* material = IGrMaterialFromHandle(m->m_iOpaqueMtls->mtls[0]);
    uint32_t valid = material->m_valid;
    material->m_valid = 0;
    // The first update finds the material not ready and leaves the fade pending. The second finds
    // it ready and records the start, with the clock unmoved between them.
    Update(model, 0);
    material->m_valid = valid;
    Update(model, 0);
    uint32_t fadeStart = m->m_fadeStart;
    ASSERT_GT(fadeStart, 0xFFFF0000u);
    // 30000 ticks later the clock has wrapped; three quarters of the fade are done.
    ModelFrameStep(0.3f);
    // At most 25000 ticks were left, so 30000 must pass the wrap, and the clock is now numerically
    // below the start. Comparing the two values directly would put the start in the future.
    ASSERT_LT(ModelGetClock(), fadeStart);
    Update(model, 0.3f);
    // 255 * 30000 / 40000 is 191.25, truncated to 191.
    EXPECT_EQ(m->m_currentOpacity, 191u);
}

TEST_F(MdlModelTest, ViewSetBuildsBillboardRowsAndPushesCopy) {
    ModelViewSet({1, 2, 3}, {0, -2, 0});   // looking toward -y: q = (0, 1, 0), r = (1, 0)
    const ModelView& view = ModelViewGetTop();
    EXPECT_EQ(view.eye.z, 3.0f);
    // The direction has length 2, so these unit rows also show that it is normalized.
    const float facing[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(view.facingRows[i][j], facing[i][j]) << i << j;
    // Straight down: only the eye changes.
    ModelViewSet({7, 7, 7}, {0, 0, 5});
    // A vertical direction has no horizontal part from which to build the rows, so they keep the
    // values of the previous call.
    EXPECT_EQ(ModelViewGetTop().eye.x, 7.0f);
    EXPECT_EQ(ModelViewGetTop().facingRows[0][0], 1.0f);

    // This is a copy, not a reference, so it keeps the old view while the stack changes.
    ModelView saved = ModelViewGetTop();
    ModelViewPush();
    // The pushed view starts as a copy of the one below. Changing it must leave the lower one
    // untouched, which the byte comparison after the pop confirms.
    ModelViewSet({9, 9, 9}, {1, 0, 0});
    EXPECT_EQ(ModelViewGetCount(), 2u);
    ModelViewPop();
    EXPECT_EQ(memcmp(&ModelViewGetTop(), &saved, sizeof(saved)), 0);
}

TEST_F(MdlModelTest, NinthViewPushAndPoppingTheLastViewFail) {
    for (int i = 0; i < 8; ++i)
        ModelViewPush();
    // The view already on the stack plus eight pushed ones make nine, the most it holds.
    EXPECT_EQ(ModelViewGetCount(), 9u);
    // The death check runs the statement in a child process, so this process still has nine views
    // and the eight pops below end at one.
    EXPECT_DEATH(ModelViewPush(), "MODEL_VIEW_ABUSE");
    for (int i = 0; i < 8; ++i)
        ModelViewPop();
    EXPECT_DEATH(ModelViewPop(), "s_modelView.Count");
}

TEST_F(MdlModelTest, EffectIdsKeepTheLargestFourAndSwapTheModelsSet) {
    HModel model = Keep(ModelCreate(Loose("fx.mdl", Triangle()).c_str(), {0, 0, 0}, 0, nullptr));
    ModelInstance* m = Model(model);
    ModelMtlSet* plain = m->m_iOpaqueMtls;
    for (uint32_t id : {7u, 3u, 9u, 7u})
        ModelAddEffect(model, id);
    // The key holds one id per byte, with the largest in the lowest byte; the second 7 adds
    // nothing.
    EXPECT_EQ(MdlTexEffectKey(m->m_effectKey), 0x00030709u);
    EXPECT_EQ(m->m_iOpaqueMtls->kind, 0x00030709u);
    EXPECT_NE(m->m_iOpaqueMtls, plain);
    // The renderer model draws the new set's material.
    EXPECT_EQ(IGrModelFromHandle(m->m_grModel)->Submodel(0).material,
              IGrMaterialFromHandle(m->m_iOpaqueMtls->mtls[0]));
    // Removing an id that was never added leaves the key alone.
    ModelRemoveEffect(model, 5);
    EXPECT_EQ(MdlTexEffectKey(m->m_effectKey), 0x00030709u);
    ModelRemoveEffect(model, 9);
    // The remaining ids move down one byte, so the key does not depend on the order of adding and
    // removing.
    EXPECT_EQ(MdlTexEffectKey(m->m_effectKey), 0x00000307u);
    EXPECT_EQ(m->m_iOpaqueMtls->kind, 0x00000307u);

    // A placeholder takes no effects.
    HModel capsule = Keep(ModelCreate(m_dir.Path("none.mdl").c_str(), {0, 0, 0}, 0, nullptr));
    ModelAddEffect(capsule, 4);
    EXPECT_EQ(MdlTexEffectKey(Model(capsule)->m_effectKey), 0u);
    // An id has to fit in one byte of the key, so 256 is refused.
    EXPECT_DEATH(ModelAddEffect(model, 256), "id<=255");
}

TEST_F(MdlModelTest, BlitTextureRebuildsBothSetsForTheNewTextures) {
    HModel model = Keep(ModelCreate(Loose("blit.mdl", Triangle()).c_str(), {0, 0, 0}, 0, nullptr));
    ModelInstance* m = Model(model);
    const uint32_t red = 0xFFFF0000u;
    HGrTexture texture = GrTextureCreateSolid(&red);
    ModelSetBlitTexture(model, 2, texture);
    // Compares the texture objects behind the handles rather than the handle values.
    EXPECT_EQ(IGrTextureFromHandle(m->m_blitTextures[2]), IGrTextureFromHandle(texture));
    ASSERT_NE(m->m_iOpaqueMtls, nullptr);
    ASSERT_NE(m->m_iTranslucentMtls, nullptr);
    EXPECT_EQ(m->m_iOpaqueMtls->blitTextures[2], m->m_blitTextures[2]);
    EXPECT_EQ(m->m_iTranslucentMtls->kind, MDL_MTLSET_TRANSLUCENT);
    // The test gives up its own handle while the texture is still set on the model; the null call
    // then empties the slot.
    HandleRelease(texture);
    ModelSetBlitTexture(model, 2, nullptr);
    EXPECT_EQ(m->m_blitTextures[2], nullptr);
    EXPECT_DEATH(ModelSetBlitTexture(model, 6, nullptr), "blitTexId<MODEL_NUM_TEX_BLITIDS");
}

TEST_F(MdlModelTest, TintColoursGeosetsAndClothsButNotClouds) {
    HModel model = Keep(ModelCreate(Loose("tint.mdl", ModelRealmEffectProp(u"post.tga")).c_str(),
                                    {0, 0, 0}, 0, nullptr));
    ModelInstance* m = Model(model);
    ASSERT_EQ(ModelIsReady(model), 1u);
    CIGrModel* gr = IGrModelFromHandle(m->m_grModel);
    const uint32_t geosets = m->m_geom->m_geosets.count;
    // Read before the tint is applied, so the later check compares with the cloud's own colour
    // rather than an assumed white.
    const uint32_t cloud = gr->Submodel(geosets).color;
    const float tint[4] = {1.0f, 0.5f, 0.0f, 0.25f};
    MdlTexSetEffectColor(m, 0, tint);
    MdlTexApplyTint(m);
    // The channels are alpha, red, green and blue: 0.5 * 255 truncates to 0x7F. The tint's alpha
    // of 0.25 does not reach the submodel, whose alpha stays 0xFF.
    EXPECT_EQ(gr->Submodel(0).color, 0xFFFF7F00u);
    EXPECT_EQ(gr->Submodel(geosets).color, cloud);
    EXPECT_EQ(gr->Submodel(geosets + 1).color, 0xFFFF7F00u);   // the cloth
    // Slot 3 marks the base colour for the colour animation.
    MdlTexSetEffectColor(m, 3, tint);
    EXPECT_TRUE(m->m_flags & MODEL_STATE_BASE_COLOR_CHANGED);
    // Slots end at 3; a larger one stops the program rather than being ignored.
    EXPECT_DEATH(MdlTexSetEffectColor(m, 4, tint), "No valid case");
}

TEST_F(MdlModelTest, MaterialsAreReadyWhileBasicMaterialsAreForced) {
    HModel model = Keep(ModelCreate(Loose("basic.mdl", Triangle()).c_str(), {0, 0, 0}, 0, nullptr));
    ModelInstance* m = Model(model);
    CIGrMaterial* material = IGrMaterialFromHandle(m->m_iOpaqueMtls->mtls[0]);
    uint32_t valid = material->m_valid;
    material->m_valid = 0;
    EXPECT_FALSE(ModelMaterialsReady(m));
    ModelForceBasicMaterials(1);
    // The material is still not valid here, so the switch alone makes the answer true.
    EXPECT_TRUE(ModelMaterialsReady(m));
    // The switch is global and must go off again; the last check then shows that readiness comes
    // from the restored material.
    ModelForceBasicMaterials(0);
    material->m_valid = valid;
    EXPECT_TRUE(ModelMaterialsReady(m));
}

TEST_F(MdlModelTest, SoundsPastTheLastSequencePlayForTheModelsLife) {
    CSndMuted muted;
    MdwModel m = Triangle();
    m.soundNames = {u"step.wav", u"rain.wav"};
    MdwSoundEvent step;   // of sequence 0: played by the sequence, not here
    step.name = 0;
    MdwSoundEvent rain;
    // Sequence 1 lies past the model's last one, which ties the sound to the model instead of a
    // sequence. The name is an index into soundNames.
    rain.sequence = 1;
    rain.name = 1;
    rain.range = 500.0f;
    rain.position[0] = 1;
    rain.position[1] = 2;
    rain.position[2] = 3;
    m.skeleton.soundEvents = {step, rain};
    std::u16string path = Loose("rainy.mdl", m);
    // Taking the calls also empties the record, so anything logged before the model is created
    // cannot be counted.
    StubTakeCalls();
    HModel model = Keep(ModelCreate(path.c_str(), {100, 0, 0}, 0, nullptr));
    std::vector<std::string> played;
    for (const std::string& call : StubTakeCalls()) {
        // Searching backward from position 0 can match only at the start, so this is a prefix
        // test.
        if (call.rfind("SndCachePlay(", 0) == 0)
            played.push_back(call);
    }
    ASSERT_EQ(played.size(), 1u);
    // Beside the model file, at the offset through the model's placement.
    EXPECT_NE(
        played[0].find(StubText(m_dir.Path("rain.wav").c_str()) + ", 0x1c11, (101, 2, 3), 500)"),
        std::string::npos)
        << played[0];
    EXPECT_EQ(Model(model)->m_ambientSounds.Count(), 1u);
    EXPECT_TRUE(Model(model)->m_flags & MODEL_STATE_SOUNDS_FOLLOW);

    // The same file is loaded with the flag. The calls of the first model were already taken, so a
    // play call found here would belong to this one.
    Keep(ModelCreate(path.c_str(), {0, 0, 0}, MODEL_CREATE_NO_AMBIENT_SOUNDS, nullptr));
    for (const std::string& call : StubTakeCalls())
        EXPECT_NE(call.rfind("SndCachePlay(", 0), 0u) << call;
}
