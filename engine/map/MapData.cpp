// The map file's chunk table: every chunk kind with its create, destroy, load and bloat, the
// kinds of each map type in their order, and the four walks over them: load, create a default
// map, destroy, and convert a map image from one stage to the next.
#include <cstring>
#include <type_traits>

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

// Indexed by the stage and chunk type numbers in MapReportChunk, so the order here must stay that
// of the stage and chunk type constants.
const char* const s_stageText[] = {"Raw", "Stripped", "Bloated"};
const char* const s_typeText[] = {"Data", "Dependencies"};

// Reads the rectangle that Map Parameters has put into the map. That kind stands second in each
// list, so the kinds after it get the final size here.
Vector2 MapSize(const Map* map) {
    return {map->params.rect.x1 - map->params.rect.x0, map->params.rect.y1 - map->params.rect.y0};
}

// Guards the loads and destroys that build or free a module's object: these work on Bloated
// chunks, and another stage reaching them is a programming error.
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
    // An empty dest is how a bloat says the body needs no change. The result points into dest or
    // into the source body, so it holds only until dest grows or the body is unlocked.
    if (dest->Count()) {
        *newBytes = dest->Count();
        *newBody = dest->Ptr();
    } else {
        *newBytes = bytes;
        *newBody = body;
    }
}

// Most kinds keep one member object: a create or load makes it where there was none, a destroy
// frees it. A load's false result is a body its reader refused. The kind's own create and load
// take what their shape asks for: nothing, the map's rectangle (and flags), the body (and
// names); the few others are given the map.
template <auto make>
auto MemberMake(Map* map) {
    using F = decltype(make);
    // The signature of make picks the branch at compile time and the first match wins. MakePath
    // takes a Map*, matches none of the tests and so reaches the last branch, while a create
    // without parameters takes the first.
    if constexpr (std::is_invocable_v<F>)
        return make();
    else if constexpr (std::is_invocable_v<F, const RectF&, uint32_t>)
        return make(map->params.rect, map->params.flags);
    else if constexpr (std::is_invocable_v<F, const RectF&>)
        return make(map->params.rect);
    else
        return make(map);
}

// The counterpart of MemberMake for loads. ReadCollision takes only the size and the body and
// matches the second test; ReadProps, ReadPath and ReadSight take the map type and the map too and
// fall through to the last call. A reader with another parameter list needs its own branch here.
template <auto read>
auto MemberRead(uint32_t bytes, const void* body, const char16_t* names, uint32_t mapType,
                Map* map) {
    using F = decltype(read);
    if constexpr (std::is_invocable_v<F>)
        return read();
    else if constexpr (std::is_invocable_v<F, uint32_t, const void*>)
        return read(bytes, body);
    else if constexpr (std::is_invocable_v<F, uint32_t, const void*, const char16_t*>)
        return read(bytes, body, names);
    else if constexpr (std::is_invocable_v<F, const RectF&, uint32_t, uint32_t, const void*,
                                           const char16_t*>)
        return read(map->params.rect, map->params.flags, bytes, body, names);
    else if constexpr (std::is_invocable_v<F, const RectF&, uint32_t, const void*, const char16_t*>)
        return read(map->params.rect, bytes, body, names);
    else
        return read(bytes, body, names, mapType, map);
}

// slot is a pointer to the member of Map that the row owns. MapLoad uses this for a kind the file
// does not have, MapCreateDefault for each kind that has a create. There is no way to report
// failure, so make has to return an object.
template <auto slot, auto make>
void MemberCreate(const Vector2& size, uint32_t mapType, uint32_t stage, MsProgress* progress,
                  Map* map) {
    // The slot must be empty, which holds as long as a kind stands only once in a list.
    ASSERT_TEXT(!(map->*slot), "!map->member");
    map->*slot = MemberMake<make>(map);
    ASSERT_TEXT(map->*slot, "map->member");
}

