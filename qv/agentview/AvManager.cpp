// The view manager: every view of the current map by agent id, its two lists by kind, the
// spatial partition, the focus, the name masks, the overlay counter and the modes; the update and
// render passes, the pick under the mouse and target cycling.
#include <algorithm>
#include <cmath>
#include <cstddef>

#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "engine/gr/GrModel.h"
#include "engine/gr/GrTrans.h"
#include "engine/map/Map.h"
#include "engine/map/MapVis.h"
#include "qv/agentview/AvInt.h"

namespace {
// Bounds two searches: how far around the eye cells are looked up for visibility, and how long a
// pick ray is before the terrain cuts it.
constexpr float VIEW_REACH = 5000.0f;
// Exclusive limit on a target's score. Distance counts one to one in that score, so a view
// straight ahead with no penalty has to be nearer than 4500.
constexpr float TARGET_SCORE_LIMIT = 4500.0f;
constexpr float MANAGER_TWO_PI = 6.2831855f;
constexpr float MIN_PARTITION_RADIUS = 1.0f;
// Goes both to the partition's creation and into CELL_SIZE. StampVisible turns cell rectangles
// into rows and columns with CELL_SIZE, so the two must stay equal.
constexpr uint32_t CELL_TILES = 8;
constexpr uint32_t CELL_SAMPLES = CELL_TILES;   // one terrain sample per partition tile
constexpr float CELL_SIZE = PARTITION_TILE_SIZE * CELL_TILES;
// log2(8) - log2(2): the visibility level whose bits are as large as a partition cell.
constexpr uint32_t VIS_QUERY_LEVEL = 2;
constexpr int32_t CELLS_PER_CHUNK = int32_t(MAP_CHUNK_SIZE / CELL_SAMPLES);
// The visibility grid is square, with this many bits on a side. Its rows are padded to whole
// 32-bit words, so 33 bits would take two words.
constexpr uint32_t VIS_ROWS = MAP_CX >> VIS_QUERY_LEVEL;
constexpr uint32_t VIS_ROW_DWORDS = (VIS_ROWS + 31) / 32;

// State of one run of target cycling. The focus position and heading are a snapshot that LoadFocus
// renews, and the scores are measured against it; a change of mask starts the run over.
struct TargetCycle {
    AgentView* current = nullptr;
    uint32_t mask = 0;
    float focusX = 0.0f, focusY = 0.0f, focusHeading = 0.0f;
    // Kept in stepping order and linked through the view itself, so a linked m_selectLink means
    // that the view was already visited in this run.
    TList<AgentView> visited{LIST_LINK_OFFSET(AgentView, m_selectLink)};
};

struct Manager {
    bool up = false;
    // Indexed by agent id, with null for ids that have no view. Every reader must check for null
    // and for an id past the end.
    TArray<AgentView*> table;
    TList<AgentView> chars{LIST_LINK_OFFSET(AgentView, m_managerLink)};
    TList<AgentView> others{LIST_LINK_OFFSET(AgentView, m_managerLink)};
    Partition partition;
    // The stamp for marking views without clearing old marks: raising it makes earlier stamps
    // stale at once. Visibility and the rectangle query share it.
    uint32_t frameCounter = 0;
    TArray<AgentView*> hover;
    TArray<HModel> deferred;
    // Scratch space for AvManagerFindInRect, which expects it empty on entry and empties it before
    // returning.
    TArray<AgentView*> reusable;
    // Owns the model handles of the last collect pass. Views refer to them by first index and
    // count, so the order must not change until the next pass.
    TArray<HGrModel> collected;
    TargetCycle cycle;
    Vector3 focusPosition = {};
    uint32_t focusAgent = 0;
    uint32_t focusMarker = 0;
    uint32_t maskA = 0, maskB = 0;
    int32_t refCountAlert = 0;
    uint32_t flags = 0;
    // Zero or more means shown. The first hide at 0 gives -1, further hides go lower, and shows
    // above 0 are saved up and cancel as many later hides.
    int32_t overlayCounter = 0;
    void* damageDisplay = nullptr;
    // The directions have defaults so that they are usable before the camera is first set and when
    // eye and target coincide.
    Vector3 eye = {}, target = {}, dir = {0, 1, 0};
    Vector2 dir2d = {0, 1};
};
Manager s_mgr;   // main context thread only

void ForEachView(void (*fn)(AgentView*, uintptr_t), uintptr_t arg) {
    for (uint32_t i = 0; i < s_mgr.table.Count(); ++i)
        if (AgentView* view = s_mgr.table[i])
            fn(view, arg);
}

// owner[0] holds the stamp of the normal view and owner[1] that of the water reflection. One
// current stamp is enough to keep the view, so something seen just as a reflection is still
// collected.
bool IsCulled(const AgentView* view) {
    return view->m_partitionEntry.owner[0] != s_mgr.frameCounter &&
           view->m_partitionEntry.owner[1] != s_mgr.frameCounter;
}

void PartitionPlace(AgentView* view) {
    if (!s_mgr.partition.IsCreated())
        return;
    // A view without bounds yet (its model still loading) still stands in its cell.
    const float point[2] = {view->m_position.x, view->m_position.y};
    // The radius is raised to the minimum, so a view with a radius of 0 still covers an area.
    s_mgr.partition.InsertRadius(view, point, std::fmax(view->Radius(), MIN_PARTITION_RADIUS));
}
}   // namespace

