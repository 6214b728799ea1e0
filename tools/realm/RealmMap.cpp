// The realm's map: the first map of the role-playing character, served Stripped as a file server
// sends maps, the same bytes on every run.
#include "base/rtl/FileId.h"
#include "tools/atex/AtexTool.h"
#include "engine/map/water/Water.h"
#include "tools/map/MapChunkWriter.h"
#include "tools/map/MapWaterWriter.h"
#include "tools/map/MapWriter.h"
#include "tools/realm/Realm.h"
#include "tools/realm/RealmPath.h"
#include "tools/realm/RealmWater.h"
#include "tools/sound/SoundRealm.h"

namespace {

std::u16string ArchivePath(uint32_t fileId) {
    char16_t path[3];
    BuildArchiveFilePath(fileId, path);
    return path;
}

// A fence south-west of the start with a gate in it; the start points marked as places, with the
// stream and the fire; the wind wherever no sound reaches, the stream north of the start (faint
// there, louder on the way to it) and the fire beside the second start point, each with its
// details close by.
MapWriterSmallChunks RealmMapSmallChunks(const MapWriterMission& mission) {
    MapWriterSmallChunks small;
    small.outlines = {{{-2800, -2400, 0},
                       {-2200, -2400, 0},
                       {-2000, -2400, 1},
                       {-1900, -2400, 0},
                       {-1900, -1800, 0}}};
    for (const MapWriterStart& start : mission.starts[0])
        small.locations[0].push_back(
            {float(start.x), float(start.y), uint8_t(start.angle), uint16_t(start.value)});
    small.locations[1] = {{REALM_MAP_STREAM.x, REALM_MAP_STREAM.y, 0, 1},
                          {REALM_MAP_FIRE.x, REALM_MAP_FIRE.y, 0, 2}};
    for (uint32_t fileId : {SOUND_REALM_PREGAME_WIND, SOUND_REALM_STREAM, SOUND_REALM_STREAM_NEAR,
                            SOUND_REALM_FIRE, SOUND_REALM_FIRE_NEAR})
        small.soundNames.push_back(ArchivePath(fileId));
    small.sounds.firstDefault = 0;
    small.sounds.sources = {
        {1, 2, int32_t(REALM_MAP_STREAM.x), int32_t(REALM_MAP_STREAM.y), 400, 1200, 2800},
        {3, 4, int32_t(REALM_MAP_FIRE.x), int32_t(REALM_MAP_FIRE.y), 150, 500, 1500},
    };
    return small;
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
    const MapWriterSmallChunks small = RealmMapSmallChunks(mission);
    return MapWriteGenerated(REALM_MAP_SEED, REALM_MAP_CHUNKS, REALM_MAP_CHUNKS, mission, tiles,
                             &water, &look, &small);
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
