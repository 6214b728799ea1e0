// The faction frontier: the band between two factions' control points lies on their bisector
// and shows only where the other faction is strong; far apart or alone they draw nothing; an
// enclosed territory is one closed loop; long lines split into geosets that 16-bit indices reach;
// an extent of no number draws nothing; unchanged control points leave the lines as built; other
// worlds have no lines.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/map/tests/support/MapFake.h"
#include "qv/char/cli/tests/support/CharCliFake.h"
#include "qv/guild/cli/tests/support/GuildCliFake.h"
#include "qv/mission/tests/support/MissionCliFake.h"
#include "qv/ui/controls/tests/UiCtlTestFixture.h"
#include "qv/ui/game/map/MapFrontier.h"
#include "qv/ui/game/map/MapFrontierInt.h"

namespace {

// The field as the frontier sets it up.
FrontierField Field() {
    FrontierField field;
    FrontierSetFalloff(&field, 20, 500, 1000, 0);
    field.gridSpacing = 25;
    field.alphaLow = 0.17f;
    field.alphaHigh = 0.18f;
    return field;
}

float Distance(const FrontierVertex& vertex, const Vector2& point) {
    return std::hypot(vertex.x - point.x, vertex.y - point.y);
}

TEST(MapFrontierField, TwoFactionsGiveABandOnTheirBisectorWhereTheOtherIsStrong) {
    FrontierField field = Field();
    const Vector2 own = {0, 0}, other = {120, 90};   // 150 apart
    FrontierSetControlPoint(&field, 1, 0, own);
    FrontierSetControlPoint(&field, 2, 1, other);
    const std::vector<FrontierGeometry> line = FrontierBuildLine(&field, 0, 0.5f);
    ASSERT_EQ(line.size(), 1u);
    uint32_t opaque = 0;
    for (size_t i = 0; i + 1 < line[0].vertices.size(); i += 2) {
        const FrontierVertex& outer = line[0].vertices[i];
        const FrontierVertex& point = line[0].vertices[i + 1];
        ASSERT_EQ(point.v, 0);
        ASSERT_EQ(outer.v, 1);
        // On the bisector, the band's outer edge 32 pixels towards the faction's own point.
        EXPECT_NEAR(Distance(point, own), Distance(point, other), 2.0f);
        EXPECT_NEAR(Distance(point, {outer.x, outer.y}), 32, 0.5f);
        EXPECT_LT(Distance(outer, own), Distance(point, own));
        const uint32_t alpha = point.color >> 24;
        const float reach = Distance(point, other);
        if (reach < 90.5f) {
            EXPECT_EQ(alpha, 255u) << reach;
        }
        if (reach > 98.0f) {
            EXPECT_EQ(alpha, 0u) << reach;
        }
        opaque += alpha == 255;
    }
    EXPECT_GE(opaque, 2u);
    // The same two points far apart meet where neither is strong: nothing shows.
    FrontierSetControlPoint(&field, 2, 1, {800, 0});
    EXPECT_TRUE(FrontierBuildLine(&field, 0, 0.5f).empty());
    // Alone, a faction has no frontier.
    field.controlPoints.erase(2);
    EXPECT_TRUE(FrontierBuildLine(&field, 0, 0.5f).empty());
}

TEST(MapFrontierField, AnEnclosedTerritoryIsOneClosedLoop) {
    FrontierField field = Field();
    FrontierSetControlPoint(&field, 1, 1, {3, 7});
    uint32_t map = 2;
    for (const Vector2 around :
         {Vector2{153, 7}, Vector2{-147, 7}, Vector2{3, 157}, Vector2{3, -143}})
        FrontierSetControlPoint(&field, map++, 0, around);
    const std::vector<FrontierGeometry> line = FrontierBuildLine(&field, 1, 0.5f);
    ASSERT_EQ(line.size(), 1u);
    const std::vector<FrontierVertex>& vertices = line[0].vertices;
    ASSERT_GE(vertices.size(), 8u);
    // One strip all round: its last point is its first, every quad shares an edge with the next.
    EXPECT_EQ(line[0].indices.size(), (vertices.size() / 2 - 1) * 6);
    EXPECT_FLOAT_EQ(vertices[1].x, vertices.back().x);
    EXPECT_FLOAT_EQ(vertices[1].y, vertices.back().y);
}

TEST(MapFrontierField, LongLinesSplitIntoGeosetsThatTheirIndicesReach) {
    FrontierField field = Field();
    FrontierSetControlPoint(&field, 1, 0, {0, 0});
    FrontierSetControlPoint(&field, 2, 1, {120, 90});
    const std::vector<FrontierGeometry> whole = FrontierBuildLine(&field, 0, 0.5f);
    const std::vector<FrontierGeometry> parts = FrontierBuildLine(&field, 0, 0.5f, 8);
    ASSERT_EQ(whole.size(), 1u);
    ASSERT_GT(parts.size(), 1u);
    size_t quads = 0;
    for (const FrontierGeometry& part : parts) {
        EXPECT_LE(part.vertices.size(), 8u);
        for (uint16_t index : part.indices)
            EXPECT_LT(index, part.vertices.size());
        quads += part.indices.size() / 6;
    }
    EXPECT_EQ(quads, whole[0].indices.size() / 6);
}

TEST(MapFrontierField, AnExtentOfNoNumberDrawsNothing) {
    FrontierField field = Field();
    const float inf = std::numeric_limits<float>::infinity();
    FrontierSetControlPoint(&field, 1, 0, {0, 0});
    FrontierSetControlPoint(&field, 2, 1, {inf, 90});
    FrontierRaster raster;
    EXPECT_FALSE(CalculateRasterBounds(&field, &raster));
    EXPECT_EQ(raster.columns, 0u);
    EXPECT_TRUE(FrontierBuildLine(&field, 0, 0.5f).empty());
}

TEST(MapFrontierField, OnlyAChangeOfAControlPointMakesTheLinesDirty) {
    FrontierField field = Field();
    field.factions[0].dirty = 0;
    FrontierSetControlPoint(&field, 1, 0, {10, 20});
    EXPECT_EQ(field.factions[0].dirty, 1u);
    field.factions[0].dirty = 0;
    FrontierSetControlPoint(&field, 1, 0, {10.0005f, 20});
    FrontierSetFalloff(&field, 20, 500, 1000, 0);
    EXPECT_EQ(field.factions[0].dirty, 0u);
    FrontierSetControlPoint(&field, 1, 1, {10, 20});
    EXPECT_EQ(field.factions[0].dirty, 1u);
}

class MapFrontierTest : public UiCtlTest {
protected:
    CCharCliFake m_char;
    CMissionCliFake m_mission;
    CGuildCliFake m_guild;
    CMapFake m_map;
};

TEST_F(MapFrontierTest, TheFactionsWorldBuildsOnceAndOtherWorldsNothing) {
    MapFrontier frontier = {};
    MapFrontierCreate(&frontier, 2);
    TArray<HGrModel> models;
    MapFrontierBuildModels(&frontier, &models);
    for (HGrModel model : models)
        HandleRelease(model);
    for (const auto& [number, faction] : frontier.field->factions)
        EXPECT_EQ(faction.dirty, 0u) << number;
    // Reading the same maps again changes nothing.
    MapFrontierRefresh(&frontier);
    for (const auto& [number, faction] : frontier.field->factions)
        EXPECT_EQ(faction.dirty, 0u) << number;
    MapFrontierDestroy(&frontier);

    for (uint32_t world : {0u, 1u, 6u, 8u}) {
        MapFrontierCreate(&frontier, world);
        TArray<HGrModel> none;
        MapFrontierBuildModels(&frontier, &none);
        EXPECT_EQ(none.Count(), 0u) << world;
        MapFrontierDestroy(&frontier);
    }
}

}   // namespace
