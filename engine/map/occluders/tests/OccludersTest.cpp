/*
 * Tests loading and querying occluders through their public functions. The tests build walls, have
 * the map writer turn them into a chunk body, load that body and compare the quads a query returns
 * with the walls put in. Quads are recognised by the rounded x and y of their centres, so walls
 * compared in one set need distinct places in that plane. Damaged bodies must load as null, an
 * occluder without four points must be left out, and the range is checked both at its edge and
 * over 300 random walls.
 */
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <utility>
#include <vector>

#include "base/rtl/Bytes.h"
#include "engine/map/occluders/Occluders.h"
#include "engine/map/tests/MapTestSupport.h"
#include "tools/map/MapSmallWriter.h"

namespace {

constexpr float RANGE = 20000;

// A square wall of side 200 standing round its centre.
MapWriterOccluder WallAt(uint32_t id, const Vector3& c) {
    // The wall lies in the plane of constant y. Its corners average to c, which is how Query finds
    // the centre again.
    return {id,
            {{c.x - 100, c.y, c.z - 100},
             {c.x + 100, c.y, c.z - 100},
             {c.x + 100, c.y, c.z + 100},
             {c.x - 100, c.y, c.z + 100}}};
}

std::vector<uint8_t> OccludersBody(const std::vector<MapWriterOccluder>& occluders) {
    TArray<uint8_t> body;
    MapWriterOccludersBody(occluders, &body);
    return {body.Ptr(), body.Ptr() + body.Count()};
}

Occluders* LoadOccluders(const std::vector<uint8_t>& body) {
    return OccludersLoad(uint32_t(body.size()), body.data(), nullptr);
}

// The centres of the quads a query gives, rounded to whole units.
std::set<std::pair<int, int>> Query(Occluders* set, const Vector3& eye, uint32_t* count) {
    // The query appends, so a fresh array makes the number of points exactly four per counted
    // quad.
    TArray<Vector3> points;
    OccludersQuery(set, eye, &points, count);
    EXPECT_EQ(points.Count(), *count * 4);
    std::set<std::pair<int, int>> centres;
    // A failed EXPECT does not stop the function: the bound keeps a remainder of fewer than four
    // points from being read.
    for (uint32_t q = 0; q + 4 <= points.Count(); q += 4) {
        float x = 0, y = 0;
        for (uint32_t k = 0; k < 4; ++k) {
            x += points[q + k].x;
            y += points[q + k].y;
        }
        // Rounding removes the float error of the sum, so centres compare exactly as set keys.
        // Quads with the same centre merge into one key.
        centres.insert({int(std::lround(x / 4)), int(std::lround(y / 4))});
    }
    return centres;
}

TEST(Occluders, DamagedChunksFailAndAnEmptyListLoads) {
    const std::vector<uint8_t> empty = OccludersBody({});
    Occluders* set = LoadOccluders(empty);
    ASSERT_NE(set, nullptr);
    // Starts at 7 so that a query which leaves the count untouched fails the check for 0.
    uint32_t count = 7;
    EXPECT_TRUE(Query(set, {0, 0, 0}, &count).empty());
    EXPECT_EQ(count, 0u);
    OccludersDestroy(set);

    // The unchanged body must load first, or the failures of its damaged copies below would prove
    // nothing.
    const std::vector<uint8_t> one = OccludersBody({WallAt(1, {0, 0, 0})});
    set = LoadOccluders(one);
    ASSERT_NE(set, nullptr) << "the unchanged body";
    OccludersDestroy(set);
    struct Case {
        const char* what;
        std::vector<uint8_t> body;
    };
    std::vector<Case> cases = {
        {"no bytes", {}},
        {"signature only", {one.begin(), one.begin() + 4}},
        {"no list record", {one.begin(), one.begin() + 8}},
        {"half a count", {one.begin(), one.begin() + 10}},
        {"header cut", {one.begin(), one.begin() + 14}},
        {"points cut", {one.begin(), one.end() - 2}},
        {"no end record", {one.begin(), one.end() - 1}},
    };
    // Each case changes one byte of a good copy; the last one overwrites the closing byte. The
    // cast to int is needed because the braces of a pair of ints refuse a narrowing from size_t.
    for (auto [offset, value] : {std::pair{0, 0x41}, {4, 2}, {8, 1}, {int(one.size()) - 1, 0}}) {
        Case c = {"a wrong byte", one};
        c.body[size_t(offset)] = uint8_t(value);
        cases.push_back(c);
    }
    // A count larger than the list.
    Case more = {"count past the list", one};
    // The list still holds one occluder, but its count now says two.
    more.body[9] = 2;
    cases.push_back(more);
    for (const Case& c : cases)
        EXPECT_EQ(LoadOccluders(c.body), nullptr) << c.what;
    OccludersDestroy(nullptr);
}

// The renderer reads four corners per occluder: others would shift every later quad.
TEST(Occluders, AnOccluderOfOtherThanFourPointsIsSkippedWithALog) {
    MapWriterOccluder triangle = WallAt(2, {1000, 0, 0});
    triangle.points.pop_back();
    MapWriterOccluder pentagon = WallAt(3, {2000, 0, 0});
    pentagon.points.push_back({2000, 0, -300});
    // Must exist before the load, whose log lines it collects.
    CTestLogLines log;
    // The odd shapes stand between two good walls, so a loader that stopped at them or lost its
    // place in the body would miss wall 4. All four are within range: only the skipping can
    // explain an absence.
    Occluders* set = LoadOccluders(
        OccludersBody({WallAt(1, {0, 0, 0}), triangle, pentagon, WallAt(4, {3000, 0, 0})}));
    ASSERT_NE(set, nullptr);
    const std::vector<std::string> lines = MapTestLines(&log);
    EXPECT_TRUE(MapTestHas(lines, "Occluder 2 has 3 points"));
    EXPECT_TRUE(MapTestHas(lines, "Occluder 3 has 5 points"));
    uint32_t count = 0;
    EXPECT_EQ(Query(set, {0, 0, 0}, &count), (std::set<std::pair<int, int>>{{0, 0}, {3000, 0}}));
    EXPECT_EQ(count, 2u);
    OccludersDestroy(set);
}

// The range test is "at most": a centre exactly 20000 away counts; the tree of the centres skips
// far branches but finds every occluder well inside the range and none outside it.
TEST(Occluders, TheQueryFindsWhatLiesWithinRange) {
    Occluders* set =
        LoadOccluders(OccludersBody({WallAt(1, {RANGE, 0, 0}), WallAt(2, {0, RANGE + 1, 0})}));
    ASSERT_NE(set, nullptr);
    uint32_t count = 0;
    EXPECT_EQ(Query(set, {0, 0, 0}, &count), (std::set<std::pair<int, int>>{{20000, 0}}));
    OccludersDestroy(set);

    std::mt19937 random(11);
    std::uniform_real_distribution<float> spread(-60000, 60000);
    std::vector<MapWriterOccluder> walls;
    std::vector<Vector3> centres;
    for (uint32_t id = 0; id < 300; ++id) {
        // Whole coordinates make the int casts below agree with the rounded keys of Query.
        centres.push_back({std::round(spread(random)), std::round(spread(random)), 0});
        walls.push_back(WallAt(id, centres.back()));
    }
    set = LoadOccluders(OccludersBody(walls));
    ASSERT_NE(set, nullptr);
    for (uint32_t k = 0; k < 40; ++k) {
        // The eye is 500 off the walls' centres in z, so the distance has to be measured in three
        // dimensions.
        const Vector3 eye = {spread(random), spread(random), -500};
        const std::set<std::pair<int, int>> found = Query(set, eye, &count);
        // Fails when a quad is returned twice, since the set keeps one key for both.
        EXPECT_EQ(found.size(), count);
        for (const Vector3& c : centres) {
            const float dx = c.x - eye.x, dy = c.y - eye.y, dz = c.z - eye.z;
            const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
            const bool got = found.count({int(c.x), int(c.y)}) != 0;
            // The branch test measures with an approximate root: leave it a margin.
            if (d < RANGE - 1000) {
                // Between 19000 and 20000 either answer passes; beyond 20000 there is no margin.
                EXPECT_TRUE(got) << k << ": " << c.x << ", " << c.y;
            } else if (d > RANGE) {
                EXPECT_FALSE(got) << k << ": " << c.x << ", " << c.y;
            }
        }
    }
    OccludersDestroy(set);
}

}   // namespace
