// The chunk grid: chunk records made on first use, linked to their built neighbours, recycled
// when they leave the active rectangle; the edge-split node pool and the queries' scratch stacks.
#include <cstring>

#include "base/rtl/Mem.h"
#include "base/rtl/Space.h"
#include "engine/map/terrain/TrnInt.h"

constexpr uint32_t TRN_PEAK_BLOCK_BYTES = 3 * TRN_SPLIT_BOXES;   // u16 peaks, then error bytes
constexpr uint32_t EDGE_NODES_PER_BLOCK = 32;

namespace {
// Edge-split nodes of every chunk of every terrain. Each chunk's four lists and the
// triangulation's four scratch lists are users; blocks go when only the scratch lists remain.
struct EdgeNodeBlock {
    EdgeNodeBlock* next;
    EdgeNode nodes[EDGE_NODES_PER_BLOCK];
};
struct EdgeNodePool {
    EdgeNodeBlock* blocks = nullptr;
    EdgeNode* freeList = nullptr;
    uint32_t users = DIRECTIONS;
};
EdgeNodePool s_edgePool;
// Shared by all terrains: an index has one holder at a time.
void* s_stack[4];
}   // namespace

// Takes the head of the free list, adding a block of 32 nodes when the list is empty. The returned
// node's next still points into the free list, so the caller must set it before using the node as
// the end of a list.
EdgeNode* EdgeNodeAlloc() {
    EdgeNodePool& pool = s_edgePool;
    if (!pool.freeList) {
        auto* block = static_cast<EdgeNodeBlock*>(MEMALLOC(sizeof(EdgeNodeBlock), 0));
        block->next = pool.blocks;
        pool.blocks = block;
        for (EdgeNode& node : block->nodes) {
            node.next = pool.freeList;
            pool.freeList = &node;
        }
    }
    EdgeNode* node = pool.freeList;
    pool.freeList = node->next;
    return node;
}

// Returns the nodes to the shared pool without freeing memory; blocks go back in EdgePoolTrim. The
// next pointer is saved first because pushing the node onto the free list overwrites it.
void EdgeListFree(EdgeList* list) {
    EdgeNode* node = list->head;
    while (node) {
        EdgeNode* next = node->next;
        node->next = s_edgePool.freeList;
        s_edgePool.freeList = node;
        node = next;
    }
    *list = {};
}

void EdgeListAddUser() {
    ++s_edgePool.users;
}

// The scratch lists' share of the count can't be removed, so the count stays at DIRECTIONS or
// above.
void EdgeListRemoveUser() {
    ASSERT(s_edgePool.users > DIRECTIONS);
    --s_edgePool.users;
}

// Frees the blocks once no chunk object is left, recycled ones included. The scratch lists must
// hold no nodes by then, as their nodes lie in these blocks.
void EdgePoolTrim() {
    EdgeNodePool& pool = s_edgePool;
    if (pool.users != DIRECTIONS)
        return;
    while (EdgeNodeBlock* block = pool.blocks) {
        pool.blocks = block->next;
        MemFree(block);
    }
    // The free list ran through the freed blocks, so it has to be dropped with them.
    pool.freeList = nullptr;
}

uint32_t EdgePoolBlocks() {
    uint32_t count = 0;
    for (EdgeNodeBlock* block = s_edgePool.blocks; block; block = block->next)
        ++count;
    return count;
}

// Must be paired with TrnStackRelease; acquiring an index twice trips the assert instead of losing
// the first block.
void* TrnStackAcquire(uint32_t index) {
    ASSERT_TEXT(index < 4, "index < arrsize(s_stack)");
    ASSERT_TEXT(!s_stack[index], "!s_stack[index]");
    s_stack[index] = SpaceAlloc(TRN_STACK_BYTES, false);
    return s_stack[index];
}

void* TrnStackGet(uint32_t index) {
    ASSERT_TEXT(index < 4, "index < arrsize(s_stack)");
    ASSERT_TEXT(s_stack[index], "s_stack[index]");
    return s_stack[index];
}

void TrnStackRelease(uint32_t index) {
    SpaceFree(TrnStackGet(index));
    s_stack[index] = nullptr;
}

