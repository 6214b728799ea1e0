// Shader objects and state lists: the device-state cache seen through the call log, the fixed-
// function stage shader's compiled lists, opcode 32 and the built-in constant names.
#include <bit>

#include "engine/gr/dx9/tests/Dx9TestCore.h"

using ShaderStates = CDx9Test;
using ShaderStage = CDx9Test;

// The state calls of the log as "method state value" strings.
static std::vector<std::string> StateCalls() {
    // Taking the log also empties it, so each comparison covers the calls since the previous one
    // and an empty result means that no state call was made in between.
    std::vector<std::string> calls;
    for (const Soft9Call& call : Soft9LogTake())
        if (call.method.find("State") != std::string::npos || call.method == "SetPixelShader")
            calls.push_back(call.method + " " + call.args);
    return calls;
}

// Asks the device and not the context's cached copy, so a cache that has drifted from the device
// would show up.
static uint32_t RenderState(IDirect3DDevice9* device, uint32_t state) {
    uint32_t value = 0;
    EXPECT_EQ(device->GetRenderState(state, &value), D3D_OK);
    return value;
}

TEST_F(ShaderStates, ListsCallOnlyForChangedStatesAndEmptyListsRestoreDefaults) {
    CreateDevice();
    DxContext* context = Context();
    // A render state list has two mask words, then the values in rising order of state number.
    // CULLMODE is 22 and ALPHABLENDENABLE 27, so cull gets 2 and blending 1, whatever order the
    // mask was written in. Stage lists have one mask word. The number passed along with a list is
    // its length in words.
    const uint32_t render[] = {(1u << D3DRS_ALPHABLENDENABLE) | (1u << D3DRS_CULLMODE), 0, 2, 1};
    const uint32_t stage[] = {1u << D3DTSS_COLOROP, D3DTOP_ADD};
    Soft9LogEnable(true);
    // Creating the device sets states as well; those calls are dropped so that the lists below are
    // compared alone.
    Soft9LogTake();
    ShaderApplyRenderStates(context, 4, render);
    ShaderApplyStageStates(context, 1, 2, stage);
    EXPECT_EQ(StateCalls(), (std::vector<std::string>{"SetRenderState 22 2", "SetRenderState 27 1",
                                                      "SetTextureStageState 1 1 7"}));
    // The same lists again make no call.
    ShaderApplyRenderStates(context, 4, render);
    ShaderApplyStageStates(context, 1, 2, stage);
    EXPECT_TRUE(StateCalls().empty());

    // An empty list returns every non-default state to its default; stage 1 falls back to
    // disabled, which ends the cascade.
    const uint32_t empty[] = {0, 0};
    // The same array serves both kinds of list: two mask words for render states, and just the
    // first word for stage states.
    ShaderApplyRenderStates(context, 2, empty);
    ShaderApplyStageStates(context, 1, 1, empty);
    EXPECT_EQ(StateCalls(), (std::vector<std::string>{"SetRenderState 22 3", "SetRenderState 27 0",
                                                      "SetTextureStageState 1 1 1"}));
    // The mask marks states that differ from their default. Were a bit left behind, the next empty
    // list would reset a state that needs no reset.
    EXPECT_EQ(context->rsMask[0], 0u);

    // A single change back to the default clears its bit, so a later list does not reset it.
    ShaderSetRenderState(context, D3DRS_CULLMODE, 1);
    // Repeats the value already set and must make no call, which is why three settings lead to two
    // calls.
    ShaderSetRenderState(context, D3DRS_CULLMODE, 1);
    ShaderSetRenderState(context, D3DRS_CULLMODE, 3);
    ShaderApplyRenderStates(context, 2, empty);
    EXPECT_EQ(StateCalls(),
              (std::vector<std::string>{"SetRenderState 22 1", "SetRenderState 22 3"}));
}

