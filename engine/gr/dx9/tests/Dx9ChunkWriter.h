// engine/gr/dx9/tests/Dx9ChunkWriter.h: writes shader records and "DX9S" chunks of precompiled
// shaders for the back end's tests, from a plain description; offsets are self-relative.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// One named constant of a shader and the registers it fills. Two registers from c4 on are written
// as 4 | 2 << 16, or 0x20004.
struct CChunkConstant {
    std::string name;
    uint32_t registers;   // first | count << 16
};

struct CChunkShader {
    std::vector<uint32_t> tokens;
    std::vector<CChunkConstant> constants;
};

struct CChunkSampler {
    uint32_t layer = 0;
    std::vector<uint32_t> list;   // mask, then values; empty: no list
};

// One pass. Its sampler and shader numbers are positions in the vectors of CChunk; ChunkWrite
// copies them without a range check, so a test can also write numbers that point nowhere.
struct CChunkPass {
    std::vector<uint32_t> renderStates;   // two masks, then values; empty: no list
    std::vector<uint32_t> samplers;       // sampler block indices
    uint32_t pixelShader = 0;
    uint32_t vertexShader = 0xFFFFFFFF;   // generated
    std::vector<uint32_t> sources;
    // The record stores no count for this list, only that of sources, so both must have the same
    // length.
    std::vector<uint32_t> transforms;   // one per source
    uint32_t stateWord = 0;
    uint32_t flags = 0;
    uint32_t tag = 0x53534150;   // "PASS"
};

struct CChunkTechnique {
    std::string name = "high";
    // The high byte is the major and the low byte the minor version, so 0x0101 is shader model
    // 1.1.
    uint16_t minPixel = 0x0101, minVertex = 0x0101;
    std::vector<CChunkPass> passes;
};

struct CChunk {
    std::vector<CChunkSampler> samplers;
    std::vector<CChunkShader> shaders;
    std::vector<CChunkTechnique> techniques;
};

// A ps_1_1 "mov r0, v0" and a vs_1_1 "mov oPos, v0".
inline const std::vector<uint32_t> s_chunkPixelTokens = {0xFFFF0101, 1, 0x800F0000, 0x90E40000,
                                                         0xFFFF};
inline const std::vector<uint32_t> s_chunkVertexTokens = {0xFFFE0101, 1, 0xC00F0000, 0x90E40000,
                                                          0xFFFF};

// A growing byte buffer. Places in it are passed around as offsets and not as pointers, because
// appending may move the storage. Forward references are made by putting a 0 first and filling it
// in later with Patch or Point.
class CChunkWriter {
public:
    std::vector<uint8_t> m_bytes;

    uint32_t Here() const { return (uint32_t)m_bytes.size(); }
    uint32_t Put(uint32_t value) {
        uint32_t at = Here();
        m_bytes.resize(at + 4);
        memcpy(m_bytes.data() + at, &value, 4);
        return at;
    }
    // Overwrites four bytes that must already exist; the position is not checked.
    void Patch(uint32_t at, uint32_t value) { memcpy(m_bytes.data() + at, &value, 4); }
    // The offset stored at `at` points to `target`.
    void Point(uint32_t at, uint32_t target) { Patch(at, target - at); }
    // An empty list writes nothing and returns the current end, so an offset pointed at it leads
    // to whatever is written next. Readers have to go by the count.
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
        // Rounds the size up to a multiple of 4 so that the next word is aligned: "high" takes 5
        // bytes with its terminator and is padded to 8.
        m_bytes.resize((m_bytes.size() + 3) & ~size_t(3));
        return at;
    }
};

// The record of the shader cache's format: header, tokens, register words, name offsets, names.
inline std::vector<uint8_t> ChunkShaderRecord(const CChunkShader& shader) {
    CChunkWriter w;
    // Reserves the seven header words, bytes 0 to 27, which are filled in below as the positions
    // become known.
    for (uint32_t i = 0; i < 7; ++i)
        w.Put(0);
    w.Patch(0, 0x53395844);
    w.Patch(8, (uint32_t)shader.tokens.size());
    // The argument is evaluated first, so the tokens are appended before the offset is stored.
    // They start at byte 28, and the field at 12 therefore gets 16.
    w.Point(12, w.Words(shader.tokens));
    w.Patch(16, (uint32_t)shader.constants.size());
    uint32_t registers = w.Here();
    for (const CChunkConstant& constant : shader.constants)
        w.Put(constant.registers);
    w.Point(20, registers);
    uint32_t names = w.Here();
    for (size_t i = 0; i < shader.constants.size(); ++i)
        w.Put(0);
    w.Point(24, names);
    // The name offsets were reserved as one block above, since the texts differ in length and a
    // reader needs the offsets side by side.
    for (size_t i = 0; i < shader.constants.size(); ++i)
        w.Point(names + 4 * (uint32_t)i, w.Text(shader.constants[i].name));
    // The size leaves out the first two words, the tag and the size itself: a record of 28 bytes
    // stores 20.
    w.Patch(4, w.Here() - 8);
    return w.m_bytes;
}

