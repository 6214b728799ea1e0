// engine/frame/FrameCache.cpp: the render cache: the draw order of the visible frames and the
// flat list of draw commands built from their content layers, replayed once per render.
//
// Invariants:
// 1. The draw list is empty exactly when the draw order must be built; building it drops the
//    commands too, so commands never name a frame that the current order does not know.
// 2. The commands are empty exactly when they must be built; every model of the model buffer is
//    held (cached) by the renderer until the commands are dropped.
// 3. Commands name frames by id: a proc of FRAME_MSG_CACHE_VIEWPORT may destroy frames, and a
//    replay that sees the commands dropped under it stops (the next render builds them again).
#include <algorithm>

#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "engine/frame/FrameInt.h"
#include "engine/gr/GrRender.h"

// Turns the frame tree into a list of draw, viewport and custom commands and replays that list on
// the render device. Work runs in two stages kept in the shared cache state: a walk of the tree
// assigns draw levels and sorts the visible frames, then a pass over that order gathers layer
// models into buckets and flushes them as draw commands. Life-cycle and state hooks only empty the
// lists; the rebuild waits until a draw or a query finds them empty. A stamp raised whenever
// commands are dropped lets a running replay notice the change.
enum : uint32_t {
    FRAME_CMD_DRAW = 0,
    FRAME_CMD_CUSTOM = 1,
    FRAME_CMD_CLIENT_VIEWPORT = 2,
    FRAME_CMD_FRAME_VIEWPORT = 3,
};

// The layer range includes both ends. The op must agree with inner: building picks the rectangle
// by inner, while replay picks it again by op.
struct FrameLayerPass {
    uint32_t first, last;
    bool inner;
    uint32_t op;
};
static const FrameLayerPass s_passes[] = {
    {0, 3, false, FRAME_CMD_FRAME_VIEWPORT},
    {4, 8, true, FRAME_CMD_CLIENT_VIEWPORT},
    {9, 9, false, FRAME_CMD_FRAME_VIEWPORT},
};

CFrameCacheState& FrameCache() {
    return FrameCtx().m_cache;
}

static Frame* FrameCacheParent(const Frame* frame) {
    return frame->m_rel.m_keyParent ? frame->m_rel.m_keyParent->m_frame : nullptr;
}

// Checks the frame and its whole parent chain, because a hidden ancestor hides the frame without
// changing the frame's own state bits.
static bool FrameCacheIsVisible(const Frame* frame) {
    for (; frame; frame = FrameCacheParent(frame)) {
        if (frame->m_state & FRAME_STATE_INVISIBLE_MASK)
            return false;
    }
    return true;
}

void FrameCacheInvalidateCommands() {
    CFrameCacheState& cache = FrameCache();
    // Flushing caches the buffer piece by piece; this releases it whole, so it must run before the
    // clear below loses the handles.
    if (!cache.m_modelBuffer.empty())
        GrModelArrayUncache(uint32_t(cache.m_modelBuffer.size()), cache.m_modelBuffer.data());
    cache.m_modelBuffer.clear();
    cache.m_commands.clear();
    cache.m_frameTable.clear();
    ++cache.m_commandStamp;
}

// Leaves the commands in place until the order is rebuilt, so a replay in progress can go on after
// a frame is merely shown or hidden.
void FrameCacheInvalidateOrder() {
    FrameCache().m_drawList.clear();
    FrameMouseInvalidate();
}

// Life-cycle hooks

void FrameCacheOnNewFrame(Frame* frame) {
    CFrameCacheState& cache = FrameCache();
    ++cache.m_cacheCount;
    frame->m_cache.m_drawLevel = 0;
    cache.m_drawList.clear();
}

void FrameCacheDrawOrderChanged() {
    FrameCacheInvalidateOrder();
}

void FrameCacheDrawListRebuild() {
    FrameCacheInvalidateOrder();
}

// Counts down what FrameCacheOnNewFrame counted up. While other frames remain, old commands may
// still hold the dead frame's id, which replay looks up and skips. The last frame also drops the
// commands, which releases the cached models.
void FrameCacheOnDestroy(Frame*) {
    CFrameCacheState& cache = FrameCache();
    FrameCacheInvalidateOrder();
    ASSERT_TEXT(cache.m_cacheCount, "s_cacheCount");
    if (--cache.m_cacheCount)
        return;
    FrameCacheInvalidateCommands();
    cache.m_drawList = {};
    cache.m_commands = {};
    cache.m_modelBuffer = {};
    cache.m_frameTable = {};
    cache.m_buckets = {};
}

