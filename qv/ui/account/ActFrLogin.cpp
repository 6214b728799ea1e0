// The login screen: hosts the login dialog and the dialogs that may follow a login, the message
// of the day, the bottom bar with the options button and the hide-UI toggle, and the age-rating
// notice; hands the login result to the pregame frame once every follow-up step is done.
// Main event context thread.
//
// The login sequence, after the login dialog reports success (ActFrLoginOnLoggedIn):
//   1. e-mail status 2 or 3: the validation dialog; its continue choice resumes at 2.
//   2. licence agreement when the territory's version differs (ActFrLoginCheckEula); its
//      acceptance resumes at 3.
//   3. grid card when the server asks for it (ActFrLoginCheckMatrixCard); its accepted answer
//      resumes at 4 (ActFrLoginOnMatrixAnswer).
//   4. finish (ActFrLoginFinish): the screen is disabled and its parent told.
// Every refusal on the way logs out and shows the login again (ActFrLoginLogOut); a cancelled
// account choice or code cancels the running login instead.
#include <cstring>
#include <string>

#include "base/os/win32/OsSystemInfo.h"
#include "base/rtl/Assert.h"
#include "base/rtl/Str.h"
#include "engine/controls/Ctl.h"
#include "engine/controls/CtlBtn.h"
#include "engine/controls/CtlImg.h"
#include "engine/controls/CtlInstance.h"
#include "engine/controls/CtlText.h"
#include "engine/frame/FrameForm.h"
#include "engine/frame/FrameText.h"
#include "engine/text/Text.h"
#include "qv/const/Const.h"
#include "qv/net/cli/GcApi.h"
#include "qv/net/cli/GcTransResult.h"
#include "qv/net/cli/win32/GcPortal.h"
#include "qv/pref/Pref.h"
#include "qv/ui/UiLang.h"
#include "qv/ui/account/Act.h"
#include "qv/ui/account/ActCtlLogin.h"
#include "qv/ui/account/ActDlg.h"
#include "qv/friend/Friend.h"
#include "qv/ui/account/ActDlg.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/controls/UiArt.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/dialog/UiError.h"
#include "qv/ui/UiShell.h"

// Codes of the screen's own children. The dialogs use ACT_FR_LOGIN_DIALOG_BASE plus their DLG_
// index instead, and ActFrLoginOnNotify tests that range first, so a new code here must stay
// outside it.
enum : uint32_t {
    ACT_FR_CHILD_BOTTOM_BAR = 0,
    ACT_FR_CHILD_HIDE_UI = 1,
    ACT_FR_CHILD_RATING = 2,
    ACT_FR_CHILD_RATING_REASON = 3,
    ACT_FR_CHILD_MOTD = 4,
    ACT_FR_CHILD_OPTIONS = 5,
    ACT_FR_CHILD_RATING_TEXT = 9,
    // Boxes: closing box 0 does nothing more, box 6 continues the login, box 7 returns to it.
    ACT_FR_CHILD_BOX_INFO = 0,
    ACT_FR_CHILD_BOX_CONTINUE = 6,
    ACT_FR_CHILD_BOX_BACK = 7,
};

enum : uint32_t {
    ACT_FR_TEXT_OPTIONS = 1345,
    ACT_FR_TEXT_EMAIL_CHANGED = 315,
    ACT_FR_TEXT_VALIDATION_SENT = 338,
    ACT_FR_TEXT_RATING = 73187,
};

// Placeholder art of the screen (archive file ids).
enum : uint32_t {
    ACT_FR_ART_BACKGROUND = 260101,
    ACT_FR_ART_BACKGROUND_WIDE = 260102,
    ACT_FR_ART_BACKGROUND_TALL = 260103,
    ACT_FR_ART_RATING_BORDER = 260104,
};

enum : uint32_t {
    ACT_FR_RESULT_TERRITORY = GC_CODE_SERVER_TERRITORY,
    ACT_FR_RESULT_SERVER_FILE = GC_CODE_SERVER_FILE,
    ACT_FR_RESULT_MATRIX_ANSWER = GC_CODE_SUBMIT_CODE,
};

// The two e-mail statuses that stop the sequence at the validation dialog; with any other value
// ActFrLoginOnLoggedIn goes straight to the licence check.
enum : uint32_t {
    ACT_MAIL_VALIDATION_RETURNED = 2,
    ACT_MAIL_VALIDATION_REJECTED = 3,
};

