// The re-authentication dialog: the error boxes open it when the server asks the player to log in
// again. The account is fixed to the one logged in; the login keeps the current character.
// Main event context thread.
#include <cstring>
#include <string>

#include "base/rtl/Assert.h"
#include "base/rtl/Str.h"
#include "engine/controls/Ctl.h"
#include "engine/frame/FrameForm.h"
#include "engine/frame/FrameText.h"
#include "engine/text/Text.h"
#include "qv/char/cli/CharCli.h"
#include "qv/mission/MissionCli.h"
#include "qv/net/cli/GcApi.h"
#include "qv/net/cli/GcTransResult.h"
#include "qv/pref/Pref.h"
#include "qv/ui/account/Act.h"
#include "qv/ui/account/ActCtlLogin.h"
#include "qv/ui/controls/DlgWait.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/dialog/UiError.h"

// Logs the player in again from one dialog and tells its parent the outcome through
// UI_REAUTH_NOTIFY_DONE or UI_REAUTH_NOTIFY_CANCELLED. Creation builds the login control and the
// buttons; the control's change notification then decides whether the login button is enabled. A
// click reads the credentials, disables the dialog, starts listening for app events and sends the
// request. The login event ends the wait and either notifies the parent, enables the dialog or
// opens an error box whose closing enables it. No state is stored here: the wait dialog and the
// boxes are found and told apart by their child codes.
enum : uint32_t {
    ACT_AUTH_CHILD_TITLE = 0,
    ACT_AUTH_CHILD_LOGIN = 1,
    ACT_AUTH_CHILD_BTN_LOGIN = 2,
    ACT_AUTH_CHILD_BTN_CANCEL = 3,
    ACT_AUTH_CHILD_WAIT = 4,
    ACT_AUTH_CHILD_BOX_ACCOUNT = 5,   // closing focuses the first empty field
    ACT_AUTH_CHILD_BOX_REPLACED = 6,
    ACT_AUTH_CHILD_BOX = 7,   // closing focuses the account field
};

enum : uint32_t {
    ACT_AUTH_TEXT_TITLE = 343,
    ACT_AUTH_TEXT_LOGIN = 344,
    ACT_AUTH_TEXT_CANCEL = 345,
};

constexpr uint32_t ACT_AUTH_CLASS_STYLES = 0x30;
constexpr uint32_t ACT_AUTH_BTN_LOGIN_STYLES = 0x224002;
constexpr uint32_t ACT_AUTH_BTN_CANCEL_STYLES = 0x222000;
constexpr int32_t ACT_AUTH_TITLE_TEXT_STYLE = 1;
// Kind of request handed to GcCancelRequest when the wait dialog is cancelled.
constexpr uint32_t ACT_AUTH_REQUEST_LOGIN = 1;

// Values of GcLoginResult::error that ActAuthOnResult treats separately. 247 is not compared with
// anything: it takes the place of 3039 in the copy given to the error box.
enum : uint32_t {
    ACT_AUTH_ERROR_CANCELLED = 1,
    ACT_AUTH_ERROR_LOGGED_OUT = 8,
    ACT_AUTH_ERROR_ACCOUNT = 11,
    ACT_AUTH_ERROR_REPLACED = 3039,
    ACT_AUTH_ERROR_REPLACEMENT = 247,
};

// The player's name as others see it, without the tags that follow it in brackets.
static std::u16string ActAuthPlainName(const char16_t* shown) {
    // A null name counts as an empty one, so callers need not test what the getters return.
    std::u16string name = shown ? shown : u"";
    for (size_t i = 0; i < name.size(); ++i) {
        // Only a bracket at the start of a word begins the tags. "Ann (Lead)" is cut at index 4
        // and then loses its trailing space, giving "Ann", while "Ann(x)" stays whole. A name that
        // begins with a bracket becomes empty.
        const bool wordStart = i == 0 || name[i - 1] == u' ';
        if (wordStart && (name[i] == u'(' || name[i] == u'[')) {
            name.resize(i);
            break;
        }
    }
    while (!name.empty() && name.back() == u' ')
        name.pop_back();
    return name.substr(0, ACT_LOGIN_CHARACTER_CHARS);
}

