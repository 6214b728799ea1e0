// engine/map/tests/support/MapFake.h: the current map as the screens' tests script it. Built, it
// stands in for the map until destroyed: a flat ground at z 0 on `plane`, which every segment
// whose z grows meets while `ground` is set, and the start points of type 1 in `startPoints`. A
// test that needs more derives and overrides.
#pragma once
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

    bool ground = true;
    uint32_t plane = 2;
    std::vector<MapStartPoint> startPoints;
};
