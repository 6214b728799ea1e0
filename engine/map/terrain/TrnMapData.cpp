// The terrain's map data: blocked per-vertex grids and their cursors, the tile tables, the
// per-block height ranges, the shadow table and the quarter map.
#include <cstring>
#include <limits>

#include "base/rtl/Bytes.h"
#include "base/rtl/Mem.h"
#include "engine/map/terrain/TrnInt.h"

// Lays out the cells in 32 x 32 blocks, plus one extra column and row of vertices. Those edges are
// packed into shared blocks to save a whole block per edge piece. A 64 x 32 map needs 2 full
// blocks, 1 for the column edge and 1 for the row edge, reached through 3 x 2 block pointers. Both
// dimensions are taken to be multiples of CHUNK_SIZE.
void CBlockGrid::Init(TrnDims dims, uint32_t cellBytes) {
    Destroy();
    m_dims = dims;
    m_cellBytes = cellBytes;
    uint32_t rows = dims.y / CHUNK_SIZE, cols = dims.x / CHUNK_SIZE;
    m_blockCols = cols + 1;
    m_blockRows = rows + 1;
    uint32_t columnEdgeBlocks = (rows + CHUNK_SIZE - 1) / CHUNK_SIZE;
    // The extra 1 is the corner piece, which belongs to the row edge.
    uint32_t rowEdgeBlocks = (cols + 1 + CHUNK_SIZE - 1) / CHUNK_SIZE;
    size_t blockBytes = size_t(TRN_BLOCK_CELLS) * cellBytes;
    size_t fullBlocks = size_t(rows) * cols;
    m_storage = static_cast<uint8_t*>(
        MemAlloc((fullBlocks + columnEdgeBlocks + rowEdgeBlocks) * blockBytes, 2, "mapiter.h", 0));
    m_blocks = static_cast<uint8_t**>(MEMALLOC(sizeof(uint8_t*) * m_blockCols * m_blockRows, 2));
    uint8_t* columnEdge = m_storage + fullBlocks * blockBytes;
    uint8_t* rowEdge = columnEdge + columnEdgeBlocks * blockBytes;
    for (uint32_t r = 0; r < rows; ++r) {
        for (uint32_t c = 0; c < cols; ++c)
            m_blocks[r * m_blockCols + c] = m_storage + (size_t(r) * cols + c) * blockBytes;
        // Column piece r starts r cells into its shared block, so its cells lie 32 apart.
        m_blocks[r * m_blockCols + cols] =
            columnEdge + (r / CHUNK_SIZE) * blockBytes + (r % CHUNK_SIZE) * cellBytes;
    }
    // Row piece c takes row c % 32 of its shared block, so its cells are adjacent and cell
    // addressing works as in a full block.
    for (uint32_t c = 0; c <= cols; ++c)
        m_blocks[rows * m_blockCols + c] =
            rowEdge + (c / CHUNK_SIZE) * blockBytes + (c % CHUNK_SIZE) * CHUNK_SIZE * cellBytes;
}

void CBlockGrid::Destroy() {
    MemFree(m_storage);
    MemFree(m_blocks);
    // Cleared pointers let Destroy be repeated, or Init follow it, without freeing the same memory
    // twice.
    m_storage = nullptr;
    m_blocks = nullptr;
}

// The source holds full blocks without edge cells, left to right and then down. Its length is not
// checked here, so the caller must provide rows * cols whole blocks.
void CBlockGrid::ReadBlockMajor(const uint8_t* source) {
    size_t blockBytes = size_t(TRN_BLOCK_CELLS) * m_cellBytes;
    for (uint32_t r = 0; r + 1 < m_blockRows; ++r)
        for (uint32_t c = 0; c + 1 < m_blockCols; ++c, source += blockBytes)
            memcpy(m_blocks[r * m_blockCols + c], source, blockBytes);
    RepeatEdges();
}

// Copies the last real column and row into the extra vertices. The column goes first: the second
// loop runs to x = dims.x and builds the corner from the column cell just written.
void CBlockGrid::RepeatEdges() {
    for (uint32_t y = 0; y < m_dims.y; ++y)
        memcpy(Cell(m_dims.x, y), Cell(m_dims.x - 1, y), m_cellBytes);
    for (uint32_t x = 0; x <= m_dims.x; ++x)
        memcpy(Cell(x, m_dims.y), Cell(x, m_dims.y - 1), m_cellBytes);
}

