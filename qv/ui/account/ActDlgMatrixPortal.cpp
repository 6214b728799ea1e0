// The two dialogs of the portal login: the secondary code, which goes to the portal library, and
// the choice among the portal account's game accounts, which goes back to the login screen.
#include <string>
#include <vector>

#include "base/rtl/Assert.h"
#include "base/rtl/Str.h"
#include "base/services/Url.h"
#include "engine/controls/Ctl.h"
#include "engine/controls/CtlBtn.h"
#include "engine/controls/CtlEdit.h"
#include "engine/controls/CtlFrameList.h"
#include "engine/controls/CtlLayout.h"
#include "engine/controls/CtlText.h"
#include "engine/controls/CtlTextMl.h"
#include "engine/controls/CtlView.h"
#include "engine/frame/FrameText.h"
#include "engine/text/Text.h"
#include "qv/net/cli/GcApi.h"
#include "qv/ui/Ui.h"
#include "qv/ui/account/ActDlg.h"
#include "qv/ui/account/ActDlgInt.h"
#include "qv/ui/controls/UiArt.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/controls/UiCtlInstance.h"

namespace {

enum : uint32_t {
    PORTAL_TEXT_CANCEL = 24,
    ACT_TEXT_OK = 173,
    ACT_SECONDARY_TEXT = 88922,
    ACT_SECONDARY_TEXT_ALT = 99707,
    ACT_SECONDARY_TEXT_LINK = 100278,
    ACT_SECONDARY_TEXT_PROMPT = 100276,
    ACT_SECONDARY_TEXT_REMEMBER = 100277,
    ACT_CHOOSE_TEXT = 88097,
    ACT_URL_ACCOUNT = 10,
    ACT_LINK_ANCHOR = 1,
    ACT_STYLE_LAYOUTS = FRAME_STYLE_SIZE_LAYOUTS_PARENT,
    ACT_STYLE_SIZES = FRAME_STYLE_SIZE_LAYOUTS_PARENT | FRAME_STYLE_SIZE_SIZES_PARENT,
};
constexpr Vector2 ACT_SECONDARY_SIZE = {400, 200};

// The caller gives the complete style, since nothing is added here: the remember box is a plain
// toggle without the art or layout styles that the other buttons pass.
FrameId ActCreateButton(FrameId parent, uint32_t styles, uint32_t code, uint32_t textId) {
    return FrameCreate(parent, styles, code, UiCtlBtnProc,
                       const_cast<char16_t*>(TextEncode(textId)), nullptr);
}

// Takes text that is already encoded, so a caller can pass either a plain text id's encoding or
// one with parameters filled in, as the link line does.
FrameId ActCreateMarkup(FrameId parent, uint32_t code, const char16_t* coded) {
    return FrameCreate(parent, ACT_STYLE_LAYOUTS, code, CtlTextMlProc, const_cast<char16_t*>(coded),
                       nullptr);
}

// A link anchor of a markup text child that opens the account page.
bool ActIsAccountLink(const FrameNotify* notify, uint32_t markupCode) {
    // The notification id is tested before p1, because p1 is read as an anchor number only for an
    // anchor click.
    return notify->childCode == markupCode && notify->notifyId == CTLTEXTML_NOTIFY_ANCHOR_CLICK &&
           notify->p1 == ACT_LINK_ANCHOR;
}

// The column every one of these dialogs stacks its children in, buttons in a row at the bottom.
void ActLayoutColumn(Ui::CLayout* layout, FrameId frame, const uint32_t* codes, uint32_t count,
                     const uint32_t* buttons, uint32_t buttonCount) {
    // The order of codes is the order of the column, and the order of buttons that of the row.
    // Creation order plays no part, so a child left out of both arrays is not placed by this
    // layout.
    layout->SetFrame(frame);
    const Vector2 none = {0, 0};
    layout->PushColumn(0, &none, Ui::CLayout::DIMS_MAX);
    for (uint32_t i = 0; i < count; ++i)
        layout->AddFrame(codes[i], 3, 0, 1);
    layout->BeginRow(2, 2, 1);
    for (uint32_t i = 0; i < buttonCount; ++i)
        layout->AddFrame(buttons[i], 0, 0, 1);
    // The first End closes the button row, the second the column.
    layout->End();
    layout->End();
}

// Secondary code

class CActDlgSecondaryAuth : public UiCtlLayoutInstance {
public:
    void OnCreate(void* createParam) override {
        // The create parameter is a number packed into a pointer and must not be dereferenced.
        // Kinds other than ACT_SECONDARY_KIND_ALT_TEXT, zero included, get the standard text.
        const uint32_t kind = uint32_t(reinterpret_cast<uintptr_t>(createParam));
        const FrameId self = ThisFrame();
        ActCreateMarkup(self, ACT_SECONDARY_CHILD_TEXT,
                        TextEncode(kind == ACT_SECONDARY_KIND_ALT_TEXT ? ACT_SECONDARY_TEXT_ALT
                                                                       : ACT_SECONDARY_TEXT));
        char url[512];
        UrlGet(ACT_URL_ACCOUNT, sizeof url, url);
        char16_t wideUrl[512];
        // Widens the address one byte at a time. The cast through uint8_t keeps bytes above 127
        // from being sign-extended: 0xE9 becomes 0x00E9 and not 0xFFE9. The loop stops at index
        // 511 at the latest, which leaves room for the terminator.
        uint32_t i = 0;
        for (; url[i] && i + 1 < std::size(wideUrl); ++i)
            wideUrl[i] = char16_t(uint8_t(url[i]));
        wideUrl[i] = 0;
        ActCreateMarkup(
            self, ACT_SECONDARY_CHILD_LINK,
            TextEncodeParams(ACT_SECONDARY_TEXT_LINK, TEXT_PARAM_STR_FIRST, wideUrl, 0));
        FrameCreate(self, ACT_STYLE_LAYOUTS, ACT_SECONDARY_CHILD_PROMPT, UiCtlTextProc,
                    const_cast<char16_t*>(TextEncode(ACT_SECONDARY_TEXT_PROMPT)), nullptr);
        const FrameId edit = FrameCreate(
            self, CTL_EDIT_STYLE_NUMERIC | CTL_EDIT_STYLE_NO_WHITESPACE | ACT_STYLE_LAYOUTS,
            ACT_SECONDARY_CHILD_EDIT, UiCtlEditProc, nullptr, nullptr);
        CtlMsgSet74(edit, ACT_SECONDARY_CODE_CHARS + 1);
        const FrameId check = ActCreateButton(self, CTL_BTN_STYLE_TOGGLE, ACT_SECONDARY_CHILD_CHECK,
                                              ACT_SECONDARY_TEXT_REMEMBER);
        CtlMsgSet71(check, 1);
        ActCreateButton(self, UI_BTN_STYLE_ART | CTL_BTN_STYLE_DEFAULT | ACT_STYLE_LAYOUTS,
                        ACT_SECONDARY_CHILD_OK, ACT_TEXT_OK);
        ActCreateButton(self, UI_BTN_STYLE_ART | CTL_BTN_STYLE_CANCEL | ACT_STYLE_LAYOUTS,
                        ACT_SECONDARY_CHILD_CANCEL, PORTAL_TEXT_CANCEL);
        // Server replies reach OnServerReply as application events, so the dialog has to register
        // for them; OnDestroy undoes this.
        FrameMsgRegister(self, FRAME_MSG_APP_EVENT);
        const uint32_t column[] = {ACT_SECONDARY_CHILD_TEXT, ACT_SECONDARY_CHILD_LINK,
                                   ACT_SECONDARY_CHILD_PROMPT, ACT_SECONDARY_CHILD_EDIT,
                                   ACT_SECONDARY_CHILD_CHECK};
        const uint32_t buttons[] = {ACT_SECONDARY_CHILD_OK, ACT_SECONDARY_CHILD_CANCEL};
        ActLayoutColumn(&m_layout, self, column, std::size(column), buttons, std::size(buttons));
    }
    void OnDestroy() override { FrameMsgUnregister(ThisFrame(), FRAME_MSG_APP_EVENT); }

