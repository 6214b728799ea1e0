// The views' trigger queue: timed events on the view clock, addressed to an agent's view or to a
// callback, in one heap ordered by fire time; and the pools of the character view's queued
// actions and effects.
#include <cstring>
#include <new>

#include "base/rtl/Assert.h"
#include "base/rtl/BTree.h"
#include "base/rtl/Mem.h"
#include "qv/agentview/AvInt.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

using IAgentView::ActionChar;
using IAgentView::ActionList;
using IAgentView::CTrigger;
using IAgentView::EffectChar;

namespace {
void TriggerFreeRecord(CTrigger* trigger);
void TriggerLetGo(CTrigger* trigger);

// The queue: a 4-ary min-heap by fire time whose entries carry the time beside the trigger, so
// that sifting compares without visiting the triggers. A trigger that leaves before it comes to
// the top is taken out at once (it no longer counts, fires or belongs to anyone) but its entry
// and record wait until the entry reaches the top, or until such entries outnumber the live ones
// and the heap is rebuilt without them.
//
// The entries lie so that the four children of any entry fill one cache line: sifting down reads
// one line a level, and the lines of the level below are fetched while this one is compared. The
// comparisons decide the order of equal times, so they stay exactly these: an item rises while it
// is strictly earlier than its parent and sinks while its earliest child (the first of equals) is
// strictly earlier than it.
struct HeapEntry {
    float time;
    CTrigger* trigger;
};
static_assert(sizeof(HeapEntry) == 16);
constexpr uint32_t HEAP_ARITY = 4;
constexpr uint32_t HEAP_LINE = 64;
static_assert(HEAP_ARITY * sizeof(HeapEntry) == HEAP_LINE);
constexpr uint32_t HEAP_FIRST_CAPACITY = 1024;
constexpr uint32_t COMPACT_MIN_LEFT = 1024;

class TriggerHeap {
public:
    TriggerHeap() = default;
    TriggerHeap(const TriggerHeap&) = delete;
    TriggerHeap& operator=(const TriggerHeap&) = delete;
    ~TriggerHeap() { Release(); }

