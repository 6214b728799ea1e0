// The ps_1_x interpreter: runs a decoded program over a batch of pixel lanes.
//
// Semantics:
//   1. Registers are not clamped between instructions; only _sat and the final r0 clamp to
//      [0, 1]. Constants were clamped to [-1, 1] when they were set.
//   2. A co-issued instruction reads its sources before the instruction it pairs with writes.
//   3. Source modifiers: negate, _bias (x - 0.5), _bx2 (2x - 1), invert (1 - x); dp3 results
//      are replicated; cnd picks by its first source > 0.5.
//   4. texcoord and texkill read the coordinate set itself, as interpolated (never divided by
//      w): texcoord gives (x, y, z) clamped to [0, 1] with alpha 1 (a NaN reads 0); texkill
//      discards the lanes where x, y or z is negative.
//   5. texbem tN, tM samples stage N at its coordinates (divided by w when the stage is
//      projected) moved by stage N's bump matrix times tM's (r, g): u += 00 r + 10 g,
//      v += 01 r + 11 g.
//   6. texm3x3pad tN, tM keep tM's dot products with the coordinate sets N and N + 1 for the
//      texm3x3vspec tK that ends them: it forms the normal n from the three rows and the eye
//      vector e from the three sets' w, and samples stage K (a cube map) at the reflection
//      2 n (n . e) / (n . n) - e.
#include <cstring>

#include "platform/d3d9/Soft9Int.h"

namespace {

struct CPixelRegisters {
    Soft9Lanes temp[2];
    Soft9Lanes tex[4];
};

struct CPendingWrite {
    Soft9Lanes* dest;
    uint8_t mask;
    Soft9Lanes value;
};

}   // namespace

static float Soft9Modify(float x, uint8_t modifier) {
    switch (modifier) {
        case 1:
            return -x;
        case 2:
            return x - 0.5f;
        case 3:
            return -(x - 0.5f);
        case 4:
            return 2.0f * x - 1.0f;
        case 5:
            return -(2.0f * x - 1.0f);
        case 6:
            return 1.0f - x;
        default:
            return x;
    }
}

// The dot product of coordinate set `set` (x, y, z) with a register's (r, g, b) under the source's
// modifier (a normal map is read _bx2, as a signed vector), per lane.
static void Soft9RowDot(const Soft9Lanes& set, const Soft9Lanes& reg, uint8_t modifier,
                        float* out) {
    for (uint32_t l = 0; l < SOFT9_LANES; ++l)
        out[l] = set.c[0][l] * Soft9Modify(reg.c[0][l], modifier) +
                 set.c[1][l] * Soft9Modify(reg.c[1][l], modifier) +
                 set.c[2][l] * Soft9Modify(reg.c[2][l], modifier);
}

// Soft9Modify over the lanes of one component.
static void Soft9ModifyLanes(float* x, uint8_t modifier) {
    switch (modifier) {
        case 1:
            for (uint32_t l = 0; l < SOFT9_LANES; ++l)
                x[l] = -x[l];
            break;
        case 2:
            for (uint32_t l = 0; l < SOFT9_LANES; ++l)
                x[l] = x[l] - 0.5f;
            break;
        case 3:
            for (uint32_t l = 0; l < SOFT9_LANES; ++l)
                x[l] = -(x[l] - 0.5f);
            break;
        case 4:
            for (uint32_t l = 0; l < SOFT9_LANES; ++l)
                x[l] = 2.0f * x[l] - 1.0f;
            break;
        case 5:
            for (uint32_t l = 0; l < SOFT9_LANES; ++l)
                x[l] = -(2.0f * x[l] - 1.0f);
            break;
        case 6:
            for (uint32_t l = 0; l < SOFT9_LANES; ++l)
                x[l] = 1.0f - x[l];
            break;
        default:
            break;
    }
}

