/*
 * Runs the screen that lists an account's characters and lets the player select, play, create,
 * delete, rename and sort them. RebuildList is the centre: it fetches the slots, hands each one to
 * the owner and to the selector child as a card, and then settles the selection. Clicks arrive in
 * OnChildNotify and server replies in OnServerReply; the screen keeps the selected name and the
 * counts, and reports every outcome to its owner by notification. Play and delete requests disable
 * the frame behind a wait dialog until their reply enables it again. The owner may destroy the
 * screen inside a notification, so some paths check the frame before going on.
 */
#include "qv/ui/char/CharSelect.h"

#include <algorithm>
#include <cstring>

#include "base/rtl/Assert.h"
#include "base/rtl/FileId.h"
#include "base/rtl/Str.h"
#include "engine/controls/Ctl.h"
#include "engine/controls/CtlDropList.h"
#include "engine/frame/FrameForm.h"
#include "engine/text/Text.h"
#include "qv/net/cli/GcApi.h"
#include "qv/pref/Pref.h"
#include "qv/ui/Ui.h"
#include "qv/ui/char/CharDlg.h"
#include "qv/ui/char/CharModel.h"
#include "qv/ui/controls/UiCardSelect.h"
#include "qv/ui/char/CharInfo.h"
#include "qv/ui/char/CharOffer.h"
#include "qv/ui/char/CharOrder.h"
#include "qv/ui/char/CharSelectSort.h"
#include "qv/ui/char/CharSelector.h"
#include "qv/ui/controls/DlgWait.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/controls/UiCtlInstance.h"
#include "qv/ui/dialog/UiError.h"
#include "qv/mission/MissionCli.h"

