// The precompiled shader chunk writer. Offsets are patched once their target is written.
#include "tools/amat/AmatShader.h"

#include "tools/LeWriter.h"

namespace {

// Serializes shader chunks into a growing byte vector and builds the render-state lists that
// passes carry. Space for headers and pointer tables is laid down as zeros first, the payload is
// appended behind it, and the zeros are then patched by byte position, so positions stay valid
// while the vector reallocates. AmatWriteShaderChunk embeds the output of AmatWriteShaderRecord
// for each shader, and AmatShaderChunkData trims the result for use inside a material block.
// AmatRenderStates stands apart: its list goes into a pass before the chunk is written.
class CAmatChunkWriter : public CLeWriter {
public:
    // The terminator and padding follow the text, so the next word starts aligned: "high" takes
    // five bytes, padded to eight.
    uint32_t Text(const std::string& text) {
        uint32_t at = Append(text.data(), text.size());
        U8(0);
        Align4();
        return at;
    }
    // count zero words whose field offset points at them; returns where they start.
    uint32_t Table(uint32_t field, size_t count) {
        uint32_t at = Here();
        for (size_t i = 0; i < count; ++i)
            U32(0);
        Point(field, at);
        return at;
    }
};

// Stored low byte first, so the bytes read DX9S and TECH in order.
constexpr uint32_t AMAT_TAG_DX9S = 0x53395844;
constexpr uint32_t AMAT_TAG_TECH = 0x48434554;

}   // namespace

// The seven header words are tag, size, token count and offset, constant count, register offset
// and name offset. Register words and name offsets are parallel arrays in the order of
// shader.constants.
std::vector<uint8_t> AmatWriteShaderRecord(const AmatShader& shader) {
    CAmatChunkWriter w;
    for (uint32_t i = 0; i < 7; ++i)
        w.U32(0);
    w.Put32(0, AMAT_TAG_DX9S);
    w.Put32(8, uint32_t(shader.tokens.size()));
    w.Point(12, w.Words(shader.tokens));
    w.Put32(16, uint32_t(shader.constants.size()));
    uint32_t registers = w.Here();
    for (const AmatConstant& constant : shader.constants)
        w.U32(constant.registers);
    w.Point(20, registers);
    uint32_t names = w.Here();
    for (size_t i = 0; i < shader.constants.size(); ++i)
        w.U32(0);
    w.Point(24, names);
    // All name slots exist before the first text is appended, which keeps the offset table
    // contiguous.
    for (size_t i = 0; i < shader.constants.size(); ++i)
        w.Point(names + 4 * uint32_t(i), w.Text(shader.constants[i].name));
    // The size leaves out the tag and the size word itself, hence the 8.
    w.Put32(4, w.Here() - 8);
    return w.bytes;
}

std::vector<uint8_t> AmatWriteShaderChunk(const AmatShaderChunk& chunk) {
    CAmatChunkWriter w;
    w.U32(AMAT_TAG_DX9S);
    w.U32(0);
    w.U32(uint32_t(chunk.samplers.size()));
    uint32_t samplerTable = w.U32(0);
    w.U32(uint32_t(chunk.shaders.size()));
    uint32_t shaderTable = w.U32(0);
    w.U32(uint32_t(chunk.techniques.size()));
    uint32_t techniqueTable = w.U32(0);
    uint32_t samplers = w.Table(samplerTable, chunk.samplers.size());
    uint32_t shaders = w.Table(shaderTable, chunk.shaders.size());
    uint32_t techniques = w.Table(techniqueTable, chunk.techniques.size());
    for (size_t i = 0; i < chunk.samplers.size(); ++i) {
        const AmatSampler& sampler = chunk.samplers[i];
        w.Point(samplers + 4 * uint32_t(i), w.Here());
        w.U32(sampler.layer);
        w.U32(uint32_t(sampler.list.size()));
        uint32_t field = w.U32(0);
        w.Point(field, w.Words(sampler.list));
    }
    for (size_t i = 0; i < chunk.shaders.size(); ++i) {
        // The record is built in its own buffer from position 0; its self-relative offsets still
        // hold after the copy to another position.
        std::vector<uint8_t> record = AmatWriteShaderRecord(chunk.shaders[i]);
        w.Point(shaders + 4 * uint32_t(i), w.Here());
        w.bytes.insert(w.bytes.end(), record.begin(), record.end());
    }
    for (size_t t = 0; t < chunk.techniques.size(); ++t) {
        const AmatTechnique& technique = chunk.techniques[t];
        w.Point(techniques + 4 * uint32_t(t), w.Here());
        w.U32(AMAT_TAG_TECH);
        w.U32(0);
        uint32_t nameField = w.U32(0);
        w.U32(0);
        w.U32(uint32_t(technique.passes.size()));
        uint32_t passField = w.U32(0);
        // Pixel version in the low half, vertex version in the high half: the defaults give
        // 0x01010101.
        w.U32(uint32_t(technique.minPixel) | uint32_t(technique.minVertex) << 16);
        w.Point(nameField, w.Text(technique.name));
        uint32_t passes = w.Table(passField, technique.passes.size());
        for (size_t p = 0; p < technique.passes.size(); ++p) {
            const AmatPass& pass = technique.passes[p];
            uint32_t record = w.Here();
            w.Point(passes + 4 * uint32_t(p), record);
            // Thirteen words, 52 bytes; the one at record + 4 is not patched and stays zero.
            for (uint32_t i = 0; i < 13; ++i)
                w.U32(0);
            w.Put32(record, pass.tag);
            w.Put32(record + 8, uint32_t(pass.renderStates.size()));
            w.Point(record + 12, w.Words(pass.renderStates));
            w.Put32(record + 16, uint32_t(pass.samplers.size()));
            w.Point(record + 20, w.Words(pass.samplers));
            w.Put32(record + 24, pass.pixelShader);
            w.Put32(record + 28, pass.vertexShader);
            w.Put32(record + 32, uint32_t(pass.sources.size()));
            w.Point(record + 36, w.Words(pass.sources));
            // The transforms have no count of their own, so the list must be as long as
            // pass.sources.
            w.Point(record + 40, w.Words(pass.transforms));
            w.Put32(record + 44, pass.stateWord);
            w.Put32(record + 48, pass.flags);
        }
    }
    w.Put32(4, w.Here() - 8);
    return w.bytes;
}

std::vector<uint8_t> AmatShaderChunkData(const AmatShaderChunk& chunk) {
    std::vector<uint8_t> bytes = AmatWriteShaderChunk(chunk);
    // Cutting the first eight bytes breaks no offset, since each field and its target lie behind
    // them and move together.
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

// Values follow in ascending state order, whatever the input order. {19, 5}, {20, 6}, {27, 1}
// gives masks 0x08180000 and 0, then 5, 6, 1; with {19, 2} instead, state 19 is dropped as a
// default, leaving 0x08100000, 0, 6, 1. On failure the list is left untouched.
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
        // The table lookup comes first: known states end at 56, so a state of 64 or more is
        // refused before it can index past seen.
        if (!known || (seen[state / 32] >> (state % 32) & 1))
            return false;
        // Marked before the default test, so a repeat is caught even when the first pair was left
        // out.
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
