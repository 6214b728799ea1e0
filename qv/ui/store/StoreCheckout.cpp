// The checkout page: the cart in its compact panel, the card form, the billing address form and the
// price summary. The page asks the shop for the cart's subtotal, which also names the card types
// the player may pay with, tells the store frame whether everything a purchase needs is filled in,
// and fills the purchase's record from its forms.
//
// Readiness (m_checks): the address form complete, the card form complete, a subtotal received for
// the cart as it is, no cart line of quantity 0; every change of it notifies the store frame
// (STORE_NOTIFY_PRESSED, p1: all four hold). The subtotal reply comes from the server: one outside
// the tables' limits is refused like an error result, the forms untouched.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "base/rtl/Assert.h"
#include "base/rtl/Str.h"
#include "engine/controls/Ctl.h"
#include "engine/controls/CtlBtn.h"
#include "engine/controls/CtlDropList.h"
#include "engine/controls/CtlEdit.h"
#include "engine/controls/CtlText.h"
#include "engine/frame/FrameText.h"
#include "engine/text/Text.h"
#include "qv/const/ConstChar.h"
#include "qv/const/ConstTime.h"
#include "qv/net/cli/GcScreens.h"
#include "qv/net/cli/GcTrans.h"
#include "qv/net/cli/GcTransResult.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/controls/UiCtlInstance.h"
#include "qv/ui/dialog/UiError.h"
#include "qv/ui/store/Store.h"
#include "qv/ui/store/StoreForm.h"
#include "qv/ui/store/StoreInt.h"
#include "qv/ui/store/StoreMsg.h"
#include "qv/ui/store/StorePrice.h"
#include "qv/ui/store/StoreShopCart.h"

namespace {

// ---- The card form ----

enum : uint32_t {
    // The order of these codes matters: OnChildNotify takes 0 to CARD_CHILD_ISSUE as the edit
    // fields and CARD_CHILD_EXPIRY_MONTH to CARD_CHILD_START_YEAR as the date lists. A child added
    // inside either range is treated as one of that kind.
    CARD_CHILD_NAME = 0,
    CARD_CHILD_NUMBER = 1,
    CARD_CHILD_CODE = 2,
    CARD_CHILD_EXTRA1 = 3,
    CARD_CHILD_EXTRA2 = 4,
    CARD_CHILD_EXTRA3 = 5,
    CARD_CHILD_ISSUE = 6,
    CARD_CHILD_HEADING = 7,
    CARD_CHILD_EXPIRY_LABEL = 8,
    CARD_CHILD_BALANCE = 9,
    CARD_CHILD_START_LABEL = 10,
    CARD_CHILD_EXPIRY_MONTH = 11,
    CARD_CHILD_EXPIRY_YEAR = 12,
    CARD_CHILD_START_MONTH = 13,
    CARD_CHILD_START_YEAR = 14,
    CARD_CHILD_NO_START = 15,
    CARD_CHILD_LOGOS = 16,
    CARD_CHILD_MARK = 17,
    CARD_CHILD_TYPE = 18,
    // These numbers have a meaning only for this form; 70 sent to the address form is
    // ADDRESS_MSG_FILL. StoreCardFormProc passes on messages up to CARD_MSG_OPTIONS, so one added
    // after it needs that bound moved.
    CARD_MSG_CLEAR = 70,
    CARD_MSG_FILL = 71,
    CARD_MSG_OPTIONS = 72,
    CARD_TEXT_TYPE_NAMES = 34853,   // + card type
    CARD_TEXT_STORED = 34866,
    CARD_TEXT_BALANCE = 36099,
    CARD_TEXT_NO_START = 44249,
    CARD_STYLE_LIST_DISABLED = 0x1302,
    CARD_STYLE_CHECK = 0x8301,
    CARD_FIRST_START_YEAR = 2000,
    // Counts the current year too: in 2030 the list runs from 2030 to 2050.
    CARD_EXPIRY_YEARS = 21,
    CARD_MONTHS = 12,
    CARD_YEAR_CHARS = 4,
    // A value apart from 0, so that an option whose stored value is 0 still counts as having one.
    CARD_STORED_NONE = 0xFFFFFFFFu,
};

// The card types, 1 to 13 (NET_SHOP_CARD_INVALID is none).
enum : uint32_t {
    CARD_TYPE_LAST_EXPIRING = 11,   // 1 to 11 carry an expiry date
    CARD_TYPE_START_DATE = 8,       // 8 and 9 carry a start date and an issue number; 8 may not
    CARD_TYPE_ISSUE = 9,
    CARD_TYPE_FOUR_DIGIT_A = 4,   // 4 and 5: four-digit security codes
    CARD_TYPE_FOUR_DIGIT_B = 5,
    CARD_TYPE_UNLISTED_A = 3,   // 3 and 5 take no place in the list
    CARD_TYPE_UNLISTED_B = 5,
    CARD_TYPE_EXTRA_FIELDS = 12,
    CARD_TYPE_BALANCE = 13,   // paid from a balance: no card fields
};

const CStoreFieldDesc s_cardFields[] = {
    {CARD_CHILD_NAME, CTL_EDIT_STYLE_ENABLE_IME, 64, 34879},
    {CARD_CHILD_NUMBER, CTL_EDIT_STYLE_NUMERIC, 19, 34882},
    {CARD_CHILD_CODE, CTL_EDIT_STYLE_NUMERIC, 4, 34884},
    {CARD_CHILD_EXTRA1, 0, 64, 43664},
    {CARD_CHILD_EXTRA2, 0, 64, 43663},
    {CARD_CHILD_EXTRA3, CTL_EDIT_STYLE_NUMERIC, 8, 43662},
    {CARD_CHILD_ISSUE, CTL_EDIT_STYLE_NUMERIC, 32, 43665},
};
const CStoreLabelDesc s_cardLabels[] = {
    {CARD_CHILD_HEADING, 0, 40462, true},
    {CARD_CHILD_EXPIRY_LABEL, 0x8000, 34886, false},
    {CARD_CHILD_BALANCE, 0, 1, false},
    {CARD_CHILD_START_LABEL, 0x8000, 43666, false},
};
// Every child of the form has a place here, including those hidden for the chosen card type,
// because Apply only shows and hides children and never changes the rows.
const CStoreFormRow s_cardRows[] = {
    StoreFormLine(CARD_CHILD_HEADING),
    StoreFormLine(CARD_CHILD_TYPE, CARD_CHILD_LOGOS),
    StoreFormLine(CARD_CHILD_BALANCE),
    StoreFormLine(CARD_CHILD_NAME),
    StoreFormLine(CARD_CHILD_NUMBER),
    StoreFormLine(CARD_CHILD_CODE),
    StoreFormLabelled(CARD_CHILD_EXPIRY_LABEL, CARD_CHILD_EXPIRY_MONTH, CARD_CHILD_EXPIRY_YEAR),
    StoreFormLine(CARD_CHILD_NO_START, CARD_CHILD_MARK),
    StoreFormLabelled(CARD_CHILD_START_LABEL, CARD_CHILD_START_MONTH, CARD_CHILD_START_YEAR),
    StoreFormLine(CARD_CHILD_ISSUE),
    StoreFormLine(CARD_CHILD_EXTRA1),
    StoreFormLine(CARD_CHILD_EXTRA2),
    StoreFormLine(CARD_CHILD_EXTRA3),
};

// The accepted cards' logos and the mark of the cards with a start date.
constexpr StoreArtDesc s_cardLogos = {200550, 128, 32, {0, 0, 128, 32}};
constexpr StoreArtDesc s_cardMark = {296977, 64, 64, {0, 0, 48, 29}};
// A frame proc has no parameter for a descriptor, so each picture gets a small proc that binds its
// own.
uint32_t StoreCardLogosProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return StoreArtPartProc(s_cardLogos, hdr, payload, out);
}
uint32_t StoreCardMarkProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return StoreArtPartProc(s_cardMark, hdr, payload, out);
}

