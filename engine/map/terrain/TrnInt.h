// engine/map/terrain/TrnInt.h: the terrain's records, shared by the terrain's own units only.
// Every terrain runs on the thread of the event context that owns its map.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"
#include "base/rtl/BTree.h"
#include "base/rtl/Handle.h"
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
// The same seek over a grid of 1-byte cells (tile ids, intensities).
void ByteGridCursorSeek(GridCursor* cursor, uint32_t x, uint32_t y);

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

constexpr uint32_t CHUNK_SIZE_LOG2 = 5;
constexpr uint32_t DIRECTIONS = 4;   // 0 left, 1 right, 2 up (smaller y), 3 down; opposite d ^ 1
constexpr uint32_t TRN_BOXES = 1365;
constexpr uint32_t TRN_SPLIT_BOXES = 341;   // boxes of size 2 and more
constexpr uint32_t TRN_TRIANGLES = 4094;
constexpr uint32_t TRN_SPLIT_TRIANGLES = 2046;   // triangles with children
constexpr uint32_t TRN_CHUNK_VERTICES = (CHUNK_SIZE + 1) * (CHUNK_SIZE + 1);
constexpr uint32_t TRN_DETAILED_VERTICES = 4 * CHUNK_SIZE * CHUNK_SIZE;
constexpr uint32_t BOX_MAP_BYTES = 172;
constexpr uint32_t BOX_BITMAP_BYTES = BOX_MAP_BYTES + 4096 / 8;
constexpr uint32_t CHAIN_ENTRIES = 16;

enum : uint32_t {
    EDGE_VERTICAL = 0x10,
    EDGE_HORIZONTAL = 0x20,
    EDGE_LEFT = 0x11,
    EDGE_RIGHT = 0x12,
    EDGE_TOP = 0x24,
    EDGE_BOTTOM = 0x28,
};

struct TrnCell {
    uint32_t x, y;
};

struct TrnTriPair {
    uint16_t first, second;
};

// The box quadtree and the right-triangle tree shared by every chunk; built once at start-up and
// read-only afterwards. Sides index left, right, top, bottom.
struct TrnTables {
    uint8_t boxSize[TRN_BOXES];
    TrnCell boxPos[TRN_BOXES];
    uint8_t boxOnEdge[DIRECTIONS][TRN_BOXES];
    uint8_t boxEdgeMask[TRN_BOXES];
    uint16_t boxAcross[DIRECTIONS][TRN_BOXES];
    uint16_t boxBitOffset[TRN_BOXES];
    uint16_t boxNext[TRN_BOXES];
    uint8_t boxFirstChild[TRN_SPLIT_BOXES];
    TrnTriPair pathTable[TRN_BOXES];
    uint16_t triVerts[TRN_TRIANGLES][3];
    TrnCell vertexPos[TRN_CHUNK_VERTICES];
    uint16_t vertexOfGrid[TRN_CHUNK_VERTICES];
    uint16_t triBase[TRN_TRIANGLES];
    uint8_t triOnSide[TRN_TRIANGLES];
    uint8_t triOrient[TRN_TRIANGLES];
    uint8_t triSpan[TRN_TRIANGLES];
    TrnCell triCorner[TRN_TRIANGLES];
};
extern TrnTables g_trn;

// The side of box b (its position among its siblings, box 0 counting as the last) on which a
// split of its triangle t lands: edgeCode[childPos][t & 1].
extern const uint8_t g_trnEdgeCode[4][2];
inline uint32_t TrnChildPos(uint32_t box) {
    return box ? (box - 1) & 3 : 3;
}
// The side index (0 left .. 3 bottom) of an edge code.
uint32_t TrnEdgeSide(uint32_t edge);

struct ChainBlock {
    uint16_t next;
    uint16_t entries[CHAIN_ENTRIES];
};

// Blocks of 16 leaf-box entries shared by the box states of one terrain; index 0 means none.
struct ChainStore {
    TArray<ChainBlock> blocks{65536};
    uint16_t freeHead = 0;

    void Init();
    // ceil(entries / 16) blocks linked from the last taken (the head) back to the first.
    uint16_t Alloc(uint32_t entries);
    void Free(uint16_t head);
};

