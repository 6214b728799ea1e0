// The account creation wizard: a start page whose option leads to the e-mail page, where the
// player types the address and the password twice; "BtnCreate" sends the creation request.
//
// Transitions (all through ActWizard::OnNotify):
// 1. start, option chosen: next := e-mail; "BtnNext" goes there.
// 2. e-mail page valid/invalid: next := set/none, which enables/disables "BtnCreate".
// 3. "BtnCreate": rows disabled, wait dialog, request; the result closes the wizard (error 0,
//    after its box), re-enables the rows (error 1) or shows the error box (which re-enables).
#include <cstring>
#include <iterator>

#include "base/rtl/Assert.h"
#include "base/rtl/Str.h"
#include "engine/controls/Ctl.h"
#include "engine/controls/CtlBtn.h"
#include "engine/controls/CtlEdit.h"
#include "engine/controls/CtlImageList.h"
#include "engine/controls/CtlInstance.h"
#include "engine/controls/CtlText.h"
#include "engine/frame/FrameForm.h"
#include "engine/text/Text.h"
#include "net/gamelib/GmLogin.h"
#include "net/services/GmName.h"
#include "qv/net/cli/GcApi.h"
#include "qv/net/cli/GcTrans.h"
#include "qv/ui/Ui.h"
#include "qv/ui/account/Act.h"
#include "qv/ui/account/ActPageInt.h"
#include "qv/ui/account/ActWizard.h"
#include "qv/ui/controls/DlgWait.h"
#include "qv/ui/controls/UiArt.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/dialog/UiError.h"

// ---- The client ----

static const ActWizardClient s_wizardClientDefault = {
    GcCreateAccount, GcChangeEmail, GcChangePassword, GcRequestPasswordReset,
    GcCancelRequest, GcLogout,      GcGetAccountType, UiOpenUrl,
};
static ActWizardClient s_wizardClient =
    s_wizardClientDefault;   // set only by tests, between screens

// Begins from the default table on each call, so nothing given to an earlier call survives: after
// a call that set just logout, a call that sets just openUrl puts logout back to GcLogout. Null
// stops there, with the defaults in place.
void ActWizardSetClient(const ActWizardClient* client) {
    s_wizardClient = s_wizardClientDefault;
    if (!client)
        return;
    // Generic because the fields are function pointers of different types. A null entry leaves the
    // default that the assignment above has already put in the field.
    auto pick = [](auto* field, auto given) {
        if (given)
            *field = given;
    };
    pick(&s_wizardClient.createAccount, client->createAccount);
    pick(&s_wizardClient.changeEmail, client->changeEmail);
    pick(&s_wizardClient.changePassword, client->changePassword);
    pick(&s_wizardClient.requestPasswordReset, client->requestPasswordReset);
    pick(&s_wizardClient.cancelRequest, client->cancelRequest);
    pick(&s_wizardClient.logout, client->logout);
    pick(&s_wizardClient.getAccountType, client->getAccountType);
    pick(&s_wizardClient.openUrl, client->openUrl);
}

// Hands out the live table and not a copy, so a reference kept across ActWizardSetClient sees the
// new functions.
const ActWizardClient& ActWizardGetClient() {
    return s_wizardClient;
}

