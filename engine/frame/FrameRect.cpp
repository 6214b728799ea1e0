// engine/frame/FrameRect.cpp: placement, the layout queue and the layout pass, ideal sizes, hit
// tests and point conversion.
//
// Invariants:
// 1. Setters only store placement and queue the frame; FrameLayoutUpdate alone computes geometry.
// 2. A frame is in the layout queue at most once; queueing again moves it to the tail.
// 3. A frame is laid out only after its parent (state FRAME_STATE_LAID_OUT); a frame taken off the
//    queue before that is dropped, and its parent's first layout queues it again.
// 4. Every message sent here may destroy the frame: each caller checks FrameFind afterwards.
#include <algorithm>
#include <cmath>

#include "base/rtl/Assert.h"
#include "engine/frame/FrameInt.h"

static constexpr float RECT_EPSILON = 0.1f;   // geometry closer than this counts as unchanged
// Replaces a limit of zero or less in FrameRectIdealSize, so a caller without a limit on an axis
// passes 0 there.
static constexpr float IDEAL_UNBOUNDED = 100000.0f;

static Frame* FrameRectParent(const Frame* frame) {
    return frame->m_rel.m_keyParent ? frame->m_rel.m_keyParent->m_frame : nullptr;
}

// Compares against the stored rectangle, which FrameRectApply leaves alone when this returns true.
// Small steps therefore add up: after three moves of 0.04 the difference is 0.12 and the new
// rectangle is stored.
static bool FrameRectEqual(const RectF& a, const RectF& b) {
    return std::fabs(a.x0 - b.x0) < RECT_EPSILON && std::fabs(a.y0 - b.y0) < RECT_EPSILON &&
           std::fabs(a.x1 - b.x1) < RECT_EPSILON && std::fabs(a.y1 - b.y1) < RECT_EPSILON;
}

// Ignores position, so FrameRectApply can tell a pure move from a resize.
static bool FrameSizeEqual(const RectF& a, const RectF& b) {
    return std::fabs((a.x1 - a.x0) - (b.x1 - b.x0)) < RECT_EPSILON &&
           std::fabs((a.y1 - a.y0) - (b.y1 - b.y0)) < RECT_EPSILON;
}

static Vector2 FrameRectSize(const RectF& rect) {
    return {rect.x1 - rect.x0, rect.y1 - rect.y0};
}

static RectF FrameScreenRect() {
    const CFrameContext& ctx = FrameCtx();
    return {0.0f, 0.0f, ctx.m_screenW, ctx.m_screenH};
}

// The size placement values are measured against: the parent's client size, the screen for the
// root.
static Vector2 FrameRectParentSize(const Frame* frame) {
    // The client rectangle is the one stored by the parent's last layout, and it is zero between
    // FrameLayoutInvalidateAll and the next pass over the parent.
    if (const Frame* parent = FrameRectParent(frame))
        return FrameRectSize(parent->m_rect.m_clientRect);
    const CFrameContext& ctx = FrameCtx();
    return {ctx.m_screenW, ctx.m_screenH};
}

// Rounds halves away from zero, so 2.5 gives 3. Zero and negative lengths give 0, which also makes
// the result fit for the unsigned frame size FrameRectCompute hands to the form code.
static int32_t FrameRectRoundUnits(float value) {
    return value <= 0.0f ? 0 : int32_t(std::min(std::lround(value), long(INT32_MAX)));
}

// Placement

// One axis of the placement rectangle. lowBit is LEFT (BOTTOM), highBit RIGHT (TOP).
static void FramePlaceAxisRect(uint32_t flags, uint32_t lowBit, uint32_t highBit, float extent,
                               float p0, float p1, float* v0, float* v1) {
    bool low = flags & lowBit;
    bool high = flags & highBit;
    // With extent 200, p0 30 and p1 10, both edges give 30..190, the high edge alone gives
    // 170..190 and no edge, measured from the centre, gives 70..110. With the high edge alone p0
    // is the larger value, because both values count down from that edge.
    if (low && high) {
        *v0 = p0;
        *v1 = std::max(p0, extent - p1);
    } else if (low) {
        *v0 = p0;
        *v1 = p1;
    } else if (high) {
        *v0 = extent - p0;
        *v1 = extent - p1;
    } else {
        *v0 = extent / 2 - p0;
        *v1 = extent / 2 + p1;
    }
    // A reversed pair collapses to an empty span at v1. The low edge alone with 30 and 10 gives
    // 10..10, and FrameRectCompute reads that zero extent as a size still to be found.
    if (*v1 < *v0)
        *v0 = *v1;
}

// The inverse: placement values that put [pos, pos + size] at that anchoring.
static void FramePlaceAxisValues(uint32_t flags, uint32_t lowBit, uint32_t highBit, float extent,
                                 float pos, float size, float* p0, float* p1) {
    bool low = flags & lowBit;
    bool high = flags & highBit;
    // In an extent of 200, pos 170 and size 20 at the high edge give 30 and 10, and pos 70 and
    // size 40 with no edge give 30 and 10 as well. The stored values mean nothing without their
    // flags, so both must be written together.
    if (low && high) {
        *p0 = pos;
        *p1 = extent - pos - size;
    } else if (low) {
        *p0 = pos;
        *p1 = pos + size;
    } else if (high) {
        *p0 = extent - pos;
        *p1 = extent - pos - size;
    } else {
        *p0 = extent / 2 - pos;
        *p1 = pos + size - extent / 2;
    }
}

// The placement rectangle, relative to the parent's client bottom-left corner.
static RectF FramePlacementRect(const Frame* frame) {
    const FrameRectPart& rect = frame->m_rect;
    Vector2 parent = FrameRectParentSize(frame);
    RectF out;
    // m_place is ordered left, bottom, right, top: indices 0 and 2 belong to the horizontal axis,
    // 1 and 3 to the vertical one.
    FramePlaceAxisRect(rect.m_placeFlags, FRAME_PLACE_LEFT, FRAME_PLACE_RIGHT, parent.x,
                       rect.m_place[0], rect.m_place[2], &out.x0, &out.x1);
    FramePlaceAxisRect(rect.m_placeFlags, FRAME_PLACE_BOTTOM, FRAME_PLACE_TOP, parent.y,
                       rect.m_place[1], rect.m_place[3], &out.y0, &out.y1);
    return out;
}

