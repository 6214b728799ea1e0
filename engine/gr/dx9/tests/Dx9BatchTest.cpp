// Draw batches: the order of the draws (vertex-format chains inside group-key runs, multi-pass
// runs), the arguments of the draw calls, the per-draw render states and the light lists, seen
// through the software device's call log.
#include <sstream>

#include "tools/amat/AmatShader.h"
#include "engine/gr/dx9/tests/Dx9TestCore.h"

namespace {

// Writes the sub-records of one batch.
class CBatch {
public:
    // Starts a run: the record applies to the items appended after it, up to the next shader
    // record. Its first field holds its own size and opcode, because the sub-records are handed
    // over as raw bytes with no other marks between them.
    CBatch& Shader(uint32_t programId, uint32_t flags = 0) {
        DdiCmdBatchDefinition record = {
            {sizeof(record), DDI_CMD_BATCH_DEFINITION}, programId, flags};
        return Raw(&record, sizeof(record));
    }
    CBatch& Material(uint32_t materialId, float priority = 0.0f) {
        DdiCmdBatchCollage record = {{sizeof(record), DDI_CMD_BATCH_COLLAGE}, materialId, priority};
        return Raw(&record, sizeof(record));
    }
    // Appends one static item. Zeroing the record first gives the fields that are not set here a
    // known value. The colour 0xff808080 is what the precompiled shader test later reads back from
    // constant c0.
    CBatch& Geoset(uint32_t geosetId, uint32_t groupKey = 0, uint32_t itemFlags = 0,
                   uint32_t lightMask = 0) {
        DdiCmdDrawItem record = {};
        record.size = sizeof(record);
        record.type = DDI_CMD_DRAW_STATIC;
        record.geometryId = geosetId;
        record.nodeId = 1;
        record.itemFlags = itemFlags;
        record.color = 0xff808080;
        record.groupKey = groupKey;
        record.lightMask = lightMask;
        return Raw(&record, sizeof(record));
    }
    // The header's total covers the header itself and the sub-records: with 64 bytes in m_subs it
    // is sizeof(DdiCmdDrawBatch) + 64. The command walk steps over the batch by this total, so a
    // smaller one would make it meet sub-records at the top level. Running leaves m_subs
    // unchanged, so a batch can be run again, as the fog test does.
    uint32_t Run(uint32_t ambient = 0) const {
        DdiCmdDrawBatch header = {{}, ambient, (uint32_t)(sizeof(DdiCmdDrawBatch) + m_subs.size())};
        CDdiStream stream;
        stream.Add(header, DDI_CMD_DRAW_BATCH).Raw(m_subs.data(), m_subs.size());
        return stream.Run();
    }

private:
    // resize may move the storage, so the write position is kept as an index and turned into an
    // address after growing. With a count of 0 that index would lie one past the end, hence the
    // check.
    CBatch& Raw(const void* bytes, size_t count) {
        if (count) {
            size_t old = m_subs.size();
            m_subs.resize(old + count);
            memcpy(&m_subs[old], bytes, count);
        }
        return *this;
    }
    std::vector<uint8_t> m_subs;
};

// The six arguments of DrawIndexedPrimitive in call order, which is also the order in which Draws
// reads them from the log text.
struct CDraw {
    uint32_t type;
    int32_t baseVertex;
    uint32_t minIndex, vertices, startIndex, primitives;
};

}   // namespace

class DrawBatch : public CDx9Test {
protected:
    // The order matters: ShaderCacheCreate takes the device, so the device must exist first, and
    // the old cache is destroyed before its pointer is overwritten. The tests draw after this
    // point, so generated shaders come from FakeVsGenerate with its known register layout.
    void SetUp() override {
        CDx9Test::SetUp();
        CreateDevice();
        // Generated vertex shaders come from a fake generator, so the tests do not depend on it.
        ShaderCacheDestroy(Context()->shaderCache);
        Context()->shaderCache = ShaderCacheCreate(Device(), FakeVsGenerate);
        // Three rows of four floats: an identity rotation with a zero fourth column, so the group
        // matrix moves nothing.
        FakeCore().groupRows = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    }