namespace {

enum : uint32_t {
    TEXT_CANCEL = 24,
    TEXT_PREV = 27,
    WIZARD_TEXT_NEXT = 28,
    TEXT_EMAIL_EXPLAIN = 31429,
    TEXT_EMAIL_POLICY = 54,
    TEXT_EMAIL_AGE = 79267,
    TEXT_EMAIL = 55,
    TEXT_EMAIL_VERIFY = 56,
    TEXT_PASSWORD = 172,
    TEXT_PASSWORD_VERIFY = 57,
    TEXT_ERROR_EMAIL = 52,
    TEXT_ERROR_EMAIL_VERIFY = 129,
    TEXT_ERROR_PASSWORD = 297,
    TEXT_ERROR_PASSWORD_VERIFY = 53,
    TEXT_TITLE_START = 78,
    TEXT_TITLE_EMAIL = 76,
    TEXT_CREATE = 447,
    TEXT_START_HEADER = 160,
    TEXT_START_OPTION = 162,
    TEXT_CREATED = 298,
    CREATE_KIND = 0,   // the account creation's request kind
    BTN_STYLE_BACK = 0x22000,
    WIZARD_BTN_STYLE_FORWARD = 0x24000,
    WIZARD_BTN_STYLE_OPTION = 0x40000,
    WIZARD_TEXT_STYLE_SMALL = 8,
    ERROR_TEXT_STYLE = 0x2000,
    IMAGE_STYLE = 0x300,
    // Stands for "something other than NONE", which is all that BtnCreate's click tests. It must
    // differ from the states 0 and 1, and it is no target for Forward: the row of BtnNext carries
    // the start state alone.
    NEXT_SET = 7,   // the e-mail page is valid: a next state outside the range
    // Goes into the password error text as its number. Whether a password passes is decided by
    // GmPasswordIsValid, so a change here alters the message and not the check.
    PASSWORD_MIN_CHARS = 7,
    ERROR_RECORD_WORDS = 64,   // what the error box may read of a result record
    // The start page's children.
    START_CHILD_BORDER = 1,
    START_CHILD_BANNER = 4,
    START_CHILD_HEADER = 6,
    EMAIL_CHILD_BORDER = 11,
};

void SetTextStyle(FrameId text, uint32_t style) {
    CtlMsgSendValue(text, CTLTEXT_MSG_SET_FONT_FLAGS, style);
}

// ---- Start page ----

struct CActStartPage {
    static constexpr FFrameProc kBaseProc = CtlDefDlgProc;
    // Builds one working control, the option button, among decoration: the page procedure acts on
    // no notification from the header, the banner or the border.
    void Create(const FrameMsgHdr* hdr) {
        const FrameId self = hdr->frameId;
        const FrameId header =
            FrameCreate(self, 0, START_CHILD_HEADER, UiCtlTextProc,
                        const_cast<char16_t*>(TextEncode(TEXT_START_HEADER)), u"Header");
        SetTextStyle(header, WIZARD_TEXT_STYLE_SMALL);
        const FrameId banner = FrameCreate(self, 0, START_CHILD_BANNER, ActFrLoginBottomBarProc,
                                           nullptr, u"ImgBanner");
        FrameSetDepth(banner, 1);
        const FrameId border =
            FrameCreate(self, 0, START_CHILD_BORDER, FrameDefProc, nullptr, u"BorderCreate");
        // The border frame itself has just the default procedure; its look comes from the art
        // class pushed on it here.
        FramePushClass(border, UiCtlFrameArtProc, UI_FRAME_ART_BORDER_10);
        FrameMouseSetFlags(border, 0, 0xFFFFFFFF);
        FrameSetDepth(border, -1);
        // Shares the name "BtnCreate" with the wizard's sending button but is a child of this
        // page. Its click reaches ActWizardStartPageProc, which turns it into
        // ACT_START_NOTIFY_CHOSEN for the wizard; no request starts from it.
        FrameCreate(self, WIZARD_BTN_STYLE_OPTION, ACT_START_CHILD_OPTION, UiCtlBtnProc,
                    const_cast<char16_t*>(TextEncode(TEXT_START_OPTION)), u"BtnCreate");
        // Comes after the last FrameCreate: a child added below this line would not exist yet when
        // the form is applied.
        FrameApplyForm(self, u"ActCreate-CreateLogin");
    }
};

// ---- E-mail page ----

struct CActEmailField {
    // edit and label are child codes within the page: the labels take 3, 5, 7 and 9, the edits 4,
    // 6, 8 and 10, so each label directly precedes its edit.
    uint32_t edit;
    const char16_t* editName;
    uint32_t label;
    const char16_t* labelName;
    uint32_t labelText;
    uint32_t styles;
    // Counted without the terminator. Create passes one more to the edit: 65 for an address, 101
    // for a password.
    uint32_t chars;
};
// The order is shared. Index i also selects the state image 12 + i, the error text 17 + i, their
// names and the check valid[i] in Validate, so a field that moves here has to move in all of those
// places too.
const CActEmailField s_emailFields[] = {
    {ACT_EMAIL_CHILD_EMAIL, u"EmailEdit", 3, u"EmailText", TEXT_EMAIL, 0, ACT_EMAIL_CHARS},
    {ACT_EMAIL_CHILD_EMAIL_VERIFY, u"EmailVerifyEdit", 5, u"EmailVerifyText", TEXT_EMAIL_VERIFY, 0,
     ACT_EMAIL_CHARS},
    {ACT_EMAIL_CHILD_PASSWORD, u"PasswordEdit", 7, u"PasswordText", TEXT_PASSWORD,
     CTL_EDIT_STYLE_PASSWORD, ACT_PASSWORD_CHARS - 1},
    {ACT_EMAIL_CHILD_PASSWORD_VERIFY, u"PasswordVerifyEdit", 9, u"PasswordVerifyText",
     TEXT_PASSWORD_VERIFY, CTL_EDIT_STYLE_PASSWORD, ACT_PASSWORD_CHARS - 1},
};
const char16_t* const s_stateNames[] = {u"ErrorEmailImg", u"ErrorEmailVerifyImg",
                                        u"ErrorPasswordImg", u"ErrorPasswordVerifyImg"};
const char16_t* const s_errorNames[] = {u"ErrorEmail", u"ErrorEmailVerify", u"ErrorPassword",
                                        u"ErrorPasswordVerify"};

// The field state images of both account screens' pages: one list while any page class is in use.
HFrameImageList s_fieldStates = nullptr;
// Counts the ClassFirstUse calls not yet matched by ClassRelease; the image list is created on the
// step from 0 to 1 and released on the step back to 0.
uint32_t s_fieldStateUsers = 0;

struct CActEmailPage {
    static constexpr FFrameProc kBaseProc = CtlDefDlgProc;
    // The old count is tested, so a second user finds the list made and just adds itself. The
    // creation may leave s_fieldStates null, which Create and Validate both allow for.
    static void ClassFirstUse() {
        if (s_fieldStateUsers++ == 0) {
            const uint32_t imgDims[2] = {32, 32}, artDims[2] = {64, 64};
            s_fieldStates = FrameImgListCreate(17, 7, 18, imgDims, artDims,
                                               UiArtPath(ACT_ART_FIELD_STATES).path, 4);
        }
    }
    // Needs an earlier ClassFirstUse. One release too many would wrap the unsigned count to
    // 0xFFFFFFFF, and the next first use would then not see 0 and would create no list.
    static void ClassRelease() {
        if (--s_fieldStateUsers == 0 && s_fieldStates) {
            HandleRelease(s_fieldStates);
            s_fieldStates = nullptr;
        }
    }