// The rectangle excludes its right and bottom ends. The cursor keeps a pointer to the grid, which
// must outlive it and not be initialised again meanwhile.
void GridCursor::Init(const CBlockGrid* owner, uint32_t left, uint32_t top, uint32_t right,
                      uint32_t bottom) {
    grid = owner;
    x0 = left;
    y0 = top;
    x1 = right;
    y1 = bottom;
    Seek(left, top);
}

void GridCursor::Seek(uint32_t newX, uint32_t newY) {
    slot = newX / CHUNK_SIZE + (newY / CHUNK_SIZE) * grid->m_blockCols;
    // Stepping past the last block row returns to the origin instead of reading outside the block
    // table.
    if (slot >= grid->m_blockCols * grid->m_blockRows) {
        newX = newY = 0;
        slot = 0;
    }
    x = newX;
    y = newY;
    // A run is the stretch of adjacent cells up to the block's or the rectangle's right end. From
    // x = 30 with x1 = 63 the first run has 2 cells and the next 31. The test x1 > x keeps the
    // unsigned difference from wrapping.
    uint32_t blockLeft = CHUNK_SIZE - x % CHUNK_SIZE;
    run = x1 > x && x1 - x < blockLeft ? x1 - x : blockLeft;
    cell =
        grid->m_blocks[slot] + ((y % CHUNK_SIZE) * CHUNK_SIZE + x % CHUNK_SIZE) * grid->m_cellBytes;
    last = cell + (run - 1) * grid->m_cellBytes;
}

// Within a run just the cell pointer moves; x and y keep the run's start and are not the current
// position.
void GridCursor::Next() {
    if (cell < last)
        cell += grid->m_cellBytes;
    else
        NextRun();
}

// Goes on to the next block, or back to x0 one row down. It does not test y1, so the caller has to
// count the cells or rows itself.
void GridCursor::NextRun() {
    if (x + run < x1)
        Seek(x + run, y);
    else
        Seek(x0, y + 1);
}

void GridCursorSeek(GridCursor* cursor, uint32_t x, uint32_t y) {
    cursor->Seek(x, y);
}

void ByteGridCursorSeek(GridCursor* cursor, uint32_t x, uint32_t y) {
    ASSERT_TEXT(cursor->grid->m_cellBytes == 1, "grid->m_cellBytes == 1");
    cursor->Seek(x, y);
}

// The masks live in one array and each record points at its own slice, so `buffers` must not be
// resized afterwards. Records have no encoded image until SetEmpty or Read gives them one.
void ShadowTable::Init(uint32_t countX, uint32_t countY) {
    blocksX = countX;
    blocksY = countY;
    uint32_t count = countX * countY;
    records.SetCount(count);
    buffers.SetCount(count * SHADOW_MASK_BYTES);
    memset(buffers.Ptr(), 0, buffers.Bytes());
    for (uint32_t i = 0; i < count; ++i)
        records[i] = {0, nullptr, buffers.Ptr() + i * SHADOW_MASK_BYTES};
    m_shadowData.SetCount(0);
}

// Encodes one blank image and lets every record share its bytes, while the masks are cleared. The
// pointers are taken after the data is cut to its final length.
void ShadowTable::SetEmpty() {
    uint8_t image[SHADOW_IMAGE_BYTES] = {};
    m_shadowData.SetCount(SHADOW_IMAGE_BYTES);
    uint32_t count = 0;
    bool result = ShadowEncode(image, SHADOW_IMAGE_BITS, SHADOW_IMAGE_STRIDE, SHADOW_IMAGE_BITS,
                               m_shadowData.Count(), m_shadowData.Ptr(), &count);
    ASSERT_TEXT(result, "result");
    ASSERT_TEXT(count <= m_shadowData.Count(), "count <= this->m_count");
    m_shadowData.SetCount(count);
    memset(buffers.Ptr(), 0, buffers.Bytes());
    for (ShadowRecord& record : records) {
        record.length = count;
        record.bytes = m_shadowData.Ptr();
    }
}

