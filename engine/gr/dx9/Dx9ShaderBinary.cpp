// Precompiled shaders: a program's "DX9S" chunk holds shader token streams, sampler blocks and
// techniques of passes. The object checks the whole chunk once, chooses the technique for the
// device and the quality level, registers the pass's shaders in the shader cache and prepares
// each pass's sampler lists; ApplyPass then only applies prepared lists.
//
// Invariants:
// 1. Nothing of a chunk is read before ShaderBinaryValid accepted all of it: every offset,
//    table, list and token stream lies inside the chunk, every state a list sets has a default,
//    and every index names an existing record of the right kind.
// 2. m_passes is empty exactly when no technique was chosen; then m_data is null and ShaderGet
//    falls back to the fixed-function stage shader.
// 3. Each pass entry holds one shader-cache reference for its pixel shader and, unless it is
//    generated, one for its vertex shader, until the object is destroyed.
#include <bit>
#include <cstring>

#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "engine/gr/dx9/Dx9Int.h"

namespace {

constexpr uint32_t AMAT_DATA_CHUNK_SHADERS = Soft9FourCc('D', 'X', '9', 'S');
constexpr uint32_t AMAT_DATA_CHUNK_TECHNIQUE = Soft9FourCc('T', 'E', 'C', 'H');
constexpr uint32_t AMAT_DATA_CHUNK_PASS = Soft9FourCc('P', 'A', 'S', 'S');
// Tag, byte size, then three pairs of count and offset: samplers at 8, shaders at 16, techniques
// at 24. That makes 8 + 3 * 8 = 32.
constexpr uint32_t CHUNK_HEADER_BYTES = 32;
constexpr uint32_t SAMPLER_BLOCK_BYTES = 12;
constexpr uint32_t TECHNIQUE_BYTES = 28;
// The furthest field read is the flags word at 48, so 52 bytes cover every fixed field of a pass.
// The lists and tables it points to are checked separately.
constexpr uint32_t PASS_BYTES = 52;
constexpr uint32_t SHADER_RECORD_HEADER_BYTES = 28;

// The states the state lists manage (those with a default); a list from data may set no other.
constexpr uint64_t s_renderListStates =
    1ull << D3DRS_FILLMODE | 1ull << D3DRS_ALPHATESTENABLE | 1ull << D3DRS_SRCBLEND |
    1ull << D3DRS_DESTBLEND | 1ull << D3DRS_CULLMODE | 1ull << D3DRS_ALPHAREF |
    1ull << D3DRS_ALPHAFUNC | 1ull << D3DRS_ALPHABLENDENABLE | 1ull << D3DRS_FOGCOLOR |
    1ull << D3DRS_STENCILPASS | 1ull << D3DRS_STENCILFUNC;
// Sampler state numbers stay below 32, so one mask word is enough. Render states go up to
// D3DRS_STENCILFUNC (56) and need two.
constexpr uint32_t s_samplerListStates = 1u << D3DSAMP_ADDRESSU | 1u << D3DSAMP_ADDRESSV |
                                         1u << D3DSAMP_MAGFILTER | 1u << D3DSAMP_MINFILTER |
                                         1u << D3DSAMP_MIPFILTER | 1u << D3DSAMP_MIPMAPLODBIAS |
                                         1u << D3DSAMP_MAXANISOTROPY;

// Bounded reads of the chunk: positions are chunk offsets, all checked against its end.
class CChunkView {
public:
    CChunkView(const uint8_t* data, uint32_t size) : m_data(data), m_size(size) {}
    // The subtraction comes after the test of `at`, so neither side can wrap. With 100 bytes,
    // position 96 holds 4 bytes but not 5, and position 100 holds an empty table.
    bool Inside(int64_t at, uint64_t bytes) const {
        return at >= 0 && (uint64_t)at <= m_size && bytes <= m_size - (uint64_t)at;
    }
    // Copies the bytes out because nothing in the chunk's offsets promises alignment. The range is
    // only asserted here: callers check it first or rely on ShaderBinaryValid.
    uint32_t U32(int64_t at) const {
        ASSERT(Inside(at, 4));
        uint32_t value;
        memcpy(&value, m_data + at, 4);
        return value;
    }
    uint16_t U16(int64_t at) const {
        ASSERT(Inside(at, 2));
        uint16_t value;
        memcpy(&value, m_data + at, 2);
        return value;
    }
    // The position an offset stored at `at` points to (may lie outside: check it).
    int64_t Target(int64_t at) const { return at + (int32_t)U32(at); }
    // The target of the offset at `at` when `bytes` from it lie inside; -1 otherwise.
    int64_t Table(int64_t at, uint64_t bytes) const {
        if (!Inside(at, 4))
            return -1;
        // Offsets are signed and count from their own field, not from the chunk's start: a field
        // at 20 holding 12 points to 32, and a negative one points backwards. The sum is 64-bit,
        // so a wild offset falls outside instead of wrapping back in.
        int64_t target = Target(at);
        return Inside(target, bytes) ? target : -1;
    }
    std::vector<uint32_t> Words(int64_t at, uint32_t count) const {
        // The 64-bit product matters: 0x40000000 words times 4 would be 0 in 32 bits and seem to
        // fit.
        ASSERT(Inside(at, 4ull * count));
        std::vector<uint32_t> words(count);
        if (count)
            memcpy(words.data(), m_data + at, 4ull * count);
        return words;
    }
    const uint8_t* At(int64_t at) const { return m_data + at; }
    uint32_t Size() const { return m_size; }

private:
    const uint8_t* m_data;
    uint32_t m_size;
};

// Operand tokens of the 1.x instructions: sources after the destination (dcl: usage + dest, def:
// dest + four values, tex/texcoord/texkill: the destination alone).
struct IShaderOp {
    uint16_t opcode;
    // Tokens that follow the opcode token and are skipped with it; a wrong number here would make
    // the walk read operands as opcodes.
    uint8_t operands;
};
// An opcode missing from this table makes the whole stream invalid, because the walk could not
// tell where the next instruction starts.
const IShaderOp s_shaderOps[] = {
    {0, 0},  {1, 2},  {2, 3},  {3, 3},  {4, 4},  {5, 3},  {6, 2},  {7, 2},  {8, 3},
    {9, 3},  {10, 3}, {11, 3}, {12, 3}, {13, 3}, {14, 2}, {15, 2}, {16, 2}, {17, 3},
    {18, 4}, {19, 2}, {20, 3}, {21, 3}, {22, 3}, {23, 3}, {24, 3}, {31, 2}, {64, 1},
    {65, 1}, {66, 1}, {67, 2}, {68, 2}, {69, 2}, {70, 2}, {71, 2}, {72, 2}, {73, 2},
    {74, 2}, {75, 2}, {76, 3}, {77, 2}, {78, 2}, {79, 2}, {80, 4}, {81, 5}, {82, 2},
    {83, 3}, {84, 2}, {85, 4}, {86, 3}, {87, 3}, {88, 4}, {89, 3},
};

// Register files and their sizes in the two 1.x models: r, v, c, a or t, rasteriser, colour and
// texture outputs.
const uint16_t s_vertexFiles[] = {12, 16, 256, 1, 3, 2, 8};
// Indexed by the register type of the operand token: r0-r1, v0-v1, c0-c7 and t0-t3.
const uint16_t s_pixelFiles[] = {2, 2, 8, 4};

bool ShaderOperandValid(uint32_t token, bool pixel) {
    // The register type is split in the token: bits 28-30 give its low three bits and bits 11-12
    // the upper two. 0xA0E40005 gives type 2, index 5: constant c5, valid in both models. Index 8
    // would pass for a vertex shader, with 256 constants, but not for a pixel shader, with 8.
    uint32_t file = ((token >> 28) & 7) | ((token >> 8) & 0x18);
    uint32_t index = token & 0x7FF;
    const uint16_t* files = pixel ? s_pixelFiles : s_vertexFiles;
    uint32_t fileCount =
        pixel ? (uint32_t)std::size(s_pixelFiles) : (uint32_t)std::size(s_vertexFiles);
    // Bit 31 marks a parameter token, so an instruction token in an operand's place is refused.
    // The file test must precede the lookup in `files`.
    return (token & 0x80000000) && file < fileCount && index < files[file];
}

}   // namespace

