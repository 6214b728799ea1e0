// The software device's pixel stages: the general one (depth and stencil, the pixel shader or
// the texture-stage cascade, alpha test, fog, blending, the colour write mask) and the fast
// paths for textured modulate in their scalar, 128- and 256-bit forms, and the choice between
// them made once for a draw's state.
#include "platform/d3d9/Soft9RasterInt.h"

using namespace ISoft9Raster;

namespace {

// The cascade's view of the draw's samplers.
class CDrawSampler final : public ISoft9Sampler {
public:
    CDrawSampler(const CDraw& draw, const CPixels& pixels, const Soft9Lanes* coords)
        : m_draw(draw), m_pixels(pixels), m_coords(coords) {}
    void Sample(uint32_t stage, const float* u, const float* v, Soft9Lanes* out) override {
        SampleAt(stage, u, v, m_coords[m_draw.samplerSet[stage]].c[2], out);
    }
    void SampleAt(uint32_t stage, const float* u, const float* v, const float* w,
                  Soft9Lanes* out) override {
        uint32_t set = m_draw.samplerSet[stage];
        Soft9SampleLanes(m_draw.samplers[stage], u, v, w, m_pixels.grad[set], m_pixels.mask, out);
    }

private:
    const CDraw& m_draw;
    const CPixels& m_pixels;
    const Soft9Lanes* m_coords;
};

}   // namespace

static bool Soft9Compare(uint32_t func, uint32_t value, uint32_t reference) {
    switch (func) {
        case D3DCMP_NEVER:
            return false;
        case D3DCMP_LESS:
            return value < reference;
        case D3DCMP_EQUAL:
            return value == reference;
        case D3DCMP_LESSEQUAL:
            return value <= reference;
        case D3DCMP_GREATER:
            return value > reference;
        case D3DCMP_NOTEQUAL:
            return value != reference;
        case D3DCMP_GREATEREQUAL:
            return value >= reference;
        default:
            return true;
    }
}

// Soft9Compare over the lanes, a bit each where value passes against reference; the function is
// chosen once, outside the loops.
static uint32_t Soft9CompareLanes(uint32_t func, const uint32_t* value, const uint32_t* reference) {
    uint32_t pass = 0;
    switch (func) {
        case D3DCMP_NEVER:
            break;
        case D3DCMP_LESS:
            for (uint32_t l = 0; l < SOFT9_LANES; ++l)
                pass |= (uint32_t)(value[l] < reference[l]) << l;
            break;
        case D3DCMP_EQUAL:
            for (uint32_t l = 0; l < SOFT9_LANES; ++l)
                pass |= (uint32_t)(value[l] == reference[l]) << l;
            break;
        case D3DCMP_LESSEQUAL:
            for (uint32_t l = 0; l < SOFT9_LANES; ++l)
                pass |= (uint32_t)(value[l] <= reference[l]) << l;
            break;
        case D3DCMP_GREATER:
            for (uint32_t l = 0; l < SOFT9_LANES; ++l)
                pass |= (uint32_t)(value[l] > reference[l]) << l;
            break;
        case D3DCMP_NOTEQUAL:
            for (uint32_t l = 0; l < SOFT9_LANES; ++l)
                pass |= (uint32_t)(value[l] != reference[l]) << l;
            break;
        case D3DCMP_GREATEREQUAL:
            for (uint32_t l = 0; l < SOFT9_LANES; ++l)
                pass |= (uint32_t)(value[l] >= reference[l]) << l;
            break;
        default:
            pass = 0xFFu;
            break;
    }
    return pass;
}

// A blend factor's channel over the lanes: src and dest hold (r, g, b, a) lanes.
static void Soft9BlendFactorLanes(uint32_t factor, uint32_t channel, const Soft9Lanes& src,
                                  const Soft9Lanes& dest, float* out) {
    switch (factor) {
        case D3DBLEND_ZERO:
            for (uint32_t l = 0; l < SOFT9_LANES; ++l)
                out[l] = 0.0f;
            break;
        case D3DBLEND_SRCCOLOR:
            memcpy(out, src.c[channel], sizeof(src.c[channel]));
            break;
        case D3DBLEND_INVSRCCOLOR:
            for (uint32_t l = 0; l < SOFT9_LANES; ++l)
                out[l] = 1.0f - src.c[channel][l];
            break;
        case D3DBLEND_SRCALPHA:
            memcpy(out, src.c[3], sizeof(src.c[3]));
            break;
        case D3DBLEND_INVSRCALPHA:
            for (uint32_t l = 0; l < SOFT9_LANES; ++l)
                out[l] = 1.0f - src.c[3][l];
            break;
        case D3DBLEND_DESTALPHA:
            memcpy(out, dest.c[3], sizeof(dest.c[3]));
            break;
        case D3DBLEND_INVDESTALPHA:
            for (uint32_t l = 0; l < SOFT9_LANES; ++l)
                out[l] = 1.0f - dest.c[3][l];
            break;
        case D3DBLEND_DESTCOLOR:
            memcpy(out, dest.c[channel], sizeof(dest.c[channel]));
            break;
        case D3DBLEND_INVDESTCOLOR:
            for (uint32_t l = 0; l < SOFT9_LANES; ++l)
                out[l] = 1.0f - dest.c[channel][l];
            break;
        case D3DBLEND_SRCALPHASAT:
            for (uint32_t l = 0; l < SOFT9_LANES; ++l)
                out[l] = channel == 3 ? 1.0f : std::min(src.c[3][l], 1.0f - dest.c[3][l]);
            break;
        default:   // D3DBLEND_ONE and what is no factor
            for (uint32_t l = 0; l < SOFT9_LANES; ++l)
                out[l] = 1.0f;
            break;
    }
}

static uint32_t Soft9StencilOp(uint32_t op, uint32_t value, uint32_t reference) {
    switch (op) {
        case D3DSTENCILOP_ZERO:
            return 0;
        case D3DSTENCILOP_REPLACE:
            return reference;
        case D3DSTENCILOP_INCRSAT:
            return std::min(value + 1, 255u);
        case D3DSTENCILOP_DECRSAT:
            return value ? value - 1 : 0;
        case D3DSTENCILOP_INVERT:
            return ~value & 0xFF;
        case D3DSTENCILOP_INCR:
            return (value + 1) & 0xFF;
        case D3DSTENCILOP_DECR:
            return (value - 1) & 0xFF;
        default:
            return value;
    }
}

// A value that is no number (a shader's 0 x infinity) writes 0.
static uint32_t Soft9Unorm8(float value) {
    // The scaled value lies in [0.5, 255.5]: a signed conversion gives the same byte, and
    // vectorises.
    return (uint32_t)(int32_t)((value > 0.0f ? std::min(value, 1.0f) : 0.0f) * 255.0f + 0.5f);
}

#define SOFT9_SHARED_INLINE __attribute__((always_inline)) inline

// Fog over the colour's lanes: each pixel's fog factor mixes its colour with the fog colour.
static SOFT9_SHARED_INLINE void Soft9FogLanes(const CDraw& draw, const CPixels& px,
                                              Soft9Lanes& color) {
    const float* fog = px.attr[draw.layout.fog];
    for (uint32_t c = 0; c < 3; ++c)
        for (uint32_t l = 0; l < SOFT9_LANES; ++l) {
            float f = std::clamp(fog[l], 0.0f, 1.0f);
            color.c[c][l] = f * color.c[c][l] + (1.0f - f) * draw.fogColor[c];
        }
}

