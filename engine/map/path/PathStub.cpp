// Stand-in for the build of the path maps from the map's geometry: it builds no path map and no
// prop list, and records its calls.
#include "base/rtl/Bytes.h"
#include "engine/map/path/PathInt.h"
#include "platform/stub/Stub.h"

bool PathBuildMaps(uint32_t mapType, const RectF& mapRect, uint32_t groundFlag, uint32_t startCount,
                   const Vector2* startPoints, Terrain* terrain, Props* props, Collision* collision,
                   MsProgress* progress, TArray<uint8_t>* output, TArray<uint16_t>* propList) {
    StubRecordf("PathBuildMaps", "%u, %u", mapType, startCount);
    BytesPutLe32(output->Grow(4), 0);
    return true;
}
