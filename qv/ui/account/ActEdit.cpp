// The account edit: a choice page (by the account's category) whose options are carried out on the
// account web site, and the pages of a password reset. Requests: e-mail change, password change
// and password reset, each behind a network-wait dialog at 30 + its request kind.
//
// Every request asks its page for its record first (ACT_PAGE_MSG_GET_RECORD on a zero-filled
// record): a page that does not fill one sends nothing. A choice page closes with the Escape key
// or the frame's close, as every other way out: a fade and notification 6 to the Game frame.
#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>

#include "base/rtl/Assert.h"
#include "base/rtl/Str.h"
#include "engine/controls/Ctl.h"
#include "engine/controls/CtlBtn.h"
#include "engine/controls/CtlDropList.h"
#include "engine/controls/CtlEdit.h"
#include "engine/controls/CtlImageList.h"
#include "engine/controls/CtlInstance.h"
#include "engine/controls/CtlText.h"
#include "engine/controls/CtlTextMl.h"
#include "engine/event/Event.h"
#include "engine/frame/FrameForm.h"
#include "engine/text/Text.h"
#include "qv/const/ConstChar.h"
#include "qv/net/cli/GcApi.h"
#include "qv/net/cli/GcTrans.h"
#include "qv/ui/account/Act.h"
#include "qv/ui/account/ActPageInt.h"
#include "qv/ui/account/ActWizard.h"
#include "qv/ui/controls/DlgWait.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/dialog/UiError.h"

namespace {

// The three REQUEST_ values identify a request from start to end: Wait adds one to
// ACT_EDIT_CHILD_WAIT_BASE to get the dialog's child code, OnNotify subtracts the base again to
// cancel it, and OnResult derives the same value from the reply code to remove the dialog. They
// must stay distinct, or two requests would share one dialog code. The TEXT_ values are ids handed
// to TextEncode, TextEncodeParams or a row of s_rows.
enum : uint32_t {
    TEXT_CHANGE = 33,
    TEXT_NEXT = 28,
    TEXT_RESET = 31,
    TEXT_TYPE_EXPLAIN = 136,
    TEXT_TYPE_ACCOUNT_NAME = 137,
    TEXT_TYPE_PASSWORD = 140,
    TEXT_TYPE_ADDRESS = 138,
    TEXT_TYPE_EXPLANATION = 41047,
    TEXT_WEB_TITLE = 97913,
    TEXT_WEB_CLOSE = 24,
    TEXT_EMAIL_CHANGED = 314,
    TEXT_RESET_SENT = 341,
    TEXT_PASSWORD_CHANGED = 323,
    TEXT_COUNTRY_NONE = 79,
    REQUEST_EMAIL = 2,
    REQUEST_RESET = 4,
    REQUEST_PASSWORD = 5,
    BTN_STYLE_FORWARD = 0x24000,
    BTN_STYLE_OPTION = 0x40000,
    TEXT_STYLE_SMALL = 8,
    KEY_FLAG_ANY_MODIFIERS = 4,
    WEB_BANNER = ACT_BANNER_CHOICE | ACT_BANNER_SECOND_ART,
};

// ---- Web notice page ----

struct CActWebPage {
    static constexpr FFrameProc kBaseProc = CtlDefDlgProc;
    void Create(const FrameMsgHdr* hdr) {
        const FrameId self = hdr->frameId;
        const FrameId title =
            FrameCreate(self, BTN_STYLE_FORWARD, ACT_WEB_CHILD_TITLE, UiCtlTextProc,
                        const_cast<char16_t*>(TextEncode(TEXT_WEB_TITLE)), u"Title");
        CtlMsgSendValue(title, CTLTEXT_MSG_SET_FONT_FLAGS, uint32_t(TEXT_STYLE_SMALL));
        FrameCreate(self, BTN_STYLE_FORWARD, ACT_WEB_CHILD_CLOSE, UiCtlBtnProc,
                    const_cast<char16_t*>(TextEncode(TEXT_WEB_CLOSE)), u"BtnClose");
        FrameApplyForm(self, u"ActEditWeb");
        AskState(self);
    }
    static void AskState(FrameId self) {
        uint32_t state = UiInterfaceState::NONE;
        FrameMsgNotify(self, ACT_WEB_NOTIFY_GET_STATE, reinterpret_cast<uintptr_t>(&state), 0);
    }
};

// ---- Address page ----

struct CActAddressField {
    uint32_t label;
    const char16_t* labelName;
    uint32_t labelText;
    uint32_t edit;
    const char16_t* editName;
    uint32_t chars;
};
// Child codes run on from row to row, except that 4 is skipped because ADDRESS_CHILD_EXPLAIN has
// it. The edit codes must equal the ADDRESS_CHILD_ constants: the first row creates edit 1, which
// Valid and GetRecord later look up as ADDRESS_CHILD_FIRST.
const CActAddressField s_addressFields[] = {
    {0, u"NameFirstText", 45, 1, u"NameFirstEdit", 28},
    {2, u"NameLastText", 46, 3, u"NameLastEdit", 28},
    {5, u"Address1Text", 47, 6, u"Address1Edit", 32},
    {7, u"Address2Text", 48, 8, u"Address2Edit", 32},
    {9, u"CityText", 49, 10, u"CityEdit", 28},
    {11, u"PostalText", 50, 12, u"PostalEdit", 12},
};
// Child codes of the address page that are used by name. Those of the six edits repeat the edit
// column of s_addressFields, so the two must be changed together.
enum : uint32_t {
    ADDRESS_CHILD_EXPLAIN = 4,
    ADDRESS_CHILD_FIRST = 1,
    ADDRESS_CHILD_LAST = 3,
    ADDRESS_CHILD_LINE1 = 6,
    ADDRESS_CHILD_LINE2 = 8,
    ADDRESS_CHILD_CITY = 10,
    ADDRESS_CHILD_POSTAL = 12,
    ADDRESS_CHILD_COUNTRY_TEXT = 13,
    ADDRESS_CHILD_COUNTRY = 14,
    ADDRESS_CHILD_BORDER = 15,
    ADDRESS_CHILD_STATE = 16,
    ADDRESS_CHILD_ERROR = 18,
    ADDRESS_DROP_HEIGHT = 160,
    ADDRESS_DROP_STYLE = 0x1000,
    COUNTRY_NONE_DATA = 0xFFFFFFFF,   // the first item's data; the others hold their table row
};
// Stands in for a country code when none is chosen. It is also the first entry of s_countryFirst,
// which gives the "no country" item rank 0.
const char16_t COUNTRY_NONE_CODE[] = u"__";
// The codes that lead the list, in this order; every other country follows by name.
const char16_t* const s_countryFirst[] = {u"__", u"CA", u"FR", u"DE", u"IT", u"ES", u"GB", u"US"};

// Turns an item's data into a code that can be ranked and compared. Rows of the country table are
// looked up; COUNTRY_NONE_DATA is caught first because it is no row. The result can be null for a
// row past the table's end, which callers check for.
const char16_t* CountryCode(uint32_t data) {
    return data == COUNTRY_NONE_DATA ? COUNTRY_NONE_CODE : ConstCountryGetCode(data);
}

// The position in s_countryFirst, or its size for any other code and for null. "DE" gives 3 and
// "US" gives 7, while a country that is not listed gives 8, so all the unlisted ones tie and are
// left to be ordered by name.
uint32_t CountryRank(const char16_t* code) {
    for (uint32_t i = 0; i < std::size(s_countryFirst); ++i)
        if (code && StrCmp(code, s_countryFirst[i]) == 0)
            return i;
    return uint32_t(std::size(s_countryFirst));
}

// Changes A to Z and nothing else, so accented and non-Latin letters keep their value and still
// differ by case.
char16_t AsciiLower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
}

