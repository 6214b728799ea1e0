// The software device's tile rasteriser: a tile's primitives drawn in submission order,
// triangles set up in fixed point and walked in spans of eight lanes (with a hidden-surface test
// against the depths under the tile, and the halves of a quad walked together), lines stepped
// along their major axis; the lanes go to the draw's pixel stage.
#include "platform/d3d9/Soft9RasterInt.h"

using namespace ISoft9Raster;

namespace {

// A triangle's set-up: fixed-point edges and the planes of depth, 1/w and the attributes over
// w, all relative to its first vertex.
struct CTriangle {
    int64_t a[3], b[3], originX[3], originY[3];
    int64_t bias[3];
    float x0, y0;
    int32_t minX, minY, maxX, maxY;
    float dx1, dy1, dx2, dy2, inverse;     // the other vertices' offsets; 1 / area
    float plane[2 + SOFT9_MAX_ATTRS][3];   // z, rhw, attributes: value, d/dx, d/dy
};

}   // namespace

static void Soft9SetupPlane(const float* const* v, uint32_t p, CTriangle* tri);

// The edges, the box and the depth plane of a triangle; false when it has no area.
static bool Soft9SetupTriangle(const CDraw& draw, const float* const* v, CTriangle* tri) {
    int64_t x[3], y[3];
    for (uint32_t k = 0; k < 3; ++k) {
        x[k] = Soft9Fixed(v[k][0]);
        y[k] = Soft9Fixed(v[k][1]);
    }
    for (uint32_t e = 0; e < 3; ++e) {
        uint32_t from = e, to = (e + 1) % 3;
        tri->a[e] = y[from] - y[to];
        tri->b[e] = x[to] - x[from];
        tri->originX[e] = x[from];
        tri->originY[e] = y[from];
        bool topLeft = tri->a[e] > 0 || (tri->a[e] == 0 && tri->b[e] > 0);
        tri->bias[e] = topLeft ? 0 : 1;
    }
    int64_t minX = std::min({x[0], x[1], x[2]}), maxX = std::max({x[0], x[1], x[2]});
    int64_t minY = std::min({y[0], y[1], y[2]}), maxY = std::max({y[0], y[1], y[2]});
    tri->minX = std::max((int32_t)((minX + SOFT9_SUBPIXEL - 1) >> 8), draw.clipX0);
    tri->minY = std::max((int32_t)((minY + SOFT9_SUBPIXEL - 1) >> 8), draw.clipY0);
    tri->maxX = std::min((int32_t)(maxX >> 8), draw.clipX1);
    tri->maxY = std::min((int32_t)(maxY >> 8), draw.clipY1);
    float x0 = v[0][0], y0 = v[0][1];
    float dx1 = v[1][0] - x0, dy1 = v[1][1] - y0, dx2 = v[2][0] - x0, dy2 = v[2][1] - y0;
    float area = dx1 * dy2 - dx2 * dy1;
    if (area == 0.0f)
        return false;
    float inverse = 1.0f / area;
    tri->x0 = x0;
    tri->y0 = y0;
    tri->dx1 = dx1;
    tri->dy1 = dy1;
    tri->dx2 = dx2;
    tri->dy2 = dy2;
    tri->inverse = inverse;
    Soft9SetupPlane(v, 0, tri);
    return true;
}

static void Soft9SetupPlane(const float* const* v, uint32_t p, CTriangle* tri) {
    uint32_t at = p + 2;
    float q0 = v[0][at], q1 = v[1][at] - q0, q2 = v[2][at] - q0;
    tri->plane[p][0] = q0;
    tri->plane[p][1] = (q1 * tri->dy2 - q2 * tri->dy1) * tri->inverse;
    tri->plane[p][2] = (q2 * tri->dx1 - q1 * tri->dx2) * tri->inverse;
}

// The planes of 1/w and the attributes the pixel stage reads (depth is set up with the edges).
static void Soft9SetupAttributes(const CDraw& draw, const float* const* v, CTriangle* tri) {
    uint32_t planes = 2 + draw.layout.count;
    for (uint32_t p = 1; p < planes; ++p)
        if (p < 2 || (draw.interpolated & (1ull << (p - 2))))
            Soft9SetupPlane(v, p, tri);
}

