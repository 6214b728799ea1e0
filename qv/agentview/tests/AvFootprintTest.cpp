// Footprints: the cut along the terrain's triangles, the cells' vertex rings, and the record of
// the places the player has been.
#include <cmath>

#include "qv/agentview/tests/AvPeriphTesting.h"

namespace {
float Flat(float, float) {
    return -1.0f;
}

// A print's corners as the views lay them: an axis-aligned quad from (x0, y0) to (x1, y1).
std::array<AvPrintVertex, 4> Quad(float x0, float y0, float x1, float y1) {
    return {{{x0, y1, -1, 0, 0},
             {x1, y1, -1, 0.25f, 0},
             {x1, y0, -1, 0.25f, 0.5f},
             {x0, y0, -1, 0, 0.5f}}};
}

struct Cut {
    TArray<AvPrintVertex> vertices;
    TArray<uint16_t> indices;
    double area = 0;
    // Every triangle lies in one terrain triangle: its centroid's square and side of the
    // diagonal hold all three corners.
    bool OnTerrainTriangles() const {
        for (uint32_t t = 0; t + 2 < indices.Count(); t += 3) {
            const AvPrintVertex* v[3] = {&vertices[indices[t]], &vertices[indices[t + 1]],
                                         &vertices[indices[t + 2]]};
            const double cx = (v[0]->x + v[1]->x + v[2]->x) / 3,
                         cy = (v[0]->y + v[1]->y + v[2]->y) / 3;
            const double i = std::floor(cx / 96), j = std::floor(cy / 96);
            const double side = (cy - 96 * j) - (cx - 96 * i);
            for (const AvPrintVertex* p : v) {
                const double px = p->x - 96 * i, py = p->y - 96 * j;
                if (px < -1e-3 || px > 96 + 1e-3 || py < -1e-3 || py > 96 + 1e-3 ||
                    (py - px) * side < -1e-3)
                    return false;
            }
        }
        return true;
    }
};

Cut CutQuad(const std::array<AvPrintVertex, 4>& corners) {
    Cut cut;
    AvFootprintCut(corners.data(), Flat, 100, &cut.vertices, &cut.indices);
    for (uint32_t t = 0; t + 2 < cut.indices.Count(); t += 3) {
        const AvPrintVertex& a = cut.vertices[cut.indices[t] - 100];
        const AvPrintVertex& b = cut.vertices[cut.indices[t + 1] - 100];
        const AvPrintVertex& c = cut.vertices[cut.indices[t + 2] - 100];
        cut.area +=
            0.5 * std::fabs(double(b.x - a.x) * (c.y - a.y) - double(c.x - a.x) * (b.y - a.y));
    }
    for (uint16_t& index : cut.indices)
        index -= 100;
    return cut;
}

TEST(AvFootprintCutTest, PrintsFollowTheTerrainTriangles) {
    // Inside one square, beside its diagonal: one piece, two triangles.
    Cut beside = CutQuad(Quad(53, 16.5f, 67, 23.5f));
    EXPECT_EQ(beside.vertices.Count(), 4u);
    EXPECT_EQ(beside.indices.Count(), 6u);
    // Across the diagonal only: two pieces, no other cut.
    Cut across = CutQuad(Quad(40, 36.5f, 54, 43.5f));
    EXPECT_EQ(across.vertices.Count(), 6u);
    EXPECT_NEAR(across.area, 14.0 * 7.0, 1e-3);
    EXPECT_TRUE(across.OnTerrainTriangles());
    // Over a corner of four squares, turned: every piece on one triangle, the area kept.
    std::array<AvPrintVertex, 4> turned;
    const float c = std::cos(0.5f), s = std::sin(0.5f);
    const float corner[4][2] = {{-7, 3.5f}, {7, 3.5f}, {7, -3.5f}, {-7, -3.5f}};
    for (int k = 0; k < 4; ++k)
        turned[k] = {96 + 2 * (corner[k][0] * c - corner[k][1] * s),
                     192 + 2 * (corner[k][0] * s + corner[k][1] * c), -1, 0, 0};
    Cut crossed = CutQuad(turned);
    EXPECT_NEAR(crossed.area, 28.0 * 14.0, 1e-2);
    EXPECT_TRUE(crossed.OnTerrainTriangles());
    EXPECT_GT(crossed.indices.Count(), 12u);
    // New vertices interpolate the texture along the cut edge.
    for (const AvPrintVertex& v : across.vertices)
        EXPECT_NEAR(v.u, (v.x - 40) / 14 * 0.25f, 1e-5) << v.x;
}

class AvFootprintTest : public AvPeriphTest {
protected:
    void Step(float x, float y, uint32_t kind = 0) {
        AvFootprintAdd({x, y, 0, 0}, {x, y, 0}, {1, 0}, 1.0f, kind);
    }
    struct State {
        uint32_t vertices, indices, prints;
    };
    static State Cell(int32_t x, int32_t y) {
        State state;
        AvFootprintCellState(x, y, &state.vertices, &state.indices, &state.prints);
        return state;
    }
};

TEST_F(AvFootprintTest, StepsUnderThreeUnitsLeaveOnePrint) {
    Step(60, 20);
    Step(62, 21);   // 2.2 away
    EXPECT_EQ(Cell(0, 0).prints, 1u);
    Step(63.1f, 20);   // 3.1 from the first
    EXPECT_EQ(Cell(0, 0).prints, 2u);
    EXPECT_EQ(Cell(0, 0).vertices, 8u);
    // Not on the ground's plane, or at the map's border: none.
    AvFootprintAdd({600, 20, 1, 0}, {600, 20, 0}, {1, 0}, 1.0f, 0);
    Step(8190, 20);
    EXPECT_EQ(AvFootprintCellCount(), 1u);
}

TEST_F(AvFootprintTest, AFootprintIsKeptWholeInTheCellOfItsFoot) {
    Step(3070, 20);   // reaches 3077
    EXPECT_EQ(Cell(0, 0).prints, 1u);
    EXPECT_EQ(Cell(1, 0).prints, 0u);
    EXPECT_EQ(AvFootprintCellCount(), 1u);
}

TEST_F(AvFootprintTest, The513thVertexStartsTheRing) {
    // 4 vertices a print: 128 prints fill the 512 vertices.
    for (uint32_t n = 0; n < 128; ++n)
        Step(96.0f * float(n % 32) + 60, 96.0f * float(n / 32) + 20);
    ASSERT_EQ(Cell(0, 0).vertices, 512u);
    ASSERT_EQ(Cell(0, 0).prints, 128u);
    Step(60, 96 * 10 + 20);
    EXPECT_EQ(Cell(0, 0).vertices, 512u);
    EXPECT_EQ(Cell(0, 0).prints, 128u);   // the oldest went
    EXPECT_EQ(Cell(0, 0).indices, 128u * 6);
    Step(60, 96 * 11 + 20);
    EXPECT_EQ(Cell(0, 0).prints, 128u);
}

TEST_F(AvFootprintTest, CellsNearTheCameraAreDrawnAndTheLeastSeenGoesFirst) {
    Step(60, 20);
    Step(3072 * 5 + 60, 20);
    AvSetCamera({100, 100, -500}, {100, 101, 0});
    TArray<HGrModel> models;
    AvFootprintCollect(&models);
    EXPECT_EQ(models.Count(), 1u);
    for (HGrModel model : models)
        HandleRelease(model);
    // Cells -2..-1 by 1..2 of the map's 16,384 units: up to 256 cells in all; each new one past
    // that drops the least recently seen.
    for (int32_t n = 0; n < 255; ++n)
        Step(float(n % 5 - 2) * 3072 + 60 + float(n / 5) * 4, float(n / 5 % 5 - 2) * 3072 + 20);
    EXPECT_LE(AvFootprintCellCount(), 256u);
}

TEST_F(AvFootprintTest, VisitedPointsAreKeptAboutEvery1152Units) {
    const AvMapGrid* grid = AvGetMapGrid();
    ASSERT_EQ(grid->width, 15u);   // 16,384 / 1152 + 1
    auto marked = [&] {
        uint32_t count = 0;
        for (uint16_t cell : grid->cells)
            count += cell != 0;
        return count;
    };
    for (float x = -8000; x < 8000; x += 100)
        AvMarkVisited(x, 10);
    // A point once a square is unmarked and the last point lies 1152 units behind: the first at
    // -8000, then every 1200 units along the line.
    std::vector<float> xs;
    for (uint32_t column = 0; column < grid->width; ++column)
        if (const uint16_t cell = grid->cells[7 * grid->width + column])
            xs.push_back(-8192 + (float(column) + float(cell & 63) / 63) * 1152);
    ASSERT_EQ(xs.size(), 14u);
    EXPECT_NEAR(xs[0], -8000, 1152 / 63.0f);
    for (size_t i = 1; i < xs.size(); ++i)
        EXPECT_NEAR(xs[i] - xs[i - 1], 1200, 2 * 1152 / 63.0f);
    const uint16_t first = grid->cells[7 * grid->width + 0];
    EXPECT_EQ(first & 0x8000, 0x8000);
    // A marked square keeps its first point; the map's maximum edge is outside.
    const uint32_t before = marked();
    AvMarkVisited(-8192 + 1100, 10);
    AvMarkVisited(8192, 10);
    AvMarkVisited(10, 8192);
    EXPECT_EQ(marked(), before);
    EXPECT_EQ(grid->cells[7 * grid->width + 0], first);
}
}   // namespace