// <0, 0, >0 as a sorts before, with or after b; ASCII letters compared without case.
int CompareAsciiNoCase(const char16_t* a, const char16_t* b) {
    // Both pointers move together until the characters differ or both texts end, so neither is
    // read past its terminator. A text that is the start of the other sorts first: "ab" against
    // "abc" ends at 0 - 'c', which is negative. Both arguments must be non-null.
    for (;; ++a, ++b) {
        const char16_t x = AsciiLower(*a), y = AsciiLower(*b);
        if (x != y || !x)
            return int(x) - int(y);
    }
}

// The order callback of the country list: 1 when item A belongs after item B, otherwise 0, also
// for equal items. Rank decides first and the name settles ties: France (rank 2) comes after
// Canada (rank 1), whatever their names, while two unlisted countries, both of rank 8, are
// compared by text.
uint32_t CountryAfter(const char16_t* textA, uint32_t dataA, const char16_t* textB,
                      uint32_t dataB) {
    const uint32_t rankA = CountryRank(CountryCode(dataA)), rankB = CountryRank(CountryCode(dataB));
    if (rankA != rankB)
        return rankA > rankB ? 1 : 0;
    // A null text is compared as an empty one, since CompareAsciiNoCase reads through both
    // pointers at once.
    return CompareAsciiNoCase(textA ? textA : u"", textB ? textB : u"") > 0 ? 1 : 0;
}

// Keeps no copy of what is typed: the child controls hold the data, and each static method reads
// or writes them through the page's frame id. Changes reach the edit through Check, and whole
// records pass through GetRecord and SetRecord.
struct CActAddressPage {
    static constexpr FFrameProc kBaseProc = CtlDefDlgProc;
    void Create(const FrameMsgHdr* hdr) {
        const FrameId self = hdr->frameId;
        CtlMsgSendValue(FrameCreate(self, 0, ADDRESS_CHILD_EXPLAIN, UiCtlTextProc,
                                    const_cast<char16_t*>(TextEncode(44)), u"AddressExplainText"),
                        CTLTEXT_MSG_SET_FONT_FLAGS, uint32_t(TEXT_STYLE_SMALL));
        const FrameId border =
            FrameCreate(self, 0, ADDRESS_CHILD_BORDER, FrameDefProc, nullptr, u"Border");
        FramePushClass(border, UiCtlFrameArtProc, UI_FRAME_ART_BORDER_10);
        FrameMouseSetFlags(border, 0, 0xFFFFFFFF);
        FrameSetDepth(border, -1);
        for (const CActAddressField& field : s_addressFields) {
            FrameCreate(self, 0, field.label, UiCtlTextProc,
                        const_cast<char16_t*>(TextEncode(field.labelText)), field.labelName);
            const FrameId edit = FrameCreate(self, CTL_STYLE_TAB_STOP, field.edit, UiCtlEditProc,
                                             nullptr, field.editName);
            CtlMsgSet74(edit, field.chars);
        }
        FrameCreate(self, 0, ADDRESS_CHILD_COUNTRY_TEXT, UiCtlTextProc,
                    const_cast<char16_t*>(TextEncode(51)), u"CountryText");
        const FrameId list = FrameCreate(self, ADDRESS_DROP_STYLE, ADDRESS_CHILD_COUNTRY,
                                         UiCtlDropListProc, nullptr, u"CountryDroplist");
        // The message takes the height as a float by address, so the integer constant is first
        // converted into a local.
        float dropHeight = ADDRESS_DROP_HEIGHT;
        FrameMsgSend(list, CTL_DROPLIST_MSG_SET_DROP_HEIGHT, &dropHeight, nullptr);
        // The order callback is installed before the first item is added, so the list has it from
        // the start.
        CtlMsgSendValue(list, CTL_DROPLIST_MSG_SET_SORT, &CountryAfter);
        CtlDropListAddItem(list, TextEncode(TEXT_COUNTRY_NONE), COUNTRY_NONE_DATA);
        // The country table has no count here; the first row without a code ends it. Each item's
        // data is its row, which lets CountryCode get back to the code after the list has been
        // sorted.
        for (uint32_t row = 0; ConstCountryGetCode(row); ++row)
            CtlDropListAddItem(list, TextEncode(ConstCountryGetNameText(row)), row);
        // Item 0 is the "no country" entry: it is added first and has the lowest rank. The page
        // therefore opens with no country chosen, and Valid refuses it until the user picks one.
        CtlMsgSendValue(list, CTL_DROPLIST_MSG_SET_SELECTION, int32_t(0));
        FrameCreate(self, 0x2000, ADDRESS_CHILD_ERROR, UiCtlTextProc,
                    const_cast<char16_t*>(TextEncode(43)), u"ErrorAddress");
        FrameCreate(self, 0x300, ADDRESS_CHILD_STATE, CtlImageListProc, nullptr,
                    u"ErrorAddressImg");
        FrameApplyForm(self, u"ActCrAddress");
    }

