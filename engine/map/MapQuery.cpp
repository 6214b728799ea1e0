// The questions the rest of the game asks the current map: ground heights, normals and kinds,
// segment hits, paths and lines of sight. Each one forwards to the member that knows, adding the
// map's own arguments; altitude on prop planes, segment hits, path distance, path search and line
// of sight combine members.
#include <algorithm>
#include <cmath>

#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "engine/map/MapInt.h"
#include "engine/map/MapLayers.h"
#include "engine/map/cubemap/CubeMap.h"
#include "engine/map/environment/Env.h"
#include "engine/map/path/Path.h"
#include "engine/map/pathengine/Pe.h"
#include "engine/map/props/Props.h"
#include "engine/map/sight/Sight.h"
#include "engine/map/terrain/TrnInt.h"
#include "engine/model/Model.h"

// Answers spatial questions about the open map by picking the right source and merging the
// results. Most calls fetch the current map, which must exist, and pass one of its members on; the
// few that may run with no map open test for it themselves. Where a path mesh is present it takes
// over heights, path search and tracing, otherwise terrain, props and path planes are combined.
// Plane 0 means the terrain and other planes belong to prop layers, and z points down, so a
// smaller z is higher and {0, 0, -1} is the upward normal.
constexpr float MAP_SEGMENT_DISTANCE = 25000.0f;
constexpr float MAP_PATH_SEARCH_MARGIN = 500.0f;
constexpr uint32_t MAP_PATH_DISTANCE_POINTS = 20;
// The caller's bit that adds the terrain to a line of sight query; SightQuery receives the flags
// with this bit still in them.
constexpr uint32_t MAP_SIGHT_TERRAIN = 0x10;

// Asserts that a map is open. A function that may be called without one has to use MapGetCurrent
// and test the pointer instead.
static Map& MapQueryMap() {
    Map* map = MapGetCurrent();
    ASSERT_TEXT(map, "map");
    return *map;
}

// Needs no open map. An element out of range asserts and gives a zero size.
Vector2 MapGetElementSize(uint32_t element) {
    if (element >= MAP_ELEMENTS) {
        ASSERT_TEXT(false, "element < MAP_ELEMENTS");
        return {0, 0};
    }
    return TrnElementSize(element);
}

TrnRect MapGetVertexRect() {
    TrnRect rect;
    TrnFullVertexRect(&rect, MapQueryMap().terrain);
    return rect;
}

bool MapWorldRectToVertexRect(const RectF& worldRect, uint32_t alignment, TrnRect* vertexRect,
                              TrnVertexCoord* centre, TrnVertexCoord* size) {
    ASSERT_TEXT(vertexRect, "vertexRect");
    return TrnQueryVertexRect(MapQueryMap().terrain, worldRect, alignment, vertexRect, centre,
                              size);
}

void MapTerrainIterateRect(GridCursor* cursor, const TrnRect& vertexRect) {
    TrnMapIterateHeights(cursor, MapQueryMap().terrain, vertexRect);
}

void MapTerrainIterateTiles(GridCursor* cursor, const TrnRect& vertexRect) {
    TrnMapIterateTiles(cursor, MapQueryMap().terrain, vertexRect);
}

const uint32_t* MapGetTerrainTileTable(uint32_t* count) {
    return TrnMapGetTileTable(MapQueryMap().terrain, count);
}

const uint16_t* MapGetTerrainTileColours(uint32_t* count) {
    return TerrainGetTileColours(MapQueryMap().terrain, count);
}

HHandle MapGetTerrainLightMap(uint32_t x, uint32_t y) {
    return TerrainGetLightMap(MapQueryMap().terrain, x, y, nullptr);
}

