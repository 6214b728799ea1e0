// Stand-ins for the world map window's layers that are not built yet: the local map image, the
// hero flags, the markers and the observer's agents. Each records its call (platform/stub/Stub.h)
// and makes nothing, so the window runs with its background and arrow alone.
#include "platform/stub/Stub.h"
#include "qv/ui/game/map/MapWindowInt.h"

MapLayer* MapLocalImageLayerCreate(MapCamera*) {
    StubRecord("MapLocalImageLayerCreate");
    return nullptr;
}

MapLayer* MapHeroFlagLayerCreate(MapCamera*) {
    StubRecord("MapHeroFlagLayerCreate");
    return nullptr;
}

MapLayer* MapMarkerLayerCreate(MapCamera*, FrameId) {
    StubRecord("MapMarkerLayerCreate");
    return nullptr;
}

MapLayer* MapAgentLayerCreate(MapCamera*, FrameId) {
    StubRecord("MapAgentLayerCreate");
    return nullptr;
}
