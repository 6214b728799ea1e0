// Texture sampling of the software device: every texture format decoded to (r, g, b, a), the
// decoded copy a draw samples, and the filters.
//
// Rules:
//   1. Texel centres lie at (i + 0.5) / size; point sampling takes the texel under the
//      coordinate, linear blends the four around it.
//   2. The level is chosen from the coordinates' screen gradients: log2 of the longer gradient in
//      level-0 texels, plus the sampler's bias. At or below 0 the magnification filter applies.
//   3. The most detailed level is the texture's level of detail (SetLOD), also without mips.
//   4. Formats without alpha read alpha 1; V8U8 and V16U16 read (U, V, 1, 1), G16R16 (R, G, 1, 1),
//      R32F (R, 1, 1, 1), A8 (0, 0, 0, A).
//   5. Cube maps pick the face by the major axis and clamp within it.
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/d3d9/Soft9Int.h"

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
// The lane-wide filters in 256-bit registers, built for processors with AVX2 and chosen at run
// time; the same operations as the plain loops (never a fused multiply-add).
#define SOFT9_SAMPLE_AVX2 1
#endif

static uint32_t Soft9Expand(uint32_t value, uint32_t bits) {
    return (value * 255 + ((1u << bits) - 1) / 2) / ((1u << bits) - 1);
}

static uint32_t Soft9Rgb565(uint16_t c) {
    return Soft9Expand(c >> 11, 5) << 16 | Soft9Expand((c >> 5) & 0x3F, 6) << 8 |
           Soft9Expand(c & 0x1F, 5);
}

// One texel of a 4x4 block as ARGB.
static uint32_t Soft9DecodeBlock(uint32_t format, const uint8_t* block, uint32_t x, uint32_t y) {
    uint32_t texel = y * 4 + x;
    const uint8_t* colorBlock = format == D3DFMT_DXT1 ? block : block + 8;
    uint16_t c0, c1;
    uint32_t indices;
    memcpy(&c0, colorBlock, 2);
    memcpy(&c1, colorBlock + 2, 2);
    memcpy(&indices, colorBlock + 4, 4);
    uint32_t rgb0 = Soft9Rgb565(c0), rgb1 = Soft9Rgb565(c1);
    uint32_t index = (indices >> (2 * texel)) & 3;
    uint32_t alpha = 0xFF;
    uint32_t rgb = 0;
    auto mix = [](uint32_t a, uint32_t b, uint32_t wa, uint32_t wb, uint32_t div) {
        uint32_t out = 0;
        for (uint32_t shift = 0; shift < 24; shift += 8)
            out |= (((a >> shift) & 0xFF) * wa + ((b >> shift) & 0xFF) * wb) / div << shift;
        return out;
    };
    bool fourColors = format != D3DFMT_DXT1 || c0 > c1;
    switch (index) {
        case 0:
            rgb = rgb0;
            break;
        case 1:
            rgb = rgb1;
            break;
        case 2:
            rgb = fourColors ? mix(rgb0, rgb1, 2, 1, 3) : mix(rgb0, rgb1, 1, 1, 2);
            break;
        default:
            if (fourColors)
                rgb = mix(rgb0, rgb1, 1, 2, 3);
            else
                alpha = 0;   // transparent black
            break;
    }
    if (format == D3DFMT_DXT2 || format == D3DFMT_DXT3) {
        uint64_t bits;
        memcpy(&bits, block, 8);
        alpha = (uint32_t)((bits >> (4 * texel)) & 0xF) * 17;
    } else if (format == D3DFMT_DXT4 || format == D3DFMT_DXT5) {
        uint32_t a0 = block[0], a1 = block[1];
        uint64_t bits = 0;
        memcpy(&bits, block + 2, 6);
        uint32_t code = (uint32_t)((bits >> (3 * texel)) & 7);
        if (code == 0)
            alpha = a0;
        else if (code == 1)
            alpha = a1;
        else if (a0 > a1)
            alpha = ((8 - code) * a0 + (code - 1) * a1) / 7;
        else if (code < 6)
            alpha = ((6 - code) * a0 + (code - 1) * a1) / 5;
        else
            alpha = code == 6 ? 0 : 0xFF;
    }
    return alpha << 24 | rgb;
}

static bool Soft9IsFloatSampled(uint32_t format) {
    return format == D3DFMT_V8U8 || format == D3DFMT_V16U16 || format == D3DFMT_G16R16 ||
           format == D3DFMT_R32F;
}

// ARGB of an unsigned format with at most 8 bits a channel.
static uint32_t Soft9TexelArgb(const CSoft9Surface& surface, uint32_t x, uint32_t y) {
    uint32_t format = surface.m_format;
    if (Soft9IsBlockFormat(format))
        return Soft9DecodeBlock(format,
                                surface.m_bits.data() + (size_t)(y / 4) * surface.m_pitch +
                                    (size_t)(x / 4) * (format == D3DFMT_DXT1 ? 8 : 16),
                                x & 3, y & 3);
    const uint8_t* pixel =
        surface.m_bits.data() + (size_t)y * surface.m_pitch + (size_t)x * Soft9FormatBytes(format);
    switch (format) {
        case D3DFMT_X8R8G8B8: {
            uint32_t value;
            memcpy(&value, pixel, 4);
            return value | 0xFF000000;
        }
        case D3DFMT_R3G3B2:
        case D3DFMT_A8R3G3B2: {
            uint32_t value = pixel[0];
            uint32_t a = format == D3DFMT_A8R3G3B2 ? pixel[1] : 0xFF;
            return a << 24 | Soft9Expand(value >> 5, 3) << 16 |
                   Soft9Expand((value >> 2) & 7, 3) << 8 | Soft9Expand(value & 3, 2);
        }
        case D3DFMT_A4L4: {
            uint32_t l = Soft9Expand(pixel[0] & 0xF, 4);
            return Soft9Expand(pixel[0] >> 4, 4) << 24 | l * 0x010101u;
        }
        case D3DFMT_A8P8:   // no palette is ever set: the index reads as luminance
            return (uint32_t)pixel[1] << 24 | pixel[0] * 0x010101u;
        default:
            return Soft9UnpackColor(format, pixel);
    }
}

