// engine/map/tests/support/MapFake.h: the current map as the screens' tests script it. Built, it
// stands in for the map until destroyed: a flat ground at z 0 on `plane`, which every segment
// whose z grows meets while `ground` is set, the start points of type 1 in `startPoints`, the
// rectangle `rect` with nothing in sight's way and no terrain samples; each budget is recorded in
// `budgets`. The preferences are kept in `prefs`; neither the terrain alone nor any prop lies
// along a ray. A map is open while `created` is set; each command to a prop is recorded in
// `props` ("anim 40 900 3"). The map's id is `id`; a cinematic's calls are recorded in `calls`
// ("cinematic begin", "fade 1 2 0.5"). A test that needs more derives and overrides.
#pragma once
#include <cstdio>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "engine/map/Map.h"
#include "engine/map/MapScreens.h"

class CMapFake : public MapScreens {
public:
    CMapFake() { MapSetScreens(this); }
    virtual ~CMapFake() { MapSetScreens(nullptr); }
    CMapFake(const CMapFake&) = delete;
    CMapFake& operator=(const CMapFake&) = delete;

    bool MapIntersectSegment(const Vector3& start, const Vector3& direction, Vector3* hit,
                             uint32_t* hitPlane) override {
        if (!ground || direction.z <= 0)
            return false;
        const float t = -start.z / direction.z;
        *hit = {start.x + direction.x * t, start.y + direction.y * t, 0};
        *hitPlane = plane;
        return true;
    }
    const MapStartPoint* MapGetStartPoint(uint32_t type, uint32_t index) override {
        return type == 1 && index < startPoints.size() ? &startPoints[index] : nullptr;
    }
    RectF MapGetRect() override { return rect; }
    float MapGetAltitude(float, float, uint32_t) override { return 0; }
    bool MapQueryLineOfSight(const Vector3&, const Vector3&, uint32_t, float*) override {
        return false;
    }
    bool MapQueryTerrainLine(const Vector3&, const Vector3&, TArray<Vector3>*) override {
        return false;
    }
    float MapQueryTerrainAltitude(const Vector2&) override { return 0; }
    void MapSetTerrainBudget(uint32_t level) override { budgets.push_back(level); }
    bool MapTerrainGetSampleRect(uint32_t[4]) override { return false; }
    void MapTerrainGetHeights(const uint32_t[4], float*) override {}
    uint32_t MapGetStartPointCount(uint32_t type) override {
        return type == 1 ? uint32_t(startPoints.size()) : 0;
    }
    uint32_t MapGetPref(uint32_t pref) override {
        const auto found = prefs.find(pref);
        return found == prefs.end() ? 0 : found->second;
    }
    void MapSetPref(uint32_t pref, uint32_t value) override { prefs[pref] = value; }
    bool MapTerrainIntersectSegment(const Vector3&, const Vector3&, float*) override {
        return false;
    }
    bool MapIntersectPropsRender(const Vector3&, const Vector3&, float*, uint32_t*) override {
        return false;
    }
    const char16_t* MapGetPropModelName(uint32_t) override { return nullptr; }
    bool MapIsCreated() override { return created; }
    void MapPropPlaySequence(uint32_t propId, uint32_t sequence, uint32_t flags) override {
        Prop("anim", propId, {sequence, flags});
    }
    void MapPropSetColorAdjust(uint32_t propId, const float adjust[5]) override {
        char text[96];
        snprintf(text, sizeof text, "adjust %u %g %g %g %g %g", propId, adjust[0], adjust[1],
                 adjust[2], adjust[3], adjust[4]);
        props.push_back(text);
    }
    void MapPropSetTextureCallback(uint32_t propId, uint32_t value,
                                   FMapPropTextureCallback callback) override {
        Prop("painter", propId, {value, uint32_t(callback != nullptr)});
    }
    void MapSetPropLayerOpen(uint32_t propId, uint32_t layer, bool open) override {
        Prop("layer", propId, {layer, uint32_t(open)});
    }
    void MapSetPropSightState(uint32_t propId, uint32_t state) override {
        Prop("sight", propId, {state});
    }
    uint32_t MapGetId() override { return id; }
    void MapCinematicBegin() override { calls.push_back("cinematic begin"); }
    void MapCinematicEnd() override { calls.push_back("cinematic end"); }
    void MapFadeEnvironment(uint32_t fromTag, uint32_t toTag, float seconds) override {
        char text[64];
        snprintf(text, sizeof text, "fade %u %u %g", fromTag, toTag, seconds);
        calls.push_back(text);
    }
    void MapSetTerrainFlag(uint32_t value) override {
        calls.push_back("terrain flag " + std::to_string(value));
    }

    void Prop(const char* what, uint32_t propId, std::initializer_list<uint32_t> words) {
        std::string text = what + (" " + std::to_string(propId));
        for (uint32_t word : words)
            text += " " + std::to_string(word);
        props.push_back(text);
    }

    bool ground = true;
    uint32_t plane = 2;
    std::vector<MapStartPoint> startPoints;
    RectF rect = {0, 0, 0, 0};
    std::vector<uint32_t> budgets;
    std::map<uint32_t, uint32_t> prefs;
    bool created = true;
    std::vector<std::string> props;
    uint32_t id = 0;
    std::vector<std::string> calls;
};