// Which boxes of a chunk are split, with the leaf boxes in drawing order (consecutive leaves share
// a side). The bitmap holds the box map (byte 0 the root, then bit b - 1 for box b) and the
// 4096-bit triangle area in which every leaf box keeps its triangle tree's bits.
class BoxState {
public:
    BoxState() = default;
    BoxState(const BoxState&) = delete;
    BoxState& operator=(const BoxState&) = delete;
    ~BoxState() { Destroy(); }

    void Init(ChainStore* store);
    void Reset();
    void Destroy();
    // Returns the leaf list's blocks to the chain store.
    void FreeLeaves();

    bool IsPresent(uint32_t box) const;
    bool IsSplit(uint32_t box) const {
        return box < TRN_SPLIT_BOXES && ((m_bitmap[1 + box / 2] >> (box & 1) * 4) & 0xF) == 0xF;
    }
    void Split(uint32_t box);
    void SetFullySplit();
    uint32_t PresentAncestor(uint32_t box) const;
    void Copy(BoxState* rhs);
    void TakeBack(BoxState* rhs);
    void GatherLeaves();

    uint32_t LeafCount() const { return m_leafCount; }
    uint32_t Checksum() const { return m_checksum; }
    uint32_t ListCount() const { return m_listCount; }
    // The leaves in list order; index must be below ListCount().
    template <typename F>
    void ForEachLeaf(F&& f) const {
        for (uint32_t i = 0; i < m_listCount && i < 4; ++i)
            f(uint32_t(m_first[i]));
        uint32_t left = m_listCount > 4 ? m_listCount - 4 : 0;
        for (uint16_t block = m_firstBlock; left; block = m_store->blocks[block].next) {
            const ChainBlock& b = m_store->blocks[block];
            for (uint32_t i = 0; i < CHAIN_ENTRIES && left; ++i, --left)
                f(uint32_t(b.entries[i]));
        }
    }
    uint8_t* TriArea() const { return m_bitmap + BOX_MAP_BYTES; }
    const uint8_t* Bitmap() const { return m_bitmap; }
    ChainStore* Store() const { return m_store; }

private:
    uint32_t m_leafCount = 1;
    ChainStore* m_store = nullptr;
    uint16_t m_first[4] = {};
    uint16_t m_firstBlock = 0;
    uint16_t m_fillBlock = 0;
    uint16_t m_listCount = 0;
    uint16_t m_placed = 0;
    uint8_t* m_bitmap = nullptr;
    uint32_t m_checksum = 0;
};

// The triangle tree of one leaf box inside a box state's triangle area.
struct TriMap {
    uint8_t* area;
    uint32_t offset;

    bool Test(uint32_t t) const { return area[(offset + t) >> 3] >> ((offset + t) & 7) & 1; }
    void Set(uint32_t t) { area[(offset + t) >> 3] |= uint8_t(1 << ((offset + t) & 7)); }
    bool IsTriSplit(uint32_t t) const { return Test(2 * t + 2) && Test(2 * t + 3); }
};

struct EdgeNode {
    uint32_t box;
    EdgeNode* next;
};

struct EdgeList {
    uint32_t count;
    EdgeNode* head;
};

enum : uint32_t {
    CHUNK_FLAG_DETAIL_PENDING = 0x1,
    CHUNK_FLAG_AWAITING_TRIANGULATION = 0x2,
    CHUNK_FLAG_AWAITING_MODELING = 0x4,
    CHUNK_FLAG_AWAITING_INSTALL = 0x8,
    CHUNK_FLAG_BUILT = 0x10,
    CHUNK_FLAG_BUILDING = 0x20,
    CHUNK_FLAG_LIGHTING = 0x40,
    CHUNK_FLAG_TEXTURING = 0x80,
    CHUNK_FLAG_DESTROYED = 0x100,
    CHUNK_FLAG_HEIGHTS_CHANGED = 0x200,
    CHUNK_FLAG_MODEL_DETAILED = 0x400,
    CHUNK_FLAG_UNTRIANGULATED = 0x800,
    CHUNK_FLAG_NEW_GEOMETRY = 0x1000,
    CHUNK_FLAG_DETAILED = 0x2000,
    CHUNK_FLAG_FULL_SPLIT = 0x4000,
    CHUNK_FLAG_GEOMETRY_DETAILED = 0x8000,
    CHUNK_FLAG_MATERIAL_DETAILED = 0x10000,
    CHUNK_FLAG_BUILD_QUEUED = 0x20000,
    CHUNK_FLAG_LIGHT_QUEUED = 0x40000,
    CHUNK_FLAG_PREDECIMATE_QUEUED = 0x80000,
    CHUNK_FLAG_TEXTURE_QUEUED = 0x100000,
};