// Reads, per record, a little-endian length, that many encoded bytes and a fixed-size mask. On
// failure *cursor stays put, but records read before the bad entry have already been replaced, so
// the table should not be used as if unchanged.
bool ShadowTable::Read(const uint8_t** cursor, const uint8_t* end) {
    const uint8_t* at = *cursor;
    size_t available = size_t(end - at);
    if (available < size_t(4) * records.Count())
        return false;   // not even the lengths fit: no entries to read
    // The masks are still counted in here, so this is an upper bound for the encoded bytes.
    size_t maxBytes = available - size_t(4) * records.Count();
    m_shadowData.SetCount(0);
    // Reserved whole: the appends never move the bytes, so each record points into them at once.
    m_shadowData.Reserve(uint32_t(maxBytes));
    for (uint32_t i = 0; i < records.Count(); ++i) {
        if (end - at < 4)
            return false;
        uint32_t length = BytesGetLe32(at);
        at += 4;
        // A length from the data is checked against what is left for it and the mask after it.
        if (size_t(end - at) < size_t(length) + SHADOW_MASK_BYTES)
            return false;
        // Taken before the append, this is where the record's bytes will start.
        records[i].bytes = m_shadowData.Ptr() + m_shadowData.Count();
        m_shadowData.Append(at, length);
        at += length;
        ASSERT_TEXT(m_shadowData.Count() <= maxBytes, "m_shadowData.Count() <= maxBytes");
        records[i].length = length;
        memcpy(records[i].buffer, at, SHADOW_MASK_BYTES);
        at += SHADOW_MASK_BYTES;
    }
    *cursor = at;
    return true;
}

// Writes the same layout that Read takes, in record order. After SetEmpty the shared image is
// written out once per record.
void ShadowTable::Write(TArray<uint8_t>* out) const {
    for (const ShadowRecord& record : records) {
        BytesPutLe32(out->Grow(4), record.length);
        out->Append(record.bytes, record.length);
        out->Append(record.buffer, SHADOW_MASK_BYTES);
    }
}

// Expands one block's image into the caller's buffer, which must hold SHADOW_IMAGE_BITS rows of
// SHADOW_IMAGE_STRIDE bytes. The result tells whether it decoded; TexMgrShadowStep clears the
// image when it did not.
bool ShadowTable::DecodeBlock(uint32_t x, uint32_t y, uint8_t* image) const {
    ASSERT(x < blocksX && y < blocksY);
    const ShadowRecord& record = records[y * blocksX + x];
    return ShadowDecode(record.length, record.bytes, image, SHADOW_IMAGE_BITS, SHADOW_IMAGE_STRIDE,
                        SHADOW_IMAGE_BITS);
}

// Sizes the storage for a map but computes no height ranges; these have to follow once the heights
// are loaded.
void MapMgrInit(MapMgr* mgr, TrnDims dims) {
    mgr->dims = dims;
    mgr->heights.Init(dims, sizeof(float));
    mgr->ranges.SetCount((dims.x / CHUNK_SIZE) * (dims.y / CHUNK_SIZE));
    mgr->tiles.Init(dims, 1);
    mgr->tileValues.SetCount(0);
    mgr->tileBytes.SetCount(0);
    mgr->intensity.Init(dims, 1);
    mgr->shadows.Init(dims.x / CHUNK_SIZE, dims.y / CHUNK_SIZE);
    mgr->quarter.dims = dims;
    // One byte serves four cells across, so a 64-cell row takes 16 bytes.
    mgr->quarter.bytes.SetCount(dims.x / 4 * dims.y);
    memset(mgr->quarter.bytes.Ptr(), 0, mgr->quarter.bytes.Bytes());
}

void MapMgrDestroy(MapMgr* mgr) {
    mgr->heights.Destroy();
    mgr->tiles.Destroy();
    mgr->intensity.Destroy();
}

void MapMgrSetTileValues(MapMgr* mgr, uint32_t count, const uint32_t* values) {
    mgr->tileValues.SetCount(0);
    mgr->tileValues.Append(values, count);
}

void MapMgrSetTileBytes(MapMgr* mgr, uint32_t count, const uint8_t* bytes) {
    mgr->tileBytes.SetCount(0);
    mgr->tileBytes.Append(bytes, count);
}