// Expects the object to exist, so it may run only for rows whose create or load succeeded. MapLoad
// keeps to this by leaving the failing row out of its walk back.
template <auto slot, auto destroy>
void MemberDestroy(uint32_t stage, Map* map) {
    MapAssertBloated(stage);
    ASSERT_TEXT(map->*slot, "map->member");
    destroy(map->*slot);
    // Cleared so that a second destroy meets the assertion above and not a stale pointer.
    map->*slot = nullptr;
}

// A refused body leaves the slot null and returns false. MapLoad then reports the chunk as
// corrupt, and nothing of this row is left to free.
template <auto slot, auto read>
bool MemberLoad(uint32_t stage, const char16_t* fileName, uint32_t mapType, uint32_t option,
                uint32_t bytes, const void* body, const char16_t* names, MsProgress* progress,
                Map* map) {
    MapAssertBloated(stage);
    ASSERT_TEXT(!(map->*slot), "!map->member");
    map->*slot = MemberRead<read>(bytes, body, names, mapType, map);
    return map->*slot != nullptr;
}

// Header
bool HeaderLoad(uint32_t stage, const char16_t* fileName, uint32_t mapType, uint32_t option,
                uint32_t bytes, const void* body, const char16_t* names, MsProgress* progress,
                Map* map) {
    // Only checks the body: the map is not passed on, so the row needs no destroy. It has no
    // create either, which makes the header a chunk that a file must have.
    return MapHeaderLoad(bytes, body);
}

// Terrain
void TerrainRowCreate(const Vector2& size, uint32_t mapType, uint32_t stage, MsProgress* progress,
                      Map* map) {
    // Flat terrain is made for client maps only; the other map types stop here.
    ASSERT_TEXT(mapType == MAP_TYPE_CLIENT, "Client cannot create server maps");
    ASSERT_TEXT(!map->terrain, "!map->terrain");
    map->terrain = TerrainCreateFlat(map->params.rect, map->params.flags);
    ASSERT_TEXT(map->terrain, "map->terrain");
    // Zones keep a link to the terrain. They stand before Terrain in the client list, so
    // map->zones is already set.
    ZonesSetTerrain(map->zones, map->terrain);
}

// Builds the terrain only for a client map with a body. A chunk that has Dependencies but no Data
// arrives with a null body, leaves the terrain null and is reported as corrupt.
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

// Works in two halves of the progress: first the bloated bytes, then a live terrain made from
// them, kept in the state because the Path bloat needs one.
bool TerrainRowBloat(uint32_t targetStage, uint32_t mapType, uint32_t bytes, const void* body,
                     const char16_t* names, MapBloatState* state, MsProgress* progress,
                     TArray<uint8_t>* dest) {
    MsProgressBeginTask(progress, 0.5f);
    bool bloated = TerrainBloat(state->params.rect, bytes, body, progress, dest);
    MsProgressEndTask(progress);
    // The first task is already ended here, so the early return leaves the caller's progress
    // nesting balanced.
    if (!bloated)
        return false;
    MsProgressBeginTask(progress, 0.5f);
    uint32_t newBytes;
    const void* newBody;
    MapNewBytes(dest, bytes, body, &newBytes, &newBody);
    // A terrain that cannot be built from the new bytes does not fail this row. It shows later,
    // when PathRowBloat finds no terrain in the state and refuses.
    if (newBody && !state->terrain) {
        state->terrain = TerrainCreateFromData(state->params.rect, state->params.flags, newBytes,
                                               newBody, MapNamesOrEmpty(names), progress);
        // Zones come earlier in the list but are missing from the state when the file has no Zones
        // chunk, hence the test.
        if (state->terrain && state->zones)
            ZonesSetTerrain(state->zones, state->terrain);
    }
    MsProgressEndTask(progress);
    return true;
}