void FrameCacheOnState(Frame*, uint32_t state, uint32_t changed) {
    // The XOR recovers the earlier state. Only a switch between hidden and not hidden matters: if
    // the mask held bits 1 and 2, going from 1 to 3 leaves the frame hidden and keeps the order.
    uint32_t old = state ^ changed;
    if (bool(old & FRAME_STATE_INVISIBLE_MASK) != bool(state & FRAME_STATE_INVISIBLE_MASK))
        FrameCacheInvalidateOrder();
}

// Draw order

// Returns the highest level used in the subtree (level - 1 when the frame is not drawn).
static int32_t FrameCacheCollect(Frame* frame, int32_t level, bool uiHidden) {
    if (frame->m_state & FRAME_STATE_INVISIBLE_MASK)
        return level - 1;
    CFrameCacheState& cache = FrameCache();
    frame->m_cache.m_drawLevel = level;
    // A UI element left out while the UI is hidden still takes its level, and its children are
    // still walked, so children that are not UI elements stay drawn.
    if (!(uiHidden && (frame->m_state & FRAME_STATE_UI_ELEMENT)))
        cache.m_drawList.push_back(frame);
    int32_t highest = level;
    bool first = true;
    int32_t previousKey = 0, previousStart = 0;
    TList<CFrameRel>& depthList = frame->m_rel.m_depthList;
    for (CFrameRel* rel = depthList.Head(); rel; rel = depthList.Next(rel)) {
        Frame* child = rel->m_frame;
        if (!child || (child->m_styles & (FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY)))
            continue;   // a marker, or drawn apart
        // Siblings of one depth key share a level; a new key starts above all drawn so far.
        int32_t start = first                         ? level + 1
                        : rel->m_depth != previousKey ? highest + 1
                                                      : previousStart;
        first = false;
        previousKey = rel->m_depth;
        previousStart = start;
        highest = std::max(highest, FrameCacheCollect(child, start, uiHidden));
    }
    return highest;
}

static void FrameCacheBuildOrder() {
    CFrameCacheState& cache = FrameCache();
    cache.m_drawList.clear();
    FrameCacheInvalidateCommands();
    bool uiHidden = !FrameIsUiShown();
    std::vector<Frame*> popups, overlays;
    FrameRelCollectPopups(&popups);
    FrameRelCollectOverlays(&overlays);
    // The main tree goes first, so popups and then overlays land above it. If the tree ends at
    // level 5, a popup takes 6, its child 7, and the next popup 8.
    int32_t highest = FrameCacheCollect(FrameRoot(), 0, uiHidden);
    for (Frame* popup : popups) {
        // FrameCacheCollect tests only the state of the frames it walks, so a popup under a hidden
        // parent has to be ruled out here.
        if (FrameCacheIsVisible(popup))
            highest = std::max(highest, FrameCacheCollect(popup, highest + 1, uiHidden));
    }
    std::stable_sort(overlays.begin(), overlays.end(), [](const Frame* a, const Frame* b) {
        return a->m_rel.m_depth < b->m_rel.m_depth;
    });
    for (Frame* overlay : overlays) {
        if (FrameCacheIsVisible(overlay))
            highest = std::max(highest, FrameCacheCollect(overlay, highest + 1, uiHidden));
    }
    // The walk is depth first, so it yields A(1), A's child(2), B(1); sorting gives A, B, A's
    // child. Stability keeps walk order within a level, and command building relies on levels
    // being contiguous.
    std::stable_sort(cache.m_drawList.begin(), cache.m_drawList.end(),
                     [](const Frame* a, const Frame* b) {
                         return a->m_cache.m_drawLevel < b->m_cache.m_drawLevel;
                     });
}

// May build the order, which drops the commands as well. A hidden frame is not reached by the walk
// and reports the level it last had, or 0 if it never got one.
int32_t FrameCacheGetDrawLevel(Frame* frame) {
    if (FrameCache().m_drawList.empty())
        FrameCacheBuildOrder();
    return frame->m_cache.m_drawLevel;
}

