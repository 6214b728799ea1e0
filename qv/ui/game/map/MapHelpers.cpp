// The world map's shared helpers. A map whose flag word has CONST_MISSION_FLAG_SUCCESSOR stands for
// its successor wherever a map is judged: the rule is applied once, not along a chain.
#include "qv/ui/game/map/MapHelpers.h"

#include <cmath>
#include <limits>

#include "base/rtl/Assert.h"
#include "base/rtl/Handle.h"
#include "base/rtl/Log.h"
#include "engine/gr/GrFvf.h"
#include "engine/gr/GrGeo.h"
#include "engine/gr/GrTexture.h"
#include "engine/gr/img/GrImage.h"
#include "engine/map/MapScreens.h"
#include "qv/char/cli/CharCliScreens.h"
#include "qv/const/Const.h"
#include "qv/guild/cli/GuildCliScreens.h"
#include "qv/mission/MissionCliScreens.h"

namespace {

// Answers questions about single maps for the world map views: which marks a map shows, which
// ports can be travelled to, who holds a map, where it lies in map pixels and whether a spot is
// explored. The answers are worked out afresh on each call from the constant mission table and the
// character, mission and guild clients; no state is kept here. Map ids lead to table rows through
// one asserting lookup, and MISSIONS serves as the id for no map. The rest builds tile grid and
// edge shade models, which are handed to the caller as handles.
constexpr uint32_t MAP_TYPE_NAME_ONLY = 2;
constexpr uint32_t MAP_TYPE_NOTHING = 14;
constexpr uint32_t MAP_TYPE_TAG_ONLY_A = 17;
constexpr uint32_t MAP_TYPE_TAG_ONLY_B = 18;
constexpr uint32_t MAP_FLAG_LOCAL = 0x40000;
constexpr uint32_t FACTION_WORLD = 2;
constexpr uint32_t SPECIAL_PORT = 857;
constexpr float SIGN_LIFT = 35;   // map pixels between a location point and its sign
constexpr uint32_t MAP_GRID_FVF = 0x1 | GR_FVF_TEXCOORDS(1);
constexpr uint32_t SHADE_SIDE = 32;
constexpr uint32_t SHADE_TEXTURE_FLAGS = GR_TEXTURE_NO_MIP_LEVELS;
constexpr uint32_t SHADE_TEX_OP = 15;
constexpr uint32_t SHADE_LAYER_FLAGS = 154;
constexpr uint32_t SHADE_MATERIAL_FLAGS = 992;
constexpr uint32_t SHADE_SORT = 15;

// Stands for no location. Infinity fails an upper bound test, so MapIsExplored answers 0 for such
// a point wherever a bitmap is in use.
constexpr float NOWHERE = std::numeric_limits<float>::infinity();

// Handed to GrGeosetCreate as raw memory together with MAP_GRID_FVF, so the fields and that format
// must change together.
struct CMapVertex {
    float x, y, z, u, v;
};

const ConstMissionClientData& MapRow(uint32_t mapId) {
    const ConstMissionClientData* row = ConstMissionGetClientData(mapId);
    ASSERT(row);   // our callers pass map ids of the table
    return *row;
}

// The map the helpers judge: the map itself or the one it stands for.
uint32_t MapJudged(uint32_t mapId) {
    const ConstMissionClientData& row = MapRow(mapId);
    if (!(row.flags & CONST_MISSION_FLAG_SUCCESSOR))
        return mapId;
    // A flagged row must name a real successor, because the id returned here goes straight back
    // into MapRow.
    ASSERT_TEXT(row.successor != MISSIONS, "MISSIONS != testMissionData.successor");
    return row.successor;
}

bool MapUnlocked(uint32_t mapId) {
    return MapBitTest(CharCliGetScreens().CharCliGetMapBits(), mapId);
}

// All four numbers must be zero. A rectangle with no area elsewhere on the map does not count as
// empty and is kept by ChosenRect.
bool RectEmpty(const MapRect& rect) {
    return rect.x0 == 0 && rect.y0 == 0 && rect.x1 == 0 && rect.y1 == 0;
}

// Rectangle B on a game map, A on an outpost, each giving way to the other when all zero.
MapRect ChosenRect(const ConstMissionClientData& row) {
    const MapRect a = {row.points[0].x, row.points[0].y, row.points[1].x, row.points[1].y};
    const MapRect b = {row.points[2].x, row.points[2].y, row.points[3].x, row.points[3].y};
    const bool gameMap = MissionCliGetScreens().MissionCliGetMap() != 0;
    const MapRect& first = gameMap ? b : a;
    const MapRect& second = gameMap ? a : b;
    // When both rectangles are all zero the result is all zero too, so callers that need a place
    // must test it with RectEmpty.
    return RectEmpty(first) ? second : first;
}

void AddPort(TArray<uint32_t>* list, uint32_t mapId) {
    if (mapId != MISSIONS)
        list->Add(mapId);
}

uint32_t ChapterPort(uint32_t chapter) {
    return ConstMissionGetChapterData(chapter)->mapIds[0];
}

// The edge shade's sixteen vertices and 48 indices (inner rectangle A, band b, outer B).
HGrGeoset EdgeShadeGeoset(const RectF& a, float band, const RectF& b) {
    constexpr float n = SHADE_SIDE;
    // Texture coordinates of the first and last texel centres: 0.5 / 32 = 0.015625 and 31.5 / 32 =
    // 0.984375. Staying on the centres keeps filtering from blending in the opposite edge of the
    // ramp.
    constexpr float d = 0.5f / n, e = (n - 0.5f) / n;
    // Vertices 0 to 11 lie on the inner rectangle or a band inside it, 12 to 15 are the outer
    // corners. The third number is the place on the ramp: d on the inner rectangle's corners and
    // the outer ones, e a band further in.
    const float p[16][3] = {{a.x0, a.y1, d},        {a.x0 + band, a.y1, e}, {a.x0, a.y0, d},
                            {a.x0 + band, a.y0, e}, {a.x1 - band, a.y1, e}, {a.x1, a.y1, d},
                            {a.x1 - band, a.y0, e}, {a.x1, a.y0, d},        {a.x0, a.y1 - band, e},
                            {a.x1, a.y1 - band, e}, {a.x0, a.y0 + band, e}, {a.x1, a.y0 + band, e},
                            {b.x0, b.y1, d},        {b.x1, b.y1, d},        {b.x0, b.y0, d},
                            {b.x1, b.y0, d}};
    CMapVertex vertices[16];
    for (uint32_t i = 0; i < 16; ++i)
        vertices[i] = {p[i][0], p[i][1], 0, p[i][2], p[i][2]};
    // Sixteen triangles: the first eight are the four strips inside the inner rectangle, where the
    // ramp runs from d to e, and the last eight fill the ring out to the outer rectangle at a
    // constant d. The strips overlap in the corners, and the middle is left uncovered.
    uint16_t indices[48] = {0, 1, 3,  0,  3,  2,  4, 5,  7,  4, 7,  6,  0,  5,  9,  0,
                            9, 8, 10, 11, 7,  10, 7, 2,  12, 0, 2,  12, 2,  14, 13, 15,
                            5, 5, 15, 7,  12, 13, 5, 12, 5,  0, 14, 2,  15, 2,  7,  15};
    HGrGeoset geoset = GrGeosetCreate(16, MAP_GRID_FVF, vertices, 48, indices, 0);
    ASSERT(geoset);
    return geoset;
}

}   // namespace