// Zones
bool ZonesRowBloat(uint32_t targetStage, uint32_t mapType, uint32_t bytes, const void* body,
                   const char16_t* names, MapBloatState* state, MsProgress* progress,
                   TArray<uint8_t>* dest) {
    // The bloated zones are also loaded into the state for the terrain, Path and Sight steps. They
    // are optional there: this row succeeds even when ZonesLoad gives null, and PathBloat and
    // SightBloat are then passed null.
    if (!ZonesBloat(state->params.rect, state->params.flags, bytes, body, dest))
        return false;
    uint32_t newBytes;
    const void* newBody;
    MapNewBytes(dest, bytes, body, &newBytes, &newBody);
    if (!state->zones)
        state->zones = ZonesLoad(state->params.rect, state->params.flags, newBytes, newBody, names);
    return true;
}

// Props
Props* ReadProps(uint32_t bytes, const void* body, const char16_t* names, uint32_t mapType,
                 Map* map) {
    ASSERT_TEXT(mapType == MAP_TYPE_CLIENT, "Only clients can bloat client maps");
    return PropsImport(map->params.rect, bytes, body, names, 0);
}

// Bloating takes nine tenths of the row's progress, importing the result the last tenth. Unlike
// terrain and zones, props that cannot be imported fail the row at once; the Path and Sight bloats
// both refuse to run without them.
bool PropsRowBloat(uint32_t targetStage, uint32_t mapType, uint32_t bytes, const void* body,
                   const char16_t* names, MapBloatState* state, MsProgress* progress,
                   TArray<uint8_t>* dest) {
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
        state->props = PropsImport(state->params.rect, newBytes, newBody, names, 1);
    MsProgressEndTask(progress);
    return state->props != nullptr;
}

// Mission
void MissionRowCreate(const Vector2& size, uint32_t mapType, uint32_t stage, MsProgress* progress,
                      Map* map) {
    // The mission lives inside Map and not behind a pointer, so its row has no destroy. MapDestroy
    // and the failure path of MapLoad call MapMissionFree themselves.
    MapMissionCreate(&map->mission);
}

bool MissionRowLoad(uint32_t stage, const char16_t* fileName, uint32_t mapType, uint32_t option,
                    uint32_t bytes, const void* body, const char16_t* names, MsProgress* progress,
                    Map* map) {
    return MapMissionLoad(&map->mission, bytes, body);
}

// Path: a map without a Path chunk has one start point at the origin.
PathState* MakePath(Map* map) {
    const Vector2 start = {0.0f, 0.0f};
    return PathCreate(map->params.words, 1, &start);
}

// The names are not used: the Dependencies of a Path chunk have no effect on a load.
PathState* ReadPath(uint32_t bytes, const void* body, const char16_t* names, uint32_t, Map* map) {
    return PathLoad(map->params.words, bytes, body, nullptr);
}

bool PathRowBloat(uint32_t targetStage, uint32_t mapType, uint32_t bytes, const void* body,
                  const char16_t* names, MapBloatState* state, MsProgress* progress,
                  TArray<uint8_t>* dest) {
    // Path data is computed from the terrain and the props that earlier rows left in the state. A
    // file with a Path chunk but no Terrain chunk therefore fails here, and the message names
    // Path. Zones and collision may be null.
    if (!state->terrain || !state->props)
        return false;
    // The format level is whatever the flags hold from MAP_FORMAT_LEVEL_SHIFT upwards; there is no
    // mask, so a new flag bit above the shift would change the level.
    return PathBloat(state->params.flags >> MAP_FORMAT_LEVEL_SHIFT, state->params,
                     state->params.flags, bytes, body, state->terrain, state->props, state->zones,
                     state->collision, progress, dest);
}

// Environment: over the terrain and the water, and handed to the zones.
void EnvRowCreate(const Vector2& size, uint32_t mapType, uint32_t stage, MsProgress* progress,
                  Map* map) {
    // The default environment is not given the terrain, but the assertion keeps the same order as
    // EnvRowLoad, which does need it.
    ASSERT_TEXT(map->terrain, "map->terrain");
    ASSERT_TEXT(!map->environment, "!map->environment");
    map->environment = EnvCreateDefault(map->params.rect);
    ASSERT_TEXT(map->environment, "map->environment");
    ZonesSetEnvironment(map->zones, map->environment);
}

