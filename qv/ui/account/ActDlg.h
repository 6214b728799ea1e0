// qv/ui/account/ActDlg.h: the dialogs that may follow a login, and the message of the day.
// Main event context thread.
#pragma once
#include <cstdint>

#include "engine/frame/Frame.h"
#include "qv/const/Const.h"

struct GcGameAccountList;
struct GcLoginResult;

// Licence agreement (`DLG_EULA`, form "ActDlgEula") and the message of the day ("Motd").
uint32_t ActDlgEulaProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t ActMotdProc(const FrameMsgHdr* hdr, void* payload, void* out);
// Grid card (`DLG_MATRIX_CARD`), secondary code (`DLG_SECONDARY_AUTH`) and game-account choice
// (`DLG_CHOOSE_ACCOUNT`).
uint32_t ActDlgMatrixCardProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t ActDlgSecondaryAuthProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t ActDlgChooseAccountProc(const FrameMsgHdr* hdr, void* payload, void* out);
// E-mail validation problem (`DLG_VALIDATION_ERROR`) and change of e-mail (`DLG_CHANGE_EMAIL`).
uint32_t ActDlgValidationErrorProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t ActDlgChangeEmailProc(const FrameMsgHdr* hdr, void* payload, void* out);

// ---- Grid card ----
constexpr uint32_t MATRIX_ROW_COUNT = 10;
constexpr uint32_t MATRIX_COLUMN_COUNT = 10;
constexpr uint32_t ACT_MATRIX_CELLS = MATRIX_ROW_COUNT * MATRIX_COLUMN_COUNT;
constexpr uint32_t ACT_MATRIX_CHALLENGE_MAX = 80;   // a 9 by 9 card: cells 0..80
constexpr uint32_t ACT_MATRIX_ANSWER_CHARS = 32;
constexpr uint32_t ACT_MATRIX_KEYPAD_CHARS = 31;   // the keypad stops below the edit's limit

// Create parameter: the three challenged cells of the login result, in challenge order.
struct ActMatrixChallenge {
    uint32_t cells[3];
};

enum : uint32_t {
    ACT_MATRIX_CHILD_TEXT = 0,
    ACT_MATRIX_CHILD_CANCEL = 1,
    ACT_MATRIX_CHILD_OK = 2,
    ACT_MATRIX_CHILD_EDIT = 3,
    ACT_MATRIX_CHILD_HINT = 4,
    ACT_MATRIX_CHILD_GRID = 5,
    ACT_MATRIX_CHILD_KEYPAD = 6,
    ACT_MATRIX_KEYPAD_CLEAR = 10,   // keypad children 0..9 are the digits
};

// Notifications to the owner: cancelled, or the answer (p1: const char16_t*, valid during the
// notification only; the edit is emptied right after).
enum : uint32_t {
    ACT_MATRIX_NOTIFY_CANCEL = 6,
    ACT_MATRIX_NOTIFY_ANSWER = 7,
};

// A grid cell's kind (`TYPES` of them) and its messages: 70 shows a header character (payload
// the character), 71 a challenge mark (payload the character), 72 answers the kind.
enum : uint32_t {
    ACT_MATRIX_CELL_PLAIN = 0,
    ACT_MATRIX_CELL_HEADER = 1,
    ACT_MATRIX_CELL_MARK = 2,
    ACT_MATRIX_CELL_TYPES = 3,
    ACT_MATRIX_CELL_MSG_HEADER = 70,
    ACT_MATRIX_CELL_MSG_MARK = 71,
    ACT_MATRIX_CELL_MSG_GET_TYPE = 72,
};
constexpr uint32_t ACT_MATRIX_HEADER_COLOR = 0x7F0000FF;
constexpr uint32_t ACT_MATRIX_MARK_COLOR = 0x7F00FF00;

// The grid cell that shows challenge index `index` (0..80).
constexpr uint32_t ActMatrixCellOfChallenge(uint32_t index) {
    return index % 9 + (index / 9) * 10 + 11;
}

uint32_t ActDlgMatrixGridProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t ActDlgMatrixCellProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t ActDlgMatrixKeypadProc(const FrameMsgHdr* hdr, void* payload, void* out);

// ---- Secondary code ----
// Create parameter: the portal's secondary-authentication kind, as a word.
enum : uint32_t {
    ACT_SECONDARY_CHILD_TEXT = 0,
    ACT_SECONDARY_CHILD_LINK = 1,
    ACT_SECONDARY_CHILD_PROMPT = 2,
    ACT_SECONDARY_CHILD_EDIT = 3,
    ACT_SECONDARY_CHILD_CHECK = 4,
    ACT_SECONDARY_CHILD_OK = 5,
    ACT_SECONDARY_CHILD_CANCEL = 6,
    ACT_SECONDARY_KIND_ALT_TEXT = 4,
    ACT_SECONDARY_CODE_CHARS = 8,    // what the edit takes
    ACT_SECONDARY_READ_CHARS = 16,   // what is read from it
    ACT_SECONDARY_NOTIFY_DONE = 6,   // cancelled, or a login result arrived
};

// ---- Game-account choice ----
enum : uint32_t {
    ACT_CHOOSE_CHILD_TEXT = 0,
    ACT_CHOOSE_CHILD_LIST = 1,
    ACT_CHOOSE_CHILD_CANCEL = 2,
    ACT_CHOOSE_CHILD_OK = 3,
    ACT_CHOOSE_NOTIFY_CHOSEN = 6,   // p1: const char16_t* the name, valid during the notification
    ACT_CHOOSE_NOTIFY_CANCEL = 7,
    ACT_CHOOSE_ITEM_HEIGHT = 32,
};

