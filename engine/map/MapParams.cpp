// The three small chunks that give a map its identity and frame: Header, Map Parameters and
// Mission. Their bodies come from downloaded files; every field is read within the body.
#include <cmath>
#include <cstring>

#include "base/rtl/Assert.h"
#include "base/rtl/Bytes.h"
#include "base/rtl/Log.h"
#include "base/rtl/Str.h"
#include "engine/map/MapInt.h"
#include "engine/model/Model.h"

namespace {

// Checks and unpacks the bytes that say whose format a map is, how large its world is and where
// play starts, and fills in fresh values for a new map. The loaders test size, signature and
// version before they use a field, and answer false on damaged data. Parameters go through
// MapParamsLoad, which looks at the raw format level and then lets MapParamsRead do the checking
// and the decoding. The format level also drives a global material mode in the model code, so
// creating, loading, applying and resetting parameters can all change state outside the structure
// passed in.
constexpr uint32_t MAP_PARAMS_HEADER_BYTES = 5;
constexpr uint32_t MAP_MISSION_HEADER_BYTES = 5;
constexpr uint32_t MAP_MISSION_CAMERA_BYTES = 24;
// One entry is x and y of 4 bytes each, a 1-byte angle and a 4-byte value, with no padding: 4 + 4
// + 1 + 4 = 13.
constexpr uint32_t MAP_START_BYTES = 13;
constexpr uint32_t MAP_START_RAW_BYTES = 8;
constexpr float MAP_CELL = 96.0f;

// The level is all the bits from the shift upward, with no mask, so a flag added above the shift
// would change it.
uint32_t MapFormatLevel(uint32_t flags) {
    return flags >> MAP_FORMAT_LEVEL_SHIFT;
}

// The rectangle every later chunk is built over: finite, not inverted, and at most 4096 cells on
// a side (the terrain's limit); anything else is damaged data.
bool MapParamsRectValid(const RectF& rect) {
    if (!std::isfinite(rect.x0) || !std::isfinite(rect.y0) || !std::isfinite(rect.x1) ||
        !std::isfinite(rect.y1))
        return false;
    // Equal edges pass, so a rectangle of zero width or height counts as valid.
    if (!(rect.x1 >= rect.x0) || !(rect.y1 >= rect.y0))
        return false;
    const float limit = float(MAP_MAX_CELLS) * MAP_CELL;
    // With 4096 cells the limit is 4096 * 96 = 393216 units. Two huge finite edges whose
    // difference overflows to infinity fail here too.
    return rect.x1 - rect.x0 <= limit && rect.y1 - rect.y0 <= limit;
}

// Reads one start list of 13-byte entries; a count or entries that do not fit add nothing.
void MapMissionReadStarts(TArray<MapStartPoint>* list, const uint8_t** cursor, const uint8_t* end) {
    if (end - *cursor < 2)
        return;
    uint32_t count = BytesGetLe16(*cursor);
    *cursor += 2;
    // The size is checked for the whole list before the first entry is added, so a list is taken
    // entirely or not at all. A 16-bit count times 13 stays below a million and can't overflow.
    if (size_t(end - *cursor) < size_t(count) * MAP_START_BYTES)
        return;
    for (uint32_t i = 0; i < count; ++i, *cursor += MAP_START_BYTES) {
        const uint8_t* p = *cursor;
        MapStartPoint point;
        // Positions are stored as signed whole units and become floats here.
        point.x = float(int32_t(BytesGetLe32(p)));
        point.y = float(int32_t(BytesGetLe32(p + 4)));
        // A signed byte covers the turn: 127 gives pi, -127 gives -pi and 0 gives 0.
        point.angle = float(int8_t(p[8])) * 3.1415927f / 127.0f;
        point.value = BytesGetLe32(p + 9);
        list->Add(point);
    }
}

}   // namespace