bool EnvRowLoad(uint32_t stage, const char16_t* fileName, uint32_t mapType, uint32_t option,
                uint32_t bytes, const void* body, const char16_t* names, MsProgress* progress,
                Map* map) {
    MapAssertBloated(stage);
    ASSERT_TEXT(!map->environment, "!map->environment");
    // Takes the terrain and the water as they are now, so both must stand before Environment in a
    // list that contains it.
    map->environment = EnvLoad(map->params.rect, bytes, body, names, map->terrain, map->water);
    // The zones are told of the environment only when there is one; a refused body ends the load
    // without touching them.
    if (!map->environment)
        return false;
    ZonesSetEnvironment(map->zones, map->environment);
    return true;
}

// Locations
bool LocationsRowBloat(uint32_t targetStage, uint32_t mapType, uint32_t bytes, const void* body,
                       const char16_t* names, MapBloatState* state, MsProgress* progress,
                       TArray<uint8_t>* dest) {
    // Needs nothing from the state, so its place among the bloats does not matter.
    return LocationsBloat(bytes, body, dest);
}

// Map Parameters
void ParamsRowCreate(const Vector2& size, uint32_t mapType, uint32_t stage, MsProgress* progress,
                     Map* map) {
    // The only create that uses its size argument. The other creates that need the extent take it
    // from map->params, so this row has to run before them.
    MapParamsCreate(&map->params, size);
}

bool ParamsRowLoad(uint32_t stage, const char16_t* fileName, uint32_t mapType, uint32_t option,
                   uint32_t bytes, const void* body, const char16_t* names, MsProgress* progress,
                   Map* map) {
    return MapParamsLoad(&map->params, fileName, bytes, body);
}

// The body is carried over; the other bloats of the conversion build over the rectangle it
// gives, so a body the load would refuse fails the conversion here.
bool ParamsRowBloat(uint32_t targetStage, uint32_t mapType, uint32_t bytes, const void* body,
                    const char16_t* names, MapBloatState* state, MsProgress* progress,
                    TArray<uint8_t>* dest) {
    // Leaving dest empty makes MapConvertStage copy the body unchanged.
    return MapParamsRead(&state->params, MAP_BLOAT_NAME, bytes, body);
}

// Collision: the client keeps no outlines (its load does not read the body); a conversion hands
// them to the path map, and a body they cannot be read from fails it.
Collision* ReadCollision(uint32_t bytes, const void* body) {
    return CollisionParse(bytes, body, 0);
}

bool CollisionRowBloat(uint32_t targetStage, uint32_t mapType, uint32_t bytes, const void* body,
                       const char16_t* names, MapBloatState* state, MsProgress* progress,
                       TArray<uint8_t>* dest) {
    // Without a body there are no outlines, which is no error: the state keeps null and PathBloat
    // gets that.
    if (!body || state->collision)
        return true;
    state->collision = CollisionParse(bytes, body, 1);
    return state->collision != nullptr;
}
// Sight
Sight* MakeSight(Map* map) {
    return SightCreate(map->params.words, map->params.rect);
}

Sight* ReadSight(uint32_t bytes, const void* body, const char16_t*, uint32_t, Map* map) {
    return SightLoad(map->params.words, map->params.rect, bytes, body);
}

bool SightRowBloat(uint32_t targetStage, uint32_t mapType, uint32_t bytes, const void* body,
                   const char16_t* names, MapBloatState* state, MsProgress* progress,
                   TArray<uint8_t>* dest) {
    // The sight data is computed against the props, so a file with a Sight chunk whose state holds
    // no props fails as corrupt.
    if (!state->props)
        return false;
    return SightBloat(state->params.rect, bytes, body, state->props, state->zones, progress, dest);
}

// Sound: after the environment.
MapSound* MakeSound(Map* map) {
    ASSERT_TEXT(map->environment, "map->environment");
    return MapSoundCreate();
}

