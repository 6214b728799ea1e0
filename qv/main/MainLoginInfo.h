// qv/main/MainLoginInfo.h: the login record that the start-up fills on the entry thread and copies
// whole into the main event context, where the UI start takes it: the UI's start-up settings.
#pragma once
#include <cstdint>

#include "qv/ui/Ui.h"

enum : uint32_t {
    MAIN_ACCOUNT_CHARS = UI_EMAIL_CHARS,
    MAIN_PASSWORD_CHARS = UI_PASSWORD_CHARS,
    MAIN_CHARACTER_CHARS = UI_CHARACTER_CHARS,
};

using MainLoginInfo = UiStartupSettings;
