// The agent worlds' timer queues. A timer fires while it is still queued and is expected to
// move itself or leave; one that does neither fires again at the same instant, and thousands of
// firings at one instant are a fault of ours.
#include "engine/agent/AgentTimer.h"

#include <algorithm>

#include "base/rtl/Assert.h"

AgentTimer::~AgentTimer() {
    AgentTimerQueue::Remove(this);
}

AgentTimerQueue::~AgentTimerQueue() {
    Clear();
}

void AgentTimerQueue::Clear() {
    for (AgentTimer* timer : m_heap)
        timer->m_queue = nullptr;
    m_heap.clear();
    m_time = 0;
    m_errorRepsAtTime = 0;
}

bool AgentTimerQueue::Before(const AgentTimer* a, const AgentTimer* b) const {
    const int32_t diff = int32_t(a->m_dueMs - b->m_dueMs);
    return diff < 0 || (diff == 0 && a->m_tieBreak < b->m_tieBreak);
}

void AgentTimerQueue::Place(AgentTimer* timer, uint32_t index) {
    m_heap[index] = timer;
    timer->m_queue = this;
    timer->m_heapIndex = index;
}

void AgentTimerQueue::SiftUp(AgentTimer* timer, uint32_t index) {
    while (index > 0) {
        const uint32_t parent = (index - 1) / 2;
        if (!Before(timer, m_heap[parent]))
            break;
        Place(m_heap[parent], index);
        index = parent;
    }
    Place(timer, index);
}

void AgentTimerQueue::SiftDown(AgentTimer* timer, uint32_t index) {
    const uint32_t count = uint32_t(m_heap.size());
    for (;;) {
        uint32_t child = index * 2 + 1;
        if (child >= count)
            break;
        if (child + 1 < count && Before(m_heap[child + 1], m_heap[child]))
            ++child;
        if (!Before(m_heap[child], timer))
            break;
        Place(m_heap[child], index);
        index = child;
    }
    Place(timer, index);
}

void AgentTimerQueue::RemoveAt(uint32_t index) {
    ASSERT(index < m_heap.size());
    AgentTimer* removed = m_heap[index];
    removed->m_queue = nullptr;
    removed->m_heapIndex = 0;
    AgentTimer* last = m_heap.back();
    m_heap.pop_back();
    if (last == removed)
        return;
    if (index > 0 && Before(last, m_heap[(index - 1) / 2]))
        SiftUp(last, index);
    else
        SiftDown(last, index);
}

void AgentTimerQueue::Remove(AgentTimer* timer) {
    if (timer->m_queue)
        timer->m_queue->RemoveAt(timer->m_heapIndex);
}

uint32_t AgentTimerQueue::Schedule(AgentTimer* timer, uint32_t dueMs) {
    ASSERT_TEXT(!timer->IsLinked(), "!priority->IsLinked()");
    timer->m_dueMs = dueMs;
    m_heap.push_back(timer);
    SiftUp(timer, uint32_t(m_heap.size() - 1));
    const int32_t delay = int32_t(dueMs - m_time);
    ASSERT_TEXT(delay >= 0, "(int)(timer->GetTargetMs() - m_time) >= 0");
    ASSERT_TEXT(!m_errorRepsAtTime || delay > 0,
                "!m_errorRepsAtTime || ((int)(timer->GetTargetMs() - m_time) > 0)");
    return uint32_t(delay);
}

void AgentTimerQueue::SetTime(uint32_t t) {
    // A uniform shift keeps the heap order.
    const uint32_t shift = t - m_time;
    for (AgentTimer* timer : m_heap)
        timer->m_dueMs += shift;
    m_time = t;
}

int32_t AgentTimerQueue::Advance(uint32_t elapsedMs, void (*flush)()) {
    ASSERT_TEXT(int32_t(elapsedMs) >= 0, "(int)elapsedMs >= 0");
    ASSERT_TEXT(!m_advancing, "!m_advancing");
    m_advancing = 1;
    uint32_t firings = 0, allowed = 0;
    AgentTimer* pending = nullptr;
    for (;;) {
        flush();
        AgentTimer* top = Top();
        if (!top)
            break;
        const uint32_t delay = top->m_dueMs - m_time;
        if (delay == 0) {
            // Every queued timer may be due at one instant (agents batch their events onto
            // times ending in 63, and the server decides how many agents there are): the repeats
            // counted are the firings beyond one for each timer queued at this instant. Past
            // those, a timer is rescheduling itself without end.
            ++firings;
            allowed = std::max(allowed, uint32_t(m_heap.size()));
            const uint32_t repsAtTime = firings > allowed ? firings - allowed : 0;
            m_errorRepsAtTime = repsAtTime >= 0xc00;
            ASSERT_TEXT(repsAtTime < 0x1000, "repsAtTime < 0x1000");
            top->Fire();
            continue;
        }
        ASSERT_TEXT(int32_t(delay) >= 0, "(int)delay >= 0");
        if (delay > elapsedMs) {
            pending = top;
            break;
        }
        m_time += delay;
        elapsedMs -= delay;
        firings = allowed = 0;
        top->Fire();
    }
    if (elapsedMs) {
        m_time += elapsedMs;
        m_errorRepsAtTime = 0;
    }
    m_advancing = 0;
    if (!pending)
        return -1;
    const int32_t delay = int32_t(pending->m_dueMs - m_time);
    ASSERT_TEXT(delay, "delay");
    return delay;
}
