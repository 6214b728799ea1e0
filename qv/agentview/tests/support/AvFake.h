// qv/agentview/tests/support/AvFake.h: the agent views as the screens' tests script them. Built,
// it stands in for the views until destroyed; each answer is a field, each change is recorded in
// `calls` ("manual 41"). A test that needs more derives and overrides.
#pragma once
#include <set>
#include <string>
#include <vector>

#include "engine/agent/Agent.h"
#include "qv/agentview/AvScreens.h"

class CAvFake : public AvScreens {
public:
    CAvFake() { AvSetScreens(this); }
    virtual ~CAvFake() { AvSetScreens(nullptr); }
    CAvFake(const CAvFake&) = delete;
    CAvFake& operator=(const CAvFake&) = delete;

    uint32_t AvValidate(uint32_t agent) override { return valid.count(agent) ? 1 : 0; }
    void AvGetVelocity(Vector3* out, uint32_t) override { *out = velocity; }
    void AvSetTargetCursor(const AgentPoint& point) override { cursors.push_back(point); }
    uint32_t AvSelectGetManual() override { return manual; }
    uint32_t AvSelectGetAuto() override { return automatic; }
    uint32_t AvSelectGetTarget() override { return target; }
    void AvSelectSetManual(uint32_t agent) override {
        manual = agent;
        calls.push_back("manual " + std::to_string(agent));
    }

    std::set<uint32_t> valid;
    Vector3 velocity = {0, 0, 0};
    std::vector<AgentPoint> cursors;
    uint32_t manual = 0, automatic = 0, target = 0;
    std::vector<std::string> calls;
};
