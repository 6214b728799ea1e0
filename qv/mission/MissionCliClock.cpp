// The mission clock that the server starts, corrects, stops and removes while a map is shown,
// and the services through which the clock, feat and progress units reach time, frames and
// server.
// Main event context thread only.
#include <cstring>

#include "base/rtl/Log.h"
#include "base/rtl/InterfaceSlot.h"
#include "base/rtl/Time.h"
#include "engine/frame/Frame.h"
#include "engine/text/Text.h"
#include "qv/mission/MissionCliInt.h"

namespace {

// The default services, which forward to the real time, frame and send functions. Clock code goes
// through MissionFacet() instead of calling those directly, so that another implementation can be
// put in their place.
class CMissionFacetProgram final : public MissionFacetServices {
public:
    uint32_t Now() override { return TimeGetMs(); }
    uint32_t Seconds() override { return TimeGetSeconds(); }
    void Broadcast(uint32_t msgId, void* payload) override {
        FrameMsgBroadcast(msgId, payload, nullptr);
    }
    void Send(const void* record, uint32_t bytes) override { MissionCliSend(record, bytes); }
};

CMissionFacetProgram s_facetProgram;
// Must stay below s_facetProgram, which it refers to: objects in one source file are initialised
// in the order of their definition.
TInterfaceSlot<MissionFacetServices> s_facetServices{s_facetProgram};

void ClockBroadcastChanged(const MissionClock& clock) {
    // Passes bits 0 and 1 of the flags as separate values of 0 or 1; flags 2 gives 0 and 1. The
    // text pointer belongs to the clock and holds only until its text changes or the clock is
    // deleted.
    MissionClockChanged payload = {clock.flags & 1, clock.flags >> 1 & 1, clock.text.c_str()};
    MissionSend<UI_MSG_MISSION_CLOCK_CHANGED>(MissionFacet(), payload);
}

}   // namespace

void MissionFacetSetServices(MissionFacetServices* services) {
    s_facetServices.Set(services);
}

MissionFacetServices& MissionFacet() {
    return s_facetServices.Get();
}

// The windows decode the server's texts as coded text: one that is not well formed is none.
const char16_t* MissionFacetText(const char16_t* text, const char* operation) {
    // Null and empty are ordinary ways to say "no text" and are not logged; only malformed text
    // is. The result is never null.
    if (!text || !text[0])
        return u"";
    if (TextValidateCoded(text))
        return text;
    LogMsg(2, "%s: text refused", operation);
    return u"";
}

void MissionClockCreate(const char16_t* text, uint32_t flags, uint32_t elapsedMs,
                        uint32_t limitMs) {
    MissionCliContext& ctx = MissionCliCtx();
    if (ctx.clock) {
        MissionSend<UI_MSG_MISSION_CLOCK_REMOVED>(MissionFacet());
        delete ctx.clock;
        ctx.clock = nullptr;
    }
    // While the clock runs, time holds the moment at which elapsed was zero, not the elapsed time.
    // With Now() at 10000 and 3000 elapsed it is 7000, and at 12000 the clock reads 5000 elapsed.
    ctx.clock =
        new MissionClock{limitMs, MissionFacet().Now() - elapsedMs, flags | MISSION_CLOCK_RUNNING,
                         MissionFacetText(text, "MissionClockCreate")};
    ClockBroadcastChanged(*ctx.clock);
}

void MissionClockRemove() {
    MissionCliContext& ctx = MissionCliCtx();
    if (!ctx.clock)
        return;
    // The pointer is cleared before the message goes out, so a window that asks for the time while
    // handling it is told there is no clock.
    delete ctx.clock;
    ctx.clock = nullptr;
    MissionSend<UI_MSG_MISSION_CLOCK_REMOVED>(MissionFacet());
}

// The server may shorten the elapsed time of a running clock, never lengthen it.
void MissionClockCorrect(uint32_t elapsedMs) {
    MissionClock* clock = MissionCliCtx().clock;
    if (!clock)
        return;
    if (!(clock->flags & MISSION_CLOCK_RUNNING)) {
        // A stopped clock holds the elapsed time itself and takes any new value, larger or
        // smaller.
        if (clock->time == elapsedMs)
            return;
        clock->time = elapsedMs;
    } else {
        const uint32_t zero = MissionFacet().Now() - elapsedMs;
        // A later zero moment means less elapsed time. With time 7000 and Now() 12000, a
        // correction to 4000 gives 8000 and is taken, while 6000 gives 6000 and is ignored. The
        // signed difference keeps the comparison right when the millisecond counter wraps.
        if (int32_t(zero - clock->time) <= 0)
            return;
        clock->time = zero;
    }
    ClockBroadcastChanged(*clock);
}

void MissionClockStop(uint32_t elapsedMs) {
    if (MissionClock* clock = MissionCliCtx().clock) {
        // Flag and time must change together, because the flag decides whether time is read as a
        // zero moment or as elapsed time.
        clock->flags &= ~MISSION_CLOCK_RUNNING;
        clock->time = elapsedMs;
    }
}

void MissionClockSetText(const char16_t* text, uint32_t flag) {
    MissionClock* clock = MissionCliCtx().clock;
    if (!clock)
        return;
    // Replaces bit 0 only, so the running state and the other flags survive a change of text.
    clock->flags = (clock->flags & ~1u) | (flag ? 1u : 0u);
    clock->text = MissionFacetText(text, "MissionClockSetText");
    ClockBroadcastChanged(*clock);
}

bool MissionCliClockGetTime(uint32_t* ms) {
    const MissionClock* clock = MissionCliCtx().clock;
    if (!clock) {
        *ms = 0;
        return false;
    }
    // Unsigned subtraction stays correct across a wrap of the counter.
    const uint32_t elapsed =
        clock->flags & MISSION_CLOCK_RUNNING ? MissionFacet().Now() - clock->time : clock->time;
    // Without a limit the clock counts up. With one it counts down and stays at 0: limit 60000
    // gives 55000 after 5000 and 0 after 61000. The result is still true then, since the clock
    // exists until it is removed.
    if (!clock->limit)
        *ms = elapsed;
    else
        *ms = elapsed >= clock->limit ? 0 : clock->limit - elapsed;
    return true;
}
