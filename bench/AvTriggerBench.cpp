// The agent views' trigger queue at a busy frame: 10,000 triggers made per frame with delays up
// to half a second, a quarter of them cancelled at the frame's end when they have not fired, and
// every due one fired; beside std::priority_queue, which cannot take an item out, so its
// cancelled items are only marked and skipped when they come to the top.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <queue>
#include <vector>

#include "base/rtl/Rand.h"
#include "qv/agentview/AvInt.h"

namespace {

using IAgentView::CTrigger;

constexpr uint32_t TRIGGERS_PER_FRAME = 10000;
constexpr uint32_t CANCEL_EVERY = 4;
constexpr double FRAME_SECONDS = 1.0 / 60.0;
constexpr uint32_t WARM_FRAMES = 40;   // the queue fills to its steady size

// The same delays for both, in frame order.
std::vector<float> Delays() {
    std::vector<float> delays(size_t(TRIGGERS_PER_FRAME) * 64);
    uint32_t seed = 12345;
    for (float& delay : delays) {
        seed = seed * 1664525u + 1013904223u;
        delay = float(seed >> 8) / float(1u << 24) * 0.5f;
    }
    return delays;
}

uint64_t s_fired;

void TriggerFrame(const std::vector<float>& delays, size_t* next, TList<CTrigger>* cancel) {
    for (uint32_t i = 0; i < TRIGGERS_PER_FRAME; ++i) {
        const float delay = delays[(*next)++ % delays.size()];
        CTrigger* trigger = AvTriggerCreateCallback(1, delay, i, 0, [](CTrigger*) { ++s_fired; });
        if (i % CANCEL_EVERY == 0)
            cancel->LinkTail(trigger);   // firing takes it out of the list
    }
    AvTriggerUpdate(FRAME_SECONDS);
    while (CTrigger* trigger = cancel->Head())
        AvTriggerCancel(trigger);
}

void BM_TriggerQueue(benchmark::State& state) {
    const std::vector<float> delays = Delays();
    size_t next = 0;
    TList<CTrigger> cancel{LIST_LINK_OFFSET(CTrigger, ownerLink)};
    AvTriggerReset();
    for (uint32_t frame = 0; frame < WARM_FRAMES; ++frame)
        TriggerFrame(delays, &next, &cancel);
    for (auto _ : state)
        TriggerFrame(delays, &next, &cancel);
    state.counters["queued"] = double(AvTriggerQueuedCount());
    state.SetItemsProcessed(int64_t(state.iterations()) * TRIGGERS_PER_FRAME);
    AvTriggerShutdown();
}
BENCHMARK(BM_TriggerQueue)->Unit(benchmark::kMicrosecond);

// The yardstick keeps the queue's own trigger record, made with new and freed with delete, as a
// standard-library queue of pointers would, and the same owner link, so the frame's cancel list
// works alike on both sides: firing unlinks a trigger, and a cancelled one that is still in the
// heap is marked (its `left` flag) and unlinked, and freed when its item comes to the top.
struct Pending {
    float time;
    CTrigger* trigger;
    bool operator<(const Pending& other) const { return time > other.time; }   // earliest on top
};

struct LazyQueue {
    std::priority_queue<Pending> heap;
    TList<CTrigger> cancel{LIST_LINK_OFFSET(CTrigger, ownerLink)};
    double clock = 0.0;
    uint32_t marked = 0;   // cancelled items still in the heap

    ~LazyQueue() {
        for (; !heap.empty(); heap.pop())
            delete heap.top().trigger;
    }
    void Frame(const std::vector<float>& delays, size_t* next) {
        for (uint32_t i = 0; i < TRIGGERS_PER_FRAME; ++i) {
            const float delay = delays[(*next)++ % delays.size()];
            auto* trigger = new CTrigger;
            trigger->type = 1;
            trigger->value = i;
            trigger->callback = [](CTrigger*) { ++s_fired; };
            trigger->priority.time = float(clock) + delay;
            heap.push({trigger->priority.time, trigger});
            if (i % CANCEL_EVERY == 0)
                cancel.LinkTail(trigger);   // firing takes it out of the list
        }
        clock += FRAME_SECONDS;
        const float now = float(clock);
        while (!heap.empty() && heap.top().time <= now) {
            CTrigger* trigger = heap.top().trigger;
            heap.pop();
            if (trigger->priority.left) {
                --marked;
            } else {
                trigger->fired = 1;
                trigger->callback(trigger);
                trigger->ownerLink.Unlink();
            }
            delete trigger;
        }
        while (CTrigger* trigger = cancel.Head()) {
            trigger->ownerLink.Unlink();
            trigger->priority.left = true;   // stays in the heap until it comes to the top
            ++marked;
        }
    }
};

void BM_PriorityQueueMarked(benchmark::State& state) {
    const std::vector<float> delays = Delays();
    size_t next = 0;
    LazyQueue queue;
    for (uint32_t frame = 0; frame < WARM_FRAMES; ++frame)
        queue.Frame(delays, &next);
    for (auto _ : state)
        queue.Frame(delays, &next);
    state.counters["queued"] = double(queue.heap.size() - queue.marked);
    state.SetItemsProcessed(int64_t(state.iterations()) * TRIGGERS_PER_FRAME);
}
BENCHMARK(BM_PriorityQueueMarked)->Unit(benchmark::kMicrosecond);

}   // namespace
