// engine/map/environment/EnvImport.cpp: the Environment chunk. Each block of settings is a table
// of distinct rows; an entry is eight row indices and its area. The chunk comes from a file, so
// every count, index and name index is checked and a bad one fails the import.
#include <cmath>
#include <cstring>

#include "base/rtl/Assert.h"
#include "engine/map/environment/EnvInt.h"
#include "engine/map/services/MsChunk.h"

namespace {

constexpr uint32_t ENV_SIGNATURE = 0x92991030;
constexpr uint32_t ENV_VERSION = 16;
constexpr uint16_t ENV_NO_NAME = 0xFFFF;
constexpr float IMPORT_TWO_PI = 6.2831855f;
constexpr float HALF_PI = 1.5707964f;

// These values are the tags the table records carry in the chunk and also the index into rowBytes,
// rows, counts, s_converts and s_maskBits, so the order here must match all of those arrays.
// EnvImport reads the tables in this same order.
enum : uint32_t {
    TABLE_CLOUDS,
    TABLE_POST,
    TABLE_FOG,
    TABLE_LIGHT,
    TABLE_EXTRA_NAMES,
    TABLE_SKY,
    TABLE_WATER,
    TABLE_WIND,
    TABLES,
};
constexpr uint32_t ENTRY_GLOBAL_TAG = 8, ENTRY_LOCAL_TAG = 9, TAGS_TAG = 11, POLYGONS_TAG = 12;
constexpr uint32_t IMPORT_END_TAG = 255;
// A row-index block is eight u16 values, 16 bytes. The global record adds one byte for the sun
// angle; a local record adds x, y, inner and outer radius at four bytes each, which makes 32.
constexpr uint32_t ROW_INDEX_BYTES = 16, GLOBAL_BYTES = 17, LOCAL_BYTES = 32, TAG_BYTES = 5;
constexpr uint32_t POLYGON_HEADER_BYTES = 3;

// The import's bookkeeping: where each table's rows start and how many there are.
struct CImport {
    // The next unread byte. The readers move it forward as they consume records, and end stays one
    // past the chunk's last byte.
    const uint8_t* cursor;
    const uint8_t* end;
    // Bytes per row, in table order. EnvImport widens the sky entry to 16 when the header asks for
    // it, and that has to happen before ReadTable uses the width.
    uint32_t rowBytes[TABLES] = {10, 6, 19, 8, 2, 15, 57, 4};
    // These point into the chunk body itself, so the body has to stay in place until the last
    // entry has been resolved.
    const uint8_t* rows[TABLES] = {};
    uint32_t counts[TABLES] = {};
    TArray<const char16_t*> names;
    Environment* environment;
};

// Assembling the value byte by byte gives the file's little-endian order and needs no alignment:
// bytes 0x34, 0x12 give 0x1234.
uint16_t ReadU16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

uint32_t ReadU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Records are packed, so a float may sit at an odd address; memcpy reads it without an aligned
// access. The result can be NaN or infinite, which is why callers test the values that positions
// depend on.
float ReadF32(const uint8_t* p) {
    float value;
    memcpy(&value, p, 4);
    return value;
}

// A record's tag byte, which must be the expected one.
bool ReadTag(CImport* import, uint32_t tag) {
    return MsChunkReadRecord(MAP_STAGE_STRIP, &import->cursor, import->end, tag, nullptr);
}

// A u16 count and room for count items of the size.
bool ReadCount(CImport* import, uint32_t itemBytes, uint32_t* count, const uint8_t** items) {
    if (import->end - import->cursor < 2)
        return false;
    *count = ReadU16(import->cursor);
    import->cursor += 2;
    // The whole array is checked against the remaining bytes before the cursor moves, so code that
    // walks the items needs no further bounds test.
    if (uint64_t(import->end - import->cursor) < uint64_t(*count) * itemBytes)
        return false;
    *items = import->cursor;
    import->cursor += size_t(*count) * itemBytes;
    return true;
}

// Only remembers where the rows lie; nothing is converted until an entry refers to a row through
// ResolveRows.
bool ReadTable(CImport* import, uint32_t table) {
    return ReadTag(import, table) &&
           ReadCount(import, import->rowBytes[table], &import->counts[table], &import->rows[table]);
}

// A name index of the chunk's list; no name for 0xFFFF. Past the list fails.
bool ReadName(const CImport& import, const uint8_t* p, const char16_t** name) {
    const uint16_t index = ReadU16(p);
    if (index == ENV_NO_NAME) {
        *name = nullptr;
        return true;
    }
    if (index >= import.names.Count())
        return false;
    *name = import.names[index];
    return true;
}

// Byte fractions divide by 256, so 255 gives about 0.996 and 1 is never reached. Tiling maps a
// byte to the range from 1 to just under 16: 128 gives 128 * 15 / 256 + 1 = 8.5.
bool ConvertClouds(const CImport& import, const uint8_t* row, EnvSettings* s) {
    s->cloudOpacity = row[0] / 256.0f;
    s->cloudFadeBand = row[1] / 256.0f;
    s->cloudAltitude = float(ReadU32(row + 2));
    s->cloudTiling = row[6] * 15 / 256.0f + 1;
    s->cloudSpeed = row[7] / 256.0f;
    return ReadName(import, row + 8, &s->cloudTexture);
}

bool ConvertPost(const CImport&, const uint8_t* row, EnvSettings* s) {
    s->bloom = row[0] / 256.0f;
    s->filterLevel = row[1] / 256.0f;
    s->filterAmount = row[2] / 256.0f;
    memcpy(s->filterColor, row + 3, 3);
    return true;
}

bool ConvertFog(const CImport&, const uint8_t* row, EnvSettings* s) {
    memcpy(s->fogColor, row, 3);
    s->fogStart = float(ReadU32(row + 3));
    s->fogEnd = float(ReadU32(row + 7));
    // The haze distances are read as signed because they are kept negated: 0xFFFFFE0C becomes
    // -500, where an unsigned read would give more than four billion.
    s->hazeStart = float(int32_t(ReadU32(row + 11)));
    s->hazeEnd = float(int32_t(ReadU32(row + 15)));
    return true;
}

bool ConvertLight(const CImport&, const uint8_t* row, EnvSettings* s) {
    memcpy(s->ambientColor, row, 3);
    s->ambientIntensity = row[3] / 256.0f;
    memcpy(s->sunColor, row + 4, 3);
    s->sunIntensity = row[7] / 256.0f;
    return true;
}

bool ConvertExtraName(const CImport& import, const uint8_t* row, EnvSettings* s) {
    return ReadName(import, row, &s->extraName);
}

bool ConvertSky(const CImport& import, const uint8_t* row, EnvSettings* s) {
    s->skyInnerScale = row[0] / 256.0f;
    if (!ReadName(import, row + 1, &s->skyRamp) || !ReadName(import, row + 3, &s->skyClouds) ||
        !ReadName(import, row + 5, &s->skyOverlay) || !ReadName(import, row + 7, &s->sunTexture))
        return false;
    s->skyHazeHeight = row[9] / 256.0f;
    // Maps a u16 to the range from -1 to just under 1: 0 gives -1, 32768 gives 0 and 49152 gives
    // 0.5.
    s->skyScroll1 = ReadU16(row + 10) / 32768.0f - 1;
    s->skyScroll2 = ReadU16(row + 12) / 32768.0f - 1;
    s->sunSize = row[14] / 256.0f;
    // Byte 15 exists only in the wider row. With 15-byte rows it would belong to the next row or
    // lie past the table, so the offset becomes 0.
    s->skyHazeOffset = import.rowBytes[TABLE_SKY] > 15 ? row[15] / 256.0f : 0;
    return true;
}

bool ConvertWater(const CImport& import, const uint8_t* row, EnvSettings* s) {
    // Kinds 0 to 3 are accepted; a larger value fails the whole import instead of being clamped.
    // The flags below are treated differently: bits above the low three are dropped without an
    // error.
    if (row[0] > 3)
        return false;
    s->waterKind = row[0];
    s->waterFlags = row[1] & 7u;
    s->waterLevel = ReadF32(row + 5);
    for (uint32_t i = 0; i < 9; ++i)
        s->waterParams[i] = ReadF32(row + 9 + 4 * i);
    // Positions and sizes reach the visibility window and the water's mesh: only numbers will do.
    if (!std::isfinite(s->waterLevel))
        return false;
    for (float param : s->waterParams)
        if (!std::isfinite(param))
            return false;
    memcpy(s->waterColor1, row + 45, 4);
    memcpy(s->waterColor2, row + 49, 4);
    return ReadName(import, row + 53, &s->waterTexture1) &&
           ReadName(import, row + 55, &s->waterTexture2);
}

bool ConvertWind(const CImport&, const uint8_t* row, EnvSettings* s) {
    s->windYaw = row[0] * IMPORT_TWO_PI / 256;
    s->windPitch = row[1] * IMPORT_TWO_PI / 256;
    // A byte covers a full turn, so pitches past a quarter turn are brought back by one turn to
    // become negative: 240 gives about 5.89, stored as -0.39. A byte of 64 is exactly a quarter
    // turn and stays positive.
    if (s->windPitch > HALF_PI)
        s->windPitch -= IMPORT_TWO_PI;
    s->windGust = row[2] / 256.0f;
    // Scales the byte to a speed from 0 to about 996: 128 gives 500.
    s->windSpeed = row[3] * 1000 / 256.0f;
    return true;
}

using FConvert = bool (*)(const CImport& import, const uint8_t* row, EnvSettings* s);
// Indexed by table number. Each converter fills its own block of the settings and returns false on
// a bad name index or, for water, on a bad value.
const FConvert s_converts[TABLES] = {ConvertClouds,    ConvertPost, ConvertFog,   ConvertLight,
                                     ConvertExtraName, ConvertSky,  ConvertWater, ConvertWind};
const uint32_t s_maskBits[TABLES] = {ENV_MASK_CLOUDS, ENV_MASK_POST,       ENV_MASK_FOG,
                                     ENV_MASK_LIGHT,  ENV_MASK_EXTRA_NAME, ENV_MASK_SKY,
                                     ENV_MASK_WATER,  ENV_MASK_WIND};

// The eight row indices into the settings (names not yet referenced); the mask from the indices.
bool ResolveRows(const CImport& import, const uint8_t* indices, EnvSettings* s) {
    uint32_t mask = 0;
    for (uint32_t table = 0; table < TABLES; ++table) {
        const uint16_t index = ReadU16(indices + 2 * table);
        // Index 0 is checked like any other, so an empty table fails the import as soon as an
        // entry is resolved.
        if (index >= import.counts[table])
            return false;
        const uint8_t* row = import.rows[table] + size_t(index) * import.rowBytes[table];
        if (!s_converts[table](import, row, s))
            return false;
        // Row 0 is the base row: its values are still converted into the settings, but the block's
        // bit stays clear, so a local entry using it takes no part in that block's blend. Indices
        // {0, 0, 3, 0, 0, 0, 0, 0} give a mask of ENV_MASK_FOG alone.
        if (index)
            mask |= s_maskBits[table];
    }
    s->overrideMask = mask;
    return true;
}

bool ReadGlobal(CImport* import) {
    if (!ReadTag(import, ENTRY_GLOBAL_TAG) || import->end - import->cursor < GLOBAL_BYTES)
        return false;
    const uint8_t* record = import->cursor;
    import->cursor += GLOBAL_BYTES;
    EnvEntry& global = import->environment->envGlobal;
    EnvSettingsReleaseNames(&global.settings);
    // Work goes on in a copy. If a row fails to resolve, the stored global settings still have
    // null names, so freeing the object cannot release names that were never referenced.
    EnvSettings settings = global.settings;
    settings.cloudTexture = settings.extraName = settings.sunTexture = nullptr;
    settings.skyRamp = settings.skyClouds = settings.skyOverlay = nullptr;
    settings.waterTexture1 = settings.waterTexture2 = nullptr;
    global.settings = settings;   // no names held until the rows resolve
    // The sun angle is the byte after the row indices, with 256 steps to a turn: 64 gives a
    // quarter turn.
    settings.sunAngle = record[ROW_INDEX_BYTES] * IMPORT_TWO_PI / 256;
    if (!ResolveRows(*import, record, &settings))
        return false;
    EnvSettingsAddRefNames(&settings);
    // Replaces the mask ResolveRows derived: the global entry supplies every block, including
    // those that use row 0.
    settings.overrideMask = ENV_MASK_ALL;
    global.settings = settings;
    global.tag = nullptr;
    return true;
}

// Must run after ReadGlobal, because each local entry starts as a copy of the global settings, and
// before ReadTags and ReadPolygons, which refer to entries by their position in envArray.
bool ReadLocals(CImport* import) {
    uint32_t count;
    const uint8_t* records;
    if (!ReadTag(import, ENTRY_LOCAL_TAG) || !ReadCount(import, LOCAL_BYTES, &count, &records))
        return false;
    Environment* environment = import->environment;
    environment->envArray.Reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* record = records + size_t(i) * LOCAL_BYTES;
        // The copy supplies what a local record does not store, such as the sun angle. It also
        // copies the global name pointers without holding them; ResolveRows overwrites them all
        // before references are taken.
        EnvSettings settings = environment->envGlobal.settings;
        settings.x = ReadF32(record + 16);
        settings.y = ReadF32(record + 20);
        // The partition places an entry by its centre: a centre that is no number places nothing.
        if (!std::isfinite(settings.x) || !std::isfinite(settings.y))
            return false;
        const float inner = float(ReadU32(record + 24));
        const float outer = float(ReadU32(record + 28));
        // Radii are squared after conversion to float, so a large u32 cannot wrap around: a radius
        // of 100 is stored as 10000.
        settings.innerRadiusSq = inner * inner;
        settings.outerRadiusSq = outer * outer;
        if (!ResolveRows(*import, record, &settings))
            return false;
        EnvEntry* entry = new EnvEntry;
        // Taken before the Add below, so the count equals the position the entry is about to get.
        entry->index = int32_t(environment->envArray.Count());
        EnvSettingsAddRefNames(&settings);
        entry->settings = settings;
        environment->envArray.Add(entry);
    }
    return true;
}

