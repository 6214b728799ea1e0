/*
 * Assembles a map file chunk by chunk in a RIFF container: body functions lay out the bytes, and a
 * CMapWriter files them under chunk ids. MapWriteGenerated makes the terrain first, because the
 * lamps, props, visibility blocks, path checksum, hut and shores are worked out from its decoded
 * heights. One scratch array carries many of the bodies in turn and is emptied before reuse, which
 * works because AddChunk copies. If the terrain or the path build fails, the result is empty. z
 * grows downwards and grid row 0 lies at the rectangle's top edge, so heights are raised by
 * subtracting and rows are counted from y1.
 */
#include "tools/map/MapWriter.h"

#include <algorithm>
#include <cmath>

#include "base/rtl/Assert.h"
#include "base/rtl/Bytes.h"
#include "engine/map/MapLayers.h"
#include "engine/map/MapVis.h"
#include "engine/map/collision/Collision.h"
#include "engine/map/path/Path.h"
#include "engine/map/services/MsChunk.h"
#include "engine/map/sight/Sight.h"
#include "engine/map/terrain/TrnCodec.h"
#include "tools/map/MapChunkWriter.h"
#include "tools/map/MapSmallWriter.h"
#include "tools/map/MapWaterWriter.h"
#include "tools/map/PathWriter.h"
#include "tools/map/TrnGenerate.h"

