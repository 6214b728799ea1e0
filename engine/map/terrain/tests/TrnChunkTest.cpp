/*
 * Checks the terrain chunk code from its lookup tables up to box splitting, the chunk grid,
 * scratch stacks and task queues. The tables live in the global g_trn, which the fixture fills
 * before each test, so tests that read it run through TrnTablesTest or the fixture derived from
 * it. Expected values share one numbering: box 0 covers the chunk, and box b has children 4b + 1
 * to 4b + 4, ordered top-left, top-right, bottom-left, bottom-right. Sides are 0 left, 1 right, 2
 * top, 3 bottom. Misuse is checked with EXPECT_DEATH, whose statement runs in a child process and
 * leaves the parent's objects unchanged.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <vector>

#include "engine/map/terrain/TrnInt.h"
#include "engine/map/terrain/tests/TrnTestSupport.h"

namespace {

class TrnTablesTest : public ::testing::Test {
protected:
    void SetUp() override { TrnTestTables(); }
};

// True when two boxes of equal size touch along a full side; boxes meeting only at a corner, or a
// box and itself, give false. Boxes 1 and 2 are 16 cells wide at (0, 0) and (16, 0), so dx is 16
// and dy is 0, which passes.
bool ShareSide(uint32_t a, uint32_t b) {
    TrnCell p = g_trn.boxPos[a], q = g_trn.boxPos[b];
    uint32_t s = g_trn.boxSize[a];
    // The coordinates are unsigned, so the smaller is subtracted from the larger; a plain
    // difference could wrap around.
    uint32_t dx = p.x > q.x ? p.x - q.x : q.x - p.x, dy = p.y > q.y ? p.y - q.y : q.y - p.y;
    return g_trn.boxSize[b] == s && ((dx == s && dy == 0) || (dx == 0 && dy == s));
}

// Collects the leaves in list order. The list has to be current: the tests call GatherLeaves after
// changing the splits and before reading it here.
std::vector<uint32_t> Leaves(const BoxState& state) {
    std::vector<uint32_t> leaves;
    state.ForEachLeaf([&](uint32_t box) { leaves.push_back(box); });
    return leaves;
}

}   // namespace

TEST_F(TrnTablesTest, TrianglePairsAndPaths) {
    // triBase pairs triangles both ways: 0 with 1, 2 with 4, 3 with 5. Looking up the partner of a
    // partner must therefore give back the starting triangle, which the loop below checks for the
    // whole table.
    EXPECT_EQ(g_trn.triBase[0], 1);
    EXPECT_EQ(g_trn.triBase[1], 0);
    EXPECT_EQ(g_trn.triBase[2], 4);
    EXPECT_EQ(g_trn.triBase[3], 5);
    EXPECT_EQ(g_trn.pathTable[0].first, 0);
    EXPECT_EQ(g_trn.pathTable[0].second, 1);
    EXPECT_EQ(g_trn.pathTable[1].first, 7);
    EXPECT_EQ(g_trn.pathTable[1].second, 8);
    EXPECT_EQ(g_trn.pathTable[3].first, 6);
    EXPECT_EQ(g_trn.pathTable[3].second, 13);
    for (uint32_t t = 0; t < TRN_TRIANGLES; ++t)
        ASSERT_EQ(g_trn.triBase[g_trn.triBase[t]], t) << t;
    // Every box is covered by one pair of its own size and corner.
    for (uint32_t b = 0; b < TRN_BOXES; ++b) {
        for (uint16_t tri : {g_trn.pathTable[b].first, g_trn.pathTable[b].second}) {
            ASSERT_EQ(g_trn.triSpan[tri], g_trn.boxSize[b]) << b;
            ASSERT_EQ(g_trn.triCorner[tri].x, g_trn.boxPos[b].x) << b;
            ASSERT_EQ(g_trn.triCorner[tri].y, g_trn.boxPos[b].y) << b;
        }
    }
    // Vertex numbers are a permutation of the grid, corners first.
    for (uint32_t v = 0; v < TRN_CHUNK_VERTICES; ++v) {
        TrnCell p = g_trn.vertexPos[v];
        // Grid samples are stored row by row, 33 to a row. Getting v back for each vertex proves
        // that no two vertices share a sample.
        ASSERT_EQ(g_trn.vertexOfGrid[p.y * 33 + p.x], v);
    }
    // Row 32, column 0 is the bottom-left corner, vertex 0. Index 33 * 33 - 1 is the bottom-right
    // corner, vertex 3, and row 16, column 16 is the centre, vertex 4.
    EXPECT_EQ(g_trn.vertexOfGrid[32 * 33], 0);
    EXPECT_EQ(g_trn.vertexOfGrid[33 * 33 - 1], 3);
    EXPECT_EQ(g_trn.vertexOfGrid[16 * 33 + 16], 4);
}

TEST_F(TrnTablesTest, LevelLoopsShareSidesAndBoxesTheirNeighbours) {
    // Each level's boxes (first box, count) form one closed loop.
    const uint32_t levels[][2] = {{1, 4}, {5, 16}, {21, 64}, {85, 256}, {341, 1024}};
    // ShareSide demands equal sizes, so a chain that passes cannot leave its level. The step back
    // to the first box is tested too, and the count then shows that the whole level was visited.
    for (const auto& level : levels) {
        uint32_t count = 0, box = level[0];
        do {
            ASSERT_TRUE(ShareSide(box, g_trn.boxNext[box])) << box;
            box = g_trn.boxNext[box];
            ++count;
        } while (box != level[0] && count <= 1024);
        // A chain that never returns to its first box is cut off at 1025 steps, more than the
        // largest level holds, so it fails here instead of looping forever.
        EXPECT_EQ(count, level[1]);
    }
    EXPECT_EQ(g_trn.boxAcross[0][1], 2);   // left of the top-left box wraps to the top-right
    EXPECT_EQ(g_trn.boxAcross[3][1], 3);
    EXPECT_EQ(g_trn.boxEdgeMask[0], 15);
    // Bit n of the mask stands for side n. Box 4 is the bottom-right quarter, so it touches the
    // right side (2) and the bottom side (8); box 0 touches all four, giving 15.
    EXPECT_EQ(g_trn.boxEdgeMask[4], 2 + 8);
    EXPECT_EQ(g_trn.boxBitOffset[4], 3 * 1024);
}

TEST_F(TrnTablesTest, SplitsCountLeavesAndListThemSideBySide) {
    ChainStore store;
    store.Init();
    BoxState state;
    state.Init(&store);
    state.Split(0);
    state.Split(1);
    // Each split replaces one leaf with four, a gain of three: 1, then 4, then 7.
    EXPECT_EQ(state.LeafCount(), 7u);
    EXPECT_EQ(state.Checksum(), 65546u);
    state.GatherLeaves();
    // The children of box 1 take its place in the ring 1, 2, 4, 3. They are entered at 7 and left
    // at 8, because 8 borders box 2 and 7 borders box 3, which closes the ring.
    EXPECT_EQ(Leaves(state), (std::vector<uint32_t>{7, 5, 6, 8, 2, 4, 3}));
    EXPECT_EQ(state.PresentAncestor(5), 5u);
    // The parent of box b is (b - 1) / 4. Box 21 is not present, so the search climbs to (21 - 1)
    // / 4 = 5, a leaf; box 9 climbs to 2 in the same way.
    EXPECT_EQ(state.PresentAncestor(4 * 5 + 1), 5u);
    EXPECT_EQ(state.PresentAncestor(4 * 2 + 1), 2u);

    // Fully split: 1024 leaves in one chain of 1020 entries past the first four, each leaf
    // sharing a side with the next.
    state.SetFullySplit();
    EXPECT_EQ(state.LeafCount(), 1024u);
    EXPECT_EQ(state.Checksum(), 0xFFFFFFFFu);
    state.GatherLeaves();
    std::vector<uint32_t> leaves = Leaves(state);
    // This must be fatal, since the loop below is only meaningful for a complete list.
    ASSERT_EQ(leaves.size(), 1024u);
    EXPECT_EQ(std::set<uint32_t>(leaves.begin(), leaves.end()).size(), 1024u);
    for (size_t i = 0; i + 1 < leaves.size(); ++i)
        ASSERT_TRUE(ShareSide(leaves[i], leaves[i + 1])) << i;
    EXPECT_EQ(store.blocks.Count(), 1u + 64u);

    // Copying moves the list; taking it back returns it; freed blocks are reused.
    BoxState other;
    other.Init(&store);
    // Copy carries the split state as well as the list, so the checksum of the target matches. The
    // source has no leaves to iterate until TakeBack or a new GatherLeaves.
    other.Copy(&state);
    EXPECT_EQ(state.ListCount(), 0u);
    EXPECT_EQ(Leaves(other).size(), 1024u);
    EXPECT_EQ(other.Checksum(), 0xFFFFFFFFu);
    state.TakeBack(&other);
    EXPECT_EQ(Leaves(state), leaves);
    state.Reset();
    state.GatherLeaves();
    EXPECT_EQ(Leaves(state), std::vector<uint32_t>{0});
    other.SetFullySplit();
    other.GatherLeaves();
    // By now state lists just box 0, so the second full list fits in the same number of blocks.
    // Two full lists alive at once would need more.
    EXPECT_EQ(store.blocks.Count(), 1u + 64u);
}

TEST_F(TrnTablesTest, BoxStateMisuseAsserts) {
    ChainStore store;
    store.Init();
    BoxState state;
    state.Init(&store);
    // Box 5 is a child of box 1, which does not exist until box 0 has been split. Splits must go
    // from parent to child.
    EXPECT_DEATH(state.Split(5), "m_boxMap\\[offset\\] & mask");
    state.SetFullySplit();
    // Boxes 0 to 340 can be split: (4^5 - 1) / 3 = 341. Box 341 is the first of the smallest size.
    // The patterns are regular expressions, hence the escaped brackets.
    EXPECT_DEATH(state.Split(341), "index < \\(MathRaise4\\(CHUNK_SIZE_LOG2\\) - 1\\) / 3");
    EXPECT_DEATH(state.Copy(&state), "rhs != this");
}

TEST_F(TrnTablesTest, FlatChunkHasNoErrorAndPeaksAtItsFirstSample) {
    Terrain* terrain = TerrainCreateFlat({-3072, -3072, 3072, 3072}, 0);
    Chunk* chunk = terrain->chunks.GetOrCreate({1, 0});
    ComputeBoxErrors(terrain, {1, 0});
    ComputeBoxPeaks(terrain, {1, 0});
    for (uint32_t b = 0; b < TRN_SPLIT_BOXES; ++b) {
        ASSERT_EQ(chunk->m_errorField[b], 0) << b;
        TrnCell pos = g_trn.boxPos[b];
        // On flat ground all samples tie, and the tie goes to the box's top-left corner sample.
        ASSERT_EQ(chunk->Peak(b), g_trn.vertexOfGrid[pos.y * 33 + pos.x]) << b;
    }
    EXPECT_EQ(chunk->heightMax, -100.0f);
    EXPECT_EQ(chunk->heightMin, -100.0f);
    // A sample raised inside box 340 (the bottom-right 2 x 2 box) gives that box and its
    // ancestors an error and moves their peak there; a plane has no error.
    float* h = reinterpret_cast<float*>(terrain->mapMgr.heights.Cell(32 + 31, 31));
    *h = -700;
    // Chunk {1, 0} starts at map column 32, so the changed cell (63, 31) is its local sample (31,
    // 31). The height was written straight into the map, so errors and peaks stay stale until both
    // are computed again.
    ComputeBoxErrors(terrain, {1, 0});
    ComputeBoxPeaks(terrain, {1, 0});
    // The ancestors follow from (b - 1) / 4: 340, 84, 20, 4, 0.
    for (uint32_t b : {340u, 84u, 20u, 4u, 0u}) {
        EXPECT_GT(chunk->m_errorField[b], 0) << b;
        EXPECT_EQ(chunk->Peak(b), g_trn.vertexOfGrid[31 * 33 + 31]) << b;
    }
    // Box 1 is the top-left quarter and does not contain the changed sample, so its error stays
    // zero.
    EXPECT_EQ(chunk->m_errorField[1], 0);
    EXPECT_EQ(chunk->heightMin, -700.0f);
    TerrainDestroy(terrain);
}

TEST_F(TrnTablesTest, VertexTemplateFollowsTheVertexOrder) {
    Terrain* terrain = TerrainCreateFlat({-3072, -3072, 3072, 3072}, 0);
    BuildVertexTemplate(terrain, {1, 1});
    const TrnVertexTemplate& tpl = terrain->update.m_vertexTemplate;
    EXPECT_EQ(tpl.x, 1);
    const TrnVertex& corner = tpl.vertices[1];   // the chunk's top-left sample
    EXPECT_EQ(corner.position.x, 0.0f);
    EXPECT_EQ(corner.position.y, 0.0f);
    EXPECT_EQ(corner.position.z, -100.0f);
    // Normals are not of unit length in the template: flat ground gives -2.
    EXPECT_EQ(corner.normal.z, -2.0f);
    // Texture coordinates are inset by 1 / 2048 at both ends, so they run from 1 / 2048 to 2047 /
    // 2048, not from 0 to 1.
    EXPECT_FLOAT_EQ(corner.u, 1.0f / 2048);
    EXPECT_FLOAT_EQ(tpl.vertices[3].u, 2047.0f / 2048);
    EXPECT_EQ(tpl.vertices[3].position.x, 3072.0f);
    EXPECT_EQ(tpl.vertices[3].position.y, -3072.0f);
    BuildDetailedVertices(terrain, {0, 0});
    const TrnDetailedVertex* detailed = terrain->update.m_detailedVertices;
    // A cell is 3072 / 32 = 96 units wide. Vertex 3 of the first cell is its bottom-right corner,
    // one cell to the right and one down, and y falls as rows go down.
    EXPECT_EQ(detailed[3].position.x, -3072.0f + 96);
    EXPECT_EQ(detailed[3].position.y, 3072.0f - 96);
    // With four vertices for each of the 32 * 32 cells, 4095 is the last vertex.
    EXPECT_EQ(detailed[4095].uv[3][0], 1.0f);
    EXPECT_EQ(detailed[4095].uv[3][1], 1.0f);
    TerrainDestroy(terrain);
}

namespace {
// Adds a flat terrain of 6 by 6 chunks, created after the base class has filled the tables and
// destroyed after each test.
class TrnChunkMgrTest : public TrnTablesTest {
protected:
    void SetUp() override {
        TrnTablesTest::SetUp();
        terrain = TerrainCreateFlat({-3 * 3072, -3 * 3072, 3 * 3072, 3 * 3072}, 0);
    }
    void TearDown() override { TerrainDestroy(terrain); }
    // Brings a chunk to the built state without running the real build. It links only to
    // neighbours that are already built, so the order of calls matters: the later chunk of a pair
    // sets the link on both sides.
    Chunk* Built(ChunkCoord coord) {
        Chunk* chunk = terrain->chunks.GetOrCreate(coord);
        ChunkSetPlacement(chunk, coord, terrain);
        ChunkLinkNeighbours(terrain, coord);
        chunk->FlagSet(CHUNK_FLAG_BUILT);
        return chunk;
    }
    Terrain* terrain = nullptr;
};
}   // namespace

TEST_F(TrnChunkMgrTest, NeighboursLinkAndExchangePendingEdges) {
    Chunk* left = Built({0, 1});
    // Column 0 starts at the left border, -3 * 3072. Row 1 lies one chunk below the top border: 3
    // * 3072 - 3072 = 2 * 3072.
    EXPECT_EQ(left->worldX, -3 * 3072.0f);
    EXPECT_EQ(left->worldY, 2 * 3072.0f);
    EXPECT_EQ(left->flags, 0xA00u | CHUNK_FLAG_BUILT);
    // The left neighbour holds splits on its right edge.
    left->edgeSplits[1] = {1, EdgeNodeAlloc()};
    left->edgeSplits[1].head->box = 5;
    left->edgeSplits[1].head->next = nullptr;
    Chunk* chunk = Built({1, 1});
    EXPECT_EQ(chunk->left, left);
    EXPECT_EQ(left->right, chunk);
    // Linking marks the chunk that has yet to take over its neighbour's splits, not the one that
    // holds them. The new chunk has no splits of its own, so nothing is pending on the left one.
    EXPECT_EQ(chunk->pendingEdges, 1);
    EXPECT_EQ(left->pendingEdges, 0);
    EXPECT_EQ(left->left, nullptr);   // the grid's border
    // An unbuilt chunk is not linked.
    terrain->chunks.GetOrCreate({1, 0});
    Built({1, 2});
    EXPECT_EQ(chunk->up, nullptr);
    EXPECT_EQ(chunk->down, terrain->chunks.Get({1, 2}));
}

TEST_F(TrnChunkMgrTest, ReleasedChunksAreReusedWithTheirBlocks) {
    Chunk* chunk = Built({2, 2});
    uint8_t* peaks = chunk->m_peakField;
    chunk->newBoxes.SetFullySplit();
    chunk->newBoxes.GatherLeaves();
    // Three 16-bit indices take the 6 bytes. The buffer comes from MEMALLOC because releasing the
    // chunk disposes of it.
    chunk->m_indexBuffer = {3, 1, static_cast<uint16_t*>(MEMALLOC(6, MEM_FLAG_ZERO))};
    chunk->edgeSplits[0] = {1, EdgeNodeAlloc()};
    chunk->edgeSplits[0].head->next = nullptr;
    CRefObject* object = new CRefObject;
    HHandle handle = HandleCreate(object, "test", 0x74736574);
    ChunkSetTexture(chunk, handle);
    HandleRelease(handle);
    terrain->chunks.Release({2, 2});
    // The pointer can still be read after Release because the chunk object is kept for reuse;
    // GetOrCreate hands out the same object below.
    EXPECT_TRUE(chunk->FlagTest(CHUNK_FLAG_DESTROYED));
    EXPECT_EQ(chunk->texture, nullptr);
    EXPECT_EQ(chunk->m_indexBuffer.indices, nullptr);
    EXPECT_EQ(terrain->chunks.Get({2, 2}), nullptr);
    EXPECT_EQ(terrain->chunks.GetOrCreate({0, 0}), chunk);
    // The peak field keeps its allocation across reuse, while flags, splits and edge lists return
    // to their initial state.
    EXPECT_EQ(chunk->m_peakField, peaks);
    EXPECT_EQ(chunk->flags, 0xA00u);
    EXPECT_EQ(chunk->newBoxes.LeafCount(), 1u);
    EXPECT_EQ(chunk->edgeSplits[0].count, 0u);
    // Asking again for an occupied slot returns its chunk, whereas a different slot needs another
    // object.
    EXPECT_EQ(terrain->chunks.GetOrCreate({0, 0}), chunk);
    EXPECT_NE(terrain->chunks.GetOrCreate({1, 0}), chunk);
}

TEST_F(TrnChunkMgrTest, IteratorVisitsEverySlotOfItsRectangle) {
    Built({1, 1});
    // The upper bounds are exclusive, so {1, 1, 1, 3} has no width and gives no visits, while {1,
    // 1, 3, 2} covers two slots.
    const TrnRect rects[] = {{0, 0, 0, 0}, {1, 1, 1, 3}, {0, 0, 6, 6}, {1, 1, 3, 2}};
    const uint32_t visits[] = {0, 0, 36, 2};
    for (uint32_t i = 0; i < 4; ++i) {
        uint32_t count = 0, found = 0;
        for (ChunkIter it(&terrain->chunks, rects[i]); !it.Done(); it.Advance()) {
            ++count;
            // Empty slots are visited too and yield null. Only {1, 1} holds a chunk, and it lies
            // in the last two rectangles.
            found += it.Get() != nullptr;
        }
        EXPECT_EQ(count, visits[i]) << i;
        EXPECT_EQ(found, i >= 2 ? 1u : 0u) << i;
    }
    // An upper bound may equal the grid size of 6 but not exceed it. Get takes a slot, not a
    // bound, so 6 is already out of range there.
    EXPECT_DEATH(ChunkIter(&terrain->chunks, {0, 0, 7, 1}),
                 "rect.x1 <= m_mgr->m_gridDims.x && rect.y1 <= m_mgr->m_gridDims.y");
    EXPECT_DEATH(terrain->chunks.Get({6, 0}), "coord.x < m_gridDims.x");
    EXPECT_DEATH(terrain->chunks.Release({3, 3}), "chunk");
}

// An index holds one buffer at a time, and has to be released before it can be acquired again.
TEST(TrnStacks, AcquireGetAndRelease) {
    void* stack = TrnStackAcquire(2);
    EXPECT_EQ(TrnStackGet(2), stack);
    EXPECT_DEATH(TrnStackAcquire(2), "!s_stack\\[index\\]");
    EXPECT_DEATH(TrnStackAcquire(4), "index < arrsize\\(s_stack\\)");
    TrnStackRelease(2);
    EXPECT_DEATH(TrnStackGet(2), "s_stack\\[index\\]");
    // The buffer went back to the scratch space and serves the next request.
    EXPECT_EQ(TrnStackAcquire(0), stack);
    // The stacks are shared by the whole process, so a slot left acquired here would trip the
    // assertion in later users.
    TrnStackRelease(0);
}

namespace {
// Pops the active kind's head until the queues are empty; the kinds and coordinates in order.
std::vector<std::pair<uint32_t, uint32_t>> Work(TaskMgr* tasks) {
    std::vector<std::pair<uint32_t, uint32_t>> order;
    while (tasks->CurrentStamp() || tasks->m_taskCount) {
        uint32_t kind = tasks->m_activeTask;
        // Leaves the loop if tasks are counted but no kind is active, which would otherwise never
        // end.
        if (kind == TASK_NONE)
            break;
        TaskHead* head = tasks->Head(kind);
        // A decimate task has no coordinates and must not be cast to ChunkTask, so 99 stands in.
        // The head is read before PopHead removes it.
        order.push_back({kind, kind == TASK_DECIMATE ? 99 : static_cast<ChunkTask*>(head)->x});
        EXPECT_EQ(head->stamp, tasks->m_stamp);
        tasks->PopHead(kind);
    }
    return order;
}
}   // namespace

// Tasks are added in nearly the reverse of the expected order. Stamp 3 is used up first, in kind
// order; within stamp 5 both builds run in the order they were added, ahead of the decimate task
// queued between them.
TEST(TrnTasks, OldestStampFirstThenKindOrder) {
    TaskMgr tasks;
    tasks.AddChunkTask(TASK_TEXTURE, 3, {1, 0});
    tasks.AddChunkTask(TASK_LIGHT, 3, {3, 0});
    tasks.AddChunkTask(TASK_PREDECIMATE, 3, {4, 0});
    tasks.AddChunkTask(TASK_BUILD, 3, {5, 0});
    tasks.AddChunkTask(TASK_BUILD, 5, {2, 0});
    tasks.AddDecimateTask(TASK_DECIMATE, 5);
    tasks.AddChunkTask(TASK_BUILD, 5, {6, 0});
    EXPECT_EQ(tasks.m_taskCount, 7u);
    EXPECT_EQ(tasks.queues[TASK_BUILD].m_headStamp, 3u);
    std::vector<std::pair<uint32_t, uint32_t>> expected = {
        {TASK_BUILD, 5}, {TASK_PREDECIMATE, 4}, {TASK_LIGHT, 3},     {TASK_TEXTURE, 1},
        {TASK_BUILD, 2}, {TASK_BUILD, 6},       {TASK_DECIMATE, 99},
    };
    EXPECT_EQ(Work(&tasks), expected);
    EXPECT_EQ(tasks.m_activeTask, uint32_t(TASK_NONE));
    // Stamp 0 means that no work is left, so the tests give their tasks stamps from 1 up.
    EXPECT_EQ(tasks.m_stamp, 0u);
    tasks.PopHead(TASK_BUILD);   // an empty queue: nothing happens
    EXPECT_EQ(tasks.m_taskCount, 0u);
}

TEST(TrnTasks, TextureOfAnOlderStampRunsBeforeANewerBuild) {
    TaskMgr tasks;
    tasks.AddChunkTask(TASK_TEXTURE, 3, {1, 0});
    tasks.AddChunkTask(TASK_BUILD, 5, {2, 0});
    std::vector<std::pair<uint32_t, uint32_t>> expected = {{TASK_TEXTURE, 1}, {TASK_BUILD, 2}};
    EXPECT_EQ(Work(&tasks), expected);
}

TEST(TrnTasks, RemovingAChunksTasks) {
    TaskMgr tasks;
    tasks.AddChunkTask(TASK_BUILD, 1, {1, 0});
    tasks.AddChunkTask(TASK_LIGHT, 1, {1, 0});
    tasks.AddChunkTask(TASK_LIGHT, 1, {2, 0});
    tasks.AddChunkTask(TASK_LIGHT, 2, {1, 0});
    EXPECT_EQ(tasks.CurrentStamp(), 1u);
    // No task has these coordinates, so nothing is removed.
    tasks.RemoveChunkTasks(TASK_BUILD, {7, 7});
    EXPECT_EQ(tasks.m_taskCount, 4u);
    // Not the active queue: the build stays active.
    tasks.RemoveChunkTasks(TASK_LIGHT, {1, 0});
    // Both light tasks of {1, 0} go, whatever their stamp: 4 - 2 = 2. The one for {2, 0} stays
    // queued.
    EXPECT_EQ(tasks.m_taskCount, 2u);
    EXPECT_EQ(tasks.m_activeTask, uint32_t(TASK_BUILD));
    EXPECT_EQ(tasks.queues[TASK_LIGHT].count, 1u);
    // The active queue emptied: the stamp's next kind follows.
    tasks.RemoveChunkTasks(TASK_BUILD, {1, 0});
    EXPECT_EQ(tasks.m_activeTask, uint32_t(TASK_LIGHT));
    EXPECT_EQ(tasks.m_stamp, 1u);
    // Each add function accepts only its own kinds: decimate tasks carry no coordinates and are
    // refused by AddChunkTask, and chunk kinds are refused by AddDecimateTask.
    EXPECT_DEATH(tasks.AddChunkTask(TASK_DECIMATE, 1, {0, 0}),
                 "No valid case for switch variable 'taskType'");
    EXPECT_DEATH(tasks.AddDecimateTask(TASK_BUILD, 1), "taskType == TASK_DECIMATE");
}
