// The software device's draw front end: a call's validation, its vertices fetched, shaded
// and projected, its primitives clipped, culled, bounded and binned into the tiles of the
// render target in runs on the pool of worker threads; and the pool and the queue of draws the
// tiles are drawn from.
#include "platform/d3d9/Soft9RasterInt.h"

#include <sched.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

using namespace ISoft9Raster;

namespace {

// Screen coordinates stay within this many pixels of the origin (the guard band), so the edge
// functions of fixed-point coordinates never overflow.
constexpr float SOFT9_SCREEN_LIMIT = 1048576.0f;
// A queue holding this many primitives or draws is drawn before more are added.
constexpr size_t SOFT9_QUEUE_PRIMS = 1 << 20;
constexpr size_t SOFT9_QUEUE_DRAWS = 8192;
// The general copies of draws the raster keeps for reuse: more in one flush come from the heap.
constexpr size_t SOFT9_KEPT_GENERALS = 64;
constexpr uint32_t SOFT9_MAX_PRIMITIVES = 1 << 22;
// Vertices a worker shades at a time, and primitives a run of the front end handles: at most
// these, and fewer when that gives every thread two of a large draw's.
constexpr uint32_t SOFT9_VERTEX_BLOCK = 512, SOFT9_LEAST_BLOCK = 64;
constexpr uint32_t SOFT9_FRONT_RUN = 2048, SOFT9_LEAST_RUN = 256;
constexpr uint32_t SOFT9_INDEX_COPY = 16384;   // indices a worker copies at a time

// Threads of a pool of the default size: one per core the process may run on (a CPU set or an
// affinity mask may leave it fewer than the machine has), at most QV_SOFT9_THREADS when that is
// set. Programs that run side by side, as the tests do, set it so that each does not start a
// thread for every core.
uint32_t Soft9DefaultThreads() {
    uint32_t cores = std::max(1u, std::thread::hardware_concurrency());
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) > 0)
        cores = uint32_t(CPU_COUNT(&set));
    if (const char* cap = getenv("QV_SOFT9_THREADS")) {
        const long most = strtol(cap, nullptr, 10);
        if (most > 0)
            cores = std::min(cores, uint32_t(std::min(most, 1024L)));
    }
    return cores;
}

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
    CSoft9Pool() { Start(Soft9DefaultThreads()); }
    ~CSoft9Pool() { Stop(); }

    void SetThreads(uint32_t count) {
        std::lock_guard<std::mutex> run(m_runMutex);
        Stop();
        Start(count ? count : Soft9DefaultThreads());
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

}   // namespace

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

void Soft9RunJobsFn(uint32_t jobs, const std::function<void(uint32_t)>& job) {
    Soft9Pool().Run(jobs, job);
}

uint32_t Soft9ThreadCount() {
    return Soft9Pool().Threads();
}

static std::atomic<bool> s_soft9TileMemo{true};
static std::atomic<uint64_t> s_soft9DrawnTiles{0};

uint64_t Soft9DrawnTiles() {
    return s_soft9DrawnTiles;
}

void Soft9SetTileMemo(bool on) {
    Soft9RasterFlushAll();
    s_soft9TileMemo = on;
}

void CSoft9Hash::Bytes(const void* at, size_t bytes) {
    const uint8_t* p = static_cast<const uint8_t*>(at);
    uint64_t word[4];
    if (bytes >= 32) {
        // Four lanes, so that the multiplications of neighbouring words overlap.
        uint64_t lane[4] = {m_h, m_h ^ 1, m_h ^ 2, m_h ^ 3};
        for (; bytes >= 32; bytes -= 32, p += 32) {
            memcpy(word, p, 32);
            for (uint32_t k = 0; k < 4; ++k)
                lane[k] = Round(lane[k], word[k]);
        }
        for (uint64_t value : lane)
            Add(value);
    }
    for (; bytes >= 8; bytes -= 8, p += 8) {
        memcpy(word, p, 8);
        Add(word[0]);
    }
    if (bytes) {
        word[0] = bytes;
        memcpy(word, p, bytes);
        Add(word[0] ^ bytes << 56);
    }
}