struct ChunkIndexBuffer {
    uint32_t count;
    uint32_t vertexRange;
    uint16_t* indices;
};

// One 32 x 32-cell piece of the terrain while it lies in the active rectangle.
struct Chunk {
    uint32_t x, y;
    float worldX, worldY;
    Chunk* left;
    Chunk* right;
    Chunk* up;
    Chunk* down;
    float distance;
    float h00, h10, h01, h11;
    uint8_t* m_errorField;   // TRN_SPLIT_BOXES bytes inside m_peakField's block
    ChunkIndexBuffer m_indexBuffer;
    uint8_t* m_peakField;   // TRN_SPLIT_BOXES u16 peaks, then the error bytes
    float heightMax, heightMin;
    BoxState newBoxes;
    BoxState oldBoxes;
    BoxState* boxes;
    uint32_t flags;
    uint32_t wantedLevel;
    uint32_t buildLevel;
    uint32_t triangleCount;
    EdgeList edgeSplits[DIRECTIONS];
    uint8_t pendingEdges;
    uint8_t m_splitsToBeSent;
    HHandle geometry, pendingGeometry, material, pendingMaterial, model, texture, borderModel;
    TLink recycleLink;

    bool FlagTest(uint32_t flag) const { return (flags & flag) != 0; }
    void FlagSet(uint32_t flag) { flags |= flag; }
    void FlagClear(uint32_t flag) { flags &= ~flag; }
    Chunk* Neighbour(uint32_t direction) const { return (&left)[direction]; }
    Chunk*& NeighbourRef(uint32_t direction) { return (&left)[direction]; }
    uint16_t Peak(uint32_t box) const;
};

inline bool ChunkIsBuilt(const Chunk* chunk) {
    return chunk && chunk->FlagTest(CHUNK_FLAG_BUILT);
}

struct ChunkMgr {
    ChainStore chainStore;
    TArray<Chunk*> chunks;
    TrnDims m_gridDims{};
    TList<Chunk> recycle{LIST_LINK_OFFSET(Chunk, recycleLink)};

    Chunk* Get(ChunkCoord coord) const;
    Chunk* GetOrCreate(ChunkCoord coord);
    void Release(ChunkCoord coord);
};

void ChunkMgrInit(ChunkMgr* mgr, TrnDims dims);
void ChunkMgrDestroy(ChunkMgr* mgr);
void ChunkSetPlacement(Chunk* chunk, ChunkCoord coord, const Terrain* terrain);
void ChunkSetCornerHeights(Chunk* chunk, float h00, float h10, float h01, float h11);
void ChunkSetPendingGeometry(Chunk* chunk, HHandle geoset);
void ChunkSetPendingMaterial(Chunk* chunk, HHandle material);
void ChunkSetTexture(Chunk* chunk, HHandle texture);
void ChunkLinkNeighbours(Terrain* terrain, ChunkCoord coord);
// The neighbouring coordinate in a direction, false at the grid's border.
bool ChunkNeighbourCoord(const ChunkMgr* mgr, ChunkCoord coord, uint32_t direction,
                         ChunkCoord* out);

// Visits every slot of a chunk rectangle row by row, empty slots included.
class ChunkIter {
public:
    ChunkIter(ChunkMgr* mgr, const TrnRect& rect);
    bool Done() const { return m_y >= m_rect.y1 || m_rect.x0 >= m_rect.x1; }
    void Advance();
    ChunkCoord Coord() const { return {m_x, m_y}; }
    Chunk* Get() const;

private:
    ChunkMgr* m_mgr;
    TrnRect m_rect;
    uint32_t m_x, m_y;
};

// The edge-split node pool shared by every chunk of every terrain.
EdgeNode* EdgeNodeAlloc();
void EdgeListFree(EdgeList* list);   // nodes back to the free list; the list's user stays
void EdgeListAddUser();
void EdgeListRemoveUser();
// Frees the pool's blocks when no chunk uses it any more; the count of blocks held.
void EdgePoolTrim();
uint32_t EdgePoolBlocks();

// Four scratch buffers of 16376 bytes lent to the terrain queries.
constexpr uint32_t TRN_STACK_BYTES = 16376;
void* TrnStackAcquire(uint32_t index);
void* TrnStackGet(uint32_t index);
void TrnStackRelease(uint32_t index);

