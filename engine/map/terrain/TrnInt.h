// engine/map/terrain/TrnInt.h: the terrain's records, shared by the terrain's own units only.
// Every terrain runs on the thread of the event context that owns its map.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"
#include "base/rtl/BTree.h"
#include "base/rtl/List.h"
#include "base/rtl/Math.h"
#include "base/rtl/Rand.h"
#include "engine/map/MapFile.h"
#include "engine/map/terrain/Trn.h"
#include "engine/map/terrain/TrnCodec.h"
#include "engine/map/terrain/TrnQuery.h"
#include "engine/map/terrain/TrnShadow.h"

constexpr uint32_t TERRAIN_TYPE_CLIENT = 0;
constexpr uint32_t XY_DIST = 96;   // world units between neighbouring vertices
// A block of the ground is one chunk of the map (CHUNK_DIMS world units on a side).
static_assert(CHUNK_DIMS == float(CHUNK_SIZE * XY_DIST));
constexpr uint32_t TRN_BLOCK_CELLS = CHUNK_SIZE * CHUNK_SIZE;
constexpr uint32_t TRN_MAX_DIMS = 4096;

// A per-vertex grid of (dims.x + 1) x (dims.y + 1) cells kept as 32 x 32-cell blocks; the extra
// vertex column and row live in pieces of shared edge blocks that the same addressing reaches.
class CBlockGrid {
public:
    CBlockGrid() = default;
    CBlockGrid(const CBlockGrid&) = delete;
    CBlockGrid& operator=(const CBlockGrid&) = delete;
    ~CBlockGrid() { Destroy(); }

    void Init(TrnDims dims, uint32_t cellBytes);
    void Destroy();
    uint8_t* Cell(uint32_t x, uint32_t y) const {
        return m_blocks[(y / CHUNK_SIZE) * m_blockCols + x / CHUNK_SIZE] +
               ((y % CHUNK_SIZE) * CHUNK_SIZE + x % CHUNK_SIZE) * m_cellBytes;
    }
    // Fills every full block from a block-major array of dims.x x dims.y cells, then repeats the
    // last real column and row in the edge pieces.
    void ReadBlockMajor(const uint8_t* source);
    void RepeatEdges();

    TrnDims m_dims{};
    uint32_t m_blockCols = 0;
    uint32_t m_blockRows = 0;
    uint32_t m_cellBytes = 0;
    uint8_t** m_blocks = nullptr;   // m_blockCols x m_blockRows, row-major
    uint8_t* m_storage = nullptr;   // full blocks, then the edge blocks ("mapiter.h")
};

// Walks a rectangle [x0, x1) x [y0, y1) of a grid run by run.
struct GridCursor {
    const CBlockGrid* grid;
    uint32_t x0, y0, x1, y1;
    uint32_t x, y;
    uint32_t slot;   // block pointer index of the current run
    uint32_t run;    // cells of the current run
    uint8_t* cell;   // current cell
    uint8_t* last;   // last cell of the run

    void Init(const CBlockGrid* grid, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1);
    void Seek(uint32_t x, uint32_t y);
    void Next();
    // Moves past the current run to the first cell of the next one.
    void NextRun();
};
void GridCursorSeek(GridCursor* cursor, uint32_t x, uint32_t y);

struct ShadowRecord {
    uint32_t length;
    const uint8_t* bytes;   // inside m_shadowData
    uint8_t* buffer;        // SHADOW_MASK_BYTES
};

struct ShadowTable {
    TArray<ShadowRecord> records;
    uint32_t blocksX = 0, blocksY = 0;
    TArray<uint8_t> buffers;
    TArray<uint8_t> m_shadowData{256};

