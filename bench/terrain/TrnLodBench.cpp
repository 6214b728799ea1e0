// A chunk's level of detail: the box selection, triangulation and index list of one chunk beside
// a general mesh simplifier taking the chunk's full 2048-triangle grid to the same triangle count,
// on the development realm's ground and on rough noise; with the largest vertical error of each
// (counters, in world units). Then the terrain update itself: a still frame, a chunk crossing and
// a teleport, each until no task is left.
#include <benchmark/benchmark.h>
#include <meshoptimizer.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "base/rtl/Mem.h"
#include "engine/map/services/MsProgress.h"
#include "engine/map/terrain/TrnInt.h"
#include "tools/map/TrnGenerate.h"
#include "tools/map/TrnWriter.h"

namespace {

constexpr uint32_t CHUNKS = 8;   // the development realm's size
constexpr uint32_t N = CHUNK_SIZE + 1;

void BuildTables() {
    static const bool built = [] {
        TrnTablesBuild1();
        TrnTablesBuild2();
        TrnTablesBuild3();
        return true;
    }();
    (void)built;
}

Terrain* Open(const TArray<uint8_t>& stripped) {
    const float half = CHUNKS * CHUNK_DIMS / 2;
    RectF rect{-half, -half, half, half};
    MsProgress progress;
    MsProgressInit(&progress, nullptr, 0);
    TArray<uint8_t> bloated;
    if (!TerrainBloat(rect, stripped.Count(), stripped.Ptr(), &progress, &bloated))
        abort();
    Terrain* terrain =
        TerrainCreateFromData(rect, 0, bloated.Count(), bloated.Ptr(), u"", &progress);
    MsProgressFree(&progress);
    if (!terrain)
        abort();
    return terrain;
}

// 0: the realm's generated ground; 1: rough noise of a few hundred units on every sample.
Terrain* Ground(int kind) {
    BuildTables();
    TArray<uint8_t> stripped;
    if (kind == 0) {
        if (!TrnWriteGenerated(38, CHUNKS * CHUNK_SIZE, CHUNKS * CHUNK_SIZE, &stripped, nullptr))
            abort();
        return Open(stripped);
    }
    std::mt19937 random(7);
    std::vector<float> heights(CHUNKS * CHUNK_SIZE * CHUNKS * CHUNK_SIZE);
    for (float& h : heights)
        h = -1000.0f + float(random() % 600);
    TrnStrippedTerrain input;
    input.dimsX = input.dimsY = CHUNKS * CHUNK_SIZE;
    input.heights = heights.data();
    uint8_t types[1] = {0}, values[1] = {0};
    input.tileTypes = types;
    input.tileValues = values;
    input.tileCount = 1;
    if (!TrnWriteStripped(input, &stripped, nullptr))
        abort();
    return Open(stripped);
}

// Every chunk placed and measured, unlinked, so each is worked alone; the eye over the map's
// middle, 1500 units up.
struct Bench {
    Terrain* terrain;
    Vector3 eye{0, 0, -1500};
    TArray<ChunkCoord> triangulate;
    TArray<StitchEntry> stitches;

