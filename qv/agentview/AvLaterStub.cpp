// Stand-in for the agent views' calls still to come: the character's gains, its voiced sounds,
// the ground items' effects, the bars' colours and the name option. Calls are recorded
// (platform/stub/Stub.h).
#include "platform/stub/Stub.h"
#include "qv/agentview/AvInt.h"

// ---- Calls of the views ----
void AvCharShowGain(uint32_t agent, uint32_t delta) {
    StubRecordf("AvCharShowGain", "%u,%u", agent, delta);
}

void AvCharShowGainKind(uint32_t agent, uint32_t kind, uint32_t delta) {
    StubRecordf("AvCharShowGainKind", "%u,%u,%u", agent, kind, delta);
}

void AvCharPlaySound(uint32_t agent, const char16_t* path, uint32_t flags) {
    StubRecordf("AvCharPlaySound", "%u, %s, %u", agent, StubText(path).c_str(), flags);
}

void AvItemPlayEffect(uint32_t agent, uint32_t toward) {
    StubRecordf("AvItemPlayEffect", "%u,%u", agent, toward);
}

void AvSetNameOption(uint32_t on) {
    StubRecordf("AvSetNameOption", "%u", on);
}

// ---- The character view's later parts, as the rows, actions and effects call them ----
void AvCharRecolourBars(CharView* view) {
    StubRecordf("AvCharRecolourBars", "%u", view->m_agentId);
}