// Queueing alone recomputes geometry, and FRAME_MSG_LAYOUT then goes out only if the client size
// changed. Pass invalidateLayout when the contents must be arranged again although the size may
// stay the same.
void FrameRectQueue(Frame* frame, bool invalidateLayout) {
    if (invalidateLayout)
        FrameSetState(frame, FRAME_STATE_LAYOUT_INVALID, 0, 0);
    FrameCtx().m_layoutQueue.LinkTail(frame);   // unlinks first when already queued
}

static void FrameRectQueueChildren(Frame* frame) {
    // Queueing sends nothing, so the child list cannot change under this walk.
    for (Frame* child = FrameRelGet(frame, FRAME_REL_CHILD_FIRST, nullptr); child;
         child = FrameRelGet(frame, FRAME_REL_CHILD_NEXT, child))
        FrameRectQueue(child, false);
}

// pos is the bottom-left corner relative to the parent's client rectangle. It is turned into edge
// distances with the parent's size at the time of the call; when the parent is resized later,
// those distances are kept, not pos itself. The flags replace the old ones completely.
void FrameSetRectAnchored(FrameId frameId, const Vector2* pos, const Vector2* size,
                          uint32_t flags) {
    ASSERT(frameId);
    ASSERT(pos);
    ASSERT(size);
    Frame* frame = FrameGet(frameId);
    if (!FrameRectParent(frame))
        return;   // the root always covers the screen
    Vector2 parent = FrameRectParentSize(frame);
    FrameRectPart& rect = frame->m_rect;
    rect.m_placeFlags = flags;
    FramePlaceAxisValues(flags, FRAME_PLACE_LEFT, FRAME_PLACE_RIGHT, parent.x, pos->x, size->x,
                         &rect.m_place[0], &rect.m_place[2]);
    FramePlaceAxisValues(flags, FRAME_PLACE_BOTTOM, FRAME_PLACE_TOP, parent.y, pos->y, size->y,
                         &rect.m_place[1], &rect.m_place[3]);
    FrameRectQueue(frame, false);
}

// With these two anchors the parent's size does not enter the stored values, so this works the
// same before and after the parent's layout.
void FrameSetRect(FrameId frameId, const Vector2* pos, const Vector2* size) {
    FrameSetRectAnchored(frameId, pos, size, FRAME_PLACE_LEFT | FRAME_PLACE_BOTTOM);
}

void FrameRectSetPos(Frame* frame, const Vector2& pos) {
    // The size must be taken before the flags and values below are overwritten. A stretched frame
    // is thereby fixed at the size it has in the parent now, while a zero size stays zero and is
    // still filled in by form or content.
    RectF placed = FramePlacementRect(frame);
    Vector2 size = FrameRectSize(placed);
    FrameRectPart& rect = frame->m_rect;
    rect.m_placeFlags = FRAME_PLACE_LEFT | FRAME_PLACE_BOTTOM;
    rect.m_place[0] = pos.x;
    rect.m_place[1] = pos.y;
    rect.m_place[2] = pos.x + size.x;
    rect.m_place[3] = pos.y + size.y;
    FrameRectQueue(frame, false);
}

void FrameSetPos(FrameId frameId, const Vector2* pos) {
    ASSERT(frameId);
    ASSERT(pos);
    FrameRectSetPos(FrameGet(frameId), *pos);
}

// Changes the size on one axis and keeps the anchored edge, or the midpoint when no edge is
// anchored. A negative extent becomes 1, but 0 is kept, since it asks the layout to find the size.
static void FrameRectSetExtent(Frame* frame, uint32_t lowBit, uint32_t highBit, int axis,
                               float extent) {
    if (extent < 0.0f)
        extent = 1.0f;
    FrameRectPart& rect = frame->m_rect;
    float& p0 = rect.m_place[axis];
    float& p1 = rect.m_place[axis + 2];
    bool low = rect.m_placeFlags & lowBit;
    bool high = rect.m_placeFlags & highBit;
    if (low && high) {
        // stretched between both edges: the parent decides the extent
    } else if (low) {
        // The low edge stays where it is and the high edge moves.
        p1 = p0 + extent;
    } else if (high) {
        // Both values are distances back from the high edge, so growing p0 moves the low edge away
        // from it.
        p0 = p1 + extent;
    } else {
        // p0 reaches down and p1 up from the parent's centre, so the midpoint lies (p1 - p0) / 2
        // above that centre. Values 30 and 50 have their midpoint at 10; an extent of 40 turns
        // them into 10 and 30, still with the midpoint at 10.
        float centre = (p1 - p0) / 2;
        p0 = extent / 2 - centre;
        p1 = extent / 2 + centre;
    }
    FrameRectQueue(frame, false);
}

void FrameRectSetWidth(Frame* frame, float width) {
    FrameRectSetExtent(frame, FRAME_PLACE_LEFT, FRAME_PLACE_RIGHT, 0, width);
}

void FrameRectSetHeight(Frame* frame, float height) {
    FrameRectSetExtent(frame, FRAME_PLACE_BOTTOM, FRAME_PLACE_TOP, 1, height);
}

void FrameSetWidth(FrameId frameId, float width) {
    ASSERT(frameId);
    FrameRectSetWidth(FrameGet(frameId), width);
}

void FrameSetHeight(FrameId frameId, float height) {
    ASSERT(frameId);
    FrameRectSetHeight(FrameGet(frameId), height);
}

