// Owners' notifications: queued while the simulation runs and delivered at the end of every
// agent message and every step of a timer advance, so that a callback never runs inside an
// agent operation. A removal's delivery deletes both copies once the owner has heard of it.
#include "base/rtl/Assert.h"
#include "engine/agent/AgentInt.h"

void AgentNotifyRegister(uint32_t agent, AgentNotifyFunc func, uintptr_t owner) {
    ASSERT_TEXT(agent, "agent");
    ASSERT_TEXT(func, "func");
    AgentContext& context = AgentCtx();
    std::vector<AgentNotifyEntry>& registrations = context.notifyQueue.registrations;
    if (registrations.size() <= agent)
        registrations.resize(agent + 1, AgentNotifyEntry{0, nullptr, 0});
    registrations[agent] = {context.world[WORLD_SYNC].timerQueue.GetTime(), func, owner};
}

void AgentNotifyUnregister(uint32_t agent) {
    ASSERT_TEXT(agent, "agent");
    std::vector<AgentNotifyEntry>& registrations = AgentCtx().notifyQueue.registrations;
    if (agent < registrations.size()) {
        registrations[agent].func = nullptr;
        registrations[agent].owner = 0;
    }
}

void AgentNotifyRaise(uint32_t kind, uint32_t agent, uint32_t other, uint32_t param) {
    ASSERT_TEXT(agent, "target");
    AgentContext& context = AgentCtx();
    const Agent* target = AgentFind(WORLD_SYNC, agent);
    if (!target || target->IsDestroying())
        return;
    const Agent* otherAgent = other ? AgentFind(WORLD_SYNC, other) : nullptr;
    if (otherAgent && otherAgent->IsDestroying())
        return;
    AgentNotify& notify = context.notifyQueue;
    const AgentNotifyEntry& entry = notify.registrations[agent];
    ASSERT_TEXT(entry.func, "entry.func");
    AgentPendingNotify pending = {entry.func, {}};
    pending.record = {kind, agent, target->m_agentDef, entry.owner, 0, 0, 0, param};
    if (otherAgent) {
        pending.record.otherAgent = other;
        pending.record.otherDef = otherAgent->m_agentDef;
        pending.record.otherOwnerValue = notify.registrations[other].owner;
    }
    notify.queue[notify.current].push_back(pending);
}

void AgentNotifyFlush() {
    AgentContext& context = AgentCtx();
    AgentNotify& notify = context.notifyQueue;
    for (uint32_t round = 0; round < 2; ++round) {
        // Records raised by the callbacks go to the current queue, delivered next round.
        std::vector<AgentPendingNotify>& delivering = notify.queue[notify.current ^ 1];
        for (size_t i = 0; i < delivering.size(); ++i) {
            const AgentPendingNotify pending = delivering[i];
            // A removal begun since the record was raised makes it stale: its owner would act
            // on an agent that is going.
            const Agent* target = AgentFind(WORLD_SYNC, pending.record.agent);
            if (pending.record.kind != AGENT_NOTIFY_REMOVED && (!target || target->IsDestroying()))
                continue;
            pending.func(&pending.record);
            if (pending.record.kind != AGENT_NOTIFY_REMOVED)
                continue;
            for (uint32_t w = 0; w < 2; ++w) {
                Agent* copy = AgentFind(w, pending.record.agent);
                if (copy && copy->IsDestroying())
                    delete copy;
            }
        }
        delivering.clear();
        if (notify.queue[notify.current].empty())
            break;
        notify.current ^= 1;
    }
}