// Calls row(offset, bytes) for each row of the tile's pixels in the surface's bits.
template <class F>
static void Soft9TileRows(const CSoft9Surface& surface, uint32_t tile, uint32_t tilesX, F row) {
    uint32_t bytes = Soft9FormatBytes(surface.m_format);
    uint32_t x0 = tile % tilesX * SOFT9_TILE, y0 = tile / tilesX * SOFT9_TILE;
    if (x0 >= surface.m_width)   // a depth surface smaller than the target
        return;
    uint32_t width = std::min(SOFT9_TILE, surface.m_width - x0) * bytes;
    for (uint32_t y = y0; y < std::min(y0 + SOFT9_TILE, surface.m_height); ++y)
        row((size_t)y * surface.m_pitch + (size_t)x0 * bytes, width);
}

static uint64_t Soft9HashTile(const CSoft9Surface& surface, uint32_t tile, uint32_t tilesX) {
    CSoft9Hash hash;
    Soft9TileRows(surface, tile, tilesX, [&](size_t at, uint32_t bytes) {
        hash.Bytes(surface.m_bits.data() + at, bytes);
    });
    return hash.Value();
}

// The surface's memo, made or reset for tiles of this drawing's grid; the hashes of its pixels
// as they are now hold only when nothing else wrote it since.
static Soft9TileMemo* Soft9BeginMemo(CSoft9Surface* surface, size_t tiles) {
    if (!surface->m_memo)
        surface->m_memo = std::make_unique<Soft9TileMemo>();
    Soft9TileMemo& memo = *surface->m_memo;
    if (memo.now.size() != tiles) {
        memo.now.assign(tiles, 0);
        memo.changed.assign(tiles, 0);
        memo.drawn.assign(tiles * Soft9TileMemo::WAYS, 0);
        memo.result.assign(tiles * Soft9TileMemo::WAYS, 0);
        memo.used.assign(tiles * Soft9TileMemo::WAYS, 0);
        for (std::vector<uint8_t>& kept : memo.kept)
            kept.assign(surface->m_bits.size(), 0);
    }
    if (memo.version != surface->m_version)
        std::fill(memo.now.begin(), memo.now.end(), 0);
    std::fill(memo.changed.begin(), memo.changed.end(), 0);
    return &memo;
}

// The memo is judged over windows of drawings of a surface: one in which under a quarter of the
// tiles drawn were recalled starts a rest, twice as long as the rest before while the windows
// go on failing, between the shortest and longest rests. A rest only saves the hashing and
// copying: a drawing without the memo draws the same pixels.
constexpr uint32_t SOFT9_MEMO_WINDOW = 32;
constexpr uint32_t SOFT9_MEMO_REST_MIN = 32;
constexpr uint32_t SOFT9_MEMO_REST_MAX = 512;

// Counts a drawing of the kind with the memo, which recalled some tiles and drew the others.
static void Soft9MemoRests(Soft9TileMemo& memo, uint64_t kind, uint64_t recalled, uint64_t drawn) {
    Soft9TileMemo::CJudge* judge = memo.Judge(kind);
    if (!judge) {   // the kind judged longest ago gives way
        judge =
            std::min_element(std::begin(memo.judges), std::end(memo.judges),
                             [](const Soft9TileMemo::CJudge& a, const Soft9TileMemo::CJudge& b) {
                                 return a.judged < b.judged;
                             });
        *judge = {};
        judge->kind = kind;
    }
    judge->judged = ++memo.judgements;
    judge->windowRecalled += recalled;
    judge->windowDrawn += drawn;
    if (++judge->window < SOFT9_MEMO_WINDOW)
        return;
    const bool pays = judge->windowRecalled * 4 >= judge->windowRecalled + judge->windowDrawn;
    judge->window = 0;
    judge->windowRecalled = judge->windowDrawn = 0;
    if (pays) {
        judge->restLength = 0;
        return;
    }
    judge->restLength = std::clamp(judge->restLength * 2, SOFT9_MEMO_REST_MIN, SOFT9_MEMO_REST_MAX);
    judge->rest = judge->restLength;
}

