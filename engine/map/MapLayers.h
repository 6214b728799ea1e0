// engine/map/MapLayers.h: the map's own small layers that later work fills in: water, the static
// lights and the visibility data. The thread of the event context that owns the map.
#pragma once
#include <cstdint>

struct Water;
struct MapLight;
struct MapVisData;

Water* WaterCreate();
Water* WaterLoad(uint32_t bytes, const void* body, const char16_t* names);
void WaterDestroy(Water* water);
float WaterGetHeight(const Water* water);

MapLight* MapLightCreate();
// Null when the body is refused.
MapLight* MapLightLoad(uint32_t bytes, const void* body);
void MapLightDestroy(MapLight* light);

// Null when the body is refused; the map then goes on without visibility data.
MapVisData* MapVisDataLoad(uint32_t bytes, const void* body);
void MapVisDataFree(MapVisData* visData);