constexpr uint32_t ACT_FR_PREF_FLAG_HIDE_UI = 20;
constexpr uint32_t ACT_FR_OPTIONS_STYLES = 0x20000;
constexpr uint32_t ACT_FR_RATING_TEXT_STYLES = 0x4000;
constexpr int32_t ACT_FR_RATING_TEXT_STYLE = 7;
constexpr uint32_t ACT_FR_REQUEST_LOGIN = 1;
constexpr uint32_t ACT_FR_LAYER_BACKGROUND = 5;
constexpr uint32_t ACT_FR_ART_TEX_OP = 7;
constexpr uint32_t ACT_FR_ART_TEX_ARGS = 18;
constexpr float ACT_FR_BAR_HEIGHT = 64.0f;
constexpr uint32_t ACT_FR_MOUSE_ALL = FRAME_MOUSE_LEFT | FRAME_MOUSE_MIDDLE | FRAME_MOUSE_RIGHT |
                                      FRAME_MOUSE_DROP | FRAME_MOUSE_OVER | FRAME_MOUSE_WHEEL;
// Must match the size of GcLoginResult::extra; the static_assert in ActFrLoginCheckMatrixCard
// breaks the build if the two drift apart.
constexpr uint32_t ACT_FR_MATRIX_CELLS = 3;

struct ActFrDialogRow {
    FFrameProc proc;
    const char16_t* name;
    uint32_t classFlags;
    // An id at or above CONST_TEXT_NONE leaves the dialog without a title.
    uint32_t titleId;
};
// Indexed by the DLG_ value, so the rows must stand in the order of that enumeration. The
// assertion below checks only the number of rows: two swapped rows would still build and open the
// wrong dialog.
static const ActFrDialogRow s_dialogs[] = {
    {ActDlgEulaProc, u"Eula", 0, 292},
    {ActDlgLoginProc, u"Login", 0, 173},
    {ActDlgMatrixCardProc, u"MatrixCard", 0, 58760},
    {ActDlgChangeEmailProc, u"Rename", 0, 311},
    {ActDlgValidationErrorProc, u"ValidationError", 0, 333},
    {ActDlgChooseAccountProc, u"ChooseAccount", 0, 1},
    {ActDlgSecondaryAuthProc, nullptr, 0, 1},
};
static_assert(std::size(s_dialogs) == DIALOGS, "one row per dialog");

// The background by language: {art, width, height, vertical offset}.
struct ActFrBackground {
    uint32_t art;
    float width, height, offset;
};
static const ActFrBackground s_backgrounds[] = {
    {ACT_FR_ART_BACKGROUND, 512, 128, -18},
    {ACT_FR_ART_BACKGROUND_WIDE, 512, 256, 0},
    {ACT_FR_ART_BACKGROUND_TALL, 512, 256, 26},
};

// In the login screen frame's instance slot from its creation to its destruction (CtlClassProc).
struct LoginScreenState {
    static constexpr FFrameProc kBaseProc = CtlDefDlgProc;
    static constexpr const char* kSlotCheck = "!obj";
    // The create parameter goes on to the login dialog.
    void Create(const FrameMsgHdr* hdr, void* createParam);

    // -1 while the server's territory is unknown; ActFrLoginTerritory then falls back to
    // localeTerritory.
    int32_t serverTerritory;
    int32_t localeTerritory;
    // The screen's own copy, taken when the login succeeds, because later steps read it after the
    // user has answered one or more dialogs.
    GcLoginResult result;
    const GcLoginResult* resultRef;   // what ACT_FR_LOGIN_NOTIFY_DONE points to
    uint32_t emailStatus;
    ActLoginSuccess success;   // the validation dialog's creation record
    // Creation record of the grid card dialog. It sits in the state rather than on the stack so
    // that the pointer handed over stays good as long as the screen lives.
    uint32_t matrixCells[ACT_FR_MATRIX_CELLS];
};

// Yields a null id when the dialog is not open, which callers use as the test for it.
static FrameId GetDialog(FrameId frame, uint32_t dialog) {
    ASSERT(dialog < DIALOGS);
    return FrameGetChild(frame, dialog + ACT_FR_LOGIN_DIALOG_BASE);
}

// Does nothing when the dialog is not open, so callers can clear a slot without asking first.
static void ActFrLoginDestroyDialog(FrameId frame, uint32_t dialog) {
    if (FrameId id = GetDialog(frame, dialog))
        FrameDestroy(id);
}

// The server's word wins over the system's as soon as it is known. With locale 1 and server -1 the
// result is 1; once the server reports 0 it is 0.
static int32_t ActFrLoginTerritory(const LoginScreenState& state) {
    return state.serverTerritory != -1 ? state.serverTerritory : state.localeTerritory;
}

