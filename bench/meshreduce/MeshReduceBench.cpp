// Mesh reduction by triangle count beside a general mesh simplifier, on wavy sheets of 10,000
// and 100,000 triangles cut into texture charts (every chart boundary is a seam of copied
// vertices), each taken to 50 % and to 10 % of its triangles. Ours is timed with the adjacency
// pass it needs, as the peer finds its own, and is also run on positions alone, without the
// texture term of its cost. The textured run is the one the goals are judged on, as the models'
// detail levels are reduced that way; the positions-only run sees what the peer sees. Counters:
// the triangles left (the same for all three) and the distance from the original surface (its
// vertices and triangle centres) to the reduced one, measured along the sheet's normal axis, as
// a mean and a maximum in units of one grid cell. Each thread keeps the reducer's working memory
// between calls, so the repeated runs reuse it as a stream of reductions in the client does.
#include <benchmark/benchmark.h>
#include <meshoptimizer.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <map>
#include <vector>

#include "engine/services/MeshReduce.h"

namespace {

constexpr uint32_t FVF_POSITION = 0x001;
constexpr uint32_t FVF_POSITION_UV = 0x101;
constexpr uint32_t CHART_CELLS = 16;

struct Mesh {
    std::vector<float> vertices;   // x, y, z, u, v
    std::vector<uint16_t> indices;
    uint32_t cells = 0;
    uint32_t VertexCount() const { return uint32_t(vertices.size() / 5); }
};

float Height(float x, float y) {
    return 3.0f * std::sin(x / 7.0f) * std::cos(y / 11.0f) + 1.5f * std::sin((x + 2 * y) / 5.0f) +
           0.4f * std::sin(x * 0.9f + y * 0.3f);
}

// cells x cells unit squares, two triangles each; the vertices on a chart boundary exist once
// per chart with that chart's texture coordinates.
const Mesh& Sheet(uint32_t cells) {
    static std::map<uint32_t, Mesh> made;
    Mesh& mesh = made[cells];
    if (mesh.cells)
        return mesh;
    mesh.cells = cells;
    std::vector<uint16_t> own((cells + 1) * (cells + 1)), next((cells + 1) * (cells + 1));
    for (uint32_t j = 0; j <= cells; ++j) {
        for (uint32_t i = 0; i <= cells; ++i) {
            float x = float(i), y = float(j);
            auto add = [&](uint32_t chart) {
                float u = (x - float(chart * CHART_CELLS)) / CHART_CELLS + float(chart);
                mesh.vertices.insert(mesh.vertices.end(), {x, y, Height(x, y), u, y / cells});
                return uint16_t(mesh.VertexCount() - 1);
            };
            uint32_t k = j * (cells + 1) + i;
            own[k] = next[k] = add(i / CHART_CELLS);
            if (i % CHART_CELLS == 0 && i && i < cells) {
                own[k] = add(i / CHART_CELLS - 1);   // the copy of the chart on the left
            }
        }
    }
    for (uint32_t j = 0; j < cells; ++j) {
        for (uint32_t i = 0; i < cells; ++i) {
            // A cell's left corners belong to its own chart; its right corners too, which on a
            // boundary are the left chart's copies.
            uint32_t k = j * (cells + 1) + i;
            uint16_t a = next[k], c = next[k + cells + 1];
            bool boundary = (i + 1) % CHART_CELLS == 0;
            uint16_t b = boundary ? own[k + 1] : next[k + 1];
            uint16_t d = boundary ? own[k + cells + 2] : next[k + cells + 2];
            mesh.indices.insert(mesh.indices.end(), {a, b, d, a, d, c});
        }
    }
    if (mesh.VertexCount() > 65536)
        abort();
    return mesh;
}

// The reduced surface's height under (x, y): the first reduced triangle that covers the point,
// found through a grid of cells listing the triangles whose bounds overlap them.
class CSurface {
public:
    CSurface(const Mesh& mesh, const std::vector<uint32_t>& indices)
        : m_mesh(mesh), m_indices(indices), m_cells(mesh.cells * mesh.cells) {
        for (uint32_t t = 0; t + 2 < indices.size(); t += 3) {
            float lo[2] = {FLT_MAX, FLT_MAX}, hi[2] = {-FLT_MAX, -FLT_MAX};
            for (uint32_t c = 0; c < 3; ++c) {
                for (uint32_t axis = 0; axis < 2; ++axis) {
                    lo[axis] = std::min(lo[axis], At(indices[t + c])[axis]);
                    hi[axis] = std::max(hi[axis], At(indices[t + c])[axis]);
                }
            }
            for (uint32_t j = Cell(lo[1]); j <= Cell(hi[1]); ++j) {
                for (uint32_t i = Cell(lo[0]); i <= Cell(hi[0]); ++i)
                    m_cells[j * mesh.cells + i].push_back(t);
            }
        }
    }
    bool HeightAt(float x, float y, float* z) const {
        for (uint32_t t : m_cells[Cell(y) * m_mesh.cells + Cell(x)]) {
            const float* p0 = At(m_indices[t]);
            const float* p1 = At(m_indices[t + 1]);
            const float* p2 = At(m_indices[t + 2]);
            float det = (p1[0] - p0[0]) * (p2[1] - p0[1]) - (p2[0] - p0[0]) * (p1[1] - p0[1]);
            if (std::fabs(det) < 1e-12f)
                continue;
            float b1 = ((x - p0[0]) * (p2[1] - p0[1]) - (p2[0] - p0[0]) * (y - p0[1])) / det;
            float b2 = ((p1[0] - p0[0]) * (y - p0[1]) - (x - p0[0]) * (p1[1] - p0[1])) / det;
            const float e = -1e-4f;
            if (b1 < e || b2 < e || b1 + b2 > 1 - e)
                continue;
            *z = p0[2] + b1 * (p1[2] - p0[2]) + b2 * (p2[2] - p0[2]);
            return true;
        }
        return false;
    }

private:
    const float* At(uint32_t vertex) const { return &m_mesh.vertices[size_t(vertex) * 5]; }
    uint32_t Cell(float v) const { return std::min(uint32_t(std::max(v, 0.0f)), m_mesh.cells - 1); }
    const Mesh& m_mesh;
    const std::vector<uint32_t>& m_indices;
    std::vector<std::vector<uint32_t>> m_cells;
};

void ReportError(benchmark::State& state, const Mesh& mesh, const std::vector<uint32_t>& reduced) {
    CSurface surface(mesh, reduced);
    double sum = 0.0, worst = 0.0;
    uint32_t samples = 0, uncovered = 0;
    auto sample = [&](float x, float y, float z) {
        float height;
        if (!surface.HeightAt(x, y, &height)) {
            ++uncovered;
            return;
        }
        double d = std::fabs(double(height) - z);
        sum += d;
        worst = std::max(worst, d);
        ++samples;
    };
    for (uint32_t v = 0; v < mesh.VertexCount(); ++v)
        sample(mesh.vertices[5 * v], mesh.vertices[5 * v + 1], mesh.vertices[5 * v + 2]);
    for (size_t t = 0; t < mesh.indices.size(); t += 3) {
        float centre[3] = {0, 0, 0};
        for (uint32_t c = 0; c < 3; ++c) {
            for (uint32_t axis = 0; axis < 3; ++axis)
                centre[axis] += mesh.vertices[5 * size_t(mesh.indices[t + c]) + axis] / 3.0f;
        }
        sample(centre[0], centre[1], centre[2]);
    }
    state.counters["triangles"] = double(reduced.size() / 3);
    state.counters["meanError"] = samples ? sum / samples : 0.0;
    state.counters["maxError"] = worst;
    state.counters["uncovered"] = uncovered;
}

// Ours collapses a number of edges that removes about two triangles each, which ends above the
// target wherever a collapse takes only one (on the sheet's outline); the peer stops at the
// target. So that both errors are measured at the same triangle count, ours gets the target
// that brings it to at most the peer's, found once before timing.
uint32_t ReachedTriangles(const Mesh& mesh, uint32_t fvf, const void* vertices, uint32_t target) {
    MeshAdjacency adjacency;
    MeshBuildAdjacency(20, mesh.VertexCount(), mesh.vertices.data(), uint32_t(mesh.indices.size()),
                       mesh.indices.data(), 0.01f, &adjacency);
    TArray<uint16_t> out;
    MeshReduceByCount(fvf, mesh.VertexCount(), vertices, uint32_t(mesh.indices.size()),
                      mesh.indices.data(), 0, nullptr, adjacency, target, 100.0f, 100.0f, &out);
    return out.Count() / 3;
}

uint32_t TargetReaching(const Mesh& mesh, uint32_t fvf, const void* vertices, uint32_t wanted) {
    uint32_t target = wanted;
    for (int attempt = 0; attempt < 32; ++attempt) {
        uint32_t reached = ReachedTriangles(mesh, fvf, vertices, target);
        if (reached <= wanted || target == 0)
            break;
        target -= std::min(target, std::max(reached - wanted, 1u));
    }
    return target;
}

// Arguments: cells across, percent of the triangles kept. With `textured` false the vertices go
// in as positions alone, which leaves the texture term out of the collapse cost: the difference
// in error shows what that term costs the geometry.
void ReduceByCount(benchmark::State& state, bool textured) {
    const Mesh& mesh = Sheet(uint32_t(state.range(0)));
    std::vector<float> positions;
    for (uint32_t v = 0; v < mesh.VertexCount(); ++v)
        positions.insert(positions.end(), &mesh.vertices[5 * v], &mesh.vertices[5 * v + 3]);
    uint32_t fvf = textured ? FVF_POSITION_UV : FVF_POSITION;
    const void* vertices = textured ? mesh.vertices.data() : positions.data();
    uint32_t wanted = uint32_t(mesh.indices.size() / 3 * state.range(1) / 100);
    uint32_t target = TargetReaching(mesh, fvf, vertices, wanted);
    TArray<uint16_t> out;
    for (auto _ : state) {
        MeshAdjacency adjacency;
        MeshBuildAdjacency(20, mesh.VertexCount(), mesh.vertices.data(),
                           uint32_t(mesh.indices.size()), mesh.indices.data(), 0.01f, &adjacency);
        out.SetCount(0);
        MeshReduceByCount(fvf, mesh.VertexCount(), vertices, uint32_t(mesh.indices.size()),
                          mesh.indices.data(), 0, nullptr, adjacency, target, 100.0f, 100.0f, &out);
        benchmark::DoNotOptimize(out.Ptr());
    }
    ReportError(state, mesh, std::vector<uint32_t>(out.begin(), out.end()));
}

void BM_MeshReduceByCount(benchmark::State& state) {
    ReduceByCount(state, true);
}

void BM_MeshReduceByCountNoTexture(benchmark::State& state) {
    ReduceByCount(state, false);
}

void BM_PeerSimplify(benchmark::State& state) {
    const Mesh& mesh = Sheet(uint32_t(state.range(0)));
    size_t target = mesh.indices.size() / 3 * size_t(state.range(1)) / 100;
    std::vector<uint32_t> indices(mesh.indices.begin(), mesh.indices.end());
    std::vector<uint32_t> out(indices.size());
    size_t count = 0;
    for (auto _ : state) {
        count = meshopt_simplify(out.data(), indices.data(), indices.size(), mesh.vertices.data(),
                                 mesh.VertexCount(), 20, target * 3, FLT_MAX, 0, nullptr);
        benchmark::DoNotOptimize(out.data());
    }
    ReportError(state, mesh, std::vector<uint32_t>(out.begin(), out.begin() + long(count)));
}

// 71 x 71 cells: 10,082 triangles; 224 x 224: 100,352.
void Sizes(benchmark::internal::Benchmark* b) {
    for (int64_t cells : {71, 224}) {
        for (int64_t percent : {50, 10})
            b->Args({cells, percent});
    }
    b->Unit(benchmark::kMillisecond);
}

}   // namespace

BENCHMARK(BM_MeshReduceByCount)->Apply(Sizes);
BENCHMARK(BM_MeshReduceByCountNoTexture)->Apply(Sizes);
BENCHMARK(BM_PeerSimplify)->Apply(Sizes);
