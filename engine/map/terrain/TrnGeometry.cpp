// Box states (split boxes and their leaf lists) and a chunk's geometry: the vertex template of a
// normal chunk, the detailed vertices, and the box errors and peaks the detail selection reads.
#include <cmath>
#include <cstring>

#include "base/rtl/Mem.h"
#include "engine/map/terrain/TrnInt.h"

// Box states record which boxes of a chunk's quadtree are split and list the resulting leaves,
// keeping long lists in chains of blocks drawn from a shared ChainStore. Splitting changes only
// the bitmap, leaf count and checksum; GatherLeaves must run afterwards to bring the list up to
// date. The second half turns terrain heights into vertices, either one shared 33 x 33 grid or
// four separate corners per cell. It also fills the per-box error and peak fields of a chunk,
// which must already exist.
void ChainStore::Init() {
    // Block 0 is never handed out, which lets a head or link of 0 mean the end of a chain.
    blocks.SetCount(1);
    blocks[0] = {};
    freeHead = 0;
}

// Rounds up to whole blocks, taking freed ones before growing the array. Each block is put in
// front of the previous one, so the last one taken is the head. Zero entries give head 0, and the
// entries themselves are not cleared.
uint16_t ChainStore::Alloc(uint32_t entries) {
    uint16_t head = 0;
    for (uint32_t n = (entries + CHAIN_ENTRIES - 1) / CHAIN_ENTRIES; n; --n) {
        uint16_t index = freeHead;
        if (index) {
            freeHead = blocks[index].next;
        } else {
            ASSERT_TEXT(blocks.Count() < (1u << 16) - 1, "m_chunkBuffer.Count() < (1 << 16) - 1");
            index = uint16_t(blocks.Count());
            blocks.Grow(1);
        }
        blocks[index].next = head;
        head = index;
    }
    return head;
}

void ChainStore::Free(uint16_t head) {
    while (head) {
        // The link is read first because the next line reuses it for the free list.
        uint16_t next = blocks[head].next;
        blocks[head].next = freeHead;
        freeHead = head;
        head = next;
    }
}

void BoxState::Init(ChainStore* store) {
    // A repeated Init keeps the bitmap, so the pointer must be null or valid beforehand.
    if (!m_bitmap)
        m_bitmap =
            static_cast<uint8_t*>(MemAlloc(BOX_BITMAP_BYTES, MEM_FLAG_ZERO, __FILE__, __LINE__));
    m_store = store;
    // Cleared before Reset, which would otherwise return blocks of an earlier list to the new
    // store.
    m_listCount = m_placed = 0;
    m_firstBlock = m_fillBlock = 0;
    Reset();
}

void BoxState::Reset() {
    FreeLeaves();
    memset(m_bitmap, 0, BOX_MAP_BYTES);
    // Box 0 has a byte of its own and is the only leaf at the start.
    m_bitmap[0] = 0xFF;
    m_leafCount = 1;
    m_checksum = 0;
}

void BoxState::Destroy() {
    FreeLeaves();
    MemFree(m_bitmap);
    m_bitmap = nullptr;
}

void BoxState::FreeLeaves() {
    if (m_firstBlock)
        m_store->Free(m_firstBlock);
    m_firstBlock = m_fillBlock = 0;
    m_listCount = m_placed = 0;
}

bool BoxState::IsPresent(uint32_t box) const {
    if (!box)
        return m_bitmap[0] != 0;
    // Boxes from 1 on are packed eight to a byte: box 10 is bit 1 of byte 2.
    return m_bitmap[1 + (box - 1) / 8] >> ((box - 1) & 7) & 1;
}

void BoxState::Split(uint32_t box) {
    ASSERT_TEXT(box < TRN_SPLIT_BOXES, "index < (MathRaise4(CHUNK_SIZE_LOG2) - 1) / 3");
    ASSERT_TEXT(IsPresent(box), "m_boxMap[offset] & mask");
    // The children 4 * box + 1 to 4 * box + 4 share one half byte. For box 2 these are boxes 9 to
    // 12, the low half of byte 2.
    m_bitmap[1 + box / 2] |= uint8_t(0xF << (box & 1) * 4);
    // Four leaves replace one. This holds only if the box was not split before, which is not
    // checked here.
    m_leafCount += 3;
    // The running leaf count makes the sum depend on the order of splits. After box 0, splitting 1
    // then 2 adds 6 and 8 to the low half, while 2 then 1 adds 5 and 11.
    m_checksum += (m_leafCount ^ box) | box << 16;
}