    // A geoset of n vertices and n - 2 triangles, so each item's draw shows its vertex count.
    static void MakeGeoset(uint32_t id, uint32_t vertices, uint32_t fvf = GR_FVF_POSITION) {
        CFakeGeoset geoset;
        geoset.fvf = fvf;
        // The stride is in bytes and the list holds floats, hence the division by 4: 3 vertices of
        // 12 bytes give 9 floats. Using the full stride leaves room for the formats that carry
        // more than a position.
        geoset.positions.assign(vertices * DxGrFvfStride(fvf) / 4, 0.5f);
        // The triangles form a fan around vertex 0: 5 vertices give (0,1,2), (0,2,3) and (0,3,4).
        // Comparing i + 2 instead of vertices - 2 avoids unsigned wrap-around below 2 vertices,
        // where no index is written.
        for (uint32_t i = 0; i + 2 < vertices; ++i)
            geoset.indices.insert(geoset.indices.end(), {0, (uint16_t)(i + 1), (uint16_t)(i + 2)});
        FakeCore().geosets[id] = geoset;
    }

    // A program of `passes` passes, each one untextured stage; pass flags per pass.
    static void MakeProgram(uint32_t id, uint32_t passes, std::vector<uint32_t> flags = {}) {
        CFakeProgram program;
        for (uint32_t p = 0; p < passes; ++p) {
            CFakePass pass;
            pass.variants = {{FakeStage(0x1, 13, 16, 0, -1, 0), FakeFinal(0)}};
            // Passes past the end of the flags list get 0, so MakeProgram(1, 2) makes two passes
            // without flags.
            pass.flags = p < flags.size() ? flags[p] : 0;
            program.passes.push_back(pass);
        }
        FakeCore().programs[id] = program;
    }

    // Calls are kept in log order, including those that returned an error, so the list shows the
    // draws attempted and not just those that succeeded.
    static std::vector<CDraw> Draws(const std::vector<Soft9Call>& calls) {
        std::vector<CDraw> draws;
        for (const Soft9Call& call : calls) {
            if (call.method != "DrawIndexedPrimitive")
                continue;
            CDraw draw = {};
            // Takes up the comma between two numbers; the stream skips blanks by itself.
            char comma;
            std::istringstream in(call.args);
            in >> draw.type >> comma >> draw.baseVertex >> comma >> draw.minIndex >> comma >>
                draw.vertices >> comma >> draw.startIndex >> comma >> draw.primitives;
            draws.push_back(draw);
        }
        return draws;
    }

    // Turns the draw order into a list that identifies the geosets. This works because the tests
    // that use it give each geoset of a batch its own vertex count.
    static std::vector<uint32_t> DrawnVertexCounts(const std::vector<Soft9Call>& calls) {
        std::vector<uint32_t> counts;
        for (const CDraw& draw : Draws(calls))
            counts.push_back(draw.vertices);
        return counts;
    }

    static std::vector<uint32_t> RenderStates(const std::vector<Soft9Call>& calls, uint32_t state) {
        std::vector<uint32_t> values;
        // The trailing blank makes the match exact: state 14 gives "14 ", which does not match a
        // line for state 141. rfind from position 0 looks at the start of the text only, and base
        // 0 in stoul accepts both decimal and 0x values.
        std::string prefix = std::to_string(state) + " ";
        for (const Soft9Call& call : calls)
            if (call.method == "SetRenderState" && call.args.rfind(prefix, 0) == 0)
                values.push_back((uint32_t)std::stoul(call.args.substr(prefix.size()), nullptr, 0));
        return values;
    }

    // Logging is on only around the run, so calls made while the test sets up its data do not get
    // into the lists that are compared. The log is taken before logging is switched off again.
    std::vector<Soft9Call> RunLogged(const CBatch& batch, uint32_t* result = nullptr) {
        Soft9LogEnable(true);
        uint32_t answer = batch.Run();
        if (result)
            *result = answer;
        std::vector<Soft9Call> calls = Soft9LogTake();
        Soft9LogEnable(false);
        return calls;
    }
};

TEST_F(DrawBatch, MultiPassRunsDrawEveryItemPerPassAndANewShaderRecordStartsOver) {
    MakeProgram(1, 2);
    MakeProgram(2, 1);
    MakeGeoset(10, 3);   // A
    MakeGeoset(11, 4);   // B
    MakeGeoset(12, 5);   // C
    MakeGeoset(13, 6);   // D, another shader record of the same program
    CBatch batch;
    // Items 10 to 12 form one run with two passes, so the whole run is drawn for the first pass
    // (3, 4, 5) and again for the second (3, 4, 5). Shader(2) closes that run, and its single pass
    // draws 6. That makes 3 * 2 + 1 = 7 draws.
    batch.Shader(1).Geoset(10).Geoset(11).Geoset(12).Shader(2).Geoset(13);
    uint32_t result = DDI_FAILED;
    std::vector<Soft9Call> calls = RunLogged(batch, &result);
    EXPECT_EQ(result, DDI_OK);
    EXPECT_EQ(DrawnVertexCounts(calls), (std::vector<uint32_t>{3, 4, 5, 3, 4, 5, 6}));
    EXPECT_EQ(FakeCore().perf[DDI_COUNTER_DRAW_CALLS], 7u);
    // One binding per pass of the first run and one for the second run.
    EXPECT_EQ(FakeCore().perf[DDI_COUNTER_MATERIAL_PASSES], 3u);
    EXPECT_EQ(FakeCore().perf[DDI_COUNTER_MATERIALS], 2u);
}

