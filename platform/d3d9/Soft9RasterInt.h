// platform/d3d9/Soft9RasterInt.h: what the units of the software device's drawing share: the
// queue's records (draws, primitives, the front end's runs), the lanes of pixels, the raster
// that owns them, and the 128- and 256-bit registers the fast path's stages of
// Soft9RasterLanes.h are written over. Only Soft9Raster.cpp (the front end), Soft9RasterTile.cpp
// (the tile rasteriser) and Soft9RasterPixel.cpp (the pixel stages) include it.
//
// Invariants:
//   1. A tile is drawn by one thread, its primitives in submission order; everything a pixel's
//      value depends on is computed the same way whichever thread draws it, so the pixels do not
//      depend on the thread count.
//   2. A queued draw holds references on its target, depth surface, pixel shader and textures
//      until it is drawn; it copied every state it reads.
//   3. Every other read or write of a surface (locks, copies, clears, presents, direct views)
//      flushes the queue first, so a texture never changes under a queued draw.
//   4. Pixel centres lie at integer coordinates; an edge through a centre owns it only when it
//      is a top or a left edge, so triangles sharing an edge draw its pixels once.
//   5. The runs of a draw's primitives are merged in run order, so the bins hold them in
//      submission order whatever thread handled each run.
//   6. The fast paths and their 128- and 256-bit forms (written once over the lane width where
//      they share their steps) do the general path's float operations in its order (no fused
//      multiply-add), skipping only work whose result is not used, so every path gives the same
//      pixels.
//   7. The front end of a draw with several runs waits for the next pass of the threads (the
//      next draw's vertices, or the flush), and draws before that draw's are queued: the queue
//      keeps the order of submission. It reads only what the draw kept (its scratch set, its
//      indices), never the caller's buffers, which may change before then.
#pragma once
#include <algorithm>
#include <atomic>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
// 256-bit versions of the hottest stages, built for processors with AVX2 and chosen at run
// time; they do the narrower code's operations (never a fused multiply-add) on more lanes.
#define SOFT9_AVX2 1
#endif
#endif

#include "platform/d3d9/Soft9Int.h"

namespace ISoft9Raster {

constexpr uint32_t SOFT9_TILE = 64;
constexpr uint32_t SOFT9_MAX_ATTRS = 4 + 4 + 1 + 8 * 4;
constexpr int64_t SOFT9_SUBPIXEL = 256;

// Floats a resize leaves unset: the vertex lists grow by whole draws that are written next.
template <class T>
struct CUnsetAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = CUnsetAllocator<U>;
    };
    CUnsetAllocator() = default;
    template <class U>
    CUnsetAllocator(const CUnsetAllocator<U>&) {}
    template <class U, class... TArgs>
    void construct(U* at, TArgs&&... args) {
        if constexpr (sizeof...(TArgs) == 0)
            ::new ((void*)at) U;
        else
            ::new ((void*)at) U(std::forward<TArgs>(args)...);
    }
};
using CFloats = std::vector<float, CUnsetAllocator<float>>;