// Fills the lanes' attributes (divided by w) and coordinate gradients from a triangle's planes.
static void Soft9Interpolate(const CDraw& draw, const CTriangle& tri, CPixels& px) {
    float dx[SOFT9_LANES], dy[SOFT9_LANES], w[SOFT9_LANES];
#if defined(__SSE2__)
    // The same operations in the same order, four lanes at a time.
    for (uint32_t half = 0; half < SOFT9_LANES; half += 4) {
        __m128 x = _mm_cvtepi32_ps(_mm_loadu_si128((const __m128i*)(px.x + half)));
        __m128 y = _mm_cvtepi32_ps(_mm_loadu_si128((const __m128i*)(px.y + half)));
        __m128 ddx = _mm_sub_ps(x, _mm_set1_ps(tri.x0)), ddy = _mm_sub_ps(y, _mm_set1_ps(tri.y0));
        auto plane = [&](const float* p) {
            return _mm_add_ps(_mm_add_ps(_mm_set1_ps(p[0]), _mm_mul_ps(_mm_set1_ps(p[1]), ddx)),
                              _mm_mul_ps(_mm_set1_ps(p[2]), ddy));
        };
        _mm_storeu_ps(px.z + half, plane(tri.plane[0]));
        __m128 rhw = plane(tri.plane[1]);
        __m128 nonzero = _mm_cmpneq_ps(rhw, _mm_setzero_ps());
        __m128 ww = _mm_and_ps(_mm_div_ps(_mm_set1_ps(1.0f), rhw), nonzero);
        _mm_storeu_ps(dx + half, ddx);
        _mm_storeu_ps(dy + half, ddy);
        _mm_storeu_ps(w + half, ww);
        for (uint32_t a = 0; a < draw.layout.count; ++a)
            if (draw.interpolated & (1ull << a))
                _mm_storeu_ps(px.attr[a] + half, _mm_mul_ps(plane(tri.plane[2 + a]), ww));
    }
#else
    for (uint32_t l = 0; l < SOFT9_LANES; ++l) {
        dx[l] = (float)px.x[l] - tri.x0;
        dy[l] = (float)px.y[l] - tri.y0;
        px.z[l] = tri.plane[0][0] + tri.plane[0][1] * dx[l] + tri.plane[0][2] * dy[l];
        float rhw = tri.plane[1][0] + tri.plane[1][1] * dx[l] + tri.plane[1][2] * dy[l];
        w[l] = rhw != 0.0f ? 1.0f / rhw : 0.0f;
    }
    for (uint32_t a = 0; a < draw.layout.count; ++a) {
        if (!(draw.interpolated & (1ull << a)))
            continue;
        const float* plane = tri.plane[2 + a];
        for (uint32_t l = 0; l < SOFT9_LANES; ++l)
            px.attr[a][l] = (plane[0] + plane[1] * dx[l] + plane[2] * dy[l]) * w[l];
    }
#endif
    for (uint32_t set = 0; set < 8 && draw.gradients; ++set) {
        int32_t at = draw.layout.tex[set];
        if (at < 0)
            continue;
        for (uint32_t c = 0; c < 2; ++c) {
            const float* plane = tri.plane[2 + at + c];
            for (uint32_t l = 0; l < SOFT9_LANES; ++l) {
                float value = px.attr[at + c][l];
                px.grad[set][c][l] = (plane[1] - value * tri.plane[1][1]) * w[l];
                px.grad[set][2 + c][l] = (plane[2] - value * tri.plane[1][2]) * w[l];
            }
        }
    }
}

// The lanes of the span from start within the box x0..x1: from x0 in the first span to x1 in
// the last.
static uint32_t Soft9SpanMask(int32_t start, int32_t x0, int32_t x1) {
    uint32_t mask = 0xFFu;
    if (start < x0)
        mask &= 0xFFu << (x0 - start);
    if (x1 - start < (int32_t)SOFT9_LANES - 1)
        mask &= 0xFFu >> (SOFT9_LANES - 1 - (uint32_t)(x1 - start));
    return mask;
}

// Edge e's function at the pixel (fx, fy) in fixed point: negative outside.
static int64_t Soft9EdgeAt(const CTriangle& tri, uint32_t e, int64_t fx, int64_t fy) {
    return tri.a[e] * (fx - tri.originX[e]) + tri.b[e] * (fy - tri.originY[e]) - tri.bias[e];
}

// Whether 1/w is 1 over the whole triangle (pre-transformed pixels, an affine projection): w is
// exactly 1 there, and multiplying by it changes no bit, so both are left out.
static bool Soft9UnitW(const CTriangle& tri) {
    return tri.plane[1][0] == 1.0f && tri.plane[1][1] == 0.0f && tri.plane[1][2] == 0.0f;
}

#if defined(__SSE2__)
namespace {

// A triangle's planes broadcast once for all its spans, with where each goes; the pixels get
// the same operations as Soft9Interpolate's.
struct CWidePlanes {
    using CPlane = ISoft9Lanes4::CLanePlane<CLanes4>;
    __m128 x0 = {}, y0 = {};
    CPlane depth = {}, rhw = {};
    CPlane attrs[SOFT9_MAX_ATTRS];
    uint32_t count = 0;
    bool unitW = false;

    void Setup(const CDraw& draw, const CTriangle& tri, CPixels& px) {
        x0 = _mm_set1_ps(tri.x0);
        y0 = _mm_set1_ps(tri.y0);
        depth = ISoft9Lanes4::Soft9LanePlane<CLanes4>(tri.plane[0], px.z);
        rhw = ISoft9Lanes4::Soft9LanePlane<CLanes4>(tri.plane[1], nullptr);
        unitW = Soft9UnitW(tri);
        for (uint32_t a = 0; a < draw.layout.count; ++a)
            if (draw.interpolated & (1ull << a))
                attrs[count++] =
                    ISoft9Lanes4::Soft9LanePlane<CLanes4>(tri.plane[2 + a], px.attr[a]);
    }
    void Offsets(const CPixels& px, uint32_t half, __m128* dx, __m128* dy) const {
        __m128 x = _mm_cvtepi32_ps(_mm_loadu_si128((const __m128i*)(px.x + half)));
        __m128 y = _mm_cvtepi32_ps(_mm_loadu_si128((const __m128i*)(px.y + half)));
        *dx = _mm_sub_ps(x, x0);
        *dy = _mm_sub_ps(y, y0);
    }
    void Depth(CPixels& px) const {
        for (uint32_t half = 0; half < SOFT9_LANES; half += 4) {
            __m128 dx, dy;
            Offsets(px, half, &dx, &dy);
            _mm_storeu_ps(px.z + half, ISoft9Lanes4::Soft9PlaneAt<CLanes4>(depth, dx, dy));
        }
    }
    // The attributes of the lanes still drawn, four at a time; the others are left unset, as
    // the fast path's stages skip a run of four with no lane left.
    void Attributes(CPixels& px) const {
        for (uint32_t half = 0; half < SOFT9_LANES; half += 4) {
            if (!((px.mask >> half) & 0xF))
                continue;
            __m128 dx, dy;
            Offsets(px, half, &dx, &dy);
            ISoft9Lanes4::Soft9LaneAttributes<CLanes4>(attrs, count, rhw, unitW, dx, dy, half);
        }
    }
};

}   // namespace
#endif

