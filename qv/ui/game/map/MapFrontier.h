// qv/ui/game/map/MapFrontier.h: the frontier between the two factions that hold the maps of world
// 2, drawn on the world map as a band along the line where their influences balance. The world
// map view owns one and asks it for one line model per faction. Game view thread.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"
#include "engine/gr/GrModel.h"

struct FrontierField;

struct MapFrontier {
    FrontierField* field;
    uint32_t world;
};

// The line textures of the two factions, by archive file id.
enum : uint32_t {
    MAP_FRONTIER_LINE_ART_0 = 265588,
    MAP_FRONTIER_LINE_ART_1 = 265590,
};

void MapFrontierCreate(MapFrontier* frontier, uint32_t world);
void MapFrontierDestroy(MapFrontier* frontier);
// Appends a new reference to each faction's line (faction 0 first) to an empty array; on other
// worlds nothing. Only lines whose field changed are built again.
void MapFrontierBuildModels(MapFrontier* frontier, TArray<HGrModel>* frontierModels);
// Both read every map of the world again and move, add or drop its control point.
void MapFrontierReset(MapFrontier* frontier);
void MapFrontierRefresh(MapFrontier* frontier);
