// The login dialog: collects the credentials through the login control, refuses a malformed
// account name before anything is sent, sends the login and turns its result into the screen's
// success notification or an error box. Main event context thread.
//
// Transitions (all in this file):
//   idle -> sending:   ActDlgLoginSend (dialog disabled, wait dialog 11, FRAME_MSG_APP_EVENT on)
//   idle -> refused:   ActDlgLoginSend when the address is malformed (message box 12)
//   sending -> idle:   ActDlgLoginOnResult with error 1 or 3039 (enabled again)
//   sending -> shown:  ActDlgLoginOnResult with another error (error box 12, still disabled)
//   shown/refused -> idle: ActDlgLoginOnNotify when box 12 closes
//   sending -> done:   ActDlgLoginOnResult with error 0 (the parent is told)
#include "qv/ui/account/Act.h"

#include <cstring>

#include "base/os/win32/OsFs.h"
#include "base/os/win32/OsPath.h"
#include "base/os/win32/install/Install.h"
#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "base/rtl/Path.h"
#include "base/rtl/Str.h"
#include "engine/controls/Ctl.h"
#include "engine/controls/CtlDropList.h"
#include "engine/controls/CtlInstance.h"
#include "engine/controls/CtlTextBtn.h"
#include "engine/frame/FrameForm.h"
#include "engine/frame/FrameText.h"
#include "engine/sound/Snd.h"
#include "engine/text/Text.h"
#include "net/diaglib/Diag.h"
#include "net/services/GmName.h"
#include "qv/net/cli/GcApi.h"
#include "qv/net/cli/GcTransResult.h"
#include "qv/param/Param.h"
#include "qv/pref/Pref.h"
#include "qv/ui/Ui.h"
#include "qv/ui/UiLang.h"
#include "qv/ui/account/ActCtlLogin.h"
#include "qv/friend/Friend.h"
#include "qv/ui/account/ActDlg.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/controls/DlgWait.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/dialog/UiError.h"

// The dialog procedure at the end routes messages to small functions that work on the dialog's
// frame id; the text fields themselves belong to the login control, which is asked by message. A
// send disables the dialog, registers for application events and starts the request, and the
// result comes back later as such an event. The wait dialog doubles as the mark that a login is
// running. The only state kept per dialog is the email status, which an event sets and a
// successful login passes on. Whichever way a login fails, ActDlgLoginEnable is what makes the
// dialog usable again.
enum : uint32_t {
    ACT_DLG_CHILD_LOGIN = 1,
    ACT_DLG_CHILD_BTN_LOGIN = 2,
    ACT_DLG_CHILD_BTN_CREATE = 3,
    ACT_DLG_CHILD_TERRITORY = 4,
    ACT_DLG_CHILD_TXT_TERRITORY = 5,
    ACT_DLG_CHILD_BTN_FORGOT = 6,
    ACT_DLG_CHILD_URL_SUPPORT = 8,
    ACT_DLG_CHILD_BTN_NET_DIAG = 9,
    ACT_DLG_CHILD_BOX_REPLACED = 10,
    ACT_DLG_CHILD_WAIT = 11,
    ACT_DLG_CHILD_BOX = 12,
};

enum : uint32_t {
    ACT_TEXT_BTN_LOGIN = 173,
    ACT_TEXT_BTN_CREATE = 174,
    ACT_TEXT_BTN_FORGOT = 177,
    ACT_TEXT_TERRITORY = 47364,
    ACT_TEXT_NET_DIAG = 82770,
    ACT_TEXT_BAD_ADDRESS = 1276,
};

// Compared with the error of a login result, except 247, which is only put in place of 3039 when
// the error box is built.
enum : uint32_t {
    ACT_ERROR_CANCELLED = 1,
    ACT_ERROR_LOGGED_OUT = 8,
    ACT_ERROR_REPLACED = 3039,
    ACT_ERROR_REPLACEMENT = 247,
};

