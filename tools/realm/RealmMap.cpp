// The realm's map: the first map of the role-playing character, served Stripped as a file server
// sends maps, the same bytes on every run.
#include "base/rtl/FileId.h"
#include "tools/atex/AtexTool.h"
#include "engine/map/water/Water.h"
#include "tools/map/MapChunkWriter.h"
#include "tools/map/MapWaterWriter.h"
#include "tools/map/MapWriter.h"
#include "tools/map/ZonesWriter.h"
#include "tools/realm/Realm.h"
#include "tools/realm/RealmGate.h"
#include "tools/realm/RealmPath.h"
#include "tools/realm/RealmWater.h"
#include "tools/sound/SoundRealm.h"

namespace {

std::u16string ArchivePath(uint32_t fileId) {
    char16_t path[3];
    BuildArchiveFilePath(fileId, path);
    return path;
}

// The map's props around the start points: a wood east of the first, rocks, the hut with its
// dressing texture and its fence, and one tall tree seen from anywhere (global). None carries
// its collision outline into the path maps: the realm's own path maps, which its server walks,
// are built from the ground alone.
PropsWriterChunk RealmMapProps(std::vector<std::u16string>* names) {
    *names = {ArchivePath(REALM_MODEL_TREE), ArchivePath(REALM_MODEL_ROCK),
              ArchivePath(REALM_MODEL_HUT), ArchivePath(REALM_MODEL_FENCE),
              ArchivePath(REALM_MODEL_HUT_DRESS)};
    enum : uint16_t { TREE, ROCK, HUT, FENCE, HUT_DRESS };
    constexpr uint8_t NO_OUTLINE = 0x01, GLOBAL = 0x02, CUBE_MAP = 0x20;
    PropsWriterChunk chunk;
    auto add = [&](uint16_t name, float x, float y, uint8_t yaw, float scale, uint8_t flags) {
        PropsWriterProp prop;
        prop.name = name;
        prop.x = x;
        prop.y = y;
        prop.angles[2] = yaw;
        prop.scaleCode = PropsWriterScaleCode(scale);
        prop.flags = uint8_t(NO_OUTLINE | flags);
        chunk.props.push_back(prop);
        return uint16_t(chunk.props.size() - 1);
    };
    const float wood[][3] = {{700, 250, 1.0f},   {950, 500, 1.3f},  {1250, 200, 0.9f},
                             {1100, 800, 1.1f},  {1500, 550, 1.4f}, {800, 1050, 1.2f},
                             {1400, 1000, 1.0f}, {1750, 300, 1.2f}, {600, 700, 0.8f}};
    for (const auto& [x, y, scale] : wood)
        add(TREE, x, y, uint8_t(int(x + y) & 0xFF), scale, 0);
    add(TREE, -900, 1900, 0, 1.9f, GLOBAL);
    add(ROCK, 350, -300, 40, 1.2f, CUBE_MAP);
    add(ROCK, -500, 250, 200, 0.8f, 0);
    const uint16_t hut = add(HUT, -700, -650, 16, 1.0f, 0);
    const uint16_t fence = add(FENCE, -350, -250, 64, 1.0f, 0);
    // A flag beside the first start point, its cloth blowing in the wind.
    names->push_back(ArchivePath(REALM_MODEL_FLAG));
    add(uint16_t(names->size() - 1), 200, 150, 0, 1.0f, 0);
    chunk.ids = {{1, hut}, {2, fence}};
    // The gate south of the start points, which the server opens for whoever comes near.
    names->push_back(ArchivePath(REALM_MODEL_GATE));
    const uint16_t gate =
        add(uint16_t(names->size() - 1), REALM_GATE_X, REALM_GATE_Y, REALM_GATE_YAW, 1.0f, 0);
    chunk.ids.push_back({REALM_GATE_PROP, gate});
    chunk.hasTextures = true;
    chunk.textures = {{hut, HUT_DRESS}};
    return chunk;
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
    std::vector<std::u16string> propNames;
    const PropsWriterChunk props = RealmMapProps(&propNames);
    // A wood of the props' trees and rocks south-east of the first start point, beyond the props'
    // wood, and a meadow of grass and flowers on grass around the characters' start, towards the
    // stream.
    ZonesWriterModels zones = {ArchivePath(REALM_MODEL_TREE), ArchivePath(REALM_MODEL_ROCK),
                               ArchivePath(REALM_MODEL_GRASS), ArchivePath(REALM_MODEL_FLOWER)};
    zones.wood = REALM_MAP_ZONE_WOOD;
    zones.woodRadius = REALM_MAP_ZONE_WOOD_RADIUS;
    zones.meadow = REALM_MAP_ZONE_MEADOW;
    zones.meadowRadius = REALM_MAP_ZONE_MEADOW_RADIUS;
    return MapWriteGenerated(REALM_MAP_SEED, REALM_MAP_CHUNKS, REALM_MAP_CHUNKS, mission, tiles,
                             &water, &look, &small, &zones, &props, propNames);
}

}   // namespace

std::vector<uint32_t> RealmMapTileFileIds() {
    return {0x9101, 0x9102, 0x9103, 0x9104};
}

std::vector<uint32_t> RealmMapManifestBaseIds() {
    // The props' models come before the map: its bloat on arrival reads their collision data.
    std::vector<uint32_t> ids = RealmModelMapFileIds();
    ids.push_back(REALM_MAP_FILE_ID);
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
