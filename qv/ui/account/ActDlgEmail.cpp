// The dialogs for an account whose validation mail could not be delivered: the choice of what to
// do about it, and the change of the address.
//
// Each dialog holds at most one request: it disables itself when it sends, shows the network-wait
// dialog and listens for results; the result (or its error box closing) enables it again. The
// owner destroys a dialog on the notification that ends it.
#include <cstring>
#include <string>

#include "base/rtl/Assert.h"
#include "base/rtl/Str.h"
#include "engine/controls/Ctl.h"
#include "engine/controls/CtlBtn.h"
#include "engine/controls/CtlEdit.h"
#include "engine/controls/CtlLayout.h"
#include "engine/controls/CtlText.h"
#include "engine/controls/CtlTextMl.h"
#include "engine/frame/FrameForm.h"
#include "engine/text/Text.h"
#include "net/services/GmName.h"
#include "qv/net/cli/GcApi.h"
#include "qv/net/cli/GcTrans.h"
#include "qv/net/cli/GcTransResult.h"
#include "qv/ui/account/ActDlg.h"
#include "qv/ui/account/ActDlgInt.h"
#include "qv/ui/account/ActPageInt.h"
#include "qv/ui/controls/DlgWait.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/controls/UiCtlInstance.h"
#include "qv/ui/dialog/UiError.h"

