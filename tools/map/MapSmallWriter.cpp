/*
 * Lays out the bodies of two small chunks field by field and, for a generated map, fills them with
 * sample data and hands them to a CMapWriter. A cube image is built first from solid faces, then
 * stored whole inside its sample's record; both bodies open with a signature and a version and
 * close with an end record. The body functions append to the array they are given, so a caller
 * that reuses one has to empty it between chunks. Nothing is kept between calls.
 */
#include "tools/map/MapSmallWriter.h"

#include "base/rtl/Assert.h"
#include "base/rtl/Bytes.h"
#include "engine/gr/img/GrImage.h"
#include "engine/map/MapFile.h"
#include "engine/map/services/MsChunk.h"
#include "tools/map/MapWriter.h"

namespace {

constexpr uint32_t CUBEMAP_SIGNATURE = 0x45425543;   // "CUBE"
constexpr uint32_t CUBEMAP_VERSION = 2;
constexpr uint32_t OCCLUDERS_SIGNATURE = 0x46554342;   // "BCUF"
constexpr uint32_t OCCLUDERS_VERSION = 1;
constexpr uint32_t END_TAG = 255;
// The DDS header's second caps word: a cube map with all six faces.
constexpr uint32_t DDS_CAPS2_OFFSET = 112;
// 0x200 marks a cube map; 0xFC00 is bits 10 to 15, one for each face.
constexpr uint32_t DDS_CAPS2_ALL_FACES = 0x200 | 0xFC00;
constexpr uint32_t CUBE_SIZE = 8;
// The hut: walls this long and this tall.
constexpr float HUT_SIDE = 384;
constexpr float HUT_WALL = 256;

// The colour goes in low byte first, so 0xFF87B5E0 lies in memory as E0 B5 87 FF: blue, green,
// red, alpha.
std::vector<uint8_t> Face(uint32_t size, uint32_t color) {
    std::vector<uint8_t> face(size_t(size) * size * 4);
    for (size_t i = 0; i < face.size(); i += 4)
        BytesPutLe32(&face[i], color);
    return face;
}

}   // namespace

std::vector<uint8_t> MapWriterCubeDds(uint32_t size, const uint32_t faceColors[6]) {
    // The image writer makes a plain one-level DDS of the first face; the other five follow its
    // data once the header names all six.
    std::vector<uint8_t> first = Face(size, faceColors[0]);
    const uint8_t* bits[1] = {first.data()};
    TArray<uint8_t> file;
    const int written =
        GrImageWrite(&file, u"dds", bits, nullptr, GR_FORMAT_ARGB_8888, {size, size}, 1);
    // The word patched below ends at byte 116, so the file must reach past it.
    ASSERT(written && file.Count() > DDS_CAPS2_OFFSET + 4);
    std::vector<uint8_t> dds(file.Ptr(), file.Ptr() + file.Count());
    BytesPutLe32(&dds[DDS_CAPS2_OFFSET], DDS_CAPS2_ALL_FACES);
    for (uint32_t f = 1; f < 6; ++f) {
        const std::vector<uint8_t> face = Face(size, faceColors[f]);
        dds.insert(dds.end(), face.begin(), face.end());
    }
    return dds;
}

void MapWriterCubeMapBody(const std::vector<MapWriterCubeSample>& samples, TArray<uint8_t>* out) {
    ASSERT(samples.size() <= 0xFFFF);
    BytesPutLe32(out->Grow(4), CUBEMAP_SIGNATURE);
    BytesPutLe32(out->Grow(4), CUBEMAP_VERSION);
    MsChunkWriteRecord(MAP_STAGE_STRIP, 0, 0, nullptr, out);
    // The count has 16 bits, which is why the samples are limited to 0xFFFF above.
    BytesPutLe16(out->Grow(2), uint32_t(samples.size()));
    for (const MapWriterCubeSample& sample : samples) {
        // The image's length leads the record although its bytes come last, after the position and
        // the flags.
        BytesPutLe32(out->Grow(4), uint32_t(sample.image.size()));
        BytesPutLeF32(out->Grow(4), sample.position.x);
        BytesPutLeF32(out->Grow(4), sample.position.y);
        BytesPutLeF32(out->Grow(4), sample.position.z);
        BytesPutLe32(out->Grow(4), sample.flags);
        for (uint8_t byte : sample.image)
            out->Add(byte);
    }
    MsChunkWriteRecord(MAP_STAGE_STRIP, END_TAG, 0, nullptr, out);
}

