// The software device's drawing: vertices shaded and projected, primitives clipped, culled,
// bounded and binned into 64x64 tiles of the render target in blocks and runs on a pool of
// worker threads, and the tiles rasterised by the pool.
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
#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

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

static uint32_t Soft9ElementBytes(uint32_t type);

namespace {

constexpr uint32_t SOFT9_TILE = 64;
constexpr uint32_t SOFT9_MAX_ATTRS = 4 + 4 + 1 + 8 * 4;
constexpr int64_t SOFT9_SUBPIXEL = 256;
// Screen coordinates stay within this many pixels of the origin (the guard band), so the edge
// functions of fixed-point coordinates never overflow.
constexpr float SOFT9_SCREEN_LIMIT = 1048576.0f;
// A queue holding this many primitives or draws is drawn before more are added.
constexpr size_t SOFT9_QUEUE_PRIMS = 1 << 20;
constexpr size_t SOFT9_QUEUE_DRAWS = 8192;
constexpr uint32_t SOFT9_MAX_PRIMITIVES = 1 << 22;
// Vertices a worker shades at a time, and primitives a run of the front end handles: at most
// these, and fewer when that gives every thread two of a large draw's.
constexpr uint32_t SOFT9_VERTEX_BLOCK = 512, SOFT9_LEAST_BLOCK = 64;
constexpr uint32_t SOFT9_FRONT_RUN = 2048, SOFT9_LEAST_RUN = 256;
constexpr uint32_t SOFT9_INDEX_COPY = 16384;   // indices a worker copies at a time

// The worker threads, shared by every device of the process. Run hands out job indices; the
// calling thread works too. Run returns once every job is done, without waiting for workers
// that never got to run (on a busy machine a worker may wake after the jobs are gone).
//   1. m_mutex guards the job, its count, the generation and the stop flag; m_runMutex keeps
//      two devices on two threads from running at once.
//   2. A job index is claimed from m_claim, which holds the generation's low 32 bits over the
//      next index: a worker that read the job of a finished generation claims nothing, so it
//      never calls a job whose Run has returned.
//   3. m_finished counts the jobs done in the current generation; the one that completes the
//      count notifies under the mutex, so Run cannot miss it.
//   4. Workers and Run spin a little before sleeping: the draws of a frame start their runs
//      back to back, and a wake-up through the kernel costs more than the gap between them.
class CSoft9Pool {
public:
    CSoft9Pool() { Start(std::max(1u, std::thread::hardware_concurrency())); }
    ~CSoft9Pool() { Stop(); }

    void SetThreads(uint32_t count) {
        std::lock_guard<std::mutex> run(m_runMutex);
        Stop();
        Start(count ? count : std::max(1u, std::thread::hardware_concurrency()));
    }
    uint32_t Threads() const { return m_count; }

    void Run(uint32_t jobs, const std::function<void(uint32_t)>& job) {
        std::lock_guard<std::mutex> run(m_runMutex);
        if (m_threads.empty() || jobs < 2) {
            for (uint32_t i = 0; i < jobs; ++i)
                job(i);
            return;
        }
        uint64_t generation;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_job = &job;
            m_jobs = jobs;
            m_finished = 0;
            generation = m_generation + 1;
            m_claim = generation << 32;
            m_generation = generation;
        }
        m_wake.notify_all();
        Work(job, jobs, generation);
        if (!Spin([&] { return m_finished.load(std::memory_order_acquire) == jobs; })) {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_done.wait(lock, [&] { return m_finished.load() == jobs; });
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        m_job = nullptr;
        m_jobs = 0;
    }

private:
    // Calls ready until it holds, for some microseconds at most: a longer spin would take the
    // processor from threads with work on a machine with more threads than cores.
    template <class F>
    static bool Spin(F ready) {
        for (uint32_t i = 0; i < 256; ++i) {
            if (ready())
                return true;
#if defined(__SSE2__)
            _mm_pause();
#endif
        }
        return ready();
    }
    void Work(const std::function<void(uint32_t)>& job, uint32_t jobs, uint64_t generation) {
        const uint64_t mine = (generation & 0xFFFFFFFFu) << 32;
        for (;;) {
            uint64_t claim = m_claim.load();
            do {
                if ((claim & ~0xFFFFFFFFull) != mine || (uint32_t)claim >= jobs)
                    return;
            } while (!m_claim.compare_exchange_weak(claim, claim + 1));
            job((uint32_t)claim);
            if (m_finished.fetch_add(1, std::memory_order_acq_rel) + 1 == jobs) {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_done.notify_all();
            }
        }
    }
    void Start(uint32_t count) {
        m_count = count;
        m_stop = false;
        // A worker starts from the generation of its start, so a job handed out before it
        // first waits is not missed.
        uint64_t generation = m_generation;
        for (uint32_t i = 1; i < count; ++i)
            m_threads.emplace_back([this, generation] { Loop(generation); });
    }
    void Stop() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
            m_claim = ++m_generation << 32;
            m_jobs = 0;
        }
        m_wake.notify_all();
        for (std::thread& thread : m_threads)
            thread.join();
        m_threads.clear();
    }
    void Loop(uint64_t seen) {
        for (;;) {
            Spin([&] {
                return (m_claim.load(std::memory_order_relaxed) >> 32) != (seen & 0xFFFFFFFFu);
            });
            const std::function<void(uint32_t)>* job;
            uint32_t jobs;
            uint64_t generation;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_wake.wait(lock, [&] { return m_generation != seen; });
                seen = generation = m_generation;
                if (m_stop)
                    return;
                job = m_job;
                jobs = m_jobs;
            }
            if (job)
                Work(*job, jobs, generation);
        }
    }

    std::mutex m_runMutex, m_mutex;
    std::condition_variable m_wake, m_done;
    std::vector<std::thread> m_threads;
    const std::function<void(uint32_t)>* m_job = nullptr;
    uint32_t m_jobs = 0, m_count = 1;
    std::atomic<uint64_t> m_claim{0};
    std::atomic<uint32_t> m_finished{0};
    uint64_t m_generation = 0;
    bool m_stop = false;
};

CSoft9Pool& Soft9Pool() {
    static CSoft9Pool pool;
    return pool;
}

// The size of the parts items are cut into for the pool: a multiple of the lanes, within
// least..most.
uint32_t Soft9PartSize(uint32_t items, uint32_t least, uint32_t most) {
    uint32_t parts = 2 * Soft9Pool().Threads();
    uint32_t size = (items + parts - 1) / parts;
    size = (size + SOFT9_LANES - 1) & ~(SOFT9_LANES - 1);
    return std::clamp(size, least, most);
}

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

// The cascade's view of the draw's samplers.
class CDrawSampler final : public ISoft9Sampler {
public:
    CDrawSampler(const CDraw& draw, const CPixels& pixels, const Soft9Lanes* coords)
        : m_draw(draw), m_pixels(pixels), m_coords(coords) {}
    void Sample(uint32_t stage, const float* u, const float* v, Soft9Lanes* out) override {
        uint32_t set = m_draw.samplerSet[stage];
        Soft9SampleLanes(m_draw.samplers[stage], u, v, m_coords[set].c[2], m_pixels.grad[set],
                         m_pixels.mask, out);
    }

private:
    const CDraw& m_draw;
    const CPixels& m_pixels;
    const Soft9Lanes* m_coords;
};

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

}   // namespace

class CSoft9Raster {
public:
    CSoft9Raster();
    ~CSoft9Raster();

    void Flush();
    HRESULT Draw(const Soft9DrawInput& input, const Soft9DrawCall& call);
    bool Pending() const { return !m_draws.empty(); }

private:
    const float* Vertex(const CFrontRun& run, uint32_t ref) const {
        return ref & SOFT9_LOCAL ? &run.verts[ref & ~SOFT9_LOCAL] : &m_verts[ref];
    }
    void EmitTriangle(CFrontRun& run, uint32_t drawIndex, uint32_t a, uint32_t b, uint32_t c);
    void EmitLine(CFrontRun& run, uint32_t drawIndex, uint32_t a, uint32_t b);
    uint32_t QueueDraw(const Soft9DrawInput& input, CSoft9Surface* target, CSoft9Surface* depth,
                       bool lineType);
    void FrontRun(const CFrontJob& job, uint32_t r);
    void CompletePending();
    void Merge(const CFrontJob& job);
    void ResolveBins(uint32_t job);
    void ResolveTile(uint32_t tile);
    uint32_t MergeJobs() const;
    void ResolveAll();
    void DrawTile(uint32_t tile);

    std::vector<CDraw> m_draws;
    CDrawKey m_last = {};   // of the last of m_draws
    std::vector<CPrim> m_prims;
    CFloats m_verts;
    std::vector<std::vector<uint32_t>> m_bins;
    uint32_t m_tilesX = 0, m_tilesY = 0;
    CSoft9Surface* m_binTarget = nullptr;
    CSoft9Surface* m_binDepth = nullptr;
    std::shared_ptr<const Soft9Cascade> m_cascade;   // the last one built, reused while equal
    uint32_t m_cascadeStates[SOFT9_STAGES][SOFT9_STAGE_STATES] = {};
    bool m_cascadeTextured[SOFT9_STAGES] = {};
    // Scratch of the front end, kept between draws; two sets, one for the draw whose front
    // end waits and one for the draw after it.
    CInputLayout m_layout;
    std::vector<std::array<float, 4>> m_merged;
    CScratch m_sets[2];
    uint32_t m_nextSet = 0;
    // The draw whose front end waits for the next pass of the drawing threads.
    CFrontJob m_pending = {};
    bool m_hasPending = false;
    // The runs of a draw whose tile lists wait to join the bins (0: none), in set m_mergeSet;
    // the next pass of the drawing threads (the next draw's, or the tiles') joins them first.
    uint32_t m_mergeRuns = 0, m_mergeSet = 0;
};

// Every raster alive, for the flushes of surface locks; guarded by its mutex.
static std::mutex s_soft9Rasters;
static std::vector<CSoft9Raster*>& Soft9Rasters() {
    static std::vector<CSoft9Raster*> rasters;
    return rasters;
}

CSoft9Raster::CSoft9Raster() {
    std::lock_guard<std::mutex> lock(s_soft9Rasters);
    Soft9Rasters().push_back(this);
}

CSoft9Raster::~CSoft9Raster() {
    Flush();
    std::lock_guard<std::mutex> lock(s_soft9Rasters);
    auto& rasters = Soft9Rasters();
    rasters.erase(std::find(rasters.begin(), rasters.end(), this));
}

CSoft9Raster* Soft9RasterCreate() {
    return new CSoft9Raster();
}

void Soft9RasterDestroy(CSoft9Raster* raster) {
    delete raster;
}

void Soft9RasterFlush(CSoft9Raster* raster) {
    raster->Flush();
}

void Soft9RasterFlushAll() {
    std::vector<CSoft9Raster*> pending;
    {
        std::lock_guard<std::mutex> lock(s_soft9Rasters);
        for (CSoft9Raster* raster : Soft9Rasters())
            if (raster->Pending())
                pending.push_back(raster);
    }
    for (CSoft9Raster* raster : pending)
        raster->Flush();
}

void Soft9SetThreadCount(uint32_t count) {
    Soft9Pool().SetThreads(count);
}

void Soft9RunJobs(uint32_t jobs, const std::function<void(uint32_t)>& job) {
    Soft9Pool().Run(jobs, job);
}

uint32_t Soft9ThreadCount() {
    return Soft9Pool().Threads();
}

void CSoft9Raster::Flush() {
    if (m_draws.empty())
        return;
    CompletePending();
    if (!m_prims.empty())
        Soft9Pool().Run(m_tilesX * m_tilesY, [this](uint32_t tile) { DrawTile(tile); });
    else
        ResolveAll();   // empty lists; their runs are reused
    m_mergeRuns = 0;
    for (CDraw& draw : m_draws) {
        if (!m_prims.empty())
            ++draw.target->m_version;
        if (draw.depth)
            ++draw.depth->m_version;
        draw.target->Release();
        if (draw.depth)
            draw.depth->Release();
        if (draw.pixelShader)
            draw.pixelShader->Release();
        for (IDirect3DBaseTexture9* texture : draw.textures)
            if (texture)
                texture->Release();
    }
    m_draws.clear();
    m_prims.clear();
    m_verts.clear();
    for (std::vector<uint32_t>& bin : m_bins)
        bin.clear();
}

// The front end.

// Vertices of a primitive list; 0 for an unknown type or a count past what one call may draw
// (the product would wrap).
static uint32_t Soft9VertexCount(uint32_t type, uint32_t primitives) {
    if (primitives > SOFT9_MAX_PRIMITIVES)
        return 0;
    switch (type) {
        case D3DPT_LINELIST:
            return primitives * 2;
        case D3DPT_LINESTRIP:
            return primitives + 1;
        case D3DPT_TRIANGLELIST:
            return primitives * 3;
        case D3DPT_TRIANGLESTRIP:
        case D3DPT_TRIANGLEFAN:
            return primitives + 2;
        default:
            return 0;
    }
}

static uint32_t Soft9ElementBytes(uint32_t type) {
    switch (type) {
        case D3DDECLTYPE_FLOAT1:
        case D3DDECLTYPE_D3DCOLOR:
        case D3DDECLTYPE_UBYTE4:
            return 4;
        case D3DDECLTYPE_FLOAT2:
            return 8;
        case D3DDECLTYPE_FLOAT3:
            return 12;
        case D3DDECLTYPE_FLOAT4:
            return 16;
        default:
            return 0;
    }
}

static void Soft9ReadElement(const uint8_t* at, uint32_t type, float* out) {
    out[0] = out[1] = out[2] = 0.0f;
    out[3] = 1.0f;
    switch (type) {
        case D3DDECLTYPE_D3DCOLOR:   // bytes B, G, R, A
            out[0] = (float)at[2] / 255.0f;
            out[1] = (float)at[1] / 255.0f;
            out[2] = (float)at[0] / 255.0f;
            out[3] = (float)at[3] / 255.0f;
            break;
        case D3DDECLTYPE_UBYTE4:
            for (uint32_t c = 0; c < 4; ++c)
                out[c] = (float)at[c];
            break;
        // Copies of known size: a call per element would cost more than the element.
        case D3DDECLTYPE_FLOAT1:
            memcpy(out, at, 4);
            break;
        case D3DDECLTYPE_FLOAT2:
            memcpy(out, at, 8);
            break;
        case D3DDECLTYPE_FLOAT3:
            memcpy(out, at, 12);
            break;
        default:
            memcpy(out, at, Soft9ElementBytes(type));
            break;
    }
}