namespace {

// Two dialog classes share one pattern of request and reply. The first offers its choices as
// links, sends the validation request itself and passes the other choices to the owner as
// notifications; the second checks a new address locally before it sends the change. Sending
// disables the frame, creates the wait child and registers for app events, and OnServerReply
// undoes the last two before it notifies, enables or opens an error box. Neither class declares
// fields: the state lies in which children exist and whether the frame is enabled. Requests go
// through the table of ActDlgGetClient, so a replaced table answers for both dialogs.
enum : uint32_t {
    EMAIL_TEXT_CANCEL = 24,
    ACT_TEXT_SUBMIT = 33,
    EMAIL_TEXT_PASSWORD = 172,
    ACT_TEXT_EMAIL_TITLE = 310,
    ACT_TEXT_EMAIL_NEW = 312,
    ACT_TEXT_EMAIL_AGAIN = 313,
    ACT_TEXT_VALIDATION_ADDRESS = 334,
    ACT_TEXT_VALIDATION_CHANGE = 335,
    ACT_TEXT_VALIDATION_RESEND = 336,
    ACT_TEXT_VALIDATION_CONTINUE = 337,
    ACT_REQUEST_CHANGE_EMAIL = 2,
    ACT_REQUEST_VALIDATION_MAIL = 3,
    ACT_LABEL_COLOR = 0xFFFFEAB8,
    ACT_MARKUP_TEXT_COLOR = 0xFFF0F0F0,
    ACT_MARKUP_LINK_COLOR = 0xFFFFEAB8,
    ACT_MARKUP_HOVER_COLOR = 0xFFFFF5DF,
    ACT_BOX_NOTIFY_CLOSED = 6,
    ACT_BOX_NOTIFY_AGAIN = 7,
    ACT_WAIT_NOTIFY_CANCEL = 7,
};

// Validation problem

class CActDlgValidationError : public UiCtlLayoutInstance {
public:
    // The parameter must carry a login record and one of the two failure states of the validation
    // mail. Both states build the same children; the status is only checked, not kept.
    void OnCreate(void* createParam) override {
        const auto* login = static_cast<const ActDlgLoginNotify*>(createParam);
        ASSERT_TEXT(login && login->login, "login");
        ASSERT_TEXT(login->emailStatus == NET_MAIL_VALIDATION_REJECTED ||
                        login->emailStatus == NET_MAIL_VALIDATION_RETURNED,
                    "login.emailStatus == NET_MAIL_VALIDATION_REJECTED || login.emailStatus == "
                    "NET_MAIL_VALIDATION_RETURNED");
        const FrameId self = ThisFrame();
        // The record is the server's: its address is used only up to its own size.
        char16_t address[GC_EMAIL_CHARS + 1] = {};
        StrCopy(address, login->login->accountName, GC_EMAIL_CHARS + 1);
        FrameCreate(self, CTLTEXT_STYLE_VCENTER | 0x300, ACT_VALIDATION_CHILD_ADDRESS,
                    UiCtlTextProc,
                    const_cast<char16_t*>(TextEncodeParams(ACT_TEXT_VALIDATION_ADDRESS,
                                                           TEXT_PARAM_STR_FIRST, address, 0)),
                    nullptr);
        // The order must follow the child codes from ACT_VALIDATION_CHILD_CHANGE on, because the
        // loop adds the index to that code. With i = 2 the child gets code 3, the continue link,
        // and text 337.
        const uint32_t markups[] = {ACT_TEXT_VALIDATION_CHANGE, ACT_TEXT_VALIDATION_RESEND,
                                    ACT_TEXT_VALIDATION_CONTINUE};
        for (uint32_t i = 0; i < 3; ++i) {
            const FrameId markup =
                FrameCreate(self, 0x300, ACT_VALIDATION_CHILD_CHANGE + i, CtlTextMlProc,
                            const_cast<char16_t*>(TextEncode(markups[i])), nullptr);
            // The messages take the address of a colour, and an enumerator has none, hence the
            // locals.
            const uint32_t text = ACT_MARKUP_TEXT_COLOR, link = ACT_MARKUP_LINK_COLOR,
                           hover = ACT_MARKUP_HOVER_COLOR;
            FrameMsgSend(markup, CTLTEXTML_MSG_SET_TEXT_COLOR, const_cast<uint32_t*>(&text),
                         nullptr);
            FrameMsgSend(markup, CTLTEXTML_MSG_SET_LINK_COLOR, const_cast<uint32_t*>(&link),
                         nullptr);
            FrameMsgSend(markup, CTLTEXTML_MSG_SET_LINK_HOVER_COLOR, const_cast<uint32_t*>(&hover),
                         nullptr);
        }
        // The button shows the cancel text, but its click is notified to the owner as a logout.
        FrameCreate(self, 0x222300, ACT_VALIDATION_CHILD_LOGOUT, UiCtlBtnProc,
                    const_cast<char16_t*>(TextEncode(EMAIL_TEXT_CANCEL)), nullptr);

        m_layout.SetFrame(self);
        const Vector2 none = {0, 0};
        m_layout.PushColumn(0, &none, Ui::CLayout::DIMS_MAX);
        // Relies on the address and the three links having consecutive codes, 0 to 3; a new code
        // between them would join the column too. The space after the last link also sets the
        // button apart.
        for (uint32_t code = ACT_VALIDATION_CHILD_ADDRESS; code <= ACT_VALIDATION_CHILD_CONTINUE;
             ++code) {
            m_layout.AddFrame(code, 3, 0, 1);
            m_layout.AddSpace(8, 0, 0);
        }
        m_layout.AddFrame(ACT_VALIDATION_CHILD_LOGOUT, 2, 0, 1);
        m_layout.End();
    }
    // Stops the listening if the owner destroys the dialog while a request is out. The request
    // itself is not cancelled here.
    void OnDestroy() override { FrameMsgUnregister(ThisFrame(), FRAME_MSG_APP_EVENT); }