// The draw's blend of the clamped colour `src` over the target's 32-bit values `old` (with
// `opaque`, an X8R8G8B8 target whose alpha reads as 1) into `out`; without blending, `src`.
static SOFT9_SHARED_INLINE void Soft9BlendLanes(const CDraw& draw, bool opaque, const uint32_t* old,
                                                const Soft9Lanes& src, Soft9Lanes& out) {
    if (draw.blend) {
        Soft9Lanes dest;
        // The byte table's values, i / 255 correctly rounded, worked out so they vectorise.
        for (uint32_t l = 0; l < SOFT9_LANES; ++l) {
            dest.c[0][l] = (float)(int32_t)((old[l] >> 16) & 0xFF) / 255.0f;
            dest.c[1][l] = (float)(int32_t)((old[l] >> 8) & 0xFF) / 255.0f;
            dest.c[2][l] = (float)(int32_t)(old[l] & 0xFF) / 255.0f;
            dest.c[3][l] = opaque ? 1.0f : (float)(int32_t)(old[l] >> 24) / 255.0f;
        }
        for (uint32_t c = 0; c < 4; ++c) {
            float sf[SOFT9_LANES], df[SOFT9_LANES];
            Soft9BlendFactorLanes(draw.srcBlend, c, src, dest, sf);
            Soft9BlendFactorLanes(draw.destBlend, c, src, dest, df);
            const float* a = src.c[c];
            const float* b = dest.c[c];
            float* o = out.c[c];
            switch (draw.blendOp) {
                case D3DBLENDOP_SUBTRACT:
                    for (uint32_t l = 0; l < SOFT9_LANES; ++l)
                        o[l] = a[l] * sf[l] - b[l] * df[l];
                    break;
                case D3DBLENDOP_REVSUBTRACT:
                    for (uint32_t l = 0; l < SOFT9_LANES; ++l)
                        o[l] = b[l] * df[l] - a[l] * sf[l];
                    break;
                case D3DBLENDOP_MIN:
                    for (uint32_t l = 0; l < SOFT9_LANES; ++l)
                        o[l] = std::min(a[l], b[l]);
                    break;
                case D3DBLENDOP_MAX:
                    for (uint32_t l = 0; l < SOFT9_LANES; ++l)
                        o[l] = std::max(a[l], b[l]);
                    break;
                default:
                    for (uint32_t l = 0; l < SOFT9_LANES; ++l)
                        o[l] = a[l] * sf[l] + b[l] * df[l];
                    break;
            }
        }
    } else {
        out = src;
    }
}

// The pixel stage over the lanes of pixels: depth and stencil, shading, alpha test, fog,
// blending and the colour write mask.
static void Soft9ShadeGeneral(const CDraw& draw, CPixels& px) {
    CSoft9Surface* depth = draw.depth;
    uint32_t stored[SOFT9_LANES] = {}, zq[SOFT9_LANES] = {};
    bool d16 = depth && depth->m_format == D3DFMT_D16;
    // A whole span of a row on a 32-bit depth surface is read (and written) at once.
    uint8_t* depthSpan = nullptr;
    if (depth && !d16 && px.mask == 0xFF && px.row && px.x[0] >= 0 &&
        px.x[0] + (int32_t)SOFT9_LANES <= (int32_t)depth->m_width)
        depthSpan = depth->m_bits.data() + (size_t)px.y[0] * depth->m_pitch + (size_t)px.x[0] * 4;
    if (depthSpan) {
        memcpy(stored, depthSpan, sizeof(stored));
        for (uint32_t l = 0; l < SOFT9_LANES; ++l) {
            float z = std::clamp(px.z[l] + draw.depthBias, 0.0f, 1.0f);
            zq[l] = (uint32_t)(z * 16777215.0f + 0.5f);
        }
    } else if (depth) {
        float scale = d16 ? 65535.0f : 16777215.0f;
        for (uint32_t l = 0; l < SOFT9_LANES; ++l) {
            if (!(px.mask & (1u << l)))
                continue;
            float z = std::clamp(px.z[l] + draw.depthBias, 0.0f, 1.0f);
            zq[l] = (uint32_t)(z * scale + 0.5f);
            const uint8_t* at = depth->m_bits.data() + (size_t)px.y[l] * depth->m_pitch;
            if (d16) {
                uint16_t value;
                memcpy(&value, at + (size_t)px.x[l] * 2, 2);
                stored[l] = value;
            } else {
                memcpy(&stored[l], at + (size_t)px.x[l] * 4, 4);
            }
        }
    }
    auto storedDepth = [&](uint32_t l) { return d16 ? stored[l] : stored[l] >> 8; };
    // Without stencil a failed depth test has no effect: such pixels are not shaded.
    if (draw.depthTest && !draw.stencil) {
        uint32_t depths[SOFT9_LANES];
        for (uint32_t l = 0; l < SOFT9_LANES; ++l)
            depths[l] = d16 ? stored[l] : stored[l] >> 8;
        px.mask &= Soft9CompareLanes(draw.depthFunc, zq, depths);
        if (!px.mask)
            return;
    }

    // Shading.
    Soft9Lanes color, diffuse;
    for (uint32_t c = 0; c < 4; ++c)
        memcpy(diffuse.c[c], px.attr[draw.layout.diffuse + c], sizeof(diffuse.c[c]));
    Soft9Lanes coords[8];
    for (uint32_t set = 0; set < 8; ++set) {
        int32_t at = draw.layout.tex[set];
        if (at < 0)
            continue;
        for (uint32_t c = 0; c < 4; ++c)
            memcpy(coords[set].c[c], px.attr[at + c], sizeof(coords[set].c[c]));
    }
    if (draw.pixelProgram) {
        Soft9Lanes colors[2], texels[4];
        colors[0] = diffuse;
        for (uint32_t c = 0; c < 4; ++c)
            memcpy(colors[1].c[c], px.attr[draw.layout.specular + c], sizeof(colors[1].c[c]));
        for (uint32_t t = 0; t < 4; ++t) {
            if (!(draw.texMask & (1u << t)))
                continue;
            const Soft9Lanes& set = coords[t];
            float u[SOFT9_LANES], v[SOFT9_LANES];
            for (uint32_t l = 0; l < SOFT9_LANES; ++l) {
                float w = draw.projected[t] && set.c[3][l] != 0.0f ? set.c[3][l] : 1.0f;
                u[l] = set.c[0][l] / w;
                v[l] = set.c[1][l] / w;
            }
            Soft9SampleLanes(draw.samplers[t], u, v, set.c[2], px.grad[t], px.mask, &texels[t]);
        }
        // Only the sets a texture instruction names are read, and those the layout holds.
        CDrawSampler sampler(draw, px, coords);
        uint32_t projected = 0;
        for (uint32_t t = 0; t < 4; ++t)
            projected |= draw.projected[t] ? 1u << t : 0u;
        px.mask &= ~Soft9RunPixelProgram(*draw.pixelProgram, colors, coords, texels,
                                         draw.psConstants, {sampler, draw.bump, projected}, &color);
        if (!px.mask)
            return;
    } else {
        CDrawSampler sampler(draw, px, coords);
        Soft9RunCascade(*draw.cascade, diffuse, coords, draw.textureFactor, sampler, &color);
    }

    if (draw.alphaTest) {
        uint32_t alpha[SOFT9_LANES], reference[SOFT9_LANES];
        for (uint32_t l = 0; l < SOFT9_LANES; ++l) {
            alpha[l] = Soft9Unorm8(color.c[3][l]);
            reference[l] = draw.alphaRef;
        }
        px.mask &= Soft9CompareLanes(draw.alphaFunc, alpha, reference);
    }

    // Stencil and depth, after the alpha test. Without stencil the lanes left passed the depth
    // test.
    if (depthSpan && !draw.stencil && draw.depthWrite && px.mask == 0xFF) {
        uint32_t values[SOFT9_LANES];
        for (uint32_t l = 0; l < SOFT9_LANES; ++l)
            values[l] = zq[l] << 8 | (stored[l] & 0xFF);
        memcpy(depthSpan, values, sizeof(values));
    } else if (depth && (draw.stencil || draw.depthWrite)) {
        for (uint32_t l = 0; l < SOFT9_LANES; ++l) {
            if (!(px.mask & (1u << l)))
                continue;
            uint32_t value = stored[l];
            bool pass = true;
            if (draw.stencil) {
                uint32_t stencil = value & 0xFF;
                uint32_t op;
                if (!Soft9Compare(draw.stencilFunc, draw.stencilRef & draw.stencilMask,
                                  stencil & draw.stencilMask)) {
                    op = draw.stencilFail;
                    pass = false;
                } else if (draw.depthTest && !Soft9Compare(draw.depthFunc, zq[l], storedDepth(l))) {
                    op = draw.stencilDepthFail;
                    pass = false;
                } else {
                    op = draw.stencilPass;
                }
                uint32_t next = Soft9StencilOp(op, stencil, draw.stencilRef);
                value = (value & ~draw.stencilWriteMask) | (next & draw.stencilWriteMask);
            }
            if (pass && draw.depthWrite)
                value = d16 ? zq[l] : (zq[l] << 8 | (value & 0xFF));
            uint8_t* at = depth->m_bits.data() + (size_t)px.y[l] * depth->m_pitch;
            if (d16) {
                uint16_t narrow = (uint16_t)value;
                memcpy(at + (size_t)px.x[l] * 2, &narrow, 2);
            } else {
                memcpy(at + (size_t)px.x[l] * 4, &value, 4);
            }
            if (!pass)
                px.mask &= ~(1u << l);
        }
    }
    if (!px.mask || !draw.writeMask)
        return;

    if (draw.fog)
        Soft9FogLanes(draw, px, color);

    // The colour write: what lies in the target under the drawn lanes, the blend over all the
    // lanes with its choices made outside the loops, then the drawn lanes' writes.
    CSoft9Surface* target = draw.target;
    uint32_t format = target->m_format;
    uint32_t bytes = Soft9FormatBytes(format);
    bool argb32 = format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8;
    uint8_t* at[SOFT9_LANES] = {};
    uint32_t old[SOFT9_LANES] = {};
    const bool reads = draw.blend || draw.writeMask != 0xF;
    // A whole span of a row on a 32-bit target is read and written at once.
    const bool span = argb32 && px.mask == 0xFF && px.row && px.x[0] >= 0 &&
                      px.x[0] + (int32_t)SOFT9_LANES <= (int32_t)target->m_width;
    if (span) {
        at[0] = target->m_bits.data() + (size_t)px.y[0] * target->m_pitch + (size_t)px.x[0] * 4;
        if (reads)
            memcpy(old, at[0], sizeof(old));
    } else {
        for (uint32_t l = 0; l < SOFT9_LANES; ++l) {
            if (!(px.mask & (1u << l)))
                continue;
            at[l] =
                target->m_bits.data() + (size_t)px.y[l] * target->m_pitch + (size_t)px.x[l] * bytes;
            if (reads) {
                if (argb32)
                    memcpy(&old[l], at[l], 4);
                else
                    old[l] = Soft9UnpackColor(format, at[l]);
            }
        }
    }
    Soft9Lanes src, out;
    for (uint32_t c = 0; c < 4; ++c)
        for (uint32_t l = 0; l < SOFT9_LANES; ++l)
            src.c[c][l] = std::clamp(color.c[c][l], 0.0f, 1.0f);
    Soft9BlendLanes(draw, format == D3DFMT_X8R8G8B8, old, src, out);
    const uint32_t keep =
        (draw.writeMask & 1 ? 0 : 0x00FF0000u) | (draw.writeMask & 2 ? 0 : 0x0000FF00u) |
        (draw.writeMask & 4 ? 0 : 0x000000FFu) | (draw.writeMask & 8 ? 0 : 0xFF000000u);
    // Every lane is packed (those not drawn hold values that convert to some byte), then the
    // drawn lanes are written. The X of X8R8G8B8 is written as opaque.
    const bool opaque = format == D3DFMT_X8R8G8B8;
    uint32_t packed[SOFT9_LANES];
#if defined(__SSE2__)
    // Soft9Unorm8 four lanes at a time: max with 0 first turns no number into 0 as its
    // comparison does, then the same clamp, scale, rounding and conversion.
    for (uint32_t half = 0; half < SOFT9_LANES; half += 4) {
        auto unorm8 = [&](uint32_t c) {
            __m128 value = _mm_max_ps(_mm_loadu_ps(out.c[c] + half), _mm_setzero_ps());
            value = _mm_min_ps(value, _mm_set1_ps(1.0f));
            return _mm_cvttps_epi32(
                _mm_add_ps(_mm_mul_ps(value, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f)));
        };
        __m128i alpha = opaque ? _mm_set1_epi32(0xFF) : unorm8(3);
        __m128i argb =
            _mm_or_si128(_mm_or_si128(_mm_slli_epi32(alpha, 24), _mm_slli_epi32(unorm8(0), 16)),
                         _mm_or_si128(_mm_slli_epi32(unorm8(1), 8), unorm8(2)));
        __m128i kept = _mm_set1_epi32((int32_t)keep);
        __m128i previous = _mm_loadu_si128((const __m128i*)(old + half));
        _mm_storeu_si128((__m128i*)(packed + half),
                         _mm_or_si128(_mm_andnot_si128(kept, argb), _mm_and_si128(previous, kept)));
    }
#else
    for (uint32_t l = 0; l < SOFT9_LANES; ++l) {
        uint32_t argb = (opaque ? 0xFFu : Soft9Unorm8(out.c[3][l])) << 24 |
                        Soft9Unorm8(out.c[0][l]) << 16 | Soft9Unorm8(out.c[1][l]) << 8 |
                        Soft9Unorm8(out.c[2][l]);
        packed[l] = (argb & ~keep) | (old[l] & keep);
    }
#endif
    if (span) {
        memcpy(at[0], packed, sizeof(packed));
        return;
    }
    for (uint32_t l = 0; l < SOFT9_LANES; ++l) {
        if (!(px.mask & (1u << l)))
            continue;
        if (argb32)
            memcpy(at[l], &packed[l], 4);
        else
            Soft9PackColor(format, packed[l], at[l]);
    }
}

