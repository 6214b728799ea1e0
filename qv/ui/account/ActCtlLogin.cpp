// The login control: a page control holding the account-name page, whose account edit marks the
// characters an address may not hold and shows the operator suffix that the territory adds to a
// name typed without one. Main event context thread.
#include "qv/ui/account/ActCtlLogin.h"

#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/Assert.h"
#include "base/rtl/Str.h"
#include "engine/controls/Ctl.h"
#include "engine/controls/CtlBtn.h"
#include "engine/controls/CtlEdit.h"
#include "engine/controls/CtlInstance.h"
#include "engine/controls/CtlPage.h"
#include "engine/controls/CtlText.h"
#include "engine/frame/FrameForm.h"
#include "engine/frame/FrameText.h"
#include "engine/text/Text.h"
#include "net/services/GmName.h"
#include "qv/net/cli/GcApi.h"
#include "qv/pref/Pref.h"
#include "qv/ui/UiLang.h"
#include "qv/ui/controls/UiCtl.h"

// Three frame procedures are nested here, and login messages travel down through them: the
// container sends them to the current page, and the page answers from its edits. Notifications
// travel back up: a change in an edit makes the page report whether the form is complete, and the
// container passes that on to its own parent. The account edit keeps the operator suffix in a
// separate child label, not in the typed text. That label exists only while a suffix applies, and
// its user data holds the territory shown, which both the redraw check and the account query read.
enum : uint32_t {
    ACT_CTL_CHILD_PAGES = 0,
    ACT_PAGE_CHILD_TXT_ACCOUNT = 0,
    ACT_PAGE_CHILD_ACCOUNT = 1,
    ACT_PAGE_CHILD_REMEMBER = 2,
    ACT_PAGE_CHILD_TXT_PASSWORD = 3,
    ACT_PAGE_CHILD_PASSWORD = 4,
    ACT_EDIT_CHILD_SUFFIX = 0,
};

enum : uint32_t {
    ACT_TEXT_LOGIN_PAGE = 89218,
    ACT_TEXT_ACCOUNT = 171,
    ACT_TEXT_PASSWORD = 172,
    ACT_TEXT_REMEMBER = 175,
};

constexpr uint32_t ACT_CTL_PAGES_STYLES = 0x22300;
constexpr uint32_t ACT_PAGE_TEXT_STYLES = 0x20000;
constexpr int32_t ACT_PAGE_TEXT_STYLE = 8;
constexpr uint32_t ACT_PAGE_CHECK_STYLES = 0x8000;
constexpr uint32_t ACT_SUFFIX_STYLES = 0x20100;
constexpr uint32_t ACT_SUFFIX_COLOR = 0x60ffffff;
// One past the last index of the suffix table, whose seven entries run from 0 to 6. A newly
// created label carries this value, so the comparison in ActEditUpdateSuffix finds a difference
// and sets the text the first time.
constexpr uintptr_t ACT_SUFFIX_TERRITORY_NEW = 7;
constexpr float ACT_SUFFIX_GAP = 4.0f;
constexpr uint32_t ACT_EDIT_NOTIFY_CHANGED = 6;
constexpr uint32_t ACT_EDIT_NOTIFY_TAB = 11;
constexpr uint32_t ACT_MOUSE_ALL = FRAME_MOUSE_LEFT | FRAME_MOUSE_MIDDLE | FRAME_MOUSE_RIGHT |
                                   FRAME_MOUSE_DROP | FRAME_MOUSE_OVER | FRAME_MOUSE_WHEEL;

// The operator words are the project's own; an at sign starts each, so that the suffixed name is
// an address.
static const char16_t* const s_suffixes[] = {
    nullptr, u"@hearth", nullptr, u"@lantern", u"@moss", u"@tide", u"@ember",
};

// Null means "no suffix" in two cases: a number outside the table, such as -1 or 7, and the empty
// entries 0 and 2. Callers need only the one null test.
const char16_t* ActCtlLoginSuffix(int32_t territory) {
    if (territory < 0 || territory >= int32_t(std::size(s_suffixes)))
        return nullptr;
    return s_suffixes[territory];
}

