// engine/event/tests/support/EventFake.h: the event system as the screens' tests script it.
// Built, it stands in for it until destroyed: the keys in `held` are down, the clock reads `now`,
// and each timer set or killed is recorded in `timers` ("set 1 200": param and milliseconds;
// "kill 1"). A test that needs more derives and overrides.
#pragma once
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "engine/event/EventScreens.h"

class CEventFake : public EventScreens {
public:
    CEventFake() { EventSetScreens(this); }
    virtual ~CEventFake() { EventSetScreens(nullptr); }
    CEventFake(const CEventFake&) = delete;
    CEventFake& operator=(const CEventFake&) = delete;

    uint32_t EvtOsIsKeyDown(uint32_t key) override { return held.count(key) ? 1 : 0; }
    void EventSetTimer(float seconds, FEventHandler, uintptr_t param) override {
        timers.push_back("set " + std::to_string(param) + " " +
                         std::to_string(std::lround(seconds * 1000)));
    }
    void EventKillTimer(FEventHandler, uintptr_t param) override {
        timers.push_back("kill " + std::to_string(param));
    }
    uint32_t TimeGetMs() override { return now; }

    std::set<uint32_t> held;
    std::vector<std::string> timers;
    uint32_t now = 0;
};
