// The spatial partition: cells over a world rectangle, tags linking objects into the cells.
#include "engine/services/Partition.h"

#include <algorithm>
#include <new>

#include "base/rtl/Assert.h"

// Bytes run x0, y0, x1, y1 from the lowest up, so {1, 2, 3, 4} packs to 0x04030201. A non-empty
// range has x1 of at least 1 and so never packs to 0, which leaves 0 free to mean "outside". Every
// coordinate must be below 256.
static uint32_t PartitionPack(const PartitionRange& r) {
    if (r.x0 >= r.x1 || r.y0 >= r.y1)
        return 0;
    return r.x0 | r.y0 << 8 | r.x1 << 16 | r.y1 << 24;
}

// The stored 0 unpacks to an empty range, which contains no cell.
static PartitionRange PartitionUnpack(uint32_t packed) {
    return {packed & 0xFF, packed >> 8 & 0xFF, packed >> 16 & 0xFF, packed >> 24};
}

static bool PartitionContains(const PartitionRange& r, uint32_t x, uint32_t y) {
    return x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1;
}

// Objects still in the grid must be alive here: Clear() unlinks the tags from the entries inside
// them before the cells go.
Partition::~Partition() {
    if (m_created)
        Clear();
    delete[] m_cells;
}

// The offset has to be set before the first insertion and stay the same while objects are in the
// grid.
PartitionEntry& Partition::EntryOf(void* object) const {
    return *reinterpret_cast<PartitionEntry*>(static_cast<uint8_t*>(object) + m_entryOffset);
}

// The asserts allow a power of two from 2 to 32 tiles for a cell's side. Creating again first
// takes every object out of the old grid.
void Partition::Create(const RectF& bounds, uint32_t chunkTilesXy) {
    ASSERT_TEXT(chunkTilesXy && !(chunkTilesXy & (chunkTilesXy - 1)), "MathIsPow2(chunkTilesXy)");
    ASSERT(chunkTilesXy >= MAP_VIS_TILES_PER_BIT_XY);
    ASSERT_TEXT(chunkTilesXy < (1u << (MAP_VIS_TILES_PER_BIT_XY_LOG2 + MAP_VIS_MIP_LEVELS)),
                "chunkTilesXy < (1 << (MAP_VIS_TILES_PER_BIT_XY_LOG2 + MAP_VIS_MIP_LEVELS))");
    float size = float(chunkTilesXy) * PARTITION_TILE_SIZE;
    // Clear() walks the old cells by the old m_dims, so it must run before either changes.
    if (m_created)
        Clear();
    m_created = 1;
    m_bounds = bounds;
    m_inverseCellSize = 1.0f / size;
    // The count is rounded, so the bounds should span whole cells: with 16 tiles a cell is 16 * 96
    // = 1536 units, and a width of 12288 gives 8 columns.
    m_dims[0] = MathRoundToUnsigned(m_inverseCellSize * (bounds.x1 - bounds.x0));
    m_dims[1] = MathRoundToUnsigned(m_inverseCellSize * (bounds.y1 - bounds.y0));
    m_cellRange = {0, 0, m_dims[0], m_dims[1]};
    // Tags hold x and y in a byte each, and a packed range holds its exclusive ends in a byte too.
    ASSERT_TEXT(m_dims[0] < 256, "m_dims.x < 256");
    ASSERT_TEXT(m_dims[1] < 256, "m_dims.y < 256");
    delete[] m_cells;
    m_cells = new IPartition::Cell[size_t(m_dims[0]) * m_dims[1]];
    float y1 = bounds.y1;
    // Row 0 is the one at the largest y, so y1 steps down while x0 steps up.
    for (uint32_t y = 0; y < m_dims[1]; ++y, y1 -= size) {
        float x0 = bounds.x0;
        for (uint32_t x = 0; x < m_dims[0]; ++x, x0 += size)
            m_cells[x + m_dims[0] * y].rect = {x0, y1 - size, x0 + size, y1};
    }
}

