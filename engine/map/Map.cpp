// The map object of an event context: opening a map (the Bloated stream, one re-bloat from the
// downloaded stream, else the default map), bloating downloaded maps into the archive, closing,
// and the map-wide switches: preferences, cinematic mode and the terrain budget.
#include "engine/map/Map.h"

#include <algorithm>

#include "base/rtl/Assert.h"
#include "base/rtl/File.h"
#include "base/rtl/FileId.h"
#include "base/rtl/Log.h"
#include "base/rtl/Prop.h"
#include "base/rtl/Str.h"
#include "engine/event/Event.h"
#include "engine/map/MapInt.h"
#include "engine/map/MapLayers.h"
#include "engine/map/MapVis.h"
#include "engine/map/environment/Env.h"
#include "engine/map/props/Props.h"
#include "engine/map/sound/MapSound.h"
#include "engine/map/terrain/Trn.h"
#include "engine/map/zones/Zones.h"
#include "engine/model/Model.h"
#include "engine/sound/Snd.h"

namespace {

// Keeps one current map in a property slot of the context and routes map-wide calls to its
// subsystems. Opening loads the new map fully before the old one is destroyed, then makes it
// current; a load that fails is replaced by a default map. Archive files are read from their
// converted stream, which can be rebuilt once from the downloaded one. Preferences live outside
// the map and survive its closing, while calls on the map mostly do nothing or assert when none is
// open. The coverage functions at the end work on plain arrays and need no map.
constexpr float MAP_DEFAULT_SIZE = 6144.0f;
constexpr uint32_t MAP_REBLOAT_STEP = 256;
constexpr uint32_t MAP_CLOSE_FADE_MS = 500;
// Stream numbers within one archive file: conversion reads the first and writes the second, so the
// downloaded data stays available for another try.
constexpr uint8_t MAP_STREAM_STRIPPED = 0;
constexpr uint8_t MAP_STREAM_BLOATED = 1;

// Process-wide, outliving maps; the thread of the main event context.
struct MapPrefs {
    // Only three preferences are held here; texture quality is kept by the terrain code, which
    // MapGetPref asks for it.
    uint32_t showVisibility = 0;
    uint32_t reflections = 2;
    uint32_t highDetail = 0;
};
MapPrefs s_mapPrefs;

void MapSetCurrent(Map* map) {
    PropSet(PROP_SLOT_MAP, map);
}

void MapLogFile(uint32_t severity, const char16_t* format, const char16_t* fileName) {
    if (MapIsPlayback())
        return;
    FileDisplayName name;
    FileDisplayNameInit(&name, fileName);
    LogMsgW(severity, format, name.text);
}

// Loads a locked file's content: null when it does not hold a map.
Map* MapLoadOpenFile(HFile file, const char16_t* fileName, uint32_t mapType, uint32_t option,
                     TArray<uint8_t>* byteArray, MsProgress* progress) {
    uint32_t bytes = 0;
    void* data = FileLock(file, &bytes);
    Map* map = nullptr;
    if (data && bytes) {
        // The raw bytes are copied out before parsing, so the caller has them even if the load
        // fails. Clearing first drops what an earlier attempt left.
        if (byteArray) {
            byteArray->SetCountLower(0);
            byteArray->Append(static_cast<const uint8_t*>(data), bytes);
        }
        map = MapLoad(mapType, fileName, option, bytes, data, progress);
    }
    // Tested on the pointer alone: a lock that gave a pointer but zero bytes must still be undone.
    if (data)
        FileUnlock(file, data);
    return map;
}

// Converts the archive file's downloaded stream into its Bloated stream; false when either
// stream cannot be had.
bool MapRebloatFromStripped(uint32_t fileId, uint32_t mapType) {
    HFile file = FileOpenIdEx(nullptr, fileId, MAP_STREAM_STRIPPED, FILE_OPEN_READ, nullptr);
    if (!file)
        return false;
    uint32_t bytes = 0;
    void* data = FileLock(file, &bytes);
    bool rebloated = false;
    if (data && bytes) {
        MsProgress progress;
        // No callback, so this conversion does not report to the progress of the load that
        // triggered it.
        MsProgressInit(&progress, nullptr, 0);
        TArray<uint8_t> output(MAP_REBLOAT_STEP);
        rebloated = MapRebloatFile(fileId, mapType, bytes, data, &output, &progress);
        MsProgressFree(&progress);
    }
    if (data)
        FileUnlock(file, data);
    // Released only after the conversion, which reads straight from the locked data.
    HandleRelease(file);
    return rebloated;
}

// A context that ends with its map still open frees it.
void MapSlotDestroy(void* object) {
    MapDestroy(static_cast<Map*>(object));
}

// Runs during static initialization, so the destroy procedure is registered without an explicit
// setup call.
const bool s_mapSlotRegistered = [] {
    PropRegisterDestroyProc(PROP_SLOT_MAP, MapSlotDestroy);
    return true;
}();

}   // namespace