// A card option of the subtotal reply: its card type and the stored value (CARD_STORED_NONE: none).
struct StoreCardOption {
    // Comes from arrayB of the reply and selects which fields Apply shows and which Validate
    // demands.
    uint32_t cardType;
    // Comes from arrayA of the reply; for type 13 it is the number printed in the balance line.
    uint32_t stored;
};

// The card type drives this form. A subtotal reply fills the type list through TakeOptions,
// choosing a type runs Apply, and every edit or date change runs Validate, which reports to the
// page. The type list's item data is an index into m_cardData, not a card type and not a list
// position.
class CStoreCardForm final : public CStoreForm {
public:
    CStoreCardForm() : CStoreForm(s_cardRows, std::size(s_cardRows)) {}

    void OnCreate(void*) override {
        const FrameId self = ThisFrame();
        StoreCreateFields(self, s_cardFields, std::size(s_cardFields));
        StoreCreateLabels(self, s_cardLabels, std::size(s_cardLabels));
        const uint32_t thisYear = StoreThisYear();
        CreateList(CARD_CHILD_EXPIRY_MONTH, STORE_STYLE_LIST);
        CreateList(CARD_CHILD_EXPIRY_YEAR, STORE_STYLE_LIST);
        CreateList(CARD_CHILD_START_MONTH, STORE_STYLE_LIST_HIDDEN);
        CreateList(CARD_CHILD_START_YEAR, STORE_STYLE_LIST_HIDDEN);
        // One loop fills both month lists, January first, so a list position is always the month
        // less one; Date and Fill rely on that when they add 1.
        for (uint32_t month = 1; month <= CARD_MONTHS; ++month) {
            for (uint32_t list : {CARD_CHILD_EXPIRY_MONTH, CARD_CHILD_START_MONTH})
                CtlDropListAddItem(Child(list), ConstTimeGetMonthName(month, 0), month);
        }
        for (uint32_t year = thisYear; year < thisYear + CARD_EXPIRY_YEARS; ++year)
            StoreAddNumberItem(Child(CARD_CHILD_EXPIRY_YEAR), year);
        // Start years run upwards from 2000 to the current year, both included.
        for (uint32_t year = CARD_FIRST_START_YEAR; year <= thisYear; ++year)
            StoreAddNumberItem(Child(CARD_CHILD_START_YEAR), year);
        FrameCreate(self, CARD_STYLE_CHECK, CARD_CHILD_NO_START, UiCtlBtnProc,
                    const_cast<char16_t*>(TextEncode(CARD_TEXT_NO_START)), nullptr);
        FrameCreate(self, 0, CARD_CHILD_LOGOS, StoreCardLogosProc, nullptr, nullptr);
        FrameCreate(self, 0, CARD_CHILD_MARK, StoreCardMarkProc, nullptr, nullptr);
        CreateList(CARD_CHILD_TYPE, CARD_STYLE_LIST_DISABLED);
        // Has to come last, since it resets children created above, the type list among them.
        Clear();
    }

    void OnChildNotify(const FrameNotify* notify) override {
        const uint32_t child = notify->childCode;
        if (child == CARD_CHILD_TYPE && notify->notifyId == CTL_DROPLIST_NOTIFY_SELECT) {
            // p1 is the position in the list, while Apply wants the m_cardData index stored with
            // the item. The two differ as soon as an unlisted type has been skipped.
            Apply(CtlDropListGetItemData(Child(CARD_CHILD_TYPE), uint32_t(notify->p1)));
        } else if (child == CARD_CHILD_NO_START) {
            if (notify->notifyId != CTL_BTN_NOTIFY_CHECKED &&
                notify->notifyId != CTL_BTN_NOTIFY_UNCHECKED)
                return;
            // Checking the box means the card has no start date, so the two lists are enabled only
            // when it is unchecked. Validate follows because the date comparison may now apply or
            // fall away.
            const uint32_t enable = notify->notifyId == CTL_BTN_NOTIFY_UNCHECKED;
            FrameEnable(Child(CARD_CHILD_START_MONTH), enable);
            FrameEnable(Child(CARD_CHILD_START_YEAR), enable);
            Validate();
        } else if ((child <= CARD_CHILD_ISSUE && notify->notifyId == CTL_EDIT_NOTIFY_CHANGED) ||
                   (child >= CARD_CHILD_EXPIRY_MONTH && child <= CARD_CHILD_START_YEAR &&
                    notify->notifyId == CTL_DROPLIST_NOTIFY_SELECT)) {
            Validate();
        }
    }

    // The payload's type depends on the message: a record to write for FILL, the server's reply to
    // read for OPTIONS, nothing for CLEAR. A result of 0 lets the caller pass the message on to
    // the class proc.
    uint32_t OnCardMsg(uint32_t msgId, void* payload) {
        switch (msgId) {
            case CARD_MSG_CLEAR:
                Clear();
                return 1;
            case CARD_MSG_FILL:
                Fill(*static_cast<StoreCheckoutRecord*>(payload));
                return 1;
            case CARD_MSG_OPTIONS:
                TakeOptions(*static_cast<const GcCartResult*>(payload));
                return 1;
            default:
                return 0;
        }
    }

private:
    FrameId Child(uint32_t child) const { return FrameGetChild(ThisFrame(), child); }

    void CreateList(uint32_t child, uint32_t styles) {
        FrameCreate(ThisFrame(), styles, child, UiCtlDropListProc, nullptr, nullptr);
    }

    // The option the type list has selected, or null.
    const StoreCardOption* Selected() const {
        const uint32_t index = StoreSelectedData(Child(CARD_CHILD_TYPE));
        // Nothing is selected before the first reply and after Clear, so callers have to handle
        // null.
        if (index == STORE_NO_CHILD)
            return nullptr;
        ASSERT_TEXT(index < std::size(m_cardData), "cardIndex < arrsize(m_cardData)");
        return &m_cardData[index];
    }

