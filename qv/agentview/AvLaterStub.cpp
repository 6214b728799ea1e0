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

void AvCharEffect8(uint32_t agent, uint32_t category) {
    StubRecordf("AvCharEffect8", "%u,%u", agent, category);
}

void AvCharAction9(uint32_t agent, uint32_t a, uint32_t b) {
    StubRecordf("AvCharAction9", "%u,%u,%u", agent, a, b);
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

// ---- The character view's later parts, as the rows, actions and effects call them ----

void AvCharRecolourBars(CharView* view) {
    StubRecordf("AvCharRecolourBars", "%u", view->m_agentId);
}

void AvCharShadowFadeOut(CharView* view, float seconds) {
    StubRecordf("AvCharShadowFadeOut", "%u,%g", view->m_agentId, double(seconds));
}

void AvItemPickupDone(uint32_t picker) {
    StubRecordf("AvItemPickupDone", "%u", picker);
}
