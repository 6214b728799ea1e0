// The billing account pages of a player without one: the account choice page (link an existing
// billing account by its login, or create one), the personal data page and the login data page of
// a new one. Each checks its fields as they are typed, shows a status line per group of fields and
// tells the store frame whether it is complete (STORE_NOTIFY_PRESSED, p1 1 or 0); the store frame
// then asks each to fill the request's record.
#include <iterator>

#include "base/os/win32/OsTime.h"
#include "base/os/win32/exe/ExeTime.h"
#include "base/rtl/Str.h"
#include "engine/controls/Ctl.h"
#include "engine/controls/CtlBtn.h"
#include "engine/controls/CtlDropList.h"
#include "engine/controls/CtlEdit.h"
#include "engine/text/Text.h"
#include "net/services/GmName.h"
#include "qv/const/ConstChar.h"
#include "qv/const/ConstTime.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/controls/UiCtlInstance.h"
#include "qv/ui/store/Store.h"
#include "qv/ui/store/StoreForm.h"
#include "qv/ui/store/StoreInt.h"
#include "qv/ui/store/StoreMsg.h"

namespace {

constexpr uint32_t ACCOUNT_STYLE_FRAME_ART = 0x300;
constexpr uint32_t ACCOUNT_STYLE_OPTION = 0x40300;
// Added by StoreAccountPageQuery, so it reaches the personal data page and the login data page;
// the account choice page does not ask for it.
constexpr uint32_t ACCOUNT_STYLE_PAGE = 0x1000;

// Plain ASCII letters. An accented letter is not one here, so a login name or password cannot
// begin with it, while further on in a password it counts as the required non-letter.
bool StoreAsciiLetter(char16_t ch) {
    return (ch >= u'A' && ch <= u'Z') || (ch >= u'a' && ch <= u'z');
}

// The button writes its state through the out pointer; checked starts at 0, so a button that
// leaves it alone reads as not checked.
bool StoreChecked(FrameId button) {
    uint32_t checked = 0;
    CtlMsgSendOut(button, CTL_BTN_MSG_GET_CHECKED, &checked);
    return checked != 0;
}

// The page's frame art, which lets the mouse through to the fields.
void StoreCreateFrameArt(FrameId self, uint32_t child) {
    const FrameId art =
        FrameCreate(self, ACCOUNT_STYLE_FRAME_ART, child, UiCtlFrameArtProc, nullptr, nullptr);
    FramePushClass(art, UiCtlNoHitProc, 0);
}

// ---- A group's status line ----

enum : uint32_t {
    STATUS_CHILD_ICON = 0,
    STATUS_CHILD_TEXT = 1,
    STATUS_MSG_SET = 70,   // payload word: the group is not complete
    STATUS_CELL = 16,
    // Cells count from the left and then down, two to a row, so 1 is the top right cell and 3 the
    // one below it.
    STATUS_CELL_COMPLETE = 1,
    STATUS_CELL_INCOMPLETE = 3,
};
constexpr uint32_t STATUS_ART = 157942;   // 32 x 32: four 16 x 16 cells

template <uint32_t Cell>
uint32_t StoreStatusIconProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    // The cell is a template argument because the frame procedure has no parameter to carry it,
    // which gives each cell a procedure and a descriptor of its own. Cell 3 starts at x = 3 % 2 *
    // 16 = 16 and y = 3 / 2 * 16 = 16, cell 1 at x = 16 and y = 0.
    static constexpr StoreArtDesc s_icon = {
        STATUS_ART,
        2 * STATUS_CELL,
        2 * STATUS_CELL,
        {Cell % 2 * STATUS_CELL, Cell / 2 * STATUS_CELL, STATUS_CELL, STATUS_CELL}};
    return StoreArtPartProc(s_icon, hdr, payload, out);
}

// The icon at the left, the text (the create parameter's text id) beside it.
class CStoreFieldStatus final : public UiCtlInstance {
public:
    void OnCreate(void* createParam) override {
        const FrameId self = ThisFrame();
        // The create parameter is the text id itself cast to a pointer, so it must not be
        // dereferenced; StoreCreateStatus packs it the same way.
        const auto text = uint32_t(reinterpret_cast<uintptr_t>(createParam));
        FrameCreate(self, 0, STATUS_CHILD_TEXT, UiCtlTextProc,
                    const_cast<char16_t*>(TextEncode(text)), nullptr);
        // A line starts as not complete, which agrees with the pages' m_checks starting at 0.
        // SetCheck sends nothing while the bits stay the same, so the two must agree from the
        // beginning.
        Set(true);
    }

    // The picture is fixed by the procedure the icon was created with, so a change of state
    // destroys the icon and creates another under the same child code. On the first call from
    // OnCreate there is none to destroy.
    void Set(bool incomplete) {
        const FrameId self = ThisFrame();
        if (const FrameId icon = FrameGetChild(self, STATUS_CHILD_ICON))
            FrameDestroy(icon);
        FrameCreate(self, 0, STATUS_CHILD_ICON,
                    incomplete ? StoreStatusIconProc<STATUS_CELL_INCOMPLETE>
                               : StoreStatusIconProc<STATUS_CELL_COMPLETE>,
                    nullptr, nullptr);
        // The new icon is created without a position; OnResize gives it one, so a layout has to
        // follow.
        FrameInvalidateLayout(self);
    }

    void OnResize(FrameMsgLayout* layout) override {
        const FrameId self = ThisFrame();
        // With a font height of 12 and a client height of 20 the gap is 6, the icon sits at y =
        // (20 - 16) / 2 = 2 and the text starts at x = 16 + 6 = 22. A line narrower than that
        // gives the text a width of 0, not a negative one.
        const float cell = float(STATUS_CELL), gap = FrameGetFontHeight(self) / 2;
        const Vector2 iconPos = {0, (layout->clientH - cell) / 2}, iconSize = {cell, cell};
        FrameSetRect(FrameGetChild(self, STATUS_CHILD_ICON), &iconPos, &iconSize);
        const Vector2 textPos = {cell + gap, 0};
        const Vector2 textSize = {std::max(0.0f, layout->clientW - cell - gap), layout->clientH};
        FrameSetRect(FrameGetChild(self, STATUS_CHILD_TEXT), &textPos, &textSize);
    }