// Brings a new or recycled chunk to the same starting state. It overwrites pointers without
// releasing them, so a recycled chunk must have gone through ChunkClear first.
static void ChunkInitialise(ChunkMgr* mgr, Chunk* chunk) {
    chunk->x = chunk->y = 0;
    chunk->worldX = chunk->worldY = 0;
    chunk->left = chunk->right = chunk->up = chunk->down = nullptr;
    chunk->distance = 0;
    chunk->heightMax = chunk->heightMin = 0;
    chunk->m_indexBuffer = {};
    chunk->h00 = chunk->h10 = chunk->h01 = chunk->h11 = 0;
    // A recycled chunk keeps its block and the old contents; a newly made block starts zeroed.
    if (!chunk->m_peakField) {
        ASSERT_TEXT(!chunk->m_errorField, "!m_errorField");
        chunk->m_peakField = static_cast<uint8_t*>(MEMALLOC(TRN_PEAK_BLOCK_BYTES, MEM_FLAG_ZERO));
        // Points into the peak allocation, past two bytes a box, so it must not be freed by
        // itself.
        chunk->m_errorField = chunk->m_peakField + 2 * TRN_SPLIT_BOXES;
    }
    chunk->newBoxes.Init(&mgr->chainStore);
    chunk->oldBoxes.Init(&mgr->chainStore);
    chunk->boxes = &chunk->newBoxes;
    // Plain assignment also drops CHUNK_FLAG_DESTROYED, which a recycled chunk still carries.
    chunk->flags = CHUNK_FLAG_UNTRIANGULATED | CHUNK_FLAG_HEIGHTS_CHANGED;
    // Not a usable level: buildLevel must be set before the texture steps, which index tables with
    // it.
    chunk->wantedLevel = chunk->buildLevel = 0xFFFFFFFF;
    chunk->triangleCount = 0;
    for (EdgeList& list : chunk->edgeSplits)
        list = {};
    chunk->pendingEdges = chunk->m_splitsToBeSent = 0;
    chunk->geometry = chunk->pendingGeometry = chunk->material = chunk->pendingMaterial =
        chunk->model = chunk->texture = chunk->borderModel = nullptr;
}

// Gives up what the chunk holds but keeps the object and its peak block for reuse. ChunkDelete
// calls it again on recycled chunks, so whatever is released here is also reset.
static void ChunkClear(Chunk* chunk) {
    HHandle* handles[] = {&chunk->geometry,        &chunk->pendingGeometry, &chunk->material,
                          &chunk->pendingMaterial, &chunk->model,           &chunk->borderModel,
                          &chunk->texture};
    for (HHandle* handle : handles) {
        HandleReleaseSafe(*handle);
        *handle = nullptr;
    }
    MemFree(chunk->m_indexBuffer.indices);
    chunk->m_indexBuffer = {};
    chunk->newBoxes.FreeLeaves();
    chunk->oldBoxes.FreeLeaves();
    for (EdgeList& list : chunk->edgeSplits)
        EdgeListFree(&list);
    chunk->FlagSet(CHUNK_FLAG_DESTROYED);
}

// Takes live and recycled chunks alike; a recycled one is unlinked before the delete so that the
// list keeps no pointer to it.
static void ChunkDelete(ChunkMgr* mgr, Chunk* chunk) {
    ChunkClear(chunk);
    ASSERT_TEXT(chunk->m_peakField, "m_peakField");
    MemFree(chunk->m_peakField);
    if (mgr->recycle.IsLinked(chunk))
        mgr->recycle.Unlink(chunk);
    // Undoes the registration made when GetOrCreate allocated the object, one user for each edge
    // list.
    for (uint32_t d = 0; d < DIRECTIONS; ++d)
        EdgeListRemoveUser();
    delete chunk;
}

void ChunkMgrInit(ChunkMgr* mgr, TrnDims dims) {
    mgr->chainStore.Init();
    // The dimensions are in samples: 128 by 64 gives a grid of 4 by 2, so 8 slots.
    mgr->m_gridDims = {dims.x / CHUNK_SIZE, dims.y / CHUNK_SIZE};
    mgr->chunks.SetCount(mgr->m_gridDims.x * mgr->m_gridDims.y);
    for (Chunk*& chunk : mgr->chunks)
        chunk = nullptr;
}