    uint32_t Count() const { return m_count - m_left; }
    // The earliest entry's time and trigger, dropping the entries of triggers that left; false
    // when the queue is empty.
    bool Top(float* time, CTrigger** trigger) {
        while (m_count) {
            CTrigger* top = m_entries[0].trigger;
            if (!top->priority.left) {
                *time = m_entries[0].time;
                *trigger = top;
                return true;
            }
            PopTop();
            --m_left;
            TriggerLetGo(top);
        }
        return false;
    }
    // The time of the earliest entry, left or not; the queue must not be empty.
    float TopTime() const { return m_entries[0].time; }
    bool Empty() const { return !m_count; }
    void Add(CTrigger* trigger) {
        ASSERT(!trigger->priority.queued);
        trigger->priority.queued = true;
        if (m_count == m_capacity)
            Grow();
        SiftUp({trigger->priority.time, trigger}, m_count++);
    }
    // Takes a queued trigger out; true when its record may be freed now, false when its entry
    // keeps it until the heap lets it go.
    bool Remove(CTrigger* trigger) {
        ASSERT(trigger->priority.queued);
        trigger->priority.queued = false;
        if (m_entries[0].trigger == trigger) {
            PopTop();
            return true;
        }
        trigger->priority.left = true;
        if (++m_left >= COMPACT_MIN_LEFT && m_left > Count())
            Compact();
        return false;
    }
    // Every queued trigger in heap order; the entries of triggers that left are freed.
    template <typename F>
    void Drain(F&& each) {
        for (uint32_t i = 0; i < m_count; ++i) {
            CTrigger* trigger = m_entries[i].trigger;
            trigger->priority.queued = false;
            if (trigger->priority.left)
                TriggerLetGo(trigger);
            else
                each(trigger);
        }
        Release();
    }

private:
    void PopTop() {
        ASSERT(m_count);
        const HeapEntry last = m_entries[--m_count];
        if (!m_count)
            return;
        SiftDown(last, 0);
        // The next top's record is read next, and one of the records of its children after it:
        // fetch them while this one is torn down, so that a run of due triggers does not wait
        // on each record in turn.
        const uint32_t end = m_count < HEAP_ARITY + 1 ? m_count : HEAP_ARITY + 1;
        for (uint32_t i = 0; i < end; ++i)
            __builtin_prefetch(m_entries[i].trigger);
    }
    void Compact() {
        uint32_t kept = 0;
        for (uint32_t i = 0; i < m_count; ++i) {
            const HeapEntry entry = m_entries[i];
            if (entry.trigger->priority.left)
                TriggerLetGo(entry.trigger);
            else
                m_entries[kept++] = entry;
        }
        m_count = kept;
        m_left = 0;
        for (uint32_t i = kept / HEAP_ARITY + 1; i-- > 0;)
            if (i < kept)
                SiftDown(m_entries[i], i);
    }
    // The storage starts three entries before a line, so that entry 1, and with it every group
    // of four children (4p + 1 to 4p + 4), begins on a line.
    void Grow() {
        const uint32_t capacity = m_capacity ? m_capacity * 2 : HEAP_FIRST_CAPACITY;
        ASSERT(capacity > m_capacity);
        const size_t bytes = size_t(capacity + HEAP_ARITY) * sizeof(HeapEntry) + HEAP_LINE;
        auto* block = static_cast<uint8_t*>(MemAlloc(bytes, 0, "IAgentView::TriggerHeap", 0));
        const uintptr_t line = (uintptr_t(block) + HEAP_LINE - 1) & ~uintptr_t(HEAP_LINE - 1);
        auto* entries = reinterpret_cast<HeapEntry*>(line) + (HEAP_ARITY - 1);
        if (m_count)
            memcpy(static_cast<void*>(entries), m_entries, size_t(m_count) * sizeof(HeapEntry));
        MemFree(m_block);
        m_block = block;
        m_entries = entries;
        m_capacity = capacity;
    }
    void Release() {
        MemFree(m_block);
        m_block = nullptr;
        m_entries = nullptr;
        m_capacity = m_count = m_left = 0;
    }
    // A pushed item rises while its time is strictly below its parent's.
    void SiftUp(HeapEntry entry, uint32_t position) {
        HeapEntry* const entries = m_entries;
        while (position > 0) {
            const uint32_t parent = (position - 1) / HEAP_ARITY;
            if (!(entry.time < entries[parent].time))
                break;
            entries[position] = entries[parent];
            position = parent;
        }
        entries[position] = entry;
    }
    void SiftDown(HeapEntry entry, uint32_t position) {
        HeapEntry* const entries = m_entries;
        const uint64_t count = m_count;
        for (;;) {
            const uint64_t first = uint64_t(position) * HEAP_ARITY + 1;
            if (first >= count)
                break;
            // The four groups below these children lie side by side: fetch them all while the
            // earliest child is found.
            const uint64_t below = first * HEAP_ARITY + 1;
            if (below < count) {
                const char* line = reinterpret_cast<const char*>(entries + below);
                for (uint32_t group = 0; group < HEAP_ARITY; ++group)
                    __builtin_prefetch(line + group * HEAP_LINE);
            }
            uint64_t best = first;
            if (first + HEAP_ARITY <= count) {
                for (uint64_t child = first + 1; child < first + HEAP_ARITY; ++child)
                    if (entries[child].time < entries[best].time)
                        best = child;
            } else {
                for (uint64_t child = first + 1; child < count; ++child)
                    if (entries[child].time < entries[best].time)
                        best = child;
            }
            if (!(entries[best].time < entry.time))
                break;
            entries[position] = entries[best];
            position = uint32_t(best);
        }
        entries[position] = entry;
    }

