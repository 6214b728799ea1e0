// The default map as the current map of a test, with the rectangle it needs.
#include "engine/map/tests/MapTesting.h"

#include "engine/map/MapInt.h"

void MapTestingReset() {
    PathDoubleReset();
    PropsDoubleReset();
    if (MapIsCreated())
        MapClose();
}

void MapTestingOpen() {
    if (!MapIsCreated())
        (void)MapOpen(u"(null)", 0, nullptr, 0);
}

void MapTestingSetRect(const RectF& rect) {
    MapTestingOpen();
    MapGetCurrent()->params.rect = rect;
}