    // The line takes the whole width it is offered and is as high as its text, but at least the 16
    // of the icon. The text is measured without a bound, so the offered width does not enter into
    // the height.
    void OnGetContentSize(const FrameMsgIdealSize* query) override {
        const FrameId text = FrameGetChild(ThisFrame(), STATUS_CHILD_TEXT);
        const Vector2 size = FrameGetIdealSizeUnbounded(text);
        *query->size = {query->availW, std::max(size.y, float(STATUS_CELL))};
    }
};

uint32_t StoreFieldStatusProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    // The message is taken here, before the class procedure sees it. hdr->param leads to the slot
    // that holds the instance, and both the slot and its content are tested because a message may
    // come while there is no instance.
    if (hdr->msgId == STATUS_MSG_SET && hdr->param && *hdr->param) {
        static_cast<CStoreFieldStatus*>(*hdr->param)->Set(FrameMsgValue(payload) != 0);
        return 0;
    }
    return UiCtlInstanceClassProc<CStoreFieldStatus>(hdr, payload, out);
}

// Status lines firstChild + i for the bits 2^i of checks, each showing whether its group is
// complete.
void StoreShowStatus(FrameId self, uint32_t firstChild, uint32_t groups, uint32_t checks) {
    for (uint32_t i = 0; i < groups; ++i)
        FrameMsgSend(FrameGetChild(self, firstChild + i), STATUS_MSG_SET,
                     FrameMsgWord((checks & (1u << i)) == 0), nullptr);
}

// texts[i] becomes child firstChild + i, the line StoreShowStatus later drives with bit i, so the
// texts must be in the order of the group bits.
void StoreCreateStatus(FrameId self, uint32_t firstChild, const uint32_t* texts, size_t count) {
    for (size_t i = 0; i < count; ++i)
        FrameCreate(self, 0, firstChild + uint32_t(i), StoreFieldStatusProc,
                    reinterpret_cast<void*>(uintptr_t(texts[i])), nullptr);
}

// ---- The account choice page ----

enum : uint32_t {
    LINK_CHILD_ART = 0,
    LINK_CHILD_EXISTING = 1,
    LINK_CHILD_NEW = 2,
    LINK_CHILD_LOGIN = 3,
    LINK_CHILD_PASSWORD = 4,
    LINK_CHILD_PICTURE = 5,
    LINK_CHILD_TEXT = 6,
    LINK_TEXT_EXISTING = 34852,
    LINK_TEXT_NEW = 34851,
    LINK_TEXT_LOGIN = 34877,
    LINK_TEXT_PASSWORD = 172,
    LINK_TEXT = 34850,
    LINK_EDIT_STYLES_MASKED = 0x1000000,
    // One less than the size of StoreLinkRecord's login (36), and likewise 15 for its password
    // (16), which leaves room for the terminator. Change a limit and its array together.
    LINK_LOGIN_CHARS = 35,
    LINK_PASSWORD_CHARS = 15,
};
constexpr StoreArtDesc s_linkPicture = {200561, 256, 128, {0, 0, 256, 128}};
uint32_t StoreLinkPictureProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return StoreArtPartProc(s_linkPicture, hdr, payload, out);
}

// The two login fields stand under the option they belong to, before the option for a new account.
// The frame art is a child too but has no row.
const CStoreFormRow s_linkRows[] = {
    StoreFormLine(LINK_CHILD_TEXT),     StoreFormLine(LINK_CHILD_PICTURE),
    StoreFormLine(LINK_CHILD_EXISTING), StoreFormLine(LINK_CHILD_LOGIN),
    StoreFormLine(LINK_CHILD_PASSWORD), StoreFormLine(LINK_CHILD_NEW),
};

class CStoreLinkFrame final : public CStoreForm {
public:
    CStoreLinkFrame() : CStoreForm(s_linkRows, std::size(s_linkRows)) {}

    void OnCreate(void*) override {
        const FrameId self = ThisFrame();
        StoreCreateFrameArt(self, LINK_CHILD_ART);
        FrameCreate(self, ACCOUNT_STYLE_OPTION, LINK_CHILD_EXISTING, UiCtlBtnProc,
                    const_cast<char16_t*>(TextEncode(LINK_TEXT_EXISTING)), nullptr);
        FrameCreate(self, ACCOUNT_STYLE_OPTION, LINK_CHILD_NEW, UiCtlBtnProc,
                    const_cast<char16_t*>(TextEncode(LINK_TEXT_NEW)), nullptr);
        StoreCreateField(self, LINK_CHILD_LOGIN, 0, LINK_LOGIN_CHARS, TextEncode(LINK_TEXT_LOGIN));
        StoreCreateField(self, LINK_CHILD_PASSWORD, LINK_EDIT_STYLES_MASKED, LINK_PASSWORD_CHARS,
                         TextEncode(LINK_TEXT_PASSWORD));
        // Neither option has been chosen yet, so the login fields stay disabled until the option
        // for an existing account is checked.
        EnableLogin(false);
        FrameCreate(self, 0, LINK_CHILD_PICTURE, StoreLinkPictureProc, nullptr, nullptr);
        FrameCreate(self, 0, LINK_CHILD_TEXT, UiCtlTextProc,
                    const_cast<char16_t*>(TextEncode(LINK_TEXT)), nullptr);
        FrameMsgRegister(self, STORE_MSG_LINK_SHOWN);
    }

    // Undoes the registration of OnCreate, so that the message is no longer sent to a frame that
    // is gone.
    void OnDestroy() override { FrameMsgUnregister(ThisFrame(), STORE_MSG_LINK_SHOWN); }

