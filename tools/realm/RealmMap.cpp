// The realm's map: the first map of the role-playing character, served Stripped as a file server
// sends maps, the same bytes on every run.
#include "base/rtl/FileId.h"
#include "tools/atex/AtexTool.h"
#include "engine/map/water/Water.h"
#include "tools/map/MapWaterWriter.h"
#include "tools/map/MapWriter.h"
#include "tools/realm/Realm.h"
#include "tools/realm/RealmPath.h"
#include "tools/realm/RealmWater.h"

namespace {

std::u16string ArchivePath(uint32_t fileId) {
    char16_t path[3];
    BuildArchiveFilePath(fileId, path);
    return path;
}

std::vector<uint8_t> RealmMapMake() {
    const MapWriterMission mission = RealmMapMission();
    // The tile textures, one per tile id, named by the pseudo paths the texturing serves.
    std::vector<std::u16string> tiles;
    for (uint32_t fileId : RealmMapTileFileIds()) {
        char16_t path[3];
        BuildArchiveFilePath(fileId, path);
        tiles.emplace_back(path);
    }
    // The sea in the valleys: the water's noise layers cycle through the realm's noise textures,
    // and the shores follow its line with the foam.
    MapWriterWater water;
    water.surfaceZ = REALM_MAP_WATER_Z;
    const std::vector<uint32_t> noise = RealmWaterNoiseFileIds();
    for (uint32_t layer = 0; layer < WATER_NOISE_LAYERS; ++layer)
        water.noise.push_back(ArchivePath(noise[layer % noise.size()]));
    water.foam = ArchivePath(RealmWaterFoamFileId());
    const EnvWriterLook look = RealmEnvLook();
    return MapWriteGenerated(REALM_MAP_SEED, REALM_MAP_CHUNKS, REALM_MAP_CHUNKS, mission, tiles,
                             &water, &look);
}

}   // namespace

std::vector<uint32_t> RealmMapTileFileIds() {
    return {0x9101, 0x9102, 0x9103, 0x9104};
}

std::vector<uint32_t> RealmMapManifestBaseIds() {
    std::vector<uint32_t> ids = {REALM_MAP_FILE_ID};
    for (const std::vector<uint32_t>& files : {RealmMapTileFileIds(), RealmEnvFileIds()})
        ids.insert(ids.end(), files.begin(), files.end());
    std::vector<uint32_t> water = RealmWaterNoiseFileIds();
    water.push_back(RealmWaterFoamFileId());
    for (uint32_t fileId : water)
        ids.push_back(RealmWaterBaseId(fileId));
    return ids;
}

std::vector<uint8_t> RealmMapTileContent(uint32_t fileId) {
    std::vector<uint32_t> ids = RealmMapTileFileIds();
    for (uint32_t kind = 0; kind < ids.size(); ++kind)
        if (ids[kind] == fileId) {
            TArray<uint8_t> file;
            if (AtexToolTerrainTile(kind, &file))
                return std::vector<uint8_t>(file.begin(), file.end());
        }
    return {};
}

const std::vector<uint8_t>& RealmMapContent() {
    static const std::vector<uint8_t> s_map = RealmMapMake();
    return s_map;
}
