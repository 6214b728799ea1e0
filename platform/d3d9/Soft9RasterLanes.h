// platform/d3d9/Soft9RasterLanes.h: the fast path's stages written once over the lane width, V
// being CLanes4 (128-bit registers) or CLanes8 (256-bit registers). Soft9RasterInt.h includes
// it twice: in ISoft9Lanes4, and in ISoft9Lanes8 between SOFT9_AVX2_BEGIN and SOFT9_AVX2_END,
// so each width's copies are built for the processors that run them (hence no include guard).
// They do the general path's float operations in its order (no fused multiply-add), so every
// width gives the same pixels.

// std::clamp(v, 0, 1), a NaN kept as NaN.
template <class V>
SOFT9_INLINE typename V::F Soft9ClampUnit(typename V::F v) {
    return V::Max(V::Zero(), V::Min(V::Set(1.0f), v));
}

// Soft9Unorm8 of the lanes; a NaN gives 0 as the scalar conversion's low bits do.
template <class V>
SOFT9_INLINE typename V::I Soft9Unorm8Lanes(typename V::F v) {
    typename V::F scaled = V::Add(V::Mul(Soft9ClampUnit<V>(v), V::Set(255.0f)), V::Set(0.5f));
    return V::AndI(V::Truncate(scaled), V::SetI(0xFF));
}

// The byte table's values of the channel at shift: i / 255, correctly rounded like the table.
template <class V>
SOFT9_INLINE typename V::F Soft9UnormChannel(typename V::I argb, int shift) {
    typename V::I byte = V::AndI(V::Right(argb, shift), V::SetI(0xFF));
    return V::Div(V::Float(byte), V::Set(255.0f));
}

// Soft9Floor of the lanes within +-1e8.
template <class V>
SOFT9_INLINE typename V::F Soft9FloorLanes(typename V::F x) {
    typename V::F truncated = V::Float(V::Truncate(x));
    return V::Sub(truncated, V::And(V::Greater(truncated, x), V::Set(1.0f)));
}

template <class V>
SOFT9_INLINE typename V::I Soft9FiniteLanes(typename V::F x) {
    typename V::I magnitude = V::AndI(V::AsI(x), V::SetI(0x7FFFFFFF));
    return V::GreaterI(V::SetI(0x7F800000), magnitude);
}

// Linear filtering between four corners, by the fractions ax and ay.
template <class V>
SOFT9_INLINE typename V::F Soft9Bilinear(typename V::F t00, typename V::F t10, typename V::F t01,
                                         typename V::F t11, typename V::F ax, typename V::F ay) {
    typename V::F upper = V::Add(t00, V::Mul(V::Sub(t10, t00), ax));
    typename V::F lower = V::Add(t01, V::Mul(V::Sub(t11, t01), ax));
    return V::Add(upper, V::Mul(V::Sub(lower, upper), ay));
}

// Where the lanes sample the fast path's level: the texel left of and above each (the one it
// falls in when point filtering) and the fractions towards the next, from the coordinates u, v
// as Soft9Filter takes them (non-finite ones at 0, far ones held within +-1e8).
template <class V>
struct CTexelPosition {
    typename V::F ax, ay;
    typename V::I left, top;
};

template <class V>
SOFT9_INLINE CTexelPosition<V> Soft9TexelPosition(const CDraw& draw, const float* u,
                                                  const float* v) {
    typename V::F x = V::Mul(V::Load(u), V::Set((float)draw.fastLevel.width));
    typename V::F y = V::Mul(V::Load(v), V::Set((float)draw.fastLevel.height));
    typename V::F finite = V::AsF(V::AndI(Soft9FiniteLanes<V>(x), Soft9FiniteLanes<V>(y)));
    x = V::And(x, finite);
    y = V::And(y, finite);
    typename V::F low = V::Set(-1.0e8f), high = V::Set(1.0e8f);
    x = V::Min(V::Max(x, low), high);
    y = V::Min(V::Max(y, low), high);
    if (draw.fastFilter == D3DTEXF_LINEAR) {
        x = V::Sub(x, V::Set(0.5f));
        y = V::Sub(y, V::Set(0.5f));
    }
    typename V::F fx = Soft9FloorLanes<V>(x), fy = Soft9FloorLanes<V>(y);
    return {V::Sub(x, fx), V::Sub(y, fy), V::Truncate(fx), V::Truncate(fy)};
}