bool MapIsPlayback() {
    // Downloads are bloated off any event context, where nothing plays back.
    return EventContextGetActive() && EventContextIsPlayback();
}

Map* MapGetCurrent() {
    return static_cast<Map*>(PropGet(PROP_SLOT_MAP));
}

Map* MapLoadFile(const char16_t* fileName, uint32_t mapType, uint32_t option,
                 TArray<uint8_t>* byteArray, MsProgress* progress) {
    ASSERT(fileName);
    // Bytes already in the array replace the file: the name is then only passed along, and a
    // failed parse goes to the error below without trying the archive. An empty array is instead
    // filled from the file that is read.
    if (byteArray && byteArray->Count()) {
        Map* map =
            MapLoad(mapType, fileName, option, byteArray->Count(), byteArray->Ptr(), progress);
        if (map)
            return map;
    } else if (StrCmp(fileName, u"(null)") == 0) {
        return MapCreateDefault(mapType, {MAP_DEFAULT_SIZE, MAP_DEFAULT_SIZE}, progress);
    } else {
        // Zero for a name that is not an archive path; such a file is opened by name and gets a
        // single attempt, having no second stream to rebuild from.
        const uint32_t fileId = ExtractArchiveFileId(fileName, nullptr);
        // Attempt 1 reads the converted stream. If it is missing or does not parse, it is rebuilt
        // and attempt 2 reads it again; a second failure ends the loop, so a stream that converts
        // but still does not load cannot cycle forever.
        for (uint32_t attempt = 1;; ++attempt) {
            HFile file =
                fileId ? FileOpenIdEx(nullptr, fileId, MAP_STREAM_BLOATED, FILE_OPEN_READ, nullptr)
                       : FileOpen(fileName, FILE_OPEN_READ, nullptr);
            if (file) {
                Map* map = MapLoadOpenFile(file, fileName, mapType, option, byteArray, progress);
                HandleRelease(file);
                if (map)
                    return map;
            }
            if (attempt == 2 || !fileId)
                break;
            MapLogFile(1, u"Map file '%s' failed to load.  Attempting to re-bloat.", fileName);
            if (!MapRebloatFromStripped(fileId, mapType))
                break;
        }
    }
    MapLogFile(2, u"Map '%s' failed to load", fileName);
    return nullptr;
}

bool MapRebloatFile(uint32_t fileId, uint32_t mapType, uint32_t bytes, const void* data,
                    TArray<uint8_t>* output, MsProgress* progress) {
    ASSERT(output);
    // Whatever the caller left in the buffer is dropped, since the whole buffer is written to the
    // stream below.
    output->SetCountLower(0);
    char16_t path[3];
    BuildArchiveFilePath(fileId, path);
    // The stream is opened for writing only after the conversion succeeded, so a failed one leaves
    // the existing stream alone.
    if (!MapConvertStage(path, bytes, data, mapType, MAP_STAGE_BLOAT, progress, output, nullptr, 0))
        return false;
    HFile file = FileOpenIdEx(nullptr, fileId, MAP_STREAM_BLOATED, FILE_OPEN_WRITE, nullptr);
    bool written = file && FileWrite(file, output->Ptr(), output->Count());
    if (file)
        HandleRelease(file);
    if (!written)
        MapLogFile(2, u"Map '%s' could not be opened for writing", path);
    // On a failed write the converted bytes are still in the output buffer, although the result is
    // false.
    return written;
}

