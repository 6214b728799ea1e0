// The fixed-function texture-stage cascade: built once per stage-state set, then run over lanes
// of pixels. Rules:
//   1. The cascade ends before the first stage whose colour operation is DISABLE; CURRENT at
//      stage 0 is the diffuse colour.
//   2. An argument TEXTURE with no texture bound turns its channel into SELECTARG1 of CURRENT.
//   3. BUMPENVMAP passes CURRENT on, ignores its alpha operation and moves the next stage's
//      coordinates by its bump matrix times the (U, V) it samples.
//   4. PROJECTED divides the coordinates by w.
#include <cstring>

#include "platform/d3d9/Soft9Int.h"

// Turns the device's texture-stage states into a short list of stages and evaluates that list for
// a group of pixels at once. Soft9BuildCascade copies the states out and rewrites the stages that
// would read a texture that is not there, so the run needs no knowledge of what is bound.
// Soft9RunCascade then walks the stages in order: it samples, selects arguments through
// Soft9CascadeArg, combines them through Soft9CascadeOp, and hands the result to the next stage as
// CURRENT. A list has to be built again when a stage state changes or a texture is bound or
// unbound.
Soft9Cascade Soft9BuildCascade(const uint32_t (*stageStates)[SOFT9_STAGE_STATES],
                               const bool* textured) {
    Soft9Cascade cascade;
    for (uint32_t s = 0; s < SOFT9_STAGES; ++s) {
        const uint32_t* states = stageStates[s];
        if (states[D3DTSS_COLOROP] == D3DTOP_DISABLE)
            break;
        Soft9CascadeStage stage = {};
        stage.colorOp = states[D3DTSS_COLOROP];
        stage.colorArg[0] = states[D3DTSS_COLORARG1];
        stage.colorArg[1] = states[D3DTSS_COLORARG2];
        stage.alphaOp = states[D3DTSS_ALPHAOP];
        stage.alphaArg[0] = states[D3DTSS_ALPHAARG1];
        stage.alphaArg[1] = states[D3DTSS_ALPHAARG2];
        // The state words hold the bits of floats, so they are copied, not converted.
        for (uint32_t i = 0; i < 4; ++i)
            memcpy(&stage.bump[i], &states[D3DTSS_BUMPENVMAT00 + i], 4);
        // The low three bits select one of eight coordinate sets; flags above them are dropped, so
        // 0x10002 selects set 2.
        stage.texcoord = states[D3DTSS_TEXCOORDINDEX] & 7;
        stage.projected = (states[D3DTSS_TEXTURETRANSFORMFLAGS] & D3DTTFF_PROJECTED) != 0;
        if (!textured[s]) {
            auto unbound = [](uint32_t op, const uint32_t* args) {
                // An argument counts as read unless the operation selects the other one:
                // SELECTARG2 with TEXTURE as its first argument needs no texture. The mask removes
                // modifier bits such as COMPLEMENT before the comparison.
                bool reads = ((args[0] & 0xF) == D3DTA_TEXTURE && op != D3DTOP_SELECTARG2) ||
                             ((args[1] & 0xF) == D3DTA_TEXTURE && op != D3DTOP_SELECTARG1);
                return reads || op == D3DTOP_BLENDTEXTUREALPHA || op == D3DTOP_BLENDTEXTUREALPHAPM;
            };
            // Colour and alpha are judged apart, so a stage may lose its colour operation and keep
            // its alpha operation.
            if (unbound(stage.colorOp, stage.colorArg) || stage.colorOp == D3DTOP_BUMPENVMAP) {
                stage.colorOp = D3DTOP_SELECTARG1;
                stage.colorArg[0] = D3DTA_CURRENT;
            }
            if (unbound(stage.alphaOp, stage.alphaArg)) {
                stage.alphaOp = D3DTOP_SELECTARG1;
                stage.alphaArg[0] = D3DTA_CURRENT;
            }
        }
        cascade.stages.push_back(stage);
    }
    return cascade;
}

// Returns a pointer to one of the inputs, or to scratch when the argument is complemented. The two
// arguments of an operation therefore need separate scratch lanes, and a result in scratch lasts
// until that scratch is used again. Selectors not listed read CURRENT.
static const Soft9Lanes* Soft9CascadeArg(uint32_t arg, const Soft9Lanes& diffuse,
                                         const Soft9Lanes& current, const Soft9Lanes& texel,
                                         const Soft9Lanes& factor, Soft9Lanes* scratch) {
    const Soft9Lanes* source = &current;
    switch (arg & 0xF) {
        case D3DTA_DIFFUSE:
            source = &diffuse;
            break;
        case D3DTA_TEXTURE:
            source = &texel;
            break;
        case D3DTA_TFACTOR:
            source = &factor;
            break;
        default:
            break;
    }
    if (!(arg & D3DTA_COMPLEMENT))
        return source;
    for (uint32_t k = 0; k < 4; ++k)
        for (uint32_t l = 0; l < SOFT9_LANES; ++l)
            scratch->c[k][l] = 1.0f - source->c[k][l];
    return scratch;
}

