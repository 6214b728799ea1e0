// qv/ui/game/templates/TempltScreens.h: the build templates as the other screens reach them. One
// interface: its program implementation answers, the fake of qv/ui/game/templates/tests/support
// scripts the answers. Game view thread; the installed interface is not owned.
#pragma once
#include <cstdint>

#include "qv/account/AccountCli.h"   // the build template types: ACCOUNT_TEMPLATE_TYPES is none

class TempltScreens {
public:
    // The build template type of a template code; ACCOUNT_TEMPLATE_TYPES when it is none.
    virtual uint32_t TempltGetType(const char16_t* code) = 0;

protected:
    ~TempltScreens() = default;
};

TempltScreens& TempltGetScreens();
// Tests install their fake; null puts the program's templates back.
void TempltSetScreens(TempltScreens* screens);
