// The Terrain chunk: the flat default terrain, the import of Bloated data into a new terrain,
// the conversion of downloaded (Stripped) data into the Bloated form, and destruction. Chunk
// bodies come from files: every length and count is checked and refused, never asserted.
//
// Both stages start with the signature and version 17, then records in a fixed order: header
// (0), heights (1), tile ids (2), tile types (4), tile values (5), quarter map (3), intensities
// (9, Bloated only), shadows (7), shiny settings (3, optional), end (255).
#include <cmath>
#include <cstring>

#include "base/rtl/Bytes.h"
#include "base/rtl/Log.h"
#include "base/rtl/Str.h"
#include "engine/map/services/MsChunk.h"
#include "engine/map/services/MsProgress.h"
#include "engine/map/terrain/TrnInt.h"
#include "engine/map/terrain/TrnQueryInt.h"

// Builds the ground data of a map, either as a level plain over a rectangle or from a chunk of
// bytes. Downloaded bytes pass first through TerrainBloat, which appends a longer form to a
// buffer, and TerrainCreateFromData then reads that form into a new Terrain. Both walk a table of
// steps that share one context holding the read cursor, so a step depends on the ones before it
// having moved the cursor and filled in the dimensions. The first failed step ends the walk, and
// the import then destroys whatever terrain it had made. The small functions at the end read the
// finished grids for other code.
constexpr uint32_t TRN_BLOATED_HEADER_BYTES = 26;
// Equals 4,096 x 4,096, the product of two sides at their largest.
constexpr uint32_t TRN_MAX_SAMPLES = 0x1000000;
// Half a turn of pi, the light straight overhead; the header import refuses a larger angle.
constexpr float TRN_MAX_ELEVATION = 1.5707964f;

// Bits tested in createFlags. The first makes the leading dependency name the shine texture
// instead of a tile texture; the second switches on the alternative materials after the
// preferences have been applied.
enum : uint32_t {
    TRN_CREATE_SHINE_TEXTURE = 8,
    TRN_CREATE_ALT_MATERIALS = 32,
};

namespace {

// A chain of steps over one context, each a progress task of its cost; the first failure stops it.
template <typename Context>
struct TrnStep {
    bool (*step)(Context* context);
    float cost;
};

// Steps run in table order and nothing is undone here: after false, the caller must clean up what
// the context holds.
template <typename Context, size_t N>
bool TrnRunSteps(const TrnStep<Context> (&steps)[N], Context* context, MsProgress* progress) {
    for (const TrnStep<Context>& step : steps) {
        MsProgressBeginTask(progress, step.cost);
        bool ok = step.step(context);
        // The task is ended before the result is tested, so begin and end stay paired when a step
        // fails.
        MsProgressEndTask(progress);
        if (!ok)
            return false;
    }
    return true;
}

}   // namespace

// Turns a map rectangle into whole chunks of cells and the rectangle those chunks really cover.
// The corner (x0, y1) stays fixed, so cells added by the rounding extend the area towards larger x
// and smaller y.
static void TerrainCalcDims(const RectF& mapRect, TrnDims* adjDims, RectF* rect) {
    ASSERT_TEXT(mapRect.x1 - mapRect.x0 >= 0, "mapRect.x1 - mapRect.x0 >= 0");
    ASSERT_TEXT(mapRect.y1 - mapRect.y0 >= 0, "mapRect.y1 - mapRect.y0 >= 0");
    uint32_t sides[2] = {MathRoundToUnsigned((mapRect.x1 - mapRect.x0) / float(XY_DIST)),
                         MathRoundToUnsigned((mapRect.y1 - mapRect.y0) / float(XY_DIST))};
    // Rounds up to a multiple of CHUNK_SIZE: with chunks of 32 cells, 40 cells become (40 + 31) /
    // 32 = 2 chunks, or 64 cells. A side that rounds to no cells gets 64, so the grid is never
    // empty.
    for (uint32_t& side : sides)
        side = side ? (side + CHUNK_SIZE - 1) / CHUNK_SIZE * CHUNK_SIZE : 64;
    *adjDims = {sides[0], sides[1]};
    // These are assertions, not refusals, because the rectangle comes from the caller and not from
    // chunk data.
    ASSERT_TEXT(adjDims->x <= TRN_MAX_DIMS, "adjDims->x <= 4096");
    ASSERT_TEXT(adjDims->y <= TRN_MAX_DIMS, "adjDims->y <= 4096");
    *rect = {mapRect.x0, mapRect.y1 - float(adjDims->y * XY_DIST),
             mapRect.x0 + float(adjDims->x * XY_DIST), mapRect.y1};
}