// VisData: a map without usable visibility data goes on without it.
void VisDataRowCreate(const Vector2& size, uint32_t mapType, uint32_t stage, MsProgress* progress,
                      Map* map) {}

// MemberDestroy would not do here, since visData may rightly be null: the create makes nothing and
// a load may have found nothing usable. MapVisDataFree is called with null in those cases.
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
    map->visData = MapVisDataLoad(map->params.rect, bytes, body);
    // True whatever MapVisDataLoad returned, so unusable data never fails the map.
    return true;
}

// One row per kind, indexed by the MAP_CHUNK_ constants: create, destroy, load, bloat, name. A
// null create makes the chunk mandatory in a file, a null destroy means no object to free, and a
// null bloat means the body is copied as it is. A kind without a load must not stand in a list
// that MapLoad walks.
const MapChunkInfo s_chunkInfo[] = {
    {nullptr, nullptr, HeaderLoad, nullptr, "Header"},
    {nullptr, nullptr, nullptr, nullptr, "Editor (old)"},
    {TerrainRowCreate, MemberDestroy<&Map::terrain, TerrainDestroy>, TerrainRowLoad,
     TerrainRowBloat, "Terrain"},
    {MemberCreate<&Map::zones, ZonesCreate>, MemberDestroy<&Map::zones, ZonesDestroy>,
     MemberLoad<&Map::zones, ZonesLoad>, ZonesRowBloat, "Zones"},
    {MemberCreate<&Map::props, PropsCreate>, MemberDestroy<&Map::props, PropsDestroy>,
     MemberLoad<&Map::props, ReadProps>, PropsRowBloat, "Props"},
    {nullptr, nullptr, nullptr, nullptr, "Obsolete (1)"},
    {MemberCreate<&Map::water, WaterCreate>, MemberDestroy<&Map::water, WaterDestroy>,
     MemberLoad<&Map::water, WaterLoad>, nullptr, "Water"},
    {MissionRowCreate, nullptr, MissionRowLoad, nullptr, "Mission"},
    {MemberCreate<&Map::path, MakePath>, MemberDestroy<&Map::path, PathDestroy>,
     MemberLoad<&Map::path, ReadPath>, PathRowBloat, "Path"},
    {EnvRowCreate, MemberDestroy<&Map::environment, EnvDestroy>, EnvRowLoad, nullptr,
     "Environment"},
    {MemberCreate<&Map::locations, LocationsCreate>,
     MemberDestroy<&Map::locations, LocationsDestroy>, MemberLoad<&Map::locations, LocationsLoad>,
     LocationsRowBloat, "Locations"},
    {nullptr, nullptr, nullptr, nullptr, "Obsolete (2)"},
    {ParamsRowCreate, nullptr, ParamsRowLoad, ParamsRowBloat, "Map Parameters"},
    {nullptr, nullptr, nullptr, nullptr, "Editor"},
    {MemberCreate<&Map::collision, CollisionCreate>,
     MemberDestroy<&Map::collision, CollisionDestroy>, MemberLoad<&Map::collision, ReadCollision>,
     CollisionRowBloat, "Collision"},
    {MemberCreate<&Map::light, MapLightCreate>, MemberDestroy<&Map::light, MapLightDestroy>,
     MemberLoad<&Map::light, MapLightLoad>, nullptr, "Light"},
    {MemberCreate<&Map::shore, ShoreCreate>, MemberDestroy<&Map::shore, ShoreDestroy>,
     MemberLoad<&Map::shore, ShoreLoad>, nullptr, "Shore"},
    {MemberCreate<&Map::sight, MakeSight>, MemberDestroy<&Map::sight, SightDestroy>,
     MemberLoad<&Map::sight, ReadSight>, SightRowBloat, "Sight"},
    {MemberCreate<&Map::sound, MakeSound>, MemberDestroy<&Map::sound, MapSoundDestroy>,
     MemberLoad<&Map::sound, MapSoundImport>, nullptr, "Sound"},
    {MemberCreate<&Map::cubeMap, CubeMapCreate>, MemberDestroy<&Map::cubeMap, CubeMapDestroy>,
     MemberLoad<&Map::cubeMap, CubeMapLoad>, nullptr, "CubeMap"},
    {VisDataRowCreate, VisDataRowDestroy, VisDataRowLoad, nullptr, "VisData"},
    {MemberCreate<&Map::occluders, OccludersCreate>,
     MemberDestroy<&Map::occluders, OccludersDestroy>, MemberLoad<&Map::occluders, OccludersLoad>,
     nullptr, "Occluders"},
    {MemberCreate<&Map::pathEngine, PeCreate>, MemberDestroy<&Map::pathEngine, PeDestroy>,
     MemberLoad<&Map::pathEngine, PeCreateFromData>, nullptr, "PathEngine"},
};
// Catches a missing or extra row, but not two rows swapped; the order has to be checked by hand
// against the constants.
static_assert(std::size(s_chunkInfo) == MAP_CHUNK_KINDS);