void Soft9FetchTexel(const CSoft9Surface& surface, uint32_t x, uint32_t y, float* rgba) {
    uint32_t format = surface.m_format;
    if (!Soft9IsFloatSampled(format)) {
        uint32_t argb = Soft9TexelArgb(surface, x, y);
        rgba[0] = s_soft9Unorm8[(argb >> 16) & 0xFF];
        rgba[1] = s_soft9Unorm8[(argb >> 8) & 0xFF];
        rgba[2] = s_soft9Unorm8[argb & 0xFF];
        rgba[3] = s_soft9Unorm8[argb >> 24];
        return;
    }
    const uint8_t* pixel =
        surface.m_bits.data() + (size_t)y * surface.m_pitch + (size_t)x * Soft9FormatBytes(format);
    rgba[0] = rgba[1] = rgba[2] = rgba[3] = 1.0f;
    switch (format) {
        case D3DFMT_V8U8:
            rgba[0] = std::max((float)(int8_t)pixel[0] / 127.0f, -1.0f);
            rgba[1] = std::max((float)(int8_t)pixel[1] / 127.0f, -1.0f);
            break;
        case D3DFMT_V16U16:
        case D3DFMT_G16R16: {
            uint16_t low, high;
            memcpy(&low, pixel, 2);
            memcpy(&high, pixel + 2, 2);
            if (format == D3DFMT_V16U16) {
                rgba[0] = std::max((float)(int16_t)low / 32767.0f, -1.0f);
                rgba[1] = std::max((float)(int16_t)high / 32767.0f, -1.0f);
            } else {
                rgba[0] = (float)low / 65535.0f;
                rgba[1] = (float)high / 65535.0f;
            }
            break;
        }
        default:   // R32F
            memcpy(&rgba[0], pixel, 4);
            break;
    }
}

// Brings a level's decoded copy up to date (or points at the bits themselves).
static Soft9TexLevel Soft9DecodeLevel(CSoft9Surface& surface) {
    Soft9TexLevel level = {nullptr, nullptr, surface.m_width, surface.m_height, 0};
    uint32_t format = surface.m_format;
    if (format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8) {
        level.argb = reinterpret_cast<const uint32_t*>(surface.m_bits.data());
        level.alphaOr = format == D3DFMT_X8R8G8B8 ? 0xFF000000 : 0;
        return level;
    }
    size_t texels = (size_t)surface.m_width * surface.m_height;
    bool wide = Soft9IsFloatSampled(format);
    if (surface.m_decodedVersion != surface.m_version) {
        if (wide) {
            surface.m_decodedFloat.resize(texels * 4);
            for (uint32_t y = 0; y < surface.m_height; ++y)
                for (uint32_t x = 0; x < surface.m_width; ++x)
                    Soft9FetchTexel(surface, x, y,
                                    &surface.m_decodedFloat[((size_t)y * surface.m_width + x) * 4]);
        } else {
            surface.m_decodedArgb.resize(texels);
            for (uint32_t y = 0; y < surface.m_height; ++y)
                for (uint32_t x = 0; x < surface.m_width; ++x)
                    surface.m_decodedArgb[(size_t)y * surface.m_width + x] =
                        Soft9TexelArgb(surface, x, y);
        }
        surface.m_decodedVersion = surface.m_version;
    }
    if (wide)
        level.rgba = surface.m_decodedFloat.data();
    else
        level.argb = surface.m_decodedArgb.data();
    return level;
}

// Whether every texel of the view is one 8-bit colour. The linear and mip blends of equal
// texels give that colour exactly (a difference of 0 times a finite weight adds nothing), and
// unit bytes hold no negative zero, so the colour stands for every sample.
static void Soft9FindUniform(Soft9TexView& view) {
    view.uniform = false;
    if (view.levels.empty() || !view.levels[0].argb)
        return;
    const uint32_t first = view.levels[0].argb[0] | view.levels[0].alphaOr;
    for (const Soft9TexLevel& level : view.levels) {
        if (!level.argb)
            return;
        const size_t texels = (size_t)level.width * level.height;
        for (size_t i = 0; i < texels; ++i)
            if ((level.argb[i] | level.alphaOr) != first)
                return;
    }
    view.uniform = true;
    view.uniformRgba[0] = s_soft9Unorm8[(first >> 16) & 0xFF];
    view.uniformRgba[1] = s_soft9Unorm8[(first >> 8) & 0xFF];
    view.uniformRgba[2] = s_soft9Unorm8[first & 0xFF];
    view.uniformRgba[3] = s_soft9Unorm8[first >> 24];
}

template <class TTexture>
static const Soft9TexView* Soft9UpdateView(TTexture* texture, uint32_t faces) {
    Soft9TexView& view = texture->m_view;
    bool current = view.levels.size() == texture->m_surfaces.size();
    for (size_t i = 0; current && i < texture->m_surfaces.size(); ++i)
        current = view.versions[i] == texture->m_surfaces[i]->m_version;
    if (!current) {
        view.levels.clear();
        view.versions.clear();
        for (CSoft9Surface* surface : texture->m_surfaces) {
            view.levels.push_back(Soft9DecodeLevel(*surface));
            view.versions.push_back(surface->m_version);
        }
        view.levelCount = texture->m_levelCount;
        view.faces = faces;
        Soft9FindUniform(view);
        // The lane-wide filters number texels in 32 bits.
        view.lanes =
            std::all_of(view.levels.begin(), view.levels.end(), [](const Soft9TexLevel& level) {
                return level.argb && (uint64_t)level.width * level.height < (1ull << 31);
            });
    }
    return &view;
}

template <class TTexture>
static void Soft9HashSurfaces(const TTexture* texture, CSoft9Hash& hash) {
    hash.Add(texture->m_uid);
    hash.Add(texture->m_lod);
    for (const CSoft9Surface* surface : texture->m_surfaces) {
        // A render target whose tiles' pixels are all known by their hashes is known by its
        // pixels: redrawn the same, it reads the same.
        const Soft9TileMemo* memo = surface->m_memo.get();
        if (memo && memo->version == surface->m_version &&
            std::find(memo->now.begin(), memo->now.end(), 0) == memo->now.end()) {
            hash.Add(memo->now.size());
            for (uint64_t tile : memo->now)
                hash.Add(tile);
            continue;
        }
        hash.Add(surface->m_uid);
        hash.Add(surface->m_version);
    }
}

void Soft9HashTexture(IDirect3DBaseTexture9* texture, CSoft9Hash& hash) {
    if (auto* flat = dynamic_cast<CSoft9Texture*>(texture))
        Soft9HashSurfaces(flat, hash);
    else if (auto* cube = dynamic_cast<CSoft9CubeTexture*>(texture))
        Soft9HashSurfaces(cube, hash);
}