// Chunk geometry.
struct TrnVertex {
    Vector3 position;
    Vector3 normal;
    float u, v;
};
struct TrnDetailedVertex {
    Vector3 position;
    Vector3 normal;
    float uv[4][2];   // three atlas sets, then the light map
};
static_assert(sizeof(TrnVertex) == 32 && sizeof(TrnDetailedVertex) == 56);
struct TrnVertexTemplate {
    int32_t x = -1, y = -1;   // the chunk it holds
    TrnVertex vertices[TRN_CHUNK_VERTICES];
};
void BuildVertexTemplate(Terrain* terrain, ChunkCoord coord);
void BuildDetailedVertices(Terrain* terrain, ChunkCoord coord);
void ComputeBoxErrors(Terrain* terrain, ChunkCoord coord);
void ComputeBoxPeaks(Terrain* terrain, ChunkCoord coord);
Vector3 TrnNegate(const Vector3& v);
// The unnormalised vertex normal at a sample of the terrain.
Vector3 TrnSampleNormal(const Terrain* terrain, uint32_t x, uint32_t y);

enum : uint32_t {
    TASK_BUILD,
    TASK_PREDECIMATE,
    TASK_DECIMATE,
    TASK_LIGHT,
    TASK_TEXTURE,
    TASK_NONE,
    TASKS = TASK_NONE,
};

// Every task record begins with the stamp it was queued under and its queue link.
struct TaskHead {
    uint32_t stamp;
    TLink link;
};
struct ChunkTask : TaskHead {
    uint32_t x, y;
};
struct BuildTask : ChunkTask {
    uint32_t phase;
};
using PredecimateTask = ChunkTask;
struct DecimateTask : TaskHead {
    uint32_t phase;
};
using LightTask = ChunkTask;
struct TextureTask : ChunkTask {
    uint32_t phase;
    uint32_t step;
};

struct TaskQueue {
    TList<TaskHead> m_queue{LIST_LINK_OFFSET(TaskHead, link)};
    uint32_t count = 0;
    uint32_t m_headStamp = 0;
};

// One queue per kind; one stamp is worked kind by kind, oldest stamp first.
struct TaskMgr {
    TaskQueue queues[TASKS];
    CBlockPool pools[TASKS];   // by kind
    uint32_t m_stamp = 0;
    uint32_t m_activeTask = TASK_NONE;
    uint32_t m_taskCount = 0;

    TaskMgr() = default;
    TaskMgr(const TaskMgr&) = delete;
    TaskMgr& operator=(const TaskMgr&) = delete;
    ~TaskMgr();

    void AddChunkTask(uint32_t taskType, uint32_t stamp, ChunkCoord coord);
    void AddDecimateTask(uint32_t taskType, uint32_t stamp);
    uint32_t CurrentStamp();
    void PopHead(uint32_t taskType);
    void RemoveChunkTasks(uint32_t taskType, ChunkCoord coord);
    TaskHead* Head(uint32_t taskType) const { return queues[taskType].m_queue.Head(); }

private:
    void Append(uint32_t taskType, TaskHead* task, uint32_t stamp);
    void Recycle(uint32_t taskType, TaskHead* task);
    void ChooseNext();
    void Advance();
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
    TrnVertexTemplate m_vertexTemplate;
    TrnDetailedVertex* m_detailedVertices = nullptr;
    uint32_t m_viewRadius = 8;
};

enum : uint32_t {
    UPDATE_FLAG_NEAR = 1,
    UPDATE_FLAG_SUSPENDED = 2,
    UPDATE_FLAG_REEVALUATE = 4,
    UPDATE_FLAG_IDLE = 8,
};

constexpr uint32_t MAP_TILE_MAX_COUNT = 63;

// One loaded tile texture, owned by the list's name table.
class TerrainTexture {
public:
    // Loads from the file (null: none), rewriting it with its bloated form when it is writable;
    // a file that cannot be had becomes the opaque white substitute, with a log line.
    TerrainTexture(const char16_t* name, HHandle file, bool writable);
    // The built-in "SolidWhite".
    TerrainTexture();
    TerrainTexture(const TerrainTexture&) = delete;
    TerrainTexture& operator=(const TerrainTexture&) = delete;
    virtual ~TerrainTexture();