// Walks a 1.x token stream of `count` tokens: known opcodes, operands of known files within
// their sizes, comments and operands inside the stream, and the end token as the last one.
static bool ShaderTokensValid(const uint32_t* tokens, uint32_t count, bool* pixel) {
    // The shortest stream is a version token and an end token. Bits 8-15 hold the major version,
    // so 0xFFFF0101 (pixel shader 1.1) passes, as does any other minor version.
    if (count < 2 || (tokens[0] & 0xFF00) != 0x0100)
        return false;
    uint32_t kind = tokens[0] >> 16;
    if (kind != 0xFFFF && kind != 0xFFFE)
        return false;
    *pixel = kind == 0xFFFF;
    for (uint32_t at = 1; at < count;) {
        uint32_t token = tokens[at++];
        uint32_t opcode = token & 0xFFFF;
        // `at` is already past this token, so equality means that nothing follows the end token.
        if (opcode == 0xFFFF)
            return at == count;
        if (opcode == 0xFFFE) {
            // A comment carries its length in bits 16-30: 0x0003FFFE skips three words, whatever
            // they contain.
            uint32_t words = (token >> 16) & 0x7FFF;
            // Comparing with what is left, rather than adding to `at`, keeps the test free of
            // overflow.
            if (words > count - at)
                return false;
            at += words;
            continue;
        }
        const IShaderOp* op = nullptr;
        for (const IShaderOp& entry : s_shaderOps)
            if (entry.opcode == opcode)
                op = &entry;
        if (!op || op->operands > count - at)
            return false;
        for (uint32_t i = 0; i < op->operands; ++i) {
            // The four values of def (81) and the usage token of dcl (31) are not registers, so
            // the register test must not see them. Their destination tokens are still tested.
            bool literal = (opcode == 81 && i > 0) || (opcode == 31 && i == 0);
            if (!literal && !ShaderOperandValid(tokens[at + i], *pixel))
                return false;
        }
        at += op->operands;
    }
    // The tokens ran out without an end token.
    return false;
}