// Where the pixel stage finds each attribute in a vertex (after x, y, z, rhw); -1: not carried.
struct CAttrLayout {
    uint32_t count = 0;
    int32_t diffuse = -1, specular = -1, fog = -1, tex[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
};

struct CPixels;
struct CDraw;
using FSoft9Shade = void (*)(const CDraw& draw, CPixels& pixels);

struct CDraw {
    // The pixel stage chosen for the state set: the general one, or a fast path for textured
    // modulate with or without depth and alpha blending (the UI and the opaque world).
    FSoft9Shade shade;
    // The fast path over a triangle's spans: the 32-bit depth test, done before the other
    // attributes are interpolated, then the rest of the pixel stage.
    bool spanDepth32;
    FSoft9Shade spanShade;
    bool gradients;          // whether sampling needs the coordinates' gradients
    uint64_t interpolated;   // the attributes the pixel stage reads, a bit each
    uint8_t fastAlpha;       // fast path: 0 texel x diffuse, 1 texel, 2 diffuse
    int32_t fastCoords;      // fast path: where u, v lie in the attributes
    // Fast path: where each channel's multiplier of the texel lies in the attributes, the
    // diffuse colour's or a slot past the vertex's attributes that holds a constant (the
    // texture factor's channel, or 1 for a texel taken as it is), one bit each in fastConstants.
    int32_t fastColor[4];
    uint8_t fastConstants;
    float fastConstant[4];
    // Fast path of a texture with mips: fastLevel is its most detailed level, which a triangle
    // whose coordinates are affine over it may show at every pixel; the others are drawn by
    // general, the same draw on the general path.
    bool fastMips;
    std::shared_ptr<const CDraw> general;
    Soft9TexLevel fastLevel;
    const float* fastUnit;   // fastLevel's texels as unit floats, or null
    bool wide;               // the AVX2 versions of the fast path's stages run
    bool fastSpan;           // wide, and the addressing has a vector form
    uint32_t fastFilter, fastAddressU, fastAddressV;
    CSoft9Surface* target;
    CSoft9Surface* depth;                     // null: no depth or stencil test
    int32_t clipX0, clipY0, clipX1, clipY1;   // inclusive pixel bounds
    bool lines;
    uint32_t stride;   // floats per screen vertex
    CAttrLayout layout;
    // Depth and stencil.
    bool depthTest, depthWrite, stencil;
    // A less or less-equal test on 24-bit depth with no stencil: a triangle that fails it at
    // every pixel changes nothing, so one found behind all it covers is skipped.
    bool hiddenTest;
    uint32_t depthFunc;
    float depthBias;
    uint32_t stencilFunc, stencilRef, stencilMask, stencilWriteMask;
    uint32_t stencilFail, stencilDepthFail, stencilPass;
    // Pixel stage.
    bool alphaTest;
    uint32_t alphaFunc, alphaRef;
    bool fog;
    float fogColor[3];
    bool blend;
    uint32_t srcBlend, destBlend, blendOp;
    uint32_t writeMask;
    IDirect3DPixelShader9* pixelShader;
    const Soft9Program* pixelProgram;
    std::array<float, 4> psConstants[SOFT9_PS_CONSTANTS];
    std::shared_ptr<const Soft9Cascade> cascade;
    uint32_t textureFactor;
    Soft9SamplerSetup samplers[SOFT9_STAGES];
    IDirect3DBaseTexture9* textures[SOFT9_STAGES];
    uint32_t samplerSet[SOFT9_STAGES];   // the coordinate set each sampler reads
    bool projected[SOFT9_STAGES];
    uint32_t texMask;              // ps: the tN a tex instruction samples
    uint32_t readMask;             // ps: the tN a tex, texbem or texm3x3vspec instruction samples
    float bump[SOFT9_STAGES][4];   // ps: each stage's bump matrix (00, 01, 10, 11)
    uint32_t coordMask;            // ps: the coordinate sets tex, texcoord and texkill read
    // The fast path of a pixel program (Soft9ShadeProgram): the constants with the program's
    // own in their registers, the registers that start at zero (a component is read before it
    // is written), a bit each (r0, r1, then t0-t3), and the stages whose level is chosen pixel
    // by pixel (sampled with the gradients), a bit each.
    std::array<float, 4> programFile[SOFT9_PS_CONSTANTS];
    uint8_t programZeros, programLevels;
    // A hash of everything above the pixels depend on, from the state the draw was made of and
    // the contents of its textures; with its primitives' vertices it stands for what the draw
    // does to a tile.
    uint64_t signature;
};

struct CPrim {
    uint32_t draw;
    uint32_t vertex[3];   // float offsets of the screen vertices
    uint64_t hash = 0;    // of the vertices' bytes, while tiles may be kept (else 0)
};

// A draw's primitives are clipped, culled and bounded in runs on the drawing threads; each run
// keeps what it yields, and the runs are merged into the queue in their order, so every tile
// still sees the primitives in submission order. A vertex reference with SOFT9_LOCAL set lies
// in the run's own vertices (made by clipping), else in the raster's.
constexpr uint32_t SOFT9_LOCAL = 0x80000000u;
// Aligned to a cache line of its own: the threads grow neighbouring runs at once.
struct alignas(64) CFrontRun {
    std::vector<float> verts;
    std::vector<CPrim> prims;
    std::vector<std::array<int32_t, 4>> bounds;   // pixels x0, y0, x1, y1 within the clip
    // When a draw has several runs: the run's primitives by tile, numbered within the run, all
    // in one list: tile t's are tileEntries[tileStart[t]] up to tileEntries[tileStart[t + 1]].
    // The list only grows with what the whole run covers, so a primitive that moves from tile to
    // tile in a steady scene finds its room there, where a list per tile would grow in each
    // tile it reaches. Both lists only grow, keeping their room from target to target.
    std::vector<uint32_t> tileEntries;
    std::vector<uint32_t> tileStart;

    void Bin(uint32_t tilesX, uint32_t tileCount) {
        // Each tile's count, then its start; placing the entries moves each start to the next.
        tileStart.assign(tileCount + 1, 0);
        ForEachTile(tilesX, [&](size_t tile, uint32_t) { ++tileStart[tile + 1]; });
        for (uint32_t tile = 0; tile < tileCount; ++tile)
            tileStart[tile + 1] += tileStart[tile];
        tileEntries.resize(tileStart[tileCount]);
        ForEachTile(tilesX, [&](size_t tile, uint32_t k) { tileEntries[tileStart[tile]++] = k; });
        for (uint32_t tile = tileCount; tile > 0; --tile)
            tileStart[tile] = tileStart[tile - 1];
        tileStart[0] = 0;
    }

    // Calls visit(tile, k) for each primitive k, in order, and each tile its box meets.
    template <typename FVisit>
    void ForEachTile(uint32_t tilesX, FVisit&& visit) const {
        const int32_t tile = (int32_t)SOFT9_TILE;
        for (size_t k = 0; k < bounds.size(); ++k) {
            const std::array<int32_t, 4>& box = bounds[k];
            for (int32_t ty = box[1] / tile; ty <= box[3] / tile; ++ty)
                for (int32_t tx = box[0] / tile; tx <= box[2] / tile; ++tx)
                    visit((size_t)ty * tilesX + (size_t)tx, (uint32_t)k);
        }
    }