    void OnChildNotify(const FrameNotify* notify) override {
        const FrameId self = ThisFrame();
        switch (notify->childCode) {
            // This link accepts notification 6 as well as the anchor click; the two links below
            // react to the anchor click alone.
            case ACT_VALIDATION_CHILD_CHANGE:
                // The markup text reports a click on its link as 7.
                if (notify->notifyId == 6 || notify->notifyId == CTLTEXTML_NOTIFY_ANCHOR_CLICK)
                    FrameMsgNotify(self, ACT_VALIDATION_NOTIFY_CHANGE, 0, 0);
                break;
            case ACT_VALIDATION_CHILD_RESEND:
                if (notify->notifyId == CTLTEXTML_NOTIFY_ANCHOR_CLICK)
                    SendAgain();
                break;
            case ACT_VALIDATION_CHILD_CONTINUE:
                if (notify->notifyId == CTLTEXTML_NOTIFY_ANCHOR_CLICK)
                    FrameMsgNotify(self, ACT_VALIDATION_NOTIFY_CONTINUE, 0, 0);
                break;
            case ACT_VALIDATION_CHILD_LOGOUT:
                if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED)
                    FrameMsgNotify(self, ACT_VALIDATION_NOTIFY_LOGOUT, 0, 0);
                break;
            case ACT_VALIDATION_CHILD_ERROR:
                // Trying again goes straight into the next request, with the dialog still disabled
                // from the previous one.
                if (notify->notifyId == ACT_BOX_NOTIFY_AGAIN)
                    SendAgain();
                else if (notify->notifyId == ACT_BOX_NOTIFY_CLOSED)
                    FrameEnable(self, 1);
                break;
            case ACT_VALIDATION_CHILD_WAIT:
                // Only asks for the cancellation and blocks a second one. The wait child is
                // removed and the dialog enabled when the reply with GC_ERROR_CANCELLED reaches
                // OnServerReply.
                if (notify->notifyId == ACT_WAIT_NOTIFY_CANCEL) {
                    FrameEnable(notify->childId, 0);
                    ActDlgGetClient().cancelRequest(ACT_REQUEST_VALIDATION_MAIL);
                }
                break;
            default:
                break;
        }
    }

    // Replies of other kinds return before anything is undone, so the dialog goes on waiting for
    // its own.
    void OnServerReply(const FrameMsgAppEvent* reply) override {
        if (reply->code != GC_CODE_EMAIL_VALIDATION)
            return;
        const FrameId self = ThisFrame();
        FrameMsgUnregister(self, FRAME_MSG_APP_EVENT);
        ActPageDestroyChild(self, ACT_VALIDATION_CHILD_WAIT);
        const uint32_t error = ActPageResultError(reply);
        if (error == 0) {
            // The dialog is not enabled on success, so no second mail can be requested from it
            // before the owner acts on the notification.
            FrameMsgNotify(self, ACT_VALIDATION_NOTIFY_SENT, 0, 0);
        } else if (error == GC_ERROR_CANCELLED) {
            FrameEnable(self, 1);
        } else {
            // The box gets a record made of the error word alone. The dialog stays disabled behind
            // it until the box reports that it was closed or that the player wants another try.
            const uint32_t record[1] = {error};
            UiErrorBoxCreateForResult(self, ACT_VALIDATION_CHILD_ERROR, GC_CODE_EMAIL_VALIDATION,
                                      record);
        }
    }

private:
    // Called from the link, with the dialog enabled, and from the error box, with it already
    // disabled; disabling again covers both. The registration comes before the request so that the
    // reply finds a listener.
    void SendAgain() {
        const FrameId self = ThisFrame();
        FrameEnable(self, 0);
        FrameCreate(self, 0, ACT_VALIDATION_CHILD_WAIT, DlgNetCancelProc, nullptr, nullptr);
        FrameMsgRegister(self, FRAME_MSG_APP_EVENT);
        ActDlgGetClient().requestEmailValidation();
    }
};

// Change of address

struct CActEmailChild {
    // Frame name given to the label when it is created.
    const char16_t* name;
    uint32_t code;
};
const CActEmailChild s_emailLabels[] = {
    {u"TxtEmail1", ACT_CHANGE_EMAIL_CHILD_LABEL1},
    {u"TxtEmail2", ACT_CHANGE_EMAIL_CHILD_LABEL2},
    {u"TxtPass", ACT_CHANGE_EMAIL_CHILD_LABEL_PASSWORD},
};
// Runs parallel to s_emailLabels: index 1 joins "TxtEmail2" with text 313. The creating loop is
// bounded by the size of s_emailLabels, so a label added there needs its text here or the loop
// reads past the end.
const uint32_t s_emailLabelTexts[] = {ACT_TEXT_EMAIL_NEW, ACT_TEXT_EMAIL_AGAIN,
                                      EMAIL_TEXT_PASSWORD};