// Fills layout (kept between draws, so its list is not allocated again for each).
static void Soft9Layout(const Soft9DrawInput& input, CInputLayout& layout) {
    layout.items.clear();
    layout.end = 0;
    layout.pretransformed = false;
    if (input.elements) {
        for (uint32_t i = 0; i < input.elementCount; ++i) {
            const D3DVERTEXELEMENT9& e = input.elements[i];
            if (e.Stream == 0 && Soft9ElementBytes(e.Type))
                layout.Add(e.Usage, e.UsageIndex, e.Offset, e.Type);
            if (e.Stream == 0 && e.Usage == SOFT9_USAGE_POSITIONT)
                layout.pretransformed = true;
        }
        return;
    }
    uint32_t fvf = input.fvf, offset = 0;
    uint32_t position = fvf & D3DFVF_POSITION_MASK;
    if (position == D3DFVF_XYZRHW) {
        layout.Add(SOFT9_USAGE_POSITIONT, 0, 0, D3DDECLTYPE_FLOAT4);
        layout.pretransformed = true;
        offset = 16;
    } else if (position) {
        layout.Add(D3DDECLUSAGE_POSITION, 0, 0, D3DDECLTYPE_FLOAT3);
        offset = 12;
        if (position >= D3DFVF_XYZB1 && position <= 0xE) {
            uint32_t betas = (position - 4) / 2;
            if (fvf & D3DFVF_LASTBETA_D3DCOLOR) {
                offset += (betas - 1) * 4;
                layout.Add(D3DDECLUSAGE_BLENDINDICES, 0, offset, D3DDECLTYPE_D3DCOLOR);
                offset += 4;
            } else {
                offset += betas * 4;
            }
        }
    }
    if (fvf & D3DFVF_NORMAL) {
        layout.Add(D3DDECLUSAGE_NORMAL, 0, offset, D3DDECLTYPE_FLOAT3);
        offset += 12;
    }
    if (fvf & 0x20)   // point size
        offset += 4;
    if (fvf & D3DFVF_DIFFUSE) {
        layout.Add(D3DDECLUSAGE_COLOR, 0, offset, D3DDECLTYPE_D3DCOLOR);
        offset += 4;
    }
    if (fvf & D3DFVF_SPECULAR) {
        layout.Add(D3DDECLUSAGE_COLOR, 1, offset, D3DDECLTYPE_D3DCOLOR);
        offset += 4;
    }
    uint32_t sets = std::min((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT, 8u);
    for (uint32_t t = 0; t < sets; ++t) {
        layout.Add(D3DDECLUSAGE_TEXCOORD, (uint8_t)t, offset, D3DDECLTYPE_FLOAT2);
        offset += 8;
    }
}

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

static float Soft9StateFloat(uint32_t bits) {
    float value;
    memcpy(&value, &bits, 4);
    return std::isfinite(value) ? value : 0.0f;
}

static void Soft9ChooseShade(CDraw& draw);
static bool Soft9WideVectors();

HRESULT Soft9RasterDraw(CSoft9Raster* raster, const Soft9DrawInput& input,
                        const Soft9DrawCall& call) {
    return raster->Draw(input, call);
}

static void Soft9Project(const float* clip, const D3DVIEWPORT9& viewport, uint32_t attrs,
                         float* out) {
    float rhw = 1.0f / clip[3];
    out[0] = (float)viewport.X + (1.0f + clip[0] * rhw) * (float)viewport.Width * 0.5f;
    out[1] = (float)viewport.Y + (1.0f - clip[1] * rhw) * (float)viewport.Height * 0.5f;
    out[2] = viewport.MinZ + clip[2] * rhw * (viewport.MaxZ - viewport.MinZ);
    out[3] = rhw;
    for (uint32_t a = 0; a < attrs; ++a)
        out[4 + a] = clip[4 + a] * rhw;
}

// Ceiling and floor of a screen coordinate (within the guard band, so its truncation is exact);
// without SSE4.1 std::ceil and std::floor are calls.
static int32_t Soft9CeilScreen(float x) {
    int32_t truncated = (int32_t)x;
    return (float)truncated < x ? truncated + 1 : truncated;
}

static int32_t Soft9FloorScreen(float x) {
    int32_t truncated = (int32_t)x;
    return (float)truncated > x ? truncated - 1 : truncated;
}

// Keeps a primitive whose box meets the draw's clip rectangle, with the pixels it may cover.
static void Soft9Keep(CFrontRun& run, const CDraw& draw, const CPrim& prim, float minX, float minY,
                      float maxX, float maxY) {
    int32_t x0 = std::max(Soft9CeilScreen(minX), draw.clipX0);
    int32_t y0 = std::max(Soft9CeilScreen(minY), draw.clipY0);
    int32_t x1 = std::min(Soft9FloorScreen(maxX), draw.clipX1);
    int32_t y1 = std::min(Soft9FloorScreen(maxY), draw.clipY1);
    if (x0 > x1 || y0 > y1)
        return;
    run.prims.push_back(prim);
    run.bounds.push_back({x0, y0, x1, y1});
}

static bool Soft9ScreenValid(const float* v) {
    return std::fabs(v[0]) < SOFT9_SCREEN_LIMIT && std::fabs(v[1]) < SOFT9_SCREEN_LIMIT &&
           std::isfinite(v[2]) && std::isfinite(v[3]);
}

// Rounds half away from zero; the product is exact in a double.
static int64_t Soft9Fixed(float value) {
    double scaled = (double)value * (double)SOFT9_SUBPIXEL;
    return (int64_t)(scaled + (scaled >= 0.0 ? 0.5 : -0.5));
}

void CSoft9Raster::EmitTriangle(CFrontRun& run, uint32_t drawIndex, uint32_t a, uint32_t b,
                                uint32_t c) {
    const CDraw& draw = m_draws[drawIndex];
    float v[3][2];
    for (uint32_t k = 0; k < 3; ++k) {
        const float* p = Vertex(run, k == 0 ? a : k == 1 ? b : c);
        if (!Soft9ScreenValid(p))
            return;
        v[k][0] = p[0];
        v[k][1] = p[1];
    }
    int64_t x0 = Soft9Fixed(v[0][0]), y0 = Soft9Fixed(v[0][1]);
    int64_t area = (Soft9Fixed(v[1][0]) - x0) * (Soft9Fixed(v[2][1]) - y0) -
                   (Soft9Fixed(v[2][0]) - x0) * (Soft9Fixed(v[1][1]) - y0);
    if (area == 0)
        return;
    if (draw.lines) {   // wireframe: the edges of the triangles that survive culling
        EmitLine(run, drawIndex, a, b);
        EmitLine(run, drawIndex, b, c);
        EmitLine(run, drawIndex, c, a);
        return;
    }
    if (area < 0)
        std::swap(b, c);
    float minX = std::min({v[0][0], v[1][0], v[2][0]}),
          maxX = std::max({v[0][0], v[1][0], v[2][0]});
    float minY = std::min({v[0][1], v[1][1], v[2][1]}),
          maxY = std::max({v[0][1], v[1][1], v[2][1]});
    Soft9Keep(run, draw, {drawIndex, {a, b, c}}, minX, minY, maxX, maxY);
}

void CSoft9Raster::EmitLine(CFrontRun& run, uint32_t drawIndex, uint32_t a, uint32_t b) {
    const float* v0 = Vertex(run, a);
    const float* v1 = Vertex(run, b);
    if (!Soft9ScreenValid(v0) || !Soft9ScreenValid(v1))
        return;
    Soft9Keep(run, m_draws[drawIndex], {drawIndex, {a, b, b}}, std::min(v0[0], v1[0]) - 1.0f,
              std::min(v0[1], v1[1]) - 1.0f, std::max(v0[0], v1[0]) + 1.0f,
              std::max(v0[1], v1[1]) + 1.0f);
}

// Appends the pending runs' primitives in the tiles job * SOFT9_MERGE_GROUP onwards to the bins.
// A job takes a group of neighbouring tiles: one a job would have the threads claim jobs and
// write the lists of neighbouring tiles in the same cache lines all the time.
constexpr uint32_t SOFT9_MERGE_GROUP = 8;

void CSoft9Raster::ResolveBins(uint32_t job) {
    uint32_t tiles = m_tilesX * m_tilesY;
    for (uint32_t tile = job * SOFT9_MERGE_GROUP;
         tile < std::min(tiles, (job + 1) * SOFT9_MERGE_GROUP); ++tile)
        ResolveTile(tile);
}

void CSoft9Raster::ResolveTile(uint32_t tile) {
    std::vector<uint32_t>& bin = m_bins[tile];
    CScratch& scratch = m_sets[m_mergeSet];
    for (uint32_t r = 0; r < m_mergeRuns; ++r) {
        std::vector<uint32_t>& local = scratch.runs[r].tiles[tile];
        for (uint32_t k : local)
            bin.push_back(scratch.runFirst[r] + k);
        local.clear();
    }
}

uint32_t CSoft9Raster::MergeJobs() const {
    return m_mergeRuns ? (m_tilesX * m_tilesY + SOFT9_MERGE_GROUP - 1) / SOFT9_MERGE_GROUP : 0;
}

// Joins the pending runs' lists to the bins now.
void CSoft9Raster::ResolveAll() {
    if (!m_mergeRuns)
        return;
    Soft9Pool().Run(MergeJobs(), [this](uint32_t job) { ResolveBins(job); });
    m_mergeRuns = 0;
}

// Moves the runs' vertices and primitives into the queue, in run order, and bins them: one run
// here, several by tiles on the workers later, each tile taking the runs' lists in run order.
void CSoft9Raster::Merge(const CFrontJob& job) {
    uint32_t runs = job.runs;
    std::vector<CFrontRun>& list = m_sets[job.set].runs;
    std::vector<uint32_t>& first =
        m_sets[job.set].runFirst;   // each run's first primitive in the queue
    first.resize(runs);
    uint32_t firstNew = (uint32_t)m_prims.size();
    for (uint32_t r = 0; r < runs; ++r) {
        CFrontRun& run = list[r];
        uint32_t base = (uint32_t)m_verts.size();
        m_verts.insert(m_verts.end(), run.verts.begin(), run.verts.end());
        first[r] = (uint32_t)m_prims.size();
        for (CPrim prim : run.prims) {
            for (uint32_t& ref : prim.vertex)
                if (ref & SOFT9_LOCAL)
                    ref = base + (ref & ~SOFT9_LOCAL);
            m_prims.push_back(prim);
        }
    }
    if (runs == 1) {
        const std::vector<std::array<int32_t, 4>>& bounds = list[0].bounds;
        const int32_t tile = (int32_t)SOFT9_TILE;
        for (size_t k = 0; k < bounds.size(); ++k) {
            const std::array<int32_t, 4>& box = bounds[k];
            for (int32_t ty = box[1] / tile; ty <= box[3] / tile; ++ty)
                for (int32_t tx = box[0] / tile; tx <= box[2] / tile; ++tx)
                    m_bins[(size_t)ty * m_tilesX + (size_t)tx].push_back(firstNew + (uint32_t)k);
        }
    } else if (runs > 1) {
        // The runs' lists join the bins in the next drawing threads' pass (ResolveBins).
        m_mergeRuns = runs;
        m_mergeSet = job.set;
    }
    for (uint32_t r = 0; r < runs; ++r) {
        list[r].verts.clear();
        list[r].prims.clear();
        list[r].bounds.clear();
    }
}

namespace {

// Clip-space vertices of a polygon being clipped: x, y, z, w and the attributes.
struct CPolygon {
    uint32_t count = 0;
    float v[16][4 + SOFT9_MAX_ATTRS];
};

}   // namespace

static float Soft9Distance(const float* plane, const float* v) {
    return plane[0] * v[0] + plane[1] * v[1] + plane[2] * v[2] + plane[3] * v[3];
}

// Sutherland-Hodgman against one plane. The crossing point is always computed from the inside
// vertex towards the outside one, so an edge shared by two triangles is cut at the same point.
static void Soft9ClipPolygon(const CPolygon& in, const float* plane, uint32_t floats,
                             CPolygon* out) {
    out->count = 0;
    for (uint32_t i = 0; i < in.count && out->count < 15; ++i) {
        const float* a = in.v[i];
        const float* b = in.v[(i + 1) % in.count];
        float da = Soft9Distance(plane, a), db = Soft9Distance(plane, b);
        if (da >= 0.0f)
            memcpy(out->v[out->count++], a, floats * sizeof(float));
        if ((da >= 0.0f) != (db >= 0.0f) && out->count < 16) {
            const float* inside = da >= 0.0f ? a : b;
            const float* outside = da >= 0.0f ? b : a;
            float di = da >= 0.0f ? da : db, dout = da >= 0.0f ? db : da;
            float t = di / (di - dout);
            float* v = out->v[out->count++];
            for (uint32_t k = 0; k < floats; ++k)
                v[k] = inside[k] + (outside[k] - inside[k]) * t;
        }
    }
}

// The draw's copy of the state, queued; a draw whose state matches the last queued one's shares
// its copy, so a run of small draws in one state (the UI's quads) pays for it once.
uint32_t CSoft9Raster::QueueDraw(const Soft9DrawInput& input, CSoft9Surface* target,
                                 CSoft9Surface* depth, bool lineType) {
    const uint32_t* rs = input.renderStates;
    bool wide = Soft9WideVectors();
    if (!m_draws.empty() && m_last.Matches(input, target, depth, lineType, wide))
        return (uint32_t)m_draws.size() - 1;
    // The draw's copy of the state.
    CDraw draw = {};
    draw.target = target;
    draw.depth = depth;
    const D3DVIEWPORT9& vp = input.viewport;
    draw.clipX0 = (int32_t)vp.X;
    draw.clipY0 = (int32_t)vp.Y;
    draw.clipX1 = (int32_t)std::min(vp.X + vp.Width, target->m_width) - 1;
    draw.clipY1 = (int32_t)std::min(vp.Y + vp.Height, target->m_height) - 1;
    if (depth) {
        draw.clipX1 = std::min(draw.clipX1, (int32_t)depth->m_width - 1);
        draw.clipY1 = std::min(draw.clipY1, (int32_t)depth->m_height - 1);
    }
    draw.lines =
        lineType || rs[D3DRS_FILLMODE] == D3DFILL_WIREFRAME || rs[D3DRS_FILLMODE] == D3DFILL_POINT;
    draw.depthTest = depth && rs[D3DRS_ZENABLE];
    draw.depthWrite = draw.depthTest && rs[D3DRS_ZWRITEENABLE];
    draw.depthFunc = rs[D3DRS_ZFUNC];
    draw.depthBias = Soft9StateFloat(rs[D3DRS_DEPTHBIAS]);
    draw.stencil = depth && depth->m_format == D3DFMT_D24S8 && rs[D3DRS_STENCILENABLE];
    draw.hiddenTest = draw.depthTest && !draw.stencil && depth->m_format == D3DFMT_D24S8 &&
                      (draw.depthFunc == D3DCMP_LESS || draw.depthFunc == D3DCMP_LESSEQUAL);
    draw.stencilFunc = rs[D3DRS_STENCILFUNC];
    draw.stencilRef = rs[D3DRS_STENCILREF] & 0xFF;
    draw.stencilMask = rs[D3DRS_STENCILMASK] & 0xFF;
    draw.stencilWriteMask = rs[D3DRS_STENCILWRITEMASK] & 0xFF;
    draw.stencilFail = rs[D3DRS_STENCILFAIL];
    draw.stencilDepthFail = rs[D3DRS_STENCILZFAIL];
    draw.stencilPass = rs[D3DRS_STENCILPASS];
    draw.alphaTest = rs[D3DRS_ALPHATESTENABLE] && rs[D3DRS_ALPHAFUNC] != D3DCMP_ALWAYS;
    draw.alphaFunc = rs[D3DRS_ALPHAFUNC];
    draw.alphaRef = rs[D3DRS_ALPHAREF] & 0xFF;
    draw.fog = rs[D3DRS_FOGENABLE] != 0;
    uint32_t fogColor = rs[D3DRS_FOGCOLOR];
    draw.fogColor[0] = (float)((fogColor >> 16) & 0xFF) / 255.0f;
    draw.fogColor[1] = (float)((fogColor >> 8) & 0xFF) / 255.0f;
    draw.fogColor[2] = (float)(fogColor & 0xFF) / 255.0f;
    draw.blend = rs[D3DRS_ALPHABLENDENABLE] != 0;
    draw.srcBlend = rs[D3DRS_SRCBLEND];
    draw.destBlend = rs[D3DRS_DESTBLEND];
    draw.blendOp = rs[D3DRS_BLENDOP];
    draw.writeMask = rs[D3DRS_COLORWRITEENABLE] & 0xF;
    draw.textureFactor = rs[D3DRS_TEXTUREFACTOR];
    draw.pixelShader = input.pixelShader;
    draw.pixelProgram = input.pixelShader ? input.pixelProgram : nullptr;
    memcpy(draw.psConstants, input.psConstants, sizeof(draw.psConstants));

    // Which coordinate sets the pixel stage reads, and from which sampler.
    CAttrLayout& attrs = draw.layout;
    attrs.diffuse = 0;
    attrs.count = 4;
    if (draw.pixelProgram) {
        attrs.specular = (int32_t)attrs.count;
        attrs.count += 4;
    }
    if (draw.fog)
        attrs.fog = (int32_t)attrs.count++;
    uint32_t usedSets = 0;
    for (uint32_t s = 0; s < SOFT9_STAGES; ++s) {
        draw.samplerSet[s] = s;
        draw.projected[s] =
            (input.stageStates[s][D3DTSS_TEXTURETRANSFORMFLAGS] & D3DTTFF_PROJECTED) != 0;
    }
    if (draw.pixelProgram) {
        for (const Soft9Instruction& ins : draw.pixelProgram->code) {
            if (ins.opcode < 64 || ins.opcode > 66 || ins.dest.index >= 4)
                continue;
            draw.coordMask |= 1u << ins.dest.index;
            if (ins.opcode == 66)
                draw.texMask |= 1u << ins.dest.index;
        }
        usedSets = draw.coordMask;
    } else {
        bool textured[SOFT9_STAGES];
        for (uint32_t s = 0; s < SOFT9_STAGES; ++s)
            textured[s] = input.textures[s] != nullptr;
        if (!m_cascade || memcmp(m_cascadeStates, input.stageStates, sizeof(m_cascadeStates)) ||
            memcmp(m_cascadeTextured, textured, sizeof(textured))) {
            memcpy(m_cascadeStates, input.stageStates, sizeof(m_cascadeStates));
            memcpy(m_cascadeTextured, textured, sizeof(textured));
            m_cascade = std::make_shared<const Soft9Cascade>(
                Soft9BuildCascade(input.stageStates, textured));
        }
        draw.cascade = m_cascade;
        for (uint32_t s = 0; s < draw.cascade->stages.size(); ++s) {
            const Soft9CascadeStage& stage = draw.cascade->stages[s];
            draw.samplerSet[s] = stage.texcoord;
            usedSets |= 1u << stage.texcoord;
        }
    }
    for (uint32_t set = 0; set < 8; ++set)
        if (usedSets & (1u << set)) {
            attrs.tex[set] = (int32_t)attrs.count;
            attrs.count += 4;
        }
    draw.stride = 4 + attrs.count;
    for (uint32_t s = 0; s < SOFT9_STAGES; ++s) {
        IDirect3DBaseTexture9* texture = input.textures[s];
        bool sampled =
            draw.pixelProgram ? (draw.texMask & (1u << s)) != 0 : s < draw.cascade->stages.size();
        if (!texture || !sampled)
            continue;
        Soft9SamplerSetup& sampler = draw.samplers[s];
        sampler.view = Soft9TextureView(texture);
        if (!sampler.view)
            continue;
        texture->AddRef();
        draw.textures[s] = texture;
        const uint32_t* ss = input.samplerStates[s];
        sampler.cube = texture->GetType() == D3DRTYPE_CUBETEXTURE;
        sampler.addressU = ss[D3DSAMP_ADDRESSU];
        sampler.addressV = ss[D3DSAMP_ADDRESSV];
        sampler.magFilter = ss[D3DSAMP_MAGFILTER];
        sampler.minFilter = ss[D3DSAMP_MINFILTER];
        sampler.mipFilter = ss[D3DSAMP_MIPFILTER];
        sampler.lodBias = Soft9StateFloat(ss[D3DSAMP_MIPMAPLODBIAS]);
        sampler.firstLevel = texture->GetLOD();
    }
    Soft9ChooseShade(draw);
    target->AddRef();
    if (depth)
        depth->AddRef();
    if (draw.pixelShader)
        draw.pixelShader->AddRef();
    m_last.Remember(input, target, depth, lineType, wide);
    m_draws.push_back(std::move(draw));
    return (uint32_t)m_draws.size() - 1;
}

// The least and the greatest of count indices.
static void Soft9IndexRange(const uint16_t* indices, size_t count, uint32_t* least,
                            uint32_t* greatest) {
    uint32_t low = 0xFFFF, high = 0;
    size_t i = 0;
#if defined(__SSE2__)
    if (count >= 8) {
        // Unsigned 16-bit minimum and maximum from saturating subtraction.
        __m128i lows = _mm_set1_epi16(-1), highs = _mm_setzero_si128();
        for (; i + 8 <= count; i += 8) {
            __m128i v = _mm_loadu_si128((const __m128i*)(indices + i));
            lows = _mm_sub_epi16(lows, _mm_subs_epu16(lows, v));
            highs = _mm_add_epi16(_mm_subs_epu16(v, highs), highs);
        }
        alignas(16) uint16_t lanes[2][8];
        _mm_store_si128((__m128i*)lanes[0], lows);
        _mm_store_si128((__m128i*)lanes[1], highs);
        for (uint32_t l = 0; l < 8; ++l) {
            low = std::min(low, (uint32_t)lanes[0][l]);
            high = std::max(high, (uint32_t)lanes[1][l]);
        }
    }
#endif
    for (; i < count; ++i) {
        low = std::min(low, (uint32_t)indices[i]);
        high = std::max(high, (uint32_t)indices[i]);
    }
    *least = low;
    *greatest = high;
}

// Run r of a draw's primitives: clipped, culled, bounded and, when the draw has several runs,
// binned by tiles within the run.
void CSoft9Raster::FrontRun(const CFrontJob& job, uint32_t r) {
    CScratch& scratch = m_sets[job.set];
    const float* clipSpace = scratch.clip.data();
    const uint32_t* codes = scratch.codes.data();
    const uint32_t* screen = scratch.screen.data();
    uint32_t floats = job.floats;
    auto emitTriangle = [&](CFrontRun& run, uint32_t a, uint32_t b, uint32_t c) {
        if (!job.lineType && job.cullMode != D3DCULL_NONE) {
            const float* v[3] = {Vertex(run, a), Vertex(run, b), Vertex(run, c)};
            double area = ((double)v[1][0] - v[0][0]) * ((double)v[2][1] - v[0][1]) -
                          ((double)v[2][0] - v[0][0]) * ((double)v[1][1] - v[0][1]);
            bool front = area > 0.0;
            if ((job.cullMode == D3DCULL_CCW && !front) || (job.cullMode == D3DCULL_CW && front))
                return;
        }
        EmitTriangle(run, job.drawIndex, a, b, c);
    };
    auto project = [&](CFrontRun& run, const float* clip) {
        uint32_t ref = run.Add(floats);
        Soft9Project(clip, job.viewport, job.attrCount, &run.verts[ref & ~SOFT9_LOCAL]);
        return ref;
    };
    auto triangle = [&](CFrontRun& run, uint32_t i0, uint32_t i1, uint32_t i2) {
        if (job.pretransformed) {
            emitTriangle(run, screen[i0], screen[i1], screen[i2]);
            return;
        }
        const float* v[3] = {&clipSpace[(size_t)i0 * floats], &clipSpace[(size_t)i1 * floats],
                             &clipSpace[(size_t)i2 * floats]};
        uint32_t c0 = codes[i0], c1 = codes[i1], c2 = codes[i2];
        if (c0 & c1 & c2)
            return;
        if (!(c0 | c1 | c2)) {
            emitTriangle(run, screen[i0], screen[i1], screen[i2]);
            return;
        }
        CPolygon polygons[2];
        CPolygon* in = &polygons[0];
        CPolygon* out = &polygons[1];
        in->count = 3;
        for (uint32_t k = 0; k < 3; ++k)
            memcpy(in->v[k], v[k], floats * sizeof(float));
        for (uint32_t p = 0; p < job.planes.count && in->count >= 3; ++p) {
            if (!((c0 | c1 | c2) & (1u << p)))
                continue;
            float plane[4];
            memcpy(plane, job.planes.plane[p], sizeof(plane));
            if (p == 6)
                plane[3] = -1.0e-30f;
            Soft9ClipPolygon(*in, plane, floats, out);
            std::swap(in, out);
        }
        if (in->count < 3)
            return;
        uint32_t fan[16];
        for (uint32_t k = 0; k < in->count; ++k)
            fan[k] = project(run, in->v[k]);
        for (uint32_t k = 1; k + 1 < in->count; ++k)
            emitTriangle(run, fan[0], fan[k], fan[k + 1]);
    };
    auto line = [&](CFrontRun& run, uint32_t i0, uint32_t i1) {
        if (job.pretransformed) {
            EmitLine(run, job.drawIndex, screen[i0], screen[i1]);
            return;
        }
        float a[4 + SOFT9_MAX_ATTRS], b[4 + SOFT9_MAX_ATTRS];
        memcpy(a, &clipSpace[(size_t)i0 * floats], floats * sizeof(float));
        memcpy(b, &clipSpace[(size_t)i1 * floats], floats * sizeof(float));
        uint32_t ca = codes[i0], cb = codes[i1];
        if (ca & cb)
            return;
        if (!(ca | cb)) {
            EmitLine(run, job.drawIndex, screen[i0], screen[i1]);
            return;
        }
        for (uint32_t p = 0; p < job.planes.count; ++p) {
            float plane[4];
            memcpy(plane, job.planes.plane[p], sizeof(plane));
            if (p == 6)
                plane[3] = -1.0e-30f;
            float da = Soft9Distance(plane, a), db = Soft9Distance(plane, b);
            if (da < 0.0f && db < 0.0f)
                return;
            if (da >= 0.0f && db >= 0.0f)
                continue;
            float* inside = da >= 0.0f ? a : b;
            float* outside = da >= 0.0f ? b : a;
            float di = std::max(da, db), dout = std::min(da, db);
            float t = di / (di - dout);
            for (uint32_t k = 0; k < floats; ++k)
                outside[k] = inside[k] + (outside[k] - inside[k]) * t;
        }
        uint32_t from = project(run, a);
        EmitLine(run, job.drawIndex, from, project(run, b));
    };
    // The i-th vertex of the call, counted from the lowest.
    auto local = [&](uint32_t i) {
        return job.indices ? (uint32_t)(job.indices[i] + job.shift) : i;
    };
    // Primitive p of the call, whatever its type.
    auto primitive = [&](CFrontRun& run, uint32_t p) {
        switch (job.type) {
            case D3DPT_LINELIST:
                line(run, local(2 * p), local(2 * p + 1));
                break;
            case D3DPT_LINESTRIP:
                line(run, local(p), local(p + 1));
                break;
            case D3DPT_TRIANGLELIST:
                triangle(run, local(3 * p), local(3 * p + 1), local(3 * p + 2));
                break;
            case D3DPT_TRIANGLESTRIP:
                if (p & 1)
                    triangle(run, local(p + 1), local(p), local(p + 2));
                else
                    triangle(run, local(p), local(p + 1), local(p + 2));
                break;
            default:   // fan
                triangle(run, local(0), local(p + 1), local(p + 2));
                break;
        }
    };
    CFrontRun& run = scratch.runs[r];
    uint32_t end = std::min(job.primitives, (r + 1) * job.runSize);
    for (uint32_t p = r * job.runSize; p < end; ++p)
        primitive(run, p);
    if (job.runs > 1)
        run.Bin(m_tilesX, m_tilesX * m_tilesY);
}

// Draws the front end of the draw waiting for it (with the last draw's bins joining) and
// queues its primitives.
void CSoft9Raster::CompletePending() {
    if (!m_hasPending)
        return;
    uint32_t merges = MergeJobs(), fronts = m_pending.runs;
    Soft9Pool().Run(merges + fronts, [&](uint32_t job) {
        if (job < merges)
            ResolveBins(job);
        else
            FrontRun(m_pending, job - merges);
    });
    m_mergeRuns = 0;
    m_hasPending = false;
    Merge(m_pending);
}

HRESULT CSoft9Raster::Draw(const Soft9DrawInput& input, const Soft9DrawCall& call) {
    uint32_t count = Soft9VertexCount(call.type, call.primitiveCount);
    if (!count || !input.target || !input.vertices || !input.stride)
        return D3DERR_INVALIDCALL;
    // The range of vertex numbers the call reads, checked against the buffers.
    uint32_t lowest, highest;
    const uint16_t* indices = nullptr;
    if (call.indexed) {
        if (!input.indices || call.first > input.indexCount ||
            count > input.indexCount - call.first)
            return D3DERR_INVALIDCALL;
        indices = input.indices + call.first;
        Soft9IndexRange(indices, count, &lowest, &highest);
        int64_t least = (int64_t)call.baseVertex + lowest;
        int64_t greatest = (int64_t)call.baseVertex + highest;
        if (least < 0 || greatest > UINT32_MAX)
            return D3DERR_INVALIDCALL;
        lowest = (uint32_t)least;
        highest = (uint32_t)greatest;
    } else {
        if ((uint64_t)call.first + count > UINT32_MAX)
            return D3DERR_INVALIDCALL;
        lowest = call.first;
        highest = call.first + count - 1;
    }
    CInputLayout& layout = m_layout;
    Soft9Layout(input, layout);
    if ((uint64_t)highest * input.stride + layout.end > input.vertexBytes)
        return D3DERR_INVALIDCALL;

    CSoft9Surface* target = input.target;
    const uint32_t* rs = input.renderStates;
    bool depthUsed = input.depth && (rs[D3DRS_ZENABLE] || rs[D3DRS_STENCILENABLE]);
    CSoft9Surface* depth = depthUsed ? input.depth : nullptr;
    if (target != m_binTarget || depth != m_binDepth || m_draws.size() >= SOFT9_QUEUE_DRAWS ||
        m_prims.size() >= SOFT9_QUEUE_PRIMS)
        Flush();
    if (target != m_binTarget) {
        m_binTarget = target;
        m_tilesX = (target->m_width + SOFT9_TILE - 1) / SOFT9_TILE;
        m_tilesY = (target->m_height + SOFT9_TILE - 1) / SOFT9_TILE;
        m_bins.assign((size_t)m_tilesX * m_tilesY, {});
    }
    m_binDepth = depth;

    bool lineType = call.type == D3DPT_LINELIST || call.type == D3DPT_LINESTRIP;
    const D3DVIEWPORT9& vp = input.viewport;
    uint32_t drawIndex = QueueDraw(input, target, depth, lineType);
    const CAttrLayout& attrs = m_draws[drawIndex].layout;
    // The scratch lists of this draw: the other set than the draw waiting for its front end's.
    uint32_t set = m_nextSet;
    m_nextSet ^= 1;
    CScratch& scratch = m_sets[set];

    // Vertices lowest..highest: clip space (x, y, z, w, attributes) in the clip list, or screen
    // vertices straight away when pre-transformed.
    uint32_t vertexCount = highest - lowest + 1;
    uint32_t floats = 4 + attrs.count;
    scratch.screen.assign(vertexCount, UINT32_MAX);
    auto element = [&](uint8_t usage, uint8_t index) {
        return layout.Find((uint16_t)(usage | index << 8));
    };
    auto fetch = [&](uint32_t vertex, const CElement* e, float* out) {
        if (e)
            Soft9ReadElement(input.vertices + (size_t)vertex * input.stride + e->offset, e->type,
                             out);
    };
    // The attributes of a vertex from the inputs or the shader's outputs.
    auto store = [&](float* out, const float* diffuse, const float* specular, float fog,
                     const float(*tex)[4]) {
        memcpy(out + 4 + attrs.diffuse, diffuse, 16);
        if (attrs.specular >= 0)
            memcpy(out + 4 + attrs.specular, specular, 16);
        if (attrs.fog >= 0)
            out[4 + attrs.fog] = fog;
        for (uint32_t set = 0; set < 8; ++set)
            if (attrs.tex[set] >= 0)
                memcpy(out + 4 + attrs.tex[set], tex[set], 16);
    };
    bool pretransformed = layout.pretransformed && !input.vertexProgram;
    CFrontJob job;
    job.drawIndex = drawIndex;
    job.type = call.type;
    job.primitives = call.primitiveCount;
    job.runSize = Soft9PartSize(job.primitives, SOFT9_LEAST_RUN, SOFT9_FRONT_RUN);
    job.runs = (job.primitives + job.runSize - 1) / job.runSize;
    job.floats = floats;
    job.attrCount = attrs.count;
    job.lineType = lineType;
    job.pretransformed = pretransformed;
    job.viewport = vp;
    job.shift = (int64_t)call.baseVertex - lowest;
    job.indices = indices;
    job.set = set;
    if (scratch.runs.size() < job.runs)
        scratch.runs.resize(job.runs);
    // The clip planes: the depth range, a guard band far outside the viewport that keeps
    // screen coordinates small, w > 0, and the enabled user planes.
    CClipPlanes& planes = job.planes;
    bool deferred = false;
    if (!pretransformed) {
        float guard = 65536.0f / (float)std::max({vp.Width, vp.Height, 1u});
        const float fixed[7][4] = {{0, 0, 1, 0},     {0, 0, -1, 1},     {-1, 0, 0, guard},
                                   {1, 0, 0, guard}, {0, -1, 0, guard}, {0, 1, 0, guard},
                                   {0, 0, 0, 1}};
        for (const auto& plane : fixed)
            memcpy(planes.plane[planes.count++], plane, sizeof(plane));
        uint32_t enabled = rs[D3DRS_CLIPPLANEENABLE];
        for (uint32_t i = 0; i < 6; ++i)
            if (enabled & (1u << i))
                memcpy(planes.plane[planes.count++], input.clipPlanes[i], sizeof(float[4]));
    }
    auto outcode = [&](const float* v) {
        uint32_t code = 0;
        for (uint32_t p = 0; p < planes.count; ++p) {
            float d = Soft9Distance(planes.plane[p], v);
            // The w plane keeps w strictly positive.
            if (p == 6 ? !(d > 0.0f) : !(d >= 0.0f))
                code |= 1u << p;
        }
        return code;
    };
    // Every vertex's outcode, and its screen position when it is inside every plane, worked out
    // once for the primitives that share it, block by block as the vertices are shaded.
    uint32_t screenBase = (uint32_t)m_verts.size();
    uint32_t blockSize = Soft9PartSize(vertexCount, SOFT9_LEAST_BLOCK, SOFT9_VERTEX_BLOCK);
    if (!pretransformed) {
        scratch.codes.resize(vertexCount);
        m_verts.resize(screenBase + (size_t)vertexCount * floats);
    }
    auto projectBlock = [&](uint32_t block) {
        uint32_t first = block * blockSize;
        uint32_t end = std::min(first + blockSize, vertexCount);
        for (uint32_t i = first; i < end; ++i) {
            const float* clip = &scratch.clip[(size_t)i * floats];
            scratch.codes[i] = outcode(clip);
            if (!scratch.codes[i]) {
                scratch.screen[i] = screenBase + i * floats;
                Soft9Project(clip, vp, attrs.count, &m_verts[scratch.screen[i]]);
            }
        }
    };
    if (pretransformed) {
        // Pixels already: no viewport, no clipping; fog comes from the specular alpha.
        const CElement* position = element(SOFT9_USAGE_POSITIONT, 0);
        const CElement* diffuse = element(D3DDECLUSAGE_COLOR, 0);
        const CElement* specular = element(D3DDECLUSAGE_COLOR, 1);
        const CElement* coords[8];
        for (uint32_t set = 0; set < 8; ++set)
            coords[set] = element(D3DDECLUSAGE_TEXCOORD, (uint8_t)set);
        uint32_t base = (uint32_t)m_verts.size();
        m_verts.resize(base + (size_t)vertexCount * floats);
        for (uint32_t i = 0; i < vertexCount; ++i) {
            uint32_t vertex = lowest + i;
            float pos[4], color[4] = {1, 1, 1, 1}, spec[4] = {0, 0, 0, 1}, tex[8][4];
            fetch(vertex, position, pos);
            fetch(vertex, diffuse, color);
            fetch(vertex, specular, spec);
            for (uint32_t set = 0; set < 8; ++set) {
                tex[set][0] = tex[set][1] = tex[set][2] = 0.0f;
                tex[set][3] = 1.0f;
                if (attrs.tex[set] >= 0)   // the sets the pixel stage does not read are not kept
                    fetch(vertex, coords[set], tex[set]);
            }
            uint32_t at = base + i * floats;
            float* out = &m_verts[at];
            float rhw = pos[3];
            out[0] = pos[0];
            out[1] = pos[1];
            out[2] = pos[2];
            out[3] = rhw;
            store(out, color, spec, specular ? spec[3] : 1.0f, tex);
            for (uint32_t a = 0; a < attrs.count; ++a)
                out[4 + a] *= rhw;
            scratch.screen[i] = at;
        }
    } else {
        scratch.clip.resize((size_t)vertexCount * floats);
        const std::array<float, 4>* constants = input.vsConstants;
        const Soft9Program* program = input.vertexProgram;
        if (program && !program->literals.empty()) {
            m_merged.assign(input.vsConstants, input.vsConstants + input.vsConstantCount);
            for (const auto& literal : program->literals)
                m_merged[literal.first] = literal.second;
            constants = m_merged.data();
        }
        const CElement* registers[16] = {};
        if (program)
            for (uint32_t r = 0; r < 16; ++r)
                if (program->inputUsage[r] != 0xFFFF)
                    registers[r] = element((uint8_t)(program->inputUsage[r] & 0xFF),
                                           (uint8_t)(program->inputUsage[r] >> 8));
        const CElement* position = element(D3DDECLUSAGE_POSITION, 0);
        if (!position)
            position = element(SOFT9_USAGE_POSITIONT, 0);
        const CElement* diffuse = element(D3DDECLUSAGE_COLOR, 0);
        const CElement* specular = element(D3DDECLUSAGE_COLOR, 1);
        const CElement* coords[8];
        for (uint32_t set = 0; set < 8; ++set)
            coords[set] = element(D3DDECLUSAGE_TEXCOORD, (uint8_t)set);
        // Vertices are independent: blocks of them run on the workers.
        auto shadeBlock = [&](uint32_t block) {
            uint32_t first = block * blockSize;
            uint32_t end = std::min(first + blockSize, vertexCount);
            // Registers no element feeds hold (0, 0, 0, 1) throughout; the others are filled
            // for each group of lanes.
            Soft9Lanes in[16];
            for (uint32_t r = 0; r < 16; ++r)
                for (uint32_t c = 0; c < 4; ++c)
                    for (uint32_t l = 0; l < SOFT9_LANES; ++l)
                        in[r].c[c][l] = c == 3 ? 1.0f : 0.0f;
            for (; first < end; first += SOFT9_LANES) {
                uint32_t lanes = std::min(SOFT9_LANES, end - first);
                if (program) {
                    Soft9VertexOutputs out;
                    for (uint32_t r = 0; r < 16; ++r) {
                        if (!registers[r])
                            continue;
                        uint32_t type = registers[r]->type;
                        uint32_t bytes = Soft9ElementBytes(type);
                        // Floats are copied straight into the lanes; the rest convert.
                        bool direct = type <= D3DDECLTYPE_FLOAT4;
                        for (uint32_t l = 0; l < SOFT9_LANES; ++l) {
                            float value[4] = {0, 0, 0, 1};
                            if (l < lanes) {
                                const uint8_t* at = input.vertices +
                                                    (size_t)(lowest + first + l) * input.stride +
                                                    registers[r]->offset;
                                if (direct)
                                    memcpy(value, at, bytes);
                                else
                                    Soft9ReadElement(at, type, value);
                            }
                            for (uint32_t c = 0; c < 4; ++c)
                                in[r].c[c][l] = value[c];
                        }
                    }
                    Soft9RunVertexCode(*program, in, constants, input.vsConstantCount, &out);
                    // The outputs the pixel stage reads, as store() places them.
                    for (uint32_t l = 0; l < lanes; ++l) {
                        float* v = &scratch.clip[(size_t)(first + l) * floats];
                        for (uint32_t c = 0; c < 4; ++c) {
                            v[c] = out.position.c[c][l];
                            v[4 + attrs.diffuse + c] = out.diffuse.c[c][l];
                        }
                        if (attrs.specular >= 0)
                            for (uint32_t c = 0; c < 4; ++c)
                                v[4 + attrs.specular + c] = out.specular.c[c][l];
                        if (attrs.fog >= 0)
                            v[4 + attrs.fog] = out.fog[l];
                        for (uint32_t set = 0; set < 8; ++set)
                            if (attrs.tex[set] >= 0)
                                for (uint32_t c = 0; c < 4; ++c)
                                    v[4 + attrs.tex[set] + c] = out.texcoord[set].c[c][l];
                    }
                } else {
                    // No vertex shader: positions are taken as clip space, colours and coordinates
                    // pass through (the identity transforms, lighting off).
                    for (uint32_t l = 0; l < lanes; ++l) {
                        uint32_t vertex = lowest + first + l;
                        float* v = &scratch.clip[(size_t)(first + l) * floats];
                        float pos[4] = {0, 0, 0, 1}, color[4] = {1, 1, 1, 1},
                              spec[4] = {0, 0, 0, 0}, tex[8][4];
                        fetch(vertex, position, pos);
                        fetch(vertex, diffuse, color);
                        fetch(vertex, specular, spec);
                        for (uint32_t set = 0; set < 8; ++set) {
                            tex[set][0] = tex[set][1] = tex[set][2] = 0.0f;
                            tex[set][3] = 1.0f;
                            fetch(vertex, coords[set], tex[set]);
                        }
                        memcpy(v, pos, 16);
                        store(v, color, spec, 1.0f, tex);
                    }
                }
            }
        };
        auto shadeAndProject = [&](uint32_t block) {
            shadeBlock(block);
            projectBlock(block);
        };
        uint32_t blocks = (vertexCount + blockSize - 1) / blockSize;
        if (blocks > 1) {
            // This draw's own front end waits for the next pass when it has several runs; its
            // indices are kept, as the buffer may change before then: copied in this pass.
            deferred = job.runs > 1;
            uint32_t copies = 0;
            if (deferred && indices) {
                scratch.indices.resize(count);
                job.indices = scratch.indices.data();
                copies = (count + SOFT9_INDEX_COPY - 1) / SOFT9_INDEX_COPY;
            }
            // One pass of the drawing threads joins the bins of the draw before last, draws
            // the front end of the last one and shades this one's vertices: the passes of a
            // series of large draws overlap, so the threads wait for each other half as often.
            uint32_t merges = MergeJobs(), fronts = m_hasPending ? m_pending.runs : 0;
            Soft9Pool().Run(merges + fronts + copies + blocks, [&](uint32_t part) {
                if (part < merges) {
                    ResolveBins(part);
                } else if (part < merges + fronts) {
                    FrontRun(m_pending, part - merges);
                } else if (part < merges + fronts + copies) {
                    size_t first = (size_t)(part - merges - fronts) * SOFT9_INDEX_COPY;
                    size_t end = std::min<size_t>(first + SOFT9_INDEX_COPY, count);
                    memcpy(&scratch.indices[first], indices + first, (end - first) * 2);
                } else {
                    shadeAndProject(part - merges - fronts - copies);
                }
            });
            m_mergeRuns = 0;
            if (m_hasPending) {
                m_hasPending = false;
                Merge(m_pending);
            }
        } else {
            shadeAndProject(0);
        }
    }

    // The front end: clockwise on the screen (y down) is the front face.
    job.cullMode = rs[D3DRS_CULLMODE];
    if (deferred) {
        m_pending = job;
        m_hasPending = true;
        return D3D_OK;
    }
    // A draw of one pass: the one waiting goes first, then the last bins join, since the runs
    // are about to be reused.
    CompletePending();
    ResolveAll();
    if (job.runs > 1)
        Soft9Pool().Run(job.runs, [&](uint32_t r) { FrontRun(job, r); });
    else if (job.runs)
        FrontRun(job, 0);
    Merge(job);
    return D3D_OK;
}

// The back end: the pixel stage and the tile rasteriser.

static float Soft9BlendFactor(uint32_t factor, uint32_t channel, const float* src,
                              const float* dest) {
    switch (factor) {
        case D3DBLEND_ZERO:
            return 0.0f;
        case D3DBLEND_ONE:
            return 1.0f;
        case D3DBLEND_SRCCOLOR:
            return src[channel];
        case D3DBLEND_INVSRCCOLOR:
            return 1.0f - src[channel];
        case D3DBLEND_SRCALPHA:
            return src[3];
        case D3DBLEND_INVSRCALPHA:
            return 1.0f - src[3];
        case D3DBLEND_DESTALPHA:
            return dest[3];
        case D3DBLEND_INVDESTALPHA:
            return 1.0f - dest[3];
        case D3DBLEND_DESTCOLOR:
            return dest[channel];
        case D3DBLEND_INVDESTCOLOR:
            return 1.0f - dest[channel];
        case D3DBLEND_SRCALPHASAT:
            return channel == 3 ? 1.0f : std::min(src[3], 1.0f - dest[3]);
        default:
            return 1.0f;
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
    return (uint32_t)((value > 0.0f ? std::min(value, 1.0f) : 0.0f) * 255.0f + 0.5f);
}

// The pixel stage over the lanes of pixels: depth and stencil, shading, alpha test, fog,
// blending and the colour write mask.
static void Soft9ShadeGeneral(const CDraw& draw, CPixels& px) {
    CSoft9Surface* depth = draw.depth;
    uint32_t stored[SOFT9_LANES] = {}, zq[SOFT9_LANES] = {};
    bool d16 = depth && depth->m_format == D3DFMT_D16;
    if (depth) {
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
        for (uint32_t l = 0; l < SOFT9_LANES; ++l)
            if ((px.mask & (1u << l)) && !Soft9Compare(draw.depthFunc, zq[l], storedDepth(l)))
                px.mask &= ~(1u << l);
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
        px.mask &= ~Soft9RunPixelProgram(*draw.pixelProgram, colors, coords, texels,
                                         draw.psConstants, &color);
        if (!px.mask)
            return;
    } else {
        CDrawSampler sampler(draw, px, coords);
        Soft9RunCascade(*draw.cascade, diffuse, coords, draw.textureFactor, sampler, &color);
    }

    if (draw.alphaTest)
        for (uint32_t l = 0; l < SOFT9_LANES; ++l)
            if ((px.mask & (1u << l)) &&
                !Soft9Compare(draw.alphaFunc, Soft9Unorm8(color.c[3][l]), draw.alphaRef))
                px.mask &= ~(1u << l);

    // Stencil and depth, after the alpha test.
    if (depth && (draw.stencil || draw.depthWrite)) {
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

    if (draw.fog) {
        const float* fog = px.attr[draw.layout.fog];
        for (uint32_t c = 0; c < 3; ++c)
            for (uint32_t l = 0; l < SOFT9_LANES; ++l) {
                float f = std::clamp(fog[l], 0.0f, 1.0f);
                color.c[c][l] = f * color.c[c][l] + (1.0f - f) * draw.fogColor[c];
            }
    }

    CSoft9Surface* target = draw.target;
    uint32_t format = target->m_format;
    uint32_t bytes = Soft9FormatBytes(format);
    bool argb32 = format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8;
    for (uint32_t l = 0; l < SOFT9_LANES; ++l) {
        if (!(px.mask & (1u << l)))
            continue;
        uint8_t* at =
            target->m_bits.data() + (size_t)px.y[l] * target->m_pitch + (size_t)px.x[l] * bytes;
        float src[4] = {
            std::clamp(color.c[0][l], 0.0f, 1.0f), std::clamp(color.c[1][l], 0.0f, 1.0f),
            std::clamp(color.c[2][l], 0.0f, 1.0f), std::clamp(color.c[3][l], 0.0f, 1.0f)};
        uint32_t old = 0;
        if (draw.blend || draw.writeMask != 0xF) {
            if (argb32)
                memcpy(&old, at, 4);
            else
                old = Soft9UnpackColor(format, at);
        }
        float out[4];
        if (draw.blend) {
            float dest[4] = {s_soft9Unorm8[(old >> 16) & 0xFF], s_soft9Unorm8[(old >> 8) & 0xFF],
                             s_soft9Unorm8[old & 0xFF],
                             format == D3DFMT_X8R8G8B8 ? 1.0f : s_soft9Unorm8[old >> 24]};
            for (uint32_t c = 0; c < 4; ++c) {
                float s = src[c] * Soft9BlendFactor(draw.srcBlend, c, src, dest);
                float d = dest[c] * Soft9BlendFactor(draw.destBlend, c, src, dest);
                switch (draw.blendOp) {
                    case D3DBLENDOP_SUBTRACT:
                        out[c] = s - d;
                        break;
                    case D3DBLENDOP_REVSUBTRACT:
                        out[c] = d - s;
                        break;
                    case D3DBLENDOP_MIN:
                        out[c] = std::min(src[c], dest[c]);
                        break;
                    case D3DBLENDOP_MAX:
                        out[c] = std::max(src[c], dest[c]);
                        break;
                    default:
                        out[c] = s + d;
                        break;
                }
            }
        } else {
            memcpy(out, src, sizeof(out));
        }
        // The X of X8R8G8B8 is written as opaque.
        uint32_t argb = (format == D3DFMT_X8R8G8B8 ? 0xFFu : Soft9Unorm8(out[3])) << 24 |
                        Soft9Unorm8(out[0]) << 16 | Soft9Unorm8(out[1]) << 8 | Soft9Unorm8(out[2]);
        if (draw.writeMask != 0xF) {
            uint32_t keep =
                (draw.writeMask & 1 ? 0 : 0x00FF0000u) | (draw.writeMask & 2 ? 0 : 0x0000FF00u) |
                (draw.writeMask & 4 ? 0 : 0x000000FFu) | (draw.writeMask & 8 ? 0 : 0xFF000000u);
            argb = (argb & ~keep) | (old & keep);
        }
        if (argb32)
            memcpy(at, &argb, 4);
        else
            Soft9PackColor(format, argb, at);
    }
}

#if defined(__SSE2__)
namespace {

// Four lanes at a time in SSE2, with the scalar path's operations in its order (no fused
// multiply-add, divisions where it reads its byte table), so every pixel comes out the same.

// std::clamp(v, 0, 1), a NaN kept as NaN.
inline __m128 Soft9ClampUnit(__m128 v) {
    return _mm_max_ps(_mm_setzero_ps(), _mm_min_ps(_mm_set1_ps(1.0f), v));
}

// The byte table's values: i / 255, correctly rounded like the table.
inline __m128 Soft9UnormChannel(__m128i argb, int shift) {
    __m128i byte =
        _mm_and_si128(_mm_srl_epi32(argb, _mm_cvtsi32_si128(shift)), _mm_set1_epi32(0xFF));
    return _mm_div_ps(_mm_cvtepi32_ps(byte), _mm_set1_ps(255.0f));
}

// Soft9Unorm8 of four lanes; a NaN gives 0 as the scalar conversion's low bits do.
inline __m128i Soft9Unorm8Lanes(__m128 v) {
    __m128 scaled =
        _mm_add_ps(_mm_mul_ps(Soft9ClampUnit(v), _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f));
    return _mm_and_si128(_mm_cvttps_epi32(scaled), _mm_set1_epi32(0xFF));
}

// Soft9Floor of four lanes within +-1e8.
inline __m128 Soft9FloorLanes(__m128 x) {
    __m128 truncated = _mm_cvtepi32_ps(_mm_cvttps_epi32(x));
    return _mm_sub_ps(truncated, _mm_and_ps(_mm_cmpgt_ps(truncated, x), _mm_set1_ps(1.0f)));
}

inline __m128i Soft9FiniteLanes(__m128 x) {
    __m128i magnitude = _mm_and_si128(_mm_castps_si128(x), _mm_set1_epi32(0x7FFFFFFF));
    return _mm_cmplt_epi32(magnitude, _mm_set1_epi32(0x7F800000));
}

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
        diffuse[c] = _mm_loadu_ps(px.attr[draw.layout.diffuse + c] + half);
    _MM_TRANSPOSE4_PS(diffuse[0], diffuse[1], diffuse[2], diffuse[3]);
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

// The fast path's test and write of a 32-bit depth buffer (24 bits of depth over 8 of
// stencil), four lanes at a time; the depths are below 2^24, so signed comparisons hold.
void Soft9FastDepth32(const CDraw& draw, CPixels& px) {
    CSoft9Surface* depth = draw.depth;
    for (uint32_t half = 0; half < SOFT9_LANES; half += 4) {
        uint32_t mask = (px.mask >> half) & 0xF;
        if (!mask)
            continue;
        __m128 z = _mm_add_ps(_mm_loadu_ps(px.z + half), _mm_set1_ps(draw.depthBias));
        z = Soft9ClampUnit(z);
        __m128 scaled = _mm_add_ps(_mm_mul_ps(z, _mm_set1_ps(16777215.0f)), _mm_set1_ps(0.5f));
        // A NaN depth quantises to 0, as the scalar conversion's low bits do.
        __m128i zq = _mm_and_si128(_mm_cvttps_epi32(scaled), _mm_castps_si128(_mm_cmpord_ps(z, z)));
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
        __m128i reference = _mm_srli_epi32(old, 8);
        __m128i pass;
        switch (draw.depthFunc) {
            case D3DCMP_NEVER:
                pass = _mm_setzero_si128();
                break;
            case D3DCMP_LESS:
                pass = _mm_cmplt_epi32(zq, reference);
                break;
            case D3DCMP_EQUAL:
                pass = _mm_cmpeq_epi32(zq, reference);
                break;
            case D3DCMP_LESSEQUAL:
                pass = _mm_xor_si128(_mm_cmpgt_epi32(zq, reference), _mm_set1_epi32(-1));
                break;
            case D3DCMP_GREATER:
                pass = _mm_cmpgt_epi32(zq, reference);
                break;
            case D3DCMP_NOTEQUAL:
                pass = _mm_xor_si128(_mm_cmpeq_epi32(zq, reference), _mm_set1_epi32(-1));
                break;
            case D3DCMP_GREATEREQUAL:
                pass = _mm_xor_si128(_mm_cmplt_epi32(zq, reference), _mm_set1_epi32(-1));
                break;
            default:
                pass = _mm_set1_epi32(-1);
                break;
        }
        mask &= (uint32_t)_mm_movemask_ps(_mm_castsi128_ps(pass));
        px.mask = (px.mask & ~(0xFu << half)) | mask << half;
        if (!draw.depthWrite || !mask)
            continue;
        __m128i next =
            _mm_or_si128(_mm_slli_epi32(zq, 8), _mm_and_si128(old, _mm_set1_epi32(0xFF)));
        Soft9WriteLanes(at, row, mask, old, next);
    }
}

// Where four lanes sample the fast path's level: the texel left of and above each (the one it
// falls in when point filtering) and the fractions towards the next, from the coordinates as
// Soft9Filter takes them (non-finite ones at 0, far ones held within +-1e8).
struct CTexelPosition {
    __m128 ax, ay;
    __m128i left, top;
};

__attribute__((always_inline)) inline CTexelPosition Soft9TexelPosition(const CDraw& draw,
                                                                        const CPixels& px,
                                                                        uint32_t half) {
    __m128 x = _mm_mul_ps(_mm_loadu_ps(px.attr[draw.fastCoords] + half),
                          _mm_set1_ps((float)draw.fastLevel.width));
    __m128 y = _mm_mul_ps(_mm_loadu_ps(px.attr[draw.fastCoords + 1] + half),
                          _mm_set1_ps((float)draw.fastLevel.height));
    __m128 finite = _mm_castsi128_ps(_mm_and_si128(Soft9FiniteLanes(x), Soft9FiniteLanes(y)));
    x = _mm_and_ps(x, finite);
    y = _mm_and_ps(y, finite);
    __m128 low = _mm_set1_ps(-1.0e8f), high = _mm_set1_ps(1.0e8f);
    x = _mm_min_ps(_mm_max_ps(x, low), high);
    y = _mm_min_ps(_mm_max_ps(y, low), high);
    if (draw.fastFilter == D3DTEXF_LINEAR) {
        x = _mm_sub_ps(x, _mm_set1_ps(0.5f));
        y = _mm_sub_ps(y, _mm_set1_ps(0.5f));
    }
    __m128 fx = Soft9FloorLanes(x), fy = Soft9FloorLanes(y);
    return {_mm_sub_ps(x, fx), _mm_sub_ps(y, fy), _mm_cvttps_epi32(fx), _mm_cvttps_epi32(fy)};
}

// The fast path's texel, modulate, blend and write of the lanes.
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
        CTexelPosition position = Soft9TexelPosition(draw, px, half);
        __m128 ax = position.ax, ay = position.ay;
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
                texel[c] = Soft9UnormChannel(texels, c == 3 ? 24 : 16 - 8 * (int)c);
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
                __m128 t00 = Soft9UnormChannel(c00, shift), t10 = Soft9UnormChannel(c10, shift);
                __m128 t01 = Soft9UnormChannel(c01, shift), t11 = Soft9UnormChannel(c11, shift);
                __m128 upper = _mm_add_ps(t00, _mm_mul_ps(_mm_sub_ps(t10, t00), ax));
                __m128 lower = _mm_add_ps(t01, _mm_mul_ps(_mm_sub_ps(t11, t01), ax));
                texel[c] = _mm_add_ps(upper, _mm_mul_ps(_mm_sub_ps(lower, upper), ay));
            }
        }
        __m128 src[4];
        for (uint32_t c = 0; c < 3; ++c)
            src[c] = Soft9ClampUnit(
                _mm_mul_ps(texel[c], _mm_loadu_ps(px.attr[draw.layout.diffuse + c] + half)));
        __m128 diffuseAlpha = _mm_loadu_ps(px.attr[draw.layout.diffuse + 3] + half);
        src[3] = Soft9ClampUnit(draw.fastAlpha == 0   ? _mm_mul_ps(texel[3], diffuseAlpha)
                                : draw.fastAlpha == 1 ? texel[3]
                                                      : diffuseAlpha);
        uint8_t* at[4] = {};
        bool row = Soft9RowInside(px, half, target);
        alignas(16) uint32_t old[4];
        __m128i olds = Soft9GatherTarget<TBlend>(px, half, mask, target, at, row, old);
        __m128 out[4];
        if (TBlend) {
            __m128 dest[4] = {Soft9UnormChannel(olds, 16), Soft9UnormChannel(olds, 8),
                              Soft9UnormChannel(olds, 0),
                              opaque ? _mm_set1_ps(1.0f) : Soft9UnormChannel(olds, 24)};
            __m128 inverse = _mm_sub_ps(_mm_set1_ps(1.0f), src[3]);
            for (uint32_t c = 0; c < 4; ++c)
                out[c] = _mm_add_ps(_mm_mul_ps(src[c], src[3]), _mm_mul_ps(dest[c], inverse));
        } else {
            for (uint32_t c = 0; c < 4; ++c)
                out[c] = src[c];
        }
        __m128i alpha = opaque ? _mm_set1_epi32(0xFF) : Soft9Unorm8Lanes(out[3]);
        __m128i argb = _mm_or_si128(
            _mm_or_si128(_mm_slli_epi32(alpha, 24), _mm_slli_epi32(Soft9Unorm8Lanes(out[0]), 16)),
            _mm_or_si128(_mm_slli_epi32(Soft9Unorm8Lanes(out[1]), 8), Soft9Unorm8Lanes(out[2])));
        Soft9WriteLanes(at, row, mask, olds, argb);
    }
}

