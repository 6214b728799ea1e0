// The world map view. Geometry is built at (x, -y) of map pixels, so that the view transform turns
// it upright; the layers draw in groups, bottom to top: parchment, then the satellite tiles or the
// chunk images (or both, by the detail amount), the frontier, the paper, the overlays, the trail
// and the edge shade.
//
// Chunks stream: the ones the chunk rectangle touches are opened as they come into it, built one a
// tick once their file has been read (the first picture at once), fade in, and are dropped ten
// seconds after they left it. A device that cannot draw the chunk material turns chunks off for
// the view's life.
#include "qv/ui/game/map/MapView.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "base/rtl/Assert.h"
#include "base/rtl/FileId.h"
#include "base/rtl/Handle.h"
#include "base/rtl/Log.h"
#include "base/rtl/Mem.h"
#include "engine/gr/GrDevice.h"
#include "engine/gr/GrFvf.h"
#include "engine/gr/GrMaterial.h"
#include "engine/gr/GrRender.h"
#include "engine/gr/GrShape.h"
#include "engine/gr/GrTrans.h"
#include "engine/gr/img/GrImage.h"
#include "qv/agentview/Av.h"
#include "qv/agentview/AvScreens.h"
#include "qv/char/cli/CharCliScreens.h"
#include "qv/const/Const.h"
#include "qv/ui/game/map/MapViewInt.h"

