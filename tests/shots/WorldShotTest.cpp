// The first world frame after Play, compared with golden PNGs beside this file (QV_UPDATE_GOLDEN=1
// rewrites them): the realm's map behind the player's character, with the wanderer in view; and
// the start point with the lantern moss lying there.
#include <cmath>
#include <functional>

#include "engine/map/Map.h"
#include "engine/map/MapInt.h"
#include "engine/map/terrain/TrnInt.h"
#include "tests/shots/ShotClient.h"
#include "tests/shots/ShotWorld.h"
#include "tools/realm/RealmCharacter.h"
#include "tools/realm/RealmItems.h"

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

// The character placed as it enters (after another case, it enters again), the picture taken once
// the ground has streamed in, compared with the golden.
void ExpectWorldFrom(CShotClient& client, float x, float y, float facing, const char* golden,
                     const std::function<void()>& enter) {
    if (client.State() == UI_STATE_GAME) {
        ASSERT_NO_FATAL_FAILURE(LeaveWorld(client));
    }
    client.Accounts().Character().SetClock([] { return WORLD_CLOCK_MS; });
    client.Accounts().Character().Place(x, y, facing);
    ASSERT_NO_FATAL_FAILURE(enter());
    s_seen.ready = MapReady;
    client.Settle();
    s_seen.ready = nullptr;
    EXPECT_TRUE(s_seen.isReady) << "the map's ground was still streaming in";
    ExpectGolden(golden, client.Screen(),
                 "UI state " + std::to_string(UI_STATE_GAME) + " at frame " +
                     std::to_string(client.Frame()));
}

TEST_F(ShotTest, World) {
    ExpectWorldFrom(Client(), WORLD_START_X, WORLD_START_Y, WORLD_START_FACING, "world",
                    [this] { EnterWorld(); });
}

// By the start point, where a character first enters: the lantern moss lies on its ground marker
// a little ahead on the left under its composed name ("25 of the Deep Glowing Lantern Moss"), the
// henchman beside it; the character wears what the realm equipped, the sword in its hand. It stands
// back from the moss, turned a little off it, so that its body hides nothing.
constexpr float MOSS_BACK = 240;
constexpr float MOSS_TURN = -0.45f;

TEST_F(ShotTest, WorldMoss) {
    const float towards = std::atan2(REALM_ITEMS_MOSS_Y - REALM_CHAR_START_Y,
                                     REALM_ITEMS_MOSS_X - REALM_CHAR_START_X);
    ExpectWorldFrom(Client(), REALM_ITEMS_MOSS_X - MOSS_BACK * std::cos(towards),
                    REALM_ITEMS_MOSS_Y - MOSS_BACK * std::sin(towards), towards + MOSS_TURN,
                    "world-moss", [this] { EnterWorld(); });
}

}   // namespace