// Collects the new address twice and the account's password. UpdateSubmit ties the submit button
// to the three edits, Submit is the one place that sends, and one box code serves both local
// refusals and server errors, so both close through the same branch.
class CActDlgChangeEmail : public UiCtlInstance {
public:
    // Takes no create parameter: the present address, shown in the title, comes from the client
    // table.
    void OnCreate(void*) override {
        const FrameId self = ThisFrame();
        char16_t current[ACT_CHANGE_EMAIL_CHARS + 1] = {};
        ActDlgGetClient().getAccountEmail(current, ACT_CHANGE_EMAIL_CHARS + 1);
        FrameCreate(self, CTLTEXT_STYLE_VCENTER, ACT_CHANGE_EMAIL_CHILD_TITLE, UiCtlTextProc,
                    const_cast<char16_t*>(
                        TextEncodeParams(ACT_TEXT_EMAIL_TITLE, TEXT_PARAM_STR_FIRST, current, 0)),
                    u"TxtTitle");
        for (uint32_t i = 0; i < std::size(s_emailLabels); ++i) {
            const FrameId label = FrameCreate(
                self, 0, s_emailLabels[i].code, UiCtlTextProc,
                const_cast<char16_t*>(TextEncode(s_emailLabelTexts[i])), s_emailLabels[i].name);
            const uint32_t color = ACT_LABEL_COLOR;
            FrameMsgSend(label, CTLTEXT_MSG_SET_COLOR, const_cast<uint32_t*>(&color), nullptr);
        }
        CreateEdit(ACT_CHANGE_EMAIL_CHILD_EDIT1, 0, ACT_CHANGE_EMAIL_CHARS, u"EditEmail1");
        CreateEdit(ACT_CHANGE_EMAIL_CHILD_EDIT2, 0, ACT_CHANGE_EMAIL_CHARS, u"EditEmail2");
        CreateEdit(ACT_CHANGE_EMAIL_CHILD_PASSWORD, CTL_EDIT_STYLE_PASSWORD,
                   ACT_CHANGE_EMAIL_PASSWORD_CHARS, u"EditPass");
        FrameCreate(self, 0x224002, ACT_CHANGE_EMAIL_CHILD_SUBMIT, UiCtlBtnProc,
                    const_cast<char16_t*>(TextEncode(ACT_TEXT_SUBMIT)), u"BtnSubmit");
        FrameCreate(self, 0x222000, ACT_CHANGE_EMAIL_CHILD_CANCEL, UiCtlBtnProc,
                    const_cast<char16_t*>(TextEncode(EMAIL_TEXT_CANCEL)), u"BtnCancel");
        FrameApplyForm(self, u"ActCtlChangeEmail");
    }
    void OnDestroy() override { FrameMsgUnregister(ThisFrame(), FRAME_MSG_APP_EVENT); }