    void Clear() {
        const FrameId self = ThisFrame();
        // Emptying the type list also reopens the form to the next subtotal reply, as TakeOptions
        // ignores replies while the list has items.
        FrameMsgSend(Child(CARD_CHILD_TYPE), CTL_DROPLIST_MSG_CLEAR, nullptr, nullptr);
        // The number, the codes and the extra fields are emptied. The name is not in this list and
        // stays as typed.
        for (uint32_t edit : {CARD_CHILD_NUMBER, CARD_CHILD_CODE, CARD_CHILD_EXTRA3,
                              CARD_CHILD_EXTRA2, CARD_CHILD_EXTRA1, CARD_CHILD_ISSUE})
            CtlEditSetText(Child(edit), u"");
        // Position 0 is January in the month lists, the current year in the expiry list and 2000
        // in the start list.
        for (uint32_t list : {CARD_CHILD_EXPIRY_MONTH, CARD_CHILD_EXPIRY_YEAR,
                              CARD_CHILD_START_MONTH, CARD_CHILD_START_YEAR})
            StoreSelect(Child(list), 0);
        // With no type chosen the form shows the fields of an ordinary card: name, number, code
        // and expiry date.
        StoreShowChildren(
            self,
            {CARD_CHILD_NAME, CARD_CHILD_NUMBER, CARD_CHILD_CODE, CARD_CHILD_EXPIRY_MONTH,
             CARD_CHILD_EXPIRY_YEAR, CARD_CHILD_EXPIRY_LABEL},
            true);
        StoreShowChildren(self,
                          {CARD_CHILD_EXTRA1, CARD_CHILD_EXTRA2, CARD_CHILD_EXTRA3,
                           CARD_CHILD_ISSUE, CARD_CHILD_START_LABEL, CARD_CHILD_START_MONTH,
                           CARD_CHILD_START_YEAR, CARD_CHILD_NO_START, CARD_CHILD_MARK},
                          false);
        ShowBalance(m_cardData[0]);
        FrameInvalidateLayout(self);
    }

    // The balance line shows the stored value of a type 13 option, which has no card fields;
    // other types have nothing to show in it.
    void ShowBalance(const StoreCardOption& option) {
        const FrameId balance = Child(CARD_CHILD_BALANCE);
        const bool balanceType = option.cardType == CARD_TYPE_BALANCE;
        FrameShow(balance, balanceType);
        if (balanceType)
            FrameMsgSend(balance, CTLTEXT_MSG_SET_CODED_TEXT,
                         const_cast<char16_t*>(TextEncodeParams(
                             CARD_TEXT_BALANCE, TEXT_PARAM_NUM_FIRST, option.stored, 0)),
                         nullptr);
    }

    void TakeOptions(const GcCartResult& reply) {
        const FrameId list = Child(CARD_CHILD_TYPE);
        // Later replies, which follow each change of the cart, must not disturb the type the
        // player has chosen, so only an empty list is filled.
        if (CtlDropListGetCount(list) != 0)
            return;
        int32_t chosen = -1;
        // StoreSubtotalValid has already held count below NET_SHOP_CARDS, the size of m_cardData;
        // the second test keeps the loop inside the array by itself.
        for (uint32_t i = 0; i < reply.count && i < std::size(m_cardData); ++i) {
            StoreCardOption& option = m_cardData[i];
            option = {reply.arrayB[i], reply.arrayA[i]};
            ASSERT_TEXT(option.cardType != NET_SHOP_CARD_INVALID,
                        "m_cardData[i].cardType != NET_SHOP_CARD_INVALID");
            // The option is still kept in m_cardData, so the indexes stored with the list items go
            // on matching the reply.
            if (option.cardType == CARD_TYPE_UNLISTED_A || option.cardType == CARD_TYPE_UNLISTED_B)
                continue;
            const char16_t* name = TextEncode(CARD_TEXT_TYPE_NAMES + option.cardType);
            if (option.stored == CARD_STORED_NONE) {
                CtlDropListAddItem(list, name, i);
                continue;
            }
            CtlDropListAddItem(
                list, TextEncodeParams(CARD_TEXT_STORED, TEXT_PARAM_CODED_FIRST, name, 0), i);
            // A list position, not the option index, and the last option with a stored value wins.
            // With types 1, 3 and 2, only the last one stored, type 3 is skipped and type 2 lands
            // at position 1 with item data 2.
            chosen = int32_t(CtlDropListGetCount(list)) - 1;
        }
        if (CtlDropListGetCount(list) != 0) {
            // An option with a stored value is preferred, otherwise the first in the list.
            // StoreSelect takes a position, while Apply gets the item's data.
            StoreSelect(list, chosen < 0 ? 0 : uint32_t(chosen));
            Apply(StoreSelectedData(list));
        }
        // The list was created disabled, as there is nothing to choose from until the server has
        // answered.
        FrameEnable(list, 1);
    }

    void Apply(uint32_t index) {
        // index is an item's data; STORE_NO_CHILD from an empty list would fail here, which is why
        // TakeOptions checks the count first.
        ASSERT_TEXT(index < std::size(m_cardData), "index < arrsize(m_cardData)");
        const FrameId self = ThisFrame();
        const StoreCardOption& option = m_cardData[index];
        const uint32_t t = option.cardType;
        // Both types show the start date and issue number, but only type 8 gets the box that
        // waives the date.
        const bool startDate = t == CARD_TYPE_START_DATE || t == CARD_TYPE_ISSUE;
        StoreShowChildren(self, {CARD_CHILD_NAME, CARD_CHILD_NUMBER, CARD_CHILD_CODE},
                          t >= 1 && t <= CARD_TYPE_EXTRA_FIELDS);
        StoreShowChildren(self, {CARD_CHILD_EXTRA1, CARD_CHILD_EXTRA2, CARD_CHILD_EXTRA3},
                          t == CARD_TYPE_EXTRA_FIELDS);
        StoreShowChildren(
            self, {CARD_CHILD_EXPIRY_MONTH, CARD_CHILD_EXPIRY_YEAR, CARD_CHILD_EXPIRY_LABEL},
            t >= 1 && t <= CARD_TYPE_LAST_EXPIRING);
        StoreShowChildren(self,
                          {CARD_CHILD_ISSUE, CARD_CHILD_START_LABEL, CARD_CHILD_START_MONTH,
                           CARD_CHILD_START_YEAR},
                          startDate);
        StoreShowChildren(self, {CARD_CHILD_NO_START, CARD_CHILD_MARK}, t == CARD_TYPE_START_DATE);
        ShowBalance(option);
        FrameKeySetFocus(Child(t == CARD_TYPE_BALANCE ? CARD_CHILD_NAME : CARD_CHILD_NUMBER));
        // Another type needs other fields, so the completeness reported for the previous type no
        // longer holds.
        Validate();
        // The set of visible fields has changed, so both the ideal size and the positions must be
        // worked out again.
        FrameInvalidateSize(self);
        FrameInvalidateLayout(self);
    }