namespace {

enum : uint32_t {
    TEXT_LOGOUT = 450,
    TEXT_PLAY = 451,
    TEXT_CREATE = 447,
    SELECT_TEXT_DELETE = 448,
    TEXT_EDIT_ACCOUNT = 449,
    TEXT_RENAME = 87533,
    TEXT_SLOT_COUNT = 41843,   // {1: slots, 2: characters}
};

constexpr uint32_t NAME_CHARS = 64;
constexpr uint32_t PRODUCT_SLOT = 1;
// Slots an account has without buying any; RefreshSlots adds the bought ones, so 3 products make 5
// slots.
constexpr uint32_t BASE_SLOTS = 2;
// The entry value that makes Play open the forced rename dialog; any other nonzero value goes to
// the error box.
constexpr uint32_t PLAY_NEEDS_NAME = 107;
constexpr uint32_t URL_STORE = 48;
constexpr uint32_t BUTTON_SOUND = 175328;
constexpr uint32_t HEADER_ART = 164426;
// The sort control sends this id as well, with the chosen order in p1.
constexpr uint32_t CLICKED = 6;
constexpr float FADE_SECONDS = 0.25f;
constexpr float HINT_FADE_SECONDS = 0.5f;
constexpr const char16_t* FORM = u"UiCharSelect";

// Result kinds it follows besides the requests' own.
enum : uint32_t {
    RESULT_PRODUCTS_CHANGED = 20,
    RESULT_ACCOUNT_CHANGED = GC_CODE_ACCOUNT_UPDATE,
    RESULT_DELETE = GC_CODE_DELETE_CHARACTER,
    // Playing a listed character goes through GcCreateCharacter, so its reply comes under the
    // creation code.
    RESULT_PLAY = GC_CODE_CREATE_CHARACTER,
    RESULT_SUMMARY = GC_CODE_CHARACTER_SUMMARY,
    RESULT_OFFER = GC_CODE_PURCHASE_INFO,
};
// Request kinds the wait dialogs cancel.
constexpr uint32_t REQUEST_DELETE = 12;
constexpr uint32_t REQUEST_PLAY = 17;

// The status travels as the item's data, and PlayRecord reads it back from the selected item.
struct StatusItem {
    uint32_t textId;
    uint32_t status;
};
// Items are added in this order, which is not the order of the status values: the first carries 1
// and the last 0. An item's index must therefore never be taken for its status.
constexpr StatusItem s_statusItems[] = {{71971, 1}, {71968, 3}, {71969, 2}, {71970, 0}};

struct ButtonDef {
    uint32_t code;
    const char16_t* form;
    uint32_t styles;
    uint32_t textId;
};
// Play and Create each appear twice, once for a screen with a selection and once for a screen
// without. UpdateButtons shows one of each pair, and both buttons of a pair lead to the same
// action.
constexpr ButtonDef s_buttons[] = {
    {CHAR_SELECT_PLAY, u"Play", 0x620000, TEXT_PLAY},
    {CHAR_SELECT_CREATE, u"CharCreate", 0x220000, TEXT_CREATE},
    {CHAR_SELECT_PLAY_NO_CHAR, u"PlayNoChar", 0x220000, TEXT_PLAY},
    {CHAR_SELECT_CREATE_NO_CHAR, u"CharCreateNoChar", 0x620000, TEXT_CREATE},
    {CHAR_SELECT_DELETE, u"CharDelete", 0x220002, SELECT_TEXT_DELETE},
    {CHAR_SELECT_LOGOUT, u"Logout", 0x222000, TEXT_LOGOUT},
    {CHAR_SELECT_EDIT_ACCOUNT, u"EditAcct", 0x220000, TEXT_EDIT_ACCOUNT},
    {CHAR_SELECT_RENAME, u"CharRename", 0x220002, TEXT_RENAME},
};

// An empty m_selectedChar means that nothing is selected. After a change to the selection, the
// counts or the enabled state, UpdateButtons has to run, since the buttons do not follow by
// themselves.
class UiCharSelect : public UiCtlInstance {
public:
    // The selector, the slot text and the buttons must exist before RebuildList runs, because it
    // fills and updates them through Child and silently skips those that are missing.
    void OnCreate(void* createParam) override {
        (void)createParam;
        // Kept in a local so that the frame can still be tested after CreateClicked, when the
        // screen may be gone.
        const FrameId frame = ThisFrame();
        FrameMouseSetFlags(frame, 0, 0xFFFFFFFF);
        for (const ButtonDef& def : s_buttons) {
            FrameCreate(frame, def.styles, def.code, UiCtlBtnProc,
                        const_cast<char16_t*>(TextEncode(def.textId)), def.form);
        }
        // Without credits the button is both disabled and made fully transparent. UpdateButtons
        // then leaves it alone, and RefreshSlots brings it back once there are credits.
        if (!CharRenameCreditsLeft()) {
            const FrameId rename = Child(CHAR_SELECT_RENAME);
            FrameEnable(rename, 0);
            FrameSetOpacity(rename, 0);
        }
        const FrameId status = FrameCreate(frame, 0, CHAR_SELECT_STATUS, UiCtlDropListProc, nullptr,
                                           u"StatusOverride");
        for (const StatusItem& item : s_statusItems) {
            CtlDropListAdd add = {TextEncode(item.textId), item.status};
            FrameMsgSend(status, CTL_DROPLIST_MSG_ADD_ITEM, &add, nullptr);
        }
        FrameMsgSend(status, CTL_DROPLIST_MSG_SET_SELECTION, FrameMsgWord(0), nullptr);
        CharSelectOfferRequest();
        const FrameId selector =
            FrameCreate(frame, 0, CHAR_SELECT_SELECTOR, CharSelectorProc, nullptr, u"Selector");
        FrameSetDepth(selector, -1);
        const FrameId sort =
            FrameCreate(frame, 0x300, CHAR_SELECT_SORT, CharSelectSortProc, nullptr, u"Sort");
        FrameSetDepth(sort, 2);
        const FrameId slots = FrameCreate(frame, 0x4000, CHAR_SELECT_SLOT_COUNT, UiCtlTextProc,
                                          nullptr, u"SlotCount");
        CtlMsgSet75(slots, 8);
        // With no selection RebuildList takes its second branch and starts from the client's
        // current character.
        m_selectedChar[0] = 0;
        // Also sets m_charCount, which the test below depends on.
        RebuildList(PrefGetEnumValue(PREF_ENUM_CHAR_SORT_ORDER));
        FrameFade(frame, 0, 1, FADE_SECONDS, 4);
        // An account without characters goes straight to creation.
        if (!m_charCount)
            CreateClicked();
        // The owner may have replaced this screen while it handled the create notification; then
        // nothing more may be done with the frame.
        if (!FrameIsValid(frame))
            return;
        FrameApplyForm(frame, FORM);
        FrameMsgRegister(frame, UI_MSG_MISSION_CHAPTERS);
        FrameMsgRegister(frame, UI_MSG_CHAR_SELECT_OFFER);
        FrameMsgRegister(frame, FRAME_MSG_APP_EVENT);
    }

    void OnBuildLayers(const FrameContentLayersParams* params) override {
        if (!(params->layers & 1))
            return;
        char16_t art[3];
        BuildArchiveFilePath(HEADER_ART, art);
        const uint32_t dims[2] = {256, 64};
        const uint32_t origin[2] = {0, 0};
        const float w = params->clientSize.x;
        const float h = params->clientSize.y;
        // The band is 64 high at the upper end of the y range and as wide as the client area: a
        // height of 600 gives y from 536 to 600.
        const RectF band = {0, h - 64, w, h};
        FrameContentAddArt(ThisFrame(), &band, art, dims, origin, dims, 7, 18, 0, nullptr);
    }

    // The argument is not needed because UpdateButtons asks the frame itself. This is how
    // disabling the frame for a request or a dialog reaches the separate buttons.
    void OnEnable(uint32_t enabled) override {
        (void)enabled;
        UpdateButtons();
    }

    void OnShow(uint32_t shown) override {
        if (const FrameId selector = Child(CHAR_SELECT_SELECTOR))
            FrameShow(selector, shown);
    }