// The first rule that matches wins: an at sign in the typed name, then the login territory, then
// the text language, then the server's territory. With nothing typed, login territory 2 gives 6
// (@ember) even when the text language is 6; without a login territory of 1 or 2, that language
// gives 3 (@lantern). A null name counts as one without an at sign.
int32_t ActCtlLoginSuffixTerritory(const char16_t* typed, uint32_t loginTerritory,
                                   int32_t textLanguage, int32_t serverTerritory) {
    if (typed && StrChr(typed, u'@'))
        return -1;
    if (loginTerritory == 2)
        return 6;
    if (loginTerritory == 1)
        return 5;
    switch (textLanguage) {
        case 1:
            return 1;
        case 6:
            return 3;
        case 8:
            return 4;
        default:
            break;
    }
    // Only the territories that the language step can also yield are taken from the server.
    // Others, such as 0, 2 or -1, end with no suffix; 5 and 6 can come only from the login
    // territory.
    if (serverTerritory == 1 || serverTerritory == 3 || serverTerritory == 4)
        return serverTerritory;
    return -1;
}

// ---- The account edit ----

// In the account edit's instance slot from its creation to its destruction (CtlClassProc).
struct ActAccountEdit {
    static constexpr FFrameProc kBaseProc = UiCtlEditProc;
    static constexpr const char* kSlotCheck = "!obj";
    // The bits are added to the styles already there, so whatever the creator asked for, such as
    // the tab stop from ActPageCreate, is kept.
    static void ClassQuery(FrameMsgClassQuery* query) {
        *query->styles |= CTL_EDIT_STYLE_NO_WHITESPACE | CTL_EDIT_STYLE_ENABLE_IME;
    }

    // Written by ACT_EDIT_MSG_SET_TERRITORY. Only the values 1 and 2 override the language and
    // server rules in ActCtlLoginSuffixTerritory.
    uint32_t loginTerritory = ACT_LOGIN_TERRITORY_NONE;
};

// The slot must already hold the object, so call this only for messages that arrive between the
// edit's creation and its destruction.
static ActAccountEdit& ActEditGet(const FrameMsgHdr* hdr) {
    auto* edit = static_cast<ActAccountEdit*>(*hdr->param);
    ASSERT(edit);
    return *edit;
}

// Returns the typed characters alone. Code that needs the full account name must send
// ACT_EDIT_MSG_GET_ACCOUNT, which adds the suffix.
static std::u16string ActEditTyped(FrameId frameId) {
    char16_t text[ACT_LOGIN_ACCOUNT_CHARS + 1] = {};
    CtlEditGetText(frameId, text, ACT_LOGIN_ACCOUNT_CHARS + 1);
    return text;
}

// Creates, rewrites or destroys the label so that it matches the current text and territories.
// With force the text is set again even when the territory number has not changed. The label's
// position is not touched here, so callers invalidate the layout afterwards.
static void ActEditUpdateSuffix(FrameId frameId, const ActAccountEdit& edit, bool force) {
    const std::u16string typed = ActEditTyped(frameId);
    // Starts at -1 so that a server territory that is not filled in falls through to "no suffix".
    int32_t server = -1;
    GcGetServerTerritory(&server);
    const int32_t territory = ActCtlLoginSuffixTerritory(
        typed.c_str(), edit.loginTerritory, UiLanguageGetEffective(UI_LANGUAGE_USE_TEXT), server);
    FrameId label = FrameGetChild(frameId, ACT_EDIT_CHILD_SUFFIX);
    const char16_t* suffix = ActCtlLoginSuffix(territory);
    if (!suffix) {
        // Removing the label, rather than blanking it, is what tells ActEditLayout and the account
        // query that no suffix applies. Typing an at sign leads here.
        if (label)
            FrameDestroy(label);
        return;
    }
    if (!label) {
        label = FrameCreate(frameId, ACT_SUFFIX_STYLES, ACT_EDIT_CHILD_SUFFIX, UiCtlTextProc,
                            nullptr, nullptr);
        FrameMsgSend(label, CTLTEXT_MSG_SET_COLOR, const_cast<uint32_t*>(&ACT_SUFFIX_COLOR),
                     nullptr);
        FrameSetUserData(label, ACT_SUFFIX_TERRITORY_NEW);
    }
    // This runs on each change of the text, so the label is rewritten only when the territory
    // differs from the one recorded in its user data.
    if (force || FrameGetUserData(label) != uintptr_t(territory)) {
        CtlTextSetText(label, suffix);
        FrameSetUserData(label, uintptr_t(territory));
    }
}