#if defined(__SSE2__)
// The fast path's test and write of a 32-bit depth buffer (24 bits of depth over 8 of
// stencil), four lanes at a time.
void ISoft9Raster::Soft9FastDepth32(const CDraw& draw, CPixels& px) {
    CSoft9Surface* depth = draw.depth;
    for (uint32_t half = 0; half < SOFT9_LANES; half += 4) {
        uint32_t mask = (px.mask >> half) & 0xF;
        if (!mask)
            continue;
        uint8_t* at[4] = {};
        __m128i old;
        bool row = Soft9RowInside(px, half, depth);
        if (row) {
            at[0] =
                depth->m_bits.data() + (size_t)px.y[half] * depth->m_pitch + (size_t)px.x[half] * 4;
            old = _mm_loadu_si128((const __m128i*)at[0]);
        } else {
            alignas(16) uint32_t stored[4] = {};
            for (uint32_t l = 0; l < 4; ++l)
                if (mask & (1u << l)) {
                    at[l] = depth->m_bits.data() + (size_t)px.y[half + l] * depth->m_pitch +
                            (size_t)px.x[half + l] * 4;
                    memcpy(&stored[l], at[l], 4);
                }
            old = _mm_load_si128((const __m128i*)stored);
        }
        __m128i next;
        mask &= ISoft9Lanes4::Soft9DepthLanes<CLanes4>(draw, _mm_loadu_ps(px.z + half), old, &next);
        px.mask = (px.mask & ~(0xFu << half)) | mask << half;
        if (!draw.depthWrite || !mask)
            continue;
        Soft9WriteLanes(at, row, mask, old, next);
    }
}