// The mesh, if there is one, answers alone. Otherwise the terrain height comes first, and on a
// prop plane the layer's height is set against it. Both altitude and normal may be null.
bool MapQueryAltitude(const PathPoint& point, float radius, float* altitude, Vector3* normal) {
    Map& map = MapQueryMap();
    float ground = 0;
    // The mesh gives no normal, so straight up is reported, and radius plays no part.
    if (PeHasMesh(map.pathEngine)) {
        if (normal)
            *normal = {0, 0, -1};
        bool found = PeQueryHeight(map.pathEngine, point, &ground);
        if (altitude)
            *altitude = found ? ground : 0;
        return found;
    }
    float x = point.x, y = point.y;
    const RectF& rect = map.params.rect;
    // A point outside the map is logged and then answered for the nearest place one unit inside:
    // on a map from 0 to 9600, x = -50 becomes 1. Points exactly on the edge are left alone.
    if (x < rect.x0 || y < rect.y0 || x > rect.x1 || y > rect.y1) {
        LogMsg(2, "MapQueryAltitude() invalid params point=(%f,%f,%u) mapRect=(%f,%f,%f,%f)",
               double(x), double(y), point.plane, double(rect.x0), double(rect.y0), double(rect.x1),
               double(rect.y1));
        // On a map narrower than one unit the inset shrinks to its width, and the max below keeps
        // the upper bound from dropping under the lower one, which std::clamp requires.
        float mx = std::min(1.0f, rect.x1 - rect.x0), my = std::min(1.0f, rect.y1 - rect.y0);
        x = std::clamp(x, rect.x0 + mx, std::max(rect.x0 + mx, rect.x1 - mx));
        y = std::clamp(y, rect.y0 + my, std::max(rect.y0 + my, rect.y1 - my));
    }
    bool found = TrnQueryAltitude(map.terrain, {x, y, radius}, &ground, normal);
    if (altitude)
        *altitude = ground;
    if (!point.plane)
        return found;
    // Replaces the terrain's normal, since the point stands on a prop layer.
    if (normal)
        *normal = {0, 0, -1};
    // Without a place for the height the layer isn't asked, and the terrain's answer stands.
    if (!altitude)
        return found;
    uint32_t propIndex, layer;
    PathGetQueries().PathGetProp(map.path, point.plane, &propIndex, &layer);
    float height;
    // If the layer has no height here the result is false, though altitude already holds the
    // terrain's. With terrain at -120 and the layer at -300, the layer wins.
    if (!PropsGetQueries().PropsQueryLayerHeight(map.props, propIndex, layer, {x, y, ground},
                                                 radius, &height))
        return false;
    *altitude = std::min(ground, height);   // the higher surface: z points down
    return true;
}

// A failed query gives 0, which a caller can't tell from real ground at level 0.
float MapGetAltitude(const PathPoint& point, float radius) {
    float altitude = 0;
    return MapQueryAltitude(point, radius, &altitude, nullptr) ? altitude : 0;
}

// Unlike MapQueryAltitude this asks the terrain alone: no path mesh, no prop planes and no pulling
// back of points outside the map.
float MapQueryTerrainAltitude(const Vector2& point, float radius) {
    float altitude = 0;
    // Agents and cinematics may ask beyond the terrain's edge: they get the level 0 there.
    if (!TrnQueryAltitude(MapQueryMap().terrain, {point.x, point.y, radius}, &altitude, nullptr)) {
        LogMsg(2, "MapQueryTerrainAltitude: no terrain under (%f, %f)", double(point.x),
               double(point.y));
        return 0;
    }
    return altitude;
}

void MapQueryTerrainNormal(const PathPoint& point, float radius, Vector3* normal) {
    Map& map = MapQueryMap();
    if (point.plane) {
        *normal = {0, 0, -1};
        return;
    }
    TrnQueryNormal(map.terrain, {point.x, point.y, radius}, normal);
}