inline std::vector<uint8_t> ChunkWrite(const CChunk& chunk) {
    CChunkWriter w;
    w.Put(0x53395844);   // "DX9S"
    w.Put(0);
    w.Put((uint32_t)chunk.samplers.size());
    uint32_t samplerTable = w.Put(0);
    w.Put((uint32_t)chunk.shaders.size());
    uint32_t shaderTable = w.Put(0);
    w.Put((uint32_t)chunk.techniques.size());
    uint32_t techniqueTable = w.Put(0);
    // Reserves count offsets, points the header field at the first and returns its position, so
    // that entry i can be pointed at its record once that is written.
    auto table = [&](uint32_t field, size_t count) {
        uint32_t at = w.Here();
        for (size_t i = 0; i < count; ++i)
            w.Put(0);
        w.Point(field, at);
        return at;
    };
    uint32_t samplers = table(samplerTable, chunk.samplers.size());
    uint32_t shaders = table(shaderTable, chunk.shaders.size());
    uint32_t techniques = table(techniqueTable, chunk.techniques.size());
    for (size_t i = 0; i < chunk.samplers.size(); ++i) {
        const CChunkSampler& sampler = chunk.samplers[i];
        w.Point(samplers + 4 * (uint32_t)i, w.Here());
        w.Put(sampler.layer);
        w.Put((uint32_t)sampler.list.size());
        uint32_t field = w.Put(0);
        w.Point(field, w.Words(sampler.list));
    }
    for (size_t i = 0; i < chunk.shaders.size(); ++i) {
        // Offsets are relative to their own position, so a record built from byte 0 can be copied
        // to any place in the chunk without adjusting it.
        std::vector<uint8_t> record = ChunkShaderRecord(chunk.shaders[i]);
        w.Point(shaders + 4 * (uint32_t)i, w.Here());
        w.m_bytes.insert(w.m_bytes.end(), record.begin(), record.end());
    }
    for (size_t t = 0; t < chunk.techniques.size(); ++t) {
        const CChunkTechnique& technique = chunk.techniques[t];
        uint32_t at = w.Here();
        w.Point(techniques + 4 * (uint32_t)t, at);
        w.Put(0x48434554);   // "TECH"
        w.Put(0);
        uint32_t nameField = w.Put(0);
        w.Put(0);
        w.Put((uint32_t)technique.passes.size());
        uint32_t passField = w.Put(0);
        w.Put((uint32_t)technique.minPixel | (uint32_t)technique.minVertex << 16);
        w.Point(nameField, w.Text(technique.name));
        uint32_t passes = table(passField, technique.passes.size());
        for (size_t p = 0; p < technique.passes.size(); ++p) {
            const CChunkPass& pass = technique.passes[p];
            uint32_t record = w.Here();
            w.Point(passes + 4 * (uint32_t)p, record);
            // Thirteen words make 52 bytes, the last field being at 48. The word at offset 4 is
            // left at 0.
            for (uint32_t i = 0; i < 13; ++i)
                w.Put(0);
            w.Patch(record, pass.tag);
            w.Patch(record + 8, (uint32_t)pass.renderStates.size());
            w.Point(record + 12, w.Words(pass.renderStates));
            w.Patch(record + 16, (uint32_t)pass.samplers.size());
            w.Point(record + 20, w.Words(pass.samplers));
            w.Patch(record + 24, pass.pixelShader);
            w.Patch(record + 28, pass.vertexShader);
            w.Patch(record + 32, (uint32_t)pass.sources.size());
            w.Point(record + 36, w.Words(pass.sources));
            w.Point(record + 40, w.Words(pass.transforms));
            w.Patch(record + 44, pass.stateWord);
            w.Patch(record + 48, pass.flags);
        }
    }
    w.Patch(4, w.Here() - 8);
    return w.m_bytes;
}