namespace {

// The fast path's texel, modulate, blend and write of the lanes from the level's 32-bit texels,
// four lanes at a time, one channel a register.
template <bool TBlend>
void Soft9FastColor(const CDraw& draw, CPixels& px) {
    const Soft9TexLevel& level = draw.fastLevel;
    int32_t width = (int32_t)level.width, height = (int32_t)level.height;
    bool linear = draw.fastFilter == D3DTEXF_LINEAR;
    const uint32_t* bits = level.argb;
    uint32_t alphaOr = level.alphaOr;
    CSoft9Surface* target = draw.target;
    bool opaque = target->m_format == D3DFMT_X8R8G8B8;
    for (uint32_t half = 0; half < SOFT9_LANES; half += 4) {
        uint32_t mask = (px.mask >> half) & 0xF;
        if (!mask)
            continue;
        ISoft9Lanes4::CTexelPosition<CLanes4> position = ISoft9Lanes4::Soft9TexelPosition<CLanes4>(
            draw, px.attr[draw.fastCoords] + half, px.attr[draw.fastCoords + 1] + half);
        alignas(16) int32_t left[4], top[4];
        _mm_store_si128((__m128i*)left, position.left);
        _mm_store_si128((__m128i*)top, position.top);
        __m128 texel[4];
        if (!linear) {
            alignas(16) uint32_t argb[4];
            for (uint32_t l = 0; l < 4; ++l) {
                int32_t tx = Soft9Address(left[l], width, draw.fastAddressU);
                int32_t ty = Soft9Address(top[l], height, draw.fastAddressV);
                argb[l] = bits[(size_t)ty * level.width + (size_t)tx] | alphaOr;
            }
            __m128i texels = _mm_load_si128((const __m128i*)argb);
            for (uint32_t c = 0; c < 4; ++c)
                texel[c] =
                    ISoft9Lanes4::Soft9UnormChannel<CLanes4>(texels, c == 3 ? 24 : 16 - 8 * (int)c);
        } else {
            uint32_t corner[4][4];
            for (uint32_t l = 0; l < 4; ++l) {
                int32_t x0 = Soft9Address(left[l], width, draw.fastAddressU);
                int32_t x1 = Soft9Address(left[l] + 1, width, draw.fastAddressU);
                size_t row0 = (size_t)Soft9Address(top[l], height, draw.fastAddressV) * level.width;
                size_t row1 =
                    (size_t)Soft9Address(top[l] + 1, height, draw.fastAddressV) * level.width;
                corner[0][l] = bits[row0 + (size_t)x0] | alphaOr;
                corner[1][l] = bits[row0 + (size_t)x1] | alphaOr;
                corner[2][l] = bits[row1 + (size_t)x0] | alphaOr;
                corner[3][l] = bits[row1 + (size_t)x1] | alphaOr;
            }
            // Built in registers: four narrow stores read back as one wide load would stall.
            auto gather = [](const uint32_t* c) {
                return _mm_set_epi32((int32_t)c[3], (int32_t)c[2], (int32_t)c[1], (int32_t)c[0]);
            };
            __m128i c00 = gather(corner[0]), c10 = gather(corner[1]);
            __m128i c01 = gather(corner[2]), c11 = gather(corner[3]);
            for (uint32_t c = 0; c < 4; ++c) {
                int shift = c == 3 ? 24 : 16 - 8 * (int)c;
                texel[c] = ISoft9Lanes4::Soft9Bilinear<CLanes4>(
                    ISoft9Lanes4::Soft9UnormChannel<CLanes4>(c00, shift),
                    ISoft9Lanes4::Soft9UnormChannel<CLanes4>(c10, shift),
                    ISoft9Lanes4::Soft9UnormChannel<CLanes4>(c01, shift),
                    ISoft9Lanes4::Soft9UnormChannel<CLanes4>(c11, shift), position.ax, position.ay);
            }
        }
        uint8_t* at[4] = {};
        bool row = Soft9RowInside(px, half, target);
        alignas(16) uint32_t old[4];
        __m128i olds = Soft9GatherTarget<TBlend>(px, half, mask, target, at, row, old);
        __m128i argb = ISoft9Lanes4::Soft9ModulateChannels<CLanes4, TBlend>(draw, px, half, texel,
                                                                            olds, opaque, &mask);
        Soft9WriteLanes(at, row, mask, olds, argb);
    }
}

#if defined(SOFT9_AVX2)
// Soft9Address of eight lanes for a wrap of a power of two or a clamp.
__attribute__((target("avx2"), always_inline)) inline __m256i Soft9Address8(__m256i i, int32_t size,
                                                                            uint32_t mode) {
    if (mode == D3DTADDRESS_WRAP)
        return _mm256_and_si256(i, _mm256_set1_epi32(size - 1));
    return _mm256_min_epi32(_mm256_max_epi32(i, _mm256_setzero_si256()),
                            _mm256_set1_epi32(size - 1));
}

// The addresses of eight lanes' unit texels (numbers below 2^27) into out (32-byte aligned).
__attribute__((target("avx2"), always_inline)) inline void Soft9TexelAddresses8(const float* texels,
                                                                                __m256i number,
                                                                                const float** out) {
    const __m256i base = _mm256_set1_epi64x((int64_t)(uintptr_t)texels);
    __m256i low = _mm256_cvtepi32_epi64(_mm256_castsi256_si128(number));
    __m256i high = _mm256_cvtepi32_epi64(_mm256_extracti128_si256(number, 1));
    _mm256_store_si256((__m256i*)out, _mm256_add_epi64(base, _mm256_slli_epi64(low, 4)));
    _mm256_store_si256((__m256i*)(out + 4), _mm256_add_epi64(base, _mm256_slli_epi64(high, 4)));
}

// The unit texels at eight lanes' addresses, one channel a register: lanes k and k + 4 are
// loaded together and the four pairs transposed.
__attribute__((target("avx2"), always_inline)) inline void Soft9Channels8(const float* const* at,
                                                                          __m256* channel) {
    __m256 t[4];
    for (uint32_t k = 0; k < 4; ++k)
        t[k] = _mm256_loadu2_m128(at[k + 4], at[k]);
    __m256 rg0 = _mm256_unpacklo_ps(t[0], t[1]), ba0 = _mm256_unpackhi_ps(t[0], t[1]);
    __m256 rg1 = _mm256_unpacklo_ps(t[2], t[3]), ba1 = _mm256_unpackhi_ps(t[2], t[3]);
    channel[0] = _mm256_shuffle_ps(rg0, rg1, _MM_SHUFFLE(1, 0, 1, 0));
    channel[1] = _mm256_shuffle_ps(rg0, rg1, _MM_SHUFFLE(3, 2, 3, 2));
    channel[2] = _mm256_shuffle_ps(ba0, ba1, _MM_SHUFFLE(1, 0, 1, 0));
    channel[3] = _mm256_shuffle_ps(ba0, ba1, _MM_SHUFFLE(3, 2, 3, 2));
}

// The fast path over a whole span of eight pixels of a row on the target, for texels kept as
// unit floats whose addressing has a vector form: all eight at once, one channel a register.
template <bool TBlend>
__attribute__((target("avx2"))) void Soft9FastColorSpan(const CDraw& draw, CPixels& px) {
    const Soft9TexLevel& level = draw.fastLevel;
    int32_t width = (int32_t)level.width, height = (int32_t)level.height;
    const float* texels = draw.fastUnit;
    CSoft9Surface* target = draw.target;
    bool opaque = target->m_format == D3DFMT_X8R8G8B8;
    ISoft9Lanes8::CTexelPosition<CLanes8> position = ISoft9Lanes8::Soft9TexelPosition<CLanes8>(
        draw, px.attr[draw.fastCoords], px.attr[draw.fastCoords + 1]);
    __m256i left = position.left, top = position.top;
    __m256i next = _mm256_set1_epi32(1);
    __m256i x0 = Soft9Address8(left, width, draw.fastAddressU);
    __m256i x1 = Soft9Address8(_mm256_add_epi32(left, next), width, draw.fastAddressU);
    __m256i row0 =
        _mm256_mullo_epi32(Soft9Address8(top, height, draw.fastAddressV), _mm256_set1_epi32(width));
    __m256i row1 =
        _mm256_mullo_epi32(Soft9Address8(_mm256_add_epi32(top, next), height, draw.fastAddressV),
                           _mm256_set1_epi32(width));
    // The corners' addresses, worked out as vectors: texel numbers widened and scaled to bytes.
    alignas(32) const float* corner[4][8];
    Soft9TexelAddresses8(texels, _mm256_add_epi32(row0, x0), corner[0]);
    Soft9TexelAddresses8(texels, _mm256_add_epi32(row0, x1), corner[1]);
    Soft9TexelAddresses8(texels, _mm256_add_epi32(row1, x0), corner[2]);
    Soft9TexelAddresses8(texels, _mm256_add_epi32(row1, x1), corner[3]);
    // Every lane is read: the addressing keeps even the lanes off the triangle on the texture.
    __m256 texel[4];
    if (draw.fastFilter != D3DTEXF_LINEAR) {
        Soft9Channels8(corner[0], texel);
    } else {
        __m256 t00[4], t10[4], t01[4], t11[4];
        Soft9Channels8(corner[0], t00);
        Soft9Channels8(corner[1], t10);
        Soft9Channels8(corner[2], t01);
        Soft9Channels8(corner[3], t11);
        for (uint32_t c = 0; c < 4; ++c)
            texel[c] = ISoft9Lanes8::Soft9Bilinear<CLanes8>(t00[c], t10[c], t01[c], t11[c],
                                                            position.ax, position.ay);
    }
    uint8_t* at = target->m_bits.data() + (size_t)px.y[0] * target->m_pitch + (size_t)px.x[0] * 4;
    __m256i old = _mm256_loadu_si256((const __m256i*)at);
    uint32_t mask = px.mask;
    __m256i argb = ISoft9Lanes8::Soft9ModulateChannels<CLanes8, TBlend>(draw, px, 0, texel, old,
                                                                        opaque, &mask);
    _mm256_storeu_si256((__m256i*)at, CLanes8::Select(CLanes8::Lanes(mask), argb, old));
}

// The 256-bit fast path over unit texels: the span at once when most of its pixels are drawn,
// else two pixels a register (cheaper for a run with few of them, the edge of a small triangle).
template <bool TBlend>
__attribute__((target("avx2"))) void Soft9FastColorUnitWide(const CDraw& draw, CPixels& px) {
    if (draw.fastConstants)
        Soft9FastConstants(draw, px);
    if (draw.fastSpan && px.row && px.x[0] >= 0 && px.x[0] + 8 <= (int32_t)draw.target->m_width &&
        __builtin_popcount(px.mask) > 4) {
        Soft9FastColorSpan<TBlend>(draw, px);
        return;
    }
    ISoft9Lanes8::Soft9FastColorPixels<CLanes8, TBlend>(draw, px);
}
#endif

}   // namespace
#endif

