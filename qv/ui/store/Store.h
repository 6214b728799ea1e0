// qv/ui/store/Store.h: the store frame "Store-Base" (UiStoreProc, UiStore.h) and what its pages
// share with it: the states, the page table's child codes, the notifications and messages between
// the frame and its pages, and the records the pages fill for the frame's requests. Main event
// context thread.
#pragma once
#include <cstdint>

#include "engine/frame/Frame.h"

// The states (which pages are shown); the browse states hold one catalogue category each.
enum : uint32_t {
    STORE_STATE_CHECKOUT = 0,
    STORE_STATE_CONFIRM = 1,
    STORE_STATE_CREATE_LOGIN = 2,
    STORE_STATE_CREATE_NEW = 3,
    STORE_STATE_LINK_CREATE = 4,
    STORE_STATE_LINK_LOGIN = 5,
    STORE_STATE_PHONE = 6,
    STORE_STATE_PROMO = 7,
    STORE_STATE_START_PAGE = 8,
    STORE_STATE_STORE_START = 9,
    STORE_STATE_STORE_LAST = 10,
    STORE_STATES = 11,
    // A next link past the last state: the forward button is enabled and starts the page's own
    // request instead of moving on.
    STORE_NEXT_PAGE_ACTION = 11,
};

// Billing status of the account.
enum : uint32_t {
    STORE_BILLING_NONE = 0,
    STORE_BILLING_PENDING = 1,   // an account creation or link was sent
    STORE_BILLING_READY = 2,
};

// Children of the store frame: the page table's rows, then its dialogs.
enum : uint32_t {
    STORE_CHILD_BTN_CANCEL = 0,
    STORE_CHILD_BTN_NEXT = 1,
    STORE_CHILD_BTN_PREV = 2,
    STORE_CHILD_BTN_SHOP_PREV = 3,
    STORE_CHILD_CATEGORIES = 4,
    STORE_CHILD_CHECKOUT = 5,
    STORE_CHILD_CHECKOUT_NEXT = 6,
    STORE_CHILD_CONFIRM = 7,
    STORE_CHILD_CREATE_LOGIN = 8,
    STORE_CHILD_CREATE_NEW = 9,
    STORE_CHILD_NEW_NEXT = 10,
    STORE_CHILD_LINK = 11,
    STORE_CHILD_LOGIN_NEXT = 12,
    STORE_CHILD_LOGO = 13,
    STORE_CHILD_PHONE = 14,
    STORE_CHILD_PROMO = 15,
    STORE_CHILD_NAV_BAR = 16,
    STORE_CHILD_START_PAGE = 17,
    STORE_CHILD_BROWSE = 18,
    STORE_CHILD_TOP_BAR = 19,
    STORE_CHILD_WARNING = 20,
    STORE_PAGES = 21,
    STORE_CHILD_LEAVE = 22,           // "leave the store?" with a cart
    STORE_CHILD_WAIT = 23,            // a purchase's wait
    STORE_CHILD_ACCOUNT_WAIT = 24,    // an account creation's or link's wait
    STORE_CHILD_NET_WAIT = 25,        // the store open's network wait
    STORE_CHILD_TIMEOUT = 26,         // the checkout's idle timeout
    STORE_CHILD_ERROR_ACCOUNT = 27,   // store open, account creation, link
    STORE_CHILD_ERROR_CATALOG = 28,
    STORE_CHILD_ERROR_PURCHASE = 29,
    STORE_CHILD_ERROR_OPEN = 30,   // the store open's result 11
    STORE_CHILD_ERROR_PHONE = 31,
    STORE_CHILD_LANGUAGE = 32,   // the text language the store does not show
};

// Notifications of the pages to the store frame.
enum : uint32_t {
    STORE_NOTIFY_PRESSED = 6,   // a button press, or a page's fields complete (p1 1) or not (p1 0)
    STORE_NOTIFY_SECOND = 7,    // a page's or a dialog's second choice
    STORE_NOTIFY_NAV_CHECKOUT = 70,
    STORE_NOTIFY_NAV_CLOSE = 71,
};