// Creates the dialog from its table row and pushes the shared dialog class on top. Each dialog has
// one child code, so a second instance trips the assertion: a caller that may find the dialog open
// must destroy it first.
FrameId ActFrLoginOpenDialog(FrameId frame, uint32_t dialog, uint32_t styles, void* createParam) {
    ASSERT(dialog < DIALOGS);
    const uint32_t code = dialog + ACT_FR_LOGIN_DIALOG_BASE;
    ASSERT(!FrameGetChild(frame, code));
    const ActFrDialogRow& row = s_dialogs[dialog];
    const FrameId id = FrameCreate(frame, styles, code, row.proc, createParam, row.name);
    FramePushClass(id, UiCtlDlgProc, row.classFlags);
    if (row.titleId < CONST_TEXT_NONE)
        FrameSetTitle(id, TextEncode(row.titleId));
    FrameApplyForm(frame, u"ActFrLogin");
    return id;
}

// Hands the password to the login dialog as a message; without that dialog the call has no effect.
// The cast is there because message payloads are not const, not because the text is to be changed.
void ActFrLoginSubmitPassword(FrameId loginScreen, const char16_t* password) {
    if (FrameId login = GetDialog(loginScreen, DLG_LOGIN))
        FrameMsgSend(login, ACT_DLG_LOGIN_MSG_LOGIN, const_cast<char16_t*>(password), nullptr);
}

// Accepts a missing login dialog or message of the day, unlike ActFrLoginHideLogin, which asserts
// the login. It does not close a follow-up dialog, so handlers that return from one destroy it
// first.
static void ActFrLoginShowLogin(FrameId frame) {
    const FrameId login = GetDialog(frame, DLG_LOGIN);
    if (login) {
        FrameShow(login, 1);
        FrameEnable(login, 1);
        FrameKeySetFocus(login);
    }
    if (FrameId motd = FrameGetChild(frame, ACT_FR_CHILD_MOTD))
        FrameShow(motd, 1);
}

// The login dialog is hidden, not destroyed: ActFrLoginShowLogin brings the same frame back, and
// messages such as ACT_DLG_LOGIN_MSG_CLEAR can still reach it meanwhile.
static void ActFrLoginHideLogin(FrameId frame) {
    const FrameId login = GetDialog(frame, DLG_LOGIN);
    ASSERT_TEXT(login, "GetDialog(frame, DLG_LOGIN)");
    FrameShow(login, 0);
    if (FrameId motd = FrameGetChild(frame, ACT_FR_CHILD_MOTD))
        FrameShow(motd, 0);
}

// Hides the login and opens a follow-up dialog in its place.
static FrameId ActFrLoginFollowUp(FrameId frame, uint32_t dialog, void* createParam) {
    ActFrLoginHideLogin(frame);
    return ActFrLoginOpenDialog(frame, dialog, 0, createParam);
}

// Runs when the screen is created and again on each server file event; an existing message of the
// day is kept. One created while the code dialog is open starts hidden, as ActFrLoginHideLogin
// would have left it, and ActFrLoginShowLogin reveals it later.
static void ActFrLoginCreateMotd(FrameId frame) {
    if (FrameGetChild(frame, ACT_FR_CHILD_MOTD))
        return;
    const FrameId motd = FrameCreate(frame, 0, ACT_FR_CHILD_MOTD, ActMotdProc, nullptr, u"Motd");
    FrameApplyForm(frame, u"ActFrLogin");
    if (GetDialog(frame, DLG_SECONDARY_AUTH))
        FrameShow(motd, 0);
}

static void ActFrLoginLogOut(FrameId frame) {
    GcLogout();
    ActFrLoginShowLogin(frame);
}

static void ActFrLoginCancelLogin(FrameId frame) {
    GcCancelRequest(ACT_FR_REQUEST_LOGIN);
    ActFrLoginShowLogin(frame);
}

// ---- Age rating ----

static uint32_t ActFrLoginRatingReasonProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == FRAME_MSG_CONTENT_REBUILD) {
        const auto* params = static_cast<const FrameContentLayersParams*>(payload);
        if (params->layers & (1u << UI_ART_LAYER_BORDER)) {
            const RectF& image = params->frameRect;
            // The border reaches past the image by 3 at both sides, 12 at y0 and 5 at y1. An image
            // at (10, 20, 110, 60) gets the frame (7, 8, 113, 65).
            const RectF rect = {image.x0 - 3, image.y0 - 12, image.x1 + 3, image.y1 + 5};
            const uint32_t dims[2] = {64, 64};
            FrameContentAddArtFrame(hdr->frameId, &rect, UiArtPath(ACT_FR_ART_RATING_BORDER).path,
                                    dims, ACT_FR_ART_TEX_OP, ACT_FR_ART_TEX_ARGS,
                                    UI_ART_LAYER_BORDER, nullptr);
        }
    }
    // This class is pushed over CtlImgProc, so the call must be passed on or the image class would
    // never get its messages.
    return FrameMsgCallBase(hdr, payload, out);
}