    // Callers test for type 8 first: the box belongs to that type alone, and type 9 always needs
    // its start date.
    bool NoStartDate() const {
        uint32_t checked = 0;
        CtlMsgSendOut(Child(CARD_CHILD_NO_START), CTL_BTN_MSG_GET_CHECKED, &checked);
        return checked != 0;
    }

    // A month and year of two lists as one number that orders dates.
    uint32_t Date(uint32_t monthList, uint32_t yearList) const {
        const uint32_t year = StoreSelectedData(Child(yearList));
        const int32_t month = CtlDropListGetSelection(Child(monthList));
        // March 2030 gives 2030 * 100 + 3 = 203003. An unselected month is -1 and adds 0, and
        // without a year the result is 0, which sorts before any real date.
        return year == STORE_NO_CHILD ? 0 : year * 100 + uint32_t(month + 1);
    }

    void Validate() {
        const FrameId self = ThisFrame();
        const StoreCardOption* option = Selected();
        bool complete = option != nullptr;
        // A balance needs nothing typed, so for type 13 the selection alone makes the form
        // complete.
        if (complete && option->cardType != CARD_TYPE_BALANCE) {
            const uint32_t t = option->cardType;
            const uint32_t codeChars =
                t == CARD_TYPE_FOUR_DIGIT_A || t == CARD_TYPE_FOUR_DIGIT_B ? 4 : 3;
            // The code's length is a minimum: three characters satisfy most types, while types 4
            // and 5 need four.
            complete = !StoreFieldEmpty(self, CARD_CHILD_NAME) &&
                       !StoreFieldEmpty(self, CARD_CHILD_NUMBER) &&
                       StoreFieldLength(self, CARD_CHILD_CODE) >= codeChars;
            // The start must lie strictly before the expiry, so the same month in both is refused:
            // 203003 against 203003 fails, 203002 against 203003 passes. Type 8 with the box
            // checked skips the comparison.
            if (complete && (t == CARD_TYPE_START_DATE || t == CARD_TYPE_ISSUE) &&
                !(t == CARD_TYPE_START_DATE && NoStartDate()))
                complete = Date(CARD_CHILD_START_MONTH, CARD_CHILD_START_YEAR) <
                           Date(CARD_CHILD_EXPIRY_MONTH, CARD_CHILD_EXPIRY_YEAR);
            if (complete && t == CARD_TYPE_EXTRA_FIELDS)
                complete = !StoreFieldEmpty(self, CARD_CHILD_EXTRA1) &&
                           !StoreFieldEmpty(self, CARD_CHILD_EXTRA2) &&
                           !StoreFieldEmpty(self, CARD_CHILD_EXTRA3);
        }
        // Sent after every check, changed or not. The page drops repeats when it updates its bits,
        // but uses each one to set its idle timer again.
        FrameMsgNotify(self, STORE_NOTIFY_PRESSED, complete, 0);
    }

    void Fill(StoreCheckoutRecord& record) const {
        const FrameId self = ThisFrame();
        const StoreCardOption* option = Selected();
        // Without a chosen type the record's card part is left as the caller passed it.
        if (!option)
            return;
        const uint32_t t = option->cardType;
        record.cardType = t;
        StoreReadField(self, CARD_CHILD_NUMBER, record.cardNumber, std::size(record.cardNumber));
        StoreReadField(self, CARD_CHILD_CODE, record.securityCode, std::size(record.securityCode));
        if (t != CARD_TYPE_EXTRA_FIELDS) {
            // Starts out all zero, so with no year selected the text printed below is empty after
            // the slash.
            char16_t year[CARD_YEAR_CHARS + 1] = {};
            const int32_t selected = CtlDropListGetSelection(Child(CARD_CHILD_EXPIRY_YEAR));
            if (selected >= 0)
                CtlDropListGetItemText(Child(CARD_CHILD_EXPIRY_YEAR), uint32_t(selected), year,
                                       CARD_YEAR_CHARS + 1);
            const int32_t month = CtlDropListGetSelection(Child(CARD_CHILD_EXPIRY_MONTH));
            // The third month with 2030 gives 03/2030; the month is the list position plus one,
            // padded to two digits.
            StrPrintf(record.expiry, std::size(record.expiry), u"%02d/%s", int(month + 1), year);
        }
        StoreReadField(self, CARD_CHILD_NAME, record.name, std::size(record.name));
        if (t == CARD_TYPE_START_DATE || t == CARD_TYPE_ISSUE) {
            // Room for 32 characters and the terminator; the number is read as text first and then
            // converted as decimal.
            char16_t issue[33];
            StoreReadField(self, CARD_CHILD_ISSUE, issue, std::size(issue));
            record.issueNumber = StrToUnsigned(issue, nullptr, 10);
            if (t == CARD_TYPE_START_DATE && NoStartDate()) {
                // Zero in both fields stands for a card without a start date, as real months begin
                // at 1.
                record.startMonth = 0;
                record.startYear = 0;
            } else {
                record.startMonth =
                    uint32_t(CtlDropListGetSelection(Child(CARD_CHILD_START_MONTH)) + 1);
                const uint32_t year = StoreSelectedData(Child(CARD_CHILD_START_YEAR));
                // The record takes the last two digits, so 2007 is written as 7, unlike the
                // expiry, which keeps all four.
                record.startYear = year == STORE_NO_CHILD ? 0 : year % 100;
            }
        }
        if (t == CARD_TYPE_EXTRA_FIELDS) {
            StoreReadField(self, CARD_CHILD_EXTRA1, record.extra1, std::size(record.extra1));
            StoreReadField(self, CARD_CHILD_EXTRA2, record.extra2, std::size(record.extra2));
            StoreReadField(self, CARD_CHILD_EXTRA3, record.extra3, std::size(record.extra3));
        }
    }

    // Written by TakeOptions in the order of the reply and read through the type list's item data.
    // Clear empties the list but leaves the entries here, where the next reply overwrites them.
    StoreCardOption m_cardData[NET_SHOP_CARDS] = {};
};

// ---- The address form ----

enum : uint32_t {
    // The edit fields take the codes up to ADDRESS_CHILD_POSTAL, which OnChildNotify uses as its
    // upper bound, so an edit field added later belongs before it.
    ADDRESS_CHILD_LINE1 = 0,
    ADDRESS_CHILD_LINE2 = 1,
    ADDRESS_CHILD_CITY = 2,
    ADDRESS_CHILD_STATE_NAME = 3,
    ADDRESS_CHILD_COUNTRY_NAME = 4,
    ADDRESS_CHILD_POSTAL = 5,
    ADDRESS_CHILD_HEADING = 6,
    ADDRESS_CHILD_COUNTRY_LABEL = 7,
    ADDRESS_CHILD_STATE_LABEL = 8,
    ADDRESS_CHILD_COUNTRY = 9,
    ADDRESS_CHILD_STATE = 10,
    ADDRESS_MSG_FILL = 70,
};

