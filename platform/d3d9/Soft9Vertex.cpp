// The vs_1_1 interpreter: runs a decoded program over a batch of lanes. Each instruction reads
// its sources for every lane, computes, and writes under its mask, so one pass over the program
// serves SOFT9_LANES vertices.
//
// Semantics the back end relies on:
//   1. mov a0.x converts by floor: a blend index scaled by 768 addresses bone b at row 3b.
//   2. c[a0.x + n] outside the constant file reads (0, 0, 0, 0).
//   3. rcp and rsq of 0 give +infinity; rsq takes |x|; slt and sge give 1 or 0.
//   4. oD0 and oD1 are clamped to [0, 1] and oFog.x to [0, 1]; unwritten outputs read oD0
//      (1, 1, 1, 1), oD1 0, oTn (0, 0, 0, 1), and oFog 0 (full fog).
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/d3d9/Soft9Int.h"

namespace {

struct CVertexRegisters {
    Soft9Lanes temp[12];
    int32_t address[SOFT9_LANES];
    Soft9Lanes rast[3];
    Soft9Lanes color[2];
    Soft9Lanes tex[8];
};

using Lane = uint32_t;

}   // namespace

static void Soft9Fill(Soft9Lanes* lanes, float x, float y, float z, float w) {
    const float value[4] = {x, y, z, w};
    for (uint32_t c = 0; c < 4; ++c)
        for (Lane l = 0; l < SOFT9_LANES; ++l)
            lanes->c[c][l] = value[c];
}

// Reads a source operand for every lane, with its swizzle and negation; rowOffset selects the
// following constant rows of the matrix instructions.
static void Soft9ReadSource(const Soft9Operand& src, uint32_t rowOffset, const Soft9Lanes* inputs,
                            const CVertexRegisters& regs, const std::array<float, 4>* constants,
                            uint32_t constantCount, Soft9Lanes* out) {
    Soft9Lanes raw;
    switch (src.file) {
        case SOFT9_FILE_TEMP:
            raw = regs.temp[src.index + rowOffset];
            break;
        case SOFT9_FILE_INPUT:
            raw = inputs[src.index + rowOffset];
            break;
        case SOFT9_FILE_CONST:
            for (Lane l = 0; l < SOFT9_LANES; ++l) {
                int64_t index =
                    (int64_t)src.index + rowOffset + (src.relative ? regs.address[l] : 0);
                bool inside = index >= 0 && index < (int64_t)constantCount;
                for (uint32_t c = 0; c < 4; ++c)
                    raw.c[c][l] = inside ? constants[index][c] : 0.0f;
            }
            break;
        default:
            Soft9Fill(&raw, 0, 0, 0, 0);
    }
    float sign = src.modifier == 1 ? -1.0f : 1.0f;
    for (uint32_t c = 0; c < 4; ++c)
        for (Lane l = 0; l < SOFT9_LANES; ++l)
            out->c[c][l] = sign * raw.c[src.swizzle[c]][l];
}

static Soft9Lanes* Soft9Dest(const Soft9Operand& dest, CVertexRegisters& regs) {
    switch (dest.file) {
        case SOFT9_FILE_TEMP:
            return &regs.temp[dest.index];
        case SOFT9_FILE_RASTOUT:
            return &regs.rast[dest.index];
        case SOFT9_FILE_ATTROUT:
            return &regs.color[dest.index];
        case SOFT9_FILE_TEXCRDOUT:
            return &regs.tex[dest.index];
        default:
            return nullptr;
    }
}

static float Soft9Dot(const Soft9Lanes& a, const Soft9Lanes& b, Lane l, uint32_t count) {
    float sum = a.c[0][l] * b.c[0][l];
    for (uint32_t c = 1; c < count; ++c)
        sum += a.c[c][l] * b.c[c][l];
    return sum;
}

void Soft9RunVertexProgram(const Soft9Program& program, const Soft9Lanes* inputs,
                           const std::array<float, 4>* constants, uint32_t constantCount,
                           Soft9VertexOutputs* out) {
    // def literals overlay the constant file for this program.
    std::vector<std::array<float, 4>> file;
    if (!program.literals.empty()) {
        file.assign(constants, constants + constantCount);
        for (const auto& literal : program.literals)
            file[literal.first] = literal.second;
        constants = file.data();
    }
    Soft9RunVertexCode(program, inputs, constants, constantCount, out);
}

