// tests/shots/ShotWorld.h: the ground ahead of the character, for the world tests.
#pragma once
#include "tests/shots/ShotDriver.h"
#include "tools/realm/RealmPath.h"

namespace {

// The point this far ahead of the character, on ground it may walk.
bool Ahead(const ShotPose& pose, float distance, AgentPoint* target) {
    *target = pose.at;
    target->x += distance * pose.facing[0];
    target->y += distance * pose.facing[1];
    return RealmPathIsWalkable(target->x, target->y);
}

}   // namespace