    // Lays out the page in its invalid state: the images start as ACT_FIELD_IMAGE_INVALID and no
    // notification is sent, so the wizard first hears about validity when an edit reports a
    // change.
    void Create(const FrameMsgHdr* hdr) {
        const FrameId self = hdr->frameId;
        FrameCreate(self, 0, 0, UiCtlTextProc,
                    const_cast<char16_t*>(TextEncode(TEXT_EMAIL_EXPLAIN)), u"EmailExplain");
        SetTextStyle(
            FrameCreate(self, 0, 1, UiCtlTextProc,
                        const_cast<char16_t*>(TextEncode(TEXT_EMAIL_POLICY)), u"EmailPolicyText"),
            WIZARD_TEXT_STYLE_SMALL);
        SetTextStyle(
            FrameCreate(self, 0, 2, UiCtlTextProc,
                        const_cast<char16_t*>(TextEncode(TEXT_EMAIL_AGE)), u"EmailAgeText"),
            WIZARD_TEXT_STYLE_SMALL);
        for (const CActEmailField& field : s_emailFields) {
            FrameCreate(self, 0, field.label, UiCtlTextProc,
                        const_cast<char16_t*>(TextEncode(field.labelText)), field.labelName);
            const FrameId edit = FrameCreate(self, field.styles | CTL_STYLE_TAB_STOP, field.edit,
                                             UiCtlEditProc, nullptr, field.editName);
            CtlMsgSet74(edit, field.chars + 1);
        }
        const FrameId border =
            FrameCreate(self, 0, EMAIL_CHILD_BORDER, FrameDefProc, nullptr, u"Border");
        FramePushClass(border, UiCtlFrameArtProc, UI_FRAME_ART_BORDER_10);
        FrameMouseSetFlags(border, 0, 0xFFFFFFFF);
        FrameSetDepth(border, -1);
        for (uint32_t i = 0; i < 4; ++i) {
            // Lives on the stack for one pass of the loop, so the create call has to take what it
            // needs from it before returning. Without an image list the child is still created,
            // with a null parameter, and keeps its code.
            const CtlImageListImage image = {s_fieldStates, ACT_FIELD_IMAGE_INVALID};
            FrameCreate(self, IMAGE_STYLE, ACT_EMAIL_CHILD_STATE_FIRST + i, CtlImageListProc,
                        s_fieldStates ? const_cast<CtlImageListImage*>(&image) : nullptr,
                        s_stateNames[i]);
            m_valid[i] = false;
        }
        // In the order of s_emailFields. The password text takes the minimum length as its number
        // parameter, and the 0 ends the parameter list.
        const char16_t* errors[4] = {
            TextEncode(TEXT_ERROR_EMAIL), TextEncode(TEXT_ERROR_EMAIL_VERIFY),
            TextEncodeParams(TEXT_ERROR_PASSWORD, TEXT_PARAM_NUM_FIRST, PASSWORD_MIN_CHARS, 0),
            TextEncode(TEXT_ERROR_PASSWORD_VERIFY)};
        for (uint32_t i = 0; i < 4; ++i)
            FrameCreate(self, ERROR_TEXT_STYLE, ACT_EMAIL_CHILD_ERROR_FIRST + i, UiCtlTextProc,
                        const_cast<char16_t*>(errors[i]), s_errorNames[i]);
        FrameApplyForm(self, u"ActCrEmail");
    }

