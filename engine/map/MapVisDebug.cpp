// The visibility unit's debug display, for looking at what the rays reach:
// - an image of the window's ground (tile colours above the water plane, water blue below it,
//   the world beyond the map grey), darkened once where a block is hidden and again where its
//   whole chunk is, shown on a quad over the screen's upper left quarter;
// - the height boxes of the blocks around the camera as lines in the world.
#include <algorithm>
#include <cstring>
#include <memory>

#include "base/rtl/Assert.h"
#include "engine/gr/GrGeo.h"
#include "engine/gr/GrMaterial.h"
#include "engine/gr/GrModel.h"
#include "engine/gr/GrShape.h"
#include "engine/gr/GrTexture.h"
#include "engine/gr/GrTrans.h"
#include "engine/gr/img/GrImage.h"
#include "engine/map/MapInt.h"
#include "engine/map/MapVis.h"
#include "engine/map/terrain/TrnInt.h"

namespace {

constexpr uint16_t DEBUG_FILL = 0x5555;
constexpr uint16_t DEBUG_UNDER_WATER = 0x3391;
// A tile whose texture has no colour yet shows as the terrain's stand-in texture: white.
constexpr uint16_t DEBUG_NO_TILE_COLOUR = 0xFFFF;
// The image covers the window's first 256 x 256 blocks: 512 samples each way.
constexpr int32_t DEBUG_SAMPLES = 2 * DEBUG_CX;
constexpr uint32_t DEBUG_TEXTURE_FLAGS = GR_TEXTURE_TRANSFER_OWNERSHIP | GR_TEXTURE_NO_MIP_LEVELS;
constexpr uint32_t DEBUG_QUAD_LAYER_FLAGS = 0x180;   // clamped both ways
// The quad under identity transforms: w is its depth, so the rectangle spans the screen's upper
// left quarter.
constexpr float DEBUG_QUAD_DEPTH = 1.0f / 256;
constexpr RectF DEBUG_QUAD_RECT = {-1.0f / 256, 1.0f / 512, -1.0f / 512, 1.0f / 256};
// Lines: the blocks this many blocks around the camera's.
constexpr uint32_t DEBUG_LINE_REACH = 16;
constexpr uint32_t DEBUG_LINE_FVF = GR_FVF_POSITION | GR_FVF_DIFFUSE;
// Modulated by the vertex colour, drawn as wireframe: a degenerate triangle shows as its edge.
constexpr uint32_t DEBUG_LINE_LAYER_FLAGS = 0x400062;
constexpr float DEBUG_LINE_BOUND = 90000.0f;
constexpr uint32_t DEBUG_SEEN = 0xFF00FF00;
constexpr uint32_t DEBUG_HIDDEN = 0xFFFF0000;
constexpr uint32_t DEBUG_CAMERA = 0xFF0000FF;
constexpr uint32_t DEBUG_MARKED = 0xFF00FFFF;
constexpr uint32_t DEBUG_MARKED_X = 136, DEBUG_MARKED_Y = 129;
constexpr float DEBUG_BLOCK = 192.0f;

struct MapVisDebug {
    uint16_t image[DEBUG_CY][DEBUG_CX];
    TArray<MapVisLineVertex> lines{4096};
    HGrModel quad = nullptr;
    HGrModel lineModel = nullptr;
    HGrDynaset lineSet = nullptr;
};

MapVisDebug s_debug;

// Grey and darker: what the rays miss.
uint16_t MapVisDarken(uint16_t colour) {
    static const std::unique_ptr<uint16_t[]> table = [] {
        std::unique_ptr<uint16_t[]> darker(new uint16_t[65536]);
        for (uint32_t c = 0; c < 65536; ++c) {
            const uint32_t r = c >> 11, g = (c >> 5) & 0x3F, b = c & 0x1F;
            const uint32_t r2 = (g + 4 * r + 2 * b) >> 4;
            const uint32_t g2 = (2 * (g + r + b)) >> 3;
            const uint32_t b2 = (g + 2 * r + 4 * b) >> 4;
            darker[c] = uint16_t(r2 << 11 | g2 << 5 | b2);
        }
        return darker;
    }();
    return table[colour];
}

void MapVisDebugPaintGround(const Map& map, const MapVisState& state) {
    for (auto& row : s_debug.image)
        std::fill(std::begin(row), std::end(row), DEBUG_FILL);
    if (!map.terrain)
        return;
    const uint32_t x1 =
        uint32_t(std::min<int64_t>(state.x1, int64_t(state.originX) + DEBUG_SAMPLES));
    const uint32_t y1 =
        uint32_t(std::min<int64_t>(state.y1, int64_t(state.originY) + DEBUG_SAMPLES));
    if (state.x0 >= x1 || state.y0 >= y1)
        return;
    uint32_t colourCount = 0;
    const uint16_t* colours = MapGetTerrainTileColours(&colourCount);
    GridCursor heights, tiles;
    const TrnRect rect = {state.x0, state.y0, x1, y1};
    MapTerrainIterateRect(&heights, rect);
    MapTerrainIterateTiles(&tiles, rect);
    for (uint32_t y = state.y0; y < y1; ++y) {
        GridCursorSeek(&heights, state.x0, y);
        ByteGridCursorSeek(&tiles, state.x0, y);
        const uint32_t yImage = uint32_t(int64_t(y) - state.originY) / 2;
        ASSERT_TEXT(yImage < DEBUG_CY, "yImage < DEBUG_CY");
        for (uint32_t x = state.x0; x < x1; ++x, heights.Next(), tiles.Next()) {
            const uint32_t xImage = uint32_t(int64_t(x) - state.originX) / 2;
            ASSERT_TEXT(xImage < DEBUG_CX, "xImage < DEBUG_CX");
            float height;
            memcpy(&height, heights.cell, sizeof(height));
            // Tile ids come with the map's data and may name a slot the texture list lacks.
            const uint8_t tile = *tiles.cell;
            const uint16_t ground = tile < colourCount ? colours[tile] : DEBUG_NO_TILE_COLOUR;
            s_debug.image[yImage][xImage] = state.waterZ > height ? ground : DEBUG_UNDER_WATER;
        }
    }
}

// Each pixel is a block at level 0; a level's bit covers (1 << level) pixels each way.
void MapVisDebugDarken(uint32_t level) {
    const uint32_t levelMask = (1u << level) - 1;
    ASSERT_TEXT(!(DEBUG_CY & levelMask), "!(DEBUG_CY & levelMask)");
    const uint32_t* term;
    const uint32_t* bits = MapVisGetLevelData(MAP_VIS_NORMAL, level, &term);
    const uint32_t rowDwords = uint32_t(term - bits) / (MAP_CY >> level);
    for (uint32_t y = 0; y < DEBUG_CY; ++y) {
        const uint32_t* row = bits + (y >> level) * rowDwords;
        for (uint32_t x = 0; x < DEBUG_CX; ++x) {
            const uint32_t bx = x >> level;
            if (!((row[bx / 32] >> (bx % 32)) & 1))
                s_debug.image[y][x] = MapVisDarken(s_debug.image[y][x]);
        }
    }
}

void MapVisDebugShowImage() {
    uint8_t** bits = GrImageAlloc(GR_FORMAT_RGB_565, {DEBUG_CX, DEBUG_CY}, 1, nullptr);
    memcpy(bits[0], s_debug.image, sizeof(s_debug.image));
    const GrTextureCreateParams params = {
        bits, GR_FORMAT_RGB_565, {DEBUG_CX, DEBUG_CY}, 1, DEBUG_TEXTURE_FLAGS};
    const HGrTexture texture = GrTextureCreate(params);
    const uint32_t op = 0, layerFlags = DEBUG_QUAD_LAYER_FLAGS;
    const HGrMaterial material =
        texture ? GrMaterialCreate(1, &texture, &op, &layerFlags, nullptr, nullptr, 0, 0) : nullptr;
    HandleReleaseSafe(texture);
    if (!material)
        return;
    if (s_debug.quad) {
        GrModelSetMaterialAll(s_debug.quad, material);
    } else {
        s_debug.quad =
            GrModelCreateQuad(&DEBUG_QUAD_RECT, DEBUG_QUAD_DEPTH, GR_QUAD_UV_UNIT, material);
        if (s_debug.quad) {
            GrTransformPush(GR_TRANSFORM_WORLD);
            GrTransformIdentity(GR_TRANSFORM_WORLD);
            GrModelSetTransform(s_debug.quad, 0);
            GrTransformPop(GR_TRANSFORM_WORLD, 1);
            GrTransformPush(GR_TRANSFORM_VIEW);
            GrTransformPush(GR_TRANSFORM_PROJECTION);
            GrTransformIdentity(GR_TRANSFORM_VIEW);
            GrTransformIdentity(GR_TRANSFORM_PROJECTION);
            GrModelSetViewState(s_debug.quad);
            GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
            GrTransformPop(GR_TRANSFORM_VIEW, 1);
        }
    }
    HandleRelease(material);
}

void MapVisDebugAddEdge(const Vector3& a, const Vector3& b, uint32_t colour) {
    MapVisLineVertex* out = s_debug.lines.Grow(3);
    out[0] = {a.x, a.y, a.z, colour};
    out[1] = out[2] = {b.x, b.y, b.z, colour};
}

// A block's box from its top down to its bottom (z grows downward).
void MapVisDebugAddBox(const MapVisState& state, uint32_t x, uint32_t y, uint32_t colour) {
    float top, bottom;
    MapVisGetBlock(x, y, &top, &bottom);
    const float x0 = state.originWorldX + DEBUG_BLOCK * float(x), x1 = x0 + DEBUG_BLOCK;
    const float y0 = state.originWorldY - DEBUG_BLOCK * float(y), y1 = y0 - DEBUG_BLOCK;
    const Vector3 corner[8] = {{x0, y0, top},    {x1, y0, top},    {x1, y1, top},
                               {x0, y1, top},    {x0, y0, bottom}, {x1, y0, bottom},
                               {x1, y1, bottom}, {x0, y1, bottom}};
    for (uint32_t i = 0; i < 4; ++i) {
        MapVisDebugAddEdge(corner[i], corner[(i + 1) % 4], colour);
        MapVisDebugAddEdge(corner[4 + i], corner[4 + (i + 1) % 4], colour);
        MapVisDebugAddEdge(corner[i], corner[4 + i], colour);
    }
}

void MapVisDebugBuildLines(const MapVisState& state) {
    s_debug.lines.SetCount(0);
    const uint32_t bx = state.cameraBlockX, by = state.cameraBlockY;
    // Blocks beyond the map stand for walls of no height that could be drawn.
    const int64_t inX0 = (int64_t(state.x0) - state.originX) / 2;
    const int64_t inX1 = (int64_t(state.x1) - state.originX) / 2;
    const int64_t inY0 = (int64_t(state.y0) - state.originY) / 2;
    const int64_t inY1 = (int64_t(state.y1) - state.originY) / 2;
    const uint32_t yEnd = std::min(by + DEBUG_LINE_REACH, MAP_CY - 1);
    const uint32_t xEnd = std::min(bx + DEBUG_LINE_REACH, MAP_CX - 1);
    for (uint32_t y = by > DEBUG_LINE_REACH ? by - DEBUG_LINE_REACH : 0; y <= yEnd; ++y)
        for (uint32_t x = bx > DEBUG_LINE_REACH ? bx - DEBUG_LINE_REACH : 0; x <= xEnd; ++x) {
            if (x < inX0 || x >= inX1 || y < inY0 || y >= inY1)
                continue;
            uint32_t colour = MapVisRayBit(MAP_VIS_NORMAL, x, y) ? DEBUG_SEEN : DEBUG_HIDDEN;
            if (x == bx && y == by)
                colour = DEBUG_CAMERA;
            else if (x == DEBUG_MARKED_X && y == DEBUG_MARKED_Y)
                colour = DEBUG_MARKED;
            MapVisDebugAddBox(state, x, y, colour);
        }
}

void MapVisDebugShowLines() {
    if (!s_debug.lineModel) {
        s_debug.lineSet = GrDynasetCreate(DEBUG_LINE_FVF, 0);
        const uint32_t white = 0xFFFFFFFF;
        const HGrTexture texture = GrTextureCreateSolid(&white);
        const uint32_t op = 0, layerFlags = DEBUG_LINE_LAYER_FLAGS;
        const HGrMaterial material =
            texture ? GrMaterialCreate(1, &texture, &op, &layerFlags, nullptr, nullptr, 0, 0)
                    : nullptr;
        HandleReleaseSafe(texture);
        const HGrGeometry geometry = s_debug.lineSet;
        s_debug.lineModel =
            material ? GrModelCreate(1, &geometry, &material, nullptr, nullptr) : nullptr;
        HandleReleaseSafe(material);
        if (!s_debug.lineModel)
            return;
        // The vertices are in the world already.
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrModelSetTransform(s_debug.lineModel, 0);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
    }
    static_assert(sizeof(MapVisLineVertex) == 16);
    uint8_t* vertices = GrDynasetLockVertices(s_debug.lineSet, s_debug.lines.Count());
    if (s_debug.lines.Count())
        memcpy(vertices, s_debug.lines.Ptr(), s_debug.lines.Bytes());
    const Vector3 low = {-DEBUG_LINE_BOUND, -DEBUG_LINE_BOUND, -DEBUG_LINE_BOUND};
    const Vector3 high = {DEBUG_LINE_BOUND, DEBUG_LINE_BOUND, DEBUG_LINE_BOUND};
    GrDynasetUnlockVertices(s_debug.lineSet, &low, &high);
}

}   // namespace

