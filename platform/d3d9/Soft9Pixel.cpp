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

// A register of the program: the lanes it reads from (zeros until written, a sampled batch
// after tex), and its own lanes once an instruction writes part of it.
struct CPixelRegister {
    const Soft9Lanes* read;
    Soft9Lanes own;
};

// A write an instruction holds back until its co-issued partner has read its sources.
struct CPendingWrite {
    CPixelRegister* dest;
    uint8_t mask;
};

}   // namespace

static const Soft9Lanes s_soft9PixelZeros = {};

// The register's own lanes, ready to take the components in mask: the components it keeps are
// copied in from where it read them.
static Soft9Lanes& Soft9PixelOwn(CPixelRegister& reg, uint8_t mask) {
    if (reg.read != &reg.own) {
        for (uint32_t k = 0; k < 4; ++k)
            if (!(mask & (1u << k)))
                memcpy(reg.own.c[k], reg.read->c[k], sizeof(reg.own.c[k]));
        reg.read = &reg.own;
    }
    return reg.own;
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

uint32_t Soft9RunPixelProgram(const Soft9Program& program, const Soft9Lanes* colors,
                              const Soft9Lanes* texcoords, const Soft9Lanes* texels,
                              const std::array<float, 4>* constants,
                              const Soft9DependentReads& reads, Soft9Lanes* out) {
    std::array<float, 4> file[SOFT9_PS_CONSTANTS];
    memcpy(file, constants, sizeof(file));
    for (const auto& literal : program.literals)
        for (uint32_t c = 0; c < 4; ++c)
            file[literal.first][c] = std::clamp(literal.second[c], -1.0f, 1.0f);
    CPixelRegister temp[2], tex[4];
    for (CPixelRegister& reg : temp)
        reg.read = &s_soft9PixelZeros;
    for (CPixelRegister& reg : tex)
        reg.read = &s_soft9PixelZeros;
    // An instruction and its co-issued partner: at most two writes wait at once; a third value
    // is worked out while they still wait in a chain of co-issues.
    Soft9Lanes pendingValue[3];
    CPendingWrite pending[2];
    uint32_t pendingCount = 0;
    uint32_t killed = 0;
    float rows[2][SOFT9_LANES];   // the pads' dot products
    uint32_t padRows = 0;
    auto flush = [&] {
        for (uint32_t i = 0; i < pendingCount; ++i) {
            Soft9Lanes& dest = Soft9PixelOwn(*pending[i].dest, pending[i].mask);
            for (uint32_t k = 0; k < 4; ++k)
                if (pending[i].mask & (1u << k))
                    memcpy(dest.c[k], pendingValue[i].c[k], sizeof(dest.c[k]));
        }
        pendingCount = 0;
    };
    const Soft9Instruction* code = program.code.data();
    const size_t count = program.code.size();
    for (size_t at = 0; at < count; ++at) {
        const Soft9Instruction& ins = code[at];
        if (!ins.coissue)
            flush();
        if (ins.opcode == 66) {   // tex tN
            tex[ins.dest.index].read = &texels[ins.dest.index];
            continue;
        }
        if (ins.opcode == 64) {   // texcoord tN
            const Soft9Lanes& set = texcoords[ins.dest.index];
            Soft9Lanes& dest = Soft9PixelOwn(tex[ins.dest.index], 0xF);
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
            const Soft9Lanes& shift = *tex[ins.source[0].index].read;
            const float* m = reads.bump[n];
            const bool projected = (reads.projected >> n) & 1;
            float u[SOFT9_LANES], v[SOFT9_LANES];
            for (uint32_t l = 0; l < SOFT9_LANES; ++l) {
                const float w = projected && set.c[3][l] != 0.0f ? set.c[3][l] : 1.0f;
                u[l] = set.c[0][l] / w + m[0] * shift.c[0][l] + m[2] * shift.c[1][l];
                v[l] = set.c[1][l] / w + m[1] * shift.c[0][l] + m[3] * shift.c[1][l];
            }
            reads.sampler.Sample(n, u, v, &Soft9PixelOwn(tex[n], 0xF));
            continue;
        }
        if (ins.opcode == 73) {   // texm3x3pad tN, tM
            Soft9RowDot(texcoords[ins.dest.index], *tex[ins.source[0].index].read,
                        ins.source[0].modifier, rows[padRows++ & 1]);
            continue;
        }
        if (ins.opcode == 77) {   // texm3x3vspec tN, tM
            const uint32_t n = ins.dest.index;
            float z[SOFT9_LANES], u[SOFT9_LANES], v[SOFT9_LANES], w[SOFT9_LANES];
            Soft9RowDot(texcoords[n], *tex[ins.source[0].index].read, ins.source[0].modifier, z);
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
            reads.sampler.SampleAt(n, u, v, w, &Soft9PixelOwn(tex[n], 0xF));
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
        // The sources are read where they lie; only a constant or a modified source is copied,
        // into lanes of its own. Each step runs over the lanes of one component with its
        // choices made outside the loop, so every lane takes exactly the steps of one pixel.
        CPixelRegister* dest =
            ins.dest.file == SOFT9_FILE_TEMP ? &temp[ins.dest.index] : &tex[ins.dest.index];
        Soft9Lanes scratch[3];
        // The rows of sources the opcode has not read zeros (a cleared table of rows would cost
        // as much as a short instruction).
        const float* rowsOf[3][4];
        for (uint32_t s = ins.sourceCount; s < 3; ++s)
            for (uint32_t k = 0; k < 4; ++k)
                rowsOf[s][k] = s_soft9PixelZeros.c[k];
        bool readsDest = false;
        for (uint32_t s = 0; s < ins.sourceCount; ++s) {
            const Soft9Operand& op = ins.source[s];
            const Soft9Lanes* lanes = &s_soft9PixelZeros;
            switch (op.file) {
                case SOFT9_FILE_TEMP:
                    lanes = temp[op.index].read;
                    readsDest |= dest == &temp[op.index];
                    break;
                case SOFT9_FILE_INPUT:
                    lanes = &colors[op.index];
                    break;
                case SOFT9_FILE_CONST:
                    lanes = nullptr;
                    break;
                case SOFT9_FILE_ADDR:
                    lanes = tex[op.index].read;
                    readsDest |= dest == &tex[op.index];
                    break;
                default:
                    break;
            }
            for (uint32_t k = 0; k < 4; ++k) {
                const uint8_t c = op.swizzle[k];
                float* to = scratch[s].c[k];
                if (!lanes) {
                    const float value = Soft9Modify(file[op.index][c], op.modifier);
                    for (uint32_t l = 0; l < SOFT9_LANES; ++l)
                        to[l] = value;
                    rowsOf[s][k] = to;
                } else if (op.modifier) {
                    memcpy(to, lanes->c[c], sizeof(scratch[s].c[k]));
                    Soft9ModifyLanes(to, op.modifier);
                    rowsOf[s][k] = to;
                } else {
                    rowsOf[s][k] = lanes->c[c];
                }
            }
        }
        const uint8_t mask = ins.dest.mask;
        // The result goes straight into the register when nothing reads it before its write
        // would land: no pending write, no co-issued partner next, and no source of its own.
        const bool direct =
            !pendingCount && !readsDest && (at + 1 == count || !code[at + 1].coissue);
        Soft9Lanes& result = direct ? Soft9PixelOwn(*dest, mask) : pendingValue[pendingCount];
        const float* first = nullptr;   // dp3's row, once worked out
        for (uint32_t k = 0; k < 4; ++k) {
            if (!(mask & (1u << k)))
                continue;
            if (first)
                memcpy(result.c[k], first, sizeof(result.c[k]));
            else
                Soft9PixelAluRow(ins, rowsOf[0], rowsOf[1], rowsOf[2], k, result.c[k]);
            if (ins.opcode == 8 && !first)
                first = result.c[k];
        }
        if (direct)
            continue;
        if (pendingCount == 2) {
            flush();   // a chain of co-issues: each pair still reads before it writes
            pendingValue[0] = pendingValue[2];
        }
        pending[pendingCount++] = {dest, mask};
    }
    flush();
    const Soft9Lanes& r0 = *temp[0].read;
    for (uint32_t k = 0; k < 4; ++k)
        for (uint32_t l = 0; l < SOFT9_LANES; ++l)
            out->c[k][l] = std::clamp(r0.c[k][l], 0.0f, 1.0f);
    return killed;
}