    // StoreAccountPageProc offers every message here before the class procedure. Non-zero means it
    // was handled and goes no further, so anything unknown must return 0 or the frame would lose
    // its ordinary messages.
    uint32_t OnPageMsg(uint32_t msgId, void* payload) {
        switch (msgId) {
            case STORE_LINK_MSG_RESET:
                // Only the password is emptied; the login text and the chosen option stay as they
                // are.
                CtlEditSetText(Child(LINK_CHILD_PASSWORD), u"");
                return 1;
            // On this page 70 is the reset, not the fill request of the other two pages, so its
            // record comes with 71. The payload must be a StoreLinkRecord, not a
            // StoreAccountRecord.
            case STORE_PAGE_MSG_FILL_LINK: {
                auto* record = static_cast<StoreLinkRecord*>(payload);
                StoreReadField(ThisFrame(), LINK_CHILD_LOGIN, record->login,
                               std::size(record->login));
                StoreReadField(ThisFrame(), LINK_CHILD_PASSWORD, record->password,
                               std::size(record->password));
                return 1;
            }
            case STORE_MSG_LINK_SHOWN:
                // Brings the login fields back in line with the option that is checked. With
                // neither checked they are left as they are.
                if (StoreChecked(Child(LINK_CHILD_NEW)))
                    EnableLogin(false);
                else if (StoreChecked(Child(LINK_CHILD_EXISTING)))
                    EnableLogin(true);
                return 1;
            default:
                return 0;
        }
    }

    void OnChildNotify(const FrameNotify* notify) override {
        const FrameId self = ThisFrame();
        switch (notify->childCode) {
            case LINK_CHILD_EXISTING:
                if (notify->notifyId != CTL_BTN_NOTIFY_CHECKED)
                    return;
                // The choice goes to the store frame first, with 1 for an existing account and 0
                // for a new one. The fields are then enabled before the login field takes the
                // keyboard, and Validate comes last to report whether text already in them makes
                // the page complete.
                FrameMsgNotify(self, STORE_NOTIFY_SECOND, 1, 0);
                EnableLogin(true);
                FrameKeySetFocus(Child(LINK_CHILD_LOGIN));
                Validate();
                break;
            case LINK_CHILD_NEW:
                if (notify->notifyId != CTL_BTN_NOTIFY_CHECKED)
                    return;
                FrameMsgNotify(self, STORE_NOTIFY_SECOND, 0, 0);
                // There is no Validate here: a new account needs no login, and the store frame has
                // its answer from the choice it was just sent.
                EnableLogin(false);
                break;
            case LINK_CHILD_LOGIN:
            case LINK_CHILD_PASSWORD:
                if (notify->notifyId == CTL_EDIT_NOTIFY_CHANGED)
                    Validate();
                break;
            default:
                break;
        }
    }

private:
    FrameId Child(uint32_t child) const { return FrameGetChild(ThisFrame(), child); }

    // Disabled fields draw their text greyed and give up the keyboard.
    void EnableLogin(bool enable) {
        for (uint32_t child : {LINK_CHILD_LOGIN, LINK_CHILD_PASSWORD}) {
            const FrameId field = Child(child);
            // The keyboard focus has to leave before the field is disabled. The test covers what
            // lies inside the field as well, and a focus elsewhere is not touched.
            if (!enable && FrameIsAncestor(field, FrameKeyGetFocus()))
                FrameKeySetFocus(ThisFrame());
            FrameEnable(field, enable);
        }
    }

    // Asks no more than that both fields hold something; whether the login exists is not checked
    // here. Unlike SetCheck of the personal data page it notifies on each call, even when the
    // answer is the same as before.
    void Validate() {
        const FrameId self = ThisFrame();
        const bool complete =
            !StoreFieldEmpty(self, LINK_CHILD_LOGIN) && !StoreFieldEmpty(self, LINK_CHILD_PASSWORD);
        FrameMsgNotify(self, STORE_NOTIFY_PRESSED, complete, 0);
    }
};

// ---- The personal data page ----

enum : uint32_t {
    NEW_CHILD_ART = 0,
    NEW_CHILD_COUNTRY = 1,
    NEW_CHILD_MONTH = 2,
    NEW_CHILD_DAY = 3,
    NEW_CHILD_YEAR = 4,
    NEW_CHILD_STATE = 5,
    NEW_CHILD_FEMALE = 6,
    NEW_CHILD_MALE = 7,
    NEW_CHILD_FIRST_NAME = 8,
    NEW_CHILD_LAST_NAME = 9,
    NEW_CHILD_ADDRESS1 = 10,
    NEW_CHILD_ADDRESS2 = 11,
    NEW_CHILD_CITY = 12,
    NEW_CHILD_POSTAL = 13,
    NEW_CHILD_STATE_NAME = 14,
    NEW_CHILD_PHONE = 15,
    NEW_CHILD_EMAIL = 16,
    NEW_CHILD_COUNTRY_LABEL = 17,
    NEW_CHILD_BIRTH_LABEL = 18,
    NEW_CHILD_HEADING = 19,
    NEW_CHILD_NOTE = 20,
    NEW_CHILD_OPTION_LABEL = 21,
    NEW_CHILD_STATE_LABEL = 22,
    // One child for each of the NEW_GROUPS status lines, 23 to 27, so a child added after it must
    // start at 28.
    NEW_CHILD_STATUS = 23,   // to 27
    // Group bits of m_checks. Bit i belongs to status child NEW_CHILD_STATUS + i and to
    // s_newStatusTexts[i]: the age, bit 1, has child 24. A new group needs a bit, a text, a row,
    // and new values of NEW_COMPLETE and NEW_GROUPS.
    NEW_NAMES = 1,
    NEW_AGE = 2,
    NEW_ADDRESS = 4,
    NEW_PHONE = 8,
    NEW_EMAIL = 16,
    // The sum of the five group bits, 1 + 2 + 4 + 8 + 16.
    NEW_COMPLETE = 31,
    NEW_GROUPS = 5,
    NEW_TEXT_FEMALE = 420,
    NEW_TEXT_MALE = 421,
    NEW_FIRST_BIRTH_YEAR = 1900,
    NEW_MIN_AGE = 13,
    // The typed text and its terminator take 19 characters, which fits both CheckPhone's buffers
    // and the 20 of the record's phone.
    NEW_PHONE_CHARS = 18,
    NEW_PHONE_DIGITS = 9,
    NEW_EMAIL_CHECKED = 64,
};

