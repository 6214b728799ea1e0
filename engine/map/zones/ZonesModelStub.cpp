// Stand-in for what the model library does not read yet and for the ground cover's clusters: a
// model's collision bounds are those of a model without collision data (fade 3000, no radius, no
// size), its detail distance is not set, and no cluster is built.
#include "engine/map/zones/ZonesInt.h"

void ZonesReadModelBounds(const char16_t*, IZones::ModelEntry*) {}

void ZonesSetModelDetailDistance(HHandle, float) {}

void ZonesBuildClusters(Zones*, const IZones::CellRect&) {}

void ZonesReleaseClusters(Zones*, const IZones::CellRect&) {}