#if defined(SOFT9_AVX2)
namespace {

// The coordinate sets' gradients of a general draw's lanes, from the planes as Soft9Interpolate
// works them out, eight lanes at a time.
__attribute__((target("avx2"))) void Soft9GradientsWide(
    const CDraw& draw, const CTriangle& tri, const ISoft9Lanes8::CLanePlane<CLanes8>& rhw,
    __m256 dx, __m256 dy, CPixels& px) {
    __m256 r = ISoft9Lanes8::Soft9PlaneAt<CLanes8>(rhw, dx, dy);
    __m256 w = _mm256_and_ps(_mm256_div_ps(_mm256_set1_ps(1.0f), r),
                             _mm256_cmp_ps(r, _mm256_setzero_ps(), _CMP_NEQ_UQ));
    const __m256 slopeX = _mm256_set1_ps(tri.plane[1][1]), slopeY = _mm256_set1_ps(tri.plane[1][2]);
    for (uint32_t set = 0; set < 8; ++set) {
        int32_t at = draw.layout.tex[set];
        if (at < 0)
            continue;
        for (uint32_t c = 0; c < 2; ++c) {
            const float* plane = tri.plane[2 + at + c];
            __m256 value = _mm256_loadu_ps(px.attr[at + c]);
            _mm256_storeu_ps(
                px.grad[set][c],
                _mm256_mul_ps(_mm256_sub_ps(_mm256_set1_ps(plane[1]), _mm256_mul_ps(value, slopeX)),
                              w));
            _mm256_storeu_ps(
                px.grad[set][2 + c],
                _mm256_mul_ps(_mm256_sub_ps(_mm256_set1_ps(plane[2]), _mm256_mul_ps(value, slopeY)),
                              w));
        }
    }
}

// A triangle's spans over the box x0..x1, y0..y1, all eight lanes of a span at once: the
// coverage, depth (and on the fast path its 32-bit test), the attributes (and on the general
// path the gradients), with the operations of Soft9DrawTriangle, CWidePlanes, Soft9Interpolate
// and Soft9FastDepth32 in their order.
// pair: null, or a triangle with tri's planes whose pixels are drawn in the same spans.
__attribute__((target("avx2"))) void Soft9SpansWide(const CDraw& draw, const CTriangle& tri,
                                                    const CTriangle* pair, int32_t x0, int32_t y0,
                                                    int32_t x1, int32_t y1) {
    using CPlane = ISoft9Lanes8::CLanePlane<CLanes8>;
    CPixels px;
    px.row = true;
    CPlane depth = ISoft9Lanes8::Soft9LanePlane<CLanes8>(tri.plane[0], px.z);
    CPlane rhw = ISoft9Lanes8::Soft9LanePlane<CLanes8>(tri.plane[1], nullptr);
    CPlane attrs[SOFT9_MAX_ATTRS];
    uint32_t count = 0;
    bool unitW = Soft9UnitW(tri);
    for (uint32_t a = 0; a < draw.layout.count; ++a) {
        if (!(draw.interpolated & (1ull << a)))
            continue;
        const float* plane = tri.plane[2 + a];
        // With w at 1, a flat plane (a colour the same at every corner) gives its value at every
        // pixel: value + 0 * dx + 0 * dy is value for any finite value but -0. It is stored once.
        if (unitW && plane[1] == 0.0f && plane[2] == 0.0f && std::isfinite(plane[0]) &&
            !(plane[0] == 0.0f && std::signbit(plane[0]))) {
            _mm256_storeu_ps(px.attr[a], _mm256_set1_ps(plane[0]));
            continue;
        }
        attrs[count++] = ISoft9Lanes8::Soft9LanePlane<CLanes8>(plane, px.attr[a]);
    }
    __m256 originX = _mm256_set1_ps(tri.x0), originY = _mm256_set1_ps(tri.y0);
    const __m256i lanes = _mm256_set_epi32(7, 6, 5, 4, 3, 2, 1, 0);
    // The edges of tri, then the pair's.
    const CTriangle* tris[2] = {&tri, pair};
    uint32_t edges = pair ? 6 : 3;
    ISoft9Lanes8::CEdgeLanes<CLanes8> edgeLanes[2];
    int64_t step[6];
    for (uint32_t e = 0; e < edges; ++e)
        step[e] = tris[e / 3]->a[e % 3] * SOFT9_SUBPIXEL;
    for (uint32_t t = 0; t < edges / 3; ++t)
        edgeLanes[t] = ISoft9Lanes8::Soft9EdgeLanes<CLanes8>(tris[t]->a);
    CSoft9Surface* depthSurface = draw.depth;
    for (int32_t y = y0; y <= y1; ++y) {
        int32_t first = x0 & ~7;
        int64_t edge[6];
        int64_t fx = (int64_t)first * SOFT9_SUBPIXEL, fy = (int64_t)y * SOFT9_SUBPIXEL;
        for (uint32_t e = 0; e < edges; ++e)
            edge[e] = Soft9EdgeAt(*tris[e / 3], e % 3, fx, fy);
        __m256 dy = _mm256_sub_ps(_mm256_cvtepi32_ps(_mm256_set1_epi32(y)), originY);
        __m256i rowY = _mm256_set1_epi32(y);
        for (int32_t start = first; start <= x1; start += (int32_t)SOFT9_LANES) {
            // A lane is drawn when it is inside tri or the pair (never both: they share an edge).
            uint32_t outside = ISoft9Lanes8::Soft9OutsideLanes<CLanes8>(edgeLanes[0], edge);
            if (pair)
                outside &= ISoft9Lanes8::Soft9OutsideLanes<CLanes8>(edgeLanes[1], edge + 3);
            uint32_t mask = Soft9SpanMask(start, x0, x1) & ~outside;
            for (uint32_t e = 0; e < edges; ++e)
                edge[e] += step[e] * (int64_t)SOFT9_LANES;
            if (!mask)
                continue;
            __m256i xs = _mm256_add_epi32(_mm256_set1_epi32(start), lanes);
            _mm256_storeu_si256((__m256i*)px.x, xs);
            _mm256_storeu_si256((__m256i*)px.y, rowY);
            px.mask = mask;
            __m256 dx = _mm256_sub_ps(_mm256_cvtepi32_ps(xs), originX);
            __m256 z = ISoft9Lanes8::Soft9PlaneAt<CLanes8>(depth, dx, dy);
            _mm256_storeu_ps(px.z, z);
            if (draw.gradients) {
                ISoft9Lanes8::Soft9LaneAttributes<CLanes8>(attrs, count, rhw, unitW, dx, dy, 0);
                Soft9GradientsWide(draw, tri, rhw, dx, dy, px);
                draw.shade(draw, px);
                continue;
            }
            if (draw.spanDepth32) {
                if (start < 0 || start + 8 > (int32_t)depthSurface->m_width) {
                    Soft9FastDepth32(draw, px);
                } else {
                    uint8_t* row = depthSurface->m_bits.data() + (size_t)y * depthSurface->m_pitch +
                                   (size_t)start * 4;
                    __m256i old = _mm256_loadu_si256((const __m256i*)row), next;
                    mask &= ISoft9Lanes8::Soft9DepthLanes<CLanes8>(draw, z, old, &next);
                    px.mask = mask;
                    if (draw.depthWrite && mask)
                        _mm256_storeu_si256((__m256i*)row,
                                            CLanes8::Select(CLanes8::Lanes(mask), next, old));
                }
                if (!px.mask)
                    continue;
            }
            ISoft9Lanes8::Soft9LaneAttributes<CLanes8>(attrs, count, rhw, unitW, dx, dy, 0);
            draw.spanShade(draw, px);
        }
    }
}

}   // namespace
#endif

