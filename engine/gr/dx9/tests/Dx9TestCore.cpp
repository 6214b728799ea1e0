/*
 * Answers the back end's callbacks from plain data, so that tests can run command streams without
 * a renderer core. The callbacks share one static CFakeCore: a test fills in textures, geosets,
 * programs or metrics through FakeCore(), runs a stream, then checks the writes, counters and
 * traces recorded there. SetUp replaces that state, so a test sets its data after SetUp and, where
 * device creation depends on it, before CreateDevice, whose first command hands the callback table
 * to the back end. Frames come back through a copy procedure that ReadFrame passes along with its
 * pixel buffer.
 */
#include "engine/gr/dx9/tests/Dx9TestCore.h"

#include <cstdarg>
#include <cstdio>

#include "tools/amat/AmatAsm.h"

// SetUp assigns a new value to this object, so references from FakeCore() stay good across tests,
// while pointers into its containers do not.
static CFakeCore s_core;

CFakeCore& FakeCore() {
    return s_core;
}

// An unknown id and a material with an empty list look the same: count 0 and null ids. Otherwise
// ids points into the stored vector and holds until the test changes that entry.
static void FakeMaterialLayers(uint32_t id, uint32_t* count, const uint32_t** ids) {
    auto found = s_core.materialLayers.find(id);
    *count = found == s_core.materialLayers.end() ? 0 : (uint32_t)found->second.size();
    *ids = *count ? found->second.data() : nullptr;
}
// An unknown graph sets seriesCount to 0 and leaves the other outputs untouched, so the caller has
// to look at seriesCount before it reads them.
static void FakePerfGraph(uint32_t id, const char16_t** title, uint32_t* seriesCount,
                          const char16_t* const** names, const uint32_t** colors, float* minimum,
                          float* maximum, uint32_t* toggleCount, const char16_t* const** toggles,
                          uint32_t* toggleMask) {
    // Static because the caller reads these pointer arrays after the return. The next call for a
    // known graph rebuilds them, which ends the life of the arrays handed out before.
    static std::vector<const char16_t*> s_names, s_toggles;
    auto found = s_core.graphs.find(id);
    *seriesCount = 0;
    if (found == s_core.graphs.end())
        return;
    const CFakeGraph& graph = found->second;
    s_names.clear();
    s_toggles.clear();
    for (const auto& name : graph.names)
        s_names.push_back(name.c_str());
    for (const auto& name : graph.toggles)
        s_toggles.push_back(name.c_str());
    *title = graph.title.c_str();
    *seriesCount = (uint32_t)graph.names.size();
    *names = s_names.data();
    *colors = graph.colors.data();
    *minimum = graph.minimum;
    *maximum = graph.maximum;
    *toggleCount = (uint32_t)graph.toggles.size();
    *toggles = s_toggles.data();
    *toggleMask = graph.toggleMask;
}
// Records the write without changing the graph, so FakePerfGraph goes on reporting the mask the
// test set.
static void FakePerfGraphSetToggles(uint32_t id, uint32_t mask) {
    s_core.toggleWrites.push_back({id, mask});
}
static uint32_t FakeProgramIsBinary(uint32_t id) {
    return s_core.binaries.count(id) ? 1 : 0;
}
// Flags and transforms belong to the fake as a whole, not to one program, and are filled in even
// when the result is null. Null means an unknown id, an empty chunk or a tag other than DX9S.
static const void* FakeProgramBinary(uint32_t id, uint32_t tag, uint32_t* flags,
                                     uint32_t* transformCount, const uint32_t** transforms) {
    *flags = s_core.programFlags;
    *transformCount = (uint32_t)s_core.texTransforms.size();
    *transforms = s_core.texTransforms.data();
    auto found = s_core.binaries.find(id);
    if (found == s_core.binaries.end() || found->second.empty() ||
        tag != Soft9FourCc('D', 'X', '9', 'S'))
        return nullptr;
    return found->second.data();
}

