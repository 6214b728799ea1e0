// The map's visibility unit. A window of 400 x 400 blocks (2 x 2 samples, 192 units) centred on
// the camera's terrain chunk holds each block's height range; rays from the camera over the
// window mark the blocks that rise above the line of sight, and the view frustum's ground
// footprint clips the marks into the level-0 masks, which are then halved four times.
//
// 1. Block heights change only when the window's origin moves (MapVisRebuildGrid); they come
//    from a 26 x 26 cache of chunks, so a step of the window refills only the new chunks.
// 2. Rays are cast again (MapVisCastAll) only on a new camera block, a camera that rose more than
//    50 units above its last cast, or a new water plane.
// 3. The frustum clip and the levels are redone every frame (MapVisBuildLevels).
// z grows downward: "above" and "higher" mean a smaller z.
#include "engine/map/MapVis.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/rtl/Array.h"
#include "base/rtl/Assert.h"
#include "engine/gr/GrTrans.h"
#include "engine/map/MapInt.h"
#include "engine/map/MapLayers.h"
#include "engine/map/terrain/Trn.h"

namespace {

constexpr float MAP_VIS_INF = std::numeric_limits<float>::infinity();
// The world beyond the map: a wall no line of sight rises over.
constexpr float MAP_VIS_WALL = -3.4028235e38f;
constexpr float MAP_VIS_SAMPLE = 96.0f;
constexpr float MAP_VIS_BLOCK = 192.0f;
constexpr uint32_t MAP_VIS_WINDOW_SAMPLES = MAP_CX * 2;
constexpr uint32_t MAP_VIS_CACHE_SIDE = 26;
constexpr uint32_t MAP_VIS_CHUNK_SAMPLES = MAP_CHUNK_SIZE + 1;
// The camera rises this far above where it last cast before the rays are cast again.
constexpr float MAP_VIS_RECAST_RISE = 50.0f;
// A first ray that meets a hidden block this close to the camera earns a second ray.
constexpr uint32_t MAP_VIS_NEAR_STEPS = 10;
constexpr uint32_t MAP_VIS_NO_STEP = 0xFFFFFFFF;
constexpr uint32_t MAP_VIS_LEVEL0_DWORDS = MAP_CY * MAP_CX_DWORDS;

struct MapVisChunk {
    MapVisCell cells[BLOCKS_PER_CHUNK_X * BLOCKS_PER_CHUNK_Y];
    float highestTop;
    uint32_t valid;
    uint32_t x, y;
};

struct MapVisRect {
    uint32_t x0, y0, x1, y1;
};

struct MapVisUnit {
    int32_t originX = INT32_MIN, originY = INT32_MIN;
    float originWorldX = 0, originWorldY = 0;
    MapVisRect intersection = {};
    MapVisCell grid[MAP_CY][MAP_CX];
    MapVisChunk cache[MAP_VIS_CACHE_SIDE * MAP_VIS_CACHE_SIDE];
    float worldTop = MAP_VIS_INF;
    float castHeight = MAP_VIS_INF;
    float waterZ = 0;
    float margin = MAP_VIS_DEFAULT_MARGIN;
    uint32_t cameraBlockX = 0, cameraBlockY = 0;
    uint32_t useVisData = 1;
    uint32_t rayMask[MAP_VIS_TYPES][MAP_VIS_LEVEL0_DWORDS];
    int32_t spans[MAP_CY][2];
};

// One per process: the current map's (the map's thread only).
MapVisUnit s_vis;
TArray<uint32_t> s_level[MAP_VIS_TYPES][MAP_VIS_MIP_LEVELS];
uint16_t s_reduce[65536];

void MapVisMark(uint32_t* mask, uint32_t x, uint32_t y) {
    mask[y * MAP_CX_DWORDS + x / 32] |= 1u << (x % 32);
}

// The map's extent in samples: the terrain's, which covers whole chunks.
void MapVisMapSamples(const Map* map, uint32_t* dimsX, uint32_t* dimsY) {
    if (map && map->terrain) {
        TrnGetDims(map->terrain, dimsX, dimsY);
        return;
    }
    const RectF rect = map ? map->params.rect : RectF{};
    auto side = [](float extent) {
        uint32_t samples = MathRoundToUnsigned(extent / MAP_VIS_SAMPLE);
        return (samples + MAP_CHUNK_SIZE - 1) / MAP_CHUNK_SIZE * MAP_CHUNK_SIZE;
    };
    *dimsX = side(rect.x1 - rect.x0);
    *dimsY = side(rect.y1 - rect.y0);
}

// Reads a chunk's 33 x 33 samples into its 16 x 16 blocks. Ground below z = 0 (the water's
// plane at rest) counts as 0.
void MapVisFillChunk(const Map* map, uint32_t chunkX, uint32_t chunkY, MapVisChunk* entry) {
    float samples[MAP_VIS_CHUNK_SAMPLES][MAP_VIS_CHUNK_SAMPLES];
    for (uint32_t k = 0; k < MAP_VIS_CHUNK_SAMPLES; ++k)
        for (uint32_t i = 0; i < MAP_VIS_CHUNK_SAMPLES; ++i) {
            float h = map->terrain ? TrnMapGetHeight(map->terrain, chunkX * MAP_CHUNK_SIZE + i,
                                                     chunkY * MAP_CHUNK_SIZE + k)
                                   : 0.0f;
            samples[k][i] = h < 0.0f ? h : 0.0f;
        }
    float highest = MAP_VIS_INF;
    for (uint32_t k = 0; k < BLOCKS_PER_CHUNK_Y; ++k)
        for (uint32_t i = 0; i < BLOCKS_PER_CHUNK_X; ++i) {
            float low = MAP_VIS_INF, high = -MAP_VIS_INF;
            for (uint32_t dy = 0; dy < 3; ++dy)
                for (uint32_t dx = 0; dx < 3; ++dx) {
                    const float h = samples[2 * k + dy][2 * i + dx];
                    low = std::min(low, h);
                    high = std::max(high, h);
                }
            MapVisCell& cell = entry->cells[k * BLOCKS_PER_CHUNK_X + i];
            cell.top = low - s_vis.margin;
            cell.bottom = high;
            highest = std::min(highest, cell.top);
        }
    // The data only raise obstacles; the highest top stays the terrain's.
    if (map->visData && s_vis.useVisData)
        MapVisDataApply(map->visData, chunkX, chunkY, entry->cells);
    entry->highestTop = highest;
    entry->valid = 1;
    entry->x = chunkX;
    entry->y = chunkY;
}

void MapVisFillRow(uint32_t row, uint32_t x0, uint32_t x1, float value) {
    for (uint32_t x = x0; x < x1; ++x)
        s_vis.grid[row][x] = {value, value};
}

void MapVisRebuildGrid(const Map* map) {
    const MapVisRect& in = s_vis.intersection;
    s_vis.worldTop = MAP_VIS_INF;
    for (uint32_t chunkY = in.y0 / MAP_CHUNK_SIZE; chunkY < in.y1 / MAP_CHUNK_SIZE; ++chunkY)
        for (uint32_t chunkX = in.x0 / MAP_CHUNK_SIZE; chunkX < in.x1 / MAP_CHUNK_SIZE; ++chunkX) {
            MapVisChunk& entry = s_vis.cache[chunkX % MAP_VIS_CACHE_SIDE +
                                             MAP_VIS_CACHE_SIDE * (chunkY % MAP_VIS_CACHE_SIDE)];
            if (!entry.valid || entry.x != chunkX || entry.y != chunkY)
                MapVisFillChunk(map, chunkX, chunkY, &entry);
            const uint32_t column = (int32_t(chunkX * MAP_CHUNK_SIZE) - s_vis.originX) / 2;
            const uint32_t row = (int32_t(chunkY * MAP_CHUNK_SIZE) - s_vis.originY) / 2;
            for (uint32_t k = 0; k < BLOCKS_PER_CHUNK_Y; ++k)
                memcpy(&s_vis.grid[row + k][column], &entry.cells[k * BLOCKS_PER_CHUNK_X],
                       BLOCKS_PER_CHUNK_X * sizeof(MapVisCell));
            s_vis.worldTop = std::min(s_vis.worldTop, entry.highestTop);
        }
    // Outside the map, inside the border.
    const uint32_t rowIn = (int32_t(in.y0) - s_vis.originY) / 2;
    const uint32_t rowOut = (int32_t(in.y1) - s_vis.originY) / 2;
    const uint32_t columnIn = (int32_t(in.x0) - s_vis.originX) / 2;
    const uint32_t columnOut = (int32_t(in.x1) - s_vis.originX) / 2;
    for (uint32_t y = 1; y < MAP_CY - 1; ++y) {
        if (y < rowIn || y >= rowOut) {
            MapVisFillRow(y, 1, MAP_CX - 1, MAP_VIS_WALL);
        } else {
            MapVisFillRow(y, 1, std::max(columnIn, 1u), MAP_VIS_WALL);
            MapVisFillRow(y, std::max(columnOut, 1u), MAP_CX - 1, MAP_VIS_WALL);
        }
    }
    MapVisFillRow(0, 0, MAP_CX, -MAP_VIS_INF);
    MapVisFillRow(MAP_CY - 1, 0, MAP_CX, -MAP_VIS_INF);
    for (uint32_t y = 1; y < MAP_CY - 1; ++y) {
        s_vis.grid[y][0] = {-MAP_VIS_INF, -MAP_VIS_INF};
        s_vis.grid[y][MAP_CX - 1] = {-MAP_VIS_INF, -MAP_VIS_INF};
    }
}

// One ray's walk over the window.
struct MapVisRay {
    float start;   // w: the height the sight line starts at
    float stop;    // t: a line this high has risen above everything
    float waterZ;
    uint32_t hidden;   // the first step at which a hidden block was met
};

struct MapVisOffsets {
    int32_t major[2], minor[2];
};

MapVisOffsets MapVisRayOffsets(int32_t sx, int32_t sy, bool majorX) {
    if (sx > 0 && sy >= 0)
        return majorX ? MapVisOffsets{{-1, 0}, {-1, 0}} : MapVisOffsets{{0, -1}, {-1, 0}};
    if (sx <= 0 && sy > 0)
        return majorX ? MapVisOffsets{{0, 0}, {-1, -1}} : MapVisOffsets{{-1, -1}, {-1, -1}};
    if (sx < 0 && sy <= 0)
        return majorX ? MapVisOffsets{{0, -1}, {0, -1}} : MapVisOffsets{{-1, 0}, {0, -1}};
    ASSERT_TEXT(sy < 0, "dirSign.y < 0");
    ASSERT_TEXT(sx >= 0, "dirSign.x >= 0");
    return majorX ? MapVisOffsets{{-1, -1}, {0, 0}} : MapVisOffsets{{0, 0}, {0, 0}};
}

uint32_t MapVisClamp(int32_t coordinate) {
    return uint32_t(std::clamp(coordinate, 0, int32_t(MAP_CX - 1)));
}

void MapVisCastRay(MapVisRay* ray, int32_t a, int32_t b, int32_t aEnd, int32_t bEnd) {
    const int32_t delta[2] = {aEnd - a, bEnd - b};
    const int32_t sign[2] = {(delta[0] > 0) - (delta[0] < 0), (delta[1] > 0) - (delta[1] < 0)};
    const bool majorX = std::abs(delta[0]) >= std::abs(delta[1]);
    const uint32_t major = majorX ? 0 : 1;
    const uint32_t minor = majorX ? 1 : 0;
    const MapVisOffsets offsets = MapVisRayOffsets(sign[0], sign[1], majorX);
    const int32_t majorLength = std::abs(delta[major]);
    const int32_t minorLength = std::abs(delta[minor]);

    int32_t corner[2] = {a, b};
    float v = ray->start;
    float slope = MAP_VIS_INF;
    uint32_t steps = 0;
    int32_t error = 0;
    uint32_t underWater = 0;
    uint32_t lastX = 0, lastY = 0;
    // False when the ray ends on this block.
    auto test = [&](const int32_t offset[2]) {
        lastX = MapVisClamp(corner[0] + offset[0]);
        lastY = MapVisClamp(corner[1] + offset[1]);
        const MapVisCell& cell = s_vis.grid[lastY][lastX];
        if (!(cell.top < v)) {
            ray->hidden = std::min(ray->hidden, steps);
            return true;
        }
        if (cell.bottom < v) {
            // The whole block stands above the line: the line rises onto it.
            v = cell.bottom;
            if (v <= ray->stop)
                return false;
            ASSERT_TEXT(steps, "steps");
            slope = (v - ray->start) / float(steps);
        }
        if (v >= ray->waterZ)
            underWater = 1;
        MapVisMark(s_vis.rayMask[MAP_VIS_NORMAL], lastX, lastY);
        if (underWater)
            MapVisMark(s_vis.rayMask[MAP_VIS_REFLECT], lastX, lastY);
        return true;
    };
    // The border blocks end every ray; the bound only guards against a line that never rises.
    for (int32_t walked = 0; walked <= majorLength; ++walked) {
        corner[major] += sign[major];
        v += slope;
        ++steps;
        if (v <= ray->stop)
            return;
        if (!test(offsets.major))
            break;
        error += minorLength;
        if (error >= majorLength) {
            error -= majorLength;
            corner[minor] += sign[minor];
            if (!test(offsets.minor))
                break;
        }
    }
    // A line still going down that meets the world's edge sees the edge in the reflection.
    if (v == MAP_VIS_WALL && slope > 0)
        MapVisMark(s_vis.rayMask[MAP_VIS_REFLECT], lastX, lastY);
}

void MapVisCastAll() {
    memset(s_vis.rayMask, 0, sizeof(s_vis.rayMask));
    const float stop = std::min(s_vis.worldTop - 1.0f, s_vis.castHeight);
    const int32_t bx = int32_t(s_vis.cameraBlockX);
    const int32_t by = int32_t(s_vis.cameraBlockY);
    constexpr int32_t last = int32_t(MAP_CX - 1);
    int32_t x = last, y = by;
    bool previousNear = false;
    do {
        const int32_t qx = (x > bx || (x == bx && y < by)) ? 1 : 0;
        const int32_t qy = (y < by || (y == by && x < bx)) ? 1 : 0;
        MapVisRay ray = {s_vis.castHeight, stop, s_vis.waterZ, MAP_VIS_NO_STEP};
        MapVisCastRay(&ray, bx - qy + 1, by - qx + 1, x + qy, y + qx);
        const bool near = ray.hidden < MAP_VIS_NEAR_STEPS;
        if (near || previousNear) {
            MapVisRay second = {s_vis.castHeight, stop, s_vis.waterZ, MAP_VIS_NO_STEP};
            MapVisCastRay(&second, bx + qy, by + qx, x - qy + 1, y - qx + 1);
        }
        previousNear = near;
        // Round the perimeter: down the right column, left along the bottom row, up the left
        // column, right along the top row.
        if (x == last && y != last) {
            ++y;
        } else if (y == 0) {
            ++x;
        } else if (x == 0) {
            --y;
        } else {
            ASSERT_TEXT(y == last, "occluder.y == MAP_CY - 1");
            --x;
        }
    } while (!(x == last && y == by));
}

void MapVisBuildLevel0(uint32_t visType, int32_t c0) {
    uint32_t* dest = s_level[visType][0].Ptr();
    const uint32_t* source = s_vis.rayMask[visType];
    for (uint32_t y = 0; y < MAP_CY; ++y) {
        ASSERT_TEXT(uint32_t(dest - s_level[visType][0].Ptr()) == y * MAP_CX_DWORDS,
                    "(unsigned)(dest - s_level[visType][0].Ptr()) == y * MAP_CX_DWORDS");
        // Spans run from the top line down: window row y is line r - 1 - y.
        const int32_t* span = s_vis.spans[MAP_CY - 1 - y];
        const int64_t x0 = std::max<int64_t>(int64_t(span[0]) - c0, 0);
        const int64_t x1 = int64_t(span[1]) > int64_t(c0) + MAP_CX ? int64_t(MAP_CX_DWORDS) * 32
                                                                   : int64_t(span[1]) - c0;
        const uint32_t* row = source + y * MAP_CX_DWORDS;
        for (uint32_t i = 0; i < MAP_CX_DWORDS; ++i, ++dest) {
            const int64_t low = int64_t(i) * 32;
            uint32_t keep = 0;
            if (x0 < x1 && x1 > low && x0 < low + 32) {
                const uint32_t from = uint32_t(std::max<int64_t>(x0 - low, 0));
                const uint32_t to = uint32_t(std::min<int64_t>(x1 - low, 32));
                keep = (to == 32 ? ~0u : (1u << to) - 1) & ~((1u << from) - 1);
            }
            *dest = row[i] & keep;
        }
    }
    ASSERT_TEXT(dest == s_level[visType][0].Term(), "dest == s_level[visType][0].Term()");
}

// Each level-L bit is the OR of the 2 x 2 bits under it, 32 source bits at a time.
void MapVisBuildLevel(uint32_t visType, uint32_t level) {
    const TArray<uint32_t>& sourceLevel = s_level[visType][level - 1];
    const uint32_t sourceRows = MAP_CY >> (level - 1);
    const uint32_t sourceDwords = sourceLevel.Count() / sourceRows;
    auto* target = reinterpret_cast<uint16_t*>(s_level[visType][level].Ptr());
    const uint32_t* source = sourceLevel.Ptr();
    for (uint32_t y = 0; y < sourceRows; y += 2) {
        const uint32_t* row0 = source + y * sourceDwords;
        const uint32_t* row1 = row0 + sourceDwords;
        for (uint32_t i = 0; i < sourceDwords; ++i)
            *target++ = uint16_t((s_reduce[row0[i] >> 16] | s_reduce[row1[i] >> 16]) << 8 |
                                 s_reduce[row0[i] & 0xFFFF] | s_reduce[row1[i] & 0xFFFF]);
        if (sourceDwords % 2)
            *target++ = 0;
    }
    ASSERT_TEXT(target == reinterpret_cast<uint16_t*>(s_level[visType][level].Term()),
                "target == (word *)s_level[visType][level].Term()");
}

}   // namespace

