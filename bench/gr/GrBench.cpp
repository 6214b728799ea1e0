// Vertex conversions: each registered fast path against the generic path on the same vertices.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "engine/gr/GrFvf.h"

namespace {

constexpr uint32_t VERTICES = 10000;
// Vertices and matrices are tied by this count: a vertex's group is its index modulo 8, so every
// group index has a matrix behind it.
constexpr uint32_t GROUPS = 8;

// (source, destination, transform) of the conversions measured.
constexpr uint32_t s_keys[][3] = {
    {0x0105, 0x0101, 0},   // drop the normal
    {0x0107, 0x0105, 1},   // skin grouped vertices
    {0x0305, 0x0705, 0},   // add a zero texture set
    {0x0337, 0x0341, 1},   // skin and pack the tangent frame
};

struct CBenchVertices {
    std::vector<uint8_t> source, dest;
    std::vector<GrMatrix> matrices;
};

// The generator's seed is fixed, so the fast and the generic benchmark of one key convert
// identical bytes with identical matrices.
CBenchVertices MakeVertices(uint32_t sourceFvf, uint32_t destFvf) {
    CBenchVertices v;
    std::mt19937 random(1);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    uint32_t size = GrFvfVertexSize(sourceFvf);
    v.source.resize(size_t(size) * VERTICES);
    // Each 4-byte word becomes a float in [-1, 1), whatever the field is. The copy relies on a
    // vertex size that is a multiple of 4, or the last one would run past the buffer.
    for (size_t at = 0; at < v.source.size(); at += 4) {
        float f = value(random);
        memcpy(&v.source[at], &f, 4);
    }
    // The group index follows the three position floats, at byte 12. It has to replace the random
    // float there, whose bits would select a matrix far beyond the eight.
    if (sourceFvf & GR_FVF_GROUP) {
        for (uint32_t i = 0; i < VERTICES; ++i) {
            uint32_t group = i % GROUPS;
            memcpy(&v.source[size_t(i) * size + 12], &group, 4);
        }
    }
    v.dest.resize(size_t(GrFvfVertexSize(destFvf)) * VERTICES);
    v.matrices.resize(GROUPS);
    for (GrMatrix& m : v.matrices) {
        for (auto& row : m.m)
            for (float& f : row)
                f = value(random);
        m.flags = GR_MATRIX_ROTATION;
    }
    return v;
}

void BM_ConvertFvfFast(benchmark::State& state) {
    const uint32_t* key = s_keys[state.range(0)];
    CBenchVertices v = MakeVertices(key[0], key[1]);
    for (auto _ : state) {
        ConvertFvf(v.dest.data(), 0, key[1], v.source.data(), key[0], VERTICES, v.matrices.data(),
                   key[2]);
        benchmark::DoNotOptimize(v.dest.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * VERTICES);
}
// The range includes both ends, so 0 to 3 covers the four rows of s_keys. A new row needs both
// registrations widened.
BENCHMARK(BM_ConvertFvfFast)->DenseRange(0, 3);

void BM_ConvertFvfGeneric(benchmark::State& state) {
    const uint32_t* key = s_keys[state.range(0)];
    CBenchVertices v = MakeVertices(key[0], key[1]);
    for (auto _ : state) {
        GrFvfConvertGeneric(v.dest.data(), key[1], v.source.data(), key[0], VERTICES,
                            v.matrices.data(), key[2]);
        benchmark::DoNotOptimize(v.dest.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * VERTICES);
}
BENCHMARK(BM_ConvertFvfGeneric)->DenseRange(0, 3);

}   // namespace