// Lives outside CFakeCore, so resetting the fake does not clear it; SetUp zeroes it on its own
// line.
static uint32_t s_generated = 0;

// Ignores the key it is given and replaces both outputs, so a rising count shows that the cache
// asked for a program rather than reusing one. Bindings are pairs of a constant id and a word with
// the first register in the low half and the register count in the high half.
void FakeVsGenerate(std::vector<uint32_t>* tokens, std::vector<uint32_t>* bindings, uint32_t,
                    uint32_t, uint32_t, const uint32_t*, uint32_t) {
    ++s_generated;
    *tokens = {D3DVS_VERSION_1_1, 0x0000FFFF};
    // grLightAmbient at c0, grLightDirDir0-7 at c1-c8.
    *bindings = {6, 0 | 1 << 16};
    // For n = 3 the pair is {18, 0x10004}: constant 18 takes one register, c4.
    for (uint32_t n = 0; n < 8; ++n)
        bindings->insert(bindings->end(), {15 + n, (1 + n) | 1 << 16});
}

uint32_t FakeVsGenerateCount() {
    return s_generated;
}
static void FakeTrace(const char* format, ...) {
    // A longer message is cut to 255 characters; vsnprintf still ends it with a zero, so the push
    // below reads a proper string.
    char text[256];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    s_core.traces.push_back(text);
}
// The count is in groups of four floats, rounded down: 8 floats give 2, and so do 10.
static void FakeDeviceConstants(uint32_t, uint32_t* count, const float** values) {
    *count = (uint32_t)(s_core.deviceConstants.size() / 4);
    *values = s_core.deviceConstants.data();
}
static const char* FakeConstantName(uint32_t) {
    return "fake";
}
static uint32_t FakeConstantId(const char*, uint32_t) {
    return 7;   // every material constant is the core's constant 7
}
// Every node gets the same two matrices and a camera at the origin with w = 1. nodeReads lets a
// test see how often the back end asked.
static void FakeNodeTransforms(uint32_t, float* view, float* projection, float* camera) {
    ++s_core.nodeReads;
    memcpy(view, s_core.view, sizeof(s_core.view));
    memcpy(projection, s_core.projection, sizeof(s_core.projection));
    camera[0] = camera[1] = camera[2] = 0.0f;
    camera[3] = 1.0f;
}
static uint32_t FakeGetMetric(uint32_t, uint32_t metric, uint32_t* value) {
    // The range tests come first because Has() indexes by mode and shifts by metric. The valid bit
    // decides, not the value, so a metric set to 0 is still reported, while one never set returns
    // 0 and leaves *value alone.
    if (s_core.mode >= GR_MODES || metric >= GR_METRICS || !s_core.Has(s_core.mode, metric))
        return 0;
    *value = s_core.metrics[s_core.mode][metric];
    return 1;
}
static uint32_t FakeGetMode(uint32_t, uint32_t* mode) {
    *mode = s_core.mode;
    return s_core.mode < GR_MODES;
}
static uintptr_t FakeParentWindow(uint32_t) {
    return 0;
}
static const char* FakeWindowTitle(uint32_t) {
    return "Untitled";
}
static void FakeSetMetric(uint32_t, uint32_t mode, uint32_t metric, uint32_t value,
                          uint32_t fromWindow) {
    // A failed ASSERT returns from this void function, so a bad mode is reported before Set() can
    // index the arrays with it.
    ASSERT_LT(mode, GR_MODES);
    s_core.Set(mode, metric, value);
    s_core.metricWrites.push_back({mode, metric, value, fromWindow});
}
// Stored unchecked: a mode of GR_MODES or above makes FakeGetMode and FakeGetMetric return 0.
static void FakeSetMode(uint32_t, uint32_t mode, uint32_t) {
    s_core.mode = mode;
}
static void FakeDeviceReset(uint32_t) {
    ++s_core.resets;
}
static uint32_t FakeDynasetQuery(uint32_t) {
    return 0;
}
static void FakeMarkPresent(uint32_t, uint32_t type, uint32_t id) {
    s_core.present.push_back({type, id});
}
static uint32_t FakeModelIdentity(uint32_t id) {
    return id;
}
static void FakePerfAdd(uint32_t counter, uint32_t amount) {
    s_core.perf[counter] += amount;
    // Overwritten on each add, whichever counter it is for, so a test can tell whether the draws
    // were issued before or after the last counter update.
    s_core.upDrawsAtPerfAdd = Soft9LogCount("DrawPrimitiveUP");
}
static uint32_t FakeIdQuery(uint32_t) {
    return 0;
}
static uint32_t FakeTextureType(uint32_t id) {
    // Indexing the map creates a missing entry, so an id the test never described acts as a
    // default texture: 2D, 64 x 64, one level. The other texture callbacks that look up an id do
    // the same.
    return s_core.textures[id].type;
}
static void FakeTextureDesc(uint32_t id, DdiSize* size, uint32_t* levels, uint32_t* flags) {
    const CFakeTexture& texture = s_core.textures[id];
    *size = {texture.width, texture.height};
    *levels = texture.levels;
    *flags = texture.flags;
}
// The caller steps candidate up from 0 until the result is 0. With the default list, candidate 0
// gives format 0 at 32 bits and candidate 1 ends the search with DDI_FORMAT_NONE.
static uint32_t FakeTextureFormat(uint32_t id, uint32_t candidate, uint32_t* format,
                                  uint32_t* bits) {
    const CFakeTexture& texture = s_core.textures[id];
    if (candidate >= texture.formats.size()) {
        *format = DDI_FORMAT_NONE;
        *bits = 0;
        return 0;
    }
    *format = texture.formats[candidate].first;
    *bits = texture.formats[candidate].second;
    return 1;
}
// Writes the texture's fill byte over a level as the core's blit would; the alpha format (12)
// of the cursor gets alternating 128 and 127 so both sides of the threshold are seen.
static void FakeTextureBlt(uint32_t id, void* bits, uint32_t format, uint32_t pitch,
                           uint32_t level) {
    ++s_core.blits;
    const CFakeTexture& texture = s_core.textures[id];
    // Small levels keep at least one row: a height of 64 at level 7 shifts to 0 and becomes 1. The
    // fills below cover whole rows of pitch bytes, padding included.
    uint32_t height = std::max(texture.height >> level, 1u);
    if (format == 12) {
        auto* alpha = static_cast<uint8_t*>(bits);
        for (uint32_t i = 0; i < pitch * height; ++i)
            alpha[i] = (i % 2) ? 127 : 128;
        return;
    }
    memset(bits, texture.fill, (size_t)pitch * height);
}
// The face is ignored, so all faces of a cube get the same bytes, and each call counts in blits
// like a flat one.
static void FakeTextureCubeBlt(uint32_t id, uint32_t, void* bits, uint32_t format, uint32_t pitch,
                               uint32_t level) {
    FakeTextureBlt(id, bits, format, pitch, level);
}
// Counts the call and writes no pixels, so the destination keeps what it held.
static void FakeTextureBltRect(uint32_t, void* const*, uint32_t, const uint32_t*, DdiSize, DdiRect,
                               uint32_t) {
    ++s_core.rectBlits;
}
static void FakeTextureTransferred(uint32_t) {
    ++s_core.transferred;
}