int MapBloatDownloaded(uint32_t fileId, uint32_t bytes, const void* data, TArray<uint8_t>* output,
                       FMsProgressCallback callback, uintptr_t callbackData) {
    MsProgress progress;
    MsProgressInit(&progress, callback, callbackData);
    // Takes the converted bytes when the caller does not want them; MapRebloatFile requires a
    // buffer either way.
    TArray<uint8_t> temporary(MAP_REBLOAT_STEP);
    bool bloated = MapRebloatFile(fileId, MAP_TYPE_CLIENT, bytes, data,
                                  output ? output : &temporary, &progress);
    MsProgressFree(&progress);
    return bloated ? 1 : 0;
}

bool MapOpen(const char16_t* fileName, uint32_t option, FMsProgressCallback callback,
             uintptr_t data) {
    ASSERT_TEXT(fileName, "filename");
    if (!fileName)
        return false;
    MsProgress progress;
    MsProgressInit(&progress, callback, data);
    // Loaded while the old map is still current, so both maps exist at once until the old one is
    // destroyed below.
    Map* map = MapLoadFile(fileName, MAP_TYPE_CLIENT, option, nullptr, &progress);
    if (!map) {
        if (!MapIsPlayback())
            LogMsg(2, "Creating default map");
        // The default map is built with the same progress object, so its task is started again
        // after the failed load.
        MsProgressReportTaskStart(&progress);
        map = MapCreateDefault(MAP_TYPE_CLIENT, {MAP_DEFAULT_SIZE, MAP_DEFAULT_SIZE}, &progress);
        ASSERT(map);
    }
    if (Map* old = MapGetCurrent()) {
        MapDestroy(old);
        // The old map's end resets the models' material mode, which the new map had set.
        MapParamsApplyMaterialMode(map->params);
    }
    MapSetCurrent(map);
    // A load that failed part-way may have handed its margin over already: the map that stays
    // decides.
    MapVisResetCache();
    if (map->visData)
        MapVisSetHeightMargin(MapVisDataGetMargin(map->visData));
    MsProgressFree(&progress);
    // Also true when the default map took the place of the file; only a null name gives false.
    return true;
}

void MapClose() {
    // The debug release and the sound stop happen even with no map open.
    MapVisDebugRelease();
    SndStopAll(MAP_CLOSE_FADE_MS);
    if (Map* map = MapGetCurrent())
        MapDestroy(map);
    // Cleared after the destruction, so that the end of the context does not hand the same map to
    // MapSlotDestroy again.
    MapSetCurrent(nullptr);
}

bool MapIsCreated() {
    return MapGetCurrent() != nullptr;
}

void MapSetId(uint32_t mapId) {
    Map* map = MapGetCurrent();
    // Setting needs an open map, whereas MapGetId answers 0 without one.
    ASSERT(map);
    map->mapId = mapId;
}

uint32_t MapGetId() {
    Map* map = MapGetCurrent();
    return map ? map->mapId : 0;
}

RectF MapGetRect() {
    Map* map = MapGetCurrent();
    return map ? map->params.rect : RectF{};
}

void MapGetPreviewCamera(Vector3* eye, Vector3* target) {
    Map* map = MapGetCurrent();
    ASSERT(map && eye && target);
    *eye = map->mission.eye;
    *target = map->mission.target;
}

uint32_t MapGetStartPointCount(uint32_t type) {
    ASSERT_TEXT(type < MAP_MISSION_START_TYPES, "type < MAP_MISSION_START_TYPES");
    Map* map = MapGetCurrent();
    ASSERT(map);
    return map->mission.starts[type].Count();
}

const MapStartPoint* MapGetStartPoint(uint32_t type, uint32_t index) {
    ASSERT_TEXT(type < MAP_MISSION_START_TYPES, "type < MAP_MISSION_START_TYPES");
    Map* map = MapGetCurrent();
    ASSERT(map);
    const TArray<MapStartPoint>& list = map->mission.starts[type];
    // Points into the map's own list, so it must not be kept past the map's closing. An index at
    // or past the count gives null, which lets callers walk the list until then.
    return index < list.Count() ? &list[index] : nullptr;
}