// Messages of the store frame to its pages.
enum : uint32_t {
    STORE_PAGE_MSG_FILL = FRAME_MSG_EX,   // 70: fill the request's record; payload: the record
    STORE_PAGE_MSG_FILL_LINK = 71,        // 71: the account choice page's link record
    STORE_CHECKOUT_MSG_REFRESH = 71,      // the checkout asks for the subtotal again
    STORE_NAV_MSG_CART_RECT = 71,         // out (or payload) RectF*: the NavBar's cart button
    STORE_NAV_MSG_PRESS_CLOSE = 72,       // the NavBar presses its close button again
    STORE_NAV_MSG_PULSE = 73,             // the NavBar's cart button pulses (1) or not (0)
    STORE_BROWSE_MSG_RESET = 70,          // the browse page after a confirmed purchase
    STORE_LINK_MSG_RESET = 70,            // the account choice page forgets its login fields
    STORE_CONFIRM_MSG_REPLY = 70,         // the Confirm page; payload: the purchase reply
};

constexpr uint32_t STORE_CHECKOUT_LINES = 100;

// The card purchase's record, cleared by the store frame and filled by the checkout page.
struct StoreCheckoutRecord {
    uint32_t lineCount;
    uint32_t productIds[STORE_CHECKOUT_LINES];
    uint32_t quantities[STORE_CHECKOUT_LINES];
    uint32_t cardType;
    char16_t securityCode[6];
    uint32_t issueNumber;
    uint32_t startMonth;
    uint32_t startYear;   // two digits
    char16_t name[64];
    char16_t address[64];
    char16_t city[28];
    char16_t stateCode[4];
    char16_t stateName[32];
    char16_t countryCode[4];
    char16_t countryName[28];
    char16_t postalCode[12];
    char16_t cardNumber[64];
    char16_t expiry[64];
    char16_t extra1[64];
    char16_t extra2[64];
    char16_t extra3[10];
};

// The billing account's record, filled by the personal data page and then the login data page.
struct StoreAccountRecord {
    uint32_t birthYear;
    uint32_t birthMonth;
    uint32_t birthDay;
    uint32_t option;
    uint32_t flag;
    char16_t login[64];
    char16_t password[16];
    char16_t question[256];
    char16_t answer[32];
    char16_t firstName[28];
    char16_t lastName[28];
    char16_t address1[32];
    char16_t address2[32];
    char16_t city[28];
    char16_t stateCode[4];
    char16_t stateName[32];
    char16_t countryCode[4];
    char16_t countryName[28];
    char16_t postalCode[12];
    char16_t phone[20];
    char16_t email[64];
};

// The link record of an existing billing account.
struct StoreLinkRecord {
    char16_t login[36];
    char16_t password[16];
};