const Soft9TexView* Soft9TextureView(IDirect3DBaseTexture9* texture) {
    if (auto* flat = dynamic_cast<CSoft9Texture*>(texture))
        return Soft9UpdateView(flat, 1);
    if (auto* cube = dynamic_cast<CSoft9CubeTexture*>(texture))
        return Soft9UpdateView(cube, 6);
    return nullptr;
}

// Face and in-face coordinates of a cube direction.
static uint32_t Soft9CubeFace(float x, float y, float z, float* u, float* v) {
    float ax = std::fabs(x), ay = std::fabs(y), az = std::fabs(z);
    uint32_t face;
    float sc, tc, ma;
    if (ax >= ay && ax >= az) {
        face = x >= 0 ? 0 : 1;
        sc = x >= 0 ? -z : z;
        tc = -y;
        ma = ax;
    } else if (ay >= az) {
        face = y >= 0 ? 2 : 3;
        sc = x;
        tc = y >= 0 ? z : -z;
        ma = ay;
    } else {
        face = z >= 0 ? 4 : 5;
        sc = z >= 0 ? x : -x;
        tc = -y;
        ma = az;
    }
    float inverse = ma > 0.0f ? 0.5f / ma : 0.0f;
    *u = sc * inverse + 0.5f;
    *v = tc * inverse + 0.5f;
    return face;
}

namespace {

// The level of detail as a gradient length rho (in level-0 texels) gives it: log2(rho) plus the
// bias, with the lengths that give no number or overflow pinned far below or above.
float Soft9LodOf(float rho, float bias) {
    float lod = rho > 0.0f ? std::log2(rho) + bias : -1.0e9f;
    if (!std::isfinite(lod))
        lod = lod > 0 ? 1.0e9f : -1.0e9f;
    return lod;
}

uint32_t Soft9NearestOf(float lod) {
    return lod > 0.0f ? (uint32_t)std::floor(std::min(lod, 64.0f) + 0.5f) : 0;
}

// The shortest positive finite length for which reached holds, which then holds for every
// longer one; infinity when none. A bisection over the floats' bit patterns, which order the
// positive floats as their values.
template <class TReached>
float Soft9Shortest(TReached reached) {
    auto length = [](uint32_t bits) {
        float value;
        memcpy(&value, &bits, sizeof(value));
        return value;
    };
    uint32_t low = 1, high = 0x7F7FFFFF;
    if (!reached(length(high)))
        return INFINITY;
    while (low < high) {
        uint32_t middle = low + (high - low) / 2;
        if (reached(length(middle)))
            high = middle;
        else
            low = middle + 1;
    }
    return length(low);
}

// Where the level choice steps, as gradient lengths, for one bias: from the shortest length on
// whose level is above 0 the minification filter applies, and from nearest[k] on the nearest
// level is k or more. Found from the logarithm itself, so comparing a pixel's length with them
// gives exactly the logarithm's choice without taking one a pixel.
constexpr uint32_t SOFT9_LOD_STEPS = 32;
struct CLodSteps {
    uint32_t biasBits = 0;
    float minify = INFINITY;
    float nearest[SOFT9_LOD_STEPS] = {};   // [k] for k of 1 on
};

// The steps of a bias; each drawing thread keeps those of the last few biases it met.
const CLodSteps& Soft9StepsOf(float bias) {
    constexpr uint32_t kKept = 4;
    thread_local CLodSteps s_kept[kKept];
    thread_local uint32_t s_filled = 0, s_next = 0;
    uint32_t bits;
    memcpy(&bits, &bias, sizeof(bits));
    for (uint32_t i = 0; i < s_filled; ++i)
        if (s_kept[i].biasBits == bits)
            return s_kept[i];
    CLodSteps& steps = s_kept[s_next];
    s_next = (s_next + 1) % kKept;
    s_filled = std::min(s_filled + 1, kKept);
    steps.biasBits = bits;
    steps.minify = Soft9Shortest([&](float rho) { return Soft9LodOf(rho, bias) > 0.0f; });
    for (uint32_t k = 1; k < SOFT9_LOD_STEPS; ++k)
        steps.nearest[k] =
            Soft9Shortest([&](float rho) { return Soft9NearestOf(Soft9LodOf(rho, bias)) >= k; });
    return steps;
}

uint32_t Soft9PlainFilter(uint32_t filter) {
    return filter == D3DTEXF_ANISOTROPIC ? D3DTEXF_LINEAR : filter;
}

#if defined(SOFT9_SAMPLE_AVX2)
// CLevelRule's lengths of eight lanes in 256-bit registers: the same products in float, squares
// and sums in double (never fused), the longer one's square root rounded to float.
__attribute__((target("avx2"))) void Soft9LengthLanes8(const float (*gradients)[SOFT9_LANES],
                                                       float width, float height, float* rho) {
    const __m256 across = _mm256_set1_ps(width), down = _mm256_set1_ps(height);
    __m256 a = _mm256_mul_ps(_mm256_loadu_ps(gradients[0]), across);
    __m256 b = _mm256_mul_ps(_mm256_loadu_ps(gradients[1]), down);
    __m256 c = _mm256_mul_ps(_mm256_loadu_ps(gradients[2]), across);
    __m256 d = _mm256_mul_ps(_mm256_loadu_ps(gradients[3]), down);
    for (int half = 0; half < 2; ++half) {
        __m256d wideA =
            _mm256_cvtps_pd(half ? _mm256_extractf128_ps(a, 1) : _mm256_castps256_ps128(a));
        __m256d wideB =
            _mm256_cvtps_pd(half ? _mm256_extractf128_ps(b, 1) : _mm256_castps256_ps128(b));
        __m256d wideC =
            _mm256_cvtps_pd(half ? _mm256_extractf128_ps(c, 1) : _mm256_castps256_ps128(c));
        __m256d wideD =
            _mm256_cvtps_pd(half ? _mm256_extractf128_ps(d, 1) : _mm256_castps256_ps128(d));
        __m256d x = _mm256_add_pd(_mm256_mul_pd(wideA, wideA), _mm256_mul_pd(wideB, wideB));
        __m256d y = _mm256_add_pd(_mm256_mul_pd(wideC, wideC), _mm256_mul_pd(wideD, wideD));
        // x < y ? y : x, as the lane by lane choice takes it (x when either is no number).
        __m128 length = _mm256_cvtpd_ps(_mm256_sqrt_pd(_mm256_max_pd(y, x)));
        _mm_storeu_ps(rho + 4 * half, length);
    }
}
#endif

// The level choice of one sampler over a run of pixels. The length is the longer gradient's,
// each as the square root of the squared length in double, which the square root of a float's
// pair of squares is exactly. Where the level cannot matter (one level, or no mips, with the
// same filter either way) no length is taken; where only its steps matter it is compared with
// them; a trilinear blend takes the logarithm, once for a run of pixels of the same length.
class CLevelRule {
public:
    CLevelRule(const Soft9SamplerSetup& sampler, uint32_t levelCount, uint32_t width,
               uint32_t height)
        : m_sampler(sampler), m_width((float)width), m_height((float)height) {
        m_last = levelCount - 1;
        m_first = std::min(sampler.firstLevel, m_last);
        m_minFilter = Soft9PlainFilter(sampler.minFilter);
        m_magFilter = Soft9PlainFilter(sampler.magFilter);
        bool mips = sampler.mipFilter != D3DTEXF_NONE && m_first != m_last;
        m_constant = !mips && m_minFilter == m_magFilter;
        m_blend = mips && sampler.mipFilter != D3DTEXF_POINT;
        // A blend only needs where minification starts, which lets the magnified pixels
        // skip the logarithm.
        if (!m_constant && (m_blend || m_last < SOFT9_LOD_STEPS))
            m_steps = &Soft9StepsOf(sampler.lodBias);
    }