    void OnChildNotify(const FrameNotify* notify) override {
        // Any child with a nonzero code that sends this id makes the sound, so the sort control
        // and the hint do so too, not only the buttons.
        if (notify->notifyId == CLICKED && notify->childCode != 0) {
            char16_t sound[3];
            BuildArchiveFilePath(BUTTON_SOUND, sound);
            UiPlaySound(sound, nullptr);
        }
        const uint32_t id = notify->notifyId;
        switch (notify->childCode) {
            // Child code 1 with id 11 leaves by the same notification as the logout button.
            case 1:
                if (id == 11)
                    FrameMsgNotify(ThisFrame(), CHAR_SELECT_NOTIFY_LOGOUT, 0, 0);
                break;
            case CHAR_SELECT_LOGOUT:
                if (id == CLICKED)
                    FrameMsgNotify(ThisFrame(), CHAR_SELECT_NOTIFY_LOGOUT, 0, 0);
                break;
            case CHAR_SELECT_PLAY:
            case CHAR_SELECT_PLAY_NO_CHAR:
                if (id == CLICKED)
                    Play();
                break;
            case CHAR_SELECT_PURCHASE:
                if (id == CLICKED)
                    UiOpenUrl(URL_STORE);
                break;
            case CHAR_SELECT_CREATE:
            case CHAR_SELECT_CREATE_NO_CHAR:
                if (id == CLICKED)
                    CreateClicked();
                break;
            case CHAR_SELECT_DELETE:
                if (id == CLICKED)
                    OpenDialog(CHAR_SELECT_DELETE_DLG, CharDeleteDlgProc);
                break;
            case CHAR_SELECT_EDIT_ACCOUNT:
                if (id == CLICKED)
                    FrameMsgNotify(ThisFrame(), CHAR_SELECT_NOTIFY_EDIT_ACCOUNT, 0, 0);
                break;
            case CHAR_SELECT_DELETE_DLG:
                // The comparison doubles as the new state: created gives 0 and disables the screen
                // under the dialog, destroying gives 1 and enables it again.
                if (id == FRAME_NOTIFY_CREATED || id == FRAME_NOTIFY_DESTROYING)
                    FrameEnable(ThisFrame(), id == FRAME_NOTIFY_DESTROYING);
                else if (id == CHAR_DLG_NOTIFY_DONE)
                    Delete(reinterpret_cast<const char16_t*>(notify->p1));
                break;
            case CHAR_SELECT_RENAME:
                if (id == CLICKED)
                    OpenDialog(CHAR_SELECT_PAID_RENAME_DLG, CharPaidRenameDlgProc);
                break;
            // The paid and the forced rename end alike: both hand over the old and the new name,
            // and the screen only has to carry the change through.
            case CHAR_SELECT_PAID_RENAME_DLG:
            case CHAR_SELECT_FORCED_RENAME_DLG:
                if (id == FRAME_NOTIFY_CREATED || id == FRAME_NOTIFY_DESTROYING)
                    FrameEnable(ThisFrame(), id == FRAME_NOTIFY_DESTROYING);
                else if (id == CHAR_DLG_NOTIFY_DONE)
                    NewName(*reinterpret_cast<const CharDlgNames*>(notify->p1));
                break;
            case CHAR_SELECT_SELECTOR:
                if (id == CHAR_SELECTOR_NOTIFY_CHOICE)
                    Chosen(*reinterpret_cast<const CharSelectorChoice*>(notify->p1));
                break;
            case CHAR_SELECT_SORT:
                if (id == CLICKED) {
                    const uint32_t order = uint32_t(notify->p1);
                    // Saved before the rebuild, so the next OnCreate starts with the same order.
                    PrefSetEnumValue(PREF_ENUM_CHAR_SORT_ORDER, order);
                    RebuildList(order);
                }
                break;
            case CHAR_SELECT_DELETE_WAIT:
                // This only asks for the cancellation. Removing the wait dialog and enabling the
                // frame are left to DeleteReply, as PlayReply does for the play request.
                if (id == 7)
                    GcCancelRequest(REQUEST_DELETE);
                break;
            case CHAR_SELECT_PLAY_WAIT:
                if (id == 7)
                    GcCancelRequest(REQUEST_PLAY);
                break;
            case CHAR_SELECT_HINT:
                HintNotify(id, notify->p1);
                break;
            case CHAR_SELECT_HINT_DETAIL:
                if (id == 8)
                    HintDetailClosed(notify->p1 != 0);
                break;
            default:
                break;
        }
    }

    void OnServerReply(const FrameMsgAppEvent* reply) override {
        switch (reply->code) {
            case RESULT_PRODUCTS_CHANGED:
            case RESULT_ACCOUNT_CHANGED:
                RefreshSlots();
                break;
            case RESULT_DELETE:
                DeleteReply(reply);
                break;
            case RESULT_PLAY:
                PlayReply(reply);
                break;
            case RESULT_SUMMARY:
                // Keeps the order in force. A selection survives the rebuild because RebuildList
                // selects the same name again.
                RebuildList(m_sortOrder);
                break;
            case RESULT_OFFER:
                OfferReply(reply);
                break;
            default:
                break;
        }
    }