// Shared by the flat terrain and the import. Expects dims that are already checked multiples of
// CHUNK_SIZE, since gridDims divides them without a remainder test. The grids still have to be
// filled by the caller, who also owns the result.
static Terrain* TerrainConstruct(TrnDims dims, uint32_t createFlags, const RectF& rect) {
    auto* terrain = new Terrain;
    terrain->type = TERRAIN_TYPE_CLIENT;
    terrain->dims = dims;
    terrain->gridDims = {dims.x / CHUNK_SIZE, dims.y / CHUNK_SIZE};
    terrain->createFlags = createFlags;
    terrain->rect = rect;
    terrain->showBorders = 0;
    MapMgrInit(&terrain->mapMgr, dims);
    ChunkMgrInit(&terrain->chunks, dims);
    // The texturing state starts at no quality, so applying the preferences sets it.
    terrain->textures.texQuality = UINT32_MAX;
    // Runs after both managers are initialised, and before the flag below, so the flag has the
    // last word on altMaterials.
    TrnPrefsApply(terrain);
    if (createFlags & TRN_CREATE_ALT_MATERIALS)
        terrain->textures.altMaterials = 1;
    return terrain;
}

// Writes one value into each vertex. The loops include the last index because a grid has one more
// vertex than cells each way; value must point to at least m_cellBytes bytes.
static void TerrainFillGrid(CBlockGrid* grid, const void* value) {
    for (uint32_t y = 0; y <= grid->m_dims.y; ++y)
        for (uint32_t x = 0; x <= grid->m_dims.x; ++x)
            memcpy(grid->Cell(x, y), value, grid->m_cellBytes);
}

// Needs no chunk data, so it has no refusal path: it fills the grids that the import would have
// read, then sets up textures with an empty name list.
Terrain* TerrainCreateFlat(const RectF& mapRect, uint32_t createFlags) {
    TrnDims dims;
    RectF rect;
    TerrainCalcDims(mapRect, &dims, &rect);
    Terrain* terrain = TerrainConstruct(dims, createFlags, rect);
    MapMgr& mgr = terrain->mapMgr;
    const float plain = -100.0f;
    TerrainFillGrid(&mgr.heights, &plain);
    // Must follow the fill, as the block ranges are taken from the heights.
    MapMgrComputeAllBlockRanges(&mgr);
    // The tile tables get a single entry each, tile 0 with value 0.
    const uint8_t zero = 0;
    MapMgrSetTileBytes(&mgr, 1, &zero);
    const uint32_t zeroValue = 0;
    MapMgrSetTileValues(&mgr, 1, &zeroValue);
    mgr.shadows.SetEmpty();
    const TexMgr& tex = terrain->textures;
    // On level ground the diffuse part is scaled by the sine of the sun's elevation, so one
    // intensity fits all vertices. With ambient 0.4, diffuse 0.8 and a sine of 0.5 the light is
    // 0.8, stored as 204; the cap at 1 keeps the result within a byte.
    float light = tex.ambient + tex.diffuse * sinf(tex.elevation);
    uint8_t intensity = uint8_t(MathRoundToUnsigned(255 * (light < 1 ? light : 1)));
    TerrainFillGrid(&mgr.intensity, &intensity);
    TexMgrSetTextures(terrain, 0, nullptr);
    TexMgrSetLightColorBgr(terrain, 0, 0, 0);
    TexMgrSetDefaultLightConstants(terrain);
    return terrain;
}

// Also called for a terrain whose import stopped half way, so each call here has to cope with
// grids that were never read and textures that were never set.
void TerrainDestroy(Terrain* terrain) {
    ASSERT_TEXT(terrain, "terrain");
    TrnUpdateDestroy(terrain);
    ChunkMgrDestroy(&terrain->chunks);
    TexMgr& tex = terrain->textures;
    // Texture work is aborted before the textures it could refer to are destroyed.
    TexMgrAbort(&tex);
    TexMgrDestroyTextures(&tex);
    HandleReleaseSafe(tex.m_overlayTexture);
    HandleReleaseSafe(tex.clearTexture);
    HandleReleaseSafe(tex.shinyTexture);
    MemFree(tex.lightBuffer);
    TrnTriangulateRelease();
    MapMgrDestroy(&terrain->mapMgr);
    TrnQueryReleaseScratch();
    delete terrain;
}

namespace {

// The shared state of one import's steps.
struct CImport {
    RectF mapRect;
    uint32_t createFlags;
    const uint8_t* cursor;
    const uint8_t* end;
    // Null until the header step succeeds; the later steps use it without a test, so none of them
    // may run before the header.
    Terrain* terrain = nullptr;
    float shiny[4] = {};   // strength, scale, nScale, height

