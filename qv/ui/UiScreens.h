// qv/ui/UiScreens.h: the UI services as the game's screens reach them. One interface: its program
// implementation forwards, the fake of qv/ui/tests/support records the calls. Game view thread;
// the installed interface is not owned.
#pragma once
#include <cstdint>

class UiScreens {
public:
    // A URL request for the root frame, which may ask the player first.
    virtual void UiOpenUrlA(const char* url) = 0;
    // Holds the cursor in place while the button drags the view (the mouse look).
    virtual void UiMouseLockCursor(uint32_t button) = 0;

protected:
    ~UiScreens() = default;
};

UiScreens& UiGetScreens();
// Tests install their fake; null puts the program's services back.
void UiSetScreens(UiScreens* screens);
