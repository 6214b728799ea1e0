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

void TriggerFrame(const std::vector<float>& delays, size_t* next,
                  TList<IAgentView::CTrigger>* cancel) {
    for (uint32_t i = 0; i < TRIGGERS_PER_FRAME; ++i) {
        const float delay = delays[(*next)++ % delays.size()];
        IAgentView::CTrigger* trigger =
            AvTriggerCreateCallback(1, delay, i, 0, [](IAgentView::CTrigger*) { ++s_fired; });
        if (i % CANCEL_EVERY == 0)
            cancel->LinkTail(trigger);   // firing takes it out of the list
    }
    AvTriggerUpdate(FRAME_SECONDS);
    while (IAgentView::CTrigger* trigger = cancel->Head())
        AvTriggerCancel(trigger);
}

void BM_TriggerQueue(benchmark::State& state) {
    const std::vector<float> delays = Delays();
    size_t next = 0;
    TList<IAgentView::CTrigger> cancel{LIST_LINK_OFFSET(IAgentView::CTrigger, ownerLink)};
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

// The yardstick's trigger: the same record a trigger queue needs (its callback, values and
// state), made with new and freed with delete, as a standard-library queue of pointers would;
// the heap and the frame's cancel list each hold it until they let it go.
struct LazyTrigger {
    float time;
    uint32_t value;
    uint8_t holders;
    uint8_t popped;
    uint8_t cancelled;
    void (*callback)(LazyTrigger*);
};

void LazyLetGo(LazyTrigger* trigger) {
    if (!--trigger->holders)
        delete trigger;
}

struct Pending {
    float time;
    LazyTrigger* trigger;
    bool operator<(const Pending& other) const { return time > other.time; }   // earliest on top
};

struct LazyQueue {
    std::priority_queue<Pending> heap;
    std::vector<LazyTrigger*> toCancel;
    double clock = 0.0;

    void Frame(const std::vector<float>& delays, size_t* next) {
        for (uint32_t i = 0; i < TRIGGERS_PER_FRAME; ++i) {
            const float delay = delays[(*next)++ % delays.size()];
            const bool cancel = i % CANCEL_EVERY == 0;
            auto* trigger =
                new LazyTrigger{float(clock) + delay,           i, uint8_t(cancel ? 2 : 1), 0, 0,
                                [](LazyTrigger*) { ++s_fired; }};
            heap.push({trigger->time, trigger});
            if (cancel)
                toCancel.push_back(trigger);
        }
        clock += FRAME_SECONDS;
        const float now = float(clock);
        while (!heap.empty() && heap.top().time <= now) {
            LazyTrigger* trigger = heap.top().trigger;
            heap.pop();
            trigger->popped = 1;
            if (!trigger->cancelled)
                trigger->callback(trigger);
            LazyLetGo(trigger);
        }
        for (LazyTrigger* trigger : toCancel) {
            if (!trigger->popped)
                trigger->cancelled = 1;   // stays in the heap until it comes to the top
            LazyLetGo(trigger);
        }
        toCancel.clear();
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
    state.counters["queued"] = double(queue.heap.size());
    state.SetItemsProcessed(int64_t(state.iterations()) * TRIGGERS_PER_FRAME);
}
BENCHMARK(BM_PriorityQueueMarked)->Unit(benchmark::kMicrosecond);

}   // namespace