void BoxState::SetFullySplit() {
    memset(m_bitmap, 0xFF, BOX_BITMAP_BYTES);
    m_leafCount = CHUNK_SIZE * CHUNK_SIZE;
    m_checksum = 0xFFFFFFFF;
}

uint32_t BoxState::PresentAncestor(uint32_t box) const {
    // Parents are found by (box - 1) / 4, so box 10 leads to 2 and then 0. Box 0 ends the walk
    // without a test.
    while (box && !IsPresent(box))
        box = (box - 1) / 4;
    return box;
}

// Moves the leaf list without copying it, and leaves the bitmap, leaf count and checksum alone.
// Both states need the same store because the chain is held as block indices into it.
void BoxState::TakeBack(BoxState* rhs) {
    ASSERT_TEXT(rhs != this, "rhs != this");
    ASSERT_TEXT(rhs->m_store == m_store, "rhs->m_allocator == m_allocator");
    FreeLeaves();
    memcpy(m_first, rhs->m_first, sizeof(m_first));
    m_firstBlock = rhs->m_firstBlock;
    m_fillBlock = rhs->m_fillBlock;
    m_listCount = rhs->m_listCount;
    m_placed = rhs->m_placed;
    // Without this both states would own the chain and it would be freed twice.
    rhs->m_firstBlock = rhs->m_fillBlock = 0;
    rhs->m_listCount = rhs->m_placed = 0;
}

// The split state is copied, but the leaf list is moved: rhs keeps its bitmap and ends with an
// empty list.
void BoxState::Copy(BoxState* rhs) {
    ASSERT_TEXT(rhs != this, "rhs != this");
    m_leafCount = rhs->m_leafCount;
    m_checksum = rhs->m_checksum;
    memcpy(m_bitmap, rhs->m_bitmap, BOX_BITMAP_BYTES);
    TakeBack(rhs);
}

// Walks the tree depth first from box 0 and rebuilds the list from the bitmap, with siblings in
// the order given by boxFirstChild and boxNext. The first four leaves are stored in the state
// itself and the rest in a chain.
void BoxState::GatherLeaves() {
    FreeLeaves();
    uint16_t leaves[CHUNK_SIZE * CHUNK_SIZE];
    // Each split takes one entry off and puts four on, so the stack grows by at most three per
    // level: 16 entries for the five levels of a 32-cell chunk.
    uint16_t stack[4 * CHUNK_SIZE_LOG2 + 1];
    uint32_t count = 0, top = 0;
    stack[top++] = 0;
    while (top) {
        uint32_t box = stack[--top];
        if (IsSplit(box)) {
            uint32_t c[4];
            c[0] = 4 * box + 1 + g_trn.boxFirstChild[box];
            for (uint32_t i = 1; i < 4; ++i)
                c[i] = g_trn.boxNext[c[i - 1]];
            // Pushed in reverse so that the first child is taken off next.
            for (uint32_t i = 4; i--;)
                stack[top++] = uint16_t(c[i]);
        } else {
            leaves[count++] = uint16_t(box);
        }
    }
    for (uint32_t i = 0; i < count && i < 4; ++i)
        m_first[i] = leaves[i];
    if (count > 4) {
        m_firstBlock = m_store->Alloc(count - 4);
        uint16_t block = m_firstBlock;
        for (uint32_t i = 4; i < count; ++i) {
            // Moves to the next block when one is full; the first leaf of the chain, i = 4, must
            // stay in the head block.
            if (i > 4 && (i - 4) % CHAIN_ENTRIES == 0)
                block = m_store->blocks[block].next;
            m_store->blocks[block].entries[(i - 4) % CHAIN_ENTRIES] = leaves[i];
        }
        m_fillBlock = block;
    }
    m_listCount = m_placed = uint16_t(count);
}

