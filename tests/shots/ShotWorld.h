// tests/shots/ShotWorld.h: the world tests' way in and what they read of the client: Play on
// character select up to the game view, and the controlled character's pose.
#pragma once
#include "engine/agent/Agent.h"
#include "qv/char/cli/CharCli.h"
#include "tests/shots/ShotClient.h"

namespace {

// Where character select shows its Play button, in pixels from the top left.
constexpr float WORLD_PLAY_X = 936;
constexpr float WORLD_PLAY_Y = 738;

// Play on character select (logging in first when the client is not there yet), up to the game
// view.
void EnterWorld(CShotClient& client) {
    if (client.State() == UI_STATE_GAME)
        return;
    if (client.State() != UI_STATE_PREGAME_CHAR_SELECT) {
        ASSERT_EQ(client.WaitForState(UI_STATE_PREGAME_LOGIN), EWait::REACHED);
        client.Type(REALM_ACCOUNT_NAME);
        client.Press(KEY_TAB);
        client.Type(REALM_ACCOUNT_PASSWORD);
        client.Press(KEY_ENTER);
        ASSERT_EQ(client.WaitForState(UI_STATE_PREGAME_CHAR_SELECT), EWait::REACHED);
        client.Settle();
    }
    client.Click(WORLD_PLAY_X, WORLD_PLAY_Y);
    ASSERT_EQ(client.WaitForState(UI_STATE_GAME), EWait::REACHED);
}

// Where the controlled character stands and faces, as the client has it.
struct WorldPose {
    AgentPoint at = {};
    float facing[2] = {};
};
inline WorldPose PoseOf(CShotClient& client) {
    WorldPose pose;
    client.InContext([&pose] {
        const uint32_t agent = CharCliAgentGetControlled();
        AgentGetPosition(&pose.at, agent);
        AgentGetFacing(pose.facing, agent);
    });
    return pose;
}

// The point the distance ahead of the controlled character, as it faces.
inline AgentPoint PointAhead(CShotClient& client, float distance) {
    const WorldPose pose = PoseOf(client);
    AgentPoint point = pose.at;
    point.x += distance * pose.facing[0];
    point.y += distance * pose.facing[1];
    return point;
}

}   // namespace