    size_t Left() const { return size_t(end - cursor); }
    // A record of the expected tag whose body holds at least `bytes`; the body's declared length
    // only bounds it.
    bool Record(uint32_t tag, size_t bytes, uint32_t* declared = nullptr) {
        uint32_t length = 0;
        if (!MsChunkReadRecord(MAP_STAGE_BLOAT, &cursor, end, tag, &length))
            return false;
        // Handed out for the shadows, the one record whose reader is bounded by its own length.
        if (declared)
            *declared = length;
        return Left() >= bytes;
    }
    // Widened before multiplying, so the product is formed in size_t.
    size_t Samples() const { return size_t(terrain->dims.x) * terrain->dims.y; }
};

// The version takes four bytes here, against one byte in the Stripped form.
bool TrnImportSignature(CImport* import) {
    if (import->Left() < 8 || BytesGetLe32(import->cursor) != TRN_SIGNATURE ||
        BytesGetLe32(import->cursor + 4) != TRN_VERSION)
        return false;
    import->cursor += 8;
    return true;
}

// Validates the 26 fixed bytes (two sides, two floats, a 16-bit colour, two floats) before it
// makes the terrain. Up to that point a refusal leaves nothing to destroy.
bool TrnImportHeader(CImport* import) {
    if (!import->Record(TRN_TAG_HEADER, TRN_BLOATED_HEADER_BYTES))
        return false;
    const uint8_t* h = import->cursor;
    int32_t dimsX = int32_t(BytesGetLe32(h)), dimsY = int32_t(BytesGetLe32(h + 4));
    float viewDistance = BytesGetLeF32(h + 8), elevation = BytesGetLeF32(h + 12);
    uint16_t colour = BytesGetLe16(h + 16);
    float ambient = BytesGetLeF32(h + 18), diffuse = BytesGetLeF32(h + 22);
    // Sizes from the file: a negative or empty side, a side past the terrain's 4,096 cells, or a
    // product past the sample limit (in 64 bits, so that it cannot wrap), is refused before
    // anything is allocated.
    if (dimsX <= 0 || dimsY <= 0 || uint32_t(dimsX) > TRN_MAX_DIMS ||
        uint32_t(dimsY) > TRN_MAX_DIMS || uint64_t(dimsX) * uint64_t(dimsY) > TRN_MAX_SAMPLES ||
        dimsX % CHUNK_SIZE || dimsY % CHUNK_SIZE)
        return false;
    // The comparisons are written as negations so that NaN, which fails every comparison, is
    // refused as well. Ambient and diffuse only have to be finite here; low values are raised
    // further down.
    if (!(viewDistance >= 0) || !(elevation >= 0 && elevation <= TRN_MAX_ELEVATION) ||
        !std::isfinite(viewDistance) || !std::isfinite(ambient) || !std::isfinite(diffuse))
        return false;
    import->cursor += TRN_BLOATED_HEADER_BYTES;
    // Heights, tile ids and intensities alone take 6 bytes a sample: data too short for them are
    // refused before the grids are allocated.
    if (import->Left() / 6 < uint64_t(dimsX) * uint64_t(dimsY))
        return false;
    // Stored in the context at once, so a failure in a later step finds the terrain and destroys
    // it.
    Terrain* terrain =
        TerrainConstruct({uint32_t(dimsX), uint32_t(dimsY)}, import->createFlags, import->mapRect);
    import->terrain = terrain;
    TrnSetViewRadius(terrain, viewDistance);
    // Ambient and diffuse have a floor of 0.01, which also catches zero and negative values from
    // the data.
    TexMgrSetAmbient(terrain, ambient > 0.01f ? ambient : 0.01f);
    TexMgrSetElevation(terrain, elevation);
    TexMgrSetLightColor(terrain, colour);
    TexMgrSetDiffuse(terrain, diffuse > 0.01f ? diffuse : 0.01f);
    return true;
}

// Reads one record of cells straight into a grid. The size comes from the terrain's dimensions and
// the cell width, not from the declared length, so a 64 x 64 terrain takes 16,384 bytes of heights
// and 4,096 of tile ids.
bool TrnImportGrid(CImport* import, uint32_t tag, CBlockGrid* grid) {
    size_t bytes = import->Samples() * grid->m_cellBytes;
    if (!import->Record(tag, bytes))
        return false;
    grid->ReadBlockMajor(import->cursor);
    import->cursor += bytes;
    return true;
}

bool TrnImportHeights(CImport* import) {
    if (!TrnImportGrid(import, TRN_TAG_HEIGHTS, &import->terrain->mapMgr.heights))
        return false;
    // Same order as in the flat terrain: the ranges are only right once the heights are in place.
    MapMgrComputeAllBlockRanges(&import->terrain->mapMgr);
    return true;
}

bool TrnImportTileIds(CImport* import) {
    return TrnImportGrid(import, TRN_TAG_TILE_IDS, &import->terrain->mapMgr.tiles);
}

// {u8 n, n bytes}
bool TrnImportByteList(CImport* import, uint32_t tag, const uint8_t** bytes, uint32_t* count) {
    if (!import->Record(tag, 1) || import->Left() < size_t(1) + *import->cursor)
        return false;
    *count = *import->cursor;
    *bytes = import->cursor + 1;
    import->cursor += 1 + *count;
    return true;
}

bool TrnImportTileTypes(CImport* import) {
    const uint8_t* bytes;
    uint32_t count;
    if (!TrnImportByteList(import, TRN_TAG_TILE_TYPES, &bytes, &count))
        return false;
    MapMgrSetTileBytes(&import->terrain->mapMgr, count, bytes);
    return true;
}

bool TrnImportTileValues(CImport* import) {
    const uint8_t* bytes;
    uint32_t count;
    if (!TrnImportByteList(import, TRN_TAG_TILE_VALUES, &bytes, &count))
        return false;
    // A count is one byte, at most 255, so it cannot overrun the array.
    uint32_t values[256];
    // Only the low seven bits are kept: 0x85 becomes 5.
    for (uint32_t i = 0; i < count; ++i)
        values[i] = bytes[i] & 0x7F;
    MapMgrSetTileValues(&import->terrain->mapMgr, count, values);
    return true;
}

// The size is not worked out here: QuarterMapRead gets the cursor to advance and the end of the
// data as its limit.
bool TrnImportQuarterMap(CImport* import) {
    return MsChunkReadRecord(MAP_STAGE_BLOAT, &import->cursor, import->end, TRN_TAG_QUARTER_MAP,
                             nullptr) &&
           QuarterMapRead(&import->terrain->mapMgr.quarter, &import->cursor, import->end);
}

// Intensities are taken as stored; TerrainBloat computed them from the heights when it wrote this
// form.
bool TrnImportIntensities(CImport* import) {
    return TrnImportGrid(import, TRN_TAG_INTENSITIES, &import->terrain->mapMgr.intensity);
}

// Asks for no minimum body, as an empty one is for the table's reader to judge. The cursor is not
// moved to the declared end afterwards, so the next record is expected where Read stopped.
bool TrnImportShadows(CImport* import) {
    uint32_t length;
    if (!import->Record(TRN_TAG_SHADOWS, 0, &length))
        return false;
    // The record's declared length bounds the entries (the record header checked it).
    return import->terrain->mapMgr.shadows.Read(&import->cursor, import->cursor + length);
}

// The terrain's current settings are copied out first, so that when the record is absent the
// caller still has valid values to pass along with the shine texture's name.
bool TrnImportShiny(CImport* import) {
    TexMgr& tex = import->terrain->textures;
    float* shiny = import->shiny;
    shiny[0] = tex.shinyStrength;
    shiny[1] = tex.shinyScale;
    shiny[2] = tex.shinyNScale;
    shiny[3] = tex.shinyHeight;
    // Peeks at the tag without consuming it; another tag belongs to the next step.
    if (import->Left() < 1 || *import->cursor != TRN_TAG_SHINY)
        return true;
    if (!import->Record(TRN_TAG_SHINY, TRN_SHINY_BYTES))
        return false;
    const uint8_t* s = import->cursor;
    // The record's order differs from that of the array: nScale, height, scale, strength, at
    // offsets 1, 5, 9 and 13. Byte 0 is not read.
    shiny[2] = BytesGetLeF32(s + 1);
    shiny[3] = BytesGetLeF32(s + 5);
    shiny[1] = BytesGetLeF32(s + 9);
    shiny[0] = BytesGetLeF32(s + 13);
    import->cursor += TRN_SHINY_BYTES;
    // No texture name is known yet; TerrainCreateFromData repeats the call with one when the flag
    // asks for it.
    TexMgrSetShiny(import->terrain, nullptr, shiny[0], shiny[1], shiny[2], shiny[3]);
    return true;
}

// Requires the closing record, so data cut short after a complete record are still refused. Bytes
// behind it are not looked at.
bool TrnImportEnd(CImport* import) {
    return MsChunkReadRecord(MAP_STAGE_BLOAT, &import->cursor, import->end, TRN_TAG_END, nullptr);
}

// The table's order is the record order of the data, so moving a row changes the format that is
// accepted.
const TrnStep<CImport> s_importSteps[] = {
    {TrnImportSignature, 0.04f}, {TrnImportHeader, 0.1f},       {TrnImportHeights, 0.1f},
    {TrnImportTileIds, 0.1f},    {TrnImportTileTypes, 0.1f},    {TrnImportTileValues, 0.1f},
    {TrnImportQuarterMap, 0.1f}, {TrnImportIntensities, 0.12f}, {TrnImportShadows, 0.12f},
    {TrnImportShiny, 0.04f},     {TrnImportEnd, 0.12f},
};

}   // namespace