void MapVisInitGrids() {
    // The terrain collects only the chunks these levels see.
    TrnSetVisSource(MapVisGetLevelData);
    for (uint32_t visType = 0; visType < MAP_VIS_TYPES; ++visType)
        for (uint32_t level = 0; level < MAP_VIS_MIP_LEVELS; ++level) {
            const uint32_t cols = MAP_CX >> level;
            const uint32_t rows = MAP_CY >> level;
            ASSERT_TEXT(cols << level == MAP_CX, "cols << level == MAP_CX");
            ASSERT_TEXT(rows << level == MAP_CY, "rows << level == MAP_CY");
            TArray<uint32_t>& array = s_level[visType][level];
            array.SetCount(rows * ((cols + 31) / 32));
            memset(array.Ptr(), 0, array.Count() * sizeof(uint32_t));
        }
    for (uint32_t pattern = 0; pattern < 65536; ++pattern) {
        uint16_t reduced = 0;
        for (uint32_t k = 0; k < 8; ++k)
            if (pattern & (3u << (2 * k)))
                reduced |= uint16_t(1u << k);
        s_reduce[pattern] = reduced;
    }
}

void MapVisUpdate(float eyeX, float eyeY, float eyeZ, float waterZ, uint32_t* moved,
                  uint32_t* reflectVisible) {
    ASSERT(moved && reflectVisible);
    const Map* map = MapGetCurrent();
    const RectF rect = map ? map->params.rect : RectF{};
    uint32_t dimsX, dimsY;
    MapVisMapSamples(map, &dimsX, &dimsY);

    // The eye clamped into the map (a NaN lands on the low edge).
    float x = eyeX > rect.x0 ? eyeX : rect.x0;
    x = x < rect.x1 ? x : rect.x1;
    float y = eyeY > rect.y0 ? eyeY : rect.y0;
    y = y < rect.y1 ? y : rect.y1;
    const uint32_t cx = std::min(uint32_t((x - rect.x0) / MAP_VIS_SAMPLE), dimsX);
    const uint32_t cy = std::min(uint32_t((rect.y1 - y) / MAP_VIS_SAMPLE), dimsY);
    const int32_t originX =
        (int32_t(cx / MAP_CHUNK_SIZE) - int32_t(CAMERA_CHUNK_X)) * int32_t(MAP_CHUNK_SIZE);
    const int32_t originY =
        (int32_t(cy / MAP_CHUNK_SIZE) - int32_t(CAMERA_CHUNK_Y)) * int32_t(MAP_CHUNK_SIZE);
    s_vis.originWorldX = float(originX) * MAP_VIS_SAMPLE + rect.x0;
    s_vis.originWorldY = rect.y1 - float(originY) * MAP_VIS_SAMPLE;
    MapVisRect& in = s_vis.intersection;
    in.x0 = uint32_t(std::max(originX, 0));
    in.y0 = uint32_t(std::max(originY, 0));
    in.x1 = uint32_t(std::min<int64_t>(dimsX, int64_t(originX) + MAP_VIS_WINDOW_SAMPLES));
    in.y1 = uint32_t(std::min<int64_t>(dimsY, int64_t(originY) + MAP_VIS_WINDOW_SAMPLES));
    ASSERT_TEXT(!(in.x0 % MAP_CHUNK_SIZE) && !(in.y0 % MAP_CHUNK_SIZE) &&
                    !(in.x1 % MAP_CHUNK_SIZE) && !(in.y1 % MAP_CHUNK_SIZE),
                "!(s_intersection % MAP_CHUNK_SIZE)");

    *moved = 0;
    if (originX != s_vis.originX || originY != s_vis.originY || s_vis.worldTop == MAP_VIS_INF) {
        s_vis.originX = originX;
        s_vis.originY = originY;
        *moved = 1;
        MapVisRebuildGrid(map);
        s_vis.castHeight = MAP_VIS_INF;
    }

    const uint32_t bx = std::clamp((int32_t(cx) - originX) / 2, 1, int32_t(MAP_CX) - 2);
    const uint32_t by = std::clamp((int32_t(cy) - originY) / 2, 1, int32_t(MAP_CY) - 2);
    ASSERT_TEXT(bx >= 192 && bx <= 207 && by >= 192 && by <= 207, "cameraBlock within [192, 207]");
    // A NaN water plane never equals the last one: it casts every frame, as any change does.
    if (bx != s_vis.cameraBlockX || by != s_vis.cameraBlockY || s_vis.castHeight > eyeZ ||
        waterZ != s_vis.waterZ) {
        s_vis.cameraBlockX = bx;
        s_vis.cameraBlockY = by;
        s_vis.waterZ = waterZ;
        s_vis.castHeight = eyeZ - MAP_VIS_RECAST_RISE;
        *moved = 1;
        MapVisCastAll();
    }

    const float step[2] = {MAP_VIS_BLOCK, MAP_VIS_BLOCK};
    const int32_t r = MathRoundToInt(s_vis.originWorldY / MAP_VIS_BLOCK);
    const int32_t range[2] = {r - int32_t(MAP_CY), r};
    GrCullProjectToGrid(step, range, s_vis.spans, nullptr);
    const int32_t c0 = MathRoundToInt(s_vis.originWorldX / MAP_VIS_BLOCK);
    for (uint32_t visType = 0; visType < MAP_VIS_TYPES; ++visType) {
        MapVisBuildLevel0(visType, c0);
        for (uint32_t level = 1; level < MAP_VIS_MIP_LEVELS; ++level)
            MapVisBuildLevel(visType, level);
    }
    const TArray<uint32_t>& reflect = s_level[MAP_VIS_REFLECT][MAP_VIS_MIP_LEVELS - 1];
    *reflectVisible =
        std::any_of(reflect.begin(), reflect.end(), [](uint32_t word) { return word != 0; }) ? 1
                                                                                             : 0;
}