void MapWriterOccludersBody(const std::vector<MapWriterOccluder>& occluders, TArray<uint8_t>* out) {
    ASSERT(occluders.size() <= 0xFFFF);
    BytesPutLe32(out->Grow(4), OCCLUDERS_SIGNATURE);
    BytesPutLe32(out->Grow(4), OCCLUDERS_VERSION);
    MsChunkWriteRecord(MAP_STAGE_STRIP, 0, 0, nullptr, out);
    BytesPutLe16(out->Grow(2), uint32_t(occluders.size()));
    for (const MapWriterOccluder& occluder : occluders) {
        ASSERT(occluder.points.size() < 256);
        // One byte holds the point count, hence the limit of 255 points.
        out->Add(uint8_t(occluder.points.size()));
        BytesPutLe32(out->Grow(4), occluder.id);
        for (const Vector3& point : occluder.points) {
            BytesPutLeF32(out->Grow(4), point.x);
            BytesPutLeF32(out->Grow(4), point.y);
            BytesPutLeF32(out->Grow(4), point.z);
        }
    }
    MsChunkWriteRecord(MAP_STAGE_STRIP, END_TAG, 0, nullptr, out);
}

void MapWriterAddCubeMapAndOccluders(CMapWriter* writer, const Vector2& hut,
                                     FMapWriterGround ground, const void* groundData) {
    // One height, taken at the hut's centre, serves all four walls, so the hut stays level on
    // sloping ground.
    const float groundZ = ground(hut.x, hut.y, groundData);
    const uint32_t sky[6] = {0xFF87B5E0, 0xFF87B5E0, 0xFF87B5E0,
                             0xFF87B5E0, 0xFFB0D4F0, 0xFF4A6A3A};
    const uint32_t warm[6] = {0xFFC08050, 0xFFC08050, 0xFFC08050,
                              0xFFC08050, 0xFFE0B070, 0xFF604020};
    const std::vector<MapWriterCubeSample> samples = {
        {{hut.x, hut.y, groundZ - 2000}, 1, MapWriterCubeDds(CUBE_SIZE, sky)},
        {{0, 0, ground(0, 0, groundData) - 100}, 0, MapWriterCubeDds(CUBE_SIZE, warm)}};
    TArray<uint8_t> body;
    MapWriterCubeMapBody(samples, &body);
    writer->AddChunk(MAP_CHUNK_CUBEMAP, MAP_CHUNK_TYPE_DATA, body.Ptr(), body.Count());

    // Corners round the hut's floor; each wall stands from the ground up (z down).
    const float h = HUT_SIDE / 2, top = groundZ - HUT_WALL;
    // h is 192, so a hut at (1200, 1200) reaches from 1008 to 1392 on both axes.
    const Vector2 corners[4] = {{hut.x - h, hut.y - h},
                                {hut.x + h, hut.y - h},
                                {hut.x + h, hut.y + h},
                                {hut.x - h, hut.y + h}};
    std::vector<MapWriterOccluder> walls;
    for (uint32_t i = 0; i < 4; ++i) {
        // The remainder closes the ring: the fourth wall runs from corner 3 back to corner 0.
        const Vector2 a = corners[i], b = corners[(i + 1) % 4];
        walls.push_back(
            {i + 1, {{a.x, a.y, groundZ}, {b.x, b.y, groundZ}, {b.x, b.y, top}, {a.x, a.y, top}}});
    }
    // AddChunk has copied the cube map bytes, so the array can be emptied for the next body;
    // otherwise the occluders would follow them.
    body.SetCountLower(0);
    MapWriterOccludersBody(walls, &body);
    writer->AddChunk(MAP_CHUNK_OCCLUDERS, MAP_CHUNK_TYPE_DATA, body.Ptr(), body.Count());
}