// Marks the characters that no address may hold, then follows the text with the suffix.
static void ActEditOnChanged(FrameId frameId, const ActAccountEdit& edit) {
    const std::u16string typed = ActEditTyped(frameId);
    // One entry per typed character: 0 for an allowed one, 1 for one to mark. Each character is
    // lowered before the test, so a capital is judged as its small letter.
    std::vector<uint32_t> kinds(typed.size());
    for (size_t i = 0; i < typed.size(); ++i)
        kinds[i] = ValidateEmailChar(CharToLowerLatin1(typed[i]), EMAIL_FLAG_ESCAPES) ? 0 : 1;
    CtlEditCharKinds marks = {uint32_t(kinds.size()), kinds.data()};
    FrameMsgSend(frameId, CTL_EDIT_MSG_SET_CHAR_KINDS, &marks, nullptr);
    ActEditUpdateSuffix(frameId, edit, false);
    // Needed even when the suffix stays the same, because the label sits behind the text and must
    // move as the text grows or shrinks.
    FrameInvalidateLayout(frameId);
}

// Puts the label 4 units after the end of the text and gives it the width that is left. In an edit
// 200 wide, text measuring 120 puts the label at 124 with width 76; text measuring 198 puts it at
// 202, where the width is held at 0 instead of going negative.
static void ActEditLayout(FrameId frameId) {
    const FrameId label = FrameGetChild(frameId, ACT_EDIT_CHILD_SUFFIX);
    if (!label)
        return;
    const std::u16string typed = ActEditTyped(frameId);
    // Practically unbounded, so the measured width is that of the whole text and not of what fits
    // in the edit.
    const RectF rect = {0, 0, 1e9f, 1e9f};
    const float width =
        typed.empty()
            ? 0.0f
            : FrameTextMeasure(frameId, typed.c_str(), uint32_t(typed.size()), rect,
                               FRAME_TEXT_SINGLE_LINE, FRAME_TEXT_STYLE_DEFAULT, 0, nullptr)
                  .x;
    Vector2 size;
    FrameGetPosSize(frameId, nullptr, &size, nullptr, nullptr);
    const Vector2 pos = {width + ACT_SUFFIX_GAP, 0.0f};
    const Vector2 labelSize = {size.x > pos.x ? size.x - pos.x : 0.0f, size.y};
    FrameSetRect(label, &pos, &labelSize);
}

uint32_t ActCtlLoginEditProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    // Messages that the class helper answers end here; the switch below sees only the rest.
    if (const auto answer = CtlClassProc<ActAccountEdit>(hdr, payload, out))
        return *answer;
    switch (hdr->msgId) {
        case FRAME_MSG_NOTIFY: {
            // Our own change notification passes here on its way to the page.
            const auto* notify = static_cast<const FrameNotify*>(payload);
            // Marks and suffix are brought up to date before the base procedure gets the
            // notification. The break matters: returning here would keep the change from the page,
            // which reports completeness from it.
            if (notify->notifyId == ACT_EDIT_NOTIFY_CHANGED)
                ActEditOnChanged(hdr->frameId, ActEditGet(hdr));
            break;
        }
        case CTL_EDIT_MSG_SET_TEXT: {
            // The base must store the new text first, since ActEditOnChanged reads the text back
            // from the edit.
            const uint32_t result = FrameMsgCallBase(hdr, payload, out);
            ActEditOnChanged(hdr->frameId, ActEditGet(hdr));
            return result;
        }
        case FRAME_MSG_LAYOUT: {
            const uint32_t result = FrameMsgCallBase(hdr, payload, out);
            ActEditLayout(hdr->frameId);
            return result;
        }
        case ACT_EDIT_MSG_GET_ACCOUNT: {
            // The typed text and the displayed suffix, cut to the caller's buffer.
            const uint32_t maxChars = FrameMsgValue(payload);
            ASSERT(out && maxChars);
            // Nothing typed is no name, whatever suffix the territory shows.
            std::u16string account = ActEditTyped(hdr->frameId);
            const FrameId label = FrameGetChild(hdr->frameId, ACT_EDIT_CHILD_SUFFIX);
            if (!account.empty() && label) {
                // The territory is read from the label and not worked out again, so the account
                // handed out matches the suffix on screen. Typed "bob" with territory 1 shown
                // gives "bob@hearth"; "bob@x" has no label and is returned as typed.
                if (const char16_t* suffix = ActCtlLoginSuffix(int32_t(FrameGetUserData(label))))
                    account += suffix;
            }
            StrCopy(static_cast<char16_t*>(out), account.c_str(), maxChars);
            return 0;
        }
        case ACT_EDIT_MSG_SET_TERRITORY: {
            const uint32_t territory = FrameMsgValue(payload);
            ASSERT(territory < LOGIN_TERRITORIES);
            ActAccountEdit& edit = ActEditGet(hdr);
            edit.loginTerritory = territory;
            // Forced, so the label's text is set again even if the new login territory leads to
            // the same suffix.
            ActEditUpdateSuffix(hdr->frameId, edit, true);
            FrameInvalidateLayout(hdr->frameId);
            return 0;
        }
        default:
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}