// Block ends are exclusive. A block's range takes in 33 x 33 vertices, including the first column
// and row of the next blocks, because its last cells reach them. A changed height on such a border
// therefore needs the blocks on both sides recomputed, and the map's repeated edges must be filled
// beforehand.
void MapMgrComputeBlockRanges(MapMgr* mgr, uint32_t bx0, uint32_t by0, uint32_t bx1, uint32_t by1) {
    uint32_t perRow = mgr->dims.x / CHUNK_SIZE;
    for (uint32_t by = by0; by < by1; ++by)
        for (uint32_t bx = bx0; bx < bx1; ++bx) {
            // Starting from reversed infinities makes the first height set both ends.
            BlockRange range{std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity()};
            GridCursor cursor;
            cursor.Init(&mgr->heights, bx * CHUNK_SIZE, by * CHUNK_SIZE, bx * CHUNK_SIZE + 33,
                        by * CHUNK_SIZE + 33);
            for (uint32_t i = 0; i < 33 * 33; ++i, cursor.Next()) {
                float h;
                memcpy(&h, cursor.cell, sizeof(h));
                range.min = h < range.min ? h : range.min;
                range.max = h > range.max ? h : range.max;
            }
            mgr->ranges[by * perRow + bx] = range;
        }
}

void MapMgrComputeAllBlockRanges(MapMgr* mgr) {
    // Subtracting 1 leaves out the edge pieces, which are not blocks of their own.
    MapMgrComputeBlockRanges(mgr, 0, 0, mgr->heights.m_blockCols - 1, mgr->heights.m_blockRows - 1);
}

// Turns chunk-ordered data into whole map rows. On a 64-cell wide map, row 2 of chunk 1 lands at
// byte 2 * 16 + 8 = 40. Short input returns false with map and cursor unchanged.
bool QuarterMapRead(QuarterMap* map, const uint8_t** cursor, const uint8_t* end) {
    uint32_t rowBytes = map->dims.x / 4;
    size_t bytes = size_t(rowBytes) * map->dims.y;
    if (size_t(end - *cursor) < bytes)
        return false;
    const uint8_t* source = *cursor;
    constexpr uint32_t TILE_ROW = CHUNK_SIZE / 4;
    for (uint32_t by = 0; by < map->dims.y / CHUNK_SIZE; ++by)
        for (uint32_t bx = 0; bx < map->dims.x / CHUNK_SIZE; ++bx)
            for (uint32_t row = 0; row < CHUNK_SIZE; ++row, source += TILE_ROW)
                memcpy(map->bytes.Ptr() + size_t(by * CHUNK_SIZE + row) * rowBytes + bx * TILE_ROW,
                       source, TILE_ROW);
    *cursor += bytes;
    return true;
}

// The ends may reach one past the map size because the grids hold the extra vertex column and row,
// and the ends are exclusive.
static void TrnMapAssertRect(const Terrain* terrain, const TrnRect& rect) {
    ASSERT_TEXT(terrain, "terrain");
    ASSERT_TEXT(rect.x1 <= terrain->dims.x + 1, "rect.x1 <= terrain->dims.x + 1");
    ASSERT_TEXT(rect.y1 <= terrain->dims.y + 1, "rect.y1 <= terrain->dims.y + 1");
    ASSERT_TEXT(rect.x0 <= rect.x1, "rect.x0 <= rect.x1");
    ASSERT_TEXT(rect.y0 <= rect.y1, "rect.y0 <= rect.y1");
}

void TrnMapIterateHeights(GridCursor* cursor, const Terrain* terrain, const TrnRect& rect) {
    TrnMapAssertRect(terrain, rect);
    cursor->Init(&terrain->mapMgr.heights, rect.x0, rect.y0, rect.x1, rect.y1);
}

void TrnMapIterateTiles(GridCursor* cursor, const Terrain* terrain, const TrnRect& rect) {
    TrnMapAssertRect(terrain, rect);
    cursor->Init(&terrain->mapMgr.tiles, rect.x0, rect.y0, rect.x1, rect.y1);
}

// Gives the chunk's world box as left, bottom, right, top and its height range. Rows run down from
// rect.y1, so row 1 has its top at y1 - CHUNK_DIMS. The heights are as fresh as the last range
// computation.
BlockBounds MapMgrGetBlockBounds(const Terrain* terrain, uint32_t x, uint32_t y) {
    ASSERT(x < terrain->gridDims.x && y < terrain->gridDims.y);
    const BlockRange& range = terrain->mapMgr.ranges[y * terrain->gridDims.x + x];
    float left = terrain->rect.x0 + float(CHUNK_DIMS * x);
    float top = terrain->rect.y1 - float(CHUNK_DIMS * y);
    return {left, top - float(CHUNK_DIMS), left + float(CHUNK_DIMS), top, range.min, range.max};
}