// Each axis follows its own anchoring, so a frame stretched horizontally still takes the new
// height. Both calls queue the frame, which leaves a single queue entry.
void FrameSetSize(FrameId frameId, const Vector2* size) {
    ASSERT(frameId);
    ASSERT(size);
    Frame* frame = FrameGet(frameId);
    FrameRectSetWidth(frame, size->x);
    FrameRectSetHeight(frame, size->y);
}

void FrameRectSetPosFromTop(Frame* frame, float x, float y) {
    RectF placed = FramePlacementRect(frame);
    Vector2 size = FrameRectSize(placed);
    FrameRectPart& rect = frame->m_rect;
    rect.m_placeFlags = FRAME_PLACE_LEFT | FRAME_PLACE_TOP;
    // With the top anchor alone both vertical values count down from the parent's top. For a
    // parent 100 high, y 10 and height 20 store 30 for the bottom and 10 for the top, which places
    // the frame at 70..90.
    rect.m_place[0] = x;
    rect.m_place[2] = x + size.x;
    rect.m_place[3] = y;
    rect.m_place[1] = y + size.y;
    FrameRectQueue(frame, false);
}

// Reads the rectangles of the last layout, so a position just set shows up here after the next
// FrameLayoutUpdate. The result also contains the parent's view offset and any shift that kept a
// popup on screen.
Vector2 FrameRectGetPosFromTop(const Frame* frame) {
    const Frame* parent = FrameRectParent(frame);
    RectF parentClient = parent ? parent->m_rect.m_clientRect : FrameScreenRect();
    const RectF& own = frame->m_rect.m_frameRect;
    return {own.x0 - parentClient.x0, parentClient.y1 - own.y1};
}

// Returns the raw anchoring and values, not laid-out geometry. FrameSetPosition takes them back
// unchanged, so saving and restoring works whatever size the parent has in between.
void FrameGetPosition(FrameId frameId, FramePosition* position) {
    ASSERT(frameId);
    ASSERT(position);
    const FrameRectPart& rect = FrameGet(frameId)->m_rect;
    position->flags = rect.m_placeFlags;
    std::copy(rect.m_place, rect.m_place + 4, position->place);
}

void FrameSetPosition(FrameId frameId, const FramePosition* position) {
    ASSERT(frameId);
    ASSERT(position);
    Frame* frame = FrameGet(frameId);
    frame->m_rect.m_placeFlags = position->flags;
    std::copy(position->place, position->place + 4, frame->m_rect.m_place);
    FrameRectQueue(frame, false);
}

// A zero id means the root, and each output may be null. pos, size and parentSize come from the
// last layout, whereas flags are the placement flags as set now.
void FrameGetPosSize(FrameId frameId, Vector2* pos, Vector2* size, Vector2* parentSize,
                     uint32_t* flags) {
    const Frame* frame = frameId ? FrameGet(frameId) : FrameRoot();
    const Frame* parent = FrameRectParent(frame);
    const RectF& own = frame->m_rect.m_frameRect;
    if (pos)
        *pos = parent ? Vector2{own.x0 - parent->m_rect.m_clientRect.x0,
                                own.y0 - parent->m_rect.m_clientRect.y0}
                      : Vector2{0.0f, 0.0f};
    if (size)
        *size = FrameRectSize(own);
    if (parentSize)
        *parentSize = FrameRectParentSize(frame);
    if (flags)
        *flags = frame->m_rect.m_placeFlags;
}

// Sizes are kept as 16-bit signed values, so they must lie in that range to be read back
// unchanged. The comparison is made after narrowing, and storing the same pair again queues
// nothing.
static void FrameRectStoreSize(Frame* frame, int16_t stored[2], const int32_t size[2]) {
    int16_t w = int16_t(uint16_t(uint32_t(size[0]) & 0xffff));
    int16_t h = int16_t(uint16_t(uint32_t(size[1]) & 0xffff));
    if (stored[0] == w && stored[1] == h)
        return;
    stored[0] = w;
    stored[1] = h;
    FrameRectQueue(frame, false);
}

void FrameSetMaxSize(FrameId frameId, const int32_t size[2]) {
    ASSERT(frameId);
    ASSERT(size);
    Frame* frame = FrameGet(frameId);
    FrameRectStoreSize(frame, frame->m_rect.m_maxSize, size);
}

void FrameGetMaxSize(FrameId frameId, int32_t size[2]) {
    ASSERT(frameId);
    ASSERT(size);
    const Frame* frame = FrameGet(frameId);
    size[0] = frame->m_rect.m_maxSize[0];
    size[1] = frame->m_rect.m_maxSize[1];
}

void FrameSetDefaultSize(FrameId frameId, const int32_t size[2]) {
    ASSERT(frameId);
    ASSERT(size);
    Frame* frame = FrameGet(frameId);
    FrameRectStoreSize(frame, frame->m_rect.m_defaultSize, size);
}

// Zero means unset, and each axis falls back to the form on its own: a stored 120 x 0 with a form
// default of 80 x 24 gives 120 x 24. The form is not asked when both axes are set.
static void FrameRectDefaultSize(const Frame* frame, int32_t size[2]) {
    size[0] = frame->m_rect.m_defaultSize[0];
    size[1] = frame->m_rect.m_defaultSize[1];
    if (size[0] && size[1])
        return;
    int32_t form[2] = {};
    FrameFormGetDefaultSize(frame, form);
    if (!size[0])
        size[0] = form[0];
    if (!size[1])
        size[1] = form[1];
}

void FrameGetDefaultSize(FrameId frameId, int32_t size[2]) {
    ASSERT(frameId);
    ASSERT(size);
    FrameRectDefaultSize(FrameGet(frameId), size);
}

// Ideal size

RectF FrameRectGetInsets(Frame* frame) {
    // Starts at zero, so if the proc writes nothing the client rectangle equals the frame
    // rectangle.
    RectF insets = {};
    FrameSend(frame, FRAME_MSG_INSETS, nullptr, &insets);
    return insets;
}

