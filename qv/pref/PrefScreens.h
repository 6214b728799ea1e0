// qv/pref/PrefScreens.h: the preferences as the game's screens reach them. One interface: its
// program implementation forwards to the store, the fake of qv/pref/tests/support scripts the
// flags and records the changes. Main event context thread; the installed interface is not owned.
#pragma once
#include <cstdint>

class PrefScreens {
public:
    virtual uint32_t PrefGetFlag(uint32_t pref) = 0;
    virtual void PrefSetFlag(uint32_t pref, uint32_t value) = 0;
    // Whether a window's preference shows the window.
    virtual void PrefSetWindowVisible(uint32_t pref, uint32_t shown) = 0;
    virtual uint32_t PrefGetValue(uint32_t pref) = 0;

protected:
    ~PrefScreens() = default;
};

PrefScreens& PrefGetScreens();
// Tests install their fake; null puts the program's store back.
void PrefSetScreens(PrefScreens* screens);
