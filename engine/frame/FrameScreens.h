// engine/frame/FrameScreens.h: the frame system's key bindings and broadcasts as the game's screens
// reach them. One interface: its program implementation forwards to the bindings, the fake of
// engine/frame/tests/support scripts the answers. Main event context thread; the installed
// interface is not owned.
#pragma once
#include <cstdint>

class FrameScreens {
public:
    // The keys bound to a command token, one a call: start with *enumIndex = 0; 0 after the last.
    virtual uint32_t FrameKeyEnumOsKeys(uint32_t token, uint32_t* enumIndex, uint32_t* osKey) = 0;
    // A broadcast to every frame registered for it.
    virtual void FrameMsgBroadcast(uint32_t msgId, void* payload) = 0;

protected:
    ~FrameScreens() = default;
};

FrameScreens& FrameGetScreens();
// Tests install their fake; null puts the program's bindings back.
void FrameSetScreens(FrameScreens* screens);
