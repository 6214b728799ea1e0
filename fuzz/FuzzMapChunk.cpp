// The chunks a map loads only inside a whole map file (the Header, Zones, Locations, Collision,
// Light, VisData, Sound, CubeMap, Occluders, Path and path engine chunks, and Map Parameters and
// Mission beside them): {u8 kind, u8 stage, u16 bytes, Dependencies body, Data body}. The body
// (and the Dependencies chunk, when it has bytes) goes into a map of 2 x 2 chunks with a Header,
// Map Parameters and a Mission of its own, in the Stripped or the Bloated stage; a body of those
// three kinds takes their place. The map is loaded as it stands, then converted to the Bloated
// stage as a download is and loaded again; each loaded map's visibility data adjust its terrain.
#include <cstdint>
#include <iterator>
#include <vector>

#include "engine/map/MapInt.h"
#include "engine/map/MapLayers.h"
#include "engine/map/services/MsProgress.h"
#include "engine/map/terrain/Trn.h"
#include "fuzz/FuzzMap.h"
#include "fuzz/FuzzUtil.h"
#include "platform/stub/Stub.h"
#include "tools/map/MapWriter.h"

static const uint32_t s_fuzzMapKinds[] = {
    MAP_CHUNK_HEADER,    MAP_CHUNK_ZONES,   MAP_CHUNK_LOCATIONS,  MAP_CHUNK_COLLISION,
    MAP_CHUNK_LIGHT,     MAP_CHUNK_VISDATA, MAP_CHUNK_SOUND,      MAP_CHUNK_CUBEMAP,
    MAP_CHUNK_OCCLUDERS, MAP_CHUNK_PATH,    MAP_CHUNK_PATHENGINE, MAP_CHUNK_PARAMS,
    MAP_CHUNK_MISSION,
};

static void FuzzMapChunkLoaded(Map* map) {
    FuzzMapVisData(map);
    MapDestroy(map);
}

extern "C" int QV_FUZZ_ENTRY(mapchunk)(const uint8_t* data, size_t size) {
    if (!FuzzOpenDefaultArchive())
        return 0;
    CFuzzInput in(data, size);
    const uint32_t kind = s_fuzzMapKinds[in.U8() % std::size(s_fuzzMapKinds)];
    const uint32_t stage = in.U8() & 1 ? MAP_STAGE_BLOAT : MAP_STAGE_STRIP;
    const std::vector<uint8_t> dependencies = in.Take(in.U16());
    const std::vector<uint8_t> body = in.Rest();

    CMapWriter writer(stage);
    if (kind != MAP_CHUNK_HEADER)
        writer.AddHeader();
    if (kind != MAP_CHUNK_PARAMS)
        writer.AddParams(MapWriterCentred(2, 2));
    if (kind != MAP_CHUNK_MISSION)
        writer.AddMission(MapWriterMission());
    if (!dependencies.empty())
        writer.AddChunk(kind, MAP_CHUNK_TYPE_DEPENDENCIES, dependencies.data(),
                        uint32_t(dependencies.size()));
    writer.AddChunk(kind, MAP_CHUNK_TYPE_DATA, body.data(), uint32_t(body.size()));
    TArray<uint8_t> file;
    writer.Write(&file);

    MsProgress progress;
    MsProgressInit(&progress, nullptr, 0);
    if (Map* map = MapLoad(MAP_TYPE_CLIENT, u"fuzz.map", 0, file.Count(), file.Ptr(), &progress))
        FuzzMapChunkLoaded(map);
    TArray<uint8_t> bloated;
    if (stage == MAP_STAGE_STRIP &&
        MapConvertStage(u"fuzz.map", file.Count(), file.Ptr(), MAP_TYPE_CLIENT, MAP_STAGE_BLOAT,
                        &progress, &bloated, nullptr, 0)) {
        if (Map* map =
                MapLoad(MAP_TYPE_CLIENT, u"fuzz.map", 0, bloated.Count(), bloated.Ptr(), &progress))
            FuzzMapChunkLoaded(map);
    }
    MsProgressFree(&progress);
    StubTakeCalls();
    return 0;
}
