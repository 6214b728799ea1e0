// The world map's helpers: how a map is shown and locked, the travel ports, the controlling
// faction, world points in map pixels, where a map's sign stands, the explored test (also on
// bitmaps the client should not have sent) and the tile grid's steps.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "engine/map/tests/support/MapFake.h"
#include "qv/char/cli/tests/support/CharCliFake.h"
#include "qv/const/Const.h"
#include "qv/guild/cli/tests/support/GuildCliFake.h"
#include "qv/mission/tests/support/MissionCliFake.h"
#include "qv/ui/game/map/MapHelpers.h"

namespace {

// The first map of the table that the test wants, or MISSIONS.
uint32_t FindMap(const std::function<bool(const ConstMissionClientData&)>& wanted) {
    for (uint32_t map = 0; map < MISSIONS; ++map) {
        const ConstMissionClientData& row = *ConstMissionGetClientData(map);
        if (!(row.flags & CONST_MISSION_FLAG_SUCCESSOR) && wanted(row))
            return map;
    }
    return MISSIONS;
}

class MapHelpersTest : public testing::Test {
protected:
    void Unlock(uint32_t map) {
        if (m_char.mapBits.size() <= map / 32)
            m_char.mapBits.resize(map / 32 + 1);
        m_char.mapBits[map / 32] |= 1u << (map % 32);
    }

