// tools/realm/RealmPath.h: the path maps of the realm's map, which the realm builds once from its
// generated ground with the code the client runs when it bloats the map, and the realm's queries
// on them: whether a point lies on walkable ground, and the walk between two points. Any thread:
// the queries take turns on one lock.
#pragma once
#include <vector>

#include "tools/map/MapWriter.h"
#include "tools/realm/RealmAgents.h"

// The map's mission: where the loading screen looks from and the start points, which also decide
// which ground the path build keeps (what they reach).
MapWriterMission RealmMapMission();

// False, with a log line once, when the realm's path maps could not be built; the queries then
// answer as if no ground were walkable.
bool RealmPathReady();
// The point lies on the ground's walkable surface (not merely near it).
bool RealmPathIsWalkable(float x, float y);
// The walkable place nearest to the point, within the client's reach for such a search.
bool RealmPathLocate(const RealmAgentPoint& at, RealmAgentPoint* located);
// The turning points of the shortest walk from `from` to `to`, `to` last; empty when the ground
// gives no such walk.
std::vector<RealmAgentPoint> RealmPathFind(const RealmAgentPoint& from, const RealmAgentPoint& to);
