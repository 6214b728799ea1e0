// The views' trigger queue: timed events on the view clock, addressed to an agent's view or to a
// callback, in one heap ordered by fire time; and the pools of the character view's queued
// actions and effects.
#include <algorithm>
#include <new>

#include "base/rtl/Assert.h"
#include "base/rtl/BTree.h"
#include "qv/agentview/AvInt.h"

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
struct HeapEntry {
    float time;
    CTrigger* trigger;
};
constexpr uint32_t HEAP_ARITY = 4;
constexpr uint32_t COMPACT_MIN_LEFT = 1024;

class TriggerHeap {
public:
    uint32_t Count() const { return m_heap.Count() - m_left; }
    // The earliest entry's time and trigger, dropping the entries of triggers that left; false
    // when the queue is empty.
    bool Top(float* time, CTrigger** trigger) {
        while (m_heap.Count()) {
            CTrigger* top = m_heap[0].trigger;
            if (!top->priority.left) {
                *time = m_heap[0].time;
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
    float TopTime() const { return m_heap[0].time; }
    bool Empty() const { return !m_heap.Count(); }
    void Add(CTrigger* trigger) {
        ASSERT(!trigger->priority.queued);
        trigger->priority.queued = true;
        m_heap.Add({});
        SiftUp({trigger->priority.time, trigger}, m_heap.Count() - 1);
    }
    // Takes a queued trigger out; true when its record may be freed now, false when its entry
    // keeps it until the heap lets it go.
    bool Remove(CTrigger* trigger) {
        ASSERT(trigger->priority.queued);
        trigger->priority.queued = false;
        if (m_heap[0].trigger == trigger) {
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
        for (const HeapEntry& entry : m_heap) {
            entry.trigger->priority.queued = false;
            if (entry.trigger->priority.left)
                TriggerLetGo(entry.trigger);
            else
                each(entry.trigger);
        }
        m_heap.Release();
        m_left = 0;
    }

private:
    void PopTop() {
        const HeapEntry last = m_heap.Pop();
        if (!m_heap.Count())
            return;
        SiftDown(last, 0);
        // The next top's record is read next: fetch it while this one is torn down.
        __builtin_prefetch(m_heap[0].trigger);
    }
    void Compact() {
        uint32_t kept = 0;
        for (const HeapEntry& entry : m_heap) {
            if (entry.trigger->priority.left)
                TriggerLetGo(entry.trigger);
            else
                m_heap[kept++] = entry;
        }
        m_heap.SetCountLower(kept);
        m_left = 0;
        for (uint32_t i = kept / HEAP_ARITY + 1; i-- > 0;)
            if (i < kept)
                SiftDown(m_heap[i], i);
    }
    // A pushed item rises while its time is strictly below its parent's.
    void SiftUp(HeapEntry entry, uint32_t position) {
        while (position > 0) {
            const uint32_t parent = (position - 1) / HEAP_ARITY;
            if (!(entry.time < m_heap[parent].time))
                break;
            m_heap[position] = m_heap[parent];
            position = parent;
        }
        m_heap[position] = entry;
    }
    void SiftDown(HeapEntry entry, uint32_t position) {
        const uint32_t count = m_heap.Count();
        for (;;) {
            const uint64_t first = uint64_t(position) * HEAP_ARITY + 1;
            if (first >= count)
                break;
            const uint32_t end = uint32_t(std::min<uint64_t>(first + HEAP_ARITY, count));
            uint32_t best = uint32_t(first);
            for (uint32_t child = best + 1; child < end; ++child)
                if (m_heap[child].time < m_heap[best].time)
                    best = child;
            if (!(m_heap[best].time < entry.time))
                break;
            m_heap[position] = m_heap[best];
            position = best;
        }
        m_heap[position] = entry;
    }

    TArray<HeapEntry> m_heap{1024};
    uint32_t m_left = 0;   // entries of triggers that left the queue
};

struct TriggerState {
    double clock = 0.0;
    TriggerHeap queue;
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
    s_trig.triggerPool.Free(trigger, sizeof(CTrigger));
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
    auto* trigger =
        new (s_trig.triggerPool.Alloc(sizeof(CTrigger), "IAgentView::CTrigger")) CTrigger;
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
