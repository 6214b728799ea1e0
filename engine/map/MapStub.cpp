// Stand-in for the parts of the map module still to come: records its calls and draws no
// overlays.
#include "engine/map/Map.h"
#include "engine/map/MapInt.h"
#include "engine/map/MapLayers.h"

#include "base/rtl/Assert.h"
#include "platform/stub/Stub.h"

// Overlays on the ground are still to come: nothing is drawn.
void MapOverlaysRefreshAll() {
    StubRecord("MapOverlaysRefreshAll");
}

void MapOverlaysCollect(Map* map, float seconds, TArray<HHandle>* models) {
    StubRecordf("MapOverlaysCollect", "%u", models->Count());
}