    Soft9LevelChoice Choose(float dudx, float dvdx, float dudy, float dvdy) {
        if (m_constant)
            return {m_minFilter, m_first, m_first, 0.0f};
        return ChooseBy(Length(dudx, dvdx, dudy, dvdy), dudx, dvdx, dudy, dvdy);
    }

    // The choices of eight lanes; a lane not in mask takes the first drawn lane's. True when
    // every lane filters the same level the same way, without a blend.
    bool ChooseLanes(const float (*gradients)[SOFT9_LANES], uint32_t mask,
                     Soft9LevelChoice* choice) {
        if (m_constant) {
            for (uint32_t l = 0; l < SOFT9_LANES; ++l)
                choice[l] = {m_minFilter, m_first, m_first, 0.0f};
            return true;
        }
        // The lengths of all lanes at once, in the operations Choose takes one by one.
        float rho[SOFT9_LANES];
#if defined(SOFT9_SAMPLE_AVX2)
        if (Soft9WideSampling())
            Soft9LengthLanes8(gradients, m_width, m_height, rho);
        else
#endif
            for (uint32_t l = 0; l < SOFT9_LANES; ++l)
                rho[l] = Length(gradients[0][l], gradients[1][l], gradients[2][l], gradients[3][l]);
        const uint32_t first = (uint32_t)__builtin_ctz(mask);
        if (m_steps) {
            // Every drawn length below the first minified one: all lanes magnify level first.
            bool magnified = true;
            for (uint32_t l = 0; l < SOFT9_LANES; ++l)
                magnified &= !(mask & (1u << l)) || rho[l] < m_steps->minify;
            if (magnified) {
                for (uint32_t l = 0; l < SOFT9_LANES; ++l)
                    choice[l] = {m_magFilter, m_first, m_first, 0.0f};
                return true;
            }
        }
        bool same = true;
        for (uint32_t l = 0; l < SOFT9_LANES; ++l) {
            uint32_t at = mask & (1u << l) ? l : first;
            choice[l] = at < l ? choice[at]
                               : ChooseBy(rho[at], gradients[0][at], gradients[1][at],
                                          gradients[2][at], gradients[3][at]);
            same &= choice[l].filter == choice[0].filter && choice[l].level0 == choice[0].level0 &&
                    (choice[l].level1 == choice[l].level0 || !(choice[l].part > 0.0f));
        }
        return same;
    }

private:
    // The longer gradient's length in level-0 texels; a length past the floats is infinite.
    float Length(float dudx, float dvdx, float dudy, float dvdy) const {
        float a = dudx * m_width, b = dvdx * m_height;
        float c = dudy * m_width, d = dvdy * m_height;
        double x = (double)a * a + (double)b * b, y = (double)c * c + (double)d * d;
        return (float)std::sqrt(x < y ? y : x);
    }

    // The choice for a length rho from the gradients (du/dx, dv/dx, du/dy, dv/dy).
    Soft9LevelChoice ChooseBy(float rho, float dudx, float dvdx, float dudy, float dvdy) {
        if (!(rho <= std::numeric_limits<float>::max())) {
            float a = dudx * m_width, b = dvdx * m_height;
            float c = dudy * m_width, d = dvdy * m_height;
            // No number, or one past the floats: the pair's own lengths, taken as they are.
            rho = std::max(std::hypot(a, b), std::hypot(c, d));
            return ByLod(Soft9LodOf(rho, m_sampler.lodBias));
        }
        if (m_blend || !m_steps) {
            if (m_steps && rho < m_steps->minify)
                return {m_magFilter, m_first, m_first, 0.0f};
            if (rho != m_lastRho) {
                m_lastRho = rho;
                m_lastLod = Soft9LodOf(rho, m_sampler.lodBias);
            }
            return ByLod(m_lastLod);
        }
        if (rho < m_steps->minify)
            return {m_magFilter, m_first, m_first, 0.0f};
        uint32_t level = m_first;
        if (m_sampler.mipFilter == D3DTEXF_POINT)
            while (level < m_last && rho >= m_steps->nearest[level + 1])
                ++level;
        return {m_minFilter, level, level, 0.0f};
    }

    // The choice from the level of detail itself.
    Soft9LevelChoice ByLod(float lod) const {
        uint32_t filter = lod > 0.0f ? m_minFilter : m_magFilter;
        if (m_sampler.mipFilter == D3DTEXF_NONE || lod <= 0.0f)
            return {filter, m_first, m_first, 0.0f};
        if (m_sampler.mipFilter == D3DTEXF_POINT) {
            uint32_t level = std::clamp(Soft9NearestOf(lod), m_first, m_last);
            return {filter, level, level, 0.0f};
        }
        float capped = std::min(lod, 64.0f);
        float whole = std::floor(capped);
        return {filter, std::clamp((uint32_t)whole, m_first, m_last),
                std::clamp((uint32_t)whole + 1, m_first, m_last), capped - whole};
    }