    void OnChildNotify(const FrameNotify* notify) override {
        const FrameId self = ThisFrame();
        switch (notify->childCode) {
            case ACT_CHANGE_EMAIL_CHILD_EDIT1:
            case ACT_CHANGE_EMAIL_CHILD_EDIT2:
            case ACT_CHANGE_EMAIL_CHILD_PASSWORD:
                // Any edit may have become empty or filled, so all three are tested again rather
                // than only the one that changed.
                if (notify->notifyId == CTL_EDIT_NOTIFY_CHANGED)
                    UpdateSubmit();
                break;
            case ACT_CHANGE_EMAIL_CHILD_SUBMIT:
                if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED)
                    Submit();
                break;
            case ACT_CHANGE_EMAIL_CHILD_CANCEL:
                if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED)
                    FrameMsgNotify(self, ACT_CHANGE_EMAIL_NOTIFY_CANCEL, 0, 0);
                break;
            case ACT_CHANGE_EMAIL_CHILD_WAIT:
                if (notify->notifyId == ACT_WAIT_NOTIFY_CANCEL) {
                    FrameEnable(notify->childId, 0);
                    ActDlgGetClient().cancelRequest(ACT_REQUEST_CHANGE_EMAIL);
                }
                break;
            case ACT_CHANGE_EMAIL_CHILD_BOX:
                // Repeats the whole of Submit, so the fields are read and checked anew. The
                // password is left in place on this path.
                if (notify->notifyId == ACT_BOX_NOTIFY_AGAIN) {
                    Submit();
                } else if (notify->notifyId == ACT_BOX_NOTIFY_CLOSED) {
                    // Closing the box empties the password, after a local refusal as well as after
                    // a server error, so it has to be typed again while both addresses stay.
                    const FrameId password = Child(ACT_CHANGE_EMAIL_CHILD_PASSWORD);
                    CtlEditSetText(password, u"");
                    // Called directly so that the button's state does not depend on the edit
                    // reporting a text set by code. With the password empty the button ends up
                    // disabled.
                    UpdateSubmit();
                    ActPageDestroyChild(self, ACT_CHANGE_EMAIL_CHILD_BOX);
                    FrameEnable(self, 1);
                    // Comes after the dialog is enabled, so the focus goes to a field that can
                    // take input.
                    FrameKeySetFocus(password);
                }
                break;
            default:
                break;
        }
    }

    void OnServerReply(const FrameMsgAppEvent* reply) override {
        if (reply->code != GC_CODE_CHANGE_EMAIL)
            return;
        const FrameId self = ThisFrame();
        ActPageDestroyChild(self, ACT_CHANGE_EMAIL_CHILD_WAIT);
        FrameMsgUnregister(self, FRAME_MSG_APP_EVENT);
        // The owner reads the whole record: a short one is completed with zeros.
        GcEmailResult result = {};
        // Bounded by both sizes: a longer record loses its tail, and a shorter one cannot make the
        // copy read past the reply.
        if (reply->data)
            memcpy(&result, reply->data, std::min<size_t>(reply->bytes, sizeof result));
        // Ends both addresses even when the reply fills them to the last character, so that
        // readers of the record find a terminator.
        result.email[GC_EMAIL_CHARS - 1] = 0;
        result.newEmail[GC_EMAIL_CHARS - 1] = 0;
        if (result.error == 0) {
            // The record is a local of this method, so the pointer holds only during the
            // notification; an owner that needs the addresses later must copy them.
            FrameMsgNotify(self, ACT_CHANGE_EMAIL_NOTIFY_CHANGED,
                           reinterpret_cast<uintptr_t>(&result), 0);
        } else if (result.error == GC_ERROR_CANCELLED) {
            FrameEnable(self, 1);
        } else {
            // Here the box receives the whole record, and the dialog stays disabled until the box
            // is closed.
            UiErrorBoxCreateForResult(self, ACT_CHANGE_EMAIL_CHILD_BOX, GC_CODE_CHANGE_EMAIL,
                                      &result);
        }
    }