    void OnGetContentSize(const FrameMsgIdealSize* query) override {
        *query->size = ACT_SECONDARY_SIZE;
    }

    void OnChildNotify(const FrameNotify* notify) override {
        const FrameId self = ThisFrame();
        // Tested first, because an anchor click has a different notification id and would be
        // dropped by the button filter below.
        if (ActIsAccountLink(notify, ACT_SECONDARY_CHILD_LINK)) {
            UiOpenUrl(ACT_URL_ACCOUNT);
            return;
        }
        // Clicks on the remember box pass this filter too but match neither branch; its state is
        // simply read when OK is pressed.
        if (notify->notifyId != CTL_BTN_NOTIFY_CLICKED)
            return;
        if (notify->childCode == ACT_SECONDARY_CHILD_OK) {
            // Disabled before the request goes out, so a second press cannot send the code twice.
            // Nothing in this class enables it again: the dialog now waits for the login reply or
            // for Cancel.
            FrameEnable(notify->childId, 0);
            char16_t code[ACT_SECONDARY_READ_CHARS + 1] = {};
            CtlEditGetText(FrameGetChild(self, ACT_SECONDARY_CHILD_EDIT), code,
                           ACT_SECONDARY_READ_CHARS + 1);
            // Any nonzero state is reduced to 1 before it is passed on. The call's own result is
            // dropped, since the outcome is taken from the reply in OnServerReply.
            const uint32_t remember = CtlMsgQuery72(FrameGetChild(self, ACT_SECONDARY_CHILD_CHECK));
            (void)ActDlgGetClient().secondaryAuth(code, remember != 0);
        } else if (notify->childCode == ACT_SECONDARY_CHILD_CANCEL) {
            // Cancel ends with the same notification, carrying the same zero values, as a server
            // reply. The owner learns from it that the dialog is finished, not how.
            FrameEnable(notify->childId, 0);
            FrameMsgNotify(self, ACT_SECONDARY_NOTIFY_DONE, 0, 0);
        }
    }