TEST_F(DrawBatch, ItemsAreGroupedByVertexFormatWithinAGroupKey) {
    MakeProgram(1, 1);
    constexpr uint32_t lit = GR_FVF_POSITION | GR_FVF_NORMAL;
    MakeGeoset(10, 3);
    MakeGeoset(11, 4, lit);
    MakeGeoset(12, 5);
    MakeGeoset(13, 6, lit);
    MakeGeoset(14, 7);
    CBatch alternating;
    // The formats alternate, so two chains are built in order of first appearance: geosets 10 and
    // 12 with the plain format, then 11 and 13 with normals. Drawing chain by chain gives 3, 5, 4,
    // 6.
    alternating.Shader(1).Geoset(10).Geoset(11).Geoset(12).Geoset(13);
    EXPECT_EQ(DrawnVertexCounts(RunLogged(alternating)), (std::vector<uint32_t>{3, 5, 4, 6}));
    // A new group key closes the chains: nothing is moved across it.
    CBatch keyed;
    // Key 1 holds geosets 10 and 11, one per format, drawn as 3, 4. Key 2 holds 12, 13 and 14,
    // where 14 joins the chain of 12, giving 5, 7, 6. Without the key change, 5 and 7 would come
    // directly after 3.
    keyed.Shader(1).Geoset(10, 1).Geoset(11, 1).Geoset(12, 2).Geoset(13, 2).Geoset(14, 2);
    EXPECT_EQ(DrawnVertexCounts(RunLogged(keyed)), (std::vector<uint32_t>{3, 4, 5, 7, 6}));
}

TEST_F(DrawBatch, AFifthFormatSharesTheFourthChainInRecordOrder) {
    MakeProgram(1, 1);
    const uint32_t formats[5] = {GR_FVF_POSITION, GR_FVF_POSITION | GR_FVF_NORMAL,
                                 GR_FVF_POSITION | 0x100, GR_FVF_POSITION | GR_FVF_NORMAL | 0x100,
                                 GR_FVF_POSITION | 0x300};
    CBatch batch;
    batch.Shader(1);
    for (uint32_t i = 0; i < 5; ++i) {
        // Geosets 20 to 24 get 3 to 7 vertices and five different formats. The first four formats
        // open a chain each; the fifth finds none left and goes to the end of the fourth.
        MakeGeoset(20 + i, 3 + i, formats[i]);
        batch.Geoset(20 + i);
    }
    MakeGeoset(25, 8, formats[3]);   // the fourth format again, after the fifth
    MakeGeoset(26, 9);               // the first format again
    batch.Geoset(25).Geoset(26);
    // The chains are {3, 9}, {4}, {5} and {6, 7, 8}. In the last one 7 has another format than 6
    // and 8, yet it stays between them, since that chain keeps record order and is not sorted
    // again.
    EXPECT_EQ(DrawnVertexCounts(RunLogged(batch)), (std::vector<uint32_t>{3, 9, 4, 5, 6, 7, 8}));
}

