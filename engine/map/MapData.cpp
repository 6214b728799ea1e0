// The map file's chunk table: every chunk kind with its create, destroy, load and bloat, the
// kinds of each map type in their order, and the four walks over them: load, create a default
// map, destroy, and convert a map image from one stage to the next.
#include <cstring>

#include "base/rtl/Assert.h"
#include "base/rtl/FileId.h"
#include "base/rtl/Log.h"
#include "base/rtl/Str.h"
#include "base/services/Chunk.h"
#include "engine/map/MapInt.h"
#include "engine/map/MapLayers.h"
#include "engine/map/collision/Collision.h"
#include "engine/map/cubemap/CubeMap.h"
#include "engine/map/environment/Env.h"
#include "engine/map/locations/Locations.h"
#include "engine/map/occluders/Occluders.h"
#include "engine/map/path/Path.h"
#include "engine/map/pathengine/Pe.h"
#include "engine/map/props/Props.h"
#include "engine/map/shore/Shore.h"
#include "engine/map/sight/Sight.h"
#include "engine/map/sound/MapSound.h"
#include "engine/map/terrain/Trn.h"
#include "engine/map/zones/Zones.h"

namespace {

// The name a conversion reads Map Parameters under: the words it gets serve only the other
// bloats of the same conversion. Fixed: it never changes.
constexpr char16_t MAP_BLOAT_NAME[] = u"MBLT";

const char* const s_stageText[] = {"Raw", "Stripped", "Bloated"};
const char* const s_typeText[] = {"Data", "Dependencies"};

Vector2 MapSize(const Map* map) {
    return {map->params.rect.x1 - map->params.rect.x0, map->params.rect.y1 - map->params.rect.y0};
}

void MapAssertBloated(uint32_t stage) {
    if (stage != MAP_STAGE_BLOAT)
        ASSERT_NO_CASE(stage);
}

// The terrain takes a dependency list always; a chunk without one has the empty list.
const char16_t* MapNamesOrEmpty(const char16_t* names) {
    return names ? names : u"";
}

// What a bloat wrote, or the source body when it wrote nothing (which the conversion copies).
void MapNewBytes(const TArray<uint8_t>* dest, uint32_t bytes, const void* body, uint32_t* newBytes,
                 const void** newBody) {
    if (dest->Count()) {
        *newBytes = dest->Count();
        *newBody = dest->Ptr();
    } else {
        *newBytes = bytes;
        *newBody = body;
    }
}

// Most kinds keep one member object: a create or load makes it where there was none, a destroy
// frees it. A load's false result is a body its reader refused.
template <auto slot, auto make>
void MemberCreate(const Vector2& size, uint32_t mapType, uint32_t stage, MsProgress* progress,
                  Map* map) {
    ASSERT_TEXT(!(map->*slot), "!map->member");
    map->*slot = make(map);
    ASSERT_TEXT(map->*slot, "map->member");
}

template <auto slot, auto destroy>
void MemberDestroy(uint32_t stage, Map* map) {
    MapAssertBloated(stage);
    ASSERT_TEXT(map->*slot, "map->member");
    destroy(map->*slot);
    map->*slot = nullptr;
}

template <auto slot, auto read>
bool MemberLoad(uint32_t stage, const char16_t* fileName, uint32_t mapType, uint32_t option,
                uint32_t bytes, const void* body, const char16_t* names, MsProgress* progress,
                Map* map) {
    MapAssertBloated(stage);
    ASSERT_TEXT(!(map->*slot), "!map->member");
    map->*slot = read(bytes, body, names, mapType, map);
    return map->*slot != nullptr;
}

// A server map never reaches a client's conversion: its arrival is a programming error.
bool MapClientConverts(uint32_t mapType) {
    ASSERT_TEXT(mapType != MAP_TYPE_SERVER, "Clients cannot bloat server maps");
    return mapType != MAP_TYPE_SERVER;
}

// Header
bool HeaderLoad(uint32_t stage, const char16_t* fileName, uint32_t mapType, uint32_t option,
                uint32_t bytes, const void* body, const char16_t* names, MsProgress* progress,
                Map* map) {
    return MapHeaderLoad(bytes, body);
}

// Terrain
void TerrainRowCreate(const Vector2& size, uint32_t mapType, uint32_t stage, MsProgress* progress,
                      Map* map) {
    ASSERT_TEXT(mapType == MAP_TYPE_CLIENT, "Client cannot create server maps");
    ASSERT_TEXT(!map->terrain, "!map->terrain");
    map->terrain = TerrainCreateFlat(map->params.rect, map->params.flags);
    ASSERT_TEXT(map->terrain, "map->terrain");
    ZonesSetTerrain(map->zones, map->terrain);
}

bool TerrainRowLoad(uint32_t stage, const char16_t* fileName, uint32_t mapType, uint32_t option,
                    uint32_t bytes, const void* body, const char16_t* names, MsProgress* progress,
                    Map* map) {
    MapAssertBloated(stage);
    ASSERT_TEXT(mapType != MAP_TYPE_SERVER, "Clients cannot create server maps");
    if (mapType == MAP_TYPE_CLIENT && body) {
        ASSERT_TEXT(!map->terrain, "!map->terrain");
        map->terrain = TerrainCreateFromData(map->params.rect, map->params.flags, bytes, body,
                                             MapNamesOrEmpty(names), progress);
        if (map->terrain)
            ZonesSetTerrain(map->zones, map->terrain);
    }
    return map->terrain != nullptr;
}

bool TerrainRowBloat(uint32_t targetStage, uint32_t mapType, uint32_t bytes, const void* body,
                     const char16_t* names, MapBloatState* state, MsProgress* progress,
                     TArray<uint8_t>* dest) {
    if (mapType != MAP_TYPE_CLIENT && mapType != MAP_TYPE_EDIT_BLOATED) {
        ASSERT_TEXT(false, "Clients cannot bloat server maps");
        return false;
    }
    if (targetStage != MAP_STAGE_BLOAT)
        return true;
    MsProgressBeginTask(progress, 0.5f);
    bool bloated = TerrainBloat(state->params.rect, bytes, body, progress, dest);
    MsProgressEndTask(progress);
    if (!bloated)
        return false;
    MsProgressBeginTask(progress, 0.5f);
    uint32_t newBytes;
    const void* newBody;
    MapNewBytes(dest, bytes, body, &newBytes, &newBody);
    if (newBody && !state->terrain) {
        state->terrain = TerrainCreateFromData(state->params.rect, state->params.flags, newBytes,
                                               newBody, MapNamesOrEmpty(names), progress);
        if (state->terrain)
            ZonesSetTerrain(state->zones, state->terrain);
    }
    MsProgressEndTask(progress);
    return true;
}

// Zones
Zones* MakeZones(Map* map) {
    return ZonesCreate(map->params.rect, map->params.flags);
}

Zones* ReadZones(uint32_t bytes, const void* body, const char16_t* names, uint32_t, Map* map) {
    return ZonesLoad(map->params.rect, map->params.flags, bytes, body, names);
}

bool ZonesRowBloat(uint32_t targetStage, uint32_t mapType, uint32_t bytes, const void* body,
                   const char16_t* names, MapBloatState* state, MsProgress* progress,
                   TArray<uint8_t>* dest) {
    if (targetStage != MAP_STAGE_BLOAT)
        return true;
    if (!ZonesBloat(bytes, body, names, progress, dest))
        return false;
    uint32_t newBytes;
    const void* newBody;
    MapNewBytes(dest, bytes, body, &newBytes, &newBody);
    if (!state->zones)
        state->zones = ZonesLoad(state->params.rect, state->params.flags, newBytes, newBody, names);
    return true;
}

// Props
Props* MakeProps(Map* map) {
    return PropsCreate(map->params.rect);
}

Props* ReadProps(uint32_t bytes, const void* body, const char16_t* names, uint32_t mapType, Map*) {
    ASSERT_TEXT(mapType == MAP_TYPE_CLIENT, "Only clients can bloat client maps");
    return PropsLoad(bytes, body, names);
}

bool PropsRowBloat(uint32_t targetStage, uint32_t mapType, uint32_t bytes, const void* body,
                   const char16_t* names, MapBloatState* state, MsProgress* progress,
                   TArray<uint8_t>* dest) {
    if (mapType == MAP_TYPE_SERVER) {
        ASSERT_TEXT(false, "Only servers can bloat server maps");
        return false;
    }
    if (targetStage != MAP_STAGE_BLOAT)
        return true;
    MsProgressBeginTask(progress, 0.9f);
    bool bloated = PropsBloat(bytes, body, names, progress, dest);
    MsProgressEndTask(progress);
    if (!bloated)
        return false;
    MsProgressBeginTask(progress, 0.1f);
    uint32_t newBytes;
    const void* newBody;
    MapNewBytes(dest, bytes, body, &newBytes, &newBody);
    if (!state->props)
        state->props = PropsLoad(newBytes, newBody, names);
    MsProgressEndTask(progress);
    return true;
}

// Water
Water* MakeWater(Map*) {
    return WaterCreate();
}

Water* ReadWater(uint32_t bytes, const void* body, const char16_t* names, uint32_t, Map*) {
    return WaterLoad(bytes, body, names);
}

// Mission
void MissionRowCreate(const Vector2& size, uint32_t mapType, uint32_t stage, MsProgress* progress,
                      Map* map) {
    MapMissionCreate(&map->mission);
}

bool MissionRowLoad(uint32_t stage, const char16_t* fileName, uint32_t mapType, uint32_t option,
                    uint32_t bytes, const void* body, const char16_t* names, MsProgress* progress,
                    Map* map) {
    return MapMissionLoad(&map->mission, bytes, body);
}

// Path: a map without a Path chunk has one start point at the origin.
PathMap* MakePath(Map* map) {
    const Vector2 start = {0.0f, 0.0f};
    return PathCreate(map->params.words, 1, &start);
}

PathMap* ReadPath(uint32_t bytes, const void* body, const char16_t* names, uint32_t, Map* map) {
    return PathLoad(map->params.words, bytes, body, nullptr);
}

bool PathRowBloat(uint32_t targetStage, uint32_t mapType, uint32_t bytes, const void* body,
                  const char16_t* names, MapBloatState* state, MsProgress* progress,
                  TArray<uint8_t>* dest) {
    if (!MapClientConverts(mapType))
        return false;
    if (targetStage != MAP_STAGE_BLOAT)
        return true;
    if (!state->terrain || !state->props)
        return false;
    return PathBloat(state->params.flags >> MAP_FORMAT_LEVEL_SHIFT, state->params,
                     state->params.flags, bytes, body, state->terrain, state->props, state->zones,
                     state->collision, progress, dest);
}

// Environment: over the terrain and the water, and handed to the zones.
void EnvRowCreate(const Vector2& size, uint32_t mapType, uint32_t stage, MsProgress* progress,
                  Map* map) {
    ASSERT_TEXT(map->terrain, "map->terrain");
    ASSERT_TEXT(!map->environment, "!map->environment");
    map->environment = EnvCreate(map->params.rect);
    ASSERT_TEXT(map->environment, "map->environment");
    ZonesSetEnvironment(map->zones, map->environment);
}

bool EnvRowLoad(uint32_t stage, const char16_t* fileName, uint32_t mapType, uint32_t option,
                uint32_t bytes, const void* body, const char16_t* names, MsProgress* progress,
                Map* map) {
    MapAssertBloated(stage);
    ASSERT_TEXT(!map->environment, "!map->environment");
    map->environment = EnvLoad(bytes, body, names, map->terrain, map->water);
    if (!map->environment)
        return false;
    ZonesSetEnvironment(map->zones, map->environment);
    return true;
}

// Locations
Locations* MakeLocations(Map*) {
    return LocationsCreate();
}

Locations* ReadLocations(uint32_t bytes, const void* body, const char16_t*, uint32_t, Map*) {
    return LocationsLoad(bytes, body);
}

bool LocationsRowBloat(uint32_t targetStage, uint32_t mapType, uint32_t bytes, const void* body,
                       const char16_t* names, MapBloatState* state, MsProgress* progress,
                       TArray<uint8_t>* dest) {
    if (!MapClientConverts(mapType))
        return false;
    if (targetStage != MAP_STAGE_BLOAT)
        return true;
    return LocationsBloat(bytes, body, dest);
}

// Map Parameters
void ParamsRowCreate(const Vector2& size, uint32_t mapType, uint32_t stage, MsProgress* progress,
                     Map* map) {
    MapParamsCreate(&map->params, size);
}

bool ParamsRowLoad(uint32_t stage, const char16_t* fileName, uint32_t mapType, uint32_t option,
                   uint32_t bytes, const void* body, const char16_t* names, MsProgress* progress,
                   Map* map) {
    return MapParamsLoad(&map->params, fileName, bytes, body);
}

// The body is copied; the other bloats of the conversion build over the rectangle it gives, so
// a body the load would refuse fails the conversion here.
bool ParamsRowBloat(uint32_t targetStage, uint32_t mapType, uint32_t bytes, const void* body,
                    const char16_t* names, MapBloatState* state, MsProgress* progress,
                    TArray<uint8_t>* dest) {
    if (body)
        dest->Append(static_cast<const uint8_t*>(body), bytes);
    return MapParamsRead(&state->params, MAP_BLOAT_NAME, bytes, body);
}

// Collision: the client keeps no outlines (it does not read the body); a conversion hands them
// to the path map.
Collision* MakeCollision(Map*) {
    return CollisionCreate();
}

Collision* ReadCollision(uint32_t, const void*, const char16_t*, uint32_t, Map*) {
    return CollisionCreate();
}

bool CollisionRowBloat(uint32_t targetStage, uint32_t mapType, uint32_t bytes, const void* body,
                       const char16_t* names, MapBloatState* state, MsProgress* progress,
                       TArray<uint8_t>* dest) {
    if (mapType != MAP_TYPE_CLIENT && mapType != MAP_TYPE_EDIT_BLOATED) {
        ASSERT_TEXT(false, "Cannot bloat server collision data");
        return false;
    }
    if (targetStage != MAP_STAGE_BLOAT || !body)
        return true;
    dest->Append(static_cast<const uint8_t*>(body), bytes);
    if (!state->collision)
        state->collision = CollisionCreateFromData(bytes, body);
    return true;
}

// Light
MapLight* MakeLight(Map*) {
    return MapLightCreate();
}

MapLight* ReadLight(uint32_t bytes, const void* body, const char16_t*, uint32_t, Map*) {
    return MapLightLoad(bytes, body);
}

// Shore
Shore* MakeShore(Map* map) {
    return ShoreCreate(map->params.rect);
}

Shore* ReadShore(uint32_t bytes, const void* body, const char16_t* names, uint32_t, Map*) {
    return ShoreLoad(bytes, body, names);
}

// Sight
SightData* MakeSight(Map* map) {
    return SightCreate(map->params.words, map->params);
}

SightData* ReadSight(uint32_t bytes, const void* body, const char16_t*, uint32_t, Map* map) {
    return SightLoad(map->params.words, map->params, bytes, body);
}

bool SightRowBloat(uint32_t targetStage, uint32_t mapType, uint32_t bytes, const void* body,
                   const char16_t* names, MapBloatState* state, MsProgress* progress,
                   TArray<uint8_t>* dest) {
    if (!MapClientConverts(mapType))
        return false;
    if (targetStage != MAP_STAGE_BLOAT)
        return true;
    if (!state->props)
        return false;
    return SightBloat(state->params.flags, bytes, body, state->props, state->zones, progress, dest);
}

// Sound: over the environment.
MapSound* MakeSound(Map* map) {
    ASSERT_TEXT(map->environment, "map->environment");
    return MapSoundCreate(map->environment);
}

MapSound* ReadSound(uint32_t bytes, const void* body, const char16_t* names, uint32_t, Map* map) {
    return MapSoundLoad(bytes, body, names, map->environment);
}

// CubeMap
CubeMap* MakeCubeMap(Map*) {
    return CubeMapCreate();
}

CubeMap* ReadCubeMap(uint32_t bytes, const void* body, const char16_t* names, uint32_t, Map*) {
    return CubeMapLoad(bytes, body, names);
}

// VisData: a map without usable visibility data goes on without it.
void VisDataRowCreate(const Vector2& size, uint32_t mapType, uint32_t stage, MsProgress* progress,
                      Map* map) {}

void VisDataRowDestroy(uint32_t stage, Map* map) {
    MapAssertBloated(stage);
    MapVisDataFree(map->visData);
    map->visData = nullptr;
}

bool VisDataRowLoad(uint32_t stage, const char16_t* fileName, uint32_t mapType, uint32_t option,
                    uint32_t bytes, const void* body, const char16_t* names, MsProgress* progress,
                    Map* map) {
    MapAssertBloated(stage);
    ASSERT_TEXT(!map->visData, "!map->visData");
    map->visData = MapVisDataLoad(bytes, body);
    return true;
}

// Occluders
Occluders* MakeOccluders(Map*) {
    return OccludersCreate();
}

Occluders* ReadOccluders(uint32_t bytes, const void* body, const char16_t* names, uint32_t, Map*) {
    return OccludersLoad(bytes, body, names);
}

// PathEngine: the body is the outside library's; it is carried over as it stands.
PathEngine* MakePe(Map*) {
    return PeCreate();
}

PathEngine* ReadPe(uint32_t bytes, const void* body, const char16_t*, uint32_t, Map*) {
    return PeCreateFromData(bytes, body);
}

bool PeRowBloat(uint32_t targetStage, uint32_t mapType, uint32_t bytes, const void* body,
                const char16_t* names, MapBloatState* state, MsProgress* progress,
                TArray<uint8_t>* dest) {
    if (body)
        dest->Append(static_cast<const uint8_t*>(body), bytes);
    return true;
}

const MapChunkInfo s_chunkInfo[] = {
    {nullptr, nullptr, HeaderLoad, nullptr, 0.0f, "Header"},
    {nullptr, nullptr, nullptr, nullptr, 0.0f, "Editor (old)"},
    {TerrainRowCreate, MemberDestroy<&Map::terrain, TerrainDestroy>, TerrainRowLoad,
     TerrainRowBloat, 0.5f, "Terrain"},
    {MemberCreate<&Map::zones, MakeZones>, MemberDestroy<&Map::zones, ZonesDestroy>,
     MemberLoad<&Map::zones, ReadZones>, ZonesRowBloat, 0.05f, "Zones"},
    {MemberCreate<&Map::props, MakeProps>, MemberDestroy<&Map::props, PropsDestroy>,
     MemberLoad<&Map::props, ReadProps>, PropsRowBloat, 0.15f, "Props"},
    {nullptr, nullptr, nullptr, nullptr, 0.0f, "Obsolete (1)"},
    {MemberCreate<&Map::water, MakeWater>, MemberDestroy<&Map::water, WaterDestroy>,
     MemberLoad<&Map::water, ReadWater>, nullptr, 0.0f, "Water"},
    {MissionRowCreate, nullptr, MissionRowLoad, nullptr, 0.0f, "Mission"},
    {MemberCreate<&Map::path, MakePath>, MemberDestroy<&Map::path, PathDestroy>,
     MemberLoad<&Map::path, ReadPath>, PathRowBloat, 0.15f, "Path"},
    {EnvRowCreate, MemberDestroy<&Map::environment, EnvDestroy>, EnvRowLoad, nullptr, 0.0f,
     "Environment"},
    {MemberCreate<&Map::locations, MakeLocations>, MemberDestroy<&Map::locations, LocationsDestroy>,
     MemberLoad<&Map::locations, ReadLocations>, LocationsRowBloat, 0.0f, "Locations"},
    {nullptr, nullptr, nullptr, nullptr, 0.0f, "Obsolete (2)"},
    {ParamsRowCreate, nullptr, ParamsRowLoad, ParamsRowBloat, 0.0f, "Map Parameters"},
    {nullptr, nullptr, nullptr, nullptr, 0.0f, "Editor"},
    {MemberCreate<&Map::collision, MakeCollision>, MemberDestroy<&Map::collision, CollisionDestroy>,
     MemberLoad<&Map::collision, ReadCollision>, CollisionRowBloat, 0.0f, "Collision"},
    {MemberCreate<&Map::light, MakeLight>, MemberDestroy<&Map::light, MapLightDestroy>,
     MemberLoad<&Map::light, ReadLight>, nullptr, 0.0f, "Light"},
    {MemberCreate<&Map::shore, MakeShore>, MemberDestroy<&Map::shore, ShoreDestroy>,
     MemberLoad<&Map::shore, ReadShore>, nullptr, 0.0f, "Shore"},
    {MemberCreate<&Map::sight, MakeSight>, MemberDestroy<&Map::sight, SightDestroy>,
     MemberLoad<&Map::sight, ReadSight>, SightRowBloat, 0.1f, "Sight"},
    {MemberCreate<&Map::sound, MakeSound>, MemberDestroy<&Map::sound, MapSoundDestroy>,
     MemberLoad<&Map::sound, ReadSound>, nullptr, 0.0f, "Sound"},
    {MemberCreate<&Map::cubeMap, MakeCubeMap>, MemberDestroy<&Map::cubeMap, CubeMapDestroy>,
     MemberLoad<&Map::cubeMap, ReadCubeMap>, nullptr, 0.0f, "CubeMap"},
    {VisDataRowCreate, VisDataRowDestroy, VisDataRowLoad, nullptr, 0.03f, "VisData"},
    {MemberCreate<&Map::occluders, MakeOccluders>, MemberDestroy<&Map::occluders, OccludersDestroy>,
     MemberLoad<&Map::occluders, ReadOccluders>, nullptr, 0.02f, "Occluders"},
    {MemberCreate<&Map::pathEngine, MakePe>, MemberDestroy<&Map::pathEngine, PeDestroy>,
     MemberLoad<&Map::pathEngine, ReadPe>, PeRowBloat, 0.0f, "PathEngine"},
};
static_assert(std::size(s_chunkInfo) == MAP_CHUNK_KINDS);

struct MapChunkEntry {
    uint32_t id;
    uint32_t flags;   // bit 0: a conversion does not carry the kind's Dependencies over
};

constexpr uint32_t MAP_ENTRY_NO_DEPENDENCIES = 1;

const MapChunkEntry s_clientList[] = {
    {MAP_CHUNK_HEADER, 0},     {MAP_CHUNK_PARAMS, 0},      {MAP_CHUNK_PROPS, 0},
    {MAP_CHUNK_ZONES, 0},      {MAP_CHUNK_COLLISION, 0},   {MAP_CHUNK_CUBEMAP, 0},
    {MAP_CHUNK_TERRAIN, 0},    {MAP_CHUNK_MISSION, 0},     {MAP_CHUNK_WATER, 0},
    {MAP_CHUNK_PATH, 0},       {MAP_CHUNK_ENVIRONMENT, 0}, {MAP_CHUNK_LOCATIONS, 0},
    {MAP_CHUNK_LIGHT, 0},      {MAP_CHUNK_SHORE, 0},       {MAP_CHUNK_SIGHT, 0},
    {MAP_CHUNK_SOUND, 0},      {MAP_CHUNK_VISDATA, 0},     {MAP_CHUNK_OCCLUDERS, 0},
    {MAP_CHUNK_PATHENGINE, 0},
};

const MapChunkEntry s_editList[] = {
    {MAP_CHUNK_HEADER, 0},    {MAP_CHUNK_PARAMS, 0},     {MAP_CHUNK_EDITOR_OLD, 0},
    {MAP_CHUNK_PROPS, 0},     {MAP_CHUNK_ZONES, 0},      {MAP_CHUNK_COLLISION, 0},
    {MAP_CHUNK_CUBEMAP, 0},   {MAP_CHUNK_TERRAIN, 0},    {MAP_CHUNK_MISSION, 0},
    {MAP_CHUNK_WATER, 0},     {MAP_CHUNK_PATH, 0},       {MAP_CHUNK_ENVIRONMENT, 0},
    {MAP_CHUNK_LOCATIONS, 0}, {MAP_CHUNK_LIGHT, 0},      {MAP_CHUNK_SHORE, 0},
    {MAP_CHUNK_SIGHT, 0},     {MAP_CHUNK_SOUND, 0},      {MAP_CHUNK_VISDATA, 0},
    {MAP_CHUNK_OCCLUDERS, 0}, {MAP_CHUNK_PATHENGINE, 0}, {MAP_CHUNK_EDITOR, 0},
};

const MapChunkEntry s_serverList[] = {
    {MAP_CHUNK_HEADER, 0},
    {MAP_CHUNK_PARAMS, 0},
    {MAP_CHUNK_PROPS, MAP_ENTRY_NO_DEPENDENCIES},
    {MAP_CHUNK_TERRAIN, MAP_ENTRY_NO_DEPENDENCIES},
    {MAP_CHUNK_MISSION, 0},
    {MAP_CHUNK_PATH, 0},
    {MAP_CHUNK_LOCATIONS, 0},
    {MAP_CHUNK_SIGHT, 0},
    {MAP_CHUNK_PATHENGINE, 0},
};

struct MapTypeInfo {
    uint32_t count;
    const MapChunkEntry* list;
    uint32_t stage;
    uint8_t containerType;
};

const MapTypeInfo s_mapTypes[MAP_TYPES] = {
    {uint32_t(std::size(s_clientList)), s_clientList, MAP_STAGE_BLOAT, MAP_CONTAINER_CLIENT},
    {uint32_t(std::size(s_editList)), s_editList, MAP_STAGE_RAW, 1},
    {uint32_t(std::size(s_serverList)), s_serverList, MAP_STAGE_BLOAT, 1},
    {uint32_t(std::size(s_editList)), s_editList, MAP_STAGE_BLOAT, 1},
};

bool MapIsContainer(uint32_t bytes, const void* data) {
    uint8_t type = RiffGetType(bytes, data);
    return type == 1 || type == MAP_CONTAINER_CLIENT;
}

void MapLogNotRiff(const char16_t* fileName) {
    FileDisplayName name;
    FileDisplayNameInit(&name, fileName);
    LogMsgW(2, u"Map '%s' is not a valid riff type", name.text);
}

// Reads a kind's Dependencies chunk, if there is one, into names (each name with its NUL, then
// one NUL ending the list). False when the chunk is refused.
bool MapReadNames(HRiff riff, uint32_t stage, uint32_t kind, TArray<char16_t>* names, bool* found) {
    uint32_t id = MapChunkId(stage, MAP_CHUNK_TYPE_DEPENDENCIES, kind);
    uint32_t bytes;
    const void* body = RiffChunkLock(riff, id, &bytes);
    *found = body != nullptr;
    if (!body)
        return true;
    bool read = MapPath(bytes, body, names);
    RiffChunkUnlock(riff, id);
    if (read)
        names->Add(0);
    return read;
}

}   // namespace