namespace {

// With water, the ground shines (the terrain's shine record) up to this far above the water line.
constexpr float MAP_WRITER_WET_SAND = 60.0f;

// The generated map's lights: warm lamps 500 units above the ground beside each start point.
constexpr uint32_t GENERATED_LIGHTS = 3;
constexpr float GENERATED_LIGHT_OFFSET = 256.0f;
constexpr float GENERATED_LIGHT_RISE = 500.0f;
// The lamps' intensity code: 130 x 0.234375 - 30, about 0.47, a warm glow beside the start points
// on top of the sun.
constexpr uint8_t GENERATED_LIGHT_INTENSITY = 130;
// Its VisData: trees of this height on the blocks of the ridge's crest.
constexpr float GENERATED_CREST = TRN_GENERATED_HIGHEST + 300.0f;
constexpr float GENERATED_TREES = 600.0f;
// One code step is 8 units, so the codes 1 to 255 span 2032 units of height.
constexpr float GENERATED_VIS_SCALE = 8.0f;

// The decoded height at a vertex; the extra vertex row and column repeat the last real one, as
// the client's grid does.
float MapWriterHeight(const TArray<float>& heights, uint32_t dimsX, uint32_t dimsY, uint32_t x,
                      uint32_t y) {
    // Neither size may be 0, since the unsigned subtraction would wrap. With dimsX 64, column 64
    // reads column 63.
    return heights[std::min(y, dimsY - 1) * dimsX + std::min(x, dimsX - 1)];
}

// The lamps come from start list 0 alone and stop at three. Without starts the result is empty,
// and the Light chunk is still written, with a count of 0.
std::vector<MapWriterLight> MapWriterStartLights(const MapWriterMission& mission, const RectF& rect,
                                                 const TArray<float>& heights, uint32_t dimsX,
                                                 uint32_t dimsY) {
    std::vector<MapWriterLight> lights;
    for (const MapWriterStart& start : mission.starts[0]) {
        if (lights.size() == GENERATED_LIGHTS)
            break;
        // A start near the edge would put its lamp off the map; the clamp holds it on the border.
        const float x = std::clamp(float(start.x) + GENERATED_LIGHT_OFFSET, rect.x0, rect.x1);
        const float y = std::clamp(float(start.y) + GENERATED_LIGHT_OFFSET, rect.y0, rect.y1);
        const uint32_t column = uint32_t((x - rect.x0) / 96.0f);
        // Rows count from the top edge: with y1 = 3072 and y = 256 the row is 2816 / 96 = 29.33,
        // cut down to 29.
        const uint32_t row = uint32_t((rect.y1 - y) / 96.0f);
        const float ground = MapWriterHeight(heights, dimsX, dimsY, column, row);
        MapWriterLight light = {int32_t(x),
                                int32_t(y),
                                int32_t(ground - GENERATED_LIGHT_RISE),
                                300,
                                2400,
                                {90, 180, 255},
                                GENERATED_LIGHT_INTENSITY};
        lights.push_back(light);
    }
    return lights;
}

// What GroundAt needs, passed through the callback's untyped pointer. The heights are held by
// reference, so the array must outlive this.
struct GroundData {
    const TArray<float>& heights;
    uint32_t dimsX, dimsY;
    RectF rect;
};

// data must point to a GroundData. A point off the map is drawn to the nearest edge first, so the
// unsigned casts get no negative value.
float GroundAt(float x, float y, const void* data) {
    const auto& ground = *static_cast<const GroundData*>(data);
    const float cx = std::clamp(x, ground.rect.x0, ground.rect.x1);
    const float cy = std::clamp(y, ground.rect.y0, ground.rect.y1);
    return MapWriterHeight(ground.heights, ground.dimsX, ground.dimsY,
                           uint32_t((cx - ground.rect.x0) / 96.0f),
                           uint32_t((ground.rect.y1 - cy) / 96.0f));
}

// The hut stands off the first start point, clear of where the character appears.
Vector2 MapWriterHutPlace(const MapWriterMission& mission) {
    // With no start point to stand beside, the hut goes to the world's origin.
    if (mission.starts[0].empty())
        return {0, 0};
    const MapWriterStart& start = mission.starts[0][0];
    return {float(start.x) + 1200.0f, float(start.y) + 1200.0f};
}

// The props stood on the ground: each one's z the lowest of the four vertices around it (z grows
// downwards), so that no side of its base floats.
PropsWriterChunk MapWriterGroundProps(PropsWriterChunk chunk, const RectF& rect,
                                      const TArray<float>& heights, uint32_t dimsX,
                                      uint32_t dimsY) {
    // chunk is the function's own copy, so the caller's props keep the z they had.
    for (PropsWriterProp& prop : chunk.props) {
        const float x = std::clamp(prop.x, rect.x0, rect.x1);
        const float y = std::clamp(prop.y, rect.y0, rect.y1);
        const uint32_t column = uint32_t((x - rect.x0) / 96.0f);
        const uint32_t row = uint32_t((rect.y1 - y) / 96.0f);
        // Vertices at -100, -80, -120 and -90 give -80, the lowest ground. At the last row or
        // column the + 1 runs past the grid, and MapWriterHeight repeats the last vertex there.
        prop.z = std::max({MapWriterHeight(heights, dimsX, dimsY, column, row),
                           MapWriterHeight(heights, dimsX, dimsY, column + 1, row),
                           MapWriterHeight(heights, dimsX, dimsY, column, row + 1),
                           MapWriterHeight(heights, dimsX, dimsY, column + 1, row + 1)});
    }
    return chunk;
}

// The chunks whose blocks reach the ridge's crest, with those blocks raised by the trees.
std::vector<MapWriterVisChunk> MapWriterRidgeChunks(const TArray<float>& heights, uint32_t dimsX,
                                                    uint32_t dimsY) {
    std::vector<MapWriterVisChunk> chunks;
    for (uint32_t chunkY = 0; chunkY < dimsY / CHUNK_SIZE; ++chunkY)
        for (uint32_t chunkX = 0; chunkX < dimsX / CHUNK_SIZE; ++chunkX) {
            // The z each block should reach, with 0 for a block without trees; it is turned into
            // byte codes once the chunk's lowest z is known.
            float wanted[256];
            float lowest = 0.0f;
            bool crest = false;
            for (uint32_t cell = 0; cell < 256; ++cell) {
                // A block spans two grid squares a side and so 3 x 3 vertices. Cell 37 is column
                // 5, row 2, and reads vertex columns 10 to 12 and rows 4 to 6 of the chunk; edge
                // vertices are shared with the next block.
                float top = 0.0f;
                for (uint32_t dy = 0; dy < 3; ++dy)
                    for (uint32_t dx = 0; dx < 3; ++dx)
                        top = std::min(top,
                                       MapWriterHeight(heights, dimsX, dimsY,
                                                       chunkX * CHUNK_SIZE + cell % 16 * 2 + dx,
                                                       chunkY * CHUNK_SIZE + cell / 16 * 2 + dy));
                // top starts at 0 and can only fall, so a raised block lies at -600 or less and is
                // not mistaken for the 0 that means no trees.
                wanted[cell] = top < GENERATED_CREST ? top - GENERATED_TREES : 0.0f;
                if (top < GENERATED_CREST) {
                    // The first crest block replaces the starting 0; later ones keep the smallest
                    // z, which is the highest treetop.
                    lowest = crest ? std::min(lowest, wanted[cell]) : wanted[cell];
                    crest = true;
                }
            }
            if (!crest)
                continue;
            // The base lies one step beyond the highest treetop, so that code 0 stays free for
            // blocks without trees. With lowest at -3000 the base is -3008: a block at -3000 gets
            // code 1, and one at -2600 gets 408 / 8 = 51.
            MapWriterVisChunk chunk = {
                chunkX, chunkY, lowest - GENERATED_VIS_SCALE, GENERATED_VIS_SCALE, {}};
            for (uint32_t cell = 0; cell < 256; ++cell) {
                if (wanted[cell] == 0.0f)
                    continue;
                const float steps = std::round((wanted[cell] - chunk.base) / chunk.scale);
                // The lower limit keeps a raised block from becoming 0, the upper one keeps the
                // value within a byte.
                chunk.cells[cell] = uint8_t(std::clamp(steps, 1.0f, 255.0f));
            }
            chunks.push_back(chunk);
        }
    return chunks;
}

// The Stripped Path chunk: every start point of the mission, and the checksum of what the
// client's bloat builds from them over the ground. Empty when the build fails.
std::vector<uint8_t> MapWriterPathBody(const MapWriterMission& mission,
                                       const MapWriterParams& params, const TArray<float>& heights,
                                       uint32_t dimsX, uint32_t dimsY, Collision* collision) {
    pathwriter::Stripped path;
    // Every start list counts here, not just list 0 as for the lamps and the hut.
    for (const std::vector<MapWriterStart>& list : mission.starts)
        for (const MapWriterStart& start : list)
            path.startPoints.push_back({float(start.x), float(start.y)});
    // The checksum call takes Vector2 points, so the same points are copied over in the same
    // order.
    std::vector<Vector2> starts;
    for (const pathwriter::Point& point : path.startPoints)
        starts.push_back({point.x, point.y});
    const uint32_t dims[2] = {dimsX, dimsY};
    // The level and flags go in as one word, beside the rectangle, starts, grid and collision.
    // These must match what is written to the map, or the checksum would belong to different
    // ground.
    if (!PathComputeChecksum(
            params.rect, params.formatLevel << MAP_FORMAT_LEVEL_SHIFT | params.flags,
            uint32_t(starts.size()), starts.data(), dims, heights.Ptr(), &path.checksum, collision))
        return {};
    return pathwriter::WriteStripped(path);
}

}   // namespace