    uint32_t Add(uint32_t floats) {
        uint32_t at = (uint32_t)verts.size();
        verts.resize(at + floats);
        return at | SOFT9_LOCAL;
    }
};

// Clip-space planes a draw's primitives are clipped against.
struct CClipPlanes {
    uint32_t count = 0;
    float plane[13][4];
};

// A draw's front end lists: its vertices in clip space, their outcodes and screen vertices
// (UINT32_MAX: outside a plane), its indices kept while its front end waits, and its runs with
// their first primitives in the queue.
struct CScratch {
    CFloats clip;
    std::vector<uint32_t> codes, screen;
    std::vector<uint16_t, CUnsetAllocator<uint16_t>> indices;
    std::vector<CFrontRun> runs;
    std::vector<uint32_t> runFirst;
};

// What the front end of a draw reads once its vertices are in its scratch set.
struct CFrontJob {
    uint32_t drawIndex, type, primitives, runSize, runs, floats, attrCount, cullMode;
    bool lineType, pretransformed;
    D3DVIEWPORT9 viewport;
    CClipPlanes planes;
    int64_t shift;             // added to an index: the vertex counted from the lowest
    const uint16_t* indices;   // the call's, or null
    uint32_t set;
};

// The lanes of up to 8 pixels on their way through the pixel stage.
struct CPixels {
    uint32_t mask;
    bool row;   // the lanes are x[0] .. x[0] + 7 of one row, within one tile
    int32_t x[SOFT9_LANES], y[SOFT9_LANES];
    float z[SOFT9_LANES];
    float attr[SOFT9_MAX_ATTRS][SOFT9_LANES];
    float grad[8][4][SOFT9_LANES];   // per coordinate set: du/dx, dv/dx, du/dy, dv/dy
};

uint32_t Soft9ElementBytes(uint32_t type);

struct CElement {
    uint32_t offset, type;
};

// The elements of stream 0 by usage | index << 8.
struct CInputLayout {
    struct Item {
        uint16_t key;
        CElement element;
    };
    std::vector<Item> items;
    uint32_t end = 0;   // bytes a vertex spans
    bool pretransformed = false;
    const CElement* Find(uint16_t key) const {
        for (const Item& item : items)
            if (item.key == key)
                return &item.element;
        return nullptr;
    }
    void Add(uint8_t usage, uint8_t index, uint32_t offset, uint32_t type) {
        items.push_back({(uint16_t)(usage | index << 8), {offset, type}});
        end = std::max(end, offset + Soft9ElementBytes(type));
    }
};

constexpr uint8_t SOFT9_USAGE_POSITIONT = 9;

// What a queued draw's copy of the state is made from, as the last draw had it.
struct CDrawKey {
    CSoft9Surface* target;
    CSoft9Surface* depth;
    bool lineType, wide;
    D3DVIEWPORT9 viewport;
    IDirect3DPixelShader9* pixelShader;
    const Soft9Program* pixelProgram;
    IDirect3DBaseTexture9* textures[SOFT9_STAGES];
    uint32_t lods[SOFT9_STAGES];
    uint32_t renderStates[SOFT9_RENDER_STATES];
    std::array<float, 4> psConstants[SOFT9_PS_CONSTANTS];
    uint32_t samplerStates[SOFT9_STAGES][SOFT9_SAMPLER_STATES];
    uint32_t stageStates[SOFT9_STAGES][SOFT9_STAGE_STATES];

