// Shader token streams of the 1.x models: decoding into the device's program form and the
// validation a vs_1_1 or ps_1_1 device applies when a shader is made.
//
// Rules of the streams (1.x):
//   1. An instruction token is the opcode alone; its operand count comes from the opcode.
//   2. A comment token (0xFFFE) carries its word count in bits 16-30; the end token is 0xFFFF.
//   3. A stream is refused, never read past, when it ends early: the decoder stops at
//      SOFT9_MAX_TOKENS, and callers that hold a bounded chunk check its end token first.
#include <cstring>

#include "platform/d3d9/Soft9Int.h"

// Turns a token stream into a Soft9Program, then holds that program to the limits of its shader
// model. The vertex and pixel entry points check the version word, run the shared walk, and only
// afterwards judge the finished lists of literals and instructions. The walk takes the number of
// source tokens from one opcode table and unpacks operands with two small decoders. Results live
// in the caller's program and count only when the entry point returned true, since a refused
// stream can leave it half filled.
constexpr uint32_t SOFT9_MAX_TOKENS = 1 << 16;
constexpr uint32_t SOFT9_VS_TEMPS = 12;
// Compared with the sum of the table's slot costs, not with the number of instructions: 32 m4x4 at
// 4 slots each already fill it.
constexpr uint32_t SOFT9_VS_SLOTS = 128;

enum : uint16_t {
    SOFT9_OP_NOP = 0,
    SOFT9_OP_MOV = 1,
    SOFT9_OP_ADD = 2,
    SOFT9_OP_SUB = 3,
    SOFT9_OP_MAD = 4,
    SOFT9_OP_MUL = 5,
    SOFT9_OP_RCP = 6,
    SOFT9_OP_RSQ = 7,
    SOFT9_OP_DP3 = 8,
    SOFT9_OP_DP4 = 9,
    SOFT9_OP_MIN = 10,
    SOFT9_OP_MAX = 11,
    SOFT9_OP_SLT = 12,
    SOFT9_OP_SGE = 13,
    SOFT9_OP_LRP = 18,
    SOFT9_OP_M4X4 = 20,
    SOFT9_OP_M4X3 = 21,
    SOFT9_OP_M3X3 = 23,
    SOFT9_OP_DCL = 31,
    SOFT9_OP_TEXCOORD = 64,
    SOFT9_OP_TEXKILL = 65,
    SOFT9_OP_TEX = 66,
    SOFT9_OP_TEXBEM = 67,
    SOFT9_OP_TEXM3X3PAD = 73,
    SOFT9_OP_TEXM3X3VSPEC = 77,
    SOFT9_OP_CND = 80,
    SOFT9_OP_DEF = 81,
    SOFT9_OP_COMMENT = 0xFFFE,
    SOFT9_OP_END = 0xFFFF,
};

// What the walk must know about an opcode: how many source tokens follow the destination, what it
// costs, and which model accepts it. Dcl, def, comment and end have no row because the walk
// handles them before the lookup.
struct ISoft9OpInfo {
    uint16_t opcode;
    uint8_t sources;
    // A matrix instruction costs one slot per row it computes. Only the vertex entry point uses
    // the sum; the pixel one counts for itself because of co-issue.
    uint8_t slots;
    bool vertex, pixel;
};
// The largest source count here is 3. The walk fills Soft9Instruction::source by this count with
// no bound test, so a row with more sources needs that array checked first.
static const ISoft9OpInfo s_soft9Ops[] = {
    {SOFT9_OP_NOP, 0, 1, true, true},           {SOFT9_OP_MOV, 1, 1, true, true},
    {SOFT9_OP_ADD, 2, 1, true, true},           {SOFT9_OP_SUB, 2, 1, true, true},
    {SOFT9_OP_MAD, 3, 1, true, true},           {SOFT9_OP_MUL, 2, 1, true, true},
    {SOFT9_OP_RCP, 1, 1, true, false},          {SOFT9_OP_RSQ, 1, 1, true, false},
    {SOFT9_OP_DP3, 2, 1, true, true},           {SOFT9_OP_DP4, 2, 1, true, false},
    {SOFT9_OP_MIN, 2, 1, true, false},          {SOFT9_OP_MAX, 2, 1, true, false},
    {SOFT9_OP_SLT, 2, 1, true, false},          {SOFT9_OP_SGE, 2, 1, true, false},
    {SOFT9_OP_LRP, 3, 1, false, true},          {SOFT9_OP_M4X4, 2, 4, true, false},
    {SOFT9_OP_M4X3, 2, 3, true, false},         {SOFT9_OP_M3X3, 2, 3, true, false},
    {SOFT9_OP_TEXCOORD, 0, 1, false, true},     {SOFT9_OP_TEXKILL, 0, 1, false, true},
    {SOFT9_OP_TEX, 0, 1, false, true},          {SOFT9_OP_CND, 3, 1, false, true},
    {SOFT9_OP_TEXBEM, 1, 1, false, true},       {SOFT9_OP_TEXM3X3PAD, 1, 1, false, true},
    {SOFT9_OP_TEXM3X3VSPEC, 1, 1, false, true},
};

