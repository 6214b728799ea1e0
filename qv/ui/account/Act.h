// qv/ui/account/Act.h: the login screen and the account dialogs. Main event context thread.
#pragma once
#include <cstdint>

#include "engine/frame/Frame.h"

struct GcLoginResult;

// The re-authentication dialog ("ActDlgAuth"): logs in again; notifies its parent
// UI_REAUTH_NOTIFY_DONE when logged in, UI_REAUTH_NOTIFY_CANCELLED when cancelled.
uint32_t ActDlgAuthProc(const FrameMsgHdr* hdr, void* payload, void* out);

// The login screen ("ActFrLogin"), child 0 of the pregame frame.
uint32_t ActFrLoginProc(const FrameMsgHdr* hdr, void* payload, void* out);
// The bottom bar art of the account screens ("BottomBar"): a 256 by 64 strip across the frame.
uint32_t ActFrLoginBottomBarProc(const FrameMsgHdr* hdr, void* payload, void* out);
// The login dialog (`DLG_LOGIN`, form "ActDlgLogin").
uint32_t ActDlgLoginProc(const FrameMsgHdr* hdr, void* payload, void* out);

// Messages of the login dialog.
enum : uint32_t {
    ACT_DLG_LOGIN_MSG_LOGIN = 70,   // payload: the password; the account is the typed one
    ACT_DLG_LOGIN_MSG_CLEAR = 71,   // both fields
    ACT_DLG_LOGIN_MSG_CLEAR_PASSWORD = 72,
    ACT_DLG_LOGIN_MSG_GET_CREDENTIALS = 73,   // payload: ActLoginCredentials* to fill
};

// Notifications of the login dialog to the login screen.
enum : uint32_t {
    ACT_DLG_LOGIN_NOTIFY_LOGGED_IN = 6,   // p1: const ActLoginSuccess*
    ACT_DLG_LOGIN_NOTIFY_CREATE = 7,      // the player asked for a new account
    ACT_DLG_LOGIN_NOTIFY_PASS_ON = 8,
    ACT_DLG_LOGIN_NOTIFY_CHOOSE_ACCOUNT = 9,
    ACT_DLG_LOGIN_NOTIFY_SECONDARY_AUTH = 10,   // p1: the portal's secondary-authentication kind
};
struct ActLoginSuccess {
    const GcLoginResult* result;
    uint32_t emailStatus;   // reported while the login ran (0 when nothing was)
};

// Notifications of the login screen to its parent.
enum : uint32_t {
    ACT_FR_LOGIN_NOTIFY_DONE = 6,     // p1: const GcLoginResult* const*
    ACT_FR_LOGIN_NOTIFY_CREATE = 7,   // p1: const int32_t* the effective territory
    ACT_FR_LOGIN_NOTIFY_PASS_ON = 8,
};

// The dialogs of the login screen; dialog N is its child N + ACT_FR_LOGIN_DIALOG_BASE.
enum : uint32_t {
    DLG_EULA = 0,
    DLG_LOGIN = 1,
    DLG_MATRIX_CARD = 2,
    DLG_CHANGE_EMAIL = 3,
    DLG_VALIDATION_ERROR = 4,
    DLG_CHOOSE_ACCOUNT = 5,
    DLG_SECONDARY_AUTH = 6,
    DIALOGS = 7,
};
constexpr uint32_t ACT_FR_LOGIN_DIALOG_BASE = 10;

// Logs in with the account name the login dialog holds and this password; nothing without the
// dialog.
void ActFrLoginSubmitPassword(FrameId loginScreen, const char16_t* password);
// Opens a dialog of the table as the screen's child (asserts that none is open at its code).
FrameId ActFrLoginOpenDialog(FrameId frame, uint32_t dialog, uint32_t styles, void* createParam);