// Asks three sources in turn: the frame's proc, the form's design size and the layout rules. Each
// fills in just the axes still at zero. A zero result may also mean that the frame died, so
// callers that go on using the frame must look it up again.
static Vector2 FrameRectIdealSize(Frame* frame, Vector2 max) {
    FrameId id = frame->m_id;
    int32_t defaults[2];
    FrameRectDefaultSize(frame, defaults);
    if (max.x <= 0.0f)
        max.x = IDEAL_UNBOUNDED;
    if (max.y <= 0.0f)
        max.y = IDEAL_UNBOUNDED;
    // FrameRectCompute never makes a frame smaller than its default size, so the limit is raised
    // to match: a limit of 50 with a default of 80 measures with 80.
    max.x = std::max(max.x, float(defaults[0]));
    max.y = std::max(max.y, float(defaults[1]));

    RectF insets = FrameRectGetInsets(frame);
    if (!FrameFind(id))
        return {0.0f, 0.0f};
    // The sources measure the client area, so the insets come off here and are added back at the
    // end. With a limit of 200 and insets of 5 on each side, 190 is available, and an answer of
    // 150 returns 160.
    Vector2 available = {std::max(max.x - insets.x0 - insets.x1, 0.0f),
                         std::max(max.y - insets.y0 - insets.y1, 0.0f)};
    Vector2 size = {0.0f, 0.0f};
    // The proc answers through a pointer to the local size. An axis it leaves at zero counts as
    // not answered.
    FrameMsgIdealSize query = {available.x, available.y, &size};
    FrameSend(frame, FRAME_MSG_IDEAL_SIZE, &query, nullptr);
    if (!FrameFind(id))
        return {0.0f, 0.0f};

    // The design size is cut to the available space, while the proc's answer and the measured
    // rules are taken as they come.
    if (size.x == 0.0f || size.y == 0.0f) {
        int32_t design[2] = {};
        FrameFormGetDesignSize(frame, design);
        if (size.x == 0.0f)
            size.x = std::min(available.x, float(design[0]));
        if (size.y == 0.0f)
            size.y = std::min(available.y, float(design[1]));
    }
    if (size.x == 0.0f || size.y == 0.0f) {
        // Measuring can run procs too, hence the check for the frame before its result is used.
        Vector2 rules = FrameLayoutMeasure(frame, available);
        if (!FrameFind(id))
            return {0.0f, 0.0f};
        if (size.x == 0.0f)
            size.x = rules.x;
        if (size.y == 0.0f)
            size.y = rules.y;
    }
    return {size.x + insets.x0 + insets.x1, size.y + insets.y0 + insets.y1};
}

Vector2 FrameGetIdealSize(FrameId frameId, const Vector2* max) {
    ASSERT(frameId);
    ASSERT(max);
    return FrameRectIdealSize(FrameGet(frameId), *max);
}

Vector2 FrameGetIdealSizeUnbounded(FrameId frameId) {
    // Zero on both axes selects IDEAL_UNBOUNDED in FrameRectIdealSize.
    Vector2 max = {0.0f, 0.0f};
    return FrameGetIdealSize(frameId, &max);
}

// Wanted size and invalidation

static void FrameRectTellParent(Frame* frame);

// Calls itself through FrameRectTellParent for as long as the styles pass the change upwards, so
// ancestors are notified before the frame itself. Each step can run procs, which is why the frame
// is found again by id.
static void FrameRectInvalidateSize(Frame* frame) {
    FrameId id = frame->m_id;
    FrameRectTellParent(frame);
    frame = FrameFind(id);
    if (!frame)
        return;
    FrameNotifySend(frame, FRAME_NOTIFY_SIZE_CHANGED, 0, 0);
    frame = FrameFind(id);
    if (!frame)
        return;
    // A frame sized by its content must be measured again.
    RectF placed = FramePlacementRect(frame);
    int32_t form[2] = {};
    // What matters below is whether the form gives a size at all, not its value.
    const int32_t noParent[2] = {0, 0};
    FrameFormGetSize(frame, noParent, form);
    // An axis with neither a placed extent nor a form size gets its size from the content. Frames
    // with both axes fixed are not queued, since their own rectangle does not depend on the wanted
    // size.
    if ((placed.x1 - placed.x0 == 0.0f && !form[0]) || (placed.y1 - placed.y0 == 0.0f && !form[1]))
        FrameRectQueue(frame, false);
}

// What the frame's styles ask of its parent when its wanted size changes.
static void FrameRectTellParent(Frame* frame) {
    Frame* parent = FrameRectParent(frame);
    if (!parent || (parent->m_state & FRAME_STATE_DESTROYING))
        return;
    // The two styles are independent. With both set, the parent first passes the change on to its
    // own parent and notifies, and is then queued for a new layout.
    if (frame->m_styles & FRAME_STYLE_SIZE_SIZES_PARENT) {
        FrameId parentId = parent->m_id;
        FrameRectInvalidateSize(parent);
        parent = FrameFind(parentId);
        if (!parent)
            return;
    }
    // The parent's client size may stay the same, in which case FrameRectApply would send no
    // layout message without the invalid flag.
    if (frame->m_styles & FRAME_STYLE_SIZE_LAYOUTS_PARENT)
        FrameRectQueue(parent, true);
}

void FrameInvalidateSize(FrameId frameId) {
    ASSERT(frameId);
    FrameRectInvalidateSize(FrameGet(frameId));
}

// Nothing is sent at once: the flag stays set until the next pass reaches the frame, so several
// calls before that cost one layout message.
void FrameInvalidateLayout(FrameId frameId) {
    ASSERT(frameId);
    FrameRectQueue(FrameGet(frameId), true);
}

