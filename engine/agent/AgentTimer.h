// engine/agent/AgentTimer.h: the agent worlds' timer queues (private to engine/agent). Each world
// has one: a binary min-heap of timers by due time (signed difference, so times may wrap), ties
// broken by the timer's tie-break word. Main context thread.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/agent/Agent.h"

class AgentTimerQueue {
public:
    AgentTimerQueue() = default;
    AgentTimerQueue(const AgentTimerQueue&) = delete;
    AgentTimerQueue& operator=(const AgentTimerQueue&) = delete;
    ~AgentTimerQueue();

    uint32_t GetTime() const { return m_time; }
    uint32_t Count() const { return uint32_t(m_heap.size()); }
    AgentTimer* Top() const { return m_heap.empty() ? nullptr : m_heap[0]; }
    // Inserts the timer at its due time; returns the delay from now.
    uint32_t Schedule(AgentTimer* timer, uint32_t dueMs);
    static void Remove(AgentTimer* timer);
    // Unlinks every timer; the clock restarts at 0.
    void Clear();
    // Moves the clock to t; every queued timer keeps its delay.
    void SetTime(uint32_t t);
    // Fires what falls due within elapsedMs, calling flush before each step; the delay to the
    // next timer, or -1 when none is queued.
    int32_t Advance(uint32_t elapsedMs, void (*flush)());
    static AgentTimerQueue* QueueOf(const AgentTimer* timer) { return timer->m_queue; }
    static void SetTieBreak(AgentTimer* timer, uint32_t word) { timer->m_tieBreak = word; }

private:
    bool Before(const AgentTimer* a, const AgentTimer* b) const;
    void Place(AgentTimer* timer, uint32_t index);
    void SiftUp(AgentTimer* timer, uint32_t index);
    void SiftDown(AgentTimer* timer, uint32_t index);
    void RemoveAt(uint32_t index);

    uint32_t m_advancing = 0;
    uint32_t m_errorRepsAtTime = 0;
    std::vector<AgentTimer*> m_heap;
    uint32_t m_time = 0;
};