    // Not one of the overridden handlers: UiCharSelectProc calls it, and only for the ids it
    // lists, so a new case here needs a new case there.
    uint32_t OnMessage(uint32_t msgId, void* payload, void* out) {
        switch (msgId) {
            case CHAR_SELECT_MSG_GET_SLOT:
                ASSERT(out);
                *static_cast<uint32_t*>(out) = m_selectedSlot;
                return 0;
            case CHAR_SELECT_MSG_PLAY:
                // The payload must name a character: a null or empty name clears the selection,
                // and Play asserts that there is one. With notify false, the sender gets no
                // selection notification for its own request.
                Select(static_cast<const char16_t*>(payload), false);
                Play();
                return 0;
            case CHAR_SELECT_MSG_SELECT:
                Select(static_cast<const char16_t*>(payload), false);
                return 0;
            case UI_MSG_MISSION_CHAPTERS:
                RefreshSlots();
                return 0;
            // The flags are 0 until an offer reply has come.
            case UI_MSG_CHAR_SELECT_OFFER: {
                ASSERT(out);
                *FrameBroadcastReadOut<UI_MSG_CHAR_SELECT_OFFER>(out) = {0, m_offerFlags, 0};
                return 0;
            }
            default:
                return 0;
        }
    }

private:
    FrameId Child(uint32_t code) const { return FrameGetChild(ThisFrame(), code); }
    bool Selected() const { return m_selectedChar[0] != 0; }

    // Works out the buttons' state afresh from the frame's enabled state, the selection and the
    // two counts, so it may be called at any time and as often as needed. Children that do not
    // exist are passed over.
    void UpdateButtons() {
        const bool e = FrameIsEnabled(ThisFrame());
        const bool s = Selected();
        auto set = [this](uint32_t code, bool enable) {
            if (const FrameId child = Child(code))
                FrameEnable(child, enable);
        };
        auto show = [this](uint32_t code, bool shown) {
            if (const FrameId child = Child(code))
                FrameShow(child, shown);
        };
        show(CHAR_SELECT_CREATE, s);
        show(CHAR_SELECT_PLAY, s);
        show(CHAR_SELECT_CREATE_NO_CHAR, !s);
        show(CHAR_SELECT_PLAY_NO_CHAR, !s);
        // With 2 characters in 2 slots there is no room and both create buttons are off; a third
        // slot turns them on.
        const bool room = m_charCount < m_slotCount;
        set(CHAR_SELECT_CREATE, e && room);
        set(CHAR_SELECT_CREATE_NO_CHAR, e && room);
        set(CHAR_SELECT_DELETE, e && m_charCount > 0 && s);
        // Without credits the rename button stays as creation or the last refresh left it.
        if (CharRenameCreditsLeft())
            set(CHAR_SELECT_RENAME, e && m_charCount > 0 && s);
        set(CHAR_SELECT_EDIT_ACCOUNT, e);
        set(CHAR_SELECT_LOGOUT, e);
        set(CHAR_SELECT_PLAY, e && s);
        set(CHAR_SELECT_PLAY_NO_CHAR, e && s);
        set(CHAR_SELECT_STATUS, e && s);
    }

    void SetSlotText() {
        if (const FrameId slots = Child(CHAR_SELECT_SLOT_COUNT))
            CtlMsgSet76(slots,
                        TextEncodeParams(TEXT_SLOT_COUNT, 1, m_slotCount, 2, m_charCount, 0));
    }

    // The panel is made on first use, with the name as its creation parameter. Later calls find
    // the child, send it the new name as message 75 and fade it in again.
    void ShowInfo(const char16_t* name) {
        const FrameId frame = ThisFrame();
        if (const FrameId info = Child(CHAR_SELECT_INFO)) {
            FrameMsgSend(info, 75, const_cast<char16_t*>(name), nullptr);
            FrameFade(info, 0, 1, FADE_SECONDS, 0);
            return;
        }
        const FrameId info = FrameCreate(frame, 0, CHAR_SELECT_INFO, CharSelectInfoProc,
                                         const_cast<char16_t*>(name), u"Info");
        FrameApplyForm(frame, FORM);
        FramePushClass(info, CharSelectInfoArtProc, 0);
        FrameSetDepth(info, 1);
        FrameFade(info, 0, 1, FADE_SECONDS, 4);
    }

    // The panel is only faded out and stays a child, which is why ShowInfo looks for it before
    // creating one.
    void HideInfo() {
        if (const FrameId info = Child(CHAR_SELECT_INFO))
            FrameFade(info, 1, 0, FADE_SECONDS, 0);
    }