namespace {

// What one thread knows of the depths stored under the tile it draws, for the hidden test:
// while valid, deepest is at least every stored depth's top 24 bits. Writes under a less,
// less-equal or equal test only lower a pixel's depth and keep it valid; any other depth write
// drops it. It is measured again when asked for after enough writes, as they may have lowered it.
struct CTileDepth {
    int32_t x0, y0, x1, y1;   // the tile on the depth surface
    uint32_t deepest = 0;
    bool valid = false;
    uint32_t written = 0;   // primitives drawn with depth writes since it was measured
    // Writes after which a measure is worth its cost; doubled each time one does not help.
    uint32_t patience = 32;
};

}   // namespace

#if defined(SOFT9_AVX2)
// Soft9Deepest eight pixels at a time: the largest stored value has the largest depth.
__attribute__((target("avx2"))) static uint32_t Soft9Deepest8(const CSoft9Surface* depth,
                                                              const CTileDepth& tile) {
    __m256i deepest = _mm256_setzero_si256();
    int32_t lastRun = tile.x1 + 1 - (int32_t)SOFT9_LANES;
    for (int32_t y = tile.y0; y <= tile.y1; ++y) {
        const uint8_t* row = depth->m_bits.data() + (size_t)y * depth->m_pitch;
        for (int32_t x = tile.x0; x <= tile.x1; x += (int32_t)SOFT9_LANES) {
            const uint8_t* at = row + (size_t)std::min(x, lastRun) * 4;
            deepest = _mm256_max_epu32(deepest, _mm256_loadu_si256((const __m256i*)at));
        }
    }
    __m128i half =
        _mm_max_epu32(_mm256_castsi256_si128(deepest), _mm256_extracti128_si256(deepest, 1));
    half = _mm_max_epu32(half, _mm_shuffle_epi32(half, _MM_SHUFFLE(1, 0, 3, 2)));
    half = _mm_max_epu32(half, _mm_shuffle_epi32(half, _MM_SHUFFLE(2, 3, 0, 1)));
    return (uint32_t)_mm_cvtsi128_si32(half) >> 8;
}
#endif