// A shader record of the chunk at `at`: whole inside, its stream valid; *pixel tells its kind.
static bool ShaderBinaryRecordValid(const CChunkView& chunk, int64_t at, bool* pixel) {
    // The header test comes first because the remaining size is computed from `at`, which must not
    // lie past the end. The reads further down have only asserts of their own, so both tests must
    // pass before them.
    if (!chunk.Inside(at, SHADER_RECORD_HEADER_BYTES) ||
        !ShaderRecordValid(chunk.At(at), chunk.Size() - (uint32_t)at))
        return false;
    uint32_t tokenCount = chunk.U32(at + 8), constantCount = chunk.U32(at + 16);
    int64_t tokens = chunk.Target(at + 12), registers = chunk.Target(at + 20);
    // The upper half of a constant's word is its register count, and zero is refused.
    for (uint32_t i = 0; i < constantCount; ++i)
        if (!(chunk.U32(registers + 4 * i) >> 16))
            return false;   // a constant of no registers
    std::vector<uint32_t> stream = chunk.Words(tokens, tokenCount);
    return ShaderTokensValid(stream.data(), tokenCount, pixel);
}

// An encoded list at `at` of `count` words: its length agrees with its masks and it sets only
// managed states.
static bool ShaderBinaryListValid(const CChunkView& chunk, int64_t at, uint32_t count,
                                  uint32_t maskWords) {
    // Ensures the mask words exist before ShaderListLength reads them.
    if (count < maskWords || !chunk.Inside(at, 4ull * count))
        return false;
    std::vector<uint32_t> list = chunk.Words(at, count);
    // A list holds its mask words and then one value for each set bit: a sampler list with three
    // bits set must have exactly 4 words.
    if (ShaderListLength(list.data(), maskWords) != count)
        return false;
    if (maskWords == 1)
        return !(list[0] & ~s_samplerListStates);
    // The second word covers states 32 to 63, so D3DRS_STENCILFUNC (56) is bit 24 of it.
    uint64_t mask = list[0] | (uint64_t)list[1] << 32;
    return !(mask & ~s_renderListStates);
}