// Bit 0 is the lowest bit of word 0, so index 70 is bit 6 of word 2. An index past the end reads
// as clear, which lets a short or empty array mean that nothing is set.
bool MapBitTest(const std::vector<uint32_t>& bits, uint32_t index) {
    const uint32_t word = index / 32;
    return word < bits.size() && (bits[word] >> (index % 32) & 1);
}

// The row's type first says which marks are possible, then the map's condition takes them away.
// Type, flags, position and unlocking are all read from the judged map, not from the one passed
// in. The locked pointer may be null.
uint32_t MapGetStateFlags(uint32_t mapId, uint32_t* locked) {
    const uint32_t judged = MapJudged(mapId);
    const ConstMissionClientData& row = MapRow(judged);
    uint32_t travel = 1, tag = 1, name = 1;
    if (row.type == MAP_TYPE_NAME_ONLY) {
        travel = tag = 0;
    } else if (row.type == MAP_TYPE_NOTHING) {
        travel = tag = name = 0;
    } else if (row.type == MAP_TYPE_TAG_ONLY_A || row.type == MAP_TYPE_TAG_ONLY_B) {
        travel = name = 0;
    }
    const uint32_t questMap = MapGetActiveQuestMap();
    const bool isLocked = !(row.flags & CONST_MISSION_FLAG_THROUGH_PORTS) && !MapUnlocked(judged);
    // A missing position counts only for types that can have a tag, so a name-only map without a
    // position can still show its name.
    const bool noPlace = tag && row.position.x == 0 && row.position.y == 0;
    const bool hidden = (row.flags & CONST_MISSION_FLAG_HIDDEN) || isLocked || noPlace;
    uint32_t flags = 0;
    if (travel && !hidden)
        flags |= MAP_STATE_TRAVEL;
    if (tag && !hidden)
        flags |= MAP_STATE_TAG;
    // The active quest's map keeps its name even when it is locked, flagged hidden or without a
    // position; travel and tag stay off.
    if (name && (judged == questMap || !hidden))
        flags |= MAP_STATE_NAME;
    if (locked)
        *locked = isLocked;
    return flags;
}

