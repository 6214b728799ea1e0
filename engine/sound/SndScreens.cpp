// The sound system's own implementation of what the screens reach: each call forwards.
#include "engine/sound/SndScreens.h"

#include "base/rtl/InterfaceSlot.h"
#include "engine/sound/Snd.h"

namespace {

class CSndProgram final : public SndScreens {
public:
    void SndSetMusicVars(int32_t mode, int32_t theme) override { ::SndSetMusicVars(mode, theme); }
    HSound SndPlay(const char16_t* file, uint32_t flags) override { return ::SndPlay(file, flags); }
};

CSndProgram s_sndProgram;
TInterfaceSlot<SndScreens> s_sndScreens{s_sndProgram};

}   // namespace

SndScreens& SndGetScreens() {
    return s_sndScreens.Get();
}

void SndSetScreens(SndScreens* screens) {
    s_sndScreens.Set(screens);
}