    const Soft9SamplerSetup& m_sampler;
    float m_width, m_height;
    uint32_t m_first, m_last, m_minFilter, m_magFilter;
    bool m_constant, m_blend;
    const CLodSteps* m_steps = nullptr;
    float m_lastRho = -1.0f, m_lastLod = 0.0f;
};

// The level each lane filters: its texels, their alpha fill and its size, for the lane-wide
// filter.
struct CLaneLevels {
    const uint32_t* bits[SOFT9_LANES];
    uint32_t alphaOr[SOFT9_LANES];
    int32_t width[SOFT9_LANES], height[SOFT9_LANES];
    bool shared;   // every lane filters the same level
};

void Soft9LaneLevel(CLaneLevels& lanes, uint32_t l, const Soft9TexLevel& level) {
    lanes.bits[l] = level.argb;
    lanes.alphaOr[l] = level.alphaOr;
    lanes.width[l] = (int32_t)level.width;
    lanes.height[l] = (int32_t)level.height;
}

// Every lane at one level.
void Soft9OneLevel(CLaneLevels& lanes, const Soft9TexLevel& level) {
    for (uint32_t l = 0; l < SOFT9_LANES; ++l)
        Soft9LaneLevel(lanes, l, level);
    lanes.shared = true;
}

void Soft9ShareLevels(CLaneLevels& lanes) {
    lanes.shared = true;
    for (uint32_t l = 1; l < SOFT9_LANES; ++l)
        lanes.shared &= lanes.bits[l] == lanes.bits[0];
}

#if defined(SOFT9_SAMPLE_AVX2)
// Soft9Floor of eight lanes within +-1e8.
__attribute__((target("avx2"), always_inline)) inline __m256 Soft9FloorLanes8(__m256 x) {
    __m256 truncated = _mm256_cvtepi32_ps(_mm256_cvttps_epi32(x));
    return _mm256_sub_ps(
        truncated, _mm256_and_ps(_mm256_cmp_ps(truncated, x, _CMP_GT_OQ), _mm256_set1_ps(1.0f)));
}

// Soft9Address of eight lanes, each within its own size: a wrap of powers of two and a clamp in
// registers, the others lane by lane.
__attribute__((target("avx2"), always_inline)) inline __m256i Soft9AddressLanes8(
    __m256i i, __m256i size, const int32_t* sizes, uint32_t mode, bool powers) {
    const __m256i one = _mm256_set1_epi32(1);
    if (mode == D3DTADDRESS_WRAP && powers)
        return _mm256_and_si256(i, _mm256_sub_epi32(size, one));
    if (mode != D3DTADDRESS_WRAP && mode != D3DTADDRESS_MIRROR)
        return _mm256_min_epi32(_mm256_max_epi32(i, _mm256_setzero_si256()),
                                _mm256_sub_epi32(size, one));
    alignas(32) int32_t lanes[SOFT9_LANES];
    _mm256_store_si256((__m256i*)lanes, i);
    for (uint32_t l = 0; l < SOFT9_LANES; ++l)
        lanes[l] = Soft9Address(lanes[l], sizes[l], mode);
    return _mm256_load_si256((const __m256i*)lanes);
}

// Coordinates u, v of eight lanes in texels of their levels' sizes, as Soft9Filter takes them:
// those of no finite number at 0, 0, the others held within +-1e8.
__attribute__((target("avx2"), always_inline)) inline void Soft9TexelSpace8(
    const float* u, const float* v, __m256i width, __m256i height, __m256* x, __m256* y) {
    __m256 across = _mm256_mul_ps(_mm256_loadu_ps(u), _mm256_cvtepi32_ps(width));
    __m256 down = _mm256_mul_ps(_mm256_loadu_ps(v), _mm256_cvtepi32_ps(height));
    const __m256 infinity = _mm256_set1_ps(INFINITY);
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    __m256 finite =
        _mm256_and_ps(_mm256_cmp_ps(_mm256_and_ps(across, magnitude), infinity, _CMP_LT_OQ),
                      _mm256_cmp_ps(_mm256_and_ps(down, magnitude), infinity, _CMP_LT_OQ));
    const __m256 low = _mm256_set1_ps(-1.0e8f), high = _mm256_set1_ps(1.0e8f);
    *x = _mm256_min_ps(_mm256_max_ps(_mm256_and_ps(across, finite), low), high);
    *y = _mm256_min_ps(_mm256_max_ps(_mm256_and_ps(down, finite), low), high);
}

// The texel numbers a point filter reads at texel-space x, y.
__attribute__((target("avx2"), always_inline)) inline __m256i Soft9PointNumbers8(
    __m256 x, __m256 y, __m256i width, __m256i height, const CLaneLevels& levels, uint32_t addressU,
    uint32_t addressV, bool powersU, bool powersV) {
    __m256i tx = Soft9AddressLanes8(_mm256_cvttps_epi32(Soft9FloorLanes8(x)), width, levels.width,
                                    addressU, powersU);
    __m256i ty = Soft9AddressLanes8(_mm256_cvttps_epi32(Soft9FloorLanes8(y)), height, levels.height,
                                    addressV, powersV);
    return _mm256_add_epi32(_mm256_mullo_epi32(ty, width), tx);
}

// The texels of eight lanes at texel numbers number of their levels, with their alpha fill.
__attribute__((target("avx2"), always_inline)) inline __m256i Soft9FetchLanes8(
    const CLaneLevels& levels, __m256i number, __m256i alphaOr) {
    __m256i texels;
    if (levels.shared) {
        texels = _mm256_i32gather_epi32((const int*)levels.bits[0], number, 4);
    } else {
        alignas(32) int32_t at[SOFT9_LANES];
        _mm256_store_si256((__m256i*)at, number);
        texels = _mm256_set_epi32((int32_t)levels.bits[7][at[7]], (int32_t)levels.bits[6][at[6]],
                                  (int32_t)levels.bits[5][at[5]], (int32_t)levels.bits[4][at[4]],
                                  (int32_t)levels.bits[3][at[3]], (int32_t)levels.bits[2][at[2]],
                                  (int32_t)levels.bits[1][at[1]], (int32_t)levels.bits[0][at[0]]);
    }
    return _mm256_or_si256(texels, alphaOr);
}

// The unit value of the byte at shift of eight texels, i / 255 correctly rounded as the byte
// table holds it.
__attribute__((target("avx2"), always_inline)) inline __m256 Soft9UnitLanes8(__m256i argb,
                                                                             int shift) {
    __m256i byte = _mm256_and_si256(_mm256_srli_epi32(argb, shift), _mm256_set1_epi32(0xFF));
    return _mm256_div_ps(_mm256_cvtepi32_ps(byte), _mm256_set1_ps(255.0f));
}

// Soft9FilterLanes in 256-bit registers; levels of fewer than 2^31 texels.
// With ahead, a point filter also asks the cache early for the texels at the coordinates
// ahead (where the next run of lanes will likely sample), so that they are near when it does.
__attribute__((target("avx2"))) void Soft9FilterLanes8(const CLaneLevels& levels, bool linear,
                                                       const float* u, const float* v,
                                                       uint32_t addressU, uint32_t addressV,
                                                       float (*rgba)[SOFT9_LANES],
                                                       const float (*ahead)[SOFT9_LANES]) {
    // One level is taken from its first lane: the lanes were just stored one by one, and a
    // wide load of them would wait for the stores to reach the cache.
    const __m256i width = levels.shared ? _mm256_set1_epi32(levels.width[0])
                                        : _mm256_loadu_si256((const __m256i*)levels.width);
    const __m256i height = levels.shared ? _mm256_set1_epi32(levels.height[0])
                                         : _mm256_loadu_si256((const __m256i*)levels.height);
    const __m256i alphaOr = levels.shared ? _mm256_set1_epi32((int32_t)levels.alphaOr[0])
                                          : _mm256_loadu_si256((const __m256i*)levels.alphaOr);
    bool powersU = true, powersV = true;
    for (uint32_t l = 0; l < SOFT9_LANES; ++l) {
        powersU &= !(levels.width[l] & (levels.width[l] - 1));
        powersV &= !(levels.height[l] & (levels.height[l] - 1));
    }
    __m256 x, y;
    Soft9TexelSpace8(u, v, width, height, &x, &y);
    if (!linear) {
        __m256i argb = Soft9FetchLanes8(
            levels,
            Soft9PointNumbers8(x, y, width, height, levels, addressU, addressV, powersU, powersV),
            alphaOr);
        if (ahead && levels.shared) {
            __m256 nextX, nextY;
            Soft9TexelSpace8(ahead[0], ahead[1], width, height, &nextX, &nextY);
            alignas(32) int32_t next[SOFT9_LANES];
            _mm256_store_si256((__m256i*)next,
                               Soft9PointNumbers8(nextX, nextY, width, height, levels, addressU,
                                                  addressV, powersU, powersV));
            for (uint32_t l = 0; l < SOFT9_LANES; ++l)
                _mm_prefetch((const char*)(levels.bits[0] + next[l]), _MM_HINT_T0);
        }
        for (uint32_t c = 0; c < 4; ++c)
            _mm256_storeu_ps(rgba[c], Soft9UnitLanes8(argb, c == 3 ? 24 : 16 - 8 * (int)c));
        return;
    }
    const __m256 half = _mm256_set1_ps(0.5f);
    x = _mm256_sub_ps(x, half);
    y = _mm256_sub_ps(y, half);
    __m256 fx = Soft9FloorLanes8(x), fy = Soft9FloorLanes8(y);
    __m256 ax = _mm256_sub_ps(x, fx), ay = _mm256_sub_ps(y, fy);
    __m256i left = _mm256_cvttps_epi32(fx), top = _mm256_cvttps_epi32(fy);
    const __m256i one = _mm256_set1_epi32(1);
    __m256i x0 = Soft9AddressLanes8(left, width, levels.width, addressU, powersU);
    __m256i x1 =
        Soft9AddressLanes8(_mm256_add_epi32(left, one), width, levels.width, addressU, powersU);
    __m256i row0 = _mm256_mullo_epi32(
        Soft9AddressLanes8(top, height, levels.height, addressV, powersV), width);
    __m256i row1 = _mm256_mullo_epi32(
        Soft9AddressLanes8(_mm256_add_epi32(top, one), height, levels.height, addressV, powersV),
        width);
    __m256i c00 = Soft9FetchLanes8(levels, _mm256_add_epi32(row0, x0), alphaOr);
    // A weight of exactly 0 in every lane leaves a pair's first texel as it is: the difference
    // of two unit texels is finite, times 0 it is a zero, and a zero added to a texel that is
    // never -0 changes nothing. So texels at their centres (a 1:1 copy, a blur along one axis)
    // need one or two of the four reads.
    const __m256 zero = _mm256_setzero_ps();
    const bool flatX = _mm256_movemask_ps(_mm256_cmp_ps(ax, zero, _CMP_EQ_OQ)) == 0xFF;
    const bool flatY = _mm256_movemask_ps(_mm256_cmp_ps(ay, zero, _CMP_EQ_OQ)) == 0xFF;
    if (flatX || flatY) {
        __m256i c2 = flatX && flatY ? c00
                     : flatX        ? Soft9FetchLanes8(levels, _mm256_add_epi32(row1, x0), alphaOr)
                                    : Soft9FetchLanes8(levels, _mm256_add_epi32(row0, x1), alphaOr);
        __m256 weight = flatX ? ay : ax;
        for (uint32_t c = 0; c < 4; ++c) {
            int shift = c == 3 ? 24 : 16 - 8 * (int)c;
            __m256 t0 = Soft9UnitLanes8(c00, shift);
            if (!(flatX && flatY))
                t0 = _mm256_add_ps(
                    t0, _mm256_mul_ps(_mm256_sub_ps(Soft9UnitLanes8(c2, shift), t0), weight));
            _mm256_storeu_ps(rgba[c], t0);
        }
        return;
    }
    __m256i c10 = Soft9FetchLanes8(levels, _mm256_add_epi32(row0, x1), alphaOr);
    __m256i c01 = Soft9FetchLanes8(levels, _mm256_add_epi32(row1, x0), alphaOr);
    __m256i c11 = Soft9FetchLanes8(levels, _mm256_add_epi32(row1, x1), alphaOr);
    for (uint32_t c = 0; c < 4; ++c) {
        int shift = c == 3 ? 24 : 16 - 8 * (int)c;
        __m256 t00 = Soft9UnitLanes8(c00, shift), t10 = Soft9UnitLanes8(c10, shift);
        __m256 t01 = Soft9UnitLanes8(c01, shift), t11 = Soft9UnitLanes8(c11, shift);
        __m256 top = _mm256_add_ps(t00, _mm256_mul_ps(_mm256_sub_ps(t10, t00), ax));
        __m256 bottom = _mm256_add_ps(t01, _mm256_mul_ps(_mm256_sub_ps(t11, t01), ax));
        _mm256_storeu_ps(rgba[c],
                         _mm256_add_ps(top, _mm256_mul_ps(_mm256_sub_ps(bottom, top), ay)));
    }
}
#endif

// The unit value of the byte of each lane's texel at shift: i / 255 correctly rounded, as the
// byte table holds it.
void Soft9UnitLanes(const uint32_t* argb, uint32_t shift, float* out) {
    for (uint32_t l = 0; l < SOFT9_LANES; ++l)
        out[l] = (float)((argb[l] >> shift) & 0xFF) / 255.0f;
}

// Soft9Filter over eight lanes of 32-bit texels at once, each lane at its own level, one filter
// for all: the same float operations in the same order as lane by lane, so the same texels.
void Soft9FilterLanes(const CLaneLevels& levels, bool linear, const float* u, const float* v,
                      uint32_t addressU, uint32_t addressV, float (*rgba)[SOFT9_LANES]) {
    float x[SOFT9_LANES], y[SOFT9_LANES];
    for (uint32_t l = 0; l < SOFT9_LANES; ++l) {
        float sx = u[l] * (float)levels.width[l], sy = v[l] * (float)levels.height[l];
        bool finite = std::isfinite(sx) && std::isfinite(sy);
        x[l] = std::clamp(finite ? sx : 0.0f, -1.0e8f, 1.0e8f);
        y[l] = std::clamp(finite ? sy : 0.0f, -1.0e8f, 1.0e8f);
    }
    if (!linear) {
        uint32_t argb[SOFT9_LANES];
        for (uint32_t l = 0; l < SOFT9_LANES; ++l) {
            int32_t tx = Soft9Address((int32_t)Soft9Floor(x[l]), levels.width[l], addressU);
            int32_t ty = Soft9Address((int32_t)Soft9Floor(y[l]), levels.height[l], addressV);
            argb[l] = levels.bits[l][(size_t)ty * (size_t)levels.width[l] + (size_t)tx] |
                      levels.alphaOr[l];
        }
        for (uint32_t c = 0; c < 4; ++c)
            Soft9UnitLanes(argb, c == 3 ? 24 : 16 - 8 * c, rgba[c]);
        return;
    }
    float ax[SOFT9_LANES], ay[SOFT9_LANES];
    uint32_t corner[4][SOFT9_LANES];
    for (uint32_t l = 0; l < SOFT9_LANES; ++l) {
        float sx = x[l] - 0.5f, sy = y[l] - 0.5f;
        float fx = Soft9Floor(sx), fy = Soft9Floor(sy);
        ax[l] = sx - fx;
        ay[l] = sy - fy;
        int32_t width = levels.width[l], height = levels.height[l];
        size_t x0 = (size_t)Soft9Address((int32_t)fx, width, addressU);
        size_t x1 = (size_t)Soft9Address((int32_t)fx + 1, width, addressU);
        size_t row0 = (size_t)Soft9Address((int32_t)fy, height, addressV) * (size_t)width;
        size_t row1 = (size_t)Soft9Address((int32_t)fy + 1, height, addressV) * (size_t)width;
        const uint32_t* bits = levels.bits[l];
        uint32_t alphaOr = levels.alphaOr[l];
        corner[0][l] = bits[row0 + x0] | alphaOr;
        corner[1][l] = bits[row0 + x1] | alphaOr;
        corner[2][l] = bits[row1 + x0] | alphaOr;
        corner[3][l] = bits[row1 + x1] | alphaOr;
    }
    for (uint32_t c = 0; c < 4; ++c) {
        uint32_t shift = c == 3 ? 24 : 16 - 8 * c;
        float t00[SOFT9_LANES], t10[SOFT9_LANES], t01[SOFT9_LANES], t11[SOFT9_LANES];
        Soft9UnitLanes(corner[0], shift, t00);
        Soft9UnitLanes(corner[1], shift, t10);
        Soft9UnitLanes(corner[2], shift, t01);
        Soft9UnitLanes(corner[3], shift, t11);
        for (uint32_t l = 0; l < SOFT9_LANES; ++l) {
            float top = t00[l] + (t10[l] - t00[l]) * ax[l];
            float bottom = t01[l] + (t11[l] - t01[l]) * ax[l];
            rgba[c][l] = top + (bottom - top) * ay[l];
        }
    }
}

// The lanes of a 2-D texture of 32-bit texels, filtered all at once. False, with nothing
// written, when the lanes' filters differ (a run across the edge between magnified and
// minified pixels), which the lane-by-lane sampler takes.
bool Soft9SampleFlatLanes(const Soft9SamplerSetup& sampler, CLevelRule& rule, const float* u,
                          const float* v, const float (*gradients)[SOFT9_LANES], uint32_t mask,
                          Soft9Lanes* out) {
    const Soft9TexView& view = *sampler.view;
    Soft9LevelChoice choice[SOFT9_LANES];
    const bool oneLevel = rule.ChooseLanes(gradients, mask, choice);
    for (uint32_t l = 1; !oneLevel && l < SOFT9_LANES; ++l)
        if (choice[l].filter != choice[0].filter)
            return false;
    const bool linear = choice[0].filter != D3DTEXF_POINT && choice[0].filter != D3DTEXF_NONE;
    CLaneLevels levels;
    bool blends = false;
    if (oneLevel) {
        Soft9OneLevel(levels, view.levels[choice[0].level0]);
    } else {
        for (uint32_t l = 0; l < SOFT9_LANES; ++l) {
            Soft9LaneLevel(levels, l, view.levels[choice[l].level0]);
            blends |= choice[l].level1 != choice[l].level0 && choice[l].part > 0.0f;
        }
        Soft9ShareLevels(levels);
    }
    // Where the next eight pixels of the row will likely sample: the texels a point filter
    // reads on a minified texture miss the cache more often than not.
    float ahead[2][SOFT9_LANES];
    if (oneLevel && !linear)
        for (uint32_t l = 0; l < SOFT9_LANES; ++l) {
            ahead[0][l] = u[l] + gradients[0][l] * (float)SOFT9_LANES;
            ahead[1][l] = v[l] + gradients[1][l] * (float)SOFT9_LANES;
        }
    auto filter = [&](float(*texels)[SOFT9_LANES]) {
#if defined(SOFT9_SAMPLE_AVX2)
        if (Soft9WideSampling()) {
            Soft9FilterLanes8(levels, linear, u, v, sampler.addressU, sampler.addressV, texels,
                              oneLevel && !linear ? ahead : nullptr);
            return;
        }
#endif
        Soft9FilterLanes(levels, linear, u, v, sampler.addressU, sampler.addressV, texels);
    };
    if (mask == 0xFF && !blends) {
        filter(out->c);
        return true;
    }
    float rgba[4][SOFT9_LANES];
    filter(rgba);
    if (blends) {
        float part[SOFT9_LANES];
        for (uint32_t l = 0; l < SOFT9_LANES; ++l) {
            bool blend = choice[l].level1 != choice[l].level0 && choice[l].part > 0.0f;
            Soft9LaneLevel(levels, l, view.levels[blend ? choice[l].level1 : choice[l].level0]);
            part[l] = blend ? choice[l].part : 0.0f;
        }
        Soft9ShareLevels(levels);
        float next[4][SOFT9_LANES];
        filter(next);
        for (uint32_t c = 0; c < 4; ++c)
            for (uint32_t l = 0; l < SOFT9_LANES; ++l) {
                float blended = rgba[c][l] + (next[c][l] - rgba[c][l]) * part[l];
                rgba[c][l] = part[l] > 0.0f ? blended : rgba[c][l];
            }
    }
    for (uint32_t c = 0; c < 4; ++c)
        for (uint32_t l = 0; l < SOFT9_LANES; ++l)
            out->c[c][l] = mask & (1u << l) ? rgba[c][l] : c == 3 ? 1.0f : 0.0f;
    return true;
}

}   // namespace