// Returns a terrain the caller must destroy, or null with a log entry. The textures are set only
// after all records have been accepted.
Terrain* TerrainCreateFromData(const RectF& mapRect, uint32_t createFlags, uint32_t bloatDataLength,
                               const void* bloatData, const char16_t* deps, MsProgress* progress) {
    ASSERT_TEXT(bloatDataLength, "bloatDataLength");
    ASSERT_TEXT(bloatData, "bloatData");
    ASSERT_TEXT(deps, "deps");
    ASSERT_TEXT(progress, "progress");
    CImport import;
    import.mapRect = mapRect;
    import.createFlags = createFlags;
    import.cursor = static_cast<const uint8_t*>(bloatData);
    import.end = import.cursor + bloatDataLength;
    if (!TrnRunSteps(s_importSteps, &import, progress)) {
        // Still null when the signature or the header was refused.
        if (import.terrain)
            TerrainDestroy(import.terrain);
        LogMsg(2, "Terrain: Failed to import data.");
        return nullptr;
    }
    Terrain* terrain = import.terrain;
    const char16_t* name = deps;
    // With the flag set, a list of a, b, c makes a the shine texture and leaves b and c as tile
    // textures 0 and 1. The test for an empty list keeps the step past the name from running
    // beyond the list's end.
    if ((createFlags & TRN_CREATE_SHINE_TEXTURE) && *name) {
        const float* s = import.shiny;
        TexMgrSetShiny(terrain, name, s[0], s[1], s[2], s[3]);
        name += StrLen(name) + 1;
    }
    TArray<const char16_t*> names;
    // Each name is followed by its terminator, and an empty name ends the list. The array holds
    // pointers into deps, not copies.
    for (; *name; name += StrLen(name) + 1)
        names.Add(name);
    TexMgrSetTextures(terrain, names.Count(), names.Ptr());
    TexMgrSetDefaultLightConstants(terrain);
    return terrain;
}