    TArray<char16_t> name;
    uint8_t** loRes = nullptr;   // 128 x 128 DXT3 mask atlas, 4 levels, cell-major blocks
    uint8_t** hiRes = nullptr;   // 256 x 256 DXT3, 9 levels, until the atlas takes it
    float atlasU = 0, atlasV = 0;
    uint16_t colour = 0;   // average, RGB 5:6:5
};

struct TileAtlas {
    HHandle texture = nullptr;
    TrnDims tileDims{};
    uint32_t advX = 0, advY = 0;
    float advU = 0, advV = 0;
    float cellU = 0, cellV = 0;
    float texelU = 0, texelV = 0;
    float quadU = 0, quadV = 0;
    float offU[4] = {}, offV[4] = {};
    float blankU = 0, blankV = 0;
};

constexpr uint32_t PROGRAM_UNCHECKED = 1, PROGRAM_USABLE = 2;
constexpr uint32_t PROGRAM_DETAILED = 0, PROGRAM_DETAILED_PASSES = 1, PROGRAM_LORES = 2;

// The texturing state.
struct TexMgr {
    uint32_t m_displayMode = 0;
    uint32_t altMaterials = 0;
    HHandle m_overlayTexture = nullptr;
    HHandle clearTexture = nullptr;
    uint32_t texQuality = 0;
    float ambient = 0.55f;
    float diffuse = 0.7f;
    uint32_t lightColour = 0;
    float elevation = 0.6981317f;
    Vector3 lightDir{0.76604444f, 0, 0.64278764f};
    TArray<uint16_t> tileColours;
    TileAtlas atlas;
    TArray<TerrainTexture*> slots{64};
    TArray<TerrainTexture*> nameTable{8};
    CRandom random;
    int32_t cornerX = -1, cornerY = -1;
    uint8_t cornerCodes[CHUNK_SIZE * CHUNK_SIZE] = {};
    uint8_t shadowImage[SHADOW_IMAGE_BYTES] = {};
    uint8_t* lightBuffer = nullptr;
    uint8_t** m_lightMap = nullptr;
    uint8_t** m_loResBuffer = nullptr;
    // Per program material (detailed, detailed by passes, composed): PROGRAM_UNCHECKED until
    // the device first judged it, then PROGRAM_USABLE or 0 (refused: never built again).
    uint32_t programValid[3] = {PROGRAM_UNCHECKED, PROGRAM_UNCHECKED, PROGRAM_UNCHECKED};
    float shinyNScale = 1.0f;
    float shinyHeight = 0;
    HHandle shinyTexture = nullptr;   // loaded, or the solid stand-in of the first shining chunk
    TArray<char16_t> shinyName;       // the shine texture's file name, empty when none
    float shinyScale = 0;
    float shinyStrength = 0;
    FTrnNearestCube cubeSource = nullptr;
    void* cubeContext = nullptr;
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

// The scheduler's entry points for the terrain's own units: a pass of 5000 thousand units when
// tasks are queued; passes of `units` thousand until the chunk is triangulated (the queries);
// the region operations (refresh flags: 1 rebuilds detailed chunks, 2 recomputes light).
void TrnUpdateFlush(Terrain* terrain);
void TrnUpdateFinishChunk(Terrain* terrain, Chunk* chunk, uint32_t units);
void TrnUpdateInvalidateRect(Terrain* terrain, const TrnRect& rect);
void TrnUpdateRefreshRect(Terrain* terrain, const TrnRect& rect, uint32_t flags);
void TrnUpdateRefreshStamped(Terrain* terrain, const TrnRect& rect, uint32_t flags);
// Flushes and frees what the update holds; the terrain's destruction calls it first.
void TrnUpdateDestroy(Terrain* terrain);
extern uint32_t g_trnRadiusFactor;
// Takes `cost` from a pass's units; false (nothing taken) when fewer remain.
inline bool TrnPay(int64_t* units, uint32_t cost) {
    if (*units < int64_t(cost))
        return false;
    *units -= cost;
    return true;
}
// The per-layer argument of the colour layers (by the texture quality).
uint32_t TrnTextureFlags();

// Texture list, atlas and tile files.
void TileAtlasReset(TileAtlas* atlas, uint32_t count);
void TileAtlasAdvance(TileAtlas* atlas);
void TileAtlasAdd(TileAtlas* atlas, TerrainTexture* texture);
TerrainTexture* TexMgrFindTexture(const TexMgr* tex, const char16_t* name);
void TexMgrDestroyTextures(TexMgr* tex);
void TexMgrAbort(TexMgr* tex);
// The light constants from the terrain's own ambient, diffuse and sun, white light.
void TexMgrSetDefaultLightConstants(Terrain* terrain);
uint16_t TrnTileAverageColour(const uint8_t* block);
// The parts of a bloated tile file (its trailer checked by the caller) into the texture; false,
// leaving the texture as it was, when a part is missing or not of its shape.
bool TerrainTextureReadBloated(TerrainTexture* texture, uint32_t bytes, const uint8_t* data);
// Turns each quadrant of a square DXT3 level by 180 degrees within itself, block-wise.
void TrnRotateDxt3Quadrants(const uint8_t* source, uint8_t* dest, uint32_t blocksPerSide);

// Blending: corner orders, layer codes, random variants.
uint8_t TrnCornerOrderCode(const uint32_t types[4]);
void TexMgrComputeCornerOrder(Terrain* terrain, ChunkCoord coord);
// Layer codes (texture slot | shape << 16, or the base's variant; 0xFFFF0000 empty) of one
// tile; the count used.
uint32_t TrnChooseLayers(const uint32_t ids[4], const uint32_t types[4], uint32_t code,
                         uint32_t variant, bool detailed, uint32_t layers[3]);
void TileLayerCodes(Terrain* terrain, const uint32_t ids[4], uint32_t code, uint32_t variant,
                    TrnDetailedVertex* quad);
void TrnTileCorners(const Terrain* terrain, uint32_t x, uint32_t y, uint32_t ids[4]);
uint32_t TrnTileVariant(Terrain* terrain, uint32_t x, uint32_t y);
void TrnSeedChunkRandom(Terrain* terrain, ChunkCoord coord);

// Light maps: one cell's texels at a level, and a buffer of light texels encoded as DXT5 with its
// full chain (the buffer is overwritten by the smaller levels).
void TrnLightCell(uint8_t* out, uint32_t pitch, uint32_t level, const uint8_t corners[4],
                  const uint8_t* shadowImage, uint32_t c, uint32_t r);
uint8_t** TrnEncodeLightMap(uint8_t* buffer, uint32_t side, uint16_t colour565);

// The texture task's phases, each taking its cost from the pass's units; false when short.
bool TexMgrCornerStep(Terrain* terrain, TextureTask* task, int64_t* units);
bool TexMgrShadowStep(Terrain* terrain, TextureTask* task, int64_t* units);
bool TexMgrLightStep(Terrain* terrain, TextureTask* task, int64_t* units);
bool TexMgrBlendLoStep(Terrain* terrain, TextureTask* task, int64_t* units);
bool TexMgrBlendLoMips(Terrain* terrain, TextureTask* task, int64_t* units);
bool TexMgrBuildMaterialDetailed(Terrain* terrain, TextureTask* task, int64_t* units);
bool TexMgrBuildMaterial(Terrain* terrain, TextureTask* task, int64_t* units);

// One sample's intensity from its height and its four neighbours' (up, left, right, down).
uint8_t TrnIntensityOfSample(const Vector3& light, float h, float up, float left, float right,
                             float down);

// Level of detail: the process-wide reciprocal of the LOD scale.
extern float g_trnLodScaleRecip;
// 1 asks for a rebuild (the geometry kind changes), 2 for new textures, 0 for nothing.
uint32_t ChunkDetailLevel(Chunk* chunk, const Terrain* terrain, const Vector3& eye);
float TrnLodMetric(const Vector3& point, const Vector3& eye);
void ChunkSelectBoxes(Chunk* chunk, const Vector3& eye, TArray<ChunkCoord>* triangulateList);

// Triangulation of a chunk's new box state against its neighbours, and its index list.
void ChunkTriangulate(Chunk* chunk, TrnDims grid, TArray<ChunkCoord>* triangulateList,
                      TArray<StitchEntry>* stitchList);
void ChunkQueueNeighbourStitches(Chunk* chunk, TArray<StitchEntry>* stitchList);
void ChunkSendEdgeSplits(Chunk* chunk, TrnDims grid, Chunk* neighbour, uint32_t direction,
                         TArray<StitchEntry>* stitchList);
void ChunkBuildIndexList(Chunk* chunk);
// Gives back the triangulation's scratch lists and lets the node pool free its blocks.
void TrnTriangulateRelease();