// Values are accepted with no map open. An unknown preference is ignored here, while MapGetPref
// asserts on one.
void MapSetPref(uint32_t pref, uint32_t value) {
    switch (pref) {
        case MAP_PREF_SHOW_VISIBILITY:
            s_mapPrefs.showVisibility = value;
            break;
        case MAP_PREF_REFLECTIONS:
            s_mapPrefs.reflections = value;
            TrnSetPref(MAP_PREF_REFLECTIONS, value);
            break;
        case MAP_PREF_TEX_QUALITY:
            TrnSetPref(MAP_PREF_TEX_QUALITY, value);
            break;
        case MAP_PREF_HIGH_DETAIL: {
            // Only a change switches the bundle, so repeated sets never stack the counters.
            uint32_t on = value ? 1 : 0;
            if (on == s_mapPrefs.highDetail)
                break;
            s_mapPrefs.highDetail = on;
            Map* map = MapGetCurrent();
            EnvSetFogScale(on ? 1.55f : 1.0f);
            ZonesSetDetail(on ? 2 : 1);
            PropsSetDetailLevel(on ? 2 : 1);
            TrnSetRadiusFactor(on ? 2 : 1);
            // Passes a null terrain when no map is open; the other settings of the bundle do not
            // take the map at all.
            TrnSetLodScale(map ? map->terrain : nullptr, on ? 10.0f : 1.0f);
            ModelDisableImpostors(on);
            ModelForceHighLod(on);
            break;
        }
    }
}

uint32_t MapGetPref(uint32_t pref) {
    switch (pref) {
        case MAP_PREF_SHOW_VISIBILITY:
            return s_mapPrefs.showVisibility;
        case MAP_PREF_REFLECTIONS:
            return s_mapPrefs.reflections;
        case MAP_PREF_TEX_QUALITY:
            return TrnGetPref(MAP_PREF_TEX_QUALITY);
        default:
            ASSERT_NO_CASE(pref);
            return 0;
    }
}

void MapApplyTerrainPrefs() {
    Map* map = MapGetCurrent();
    if (map && map->terrain)
        TrnPrefsApply(map->terrain);
}

void MapSetTerrainBudget(uint32_t level) {
    // The level is checked even when there is no terrain to apply it to.
    ASSERT_TEXT(level < MAP_TERRAIN_BUDGETS, "budget < MAP_TERRAIN_BUDGETS");
    Map* map = MapGetCurrent();
    if (map && map->terrain)
        TrnSetBudget(map->terrain, level);
}

// Gives 1 for 0 and 1, and 8 for 5. The value must not exceed 2 to the power 31, because the shift
// would then reach zero and the loop would not end.
static uint32_t MapPow2AtLeast(uint32_t value) {
    uint32_t pow2 = 1;
    while (pow2 < value)
        pow2 <<= 1;
    return pow2;
}

MapDims MapCoverageImageDims(MapDims maskDims) {
    // The longer side decides both, so a 96 by 40 mask gets a 128 by 128 image.
    uint32_t side = MapPow2AtLeast(std::max(maskDims.x, maskDims.y));
    return {side, side};
}

// The source cells under destination pixel i of n, as 1/256ths of a cell: [*start, *end).
static void MapCoverageSpan(uint32_t i, uint32_t dstSide, uint32_t srcSide, uint32_t* start,
                            uint32_t* end) {
    *start = uint32_t(uint64_t(i) * srcSide * 256 / dstSide);
    *end = uint32_t(uint64_t(i + 1) * srcSide * 256 / dstSide);
}

