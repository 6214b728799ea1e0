// The chat's own implementation of what the other screens reach: each call forwards.
#include "qv/ui/game/chat/GmChatScreens.h"

#include "qv/ui/game/hud/GmHud.h"

namespace {

class CGmChatProgram final : public GmChatScreens {
public:
    bool GmChatIsAnnounceKeyDown() override { return ::GmChatIsAnnounceKeyDown(); }
};

CGmChatProgram s_program;
GmChatScreens* s_screens = &s_program;

}   // namespace

GmChatScreens& GmChatGetScreens() {
    return *s_screens;
}

void GmChatSetScreens(GmChatScreens* screens) {
    s_screens = screens ? screens : &s_program;
}