// Vertices are counted from the bytes of positions: 12 floats are 48 bytes, which at a stride of
// 12 make 4 vertices. That whole count is reported as used, whichever vertices the indices name.
static void FakeGeosetIndices(uint32_t id, uint32_t* count, const uint16_t** indices,
                              uint32_t* used) {
    const CFakeGeoset& geoset = s_core.geosets[id];
    *count = (uint32_t)geoset.indices.size();
    *indices = geoset.indices.data();
    *used = (uint32_t)(geoset.positions.size() * 4 / DxGrFvfStride(geoset.fvf));
}
static void FakeGeosetVertices(uint32_t id, uint32_t* count, const void** vertices, uint32_t* fvf) {
    // Counts vertex fetches alone; FakeGeosetIndices leaves it unchanged.
    ++s_core.geosetReads;
    const CFakeGeoset& geoset = s_core.geosets[id];
    *count = (uint32_t)(geoset.positions.size() * 4 / DxGrFvfStride(geoset.fvf));
    *vertices = geoset.positions.data();
    *fvf = geoset.fvf;
}
static void FakeConvertVertices(void* dest, uint32_t destFvf, const void* source,
                                uint32_t sourceFvf, uint32_t count, const void*) {
    ASSERT_EQ(destFvf, sourceFvf);   // the tests' geosets need no conversion
    memcpy(dest, source, (size_t)count * DxGrFvfStride(sourceFvf));
}
static void FakeGroupMatrices(uint32_t, uint32_t, uint32_t, const float** rows) {
    *rows = s_core.groupRows.empty() ? nullptr : s_core.groupRows.data();
}
// The drawing rows: groupRows taken as 3x4 matrices.
static void FakeDrawGroupMatrices(uint32_t, uint32_t, uint32_t* count, const float** rows) {
    *count = (uint32_t)(s_core.groupRows.size() / 12);
    *rows = s_core.groupRows.empty() ? nullptr : s_core.groupRows.data();
}
// The sort key of a vertex is its z.
static void FakeExpandPositions(float* keys, const void* vertices, uint32_t, uint32_t count,
                                const float*) {
    // Steps by three floats whatever the format, so the source has to be position-only: vertex 2
    // takes float 8.
    for (uint32_t i = 0; i < count; ++i)
        keys[i] = static_cast<const float*>(vertices)[i * 3 + 2];
}
static void FakeSubmodelMatrices(uint32_t, uint32_t, const void** matrices) {
    *matrices = nullptr;
}

