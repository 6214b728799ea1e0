// A map opened from the data archive as the client opens the map of a mission: {u8 how, map
// file}. how 0: the file arrives as a download (stream 0), is bloated into stream 1 as the
// downloader does, and is opened; how 1: a damaged stream 1 lies beside it, so opening falls back
// to the one re-bloat from stream 0. The game then asks the map what it holds: its rectangle,
// start points and preview camera, altitudes, surfaces, segment hits, lines of sight, paths
// between the start points and walks from them. The map closes and its archive file goes before
// the next input.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "base/rtl/File.h"
#include "base/rtl/FileId.h"
#include "base/rtl/Prop.h"
#include "engine/map/Map.h"
#include "fuzz/FuzzUtil.h"
#include "platform/stub/Stub.h"

constexpr uint32_t FUZZ_MAP_FILE_ID = 0x8002;

static void FuzzMapPut(uint8_t stream, const uint8_t* data, size_t size) {
    if (HFile file = FileOpenIdEx(nullptr, FUZZ_MAP_FILE_ID, stream, FILE_OPEN_WRITE, nullptr)) {
        (void)FileWrite(file, data, uint32_t(size));
        HandleRelease(file);
    }
}

// The questions the game asks of a point: the ground under it and around it.
static void FuzzMapAskPoint(const PathPoint& point) {
    float altitude = 0;
    Vector3 normal = {};
    (void)MapQueryAltitude(point, 20, &altitude, &normal);
    (void)MapQueryTerrainAltitude({point.x, point.y}, 0);
    MapQueryTerrainNormal(point, 50, &normal);
    (void)MapGetSurfaceType(point);
    (void)MapIsPointOnPath(point);
    const Vector3 eye = {point.x, point.y, altitude - 500};
    Vector3 hit = {};
    uint32_t plane = 0;
    (void)MapIntersectSegment(eye, {1000, 700, 600}, &hit, &plane);
    float distance = 4000;
    (void)MapTerrainIntersectSegment(eye, {0.6f, 0.8f, 0}, &distance);
    float sight = 0;
    (void)MapQueryLineOfSight(eye, {point.x + 900, point.y - 300, altitude - 100}, 0x10, &sight, 0);
    const float direction[2] = {700, -400};
    PathPoint walk[16];
    uint32_t count = 0;
    MapTracePath(point, direction, 0, 16, &count, walk);
}

static void FuzzMapAsk() {
    const RectF rect = MapGetRect();
    Vector3 eye, target;
    MapGetPreviewCamera(&eye, &target);
    std::vector<PathPoint> points;
    for (uint32_t type = 0; type < 3; ++type)
        for (uint32_t i = 0; i < std::min(MapGetStartPointCount(type), 4u); ++i) {
            const MapStartPoint* start = MapGetStartPoint(type, i);
            points.push_back({start->x, start->y, 0, 0});
        }
    // The centre and a point inside each corner.
    points.push_back({(rect.x0 + rect.x1) / 2, (rect.y0 + rect.y1) / 2, 0, 0});
    points.push_back({rect.x0 + 10, rect.y0 + 10, 0, 0});
    points.push_back({rect.x1 - 10, rect.y1 - 10, 0, 0});
    for (const PathPoint& point : points)
        FuzzMapAskPoint(point);
    for (size_t i = 0; i + 1 < points.size() && i < 4; ++i) {
        (void)MapPathDistance(points[i], points[i + 1], 20000, 0);
        PathPoint path[32];
        uint32_t count = 0;
        MapFindPath(points[i], points[i + 1], 20000, 32, &count, path);
        TArray<Vector3> line;
        (void)MapQueryTerrainLine({points[i].x, points[i].y, 0},
                                  {points[i + 1].x, points[i + 1].y, 0}, &line);
    }
}

extern "C" int QV_FUZZ_ENTRY(maparchive)(const uint8_t* data, size_t size) {
    static PropContext* s_context = [] {
        PropContext* context =
            FuzzOpenDefaultArchive() ? PropContextCreate(PROP_CREATE_INTERACTIVE) : nullptr;
        PropContextSet(context);
        return context;
    }();
    if (!s_context || size < 2)
        return 0;
    const uint8_t how = data[0] & 1;
    ++data;
    --size;
    FuzzMapPut(0, data, size);
    if (how == 0) {
        (void)MapBloatDownloaded(FUZZ_MAP_FILE_ID, uint32_t(size), data, nullptr, nullptr, 0);
    } else {
        // A bloated stream cut short: the first half of the download's bytes.
        FuzzMapPut(1, data, size / 2);
    }
    char16_t path[3];
    BuildArchiveFilePath(FUZZ_MAP_FILE_ID, path);
    if (MapOpen(path, 0, nullptr, 0))
        FuzzMapAsk();
    MapClose();
    (void)FileDeleteId(nullptr, FUZZ_MAP_FILE_ID);
    StubTakeCalls();
    return 0;
}
