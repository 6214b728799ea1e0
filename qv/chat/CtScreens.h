// qv/chat/CtScreens.h: the chat unit as the game's screens reach it: the chat edit. One
// interface: its program implementation forwards to the chat unit, the fake of
// qv/chat/tests/support scripts the answers. Main event context thread; the installed interface is
// not owned.
#pragma once

class CtScreens {
public:
    // The name of the last whisper partner, null for none.
    virtual const char16_t* CtChatEditGetLastWhisperName() = 0;
    // The chat edit takes the game's keys while the game view exists.
    virtual void CtChatEditActivate() = 0;
    virtual void CtChatEditDeactivate() = 0;

protected:
    ~CtScreens() = default;
};

CtScreens& CtGetScreens();
// Tests install their fake; null puts the program's chat unit back.
void CtSetScreens(CtScreens* screens);
