// engine/map/Map.h: the map module: the current map of an event context (opened from the data
// archive, or a default map), the bloat of downloaded maps, the map-wide switches, its start-up
// tables, and the questions the rest of the game asks the map. Start-up
// tables: entry thread, before the entry point; MapBloatDownloaded: any one thread at a time;
// the rest: the thread of the event context whose map it is.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"
#include "base/rtl/Handle.h"
#include "base/rtl/Math.h"
#include "engine/map/MapFile.h"
#include "engine/map/terrain/TrnQuery.h"
#include "engine/map/services/MsProgress.h"

// Sizes the visibility bit grids of every level and fills the pair-reduction table.
void MapVisInitGrids();
// The debug command's switch: the visibility stops (or starts again) using the map's VisData.
void MapToggleVisData();

// A point of the path map: the plane is the path map index (0 the ground, any other a walkable
// layer of a prop); the fourth word is opaque and only carried along.
struct PathPoint {
    float x, y;
    uint32_t plane;
    uint32_t extra;
};
static_assert(sizeof(PathPoint) == 16);

// Makes the map named by an archive pseudo path, an ordinary path or "(null)" (the default map)
// the current one, replacing any map before it once the new one is complete. A map that does not
// load is bloated once more from its downloaded stream, and failing that the default map of
// 6144 x 6144 units is made: opening never fails.
bool MapOpen(const char16_t* fileName, uint32_t option, FMsProgressCallback callback,
             uintptr_t data);
void MapClose();
bool MapIsCreated();
void MapSetId(uint32_t mapId);
uint32_t MapGetId();
// The downloader's call once a map file (stream 0, Stripped) has arrived: writes its Bloated form
// to stream 1 of the same archive file. Nonzero on success. Does not touch the current map.
int MapBloatDownloaded(uint32_t fileId, uint32_t bytes, const void* data, TArray<uint8_t>* output,
                       FMsProgressCallback callback, uintptr_t callbackData);
// The downloader's call once a terrain tile file has arrived: its bloated form into newData
// (left empty when the file is already bloated). Nonzero on success; a file that is no tile is
// kept as it came and loads as the substitute.
int MapBloatTerrainTexture(uint32_t bytes, const void* data, TArray<uint8_t>* newData);

// The map rectangle {x0, y0, x1, y1} in world units; all zero without a map.
RectF MapGetRect();
// The camera the loading screen shows the map from, and the mission start points (type < 3).
void MapGetPreviewCamera(Vector3* eye, Vector3* target);
uint32_t MapGetStartPointCount(uint32_t type);
struct MapStartPoint {
    float x, y;
    float angle;   // radians
    uint32_t value;
};
// Null when index is not below the count.
const MapStartPoint* MapGetStartPoint(uint32_t type, uint32_t index);

// Process-wide preferences (MAP_PREF_*, MapFile.h); MapApplyTerrainPrefs hands the texture quality
// to the current map's terrain. MAP_PREF_HIGH_DETAIL switches a bundle of detail settings on a
// change of its value.
void MapSetPref(uint32_t pref, uint32_t value);
uint32_t MapGetPref(uint32_t pref);
void MapApplyTerrainPrefs();
// The terrain's work budget level, 0..2.
void MapSetTerrainBudget(uint32_t level);
// The cinematic player's brackets: no prop or see-through fading, only the blend mixer plays.
// The end also resumes the terrain's work.
void MapCinematicBegin();
void MapCinematicEnd();
// The terrain's suspended flag: 0 sets it (the terrain follows the camera but builds nothing),
// nonzero clears it. A script may send it with no map or no terrain loaded: then nothing.
void MapSetTerrainFlag(uint32_t value);

// ---- The frame (main context thread), once per rendered frame in this order ----
// Moves what depends on the camera (eye and target, up being (0, 0, -1)): sounds, environment,
// visibility, terrain streaming, props, zones and the sound listener. direction gets the unit
// view direction; an eye on its target keeps the one before.
void MapUpdate(float seconds, const Vector3& eye, const Vector3& target, const Vector3& up,
               Vector3* direction);
// The water's mirrored scene, with the caller's models (agents) to be reflected.
void MapRenderWaterReflection(float seconds, uint32_t extraCount, const HHandle* extras);
// Appends the map's models of the frame in draw order and binds their view states (extra's too,
// the caller's models, or null). clear and clearColor (0xAARRGGBB), when asked, say whether and
// with what to clear the frame first. True when the water reflection is visible.
bool MapCollectFrameModels(float seconds, TArray<HHandle>* models, TArray<HHandle>* extra,
                           uint32_t* clear, uint32_t* clearColor);