namespace {

// The shared state of one bloat's steps.
struct CBloat {
    RectF mapRect;
    const uint8_t* cursor;
    const uint8_t* end;
    TArray<uint8_t>* out;
    TrnDims dims{};
    float elevation = 0;
    // An offset and not a pointer, since the output array can move as it grows.
    uint32_t heightsOffset = 0;

    size_t Left() const { return size_t(end - cursor); }
    // Passes no place for a length, so each step must itself check that its body fits in what is
    // left.
    bool Record(uint32_t tag) {
        return MsChunkReadRecord(MAP_STAGE_STRIP, &cursor, end, tag, nullptr);
    }
    // The next Stripped record when it has this tag; otherwise the cursor stays.
    bool OptionalRecord(uint32_t tag) {
        if (!Left() || *cursor != tag)
            return false;
        ++cursor;
        return true;
    }
    size_t Samples() const { return size_t(dims.x) * dims.y; }
    // Writes only the record's head; the caller must then append exactly length bytes.
    void WriteRecord(uint32_t tag, size_t length) {
        MsChunkWriteRecord(MAP_STAGE_BLOAT, tag, uint32_t(length), nullptr, out);
    }
};

// Reads four bytes of signature and one of version, and writes both as 32-bit words.
bool TrnBloatSignature(CBloat* bloat) {
    if (bloat->Left() < 5 || BytesGetLe32(bloat->cursor) != TRN_SIGNATURE ||
        bloat->cursor[4] != TRN_VERSION)
        return false;
    bloat->cursor += 5;
    BytesPutLe32(bloat->out->Grow(4), TRN_SIGNATURE);
    BytesPutLe32(bloat->out->Grow(4), TRN_VERSION);
    return true;
}

// Unpacks nine bytes into the 26-byte header. In the first word, bits 0 to 5 hold the radius, bits
// 6 and 7 must read binary 10, the second byte must equal XY_DIST, and the upper two bytes hold
// the rows and columns in chunks, less one.
bool TrnBloatHeader(CBloat* bloat) {
    if (!bloat->Record(TRN_TAG_HEADER) || bloat->Left() < 4)
        return false;
    uint32_t word = BytesGetLe32(bloat->cursor);
    if ((word & 0xC0) != 0x80 || ((word >> 8) & 0xFF) != XY_DIST)
        return false;
    bloat->cursor += 4;
    if (bloat->Left() < 5)
        return false;
    const uint8_t* h = bloat->cursor;
    uint32_t elevationByte = h[0], ambient = h[3], diffuse = h[4];
    uint16_t colour = BytesGetLe16(h + 1);
    bloat->cursor += 5;
    uint32_t radius = word & 0x3F;
    // An upper half of 0x0103 gives 1 + 1 = 2 chunks across and 3 + 1 = 4 down, or 64 x 128 cells
    // with 32 to a chunk.
    TrnDims dims{((word >> 24) + 1) * CHUNK_SIZE, (((word >> 16) + 1) & 0xFF) * CHUNK_SIZE};
    // A grid unlike the map's rectangle, empty (Y = 255 wraps to 0 rows) or wider than the
    // terrain's 4,096 cells (X reaches 8,192) cannot be laid over the map; the data are refused
    // rather than trusted.
    const RectF& r = bloat->mapRect;
    if (!dims.x || !dims.y || dims.x > TRN_MAX_DIMS || dims.y > TRN_MAX_DIMS ||
        uint64_t(dims.x) * dims.y > TRN_MAX_SAMPLES || float(dims.x * XY_DIST) != r.x1 - r.x0 ||
        float(dims.y * XY_DIST) != r.y1 - r.y0)
        return false;
    bloat->dims = dims;
    bloat->elevation = TrnElevationFromByte(elevationByte);
    TArray<uint8_t>* out = bloat->out;
    bloat->WriteRecord(TRN_TAG_HEADER, TRN_BLOATED_HEADER_BYTES);
    BytesPutLe32(out->Grow(4), dims.x);
    BytesPutLe32(out->Grow(4), dims.y);
    // The radius is stored in chunks and written as a distance, the unit TrnSetViewRadius takes on
    // import.
    BytesPutLeF32(out->Grow(4), float(radius * CHUNK_DIMS));
    BytesPutLeF32(out->Grow(4), bloat->elevation);
    BytesPutLe16(out->Grow(2), colour);
    // Maps a byte to the range 0 to 2, so 255 becomes 2 and 51 becomes 0.4.
    BytesPutLeF32(out->Grow(4), float(2 * ambient) / 255.0f);
    BytesPutLeF32(out->Grow(4), float(2 * diffuse) / 255.0f);
    return true;
}

// The decoded size is known from the dimensions, so the record head can be written before the
// decoding. The offset is noted after the head and thus points at the first height.
bool TrnBloatHeights(CBloat* bloat) {
    if (!bloat->Record(TRN_TAG_HEIGHTS))
        return false;
    bloat->WriteRecord(TRN_TAG_HEIGHTS, bloat->Samples() * sizeof(float));
    bloat->heightsOffset = bloat->out->Count();
    return TrnHeightDecode(bloat->dims, &bloat->cursor, bloat->end, bloat->out);
}

// For bodies that are the same in both forms: only the record head changes. The length is checked
// before anything is written for this record.
bool TrnBloatCopy(CBloat* bloat, uint32_t tag, size_t bytes) {
    if (!bloat->Record(tag) || bloat->Left() < bytes)
        return false;
    bloat->WriteRecord(tag, bytes);
    bloat->out->Append(bloat->cursor, uint32_t(bytes));
    bloat->cursor += bytes;
    return true;
}

bool TrnBloatTileIds(CBloat* bloat) {
    return TrnBloatCopy(bloat, TRN_TAG_TILE_IDS, bloat->Samples());
}

// Packed byte list: 8 bits count n; for n > 0, 3 bits width w and n entries of w bits, ending
// at the next byte boundary. An empty list is written as the record {0}, which the import reads
// as a list of no entries.
bool TrnBloatByteList(CBloat* bloat, uint32_t tag) {
    if (!bloat->Record(tag) || !bloat->Left())
        return false;
    // One count byte and at most 255 entries fill it exactly.
    uint8_t list[256];
    uint32_t count = bloat->cursor[0];
    if (count) {
        TrnBitReader reader;
        TrnBitReaderInit(&reader, bloat->cursor, uint32_t(bloat->Left()));
        // The reader starts at the count byte, which was already read directly.
        TrnBitReaderSkip(&reader, 8);
        uint32_t width = TrnBitReaderRead(&reader, 3);
        // The size in bits is 8 + 3 + n x w, rounded up to bytes: 5 entries of 4 bits give 31
        // bits, so 4 bytes. A width of 0 is refused when there are entries. Three bits allow a
        // width of up to 7, so an entry is at most 127.
        if (!width || bloat->Left() < (11 + count * width + 7) / 8)
            return false;
        for (uint32_t i = 0; i < count; ++i)
            list[i + 1] = uint8_t(TrnBitReaderRead(&reader, width));
        // Counted from the count byte, so the padding bits of the last byte are skipped too.
        bloat->cursor += (11 + count * width + 7) / 8;
    } else {
        ++bloat->cursor;
    }
    list[0] = uint8_t(count);
    bloat->WriteRecord(tag, count + 1);
    bloat->out->Append(list, count + 1);
    return true;
}

bool TrnBloatTileTypes(CBloat* bloat) {
    return TrnBloatByteList(bloat, TRN_TAG_TILE_TYPES);
}

bool TrnBloatTileValues(CBloat* bloat) {
    return TrnBloatByteList(bloat, TRN_TAG_TILE_VALUES);
}

bool TrnBloatQuarterMap(CBloat* bloat) {
    // One byte for every four samples.
    return TrnBloatCopy(bloat, TRN_TAG_QUARTER_MAP, bloat->Samples() / 4);
}

// Consumes no input, because the Stripped form has no such record. The head is written before the
// pointer to the heights is taken, as that write may move the array. The light is a unit vector in
// the x-z plane: elevation 0 gives (1, 0, 0), and a right angle points it straight up.
bool TrnBloatIntensities(CBloat* bloat) {
    bloat->WriteRecord(TRN_TAG_INTENSITIES, bloat->Samples());
    // The heights are copied out before the array grows, so the pointer into it stays good.
    Vector3 light{cosf(bloat->elevation), 0, sinf(bloat->elevation)};
    TrnComputeIntensity(bloat->dims.x, bloat->dims.y, light,
                        bloat->out->Ptr() + bloat->heightsOffset, bloat->out);
    return true;
}

// The record is optional in the input but required by the import, so without one an empty table is
// written.
bool TrnBloatShadows(CBloat* bloat) {
    ShadowTable table;
    table.Init(bloat->dims.x / CHUNK_SIZE, bloat->dims.y / CHUNK_SIZE);
    if (bloat->OptionalRecord(TRN_TAG_SHADOWS) && !table.Read(&bloat->cursor, bloat->end))
        return false;
    uint32_t lengthOffset;
    // The length is not known until the table has been written, so 0 is put in and
    // MsChunkEndRecord completes the record through lengthOffset.
    MsChunkWriteRecord(MAP_STAGE_BLOAT, TRN_TAG_SHADOWS, 0, &lengthOffset, bloat->out);
    table.Write(bloat->out);
    MsChunkEndRecord(MAP_STAGE_BLOAT, lengthOffset, bloat->out);
    return true;
}

// When the record is absent nothing is written either, which the import accepts.
bool TrnBloatShiny(CBloat* bloat) {
    if (!bloat->OptionalRecord(TRN_TAG_SHINY))
        return true;
    if (bloat->Left() < TRN_SHINY_BYTES)
        return false;
    bloat->WriteRecord(TRN_TAG_SHINY, TRN_SHINY_BYTES);
    bloat->out->Append(bloat->cursor, TRN_SHINY_BYTES);
    bloat->cursor += TRN_SHINY_BYTES;
    return true;
}

bool TrnBloatEnd(CBloat* bloat) {
    if (!bloat->Record(TRN_TAG_END))
        return false;
    bloat->WriteRecord(TRN_TAG_END, 0);
    return true;
}

// The intensities must come after the header and the heights, whose elevation and offset they use;
// the rest follows the record order.
const TrnStep<CBloat> s_bloatSteps[] = {
    {TrnBloatSignature, 0.04f}, {TrnBloatHeader, 0.1f},      {TrnBloatHeights, 0.1f},
    {TrnBloatTileIds, 0.1f},    {TrnBloatTileTypes, 0.1f},   {TrnBloatTileValues, 0.1f},
    {TrnBloatQuarterMap, 0.1f}, {TrnBloatIntensities, 0.1f}, {TrnBloatShadows, 0.1f},
    {TrnBloatShiny, 0.04f},     {TrnBloatEnd, 0.04f},
};

}   // namespace

