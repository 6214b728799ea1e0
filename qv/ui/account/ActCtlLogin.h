// qv/ui/account/ActCtlLogin.h: the login control ("Login", "CtlLogin", "Auth"): a container that
// holds the account-name page ("ActCtlLogin") with the account edit, which shows the operator
// suffix of the account's territory, and the password edit. The login dialog and the
// re-authentication dialog talk to it by the messages below. Main event context thread.
#pragma once
#include <cstdint>

#include "engine/frame/Frame.h"

// Messages of the container, forwarded to its current page.
enum : uint32_t {
    ACT_LOGIN_MSG_GET_CREDENTIALS = 1070,   // out ActLoginCredentials*, zero-filled first
    ACT_LOGIN_MSG_CLEAR = 1071,             // both fields; focus on the account field
    ACT_LOGIN_MSG_CLEAR_PASSWORD = 1072,
    ACT_LOGIN_MSG_GET_COMPLETE = 1073,   // out u32*
    ACT_LOGIN_MSG_FOCUS_ACCOUNT = 1074,
    ACT_LOGIN_MSG_FOCUS = 1075,   // the account field when empty or disabled, else the password
    ACT_LOGIN_MSG_SET_TERRITORY = 1076,   // payload word: login territory < LOGIN_TERRITORIES
};

// Notification of the container to its parent: p1 the completeness flag, after every change.
constexpr uint32_t ACT_LOGIN_NOTIFY_CHANGED = 6;

// Styles of the container, handed on to its page.
enum : uint32_t {
    ACT_LOGIN_STYLE_ACCOUNT_FIXED = 0x1000,   // the account field is disabled
    ACT_LOGIN_STYLE_CHARACTER = 0x2000,       // a character name was given
    ACT_LOGIN_STYLE_NO_REMEMBER = 0x4000,     // no "BtnRemember"
    ACT_LOGIN_PAGE_STYLE_MASK = 0x17000,
};

// Login territories the player may choose (the drop list of the login dialog); the page starts
// with ACT_LOGIN_TERRITORY_NONE.
constexpr uint32_t LOGIN_TERRITORIES = 3;
constexpr uint32_t ACT_LOGIN_TERRITORY_NONE = 3;

constexpr uint32_t ACT_LOGIN_ACCOUNT_CHARS = 64;
constexpr uint32_t ACT_LOGIN_PASSWORD_CHARS = 101;
constexpr uint32_t ACT_LOGIN_CHARACTER_CHARS = 20;

// The preference flag that remembers the account name.
constexpr uint32_t ACT_PREF_FLAG_REMEMBER = 45;

struct ActLoginCredentials {
    char16_t account[ACT_LOGIN_ACCOUNT_CHARS];   // with the displayed suffix
    char16_t password[ACT_LOGIN_PASSWORD_CHARS];
    char16_t character[ACT_LOGIN_CHARACTER_CHARS];
};

// Create parameter of the container: the defaults, each null or a wide string.
struct ActLoginDefaults {
    const char16_t* account;
    const char16_t* character;
};

// Messages of the account edit.
enum : uint32_t {
    ACT_EDIT_MSG_GET_ACCOUNT = 82,     // payload word: max characters; out: char16_t buffer
    ACT_EDIT_MSG_SET_TERRITORY = 83,   // payload word: login territory < LOGIN_TERRITORIES
};

uint32_t ActCtlLoginProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t ActCtlLoginPageProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t ActCtlLoginEditProc(const FrameMsgHdr* hdr, void* payload, void* out);

// The territory whose suffix the account edit shows for this typed text, or -1 for none.
int32_t ActCtlLoginSuffixTerritory(const char16_t* typed, uint32_t loginTerritory,
                                   int32_t textLanguage, int32_t serverTerritory);
// The suffix of territories 1, 3, 4, 5 and 6 (an at sign and a word); null for the others.
const char16_t* ActCtlLoginSuffix(int32_t territory);
