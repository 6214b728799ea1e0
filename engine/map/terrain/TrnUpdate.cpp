// The terrain's scheduler: each frame it follows the eye (which chunks exist, which need new
// geometry, detail or textures) and works the queued tasks within a budget of work units. The
// chunks a stamp finished are installed together when the worked stamp changes.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/rtl/Mem.h"
#include "engine/gr/GrGeo.h"
#include "engine/gr/GrMaterial.h"
#include "engine/gr/GrModel.h"
#include "engine/gr/GrTexture.h"
#include "engine/gr/GrTrans.h"
#include "engine/gr/img/GrImage.h"
#include "engine/map/terrain/TrnInt.h"

// Scales the view radius in SetActiveRect before MAX_RADIUS caps the product: a radius of 8 with
// factor 1 stays 8, with factor 2 the 16 becomes 12.
uint32_t g_trnRadiusFactor = 1;

namespace {
constexpr float HALF_CELL = CHUNK_DIMS / 2;
constexpr uint32_t MAX_RADIUS = 12;
// TaskPass multiplies its explicit argument by 1000, so a flush has 5,000,000 units to spend.
constexpr uint32_t FLUSH_UNITS = 5000;   // thousands
constexpr uint32_t RENDER_GROUP_TERRAIN = 5;
constexpr uint32_t FVF_NORMAL_CHUNK = 0x105;
constexpr uint32_t FVF_DETAILED_CHUNK = 0xF05;

// Indexed by task kind. The zero belongs to the decimate task, which covers a whole batch and so
// has no flag on a single chunk; loops over the kinds must skip it, as ReleaseRect does.
const uint32_t s_queuedFlags[TASKS] = {CHUNK_FLAG_BUILD_QUEUED, CHUNK_FLAG_PREDECIMATE_QUEUED, 0,
                                       CHUNK_FLAG_LIGHT_QUEUED, CHUNK_FLAG_TEXTURE_QUEUED};

// The budget of one run of steps. Steps return false when they cannot pay, which ends the run and
// leaves the task at the head of its queue for the next one.
struct Pass {
    Terrain* terrain;
    int64_t units;