// Works from the header down to samplers, shaders and then techniques. Shaders must come before
// techniques, since a pass is checked against the kind of each shader it names. The constructor
// and its helpers read the chunk without range checks of their own, so a field they start to use
// needs its check here.
bool ShaderBinaryValid(const void* data, uint32_t bytes) {
    const auto* bytesAt = static_cast<const uint8_t*>(data);
    if (!bytesAt || bytes < CHUNK_HEADER_BYTES)
        return false;
    uint32_t tag, size;
    memcpy(&tag, bytesAt, 4);
    memcpy(&size, bytesAt + 4, 4);
    // `size` leaves out the 8 bytes of tag and size. `bytes` is at least 32 here, so bytes - 8
    // cannot wrap, and the first size test keeps size + 8 from wrapping in the second.
    if (tag != AMAT_DATA_CHUNK_SHADERS || size > bytes - 8 || size + 8 < CHUNK_HEADER_BYTES)
        return false;
    // The view ends with the chunk, not with the buffer, so offsets into bytes behind the chunk
    // are refused.
    CChunkView chunk(bytesAt, size + 8);
    uint32_t samplerCount = chunk.U32(8), shaderCount = chunk.U32(16),
             techniqueCount = chunk.U32(24);
    int64_t samplers = chunk.Table(12, 4ull * samplerCount);
    // With no shaders the offset is ignored. The sampler and technique offsets must resolve even
    // when their counts are zero.
    int64_t shaders = shaderCount ? chunk.Table(20, 4ull * shaderCount) : 0;
    int64_t techniques = chunk.Table(28, 4ull * techniqueCount);
    if (samplers < 0 || shaders < 0 || techniques < 0)
        return false;
    for (uint32_t i = 0; i < samplerCount; ++i) {
        int64_t block = chunk.Table(samplers + 4 * i, SAMPLER_BLOCK_BYTES);
        if (block < 0)
            return false;
        uint32_t words = chunk.U32(block + 4);
        // A block of zero words is allowed and its list offset is not looked at; BuildSamplerLists
        // uses an empty list for it. Otherwise the raw target is fine to pass on, since the list
        // check tests its range.
        if (words && !ShaderBinaryListValid(chunk, chunk.Target(block + 8), words, 1))
            return false;
    }
    // Remembers each shader's kind for the passes checked below.
    std::vector<bool> pixelShaders(shaderCount);
    for (uint32_t i = 0; i < shaderCount; ++i) {
        bool pixel = false;
        int64_t record = chunk.Table(shaders + 4 * i, SHADER_RECORD_HEADER_BYTES);
        if (record < 0 || !ShaderBinaryRecordValid(chunk, record, &pixel))
            return false;
        pixelShaders[i] = pixel;
    }
    for (uint32_t t = 0; t < techniqueCount; ++t) {
        int64_t technique = chunk.Table(techniques + 4 * t, TECHNIQUE_BYTES);
        if (technique < 0 || chunk.U32(technique) != AMAT_DATA_CHUNK_TECHNIQUE)
            return false;
        int64_t name = chunk.Table(technique + 8, 1);
        // The terminator must lie inside the chunk, so reading the name as a string cannot run
        // past the end. An empty name is accepted.
        if (name < 0 || !memchr(chunk.At(name), 0, chunk.Size() - (uint64_t)name))
            return false;
        uint32_t passCount = chunk.U32(technique + 16);
        int64_t passes = chunk.Table(technique + 20, 4ull * passCount);
        if (passes < 0)
            return false;
        for (uint32_t p = 0; p < passCount; ++p) {
            int64_t pass = chunk.Table(passes + 4 * p, PASS_BYTES);
            if (pass < 0 || chunk.U32(pass) != AMAT_DATA_CHUNK_PASS)
                return false;
            uint32_t renderWords = chunk.U32(pass + 8), passSamplers = chunk.U32(pass + 16);
            uint32_t pixelShader = chunk.U32(pass + 24), vertexShader = chunk.U32(pass + 28);
            uint32_t stageCount = chunk.U32(pass + 32);
            if (renderWords &&
                !ShaderBinaryListValid(chunk, chunk.Target(pass + 12), renderWords, 2))
                return false;
            // Limits the per-stage counts before their tables are looked at. ApplyPass uses these
            // counts as stage and sampler numbers.
            if (passSamplers > SHADER_MAX_STAGES || stageCount > SHADER_MAX_STAGES)
                return false;
            if (passSamplers) {
                int64_t indices = chunk.Table(pass + 20, 4ull * passSamplers);
                if (indices < 0)
                    return false;
                for (uint32_t k = 0; k < passSamplers; ++k)
                    if (chunk.U32(indices + 4 * k) >= samplerCount)
                        return false;
            }
            // Two parallel tables with one word per stage: the sources at 36 and the transforms at
            // 40.
            if (stageCount && (chunk.Table(pass + 36, 4ull * stageCount) < 0 ||
                               chunk.Table(pass + 40, 4ull * stageCount) < 0))
                return false;
            // A pass must name a pixel shader, so a chunk without shaders cannot contain any pass.
            if (pixelShader >= shaderCount || !pixelShaders[pixelShader])
                return false;
            // A vertex shader index outside the table is legal and means that the pass brings
            // none; BuildPasses turns it into -1. An index inside the table must name a vertex
            // shader.
            if (vertexShader < shaderCount && pixelShaders[vertexShader])
                return false;
        }
    }
    return true;
}

namespace {

// One pass, ready for ApplyPass. DxPassDesc and DxVertexShaderKey receive pointers into these
// vectors, so they must not change once the constructor is done.
struct IBinaryPass {
    // A D3DCULL value: 1 none, 2 clockwise, 3 counterclockwise.
    uint32_t cull = 1;
    uint32_t pixelShaderId = 0;
    // -1 when the data has no vertex shader for the pass; no cache reference is held then.
    int32_t vertexShaderId = -1;
    uint32_t stateWord = 0;
    uint32_t passFlags = 0;
    // One entry per sampler, whereas `transforms` and `sources` have one per stage; the two counts
    // may differ.
    std::vector<int32_t> layers;
    // Program transform words, with 0xFFFFFFFF for a stage that has none.
    std::vector<uint32_t> transforms;
    std::vector<uint32_t> sources;
    std::vector<uint32_t> renderStates;
    // Word 0 is the sampler count, the next words are the index at which each sampler's list
    // starts, and the lists follow, possibly padded with zeros.
    std::vector<uint32_t> samplerLists;
};

// The constructor does all the reading, choosing and registering; later calls work from m_passes
// alone. The object must outlive any use of the pointers that ApplyPass and GetVertexShaderKey
// hand out.
class CDxBinaryShader final : public CDxShader {
public:
    CDxBinaryShader(DxContext* context, uint32_t shaderId);
    ~CDxBinaryShader() override;
    uint32_t ApplyPass(uint32_t pass, DxPassDesc* out) override;
    uint32_t PassCount() override { return (uint32_t)m_passes.size(); }
    void GetVertexShaderKey(uint32_t pass, DxVertexShaderKey* out) override;
    uint32_t IsValid() override { return m_technique != (uint32_t)-1; }

private:
    void BuildPasses(const CChunkView& chunk, int64_t technique, uint32_t programFlags,
                     const uint32_t* transforms, uint32_t transformCount);
    void BuildSamplerLists(const CChunkView& chunk, int64_t indices, uint32_t samplerCount,
                           int64_t samplerTable, IBinaryPass* entry);
    // Gives back the passes' shader-cache references and forgets the passes.
    void ReleasePasses();