    void OnServerReply(const FrameMsgAppEvent* reply) override {
        if (reply->code != GC_CODE_LOGIN)
            return;
        // A reply without data, or with fewer than four bytes, counts as error 0. The value is
        // copied out bytewise, so the data needs no particular alignment. Error 0 is not in the
        // list below, so it disables Cancel, whereas 42 leaves it enabled; both go on to the
        // notification.
        uint32_t error = 0;
        if (reply->data && reply->bytes >= sizeof error)
            memcpy(&error, reply->data, sizeof error);
        // These failures leave the portal login able to go on; any other ends it.
        if (error != 42 && error != 49 && error != 241 && error != 244)
            FrameEnable(FrameGetChild(ThisFrame(), ACT_SECONDARY_CHILD_CANCEL), 0);
        FrameMsgNotify(ThisFrame(), ACT_SECONDARY_NOTIFY_DONE, 0, 0);
    }
};

// Game-account choice

constexpr uint32_t FLAG_BLOCKED = 1;
constexpr uint32_t ACT_CHOOSE_ITEM_NOTIFY_REPEAT = 8;   // a click with the repeat bit
// Set by Choose and not cleared anywhere in the dialog, so one dialog makes at most one choice. It
// is a separate bit from FLAG_BLOCKED, and CanChoose tests both with one mask.
constexpr uint32_t FLAG_TRANSACTION_ISSUED = 2;

// The item's name travels in its user data: the choice dialog owns the names the items point at.
const char16_t* ActChooseItemName(FrameId item) {
    return reinterpret_cast<const char16_t*>(FrameGetUserData(item));
}

// Answers whether a belongs after b, not a three-way order: Beta against Alpha gives 1, while
// Alpha against Beta and two equal names give 0.
uint32_t ActChooseItemSort(FrameId a, FrameId b) {
    return StrCmp(ActChooseItemName(a), ActChooseItemName(b)) > 0;
}

// Draws the selection bar behind an item's name and has no state of its own; the item shows or
// hides the whole frame. It answers 0 to hit tests, since it fills the item and the mouse is meant
// for the item beneath.
uint32_t ActChooseHighlightProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == FRAME_MSG_CONTENT_REBUILD) {
        const auto* params = static_cast<const FrameContentLayersParams*>(payload);
        if (params->layers & 1)
            UiArtDrawSelection(hdr->frameId, &params->clientRect, 1, 0, 0, nullptr);
        return 0;
    }
    if (hdr->msgId == FRAME_MSG_FRAME_HIT)
        return 0;
    return FrameDefProc(hdr, payload, out);
}