    // Takes the whole cost or nothing. A step calls this before it changes anything that the
    // payment covers, so a refused step can be repeated later from the same state.
    bool Pay(uint32_t cost) {
        if (units < int64_t(cost))
            return false;
        units -= cost;
        return true;
    }
};

void AssertClient(const Terrain* terrain) {
    ASSERT_TEXT(terrain, "terrainPtr");
    ASSERT_TEXT(terrain->type == TERRAIN_TYPE_CLIENT, "terrainPtr->type == TERRAIN_TYPE_CLIENT");
}

// Rounds down instead of towards zero, so a position just before the map's edge gives -1 and not
// 0: -10 in cells of 100 is cell -1. The bounds keep the cast to int32_t within range for huge
// values.
int32_t FloorCell(float value, float cell) {
    float f = std::floor(value / cell);
    // An eye far outside any map only needs to be far outside it.
    return f < -1e9f ? -1000000000 : f > 1e9f ? 1000000000 : int32_t(f);
}

// The flag doubles as the mark of membership, so a chunk enters a list once however many steps ask
// for it. Coordinates are stored instead of pointers because the chunk may be released while it is
// listed.
void ListChunk(Chunk* chunk, uint32_t flag, TArray<ChunkCoord>* list) {
    if (chunk->FlagTest(flag))
        return;
    chunk->FlagSet(flag);
    list->Add({chunk->x, chunk->y});
}

// Build, predecimate and texture: the whole chunk is made again.
void QueueRebuild(Terrain* terrain, Chunk* chunk, ChunkCoord coord) {
    // Callers test CHUNK_FLAG_BUILD_QUEUED first, since nothing here prevents a second set of
    // tasks. They also add one decimate task for the whole batch, without which the boxes chosen
    // by the predecimate tasks would not be triangulated.
    chunk->FlagSet(CHUNK_FLAG_BUILD_QUEUED | CHUNK_FLAG_PREDECIMATE_QUEUED |
                   CHUNK_FLAG_TEXTURE_QUEUED);
    uint32_t stamp = terrain->update.m_nextStamp;
    terrain->tasks.AddChunkTask(TASK_BUILD, stamp, coord);
    terrain->tasks.AddChunkTask(TASK_PREDECIMATE, stamp, coord);
    terrain->tasks.AddChunkTask(TASK_TEXTURE, stamp, coord);
}

// Queues a task unless the same kind already waits for this chunk. The steps clear the queued flag
// when they take the work up, so a chunk whose texture is in progress can be queued again for a
// fresh one.
void QueueOnce(Terrain* terrain, Chunk* chunk, ChunkCoord coord, uint32_t kind) {
    if (chunk->FlagTest(s_queuedFlags[kind]))
        return;
    chunk->FlagSet(s_queuedFlags[kind]);
    terrain->tasks.AddChunkTask(kind, terrain->update.m_nextStamp, coord);
}

// Rectangles are half-open: x1 and y1 lie one past the last chunk, so equal bounds hold nothing.
bool EmptyRect(const TrnRect& r) {
    return r.x0 >= r.x1 || r.y0 >= r.y1;
}

// Creates the missing chunks of the rectangle and queues a full rebuild for each one not yet
// waiting for it. A chunk that already exists is rebuilt too, which is how TrnUpdateInvalidateRect
// uses this.
void AddRect(Terrain* terrain, const TrnRect& rect) {
    bool any = false;
    for (ChunkIter it(&terrain->chunks, rect); !it.Done(); it.Advance()) {
        Chunk* chunk = terrain->chunks.GetOrCreate(it.Coord());
        if (!chunk->FlagTest(CHUNK_FLAG_BUILD_QUEUED)) {
            QueueRebuild(terrain, chunk, it.Coord());
            any = true;
        }
    }
    if (any)
        terrain->tasks.AddDecimateTask(TASK_DECIMATE, terrain->update.m_nextStamp);
}

// Declared early because ReleaseRect has to drive a running decimate task to its end.
bool RunStep(Pass* pass);

// Removes the chunks of a rectangle along with everything that still refers to them: running and
// queued tasks, the install list and the neighbours' links. The chunk itself goes last, since the
// earlier steps read its flags and neighbours.
void ReleaseRect(Terrain* terrain, const TrnRect& rect) {
    TaskMgr& tasks = terrain->tasks;
    UpdateMgr& update = terrain->update;
    // The decimate lists name chunks that may go now.
    if (tasks.m_activeTask == TASK_DECIMATE) {
        // Works the active decimate task with its own large budget, independent of the frame's.
        // The loop ends when that record is no longer the head, so it does not run on into a
        // following decimate task.
        Pass pass{terrain, 5000000};
        TaskHead* record = tasks.Head(TASK_DECIMATE);
        while (tasks.m_activeTask == TASK_DECIMATE && tasks.Head(TASK_DECIMATE) == record &&
               RunStep(&pass)) {
        }
    }
    for (ChunkIter it(&terrain->chunks, rect); !it.Done(); it.Advance()) {
        Chunk* chunk = it.Get();
        if (!chunk)
            continue;
        ChunkCoord coord = it.Coord();
        // A chunk in its second build phase has already given up its queued flag, so the loop over
        // the kinds below would not find its task. It is the one being worked, hence the head of
        // its queue.
        if (chunk->FlagTest(CHUNK_FLAG_BUILDING)) {
            tasks.PopHead(TASK_BUILD);
            chunk->FlagClear(CHUNK_FLAG_BUILDING);
        } else if (chunk->FlagTest(CHUNK_FLAG_TEXTURING)) {
            // The texture manager is told to drop its half-made work before the task record goes.
            TexMgrAbort(&terrain->textures);
            tasks.PopHead(TASK_TEXTURE);
            chunk->FlagClear(CHUNK_FLAG_TEXTURING);
        }
        for (uint32_t kind = 0; kind < TASKS; ++kind)
            if (s_queuedFlags[kind] && chunk->FlagTest(s_queuedFlags[kind])) {
                tasks.RemoveChunkTasks(kind, coord);
                chunk->FlagClear(s_queuedFlags[kind]);
            }
        // InstallAll asserts that each listed coordinate holds a built chunk, so the entry must
        // leave the list with the chunk. The last entry fills the gap, which changes the order of
        // the list but not its contents.
        if (chunk->FlagTest(CHUNK_FLAG_AWAITING_INSTALL)) {
            TArray<ChunkCoord>& list = update.m_installList;
            uint32_t i = 0;
            while (i < list.Count() && (list[i].x != coord.x || list[i].y != coord.y))
                ++i;
            ASSERT(i < list.Count());
            list[i] = list[list.Count() - 1];
            list.SetCount(list.Count() - 1);
        }
        // Directions come in opposite pairs that differ in the lowest bit. For d = 2 the
        // neighbour's way back is 3, so its link 3 is cleared and bit 3 (mask 8) is taken out of
        // its pending edges.
        for (uint32_t d = 0; d < DIRECTIONS; ++d)
            if (Chunk* neighbour = chunk->Neighbour(d)) {
                neighbour->NeighbourRef(d ^ 1) = nullptr;
                neighbour->pendingEdges &= uint8_t(~(1 << (d ^ 1)));
            }
        terrain->chunks.Release(coord);
    }
}

// Up to four strips of `rect` outside `inner` (which lies inside it): the columns on each side
// across the full height, then the rows on each side within inner's columns.
template <typename F>
void ForEachStrip(const TrnRect& rect, const TrnRect& inner, F&& f) {
    // With rect {0, 0, 10, 10} and inner {2, 3, 10, 10} the first strip has 2 x 10 chunks, the
    // third 8 x 3, and the other two are empty. The strips do not overlap, so no chunk is released
    // or added twice.
    const TrnRect strips[4] = {
        {rect.x0, rect.y0, inner.x0, rect.y1},
        {inner.x1, rect.y0, rect.x1, rect.y1},
        {inner.x0, rect.y0, inner.x1, inner.y0},
        {inner.x0, inner.y1, inner.x1, rect.y1},
    };
    for (const TrnRect& strip : strips)
        if (!EmptyRect(strip))
            f(strip);
}

// Moves the square of live chunks to a new centre. Only the difference between the old and the new
// rectangle is touched: chunks in both keep their geometry and textures.
void SetActiveRect(Terrain* terrain, int32_t cx, int32_t cy) {
    UpdateMgr& update = terrain->update;
    uint32_t radius = std::min(update.m_viewRadius * g_trnRadiusFactor, MAX_RADIUS);
    TrnDims grid = terrain->gridDims;
    auto clamp = [](int64_t value, uint32_t high) {
        return uint32_t(value < 0 ? 0 : value > high ? high : value);
    };
    // Worked in 64 bits and clamped to the grid, since the centre may be negative or a billion
    // chunks away. Centre 1, radius 3 and a grid of 8 give columns 0 up to, but not including, 5.
    TrnRect next{clamp(int64_t(cx) - radius, grid.x), clamp(int64_t(cy) - radius, grid.y),
                 clamp(int64_t(cx) + radius + 1, grid.x), clamp(int64_t(cy) + radius + 1, grid.y)};
    // An eye far past the right edge clamps both sides to the grid's width, one far past the left
    // to 0. Both become the same zero rectangle, so the memcmp below sees no change while the eye
    // stays outside.
    if (EmptyRect(next))
        next = {};
    const TrnRect old = update.m_activeRect;
    if (!memcmp(&next, &old, sizeof(next)))
        return;
    TrnRect overlap{std::max(old.x0, next.x0), std::max(old.y0, next.y0), std::min(old.x1, next.x1),
                    std::min(old.y1, next.y1)};
    if (!EmptyRect(overlap)) {
        // A radius change can move both sides of an axis at once: every side is its own strip.
        ForEachStrip(old, overlap, [&](const TrnRect& strip) { ReleaseRect(terrain, strip); });
        ForEachStrip(next, overlap, [&](const TrnRect& strip) { AddRect(terrain, strip); });
    } else {
        if (!EmptyRect(old))
            ReleaseRect(terrain, old);
        if (!EmptyRect(next))
            AddRect(terrain, next);
    }
    // Stored after the strips are handled, so they are computed from the rectangle that was live
    // until now.
    update.m_activeRect = next;
}

// Asks each built chunk of the active rectangle whether its detail still suits the eye. Answer 1
// leads to a full rebuild and answer 2 to new textures alone; in each case the boxes are chosen
// again. Unbuilt chunks are skipped because StepBuild settles their detail itself.
void Reevaluate(Terrain* terrain) {
    UpdateMgr& update = terrain->update;
    update.m_flags &= ~UPDATE_FLAG_REEVALUATE;
    bool any = false;
    for (ChunkIter it(&terrain->chunks, update.m_activeRect); !it.Done(); it.Advance()) {
        Chunk* chunk = it.Get();
        if (!ChunkIsBuilt(chunk))
            continue;
        any = true;
        uint32_t answer = ChunkDetailLevel(chunk, terrain, update.m_eye);
        if (answer == 1) {
            if (!chunk->FlagTest(CHUNK_FLAG_BUILD_QUEUED))
                QueueRebuild(terrain, chunk, it.Coord());
        } else if (answer == 2) {
            QueueOnce(terrain, chunk, it.Coord(), TASK_TEXTURE);
        }
        // After a rebuild was queued above, the predecimate flag is already set and this call adds
        // nothing.
        QueueOnce(terrain, chunk, it.Coord(), TASK_PREDECIMATE);
    }
    if (any)
        terrain->tasks.AddDecimateTask(TASK_DECIMATE, update.m_nextStamp);
}

// Puts a chunk's finished parts on screen. A new geoset or material replaces its counterpart in
// the current model if both have the same detail. Otherwise the pending part waits until its
// partner of equal detail has arrived, and the two make a new model; until then the old model
// stays.
void UpdateInstall(Terrain* terrain, Chunk* chunk) {
    bool rebuild = false;
    bool modelDetailed = chunk->FlagTest(CHUNK_FLAG_MODEL_DETAILED);
    if (chunk->pendingGeometry) {
        HandleReleaseSafe(chunk->borderModel);
        chunk->borderModel = nullptr;
        // The detail flag of the geometry describes the pending geoset, while modelDetailed
        // describes the model now shown. Swapping across a difference would pair detailed geometry
        // with a plain material, or the reverse.
        if (chunk->model && chunk->FlagTest(CHUNK_FLAG_GEOMETRY_DETAILED) == modelDetailed) {
            HandleReleaseSafe(chunk->geometry);
            chunk->geometry = chunk->pendingGeometry;
            chunk->pendingGeometry = nullptr;
            GrModelSetGeometry(chunk->model, 0, chunk->geometry);
        } else {
            rebuild = true;
        }
    }
    if (chunk->pendingMaterial) {
        if (chunk->model && chunk->FlagTest(CHUNK_FLAG_MATERIAL_DETAILED) == modelDetailed) {
            HandleReleaseSafe(chunk->material);
            chunk->material = chunk->pendingMaterial;
            chunk->pendingMaterial = nullptr;
            GrModelSetMaterial(chunk->model, 0, chunk->material);
        } else {
            rebuild = true;
        }
    }
    bool detailed = chunk->FlagTest(CHUNK_FLAG_GEOMETRY_DETAILED);
    // Both halves must be pending and agree on detail. If the geoset went detailed but the
    // material is still being made, nothing is released here.
    if (rebuild && chunk->pendingGeometry && chunk->pendingMaterial &&
        detailed == chunk->FlagTest(CHUNK_FLAG_MATERIAL_DETAILED)) {
        for (HHandle handle : {chunk->geometry, chunk->material, chunk->model})
            HandleReleaseSafe(handle);
        chunk->geometry = chunk->pendingGeometry;
        chunk->material = chunk->pendingMaterial;
        chunk->pendingGeometry = chunk->pendingMaterial = nullptr;
        chunk->model = GrModelCreate(1, &chunk->geometry, &chunk->material, nullptr, nullptr);
        GrModelResetTransform(chunk->model, 0);
        GrModelSetRenderGroup(chunk->model, RENDER_GROUP_TERRAIN);
        chunk->FlagClear(CHUNK_FLAG_MODEL_DETAILED);
        if (detailed)
            chunk->FlagSet(CHUNK_FLAG_MODEL_DETAILED);
    }
    ChunkIndexBuffer& list = chunk->m_indexBuffer;
    if (list.indices) {
        // A detailed geoset was created with its own index list in StepBuild, so a list left from
        // decimation is freed instead of being set.
        if (chunk->FlagTest(CHUNK_FLAG_DETAILED | CHUNK_FLAG_MODEL_DETAILED)) {
            MemFree(list.indices);
            list.indices = nullptr;
        } else if (chunk->geometry) {
            // Without an installed geoset the list waits for the one the other half brings.
            GrGeosetSetIndices(chunk->geometry, list.count, list.indices, list.vertexRange,
                               GR_GEOSET_ADOPT_INDICES);
            // The geoset has adopted the memory, so the chunk must forget the pointer or the list
            // would have two owners.
            list.indices = nullptr;
            chunk->triangleCount = list.count / 3;
        }
    }
    chunk->FlagClear(CHUNK_FLAG_AWAITING_INSTALL | CHUNK_FLAG_DETAIL_PENDING);
    // Display mode 1 shows one texture over the whole map: each chunk takes its piece of it.
    if (chunk->model && terrain->textures.m_displayMode == 1) {
        // On a grid 8 chunks wide, chunk column 2 is scaled by 1/8 and shifted by 2/8 - 1/512. The
        // push and pop leave the texture transform stack as it was.
        float gx = float(terrain->gridDims.x), gy = float(terrain->gridDims.y);
        GrTransformPush(GR_TRANSFORM_TEXTURE0);
        GrTransformIdentity(GR_TRANSFORM_TEXTURE0);
        GrTransformTranslate(GR_TRANSFORM_TEXTURE0, {float(chunk->x) / gx - 1 / (64 * gx),
                                                     float(chunk->y) / gy - 1 / (64 * gy), 0});
        GrTransformScale(GR_TRANSFORM_TEXTURE0, {1 / gx, 1 / gy, 0});
        GrModelSetTextureTransform(chunk->model, 0);
        GrTransformPop(GR_TRANSFORM_TEXTURE0, 1);
    }
}

// Installs the listed chunks in one go, so neighbours whose shared edges changed together also
// appear together. Call it only between stamps or with no tasks left; ReleaseRect keeps the list
// free of chunks that have gone.
void InstallAll(Terrain* terrain) {
    UpdateMgr& update = terrain->update;
    for (const ChunkCoord& coord : update.m_installList) {
        Chunk* chunk = terrain->chunks.Get(coord);
        ASSERT_TEXT(ChunkIsBuilt(chunk) && chunk->FlagTest(CHUNK_FLAG_AWAITING_INSTALL),
                    "ChunkIsBuilt(chunk) && chunk->FlagTest(CHUNK_FLAG_AWAITING_INSTALL)");
        UpdateInstall(terrain, chunk);
    }
    update.m_installList.SetCount(0);
}

Chunk* HeadChunk(Terrain* terrain, uint32_t kind) {
    auto* task = static_cast<ChunkTask*>(terrain->tasks.Head(kind));
    ASSERT_TEXT(task, "task");
    return terrain->chunks.Get({task->x, task->y});
}

// Builds the head chunk in two phases, each paid separately. The first writes vertices into a
// buffer of the update manager, and the second turns that buffer into a geoset. The buffer is
// shared, so one chunk must finish both before the next begins.
bool StepBuild(Pass* pass) {
    Terrain* terrain = pass->terrain;
    UpdateMgr& update = terrain->update;
    auto* task = static_cast<BuildTask*>(terrain->tasks.Head(TASK_BUILD));
    ASSERT_TEXT(task, "task");
    ChunkCoord coord{task->x, task->y};
    Chunk* chunk = terrain->chunks.Get(coord);
    bool detailed = chunk->FlagTest(CHUNK_FLAG_DETAILED);
    switch (task->phase) {
        case 0: {
            // The price follows the detail flag as it stands before a first build has chosen it,
            // so a new chunk whose flag is still clear pays 120.
            if (!pass->Pay(detailed ? 1000 : 120))
                return false;
            // First build only. Placement and corner heights are set before ChunkDetailLevel is
            // asked about the chunk, and its answer is dropped because everything is being made
            // anyway. The flag is read again afterwards, since it selects the kind of vertices.
            if (!ChunkIsBuilt(chunk)) {
                ChunkSetPlacement(chunk, coord, terrain);
                ChunkLinkNeighbours(terrain, coord);
                uint32_t x = coord.x * CHUNK_SIZE, y = coord.y * CHUNK_SIZE;
                ChunkSetCornerHeights(chunk, TrnMapGetHeight(terrain, x, y),
                                      TrnMapGetHeight(terrain, x + CHUNK_SIZE, y),
                                      TrnMapGetHeight(terrain, x, y + CHUNK_SIZE),
                                      TrnMapGetHeight(terrain, x + CHUNK_SIZE, y + CHUNK_SIZE));
                ChunkDetailLevel(chunk, terrain, update.m_eye);
                chunk->FlagSet(CHUNK_FLAG_BUILT);
                detailed = chunk->FlagTest(CHUNK_FLAG_DETAILED);
            }
            if (detailed)
                BuildDetailedVertices(terrain, coord);
            else
                BuildVertexTemplate(terrain, coord);
            // From here ReleaseRect recognises the chunk by CHUNK_FLAG_BUILDING, and a new rebuild
            // can be queued even though this one is not finished.
            chunk->FlagClear(CHUNK_FLAG_BUILD_QUEUED);
            chunk->FlagSet(CHUNK_FLAG_BUILDING);
            task->phase = 1;
            return true;
        }
        case 1: {
            ASSERT_TEXT(ChunkIsBuilt(chunk), "ChunkIsBuilt(chunk)");
            bool heights = chunk->FlagTest(CHUNK_FLAG_HEIGHTS_CHANGED);
            // Changed heights make the phase dearer because the box errors and peaks are computed
            // again: 970 instead of 100 for a plain chunk.
            if (!pass->Pay(heights ? (detailed ? 1000 : 970) : (detailed ? 130 : 100)))
                return false;
            if (heights) {
                ComputeBoxErrors(terrain, coord);
                ComputeBoxPeaks(terrain, coord);
                chunk->FlagClear(CHUNK_FLAG_HEIGHTS_CHANGED);
            }
            HHandle geoset;
            if (detailed) {
                TrnDetailedVertex* vertex = update.m_detailedVertices;
                ASSERT_TEXT(vertex, "vertex");
                auto* indices = static_cast<uint16_t*>(MEMALLOC(6 * 1024 * sizeof(uint16_t), 0));
                // Each quad has four vertices of its own. Quad 1 gets 4, 5, 6, 6, 5, 7, and the
                // last quad ends at 4 * 1023 + 3 = 4095, which fits 16 bits.
                for (uint32_t k = 0; k < 1024; ++k) {
                    const uint16_t quad[6] = {0, 1, 2, 2, 1, 3};
                    for (uint32_t i = 0; i < 6; ++i)
                        indices[6 * k + i] = uint16_t(4 * k + quad[i]);
                }
                geoset =
                    GrGeosetCreate(TRN_DETAILED_VERTICES, FVF_DETAILED_CHUNK, vertex, 6 * 1024,
                                   indices, GR_GEOSET_ADOPT_INDICES | GR_GEOSET_ADOPT_VERTICES);
                // The geoset owns the vertices now; a pointer left here would be freed a second
                // time by TrnUpdateDestroy.
                update.m_detailedVertices = nullptr;
            } else {
                // The template is not adopted, so it stays with the update manager for the next
                // chunk. The geoset starts without indices; UpdateInstall sets the list that
                // decimation makes.
                geoset = GrGeosetCreate(TRN_CHUNK_VERTICES, FVF_NORMAL_CHUNK,
                                        update.m_vertexTemplate.vertices, 0, nullptr, 0);
            }
            ChunkSetPendingGeometry(chunk, geoset);
            HandleReleaseSafe(geoset);
            chunk->FlagClear(CHUNK_FLAG_BUILDING);
            chunk->FlagSet(CHUNK_FLAG_NEW_GEOMETRY);
            ListChunk(chunk, CHUNK_FLAG_AWAITING_INSTALL, &update.m_installList);
            terrain->tasks.PopHead(TASK_BUILD);
            return true;
        }
        default:
            ASSERT_NO_CASE(phase);
    }
}

// Chooses the chunk's boxes for the current eye and lets ChunkSelectBoxes add to the triangulate
// list, which the batch's decimate task then works through.
bool StepPredecimate(Pass* pass) {
    Terrain* terrain = pass->terrain;
    Chunk* chunk = HeadChunk(terrain, TASK_PREDECIMATE);
    if (!pass->Pay(45))
        return false;
    if (ChunkIsBuilt(chunk)) {
        chunk->FlagClear(CHUNK_FLAG_PREDECIMATE_QUEUED);
        ChunkSelectBoxes(chunk, terrain->update.m_eye, &terrain->update.m_triangulateList);
    }
    terrain->tasks.PopHead(TASK_PREDECIMATE);
    return true;
}

// A chunk of a decimate list that is still the one listed (a released coordinate may hold a
// chunk made since).
Chunk* ListedChunk(Terrain* terrain, ChunkCoord coord, uint32_t flag) {
    Chunk* chunk = terrain->chunks.Get(coord);
    return ChunkIsBuilt(chunk) && chunk->FlagTest(flag) ? chunk : nullptr;
}

// Takes a batch through triangulation, stitching of shared edges and index lists. The position in
// each list is kept in m_progress, so a pass that runs out of units resumes at the entry it could
// not pay for. The counts are read afresh each round because the calls receive the lists and may
// extend them.
bool StepDecimate(Pass* pass) {
    Terrain* terrain = pass->terrain;
    UpdateMgr& update = terrain->update;
    auto* task = static_cast<DecimateTask*>(terrain->tasks.Head(TASK_DECIMATE));
    ASSERT_TEXT(task, "task");
    switch (task->phase) {
        case 0: {
            for (uint32_t& i = update.m_progress[2]; i < update.m_triangulateList.Count(); ++i) {
                Chunk* chunk = ListedChunk(terrain, update.m_triangulateList[i],
                                           CHUNK_FLAG_AWAITING_TRIANGULATION);
                if (!chunk)
                    continue;
                // About 200 units plus 1.4 for each leaf: 100 leaves give 348100 / 1024 = 339. The
                // cap of 1000 applies from 572 leaves up and lets a pass that starts with 1000
                // units afford a chunk of any size.
                uint32_t cost = (chunk->newBoxes.LeafCount() * 1433 + 204800) / 1024;
                if (!pass->Pay(std::min(cost, 1000u)))
                    return false;
                ChunkTriangulate(chunk, terrain->gridDims, &update.m_triangulateList,
                                 &update.m_stitchList);
                ChunkQueueNeighbourStitches(chunk, &update.m_stitchList);
                ListChunk(chunk, CHUNK_FLAG_AWAITING_MODELING, &update.m_modelList);
                ListChunk(chunk, CHUNK_FLAG_AWAITING_INSTALL, &update.m_installList);
            }
            // With no stitches noted, the second phase is skipped.
            task->phase = update.m_stitchList.Count() ? 1 : 2;
            return true;
        }
        case 1: {
            for (uint32_t& i = update.m_progress[1]; i < update.m_stitchList.Count(); ++i) {
                // Copied, not referenced: ChunkSendEdgeSplits is handed the same list, and growth
                // could move its storage.
                StitchEntry entry = update.m_stitchList[i];
                Chunk* chunk = terrain->chunks.Get({entry.x, entry.y});
                ChunkCoord at;
                if (!ChunkIsBuilt(chunk) ||
                    !ChunkNeighbourCoord(&terrain->chunks, {entry.x, entry.y}, entry.direction,
                                         &at))
                    continue;
                Chunk* neighbour = terrain->chunks.Get(at);
                if (!ChunkIsBuilt(neighbour))
                    continue;
                if (!pass->Pay(5))
                    return false;
                ChunkSendEdgeSplits(chunk, terrain->gridDims, neighbour, entry.direction,
                                    &update.m_stitchList);
                // The splits change the neighbour's triangles, so the neighbour needs a new index
                // list and an install even if it was not in the batch itself.
                ListChunk(neighbour, CHUNK_FLAG_AWAITING_MODELING, &update.m_modelList);
                ListChunk(neighbour, CHUNK_FLAG_AWAITING_INSTALL, &update.m_installList);
            }
            task->phase = 2;
            return true;
        }
        case 2: {
            for (uint32_t& i = update.m_progress[0]; i < update.m_modelList.Count(); ++i) {
                Chunk* chunk =
                    ListedChunk(terrain, update.m_modelList[i], CHUNK_FLAG_AWAITING_MODELING);
                if (!chunk)
                    continue;
                if (!pass->Pay(std::min(chunk->boxes->LeafCount() + 100, 1000u)))
                    return false;
                ChunkBuildIndexList(chunk);
            }
            // The lists and positions are shared by successive decimate tasks, so they are emptied
            // along with the task. A position left over would make the next batch skip its first
            // entries.
            terrain->tasks.PopHead(TASK_DECIMATE);
            update.m_stitchList.SetCount(0);
            update.m_triangulateList.SetCount(0);
            update.m_modelList.SetCount(0);
            memset(update.m_progress, 0, sizeof(update.m_progress));
            return true;
        }
        default:
            ASSERT_NO_CASE(phase);
    }
}

bool StepLight(Pass* pass) {
    Terrain* terrain = pass->terrain;
    Chunk* chunk = HeadChunk(terrain, TASK_LIGHT);
    if (!pass->Pay(1000))
        return false;
    if (ChunkIsBuilt(chunk)) {
        chunk->FlagClear(CHUNK_FLAG_LIGHT_QUEUED);
        chunk->FlagSet(CHUNK_FLAG_LIGHTING);
        uint32_t x = chunk->x * CHUNK_SIZE, y = chunk->y * CHUNK_SIZE;
        // The end is exclusive, so the + 1 takes in the vertices on the far edges, which the chunk
        // shares with its neighbours.
        TrnUpdateIntensityRect(terrain, x, y, x + CHUNK_SIZE + 1, y + CHUNK_SIZE + 1);
        chunk->FlagClear(CHUNK_FLAG_LIGHTING);
    }
    terrain->tasks.PopHead(TASK_LIGHT);
    return true;
}

// Runs one phase of the head texture task. The texture manager's steps get the units directly and
// charge for themselves; they also get the task, whose phase is read here but not written. The
// chunk is listed for install only after its material is made.
bool StepTexture(Pass* pass) {
    Terrain* terrain = pass->terrain;
    auto* task = static_cast<TextureTask*>(terrain->tasks.Head(TASK_TEXTURE));
    ASSERT_TEXT(task, "task");
    Chunk* chunk = terrain->chunks.Get({task->x, task->y});
    switch (task->phase) {
        case 0:
            if (!ChunkIsBuilt(chunk)) {
                terrain->tasks.PopHead(TASK_TEXTURE);
                return true;
            }
            if (!TexMgrCornerStep(terrain, task, &pass->units))
                return false;
            chunk->buildLevel = chunk->wantedLevel;
            // Swaps waiting for working, so ReleaseRect knows to abort the texture manager and
            // QueueOnce accepts another request.
            chunk->FlagClear(CHUNK_FLAG_TEXTURE_QUEUED);
            chunk->FlagSet(CHUNK_FLAG_TEXTURING);
            return true;
        case 1:
            return TexMgrShadowStep(terrain, task, &pass->units);
        case 2:
            return TexMgrLightStep(terrain, task, &pass->units);
        case 3:
            return TexMgrBlendLoStep(terrain, task, &pass->units);
        case 4:
            return TexMgrBlendLoMips(terrain, task, &pass->units);
        case 5:
            if (!(chunk->FlagTest(CHUNK_FLAG_DETAILED)
                      ? TexMgrBuildMaterialDetailed(terrain, task, &pass->units)
                      : TexMgrBuildMaterial(terrain, task, &pass->units)))
                return false;
            ListChunk(chunk, CHUNK_FLAG_AWAITING_INSTALL, &terrain->update.m_installList);
            chunk->FlagClear(CHUNK_FLAG_TEXTURING);
            terrain->tasks.PopHead(TASK_TEXTURE);
            return true;
        default:
            ASSERT_NO_CASE(task->phase);
    }
}

bool RunStep(Pass* pass) {
    switch (pass->terrain->tasks.m_activeTask) {
        case TASK_BUILD:
            return StepBuild(pass);
        case TASK_PREDECIMATE:
            return StepPredecimate(pass);
        case TASK_DECIMATE:
            return StepDecimate(pass);
        case TASK_LIGHT:
            return StepLight(pass);
        case TASK_TEXTURE:
            return StepTexture(pass);
        default:
            return false;
    }
}

// Spends one budget on the queues. Each turn runs a single step, and when the stamp of the work
// changes, the chunks finished under the previous stamp are installed first. The loop ends when a
// step makes no progress, the units are used up or no tasks are left.
void TaskPass(Terrain* terrain, uint32_t explicitUnits) {
    UpdateMgr& update = terrain->update;
    TaskMgr& tasks = terrain->tasks;
    if (update.m_flags & UPDATE_FLAG_SUSPENDED)
        return;
    // With nothing queued there is no stamp change to wait for, so a pending request is served at
    // once. It may queue tasks, hence the second test of the count below.
    if (!tasks.m_taskCount && (update.m_flags & UPDATE_FLAG_REEVALUATE))
        Reevaluate(terrain);
    if (!tasks.m_taskCount) {
        // The last batch finished with the units of an earlier pass.
        if (update.m_installList.Count())
            InstallAll(terrain);
        return;
    }
    uint32_t budget =
        explicitUnits ? explicitUnits : std::max(update.m_budgetLevel, update.m_dynamicBudget);
    Pass pass{terrain, int64_t(uint32_t(budget * 1000u))};
    // The boost fades by one a pass, from 10 to 9 and so on down to 3, while the 5000 of a jump
    // lasts for a single pass.
    update.m_dynamicBudget =
        update.m_dynamicBudget == 5000 ? 3 : std::max(update.m_dynamicBudget - 1, 3u);
    if (pass.units <= 0)
        return;
    bool progress;
    do {
        uint32_t stamp = tasks.CurrentStamp();
        if (stamp != update.m_lastStamp) {
            InstallAll(terrain);
            update.m_lastStamp = stamp;
            // Re-evaluated only between stamps, so a batch in progress is not mixed with the
            // answers for a newer eye.
            if (update.m_flags & UPDATE_FLAG_REEVALUATE)
                Reevaluate(terrain);
        }
        if (tasks.m_activeTask == TASK_NONE && !tasks.m_taskCount)
            break;
        if (tasks.m_activeTask == TASK_NONE)
            tasks.CurrentStamp();
        progress = RunStep(&pass);
        if (!tasks.m_taskCount) {
            // The numbering starts over once the queues are empty. The all-ones value differs from
            // the restarted stamp 0, so the next batch counts as a change.
            update.m_nextStamp = 0;
            update.m_lastStamp = 0xFFFFFFFF;
        }
    } while (progress && pass.units > 0);
}
}   // namespace