// Turns a mask of one byte per cell, where nonzero means covered, into 16-bit pixels whose top
// five bits hold the coverage from 0 to 15. Both arrays are row by row without padding, and the
// destination sides must be powers of two no smaller than the source's.
void MapScaleCoverage(uint16_t* dst, MapDims dstDims, const uint8_t* src, MapDims srcDims) {
    ASSERT_TEXT(dstDims.x >= srcDims.x && dstDims.y >= srcDims.y,
                "dstDims.x >= srcDims.x && dstDims.y >= srcDims.y");
    ASSERT_TEXT(MapPow2AtLeast(dstDims.x) == dstDims.x && MapPow2AtLeast(dstDims.y) == dstDims.y,
                "MathIsPow2(dstDims.x) && MathIsPow2(dstDims.y)");
    constexpr uint16_t RED = 0x7800;   // red 15 of 31
    // Equal sizes need no averaging, and a covered cell gets the same 0x7800 that full coverage
    // yields in the general path.
    if (dstDims.x == srcDims.x && dstDims.y == srcDims.y) {
        for (uint32_t i = 0; i < dstDims.x * dstDims.y; ++i)
            dst[i] = src[i] ? RED : 0;
        return;
    }
    for (uint32_t y = 0; y < dstDims.y; ++y) {
        uint32_t y0, y1;
        MapCoverageSpan(y, dstDims.y, srcDims.y, &y0, &y1);
        for (uint32_t x = 0; x < dstDims.x; ++x) {
            uint32_t x0, x1;
            // For 3 cells over 4 pixels, pixel 1 spans 192 to 384: 64 units of cell 0 and 128
            // units of cell 1.
            MapCoverageSpan(x, dstDims.x, srcDims.x, &x0, &x1);
            // At most 2 x 2 cells: the destination is at least as fine as the source.
            uint64_t sum = 0;
            uint64_t area = 0;
            // The end is exclusive, hence the minus one: a span ending at 256 stops in cell 0 and
            // does not touch cell 1.
            for (uint32_t cy = y0 >> 8; cy <= (y1 - 1) >> 8 && cy < srcDims.y; ++cy) {
                uint32_t wy = std::min(y1, (cy + 1) * 256) - std::max(y0, cy * 256);
                for (uint32_t cx = x0 >> 8; cx <= (x1 - 1) >> 8 && cx < srcDims.x; ++cx) {
                    uint32_t wx = std::min(x1, (cx + 1) * 256) - std::max(x0, cx * 256);
                    uint64_t weight = uint64_t(wx) * wy;
                    area += weight;
                    if (src[cy * srcDims.x + cx])
                        sum += weight * 255;
                }
            }
            // Half the area is added to round to nearest. With the span above and only cell 1
            // covered, two thirds of 255 gives 170.
            uint32_t mean = area ? uint32_t((sum + area / 2) / area) : 0;
            // Scales 0 to 255 down to 0 to 15 and shifts it into the red bits: 170 becomes 10,
            // stored as 0x5000, and 255 becomes 15.
            dst[y * dstDims.x + x] = uint16_t(((mean * 15 + 128) >> 8) << 11);
        }
    }
}

void MapCinematicBegin() {
    Map* map = MapGetCurrent();
    if (!map)
        return;
    // A flag, not a counter: after two begins, a single end already restores normal play.
    map->inCinematic = 1;
    MapSetTerrainBudget(1);
    PropsSetFadeEnabled(map->props, 0);
    ZonesEnableSeeThrough(map->zones, 0);
    MapSoundSetEnabled(map->sound, 0, 1);
}

void MapCinematicEnd() {
    Map* map = MapGetCurrent();
    if (!map)
        return;
    map->inCinematic = 0;
    // Fixed values are set here rather than those in force before the cinematic, so a budget
    // chosen earlier is not brought back.
    MapSetTerrainBudget(0);
    // Sets the terrain flag to 1 whatever MapSetTerrainFlag passed during the cinematic.
    if (map->terrain)
        TrnSuspend(map->terrain, 1);
    PropsSetFadeEnabled(map->props, 1);
    ZonesEnableSeeThrough(map->zones, 1);
    MapSoundSetEnabled(map->sound, 1, 1);
}

void MapSetTerrainFlag(uint32_t value) {
    // A cinematic's statement: it may arrive while no map (or a map without terrain) is loaded.
    Map* map = MapGetCurrent();
    if (map && map->terrain)
        TrnSuspend(map->terrain, value);
}

int MapBloatTerrainTexture(uint32_t bytes, const void* data, TArray<uint8_t>* newData) {
    if (TrnTileFileIsBloated(bytes, data))
        return 1;
    // Converted into a local array first, so that a failure leaves newData as it was.
    TArray<uint8_t> converted{256};
    if (!TrnBloatTileFile(bytes, data, &converted))
        return 0;
    newData->SetCount(0);
    newData->Append(converted.Ptr(), converted.Count());
    return 1;
}