// Renders the whole map once from the given camera through the post-processing chain (the
// loading screen's picture) and leaves the map's own camera as it was.
void MapRenderView(const Vector3& eye, const Vector3& target, const Vector3& up);

// ---- Questions to the current map (its context's thread; a current map must exist) ----
// Elements: 0 the chunk (3072 units), 1 the cell (96 units).
constexpr uint32_t MAP_ELEMENTS = 2;
Vector2 MapGetElementSize(uint32_t element);
// The terrain's vertices {0, 0, dims.x + 1, dims.y + 1}, and those under a world rectangle
// (engine/map/terrain/TrnQuery.h); centre and size may be null.
TrnRect MapGetVertexRect();
bool MapWorldRectToVertexRect(const RectF& worldRect, uint32_t alignment, TrnRect* vertexRect,
                              TrnVertexCoord* centre, TrnVertexCoord* size);
// Cursors over the terrain's heights (f32) and tile ids (u8) of a vertex rectangle
// (engine/map/terrain/TrnInt.h).
struct GridCursor;
void MapTerrainIterateRect(GridCursor* cursor, const TrnRect& vertexRect);
void MapTerrainIterateTiles(GridCursor* cursor, const TrnRect& vertexRect);
const uint32_t* MapGetTerrainTileTable(uint32_t* count);
// One average colour (RGB 5:6:5) per terrain texture slot, indexed by tile id.
const uint16_t* MapGetTerrainTileColours(uint32_t* count);
// A new handle of the light map of the terrain chunk that holds the vertex, or null.
HHandle MapGetTerrainLightMap(uint32_t x, uint32_t y);

// The highest ground (smallest z) under a disc around the point, on its plane: the terrain, or
// on a prop's walkable layer the higher of the layer and the terrain. A point off the map is
// logged and taken at the map's edge. normal may be null.
bool MapQueryAltitude(const PathPoint& point, float radius, float* altitude, Vector3* normal);
// The same without a normal: 0 where nothing was found.
float MapGetAltitude(const PathPoint& point, float radius);
// The terrain alone; off the terrain 0, logged.
float MapQueryTerrainAltitude(const Vector2& point, float radius);
// The smoothed terrain normal under a disc; straight up, (0, 0, -1), on a prop plane.
void MapQueryTerrainNormal(const PathPoint& point, float radius, Vector3* normal);
// The ground's kind under a point (footprints): a prop's by its model, else the terrain tile's.
uint32_t MapGetSurfaceType(const PathPoint& point);

// The nearest prop layer or terrain that start + t direction, t < 25000, hits: the hit point and
// its plane (0 the terrain).
bool MapIntersectSegment(const Vector3& start, const Vector3& direction, Vector3* hit,
                         uint32_t* plane);
// The nearest prop whose render models of this frame start + t direction, t < *distance, hits:
// its index, and *distance lowered to the hit.
bool MapIntersectPropsRender(const Vector3& start, const Vector3& direction, float* distance,
                             uint32_t* propIndex);
// The terrain alone, from start along direction for *distance (at most 40000) units of it.
bool MapTerrainIntersectSegment(const Vector3& start, const Vector3& direction, float* distance);
// Appends the vertices of a line that follows the displayed ground between the two points, the
// ends included.
bool MapQueryTerrainLine(const Vector3& from, const Vector3& to, TArray<Vector3>* vertices);

// The walking distance between two points, at most limit + 1 (their straight distance when
// `straight` is set); the same whichever point comes first.
float MapPathDistance(const PathPoint& a, const PathPoint& b, float limit, uint32_t straight);
// A walkable path from one point to another; up to maxCount points, count 0 when there is none.
void MapFindPath(const PathPoint& from, const PathPoint& to, float maxDistance, uint32_t maxCount,
                 uint32_t* count, PathPoint* points);
// Walks from start along direction (its length is the walk's); up to maxCount points.
void MapTracePath(const PathPoint& start, const float direction[2], uint32_t flags,
                  uint32_t maxCount, uint32_t* count, PathPoint* points);
float MapFindObstacle(const PathPoint& point, const Vector2& direction, float radius,
                      const RectF& rect, Vector3* obstacleCenter, float* obstacleRadius);
// Whether the path map has the point exactly where it is, or a place for it nearby.
bool MapIsPointOnPath(const PathPoint& point);
bool MapPathContainsPoint(const PathPoint& point);
// Opens or closes a prop's walkable layer (a door's floor).
void MapSetPropLayerOpen(uint32_t propId, uint32_t layer, bool open);
// True while the map's path data matches the server's (and without a current map).
bool MapPathIsFlagClear();
void MapTogglePathModel(const char16_t* texture);