// The origin falls on a chunk corner, and an odd count puts the extra chunk on the positive side:
// 5 chunks across run from -2 to 3 times CHUNK_DIMS.
MapWriterParams MapWriterCentred(uint32_t chunksX, uint32_t chunksY) {
    MapWriterParams params;
    params.rect.x0 = -float(chunksX / 2) * CHUNK_DIMS;
    params.rect.y0 = -float(chunksY / 2) * CHUNK_DIMS;
    params.rect.x1 = float(chunksX - chunksX / 2) * CHUNK_DIMS;
    params.rect.y1 = float(chunksY - chunksY / 2) * CHUNK_DIMS;
    return params;
}

MapWriterParams MapWriterGeneratedParams(uint32_t chunksX, uint32_t chunksY) {
    MapWriterParams params = MapWriterCentred(chunksX, chunksY);
    params.formatLevel = MAP_WRITER_GENERATED_LEVEL;
    return params;
}

// A null water, look, small or zones leaves its chunks out; a null props still gives a Props chunk
// with no props in it. An empty result means failure, so callers have to check for it.
std::vector<uint8_t> MapWriteGenerated(
    uint32_t seed, uint32_t chunksX, uint32_t chunksY, const MapWriterMission& mission,
    const std::vector<std::u16string>& tiles, const MapWriterWater* water,
    const EnvWriterLook* look, const MapWriterSmallChunks* small, const ZonesWriterModels* zones,
    const PropsWriterChunk* props, const std::vector<std::u16string>& propNames) {
    const uint32_t dimsX = chunksX * CHUNK_SIZE, dimsY = chunksY * CHUNK_SIZE;
    TArray<uint8_t> ground;
    TArray<float> heights;
    // The sand along a water line is wet: it shines up to a little above the water.
    const float shineZ = water ? water->surfaceZ - MAP_WRITER_WET_SAND : 0;
    const MapWriterParams params = MapWriterGeneratedParams(chunksX, chunksY);
    // A meadow grows on grass, however high it lies.
    TrnGeneratedPatch meadow = {0, 0, 0, TRN_GENERATED_GRASS};
    // The meadow's place comes in world units and is turned into grid units: a centre 960 units
    // below the top edge lies at row 10. Without zones the patch count passed below is 0.
    if (zones) {
        Vector2 centre = {};
        ZonesWriterMeadowPlace(params.rect, *zones, &centre, &meadow.radius);
        meadow.x = (centre.x - params.rect.x0) / 96.0f;
        meadow.y = (params.rect.y1 - centre.y) / 96.0f;
        meadow.radius /= 96.0f;
    }
    // This fills both the encoded terrain and the heights that the later steps read, so it has to
    // come before them.
    if (!TrnWriteGenerated(seed, dimsX, dimsY, &ground, &heights, shineZ, &meadow, zones ? 1 : 0))
        return {};
    CMapWriter writer(MAP_STAGE_STRIP);
    writer.AddHeader();
    writer.AddParams(params);
    writer.AddMission(mission);
    writer.AddChunk(MAP_CHUNK_TERRAIN, MAP_CHUNK_TYPE_DATA, ground.Ptr(), ground.Count());
    writer.AddDependencies(MAP_CHUNK_TERRAIN, tiles);
    TArray<uint8_t> body;
    MapWriterLightBody(MapWriterStartLights(mission, params.rect, heights, dimsX, dimsY), &body);
    writer.AddChunk(MAP_CHUNK_LIGHT, MAP_CHUNK_TYPE_DATA, body.Ptr(), body.Count());
    // The Light bytes are already in the writer; without this the next body would be appended to
    // them.
    body.SetCountLower(0);
    MapWriterVisDataBody(MAP_VIS_DEFAULT_MARGIN, chunksX, chunksY,
                         MapWriterRidgeChunks(heights, dimsX, dimsY), &body);
    writer.AddChunk(MAP_CHUNK_VISDATA, MAP_CHUNK_TYPE_DATA, body.Ptr(), body.Count());
    // The client builds the path maps and the line-of-sight data from the props (and the zones)
    // when it bloats the map, and needs a Props chunk for it, if one without props.
    body.SetCountLower(0);
    PropsWriteStripped(props ? MapWriterGroundProps(*props, params.rect, heights, dimsX, dimsY)
                             : PropsWriterChunk{},
                       &body);
    writer.AddChunk(MAP_CHUNK_PROPS, MAP_CHUNK_TYPE_DATA, body.Ptr(), body.Count());
    if (!propNames.empty())
        writer.AddDependencies(MAP_CHUNK_PROPS, propNames);
    body.SetCountLower(0);
    // A Sight chunk without data: signature, version and the end record.
    BytesPutLe32(body.Grow(4), SIGHT_SIGNATURE);
    BytesPutLe32(body.Grow(4), SIGHT_VERSION);
    MsChunkWriteRecord(MAP_STAGE_STRIP, 255, 0, nullptr, &body);
    writer.AddChunk(MAP_CHUNK_SIGHT, MAP_CHUNK_TYPE_DATA, body.Ptr(), body.Count());
    if (zones) {
        std::vector<std::u16string> names;
        body.SetCountLower(0);
        // Building the zones fills names as well, so the dependencies can be added only after this
        // call.
        ZonesWrite(MAP_STAGE_STRIP, ZonesWriterWoodAndMeadow(params.rect, *zones, &names), &body);
        writer.AddChunk(MAP_CHUNK_ZONES, MAP_CHUNK_TYPE_DATA, body.Ptr(), body.Count());
        writer.AddDependencies(MAP_CHUNK_ZONES, names);
    }
    // The client's bloat builds the path maps over the collision outlines as well.
    Collision* collision = nullptr;
    if (small) {
        MapWriterAddSmallChunks(&writer, *small);
        body.SetCountLower(0);
        // The outlines are laid out again in the scratch array because CollisionParse takes them
        // as bytes.
        MapWriterCollisionBody(small->outlines, &body);
        collision = CollisionParse(body.Count(), body.Ptr(), 1);
    }
    const std::vector<uint8_t> path =
        MapWriterPathBody(mission, params, heights, dimsX, dimsY, collision);
    // Destroyed before the check on path, so that a failed build releases it too.
    if (collision)
        CollisionDestroy(collision);
    if (path.empty())
        return {};
    writer.AddChunk(MAP_CHUNK_PATH, MAP_CHUNK_TYPE_DATA, path.data(), uint32_t(path.size()));
    // This refers to heights and is used during the next call only, while both are alive.
    const GroundData groundData = {heights, dimsX, dimsY, params.rect};
    MapWriterAddCubeMapAndOccluders(&writer, MapWriterHutPlace(mission), GroundAt, &groundData);
    if (water)
        MapWriterAddWater(&writer, *water, heights.Ptr(), dimsX, dimsY, params.rect);
    if (look) {
        CEnvWriter environment;
        // The look is copied because the water level is set below and the caller's own is const.
        EnvWriterLook withWater = *look;
        // The look's level has the opposite sign to surfaceZ: a surface at z = 120 becomes -120.
        // Without water the caller's level stands.
        if (water)
            withWater.waterLevel = -water->surfaceZ;
        EnvWriteGenerated(withWater, params.rect, &environment);
        body.SetCountLower(0);
        environment.Write(&body);
        writer.AddChunk(MAP_CHUNK_ENVIRONMENT, MAP_CHUNK_TYPE_DATA, body.Ptr(), body.Count());
        writer.AddDependencies(MAP_CHUNK_ENVIRONMENT, environment.Names());
    }
    return writer.Bytes();
}