// A null result means the opcode is in neither model, and the walk refuses the stream. The pointer
// leads into the static table, so it stays valid.
static const ISoft9OpInfo* Soft9OpFind(uint16_t opcode) {
    for (const ISoft9OpInfo& info : s_soft9Ops)
        if (info.opcode == opcode)
            return &info;
    return nullptr;
}

// The file number is split in the token: bits 28-30 give its low three bits, and bits 11-12 move
// down to become bits 3-4. So 0x80000800 names file 8.
static uint8_t Soft9RegisterFile(uint32_t token) {
    return (uint8_t)(((token >> 28) & 7) | ((token >> 8) & 0x18));
}

// Unpacks without judging; the entry points decide which values are legal. For example, 0x8F0F0001
// is register 1 of file 0 with all four mask bits set and a shift of -1.
static Soft9Operand Soft9DecodeDest(uint32_t token) {
    Soft9Operand op = {};
    op.file = Soft9RegisterFile(token);
    op.index = (uint16_t)(token & 0x7FF);
    op.mask = (uint8_t)((token >> 16) & 0xF);
    op.modifier = (uint8_t)((token >> 20) & 0xF);
    int shift = (int)((token >> 24) & 0xF);
    // The shift is a signed four-bit number: 2 stays 2, while 15 becomes -1. The pixel range test
    // of -1 to 2 relies on this sign.
    op.shift = (int8_t)(shift >= 8 ? shift - 16 : shift);
    return op;
}

static Soft9Operand Soft9DecodeSource(uint32_t token) {
    Soft9Operand op = {};
    op.file = Soft9RegisterFile(token);
    op.index = (uint16_t)(token & 0x7FF);
    // Two bits per component, lowest pair first: a swizzle byte of 0xE4 yields 0, 1, 2, 3, which
    // leaves the order unchanged, and 0x00 repeats the first component four times.
    for (uint32_t c = 0; c < 4; ++c)
        op.swizzle[c] = (uint8_t)((token >> (16 + 2 * c)) & 3);
    op.modifier = (uint8_t)((token >> 24) & 0xF);
    op.relative = (token >> 13) & 1;
    return op;
}

// The shared walk: splits the stream into instructions, dcl and def; the model's own checks run
// per operand through the two callbacks' rules below.
static bool Soft9Decode(const uint32_t* tokens, bool vertex, Soft9Program* out) {
    *out = Soft9Program();
    // 0xFFFF marks an input register with no dcl. A real entry cannot collide with it, as the
    // packing below gives 0x0F1F at most.
    memset(out->inputUsage, 0xFF, sizeof(out->inputUsage));
    out->version = tokens[0];
    uint32_t at = 1;
    // Every token after the version word is read through here, so this one test bounds the whole
    // walk.
    auto next = [&](uint32_t* word) {
        if (at >= SOFT9_MAX_TOKENS)
            return false;
        *word = tokens[at++];
        return true;
    };
    for (;;) {
        uint32_t token;
        if (!next(&token))
            return false;
        uint16_t opcode = (uint16_t)(token & 0xFFFF);
        if (opcode == SOFT9_OP_END)
            break;
        if (opcode == SOFT9_OP_COMMENT) {
            // The skip may land beyond the limit, by at most 32767 words, and needs no test of its
            // own: the next read compares the position before it touches the array.
            at += (token >> 16) & 0x7FFF;
            continue;
        }
        if (opcode == SOFT9_OP_DCL) {
            uint32_t usage, reg;
            // The short-circuit order matters: a pixel stream is refused before anything is read,
            // and the usage word comes before the register word.
            if (!vertex || !next(&usage) || !next(&reg))
                return false;
            Soft9Operand dest = Soft9DecodeDest(reg);
            if (dest.file != SOFT9_FILE_INPUT || dest.index >= 16)
                return false;
            // Usage goes in the low byte and usage index in the high one, so usage 5 with index 1
            // is stored as 0x0105. A second dcl of the same register replaces the first.
            out->inputUsage[dest.index] = (uint16_t)((usage & 0x1F) | ((usage >> 16) & 0xF) << 8);
            continue;
        }
        if (opcode == SOFT9_OP_DEF) {
            uint32_t reg;
            std::array<float, 4> value;
            if (!next(&reg))
                return false;
            // The four words are raw float bits and may hold any pattern, even that of an end
            // token, so they are copied without the bit 31 test used for operands.
            for (float& v : value) {
                uint32_t bits;
                if (!next(&bits))
                    return false;
                memcpy(&v, &bits, 4);
            }
            Soft9Operand dest = Soft9DecodeDest(reg);
            if (dest.file != SOFT9_FILE_CONST)
                return false;
            // Kept in stream order, duplicates included. The register number is checked by the
            // entry points, because the two models have different constant counts.
            out->literals.push_back({dest.index, value});
            continue;
        }
        const ISoft9OpInfo* info = Soft9OpFind(opcode);
        if (!info || !(vertex ? info->vertex : info->pixel))
            return false;
        Soft9Instruction ins = {};
        ins.opcode = opcode;
        // Bit 30 pairs a pixel instruction with the one before it; for vertex programs it is
        // ignored.
        ins.coissue = !vertex && (token & 0x40000000);
        ins.sourceCount = info->sources;
        // Operand tokens carry bit 31; an end token met in their place ends a short stream.
        uint32_t word;
        if (!next(&word) || !(word & 0x80000000))
            return false;
        ins.dest = Soft9DecodeDest(word);
        for (uint32_t s = 0; s < info->sources; ++s) {
            if (!next(&word) || !(word & 0x80000000))
                return false;
            ins.source[s] = Soft9DecodeSource(word);
        }
        out->slots += info->slots;
        out->code.push_back(ins);
    }
    // Counts the version word, skipped comments and the end token, so a stream of just version and
    // end gives 2.
    out->tokenCount = at;
    return true;
}