TEST_F(ShaderStates, DefaultsAndTheirAssertions) {
    // The defaults come from tables, so this test needs no device.
    EXPECT_EQ(ShaderRenderStateDefault(D3DRS_CULLMODE), 3u);
    EXPECT_EQ(ShaderSamplerStateDefault(D3DSAMP_MAXANISOTROPY), 1u);
    // Stage 0 modulates by default while later stages are disabled, and the texture coordinate
    // index defaults to the stage's own number. A default lookup therefore needs the stage as well
    // as the state.
    EXPECT_EQ(ShaderStageStateDefault(0, D3DTSS_COLOROP), (uint32_t)D3DTOP_MODULATE);
    EXPECT_EQ(ShaderStageStateDefault(3, D3DTSS_ALPHAOP), (uint32_t)D3DTOP_DISABLE);
    EXPECT_EQ(ShaderStageStateDefault(5, D3DTSS_TEXCOORDINDEX), 5u);
    // ZWRITEENABLE is set only outside lists: it has no default.
    EXPECT_DEATH(ShaderRenderStateDefault(D3DRS_ZWRITEENABLE), "result != NODEF");
    // The count itself is one past the last index, so the bounds assertion has to fire before the
    // table is read.
    EXPECT_DEATH(ShaderRenderStateDefault(SHADER_RS_COUNT), "index < SHADER_RS_COUNT");
    EXPECT_DEATH(ShaderStageStateDefault(0, 12), "result != NODEF");
}

TEST_F(ShaderStates, RestoreDefaultsDropsThePixelShaderAndSetsTheDisplayState) {
    CreateDevice();
    DxContext* context = Context();
    // A made-up non-null pointer stands for a bound shader, which obliges the restore to unbind
    // it. It must not be dereferenced, so no pass is drawn with it.
    context->curPixelShader = reinterpret_cast<IDirect3DPixelShader9*>(1);
    Soft9LogEnable(true);
    Soft9LogTake();
    ShaderRestoreDefaults(context);
    EXPECT_EQ(context->curPixelShader, nullptr);
    std::vector<std::string> calls = StateCalls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "SetPixelShader none");
    EXPECT_EQ(RenderState(Device(), D3DRS_SRCBLEND), (uint32_t)D3DBLEND_SRCALPHA);
    EXPECT_EQ(RenderState(Device(), D3DRS_DESTBLEND), (uint32_t)D3DBLEND_INVSRCALPHA);
    uint32_t arg2 = 0;
    Device()->GetTextureStageState(0, D3DTSS_COLORARG2, &arg2);
    EXPECT_EQ(arg2, (uint32_t)D3DTA_DIFFUSE);
    // The first call left both the shader pointer and the cached states as wanted, so the second
    // has nothing to send.
    ShaderRestoreDefaults(context);
    EXPECT_TRUE(StateCalls().empty());
}

TEST_F(ShaderStates, BuiltInConstantNames) {
    struct Case {
        const char* name;
        uint32_t id;
    };
    // 54 is the answer for a name that is not built in, and also where the ids of material
    // constants begin. The match is exact: case, the "gr" prefix and the length all count, so
    // "grTimes" is not taken for "grTime". Ids 38 and 39 are neighbours at the border of two
    // numbered groups.
    for (const Case& c :
         {Case{"grProjection", 0}, Case{"grTime", 49}, Case{"grBones", 53},
          Case{"grLightPtPos7", 38}, Case{"grTexTrans0", 39}, Case{"grtime", 54},
          Case{"GrTime", 54}, Case{"Time", 54}, Case{"grTimes", 54}, Case{"gr", 54}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ShaderConstantFind(c.name), c.id);
    }
}

// One program of one pass: a texture stage and the final definition.
static void OnePass(uint32_t id, DdiStageDef stage, DdiStageDef final, uint32_t flags = 0) {
    // The one variant consists of the stage and the closing definition. Use an id that has no
    // shader object yet, or the program set here may not be looked at.
    CFakePass pass;
    pass.variants = {{stage, final}};
    pass.flags = flags;
    FakeCore().programs[id].passes = {pass};
}

