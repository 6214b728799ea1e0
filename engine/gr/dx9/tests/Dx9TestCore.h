// engine/gr/dx9/tests/Dx9TestCore.h: what the back end's tests drive it with: a fake renderer
// core behind the callback table (metrics per mode, texture descriptions, candidate formats and
// blits), a writer of command streams, and a fixture that brings a device up on the software
// device and takes it down again.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "base/os/win32/OsInputQueue.h"
#include "base/rtl/Assert.h"
#include "engine/gr/dx9/Dx9Int.h"
#include "platform/win32/Win32Display.h"

struct CFakeTexture {
    uint32_t type = DDI_TEXTURE_2D;
    uint32_t width = 64, height = 64, levels = 1, flags = 0;
    std::vector<std::pair<uint32_t, uint32_t>> formats = {{0, 32}};   // {format, bits}
    uint8_t fill = 0x5A;                                              // every blitted byte
};

// A geoset of position-only vertices (x, y, z each).
struct CFakeGeoset {
    std::vector<float> positions;
    std::vector<uint16_t> indices;
    uint32_t fvf = GR_FVF_POSITION;
};

// A fixed-function program: per pass its variants, the fullest first; the core answers an offer
// of n stages with the fullest variant of at most n definitions.
struct CFakePass {
    std::vector<std::vector<DdiStageDef>> variants;
    uint32_t flags = 0;
};
struct CFakeProgram {
    std::vector<CFakePass> passes;
};
struct CFakePassAsk {
    uint32_t programId, pass, offered;
};

// A performance graph as the core defines it.
struct CFakeGraph {
    std::u16string title = u"Frame";
    std::vector<std::u16string> names;
    std::vector<uint32_t> colors;
    float minimum = 0.0f, maximum = 100.0f;
    std::vector<std::u16string> toggles;
    uint32_t toggleMask = 0;
};

struct CFakeMetricWrite {
    uint32_t mode, metric, value, fromWindow;
};

// The core's side of the table: one process-wide fake, reset by each fixture.
struct CFakeCore {
    uint32_t mode = GR_MODE_WINDOWED;
    uint32_t metrics[GR_MODES][GR_METRICS] = {};
    uint32_t valid[GR_MODES] = {};
    uint32_t resets = 0;
    std::vector<CFakeMetricWrite> metricWrites;
    std::vector<std::pair<uint32_t, uint32_t>> present;   // {id type, id}
    std::map<uint32_t, CFakeTexture> textures;
    std::map<uint32_t, CFakeGeoset> geosets;
    uint32_t geosetReads = 0;
    uint32_t blits = 0, rectBlits = 0, transferred = 0;
    std::map<uint32_t, uint32_t> perf;
    uint32_t upDrawsAtPerfAdd = 0;   // DrawPrimitiveUP calls logged when a counter was last added
    std::map<uint32_t, CFakeProgram> programs;
    // Node transforms (identity until set), group matrix rows, device constants, trace texts.
    float view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    uint32_t nodeReads = 0;
    std::vector<float> groupRows;
    std::vector<float> deviceConstants;   // four floats per constant id
    std::vector<std::string> traces;
    std::vector<CFakePassAsk> passAsks;
    std::map<uint32_t, std::vector<uint32_t>> materialLayers;   // texture id per layer
    std::map<uint32_t, CFakeGraph> graphs;
    std::vector<std::pair<uint32_t, uint32_t>> toggleWrites;   // {graph id, mask}
    // Precompiled programs: the "DX9S" chunk of each, their flags and texture-transform table.
    std::map<uint32_t, std::vector<uint8_t>> binaries;
    uint32_t programFlags = 0;
    std::vector<uint32_t> texTransforms;

    void Set(uint32_t m, uint32_t metric, uint32_t value) {
        metrics[m][metric] = value;
        valid[m] |= 1u << metric;
    }
    bool Has(uint32_t m, uint32_t metric) const { return valid[m] & (1u << metric); }
    // The last value the back end wrote for a metric of a mode (0 when none).
    uint32_t Written(uint32_t m, uint32_t metric) const {
        for (auto it = metricWrites.rbegin(); it != metricWrites.rend(); ++it)
            if (it->mode == m && it->metric == metric)
                return it->value;
        return 0;
    }
};

CFakeCore& FakeCore();
// A stage definition and a final definition as the core writes them.
DdiStageDef FakeStage(uint32_t argFlags, uint32_t colorOp, uint32_t alphaOp, uint32_t texFlags = 0,
                      int32_t layer = 0, int32_t texArray = 0, int32_t texTransform = -1);
DdiStageDef FakeFinal(uint32_t blendMode, uint32_t texFlags = 0);
const DdiCallbacks* FakeCallbacks();
// The tokens of 1.x shader text (tools/amat's assembler); text that does not assemble fails the
// test and gives no tokens.
std::vector<uint32_t> FakeAssemble(const char* source);
// A vertex shader generator for the shader cache that writes the smallest vs_1_1 stream and
// counts its calls.
void FakeVsGenerate(std::vector<uint32_t>* tokens, std::vector<uint32_t>* bindings,
                    uint32_t lightingWord, uint32_t vertexFormat, uint32_t texGenCount,
                    const uint32_t* texGen, uint32_t boneCount);
uint32_t FakeVsGenerateCount();

// Appends records to a buffer the way the core's queues do.
class CDdiStream {
public:
    template <class TCmd>
    CDdiStream& Add(TCmd cmd, uint32_t type) {
        cmd.size = sizeof(TCmd);
        cmd.type = type;
        return Raw(&cmd, sizeof(TCmd));
    }
    CDdiStream& Bare(uint32_t type) {
        DdiCmdHeader header = {sizeof(DdiCmdHeader), type};
        return Raw(&header, sizeof(header));
    }
    CDdiStream& Raw(const void* bytes, size_t count) {
        // Grown by resize and copied: an inserted range trips false bounds warnings at -O3.
        if (count) {
            size_t old = m_bytes.size();
            m_bytes.resize(old + count);
            memcpy(&m_bytes[old], bytes, count);
        }
        return *this;
    }
    uint32_t Run(uint32_t device = 0) const {
        return DdiExecute(device, (uint32_t)m_bytes.size(), m_bytes.data());
    }
    std::vector<uint8_t> m_bytes;
};

uint32_t DdiRun(uint32_t device, const CDdiStream& stream);

// Headless, the default software device, a fresh fake core; TearDown destroys device 0 when a
// test left it alive and unloads the library.
class CDx9Test : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Opcode 12 then opcode 17 with every setting dirty, on a 640 x 480 windowed mode.
    void CreateDevice(uint32_t width = 640, uint32_t height = 480);
    void DestroyDevice();
    DxContext* Context() { return DxContextAt(0); }
    IDirect3DDevice9* Device() { return Context()->device; }

    uint32_t Clear(uint32_t flags, uint32_t color);
    uint32_t Viewport(float x0, float y0, float x1, float y1);
    uint32_t EndFrame(uint32_t noPresent = 0);
    // Reads the frame back through opcode 16 as ARGB 8888 pixels.
    uint32_t ReadFrame(uint32_t width, uint32_t height, std::vector<uint32_t>* pixels);
};