// With bounds 0 to 3072 both ways and cells of 1536, a rectangle of x 1000 to 2000 and y 100 to
// 1000 covers columns 0 and 1 (floor 0.65, ceiling 1.30) and row 1 (floor 1.35, ceiling 1.93). The
// y ends swap because rows count down from the top. A rectangle without area gives an empty range.
PartitionRange Partition::GetCellRange(const RectF& rect) const {
    float x0 = std::max(rect.x0, m_bounds.x0), y0 = std::max(rect.y0, m_bounds.y0);
    float x1 = std::min(rect.x1, m_bounds.x1), y1 = std::min(rect.y1, m_bounds.y1);
    if (x1 <= x0 || y1 <= y0)
        return {};
    float s = m_inverseCellSize;
    return {MathFloorToUnsigned((x0 - m_bounds.x0) * s),
            MathFloorToUnsigned((m_bounds.y1 - y1) * s), MathCeilToUnsigned((x1 - m_bounds.x0) * s),
            MathCeilToUnsigned((m_bounds.y1 - y0) * s)};
}

// Relies on entry.range still holding the old range: cells in both ranges keep the tag they have,
// so an object never gets two tags in one cell.
void Partition::AddTags(void* object, const PartitionRange& range) {
    PartitionEntry& entry = EntryOf(object);
    PartitionRange old = PartitionUnpack(entry.range);
    bool hadRange = entry.range != 0;
    for (uint32_t y = range.y0; y < range.y1; ++y) {
        for (uint32_t x = range.x0; x < range.x1; ++x) {
            if (hadRange && PartitionContains(old, x, y))
                continue;
            auto* tag = new (m_tagPool.Alloc(sizeof(IPartition::Tag), "IPartition::Tag"))
                IPartition::Tag{object, uint8_t(x), uint8_t(y), {}, {}};
            ASSERT_TEXT(entry.tags.LinkOffset() != LINK_OFFSET_UNINIT,
                        "m_linkOffset != LINK_OFFSET_UNINIT");
            entry.tags.LinkTail(tag);
            m_cells[x + m_dims[0] * y].tags.LinkTail(tag);
        }
    }
}

// Tags whose cell lies outside `keep` go back to the pool.
void Partition::RemoveTags(void* object, const PartitionRange& keep) {
    PartitionEntry& entry = EntryOf(object);
    IPartition::Tag* tag = entry.tags.Head();
    while (tag) {
        // Read before the tag may be freed below.
        IPartition::Tag* next = entry.tags.Next(tag);
        if (!PartitionContains(keep, tag->x, tag->y)) {
            tag->objectLink.Unlink();
            tag->cellLink.Unlink();
            tag->~Tag();
            m_tagPool.Free(tag, sizeof(IPartition::Tag));
        }
        tag = next;
    }
    // A move to cells that share none with the old ones also passes here and resets the owner
    // words; a move that overlaps keeps them.
    if (!entry.tags.Head()) {
        entry.range = 0;
        entry.owner[0] = entry.owner[1] = ~0u;
    }
}

// Drops the tags outside the new range, adds those missing, and stores the range last because
// AddTags() compares against the old one.
uint32_t Partition::Insert(void* object, const RectF& rect) {
    ASSERT(m_created);
    PartitionRange range = GetCellRange(rect);
    uint32_t packed = PartitionPack(range);
    if (!packed) {
        Remove(object);
        return 0;
    }
    PartitionEntry& entry = EntryOf(object);
    // Movement within the same cells leaves the lists untouched.
    if (packed == entry.range)
        return packed;
    RemoveTags(object, range);
    AddTags(object, range);
    entry.range = packed;
    return packed;
}

// Uses the square around the circle, so a corner cell the circle misses may be included. A radius
// of 0 has no area and removes the object.
uint32_t Partition::InsertRadius(void* object, const float point[2], float radius) {
    return Insert(object,
                  {point[0] - radius, point[1] - radius, point[0] + radius, point[1] + radius});
}

// The empty range keeps no cell, so every tag goes. An object that is not in the grid is accepted.
void Partition::Remove(void* object) {
    ASSERT(m_created);
    RemoveTags(object, {});
    PartitionEntry& entry = EntryOf(object);
    entry.range = 0;
    entry.owner[0] = entry.owner[1] = ~0u;
}

void Partition::Clear() {
    for (uint32_t cell = 0; cell < m_dims[0] * m_dims[1]; ++cell) {
        // Remove() frees all of the object's tags, this head among them, so the head is read anew
        // each time.
        while (IPartition::Tag* tag = m_cells[cell].tags.Head())
            Remove(tag->object);
    }
}