static uint32_t Validate(uint32_t id) {
    return CDdiStream().Add(DdiCmdValidateProgram{{}, id}, DDI_CMD_VALIDATE_PROGRAM).Run();
}

TEST_F(ShaderStage, OneStageModulatePassCompilesToItsLists) {
    CreateDevice();
    OnePass(5, FakeStage(0x1, 13, 16), FakeFinal(0));
    // The expected strings read as stage or sampler, state, value. "0 4 3" is ALPHAOP set to
    // SELECTARG2 on stage 0; sampler states 5, 6 and 7 are the magnification, minification and mip
    // filters, where 2 is linear and 1 is point; render state 55 is STENCILPASS.
    Soft9LogEnable(true);
    Soft9LogTake();
    DxPassDesc desc = {};
    uint32_t isLast = 0;
    ASSERT_EQ(ShaderBeginPass(Context(), 5, 0, &desc, &isLast), 1u);
    EXPECT_EQ(isLast, 1u);
    EXPECT_EQ(desc.samplerCount, 1u);
    EXPECT_EQ(desc.stageCount, 1u);
    EXPECT_EQ(desc.layers[0], 0);
    EXPECT_EQ(desc.texCoordWords[0], 0u);
    EXPECT_EQ(desc.texCoordWords[1], 0xffffffffu);   // the final definition has no layer
    EXPECT_EQ(desc.texTransforms[0], 0xffffffffu);
    EXPECT_EQ(desc.passFlags, 0u);
    // Modulate of texture and current is stage 0's default: only the alpha pass-through, the
    // filters (point mips without trilinear filtering), no culling and the replace stencil
    // operation are set.
    EXPECT_EQ(StateCalls(),
              (std::vector<std::string>{"SetTextureStageState 0 4 3", "SetSamplerState 0 5 2",
                                        "SetSamplerState 0 6 2", "SetSamplerState 0 7 1",
                                        "SetRenderState 22 1", "SetRenderState 55 3"}));
    DxVertexShaderKey key = {};
    ShaderGet(Context(), 5)->GetVertexShaderKey(0, &key);
    // -1 means that the pass has no precompiled vertex shader, and it is the id with which the
    // shader cache is asked for a generated one.
    EXPECT_EQ(key.vertexShaderId, -1);
    EXPECT_EQ(key.stateWord, 0u);
    EXPECT_EQ(key.generatorCount, 1u);
    // Beginning the pass reports the program as present once, even though the shader object is
    // fetched again for the key.
    ASSERT_EQ(FakeCore().present.size(), 1u);
    EXPECT_EQ(FakeCore().present[0], std::make_pair((uint32_t)DDI_ID_PROGRAM, 5u));
}

TEST_F(ShaderStage, BlendModesSetTheirAlphaTest) {
    CreateDevice();
    struct Case {
        uint32_t mode, texFlags, enable, reference, function;
    };
    // The functions are Direct3D's comparisons: 7 greater or equal, 4 less or equal, 8 always.
    // Mode 7 with texture flag 0x40000 keeps alpha of 192 and up, and without it 1 and up. Mode 3
    // has the test off, with reference 0 and function always.
    for (const Case& c : {Case{7, 0x40000, 1, 192, 7}, Case{7, 0, 1, 1, 7}, Case{2, 0, 1, 127, 4},
                          Case{8, 0x40000, 1, 63, 4}, Case{1, 0, 1, 128, 7},
                          Case{5, 0x40000, 1, 0, 7}, Case{3, 0, 0, 0, 8}}) {
        SCOPED_TRACE(c.mode);
        // Mode 7 occurs with and without the flag, so the flag adds 100 to the id: 117 and 17.
        // With one id the second case would meet the first one's shader.
        uint32_t id = 10 + c.mode + (c.texFlags ? 100 : 0);
        OnePass(id, FakeStage(0x3, 13, 13, c.texFlags), FakeFinal(c.mode));
        DxPassDesc desc;
        uint32_t isLast;
        ASSERT_EQ(ShaderBeginPass(Context(), id, 0, &desc, &isLast), 1u);
        EXPECT_EQ(RenderState(Device(), D3DRS_ALPHATESTENABLE), c.enable);
        EXPECT_EQ(RenderState(Device(), D3DRS_ALPHAREF), c.reference);
        EXPECT_EQ(RenderState(Device(), D3DRS_ALPHAFUNC), c.function);
        EXPECT_EQ(RenderState(Device(), D3DRS_ALPHABLENDENABLE), 1u);
    }
}