// Brings the rating children in line with the current territory; they exist only for territory 1.
// If the locale gave 1 and the server confirms 1, the tag on the marks frame matches and nothing
// is rebuilt. If the server says 0, all three children are destroyed and none is created.
static void ActFrLoginUpdateRating(FrameId frame, const LoginScreenState& state) {
    const int32_t territory = ActFrLoginTerritory(state);
    const FrameId rating = FrameGetChild(frame, ACT_FR_CHILD_RATING);
    if (rating && FrameGetUserData(rating) == uintptr_t(territory))
        return;
    for (uint32_t code :
         {ACT_FR_CHILD_RATING, ACT_FR_CHILD_RATING_REASON, ACT_FR_CHILD_RATING_TEXT}) {
        if (FrameId child = FrameGetChild(frame, code))
            FrameDestroy(child);
    }
    if (territory != 1)
        return;
    const FrameId reason = FrameCreate(frame, 0, ACT_FR_CHILD_RATING_REASON, CtlImgProc, nullptr,
                                       u"RatingKoreaReason");
    FramePushClass(reason, ActFrLoginRatingReasonProc, 0);
    const FrameId marks =
        FrameCreate(frame, 0, ACT_FR_CHILD_RATING, CtlImgProc, nullptr, u"RatingKorea");
    // The tag that the early return above compares. Only this frame carries it, so it stands for
    // all three rating children.
    FrameSetUserData(marks, uintptr_t(territory));
    const FrameId text =
        FrameCreate(frame, ACT_FR_RATING_TEXT_STYLES, ACT_FR_CHILD_RATING_TEXT, UiCtlTextProc,
                    const_cast<char16_t*>(TextEncode(ACT_FR_TEXT_RATING)), u"RatingKoreaTxt");
    FrameSetTextStyle(text, ACT_FR_RATING_TEXT_STYLE);
    FrameApplyForm(frame, u"ActFrLogin");
}

// ---- The login sequence ----

static void ActFrLoginFinish(FrameId frame, LoginScreenState& state) {
    // Disabled before the parent is told, so the screen takes no further input while the parent
    // acts on the result.
    FrameEnable(frame, 0);
    // The notification carries the address of resultRef, not of the result, so the receiver has to
    // dereference twice. Both live in the screen's state and are valid only as long as the screen
    // exists.
    state.resultRef = &state.result;
    FrameMsgNotify(frame, ACT_FR_LOGIN_NOTIFY_DONE, uintptr_t(&state.resultRef), 0);
}

static void ActFrLoginCheckMatrixCard(FrameId frame, LoginScreenState& state) {
    // No card was asked for, so the login is complete at this point.
    if (!state.result.extraFlag) {
        ActFrLoginFinish(frame, state);
        return;
    }
    static_assert(sizeof state.matrixCells == sizeof state.result.extra);
    memcpy(state.matrixCells, state.result.extra, sizeof state.matrixCells);
    ActFrLoginFollowUp(frame, DLG_MATRIX_CARD, state.matrixCells);
}

// Uses the account's territory, not the one that drives the rating notice. A negative or too large
// territory, a missing row or a version of 0 means there is nothing to accept. Only low bytes are
// compared: version 261 counts as accepted when the account holds 5, since 261 is 256 + 5.
static void ActFrLoginCheckEula(FrameId frame, LoginScreenState& state) {
    const int32_t territory = int32_t(GcGetAccountTerritory());
    if (territory >= 0 && territory < int32_t(CONST_EULAS)) {
        const ConstEulaData* row = ConstEulaGetData(uint32_t(territory));
        // The account keeps one byte of the version it accepted.
        if (row && row->version && uint8_t(row->version) != uint8_t(state.result.value)) {
            ActFrLoginFollowUp(frame, DLG_EULA, const_cast<ConstEulaData*>(row));
            return;
        }
    }
    ActFrLoginCheckMatrixCard(frame, state);
}