// Fills the list in order: unlocked chapter ports from the highest chapter down, then chapter 0's
// port, then the special port. The old contents are dropped first, so an observer gets an empty
// list.
void MapGetPortList(uint32_t sourceWorld, TArray<uint32_t>* portList) {
    ASSERT_TEXT(sourceWorld < WORLDS, "sourceWorld < WORLDS");
    ASSERT_TEXT(portList, "portList");
    portList->SetCount(0);
    if (MissionCliGetScreens().MissionCliIsObserver())
        return;
    portList->Reserve(5);
    // With this player flag the chapter access bits are not consulted: chapter 0's port is the one
    // chapter port offered, and from world 3 not even that.
    if (CharCliGetScreens().CharCliPlayerTestFlagBit11()) {
        if (sourceWorld != 3)
            AddPort(portList, ChapterPort(0));
    } else {
        const uint32_t access = MissionCliGetScreens().MissionCliGetChapterAccess();
        // Bit 0 of the access word shuts off all chapter ports; bit n, for n from 1 up, opens
        // chapter n.
        if (!(access & 1)) {
            // The unsigned counter stops at 1, so it cannot wrap below zero.
            for (uint32_t chapter = CHAPTERS - 1; chapter >= 1; --chapter) {
                const uint32_t port = ChapterPort(chapter);
                if ((access >> chapter & 1) && port != MISSIONS && MapUnlocked(port))
                    portList->Add(port);
            }
            // Chapter 0's port joins only when another port was found, and without an unlock test
            // of its own.
            if (portList->Count())
                AddPort(portList, ChapterPort(0));
        }
    }
    if (!MapUnlocked(SPECIAL_PORT))
        return;
    const uint32_t specialWorld = MapRow(SPECIAL_PORT).world;
    // The special port comes along only if a port of its own world is already listed; an empty
    // list stays empty.
    for (uint32_t port : *portList) {
        if (MapRow(port).world == specialWorld) {
            portList->Add(SPECIAL_PORT);
            // Leaving at once matters: Add changes the array this loop is walking, and going on
            // could read moved storage or add the port twice.
            return;
        }
    }
}

// Judges the map's own row, without following a successor. A fixed faction in value12 wins over
// the standing count.
uint32_t MapGetControllingFaction(uint32_t mapId) {
    const ConstMissionClientData& row = MapRow(mapId);
    if (row.world != FACTION_WORLD)
        return MAP_FACTION_NONE;
    if (row.value12 != MAP_FACTION_NONE)
        return row.value12;
    if (row.value11 == 0)
        return MAP_FACTION_NONE;
    // The threshold itself belongs to faction 0: with value11 at 10, a count of 9 gives faction 1
    // and a count of 10 gives faction 0.
    return GuildCliGetScreens().GuildCliGetStandingCount() < row.value11 ? 1 : 0;
}

uint32_t MapFactionColorId(uint32_t faction) {
    return faction == 0 ? 1 : faction == 1 ? 2 : 5;
}

void MapMissionRect(MapRect* out, uint32_t mapId) {
    *out = ChosenRect(MapRow(mapId));
}

uint32_t MapGetActiveQuestMap() {
    uint32_t questId = 0, mapId = MISSIONS;
    if (!CharCliGetScreens().CharCliQuestGetActive(&questId, &mapId))
        return MISSIONS;
    return mapId;
}