namespace {

// Draws the world map from one MapView record that the public functions share. MapViewCreate
// builds the lasting models and the setters store rectangles, detail, opacity and markers.
// MapViewTick moves the clock, builds and drops chunks, and scrolls the drifting layers.
// MapViewDraw queues the models into drawList, marks where the groups end in groupEnds, and
// renders group by group. It also leaves drawnMarker and markerAlpha for MapViewDrawMarker, which
// therefore has to come after it. The explored bitmap is read afresh for each use and reaches the
// picture two ways, as vertex coordinates of the chunks and as alpha of the satellite tiles.
constexpr uint32_t ART_LOOKUP = 52024;
constexpr uint32_t ART_DRIFT_A0 = 78881;
constexpr uint32_t ART_DRIFT_A1 = 78880;
constexpr uint32_t ART_DRIFT_B = 72304;
constexpr uint32_t ART_PAPER = MAP_VIEW_ART_PAPER;
constexpr uint32_t ART_TRAIL = MAP_VIEW_ART_TRAIL;
constexpr uint32_t ART_MARKERS = MAP_VIEW_ART_MARKERS;
constexpr uint32_t ART_TEXTURE_FLAGS = 16;

constexpr uint32_t PARCHMENT_TEXTURE_FLAGS = 48;
constexpr uint32_t PARCHMENT_MISSING = 0xff000000;
constexpr uint32_t SATELLITE_TEXTURE_FLAGS = 368;
constexpr uint32_t SATELLITE_FILE_FLAGS = GR_TEXTURE_BLIT_SOURCE;
constexpr uint32_t ALPHA_TEXTURE_FLAGS = 50;
constexpr uint32_t CHUNK_TEXTURE_FLAGS = 33;   // the decoded bits are handed over
constexpr uint32_t WORLD_QUAD_FVF = 0x1 | GR_FVF_TEXCOORDS(1);
constexpr uint32_t CHUNK_FVF = 0x1 | GR_FVF_TEXCOORDS(2);
constexpr uint32_t CHUNK_GEOSET_FLAGS = 3;
constexpr uint32_t VIEW_MATERIAL_FLAGS = 992;
constexpr uint32_t OP_MODULATE = 7;
constexpr uint32_t OP_OVERLAY = 15;
constexpr uint32_t ARG_TILE = 410;
constexpr uint32_t ARG_OVERLAY = 3610;
constexpr uint32_t ARG_TRAIL = 402;
constexpr uint32_t ARG_MARKER = 2458;
constexpr uint32_t TRAIL_SORT = 15;
constexpr uint32_t TOP_RENDER_GROUP = 6;

constexpr uint32_t DXT_BLOCK_SIZE = 4;
// Chunk geometry has four vertices a cell and 16-bit indices, so this may not exceed 128: 128 *
// 128 * 4 is exactly 65536 vertices.
constexpr uint32_t CELLS_PER_CHUNK = MAP_CHUNK_PIXELS / MAP_EXPLORED_CELL_PIXELS;
constexpr float CHUNK_TOUCH = 128;               // map pixels around an explored change
// The same reach as CHUNK_TOUCH, since a satellite pixel spans 8 map pixels: 16 * 8 = 128. A
// cell's corners average its neighbours, so a change in the bitmap also alters the cells around
// it.
constexpr float SATELLITE_TOUCH = 16;            // satellite pixels around it
constexpr float TRAIL_CELL_UNITS = 1152;         // world units of a trail cell
constexpr float TRAIL_DOT_HALF = 4;              // map pixels
constexpr uint32_t TRAIL_MAX_DOTS = 65536 / 4;   // the dots' 16-bit indices reach this far
constexpr float MARKER_SIZE = 24;
constexpr float MARKER_FADE_RADIUS = 36;
constexpr float MARKER_TURN_RATE = 0.0625f;   // turns a second
constexpr float SIZE_TOLERANCE = 0.01f;
// Stands for "no position". ViewPresent tests for finite coordinates, so an infinite one hides a
// marker without a separate flag.
constexpr float ABSENT = std::numeric_limits<float>::infinity();

// Handed to the device as raw memory, so the field order and the five floats must agree with
// WORLD_QUAD_FVF: a position and one pair of texture coordinates.
struct WorldVertex {
    float x, y, z, u, v;
};

// Must agree with CHUNK_FVF: a position and two coordinate pairs. The first pair places the chunk
// image; the second holds the corner's explored amount twice and looks up the lookup texture.
struct ChunkVertex {
    float x, y, z, u, v, e0, e1;
};

// The explored bitmap as the view reads it: a bitmap of another width than the world's cells
// (or none) reads unexplored everywhere.
struct ExploredBits {
    // Borrowed from the client, not copied. The readers here fetch an ExploredBits, use it within
    // one call and let it go, so a bitmap replaced later is never read through an old pointer.
    const std::vector<uint32_t>* words = nullptr;
    uint32_t width = 0, height = 0;
};

ExploredBits ViewReadExplored(uint32_t expectedWidth) {
    CharCliScreens& client = CharCliGetScreens();
    const uint32_t* dims = client.CharCliGetExploredDims();
    const std::vector<uint32_t>& words = client.CharCliGetExploredBits();
    if (!dims || dims[0] == 0 || words.empty())
        return {};
    // Rows are found by multiplying with the width, so a bitmap of another width would put
    // explored ground in the wrong places. Reading nothing is preferred, and the log is throttled
    // because geometry and alpha rebuilds come through here again and again.
    if (dims[0] != expectedWidth) {
        LogMsgThrottled(2, __FILE__, __LINE__,
                        "Map: an explored bitmap %u cells wide is not this world's (%u)", dims[0],
                        expectedWidth);
        return {};
    }
    return {&words, dims[0], dims[1]};
}

// Outside the bitmap reads as unexplored, which lets callers ask for neighbours of border cells
// without checks of their own.
uint32_t ViewExploredBit(const ExploredBits& bits, int32_t x, int32_t y) {
    if (!bits.words || x < 0 || y < 0 || uint32_t(x) >= bits.width || uint32_t(y) >= bits.height)
        return 0;
    // A row takes width / 32 words, so the width has to be a multiple of 32, and the lowest bit is
    // the leftmost cell. With a width of 64, cell (37, 3) is word 3 * 2 + 1 = 7, bit 5.
    const size_t word = size_t(y) * (bits.width / 32) + uint32_t(x) / 32;
    return word < bits.words->size() ? ((*bits.words)[word] >> (x % 32)) & 1 : 0;
}

// Gives the explored amount at the cell's top-left, top-right, bottom-left and bottom-right
// corners, each the mean of the four cells that meet there. Neighbouring cells get equal values on
// their shared corners, so the edge of explored ground blends without seams. A lone explored cell
// has 0.25 at its four corners. The corners are written even when the result is false, which means
// that all nine cells are unexplored.
bool ViewCellCorners(const ExploredBits& bits, int32_t cellX, int32_t cellY, float corners[4]) {
    uint32_t b[9];
    uint32_t any = 0;
    for (int32_t i = 0; i < 9; ++i) {
        b[i] = ViewExploredBit(bits, cellX + i % 3 - 1, cellY + i / 3 - 1);
        any |= b[i];
    }
    corners[0] = float(b[0] + b[1] + b[3] + b[4]) / 4;
    corners[1] = float(b[1] + b[2] + b[4] + b[5]) / 4;
    corners[2] = float(b[3] + b[4] + b[6] + b[7]) / 4;
    corners[3] = float(b[4] + b[5] + b[7] + b[8]) / 4;
    return any != 0;
}

// White with the given alpha, for layers faded through their alpha. The alpha has to fit a byte.
uint32_t ViewArgb(uint32_t alpha) {
    return alpha << 24 | 0xffffff;
}

// Puts the value into all four channels, alpha included: 0x80 becomes 0x80808080. A value above
// 255 would carry into the next channel.
uint32_t ViewGrey(uint32_t value) {
    return value * 0x01010101u;
}

// Rounds down and clamps, so 0.5 gives 127 and only a full 1 gives 255.
uint32_t ViewByte(float amount) {
    return uint32_t(std::clamp(std::floor(amount * 255), 0.0f, 255.0f));
}

bool ViewPresent(const Vector2& pos) {
    return std::isfinite(pos.x) && std::isfinite(pos.y);
}

HGrTexture ViewArtTexture(uint32_t fileId, uint32_t flags) {
    char16_t path[3];
    BuildArchiveFilePath(fileId, path);
    return GrTextureCreateFromFile(path, flags);
}

HGrMaterial ViewOneLayer(HGrTexture texture, uint32_t op, uint32_t arg, uint32_t sort = 0) {
    return GrMaterialCreate(1, &texture, &op, &arg, nullptr, nullptr, VIEW_MATERIAL_FLAGS, sort);
}

// The texture handle is let go once the material has been made from it; the returned material is
// the caller's to release.
HGrMaterial ViewArtMaterial(uint32_t fileId, uint32_t op, uint32_t arg, uint32_t sort = 0) {
    const HGrTexture texture = ViewArtTexture(fileId, ART_TEXTURE_FLAGS);
    const HGrMaterial material = ViewOneLayer(texture, op, arg, sort);
    HandleReleaseSafe(texture);
    return material;
}

// Takes over the caller's handles to both parts, so neither may be used or released afterwards.
// The geometry must exist, while the material may be null. Geometry that has to stay reachable,
// such as the trail's dots, cannot go through here.
HGrModel ViewModelOf(HGrGeometry geometry, HGrMaterial material) {
    HGrModel model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
    HandleRelease(geometry);
    HandleReleaseSafe(material);
    if (model)
        GrModelResetTransform(model, 0);
    return model;
}

// The two triangles of quad number quad, whose vertices are its top-left, top-right, bottom-left
// and bottom-right corners from 4 * quad on.
void ViewQuadIndices(uint16_t* indices, uint32_t quad) {
    // Quad 2 gets 8, 11, 10 and 8, 9, 11. The results are cut to 16 bits, so quad numbers have to
    // stay below 16384.
    const uint16_t corners[6] = {0, 3, 2, 0, 1, 3};
    for (uint32_t c = 0; c < 6; ++c)
        indices[6 * quad + c] = uint16_t(4 * quad + corners[c]);
}

// One quad over the whole world whose texture keeps its aspect.
HGrModel ViewWorldQuad(const MapView& view, HGrMaterial material) {
    const float right = float(view.chunkCX * MAP_CHUNK_PIXELS);
    const float bottom = -float(view.chunkCY * MAP_CHUNK_PIXELS);
    // u runs from 0 to 1 over the width and v to height / width over the height, so the texture is
    // not stretched: a world of 4 by 2 chunks ends at v = 0.5.
    const float aspect = float(view.chunkCY) / float(view.chunkCX);
    WorldVertex vertices[4] = {{0, 0, 0, 0, 0},
                               {right, 0, 0, 1, 0},
                               {0, bottom, 0, 0, aspect},
                               {right, bottom, 0, 1, aspect}};
    uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    return ViewModelOf(GrGeosetCreate(4, WORLD_QUAD_FVF, vertices, 6, indices, 0), material);
}

// Builds the matrix on the device's texture transform stack and stores it in the model's transform
// slot index. The push and pop leave whatever the stack held before as it was. The scale applies
// to the coordinates first, then the offset is added, so the offset counts in whole repeats of the
// texture.
void ViewTextureTransform(HGrModel model, uint32_t index, const Vector3& offset,
                          const Vector3& scale) {
    GrTransformPush(GR_TRANSFORM_TEXTURE0);
    GrTransformIdentity(GR_TRANSFORM_TEXTURE0);
    GrTransformTranslate(GR_TRANSFORM_TEXTURE0, offset);
    GrTransformScale(GR_TRANSFORM_TEXTURE0, scale);
    GrModelSetTextureTransform(model, index);
    GrTransformPop(GR_TRANSFORM_TEXTURE0, 1);
}

// Geometry has y pointing up, so the world's top edge is y1 = 0 and its bottom edge is y0, a
// negative number.
RectF ViewWorldRect(const MapView& view) {
    return {0, -float(view.chunkCY * MAP_CHUNK_PIXELS), float(view.chunkCX * MAP_CHUNK_PIXELS), 0};
}

// ---- The edge shade ----

void ViewRebuildShade(MapView* view) {
    // The inner rectangle is pulled in by 4 map pixels for each parchment tile beyond the first on
    // the longer side: 4 by 3 tiles give 12, a single tile gives 0.
    const float margin = 4.0f * float(std::max(view->parchmentCX, view->parchmentCY) - 1);
    const RectF& b = view->bounds;
    const RectF inner = {b.x0 + margin, b.y0 + margin, b.x1 - margin, b.y1 - margin};
    const ConstWorldData& row = *ConstWorldGetData(view->chunks.world);
    const RectF world = {float(row.x0), -float(row.y1), float(row.x1), -float(row.y0)};
    // Strict comparison: bounds that merely touch the world's rectangle do not count as
    // overlapping, and they get the narrow band of 16 instead of 85.
    const bool overlap = std::min(b.x1, world.x1) > std::max(b.x0, world.x0) &&
                         std::min(b.y1, world.y1) > std::max(b.y0, world.y0);
    const float band = overlap ? 85.0f : 16.0f;
    // The model is made once and updated in place later. A failed creation leaves it null, so the
    // next rebuild tries again.
    if (!view->edgeShade) {
        view->edgeShade = MapEdgeShadeCreate(inner, band, view->shadeOuter);
        if (view->edgeShade)
            GrModelResetTransform(view->edgeShade, 0);
    } else {
        MapEdgeShadeUpdate(view->edgeShade, inner, band, view->shadeOuter);
    }
}

// ---- Satellite tiles and their explored alpha ----

uint32_t ViewPowerOfTwoAtLeast(uint32_t value) {
    uint32_t power = 1;
    while (power < value)
        power <<= 1;
    return power;
}

// Rewrites the alpha of the satellite image over a rectangle of satellite pixels, piece by piece.
void WriteExploredAlpha(MapView* view, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    // One DXT3 block covers one explored cell, so satellite coordinates divided by 4 are cell
    // coordinates. The bitmap is read once for all the pieces.
    const ExploredBits bits = ViewReadExplored(view->chunkCX * CELLS_PER_CHUNK);
    for (const MapViewAlphaPiece& p : MapViewAlphaPieces(*view, x0, y0, x1, y1)) {
        const Coord2u dims = {p.w, p.h};
        uint8_t** image = GrImageAlloc(GR_FORMAT_DXT3, dims, 1, nullptr);
        uint8_t* block = image[0];
        for (int32_t by = 0; by < int32_t(p.h / 4); ++by) {
            // A DXT3 block has 16 bytes, 8 of alpha and then 8 of colour. Only the alpha half is
            // filled in; the copy below keeps the colour of the tile, so the other half never
            // shows.
            for (int32_t bx = 0; bx < int32_t(p.w / 4); ++bx, block += 16) {
                float corners[4];
                const uint64_t alpha = ViewCellCorners(bits, p.x0 / 4 + bx, p.y0 / 4 + by, corners)
                                           ? MapViewAlphaBlock(corners)
                                           : 0;
                // Lowest byte first, as the format stores the first texel's alpha in the low bits
                // of the first byte.
                for (uint32_t i = 0; i < 8; ++i)
                    block[i] = uint8_t(alpha >> (8 * i));
            }
        }
        const HGrTexture piece =
            GrTextureCreate({image, GR_FORMAT_DXT3, dims, 1, ALPHA_TEXTURE_FLAGS});
        GrImageFree(image);
        // Without a piece texture the tile simply keeps its earlier alpha there, and the remaining
        // pieces still go through.
        if (!piece)
            continue;
        // Pieces are placed in the whole satellite image, but the copy wants a position inside the
        // tile. With tiles of 256 in rows of 4, tile 5 starts at (256, 256), so a piece at (300,
        // 260) lands at (44, 4).
        const int32_t side = int32_t(view->satelliteTileSize);
        const int32_t tileX0 = int32_t(p.tile % view->satelliteCX) * side;
        const int32_t tileY0 = int32_t(p.tile / view->satelliteCX) * side;
        GrTextureBltWhole(view->satelliteTiles[p.tile],
                          {uint32_t(p.x0 - tileX0), uint32_t(p.y0 - tileY0)}, piece,
                          GR_BLT_PRESERVE_DEST_RGB);
        HandleRelease(piece);
    }
}

// The tiles are blank textures into which the file's picture is copied, because their alpha is
// rewritten as the player explores. The view keeps its own handles in satelliteTiles for that and
// releases them in MapViewDestroy.
void CreateSatellite(MapView* view) {
    const uint32_t side = view->satelliteTileSize;
    const uint32_t count = view->satelliteCX * view->satelliteCY;
    TArray<HGrMaterial> materials;
    materials.SetCount(count);
    view->satelliteTiles.SetCount(count);
    for (uint32_t k = 0; k < count; ++k) {
        const HGrTexture tile =
            GrTextureCreateBlank(GR_FORMAT_DXT3, {side, side}, 1, SATELLITE_TEXTURE_FLAGS);
        ASSERT(tile);
        const uint32_t* fileId = ConstWorldMapGetSatelliteFile(
            view->chunks.world, {k % view->satelliteCX, k / view->satelliteCX});
        // A tile without a file stays blank but still gets its texture and material, so that grid
        // positions and tile numbers keep matching.
        if (fileId && *fileId) {
            const HGrTexture file = ViewArtTexture(*fileId, SATELLITE_FILE_FLAGS);
            GrTextureBltWhole(tile, {0, 0}, file, 0);
            HandleRelease(file);
        }
        view->satelliteTiles[k] = tile;
        materials[k] = ViewOneLayer(tile, OP_MODULATE, ARG_TILE);
    }
    // Has to follow the loop: it writes into the entries of satelliteTiles, and the plain copies
    // above carry no flag to spare what was in the tile.
    WriteExploredAlpha(view, 0, 0, int32_t(side * view->satelliteCX),
                       int32_t(side * view->satelliteCY));
    view->satellite =
        MapTileGridCreate(ViewWorldRect(*view), {view->satelliteCX, view->satelliteCY},
                          {side, side}, false, materials.Ptr());
    if (view->satellite)
        GrModelResetTransform(view->satellite, 0);
    for (HGrMaterial material : materials)
        HandleReleaseSafe(material);
}

// Unlike the satellite tiles, these textures are never written again, so no handles are kept
// beyond the materials. A tile without a file gets an opaque black texture in its place.
void CreateParchment(MapView* view, const ConstWorldData& row) {
    const uint32_t count = view->parchmentCX * view->parchmentCY;
    TArray<HGrMaterial> materials;
    materials.SetCount(count);
    for (uint32_t k = 0; k < count; ++k) {
        // Tiles are numbered along the rows: with 4 columns, k = 5 is column 1 of row 1.
        const uint32_t* fileId = ConstWorldMapGetParchmentFile(
            view->chunks.world, {k % view->parchmentCX, k / view->parchmentCX});
        const HGrTexture texture = fileId && *fileId
                                       ? ViewArtTexture(*fileId, PARCHMENT_TEXTURE_FLAGS)
                                       : GrTextureCreateSolid(&PARCHMENT_MISSING);
        materials[k] = ViewOneLayer(texture, OP_MODULATE, ARG_TILE);
        HandleReleaseSafe(texture);
    }
    view->parchment =
        MapTileGridCreate(ViewWorldRect(*view), {view->parchmentCX, view->parchmentCY},
                          {row.chunkPixels, row.chunkPixels}, true, materials.Ptr());
    if (view->parchment)
        GrModelResetTransform(view->parchment, 0);
    for (HGrMaterial material : materials)
        HandleReleaseSafe(material);
}

// ---- Chunks ----

// The geoset adopts both arrays.
HGrGeometry ChunkGeometry(const MapView& view, uint32_t cx, uint32_t cy) {
    // Every cell gets four vertices of its own. Cells that meet at a corner work out the same
    // explored amount for it, also across the border of two chunks, so the fog joins up.
    const ExploredBits bits = ViewReadExplored(view.chunkCX * CELLS_PER_CHUNK);
    constexpr uint32_t N = CELLS_PER_CHUNK;
    auto* vertices = static_cast<ChunkVertex*>(MEMALLOC(N * N * 4 * sizeof(ChunkVertex), 0));
    auto* indices = static_cast<uint16_t*>(MEMALLOC(N * N * 6 * sizeof(uint16_t), 0));
    const float x0 = float(cx * MAP_CHUNK_PIXELS), y0 = float(cy * MAP_CHUNK_PIXELS);
    const float step = float(MAP_EXPLORED_CELL_PIXELS);
    for (uint32_t i = 0; i < N; ++i) {
        for (uint32_t j = 0; j < N; ++j) {
            float e[4];
            // The result can be ignored because an unexplored cell still gets its corners, all
            // zero, and its quad is drawn like the others.
            ViewCellCorners(bits, int32_t(N * cx + j), int32_t(N * cy + i), e);
            const float left = x0 + step * float(j), top = y0 + step * float(i);
            const float u0 = float(j) / N, v0 = float(i) / N;
            const float u1 = float(j + 1) / N, v1 = float(i + 1) / N;
            const uint32_t quad = i * N + j;
            ChunkVertex* v = vertices + 4 * quad;
            // The explored amount goes into both coordinates of the second pair, so the lookup
            // texture is read along its diagonal.
            v[0] = {left, -top, 0, u0, v0, e[0], e[0]};
            v[1] = {left + step, -top, 0, u1, v0, e[1], e[1]};
            v[2] = {left, -(top + step), 0, u0, v1, e[2], e[2]};
            v[3] = {left + step, -(top + step), 0, u1, v1, e[3], e[3]};
            ViewQuadIndices(indices, quad);
        }
    }
    return GrGeosetCreate(N * N * 4, CHUNK_FVF, vertices, N * N * 6, indices, CHUNK_GEOSET_FLAGS);
}

// One pass of two stages: the image uses the first coordinate pair and the lookup texture the
// second, which carries the explored amount. UpdateExplored can thus change the fog by swapping
// geometry alone. The material may be more than a device can draw, hence the check in ChunkBuild.
HGrMaterial ChunkMaterial(HGrTexture image, HGrTexture lookup) {
    const uint32_t bufferOp[1] = {7};
    const uint32_t stageCount[1] = {2};
    const uint32_t args[2] = {9, 514};
    const HGrTexture textures[2] = {image, lookup};
    const uint32_t colorOp[2] = {0, 0};
    const uint32_t alphaOp[2] = {16, 13};
    const uint32_t texFlags[2] = {384, 384};
    const int32_t texArray[2] = {0, 1};
    const int32_t texTransform[2] = {-1, -1};
    return GrMaterialCreatePasses(1, bufferOp, stageCount, 2, args, textures, colorOp, alphaOp,
                                  texFlags, texArray, texTransform, VIEW_MATERIAL_FLAGS, 0);
}

// Whether the attempt was made: a file still being read waits unless forced.
bool ChunkBuild(MapView* view, MapViewChunk* chunk, bool forced) {
    ASSERT_TEXT(!chunk->model, "!chunk->model");
    ASSERT_TEXT(chunk->file, "chunk->file");
    MapViewChunkCache& cache = view->chunks;
    // Returning false leaves the chunk in the pending list, where it stays until it is evicted;
    // nothing more is read or decoded for it.
    if (cache.m_materialFlags == MAP_VIEW_CHUNKS_REFUSED)
        return false;
    // The wait for the file stays out of the frame this way. A forced build skips the test and
    // locks the file whether or not it has been read.
    if (!forced && !FileIsReady(chunk->file))
        return false;
    uint32_t bytes = 0;
    void* data = FileLock(chunk->file, &bytes);
    uint8_t** bits = nullptr;
    uint32_t format = 0, levels = 0;
    Coord2u dims = {};
    const bool decoded =
        data && GrImageRead(bytes, data, &bits, nullptr, &format, &dims, &levels) != 0;
    if (decoded) {
        // The texture takes over the decoded bits, so they are not freed here, unlike the image in
        // WriteExploredAlpha.
        const HGrTexture texture =
            GrTextureCreate({bits, format, dims, levels, CHUNK_TEXTURE_FLAGS});
        HGrMaterial material = texture ? ChunkMaterial(texture, cache.lookupTexture) : nullptr;
        // The device is asked once, with the first chunk material made, and the answer holds for
        // all later chunks. On refusal the material is dropped, which also keeps the model from
        // being built below.
        if (material && cache.m_materialFlags == MAP_VIEW_CHUNKS_UNTRIED) {
            if (GrDeviceValidateMaterial(nullptr, material)) {
                cache.m_materialFlags = MAP_VIEW_CHUNKS_DRAWN;
            } else {
                cache.m_materialFlags = MAP_VIEW_CHUNKS_REFUSED;
                HandleReleaseAndClear(&material);
            }
        }
        if (material)
            chunk->model = ViewModelOf(ChunkGeometry(*view, chunk->x, chunk->y), material);
        HandleReleaseSafe(texture);
    }
    FileUnlock(chunk->file, data);
    // Closing a file that cannot be decoded leaves the chunk in the table with neither file nor
    // model. It then holds its place, so the file is not opened again while the chunk stays in
    // use.
    if (!decoded)
        HandleReleaseAndClear(&chunk->file);
    // True also when no model came out of it: the caller takes the chunk off the pending list, so
    // a failed build is not repeated each tick.
    return true;
}

// The key has the row in the upper 32 bits and the column in the lower: column 3 of row 2 is
// 0x200000003. Null means the chunk is not in the table, which is usual for places off the world.
MapViewChunk* ViewFindChunk(const MapView& view, uint32_t cx, uint32_t cy) {
    return view.chunks.table.Find(THashKeyVal<uint64_t>(uint64_t(cy) << 32 | cx));
}

// Stamps the chunks under the rectangle as used now and opens those not yet in the table. It runs
// from MapViewTick, so that EvictChunks sees fresh stamps, and from MapViewSetChunkRect, so that a
// moved rectangle starts its reads at once.
void UpdateVisibleChunks(MapView* view) {
    MapViewChunkCache& cache = view->chunks;
    for (uint32_t i = 0; i < view->visibleRows; ++i) {
        const int32_t row = view->firstRow + int32_t(i);
        if (row < 0 || uint32_t(row) >= view->chunkCY)
            continue;
        for (uint32_t j = 0; j < view->visibleCols; ++j) {
            const int32_t column = view->firstCol + int32_t(j);
            if (column < 0 || uint32_t(column) >= view->chunkCX)
                continue;
            if (MapViewChunk* chunk = ViewFindChunk(*view, uint32_t(column), uint32_t(row))) {
                chunk->lastUsed = view->clock;
                continue;
            }
            if (cache.m_materialFlags == MAP_VIEW_CHUNKS_REFUSED)
                continue;
            // Enters the table before its file is known. A place without a file is thereby looked
            // up once and not on every call while it stays in view.
            auto* chunk = new MapViewChunk(uint32_t(column), uint32_t(row));
            cache.table.Add(chunk);
            chunk->lastUsed = view->clock;
            const uint32_t* fileId =
                ConstWorldMapGetChunkFile(cache.world, {uint32_t(column), uint32_t(row)});
            if (fileId && *fileId) {
                char16_t path[3];
                BuildArchiveFilePath(*fileId, path);
                chunk->file = FileOpen(path, 1, nullptr);
            }
            if (!chunk->file)
                continue;
            cache.pending.LinkTail(chunk);
            // The first picture is read and built on the spot and shown without a fade. The chunk
            // leaves the pending list whatever the outcome, so the tick does not build it a second
            // time.
            if (view->firstPass) {
                ChunkBuild(view, chunk, true);
                cache.pending.Unlink(chunk);
                chunk->fade = 0;
            }
        }
    }
    // The first picture is the first one that covers any chunks: the view is created before its
    // host gives it a rectangle.
    if (view->visibleCols && view->visibleRows)
        view->firstPass = 0;
}

void EvictChunks(MapView* view) {
    auto& table = view->chunks.table;
    for (MapViewChunk* chunk = table.Head(); chunk;) {
        MapViewChunk* next = table.Next(chunk);
        // Chunks still under the rectangle were stamped with the current clock just before, so
        // their age is 0. Moving back within the keep time finds the chunk already built.
        if (view->clock - chunk->lastUsed >= MAP_VIEW_CHUNK_KEEP) {
            table.Unlink(chunk);
            delete chunk;   // leaves its work list with its link
        }
        chunk = next;
    }
}

// ---- The trail ----

void RebuildTrail(MapView* view) {
    // Turns the client's grid into one small quad per marked cell. Nothing is stored when there is
    // no grid yet, so the next draw tries again.
    const AvMapGrid* grid = AvGetScreens().AvGetMapGrid();
    if (!grid || !grid->width || !grid->height)
        return;
    const float cellPixels = TRAIL_CELL_UNITS / MAP_UNITS_PER_PIXEL;
    const MapRect& rect = view->mapRect;
    // The player's cell, limited to the grid. Columns count from the rectangle's x0, while rows
    // count back from its y1, the same way the dots are placed below.
    const float fx =
        std::min((view->playerPos.x - float(rect.x0)) / cellPixels, float(grid->width - 1));
    const float fy =
        std::min((float(rect.y1) - view->playerPos.y) / cellPixels, float(grid->height - 1));
    const int32_t cx = fx >= 0 ? int32_t(std::floor(fx)) : 0;
    const int32_t cy = fy >= 0 ? int32_t(std::floor(fy)) : 0;
    // The dots are rebuilt when the player enters another cell, not on each draw. The starting
    // value of -1 never equals a clamped cell, so the first call always builds.
    if (cx == view->trailCellX && cy == view->trailCellY)
        return;
    view->trailCellX = cx;
    view->trailCellY = cy;

    std::vector<Vector2> dots;
    const size_t cells = std::min(grid->cells.size(), size_t(grid->width) * grid->height);
    for (size_t k = 0; k < cells && dots.size() < TRAIL_MAX_DOTS; ++k) {
        // Zero means no dot. Otherwise the low six bits give the place across the cell and the
        // next six the place along the rows, in 63rds of the cell: 2709 is 42 * 64 + 21, which is
        // 1152 * 21 / 63 = 384 units across and 768 along.
        const uint16_t value = grid->cells[k];
        if (!value)
            continue;
        const float j = float(k % grid->width), i = float(k / grid->width);
        dots.push_back(
            {float(rect.x0) + (TRAIL_CELL_UNITS * j + TRAIL_CELL_UNITS * float(value & 63) / 63) /
                                  MAP_UNITS_PER_PIXEL,
             float(rect.y1) -
                 (TRAIL_CELL_UNITS * i + TRAIL_CELL_UNITS * float((value >> 6) & 63) / 63) /
                     MAP_UNITS_PER_PIXEL});
    }
    // Set before the early return, since MapViewDraw leaves the trail out when the count is 0. The
    // buffers then keep old dots that are not drawn.
    view->trailDotCount = uint32_t(dots.size());
    if (dots.empty())
        return;
    auto* vertices = reinterpret_cast<WorldVertex*>(
        GrDynasetLockVertices(view->trailDots, uint32_t(dots.size() * 4)));
    uint16_t* indices = GrDynasetLockIndices(view->trailDots, uint32_t(dots.size() * 6));
    for (size_t d = 0; d < dots.size(); ++d) {
        const float x = dots[d].x, y = -dots[d].y, r = TRAIL_DOT_HALF;
        vertices[4 * d + 0] = {x - r, y - r, 0, 0, 0};
        vertices[4 * d + 1] = {x + r, y - r, 0, 1, 0};
        vertices[4 * d + 2] = {x - r, y + r, 0, 0, 1};
        vertices[4 * d + 3] = {x + r, y + r, 0, 1, 1};
        ViewQuadIndices(indices, uint32_t(d));
    }
    GrDynasetUnlockIndices(view->trailDots);
    // The whole world is given as the extent, which spares measuring the dots.
    const Vector3 min = {0, -float(view->chunkCY * MAP_CHUNK_PIXELS), 0};
    const Vector3 max = {float(view->chunkCX * MAP_CHUNK_PIXELS), 0, 0};
    GrDynasetUnlockVertices(view->trailDots, &min, &max);
}

// ---- Drawing ----

// The view transform of the view rectangle; false when it has no area.
bool ViewSetViewTransforms(const MapView& view) {
    const float w = view.viewRect.x1 - view.viewRect.x0;
    const float h = view.viewRect.y1 - view.viewRect.y0;
    // Written as a negated test so that a rectangle with NaN in it is turned down as well.
    if (!(w > 0 && h > 0))
        return false;
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    // Moves the rectangle's bottom-left corner to the origin. For y from 100 to 300, a point at
    // map y 100 is stored as -100 and comes out at 200, the top; one at 300 comes out at 0.
    GrTransformTranslate(GR_TRANSFORM_VIEW, {-view.viewRect.x0, view.viewRect.y0 + h, 0});
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformOrtho(GR_TRANSFORM_PROJECTION, {0, 0, w, h}, 1.0f);
    return true;
}

// A model that could not be created is passed over, so one failed layer leaves the others drawn.
// The colour is set anew on each draw and holds the layer's current strength.
void ViewQueue(MapView* view, HGrModel model, uint32_t color) {
    if (!model)
        return;
    GrModelSetColor(model, color);
    view->drawList.Add(model);
}

// Stores the running total of queued models. Together with the leading 0, neighbouring entries
// frame a group, and an equal pair is an empty one.
void ViewEndGroup(MapView* view) {
    view->groupEnds.Add(view->drawList.Count());
}

}   // namespace