void FrameSetViewOffset(FrameId frameId, const Vector2* offset) {
    ASSERT(frameId);
    ASSERT(offset);
    Frame* frame = FrameGet(frameId);
    FrameRectPart& rect = frame->m_rect;
    // Offsets are kept as whole units in 16 bits: 2.6 becomes 3 and 40000 is held at 32767.
    auto toShort = [](float value) {
        return int16_t(std::clamp(std::lround(value), long(INT16_MIN), long(INT16_MAX)));
    };
    int16_t x = toShort(offset->x);
    int16_t y = toShort(offset->y);
    bool wasSet = frame->m_state & FRAME_STATE_SCROLLED;
    // A first call with offset 0, 0 must not return here, because it still has to set
    // FRAME_STATE_SCROLLED.
    if (wasSet && rect.m_viewOffset[0] == x && rect.m_viewOffset[1] == y)
        return;
    rect.m_viewOffset[0] = x;
    rect.m_viewOffset[1] = y;
    if (!wasSet) {
        // From now on the children are clipped to the client rectangle.
        FrameSetState(frame, FRAME_STATE_SCROLLED, 0, 0);
        // The state changes which clip FrameRectApply picks for this frame, so it needs its own
        // pass. Later offset changes leave its rectangles alone and queue just the children.
        FrameRectQueue(frame, false);
    }
    // The offset enters the geometry in FrameRectCompute of each child, as part of its origin.
    FrameRectQueueChildren(frame);
}

Vector2 FrameGetViewOffset(FrameId frameId) {
    ASSERT(frameId);
    const FrameRectPart& rect = FrameGet(frameId)->m_rect;
    return {float(rect.m_viewOffset[0]), float(rect.m_viewOffset[1])};
}

static void FrameRectInvalidateTree(Frame* frame) {
    // Without this state the children wait until their parent has been laid out again, so none is
    // computed from the zeroed rectangles.
    FrameSetState(frame, 0, FRAME_STATE_LAID_OUT, 0);
    frame->m_rect.m_clientRect = {};
    frame->m_rect.m_clipRect = {};
    frame->m_rect.m_frameRect = {};
    // Queued before its children, so parents come ahead of them in the queue and no child has to
    // be dropped and queued again.
    FrameRectQueue(frame, false);
    for (Frame* child = FrameRelGet(frame, FRAME_REL_CHILD_FIRST, nullptr); child;
         child = FrameRelGet(frame, FRAME_REL_CHILD_NEXT, child))
        FrameRectInvalidateTree(child);
}

void FrameLayoutInvalidateAll() {
    FrameRectInvalidateTree(FrameRoot());
}

// Stores the new screen first, since the root's rectangle and the popup limits are read from it,
// then marks the whole tree. The geometry follows in the next FrameLayoutUpdate. unitsPerPixel
// must be positive because the pixel functions divide by it.
void FrameRectSetScreen(float width, float height, float unitsPerPixel) {
    ASSERT(width >= 0.0f && height >= 0.0f);
    ASSERT(unitsPerPixel > 0.0f);
    CFrameContext& ctx = FrameCtx();
    ctx.m_screenW = width;
    ctx.m_screenH = height;
    ctx.m_unitsPerPixel = unitsPerPixel;
    FrameLayoutInvalidateAll();
}

// Pixels and conversions

float FrameGetUnitsPerPixel() {
    return FrameCtx().m_unitsPerPixel;
}

Vector2 FrameGetScreenSize() {
    const CFrameContext& ctx = FrameCtx();
    return {ctx.m_screenW, ctx.m_screenH};
}

// Rounds up to whole pixels, but forgives an excess of up to a hundredth of a pixel so that float
// noise does not add one. With 0.5 units per pixel, 3.002 gives 3.0 and 3.1 gives 3.5.
float FramePixelCeil(float length) {
    float unit = FrameGetUnitsPerPixel();
    return std::ceil(length / unit - 0.01f) * unit;
}

Vector2 FramePixelRound(const Vector2* v) {
    ASSERT(v);
    float unit = FrameGetUnitsPerPixel();
    return {std::round(v->x / unit) * unit, std::round(v->y / unit) * unit};
}

// Grows the rectangle to every pixel it touches, with the same tolerance: at one unit per pixel
// 2.4..5.2 becomes 2..6.
RectF FramePixelSnapOut(const RectF& rect) {
    float unit = FrameGetUnitsPerPixel();
    return {std::floor(rect.x0 / unit + 0.01f) * unit, std::floor(rect.y0 / unit + 0.01f) * unit,
            std::ceil(rect.x1 / unit - 0.01f) * unit, std::ceil(rect.y1 / unit - 0.01f) * unit};
}

// Rounds all four edges the same way, so rectangles that share an edge still share it afterwards.
// At one unit per pixel 2.4..5.2 becomes 3..6.
RectF FramePixelSnapRect(const RectF& rect) {
    float unit = FrameGetUnitsPerPixel();
    return {std::ceil(rect.x0 / unit - 0.01f) * unit, std::ceil(rect.y0 / unit - 0.01f) * unit,
            std::ceil(rect.x1 / unit - 0.01f) * unit, std::ceil(rect.y1 / unit - 0.01f) * unit};
}

// Moves the client rectangle so that its bottom-left corner lies on a pixel and keeps its size: at
// one unit per pixel 2.4..7.1 becomes 2..6.7.
RectF FrameRectPixelOrigin(const Frame* frame) {
    float unit = FrameGetUnitsPerPixel();
    RectF client = frame->m_rect.m_clientRect;
    float dx = std::round(client.x0 / unit) * unit - client.x0;
    float dy = std::round(client.y0 / unit) * unit - client.y0;
    return {client.x0 + dx, client.y0 + dy, client.x1 + dx, client.y1 + dy};
}

// Maps a point relative to the client's bottom-left corner to -1..1: x 50 in a width of 200 gives
// -0.5. An empty axis gives -1 and avoids the division by zero. FrameConvertFromNdc is the
// inverse.
Vector2 FrameRectToDevice(const Frame* frame, const Vector2* point) {
    Vector2 size = FrameRectSize(frame->m_rect.m_clientRect);
    return {size.x > 0.0f ? 2 * point->x / size.x - 1 : -1.0f,
            size.y > 0.0f ? 2 * point->y / size.y - 1 : -1.0f};
}

