// engine/map/MapInt.h: the map object, its chunk table and the small chunks inside the map
// module. The thread of the event context that owns the map (conversions: any one thread).
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"
#include "base/rtl/Handle.h"
#include "base/rtl/Math.h"
#include "engine/map/Map.h"
#include "engine/map/MapFile.h"
#include "engine/map/MapOverlay.h"
#include "engine/map/services/MsChunk.h"
#include "engine/map/services/MsProgress.h"

struct Collision;
struct CubeMap;
struct Environment;
struct Locations;
struct MapLight;
struct MapSound;
struct MapVisData;
struct Occluders;
struct PeObject;
struct PathState;
struct Props;
struct Shore;
struct Sight;
struct Terrain;
struct Water;
struct Zones;

struct MapParams {
    RectF rect;
    uint32_t flags;   // top byte: the format level
    uint32_t words[4];
};

struct MapMission {
    TArray<MapStartPoint> starts[MAP_MISSION_START_TYPES];
    Vector3 eye;
    Vector3 target;
};

enum : uint32_t {
    MAP_UPDATE_CAMERA = 1,
    MAP_UPDATE_DEVICE_RESET = 2,
};

enum : uint32_t {
    MAP_RENDER_OVERLAYS = 1,
    MAP_RENDER_REFLECTION_VISIBLE = 2,
};

struct Map {
    uint32_t type = 0;
    MapParams params = {};
    Locations* locations = nullptr;
    MapMission mission;
    PathState* path = nullptr;
    PeObject* pathEngine = nullptr;
    Props* props = nullptr;
    Sight* sight = nullptr;
    Terrain* terrain = nullptr;
    Collision* collision = nullptr;
    uint32_t mapId = 0;
    uint32_t frameCount = 0;
    Vector3 eye = {};
    Vector3 target = {};
    Vector3 up = {};
    uint32_t inCinematic = 0;
    uint32_t updateFlags = 0;
    CubeMap* cubeMap = nullptr;
    uint32_t pathDisplay = 0;
    Environment* environment = nullptr;
    MapLight* light = nullptr;
    uint32_t renderFlags = ~0u;
    MapOverlayList overlays;
    TArray<HHandle> renderModels;        // empty outside a reflection or view render
    Vector3 viewDirection = {1, 0, 0};   // the last update's
    Occluders* occluders = nullptr;
    Shore* shore = nullptr;
    MapSound* sound = nullptr;
    MapVisData* visData = nullptr;
    Water* water = nullptr;
    Zones* zones = nullptr;
};

// What the bloats of one conversion share; the conversion frees the objects.
struct MapBloatState {
    MapParams params;
    Props* props;
    Zones* zones;
    Terrain* terrain;
    Collision* collision;
};

// The chunk table's operations; names is a packed list ended by an empty string, or null.
using FMapChunkCreate = void (*)(const Vector2& size, uint32_t mapType, uint32_t stage,
                                 MsProgress* progress, Map* map);
using FMapChunkDestroy = void (*)(uint32_t stage, Map* map);
using FMapChunkLoad = bool (*)(uint32_t stage, const char16_t* fileName, uint32_t mapType,
                               uint32_t option, uint32_t bytes, const void* body,
                               const char16_t* names, MsProgress* progress, Map* map);
using FMapChunkBloat = bool (*)(uint32_t targetStage, uint32_t mapType, uint32_t bytes,
                                const void* body, const char16_t* names, MapBloatState* state,
                                MsProgress* progress, TArray<uint8_t>* dest);

struct MapChunkInfo {
    FMapChunkCreate create;
    FMapChunkDestroy destroy;
    FMapChunkLoad load;
    FMapChunkBloat bloat;
    const char* name;
};
const MapChunkInfo& MapGetChunkInfo(uint32_t baseId);

// Renames a dependency: (name, buffer of 260 characters, data word) -> the new name.
using FMapNameTranslator = const char16_t* (*)(const char16_t* name, char16_t* buffer,
                                               uintptr_t data);

Map* MapLoad(uint32_t mapType, const char16_t* fileName, uint32_t option, uint32_t bytes,
             const void* data, MsProgress* progress);
Map* MapCreateDefault(uint32_t mapType, const Vector2& size, MsProgress* progress);
void MapDestroy(Map* map);
bool MapConvertStage(const char16_t* fileName, uint32_t bytes, const void* data, uint32_t mapType,
                     uint32_t targetStage, MsProgress* progress, TArray<uint8_t>* output,
                     FMapNameTranslator translator, uintptr_t translatorData);
void MapReportChunk(uint32_t severity, const char16_t* fileName, const char* word,
                    const char* chunkName, uint32_t stage, uint32_t chunkType);

// The current map of the calling thread's context, or null.
Map* MapGetCurrent();

// Loads a map file (option word as MapOpen's); with byteArray the file's content is copied into it.
Map* MapLoadFile(const char16_t* fileName, uint32_t mapType, uint32_t option,
                 TArray<uint8_t>* byteArray, MsProgress* progress);
bool MapRebloatFile(uint32_t fileId, uint32_t mapType, uint32_t bytes, const void* data,
                    TArray<uint8_t>* output, MsProgress* progress);
// Logging is silenced while the event context plays a recording back.
bool MapIsPlayback();

// The path coverage display: the image of a coverage mask (one byte per cell, non-zero covered)
// is square, each side the larger mask side rounded up to a power of two; RGB 565, covered cells
// red. Each pixel of a larger image is the area-weighted mean of the cells under it.
struct MapDims {
    uint32_t x, y;
};
MapDims MapCoverageImageDims(MapDims maskDims);
void MapScaleCoverage(uint16_t* dst, MapDims dstDims, const uint8_t* src, MapDims srcDims);

// Header, Map Parameters and Mission.
bool MapHeaderLoad(uint32_t bytes, const void* body);
void MapParamsCreate(MapParams* params, const Vector2& size);
bool MapParamsLoad(MapParams* params, const char16_t* fileName, uint32_t bytes, const void* body);
// MapParamsLoad without the material mode: what a conversion reads.
bool MapParamsRead(MapParams* params, const char16_t* fileName, uint32_t bytes, const void* body);
void MapParamsApplyMaterialMode(const MapParams& params);
void MapParamsResetMaterialMode();
void MapMissionCreate(MapMission* mission);
bool MapMissionLoad(MapMission* mission, uint32_t bytes, const void* body);
void MapMissionFree(MapMission* mission);

// Overlays on the ground: every one rebuilds its patch at the next collection (the camera moved);
// the frame's collection brings them up to date and adds their models.
void MapOverlaysRefreshAll(Map* map);
void MapOverlaysCollect(Map* map, float seconds, TArray<HHandle>* models);
// The visibility display's models for the frame: the boxes (in the world, appended when drawn)
// and the image's quad (with its own screen transforms).
void MapVisDebugCollectLines(TArray<HHandle>* models);
void MapVisDebugCollectQuad(TArray<HHandle>* models);

// Dependencies: appends the names of a body to the array (false: the array is as before).
bool MapPath(uint32_t bytes, const void* body, TArray<char16_t>* filenames);
bool MapPathValidateName(const char16_t* filename, uint32_t* strLen);