// An arithmetic instruction over its modified sources: the operation, the destination's scale
// and its saturation, every component whether or not the mask writes it.
static void Soft9RunPixelAlu(const Soft9Instruction& ins, const Soft9Lanes* src, Soft9Lanes* out) {
    for (uint32_t k = 0; k < 4; ++k) {
        const float* a = src[0].c[k];
        const float* b = src[1].c[k];
        const float* c = src[2].c[k];
        float* r = out->c[k];
        switch (ins.opcode) {
            case 2:
                for (uint32_t l = 0; l < SOFT9_LANES; ++l)
                    r[l] = a[l] + b[l];
                break;
            case 3:
                for (uint32_t l = 0; l < SOFT9_LANES; ++l)
                    r[l] = a[l] - b[l];
                break;
            case 4:
                for (uint32_t l = 0; l < SOFT9_LANES; ++l)
                    r[l] = a[l] * b[l] + c[l];
                break;
            case 5:
                for (uint32_t l = 0; l < SOFT9_LANES; ++l)
                    r[l] = a[l] * b[l];
                break;
            case 8:   // dp3, replicated
                for (uint32_t l = 0; l < SOFT9_LANES; ++l)
                    r[l] = src[0].c[0][l] * src[1].c[0][l] + src[0].c[1][l] * src[1].c[1][l] +
                           src[0].c[2][l] * src[1].c[2][l];
                break;
            case 18:
                for (uint32_t l = 0; l < SOFT9_LANES; ++l)
                    r[l] = a[l] * b[l] + (1.0f - a[l]) * c[l];
                break;
            case 80:
                for (uint32_t l = 0; l < SOFT9_LANES; ++l)
                    r[l] = a[l] > 0.5f ? b[l] : c[l];
                break;
            default:   // mov
                memcpy(r, a, sizeof(out->c[k]));
                break;
        }
        // A scale of 1 leaves every value as it is, so it is not multiplied.
        if (ins.dest.shift != 0) {
            const float scale = ins.dest.shift > 0 ? (float)(1 << ins.dest.shift) : 0.5f;
            for (uint32_t l = 0; l < SOFT9_LANES; ++l)
                r[l] *= scale;
        }
        if (ins.dest.modifier & 1)
            for (uint32_t l = 0; l < SOFT9_LANES; ++l)
                r[l] = std::clamp(r[l], 0.0f, 1.0f);
    }
}

