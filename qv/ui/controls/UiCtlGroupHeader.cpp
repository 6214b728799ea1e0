// The group header: an expand button and a title above a collapsible group. The form
// "UiCtlGroupHeader" lays the two out; the parent hears the open state change.
#include "base/rtl/Assert.h"
#include "engine/controls/CtlBtn.h"
#include "engine/controls/CtlTextBtn.h"
#include "engine/frame/FrameForm.h"
#include "engine/frame/FrameText.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/controls/UiCtlInstance.h"

namespace {

// The first two are child codes, used to create the children, find them again and tell their
// notifications apart; the rest style the title.
enum : uint32_t {
    HEADER_CHILD_OPEN = 0,
    HEADER_CHILD_NAME = 1,
    HEADER_NAME_STYLES = 0xa0000,
    HEADER_NAME_TEXT_STYLE = 8,
    HEADER_NAME_COLOR = 0xffffeab8,
    HEADER_NAME_HOVER_COLOR = 0xfffff5df,
};

// Keeps no open flag of its own: the check state of the expand button is the only record. A click
// on the title is sent to that button, and the parent hears of a change only through the button's
// own notification, so both ways of toggling report alike.
class CUiGroupHeader : public UiCtlInstance {
public:
    void OnCreate(void* createParam) override {
        const FrameId self = ThisFrame();
        const FrameId open =
            FrameCreate(self, 0, HEADER_CHILD_OPEN, UiCtlBtnExpandProc, nullptr, u"CheckOpen");
        // The header's create parameter is handed on unread as that of the title.
        const FrameId name = FrameCreate(self, HEADER_NAME_STYLES, HEADER_CHILD_NAME,
                                         CtlTextBtnProc, createParam, u"TxtName");
        FrameSetTextStyle(name, HEADER_NAME_TEXT_STYLE);
        const uint32_t color = HEADER_NAME_COLOR, hover = HEADER_NAME_HOVER_COLOR;
        FrameMsgSend(name, CTL_TEXTBTN_MSG_SET_COLOR, const_cast<uint32_t*>(&color), nullptr);
        FrameMsgSend(name, CTL_TEXTBTN_MSG_SET_HOVER_COLOR, const_cast<uint32_t*>(&hover), nullptr);
        // A fixed header hides the button and disables the title, but the button still exists, so
        // the open state can still be read and set by message.
        if (FrameTestStyles(self, UI_GROUPHEADER_STYLE_FIXED)) {
            FrameShow(open, 0);
            FrameEnable(name, 0);
        }
        if (FrameTestStyles(self, UI_GROUPHEADER_STYLE_NAME_NO_HIT))
            FrameMouseSetFlags(name, 0, uint32_t(-1));
        // Applied last, when both children it lays out exist.
        FrameApplyForm(self, u"UiCtlGroupHeader");
    }

    void OnChildNotify(const FrameNotify* notify) override {
        const FrameId self = ThisFrame();
        if (notify->childCode == HEADER_CHILD_OPEN) {
            // Both button notifications become one for the parent, with 1 for checked and 0 for
            // unchecked. Others from the button are dropped.
            if (notify->notifyId == CTL_BTN_NOTIFY_CHECKED ||
                notify->notifyId == CTL_BTN_NOTIFY_UNCHECKED)
                FrameMsgNotify(self, UI_GROUPHEADER_NOTIFY_OPEN,
                               notify->notifyId == CTL_BTN_NOTIFY_CHECKED ? 1 : 0, 0);
        } else if (notify->childCode == HEADER_CHILD_NAME) {
            // No open notification is sent here, as the button reports the change itself and the
            // parent would otherwise hear it twice.
            if (notify->notifyId == CTL_TEXTBTN_NOTIFY_CLICK)
                CtlMsg70(FrameGetChild(self, HEADER_CHILD_OPEN));
            else if (notify->notifyId == CTL_TEXTBTN_NOTIFY_DECODED)
                FrameMsgNotify(self, UI_GROUPHEADER_NOTIFY_DECODED, notify->p1, 0);
        }
    }
};

}   // namespace

uint32_t UiCtlGroupHeaderProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_QUERY:
            static_cast<FrameMsgClassQuery*>(payload)->baseProc = CtlDefProc;
            break;
        case UI_GROUPHEADER_MSG_IS_OPEN:
            // Answered from the button found by its child code, so the instance object is not
            // needed for these messages.
            ASSERT_TEXT(out, "isOpen");
            *static_cast<uint32_t*>(out) =
                CtlMsgGet72(FrameGetChild(hdr->frameId, HEADER_CHILD_OPEN));
            return 0;
        case UI_GROUPHEADER_MSG_SET_OPEN:
            // Any nonzero value counts as open and is reduced to 1.
            CtlMsgSet71(FrameGetChild(hdr->frameId, HEADER_CHILD_OPEN),
                        FrameMsgValue(payload) ? 1u : 0u);
            return 0;
        case UI_GROUPHEADER_MSG_SET_NAME:
            // A null name is not accepted; it is asserted before the title gets it.
            ASSERT_TEXT(payload, "codedName");
            CtlTextBtnSetCodedText(FrameGetChild(hdr->frameId, HEADER_CHILD_NAME),
                                   static_cast<const char16_t*>(payload));
            return 0;
        default:
            break;
    }
    return UiCtlInstanceClassProc<CUiGroupHeader>(hdr, payload, out);
}
