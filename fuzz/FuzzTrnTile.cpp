// Terrain tile files as the client meets them: the input is a whole file. The downloader's hook
// bloats it; the file as it stands, when its trailer says it is bloated, and the hook's output are
// read into a tile texture as a load reads them.
#include <cstdint>

#include "engine/map/Map.h"
#include "engine/map/terrain/Trn.h"
#include "engine/map/terrain/TrnInt.h"
#include "fuzz/FuzzUtil.h"

extern "C" int QV_FUZZ_ENTRY(trntile)(const uint8_t* data, size_t size) {
    static const bool s_setUp = (FuzzSetUp(), true);
    (void)s_setUp;
    TerrainTexture texture;   // the substitute until a read succeeds
    if (TrnTileFileIsBloated(uint32_t(size), data))
        (void)TerrainTextureReadBloated(&texture, uint32_t(size), data);
    TArray<uint8_t> bloated;
    if (MapBloatTerrainTexture(uint32_t(size), data, &bloated) && bloated.Count())
        (void)TerrainTextureReadBloated(&texture, bloated.Count(), bloated.Ptr());
    return 0;
}
