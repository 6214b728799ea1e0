// Precompiled shaders: the choice of technique by device versions and quality, the passes'
// cull modes and sampler lists, and the refusal of chunks that do not hold together.
#include <functional>

#include "base/rtl/Log.h"
#include "tools/amat/AmatShader.h"
#include "engine/gr/dx9/tests/Dx9TestCore.h"

namespace {

// One pass per technique; its key state word tells the techniques apart.
AmatTechnique Technique(const std::string& name, uint32_t stateWord, uint16_t minPixel = 0x0101) {
    // The technique holds exactly one pass, so reading pass 0's key is enough to tell which
    // technique was chosen. `minPixel` packs a pixel shader version as major and minor bytes:
    // 0x0101 is 1.1 and 0x0104 is 1.4.
    AmatTechnique technique;
    technique.name = name;
    technique.minPixel = minPixel;
    AmatPass pass;
    pass.stateWord = stateWord;
    technique.passes = {pass};
    return technique;
}

// The chunk's shader table has one entry, so 0 is its single valid shader index; tests that need a
// second shader append it as index 1. The order of the techniques is kept, and the choice between
// them depends on it.
AmatShaderChunk PixelOnly(std::vector<AmatTechnique> techniques) {
    AmatShaderChunk chunk;
    chunk.shaders = {{FakeAssemble("ps_1_1\nmov r0, v0"), {}}};
    chunk.techniques = std::move(techniques);
    return chunk;
}

// Whether a line holding `want` was logged since the reader was opened.
bool Logged(LogQueueReader* reader, const std::string& want) {
    // The loop reads on after a match, which empties the queue. A second call on the same reader
    // therefore sees just the lines logged since the first call.
    bool found = false;
    uint32_t severity;
    while (const char16_t* line = LogQueueRead(reader, &severity)) {
        std::string narrow;
        for (; *line; ++line)
            narrow.push_back((char)*line);
        found |= narrow.find(want) != std::string::npos;
    }
    return found;
}

}   // namespace

class ShaderBinary : public CDx9Test {
protected:
    void SetUp() override {
        CDx9Test::SetUp();
        CreateDevice();
    }
    // Installs the chunk as program id's data; the program has no fixed-function passes.
    static void Install(uint32_t id, const AmatShaderChunk& chunk) {
        // Install before the first use of the id: a shader object, once made, stays in its slot,
        // and a chunk stored later would not be what the test measures.
        FakeCore().binaries[id] = AmatWriteShaderChunk(chunk);
    }
    // Sends a stream of one command and gives back its status, DDI_OK or DDI_FAILED, so the check
    // runs through the command path and not by a direct call on the shader object.
    static uint32_t Validate(uint32_t id) {
        return CDdiStream().Add(DdiCmdValidateProgram{{}, id}, DDI_CMD_VALIDATE_PROGRAM).Run();
    }
    // The key state word of the chosen technique's first pass, or -1 without passes.
    uint32_t ChosenWord(uint32_t id) {
        // ShaderGet makes the object on first use, so this call is also what triggers the choice
        // of technique and its log lines. The value for no passes cannot be mistaken for a choice,
        // since the state words used here are small.
        CDxShader* shader = ShaderGet(Context(), id);
        if (!shader->PassCount())
            return 0xFFFFFFFF;
        DxVertexShaderKey key = {};
        shader->GetVertexShaderKey(0, &key);
        return key.stateWord;
    }
};

TEST_F(ShaderBinary, TechniqueFollowsQualityAndDeviceVersions) {
    struct Case {
        uint32_t quality;
        std::vector<AmatTechnique> techniques;
        uint32_t word;
    };
    // Quality 3 takes "high", 2 takes "medium". Quality 1 finds no "low" and settles for "medium",
    // the last one that fits. A "high" that needs pixel version 1.4 is passed over on this device,
    // and if the others need too much as well, nothing is chosen. Quality 0 chooses nothing even
    // though a "low" exists.
    const Case cases[] = {
        {3, {Technique("high", 1), Technique("medium", 2), Technique("low", 3)}, 1},
        {2, {Technique("high", 1), Technique("medium", 2), Technique("low", 3)}, 2},
        {1, {Technique("high", 1), Technique("medium", 2)}, 2},   // the last fitting one
        {3, {Technique("high", 1, 0x0104), Technique("medium", 2)}, 2},
        {3, {Technique("high", 1, 0x0200), Technique("low", 2, 0x0104)}, 0xFFFFFFFF},
        {0, {Technique("low", 3)}, 0xFFFFFFFF},
    };
    // A new id per case makes a new shader object, so the quality and the chunk of the case are
    // looked at afresh and not answered from an earlier object.
    uint32_t id = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "quality " << c.quality << " word " << c.word);
        Context()->shaderQuality = c.quality;
        Install(id, PixelOnly(c.techniques));
        EXPECT_EQ(ChosenWord(id), c.word);
        // Without a technique the fixed-function shader stands in (here without passes).
        EXPECT_EQ(Validate(id), c.word == 0xFFFFFFFF ? DDI_FAILED : DDI_OK);
        ++id;
    }
}