// Chunks go before the chain store, because clearing them returns box leaves that belong to it.
void ChunkMgrDestroy(ChunkMgr* mgr) {
    for (Chunk*& chunk : mgr->chunks) {
        if (chunk)
            ChunkDelete(mgr, chunk);
        chunk = nullptr;
    }
    // ChunkDelete unlinks the chunk, so the head moves on and the loop ends.
    while (Chunk* chunk = mgr->recycle.Head())
        ChunkDelete(mgr, chunk);
    mgr->chunks.SetCount(0);
    mgr->chainStore.blocks.SetCount(0);
    mgr->chainStore.freeHead = 0;
}

// Null means that no chunk exists at this place at present; coordinates must lie inside the grid.
Chunk* ChunkMgr::Get(ChunkCoord coord) const {
    ASSERT_TEXT(coord.x < m_gridDims.x, "coord.x < m_gridDims.x");
    ASSERT_TEXT(coord.y < m_gridDims.y, "coord.y < m_gridDims.y");
    return chunks[coord.y * m_gridDims.x + coord.x];
}

// Prefers a recycled chunk to a new allocation. The result has position zero and no neighbours
// until ChunkSetPlacement and ChunkLinkNeighbours are called.
Chunk* ChunkMgr::GetOrCreate(ChunkCoord coord) {
    if (Chunk* chunk = Get(coord))
        return chunk;
    Chunk* chunk = recycle.Head();
    if (chunk) {
        ASSERT_TEXT(chunk->FlagTest(CHUNK_FLAG_DESTROYED), "chunk->FlagTest(CHUNK_FLAG_DESTROYED)");
        recycle.Unlink(chunk);
    } else {
        chunk = new Chunk();
        // Registered once an object, not once a use: a chunk in the recycle list still counts as
        // four users of the node pool.
        for (uint32_t d = 0; d < DIRECTIONS; ++d)
            EdgeListAddUser();
    }
    ChunkInitialise(this, chunk);
    chunks[coord.y * m_gridDims.x + coord.x] = chunk;
    return chunk;
}

// The chunk is cleared at once but stays allocated for GetOrCreate, so a pointer kept by a caller
// may later refer to a chunk at another place.
void ChunkMgr::Release(ChunkCoord coord) {
    Chunk*& slot = chunks[coord.y * m_gridDims.x + coord.x];
    Chunk* chunk = Get(coord);
    ASSERT_TEXT(chunk, "chunk");
    ChunkClear(chunk);
    recycle.LinkTail(chunk);
    slot = nullptr;
}

void ChunkSetPlacement(Chunk* chunk, ChunkCoord coord, const Terrain* terrain) {
    ASSERT_TEXT(!chunk->FlagTest(CHUNK_FLAG_DESTROYED), "!FlagTest(CHUNK_FLAG_DESTROYED)");
    chunk->x = coord.x;
    chunk->y = coord.y;
    // World x grows with the column, while world y falls with the row, because rows count down
    // from the rectangle's y1 edge: row 2 starts at y1 - 2 * CHUNK_DIMS.
    chunk->worldX = terrain->rect.x0 + CHUNK_DIMS * float(coord.x);
    chunk->worldY = terrain->rect.y1 - CHUNK_DIMS * float(coord.y);
}

void ChunkSetCornerHeights(Chunk* chunk, float h00, float h10, float h01, float h11) {
    chunk->h00 = h00;
    chunk->h10 = h10;
    chunk->h01 = h01;
    chunk->h11 = h11;
}

// The chunk holds its own duplicate, so the caller still owns the handle it passed in. A null
// handle just empties the slot.
static void ChunkKeepHandle(Chunk* chunk, HHandle* slot, HHandle handle) {
    ASSERT_TEXT(!chunk->FlagTest(CHUNK_FLAG_DESTROYED), "!FlagTest(CHUNK_FLAG_DESTROYED)");
    HandleReleaseSafe(*slot);
    *slot = handle ? HandleDuplicate(handle) : nullptr;
}

// Records whether the chunk was detailed when this geometry arrived, so a later change of the
// chunk's own flag does not alter what is known about the geometry.
void ChunkSetPendingGeometry(Chunk* chunk, HHandle geoset) {
    ChunkKeepHandle(chunk, &chunk->pendingGeometry, geoset);
    chunk->FlagClear(CHUNK_FLAG_GEOMETRY_DETAILED);
    if (chunk->FlagTest(CHUNK_FLAG_DETAILED))
        chunk->FlagSet(CHUNK_FLAG_GEOMETRY_DETAILED);
}