static void ActFrLoginOnLoggedIn(FrameId frame, LoginScreenState& state,
                                 const ActLoginSuccess* success) {
    ASSERT_TEXT(success && success->result, "success");
    // Copied before anything else happens, since the record belongs to the sender and the
    // follow-up steps run long after this notification has returned.
    state.result = *success->result;
    state.emailStatus = success->emailStatus;
    // The code dialog may still be open, because a code that succeeds is reported by the login
    // dialog and not by the code dialog itself.
    ActFrLoginDestroyDialog(frame, DLG_SECONDARY_AUTH);
    if (state.emailStatus == ACT_MAIL_VALIDATION_RETURNED ||
        state.emailStatus == ACT_MAIL_VALIDATION_REJECTED) {
        // The dialog may keep the record: it points into the screen's state, not the sender's.
        state.success = {&state.result, state.emailStatus};
        ActFrLoginFollowUp(frame, DLG_VALIDATION_ERROR, &state.success);
        return;
    }
    ActFrLoginCheckEula(frame, state);
}

static void ActFrLoginOnMatrixAnswer(FrameId frame, LoginScreenState& state,
                                     const FrameMsgAppEvent* event) {
    const FrameId matrix = GetDialog(frame, DLG_MATRIX_CARD);
    // The size is tested here because the error word is copied out of the event below; a shorter
    // event would be read past its end.
    if (!matrix || event->bytes < sizeof(uint32_t))
        return;   // an answer nobody waits for any more
    // The card was disabled when its answer was submitted, in the DLG_MATRIX_CARD case of
    // ActFrLoginOnDialogNotify.
    FrameEnable(matrix, 1);
    uint32_t error = 0;
    memcpy(&error, event->data, sizeof error);
    if (error) {
        // The card stays open behind the box. Closing the box arrives in ActFrLoginOnNotify as
        // ACT_FR_CHILD_BOX_BACK, which destroys the card and logs out, so a wrong answer means a
        // new login and not a second try.
        UiErrorBoxCreateForResult(frame, ACT_FR_CHILD_BOX_BACK, ACT_FR_RESULT_MATRIX_ANSWER,
                                  event->data);
        return;
    }
    FrameDestroy(matrix);
    ActFrLoginFinish(frame, state);
}

// ---- Notifications ----

static void ActFrLoginOnLoginNotify(FrameId frame, LoginScreenState& state,
                                    const FrameNotify* notify) {
    switch (notify->notifyId) {
        case ACT_DLG_LOGIN_NOTIFY_LOGGED_IN:
            ActFrLoginOnLoggedIn(frame, state,
                                 reinterpret_cast<const ActLoginSuccess*>(notify->p1));
            break;
        case ACT_DLG_LOGIN_NOTIFY_CREATE: {
            const int32_t territory = ActFrLoginTerritory(state);
            // Passes the address of a local variable: the receiver must read the territory during
            // the notification and must not keep the pointer.
            FrameMsgNotify(frame, ACT_FR_LOGIN_NOTIFY_CREATE, uintptr_t(&territory), 0);
            break;
        }
        case ACT_DLG_LOGIN_NOTIFY_PASS_ON:
            FrameMsgNotify(frame, ACT_FR_LOGIN_NOTIFY_PASS_ON, 0, 0);
            break;
        case ACT_DLG_LOGIN_NOTIFY_CHOOSE_ACCOUNT:
            // Both slots are emptied first because ActFrLoginOpenDialog asserts that the dialog's
            // code is free, and because an open code dialog gives way to the choice.
            ActFrLoginDestroyDialog(frame, DLG_SECONDARY_AUTH);
            ActFrLoginDestroyDialog(frame, DLG_CHOOSE_ACCOUNT);
            ActFrLoginFollowUp(frame, DLG_CHOOSE_ACCOUNT, nullptr);
            break;
        case ACT_DLG_LOGIN_NOTIFY_SECONDARY_AUTH:
            // The server may ask again while the code dialog is still open.
            ActFrLoginDestroyDialog(frame, DLG_SECONDARY_AUTH);
            // The create parameter is a 32-bit number carried in the pointer, not an address; the
            // dialog must not dereference it.
            ActFrLoginFollowUp(frame, DLG_SECONDARY_AUTH,
                               reinterpret_cast<void*>(uintptr_t(uint32_t(notify->p1))));
            break;
        default:
            break;
    }
}