    void Init(uint32_t blocksX, uint32_t blocksY);
    void SetEmpty();
    // Reads one {u32 length, bytes, mask} entry per block; false when an entry does not fit
    // before `end`.
    [[nodiscard]] bool Read(const uint8_t** cursor, const uint8_t* end);
    void Write(TArray<uint8_t>* out) const;
    [[nodiscard]] bool DecodeBlock(uint32_t x, uint32_t y, uint8_t* image) const;
};

struct QuarterMap {
    TrnDims dims{};
    TArray<uint8_t> bytes;   // rows of dims.x / 4 bytes
};

struct BlockRange {
    float min, max;
};

struct MapMgr {
    TrnDims dims{};
    CBlockGrid heights;   // f32
    TArray<BlockRange> ranges;
    CBlockGrid tiles;   // u8
    TArray<uint32_t> tileValues;
    TArray<uint8_t> tileBytes;
    CBlockGrid intensity;   // u8
    ShadowTable shadows;
    QuarterMap quarter;

    uint32_t GetTileCount() const { return tileBytes.Count(); }
};

void MapMgrInit(MapMgr* mgr, TrnDims dims);
void MapMgrDestroy(MapMgr* mgr);
void MapMgrSetTileValues(MapMgr* mgr, uint32_t count, const uint32_t* values);
void MapMgrSetTileBytes(MapMgr* mgr, uint32_t count, const uint8_t* bytes);
void MapMgrComputeAllBlockRanges(MapMgr* mgr);
void MapMgrComputeBlockRanges(MapMgr* mgr, uint32_t bx0, uint32_t by0, uint32_t bx1, uint32_t by1);
// The source keeps 32 rows of 8 bytes per block, blocks in block-major order.
[[nodiscard]] bool QuarterMapRead(QuarterMap* map, const uint8_t** cursor, const uint8_t* end);

struct BlockBounds {
    float x0, y0, x1, y1, zmin, zmax;
};

// Cursors over the vertex rectangle [x0, x1) x [y0, y1) of the height (4-byte) and tile-id
// grids, seeked to (x0, y0).
void TrnMapIterateHeights(GridCursor* cursor, const Terrain* terrain, const TrnRect& rect);
void TrnMapIterateTiles(GridCursor* cursor, const Terrain* terrain, const TrnRect& rect);
// The world rectangle of a block and its height range.
BlockBounds MapMgrGetBlockBounds(const Terrain* terrain, uint32_t x, uint32_t y);

struct ChunkCoord {
    uint32_t x, y;
};

// One 32 x 32-cell piece of the terrain while it is in the active rectangle; only what the
// terrain's creation and destruction touch so far.
struct Chunk {
    ChunkCoord coord;
    uint32_t flags;
    TLink recycleLink;
};

struct ChainBlock {
    uint16_t next;
    uint16_t entries[16];
};

struct ChunkMgr {
    TArray<ChainBlock> chainStore{65536};
    uint16_t freeChain = 0;
    TArray<Chunk*> chunks;
    TrnDims m_gridDims{};
    TList<Chunk> recycle{LIST_LINK_OFFSET(Chunk, recycleLink)};
};

void ChunkMgrInit(ChunkMgr* mgr, TrnDims dims);
void ChunkMgrDestroy(ChunkMgr* mgr);

enum : uint32_t {
    TASK_BUILD,
    TASK_PREDECIMATE,
    TASK_DECIMATE,
    TASK_LIGHT,
    TASK_TEXTURE,
    TASK_NONE,
    TASKS = TASK_NONE,
};

struct TaskHead {
    uint32_t stamp;
    TLink link;
};

struct TaskQueue {
    TList<TaskHead> m_queue{LIST_LINK_OFFSET(TaskHead, link)};
    uint32_t count = 0;
    uint32_t m_headStamp = 0;
};

struct TaskMgr {
    TaskQueue queues[TASKS];
    // build, decimate, light, predecimate, texture
    CBlockPool pools[TASKS];
    uint32_t m_stamp = 0;
    uint32_t m_activeTask = TASK_NONE;
    uint32_t m_taskCount = 0;
};

