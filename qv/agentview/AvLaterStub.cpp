// Stand-in for the agent views' calls still to come: the character's gains, some queued effects
// and actions of the client modules, its sounds and value handlers, the bars' colours, the
// shadow's fade and the name filters. Calls are recorded (platform/stub/Stub.h).
#include <cstdio>
#include <iterator>
#include <string>

#include "platform/stub/Stub.h"
#include "qv/agentview/AvInt.h"

// ---- Calls of the views ----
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

void AvSetNameFilter(uint32_t filter) {
    StubRecordf("AvSetNameFilter", "0x%x", filter);
}

void AvSetOverlayFilter(uint32_t filter) {
    StubRecordf("AvSetOverlayFilter", "0x%x", filter);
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
