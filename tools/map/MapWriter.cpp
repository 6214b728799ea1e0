#include "tools/map/MapWriter.h"

#include <cstring>

#include "base/rtl/Assert.h"
#include "base/rtl/Bytes.h"

namespace {

void MapWriterPutF32(TArray<uint8_t>* out, float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    uint8_t bytes[4];
    BytesPutLe32(bytes, bits);
    out->Append(bytes, 4);
}

void MapWriterPutU32(TArray<uint8_t>* out, uint32_t value) {
    uint8_t bytes[4];
    BytesPutLe32(bytes, value);
    out->Append(bytes, 4);
}

void MapWriterPutU16(TArray<uint8_t>* out, uint32_t value) {
    uint8_t bytes[2];
    BytesPutLe16(bytes, value);
    out->Append(bytes, 2);
}

}   // namespace

MapWriterParams MapWriterCentred(uint32_t chunksX, uint32_t chunksY) {
    MapWriterParams params;
    const float chunk = 3072.0f;
    params.rect.x0 = -float(chunksX / 2) * chunk;
    params.rect.y0 = -float(chunksY / 2) * chunk;
    params.rect.x1 = float(chunksX - chunksX / 2) * chunk;
    params.rect.y1 = float(chunksY - chunksY / 2) * chunk;
    return params;
}

void MapWriterParamsBody(const MapWriterParams& params, TArray<uint8_t>* out) {
    ASSERT(params.formatLevel < 256);
    MapWriterPutU32(out, MAP_PARAMS_SIGNATURE);
    out->Add(MAP_PARAMS_VERSION);
    MapWriterPutF32(out, params.rect.x0);
    MapWriterPutF32(out, params.rect.y0);
    MapWriterPutF32(out, params.rect.x1);
    MapWriterPutF32(out, params.rect.y1);
    MapWriterPutU32(out, (params.formatLevel << 24) | (params.flags & 0xFFFFFF));
    for (uint32_t word : params.words)
        MapWriterPutU32(out, word);
}

void MapWriterMissionBody(const MapWriterMission& mission, TArray<uint8_t>* out) {
    MapWriterPutU32(out, MAP_MISSION_SIGNATURE);
    out->Add(MAP_MISSION_VERSION);
    for (float value : {mission.eye.x, mission.eye.y, mission.eye.z, mission.target.x,
                        mission.target.y, mission.target.z})
        MapWriterPutF32(out, value);
    for (const std::vector<MapWriterStart>& list : mission.starts) {
        ASSERT(list.size() <= 0xFFFF);
        MapWriterPutU16(out, uint32_t(list.size()));
        for (const MapWriterStart& start : list) {
            MapWriterPutU32(out, uint32_t(start.x));
            MapWriterPutU32(out, uint32_t(start.y));
            out->Add(uint8_t(start.angle));
            MapWriterPutU32(out, start.value);
        }
    }
    ASSERT(mission.rawStarts.size() <= 0xFFFF);
    MapWriterPutU16(out, uint32_t(mission.rawStarts.size()));
    for (const Vector2& start : mission.rawStarts) {
        MapWriterPutF32(out, start.x);
        MapWriterPutF32(out, start.y);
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