DdiStageDef FakeStage(uint32_t argFlags, uint32_t colorOp, uint32_t alphaOp, uint32_t texFlags,
                      int32_t layer, int32_t texArray, int32_t texTransform) {
    return {argFlags, colorOp, alphaOp, texFlags, layer, texArray, texTransform, -1, -1};
}

// Shares the layout of a stage: blendMode sits in the slot where FakeStage puts colorOp, and the
// indices from layer on are -1.
DdiStageDef FakeFinal(uint32_t blendMode, uint32_t texFlags) {
    return {0, blendMode, 0, texFlags, -1, -1, -1, -1, -1};
}

// stageCounts[pass] works both ways: it comes in as the number of definitions offered and goes out
// as the number written.
static uint32_t FakeProgramPass(uint32_t id, uint32_t pass, uint32_t* stageCounts,
                                DdiStageDef* stages, uint32_t* flags, uint32_t* isLast) {
    // Logged before the search, since a match or the fallback overwrites the offered count.
    s_core.passAsks.push_back({id, pass, stageCounts[pass]});
    auto found = s_core.programs.find(id);
    if (found != s_core.programs.end() && pass < found->second.passes.size()) {
        const CFakePass& want = found->second.passes[pass];
        // Takes the first variant that fits, which is the fullest as long as the test lists them
        // in that order. With variants of 4, 3 and 2 definitions, an offer of 3 picks the second.
        for (const auto& variant : want.variants)
            if (variant.size() <= stageCounts[pass]) {
                std::copy(variant.begin(), variant.end(), stages);
                stageCounts[pass] = (uint32_t)variant.size();
                *flags = want.flags;
                *isLast = pass + 1 == found->second.passes.size();
                return 1;
            }
    }
    // Reached when the program is unknown, the pass is past its end or no variant fits. Two
    // definitions are written whatever was offered, so stages needs room for both; flags and
    // isLast stay as they were.
    stages[0] = FakeStage(0x10, 0, 16, 0, -1, 0);
    stages[1] = FakeFinal(0);
    stageCounts[pass] = 2;
    return 0;
}

