// Mesh reduction: welding and adjacency, the collapse order's limits, locks and texture seams.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "engine/gr/GrFvf.h"
#include "engine/services/MeshReduce.h"

namespace {

constexpr uint32_t FVF_UV = GR_FVF_POSITION | 0x100;   // position, texture set 0
struct UvVertex {
    float x, y, z, u, v;
};

// A flat square of n x n cells over [0, 1]^2, curved along x when `bend` is set. With
// `seam` the column at x = 0.5 exists twice, the right half's copies with other texture
// coordinates, as a texture seam does.
struct Grid {
    std::vector<UvVertex> vertices;
    std::vector<uint16_t> indices;
    std::vector<bool> rightCopy;   // per vertex: a seam copy of the right half
};

Grid MakeGrid(uint32_t n, bool seam, float bend = 0.0f) {
    Grid grid;
    auto height = [&](float x, float y) { return bend * x * x; };
    auto add = [&](float x, float y, float u) {
        grid.vertices.push_back({x, y, height(x, y), u, y});
        grid.rightCopy.push_back(u != x);
        return uint16_t(grid.vertices.size() - 1);
    };
    std::vector<uint16_t> left((n + 1) * (n + 1)), right((n + 1) * (n + 1));
    for (uint32_t j = 0; j <= n; ++j) {
        for (uint32_t i = 0; i <= n; ++i) {
            float x = float(i) / float(n), y = float(j) / float(n);
            left[j * (n + 1) + i] = right[j * (n + 1) + i] = add(x, y, x);
            if (seam && i == n / 2)
                right[j * (n + 1) + i] = add(x, y, x + 0.01f);
        }
    }
    for (uint32_t j = 0; j < n; ++j) {
        for (uint32_t i = 0; i < n; ++i) {
            const std::vector<uint16_t>& side = (seam && i >= n / 2) ? right : left;
            uint16_t a = side[j * (n + 1) + i], b = side[j * (n + 1) + i + 1];
            uint16_t c = side[(j + 1) * (n + 1) + i], d = side[(j + 1) * (n + 1) + i + 1];
            // The right half of a seamed grid takes the other diagonal, so its collapses
            // would not mirror the left half's on their own.
            if (seam && i >= n / 2)
                grid.indices.insert(grid.indices.end(), {a, b, c, b, d, c});
            else
                grid.indices.insert(grid.indices.end(), {a, b, d, a, d, c});
        }
    }
    return grid;
}

MeshAdjacency Adjacency(const Grid& grid) {
    MeshAdjacency adjacency;
    MeshBuildAdjacency(sizeof(UvVertex), uint32_t(grid.vertices.size()), grid.vertices.data(),
                       uint32_t(grid.indices.size()), grid.indices.data(), 0.1f / 64.0f,
                       &adjacency);
    return adjacency;
}

std::vector<uint16_t> ByCost(const Grid& grid, float limit,
                             const std::vector<uint16_t>& locked = {}) {
    MeshAdjacency adjacency = Adjacency(grid);
    TArray<uint16_t> out;
    MeshReduceByCost(FVF_UV, uint32_t(grid.vertices.size()), grid.vertices.data(),
                     uint32_t(grid.indices.size()), grid.indices.data(), uint32_t(locked.size()),
                     locked.data(), adjacency, limit, 100.0f, 100.0f, &out);
    return {out.begin(), out.end()};
}

std::vector<uint16_t> ByCount(const Grid& grid, uint32_t target,
                              const std::vector<uint16_t>& locked = {}) {
    MeshAdjacency adjacency = Adjacency(grid);
    TArray<uint16_t> out;
    MeshReduceByCount(FVF_UV, uint32_t(grid.vertices.size()), grid.vertices.data(),
                      uint32_t(grid.indices.size()), grid.indices.data(), uint32_t(locked.size()),
                      locked.data(), adjacency, target, 100.0f, 100.0f, &out);
    return {out.begin(), out.end()};
}

// The area the triangles cover in the xy plane, each counted with its winding.
float SignedArea(const Grid& grid, const std::vector<uint16_t>& indices) {
    float sum = 0.0f;
    for (size_t k = 0; k < indices.size(); k += 3) {
        const UvVertex &a = grid.vertices[indices[k]], &b = grid.vertices[indices[k + 1]],
                       &c = grid.vertices[indices[k + 2]];
        sum += 0.5f * ((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y));
    }
    return sum;
}

}   // namespace