    // Answers the wizard's request for the typed data; false means the message is not for this
    // method and goes on to the base. The verify fields are left out because they equal the first
    // ones on a valid page. Validity is not tested here: the wizard asks from Send, which it
    // reaches with a next state set.
    bool CtlMsg(const FrameMsgHdr* hdr, void* payload, void* out, uint32_t* result) {
        (void)out;
        if (hdr->msgId != ACT_PAGE_MSG_GET_RECORD)
            return false;
        auto* record = static_cast<ActEmailRecord*>(payload);
        *record = {};
        Read(hdr->frameId, ACT_EMAIL_CHILD_EMAIL, record->email, ACT_EMAIL_CHARS);
        Read(hdr->frameId, ACT_EMAIL_CHILD_PASSWORD, record->password, ACT_PASSWORD_CHARS);
        *result = 1;
        return true;
    }

    // A change in one edit checks all four again, since the result of a verify field hangs on the
    // field it repeats: correcting the address can turn the untouched second address valid or
    // invalid.
    void OnNotify(FrameId self, const FrameNotify* notify) {
        const uint32_t code = notify->childCode;
        if (notify->notifyId == CTL_EDIT_NOTIFY_CHANGED &&
            (code == ACT_EMAIL_CHILD_EMAIL || code == ACT_EMAIL_CHILD_EMAIL_VERIFY ||
             code == ACT_EMAIL_CHILD_PASSWORD || code == ACT_EMAIL_CHILD_PASSWORD_VERIFY)) {
            Validate(self);
        } else if (notify->notifyId == 5 && code >= ACT_EMAIL_CHILD_ERROR_FIRST &&
                   code < ACT_EMAIL_CHILD_ERROR_FIRST + 4) {
            // Leads from an error text to the edit it speaks of: code 19 gives index 2, which is
            // the password edit with code 8. The range test above keeps the index within the four
            // table entries.
            FrameKeySetFocus(
                FrameGetChild(self, s_emailFields[code - ACT_EMAIL_CHILD_ERROR_FIRST].edit));
        }
    }