// Works on one channel of one pixel. The sums are capped at 1, so ADD of 0.7 and 0.6 gives 1; an
// operation not listed passes its first argument through.
static float Soft9CascadeOp(uint32_t op, float a, float b, float texAlpha, float currentAlpha,
                            float aAlpha) {
    switch (op) {
        case D3DTOP_SELECTARG1:
            return a;
        case D3DTOP_SELECTARG2:
            return b;
        case D3DTOP_MODULATE:
            return a * b;
        case D3DTOP_MODULATE2X:
            return std::min(2.0f * a * b, 1.0f);
        case D3DTOP_ADD:
            return std::min(a + b, 1.0f);
        case D3DTOP_ADDSMOOTH:
            return std::min(a + b - a * b, 1.0f);
        case D3DTOP_BLENDTEXTUREALPHA:
            return a * texAlpha + b * (1.0f - texAlpha);
        case D3DTOP_BLENDTEXTUREALPHAPM:
            return std::min(a + b * (1.0f - texAlpha), 1.0f);
        case D3DTOP_BLENDCURRENTALPHA:
            return a * currentAlpha + b * (1.0f - currentAlpha);
        case D3DTOP_MODULATEALPHA_ADDCOLOR:
            return std::min(a + aAlpha * b, 1.0f);
        default:
            return a;
    }
}

void Soft9RunCascade(const Soft9Cascade& cascade, const Soft9Lanes& diffuse,
                     const Soft9Lanes* texcoords, uint32_t textureFactor, ISoft9Sampler& sampler,
                     Soft9Lanes* out) {
    Soft9Lanes factor, current = diffuse, texel, next, scratch[2];
    // The factor is packed as ARGB: 0x80FF0000 gives red 1, green 0, blue 0 and alpha 128 / 255.
    const float factorValue[4] = {(float)((textureFactor >> 16) & 0xFF) / 255.0f,
                                  (float)((textureFactor >> 8) & 0xFF) / 255.0f,
                                  (float)(textureFactor & 0xFF) / 255.0f,
                                  (float)(textureFactor >> 24) / 255.0f};
    for (uint32_t k = 0; k < 4; ++k)
        for (uint32_t l = 0; l < SOFT9_LANES; ++l)
            factor.c[k][l] = factorValue[k];
    float du[SOFT9_LANES] = {}, dv[SOFT9_LANES] = {};
    for (uint32_t s = 0; s < cascade.stages.size(); ++s) {
        const Soft9CascadeStage& stage = cascade.stages[s];
        const Soft9Lanes& coords = texcoords[stage.texcoord];
        float u[SOFT9_LANES], v[SOFT9_LANES];
        for (uint32_t l = 0; l < SOFT9_LANES; ++l) {
            float w = stage.projected ? coords.c[3][l] : 1.0f;
            u[l] = coords.c[0][l] / w + du[l];
            v[l] = coords.c[1][l] / w + dv[l];
            // An offset serves one stage: it is cleared once used, and a bump stage below sets it
            // afresh for the stage after it.
            du[l] = dv[l] = 0.0f;
        }
        sampler.Sample(s, u, v, &texel);
        if (stage.colorOp == D3DTOP_BUMPENVMAP) {
            // With the matrix 0.1, 0, 0, 0.1 and a texel of (0.5, -0.5), the next stage's
            // coordinates move by (0.05, -0.05). Leaving the loop body here keeps CURRENT
            // unchanged.
            for (uint32_t l = 0; l < SOFT9_LANES; ++l) {
                du[l] = stage.bump[0] * texel.c[0][l] + stage.bump[2] * texel.c[1][l];
                dv[l] = stage.bump[1] * texel.c[0][l] + stage.bump[3] * texel.c[1][l];
            }
            continue;
        }
        const Soft9Lanes* a =
            Soft9CascadeArg(stage.colorArg[0], diffuse, current, texel, factor, &scratch[0]);
        const Soft9Lanes* b =
            Soft9CascadeArg(stage.colorArg[1], diffuse, current, texel, factor, &scratch[1]);
        for (uint32_t k = 0; k < 3; ++k)
            for (uint32_t l = 0; l < SOFT9_LANES; ++l)
                next.c[k][l] = Soft9CascadeOp(stage.colorOp, a->c[k][l], b->c[k][l], texel.c[3][l],
                                              current.c[3][l], a->c[3][l]);
        // The colour results are in next by now, so scratch can be used again. CURRENT is replaced
        // after the alpha channel is done, because the alpha arguments must still see the previous
        // stage's values.
        a = Soft9CascadeArg(stage.alphaArg[0], diffuse, current, texel, factor, &scratch[0]);
        b = Soft9CascadeArg(stage.alphaArg[1], diffuse, current, texel, factor, &scratch[1]);
        // DISABLE is handled here because Soft9CascadeOp would answer it with the first argument
        // instead of the alpha carried so far.
        for (uint32_t l = 0; l < SOFT9_LANES; ++l)
            next.c[3][l] = stage.alphaOp == D3DTOP_DISABLE
                               ? current.c[3][l]
                               : Soft9CascadeOp(stage.alphaOp, a->c[3][l], b->c[3][l],
                                                texel.c[3][l], current.c[3][l], a->c[3][l]);
        current = next;
    }
    *out = current;
}