bool AvManagerIsUp() {
    return s_mgr.up;
}

// Needs the map to exist, since the partition is laid over its rectangle. The table and lists are
// not reset here; AvManagerShutdown leaves them empty.
void AvManagerInit() {
    // The partition keeps its bookkeeping inside the view, so it must know where that entry lies
    // before a view is inserted.
    s_mgr.partition.SetEntryOffset(uint32_t(LIST_LINK_OFFSET(AgentView, m_partitionEntry)));
    s_mgr.partition.Create(MapGetRect(), CELL_TILES);
    s_mgr.frameCounter = 0;
    s_mgr.focusPosition = {};
    s_mgr.focusAgent = s_mgr.focusMarker = 0;
    s_mgr.maskA = s_mgr.maskB = 0;
    s_mgr.refCountAlert = 0;
    s_mgr.flags = 0;
    s_mgr.overlayCounter = 0;
    s_mgr.up = true;
}

void AvManagerShutdown() {
    // AvManagerRemove shortens the table while this loop runs. With ids 1 and 4 the count stays 5
    // after the first removal and drops to 0 after the second, which ends the loop.
    for (uint32_t i = 0; i < s_mgr.table.Count(); ++i)
        if (AgentView* view = s_mgr.table[i])
            AvManagerRemove(view);
    // Released after the views are gone, so that a model deferred during their removal is released
    // too.
    for (HModel model : s_mgr.deferred)
        HandleRelease(model);
    for (HGrModel model : s_mgr.collected)
        HandleRelease(model);
    s_mgr.deferred.Release();
    s_mgr.collected.Release();
    s_mgr.table.Release();
    s_mgr.hover.Release();
    s_mgr.reusable.Release();
    AvTargetReset();
    s_mgr.partition.Clear();
    // Destroyed and built again in place, so the next AvManagerInit starts from a
    // default-constructed partition.
    s_mgr.partition.~Partition();
    new (&s_mgr.partition) Partition;
    s_mgr.up = false;
}

// The manager takes ownership: AvManagerRemove deletes the view. The kind picks the list here and
// the finders rely on it later, so it must be set before the call.
void AvManagerAdd(AgentView* view) {
    const uint32_t id = view->m_agentId;
    if (s_mgr.table.Count() <= id) {
        const uint32_t old = s_mgr.table.Count();
        s_mgr.table.SetCount(id + 1);
        // Null marks a free id, so the new slots have to be cleared. With a count of 3 and id 7
        // the table grows to 8 and slots 3 to 7 are zeroed.
        s_mgr.table.Zero(old, id + 1 - old);
    }
    s_mgr.table[id] = view;
    (view->m_kind == AGENTVIEW_KIND_CHAR ? s_mgr.chars : s_mgr.others).LinkTail(view);
    PartitionPlace(view);
    // SetNameMask reaches the views present when a mask changes, so a later arrival must be
    // matched against the current masks here.
    if (s_mgr.maskA && view->Match(s_mgr.maskA, nullptr))
        view->SetFlag(AV_VIEW_SHOW_A, true);
    if (s_mgr.maskB && view->Match(s_mgr.maskB, nullptr))
        view->SetFlag(AV_VIEW_SHOW_B, true);
}

// Gives null for an id past the table as well as for an id without a view, so callers may pass an
// id whose view is gone.
AgentView* ManagerFindAgent(uint32_t agentId) {
    return agentId < s_mgr.table.Count() ? s_mgr.table[agentId] : nullptr;
}

static AgentView* FindKind(uint32_t agentId, uint32_t kind) {
    AgentView* view = ManagerFindAgent(agentId);
    return view && view->m_kind == kind ? view : nullptr;
}

CharView* AvManagerFindChar(uint32_t agentId) {
    return static_cast<CharView*>(FindKind(agentId, AGENTVIEW_KIND_CHAR));
}

AgentView* AvManagerFindGadget(uint32_t agentId) {
    return FindKind(agentId, AGENTVIEW_KIND_GADGET);
}

AgentView* AvManagerFindItem(uint32_t agentId) {
    return FindKind(agentId, AGENTVIEW_KIND_ITEM);
}

uint32_t AvManagerTableCount() {
    return s_mgr.table.Count();
}

