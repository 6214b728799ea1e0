// The map's own implementation of what the screens reach: each call forwards.
#include "engine/map/MapScreens.h"

#include <cstring>

#include "base/rtl/InterfaceSlot.h"
#include "engine/map/Map.h"
#include "engine/map/terrain/TrnInt.h"

namespace {

// Offers the map's free functions as one object, so that screens depend on an interface and not on
// the map's own headers. A call reaches MapGetScreens, gets whatever implementation the slot holds
// and, by default, lands in this stateless class. Some methods fill in arguments that the
// interface leaves out, such as a zero radius, and the terrain sampling pair does work of its own:
// one gives the rectangle of samples, the other copies their heights. Another implementation can
// be put in the slot while the program runs.
class CMapProgram final : public MapScreens {
public:
    bool MapIntersectSegment(const Vector3& start, const Vector3& direction, Vector3* hit,
                             uint32_t* plane) override {
        // The leading :: is essential here and in the methods below. Without it the name would
        // find the member itself, which would call itself without end or fail to compile.
        return ::MapIntersectSegment(start, direction, hit, plane);
    }
    const MapStartPoint* MapGetStartPoint(uint32_t type, uint32_t index) override {
        return ::MapGetStartPoint(type, index);
    }
    RectF MapGetRect() override { return ::MapGetRect(); }
    float MapGetAltitude(float x, float y, uint32_t plane) override {
        // The zero radius asks about the point itself. Failure also comes back as 0.
        return ::MapGetAltitude({x, y, plane, 0}, 0);
    }
    bool MapQueryLineOfSight(const Vector3& from, const Vector3& to, uint32_t flags,
                             float* fraction) override {
        return ::MapQueryLineOfSight(from, to, flags, fraction, 0);
    }
    bool MapQueryTerrainLine(const Vector3& from, const Vector3& to,
                             TArray<Vector3>* out) override {
        return ::MapQueryTerrainLine(from, to, out);
    }
    float MapQueryTerrainAltitude(const Vector2& point) override {
        return ::MapQueryTerrainAltitude(point, 0);
    }
    void MapSetTerrainBudget(uint32_t level) override { ::MapSetTerrainBudget(level); }
    bool MapTerrainGetSampleRect(uint32_t rect[4]) override {
        const TrnRect vertices = MapGetVertexRect();
        // A direction needs at least two vertices, since the last row and column are left out
        // below. When it has fewer, rect isn't written.
        if (vertices.x1 <= vertices.x0 + 1 || vertices.y1 <= vertices.y0 + 1)
            return false;
        rect[0] = vertices.x0;
        rect[1] = vertices.y0;
        // The far edges move in by one: vertices from 0 to 33 give samples from 0 to 32.
        rect[2] = vertices.x1 - 1;
        rect[3] = vertices.y1 - 1;
        return true;
    }
    // Fills heights row by row, with the far edges excluded, so the caller must supply room for
    // width times height floats. Rectangle {2, 5, 6, 8} needs 4 * 3 = 12, and heights[4] is the
    // sample at x 2, y 6.
    void MapTerrainGetHeights(const uint32_t rect[4], float* heights) override {
        GridCursor cursor;
        MapTerrainIterateRect(&cursor, {rect[0], rect[1], rect[2], rect[3]});
        for (uint32_t y = rect[1]; y < rect[3]; ++y) {
            // Next steps along x, so the cursor is placed afresh at the start of each row.
            GridCursorSeek(&cursor, rect[0], y);
            for (uint32_t x = rect[0]; x < rect[2]; ++x, cursor.Next())
                std::memcpy(heights++, cursor.cell, sizeof(float));
        }
    }
    uint32_t MapGetStartPointCount(uint32_t type) override { return ::MapGetStartPointCount(type); }
    uint32_t MapGetPref(uint32_t pref) override { return ::MapGetPref(pref); }
    void MapSetPref(uint32_t pref, uint32_t value) override { ::MapSetPref(pref, value); }
    bool MapTerrainIntersectSegment(const Vector3& start, const Vector3& direction,
                                    float* distance) override {
        return ::MapTerrainIntersectSegment(start, direction, distance);
    }
    bool MapIntersectPropsRender(const Vector3& start, const Vector3& direction, float* distance,
                                 uint32_t* propIndex) override {
        return ::MapIntersectPropsRender(start, direction, distance, propIndex);
    }
    const char16_t* MapGetPropModelName(uint32_t propIndex) override {
        return ::MapGetPropModelName(propIndex);
    }
    // Worth asking first, since many of the calls forwarded here assert that a map is open.
    bool MapIsCreated() override { return ::MapIsCreated(); }
    void MapPropPlaySequence(uint32_t propId, uint32_t sequence, uint32_t flags) override {
        ::MapPropPlaySequence(propId, sequence, flags);
    }
    void MapPropSetColorAdjust(uint32_t propId, const float adjust[5]) override {
        ::MapPropSetColorAdjust(propId, adjust);
    }
    void MapPropSetTextureCallback(uint32_t propId, uint32_t value,
                                   FMapPropTextureCallback callback) override {
        ::MapPropSetTextureCallback(propId, value, callback);
    }
    void MapSetPropLayerOpen(uint32_t propId, uint32_t layer, bool open) override {
        ::MapSetPropLayerOpen(propId, layer, open);
    }
    void MapSetPropSightState(uint32_t propId, uint32_t state) override {
        ::MapSetPropSightState(propId, state);
    }
    uint32_t MapGetId() override { return ::MapGetId(); }
    void MapCinematicBegin() override { ::MapCinematicBegin(); }
    void MapCinematicEnd() override { ::MapCinematicEnd(); }
    void MapFadeEnvironment(uint32_t fromTag, uint32_t toTag, float seconds) override {
        ::MapFadeEnvironment(fromTag, toTag, seconds);
    }
    void MapSetTerrainFlag(uint32_t value) override { ::MapSetTerrainFlag(value); }
};

// Must stay above the slot that refers to it: objects in one source file are built in order and
// destroyed in reverse, so the slot doesn't outlive its default.
CMapProgram s_mapProgram;
TInterfaceSlot<MapScreens> s_mapScreens{s_mapProgram};

}   // namespace

MapScreens& MapGetScreens() {
    return s_mapScreens.Get();
}

// Later calls to MapGetScreens see the change; a reference fetched earlier still points at the
// previous object, so it shouldn't be kept across this call.
void MapSetScreens(MapScreens* screens) {
    s_mapScreens.Set(screens);
}