const CStoreFieldDesc s_addressFields[] = {
    {ADDRESS_CHILD_LINE1, CTL_EDIT_STYLE_ENABLE_IME, 32, 34872},
    {ADDRESS_CHILD_LINE2, CTL_EDIT_STYLE_ENABLE_IME, 32, 1},
    {ADDRESS_CHILD_CITY, CTL_EDIT_STYLE_ENABLE_IME, 28, 36095},
    {ADDRESS_CHILD_STATE_NAME, CTL_EDIT_STYLE_ENABLE_IME, 28, 40399},
    {ADDRESS_CHILD_COUNTRY_NAME, CTL_EDIT_STYLE_ENABLE_IME, 28, 40399},
    {ADDRESS_CHILD_POSTAL, 0, 12, 34887},
};
const CStoreLabelDesc s_addressLabels[] = {
    {ADDRESS_CHILD_HEADING, 0, 40461, true},
    {ADDRESS_CHILD_COUNTRY_LABEL, 0x8000, 36097, false},
    {ADDRESS_CHILD_STATE_LABEL, 0x8000, 36096, false},
};
const CStoreFormRow s_addressRows[] = {
    StoreFormLine(ADDRESS_CHILD_HEADING),
    StoreFormLine(ADDRESS_CHILD_LINE1),
    StoreFormLine(ADDRESS_CHILD_LINE2),
    StoreFormLine(ADDRESS_CHILD_CITY),
    StoreFormLabelled(ADDRESS_CHILD_COUNTRY_LABEL, ADDRESS_CHILD_COUNTRY),
    StoreFormLine(ADDRESS_CHILD_COUNTRY_NAME),
    StoreFormLabelled(ADDRESS_CHILD_STATE_LABEL, ADDRESS_CHILD_STATE),
    StoreFormLine(ADDRESS_CHILD_STATE_NAME),
    StoreFormLine(ADDRESS_CHILD_POSTAL),
};

// The two lists choose codes, kept in m_country and m_state, and the codes decide which typed name
// fields are visible. Validate and Fill then consult that visibility, so it has to be current
// before either of them runs.
class CStoreAddressForm final : public CStoreForm {
public:
    CStoreAddressForm() : CStoreForm(s_addressRows, std::size(s_addressRows)) {}

    void OnCreate(void*) override {
        const FrameId self = ThisFrame();
        StoreCreateFields(self, s_addressFields, std::size(s_addressFields));
        StoreCreateLabels(self, s_addressLabels, std::size(s_addressLabels));
        FrameCreate(self, STORE_STYLE_LIST, ADDRESS_CHILD_COUNTRY, UiCtlDropListProc, nullptr,
                    nullptr);
        FrameCreate(self, STORE_STYLE_LIST_HIDDEN, ADDRESS_CHILD_STATE, UiCtlDropListProc, nullptr,
                    nullptr);
        StoreFillCountries(Child(ADDRESS_CHILD_COUNTRY), true);
        StoreSelect(Child(ADDRESS_CHILD_COUNTRY), 0);
        StoreFillStates(Child(ADDRESS_CHILD_STATE));
        StoreSelect(Child(ADDRESS_CHILD_STATE), 1);
        ApplyVisibility();
    }

    void OnChildNotify(const FrameNotify* notify) override {
        const uint32_t child = notify->childCode;
        if (child == ADDRESS_CHILD_COUNTRY || child == ADDRESS_CHILD_STATE) {
            if (notify->notifyId != CTL_DROPLIST_NOTIFY_SELECT)
                return;
            const uint32_t data = CtlDropListGetItemData(Child(child), uint32_t(notify->p1));
            // The code is kept and not the list position, because OnLanguageChanged refills the
            // lists and finds the choice again by its code.
            if (child == ADDRESS_CHILD_COUNTRY)
                m_country = StoreCountryCode(data);
            else
                m_state = ConstStateGetCode(data);
            // Must run before Validate, which asks whether the name fields are shown to decide if
            // they have to be filled.
            ApplyVisibility();
            Validate();
        } else if (child <= ADDRESS_CHILD_POSTAL && notify->notifyId == CTL_EDIT_NOTIFY_CHANGED) {
            Validate();
        }
    }

    void OnEnable(uint32_t) override { ApplyVisibility(); }

    void OnLanguageChanged(const FrameMsgFontSet*) override {
        if (m_country) {
            StoreFillCountries(Child(ADDRESS_CHILD_COUNTRY), false);
            StoreSelectCode(Child(ADDRESS_CHILD_COUNTRY), m_country, StoreCountryCode);
        } else {
            StoreSelect(Child(ADDRESS_CHILD_COUNTRY), 1);
        }
        if (m_state) {
            StoreFillStates(Child(ADDRESS_CHILD_STATE));
            StoreSelectCode(Child(ADDRESS_CHILD_STATE), m_state, ConstStateGetCode);
        } else {
            StoreSelect(Child(ADDRESS_CHILD_STATE), 1);
        }
    }

    void Fill(StoreCheckoutRecord& record) const {
        const FrameId self = ThisFrame();
        StoreReadField(self, ADDRESS_CHILD_LINE1, record.address, std::size(record.address));
        if (!StoreFieldEmpty(self, ADDRESS_CHILD_LINE2)) {
            // The second line is joined to the first with a line break. A first line of 10
            // characters puts the break at index 10 and the second line at 11, with the size less
            // 11 left for it.
            const size_t used = StrLen(record.address);
            // Needs room for the break and the terminator at least; with less, the second line is
            // left out and the first stays whole.
            if (used + 1 < std::size(record.address)) {
                record.address[used] = u'\n';
                // Ends the string straight after the break, before the second line is read in
                // behind it.
                record.address[used + 1] = 0;
                StoreReadField(self, ADDRESS_CHILD_LINE2, record.address + used + 1,
                               uint32_t(std::size(record.address) - used - 1));
            }
        }
        StoreReadField(self, ADDRESS_CHILD_CITY, record.city, std::size(record.city));
        StoreReadPlace(Child(ADDRESS_CHILD_COUNTRY), Child(ADDRESS_CHILD_STATE), record.countryCode,
                       record.stateCode);
        // The typed names are copied only while their fields are visible, so text left in a field
        // that has since been hidden does not reach the record.
        if (FrameIsShown(Child(ADDRESS_CHILD_COUNTRY_NAME)))
            StoreReadField(self, ADDRESS_CHILD_COUNTRY_NAME, record.countryName,
                           std::size(record.countryName));
        if (FrameIsShown(Child(ADDRESS_CHILD_STATE_NAME)))
            StoreReadField(self, ADDRESS_CHILD_STATE_NAME, record.stateName,
                           std::size(record.stateName));
        StoreReadField(self, ADDRESS_CHILD_POSTAL, record.postalCode, std::size(record.postalCode));
    }

private:
    FrameId Child(uint32_t child) const { return FrameGetChild(ThisFrame(), child); }