TEST_F(ShaderBinary, UnknownLevelLetterIsLoggedAndChosen) {
    // The reader has to exist before the shader is first used, because the message is logged while
    // the technique is being chosen.
    LogQueueReader* log = LogQueueCreate(0);
    // The unknown name comes first and carries word 7, so the result 7 shows that it won over the
    // well-formed "high" with word 1.
    Install(5, PixelOnly({Technique("xtra", 7), Technique("high", 1)}));
    EXPECT_EQ(ChosenWord(5), 7u);
    EXPECT_TRUE(Logged(log, "Invalid shader technique name for 5."));
    LogQueueDestroy(log);
}

// A vertex shader the chunk may carry but the device refuses (expp, which the software device
// does not run) is no reason to end the program: the program falls back as without a technique.
TEST_F(ShaderBinary, AVertexShaderTheDeviceRefusesFallsBack) {
    LogQueueReader* log = LogQueueCreate(0);
    // Opcode 1 is mov and serves as the control: the same chunk with a harmless instruction has to
    // be accepted, so the failure with 14 comes from the opcode alone.
    for (uint32_t opcode : {1u, 14u}) {
        SCOPED_TRACE(opcode);
        uint32_t id = 40 + opcode;
        AmatShaderChunk chunk = PixelOnly({Technique("high", 5)});
        // The tokens are the vs_1_1 version, the opcode, the destination oPos with a full write
        // mask, the source v0 with the plain swizzle, and the end token. The shader lands at index
        // 1, behind the pixel shader.
        chunk.shaders.push_back({{0xFFFE0101, opcode, 0xC00F0000, 0x90E40000, 0xFFFF}, {}});
        chunk.techniques[0].passes[0].vertexShader = 1;
        Install(id, chunk);
        EXPECT_EQ(ChosenWord(id), opcode == 1 ? 5u : 0xFFFFFFFFu);
        EXPECT_EQ(Validate(id), opcode == 1 ? DDI_OK : DDI_FAILED);
        // One reader serves both rounds. That works because Logged empties the queue and because
        // the message names the id, 41 or 54.
        EXPECT_EQ(Logged(log, "Invalid shader data for " + std::to_string(id) + "."), opcode == 14);
    }
    LogQueueDestroy(log);
}

TEST_F(ShaderBinary, ProgramFlagsOverrideThePassCullMode) {
    struct Case {
        uint32_t programFlags, passFlags, cull;
    };
    uint32_t id = 20;
    // The cull values are Direct3D's: 1 none, 2 clockwise, 3 counter-clockwise. Pass flag 0x1
    // gives 3 and 0x2 gives 2. In the last three cases the program flag contradicts the pass flag
    // and wins: 0x10 forces 1, 0x4 forces 3 and 0x8 forces 2.
    for (const Case& c : {Case{0, 0, 1}, Case{0, 0x1, 3}, Case{0, 0x2, 2}, Case{0x10, 0x1, 1},
                          Case{0x4, 0x2, 3}, Case{0x8, 0x1, 2}}) {
        SCOPED_TRACE(testing::Message() << c.programFlags << " " << c.passFlags);
        AmatShaderChunk chunk = PixelOnly({Technique("high", 0)});
        chunk.techniques[0].passes[0].flags = c.passFlags;
        // Both flag words are in place before ShaderBeginPass, the first use of this id, builds
        // the shader.
        FakeCore().programFlags = c.programFlags;
        Install(id, chunk);
        DxPassDesc desc = {};
        uint32_t isLast = 0;
        ASSERT_EQ(ShaderBeginPass(Context(), id, 0, &desc, &isLast), 1u);
        uint32_t cull = 0;
        ASSERT_EQ(Device()->GetRenderState(D3DRS_CULLMODE, &cull), D3D_OK);
        EXPECT_EQ(cull, c.cull);
        ++id;
    }
}

