// Stand-ins for the world map window's layers that are not built yet: the local map image, the
// hero flags, the markers and the observer's agents. Each records its call (platform/stub/Stub.h)
// and makes nothing, so the window runs with its background and arrow alone.
#include "platform/stub/Stub.h"
#include "qv/ui/game/map/MapWindowInt.h"

MapLayer* MapWindowLocalImageLayerCreate(MapCamera*) {
    StubRecord("MapWindowLocalImageLayerCreate");
    return nullptr;
}

MapLayer* MapWindowHeroFlagLayerCreate(MapCamera*) {
    StubRecord("MapWindowHeroFlagLayerCreate");
    return nullptr;
}

MapLayer* MapWindowMarkerLayerCreate(MapCamera*, FrameId) {
    StubRecord("MapWindowMarkerLayerCreate");
    return nullptr;
}

MapLayer* MapWindowAgentLayerCreate(MapCamera*, FrameId) {
    StubRecord("MapWindowAgentLayerCreate");
    return nullptr;
}
