// tests/shots/ShotWorld.h: the world tests' way in: Play on character select up to the game view,
// and the ground ahead of the character.
#pragma once
#include "tests/shots/ShotDriver.h"
#include "tools/realm/RealmPath.h"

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

// The point this far ahead of the character, on ground it may walk.
bool Ahead(const ShotPose& pose, float distance, AgentPoint* target) {
    *target = pose.at;
    target->x += distance * pose.facing[0];
    target->y += distance * pose.facing[1];
    return RealmPathIsWalkable(target->x, target->y);
}

}   // namespace