    // The chunk supplied by the program callback; this object does not free it.
    const uint8_t* m_data = nullptr;
    uint32_t m_technique = (uint32_t)-1;
    std::vector<IBinaryPass> m_passes;
};

}   // namespace

CDxBinaryShader::CDxBinaryShader(DxContext* context, uint32_t shaderId)
    : CDxShader(context, shaderId) {
    const DdiCallbacks& core = DxCallbacks();
    uint32_t programFlags = 0, transformCount = 0;
    const uint32_t* transforms = nullptr;
    const auto* data = static_cast<const uint8_t*>(core.DdiCbProgramBinary(
        shaderId, AMAT_DATA_CHUNK_SHADERS, &programFlags, &transformCount, &transforms));
    uint32_t size = 0;
    if (data)
        memcpy(&size, data + 4, 4);
    // The first test keeps size + 8 from wrapping: a size of 0xFFFFFFF8 would turn into 0. Refused
    // data is treated like absent data, so no technique gets chosen.
    if (data && (size > 0xFFFFFFFF - 8 || !ShaderBinaryValid(data, size + 8))) {
        LogMsg(2, "Invalid shader data for %u.", shaderId);
        data = nullptr;
    }
    uint32_t quality = context->shaderQuality;
    // Quality 0 skips the choice entirely, which leads to the fixed-function fallback even with
    // valid data.
    if (data && quality) {
        CChunkView chunk(data, size + 8);
        uint32_t techniqueCount = chunk.U32(24);
        int64_t table = chunk.Target(28);
        // Only the low half holds major and minor version: 0xFFFF0104 becomes 0x0104, which a
        // technique asking for 0x0101 fits.
        uint32_t pixelVersion = context->adapter.psVersion & 0xFFFF;
        uint32_t vertexVersion = context->adapter.vsVersion & 0xFFFF;
        uint32_t lastFitting = (uint32_t)-1, chosen = (uint32_t)-1;
        // Takes the first technique in data order that fits both the device and the quality, so
        // the order in the chunk matters. With high, medium and low stored in that order, quality
        // 2 passes over the first and takes the second.
        for (uint32_t t = 0; t < techniqueCount && chosen == (uint32_t)-1; ++t) {
            int64_t technique = chunk.Target(table + 4 * t);
            if (chunk.U16(technique + 24) > pixelVersion ||
                chunk.U16(technique + 26) > vertexVersion)
                continue;
            lastFitting = t;
            // Only the first letter counts, and it must be lower case. An 'h' technique needs
            // quality 3 or more, 'm' needs 2 or more, and 'l' suits any.
            char level = (char)*chunk.At(chunk.Target(technique + 8));
            if (level == 'h') {
                if (quality > 2)
                    chosen = t;
            } else if (level == 'm') {
                if (quality > 1)
                    chosen = t;
            } else if (level == 'l') {
                chosen = t;
            } else {
                LogMsg(2, "Invalid shader technique name for %u.", shaderId);
                // An unknown name is logged but still ends the search with this technique.
                chosen = t;
            }
        }
        // When the device could run some technique but the quality allowed none, the last one that
        // fitted is used: a lone 'h' technique is taken even at quality 1. If none fitted, both
        // values are -1.
        if (chosen == (uint32_t)-1)
            chosen = lastFitting;
        if (chosen != (uint32_t)-1) {
            m_data = data;
            m_technique = chosen;
            BuildPasses(chunk, chunk.Target(table + 4 * chosen), programFlags, transforms,
                        transformCount);
        }
    }
    // A vertex shader of the data that the device refuses would leave its passes' draws with
    // none: the program takes the fixed-function fallback instead.
    for (const IBinaryPass& entry : m_passes) {
        const std::vector<uint32_t>* bindings = nullptr;
        // Asks for the vertex shader now, while falling back is still possible. Passes with a
        // generated vertex shader have nothing to test here.
        if (entry.vertexShaderId != -1 &&
            !ShaderCacheGetVertexShader(context->shaderCache, &bindings, entry.vertexShaderId, 0, 0,
                                        0, nullptr, 0)) {
            LogMsg(2, "Invalid shader data for %u.", shaderId);
            // This empties the vector being iterated, so the loop must be left at once.
            ReleasePasses();
            break;
        }
    }
    if (!m_passes.empty()) {
        core.DdiCbMarkPresent(context->coreDevice, DDI_ID_PROGRAM, shaderId);
    } else {
        // Also reached when the chosen technique has no passes. Clearing both members makes
        // IsValid report 0 in step with the empty m_passes.
        m_data = nullptr;
        m_technique = (uint32_t)-1;
    }
}