    // chars is the full size of the buffer, terminator included, as the callers here pass it.
    static void Read(FrameId self, uint32_t code, char16_t* buffer, uint32_t chars) {
        CtlEditGetText(FrameGetChild(self, code), buffer, chars);
    }

    // Recomputes the four checks from the edits' current text, shows them in the state images and
    // tells the parent the combined result. It keeps no text between calls.
    void Validate(FrameId self) {
        char16_t email[ACT_EMAIL_CHARS + 1] = {}, emailVerify[ACT_EMAIL_CHARS + 1] = {};
        char16_t password[ACT_PASSWORD_CHARS] = {}, passwordVerify[ACT_PASSWORD_CHARS] = {};
        Read(self, ACT_EMAIL_CHILD_EMAIL, email, ACT_EMAIL_CHARS + 1);
        Read(self, ACT_EMAIL_CHILD_EMAIL_VERIFY, emailVerify, ACT_EMAIL_CHARS + 1);
        Read(self, ACT_EMAIL_CHILD_PASSWORD, password, ACT_PASSWORD_CHARS);
        Read(self, ACT_EMAIL_CHILD_PASSWORD_VERIFY, passwordVerify, ACT_PASSWORD_CHARS);
        char16_t checked[ACT_EMAIL_CHARS + 1];
        // Zero means accepted. The text written to checked is not used; the record later sent
        // takes the address from the edit as typed.
        const bool emailValid = GmNameCheckEmail(checked, email, ACT_EMAIL_CHARS + 1, 0) == 0;
        const bool passwordValid = GmPasswordIsValid(password) != 0;
        // A verify field counts just when the field it repeats is valid, so two equal addresses
        // that fail the check leave both images invalid. The same holds for the passwords.
        const bool valid[4] = {emailValid, emailValid && StrCmp(email, emailVerify) == 0,
                               passwordValid,
                               passwordValid && StrCmp(password, passwordVerify) == 0};
        // Has to follow the comparisons above, which still read both buffers.
        memset(password, 0, sizeof password);
        memset(passwordVerify, 0, sizeof passwordVerify);
        bool all = true;
        for (uint32_t i = 0; i < 4; ++i) {
            m_valid[i] = valid[i];
            all = all && valid[i];
            // Without the image list the pictures stay as they are, but the flags and the
            // notification below still follow the checks, so the wizard works the same.
            if (s_fieldStates)
                CtlImageListSetImage(FrameGetChild(self, ACT_EMAIL_CHILD_STATE_FIRST + i),
                                     s_fieldStates,
                                     valid[i] ? ACT_FIELD_IMAGE_VALID : ACT_FIELD_IMAGE_INVALID);
        }
        // Sent on each check and not just when the result changes; the wizard takes a repeated
        // answer by setting the same next state again.
        FrameMsgNotify(self, all ? ACT_EMAIL_NOTIFY_VALID : ACT_EMAIL_NOTIFY_INVALID, 0, 0);
    }