    bool Matches(const Soft9DrawInput& input, const CSoft9Surface* t, const CSoft9Surface* d,
                 bool lines, bool vectors) const {
        if (t != target || d != depth || lines != lineType || vectors != wide ||
            input.pixelShader != pixelShader || input.pixelProgram != pixelProgram ||
            memcmp(&input.viewport, &viewport, sizeof(viewport)) ||
            memcmp(input.textures, textures, sizeof(textures)))
            return false;
        for (uint32_t s = 0; s < SOFT9_STAGES; ++s)
            if (textures[s] && textures[s]->GetLOD() != lods[s])
                return false;
        return !memcmp(input.renderStates, renderStates, sizeof(renderStates)) &&
               !memcmp(input.samplerStates, samplerStates, sizeof(samplerStates)) &&
               !memcmp(input.stageStates, stageStates, sizeof(stageStates)) &&
               !memcmp(input.psConstants, psConstants, sizeof(psConstants));
    }
    void Remember(const Soft9DrawInput& input, CSoft9Surface* t, CSoft9Surface* d, bool lines,
                  bool vectors) {
        target = t;
        depth = d;
        lineType = lines;
        wide = vectors;
        viewport = input.viewport;
        pixelShader = input.pixelShader;
        pixelProgram = input.pixelProgram;
        memcpy(textures, input.textures, sizeof(textures));
        for (uint32_t s = 0; s < SOFT9_STAGES; ++s)
            lods[s] = textures[s] ? textures[s]->GetLOD() : 0;
        memcpy(renderStates, input.renderStates, sizeof(renderStates));
        memcpy(samplerStates, input.samplerStates, sizeof(samplerStates));
        memcpy(stageStates, input.stageStates, sizeof(stageStates));
        memcpy(psConstants, input.psConstants, sizeof(psConstants));
    }
};

// Rounds half away from zero; the product is exact in a double.
inline int64_t Soft9Fixed(float value) {
    double scaled = (double)value * (double)SOFT9_SUBPIXEL;
    return (int64_t)(scaled + (scaled >= 0.0 ? 0.5 : -0.5));
}

// Picks the pixel stage of a draw whose state is complete (Soft9RasterPixel.cpp). A draw that
// needs its general copy makes it in room when given one, else on the heap.
void Soft9ChooseShade(CDraw& draw, std::shared_ptr<CDraw> room = nullptr);
// Whether the AVX2 stages run: the processor has them and tests have not switched them off.
bool Soft9WideVectors();

#if defined(__SSE2__)
// The fast path's test and write of a 32-bit depth buffer, four lanes at a time.
void Soft9FastDepth32(const CDraw& draw, CPixels& px);
#endif

#if defined(__SSE2__)
#define SOFT9_INLINE __attribute__((always_inline)) inline

// Whether four lanes are one run of a row that lies wholly on the surface, so they load and
// store as one: a run of a triangle's span stays in its tile, and its pixels past the mask are
// written back unchanged by the thread that owns the tile.
inline bool Soft9RowInside(const CPixels& px, uint32_t half, const CSoft9Surface* surface) {
    return px.row && px.x[half] >= 0 && px.x[half] + 4 <= (int32_t)surface->m_width;
}

// The target's pixels under four lanes: over a row run one load from `at[0]`, else each masked
// lane's own address in `at` (and its colour when it blends). `old` (16-byte aligned) gets the
// four colours as the vector returned holds them.
template <bool TBlend>
inline __m128i Soft9GatherTarget(const CPixels& px, uint32_t half, uint32_t mask,
                                 CSoft9Surface* target, uint8_t** at, bool row, uint32_t* old) {
    if (row) {
        at[0] =
            target->m_bits.data() + (size_t)px.y[half] * target->m_pitch + (size_t)px.x[half] * 4;
        __m128i olds = _mm_loadu_si128((const __m128i*)at[0]);
        _mm_store_si128((__m128i*)old, olds);
        return olds;
    }
    for (uint32_t l = 0; l < 4; ++l) {
        old[l] = 0;
        if (mask & (1u << l)) {
            at[l] = target->m_bits.data() + (size_t)px.y[half + l] * target->m_pitch +
                    (size_t)px.x[half + l] * 4;
            if (TBlend)
                memcpy(&old[l], at[l], 4);
        }
    }
    return _mm_load_si128((const __m128i*)old);
}

// The interpolated diffuse colour of four lanes, as (r, g, b, a) per lane.
inline void Soft9DiffuseByLane(const CDraw& draw, const CPixels& px, uint32_t half,
                               __m128 diffuse[4]) {
    for (uint32_t c = 0; c < 4; ++c)
        diffuse[c] = _mm_loadu_ps(px.attr[draw.fastColor[c]] + half);
    _MM_TRANSPOSE4_PS(diffuse[0], diffuse[1], diffuse[2], diffuse[3]);
}

// Fills the fast path's constant multipliers into their slots of the lanes.
inline void Soft9FastConstants(const CDraw& draw, CPixels& px) {
    for (uint32_t c = 0; c < 4; ++c)
        if (draw.fastConstants & (1u << c))
            for (uint32_t l = 0; l < SOFT9_LANES; ++l)
                px.attr[draw.fastColor[c]][l] = draw.fastConstant[c];
}

// Writes the masked lanes of next: over a row run, the others keep old.
inline void Soft9WriteLanes(uint8_t* const* at, bool row, uint32_t mask, __m128i old,
                            __m128i next) {
    if (row) {
        __m128i lanes = _mm_set_epi32(mask & 8 ? -1 : 0, mask & 4 ? -1 : 0, mask & 2 ? -1 : 0,
                                      mask & 1 ? -1 : 0);
        __m128i merged = _mm_or_si128(_mm_and_si128(lanes, next), _mm_andnot_si128(lanes, old));
        _mm_storeu_si128((__m128i*)at[0], merged);
        return;
    }
    alignas(16) uint32_t written[4];
    _mm_store_si128((__m128i*)written, next);
    for (uint32_t l = 0; l < 4; ++l)
        if (mask & (1u << l))
            memcpy(at[l], &written[l], 4);
}

// The texel numbers of four lanes' corners 00, 10, 01, 11 on the fast path's level, from the
// texels left of and above them.
inline void Soft9CornersScalar(const CDraw& draw, __m128i left, __m128i top, int32_t (*corner)[4]) {
    int32_t width = (int32_t)draw.fastLevel.width, height = (int32_t)draw.fastLevel.height;
    alignas(16) int32_t lefts[4], tops[4];
    _mm_store_si128((__m128i*)lefts, left);
    _mm_store_si128((__m128i*)tops, top);
    for (uint32_t l = 0; l < 4; ++l) {
        int32_t a = Soft9Address(lefts[l], width, draw.fastAddressU);
        int32_t b = Soft9Address(lefts[l] + 1, width, draw.fastAddressU);
        int32_t c = Soft9Address(tops[l], height, draw.fastAddressV) * width;
        int32_t d = Soft9Address(tops[l] + 1, height, draw.fastAddressV) * width;
        corner[0][l] = c + a;
        corner[1][l] = c + b;
        corner[2][l] = d + a;
        corner[3][l] = d + b;
    }
}

// Four lanes of floats (F) or 32-bit integers (I) in 128-bit registers (SSE2): the operations
// the lane-width templates of Soft9RasterLanes.h are written in. The pixel operations hold one
// pixel's r, g, b and a in a register.
struct CLanes4 {
    static constexpr uint32_t LANES = 4;
    using F = __m128;
    using I = __m128i;
    static SOFT9_INLINE F Set(float v) { return _mm_set1_ps(v); }
    static SOFT9_INLINE F Zero() { return _mm_setzero_ps(); }
    static SOFT9_INLINE F Load(const float* at) { return _mm_loadu_ps(at); }
    static SOFT9_INLINE void Store(float* at, F v) { _mm_storeu_ps(at, v); }
    static SOFT9_INLINE F Add(F a, F b) { return _mm_add_ps(a, b); }
    static SOFT9_INLINE F Sub(F a, F b) { return _mm_sub_ps(a, b); }
    static SOFT9_INLINE F Mul(F a, F b) { return _mm_mul_ps(a, b); }
    static SOFT9_INLINE F Div(F a, F b) { return _mm_div_ps(a, b); }
    static SOFT9_INLINE F Min(F a, F b) { return _mm_min_ps(a, b); }
    static SOFT9_INLINE F Max(F a, F b) { return _mm_max_ps(a, b); }
    static SOFT9_INLINE F And(F a, F b) { return _mm_and_ps(a, b); }
    static SOFT9_INLINE F Greater(F a, F b) { return _mm_cmpgt_ps(a, b); }
    static SOFT9_INLINE F NotEqual(F a, F b) { return _mm_cmpneq_ps(a, b); }
    static SOFT9_INLINE F Ordered(F a, F b) { return _mm_cmpord_ps(a, b); }
    static SOFT9_INLINE F Float(I v) { return _mm_cvtepi32_ps(v); }
    static SOFT9_INLINE I Truncate(F v) { return _mm_cvttps_epi32(v); }
    static SOFT9_INLINE F AsF(I v) { return _mm_castsi128_ps(v); }
    static SOFT9_INLINE I AsI(F v) { return _mm_castps_si128(v); }
    static SOFT9_INLINE I SetI(int32_t v) { return _mm_set1_epi32(v); }
    static SOFT9_INLINE I ZeroI() { return _mm_setzero_si128(); }
    static SOFT9_INLINE I LoadI(const void* at) { return _mm_loadu_si128((const __m128i*)at); }
    static SOFT9_INLINE void StoreI(void* at, I v) { _mm_storeu_si128((__m128i*)at, v); }
    static SOFT9_INLINE I AndI(I a, I b) { return _mm_and_si128(a, b); }
    static SOFT9_INLINE I OrI(I a, I b) { return _mm_or_si128(a, b); }
    static SOFT9_INLINE I XorI(I a, I b) { return _mm_xor_si128(a, b); }
    static SOFT9_INLINE I AddI(I a, I b) { return _mm_add_epi32(a, b); }
    static SOFT9_INLINE I Left(I v, int bits) { return _mm_slli_epi32(v, bits); }
    static SOFT9_INLINE I Right(I v, int bits) { return _mm_srli_epi32(v, bits); }
    static SOFT9_INLINE I GreaterI(I a, I b) { return _mm_cmpgt_epi32(a, b); }
    static SOFT9_INLINE I EqualI(I a, I b) { return _mm_cmpeq_epi32(a, b); }
    static SOFT9_INLINE uint32_t Signs(I v) {
        return (uint32_t)_mm_movemask_ps(_mm_castsi128_ps(v));
    }
    // The lanes of a bit mask, as all ones or zero.
    static SOFT9_INLINE I Lanes(uint32_t mask) {
        return _mm_set_epi32(mask & 8 ? -1 : 0, mask & 4 ? -1 : 0, mask & 2 ? -1 : 0,
                             mask & 1 ? -1 : 0);
    }
    // a where the lanes are set, b elsewhere.
    static SOFT9_INLINE I Select(I lanes, I a, I b) {
        return _mm_or_si128(_mm_and_si128(lanes, a), _mm_andnot_si128(lanes, b));
    }
    // Half as many lanes of 64-bit integers.
    static SOFT9_INLINE I Set64(int64_t v) { return _mm_set1_epi64x(v); }
    static SOFT9_INLINE I Add64(I a, I b) { return _mm_add_epi64(a, b); }
    // first * step, (first + 1) * step...
    static SOFT9_INLINE I Ramp64(int64_t step, int64_t first) {
        return _mm_set_epi64x((first + 1) * step, first * step);
    }
    static SOFT9_INLINE uint32_t Signs64(I v) {
        return (uint32_t)_mm_movemask_pd(_mm_castsi128_pd(v));
    }