// Takes the view out of everything here that points to it, then deletes it. The caller's pointer
// is dead afterwards.
void AvManagerRemove(AgentView* view) {
    // AvTargetForget asserts that the view is linked, so the check must come first.
    if (view->m_selectLink.IsLinked())
        AvTargetForget(view);
    // The flag goes with membership in the hover array, which saves the search for other views.
    // Order there has no meaning, so an unordered delete will do.
    if (view->m_flags & AV_VIEW_HOVER) {
        for (uint32_t i = 0; i < s_mgr.hover.Count(); ++i) {
            if (s_mgr.hover[i] == view) {
                s_mgr.hover.DeleteUnordered(i);
                break;
            }
        }
    }
    AvSelectForget(view, view->m_kind == AGENTVIEW_KIND_CHAR);
    view->FlushPending();
    view->m_managerLink.Unlink();
    const uint32_t id = view->m_agentId;
    // The slot is cleared just when it still holds this view; another view stored under the same
    // id stays.
    if (id < s_mgr.table.Count() && s_mgr.table[id] == view) {
        s_mgr.table[id] = nullptr;
        if (id + 1 == s_mgr.table.Count()) {
            // Trims the empty tail so that table walks stay short. With views at 2 and 5, removing
            // 5 lowers the count to 3.
            uint32_t count = id;
            while (count && !s_mgr.table[count - 1])
                --count;
            s_mgr.table.SetCountLower(count);
        }
    }
    // Must precede the delete, because the partition's cells hold tags that point to the view.
    if (s_mgr.partition.IsCreated())
        s_mgr.partition.Remove(view);
    delete view;
}

// Appends ids in ascending order and leaves what is already in the array, so the caller clears it
// if needed.
void AvManagerFindMatching(uint32_t mask, TArray<uint32_t>* out) {
    for (uint32_t i = 0; i < s_mgr.table.Count(); ++i) {
        AgentView* view = s_mgr.table[i];
        if (view && view->Match(mask, nullptr))
            out->Add(view->m_agentId);
    }
}

// Works by whole cells: positions are not tested against the rectangle, so a matching view near it
// but outside may be reported. Ids are appended in cell order, not sorted.
void AvManagerFindInRect(const RectF& rect, uint32_t mask, TArray<uint32_t>* out) {
    ASSERT(!s_mgr.reusable.Count() && "!s_reusableAgentArray.Count()");
    if (!s_mgr.partition.IsCreated())
        return;
    s_mgr.partition.CollectCells(s_mgr.partition.GetCellRange(rect));
    // A view that spans several cells is met once in each. The fresh stamp marks it at the first
    // meeting, so its id is reported once.
    const uint32_t stamp = ++s_mgr.frameCounter;
    for (uint32_t c = 0; c < s_mgr.partition.ResultCount(); ++c) {
        IPartition::Cell* cell = s_mgr.partition.Result(c);
        for (IPartition::Tag* tag = cell->tags.Head(); tag; tag = cell->tags.Next(tag)) {
            auto* view = static_cast<AgentView*>(tag->object);
            if (view->m_partitionEntry.owner[0] == stamp)
                continue;
            view->m_partitionEntry.owner[0] = stamp;
            s_mgr.reusable.Add(view);
        }
    }
    for (AgentView* view : s_mgr.reusable)
        if (view->Match(mask, nullptr))
            out->Add(view->m_agentId);
    s_mgr.reusable.SetCountLower(0);
}

// ---- Focus, camera, modes ----
void AvSetFocusAgent(uint32_t agentId) {
    // Looked up before focusAgent is overwritten, because the old view is needed again below for
    // its name flags.
    CharView* old = AvManagerFindChar(s_mgr.focusAgent);
    if (old)
        old->SetFocus(false);
    if (CharView* view = AvManagerFindChar(agentId))
        view->SetFocus(true);
    s_mgr.focusAgent = agentId;
    // Agent and marker exclude each other: setting one as the focus zeroes the other.
    s_mgr.focusMarker = 0;
    const uint32_t own = AvOuter().CharCliPlayerGetAgent(AvOuter().MissionCliGetPlayerId());
    s_mgr.flags =
        agentId != own ? s_mgr.flags | AV_MANAGER_SPECTATE : s_mgr.flags & ~AV_MANAGER_SPECTATE;
    // Both views are matched again after the new focus and flags are stored, so that the match
    // runs against the new state.
    if (old)
        AvRefreshNameMasks(old);
    if (AgentView* view = ManagerFindAgent(agentId))
        AvRefreshNameMasks(view);
    AvItemRefreshTakeable();
}

uint32_t AvGetFocusMarker() {
    return s_mgr.focusMarker;
}

// With a marker there is no focus agent, so the spectate flag is set without comparing against the
// player's own agent.
void AvManagerSetFocusMarker(uint32_t markerId, const Vector3& position) {
    CharView* old = AvManagerFindChar(s_mgr.focusAgent);
    if (old)
        old->SetFocus(false);
    s_mgr.flags |= AV_MANAGER_SPECTATE;
    s_mgr.focusAgent = 0;
    s_mgr.focusMarker = markerId;
    s_mgr.focusPosition = position;
    if (old)
        AvRefreshNameMasks(old);
}

void AvSetFocusPosition(const Vector3& position) {
    s_mgr.focusPosition = position;
}

const Vector3* AvGetFocusPosition() {
    return &s_mgr.focusPosition;
}

// Gives 0 while the focus agent has no view. The stored id is kept, so the focus counts again once
// that view is added.
uint32_t AvManagerGetFocusAgent() {
    return ManagerFindAgent(s_mgr.focusAgent) ? s_mgr.focusAgent : 0;
}