// ---- The account-name page ----

static std::u16string ActPageAccount(FrameId page) {
    char16_t account[ACT_LOGIN_ACCOUNT_CHARS] = {};
    FrameMsgSend(FrameGetChild(page, ACT_PAGE_CHILD_ACCOUNT), ACT_EDIT_MSG_GET_ACCOUNT,
                 FrameMsgWord(ACT_LOGIN_ACCOUNT_CHARS), account);
    return account;
}

static uint32_t ActPagePasswordLength(FrameId page) {
    return CtlMsgQuery72(FrameGetChild(page, ACT_PAGE_CHILD_PASSWORD));
}

// A backslash names a game account of a portal account, which asks for no password here.
static uint32_t ActPageIsComplete(FrameId page) {
    const std::u16string account = ActPageAccount(page);
    if (account.empty())
        return 0;
    return ActPagePasswordLength(page) || account.find(u'\\') != std::u16string::npos;
}

static void ActPageFocus(FrameId page) {
    const FrameId account = FrameGetChild(page, ACT_PAGE_CHILD_ACCOUNT);
    const bool accountFirst = !FrameIsEnabled(account) || !CtlMsgQuery72(account);
    FrameKeySetFocus(accountFirst ? account : FrameGetChild(page, ACT_PAGE_CHILD_PASSWORD));
}

// Builds the children in the page's own frame. The defaults must not be null, though the account
// inside them may be null or empty; both mean that no name is filled in.
static void ActPageCreate(FrameId page, uint32_t styles, const ActLoginDefaults* defaults) {
    FrameMouseSetFlags(page, 0, ACT_MOUSE_ALL);

    FrameId text =
        FrameCreate(page, ACT_PAGE_TEXT_STYLES, ACT_PAGE_CHILD_TXT_ACCOUNT, UiCtlTextProc,
                    const_cast<char16_t*>(TextEncode(ACT_TEXT_ACCOUNT)), u"TxtAccount");
    FrameSetTextStyle(text, ACT_PAGE_TEXT_STYLE);

    const FrameId account = FrameCreate(page, CTL_STYLE_TAB_STOP, ACT_PAGE_CHILD_ACCOUNT,
                                        ActCtlLoginEditProc, nullptr, u"EditAccount");
    CtlMsgSet74(account, ACT_LOGIN_ACCOUNT_CHARS + 1);
    if (styles & ACT_LOGIN_STYLE_ACCOUNT_FIXED)
        FrameEnable(account, 0);
    const bool hasDefault = defaults->account && *defaults->account;
    if (hasDefault)
        CtlEditSetText(account, defaults->account);

    // With this style the check box does not exist at all, and the stored preference is left as it
    // is.
    if (!(styles & ACT_LOGIN_STYLE_NO_REMEMBER)) {
        const FrameId remember =
            FrameCreate(page, ACT_PAGE_CHECK_STYLES, ACT_PAGE_CHILD_REMEMBER, UiCtlBtnProc,
                        const_cast<char16_t*>(TextEncode(ACT_TEXT_REMEMBER)), u"BtnRemember");
        // The box only mirrors the preference. ActPageOnNotify writes each later toggle straight
        // back, so the setting is kept whether or not a login follows.
        CtlMsgSet71(remember, PrefGetFlag(ACT_PREF_FLAG_REMEMBER) ? 1u : 0u);
    }

    text = FrameCreate(page, ACT_PAGE_TEXT_STYLES, ACT_PAGE_CHILD_TXT_PASSWORD, UiCtlTextProc,
                       const_cast<char16_t*>(TextEncode(ACT_TEXT_PASSWORD)), u"TxtPassword");
    FrameSetTextStyle(text, ACT_PAGE_TEXT_STYLE);

    const FrameId password =
        FrameCreate(page, CTL_EDIT_STYLE_PASSWORD | CTL_STYLE_TAB_STOP, ACT_PAGE_CHILD_PASSWORD,
                    UiCtlEditProc, nullptr, u"EditPassword");
    CtlMsgSet74(password, ACT_LOGIN_PASSWORD_CHARS + 1);

    // A name that is already filled in leaves only the password to type, so the focus skips the
    // account edit.
    FrameKeySetFocus(hasDefault ? password : account);
    FrameApplyForm(page, u"ActCtlLogin");
}

