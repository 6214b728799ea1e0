// Map files as the client meets them: the input is a whole map file. It is loaded as it stands
// (a Bloated map from the archive), then converted to the Bloated stage as a download is and the
// conversion's output loaded in turn. Every map is destroyed before the next input.
#include <cstdint>

#include "engine/map/MapInt.h"
#include "engine/map/services/MsProgress.h"
#include "fuzz/FuzzUtil.h"
#include "platform/stub/Stub.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool s_setUp = (FuzzSetUp(), true);
    (void)s_setUp;
    if (!size)
        return 0;   // every caller reads a non-empty file or download first
    MsProgress progress;
    MsProgressInit(&progress, nullptr, 0);
    if (Map* map = MapLoad(MAP_TYPE_CLIENT, u"fuzz.map", 0, uint32_t(size), data, &progress))
        MapDestroy(map);
    TArray<uint8_t> bloated;
    if (MapConvertStage(u"fuzz.map", uint32_t(size), data, MAP_TYPE_CLIENT, MAP_STAGE_BLOAT,
                        &progress, &bloated, nullptr, 0)) {
        if (Map* map =
                MapLoad(MAP_TYPE_CLIENT, u"fuzz.map", 0, bloated.Count(), bloated.Ptr(), &progress))
            MapDestroy(map);
    }
    MsProgressFree(&progress);
    StubTakeCalls();   // the stand-ins of later layers record their calls
    return 0;
}
