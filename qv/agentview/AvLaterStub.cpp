// Stand-in for the agent views' parts still to come: selection and rings, gadget and item views,
// mannequins, flags and view preferences, animation rows, the action and effect queues, stats,
// ghosts, streaks and projectiles. Calls that the client
// modules make are recorded (platform/stub/Stub.h); the per-frame ones only answer.
#include <cstdio>
#include <iterator>
#include <string>

#include "platform/stub/Stub.h"
#include "qv/agentview/AvInt.h"

namespace {
uint32_t s_avPrefs[1];    // main context thread only
uint32_t s_avManual;      // main context thread only
uint32_t s_avHighlight;   // main context thread only

// A gadget or item view without a model until those views are built.
class PlainView : public AgentView {
public:
    using AgentView::AgentView;
    bool Collect(bool, float, TArray<HGrModel>*) override { return false; }
};
}   // namespace

AgentView* AvGadgetViewNew(uint32_t agent, uint32_t gadgetId) {
    StubRecordf("AvGadgetViewNew", "%u,%u", agent, gadgetId);
    return new PlainView(agent, AGENTVIEW_KIND_GADGET);
}

AgentView* AvItemViewNew(uint32_t agent, uint32_t itemId) {
    StubRecordf("AvItemViewNew", "%u,%u", agent, itemId);
    return new PlainView(agent, AGENTVIEW_KIND_ITEM);
}

// ---- Module start-up and shut-down ----
void AvSelectInit() {}
void AvSelectShutdown() {}
void AvFlagShutdown() {}
void AvMannequinShutdown() {}
void AvItemDropListShutdown() {}
void AvGadgetDropListShutdown() {}

// ---- Per frame ----
void AvSelectUpdate() {}
void AvMannequinCollect(TArray<HGrModel>*) {}
void AvCharEffectPump(CharView*) {}
void AvCharActionPump(CharView*) {}
void AvCharRowsUpdate(CharView*, float) {}

// ---- Calls of the views ----
void AvSelectForget(AgentView* view, bool wasChar) {
    StubRecordf("AvSelectForget", "%u,%d", view->m_agentId, wasChar ? 1 : 0);
    if (s_avManual == view->m_agentId)
        s_avManual = 0;
}

void AvSelectStash(bool restore) {
    StubRecordf("AvSelectStash", "%d", restore ? 1 : 0);
}

void AvSelectRestore(uint32_t agent) {
    StubRecordf("AvSelectRestore", "%u", agent);
}

void AvSelectRefresh() {
    StubRecord("AvSelectRefresh");
}

void AvCharOnTrigger(CharView* view, IAgentView::CTrigger* trigger) {
    StubRecordf("AvCharOnTrigger", "%u,%u", view->m_agentId, trigger->GetType());
}

void AvCharFlushPending(CharView* view) {
    StubRecordf("AvCharFlushPending", "%u", view->m_agentId);
}

void AvCharRowPlay(CharView* view, uint32_t row, uint32_t variant) {
    StubRecordf("AvCharRowPlay", "%u,%u,%u", view->m_agentId, row, variant);
    view->m_animRow = row;
}

// "agent,code,param,...": appended number by number (GCC 12 at -O3 misreads a string built by
// prepending to a temporary as an overlapping copy).
static std::string AvQueuedText(uint32_t agent, uint32_t code,
                                std::initializer_list<uint32_t> params) {
    std::string text = std::to_string(agent);
    text += ',';
    text += std::to_string(code);
    for (uint32_t param : params) {
        text += ',';
        text += std::to_string(param);
    }
    return text;
}

void AvCharQueueEffect(uint32_t agent, uint32_t code, std::initializer_list<uint32_t> params) {
    StubRecordf("AvCharQueueEffect", "%s", AvQueuedText(agent, code, params).c_str());
}

void AvCharQueueAction(uint32_t agent, uint32_t code, std::initializer_list<uint32_t> params) {
    StubRecordf("AvCharQueueAction", "%s", AvQueuedText(agent, code, params).c_str());
}

void AvRingCreate(AgentView* view, const AgentSelectStyle& style) {
    StubRecordf("AvRingCreate", "%u,0x%x,%u", view->m_agentId, style.colour, style.art);
}

void AvRingRelease(HHandle) {}
void AvRingPlace(HHandle, const AgentPoint&, const float*) {}

// ---- The client modules' calls into the parts to come ----
void AvPrefSet(uint32_t pref, uint32_t value) {
    StubRecordf("AvPrefSet", "%u, %u", pref, value);
    if (pref < std::size(s_avPrefs))
        s_avPrefs[pref] = value;
}

uint32_t AvPrefGet(uint32_t pref) {
    return pref < std::size(s_avPrefs) ? s_avPrefs[pref] : 0;
}

void AvSelectSetManual(uint32_t agent) {
    StubRecordf("AvSelectSetManual", "%u", agent);
    s_avManual = agent;
}

uint32_t AvSelectGetManual() {
    return s_avManual;
}

uint32_t AvSelectGetAuto() {
    return 0;
}

void AvSetTargetCursor(const AgentPoint& point) {
    StubRecordf("AvSetTargetCursor", "%g,%g,%d", double(point.x), double(point.y), point.plane);
}

uint32_t AvSelectGetHighlight() {
    return s_avHighlight;
}

void AvSelectSetHighlight(uint32_t agent) {
    StubRecordf("AvSelectSetHighlight", "%u", agent);
    s_avHighlight = agent;
}