    CCharCliFake m_char;
    CMissionCliFake m_mission;
    CGuildCliFake m_guild;
    CMapFake m_map;
};

TEST_F(MapHelpersTest, StateFlagsFollowTheTypeTheLockAndTheActiveQuest) {
    const auto placed = [](const ConstMissionClientData& row) {
        return (row.position.x || row.position.y) && !(row.flags & 0x20) && !(row.flags & 0x10000);
    };
    const uint32_t nothing =
        FindMap([&](const auto& row) { return row.type == 14 && placed(row); });
    const uint32_t named = FindMap([&](const auto& row) { return row.type == 2 && placed(row); });
    const uint32_t plain = FindMap([&](const auto& row) {
        return row.type != 2 && row.type != 14 && row.type != 17 && row.type != 18 && placed(row);
    });
    ASSERT_NE(nothing, MISSIONS);
    ASSERT_NE(named, MISSIONS);
    ASSERT_NE(plain, MISSIONS);
    for (uint32_t map : {nothing, named, plain})
        Unlock(map);
    uint32_t locked = 1;
    EXPECT_EQ(MapGetStateFlags(nothing, &locked), 0u);
    EXPECT_EQ(locked, 0u);
    EXPECT_EQ(MapGetStateFlags(named, &locked), uint32_t(MAP_STATE_NAME));
    EXPECT_EQ(MapGetStateFlags(plain, &locked), 7u);

    // Locked, it loses travel and tag; as the active quest's map it keeps its name.
    m_char.mapBits.assign(m_char.mapBits.size(), 0);
    EXPECT_EQ(MapGetStateFlags(plain, &locked), 0u);
    EXPECT_EQ(locked, 1u);
    m_char.activeQuest = 5;
    m_char.activeQuestMap = plain;
    EXPECT_EQ(MapGetStateFlags(plain, &locked), uint32_t(MAP_STATE_NAME));
}

TEST_F(MapHelpersTest, StateFlagsJudgeAMapByTheSuccessorItStandsFor) {
    uint32_t stand = MISSIONS;
    for (uint32_t map = 0; map < MISSIONS && stand == MISSIONS; ++map) {
        if (ConstMissionGetClientData(map)->flags & CONST_MISSION_FLAG_SUCCESSOR)
            stand = map;
    }
    if (stand == MISSIONS)
        GTEST_SKIP() << "no map of the table stands for a successor";
    const uint32_t successor = ConstMissionGetClientData(stand)->successor;
    uint32_t locked = 0;
    const uint32_t before = MapGetStateFlags(stand, &locked);
    EXPECT_EQ(before, MapGetStateFlags(successor, &locked));
    Unlock(successor);
    EXPECT_EQ(MapGetStateFlags(stand, &locked), MapGetStateFlags(successor, &locked));
}

TEST_F(MapHelpersTest, PortsNeedChapterAccessAndAnUnlockAndNoneForAnObserver) {
    const uint32_t port0 = ConstMissionGetChapterData(0)->mapIds[0];
    const uint32_t port1 = ConstMissionGetChapterData(1)->mapIds[0];
    ASSERT_NE(port0, MISSIONS);
    ASSERT_NE(port1, MISSIONS);
    Unlock(port0);
    TArray<uint32_t> ports;
    ports.Add(99);
    // Without access to any chapter the list stays empty, chapter 0's port unlocked or not.
    MapGetPortList(0, &ports);
    EXPECT_EQ(ports.Count(), 0u);
    m_mission.chapterAccess = 0x2;
    MapGetPortList(0, &ports);
    EXPECT_EQ(ports.Count(), 0u);   // chapter 1's port is not unlocked
    Unlock(port1);
    MapGetPortList(0, &ports);
    ASSERT_EQ(ports.Count(), 2u);
    EXPECT_EQ(ports[0], port1);
    EXPECT_EQ(ports[1], port0);
    m_mission.observer = true;
    MapGetPortList(0, &ports);
    EXPECT_EQ(ports.Count(), 0u);
}

TEST_F(MapHelpersTest, FactionsHoldOnlyTheirWorldAndColoursFollowThem) {
    const uint32_t elsewhere = FindMap([](const auto& row) { return row.world != 2; });
    ASSERT_NE(elsewhere, MISSIONS);
    EXPECT_EQ(MapGetControllingFaction(elsewhere), MAP_FACTION_NONE);
    const uint32_t held =
        FindMap([](const auto& row) { return row.world == 2 && row.value12 < 2; });
    if (held != MISSIONS) {
        EXPECT_EQ(MapGetControllingFaction(held), ConstMissionGetClientData(held)->value12);
    }
    EXPECT_EQ(MapFactionColorId(0), 1u);
    EXPECT_EQ(MapFactionColorId(1), 2u);
    EXPECT_EQ(MapFactionColorId(4), 5u);
}

TEST_F(MapHelpersTest, WorldPointsBecomeMapPixelsAndAnEmptyRectangleItsCorner) {
    m_map.rect = {-9600, -4800, 9600, 4800};
    const MapRect rect = {1000, 2000, 1200, 2100};
    const Vector2 corner = MapWorldToMapPixel(rect, {-9600, 4800});
    EXPECT_FLOAT_EQ(corner.x, 1000);
    EXPECT_FLOAT_EQ(corner.y, 2000);
    const Vector2 far = MapWorldToMapPixel(rect, {9600, -4800});   // y grows down the map
    EXPECT_FLOAT_EQ(far.x, 1200);
    EXPECT_FLOAT_EQ(far.y, 2100);
    for (const Vector2 world : {Vector2{0, 0}, Vector2{5000, -300}}) {
        const Vector2 pixel = MapWorldToMapPixel({7, 8, 7, 20}, world);
        EXPECT_FLOAT_EQ(pixel.x, 7);
        EXPECT_FLOAT_EQ(pixel.y, 8);
    }
}

TEST_F(MapHelpersTest, ASignStandsAboveItsPointOnlyOnTheCurrentWorld) {
    const uint32_t map = FindMap([](const auto& row) { return row.position.x && row.position.y; });
    ASSERT_NE(map, MISSIONS);
    const ConstMissionClientData& row = *ConstMissionGetClientData(map);
    const MapRect current = {0, 0, 100, 100};
    m_mission.mapWorld = row.world;
    const Vector2 sign = MapGetMissionLocation(current, map);
    EXPECT_FLOAT_EQ(sign.x, float(row.position.x));
    EXPECT_FLOAT_EQ(sign.y, float(row.position.y) - 35);
    m_mission.mapWorld = row.world + 1;
    EXPECT_TRUE(std::isinf(MapGetMissionLocation(current, map).x));
    m_mission.mapWorld = row.world;
    EXPECT_TRUE(std::isinf(MapGetMissionLocation({0, 0, 0, 0}, map).x));
    EXPECT_TRUE(std::isinf(MapGetMissionLocation(current, MISSIONS).x));
}

TEST_F(MapHelpersTest, ExploredCellsAreReadAndAnythingOutsideOrOddIsUnexplored) {
    // Nothing known: everything counts as explored.
    EXPECT_EQ(MapIsExplored({10, 10}), 1u);
    // 64 x 2 cells: two words a row; cell (33, 1) is bit 1 of word 3.
    m_char.exploredDims[0] = 64;
    m_char.exploredDims[1] = 2;
    m_char.exploredBits = {0, 0, 0, 0x2};
    EXPECT_EQ(MapIsExplored({33 * 32 + 5, 32 + 31}), 1u);
    EXPECT_EQ(MapIsExplored({32 * 32, 32}), 0u);
    // Outside the bitmap, before it or no point at all: unexplored, never a crash.
    const float nan = std::nanf("");
    for (const Vector2 point : {Vector2{64 * 32, 0}, Vector2{0, 2 * 32}, Vector2{-1, 40},
                                Vector2{nan, 0}, Vector2{1e30f, 1e30f}}) {
        SCOPED_TRACE(testing::Message() << point.x << "," << point.y);
        EXPECT_EQ(MapIsExplored(point), 0u);
    }
    // A bitmap whose rows are no whole words does not match the client's layout: not read.
    m_char.exploredDims[0] = 40;
    m_char.exploredBits = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    EXPECT_EQ(MapIsExplored({5, 5}), 0u);
    // Bits the server did not send are unexplored.
    m_char.exploredDims[0] = 64;
    m_char.exploredBits = {0xFFFFFFFF};
    EXPECT_EQ(MapIsExplored({5, 5}), 1u);
    EXPECT_EQ(MapIsExplored({5, 40}), 0u);
}

TEST_F(MapHelpersTest, TrailAndLocalImageFollowTheMapFlags) {
    EXPECT_EQ(MapTrailEnabled(1, 0), 1u);
    EXPECT_EQ(MapTrailEnabled(0, 0), 0u);
    EXPECT_EQ(MapTrailEnabled(1, 0x40000), 0u);
    m_mission.observer = true;
    EXPECT_EQ(MapUsesLocalImage(), 1u);
    m_mission.observer = false;
    const uint32_t local = FindMap([](const auto& row) { return row.textId != 0; });
    ASSERT_NE(local, MISSIONS);
    m_mission.mapId = local;
    m_mission.map = 1;
    m_mission.mapFlags = 0x40000;
    EXPECT_EQ(MapUsesLocalImage(), 1u);
    m_mission.mapFlags = 0;
    EXPECT_EQ(MapUsesLocalImage(), 0u);
}

TEST(MapTileGrid, InsetTilesOverlapByATexel) {
    const RectF rect = {0, 0, 1024, 512};
    // Two tiles of 512 texels over 1024 units: inset, they step 511 and cover 1022.
    const RectF second = MapTileGridRect(rect, {2, 1}, {512, 512}, true, 1);
    EXPECT_FLOAT_EQ(second.x0, 511);
    EXPECT_FLOAT_EQ(second.x1, 1022);
    EXPECT_FLOAT_EQ(second.y1, 512);
    EXPECT_FLOAT_EQ(second.y0, 1);
    const RectF plain = MapTileGridRect(rect, {2, 1}, {512, 512}, false, 1);
    EXPECT_FLOAT_EQ(plain.x0, 512);
    EXPECT_FLOAT_EQ(plain.x1, 1024);
    // Rows run down from the top.
    const RectF below = MapTileGridRect(rect, {2, 2}, {256, 256}, false, 2);
    EXPECT_FLOAT_EQ(below.x0, 0);
    EXPECT_FLOAT_EQ(below.y1, 0);
}

}   // namespace