// Call once a frame. It sets the budget from how far the eye moved, shifts the active chunks when
// the eye enters another one and then runs a pass if runWork is set. Rows count down from the
// rectangle's top edge, which is why y is subtracted from y1.
void TrnUpdate(Terrain* terrain, const Vector3& eye, const Vector3& target, uint32_t runWork) {
    AssertClient(terrain);
    UpdateMgr& update = terrain->update;
    float x0 = terrain->rect.x0, y1 = terrain->rect.y1;
    int32_t row = FloorCell(y1 - eye.y, HALF_CELL), col = FloorCell(eye.x - x0, HALF_CELL);
    bool near = false;
    if (row >= 0 && col >= 0) {
        static const int8_t s_offsets[4][4][2] = {
            {{-1, -1}, {0, -1}, {-1, 0}, {0, 0}},
            {{0, -1}, {1, -1}, {1, 0}, {0, 0}},
            {{-1, 0}, {-1, 1}, {0, 1}, {0, 0}},
            {{1, 0}, {0, 1}, {1, 1}, {0, 0}},
        };
        // The half of the chunk the eye is in selects the neighbours on that side. Column 5, row 2
        // is chunk (2, 1), right half, upper half: quarter 1 looks at (2, 0), (3, 0), (3, 1) and
        // (2, 1).
        uint32_t quarter = 2 * (row & 1) + (col & 1);
        for (const auto& offset : s_offsets[quarter]) {
            int64_t x = int64_t(col / 2) + offset[0], y = int64_t(row / 2) + offset[1];
            if (x < 0 || y < 0 || x >= terrain->gridDims.x || y >= terrain->gridDims.y)
                continue;
            Chunk* chunk = terrain->chunks.Get({uint32_t(x), uint32_t(y)});
            near = near || (chunk && chunk->FlagTest(CHUNK_FLAG_DETAIL_PENDING));
        }
    }
    if (near)
        update.m_flags |= UPDATE_FLAG_NEAR;
    else
        update.m_flags &= ~UPDATE_FLAG_NEAR;
    float mx = eye.x - update.m_eye.x, my = eye.y - update.m_eye.y;
    // 2359296 is 1536 squared, so a move of more than 1536 units since the last call counts as a
    // jump and gets 5000 thousand units. It must be measured before m_eye is overwritten below.
    uint32_t budget = mx * mx + my * my > 2359296.0f ? 5000 : near ? 10 : 3;
    // The previous call did no work, so its budget is still unspent. The larger one is kept: a
    // jump seen without work still gets its 5000 on the next call.
    if (update.m_flags & UPDATE_FLAG_IDLE) {
        update.m_flags &= ~UPDATE_FLAG_IDLE;
        budget = std::max(budget, update.m_dynamicBudget);
    }
    update.m_dynamicBudget = budget;
    if (!runWork)
        update.m_flags |= UPDATE_FLAG_IDLE;
    if (col != update.m_eyeHalfCell[0] || row != update.m_eyeHalfCell[1]) {
        // Raised before SetActiveRect, so the chunks it adds are queued under the new stamp and
        // not together with earlier work.
        ++update.m_nextStamp;
        update.m_eyeHalfCell[0] = col;
        update.m_eyeHalfCell[1] = row;
        int32_t cx = FloorCell(eye.x - x0, CHUNK_DIMS), cy = FloorCell(y1 - eye.y, CHUNK_DIMS);
        if (cx != update.m_eyeChunk[0] || cy != update.m_eyeChunk[1]) {
            update.m_eyeChunk[0] = cx;
            update.m_eyeChunk[1] = cy;
            SetActiveRect(terrain, cx, cy);
        }
        update.m_flags |= UPDATE_FLAG_REEVALUATE;
    }
    // Set before the pass, since the build, predecimate and re-evaluation work reads the eye from
    // here.
    update.m_eye = eye;
    update.m_target = target;
    if (runWork)
        TaskPass(terrain, 0);
}

