// tools/map/MapWriter.h: writes map files as the file servers send them (Stripped) or as the
// client keeps them (Bloated): the container and the Header, Map Parameters, Mission and
// Dependencies chunks, through the client's own record writers; other chunk bodies are added as
// their writers made them. The command-line tool, the development realm and tests call it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/rtl/Array.h"
#include "base/rtl/Math.h"
#include "base/services/Chunk.h"
#include "engine/map/Map.h"
#include "engine/map/MapFile.h"
#include "tools/map/EnvWriter.h"
#include "tools/map/PropsWriter.h"
#include "tools/map/ZonesWriter.h"

struct MapWriterStart {
    int32_t x, y;
    int8_t angle;   // steps of pi / 127
    uint32_t value;
};

struct MapWriterParams {
    RectF rect = {};
    uint32_t formatLevel = 3;
    uint32_t flags = 0;       // below the format level's byte
    uint32_t words[4] = {};   // as stored: the client reads them XORed with its name's hash
};

struct MapWriterMission {
    Vector3 eye = {0.0f, 0.0f, -7000.0f};
    Vector3 target = {0.0f, 1.0f, 0.0f};
    std::vector<MapWriterStart> starts[2];
    std::vector<Vector2> rawStarts;   // list 2: x and y as stored floats
};

// A static point light of the Light chunk: colour bytes blue, green, red; the intensity as its
// code (code x 0.234375 - 30).
struct MapWriterLight {
    int32_t x, y, z;
    uint32_t nearDist, farDist;
    uint8_t colour[3];
    uint8_t intensityCode;
};

// One terrain chunk's record of the VisData chunk: its 16 x 16 blocks row by row, each a byte b
// that lowers the block's top to b x scale + base (0 leaves the block alone).
struct MapWriterVisChunk {
    uint32_t x, y;
    float base, scale;
    uint8_t cells[256];
};

// The map parameters of a map of cx x cy chunks centred on the origin (an odd count puts the
// extra chunk on the positive side), at format level 3.
MapWriterParams MapWriterCentred(uint32_t chunksX, uint32_t chunksY);

// The format level of generated maps. Their look (tools/map/EnvWriter.h) lights models at full
// strength, as the client's model materials take it below level 3; from level 3 on the client
// doubles the lit colour of models, which would burn them near white. Level 2 keeps the path
// maps' slope limits of the higher levels.
constexpr uint32_t MAP_WRITER_GENERATED_LEVEL = 2;

// MapWriterCentred at MAP_WRITER_GENERATED_LEVEL: the parameters MapWriteGenerated writes.
MapWriterParams MapWriterGeneratedParams(uint32_t chunksX, uint32_t chunksY);

// A Stripped map of chunksX x chunksY chunks centred on the origin: Header, Map Parameters, the
// mission, the ground TrnWriteGenerated makes of the seed (32 x 32 cells a chunk) with the tile
// textures' names as its Dependencies, a point light above the ground near each of the first
// three start points of list 0, VisData that raise the ridge's crest by trees' height, the Props
// chunk of `props` stood on the ground, with its model and texture names (none without), the Sight
// chunk's header, from which the client builds its line-of-sight data, and the Path chunk with
// every start point and the checksum of the client's own build of its path maps, and with a look
// the Environment EnvWriteGenerated makes of it. Empty when the ground cannot be written or its
// path maps built. With water (tools/map/MapWaterWriter.h), the Water and Shore chunks follow and
// the ground shines up to a little above the water line;
// with the small chunks (tools/map/MapChunkWriter.h), the Collision, Locations and Sound chunks,
// the path maps' checksum counting the collision outlines; with zone models, the Zones chunk's
// wood and meadow.
struct MapWriterWater;
struct MapWriterSmallChunks;
std::vector<uint8_t> MapWriteGenerated(
    uint32_t seed, uint32_t chunksX, uint32_t chunksY, const MapWriterMission& mission,
    const std::vector<std::u16string>& tiles, const MapWriterWater* water = nullptr,
    const EnvWriterLook* look = nullptr, const MapWriterSmallChunks* small = nullptr,
    const ZonesWriterModels* zones = nullptr, const PropsWriterChunk* props = nullptr,
    const std::vector<std::u16string>& propNames = {});

// Bodies of the small chunks.
void MapWriterParamsBody(const MapWriterParams& params, TArray<uint8_t>* out);
void MapWriterMissionBody(const MapWriterMission& mission, TArray<uint8_t>* out);
void MapWriterLightBody(const std::vector<MapWriterLight>& lights, TArray<uint8_t>* out);
// A VisData body over chunksX x chunksY chunks; chunks without a record have none.
void MapWriterVisDataBody(float margin, uint32_t chunksX, uint32_t chunksY,
                          const std::vector<MapWriterVisChunk>& chunks, TArray<uint8_t>* out);
// The run-length stream of 256 block bytes: a byte written twice in a row is followed by the
// number of further repeats (up to 255).
void MapWriterVisRuns(const uint8_t cells[256], TArray<uint8_t>* out);

// A map file being written: a container of the client's type; chunks in the stage given.
class CMapWriter {
public:
    explicit CMapWriter(uint32_t stage);
    ~CMapWriter();
    CMapWriter(const CMapWriter&) = delete;
    CMapWriter& operator=(const CMapWriter&) = delete;

    uint32_t Stage() const { return m_stage; }
    void AddHeader();
    void AddParams(const MapWriterParams& params);
    void AddMission(const MapWriterMission& mission);
    // A kind's Dependencies chunk: names of 1 to 259 characters.
    void AddDependencies(uint32_t kind, const std::vector<std::u16string>& names);
    // Any body under its id: a Data or Dependencies chunk of a kind in this writer's stage.
    void AddChunk(uint32_t kind, uint32_t chunkType, const void* body, uint32_t bytes);
    // The whole file.
    void Write(TArray<uint8_t>* out) const;
    std::vector<uint8_t> Bytes() const;

private:
    uint32_t m_stage;
    HRiff m_riff;
};