// Runs only on an accepted chunk, so it follows offsets without testing them. Each pass takes its
// cache references here, and ReleasePasses gives them back.
void CDxBinaryShader::BuildPasses(const CChunkView& chunk, int64_t technique, uint32_t programFlags,
                                  const uint32_t* transforms, uint32_t transformCount) {
    ASSERT_TEXT(chunk.U32(technique) == AMAT_DATA_CHUNK_TECHNIQUE,
                "technique->id == AMAT_DATA_CHUNK_TECHNIQUE");
    uint32_t passCount = chunk.U32(technique + 16);
    int64_t passTable = chunk.Target(technique + 20);
    uint32_t shaderCount = chunk.U32(16);
    int64_t shaderTable = chunk.Target(20);
    int64_t samplerTable = chunk.Target(12);
    m_passes.resize(passCount);
    for (uint32_t p = 0; p < passCount; ++p) {
        int64_t pass = chunk.Target(passTable + 4 * p);
        ASSERT_TEXT(chunk.U32(pass) == AMAT_DATA_CHUNK_PASS,
                    "passData->id == AMAT_DATA_CHUNK_PASS");
        IBinaryPass& entry = m_passes[p];
        uint32_t passFlags = chunk.U32(pass + 48);
        // The program's flags override the pass's own, and the first match wins: with 0x4 and 0x8
        // both set the result is 3. Only when the program sets none of the three do the pass flags
        // decide.
        if (programFlags & 0x4)
            entry.cull = 3;
        else if (programFlags & 0x8)
            entry.cull = 2;
        else if (programFlags & 0x10)
            entry.cull = 1;
        else
            entry.cull = (passFlags & 0x1) ? 3 : (passFlags & 0x2) ? 2 : 1;
        entry.passFlags = passFlags;
        uint32_t renderWords = chunk.U32(pass + 8);
        // Two empty mask words form a list that sets nothing, so ApplyPass needs no special case.
        entry.renderStates = renderWords ? chunk.Words(chunk.Target(pass + 12), renderWords)
                                         : std::vector<uint32_t>{0, 0};
        uint32_t stageCount = chunk.U32(pass + 32);
        if (stageCount) {
            entry.sources = chunk.Words(chunk.Target(pass + 36), stageCount);
            for (uint32_t word : chunk.Words(chunk.Target(pass + 40), stageCount)) {
                // The low byte indexes the program's transforms and bit 0x100 is carried over:
                // word 0x102 with transforms[2] equal to 5 gives 0x105. 0xFFFFFFFF needs its own
                // test because its low byte, 255, could be a valid index. An index past the table
                // means no transform, so nothing is read when the count is 0.
                if (word == 0xFFFFFFFF || (word & 0xFF) >= transformCount)
                    entry.transforms.push_back(0xFFFFFFFF);
                else
                    entry.transforms.push_back(transforms[word & 0xFF] | (word & 0x100));
            }
        }
        uint32_t pixelShader = chunk.U32(pass + 24), vertexShader = chunk.U32(pass + 28);
        ASSERT_TEXT(pixelShader < shaderCount, "passData->pixelShader < m_data->shaderCount");
        // Adds a reference for every pass, even when several passes name the same shader;
        // ReleasePasses likewise releases once per pass.
        entry.pixelShaderId = ShaderCacheAdd(m_context->shaderCache,
                                             chunk.At(chunk.Target(shaderTable + 4 * pixelShader)));
        entry.vertexShaderId =
            vertexShader < shaderCount
                ? (int32_t)ShaderCacheAdd(m_context->shaderCache,
                                          chunk.At(chunk.Target(shaderTable + 4 * vertexShader)))
                : -1;
        // Program flag 0x1000 reaches the vertex shader key as bit 0x10 of the state word.
        entry.stateWord = chunk.U32(pass + 44) | ((programFlags & 0x1000) ? 0x10 : 0);
        uint32_t samplerCount = chunk.U32(pass + 16);
        // Without samplers the index offset was never checked, so it is not followed; the 0 passed
        // instead is not read.
        BuildSamplerLists(chunk, samplerCount ? chunk.Target(pass + 20) : 0, samplerCount,
                          samplerTable, &entry);
    }
}

