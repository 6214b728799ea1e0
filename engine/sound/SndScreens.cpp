// The sound system's own implementation of what the screens reach: each call forwards.
#include "engine/sound/SndScreens.h"

#include "base/rtl/InterfaceSlot.h"
#include "engine/sound/Snd.h"

namespace {

// Lets the screens' sound calls be redirected without the callers knowing. The slot starts with
// the static forwarding object, SndGetScreens returns whatever the slot holds, and SndSetScreens
// changes it. The leading :: in the methods is essential: they share their names with the global
// functions, and without it each would call itself.
class CSndProgram final : public SndScreens {
public:
    void SndSetMusicVars(int32_t mode, int32_t theme) override { ::SndSetMusicVars(mode, theme); }
    HSound SndPlay(const char16_t* file, uint32_t flags) override { return ::SndPlay(file, flags); }
    float SndGetVolume(uint32_t type) override { return ::SndGetVolume(type); }
    void SndSetVolume(uint32_t type, float volume) override { ::SndSetVolume(type, volume); }
    void SndFadeType(uint32_t type, float scale, uint32_t ms) override {
        ::SndFadeType(type, scale, ms);
    }
    HSound SndPlay3d(const char16_t* file, uint32_t flags, const Vector3* position,
                     float rangeScale) override {
        return ::SndPlay3d(file, flags, position, rangeScale);
    }
    void SndSetSoundVolume(HSound sound, float volume) override {
        ::SndSetSoundVolume(sound, volume);
    }
    void SndStop(HSound sound, uint32_t fadeMs) override { ::SndStop(sound, fadeMs); }
    // Releasing has no sound function of its own: the handle goes back through the general handle
    // release.
    void SndRelease(HSound sound) override { HandleReleaseSafe(sound); }
    void SndRegisterCallback(FSndCallback fn, uint32_t id, uint32_t user) override {
        ::SndRegisterCallback(fn, id, user);
    }
    void SndUnregisterCallback(uint32_t id) override { ::SndUnregisterCallback(id); }
    void SndSetVariable(uint32_t key, int32_t value) override { ::SndSetVariable(key, value); }
};

CSndProgram s_sndProgram;
TInterfaceSlot<SndScreens> s_sndScreens{s_sndProgram};

}   // namespace

SndScreens& SndGetScreens() {
    return s_sndScreens.Get();
}

// The object passed in has to outlive its use here. It cannot be deleted through this interface,
// whose destructor is protected.
void SndSetScreens(SndScreens* screens) {
    s_sndScreens.Set(screens);
}