uint32_t Soft9RunPixelProgram(const Soft9Program& program, const Soft9Lanes* colors,
                              const Soft9Lanes* texcoords, const Soft9Lanes* texels,
                              const std::array<float, 4>* constants,
                              const Soft9DependentReads& reads, Soft9Lanes* out) {
    std::array<float, 4> file[SOFT9_PS_CONSTANTS];
    memcpy(file, constants, sizeof(file));
    for (const auto& literal : program.literals)
        for (uint32_t c = 0; c < 4; ++c)
            file[literal.first][c] = std::clamp(literal.second[c], -1.0f, 1.0f);
    CPixelRegisters regs;
    memset(&regs, 0, sizeof(regs));
    // An instruction and its co-issued partner: at most two writes wait at once.
    CPendingWrite pending[2];
    uint32_t pendingCount = 0;
    uint32_t killed = 0;
    float rows[2][SOFT9_LANES];   // the pads' dot products
    uint32_t padRows = 0;
    auto flush = [&] {
        for (uint32_t i = 0; i < pendingCount; ++i)
            for (uint32_t k = 0; k < 4; ++k)
                if (pending[i].mask & (1u << k))
                    memcpy(pending[i].dest->c[k], pending[i].value.c[k],
                           sizeof(pending[i].value.c[k]));
        pendingCount = 0;
    };
    for (const Soft9Instruction& ins : program.code) {
        if (!ins.coissue)
            flush();
        if (ins.opcode == 66) {   // tex tN
            regs.tex[ins.dest.index] = texels[ins.dest.index];
            continue;
        }
        if (ins.opcode == 64) {   // texcoord tN
            const Soft9Lanes& set = texcoords[ins.dest.index];
            Soft9Lanes& dest = regs.tex[ins.dest.index];
            for (uint32_t k = 0; k < 3; ++k)
                for (uint32_t l = 0; l < SOFT9_LANES; ++l)
                    dest.c[k][l] = std::fmin(std::fmax(set.c[k][l], 0.0f), 1.0f);
            for (uint32_t l = 0; l < SOFT9_LANES; ++l)
                dest.c[3][l] = 1.0f;
            continue;
        }
        if (ins.opcode == 67) {   // texbem tN, tM
            const uint32_t n = ins.dest.index;
            const Soft9Lanes& set = texcoords[n];
            const Soft9Lanes& shift = regs.tex[ins.source[0].index];
            const float* m = reads.bump[n];
            const bool projected = (reads.projected >> n) & 1;
            float u[SOFT9_LANES], v[SOFT9_LANES];
            for (uint32_t l = 0; l < SOFT9_LANES; ++l) {
                const float w = projected && set.c[3][l] != 0.0f ? set.c[3][l] : 1.0f;
                u[l] = set.c[0][l] / w + m[0] * shift.c[0][l] + m[2] * shift.c[1][l];
                v[l] = set.c[1][l] / w + m[1] * shift.c[0][l] + m[3] * shift.c[1][l];
            }
            reads.sampler.Sample(n, u, v, &regs.tex[n]);
            continue;
        }
        if (ins.opcode == 73) {   // texm3x3pad tN, tM
            Soft9RowDot(texcoords[ins.dest.index], regs.tex[ins.source[0].index],
                        ins.source[0].modifier, rows[padRows++ & 1]);
            continue;
        }
        if (ins.opcode == 77) {   // texm3x3vspec tN, tM
            const uint32_t n = ins.dest.index;
            float z[SOFT9_LANES], u[SOFT9_LANES], v[SOFT9_LANES], w[SOFT9_LANES];
            Soft9RowDot(texcoords[n], regs.tex[ins.source[0].index], ins.source[0].modifier, z);
            for (uint32_t l = 0; l < SOFT9_LANES; ++l) {
                const float nx = rows[0][l], ny = rows[1][l], nz = z[l];
                const float ex = texcoords[n - 2].c[3][l], ey = texcoords[n - 1].c[3][l],
                            ez = texcoords[n].c[3][l];
                const float nn = nx * nx + ny * ny + nz * nz;
                const float k = nn != 0.0f ? 2.0f * (nx * ex + ny * ey + nz * ez) / nn : 0.0f;
                u[l] = k * nx - ex;
                v[l] = k * ny - ey;
                w[l] = k * nz - ez;
            }
            reads.sampler.SampleAt(n, u, v, w, &regs.tex[n]);
            padRows = 0;
            continue;
        }
        if (ins.opcode == 65) {   // texkill tN
            const Soft9Lanes& set = texcoords[ins.dest.index];
            for (uint32_t l = 0; l < SOFT9_LANES; ++l)
                if (set.c[0][l] < 0.0f || set.c[1][l] < 0.0f || set.c[2][l] < 0.0f)
                    killed |= 1u << l;
            continue;
        }
        if (ins.opcode == 0)
            continue;   // nop
        // Each source, operation, scale and clamp runs over the lanes of one component at a
        // time with its choices made outside the loop, so the loops vectorise; every lane
        // still takes exactly the steps of one pixel.
        Soft9Lanes src[3];
        for (uint32_t s = 0; s < ins.sourceCount; ++s) {
            const Soft9Operand& op = ins.source[s];
            for (uint32_t k = 0; k < 4; ++k) {
                const uint8_t c = op.swizzle[k];
                const float* row = nullptr;
                float broadcast = 0.0f;
                switch (op.file) {
                    case SOFT9_FILE_TEMP:
                        row = regs.temp[op.index].c[c];
                        break;
                    case SOFT9_FILE_INPUT:
                        row = colors[op.index].c[c];
                        break;
                    case SOFT9_FILE_CONST:
                        broadcast = file[op.index][c];
                        break;
                    case SOFT9_FILE_ADDR:
                        row = regs.tex[op.index].c[c];
                        break;
                    default:
                        break;
                }
                float* to = src[s].c[k];
                if (row)
                    memcpy(to, row, sizeof(src[s].c[k]));
                else
                    for (uint32_t l = 0; l < SOFT9_LANES; ++l)
                        to[l] = broadcast;
                Soft9ModifyLanes(to, op.modifier);
            }
        }
        CPendingWrite write;
        write.dest = ins.dest.file == SOFT9_FILE_TEMP ? &regs.temp[ins.dest.index]
                                                      : &regs.tex[ins.dest.index];
        write.mask = ins.dest.mask;
        Soft9RunPixelAlu(ins, src, &write.value);
        if (pendingCount == 2)
            flush();   // a chain of co-issues: each pair still reads before it writes
        pending[pendingCount++] = write;
    }
    flush();
    for (uint32_t k = 0; k < 4; ++k)
        for (uint32_t l = 0; l < SOFT9_LANES; ++l)
            out->c[k][l] = std::clamp(regs.temp[0].c[k][l], 0.0f, 1.0f);
    return killed;
}