// The largest depth stored under the tile.
static uint32_t Soft9Deepest(const CDraw& draw, const CTileDepth& tile) {
    const CSoft9Surface* depth = draw.depth;
#if defined(SOFT9_AVX2)
    if (draw.wide && tile.x1 + 1 - tile.x0 >= (int32_t)SOFT9_LANES)
        return Soft9Deepest8(depth, tile);
#endif
    uint32_t deepest = 0;
    for (int32_t y = tile.y0; y <= tile.y1; ++y) {
        const uint8_t* row = depth->m_bits.data() + (size_t)y * depth->m_pitch;
        for (int32_t x = tile.x0; x <= tile.x1; ++x) {
            uint32_t value;
            memcpy(&value, row + (size_t)x * 4, 4);
            deepest = std::max(deepest, value >> 8);
        }
    }
    return deepest;
}

static void Soft9MeasureTile(const CDraw& draw, CTileDepth* tile) {
    tile->deepest = Soft9Deepest(draw, *tile);
    tile->valid = true;
    tile->written = 0;
}

#if defined(SOFT9_AVX2)
// Whether a stored depth under the box x0..x1, y0..y1 reaches limit (limit > 0), eight pixels
// at a time; a run is loaded within the row and its lanes outside the box are left out.
__attribute__((target("avx2"))) static bool Soft9Reached8(const CSoft9Surface* depth, int32_t x0,
                                                          int32_t y0, int32_t x1, int32_t y1,
                                                          uint32_t limit) {
    const __m256i flip = _mm256_set1_epi32((int32_t)0x80000000u);
    // Unsigned v >= limit as a signed comparison of both with their top bit flipped.
    const __m256i below = _mm256_set1_epi32((int32_t)((limit - 1) ^ 0x80000000u));
    const __m256i lanes = _mm256_set_epi32(7, 6, 5, 4, 3, 2, 1, 0);
    const __m256i last = _mm256_set1_epi32(x1 + 1);
    int32_t lastRun = (int32_t)depth->m_width - (int32_t)SOFT9_LANES;
    for (int32_t y = y0; y <= y1; ++y) {
        const uint8_t* row = depth->m_bits.data() + (size_t)y * depth->m_pitch;
        for (int32_t start = x0; start <= x1; start += (int32_t)SOFT9_LANES) {
            int32_t at = std::min(start, lastRun);
            __m256i values = _mm256_loadu_si256((const __m256i*)(row + (size_t)at * 4));
            __m256i x = _mm256_add_epi32(_mm256_set1_epi32(at), lanes);
            __m256i inside = _mm256_and_si256(_mm256_cmpgt_epi32(x, _mm256_set1_epi32(start - 1)),
                                              _mm256_cmpgt_epi32(last, x));
            __m256i reached = _mm256_cmpgt_epi32(_mm256_xor_si256(values, flip), below);
            if (!_mm256_testz_si256(reached, inside))
                return true;
        }
    }
    return false;
}
#endif

// Whether a triangle of a draw with the hidden test fails it at every pixel of the box x0..x1,
// y0..y1 (on the surfaces): the least depth its plane takes over the box, less a margin for the
// rounding of the pixels' own evaluation, quantised as the pixels are, is beyond every depth
// stored under the box. Each step of the pixels' quantisation keeps order, so no pixel's value
// is below the bound's.
static bool Soft9Hidden(const CDraw& draw, const CTriangle& tri, int32_t x0, int32_t y0, int32_t x1,
                        int32_t y1, CTileDepth* tile) {
    const float* plane = tri.plane[0];
    double dx[2] = {(double)x0 - tri.x0, (double)x1 - tri.x0};
    double dy[2] = {(double)y0 - tri.y0, (double)y1 - tri.y0};
    double least = HUGE_VAL, magnitude = 0.0;
    for (double x : dx)
        for (double y : dy) {
            least = std::min(least, plane[0] + plane[1] * x + plane[2] * y);
            magnitude = std::max(
                magnitude, std::fabs(plane[0]) + std::fabs(plane[1] * x) + std::fabs(plane[2] * y));
        }
    // The pixels add and multiply four times in single precision: far less than 2^-20 of the
    // largest term each.
    least -= magnitude * (1.0 / (1 << 20));
    if (!(magnitude < 1.0e30))
        return false;
    // Rounded to the nearest float, the bound is still at most any float at or above it.
    float biased = std::clamp((float)least + draw.depthBias, 0.0f, 1.0f);
    uint32_t bound = (uint32_t)(biased * 16777215.0f + 0.5f);
    // Under a less test a stored depth equal to the bound hides the pixel too.
    if (draw.depthFunc == D3DCMP_LESS)
        ++bound;
    if (bound > 0xFFFFFF)
        return true;
    // A stored value at or above the bound over its stencil byte reaches the bound.
    const uint32_t limit = bound << 8;
    const CSoft9Surface* depth = draw.depth;
    if (!limit)
        return false;
    if (!tile->valid)
        Soft9MeasureTile(draw, tile);
    if (tile->deepest < bound)
        return true;
    if (tile->written >= tile->patience) {
        Soft9MeasureTile(draw, tile);
        if (tile->deepest < bound)
            return true;
        tile->patience *= 2;
    }
#if defined(SOFT9_AVX2)
    if (draw.wide && depth->m_width >= SOFT9_LANES)
        return !Soft9Reached8(depth, x0, y0, x1, y1, limit);
#endif
    for (int32_t y = y0; y <= y1; ++y) {
        const uint8_t* row = depth->m_bits.data() + (size_t)y * depth->m_pitch;
        uint32_t reached = 0;
        for (int32_t x = x0; x <= x1; ++x) {
            uint32_t value;
            memcpy(&value, row + (size_t)x * 4, 4);
            reached |= value >= limit;
        }
        if (reached)
            return false;
    }
    return true;
}