// Appends to buffer as it goes, so after false the buffer can hold an unfinished chunk that the
// caller must not import. Empty input, even with a null pointer, passes the assertion and is
// refused by the signature step.
bool TerrainBloat(const RectF& mapRect, uint32_t stripDataLength, const void* stripData,
                  MsProgress* progress, TArray<uint8_t>* buffer) {
    ASSERT_TEXT(!stripDataLength || stripData, "!stripDataLength || stripData");
    ASSERT_TEXT(buffer, "buffer");
    CBloat bloat;
    bloat.mapRect = mapRect;
    bloat.cursor = static_cast<const uint8_t*>(stripData);
    bloat.end = bloat.cursor + stripDataLength;
    bloat.out = buffer;
    // Nothing needs freeing on failure: the context only borrows its input and the buffer.
    return TrnRunSteps(s_bloatSteps, &bloat, progress);
}

void TrnGetDims(const Terrain* terrain, uint32_t* dimsX, uint32_t* dimsY) {
    ASSERT_TEXT(terrain, "terrain");
    *dimsX = terrain->dims.x;
    *dimsY = terrain->dims.y;
}

// The upper bounds are inclusive, because a terrain of 64 cells has vertices 0 to 64.
static void TrnAssertVertex(const Terrain* terrain, uint32_t x, uint32_t y) {
    ASSERT_TEXT(terrain, "terrain");
    ASSERT(x <= terrain->dims.x && y <= terrain->dims.y);
}