// The eye and target are stored in any case; a direction changes just when its length is above
// zero, which also avoids dividing by zero.
void AvSetCamera(const Vector3& eye, const Vector3& target) {
    s_mgr.eye = eye;
    s_mgr.target = target;
    Vector3 d{target.x - eye.x, target.y - eye.y, target.z - eye.z};
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (length > 0.0f)
        s_mgr.dir = {d.x / length, d.y / length, d.z / length};
    // Normalized apart from the 3D direction: a camera looking straight down has a 3D length but
    // no horizontal one, and then the last horizontal direction stays.
    const float length2d = std::sqrt(d.x * d.x + d.y * d.y);
    if (length2d > 0.0f)
        s_mgr.dir2d = {d.x / length2d, d.y / length2d};
}

const Vector3* AvGetCameraEye() {
    return &s_mgr.eye;
}

const Vector2* AvGetCameraDir2D() {
    return &s_mgr.dir2d;
}

float AvCameraDistance(const Vector3& point) {
    const float dx = point.x - s_mgr.eye.x;
    const float dy = point.y - s_mgr.eye.y;
    const float dz = point.z - s_mgr.eye.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// A zero mask clears its flag without asking the view.
void AvRefreshNameMasks(AgentView* view) {
    view->SetFlag(AV_VIEW_SHOW_A, s_mgr.maskA && view->Match(s_mgr.maskA, nullptr));
    view->SetFlag(AV_VIEW_SHOW_B, s_mgr.maskB && view->Match(s_mgr.maskB, nullptr));
}

// Unlike AvRefreshNameMasks this updates the whole table, so an unchanged mask returns early. A
// mask of 0 clears the flag on every view.
static void SetNameMask(uint32_t* stored, uint32_t mask, uint32_t flag) {
    if (*stored == mask)
        return;
    for (uint32_t i = 0; i < s_mgr.table.Count(); ++i)
        if (AgentView* view = s_mgr.table[i])
            view->SetFlag(flag, mask && view->Match(mask, nullptr));
    *stored = mask;
}

void AvSetNameMaskA(uint32_t mask) {
    SetNameMask(&s_mgr.maskA, mask, AV_VIEW_SHOW_A);
}

void AvSetNameMaskB(uint32_t mask) {
    SetNameMask(&s_mgr.maskB, mask, AV_VIEW_SHOW_B);
}

void AvManagerSetFlags(uint32_t flags) {
    s_mgr.flags |= flags;
}

void AvManagerClearFlags(uint32_t flags) {
    s_mgr.flags &= ~flags;
}

uint32_t AvManagerTestFlags(uint32_t flags) {
    return s_mgr.flags & flags;
}

bool AvIsSpectating() {
    return AvOuter().MissionCliIsObserver() || (s_mgr.flags & AV_MANAGER_SPECTATE);
}

int32_t AvOverlayCounter() {
    return s_mgr.overlayCounter;
}

// Acts just on the step from 0 to -1. Every hide needs its own show: after two hides the counter
// is -2, and the first show merely brings it to -1.
void AvOverlaysHide() {
    if (s_mgr.overlayCounter) {
        --s_mgr.overlayCounter;
        return;
    }
    // The selection is stashed before the views' overlays are hidden; AvOverlaysShow undoes the
    // two steps in reverse order.
    AvSelectStash(false);
    ForEachView([](AgentView* view, uintptr_t) { view->SetFlag(AV_VIEW_OVERLAYS_HIDDEN, true); },
                0);
    s_mgr.overlayCounter = -1;
}

void AvOverlaysShow() {
    // The comparison uses the value before the increment, so the overlays come back on the step
    // from -1 to 0. From -2 or from 0 just the count moves.
    if (s_mgr.overlayCounter++ != -1)
        return;
    ForEachView([](AgentView* view, uintptr_t) { view->SetFlag(AV_VIEW_OVERLAYS_HIDDEN, false); },
                0);
    AvSelectStash(true);
}

bool AvOverlaysShown() {
    return s_mgr.overlayCounter >= 0;
}

void AvAlertAddRef() {
    ++s_mgr.refCountAlert;
}

void AvAlertRelease() {
    // A release without a matching add would take the count below zero, and AvAlertActive would
    // then report an alert.
    ASSERT(s_mgr.refCountAlert && "s_refCountAlert");
    --s_mgr.refCountAlert;
}

bool AvAlertActive() {
    return s_mgr.refCountAlert != 0;
}

void AvSetDamageDisplay(void* display) {
    s_mgr.damageDisplay = display;
}

void* AvGetDamageDisplay() {
    return s_mgr.damageDisplay;
}

// Takes over the caller's reference and drops it at the start of the next update, or at shutdown.
void AvManagerDeferRelease(HModel model) {
    s_mgr.deferred.Add(model);
}

// ---- The passes ----
void AvManagerUpdate(float elapsed) {
    for (HModel model : s_mgr.deferred)
        HandleRelease(model);
    s_mgr.deferred.SetCountLower(0);
    AvCharDataTick(elapsed);
    // When the character data reports itself stale, the pending work of the null view and of every
    // character is flushed before the views are updated.
    if (AvCharIsStale()) {
        LogMsgW(2, u"Sequence queue congestion");
        AvCharFlushNullView();
        for (uint32_t i = 0; i < s_mgr.table.Count(); ++i)
            if (CharView* view = AvManagerFindChar(i))
                view->FlushPending();
    }
    // A view's update may remove views (its own triggers and actions): index, not pointer walk.
    for (uint32_t i = 0; i < s_mgr.table.Count(); ++i) {
        AgentView* view = s_mgr.table[i];
        if (!view)
            continue;
        view->Update(elapsed);
        // Placed again after the update, so that the partition follows a new position or radius.
        PartitionPlace(view);
    }
}

// A view is drawn this frame when its cell, within the views' reach of the eye, is seen in the
// map's visibility (stamp 0) or in its water reflection (stamp 1). One bit of the visibility's
// query level covers one partition cell.
static void StampVisible() {
    // Raised before any early return, so when the visibility can't be read the old stamps expire
    // and all views count as culled.
    ++s_mgr.frameCounter;
    if (!s_mgr.partition.IsCreated() || !MapIsCreated())
        return;
    const uint32_t* bits[MAP_VIS_TYPES] = {};
    for (uint32_t type = 0; type < MAP_VIS_TYPES; ++type) {
        const uint32_t* term = nullptr;
        bits[type] = MapVisGetLevelData(type, VIS_QUERY_LEVEL, &term);
        // The level's data must hold the full grid, since the words below are indexed without a
        // further check.
        if (!bits[type] || uint32_t(term - bits[type]) < VIS_ROWS * VIS_ROW_DWORDS)
            return;   // no visibility yet: nothing is seen
    }
    const RectF rect = MapGetRect();
    // An eye outside the map is moved to its edge. The far side stops one unit short, because the
    // edge itself would already give the tile past the last.
    const float x = std::fmin(std::fmax(s_mgr.eye.x, rect.x0), rect.x1 - 1.0f);
    const float y = std::fmin(std::fmax(s_mgr.eye.y, rect.y0), rect.y1 - 1.0f);
    const int32_t sx = int32_t(std::floor((x - rect.x0) / PARTITION_TILE_SIZE));
    // Rows are counted from the top edge, rect.y1, downwards, so y is flipped against the world
    // axis here and again for the cells below.
    const int32_t sy = int32_t(std::floor((rect.y1 - y) / PARTITION_TILE_SIZE));
    const int32_t ex = sx / int32_t(CELL_SAMPLES), ey = sy / int32_t(CELL_SAMPLES);
    // Rounded up so that a partly reached cell counts. With the eye in cell 2 and a reach of 5 the
    // range runs from 0, not -3, to 8, where the end is exclusive.
    const int32_t reach = int32_t(std::ceil(VIEW_REACH / CELL_SIZE));
    // The reach on both sides of the eye's cell, so that a view up to the full distance away on
    // either side is looked up.
    const PartitionRange range{uint32_t(std::max(ex - reach, 0)), uint32_t(std::max(ey - reach, 0)),
                               uint32_t(std::max(ex + reach + 1, 0)),
                               uint32_t(std::max(ey + reach + 1, 0))};
    if (range.x1 <= range.x0 || range.y1 <= range.y0)
        return;
    s_mgr.partition.CollectCells(range);
    // The visibility window is centred on the eye's chunk.
    const int32_t originCellX =
        (sx / int32_t(MAP_CHUNK_SIZE) - int32_t(CAMERA_CHUNK_X)) * CELLS_PER_CHUNK;
    // The window's origin may be negative near the map's edge; subtracting it then shifts the
    // cells further into the window.
    const int32_t originCellY =
        (sy / int32_t(MAP_CHUNK_SIZE) - int32_t(CAMERA_CHUNK_Y)) * CELLS_PER_CHUNK;
    for (uint32_t c = 0; c < s_mgr.partition.ResultCount(); ++c) {
        IPartition::Cell* cell = s_mgr.partition.Result(c);
        // The difference is a whole number of cells apart from float error. Rounding absorbs that
        // error, where truncation could land one cell too low.
        const int32_t column = int32_t(std::lround((cell->rect.x0 - rect.x0) / CELL_SIZE));
        const int32_t row = int32_t(std::lround((rect.y1 - cell->rect.y1) / CELL_SIZE));
        const int32_t vx = column - originCellX, vy = row - originCellY;
        if (vx < 0 || vy < 0 || vx >= int32_t(VIS_ROWS) || vy >= int32_t(VIS_ROWS))
            continue;
        // One bit per cell, 32 to a word: column 37 is bit 5 of the row's second word.
        const uint32_t word = uint32_t(vy) * VIS_ROW_DWORDS + uint32_t(vx) / 32;
        const uint32_t bit = 1u << (uint32_t(vx) % 32);
        const bool seen[2] = {(bits[MAP_VIS_NORMAL][word] & bit) != 0,
                              (bits[MAP_VIS_REFLECT][word] & bit) != 0};
        if (!seen[0] && !seen[1])
            continue;
        // One seen cell is enough for a view that spans several. Normal and reflected visibility
        // are stamped separately.
        for (IPartition::Tag* tag = cell->tags.Head(); tag; tag = cell->tags.Next(tag))
            for (uint32_t k = 0; k < 2; ++k)
                if (seen[k])
                    static_cast<AgentView*>(tag->object)->m_partitionEntry.owner[k] =
                        s_mgr.frameCounter;
    }
}

// Culled views are asked as well and told that they are culled. Each view's new models lie
// together at the end of the array, so a first index and a count describe them.
static void CollectList(TList<AgentView>& list, float elapsed) {
    for (AgentView* view = list.Head(); view; view = list.Next(view)) {
        const uint32_t before = s_mgr.collected.Count();
        if (view->Collect(IsCulled(view), elapsed, &s_mgr.collected)) {
            view->m_modelFirst = uint16_t(before);
            view->m_modelCount = uint16_t(s_mgr.collected.Count() - before);
        } else {
            // A view that gives nothing needs an empty range, or picking would test models of
            // other views left at its old indices.
            view->m_modelFirst = view->m_modelCount = 0;
        }
    }
}

// Run this before picking: it renews both the visibility stamps and the model ranges that
// AvManagerPickRay reads. The caller must release the handles it receives.
void AvManagerCollect(float elapsed, TArray<HGrModel>* out) {
    for (HGrModel model : s_mgr.collected)
        HandleRelease(model);
    s_mgr.collected.SetCountLower(0);
    StampVisible();
    if (s_mgr.chars.Head()) {
        // The pushes and pops keep transform changes made while characters are collected from
        // reaching the code that follows.
        GrTransformPush(GR_TRANSFORM_VIEW);
        GrTransformPush(GR_TRANSFORM_PROJECTION);
        CollectList(s_mgr.chars, elapsed);
        GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
        GrTransformPop(GR_TRANSFORM_VIEW, 1);
        // At this point the array holds just the characters' models, so the view state is not
        // applied to the other views or the mannequins.
        if (s_mgr.collected.Count())
            GrModelArraySetViewState(s_mgr.collected.Count(), s_mgr.collected.Ptr());
    }
    CollectList(s_mgr.others, elapsed);
    AvMannequinCollect(s_mgr.eye, &s_mgr.collected);
    // The manager keeps its own references for picking, so the caller gets duplicates.
    for (HGrModel model : s_mgr.collected)
        out->Add(HandleDuplicate(model));
}

// ---- Picking ----
AgentView* AvManagerPick(uint32_t mask, const Vector2& screenPoint) {
    Vector3 nearPoint{}, farPoint{};
    GrTransformUnprojectPoint(&nearPoint, screenPoint.x, screenPoint.y, false);
    GrTransformUnprojectPoint(&farPoint, screenPoint.x, screenPoint.y, true);
    Vector3 d{farPoint.x - nearPoint.x, farPoint.y - nearPoint.y, farPoint.z - nearPoint.z};
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // Written as a negated test so that a NaN length is refused along with zero.
    if (!(length > 0.0f))
        return nullptr;
    d = {d.x / length, d.y / length, d.z / length};
    return AvManagerPickRay(mask, nearPoint, d);
}

// Looks for two winners in one walk, by the views' own ray test and by their models; the first
// kind wins even if a model is nearer. The direction must have unit length for the distances to
// hold.
AgentView* AvManagerPickRay(uint32_t mask, const Vector3& nearPoint, const Vector3& d) {
    float maxDist = VIEW_REACH;
    // Passed by pointer so that ground in the way can shorten the ray; views behind it then drop
    // out.
    MapTerrainIntersectSegment(nearPoint, d, &maxDist);
    // Hits by the view's own test must score above this. With a focus 1000 away the bound is 900,
    // so a view standing between the camera and the focus at 850 is passed over.
    float minDist = 500.0f;
    if (AgentView* focus = ManagerFindAgent(s_mgr.focusAgent)) {
        const Vector3& p = focus->m_position;
        const float dx = p.x - nearPoint.x, dy = p.y - nearPoint.y, dz = p.z - nearPoint.z;
        minDist = 0.9f * std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    const bool shown = s_mgr.overlayCounter >= 0;
    // A view that is already hovered keeps the state within a wider margin, 0.125, than the 0.025
    // needed to gain it, so the state does not flicker at the edge.
    for (AgentView* view : s_mgr.hover) {
        if (IsCulled(view) || !view->Match(mask, nullptr) || !shown ||
            !view->HitNear(nearPoint, d, maxDist, 0.125f))
            view->SetFlag(AV_VIEW_HOVER, false);
    }
    // The array is rebuilt in the walk below, where views that kept the flag are added again.
    s_mgr.hover.SetCountLower(0);
    AgentView* cylinderWinner = nullptr;
    float bestC = maxDist;
    AgentView* modelWinner = nullptr;
    float bestM = maxDist;
    for (uint32_t i = 0; i < s_mgr.table.Count(); ++i) {
        AgentView* view = s_mgr.table[i];
        float penalty = 0.0f;
        if (!view || IsCulled(view) || !view->Match(mask, &penalty))
            continue;
        if (shown) {
            if (view->m_flags & AV_VIEW_HOVER) {
                s_mgr.hover.Add(view);
            } else if (view->HitNear(nearPoint, d, maxDist, 0.025f)) {
                s_mgr.hover.Add(view);
                view->SetFlag(AV_VIEW_HOVER, true);
            }
        }
        float dist = bestC;
        if (view->IntersectRay(&nearPoint, &d, &dist)) {
            // Penalty is turned into distance: a hit at 600 with a penalty of 2 scores 1000. The
            // cap at maxDist keeps a heavily penalized hit eligible, and on a tie the later id
            // wins.
            const float s = std::fmin(penalty * 200.0f + dist, maxDist);
            if (s > minDist && s <= bestC) {
                cylinderWinner = view;
                bestC = s;
            }
        }
        // A model can no longer win once there is a cylinder winner, so the costlier model tests
        // are skipped.
        if (cylinderWinner)
            continue;
        bool hit = false;
        dist = bestM;
        // All models of the view are tested, with dist carried from one to the next.
        for (uint32_t m = 0; m < view->m_modelCount; ++m)
            hit |= view->HitModel(s_mgr.collected[view->m_modelFirst + m], nearPoint, d, &dist);
        if (hit) {
            const float s = std::fmin(penalty * 200.0f + dist, maxDist);
            // Model hits use a small fixed lower bound instead of minDist, so a view nearer than
            // the focus can still be picked by its model.
            if (s > 20.0f && s <= bestM) {
                modelWinner = view;
                bestM = s;
            }
        }
    }
    return cylinderWinner ? cylinderWinner : modelWinner;
}

// ---- Target cycling ----
static float WrapPositive(float angle) {
    while (angle < 0.0f)
        angle += MANAGER_TWO_PI;
    while (angle >= MANAGER_TWO_PI)
        angle -= MANAGER_TWO_PI;
    return angle;
}

// Lower is better. Relies on the mask and focus snapshot set by LoadFocus, and accepts null so
// that table slots can be passed directly.
bool AvTargetScore(AgentView* view, float* out) {
    float penalty = 0.0f;
    if (!view || !view->Match(s_mgr.cycle.mask, &penalty))
        return false;
    const float dx = view->m_position.x - s_mgr.cycle.focusX;
    const float dy = view->m_position.y - s_mgr.cycle.focusY;
    const float angle = WrapPositive(std::atan2(dy, dx));
    // The turn from the heading, folded into 0 to pi so that left and right count alike: heading
    // 6.0 and angle 0.5 give 5.5, then about 0.78.
    float diff = WrapPositive(s_mgr.cycle.focusHeading - angle);
    if (diff > 3.1415927f)
        diff = MANAGER_TWO_PI - diff;
    // The angle adds at most 10, so distance and penalty decide. A view 1000 away, directly
    // behind, with a penalty of 1 scores 10 + 1000 + 750 = 1760.
    const float score = diff * 3.1830988f + std::sqrt(dx * dx + dy * dy) + penalty * 750.0f;
    // A score of the limit itself is out of reach.
    if (!(score < TARGET_SCORE_LIMIT))
        return false;
    *out = score;
    return true;
}

// Must run before any scoring. It fails when the focus agent has no view, but a changed mask has
// already dropped the run by then.
static bool LoadFocus(uint32_t mask) {
    TargetCycle& cycle = s_mgr.cycle;
    if (mask != cycle.mask) {
        cycle.current = nullptr;
        cycle.mask = mask;
        cycle.visited.UnlinkAll();
    }
    AgentView* focus = ManagerFindAgent(s_mgr.focusAgent);
    if (!focus)
        return false;
    cycle.focusX = focus->m_position.x;
    cycle.focusY = focus->m_position.y;
    cycle.focusHeading = WrapPositive(std::atan2(focus->m_facing[1], focus->m_facing[0]));
    return true;
}

void AvTargetReset() {
    s_mgr.cycle.current = nullptr;
    s_mgr.cycle.mask = 0;
    s_mgr.cycle.visited.UnlinkAll();
}

AgentView* AvTargetNearest(uint32_t mask) {
    AvTargetReset();
    s_mgr.cycle.mask = mask;
    if (!LoadFocus(mask))
        return nullptr;
    AgentView* best = nullptr;
    float bestScore = TARGET_SCORE_LIMIT;
    // The strict comparison leaves a tie with the lower agent id.
    for (uint32_t i = 0; i < s_mgr.table.Count(); ++i) {
        float score = 0.0f;
        if (AvTargetScore(s_mgr.table[i], &score) && score < bestScore) {
            best = s_mgr.table[i];
            bestScore = score;
        }
    }
    s_mgr.cycle.current = best;
    if (best)
        s_mgr.cycle.visited.LinkTail(best);
    return best;
}

// The first entry from `from` (walking forward or backward) that still scores; the ones met that
// no longer score leave the list.
static AgentView* WalkScoring(AgentView* from, bool forward) {
    TList<AgentView>& visited = s_mgr.cycle.visited;
    for (AgentView* view = from; view;) {
        // Fetched before the view may be unlinked, since unlinking loses its place in the list.
        AgentView* next = forward ? visited.Next(view) : visited.Prev(view);
        float score = 0.0f;
        if (AvTargetScore(view, &score))
            return view;
        visited.Unlink(view);
        view = next;
    }
    return nullptr;
}

// Tries three sources in turn: the neighbour already visited, the best unvisited view, then the
// far end of the visited list. With scores A 300, B 500 and C 900, stepping forward from A gives
// B, C and then A again.
static AgentView* TargetStep(uint32_t mask, bool forward) {
    if (!LoadFocus(mask))
        return nullptr;
    TargetCycle& cycle = s_mgr.cycle;
    if (cycle.current && cycle.visited.IsLinked(cycle.current)) {
        AgentView* start =
            forward ? cycle.visited.Next(cycle.current) : cycle.visited.Prev(cycle.current);
        if (AgentView* found = WalkScoring(start, forward)) {
            cycle.current = found;
            return found;
        }
    }
    AgentView* best = nullptr;
    float bestScore = 0.0f;
    for (uint32_t i = 0; i < s_mgr.table.Count(); ++i) {
        AgentView* view = s_mgr.table[i];
        float score = 0.0f;
        if (!view || view->m_selectLink.IsLinked() || !AvTargetScore(view, &score))
            continue;
        // Forward takes the lowest unvisited score and backward the highest, so a backward step
        // from the nearest target starts with the farthest.
        if (!best || (forward ? score <= bestScore : score >= bestScore)) {
            best = view;
            bestScore = score;
        }
    }
    if (best) {
        if (forward)
            cycle.visited.LinkTail(best);
        else
            cycle.visited.LinkHead(best);
        cycle.current = best;
        return best;
    }
    if (!cycle.current)
        return nullptr;
    // Everything in reach was visited, so the walk wraps round. Moving the found view to the other
    // end keeps the order: A, B, C becomes B, C, A, and the next step forward finds B.
    AgentView* found = WalkScoring(forward ? cycle.visited.Head() : cycle.visited.Tail(), forward);
    if (found) {
        cycle.visited.Unlink(found);
        if (forward)
            cycle.visited.LinkTail(found);
        else
            cycle.visited.LinkHead(found);
    }
    cycle.current = found;
    return found;
}

AgentView* AvTargetNext(uint32_t mask) {
    return TargetStep(mask, true);
}

AgentView* AvTargetPrev(uint32_t mask) {
    return TargetStep(mask, false);
}

// The view's point on the screen through the current view and projection transforms: false when
// it lies behind the camera.
static bool ScreenPoint(const AgentView* view, float* x, float* y) {
    Vector3 p = view->m_position;
    GrTransformPoints(GR_TRANSFORM_VIEW, false, 1, &p);
    GrTransformPoints(GR_TRANSFORM_PROJECTION, false, 1, &p);
    if (!(p.z > 0.0f))
        return false;
    *x = p.x / p.z;
    *y = p.y / p.z;
    return true;
}

// The next scoring view on the screen to the right (s = 1) or left (s = -1) of the current one;
// past the last one on that side, the far end of the other side.
static AgentView* TargetScreenStep(uint32_t mask, float s) {
    if (!LoadFocus(mask))
        return nullptr;
    TargetCycle& cycle = s_mgr.cycle;
    float cx = 0.0f, cy = 0.0f;
    // Without a current target, or with one behind the camera, the step is measured from the
    // middle of the screen.
    if (!cycle.current || !ScreenPoint(cycle.current, &cx, &cy))
        cx = 0.0f;
    AgentView* side = nullptr;
    AgentView* wrap = nullptr;
    float bestSide = s, bestWrap = s;
    for (uint32_t i = 0; i < s_mgr.table.Count(); ++i) {
        AgentView* view = s_mgr.table[i];
        float score = 0.0f, x = 0.0f, y = 0.0f;
        if (!view || view == cycle.current || !AvTargetScore(view, &score) ||
            !ScreenPoint(view, &x, &y) || x < -1.0f || x > 1.0f || y < -1.0f || y > 1.0f)
            continue;
        // Multiplying by s mirrors the left step onto the right one. From x = 0.2 a right step
        // prefers 0.5 to 0.8; if just -0.1 and -0.6 remain, it wraps to -0.6.
        if (s * (x - cx) > 0.0f) {
            if (s * x < s * bestSide || !side) {
                side = view;
                bestSide = x;
            }
        } else if (s * x < s * bestWrap || !wrap) {
            wrap = view;
            bestWrap = x;
        }
    }
    AgentView* found = side ? side : wrap;
    // With no other candidate the current target stays, which may be null.
    if (!found)
        return cycle.current;
    // The view goes to the tail even if it was visited before, so a following AvTargetNext goes on
    // from it as the latest entry.
    if (found->m_selectLink.IsLinked())
        cycle.visited.Unlink(found);
    cycle.visited.LinkTail(found);
    cycle.current = found;
    return found;
}

AgentView* AvTargetScreenNext(uint32_t mask) {
    return TargetScreenStep(mask, 1.0f);
}

AgentView* AvTargetScreenPrev(uint32_t mask) {
    return TargetScreenStep(mask, -1.0f);
}

void AvTargetForget(AgentView* view) {
    ASSERT(view->m_selectLink.IsLinked() && "agent->m_selectLink.IsLinked()");
    TargetCycle& cycle = s_mgr.cycle;
    // The replacement is sought from the neighbours while the view is still linked, since its
    // links give the starting points: first the later entries, then the earlier ones, else null.
    if (cycle.current == view) {
        AgentView* next = WalkScoring(cycle.visited.Next(view), true);
        if (!next)
            next = WalkScoring(cycle.visited.Prev(view), false);
        cycle.current = next;
    }
    cycle.visited.Unlink(view);
}
