// engine/map/MapScreens.h: the current map as the game's screens reach it. One interface: its
// program implementation forwards to the map, the fake of engine/map/tests/support scripts the
// answers. Main event context thread; the installed interface is not owned.
#pragma once
#include <cstdint>

#include "base/rtl/Math.h"

struct MapStartPoint;

class MapScreens {
public:
    // The first ground or prop along the segment, and the plane it lies on.
    virtual bool MapIntersectSegment(const Vector3& start, const Vector3& direction, Vector3* hit,
                                     uint32_t* plane) = 0;
    // A start point of a type, or null past the last.
    virtual const MapStartPoint* MapGetStartPoint(uint32_t type, uint32_t index) = 0;

protected:
    ~MapScreens() = default;
};

MapScreens& MapGetScreens();
// Tests install their fake; null puts the program's map back.
void MapSetScreens(MapScreens* screens);