float TrnMapGetHeight(const Terrain* terrain, uint32_t x, uint32_t y) {
    TrnAssertVertex(terrain, x, y);
    float h;
    // Cells are addressed as bytes, so the float is copied out and not read through a cast
    // pointer.
    memcpy(&h, terrain->mapMgr.heights.Cell(x, y), sizeof(h));
    return h;
}

uint8_t TrnMapGetTile(const Terrain* terrain, uint32_t x, uint32_t y) {
    TrnAssertVertex(terrain, x, y);
    return *terrain->mapMgr.tiles.Cell(x, y);
}

uint8_t TrnMapGetIntensity(const Terrain* terrain, uint32_t x, uint32_t y) {
    TrnAssertVertex(terrain, x, y);
    return *terrain->mapMgr.intensity.Cell(x, y);
}

// Uses the smaller of the tile count and the value table's length as the limit. With 10 tiles and
// 8 values, id 9 is logged and gets the value of tile 0; with no entries at all the result is 0.
uint32_t TrnMapGetTileValue(const Terrain* terrain, uint32_t x, uint32_t y) {
    uint32_t tileId = TrnMapGetTile(terrain, x, y);
    const MapMgr& mgr = terrain->mapMgr;
    uint32_t count =
        mgr.GetTileCount() < mgr.tileValues.Count() ? mgr.GetTileCount() : mgr.tileValues.Count();
    if (tileId < count)
        return mgr.tileValues[tileId];
    // Tile ids come with the map's data: one past the table is the data's fault, not ours.
    LogMsgThrottled(2, __FILE__, __LINE__, "Terrain: tile id %u at (%u, %u) is past the %u tiles",
                    tileId, x, y, count);
    return count ? mgr.tileValues[0] : 0;
}