private:
    FrameId Child(uint32_t code) const { return FrameGetChild(ThisFrame(), code); }

    // Adds the tab stop that all three edits share to the styles given.
    void CreateEdit(uint32_t code, uint32_t styles, uint32_t chars, const char16_t* name) {
        const FrameId edit = FrameCreate(ThisFrame(), styles | CTL_STYLE_TAB_STOP, code,
                                         UiCtlEditProc, nullptr, name);
        // Passes one more than the character count: 65 for an address and 102 for the password.
        // Submit reads into buffers of the same sizes, so a changed limit must be changed in both
        // places, which the shared constants ensure.
        CtlMsgSet74(edit, chars + 1);
    }

    bool Filled(uint32_t code) const { return CtlMsgQuery72(Child(code)) != 0; }
    // Enables the button only while all three edits report content. It looks at neither the form
    // of the address nor whether the two agree; Submit does that.
    void UpdateSubmit() {
        FrameEnable(Child(ACT_CHANGE_EMAIL_CHILD_SUBMIT),
                    Filled(ACT_CHANGE_EMAIL_CHILD_EDIT1) && Filled(ACT_CHANGE_EMAIL_CHILD_EDIT2) &&
                        Filled(ACT_CHANGE_EMAIL_CHILD_PASSWORD));
    }

    // Uses the same child code as the server's error box, so closing it clears the password and
    // returns the focus to that field.
    void Refuse(const char16_t* coded) {
        UiMsgBoxCreate(ThisFrame(), ACT_CHANGE_EMAIL_CHILD_BOX, coded, 1, 0);
    }

    // Checks in a fixed order: form of the address, difference from the present one, agreement of
    // the two entries. The first failure shows its text and returns before anything is disabled or
    // sent. The second entry needs no check of its form, since it must equal the first.
    void Submit() {
        const FrameId self = ThisFrame();
        char16_t address[ACT_CHANGE_EMAIL_CHARS + 1] = {};
        CtlEditGetText(Child(ACT_CHANGE_EMAIL_CHILD_EDIT1), address, ACT_CHANGE_EMAIL_CHARS + 1);
        // Needed as the output of the check, of which only the return value is used, zero meaning
        // accepted. The address is compared and sent as it was typed.
        char16_t checked[ACT_CHANGE_EMAIL_CHARS + 1];
        if (GmNameCheckEmail(checked, address, ACT_CHANGE_EMAIL_CHARS + 1, 0) != 0) {
            Refuse(TextEncodeParams(ACT_CHANGE_EMAIL_TEXT_MALFORMED, TEXT_PARAM_STR_FIRST, address,
                                    0));
            return;
        }
        char16_t current[ACT_CHANGE_EMAIL_CHARS + 1] = {};
        // Asked for again instead of being kept from OnCreate, so the comparison uses the address
        // the client holds now.
        ActDlgGetClient().getAccountEmail(current, ACT_CHANGE_EMAIL_CHARS + 1);
        if (StrCmp(address, current) == 0) {
            Refuse(TextEncode(ACT_CHANGE_EMAIL_TEXT_UNCHANGED));
            return;
        }
        char16_t again[ACT_CHANGE_EMAIL_CHARS + 1] = {};
        CtlEditGetText(Child(ACT_CHANGE_EMAIL_CHILD_EDIT2), again, ACT_CHANGE_EMAIL_CHARS + 1);
        if (StrCmp(address, again) != 0) {
            Refuse(TextEncode(ACT_CHANGE_EMAIL_TEXT_MISMATCH));
            return;
        }
        // Read only once the addresses have passed, so a refused attempt never fetches the
        // password from its edit.
        char16_t password[ACT_CHANGE_EMAIL_PASSWORD_CHARS + 1] = {};
        CtlEditGetText(Child(ACT_CHANGE_EMAIL_CHILD_PASSWORD), password,
                       ACT_CHANGE_EMAIL_PASSWORD_CHARS + 1);
        // From here on the dialog waits: it is disabled and listening before the request leaves,
        // and OnServerReply takes over from there.
        FrameEnable(self, 0);
        FrameCreate(self, 0, ACT_CHANGE_EMAIL_CHILD_WAIT, DlgNetCancelProc, nullptr, nullptr);
        FrameMsgRegister(self, FRAME_MSG_APP_EVENT);
        ActDlgGetClient().changeEmail(address, password);
    }
};

}   // namespace

// Binds the frame procedure to its class; the template passes the messages on to
// CActDlgValidationError, whose overrides hold the behaviour.
uint32_t ActDlgValidationErrorProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return ActDlgClassProc<CActDlgValidationError>(hdr, payload, out);
}

uint32_t ActDlgChangeEmailProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return ActDlgClassProc<CActDlgChangeEmail>(hdr, payload, out);
}