const CStoreFieldDesc s_newFields[] = {
    {NEW_CHILD_FIRST_NAME, CTL_EDIT_STYLE_ENABLE_IME, 28, 34867},
    {NEW_CHILD_LAST_NAME, CTL_EDIT_STYLE_ENABLE_IME, 28, 34868},
    {NEW_CHILD_ADDRESS1, CTL_EDIT_STYLE_ENABLE_IME, 32, 34872},
    {NEW_CHILD_ADDRESS2, CTL_EDIT_STYLE_ENABLE_IME, 32, 1},
    {NEW_CHILD_CITY, CTL_EDIT_STYLE_ENABLE_IME, 28, 36095},
    {NEW_CHILD_POSTAL, 0, 12, 34887},
    {NEW_CHILD_STATE_NAME, CTL_EDIT_STYLE_ENABLE_IME, 32, 40399},
    {NEW_CHILD_PHONE, 0, NEW_PHONE_CHARS, 34874},
    {NEW_CHILD_EMAIL, 0, 50, 34876},
};
const CStoreLabelDesc s_newLabels[] = {
    {NEW_CHILD_COUNTRY_LABEL, 0x8000, 36097, false},
    {NEW_CHILD_BIRTH_LABEL, 0x8000, 34871, false},
    {NEW_CHILD_HEADING, 0, 40398, true},
    {NEW_CHILD_NOTE, 0, 34873, false},
    {NEW_CHILD_OPTION_LABEL, 0x8000, 34875, false},
    {NEW_CHILD_STATE_LABEL, 0x8001, 36096, false},
};
// In the order of the group bits: names, age, address, phone, e-mail.
const uint32_t s_newStatusTexts[NEW_GROUPS] = {41043, 44248, 41046, 41045, 41044};
// The five status lines share three rows: children 23 and 24, then 25 and 26, then 27 alone. The
// state list and the state name have rows here although ApplyVisibility shows them for some
// choices only.
const CStoreFormRow s_newRows[] = {
    StoreFormLine(NEW_CHILD_HEADING),
    StoreFormLine(NEW_CHILD_NOTE),
    StoreFormLine(NEW_CHILD_FIRST_NAME),
    StoreFormLine(NEW_CHILD_LAST_NAME),
    StoreFormLabelled(NEW_CHILD_OPTION_LABEL, NEW_CHILD_FEMALE, NEW_CHILD_MALE),
    {NEW_CHILD_BIRTH_LABEL, {NEW_CHILD_MONTH, NEW_CHILD_DAY, NEW_CHILD_YEAR}},
    StoreFormLine(NEW_CHILD_ADDRESS1),
    StoreFormLine(NEW_CHILD_ADDRESS2),
    StoreFormLine(NEW_CHILD_CITY),
    StoreFormLabelled(NEW_CHILD_COUNTRY_LABEL, NEW_CHILD_COUNTRY),
    StoreFormLabelled(NEW_CHILD_STATE_LABEL, NEW_CHILD_STATE),
    StoreFormLine(NEW_CHILD_STATE_NAME),
    StoreFormLine(NEW_CHILD_POSTAL),
    StoreFormLine(NEW_CHILD_PHONE),
    StoreFormLine(NEW_CHILD_EMAIL),
    StoreFormLine(NEW_CHILD_STATUS, NEW_CHILD_STATUS + 1),
    StoreFormLine(NEW_CHILD_STATUS + 2, NEW_CHILD_STATUS + 3),
    StoreFormLine(NEW_CHILD_STATUS + 4),
};

// Characters a phone number keeps besides its digits.
bool StorePhoneChar(char16_t ch) {
    // Digits fall through to the default branch. Letters other than x, and signs such as a full
    // stop or a comma, are refused.
    switch (ch) {
        case u' ':
        case u'(':
        case u')':
        case u'+':
        case u'-':
        case u'/':
        case u'X':
        case u'\\':
        case u'x':
            return true;
        default:
            return ch >= u'0' && ch <= u'9';
    }
}

class CStoreCreateNewFrame final : public CStoreForm {
public:
    CStoreCreateNewFrame() : CStoreForm(s_newRows, std::size(s_newRows)) {}

    void OnCreate(void*) override {
        const FrameId self = ThisFrame();
        StoreCreateFrameArt(self, NEW_CHILD_ART);
        FrameCreate(self, STORE_STYLE_LIST, NEW_CHILD_COUNTRY, UiCtlDropListProc, nullptr, nullptr);
        for (uint32_t list : {NEW_CHILD_MONTH, NEW_CHILD_DAY, NEW_CHILD_YEAR})
            FrameCreate(self, STORE_STYLE_LIST, list, UiCtlDropListProc, nullptr, nullptr);
        FrameCreate(self, STORE_STYLE_LIST_HIDDEN, NEW_CHILD_STATE, UiCtlDropListProc, nullptr,
                    nullptr);
        FrameCreate(self, ACCOUNT_STYLE_OPTION, NEW_CHILD_FEMALE, UiCtlBtnProc,
                    const_cast<char16_t*>(TextEncode(NEW_TEXT_FEMALE)), nullptr);
        FrameCreate(self, ACCOUNT_STYLE_OPTION, NEW_CHILD_MALE, UiCtlBtnProc,
                    const_cast<char16_t*>(TextEncode(NEW_TEXT_MALE)), nullptr);
        StoreCreateFields(self, s_newFields, std::size(s_newFields));
        // The state name is wanted only for a US address whose state is the "other" entry, and
        // ApplyVisibility shows it then. Until that happens CheckAddress must find it hidden, or
        // it would count as an empty required field.
        FrameShow(Child(NEW_CHILD_STATE_NAME), 0);
        StoreCreateLabels(self, s_newLabels, std::size(s_newLabels));
        StoreCreateStatus(self, NEW_CHILD_STATUS, s_newStatusTexts, NEW_GROUPS);

        StoreFillCountries(Child(NEW_CHILD_COUNTRY), true);
        StoreFillStates(Child(NEW_CHILD_STATE));
        StoreSelect(Child(NEW_CHILD_STATE), 1);
        // Months and days are added in ascending order from 1, so an item's index is its value
        // less 1. Fill relies on that order, while OldEnough reads the item data.
        for (uint32_t month = 1; month <= 12; ++month)
            CtlDropListAddItem(Child(NEW_CHILD_MONTH), ConstTimeGetMonthName(month, 0), month);
        for (uint32_t day = 1; day <= 31; ++day)
            StoreAddNumberItem(Child(NEW_CHILD_DAY), day);
        // The list ends with the year in which the youngest allowed turn 13: in 2024 that is 2011.
        // Someone born late in 2011 can pick the year and still be 12, so the full date goes
        // through OldEnough as well. The list must start at NEW_FIRST_BIRTH_YEAR without gaps,
        // because Fill turns its index back into a year.
        const uint32_t lastYear = StoreThisYear() - NEW_MIN_AGE;
        for (uint32_t year = NEW_FIRST_BIRTH_YEAR; year <= lastYear; ++year)
            StoreAddNumberItem(Child(NEW_CHILD_YEAR), year);
    }