void MapHeaderWrite(TArray<uint8_t>* buffer) {
    ASSERT(buffer);
    uint8_t body[8];
    BytesPutLe32(body, MAP_HEADER_SIGNATURE);
    BytesPutLe32(body + 4, MAP_HEADER_VERSION);
    buffer->Append(body, sizeof(body));
}

// Accepts exactly what MapHeaderWrite appends, 8 bytes of signature and version; bytes after them
// are ignored. A wrong signature fails silently, a wrong version is logged.
bool MapHeaderLoad(uint32_t bytes, const void* body) {
    if (bytes < 8 || !body)
        return false;
    const auto* p = static_cast<const uint8_t*>(body);
    if (BytesGetLe32(p) != MAP_HEADER_SIGNATURE)
        return false;
    uint32_t version = BytesGetLe32(p + 4);
    if (version != MAP_HEADER_VERSION) {
        LogMsg(2, "Map incorrect header version (found %u, expected %u)", version,
               MAP_HEADER_VERSION);
        return false;
    }
    return true;
}

void MapParamsCreate(MapParams* params, const Vector2& size) {
    ASSERT(params);
    int cx = MathRoundToInt(size.x / CHUNK_DIMS);
    int cy = MathRoundToInt(size.y / CHUNK_DIMS);
    // The size must be a whole number of chunks. Rounding and multiplying back shows any
    // remainder.
    ASSERT_TEXT(float(cx) * CHUNK_DIMS == size.x, "chunkDims.x * CHUNK_DIMS == dims.x");
    ASSERT_TEXT(float(cy) * CHUNK_DIMS == size.y, "chunkDims.y * CHUNK_DIMS == dims.y");
    // The origin falls on a chunk border. With an odd count the spare chunk goes to the positive
    // side: 5 chunks run from -2 to 3.
    params->rect.x0 = -float(cx / 2) * CHUNK_DIMS;
    params->rect.y0 = -float(cy / 2) * CHUNK_DIMS;
    params->rect.x1 = float(cx - cx / 2) * CHUNK_DIMS;
    params->rect.y1 = float(cy - cy / 2) * CHUNK_DIMS;
    // Sets the level and its companion flag together, the same pair MapParamsRead leaves for a
    // level 3 map.
    params->flags = (3u << MAP_FORMAT_LEVEL_SHIFT) | MAP_PARAMS_FLAG_LEVEL3;
    memset(params->words, 0, sizeof(params->words));
    ModelSetMaterialMode(1);
}

bool MapParamsRead(MapParams* params, const char16_t* fileName, uint32_t bytes, const void* body) {
    ASSERT(params);
    if (!body || bytes < MAP_PARAMS_BYTES)
        return false;
    const auto* p = static_cast<const uint8_t*>(body);
    if (BytesGetLe32(p) != MAP_PARAMS_SIGNATURE || p[4] != MAP_PARAMS_VERSION)
        return false;
    p += MAP_PARAMS_HEADER_BYTES;
    // Decoding goes into a local copy, and params is written at the very end, so a failed read
    // leaves the caller's values as they were.
    MapParams read;
    read.rect = {BytesGetLeF32(p), BytesGetLeF32(p + 4), BytesGetLeF32(p + 8),
                 BytesGetLeF32(p + 12)};
    if (!MapParamsRectValid(read.rect))
        return false;
    read.flags = BytesGetLe32(p + 16);
    for (uint32_t i = 0; i < 4; ++i)
        read.words[i] = BytesGetLe32(p + 20 + 4 * i);
    // Level 0 is raised to 1 here, so after a read the stored flags no longer tell the two apart.
    if (MapFormatLevel(read.flags) == 0)
        read.flags |= 1u << MAP_FORMAT_LEVEL_SHIFT;
    if (MapFormatLevel(read.flags) >= 3)
        read.flags |= MAP_PARAMS_FLAG_LEVEL3;
    // The words are stored for one name only: under another name they read differently. Maps
    // already bloated depend on this derivation; it never changes.
    ASSERT_TEXT(fileName && fileName[0], "filename[0]");
    uint32_t d = StrHashI(fileName);
    // The same hash goes over each word, and applying it a second time would give the stored words
    // back.
    for (uint32_t& word : read.words)
        word ^= d;
    *params = read;
    return true;
}

