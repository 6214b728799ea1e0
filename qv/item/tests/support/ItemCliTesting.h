// qv/item/tests/support/ItemCliTesting.h: what the item client's own tests share. The message
// table and the property slot are the process's: every fixture registers them through here, once.
#pragma once
#include "qv/item/ItemCli.h"

inline void ItemCliTestRegister() {
    static const bool s_registered = [] {
        ItemCliRegisterProps();
        ItemCliRegisterMessages();
        return true;
    }();
    (void)s_registered;
}