// The returned array belongs to the cache and is good only until the order is next invalidated or
// rebuilt.
Frame* const* FrameCacheGetDrawList(uint32_t* count) {
    ASSERT(count);
    CFrameCacheState& cache = FrameCache();
    if (cache.m_drawList.empty())
        FrameCacheBuildOrder();
    *count = uint32_t(cache.m_drawList.size());
    return cache.m_drawList.data();
}

// Commands

static void FrameCacheFlush() {
    CFrameCacheState& cache = FrameCache();
    for (std::vector<HGrModel>& bucket : cache.m_buckets) {
        if (bucket.empty())
            continue;
        uint32_t first = uint32_t(cache.m_modelBuffer.size());
        cache.m_commands.push_back({FRAME_CMD_DRAW, first, uint32_t(bucket.size())});
        cache.m_modelBuffer.insert(cache.m_modelBuffer.end(), bucket.begin(), bucket.end());
        // Only the newly appended range is cached, so models from earlier flushes are not cached a
        // second time.
        GrModelArrayCache(uint32_t(bucket.size()), cache.m_modelBuffer.data() + first);
        bucket.clear();
    }
}

// Exact comparison is enough: a tiny difference merely costs an extra flush and viewport command.
static bool FrameCacheRectEqual(const RectF& a, const RectF& b) {
    return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}

static void FrameCacheBuildCommands() {
    CFrameCacheState& cache = FrameCache();
    Vector2 screen = FrameGetScreenSize();
    bool haveViewport = false, viewportVisible = false;
    RectF viewport = {};
    int32_t previousLevel = 0;
    for (size_t i = 0; i < cache.m_drawList.size(); ++i) {
        Frame* frame = cache.m_drawList[i];
        // Models of a lower level must be emitted before those of a higher one, so buckets are
        // never shared across levels.
        if (!i || frame->m_cache.m_drawLevel != previousLevel)
            FrameCacheFlush();
        previousLevel = frame->m_cache.m_drawLevel;
        bool customPending = frame->m_styles & FRAME_STYLE_CLIP;
        uint32_t bucket = 0;
        int32_t tableIndex = -1;
        // Adds the frame to the table on first use, so its viewport and custom commands share one
        // entry and a frame that needs neither gets none.
        auto frameIndex = [&] {
            if (tableIndex < 0) {
                tableIndex = int32_t(cache.m_frameTable.size());
                cache.m_frameTable.push_back(frame->m_id);
            }
            return uint32_t(tableIndex);
        };
        bool skipFrame = false;
        for (const FrameLayerPass& pass : s_passes) {
            RectF vp =
                pass.inner ? FrameCacheClientViewport(frame) : FrameCacheFrameViewport(frame);
            if (!haveViewport || !FrameCacheRectEqual(vp, viewport)) {
                haveViewport = true;
                viewport = vp;
                // Strict comparison rejects empty overlaps: on a screen 800 wide, a viewport from
                // 800 to 900 gives 800 < 800 and counts as not visible.
                viewportVisible = std::max(vp.x0, 0.0f) < std::min(vp.x1, screen.x) &&
                                  std::max(vp.y0, 0.0f) < std::min(vp.y1, screen.y);
                if (!viewportVisible)
                    continue;
                // Pending models were gathered for the previous viewport; emitting them after the
                // new command would draw them through the wrong one.
                FrameCacheFlush();
                cache.m_commands.push_back({pass.op, frameIndex(), 0});
            }
            if (!viewportVisible)
                continue;
            // Issued once per frame with the clip style, ahead of its layers 4 to 8, and only if
            // its client viewport is visible.
            if (customPending && pass.inner) {
                customPending = false;
                cache.m_commands.push_back({FRAME_CMD_CUSTOM, frameIndex(), 0});
            }
            for (uint32_t layer = pass.first; layer <= pass.last; ++layer) {
                if (cache.m_buckets.size() <= bucket)
                    cache.m_buckets.resize(bucket + 1);
                size_t before = cache.m_buckets[bucket].size();
                if (!FrameContentGather(frame, layer, &cache.m_buckets[bucket])) {
                    // A custom frame still gets its FRAME_MSG_CACHE_VIEWPORT.
                    skipFrame = !customPending;
                    break;
                }
                // The bucket index counts layers that produced models, not layer numbers. Two
                // frames of one level and viewport, both with models in layers 0 and 1, fill
                // buckets 0 and 1 together and need two draw commands instead of four.
                if (cache.m_buckets[bucket].size() != before)
                    ++bucket;
            }
            if (skipFrame)
                break;
        }
    }
    if (viewportVisible)
        FrameCacheFlush();
}