    uint32_t OnPageMsg(uint32_t msgId, void* payload) {
        if (msgId != STORE_PAGE_MSG_FILL)
            return 0;
        Fill(*static_cast<StoreAccountRecord*>(payload));
        return 1;
    }

    void OnChildNotify(const FrameNotify* notify) override {
        const uint32_t child = notify->childCode;
        const uint32_t id = notify->notifyId;
        const FrameId self = ThisFrame();
        switch (child) {
            case NEW_CHILD_COUNTRY:
            case NEW_CHILD_STATE:
                if (id != CTL_DROPLIST_NOTIFY_SELECT)
                    return;
                // p1 is the index of the chosen item; its item data, not its index, leads to the
                // code. The code is what the page keeps, since it still identifies the choice
                // after the lists are filled again in another language.
                if (child == NEW_CHILD_COUNTRY)
                    m_country = StoreCountryCode(
                        CtlDropListGetItemData(Child(child), uint32_t(notify->p1)));
                else
                    m_state = ConstStateGetCode(
                        CtlDropListGetItemData(Child(child), uint32_t(notify->p1)));
                // Must come before CheckAddress, which asks whether the state name is shown to
                // decide if it has to be filled in.
                ApplyVisibility();
                CheckAddress();
                break;
            case NEW_CHILD_MONTH:
            case NEW_CHILD_DAY:
            case NEW_CHILD_YEAR:
                if (id != CTL_DROPLIST_NOTIFY_SELECT)
                    return;
                SetCheck(NEW_AGE, OldEnough());
                CheckAddress();
                break;
            case NEW_CHILD_FIRST_NAME:
            case NEW_CHILD_LAST_NAME:
                if (id == CTL_EDIT_NOTIFY_CHANGED)
                    SetCheck(NEW_NAMES, !StoreFieldEmpty(self, NEW_CHILD_FIRST_NAME) &&
                                            !StoreFieldEmpty(self, NEW_CHILD_LAST_NAME));
                break;
            case NEW_CHILD_PHONE:
                if (id == CTL_EDIT_NOTIFY_CHANGED)
                    CheckPhone();
                break;
            case NEW_CHILD_EMAIL:
                if (id == CTL_EDIT_NOTIFY_CHANGED)
                    CheckEmail();
                break;
            default:
                // Covers the child codes 10 to 14: both address lines, the city, the postal code
                // and the state name. They must stay next to each other. The second address line
                // gets here too but is not required by CheckAddress.
                if (child >= NEW_CHILD_ADDRESS1 && child <= NEW_CHILD_STATE_NAME &&
                    id == CTL_EDIT_NOTIFY_CHANGED)
                    CheckAddress();
                break;
        }
    }

    void OnEnable(uint32_t enabled) override {
        // Sets the visibility of the state children again from the kept codes whenever the page is
        // enabled.
        if (enabled)
            ApplyVisibility();
    }

    // The names in the country and state lists depend on the language, so both are filled again
    // and the choice is then found by its kept code. A state never chosen goes back to item 1, as
    // in OnCreate.
    void OnLanguageChanged(const FrameMsgFontSet*) override {
        StoreFillCountries(Child(NEW_CHILD_COUNTRY), m_country == nullptr);
        if (m_country)
            StoreSelectCode(Child(NEW_CHILD_COUNTRY), m_country, StoreCountryCode);
        StoreFillStates(Child(NEW_CHILD_STATE));
        if (m_state)
            StoreSelectCode(Child(NEW_CHILD_STATE), m_state, ConstStateGetCode);
        else
            StoreSelect(Child(NEW_CHILD_STATE), 1);
    }

private:
    FrameId Child(uint32_t child) const { return FrameGetChild(ThisFrame(), child); }

    // The state list and its label are shown for the US alone, and the state name only when the
    // chosen state is the "other" entry as well. The rows that show change with this, so both the
    // size and the layout are invalidated.
    void ApplyVisibility() {
        const FrameId self = ThisFrame();
        const bool us = StoreCodeIs(m_country, STORE_CODE_US);
        StoreShowChildren(self, {NEW_CHILD_STATE, NEW_CHILD_STATE_LABEL}, us);
        FrameShow(Child(NEW_CHILD_STATE_NAME), us && StoreCodeIs(m_state, STORE_CODE_OTHER));
        FrameInvalidateSize(self);
        FrameInvalidateLayout(self);
    }

    bool OldEnough() const {
        const uint32_t month = StoreSelectedData(Child(NEW_CHILD_MONTH));
        const uint32_t day = StoreSelectedData(Child(NEW_CHILD_DAY));
        const uint32_t year = StoreSelectedData(Child(NEW_CHILD_YEAR));
        // A date with a part still unchosen is not old enough. The test also keeps STORE_NO_CHILD
        // out of the age arithmetic.
        if (month == STORE_NO_CHILD || day == STORE_NO_CHILD || year == STORE_NO_CHILD)
            return false;
        OsTimeDesc today = {};
        // The age is judged by the local calendar date at the moment of the choice.
        OsTimeGetLocalDesc(ExeTimeGetFileTime(), &today);
        return StoreAgeAtLeast(NEW_MIN_AGE, year, month, day, today.year, today.month, today.day);
    }