// The result is a vertex index, not a height. Entries are two bytes each in a byte array, and
// memcpy reads them whatever their alignment.
uint16_t Chunk::Peak(uint32_t box) const {
    uint16_t peak;
    memcpy(&peak, m_peakField + 2 * box, sizeof(peak));
    return peak;
}

Vector3 TrnNegate(const Vector3& v) {
    return {-v.x, -v.y, -v.z};
}

// Twice the slope along x and y with z = -2, so the vector points downwards and is not of unit
// length. Row numbers grow as world y falls, hence up minus down. Samples run from 0 to dims
// inclusive, and past an edge the sample's own height is used.
Vector3 TrnSampleNormal(const Terrain* terrain, uint32_t x, uint32_t y) {
    float h = TrnMapGetHeight(terrain, x, y);
    TrnDims dims = terrain->dims;
    float right = x + 1 > dims.x ? h : TrnMapGetHeight(terrain, x + 1, y);
    float left = x == 0 ? h : TrnMapGetHeight(terrain, x - 1, y);
    float up = y == 0 ? h : TrnMapGetHeight(terrain, x, y - 1);
    float down = y + 1 > dims.y ? h : TrnMapGetHeight(terrain, x, y + 1);
    return {(right - left) / float(XY_DIST), (up - down) / float(XY_DIST), -2.0f};
}

namespace {
constexpr uint32_t N = CHUNK_SIZE + 1;

// A chunk's 33 x 33 heights, row by row.
struct ChunkHeights {
    float h[N * N];

    // The last row and column are the first ones of the neighbouring chunks, so adjoining chunks
    // share their border heights.
    ChunkHeights(const Terrain* terrain, ChunkCoord coord) {
        for (uint32_t r = 0; r < N; ++r)
            for (uint32_t c = 0; c < N; ++c)
                h[r * N + c] =
                    TrnMapGetHeight(terrain, coord.x * CHUNK_SIZE + c, coord.y * CHUNK_SIZE + r);
    }
    float At(uint32_t x, uint32_t y) const { return h[y * N + x]; }
};

Chunk* TrnChunkAt(Terrain* terrain, ChunkCoord coord) {
    Chunk* chunk = terrain->chunks.Get(coord);
    ASSERT_TEXT(chunk, "chunk");
    return chunk;
}

float TrnChunkWorldX(const Terrain* terrain, uint32_t x) {
    return terrain->rect.x0 + CHUNK_DIMS * float(x);
}

float TrnChunkWorldY(const Terrain* terrain, uint32_t y) {
    return terrain->rect.y1 - CHUNK_DIMS * float(y);
}
}   // namespace

void BuildVertexTemplate(Terrain* terrain, ChunkCoord coord) {
    TrnVertexTemplate& tpl = terrain->update.m_vertexTemplate;
    // The template holds one chunk at a time. Another call for the same chunk changes nothing, so
    // new heights show only after tpl.x or tpl.y has been made to differ.
    if (tpl.x == int32_t(coord.x) && tpl.y == int32_t(coord.y))
        return;
    float worldX = TrnChunkWorldX(terrain, coord.x), worldY = TrnChunkWorldY(terrain, coord.y);
    float t[N];
    // Texture coordinates stay 1/2048 inside both edges: t[0] is 1/2048, t[16] is 0.5 and t[32] is
    // 2047/2048.
    for (uint32_t i = 0; i < N; ++i)
        t[i] = 1.0f / 2048 + (float(i) / 32) * (2047.0f / 2048 - 1.0f / 2048);
    for (uint32_t r = 0; r < N; ++r)
        for (uint32_t c = 0; c < N; ++c) {
            uint32_t sx = coord.x * CHUNK_SIZE + c, sy = coord.y * CHUNK_SIZE + r;
            TrnVertex& v = tpl.vertices[g_trn.vertexOfGrid[r * N + c]];
            v.position = {worldX + float(XY_DIST * c), worldY - float(XY_DIST * r),
                          TrnMapGetHeight(terrain, sx, sy)};
            v.normal = TrnSampleNormal(terrain, sx, sy);
            v.u = t[c];
            v.v = t[r];
        }
    tpl.x = int32_t(coord.x);
    tpl.y = int32_t(coord.y);
}

