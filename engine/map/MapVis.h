// engine/map/MapVis.h: the map's visibility unit: which blocks of 192 x 192 units around the
// camera can be seen, as bit masks at five levels for the normal view and for the water
// reflection. One set of state per process, used by the current map; the thread of the event
// context that owns the map.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"
#include "engine/services/Partition.h"   // MAP_VIS_MIP_LEVELS, shared with the partition

enum : uint32_t {
    MAP_VIS_NORMAL = 0,
    MAP_VIS_REFLECT = 1,
    MAP_VIS_TYPES = 2,
};

constexpr uint32_t MAP_CHUNK_SIZE = 32;
constexpr uint32_t MAP_CX = 400;
constexpr uint32_t MAP_CY = 400;
constexpr uint32_t MAP_CX_DWORDS = 13;
constexpr uint32_t CAMERA_CHUNK_X = 12;
constexpr uint32_t CAMERA_CHUNK_Y = 12;
constexpr uint32_t BLOCKS_PER_CHUNK_X = 16;
constexpr uint32_t BLOCKS_PER_CHUNK_Y = 16;
constexpr float MAP_VIS_DEFAULT_MARGIN = 240.0f;

// Once a frame, with the camera and the water plane's z: rebuilds the block heights when the
// window moves, casts the rays again when the camera changes block, rises more than 50 units
// above its last cast or the water plane moves, and rebuilds the levels inside the current view
// frustum. moved: the window moved or the rays were cast; reflectVisible: some reflection block
// is set.
void MapVisUpdate(float eyeX, float eyeY, float eyeZ, float waterZ, uint32_t* moved,
                  uint32_t* reflectVisible);
// A level's bit rows: (400 >> level) rows of (400 >> level) bits padded to whole dwords; block
// (x, y) of level 0 is bit x % 32 of dword y * 13 + x / 32. term (or null) gets the end.
const uint32_t* MapVisGetLevelData(uint32_t visType, uint32_t level, const uint32_t** term);
// Every bit of every level set: everything visible.
void MapVisFillVisible();
// Forgets the cached chunk heights: the next update rebuilds and casts; the margin is 240 again.
void MapVisResetCache();
void MapVisSetHeightMargin(float margin);
// Flips the use of the map's VisData, then resets the cache.
void MapVisToggleVisData();

// What tests look at: the block heights and the ray masks of the last update.
struct MapVisState {
    int32_t originX, originY;   // in samples
    uint32_t cameraBlockX, cameraBlockY;
    float castHeight, worldTop, waterZ, margin;
    uint32_t useVisData;
    // The window's part inside the map, in samples (multiples of 32), and the window's corner
    // (its largest y) in world units.
    uint32_t x0, y0, x1, y1;
    float originWorldX, originWorldY;
};
MapVisState MapVisGetState();
// Block (x, y) of the window, each < 400.
void MapVisGetBlock(uint32_t x, uint32_t y, float* top, float* bottom);
bool MapVisRayBit(uint32_t visType, uint32_t x, uint32_t y);

// The debug display: a map of the window's ground as the rays see it (a 256 x 256 image of its
// first 256 x 256 blocks in the screen's upper left quarter, what the rays miss darkened) and the
// height boxes of the blocks around the camera (green seen, red hidden, blue the camera's block).
constexpr uint32_t DEBUG_CX = 256;
constexpr uint32_t DEBUG_CY = 256;
struct MapVisLineVertex {
    float x, y, z;
    uint32_t colour;   // ARGB
};
// Once a frame while the display is shown: the image and the boxes of the last update.
void MapVisDebugDraw();
// Frees the display's models (the map's close).
void MapVisDebugRelease();
// What the last draw made: the image (row-major RGB 5:6:5) and the box edges, each edge a
// degenerate triangle (p1, p2, p2).
const uint16_t* MapVisDebugGetImage();
const TArray<MapVisLineVertex>& MapVisDebugGetLines();