// Whether the drawing of the kind that starts with the next draw into target uses the memo.
static bool Soft9MemoWanted(CSoft9Surface* target, uint64_t kind) {
    if (!s_soft9TileMemo)
        return false;
    Soft9TileMemo* memo = target->m_memo.get();
    Soft9TileMemo::CJudge* judge = memo ? memo->Judge(kind) : nullptr;
    if (!judge || !judge->rest)
        return true;
    --judge->rest;
    return false;
}

// The kind of drawing that starts with this draw, for the memo's judgement: what it draws with
// and how much, not the values it draws (which change from frame to frame in a scene in motion).
static uint64_t Soft9DrawingKind(const Soft9DrawInput& input, const Soft9DrawCall& call) {
    CSoft9Hash hash;
    hash.Add(input.pixelShader ? static_cast<CSoft9PixelShader*>(input.pixelShader)->m_uid : 0);
    hash.Add((uint64_t)(uintptr_t)input.vertexProgram);
    hash.Add(input.fvf);
    hash.Add(call.type);
    hash.Add(call.primitiveCount);
    for (uint32_t s = 0; s < SOFT9_STAGES; ++s)
        hash.Add((uint64_t)(uintptr_t)input.textures[s]);
    return hash.Value();
}

// Whether this drawing may keep its tiles: the memos of the surfaces it writes, the target and
// the depth surface when it has one.
void CSoft9Raster::BeginMemo() {
    m_memos[0] = m_memos[1] = nullptr;
    m_recalled.store(0, std::memory_order_relaxed);
    if (!m_memoOn || !Soft9FormatBytes(m_binTarget->m_format) ||
        (m_binDepth && !Soft9FormatBytes(m_binDepth->m_format)))
        return;
    size_t tiles = (size_t)m_tilesX * m_tilesY;
    m_memos[0] = Soft9BeginMemo(m_binTarget, tiles);
    if (m_binDepth)
        m_memos[1] = Soft9BeginMemo(m_binDepth, tiles);
}

// Whether the tile's drawing repeats its last one, whose pixels it then has; key gets the
// drawing's hash either way.
bool CSoft9Raster::RecallTile(uint32_t tile, uint64_t* key) {
    CSoft9Surface* surfaces[2] = {m_binTarget, m_binDepth};
    CSoft9Hash hash;
    for (uint32_t k = 0; k < 2; ++k)
        if (m_memos[k]) {
            uint64_t& now = m_memos[k]->now[tile];
            if (!now)
                now = Soft9HashTile(*surfaces[k], tile, m_tilesX);
            hash.Add(now);
        }
    for (uint32_t i : m_bins[tile]) {
        const CPrim& prim = m_prims[i];
        const CDraw& draw = m_draws[prim.draw];
        hash.Add(draw.signature);
        hash.Add(prim.hash);
    }
    *key = hash.Value();
    uint32_t way = 0;
    auto hit = [&](uint32_t w) {
        for (Soft9TileMemo* memo : m_memos)
            if (memo && memo->drawn[tile * Soft9TileMemo::WAYS + w] != *key)
                return false;
        return true;
    };
    while (way < Soft9TileMemo::WAYS && !hit(way))
        ++way;
    if (way == Soft9TileMemo::WAYS)
        return false;
    m_recalled.fetch_add(1, std::memory_order_relaxed);
    size_t entry = tile * Soft9TileMemo::WAYS + way;
    m_memos[0]->used[entry] = m_flushes;
    for (uint32_t k = 0; k < 2; ++k) {
        Soft9TileMemo* memo = m_memos[k];
        if (!memo || memo->now[tile] == memo->result[entry])
            continue;
        CSoft9Surface& surface = *surfaces[k];
        Soft9TileRows(surface, tile, m_tilesX, [&](size_t at, uint32_t bytes) {
            memcpy(surface.m_bits.data() + at, memo->kept[way].data() + at, bytes);
        });
        memo->now[tile] = memo->result[entry];
        memo->changed[tile] = 1;
    }
    return true;
}

