// The views' trigger queue: timed events on the view clock, addressed to an agent's view or to a
// callback, in one heap ordered by fire time; and the pools of the character view's queued
// actions and effects.
#include <bit>
#include <new>

#include "base/rtl/Assert.h"
#include "base/rtl/BTree.h"
#include "qv/agentview/AvInt.h"

using IAgentView::ActionChar;
using IAgentView::CTrigger;
using IAgentView::EffectChar;

namespace {
struct TriggerState {
    double clock = 0.0;
    TPriQueue<CTrigger, PriSmallestFloat> queue{LIST_LINK_OFFSET(CTrigger, priority)};
    CBlockPool triggerPool;
    CBlockPool actionPool;
    CBlockPool effectPool;
};
TriggerState s_trig;   // main context thread only
}   // namespace

float CTrigger::GetTime() const {
    return std::bit_cast<float>(priority.GetKey());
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
    const float fireTime = float(s_trig.clock) + delay;
    trigger->priority.SetKey(std::bit_cast<uint32_t>(fireTime));
    s_trig.queue.Add(trigger);
    return trigger;
}

static void TriggerDestroy(CTrigger* trigger) {
    // The actions it still carries belong to their consumer, which frees them.
    trigger->actions.UnlinkAll();
    trigger->~CTrigger();
    s_trig.triggerPool.Free(trigger, sizeof(CTrigger));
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
    if (trigger->agentId) {
        if (AgentView* view = ManagerFindAgent(trigger->agentId))
            view->OnTrigger(trigger);
    } else if (trigger->callback) {
        trigger->callback(trigger);
    }
    trigger->priority.Unlink();
    trigger->ownerLink.Unlink();
    TriggerDestroy(trigger);
}

void AvTriggerUpdate(double elapsedSeconds) {
    s_trig.clock += elapsedSeconds;
    // Fire times are floats of the clock: compare in float, so that a trigger made now with no
    // delay is due now.
    const float now = float(s_trig.clock);
    while (CTrigger* top = s_trig.queue.Top()) {
        if (top->GetTime() > now)
            break;
        AvTriggerFire(top);
    }
}

void AvTriggerCancel(CTrigger* trigger) {
    trigger->priority.Unlink();
    trigger->ownerLink.Unlink();
    // Cancelled from inside its own handler: the firing step frees it.
    if (!trigger->fired)
        TriggerDestroy(trigger);
}

void AvTriggerReset() {
    s_trig.clock = 0.0;
}

void AvTriggerShutdown() {
    while (s_trig.queue.Count()) {
        CTrigger* trigger = s_trig.queue.Pop();
        trigger->ownerLink.Unlink();
        TriggerDestroy(trigger);
    }
    s_trig.queue.Clear();
    s_trig.triggerPool.FreeAll("IAgentView::CTrigger");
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
    action->nested.UnlinkAll();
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