TEST_F(ShaderBinary, AnisotropicFilteringUpgradesOnlyListsThatAllowIt) {
    // With both anisotropy capabilities offered the expected level is 8, the larger of the two.
    FakeCore().Set(GR_MODE_WINDOWED, GR_METRIC_FILTERING, 1);
    FakeCore().Set(GR_MODE_WINDOWED, GR_METRIC_CAPS, DEVCAPS_ANISO_4 | DEVCAPS_ANISO_8);
    AmatShaderChunk chunk = PixelOnly({Technique("high", 0)});
    // A list starts with a mask of sampler state numbers, followed by one value per set bit in
    // rising order. The first block thus sets ADDRESSU to 3, which is clamp.
    chunk.samplers = {
        {0, {1u << D3DSAMP_ADDRESSU, 3}},                // upgraded
        {1, {1u << D3DSAMP_MINFILTER, D3DTEXF_POINT}},   // point: kept
        {2, {1u << D3DSAMP_MAXANISOTROPY, 16}},          // above the level: kept
        {3, {}},                                         // no list: upgraded
    };
    // The pass names sampler blocks by their index in the chunk's table, not by value.
    chunk.techniques[0].passes[0].samplers = {0, 1, 2, 3};
    Install(30, chunk);
    DxPassDesc desc = {};
    uint32_t isLast = 0;
    ASSERT_EQ(ShaderBeginPass(Context(), 30, 0, &desc, &isLast), 1u);
    ASSERT_EQ(desc.samplerCount, 4u);
    EXPECT_EQ(desc.layers[1], 1);
    auto state = [&](uint32_t sampler, uint32_t which) {
        uint32_t value = 0;
        EXPECT_EQ(Device()->GetSamplerState(sampler, which, &value), D3D_OK);
        return value;
    };
    struct Expect {
        uint32_t minFilter, mipFilter, anisotropy;
    };
    // Upgraded samplers get anisotropic minification (3), linear mips (2) and level 8. A kept list
    // leaves what it does not name at the default, so the third keeps point minification and no
    // mips beside its own 16.
    const Expect expected[] = {{3, 2, 8}, {1, 0, 1}, {1, 0, 16}, {3, 2, 8}};
    for (uint32_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(state(k, D3DSAMP_MINFILTER), expected[k].minFilter);
        EXPECT_EQ(state(k, D3DSAMP_MIPFILTER), expected[k].mipFilter);
        EXPECT_EQ(state(k, D3DSAMP_MAXANISOTROPY), expected[k].anisotropy);
    }
    // The upgrade adds to the list and must not lose the addressing mode that was already in it.
    EXPECT_EQ(state(0, D3DSAMP_ADDRESSU), 3u);
}