// Passes the bitmap's own width as the expected one, so the width test cannot fail here. Without a
// bitmap the corners are 0 and the result is false.
bool MapViewCellCorners(int32_t cellX, int32_t cellY, float corners[4]) {
    const uint32_t* dims = CharCliGetScreens().CharCliGetExploredDims();
    return ViewCellCorners(ViewReadExplored(dims ? dims[0] : 0), cellX, cellY, corners);
}

// Blends the corners over a block of 4 by 4 texels, four bits each with the first texel lowest.
// Samples lie at 0, 1/4, 1/2 and 3/4, because the far edge is the start of the next block. With 0
// on the left and 1 on the right, each row holds 0, 3, 7 and 11, that is 0xb730.
uint64_t MapViewAlphaBlock(const float corners[4]) {
    uint64_t alpha = 0;
    for (uint32_t r = 0; r < 4; ++r) {
        const float fr = float(r) / 4;
        const float left = corners[0] * (1 - fr) + corners[2] * fr;
        const float right = corners[1] * (1 - fr) + corners[3] * fr;
        for (uint32_t c = 0; c < 4; ++c) {
            const float v = left + (right - left) * float(c) / 4;
            const auto nibble = uint64_t(std::clamp(std::floor(15 * v), 0.0f, 15.0f));
            alpha |= nibble << (4 * (4 * r + c));
        }
    }
    return alpha;
}

