// The social dialogs' own implementation of what the view reaches: each call forwards.
#include "qv/ui/game/social/GmSocialScreens.h"

#include "base/rtl/InterfaceSlot.h"
#include "qv/ui/game/hud/GmHud.h"

namespace {

class CGmSocialProgram final : public GmSocialScreens {
public:
    void GmFriendAddRecent(uint32_t kind, const char16_t* name) override {
        ::GmFriendAddRecent(kind, name);
    }
};

CGmSocialProgram s_gmSocialProgram;
TInterfaceSlot<GmSocialScreens> s_gmSocialScreens{s_gmSocialProgram};

}   // namespace

GmSocialScreens& GmSocialGetScreens() {
    return s_gmSocialScreens.Get();
}

void GmSocialSetScreens(GmSocialScreens* screens) {
    s_gmSocialScreens.Set(screens);
}