static DdiCallbacks MakeCallbacks() {
    // Zeroed first, so an entry not assigned below is null; a callback the back end starts to use
    // has to be added here.
    DdiCallbacks table = {};
    table.DdiCbMaterialLayers = FakeMaterialLayers;
    table.DdiCbTrace = FakeTrace;
    table.DdiCbDeviceConstants = FakeDeviceConstants;
    table.DdiCbGetMetric = FakeGetMetric;
    table.DdiCbGetMode = FakeGetMode;
    table.DdiCbParentWindow = FakeParentWindow;
    table.DdiCbWindowTitle = FakeWindowTitle;
    table.DdiCbSetMetric = FakeSetMetric;
    table.DdiCbSetMode = FakeSetMode;
    table.DdiCbDeviceReset = FakeDeviceReset;
    table.DdiCbDynasetFormat = FakeDynasetQuery;
    table.DdiCbDynasetIndexCount = FakeDynasetQuery;
    table.DdiCbDynasetVertexCount = FakeDynasetQuery;
    table.DdiCbMarkPresent = FakeMarkPresent;
    table.DdiCbGeosetIndices = FakeGeosetIndices;
    table.DdiCbGeosetVertices = FakeGeosetVertices;
    table.DdiCbConvertVertices = FakeConvertVertices;
    table.DdiCbGroupMatrices = FakeGroupMatrices;
    table.DdiCbExpandPositions = FakeExpandPositions;
    table.DdiCbSubmodelMatrices = FakeSubmodelMatrices;
    table.DdiCbModelIdentity = FakeModelIdentity;
    table.DdiCbPerfAdd = FakePerfAdd;
    table.DdiCbProgramIsBinary = FakeProgramIsBinary;
    table.DdiCbProgramBinary = FakeProgramBinary;
    table.DdiCbPerfGraph = FakePerfGraph;
    table.DdiCbPerfGraphSetToggles = FakePerfGraphSetToggles;
    table.DdiCbProgramPass = FakeProgramPass;
    table.DdiCbConstantName = FakeConstantName;
    table.DdiCbConstantId = FakeConstantId;
    table.DdiCbNodeTransforms = FakeNodeTransforms;
    table.DdiCbTextureTransferred = FakeTextureTransferred;
    table.DdiTextureBlt = FakeTextureBlt;
    table.DdiCbTextureBltRect = FakeTextureBltRect;
    table.DdiTextureCubeBlt = FakeTextureCubeBlt;
    table.DdiCbTextureDesc = FakeTextureDesc;
    table.DdiCbTextureFormat = FakeTextureFormat;
    table.DdiCbTextureType = FakeTextureType;
    table.DdiTextureIsValid = FakeIdQuery;
    return table;
}

const DdiCallbacks* FakeCallbacks() {
    // Built on the first call and kept for the life of the process, so the back end may hold the
    // pointer. The table has no test state in it and needs no reset.
    static const DdiCallbacks s_table = MakeCallbacks();
    return &s_table;
}

uint32_t DdiRun(uint32_t device, const CDdiStream& stream) {
    return stream.Run(device);
}

void CDx9Test::SetUp() {
    Win32WindowSetHeadless(true);
    Soft9Configure(Soft9DefaultConfig());
    Soft9LogEnable(false);
    // Has to come before the shader quality is set below, or the reset would wipe that metric and
    // its valid bit.
    s_core = CFakeCore();
    s_generated = 0;
    // The drawing rows are registered by this call and not through the table, which holds
    // FakeGroupMatrices, the variant without a count.
    DdiSetGroupMatrices(FakeDrawGroupMatrices);
    s_core.Set(GR_MODE_WINDOWED, GR_METRIC_SHADER_QUALITY, 3);
    DxVideoMemoryForget();
    OsInputTestReset();
    ErrAssertSetRecordMode(false);
}