uint32_t MapChunkId(uint32_t stage, uint32_t chunkType, uint32_t baseId) {
    ASSERT_TEXT(stage < 16, "stage < 16");
    ASSERT_TEXT(baseId < (1u << MAP_CHUNK_TYPE_SHIFT), "baseId < (1 << TYPE_SHIFT)");
    ASSERT(chunkType < MAP_CHUNK_TYPES);
    return (stage << 28) | (chunkType << MAP_CHUNK_TYPE_SHIFT) | baseId;
}

const MapChunkInfo& MapGetChunkInfo(uint32_t baseId) {
    ASSERT_TEXT(baseId < std::size(s_chunkInfo), "ptr->id < arrsize(s_chunkInfo)");
    return s_chunkInfo[baseId];
}

void MapReportChunk(uint32_t severity, const char16_t* fileName, const char* word,
                    const char* chunkName, uint32_t stage, uint32_t chunkType) {
    ASSERT_TEXT(stage < std::size(s_stageText), "mapStage < arrsize(s_stageText)");
    ASSERT_TEXT(chunkType < std::size(s_typeText), "chunkType < arrsize(s_typeText)");
    FileDisplayName name;
    FileDisplayNameInit(&name, fileName);
    LogMsgW(severity, u"Map '%s' %S chunk '%S %S %S'", name.text, word, chunkName,
            s_stageText[stage], s_typeText[chunkType]);
}

