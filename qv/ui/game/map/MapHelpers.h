// qv/ui/game/map/MapHelpers.h: what the world map, its views and the compass share: how a map is
// shown and whether it may be travelled to, where it lies on the world map, world units to map
// pixels, the explored test, the ports between worlds, and two geometry builders (a grid of
// textured tiles and the shade along an edge). Game view thread; no state of their own: they read
// the constant tables and the mission, character and guild clients.
#pragma once
#include <cstdint>
#include <vector>

#include "base/rtl/Array.h"
#include "base/rtl/Math.h"
#include "engine/gr/GrMaterial.h"
#include "engine/gr/GrModel.h"

// World-map pixels: 96 world units each, 512 to a chunk of the world map; explored cells are 32
// pixels square.
constexpr float MAP_UNITS_PER_PIXEL = 96.0f;
constexpr uint32_t MAP_CHUNK_PIXELS = 512;
constexpr uint32_t MAP_EXPLORED_CELL_PIXELS = 32;

// MapGetStateFlags's bits: travel and the information popup, a location tag, a name.
enum : uint32_t {
    MAP_STATE_TRAVEL = 0x1,
    MAP_STATE_TAG = 0x2,
    MAP_STATE_NAME = 0x4,
};

// The factions of the world that two of them hold; MAP_FACTION_NONE elsewhere.
constexpr uint32_t MAP_FACTION_NONE = 4;

// A map's rectangle on the world map, in map pixels.
struct MapRect {
    uint32_t x0, y0, x1, y1;
};

// A bit of one of the character client's bit arrays; clear past the array's end.
bool MapBitTest(const std::vector<uint32_t>& bits, uint32_t index);
// The map as the world map treats it (MAP_STATE_*), and whether the player has it locked.
uint32_t MapGetStateFlags(uint32_t mapId, uint32_t* locked);
// The ports the player may travel through from a world (below WORLDS); the list is replaced.
void MapGetPortList(uint32_t sourceWorld, TArray<uint32_t>* portList);
// 0 or 1 for a map of the two factions' world, else MAP_FACTION_NONE.
uint32_t MapGetControllingFaction(uint32_t mapId);
// The team colour a faction is drawn in.
uint32_t MapFactionColorId(uint32_t faction);
void MapMissionRect(MapRect* out, uint32_t mapId);
// The map of the character's active quest, MISSIONS when there is none.
uint32_t MapGetActiveQuestMap();
// A world point of the current map in map pixels of the world map (y down), given the current
// map's rectangle there; the rectangle's corner when it is empty.
Vector2 MapWorldToMapPixel(const MapRect& mapRect, const Vector2& world);
// Where a map's sign stands on the current world's map; (+inf, +inf) when it has none there.
Vector2 MapGetMissionLocation(const MapRect& currentRect, uint32_t mapId);
// Whether a walk on a map of this kind (MissionCliGetMap) and flag word leaves a trail.
uint32_t MapTrailEnabled(uint32_t mapKind, uint32_t flags);
// Whether the explored cell under a map pixel is explored.
uint32_t MapIsExplored(const Vector2& point);
// Whether the current map is drawn from its own local image.
uint32_t MapUsesLocalImage();

// One textured quad per tile, rows from the top, tile k with materials[k]. With inset, tiles
// overlap by a texel so that neighbours share their border texels.
// Tile `index`'s rectangle (rows from the top) of that grid.
RectF MapTileGridRect(const RectF& rect, Coord2u grid, Coord2u textureSize, bool inset,
                      uint32_t index);
HGrModel MapTileGridCreate(const RectF& rect, Coord2u grid, Coord2u textureSize, bool inset,
                           const HGrMaterial* materials);
// The shade that darkens from rectangle `outer` in to `band` units inside `inner`.
HGrModel MapEdgeShadeCreate(const RectF& inner, float band, const RectF& outer);
void MapEdgeShadeUpdate(HGrModel model, const RectF& inner, float band, const RectF& outer);