Soft9LevelChoice Soft9ChooseLevel(const Soft9SamplerSetup& sampler, uint32_t levelCount,
                                  uint32_t width, uint32_t height, const float* gradient) {
    CLevelRule rule(sampler, levelCount, width, height);
    return rule.Choose(gradient[0], gradient[1], gradient[2], gradient[3]);
}

bool Soft9SamplesOneLevel(const Soft9SamplerSetup& sampler) {
    const Soft9TexView* view = sampler.view;
    if (!view || view->levels.empty() || !view->lanes || sampler.cube || view->faces != 1)
        return false;
    // CLevelRule's constant choice: no length is taken, so the gradients are never read.
    const uint32_t last = view->levelCount - 1;
    const bool mips =
        sampler.mipFilter != D3DTEXF_NONE && std::min(sampler.firstLevel, last) != last;
    return !mips && Soft9PlainFilter(sampler.minFilter) == Soft9PlainFilter(sampler.magFilter);
}

void Soft9SampleOneLevel(const Soft9SamplerSetup& sampler, const float* u, const float* v,
                         Soft9Lanes* out) {
    const Soft9TexView& view = *sampler.view;
    if (view.uniform) {
        for (uint32_t c = 0; c < 4; ++c)
            for (uint32_t l = 0; l < SOFT9_LANES; ++l)
                out->c[c][l] = view.uniformRgba[c];
        return;
    }
    CLaneLevels levels;
    Soft9OneLevel(levels, view.levels[std::min(sampler.firstLevel, view.levelCount - 1)]);
    const uint32_t filter = Soft9PlainFilter(sampler.minFilter);
    const bool linear = filter != D3DTEXF_POINT && filter != D3DTEXF_NONE;
#if defined(SOFT9_SAMPLE_AVX2)
    if (Soft9WideSampling()) {
        Soft9FilterLanes8(levels, linear, u, v, sampler.addressU, sampler.addressV, out->c,
                          nullptr);
        return;
    }
#endif
    Soft9FilterLanes(levels, linear, u, v, sampler.addressU, sampler.addressV, out->c);
}