TEST_F(DrawBatch, DrawsCarryTheAllocationsOfTheirItems) {
    MakeProgram(1, 1);
    MakeGeoset(10, 3);
    MakeGeoset(11, 5);
    CBatch batch;
    batch.Shader(1).Geoset(10).Geoset(11);
    std::vector<CDraw> draws = Draws(RunLogged(batch));
    // Stops the test here on a wrong count, because the loop below indexes draws[0] and draws[1].
    ASSERT_EQ(draws.size(), 2u);
    for (uint32_t i = 0; i < 2; ++i) {
        IDx9::DxGeosetVb& vb = Context()->geosetVb[10 + i];
        IDx9::DxGeosetIb& ib = Context()->geosetIb[10 + i];
        ASSERT_TRUE(vb.vertex && ib.index);
        uint32_t firstVertex, vertexCount, firstIndex, indexCount;
        DxBufferRange(vb.vertex, &firstVertex, &vertexCount);
        DxBufferRange(ib.index, &firstIndex, &indexCount);
        SCOPED_TRACE(i);
        EXPECT_EQ(draws[i].type, D3DPT_TRIANGLELIST);
        // The place in the shared vertex buffer goes into the base vertex, so the indices of a
        // geoset can stay relative to its own first vertex. That is why the smallest index is 0
        // for both draws.
        EXPECT_EQ(draws[i].baseVertex, (int32_t)firstVertex);
        EXPECT_EQ(draws[i].minIndex, 0u);
        EXPECT_EQ(draws[i].vertices, vertexCount);
        EXPECT_EQ(draws[i].startIndex, firstIndex);
        EXPECT_EQ(draws[i].primitives, indexCount / 3);
    }
    // Both share the buffers, so the second starts where the first ends.
    EXPECT_EQ(draws[1].baseVertex, draws[0].baseVertex + 3);
    // The first geoset has one triangle and so 3 indices. The second has 5 vertices and so 3
    // triangles, or 9 indices.
    EXPECT_EQ(draws[1].startIndex, draws[0].startIndex + 3);
    EXPECT_EQ(draws[1].primitives, 3u);
}

TEST_F(DrawBatch, LaterPassesTestEqualDepthAndBiasWhenAsked) {
    MakeProgram(1, 2);
    MakeGeoset(10, 3);
    struct Case {
        uint32_t shaderFlags, itemFlags;
        std::vector<uint32_t> zfunc;   // the changes within the batch
        size_t biasSets;
    };
    // The value 3 is D3DCMP_EQUAL, set for the second pass. Item flag 0x40 keeps the depth
    // function as it was, while 0x4 does not. Shader flag 0x40000000 adds one depth bias change.
    // Both passes draw in each case.
    for (const Case& c : {Case{0, 0, {3}, 0}, Case{0, 0x40, {}, 0}, Case{0, 0x4, {3}, 0},
                          Case{0x40000000, 0, {3}, 1}}) {
        SCOPED_TRACE(testing::Message() << c.shaderFlags << " " << c.itemFlags);
        CBatch batch;
        batch.Shader(1, c.shaderFlags).Geoset(10, 0, c.itemFlags);
        std::vector<Soft9Call> calls = RunLogged(batch);
        EXPECT_EQ(RenderStates(calls, D3DRS_ZFUNC), c.zfunc);
        EXPECT_EQ(RenderStates(calls, D3DRS_DEPTHBIAS).size(), c.biasSets);
        EXPECT_EQ(Draws(calls).size(), 2u);
        // Back to less-or-equal and no bias before the next case.
        CBatch reset;
        // The batch above may leave the equal test set. The reset item carries 0x40 so that its
        // own second pass does not set it once more.
        reset.Shader(1).Geoset(10, 0, 0x40);
        RunLogged(reset);
    }
}