// Each of the 1024 cells gets four vertices of its own, 4096 in all, because layer codes are set
// per cell. The previous array is freed first, so pointers into it do not survive the call.
void BuildDetailedVertices(Terrain* terrain, ChunkCoord coord) {
    UpdateMgr& update = terrain->update;
    MemFree(update.m_detailedVertices);
    auto* out = static_cast<TrnDetailedVertex*>(MemAlloc(
        TRN_DETAILED_VERTICES * sizeof(TrnDetailedVertex), MEM_FLAG_ZERO, __FILE__, __LINE__));
    update.m_detailedVertices = out;
    ChunkHeights heights(terrain, coord);
    Vector3 normals[N * N];
    for (uint32_t r = 0; r < N; ++r)
        for (uint32_t c = 0; c < N; ++c)
            normals[r * N + c] =
                TrnSampleNormal(terrain, coord.x * CHUNK_SIZE + c, coord.y * CHUNK_SIZE + r);
    float worldX = TrnChunkWorldX(terrain, coord.x), worldY = TrnChunkWorldY(terrain, coord.y);
    // Must precede the cell loop, which reads a corner code for each cell.
    TexMgrComputeCornerOrder(terrain, coord);
    TrnSeedChunkRandom(terrain, coord);
    TrnDetailedVertex* quad = out;
    float v0 = 0;
    // The step of 1/32 is exact in binary, so adding it repeatedly gathers no rounding error.
    for (uint32_t r = 0; r < CHUNK_SIZE; ++r, v0 += 0.03125f) {
        float u0 = 0;
        for (uint32_t c = 0; c < CHUNK_SIZE; ++c, u0 += 0.03125f) {
            float X = worldX + float(XY_DIST * c), Y = worldY - float(XY_DIST * r);
            for (uint32_t k = 0; k < 4; ++k) {
                // Corners run left to right, then top to bottom: bit 0 of k is the column and bit
                // 1 the row.
                uint32_t dc = k & 1, dr = k >> 1;
                TrnDetailedVertex& v = *out++;
                v.position = {X + float(XY_DIST * dc), Y - float(XY_DIST * dr),
                              heights.At(c + dc, r + dr)};
                v.normal = normals[(r + dr) * N + c + dc];
                v.uv[3][0] = u0 + 0.03125f * float(dc);
                v.uv[3][1] = v0 + 0.03125f * float(dr);
            }
            uint32_t sx = coord.x * CHUNK_SIZE + c, sy = coord.y * CHUNK_SIZE + r, ids[4];
            TrnTileCorners(terrain, sx, sy, ids);
            uint32_t variant = TrnTileVariant(terrain, sx, sy);
            // By now out has moved past the cell's four vertices, while quad still points at the
            // first of them.
            TileLayerCodes(terrain, ids, terrain->textures.cornerCodes[r * CHUNK_SIZE + c], variant,
                           quad);
            quad += 4;
        }
    }
}

namespace {
struct TrnPlane {
    Vector3 n;
    float d;