    // The pixels' texels at their addresses.
    static SOFT9_INLINE F LoadPixels(const float* const* at) { return _mm_loadu_ps(at[0]); }
    // Each pixel's value on its four channels.
    static SOFT9_INLINE F PerPixel(const float* value) { return _mm_set1_ps(value[0]); }
    static SOFT9_INLINE F Pixels(const __m128* pixel) { return pixel[0]; }
    // r, g and b from rgb, alpha from alpha.
    static SOFT9_INLINE F AlphaFrom(F rgb, F alpha) {
        const F lane = _mm_castsi128_ps(_mm_set_epi32(-1, 0, 0, 0));
        return _mm_or_ps(_mm_and_ps(lane, alpha), _mm_andnot_ps(lane, rgb));
    }
    static SOFT9_INLINE F SplatAlpha(F v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3)); }
    // The pixels' bytes b, g, r, a as (r, g, b, a).
    static SOFT9_INLINE I PixelBytes(const uint32_t* argb) {
        __m128i bytes = _mm_unpacklo_epi16(
            _mm_unpacklo_epi8(_mm_cvtsi32_si128((int32_t)argb[0]), _mm_setzero_si128()),
            _mm_setzero_si128());
        return _mm_shuffle_epi32(bytes, _MM_SHUFFLE(3, 0, 1, 2));
    }
    // The pixels' channels (r, g, b, a) as colours in b, g, r, a order, in the first lanes.
    static SOFT9_INLINE __m128i PackPixels(I channels) {
        channels = _mm_shuffle_epi32(channels, _MM_SHUFFLE(3, 0, 1, 2));
        __m128i packed = _mm_packs_epi32(channels, channels);
        return _mm_packus_epi16(packed, packed);
    }
    // Four lanes' colours from the registers PackPixels gave.
    static SOFT9_INLINE __m128i JoinPixels(const __m128i* packed) {
        return _mm_set_epi32(_mm_cvtsi128_si32(packed[3]), _mm_cvtsi128_si32(packed[2]),
                             _mm_cvtsi128_si32(packed[1]), _mm_cvtsi128_si32(packed[0]));
    }
    static SOFT9_INLINE void Corners(const CDraw& draw, __m128i left, __m128i top,
                                     int32_t (*corner)[4]) {
        Soft9CornersScalar(draw, left, top, corner);
    }
};
#endif

