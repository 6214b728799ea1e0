// Stand-in for the build of the line-of-sight data when a map is bloated: the props and zones
// stand-ins place nothing, so it writes what the build writes for a map without solids, the root
// node alone, split in the middle of the map on x.
#include "base/rtl/Bytes.h"
#include "engine/map/sight/SightInt.h"
#include "platform/stub/Stub.h"

void SightBuild(Props* props, Zones* zones, const RectF& rect, TArray<uint8_t>* nodes,
                TArray<uint8_t>* placements, TArray<uint8_t>* models) {
    StubRecord("SightBuild");
    uint8_t root[16] = {};
    BytesPutLeF32(root + 8, (rect.x0 + rect.x1) / 2);
    nodes->Append(root, sizeof(root));
}