TEST_F(ShaderStage, UnsupportedStageAsksTheCoreForOneStageFewer) {
    Soft9Config config = Soft9DefaultConfig();
    config.adapters[0].caps.MaxTextureBlendStages = 2;   // offers min(2 + 1, 7) = 3 stages
    Soft9Configure(config);
    CreateDevice();
    // Changed before program 3 is first used, so the flag is in force when its stages are
    // compiled.
    Context()->adapter.compatFlags |= 0x400;
    CFakePass pass;
    // The larger variant has two stages and the final definition, which fits the three offered;
    // its first stage, with 23, is the one not supported. The smaller variant fits an offer of
    // two.
    pass.variants = {{FakeStage(0x1, 23, 16), FakeStage(0x1, 13, 16, 0, 1), FakeFinal(0)},
                     {FakeStage(0x1, 13, 16), FakeFinal(0)}};
    FakeCore().programs[3].passes = {pass};
    // Clears earlier requests, so the two entries checked below belong to this validation.
    FakeCore().passAsks.clear();
    EXPECT_EQ(Validate(3), DDI_OK);
    ASSERT_EQ(FakeCore().passAsks.size(), 2u);
    EXPECT_EQ(FakeCore().passAsks[0].offered, 3u);
    EXPECT_EQ(FakeCore().passAsks[1].offered, 2u);
    DxPassDesc desc;
    uint32_t isLast;
    ASSERT_EQ(ShaderBeginPass(Context(), 3, 0, &desc, &isLast), 1u);
    // The count leaves out the final definition: the accepted variant has two definitions and one
    // stage.
    EXPECT_EQ(desc.stageCount, 1u);

    // Without a smaller variant the program has no pass: items are skipped, opcode 32 says 7.
    pass.variants.pop_back();
    // Program 4 gets a new id and just the variant that fails, so the request for fewer stages
    // finds nothing to fall back on.
    FakeCore().programs[4].passes = {pass};
    EXPECT_EQ(Validate(4), DDI_FAILED);
    // A return of 0 tells the caller that there is no pass to draw, and `desc` must not be used
    // then.
    EXPECT_EQ(ShaderBeginPass(Context(), 4, 0, &desc, &isLast), 0u);
}