class CActChooseItem : public UiCtlInstance {
public:
    // Stores the bare name pointer, so the string must outlive the item and stay where it is.
    // Child 0 is the highlight, hidden until the item is selected, and child 1 the text; Select
    // and OnResize rely on these codes.
    void OnCreate(void* createParam) override {
        const auto* name = static_cast<const char16_t*>(createParam);
        ASSERT(name);
        const FrameId self = ThisFrame();
        FrameSetUserData(self, reinterpret_cast<uintptr_t>(name));
        const FrameId highlight = FrameCreate(self, FRAME_STYLE_FILL_PARENT | FRAME_STYLE_HIDDEN, 0,
                                              ActChooseHighlightProc, nullptr, nullptr);
        FrameSetDepth(highlight, -1);
        const FrameId text = FrameCreate(self, CTLTEXT_STYLE_VCENTER | ACT_STYLE_SIZES, 1,
                                         UiCtlTextProc, nullptr, nullptr);
        CtlTextSetText(text, name);
        CtlMsgSet75(text, 64);
    }
    void OnGetContentSize(const FrameMsgIdealSize* query) override {
        *query->size = {query->availW, float(ACT_CHOOSE_ITEM_HEIGHT)};
    }
    void OnResize(FrameMsgLayout* layout) override {
        const Vector2 pos = {0, 0}, size = {layout->clientW, layout->clientH};
        // Only the text is placed by hand; the highlight follows the item through its fill-parent
        // style.
        FrameSetRect(FrameGetChild(ThisFrame(), 1), &pos, &size);
    }
    void OnMouseDown(const FrameMouseMsg* mouse) override {
        if (mouse->button != 0)
            return;
        // An item does not select itself: it reports the press and waits for the list's answer. A
        // repeated press sends a different notification instead of another select, counting on the
        // first press to have made the selection.
        FrameMsgNotify(ThisFrame(),
                       (mouse->doubleClick & 1) ? ACT_CHOOSE_ITEM_NOTIFY_REPEAT
                                                : uint32_t(CTL_FRAMELIST_ITEM_NOTIFY_SELECT),
                       0, 0);
    }
    void Select(bool selected) { FrameShow(FrameGetChild(ThisFrame(), 0), selected); }
};

uint32_t ActChooseItemProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_QUERY:
            static_cast<FrameMsgClassQuery*>(payload)->baseProc = CtlDefProc;
            static_cast<FrameMsgClassQuery*>(payload)->baseCreateParam = nullptr;
            break;
        // The list decides which item is selected and tells each one by message. Both messages
        // share a branch, and the comparison yields true for selected and false for deselected.
        case CTL_FRAMELIST_ITEM_MSG_SELECTED:
        case CTL_FRAMELIST_ITEM_MSG_DESELECTED:
            UiCtlInstanceGet<CActChooseItem>(hdr)->Select(hdr->msgId ==
                                                          CTL_FRAMELIST_ITEM_MSG_SELECTED);
            return 0;
        default:
            break;
    }
    return UiCtlInstanceClassProc<CActChooseItem>(hdr, payload, out);
}

