// engine/event/EventTest.h: test controls of the event system. Any thread unless stated.
#pragma once
#include <cstdint>

#include "engine/event/Event.h"

// While on, creating the first context does not register EventSchedule with the worker threads:
// the test calls EventSchedule itself. Set before a context exists.
void EventTestSetManualSchedule(bool manual);
// Replaces the platform quit (ExeSignalShutdown) that the end of the last context, or EventQuit
// with none, calls; null restores it.
void EventTestSetQuitProc(void (*proc)());
// Contexts made by EventContextCreate from now on replay a recording that holds only their
// creation event: the creation handler runs, and the context ends once it is replayed.
void EventTestSetPlayback(bool playback);
// Queues an engine event in the context's main queue as window input would; false once the
// queue is closed or when the payload does not fit.
bool EventTestQueue(EventContext* context, uint32_t id, const void* payload, uint32_t bytes);
// The first live context, null when there is none.
EventContext* EventTestGetContext();
// How many handlers the context has for the event id; its thread, between steps.
uint32_t EventTestCountHandlers(EventContext* context, uint32_t id);
// Blocks until no context is left (the worker threads run them).
void EventTestWaitNoContext();
uint32_t EventTestGetContextCount();
uint32_t EventTestGetFrameRateLimit();
// With no context left: clears the quit state, the frame-rate limit, the shutdown hook and the
// input pictures, as at program start; a pending device release hook runs.
void EventTestReset();