    static void Text(FrameId self, uint32_t code, char16_t* buffer, uint32_t chars) {
        CtlEditGetText(FrameGetChild(self, code), buffer, chars);
    }
    // Reads into room for one character and the terminator, which is enough to tell an empty edit
    // from a filled one. Nothing here trims the text, so a single blank counts as filled.
    static bool Filled(FrameId self, uint32_t code) {
        char16_t first[2] = {};
        Text(self, code, first, 2);
        return first[0] != 0;
    }
    static FrameId List(FrameId self) { return FrameGetChild(self, ADDRESS_CHILD_COUNTRY); }
    // The edits and the country list, whose notification 6 is a change.
    static bool IsField(uint32_t code) {
        if (code == ADDRESS_CHILD_COUNTRY)
            return true;
        for (const CActAddressField& field : s_addressFields)
            if (field.edit == code)
                return true;
        return false;
    }

    // True when first name, last name, city and postal code are filled, at least one of the two
    // address lines is filled, and a real country is chosen. An address with just the second line
    // passes. The contents are not checked beyond being present.
    static bool Valid(FrameId self) {
        const bool named = Filled(self, ADDRESS_CHILD_FIRST) && Filled(self, ADDRESS_CHILD_LAST) &&
                           Filled(self, ADDRESS_CHILD_CITY) && Filled(self, ADDRESS_CHILD_POSTAL);
        const bool street = Filled(self, ADDRESS_CHILD_LINE1) || Filled(self, ADDRESS_CHILD_LINE2);
        // A negative selection means that no item is selected and is treated like the "no country"
        // item. It has to be caught before the item's data is asked for, as it is no index.
        const int32_t chosen = CtlDropListGetSelection(List(self));
        const char16_t* code = chosen < 0 ? COUNTRY_NONE_CODE
                                          : CountryCode(CtlDropListGetItemData(List(self), chosen));
        return named && street && code && StrCmp(code, COUNTRY_NONE_CODE) != 0;
    }
    // Reports the whole page after each change: notification 6 when it can be sent, 7 when it can
    // not. CActEdit::OnNotify turns the first into a next value and the second into none.
    static void Check(FrameId self) {
        const bool valid = Valid(self);
        FrameMsgNotify(self, valid ? 6 : 7, 0, 0);
    }

    // Each text is limited by the size of its slot in the record. The country is stored as the
    // text shown in the list, not as its code or row, and SetRecord looks it up again by that
    // text.
    static void GetRecord(FrameId self, ActAddressRecord* record) {
        Text(self, ADDRESS_CHILD_FIRST, record->firstName, std::size(record->firstName));
        Text(self, ADDRESS_CHILD_LAST, record->lastName, std::size(record->lastName));
        Text(self, ADDRESS_CHILD_LINE1, record->line1, std::size(record->line1));
        Text(self, ADDRESS_CHILD_LINE2, record->line2, std::size(record->line2));
        Text(self, ADDRESS_CHILD_POSTAL, record->postalCode, std::size(record->postalCode));
        Text(self, ADDRESS_CHILD_CITY, record->city, std::size(record->city));
        const int32_t chosen = CtlDropListGetSelection(List(self));
        // With no selection the country slot is left as the caller passed it, so the caller should
        // hand in a zeroed record, as CActEdit::Ask does.
        if (chosen >= 0)
            CtlDropListGetItemText(List(self), uint32_t(chosen), record->country,
                                   std::size(record->country));
    }
    static void SetRecord(FrameId self, const ActAddressRecord& given) {
        // The copy is needed because terminators are written into it and the given record is
        // const.
        ActAddressRecord record = given;   // every text ends inside its slot
        // Puts a terminator in the last slot before the text is used. A text that fills its slot
        // completely loses its final character; a shorter one is unchanged.
        auto set = [&](uint32_t code, char16_t* text, size_t chars) {
            text[chars - 1] = 0;
            CtlEditSetText(FrameGetChild(self, code), text);
        };
        set(ADDRESS_CHILD_FIRST, record.firstName, std::size(record.firstName));
        set(ADDRESS_CHILD_LAST, record.lastName, std::size(record.lastName));
        set(ADDRESS_CHILD_LINE1, record.line1, std::size(record.line1));
        set(ADDRESS_CHILD_LINE2, record.line2, std::size(record.line2));
        set(ADDRESS_CHILD_POSTAL, record.postalCode, std::size(record.postalCode));
        set(ADDRESS_CHILD_CITY, record.city, std::size(record.city));
        // The country goes to the list rather than to an edit, so it does not pass through the
        // helper above. It still needs its terminator, because CompareAsciiNoCase reads until it
        // finds one.
        record.country[std::size(record.country) - 1] = 0;
        const FrameId list = List(self);
        const uint32_t count = CtlDropListGetCount(list);
        // The first item whose text matches, ignoring ASCII case, is selected. If none matches,
        // the earlier selection stays, so a record with an unknown country does not clear the
        // list.
        for (uint32_t i = 0; i < count; ++i) {
            char16_t text[std::size(record.country)] = {};
            CtlDropListGetItemText(list, i, text, std::size(text));
            if (CompareAsciiNoCase(text, record.country) == 0) {
                CtlMsgSendValue(list, CTL_DROPLIST_MSG_SET_SELECTION, int32_t(i));
                break;
            }
        }
        // Called once after every field is set, so that the last report to the edit describes the
        // complete record.
        Check(self);
    }
};

