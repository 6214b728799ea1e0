// Chunk triangulation: every leaf box is covered by its right-triangle tree, split just far
// enough that every vertex on a box side or a chunk side exists on both sides. Splits across box
// sides are forced at once; splits across chunk sides go to the neighbour as stitch work.
#include <cstring>

#include "base/rtl/Mem.h"
#include "engine/map/terrain/TrnInt.h"

namespace {
// A request that the leaf covering box get the vertex needed along the given side of it.
struct PendingSplit {
    uint32_t box;
    uint32_t edge;
};
// A triangle of the leaf together with the box, of the leaf's own subtree, whose side it lies
// along.
struct SideRecord {
    uint32_t tri;
    uint32_t box;
    uint32_t edge;
};

// Work shared by ChunkTriangulate and ChunkSendEdgeSplits, both of which empty it before use. As
// all these buffers are static, only one chunk can be worked on at a time.
TArray<PendingSplit> s_pending;
// Holds a chunk's previous edge lists while its new ones are made; empty between calls.
EdgeList s_scratch[DIRECTIONS];
// A leaf box queues at most two records per box of its own subtree along its four sides.
SideRecord s_queue[8 * CHUNK_SIZE];
// Child positions from a box up to its leaf, used as a stack to read them back from the top down.
uint32_t s_path[CHUNK_SIZE_LOG2];
// Room for the finest case: two triangles in each unit cell, three indices apiece.
uint16_t s_indices[3 * 2 * CHUNK_SIZE * CHUNK_SIZE];

// The map is a view into the bit area of state, so splits made through it change the state even
// where that is passed as const.
TriMap TriMapOf(const BoxState& state, uint32_t box) {
    return {state.TriArea(), g_trn.boxBitOffset[box]};
}

// The children of t that touch the box side: their count, and the side child (the second wins).
uint32_t SideChildren(uint32_t tri, uint32_t* sideChild) {
    uint32_t count = 0;
    // The tree has two roots, 0 and 1, so the children of t are 2t + 2 and 2t + 3 (0 has 2 and 3,
    // 1 has 4 and 5) and the parent of c is c / 2 - 1.
    for (uint32_t child = 2 * tri + 2; child <= 2 * tri + 3; ++child)
        if (g_trn.triOnSide[child]) {
            ++count;
            if (sideChild)
                *sideChild = child;
        }
    return count;
}

// Splits triangle t; a missing t first has its nearest present ancestor split (forced).
uint32_t SplitTri(TriMap* map, uint32_t tri, uint32_t* firstChild, uint32_t* sideChild,
                  bool* forced) {
    if (tri < TRN_SPLIT_TRIANGLES)
        ASSERT_TEXT(!map->IsTriSplit(tri), "!triMap.IsTriSplit(triIndex)");
    if (forced)
        *forced = false;
    if (!map->Test(tri)) {
        bool success = false;
        // Climbs to the first present ancestor and splits that one only, so tri itself appears
        // when the ancestor found is its parent: for 5 that is 5 / 2 - 1 = 1, whose children are 4
        // and 5. Roots have no parent, hence the bound of 2.
        for (uint32_t up = tri; up >= 2;) {
            up = up / 2 - 1;
            if (map->Test(up)) {
                map->Set(2 * up + 2);
                map->Set(2 * up + 3);
                success = true;
                break;
            }
        }
        ASSERT_TEXT(success, "success");
        if (forced)
            *forced = true;
    }
    map->Set(2 * tri + 2);
    map->Set(2 * tri + 3);
    if (firstChild)
        *firstChild = 2 * tri + 2;
    return SideChildren(tri, sideChild);
}

uint32_t OppositeEdge(uint32_t edge) {
    switch (edge) {
        case EDGE_LEFT:
            return EDGE_RIGHT;
        case EDGE_RIGHT:
            return EDGE_LEFT;
        case EDGE_TOP:
            return EDGE_BOTTOM;
        case EDGE_BOTTOM:
            return EDGE_TOP;
        default:
            ASSERT_NO_CASE(edge);
    }
}

// How the neighbour in direction d sees the shared side.
const uint32_t s_neighbourEdge[DIRECTIONS] = {EDGE_RIGHT, EDGE_LEFT, EDGE_BOTTOM, EDGE_TOP};

// Directions come in opposite pairs, 0 and 1 along x, 2 and 3 along y, so d ^ 1 is the way back
// from the neighbour.
bool ChunkHasNeighbourCell(const Chunk* chunk, TrnDims grid, uint32_t direction) {
    switch (direction) {
        case 0:
            return chunk->x != 0;
        case 1:
            return chunk->x + 1 != grid.x;
        case 2:
            return chunk->y != 0;
        default:
            return chunk->y + 1 != grid.y;
    }
}

struct TriangulateContext {
    TrnDims grid;
    TArray<StitchEntry>* stitches;
};

// A forced split of t's base neighbour put a vertex on box B's side: the box across must carry
// it too, at once inside the chunk, through the edge list for a neighbouring chunk.
void RecordEdgeSplit(const TriangulateContext& ctx, Chunk* chunk, uint32_t box, uint32_t tri) {
    uint32_t edge = g_trnEdgeCode[TrnChildPos(box)][tri & 1];
    uint32_t side = TrnEdgeSide(edge);
    uint32_t across = g_trn.boxAcross[side][box];
    // Inside the chunk the box across is handled by this same run. One that is itself split is not
    // queued.
    if (!g_trn.boxOnEdge[side][box]) {
        if (!chunk->newBoxes.IsSplit(across))
            s_pending.Add({across, OppositeEdge(edge)});
        return;
    }
    if (!ChunkHasNeighbourCell(chunk, ctx.grid, side))
        return;
    // The record stays in this chunk's own list until its next triangulation, which compares it
    // with the new one. The box number is that of the box in the neighbour.
    EdgeNode* node = EdgeNodeAlloc();
    node->box = across;
    node->next = chunk->edgeSplits[side].head;
    chunk->edgeSplits[side].head = node;
    ++chunk->edgeSplits[side].count;
    Chunk* neighbour = chunk->Neighbour(side);
    if (!ChunkIsBuilt(neighbour))
        return;
    // The neighbour notes that this chunk, seen from its side, has splits for it.
    neighbour->pendingEdges |= uint8_t(1 << (side ^ 1));
    // The bit marks a side as already queued, so many splits along one side make a single stitch
    // entry.
    if (!(chunk->m_splitsToBeSent & (1 << side))) {
        ctx.stitches->Add({chunk->x, chunk->y, side});
        chunk->m_splitsToBeSent |= uint8_t(1 << side);
    }
}

// Makes chunk K's triangulation carry the vertex that a split box B across side E needs.
void ForceSplitPath(const TriangulateContext& ctx, Chunk* chunk, uint32_t box, uint32_t edge) {
    const BoxState& state = chunk->newBoxes;
    uint32_t leaf = state.PresentAncestor(box);
    // Nothing to force when the boxes here are already as fine as box, be it a leaf itself or
    // lying under a split one.
    if ((leaf < TRN_SPLIT_BOXES && state.IsSplit(leaf)) || leaf == box)
        return;
    ASSERT_TEXT(leaf < box, "leafBoxIndex < boxIndex");
    uint32_t parent = (box - 1) / 4;
    uint32_t depth = 0;
    for (uint32_t at = parent; at != leaf; at = (at - 1) / 4) {
        ASSERT_TEXT(depth < CHUNK_SIZE_LOG2, "pathPtr - s_path < CHUNK_SIZE_LOG2");
        s_path[depth++] = (at - 1) & 3;
    }
    // Numbers the path as boxes are numbered, a child being 4 * parent + position + 1, but counted
    // from the leaf as 0. Positions 2 then 0 give 3 and then 13; an empty path gives 0.
    uint32_t code = 0;
    while (depth)
        code = code * 4 + s_path[--depth] + 1;
    // The diagonal that halves a box alternates among the four children. Numbers with bit 1 set
    // are the top right and bottom left children, whose diagonal runs as in a leaf; the constant 2
    // puts the leaf itself in that group.
    uint32_t selector = parent == leaf ? 2 : parent;
    bool vertical = edge & EDGE_VERTICAL;
    bool horizontal = edge & EDGE_HORIZONTAL;
    // On one diagonal the first triangle has the left and top sides, on the other the left and
    // bottom sides.
    bool first = selector & 2 ? (edge == EDGE_LEFT || edge == EDGE_TOP)
                              : (edge == EDGE_LEFT || edge == EDGE_BOTTOM);
    uint32_t tri = first ? g_trn.pathTable[code].first : g_trn.pathTable[code].second;
    TriMap map = TriMapOf(state, leaf);
    // Triangles 0 to 5 have no grandparent; 6 is the first, with (6 / 2 - 1) / 2 - 1 = 0. Two
    // triangle levels make one box level, so the recursion moves up one box per call until it
    // reaches the leaf.
    if (tri > 5) {
        uint32_t grand = (tri / 2 - 1) / 2 - 1;
        if (!map.IsTriSplit(grand))
            ForceSplitPath(ctx, chunk, parent, edge);
    }
    uint32_t middle;
    if (map.IsTriSplit(tri)) {
        middle = 2 * tri + 2;
    } else {
        SplitTri(&map, tri, &middle, nullptr, nullptr);
        // Splitting tri puts a vertex on its long side, so the triangle sharing that side must
        // split too or a crack opens. If that one was missing, an ancestor was split as well,
        // which can put a vertex on a box side that the box across must match.
        uint32_t base = g_trn.triBase[tri];
        if (!map.IsTriSplit(base)) {
            bool forced;
            SplitTri(&map, base, nullptr, nullptr, &forced);
            if (forced)
                RecordEdgeSplit(ctx, chunk, parent, tri);
        }
    }
    // Of the two new triangles, picks the one along the wanted side; splitting it places the
    // vertex there. Which one it is depends on the diagonal again.
    bool second = selector & 2 ? horizontal : vertical;
    uint32_t child = second ? middle + 1 : middle;
    if (!map.IsTriSplit(child))
        SplitTri(&map, child, nullptr, nullptr, nullptr);
}

// Restarts a leaf from its two root triangles, then follows its four sides breadth first,
// splitting wherever the box across is split, down to the finest box found there.
void InitLeafBox(const TriangulateContext& ctx, Chunk* chunk, uint32_t leaf) {
    BoxState& state = chunk->newBoxes;
    TriMap map = TriMapOf(state, leaf);
    uint32_t size = g_trn.boxSize[leaf];
    // All triangles of both trees: 2 for size 1, and 2 + 4 + 8 = 14 for size 2. Two padding bits
    // round it up to 4 * size * size.
    uint32_t nodeCount = 4 * size * size - 2;
    if (size == 1) {
        if (map.offset % 8) {
            ASSERT_TEXT(map.offset % 8 == 4, "m_bitOffset % 8 == 4");
            ASSERT_TEXT(nodeCount == 2, "nodeCount == 2");
        }
        // A unit box has only 4 bits and may share its byte with another box, so just its own half
        // is cleared.
        map.area[map.offset / 8] &= uint8_t(~(0xF << (map.offset % 8)));
    } else {
        memset(map.area + map.offset / 8, 0, (nodeCount + 2) / 8);
    }
    map.Set(0);
    map.Set(1);
    if (size == 1)
        return;
    uint32_t head = 0, tail = 0;
    // Triangle 0 has the left and top sides of the leaf, triangle 1 the right and bottom ones.
    s_queue[tail++] = {0, leaf, EDGE_LEFT};
    s_queue[tail++] = {0, leaf, EDGE_TOP};
    s_queue[tail++] = {1, leaf, EDGE_RIGHT};
    s_queue[tail++] = {1, leaf, EDGE_BOTTOM};
    while (head < tail) {
        SideRecord record = s_queue[head++];
        uint32_t side = TrnEdgeSide(record.edge);
        const Chunk* owner = chunk;
        // Beyond the chunk side the neighbour's boxes decide; at the terrain border or without a
        // neighbour there is nothing to match.
        if (g_trn.boxOnEdge[side][record.box]) {
            owner = chunk->Neighbour(side);
            if (!ChunkHasNeighbourCell(chunk, ctx.grid, side) || !owner)
                continue;
        }
        uint32_t across = g_trn.boxAcross[side][record.box];
        if (across >= TRN_SPLIT_BOXES || !owner->newBoxes.IsSplit(across))
            continue;
        uint32_t tri = record.tri, first, sideChild = 0, count;
        // It may have been split already, for the other side of the same triangle or as the base
        // of another.
        if (map.IsTriSplit(tri)) {
            first = 2 * tri + 2;
            count = SideChildren(tri, &sideChild);
        } else {
            count = SplitTri(&map, tri, &first, &sideChild, nullptr);
            uint32_t base = g_trn.triBase[tri];
            if (!map.IsTriSplit(base)) {
                bool forced;
                SplitTri(&map, base, nullptr, nullptr, &forced);
                if (forced)
                    RecordEdgeSplit(ctx, chunk, record.box, tri);
            }
        }
        if (!count)
            continue;
        uint32_t child = sideChild;
        // When both children touch the box's sides they take one each, the first the vertical side
        // and the second the horizontal one.
        if (count == 2)
            child = record.edge & EDGE_VERTICAL ? first : first + 1;
        uint32_t deeper = 2 * child + 2;
        if (!map.IsTriSplit(child))
            SplitTri(&map, child, &deeper, nullptr, nullptr);
        // The halves would be unit boxes, which have no finer neighbours to match.
        if (g_trn.boxSize[record.box] == 2)
            continue;
        // The children of the box are b + 1 to b + 4: top left, top right, bottom left, bottom
        // right. Their order in halves must follow that of the triangles deeper and deeper + 1, so
        // that each triangle is paired with the box it lies along.
        uint32_t b = 4 * record.box;
        uint32_t halves[2];
        switch (record.edge) {
            case EDGE_LEFT:
                halves[0] = b + 3, halves[1] = b + 1;
                break;
            case EDGE_RIGHT:
                halves[0] = b + 2, halves[1] = b + 4;
                break;
            case EDGE_TOP:
                halves[0] = b + 1, halves[1] = b + 2;
                break;
            case EDGE_BOTTOM:
                halves[0] = b + 4, halves[1] = b + 3;
                break;
            default:
                ASSERT_TEXT(false, "Unknown edge type.");
                continue;
        }
        s_queue[tail++] = {deeper, halves[0], record.edge};
        s_queue[tail++] = {deeper + 1, halves[1], record.edge};
    }
}

bool EdgeListHolds(const EdgeList& list, uint32_t box) {
    for (const EdgeNode* node = list.head; node; node = node->next)
        if (node->box == box)
            return true;
    return false;
}

// Sets the flag that ChunkTriangulate asserts; the caller tests it first so that a waiting chunk
// is not listed twice.
void ListForTriangulation(Chunk* chunk, TArray<ChunkCoord>* list) {
    chunk->FlagSet(CHUNK_FLAG_AWAITING_TRIANGULATION);
    list->Add({chunk->x, chunk->y});
}
}   // namespace