// One step of a map type's walk. The position in the list is the order of loading, creating and
// converting, and its reverse the order of destroying.
struct MapChunkEntry {
    // Index into s_chunkInfo and the low part of the chunk id in the file.
    uint32_t id;
    uint32_t flags;   // bit 0: a conversion does not carry the kind's Dependencies over
};

constexpr uint32_t MAP_ENTRY_NO_DEPENDENCIES = 1;

// The order carries the dependencies between modules: Map Parameters first for the rectangle,
// Zones before Terrain and Environment because both are handed to them, Terrain and Water before
// Environment, Props, Zones, Collision and Terrain before Path, Environment before Sound.
// Destroying goes backwards, so ZonesDestroy runs after the terrain and the environment are gone
// and must not use them.
const MapChunkEntry s_clientList[] = {
    {MAP_CHUNK_HEADER, 0},     {MAP_CHUNK_PARAMS, 0},      {MAP_CHUNK_PROPS, 0},
    {MAP_CHUNK_ZONES, 0},      {MAP_CHUNK_COLLISION, 0},   {MAP_CHUNK_CUBEMAP, 0},
    {MAP_CHUNK_TERRAIN, 0},    {MAP_CHUNK_MISSION, 0},     {MAP_CHUNK_WATER, 0},
    {MAP_CHUNK_PATH, 0},       {MAP_CHUNK_ENVIRONMENT, 0}, {MAP_CHUNK_LOCATIONS, 0},
    {MAP_CHUNK_LIGHT, 0},      {MAP_CHUNK_SHORE, 0},       {MAP_CHUNK_SIGHT, 0},
    {MAP_CHUNK_SOUND, 0},      {MAP_CHUNK_VISDATA, 0},     {MAP_CHUNK_OCCLUDERS, 0},
    {MAP_CHUNK_PATHENGINE, 0},
};

// The client list in the same order with the two Editor kinds added, so a kind added for clients
// belongs in both lists.
const MapChunkEntry s_editList[] = {
    {MAP_CHUNK_HEADER, 0},    {MAP_CHUNK_PARAMS, 0},     {MAP_CHUNK_EDITOR_OLD, 0},
    {MAP_CHUNK_PROPS, 0},     {MAP_CHUNK_ZONES, 0},      {MAP_CHUNK_COLLISION, 0},
    {MAP_CHUNK_CUBEMAP, 0},   {MAP_CHUNK_TERRAIN, 0},    {MAP_CHUNK_MISSION, 0},
    {MAP_CHUNK_WATER, 0},     {MAP_CHUNK_PATH, 0},       {MAP_CHUNK_ENVIRONMENT, 0},
    {MAP_CHUNK_LOCATIONS, 0}, {MAP_CHUNK_LIGHT, 0},      {MAP_CHUNK_SHORE, 0},
    {MAP_CHUNK_SIGHT, 0},     {MAP_CHUNK_SOUND, 0},      {MAP_CHUNK_VISDATA, 0},
    {MAP_CHUNK_OCCLUDERS, 0}, {MAP_CHUNK_PATHENGINE, 0}, {MAP_CHUNK_EDITOR, 0},
};