// The lanes where value passes the comparison func with reference, all bits set.
template <class V>
SOFT9_INLINE typename V::I Soft9CompareLanes(uint32_t func, typename V::I value,
                                             typename V::I reference) {
    typename V::I all = V::SetI(-1);
    switch (func) {
        case D3DCMP_NEVER:
            return V::ZeroI();
        case D3DCMP_LESS:
            return V::GreaterI(reference, value);
        case D3DCMP_EQUAL:
            return V::EqualI(value, reference);
        case D3DCMP_LESSEQUAL:
            return V::XorI(V::GreaterI(value, reference), all);
        case D3DCMP_GREATER:
            return V::GreaterI(value, reference);
        case D3DCMP_NOTEQUAL:
            return V::XorI(V::EqualI(value, reference), all);
        case D3DCMP_GREATEREQUAL:
            return V::XorI(V::GreaterI(reference, value), all);
        default:
            return all;
    }
}

// The lanes whose alpha, quantised to a byte as it would be written, passes the draw's alpha
// test, a bit each.
template <class V>
SOFT9_INLINE uint32_t Soft9AlphaLanes(const CDraw& draw, typename V::I alpha) {
    return V::Signs(Soft9CompareLanes<V>(draw.alphaFunc, alpha, V::SetI((int32_t)draw.alphaRef)));
}

// The fast path's modulate, blend and conversion of the lanes, one channel a register: texel
// holds the filtered texel's r, g, b and a, the diffuse colour is read at `at` of its lanes, and
// old holds the target's pixels. The X of X8R8G8B8 is written as opaque: its channel is not
// worked out.
template <class V, bool TBlend>
SOFT9_INLINE typename V::I Soft9ModulateChannels(const CDraw& draw, const CPixels& px, uint32_t at,
                                                 const typename V::F* texel, typename V::I old,
                                                 bool opaque, uint32_t* pass) {
    typename V::F src[4];
    for (uint32_t c = 0; c < 4; ++c) {
        typename V::F diffuse = V::Load(px.attr[draw.fastColor[c]] + at);
        src[c] = c < 3 || draw.fastAlpha == 0 ? V::Mul(texel[c], diffuse)
                 : draw.fastAlpha == 1        ? texel[3]
                                              : diffuse;
        src[c] = Soft9ClampUnit<V>(src[c]);
    }
    if (draw.alphaTest)
        *pass &= Soft9AlphaLanes<V>(draw, Soft9Unorm8Lanes<V>(src[3]));
    typename V::I argb = V::SetI(opaque ? (int32_t)0xFF000000u : 0);
    typename V::F inverse = V::Sub(V::Set(1.0f), src[3]);
    for (uint32_t c = 0; c < (opaque ? 3u : 4u); ++c) {
        int shift = c == 3 ? 24 : 16 - 8 * (int)c;
        typename V::F out = src[c];
        if (TBlend)
            out = V::Add(V::Mul(src[c], src[3]), V::Mul(Soft9UnormChannel<V>(old, shift), inverse));
        argb = V::OrI(argb, V::Left(Soft9Unorm8Lanes<V>(out), shift));
    }
    return argb;
}

// The 24-bit depth test of the lanes at depths z (before the bias) over the stored values old
// (24 bits of depth over 8 of stencil): the lanes that pass, as a bit mask, and the values they
// would store in next. The depths are below 2^24, so signed comparisons hold.
template <class V>
SOFT9_INLINE uint32_t Soft9DepthLanes(const CDraw& draw, typename V::F z, typename V::I old,
                                      typename V::I* next) {
    z = Soft9ClampUnit<V>(V::Add(z, V::Set(draw.depthBias)));
    typename V::F scaled = V::Add(V::Mul(z, V::Set(16777215.0f)), V::Set(0.5f));
    // A NaN depth quantises to 0, as the scalar conversion's low bits do.
    typename V::I zq = V::AndI(V::Truncate(scaled), V::AsI(V::Ordered(z, z)));
    typename V::I pass = Soft9CompareLanes<V>(draw.depthFunc, zq, V::Right(old, 8));
    *next = V::OrI(V::Left(zq, 8), V::AndI(old, V::SetI(0xFF)));
    return V::Signs(pass);
}