class CActDlgChooseAccount : public UiCtlLayoutInstance {
public:
    void OnCreate(void*) override {
        const FrameId self = ThisFrame();
        ActCreateMarkup(self, ACT_CHOOSE_CHILD_TEXT, TextEncode(ACT_CHOOSE_TEXT));
        CtlViewChildDesc page = {
            CTL_FRAMELIST_STYLE_KEEP_SELECTION | CTL_FRAMELIST_STYLE_AUTO_SELECT,
            CtlFrameListSelectProc, nullptr};
        const FrameId list = FrameCreate(self, CTL_VIEW_STYLE_SCROLL_ON_RIGHT | ACT_STYLE_LAYOUTS,
                                         ACT_CHOOSE_CHILD_LIST, UiCtlViewProc, &page, nullptr);
        FramePushClass(list, UiCtlFrameArtProc, 0);
        ActCreateButton(self, UI_BTN_STYLE_ART | ACT_STYLE_LAYOUTS, ACT_CHOOSE_CHILD_CANCEL,
                        PORTAL_TEXT_CANCEL);
        ActCreateButton(self, UI_BTN_STYLE_ART | ACT_STYLE_LAYOUTS, ACT_CHOOSE_CHILD_OK,
                        ACT_TEXT_OK);
        // Cancel is created before OK, but the array puts OK first in the row.
        const uint32_t column[] = {ACT_CHOOSE_CHILD_TEXT, ACT_CHOOSE_CHILD_LIST};
        const uint32_t buttons[] = {ACT_CHOOSE_CHILD_OK, ACT_CHOOSE_CHILD_CANCEL};
        ActLayoutColumn(&m_layout, self, column, std::size(column), buttons, std::size(buttons));

        GcGameAccountList accounts = {};
        ActDlgGetClient().getGameAccountList(&accounts);
        // With no name array the count is taken as zero, whatever the list says.
        const uint32_t count = accounts.names ? accounts.count : 0;
        // All names are stored before the first item is made. Growing the vector moves its
        // strings, and a short name may be kept inside the string object itself, so pointers taken
        // during this loop could go stale.
        for (uint32_t i = 0; i < count; ++i) {
            // The names lie in one block of fixed-size slots, so slot i starts i *
            // GC_GAME_ACCOUNT_NAME_CHARS characters in. StrLen finds the length, which requires a
            // terminator in each slot.
            const char16_t* slot = accounts.names + size_t(i) * GC_GAME_ACCOUNT_NAME_CHARS;
            m_names.emplace_back(slot, StrLen(slot));
        }
        for (uint32_t i = 0; i < count; ++i)
            CtlFrameListAddItem(list, 0, i, ActChooseItemProc, m_names[i].data());
        // With nothing to choose, OK is turned off and the selection steps are skipped, leaving
        // Cancel as the way out.
        if (m_names.empty()) {
            FrameEnable(FrameGetChild(self, ACT_CHOOSE_CHILD_OK), 0);
            return;
        }
        // The order is set before the first item is looked up, because item codes follow the
        // server's order and not the sorted one. For Zed and Ann the codes are 0 and 1, but the
        // first item by name has code 1.
        CtlMsgSet84(list, ActChooseItemSort);
        uint32_t first = 0;
        CtlFrameListFindItem(list, CTL_FRAMELIST_REL_FIRST, 0, nullptr, &first);
        CtlMsgSet88(list, first);
        // Settles OK for the initial selection: if the first item is the account already held, OK
        // stays off until another is picked.
        UpdateOk();
    }