// One piece a tile the rectangle touches: a power of two on each side, at least a block, aligned
// to blocks and kept inside its tile (a piece that would pass the tile's far edge moves back).
std::vector<MapViewAlphaPiece> MapViewAlphaPieces(const MapView& view, int32_t x0, int32_t y0,
                                                  int32_t x1, int32_t y1) {
    const int32_t side = int32_t(view.satelliteTileSize);
    // Ties the satellite image to the bitmap: four satellite pixels for each explored cell. The
    // callers that divide by 4 to find a cell depend on it.
    ASSERT_TEXT(view.satelliteTileSize * view.satelliteCX ==
                    DXT_BLOCK_SIZE * view.chunkCX * CELLS_PER_CHUNK,
                "worldMapDims.x == mapDims.x * DXT_BLOCK_SIZE");
    // Rounds down to a block for coordinates of 0 and above; the callers clamp theirs to 0 first.
    x0 -= x0 % int32_t(DXT_BLOCK_SIZE);
    y0 -= y0 % int32_t(DXT_BLOCK_SIZE);
    std::vector<MapViewAlphaPiece> pieces;
    for (uint32_t tile = 0; tile < view.satelliteCX * view.satelliteCY; ++tile) {
        const int32_t tileX0 = int32_t(tile % view.satelliteCX) * side;
        const int32_t tileY0 = int32_t(tile / view.satelliteCX) * side;
        // Rectangles are half open: one that ends exactly where a tile begins does not touch it.
        if (x1 <= tileX0 || x0 >= tileX0 + side || y1 <= tileY0 || y0 >= tileY0 + side)
            continue;
        int32_t ux0 = std::max(x0, tileX0), uy0 = std::max(y0, tileY0);
        ASSERT_TEXT(ux0 % DXT_BLOCK_SIZE == 0, "updateRect.x0 % DXT_BLOCK_SIZE == 0");
        ASSERT_TEXT(uy0 % DXT_BLOCK_SIZE == 0, "updateRect.y0 % DXT_BLOCK_SIZE == 0");
        // Rounding up can make the piece larger than asked, but not larger than the tile. The
        // extra blocks are worked out from the bitmap like the rest. The side itself has to be a
        // power of two for the limit to be one.
        const auto extent = [side](int32_t from, int32_t to) {
            return std::clamp(int32_t(ViewPowerOfTwoAtLeast(uint32_t(to - from))), 4, side);
        };
        const int32_t w = extent(ux0, std::min(x1, tileX0 + side));
        const int32_t h = extent(uy0, std::min(y1, tileY0 + side));
        // With a side of 256 in the first tile, a rectangle from 244 to 300 has 12 pixels there,
        // is widened to 16 and moves back to start at 240. It still covers what was asked and
        // stays on a block border.
        ux0 = std::min(ux0, tileX0 + side - w);
        uy0 = std::min(uy0, tileY0 + side - h);
        pieces.push_back({tile, ux0, uy0, uint32_t(w), uint32_t(h)});
    }
    return pieces;
}

