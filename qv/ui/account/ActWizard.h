// qv/ui/account/ActWizard.h: the account creation wizard and the account edit pages (the Game
// frame's children 1 and 2) and the one-time concise skill text offer (child 7). Main event
// context thread.
#pragma once
#include <cstdint>

#include "engine/frame/Frame.h"

// Notifications to the Game frame.
enum : uint32_t {
    ACT_WIZARD_NOTIFY_CLOSED = 6,   // the wizard or the edit closed
    ACT_OFFER_NOTIFY_CONCISE = 6,   // the offer: concise skill texts chosen
    ACT_OFFER_NOTIFY_FULL = 7,      // the offer: full skill texts chosen
};

uint32_t UiAccountCreateProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t UiAccountEditProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t UiConciseTextOfferProc(const FrameMsgHdr* hdr, void* payload, void* out);

// ---- Account creation wizard ----
enum : uint32_t {
    CREATE_STATE_START = 0,
    CREATE_STATE_EMAIL = 1,
    ACT_CREATE_STATES = 2,
};
enum : uint32_t {
    ACT_WIZARD_CHILD_BOTTOM_BAR = 0,
    ACT_WIZARD_CHILD_EMAIL = 4,
    ACT_WIZARD_CHILD_CANCEL = 6,
    ACT_WIZARD_CHILD_CREATE = 7,
    ACT_WIZARD_CHILD_START = 8,
    ACT_WIZARD_CHILD_NEXT = 10,
    ACT_WIZARD_CHILD_PREV = 12,
    ACT_WIZARD_CHILD_TITLE = 13,
    ACT_WIZARD_CHILD_WAIT = 15,
    ACT_WIZARD_CHILD_ERROR = 17,
    ACT_WIZARD_CHILD_BOX = 18,
};
// The start page's option button and its notification to the wizard (p1 1: a new account).
constexpr uint32_t ACT_START_CHILD_OPTION = 3;
constexpr uint32_t ACT_START_NOTIFY_CHOSEN = 8;
// The e-mail page: its children, its notifications (all four checks hold, or not) and its record.
enum : uint32_t {
    ACT_EMAIL_CHILD_EMAIL = 4,
    ACT_EMAIL_CHILD_EMAIL_VERIFY = 6,
    ACT_EMAIL_CHILD_PASSWORD = 8,
    ACT_EMAIL_CHILD_PASSWORD_VERIFY = 10,
    ACT_EMAIL_CHILD_STATE_FIRST = 12,   // the four state images, 12 to 15
    ACT_EMAIL_CHILD_ERROR_FIRST = 17,   // the four error texts, 17 to 20
    ACT_EMAIL_NOTIFY_VALID = 6,
    ACT_EMAIL_NOTIFY_INVALID = 7,
    ACT_PAGE_MSG_GET_RECORD = 70,   // out: the page's record; the answer 1 when it filled it
    ACT_PAGE_MSG_SET_RECORD = 71,
    ACT_FIELD_IMAGE_VALID = 1,
    ACT_FIELD_IMAGE_INVALID = 3,
};
constexpr uint32_t ACT_EMAIL_CHARS = 64;
constexpr uint32_t ACT_PASSWORD_CHARS = 101;
struct ActEmailRecord {
    char16_t email[ACT_EMAIL_CHARS];
    char16_t password[ACT_PASSWORD_CHARS];
};
uint32_t ActWizardStartPageProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t ActWizardEmailPageProc(const FrameMsgHdr* hdr, void* payload, void* out);

