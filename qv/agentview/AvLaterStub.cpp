// Stand-in for the agent views' parts still to come: animation rows, the action and effect
// queues, stats, ghosts, streaks and projectiles. Calls that the client modules make are recorded
// (platform/stub/Stub.h); the per-frame ones only answer.
#include <cstdio>
#include <iterator>
#include <string>

#include "platform/stub/Stub.h"
#include "qv/agentview/AvInt.h"

// ---- Per frame ----
void AvCharEffectPump(CharView*) {}
void AvCharActionPump(CharView*) {}
void AvCharRowsUpdate(CharView*, float) {}
void AvCharStatsAdvance(CharView*, float) {}
void AvCharStatTick(IAgentView::CCharData*, float) {}

// ---- Calls of the views ----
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

void AvCharTeamColorApply(CharView* view) {
    StubRecordf("AvCharTeamColorApply", "%u", view->m_agentId);
}

void AvCharReleaseBody(CharView*) {}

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

void AvCharSetCostume(uint32_t agent, uint32_t value) {
    StubRecordf("AvCharSetCostume", "%u,0x%x", agent, value);
}

void AvCharClearCostume(uint32_t agent) {
    StubRecordf("AvCharClearCostume", "%u", agent);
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

void AvSetNameFilter(uint32_t filter) {
    StubRecordf("AvSetNameFilter", "0x%x", filter);
}

void AvSetOverlayFilter(uint32_t filter) {
    StubRecordf("AvSetOverlayFilter", "0x%x", filter);
}

void AvSetNameOption(uint32_t on) {
    StubRecordf("AvSetNameOption", "%u", on);
}
