// The cube maps of a map: points in the world with a cube texture captured around each. A model
// that reflects its surroundings takes the cube of the sample nearest to it.
#include "engine/map/cubemap/CubeMap.h"

#include "base/rtl/Assert.h"
#include "base/rtl/Bytes.h"
#include "base/rtl/Log.h"
#include "engine/gr/GrShape.h"
#include "engine/gr/GrTexture.h"
#include "engine/gr/GrTextureCube.h"
#include "engine/gr/img/GrImage.h"
#include "engine/map/services/MsChunk.h"

namespace {

constexpr uint32_t CUBEMAP_SIGNATURE = 0x45425543;   // "CUBE"
constexpr uint32_t CUBEMAP_VERSION = 2;
constexpr uint32_t SAMPLES_TAG = 0;
constexpr uint32_t END_TAG = 255;
constexpr uint32_t SAMPLE_HEADER_BYTES = 20;
constexpr uint32_t SAMPLE_GROWTH = 12;
constexpr uint32_t DEFAULT_COLOR = 0xFF808080;   // no samples: a mid grey reflects nothing much
constexpr uint32_t BROKEN_COLOR = 0xFFFFFFFF;

struct Sample {
    Vector3 position;
    HHandle texture;
    uint32_t flags;   // bit 0: the map hands this cube out
};

HHandle SolidCube(uint32_t argb) {
    return GrTextureCubeCreateSolid(&argb, 0);
}

// A cube the device takes: square power-of-two faces of at least 4 texels in a format without a
// palette. A file that says otherwise is damaged.
bool Usable(uint32_t format, Coord2u dims, uint32_t levels) {
    return format < GR_FORMATS && !(ImgFmtClassify(format) & IMG_FMT_PALETTED) && levels &&
           dims.x == dims.y && dims.x >= 4 && !(dims.x & (dims.x - 1));
}

HHandle DecodeCube(uint32_t bytes, const uint8_t* data) {
    uint8_t*** faces = nullptr;
    uint32_t format = GR_FORMATS, levels = 0;
    Coord2u dims = {};
    if (GrImageReadCube(bytes, data, &faces, &format, &dims, &levels) && faces &&
        Usable(format, dims, levels))
        return GrTextureCubeCreate({faces, format, dims, levels, GR_TEXTURE_TRANSFER_OWNERSHIP});
    GrImageFree(faces);
    LogMsg(2, "Failed to load cubeMap sample cube texture data.");
    return SolidCube(BROKEN_COLOR);
}

float DistanceSquared(const Vector3& a, const Vector3& b) {
    const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return x * x + y * y + z * z;
}

}   // namespace

struct CubeMap {
    TArray<Sample> samples{SAMPLE_GROWTH};
    HHandle defaultTexture = nullptr;
};

namespace {

bool ReadSamples(CubeMap* set, const uint8_t** cursor, const uint8_t* end) {
    if (!MsChunkReadRecord(MAP_STAGE_STRIP, cursor, end, SAMPLES_TAG, nullptr) || end - *cursor < 2)
        return false;
    const uint32_t count = BytesGetLe16(*cursor);
    *cursor += 2;
    // Every sample takes its header at least: a count the bytes cannot hold is damage, and the
    // room reserved for it is bounded by the chunk.
    if (size_t(end - *cursor) / SAMPLE_HEADER_BYTES < count)
        return false;
    set->samples.Reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        if (size_t(end - *cursor) < SAMPLE_HEADER_BYTES)
            return false;
        const uint8_t* p = *cursor;
        const uint32_t imageBytes = BytesGetLe32(p);
        const Vector3 position = {BytesGetLeF32(p + 4), BytesGetLeF32(p + 8),
                                  BytesGetLeF32(p + 12)};
        const uint32_t flags = BytesGetLe32(p + 16);
        *cursor += SAMPLE_HEADER_BYTES;
        if (size_t(end - *cursor) < imageBytes)
            return false;
        set->samples.Add({position, DecodeCube(imageBytes, *cursor), flags});
        *cursor += imageBytes;
    }
    return true;
}

}   // namespace

CubeMap* CubeMapCreate() {
    return new CubeMap;
}

CubeMap* CubeMapLoad(uint32_t bytes, const void* body, const char16_t*) {
    ASSERT_TEXT(!bytes || body, "!bytes || body");
    auto* set = new CubeMap;
    const uint8_t* cursor = static_cast<const uint8_t*>(body);
    const uint8_t* end = cursor + bytes;
    bool ok = end - cursor >= 8 && BytesGetLe32(cursor) == CUBEMAP_SIGNATURE &&
              BytesGetLe32(cursor + 4) == CUBEMAP_VERSION;
    if (ok)
        cursor += 8;
    ok = ok && ReadSamples(set, &cursor, end) &&
         MsChunkReadRecord(MAP_STAGE_STRIP, &cursor, end, END_TAG, nullptr);
    if (!ok) {
        CubeMapDestroy(set);
        return nullptr;
    }
    return set;
}

void CubeMapDestroy(CubeMap* cubeMap) {
    ASSERT_TEXT(cubeMap, "cubeMap");
    for (const Sample& sample : cubeMap->samples)
        HandleReleaseSafe(sample.texture);
    HandleReleaseSafe(cubeMap->defaultTexture);
    delete cubeMap;
}

HHandle CubeMapGetNearest(CubeMap* cubeMap, const Vector3& point) {
    ASSERT_TEXT(cubeMap, "cubeMap");
    const Sample* nearest = nullptr;
    float best = 0;
    for (const Sample& sample : cubeMap->samples) {
        const float d = DistanceSquared(sample.position, point);
        // Strictly nearer: of equal distances the first sample wins.
        if (!nearest || d < best) {
            nearest = &sample;
            best = d;
        }
    }
    if (nearest)
        return nearest->texture;
    if (!cubeMap->defaultTexture)
        cubeMap->defaultTexture = SolidCube(DEFAULT_COLOR);
    return cubeMap->defaultTexture;
}

HHandle CubeMapGetTexture(CubeMap* cubeMap, uint32_t kind) {
    if (kind != 1 || !cubeMap || !cubeMap->samples.Count() || !(cubeMap->samples[0].flags & 1))
        return nullptr;
    return HandleDuplicate(cubeMap->samples[0].texture);
}