// This and the next value are event codes handled in ActDlgLoginOnAppEvent beside the login result
// itself.
constexpr uint32_t ACT_RESULT_EMAIL_STATUS = 15;
constexpr uint32_t ACT_RESULT_SECONDARY_AUTH = 205;
constexpr uint32_t ACT_REQUEST_LOGIN = 1;
constexpr uint32_t ACT_URL_FORGOT = 11;
constexpr uint32_t ACT_URL_SUPPORT_ROW = 13;
constexpr uint32_t ACT_DLG_NET_DIAG_SOUND_FADE_MS = 100;
constexpr uint32_t ACT_BTN_LOGIN_STYLES = 0x224002;
constexpr int32_t ACT_BTN_LOGIN_TEXT_STYLE = 1;
// The colour messages take a pointer, so these two constants are passed by address and not by
// value.
constexpr uint32_t ACT_LINK_COLOR = 0xffffeab8;
constexpr uint32_t ACT_LINK_HOVER_COLOR = 0xfffff5df;
constexpr uint32_t ACT_EMAIL_CHECK_FLAGS = EMAIL_FLAG_NO_DOMAIN_DOT | EMAIL_FLAG_ESCAPES;
constexpr float ACT_BOX_SIZE = 500.0f;
constexpr float ACT_DROP_HEIGHT = 100.0f;

// The territory drop list: {text, territory it stands for, login territory}.
struct ActTerritoryItem {
    uint32_t textId;
    int32_t territory;
    uint32_t loginTerritory;
};
// The row order matters: the drop list is filled in this order, and its selection index is used
// directly as an index here. Choosing row 1 means territory 5 and login territory 1.
static const ActTerritoryItem s_territoryItems[] = {
    {47369, 7, 0},
    {47368, 5, 1},
    {47759, 6, 2},
};

// In the login dialog's instance slot from its creation to its destruction (CtlClassProc).
struct ActDlgLoginState {
    static constexpr FFrameProc kBaseProc = CtlDefDlgProc;
    static constexpr const char* kSlotCheck = "!obj";
    void Create(const FrameMsgHdr* hdr);

    // Written by the email status event and read when the login succeeds, so the parent gets
    // whichever value arrived last before the result.
    uint32_t emailStatus;
};

// For messages that need the state; the slot must already be filled, which the assert checks.
static ActDlgLoginState& ActDlgLoginGet(const FrameMsgHdr* hdr) {
    auto* state = static_cast<ActDlgLoginState*>(*hdr->param);
    ASSERT(state);
    return *state;
}

static FrameId ActDlgLoginControl(FrameId dialog) {
    return FrameGetChild(dialog, ACT_DLG_CHILD_LOGIN);
}

// The control decides whether its fields are complete. The answer starts at 0, so the button stays
// off if nothing is written to it.
static void ActDlgLoginUpdateButton(FrameId dialog) {
    uint32_t complete = 0;
    FrameMsgSend(ActDlgLoginControl(dialog), ACT_LOGIN_MSG_GET_COMPLETE, nullptr, &complete);
    FrameEnable(FrameGetChild(dialog, ACT_DLG_CHILD_BTN_LOGIN), complete);
}

// The way back to idle after a cancel, a replaced login or a closed box. It undoes both disables
// of ActDlgLoginSend, lets the control decide about the button, and drops the password so that it
// must be typed again. The focus goes last, when the control is enabled.
static void ActDlgLoginEnable(FrameId dialog) {
    FrameEnable(dialog, 1);
    const FrameId control = ActDlgLoginControl(dialog);
    FrameEnable(control, 1);
    ActDlgLoginUpdateButton(dialog);
    FrameMsgSend(control, ACT_LOGIN_MSG_CLEAR_PASSWORD, nullptr, nullptr);
    FrameMsgSend(control, ACT_LOGIN_MSG_FOCUS, nullptr, nullptr);
}

