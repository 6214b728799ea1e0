// Into the world: Play on character select enters the realm's map as a player would, through the
// loading screen, the map's files fetched from the realm, and the character the realm hands over.
#include <cmath>

#include "engine/agent/Agent.h"
#include "engine/map/Map.h"
#include "net/msg/MsgConn.h"
#include "qv/net/cli/GcGame.h"
#include "qv/char/cli/CharCli.h"
#include "tests/shots/ShotWorld.h"
#include "tools/realm/RealmCharacter.h"
#include "tools/realm/RealmEntry.h"
#include "tools/realm/RealmPath.h"

namespace {

// How near a walk ends to its target.
constexpr float WORLD_REACH = 10;
constexpr uint32_t CMD_GO_TO_ID = 60;

TEST_F(ShotTest, PlayEntersTheRealmsMapThroughTheLoadingScreen) {
    ASSERT_NO_FATAL_FAILURE(ReachCharacterSelect(true));
    Client().Click(WORLD_PLAY_X, WORLD_PLAY_Y);
    EWait wait = Client().WaitForState(UI_STATE_LOADING);
    ASSERT_EQ(wait, EWait::REACHED)
        << StateText(wait, UI_STATE_LOADING) << "; the UI shows state " << Client().State();
    wait = Client().WaitForState(UI_STATE_GAME);
    ASSERT_EQ(wait, EWait::REACHED)
        << StateText(wait, UI_STATE_GAME) << "; the UI shows state " << Client().State();
    EXPECT_EQ(Client().Accounts().Entered(), 1u);

    // The map is the realm's generated one, not the default a missing file leaves, and the
    // player controls the realm's character standing where the realm keeps it.
    struct Seen {
        bool created = false;
        RectF rect = {};
        uint32_t mapId = 0;
        uint32_t controlled = 0;
    } seen;
    Client().InContext([&seen] {
        seen.created = MapIsCreated();
        seen.rect = MapGetRect();
        seen.mapId = MissionCliGetMapId();
        seen.controlled = CharCliAgentGetControlled();
    });
    EXPECT_TRUE(seen.created);
    EXPECT_EQ(seen.rect.x0, -12288.0f);
    EXPECT_EQ(seen.rect.y1, 12288.0f);
    EXPECT_EQ(seen.mapId, REALM_ENTRY_MAP);
    EXPECT_EQ(seen.controlled, REALM_CHAR_AGENT);
}

// A click on the ground 300 units ahead, as the game view turns it into a go-to: one command to
// the realm, and both the client's character and the realm's copy end there. A go-to far off the
// map is refused by the realm and moves neither.
TEST_F(ShotTest, GoToWalksTheCharacterAndTheRealmsCopyThere) {
    ASSERT_NO_FATAL_FAILURE(EnterWorld(Client()));
    AgentPoint target = PointAhead(Client(), 300);
    ASSERT_TRUE(RealmPathIsWalkable(target.x, target.y)) << target.x << ", " << target.y;
    const uint32_t sent = Client().Accounts().GameMessages(CMD_GO_TO_ID);
    Client().InContext([&target] { CharCliGoTo(target); });

    auto near = [&target](float x, float y) { return std::hypot(x - target.x, y - target.y); };
    const auto limit = std::chrono::steady_clock::now() + SHOT_SETTLE_LIMIT;
    WorldPose pose = PoseOf(Client());
    while (near(pose.at.x, pose.at.y) > WORLD_REACH && std::chrono::steady_clock::now() < limit) {
        Client().Step();
        pose = PoseOf(Client());
    }
    EXPECT_LE(near(pose.at.x, pose.at.y), WORLD_REACH);
    EXPECT_EQ(Client().Accounts().GameMessages(CMD_GO_TO_ID), sent + 1);
    RealmCharState copy = Client().Accounts().Character().State();
    EXPECT_LE(near(copy.x, copy.y), WORLD_REACH);

    // Far off the map, sent as it is: the realm refuses it and tells nobody to move.
    const uint32_t refused = copy.refused;
    Client().InContext([] {
        const struct {
            uint32_t id;
            float x, y;
            uint32_t plane;
        } far = {CMD_GO_TO_ID, 1e6f, -1e6f, 0};
        MsgConnSend(GcGameGetConnection(), sizeof far, &far);
        MsgConnFlush(GcGameGetConnection());
    });
    const auto refusedBy = std::chrono::steady_clock::now() + SHOT_SETTLE_LIMIT;
    while (Client().Accounts().Character().State().refused == refused &&
           std::chrono::steady_clock::now() < refusedBy)
        Client().Step();
    copy = Client().Accounts().Character().State();
    EXPECT_EQ(copy.refused, refused + 1);
    EXPECT_LE(near(copy.x, copy.y), WORLD_REACH);
    for (uint32_t step = 0; step < 30; ++step)
        Client().Step();
    pose = PoseOf(Client());
    EXPECT_LE(near(pose.at.x, pose.at.y), WORLD_REACH);
}

}   // namespace
