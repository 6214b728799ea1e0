// The realm's path maps of its generated ground, and the wanderer's loop found on them.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tools/realm/RealmAgents.h"
#include "tools/realm/RealmCharacter.h"
#include "tools/realm/RealmPath.h"

namespace {

// Whether the straight line between two points stays on walkable ground, looked at every few
// units (the plateau's cliffs are a cell of 96 units wide).
bool StraightIsWalkable(const RealmAgentPoint& from, const RealmAgentPoint& to) {
    const float length = std::hypot(to.x - from.x, to.y - from.y);
    const uint32_t steps = uint32_t(length / 8) + 1;
    for (uint32_t i = 0; i <= steps; ++i) {
        const float t = float(i) / float(steps);
        if (!RealmPathIsWalkable(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t))
            return false;
    }
    return true;
}

}   // namespace

// The ground as the client builds it: the start, the plateau's top and the ground below it are
// walkable, its one-cell cliffs are not, and the top is reached only up the ramp north of it.
TEST(RealmPath, TheGeneratedGroundHasItsPlateau) {
    ASSERT_TRUE(RealmPathReady());
    const struct {
        float x, y;
        bool walkable;
    } points[] = {
        {REALM_CHAR_START_X, REALM_CHAR_START_Y, true},
        {2300, 1700, true},    // on the plateau
        {1300, 1700, true},    // west of it
        {1488, 1700, false},   // its western cliff
        {2300, 1200, false},   // its southern cliff
        {2000, 2352, false},   // its northern cliff, beside the ramp
        {NAN, 0, false},
    };
    for (const auto& point : points)
        EXPECT_EQ(RealmPathIsWalkable(point.x, point.y), point.walkable)
            << point.x << ", " << point.y;
    const std::vector<RealmAgentPoint> up = RealmPathFind({1300, 1700}, {2300, 1700});
    ASSERT_GT(up.size(), 1u);
    float northmost = -INFINITY;
    for (const RealmAgentPoint& point : up)
        northmost = std::max(northmost, point.y);
    EXPECT_GT(northmost, 2400.0f);
}

// Every waypoint stands on walkable ground, and each walk of the loop is the path code's: it ends
// on the next waypoint and none of its stretches leaves the walkable ground, though the straight
// line between some waypoints crosses the plateau's cliffs.
TEST(RealmPath, WandererWalksFoundPathsOnWalkableGround) {
    const std::vector<RealmAgentPoint>& loop = RealmWandererWaypoints();
    const std::vector<std::vector<RealmAgentPoint>>& walks = RealmWandererWalks();
    ASSERT_EQ(loop.size(), 3u);
    ASSERT_EQ(walks.size(), loop.size());
    uint32_t detours = 0;
    for (size_t i = 0; i < loop.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "walk " << i);
        EXPECT_TRUE(RealmPathIsWalkable(loop[i].x, loop[i].y));
        const RealmAgentPoint& next = loop[(i + 1) % loop.size()];
        ASSERT_FALSE(walks[i].empty());
        EXPECT_EQ(walks[i].back().x, next.x);
        EXPECT_EQ(walks[i].back().y, next.y);
        RealmAgentPoint from = loop[i];
        for (const RealmAgentPoint& to : walks[i]) {
            EXPECT_TRUE(StraightIsWalkable(from, to))
                << from.x << ", " << from.y << " to " << to.x << ", " << to.y;
            from = to;
        }
        detours += !StraightIsWalkable(loop[i], next);
    }
    EXPECT_GE(detours, 2u);
}