#if defined(SOFT9_AVX2)
// The code between these is built for processors with AVX2 (and run only on them).
#if defined(__clang__)
#define SOFT9_AVX2_BEGIN \
    _Pragma("clang attribute push(__attribute__((target(\"avx2\"))), apply_to = function)")
#define SOFT9_AVX2_END _Pragma("clang attribute pop")
#else
#define SOFT9_AVX2_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"avx2\")")
#define SOFT9_AVX2_END _Pragma("GCC pop_options")
#endif

SOFT9_AVX2_BEGIN
// CLanes4's operations on eight lanes in 256-bit registers.
struct CLanes8 {
    static constexpr uint32_t LANES = 8;
    using F = __m256;
    using I = __m256i;
    static SOFT9_INLINE F Set(float v) { return _mm256_set1_ps(v); }
    static SOFT9_INLINE F Zero() { return _mm256_setzero_ps(); }
    static SOFT9_INLINE F Load(const float* at) { return _mm256_loadu_ps(at); }
    static SOFT9_INLINE void Store(float* at, F v) { _mm256_storeu_ps(at, v); }
    static SOFT9_INLINE F Add(F a, F b) { return _mm256_add_ps(a, b); }
    static SOFT9_INLINE F Sub(F a, F b) { return _mm256_sub_ps(a, b); }
    static SOFT9_INLINE F Mul(F a, F b) { return _mm256_mul_ps(a, b); }
    static SOFT9_INLINE F Div(F a, F b) { return _mm256_div_ps(a, b); }
    static SOFT9_INLINE F Min(F a, F b) { return _mm256_min_ps(a, b); }
    static SOFT9_INLINE F Max(F a, F b) { return _mm256_max_ps(a, b); }
    static SOFT9_INLINE F And(F a, F b) { return _mm256_and_ps(a, b); }
    static SOFT9_INLINE F Greater(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_GT_OS); }
    static SOFT9_INLINE F NotEqual(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_NEQ_UQ); }
    static SOFT9_INLINE F Ordered(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_ORD_Q); }
    static SOFT9_INLINE F Float(I v) { return _mm256_cvtepi32_ps(v); }
    static SOFT9_INLINE I Truncate(F v) { return _mm256_cvttps_epi32(v); }
    static SOFT9_INLINE F AsF(I v) { return _mm256_castsi256_ps(v); }
    static SOFT9_INLINE I AsI(F v) { return _mm256_castps_si256(v); }
    static SOFT9_INLINE I SetI(int32_t v) { return _mm256_set1_epi32(v); }
    static SOFT9_INLINE I ZeroI() { return _mm256_setzero_si256(); }
    static SOFT9_INLINE I LoadI(const void* at) { return _mm256_loadu_si256((const __m256i*)at); }
    static SOFT9_INLINE void StoreI(void* at, I v) { _mm256_storeu_si256((__m256i*)at, v); }
    static SOFT9_INLINE I AndI(I a, I b) { return _mm256_and_si256(a, b); }
    static SOFT9_INLINE I OrI(I a, I b) { return _mm256_or_si256(a, b); }
    static SOFT9_INLINE I XorI(I a, I b) { return _mm256_xor_si256(a, b); }
    static SOFT9_INLINE I AddI(I a, I b) { return _mm256_add_epi32(a, b); }
    static SOFT9_INLINE I Left(I v, int bits) { return _mm256_slli_epi32(v, bits); }
    static SOFT9_INLINE I Right(I v, int bits) { return _mm256_srli_epi32(v, bits); }
    static SOFT9_INLINE I GreaterI(I a, I b) { return _mm256_cmpgt_epi32(a, b); }
    static SOFT9_INLINE I EqualI(I a, I b) { return _mm256_cmpeq_epi32(a, b); }
    static SOFT9_INLINE uint32_t Signs(I v) {
        return (uint32_t)_mm256_movemask_ps(_mm256_castsi256_ps(v));
    }
    static SOFT9_INLINE I Lanes(uint32_t mask) {
        return _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32((int32_t)mask),
                                                   _mm256_set_epi32(128, 64, 32, 16, 8, 4, 2, 1)),
                                  _mm256_set_epi32(128, 64, 32, 16, 8, 4, 2, 1));
    }
    static SOFT9_INLINE I Select(I lanes, I a, I b) { return _mm256_blendv_epi8(b, a, lanes); }
    static SOFT9_INLINE I Set64(int64_t v) { return _mm256_set1_epi64x(v); }
    static SOFT9_INLINE I Add64(I a, I b) { return _mm256_add_epi64(a, b); }
    static SOFT9_INLINE I Ramp64(int64_t step, int64_t first) {
        return _mm256_set_epi64x((first + 3) * step, (first + 2) * step, (first + 1) * step,
                                 first * step);
    }
    static SOFT9_INLINE uint32_t Signs64(I v) {
        return (uint32_t)_mm256_movemask_pd(_mm256_castsi256_pd(v));
    }

    // Two pixels, one in each half.
    static SOFT9_INLINE F LoadPixels(const float* const* at) {
        return _mm256_loadu2_m128(at[1], at[0]);
    }
    static SOFT9_INLINE F PerPixel(const float* value) {
        return _mm256_set_m128(_mm_set1_ps(value[1]), _mm_set1_ps(value[0]));
    }
    static SOFT9_INLINE F Pixels(const __m128* pixel) {
        return _mm256_set_m128(pixel[1], pixel[0]);
    }
    static SOFT9_INLINE F AlphaFrom(F rgb, F alpha) { return _mm256_blend_ps(rgb, alpha, 0x88); }
    static SOFT9_INLINE F SplatAlpha(F v) { return _mm256_permute_ps(v, _MM_SHUFFLE(3, 3, 3, 3)); }
    static SOFT9_INLINE I PixelBytes(const uint32_t* argb) {
        __m256i bytes = _mm256_cvtepu8_epi32(_mm_loadl_epi64((const __m128i*)argb));
        return _mm256_shuffle_epi32(bytes, _MM_SHUFFLE(3, 0, 1, 2));
    }
    static SOFT9_INLINE __m128i PackPixels(I channels) {
        channels = _mm256_shuffle_epi32(channels, _MM_SHUFFLE(3, 0, 1, 2));
        __m256i packed = _mm256_packs_epi32(channels, channels);
        packed = _mm256_packus_epi16(packed, packed);
        packed = _mm256_permutevar8x32_epi32(packed, _mm256_set_epi32(0, 0, 0, 0, 0, 0, 4, 0));
        return _mm256_castsi256_si128(packed);
    }
    static SOFT9_INLINE __m128i JoinPixels(const __m128i* packed) {
        return _mm_unpacklo_epi64(packed[0], packed[1]);
    }
    // Soft9Address of four lanes; false when the mode is left to the scalar code (a mirror, or
    // a wrap of a size that is not a power of two).
    static SOFT9_INLINE bool Address4(__m128i i, int32_t size, uint32_t mode, __m128i* out) {
        if (mode == D3DTADDRESS_WRAP) {
            if (size & (size - 1))
                return false;
            *out = _mm_and_si128(i, _mm_set1_epi32(size - 1));
            return true;
        }
        if (mode == D3DTADDRESS_MIRROR)
            return false;
        *out = _mm_min_epi32(_mm_max_epi32(i, _mm_setzero_si128()), _mm_set1_epi32(size - 1));
        return true;
    }
    // Soft9CornersScalar, in vectors where the addressing has a vector form.
    static SOFT9_INLINE void Corners(const CDraw& draw, __m128i left, __m128i top,
                                     int32_t (*corner)[4]) {
        int32_t width = (int32_t)draw.fastLevel.width, height = (int32_t)draw.fastLevel.height;
        __m128i x0, x1, y0, y1;
        __m128i next = _mm_set1_epi32(1);
        if (!Address4(left, width, draw.fastAddressU, &x0) ||
            !Address4(_mm_add_epi32(left, next), width, draw.fastAddressU, &x1) ||
            !Address4(top, height, draw.fastAddressV, &y0) ||
            !Address4(_mm_add_epi32(top, next), height, draw.fastAddressV, &y1)) {
            Soft9CornersScalar(draw, left, top, corner);
            return;
        }
        __m128i row0 = _mm_mullo_epi32(y0, _mm_set1_epi32(width));
        __m128i row1 = _mm_mullo_epi32(y1, _mm_set1_epi32(width));
        _mm_store_si128((__m128i*)corner[0], _mm_add_epi32(row0, x0));
        _mm_store_si128((__m128i*)corner[1], _mm_add_epi32(row0, x1));
        _mm_store_si128((__m128i*)corner[2], _mm_add_epi32(row1, x0));
        _mm_store_si128((__m128i*)corner[3], _mm_add_epi32(row1, x1));
    }
};
SOFT9_AVX2_END
#endif