// Rebuilds all leaves from the new boxes, settles the forced splits, then finds out which
// neighbours hold splits no longer called for. The caller must have set the awaiting flag, and the
// shared scratch lists must be empty.
void ChunkTriangulate(Chunk* chunk, TrnDims grid, TArray<ChunkCoord>* triangulateList,
                      TArray<StitchEntry>* stitchList) {
    ASSERT_TEXT(chunk->FlagTest(CHUNK_FLAG_AWAITING_TRIANGULATION),
                "FlagTest(CHUNK_FLAG_AWAITING_TRIANGULATION)");
    TriangulateContext ctx{grid, stitchList};
    chunk->newBoxes.GatherLeaves();
    for (uint32_t d = 0; d < DIRECTIONS; ++d) {
        ASSERT_TEXT(!s_scratch[d].count, "!m_count");
        // The old lists move aside so that splits recorded below start new ones and the two can be
        // compared. The neighbours' pending bits go with them, as they spoke of the old lists.
        s_scratch[d] = chunk->edgeSplits[d];
        chunk->edgeSplits[d] = {};
        if (Chunk* neighbour = chunk->Neighbour(d))
            neighbour->pendingEdges &= uint8_t(~(1 << (d ^ 1)));
    }
    if (!chunk->FlagTest(CHUNK_FLAG_FULL_SPLIT)) {
        s_pending.SetCount(0);
        // All leaves are set up before any queued split is carried out, because InitLeafBox clears
        // a leaf's bits and would wipe splits forced into it earlier.
        chunk->newBoxes.ForEachLeaf([&](uint32_t leaf) { InitLeafBox(ctx, chunk, leaf); });
        // ForceSplitPath can add to this array while it is walked, so the count is read afresh and
        // the item is copied out before the call.
        for (uint32_t i = 0; i < s_pending.Count(); ++i) {
            PendingSplit item = s_pending[i];
            ForceSplitPath(ctx, chunk, item.box, item.edge);
        }
    }
    for (uint32_t d = 0; d < DIRECTIONS; ++d) {
        Chunk* neighbour = chunk->Neighbour(d);
        if (ChunkIsBuilt(neighbour) && !neighbour->FlagTest(CHUNK_FLAG_AWAITING_TRIANGULATION)) {
            const EdgeList& old = s_scratch[d];
            // Stitching can only add splits. When a vertex this chunk used to demand is gone, the
            // neighbour has to be triangulated anew to lose it. A shorter list proves a loss at
            // once; otherwise the old boxes are looked up one by one.
            bool lost = chunk->edgeSplits[d].count < old.count;
            for (const EdgeNode* node = old.head; node && !lost; node = node->next)
                lost = !EdgeListHolds(chunk->edgeSplits[d], node->box);
            if (lost)
                ListForTriangulation(neighbour, triangulateList);
        }
        EdgeListFree(&s_scratch[d]);
    }
    chunk->FlagClear(CHUNK_FLAG_AWAITING_TRIANGULATION | CHUNK_FLAG_UNTRIANGULATED);
    chunk->boxes = &chunk->newBoxes;
    chunk->oldBoxes.FreeLeaves();
}