    void OnChildNotify(const FrameNotify* notify) override {
        if (ActIsAccountLink(notify, ACT_CHOOSE_CHILD_TEXT)) {
            UiOpenUrl(ACT_URL_ACCOUNT);
            return;
        }
        switch (notify->childCode) {
            case ACT_CHOOSE_CHILD_LIST:
                if (notify->notifyId == CTL_FRAMELIST_NOTIFY_SELECTED ||
                    notify->notifyId == CTL_FRAMELIST_NOTIFY_DESELECTED) {
                    // Selecting and deselecting both lead here, since OK depends on which item is
                    // selected now and not on which event came.
                    UpdateOk();
                } else if (notify->notifyId == CTL_FRAMELIST_NOTIFY_ITEM) {
                    // A repeated click on an item presses OK, when OK may be pressed.
                    const auto* item = reinterpret_cast<const FrameNotify*>(notify->p1);
                    if (item && item->notifyId == ACT_CHOOSE_ITEM_NOTIFY_REPEAT && CanChoose())
                        Choose();
                }
                break;
            case ACT_CHOOSE_CHILD_OK:
                // Needs no CanChoose, because UpdateOk keeps the button disabled whenever a choice
                // is not allowed. The repeated click above bypasses the button and so has to ask.
                if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED)
                    Choose();
                break;
            case ACT_CHOOSE_CHILD_CANCEL:
                if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED)
                    FrameMsgNotify(ThisFrame(), ACT_CHOOSE_NOTIFY_CANCEL, 0, 0);
                break;
            default:
                break;
        }
    }

private:
    FrameId List() const { return FrameGetChild(ThisFrame(), ACT_CHOOSE_CHILD_LIST); }

    // The list reports the selection as an item code, which is then turned into the item's frame.
    // Returns 0 when nothing is selected, and CanChoose depends on that.
    FrameId SelectedItem() const {
        uint32_t code = 0;
        if (!CtlFrameListGetSelection(List(), &code))
            return 0;
        return CtlFrameListGetItemFrameId(List(), code);
    }

    // The account already held cannot be chosen again.
    bool CanChoose() const {
        if (m_flags & (FLAG_BLOCKED | FLAG_TRANSACTION_ISSUED))
            return false;
        const FrameId item = SelectedItem();
        if (!item)
            return false;
        // Asked afresh each time and not stored. A null answer means no account is held, so every
        // selected item may be chosen; with Main held, selecting Main gives false and any other
        // name true.
        const char16_t* held = ActDlgGetClient().heldAccountName();
        return !held || StrCmp(ActChooseItemName(item), held) != 0;
    }
    void UpdateOk() { FrameEnable(FrameGetChild(ThisFrame(), ACT_CHOOSE_CHILD_OK), CanChoose()); }

    // Callers must have made sure that a choice is allowed; the assertions check only for an
    // earlier choice, a selection and a name.
    void Choose() {
        ASSERT(!(m_flags & FLAG_TRANSACTION_ISSUED));
        const FrameId selected = SelectedItem();
        ASSERT(selected);
        const char16_t* nameFrame = ActChooseItemName(selected);
        ASSERT(nameFrame);
        m_chosen = nameFrame;
        // Set before UpdateOk and before the owner is told: CanChoose is then false, so OK goes
        // off and a further repeated click is ignored while the owner works.
        m_flags |= FLAG_TRANSACTION_ISSUED;
        UpdateOk();
        // The owner receives a pointer into m_chosen, which is good only while the dialog lives,
        // so a name needed longer must be copied. This stays the last step, because nothing here
        // may touch the dialog once the owner has had the chance to close it.
        FrameMsgNotify(ThisFrame(), ACT_CHOOSE_NOTIFY_CHOSEN,
                       reinterpret_cast<uintptr_t>(m_chosen.c_str()), 0);
    }

    uint32_t m_flags = 0;
    // The dialog's own copy of the chosen name, so the pointer given to the owner does not depend
    // on the list items.
    std::u16string m_chosen;
    std::vector<std::u16string> m_names;   // the items point into these; they never change
};

}   // namespace

uint32_t ActDlgSecondaryAuthProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return ActDlgClassProc<CActDlgSecondaryAuth>(hdr, payload, out);
}

uint32_t ActDlgChooseAccountProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return ActDlgClassProc<CActDlgChooseAccount>(hdr, payload, out);
}