    // The name may be the selection itself, or a record's name without a terminator.
    void Select(const char16_t* name, bool notify) {
        // The copy is made before m_selectedChar is written, since name may point into it. The
        // messages below also use the copy, so a handler that changes the selection does not
        // change the text they carry.
        char16_t copy[NAME_CHARS] = {};
        if (name)
            StrCopy(copy, name, NAME_CHARS);
        StrCopy(m_selectedChar, copy, NAME_CHARS);
        if (copy[0])
            ShowInfo(copy);
        else
            HideInfo();
        UpdateButtons();
        // No selection is sent as null and not as an empty string; RebuildList does the same.
        const char16_t* selection = copy[0] ? copy : nullptr;
        if (notify)
            FrameMsgNotify(ThisFrame(), CHAR_SELECT_NOTIFY_SELECTION,
                           reinterpret_cast<uintptr_t>(selection), 0);
        // The selector is told even when the owner is not, so its marked card follows selections
        // made by message.
        if (const FrameId selector = Child(CHAR_SELECT_SELECTOR))
            FrameMsgSend(selector, CHAR_SELECTOR_MSG_SELECT, const_cast<char16_t*>(selection),
                         nullptr);
    }

    // The owner hears of a card before the selector does. A null entry and model stand for a free
    // slot. The struct is a local, so its address is good only during the two calls.
    void AddCard(const GcCharacterEntry* entry, CharSelectModel* model) {
        CharSelectCardAdded card = {entry, model};
        FrameMsgNotify(ThisFrame(), CHAR_SELECT_NOTIFY_CARD_ADDED,
                       reinterpret_cast<uintptr_t>(&card), 0);
        if (const FrameId selector = Child(CHAR_SELECT_SELECTOR))
            FrameMsgSend(selector, CHAR_SELECTOR_MSG_ADD_CARD, &card, nullptr);
    }

    void ReadSelectedSlot() {
        int32_t slot = -1;
        if (const FrameId selector = Child(CHAR_SELECT_SELECTOR))
            FrameMsgSend(selector, CHAR_SELECTOR_MSG_GET_SELECTED, nullptr, &slot);
        // Without a selector, or with nothing selected in it, the slot falls back to 0 and never
        // holds the -1.
        m_selectedSlot = slot < 0 ? 0 : uint32_t(slot);
    }

    void RebuildList(uint32_t sortOrder) {
        const FrameId frame = ThisFrame();
        m_sortOrder = sortOrder;
        TArray<CharSelectSlot> list;
        // Sets both counts, so it has to come before the slot text and before UpdateButtons.
        CharSelectBuildList(&list, &m_charCount, &m_slotCount);
        SetSlotText();
        CharSelectOrderList(sortOrder, &list);
        // Goes out before the first card, so the owner can tell the new run of cards from the old
        // one.
        FrameMsgNotify(frame, CHAR_SELECT_NOTIFY_REBUILD, 0, 0);
        if (const FrameId selector = Child(CHAR_SELECT_SELECTOR))
            FrameMsgSend(selector, CHAR_SELECTOR_MSG_CLEAR, nullptr, nullptr);
        for (const CharSelectSlot& slot : list) {
            // An empty name marks a slot without a character; it still gets a card, so free slots
            // can be chosen too.
            if (!slot.characterInfo.name[0]) {
                AddCard(nullptr, nullptr);
                continue;
            }
            auto* model = new CharSelectModel();
            // The reference held here keeps the model alive while the card is handed round. It is
            // dropped right after, so a receiver that keeps the model must take a reference of its
            // own.
            model->AddRef();
            AddCard(&slot.characterInfo, model);
            model->Release();
        }
        if (Selected()) {
            Select(m_selectedChar, true);
        } else {
            // Nothing was selected, so the client's current character is proposed. An entry with a
            // nonzero state is not taken, and the selection then stays empty.
            GcCharacterEntry current;
            GcFindCharacter(nullptr, &current);
            if (!current.state)
                StrCopy(m_selectedChar, current.name, GC_NAME_CHARS);
            // The panel stands beside the selection from the start, not from the first click.
            if (Selected())
                ShowInfo(m_selectedChar);
            UpdateButtons();
            const char16_t* selection = Selected() ? m_selectedChar : nullptr;
            FrameMsgNotify(frame, CHAR_SELECT_NOTIFY_SELECTION,
                           reinterpret_cast<uintptr_t>(selection), 0);
            if (const FrameId selector = Child(CHAR_SELECT_SELECTOR))
                FrameMsgSend(selector, CHAR_SELECTOR_MSG_SELECT, const_cast<char16_t*>(selection),
                             nullptr);
        }
        // Comes last, because the selector knows its slot only after the cards are in and the
        // selection has been sent.
        ReadSelectedSlot();
    }

    // Takes up a changed slot count or changed rename credits without a rebuild, so the existing
    // cards and the selection stay as they are.
    void RefreshSlots() {
        FrameApplyForm(ThisFrame(), FORM);
        const uint32_t slots = GcGetProductCount(PRODUCT_SLOT) + BASE_SLOTS;
        // Adds one empty card for each slot gained: going from 2 slots to 4 runs for slots 2 and
        // 3. When the number has not grown, nothing is added.
        for (uint32_t slot = m_slotCount; slot < slots; ++slot)
            AddCard(nullptr, nullptr);
        const FrameId rename = Child(CHAR_SELECT_RENAME);
        if (CharRenameCreditsLeft()) {
            FrameEnable(rename, 1);
            FrameSetOpacity(rename, 1);
        } else {
            FrameEnable(rename, 0);
            FrameSetOpacity(rename, 0);
        }
        // Set only now, because the loop above starts from the old count.
        m_slotCount = slots;
        SetSlotText();
        // Must follow the rename block: that block enables the button whenever there are credits,
        // and UpdateButtons then narrows this to an enabled screen with a selected character.
        UpdateButtons();
    }