// ---- The edit ----

constexpr uint64_t CHOICES = ActStateBit(EDIT_STATE_CHOICE) | ActStateBit(EDIT_STATE_CHOICE_9) |
                             ActStateBit(EDIT_STATE_CHOICE_4_13) | ActStateBit(EDIT_STATE_CHOICE_8);
// The numbered states that show the plain web notice. Choose, OnResetPage and OnResult use several
// of these numbers as next values.
constexpr uint64_t WEB_STATES = ActStateBit(4) | ActStateBit(5) | ActStateBit(6) | ActStateBit(7) |
                                ActStateBit(8) | ActStateBit(9) | ActStateBit(10);
// Every state that has a title and a bottom bar. A new state with a page has to be added here and
// to EditState, or it gets neither of those rows.
constexpr uint64_t PAGES = ActStateBit(EDIT_STATE_ADDRESS) | ActStateBit(EDIT_STATE_PASSWORD) |
                           WEB_STATES | ActStateBit(EDIT_STATE_EMAIL) |
                           ActStateBit(EDIT_STATE_RESET) | ActStateBit(EDIT_STATE_RESET_SITE) |
                           CHOICES;
// Both reset states share one page child, so changing between them replaces the button below it,
// BtnReset or BtnNext, while the page's row applies to both.
constexpr uint64_t RESETS = ActStateBit(EDIT_STATE_RESET) | ActStateBit(EDIT_STATE_RESET_SITE);

// Which children belong to which state, by the state mask in each row. The masks of BtnChange,
// BtnNext and BtnReset do not overlap, so a state has at most one of them, and the states in
// WEB_STATES have none. TopBarText has no text of its own here; Refresh passes its code to
// ActPageRefresh together with the state table.
const ActPageRow s_rows[] = {
    {ACT_EDIT_CHILD_WEB, u"AccountEditWeb", ActEditWebPageProc, 0, 0, WEB_STATES, 0,
     ACT_ROW_BORDER | ACT_ROW_BANNER, WEB_BANNER},
    {ACT_EDIT_CHILD_ADDRESS, u"Address", ActEditAddressPageProc, 0, 0,
     ActStateBit(EDIT_STATE_ADDRESS), 0, ACT_ROW_FOCUS | ACT_ROW_BORDER | ACT_ROW_BANNER,
     ACT_BANNER_CONTENT | ACT_BANNER_SECOND_ART},
    {ACT_EDIT_CHILD_BOTTOM_BAR, u"BottomBar", ActFrLoginBottomBarProc, 0, 0, PAGES, -1, 0, 0},
    {ACT_EDIT_CHILD_CHANGE, u"BtnChange", UiCtlBtnProc, BTN_STYLE_FORWARD, TEXT_CHANGE,
     ActStateBit(EDIT_STATE_ADDRESS) | ActStateBit(EDIT_STATE_PASSWORD) |
         ActStateBit(EDIT_STATE_EMAIL),
     1, ACT_ROW_NEEDS_NEXT, 0},
    {ACT_EDIT_CHILD_NEXT, u"BtnNext", UiCtlBtnProc, BTN_STYLE_FORWARD, TEXT_NEXT,
     ActStateBit(EDIT_STATE_RESET_SITE) | CHOICES, 1, ACT_ROW_NEEDS_NEXT, 0},
    {ACT_EDIT_CHILD_RESET, u"BtnReset", UiCtlBtnProc, BTN_STYLE_FORWARD, TEXT_RESET,
     ActStateBit(EDIT_STATE_RESET), 1, ACT_ROW_NEEDS_NEXT, 0},
    {ACT_EDIT_CHILD_TITLE, u"TopBarText", UiCtlTextProc, 0, 0, PAGES, 1, 0, 0},
    {ACT_EDIT_CHILD_EMAIL, u"Email", ActEditWebPageProc, 0, 0, ActStateBit(EDIT_STATE_EMAIL), 1,
     ACT_ROW_FOCUS | ACT_ROW_BORDER | ACT_ROW_BANNER, WEB_BANNER},
    {ACT_EDIT_CHILD_PASSWORD, u"Password", ActEditWebPageProc, 0, 0,
     ActStateBit(EDIT_STATE_PASSWORD), 1, ACT_ROW_FOCUS | ACT_ROW_BORDER | ACT_ROW_BANNER,
     WEB_BANNER},
    {ACT_EDIT_CHILD_PASSWORD_RESET, u"PasswordReset", ActEditWebPageProc, 0, 0, RESETS, 0,
     ACT_ROW_FOCUS | ACT_ROW_BORDER | ACT_ROW_BANNER, WEB_BANNER},
    {ACT_EDIT_CHILD_EXPLAIN, u"TypeExplainText", UiCtlTextProc, 0, TEXT_TYPE_EXPLAIN, CHOICES, -1,
     ACT_ROW_BORDER | ACT_ROW_BANNER | ACT_ROW_SMALL_TEXT, ACT_BANNER_CHOICE},
    {ACT_EDIT_CHILD_ACCOUNT_NAME_BTN, u"TypeAccountNameBtn", UiCtlBtnProc, BTN_STYLE_OPTION,
     TEXT_TYPE_ACCOUNT_NAME, ActStateBit(EDIT_STATE_CHOICE), 0, 0, 0},
    {ACT_EDIT_CHILD_PASSWORD_BTN, u"TypePasswordBtn", UiCtlBtnProc, BTN_STYLE_OPTION,
     TEXT_TYPE_PASSWORD, CHOICES, 0, 0, 0},
    {ACT_EDIT_CHILD_ADDRESS_BTN, u"TypeAddressBtn", UiCtlBtnProc, BTN_STYLE_OPTION,
     TEXT_TYPE_ADDRESS, CHOICES, 0, 0, 0},
    {ACT_EDIT_CHILD_EXPLANATION, u"TypeExplanation", CtlTextMlProc, 0, TEXT_TYPE_EXPLANATION,
     CHOICES, 1, 0, 0},
};