// Soft9FastColor over texels kept as unit floats: each pixel runs with its four channels in one
// register, so a texel is a load rather than four conversions, and its corners, filter,
// modulate and blend are the same operations in the same order on the same values.
template <bool TBlend>
void Soft9FastColorUnit(const CDraw& draw, CPixels& px) {
    const Soft9TexLevel& level = draw.fastLevel;
    int32_t width = (int32_t)level.width, height = (int32_t)level.height;
    bool linear = draw.fastFilter == D3DTEXF_LINEAR;
    const float* texels = draw.fastUnit;
    CSoft9Surface* target = draw.target;
    bool opaque = target->m_format == D3DFMT_X8R8G8B8;
    const __m128 one = _mm_set1_ps(1.0f), zero = _mm_setzero_ps();
    // Selects the alpha lane from the first operand, r, g and b from the second.
    const __m128 alphaLane = _mm_castsi128_ps(_mm_set_epi32(-1, 0, 0, 0));
    for (uint32_t half = 0; half < SOFT9_LANES; half += 4) {
        uint32_t mask = (px.mask >> half) & 0xF;
        if (!mask)
            continue;
        CTexelPosition position = Soft9TexelPosition(draw, px, half);
        alignas(16) float ax[4], ay[4];
        _mm_store_ps(ax, position.ax);
        _mm_store_ps(ay, position.ay);
        alignas(16) int32_t left[4], top[4];
        _mm_store_si128((__m128i*)left, position.left);
        _mm_store_si128((__m128i*)top, position.top);
        // The diffuse colour of each lane as (r, g, b, a).
        __m128 diffuse[4];
        Soft9DiffuseByLane(draw, px, half, diffuse);
        uint8_t* at[4] = {};
        bool row = Soft9RowInside(px, half, target);
        alignas(16) uint32_t old[4] = {};
        __m128i olds = Soft9GatherTarget<TBlend>(px, half, mask, target, at, row, old);
        uint32_t argb[4] = {};
        for (uint32_t l = 0; l < 4; ++l) {
            if (!(mask & (1u << l)))
                continue;
            __m128 texel;
            if (!linear) {
                int32_t tx = Soft9Address(left[l], width, draw.fastAddressU);
                int32_t ty = Soft9Address(top[l], height, draw.fastAddressV);
                texel = _mm_loadu_ps(texels + ((size_t)ty * level.width + (size_t)tx) * 4);
            } else {
                size_t x0 = (size_t)Soft9Address(left[l], width, draw.fastAddressU);
                size_t x1 = (size_t)Soft9Address(left[l] + 1, width, draw.fastAddressU);
                size_t row0 = (size_t)Soft9Address(top[l], height, draw.fastAddressV) * level.width;
                size_t row1 =
                    (size_t)Soft9Address(top[l] + 1, height, draw.fastAddressV) * level.width;
                __m128 t00 = _mm_loadu_ps(texels + (row0 + x0) * 4);
                __m128 t10 = _mm_loadu_ps(texels + (row0 + x1) * 4);
                __m128 t01 = _mm_loadu_ps(texels + (row1 + x0) * 4);
                __m128 t11 = _mm_loadu_ps(texels + (row1 + x1) * 4);
                __m128 fracX = _mm_set1_ps(ax[l]), fracY = _mm_set1_ps(ay[l]);
                __m128 upper = _mm_add_ps(t00, _mm_mul_ps(_mm_sub_ps(t10, t00), fracX));
                __m128 lower = _mm_add_ps(t01, _mm_mul_ps(_mm_sub_ps(t11, t01), fracX));
                texel = _mm_add_ps(upper, _mm_mul_ps(_mm_sub_ps(lower, upper), fracY));
            }
            __m128 src = _mm_mul_ps(texel, diffuse[l]);
            if (draw.fastAlpha == 1)
                src = _mm_or_ps(_mm_and_ps(alphaLane, texel), _mm_andnot_ps(alphaLane, src));
            else if (draw.fastAlpha == 2)
                src = _mm_or_ps(_mm_and_ps(alphaLane, diffuse[l]), _mm_andnot_ps(alphaLane, src));
            src = Soft9ClampUnit(src);
            __m128 out = src;
            if (TBlend) {
                // The old pixel's bytes b, g, r, a as (r, g, b, a).
                __m128i bytes = _mm_unpacklo_epi16(
                    _mm_unpacklo_epi8(_mm_cvtsi32_si128((int32_t)old[l]), _mm_setzero_si128()),
                    _mm_setzero_si128());
                bytes = _mm_shuffle_epi32(bytes, _MM_SHUFFLE(3, 0, 1, 2));
                __m128 dest = _mm_div_ps(_mm_cvtepi32_ps(bytes), _mm_set1_ps(255.0f));
                if (opaque)
                    dest = _mm_or_ps(_mm_and_ps(alphaLane, one), _mm_andnot_ps(alphaLane, dest));
                __m128 alpha = _mm_shuffle_ps(src, src, _MM_SHUFFLE(3, 3, 3, 3));
                out = _mm_add_ps(_mm_mul_ps(src, alpha), _mm_mul_ps(dest, _mm_sub_ps(one, alpha)));
            }
            // Soft9Unorm8 of the channels, back in b, g, r, a order.
            __m128 scaled =
                _mm_add_ps(_mm_mul_ps(_mm_max_ps(zero, _mm_min_ps(one, out)), _mm_set1_ps(255.0f)),
                           _mm_set1_ps(0.5f));
            __m128i channels = _mm_and_si128(_mm_cvttps_epi32(scaled), _mm_set1_epi32(0xFF));
            channels = _mm_shuffle_epi32(channels, _MM_SHUFFLE(3, 0, 1, 2));
            __m128i packed = _mm_packs_epi32(channels, channels);
            uint32_t value = (uint32_t)_mm_cvtsi128_si32(_mm_packus_epi16(packed, packed));
            argb[l] = opaque ? value | 0xFF000000u : value;
        }
        // Built in registers: four narrow stores read back as one wide load would stall.
        Soft9WriteLanes(
            at, row, mask, olds,
            _mm_set_epi32((int32_t)argb[3], (int32_t)argb[2], (int32_t)argb[1], (int32_t)argb[0]));
    }
}