// The range may reach past the grid. Each call replaces the previous result, whose cell pointers
// last until the next Create().
void Partition::CollectCells(const PartitionRange& range) {
    ASSERT(m_created);
    uint32_t x0 = std::max(range.x0, m_cellRange.x0), y0 = std::max(range.y0, m_cellRange.y0);
    uint32_t x1 = std::min(range.x1, m_cellRange.x1), y1 = std::min(range.y1, m_cellRange.y1);
    m_result.SetCount(0);
    if (x0 >= x1 || y0 >= y1)
        return;
    for (uint32_t y = y0; y < y1; ++y) {
        for (uint32_t x = x0; x < x1; ++x) {
            IPartition::Cell& cell = m_cells[x + m_dims[0] * y];
            if (cell.tags.Head())
                m_result.Add(&cell);
        }
    }
}

namespace {

// The visibility window's level-3 coordinate of a cell column (or row): two cells to a
// terrain chunk, the eye's chunk 12 chunks in from the window's edge.
uint32_t PartitionVisCoord(uint32_t cell, uint32_t eyeChunk) {
    // Cell 21 with the eye in chunk 10 gives 1 + (10 - 10 + 12) * 2 = 25. The sum is signed
    // because a cell before the window comes out negative.
    int32_t v = int32_t(cell % 2) + (int32_t(cell / 2) - int32_t(eyeChunk) + 12) * 2;
    return uint32_t(std::max(v, 0));
}

// Column 40 of row 3 is bit 8 of dword 7. A null mask has no bit set.
bool PartitionVisBit(const uint32_t* mask, uint32_t vx, uint32_t vy, uint32_t rows) {
    return mask && vx < 64 && vy < rows && (mask[vy * 2 + vx / 32] >> (vx % 32) & 1);
}

}   // namespace

void Partition::CollectVisible(const Vector3& eye, uint32_t radiusCells, const uint32_t* normalMask,
                               const uint32_t* reflectMask, uint32_t rows) {
    ASSERT_TEXT(m_created, "this->IsCreated()");
    m_result.SetCount(0);
    float x = std::clamp(eye.x, m_bounds.x0, m_bounds.x1 - 1);
    float y = std::clamp(eye.y, m_bounds.y0, m_bounds.y1 - 1);
    uint32_t sx = MathFloorToUnsigned((x - m_bounds.x0) / PARTITION_TILE_SIZE);
    uint32_t sy = MathFloorToUnsigned((m_bounds.y1 - y) / PARTITION_TILE_SIZE);
    // Recovers the tiles per cell from the stored inverse, 16 for a cell of 1536 units.
    const uint32_t cellTiles =
        MathRoundToUnsigned(1.0f / (m_inverseCellSize * PARTITION_TILE_SIZE));
    uint32_t cx = sx / 32, cy = sy / 32, ex = sx / cellTiles, ey = sy / cellTiles;
    // Compared first because the unsigned difference would wrap. The ends are exclusive: ex = 6
    // with radiusCells = 4 walks columns 2 to 9.
    uint32_t x0 = ex > radiusCells ? ex - radiusCells : 0;
    uint32_t y0 = ey > radiusCells ? ey - radiusCells : 0;
    uint32_t x1 = std::min(ex + radiusCells, m_cellRange.x1);
    uint32_t y1 = std::min(ey + radiusCells, m_cellRange.y1);
    for (uint32_t cy0 = y0; cy0 < y1; ++cy0) {
        uint32_t vy = PartitionVisCoord(cy0, cy);
        for (uint32_t cx0 = x0; cx0 < x1; ++cx0) {
            uint32_t vx = PartitionVisCoord(cx0, cx);
            uint32_t flags = (PartitionVisBit(normalMask, vx, vy, rows) ? 1u : 0u) |
                             (PartitionVisBit(reflectMask, vx, vy, rows) ? 2u : 0u);
            IPartition::Cell& cell = m_cells[cx0 + m_dims[0] * cy0];
            // Skipped cells keep the flags of an earlier call, so visFlags is meaningful only for
            // cells in the result.
            if (flags && cell.tags.Head()) {
                cell.visFlags = flags;
                m_result.Add(&cell);
            }
        }
    }
}