// Goes through screen coordinates, with a zero id standing for the root. If the source client
// starts at x 100 and the target at 40, a point at 5 becomes 65.
Vector2 FrameConvertPoint(FrameId srcFrameId, const Vector2* point, FrameId dstFrameId) {
    ASSERT(point);
    ASSERT(srcFrameId != dstFrameId);
    const RectF& src = (srcFrameId ? FrameGet(srcFrameId) : FrameRoot())->m_rect.m_clientRect;
    const RectF& dst = (dstFrameId ? FrameGet(dstFrameId) : FrameRoot())->m_rect.m_clientRect;
    return {point->x + src.x0 - dst.x0, point->y + src.y0 - dst.y0};
}

Vector2 FrameConvertFromNdc(FrameId frameId, const Vector2* ndc) {
    ASSERT(frameId);
    ASSERT(ndc);
    Vector2 size = FrameRectSize(FrameGet(frameId)->m_rect.m_clientRect);
    return {(ndc->x + 1) / 2 * size.x, (ndc->y + 1) / 2 * size.y};
}

// Like the two getters below, returns the screen rectangle stored by the last layout; placement
// still waiting in the queue is not reflected.
RectF FrameGetFrameRect(FrameId frameId) {
    ASSERT(frameId);
    return FrameGet(frameId)->m_rect.m_frameRect;
}

RectF FrameGetClientRect(FrameId frameId) {
    ASSERT(frameId);
    return FrameGet(frameId)->m_rect.m_clientRect;
}

RectF FrameGetClipRect(FrameId frameId) {
    ASSERT(frameId);
    return FrameGet(frameId)->m_rect.m_clipRect;
}

// The layout pass

// The clip the frame is drawn in: its parent's clip on whole pixels, the screen for the root,
// popups and overlays.
static RectF FrameRectDrawClip(const Frame* frame) {
    const Frame* parent = FrameRectParent(frame);
    if (!parent || (frame->m_styles & (FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY)))
        return FrameScreenRect();
    // Widened outwards, so a frame on a pixel that the clip covers just partly still counts as
    // visible.
    return FramePixelSnapOut(parent->m_rect.m_clipRect);
}

// Returns false when the frame died in a proc.
static bool FrameRectCompute(Frame* frame, RectF* out) {
    const CFrameContext& ctx = FrameCtx();
    Frame* parent = FrameRectParent(frame);
    if (!parent) {
        *out = FrameScreenRect();
        return true;
    }
    // Such a frame ignores its placement, and the default size does not enlarge it either.
    if (frame->m_styles & FRAME_STYLE_FILL_PARENT) {
        *out = parent->m_rect.m_clientRect;
        return true;
    }
    FrameId id = frame->m_id;
    RectF placed = FramePlacementRect(frame);
    Vector2 size = FrameRectSize(placed);
    Vector2 parentSize = FrameRectSize(parent->m_rect.m_clientRect);
    const int32_t parentUnits[2] = {FrameRectRoundUnits(parentSize.x),
                                    FrameRectRoundUnits(parentSize.y)};
    // An exact zero marks an axis without a size. The form is asked first because it sends no
    // message here; content is measured for what is left.
    if (size.x == 0.0f || size.y == 0.0f) {
        int32_t form[2] = {};
        FrameFormGetSize(frame, parentUnits, form);
        if (size.x == 0.0f)
            size.x = float(form[0]);
        if (size.y == 0.0f)
            size.y = float(form[1]);
    }
    if (size.x == 0.0f || size.y == 0.0f) {
        // An axis already known limits the measurement, so a frame with width 150 and no height is
        // measured for its height within 150, with the screen height as the other limit.
        Vector2 max = {size.x != 0.0f ? size.x : ctx.m_screenW,
                       size.y != 0.0f ? size.y : ctx.m_screenH};
        Vector2 ideal = FrameRectIdealSize(frame, max);
        frame = FrameFind(id);
        if (!frame)
            return false;
        // The procs may have changed the tree, so the parent is read again before its rectangle is
        // used below.
        parent = FrameRectParent(frame);
        if (size.x == 0.0f)
            size.x = ideal.x;
        if (size.y == 0.0f)
            size.y = ideal.y;
    }
    int32_t defaults[2];
    FrameRectDefaultSize(frame, defaults);
    // The default size is a lower bound for explicit sizes too: a placed width of 50 with a
    // default of 80 gives 80.
    size.x = std::max(size.x, float(defaults[0]));
    size.y = std::max(size.y, float(defaults[1]));

    const RectF& client = parent->m_rect.m_clientRect;
    Vector2 offset = {0.0f, 0.0f};
    uint32_t flags = frame->m_rect.m_placeFlags;
    if (!(flags & FRAME_PLACE_FORM)) {
        offset = {placed.x0, placed.y0};
        // Both vertical edges are at the anchor here. In a parent 100 high with a top distance of
        // 10 they are at 90, so a measured height of 30 gives an offset of 60 and the frame covers
        // 60..90.
        if ((flags & FRAME_PLACE_TOP) && placed.y1 - placed.y0 == 0.0f)
            offset.y = placed.y0 - size.y;   // sized by content: hangs down from its top anchor
    } else if (FrameFormHasEntry(frame)) {
        // Form positions count down from the top, unlike frame rectangles, so the vertical origin
        // is the distance from the top of the screen to the top of the parent's client.
        const int32_t origin[2] = {int32_t(std::lround(client.x0)),
                                   int32_t(std::lround(ctx.m_screenH - client.y1))};
        const uint32_t frameUnits[2] = {uint32_t(FrameRectRoundUnits(size.x)),
                                        uint32_t(FrameRectRoundUnits(size.y))};
        int32_t pos[2] = {};
        FrameFormGetPos(frame, origin, parentUnits, frameUnits, pos);
        // Turns the form's distance from the top back into one from the bottom: in a parent 100
        // high, position 10 and height 20 give 70.
        offset = {float(pos[0]), parentSize.y - float(pos[1]) - size.y};
    }

    Vector2 origin;
    if ((frame->m_styles & (FRAME_STYLE_MODAL | FRAME_STYLE_POPUP)) ==
        (FRAME_STYLE_MODAL | FRAME_STYLE_POPUP)) {
        // A modal popup is centred on the screen whatever its placement or its parent's view
        // offset says; its size still comes from the steps above.
        origin = {ctx.m_screenW / 2 - size.x / 2, ctx.m_screenH / 2 - size.y / 2};
    } else {
        origin = {parent->m_rect.m_viewOffset[0] + client.x0 + offset.x,
                  parent->m_rect.m_viewOffset[1] + client.y0 + offset.y};
    }
    *out = {origin.x, origin.y, origin.x + size.x, origin.y + size.y};
    if (out->x1 < out->x0)
        out->x0 = out->x1;
    if (out->y1 < out->y0)
        out->y0 = out->y1;
    return true;
}

