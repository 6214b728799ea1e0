// platform/d3d9/Soft9RasterInt.h: what the units of the software device's drawing share: the
// queue's records (draws, primitives, the front end's runs), the lanes of pixels and the raster
// that owns them. Only Soft9Raster.cpp (the front end), Soft9RasterTile.cpp (the tile rasteriser)
// and Soft9RasterPixel.cpp (the pixel stages) include it.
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
//   6. The fast paths and their 128- and 256-bit forms do the general path's float operations
//      in its order (no fused multiply-add), skipping only work whose result is not used, so
//      every path gives the same pixels.
//   7. The front end of a draw with several runs waits for the next pass of the threads (the
//      next draw's vertices, or the flush), and draws before that draw's are queued: the queue
//      keeps the order of submission. It reads only what the draw kept (its scratch set, its
//      indices), never the caller's buffers, which may change before then.
#pragma once
#include <algorithm>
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
    uint32_t texMask;     // ps: the tN a tex instruction samples
    uint32_t coordMask;   // ps: the coordinate sets tex, texcoord and texkill read
};

struct CPrim {
    uint32_t draw;
    uint32_t vertex[3];   // float offsets of the screen vertices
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
    // When a draw has several runs: the run's primitives by tile, numbered within the run.
    std::vector<std::vector<uint32_t>> tiles;

    void Bin(uint32_t tilesX, uint32_t tileCount) {
        if (tiles.size() != tileCount)
            tiles.assign(tileCount, {});
        const int32_t tile = (int32_t)SOFT9_TILE;
        for (size_t k = 0; k < bounds.size(); ++k) {
            const std::array<int32_t, 4>& box = bounds[k];
            for (int32_t ty = box[1] / tile; ty <= box[3] / tile; ++ty)
                for (int32_t tx = box[0] / tile; tx <= box[2] / tile; ++tx)
                    tiles[(size_t)ty * tilesX + (size_t)tx].push_back((uint32_t)k);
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

// Picks the pixel stage of a draw whose state is complete (Soft9RasterPixel.cpp).
void Soft9ChooseShade(CDraw& draw);
// Whether the AVX2 stages run: the processor has them and tests have not switched them off.
bool Soft9WideVectors();

#if defined(__SSE2__)
// The fast path's test and write of a 32-bit depth buffer, four lanes at a time.
void Soft9FastDepth32(const CDraw& draw, CPixels& px);
#endif

}   // namespace ISoft9Raster

class CSoft9Raster {
public:
    CSoft9Raster();
    ~CSoft9Raster();

    void Flush();
    HRESULT Draw(const Soft9DrawInput& input, const Soft9DrawCall& call);
    bool Pending() const { return !m_draws.empty(); }

private:
    const float* Vertex(const ISoft9Raster::CFrontRun& run, uint32_t ref) const {
        return ref & ISoft9Raster::SOFT9_LOCAL ? &run.verts[ref & ~ISoft9Raster::SOFT9_LOCAL]
                                               : &m_verts[ref];
    }
    void EmitTriangle(ISoft9Raster::CFrontRun& run, uint32_t drawIndex, uint32_t a, uint32_t b,
                      uint32_t c);
    void EmitLine(ISoft9Raster::CFrontRun& run, uint32_t drawIndex, uint32_t a, uint32_t b);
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

    std::vector<ISoft9Raster::CDraw> m_draws;
    ISoft9Raster::CDrawKey m_last = {};   // of the last of m_draws
    std::vector<ISoft9Raster::CPrim> m_prims;
    ISoft9Raster::CFloats m_verts;
    std::vector<std::vector<uint32_t>> m_bins;
    uint32_t m_tilesX = 0, m_tilesY = 0;
    CSoft9Surface* m_binTarget = nullptr;
    CSoft9Surface* m_binDepth = nullptr;
    std::shared_ptr<const Soft9Cascade> m_cascade;   // the last one built, reused while equal
    uint32_t m_cascadeStates[SOFT9_STAGES][SOFT9_STAGE_STATES] = {};
    bool m_cascadeTextured[SOFT9_STAGES] = {};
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