// Enabling the page does not enable an account edit that was created as fixed. Disabling drops the
// key focus, and enabling again chooses it anew: the password if an account is present, otherwise
// the account.
static void ActPageEnable(FrameId page, uint32_t styles, uint32_t enable) {
    const FrameId account = FrameGetChild(page, ACT_PAGE_CHILD_ACCOUNT);
    const FrameId password = FrameGetChild(page, ACT_PAGE_CHILD_PASSWORD);
    FrameEnable(account, enable && !(styles & ACT_LOGIN_STYLE_ACCOUNT_FIXED));
    FrameEnable(password, enable);
    if (!enable)
        FrameKeySetFocus(0);
    else
        FrameKeySetFocus(CtlMsgQuery72(account) ? password : account);
}

static void ActPageOnNotify(FrameId page, const FrameNotify* notify) {
    switch (notify->childCode) {
        case ACT_PAGE_CHILD_ACCOUNT:
        case ACT_PAGE_CHILD_PASSWORD:
            if (notify->notifyId == ACT_EDIT_NOTIFY_CHANGED) {
                // Either edit can change the outcome, so both report through here, and the parent
                // gets the fresh 0 or 1 as the first parameter.
                FrameMsgNotify(page, ACT_LOGIN_NOTIFY_CHANGED, ActPageIsComplete(page), 0);
            } else if (notify->notifyId == ACT_EDIT_NOTIFY_TAB) {
                // With only two edits to move between, Tab from one goes to the other, in a cycle.
                const uint32_t other = notify->childCode == ACT_PAGE_CHILD_ACCOUNT
                                           ? ACT_PAGE_CHILD_PASSWORD
                                           : ACT_PAGE_CHILD_ACCOUNT;
                FrameKeySetFocus(FrameGetChild(page, other));
            }
            break;
        case ACT_PAGE_CHILD_REMEMBER:
            if (notify->notifyId == CTL_BTN_NOTIFY_CHECKED)
                PrefSetFlag(ACT_PREF_FLAG_REMEMBER, 1);
            else if (notify->notifyId == CTL_BTN_NOTIFY_UNCHECKED)
                PrefSetFlag(ACT_PREF_FLAG_REMEMBER, 0);
            break;
        default:
            break;
    }
}