Map* MapLoad(uint32_t mapType, const char16_t* fileName, uint32_t option, uint32_t bytes,
             const void* data, MsProgress* progress) {
    ASSERT(mapType < MAP_TYPES);
    ASSERT(fileName);
    ASSERT(bytes && data);
    if (!MapIsContainer(bytes, data)) {
        MapLogNotRiff(fileName);
        return nullptr;
    }
    HRiff riff = RiffOpen(RIFF_CREATE_NO_COPY, bytes, data);
    ASSERT(riff);
    const MapTypeInfo& type = s_mapTypes[mapType];
    const uint32_t stage = type.stage;
    Map* map = new Map;
    map->type = mapType;

    TArray<char16_t> names(256);
    uint32_t done = 0;
    bool failed = false;
    for (; done < type.count && !failed; ++done) {
        const uint32_t kind = type.list[done].id;
        const MapChunkInfo& info = MapGetChunkInfo(kind);
        ASSERT_TEXT(info.load, "info.load");
        MsProgressBeginTask(progress, 1.0f / float(type.count));
        names.SetCountLower(0);
        bool haveNames;
        if (!MapReadNames(riff, stage, kind, &names, &haveNames)) {
            MapReportChunk(2, fileName, "corrupt", info.name, stage, MAP_CHUNK_TYPE_DEPENDENCIES);
            failed = true;
            break;
        }
        const uint32_t dataId = MapChunkId(stage, MAP_CHUNK_TYPE_DATA, kind);
        uint32_t bodyBytes;
        const void* body = RiffChunkLock(riff, dataId, &bodyBytes);
        if (!body && !haveNames) {
            if (!info.create) {
                MapReportChunk(2, fileName, "missing", info.name, stage, MAP_CHUNK_TYPE_DATA);
                failed = true;
                break;
            }
            info.create(MapSize(map), mapType, stage, progress, map);
        } else {
            bool loaded = info.load(stage, fileName, mapType, option, bodyBytes, body,
                                    haveNames ? names.Ptr() : nullptr, progress, map);
            if (body)
                RiffChunkUnlock(riff, dataId);
            if (!loaded) {
                MapReportChunk(2, fileName, "corrupt", info.name, stage, MAP_CHUNK_TYPE_DATA);
                failed = true;
                break;
            }
        }
        MsProgressEndTask(progress);
    }
    HandleRelease(riff);
    if (failed) {
        MsProgressCancelTask(progress);
        for (uint32_t i = done; i-- > 0;) {
            const MapChunkInfo& info = MapGetChunkInfo(type.list[i].id);
            if (info.destroy)
                info.destroy(stage, map);
        }
        MapMissionFree(&map->mission);
        delete map;
        return nullptr;
    }
    MapParamsApplyMaterialMode(map->params);
    return map;
}

