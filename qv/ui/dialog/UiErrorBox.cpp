// The box frames: a message box with help links, a confirm box and the re-authentication box.
// Each is a plain frame under the caller's frame holding the dialog as child 0; it turns the
// dialog's answer into UI_ERRORBOX_NOTIFY_CLOSED or UI_ERRORBOX_NOTIFY_AGAIN to the caller and
// then destroys itself, unless the caller destroyed it while handling the notification.
#include "qv/ui/dialog/UiError.h"

#include <iterator>

#include "base/rtl/Assert.h"
#include "base/rtl/Str.h"
#include "engine/controls/Ctl.h"
#include "engine/dialog/DlgMsg.h"
#include "engine/text/Text.h"
#include "qv/ui/Ui.h"
#include "qv/ui/controls/UiCtl.h"

namespace {

constexpr uint32_t BOX_STYLES = FRAME_STYLE_POPUP | FRAME_STYLE_FILL_PARENT;   // 0xa0
constexpr uint32_t REAUTH_BOX_STYLES = FRAME_STYLE_FILL_PARENT;                // 0x80
constexpr uint32_t INNER_CHILD = 0;
// The inner message dialogs: the OK slot kept open (the box closes it), with or without the icon,
// wide without the help links.
constexpr uint32_t INNER_MSG_STYLES =
    DLG_MSG_STYLE_BTN_5 | DLG_MSG_STYLE_ICON_0 | DLG_MSG_STYLE_KEEP_OPEN;
constexpr uint32_t INNER_CONFIRM_STYLES =
    DLG_MSG_STYLE_BTN_2 | DLG_MSG_STYLE_BTN_5 | DLG_MSG_STYLE_ICON_1;
constexpr uint32_t INNER_REAUTH_STYLES = FRAME_STYLE_MODAL | FRAME_STYLE_POPUP;   // 0x30

enum : uint32_t {
    TEXT_OK = 23,
    TEXT_CANCEL = 24,
    TEXT_WITH_CODE = 1240,
    TEXT_CODE_25 = 1273,
    TEXT_CODE_29 = 1274,
    TEXT_CODE_31 = 1275,
};
static_assert(INNER_MSG_STYLES == 0x188000 && INNER_CONFIRM_STYLES == 0x49000);

// The help page of each link value of the message text (1..9).
constexpr uint32_t s_helpUrls[] = {17, 8, 37, 13, 14, 16, 18, 11, 12};

// Set once at start-up by the account screens; until then the stand-in's.
FFrameProc s_reauthDialogProc = nullptr;

// Tells the caller and goes, unless the caller already destroyed the box.
void BoxFinish(FrameId box, uint32_t notifyId) {
    FrameMsgNotify(box, notifyId, 0, 0);
    if (FrameIsValid(box) && !FrameIsDestroying(box))
        FrameDestroy(box);
}

// The dialog inside answered: `again` tells the caller it may try again, `closed` that it gives
// up; any other notification is not an answer. True when the box finished.
bool BoxAnswered(FrameId box, const void* payload, uint32_t again, uint32_t closed) {
    const auto* notify = static_cast<const FrameNotify*>(payload);
    if (notify->childCode != INNER_CHILD ||
        (notify->notifyId != again && notify->notifyId != closed))
        return false;
    BoxFinish(box,
              notify->notifyId == again ? UI_ERRORBOX_NOTIFY_AGAIN : UI_ERRORBOX_NOTIFY_CLOSED);
    return true;
}

// The box became the front popup: the dialog inside takes the front (the box hears that it lost
// it, which needs nothing).
void BoxActivated(FrameId box, const void* payload) {
    if (FrameMsgValue(payload) == 0)
        return;
    if (const FrameId inner = FrameGetChild(box, INNER_CHILD))
        FrameActivate(inner);
}

const char16_t* CreateText(void* payload) {
    return static_cast<const char16_t*>(*static_cast<void**>(payload));
}

FrameId CreateInnerMsg(FrameId box, uint32_t styles, const char16_t* text) {
    const FrameId inner = FrameCreate(box, styles, INNER_CHILD, UiCtlDlgMsgProc,
                                      const_cast<char16_t*>(text), nullptr);
    FramePushClass(inner, UiCtlDlgProc, 0);
    FrameMsgSend(inner, DLG_MSG_MSG_SET_BTN_5, const_cast<char16_t*>(TextEncode(TEXT_OK)), nullptr);
    return inner;
}

// The text followed by the code for support ("007"); string 1240 puts them together.
const char16_t* TextWithCode(const char16_t* text, uint32_t code) {
    char16_t number[16];
    StrPrintf(number, std::size(number), u"%03u", code);
    return TextEncodeParams(TEXT_WITH_CODE, TEXT_PARAM_CODED_FIRST, text, TEXT_PARAM_STR_FIRST + 1,
                            number, 0);
}

FrameId CreateBox(FrameId parent, uint32_t styles, uint32_t childCode, FFrameProc proc,
                  const char16_t* text) {
    return FrameCreate(parent, styles, childCode, proc, const_cast<char16_t*>(text), nullptr);
}

}   // namespace