// Each of a span's eight lanes' offset from its first pixel along the three edges of a
// triangle whose edge functions step by a per pixel, V::LANES / 2 lanes of 64 bits a register.
template <class V>
struct CEdgeLanes {
    static constexpr uint32_t REGISTERS = SOFT9_LANES / (V::LANES / 2);
    typename V::I offset[REGISTERS][3];
};

template <class V>
SOFT9_INLINE CEdgeLanes<V> Soft9EdgeLanes(const int64_t* a) {
    CEdgeLanes<V> lanes;
    for (uint32_t r = 0; r < CEdgeLanes<V>::REGISTERS; ++r)
        for (uint32_t e = 0; e < 3; ++e)
            lanes.offset[r][e] = V::Ramp64(a[e] * SOFT9_SUBPIXEL, (int64_t)(r * (V::LANES / 2)));
    return lanes;
}

// The lanes of a span outside the triangle, a bit each, from its edge functions at the span's
// first pixel: those where any edge function is negative, the sign of their OR.
template <class V>
SOFT9_INLINE uint32_t Soft9OutsideLanes(const CEdgeLanes<V>& lanes, const int64_t* edge) {
    typename V::I base[3] = {V::Set64(edge[0]), V::Set64(edge[1]), V::Set64(edge[2])};
    uint32_t outside = 0;
    for (uint32_t r = 0; r < CEdgeLanes<V>::REGISTERS; ++r) {
        typename V::I any = V::OrI(
            V::OrI(V::Add64(base[0], lanes.offset[r][0]), V::Add64(base[1], lanes.offset[r][1])),
            V::Add64(base[2], lanes.offset[r][2]));
        outside |= V::Signs64(any) << (V::LANES / 2 * r);
    }
    return outside;
}

// A plane of a triangle (value, d/dx, d/dy at its first vertex) on every lane, and where its
// values go.
template <class V>
struct CLanePlane {
    typename V::F value, dx, dy;
    float* out;
};

template <class V>
SOFT9_INLINE CLanePlane<V> Soft9LanePlane(const float* plane, float* out) {
    return {V::Set(plane[0]), V::Set(plane[1]), V::Set(plane[2]), out};
}

template <class V>
SOFT9_INLINE typename V::F Soft9PlaneAt(const CLanePlane<V>& p, typename V::F dx,
                                        typename V::F dy) {
    return V::Add(V::Add(p.value, V::Mul(p.dx, dx)), V::Mul(p.dy, dy));
}

// The attributes of the lanes at offsets dx, dy from the first vertex, stored from lane `at` of
// each plane's list: over w, or as they are when 1/w is 1 over the whole triangle (w is exactly
// 1 there, and multiplying by it would change no bit).
template <class V>
SOFT9_INLINE void Soft9LaneAttributes(const CLanePlane<V>* attrs, uint32_t count,
                                      const CLanePlane<V>& rhw, bool unitW, typename V::F dx,
                                      typename V::F dy, uint32_t at) {
    if (unitW) {
        for (uint32_t a = 0; a < count; ++a)
            V::Store(attrs[a].out + at, Soft9PlaneAt<V>(attrs[a], dx, dy));
        return;
    }
    typename V::F r = Soft9PlaneAt<V>(rhw, dx, dy);
    typename V::F w = V::And(V::Div(V::Set(1.0f), r), V::NotEqual(r, V::Zero()));
    for (uint32_t a = 0; a < count; ++a)
        V::Store(attrs[a].out + at, V::Mul(Soft9PlaneAt<V>(attrs[a], dx, dy), w));
}

