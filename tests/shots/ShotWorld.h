// tests/shots/ShotWorld.h: what the world tests share: the go-to's command, how near a walk ends,
// and the ground ahead of the character.
#pragma once
#include "tests/shots/ShotDriver.h"
#include "tools/realm/RealmPath.h"

namespace {

// The game command of a go-to, and how near a walk ends to its target.
constexpr uint32_t CMD_GO_TO = 60;
constexpr float WORLD_REACH = 10;

// The point this far ahead of the character, on ground it may walk.
bool Ahead(const ShotPose& pose, float distance, AgentPoint* target) {
    *target = pose.at;
    target->x += distance * pose.facing[0];
    target->y += distance * pose.facing[1];
    return RealmPathIsWalkable(target->x, target->y);
}

}   // namespace