// Map pixels grow downward while world y grows upward, so the world rectangle's y1 edge lands on
// the map rectangle's y0. A map rectangle without area yields its own first corner.
Vector2 MapWorldToMapPixel(const MapRect& mapRect, const Vector2& world) {
    if (!(mapRect.x0 < mapRect.x1 && mapRect.y0 < mapRect.y1))
        return {float(mapRect.x0), float(mapRect.y0)};
    const RectF worldRect = MapGetScreens().MapGetRect();
    return {(world.x - worldRect.x0) / MAP_UNITS_PER_PIXEL + float(mapRect.x0),
            (worldRect.y1 - world.y) / MAP_UNITS_PER_PIXEL + float(mapRect.y0)};
}

// A location point wins over the rectangle's centre, and only the point is raised by SIGN_LIFT.
// The result is NOWHERE for no map, an empty current rectangle, a map of another world or a row
// with neither point nor rectangle.
Vector2 MapGetMissionLocation(const MapRect& currentRect, uint32_t mapId) {
    if (mapId == MISSIONS || !(currentRect.x0 < currentRect.x1 && currentRect.y0 < currentRect.y1))
        return {NOWHERE, NOWHERE};
    const ConstMissionClientData& row = MapRow(mapId);
    const MapRect rect = ChosenRect(row);
    if (row.world != MissionCliGetScreens().MissionCliGetMapWorld())
        return {NOWHERE, NOWHERE};
    if (row.position.x != 0 || row.position.y != 0)
        return {float(row.position.x), float(row.position.y) - SIGN_LIFT};
    if (!RectEmpty(rect))
        return {float((rect.x0 + rect.x1) / 2), float((rect.y0 + rect.y1) / 2)};
    return {NOWHERE, NOWHERE};
}

uint32_t MapTrailEnabled(uint32_t mapKind, uint32_t flags) {
    return mapKind != 0 && !(flags & MAP_FLAG_LOCAL);
}

// A point outside the bitmap is unexplored. The client keeps rows of width / 32 words, which is
// the bit index cx + cy * width only for widths of whole words: another width is not read.
uint32_t MapIsExplored(const Vector2& point) {
    CharCliScreens& client = CharCliGetScreens();
    const uint32_t* dims = client.CharCliGetExploredDims();
    // Without a bitmap everything counts as explored.
    if (!dims || dims[0] == 0)
        return 1;
    if (dims[0] % 32) {
        LogMsgThrottled(2, __FILE__, __LINE__, "Map: an explored bitmap %u cells wide is not read",
                        dims[0]);
        return 0;
    }
    // Written as a negated test so that a NaN coordinate is turned away as well.
    if (!(point.x >= 0 && point.y >= 0))
        return 0;
    const float cellX = std::floor(point.x / MAP_EXPLORED_CELL_PIXELS);
    const float cellY = std::floor(point.y / MAP_EXPLORED_CELL_PIXELS);
    // The bounds are checked while the cells are still floats, since converting an infinite or too
    // large float to an integer is undefined.
    if (!(cellX < float(dims[0]) && cellY < float(dims[1])))
        return 0;
    // In a bitmap 64 cells wide, cell (3, 2) is index 131, which MapBitTest finds as bit 3 of word
    // 4.
    const uint32_t index = uint32_t(cellX) + uint32_t(cellY) * dims[0];
    return MapBitTest(client.CharCliGetExploredBits(), index) ? 1 : 0;
}

uint32_t MapUsesLocalImage() {
    MissionCliScreens& mission = MissionCliGetScreens();
    if (mission.MissionCliIsObserver())
        return 1;
    const ConstMissionClientData* row = ConstMissionGetClientData(mission.MissionCliGetMapId());
    // The current map may have no row, so the lookup is tested here instead of going through
    // MapRow.
    return row && row->textId != 0 && (mission.MissionCliGetMapFlags() & MAP_FLAG_LOCAL) &&
           mission.MissionCliGetMap() != 0;
}