    void ApplyVisibility() {
        const FrameId self = ThisFrame();
        // States are listed for the US only. The typed state name needs both the US and the state
        // "other", because m_state keeps its value when the country changes.
        const bool us = StoreCodeIs(m_country, STORE_CODE_US);
        FrameShow(Child(ADDRESS_CHILD_COUNTRY_NAME), StoreCodeIs(m_country, STORE_CODE_OTHER));
        StoreShowChildren(self, {ADDRESS_CHILD_STATE, ADDRESS_CHILD_STATE_LABEL}, us);
        FrameShow(Child(ADDRESS_CHILD_STATE_NAME), us && StoreCodeIs(m_state, STORE_CODE_OTHER));
        FrameInvalidateSize(self);
        FrameInvalidateLayout(self);
    }

    // A name field that is shown must be filled in; the country is the chosen one or, for
    // "other", the typed one.
    void Validate() {
        const FrameId self = ThisFrame();
        // A hidden field counts as filled, so it can never hold the form back.
        auto filledIfShown = [&](uint32_t child) {
            return !FrameIsShown(Child(child)) || !StoreFieldEmpty(self, child);
        };
        const bool country = FrameIsShown(Child(ADDRESS_CHILD_COUNTRY_NAME))
                                 ? !StoreFieldEmpty(self, ADDRESS_CHILD_COUNTRY_NAME)
                                 : m_country && !StoreCodeIs(m_country, STORE_CODE_NONE);
        const bool complete = !StoreFieldEmpty(self, ADDRESS_CHILD_LINE1) &&
                              !StoreFieldEmpty(self, ADDRESS_CHILD_CITY) &&
                              filledIfShown(ADDRESS_CHILD_STATE_NAME) && country &&
                              !StoreFieldEmpty(self, ADDRESS_CHILD_POSTAL);
        FrameMsgNotify(self, STORE_NOTIFY_PRESSED, complete, 0);
    }

    // Null until a code has been taken from the list, so Validate tests it before comparing it
    // with STORE_CODE_NONE.
    const char16_t* m_country = nullptr;
    const char16_t* m_state = nullptr;
};

// ---- The page ----

enum : uint32_t {
    CHECKOUT_CHILD_CART = 0,
    CHECKOUT_CHILD_CARD = 1,
    CHECKOUT_CHILD_ADDRESS = 2,
    CHECKOUT_CHILD_PRICES = 3,
    CHECKOUT_CHILD_TEXT = 4,
    CHECKOUT_CHILD_ERROR = 6,
    // These four are bits of m_checks, and CHECKOUT_READY is their sum, 1 + 2 + 4 + 8. With only
    // the subtotal missing the value is 11 and the page is not ready.
    CHECKOUT_ADDRESS_DONE = 1,
    CHECKOUT_CARD_DONE = 2,
    CHECKOUT_SUBTOTAL = 4,
    CHECKOUT_QUANTITIES = 8,
    CHECKOUT_READY = 15,
    CHECKOUT_TIMER_SUBTOTAL = 0,
    CHECKOUT_TIMER_IDLE = 1,
    CHECKOUT_TEXT = 37711,
    CHECKOUT_STYLE_CART = 0x1300,
    CHECKOUT_STYLE_PANEL = 0x300,
    CHECKOUT_NOT_READY = 34,   // the shop cannot answer yet: asked again a second later
};
constexpr float CHECKOUT_RETRY_SECONDS = 1.0f;
constexpr float CHECKOUT_IDLE_SECONDS = 600.0f;

// Whether a subtotal reply stays within the tables' limits.
bool StoreSubtotalValid(const GcCartResult& reply) {
    // words[1] is the currency. The bound on count keeps the loop below inside the reply and lets
    // every option fit the card form's m_cardData.
    if (reply.words[1] >= NET_SHOP_CURS || reply.count >= NET_SHOP_CARDS)
        return false;
    // An invalid type would trip the assertion in the card form's TakeOptions, so the whole reply
    // is refused before it gets there.
    for (uint32_t i = 0; i < reply.count; ++i)
        if (reply.arrayB[i] == NET_SHOP_CARD_INVALID || reply.arrayB[i] >= NET_SHOP_CARDS)
            return false;
    return true;
}

// A timer or a retry calls RequestSubtotal, the answer comes back in OnServerReply, and from there
// it goes on to the price panel and the card form. The two forms report their completeness through
// OnChildNotify. All of it meets in m_checks, which only SetChecks may change, so that the store
// frame hears of each change.
class CStoreCheckoutFrame final : public UiCtlInstance {
public:
    void OnCreate(void*) override {
        const FrameId self = ThisFrame();
        FrameCreate(self, CHECKOUT_STYLE_CART, CHECKOUT_CHILD_CART, StoreCartPanelProc, nullptr,
                    nullptr);
        FrameCreate(self, CHECKOUT_STYLE_PANEL, CHECKOUT_CHILD_CARD, StoreCardFormProc, nullptr,
                    nullptr);
        FrameCreate(self, CHECKOUT_STYLE_PANEL, CHECKOUT_CHILD_ADDRESS, StoreAddressFormProc,
                    nullptr, nullptr);
        FrameCreate(self, CHECKOUT_STYLE_PANEL, CHECKOUT_CHILD_PRICES, StorePricePanelProc, nullptr,
                    nullptr);
        for (uint32_t child : {CHECKOUT_CHILD_CARD, CHECKOUT_CHILD_ADDRESS, CHECKOUT_CHILD_PRICES})
            FramePushClass(Child(child), StoreDialogArtProc, 0);
        FrameCreate(self, CHECKOUT_STYLE_PANEL, CHECKOUT_CHILD_TEXT, UiCtlTextProc,
                    const_cast<char16_t*>(TextEncode(CHECKOUT_TEXT)), nullptr);
        // OnDestroy walks the same table, which keeps registering and unregistering in pairs.
        for (uint32_t msgId : s_checkoutMessages)
            FrameMsgRegister(self, msgId);
        SetChecks(CHECKOUT_SUBTOTAL, false);
        // With a delay of 0 the first request is made from OnTimer, after this function has
        // finished, and not in the middle of creation.
        FrameSetTimer(self, CHECKOUT_TIMER_SUBTOTAL, 0);
    }

    void OnDestroy() override {
        for (uint32_t msgId : s_checkoutMessages)
            FrameMsgUnregister(ThisFrame(), msgId);
    }

