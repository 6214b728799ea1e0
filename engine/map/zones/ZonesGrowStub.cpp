// Stand-in for growing the zones' items and for the ground cover's clusters: cells stay empty,
// no placement is reported and no cluster is built.
#include "engine/map/zones/ZonesInt.h"

void ZonesPopulateCell(Zones*, uint32_t, int32_t, int32_t) {}

void ZonesBeginGathering(Zones*, TArray<ZonePlacement>*, uint32_t) {}

void ZonesEndGathering(Zones*) {}

void ZonesBuildClusters(Zones*, const IZones::CellRect&) {}

void ZonesReleaseClusters(Zones*, const IZones::CellRect&) {}