// Brings the order and the commands up to date.
static void FrameCacheUpdate() {
    CFrameCacheState& cache = FrameCache();
    if (cache.m_drawList.empty()) {
        FrameCacheBuildOrder();
        FrameCacheBuildCommands();
    } else if (cache.m_commands.empty()) {
        // Reached when a query such as FrameCacheGetDrawLevel has already built the order, or when
        // the commands alone were invalidated.
        FrameCacheBuildCommands();
    }
}

const std::vector<FrameCacheCommand>& FrameCacheTestCommands() {
    FrameCacheUpdate();
    return FrameCache().m_commands;
}

const std::vector<HGrModel>& FrameCacheTestModels() {
    FrameCacheUpdate();
    return FrameCache().m_modelBuffer;
}

// Replay

static bool FrameCacheFractions(const RectF& vp, RectF* out) {
    Vector2 screen = FrameGetScreenSize();
    if (screen.x <= 0.0f || screen.y <= 0.0f)
        return false;
    *out = {std::max(vp.x0 / screen.x, 0.0f), std::max(vp.y0 / screen.y, 0.0f),
            std::min(vp.x1 / screen.x, 1.0f), std::min(vp.y1 / screen.y, 1.0f)};
    // With a screen 800 wide, 400 to 1000 becomes 0.5 to 1, while 900 to 1000 becomes 1.125 to 1
    // and is rejected. Equal edges pass.
    return out->x1 >= out->x0 && out->y1 >= out->y0;
}

void FrameCacheDraw(float elapsed) {
    CFrameCacheState& cache = FrameCache();
    HGrDevice device = FrameCtx().m_device;
    FrameCacheUpdate();
    // Comparing sizes alone would miss commands that a frame procedure caused to be dropped and
    // built again during the replay.
    uint32_t stamp = cache.m_commandStamp;
    RectF current = {0.0f, 0.0f, 1.0f, 1.0f};
    for (size_t i = 0; i < cache.m_commands.size() && cache.m_commandStamp == stamp; ++i) {
        // Taken by value, since sending a message below may clear or refill the vector.
        FrameCacheCommand command = cache.m_commands[i];
        if (command.op == FRAME_CMD_DRAW) {
            // Here a is the first index in the model buffer and b the number of models; in the
            // other commands a is an index into the frame table.
            GrDeviceRenderModels(device, command.b, cache.m_modelBuffer.data() + command.a, 0);
            continue;
        }
        Frame* frame = FrameFind(cache.m_frameTable[command.a]);
        if (!frame)
            continue;
        if (command.op == FRAME_CMD_CUSTOM) {
            if (frame->m_state & FRAME_STATE_NO_DRAW_NOTIFY)
                continue;
            // The procedure receives the last viewport accepted in this replay, as screen
            // fractions, or the whole screen if none was set yet.
            FrameCacheDrawParams params = {elapsed, current};
            FrameSend(frame, FRAME_MSG_CACHE_VIEWPORT, &params, nullptr);
            continue;
        }
        bool client = command.op == FRAME_CMD_CLIENT_VIEWPORT;
        // Commands store no rectangle, so the viewport is computed from the frame as it is at
        // replay time.
        RectF vp = client ? FrameCacheClientViewport(frame) : FrameCacheFrameViewport(frame);
        RectF fractions = {};
        if (FrameCacheFractions(vp, &fractions)) {
            current = fractions;
            GrDeviceSetViewport(device, fractions);
        } else {
            LogMsg(1,
                   client
                       ? "FrCache: ignored invalid client viewport rect (%0.6f,%0.6f,%0.6f,%0.6f)"
                       : "FrCache: ignored invalid frame viewport rect (%0.6f,%0.6f,%0.6f,%0.6f)",
                   double(fractions.x0), double(fractions.y0), double(fractions.x1),
                   double(fractions.y1));
        }
    }
    // Restores the full viewport for whatever draws next, also when the replay stopped early.
    GrDeviceSetViewport(device, {0.0f, 0.0f, 1.0f, 1.0f});
}