// Whether a triangle of a draw whose fast path reads a texture's most detailed level samples
// that level at every pixel. Its coordinates must be affine over it: every pixel's gradients are
// then the planes' slopes (a pixel whose coordinates are no number has none, and takes the most
// detailed level too), and planes and origin kept well inside the floats keep the coordinates
// finite.
static bool Soft9FastLevelHolds(const CDraw& draw, const CTriangle& tri) {
    if (!Soft9UnitW(tri) || !(std::fabs(tri.x0) < 1.0e15f) || !(std::fabs(tri.y0) < 1.0e15f))
        return false;
    const float* u = tri.plane[2 + draw.fastCoords];
    const float* v = tri.plane[3 + draw.fastCoords];
    for (uint32_t k = 0; k < 3; ++k)
        if (!(std::fabs(u[k]) < 1.0e15f) || !(std::fabs(v[k]) < 1.0e15f))
            return false;
    const Soft9SamplerSetup& sampler = draw.samplers[0];
    const float gradient[4] = {u[1], v[1], u[2], v[2]};
    Soft9LevelChoice choice =
        Soft9ChooseLevel(sampler, sampler.view->levelCount, sampler.view->levels[0].width,
                         sampler.view->levels[0].height, gradient);
    uint32_t first = std::min(sampler.firstLevel, sampler.view->levelCount - 1);
    return choice.level0 == first && !(choice.level1 != choice.level0 && choice.part > 0.0f);
}

static void Soft9DrawTriangle(const CDraw& draw, const float* const* v, int32_t tileX0,
                              int32_t tileY0, int32_t tileX1, int32_t tileY1, CTileDepth* tile) {
    CTriangle tri;
    if (!Soft9SetupTriangle(draw, v, &tri))
        return;
    int32_t x0 = std::max(tri.minX, tileX0), x1 = std::min(tri.maxX, tileX1);
    int32_t y0 = std::max(tri.minY, tileY0), y1 = std::min(tri.maxY, tileY1);
    if (x0 > x1 || y0 > y1 || (draw.hiddenTest && Soft9Hidden(draw, tri, x0, y0, x1, y1, tile)))
        return;
    Soft9SetupAttributes(draw, v, &tri);
    if (draw.fastMips && !Soft9FastLevelHolds(draw, tri)) {
        Soft9DrawTriangle(*draw.general, v, tileX0, tileY0, tileX1, tileY1, tile);
        return;
    }
#if defined(SOFT9_AVX2)
    if (draw.wide) {
        Soft9SpansWide(draw, tri, nullptr, x0, y0, x1, y1);
        return;
    }
#endif
    CPixels px;
    px.row = true;
#if defined(__SSE2__)
    CWidePlanes wide;
    if (!draw.gradients)
        wide.Setup(draw, tri, px);
#endif
    int64_t step[3];
    for (uint32_t e = 0; e < 3; ++e)
        step[e] = tri.a[e] * SOFT9_SUBPIXEL;
#if defined(__SSE2__)
    ISoft9Lanes4::CEdgeLanes<CLanes4> edgeLanes = ISoft9Lanes4::Soft9EdgeLanes<CLanes4>(tri.a);
#endif
    for (int32_t y = y0; y <= y1; ++y) {
        int32_t first = x0 & ~7;
        int64_t edge[3];
        int64_t fx = (int64_t)first * SOFT9_SUBPIXEL, fy = (int64_t)y * SOFT9_SUBPIXEL;
        for (uint32_t e = 0; e < 3; ++e)
            edge[e] = Soft9EdgeAt(tri, e, fx, fy);
        for (int32_t start = first; start <= x1; start += (int32_t)SOFT9_LANES) {
            uint32_t mask = Soft9SpanMask(start, x0, x1);
#if defined(__SSE2__)
            mask &= ~ISoft9Lanes4::Soft9OutsideLanes<CLanes4>(edgeLanes, edge);
#else
            for (uint32_t l = 0; l < SOFT9_LANES; ++l) {
                int64_t lane = (int64_t)l;
                if (edge[0] + lane * step[0] < 0 || edge[1] + lane * step[1] < 0 ||
                    edge[2] + lane * step[2] < 0)
                    mask &= ~(1u << l);
            }
#endif
            for (uint32_t e = 0; e < 3; ++e)
                edge[e] += step[e] * (int64_t)SOFT9_LANES;
            if (!mask)
                continue;
            for (uint32_t l = 0; l < SOFT9_LANES; ++l) {
                px.x[l] = start + (int32_t)l;
                px.y[l] = y;
            }
            px.mask = mask;
#if defined(__SSE2__)
            if (!draw.gradients) {
                // Depth first: the lanes it fails are not interpolated further.
                wide.Depth(px);
                if (draw.spanDepth32) {
                    Soft9FastDepth32(draw, px);
                    if (!px.mask)
                        continue;
                }
                wide.Attributes(px);
                draw.spanShade(draw, px);
                continue;
            }
#endif
            Soft9Interpolate(draw, tri, px);
            draw.shade(draw, px);
        }
    }
}

