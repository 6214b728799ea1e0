// engine/services/Partition.h: a uniform grid over a world rectangle whose cells list the objects
// overlapping them. Objects carry a PartitionEntry at an offset the owner sets; they are placed by
// a rectangle or a radius, moved by placing them again, removed, and found by the cells a world
// rectangle covers. No locks: the owner serialises access.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"
#include "base/rtl/BTree.h"
#include "base/rtl/List.h"
#include "base/rtl/Math.h"

constexpr float PARTITION_TILE_SIZE = 96.0f;
constexpr uint32_t MAP_VIS_TILES_PER_BIT_XY = 2;
constexpr uint32_t MAP_VIS_TILES_PER_BIT_XY_LOG2 = 1;
constexpr uint32_t MAP_VIS_MIP_LEVELS = 5;

namespace IPartition {
// One object in one cell.
struct Tag {
    void* object;
    uint8_t x, y;
    TLink objectLink;
    TLink cellLink;
};
struct Cell {
    TList<Tag> tags{LIST_LINK_OFFSET(Tag, cellLink)};
    RectF rect;
    uint32_t visFlags = 0;   // of the last CollectVisible: 1 normal, 2 reflection
};
}   // namespace IPartition

// Half-open cell rectangle: x0 <= x < x1, y0 <= y < y1, rows counted down from the largest y.
struct PartitionRange {
    uint32_t x0, y0, x1, y1;
};

// Inside each object of a partition.
struct PartitionEntry {
    TList<IPartition::Tag> tags{LIST_LINK_OFFSET(IPartition::Tag, objectLink)};
    uint32_t range = 0;               // packed bytes x0, y0, x1, y1; 0 when outside
    uint32_t owner[2] = {~0u, ~0u};   // the owner's; reset whenever the object leaves
};

class Partition {
public:
    Partition() = default;
    Partition(const Partition&) = delete;
    Partition& operator=(const Partition&) = delete;
    ~Partition();

    // Where the PartitionEntry lies inside each object.
    void SetEntryOffset(uint32_t offset) { m_entryOffset = offset; }
    void Create(const RectF& bounds, uint32_t chunkTilesXy);
    // The stored range after the change; 0 when the rectangle misses the bounds.
    uint32_t Insert(void* object, const RectF& rect);
    uint32_t InsertRadius(void* object, const float point[2], float radius);
    void Remove(void* object);
    void Clear();
    PartitionRange GetCellRange(const RectF& rect) const;
    // The non-empty cells of the range, row by row, into the result.
    void CollectCells(const PartitionRange& range);
    // The non-empty cells within radiusCells of the eye's cell whose bit is set in either
    // visibility mask (level 3, two dwords a row, rows rows, centred on the eye's terrain chunk),
    // row by row, into the result, each flagged 1 for the normal and 2 for the reflection mask.
    void CollectVisible(const Vector3& eye, uint32_t radiusCells, const uint32_t* normalMask,
                        const uint32_t* reflectMask, uint32_t rows);

    uint32_t ResultCount() const { return m_result.Count(); }
    IPartition::Cell* Result(uint32_t index) const { return m_result[index]; }
    bool IsCreated() const { return m_created != 0; }
    uint32_t DimX() const { return m_dims[0]; }
    uint32_t DimY() const { return m_dims[1]; }

private:
    PartitionEntry& EntryOf(void* object) const;
    void RemoveTags(void* object, const PartitionRange& range);
    void AddTags(void* object, const PartitionRange& range);

    uint32_t m_created = 0;
    uint32_t m_dims[2] = {};
    float m_inverseCellSize = 0.0f;
    PartitionRange m_cellRange = {};
    RectF m_bounds = {};
    IPartition::Cell* m_cells = nullptr;
    CBlockPool m_tagPool;
    uint32_t m_entryOffset = 0;
    TArray<IPartition::Cell*> m_result;
};