uint32_t AvGadgetGetFlags(uint32_t agent) {
    StubRecordf("AvGadgetGetFlags", "%u", agent);
    return 0;
}

void AvCharShowGain(uint32_t agent, uint32_t delta) {
    StubRecordf("AvCharShowGain", "%u,%u", agent, delta);
}

void AvCharShowGainKind(uint32_t agent, uint32_t kind, uint32_t delta) {
    StubRecordf("AvCharShowGainKind", "%u,%u,%u", agent, kind, delta);
}

void AvRunAfterSequences(void (*fn)(void* arg), void* arg) {
    fn(arg);
}

void AvCharEffect8(uint32_t agent, uint32_t category) {
    StubRecordf("AvCharEffect8", "%u,%u", agent, category);
}

void AvCharAction9(uint32_t agent, uint32_t a, uint32_t b) {
    StubRecordf("AvCharAction9", "%u,%u,%u", agent, a, b);
}

void AvCharEndCustomAnim(uint32_t agent) {
    StubRecordf("AvCharEndCustomAnim", "%u", agent);
}

void AvCharAction27(uint32_t agent, uint32_t a) {
    StubRecordf("AvCharAction27", "%u,%u", agent, a);
}

void AvCharPlaySound(uint32_t agent, const char16_t* path, uint32_t flags) {
    StubRecordf("AvCharPlaySound", "%u, %s, %u", agent, StubText(path).c_str(), flags);
}

void AvCharHandler(const char* handler, uint32_t agent, std::initializer_list<double> args) {
    std::string text = std::string(handler) + ", " + std::to_string(agent);
    for (double arg : args) {
        char word[32];
        snprintf(word, sizeof word, ", %.10g", arg);
        text += word;
    }
    StubRecordf("AvCharHandler", "%s", text.c_str());
}

void AvMannequinSet(uint32_t number, const uint32_t composite[2], uint32_t count,
                    const uint32_t* itemIds, const uint32_t* dyes, const uint32_t* itemFlags) {
    std::string text = std::to_string(number) + ", " + std::to_string(composite[0]) + ", " +
                       std::to_string(composite[1]);
    for (uint32_t i = 0; i < count; ++i) {
        char item[48];
        snprintf(item, sizeof item, ", %u/%u/%u", itemIds[i], dyes[i], itemFlags[i]);
        text += item;
    }
    StubRecordf("AvMannequinSet", "%s", text.c_str());
}

void AvMannequinClear(uint32_t number) {
    StubRecordf("AvMannequinClear", "%u", number);
}

void AvMannequinPlace(uint32_t number, const float position[3], const float facing[2]) {
    StubRecordf("AvMannequinPlace", "%u, %g, %g, %g, %g, %g", number, double(position[0]),
                double(position[1]), double(position[2]), double(facing[0]), double(facing[1]));
}

void AvSetNameFilter(uint32_t filter) {
    StubRecordf("AvSetNameFilter", "0x%x", filter);
}

void AvSetOverlayFilter(uint32_t filter) {
    StubRecordf("AvSetOverlayFilter", "0x%x", filter);
}

void AvSelectSetOptionA(uint32_t on) {
    StubRecordf("AvSelectSetOptionA", "%u", on);
}

void AvSelectSetOptionB(uint32_t on) {
    StubRecordf("AvSelectSetOptionB", "%u", on);
}

void AvSetNameOption(uint32_t on) {
    StubRecordf("AvSetNameOption", "%u", on);
}

// ---- What the stats, the body and the attacks call in the rows and the triggers ----
IAgentView::CTrigger* AvCharAddTrigger(CharView* view, float delay, uint32_t kind, uint32_t a,
                                       uint32_t b) {
    StubRecordf("AvCharAddTrigger", "%u,%u,%.4f,%u,%u", view->m_agentId, kind, double(delay), a, b);
    IAgentView::CTrigger* trigger = AvTriggerCreate(kind, delay, a, b, view->m_agentId);
    view->m_triggerList.LinkTail(trigger);
    return trigger;
}

IAgentView::CTrigger* AvCharFindPendingTrigger(CharView* view, uint32_t kind) {
    for (IAgentView::CTrigger* trigger = view->m_triggerList.Head(); trigger;
         trigger = view->m_triggerList.Next(trigger))
        if (trigger->GetType() == kind && !trigger->fired)
            return trigger;
    return nullptr;
}

void AvCharRemoveTrigger(CharView* view, uint32_t kind) {
    StubRecordf("AvCharRemoveTrigger", "%u,%u", view->m_agentId, kind);
    if (IAgentView::CTrigger* trigger = AvCharFindPendingTrigger(view, kind))
        AvTriggerCancel(trigger);
}

void AvCharRowPlaySequence(CharView* view, uint32_t row, uint32_t sequenceId, int32_t sequenceIndex,
                           float targetSeconds) {
    StubRecordf("AvCharRowPlaySequence", "%u,%u,0x%x,%d,%.4f", view->m_agentId, row, sequenceId,
                sequenceIndex, double(targetSeconds));
    view->m_animRow = row;
    view->m_sequenceIndex = sequenceIndex;
}

uint32_t AvCharRowPriority(CharView*) {
    return 0;
}

void AvCharCombatStance(CharView* view, bool enter) {
    StubRecordf("AvCharCombatStance", "%u,%d", view->m_agentId, enter ? 1 : 0);
}