MapView* MapViewCreate(uint32_t world, uint32_t flags) {
    auto* view = new MapView;
    view->chunks.lookupTexture = ViewArtTexture(ART_LOOKUP, ART_TEXTURE_FLAGS);
    view->chunks.world = world;
    view->flags = flags;
    // The frontier is set up here, but its models are built further down, after the other layers.
    MapFrontierCreate(&view->frontier, world);
    for (MapViewMarker& marker : view->marker)
        marker = {{ABSENT, ABSENT}, 0, nullptr};
    view->trailCellX = view->trailCellY = -1;

    const ConstWorldData& row = *ConstWorldGetData(world);
    view->parchmentCX = row.parchmentCX;
    view->parchmentCY = row.parchmentCY;
    view->satelliteCX = row.satelliteCX;
    view->satelliteCY = row.satelliteCY;
    // One satellite pixel for 8 map pixels across the world's width, shared out among the tile
    // columns.
    view->satelliteTileSize = (row.chunkCX * MAP_CHUNK_PIXELS / 8) / row.satelliteCX;
    view->chunkCX = row.chunkCX;
    view->chunkCY = row.chunkCY;
    view->bounds = {float(row.x0), -float(row.y1), float(row.x1), -float(row.y0)};
    // The shade's outer edge begins at the bounds; MapViewSetViewRect pushes it outwards.
    view->shadeOuter = view->bounds;

    if (flags & MAP_VIEW_ANIMATED) {
        HGrTexture textures[2] = {ViewArtTexture(ART_DRIFT_A0, ART_TEXTURE_FLAGS),
                                  ViewArtTexture(ART_DRIFT_A1, ART_TEXTURE_FLAGS)};
        const uint32_t ops[2] = {OP_MODULATE, OP_MODULATE};
        const uint32_t args[2] = {ARG_OVERLAY, ARG_OVERLAY};
        // Both layers read the quad's single coordinate pair but have a transform slot each, so
        // the tick can move them at different speeds.
        const int32_t arrays[2] = {0, 0}, slots[2] = {0, 1};
        view->driftOverlayA = ViewWorldQuad(
            *view, GrMaterialCreate(2, textures, ops, args, arrays, slots, VIEW_MATERIAL_FLAGS, 0));
        for (HGrTexture texture : textures)
            HandleReleaseSafe(texture);
        view->driftOverlayB =
            ViewWorldQuad(*view, ViewArtMaterial(ART_DRIFT_B, OP_OVERLAY, ARG_OVERLAY));
    }
    view->paperOverlay = ViewWorldQuad(*view, ViewArtMaterial(ART_PAPER, OP_OVERLAY, ARG_OVERLAY));
    if (view->paperOverlay) {
        // Repeats the paper by the world's shorter side over 192 map pixels. If that side is the
        // width, one repeat is 192 pixels. The paper does not move, so once is enough.
        const float scale = float(MAP_CHUNK_PIXELS * std::min(view->chunkCX, view->chunkCY)) / 192;
        ViewTextureTransform(view->paperOverlay, 0, {0, 0, 0}, {scale, scale, scale});
    }
    // From here on the builders read the tile and chunk counts, the bounds and the world from the
    // view, so those have to be filled in first.
    ViewRebuildShade(view);
    CreateParchment(view, row);
    CreateSatellite(view);
    MapFrontierBuildModels(&view->frontier, &view->frontierModels);

    // Made without ViewModelOf, which would give up the geometry handle: RebuildTrail keeps
    // writing the dots through it until MapViewDestroy releases it.
    view->trailDots = GrDynasetCreate(WORLD_QUAD_FVF, 0);
    const HGrMaterial trail = ViewArtMaterial(ART_TRAIL, OP_MODULATE, ARG_TRAIL, TRAIL_SORT);
    view->trailModel = GrModelCreate(1, &view->trailDots, &trail, nullptr, nullptr);
    HandleReleaseSafe(trail);
    if (view->trailModel) {
        GrModelResetTransform(view->trailModel, 0);
        GrModelSetRenderGroup(view->trailModel, TOP_RENDER_GROUP);
    }

    const HGrMaterial markerMaterial = ViewArtMaterial(ART_MARKERS, OP_MODULATE, ARG_MARKER);
    const RectF unit = {-0.5f, -0.5f, 0.5f, 0.5f};
    for (MapViewMarker& marker : view->marker) {
        marker.model = GrModelCreateQuad(&unit, 0, 1, markerMaterial);
        if (!marker.model)
            continue;
        GrModelResetTransform(marker.model, 0);
        // Hidden until MapViewSetMarkers gets a position for it.
        GrModelSetVisible(marker.model, 0);
        GrModelSetRenderGroup(marker.model, TOP_RENDER_GROUP);
        ViewTextureTransform(marker.model, 0, {0, 0, 0}, {1, 1, 1});
    }
    HandleReleaseSafe(markerMaterial);

    // The leading 0 that MapViewDraw needs in order to find the start of its first group; each
    // draw puts it back at its end. The tick of zero seconds sets the drifting layers' transforms
    // before anything is drawn.
    view->groupEnds.Add(0);
    MapViewTick(view, 0);
    return view;
}