// Works in two rounds. The first copies each list and computes its room, the second upgrades the
// lists where allowed and packs them behind a table of start indices.
void CDxBinaryShader::BuildSamplerLists(const CChunkView& chunk, int64_t indices,
                                        uint32_t samplerCount, int64_t samplerTable,
                                        IBinaryPass* entry) {
    // Stays 0, which turns the upgrade off, unless the filtering metric is 1 and the device
    // reports an anisotropy capability; then the highest one reported counts.
    uint32_t level = 0;
    if (DxGetMetric(m_context, GR_METRIC_FILTERING, 0, nullptr) == 1) {
        uint32_t caps = DxGetMetric(m_context, GR_METRIC_CAPS, 0, nullptr);
        level = (caps & DEVCAPS_ANISO_16)  ? 16
                : (caps & DEVCAPS_ANISO_8) ? 8
                : (caps & DEVCAPS_ANISO_4) ? 4
                                           : 0;
    }
    constexpr uint32_t upgrade =
        1u << D3DSAMP_MINFILTER | 1u << D3DSAMP_MIPFILTER | 1u << D3DSAMP_MAXANISOTROPY;
    std::vector<std::vector<uint32_t>> lists(samplerCount);
    std::vector<uint32_t> reserved(samplerCount);
    for (uint32_t k = 0; k < samplerCount; ++k) {
        int64_t block = chunk.Target(samplerTable + 4 * chunk.U32(indices + 4 * k));
        entry->layers.push_back((int32_t)chunk.U32(block));
        uint32_t words = chunk.U32(block + 4);
        lists[k] = words ? chunk.Words(chunk.Target(block + 8), words) : std::vector<uint32_t>{0};
        // Leaves room for each upgrade state the list lacks. A list setting the mag and min
        // filters has 3 words and gets 5, as the mip filter and the anisotropy may be added.
        reserved[k] = (uint32_t)lists[k].size() +
                      (level ? (uint32_t)std::popcount(upgrade & ~lists[k][0]) : 0);
    }
    std::vector<uint32_t>& out = entry->samplerLists;
    // The header comes first, so with two samplers needing 5 and 3 words the lists start at 3 and
    // 8 and the whole takes 11 words.
    out.assign(1 + samplerCount, 0);
    out[0] = samplerCount;
    for (uint32_t k = 0; k < samplerCount; ++k) {
        out[1 + k] = (uint32_t)out.size();
        std::vector<uint32_t> list = lists[k];
        if (level) {
            uint32_t values[SHADER_SAMPLER_STATE_COUNT] = {};
            bool has[SHADER_SAMPLER_STATE_COUNT] = {};
            const uint32_t* value = list.data() + 1;
            // Values are stored in ascending state order, so clearing the lowest bit each time
            // keeps `value` in step with the mask.
            for (uint32_t bits = list[0]; bits; bits &= bits - 1, ++value) {
                uint32_t state = (uint32_t)std::countr_zero(bits);
                has[state] = true;
                values[state] = *value;
            }
            // Each test counts only when the list sets that state; a list silent on all three is
            // upgraded. `<= D3DTEXF_POINT` takes in D3DTEXF_NONE too, so lists without blended mip
            // levels stay as they are, as do those whose own anisotropy exceeds the level.
            bool pointMin = has[D3DSAMP_MINFILTER] && values[D3DSAMP_MINFILTER] == D3DTEXF_POINT;
            bool noMip = has[D3DSAMP_MIPFILTER] && values[D3DSAMP_MIPFILTER] <= D3DTEXF_POINT;
            bool capped = has[D3DSAMP_MAXANISOTROPY] && values[D3DSAMP_MAXANISOTROPY] > level;
            if (!pointMin && !noMip && !capped) {
                // 3 is D3DTEXF_ANISOTROPIC.
                values[D3DSAMP_MINFILTER] = 3;
                values[D3DSAMP_MIPFILTER] = D3DTEXF_LINEAR;
                values[D3DSAMP_MAXANISOTROPY] = level;
                uint32_t mask = list[0] | upgrade;
                list = {mask};
                // Rebuilds the list in the same ascending order. States outside the upgrade keep
                // the values collected above.
                for (uint32_t bits = mask; bits; bits &= bits - 1)
                    list.push_back(values[std::countr_zero(bits)]);
            }
        }
        out.insert(out.end(), list.begin(), list.end());
        // An upgraded list fills its room exactly. One left alone is padded with zeros, which
        // ApplyPass passes over by taking the length from the mask.
        out.resize(out[1 + k] + reserved[k], 0);
    }
}

CDxBinaryShader::~CDxBinaryShader() {
    ReleasePasses();
}

// Clearing the vector makes a second call harmless: the destructor runs this again after the
// constructor has already dropped the passes.
void CDxBinaryShader::ReleasePasses() {
    for (IBinaryPass& entry : m_passes) {
        ShaderCacheRelease(m_context->shaderCache, entry.pixelShaderId);
        if (entry.vertexShaderId != -1)
            ShaderCacheRelease(m_context->shaderCache, (uint32_t)entry.vertexShaderId);
    }
    m_passes.clear();
}

