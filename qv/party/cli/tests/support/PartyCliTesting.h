// qv/party/cli/tests/support/PartyCliTesting.h: what the party client's own tests share. The
// message table and the property slot are the process's: every fixture registers them through
// here, once.
#pragma once
#include "qv/char/cli/CharCli.h"
#include "qv/party/cli/PartyCli.h"

inline void PartyCliTestRegister() {
    static const bool s_registered = [] {
        PartyCliRegisterProps();
        CharCliRegisterProps();   // a player who leaves has its agent's view refreshed
        PartyCliRegisterMessages();
        return true;
    }();
    (void)s_registered;
}