// The text id and the form name for one state. Pages other than the choice pages share
// "ActEdit-Base"; the choice pages have forms of their own because their sets of buttons differ. A
// number without a page gives 0 and null.
ActPageState EditState(uint32_t state) {
    switch (state) {
        case EDIT_STATE_ADDRESS:
            return {147, u"ActEdit-Base"};
        case EDIT_STATE_PASSWORD:
            return {146, u"ActEdit-Base"};
        case 5:
        case EDIT_STATE_EMAIL:
            return {148, u"ActEdit-Base"};
        case 4:
        case 6:
        case 7:
        case 8:
        case 9:
        case 10:
            return {80, u"ActEdit-Base"};
        case EDIT_STATE_RESET:
        case EDIT_STATE_RESET_SITE:
            return {339, u"ActEdit-Base"};
        case EDIT_STATE_CHOICE:
            return {149, u"ActEdit-TypeDefault"};
        case EDIT_STATE_CHOICE_9:
            return {151, ACT_EDIT_FORM_CATEGORY_A};
        case EDIT_STATE_CHOICE_4_13:
            return {150, ACT_EDIT_FORM_CATEGORY_A};
        case EDIT_STATE_CHOICE_8:
            return {153, ACT_EDIT_FORM_CATEGORY_B};
        default:
            return {0, nullptr};
    }
}

// Builds the table on the first call and keeps it for the rest of the program, so the returned
// pointer stays valid. It is indexed by state number and has exactly EDIT_STATES entries.
const ActPageState* EditStates() {
    static const auto s_states = [] {
        std::array<ActPageState, EDIT_STATES> states{};
        for (uint32_t state = 0; state < EDIT_STATES; ++state)
            states[state] = EditState(state);
        return states;
    }();
    return s_states.data();
}

// The frame's password reset style is tested first and wins over the account type. Types 4 and 13
// share one choice page, and any type not listed gets the default one.
uint32_t FirstState(FrameId frame) {
    if (FrameTestStyles(frame, ACT_EDIT_STYLE_PASSWORD_RESET))
        return EDIT_STATE_RESET;
    switch (ActWizardGetClient().getAccountType()) {
        case 4:
        case 13:
            return EDIT_STATE_CHOICE_4_13;
        case 8:
            return EDIT_STATE_CHOICE_8;
        case 9:
            return EDIT_STATE_CHOICE_9;
        default:
            return EDIT_STATE_CHOICE;
    }
}

// One instance per edit frame. The current state in m_state picks the page, and the next value
// records what the user has chosen or whether the page is complete. Notifications change these two
// and then call Refresh, which brings the children in line with them.
struct CActEdit {
    static void ClassQuery(FrameMsgClassQuery* query) { *query->styles |= FRAME_STYLE_FILL_PARENT; }
    void Create(const FrameMsgHdr* hdr) {
        m_frame = hdr->frameId;
        // The state object is given its number of states before the first SetState, and both come
        // before Refresh, which reads the current state to build the page.
        m_state.Construct(EDIT_STATES);
        m_state.SetState(FirstState(m_frame));
        FrameKeyRegister(m_frame, KEY_ESCAPE, KEY_FLAG_ANY_MODIFIERS);
        Refresh();
    }
    void Destroy() {
        FrameKeyUnregisterAll(m_frame);
        // Wait registers for the event and OnResult unregisters, so a registration is left to undo
        // here just when the frame goes away with a request still open.
        if (m_waiting)
            FrameMsgUnregister(m_frame, FRAME_MSG_APP_EVENT);
    }

    void Refresh() {
        ActPageRefresh(m_frame, m_state, s_rows, uint32_t(std::size(s_rows)), EditStates(),
                       ACT_EDIT_CHILD_TITLE);
    }
    // Enabling is followed by a Refresh, which applies the current state to the rows again.
    // Disabling is not, so the rows stay as ActPageEnableRows leaves them while a request runs.
    void EnableRows(uint32_t enable) {
        ActPageEnableRows(m_frame, s_rows, uint32_t(std::size(s_rows)), enable);
        if (enable)
            Refresh();
    }
    bool OnChoicePage() const { return (CHOICES & ActStateBit(m_state.GetCurrent())) != 0; }