// Fills `out` and sets the pass's states and pixel shader on the device. The vertex shader is not
// set here; GetVertexShaderKey describes it. A pass out of range returns 0 and leaves `out` and
// the device untouched.
uint32_t CDxBinaryShader::ApplyPass(uint32_t pass, DxPassDesc* out) {
    if (pass >= m_passes.size())
        return 0;
    ASSERT(m_data);
    ASSERT(m_technique != (unsigned)-1);
    DxContext* context = m_context;
    const IBinaryPass& entry = m_passes[pass];
    uint32_t samplerCount = entry.samplerLists[0];
    uint32_t stageCount = (uint32_t)entry.sources.size();
    out->samplerCount = samplerCount;
    out->layers = entry.layers.data();
    out->stageCount = stageCount;
    out->texCoordWords = entry.sources.data();
    out->texTransforms = entry.transforms.data();
    out->passFlags = entry.passFlags;
    ShaderApplyRenderStates(context, (uint32_t)entry.renderStates.size(),
                            entry.renderStates.data());
    // Must follow the render list: that list may also set the cull mode, and the value worked out
    // in BuildPasses has to win.
    ShaderSetRenderState(context, D3DRS_CULLMODE, entry.cull);
    for (uint32_t k = 0; k < samplerCount; ++k) {
        // There may be more samplers than stages, so the index is tested first. 0xFFFFFFFF also
        // has bit 0x100 set and must be excluded before the bit is read.
        bool projected =
            k < stageCount && entry.sources[k] != 0xFFFFFFFF && (entry.sources[k] & 0x100);
        static const uint32_t s_projected[] = {1u << D3DTSS_TEXTURETRANSFORMFLAGS,
                                               D3DTTFF_PROJECTED};
        static const uint32_t s_none[] = {0};
        if (projected)
            ShaderApplyStageStates(context, k, 2, s_projected);
        else
            ShaderApplyStageStates(context, k, 1, s_none);
    }
    for (uint32_t k = 0; k < samplerCount; ++k) {
        const uint32_t* list = entry.samplerLists.data() + entry.samplerLists[1 + k];
        ShaderApplySamplerStates(context, k, ShaderListLength(list, 1), list);
    }
    const std::vector<uint32_t>* bindings = nullptr;
    IDirect3DPixelShader9* pixelShader =
        ShaderCacheGetPixelShader(context->shaderCache, entry.pixelShaderId, &bindings);
    // Remembers the shader last set, to spare the device a redundant call.
    if (pixelShader != context->curPixelShader) {
        context->curPixelShader = pixelShader;
        DX9_CHECK(context->device->SetPixelShader(pixelShader));
    }
    out->psConstants = bindings->empty() ? nullptr : bindings->data();
    // The bindings take two words per constant, so 6 words make 3 constants.
    out->psConstantCount = (uint32_t)bindings->size() / 2;
    if (context->fogOn) {
        // Bits 0x80, 0x100 and 0x200 choose a fixed fog colour: black, mid grey or white, the
        // lowest set bit winning. With none of them the context's own colour applies.
        uint32_t fog = entry.passFlags & 0x380;
        uint32_t color = !fog            ? context->fogColorWord
                         : (fog & 0x80)  ? 0
                         : (fog & 0x100) ? 0xff7f7f7f
                                         : 0xffffffff;
        // Comes after the render list, which may set the fog colour too. rsValues must be updated
        // together with the device, or later comparisons would skip a needed call.
        if (color != context->rsValues[D3DRS_FOGCOLOR]) {
            context->rsValues[D3DRS_FOGCOLOR] = color;
            DX9_CHECK(context->device->SetRenderState(D3DRS_FOGCOLOR, color));
        }
    }
    return 1;
}

// Has no failure result: the caller must pass an index below PassCount. An id of -1 tells it that
// the vertex shader is to be generated, and the generators are the pass's source words, still
// owned by this object.
void CDxBinaryShader::GetVertexShaderKey(uint32_t pass, DxVertexShaderKey* out) {
    ASSERT_TEXT(pass < m_passes.size(), "passIndex < m_passes.Count()");
    ASSERT(m_technique != (unsigned)-1);
    const IBinaryPass& entry = m_passes[pass];
    out->vertexShaderId = entry.vertexShaderId;
    out->stateWord = entry.stateWord;
    out->generatorCount = (uint32_t)entry.sources.size();
    out->generators = entry.sources.data();
}

// Returns an object even when no technique was chosen, so the caller has to ask IsValid. The
// caller also owns the object, and deleting it releases the shader-cache references.
CDxShader* ShaderBinaryCreate(DxContext* context, uint32_t shaderId) {
    return new CDxBinaryShader(context, shaderId);
}