#if defined(SOFT9_AVX2)
// Two triangles of a draw without depth that share an edge, running it in opposite directions
// (both are kept clockwise, so they lie either side of it), and that have the same planes (the
// halves of a quad whose attributes are affine over it) cover pixels apart from each other,
// which take the same values from either: they are drawn in one pass over their spans. false:
// they are no such pair, and nothing was drawn.
static bool Soft9DrawPair(const CDraw& draw, const float* const* v, const float* const* w,
                          int32_t tileX0, int32_t tileY0, int32_t tileX1, int32_t tileY1) {
    // The planes are set up from the first vertex.
    if (memcmp(v[0], w[0], 2 * sizeof(float)))
        return false;
    CTriangle a, b;
    if (!Soft9SetupTriangle(draw, v, &a) || !Soft9SetupTriangle(draw, w, &b))
        return false;
    bool shared = false;
    for (uint32_t e = 0; e < 3; ++e)
        for (uint32_t f = 0; f < 3; ++f) {
            uint32_t e1 = (e + 1) % 3, f1 = (f + 1) % 3;
            shared |= a.originX[e] == b.originX[f1] && a.originY[e] == b.originY[f1] &&
                      a.originX[e1] == b.originX[f] && a.originY[e1] == b.originY[f];
        }
    if (!shared)
        return false;
    Soft9SetupAttributes(draw, v, &a);
    Soft9SetupAttributes(draw, w, &b);
    bool same = !memcmp(&a.x0, &b.x0, sizeof(float)) && !memcmp(&a.y0, &b.y0, sizeof(float)) &&
                !memcmp(a.plane, b.plane, 2 * sizeof(a.plane[0]));
    for (uint32_t at = 0; at < draw.layout.count && same; ++at)
        if (draw.interpolated & (1ull << at))
            same = !memcmp(a.plane[2 + at], b.plane[2 + at], sizeof(a.plane[0]));
    if (!same || (draw.fastMips && !Soft9FastLevelHolds(draw, a)))
        return false;
    int32_t x0 = std::max(std::min(a.minX, b.minX), tileX0);
    int32_t x1 = std::min(std::max(a.maxX, b.maxX), tileX1);
    int32_t y0 = std::max(std::min(a.minY, b.minY), tileY0);
    int32_t y1 = std::min(std::max(a.maxY, b.maxY), tileY1);
    if (x0 <= x1 && y0 <= y1)
        Soft9SpansWide(draw, a, &b, x0, y0, x1, y1);
    return true;
}
#endif

// A line steps along its major axis, one pixel per pixel centre in [start, end): the last
// pixel is left to the next segment of a strip.
static void Soft9DrawLine(const CDraw& draw, const float* a, const float* b, int32_t tileX0,
                          int32_t tileY0, int32_t tileX1, int32_t tileY1) {
    float dx = b[0] - a[0], dy = b[1] - a[1];
    bool xMajor = std::fabs(dx) >= std::fabs(dy);
    float from = xMajor ? a[0] : a[1], to = xMajor ? b[0] : b[1];
    float length = to - from;
    if (length == 0.0f)
        return;
    int32_t first, last;
    if (length > 0) {
        first = (int32_t)std::ceil(from);
        last = (int32_t)std::ceil(to) - 1;
    } else {
        first = (int32_t)std::floor(to) + 1;
        last = (int32_t)std::floor(from);
    }
    int32_t lo = std::max(xMajor ? tileX0 : tileY0, xMajor ? draw.clipX0 : draw.clipY0);
    int32_t hi = std::min(xMajor ? tileX1 : tileY1, xMajor ? draw.clipX1 : draw.clipY1);
    first = std::max(first, lo);
    last = std::min(last, hi);
    CPixels px;
    px.mask = 0;
    px.row = false;
    uint32_t lane = 0;
    float dudx[8] = {};
    auto shade = [&] {
        if (!px.mask)
            return;
        for (uint32_t l = lane; l < SOFT9_LANES; ++l) {
            px.x[l] = px.x[0];
            px.y[l] = px.y[0];
        }
        for (uint32_t set = 0; set < 8; ++set)
            for (uint32_t c = 0; c < 4; ++c)
                for (uint32_t l = 0; l < SOFT9_LANES; ++l)
                    px.grad[set][c][l] = dudx[set];
        draw.shade(draw, px);
        px.mask = 0;
        lane = 0;
    };
    for (int32_t major = first; major <= last; ++major) {
        float t = ((float)major - from) / length;
        float minor = (xMajor ? a[1] : a[0]) + t * (xMajor ? dy : dx);
        int32_t pixelMinor = (int32_t)std::floor(minor + 0.5f);
        int32_t x = xMajor ? major : pixelMinor, y = xMajor ? pixelMinor : major;
        if (x < std::max(tileX0, draw.clipX0) || x > std::min(tileX1, draw.clipX1) ||
            y < std::max(tileY0, draw.clipY0) || y > std::min(tileY1, draw.clipY1))
            continue;
        float rhw = a[3] + (b[3] - a[3]) * t;
        float w = rhw != 0.0f ? 1.0f / rhw : 0.0f;
        px.x[lane] = x;
        px.y[lane] = y;
        px.z[lane] = a[2] + (b[2] - a[2]) * t;
        for (uint32_t k = 0; k < draw.layout.count; ++k)
            px.attr[k][lane] = (a[4 + k] + (b[4 + k] - a[4 + k]) * t) * w;
        px.mask |= 1u << lane;
        if (++lane == SOFT9_LANES)
            shade();
    }
    shade();
}

