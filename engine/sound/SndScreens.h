// engine/sound/SndScreens.h: the sound system as the game's screens reach it: their sounds and the
// music's variables. One interface: its program implementation forwards to the sound system, the
// fake of engine/sound/tests/support records the calls. Main event context thread; the installed
// interface is not owned.
#pragma once
#include <cstdint>

#include "engine/sound/Snd.h"

class SndScreens {
public:
    virtual void SndSetMusicVars(int32_t mode, int32_t theme) = 0;
    // The game view's sounds: a file path or an archive pseudo path (SND_FLAG_*); the handle is
    // the caller's, null only with SND_FLAG_NO_HANDLE.
    virtual HSound SndPlay(const char16_t* file, uint32_t flags) = 0;

protected:
    ~SndScreens() = default;
};

SndScreens& SndGetScreens();
// Tests install their fake; null puts the program's sound system back.
void SndSetScreens(SndScreens* screens);