// Remembers the tile's drawing just done and the pixels it gave, in place of the drawing of
// the tile used least recently.
void CSoft9Raster::KeepTile(uint32_t tile, uint64_t key) {
    const CSoft9Surface* surfaces[2] = {m_binTarget, m_binDepth};
    const uint64_t* used = &m_memos[0]->used[tile * Soft9TileMemo::WAYS];
    uint32_t way = (uint32_t)(std::min_element(used, used + Soft9TileMemo::WAYS) - used);
    size_t entry = tile * Soft9TileMemo::WAYS + way;
    m_memos[0]->used[entry] = m_flushes;
    for (uint32_t k = 0; k < 2; ++k) {
        Soft9TileMemo* memo = m_memos[k];
        if (!memo)
            continue;
        const CSoft9Surface& surface = *surfaces[k];
        uint64_t after = Soft9HashTile(surface, tile, m_tilesX);
        memo->changed[tile] = after != memo->now[tile];
        memo->now[tile] = after;
        memo->drawn[entry] = key;
        memo->result[entry] = after;
        Soft9TileRows(surface, tile, m_tilesX, [&](size_t at, uint32_t bytes) {
            memcpy(memo->kept[way].data() + at, surface.m_bits.data() + at, bytes);
        });
    }
}

// Rows a tile's drawing is cut into, so that a target of few tiles (a quarter-size pass) still
// gives every thread several jobs: a power of two, at most SOFT9_TILE / 8.
static uint32_t Soft9TileBands(uint32_t tiles, uint32_t threads) {
    uint32_t bands = 1;
    while (threads > 1 && tiles * bands < 4 * threads && bands < SOFT9_TILE / 8)
        bands *= 2;
    return bands;
}

// Draws the tiles in bands of rows. The memo decides and keeps whole tiles, so with it the
// tiles are started (recalled or not) in one pass, their bands drawn in the next and the drawn
// ones kept in a third.
void CSoft9Raster::DrawBands(uint32_t bands) {
    const uint32_t tiles = m_tilesX * m_tilesY, rows = SOFT9_TILE / bands;
    if (m_memos[0]) {
        m_tileKeys.resize(tiles);
        Soft9Pool().Run(tiles, [this](uint32_t tile) { StartTile(tile, &m_tileKeys[tile]); });
    } else {
        ResolveAll();
        for (uint32_t tile = 0; tile < tiles; ++tile)
            m_tileDrawn[tile] = !m_bins[tile].empty();
    }
    // Captures that fit in the job's own storage: the pool's calls allocate nothing.
    Soft9Pool().Run(tiles * bands, [this, bands, rows](uint32_t job) {
        const uint32_t tile = job / bands;
        if (m_tileDrawn[tile])
            DrawRows(tile, job % bands * rows, rows);
    });
    if (m_memos[0])
        Soft9Pool().Run(tiles, [this](uint32_t tile) {
            if (m_tileDrawn[tile])
                KeepTile(tile, m_tileKeys[tile]);
        });
}