    // Whatever is neither a digit nor a phone sign goes at once; nine digits make a number.
    void CheckPhone() {
        const FrameId self = ThisFrame();
        // Both buffers hold the field's limit and a terminator. kept cannot outgrow typed, since
        // it takes at most one character for each one read.
        char16_t typed[NEW_PHONE_CHARS + 1];
        StoreReadField(self, NEW_CHILD_PHONE, typed, std::size(typed));
        char16_t kept[NEW_PHONE_CHARS + 1];
        uint32_t length = 0, digits = 0;
        for (const char16_t* p = typed; *p; ++p) {
            if (!StorePhoneChar(*p))
                continue;
            // The comparison adds 1 for a digit and 0 for a sign. "+49 (30) 123.456" loses its
            // full stop and counts 10 digits, enough for the 9 required; the brackets, spaces and
            // plus stay in the text.
            digits += *p >= u'0' && *p <= u'9';
            kept[length++] = *p;
        }
        kept[length] = 0;
        // The text is written back only if something was dropped. This runs from the field's own
        // change notification, so text that is already right is not set again.
        if (length != StrLen(typed))
            CtlEditSetText(Child(NEW_CHILD_PHONE), kept);
        SetCheck(NEW_PHONE, digits >= NEW_PHONE_DIGITS);
    }

    void CheckEmail() {
        char16_t typed[NEW_EMAIL_CHECKED + 1], checked[NEW_EMAIL_CHECKED + 1];
        StoreReadField(ThisFrame(), NEW_CHILD_EMAIL, typed, std::size(typed));
        // A result of 0 means the address is accepted. The text the check writes to its first
        // argument is not used; Fill reads the field itself.
        SetCheck(NEW_EMAIL, GmNameCheckEmail(checked, typed, std::size(checked), 0) == 0);
    }

    void CheckAddress() {
        const FrameId self = ThisFrame();
        // A hidden state name counts as filled in, so a country without that field can still
        // complete the address.
        const bool stateName = !FrameIsShown(Child(NEW_CHILD_STATE_NAME)) ||
                               !StoreFieldEmpty(self, NEW_CHILD_STATE_NAME);
        // m_country is null until a country is chosen, and the list's "none" entry has a code of
        // its own, so both are ruled out. The pointer is tested before its code is compared.
        SetCheck(NEW_ADDRESS, !StoreFieldEmpty(self, NEW_CHILD_ADDRESS1) &&
                                  !StoreFieldEmpty(self, NEW_CHILD_POSTAL) &&
                                  !StoreFieldEmpty(self, NEW_CHILD_CITY) && stateName &&
                                  m_country && !StoreCodeIs(m_country, STORE_CODE_NONE));
    }

    // The one place that changes m_checks. With names, age, address and e-mail done the bits are
    // 23; a valid phone number makes them 31 and the store frame gets p1 1. Clearing the names
    // then leaves 30 and sends 0. A check that does not change its bit ends early, so typing on in
    // a valid field sends nothing.
    void SetCheck(uint32_t bit, bool on) {
        const uint32_t checks = on ? (m_checks | bit) : (m_checks & ~bit);
        if (checks == m_checks)
            return;
        m_checks = checks;
        StoreShowStatus(ThisFrame(), NEW_CHILD_STATUS, NEW_GROUPS, m_checks);
        FrameMsgNotify(ThisFrame(), STORE_NOTIFY_PRESSED, m_checks == NEW_COMPLETE, 0);
    }

    // Meant for a complete page: the birth date comes from the list indices, which mean something
    // only once a month, a day and a year are chosen. Index 85 of the years gives 1985, and index
    // 0 of the months gives 1.
    void Fill(StoreAccountRecord& record) const {
        const FrameId self = ThisFrame();
        record.birthYear =
            uint32_t(CtlDropListGetSelection(Child(NEW_CHILD_YEAR))) + NEW_FIRST_BIRTH_YEAR;
        record.birthMonth = uint32_t(CtlDropListGetSelection(Child(NEW_CHILD_MONTH)) + 1);
        record.birthDay = uint32_t(CtlDropListGetSelection(Child(NEW_CHILD_DAY)) + 1);
        // 1 when the first of the two options is checked, otherwise 0, which also covers neither
        // being checked. No group of checks asks for this choice.
        record.option = StoreChecked(Child(NEW_CHILD_FEMALE));
        StoreReadField(self, NEW_CHILD_FIRST_NAME, record.firstName, std::size(record.firstName));
        StoreReadField(self, NEW_CHILD_LAST_NAME, record.lastName, std::size(record.lastName));
        StoreReadField(self, NEW_CHILD_ADDRESS1, record.address1, std::size(record.address1));
        StoreReadField(self, NEW_CHILD_ADDRESS2, record.address2, std::size(record.address2));
        StoreReadField(self, NEW_CHILD_CITY, record.city, std::size(record.city));
        StoreReadPlace(Child(NEW_CHILD_COUNTRY), Child(NEW_CHILD_STATE), record.countryCode,
                       record.stateCode);
        // While the state name is hidden the record's stateName is not written and keeps what the
        // caller put there.
        if (FrameIsShown(Child(NEW_CHILD_STATE_NAME)))
            StoreReadField(self, NEW_CHILD_STATE_NAME, record.stateName,
                           std::size(record.stateName));
        // The name is left empty; the record tells the country by its code.
        record.countryName[0] = 0;
        StoreReadField(self, NEW_CHILD_POSTAL, record.postalCode, std::size(record.postalCode));
        StoreReadField(self, NEW_CHILD_PHONE, record.phone, std::size(record.phone));
        StoreReadField(self, NEW_CHILD_EMAIL, record.email, std::size(record.email));
    }

