// engine/map/Map.h: the map module's start-up tables. Entry thread, before the entry point;
// the tables do not change afterwards.
#pragma once

// Sizes the visibility bit grids of every level and fills the pair-reduction table.
void MapVisInitGrids();