// Accepts null. Chunks are unlinked from the table before they are deleted, and handles that were
// never created are skipped.
void MapViewDestroy(MapView* view) {
    if (!view)
        return;
    while (MapViewChunk* chunk = view->chunks.table.Head()) {
        view->chunks.table.Unlink(chunk);
        delete chunk;
    }
    HandleReleaseSafe(view->chunks.lookupTexture);
    for (HGrModel model : {view->driftOverlayA, view->driftOverlayB, view->paperOverlay,
                           view->edgeShade, view->trailModel, view->parchment, view->satellite,
                           view->marker[0].model, view->marker[1].model})
        HandleReleaseSafe(model);
    for (uint32_t i = view->frontierModels.Count(); i-- > 0;)
        HandleReleaseSafe(view->frontierModels[i]);
    MapFrontierDestroy(&view->frontier);
    HandleReleaseSafe(view->trailDots);
    for (HGrTexture tile : view->satelliteTiles)
        HandleReleaseSafe(tile);
    delete view;
}

void MapViewTick(MapView* view, float elapsed) {
    view->clock += elapsed;
    MapViewChunkCache& cache = view->chunks;
    // Passes over files still being read and stops after the first attempt, so at most one chunk
    // is decoded per tick and one slow file does not hold up the rest. Chunks without a model do
    // not enter the fading list.
    for (MapViewChunk* chunk = cache.pending.Head(); chunk; chunk = cache.pending.Next(chunk)) {
        if (!ChunkBuild(view, chunk, false))
            continue;
        cache.pending.Unlink(chunk);
        if (chunk->model)
            cache.fading.LinkTail(chunk);
        break;
    }
    for (MapViewChunk* chunk = cache.fading.Head(); chunk;) {
        // The successor is fetched first, because unlinking takes the chunk out of the list being
        // walked.
        MapViewChunk* next = cache.fading.Next(chunk);
        chunk->fade -= elapsed;
        if (chunk->fade <= 0)
            cache.fading.Unlink(chunk);
        chunk = next;
    }
    // Must come before EvictChunks: without the fresh stamps, chunks in view would age out and be
    // dropped while shown.
    UpdateVisibleChunks(view);
    EvictChunks(view);

    if (view->flags & MAP_VIEW_ANIMATED) {
        const float g = float(MAP_CHUNK_PIXELS * std::min(view->chunkCX, view->chunkCY)) / 6144;
        const float t = view->clock;
        if (view->driftOverlayA) {
            // The offsets come from the clock, not from sums of steps. Layer 0 moves one full
            // repeat in 100 seconds; layer 1 is scaled 1.5 times as much and moves at half that
            // speed, so the two keep sliding over one another.
            ViewTextureTransform(view->driftOverlayA, 0, {-0.01f * t, 0.01f * t, 0}, {g, g, g});
            const float g1 = 1.5f * g;
            ViewTextureTransform(view->driftOverlayA, 1, {-0.005f * t, 0.005f * t, 0},
                                 {g1, g1, g1});
        }
        if (view->driftOverlayB) {
            const float g3 = 3 * g;
            ViewTextureTransform(view->driftOverlayB, 0, {-0.01f * t, 0.01f * t, 0}, {g3, g3, g3});
        }
    }
    // Marker 1 turns once in 16 seconds. Adding a single turn brings the angle back to 0 or above
    // as long as one tick is shorter than that. Marker 0 does not spin; its angle comes from
    // MapViewSetMarkers.
    if (ViewPresent(view->marker[1].pos)) {
        float& angle = view->marker[1].angle;
        angle -= elapsed * MARKER_TURN_RATE * 2 * std::numbers::pi_v<float>;
        if (angle < 0)
            angle += 2 * std::numbers::pi_v<float>;
    }
}