uint32_t UiMsgBoxProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    const FrameId box = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE: {
            uint32_t styles = hdr->styles & UI_MSGBOX_STYLE_ONE_BUTTON
                                  ? INNER_MSG_STYLES & ~DLG_MSG_STYLE_ICON_0
                                  : INNER_MSG_STYLES;
            if (hdr->styles & UI_MSGBOX_STYLE_NO_HELP)
                styles |= DLG_MSG_STYLE_WIDE;
            CreateInnerMsg(box, styles, CreateText(payload));
            break;
        }
        case FRAME_MSG_POPUP_ACTIVATE:
            BoxActivated(box, payload);
            break;
        case FRAME_MSG_CHILD_NOTIFY: {
            const auto* notify = static_cast<const FrameNotify*>(payload);
            if (notify->childCode != INNER_CHILD)
                break;
            if (notify->notifyId == DLG_MSG_NOTIFY_BTN_5) {
                BoxFinish(box, UI_ERRORBOX_NOTIFY_CLOSED);
                return 0;
            }
            if (notify->notifyId == DLG_MSG_NOTIFY_LINK && notify->p1 >= 1 &&
                notify->p1 <= std::size(s_helpUrls))
                UiOpenUrl(s_helpUrls[notify->p1 - 1]);
            break;
        }
        default:
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}

uint32_t UiErrorConfirmProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    const FrameId box = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE: {
            const FrameId inner = CreateInnerMsg(box, INNER_CONFIRM_STYLES, CreateText(payload));
            FrameMsgSend(inner, DLG_MSG_MSG_SET_BTN_2,
                         const_cast<char16_t*>(TextEncode(TEXT_CANCEL)), nullptr);
            break;
        }
        case FRAME_MSG_POPUP_ACTIVATE:
            BoxActivated(box, payload);
            break;
        case FRAME_MSG_CHILD_NOTIFY:
            if (BoxAnswered(box, payload, DLG_MSG_NOTIFY_BTN_5, DLG_MSG_NOTIFY_BTN_2))
                return 0;
            break;
        default:
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}

uint32_t UiErrorReauthProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    const FrameId box = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE: {
            const FFrameProc dialogProc = s_reauthDialogProc ? s_reauthDialogProc : CtlDefDlgProc;
            const FrameId inner = FrameCreate(box, INNER_REAUTH_STYLES, INNER_CHILD, dialogProc,
                                              nullptr, u"ActDlgAuth");
            FramePushClass(inner, UiCtlDlgProc, 0);
            break;
        }
        case FRAME_MSG_CHILD_NOTIFY:
            // Logged in again: the caller may try again; cancelled: the caller gives up.
            if (BoxAnswered(box, payload, UI_REAUTH_NOTIFY_DONE, UI_REAUTH_NOTIFY_CANCELLED))
                return 0;
            break;
        default:
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}