// A chunk edge whose splits must be sent to the neighbour in that direction.
struct StitchEntry {
    uint32_t x, y, direction;
};

struct UpdateMgr {
    uint32_t m_lastStamp = 0xFFFFFFFF;
    TrnRect m_activeRect{};
    uint32_t m_nextStamp = 0;
    uint32_t m_dynamicBudget = 3;
    uint32_t m_budgetLevel = 3;
    Vector3 m_eye{-50000, 50000, 0};
    Vector3 m_target{};
    int32_t m_eyeChunk[2] = {INT32_MIN, INT32_MIN};
    int32_t m_eyeHalfCell[2] = {INT32_MIN, INT32_MIN};
    uint32_t m_flags = 0;
    uint32_t m_progress[3] = {};
    TArray<ChunkCoord> m_installList{32};
    TArray<ChunkCoord> m_modelList{32};
    TArray<StitchEntry> m_stitchList{21};
    TArray<ChunkCoord> m_triangulateList{32};
    uint32_t m_viewRadius = 8;
};

enum : uint32_t {
    UPDATE_FLAG_NEAR = 1,
    UPDATE_FLAG_SUSPENDED = 2,
    UPDATE_FLAG_REEVALUATE = 4,
    UPDATE_FLAG_IDLE = 8,
};

// The texturing state; the texture list keeps the names until the tile textures are loaded.
struct TexMgr {
    uint32_t m_displayMode = 0;
    uint32_t altMaterials = 0;
    uint32_t texQuality = 0;
    float ambient = 0.55f;
    float diffuse = 0.7f;
    uint32_t lightColour = 0;
    float elevation = 0.6981317f;
    Vector3 lightDir{0.76604444f, 0, 0.64278764f};
    TArray<uint16_t> tileColours;
    TArray<char16_t> textureNames;   // each name with its terminating 0
    uint32_t textureCount = 0;
    CRandom random;
    float shinyNScale = 1.0f;
    float shinyHeight = 0;
    TArray<char16_t> shinyTexture;   // the shine texture's name, empty when none
    float shinyScale = 0;
    float shinyStrength = 0;
};

struct Terrain {
    uint32_t type;
    TrnDims dims;
    TrnDims gridDims;
    uint32_t createFlags;
    RectF rect;
    MapMgr mapMgr;
    uint32_t showBorders;
    ChunkMgr chunks;
    TaskMgr tasks;
    TexMgr textures;
    UpdateMgr update;
};

// The texturing setters; each asks the update to refresh the active rectangle.
void TexMgrSetAmbient(Terrain* terrain, float value);
void TexMgrSetDiffuse(Terrain* terrain, float value);
void TexMgrSetElevation(Terrain* terrain, float angle);
void TexMgrSetLightColor(Terrain* terrain, uint16_t color565);
// From 8-bit channels: no channel above 0.15 of full scale, so a white light becomes a dim grey.
void TexMgrSetLightColorBgr(Terrain* terrain, uint8_t blue, uint8_t green, uint8_t red);
void TexMgrSetAltMaterials(Terrain* terrain, uint32_t value);
void TexMgrSetQuality(Terrain* terrain, uint32_t value);
void TexMgrSetShiny(Terrain* terrain, const char16_t* texture, float strength, float scale,
                    float nScale, float height);
void TexMgrSetTextures(Terrain* terrain, uint32_t count, const char16_t* const* names);

// The update manager's region operations as far as settings use them.
void TrnUpdateFlush(Terrain* terrain);
void TrnUpdateInvalidateRect(Terrain* terrain, const TrnRect& rect);
void TrnUpdateRefreshRect(Terrain* terrain, const TrnRect& rect, uint32_t flags);

// One sample's intensity from its height and its four neighbours' (up, left, right, down).
uint8_t TrnIntensityOfSample(const Vector3& light, float h, float up, float left, float right,
                             float down);