TEST_F(ShaderStage, PassesProgramsAndTheirLifetime) {
    CreateDevice();
    EXPECT_EQ(Validate(9), DDI_FAILED);   // pass 0 does not exist
    CFakePass pass;
    pass.variants = {{FakeStage(0x1, 13, 16), FakeFinal(7)}};
    pass.flags = 0x4000000;
    // The three passes are identical, flags included, so a difference in PASS_LATER or `isLast`
    // can come from the pass index alone.
    FakeCore().programs[6].passes = {pass, pass, pass};
    EXPECT_EQ(Validate(6), DDI_OK);
    CDxShader* shader = ShaderGet(Context(), 6);
    EXPECT_EQ(shader->PassCount(), 3u);
    DxPassDesc desc;
    uint32_t isLast = 0;
    ASSERT_EQ(ShaderBeginPass(Context(), 6, 0, &desc, &isLast), 1u);
    EXPECT_EQ(isLast, 0u);
    EXPECT_EQ(desc.passFlags & PASS_LATER, 0u);   // only passes after the first
    // Index 2 is the last of three passes. Pass 1 is skipped here, so beginning a pass does not
    // depend on having begun the one before it.
    ASSERT_EQ(ShaderBeginPass(Context(), 6, 2, &desc, &isLast), 1u);
    EXPECT_EQ(isLast, 1u);
    EXPECT_EQ(desc.passFlags & PASS_LATER, PASS_LATER);

    // Destroying by command leaves the slot empty; the next use makes a new object.
    size_t before = Context()->shaderList.size();
    CDdiStream().Add(DdiCmdDestroyObject{{}, DDI_ID_PROGRAM, 6}, DDI_CMD_DESTROY_OBJECT).Run();
    EXPECT_EQ(Context()->shaderArray[6], nullptr);
    // An object is known in two places, by id in the array and in the list. Both have to drop it
    // together, or the list would keep an object that the array has forgotten.
    EXPECT_EQ(Context()->shaderList.size(), before - 1);
    EXPECT_NE(ShaderGet(Context(), 6), nullptr);
}

TEST_F(ShaderStage, TextureCoordinateWordsAndSamplerChoices) {
    CreateDevice();
    struct Case {
        DdiStageDef stage;
        uint32_t word;
        uint32_t minFilter, mipFilter;
    };
    uint32_t caps = Context()->adapter.devCaps;
    // With trilinear filtering off the mips stay at point (1), so the one case that expects linear
    // mips (2) gets them from its own stage definition. The last case expects anisotropic
    // minification (3) for flag 0x2000.
    Context()->trilinear = 0;
    for (const Case& c : {
             Case{FakeStage(0x1, 13, 16, 0, 0, 1), 1, 2, 1},
             Case{FakeStage(0x1, 13, 16, 0, 0, -1), 0x22c, 2, 1},
             Case{FakeStage(0x1, 13, 16, 0x1000 | DDI_TEXFLAG_PROCEDURAL_3D, 0, -2), 0x32b, 2, 1},
             Case{FakeStage(0x1, 13, 16, 0x20000, 0, -3, 2), 0xa028, 2, 2},
             Case{FakeStage(0x1, 13, 16, 0x2000, 0, 0), 0, 3, 1},
         }) {
        SCOPED_TRACE(c.word);
        // Static so that the number survives the loop's rounds: the five cases use ids 41 to 45,
        // and each compiles a shader of its own.
        static uint32_t s_id = 40;
        OnePass(++s_id, c.stage, FakeFinal(0));
        DxPassDesc desc;
        uint32_t isLast;
        ASSERT_EQ(ShaderBeginPass(Context(), s_id, 0, &desc, &isLast), 1u);
        // The first word belongs to the texture stage; the final definition has its own entry
        // behind it.
        EXPECT_EQ(desc.texCoordWords[0], c.word);
        uint32_t value = 0;
        Device()->GetSamplerState(0, D3DSAMP_MINFILTER, &value);
        EXPECT_EQ(value, c.minFilter);
        Device()->GetSamplerState(0, D3DSAMP_MIPFILTER, &value);
        EXPECT_EQ(value, c.mipFilter);
    }
    // Without anisotropy the wish for it still gives linear minification.
    Context()->adapter.devCaps = caps & ~DEVCAPS_ANISO_4;
    // Id 60 is new, so its sampler list is compiled with the reduced capabilities. The stage is
    // the same as in the last case above, which got anisotropic minification.
    OnePass(60, FakeStage(0x1, 13, 16, 0x2000, 0, 0), FakeFinal(0));
    DxPassDesc desc;
    uint32_t isLast, value = 0;
    ASSERT_EQ(ShaderBeginPass(Context(), 60, 0, &desc, &isLast), 1u);
    Device()->GetSamplerState(0, D3DSAMP_MINFILTER, &value);
    EXPECT_EQ(value, 2u);
}