    void CreateClicked() {
        int32_t slot = -1;
        if (const FrameId selector = Child(CHAR_SELECT_SELECTOR))
            FrameMsgSend(selector, CHAR_SELECTOR_MSG_GET_SELECTED, nullptr, &slot);
        // When the selector reports no slot, the one remembered from the last choice or rebuild is
        // used.
        const uint32_t target = slot == -1 ? m_selectedSlot : uint32_t(slot);
        m_selectedChar[0] = 0;
        // Nothing may touch the members after this call, as the owner may destroy the screen in
        // it; OnCreate and RemoveName check for that once they are back.
        FrameMsgNotify(ThisFrame(), CHAR_SELECT_NOTIFY_CREATE, target, 0);
    }

    // Every dialog opened here works on the selected name, so without one nothing opens. A dialog
    // already open under the code is not opened a second time.
    void OpenDialog(uint32_t code, FFrameProc proc) {
        if (!Selected() || Child(code))
            return;
        const FrameId dialog = FrameCreate(ThisFrame(), 0x30, code, proc, m_selectedChar, nullptr);
        FramePushClass(dialog, UiCtlDlgProc, 0);
    }

    // Gathers what the owner gets with the play notification: the character's id, name and summary
    // from the entry, and the status from the drop list.
    CharSelectPlayRecord PlayRecord(const GcCharacterEntry& entry) const {
        CharSelectPlayRecord record = {};
        memcpy(record.characterId, entry.characterId, GC_ID_BYTES);
        memcpy(record.name, entry.name, sizeof record.name);
        // The count comes from the server; the record never claims more than it carries.
        record.summaryBytes = entry.summaryBytes <= GC_SUMMARY_MAX ? entry.summaryBytes : 0;
        memcpy(record.summary, entry.summary, sizeof record.summary);
        CtlDropListData data = {0, 0};
        if (const FrameId status = Child(CHAR_SELECT_STATUS)) {
            int32_t index = 0;
            FrameMsgSend(status, CTL_DROPLIST_MSG_GET_SELECTION, &index, nullptr);
            // A list with no selected item reports a negative index and is read as its first item.
            data.index = uint32_t(index < 0 ? 0 : index);
            // The struct goes in with the index and comes back with the item's data. Without the
            // drop list the data stays 0.
            FrameMsgSend(status, CTL_DROPLIST_MSG_GET_ITEM_DATA, &data, nullptr);
        }
        record.statusOverride = data.data;
        return record;
    }

    // Ends in one of four ways: the forced rename dialog, an error box, an immediate play
    // notification, or a request to the server whose answer PlayReply handles.
    void Play() {
        ASSERT_TEXT(Selected(), "m_selectedChar[0]");
        GcCharacterEntry entry;
        GcFindCharacter(m_selectedChar, &entry);
        if (entry.value == PLAY_NEEDS_NAME) {
            OpenDialog(CHAR_SELECT_FORCED_RENAME_DLG, CharRenameDlgProc);
            return;
        }
        if (entry.value) {
            UiErrorBoxCreateForCode(ThisFrame(), CHAR_SELECT_ERROR, entry.value);
            return;
        }
        GcCharacterEntry current;
        GcFindCharacter(nullptr, &current);
        // The character is already the client's current one, so no request is needed and the owner
        // is told at once.
        if (current.name[0] && !StrCmp(current.name, m_selectedChar, GC_NAME_CHARS)) {
            const CharSelectPlayRecord record = PlayRecord(entry);
            FrameMsgNotify(ThisFrame(), CHAR_SELECT_NOTIFY_PLAY,
                           reinterpret_cast<uintptr_t>(&record), 0);
            return;
        }
        const FrameId frame = ThisFrame();
        // Keeps the player from starting anything else while the request runs; PlayReply enables
        // the frame again.
        FrameEnable(frame, 0);
        FrameCreate(frame, 0, CHAR_SELECT_PLAY_WAIT, DlgNetCancelProc, nullptr, nullptr);
        FrameBroadcastSend<UI_MSG_CHAT_START>({0, 0});
        GcCreateCharacter(m_selectedChar);
    }

    // The result word of a reply; false for a reply too short to hold one.
    static bool ReplyResult(const FrameMsgAppEvent* reply, uint32_t* result) {
        if (!reply->data || reply->bytes < sizeof(uint32_t))
            return false;
        // Copied and not cast, since the reply's bytes need not be aligned for a 32-bit read.
        memcpy(result, reply->data, sizeof *result);
        return true;
    }