// The level must fit in 8 bits, as it shares a word with the flags below.
void MapWriterParamsBody(const MapWriterParams& params, TArray<uint8_t>* out) {
    ASSERT(params.formatLevel < 256);
    BytesPutLe32(out->Grow(4), MAP_PARAMS_SIGNATURE);
    out->Add(MAP_PARAMS_VERSION);
    BytesPutLeF32(out->Grow(4), params.rect.x0);
    BytesPutLeF32(out->Grow(4), params.rect.y0);
    BytesPutLeF32(out->Grow(4), params.rect.x1);
    BytesPutLeF32(out->Grow(4), params.rect.y1);
    // Level in the top byte, flags in the lower 24 bits: level 2 with flags 5 gives 0x02000005.
    // Higher flag bits are dropped.
    BytesPutLe32(out->Grow(4), (params.formatLevel << 24) | (params.flags & 0xFFFFFF));
    for (uint32_t word : params.words)
        BytesPutLe32(out->Grow(4), word);
}

void MapWriterMissionBody(const MapWriterMission& mission, TArray<uint8_t>* out) {
    BytesPutLe32(out->Grow(4), MAP_MISSION_SIGNATURE);
    out->Add(MAP_MISSION_VERSION);
    for (float value : {mission.eye.x, mission.eye.y, mission.eye.z, mission.target.x,
                        mission.target.y, mission.target.z})
        BytesPutLeF32(out->Grow(4), value);
    // A count leads each list, but the number of lists is not written, so a reader has to know it.
    for (const std::vector<MapWriterStart>& list : mission.starts) {
        ASSERT(list.size() <= 0xFFFF);
        BytesPutLe16(out->Grow(2), uint32_t(list.size()));
        for (const MapWriterStart& start : list) {
            // The cast keeps the bits of a negative coordinate: -1 is stored as FF FF FF FF.
            BytesPutLe32(out->Grow(4), uint32_t(start.x));
            BytesPutLe32(out->Grow(4), uint32_t(start.y));
            // The angle is cut to its low byte.
            out->Add(uint8_t(start.angle));
            BytesPutLe32(out->Grow(4), start.value);
        }
    }
    ASSERT(mission.rawStarts.size() <= 0xFFFF);
    BytesPutLe16(out->Grow(2), uint32_t(mission.rawStarts.size()));
    // Unlike the starts above, these keep their fractions and carry no angle or value.
    for (const Vector2& start : mission.rawStarts) {
        BytesPutLeF32(out->Grow(4), start.x);
        BytesPutLeF32(out->Grow(4), start.y);
    }
}