// The fast path's stages over the lane width, once for each width.
#if defined(__SSE2__)
namespace ISoft9Lanes4 {
#include "platform/d3d9/Soft9RasterLanes.h"
}   // namespace ISoft9Lanes4
#endif
#if defined(SOFT9_AVX2)
SOFT9_AVX2_BEGIN
namespace ISoft9Lanes8 {
#include "platform/d3d9/Soft9RasterLanes.h"
}   // namespace ISoft9Lanes8
SOFT9_AVX2_END
#endif

}   // namespace ISoft9Raster

class CSoft9Raster {
public:
    CSoft9Raster();
    ~CSoft9Raster();

    void Flush();
    HRESULT Draw(const Soft9DrawInput& input, const Soft9DrawCall& call);
    HRESULT CheckDraw(const Soft9DrawInput& input, const Soft9DrawCall& call);
    bool Pending() const { return !m_draws.empty(); }

private:
    const float* Vertex(const ISoft9Raster::CFrontRun& run, uint32_t ref) const {
        return ref & ISoft9Raster::SOFT9_LOCAL ? &run.verts[ref & ~ISoft9Raster::SOFT9_LOCAL]
                                               : &m_verts[ref];
    }
    void EmitTriangle(ISoft9Raster::CFrontRun& run, uint32_t drawIndex, uint32_t a, uint32_t b,
                      uint32_t c);
    void EmitLine(ISoft9Raster::CFrontRun& run, uint32_t drawIndex, uint32_t a, uint32_t b);
    // The cascade of these stage states, built once while it stays among the known ones.
    const std::shared_ptr<const Soft9Cascade>& KnownCascade(
        const uint32_t (*stageStates)[SOFT9_STAGE_STATES], const bool* textured);
    uint32_t QueueDraw(const Soft9DrawInput& input, CSoft9Surface* target, CSoft9Surface* depth,
                       bool lineType);
    void FrontRun(const ISoft9Raster::CFrontJob& job, uint32_t r);
    void CompletePending();
    void Merge(const ISoft9Raster::CFrontJob& job);
    void ResolveBins(uint32_t job);
    void ResolveTile(uint32_t tile);
    uint32_t MergeJobs() const;
    void ResolveAll();
    void DrawTile(uint32_t tile);
    void DrawBands(uint32_t bands);
    bool StartTile(uint32_t tile, uint64_t* key);
    void DrawRows(uint32_t tile, uint32_t firstRow, uint32_t rows);
    void BeginMemo();
    bool RecallTile(uint32_t tile, uint64_t* key);
    void KeepTile(uint32_t tile, uint64_t key);