void UiErrorSetReauthDialogProc(FFrameProc proc) {
    s_reauthDialogProc = proc;
}

FrameId UiMsgBoxCreate(FrameId parent, uint32_t childCode, const char16_t* text, uint32_t oneButton,
                       uint32_t noHelp) {
    uint32_t styles = BOX_STYLES;
    if (oneButton)
        styles |= UI_MSGBOX_STYLE_ONE_BUTTON;
    if (noHelp)
        styles |= UI_MSGBOX_STYLE_NO_HELP;
    return CreateBox(parent, styles, childCode, UiMsgBoxProc, text);
}

FrameId UiErrorBoxCreate(FrameId parent, uint32_t childCode, const char16_t* text, uint32_t code) {
    if (code == UI_ERROR_CODE_REAUTH)
        return UiErrorReauthBoxCreate(parent, childCode);
    if (code == UI_ERROR_CODE_CONFIRM)
        return CreateBox(parent, BOX_STYLES, childCode, UiErrorConfirmProc, text);
    const uint32_t styles =
        code == UI_ERROR_CODE_WIDE ? BOX_STYLES | UI_MSGBOX_STYLE_NO_HELP : BOX_STYLES;
    return CreateBox(parent, styles, childCode, UiMsgBoxProc, TextWithCode(text, code));
}

FrameId UiErrorBoxCreateForResult(FrameId parent, uint32_t childCode, uint32_t kind,
                                  const void* record) {
    uint32_t code = 0;
    const char16_t* text = UiErrorGetResultText(kind, record, &code);
    return UiErrorBoxCreate(parent, childCode, text, code);
}

FrameId UiErrorBoxCreateForCode(FrameId parent, uint32_t childCode, uint32_t code) {
    return UiErrorBoxCreate(parent, childCode, UiErrorGetCodeText(code), code);
}

FrameId UiErrorBoxCreateWithText(FrameId parent, uint32_t childCode, uint32_t code,
                                 const char16_t* text) {
    const char16_t* shown;
    switch (code) {
        case 25:
            shown = TextEncodeParams(TEXT_CODE_25, TEXT_PARAM_STR_FIRST, text ? text : u"", 0);
            break;
        case 29:
            shown = TextEncodeParams(TEXT_CODE_29, TEXT_PARAM_STR_FIRST, text ? text : u"", 0);
            break;
        case 31:
            shown = TextEncodeParams(TEXT_CODE_31, TEXT_PARAM_STR_FIRST, text ? text : u"", 0);
            break;
        default:
            shown = UiErrorGetCodeText(code);
            break;
    }
    return CreateBox(parent, REAUTH_BOX_STYLES, childCode,
                     code == UI_ERROR_CODE_CONFIRM ? UiErrorConfirmProc : UiMsgBoxProc,
                     TextWithCode(shown, code));
}

FrameId UiErrorReauthBoxCreate(FrameId parent, uint32_t childCode) {
    return CreateBox(parent, REAUTH_BOX_STYLES, childCode, UiErrorReauthProc, nullptr);
}

FrameId UiNotAvailableBoxCreate(FrameId parent, uint32_t childCode) {
    return UiMsgBoxCreate(parent, childCode, TextEncode(UI_STRING_NOT_AVAILABLE), 1, 1);
}

bool UiNotAvailableBoxRead(const FrameMsgHdr* hdr, const void* payload, uint32_t childCode) {
    if (hdr->msgId != FRAME_MSG_CHILD_NOTIFY)
        return false;
    const auto* notify = static_cast<const FrameNotify*>(payload);
    return notify->childCode == childCode && notify->notifyId == UI_ERRORBOX_NOTIFY_CLOSED;
}