    // The error box reads the whole record of the kind; a shorter reply is read as far as it
    // goes, the rest zero.
    template <typename Record>
    void ShowResultError(uint32_t kind, const FrameMsgAppEvent* reply) {
        // Callers have passed ReplyResult first, so the reply's data is not null here.
        Record record = {};
        memcpy(&record, reply->data, std::min<size_t>(reply->bytes, sizeof record));
        UiErrorBoxCreateForResult(ThisFrame(), CHAR_SELECT_ERROR, kind, &record);
    }

    void PlayReply(const FrameMsgAppEvent* reply) {
        uint32_t result = 0;
        if (!ReplyResult(reply, &result))
            return;
        // The wait dialog goes and the screen is enabled before the result is looked at, so
        // success, failure and the silent result 1 all leave a usable screen.
        if (const FrameId wait = Child(CHAR_SELECT_PLAY_WAIT))
            FrameDestroy(wait);
        FrameEnable(ThisFrame(), 1);
        if (result == 0) {
            // The selection may have been cleared while the request ran; then there is no
            // character to play.
            if (!Selected())
                return;
            GcCharacterEntry entry;
            // Looked up again and not kept from Play, so the record is built from what the client
            // knows after the reply.
            GcFindCharacter(m_selectedChar, &entry);
            const CharSelectPlayRecord record = PlayRecord(entry);
            FrameMsgNotify(ThisFrame(), CHAR_SELECT_NOTIFY_PLAY,
                           reinterpret_cast<uintptr_t>(&record), 0);
        } else if (result != 1) {
            ShowResultError<GcCreateCharacterResult>(RESULT_PLAY, reply);
        }
    }

    void Delete(const char16_t* name) {
        const FrameId frame = ThisFrame();
        FrameEnable(frame, 0);
        FrameCreate(frame, 0, CHAR_SELECT_DELETE_WAIT, DlgNetCancelProc, nullptr, nullptr);
        GcDeleteCharacter(name);
    }

    void DeleteReply(const FrameMsgAppEvent* reply) {
        uint32_t result = 0;
        if (!ReplyResult(reply, &result))
            return;
        if (const FrameId wait = Child(CHAR_SELECT_DELETE_WAIT))
            FrameDestroy(wait);
        FrameEnable(ThisFrame(), 1);
        if (result == 0) {
            // The name travels in the reply: without it there is nothing to remove.
            if (reply->bytes < sizeof(GcNameResult))
                return;
            GcNameResult record;
            memcpy(&record, reply->data, sizeof record);
            // One character longer than the field and zero-filled, so a name that fills the whole
            // field is still terminated.
            char16_t name[GC_NAME_CHARS + 1] = {};
            memcpy(name, record.name, sizeof record.name);
            RemoveName(name);
        } else if (result != 1) {
            ShowResultError<GcNameResult>(RESULT_DELETE, reply);
        }
    }

    // Takes a deleted character out everywhere: first the owner, then the selector, the saved
    // order and the count, and last a rebuild from the client's list. The frame is tested after
    // the calls to the owner and the selector, before any member is used again.
    void RemoveName(const char16_t* name) {
        const FrameId frame = ThisFrame();
        // Only a stray reply names a character when none is listed; the count must not wrap.
        if (!m_charCount)
            return;
        FrameMsgNotify(frame, CHAR_SELECT_NOTIFY_DELETED, reinterpret_cast<uintptr_t>(name), 0);
        if (!FrameIsValid(frame))
            return;
        if (const FrameId selector = Child(CHAR_SELECT_SELECTOR))
            FrameMsgSend(selector, CHAR_SELECTOR_MSG_REMOVE, const_cast<char16_t*>(name), nullptr);
        if (!FrameIsValid(frame))
            return;
        // Cleared whichever character was deleted, so the rebuild below does not select a name
        // that is gone but falls back to the current character.
        m_selectedChar[0] = 0;
        UpdateButtons();
        HideInfo();
        CharSelectRemoveFromSavedOrder(name);
        // Going from 1 to 0 sends the player to creation with slot 0. If the screen outlives that,
        // the rebuild still runs and leaves only free slots.
        if (--m_charCount == 0) {
            m_selectedChar[0] = 0;
            UpdateButtons();
            if (const FrameId selector = Child(CHAR_SELECT_SELECTOR))
                FrameMsgSend(selector, CHAR_SELECTOR_MSG_SELECT, nullptr, nullptr);
            FrameMsgNotify(frame, CHAR_SELECT_NOTIFY_CREATE, 0, 0);
            // Creation may replace this screen at once.
            if (!FrameIsValid(frame) || FrameIsDestroying(frame))
                return;
        }
        RebuildList(m_sortOrder);
    }

