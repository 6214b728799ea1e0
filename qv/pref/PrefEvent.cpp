// The store's link to the event system and the frame tree: the timers of the delayed writes and
// the change broadcasts. Kept apart from the store because the event system's key count and the
// definitions' key count share a name.
#include <cstring>

#include "base/rtl/Prop.h"
#include "engine/event/Event.h"
#include "engine/frame/Frame.h"
#include "qv/pref/PrefInt.h"

static void IPrefFlushTimer(const EvtHandlerHdr*, const void* payload) {
    EventTimerPayload timer;
    memcpy(&timer, payload, sizeof(timer));
    IPrefFlush(uint32_t(timer.param));
}

uint32_t IPrefEventHasContext() {
    return EventContextGetActive() ? 1 : 0;
}

uint32_t IPrefEventIsPlayback() {
    return EventContextIsPlayback();
}

void IPrefEventArm(uint32_t location, uint32_t delayMs) {
    EventKillTimer(IPrefFlushTimer, location);
    EventSetTimer(float(delayMs) / 1000.0f, IPrefFlushTimer, location);
}

void IPrefEventKill(uint32_t location) {
    EventKillTimer(IPrefFlushTimer, location);
}

uint32_t IPrefHasFrames() {
    return PropGet(PROP_SLOT_FRAME) ? 1 : 0;
}

void IPrefBroadcast(uint32_t msgId, void* payload) {
    FrameMsgBroadcast(msgId, payload, nullptr);
}
