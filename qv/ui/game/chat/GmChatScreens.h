// qv/ui/game/chat/GmChatScreens.h: the chat as the game view's other screens reach it. One
// interface: its program implementation forwards to the chat, the fake of
// qv/ui/game/chat/tests/support scripts the answers. Game view thread; the installed interface is
// not owned.
#pragma once

class GmChatScreens {
public:
    // The party call: the key that announces an action to the party is held.
    virtual bool GmChatIsAnnounceKeyDown() = 0;

protected:
    ~GmChatScreens() = default;
};

GmChatScreens& GmChatGetScreens();
// Tests install their fake; null puts the program's chat back.
void GmChatSetScreens(GmChatScreens* screens);