    explicit Bench(int kind) : terrain(Ground(kind)) {
        for (uint32_t y = 0; y < CHUNKS; ++y)
            for (uint32_t x = 0; x < CHUNKS; ++x) {
                Chunk* chunk = terrain->chunks.GetOrCreate({x, y});
                ChunkSetPlacement(chunk, {x, y}, terrain);
                uint32_t sx = x * CHUNK_SIZE, sy = y * CHUNK_SIZE;
                ChunkSetCornerHeights(chunk, Height(sx, sy), Height(sx + 32, sy),
                                      Height(sx, sy + 32), Height(sx + 32, sy + 32));
                ComputeBoxErrors(terrain, {x, y});
                chunk->FlagSet(CHUNK_FLAG_BUILT);
            }
    }
    ~Bench() { TerrainDestroy(terrain); }
    float Height(uint32_t x, uint32_t y) const { return TrnMapGetHeight(terrain, x, y); }
    Chunk* At(uint32_t i) const { return terrain->chunks.Get({i % CHUNKS, i / CHUNKS}); }
    // Selection, triangulation and the index list of one chunk, as the update does them.
    void Work(Chunk* chunk) {
        chunk->FlagSet(CHUNK_FLAG_NEW_GEOMETRY);
        ChunkSelectBoxes(chunk, eye, &triangulate);
        ChunkTriangulate(chunk, terrain->gridDims, &triangulate, &stitches);
        chunk->FlagSet(CHUNK_FLAG_AWAITING_MODELING);
        ChunkBuildIndexList(chunk);
        triangulate.SetCount(0);
        stitches.SetCount(0);
    }
};

// The chunk's sample (x, y) of a vertex number of the chunk's grid.
TrnCell Sample(uint32_t vertex) {
    return g_trn.vertexPos[vertex];
}

// The largest vertical distance between the chunk's samples and a triangle list over its grid.
float VerticalError(const Bench& bench, const Chunk* chunk, const uint32_t* indices,
                    uint32_t count) {
    float worst = 0;
    uint32_t x0 = chunk->x * CHUNK_SIZE, y0 = chunk->y * CHUNK_SIZE;
    for (uint32_t sy = 0; sy < N; ++sy)
        for (uint32_t sx = 0; sx < N; ++sx) {
            float h = bench.Height(x0 + sx, y0 + sy);
            for (uint32_t i = 0; i < count; i += 3) {
                TrnCell p[3] = {Sample(indices[i]), Sample(indices[i + 1]), Sample(indices[i + 2])};
                float d = float((int(p[1].x) - int(p[0].x)) * (int(p[2].y) - int(p[0].y)) -
                                (int(p[2].x) - int(p[0].x)) * (int(p[1].y) - int(p[0].y)));
                if (d == 0)
                    continue;
                float a = float((int(p[1].x) - int(sx)) * (int(p[2].y) - int(sy)) -
                                (int(p[2].x) - int(sx)) * (int(p[1].y) - int(sy))) /
                          d;
                float b = float((int(p[2].x) - int(sx)) * (int(p[0].y) - int(sy)) -
                                (int(p[0].x) - int(sx)) * (int(p[2].y) - int(sy))) /
                          d;
                float c = 1 - a - b;
                if (a < 0 || b < 0 || c < 0)
                    continue;
                float z = a * bench.Height(x0 + p[0].x, y0 + p[0].y) +
                          b * bench.Height(x0 + p[1].x, y0 + p[1].y) +
                          c * bench.Height(x0 + p[2].x, y0 + p[2].y);
                worst = std::max(worst, std::fabs(z - h));
                break;
            }
        }
    return worst;
}

// The chunk's full grid: 33 x 33 positions in vertex-number order and its 2048 triangles.
void FullGrid(const Bench& bench, const Chunk* chunk, std::vector<float>* positions,
              std::vector<uint32_t>* indices) {
    positions->resize(3 * TRN_CHUNK_VERTICES);
    for (uint32_t v = 0; v < TRN_CHUNK_VERTICES; ++v) {
        TrnCell p = Sample(v);
        (*positions)[3 * v] = float(96 * p.x);
        (*positions)[3 * v + 1] = -float(96 * p.y);
        (*positions)[3 * v + 2] =
            bench.Height(chunk->x * CHUNK_SIZE + p.x, chunk->y * CHUNK_SIZE + p.y);
    }
    indices->clear();
    for (uint32_t y = 0; y < CHUNK_SIZE; ++y)
        for (uint32_t x = 0; x < CHUNK_SIZE; ++x) {
            uint32_t a = g_trn.vertexOfGrid[y * N + x], b = g_trn.vertexOfGrid[y * N + x + 1];
            uint32_t c = g_trn.vertexOfGrid[(y + 1) * N + x],
                     d = g_trn.vertexOfGrid[(y + 1) * N + x + 1];
            indices->insert(indices->end(), {a, b, c, c, b, d});
        }
}

void BM_TrnChunkLod(benchmark::State& state) {
    Bench bench(int(state.range(0)));
    uint32_t i = 0;
    uint64_t triangles = 0;
    for (auto _ : state) {
        Chunk* chunk = bench.At(i++ % (CHUNKS * CHUNKS));
        bench.Work(chunk);
        triangles += chunk->m_indexBuffer.count / 3;
        MemFree(chunk->m_indexBuffer.indices);
        chunk->m_indexBuffer.indices = nullptr;
    }
    state.counters["triangles"] = double(triangles) / double(state.iterations());
    // The largest vertical error over all chunks.
    float worst = 0;
    for (uint32_t c = 0; c < CHUNKS * CHUNKS; ++c) {
        Chunk* chunk = bench.At(c);
        bench.Work(chunk);
        const ChunkIndexBuffer& list = chunk->m_indexBuffer;
        std::vector<uint32_t> indices(list.indices, list.indices + list.count);
        worst = std::max(worst, VerticalError(bench, chunk, indices.data(), list.count));
        MemFree(list.indices);
        chunk->m_indexBuffer.indices = nullptr;
    }
    state.counters["max_error"] = worst;
}
BENCHMARK(BM_TrnChunkLod)->Arg(0)->Arg(1)->ArgName("rough");

void BM_MeshoptSimplifyChunk(benchmark::State& state) {
    Bench bench(int(state.range(0)));
    // Each chunk's full grid and the triangle count the selection gives it.
    struct Target {
        std::vector<float> positions;
        std::vector<uint32_t> indices;
        size_t count;
    };
    std::vector<Target> targets(CHUNKS * CHUNKS);
    for (uint32_t c = 0; c < CHUNKS * CHUNKS; ++c) {
        Chunk* chunk = bench.At(c);
        bench.Work(chunk);
        targets[c].count = chunk->m_indexBuffer.count;
        MemFree(chunk->m_indexBuffer.indices);
        chunk->m_indexBuffer.indices = nullptr;
        FullGrid(bench, chunk, &targets[c].positions, &targets[c].indices);
    }
    std::vector<uint32_t> out(6 * CHUNK_SIZE * CHUNK_SIZE);
    uint32_t i = 0;
    uint64_t triangles = 0;
    for (auto _ : state) {
        const Target& t = targets[i++ % targets.size()];
        size_t count = meshopt_simplify(out.data(), t.indices.data(), t.indices.size(),
                                        t.positions.data(), TRN_CHUNK_VERTICES, 12, t.count, 1.0f);
        triangles += count / 3;
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["triangles"] = double(triangles) / double(state.iterations());
    float worst = 0;
    for (uint32_t c = 0; c < CHUNKS * CHUNKS; ++c) {
        const Target& t = targets[c];
        size_t count = meshopt_simplify(out.data(), t.indices.data(), t.indices.size(),
                                        t.positions.data(), TRN_CHUNK_VERTICES, 12, t.count, 1.0f);
        worst = std::max(worst, VerticalError(bench, bench.At(c), out.data(), uint32_t(count)));
    }
    state.counters["max_error"] = worst;
}
BENCHMARK(BM_MeshoptSimplifyChunk)->Arg(0)->Arg(1)->ArgName("rough");

// The terrain update on the realm's ground: a settled still frame; a chunk crossing (the eye
// steps back and forth over a chunk side, each step worked until no task is left); a teleport
// between two far points, likewise.
void Settle(Terrain* terrain, const Vector3& eye) {
    for (int frame = 0; frame < 10000; ++frame) {
        TrnUpdate(terrain, eye, {eye.x, eye.y + 100, eye.z}, 1);
        if (!terrain->tasks.m_taskCount && !terrain->update.m_installList.Count())
            return;
    }
    abort();
}

void BM_TrnUpdate(benchmark::State& state) {
    BuildTables();
    Terrain* terrain = Ground(0);
    TrnSetBudget(terrain, 2);
    const Vector3 eyes[3][2] = {
        {{100, 100, -1500}, {100, 100, -1500}},
        {{-700, 100, -1500}, {700, 100, -1500}},
        {{-9000, 9000, -1500}, {9000, -9000, -1500}},
    };
    const Vector3* pair = eyes[state.range(0)];
    Settle(terrain, pair[0]);
    uint32_t i = 0;
    for (auto _ : state)
        Settle(terrain, pair[++i & 1]);
    TerrainDestroy(terrain);
}
BENCHMARK(BM_TrnUpdate)->Arg(0)->Arg(1)->Arg(2)->ArgName("still_crossing_teleport");

}   // namespace