TEST(MeshWeld, GroupsByCoordinateSumCellAndTolerance) {
    // Tolerance 0.1: cells of coordinate sums 1.0 wide.
    struct Case {
        const char* name;
        std::vector<float> positions;   // x, y, z per vertex
        std::vector<uint16_t> groups;
    };
    const Case cases[] = {
        // 0.07 apart, but the first is filed under cell -1, which the second (cell 1) never
        // searches.
        {"sums 0.95 and 1.05 stay apart", {0.95f, 0, 0, 1.0f, 0.05f, 0}, {}},
        {"the other order welds", {1.0f, 0.05f, 0, 0.95f, 0, 0}, {2, 1, 0}},
        {"a third joins, latest first", {0.3f, 0, 0, 0.35f, 0, 0, 0.3f, 0.08f, 0}, {3, 2, 1, 0}},
        {"beyond the tolerance", {0.3f, 0, 0, 0.45f, 0, 0}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint16_t count = uint16_t(c.positions.size() / 3);
        uint16_t indices[] = {0, 1, uint16_t(count - 1)};
        MeshAdjacency adjacency;
        MeshBuildAdjacency(12, count, c.positions.data(), 3, indices, 0.1f, &adjacency);
        EXPECT_EQ(std::vector<uint16_t>(adjacency.weldGroups.begin(), adjacency.weldGroups.end()),
                  c.groups);
    }
}

TEST(MeshAdjacency, NeighboursAcrossEdgesSeamsAndBorders) {
    // A single triangle: three borders.
    float one[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    uint16_t tri[] = {0, 1, 2};
    MeshAdjacency adjacency;
    EXPECT_EQ(MeshBuildAdjacency(12, 3, one, 3, tri, 0.1f, &adjacency), 0);
    for (uint32_t k = 0; k < 3; ++k) {
        EXPECT_EQ(adjacency.exactNeighbors[k], MESH_NO_NEIGHBOR);
        EXPECT_EQ(adjacency.weldedNeighbors[k], MESH_NO_NEIGHBOR);
    }

    // A closed tetrahedron: every edge has its neighbour, no border.
    float tetra[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    uint16_t faces[] = {0, 2, 1, 0, 1, 3, 1, 2, 3, 2, 0, 3};
    EXPECT_EQ(MeshBuildAdjacency(12, 4, tetra, 12, faces, 0.1f, &adjacency), 0);
    for (uint32_t k = 0; k < 12; ++k) {
        EXPECT_NE(adjacency.exactNeighbors[k], MESH_NO_NEIGHBOR) << k;
        EXPECT_EQ(adjacency.weldedNeighbors[k], adjacency.exactNeighbors[k]) << k;
    }
    // The same face twice over makes the mesh not cleanly two-sided.
    uint16_t twice[] = {0, 2, 1, 0, 2, 1};
    EXPECT_EQ(MeshBuildAdjacency(12, 4, tetra, 6, twice, 0.1f, &adjacency), 1);

    // Two triangles meeting through copied vertices: welded neighbours only, a seam.
    float quad[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    uint16_t split[] = {0, 1, 2, 3, 5, 4};
    EXPECT_EQ(MeshBuildAdjacency(12, 6, quad, 6, split, 0.1f, &adjacency), 0);
    EXPECT_EQ(adjacency.weldedNeighbors[1], 1u);   // edge 1-2 of triangle 0 meets 4-3
    EXPECT_EQ(adjacency.weldedNeighbors[5], 0u);
    EXPECT_EQ(adjacency.exactNeighbors[1], MESH_NO_NEIGHBOR);
    EXPECT_EQ(std::vector<uint16_t>(adjacency.weldGroups.begin(), adjacency.weldGroups.end()),
              (std::vector<uint16_t>{2, 3, 1, 2, 4, 2}));
}

// An edge shared by several triangles: the neighbour across it is the first triangle that runs
// the other way, between the exact vertices and between their weld groups alike.
TEST(MeshAdjacency, NeighbourIsTheFirstOfSeveralAcrossAnEdge) {
    // Vertex 5 is a copy of vertex 1.
    float points[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 1, 1, 0, 0, 0, 0, -1};
    uint16_t faces[] = {0, 1, 2, 5, 0, 6, 1, 0, 3, 1, 0, 4};
    MeshAdjacency adjacency;
    // The edge from vertex 1's group to vertex 0's occurs three times.
    EXPECT_EQ(MeshBuildAdjacency(12, 7, points, 12, faces, 0.1f, &adjacency), 1);
    struct Case {
        uint32_t corner, exact, welded;
    };
    for (const Case& c :
         {Case{0, 2, 1}, Case{3, MESH_NO_NEIGHBOR, 0}, Case{6, 0, 0}, Case{9, 0, 0}}) {
        EXPECT_EQ(adjacency.exactNeighbors[c.corner], c.exact) << c.corner;
        EXPECT_EQ(adjacency.weldedNeighbors[c.corner], c.welded) << c.corner;
    }
}

TEST(MeshReduce, LimitsThatCollapseNothingReturnTheInput) {
    Grid grid = MakeGrid(6, true, 0.3f);
    std::vector<uint16_t> all(grid.vertices.size());
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = uint16_t(i);
    uint32_t triangles = uint32_t(grid.indices.size() / 3);
    EXPECT_EQ(ByCost(grid, 1e30f, all), grid.indices) << "all locked";
    EXPECT_EQ(ByCount(grid, 0, all), grid.indices) << "all locked";
    EXPECT_EQ(ByCost(grid, 0.0f), grid.indices) << "cost limit 0";
    EXPECT_EQ(ByCount(grid, triangles), grid.indices) << "target equal to the count";
    EXPECT_EQ(ByCount(grid, triangles + 1), grid.indices) << "target above the count";
    EXPECT_EQ(ByCount(grid, 1000000), grid.indices) << "target far above the count";
}

TEST(MeshReduce, AppendsAfterWhatTheResultAlreadyHolds) {
    // Dying triangles come first, last and between the survivors, at both targets.
    Grid grid = MakeGrid(10, true, 0.6f);
    MeshAdjacency adjacency = Adjacency(grid);
    for (uint32_t target : {150u, 12u}) {
        SCOPED_TRACE(target);
        std::vector<uint16_t> alone = ByCount(grid, target);
        TArray<uint16_t> out;
        for (uint16_t held : {7, 8, 9, 10})
            out.Add(held);
        MeshReduceByCount(FVF_UV, uint32_t(grid.vertices.size()), grid.vertices.data(),
                          uint32_t(grid.indices.size()), grid.indices.data(), 0, nullptr, adjacency,
                          target, 100.0f, 100.0f, &out);
        std::vector<uint16_t> want = {7, 8, 9, 10};
        want.insert(want.end(), alone.begin(), alone.end());
        EXPECT_EQ(std::vector<uint16_t>(out.begin(), out.end()), want);
    }
}

TEST(MeshReduce, FlatMeshLosesTrianglesButKeepsItsOutline) {
    Grid grid = MakeGrid(8, false);
    std::vector<uint16_t> reduced = ByCost(grid, 1.0f);
    EXPECT_EQ(reduced.size(), 6u);   // two triangles span the square
    EXPECT_NEAR(SignedArea(grid, reduced), 1.0f, 1e-4f);
    // The corners carry the outline: none of them goes.
    std::set<uint16_t> used(reduced.begin(), reduced.end());
    for (uint16_t corner : {0, 8, 72, 80})
        EXPECT_TRUE(used.count(corner)) << corner;
}

TEST(MeshReduce, ByCountStopsNearTheTargetAndNeverMovesLockedVertices) {
    Grid grid = MakeGrid(16, false, 1.0f);
    uint32_t triangles = uint32_t(grid.indices.size() / 3);   // 512
    std::vector<uint16_t> locked = {17 * 8 + 8, 17 * 4 + 3, 17 * 12 + 13};
    std::vector<uint16_t> reduced = ByCount(grid, triangles / 2, locked);
    // Collapses on the border take one triangle, not two.
    EXPECT_GE(reduced.size() / 3, triangles / 2);
    EXPECT_LE(reduced.size() / 3, triangles / 2 + triangles / 16);
    std::set<uint16_t> used(reduced.begin(), reduced.end());
    for (uint16_t vertex : locked)
        EXPECT_TRUE(used.count(vertex)) << vertex;
    EXPECT_NEAR(SignedArea(grid, reduced), 1.0f, 1e-3f);
}

TEST(MeshReduce, WeldedCopiesOfASeamCollapseTogether) {
    Grid grid = MakeGrid(12, true, 0.5f);
    for (uint32_t target : {200u, 100u, 40u}) {
        SCOPED_TRACE(target);
        std::vector<uint16_t> reduced = ByCount(grid, target);
        EXPECT_LT(reduced.size() / 3, grid.indices.size() / 3);
        // The positions on the seam that either side still uses must be the same: a copy left
        // behind would open a crack.
        std::set<std::pair<float, float>> leftSeam, rightSeam;
        for (uint16_t index : reduced) {
            const UvVertex& vertex = grid.vertices[index];
            if (vertex.x != 0.5f)
                continue;
            (grid.rightCopy[index] ? rightSeam : leftSeam).insert({vertex.x, vertex.y});
        }
        EXPECT_EQ(leftSeam, rightSeam);
        EXPECT_NEAR(SignedArea(grid, reduced), 1.0f, 1e-3f);
    }
}

TEST(MeshReduce, ArbitraryTriangleSoupsReduceToValidTriangles) {
    // Downloaded meshes reach the reducer: repeated and folded triangles, corners used twice,
    // coincident vertices with other texture coordinates, locks among them.
    std::mt19937 random(11);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        uint32_t vertexCount = 3 + random() % 40;
        Grid soup;
        for (uint32_t v = 0; v < vertexCount; ++v) {
            soup.vertices.push_back({float(random() % 4), float(random() % 4), float(random() % 3),
                                     float(random() % 5) / 4.0f, float(random() % 5) / 4.0f});
        }
        uint32_t triangles = 1 + random() % 60;
        for (uint32_t k = 0; k < 3 * triangles; ++k)
            soup.indices.push_back(uint16_t(random() % vertexCount));
        std::vector<uint16_t> locked;
        for (uint32_t k = random() % 4; k; --k)
            locked.push_back(uint16_t(random() % vertexCount));
        for (const std::vector<uint16_t>& reduced :
             {ByCost(soup, 1e30f, locked), ByCount(soup, 0, locked),
              ByCount(soup, triangles / 2)}) {
            ASSERT_EQ(reduced.size() % 3, 0u);
            ASSERT_LE(reduced.size(), soup.indices.size());
            for (uint16_t index : reduced)
                ASSERT_LT(index, vertexCount);
        }
    }
}

TEST(MeshReduce, ReductionsInTurnMatchEachReducedAlone) {
    // The thread keeps its working memory between calls: a larger mesh leaves longer arrays, a
    // locked one lock marks, a textured one texture quadrics. None of it may reach the next call.
    Grid big = MakeGrid(16, true, 1.0f), small = MakeGrid(6, false, 0.3f);
    std::vector<uint16_t> allSmall(small.vertices.size());
    for (size_t i = 0; i < allSmall.size(); ++i)
        allSmall[i] = uint16_t(i);
    std::vector<std::function<std::vector<uint16_t>()>> runs = {
        [&] { return ByCount(big, 100); },
        [&] { return ByCount(small, 20); },
        [&] { return ByCost(small, 1e30f, allSmall); },
        [&] {
            return ByCost(big, 0.05f, {3, 40});
        },
        [&] { return ByCount(small, 10); },
    };
    std::vector<std::vector<uint16_t>> alone;
    for (auto& run : runs) {
        MeshReduceReleaseWork();
        alone.push_back(run());
    }
    for (int round = 0; round < 2; ++round) {
        for (size_t k = 0; k < runs.size(); ++k)
            EXPECT_EQ(runs[k](), alone[k]) << "round " << round << ", run " << k;
    }
    // A mesh reduced on another thread, whose memory goes with it, gives the same again.
    std::vector<uint16_t> elsewhere;
    std::thread([&] { elsewhere = runs[0](); }).join();
    EXPECT_EQ(elsewhere, alone[0]);
}