// One large pass, not a promise of empty queues: a suspended terrain does nothing here.
void TrnUpdateFlush(Terrain* terrain) {
    if (terrain->tasks.m_taskCount)
        TaskPass(terrain, FLUSH_UNITS);
}

// Works ahead until the given chunk is triangulated or the tasks run out. Suspension is lifted for
// the duration, as TaskPass would otherwise return at once and the loop would not end. After a
// jump a single large pass is made instead.
void TrnUpdateFinishChunk(Terrain* terrain, Chunk* chunk, uint32_t units) {
    UpdateMgr& update = terrain->update;
    uint32_t flags = update.m_flags;
    update.m_flags &= ~UPDATE_FLAG_SUSPENDED;
    if (update.m_dynamicBudget == 5000) {
        TaskPass(terrain, FLUSH_UNITS);
    } else {
        while (chunk->FlagTest(CHUNK_FLAG_UNTRIANGULATED) && terrain->tasks.m_taskCount)
            TaskPass(terrain, units);
    }
    update.m_flags = flags;
}

// Bit 2 of the flags queues new light for each built chunk. Bit 1 rebuilds the detailed ones; the
// others get new textures only. The stamp is left alone, so the work joins the current batch
// unless the caller raises it first.
void TrnUpdateRefreshRect(Terrain* terrain, const TrnRect& rect, uint32_t flags) {
    bool rebuilt = false;
    for (ChunkIter it(&terrain->chunks, rect); !it.Done(); it.Advance()) {
        Chunk* chunk = it.Get();
        if (!ChunkIsBuilt(chunk))
            continue;
        if (flags & 2)
            terrain->tasks.AddChunkTask(TASK_LIGHT, terrain->update.m_nextStamp, it.Coord());
        if ((flags & 1) && chunk->FlagTest(CHUNK_FLAG_DETAILED) &&
            !chunk->FlagTest(CHUNK_FLAG_BUILD_QUEUED)) {
            QueueRebuild(terrain, chunk, it.Coord());
            rebuilt = true;
        } else {
            QueueOnce(terrain, chunk, it.Coord(), TASK_TEXTURE);
        }
    }
    if (rebuilt)
        terrain->tasks.AddDecimateTask(TASK_DECIMATE, terrain->update.m_nextStamp);
}