    // The points must not lie on one line, or the length is zero. Distance is signed, but its user
    // squares it, so the winding does not matter.
    TrnPlane(const Vector3& a, const Vector3& b, const Vector3& c) {
        Vector3 u{b.x - a.x, b.y - a.y, b.z - a.z}, v{c.x - a.x, c.y - a.y, c.z - a.z};
        n = {u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
        float length = sqrtf(n.x * n.x + n.y * n.y + n.z * n.z);
        n = {n.x / length, n.y / length, n.z / length};
        d = -(n.x * a.x + n.y * a.y + n.z * a.z);
    }
    float Distance(const Vector3& p) const { return n.x * p.x + n.y * p.y + n.z * p.z + d; }
};
}   // namespace

// Measures how far the terrain departs from a box drawn as just two triangles, split along the
// diagonal from top right to bottom left. Positions are relative to the box's top-left corner,
// with y falling by row.
void ComputeBoxErrors(Terrain* terrain, ChunkCoord coord) {
    Chunk* chunk = TrnChunkAt(terrain, coord);
    ChunkHeights heights(terrain, coord);
    for (uint32_t b = 0; b < TRN_SPLIT_BOXES; ++b) {
        uint32_t s = g_trn.boxSize[b];
        TrnCell p = g_trn.boxPos[b];
        float S = float(XY_DIST * s);
        Vector3 A{0, 0, heights.At(p.x, p.y)}, B{S, 0, heights.At(p.x + s, p.y)},
            C{0, -S, heights.At(p.x, p.y + s)}, D{S, -S, heights.At(p.x + s, p.y + s)};
        TrnPlane p0(A, B, C), p1(C, B, D);
        float sum = 0;
        for (uint32_t j = 0; j <= s; ++j)
            for (uint32_t i = 0; i <= s; ++i) {
                Vector3 point{float(XY_DIST * i), -float(XY_DIST * j),
                              heights.At(p.x + i, p.y + j)};
                // Samples with i + j > s lie beyond the diagonal; those on it are measured against
                // the first triangle.
                float distance = (i + j > s ? p1 : p0).Distance(point);
                sum += distance * distance;
            }
        float root = sum, recip = float((s + 1) * (s + 1));
        MathFastSqrt(&root);
        MathFastRecip(&recip);
        // Four times the root of the summed squares, over the sample count. A box of 2 cells has 9
        // samples, so a sum of 81 gives about 4 * 9 / 9 = 4. Large errors are capped at 255 to fit
        // the byte.
        float error = 4 * root * recip;
        chunk->m_errorField[b] = error >= 255 ? 255 : uint8_t(MathRoundToUnsigned(error));
    }
}

// Stores for each split box the vertex of its lowest sample, and for the chunk its height range.
// The smallest boxes are searched directly, and larger ones choose among their four children.
void ComputeBoxPeaks(Terrain* terrain, ChunkCoord coord) {
    Chunk* chunk = TrnChunkAt(terrain, coord);
    ChunkHeights heights(terrain, coord);
    float top = heights.h[0], bottom = heights.h[0];
    for (float h : heights.h) {
        top = h > top ? h : top;
        bottom = h < bottom ? h : bottom;
    }
    chunk->heightMax = top;
    chunk->heightMin = bottom;
    auto store = [&](uint32_t box, uint16_t peak) {
        memcpy(chunk->m_peakField + 2 * box, &peak, sizeof(peak));
    };
    auto heightOf = [&](uint16_t vertex) {
        TrnCell p = g_trn.vertexPos[vertex];
        return heights.At(p.x, p.y);
    };
    // The last 256 split boxes are 2 x 2 cells, so each looks at 3 x 3 samples. On equal heights
    // the first one in row order stays.
    for (uint32_t b = TRN_SPLIT_BOXES - 256; b < TRN_SPLIT_BOXES; ++b) {
        TrnCell p = g_trn.boxPos[b];
        uint32_t bestX = p.x, bestY = p.y;
        for (uint32_t j = 0; j <= 2; ++j)
            for (uint32_t i = 0; i <= 2; ++i)
                if (heights.At(p.x + i, p.y + j) < heights.At(bestX, bestY))
                    bestX = p.x + i, bestY = p.y + j;
        store(b, g_trn.vertexOfGrid[bestY * N + bestX]);
    }
    // Must count down: children have higher numbers than their parent, so their entries are
    // complete when the parent reads them. Box 84 reads 337 to 340, and box 0 comes last.
    for (uint32_t b = TRN_SPLIT_BOXES - 256; b--;) {
        uint16_t best = chunk->Peak(4 * b + 1);
        for (uint32_t k = 2; k <= 4; ++k) {
            uint16_t peak = chunk->Peak(4 * b + k);
            if (heightOf(peak) < heightOf(best))
                best = peak;
        }
        store(b, best);
    }
}