// Returns false when the frame died in a proc.
static bool FrameRectApply(Frame* frame, RectF rect) {
    ASSERT(MathRectIsValid(rect));
    const CFrameContext& ctx = FrameCtx();
    FrameId id = frame->m_id;
    FrameRectPart& part = frame->m_rect;
    if (frame->m_styles & FRAME_STYLE_POPUP) {
        // Shifts the popup onto the screen before cutting it. On a screen 800 wide, 700..900 moves
        // to 600..800, while -50..900 moves to 0..950 and is then cut to 0..800.
        float dx = rect.x0 < 0.0f            ? -rect.x0
                   : rect.x1 > ctx.m_screenW ? ctx.m_screenW - rect.x1
                                             : 0.0f;
        float dy = rect.y0 < 0.0f            ? -rect.y0
                   : rect.y1 > ctx.m_screenH ? ctx.m_screenH - rect.y1
                                             : 0.0f;
        rect.x0 = std::max(rect.x0 + dx, 0.0f);
        rect.x1 = std::min(rect.x1 + dx, ctx.m_screenW);
        rect.y0 = std::max(rect.y0 + dy, 0.0f);
        rect.y1 = std::min(rect.y1 + dy, ctx.m_screenH);
        // A popup larger than the screen keeps a valid rectangle.
        rect.x1 = std::max(rect.x1, rect.x0);
        rect.y1 = std::max(rect.y1, rect.y0);
    }

    bool frameChanged = !FrameRectEqual(rect, part.m_frameRect);
    bool frameSizeSame = true;
    if (frameChanged) {
        // Must be compared before the stored rectangle is overwritten.
        frameSizeSame = FrameSizeEqual(rect, part.m_frameRect);
        part.m_frameRect = rect;
    }

    RectF draw = FrameRectDrawClip(frame);
    // The comparisons include equality, so a frame that merely touches the clip edge, or is empty
    // itself, counts as outside.
    bool outside = std::max(rect.x0, draw.x0) >= std::min(rect.x1, draw.x1) ||
                   std::max(rect.y0, draw.y0) >= std::min(rect.y1, draw.y1);
    // The bit goes in the last argument, and just when it differs from the wanted value, so this
    // call flips it.
    if (bool(frame->m_state & FRAME_STATE_CLIPPED_OUT) != outside)
        FrameSetState(frame, 0, 0, FRAME_STATE_CLIPPED_OUT);

    RectF insets = FrameRectGetInsets(frame);
    frame = FrameFind(id);
    if (!frame)
        return false;
    RectF client = {rect.x0 + insets.x0, rect.y0 + insets.y0, rect.x1 - insets.x1,
                    rect.y1 - insets.y1};
    // Insets larger than the frame leave an empty client instead of a reversed one: a frame 0..10
    // with insets of 8 on both sides gives 8..2, stored as 2..2.
    if (client.x0 > client.x1)
        client.x0 = client.x1;
    if (client.y0 > client.y1)
        client.y0 = client.y1;
    bool clientChanged = !FrameRectEqual(client, part.m_clientRect);
    bool clientSizeChanged = false;
    if (clientChanged) {
        clientSizeChanged = !FrameSizeEqual(client, part.m_clientRect);
        part.m_clientRect = client;
    }

    Frame* parent = FrameRectParent(frame);
    RectF clip;
    if (!parent) {
        clip = FrameScreenRect();
    } else if ((frame->m_styles & FRAME_STYLE_CLIP) || (frame->m_state & FRAME_STATE_SCROLLED)) {
        const RectF& outer = parent->m_rect.m_clipRect;
        clip = {std::max(client.x0, outer.x0), std::max(client.y0, outer.y0),
                std::min(client.x1, outer.x1), std::min(client.y1, outer.y1)};
    } else if (frame->m_styles & (FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY)) {
        clip = FrameScreenRect();
    } else {
        clip = parent->m_rect.m_clipRect;
    }
    // Rectangles that do not overlap give a reversed intersection, which is collapsed to an empty
    // one.
    if (clip.x1 < clip.x0)
        clip.x0 = clip.x1;
    if (clip.y1 < clip.y0)
        clip.y0 = clip.y1;
    bool clipChanged = !FrameRectEqual(clip, part.m_clipRect);
    if (clipChanged)
        part.m_clipRect = clip;

    // Called after all three rectangles are stored. The frame call is made on each layout, even if
    // nothing moved, whereas the client call below needs a change, with a new size taking
    // precedence over a move.
    FrameContentOnRect(frame, frameSizeSame ? FRAME_RECT_FRAME_MOVED : FRAME_RECT_FRAME_SIZE);
    if (clientSizeChanged)
        FrameContentOnRect(frame, FRAME_RECT_CLIENT_SIZE);
    else if (clientChanged || clipChanged)
        FrameContentOnRect(frame, FRAME_RECT_CLIENT_MOVED);

    // On its first layout the frame also takes its children back: they were dropped while they
    // waited for it, even if its client rectangle stayed the zero rectangle.
    if (clientChanged || clipChanged || !(frame->m_state & FRAME_STATE_LAID_OUT))
        FrameRectQueueChildren(frame);

    if (clientSizeChanged || (frame->m_state & FRAME_STATE_LAYOUT_INVALID)) {
        // Cleared before the message goes out, so if the proc invalidates the layout again the
        // flag survives and the frame gets another turn.
        FrameSetState(frame, 0, FRAME_STATE_LAYOUT_INVALID, 0);
        FrameMsgLayout layout;
        layout.clientW = client.x1 - client.x0;
        layout.clientH = client.y1 - client.y0;
        // Given relative to the client's bottom-left corner, so with insets the low edges are
        // negative: a frame 10..110 with insets of 5 on both sides gives -5..95.
        layout.frameRect = {rect.x0 - client.x0, rect.y0 - client.y0, rect.x1 - client.x0,
                            rect.y1 - client.y0};
        layout.margins = layout.frameRect;
        FrameSend(frame, FRAME_MSG_LAYOUT, &layout, nullptr);
        frame = FrameFind(id);
        if (!frame)
            return false;
        parent = FrameRectParent(frame);
    }

    // Sent after the layout message, and on the first layout even when the rectangle equals the
    // stored one. The root gets none, as the position is relative to the parent's client.
    if (parent && (frameChanged || !(frame->m_state & FRAME_STATE_LAID_OUT))) {
        const RectF& parentClient = parent->m_rect.m_clientRect;
        FrameMsgMoved moved = {rect.x0 - parentClient.x0,
                               rect.y0 - parentClient.y0,
                               rect.x1 - rect.x0,
                               rect.y1 - rect.y0,
                               parentClient.x1 - parentClient.x0,
                               parentClient.y1 - parentClient.y0};
        FrameSend(frame, FRAME_MSG_MOVED, &moved, nullptr);
        if (!FrameFind(id))
            return false;
    }
    return true;
}

