// The first world frame after Play, compared with a golden PNG beside this file (QV_UPDATE_GOLDEN=1
// rewrites it): the realm's map behind the player's character, with the wanderer in view.
#include "engine/map/Map.h"
#include "engine/map/MapInt.h"
#include "engine/map/terrain/TrnInt.h"
#include "tests/shots/ShotClient.h"
#include "tools/realm/RealmCharacter.h"

namespace {

// Where the character stands for the picture: west of the plateau's south-western corner, the
// wanderer ahead on the right, the lower ground and the sea's horizon beyond.
constexpr float WORLD_START_X = 600, WORLD_START_Y = 2100, WORLD_START_FACING = -0.54f;
// The realm's agent world runs on its own clock, in real time: stopped at its start, its clock
// messages never come and the wanderer stands on its first waypoint, however long the entry takes.
constexpr uint64_t WORLD_CLOCK_MS = 1000;

// The map is ready once it is open and its ground has streamed in around the camera.
bool MapReady() {
    const Map* map = MapIsCreated() ? MapGetCurrent() : nullptr;
    const Terrain* terrain = map ? map->terrain : nullptr;
    return terrain && !terrain->tasks.m_taskCount && !terrain->update.m_installList.Count();
}

TEST_F(ShotTest, World) {
    Client().Accounts().Character().SetClock([] { return WORLD_CLOCK_MS; });
    Client().Accounts().Character().Place(WORLD_START_X, WORLD_START_Y, WORLD_START_FACING);
    ASSERT_NO_FATAL_FAILURE(EnterWorld());
    s_seen.ready = MapReady;
    Client().Settle();
    s_seen.ready = nullptr;
    EXPECT_TRUE(s_seen.isReady) << "the map's ground was still streaming in";
    ExpectGolden("world", Client().Screen(),
                 "UI state " + std::to_string(UI_STATE_GAME) + " at frame " +
                     std::to_string(Client().Frame()));
}

}   // namespace
