#include "tools/map/MapWriter.h"

#include "base/rtl/Assert.h"
#include "base/rtl/Bytes.h"
#include "engine/map/terrain/TrnCodec.h"
#include "tools/map/TrnGenerate.h"

MapWriterParams MapWriterCentred(uint32_t chunksX, uint32_t chunksY) {
    MapWriterParams params;
    params.rect.x0 = -float(chunksX / 2) * CHUNK_DIMS;
    params.rect.y0 = -float(chunksY / 2) * CHUNK_DIMS;
    params.rect.x1 = float(chunksX - chunksX / 2) * CHUNK_DIMS;
    params.rect.y1 = float(chunksY - chunksY / 2) * CHUNK_DIMS;
    return params;
}

std::vector<uint8_t> MapWriteGenerated(uint32_t seed, uint32_t chunksX, uint32_t chunksY,
                                       const MapWriterMission& mission,
                                       const std::vector<std::u16string>& tiles) {
    TArray<uint8_t> ground;
    if (!TrnWriteGenerated(seed, chunksX * CHUNK_SIZE, chunksY * CHUNK_SIZE, &ground, nullptr))
        return {};
    CMapWriter writer(MAP_STAGE_STRIP);
    writer.AddHeader();
    writer.AddParams(MapWriterCentred(chunksX, chunksY));
    writer.AddMission(mission);
    writer.AddChunk(MAP_CHUNK_TERRAIN, MAP_CHUNK_TYPE_DATA, ground.Ptr(), ground.Count());
    writer.AddDependencies(MAP_CHUNK_TERRAIN, tiles);
    return writer.Bytes();
}

void MapWriterParamsBody(const MapWriterParams& params, TArray<uint8_t>* out) {
    ASSERT(params.formatLevel < 256);
    BytesPutLe32(out->Grow(4), MAP_PARAMS_SIGNATURE);
    out->Add(MAP_PARAMS_VERSION);
    BytesPutLeF32(out->Grow(4), params.rect.x0);
    BytesPutLeF32(out->Grow(4), params.rect.y0);
    BytesPutLeF32(out->Grow(4), params.rect.x1);
    BytesPutLeF32(out->Grow(4), params.rect.y1);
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
    for (const std::vector<MapWriterStart>& list : mission.starts) {
        ASSERT(list.size() <= 0xFFFF);
        BytesPutLe16(out->Grow(2), uint32_t(list.size()));
        for (const MapWriterStart& start : list) {
            BytesPutLe32(out->Grow(4), uint32_t(start.x));
            BytesPutLe32(out->Grow(4), uint32_t(start.y));
            out->Add(uint8_t(start.angle));
            BytesPutLe32(out->Grow(4), start.value);
        }
    }
    ASSERT(mission.rawStarts.size() <= 0xFFFF);
    BytesPutLe16(out->Grow(2), uint32_t(mission.rawStarts.size()));
    for (const Vector2& start : mission.rawStarts) {
        BytesPutLeF32(out->Grow(4), start.x);
        BytesPutLeF32(out->Grow(4), start.y);
    }
}

CMapWriter::CMapWriter(uint32_t stage) : m_stage(stage) {
    ASSERT(stage < MAP_STAGES);
    m_riff = RiffCreate(MAP_CONTAINER_CLIENT);
}

CMapWriter::~CMapWriter() {
    HandleRelease(m_riff);
}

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

void CMapWriter::AddDependencies(uint32_t kind, const std::vector<std::u16string>& names) {
    std::u16string list;
    for (const std::u16string& name : names) {
        list += name;
        list += u'\0';
    }
    list += u'\0';
    TArray<uint8_t> body;
    MapPathWrite(list.c_str(), &body);
    AddChunk(kind, MAP_CHUNK_TYPE_DEPENDENCIES, body.Ptr(), body.Count());
}

void CMapWriter::Write(TArray<uint8_t>* out) const {
    RiffWrite(m_riff, out);
}

std::vector<uint8_t> CMapWriter::Bytes() const {
    TArray<uint8_t> out;
    Write(&out);
    return std::vector<uint8_t>(out.begin(), out.end());
}