// The fast path: one stage of a 32-bit texture level with one filter, the texel times the
// diffuse colour, the texture factor or 1, depth with any function, the alpha test without a
// depth write, alpha blending off or SRCALPHA / INVSRCALPHA, a 32-bit target. The arithmetic is
// the general path's, step for step, so the two give the same pixels.
template <bool TDepth, bool TBlend>
static void Soft9ShadeFast(const CDraw& draw, CPixels& px) {
    CSoft9Surface* depth = draw.depth;
    bool d16 = TDepth && depth->m_format == D3DFMT_D16;
#if defined(__SSE2__)
    if (TDepth && !d16) {
        Soft9FastDepth32(draw, px);
        if (!px.mask)
            return;
    } else if (TDepth) {
#else
    if (TDepth) {
#endif
        float scale = d16 ? 65535.0f : 16777215.0f;
        for (uint32_t l = 0; l < SOFT9_LANES; ++l) {
            if (!(px.mask & (1u << l)))
                continue;
            float z = std::clamp(px.z[l] + draw.depthBias, 0.0f, 1.0f);
            uint32_t zq = (uint32_t)(z * scale + 0.5f);
            uint8_t* at = depth->m_bits.data() + (size_t)px.y[l] * depth->m_pitch;
            uint32_t value;
            if (d16) {
                uint16_t narrow;
                memcpy(&narrow, at + (size_t)px.x[l] * 2, 2);
                value = narrow;
            } else {
                memcpy(&value, at + (size_t)px.x[l] * 4, 4);
            }
            if (!Soft9Compare(draw.depthFunc, zq, d16 ? value : value >> 8)) {
                px.mask &= ~(1u << l);
                continue;
            }
            if (!draw.depthWrite)
                continue;
            if (d16) {
                uint16_t narrow = (uint16_t)zq;
                memcpy(at + (size_t)px.x[l] * 2, &narrow, 2);
            } else {
                value = zq << 8 | (value & 0xFF);
                memcpy(at + (size_t)px.x[l] * 4, &value, 4);
            }
        }
        if (!px.mask)
            return;
    }
#if defined(SOFT9_AVX2)
    if (draw.fastUnit && draw.wide) {
        Soft9FastColorUnitWide<TBlend>(draw, px);   // which fills the constant lanes itself
        return;
    }
#endif
    if (draw.fastConstants)
        Soft9FastConstants(draw, px);
#if defined(__SSE2__)
    if (draw.fastUnit)
        ISoft9Lanes4::Soft9FastColorPixels<CLanes4, TBlend>(draw, px);
    else
        Soft9FastColor<TBlend>(draw, px);
#else
    // The texels, lane by lane: coordinates, addresses, then the four corners' channels.
    const Soft9TexLevel& level = draw.fastLevel;
    int32_t width = (int32_t)level.width, height = (int32_t)level.height;
    const float* u = px.attr[draw.fastCoords];
    const float* v = px.attr[draw.fastCoords + 1];
    float texel[4][SOFT9_LANES];
    bool linear = draw.fastFilter == D3DTEXF_LINEAR;
    float ax[SOFT9_LANES], ay[SOFT9_LANES];
    int32_t left[SOFT9_LANES], top[SOFT9_LANES];
    for (uint32_t l = 0; l < SOFT9_LANES; ++l) {
        float x = u[l] * (float)width, y = v[l] * (float)height;
        if (!std::isfinite(x) || !std::isfinite(y))
            x = y = 0.0f;
        x = std::clamp(x, -1.0e8f, 1.0e8f);
        y = std::clamp(y, -1.0e8f, 1.0e8f);
        if (linear) {
            x -= 0.5f;
            y -= 0.5f;
        }
        float fx = Soft9Floor(x), fy = Soft9Floor(y);
        ax[l] = x - fx;
        ay[l] = y - fy;
        left[l] = (int32_t)fx;
        top[l] = (int32_t)fy;
    }
    const uint32_t* bits = level.argb;
    uint32_t alphaOr = level.alphaOr;
    if (!linear) {
        for (uint32_t l = 0; l < SOFT9_LANES; ++l) {
            int32_t x = Soft9Address(left[l], width, draw.fastAddressU);
            int32_t y = Soft9Address(top[l], height, draw.fastAddressV);
            uint32_t argb = bits[(size_t)y * level.width + (size_t)x] | alphaOr;
            texel[0][l] = s_soft9Unorm8[(argb >> 16) & 0xFF];
            texel[1][l] = s_soft9Unorm8[(argb >> 8) & 0xFF];
            texel[2][l] = s_soft9Unorm8[argb & 0xFF];
            texel[3][l] = s_soft9Unorm8[argb >> 24];
        }
    } else {
        uint32_t corner[4][SOFT9_LANES];
        for (uint32_t l = 0; l < SOFT9_LANES; ++l) {
            int32_t x0 = Soft9Address(left[l], width, draw.fastAddressU);
            int32_t x1 = Soft9Address(left[l] + 1, width, draw.fastAddressU);
            size_t row0 = (size_t)Soft9Address(top[l], height, draw.fastAddressV) * level.width;
            size_t row1 = (size_t)Soft9Address(top[l] + 1, height, draw.fastAddressV) * level.width;
            corner[0][l] = bits[row0 + (size_t)x0] | alphaOr;
            corner[1][l] = bits[row0 + (size_t)x1] | alphaOr;
            corner[2][l] = bits[row1 + (size_t)x0] | alphaOr;
            corner[3][l] = bits[row1 + (size_t)x1] | alphaOr;
        }
        for (uint32_t c = 0; c < 4; ++c) {
            uint32_t shift = c == 3 ? 24 : 16 - 8 * c;
            for (uint32_t l = 0; l < SOFT9_LANES; ++l) {
                float t00 = s_soft9Unorm8[(corner[0][l] >> shift) & 0xFF];
                float t10 = s_soft9Unorm8[(corner[1][l] >> shift) & 0xFF];
                float t01 = s_soft9Unorm8[(corner[2][l] >> shift) & 0xFF];
                float t11 = s_soft9Unorm8[(corner[3][l] >> shift) & 0xFF];
                float upper = t00 + (t10 - t00) * ax[l];
                float lower = t01 + (t11 - t01) * ax[l];
                texel[c][l] = upper + (lower - upper) * ay[l];
            }
        }
    }
    float src[4][SOFT9_LANES];
    for (uint32_t c = 0; c < 3; ++c)
        for (uint32_t l = 0; l < SOFT9_LANES; ++l)
            src[c][l] = std::clamp(texel[c][l] * px.attr[draw.fastColor[c]][l], 0.0f, 1.0f);
    const float* diffuseAlpha = px.attr[draw.fastColor[3]];
    for (uint32_t l = 0; l < SOFT9_LANES; ++l) {
        float alpha = draw.fastAlpha == 0   ? texel[3][l] * diffuseAlpha[l]
                      : draw.fastAlpha == 1 ? texel[3][l]
                                            : diffuseAlpha[l];
        src[3][l] = std::clamp(alpha, 0.0f, 1.0f);
    }
    CSoft9Surface* target = draw.target;
    bool opaque = target->m_format == D3DFMT_X8R8G8B8;
    for (uint32_t l = 0; l < SOFT9_LANES; ++l) {
        if (!(px.mask & (1u << l)))
            continue;
        uint8_t* at =
            target->m_bits.data() + (size_t)px.y[l] * target->m_pitch + (size_t)px.x[l] * 4;
        float out[4];
        if (TBlend) {
            uint32_t old;
            memcpy(&old, at, 4);
            float dest[4] = {s_soft9Unorm8[(old >> 16) & 0xFF], s_soft9Unorm8[(old >> 8) & 0xFF],
                             s_soft9Unorm8[old & 0xFF], opaque ? 1.0f : s_soft9Unorm8[old >> 24]};
            for (uint32_t c = 0; c < 4; ++c) {
                float s = src[c][l] * src[3][l];
                float d = dest[c] * (1.0f - src[3][l]);
                out[c] = s + d;
            }
        } else {
            for (uint32_t c = 0; c < 4; ++c)
                out[c] = src[c][l];
        }
        uint32_t argb = (opaque ? 0xFFu : Soft9Unorm8(out[3])) << 24 | Soft9Unorm8(out[0]) << 16 |
                        Soft9Unorm8(out[1]) << 8 | Soft9Unorm8(out[2]);
        memcpy(at, &argb, 4);
    }
#endif
}

// Texels of a level the fast path takes as unit floats: four times the bytes (1 MB at most a
// level, kept while the texture lives), so only small levels are expanded; larger ones
// convert their texels as they are read.
constexpr size_t SOFT9_UNIT_TEXELS = 256 * 256;

// The unit floats of a 2-D texture's level, brought up to date; null when the level is too
// large or is a render target (whose bits queued draws may still change).
static const float* Soft9UnitTexels(IDirect3DBaseTexture9* texture, uint32_t level,
                                    const Soft9TexLevel& texels) {
    auto* flat = dynamic_cast<CSoft9Texture*>(texture);
    if (!flat || level >= flat->m_surfaces.size())
        return nullptr;
    CSoft9Surface& surface = *flat->m_surfaces[level];
    size_t count = (size_t)texels.width * texels.height;
    if (count > SOFT9_UNIT_TEXELS || (surface.m_usage & D3DUSAGE_RENDERTARGET) ||
        surface.m_width != texels.width || surface.m_height != texels.height)
        return nullptr;
    if (surface.m_unitVersion != surface.m_version) {
        surface.m_unitRgba.resize(count * 4);
        for (size_t i = 0; i < count; ++i) {
            uint32_t argb = texels.argb[i] | texels.alphaOr;
            float* out = &surface.m_unitRgba[i * 4];
            out[0] = s_soft9Unorm8[(argb >> 16) & 0xFF];
            out[1] = s_soft9Unorm8[(argb >> 8) & 0xFF];
            out[2] = s_soft9Unorm8[argb & 0xFF];
            out[3] = s_soft9Unorm8[argb >> 24];
        }
        surface.m_unitVersion = surface.m_version;
    }
    return surface.m_unitRgba.data();
}

// Whether the AVX2 stages run: the processor has them and tests have not switched them off.
static std::atomic<bool> s_soft9WideVectors{true};

void Soft9SetWideVectors(bool on) {
    s_soft9WideVectors = on;
}

bool ISoft9Raster::Soft9WideVectors() {
#if defined(SOFT9_AVX2)
    static const bool s_supported = __builtin_cpu_supports("avx2");
    return s_supported && s_soft9WideVectors;
#else
    return false;
#endif
}

bool Soft9WideSampling() {
    return Soft9WideVectors();
}

static const float s_soft9ZeroRow[SOFT9_LANES] = {};
static const Soft9Lanes s_soft9ZeroLanes = {};

// The fast path of a pixel program: a ps_1_x program of texture reads (not projected) and
// arithmetic, writing a 32-bit target with no stencil, alpha test or write mask, with or without
// a 32-bit depth test, fog and blending (the post-processing passes and the world's models).
// Its choices are made once for the draw; a texture whose level choice is the same at every
// pixel is sampled without gradients. Every value takes Soft9RunPixelProgram's and
// Soft9ShadeGeneral's float operations in their order, so the pixels are the general path's.
static SOFT9_SHARED_INLINE void Soft9ProgramPixels(const CDraw& draw, CPixels& px) {
    const Soft9Program& program = *draw.pixelProgram;
    const std::array<float, 4>* file = draw.programFile;
    Soft9Lanes regs[6];   // r0, r1, t0-t3
    for (uint32_t r = 0; r < 6; ++r)
        if (draw.programZeros & (1u << r))
            memcpy(&regs[r], &s_soft9ZeroLanes, sizeof(regs[r]));
    // A co-issued pair reads its sources before either writes.
    Soft9Lanes values[2];
    Soft9Lanes* pendingDest[2];
    uint8_t pendingMask[2];
    uint32_t pending = 0;
    auto flush = [&] {
        for (uint32_t i = 0; i < pending; ++i)
            for (uint32_t k = 0; k < 4; ++k)
                if (pendingMask[i] & (1u << k))
                    memcpy(pendingDest[i]->c[k], values[i].c[k], sizeof(values[i].c[k]));
        pending = 0;
    };
    const Soft9Instruction* code = program.code.data();
    const size_t count = program.code.size();
    for (size_t at = 0; at < count; ++at) {
        const Soft9Instruction& ins = code[at];
        if (!ins.coissue)
            flush();
        if (ins.opcode == 0)
            continue;
        if (ins.opcode == 66) {   // tex tN, never projected here
            const uint32_t n = ins.dest.index;
            const int32_t set = draw.layout.tex[n];
            if (draw.programLevels & (1u << n))
                Soft9SampleLanes(draw.samplers[n], px.attr[set], px.attr[set + 1], px.attr[set + 2],
                                 px.grad[n], px.mask, &regs[2 + n]);
            else
                Soft9SampleOneLevel(draw.samplers[n], px.attr[set], px.attr[set + 1], &regs[2 + n]);
            continue;
        }
        float scratch[3][4][SOFT9_LANES];
        const float* rows[3][4];
        for (uint32_t s = ins.sourceCount; s < 3; ++s)
            for (uint32_t k = 0; k < 4; ++k)
                rows[s][k] = s_soft9ZeroRow;
        for (uint32_t s = 0; s < ins.sourceCount; ++s) {
            const Soft9Operand& op = ins.source[s];
            // The colours v0, v1 are read where the pixels hold them.
            const int32_t input = op.file != SOFT9_FILE_INPUT ? -1
                                  : op.index                  ? draw.layout.specular
                                                              : draw.layout.diffuse;
            const Soft9Lanes* lanes =
                op.file == SOFT9_FILE_CONST || input >= 0
                    ? nullptr
                    : &regs[op.file == SOFT9_FILE_TEMP ? op.index : 2 + op.index];
            for (uint32_t k = 0; k < 4; ++k) {
                if (!((ins.opcode == 8 ? 7u : ins.dest.mask) & (1u << k)))
                    continue;   // a component the operation does not read
                const uint8_t c = op.swizzle[k];
                float* to = scratch[s][k];
                const float* from = input >= 0 ? px.attr[input + c] : lanes ? lanes->c[c] : nullptr;
                if (!from) {
                    const float value = Soft9Modify(file[op.index][c], op.modifier);
                    for (uint32_t l = 0; l < SOFT9_LANES; ++l)
                        to[l] = value;
                } else if (op.modifier) {
                    memcpy(to, from, sizeof(float) * SOFT9_LANES);
                    Soft9ModifyLanes(to, op.modifier);
                } else {
                    rows[s][k] = from;
                    continue;
                }
                rows[s][k] = to;
            }
        }
        Soft9Lanes& result = values[pending];
        const uint8_t mask = ins.dest.mask;
        for (uint32_t k = 0; k < 4; ++k)
            if (mask & (1u << k))
                Soft9PixelAluRow(ins, rows[0], rows[1], rows[2], k, result.c[k]);
        pendingDest[pending] =
            &regs[ins.dest.file == SOFT9_FILE_TEMP ? ins.dest.index : 2 + ins.dest.index];
        pendingMask[pending++] = mask;
        if (at + 1 == count || !code[at + 1].coissue)
            flush();
    }
    flush();

    // The result clamped as the interpreter returns it, then Soft9ShadeGeneral's fog, blend and
    // bytes.
    Soft9Lanes color;
    for (uint32_t k = 0; k < 4; ++k)
        for (uint32_t l = 0; l < SOFT9_LANES; ++l)
            color.c[k][l] = std::clamp(regs[0].c[k][l], 0.0f, 1.0f);
    if (draw.fog)
        Soft9FogLanes(draw, px, color);
    CSoft9Surface* target = draw.target;
    const bool opaque = target->m_format == D3DFMT_X8R8G8B8;
    const bool span = px.mask == 0xFF && px.row && px.x[0] >= 0 &&
                      px.x[0] + (int32_t)SOFT9_LANES <= (int32_t)target->m_width;
    uint8_t* at[SOFT9_LANES] = {};
    uint32_t old[SOFT9_LANES] = {};
    if (span) {
        at[0] = target->m_bits.data() + (size_t)px.y[0] * target->m_pitch + (size_t)px.x[0] * 4;
        if (draw.blend)
            memcpy(old, at[0], sizeof(old));
    } else {
        for (uint32_t l = 0; l < SOFT9_LANES; ++l)
            if (px.mask & (1u << l)) {
                at[l] =
                    target->m_bits.data() + (size_t)px.y[l] * target->m_pitch + (size_t)px.x[l] * 4;
                if (draw.blend)
                    memcpy(&old[l], at[l], 4);
            }
    }
    Soft9Lanes src, out;
    for (uint32_t k = 0; k < 4; ++k)
        for (uint32_t l = 0; l < SOFT9_LANES; ++l)
            src.c[k][l] = std::clamp(color.c[k][l], 0.0f, 1.0f);
    Soft9BlendLanes(draw, opaque, old, src, out);
    // The general path's conversion: a max with 0 that turns no number into 0, a min with 1,
    // the scale, rounding and a signed conversion.
    uint32_t bytes[4][SOFT9_LANES];
    for (uint32_t k = 0; k < 4; ++k)
        for (uint32_t l = 0; l < SOFT9_LANES; ++l) {
            float value = out.c[k][l] > 0.0f ? out.c[k][l] : 0.0f;
            value = value < 1.0f ? value : 1.0f;
            bytes[k][l] = (uint32_t)(int32_t)(value * 255.0f + 0.5f);
        }
    uint32_t packed[SOFT9_LANES];
    for (uint32_t l = 0; l < SOFT9_LANES; ++l)
        packed[l] = (opaque ? 0xFFu : bytes[3][l]) << 24 | bytes[0][l] << 16 | bytes[1][l] << 8 |
                    bytes[2][l];
    if (span) {
        memcpy(at[0], packed, sizeof(packed));
        return;
    }
    for (uint32_t l = 0; l < SOFT9_LANES; ++l)
        if (px.mask & (1u << l))
            memcpy(at[l], &packed[l], 4);
}

static void Soft9ShadeProgram(const CDraw& draw, CPixels& px) {
    Soft9ProgramPixels(draw, px);
}

// With a depth test first (the spans of a triangle test depth themselves, then take the above):
// with no alpha test and no texkill every lane that passes it is written, so its depth is
// written before the program runs.
static void Soft9ShadeProgramDepth(const CDraw& draw, CPixels& px) {
#if defined(__SSE2__)
    Soft9FastDepth32(draw, px);
    if (px.mask)
        Soft9ProgramPixels(draw, px);
#endif
}

#if defined(SOFT9_AVX2)
__attribute__((target("avx2"))) static void Soft9ShadeProgramWide(const CDraw& draw, CPixels& px) {
    Soft9ProgramPixels(draw, px);
}

__attribute__((target("avx2"))) static void Soft9ShadeProgramDepthWide(const CDraw& draw,
                                                                       CPixels& px) {
    Soft9FastDepth32(draw, px);
    if (px.mask)
        Soft9ProgramPixels(draw, px);
}
#endif

// Whether the program fast path is chosen where it may be (on by default).
static std::atomic<bool> s_soft9FastPrograms{true};

void Soft9SetFastPrograms(bool on) {
    s_soft9FastPrograms = on;
}

// Takes the program fast path for a draw it can draw; false leaves the draw as it was.
static bool Soft9ChooseProgram(CDraw& draw) {
    if (!s_soft9FastPrograms || !draw.pixelProgram || draw.stencil || draw.alphaTest ||
        draw.writeMask != 0xF ||
        (draw.target->m_format != D3DFMT_A8R8G8B8 && draw.target->m_format != D3DFMT_X8R8G8B8))
        return false;
#if !defined(__SSE2__)
    if (draw.depthTest)
        return false;
#endif
    if (draw.depthTest && draw.depth->m_format == D3DFMT_D16)
        return false;
    const Soft9Program& program = *draw.pixelProgram;
    uint64_t interpolated = draw.fog ? 1ull << draw.layout.fog : 0;
    uint32_t levels = 0;
    // The components of each register (r0, r1, t0-t3) written so far, and as they were before
    // the last instruction (what its co-issued partner reads); the registers with a component
    // read before it is written start at zero.
    uint8_t written[6] = {}, before[6] = {};
    uint8_t zeros = 0;
    bool pairOpen = false;   // the instruction before may take a co-issued partner
    for (const Soft9Instruction& ins : program.code) {
        if (ins.coissue && !pairOpen)
            return false;   // a partner of a texture read, or a chain of three
        pairOpen = false;
        const uint8_t* known = ins.coissue ? before : written;
        if (ins.opcode == 0)
            continue;
        if (ins.opcode == 66) {
            const uint32_t n = ins.dest.index;
            if (n >= 4 || ins.coissue || draw.projected[n] || draw.layout.tex[n] < 0)
                return false;
            interpolated |= 3ull << draw.layout.tex[n];
            // A level chosen pixel by pixel takes the coordinates' gradients.
            if (!Soft9SamplesOneLevel(draw.samplers[n])) {
                levels |= 1u << n;
                interpolated |= 4ull << draw.layout.tex[n];
            }
            memcpy(before, written, sizeof(before));
            written[2 + n] = 0xF;
            continue;
        }
        const bool arithmetic = ins.opcode == 1 || ins.opcode == 2 || ins.opcode == 3 ||
                                ins.opcode == 4 || ins.opcode == 5 || ins.opcode == 8 ||
                                ins.opcode == 18 || ins.opcode == 80;
        if (!arithmetic || ins.sourceCount > 3)
            return false;
        auto registerOf = [](const Soft9Operand& op) {
            if (op.file == SOFT9_FILE_TEMP && op.index < 2)
                return (int32_t)op.index;
            if (op.file == SOFT9_FILE_ADDR && op.index < 4)
                return 2 + (int32_t)op.index;
            return -1;
        };
        for (uint32_t s = 0; s < ins.sourceCount; ++s) {
            const Soft9Operand& op = ins.source[s];
            if (op.modifier > 6 || op.relative)
                return false;
            if (op.file == SOFT9_FILE_CONST) {
                if (op.index >= SOFT9_PS_CONSTANTS)
                    return false;
                continue;
            }
            if (op.file == SOFT9_FILE_INPUT) {
                if (op.index >= 2)
                    return false;
                interpolated |= 0xFull << (op.index ? draw.layout.specular : draw.layout.diffuse);
                continue;
            }
            const int32_t reg = registerOf(op);
            if (reg < 0)
                return false;
            // The components the operation reads: dp3 its first three, the others those of
            // the components it writes.
            uint32_t reads = 0;
            for (uint32_t k = 0; k < 4; ++k)
                if (ins.opcode == 8 ? k < 3 && ins.dest.mask : (ins.dest.mask >> k) & 1)
                    reads |= 1u << op.swizzle[k];
            if (reads & ~known[reg])
                zeros |= (uint8_t)(1u << reg);
        }
        const int32_t dest = registerOf(ins.dest);
        if (dest < 0)
            return false;
        if (!ins.coissue)
            memcpy(before, written, sizeof(before));
        written[dest] |= ins.dest.mask;
        pairOpen = !ins.coissue;
    }
    for (uint32_t r = 0; r < SOFT9_PS_CONSTANTS; ++r)
        draw.programFile[r] = draw.psConstants[r];
    for (const auto& literal : program.literals) {
        if (literal.first >= SOFT9_PS_CONSTANTS)
            return false;
        for (uint32_t c = 0; c < 4; ++c)
            draw.programFile[literal.first][c] = std::clamp(literal.second[c], -1.0f, 1.0f);
    }
    // The colour write reads every component of r0.
    draw.programZeros = (uint8_t)(zeros | (written[0] != 0xF ? 1u : 0u));
    draw.programLevels = (uint8_t)levels;
    draw.gradients = levels != 0;
    draw.interpolated = interpolated;
    draw.shade = draw.depthTest ? Soft9ShadeProgramDepth : Soft9ShadeProgram;
    draw.spanShade = Soft9ShadeProgram;
#if defined(SOFT9_AVX2)
    if (draw.wide) {
        draw.shade = draw.depthTest ? Soft9ShadeProgramDepthWide : Soft9ShadeProgramWide;
        draw.spanShade = Soft9ShadeProgramWide;
    }
#endif
    draw.spanDepth32 = draw.depthTest;
    return true;
}

// Picks the pixel stage of a draw whose state is complete.
void ISoft9Raster::Soft9ChooseShade(CDraw& draw, std::shared_ptr<CDraw> room) {
    draw.wide = Soft9WideVectors();
    draw.shade = Soft9ShadeGeneral;
    draw.gradients = true;
    draw.interpolated = ~0ull;
    draw.fastMips = false;
    draw.general.reset();
    if (Soft9ChooseProgram(draw))
        return;
    // The alpha test comes before the depth write: with a write it stays general.
    bool alphaTest = draw.alphaTest;
#if !defined(__SSE2__)
    if (alphaTest)
        return;
#endif
    if (draw.pixelProgram || !draw.cascade || draw.cascade->stages.size() != 1 || draw.fog ||
        (alphaTest && draw.depthWrite) || draw.stencil || draw.writeMask != 0xF ||
        (draw.target->m_format != D3DFMT_A8R8G8B8 && draw.target->m_format != D3DFMT_X8R8G8B8))
        return;
    bool blend = draw.blend;
    if (blend && (draw.srcBlend != D3DBLEND_SRCALPHA || draw.destBlend != D3DBLEND_INVSRCALPHA ||
                  draw.blendOp != D3DBLENDOP_ADD))
        return;
    const Soft9CascadeStage& stage = draw.cascade->stages[0];
    // The texel's multiplier: the diffuse colour (what the first stage's current colour is), the
    // texture factor, or 1 for the texel as it is.
    enum EMultiplier { kNone, kDiffuse, kFactor, kOne };
    auto multiplier = [](uint32_t arg) {
        return arg == D3DTA_DIFFUSE || arg == D3DTA_CURRENT ? kDiffuse
               : arg == D3DTA_TFACTOR                       ? kFactor
                                                            : kNone;
    };
    // What multiplies the texel in a stage's operation, kNone where it is no such product.
    auto modulated = [&](uint32_t op, const uint32_t* args) {
        if (op == D3DTOP_SELECTARG1 && args[0] == D3DTA_TEXTURE)
            return kOne;
        if (op != D3DTOP_MODULATE)
            return kNone;
        return args[0] == D3DTA_TEXTURE   ? multiplier(args[1])
               : args[1] == D3DTA_TEXTURE ? multiplier(args[0])
                                          : kNone;
    };
    EMultiplier color = modulated(stage.colorOp, stage.colorArg), alpha;
    if (color == kNone || stage.projected)
        return;
    if ((alpha = modulated(stage.alphaOp, stage.alphaArg)) != kNone) {
        draw.fastAlpha = alpha == kOne ? 1 : 0;
    } else if (stage.alphaOp == D3DTOP_SELECTARG1 &&
               (alpha = multiplier(stage.alphaArg[0])) != kNone) {
        draw.fastAlpha = 2;
    } else {
        return;
    }
    // Constants lie in the slots past the vertex's attributes.
    if (draw.layout.count + 4 > SOFT9_MAX_ATTRS)
        return;
    draw.fastConstants = 0;
    uint64_t colorAttributes = 0;
    for (uint32_t c = 0; c < 4; ++c) {
        EMultiplier source = c < 3 ? color : alpha;
        if (source == kDiffuse) {
            if (draw.layout.diffuse < 0)
                return;
            draw.fastColor[c] = draw.layout.diffuse + (int32_t)c;
            colorAttributes |= 1ull << draw.fastColor[c];
            continue;
        }
        draw.fastColor[c] = (int32_t)(draw.layout.count + c);
        draw.fastConstants |= (uint8_t)(1u << c);
        uint32_t shift = c == 3 ? 24 : 16 - 8 * c;
        draw.fastConstant[c] =
            source == kOne ? 1.0f : s_soft9Unorm8[(draw.textureFactor >> shift) & 0xFF];
    }
    const Soft9SamplerSetup& sampler = draw.samplers[0];
    const Soft9TexView* view = sampler.view;
    if (!view || sampler.cube || view->faces != 1 || sampler.magFilter != sampler.minFilter ||
        (sampler.magFilter != D3DTEXF_POINT && sampler.magFilter != D3DTEXF_LINEAR))
        return;
    uint32_t first = std::min(sampler.firstLevel, view->levelCount - 1);
    bool mips = sampler.mipFilter != D3DTEXF_NONE && first != view->levelCount - 1;
    draw.fastLevel = view->levels[first];
    if (!draw.fastLevel.argb)
        return;
#if defined(__SSE2__)
    draw.fastUnit = Soft9UnitTexels(draw.textures[0], first, draw.fastLevel);
#endif

    auto vectorAddress = [](uint32_t mode, uint32_t size) {
        return mode == D3DTADDRESS_WRAP ? !(size & (size - 1)) : mode != D3DTADDRESS_MIRROR;
    };
    draw.fastSpan = draw.wide && draw.fastUnit &&
                    vectorAddress(sampler.addressU, draw.fastLevel.width) &&
                    vectorAddress(sampler.addressV, draw.fastLevel.height);
    draw.fastFilter = sampler.magFilter;
    draw.fastAddressU = sampler.addressU;
    draw.fastAddressV = sampler.addressV;
    draw.fastCoords = draw.layout.tex[stage.texcoord];
    draw.gradients = false;
    draw.interpolated = colorAttributes | 3ull << draw.fastCoords;
    if (draw.depth && draw.depthTest)
        draw.shade = blend ? Soft9ShadeFast<true, true> : Soft9ShadeFast<true, false>;
    else if (!draw.depthWrite)
        draw.shade = blend ? Soft9ShadeFast<false, true> : Soft9ShadeFast<false, false>;
    else {
        draw.gradients = true;
        draw.interpolated = ~0ull;
        return;
    }
    if (mips) {
        std::shared_ptr<CDraw> general = std::move(room);
        if (general)
            *general = draw;
        else
            general = std::make_shared<CDraw>(draw);
        general->shade = Soft9ShadeGeneral;
        general->gradients = true;
        general->interpolated = ~0ull;
        draw.general = std::move(general);
        draw.fastMips = true;
    }
    draw.spanShade = draw.shade;
#if defined(__SSE2__)
    if (draw.depth && draw.depthTest && draw.depth->m_format != D3DFMT_D16) {
        draw.spanDepth32 = true;
        draw.spanShade = blend ? Soft9ShadeFast<false, true> : Soft9ShadeFast<false, false>;
    }
#endif
#if defined(SOFT9_AVX2)
    // With no depth left to test there, the span stage is the 256-bit colour stage itself.
    if (draw.wide && draw.fastUnit && (draw.spanDepth32 || !(draw.depth && draw.depthTest)))
        draw.spanShade = blend ? Soft9FastColorUnitWide<true> : Soft9FastColorUnitWide<false>;
#endif
}