#if defined(SOFT9_AVX2)
// Soft9Address of four lanes; false when the mode is left to the scalar code (a mirror, or a
// wrap of a size that is not a power of two).
__attribute__((target("avx2"), always_inline)) inline bool Soft9Address4(__m128i i, int32_t size,
                                                                         uint32_t mode,
                                                                         __m128i* out) {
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

// Soft9FastColorUnit over a whole span of eight pixels of a row on the target, for textures
// whose addressing has a vector form: all eight at once, one channel a register.
template <bool TBlend>
__attribute__((target("avx2"))) void Soft9FastColorSpan(const CDraw& draw, CPixels& px) {
    const Soft9TexLevel& level = draw.fastLevel;
    int32_t width = (int32_t)level.width, height = (int32_t)level.height;
    const float* texels = draw.fastUnit;
    CSoft9Surface* target = draw.target;
    bool opaque = target->m_format == D3DFMT_X8R8G8B8;
    const __m256 one = _mm256_set1_ps(1.0f), zero = _mm256_setzero_ps();
    __m256 x =
        _mm256_mul_ps(_mm256_loadu_ps(px.attr[draw.fastCoords]), _mm256_set1_ps((float)width));
    __m256 y =
        _mm256_mul_ps(_mm256_loadu_ps(px.attr[draw.fastCoords + 1]), _mm256_set1_ps((float)height));
    const __m256i magnitude = _mm256_set1_epi32(0x7FFFFFFF),
                  infinity = _mm256_set1_epi32(0x7F800000);
    __m256i finite = _mm256_and_si256(
        _mm256_cmpgt_epi32(infinity, _mm256_and_si256(_mm256_castps_si256(x), magnitude)),
        _mm256_cmpgt_epi32(infinity, _mm256_and_si256(_mm256_castps_si256(y), magnitude)));
    x = _mm256_and_ps(x, _mm256_castsi256_ps(finite));
    y = _mm256_and_ps(y, _mm256_castsi256_ps(finite));
    __m256 low = _mm256_set1_ps(-1.0e8f), high = _mm256_set1_ps(1.0e8f);
    x = _mm256_min_ps(_mm256_max_ps(x, low), high);
    y = _mm256_min_ps(_mm256_max_ps(y, low), high);
    bool linear = draw.fastFilter == D3DTEXF_LINEAR;
    if (linear) {
        x = _mm256_sub_ps(x, _mm256_set1_ps(0.5f));
        y = _mm256_sub_ps(y, _mm256_set1_ps(0.5f));
    }
    __m256 tx = _mm256_cvtepi32_ps(_mm256_cvttps_epi32(x));
    __m256 ty = _mm256_cvtepi32_ps(_mm256_cvttps_epi32(y));
    __m256 fx = _mm256_sub_ps(tx, _mm256_and_ps(_mm256_cmp_ps(tx, x, _CMP_GT_OS), one));
    __m256 fy = _mm256_sub_ps(ty, _mm256_and_ps(_mm256_cmp_ps(ty, y, _CMP_GT_OS), one));
    __m256 ax = _mm256_sub_ps(x, fx), ay = _mm256_sub_ps(y, fy);
    __m256i left = _mm256_cvttps_epi32(fx), top = _mm256_cvttps_epi32(fy);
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
    if (!linear) {
        Soft9Channels8(corner[0], texel);
    } else {
        __m256 t00[4], t10[4], t01[4], t11[4];
        Soft9Channels8(corner[0], t00);
        Soft9Channels8(corner[1], t10);
        Soft9Channels8(corner[2], t01);
        Soft9Channels8(corner[3], t11);
        for (uint32_t c = 0; c < 4; ++c) {
            __m256 upper = _mm256_add_ps(t00[c], _mm256_mul_ps(_mm256_sub_ps(t10[c], t00[c]), ax));
            __m256 lower = _mm256_add_ps(t01[c], _mm256_mul_ps(_mm256_sub_ps(t11[c], t01[c]), ax));
            texel[c] = _mm256_add_ps(upper, _mm256_mul_ps(_mm256_sub_ps(lower, upper), ay));
        }
    }
    __m256 src[4];
    for (uint32_t c = 0; c < 4; ++c) {
        __m256 diffuse = _mm256_loadu_ps(px.attr[draw.layout.diffuse + c]);
        src[c] = c < 3 || draw.fastAlpha == 0 ? _mm256_mul_ps(texel[c], diffuse)
                 : draw.fastAlpha == 1        ? texel[3]
                                              : diffuse;
        src[c] = _mm256_max_ps(zero, _mm256_min_ps(one, src[c]));
    }
    uint8_t* at = target->m_bits.data() + (size_t)px.y[0] * target->m_pitch + (size_t)px.x[0] * 4;
    __m256i old = _mm256_loadu_si256((const __m256i*)at);
    __m256i argb = opaque ? _mm256_set1_epi32((int32_t)0xFF000000u) : _mm256_setzero_si256();
    __m256 inverse = _mm256_sub_ps(one, src[3]);
    // The X of X8R8G8B8 is written as opaque: its channel is not worked out.
    for (uint32_t c = 0; c < (opaque ? 3u : 4u); ++c) {
        int shift = c == 3 ? 24 : 16 - 8 * (int)c;
        __m256 out = src[c];
        if (TBlend) {
            __m256i bytes =
                _mm256_and_si256(_mm256_srli_epi32(old, shift), _mm256_set1_epi32(0xFF));
            __m256 dest = _mm256_div_ps(_mm256_cvtepi32_ps(bytes), _mm256_set1_ps(255.0f));
            out = _mm256_add_ps(_mm256_mul_ps(src[c], src[3]), _mm256_mul_ps(dest, inverse));
        }
        __m256 scaled = _mm256_add_ps(
            _mm256_mul_ps(_mm256_max_ps(zero, _mm256_min_ps(one, out)), _mm256_set1_ps(255.0f)),
            _mm256_set1_ps(0.5f));
        __m256i byte = _mm256_and_si256(_mm256_cvttps_epi32(scaled), _mm256_set1_epi32(0xFF));
        argb = _mm256_or_si256(argb, _mm256_slli_epi32(byte, shift));
    }
    uint32_t mask = px.mask;
    __m256i lanes = _mm256_and_si256(_mm256_set1_epi32((int32_t)mask),
                                     _mm256_set_epi32(128, 64, 32, 16, 8, 4, 2, 1));
    __m256i keep = _mm256_cmpeq_epi32(lanes, _mm256_setzero_si256());
    _mm256_storeu_si256((__m256i*)at, _mm256_blendv_epi8(argb, old, keep));
}

// Soft9FastColorUnit two pixels at a time, one in each half of a 256-bit register.
template <bool TBlend>
__attribute__((target("avx2"))) void Soft9FastColorUnitWide(const CDraw& draw, CPixels& px) {
    const Soft9TexLevel& level = draw.fastLevel;
    int32_t width = (int32_t)level.width, height = (int32_t)level.height;
    bool linear = draw.fastFilter == D3DTEXF_LINEAR;
    const float* texels = draw.fastUnit;
    CSoft9Surface* target = draw.target;
    bool opaque = target->m_format == D3DFMT_X8R8G8B8;
    // The span works on all eight pixels; a run with few of them drawn (the edge of a small
    // triangle) is cheaper a pair at a time.
    if (draw.fastSpan && px.row && px.x[0] >= 0 && px.x[0] + 8 <= (int32_t)target->m_width &&
        __builtin_popcount(px.mask) > 4) {
        Soft9FastColorSpan<TBlend>(draw, px);
        return;
    }
    const __m256 one = _mm256_set1_ps(1.0f), zero = _mm256_setzero_ps();
    for (uint32_t half = 0; half < SOFT9_LANES; half += 4) {
        uint32_t mask = (px.mask >> half) & 0xF;
        if (!mask)
            continue;
        CTexelPosition position = Soft9TexelPosition(draw, px, half);
        alignas(16) float ax[4], ay[4];
        _mm_store_ps(ax, position.ax);
        _mm_store_ps(ay, position.ay);
        // The texel numbers of each lane's four corners: 00, 10, 01, 11 (point filtering reads
        // the first).
        alignas(16) int32_t corner[4][4];
        __m128i left = position.left, top = position.top;
        __m128i x0, x1, y0, y1;
        __m128i next = _mm_set1_epi32(1);
        if (Soft9Address4(left, width, draw.fastAddressU, &x0) &&
            Soft9Address4(_mm_add_epi32(left, next), width, draw.fastAddressU, &x1) &&
            Soft9Address4(top, height, draw.fastAddressV, &y0) &&
            Soft9Address4(_mm_add_epi32(top, next), height, draw.fastAddressV, &y1)) {
            __m128i row0 = _mm_mullo_epi32(y0, _mm_set1_epi32(width));
            __m128i row1 = _mm_mullo_epi32(y1, _mm_set1_epi32(width));
            _mm_store_si128((__m128i*)corner[0], _mm_add_epi32(row0, x0));
            _mm_store_si128((__m128i*)corner[1], _mm_add_epi32(row0, x1));
            _mm_store_si128((__m128i*)corner[2], _mm_add_epi32(row1, x0));
            _mm_store_si128((__m128i*)corner[3], _mm_add_epi32(row1, x1));
        } else {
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
        __m128 diffuse[4];
        Soft9DiffuseByLane(draw, px, half, diffuse);
        uint8_t* at[4] = {};
        bool row = Soft9RowInside(px, half, target);
        alignas(16) uint32_t old[4] = {};
        __m128i olds = Soft9GatherTarget<TBlend>(px, half, mask, target, at, row, old);
        // Each pair's two pixels, kept in registers: narrow stores read back as one wide load
        // would stall.
        __m128i pairs[2] = {_mm_setzero_si128(), _mm_setzero_si128()};
        for (uint32_t l = 0; l < 4; l += 2) {
            if (!((mask >> l) & 3))
                continue;
            // Both lanes of the pair are sampled: a lane of a drawn run of four has coordinates
            // too, and addressing keeps them on the texture.
            __m256 texel;
            auto texel4 = [&](uint32_t k, uint32_t lane) {
                return texels + (size_t)corner[k][lane] * 4;
            };
            if (!linear) {
                texel = _mm256_loadu2_m128(texel4(0, l + 1), texel4(0, l));
            } else {
                __m256 t00 = _mm256_loadu2_m128(texel4(0, l + 1), texel4(0, l));
                __m256 t10 = _mm256_loadu2_m128(texel4(1, l + 1), texel4(1, l));
                __m256 t01 = _mm256_loadu2_m128(texel4(2, l + 1), texel4(2, l));
                __m256 t11 = _mm256_loadu2_m128(texel4(3, l + 1), texel4(3, l));
                __m256 fracX = _mm256_set_m128(_mm_set1_ps(ax[l + 1]), _mm_set1_ps(ax[l]));
                __m256 fracY = _mm256_set_m128(_mm_set1_ps(ay[l + 1]), _mm_set1_ps(ay[l]));
                __m256 upper = _mm256_add_ps(t00, _mm256_mul_ps(_mm256_sub_ps(t10, t00), fracX));
                __m256 lower = _mm256_add_ps(t01, _mm256_mul_ps(_mm256_sub_ps(t11, t01), fracX));
                texel = _mm256_add_ps(upper, _mm256_mul_ps(_mm256_sub_ps(lower, upper), fracY));
            }
            __m256 color = _mm256_set_m128(diffuse[l + 1], diffuse[l]);
            __m256 src = _mm256_mul_ps(texel, color);
            if (draw.fastAlpha == 1)
                src = _mm256_blend_ps(src, texel, 0x88);
            else if (draw.fastAlpha == 2)
                src = _mm256_blend_ps(src, color, 0x88);
            src = _mm256_max_ps(zero, _mm256_min_ps(one, src));
            __m256 out = src;
            if (TBlend) {
                __m256i bytes = _mm256_cvtepu8_epi32(_mm_loadl_epi64((const __m128i*)&old[l]));
                bytes = _mm256_shuffle_epi32(bytes, _MM_SHUFFLE(3, 0, 1, 2));
                __m256 dest = _mm256_div_ps(_mm256_cvtepi32_ps(bytes), _mm256_set1_ps(255.0f));
                if (opaque)
                    dest = _mm256_blend_ps(dest, one, 0x88);
                __m256 alpha = _mm256_permute_ps(src, _MM_SHUFFLE(3, 3, 3, 3));
                out = _mm256_add_ps(_mm256_mul_ps(src, alpha),
                                    _mm256_mul_ps(dest, _mm256_sub_ps(one, alpha)));
            }
            __m256 scaled = _mm256_add_ps(
                _mm256_mul_ps(_mm256_max_ps(zero, _mm256_min_ps(one, out)), _mm256_set1_ps(255.0f)),
                _mm256_set1_ps(0.5f));
            __m256i channels =
                _mm256_and_si256(_mm256_cvttps_epi32(scaled), _mm256_set1_epi32(0xFF));
            channels = _mm256_shuffle_epi32(channels, _MM_SHUFFLE(3, 0, 1, 2));
            __m256i packed = _mm256_packs_epi32(channels, channels);
            packed = _mm256_packus_epi16(packed, packed);
            packed = _mm256_permutevar8x32_epi32(packed, _mm256_set_epi32(0, 0, 0, 0, 0, 0, 4, 0));
            pairs[l / 2] = _mm256_castsi256_si128(packed);
        }
        __m128i argb = _mm_unpacklo_epi64(pairs[0], pairs[1]);
        if (opaque)
            argb = _mm_or_si128(argb, _mm_set1_epi32((int32_t)0xFF000000u));
        Soft9WriteLanes(at, row, mask, olds, argb);
    }
}
#endif

}   // namespace
#endif

// The fast path: one modulate stage of a 32-bit texture level with one filter, depth with any
// function, alpha blending off or SRCALPHA / INVSRCALPHA, a 32-bit target. The arithmetic is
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
#if defined(__SSE2__)
#if defined(SOFT9_AVX2)
    if (draw.fastUnit && draw.wide)
        Soft9FastColorUnitWide<TBlend>(draw, px);
    else
#endif
        if (draw.fastUnit)
        Soft9FastColorUnit<TBlend>(draw, px);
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
            src[c][l] = std::clamp(texel[c][l] * px.attr[draw.layout.diffuse + c][l], 0.0f, 1.0f);
    const float* diffuseAlpha = px.attr[draw.layout.diffuse + 3];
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

static bool Soft9WideVectors() {
#if defined(SOFT9_AVX2)
    static const bool s_supported = __builtin_cpu_supports("avx2");
    return s_supported && s_soft9WideVectors;
#else
    return false;
#endif
}

// Picks the pixel stage of a draw whose state is complete.
static void Soft9ChooseShade(CDraw& draw) {
    draw.wide = Soft9WideVectors();
    draw.shade = Soft9ShadeGeneral;
    draw.gradients = true;
    draw.interpolated = ~0ull;
    if (draw.pixelProgram || !draw.cascade || draw.cascade->stages.size() != 1 || draw.fog ||
        draw.alphaTest || draw.stencil || draw.writeMask != 0xF ||
        (draw.target->m_format != D3DFMT_A8R8G8B8 && draw.target->m_format != D3DFMT_X8R8G8B8))
        return;
    bool blend = draw.blend;
    if (blend && (draw.srcBlend != D3DBLEND_SRCALPHA || draw.destBlend != D3DBLEND_INVSRCALPHA ||
                  draw.blendOp != D3DBLENDOP_ADD))
        return;
    const Soft9CascadeStage& stage = draw.cascade->stages[0];
    auto diffuse = [](uint32_t arg) { return arg == D3DTA_DIFFUSE || arg == D3DTA_CURRENT; };
    auto modulate = [&](uint32_t op, const uint32_t* args) {
        return op == D3DTOP_MODULATE && ((args[0] == D3DTA_TEXTURE && diffuse(args[1])) ||
                                         (diffuse(args[0]) && args[1] == D3DTA_TEXTURE));
    };
    if (!modulate(stage.colorOp, stage.colorArg) || stage.projected)
        return;
    if (modulate(stage.alphaOp, stage.alphaArg))
        draw.fastAlpha = 0;
    else if (stage.alphaOp == D3DTOP_SELECTARG1 && stage.alphaArg[0] == D3DTA_TEXTURE)
        draw.fastAlpha = 1;
    else if (stage.alphaOp == D3DTOP_SELECTARG1 && diffuse(stage.alphaArg[0]))
        draw.fastAlpha = 2;
    else
        return;
    const Soft9SamplerSetup& sampler = draw.samplers[0];
    const Soft9TexView* view = sampler.view;
    if (!view || sampler.cube || view->faces != 1 || sampler.magFilter != sampler.minFilter ||
        (sampler.magFilter != D3DTEXF_POINT && sampler.magFilter != D3DTEXF_LINEAR))
        return;
    uint32_t first = std::min(sampler.firstLevel, view->levelCount - 1);
    if (sampler.mipFilter != D3DTEXF_NONE && first != view->levelCount - 1)
        return;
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
    draw.interpolated = 0xFull << draw.layout.diffuse | 3ull << draw.fastCoords;
    if (draw.depth && draw.depthTest)
        draw.shade = blend ? Soft9ShadeFast<true, true> : Soft9ShadeFast<true, false>;
    else if (!draw.depthWrite)
        draw.shade = blend ? Soft9ShadeFast<false, true> : Soft9ShadeFast<false, false>;
    else {
        draw.gradients = true;
        draw.interpolated = ~0ull;
        return;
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

#if defined(__SSE2__)
namespace {

// A triangle's planes broadcast once for all its spans, with where each goes; the pixels get
// the same operations as Soft9Interpolate's.
struct CWidePlanes {
    struct CPlane {
        __m128 value, dx, dy;
        float* out;
    };
    __m128 x0 = {}, y0 = {};
    CPlane depth = {}, rhw = {};
    CPlane attrs[SOFT9_MAX_ATTRS];
    uint32_t count = 0;
    // 1/w is 1 over the whole triangle (pre-transformed pixels, an affine projection): w is
    // exactly 1 and multiplying by it changes no bit, so both are left out.
    bool unitW = false;

    static CPlane Wide(const float* plane, float* out) {
        return {_mm_set1_ps(plane[0]), _mm_set1_ps(plane[1]), _mm_set1_ps(plane[2]), out};
    }
    void Setup(const CDraw& draw, const CTriangle& tri, CPixels& px) {
        x0 = _mm_set1_ps(tri.x0);
        y0 = _mm_set1_ps(tri.y0);
        depth = Wide(tri.plane[0], px.z);
        rhw = Wide(tri.plane[1], nullptr);
        unitW = tri.plane[1][0] == 1.0f && tri.plane[1][1] == 0.0f && tri.plane[1][2] == 0.0f;
        for (uint32_t a = 0; a < draw.layout.count; ++a)
            if (draw.interpolated & (1ull << a))
                attrs[count++] = Wide(tri.plane[2 + a], px.attr[a]);
    }
    static __m128 At(const CPlane& p, __m128 dx, __m128 dy) {
        return _mm_add_ps(_mm_add_ps(p.value, _mm_mul_ps(p.dx, dx)), _mm_mul_ps(p.dy, dy));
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
            _mm_storeu_ps(px.z + half, At(depth, dx, dy));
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
            if (unitW) {
                for (uint32_t a = 0; a < count; ++a)
                    _mm_storeu_ps(attrs[a].out + half, At(attrs[a], dx, dy));
                continue;
            }
            __m128 r = At(rhw, dx, dy);
            __m128 w =
                _mm_and_ps(_mm_div_ps(_mm_set1_ps(1.0f), r), _mm_cmpneq_ps(r, _mm_setzero_ps()));
            for (uint32_t a = 0; a < count; ++a)
                _mm_storeu_ps(attrs[a].out + half, _mm_mul_ps(At(attrs[a], dx, dy), w));
        }
    }
};

}   // namespace
#endif

#if defined(SOFT9_AVX2)
namespace {

// A plane of a triangle broadcast to eight lanes, and its value at offsets from the first
// vertex.
struct CPlane8 {
    __m256 value, dx, dy;
    float* out;
};

__attribute__((target("avx2"), always_inline)) inline CPlane8 Soft9Plane8(const float* plane,
                                                                          float* out) {
    return {_mm256_set1_ps(plane[0]), _mm256_set1_ps(plane[1]), _mm256_set1_ps(plane[2]), out};
}

__attribute__((target("avx2"), always_inline)) inline __m256 Soft9At8(const CPlane8& p, __m256 dx,
                                                                      __m256 dy) {
    return _mm256_add_ps(_mm256_add_ps(p.value, _mm256_mul_ps(p.dx, dx)), _mm256_mul_ps(p.dy, dy));
}

// The fast path's spans of a triangle over the box x0..x1, y0..y1, all eight lanes of a span
// at once: the coverage, depth and its 32-bit test, and the attributes, with the operations of
// Soft9DrawTriangle, CWidePlanes and Soft9FastDepth32 in their order.
// pair: null, or a triangle with tri's planes whose pixels are drawn in the same spans.
__attribute__((target("avx2"))) void Soft9SpansWide(const CDraw& draw, const CTriangle& tri,
                                                    const CTriangle* pair, int32_t x0, int32_t y0,
                                                    int32_t x1, int32_t y1) {
    CPixels px;
    px.row = true;
    CPlane8 depth = Soft9Plane8(tri.plane[0], px.z), rhw = Soft9Plane8(tri.plane[1], nullptr);
    CPlane8 attrs[SOFT9_MAX_ATTRS];
    uint32_t count = 0;
    bool unitW = tri.plane[1][0] == 1.0f && tri.plane[1][1] == 0.0f && tri.plane[1][2] == 0.0f;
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
        attrs[count++] = Soft9Plane8(plane, px.attr[a]);
    }
    __m256 originX = _mm256_set1_ps(tri.x0), originY = _mm256_set1_ps(tri.y0);
    const __m256i lanes = _mm256_set_epi32(7, 6, 5, 4, 3, 2, 1, 0);
    // Each lane's offset from the span's first pixel, per edge (the pair's after tri's), four
    // lanes a register.
    const CTriangle* tris[2] = {&tri, pair};
    uint32_t edges = pair ? 6 : 3;
    __m256i offset[6][2], step[6];
    for (uint32_t e = 0; e < edges; ++e) {
        int64_t s = tris[e / 3]->a[e % 3] * SOFT9_SUBPIXEL;
        offset[e][0] = _mm256_set_epi64x(3 * s, 2 * s, s, 0);
        offset[e][1] = _mm256_set_epi64x(7 * s, 6 * s, 5 * s, 4 * s);
        step[e] = _mm256_set1_epi64x(8 * s);
    }
    CSoft9Surface* depthSurface = draw.depth;
    const __m256 one = _mm256_set1_ps(1.0f), zero = _mm256_setzero_ps();
    for (int32_t y = y0; y <= y1; ++y) {
        int32_t first = x0 & ~7;
        __m256i edge[6];
        int64_t fx = (int64_t)first * SOFT9_SUBPIXEL, fy = (int64_t)y * SOFT9_SUBPIXEL;
        for (uint32_t e = 0; e < edges; ++e) {
            const CTriangle& t = *tris[e / 3];
            uint32_t k = e % 3;
            edge[e] = _mm256_set1_epi64x(t.a[k] * (fx - t.originX[k]) +
                                         t.b[k] * (fy - t.originY[k]) - t.bias[k]);
        }
        __m256 dy = _mm256_sub_ps(_mm256_cvtepi32_ps(_mm256_set1_epi32(y)), originY);
        __m256i rowY = _mm256_set1_epi32(y);
        for (int32_t start = first; start <= x1; start += (int32_t)SOFT9_LANES) {
            uint32_t mask = 0xFFu;
            if (start < x0)
                mask &= 0xFFu << (x0 - start);
            if (x1 - start < (int32_t)SOFT9_LANES - 1)
                mask &= 0xFFu >> (SOFT9_LANES - 1 - (uint32_t)(x1 - start));
            // A lane is outside a triangle when any of its edge functions is negative, and drawn
            // when it is inside tri or the pair (never both: they share an edge).
            uint32_t outside = 0;
            for (uint32_t q = 0; q < 2; ++q) {
                __m256i any =
                    _mm256_or_si256(_mm256_or_si256(_mm256_add_epi64(edge[0], offset[0][q]),
                                                    _mm256_add_epi64(edge[1], offset[1][q])),
                                    _mm256_add_epi64(edge[2], offset[2][q]));
                if (pair) {
                    __m256i other =
                        _mm256_or_si256(_mm256_or_si256(_mm256_add_epi64(edge[3], offset[3][q]),
                                                        _mm256_add_epi64(edge[4], offset[4][q])),
                                        _mm256_add_epi64(edge[5], offset[5][q]));
                    any = _mm256_and_si256(any, other);
                }
                outside |= (uint32_t)_mm256_movemask_pd(_mm256_castsi256_pd(any)) << (4 * q);
            }
            mask &= ~outside;
            for (uint32_t e = 0; e < edges; ++e)
                edge[e] = _mm256_add_epi64(edge[e], step[e]);
            if (!mask)
                continue;
            __m256i xs = _mm256_add_epi32(_mm256_set1_epi32(start), lanes);
            _mm256_storeu_si256((__m256i*)px.x, xs);
            _mm256_storeu_si256((__m256i*)px.y, rowY);
            px.mask = mask;
            __m256 dx = _mm256_sub_ps(_mm256_cvtepi32_ps(xs), originX);
            __m256 z = Soft9At8(depth, dx, dy);
            _mm256_storeu_ps(px.z, z);
            if (draw.spanDepth32) {
                if (start < 0 || start + 8 > (int32_t)depthSurface->m_width) {
                    Soft9FastDepth32(draw, px);
                } else {
                    __m256 biased = _mm256_add_ps(z, _mm256_set1_ps(draw.depthBias));
                    biased = _mm256_max_ps(zero, _mm256_min_ps(one, biased));
                    __m256 scaled = _mm256_add_ps(
                        _mm256_mul_ps(biased, _mm256_set1_ps(16777215.0f)), _mm256_set1_ps(0.5f));
                    __m256i zq = _mm256_and_si256(
                        _mm256_cvttps_epi32(scaled),
                        _mm256_castps_si256(_mm256_cmp_ps(biased, biased, _CMP_ORD_Q)));
                    uint8_t* row = depthSurface->m_bits.data() + (size_t)y * depthSurface->m_pitch +
                                   (size_t)start * 4;
                    __m256i old = _mm256_loadu_si256((const __m256i*)row);
                    __m256i reference = _mm256_srli_epi32(old, 8);
                    __m256i all = _mm256_set1_epi32(-1), pass;
                    switch (draw.depthFunc) {
                        case D3DCMP_NEVER:
                            pass = _mm256_setzero_si256();
                            break;
                        case D3DCMP_LESS:
                            pass = _mm256_cmpgt_epi32(reference, zq);
                            break;
                        case D3DCMP_EQUAL:
                            pass = _mm256_cmpeq_epi32(zq, reference);
                            break;
                        case D3DCMP_LESSEQUAL:
                            pass = _mm256_xor_si256(_mm256_cmpgt_epi32(zq, reference), all);
                            break;
                        case D3DCMP_GREATER:
                            pass = _mm256_cmpgt_epi32(zq, reference);
                            break;
                        case D3DCMP_NOTEQUAL:
                            pass = _mm256_xor_si256(_mm256_cmpeq_epi32(zq, reference), all);
                            break;
                        case D3DCMP_GREATEREQUAL:
                            pass = _mm256_xor_si256(_mm256_cmpgt_epi32(reference, zq), all);
                            break;
                        default:
                            pass = all;
                            break;
                    }
                    mask &= (uint32_t)_mm256_movemask_ps(_mm256_castsi256_ps(pass));
                    px.mask = mask;
                    if (draw.depthWrite && mask) {
                        __m256i next =
                            _mm256_or_si256(_mm256_slli_epi32(zq, 8),
                                            _mm256_and_si256(old, _mm256_set1_epi32(0xFF)));
                        __m256i bits = _mm256_set1_epi32((int32_t)mask);
                        __m256i keep = _mm256_cmpeq_epi32(
                            _mm256_and_si256(bits, _mm256_sllv_epi32(_mm256_set1_epi32(1), lanes)),
                            _mm256_setzero_si256());
                        _mm256_storeu_si256((__m256i*)row, _mm256_blendv_epi8(next, old, keep));
                    }
                }
                if (!px.mask)
                    continue;
            }
            if (unitW) {
                for (uint32_t a = 0; a < count; ++a)
                    _mm256_storeu_ps(attrs[a].out, Soft9At8(attrs[a], dx, dy));
            } else {
                __m256 r = Soft9At8(rhw, dx, dy);
                __m256 w =
                    _mm256_and_ps(_mm256_div_ps(one, r), _mm256_cmp_ps(r, zero, _CMP_NEQ_UQ));
                for (uint32_t a = 0; a < count; ++a)
                    _mm256_storeu_ps(attrs[a].out, _mm256_mul_ps(Soft9At8(attrs[a], dx, dy), w));
            }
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
#if defined(SOFT9_AVX2)
    if (draw.wide && !draw.gradients) {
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
    // Each pair of lanes' offsets from the span's first pixel, per edge.
    __m128i offset[3][SOFT9_LANES / 2];
    for (uint32_t e = 0; e < 3; ++e)
        for (uint32_t p = 0; p < SOFT9_LANES / 2; ++p)
            offset[e][p] =
                _mm_set_epi64x((int64_t)(2 * p + 1) * step[e], (int64_t)(2 * p) * step[e]);
#endif
    for (int32_t y = y0; y <= y1; ++y) {
        int32_t first = x0 & ~7;
        int64_t edge[3];
        int64_t fx = (int64_t)first * SOFT9_SUBPIXEL, fy = (int64_t)y * SOFT9_SUBPIXEL;
        for (uint32_t e = 0; e < 3; ++e)
            edge[e] =
                tri.a[e] * (fx - tri.originX[e]) + tri.b[e] * (fy - tri.originY[e]) - tri.bias[e];
        for (int32_t start = first; start <= x1; start += (int32_t)SOFT9_LANES) {
            // The lanes within the box: from x0 in the first span to x1 in the last.
            uint32_t mask = 0xFFu;
            if (start < x0)
                mask &= 0xFFu << (x0 - start);
            if (x1 - start < (int32_t)SOFT9_LANES - 1)
                mask &= 0xFFu >> (SOFT9_LANES - 1 - (uint32_t)(x1 - start));
#if defined(__SSE2__)
            // A lane is outside when any edge function is negative: the sign of their OR.
            __m128i base[3] = {_mm_set1_epi64x(edge[0]), _mm_set1_epi64x(edge[1]),
                               _mm_set1_epi64x(edge[2])};
            uint32_t outside = 0;
            for (uint32_t p = 0; p < SOFT9_LANES / 2; ++p) {
                __m128i any = _mm_or_si128(_mm_or_si128(_mm_add_epi64(base[0], offset[0][p]),
                                                        _mm_add_epi64(base[1], offset[1][p])),
                                           _mm_add_epi64(base[2], offset[2][p]));
                outside |= (uint32_t)_mm_movemask_pd(_mm_castsi128_pd(any)) << (2 * p);
            }
            mask &= ~outside;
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
    if (!same)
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

void CSoft9Raster::DrawTile(uint32_t tile) {
    if (m_mergeRuns)
        ResolveTile(tile);
    const std::vector<uint32_t>& bin = m_bins[tile];
    if (bin.empty())
        return;
    int32_t tileX0 = (int32_t)((tile % m_tilesX) * SOFT9_TILE);
    int32_t tileY0 = (int32_t)((tile / m_tilesX) * SOFT9_TILE);
    int32_t tileX1 = tileX0 + (int32_t)SOFT9_TILE - 1, tileY1 = tileY0 + (int32_t)SOFT9_TILE - 1;
#if defined(__SSE2__)
    // The tile's rows of the target and depth surfaces were last written by whichever thread
    // cleared them: ask for them all now, so the misses overlap instead of stalling pixel by pixel.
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
        if (!draw.lines && draw.wide && !draw.gradients && !draw.depth && i + 1 < count &&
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
            Soft9DrawLine(draw, v[0], v[1], tileX0, tileY0, tileX1, tileY1);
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