// Picks the row to preselect and decides whether the player sees the list at all. Runs at creation
// and again on each change of language.
static void ActDlgLoginSelectTerritory(FrameId dialog, int32_t language) {
    // Starts at a value that matches no territory, so if the call sets nothing the choice below
    // falls to 7.
    int32_t server = -1;
    GcGetServerTerritory(&server);
    // Language 7 always wants territory 5. Otherwise a server territory of 5 or 6 is kept and any
    // other becomes 7: language 0 with server 6 gives 6, with server 2 gives 7.
    const int32_t wanted = language == 7 ? 5 : (server == 5 || server == 6) ? server : 7;
    const FrameId drop = FrameGetChild(dialog, ACT_DLG_CHILD_TERRITORY);
    int32_t selected = 0;
    // Turns the territory into a row index: 5 is found at row 1, 6 at row 2. Row 0 is the
    // fallback.
    for (size_t i = 0; i < std::size(s_territoryItems); ++i) {
        if (s_territoryItems[i].territory == wanted) {
            selected = int32_t(i);
            break;
        }
    }
    // The list and the login control are set by separate messages, and both must name the same
    // territory. The control is told only if the row really matches, so the fallback row never
    // sets a login territory.
    FrameMsgSend(drop, CTL_DROPLIST_MSG_SET_SELECTION, FrameMsgWord(uint32_t(selected)), nullptr);
    if (s_territoryItems[selected].territory == wanted)
        FrameMsgSend(ActDlgLoginControl(dialog), ACT_LOGIN_MSG_SET_TERRITORY,
                     FrameMsgWord(s_territoryItems[selected].loginTerritory), nullptr);
    const int32_t installed = InstallGetTerritory();
    // Visibility follows the installed territory, not the server's. A hidden list still has its
    // row selected, and the login control has still been told.
    const uint32_t offered = installed == 5 || installed == 6 || language == 7;
    FrameShow(drop, offered);
    FrameShow(FrameGetChild(dialog, ACT_DLG_CHILD_TXT_TERRITORY), offered);
}

// Shared by the three link buttons: create, forgot and network diagnostics. They differ only in
// child code, text and name.
static FrameId ActDlgLoginTextButton(FrameId dialog, uint32_t code, uint32_t textId,
                                     const char16_t* name) {
    const FrameId button = FrameCreate(dialog, CTL_STYLE_TAB_STOP, code, CtlTextBtnProc,
                                       const_cast<char16_t*>(TextEncode(textId)), name);
    FrameMsgSend(button, CTL_TEXTBTN_MSG_SET_COLOR, const_cast<uint32_t*>(&ACT_LINK_COLOR),
                 nullptr);
    FrameMsgSend(button, CTL_TEXTBTN_MSG_SET_HOVER_COLOR,
                 const_cast<uint32_t*>(&ACT_LINK_HOVER_COLOR), nullptr);
    // Put on top of the text button's own class, so the button keeps its behaviour and its click
    // notification.
    FramePushClass(button, UiCtlLinkArtProc, 0);
    return button;
}