// A record is a u16 tag value, a u16 entry index and a flags byte. Index 0xFFFF means the global
// entry, kept as -1 in the tag; any other index must name a local entry already read.
bool ReadTags(CImport* import) {
    uint32_t count;
    const uint8_t* records;
    if (!ReadTag(import, TAGS_TAG) || !ReadCount(import, TAG_BYTES, &count, &records))
        return false;
    Environment* environment = import->environment;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* record = records + size_t(i) * TAG_BYTES;
        const uint16_t index = ReadU16(record + 2);
        EnvEntry* entry = &environment->envGlobal;
        if (index != 0xFFFF) {
            if (index >= environment->envArray.Count())
                return false;
            entry = environment->envArray[index];
        }
        EnvTag* tag = new EnvTag;
        // The key is set before the tag joins the table, which files it by that value.
        tag->SetValue(ReadU16(record));
        tag->index = index == 0xFFFF ? -1 : int32_t(index);
        tag->flags = record[4];
        environment->tags.Add(tag);
        entry->tag = tag;
    }
    return true;
}

// Optional: a chunk without polygons reads on to its end record.
bool ReadPolygons(CImport* import) {
    const uint8_t* start = import->cursor;
    if (!ReadTag(import, POLYGONS_TAG)) {
        import->cursor = start;
        return true;
    }
    uint32_t count;
    const uint8_t* unused;
    // An item size of 0 reads only the count and leaves the cursor on the first polygon, since
    // polygons differ in length and are bounds-checked one at a time below.
    if (!ReadCount(import, 0, &count, &unused))
        return false;
    Environment* environment = import->environment;
    for (uint32_t i = 0; i < count; ++i) {
        if (import->end - import->cursor < POLYGON_HEADER_BYTES)
            return false;
        const uint32_t points = import->cursor[0];
        const uint16_t index = ReadU16(import->cursor + 1);
        import->cursor += POLYGON_HEADER_BYTES;
        // The point count is one byte, so points * 8 is at most 2040 and cannot overflow. The
        // entry index is tested even for a polygon without points.
        if (uint32_t(import->end - import->cursor) < points * 8 ||
            index >= environment->envArray.Count())
            return false;
        const uint8_t* p = import->cursor;
        import->cursor += points * 8;
        // No points give no centre: the entry stays the circle it was.
        if (!points)
            continue;
        EnvEntry* entry = environment->envArray[index];
        for (uint32_t k = 0; k < points; ++k) {
            const Vector2 point = {ReadF32(p + 8 * k), ReadF32(p + 8 * k + 4)};
            if (!std::isfinite(point.x) || !std::isfinite(point.y))
                return false;
            entry->polygon.Add(point);
        }
        // The centre is the mean of the corners, and the squared distance to the farthest corner
        // becomes the outer radius, so the circle encloses the polygon. Corners (0,0), (4,0),
        // (4,4), (0,4) give centre (2,2) and a squared radius of 8. The inner radius from the
        // local record is left alone, as it is the polygon's fade width.
        Vector2 centre = {0, 0};
        for (const Vector2& point : entry->polygon) {
            centre.x += point.x;
            centre.y += point.y;
        }
        centre.x /= float(entry->polygon.Count());
        centre.y /= float(entry->polygon.Count());
        float largest = 0;
        for (const Vector2& point : entry->polygon) {
            const float dx = point.x - centre.x, dy = point.y - centre.y;
            largest = std::max(largest, dx * dx + dy * dy);
        }
        // Points near the float range's ends can still sum past it.
        if (!std::isfinite(centre.x) || !std::isfinite(centre.y))
            return false;
        entry->settings.x = centre.x;
        entry->settings.y = centre.y;
        entry->settings.outerRadiusSq = largest;
    }
    return true;
}