    // Records the option as the next value and goes nowhere yet; Next acts on it, and another
    // option pressed before that replaces it. Each choice page has its own targets: on
    // EDIT_STATE_CHOICE_9 the password and address buttons both give 7, on EDIT_STATE_CHOICE_4_13
    // both give 6, and on EDIT_STATE_CHOICE_8 they give EDIT_STATE_PASSWORD and 10.
    void Choose(uint32_t button) {
        const uint32_t current = m_state.GetCurrent();
        uint32_t next = UiInterfaceState::NONE;
        // The row for this button has EDIT_STATE_CHOICE as its only state, so the target needs no
        // test of the current one.
        if (button == ACT_EDIT_CHILD_ACCOUNT_NAME_BTN)
            next = EDIT_STATE_EMAIL;
        else if (button == ACT_EDIT_CHILD_PASSWORD_BTN)
            next = current == EDIT_STATE_CHOICE_9      ? 7u
                   : current == EDIT_STATE_CHOICE_4_13 ? 6u
                                                       : uint32_t(EDIT_STATE_PASSWORD);
        else
            next = current == EDIT_STATE_CHOICE_9      ? 7u
                   : current == EDIT_STATE_CHOICE_4_13 ? 6u
                   : current == EDIT_STATE_CHOICE_8    ? 10u
                                                       : uint32_t(EDIT_STATE_ADDRESS);
        m_state.SetNext(next);
        Refresh();
    }

    // Carries out the recorded next value. One in the range of the edit pages opens the account
    // site and leaves the state as it is, so the user stays on the page; any other has to pass
    // ValidateState before the edit moves on to it.
    void Next() {
        const uint32_t next = m_state.GetNext();
        // The test relies on the numeric order of the EDIT_STATE_ values. Renumbering them or
        // inserting one between the two ends changes which targets open the site.
        if (next >= EDIT_STATE_ADDRESS && next <= EDIT_STATE_EMAIL) {
            ActWizardGetClient().openUrl(ACT_EDIT_URL_SITE);
            return;
        }
        if (!m_state.ValidateState(next))
            return;
        m_state.Forward();
        Refresh();
    }

    // Asks the page at code for its record; false (nothing to send) when the page filled none.
    template <typename T>
    bool Ask(uint32_t code, T* record) {
        *record = {};
        const FrameId page = FrameGetChild(m_frame, code);
        return page && FrameMsgSend(page, ACT_PAGE_MSG_GET_RECORD, record, nullptr) != 0;
    }
    // Puts the edit into its waiting form, and is called before the request is sent: the rows are
    // disabled so that no second request starts, and the frame is registered before a reply can
    // arrive. OnResult undoes these steps.
    void Wait(uint32_t kind) {
        EnableRows(0);
        m_waiting = true;
        FrameMsgRegister(m_frame, FRAME_MSG_APP_EVENT);
        // Removes a dialog left under the same code before a new one is created. For a password
        // change that code is 30 + 5 = 35.
        ActPageDestroyChild(m_frame, ACT_EDIT_CHILD_WAIT_BASE + kind);
        FrameCreate(m_frame, 0, ACT_EDIT_CHILD_WAIT_BASE + kind, DlgNetCancelProc, nullptr,
                    nullptr);
    }

    // Sends the request that belongs to the current state. The page is asked before Wait, so a
    // page that gives no record leaves the edit enabled, with no dialog to take down.
    void Change() {
        const ActWizardClient& client = ActWizardGetClient();
        switch (m_state.GetCurrent()) {
            case EDIT_STATE_PASSWORD: {
                ActPasswordRecord record;
                if (!Ask(ACT_EDIT_CHILD_PASSWORD, &record))
                    return;
                Wait(REQUEST_PASSWORD);
                client.changePassword(record.oldPassword, record.newPassword);
                // Cleared after the client call, because that call is given pointers into this
                // record.
                memset(&record, 0, sizeof record);
                break;
            }
            case EDIT_STATE_EMAIL: {
                ActEmailRecord record;
                if (!Ask(ACT_EDIT_CHILD_EMAIL, &record))
                    return;
                Wait(REQUEST_EMAIL);
                client.changeEmail(record.email, record.password);
                memset(&record, 0, sizeof record);
                break;
            }
            default:
                break;
        }
    }

    // The same order as in Change: ask the page, show the wait, then send. OnResult receives the
    // answer under GC_CODE_PASSWORD_RESET.
    void Reset() {
        ActResetRecord record;
        if (!Ask(ACT_EDIT_CHILD_PASSWORD_RESET, &record))
            return;
        Wait(REQUEST_RESET);
        ActWizardGetClient().requestPasswordReset(record.email);
    }

    // Translates a notification of the reset page into a state and a next value. OnNotify has
    // already put the state back to EDIT_STATE_RESET, so 7 and 8 stay there with the next value
    // set or cleared, while 6, 9, 10 and 11 go on to EDIT_STATE_RESET_SITE.
    void OnResetPage(uint32_t id) {
        switch (id) {
            case 6:
                m_state.Replace(EDIT_STATE_RESET_SITE);
                m_state.SetNext(4);
                break;
            case 7:
                m_state.SetNext(EDIT_NEXT_SET);
                break;
            case 8:
                m_state.SetNext(UiInterfaceState::NONE);
                break;
            case 9:
            case 10:
            case 11:
                m_state.Replace(EDIT_STATE_RESET_SITE);
                // Three notifications map to three consecutive next values: 9 gives 6, 10 gives 7
                // and 11 gives 8.
                m_state.SetNext(6 + (id - 9));
                break;
            default:
                return;
        }
        Refresh();
    }