void MapViewSetChunkRect(MapView* view, const RectF& rect) {
    const float w = rect.x1 - rect.x0, h = rect.y1 - rect.y0;
    // The counts are redone only when the size really changes, so rounding noise while the map is
    // dragged does not make them flicker between two values.
    if (std::fabs(w - view->chunkRectSize.x) > SIZE_TOLERANCE ||
        std::fabs(h - view->chunkRectSize.y) > SIZE_TOLERANCE) {
        view->chunkRectSize = {w, h};
        const float pixels = float(MAP_CHUNK_PIXELS);
        // One more than the size alone needs, for a rectangle that starts inside a chunk: 2.5
        // chunks wide gives 3 + 1 = 4, and starting at 0.9 it does touch columns 0 to 3.
        view->visibleCols = uint32_t(std::max(0.0f, std::ceil(w / pixels))) + 1;
        view->visibleRows = uint32_t(std::max(0.0f, std::ceil(h / pixels))) + 1;
    }
    view->chunkRectCorner = {rect.x0, rect.y0};
    // Rounds down, so a rectangle that begins left of the world gets a negative first column.
    // UpdateVisibleChunks and MapViewDraw skip those.
    view->firstCol = int32_t(std::floor(rect.x0 / float(MAP_CHUNK_PIXELS)));
    view->firstRow = int32_t(std::floor(rect.y0 / float(MAP_CHUNK_PIXELS)));
    UpdateVisibleChunks(view);
}

// The rectangle is in map pixels with y downwards, so its y values are negated and swapped for the
// shade. The outer edge only ever grows here, which saves rebuilding the shade for views inside
// what it already covers; MapViewSetBounds is what shrinks it again.
void MapViewSetViewRect(MapView* view, const RectF& rect) {
    view->viewRect = rect;
    RectF& outer = view->shadeOuter;
    const RectF before = outer;
    outer.x0 = std::min(outer.x0, rect.x0);
    outer.y0 = std::min(outer.y0, -rect.y1);
    outer.x1 = std::max(outer.x1, rect.x1);
    outer.y1 = std::max(outer.y1, -rect.y0);
    if (outer.x0 != before.x0 || outer.y0 != before.y0 || outer.x1 != before.x1 ||
        outer.y1 != before.y1)
        ViewRebuildShade(view);
}

void MapViewSetBounds(MapView* view, const RectF& rect) {
    const RectF b = {rect.x0, -rect.y1, rect.x1, -rect.y0};
    const RectF& old = view->bounds;
    if (b.x0 == old.x0 && b.y0 == old.y0 && b.x1 == old.x1 && b.y1 == old.y1)
        return;
    // Throws away the widening gained from earlier views; the next MapViewSetViewRect adds what
    // the current one needs.
    view->bounds = view->shadeOuter = b;
    ViewRebuildShade(view);
}

// Only stored. Marker 0's angle is taken from this rectangle inside MapViewSetMarkers, so a new
// rectangle has no effect on it until the markers are set again.
void MapViewSetMapRect(MapView* view, const MapRect& rect) {
    view->mapRect = rect;
}

// Works as opacity: 1 draws the map in full and 0 leaves it invisible.
void MapViewSetTransparency(MapView* view, float transparency) {
    ASSERT_TEXT(transparency >= 0.0f && transparency <= 1.0f,
                "m_transparency >= 0.0f && m_transparency <= 1.0f");
    view->transparency = transparency;
}

// Selects the layers: 0 shows the satellite alone, 1 the chunks alone, and values between draw
// both.
void MapViewSetDetail(MapView* view, float amount) {
    ASSERT_TEXT(amount >= 0.0f && amount <= 1.0f, "amount >= 0.0f && amount <= 1.0f");
    view->detail = amount;
}

void MapViewSetMarkerScale(MapView* view, float scale) {
    view->markerScale = scale;
}

void MapViewShowTrail(MapView* view, uint32_t show) {
    view->showTrail = show;
}

void MapViewSetPlayerPos(MapView* view, const Vector2& pos) {
    // A position of (0, 0) counts as not yet known. Marker 0's angle depends on the player, so the
    // first real position works it out again; later moves leave it alone.
    const bool first = view->playerPos.x == 0 && view->playerPos.y == 0;
    view->playerPos = pos;
    if (first)
        MapViewSetMarkers(view, view->markerOwner, view->marker[0].pos, view->marker[1].pos);
}

void MapViewSetMarkers(MapView* view, int32_t owner, const Vector2& pos0, const Vector2& pos1) {
    view->markerOwner = owner;
    view->marker[0].pos = pos0;
    view->marker[1].pos = pos1;
    view->marker[0].angle = 0;
    const MapRect& r = view->mapRect;
    // Without a position or a rectangle with area the angle stays 0.
    if (ViewPresent(pos0) && r.x0 < r.x1 && r.y0 < r.y1) {
        const Vector2 centre = {float(r.x0 + r.x1) / 2, float(r.y0 + r.y1) / 2};
        const Vector2 a = {pos0.x - centre.x, pos0.y - centre.y};
        const Vector2 b = {pos0.x - view->playerPos.x, pos0.y - view->playerPos.y};
        // Points from the map's centre to the marker, unless that runs against the way from the
        // player, which then wins. With the centre at (100, 100), the marker at (150, 100) and the
        // player at (50, 100) the angle is 0; with the player at (200, 100) it is half a turn.
        const Vector2 d = a.x * b.x + a.y * b.y < 0 ? b : a;
        view->marker[0].angle = std::atan2(-d.y, d.x);
    }
    for (uint32_t k = 0; k < 2; ++k) {
        const HGrModel model = view->marker[k].model;
        if (!model)
            continue;
        const bool present = ViewPresent(view->marker[k].pos);
        GrModelSetVisible(model, present);
        // Both markers share one picture. Halving u and adding 0.5 gives marker 0 the right half;
        // marker 1 takes the left.
        if (present)
            ViewTextureTransform(model, 0, {k == 0 ? 0.5f : 0.0f, 0, 0}, {0.5f, 1, 1});
    }
}

void MapViewClearMarkers(MapView* view) {
    MapViewSetMarkers(view, -1, {ABSENT, ABSENT}, {ABSENT, ABSENT});
}

void MapViewRebuildFrontier(MapView* view) {
    for (uint32_t i = view->frontierModels.Count(); i-- > 0;)
        HandleReleaseSafe(view->frontierModels[i]);
    // The handles above are released but still listed, so the list is emptied before it is filled
    // again; otherwise they would be drawn and released a second time.
    view->frontierModels.SetCountLower(0);
    MapFrontierReset(&view->frontier);
    MapFrontierBuildModels(&view->frontier, &view->frontierModels);
}