void ChunkSetPendingMaterial(Chunk* chunk, HHandle material) {
    ChunkKeepHandle(chunk, &chunk->pendingMaterial, material);
    chunk->FlagClear(CHUNK_FLAG_MATERIAL_DETAILED);
    if (chunk->FlagTest(CHUNK_FLAG_DETAILED))
        chunk->FlagSet(CHUNK_FLAG_MATERIAL_DETAILED);
}

void ChunkSetTexture(Chunk* chunk, HHandle texture) {
    ChunkKeepHandle(chunk, &chunk->texture, texture);
}

// Directions come in opposite pairs, 0 and 1 along x, 2 and 3 along y, so d ^ 1 is the way back;
// ChunkLinkNeighbours depends on that numbering. At the grid's edge it returns false and leaves
// *out untouched.
bool ChunkNeighbourCoord(const ChunkMgr* mgr, ChunkCoord coord, uint32_t direction,
                         ChunkCoord* out) {
    switch (direction) {
        case 0:
            if (!coord.x)
                return false;
            *out = {coord.x - 1, coord.y};
            return true;
        case 1:
            if (coord.x + 1 >= mgr->m_gridDims.x)
                return false;
            *out = {coord.x + 1, coord.y};
            return true;
        case 2:
            if (!coord.y)
                return false;
            *out = {coord.x, coord.y - 1};
            return true;
        case 3:
            if (coord.y + 1 >= mgr->m_gridDims.y)
                return false;
            *out = {coord.x, coord.y + 1};
            return true;
        default:
            ASSERT_NO_CASE(direction);
    }
}

void ChunkLinkNeighbours(Terrain* terrain, ChunkCoord coord) {
    ChunkMgr& mgr = terrain->chunks;
    Chunk* chunk = mgr.Get(coord);
    ASSERT_TEXT(chunk, "chunk");
    for (uint32_t d = 0; d < DIRECTIONS; ++d) {
        ChunkCoord at;
        Chunk* neighbour = ChunkNeighbourCoord(&mgr, coord, d, &at) ? mgr.Get(at) : nullptr;
        // A side whose neighbour is off the grid, absent or unbuilt stays null. A later call for
        // that neighbour can make the link from its side once this chunk is built.
        if (!ChunkIsBuilt(neighbour)) {
            chunk->NeighbourRef(d) = nullptr;
            continue;
        }
        chunk->NeighbourRef(d) = neighbour;
        neighbour->NeighbourRef(d ^ 1) = chunk;
        // Splits on a shared edge concern the chunk across it, so the side that faces them is
        // marked as pending. For d = 0 the neighbour gets bit 1 (value 2), and its own splits on
        // side 1 set bit 0 here.
        if (chunk->edgeSplits[d].count)
            neighbour->pendingEdges |= uint8_t(1 << (d ^ 1));
        if (neighbour->edgeSplits[d ^ 1].count)
            chunk->pendingEdges |= uint8_t(1 << d);
    }
}

// The rectangle is half open: x1 and y1 are not visited and may equal the grid size.
ChunkIter::ChunkIter(ChunkMgr* mgr, const TrnRect& rect) : m_mgr(mgr), m_rect(rect) {
    ASSERT_TEXT(rect.x1 <= mgr->m_gridDims.x && rect.y1 <= mgr->m_gridDims.y,
                "rect.x1 <= m_mgr->m_gridDims.x && rect.y1 <= m_mgr->m_gridDims.y");
    ASSERT_TEXT(rect.x1 >= rect.x0 && rect.y1 >= rect.y0,
                "rect.x1 >= rect.x0 && rect.y1 >= rect.y0");
    m_x = rect.x0;
    m_y = rect.y0;
}

void ChunkIter::Advance() {
    ASSERT_TEXT(m_mgr, "m_mgr");
    // Goes along x first: from (2, 1) to (4, 3) it visits (2, 1), (3, 1), (2, 2), (3, 2), then
    // stands at (2, 3), past the last row.
    if (++m_x >= m_rect.x1) {
        m_x = m_rect.x0;
        ++m_y;
    }
}

Chunk* ChunkIter::Get() const {
    return m_mgr->Get({m_x, m_y});
}
