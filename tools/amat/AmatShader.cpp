// The precompiled shader chunk writer. Offsets are patched once their target is written.
#include "tools/amat/AmatShader.h"

namespace {

class CAmatChunkWriter {
public:
    std::vector<uint8_t> m_bytes;

    uint32_t Here() const { return uint32_t(m_bytes.size()); }
    uint32_t Put(uint32_t value) {
        uint32_t at = Here();
        for (int shift = 0; shift < 32; shift += 8)
            m_bytes.push_back(uint8_t(value >> shift));
        return at;
    }
    void Patch(uint32_t at, uint32_t value) {
        for (uint32_t i = 0; i < 4; ++i)
            m_bytes[at + i] = uint8_t(value >> (8 * i));
    }
    // The offset stored at `at` points to `target`.
    void Point(uint32_t at, uint32_t target) { Patch(at, target - at); }
    uint32_t Words(const std::vector<uint32_t>& words) {
        uint32_t at = Here();
        for (uint32_t word : words)
            Put(word);
        return at;
    }
    uint32_t Text(const std::string& text) {
        uint32_t at = Here();
        m_bytes.insert(m_bytes.end(), text.begin(), text.end());
        m_bytes.push_back(0);
        m_bytes.resize((m_bytes.size() + 3) & ~size_t(3));
        return at;
    }
    // count zero words whose field offset points at them; returns where they start.
    uint32_t Table(uint32_t field, size_t count) {
        uint32_t at = Here();
        for (size_t i = 0; i < count; ++i)
            Put(0);
        Point(field, at);
        return at;
    }
};

constexpr uint32_t AMAT_TAG_DX9S = 0x53395844;
constexpr uint32_t AMAT_TAG_TECH = 0x48434554;

}   // namespace

std::vector<uint8_t> AmatWriteShaderRecord(const AmatShader& shader) {
    CAmatChunkWriter w;
    for (uint32_t i = 0; i < 7; ++i)
        w.Put(0);
    w.Patch(0, AMAT_TAG_DX9S);
    w.Patch(8, uint32_t(shader.tokens.size()));
    w.Point(12, w.Words(shader.tokens));
    w.Patch(16, uint32_t(shader.constants.size()));
    uint32_t registers = w.Here();
    for (const AmatConstant& constant : shader.constants)
        w.Put(constant.registers);
    w.Point(20, registers);
    uint32_t names = w.Here();
    for (size_t i = 0; i < shader.constants.size(); ++i)
        w.Put(0);
    w.Point(24, names);
    for (size_t i = 0; i < shader.constants.size(); ++i)
        w.Point(names + 4 * uint32_t(i), w.Text(shader.constants[i].name));
    w.Patch(4, w.Here() - 8);
    return w.m_bytes;
}

