// engine/sound/SndScreens.h: the sound system as the game's screens reach it: the music's
// variables. One interface: its program implementation forwards to the sound system, the fake of
// engine/sound/tests/support records the calls. Main event context thread; the installed
// interface is not owned.
#pragma once
#include <cstdint>

class SndScreens {
public:
    virtual void SndSetMusicVars(int32_t mode, int32_t theme) = 0;

protected:
    ~SndScreens() = default;
};

SndScreens& SndGetScreens();
// Tests install their fake; null puts the program's sound system back.
void SndSetScreens(SndScreens* screens);
