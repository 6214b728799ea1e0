// qv/comm/CommCliScreens.h: the comm client as the game's screens reach it. One interface: its
// program implementation forwards, the fake of qv/comm/tests/support scripts the answers. Main
// event context thread; the installed interface is not owned.
#pragma once
#include <cstdint>

class CommCliScreens {
public:
    virtual void CommCliDisplayText(uint32_t commType, const char16_t* codedText) = 0;
    // A chat line for the server, with the target agent of a slash command (or 0).
    virtual void CommCliSendLine(const char16_t* line, uint32_t value) = 0;

protected:
    ~CommCliScreens() = default;
};

CommCliScreens& CommCliGetScreens();
// Tests install their fake; null puts the program's client back.
void CommCliSetScreens(CommCliScreens* screens);