void CDx9Test::TearDown() {
    // A test may have destroyed its device already, which leaves no context. A live one goes
    // before Dx9Unload, while the library behind it is still loaded.
    if (Context())
        DestroyDevice();
    Dx9Unload();
    // Configuration, version and input state belong to the process, so they are put back here to
    // keep one test's changes out of the next.
    Soft9Configure(Soft9DefaultConfig());
    Win32SetVersion(0x0106);
    OsInputTestReset();
}

void CDx9Test::CreateDevice(uint32_t width, uint32_t height) {
    // The create command carries no size; the back end can learn it only by asking for these
    // metrics, so they are set first.
    s_core.Set(GR_MODE_WINDOWED, GR_METRIC_WIDTH, width);
    s_core.Set(GR_MODE_WINDOWED, GR_METRIC_HEIGHT, height);
    // A failed ASSERT leaves CreateDevice alone, not the test body that called it; the test is
    // marked as failed but runs on.
    ASSERT_EQ(
        CDdiStream().Add(DdiCmdCreateDevice{{}, 0, FakeCallbacks()}, DDI_CMD_CREATE_DEVICE).Run(),
        DDI_OK);
    ASSERT_EQ(CDdiStream().Add(DdiCmdValidate{{}, 0xFFF7FFFF}, DDI_CMD_VALIDATE).Run(), DDI_OK);
    ASSERT_TRUE(Device());
}

void CDx9Test::DestroyDevice() {
    CDdiStream().Bare(DDI_CMD_DESTROY_DEVICE).Run();
}

uint32_t CDx9Test::Clear(uint32_t flags, uint32_t color) {
    return CDdiStream().Add(DdiCmdClear{{}, flags, color}, DDI_CMD_CLEAR).Run();
}

uint32_t CDx9Test::Viewport(float x0, float y0, float x1, float y1) {
    return CDdiStream().Add(DdiCmdViewport{{}, x0, y0, x1, y1, 1}, DDI_CMD_VIEWPORT).Run();
}

uint32_t CDx9Test::EndFrame(uint32_t noPresent) {
    return CDdiStream().Add(DdiCmdEndFrame{{}, noPresent}, DDI_CMD_END_FRAME).Run();
}

// The copy procedure of the tests: ARGB 8888 and XRGB sources copied as they are, no source
// clears.
static void TestCopyFrame(void* destBits, uint32_t destFormat, uint32_t destWidth,
                          uint32_t destHeight, const void* sourceBits, uint32_t sourceFormat,
                          uint32_t sourceWidth, uint32_t sourceHeight, uint32_t sourcePitch) {
    auto* dest = static_cast<uint32_t*>(destBits);
    // Cleared first so that pixels the source does not cover read as 0. A 2 x 2 source in a 4 x 4
    // destination fills 8 bytes in each of the first two rows and leaves the rest at 0.
    memset(dest, 0, (size_t)destWidth * destHeight * 4);
    if (!sourceBits || sourceFormat != 0)
        return;
    // Source rows are sourcePitch bytes apart, destination rows are packed at destWidth pixels, so
    // the rows are copied one by one.
    for (uint32_t y = 0; y < std::min(destHeight, sourceHeight); ++y)
        memcpy(dest + (size_t)y * destWidth,
               static_cast<const uint8_t*>(sourceBits) + (size_t)y * sourcePitch,
               (size_t)std::min(destWidth, sourceWidth) * 4);
}

uint32_t CDx9Test::ReadFrame(uint32_t width, uint32_t height, std::vector<uint32_t>* pixels) {
    // Sized before data() is taken, since the copy procedure writes width x height pixels. The
    // pattern tells a frame that was never copied from one cleared to 0.
    pixels->assign((size_t)width * height, 0xDEADDEAD);
    return CDdiStream()
        .Add(DdiCmdReadFrame{{}, TestCopyFrame, 0, width, height, pixels->data()},
             DDI_CMD_READ_FRAME)
        .Run();
}

std::vector<uint32_t> FakeAssemble(const char* source) {
    std::vector<uint32_t> tokens;
    std::string error;
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(AmatAssemble(source, &tokens, &error)) << error;
    return tokens;
}
