// qv/ui/game/social/GmSocialScreens.h: the social dialogs as the game view's answers to the
// broadcasts reach them: the friends window's recent players. One interface: its program
// implementation forwards to the dialogs, the fake of qv/ui/game/social/tests/support records the
// calls. Game view thread; the installed interface is not owned.
#pragma once
#include <cstdint>

class GmSocialScreens {
public:
    // A player's name kept among the recent players (kind 3 party members, 4 trade partners).
    virtual void GmFriendAddRecent(uint32_t kind, const char16_t* name) = 0;

protected:
    ~GmSocialScreens() = default;
};

GmSocialScreens& GmSocialGetScreens();
// Tests install their fake; null puts the program's dialogs back.
void GmSocialSetScreens(GmSocialScreens* screens);