// The pages of the page table (its buttons and its warning are the product's controls).
uint32_t StoreLogoProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t StoreTopBarProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t StoreCategories(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t StoreCheckoutProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t StoreConfirmProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t StoreCreateLoginProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t StoreCreateNewProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t StoreLinkProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t StorePhonePage(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t StorePromoProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t StoreNavBar(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t StoreStartProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t StoreBrowseProc(const FrameMsgHdr* hdr, void* payload, void* out);

// A start list of the start page: its category's banner over a row of product tiles. Create
// parameter: the list (0 or 1).
uint32_t StoreStartListProc(const FrameMsgHdr* hdr, void* payload, void* out);
// A feature tile: create parameter its kind; it notifies STORE_NOTIFY_PRESSED when pressed.
uint32_t StoreFeatureTile(const FrameMsgHdr* hdr, void* payload, void* out);
// A product's tile: create parameter its s_store index.
uint32_t StoreProductTile(const FrameMsgHdr* hdr, void* payload, void* out);

// A category's banner (the start page's): a press on it, or on a link in its body, asks for the
// category. Create parameter: the category (0 or 1).
uint32_t StoreCategoryBanner(const FrameMsgHdr* hdr, void* payload, void* out);

// The cart panel (the NavBar's, and compact, style STORE_BUTTON_TAB, the checkout page's) and its
// rows. A row's create parameter is its s_store index.
enum : uint32_t {
    STORE_CART_ROW_MSG_INDEX = 70,   // out uint32_t*: the row's s_store index (100: none)
    STORE_CART_ROW_MSG_COUNT = 71,   // payload word: the quantity to show
    STORE_CART_ROW_MSG_GONE = 72,    // the row fades out: it stands for no index any more
};
uint32_t StoreCartPanelProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t StoreCartRowProc(const FrameMsgHdr* hdr, void* payload, void* out);

// The checkout page's card form and billing address form. Messages to the card form: 70 clears
// it, 71 fills the card's fields of a StoreCheckoutRecord, 72 takes the card options of a subtotal
// reply (GcCartResult); to the address form: 70 fills the address's fields. Each notifies
// STORE_NOTIFY_PRESSED with p1 1 while it is complete, 0 while not.
uint32_t StoreCardFormProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t StoreAddressFormProc(const FrameMsgHdr* hdr, void* payload, void* out);
// The address lists' order: non-zero when the item of code A and name A belongs after that of B.
// "__", "CA", "FR", "DE", "IT", "ES", "GB" and "US" come first in that order, then the rest by
// their names, letter case aside.
uint32_t StoreAddressAfter(const char16_t* codeA, const char16_t* nameA, const char16_t* codeB,
                           const char16_t* nameB);

// The billing account pages' rules: whether one born on the date is `years` full years old on the
// other (the birthday counts on its day); whether a password and its confirmation are accepted
// (equal over 16 characters, letter case aside; 8 or more characters beginning with a letter, one
// of the next fifteen not a letter).
bool StoreAgeAtLeast(uint32_t years, uint32_t birthYear, uint32_t birthMonth, uint32_t birthDay,
                     uint32_t year, uint32_t month, uint32_t day);
bool StorePasswordAccepted(const char16_t* password, const char16_t* again);

// The click of the store's buttons.
void StorePlayClick();
// The store button (the category tabs and the navigation bar's buttons): its text beside a square
// of art at the right edge (at the left for STORE_BUTTON_LEFT_TAB), drawn by the art style its
// styles choose; it notifies STORE_NOTIFY_PRESSED when clicked. Create parameter: its coded text.
enum : uint32_t {
    STORE_BUTTON_TAB = 0x1000,           // a tab: text style 7, shows its pressed state
    STORE_BUTTON_LEFT_TAB = 0x10000,     // a tab with its art at the left edge
    STORE_BUTTON_MSG_PRESS = 70,         // as a click
    STORE_BUTTON_MSG_PULSE = 71,         // payload word: the art blinks (1) or not (0)
    STORE_BUTTON_MSG_SET_PRESSED = 72,   // payload word
};
uint32_t StoreButtonProc(const FrameMsgHdr* hdr, void* payload, void* out);
// Pushed on every store edit field: '<' and '>' typed into it are dropped.
uint32_t StoreInputFilterProc(const FrameMsgHdr* hdr, void* payload, void* out);
// Pushed on dialog-like pages and panels: a frame of art around them (the second art with class
// flag 1) and insets of 5 on every side.
uint32_t StoreDialogArtProc(const FrameMsgHdr* hdr, void* payload, void* out);
// Pushed on a picture: a glow around it while the mouse is over it.
uint32_t StoreFocusGlowProc(const FrameMsgHdr* hdr, void* payload, void* out);
// A 128 x 128 badge saying "new" (create parameter not 0) or "sale".
uint32_t StoreBadgeProc(const FrameMsgHdr* hdr, void* payload, void* out);
// A picture flying from one place to another, circling once on the way, then fading out and
// going. Create parameter: a StoreFlyingItem.
struct StoreFlyingItem {
    uint32_t fileId;   // archive file of the picture
    Vector2 startPos, startSize, endPos, endSize;
};
uint32_t StoreFlyingItemProc(const FrameMsgHdr* hdr, void* payload, void* out);