// Notification ids have a meaning only within their dialog. Id 6 accepts the licence but cancels
// the grid card, while id 7 refuses the licence but submits the card's answer. Check the dialog's
// own case before reusing an id.
static void ActFrLoginOnDialogNotify(FrameId frame, LoginScreenState& state, uint32_t dialog,
                                     const FrameNotify* notify) {
    const uint32_t id = notify->notifyId;
    switch (dialog) {
        case DLG_EULA:
            if (id == 6) {
                // Sends the low byte of the notification's value as the licence answer, before the
                // check goes on to the grid card.
                GcSendLoginChoice(uint8_t(notify->p1));
                FrameDestroy(notify->childId);
                ActFrLoginCheckMatrixCard(frame, state);
            } else if (id == 7) {
                FrameDestroy(notify->childId);
                ActFrLoginLogOut(frame);
            }
            break;
        case DLG_LOGIN:
            ActFrLoginOnLoginNotify(frame, state, notify);
            break;
        case DLG_MATRIX_CARD:
            if (id == 7) {
                const auto* answer = reinterpret_cast<const char16_t*>(notify->p1);
                // A null answer is sent as an empty string. The card is then disabled, which
                // prevents a second submission until ActFrLoginOnMatrixAnswer enables or destroys
                // it.
                GcSubmitCode(answer ? answer : u"");
                FrameEnable(notify->childId, 0);
            } else if (id == 6) {
                FrameDestroy(notify->childId);
                ActFrLoginLogOut(frame);
            }
            break;
        case DLG_CHANGE_EMAIL:
            if (id == 6) {
                // The record lives in the dialog: copy the addresses before it goes.
                GcEmailResult change = {};
                // With a null record both addresses stay empty and the message box is still shown.
                if (notify->p1)
                    memcpy(&change, reinterpret_cast<const void*>(notify->p1), sizeof change);
                // The record was copied as raw bytes, so the terminators are forced here; the text
                // parameters below are read as strings.
                change.email[GC_EMAIL_CHARS - 1] = 0;
                change.newEmail[GC_EMAIL_CHARS - 1] = 0;
                FrameDestroy(notify->childId);
                // The steps of ActFrLoginLogOut, written out so that the login dialog can be
                // cleared after the logout and before it is shown again.
                GcLogout();
                if (FrameId login = GetDialog(frame, DLG_LOGIN))
                    FrameMsgSend(login, ACT_DLG_LOGIN_MSG_CLEAR, nullptr, nullptr);
                ActFrLoginShowLogin(frame);
                UiMsgBoxCreate(
                    frame, ACT_FR_CHILD_BOX_INFO,
                    TextEncodeParams(ACT_FR_TEXT_EMAIL_CHANGED, TEXT_PARAM_STR_FIRST, change.email,
                                     TEXT_PARAM_STR_FIRST + 1, change.newEmail, 0),
                    0, 0);
            } else if (id == 7) {
                FrameDestroy(notify->childId);
                ActFrLoginLogOut(frame);
            }
            break;
        case DLG_VALIDATION_ERROR:
            if (id == 6) {
                FrameDestroy(notify->childId);
                // The login is still hidden from the validation dialog; hiding it again changes
                // nothing.
                ActFrLoginFollowUp(frame, DLG_CHANGE_EMAIL, nullptr);
            } else if (id == 7) {
                FrameDestroy(notify->childId);
                ActFrLoginLogOut(frame);
            } else if (id == 8) {
                FrameDestroy(notify->childId);
                // The user goes on without fixing the address: the sequence resumes as if the
                // e-mail status had been fine.
                ActFrLoginCheckEula(frame, state);
            } else if (id == 9) {
                FrameDestroy(notify->childId);
                // The login is shown without a logout, since the session is still needed: closing
                // the box below continues with the licence check in ActFrLoginOnNotify.
                ActFrLoginShowLogin(frame);
                UiMsgBoxCreate(frame, ACT_FR_CHILD_BOX_CONTINUE,
                               TextEncodeParams(ACT_FR_TEXT_VALIDATION_SENT, TEXT_PARAM_STR_FIRST,
                                                state.result.accountName, 0),
                               0, 0);
            }
            break;
        case DLG_CHOOSE_ACCOUNT:
            if (id == 6) {
                char16_t name[PORTAL_ACCOUNT_NAME_CHARS] = {};
                // The name is copied to the stack because the dialog is destroyed below; a null
                // pointer leaves it empty.
                if (notify->p1)
                    StrCopy(name, reinterpret_cast<const char16_t*>(notify->p1),
                            PORTAL_ACCOUNT_NAME_CHARS);
                // Only a portal login offers the choice; without the library there is nothing
                // to continue, and the login request is cancelled instead.
                if (!GcPortalIsLoaded()) {
                    FrameDestroy(notify->childId);
                    ActFrLoginCancelLogin(frame);
                    break;
                }
                GcPortalSelectAccount(name);
                FrameDestroy(notify->childId);
                // The login is not finished here. The login dialog is shown again and reports the
                // outcome later through its own notifications.
                ActFrLoginShowLogin(frame);
            } else if (id == 7) {
                FrameDestroy(notify->childId);
                ActFrLoginCancelLogin(frame);
            }
            break;
        case DLG_SECONDARY_AUTH:
            // Id 6 cancels. Success has no id here, as ActFrLoginOnLoggedIn closes this dialog.
            if (id == 6) {
                FrameDestroy(notify->childId);
                ActFrLoginCancelLogin(frame);
            }
            break;
        default:
            break;
    }
}