// On a prop plane the kind comes from the model's flags, on the terrain from the tile under the
// point. 0 means that neither gave one.
uint32_t MapGetSurfaceType(const PathPoint& point) {
    Map& map = MapQueryMap();
    if (point.plane) {
        uint32_t propIndex, layer;
        PathGetQueries().PathGetProp(map.path, point.plane, &propIndex, &layer);
        HModel model = PropsGetModel(map.props, propIndex);
        if (!model)
            return 0;
        uint32_t flags = ModelGetFileFlags(model);
        // PropsGetModel hands over a handle that must be released on this side, once the flags
        // have been read.
        HandleRelease(model);
        // The tests run in order and the first match wins: flags 0x110 give 28, not 40.
        return flags & 0x100 ? 28 : flags & 0x10 ? 40 : flags & 0x80 ? 12 : 0;
    }
    TrnVertexCoord vertex;
    if (!TrnWorldToVertex(map.terrain, {point.x, point.y}, &vertex))
        return 0;
    // The mask keeps bits 2 to 5, so the kind is a multiple of 4 up to 60. A tile value of 0x2d
    // gives 0x2c, which is 44; 0x41 gives 0, reported as 4.
    uint32_t kind = TrnMapGetTileValue(map.terrain, uint32_t(vertex.x), uint32_t(vertex.y)) & 0x3c;
    return kind ? kind : 4;
}

// Finds the nearest hit among props and terrain. Distance is counted in lengths of direction, so
// the 25000 reach is in world units for a unit vector. hit and plane are written in either case,
// as zeros on a miss.
bool MapIntersectSegment(const Vector3& start, const Vector3& direction, Vector3* hit,
                         uint32_t* plane) {
    Map& map = MapQueryMap();
    float distance = MAP_SEGMENT_DISTANCE;
    bool found = false;
    uint32_t propIndex, layer;
    // Props go first so that their distance becomes the limit for the terrain test. The layer
    // number returned is one higher than the one PathFindPropMap takes.
    if (PropsGetQueries().PropsIntersectSegment(map.props, start, direction, &distance, &propIndex,
                                                &layer)) {
        *plane = PathGetQueries().PathFindPropMap(map.path, propIndex, layer - 1);
        found = true;
    }
    // The distance only shrinks: a terrain hit lies nearer than any prop's.
    if (TrnIntersectSegment(map.terrain, start, direction, &distance)) {
        *plane = 0;
        found = true;
    }
    if (!found) {
        *hit = {0, 0, 0};
        *plane = 0;
        return false;
    }
    *hit = {start.x + direction.x * distance, start.y + direction.y * distance,
            start.z + direction.z * distance};
    return true;
}

// The caller sets distance to the farthest reach. The same variable is handed from prop to prop,
// and propIndex ends as the last prop that reported a hit; with none it isn't written.
bool MapIntersectPropsRender(const Vector3& start, const Vector3& direction, float* distance,
                             uint32_t* propIndex) {
    Map& map = MapQueryMap();
    bool found = false;
    for (uint32_t i = 0, count = PropsGetQueries().PropsGetCount(map.props); i < count; ++i) {
        // The bounds only say whether the render models are worth testing.
        float bounds = *distance;
        if (PropsGetQueries().PropsIntersectBounds(map.props, i, start, direction, &bounds) &&
            PropsGetQueries().PropsIntersectRenderModels(map.props, i, start, direction,
                                                         distance)) {
            *propIndex = i;
            found = true;
        }
    }
    return found;
}

bool MapTerrainIntersectSegment(const Vector3& start, const Vector3& direction, float* distance) {
    return TrnIntersectSegment(MapQueryMap().terrain, start, direction, distance);
}

bool MapQueryTerrainLine(const Vector3& from, const Vector3& to, TArray<Vector3>* vertices) {
    return TrnQueryLine(MapQueryMap().terrain, from, to, vertices);
}

// MapPathDistance measures straight and searched walks with this one root, so both are rounded the
// same way.
static float MapTableDistance(float dx, float dy) {
    float d = dx * dx + dy * dy;
    MathFastSqrt(&d);
    return d;
}

// The point on the higher plane first, then the greater y, then the greater x.
static bool MapPathPointFirst(const PathPoint& a, const PathPoint& b) {
    if (a.plane != b.plane)
        return a.plane > b.plane;
    if (a.y != b.y)
        return a.y > b.y;
    return a.x >= b.x;
}

