// The Collision chunk: its outlines and what the path build receives of them.
#include <gtest/gtest.h>

#include <vector>

#include "base/rtl/Bytes.h"
#include "engine/map/collision/Collision.h"
#include "engine/map/path/Path.h"
#include "engine/map/tests/MapChunkDamage.h"
#include "tools/map/MapChunkWriter.h"

namespace {

using Outlines = std::vector<std::vector<MapWriterCollisionPoint>>;

TArray<uint8_t> Body(const Outlines& outlines) {
    TArray<uint8_t> body;
    MapWriterCollisionBody(outlines, &body);
    return body;
}

struct CBuilt {
    TArray<PathCollisionPoint> points;
    TArray<Vector2> pairs;
};

CBuilt BuildCollision(const TArray<uint8_t>& body) {
    CBuilt built;
    Collision* collision = CollisionParse(body.Count(), body.Ptr(), 1);
    EXPECT_NE(collision, nullptr);
    if (!collision)
        return built;
    CollisionAddToPathBuilder(collision, &built.points, &built.pairs);
    CollisionDestroy(collision);
    return built;
}

using XyPair = std::pair<float, float>;
std::vector<XyPair> Pairs(const CBuilt& built) {
    std::vector<XyPair> pairs;
    for (const Vector2& point : built.pairs)
        pairs.emplace_back(point.x, point.y);
    return pairs;
}

// Two outlines share one point array: the second starts where the first ends, and only the last
// vertex of each ends its outline.
TEST(Collision, OutlinesFollowOneAnotherInTheSharedPoints) {
    const CBuilt built =
        BuildCollision(Body({{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}},
                             {{-100, 5, 0}, {-90, 5, 0}, {-90, 15, 0}, {-100, 15, 0}}}));
    ASSERT_EQ(built.points.Count(), 7u);
    for (uint32_t i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(built.points[i].flags, i == 2 || i == 6 ? PATH_POINT_BREAK : 0u);
        EXPECT_EQ(built.points[i].map, 0u);
        EXPECT_EQ(built.points[i].z, 0.0f);
    }
    EXPECT_EQ(built.points[3].x, -100.0f);   // the second outline's first point
    EXPECT_EQ(built.points[3].y, 5.0f);
    EXPECT_EQ(built.pairs.Count(), 0u);
}

// Bit 0 opens the edge's first side, bit 1 its second; each flagged point takes the next id,
// from 0x8000 again on every call, and pairs with the point after it.
TEST(Collision, FlaggedPointsStartPortalsWithTheirIds) {
    const TArray<uint8_t> body =
        Body({{{0, 0, 0}, {10, 0, 2}, {10, 10, 0}, {0, 10, 1}, {-5, 10, 0}}});
    for (int call = 0; call < 2; ++call) {
        const CBuilt built = BuildCollision(body);
        ASSERT_EQ(built.points.Count(), 5u);
        EXPECT_EQ(built.points[1].flags, 0x14u);
        EXPECT_EQ(built.points[1].pairingId, 0x8000u);
        EXPECT_EQ(built.points[3].flags, 0x0cu);
        EXPECT_EQ(built.points[3].pairingId, 0x8001u);
        EXPECT_EQ(built.points[2].pairingId, 0u);
        EXPECT_EQ(Pairs(built), (std::vector<XyPair>{{10, 0}, {10, 10}, {0, 10}, {-5, 10}}));
    }
}

// The edge of a flagged last point closes its outline: it pairs with the outline's own first
// point, never with the next outline's, and the pair list stays whole for the path build.
TEST(Collision, AFlaggedLastPointPairsWithItsOutlinesFirst) {
    const CBuilt built = BuildCollision(
        Body({{{0, 0, 0}, {10, 0, 0}, {10, 10, 1}}, {{50, 50, 0}, {60, 50, 0}, {60, 60, 2}}}));
    ASSERT_EQ(built.points.Count(), 6u);
    EXPECT_EQ(built.points[2].flags, 0x0cu | PATH_POINT_BREAK);
    EXPECT_EQ(built.points[5].flags, 0x14u | PATH_POINT_BREAK);
    EXPECT_EQ(Pairs(built), (std::vector<XyPair>{{10, 10}, {0, 0}, {60, 60}, {50, 50}}));
}

// A damaged body is refused at bloat time and never read at load time.
TEST(Collision, DamagedBodiesAreRefusedOnlyWhenRead) {
    const TArray<uint8_t> good = Body({{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}, {{1, 1, 0}}});
    const MapChunkDamage cases[] = {
        {"a short header", 8, -1},
        {"a wrong signature", 0, 0x51},
        {"version 1", 4, 1},
        {"a total smaller than the outlines' points", 7, 3},
        {"an outline count past the body", 5, 3},
        {"a point cut short", good.Count() - 1, -1},
    };
    for (const MapChunkDamage& c : cases) {
        SCOPED_TRACE(c.what);
        const TArray<uint8_t> body = MapChunkDamaged(good, c);
        EXPECT_EQ(CollisionParse(body.Count(), body.Ptr(), 1), nullptr);
        Collision* unread = CollisionParse(body.Count(), body.Ptr(), 0);
        ASSERT_NE(unread, nullptr);
        TArray<PathCollisionPoint> points;
        TArray<Vector2> pairs;
        CollisionAddToPathBuilder(unread, &points, &pairs);
        EXPECT_EQ(points.Count(), 0u);
        CollisionDestroy(unread);
    }
    Collision* empty = CollisionParse(9, Body({}).Ptr(), 1);
    ASSERT_NE(empty, nullptr);
    CollisionDestroy(empty);
    TArray<PathCollisionPoint> points;
    TArray<Vector2> pairs;
    CollisionAddToPathBuilder(nullptr, &points, &pairs);
    EXPECT_EQ(points.Count(), 0u);
}

}   // namespace