    uint32_t OnPageMsg(uint32_t msgId, void* payload) {
        const FrameId self = ThisFrame();
        switch (msgId) {
            case STORE_PAGE_MSG_FILL:
                Fill(*static_cast<StoreCheckoutRecord*>(payload));
                return 1;
            case STORE_CHECKOUT_MSG_REFRESH:
                // Readiness falls at once, since the subtotal held may no longer fit the cart; the
                // new request follows a second later.
                SetChecks(CHECKOUT_SUBTOTAL, false);
                FrameSetTimer(self, CHECKOUT_TIMER_SUBTOTAL, CHECKOUT_RETRY_SECONDS);
                return 1;
            case STORE_MSG_PURCHASE_DONE:
                // Undoes the lock that Fill put on the cart, whether or not the purchase
                // succeeded.
                FrameEnable(Child(CHECKOUT_CHILD_CART), 1);
                // After a failed purchase the card details stay in place, so the player can try
                // again without typing them anew.
                if (FrameBroadcastRead<STORE_MSG_PURCHASE_DONE>(payload)) {
                    FrameMsgSend(Child(CHECKOUT_CHILD_CARD), CARD_MSG_CLEAR, nullptr, nullptr);
                    // The form's Clear does not run Validate, so the page takes the card bit back
                    // itself. The quantities bit returns only with the next RequestSubtotal.
                    SetChecks(CHECKOUT_CARD_DONE | CHECKOUT_QUANTITIES, false);
                }
                return 1;
            default:
                return 0;
        }
    }

    void OnTimer(const FrameMsgTimer* timer) override {
        // Both timers arrive here and are told apart by their code. The idle one only notifies the
        // store frame with STORE_NOTIFY_SECOND and changes nothing on the page.
        if (timer->code == CHECKOUT_TIMER_SUBTOTAL)
            RequestSubtotal();
        else if (timer->code == CHECKOUT_TIMER_IDLE)
            FrameMsgNotify(ThisFrame(), STORE_NOTIFY_SECOND, 0, 0);
    }

    void OnServerReply(const FrameMsgAppEvent* reply) override {
        // App events carry the replies to other requests as well, so everything but the cart's
        // answer is passed over.
        if (reply->code != GC_CODE_STORE_CART)
            return;
        // Stands unless the reply is long enough to be read, so missing or short data takes the
        // error path below.
        uint32_t error = GC_ERROR_CATALOG_FULL;
        if (reply->data && reply->bytes >= sizeof(GcCartResult))
            memcpy(&error, reply->data, sizeof error);
        // May be null or too short at this point. It is only dereferenced when error is
        // GC_ERROR_NONE, which can only have come from a reply of full size.
        const auto* cart = static_cast<const GcCartResult*>(reply->data);
        if (error == GC_ERROR_NONE && !StoreSubtotalValid(*cart))
            error = GC_ERROR_CATALOG_FULL;
        if (error == GC_ERROR_NONE) {
            SetChecks(CHECKOUT_SUBTOTAL, true);
            GcPurchaseResult summary = {};
            // Copies sizeof summary bytes from the cart reply, so GcCartResult must stay at least
            // as large as GcPurchaseResult and begin with the same fields.
            memcpy(&summary, cart, sizeof summary);   // the head both replies share
            summary.words[2] = 0;
            FrameMsgSend(Child(CHECKOUT_CHILD_PRICES), STORE_PANEL_MSG_SET, &summary, nullptr);
            // Sent with every good reply, but the form takes the options only while its type list
            // is empty.
            FrameMsgSend(Child(CHECKOUT_CHILD_CARD), CARD_MSG_OPTIONS,
                         const_cast<GcCartResult*>(cart), nullptr);
        } else if (error == CHECKOUT_NOT_READY) {
            // Not shown as an error: the page stays unready and the same question is asked again
            // until another answer comes.
            SetChecks(CHECKOUT_SUBTOTAL, false);
            FrameSetTimer(ThisFrame(), CHECKOUT_TIMER_SUBTOTAL, CHECKOUT_RETRY_SECONDS);
        } else {
            // The new box is created under the same child code, so one still open from an earlier
            // failure has to go first.
            if (const FrameId box = Child(CHECKOUT_CHILD_ERROR))
                FrameDestroy(box);
            const GcStoreValueResult record = {error, 0};
            UiErrorBoxCreateForResult(ThisFrame(), CHECKOUT_CHILD_ERROR, GC_CODE_STORE_CART,
                                      &record);
        }
    }

    void OnChildNotify(const FrameNotify* notify) override {
        switch (notify->childCode) {
            case CHECKOUT_CHILD_CARD:
            case CHECKOUT_CHILD_ADDRESS:
                if (notify->notifyId != STORE_NOTIFY_PRESSED)
                    return;
                // The form sends its completeness in p1, and the child code picks which of the two
                // bits it sets or clears.
                SetChecks(notify->childCode == CHECKOUT_CHILD_CARD ? CHECKOUT_CARD_DONE
                                                                   : CHECKOUT_ADDRESS_DONE,
                          notify->p1 != 0);
                // Any report from a form counts as activity, so the ten minutes start over with
                // each edit.
                FrameSetTimer(ThisFrame(), CHECKOUT_TIMER_IDLE, CHECKOUT_IDLE_SECONDS);
                break;
            case CHECKOUT_CHILD_ERROR:
                // The player's own retry asks at once, without the one-second wait of the
                // automatic one.
                if (notify->notifyId == UI_ERRORBOX_NOTIFY_AGAIN)
                    RequestSubtotal();
                break;
            default:
                break;
        }
    }