TEST_F(DrawBatch, DepthWriteFollowsShaderAndItemFlags) {
    MakeProgram(1, 1);
    MakeGeoset(10, 3);
    struct Case {
        uint32_t shaderFlags, itemFlags, write;
    };
    // Shader flags 0x800000, 0x4000000 and 0x100 each turn depth writes off. With 0x400000 added
    // to 0x4000000 they stay on, unless the item carries 0x20000.
    for (const Case& c : {Case{0, 0, 1}, Case{0x800000, 0, 0}, Case{0x4000000, 0, 0},
                          Case{0x4400000, 0, 1}, Case{0x4400000, 0x20000, 0}, Case{0x100, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << c.shaderFlags << " " << c.itemFlags);
        CBatch batch;
        batch.Shader(1, c.shaderFlags).Geoset(10, 0, c.itemFlags);
        std::vector<Soft9Call> calls = RunLogged(batch);
        // Set only when it changes from the 1 the device starts with.
        EXPECT_EQ(RenderStates(calls, D3DRS_ZWRITEENABLE),
                  c.write ? std::vector<uint32_t>{} : std::vector<uint32_t>{0});
        CBatch reset;
        reset.Shader(1).Geoset(10);
        RunLogged(reset);
    }
}

TEST_F(DrawBatch, NineDirectionalLightsUseTheEightHighestAndSumAllAmbients) {
    MakeProgram(1, 1);
    MakeGeoset(10, 3, GR_FVF_POSITION | GR_FVF_NORMAL);   // lit items get normals
    for (uint32_t i = 0; i < 9; ++i) {
        DdiCmdSetLight light = {{}, i, GR_LIGHT_DIRECTIONAL, {}};
        light.value[3] = 0.125f;     // ambient blue
        light.value[6] = (float)i;   // direction x tells the lights apart
        ASSERT_EQ(CDdiStream().Add(light, DDI_CMD_SET_LIGHT).Run(), DDI_OK);
    }
    CBatch batch;
    // The mask 0x1FF has bits 0 to 8 set, one for each of the nine lights, which is one more than
    // the shader has directions for.
    batch.Shader(1, 0x80000).Geoset(10, 0, 0, 0x1FF);
    RunLogged(batch);
    // The fake generator binds grLightAmbient to c0 and grLightDirDir0-7 to c1-c8.
    std::vector<float> registers(4 * 9);
    ASSERT_EQ(Device()->GetVertexShaderConstantF(0, registers.data(), 9), D3D_OK);
    // Element 2 of c0 is blue. The sum of nine times 0.125 is 1.125, which a float holds exactly,
    // so an exact comparison works. The light that gets no direction register still adds its
    // ambient part.
    EXPECT_EQ(registers[2], 9 * 0.125f);
    // Each register is four floats, so 4 * (1 + n) is the x of direction n. The values run 8, 7,
    // ... 1: the highest light index comes first and light 0 is the one left out.
    for (uint32_t n = 0; n < 8; ++n)
        EXPECT_EQ(registers[4 * (1 + n)], (float)(8 - n)) << n;
}

TEST_F(DrawBatch, FogFollowsTheContextAndItemFlagsAndMultisamplingItsFlag) {
    MakeProgram(1, 1);
    MakeGeoset(10, 3);
    Context()->msType = 2;   // as if the device were multisampled
    CBatch batch;
    batch.Shader(1).Geoset(10).Geoset(10, 0, 0x200).Geoset(10, 0, 0x100).Geoset(10);
    // Fog is off in the context: every item counts as 0x100, and the device starts without fog.
    std::vector<Soft9Call> calls = RunLogged(batch);
    EXPECT_EQ(RenderStates(calls, D3DRS_FOGENABLE), (std::vector<uint32_t>{}));
    // The item with 0x200 turns multisampling off and the next item turns it on again, hence 0, 1.
    // The first item causes no call, since the state is already on.
    EXPECT_EQ(RenderStates(calls, D3DRS_MULTISAMPLEANTIALIAS), (std::vector<uint32_t>{0, 1}));
    ASSERT_EQ(CDdiStream().Add(DdiCmdFog{{}, 0x102030, 10.0f, 100.0f, 1}, DDI_CMD_FOG).Run(),
              DDI_OK);
    calls = RunLogged(batch);
    // With fog on in the context the four items want 1, 1, 0, 1. Repeated values are not sent,
    // which leaves 1, 0, 1.
    EXPECT_EQ(RenderStates(calls, D3DRS_FOGENABLE), (std::vector<uint32_t>{1, 0, 1}));
}

TEST_F(DrawBatch, ItemsWithoutPassesOrVerticesAreSkippedAndTheBatchEndsUnbound) {
    MakeProgram(1, 1);
    MakeGeoset(10, 3);
    CBatch batch;
    // Program 9 is unknown to the core: its items are skipped, the run after it draws.
    batch.Shader(9).Geoset(10).Shader(1).Material(4).Geoset(10);
    std::vector<Soft9Call> calls = RunLogged(batch);
    EXPECT_EQ(Draws(calls).size(), 1u);
    ASSERT_FALSE(calls.empty());
    // The batch unbinds the streams and the vertex shader after its last draw.
    std::vector<std::string> tail;
    // Keeps the calls that bind or draw, in their order, so that the last entry tells how the
    // batch ended.
    for (const Soft9Call& call : calls)
        if (call.method == "SetStreamSource" || call.method == "SetIndices" ||
            call.method == "SetVertexShader" || call.method == "DrawIndexedPrimitive")
            tail.push_back(call.method);
    ASSERT_GE(tail.size(), 3u);
    EXPECT_EQ(tail.back(), "SetVertexShader");
    EXPECT_EQ(Context()->curVertexShader, nullptr);
}

TEST_F(DrawBatch, MaterialLayersAreBoundWithThePriorityOfTheMaterialRecord) {
    CFakeProgram program;
    CFakePass pass;
    // The fifth argument picks the material layer; MakeProgram passes -1 there for an untextured
    // stage. Here 1 picks the second layer of material 7, which is texture 41.
    pass.variants = {{FakeStage(0x1, 13, 16, 0, 1, 0), FakeFinal(0)}};
    program.passes = {pass};
    FakeCore().programs[1] = program;
    FakeCore().textures[40] = CFakeTexture();
    FakeCore().textures[41] = CFakeTexture();
    FakeCore().materialLayers[7] = {40, 41};
    MakeGeoset(10, 3);
    CBatch batch;
    batch.Shader(1).Material(7, 12.5f).Geoset(10).Geoset(10);
    std::vector<Soft9Call> calls = RunLogged(batch);
    EXPECT_EQ(Draws(calls).size(), 2u);
    DxTextureInfo info = {};
    ASSERT_TRUE(DxTextureDescribe(Context(), 41, &info));
    EXPECT_EQ(info.priority, 12.5f);
    // Shader, material and pass repeat for the second item: one binding.
    EXPECT_EQ(FakeCore().perf[DDI_COUNTER_MATERIAL_PASSES], 1u);
    // Texture 40 is layer 0, which no stage uses, so drawing must not have created a Direct3D
    // texture for it. Either an unknown texture or one without a device object passes.
    EXPECT_FALSE(DxTextureDescribe(Context(), 40, &info) && info.hasTexture);
}

TEST_F(DrawBatch, DriverInternalErrorStopsTheBatchAndAsksForAReset) {
    MakeProgram(1, 1);
    MakeGeoset(10, 3);
    Soft9Inject("DrawIndexedPrimitive", D3DERR_DRIVERINTERNALERROR);
    CBatch batch;
    batch.Shader(1).Geoset(10).Geoset(10).Geoset(10);
    std::vector<Soft9Call> calls = RunLogged(batch);
    // The failed call is logged too, so one draw means that the other two items were not tried.
    EXPECT_EQ(Draws(calls).size(), 1u);
    EXPECT_EQ(Context()->needsReset, 1u);
}

TEST_F(DrawBatch, PrecompiledVertexShaderIsOneVariantForEveryVertexFormat) {
    AmatShaderChunk chunk;
    // The order gives the shader indices: 0 is the pixel shader and 1 the vertex shader, which
    // pass.vertexShader refers to. The constant's word 0 | 1 << 16 means one register starting at
    // c0.
    chunk.shaders = {{FakeAssemble("ps_1_1\nmov r0, v0"), {}},
                     {FakeAssemble("vs_1_1\nmov oPos, v0"), {{"grModelColor", 0 | 1 << 16}}}};
    AmatTechnique technique;
    AmatPass pass;
    pass.vertexShader = 1;
    technique.passes = {pass};
    chunk.techniques = {technique};
    FakeCore().binaries[3] = AmatWriteShaderChunk(chunk);
    MakeGeoset(10, 3);
    MakeGeoset(11, 4, GR_FVF_POSITION | GR_FVF_NORMAL);
    CBatch batch;
    batch.Shader(3).Geoset(10).Geoset(11).Geoset(10);
    std::vector<Soft9Call> calls = RunLogged(batch);
    // Grouping by vertex format applies to precompiled shaders as well: both draws of geoset 10
    // come first, then geoset 11.
    EXPECT_EQ(DrawnVertexCounts(calls), (std::vector<uint32_t>{3, 3, 4}));
    uint32_t creates = 0, formats = 0, pixelShaders = 0;
    // Adding a comparison adds 1 for a match and 0 otherwise, so each sum counts the calls of one
    // method.
    for (const Soft9Call& call : calls) {
        creates += call.method == "CreateVertexShader";
        formats += call.method == "SetFVF";
        pixelShaders += call.method == "SetPixelShader";
    }
    EXPECT_EQ(creates, 1u);
    EXPECT_EQ(formats, 2u);   // the formats still change
    EXPECT_EQ(FakeVsGenerateCount(), 0u);
    // The shader's own constant binding: grModelColor of the items (0xff808080) at c0.
    std::vector<float> color(4);
    ASSERT_EQ(Device()->GetVertexShaderConstantF(0, color.data(), 1), D3D_OK);
    // Each colour byte is divided by 255: 0x80 becomes 128 / 255 and the alpha 0xff becomes
    // exactly 1.
    EXPECT_FLOAT_EQ(color[0], 128.0f / 255.0f);
    EXPECT_EQ(color[3], 1.0f);
    EXPECT_GE(pixelShaders, 1u);
}