// ---- E-mail validation and change of e-mail ----
// The e-mail status of a login whose validation mail could not be delivered.
enum : uint32_t {
    NET_MAIL_VALIDATION_RETURNED = 2,
    NET_MAIL_VALIDATION_REJECTED = 3,
};
// Create parameter of the validation dialog: the login as the login screen notifies it.
struct ActDlgLoginNotify {
    const GcLoginResult* login;
    uint32_t emailStatus;
};
enum : uint32_t {
    ACT_VALIDATION_CHILD_ADDRESS = 0,
    ACT_VALIDATION_CHILD_CHANGE = 1,   // markup texts; a click on their link acts
    ACT_VALIDATION_CHILD_RESEND = 2,
    ACT_VALIDATION_CHILD_CONTINUE = 3,
    ACT_VALIDATION_CHILD_LOGOUT = 4,
    ACT_VALIDATION_CHILD_ERROR = 5,
    ACT_VALIDATION_CHILD_WAIT = 6,
    ACT_VALIDATION_NOTIFY_CHANGE = 6,
    ACT_VALIDATION_NOTIFY_LOGOUT = 7,
    ACT_VALIDATION_NOTIFY_CONTINUE = 8,
    ACT_VALIDATION_NOTIFY_SENT = 9,
};
enum : uint32_t {
    ACT_CHANGE_EMAIL_CHILD_TITLE = 0,
    ACT_CHANGE_EMAIL_CHILD_EDIT1 = 1,
    ACT_CHANGE_EMAIL_CHILD_EDIT2 = 2,
    ACT_CHANGE_EMAIL_CHILD_PASSWORD = 3,
    ACT_CHANGE_EMAIL_CHILD_LABEL1 = 4,
    ACT_CHANGE_EMAIL_CHILD_LABEL2 = 5,
    ACT_CHANGE_EMAIL_CHILD_LABEL_PASSWORD = 6,
    ACT_CHANGE_EMAIL_CHILD_SUBMIT = 7,
    ACT_CHANGE_EMAIL_CHILD_CANCEL = 8,
    ACT_CHANGE_EMAIL_CHILD_WAIT = 9,
    ACT_CHANGE_EMAIL_CHILD_BOX = 10,
    ACT_CHANGE_EMAIL_NOTIFY_CHANGED = 6,   // p1: const GcEmailResult*
    ACT_CHANGE_EMAIL_NOTIFY_CANCEL = 7,
    ACT_CHANGE_EMAIL_CHARS = 64,
    ACT_CHANGE_EMAIL_PASSWORD_CHARS = 101,
};
// Texts of the change-e-mail dialog's refusals.
enum : uint32_t {
    ACT_CHANGE_EMAIL_TEXT_MALFORMED = 1276,
    ACT_CHANGE_EMAIL_TEXT_MISMATCH = 316,
    ACT_CHANGE_EMAIL_TEXT_UNCHANGED = 317,
};

// ---- Licence agreement ----
// Create parameter: the territory's row of the licence-agreement table (ConstEulaGetData).
constexpr uint32_t ACT_TERRITORIES = 7;
enum : uint32_t {
    ACT_EULA_CHILD_TITLE = 0,
    ACT_EULA_CHILD_TEXT = 1,   // a view whose page lists the agreement's lines
    ACT_EULA_CHILD_ACCEPT = 2,
    ACT_EULA_CHILD_DECLINE = 3,
    ACT_EULA_NOTIFY_ACCEPT = 6,   // p1: the agreement's version
    ACT_EULA_NOTIFY_DECLINE = 7,
};

// ---- Message of the day ----
constexpr uint32_t ACT_MOTD_FILE_ID = 10;   // the announcement file of the archive
enum : uint32_t {
    ACT_MOTD_CHILD_TITLE = 0,
    ACT_MOTD_CHILD_LIST = 1,   // a view whose page is the list of entries (code = position)
    ACT_MOTD_ITEM_CHILD_EXPAND = 0,
    ACT_MOTD_ITEM_CHILD_HEADER = 1,
    ACT_MOTD_ITEM_CHILD_BODY = 2,
    ACT_MOTD_ITEM_MSG_GET_ENTRY = 70,   // out const ActMotdEntry**
};
// One announcement; a text id of CONST_TEXT_NONE means the literal text is shown.
struct ActMotdEntry {
    const char16_t* header;
    const char16_t* body;
    uint32_t headerTextId;
    uint32_t bodyTextId;
    uint32_t expanded;
};
uint32_t ActMotdItemProc(const FrameMsgHdr* hdr, void* payload, void* out);

// ---- The client as the dialogs see it ----
// Every request and getter of the client and the character client that these dialogs use, in one
// table so that tests can answer for the client. A null field uses the client's own function.
struct ActDlgClient {
    int (*secondaryAuth)(const char16_t* code, uint32_t remember);
    void (*getGameAccountList)(GcGameAccountList* out);
    const char16_t* (*heldAccountName)();   // null: no account held
    void (*requestEmailValidation)();
    void (*changeEmail)(const char16_t* newEmail, const char16_t* password);
    void (*cancelRequest)(uint32_t kind);
    void (*getAccountEmail)(char16_t* buffer, uint32_t chars);
    int32_t (*getServerTerritory)(int32_t* out);
};
// Null restores the client's own functions. The table is copied.
void ActDlgSetClient(const ActDlgClient* client);
const ActDlgClient& ActDlgGetClient();