    void NewName(const CharDlgNames& names) {
        // Copied because the dialog's names are const and the terminators below have to be
        // written.
        CharDlgNames copy = names;
        copy.oldName[GC_NAME_CHARS - 1] = 0;
        copy.newName[GC_NAME_CHARS - 1] = 0;
        HideInfo();
        ShowInfo(copy.newName);
        StrCopy(m_selectedChar, copy.newName, NAME_CHARS);
        FrameMsgNotify(ThisFrame(), CHAR_SELECT_NOTIFY_RENAMED, reinterpret_cast<uintptr_t>(&copy),
                       0);
        // The card is renamed in place by its old name; there is no rebuild, so the list order
        // does not change here.
        CharSelectorRename rename = {};
        memcpy(rename.oldName, copy.oldName, sizeof rename.oldName);
        memcpy(rename.newName, copy.newName, sizeof rename.newName);
        if (const FrameId selector = Child(CHAR_SELECT_SELECTOR))
            FrameMsgSend(selector, CHAR_SELECTOR_MSG_RENAME, &rename, nullptr);
    }

    void Chosen(const CharSelectorChoice& choice) {
        Select(choice.name, true);
        // Stored before CreateClicked can run, because that falls back on it when the selector
        // reports no slot.
        m_selectedSlot = choice.index < 0 ? 0 : uint32_t(choice.index);
        // A choice without activate only selects. With it, a card that has a name plays that
        // character and an empty slot leads to creation.
        if (!choice.activate)
            return;
        if (choice.name && choice.name[0])
            Play();
        else
            CreateClicked();
    }

    void OfferReply(const FrameMsgAppEvent* reply) {
        // Two words, 8 bytes, are needed: the flags are the second word, and the first is not
        // used.
        if (!reply->data || reply->bytes < 2 * sizeof(uint32_t))
            return;
        uint32_t words[2];
        memcpy(words, reply->data, sizeof words);
        m_offerFlags = words[1];
        m_offerReceived = 1;
        const FrameId frame = ThisFrame();
        // The first reply creates the purchase panel; later ones find it and only send it the new
        // flags.
        FrameId offer = Child(CHAR_SELECT_PURCHASE);
        if (!offer)
            offer = FrameCreate(frame, 0, CHAR_SELECT_PURCHASE, CharSelectOfferProc, nullptr,
                                u"Purchase");
        FrameMsgSend(offer, 70, FrameMsgWord(m_offerFlags), nullptr);
        FrameApplyForm(frame, FORM);
    }

    // Id 6 swaps the hint for its detail. Id 7 brings the number of hints and fades the hint in if
    // there are some; a count of 0 leaves the display as it is.
    void HintNotify(uint32_t id, uintptr_t p1) {
        const FrameId hint = Child(CHAR_SELECT_HINT);
        const FrameId detail = Child(CHAR_SELECT_HINT_DETAIL);
        if (id == 6) {
            if (detail)
                FrameFade(detail, 0, 1, HINT_FADE_SECONDS, 2);
            if (hint)
                FrameFade(hint, 1, 0, HINT_FADE_SECONDS, 0);
        } else if (id == 7) {
            m_hintCount = uint32_t(p1);
            if (m_hintCount && hint)
                FrameFade(hint, 0, 1, HINT_FADE_SECONDS, 0);
        }
    }

    // Each detail that was seen takes one off the count, and the hint comes back while some
    // remain. From 2, the first close leaves 1 and shows the hint again; the second leaves 0 and
    // fades it out. The test for 0 keeps the count from wrapping.
    void HintDetailClosed(bool seen) {
        if (seen && m_hintCount)
            --m_hintCount;
        if (const FrameId hint = Child(CHAR_SELECT_HINT)) {
            if (m_hintCount)
                FrameFade(hint, 0, 1, HINT_FADE_SECONDS, 0);
            else
                FrameFade(hint, 1, 0, HINT_FADE_SECONDS, 0);
        }
        if (const FrameId detail = Child(CHAR_SELECT_HINT_DETAIL))
            FrameFade(detail, 1, 0, HINT_FADE_SECONDS, 0);
    }

    uint32_t m_charCount = 0;
    // Starts nonzero, so until id 7 brings a real count, closing a detail brings the hint back.
    uint32_t m_hintCount = 0xFFFFFFFF;
    uint32_t m_offerFlags = 0;
    uint32_t m_offerReceived = 0;
    char16_t m_selectedChar[NAME_CHARS] = {};
    // The last slot chosen or read from the selector, 0 when there was none;
    // CHAR_SELECT_MSG_GET_SLOT returns it.
    uint32_t m_selectedSlot = 0;
    uint32_t m_slotCount = 0;
    // The order of the last rebuild, kept for rebuilds that a reply or a deletion starts and that
    // bring no order of their own.
    uint32_t m_sortOrder = 0;
};

}   // namespace

// The listed messages go to the instance's OnMessage; everything else, creation included, goes to
// the shared class procedure.
uint32_t UiCharSelectProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case CHAR_SELECT_MSG_GET_SLOT:
        case CHAR_SELECT_MSG_PLAY:
        case CHAR_SELECT_MSG_SELECT:
        case UI_MSG_MISSION_CHAPTERS:
        case UI_MSG_CHAR_SELECT_OFFER:
            return UiCtlInstanceGet<UiCharSelect>(hdr)->OnMessage(hdr->msgId, payload, out);
        default:
            return UiCtlInstanceClassProc<UiCharSelect>(hdr, payload, out);
    }
}
