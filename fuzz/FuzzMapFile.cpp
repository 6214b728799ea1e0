// Map files as the client meets them: the input is a whole map file. It is loaded as it stands
// (a Bloated map from the archive), then converted to the Bloated stage as a download is and the
// conversion's output loaded in turn; the visibility data of a loaded map adjust every chunk of
// its terrain, as the visibility unit has them do. Every map is destroyed before the next input.
// Names of archive files (terrain textures, models) reach an empty scratch archive, as on a client
// that has not yet downloaded them.
#include <cstdint>

#include "engine/map/MapInt.h"
#include "engine/map/MapLayers.h"
#include "engine/map/services/MsProgress.h"
#include "engine/map/terrain/Trn.h"
#include "fuzz/FuzzMap.h"
#include "fuzz/FuzzUtil.h"
#include "platform/stub/Stub.h"

extern "C" int QV_FUZZ_ENTRY(mapfile)(const uint8_t* data, size_t size) {
    if (!FuzzOpenDefaultArchive())
        return 0;
    if (!size)
        return 0;   // every caller reads a non-empty file or download first
    MsProgress progress;
    MsProgressInit(&progress, nullptr, 0);
    if (Map* map = MapLoad(MAP_TYPE_CLIENT, u"fuzz.map", 0, uint32_t(size), data, &progress)) {
        FuzzMapVisData(map);
        MapDestroy(map);
    }
    TArray<uint8_t> bloated;
    if (MapConvertStage(u"fuzz.map", uint32_t(size), data, MAP_TYPE_CLIENT, MAP_STAGE_BLOAT,
                        &progress, &bloated, nullptr, 0)) {
        if (Map* map = MapLoad(MAP_TYPE_CLIENT, u"fuzz.map", 0, bloated.Count(), bloated.Ptr(),
                               &progress)) {
            FuzzMapVisData(map);
            MapDestroy(map);
        }
    }
    MsProgressFree(&progress);
    StubTakeCalls();   // the stand-ins of later layers record their calls
    return 0;
}