    bool m_valid[4] = {};
};

// ---- The wizard ----

constexpr uint64_t START = ActStateBit(CREATE_STATE_START);
// One bit per state, so that a row can belong to several: START | EMAIL keeps the bottom bar and
// the title on both pages.
constexpr uint64_t EMAIL = ActStateBit(CREATE_STATE_EMAIL);
// Ties each child to the states that show it: BtnCancel and BtnNext go with the start page,
// BtnPrev and BtnCreate with the e-mail page. ACT_ROW_NEEDS_NEXT marks the two buttons that wait
// for a next state. The title row has text 0 because its text changes with the state and comes
// from s_states.
const ActPageRow s_wizardRows[] = {
    {ACT_WIZARD_CHILD_BOTTOM_BAR, u"BottomBar", ActFrLoginBottomBarProc, 0, 0, START | EMAIL, -1, 0,
     0},
    {ACT_WIZARD_CHILD_EMAIL, u"Email", ActWizardEmailPageProc, 0, 0, EMAIL, 0,
     ACT_ROW_FOCUS | ACT_ROW_BORDER | ACT_ROW_BANNER, ACT_BANNER_CONTENT},
    {ACT_WIZARD_CHILD_CANCEL, u"BtnCancel", UiCtlBtnProc, BTN_STYLE_BACK, TEXT_CANCEL, START, 1, 0,
     0},
    {ACT_WIZARD_CHILD_CREATE, u"BtnCreate", UiCtlBtnProc, WIZARD_BTN_STYLE_FORWARD, TEXT_CREATE,
     EMAIL, 1, ACT_ROW_NEEDS_NEXT, 0},
    {ACT_WIZARD_CHILD_START, u"Login", ActWizardStartPageProc, 0, 0, START, 0, ACT_ROW_BORDER, 0},
    {ACT_WIZARD_CHILD_NEXT, u"BtnNext", UiCtlBtnProc, WIZARD_BTN_STYLE_FORWARD, WIZARD_TEXT_NEXT,
     START, 1, ACT_ROW_NEEDS_NEXT, 0},
    {ACT_WIZARD_CHILD_PREV, u"BtnPrev", UiCtlBtnProc, BTN_STYLE_BACK, TEXT_PREV, EMAIL, 1, 0, 0},
    {ACT_WIZARD_CHILD_TITLE, u"TopBarText", UiCtlTextProc, 0, 0, START | EMAIL, 1, 0, 0},
};
// Indexed by the CREATE_STATE values, so the entries must keep that order. Both states use the
// same form and differ in the title.
const ActPageState s_states[ACT_CREATE_STATES] = {
    {TEXT_TITLE_START, u"ActCreate-Base"},
    {TEXT_TITLE_EMAIL, u"ActCreate-Base"},
};

// Holds the current, next and previous page in m_state and the running request in m_pending. The
// handlers change the state first and then call Refresh, which brings the children in line with
// it.
struct CActWizard {
    static void ClassQuery(FrameMsgClassQuery* query) { *query->styles |= FRAME_STYLE_FILL_PARENT; }
    void Create(const FrameMsgHdr* hdr) {
        m_frame = hdr->frameId;
        // Has to come before Refresh, which reads the state: two states, beginning at the start
        // page.
        m_state.ConstructAt(ACT_CREATE_STATES, CREATE_STATE_START);
        // The application event brings the request's result to OnResult; Destroy gives back both
        // registrations.
        FrameMsgRegister(m_frame, FRAME_MSG_APP_EVENT);
        FrameMsgRegister(m_frame, FRAME_MSG_FONT_SET);
        Refresh();
    }
    void Destroy() {
        FrameMsgUnregister(m_frame, FRAME_MSG_APP_EVENT);
        FrameMsgUnregister(m_frame, FRAME_MSG_FONT_SET);
    }

    void Refresh() {
        ActPageRefresh(m_frame, m_state, s_wizardRows, uint32_t(std::size(s_wizardRows)), s_states,
                       ACT_WIZARD_CHILD_TITLE);
    }
    void EnableRows(uint32_t enable) {
        // Takes in all rows, also those that the state would keep disabled, which is why enabling
        // needs the Refresh after it and disabling does not.
        ActPageEnableRows(m_frame, s_wizardRows, uint32_t(std::size(s_wizardRows)), enable);
        if (enable)
            Refresh();   // the rows that wait for a next state stay disabled
    }

