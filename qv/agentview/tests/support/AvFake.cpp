/*
 * Registers the fake for its lifetime and logs the manual selections it stores.
 */
#include "qv/agentview/tests/support/AvFake.h"

CAvFake::CAvFake() {
    AvSetScreens(this);
}

CAvFake::~CAvFake() {
    AvSetScreens(nullptr);
}

void CAvFake::AvSelectSetManual(uint32_t agent) {
    manual = agent;
    calls.push_back("manual " + std::to_string(agent));
}
