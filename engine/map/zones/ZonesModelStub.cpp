// Stand-in for what the model library does not read yet and for the ground cover: a model's
// collision bounds are those of a model without collision data (fade 3000, no radius, no size),
// its detail distance is not set, and ground cover grows but is not drawn: no atlas, no clusters.
#include "engine/map/zones/ZonesInt.h"

void ZonesReadModelBounds(const char16_t*, IZones::ModelEntry*) {}

void ZonesSetModelDetailDistance(HHandle, float) {}

void ZonesBuildAtlas(Zones*) {}

void ZonesReleaseAtlas(Zones*) {}

void ZonesBuildClusters(Zones*, const IZones::CellRect&) {}

void ZonesReleaseClusters(Zones*, const IZones::CellRect&) {}

void ZonesGatherClusters(Zones*, int32_t, int32_t) {}

void ZonesCollectClusters(Zones*, uint32_t, TArray<HHandle>*) {}