// Builds the children in an order that later steps rely on: the territory can be selected only
// when the login control, the filled list and its label exist.
static void ActDlgLoginCreate(FrameId dialog) {
    // The remembered names, unless the command line names others.
    ActLoginDefaults defaults = {nullptr, nullptr};
    if (PrefGetFlag(ACT_PREF_FLAG_REMEMBER)) {
        defaults.account = PrefGetString(PREF_STRING_EMAIL);
        defaults.character = PrefGetString(PREF_STRING_SECURITY_CHARACTER_NAME);
    }
    // An empty string on the command line counts as absent. A given name wins over the remembered
    // one, and is used even when remembering is off.
    const char16_t* email = ParamGetString(PARAM_STRING_EMAIL);
    if (email && *email)
        defaults.account = email;
    const char16_t* character = ParamGetString(PARAM_STRING_CHARACTER);
    if (character && *character)
        defaults.character = character;

    // The defaults are a local struct passed as the creation parameter, so the control must take
    // what it needs during this call.
    const FrameId control =
        FrameCreate(dialog, 0, ACT_DLG_CHILD_LOGIN, ActCtlLoginProc, &defaults, u"Login");
    FrameSetDepth(control, -1);

    const FrameId login =
        FrameCreate(dialog, ACT_BTN_LOGIN_STYLES, ACT_DLG_CHILD_BTN_LOGIN, UiCtlBtnProc,
                    const_cast<char16_t*>(TextEncode(ACT_TEXT_BTN_LOGIN)), u"BtnLogin");
    FrameSetTextStyle(login, ACT_BTN_LOGIN_TEXT_STYLE);

    ActDlgLoginTextButton(dialog, ACT_DLG_CHILD_BTN_CREATE, ACT_TEXT_BTN_CREATE, u"BtnCreate");

    const FrameId drop = FrameCreate(dialog, CTL_STYLE_TAB_STOP, ACT_DLG_CHILD_TERRITORY,
                                     UiCtlDropListProc, nullptr, u"DrpTerritory");
    FrameSetDepth(drop, 1);
    // Adds the rows in table order, which keeps list index and table index equal.
    for (const ActTerritoryItem& item : s_territoryItems) {
        const CtlDropListAdd add = {TextEncode(item.textId), item.loginTerritory};
        FrameMsgSend(drop, CTL_DROPLIST_MSG_ADD_ITEM, const_cast<CtlDropListAdd*>(&add), nullptr);
    }
    CtlMsgSetPtr80(drop, &ACT_DROP_HEIGHT);
    const FrameId text =
        FrameCreate(dialog, 0, ACT_DLG_CHILD_TXT_TERRITORY, UiCtlTextProc,
                    const_cast<char16_t*>(TextEncode(ACT_TEXT_TERRITORY)), u"TxtTerritory");
    FrameSetDepth(text, 1);

    ActDlgLoginTextButton(dialog, ACT_DLG_CHILD_BTN_FORGOT, ACT_TEXT_BTN_FORGOT, u"BtnForgot");
    FrameCreate(dialog, 0, ACT_DLG_CHILD_URL_SUPPORT, UiCtlUrlProc,
                reinterpret_cast<void*>(uintptr_t(ACT_URL_SUPPORT_ROW)), u"UrlSupport");
    ActDlgLoginTextButton(dialog, ACT_DLG_CHILD_BTN_NET_DIAG, ACT_TEXT_NET_DIAG, u"BtnNetDiag");

    // Placed after the list has its rows, since it selects one by index.
    ActDlgLoginSelectTerritory(dialog, UiLanguageGetEffective(UI_LANGUAGE_USE_TEXT));
    FrameApplyForm(dialog, u"ActDlgLogin");
    // A change of text language arrives as this message, and the dialog procedure then selects the
    // territory again.
    FrameMsgRegister(dialog, FRAME_MSG_FONT_SET);
}

// Sends the login unless the account name cannot be an address; a refused name is shown in a
// message box and never reaches the network.
static void ActDlgLoginSend(FrameId dialog, const char16_t* account, const char16_t* password) {
    // The dialog stays disabled on both paths out of here. After a refusal, closing the box
    // enables it; after a send, the result decides.
    FrameEnable(dialog, 0);
    FrameEnable(ActDlgLoginControl(dialog), 0);

    // One character longer than the longest account, for the terminator, and zeroed so that the
    // message always has a terminated string to show.
    char16_t checked[ACT_LOGIN_ACCOUNT_CHARS + 1] = {};
    // A nonzero answer means refusal. The box uses child code 12, the same as the error box, so
    // one close handler serves both.
    if (GmNameCheckEmail(checked, account, ACT_LOGIN_ACCOUNT_CHARS + 1, ACT_EMAIL_CHECK_FLAGS)) {
        const FrameId box = UiMsgBoxCreate(
            dialog, ACT_DLG_CHILD_BOX,
            TextEncodeParams(ACT_TEXT_BAD_ADDRESS, TEXT_PARAM_STR_FIRST, checked, 0), 0, 1);
        const Vector2 size = {ACT_BOX_SIZE, ACT_BOX_SIZE};
        FrameSetSize(box, &size);
        return;
    }

    // While this child exists, focus and show messages leave the password alone;
    // ActDlgLoginOnResult destroys it.
    FrameCreate(dialog, 0, ACT_DLG_CHILD_WAIT, DlgNetCancelProc, nullptr, nullptr);
    // Registered before GcLogin is called, so that the result cannot arrive while nobody listens.
    FrameMsgRegister(dialog, FRAME_MSG_APP_EVENT);
    FriendTableClear();
    const char16_t* character = ParamGetString(PARAM_STRING_CHARACTER);
    // A missing or empty character name is passed as null, so the call sees just one form of "none
    // given".
    GcLogin(account, password, character && *character ? character : nullptr, u"");
}

