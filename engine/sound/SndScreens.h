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
    // The cinematic client's (Snd.h says what each does): the volumes by type, a placed sound,
    // a sound's volume, its stop and the release of its handle, the script's callback and
    // variable.
    virtual float SndGetVolume(uint32_t type) = 0;
    virtual void SndSetVolume(uint32_t type, float volume) = 0;
    virtual void SndFadeType(uint32_t type, float scale, uint32_t ms) = 0;
    virtual HSound SndPlay3d(const char16_t* file, uint32_t flags, const Vector3* position,
                             float rangeScale) = 0;
    virtual void SndSetSoundVolume(HSound sound, float volume) = 0;
    virtual void SndStop(HSound sound, uint32_t fadeMs) = 0;
    virtual void SndRelease(HSound sound) = 0;
    virtual void SndRegisterCallback(FSndCallback fn, uint32_t id, uint32_t user) = 0;
    virtual void SndUnregisterCallback(uint32_t id) = 0;
    virtual void SndSetVariable(uint32_t key, int32_t value) = 0;

protected:
    ~SndScreens() = default;
};

SndScreens& SndGetScreens();
// Tests install their fake; null puts the program's sound system back.
void SndSetScreens(SndScreens* screens);