// The tokens must be readable up to their end token or the walk's limit. maxConstants bounds both
// def and the constant reads, so it has to match the register count the device offers.
bool Soft9DecodeVertexShader(const uint32_t* tokens, uint32_t maxConstants, Soft9Program* out) {
    if (!tokens || (tokens[0] != 0xFFFE0100 && tokens[0] != D3DVS_VERSION_1_1))
        return false;
    if (!Soft9Decode(tokens, true, out) || out->slots > SOFT9_VS_SLOTS)
        return false;
    for (const auto& literal : out->literals)
        if (literal.first >= maxConstants)
            return false;
    for (const Soft9Instruction& ins : out->code) {
        const Soft9Operand& dest = ins.dest;
        switch (dest.file) {
            case SOFT9_FILE_TEMP:
                if (dest.index >= SOFT9_VS_TEMPS)
                    return false;
                break;
            case SOFT9_FILE_ADDR:   // only a0.x, and only by mov
                if (dest.index || dest.mask != 1 || ins.opcode != SOFT9_OP_MOV)
                    return false;
                break;
            case SOFT9_FILE_RASTOUT:
                if (dest.index > 2)
                    return false;
                break;
            case SOFT9_FILE_ATTROUT:
                if (dest.index > 1)
                    return false;
                break;
            case SOFT9_FILE_TEXCRDOUT:
                if (dest.index > 7)
                    return false;
                break;
            default:
                return false;
        }
        // Result shifts and modifiers such as saturate belong to the pixel model; here any nonzero
        // value refuses the program.
        if (dest.shift || dest.modifier)
            return false;
        // One constant register per instruction; reading the same one twice is allowed.
        int32_t constant = -1;
        // The addressing mode is part of the comparison: c5 with c5 passes, but c5 with c6, or c5
        // with c5[a0.x], does not.
        bool constantRelative = false;
        // A matrix instruction reads its rows from its second source on: every row must exist.
        uint32_t rows = ins.opcode == SOFT9_OP_M4X4                                  ? 4
                        : ins.opcode == SOFT9_OP_M4X3 || ins.opcode == SOFT9_OP_M3X3 ? 3
                                                                                     : 1;
        for (uint32_t s = 0; s < ins.sourceCount; ++s) {
            const Soft9Operand& src = ins.source[s];
            if (src.modifier > 1 || (src.relative && src.file != SOFT9_FILE_CONST))
                return false;
            // Only the second source spans several registers. With 96 constants, m4x4 reading from
            // c92 ends at c95 and passes, while c93 would end at 96 and is refused.
            uint32_t last = src.index + (s == 1 ? rows - 1 : 0);
            switch (src.file) {
                case SOFT9_FILE_TEMP:
                    if (last >= SOFT9_VS_TEMPS)
                        return false;
                    break;
                case SOFT9_FILE_INPUT:
                    if (last >= 16)
                        return false;
                    break;
                case SOFT9_FILE_CONST:
                    // With relative addressing the final register depends on a0.x at run time, so
                    // only the base index can be checked here.
                    if ((src.relative ? src.index : last) >= maxConstants)
                        return false;
                    if (constant >= 0 &&
                        (constant != src.index || constantRelative != src.relative))
                        return false;
                    constant = src.index;
                    constantRelative = src.relative;
                    break;
                default:
                    return false;
            }
        }
    }
    return true;
}