void MapWriterLightBody(const std::vector<MapWriterLight>& lights, TArray<uint8_t>* out) {
    ASSERT(lights.size() <= 0xFFFF);
    BytesPutLe32(out->Grow(4), MAP_LIGHT_SIGNATURE);
    out->Add(MAP_LIGHT_VERSION);
    BytesPutLe16(out->Grow(2), uint32_t(lights.size()));
    // A record is 24 bytes: three coordinates, two distances, three colour bytes and the intensity
    // code.
    for (const MapWriterLight& light : lights) {
        for (int32_t value : {light.x, light.y, light.z})
            BytesPutLe32(out->Grow(4), uint32_t(value));
        BytesPutLe32(out->Grow(4), light.nearDist);
        BytesPutLe32(out->Grow(4), light.farDist);
        out->Append(light.colour, 3);
        out->Add(light.intensityCode);
    }
}

// Packs the 256 cells as runs: a byte that equals the one before it is followed by the count of
// further repeats. 7 7 7 7 3 becomes 7 7 2 3, and a pair with nothing after it gets a count of 0.
void MapWriterVisRuns(const uint8_t cells[256], TArray<uint8_t>* out) {
    // -1 matches no byte, so the first cell is written as a single.
    int32_t previous = -1;
    for (uint32_t cell = 0; cell < 256;) {
        const uint8_t byte = cells[cell++];
        out->Add(byte);
        if (byte != previous) {
            previous = byte;
            continue;
        }
        uint32_t repeats = 0;
        // 256 equal cells become the byte twice and a count of 254, so a whole block of one value
        // takes three bytes.
        while (cell < 256 && repeats < 255 && cells[cell] == byte) {
            ++cell;
            ++repeats;
        }
        out->Add(uint8_t(repeats));
        // A count has just been written; forgetting the byte makes the next cell start afresh, as
        // a reader has to do as well.
        previous = -1;
    }
}

