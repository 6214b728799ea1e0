// Stand-in for the map module: records its calls until the real one exists.
#include "engine/map/Map.h"

#include "platform/stub/Stub.h"

void MapVisInitGrids() {
    StubRecord("MapVisInitGrids");
}