// Whether something blocks the line from -> to; with flag 0x10 the terrain blocks too, and
// *distance becomes the fraction of the line where it does.
bool MapQueryLineOfSight(const Vector3& from, const Vector3& to, uint32_t flags, float* distance,
                         float extra);
// A prop's state for lines of sight: 1 open, 2 closed.
void MapSetPropSightState(uint32_t propId, uint32_t state);

// Props by id (nothing happens for an id no prop has): a texture slot restored from its source,
// a sequence played, a colour adjustment {brightness, contrast, hue, saturation, lightness}; the
// props' next diagnostic display mode, and a prop's model file name by index.
void MapPropBlitTexture(uint32_t propId, uint32_t slot);
void MapPropPlaySequence(uint32_t propId, uint32_t sequence, uint32_t flags);
void MapPropSetColorAdjust(uint32_t propId, const float adjust[5]);
// The procedure that dresses a prop's texture (slot 2, else slot 1) with a value, such as a team's
// colours; value 0 removes it. Props with one value share the first procedure given for it.
using FMapPropTextureCallback = void (*)(HHandle texture, uint32_t value, uint32_t fromSlot2);
void MapPropSetTextureCallback(uint32_t propId, uint32_t value, FMapPropTextureCallback callback);
void MapPropCycleVisMode();
const char16_t* MapGetPropModelName(uint32_t propIndex);

// The environment and the water. The server's messages fade the environment and start and stop
// its fireworks: without a current map they do nothing. Fireworks: four textures, the sky's,
// the sound, mode 0 or 1. Lighting (engine/map/environment/Env.h): kind 0 the blended ambient and
// sun colours and intensities with the sun's angle, kind 1 the global entry's.
void MapFadeEnvironment(uint32_t fromTag, uint32_t toTag, float seconds);
void MapFireworksStart(const char16_t* const textures[4], const char16_t* skyTexture,
                       const char16_t* sound, uint32_t mode);
void MapFireworksStop();
struct EnvLighting;
void MapGetLighting(uint32_t kind, EnvLighting* lighting);
void MapSelectLightZone(uint32_t zone);
uint32_t MapGetWaterKind();
float MapGetWaterHeight();

// The cube texture of the sample nearest a point (borrowed), and a new handle of the cube texture
// the map hands out for a kind (null without a current map).
HHandle MapGetCubeMap(const Vector3& point);
HHandle MapGetCubeTexture(uint32_t kind);
// Tells that occluder planes are drawn only by development builds.
void MapOccluderDisplayMessage();

// ---- Overlays: textures laid on the ground of the current map ----
// Rectangles are around the position (a side below 1 is widened to 1), a disc's radius is at
// least 1; layers take a duplicate of each texture. The handle holds one reference
// (HandleRelease). An overlay shows from the first frame after its position is set.
using HMapOverlay = HHandle;
HMapOverlay MapOverlayCreateRect(const RectF& rect, uint32_t layerCount, const HHandle* textures,
                                 const uint32_t* layerFlags);
HMapOverlay MapOverlayCreateCircle(float radius, uint32_t layerCount, const HHandle* textures,
                                   const uint32_t* layerFlags);
// A new handle of the layer's texture.
HHandle MapOverlayGetLayerTexture(HMapOverlay overlay, uint32_t layer);
void MapOverlaySetLayerTexture(HMapOverlay overlay, uint32_t layer, HHandle texture);
void MapOverlayHide(HMapOverlay overlay);
void MapOverlayShow(HMapOverlay overlay);
// Red, green, blue, alpha; alpha 0 hides the overlay.
void MapOverlaySetColor(HMapOverlay overlay, const uint8_t color[4]);
void MapOverlaySetAlpha(HMapOverlay overlay, uint8_t alpha);
// Rotation: {sin, cos} of the angle.
void MapOverlaySetPosition(HMapOverlay overlay, const PathPoint& position, const float rotation[2]);
// The texture shrinks by 0 < scale <= 1 (its repeats come closer).
void MapOverlaySetScale(HMapOverlay overlay, float scale);
void MapOverlaySetRect(HMapOverlay overlay, const RectF& rect);
void MapOverlaySetRadius(HMapOverlay overlay, float radius);
// Animation values of layers: {layer, parameter, value} each. Parameters: pulse depth, phase (s)
// and rate (Hz); scale depth, phase and rate; spin rate (radians per second). Layer flags: 1 pulse
// the alpha, 2 tint the texture with the colour, 4 pulse the scale, 8 passed to the stage, 0x10
// spin. Pulsing layers share one pulse; depths lie in (0, 1], rates are not negative.
struct MapOverlayLayerParam {
    uint32_t layer;
    uint32_t param;
    float value;
};
void MapOverlaySetLayerParams(HMapOverlay overlay, uint32_t count,
                              const MapOverlayLayerParam* params);