// A server map has no zones, collision, water, environment or sound. The flag on Props and Terrain
// leaves their Dependencies unread in a conversion, so not even a damaged one would count.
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
    // The stage whose chunks MapLoad reads, also passed to the creates and destroys.
    uint32_t stage;
    // The container type of a file that MapConvertStage writes. Reading does not compare it with
    // the map type: MapIsContainer takes either of the two.
    uint8_t containerType;
};

// Indexed by map type. The second and fourth rows share the edit list and differ only in the
// stage.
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
    // names is appended to and not cleared, so callers empty it first. Two names "ab" and "c" end
    // up as a b 0 c 0 0, six characters, and a chunk with no names as the single closing 0.
    uint32_t id = MapChunkId(stage, MAP_CHUNK_TYPE_DEPENDENCIES, kind);
    uint32_t bytes;
    const void* body = RiffChunkLock(riff, id, &bytes);
    *found = body != nullptr;
    // A missing chunk is no error; found tells it apart from a chunk with an empty list.
    if (!body)
        return true;
    bool read = MapPath(bytes, body, names);
    // Unlocked before the result is looked at, so a refused chunk is released as well.
    RiffChunkUnlock(riff, id);
    if (read)
        names->Add(0);
    return read;
}

}   // namespace

// Packs the stage into the top four bits, the chunk type below it and the kind lowest, which is
// why each part has an upper limit. The Bloated (2) Data (0) chunk of Map Parameters, row 12 of
// s_chunkInfo, gets the id 0x2000000C.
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

// word is the verdict, "corrupt" or "missing" in the calls here. A client file without a header
// gives: Map 'name' missing chunk 'Header Bloated Data'.
void MapReportChunk(uint32_t severity, const char16_t* fileName, const char* word,
                    const char* chunkName, uint32_t stage, uint32_t chunkType) {
    ASSERT_TEXT(stage < std::size(s_stageText), "mapStage < arrsize(s_stageText)");
    ASSERT_TEXT(chunkType < std::size(s_typeText), "chunkType < arrsize(s_typeText)");
    FileDisplayName name;
    FileDisplayNameInit(&name, fileName);
    LogMsgW(severity, u"Map '%s' %S chunk '%S %S %S'", name.text, word, chunkName,
            s_stageText[stage], s_typeText[chunkType]);
}

// Walks the type's list once, and each kind is loaded from its chunks, created when it has none,
// or fails the map. The caller owns the result and frees it with MapDestroy; on failure everything
// built so far is undone and null returned.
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

    // One buffer serves all kinds. The names a load receives point into it and are overwritten for
    // the next kind, so a load must not keep the pointer.
    TArray<char16_t> names(256);
    uint32_t done = 0;
    bool failed = false;
    // done counts the rows that are complete. A break skips the increment, so after a failure at
    // index 5 it is 5, and the walk back destroys rows 4 to 0 but not the one that failed.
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
        // Dependencies alone are enough to call the load, which then has to cope with a null body.
        // Only when both chunks are absent does the kind fall back to its create.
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
            // Comes before the test of the result, so that a refused body is unlocked too.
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
        // The breaks above leave the row's progress task open; this closes it in place of
        // MsProgressEndTask.
        MsProgressCancelTask(progress);
        // Backwards, so that what was built on other parts goes before them.
        for (uint32_t i = done; i-- > 0;) {
            const MapChunkInfo& info = MapGetChunkInfo(type.list[i].id);
            if (info.destroy)
                info.destroy(stage, map);
        }
        // Runs even when the load failed before the Mission row, so MapMissionFree has to accept a
        // mission that was never created or loaded.
        MapMissionFree(&map->mission);
        delete map;
        return nullptr;
    }
    // Done only once the whole map stands, so the failure path has no mode to reset. MapDestroy
    // takes it back.
    MapParamsApplyMaterialMode(map->params);
    return map;
}