// ---- Account edit ----
enum : uint32_t {
    EDIT_STATE_ADDRESS = 2,
    EDIT_STATE_PASSWORD = 3,
    EDIT_STATE_EMAIL = 11,
    EDIT_STATE_RESET = 13,
    EDIT_STATE_RESET_SITE = 14,
    EDIT_STATE_CHOICE = 15,
    EDIT_STATE_CHOICE_9 = 18,
    EDIT_STATE_CHOICE_4_13 = 19,
    EDIT_STATE_CHOICE_8 = 21,
    EDIT_STATES = 24,
    EDIT_NEXT_SET = 24,   // a page is valid: a next state outside the range
};
enum : uint32_t {
    ACT_EDIT_CHILD_WEB = 1,
    ACT_EDIT_CHILD_ADDRESS = 2,
    ACT_EDIT_CHILD_BOTTOM_BAR = 3,
    ACT_EDIT_CHILD_CHANGE = 8,
    ACT_EDIT_CHILD_NEXT = 10,
    ACT_EDIT_CHILD_RESET = 12,
    ACT_EDIT_CHILD_TITLE = 13,
    ACT_EDIT_CHILD_EMAIL = 14,
    ACT_EDIT_CHILD_PASSWORD = 15,
    ACT_EDIT_CHILD_PASSWORD_RESET = 16,
    ACT_EDIT_CHILD_EXPLAIN = 17,
    ACT_EDIT_CHILD_ACCOUNT_NAME_BTN = 18,
    ACT_EDIT_CHILD_PASSWORD_BTN = 20,
    ACT_EDIT_CHILD_ADDRESS_BTN = 21,
    ACT_EDIT_CHILD_EXPLANATION = 23,
    ACT_EDIT_CHILD_ERROR = 28,
    ACT_EDIT_CHILD_BOX = 29,
    ACT_EDIT_CHILD_WAIT_BASE = 30,   // + the request kind waited for
};
constexpr uint32_t ACT_EDIT_STYLE_PASSWORD_RESET = 0x2000;
constexpr uint32_t ACT_EDIT_URL_SITE = 17;
constexpr uint32_t ACT_EDIT_RESET_SITE_ERROR = 84;   // a reset the site must carry out
// The web notice page: its close child and the notifications it sends its parent.
enum : uint32_t {
    ACT_WEB_CHILD_CLOSE = 0,
    ACT_WEB_CHILD_TITLE = 1,
    ACT_WEB_NOTIFY_CLOSE = 70,
    ACT_WEB_NOTIFY_GET_STATE = 71,   // p1: uint32_t* that receives the edit's current state
};
// The records the edit's requests send; a page answering ACT_PAGE_MSG_GET_RECORD fills one.
struct ActPasswordRecord {
    char16_t oldPassword[ACT_PASSWORD_CHARS];
    char16_t newPassword[ACT_PASSWORD_CHARS];
};
struct ActResetRecord {
    char16_t email[ACT_EMAIL_CHARS];
};
// The address page's record (its message 70 fills one, 71 shows one).
struct ActAddressRecord {
    uint32_t reserved;   // not touched by the page
    char16_t firstName[28];
    char16_t lastName[28];
    char16_t line1[32];
    char16_t line2[32];
    char16_t postalCode[12];
    char16_t city[28];
    char16_t country[28];   // the chosen country's display text
};
// The forms of the choice pages of categories 4, 9 and 13 (A) and of category 8 (B).
inline constexpr char16_t ACT_EDIT_FORM_CATEGORY_A[] = u"ActEdit-TypeLimited";
inline constexpr char16_t ACT_EDIT_FORM_CATEGORY_B[] = u"ActEdit-TypeTrial";
uint32_t ActEditWebPageProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t ActEditAddressPageProc(const FrameMsgHdr* hdr, void* payload, void* out);

// The account banner class, pushed on the account pages: one of two banner arts (class flag bit
// 0) across the top 380 units of the frame, 8 short of its right edge.
uint32_t ActBannerProc(const FrameMsgHdr* hdr, void* payload, void* out);
enum : uint32_t {
    ACT_BANNER_SECOND_ART = 0x1,
    ACT_BANNER_CONTENT = 0x4,   // the content look
    ACT_BANNER_CHOICE = 0x8,    // the choice look
    ACT_ART_BANNER_FIRST = 171331,
    ACT_ART_BANNER_SECOND = 171332,
    ACT_ART_FIELD_STATES = 171330,   // 64 by 64: four 32 by 32 field state images
};

// ---- Concise skill text offer ----
enum : uint32_t {
    ACT_OFFER_CHILD_CONCISE = 0,
    ACT_OFFER_CHILD_FULL = 1,
    ACT_OFFER_CHILD_TEXT = 2,
    ACT_OFFER_CHILD_CONCISE_EXAMPLE = 3,
    ACT_OFFER_CHILD_FULL_EXAMPLE = 4,
    ACT_OFFER_SKILL = 345,
    ACT_OFFER_PREF_CONCISE = 50,
    ACT_OFFER_PREF_PENDING = 37,
};

// ---- The client as these screens see it ----
// A null field uses the client's own function. The table is copied; null restores them all.
struct ActWizardClient {
    void (*createAccount)(const char16_t* email, const char16_t* password);
    void (*changeEmail)(const char16_t* newEmail, const char16_t* password);
    void (*changePassword)(const char16_t* oldPassword, const char16_t* newPassword);
    void (*requestPasswordReset)(const char16_t* email);
    void (*cancelRequest)(uint32_t kind);
    void (*logout)();
    uint32_t (*getAccountType)();
    void (*openUrl)(uint32_t urlId);
};
void ActWizardSetClient(const ActWizardClient* client);
const ActWizardClient& ActWizardGetClient();