    void OnNotify(const FrameNotify* notify) {
        const uint32_t id = notify->notifyId;
        const uint32_t code = notify->childCode;
        // Codes from the base up belong to wait dialogs, and subtracting the base gives the
        // request kind: 35 - 30 = 5 cancels the password change. The dialog is not removed here;
        // OnResult does that when the reply comes. The codes of other children must stay below the
        // base.
        if (code >= ACT_EDIT_CHILD_WAIT_BASE) {
            if (id == DLG_NET_CANCEL_NOTIFY_CANCEL)
                ActWizardGetClient().cancelRequest(code - ACT_EDIT_CHILD_WAIT_BASE);
            return;
        }
        // The web notice pages ask for the state and close the edit; their other notifications
        // are those of the pages they stand for.
        if (id == ACT_WEB_NOTIFY_GET_STATE) {
            // The asking page passes the address of its own variable in p1, and the state is
            // written straight into it. A null p1 gets no answer.
            if (notify->p1)
                *reinterpret_cast<uint32_t*>(notify->p1) = m_state.GetCurrent();
            return;
        }
        if (id == ACT_WEB_NOTIFY_CLOSE) {
            Close();
            return;
        }
        switch (code) {
            case ACT_EDIT_CHILD_ACCOUNT_NAME_BTN:
            case ACT_EDIT_CHILD_PASSWORD_BTN:
            case ACT_EDIT_CHILD_ADDRESS_BTN:
                if (id == CTL_BTN_NOTIFY_CLICKED)
                    Choose(code);
                break;
            case ACT_EDIT_CHILD_NEXT:
                if (id == CTL_BTN_NOTIFY_CLICKED)
                    Next();
                break;
            case ACT_EDIT_CHILD_CHANGE:
                if (id == CTL_BTN_NOTIFY_CLICKED)
                    Change();
                break;
            case ACT_EDIT_CHILD_RESET:
                if (id == CTL_BTN_NOTIFY_CLICKED)
                    Reset();
                break;
            case ACT_EDIT_CHILD_ADDRESS:
            case ACT_EDIT_CHILD_EMAIL:
            case ACT_EDIT_CHILD_PASSWORD:
                // These are the two results that CActAddressPage::Check sends. EDIT_NEXT_SET marks
                // the page as complete rather than naming a page to go to: Change works from the
                // current state and does not read it.
                if (id == 6 || id == 7) {
                    m_state.SetNext(id == 6 ? EDIT_NEXT_SET : UiInterfaceState::NONE);
                    Refresh();
                }
                break;
            case ACT_EDIT_CHILD_PASSWORD_RESET:
                if (id >= 6 && id <= 11) {
                    // Each report starts again from the plain reset state, so a page that had
                    // moved on to EDIT_STATE_RESET_SITE returns when its input changes. The range
                    // test keeps other notifications from causing that.
                    m_state.Replace(EDIT_STATE_RESET);
                    OnResetPage(id);
                }
                break;
            // This box is created by OnResult after a successful request, so closing it ends the
            // whole edit.
            case ACT_EDIT_CHILD_BOX:
                if (id == UI_ERRORBOX_NOTIFY_CLOSED)
                    Close();
                break;
            case ACT_EDIT_CHILD_ERROR:
                // Both ways of leaving the error box lead back to the page. OnResult left the rows
                // disabled while the box was up, so they are enabled here.
                if (id == UI_ERRORBOX_NOTIFY_CLOSED || id == UI_ERRORBOX_NOTIFY_AGAIN) {
                    ActPageDestroyChild(m_frame, ACT_EDIT_CHILD_ERROR);
                    ActPageEnableRows(m_frame, s_rows, uint32_t(std::size(s_rows)), 1);
                    // The next value is cleared before Refresh so that the page is rebuilt without
                    // it. This is why ActPageEnableRows is called directly: EnableRows would
                    // refresh once with the old value.
                    m_state.SetNext(UiInterfaceState::NONE);
                    Refresh();
                }
                break;
            default:
                break;
        }
    }

    // Ends a request: picks the kind from the reply code, shows the outcome, then undoes what Wait
    // set up. Replies with other codes return before anything is touched, so an unrelated event
    // does not end the wait.
    void OnResult(const FrameMsgAppEvent* reply) {
        uint32_t kind = 0;
        switch (reply->code) {
            case GC_CODE_CHANGE_EMAIL:
                kind = REQUEST_EMAIL;
                break;
            case GC_CODE_PASSWORD_RESET:
                kind = REQUEST_RESET;
                break;
            case GC_CODE_CHANGE_PASSWORD:
                kind = REQUEST_PASSWORD;
                break;
            default:
                return;
        }
        // A short record is completed with zeros; its texts end inside their slots.
        GcEmailResult result = {};
        // Copies the smaller of the two sizes, so neither the reply nor the local record is
        // overrun. With no data everything stays zero, and the error reads as 0.
        if (reply->data)
            memcpy(&result, reply->data, std::min<size_t>(reply->bytes, sizeof result));
        result.email[GC_EMAIL_CHARS - 1] = 0;
        result.newEmail[GC_EMAIL_CHARS - 1] = 0;
        const uint32_t error = result.error;
        if (error == 0) {
            const char16_t* text =
                reply->code == GC_CODE_CHANGE_EMAIL
                    ? TextEncodeParams(TEXT_EMAIL_CHANGED, TEXT_PARAM_STR_FIRST, result.email,
                                       TEXT_PARAM_STR_FIRST + 1, result.newEmail, 0)
                : reply->code == GC_CODE_PASSWORD_RESET
                    ? TextEncodeParams(TEXT_RESET_SENT, TEXT_PARAM_STR_FIRST, result.email, 0)
                    : TextEncode(TEXT_PASSWORD_CHANGED);
            UiMsgBoxCreate(m_frame, ACT_EDIT_CHILD_BOX, text, 1, 0);
        } else if (reply->code == GC_CODE_PASSWORD_RESET && error == ACT_EDIT_RESET_SITE_ERROR) {
            m_state.Replace(EDIT_STATE_RESET_SITE);
            m_state.SetNext(10);
            Next();
        } else if (error != GC_ERROR_CANCELLED) {
            UiErrorBoxCreateForResult(m_frame, ACT_EDIT_CHILD_ERROR, reply->code, &result);
        }
        // These steps run for every outcome. The flag is cleared with the registration, so Destroy
        // does not unregister a second time.
        ActPageDestroyChild(m_frame, ACT_EDIT_CHILD_WAIT_BASE + kind);
        FrameMsgUnregister(m_frame, FRAME_MSG_APP_EVENT);
        m_waiting = false;
        // An error box created above keeps the rows disabled until it is closed, and OnNotify then
        // enables them. In all other cases they come back now.
        if (!FrameGetChild(m_frame, ACT_EDIT_CHILD_ERROR))
            EnableRows(1);
    }