bool Soft9DecodePixelShader(const uint32_t* tokens, Soft9Program* out) {
    if (!tokens || tokens[0] < 0xFFFF0100 || tokens[0] > 0xFFFF0103)
        return false;
    if (!Soft9Decode(tokens, false, out))
        return false;
    for (const auto& literal : out->literals)
        if (literal.first >= SOFT9_PS_CONSTANTS)
            return false;
    // Goes true at the first arithmetic instruction and is not reset, which is what makes a later
    // texture instruction fail.
    bool arithmetic = false;
    uint32_t slots = 0, texSlots = 0;
    // tN registers a texture instruction has written, and the matrix rows still owed: two pads
    // and the vspec that ends them name consecutive registers and one source.
    uint32_t written = 0, padRows = 0, padSource = 0, nextPad = 0;
    for (const Soft9Instruction& ins : out->code) {
        bool texture = ins.opcode == SOFT9_OP_TEX || ins.opcode == SOFT9_OP_TEXCOORD ||
                       ins.opcode == SOFT9_OP_TEXKILL || ins.opcode == SOFT9_OP_TEXBEM ||
                       ins.opcode == SOFT9_OP_TEXM3X3PAD || ins.opcode == SOFT9_OP_TEXM3X3VSPEC;
        if (texture) {
            // Texture instructions come first and name tN as their destination.
            if (arithmetic || ins.dest.file != SOFT9_FILE_ADDR || ins.dest.index > 3)
                return false;
            const bool matrix =
                ins.opcode == SOFT9_OP_TEXM3X3PAD || ins.opcode == SOFT9_OP_TEXM3X3VSPEC;
            // Once a pad is open, nothing but the next matrix row on the next register may follow.
            if (padRows && (!matrix || ins.dest.index != nextPad))
                return false;
            if (ins.sourceCount) {
                // The source is an earlier tN, read whole and unmodified; the rows of a matrix
                // may read it as a signed vector (_bx2).
                const Soft9Operand& src = ins.source[0];
                // Modifier 4 is the signed form and is accepted on matrix rows only; texbem must
                // read its source plain.
                const bool modifierTaken = !src.modifier || (matrix && src.modifier == 4);
                if (src.file != SOFT9_FILE_ADDR || src.index >= ins.dest.index ||
                    !(written & (1u << src.index)) || !modifierTaken || src.relative)
                    return false;
                if (matrix && padRows && src.index != padSource)
                    return false;
            }
            // Traced for pad t1, pad t2, vspec t3, all reading t0: the first pad sets padSource to
            // 0 and nextPad to 2, the second raises padRows to 2 and nextPad to 3, and the vspec
            // finds both rows and resets the count. A third pad, or a vspec after fewer than two,
            // is refused.
            if (ins.opcode == SOFT9_OP_TEXM3X3PAD) {
                if (padRows == 2)
                    return false;
                if (!padRows)
                    padSource = ins.source[0].index;
                ++padRows;
                nextPad = ins.dest.index + 1u;
            } else if (ins.opcode == SOFT9_OP_TEXM3X3VSPEC) {
                if (padRows != 2)
                    return false;
                padRows = 0;
            }
            written |= 1u << ins.dest.index;
            ++texSlots;
            continue;
        }
        // An arithmetic instruction may not interrupt an open matrix sequence.
        if (padRows)
            return false;
        arithmetic = true;
        // A co-issued instruction shares the slot of its partner, so a pair counts once against
        // the limit of 8.
        if (!ins.coissue)
            ++slots;
        const Soft9Operand& dest = ins.dest;
        if (!((dest.file == SOFT9_FILE_TEMP && dest.index < 2) ||
              (dest.file == SOFT9_FILE_ADDR && dest.index < 4)))
            return false;
        // Allows no modifier or modifier 1, and a result scaled by a half up to four times.
        if (dest.modifier & ~1u || dest.shift < -1 || dest.shift > 2)
            return false;
        for (uint32_t s = 0; s < ins.sourceCount; ++s) {
            const Soft9Operand& src = ins.source[s];
            // A file that is not listed gets limit 0, and as no index is below 0, the test after
            // it refuses that file too.
            uint32_t limit = src.file == SOFT9_FILE_TEMP    ? 2
                             : src.file == SOFT9_FILE_INPUT ? 2
                             : src.file == SOFT9_FILE_CONST ? SOFT9_PS_CONSTANTS
                             : src.file == SOFT9_FILE_ADDR  ? 4
                                                            : 0;
            if (src.index >= limit || src.relative || src.modifier > 6)
                return false;
        }
    }
    return slots <= 8 && texSlots <= 4;
}