// Asks the neighbours that have splits for this chunk to send them. The stitch entry names the
// sender and the side facing this chunk, and a side already queued is skipped.
void ChunkQueueNeighbourStitches(Chunk* chunk, TArray<StitchEntry>* stitchList) {
    for (uint32_t d = 0; d < DIRECTIONS; ++d) {
        if (!(chunk->pendingEdges & (1 << d)))
            continue;
        Chunk* neighbour = chunk->Neighbour(d);
        if (!ChunkIsBuilt(neighbour) || (neighbour->m_splitsToBeSent & (1 << (d ^ 1))))
            continue;
        neighbour->m_splitsToBeSent |= uint8_t(1 << (d ^ 1));
        stitchList->Add({neighbour->x, neighbour->y, d ^ 1});
    }
}

void ChunkSendEdgeSplits(Chunk* chunk, TrnDims grid, Chunk* neighbour, uint32_t direction,
                         TArray<StitchEntry>* stitchList) {
    // Cleared first, so that a split recorded from here on can queue this side again.
    chunk->m_splitsToBeSent &= uint8_t(~(1 << direction));
    s_pending.SetCount(0);
    ASSERT_TEXT(direction < DIRECTIONS, "direction < DIRECTIONS");
    TriangulateContext ctx{grid, stitchList};
    // The forced splits go into the neighbour and its lists, so the list being walked does not
    // change.
    for (const EdgeNode* node = chunk->edgeSplits[direction].head; node; node = node->next)
        ForceSplitPath(ctx, neighbour, node->box, s_neighbourEdge[direction]);
    for (uint32_t i = 0; i < s_pending.Count(); ++i) {
        PendingSplit item = s_pending[i];
        ForceSplitPath(ctx, neighbour, item.box, item.edge);
    }
}