// Answers the messages that the container forwards. The payload and result pointers are the
// original sender's, passed through unchanged.
static uint32_t ActPageOnMessage(const FrameMsgHdr* hdr, void* payload, void* out) {
    const FrameId page = hdr->frameId;
    const FrameId account = FrameGetChild(page, ACT_PAGE_CHILD_ACCOUNT);
    const FrameId password = FrameGetChild(page, ACT_PAGE_CHILD_PASSWORD);
    switch (hdr->msgId) {
        case ACT_LOGIN_MSG_GET_CREDENTIALS: {
            auto* credentials = static_cast<ActLoginCredentials*>(out);
            ASSERT(credentials);
            // Clears the whole structure first, so nothing from an earlier use stays behind the
            // two strings copied in.
            memset(credentials, 0, sizeof *credentials);
            StrCopy(credentials->account, ActPageAccount(page).c_str(), ACT_LOGIN_ACCOUNT_CHARS);
            CtlEditGetText(password, credentials->password, ACT_LOGIN_PASSWORD_CHARS);
            break;
        }
        // Clearing both fields also returns the focus to the account, while clearing just the
        // password leaves the focus where it is.
        case ACT_LOGIN_MSG_CLEAR:
            CtlEditSetText(account, u"");
            CtlEditSetText(password, u"");
            FrameKeySetFocus(account);
            break;
        case ACT_LOGIN_MSG_CLEAR_PASSWORD:
            CtlEditSetText(password, u"");
            break;
        case ACT_LOGIN_MSG_GET_COMPLETE:
            if (out)
                *static_cast<uint32_t*>(out) = ActPageIsComplete(page);
            break;
        case ACT_LOGIN_MSG_FOCUS_ACCOUNT:
            FrameKeySetFocus(account);
            break;
        case ACT_LOGIN_MSG_FOCUS:
            ActPageFocus(page);
            break;
        case ACT_LOGIN_MSG_SET_TERRITORY:
            // The edit reads the territory from the same payload form, so it can be handed on as
            // it came.
            FrameMsgSend(account, ACT_EDIT_MSG_SET_TERRITORY, payload, nullptr);
            break;
        default:
            return FrameMsgCallBase(hdr, payload, out);
    }
    return 0;
}

uint32_t ActCtlLoginPageProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_QUERY:
            static_cast<FrameMsgClassQuery*>(payload)->baseProc = CtlDefProc;
            break;
        case FRAME_MSG_CREATE: {
            // The payload's first pointer is the creation parameter. ActCtlCreate supplies an
            // empty set of defaults when its own caller gave none, which keeps the assertion below
            // satisfied.
            const auto* defaults =
                static_cast<const ActLoginDefaults*>(*static_cast<void**>(payload));
            ASSERT_TEXT(defaults, "msg.createParam");
            const uint32_t result = FrameMsgCallBase(hdr, payload, out);
            ActPageCreate(hdr->frameId, hdr->styles, defaults);
            return result;
        }
        case FRAME_MSG_ENABLE:
            // Handles the two edits, then still falls through to the base procedure so that the
            // page's own enabling is processed.
            ActPageEnable(hdr->frameId, hdr->styles, FrameMsgValue(payload));
            break;
        case FRAME_MSG_CHILD_NOTIFY:
            ActPageOnNotify(hdr->frameId, static_cast<const FrameNotify*>(payload));
            // The children's notifications stop at the page. Its parent hears only what
            // ActPageOnNotify sends on, not the raw edit or check box codes.
            return 0;
        default:
            // The range test relies on the login messages being numbered without foreign codes
            // between the first and the last. A new message must lie inside this range here and in
            // ActCtlLoginProc, or it goes to the base procedure instead.
            if (hdr->msgId >= ACT_LOGIN_MSG_GET_CREDENTIALS &&
                hdr->msgId <= ACT_LOGIN_MSG_SET_TERRITORY)
                return ActPageOnMessage(hdr, payload, out);
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}

// ---- The container ----

static FrameId ActCtlCurrentPage(FrameId frameId) {
    const FrameId pages = FrameGetChild(frameId, ACT_CTL_CHILD_PAGES);
    ASSERT(pages);
    uint32_t code = uint32_t(-1);
    FrameMsgSend(pages, CTL_PAGE_MSG_GET_CURRENT, nullptr, &code);
    FrameId page = 0;
    if (int32_t(code) >= 0)
        FrameMsgSend(pages, CTL_PAGE_MSG_GET_PAGE_FRAME, FrameMsgWord(code), &page);
    return page;
}

