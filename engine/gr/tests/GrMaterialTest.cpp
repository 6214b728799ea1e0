// Materials from layers, passes and programs: sharing, hidden layers, sort orders, translucency,
// readiness, the fallback pass, programs and named constants, as the back end pulls them.
#include <gtest/gtest.h>

#include "engine/gr/tests/GrMatTestFixture.h"

namespace {

// Creates materials from layers, explicit passes and programs, and compares the definition pulled
// by the back end with the expected stages, flags and textures. Layers and Passes fill in plain
// arguments so that a test names just the part it is about; tests of sharing or of single fields
// call the creation functions directly. Planning happens on the pull, against the stage limit of
// that pull, so one material can give a full pass and then the fallback. Bad arguments are caught
// earlier, at creation, where record mode turns the failed check into a null handle.
class GrMaterialTest : public GrMatTest {
protected:
    HGrMaterial Layers(std::vector<uint32_t> ops, std::vector<uint32_t> flags = {},
                       uint32_t materialFlags = 0, uint32_t sortOrder = 0) {
        std::vector<HGrTexture> textures = Textures(uint32_t(ops.size()));
        return Keep(GrMaterialCreate(uint32_t(ops.size()), textures.data(), ops.data(),
                                     flags.empty() ? nullptr : flags.data(), nullptr, nullptr,
                                     materialFlags, sortOrder));
    }
    // One texture per stage; every pass has `stages` stages that load their texture.
    HGrMaterial Passes(std::vector<uint32_t> bufferOps, uint32_t stages,
                       std::vector<int32_t> texArray = {}) {
        uint32_t passCount = uint32_t(bufferOps.size());
        // The stage arrays run through all passes one after another, so a texArray passed in needs
        // passCount * stages entries.
        uint32_t total = passCount * stages;
        std::vector<uint32_t> stageCount(passCount, stages), args(total, 0x3), colorOp(total, 0),
            alphaOp(total, 16);
        std::vector<HGrTexture> textures = Textures(total);
        return Keep(GrMaterialCreatePasses(
            passCount, bufferOps.data(), stageCount.data(), total, args.data(), textures.data(),
            colorOp.data(), alphaOp.data(), nullptr, texArray.empty() ? nullptr : texArray.data(),
            nullptr, 0, 0));
    }
};

TEST_F(GrMaterialTest, EqualArgumentsShareOneObjectAndASortOrderChangeSharesTheParts) {
    std::vector<HGrTexture> textures = Textures(2);
    const uint32_t ops[2] = {0, 13};
    HGrMaterial a =
        Keep(GrMaterialCreate(2, textures.data(), ops, nullptr, nullptr, nullptr, 0, 2));
    HGrMaterial b =
        Keep(GrMaterialCreate(2, textures.data(), ops, nullptr, nullptr, nullptr, 0, 2));
    HGrMaterial c =
        Keep(GrMaterialCreate(2, textures.data(), ops, nullptr, nullptr, nullptr, 0, 3));
    // Each creation returns a handle of its own; the sharing is in the object behind it.
    EXPECT_NE(a, b);
    EXPECT_EQ(IGrMaterialFromHandle(a), IGrMaterialFromHandle(b));
    EXPECT_NE(IGrMaterialFromHandle(a), IGrMaterialFromHandle(c));
    // The sort order belongs to the material alone, so c is a new object that still uses the
    // shader and the collage of a.
    EXPECT_EQ(Info(a).shaderId, Info(c).shaderId);
    EXPECT_EQ(Info(a).collageId, Info(c).collageId);
    // One object for a and b, one for c.
    EXPECT_EQ(GrTestMaterialCount(), 2u);
}

TEST_F(GrMaterialTest, ALaterLoadLayerHidesTheLayersBelowIt) {
    std::vector<HGrTexture> textures = Textures(3);   // A, B, C
    // Op 0 replaces what lies below it, so layer A with op 7 can never be seen.
    const uint32_t ops[3] = {7, 0, 13};
    HGrMaterial material =
        Keep(GrMaterialCreate(3, textures.data(), ops, nullptr, nullptr, nullptr, 0, 0));
    GrFakeMaterial pulled = Pull(material);
    // A is gone from the texture list too, and the rest move down: B becomes layer 0 and C layer
    // 1.
    EXPECT_EQ(pulled.textureIds,
              (std::vector<uint32_t>{GrTextureGetId(textures[1]), GrTextureGetId(textures[2])}));
    ASSERT_EQ(pulled.passes.size(), 1u);
    const std::vector<DdiStageDef>& pass = pulled.passes[0];
    ASSERT_EQ(pass.size(), 3u);
    EXPECT_EQ(pass[0].colorOp, 0u);
    EXPECT_EQ(pass[0].layer, 0);
    EXPECT_EQ(pass[1].colorOp, 13u);
    EXPECT_EQ(pass[1].layer, 1);
    EXPECT_EQ(pass[2].colorOp, 0u);   // replaces the frame buffer: opaque
    // The hidden layer's blending op 7 does not count towards translucency either.
    EXPECT_FALSE(pulled.definitionFlags & GR_SHADER_TRANSLUCENT);
}

TEST_F(GrMaterialTest, SortOrdersDefaultByFlagsAndTranslucencyAndWrongOnesAreCorrected) {
    struct Case {
        uint32_t op, flags, sortOrder, want;
        const char* warning;
    };
    // A sort order of 0 asks for the default: 13 or 12 for the two material flags, else 2 for
    // opaque and 11 for translucent. An order that does not suit the kind falls back to that same
    // default with a warning, so op 0 with order 5 gives 2.
    const Case cases[] = {
        {0, 0x200000, 0, 13, nullptr},
        {0, 0x100000, 0, 12, nullptr},
        {0, 0, 0, 2, nullptr},
        {7, 0, 0, 11, nullptr},
        {7, 0, 3, 11, "Sort order 3 not valid for translucent material"},
        {0, 0, 5, 2, "Sort order 5 not valid for opaque material"},
        {0, 0, 12, 12, nullptr},
        {0, 0, 13, 13, nullptr},
        {0, 0, 14, 14, nullptr},
        {7, 0, 16, 16, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "op " << c.op << " sort " << c.sortOrder);
        TakeLog();
        HGrMaterial material = Layers({c.op}, {}, c.flags, c.sortOrder);
        EXPECT_EQ(Info(material).sortOrder, c.want);
        // Taken once into a variable, since both the number of lines and their text are checked
        // and a second take would be empty.
        std::vector<std::string> log = TakeLog();
        if (c.warning) {
            ASSERT_EQ(log.size(), 1u);
            EXPECT_NE(log[0].find(c.warning), std::string::npos) << log[0];
        } else {
            EXPECT_TRUE(log.empty());
        }
    }
}

TEST_F(GrMaterialTest, TranslucencyFollowsTheLayersAndThePasses) {
    constexpr uint32_t TRANSLUCENT = GR_SHADER_TRANSLUCENT;
    constexpr uint32_t ORDERED = GR_SHADER_ORDER_DEPENDENT;
    struct Case {
        const char* name;
        HGrMaterial material;
        uint32_t want;
    };
    // Op 3 adds, so overlapping surfaces give the same sum in any order, and such materials are
    // translucent but not order dependent. One op 7 among them brings the order back in. An op 0
    // at the bottom, or in the last pass, covers the frame buffer and makes the whole opaque.
    const Case cases[] = {
        {"op 7", Layers({7}), TRANSLUCENT | ORDERED},
        {"op 7 with opaque alpha", Layers({7}, {GR_TEXFLAG_OPAQUE_ALPHA}), 0},
        {"op 3, op 3", Layers({3, 3}), TRANSLUCENT},
        {"op 0, op 7", Layers({0, 7}), 0},
        {"passes 3, 3", Passes({3, 3}, 1), TRANSLUCENT},
        {"passes 3, 7", Passes({3, 7}, 1), TRANSLUCENT | ORDERED},
        {"passes 0, 7", Passes({0, 7}, 1), 0},
        {"passes 3, 0: the last pass replaces what came before", Passes({3, 0}, 1), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Info(c.material).shaderFlags & (TRANSLUCENT | ORDERED), c.want);
    }
}

TEST_F(GrMaterialTest, OrderFlagsStayOnlyOnOrderDependentTranslucentMaterials) {
    EXPECT_EQ(Info(Layers({7}, {}, 0x20000)).materialFlags, 0x20000u);
    // The adding layers are translucent, but their order does not matter, so the flag is removed.
    EXPECT_EQ(Info(Layers({3, 3}, {}, 0x20000)).materialFlags, 0u);
}

TEST_F(GrMaterialTest, APassTooLongForTheDeviceBecomesTheDiffuseFallback) {
    // Three stages and the terminator make 4 records, so a limit of 4 just fits and 3 does not.
    HGrMaterial material = Passes({0}, 3);
    GrFakeMaterial fits = Pull(material, 4);
    ASSERT_EQ(fits.passResults, std::vector<uint32_t>{1});
    EXPECT_EQ(fits.passes[0].size(), 4u);

    // The same material is pulled again: the earlier success is not kept, as the answer depends on
    // the limit.
    GrFakeMaterial fallback = Pull(material, 3);
    ASSERT_EQ(fallback.passResults, std::vector<uint32_t>{0});
    // The fallback is one stage and its terminator, which still fits a limit of 3.
    ASSERT_EQ(fallback.passes[0].size(), 2u);
    const DdiStageDef& stage = fallback.passes[0][0];
    EXPECT_EQ(stage.argFlags, 0x10u);
    EXPECT_EQ(stage.colorOp, 0u);
    EXPECT_EQ(stage.alphaOp, 16u);
    // No texture is read; the colour comes from the diffuse argument alone.
    EXPECT_EQ(stage.layer, -1);
    const DdiStageDef& terminator = fallback.passes[0][1];
    EXPECT_EQ(terminator.argFlags, 0u);
    EXPECT_EQ(terminator.colorOp, 0u);
    EXPECT_EQ(terminator.alphaOp, 24u);

    // A planned material needs room for one stage besides the terminator.
    EXPECT_EQ(Pull(Layers({0, 13}), 1).passResults, std::vector<uint32_t>{0});
}

TEST_F(GrMaterialTest, LayerStagesAreCompletedWithArgumentsAndTextureFields) {
    // Texture times constant in one stage; generated coordinates are marked for the device.
    std::vector<HGrTexture> textures = Textures(2);
    const uint32_t ops[2] = {0, 13};
    const uint32_t flags[2] = {GR_TEXFLAG_PROJECTED,
                               GR_TEXFLAG_OP_MODULATE_ARG | GR_TEXFLAG_CONSTANT_COLOR |
                                   GR_TEXFLAG_TRANSFORM | GR_TEXFLAG_PROJECTED};
    const int32_t texArray[2] = {-1, 1};
    // Layer 0 has no transform flag, so its 5 is ignored. It shows neither in the stage nor in the
    // transform range, which is 3 (index 2 plus one) and not 6.
    const int32_t texTransform[2] = {5, 2};
    HGrMaterial material =
        Keep(GrMaterialCreate(2, textures.data(), ops, flags, texArray, texTransform, 0, 0));
    GrFakeMaterial pulled = Pull(material);
    EXPECT_EQ(pulled.stageErrors, 0u);
    ASSERT_EQ(pulled.passes.size(), 1u);
    const std::vector<DdiStageDef>& pass = pulled.passes[0];
    // Multiplying by the constant needs no stage of its own, so two layers take two stages and the
    // terminator.
    ASSERT_EQ(pass.size(), 3u);
    // Reversed load: layer 1 with its constant first, then layer 0 multiplied in.
    EXPECT_EQ(pass[0].layer, 1);
    EXPECT_EQ(pass[0].colorOp, 13u);
    // 0x1 is the texture, as in the plain stage after this one; the constant colour adds 0x100.
    EXPECT_EQ(pass[0].argFlags, 0x101u);
    EXPECT_EQ(pass[0].texArray, 1);
    EXPECT_EQ(pass[0].texTransform, 2);
    // Layer 1 asked for projection too, but it reads coordinate set 1, and the bit stays only with
    // generated coordinates.
    EXPECT_FALSE(pass[0].texFlags & GR_TEXFLAG_PROJECTED);
    EXPECT_EQ(pass[1].layer, 0);
    EXPECT_EQ(pass[1].argFlags, 0x1u);
    EXPECT_EQ(pass[1].texArray, -1);
    EXPECT_EQ(pass[1].texTransform, -1);   // no transform flag
    EXPECT_EQ(pass[1].texFlags & (GR_TEXFLAG_PROJECTED | DDI_TEXFLAG_PROCEDURAL_3D),
              GR_TEXFLAG_PROJECTED | DDI_TEXFLAG_PROCEDURAL_3D);
    EXPECT_EQ(Info(material).shaderFlags & 0x20000u, 0x20000u);   // takes the constant
    EXPECT_EQ(IGrMaterialGetTexArrayRange(IGrMaterialFromHandle(material)), 2u);
    EXPECT_EQ(IGrMaterialGetTexTransformRange(IGrMaterialFromHandle(material)), 3u);
}

TEST_F(GrMaterialTest, BrokenLayerFlagsAndOpsAreRefused) {
    // Without record mode the first refusal would end the test, and the later cases would not run.
    ErrAssertSetRecordMode(true);
    const uint32_t bad[] = {
        GR_TEXFLAG_TEXTURE_IDENTITY,                         // identity without an op
        GR_TEXFLAG_OP_ADD_ARG,                               // op without an argument
        GR_TEXFLAG_CONSTANT_COLOR,                           // argument without an op
        GR_TEXFLAG_OP_ADD_ARG | GR_TEXFLAG_ARG_COLOR_MASK,   // two colour arguments
        GR_TEXFLAG_DXTL | GR_TEXFLAG_OP_ADD_ARG | GR_TEXFLAG_CONSTANT_COLOR,
    };
    for (uint32_t flags : bad) {
        SCOPED_TRACE(flags);
        EXPECT_EQ(Layers({0}, {flags}), nullptr);
    }
    // Each layer is fine by itself here. The check looks across the layers: one has the DXTL flag
    // and the other a constant.
    EXPECT_EQ(Layers({0, 3}, {GR_TEXFLAG_DXTL, GR_TEXFLAG_OP_ADD_ARG | GR_TEXFLAG_CONSTANT_COLOR}),
              nullptr);
    EXPECT_STREQ(ErrAssertLastRecorded(), "!anyDxtl || !anyConstant");
    EXPECT_EQ(Layers({16}), nullptr);
    EXPECT_STREQ(ErrAssertLastRecorded(), "texOp[layer] < GR_TEXOP_FIRST_EFFECT");
    // GR_SORTS is the number of sort orders, so it is the first value out of range.
    EXPECT_EQ(Layers({0}, {}, 0, GR_SORTS), nullptr);
    // A refused creation leaves no half-made material behind.
    EXPECT_EQ(GrTestMaterialCount(), 0u);
}

TEST_F(GrMaterialTest, WaitingForTexturesKeepsAMaterialUnreadyWhileOneLoads) {
    // The delay of 5 keeps the texture loading for the whole test, as nothing here waits for it.
    TestFilesAdd(u"slow.bmp", std::vector<uint8_t>(64), 5);
    HGrTexture slow = Keep(GrTextureCreateFromFile(u"slow.bmp", 0));
    const uint32_t op = 0;
    HGrMaterial waits = Keep(
        GrMaterialCreate(1, &slow, &op, nullptr, nullptr, nullptr, GR_MATERIAL_WAIT_TEXTURES, 0));
    HGrMaterial plain = Keep(GrMaterialCreate(1, &slow, &op, nullptr, nullptr, nullptr, 0, 0));
    EXPECT_EQ(GrMaterialIsReady(waits), 0u);
    EXPECT_EQ(GrMaterialIsReady(plain), 1u);
}

TEST_F(GrMaterialTest, ProgramMaterialsNameTheirProgramsInTheTerminator) {
    const uint8_t pixelCode[4] = {1, 2, 3, 4}, vertexCode[2] = {9, 9};
    HGrMaterialProgram pixel = Keep(GrMaterialProgramCreate(0, 4, pixelCode, 0, nullptr));
    HGrMaterialProgram vertex = Keep(GrMaterialProgramCreate(1, 2, vertexCode, 0, nullptr));
    std::vector<HGrTexture> textures = Textures(2);
    // One pass with two textures, blended with op 3, which is what makes the material translucent
    // below.
    const uint32_t textureCount[1] = {2}, blend[1] = {3};
    const int32_t texArray[2] = {0, -2};
    HGrMaterial material =
        Keep(GrMaterialCreateFromPrograms(1, &pixel, &vertex, textureCount, textures.data(),
                                          nullptr, texArray, nullptr, blend, 0, 0));
    GrFakeMaterial pulled = Pull(material);
    ASSERT_EQ(pulled.passes.size(), 1u);
    ASSERT_EQ(pulled.passes[0].size(), 3u);
    // The second texture has the coordinate source -2, so its coordinates are generated and the
    // stage is marked for the device.
    EXPECT_EQ(pulled.passes[0][1].texFlags & DDI_TEXFLAG_PROCEDURAL_3D, DDI_TEXFLAG_PROCEDURAL_3D);
    // The pixel program (kind 0) comes first, then the vertex program (kind 1).
    EXPECT_EQ(pulled.programCode, (std::vector<std::vector<uint8_t>>{{1, 2, 3, 4}, {9, 9}}));
    EXPECT_EQ(pulled.definitionFlags & 0x30000000u, 0x30000000u);
    EXPECT_EQ(pulled.definitionFlags & GR_SHADER_TRANSLUCENT, GR_SHADER_TRANSLUCENT);
}

TEST_F(GrMaterialTest, ProgramsAreSharedByKindAndCodeAndKeepTheFirstConstantList) {
    const uint8_t code[3] = {7, 7, 7};
    const char* first[1] = {"matTestFirst"};
    const char* second[2] = {"matTestOther", "matTestMore"};
    HGrMaterialProgram a = Keep(GrMaterialProgramCreate(0, 3, code, 1, first));
    // Kind and code match the first program, so that one is returned and the two names given here
    // are dropped.
    HGrMaterialProgram b = Keep(GrMaterialProgramCreate(0, 3, code, 2, second));
    HGrMaterialProgram vertex = Keep(GrMaterialProgramCreate(1, 3, code, 0, nullptr));
    auto* pa = static_cast<CGrIdObject*>(HandleGet(a, GR_MATERIAL_PROGRAM_KEY));
    auto* pb = static_cast<CGrIdObject*>(HandleGet(b, GR_MATERIAL_PROGRAM_KEY));
    auto* pv = static_cast<CGrIdObject*>(HandleGet(vertex, GR_MATERIAL_PROGRAM_KEY));
    EXPECT_EQ(pa, pb);
    EXPECT_EQ(pa->GetType(), DDI_ID_PROGRAM_DATA_8);
    // The same three bytes as kind 1 form a separate object with an id type of its own.
    EXPECT_EQ(pv->GetType(), DDI_ID_PROGRAM_DATA_9);
    uint32_t size = 0, count = 0;
    const void* bytes = nullptr;
    const char* const* names = nullptr;
    GrFakeDdiCallbacks().DdiCbProgramData8(pa->GetId(), &size, &bytes, &count, &names);
    ASSERT_EQ(count, 1u);
    EXPECT_STREQ(names[0], "matTestFirst");
    GrFakeDdiCallbacks().DdiCbProgramData9(pv->GetId(), &size, &bytes, &count, &names);
    EXPECT_EQ(size, 3u);
    // The variables still hold the one name of the earlier call, so this shows that the callback
    // writes them even when the list is empty.
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(names, nullptr);
}

TEST_F(GrMaterialTest, ANamedConstantKeepsItsIdAndTheSmallerRegisterCount) {
    uint32_t id = GrMaterialConstantRegister("lightAmbient", 1);
    // Clears anything the first registration may have logged before the warning is looked for.
    TakeLog();
    EXPECT_EQ(GrMaterialConstantRegister("lightAmbient", 4), id);
    EXPECT_TRUE(Logged("Constant lightAmbient already specified as 1 registers not 4."));
    uint32_t other = GrMaterialConstantRegister("matTestFourFirst", 4);
    EXPECT_EQ(GrMaterialConstantGet("matTestFourFirst"), other);   // 4 -> 1 warns and keeps 1
    EXPECT_TRUE(Logged("already specified as 4 registers not 1."));
    // This warning names 1 and not 4, which proves that the lookup above lowered the stored count
    // and that a larger request does not raise it again.
    GrMaterialConstantRegister("matTestFourFirst", 4);
    EXPECT_TRUE(Logged("already specified as 1 registers not 4."));
    EXPECT_STREQ(GrMaterialConstantGetName(id), "lightAmbient");
    EXPECT_STREQ(GrFakeDdiCallbacks().DdiCbConstantName(other), "matTestFourFirst");
    EXPECT_EQ(GrFakeDdiCallbacks().DdiCbConstantId("lightAmbient", 1), id);
    // An unknown id gives an empty string, not null.
    EXPECT_STREQ(GrMaterialConstantGetName(0xFFFFFF), "");
}

TEST_F(GrMaterialTest, AskingForAPassPastTheLastGetsTheFallback) {
    HGrMaterial material = Layers({0, 13});
    DrawInfo info = Info(material);
    // Entry 0 has to be the true count of pass 0 (two layers and a terminator), because planning
    // pass 1 goes through pass 0 again with it. Entry 1 is the limit going in and the number of
    // records coming out.
    uint32_t stageCounts[2] = {3, 8};   // what pass 0 returned
    DdiStageDef out[8];
    uint32_t flags = 0, isLast = 0;
    EXPECT_EQ(
        GrFakeDdiCallbacks().DdiCbProgramPass(info.shaderId, 1, stageCounts, out, &flags, &isLast),
        0u);
    // The planner alone would write 0 records for such a pass; the callback puts the two fallback
    // records in their place.
    EXPECT_EQ(stageCounts[1], 2u);
    EXPECT_EQ(out[0].argFlags, 0x10u);
}

TEST_F(GrMaterialTest, PassesUsingCoordinateSetsWithAGapFailTheRangeCheck) {
    // Sets 0 and 2 set bits 0 and 2, which is 0x5 with a hole at set 1, while sets 0 and 1 would
    // give an unbroken 0x3. The death test runs the call in a child process, so the handles kept
    // there never reach this fixture.
    EXPECT_DEATH(Passes({0}, 2, {0, 2}), "texArrayBits");
    // A slot far past the last one fails the check too, without an undefined shift on the way.
    EXPECT_DEATH(Passes({0}, 2, {0, 0x7FFFFFFF}), "texArrayBits");
}

}   // namespace