// The pointer refers to the terrain's own array and must not be used after the terrain is
// destroyed.
const uint32_t* TrnMapGetTileTable(const Terrain* terrain, uint32_t* count) {
    ASSERT_TEXT(terrain, "terrain");
    ASSERT_TEXT(count, "count");
    *count = terrain->mapMgr.GetTileCount();
    return terrain->mapMgr.tileValues.Ptr();
}

// Converts from the grid's block layout to plain rows, so in a 64-cell-wide terrain sample (32, 1)
// lands at index 96.
void TrnMapCopyHeights(const Terrain* terrain, uint32_t* dimsX, uint32_t* dimsY,
                       TArray<float>* out) {
    ASSERT_TEXT(terrain, "terrain");
    TrnDims dims = terrain->dims;
    out->SetCount(dims.x * dims.y);
    // Copies one chunk's width at a time, relying on a row being contiguous only within a block.
    // The sides are multiples of CHUNK_SIZE, so the last run ends exactly at the row's end.
    for (uint32_t y = 0; y < dims.y; ++y)
        for (uint32_t x = 0; x < dims.x; x += CHUNK_SIZE)
            memcpy(out->Ptr() + size_t(y) * dims.x + x, terrain->mapMgr.heights.Cell(x, y),
                   CHUNK_SIZE * sizeof(float));
    *dimsX = dims.x;
    *dimsY = dims.y;
}
