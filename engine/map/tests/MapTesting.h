// engine/map/tests/MapTesting.h: a current map for tests of the map's callers: the default map
// with the rectangle a test needs, over the scripted stand-ins of paths, sight and props
// (engine/map/path/tests/PathDouble.h, engine/map/props/tests/PropsDouble.h). Main context
// thread.
#pragma once

#include "base/rtl/Math.h"
#include "engine/map/path/tests/PathDouble.h"
#include "engine/map/props/tests/PropsDouble.h"

// The doubles back to their first answers, and no current map.
void MapTestingReset();
// Opens the default map when there is none.
void MapTestingOpen();
// The current map (opened when there is none) takes this rectangle.
void MapTestingSetRect(const RectF& rect);