// Prefers the player of the running mission and falls back to the stored preference when there is
// no player id or when nothing is left of the name once its tags are cut. The result may still be
// empty, which ActAuthCreate handles.
static std::u16string ActAuthCharacterName() {
    if (const uint32_t player = MissionCliGetPlayerId()) {
        const std::u16string name = ActAuthPlainName(CharCliPlayerGetPlainName(player));
        if (!name.empty())
            return name;
    }
    const char16_t* stored = PrefGetString(PREF_STRING_SECURITY_CHARACTER_NAME);
    return ActAuthPlainName(stored);
}

static void ActAuthCreate(FrameId dialog) {
    const FrameId title =
        FrameCreate(dialog, 0, ACT_AUTH_CHILD_TITLE, UiCtlTextProc,
                    const_cast<char16_t*>(TextEncode(ACT_AUTH_TEXT_TITLE)), u"TxtTitle");
    FrameSetTextStyle(title, ACT_AUTH_TITLE_TEXT_STYLE);

    char16_t account[ACT_LOGIN_ACCOUNT_CHARS] = {};
    GcGetAccountEmail(account, ACT_LOGIN_ACCOUNT_CHARS);
    const std::u16string character = ActAuthCharacterName();
    // These pointers lead into locals of this function, so the login control can use them only
    // while it is being created; anything needed later has to be copied by then.
    const ActLoginDefaults defaults = {account, character.empty() ? nullptr : character.c_str()};
    // The character style goes with a non-null character in the defaults; both are derived from
    // the same test and must stay in step.
    const uint32_t styles = ACT_LOGIN_STYLE_ACCOUNT_FIXED | ACT_LOGIN_STYLE_NO_REMEMBER |
                            (character.empty() ? 0u : ACT_LOGIN_STYLE_CHARACTER);
    FrameCreate(dialog, styles, ACT_AUTH_CHILD_LOGIN, ActCtlLoginProc,
                const_cast<ActLoginDefaults*>(&defaults), u"CtlLogin");

    FrameCreate(dialog, ACT_AUTH_BTN_LOGIN_STYLES, ACT_AUTH_CHILD_BTN_LOGIN, UiCtlBtnProc,
                const_cast<char16_t*>(TextEncode(ACT_AUTH_TEXT_LOGIN)), u"BtnLogin");
    FrameCreate(dialog, ACT_AUTH_BTN_CANCEL_STYLES, ACT_AUTH_CHILD_BTN_CANCEL, UiCtlBtnProc,
                const_cast<char16_t*>(TextEncode(ACT_AUTH_TEXT_CANCEL)), u"BtnCancel");
    FrameApplyForm(dialog, u"ActDlgAuth");
}

// The credentials are read while the dialog is still enabled and without a wait child. Listening
// starts before GcLogin, so a result cannot arrive unheard.
static void ActAuthSend(FrameId dialog) {
    ActLoginCredentials credentials;
    FrameMsgSend(FrameGetChild(dialog, ACT_AUTH_CHILD_LOGIN), ACT_LOGIN_MSG_GET_CREDENTIALS,
                 nullptr, &credentials);
    FrameCreate(dialog, 0, ACT_AUTH_CHILD_WAIT, DlgNetCancelProc, nullptr, nullptr);
    FrameMsgRegister(dialog, FRAME_MSG_APP_EVENT);
    FrameEnable(dialog, 0);
    // No character name: the client keeps the character in play.
    GcLogin(credentials.account, credentials.password, nullptr, u"");
    memset(&credentials, 0, sizeof credentials);
}

// Undoes the wait and the registration of ActAuthSend first, whatever the result. The dialog stays
// disabled after that except on cancellation, so each error box must lead to the closing branch of
// ActAuthOnNotify.
static void ActAuthOnResult(FrameId dialog, const GcLoginResult& result) {
    if (FrameId wait = FrameGetChild(dialog, ACT_AUTH_CHILD_WAIT))
        FrameDestroy(wait);
    FrameMsgUnregister(dialog, FRAME_MSG_APP_EVENT);
    switch (result.error) {
        case 0:
            FrameMsgNotify(dialog, UI_REAUTH_NOTIFY_DONE, 0, 0);
            return;
        // The player cancelled the wait, so there is nothing to explain and no box is shown.
        case ACT_AUTH_ERROR_CANCELLED:
            FrameEnable(dialog, 1);
            return;
        // Logs the client out as well, then goes on to the general box below.
        case ACT_AUTH_ERROR_LOGGED_OUT:
            GcLogout();
            break;
        case ACT_AUTH_ERROR_ACCOUNT:
            UiErrorBoxCreateForResult(dialog, ACT_AUTH_CHILD_BOX_ACCOUNT, GC_CODE_LOGIN, &result);
            return;
        case ACT_AUTH_ERROR_REPLACED: {
            // The result is const and only its error number changes, so a copy is shown; the box
            // receives the other fields as they came.
            GcLoginResult shown = result;
            shown.error = ACT_AUTH_ERROR_REPLACEMENT;
            UiErrorBoxCreateForResult(dialog, ACT_AUTH_CHILD_BOX_REPLACED, GC_CODE_LOGIN, &shown);
            return;
        }
        default:
            break;
    }
    // Reached for the logged-out error and for every number without a case of its own.
    UiErrorBoxCreateForResult(dialog, ACT_AUTH_CHILD_BOX, GC_CODE_LOGIN, &result);
}