static void ActFrLoginOnNotify(FrameId frame, LoginScreenState& state, const FrameNotify* notify) {
    const uint32_t code = notify->childCode;
    // Subtracting the base turns the child code back into the DLG_ index, the reverse of what
    // ActFrLoginOpenDialog does.
    if (code >= ACT_FR_LOGIN_DIALOG_BASE && code < ACT_FR_LOGIN_DIALOG_BASE + DIALOGS) {
        ActFrLoginOnDialogNotify(frame, state, code - ACT_FR_LOGIN_DIALOG_BASE, notify);
        return;
    }
    switch (code) {
        case ACT_FR_CHILD_HIDE_UI:
            // The button's other notifications are ignored, so only a real change of state writes
            // the preference.
            if (notify->notifyId == CTL_BTN_NOTIFY_CHECKED ||
                notify->notifyId == CTL_BTN_NOTIFY_UNCHECKED)
                PrefSetFlag(ACT_FR_PREF_FLAG_HIDE_UI,
                            notify->notifyId == CTL_BTN_NOTIFY_CHECKED ? 1 : 0);
            break;
        case ACT_FR_CHILD_OPTIONS:
            if (notify->notifyId == FRAME_NOTIFY_EX)
                FrameBroadcastSend<UI_MSG_OPEN_OPTIONS>();
            break;
        case ACT_FR_CHILD_BOX_CONTINUE:
            if (notify->notifyId == UI_ERRORBOX_NOTIFY_CLOSED)
                ActFrLoginCheckEula(frame, state);
            break;
        case ACT_FR_CHILD_BOX_BACK:
            // Reached after a rejected grid card answer: the box and the card both go before the
            // login returns.
            if (notify->notifyId == UI_ERRORBOX_NOTIFY_CLOSED) {
                FrameDestroy(notify->childId);
                ActFrLoginDestroyDialog(frame, DLG_MATRIX_CARD);
                ActFrLoginLogOut(frame);
            }
            break;
        default:
            break;
    }
}

// ---- Creation and drawing ----

static void ActFrLoginCreate(FrameId frame, LoginScreenState& state, void* createParam) {
    const FrameId hideUi =
        FrameCreate(frame, 0, ACT_FR_CHILD_HIDE_UI, UiCtlHideUiProc, nullptr, u"HideUi");
    FramePushClass(hideUi, UiCtlFocusFadeProc, 0);
    FramePushClass(hideUi, UiCtlFrameArtProc, UI_FRAME_ART_BORDER_4);
    // Starts the toggle in the state that ActFrLoginOnNotify last saved.
    if (PrefGetFlag(ACT_FR_PREF_FLAG_HIDE_UI))
        CtlMsgSet71(hideUi, 1u);

    ActFrLoginOpenDialog(frame, DLG_LOGIN, 0, createParam);

    FrameCreate(frame, ACT_FR_OPTIONS_STYLES, ACT_FR_CHILD_OPTIONS, UiCtlBtnProc,
                const_cast<char16_t*>(TextEncode(ACT_FR_TEXT_OPTIONS)), u"OptionsBtn");
    const FrameId bar = FrameCreate(frame, 0, ACT_FR_CHILD_BOTTOM_BAR, ActFrLoginBottomBarProc,
                                    nullptr, u"BottomBar");
    FrameSetDepth(bar, -1);
    FrameMouseSetFlags(bar, 0, ACT_FR_MOUSE_ALL);

    state.serverTerritory = -1;
    // Country 1 maps to territory 1, the one with a rating notice; every other country becomes 0.
    state.localeTerritory = OsGetUserCountry() == 1 ? 1 : 0;
    FrameMsgRegister(frame, FRAME_MSG_APP_EVENT);
    FrameMsgRegister(frame, FRAME_MSG_FONT_SET);
    // The server may have reported its territory before this screen existed, so it is asked for
    // once here. Later reports arrive as ACT_FR_RESULT_TERRITORY events. A failed call or a -1
    // leaves the locale's territory in force.
    int32_t known = -1;
    if (GcGetServerTerritory(&known) == 0 && known != -1)
        state.serverTerritory = known;

    ActFrLoginUpdateRating(frame, state);
    state.emailStatus = 0;

    ActFrLoginShowLogin(frame);
    // Kept last: the form it applies also covers the options button and the bottom bar, which were
    // created after the login dialog applied it.
    ActFrLoginCreateMotd(frame);
}