    // The two forms side by side at the top, as tall as the taller; the text and the summary
    // below them; the cart's list in the rest.
    void OnResize(FrameMsgLayout* layout) override {
        const float w = layout->clientW, h = layout->clientH;
        // The dialog art reaches past the panels' edges: a line apart leaves it room.
        const float margin = FrameGetFontHeight(ThisFrame());
        // With w 820 and a margin of 20 each column is 400 wide. The clamp gives 0 when the page
        // is narrower than the margin.
        const float half = std::max(0.0f, (w - margin) / 2);
        const Vector2 halfBounds = {half, h};
        const FrameId card = Child(CHECKOUT_CHILD_CARD), address = Child(CHECKOUT_CHILD_ADDRESS);
        // Both forms are measured at their column width. Ideal heights of 250 and 300 give 300 for
        // both, but never more than the page has.
        const float formHeight = std::min(h, std::max(FrameGetIdealSize(card, &halfBounds).y,
                                                      FrameGetIdealSize(address, &halfBounds).y));
        const Vector2 formSize = {half, formHeight};
        // y grows upwards, so h - formHeight puts the forms at the top: with h 600 and forms 300
        // high they start at y 300.
        const Vector2 cardPos = {0, h - formHeight}, addressPos = {w - half, h - formHeight};
        FrameSetRect(card, &cardPos, &formSize);
        FrameSetRect(address, &addressPos, &formSize);
        const FrameId prices = Child(CHECKOUT_CHILD_PRICES), text = Child(CHECKOUT_CHILD_TEXT);
        const Vector2 priceSize = FrameGetIdealSize(prices, &halfBounds);
        const Vector2 textSize = FrameGetIdealSize(text, &halfBounds);
        // Continuing with a margin of 20, below is 300 - 40 = 260. A summary 80 high then starts
        // at y 180 and a text 60 high at 200, so their tops line up.
        const float below = cardPos.y - 2 * margin;
        const float rowHeight = std::max(priceSize.y, textSize.y);
        const Vector2 pricePos = {w - half, below - priceSize.y};
        const Vector2 priceExtent = {half, priceSize.y};
        FrameSetRect(prices, &pricePos, &priceExtent);
        const Vector2 textPos = {0, below - textSize.y}, textExtent = {half, textSize.y};
        FrameSetRect(text, &textPos, &textExtent);
        const Vector2 cartPos = {0, 0};
        // The cart gets what is left from the bottom edge up: 260 - 80 - 20 = 160. On a low page
        // the clamp gives it no height instead of a negative one.
        const Vector2 cartSize = {w, std::max(0.0f, below - rowHeight - margin)};
        FrameSetRect(Child(CHECKOUT_CHILD_CART), &cartPos, &cartSize);
    }

private:
    FrameId Child(uint32_t child) const { return FrameGetChild(ThisFrame(), child); }

    void SetChecks(uint32_t bits, bool on) {
        const uint32_t checks = on ? (m_checks | bits) : (m_checks & ~bits);
        // Repeats stop here, so the store frame is notified only when a bit really changes.
        if (checks == m_checks)
            return;
        m_checks = checks;
        FrameMsgNotify(ThisFrame(), STORE_NOTIFY_PRESSED, m_checks == CHECKOUT_READY, 0);
    }

    void Fill(StoreCheckoutRecord& record) {
        const FrameId self = ThisFrame();
        if (const CStoreShopCart* cart = StoreCart()) {
            // The record has a fixed number of lines, and a longer cart is cut to it. Lines of
            // quantity 0 are copied too; it is CHECKOUT_QUANTITIES that keeps the page unready
            // while there are any.
            const uint32_t count = std::min(cart->GetCount(), STORE_CHECKOUT_LINES);
            for (uint32_t i = 0; i < count; ++i) {
                const uint32_t index = cart->GetIndexAt(i);
                record.productIds[i] = StoreProductIdFromIndex(index);
                record.quantities[i] = cart->GetQuantity(index);
            }
            record.lineCount = count;
        }
        // Both forms write into the caller's record directly, each filling its own part.
        FrameMsgSend(Child(CHECKOUT_CHILD_CARD), CARD_MSG_FILL, &record, nullptr);
        FrameMsgSend(Child(CHECKOUT_CHILD_ADDRESS), ADDRESS_MSG_FILL, &record, nullptr);
        // The cart stays locked until STORE_MSG_PURCHASE_DONE arrives, so it cannot drift from the
        // record just filled.
        FrameEnable(Child(CHECKOUT_CHILD_CART), 0);
        FrameSetTimer(self, CHECKOUT_TIMER_IDLE, CHECKOUT_IDLE_SECONDS);
    }

    void RequestSubtotal() {
        const CStoreShopCart* cart = StoreCart();
        if (!cart)
            return;
        uint32_t ids[STORE_CHECKOUT_LINES], quantities[STORE_CHECKOUT_LINES];
        uint32_t lines = 0;
        bool noZero = true;
        for (uint32_t i = 0; i < cart->GetCount(); ++i) {
            const uint32_t index = cart->GetIndexAt(i);
            const uint32_t quantity = cart->GetQuantity(index);
            // Such a line is left out of the question but still blocks readiness: quantities 2, 0
            // and 1 send two lines and clear CHECKOUT_QUANTITIES.
            if (quantity == 0) {
                noZero = false;
                continue;
            }
            // Goes on instead of stopping, so that a zero quantity further down a long cart is
            // still noticed.
            if (lines == STORE_CHECKOUT_LINES)
                continue;
            ids[lines] = StoreProductIdFromIndex(index);
            quantities[lines++] = quantity;
        }
        SetChecks(CHECKOUT_QUANTITIES, noZero);
        if (lines) {
            GcGetScreens().GcStoreQueryCart(lines, ids, quantities);
            return;
        }
        // With no line to price there is nothing to ask the server. The summary shows zeros in the
        // cart's currency, and CHECKOUT_SUBTOTAL is not set.
        GcPurchaseResult zero = {};
        zero.words[1] = cart->GetCurrency();
        FrameMsgSend(Child(CHECKOUT_CHILD_PRICES), STORE_PANEL_MSG_SET, &zero, nullptr);
    }

    static constexpr uint32_t s_checkoutMessages[] = {FRAME_MSG_APP_EVENT, STORE_MSG_PURCHASE_DONE};
    // Holds the CHECKOUT_ bits. It starts at 0, so the page is unready until both forms and a
    // server reply have reported.
    uint32_t m_checks = 0;
};

}   // namespace

uint32_t StoreCardFormProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    // The cast needs an instance in the frame's param slot, so both the slot and its content are
    // tested first. A message in the range that OnCardMsg does not know continues to the class
    // proc.
    if (hdr->msgId >= FRAME_MSG_EX && hdr->msgId <= CARD_MSG_OPTIONS && hdr->param && *hdr->param &&
        static_cast<CStoreCardForm*>(*hdr->param)->OnCardMsg(hdr->msgId, payload))
        return 0;
    return UiCtlInstanceClassProc<CStoreCardForm>(hdr, payload, out);
}

// FILL is caught here because the class proc does not know the form's own message; its payload
// must be a StoreCheckoutRecord, which is written in place.
uint32_t StoreAddressFormProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == ADDRESS_MSG_FILL && hdr->param && *hdr->param) {
        static_cast<CStoreAddressForm*>(*hdr->param)
            ->Fill(*static_cast<StoreCheckoutRecord*>(payload));
        return 0;
    }
    return UiCtlInstanceClassProc<CStoreAddressForm>(hdr, payload, out);
}

// The three messages are named one by one, and the rest, timers and server replies included, reach
// the page's handlers through the class proc.
uint32_t StoreCheckoutProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if ((hdr->msgId == STORE_PAGE_MSG_FILL || hdr->msgId == STORE_CHECKOUT_MSG_REFRESH ||
         hdr->msgId == STORE_MSG_PURCHASE_DONE) &&
        hdr->param && *hdr->param &&
        static_cast<CStoreCheckoutFrame*>(*hdr->param)->OnPageMsg(hdr->msgId, payload))
        return 0;
    return UiCtlInstanceClassProc<CStoreCheckoutFrame>(hdr, payload, out);
}
