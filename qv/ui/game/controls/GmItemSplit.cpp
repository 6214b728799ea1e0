// The stack split prompt: a count between 1 and the stack's size, typed, spun or set to the
// maximum. It follows its stack: a stack that shrinks below the count lowers it, and a stack
// that leaves its bag closes the prompt.
#include "base/rtl/Assert.h"
#include "base/rtl/Str.h"
#include "engine/controls/CtlBtn.h"
#include "engine/controls/CtlEdit.h"
#include "engine/controls/CtlScroll.h"
#include "engine/controls/CtlText.h"
#include "engine/frame/FrameBroadcast.h"
#include "engine/frame/FrameForm.h"
#include "engine/text/Text.h"
#include "qv/item/ItemCli.h"
#include "qv/item/ItemCliScreens.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/game/controls/GmItemHelpers.h"

namespace {

// These codes are given to FrameCreate, find the controls again through FrameGetChild, and come
// back as childCode in the notifications, so the three uses must agree.
enum : uint32_t {
    SPLIT_CHILD_PROMPT = 0,
    SPLIT_CHILD_EDIT = 1,
    SPLIT_CHILD_SPINNER = 2,
    SPLIT_CHILD_OK = 3,
    SPLIT_CHILD_MAX = 4,
    SPLIT_CHILD_CANCEL = 5,
};

enum : uint32_t {
    SPLIT_TEXT_CANCEL = 24,
    SPLIT_TEXT_MAX = 962,   // number parameter 1: the stack's size
};

constexpr uint32_t SPLIT_CLASS_STYLES = 0x30;
constexpr uint32_t SPLIT_EDIT_STYLES = CTL_EDIT_STYLE_NUMERIC;
// Seven characters hold at most 9999999 in decimal. The text buffer in GmItemSplitOnEdit is sized
// from this with one more place for the terminator.
constexpr uint32_t SPLIT_EDIT_CHARS = 7;
constexpr uint32_t SPLIT_OK_STYLES = 0x224000;
constexpr uint32_t SPLIT_MAX_STYLES = 0x220000;
constexpr uint32_t SPLIT_CANCEL_STYLES = 0x222000;

// The prompt's state, made in FRAME_MSG_CREATE, reached through the frame's param pointer and
// deleted in FRAME_MSG_DESTROY. A count of 0 means nothing usable is typed, and OK is then
// disabled.
struct CItemSplit {
    uint32_t itemId = 0;
    uint32_t count = 1;
    // Starts at a value no real stack is expected to have, so the first GmItemSplitUpdateMax sees
    // a change and gives the maximum button its label.
    uint32_t maxCount = 0xFFFFFFFF;
    uint32_t inventorySlot[2] = {0, 0};   // the caller's, kept for it
};

// Null when the frame has no param pointer or the state is not yet made or already deleted.
CItemSplit* Split(const FrameMsgHdr* hdr) {
    return static_cast<CItemSplit*>(hdr->param ? *hdr->param : nullptr);
}

// Changes of the count after creation go through here, which keeps the stored count, the edit's
// text and the OK button in step. It does not check the range; callers do that.
void GmItemSplitSetValue(FrameId frame, CItemSplit& split, uint32_t count) {
    split.count = count;
    // Sixteen characters are enough for the ten digits of the largest uint32_t. With a count of 0
    // the text stays empty, so the player can clear the field and type anew.
    char16_t text[16] = {};
    if (count)
        StrPrintf(text, 16, u"%u", count);
    FrameMsgSend(FrameGetChild(frame, SPLIT_CHILD_EDIT), CTL_EDIT_MSG_SET_TEXT, text, nullptr);
    FrameEnable(FrameGetChild(frame, SPLIT_CHILD_OK), count != 0);
}

void GmItemSplitUpdateMax(FrameId frame, CItemSplit& split, uint32_t itemId) {
    // The change message is a broadcast and may name another item, which is not this prompt's
    // business.
    if (itemId != split.itemId)
        return;
    const uint32_t quantity = ItemCliGetScreens().ItemCliGetQuantity(itemId);
    if (quantity != split.maxCount) {
        split.maxCount = quantity;
        CtlBtnSetCodedText(FrameGetChild(frame, SPLIT_CHILD_MAX),
                           TextEncodeParams(SPLIT_TEXT_MAX, TEXT_PARAM_NUM_FIRST, quantity, 0));
    }
    // With a count of 8, a stack that drops from 20 to 5 lowers the count to 5. A quantity of 0
    // empties the edit and disables OK.
    if (split.count > split.maxCount)
        GmItemSplitSetValue(frame, split, split.maxCount);
}

void GmItemSplitStep(FrameId frame, CItemSplit& split, int32_t step) {
    // The step is added as unsigned, so -1 wraps as intended. From 1 it gives 0 and is refused;
    // from 0, an empty edit, it gives 0xFFFFFFFF and is refused as above the maximum, while a step
    // up gives 1.
    const uint32_t count = split.count + uint32_t(step);
    if (count != 0 && count <= split.maxCount)
        GmItemSplitSetValue(frame, split, count);
}

void GmItemSplitOnEdit(FrameId frame, CItemSplit& split, FrameId edit) {
    char16_t text[SPLIT_EDIT_CHARS + 1] = {};
    FrameMsgSend(edit, CTL_EDIT_MSG_GET_TEXT, FrameMsgWord(SPLIT_EDIT_CHARS + 1), text);
    // Ends the text whatever the edit wrote, so the number reader cannot run past the buffer.
    text[SPLIT_EDIT_CHARS] = 0;
    // As C reads a number of base 0: "0x" hexadecimal, a leading "0" octal, else decimal, up to
    // the first character that is no digit of the base.
    uint32_t count = StrToUnsigned(text, nullptr, 0);
    // Too large a number puts the last count back instead of clamping: with a stack of 20 and a
    // count of 2, typing 25 restores 2. An empty text reads as 0 and is kept, which disables OK.
    if (count > split.maxCount)
        count = split.count;
    GmItemSplitSetValue(frame, split, count);
}

// The children come first, because GmItemSplitUpdateMax and GmItemSplitSetValue look them up by
// code to fill them in.
void GmItemSplitCreate(FrameId frame, CItemSplit& split, const GmItemSplitParam& param) {
    split.itemId = param.itemId;
    FrameCreate(frame, 0, SPLIT_CHILD_PROMPT, CtlTextProc, const_cast<char16_t*>(param.prompt),
                u"TxtPrompt");
    const FrameId edit = FrameCreate(frame, SPLIT_EDIT_STYLES, SPLIT_CHILD_EDIT, UiCtlEditProc,
                                     nullptr, u"EditValue");
    FrameMsgSend(edit, CTL_EDIT_MSG_SET_MAX_CHARS, FrameMsgWord(SPLIT_EDIT_CHARS), nullptr);
    const FrameId spinner = FrameCreate(frame, CTL_SCROLL_STYLE_SPIN, SPLIT_CHILD_SPINNER,
                                        UiCtlScrollProc, nullptr, u"Spinner");
    // Only the spinner's step notifications are used. The count lives in the split state and its
    // limits are checked in GmItemSplitStep, so this range does not follow the stack.
    CtlScrollRange range = {0, 1};
    FrameMsgSend(spinner, CTL_SCROLL_MSG_SET_RANGE, &range, nullptr);
    FrameCreate(frame, SPLIT_OK_STYLES, SPLIT_CHILD_OK, UiCtlBtnProc,
                const_cast<char16_t*>(param.okLabel), u"BtnOk");
    FrameCreate(frame, SPLIT_MAX_STYLES, SPLIT_CHILD_MAX, UiCtlBtnProc, nullptr, u"BtnMax");
    FrameCreate(frame, SPLIT_CANCEL_STYLES, SPLIT_CHILD_CANCEL, UiCtlBtnProc,
                const_cast<char16_t*>(TextEncode(SPLIT_TEXT_CANCEL)), u"BtnCancel");
    FrameApplyForm(frame, u"GmItemSplit");
    FrameMsgRegister(frame, ITEM_UI_MSG_ITEM_CHANGED);
    FrameMsgRegister(frame, ITEM_UI_MSG_BAG_ITEM_REMOVED);
    // Reads the stack's size and writes the label of the maximum button, which was created without
    // a text.
    GmItemSplitUpdateMax(frame, split, split.itemId);
    // A stack of one leaves nothing to choose, so opening the prompt for it is the caller's error.
    ASSERT_TEXT(split.maxCount > 1, "(*data)->maxCount > 1");
    GmItemSplitSetValue(frame, split, 1);
    FrameKeySetFocus(edit);
}

// The parent may destroy the prompt while it hears the count.
void GmItemSplitClose(FrameId frame) {
    // Closing a frame that is gone or already on its way out does nothing, which lets the OK path
    // call this after the parent has acted.
    if (FrameIsValid(frame) && !FrameIsDestroying(frame))
        FrameDestroy(frame);
}

void GmItemSplitOnNotify(FrameId frame, CItemSplit& split, const FrameNotify& notify) {
    switch (notify.childCode) {
        case SPLIT_CHILD_EDIT:
            if (notify.notifyId == CTL_EDIT_NOTIFY_CHANGED)
                GmItemSplitOnEdit(frame, split, notify.childId);
            break;
        case SPLIT_CHILD_SPINNER:
            // The spinner's steps run against its arrows: "back" is up.
            if (notify.notifyId == CTL_SCROLL_NOTIFY_STEP_BACK)
                GmItemSplitStep(frame, split, 1);
            else if (notify.notifyId == CTL_SCROLL_NOTIFY_STEP_FORWARD)
                GmItemSplitStep(frame, split, -1);
            break;
        case SPLIT_CHILD_OK:
            if (notify.notifyId == CTL_BTN_NOTIFY_CLICKED) {
                // The result is a local copy and the parent gets its address, so the parent must
                // take what it needs before returning from the notification. Once it has been
                // sent, split may have been deleted along with the frame; only the frame id is
                // used after that.
                const GmItemSplitResult result = {split.itemId, split.count};
                FrameMsgNotify(frame, GM_ITEM_SPLIT_NOTIFY_OK, reinterpret_cast<uintptr_t>(&result),
                               0);
                GmItemSplitClose(frame);
            }
            break;
        case SPLIT_CHILD_MAX:
            if (notify.notifyId == CTL_BTN_NOTIFY_CLICKED) {
                // The focus goes back to the edit, so the player can go on typing over the
                // maximum.
                GmItemSplitSetValue(frame, split, split.maxCount);
                FrameKeySetFocus(FrameGetChild(frame, SPLIT_CHILD_EDIT));
            }
            break;
        case SPLIT_CHILD_CANCEL:
            if (notify.notifyId == CTL_BTN_NOTIFY_CLICKED)
                GmItemSplitClose(frame);
            break;
        default:
            break;
    }
}

}   // namespace