const uint32_t* MapVisGetLevelData(uint32_t visType, uint32_t level, const uint32_t** term) {
    ASSERT_TEXT(visType < MAP_VIS_TYPES, "visType < MAP_VIS_TYPES");
    ASSERT_TEXT(level < MAP_VIS_MIP_LEVELS, "visLevel < MAP_VIS_MIP_LEVELS");
    const TArray<uint32_t>& array = s_level[visType][level];
    if (term)
        *term = array.Term();
    return array.Ptr();
}

void MapVisFillVisible() {
    for (auto& levels : s_level)
        for (TArray<uint32_t>& array : levels)
            memset(array.Ptr(), 0xFF, array.Count() * sizeof(uint32_t));
}

void MapVisResetCache() {
    for (MapVisChunk& entry : s_vis.cache)
        entry.valid = 0;
    s_vis.castHeight = MAP_VIS_INF;
    s_vis.worldTop = MAP_VIS_INF;
    s_vis.margin = MAP_VIS_DEFAULT_MARGIN;
}

void MapVisSetHeightMargin(float margin) {
    s_vis.margin = margin;
}

void MapVisToggleVisData() {
    s_vis.useVisData ^= 1;
    MapVisResetCache();
}

MapVisState MapVisGetState() {
    const MapVisRect& in = s_vis.intersection;
    return {s_vis.originX,
            s_vis.originY,
            s_vis.cameraBlockX,
            s_vis.cameraBlockY,
            s_vis.castHeight,
            s_vis.worldTop,
            s_vis.waterZ,
            s_vis.margin,
            s_vis.useVisData,
            in.x0,
            in.y0,
            in.x1,
            in.y1,
            s_vis.originWorldX,
            s_vis.originWorldY};
}

void MapVisGetBlock(uint32_t x, uint32_t y, float* top, float* bottom) {
    ASSERT(x < MAP_CX && y < MAP_CY);
    *top = s_vis.grid[y][x].top;
    *bottom = s_vis.grid[y][x].bottom;
}

bool MapVisRayBit(uint32_t visType, uint32_t x, uint32_t y) {
    ASSERT(visType < MAP_VIS_TYPES && x < MAP_CX && y < MAP_CY);
    return (s_vis.rayMask[visType][y * MAP_CX_DWORDS + x / 32] >> (x % 32)) & 1;
}

void MapToggleVisData() {
    MapVisToggleVisData();
}
