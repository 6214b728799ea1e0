// The map's own implementation of what the screens reach: each call forwards.
#include "engine/map/MapScreens.h"

#include "base/rtl/InterfaceSlot.h"
#include "engine/map/Map.h"

namespace {

class CMapProgram final : public MapScreens {
public:
    bool MapIntersectSegment(const Vector3& start, const Vector3& direction, Vector3* hit,
                             uint32_t* plane) override {
        return ::MapIntersectSegment(start, direction, hit, plane);
    }
    const MapStartPoint* MapGetStartPoint(uint32_t type, uint32_t index) override {
        return ::MapGetStartPoint(type, index);
    }
};

CMapProgram s_mapProgram;
TInterfaceSlot<MapScreens> s_mapScreens{s_mapProgram};

}   // namespace

MapScreens& MapGetScreens() {
    return s_mapScreens.Get();
}

void MapSetScreens(MapScreens* screens) {
    s_mapScreens.Set(screens);
}