// The names are consecutive zero-terminated strings, ended by an empty one, and their order
// defines the name indices. Only pointers are collected, so the caller's block must outlive the
// import.
void CollectNames(const char16_t* names, TArray<const char16_t*>* out) {
    if (!names)
        return;
    for (const char16_t* name = names; *name; name += StrLen(name) + 1)
        out->Add(name);
}

}   // namespace

// Returns a new environment that the caller owns, or null after freeing whatever was built. The
// caller still has to bind it: nothing here creates lights or places entries in the partition.
Environment* EnvImport(uint32_t bytes, const void* body, const char16_t* names) {
    CImport import;
    CollectNames(names, &import.names);
    import.environment = EnvObjectInit();
    const uint8_t* data = static_cast<const uint8_t*>(body);
    // The null and length tests come first, because the header reads need eight bytes.
    if (!data || bytes < 8 || ReadU32(data) != ENV_SIGNATURE ||
        (ReadU32(data + 4) & 0xFFFF) != ENV_VERSION) {
        EnvObjectFree(import.environment);
        return nullptr;
    }
    // The low half of the second word is the version; a nonzero high half selects 16-byte sky
    // rows. So 0x00010010 is version 16 with the wider rows.
    if (ReadU32(data + 4) >> 16)
        import.rowBytes[TABLE_SKY] = 16;
    import.cursor = data + 8;
    import.end = data + bytes;
    bool ok = true;
    for (uint32_t table = 0; ok && table < TABLES; ++table)
        ok = ReadTable(&import, table);
    // The chain stops at the first failure, and its order is the file's order as well as the order
    // of dependence: rows, then the global entry, then locals, then the tags and polygons that
    // point at them.
    ok = ok && ReadGlobal(&import) && ReadLocals(&import) && ReadTags(&import) &&
         ReadPolygons(&import) && ReadTag(&import, IMPORT_END_TAG);
    if (!ok) {
        EnvObjectFree(import.environment);
        return nullptr;
    }
    return import.environment;
}