    // Code of the chosen country, null until one is chosen. It is kept apart from the list because
    // OnLanguageChanged fills the list anew.
    const char16_t* m_country = nullptr;
    const char16_t* m_state = nullptr;
    // The NEW_ group bits that are complete at present; changed through SetCheck so that the
    // status lines and the store frame follow.
    uint32_t m_checks = 0;
};

// ---- The login data page ----

enum : uint32_t {
    LOGIN_CHILD_ART = 0,
    LOGIN_CHILD_NEWS = 1,
    LOGIN_CHILD_NAME = 2,
    LOGIN_CHILD_PASSWORD = 3,
    LOGIN_CHILD_AGAIN = 4,
    LOGIN_CHILD_QUESTION = 5,
    LOGIN_CHILD_ANSWER = 6,
    LOGIN_CHILD_HEADING = 7,
    LOGIN_CHILD_NOTE = 8,
    LOGIN_CHILD_PASSWORD_NOTE = 9,
    LOGIN_CHILD_QUESTION_NOTE = 10,
    LOGIN_CHILD_STATUS = 11,   // to 13
    // Group bits in the order of the status children 11 to 13 and of s_loginStatusTexts;
    // LOGIN_COMPLETE is their sum, 1 + 2 + 4.
    LOGIN_NAME_DONE = 1,
    LOGIN_PASSWORD_DONE = 2,
    LOGIN_QUESTION_DONE = 4,
    LOGIN_COMPLETE = 7,
    LOGIN_GROUPS = 3,
    LOGIN_TEXT_NEWS = 40397,
    LOGIN_STYLE_CHECK = 0x8300,
    LOGIN_NAME_MIN = 5,
    LOGIN_PASSWORD_MIN = 8,
    // The comparison covers more than the 13 characters the password fields are created with, so
    // the whole text of both fields takes part.
    LOGIN_PASSWORD_COMPARED = 16,
    LOGIN_PASSWORD_CHARS = 13,
    LOGIN_QUESTION_MIN = 3,
};

const CStoreFieldDesc s_loginFields[] = {
    {LOGIN_CHILD_NAME, 0x802000, 12, 34877},
    {LOGIN_CHILD_PASSWORD, 0x1400000, LOGIN_PASSWORD_CHARS, 34878},
    {LOGIN_CHILD_AGAIN, 0x1400000, LOGIN_PASSWORD_CHARS, 36098},
    {LOGIN_CHILD_QUESTION, CTL_EDIT_STYLE_ENABLE_IME, 256, 34869},
    {LOGIN_CHILD_ANSWER, CTL_EDIT_STYLE_ENABLE_IME, 32, 34870},
};
const CStoreLabelDesc s_loginLabels[] = {
    {LOGIN_CHILD_HEADING, 0x8000, 40396, true},
    {LOGIN_CHILD_NOTE, 0, 34873, false},
    {LOGIN_CHILD_PASSWORD_NOTE, 0, 40395, false},
    {LOGIN_CHILD_QUESTION_NOTE, 0, 40394, false},
};
const uint32_t s_loginStatusTexts[LOGIN_GROUPS] = {36300, 36301, 36302};
const CStoreFormRow s_loginRows[] = {
    StoreFormLine(LOGIN_CHILD_HEADING),       StoreFormLine(LOGIN_CHILD_NOTE),
    StoreFormLine(LOGIN_CHILD_NAME),          StoreFormLine(LOGIN_CHILD_PASSWORD_NOTE),
    StoreFormLine(LOGIN_CHILD_PASSWORD),      StoreFormLine(LOGIN_CHILD_AGAIN),
    StoreFormLine(LOGIN_CHILD_QUESTION_NOTE), StoreFormLine(LOGIN_CHILD_QUESTION),
    StoreFormLine(LOGIN_CHILD_ANSWER),        StoreFormLine(LOGIN_CHILD_NEWS),
    StoreFormLine(LOGIN_CHILD_STATUS),        StoreFormLine(LOGIN_CHILD_STATUS + 1),
    StoreFormLine(LOGIN_CHILD_STATUS + 2),
};

class CStoreCreateLoginFrame final : public CStoreForm {
public:
    CStoreCreateLoginFrame() : CStoreForm(s_loginRows, std::size(s_loginRows)) {}

    void OnCreate(void*) override {
        const FrameId self = ThisFrame();
        StoreCreateFrameArt(self, LOGIN_CHILD_ART);
        FrameCreate(self, LOGIN_STYLE_CHECK, LOGIN_CHILD_NEWS, UiCtlBtnProc,
                    const_cast<char16_t*>(TextEncode(LOGIN_TEXT_NEWS)), nullptr);
        StoreCreateFields(self, s_loginFields, std::size(s_loginFields));
        StoreCreateLabels(self, s_loginLabels, std::size(s_loginLabels));
        StoreCreateStatus(self, LOGIN_CHILD_STATUS, s_loginStatusTexts, LOGIN_GROUPS);
    }

    // Writes the login, password, question, answer and flag, and leaves the members of the
    // personal data page alone. Both pages can therefore fill one record in turn, as long as it is
    // not cleared in between.
    uint32_t OnPageMsg(uint32_t msgId, void* payload) {
        if (msgId != STORE_PAGE_MSG_FILL)
            return 0;
        const FrameId self = ThisFrame();
        auto& record = *static_cast<StoreAccountRecord*>(payload);
        StoreReadField(self, LOGIN_CHILD_NAME, record.login, std::size(record.login));
        StoreReadField(self, LOGIN_CHILD_PASSWORD, record.password, std::size(record.password));
        StoreReadField(self, LOGIN_CHILD_QUESTION, record.question, std::size(record.question));
        StoreReadField(self, LOGIN_CHILD_ANSWER, record.answer, std::size(record.answer));
        record.flag = StoreChecked(Child(LOGIN_CHILD_NEWS));
        return 1;
    }