// Whether the tile has primitives to draw and the memo does not give its pixels; key gets the
// drawing's hash for the memo.
bool CSoft9Raster::StartTile(uint32_t tile, uint64_t* key) {
    if (m_mergeRuns)
        ResolveTile(tile);
    if (m_bins[tile].empty() || (m_memos[0] && RecallTile(tile, key)))
        return false;
    m_tileDrawn[tile] = 1;
    return true;
}

void CSoft9Raster::DrawTile(uint32_t tile) {
    uint64_t key = 0;
    if (!StartTile(tile, &key))
        return;
    DrawRows(tile, 0, SOFT9_TILE);
    if (m_memos[0])
        KeepTile(tile, key);
}

// Draws the tile's primitives over its rows firstRow .. firstRow + rows - 1 (counted within the
// tile). Every pixel takes its values from the primitives' planes at its own position, so the
// rows of a tile drawn in parts, on any threads, get the pixels the whole tile gets.
void CSoft9Raster::DrawRows(uint32_t tile, uint32_t firstRow, uint32_t rows) {
    const std::vector<uint32_t>& bin = m_bins[tile];
    int32_t tileX0 = (int32_t)((tile % m_tilesX) * SOFT9_TILE);
    int32_t tileY0 = (int32_t)((tile / m_tilesX) * SOFT9_TILE + firstRow);
    int32_t tileX1 = tileX0 + (int32_t)SOFT9_TILE - 1, tileY1 = tileY0 + (int32_t)rows - 1;
#if defined(__SSE2__)
    // The rows of the target and depth surfaces were last written by whichever thread cleared
    // them: ask for them all now, so the misses overlap instead of stalling pixel by pixel.
    for (const CSoft9Surface* surface : {m_binTarget, m_binDepth}) {
        if (!surface || (uint32_t)tileX0 >= surface->m_width)
            continue;
        uint32_t bytes = Soft9FormatBytes(surface->m_format);
        uint32_t right = std::min((uint32_t)tileX1 + 1, surface->m_width);
        uint32_t bottom = std::min((uint32_t)tileY1 + 1, surface->m_height);
        for (uint32_t y = (uint32_t)tileY0; y < bottom; ++y) {
            const uint8_t* row = surface->m_bits.data() + (size_t)y * surface->m_pitch;
            for (uint32_t x = (uint32_t)tileX0 * bytes; x < right * bytes; x += 64)
                _mm_prefetch((const char*)row + x, _MM_HINT_T0);
        }
    }
#endif
    CTileDepth depth;
    if (m_binDepth) {
        depth.x0 = tileX0;
        depth.y0 = tileY0;
        depth.x1 = std::min(tileX1, (int32_t)m_binDepth->m_width - 1);
        depth.y1 = std::min(tileY1, (int32_t)m_binDepth->m_height - 1);
    }
    size_t count = bin.size();
    uint32_t vertexBytes = m_draws.empty() ? 0 : m_draws.back().stride * 4;
    for (size_t i = 0; i < count; ++i) {
#if defined(__SSE2__)
        // The primitives of a bin lie scattered through the queue's lists: ask for the record
        // of the primitive eight ahead and the vertices of the one three ahead, so the set-up does
        // not wait for them.
        if (i + 8 < count)
            _mm_prefetch((const char*)&m_prims[bin[i + 8]], _MM_HINT_T0);
        if (i + 3 < count)
            for (uint32_t ref : m_prims[bin[i + 3]].vertex) {
                const char* at = (const char*)(m_verts.data() + ref);
                _mm_prefetch(at, _MM_HINT_T0);
                _mm_prefetch(at + vertexBytes - 1, _MM_HINT_T0);
            }
#endif
        const CPrim& prim = m_prims[bin[i]];
        const CDraw& draw = m_draws[prim.draw];
        const float* v[3] = {&m_verts[prim.vertex[0]], &m_verts[prim.vertex[1]],
                             &m_verts[prim.vertex[2]]};
#if defined(SOFT9_AVX2)
        // The two halves of a quad, one after the other, are drawn together.
        if (!draw.lines && draw.wide && !draw.depth && i + 1 < count &&
            m_prims[bin[i + 1]].draw == prim.draw) {
            const CPrim& next = m_prims[bin[i + 1]];
            const float* w[3] = {&m_verts[next.vertex[0]], &m_verts[next.vertex[1]],
                                 &m_verts[next.vertex[2]]};
            if (Soft9DrawPair(draw, v, w, tileX0, tileY0, tileX1, tileY1)) {
                ++i;
                continue;
            }
        }
#endif
        if (draw.lines)
            Soft9DrawLine(draw.fastMips ? *draw.general : draw, v[0], v[1], tileX0, tileY0, tileX1,
                          tileY1);
        else
            Soft9DrawTriangle(draw, v, tileX0, tileY0, tileX1, tileY1, &depth);
        if (draw.depthWrite) {
            bool lowers = draw.depthFunc == D3DCMP_LESS || draw.depthFunc == D3DCMP_LESSEQUAL ||
                          draw.depthFunc == D3DCMP_EQUAL || draw.depthFunc == D3DCMP_NEVER;
            if (lowers)
                ++depth.written;
            else
                depth.valid = false;
        }
    }
}