// Tiles run row by row from the top left, at the y1 edge: with four columns, index 5 is column 1
// of row 1. The rectangle's y0 is not used, so the grid's height follows from the texture size.
RectF MapTileGridRect(const RectF& rect, Coord2u grid, Coord2u textureSize, bool inset,
                      uint32_t index) {
    // Texels are square: the rectangle's width sets the scale.
    const float w = float(textureSize.x), h = float(textureSize.y);
    const float scale = (rect.x1 - rect.x0) / (float(grid.x) * w);
    // An inset tile is one texel smaller each way. With a width of 512, two columns and 256-texel
    // textures the scale is 1, so tile 1 starts at 255 and ends at 510, short of the rectangle's
    // right edge.
    const float tileW = scale * (inset ? w - 1 : w), tileH = scale * (inset ? h - 1 : h);
    const float x = rect.x0 + float(index % grid.x) * tileW;
    const float y = rect.y1 - float(index / grid.x) * tileH;
    return {x, y - tileH, x + tileW, y};
}

HGrModel MapTileGridCreate(const RectF& rect, Coord2u grid, Coord2u textureSize, bool inset,
                           const HGrMaterial* materials) {
    const float w = float(textureSize.x), h = float(textureSize.y);
    // Coordinates run from the centre of the first texel to that of the last, which spans w - 1
    // texels; this is the size an inset tile has, so its texels are drawn at exact scale.
    const float u0 = 0.5f / w, u1 = 1 - 0.5f / w, v0 = 0.5f / h, v1 = 1 - 0.5f / h;
    const uint32_t count = grid.x * grid.y;
    TArray<HGrGeometry> tiles;
    tiles.SetCount(count);
    for (uint32_t k = 0; k < count; ++k) {
        const RectF tile = MapTileGridRect(rect, grid, textureSize, inset, k);
        CMapVertex vertices[4] = {{tile.x0, tile.y1, 0, u0, v0},
                                  {tile.x0, tile.y0, 0, u0, v1},
                                  {tile.x1, tile.y1, 0, u1, v0},
                                  {tile.x1, tile.y0, 0, u1, v1}};
        uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
        tiles[k] = GrGeosetCreate(4, MAP_GRID_FVF, vertices, 6, indices, 0);
        ASSERT(tiles[k]);
    }
    HGrModel model = GrModelCreate(count, tiles.Ptr(), materials, nullptr, nullptr);
    // The creation references are given up once the model has been made from the tiles; the caller
    // is left with the model alone.
    for (HGrGeometry tile : tiles)
        HandleRelease(tile);
    return model;
}

HGrModel MapEdgeShadeCreate(const RectF& inner, float band, const RectF& outer) {
    const Coord2u dims = {SHADE_SIDE, SHADE_SIDE};
    uint8_t** bits = GrImageAlloc(GR_FORMAT_L_8, dims, 1, nullptr);
    for (uint32_t row = 0; row < SHADE_SIDE; ++row) {
        // Falls from 255 in row 0 to 0 in row 31; row 1 is 255 - 8 = 247. Columns are alike, so
        // only the v coordinate matters to the shade.
        const uint8_t value = uint8_t(255 - (row * 255) / (SHADE_SIDE - 1));
        for (uint32_t column = 0; column < SHADE_SIDE; ++column)
            bits[0][row * SHADE_SIDE + column] = value;
    }
    const GrTextureCreateParams params = {bits, GR_FORMAT_L_8, dims, 1, SHADE_TEXTURE_FLAGS};
    HGrTexture texture = GrTextureCreate(params);
    // The pixels must outlive GrTextureCreate, which reads them through params.
    GrImageFree(bits);
    const uint32_t op = SHADE_TEX_OP, layerFlags = SHADE_LAYER_FLAGS;
    // If the texture could not be made, the model is still built, with a null material.
    HGrMaterial material = texture ? GrMaterialCreate(1, &texture, &op, &layerFlags, nullptr,
                                                      nullptr, SHADE_MATERIAL_FLAGS, SHADE_SORT)
                                   : nullptr;
    HandleReleaseSafe(texture);
    HGrGeometry geoset = EdgeShadeGeoset(inner, band, outer);
    HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    HandleRelease(geoset);
    HandleReleaseSafe(material);
    return model;
}

// Replaces geoset 0, the single one MapEdgeShadeCreate gave the model, so a resize keeps the
// texture and material. The vertex and index counts stay the same whatever the rectangles.
void MapEdgeShadeUpdate(HGrModel model, const RectF& inner, float band, const RectF& outer) {
    HGrGeometry geoset = EdgeShadeGeoset(inner, band, outer);
    GrModelSetGeometry(model, 0, geoset);
    HandleRelease(geoset);
}