void CSoft9Raster::Flush() {
    if (m_draws.empty())
        return;
    CompletePending();
    // Whether the target's and the depth surface's pixels changed.
    bool changed[2] = {!m_prims.empty(), m_binDepth != nullptr};
    uint64_t drawnTiles = 0;
    if (!m_prims.empty()) {
        ++m_flushes;
        BeginMemo();
        const uint32_t bands = Soft9TileBands(m_tilesX * m_tilesY, Soft9Pool().Threads());
        if (bands > 1)
            DrawBands(bands);
        else
            Soft9Pool().Run(m_tilesX * m_tilesY, [this](uint32_t tile) { DrawTile(tile); });
        drawnTiles = (uint64_t)std::count(m_tileDrawn.begin(), m_tileDrawn.end(), 1);
        s_soft9DrawnTiles.fetch_add(drawnTiles, std::memory_order_relaxed);
        std::fill(m_tileDrawn.begin(), m_tileDrawn.end(), 0);
        for (uint32_t k = 0; k < 2 && m_memos[0]; ++k)
            changed[k] = m_memos[k] &&
                         std::find(m_memos[k]->changed.begin(), m_memos[k]->changed.end(), 1) !=
                             m_memos[k]->changed.end();
    } else {
        ResolveAll();   // empty lists; their runs are reused
    }
    m_mergeRuns = 0;
    CSoft9Surface* surfaces[2] = {m_binTarget, m_binDepth};
    for (uint32_t k = 0; k < 2; ++k) {
        if (changed[k])
            ++surfaces[k]->m_version;
        if (m_memos[k])
            m_memos[k]->version = surfaces[k]->m_version;
    }
    if (m_memos[0])
        Soft9MemoRests(*m_memos[0], m_memoKind, m_recalled.load(std::memory_order_relaxed),
                       drawnTiles);
    m_memos[0] = m_memos[1] = nullptr;
    m_memoOn = false;
    for (CDraw& draw : m_draws) {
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
    // Between drawings, every bin takes the room the largest took: one by one, each would take
    // from the heap in the frame that first crowds it.
    const size_t room = m_binRoom.load(std::memory_order_relaxed);
    for (std::vector<uint32_t>& bin : m_bins) {
        bin.clear();
        bin.reserve(room);
    }
}

// The front end.

uint32_t Soft9VertexCount(uint32_t type, uint32_t primitives) {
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

uint32_t ISoft9Raster::Soft9ElementBytes(uint32_t type) {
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

static float Soft9StateFloat(uint32_t bits) {
    float value;
    memcpy(&value, &bits, 4);
    return std::isfinite(value) ? value : 0.0f;
}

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
    // Wireframe draws the edges of the triangles that survive culling, flat ones too: a triangle
    // (p, q, q) is how a triangle list carries a single line.
    if (draw.lines) {
        EmitLine(run, drawIndex, a, b);
        EmitLine(run, drawIndex, b, c);
        EmitLine(run, drawIndex, c, a);
        return;
    }
    if (area == 0)
        return;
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

// Appends a primitive to a tile's bin. A full bin takes the room of the largest bin (at least
// twice its own): a steady scene whose primitives move from tile to tile then finds room in each
// tile it reaches, where bins growing one by one would take from the heap frame after frame.
// Bins of different tiles are filled at once on the drawing threads, hence the atomic room.
static void Soft9BinAppend(std::vector<uint32_t>& bin, uint32_t prim, std::atomic<size_t>& room) {
    if (bin.size() == bin.capacity()) {
        const size_t grown =
            std::max({bin.size() * 2, room.load(std::memory_order_relaxed), size_t{1}});
        bin.reserve(grown);
        size_t seen = room.load(std::memory_order_relaxed);
        while (seen < grown &&
               !room.compare_exchange_weak(seen, grown, std::memory_order_relaxed)) {
        }
    }
    bin.push_back(prim);
}

void CSoft9Raster::ResolveTile(uint32_t tile) {
    std::vector<uint32_t>& bin = m_bins[tile];
    const CScratch& scratch = m_sets[m_mergeSet];
    for (uint32_t r = 0; r < m_mergeRuns; ++r) {
        const CFrontRun& run = scratch.runs[r];
        for (uint32_t at = run.tileStart[tile]; at < run.tileStart[tile + 1]; ++at)
            Soft9BinAppend(bin, scratch.runFirst[r] + run.tileEntries[at], m_binRoom);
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
    bool memo = m_memoOn;
    for (uint32_t r = 0; r < runs; ++r) {
        CFrontRun& run = list[r];
        uint32_t base = (uint32_t)m_verts.size();
        m_verts.insert(m_verts.end(), run.verts.begin(), run.verts.end());
        first[r] = (uint32_t)m_prims.size();
        for (CPrim prim : run.prims) {
            for (uint32_t& ref : prim.vertex)
                if (ref & SOFT9_LOCAL)
                    ref = base + (ref & ~SOFT9_LOCAL);
            if (memo) {   // once here, not again for each tile the primitive meets
                CSoft9Hash hash;
                for (uint32_t ref : prim.vertex)
                    hash.Bytes(&m_verts[ref], (size_t)m_draws[prim.draw].stride * 4);
                prim.hash = hash.Value();
            }
            m_prims.push_back(prim);
        }
    }
    if (runs == 1) {
        list[0].ForEachTile(m_tilesX, [&](size_t tile, uint32_t k) {
            Soft9BinAppend(m_bins[tile], firstNew + k, m_binRoom);
        });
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

// The fixed plane that keeps w positive: a vertex cut on it must still divide by its w.
constexpr uint32_t SOFT9_PLANE_W = 6;
constexpr float SOFT9_LEAST_W = 1.0e-30f;

// The signed distance of a vertex from plane p of a draw; the w plane clips at the least w, not
// at 0, which no homogeneous plane can say.
static float Soft9PlaneDistance(const CClipPlanes& planes, uint32_t p, const float* v) {
    float d = Soft9Distance(planes.plane[p], v);
    return p == SOFT9_PLANE_W ? d - SOFT9_LEAST_W : d;
}

// Sutherland-Hodgman against one plane. The crossing point is always computed from the inside
// vertex towards the outside one, so an edge shared by two triangles is cut at the same point.
static void Soft9ClipPolygon(const CPolygon& in, const CClipPlanes& planes, uint32_t p,
                             uint32_t floats, CPolygon* out) {
    out->count = 0;
    for (uint32_t i = 0; i < in.count && out->count < 15; ++i) {
        const float* a = in.v[i];
        const float* b = in.v[(i + 1) % in.count];
        float da = Soft9PlaneDistance(planes, p, a), db = Soft9PlaneDistance(planes, p, b);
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
const std::shared_ptr<const Soft9Cascade>& CSoft9Raster::KnownCascade(
    const uint32_t (*stageStates)[SOFT9_STAGE_STATES], const bool* textured) {
    auto matches = [&](const CKnownCascade& known) {
        return !memcmp(known.states, stageStates, sizeof(known.states)) &&
               !memcmp(known.textured, textured, sizeof(known.textured));
    };
    if (m_cascadeLast < m_cascades.size() && matches(m_cascades[m_cascadeLast]))
        return m_cascades[m_cascadeLast].cascade;
    for (uint32_t i = 0; i < m_cascades.size(); ++i)
        if (matches(m_cascades[i])) {
            m_cascadeLast = i;
            return m_cascades[i].cascade;
        }
    if (m_cascades.size() < SOFT9_KNOWN_CASCADES) {
        m_cascadeLast = (uint32_t)m_cascades.size();
        m_cascades.emplace_back();
    } else {
        m_cascadeLast = m_cascadeNext;
        m_cascadeNext = (m_cascadeNext + 1) % SOFT9_KNOWN_CASCADES;
    }
    CKnownCascade& known = m_cascades[m_cascadeLast];
    memcpy(known.states, stageStates, sizeof(known.states));
    memcpy(known.textured, textured, sizeof(known.textured));
    known.cascade = std::make_shared<const Soft9Cascade>(Soft9BuildCascade(stageStates, textured));
    return known.cascade;
}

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
            const bool texture =
                (ins.opcode >= 64 && ins.opcode <= 67) || ins.opcode == 73 || ins.opcode == 77;
            if (!texture || ins.dest.index >= 4)
                continue;
            draw.coordMask |= 1u << ins.dest.index;
            if (ins.opcode == 66)
                draw.texMask |= 1u << ins.dest.index;
            if (ins.opcode == 66 || ins.opcode == 67 || ins.opcode == 77)
                draw.readMask |= 1u << ins.dest.index;
        }
        for (uint32_t s = 0; s < SOFT9_STAGES; ++s)
            for (uint32_t i = 0; i < 4; ++i)
                memcpy(&draw.bump[s][i], &input.stageStates[s][D3DTSS_BUMPENVMAT00 + i], 4);
        usedSets = draw.coordMask;
    } else {
        bool textured[SOFT9_STAGES];
        for (uint32_t s = 0; s < SOFT9_STAGES; ++s)
            textured[s] = input.textures[s] != nullptr;
        draw.cascade = KnownCascade(input.stageStates, textured);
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
            draw.pixelProgram ? (draw.readMask & (1u << s)) != 0 : s < draw.cascade->stages.size();
        if (!texture || !sampled)
            continue;
        // A frame target that undrawn frames left and no drawn frame has drawn since.
        if (texture->GetType() == D3DRTYPE_TEXTURE) {
            const auto* flat = static_cast<CSoft9Texture*>(texture);
            if (!flat->m_surfaces.empty() && Soft9ReadsUnseen(*flat->m_surfaces[0]))
                Soft9NoteUnseenRead();
        }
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
    // A kept general copy that only the list holds is free: every draw that held it is drawn.
    std::shared_ptr<CDraw> room;
    for (const std::shared_ptr<CDraw>& general : m_generals)
        if (general.use_count() == 1) {
            room = general;
            break;
        }
    const bool roomy = room != nullptr;
    Soft9ChooseShade(draw, std::move(room));
    if (draw.general && !roomy && m_generals.size() < SOFT9_KEPT_GENERALS)
        m_generals.push_back(std::const_pointer_cast<CDraw>(draw.general));
    // Only tiles that may be kept are named by what drew them.
    if (m_memoOn) {
        CSoft9Hash hash;
        hash.Add(target->m_uid);
        hash.Add(depth ? depth->m_uid : 0);
        hash.Add(lineType);
        // Neither changes a pixel, but tests compare the pixels of each with the others'.
        hash.Add(wide);
        hash.Add(Soft9ThreadCount());
        hash.Bytes(&vp, sizeof(vp));
        hash.Bytes(rs, sizeof(uint32_t) * SOFT9_RENDER_STATES);
        hash.Bytes(input.samplerStates, sizeof(input.samplerStates[0]) * SOFT9_STAGES);
        hash.Bytes(input.stageStates, sizeof(input.stageStates[0]) * SOFT9_STAGES);
        hash.Bytes(input.psConstants, sizeof(input.psConstants[0]) * SOFT9_PS_CONSTANTS);
        hash.Add(input.pixelShader ? static_cast<CSoft9PixelShader*>(input.pixelShader)->m_uid : 0);
        for (uint32_t s = 0; s < SOFT9_STAGES; ++s)
            if (input.textures[s])
                Soft9HashTexture(input.textures[s], hash);
            else
                hash.Add(0);
        draw.signature = hash.Value();
    }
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
            // A flat triangle faces neither way: wireframe keeps it, as its edges are its lines.
            bool keepFlat = area == 0.0 && m_draws[job.drawIndex].lines;
            if (!keepFlat &&
                ((job.cullMode == D3DCULL_CCW && !front) || (job.cullMode == D3DCULL_CW && front)))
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
            Soft9ClipPolygon(*in, job.planes, p, floats, out);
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
            float da = Soft9PlaneDistance(job.planes, p, a);
            float db = Soft9PlaneDistance(job.planes, p, b);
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
    Soft9RunJobs(merges + fronts, [&](uint32_t job) {
        if (job < merges)
            ResolveBins(job);
        else
            FrontRun(m_pending, job - merges);
    });
    m_mergeRuns = 0;
    m_hasPending = false;
    Merge(m_pending);
}

// The range of vertex numbers the call reads (lowest..highest, and its indices), checked against
// the buffers, with the vertices' layout.
static HRESULT Soft9DrawReach(const Soft9DrawInput& input, const Soft9DrawCall& call,
                              CInputLayout& layout, uint32_t* lowest, uint32_t* highest,
                              const uint16_t** indices) {
    uint32_t count = Soft9VertexCount(call.type, call.primitiveCount);
    if (!count || !input.target || !input.vertices || !input.stride)
        return D3DERR_INVALIDCALL;
    *indices = nullptr;
    if (call.indexed) {
        if (!input.indices || call.first > input.indexCount ||
            count > input.indexCount - call.first)
            return D3DERR_INVALIDCALL;
        *indices = input.indices + call.first;
        Soft9IndexRange(*indices, count, lowest, highest);
        int64_t least = (int64_t)call.baseVertex + *lowest;
        int64_t greatest = (int64_t)call.baseVertex + *highest;
        if (least < 0 || greatest > UINT32_MAX)
            return D3DERR_INVALIDCALL;
        *lowest = (uint32_t)least;
        *highest = (uint32_t)greatest;
    } else {
        if ((uint64_t)call.first + count > UINT32_MAX)
            return D3DERR_INVALIDCALL;
        *lowest = call.first;
        *highest = call.first + count - 1;
    }
    Soft9Layout(input, layout);
    if ((uint64_t)*highest * input.stride + layout.end > input.vertexBytes)
        return D3DERR_INVALIDCALL;
    return D3D_OK;
}

HRESULT Soft9RasterCheckDraw(CSoft9Raster* raster, const Soft9DrawInput& input,
                             const Soft9DrawCall& call) {
    return raster->CheckDraw(input, call);
}

HRESULT CSoft9Raster::CheckDraw(const Soft9DrawInput& input, const Soft9DrawCall& call) {
    uint32_t lowest, highest;
    const uint16_t* indices;
    return Soft9DrawReach(input, call, m_layout, &lowest, &highest, &indices);
}

HRESULT CSoft9Raster::Draw(const Soft9DrawInput& input, const Soft9DrawCall& call) {
    uint32_t lowest, highest;
    const uint16_t* indices;
    CInputLayout& layout = m_layout;
    if (HRESULT result = Soft9DrawReach(input, call, layout, &lowest, &highest, &indices);
        FAILED(result))
        return result;
    const uint32_t count = Soft9VertexCount(call.type, call.primitiveCount);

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
        // The bins (empty after the flush) only grow, keeping their room from target to target.
        const size_t tiles = (size_t)m_tilesX * m_tilesY;
        if (m_bins.size() < tiles)
            m_bins.resize(tiles);
        m_tileDrawn.assign(tiles, 0);
    }
    m_binDepth = depth;
    if (m_draws.empty()) {
        m_memoKind = Soft9DrawingKind(input, call);
        m_memoOn = Soft9MemoWanted(target, m_memoKind);
    }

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
            if (!(Soft9PlaneDistance(planes, p, v) >= 0.0f))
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
            Soft9RunJobs(merges + fronts + copies + blocks, [&](uint32_t part) {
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
        Soft9RunJobs(job.runs, [&](uint32_t r) { FrontRun(job, r); });
    else if (job.runs)
        FrontRun(job, 0);
    Merge(job);
    return D3D_OK;
}
