// engine/frame/FrameTimer.cpp: one-shot frame timers, advanced by the render cycle with the raw
// frame time and delivered as FRAME_MSG_TIMER. Main event context thread.
//
// The pass may run any code from a timer message, so both walks park a marker and always take
// the element after it:
//   1. A frame that gets a timer during the pass moves to the list head, in front of the frame
//      marker, and waits for the next render.
//   2. A timer set from FRAME_MSG_TIMER goes to the head of its frame's list, in front of the node
//      marker, and is first examined at the next render.
//   3. A destroyed frame drops its nodes, the node marker among them; the unlinked marker tells
//      the pass that the frame is gone before it reads the frame again.
#include <cmath>
#include <limits>

#include "base/rtl/Assert.h"
#include "engine/frame/FrameInt.h"

// At most this many timer nodes wait for reuse: a frame that keeps setting timers (a chat log's
// line fades) takes them from there rather than from the heap.
constexpr size_t FRAME_SPARE_TIMERS = 1024;

static bool FrameTimerIsMarker(const CFrameTimerNode* node) {
    return std::isinf(node->m_seconds);
}

static CFrameTimerNode* FrameTimerNodeNew() {
    std::vector<CFrameTimerNode*>& spares = FrameCtx().m_spareTimers;
    if (spares.empty())
        return new CFrameTimerNode;
    CFrameTimerNode* node = spares.back();
    spares.pop_back();
    node->m_elapsed = 0.0f;
    return node;
}

// The node is unlinked and no marker.
static void FrameTimerNodeFree(CFrameTimerNode* node) {
    std::vector<CFrameTimerNode*>& spares = FrameCtx().m_spareTimers;
    if (spares.size() < FRAME_SPARE_TIMERS)
        spares.push_back(node);
    else
        delete node;
}

void FrameSetTimer(FrameId frameId, uint32_t code, float seconds) {
    if (!ASSERT_CHECK(seconds >= 0))
        return;
    if (!ASSERT_CHECK_TEXT(seconds < std::numeric_limits<float>::infinity(),
                           "seconds < (float)((double)((float)(1e+300 * 1e+300)))"))
        return;
    Frame* frame = FrameGet(frameId);
    CFrameTimerPart& timers = frame->m_timers;
    timers.m_frame = frame;
    CFrameTimerNode* node = FrameTimerNodeNew();
    node->m_code = code;
    node->m_seconds = seconds;
    timers.m_nodes.LinkHead(node);
    FrameCtx().m_timerFrames.LinkHead(&timers);
}

void FrameKillTimer(FrameId frameId, uint32_t code) {
    Frame* frame = FrameGet(frameId);
    CFrameTimerPart& timers = frame->m_timers;
    CFrameTimerNode* node = timers.m_nodes.Head();
    while (node) {
        CFrameTimerNode* next = timers.m_nodes.Next(node);
        if (node->m_code == code) {
            timers.m_nodes.Unlink(node);
            // A marker belongs to the running pass, which sees it unlinked and stops.
            if (!FrameTimerIsMarker(node))
                FrameTimerNodeFree(node);
        }
        node = next;
    }
    if (!timers.m_nodes.Head())
        timers.m_frameLink.Unlink();
}

static void FrameTimersAdvanceFrame(Frame* frame, float seconds) {
    TList<CFrameTimerNode>& nodes = frame->m_timers.m_nodes;
    CFrameTimerNode marker;
    marker.m_seconds = std::numeric_limits<float>::infinity();
    // A kill whose code matches the marker's unlinks it too and ends this frame's pass, as the
    // frame's destruction does.
    nodes.LinkHead(&marker);
    while (marker.m_link.IsLinked()) {
        CFrameTimerNode* node = nodes.Next(&marker);
        if (!node)
            break;
        nodes.Link(&marker, LIST_LINK_AFTER, node);
        if (FrameTimerIsMarker(node))
            continue;
        node->m_elapsed += seconds;
        if (node->m_seconds > node->m_elapsed)
            continue;
        FrameMsgTimer msg{node->m_code, node->m_elapsed};
        nodes.Unlink(node);
        FrameTimerNodeFree(node);
        FrameSend(frame, FRAME_MSG_TIMER, &msg, nullptr);
    }
    marker.m_link.Unlink();
}

void FrameTimersAdvance(float seconds) {
    TList<CFrameTimerPart>& frames = FrameCtx().m_timerFrames;
    if (!frames.Head())
        return;
    CFrameTimerPart marker;
    frames.LinkHead(&marker);
    while (CFrameTimerPart* part = frames.Next(&marker)) {
        frames.Link(&marker, LIST_LINK_AFTER, part);
        if (part->m_frame)
            FrameTimersAdvanceFrame(part->m_frame, seconds);
    }
    marker.m_frameLink.Unlink();
}

void FrameTimerOnDestroy(Frame* frame) {
    CFrameTimerPart& timers = frame->m_timers;
    while (CFrameTimerNode* node = timers.m_nodes.Head()) {
        timers.m_nodes.Unlink(node);
        if (!FrameTimerIsMarker(node))
            FrameTimerNodeFree(node);
    }
    timers.m_frameLink.Unlink();
}