// The account comes from the control in any case; a password passed by the caller replaces the
// typed one, and null means use the typed one.
static void ActDlgLoginSendTyped(FrameId dialog, const char16_t* password) {
    ActLoginCredentials credentials;
    FrameMsgSend(ActDlgLoginControl(dialog), ACT_LOGIN_MSG_GET_CREDENTIALS, nullptr, &credentials);
    ActDlgLoginSend(dialog, credentials.account, password ? password : credentials.password);
    memset(&credentials, 0, sizeof credentials);   // the password stays in the edit only
}

// Takes down what the send set up, the wait dialog and the event registration, before looking at
// the error, so that every outcome leaves the dialog ready for another send.
static void ActDlgLoginOnResult(FrameId dialog, ActDlgLoginState& state,
                                const GcLoginResult& result) {
    if (FrameId wait = FrameGetChild(dialog, ACT_DLG_CHILD_WAIT))
        FrameDestroy(wait);
    FrameMsgUnregister(dialog, FRAME_MSG_APP_EVENT);
    if (result.error)
        LogMsg(0, "OnAccountLogin err=%u", result.error);

    switch (result.error) {
        case 0: {
            // With remembering off, empty strings are stored, which also wipes names kept from an
            // earlier login.
            const bool remember = PrefGetFlag(ACT_PREF_FLAG_REMEMBER) != 0;
            PrefSetString(PREF_STRING_EMAIL, remember ? result.accountName : u"");
            PrefSetString(PREF_STRING_SECURITY_CHARACTER_NAME, remember ? result.secondName : u"");
            // Lives on this stack and points at the caller's result, so the parent must copy what
            // it wants to keep before it returns from the notification.
            const ActLoginSuccess success = {&result, state.emailStatus};
            FrameMsgNotify(dialog, ACT_DLG_LOGIN_NOTIFY_LOGGED_IN, uintptr_t(&success), 0);
            return;
        }
        // The player asked for this one, so no box is shown.
        case ACT_ERROR_CANCELLED:
            ActDlgLoginEnable(dialog);
            return;
        // The error number is swapped in a copy, because the box takes its text from the result.
        // This box has its own child code, 10, for which ActDlgLoginOnNotify has no case, so the
        // dialog is enabled at once and does not wait for the box to close.
        case ACT_ERROR_REPLACED: {
            GcLoginResult shown = result;
            shown.error = ACT_ERROR_REPLACEMENT;
            UiErrorBoxCreateForResult(dialog, ACT_DLG_CHILD_BOX_REPLACED, GC_CODE_LOGIN, &shown);
            ActDlgLoginEnable(dialog);
            return;
        }
        // Logs out on the client side as well, then goes on to the common error box.
        case ACT_ERROR_LOGGED_OUT:
            GcLogout();
            break;
        default:
            break;
    }
    // The dialog is still disabled here; the close notification of child 12 is what enables it.
    UiErrorBoxCreateForResult(dialog, ACT_DLG_CHILD_BOX, GC_CODE_LOGIN, &result);
}