    uint8_t* m_block = nullptr;       // the allocation; the entries start inside it
    HeapEntry* m_entries = nullptr;   // entry 1 on a line
    uint32_t m_capacity = 0;
    uint32_t m_count = 0;
    uint32_t m_left = 0;   // entries of triggers that left the queue
};

// Freed trigger records wait here for the next trigger before they go back to their pool: a
// stack of pointers, taken latest first (the records most likely still cached), whose next
// records are fetched ahead. The pool's own free list would chain through the records and
// stall on each one.
constexpr uint32_t SPARE_FETCH_AHEAD = 4;

// Under the address sanitizer a spare record may not be touched: a trigger used after it was
// freed stops the run.
void TriggerSpareMark(CTrigger* trigger, bool spare) {
#if defined(__SANITIZE_ADDRESS__)
    if (spare)
        __asan_poison_memory_region(trigger, sizeof(CTrigger));
    else
        __asan_unpoison_memory_region(trigger, sizeof(CTrigger));
#else
    (void)trigger;
    (void)spare;
#endif
}

class TriggerSpares {
public:
    CTrigger* Take() {
        const uint32_t count = m_spares.Count();
        if (!count)
            return nullptr;
        if (count > SPARE_FETCH_AHEAD)
            __builtin_prefetch(m_spares[count - 1 - SPARE_FETCH_AHEAD], 1);
        CTrigger* trigger = m_spares.Pop();
        TriggerSpareMark(trigger, false);
        return trigger;
    }
    void Put(CTrigger* trigger) {
        TriggerSpareMark(trigger, true);
        m_spares.Add(trigger);
    }
    // Before the pool frees its blocks, which hold these records.
    void Forget() {
        for (CTrigger* trigger : m_spares)
            TriggerSpareMark(trigger, false);
        m_spares.Release();
    }

private:
    TArray<CTrigger*> m_spares{1024};
};

struct TriggerState {
    double clock = 0.0;
    TriggerHeap queue;
    TriggerSpares spares;
    CBlockPool triggerPool;
    CBlockPool actionListPool;
    CBlockPool actionPool;
    CBlockPool effectPool;
};
TriggerState s_trig;   // main context thread only

// The heap lets go of a record it kept: freed, unless its handler still runs (its firing step
// frees it then).
void TriggerLetGo(CTrigger* trigger) {
    trigger->priority.left = false;
    if (!trigger->priority.firing)
        TriggerFreeRecord(trigger);
}

void TriggerFreeRecord(CTrigger* trigger) {
    if (trigger->actions) {
        trigger->actions->~ActionList();
        s_trig.actionListPool.Free(trigger->actions, sizeof(ActionList));
    }
    trigger->~CTrigger();
    s_trig.spares.Put(trigger);
}
}   // namespace

float CTrigger::GetTime() const {
    return priority.time;
}

IAgentView::ActionList& CTrigger::Actions() {
    if (!actions)
        actions = new (s_trig.actionListPool.Alloc(sizeof(ActionList), "IAgentView::ActionList"))
            ActionList(LIST_LINK_OFFSET(ActionChar, triggerLink));
    return *actions;
}

// The actions still carried belong to their consumer, which frees them: they are only unlinked.
static void TriggerDropActions(CTrigger* trigger) {
    if (trigger->actions)
        trigger->actions->UnlinkAll();
}

static CTrigger* TriggerNew(uint32_t type, float delay, uint32_t value, uint32_t extra,
                            uint32_t agentId, void (*callback)(CTrigger*)) {
    void* record = s_trig.spares.Take();
    if (!record)
        record = s_trig.triggerPool.Alloc(sizeof(CTrigger), "IAgentView::CTrigger");
    auto* trigger = new (record) CTrigger;
    trigger->agentId = agentId;
    trigger->type = type;
    trigger->value = value;
    trigger->extra = extra;
    trigger->callback = callback;
    // Float time, as the heap keys it: after a long run short delays round to its resolution.
    trigger->priority.time = float(s_trig.clock) + delay;
    s_trig.queue.Add(trigger);
    return trigger;
}