Map* MapCreateDefault(uint32_t mapType, const Vector2& size, MsProgress* progress) {
    ASSERT(mapType < MAP_TYPES);
    const MapTypeInfo& type = s_mapTypes[mapType];
    Map* map = new Map;
    map->type = mapType;
    for (uint32_t i = 0; i < type.count; ++i) {
        const MapChunkInfo& info = MapGetChunkInfo(type.list[i].id);
        MsProgressBeginTask(progress, 1.0f / float(type.count));
        if (info.create)
            info.create(size, mapType, type.stage, progress, map);
        MsProgressEndTask(progress);
    }
    return map;
}

void MapDestroy(Map* map) {
    ASSERT(map);
    MapParamsResetMaterialMode();
    const MapTypeInfo& type = s_mapTypes[map->type];
    for (uint32_t i = type.count; i-- > 0;) {
        const MapChunkInfo& info = MapGetChunkInfo(type.list[i].id);
        if (info.destroy)
            info.destroy(type.stage, map);
    }
    MapMissionFree(&map->mission);
    delete map;
}

bool MapConvertStage(const char16_t* fileName, uint32_t bytes, const void* data, uint32_t mapType,
                     uint32_t targetStage, MsProgress* progress, TArray<uint8_t>* output,
                     FMapNameTranslator translator, uintptr_t translatorData) {
    ASSERT(fileName && output);
    ASSERT(bytes && data);
    ASSERT(mapType < MAP_TYPES);
    ASSERT(targetStage < MAP_STAGES);
    ASSERT(mapType != MAP_TYPE_EDIT || targetStage == MAP_STAGE_RAW);
    if (!MapIsContainer(bytes, data)) {
        MapLogNotRiff(fileName);
        return false;
    }
    const uint32_t sourceStage = targetStage ? targetStage - 1 : 0;
    const MapTypeInfo& type = s_mapTypes[mapType];
    HRiff source = RiffOpen(RIFF_CREATE_NO_COPY, bytes, data);
    ASSERT(source);
    HRiff dest = RiffCreate(type.containerType);

    MapBloatState state = {};
    TArray<char16_t> names(256);
    TArray<char16_t> translated(256);
    bool ok = true;
    for (uint32_t i = 0; i < type.count && ok; ++i) {
        const MapChunkEntry& entry = type.list[i];
        const MapChunkInfo& info = MapGetChunkInfo(entry.id);
        MsProgressBeginTask(progress, 1.0f / float(type.count));
        names.SetCountLower(0);
        bool haveNames = false;
        if (!(entry.flags & MAP_ENTRY_NO_DEPENDENCIES) &&
            !MapReadNames(source, sourceStage, entry.id, &names, &haveNames)) {
            MapReportChunk(2, fileName, "corrupt", info.name, sourceStage,
                           MAP_CHUNK_TYPE_DEPENDENCIES);
            ok = false;
            MsProgressEndTask(progress);
            break;
        }
        const uint32_t sourceId = MapChunkId(sourceStage, MAP_CHUNK_TYPE_DATA, entry.id);
        uint32_t bodyBytes;
        const void* body = RiffChunkLock(source, sourceId, &bodyBytes);
        if (body || haveNames) {
            const uint32_t destId = MapChunkId(targetStage, MAP_CHUNK_TYPE_DATA, entry.id);
            TArray<uint8_t>* chunk = RiffChunkBeginWrite(dest, destId);
            bool bloated = true;
            if (info.bloat)
                bloated = info.bloat(targetStage, mapType, bodyBytes, body,
                                     haveNames ? names.Ptr() : nullptr, &state, progress, chunk);
            if (bloated && !chunk->Count() && body)
                chunk->Append(static_cast<const uint8_t*>(body), bodyBytes);
            RiffChunkEndWrite(dest, destId);
            if (!bloated) {
                MapReportChunk(2, fileName, "corrupt", info.name, sourceStage, MAP_CHUNK_TYPE_DATA);
                ok = false;
            }
        }
        if (body)
            RiffChunkUnlock(source, sourceId);
        if (ok && haveNames) {
            const char16_t* list = names.Ptr();
            if (translator) {
                translated.SetCountLower(0);
                for (const char16_t* name = list; *name; name += StrLen(name) + 1) {
                    char16_t buffer[260];
                    const char16_t* dst = translator(name, buffer, translatorData);
                    ASSERT_TEXT(dst, "dst");
                    translated.Append(dst, StrLen(dst) + 1);
                }
                translated.Add(0);
                list = translated.Ptr();
            }
            const uint32_t depId = MapChunkId(targetStage, MAP_CHUNK_TYPE_DEPENDENCIES, entry.id);
            MapPathWrite(list, RiffChunkBeginWrite(dest, depId));
            RiffChunkEndWrite(dest, depId);
        }
        if (ok && !body && !haveNames && !info.create) {
            MapReportChunk(2, fileName, "missing", info.name, sourceStage, MAP_CHUNK_TYPE_DATA);
            ok = false;
        }
        MsProgressEndTask(progress);
    }

    if (state.terrain)
        TerrainDestroy(state.terrain);
    if (state.props)
        PropsDestroy(state.props);
    if (state.zones)
        ZonesDestroy(state.zones);
    if (state.collision)
        CollisionDestroy(state.collision);
    if (ok)
        RiffWrite(dest, output);
    HandleRelease(dest);
    HandleRelease(source);
    return ok;
}