static void ActCtlCreate(FrameId frameId, uint32_t styles, void* createParam) {
    const FrameId pages = FrameCreate(frameId, ACT_CTL_PAGES_STYLES, ACT_CTL_CHILD_PAGES,
                                      UiCtlPageProc, nullptr, nullptr);
    // Static, so the pointer placed in the page item stays valid after this function returns.
    static const ActLoginDefaults s_none = {nullptr, nullptr};
    // Only the style bits in the page mask reach the page; this is how the fixed-account and
    // no-remember choices get from the control's creator to ActPageCreate.
    CtlPageItem item = {TextEncode(ACT_TEXT_LOGIN_PAGE), styles & ACT_LOGIN_PAGE_STYLE_MASK, 0,
                        ActCtlLoginPageProc,
                        createParam ? createParam : const_cast<ActLoginDefaults*>(&s_none)};
    FrameMsgSend(pages, CTL_PAGE_MSG_ADD_PAGE, &item, nullptr);
}

static void ActCtlOnNotify(FrameId frameId, const FrameNotify* notify) {
    if (notify->childCode != ACT_CTL_CHILD_PAGES)
        return;
    if (notify->notifyId == CTL_PAGE_NOTIFY_PAGE_CHANGED) {
        FrameId page = 0;
        FrameMsgSend(notify->childId, CTL_PAGE_MSG_GET_PAGE_FRAME, FrameMsgWord(notify->p1), &page);
        if (!page)
            return;
        uint32_t complete = 0;
        // The password is cleared before completeness is asked, so the answer fits the page as it
        // now stands: 0 for a plain account name, 1 for one with a backslash.
        FrameMsgSend(page, ACT_LOGIN_MSG_CLEAR_PASSWORD, nullptr, nullptr);
        FrameMsgSend(page, ACT_LOGIN_MSG_GET_COMPLETE, nullptr, &complete);
        FrameMsgNotify(frameId, ACT_LOGIN_NOTIFY_CHANGED, complete, 0);
    } else if (notify->notifyId == CTL_PAGE_NOTIFY_PAGE_NOTIFY) {
        // The page control wraps a page's notification in a structure whose address is the first
        // parameter. Unwrapping it lets the control's parent see the page's own code and value,
        // while codes below FRAME_NOTIFY_EX are dropped.
        const auto* inner = reinterpret_cast<const CtlPageNotify*>(notify->p1);
        if (inner && inner->notifyId >= FRAME_NOTIFY_EX)
            FrameMsgNotify(frameId, inner->notifyId, inner->p1, 0);
    }
}

uint32_t ActCtlLoginProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_QUERY:
            static_cast<FrameMsgClassQuery*>(payload)->baseProc = CtlDefProc;
            break;
        case FRAME_MSG_CREATE: {
            const uint32_t result = FrameMsgCallBase(hdr, payload, out);
            ActCtlCreate(hdr->frameId, hdr->styles, *static_cast<void**>(payload));
            return result;
        }
        case FRAME_MSG_CHILD_NOTIFY:
            ActCtlOnNotify(hdr->frameId, static_cast<const FrameNotify*>(payload));
            return 0;
        // The page control fills the whole client area, and the ideal size below is likewise taken
        // from it, so the container adds no border of its own.
        case FRAME_MSG_LAYOUT: {
            const auto* layout = static_cast<const FrameMsgLayout*>(payload);
            const Vector2 pos = {0, 0}, size = {layout->clientW, layout->clientH};
            FrameSetRect(FrameGetChild(hdr->frameId, ACT_CTL_CHILD_PAGES), &pos, &size);
            return 0;
        }
        case FRAME_MSG_IDEAL_SIZE: {
            const auto* query = static_cast<const FrameMsgIdealSize*>(payload);
            const Vector2 avail = {query->availW, query->availH};
            *query->size =
                FrameGetIdealSize(FrameGetChild(hdr->frameId, ACT_CTL_CHILD_PAGES), &avail);
            return 0;
        }
        default:
            if (hdr->msgId >= ACT_LOGIN_MSG_GET_CREDENTIALS &&
                hdr->msgId <= ACT_LOGIN_MSG_SET_TERRITORY) {
                // Container and page share the same message numbers, so the message goes on
                // unchanged. Without a current page the result is 0 and the out buffer is left
                // untouched, so a caller should set it beforehand.
                if (FrameId page = ActCtlCurrentPage(hdr->frameId))
                    return FrameMsgSend(page, hdr->msgId, payload, out);
                return 0;
            }
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}
