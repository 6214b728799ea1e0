// The name-confirmation dialogs: the player types a name again before something irreversible
// happens to it.
#include "base/rtl/Str.h"
#include "engine/controls/CtlEdit.h"
#include "engine/frame/Frame.h"
#include "net/services/GmName.h"
#include "qv/ui/game/Gm.h"

namespace {

enum : uint32_t {
    CONFIRM_EDIT = 1,
    CONFIRM_OK = 2,
    CONFIRM_CANCEL = 3,
};
// Sent to the dialog's parent, whereas the equal value of CONFIRM_BUTTON_CLICKED is what a button
// reports to the dialog.
constexpr uint32_t CONFIRM_NOTIFY_DONE = 6;
constexpr uint32_t CONFIRM_NOTIFY_CANCELLED = 7;
constexpr uint32_t CONFIRM_BUTTON_CLICKED = 6;

}   // namespace

void GmConfirmNameRead(FrameId edit, TArray<char16_t>* typed) {
    uint32_t length = 0;
    FrameMsgSend(edit, CTL_EDIT_MSG_GET_LENGTH, nullptr, &length);
    // One more than the length leaves room for the terminator: 5 characters need 6 places.
    typed->SetCount(length + 1);
    (*typed)[0] = 0;
    FrameMsgSend(edit, CTL_EDIT_MSG_GET_TEXT, FrameMsgWord(length + 1), typed->begin());
    (*typed)[length] = 0;
    // Normalized in place, so the comparison in GmConfirmNameNotify sees this form and not the raw
    // typing; the expected name has to be in the same form to match.
    GmNameNormalize(typed->begin());
}

void GmConfirmNameNotify(FrameId dialog, const FrameNotify* notify, const char16_t* name) {
    switch (notify->childCode) {
        case CONFIRM_EDIT: {
            if (notify->notifyId != CTL_EDIT_NOTIFY_CHANGED)
                return;
            TArray<char16_t> typed;
            GmConfirmNameRead(notify->childId, &typed);
            const bool same = !StrCmp(typed.begin(), name);
            // Runs on each change of the edit, so OK is disabled again as soon as the text stops
            // matching.
            FrameEnable(FrameGetChild(dialog, CONFIRM_OK), same);
            return;
        }
        case CONFIRM_OK:
        case CONFIRM_CANCEL: {
            if (notify->notifyId != CONFIRM_BUTTON_CLICKED)
                return;
            // The parent receives the caller's own name pointer, not the typed text, and hears of
            // it before the dialog is destroyed.
            if (notify->childCode == CONFIRM_OK)
                FrameMsgNotify(dialog, CONFIRM_NOTIFY_DONE, reinterpret_cast<uintptr_t>(name), 0);
            else
                FrameMsgNotify(dialog, CONFIRM_NOTIFY_CANCELLED, 0, 0);
            // The parent may have destroyed the dialog while it heard the news.
            if (FrameIsValid(dialog) && !FrameIsDestroying(dialog))
                FrameDestroy(dialog);
            return;
        }
        default:
            return;
    }
}