// Walks the same list without a file. Map Parameters turns size into the rectangle, and the kinds
// after it build over that. Kinds without a create, such as Header, are passed over, and there is
// no failure path: the creates assert what they need.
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
    // Takes no map, so the mode it resets is shared and not part of the map being freed.
    MapParamsResetMaterialMode();
    // The type stored at creation finds the list again; changing map->type in between would call
    // the wrong destroys.
    const MapTypeInfo& type = s_mapTypes[map->type];
    for (uint32_t i = type.count; i-- > 0;) {
        const MapChunkInfo& info = MapGetChunkInfo(type.list[i].id);
        if (info.destroy)
            info.destroy(type.stage, map);
    }
    MapMissionFree(&map->mission);
    delete map;
}

// Copies a map image kind by kind into a new container, one stage higher, running the bloats on
// the step to Bloated. output is written only when each kind of the list succeeded, so a failure
// leaves it as it was.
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
    // A server map never reaches a client's conversion: its arrival is a programming error.
    ASSERT_TEXT(mapType != MAP_TYPE_SERVER, "Clients cannot bloat server maps");
    // Still refuses the map where execution goes on past the assertion.
    if (mapType == MAP_TYPE_SERVER)
        return false;
    // A conversion climbs one stage: Bloated (2) is made from Stripped (1). Raw (0) has no stage
    // below it and is read from Raw itself.
    const uint32_t sourceStage = targetStage ? targetStage - 1 : 0;
    const MapTypeInfo& type = s_mapTypes[mapType];
    HRiff source = RiffOpen(RIFF_CREATE_NO_COPY, bytes, data);
    ASSERT(source);
    HRiff dest = RiffCreate(type.containerType);

    // Carries what one bloat builds for later ones: the parameters, props, zones, collision and
    // terrain. The objects belong to this function and are freed at its end.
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
        // The flag is tested first, so for such a kind the chunk is not even read, its bloat gets
        // null names, and no Dependencies are written.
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
            // Only the step to Bloated has bloats; a lower stage carries each body over.
            if (info.bloat && targetStage == MAP_STAGE_BLOAT)
                bloated = info.bloat(targetStage, mapType, bodyBytes, body,
                                     haveNames ? names.Ptr() : nullptr, &state, progress, chunk);
            // Covers kinds without a bloat, steps below Bloated, and bloats that left the chunk
            // empty because nothing had to change.
            if (bloated && !chunk->Count() && body)
                chunk->Append(static_cast<const uint8_t*>(body), bodyBytes);
            // Also closes a chunk whose bloat failed, which does no harm because dest is then
            // never written out.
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
            // The translator changes only the names that are written; the bloat above has already
            // worked with the originals.
            if (translator) {
                translated.SetCountLower(0);
                // Steps over each name and its NUL until the empty name that ends the list.
                for (const char16_t* name = list; *name; name += StrLen(name) + 1) {
                    // A translator that fills this has room for 259 characters and the NUL. It may
                    // return another pointer instead, since the result is copied at once. An empty
                    // result would read as the end of the list.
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
        // A kind that has a create may be absent: nothing is written for it, and MapLoad makes the
        // default later. One without a create is mandatory, so its absence fails the conversion.
        if (ok && !body && !haveNames && !info.create) {
            MapReportChunk(2, fileName, "missing", info.name, sourceStage, MAP_CHUNK_TYPE_DATA);
            ok = false;
        }
        MsProgressEndTask(progress);
    }

    // Reached after success and failure alike. Each object may be null, when its chunk was absent
    // or the walk stopped before it.
    if (state.terrain)
        TerrainDestroy(state.terrain);
    if (state.props)
        PropsDestroy(state.props);
    if (state.zones)
        ZonesDestroy(state.zones);
    if (state.collision)
        CollisionDestroy(state.collision);
    // The image is put together from dest here, so it has to come before dest is released.
    if (ok)
        RiffWrite(dest, output);
    HandleRelease(dest);
    HandleRelease(source);
    return ok;
}