    void OnNotify(const FrameNotify* notify) {
        const uint32_t id = notify->notifyId;
        switch (notify->childCode) {
            case ACT_WIZARD_CHILD_START:
                if (id == ACT_START_NOTIFY_CHOSEN && notify->p1 == 1) {
                    m_createMode = 1;
                    // Choosing the option does not turn the page. It gives BtnNext a target, and
                    // the click on that button makes the move.
                    m_state.SetNext(CREATE_STATE_EMAIL);
                    Refresh();
                }
                break;
            case ACT_WIZARD_CHILD_NEXT:
                // Forward needs a target, so a click that arrives while none is set is dropped
                // here.
                if (id == CTL_BTN_NOTIFY_CLICKED && m_state.GetNext() != UiInterfaceState::NONE) {
                    m_state.Forward();
                    Refresh();
                }
                break;
            case ACT_WIZARD_CHILD_PREV:
                if (id == CTL_BTN_NOTIFY_CLICKED && m_state.GetPrev() != UiInterfaceState::NONE) {
                    m_state.Back();
                    Refresh();
                }
                break;
            case ACT_WIZARD_CHILD_EMAIL:
                if (id == ACT_EMAIL_NOTIFY_VALID || id == ACT_EMAIL_NOTIFY_INVALID) {
                    // The page's validity is stored as the next state, so the rule that enables
                    // BtnNext on the start page also enables BtnCreate here.
                    m_state.SetNext(id == ACT_EMAIL_NOTIFY_VALID ? NEXT_SET
                                                                 : UiInterfaceState::NONE);
                    Refresh();
                }
                break;
            case ACT_WIZARD_CHILD_CREATE:
                // Keeps a click from sending while the e-mail page's last check has failed.
                if (id == CTL_BTN_NOTIFY_CLICKED && m_state.GetNext() != UiInterfaceState::NONE)
                    Send();
                break;
            // The box is the one shown after a successful creation. Dismissing it ends the wizard
            // just as cancelling does, with the logout in Close.
            case ACT_WIZARD_CHILD_CANCEL:
            case ACT_WIZARD_CHILD_BOX:
                if (id == CTL_BTN_NOTIFY_CLICKED)
                    Close();
                break;
            case ACT_WIZARD_CHILD_WAIT:
                // Asks for the cancellation and changes nothing else: the wait dialog and the
                // disabled rows stay until OnResult receives the reply, normally
                // GC_ERROR_CANCELLED.
                if (id == DLG_NET_CANCEL_NOTIFY_CANCEL)
                    s_wizardClient.cancelRequest(CREATE_KIND);
                break;
            case ACT_WIZARD_CHILD_ERROR:
                if (id == UI_ERRORBOX_NOTIFY_CLOSED)
                    EnableRows(1);
                break;
            default:
                break;
        }
    }

    // Starts the request from the page's current text. The rows go first, so that they are
    // disabled before the wait dialog appears, and they stay so until the reply or its error box
    // has been dealt with.
    void Send() {
        EnableRows(0);
        ActPageDestroyChild(m_frame, ACT_WIZARD_CHILD_WAIT);
        FrameCreate(m_frame, 0, ACT_WIZARD_CHILD_WAIT, DlgNetCancelProc, nullptr, nullptr);
        const FrameId emailFrame = FrameGetChild(m_frame, ACT_WIZARD_CHILD_EMAIL);
        ASSERT_TEXT(emailFrame, "emailFrame");
        ActEmailRecord record = {};
        FrameMsgSend(emailFrame, ACT_PAGE_MSG_GET_RECORD, &record, nullptr);
        // Set before the call: a client that replied from within createAccount would otherwise
        // have its result dropped by OnResult.
        m_pending = true;
        // Both pointers lead into the record on this stack, which is partly cleared on the next
        // line and gone on return, so the client can use them during the call alone.
        s_wizardClient.createAccount(record.email, record.password);
        memset(record.password, 0, sizeof record.password);
    }

