// qv/net/cli/GcScreens.h: the client API as the game's screens and the main context reach it. One
// interface: its program implementation forwards, the fake of qv/net/cli/tests/support scripts the
// answers. Main event context thread; the installed interface is not owned.
#pragma once
#include <cstdint>

class GcScreens {
public:
    // Whether the authentication connection is ready for the current character.
    virtual int GcHasActiveCharacter() = 0;
    virtual int32_t GcGetTerritory() = 0;
    // Asks the authentication server to create the named character.
    virtual void GcCreateCharacter(const char16_t* name) = 0;
    // Starts the network layer on the file client's port; false: the program must end.
    virtual bool GcInitialize(uint32_t port) = 0;

protected:
    ~GcScreens() = default;
};

GcScreens& GcGetScreens();
// Tests install their fake; null puts the program's client back.
void GcSetScreens(GcScreens* screens);
