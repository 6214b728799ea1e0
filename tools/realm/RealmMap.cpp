// The realm's map: the first map of the role-playing character, served Stripped as a file server
// sends maps, the same bytes on every run.
#include "base/rtl/FileId.h"
#include "tools/atex/AtexTool.h"
#include "tools/map/MapWriter.h"
#include "tools/realm/Realm.h"

namespace {

std::vector<uint8_t> RealmMapMake() {
    MapWriterMission mission;
    // The loading screen looks along the ridge from above its southern end.
    mission.eye = {0.0f, -9000.0f, -6000.0f};
    mission.target = {0.0f, 0.0f, -1200.0f};
    mission.starts[0] = {{0, 0, 0, 0}, {-1500, 1200, 32, 1}, {2100, -900, -64, 2}};
    mission.starts[1] = {{600, 600, 0, 0}};
    // The tile textures, one per tile id, named by the pseudo paths the texturing serves.
    std::vector<std::u16string> tiles;
    for (uint32_t fileId : RealmMapTileFileIds()) {
        char16_t path[3];
        BuildArchiveFilePath(fileId, path);
        tiles.emplace_back(path);
    }
    return MapWriteGenerated(REALM_MAP_SEED, REALM_MAP_CHUNKS, REALM_MAP_CHUNKS, mission, tiles);
}

}   // namespace

std::vector<uint32_t> RealmMapTileFileIds() {
    return {0x9101, 0x9102, 0x9103, 0x9104};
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