// The table starts with one 32-bit offset for each chunk of the map, row by row, and the chunks'
// data follows. In a map of 2 x 2 chunks the offsets take 16 bytes, so the first data starts at
// 16.
void MapWriterVisDataBody(float margin, uint32_t chunksX, uint32_t chunksY,
                          const std::vector<MapWriterVisChunk>& chunks, TArray<uint8_t>* out) {
    TArray<uint8_t> table;
    table.SetCount(chunksX * chunksY * 4);
    // Chunks not in the list keep this mark in place of an offset.
    for (uint32_t i = 0; i < chunksX * chunksY; ++i)
        BytesPutLe32(table.Ptr() + 4 * i, MAP_VISDATA_NO_CHUNK);
    for (const MapWriterVisChunk& chunk : chunks) {
        ASSERT(chunk.x < chunksX && chunk.y < chunksY);
        // The offset counts from the table's start and is the table's size before this chunk's
        // data is added, so it must be set before the table grows. Chunk (1, 1) of 2 x 2 has its
        // offset at byte 12.
        BytesPutLe32(table.Ptr() + 4 * (chunk.x + chunksX * chunk.y), table.Count());
        BytesPutLeF32(table.Grow(4), chunk.base);
        BytesPutLeF32(table.Grow(4), chunk.scale);
        MapWriterVisRuns(chunk.cells, &table);
    }
    BytesPutLe32(out->Grow(4), MAP_VISDATA_SIGNATURE);
    BytesPutLe32(out->Grow(4), MAP_VISDATA_VERSION);
    BytesPutLeF32(out->Grow(4), margin);
    // The table is built apart because its size has to be written ahead of it.
    BytesPutLe32(out->Grow(4), table.Count());
    out->Append(table.Ptr(), table.Count());
}

