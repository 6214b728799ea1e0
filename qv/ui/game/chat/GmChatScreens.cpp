// The chat's own implementation of what the other screens reach: each call forwards.
#include "qv/ui/game/chat/GmChatScreens.h"

#include "base/rtl/InterfaceSlot.h"
#include "qv/ui/game/hud/GmHud.h"

namespace {

class CGmChatProgram final : public GmChatScreens {
public:
    bool GmChatIsAnnounceKeyDown() override { return ::GmChatIsAnnounceKeyDown(); }
};

CGmChatProgram s_gmChatProgram;
TInterfaceSlot<GmChatScreens> s_gmChatScreens{s_gmChatProgram};

}   // namespace

GmChatScreens& GmChatGetScreens() {
    return s_gmChatScreens.Get();
}

void GmChatSetScreens(GmChatScreens* screens) {
    s_gmChatScreens.Set(screens);
}