bool MapParamsLoad(MapParams* params, const char16_t* fileName, uint32_t bytes, const void* body) {
    if (!body || bytes < MAP_PARAMS_BYTES)
        return false;
    // The flags lie after the 5-byte header and the 16-byte rectangle, hence offset 21. They must
    // be read from the raw body, because MapParamsRead turns level 0 into 1. The size test above
    // has to come first.
    bool levelZero = MapFormatLevel(BytesGetLe32(static_cast<const uint8_t*>(body) + 21)) == 0;
    if (!MapParamsRead(params, fileName, bytes, body))
        return false;
    // Other levels leave the material mode as it is.
    if (levelZero)
        ModelSetMaterialMode(0);
    return true;
}

void MapParamsApplyMaterialMode(const MapParams& params) {
    ModelSetMaterialMode(MapFormatLevel(params.flags) >= 3 ? 1 : 0);
}

void MapParamsResetMaterialMode() {
    ModelSetMaterialMode(0);
}

void MapMissionCreate(MapMission* mission) {
    ASSERT(mission);
    // Each list starts with one point at the origin, replacing whatever it held.
    for (TArray<MapStartPoint>& list : mission->starts) {
        list.SetCountLower(0);
        list.Add({0.0f, 0.0f, 0.0f, 0});
    }
    // z points down, so the eye stands 7000 units above the origin.
    mission->eye = {0.0f, 0.0f, -7000.0f};
    mission->target = {0.0f, 1.0f, 0.0f};
}

bool MapMissionLoad(MapMission* mission, uint32_t bytes, const void* body) {
    ASSERT(mission);
    if (!body || bytes < MAP_MISSION_HEADER_BYTES + MAP_MISSION_CAMERA_BYTES)
        return false;
    const auto* p = static_cast<const uint8_t*>(body);
    const uint8_t* end = p + bytes;
    if (BytesGetLe32(p) != MAP_MISSION_SIGNATURE || p[4] != MAP_MISSION_VERSION)
        return false;
    p += MAP_MISSION_HEADER_BYTES;
    mission->eye = {BytesGetLeF32(p), BytesGetLeF32(p + 4), BytesGetLeF32(p + 8)};
    mission->target = {BytesGetLeF32(p + 12), BytesGetLeF32(p + 16), BytesGetLeF32(p + 20)};
    p += MAP_MISSION_CAMERA_BYTES;
    // The old starts are dropped once the header has passed, so a rejected body leaves the mission
    // untouched.
    for (TArray<MapStartPoint>& list : mission->starts)
        list.SetCountLower(0);
    // The lists lie one after another, and the shared cursor carries the position from one to the
    // next. Their order must match the file.
    MapMissionReadStarts(&mission->starts[0], &p, end);
    MapMissionReadStarts(&mission->starts[1], &p, end);
    // This list has 8-byte entries, two floats for x and y, so angle and value are set to 0. A
    // body that ends before it still loads.
    if (end - p >= 2) {
        uint32_t count = BytesGetLe16(p);
        p += 2;
        if (count && size_t(end - p) >= size_t(count) * MAP_START_RAW_BYTES) {
            for (uint32_t i = 0; i < count; ++i, p += MAP_START_RAW_BYTES)
                mission->starts[2].Add({BytesGetLeF32(p), BytesGetLeF32(p + 4), 0.0f, 0});
        }
    }
    return true;
}

void MapMissionFree(MapMission* mission) {
    for (TArray<MapStartPoint>& list : mission->starts)
        list.Release();
}