void Soft9SampleLanes(const Soft9SamplerSetup& sampler, const float* u, const float* v,
                      const float* w, const float (*gradients)[SOFT9_LANES], uint32_t mask,
                      Soft9Lanes* out) {
    const Soft9TexView* view = sampler.view;
    if (!view || view->levels.empty()) {
        for (uint32_t c = 0; c < 4; ++c)
            for (uint32_t l = 0; l < SOFT9_LANES; ++l)
                out->c[c][l] = c == 3 ? 1.0f : 0.0f;
        return;
    }
    if (view->uniform) {
        for (uint32_t c = 0; c < 4; ++c)
            for (uint32_t l = 0; l < SOFT9_LANES; ++l)
                out->c[c][l] = mask & (1u << l) ? view->uniformRgba[c] : c == 3 ? 1.0f : 0.0f;
        return;
    }
    const Soft9TexLevel& top = view->levels[0];
    CLevelRule rule(sampler, view->levelCount, top.width, top.height);
    if (view->lanes && !(sampler.cube && view->faces == 6) && mask &&
        Soft9SampleFlatLanes(sampler, rule, u, v, gradients, mask, out))
        return;
    for (uint32_t l = 0; l < SOFT9_LANES; ++l) {
        float rgba[4] = {0, 0, 0, 1};
        if (!(mask & (1u << l))) {
            for (uint32_t c = 0; c < 4; ++c)
                out->c[c][l] = rgba[c];
            continue;
        }
        float su = u[l], sv = v[l];
        uint32_t face = 0;
        bool cube = sampler.cube && view->faces == 6;
        if (cube)
            face = Soft9CubeFace(u[l], v[l], w ? w[l] : 0.0f, &su, &sv);
        uint32_t addressU = cube ? D3DTADDRESS_CLAMP : sampler.addressU;
        uint32_t addressV = cube ? D3DTADDRESS_CLAMP : sampler.addressV;
        Soft9LevelChoice choice =
            rule.Choose(gradients[0][l], gradients[1][l], gradients[2][l], gradients[3][l]);
        const Soft9TexLevel* levels = &view->levels[(size_t)face * view->levelCount];
        Soft9Filter(levels[choice.level0], choice.filter, su, sv, addressU, addressV, rgba);
        if (choice.level1 != choice.level0 && choice.part > 0.0f) {
            float next[4];
            Soft9Filter(levels[choice.level1], choice.filter, su, sv, addressU, addressV, next);
            for (uint32_t c = 0; c < 4; ++c)
                rgba[c] += (next[c] - rgba[c]) * choice.part;
        }
        for (uint32_t c = 0; c < 4; ++c)
            out->c[c][l] = rgba[c];
    }
}