std::vector<uint8_t> AmatWriteShaderChunk(const AmatShaderChunk& chunk) {
    CAmatChunkWriter w;
    w.Put(AMAT_TAG_DX9S);
    w.Put(0);
    w.Put(uint32_t(chunk.samplers.size()));
    uint32_t samplerTable = w.Put(0);
    w.Put(uint32_t(chunk.shaders.size()));
    uint32_t shaderTable = w.Put(0);
    w.Put(uint32_t(chunk.techniques.size()));
    uint32_t techniqueTable = w.Put(0);
    uint32_t samplers = w.Table(samplerTable, chunk.samplers.size());
    uint32_t shaders = w.Table(shaderTable, chunk.shaders.size());
    uint32_t techniques = w.Table(techniqueTable, chunk.techniques.size());
    for (size_t i = 0; i < chunk.samplers.size(); ++i) {
        const AmatSampler& sampler = chunk.samplers[i];
        w.Point(samplers + 4 * uint32_t(i), w.Here());
        w.Put(sampler.layer);
        w.Put(uint32_t(sampler.list.size()));
        uint32_t field = w.Put(0);
        w.Point(field, w.Words(sampler.list));
    }
    for (size_t i = 0; i < chunk.shaders.size(); ++i) {
        std::vector<uint8_t> record = AmatWriteShaderRecord(chunk.shaders[i]);
        w.Point(shaders + 4 * uint32_t(i), w.Here());
        w.m_bytes.insert(w.m_bytes.end(), record.begin(), record.end());
    }
    for (size_t t = 0; t < chunk.techniques.size(); ++t) {
        const AmatTechnique& technique = chunk.techniques[t];
        w.Point(techniques + 4 * uint32_t(t), w.Here());
        w.Put(AMAT_TAG_TECH);
        w.Put(0);
        uint32_t nameField = w.Put(0);
        w.Put(0);
        w.Put(uint32_t(technique.passes.size()));
        uint32_t passField = w.Put(0);
        w.Put(uint32_t(technique.minPixel) | uint32_t(technique.minVertex) << 16);
        w.Point(nameField, w.Text(technique.name));
        uint32_t passes = w.Table(passField, technique.passes.size());
        for (size_t p = 0; p < technique.passes.size(); ++p) {
            const AmatPass& pass = technique.passes[p];
            uint32_t record = w.Here();
            w.Point(passes + 4 * uint32_t(p), record);
            for (uint32_t i = 0; i < 13; ++i)
                w.Put(0);
            w.Patch(record, pass.tag);
            w.Patch(record + 8, uint32_t(pass.renderStates.size()));
            w.Point(record + 12, w.Words(pass.renderStates));
            w.Patch(record + 16, uint32_t(pass.samplers.size()));
            w.Point(record + 20, w.Words(pass.samplers));
            w.Patch(record + 24, pass.pixelShader);
            w.Patch(record + 28, pass.vertexShader);
            w.Patch(record + 32, uint32_t(pass.sources.size()));
            w.Point(record + 36, w.Words(pass.sources));
            w.Point(record + 40, w.Words(pass.transforms));
            w.Patch(record + 44, pass.stateWord);
            w.Patch(record + 48, pass.flags);
        }
    }
    w.Patch(4, w.Here() - 8);
    return w.m_bytes;
}

std::vector<uint8_t> AmatShaderChunkData(const AmatShaderChunk& chunk) {
    std::vector<uint8_t> bytes = AmatWriteShaderChunk(chunk);
    return std::vector<uint8_t>(bytes.begin() + 8, bytes.end());
}

// The render states the back end manages, with their defaults: a list holds only these.
static const std::pair<uint32_t, uint32_t> s_amatRenderStateDefaults[] = {
    {8, 3},    // fill mode: solid
    {15, 0},   // alpha test
    {19, 2},   // source blend: one
    {20, 1},   // destination blend: zero
    {22, 3},   // cull mode: counter-clockwise
    {24, 0},   // alpha reference
    {25, 8},   // alpha function: always
    {27, 0},   // alpha blending
    {34, 0},   // fog colour
    {55, 1},   // stencil pass: keep
    {56, 8},   // stencil function: always
};

bool AmatRenderStates(const std::vector<std::pair<uint32_t, uint32_t>>& states,
                      std::vector<uint32_t>* list) {
    uint32_t masks[2] = {}, seen[2] = {};
    uint32_t values[64] = {};
    for (const auto& [state, value] : states) {
        const std::pair<uint32_t, uint32_t>* known = nullptr;
        for (const auto& entry : s_amatRenderStateDefaults) {
            if (entry.first == state)
                known = &entry;
        }
        if (!known || (seen[state / 32] >> (state % 32) & 1))
            return false;
        seen[state / 32] |= 1u << (state % 32);
        if (value == known->second)
            continue;
        masks[state / 32] |= 1u << (state % 32);
        values[state] = value;
    }
    *list = {masks[0], masks[1]};
    for (uint32_t state = 0; state < 64; ++state) {
        if (masks[state / 32] >> (state % 32) & 1)
            list->push_back(values[state]);
    }
    return true;
}