// The length of the walk between two points, capped at limit + 1, so a result above limit means
// out of reach. The points are put in a fixed order first, which makes the distance from a to b
// the same as from b to a.
float MapPathDistance(const PathPoint& a, const PathPoint& b, float limit, uint32_t straight) {
    Map& map = MapQueryMap();
    const PathPoint& first = MapPathPointFirst(a, b) ? a : b;
    const PathPoint& second = &first == &a ? b : a;
    float dx = second.x - first.x, dy = second.y - first.y;
    float distance;
    // No search is made for points at most one unit apart on the same plane, or when the caller
    // asks for the straight distance.
    if ((first.plane == second.plane && dx * dx + dy * dy <= 1) || straight) {
        distance = MapTableDistance(dx, dy);
    } else {
        PathPoint points[MAP_PATH_DISTANCE_POINTS];
        uint32_t count = 0;
        // The search may look 500 units past the limit. For a limit of 1000, a path of 1400 and no
        // path at all both come out as 1001.
        PathGetQueries().PathFind(map.path, first, second, limit + MAP_PATH_SEARCH_MARGIN,
                                  MAP_PATH_DISTANCE_POINTS, &count, points);
        if (!count) {
            distance = limit + 1;
        } else {
            count = std::min(count, MAP_PATH_DISTANCE_POINTS);
            distance = 0;
            const PathPoint* from = &first;
            // from trails one point behind. The last leg to the goal is added after the loop and
            // is 0 if the path already ends there.
            for (uint32_t i = 0; i < count; from = &points[i++])
                distance += MapTableDistance(points[i].x - from->x, points[i].y - from->y);
            distance += MapTableDistance(second.x - from->x, second.y - from->y);
        }
    }
    return std::min(distance, limit + 1);
}

// Tries the cheap answers before the search: already there, the path mesh, then a straight walk.
// maxDistance matters to the final search alone. points needs room for maxCount entries.
void MapFindPath(const PathPoint& from, const PathPoint& to, float maxDistance, uint32_t maxCount,
                 uint32_t* count, PathPoint* points) {
    ASSERT_TEXT(maxCount, "maxCount");
    ASSERT_TEXT(count, "pathCount");
    ASSERT_TEXT(points, "pathArray");
    Map& map = MapQueryMap();
    float dx = to.x - from.x, dy = to.y - from.y, d2 = dx * dx + dy * dy;
    // Besides saving work, this keeps the division by d below from dividing by zero.
    if (d2 <= 1.1920929e-7f) {
        *count = 1;
        points[0] = to;
        return;
    }
    if (PeHasMesh(map.pathEngine)) {
        PeFindPath(map.pathEngine, from, to, maxCount, count, points);
        return;
    }
    // A straight walk that reaches the goal's plane and place needs no search.
    float d = std::sqrt(d2);
    // The extra half unit keeps rounding from ending the walk just short of the goal.
    PathGetQueries().PathDir(map.path, from, {dx / d, dy / d}, d + 0.5f, 1, maxCount, count,
                             points);
    if (*count) {
        PathPoint& last = points[*count - 1];
        float walked = std::hypot(last.x - from.x, last.y - from.y);
        // The walk must cover the full distance, end on the goal's plane and aim at a point that
        // is itself on the path data. Its end is then replaced by the exact goal.
        if (walked >= d && last.plane == to.plane && MapIsPointOnPath(to)) {
            last = to;
            // Points stacked on the goal are merged into one that keeps the goal's plane: A, G on
            // plane 0, G on plane 3 becomes A, G on plane 3. At least one point remains.
            while (*count > 1 && points[*count - 2].x == points[*count - 1].x &&
                   points[*count - 2].y == points[*count - 1].y) {
                points[*count - 2].plane = points[*count - 1].plane;
                --*count;
            }
            return;
        }
    }
    // Overwrites the count and points left by the straight walk.
    PathGetQueries().PathFind(map.path, from, to, maxDistance, maxCount, count, points);
}

