// engine/event/EventStub.h: test controls of the event-system stand-in. Call from the test's
// thread; each control waits until the context thread has done what it asks.
#pragma once
#include <cstdint>

// Contexts created from now on stay open after their creation handler, until EventQuit or
// EventStubEndContext, so a test can deliver events to them. Off by default: a context then ends
// right after its creation handler, as the program does with the stand-in.
void EventStubSetHoldContext(bool hold);
// Contexts created from now on report that they replay an event record.
void EventStubSetPlayback(bool playback);
// Dispatches an event to the handlers registered for it on the open context's thread and waits
// for them. False when no context is open.
bool EventStubDeliver(uint32_t id, const void* payload, uint32_t bytes);
// Waits until the open context has run its creation handler and every earlier delivery. False
// when no context is open.
bool EventStubSync();
// Ends the open context (as a close request) and waits until it is gone.
void EventStubEndContext();
// Waits until no context is left and resets the stand-in's quit state.
void EventStubWaitIdle();