    std::vector<ISoft9Raster::CDraw> m_draws;
    ISoft9Raster::CDrawKey m_last = {};   // of the last of m_draws
    std::vector<ISoft9Raster::CPrim> m_prims;
    ISoft9Raster::CFloats m_verts;
    std::vector<std::vector<uint32_t>> m_bins;
    // The room a bin takes when it is full (Soft9BinAppend): the largest any bin has taken.
    std::atomic<size_t> m_binRoom{0};
    std::vector<uint8_t> m_tileDrawn;   // 1: the flush drew the tile (it did not keep it)
    std::vector<uint64_t> m_tileKeys;   // a banded drawing's tile hashes for the memo (DrawBands)
    uint32_t m_tilesX = 0, m_tilesY = 0;
    CSoft9Surface* m_binTarget = nullptr;
    CSoft9Surface* m_binDepth = nullptr;
    // While a drawing may keep its tiles: the memos of the target and of the depth surface
    // (null without one); both null while it may not.
    Soft9TileMemo* m_memos[2] = {};
    // Whether the queued draws are hashed for the memo: decided for the target when the first
    // of them is queued, and held until they are drawn, so that every primitive of a drawing
    // that recalls tiles carries its hash.
    bool m_memoOn = false;
    uint64_t m_memoKind = 0;               // the kind of the drawing, for the memo's judgement
    std::atomic<uint32_t> m_recalled{0};   // tiles the drawing under way recalled
    uint64_t m_flushes = 0;                // drawings of tiles so far, which stamp the memos' use
    // The cascades built from the stage states lately seen, reused while the states are equal:
    // a frame switches between a few sets of states, and building one takes from the heap.
    struct CKnownCascade {
        std::shared_ptr<const Soft9Cascade> cascade;
        uint32_t states[SOFT9_STAGES][SOFT9_STAGE_STATES];
        bool textured[SOFT9_STAGES];
    };
    static constexpr uint32_t SOFT9_KNOWN_CASCADES = 32;
    std::vector<CKnownCascade> m_cascades;
    // The general copies of fast draws with mips (CDraw::general), kept for reuse once no
    // queued draw holds them.
    std::vector<std::shared_ptr<ISoft9Raster::CDraw>> m_generals;
    uint32_t m_cascadeLast = 0;   // the entry the last draw took
    uint32_t m_cascadeNext = 0;   // the entry a new cascade replaces once all are taken
    // Scratch of the front end, kept between draws; two sets, one for the draw whose front
    // end waits and one for the draw after it.
    ISoft9Raster::CInputLayout m_layout;
    std::vector<std::array<float, 4>> m_merged;
    ISoft9Raster::CScratch m_sets[2];
    uint32_t m_nextSet = 0;
    // The draw whose front end waits for the next pass of the drawing threads.
    ISoft9Raster::CFrontJob m_pending = {};
    bool m_hasPending = false;
    // The runs of a draw whose tile lists wait to join the bins (0: none), in set m_mergeSet;
    // the next pass of the drawing threads (the next draw's, or the tiles') joins them first.
    uint32_t m_mergeRuns = 0, m_mergeSet = 0;
};