void ChunkBuildIndexList(Chunk* chunk) {
    ASSERT_TEXT(chunk->FlagTest(CHUNK_FLAG_AWAITING_MODELING),
                "FlagTest(CHUNK_FLAG_AWAITING_MODELING)");
    // A list that found no installed geoset to go to is superseded by this one.
    MemFree(chunk->m_indexBuffer.indices);
    chunk->m_indexBuffer = {};
    chunk->FlagClear(CHUNK_FLAG_AWAITING_MODELING);
    if (chunk->FlagTest(CHUNK_FLAG_DETAILED)) {
        // A detailed chunk gets only a count; its index pointer stays as the reset above left it.
        chunk->m_indexBuffer.count = TRN_DETAILED_VERTICES;
        return;
    }
    uint32_t count = 0, largest = 0;
    const BoxState& state = *chunk->boxes;
    state.ForEachLeaf([&](uint32_t leaf) {
        TriMap map = TriMapOf(state, leaf);
        uint32_t size = g_trn.boxSize[leaf];
        // Vertex positions are tabled for a box of full chunk size and are scaled down by
        // shifting: a leaf half as wide shifts by 1.
        uint32_t shift = CHUNK_SIZE_LOG2 - MathHighBitPos(size);
        // First triangle of the finest level, which has no children to look up: for size 2 that is
        // 6, with 6 to 13 being the eight finest.
        uint32_t finest = 2 * size * size - 2;
        TrnCell pos = g_trn.boxPos[leaf];
        uint16_t stack[2 * 2 * CHUNK_SIZE_LOG2 + 2];
        uint32_t top = 0;
        // The second of a pair is pushed first, so triangles come out in tree order. A split
        // replaces one entry by two, which keeps the stack shallow.
        stack[top++] = 1;
        stack[top++] = 0;
        while (top) {
            uint32_t tri = stack[--top];
            if (tri < finest && map.IsTriSplit(tri)) {
                stack[top++] = uint16_t(2 * tri + 3);
                stack[top++] = uint16_t(2 * tri + 2);
                continue;
            }
            for (uint16_t vertex : g_trn.triVerts[tri]) {
                TrnCell p = g_trn.vertexPos[vertex];
                uint16_t index = g_trn.vertexOfGrid[(pos.y + (p.y >> shift)) * (CHUNK_SIZE + 1) +
                                                    pos.x + (p.x >> shift)];
                largest = index > largest ? index : largest;
                s_indices[count++] = index;
            }
        }
    });
    // An empty list still gets a valid block of 2 bytes. The chunk owns it, and the next build
    // frees it.
    auto* indices = static_cast<uint16_t*>(MEMALLOC(count ? count * 2 : 2, 0));
    memcpy(indices, s_indices, count * 2);
    // The second value is one past the highest index used, the span of vertices that the list
    // needs.
    chunk->m_indexBuffer = {count, count ? largest + 1 : 1, indices};
}

// The lists are freed before the pool is trimmed, since their nodes came from it.
void TrnTriangulateRelease() {
    for (EdgeList& list : s_scratch)
        EdgeListFree(&list);
    EdgePoolTrim();
    s_pending.Release();
}
