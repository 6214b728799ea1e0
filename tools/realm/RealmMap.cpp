// The realm's map: the first map of the role-playing character, served Stripped as a file server
// sends maps, the same bytes on every run.
#include "tools/map/MapWriter.h"
#include "tools/realm/Realm.h"

namespace {

constexpr uint32_t REALM_MAP_CHUNKS = 8;

std::vector<uint8_t> RealmMapMake() {
    CMapWriter writer(MAP_STAGE_STRIP);
    writer.AddHeader();
    writer.AddParams(MapWriterCentred(REALM_MAP_CHUNKS, REALM_MAP_CHUNKS));
    MapWriterMission mission;
    // The loading screen looks along the ridge from above its southern end.
    mission.eye = {0.0f, -9000.0f, -6000.0f};
    mission.target = {0.0f, 0.0f, -1200.0f};
    mission.starts[0] = {{0, 0, 0, 0}, {-1500, 1200, 32, 1}, {2100, -900, -64, 2}};
    mission.starts[1] = {{600, 600, 0, 0}};
    writer.AddMission(mission);
    // The Terrain chunk and its Dependencies (the tile textures) come with the terrain's writer;
    // without them the map has a flat default ground.
    return writer.Bytes();
}

}   // namespace

std::vector<uint32_t> RealmMapTileFileIds() {
    return {0x9101, 0x9102, 0x9103, 0x9104};
}

const std::vector<uint8_t>& RealmMapContent() {
    static const std::vector<uint8_t> s_map = RealmMapMake();
    return s_map;
}