// The length of direction is the distance to trace, so it must not be normalised by the caller:
// {3, 4} traces along {0.6, 0.8} for 5.5 units. A zero direction gives the start point alone.
void MapTracePath(const PathPoint& start, const float direction[2], uint32_t flags,
                  uint32_t maxCount, uint32_t* count, PathPoint* points) {
    ASSERT_TEXT(maxCount, "maxCount");
    ASSERT_TEXT(count, "pathCount");
    ASSERT_TEXT(points, "pathArray");
    Map& map = MapQueryMap();
    if (PeHasMesh(map.pathEngine)) {
        // The mesh takes bit 0 of the flags; the path data below takes them whole.
        PeTrace(map.pathEngine, start, direction, (flags & 1) != 0, maxCount, count, points);
    } else {
        float length = std::hypot(direction[0], direction[1]);
        if (length == 0) {
            *count = 1;
            points[0] = start;
        } else {
            PathGetQueries().PathDir(map.path, start,
                                     {direction[0] / length, direction[1] / length}, length + 0.5f,
                                     flags, maxCount, count, points);
        }
    }
    ASSERT_TEXT(*count <= maxCount, "*pathCount <= maxCount");
}

float MapFindObstacle(const PathPoint& point, const Vector2& direction, float radius,
                      const RectF& rect, Vector3* obstacleCenter, float* obstacleRadius) {
    ASSERT_TEXT(obstacleCenter, "obstacleCenter");
    ASSERT_TEXT(obstacleRadius, "obstacleRadius");
    Map& map = MapQueryMap();
    return PathSweepObstacles(map.path, map.params.rect, point, direction, radius, rect,
                              obstacleCenter, obstacleRadius);
}

// Locating may move a point to a nearby place, so it must come back with exactly the same x and y.
// MapPathContainsPoint accepts it wherever it is located.
bool MapIsPointOnPath(const PathPoint& point) {
    PathPoint located;
    return PathGetQueries().PathLocatePoint(MapQueryMap().path, point, &located) &&
           located.x == point.x && located.y == point.y;
}

bool MapPathContainsPoint(const PathPoint& point) {
    PathPoint located;
    return PathGetQueries().PathLocatePoint(MapQueryMap().path, point, &located);
}

// Opens or closes the path plane of one prop layer. An unknown id or a layer with no plane is
// ignored; 0 is the lookup's answer for no plane and also the terrain's number, so it must not go
// further.
void MapSetPropLayerOpen(uint32_t propId, uint32_t layer, bool open) {
    Map& map = MapQueryMap();
    int32_t propIndex = PropsGetQueries().PropsFindById(map.props, propId);
    if (propIndex < 0)
        return;
    uint32_t plane = PathGetQueries().PathFindPropMap(map.path, uint32_t(propIndex), layer);
    if (!plane)
        return;
    if (open)
        PathGetQueries().PathEnableMap(map.path, plane);
    else
        PathGetQueries().PathDisableMap(map.path, plane);
}

// True means that the path checksum matches.
bool MapPathIsFlagClear() {
    // The server's player flags may come before a map is open: no path data, nothing out of sync.
    Map* map = MapGetCurrent();
    return !map || PathChecksumMatches(map->path);
}

void MapTogglePathModel(const char16_t* texture) {
    // The walls show in one fixed colour, opaque orange, whatever texture the caller names.
    constexpr uint32_t colour = 0xFFFF7020;
    PathToggleDisplay(MapQueryMap().path, colour);
}

// Returns true when the line is blocked, with distance set to the nearer of the sight data's and
// the terrain's hit: 0.6 and 0.4 give 0.4. Identical end points are never blocked, and distance is
// then left unwritten.
bool MapQueryLineOfSight(const Vector3& from, const Vector3& to, uint32_t flags, float* distance,
                         float extra) {
    Map& map = MapQueryMap();
    if (from.x == to.x && from.y == to.y && from.z == to.z)
        return false;
    bool blocked = SightGetQueries().SightQuery(map.sight, from, to, flags, distance, extra);
    float t;
    if ((flags & MAP_SIGHT_TERRAIN) && TrnSegmentHitT(map.terrain, from, to, &t) &&
        (!blocked || *distance > t)) {
        *distance = t;
        return true;
    }
    return blocked;
}