// Rebuilds the chunks of the rectangle and refreshes up to two columns to its right. For columns 3
// to 4 (x1 = 5) in an active rectangle ending at 10, columns 5 and 6 are refreshed, and of those
// only the detailed chunks are rebuilt.
void TrnUpdateInvalidateRect(Terrain* terrain, const TrnRect& rect) {
    UpdateMgr& update = terrain->update;
    ++update.m_nextStamp;
    AddRect(terrain, rect);
    const TrnRect& active = update.m_activeRect;
    if (rect.x1 < active.x1) {
        TrnRect right{std::max(rect.x1, active.x0), std::max(rect.y0, active.y0),
                      std::min(rect.x1 + 2, active.x1), std::min(rect.y1, active.y1)};
        if (!EmptyRect(right))
            TrnUpdateRefreshRect(terrain, right, 1);
    }
}

void TrnUpdateRefreshStamped(Terrain* terrain, const TrnRect& rect, uint32_t flags) {
    ++terrain->update.m_nextStamp;
    TrnUpdateRefreshRect(terrain, rect, flags);
}

void TrnUpdateDestroy(Terrain* terrain) {
    TrnUpdateFlush(terrain);
    // A detailed build that stopped between its two phases leaves its vertices here, not yet
    // adopted by a geoset.
    MemFree(terrain->update.m_detailedVertices);
    terrain->update.m_detailedVertices = nullptr;
}