TEST_F(ShaderBinary, ChunksThatDoNotHoldTogetherAreRefused) {
    // `change` edits the chunk before it is written, `damage` edits the written bytes. The second
    // is for faults in the layout, such as a wrong size, which cannot be expressed in the chunk
    // structure.
    struct Case {
        const char* what;
        std::function<void(AmatShaderChunk*)> change;
        std::function<void(std::vector<uint8_t>*)> damage;
    };
    auto noChange = [](AmatShaderChunk*) {};
    auto noDamage = [](std::vector<uint8_t>*) {};
    const Case cases[] = {
        {"valid", noChange, noDamage},
        {"constant of no registers",
         [](AmatShaderChunk* c) {
             // The low half of the word is the first register and the high half the count, so 3
             // means register 3 with a count of zero.
             c->shaders[0].constants = {{"grTime", 3}};
         },
         noDamage},
        {"comment running past the stream",
         [](AmatShaderChunk* c) {
             // 0x7FFFFFFE is a comment token whose length field claims 0x7FFF words, while a
             // single word follows.
             c->shaders[0].tokens = {0xFFFF0101, 0x7FFFFFFE, 0xFFFF};
         },
         noDamage},
        {"unknown opcode",
         [](AmatShaderChunk* c) {
             c->shaders[0].tokens = {0xFFFF0101, 0x77, 0xFFFF};
         },
         noDamage},
        {"register index past the file",
         [](AmatShaderChunk* c) {
             // The source is c8, but ps_1_1 has constants c0 to c7.
             c->shaders[0].tokens = {0xFFFF0101, 1, 0x800F0000, 0xA0E40008, 0xFFFF};
         },
         noDamage},
        {"unknown register file",
         [](AmatShaderChunk* c) {
             c->shaders[0].tokens = {0xFFFF0101, 1, 0x800F0000, 0xF0E40000, 0xFFFF};
         },
         noDamage},
        {"operands past the end token",
         [](AmatShaderChunk* c) {
             // Opcode 4 is mad, which needs a destination and three sources; the end token comes
             // right after the destination.
             c->shaders[0].tokens = {0xFFFF0101, 4, 0x800F0000, 0xFFFF};
         },
         noDamage},
        {"pixel shader index past the table",
         [](AmatShaderChunk* c) { c->techniques[0].passes[0].pixelShader = 1; }, noDamage},
        {"vertex shader in the pixel shader's place",
         [](AmatShaderChunk* c) { c->shaders[0].tokens = FakeAssemble("vs_1_1\nmov oPos, v0"); },
         noDamage},
        {"wrong pass tag", [](AmatShaderChunk* c) { c->techniques[0].passes[0].tag = 0x1234; },
         noDamage},
        {"eight stages",
         [](AmatShaderChunk* c) {
             // Both arrays grow together, so the number of stages is the fault and not a mismatch
             // between them.
             c->techniques[0].passes[0].sources.assign(8, 0);
             c->techniques[0].passes[0].transforms.assign(8, 0xFFFFFFFF);
         },
         noDamage},
        {"render state without a default",
         [](AmatShaderChunk* c) {
             // Two mask words and one value are complete in form. The list has to be refused
             // because ShaderRenderStateDefault asserts on this state.
             c->techniques[0].passes[0].renderStates = {1u << D3DRS_ZWRITEENABLE, 0, 0};
         },
         noDamage},
        {"list shorter than its mask",
         [](AmatShaderChunk* c) {
             // Mask 0x6 has bits 1 and 2 set and so calls for two values, but one is given.
             c->samplers = {{0, {0x6, 3}}};
             c->techniques[0].passes[0].samplers = {0};
         },
         noDamage},
        {"sampler block index past the table",
         [](AmatShaderChunk* c) { c->techniques[0].passes[0].samplers = {0}; }, noDamage},
        {"size past the data", noChange, [](std::vector<uint8_t>* bytes) { (*bytes)[4] += 4; }},
        {"technique table outside", noChange,
         [](std::vector<uint8_t>* bytes) { (*bytes)[28] = 0xF0; }},
    };
    uint32_t id = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AmatShaderChunk chunk = PixelOnly({Technique("high", 0)});
        c.change(&chunk);
        std::vector<uint8_t> bytes = AmatWriteShaderChunk(chunk);
        c.damage(&bytes);
        // The unchanged chunk is the control: it has to pass, so a refusal in another case comes
        // from that case's edit.
        bool valid = std::string(c.what) == "valid";
        // The checker sees the data as far as the chunk's stated end, and no further.
        uint32_t size;
        // The word at byte 4 counts what follows the first eight bytes, so the whole chunk takes
        // size + 8. Raising it by 4 states an end four bytes past the data, and the minimum below
        // keeps the checker from reading there.
        memcpy(&size, bytes.data() + 4, 4);
        uint32_t seen = std::min<uint32_t>((uint32_t)bytes.size(), size + 8);
        EXPECT_EQ(ShaderBinaryValid(bytes.data(), seen), valid);
        if (size + 8 > bytes.size())
            continue;   // the core never hands out a chunk larger than its data
        LogQueueReader* log = LogQueueCreate(0);
        FakeCore().binaries[id] = bytes;
        EXPECT_EQ(Validate(id), valid ? DDI_OK : DDI_FAILED);
        EXPECT_EQ(Logged(log, "Invalid shader data for " + std::to_string(id) + "."), !valid);
        LogQueueDestroy(log);
        ++id;
    }
}