// Out of the queue and its owner's list, its actions let go. The record goes back to the pool
// unless a heap entry still holds it.
static void TriggerDestroy(CTrigger* trigger) {
    trigger->ownerLink.Unlink();
    TriggerDropActions(trigger);
    if (trigger->priority.queued ? s_trig.queue.Remove(trigger) : !trigger->priority.left)
        TriggerFreeRecord(trigger);
}

CTrigger* AvTriggerCreate(uint32_t type, float delay, uint32_t value, uint32_t extra,
                          uint32_t agentId) {
    return TriggerNew(type, delay, value, extra, agentId, nullptr);
}

CTrigger* AvTriggerCreateCallback(uint32_t type, float delay, uint32_t value, uint32_t extra,
                                  void (*callback)(CTrigger*)) {
    return TriggerNew(type, delay, value, extra, 0, callback);
}

void AvTriggerFire(CTrigger* trigger) {
    trigger->fired = 1;
    trigger->priority.firing = true;
    if (trigger->agentId) {
        if (AgentView* view = ManagerFindAgent(trigger->agentId))
            view->OnTrigger(trigger);
    } else if (trigger->callback) {
        trigger->callback(trigger);
    }
    trigger->priority.firing = false;
    TriggerDestroy(trigger);
}

void AvTriggerUpdate(double elapsedSeconds) {
    s_trig.clock += elapsedSeconds;
    // Fire times are floats of the clock: compare in float, so that a trigger made now with no
    // delay is due now.
    const float now = float(s_trig.clock);
    float time = 0.0f;
    CTrigger* top = nullptr;
    while (!s_trig.queue.Empty() && !(s_trig.queue.TopTime() > now) &&
           s_trig.queue.Top(&time, &top) && !(time > now))
        AvTriggerFire(top);
}

void AvTriggerCancel(CTrigger* trigger) {
    // Cancelled from inside its own handler it is only unlinked: the firing step frees it.
    if (trigger->fired) {
        trigger->ownerLink.Unlink();
        if (trigger->priority.queued)
            s_trig.queue.Remove(trigger);
        return;
    }
    TriggerDestroy(trigger);
}

void AvTriggerReset() {
    s_trig.clock = 0.0;
}

void AvTriggerShutdown() {
    s_trig.queue.Drain([](CTrigger* trigger) {
        trigger->ownerLink.Unlink();
        TriggerDropActions(trigger);
        TriggerFreeRecord(trigger);
    });
    s_trig.spares.Forget();
    s_trig.triggerPool.FreeAll("IAgentView::CTrigger");
    s_trig.actionListPool.FreeAll("IAgentView::ActionList");
}

double AvTriggerGetTime() {
    return s_trig.clock;
}

uint32_t AvTriggerQueuedCount() {
    return s_trig.queue.Count();
}

ActionChar* AvActionAlloc() {
    return new (s_trig.actionPool.Alloc(sizeof(ActionChar), "IAgentView::ActionChar")) ActionChar;
}

void AvActionFree(ActionChar* action) {
    // The effects that waited for it stay queued and wait no longer.
    while (EffectChar* effect = action->effects.Head()) {
        effect->waitsFor = nullptr;
        action->effects.Unlink(effect);
    }
    action->~ActionChar();   // unlinks the three links
    s_trig.actionPool.Free(action, sizeof(ActionChar));
}

EffectChar* AvEffectAlloc() {
    return new (s_trig.effectPool.Alloc(sizeof(EffectChar), "IAgentView::EffectChar")) EffectChar;
}

void AvEffectFree(EffectChar* effect) {
    effect->~EffectChar();
    s_trig.effectPool.Free(effect, sizeof(EffectChar));
}

void AvActionPoolsShutdown() {
    s_trig.actionPool.FreeAll("IAgentView::ActionChar");
    s_trig.effectPool.FreeAll("IAgentView::EffectChar");
}
