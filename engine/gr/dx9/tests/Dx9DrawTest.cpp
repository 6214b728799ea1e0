// Draw constants: matrix helpers, node transforms read once per node, lights, named pixel
// constants and the time constant.
#include <cmath>

#include "engine/gr/dx9/tests/Dx9TestCore.h"

using DrawConstants = CDx9Test;

// Checks how per-draw shader constants are computed and which device registers they reach. The
// device cases put known values in the fake core, the context or the draw item, map constants to
// registers through constantMap or a pair list, call a DxDraw function and read the registers
// back. The matrix and time cases call their helpers directly and need no device.
static std::vector<float> Inverse(std::vector<float> m) {
    std::vector<float> out(16);
    DxMatrixInverse(out.data(), m.data());
    return out;
}

TEST_F(DrawConstants, InverseKeepsMirroredMatricesAndZeroesSingularOnes) {
    std::vector<float> zero(16, 0.0f);
    std::vector<float> scale = {2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 8, 0, 1, 2, 3, 1};
    std::vector<float> inverse = Inverse(scale);
    std::vector<float> product(16);
    DxMatrixMultiply(product.data(), scale.data(), inverse.data());
    // Indices 0, 5, 10 and 15 are the diagonal of a 4 x 4 matrix stored row by row, so the product
    // must be the identity.
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_NEAR(product[i], i % 5 == 0 ? 1.0f : 0.0f, 1e-6f) << i;
    // A mirror (determinant -1) has an inverse: itself.
    std::vector<float> mirror = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_EQ(Inverse(mirror), mirror);
    // Singular, and nearly so, give the zero matrix.
    EXPECT_EQ(Inverse({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}), zero);
    // The determinant here is 1e-9. The matrix could be inverted on paper, but a determinant this
    // close to zero counts as singular; the mirror's -1 shows that the size matters and not the
    // sign.
    EXPECT_EQ(Inverse({1e-3f, 0, 0, 0, 0, 1e-3f, 0, 0, 0, 0, 1e-3f, 0, 0, 0, 0, 1}), zero);
}

TEST_F(DrawConstants, TimeWrapsEveryEightHours) {
    EXPECT_EQ(DxTimeSeconds(0), 0.0f);
    // Ten million units make a second, so 288000000000 is 28800 seconds, or eight hours, and wraps
    // to 0.
    EXPECT_EQ(DxTimeSeconds(288000000000ull), 0.0f);
    EXPECT_EQ(DxTimeSeconds(288000000000ull + 25000000), 2.5f);
    // Neighbouring floats near 28799 are about 0.002 apart, so the value just before the wrap
    // needs a tolerance.
    EXPECT_NEAR(DxTimeSeconds(287990000000ull), 28799.0f, 0.01f);
}

// Gives a state that maps no constant: 0xffffffff marks an unmapped entry. A mapped entry holds
// the first register in its low 16 bits and the register count above them, so 8 | 4 << 16 is c8 to
// c11. A test that raises a light count must also fill the matching light list.
static IDx9::DxDrawState EmptyState() {
    IDx9::DxDrawState state;
    std::fill(std::begin(state.constantMap), std::end(state.constantMap), 0xffffffffu);
    state.dirLightCount = state.ptLightCount = 0;
    std::fill(std::begin(state.ambient), std::end(state.ambient), 0.0f);
    return state;
}

// Reads back from the device itself, four floats to a register, so a value that got no further
// than the context's cache would fail the comparison.
static std::vector<float> VertexRegisters(IDirect3DDevice9* device, uint32_t first,
                                          uint32_t count) {
    std::vector<float> values(4 * count);
    EXPECT_EQ(device->GetVertexShaderConstantF(first, values.data(), count), D3D_OK);
    return values;
}

TEST_F(DrawConstants, NodeMatricesAreReadOncePerNode) {
    CreateDevice();
    FakeCore().groupRows = {1, 0, 0, 5, 0, 1, 0, 6, 0, 0, 1, 7};   // a translation (5, 6, 7)
    FakeCore().projection[0] = 2.0f;
    IDx9::DxDrawState state = EmptyState();
    state.constantMap[0] = 0 | 4 << 16;     // grProjection at c0
    state.constantMap[3] = 8 | 4 << 16;     // grWorld at c8
    state.constantMap[53] = 60 | 3 << 16;   // grBones at c60
    DdiCmdDrawItem item = {};
    item.nodeId = 4;
    Soft9LogEnable(true);
    // Emptying the log here leaves only the uploads of the next call to be counted.
    Soft9LogTake();
    DxDrawTransforms(Context(), &state, item, false);
    EXPECT_EQ(FakeCore().nodeReads, 1u);
    EXPECT_EQ(VertexRegisters(Device(), 0, 1), (std::vector<float>{2, 0, 0, 0}));
    // The world matrix goes up transposed: its first register is the x row (1, 0, 0, 5).
    EXPECT_EQ(VertexRegisters(Device(), 8, 1), (std::vector<float>{1, 0, 0, 5}));
    EXPECT_EQ(VertexRegisters(Device(), 60, 1), (std::vector<float>{1, 0, 0, 5}));
    // The count is saved before the log is emptied. It is checked at the end: one upload each for
    // projection, world and bones.
    uint32_t uploads = Soft9LogCount("SetVertexShaderConstantF");
    Soft9LogTake();
    DxDrawTransforms(Context(), &state, item, false);
    EXPECT_EQ(FakeCore().nodeReads, 1u);
    // Only the bones, beyond the cache, go up again.
    EXPECT_EQ(Soft9LogCount("SetVertexShaderConstantF"), 1u);
    EXPECT_EQ(uploads, 3u);
}