// The stage becomes part of the chunk ids made in AddChunk, so one writer serves one stage. The
// container is owned here and released in the destructor.
CMapWriter::CMapWriter(uint32_t stage) : m_stage(stage) {
    ASSERT(stage < MAP_STAGES);
    m_riff = RiffCreate(MAP_CONTAINER_CLIENT);
}

CMapWriter::~CMapWriter() {
    HandleRelease(m_riff);
}

// The body is appended between the begin and end calls that frame a chunk, so the caller may
// change or free its buffer afterwards. The kind and the type together tell a data chunk from the
// dependencies of the same kind.
void CMapWriter::AddChunk(uint32_t kind, uint32_t chunkType, const void* body, uint32_t bytes) {
    const uint32_t id = MapChunkId(m_stage, chunkType, kind);
    TArray<uint8_t>* chunk = RiffChunkBeginWrite(m_riff, id);
    chunk->Append(static_cast<const uint8_t*>(body), bytes);
    RiffChunkEndWrite(m_riff, id);
}

void CMapWriter::AddHeader() {
    TArray<uint8_t> body;
    MapHeaderWrite(&body);
    AddChunk(MAP_CHUNK_HEADER, MAP_CHUNK_TYPE_DATA, body.Ptr(), body.Count());
}

void CMapWriter::AddParams(const MapWriterParams& params) {
    TArray<uint8_t> body;
    MapWriterParamsBody(params, &body);
    AddChunk(MAP_CHUNK_PARAMS, MAP_CHUNK_TYPE_DATA, body.Ptr(), body.Count());
}

void CMapWriter::AddMission(const MapWriterMission& mission) {
    TArray<uint8_t> body;
    MapWriterMissionBody(mission, &body);
    AddChunk(MAP_CHUNK_MISSION, MAP_CHUNK_TYPE_DATA, body.Ptr(), body.Count());
}

// Joins the names into one list, a zero after each and one more at the end: "a" and "b" become a 0
// b 0 0. Their order matters, since other chunks refer to names by index.
void CMapWriter::AddDependencies(uint32_t kind, const std::vector<std::u16string>& names) {
    std::u16string list;
    for (const std::u16string& name : names) {
        list += name;
        list += u'\0';
    }
    // MapPathWrite gets a pointer without a length, so the list has to carry its own end.
    list += u'\0';
    TArray<uint8_t> body;
    MapPathWrite(list.c_str(), &body);
    AddChunk(kind, MAP_CHUNK_TYPE_DEPENDENCIES, body.Ptr(), body.Count());
}

void CMapWriter::Write(TArray<uint8_t>* out) const {
    RiffWrite(m_riff, out);
}

// Copies the finished container into a plain vector for callers that do not use TArray; the writer
// itself is left as it was.
std::vector<uint8_t> CMapWriter::Bytes() const {
    TArray<uint8_t> out;
    Write(&out);
    return std::vector<uint8_t>(out.begin(), out.end());
}