uint32_t GmItemSplitProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    CItemSplit* split = Split(hdr);
    const FrameId frame = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_QUERY: {
            auto* query = static_cast<FrameMsgClassQuery*>(payload);
            // Names the procedure that FrameMsgCallBase passes messages on to, and adds this
            // class's styles to those already set.
            query->baseProc = CtlDefProc;
            *query->styles |= SPLIT_CLASS_STYLES;
            break;
        }
        case FRAME_MSG_CREATE: {
            // For this message the payload points to the create parameter, itself a pointer, hence
            // the double indirection.
            const auto* param = *static_cast<const GmItemSplitParam* const*>(payload);
            ASSERT_TEXT(param, "msg.createParam");
            ASSERT_TEXT(param->itemId, "param->itemId");
            // The base sets itself up before any child is made, and its result is the one
            // returned.
            const uint32_t result = FrameMsgCallBase(hdr, payload, out);
            // The state is stored in the frame before the children are built, so a notification
            // sent while GmItemSplitCreate runs finds it.
            split = new CItemSplit;
            *hdr->param = split;
            GmItemSplitCreate(frame, *split, *param);
            return result;
        }
        case FRAME_MSG_DESTROY:
            // The pointer is cleared after the delete, so a later child notification sees no state
            // and is dropped. The message then still goes on to the base.
            delete split;
            *hdr->param = nullptr;
            break;
        case FRAME_MSG_CHILD_NOTIFY:
            if (split)
                GmItemSplitOnNotify(frame, *split, *static_cast<const FrameNotify*>(payload));
            return 0;
        // The two words are kept for the caller and handed back as they were set; nothing in the
        // prompt reads them. Both are 0 until SET_SLOT.
        case GM_ITEM_SPLIT_MSG_GET_SLOT:
            ASSERT_TEXT(out, "inventorySlot");
            static_cast<uint32_t*>(out)[0] = split->inventorySlot[0];
            static_cast<uint32_t*>(out)[1] = split->inventorySlot[1];
            return 1;
        case GM_ITEM_SPLIT_MSG_SET_SLOT: {
            const auto* slot = static_cast<const uint32_t*>(payload);
            split->inventorySlot[0] = slot[0];
            split->inventorySlot[1] = slot[1];
            return 1;
        }
        case ITEM_UI_MSG_ITEM_CHANGED:
            GmItemSplitUpdateMax(frame, *split,
                                 FrameBroadcastRead<ITEM_UI_MSG_ITEM_CHANGED>(payload));
            return 0;
        case ITEM_UI_MSG_BAG_ITEM_REMOVED: {
            const auto* removed = FrameBroadcastRead<ITEM_UI_MSG_BAG_ITEM_REMOVED>(payload);
            // Only the removal of the prompt's own item closes it. The close may delete split, so
            // nothing reads it afterwards.
            if (removed && removed->item == split->itemId)
                GmItemSplitClose(frame);
            return 0;
        }
        default:
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}