// Runs only between a send and its result, while the dialog is registered. Each record is checked
// for length before it is read, and unknown codes are ignored.
static void ActDlgLoginOnAppEvent(FrameId dialog, ActDlgLoginState& state,
                                  const FrameMsgAppEvent* event) {
    switch (event->code) {
        case GC_CODE_LOGIN:
            // The record is posted whole by the client; a short one is not a login result.
            if (event->bytes >= sizeof(GcLoginResult)) {
                // Copied out of the event, so reading it does not depend on how the event's bytes
                // are aligned or how long they live.
                GcLoginResult result;
                memcpy(&result, event->data, sizeof result);
                ActDlgLoginOnResult(dialog, state, result);
            }
            break;
        // Only stored; it has no visible effect until the login succeeds.
        case ACT_RESULT_EMAIL_STATUS:
            if (event->bytes >= sizeof(uint32_t))
                memcpy(&state.emailStatus, event->data, sizeof(uint32_t));
            break;
        // The parent is asked to handle the second step. The login is still running, so the wait
        // dialog and the registration stay.
        case ACT_RESULT_SECONDARY_AUTH:
            if (event->bytes >= sizeof(uint32_t)) {
                uint32_t kind = 0;
                memcpy(&kind, event->data, sizeof kind);
                FrameMsgNotify(dialog, ACT_DLG_LOGIN_NOTIFY_SECONDARY_AUTH, kind, 0);
            }
            break;
        default:
            break;
    }
}

// Writes the diagnostic's log into the user data folder under a name the diagnostic library
// supplies.
static void ActDlgLoginRunNetDiag() {
    // The diagnostic measures the network: nothing of the program's own may stream meanwhile.
    SndStopAll(ACT_DLG_NET_DIAG_SOUND_FADE_MS);
    char16_t folder[MAX_PATH] = {};
    InstallGetUserDataPath(folder, MAX_PATH);
    // The folder has to exist before the diagnostic is given a path inside it.
    OsCreateDirectory(folder);
    char16_t name[MAX_PATH] = {};
    DiagGetLogFileName(name, MAX_PATH);
    char16_t path[MAX_PATH] = {};
    PathJoin(path, folder, name, MAX_PATH);
    DiagRun(path);
}

// Sorts by child code first and then by notification id, because the same id can mean different
// things from different children.
static void ActDlgLoginOnNotify(FrameId dialog, const FrameNotify* notify) {
    switch (notify->childCode) {
        case ACT_DLG_CHILD_LOGIN:
            // The account edit's input method reports while the dialog is still being built,
            // before its button exists.
            if (notify->notifyId == ACT_LOGIN_NOTIFY_CHANGED) {
                if (const FrameId button = FrameGetChild(dialog, ACT_DLG_CHILD_BTN_LOGIN))
                    FrameEnable(button, notify->p1 != 0);
            }
            break;
        case ACT_DLG_CHILD_BTN_LOGIN:
            // The button sends what is typed; null stands for "no password from outside".
            if (notify->notifyId == FRAME_NOTIFY_EX)
                ActDlgLoginSendTyped(dialog, nullptr);
            break;
        case ACT_DLG_CHILD_BTN_CREATE:
            if (notify->notifyId == CTL_TEXTBTN_NOTIFY_CLICK)
                FrameMsgNotify(dialog, ACT_DLG_LOGIN_NOTIFY_CREATE, 0, 0);
            break;
        // Only indexes 0 to 2 name a table row; anything else is ignored and the control keeps its
        // territory.
        case ACT_DLG_CHILD_TERRITORY:
            if (notify->notifyId == CTL_DROPLIST_NOTIFY_SELECT &&
                notify->p1 < std::size(s_territoryItems))
                FrameMsgSend(ActDlgLoginControl(dialog), ACT_LOGIN_MSG_SET_TERRITORY,
                             FrameMsgWord(s_territoryItems[notify->p1].loginTerritory), nullptr);
            break;
        case ACT_DLG_CHILD_BTN_FORGOT:
            if (notify->notifyId == CTL_TEXTBTN_NOTIFY_CLICK)
                UiOpenUrl(ACT_URL_FORGOT);
            break;
        case ACT_DLG_CHILD_BTN_NET_DIAG:
            if (notify->notifyId == CTL_TEXTBTN_NOTIFY_CLICK)
                ActDlgLoginRunNetDiag();
            break;
        case ACT_DLG_CHILD_WAIT:
            // Cancelling is only a request: the wait dialog stays until a login result arrives,
            // and is disabled so that the player cannot cancel twice.
            if (notify->notifyId == FRAME_NOTIFY_EX + 1) {
                GcCancelRequest(ACT_REQUEST_LOGIN);
                FrameEnable(notify->childId, 0);
            }
            break;
        case ACT_DLG_CHILD_BOX:
            // Reached for a refused address and for a failed login alike. The box is destroyed
            // first, which frees child code 12 for the next one.
            if (notify->notifyId == UI_ERRORBOX_NOTIFY_CLOSED) {
                FrameDestroy(notify->childId);
                ActDlgLoginEnable(dialog);
            }
            break;
        default:
            break;
    }
}