// Brings both forms of the fog up to date for a changed rectangle, given in map pixels with y
// downwards.
void MapViewUpdateExplored(MapView* view, const RectF& rect) {
    const float pixels = float(MAP_CHUNK_PIXELS);
    const auto first = [](float value) { return uint32_t(std::max(0.0f, std::floor(value))); };
    const auto last = [](float value, uint32_t count) {
        return uint32_t(std::clamp(std::ceil(value), 0.0f, float(count)));
    };
    const uint32_t col0 = first((rect.x0 - CHUNK_TOUCH) / pixels);
    const uint32_t col1 = last((rect.x1 + CHUNK_TOUCH) / pixels, view->chunkCX);
    const uint32_t row0 = first((rect.y0 - CHUNK_TOUCH) / pixels);
    const uint32_t row1 = last((rect.y1 + CHUNK_TOUCH) / pixels, view->chunkCY);
    for (uint32_t row = row0; row < row1; ++row) {
        for (uint32_t column = col0; column < col1; ++column) {
            MapViewChunk* chunk = ViewFindChunk(*view, column, row);
            // Chunks not built yet need nothing: they read the bitmap when their turn comes.
            if (!chunk || !chunk->model)
                continue;
            const HGrGeometry geometry = ChunkGeometry(*view, column, row);
            GrModelSetGeometry(chunk->model, 0, geometry);
            HandleRelease(geometry);
        }
    }
    // Map pixels per satellite pixel, which is 8. A change from x 400 to 480 becomes 50 to 60,
    // widened to 34 and 76; the far edges need no limit because the pieces are cut at the tiles.
    const float k = float(MAP_CHUNK_PIXELS * view->chunkCX) /
                    float(view->satelliteTileSize * view->satelliteCX);
    WriteExploredAlpha(view, int32_t(std::floor(std::max(rect.x0 / k - SATELLITE_TOUCH, 0.0f))),
                       int32_t(std::floor(std::max(rect.y0 / k - SATELLITE_TOUCH, 0.0f))),
                       int32_t(std::ceil(rect.x1 / k + SATELLITE_TOUCH)),
                       int32_t(std::ceil(rect.y1 / k + SATELLITE_TOUCH)));
}

void MapViewDraw(MapView* view) {
    // Done before anything is queued, as it decides trailDotCount, which is tested further down.
    if (view->showTrail)
        RebuildTrail(view);
    if (!ViewSetViewTransforms(*view))
        return;
    const float t = view->transparency, detail = view->detail;
    const uint32_t a = ViewByte(t);
    ViewQueue(view, view->parchment, ViewArgb(a));
    ViewEndGroup(view);
    if (detail == 0) {
        ViewQueue(view, view->satellite, ViewArgb(a));
        ViewEndGroup(view);
        view->drawnMarker = 1;
        view->markerAlpha = a;
    } else {
        // The fourth root brings the chunks in early: at a detail of 0.0625 they already have half
        // their strength, while the satellite on top of them has lost only a sixteenth.
        const float u = std::pow(detail, 0.25f);
        for (uint32_t i = 0; i < view->visibleRows; ++i) {
            const int32_t row = view->firstRow + int32_t(i);
            for (uint32_t j = 0; j < view->visibleCols; ++j) {
                const int32_t column = view->firstCol + int32_t(j);
                // Negative places would turn into huge numbers in the lookup. Those past the far
                // edge need no test, since the table holds no chunk for them.
                if (row < 0 || column < 0)
                    continue;
                const MapViewChunk* chunk = ViewFindChunk(*view, uint32_t(column), uint32_t(row));
                if (!chunk || !chunk->model)
                    continue;
                float alpha = u * t;
                // The fade counts down to 0, so a chunk with a quarter of its time left is drawn
                // at three quarters of its strength.
                if (chunk->fade > 0)
                    alpha *= 1 - chunk->fade / MAP_VIEW_CHUNK_FADE;
                ViewQueue(view, chunk->model, ViewArgb(ViewByte(alpha)));
            }
        }
        ViewEndGroup(view);
        // At full detail marker 0 has precedence and marker 1 stands in when it has no position.
        // As soon as the satellite shows as well, marker 1 is chosen and fades with it.
        view->drawnMarker = ViewPresent(view->marker[0].pos) ? 0 : 1;
        view->markerAlpha = ViewByte(u * t);
        if (detail < 1) {
            const uint32_t satellite = ViewByte(t * (1 - detail));
            ViewQueue(view, view->satellite, ViewArgb(satellite));
            ViewEndGroup(view);
            view->drawnMarker = 1;
            view->markerAlpha = satellite;
        }
    }
    for (HGrModel model : view->frontierModels)
        ViewQueue(view, model, ViewArgb(a));
    ViewEndGroup(view);
    const uint32_t d = ViewByte(detail * t);
    ViewQueue(view, view->paperOverlay, ViewGrey(d));
    ViewEndGroup(view);
    if (view->flags & MAP_VIEW_ANIMATED) {
        // Full up to a detail of 0.75 and gone at 0.95: 0.85 gives one half. This layer fades out
        // as the chunks take over, while the paper and the other drift layer strengthen with
        // detail.
        const float c = std::clamp(1 - (detail - 0.75f) / 0.19999999f, 0.0f, 1.0f);
        ViewQueue(view, view->driftOverlayB, ViewGrey(d));
        ViewQueue(view, view->driftOverlayA, ViewArgb(ViewByte(c * t)));
    }
    if (view->showTrail && view->trailDotCount)
        ViewQueue(view, view->trailModel, ViewGrey(d));
    ViewQueue(view, view->edgeShade, ViewGrey(a));
    ViewEndGroup(view);

    // Needs the view transforms set at the top, and covers the models of all groups in one call.
    GrModelArraySetViewState(view->drawList.Count(), view->drawList.Ptr());
    for (uint32_t g = 1; g < view->groupEnds.Count(); ++g) {
        const uint32_t begin = view->groupEnds[g - 1], end = view->groupEnds[g];
        // One call per group keeps the layers in order, because the next group is not handed over
        // until this one is. Empty groups are skipped.
        if (end > begin)
            GrDeviceRenderModels(nullptr, end - begin, view->drawList.Ptr() + begin, 0);
    }
    // Empties the queue but restores the leading 0; without it the next draw would lose its first
    // group.
    view->drawList.SetCountLower(0);
    view->groupEnds.SetCountLower(0);
    view->groupEnds.Add(0);
}

void MapViewDrawMarker(MapView* view) {
    // Chosen by the last MapViewDraw, as is markerAlpha. The view transforms are set again here,
    // so other drawing may happen between the two calls.
    const uint32_t k = view->drawnMarker;
    if (k > 1 || !ViewPresent(view->marker[k].pos) || !view->marker[k].model)
        return;
    if (!ViewSetViewTransforms(*view) || !(view->markerScale > 0))
        return;
    const MapViewMarker& marker = view->marker[k];
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, {marker.pos.x, -marker.pos.y, 0});
    // The marker is a quad of side 1, so the scale is its size in map pixels: 24 at a marker scale
    // of 1.
    GrTransformScaleUniform(GR_TRANSFORM_WORLD, MARKER_SIZE * view->markerScale);
    GrTransformRotate(GR_TRANSFORM_WORLD, marker.angle, {0, 0, -1});
    GrModelSetTransform(marker.model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    uint32_t alpha = view->markerAlpha;
    const float dx = marker.pos.x - view->playerPos.x, dy = marker.pos.y - view->playerPos.y;
    float distance = dx * dx + dy * dy;
    // The test compares squares; the root is taken, in place, only when it is needed. At full
    // detail the marker fades as it nears the player and vanishes on the spot: 18 pixels away, an
    // alpha of 255 becomes 127.
    if (view->detail == 1.0f && distance <= MARKER_FADE_RADIUS * MARKER_FADE_RADIUS) {
        MathFastSqrt(&distance);
        alpha = uint32_t(std::floor(float(alpha) * distance / MARKER_FADE_RADIUS));
    }
    // The limit keeps the alpha inside its byte, even if the root comes out slightly too large at
    // the edge of the radius.
    GrModelSetColor(marker.model, ViewArgb(std::min(alpha, 255u)));
    GrModelSetViewState(marker.model);
    GrDeviceRenderModels(nullptr, 1, &marker.model, 0);
}
