// The event system's own implementation of what the screens reach: each call forwards.
#include "engine/event/EventScreens.h"

#include "base/rtl/InterfaceSlot.h"
#include "base/rtl/Time.h"

namespace {

// Forwards each screen call to the global function of the same name; the leading :: is needed,
// since without it the override would call itself without end.
class CEventProgram final : public EventScreens {
public:
    uint32_t EvtOsIsKeyDown(uint32_t key) override { return ::EvtOsIsKeyDown(key); }
    void EventSetTimer(float seconds, FEventHandler handler, uintptr_t param) override {
        ::EventSetTimer(seconds, handler, param);
    }
    void EventKillTimer(FEventHandler handler, uintptr_t param) override {
        ::EventKillTimer(handler, param);
    }
    uint32_t TimeGetMs() override { return ::TimeGetMs(); }
};

CEventProgram s_eventProgram;
// The slot is built from s_eventProgram, which therefore has to be defined above it.
TInterfaceSlot<EventScreens> s_eventScreens{s_eventProgram};

}   // namespace

EventScreens& EventGetScreens() {
    return s_eventScreens.Get();
}

void EventSetScreens(EventScreens* screens) {
    s_eventScreens.Set(screens);
}