    // Escape closes the edit on a choice page only. Elsewhere handled stays 0 and
    // UiAccountEditProc passes the key on to the base proc.
    void OnKey(const FrameMsgKey* key, uint32_t* handled) {
        if (key->token == KEY_ESCAPE && OnChoicePage()) {
            Close();
            *handled = 1;
        }
    }

    // Can be reached more than once, for example by Escape followed by the frame's close query.
    // The flag lets the first call through, so ActPageClose runs once.
    void Close() {
        if (m_closing)
            return;
        m_closing = true;
        ActPageClose(m_frame);
    }

    FrameId m_frame = 0;
    // The current state and the next value, on which the page and its forward button depend. Code
    // that changes either calls Refresh afterwards.
    UiInterfaceState m_state;
    bool m_waiting = false;
    bool m_closing = false;
};

}   // namespace

// The page proc of the rows AccountEditWeb, Email, Password and PasswordReset. Messages that
// CtlClassProc does not answer come to the switch, and after it all of them go on to the base
// proc.
uint32_t ActEditWebPageProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (const auto answer = CtlClassProc<CActWebPage>(hdr, payload, out))
        return *answer;
    switch (hdr->msgId) {
        case FRAME_MSG_SHOW:
            // The payload is nonzero when the page is being shown, so hiding it does not ask the
            // edit for its state.
            if (FrameMsgValue(payload))
                CActWebPage::AskState(hdr->frameId);
            break;
        case FRAME_MSG_CHILD_NOTIFY: {
            const auto* notify = static_cast<const FrameNotify*>(payload);
            if (notify->childCode == ACT_WEB_CHILD_CLOSE &&
                notify->notifyId == CTL_BTN_NOTIFY_CLICKED)
                FrameMsgNotify(hdr->frameId, ACT_WEB_NOTIFY_CLOSE, 0, 0);
            break;
        }
        default:
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}

// Serves the record messages and watches the fields. The class has no data, so its static methods
// are called with the frame id and no instance is looked up.
uint32_t ActEditAddressPageProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (const auto answer = CtlClassProc<CActAddressPage>(hdr, payload, out))
        return *answer;
    const FrameId self = hdr->frameId;
    switch (hdr->msgId) {
        case ACT_PAGE_MSG_GET_RECORD:
            CActAddressPage::GetRecord(self, static_cast<ActAddressRecord*>(payload));
            // Returns 1 whatever the fields hold, so a caller can not tell from this whether the
            // address is complete. That is reported separately, by the notifications of Check.
            return 1;
        case ACT_PAGE_MSG_SET_RECORD:
            CActAddressPage::SetRecord(self, *static_cast<const ActAddressRecord*>(payload));
            return 1;
        case FRAME_MSG_CHILD_NOTIFY: {
            const auto* notify = static_cast<const FrameNotify*>(payload);
            // A notification 5 from the error text puts the keyboard focus in the first name edit.
            // The child code is tested first, so a 5 from another child has no effect here.
            if (notify->childCode == ADDRESS_CHILD_ERROR && notify->notifyId == 5)
                FrameKeySetFocus(FrameGetChild(self, ADDRESS_CHILD_FIRST));
            else if (notify->notifyId == 6 && CActAddressPage::IsField(notify->childCode))
                CActAddressPage::Check(self);
            break;
        }
        default:
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}

// Hands each message to the CActEdit instance that belongs to the frame. Child notifications and
// application events are also passed to the base proc, while a handled key and the close query
// stop here.
uint32_t UiAccountEditProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (const auto answer = CtlClassProc<CActEdit>(hdr, payload, out))
        return *answer;
    switch (hdr->msgId) {
        case FRAME_MSG_CHILD_NOTIFY:
            CtlInstanceState<CActEdit>(hdr)->OnNotify(static_cast<const FrameNotify*>(payload));
            break;
        case FRAME_MSG_APP_EVENT:
            CtlInstanceState<CActEdit>(hdr)->OnResult(
                static_cast<const FrameMsgAppEvent*>(payload));
            break;
        case FRAME_MSG_KEY_DOWN: {
            uint32_t handled = 0;
            CtlInstanceState<CActEdit>(hdr)->OnKey(static_cast<const FrameMsgKey*>(payload),
                                                   &handled);
            if (handled)
                return 1;
            break;
        }
        case FRAME_MSG_CLOSE_QUERY:
            // The frame's close ends the edit as its own ways out do, with the Game frame told.
            if (out)
                *static_cast<uint32_t*>(out) = 1;
            // Works in any state, unlike Escape, as it does not test for a choice page. Closing
            // twice is harmless because Close keeps its own flag.
            CtlInstanceState<CActEdit>(hdr)->Close();
            return 1;
        default:
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}