    void OnChildNotify(const FrameNotify* notify) override {
        // Lets through text changes of the edit fields only. The check box needs no handling here,
        // since its state is read when the record is filled.
        if (notify->notifyId != CTL_EDIT_NOTIFY_CHANGED)
            return;
        const FrameId self = ThisFrame();
        // The switch works on a copy of the bits, so the old and new values can be compared once
        // at the end.
        uint32_t checks = m_checks;
        auto set = [&](uint32_t bit, bool on) { checks = on ? (checks | bit) : (checks & ~bit); };
        switch (notify->childCode) {
            case LOGIN_CHILD_NAME: {
                // Room for the first character and a terminator, as the rule looks at no more than
                // that; the length is asked for separately. "anna" is too short with 4 characters,
                // "anna1" is accepted and "1anna" is not, as it begins with a digit.
                char16_t name[2];
                StoreReadField(self, LOGIN_CHILD_NAME, name, std::size(name));
                set(LOGIN_NAME_DONE, StoreFieldLength(self, LOGIN_CHILD_NAME) >= LOGIN_NAME_MIN &&
                                         StoreAsciiLetter(name[0]));
                break;
            }
            case LOGIN_CHILD_PASSWORD:
            case LOGIN_CHILD_AGAIN: {
                // A change in either field reads both again, because the rule compares them:
                // editing the first password after the second can undo a match.
                char16_t password[LOGIN_PASSWORD_CHARS + 1], again[LOGIN_PASSWORD_CHARS + 1];
                StoreReadField(self, LOGIN_CHILD_PASSWORD, password, std::size(password));
                StoreReadField(self, LOGIN_CHILD_AGAIN, again, std::size(again));
                set(LOGIN_PASSWORD_DONE, StorePasswordAccepted(password, again));
                break;
            }
            case LOGIN_CHILD_QUESTION:
            case LOGIN_CHILD_ANSWER:
                set(LOGIN_QUESTION_DONE,
                    StoreFieldLength(self, LOGIN_CHILD_QUESTION) >= LOGIN_QUESTION_MIN &&
                        !StoreFieldEmpty(self, LOGIN_CHILD_ANSWER));
                break;
            default:
                return;
        }
        if (checks == m_checks)
            return;
        m_checks = checks;
        // While the page is disabled the new bits are kept, but neither the status lines nor the
        // store frame are told. StoreShowStatus sends the whole set, so a later change on the
        // enabled page also shows groups that changed in the meantime.
        if (!FrameIsEnabled(self))
            return;
        StoreShowStatus(self, LOGIN_CHILD_STATUS, LOGIN_GROUPS, m_checks);
        FrameMsgNotify(self, STORE_NOTIFY_PRESSED, m_checks == LOGIN_COMPLETE, 0);
    }

private:
    FrameId Child(uint32_t child) const { return FrameGetChild(ThisFrame(), child); }

    uint32_t m_checks = 0;
};

// The class query of the pages with their own dialog keys: the styles and the dialog's base.
uint32_t StoreAccountPageQuery(const FrameMsgHdr* hdr, void* payload) {
    // The style is added to those already in the query, not put in their place, and the base
    // procedure becomes the dialog's, which handles the keys.
    auto* query = static_cast<FrameMsgClassQuery*>(payload);
    *query->styles |= ACCOUNT_STYLE_PAGE;
    query->baseProc = CtlDefDlgProc;
    (void)hdr;
    return 0;
}

template <typename T>
uint32_t StoreAccountPageProc(const FrameMsgHdr* hdr, void* payload, void* out, bool query) {
    // The class query is answered here for the pages that ask for it by query; for the others it
    // goes on to the class procedure like any message.
    if (query && hdr->msgId == FRAME_MSG_CLASS_QUERY)
        return StoreAccountPageQuery(hdr, payload);
    // The instance gets the first look at a message, but only when there is one. Without it the
    // message goes to the class procedure. T needs an OnPageMsg that returns 0 for what it does
    // not know.
    if (hdr->param && *hdr->param && static_cast<T*>(*hdr->param)->OnPageMsg(hdr->msgId, payload))
        return 0;
    return UiCtlInstanceClassProc<T>(hdr, payload, out);
}

}   // namespace

// The years are added to the birth year instead of the years being subtracted, so the unsigned
// values cannot go below zero. Born on 29 February 2000, one is not yet 13 on 28 February 2013
// (same month, 28 < 29) but is on 1 March, as the month is greater. The dates are taken as given,
// without checking that they exist.
bool StoreAgeAtLeast(uint32_t years, uint32_t birthYear, uint32_t birthMonth, uint32_t birthDay,
                     uint32_t year, uint32_t month, uint32_t day) {
    if (year < birthYear + years)
        return false;
    if (year > birthYear + years)
        return true;
    return month > birthMonth || (month == birthMonth && day >= birthDay);
}

bool StorePasswordAccepted(const char16_t* password, const char16_t* again) {
    // The fields must match before the rules are applied, so the rest need look at the first text
    // only. Letter case does not count: "Secret12" and "secret12" match.
    if (StrCmpI(password, again, LOGIN_PASSWORD_COMPARED) != 0)
        return false;
    const uint32_t length = StrLen(password);
    if (length < LOGIN_PASSWORD_MIN || !StoreAsciiLetter(password[0]))
        return false;
    // Starts at 1 because the first character is already known to be a letter. "abcdefg1" is
    // accepted at index 7; "abcdefgh" runs through without a non-letter and is refused. A sign or
    // a space serves as well as a digit.
    for (uint32_t i = 1; i < length && i < LOGIN_PASSWORD_COMPARED; ++i)
        if (!StoreAsciiLetter(password[i]))
            return true;
    return false;
}

uint32_t StoreLinkProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    // With false the class query is left to the class procedure, so this page gets neither
    // ACCOUNT_STYLE_PAGE nor the dialog's base procedure from StoreAccountPageQuery.
    return StoreAccountPageProc<CStoreLinkFrame>(hdr, payload, out, false);
}

uint32_t StoreCreateNewProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return StoreAccountPageProc<CStoreCreateNewFrame>(hdr, payload, out, true);
}

uint32_t StoreCreateLoginProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return StoreAccountPageProc<CStoreCreateLoginFrame>(hdr, payload, out, true);
}
