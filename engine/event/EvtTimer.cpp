// One-shot timers of an event context, fired from its render processing in due order.
#include <cmath>

#include "base/rtl/Assert.h"
#include "engine/event/EventInt.h"

static uint32_t EvtTimerMs(float seconds) {
    // Truncated like the conversion it stands for; negative and absurd values clamp to 0 and to
    // the largest forward distance the signed due-time comparison can tell.
    double ms = double(seconds) * 1000.0;
    if (!(ms > 0))
        return 0;
    if (ms > 2147483647.0)
        return 2147483647u;
    return uint32_t(ms);
}

void EvtTimerAdd(EvtTimers* timers, uint32_t now, float seconds, FEventHandler handler,
                 uintptr_t param) {
    ASSERT(handler);
    timers->nodes.push_back(new EvtTimer{handler, param, now, now + EvtTimerMs(seconds)});
}

// Index of the earliest timer, -1 when there is none.
static int64_t EvtTimerEarliest(const EvtTimers* timers) {
    int64_t best = -1;
    for (size_t i = 0; i < timers->nodes.size(); ++i) {
        if (best < 0 || int32_t(timers->nodes[i]->due - timers->nodes[size_t(best)]->due) < 0)
            best = int64_t(i);
    }
    return best;
}

void EvtTimerPump(EvtTimers* timers, uint32_t now) {
    static const EvtHandlerHdr s_timerHdr = {0, EVENT_TIMER, sizeof(EventTimerPayload), nullptr,
                                             nullptr};
    for (;;) {
        int64_t index = EvtTimerEarliest(timers);
        if (index < 0 || int32_t(timers->nodes[size_t(index)]->due - now) > 0)
            return;
        EvtTimer timer = *timers->nodes[size_t(index)];
        delete timers->nodes[size_t(index)];
        timers->nodes.erase(timers->nodes.begin() + index);
        ASSERT(timer.handler);
        EventTimerPayload payload = {timer.param, float(now - timer.start) / 1000.0f};
        timer.handler(&s_timerHdr, &payload);
    }
}

void EvtTimerRemove(EvtTimers* timers, FEventHandler handler, uintptr_t param) {
    for (size_t i = 0; i < timers->nodes.size(); ++i) {
        if (timers->nodes[i]->handler == handler && timers->nodes[i]->param == param) {
            delete timers->nodes[i];
            timers->nodes.erase(timers->nodes.begin() + ptrdiff_t(i));
            return;
        }
    }
}

uint32_t EvtTimerPeek(EvtTimers* timers, uint32_t* due) {
    int64_t index = EvtTimerEarliest(timers);
    if (index < 0)
        return 0;
    *due = timers->nodes[size_t(index)]->due;
    return 1;
}

void EvtTimerDestroy(EvtTimers* timers) {
    for (EvtTimer* timer : timers->nodes)
        delete timer;
    timers->nodes.clear();
}
