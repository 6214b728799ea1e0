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
// A register read as it stands is not copied: the register itself comes back.
static const Soft9Lanes* Soft9ReadSource(const Soft9Operand& src, uint32_t rowOffset,
                                         const Soft9Lanes* inputs, const CVertexRegisters& regs,
                                         const std::array<float, 4>* constants,
                                         uint32_t constantCount, Soft9Lanes* out) {
    Soft9Lanes raw;
    const Soft9Lanes* from = &raw;
    switch (src.file) {
        case SOFT9_FILE_TEMP:
            from = &regs.temp[src.index + rowOffset];
            break;
        case SOFT9_FILE_INPUT:
            from = &inputs[src.index + rowOffset];
            break;
        case SOFT9_FILE_CONST:
            if (!src.relative) {   // one register for every lane: swizzled once, then spread
                uint32_t index = src.index + rowOffset;
                float sign = src.modifier == 1 ? -1.0f : 1.0f;
                for (uint32_t c = 0; c < 4; ++c) {
                    uint32_t from = src.swizzle[c];
                    float value = sign * (index < constantCount ? constants[index][from] : 0.0f);
                    for (Lane l = 0; l < SOFT9_LANES; ++l)
                        out->c[c][l] = value;
                }
                return out;
            }
            for (Lane l = 0; l < SOFT9_LANES; ++l) {
                int64_t index = (int64_t)src.index + rowOffset + regs.address[l];
                bool inside = index >= 0 && index < (int64_t)constantCount;
                for (uint32_t c = 0; c < 4; ++c)
                    raw.c[c][l] = inside ? constants[index][c] : 0.0f;
            }
            break;
        default:
            Soft9Fill(&raw, 0, 0, 0, 0);
    }
    bool negate = src.modifier == 1;
    if (from != &raw && !negate && src.swizzle[0] == 0 && src.swizzle[1] == 1 &&
        src.swizzle[2] == 2 && src.swizzle[3] == 3)
        return from;
    float sign = negate ? -1.0f : 1.0f;
    for (uint32_t c = 0; c < 4; ++c)
        for (Lane l = 0; l < SOFT9_LANES; ++l)
            out->c[c][l] = sign * from->c[src.swizzle[c]][l];
    return out;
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

// The dot products of the lanes' first count components, summed from the first.
static void Soft9Dot(const Soft9Lanes& a, const Soft9Lanes& b, uint32_t count, float* out) {
    for (Lane l = 0; l < SOFT9_LANES; ++l)
        out[l] = a.c[0][l] * b.c[0][l];
    for (uint32_t c = 1; c < count; ++c)
        for (Lane l = 0; l < SOFT9_LANES; ++l)
            out[l] += a.c[c][l] * b.c[c][l];
}

// result = op(a, b, c) component by component, lane by lane.
template <class F>
static void Soft9Each(const Soft9Lanes& a, const Soft9Lanes& b, const Soft9Lanes& c,
                      Soft9Lanes* result, F op) {
    for (uint32_t k = 0; k < 4; ++k)
        for (Lane l = 0; l < SOFT9_LANES; ++l)
            result->c[k][l] = op(a.c[k][l], b.c[k][l], c.c[k][l]);
}

// Every component of each lane set to value(lane).
template <class F>
static void Soft9Splat(Soft9Lanes* result, F value) {
    float lanes[SOFT9_LANES];
    for (Lane l = 0; l < SOFT9_LANES; ++l)
        lanes[l] = value(l);
    for (uint32_t k = 0; k < 4; ++k)
        memcpy(result->c[k], lanes, sizeof(lanes));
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
    Soft9Lanes readA, readB, readC, result, zero;
    Soft9Fill(&zero, 0, 0, 0, 0);
    // What the sources read: a register itself, or a copy swizzled, negated or filled.
    const Soft9Lanes* pa = &readA;
    const Soft9Lanes* pb = &readB;
    const Soft9Lanes* pc = &readC;
    memset(&readA, 0, sizeof(readA));
    memset(&readC, 0, sizeof(readC));
    constexpr float infinity = std::numeric_limits<float>::infinity();
    for (const Soft9Instruction& ins : program.code) {
        if (ins.sourceCount > 0)
            pa = Soft9ReadSource(ins.source[0], 0, inputs, regs, constants, constantCount, &readA);
        if (ins.sourceCount > 2)
            pc = Soft9ReadSource(ins.source[2], 0, inputs, regs, constants, constantCount, &readC);
        const Soft9Lanes& a = *pa;
        const Soft9Lanes& c = *pc;
        if (ins.dest.file == SOFT9_FILE_ADDR) {
            // A value that is no number, or far outside every constant file, addresses
            // nothing: its relative reads give (0, 0, 0, 0).
            for (Lane l = 0; l < SOFT9_LANES; ++l) {
                float row = std::floor(a.c[0][l]);
                regs.address[l] = row >= -65536.0f && row <= 65536.0f ? (int32_t)row : -(1 << 30);
            }
            continue;
        }
        uint32_t rows = ins.opcode == 20 ? 4 : (ins.opcode == 21 || ins.opcode == 23) ? 3 : 0;
        if (rows) {
            uint32_t width = ins.opcode == 23 ? 3 : 4;
            Soft9Fill(&result, 0, 0, 0, 0);
            for (uint32_t row = 0; row < rows; ++row) {
                pb = Soft9ReadSource(ins.source[1], row, inputs, regs, constants, constantCount,
                                     &readB);
                Soft9Dot(a, *pb, width, result.c[row]);
            }
        } else {
            // A missing second source reads 0.
            pb = ins.sourceCount > 1 ? Soft9ReadSource(ins.source[1], 0, inputs, regs, constants,
                                                       constantCount, &readB)
                                     : &zero;
            const Soft9Lanes& b = *pb;
            // One loop an operation, so each vectorises.
            switch (ins.opcode) {
                case 1:
                    result = a;
                    break;
                case 2:
                    Soft9Each(a, b, c, &result, [](float x, float y, float) { return x + y; });
                    break;
                case 3:
                    Soft9Each(a, b, c, &result, [](float x, float y, float) { return x - y; });
                    break;
                case 4:
                    Soft9Each(a, b, c, &result,
                              [](float x, float y, float z) { return x * y + z; });
                    break;
                case 5:
                    Soft9Each(a, b, c, &result, [](float x, float y, float) { return x * y; });
                    break;
                case 6:
                    Soft9Splat(&result, [&](Lane l) {
                        float w = a.c[3][l];
                        return w == 0.0f ? infinity : 1.0f / w;
                    });
                    break;
                case 7:
                    Soft9Splat(&result, [&](Lane l) {
                        float w = std::fabs(a.c[3][l]);
                        return w == 0.0f ? infinity : 1.0f / std::sqrt(w);
                    });
                    break;
                case 8:
                case 9: {
                    float dot[SOFT9_LANES];
                    Soft9Dot(a, b, ins.opcode == 8 ? 3 : 4, dot);
                    Soft9Splat(&result, [&](Lane l) { return dot[l]; });
                    break;
                }
                case 10:
                    Soft9Each(a, b, c, &result,
                              [](float x, float y, float) { return std::min(x, y); });
                    break;
                case 11:
                    Soft9Each(a, b, c, &result,
                              [](float x, float y, float) { return std::max(x, y); });
                    break;
                case 12:
                    Soft9Each(a, b, c, &result,
                              [](float x, float y, float) { return x < y ? 1.0f : 0.0f; });
                    break;
                case 13:
                    Soft9Each(a, b, c, &result,
                              [](float x, float y, float) { return x >= y ? 1.0f : 0.0f; });
                    break;
                default:   // nop
                    Soft9Fill(&result, 0, 0, 0, 0);
                    break;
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