static void ActAuthOnNotify(FrameId dialog, const FrameNotify* notify) {
    const FrameId control = FrameGetChild(dialog, ACT_AUTH_CHILD_LOGIN);
    switch (notify->childCode) {
        case ACT_AUTH_CHILD_LOGIN:
            // The account edit's input method reports while the dialog is still being built,
            // before its button exists.
            if (notify->notifyId == ACT_LOGIN_NOTIFY_CHANGED) {
                if (const FrameId button = FrameGetChild(dialog, ACT_AUTH_CHILD_BTN_LOGIN))
                    FrameEnable(button, notify->p1 != 0);
            }
            break;
        case ACT_AUTH_CHILD_BTN_LOGIN:
            if (notify->notifyId == FRAME_NOTIFY_EX)
                ActAuthSend(dialog);
            break;
        case ACT_AUTH_CHILD_BTN_CANCEL:
            if (notify->notifyId == FRAME_NOTIFY_EX)
                FrameMsgNotify(dialog, UI_REAUTH_NOTIFY_CANCELLED, 0, 0);
            break;
        case ACT_AUTH_CHILD_WAIT:
            if (notify->notifyId == FRAME_NOTIFY_EX + 1) {
                // Cancelling only asks the client to stop. The wait dialog is disabled against a
                // second click and stays until the login event arrives and ActAuthOnResult
                // destroys it.
                GcCancelRequest(ACT_AUTH_REQUEST_LOGIN);
                FrameEnable(notify->childId, 0);
            }
            break;
        case ACT_AUTH_CHILD_BOX_ACCOUNT:
        case ACT_AUTH_CHILD_BOX_REPLACED:   // closing it must leave the dialog usable too
        case ACT_AUTH_CHILD_BOX:
            if (notify->notifyId == UI_ERRORBOX_NOTIFY_CLOSED) {
                FrameDestroy(notify->childId);
                FrameEnable(dialog, 1);
                // The focus is moved last, after the box is gone and the dialog is enabled again.
                // The general box leads back to the account field, the other two to whichever
                // field the login control picks.
                FrameMsgSend(control,
                             notify->childCode == ACT_AUTH_CHILD_BOX ? ACT_LOGIN_MSG_FOCUS_ACCOUNT
                                                                     : ACT_LOGIN_MSG_FOCUS,
                             nullptr, nullptr);
            }
            break;
        default:
            break;
    }
}

uint32_t ActDlgAuthProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_QUERY: {
            auto* query = static_cast<FrameMsgClassQuery*>(payload);
            query->baseProc = CtlDefDlgProc;
            *query->styles |= ACT_AUTH_CLASS_STYLES;
            break;
        }
        case FRAME_MSG_CREATE: {
            // The base handles creation before the children are added, and the early return keeps
            // it from seeing the message a second time at the end.
            const uint32_t result = FrameMsgCallBase(hdr, payload, out);
            ActAuthCreate(hdr->frameId);
            return result;
        }
        case FRAME_MSG_CHILD_NOTIFY:
            ActAuthOnNotify(hdr->frameId, static_cast<const FrameNotify*>(payload));
            break;
        case FRAME_MSG_APP_EVENT: {
            const auto* event = static_cast<const FrameMsgAppEvent*>(payload);
            // Events of other kinds are passed over, and so is a record too short for
            // GcLoginResult, so the copy never reads beyond the event's data.
            if (event->code == GC_CODE_LOGIN && event->bytes >= sizeof(GcLoginResult)) {
                GcLoginResult result;
                memcpy(&result, event->data, sizeof result);
                ActAuthOnResult(hdr->frameId, result);
            }
            break;
        }
        default:
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}