// Runs until the queue is empty, including frames queued by procs and by FrameRectApply during the
// pass. A proc must therefore not invalidate its frame on every layout, or the loop would not end.
void FrameLayoutUpdate() {
    CFrameContext& ctx = FrameCtx();
    while (Frame* frame = ctx.m_layoutQueue.Head()) {
        // Taken off before any message is sent, so a frame that is queued again while being laid
        // out keeps its new entry.
        ctx.m_layoutQueue.Unlink(frame);
        Frame* parent = FrameRectParent(frame);
        if (parent && !(parent->m_state & FRAME_STATE_LAID_OUT))
            continue;
        FrameId id = frame->m_id;
        RectF rect;
        if (!FrameRectCompute(frame, &rect))
            continue;
        frame = FrameFind(id);
        if (!frame || !FrameRectApply(frame, rect))
            continue;
        frame = FrameFind(id);
        if (!frame)
            continue;
        // The layout rules run once the client rectangle is final and the frame's own proc has
        // handled its messages.
        FrameLayoutApply(frame, FrameRectSize(frame->m_rect.m_clientRect));
        // Set last, because FrameRectApply uses its absence to recognise the first layout. The
        // children it queued are reached in later turns of the loop, when their parent already has
        // the state.
        if (Frame* live = FrameFind(id))
            FrameSetState(live, FRAME_STATE_LAID_OUT, 0, 0);
    }
}

// Hit test

static bool FrameRectContains(const RectF& rect, float x, float y) {
    // The high edges are excluded, so a point on the border between two adjacent rectangles
    // belongs to one of them, and an empty rectangle contains nothing.
    return rect.x0 <= x && x < rect.x1 && rect.y0 <= y && y < rect.y1;
}

// Returns 0 for a miss. The frame proc sees the default answer, 1 inside and 0 outside, and may
// change it; any value other than 1 is final, while 1 passes the question on to the client area.
uint32_t FrameRectHitTest(Frame* frame, const Vector2* screenPoint) {
    ASSERT(screenPoint);
    FrameId id = frame->m_id;
    if (!FrameRectContains(FrameRectDrawClip(frame), screenPoint->x, screenPoint->y))
        return 0;
    // Copied, not referenced, since the frame may be gone after the message. The result is a local
    // for the same reason and can be returned even then.
    const RectF own = frame->m_rect.m_frameRect;
    uint32_t result = FrameRectContains(own, screenPoint->x, screenPoint->y) ? 1 : 0;
    FrameMsgHitTest frameHit = {screenPoint->x - own.x0, screenPoint->y - own.y0, own.x1 - own.x0,
                                own.y1 - own.y0, &result};
    FrameSend(frame, FRAME_MSG_FRAME_HIT, &frameHit, nullptr);
    frame = FrameFind(id);
    if (result != 1 || !frame)
        return result;
    const RectF client = frame->m_rect.m_clientRect;
    FrameMsgHitTest clientHit = {screenPoint->x - client.x0, screenPoint->y - client.y0,
                                 client.x1 - client.x0, client.y1 - client.y0, &result};
    FrameSend(frame, FRAME_MSG_CLIENT_HIT, &clientHit, nullptr);
    return result;
}

// Life cycle hooks

void FrameRectOnCreate(Frame* frame) {
    // If the parent has not been laid out yet, this entry is dropped and the parent's first layout
    // queues the frame again.
    FrameRectQueue(frame, false);
    FrameRectTellParent(frame);
}

void FrameRectOnDestroy(Frame* frame) {
    // Done while the link to the parent still exists, so the parent can adjust to losing this
    // frame.
    FrameRectTellParent(frame);
    // Comes last, because telling the parent can run procs that queue this frame again, and the
    // queue must not keep an entry for a destroyed frame.
    FrameCtx().m_layoutQueue.Unlink(frame);
}