void ActDlgLoginState::Create(const FrameMsgHdr* hdr) {
    ActDlgLoginCreate(hdr->frameId);
}

uint32_t ActDlgLoginProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    // The class helper sees each message first. If it has an answer, that is final and the switch
    // below is not reached.
    if (const auto answer = CtlClassProc<ActDlgLoginState>(hdr, payload, out))
        return *answer;
    const FrameId dialog = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_FOCUS:
        case FRAME_MSG_SHOW:
            // A running login keeps the password it was sent with.
            if (!FrameGetChild(dialog, ACT_DLG_CHILD_WAIT)) {
                // After the base class, which gives the focus to the first field.
                const uint32_t result = FrameMsgCallBase(hdr, payload, out);
                // Nonzero means the dialog gains the focus or is shown: the login control takes
                // the focus and the button is brought up to date. Zero means the opposite, and the
                // typed password is dropped.
                if (FrameMsgValue(payload)) {
                    FrameMsgSend(ActDlgLoginControl(dialog), ACT_LOGIN_MSG_FOCUS, nullptr, nullptr);
                    ActDlgLoginUpdateButton(dialog);
                } else {
                    FrameMsgSend(ActDlgLoginControl(dialog), ACT_LOGIN_MSG_CLEAR_PASSWORD, nullptr,
                                 nullptr);
                }
                return result;
            }
            break;
        case FRAME_MSG_CHILD_NOTIFY:
            ActDlgLoginOnNotify(dialog, static_cast<const FrameNotify*>(payload));
            break;
        case FRAME_MSG_FONT_SET:
            // The font set follows the text language: its index is the new language.
            ActDlgLoginSelectTerritory(
                dialog, int32_t(static_cast<const FrameMsgFontSet*>(payload)->fontSet));
            break;
        case FRAME_MSG_APP_EVENT:
            ActDlgLoginOnAppEvent(dialog, ActDlgLoginGet(hdr),
                                  static_cast<const FrameMsgAppEvent*>(payload));
            break;
        // Lets the owner start a login without a click; the payload is a password, or null for the
        // typed one.
        case ACT_DLG_LOGIN_MSG_LOGIN:
            ActDlgLoginSendTyped(dialog, static_cast<const char16_t*>(payload));
            return 0;
        case ACT_DLG_LOGIN_MSG_CLEAR:
            return FrameMsgSend(ActDlgLoginControl(dialog), ACT_LOGIN_MSG_CLEAR, nullptr, nullptr);
        case ACT_DLG_LOGIN_MSG_CLEAR_PASSWORD:
            return FrameMsgSend(ActDlgLoginControl(dialog), ACT_LOGIN_MSG_CLEAR_PASSWORD, nullptr,
                                nullptr);
        // The caller's structure arrives as the payload but is passed on as the output argument,
        // because that is where the login control writes its answer.
        case ACT_DLG_LOGIN_MSG_GET_CREDENTIALS:
            return FrameMsgSend(ActDlgLoginControl(dialog), ACT_LOGIN_MSG_GET_CREDENTIALS, nullptr,
                                payload);
        default:
            break;
    }
    // Cases that break out of the switch end here too, so the base class also sees the
    // notifications and events handled above.
    return FrameMsgCallBase(hdr, payload, out);
}