// The fast path's texel, modulate, blend and write of the lanes over texels kept as unit
// floats, V::LANES / 4 pixels a register with their four channels each: a texel is a load
// rather than four conversions, and its corners, filter, modulate and blend are the same
// operations in the same order on the same values as the general path's.
template <class V, bool TBlend>
void Soft9FastColorPixels(const CDraw& draw, CPixels& px) {
    constexpr uint32_t PIXELS = V::LANES / 4;
    bool linear = draw.fastFilter == D3DTEXF_LINEAR;
    const float* texels = draw.fastUnit;
    CSoft9Surface* target = draw.target;
    bool opaque = target->m_format == D3DFMT_X8R8G8B8;
    const typename V::F one = V::Set(1.0f);
    for (uint32_t half = 0; half < SOFT9_LANES; half += 4) {
        uint32_t mask = (px.mask >> half) & 0xF;
        if (!mask)
            continue;
        CTexelPosition<CLanes4> position = Soft9TexelPosition<CLanes4>(
            draw, px.attr[draw.fastCoords] + half, px.attr[draw.fastCoords + 1] + half);
        alignas(16) float ax[4], ay[4];
        _mm_store_ps(ax, position.ax);
        _mm_store_ps(ay, position.ay);
        // The texel numbers of each lane's four corners: 00, 10, 01, 11 (point filtering reads
        // the first).
        alignas(16) int32_t corner[4][4];
        V::Corners(draw, position.left, position.top, corner);
        __m128 diffuse[4];
        Soft9DiffuseByLane(draw, px, half, diffuse);
        uint8_t* at[4] = {};
        bool row = Soft9RowInside(px, half, target);
        alignas(16) uint32_t old[4] = {};
        __m128i olds = Soft9GatherTarget<TBlend>(px, half, mask, target, at, row, old);
        // Each register's pixels, kept in registers: narrow stores read back as one wide load
        // would stall.
        __m128i packed[4 / PIXELS] = {}, tested[4 / PIXELS] = {};
        for (uint32_t l = 0; l < 4; l += PIXELS) {
            if (!((mask >> l) & ((1u << PIXELS) - 1)))
                continue;
            // Every pixel of a register is sampled: a lane of a drawn run of four has
            // coordinates too, and addressing keeps them on the texture.
            const float* corners[4][PIXELS];
            for (uint32_t k = 0; k < 4; ++k)
                for (uint32_t p = 0; p < PIXELS; ++p)
                    corners[k][p] = texels + (size_t)corner[k][l + p] * 4;
            typename V::F texel;
            if (!linear) {
                texel = V::LoadPixels(corners[0]);
            } else {
                texel = Soft9Bilinear<V>(V::LoadPixels(corners[0]), V::LoadPixels(corners[1]),
                                         V::LoadPixels(corners[2]), V::LoadPixels(corners[3]),
                                         V::PerPixel(ax + l), V::PerPixel(ay + l));
            }
            typename V::F color = V::Pixels(diffuse + l);
            typename V::F src = V::Mul(texel, color);
            if (draw.fastAlpha == 1)
                src = V::AlphaFrom(src, texel);
            else if (draw.fastAlpha == 2)
                src = V::AlphaFrom(src, color);
            src = Soft9ClampUnit<V>(src);
            if (draw.alphaTest)
                tested[l / PIXELS] = V::PackPixels(Soft9Unorm8Lanes<V>(src));
            typename V::F out = src;
            if (TBlend) {
                typename V::F dest = V::Div(V::Float(V::PixelBytes(old + l)), V::Set(255.0f));
                if (opaque)
                    dest = V::AlphaFrom(dest, one);
                typename V::F alpha = V::SplatAlpha(src);
                out = V::Add(V::Mul(src, alpha), V::Mul(dest, V::Sub(one, alpha)));
            }
            packed[l / PIXELS] = V::PackPixels(Soft9Unorm8Lanes<V>(out));
        }
        __m128i argb = V::JoinPixels(packed);
        if (opaque)
            argb = _mm_or_si128(argb, _mm_set1_epi32((int32_t)0xFF000000u));
        if (draw.alphaTest)
            mask &= Soft9AlphaLanes<CLanes4>(draw, _mm_srli_epi32(V::JoinPixels(tested), 24));
        Soft9WriteLanes(at, row, mask, olds, argb);
    }
}