void MapVisDebugDraw() {
    const Map* map = MapGetCurrent();
    ASSERT_TEXT(map, "map");
    const MapVisState state = MapVisGetState();
    MapVisDebugPaintGround(*map, state);
    MapVisDebugDarken(0);
    MapVisDebugDarken(MAP_VIS_MIP_LEVELS - 1);
    MapVisDebugShowImage();
    MapVisDebugBuildLines(state);
    MapVisDebugShowLines();
}

void MapVisDebugRelease() {
    HandleReleaseSafe(s_debug.lineModel);
    HandleReleaseSafe(s_debug.lineSet);
    HandleReleaseSafe(s_debug.quad);
    s_debug.lineModel = nullptr;
    s_debug.lineSet = nullptr;
    s_debug.quad = nullptr;
}

void MapVisDebugCollectLines(TArray<HHandle>* models) {
    if (s_debug.lineModel)
        models->Add(s_debug.lineModel);
}

void MapVisDebugCollectQuad(TArray<HHandle>* models) {
    if (s_debug.quad)
        models->Add(s_debug.quad);
}

const uint16_t* MapVisDebugGetImage() {
    return &s_debug.image[0][0];
}

const TArray<MapVisLineVertex>& MapVisDebugGetLines() {
    return s_debug.lines;
}