void Soft9RunVertexCode(const Soft9Program& program, const Soft9Lanes* inputs,
                        const std::array<float, 4>* constants, uint32_t constantCount,
                        Soft9VertexOutputs* out) {
    CVertexRegisters regs;
    memset(&regs, 0, sizeof(regs));
    // Outputs start at what an unwritten output reads, also for components left unwritten.
    Soft9Fill(&regs.color[0], 1, 1, 1, 1);
    for (Soft9Lanes& tex : regs.tex)
        Soft9Fill(&tex, 0, 0, 0, 1);
    Soft9Lanes a, b, c, result;
    constexpr float infinity = std::numeric_limits<float>::infinity();
    for (const Soft9Instruction& ins : program.code) {
        if (ins.sourceCount > 0)
            Soft9ReadSource(ins.source[0], 0, inputs, regs, constants, constantCount, &a);
        if (ins.sourceCount > 2)
            Soft9ReadSource(ins.source[2], 0, inputs, regs, constants, constantCount, &c);
        if (ins.dest.file == SOFT9_FILE_ADDR) {
            for (Lane l = 0; l < SOFT9_LANES; ++l)
                regs.address[l] = (int32_t)std::floor(a.c[0][l]);
            continue;
        }
        uint32_t rows = ins.opcode == 20 ? 4 : (ins.opcode == 21 || ins.opcode == 23) ? 3 : 0;
        if (rows) {
            uint32_t width = ins.opcode == 23 ? 3 : 4;
            Soft9Fill(&result, 0, 0, 0, 0);
            for (uint32_t row = 0; row < rows; ++row) {
                Soft9ReadSource(ins.source[1], row, inputs, regs, constants, constantCount, &b);
                for (Lane l = 0; l < SOFT9_LANES; ++l)
                    result.c[row][l] = Soft9Dot(a, b, l, width);
            }
        } else {
            if (ins.sourceCount > 1)
                Soft9ReadSource(ins.source[1], 0, inputs, regs, constants, constantCount, &b);
            for (uint32_t k = 0; k < 4; ++k)
                for (Lane l = 0; l < SOFT9_LANES; ++l) {
                    float x = a.c[k][l], y = ins.sourceCount > 1 ? b.c[k][l] : 0.0f, r = 0.0f;
                    switch (ins.opcode) {
                        case 1:
                            r = x;
                            break;
                        case 2:
                            r = x + y;
                            break;
                        case 3:
                            r = x - y;
                            break;
                        case 4:
                            r = x * y + c.c[k][l];
                            break;
                        case 5:
                            r = x * y;
                            break;
                        case 6: {
                            float w = a.c[3][l];
                            r = w == 0.0f ? infinity : 1.0f / w;
                            break;
                        }
                        case 7: {
                            float w = std::fabs(a.c[3][l]);
                            r = w == 0.0f ? infinity : 1.0f / std::sqrt(w);
                            break;
                        }
                        case 8:
                            r = Soft9Dot(a, b, l, 3);
                            break;
                        case 9:
                            r = Soft9Dot(a, b, l, 4);
                            break;
                        case 10:
                            r = std::min(x, y);
                            break;
                        case 11:
                            r = std::max(x, y);
                            break;
                        case 12:
                            r = x < y ? 1.0f : 0.0f;
                            break;
                        case 13:
                            r = x >= y ? 1.0f : 0.0f;
                            break;
                        default:   // nop
                            break;
                    }
                    result.c[k][l] = r;
                }
            if (ins.opcode == 0)
                continue;
        }
        Soft9Lanes* dest = Soft9Dest(ins.dest, regs);
        if (!dest)
            continue;
        for (uint32_t k = 0; k < 4; ++k)
            if (ins.dest.mask & (1u << k))
                memcpy(dest->c[k], result.c[k], sizeof(dest->c[k]));
    }
    out->position = regs.rast[0];
    out->diffuse = regs.color[0];
    out->specular = regs.color[1];
    for (Soft9Lanes* color : {&out->diffuse, &out->specular})
        for (uint32_t k = 0; k < 4; ++k)
            for (Lane l = 0; l < SOFT9_LANES; ++l)
                color->c[k][l] = std::clamp(color->c[k][l], 0.0f, 1.0f);
    for (uint32_t t = 0; t < 8; ++t)
        out->texcoord[t] = regs.tex[t];
    for (Lane l = 0; l < SOFT9_LANES; ++l)
        out->fog[l] = std::clamp(regs.rast[1].c[0][l], 0.0f, 1.0f);
}
