// engine/map/MapScreens.h: the current map as the game's screens reach it. One interface: its
// program implementation forwards to the map, the fake of engine/map/tests/support scripts the
// answers. Main event context thread; the installed interface is not owned.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"
#include "base/rtl/Math.h"
#include "engine/map/Map.h"

class MapScreens {
public:
    // The first ground or prop along the segment, and the plane it lies on.
    virtual bool MapIntersectSegment(const Vector3& start, const Vector3& direction, Vector3* hit,
                                     uint32_t* plane) = 0;
    // A start point of a type, or null past the last.
    virtual const MapStartPoint* MapGetStartPoint(uint32_t type, uint32_t index) = 0;
    // The camera's: the map's rectangle, the altitude on a plane, sight, the terrain's line and
    // altitude, its level of detail budget.
    virtual RectF MapGetRect() = 0;
    virtual float MapGetAltitude(float x, float y, uint32_t plane) = 0;
    virtual bool MapQueryLineOfSight(const Vector3& from, const Vector3& to, uint32_t flags,
                                     float* fraction) = 0;
    virtual bool MapQueryTerrainLine(const Vector3& from, const Vector3& to,
                                     TArray<Vector3>* out) = 0;
    virtual float MapQueryTerrainAltitude(const Vector2& point) = 0;
    virtual void MapSetTerrainBudget(uint32_t level) = 0;
    // The terrain's sample rectangle {x0, y0, x1, y1} (upper bounds exclusive), false while
    // there are too few samples, and the heights of samples [x0, x1) x [y0, y1) of a rectangle
    // within it, row by row.
    virtual bool MapTerrainGetSampleRect(uint32_t rect[4]) = 0;
    virtual void MapTerrainGetHeights(const uint32_t rect[4], float* heights) = 0;
    // The game view's keys and developer tools: the number of start points of a type; the
    // process-wide preferences (MAP_PREF_*); the terrain alone and the props drawn this frame
    // along a ray, each lowering *distance to its hit; a prop's model name.
    virtual uint32_t MapGetStartPointCount(uint32_t type) = 0;
    virtual uint32_t MapGetPref(uint32_t pref) = 0;
    virtual void MapSetPref(uint32_t pref, uint32_t value) = 0;
    virtual bool MapTerrainIntersectSegment(const Vector3& start, const Vector3& direction,
                                            float* distance) = 0;
    virtual bool MapIntersectPropsRender(const Vector3& start, const Vector3& direction,
                                         float* distance, uint32_t* propIndex) = 0;
    virtual const char16_t* MapGetPropModelName(uint32_t propIndex) = 0;
    // The gadget client's: whether a map is open, and the server's commands to its props by id
    // (Map.h says what each does).
    virtual bool MapIsCreated() = 0;
    virtual void MapPropPlaySequence(uint32_t propId, uint32_t sequence, uint32_t flags) = 0;
    virtual void MapPropSetColorAdjust(uint32_t propId, const float adjust[5]) = 0;
    virtual void MapPropSetTextureCallback(uint32_t propId, uint32_t value,
                                           FMapPropTextureCallback callback) = 0;
    virtual void MapSetPropLayerOpen(uint32_t propId, uint32_t layer, bool open) = 0;
    virtual void MapSetPropSightState(uint32_t propId, uint32_t state) = 0;
    // The cinematic client's: the map's id, a cinematic's start and end, the environment faded
    // from one tag to another, a terrain flag.
    virtual uint32_t MapGetId() = 0;
    virtual void MapCinematicBegin() = 0;
    virtual void MapCinematicEnd() = 0;
    virtual void MapFadeEnvironment(uint32_t fromTag, uint32_t toTag, float seconds) = 0;
    virtual void MapSetTerrainFlag(uint32_t value) = 0;

protected:
    ~MapScreens() = default;
};

MapScreens& MapGetScreens();
// Tests install their fake; null puts the program's map back.
void MapSetScreens(MapScreens* screens);