    // Application events of other codes arrive here too, as can a creation reply that this wizard
    // did not ask for; both are ignored. For a reply it waits for, the wait dialog goes in all
    // three outcomes, but just a cancelled request enables the rows at once. The other two leave
    // them disabled under a box.
    void OnResult(const FrameMsgAppEvent* reply) {
        if (reply->code != GC_CODE_CREATE_ACCOUNT || !m_pending)
            return;
        // Cleared before the result is handled, so a second reply with the same code opens no
        // second box.
        m_pending = false;
        ActPageDestroyChild(m_frame, ACT_WIZARD_CHILD_WAIT);
        const uint32_t error = ActPageResultError(reply);
        if (error == 0) {
            UiMsgBoxCreate(m_frame, ACT_WIZARD_CHILD_BOX, TextEncode(TEXT_CREATED), 1, 0);
        } else if (error == GC_ERROR_CANCELLED) {
            // The next state was not touched by the request, so the Refresh inside finds the page
            // still valid and BtnCreate can be pressed again.
            EnableRows(1);
        } else {
            // The error box reads more of a kind 13 record than the error word (an address
            // further in): it gets a zero-filled record of that size.
            uint32_t record[ERROR_RECORD_WORDS] = {error};
            UiErrorBoxCreateForResult(m_frame, ACT_WIZARD_CHILD_ERROR, GC_CODE_CREATE_ACCOUNT,
                                      record);
        }
    }

    // The flag lets the first call through and stops later ones, so a second click while the frame
    // is still there neither closes again nor logs out twice. It is not reset.
    void Close() {
        if (m_closing)
            return;
        m_closing = true;
        ActPageClose(m_frame);
        s_wizardClient.logout();
    }

    FrameId m_frame = 0;
    UiInterfaceState m_state;
    uint32_t m_createMode = 0;
    bool m_pending = false;
    bool m_closing = false;
};

}   // namespace

// Create and the other class messages are answered by CtlClassProc, whose empty result means that
// the message is still open. Notifications go on to the base after being handled.
uint32_t ActWizardStartPageProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (const auto answer = CtlClassProc<CActStartPage>(hdr, payload, out))
        return *answer;
    if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY) {
        const auto* notify = static_cast<const FrameNotify*>(payload);
        // Two numbers meet at 8: the wizard sees the page's own child code,
        // ACT_WIZARD_CHILD_START, and the notification id ACT_START_NOTIFY_CHOSEN. They are
        // compared separately in its OnNotify.
        if (notify->childCode == ACT_START_CHILD_OPTION &&
            notify->notifyId == CTL_BTN_NOTIFY_CLICKED)
            FrameMsgNotify(hdr->frameId, ACT_START_NOTIFY_CHOSEN, 1, 0);
    }
    return FrameMsgCallBase(hdr, payload, out);
}

uint32_t ActWizardEmailPageProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (const auto answer = CtlClassProc<CActEmailPage>(hdr, payload, out))
        return *answer;
    uint32_t result = 0;
    // A record request that was answered returns its 1 here and does not reach the base, unlike
    // the child notifications below.
    if (hdr->msgId == ACT_PAGE_MSG_GET_RECORD &&
        CtlInstanceState<CActEmailPage>(hdr)->CtlMsg(hdr, payload, out, &result))
        return result;
    if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY)
        CtlInstanceState<CActEmailPage>(hdr)->OnNotify(hdr->frameId,
                                                       static_cast<const FrameNotify*>(payload));
    return FrameMsgCallBase(hdr, payload, out);
}

// Routes the three inputs that drive the wizard after its creation: child notifications, font
// changes and request results. Each goes on to the base class afterwards.
uint32_t UiAccountCreateProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (const auto answer = CtlClassProc<CActWizard>(hdr, payload, out))
        return *answer;
    switch (hdr->msgId) {
        case FRAME_MSG_CHILD_NOTIFY:
            CtlInstanceState<CActWizard>(hdr)->OnNotify(static_cast<const FrameNotify*>(payload));
            break;
        case FRAME_MSG_FONT_SET:
            CtlInstanceState<CActWizard>(hdr)->Refresh();
            break;
        case FRAME_MSG_APP_EVENT:
            CtlInstanceState<CActWizard>(hdr)->OnResult(
                static_cast<const FrameMsgAppEvent*>(payload));
            break;
        default:
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}
