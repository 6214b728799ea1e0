// engine/event/EventScreens.h: the event system as the game's screens reach it: the held keys, the
// context's timers and the clock it advances. One interface: its program implementation forwards
// to the event system, the fake of engine/event/tests/support scripts the answers and records the
// timers. Main event context thread; the installed interface is not owned.
#pragma once
#include <cstdint>

#include "engine/event/Event.h"

class EventScreens {
public:
    virtual uint32_t EvtOsIsKeyDown(uint32_t key) = 0;
    virtual void EventSetTimer(float seconds, FEventHandler handler, uintptr_t param) = 0;
    virtual void EventKillTimer(FEventHandler handler, uintptr_t param) = 0;
    // The context's clock in milliseconds.
    virtual uint32_t TimeGetMs() = 0;

protected:
    ~EventScreens() = default;
};

EventScreens& EventGetScreens();
// Tests install their fake; null puts the program's event system back.
void EventSetScreens(EventScreens* screens);