void MapSetPropSightState(uint32_t propId, uint32_t state) {
    SightGetQueries().SightSetState(MapQueryMap().sight, propId, state);
}

void MapOccluderDisplayMessage() {
    LogMsg(1, "Occlusion plane rendering is only enabled for Dev. build versions.");
}

// Like the other prop calls that take an id, this looks up the index first and does nothing if the
// id isn't found.
void MapPropBlitTexture(uint32_t propId, uint32_t slot) {
    Map& map = MapQueryMap();
    if (int32_t index = PropsGetQueries().PropsFindById(map.props, propId); index >= 0)
        PropsBlitTexture(map.props, uint32_t(index), slot);
}

void MapPropPlaySequence(uint32_t propId, uint32_t sequence, uint32_t flags) {
    Map& map = MapQueryMap();
    if (int32_t index = PropsGetQueries().PropsFindById(map.props, propId); index >= 0)
        PropsPlaySequence(map.props, uint32_t(index), sequence, flags);
}

void MapPropSetColorAdjust(uint32_t propId, const float adjust[5]) {
    Map& map = MapQueryMap();
    if (int32_t index = PropsGetQueries().PropsFindById(map.props, propId); index >= 0)
        PropsSetColorAdjust(map.props, uint32_t(index), adjust);
}

void MapPropSetTextureCallback(uint32_t propId, uint32_t value, FMapPropTextureCallback callback) {
    Map& map = MapQueryMap();
    if (int32_t index = PropsGetQueries().PropsFindById(map.props, propId); index >= 0)
        PropsSetTextureCallback(map.props, uint32_t(index), value, callback);
}

void MapPropCycleVisMode() {
    PropsCycleVisMode(MapQueryMap().props);
}

// Takes an index, as MapIntersectPropsRender returns it, not a prop id.
const char16_t* MapGetPropModelName(uint32_t propIndex) {
    return PropsGetModelName(MapQueryMap().props, propIndex);
}

HHandle MapGetCubeMap(const Vector3& point) {
    return CubeMapGetNearest(MapQueryMap().cubeMap, point);
}

// Returns null while no map is open, where MapGetCubeMap asserts.
HHandle MapGetCubeTexture(uint32_t kind) {
    Map* map = MapGetCurrent();
    return map ? CubeMapGetTexture(map->cubeMap, kind) : nullptr;
}

// The server's environment messages may come while no map is open: there is nothing to fade.
void MapFadeEnvironment(uint32_t fromTag, uint32_t toTag, float seconds) {
    if (Map* map = MapGetCurrent())
        EnvFade(map->environment, fromTag, toTag, seconds);
}

void MapFireworksStart(const char16_t* const textures[4], const char16_t* skyTexture,
                       const char16_t* sound, uint32_t mode) {
    if (Map* map = MapGetCurrent())
        EnvFireworksStart(map->environment, textures, skyTexture, sound, mode);
}

void MapFireworksStop() {
    if (Map* map = MapGetCurrent())
        EnvFireworksStop(map->environment);
}

// An unknown kind asserts and leaves lighting unwritten.
void MapGetLighting(uint32_t kind, EnvLighting* lighting) {
    Map& map = MapQueryMap();
    switch (kind) {
        case 0:
            EnvGetLighting(map.environment, lighting);
            break;
        case 1:
            EnvGetBaseLighting(map.environment, lighting);
            break;
        default:
            ASSERT_TEXT(false, "No valid case for switch variable 'type'");
    }
}

void MapSelectLightZone(uint32_t zone) {
    EnvSelectLightZone(MapQueryMap().environment, zone);
}

uint32_t MapGetWaterKind() {
    return EnvGetWaterKind(MapQueryMap().environment);
}

float MapGetWaterHeight() {
    return WaterGetZ(MapQueryMap().water);
}
