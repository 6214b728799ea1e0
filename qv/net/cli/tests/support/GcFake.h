// qv/net/cli/tests/support/GcFake.h: the client API as the screens' and the main context's tests
// script it. Built, it stands in until destroyed; each answer is a field, each character created
// and each port the network layer started on is recorded. A test that needs more derives and
// overrides.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "qv/net/cli/GcScreens.h"

class CGcFake : public GcScreens {
public:
    CGcFake() { GcSetScreens(this); }
    virtual ~CGcFake() { GcSetScreens(nullptr); }
    CGcFake(const CGcFake&) = delete;
    CGcFake& operator=(const CGcFake&) = delete;

    int GcHasActiveCharacter() override { return activeCharacter; }
    int32_t GcGetTerritory() override { return territory; }
    void GcCreateCharacter(const char16_t* name) override { created.emplace_back(name); }
    bool GcInitialize(uint32_t port) override {
        startedPorts.push_back(port);
        return startResult;
    }

    int activeCharacter = 1;
    int32_t territory = 0;
    std::vector<std::u16string> created;
    bool startResult = true;
    std::vector<uint32_t> startedPorts;
};