// A shader with room for twenty groups drawing a model of one gets that one group's registers.
TEST_F(DrawConstants, BonesUploadTheModelsGroupsOnly) {
    CreateDevice();
    FakeCore().groupRows = {1, 0, 0, 5, 0, 1, 0, 6, 0, 0, 1, 7};
    IDx9::DxDrawState state = EmptyState();
    state.constantMap[53] = 60 | 60 << 16;   // grBones at c60, twenty groups
    float junk[4] = {9, 9, 9, 9};
    // One group takes three registers, c60 to c62. The marker in c63, where a second group would
    // start, must survive the draw.
    DxVertexConstantSet(Context(), 63, junk);
    DdiCmdDrawItem item = {};
    item.nodeId = 4;
    DxDrawTransforms(Context(), &state, item, false);
    EXPECT_EQ(VertexRegisters(Device(), 60, 3),
              (std::vector<float>{1, 0, 0, 5, 0, 1, 0, 6, 0, 0, 1, 7}));
    EXPECT_EQ(VertexRegisters(Device(), 63, 1), (std::vector<float>{9, 9, 9, 9}));
}

TEST_F(DrawConstants, OmniLightCarriesRangeInBothConstants) {
    CreateDevice();
    IDx9::DxLight& light = Context()->lights[3];
    light.type = GR_LIGHT_OMNI;
    float values[11] = {0.25f, 0.5f, 1.0f, 0, 0, 0, 10, 20, 30, 0, 64};
    std::copy(std::begin(values), std::end(values), light.value);
    IDx9::DxDrawState state = EmptyState();
    // The state refers to lights by their index in the context, here slot 3.
    state.ptLights[0] = 3;
    state.ptLightCount = 1;
    state.constantMap[23] = 20 | 1 << 16;   // grLightPtDiffuse0
    state.constantMap[31] = 21 | 1 << 16;   // grLightPtPos0
    state.constantMap[15] = 22 | 1 << 16;   // grLightDirDir0: zero without directional lights
    // Junk goes in first, so the zeros read from c22 later prove that the draw wrote them.
    float junk[4] = {9, 9, 9, 9};
    DxVertexConstantSet(Context(), 22, junk);
    DxDrawLights(Context(), &state);
    // The light stores its colour as 0.25, 0.5, 1.0 and the register takes it in reverse order,
    // with the range 64 in w.
    EXPECT_EQ(VertexRegisters(Device(), 20, 1), (std::vector<float>{1.0f, 0.5f, 0.25f, 64.0f}));
    EXPECT_EQ(VertexRegisters(Device(), 21, 1), (std::vector<float>{10, 20, 30, 2.0f}));
    EXPECT_EQ(VertexRegisters(Device(), 22, 1), (std::vector<float>{0, 0, 0, 0}));
}

TEST_F(DrawConstants, NamedPixelConstantsFromItemDeviceOrNothing) {
    CreateDevice();
    FakeCore().deviceConstants = {0.5f, 0.5f, 0.5f, 0.5f, 0.25f, 0.25f, 0.25f, 0.25f};
    DdiItemConstant constants[] = {{1, {0.75f, 0, 0, 1}}};
    DdiCmdDrawItem item = {};
    item.constants = constants;
    item.constantCount = 1;
    item.color = 0xff0000ff;
    // Each pair is a constant's number and its pixel register. Numbers from 54 up are named
    // constants: 55 is index 1 and goes to c0, 54 is index 0 and goes to c1, 61 is index 7 and
    // goes to c2. Number 48 takes the item's colour to c3.
    const uint32_t pairs[] = {54 + 1, 0, 54 + 0, 1, 54 + 7, 2, 48, 3};
    float fill[4] = {1, 1, 1, 1};
    for (uint32_t reg = 0; reg < 4; ++reg)
        DxPixelConstantSet(Context(), reg, fill);
    // The 4 counts pairs, not array elements.
    DxDrawPixelConstants(Context(), EmptyState(), pairs, 4, item);
    float values[16];
    Device()->GetPixelShaderConstantF(0, values, 4);
    // Index 1 is set by both item and device; the item's 0.75 wins over the device's 0.25.
    EXPECT_EQ(std::vector<float>(values, values + 4), (std::vector<float>{0.75f, 0, 0, 1}));
    EXPECT_EQ(std::vector<float>(values + 4, values + 8), (std::vector<float>(4, 0.5f)));
    // Nobody sets index 7, so zeros replace the ones filled in above.
    EXPECT_EQ(std::vector<float>(values + 8, values + 12), (std::vector<float>(4, 0.0f)));
    // 0xff0000ff is alpha, red, green, blue from the top byte down, so it unpacks to red 0, green
    // 0, blue 1, alpha 1.
    EXPECT_EQ(std::vector<float>(values + 12, values + 16), (std::vector<float>{0, 0, 1, 1}));
    // Only the constant without a value is reported.
    ASSERT_EQ(FakeCore().traces.size(), 1u);
    EXPECT_EQ(FakeCore().traces[0], "Shader constant 61 (\"fake\") has not been set (model=0x0.");
}