static void ActFrLoginDrawBackground(FrameId frame, const FrameContentLayersParams* params) {
    if (!(params->layers & (1u << ACT_FR_LAYER_BACKGROUND)))
        return;
    const int32_t text = UiLanguageGetEffective(UI_LANGUAGE_USE_TEXT);
    const uint32_t user = OsGetUserLanguage();
    // Either the text language or the system's user language is enough to select a special
    // background, and 6 is tested before 7: text 7 with user 6 gives the second row.
    const ActFrBackground& art = (text == 6 || user == 6)   ? s_backgrounds[1]
                                 : (text == 7 || user == 7) ? s_backgrounds[2]
                                                            : s_backgrounds[0];
    const float w = params->clientSize.x, h = params->clientSize.y;
    // Centred in width and placed against the client height. For a 1024 by 768 client the default
    // art (512, 128, -18) covers x 256 to 768 and y 622 to 750.
    const RectF rect = {w / 2 - art.width / 2, art.offset + (h - art.height), w / 2 + art.width / 2,
                        h + art.offset};
    const uint32_t dims[2] = {uint32_t(art.width), uint32_t(art.height)}, pos[2] = {0, 0};
    FrameContentAddArt(frame, &rect, UiArtPath(art.art).path, dims, pos, dims, ACT_FR_ART_TEX_OP,
                       ACT_FR_ART_TEX_ARGS, ACT_FR_LAYER_BACKGROUND, nullptr);
}

// The bottom bar art: a 256 by 64 strip across the frame's bottom, in the layer asked for.
uint32_t ActFrLoginBottomBarProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == FRAME_MSG_CONTENT_REBUILD) {
        const auto* params = static_cast<const FrameContentLayersParams*>(payload);
        // Draws once, in the lowest layer requested, and stops: a mask with bits 2 and 3 set draws
        // in layer 2 only.
        for (uint32_t layer = 0; layer < FRAME_CONTENT_LAYERS; ++layer) {
            if (params->layers & (1u << layer)) {
                const RectF rect = {0, 0, params->clientSize.x, ACT_FR_BAR_HEIGHT};
                UiArtDrawLogo(hdr->frameId, &rect, layer);
                break;
            }
        }
    }
    return FrameMsgCallBase(hdr, payload, out);
}

static void ActFrLoginOnAppEvent(FrameId frame, LoginScreenState& state,
                                 const FrameMsgAppEvent* event) {
    switch (event->code) {
        case ACT_FR_RESULT_TERRITORY:
            // A shorter event leaves the known territory untouched. A reported -1 is stored too
            // and puts the locale's territory back in force.
            if (event->bytes >= sizeof(int32_t)) {
                memcpy(&state.serverTerritory, event->data, sizeof(int32_t));
                ActFrLoginUpdateRating(frame, state);
            }
            break;
        case ACT_FR_RESULT_SERVER_FILE:
            ActFrLoginCreateMotd(frame);
            break;
        case ACT_FR_RESULT_MATRIX_ANSWER:
            ActFrLoginOnMatrixAnswer(frame, state, event);
            break;
        default:
            break;
    }
}

void LoginScreenState::Create(const FrameMsgHdr* hdr, void* createParam) {
    ActFrLoginCreate(hdr->frameId, *this, createParam);
}

uint32_t ActFrLoginProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    // The class helper sees each message first, and a message it answers never reaches the switch.
    // It also manages the state's lifetime, so the handlers below can take the state from the
    // instance slot.
    if (const auto answer = CtlClassProc<LoginScreenState>(hdr, payload, out))
        return *answer;
    const FrameId frame = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_CONTENT_REBUILD:
            ActFrLoginDrawBackground(frame, static_cast<const FrameContentLayersParams*>(payload));
            break;
        case FRAME_MSG_CHILD_NOTIFY:
            ActFrLoginOnNotify(frame, *static_cast<LoginScreenState*>(*hdr->param),
                               static_cast<const FrameNotify*>(payload));
            break;
        // Each time the screen itself is shown, the login dialog is shown, enabled and focused
        // again.
        case FRAME_MSG_SHOW:
            if (FrameMsgValue(payload))
                ActFrLoginShowLogin(frame);
            break;
        case FRAME_MSG_FONT_SET:
            FrameContentInvalidate(frame);
            break;
        case FRAME_MSG_APP_EVENT:
            ActFrLoginOnAppEvent(frame, *static_cast<LoginScreenState*>(*hdr->param),
                                 static_cast<const FrameMsgAppEvent*>(payload));
            break;
        default:
            break;
    }
    // Messages handled in the switch go on to the base dialog class as well; a case that returned
    // early would cut it off.
    return FrameMsgCallBase(hdr, payload, out);
}
