// The store frame: the store's state machine, its page table, the cart and the replies of the
// store's requests. The pages talk to it through the store broadcasts and notifications.
//
// Transitions (s = the current state; each followed by Refresh):
// 1. Create: state 4 without pages; SendStoreOpen.
// 2. OnReply kind 55 result 0 or 176: the catalogue is asked for. Kind 56: Replace by the start
//    page (8), or after an account creation or link by checkout (0) or the phone page (6) with
//    the start page as previous; with the promotion flag STORE_MSG_SHOW_PROMO sets state 7.
// 3. STORE_MSG_SELECT_CATEGORY: Back out of 7, then Replace by category + 9.
// 4. UpdateCartButtons: in 8 to 10 the next link is -1 for an empty cart (or a line of quantity
//    0), else 0 (billing ready) or 4 (account choice); in 0 an empty cart goes Back.
// 5. OnNotify: the buttons Forward, Back (GoBack) or Replace; the pages set the next link.
// 6. OnReply kind 59 or 201 result 0: Replace by 1 (Confirm); Confirm's second choice: SetState 8.
// Server replies are checked against the tables' limits; a reply outside them is refused like an
// error result of its kind, the cart untouched.
#include "qv/ui/store/Store.h"

#include <cstring>
#include <iterator>

#include "base/rtl/Assert.h"
#include "base/rtl/FileId.h"
#include "base/rtl/Math.h"
#include "engine/dialog/DlgMsg.h"
#include "engine/frame/FrameForm.h"
#include "engine/sound/SndScreens.h"
#include "engine/text/Text.h"
#include "qv/const/Const.h"
#include "qv/mission/MissionCliScreens.h"
#include "qv/net/cli/GcScreens.h"
#include "qv/net/cli/GcTrans.h"
#include "qv/net/cli/GcTransResult.h"
#include "qv/ui/Ui.h"
#include "qv/ui/UiLang.h"
#include "qv/ui/UiScreens.h"
#include "qv/ui/controls/DlgWait.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/controls/UiCtlInstance.h"
#include "qv/ui/controls/UiInterfaceState.h"
#include "qv/ui/dialog/UiError.h"
#include "qv/ui/store/StoreFile.h"
#include "qv/ui/store/StoreInt.h"
#include "qv/ui/store/StoreMsg.h"
#include "qv/ui/store/StoreShopCart.h"
#include "qv/ui/store/UiStore.h"

namespace {

constexpr uint32_t NONE = UiInterfaceState::NONE;
constexpr float STORE_FADE_SECONDS = 0.25f;
constexpr uint32_t STORE_CLICK_SOUND = 175330;
constexpr uint32_t STORE_MUSIC_MODE = 4;
constexpr uint32_t STORE_MUSIC_LEAVE = 0xf1145736;
constexpr uint32_t STORE_BACKGROUND_MODELS = 5;

enum : uint32_t {
    TEXT_CANCEL = 24,
    TEXT_PREV = 27,
    TEXT_NEXT = 28,
    TEXT_CHECKOUT_NEXT = 37736,
    TEXT_WAIT = 41250,
    TEXT_TIMEOUT = 41252,
    TEXT_TIMEOUT_BUTTON = 23,
    TEXT_LEAVE = 38537,
    TEXT_LEAVE_YES = 25,
    TEXT_LEAVE_NO = 26,
    TEXT_LANGUAGE = 40930,
    TEXT_WARNING = 40542,
    STYLE_BUTTON = 0x20000,
    STYLE_SIDE_BACK = 0x2000,
    STYLE_SIDE_FORWARD = 0x4000,
    STYLE_WAIT = 0x30,
    STYLE_ACCOUNT_WAIT = 0x8030,
    STYLE_TIMEOUT = 0x88030,
    STYLE_LEAVE = 0x254030,
};

// The store open's results that do not mean failure.
enum : uint32_t {
    STORE_OPEN_NO_BILLING = 176,
    STORE_OPEN_REFUSED = 11,
};

// The code an error box shows for a reply whose figures break the tables' limits.
constexpr uint32_t STORE_ERROR_BAD_REPLY = GC_ERROR_CATALOG_FULL;

// Shifting by 32 or more is undefined, so a state has to stay below 32. Bit(4) | Bit(5) gives
// 0x30, a page shown in states 4 and 5.
constexpr uint32_t Bit(uint32_t state) {
    return 1u << state;
}

struct CStorePageRow {
    const char16_t* name;
    FFrameProc proc;
    uint32_t states;   // bit s: shown in state s
    int32_t depth;
    uint32_t styles;
    // Non-zero rows take the keyboard focus when Refresh shows them, unless the focus already lies
    // inside them.
    uint32_t focus;
    // Non-zero rows are greyed by Refresh while the state has no next link, which is how a page's
    // own validation locks its forward button.
    uint32_t enableByNext;
    // Non-zero rows get UiCtlDlgProc pushed on top of their own proc, once, when the page is
    // created.
    uint32_t dialogArt;
    uint32_t textId;   // the buttons' text; 0: no create parameter
};

// A row's index doubles as the child code: Refresh creates page r under code r, and OnChildNotify
// switches on the STORE_CHILD_ names for the same numbers. Inserting or moving a row therefore
// means changing those names in step. The logo's mask 0xfffffeff has only bit 8 clear, so it shows
// in every state but the start page.
const CStorePageRow s_storePages[STORE_PAGES] = {
    {u"BtnCancel", UiCtlBtnProc, Bit(4) | Bit(5), 1, STYLE_BUTTON | STYLE_SIDE_BACK, 0, 0, 0,
     TEXT_CANCEL},
    {u"BtnNext", UiCtlBtnProc, Bit(3) | Bit(4), 1, STYLE_BUTTON | STYLE_SIDE_FORWARD, 0, 1, 0,
     TEXT_NEXT},
    {u"BtnPrev", UiCtlBtnProc, Bit(0) | Bit(2) | Bit(3) | Bit(6), 1, STYLE_BUTTON | STYLE_SIDE_BACK,
     0, 0, 0, TEXT_PREV},
    {u"BtnShopPrev", UiCtlBtnProc, Bit(9) | Bit(10), 1, STYLE_BUTTON | STYLE_SIDE_BACK, 0, 0, 0,
     TEXT_PREV},
    {u"Categories", StoreCategories, Bit(7) | Bit(9) | Bit(10), 2, 0, 0, 0, 0, 0},
    {u"Checkout", StoreCheckoutProc, Bit(0), 0, 0, 1, 0, 1, 0},
    {u"CheckoutNext", UiCtlBtnProc, Bit(0), 0, STYLE_BUTTON | STYLE_SIDE_FORWARD, 0, 1, 0,
     TEXT_CHECKOUT_NEXT},
    {u"Confirm", StoreConfirmProc, Bit(1), 0, 0, 1, 0, 1, 0},
    {u"CreateLogin", StoreCreateLoginProc, Bit(2), 0, 0, 1, 0, 1, 0},
    {u"CreateNew", StoreCreateNewProc, Bit(3), 0, 0, 1, 0, 1, 0},
    {u"NewNext", UiCtlBtnProc, Bit(2), 0, STYLE_BUTTON | STYLE_SIDE_FORWARD, 0, 1, 0, TEXT_NEXT},
    {u"LinkExisting", StoreLinkProc, Bit(4) | Bit(5), -1, 0, 1, 0, 1, 0},
    {u"LoginNext", UiCtlBtnProc, Bit(5), 1, STYLE_BUTTON | STYLE_SIDE_FORWARD, 0, 1, 0, TEXT_NEXT},
    {u"Logo", StoreLogoProc, 0xfffffeff, 5, 0, 0, 0, 0, 0},
    {u"PhonePayment", StorePhonePage, Bit(6), 1, 0, 1, 0, 0, 0},
    {u"Promo", StorePromoProc, Bit(7), 2, 0, 1, 0, 0, 0},
    {u"NavBar", StoreNavBar, Bit(7) | Bit(8) | Bit(9) | Bit(10), 4, 0, 0, 0, 0, 0},
    {u"StartPage", StoreStartProc, Bit(8), 1, 0, 1, 0, 0, 0},
    {u"Store", StoreBrowseProc, Bit(9) | Bit(10), 0, 0, 0, 0, 0, 0},
    {u"TopBar", StoreTopBarProc, Bit(7) | Bit(8) | Bit(9) | Bit(10), -1, 0, 0, 0, 0, 0},
    {u"Warning", UiCtlTextProc, Bit(0) | Bit(6) | Bit(9) | Bit(10), 0, 0, 0, 0, 0, TEXT_WARNING},
};

// The form applied after "Store-Base" in each state; null: none.
const char16_t* const s_storeForms[STORE_STATES] = {
    u"Store-Checkout",
    nullptr,
    u"Store-CreateNew",
    u"Store-CreateNew",
    u"Store-Link",
    u"Store-Link",
    u"Store-PhonePay",
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// The background: a model and a clear colour (0 to 255) per state, or per shown item.
struct CStoreBackground {
    uint32_t model;
    uint8_t red, green, blue;
};
// Indexed directly by the state, so it needs one entry per state in state order. State 7, for
// example, takes model 2 and the colour 60, 25, 39. The model number must stay below
// STORE_BACKGROUND_MODELS, or SetBackground would fade out all the models.
const CStoreBackground s_stateBackgrounds[STORE_STATES] = {
    {0, 4, 16, 97},  {4, 95, 66, 22}, {0, 42, 41, 71}, {0, 4, 16, 97},
    {0, 0, 51, 153}, {0, 37, 75, 43}, {0, 0, 51, 153}, {2, 60, 25, 39},
    {0, 77, 37, 26}, {1, 95, 66, 22}, {4, 37, 75, 43},
};
struct CStoreItemBackground {
    uint32_t first, last;   // s_store indices, inclusive
    CStoreBackground background;
    uint32_t theme;
};
// The ranges do not overlap, so the order of the rows does not matter. An index in none of them,
// such as 30, has no background of its own and the state's stays in use.
const CStoreItemBackground s_itemBackgrounds[] = {
    {0, 6, {0, 4, 16, 97}, 0xa916deda},      {27, 27, {0, 4, 16, 97}, 0xa916deda},
    {31, 36, {0, 4, 16, 97}, 0xa916deda},    {43, 48, {0, 4, 16, 97}, 0xa916deda},
    {7, 13, {1, 95, 66, 22}, 0x41bdbc26},    {28, 28, {1, 95, 66, 22}, 0x41bdbc26},
    {14, 15, {3, 113, 63, 106}, 0x6838b489}, {29, 29, {3, 113, 63, 106}, 0x6838b489},
    {16, 17, {2, 60, 25, 39}, 0xf1145736},
};

// Linear search with both ends inclusive: index 13 matches the row 7 to 13, index 14 the row 14 to
// 15. The result points into the static table, so it stays valid; null means no row matched and
// callers must test for it.
const CStoreItemBackground* StoreFindItemBackground(uint32_t index) {
    for (const CStoreItemBackground& row : s_itemBackgrounds)
        if (index >= row.first && index <= row.last)
            return &row;
    return nullptr;
}

bool StoreIsBrowseState(uint32_t state) {
    return state >= STORE_STATE_STORE_START && state <= STORE_STATE_STORE_LAST;
}

// The result word of a reply, or refused when the record is shorter than its kind's.
uint32_t StoreReplyError(const FrameMsgAppEvent* reply, uint32_t bytes) {
    // The refusal is the default, so a null or short record can't be taken for success. Callers
    // rely on this: they read further fields of the record only after this function gave
    // GC_ERROR_NONE, which needs at least the stated number of bytes. That number must itself be 4
    // or more, as four bytes are copied.
    uint32_t error = STORE_ERROR_BAD_REPLY;
    if (reply->data && reply->bytes >= bytes)
        memcpy(&error, reply->data, sizeof error);
    return error;
}

// Everything the store does runs through m_state: a notification, broadcast or reply changes the
// current state or its next link, and Refresh then makes the pages match. A change without a
// Refresh leaves the old pages on screen. Requests disable the whole frame, and the reply handlers
// or the closing of an error box enable it again, so each new path through a request has to end in
// one of these.
class CStoreFrame final : public UiCtlInstance {
public:
    void OnCreate(void* createParam) override;
    void OnDestroy() override;
    void OnTick(const FrameMsgTick* tick) override;
    void OnLanguageChanged(const FrameMsgFontSet*) override {
        m_shopCart.Relocalize(StoreRegion());
    }
    void OnServerReply(const FrameMsgAppEvent* reply) override;
    void OnChildNotify(const FrameNotify* notify) override;
    void OnPreDraw(const FrameMsgRenderUpdate*) override;

    uint32_t OnStoreMsg(uint32_t msgId, void* payload, void* out);

    uint32_t GetState() const { return m_state.GetCurrent(); }

private:
    void Refresh();
    void SetBackground();
    void UpdateCartButtons();
    void SetNextRefresh(uint32_t next);
    void ReplaceRefresh(uint32_t state);
    void GoBack();
    void GoHome();
    void Close();
    void CardCheckout();
    void PhoneCheckout(uint32_t index);
    void SelectCategory(uint32_t category);
    void SendStoreOpen();
    void SendCatalog();
    void SendCardPurchase();
    void SendAccountCreate();
    void SendAccountLink();
    void CreateWait(uint32_t childCode, uint32_t styles);
    void CreateMsgBox(uint32_t childCode, uint32_t styles, uint32_t textId,
                      const UiCtlDlgMsgButton* buttons, size_t count);
    void DestroyChild(uint32_t childCode);
    void SendToChild(uint32_t childCode, uint32_t msgId, void* payload);
    void ErrorBox(uint32_t childCode, uint32_t kind, const void* record);
    void RefuseReply(uint32_t childCode, uint32_t kind);
    void OnStoreReply(const FrameMsgAppEvent* reply);
    void OnCatalogReply(const FrameMsgAppEvent* reply);
    void OnPurchaseReply(const FrameMsgAppEvent* reply);
    void TakeAccount();

    // SetBackground writes only the target, as fractions from 0 to 1; OnTick moves the value
    // towards it.
    SpringState3 m_backColor = {1.0f, {1.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {}};
    // Owned by the frame. STORE_MSG_GET_CART hands out its address, so a page must not keep that
    // pointer beyond the frame's life.
    CStoreShopCart m_shopCart;
    // Kept after creation because the error box's retry sends the store open again with the same
    // code.
    uint32_t m_entryCode = 0;
    SpringState m_modelWeights[STORE_BACKGROUND_MODELS] = {
        {0.25f, 0, 0, 0}, {0.25f, 0, 0, 0}, {0.25f, 0, 0, 0}, {0.25f, 0, 0, 0}, {0.25f, 0, 0, 0}};
    // The last item announced by STORE_MSG_SHOW_ITEM. A change of state does not reset it, so its
    // background goes on overriding that of the state, except on the start page.
    uint32_t m_itemKind = STORE_INDEX_NONE;
    // READY means checkout can follow directly; NONE sends the buyer through the account pages
    // first. PENDING is set when an account creation or link is sent and lasts until the catalogue
    // arrives, so that OnCatalogReply can tell the end of that detour from a plain opening.
    uint32_t m_billingStatus = STORE_BILLING_NONE;
    // The link page's last word on whether its login can be sent. It is cleared whenever a
    // checkout starts that needs an account.
    uint32_t m_linkReady = 0;
    // Remembers across the account pages which kind of checkout began, so that OnCatalogReply
    // continues with the phone page or the card page.
    uint32_t m_phoneCheckout = 0;
    // Only the value 1 has an effect, and OnCatalogReply clears it before use, so the promotion
    // opens by itself at most once.
    uint32_t m_showPromo = 0;
    uint32_t m_languageSwitched = 0;
    UiInterfaceState m_state;
};

// OnCreate registers and OnDestroy unregisters from this one list, which keeps the two matched.
// Each broadcast that OnStoreMsg handles has its entry here; a new case there needs one too.
const uint32_t s_storeMessages[] = {
    FRAME_MSG_TICK,
    FRAME_MSG_FONT_SET,
    FRAME_MSG_APP_EVENT,
    FRAME_MSG_RENDER_UPDATE,
    UI_MSG_LEAVE_GAME,
    STORE_MSG_CART_ADDED,
    STORE_MSG_SELECT_CATEGORY,
    STORE_MSG_GET_CART,
    STORE_MSG_SHOW_ITEM,
    STORE_MSG_PHONE_CHECKOUT,
    STORE_MSG_PHONE_WAIT,
    STORE_MSG_CART_REMOVED,
    STORE_MSG_SHOW_PROMO,
    STORE_MSG_CART_COUNT,
    STORE_MSG_GET_CATEGORY,
};

void CStoreFrame::OnCreate(void* createParam) {
    const auto* param = static_cast<const UiStoreParam*>(createParam);
    // The starting state matters even before any page exists. If the opening request fails, the
    // error box's handler looks at the state: in this one, closing the box closes the store and
    // trying again repeats SendStoreOpen.
    m_state.ConstructAt(STORE_STATES, STORE_STATE_LINK_CREATE);
    if (param) {
        m_entryCode = param->a;
        m_shopCart.SetOfferFlags(param->b);
        m_showPromo = param->c;
    }
    TakeAccount();
    // The frame registers for its messages before the request goes out, so the reply finds it
    // listening.
    for (uint32_t msgId : s_storeMessages)
        FrameMsgRegister(ThisFrame(), msgId);
    SendStoreOpen();

    // The store shows only some text languages: another one is switched for the store's time.
    const int32_t language = UiGetScreens().UiLanguageGetEffective(UI_LANGUAGE_USE_TEXT);
    // Preset to allowed, so the test below can only succeed if the validation itself reports the
    // store's refusal. A language refused for some other reason is left alone, and so is a
    // negative one, which stands for no language.
    uint32_t reason = UI_LANGUAGE_ALLOWED;
    if (language >= 0 && !UiLanguageValidate(uint32_t(language), UI_LANGUAGE_USE_TEXT, &reason) &&
        reason == UI_LANGUAGE_REFUSED_STORE) {
        // The result decides whether OnDestroy restores the language, so a switch that did not
        // happen is not undone.
        m_languageSwitched = UiLanguageShowDefault();
        UiMsgBoxCreate(ThisFrame(), STORE_CHILD_LANGUAGE, TextEncode(TEXT_LANGUAGE), 1, 0);
    }
}

void CStoreFrame::OnDestroy() {
    StoreFilesRelease();
    GcGetScreens().GcStoreClose();
    SndGetScreens().SndSetMusicVars(STORE_MUSIC_MODE, int32_t(STORE_MUSIC_LEAVE));
    for (uint32_t msgId : s_storeMessages)
        FrameMsgUnregister(ThisFrame(), msgId);
    if (m_languageSwitched)
        UiLanguageRestore();
}

// Reads the account's access masks and product counts into the cart. It runs at creation and again
// after each accepted catalogue, because an account may have been created or linked in between.
// The 64-bit mask is split into halves: 0x0000000500000003 gives a low word of 3 and a high word
// of 5.
void CStoreFrame::TakeAccount() {
    GcScreens& gc = GcGetScreens();
    StoreAccount account;
    account.maskA = uint32_t(gc.GcGetAccessMaskA(0));
    const uint64_t maskB = gc.GcGetAccessMaskB(0);
    account.maskBLow = uint32_t(maskB);
    account.maskBHigh = uint32_t(maskB >> 32);
    for (uint32_t key = 0; key < STORE_OWNED_KEYS; ++key)
        account.owned[key] = gc.GcGetProductCount(key);
    m_shopCart.SetAccount(account);
}

// ---- States and pages ----

void CStoreFrame::Refresh() {
    // The state indexes the form and background tables and is the bit tested in each page row, so
    // it must be valid before anything below runs.
    const uint32_t state = m_state.GetCurrent();
    ASSERT_TEXT(m_state.ValidateState(state), "m_state.ValidateState(state)");
    SetBackground();
    const FrameId self = ThisFrame();
    // Read once, before the loop: every button that depends on the next link sees the same answer.
    const bool hasNext = m_state.GetNext() != NONE;
    for (uint32_t r = 0; r < STORE_PAGES; ++r) {
        const CStorePageRow& row = s_storePages[r];
        FrameId page = FrameGetChild(self, r);
        // A page that leaves the screen is faded out and disabled, not destroyed, so what was
        // typed into it survives. SendAccountCreate depends on this: it collects fields from the
        // CreateNew page while state 2 shows only CreateLogin. A page not yet created is left
        // uncreated until its first state.
        if (!(row.states & Bit(state))) {
            if (page) {
                FrameFade(page, FrameGetOpacity(page), 0.0f, STORE_FADE_SECONDS, 0);
                FrameEnable(page, 0);
            }
            continue;
        }
        if (page) {
            FrameFade(page, FrameGetOpacity(page), 1.0f, STORE_FADE_SECONDS, 0);
        } else {
            const char16_t* param = row.textId ? TextEncode(row.textId) : nullptr;
            page =
                FrameCreate(self, row.styles, r, row.proc, const_cast<char16_t*>(param), row.name);
            FrameSetDepth(page, row.depth);
            // Starts invisible so that the page does not show at full strength before its fade
            // begins.
            FrameSetOpacity(page, 0.0f);
            FrameFade(page, 0.0f, 1.0f, STORE_FADE_SECONDS, FRAME_FADE_FROM_SOURCE);
            if (row.dialogArt)
                FramePushClass(page, UiCtlDlgProc, 0);
        }
        // Refresh also runs when only the next link changes, for instance while the buyer is
        // filling in a form. Without the ancestor test each such call would pull the focus out of
        // the field in use.
        if (row.focus && !FrameIsAncestor(page, FrameKeyGetFocus()))
            FrameKeySetFocus(page);
        // In state 0 without a next link, CheckoutNext is disabled while BtnPrev, whose
        // enableByNext is 0, stays usable. This also enables a returning page again after the
        // branch above disabled it.
        FrameEnable(page, row.enableByNext && !hasNext ? 0 : 1);
    }
    if (state == STORE_STATE_LINK_CREATE || state == STORE_STATE_LINK_LOGIN)
        StoreUi::Send<STORE_MSG_LINK_SHOWN>();
    // The base form comes first and the state's own form is laid over it. States with a null
    // entry, such as 7 to 10, use the base alone.
    FrameApplyForm(self, u"Store-Base");
    if (s_storeForms[state])
        FrameApplyForm(self, s_storeForms[state]);
    FrameContentInvalidate(self);
}

// Chooses the targets and lets OnTick do the movement, so a new choice in the middle of a fade
// simply redirects it. Item 14 in state 10 finds the row 14 to 15: model 3 gets the target weight
// 1, the others 0, and 113, 63, 106 become about 0.443, 0.247 and 0.416. The music changes only
// when an item's row is used; otherwise the last theme plays on.
void CStoreFrame::SetBackground() {
    const uint32_t state = m_state.GetCurrent();
    const CStoreItemBackground* item = StoreFindItemBackground(m_itemKind);
    CStoreBackground chosen = s_stateBackgrounds[state];
    if (state != STORE_STATE_START_PAGE && item) {
        chosen = item->background;
        SndGetScreens().SndSetMusicVars(STORE_MUSIC_MODE, int32_t(item->theme));
    }
    const uint8_t colour[3] = {chosen.red, chosen.green, chosen.blue};
    for (uint32_t i = 0; i < 3; ++i)
        m_backColor.target[i] = float(colour[i]) / 255.0f;
    for (uint32_t i = 0; i < STORE_BACKGROUND_MODELS; ++i)
        m_modelWeights[i].target = i == chosen.model ? 1.0f : 0.0f;
}

void CStoreFrame::OnTick(const FrameMsgTick* tick) {
    MathCriticalDampStep3(&m_backColor, tick->dt);
    for (SpringState& weight : m_modelWeights)
        MathCriticalDampStep(&weight, tick->dt);
}

// Makes sure the store files of the visible categories are there before drawing. The start page
// needs categories 0 and 1, a browse state only its own, so state 10 gives category 1. Other
// states show no items and return early. The region is read afresh each time and so follows a
// change of language.
void CStoreFrame::OnPreDraw(const FrameMsgRenderUpdate*) {
    const uint32_t state = m_state.GetCurrent();
    uint32_t first = 0, last = 0;
    if (state == STORE_STATE_START_PAGE)
        last = 1;
    else if (StoreIsBrowseState(state))
        first = last = state - STORE_STATE_STORE_START;
    else
        return;
    const uint32_t region = StoreRegion();
    for (uint32_t category = first; category <= last; ++category)
        if (const ConstStoreCategory* range = ConstStoreGetCategory(category))
            StoreFilesEnsureRows(*range, region);
}

// The early return spares a Refresh when the pages report the same readiness again. Callers that
// need the pages redrawn whatever the link was, such as PhoneCheckout, must call Refresh
// themselves.
void CStoreFrame::SetNextRefresh(uint32_t next) {
    if (m_state.GetNext() == next)
        return;
    m_state.SetNext(next);
    Refresh();
}

// Refreshes only if the state machine reports a change. After this returns, the new state's pages
// exist and can be sent messages.
void CStoreFrame::ReplaceRefresh(uint32_t state) {
    if (m_state.Replace(state))
        Refresh();
}

// Has to run after any change of the cart and on entering a browse state, since the next link and
// the nav bar's pulse are derived from the cart here and not kept up to date by the cart itself.
void CStoreFrame::UpdateCartButtons() {
    uint32_t state = m_state.GetCurrent();
    if (!m_shopCart.CanCheckOut()) {
        if (state == STORE_STATE_CHECKOUT) {
            // Only an empty cart leaves the checkout. A cart that merely holds a line of quantity
            // 0 can't be paid for either, but its page stays open and is refreshed.
            if (m_shopCart.GetCount() == 0)
                GoBack();
            SendToChild(STORE_CHILD_CHECKOUT, STORE_CHECKOUT_MSG_REFRESH, nullptr);
            // GoBack may have changed the state, so it is read again. Going from checkout back to
            // state 9 this way, the test below applies to 9 and the next link is cleared, whereas
            // the old value 0 would skip it.
            state = m_state.GetCurrent();
        }
        if (state >= STORE_STATE_START_PAGE && state <= STORE_STATE_STORE_LAST) {
            SetNextRefresh(NONE);
            SendToChild(STORE_CHILD_NAV_BAR, STORE_NAV_MSG_PULSE, FrameMsgWord(0));
        }
        return;
    }
    if (state == STORE_STATE_CHECKOUT) {
        SendToChild(STORE_CHILD_CHECKOUT, STORE_CHECKOUT_MSG_REFRESH, nullptr);
        return;
    }
    if (state < STORE_STATE_START_PAGE || state > STORE_STATE_STORE_LAST)
        return;
    SendToChild(STORE_CHILD_NAV_BAR, STORE_NAV_MSG_PULSE, FrameMsgWord(1));
    if (m_billingStatus == STORE_BILLING_READY) {
        SetNextRefresh(STORE_STATE_CHECKOUT);
    } else {
        // The flag and the link page are reset together, so the frame does not count a login as
        // ready that the page no longer holds.
        m_linkReady = 0;
        SendToChild(STORE_CHILD_LINK, STORE_LINK_MSG_RESET, nullptr);
        SetNextRefresh(STORE_STATE_LINK_CREATE);
    }
}

// The browse states need their next link worked out again, since the cart or the billing status
// may have changed since they were left.
void CStoreFrame::GoBack() {
    m_state.Back();
    Refresh();
    if (StoreIsBrowseState(m_state.GetCurrent()))
        UpdateCartButtons();
}

// Leaves the promotion by its previous link and a browse state by replacement. In the other
// states, such as checkout, a press on the logo does nothing.
void CStoreFrame::GoHome() {
    const uint32_t state = m_state.GetCurrent();
    if (state == STORE_STATE_PROMO)
        GoBack();
    else if (StoreIsBrowseState(state))
        ReplaceRefresh(STORE_STATE_START_PAGE);
}

// Input is cut off first, then the fade destroys the frame when it ends. OnDestroy therefore runs
// later than this call, and the owner hears of the closing while the frame still exists.
void CStoreFrame::Close() {
    const FrameId self = ThisFrame();
    FrameEnable(self, 0);
    FrameFade(self, 1.0f, 0.0f, STORE_FADE_SECONDS, FRAME_FADE_DESTROY_AT_END);
    FrameMsgNotify(self, UI_STORE_NOTIFY_CLOSED, 0, 0);
}

void CStoreFrame::CardCheckout() {
    m_phoneCheckout = 0;
    if (m_billingStatus == STORE_BILLING_READY) {
        SetNextRefresh(STORE_STATE_CHECKOUT);
        // Forward follows the next link, so the link must be set before it. The explicit Refresh
        // afterwards is needed because the one in SetNextRefresh ran for the old state, or not at
        // all if the link was unchanged.
        m_state.Forward();
        Refresh();
        // Sent only now because Refresh creates the checkout page on its first showing; earlier,
        // SendToChild would find no child and drop the message.
        SendToChild(STORE_CHILD_CHECKOUT, STORE_CHECKOUT_MSG_REFRESH, nullptr);
        return;
    }
    m_linkReady = 0;
    m_state.SetNext(STORE_STATE_LINK_CREATE);
    m_state.Forward();
    Refresh();
}

void CStoreFrame::PhoneCheckout(uint32_t index) {
    (void)index;   // the phone page reads the cart's phone item itself
    m_phoneCheckout = 1;
    uint32_t target = STORE_STATE_PHONE;
    // Without billing the buyer is sent to the account pages instead. With m_phoneCheckout at 1,
    // the catalogue reply that ends this detour replaces the last account page by state 6, not
    // state 0.
    if (m_billingStatus != STORE_BILLING_READY) {
        m_linkReady = 0;
        SendToChild(STORE_CHILD_LINK, STORE_LINK_MSG_RESET, nullptr);
        target = STORE_STATE_LINK_CREATE;
    }
    SetNextRefresh(target);
    m_state.Forward();
    Refresh();
}

void CStoreFrame::SelectCategory(uint32_t category) {
    // The promotion lies on top of another state. Stepping back first makes the replacement below
    // act on the state underneath instead of on the promotion.
    if (m_state.GetCurrent() == STORE_STATE_PROMO)
        m_state.Back();
    const uint32_t state = STORE_STATE_STORE_START + category;
    // Category 1 gives state 10. Category 2 would give 11, which is no browse state, so the
    // current page stays.
    if (StoreIsBrowseState(state))
        ReplaceRefresh(state);
    UpdateCartButtons();
    // Sent last, so that a listener asking for the category in return is answered from the new
    // state.
    StoreUi::Send<STORE_MSG_CATEGORY_SHOWN>(category);
}

// ---- Requests ----

void CStoreFrame::DestroyChild(uint32_t childCode) {
    // A missing child is no error, so callers may clear a box or wait without knowing whether it
    // was ever shown.
    if (const FrameId child = FrameGetChild(ThisFrame(), childCode))
        FrameDestroy(child);
}

// A page that has not been created yet misses the message without notice. For the fill messages
// this means the caller's zeroed record stays empty.
void CStoreFrame::SendToChild(uint32_t childCode, uint32_t msgId, void* payload) {
    if (const FrameId child = FrameGetChild(ThisFrame(), childCode))
        FrameMsgSend(child, msgId, payload, nullptr);
}

// Replaces any earlier wait under the same code. The reply handlers remove it by that code:
// OnPurchaseReply takes STORE_CHILD_WAIT, OnStoreReply takes STORE_CHILD_ACCOUNT_WAIT, so a new
// request must pick the code its reply clears.
void CStoreFrame::CreateWait(uint32_t childCode, uint32_t styles) {
    DestroyChild(childCode);
    const FrameId wait = FrameCreate(ThisFrame(), styles, childCode, UiCtlTextProc,
                                     const_cast<char16_t*>(TextEncode(TEXT_WAIT)), nullptr);
    FramePushClass(wait, UiCtlDlgProc, 0);
}

// A message box whose buttons (by the styles) notify the store frame with their
// DLG_MSG_NOTIFY_BTN_ number.
void CStoreFrame::CreateMsgBox(uint32_t childCode, uint32_t styles, uint32_t textId,
                               const UiCtlDlgMsgButton* buttons, size_t count) {
    DestroyChild(childCode);
    const FrameId box =
        FrameCreate(ThisFrame(), styles, childCode, UiCtlDlgMsgProc, nullptr, nullptr);
    UiCtlDlgMsgCreate(box, buttons, count, TextEncode(textId));
}

void CStoreFrame::SendStoreOpen() {
    // The frame stays disabled through the open reply as well, until OnCatalogReply has accepted a
    // catalogue or an error box is closed.
    FrameEnable(ThisFrame(), 0);
    DestroyChild(STORE_CHILD_NET_WAIT);
    FrameCreate(ThisFrame(), 0, STORE_CHILD_NET_WAIT, DlgNetCancelProc, nullptr, nullptr);
    GcGetScreens().GcStoreOpen(m_entryCode);
}

// The catalogue's retry.
void CStoreFrame::SendCatalog() {
    FrameEnable(ThisFrame(), 0);
    if (m_billingStatus == STORE_BILLING_READY)
        GcGetScreens().GcStoreGetCatalog();
    else
        GcGetScreens().GcStoreGetCatalogAlt();
}

void CStoreFrame::SendCardPurchase() {
    FrameEnable(ThisFrame(), 0);
    // Filled from the page on every call and never stored in the frame. A retry from the error box
    // thus sends what the checkout page holds at that moment.
    StoreCheckoutRecord record = {};
    SendToChild(STORE_CHILD_CHECKOUT, STORE_PAGE_MSG_FILL, &record);
    CreateWait(STORE_CHILD_WAIT, STYLE_WAIT);
    const uint32_t values[GC_STORE_VALUES] = {0, record.cardType, record.issueNumber,
                                              record.startMonth, record.startYear};
    const char16_t* const texts[GC_STORE_PURCHASE_TEXTS] = {
        record.name,       record.address,    record.city,   record.stateCode,   record.countryCode,
        record.cardNumber, record.postalCode, record.expiry, record.stateName,   record.countryName,
        record.extra1,     record.extra2,     record.extra3, record.securityCode};
    // Bounded by the record's line limit, so that a larger count from the page can't make the
    // request read past the two arrays.
    const uint32_t count = std::min(record.lineCount, STORE_CHECKOUT_LINES);
    GcGetScreens().GcStorePurchase(count, record.productIds, record.quantities, values, texts);
    // The request keeps its own copy: the card's figures leave no trace here.
    memset(record.cardNumber, 0, sizeof record.cardNumber);
    memset(record.securityCode, 0, sizeof record.securityCode);
}

void CStoreFrame::SendAccountCreate() {
    FrameEnable(ThisFrame(), 0);
    StoreAccountRecord record = {};
    // Both pages write into the same record, each adding its own part, so neither may clear what
    // the other filled in. CreateNew is normally hidden by now but still alive.
    SendToChild(STORE_CHILD_CREATE_NEW, STORE_PAGE_MSG_FILL, &record);
    SendToChild(STORE_CHILD_CREATE_LOGIN, STORE_PAGE_MSG_FILL, &record);
    CreateWait(STORE_CHILD_ACCOUNT_WAIT, STYLE_ACCOUNT_WAIT);
    const uint32_t values[GC_STORE_VALUES] = {record.birthYear, record.birthMonth, record.birthDay,
                                              record.option, record.flag};
    const char16_t* const texts[GC_STORE_BILLING_TEXTS] = {
        record.login,       record.password,   record.question,  record.answer,
        record.firstName,   record.lastName,   record.address1,  record.address2,
        record.city,        record.stateCode,  record.stateName, record.countryCode,
        record.countryName, record.postalCode, record.phone,     record.email};
    GcGetScreens().GcStoreSetBillingInfo(values, texts);
    memset(record.password, 0, sizeof record.password);
    m_billingStatus = STORE_BILLING_PENDING;
}

void CStoreFrame::SendAccountLink() {
    FrameEnable(ThisFrame(), 0);
    StoreLinkRecord record = {};
    SendToChild(STORE_CHILD_LINK, STORE_PAGE_MSG_FILL_LINK, &record);
    CreateWait(STORE_CHILD_ACCOUNT_WAIT, STYLE_WAIT);
    GcGetScreens().GcStoreLogin(record.login, record.password);
    memset(record.password, 0, sizeof record.password);
    // Set after sending and read by both following replies: OnStoreReply leaves it in place on
    // success, and OnCatalogReply then goes on to the checkout instead of the start page.
    m_billingStatus = STORE_BILLING_PENDING;
}

// ---- Replies ----

void CStoreFrame::ErrorBox(uint32_t childCode, uint32_t kind, const void* record) {
    // The box's notifications come back under the same child code, and OnChildNotify chooses the
    // retry by it. The code given here therefore decides which request is repeated.
    DestroyChild(childCode);
    UiErrorBoxCreateForResult(ThisFrame(), childCode, kind, record);
}

// Dresses a malformed reply as an ordinary error result, so that it takes the same box and the
// same retry as a refusal by the server.
void CStoreFrame::RefuseReply(uint32_t childCode, uint32_t kind) {
    const GcStoreValueResult refused = {STORE_ERROR_BAD_REPLY, 0};
    ErrorBox(childCode, kind, &refused);
}

void CStoreFrame::OnServerReply(const FrameMsgAppEvent* reply) {
    switch (reply->code) {
        case GC_CODE_STORE:
            OnStoreReply(reply);
            break;
        case GC_CODE_STORE_CATALOG:
            OnCatalogReply(reply);
            break;
        // Card and phone purchases answer with the same record, and both show their wait under
        // STORE_CHILD_WAIT, so one handler serves both.
        case GC_CODE_STORE_PURCHASE:
        case GC_CODE_PHONE_PURCHASE:
            OnPurchaseReply(reply);
            break;
        default:
            break;
    }
}

void CStoreFrame::OnStoreReply(const FrameMsgAppEvent* reply) {
    // One reply kind answers the store open, the account creation and the account link, and each
    // has shown one of these two waits. Removing both covers all three.
    DestroyChild(STORE_CHILD_NET_WAIT);
    DestroyChild(STORE_CHILD_ACCOUNT_WAIT);
    const uint32_t error = StoreReplyError(reply, sizeof(uint32_t));
    const GcStoreValueResult record = {error, 0};
    switch (error) {
        case GC_ERROR_NONE:
            // A pending account request keeps its mark until the catalogue arrives; overwriting it
            // here would send the buyer to the start page instead of on to the checkout.
            if (m_billingStatus != STORE_BILLING_PENDING)
                m_billingStatus = STORE_BILLING_READY;
            GcGetScreens().GcStoreGetCatalog();
            break;
        case STORE_OPEN_NO_BILLING:
            m_billingStatus = STORE_BILLING_NONE;
            GcGetScreens().GcStoreGetCatalogAlt();
            break;
        // Closing this box just enables the frame. The box of the default case instead closes the
        // store when one of the two link states is current, and offers the retry.
        case STORE_OPEN_REFUSED:
            ErrorBox(STORE_CHILD_ERROR_OPEN, reply->code, &record);
            break;
        default:
            ErrorBox(STORE_CHILD_ERROR_ACCOUNT, reply->code, &record);
            break;
    }
}

void CStoreFrame::OnCatalogReply(const FrameMsgAppEvent* reply) {
    const uint32_t error = StoreReplyError(reply, sizeof(GcCatalogResult));
    if (error != GC_ERROR_NONE) {
        const GcStoreValueResult record = {error, 0};
        ErrorBox(STORE_CHILD_ERROR_CATALOG, reply->code, &record);
        return;
    }
    const auto* catalog = static_cast<const GcCatalogResult*>(reply->data);
    // The cart checks the whole list against its tables. On refusal nothing below runs: the state,
    // the account and the billing status stay as they were.
    if (!m_shopCart.TakeProductList(*catalog)) {
        RefuseReply(STORE_CHILD_ERROR_CATALOG, reply->code);
        return;
    }
    TakeAccount();
    if (m_billingStatus == STORE_BILLING_PENDING) {
        const uint32_t target = m_phoneCheckout ? STORE_STATE_PHONE : STORE_STATE_CHECKOUT;
        ReplaceRefresh(target);
        // The account pages are finished, so Back from the checkout or phone page must lead to the
        // start page and not into them again.
        m_state.SetPrevOf(target, STORE_STATE_START_PAGE);
        m_billingStatus = STORE_BILLING_READY;
    } else {
        ReplaceRefresh(STORE_STATE_START_PAGE);
    }
    if (m_showPromo == 1) {
        // Cleared before the broadcast, which comes back to this frame through OnStoreMsg and sets
        // state 7 over the start page.
        m_showPromo = 0;
        StoreUi::Send<STORE_MSG_SHOW_PROMO>();
    }
    FrameEnable(ThisFrame(), 1);
    UpdateCartButtons();
}

void CStoreFrame::OnPurchaseReply(const FrameMsgAppEvent* reply) {
    DestroyChild(STORE_CHILD_WAIT);
    const uint32_t error = StoreReplyError(reply, sizeof(GcPurchaseResult));
    // May point to a short record or be null; it is read only after the error test below has
    // passed.
    const auto* purchase = static_cast<const GcPurchaseResult*>(reply->data);
    uint32_t done = 0;
    if (error != GC_ERROR_NONE) {
        const GcStoreValueResult record = {error, 0};
        ErrorBox(STORE_CHILD_ERROR_PURCHASE, GC_CODE_STORE_PURCHASE, &record);
    } else if (purchase->words[1] >= NET_SHOP_CURS) {
        // The reply reports success, but its words[1] lies outside the range below NET_SHOP_CURS.
        // It is turned away before the confirm page or the cart sees it.
        RefuseReply(STORE_CHILD_ERROR_PURCHASE, GC_CODE_STORE_PURCHASE);
    } else {
        // The order matters: the replacement creates the confirm page, which must exist before the
        // reply is sent to it.
        ReplaceRefresh(STORE_STATE_CONFIRM);
        SetNextRefresh(STORE_NEXT_PAGE_ACTION);
        SendToChild(STORE_CHILD_CONFIRM, STORE_CONFIRM_MSG_REPLY,
                    const_cast<GcPurchaseResult*>(purchase));
        m_shopCart.NotePurchase(*purchase);
        MissionCliGetScreens().MissionCliResetChapterAccess();
        FrameEnable(ThisFrame(), 1);
        done = 1;
    }
    // Goes out on failure too, with 0, so a listener waiting for the purchase to end is told in
    // each case. After a failure the frame itself stays disabled until the error box is answered.
    StoreUi::Send<STORE_MSG_PURCHASE_DONE>(done);
}

// ---- Notifications ----

void CStoreFrame::OnChildNotify(const FrameNotify* notify) {
    const uint32_t id = notify->notifyId;
    const uint32_t state = m_state.GetCurrent();
    const bool pressed = id == STORE_NOTIFY_PRESSED;
    switch (notify->childCode) {
        case STORE_CHILD_BTN_CANCEL:
        case STORE_CHILD_BTN_PREV:
            if (pressed) {
                GoBack();
                StorePlayClick();
            }
            break;
        case STORE_CHILD_BTN_NEXT:
            // The next link need not name a state: it may be NONE. Forward is taken only when the
            // link is a valid state.
            if (pressed && m_state.ValidateState(m_state.GetNext())) {
                m_state.Forward();
                Refresh();
                StorePlayClick();
            }
            break;
        case STORE_CHILD_BTN_SHOP_PREV:
            if (pressed) {
                ReplaceRefresh(STORE_STATE_START_PAGE);
                StorePlayClick();
            }
            break;
        case STORE_CHILD_CHECKOUT:
            // The page outlives its state, hidden and faded, so a late notification from it must
            // not touch the next link of another state.
            if (state != STORE_STATE_CHECKOUT)
                break;
            if (pressed) {
                // STORE_NEXT_PAGE_ACTION marks a next step that is a request and not a state.
                // Being different from NONE, it makes Refresh enable CheckoutNext, whose press
                // then sends the purchase.
                SetNextRefresh(notify->p1 ? STORE_NEXT_PAGE_ACTION : NONE);
            } else if (id == STORE_NOTIFY_SECOND) {
                // The page is faded out behind the box, and the box's only button closes the
                // store.
                if (const FrameId page = FrameGetChild(ThisFrame(), STORE_CHILD_CHECKOUT))
                    FrameFade(page, 1.0f, 0.0f, STORE_FADE_SECONDS, 0);
                const UiCtlDlgMsgButton close = {DLG_MSG_MSG_SET_BTN_5, TEXT_TIMEOUT_BUTTON};
                CreateMsgBox(STORE_CHILD_TIMEOUT, STYLE_TIMEOUT, TEXT_TIMEOUT, &close, 1);
            }
            break;
        case STORE_CHILD_CHECKOUT_NEXT:
            if (pressed && m_state.GetNext() != NONE) {
                SendCardPurchase();
                StorePlayClick();
            }
            break;
        case STORE_CHILD_CONFIRM:
            if (pressed) {
                Close();
            } else if (id == STORE_NOTIFY_SECOND) {
                // Starts a new round without asking the server again: the cart is emptied first,
                // so that the start page comes up without a link to the checkout.
                m_shopCart.Clear();
                m_state.SetState(STORE_STATE_START_PAGE);
                m_state.SetNext(NONE);
                Refresh();
                SendToChild(STORE_CHILD_BROWSE, STORE_BROWSE_MSG_RESET, nullptr);
            }
            break;
        case STORE_CHILD_CREATE_LOGIN:
            if (pressed && state == STORE_STATE_CREATE_LOGIN)
                SetNextRefresh(notify->p1 ? STORE_NEXT_PAGE_ACTION : NONE);
            break;
        case STORE_CHILD_CREATE_NEW:
            // Creating an account takes two pages: a complete CreateNew in state 3 opens the way
            // to CreateLogin in state 2, whose own button sends both.
            if (pressed && state == STORE_STATE_CREATE_NEW)
                SetNextRefresh(notify->p1 ? STORE_STATE_CREATE_LOGIN : NONE);
            break;
        case STORE_CHILD_NEW_NEXT:
            if (pressed && m_state.GetNext() != NONE) {
                SendAccountCreate();
                StorePlayClick();
            }
            break;
        case STORE_CHILD_LINK:
            if (pressed)
                m_linkReady = uint32_t(notify->p1);
            // One page serves states 4 and 5 and holds both choices. The second notification with
            // 0 picks a new account: state 4 with next 3, so BtnNext leads on. Anything else picks
            // the login: state 5, where LoginNext is enabled only if m_linkReady is set. Typing in
            // the login with p1 at 1 therefore moves state 4 to 5 and unlocks the button.
            if (id == STORE_NOTIFY_SECOND && notify->p1 == 0) {
                ReplaceRefresh(STORE_STATE_LINK_CREATE);
                SetNextRefresh(STORE_STATE_CREATE_NEW);
            } else if (pressed || id == STORE_NOTIFY_SECOND) {
                ReplaceRefresh(STORE_STATE_LINK_LOGIN);
                SetNextRefresh(m_linkReady ? STORE_NEXT_PAGE_ACTION : NONE);
            }
            break;
        case STORE_CHILD_LOGIN_NEXT:
            if (pressed && m_state.GetNext() != NONE) {
                SendAccountLink();
                StorePlayClick();
            }
            break;
        case STORE_CHILD_LOGO:
        case STORE_CHILD_PROMO:
            if (pressed)
                GoHome();
            break;
        case STORE_CHILD_PHONE:
            // The parameter carries the address of a result record; 0 means there is none and
            // nothing happens. The phone page is left first, so the error box appears over the
            // page before it.
            if (pressed && notify->p1) {
                GoBack();
                ErrorBox(STORE_CHILD_ERROR_PHONE, GC_CODE_STORE_QUOTE,
                         reinterpret_cast<const void*>(notify->p1));
            }
            break;
        case STORE_CHILD_NAV_BAR:
            if (id == STORE_NOTIFY_NAV_CHECKOUT) {
                CardCheckout();
            } else if (id == STORE_NOTIFY_NAV_CLOSE) {
                // An empty cart has nothing to lose and closes at once; otherwise the buyer is
                // asked first.
                if (m_shopCart.GetCount() == 0) {
                    Close();
                    break;
                }
                const UiCtlDlgMsgButton answers[] = {{DLG_MSG_MSG_SET_BTN_6, TEXT_LEAVE_YES},
                                                     {DLG_MSG_MSG_SET_BTN_4, TEXT_LEAVE_NO}};
                CreateMsgBox(STORE_CHILD_LEAVE, STYLE_LEAVE, TEXT_LEAVE, answers,
                             std::size(answers));
            }
            break;
        case STORE_CHILD_BROWSE:
            // The parameter is an address passed straight on to the nav bar. The frame stands
            // between the two pages, which are siblings.
            if (pressed && notify->p1)
                if (const FrameId nav = FrameGetChild(ThisFrame(), STORE_CHILD_NAV_BAR))
                    FrameMsgSend(nav, STORE_NAV_MSG_CART_RECT, reinterpret_cast<void*>(notify->p1),
                                 nullptr);
            break;
        case STORE_CHILD_LEAVE:
            if (id == DLG_MSG_NOTIFY_BTN_6) {
                // The cart must be emptied before the nav bar is told to press close: the close
                // notification then finds a count of 0 and ends the store, where a filled cart
                // would bring up the same question again.
                m_shopCart.Clear();
                SendToChild(STORE_CHILD_NAV_BAR, STORE_NAV_MSG_PRESS_CLOSE, nullptr);
            }
            break;
        case STORE_CHILD_NET_WAIT:
            if (id == DLG_NET_CANCEL_NOTIFY_CANCEL)
                Close();
            break;
        case STORE_CHILD_TIMEOUT:
            if (id == DLG_MSG_NOTIFY_BTN_5)
                Close();
            break;
        case STORE_CHILD_ERROR_ACCOUNT:
            if (id == UI_ERRORBOX_NOTIFY_CLOSED) {
                if (state == STORE_STATE_LINK_CREATE || state == STORE_STATE_LINK_LOGIN)
                    Close();
                else
                    FrameEnable(ThisFrame(), 1);
            } else if (id == UI_ERRORBOX_NOTIFY_AGAIN) {
                // The box is shared by three requests, and the state tells which one failed: 2 the
                // account creation, 4 the store open, 5 the account link.
                if (state == STORE_STATE_CREATE_LOGIN)
                    SendAccountCreate();
                else if (state == STORE_STATE_LINK_CREATE)
                    SendStoreOpen();
                else if (state == STORE_STATE_LINK_LOGIN)
                    SendAccountLink();
            }
            break;
        case STORE_CHILD_ERROR_CATALOG:
            // There is nothing to sell without a catalogue, so declining the retry closes the
            // store.
            if (id == UI_ERRORBOX_NOTIFY_CLOSED)
                Close();
            else if (id == UI_ERRORBOX_NOTIFY_AGAIN)
                SendCatalog();
            break;
        case STORE_CHILD_ERROR_PURCHASE:
            // The checkout page is still in place with its entries, so the buyer can correct them
            // once the frame is enabled.
            if (id == UI_ERRORBOX_NOTIFY_CLOSED)
                FrameEnable(ThisFrame(), 1);
            else if (id == UI_ERRORBOX_NOTIFY_AGAIN)
                SendCardPurchase();
            break;
        case STORE_CHILD_ERROR_OPEN:
            if (id == UI_ERRORBOX_NOTIFY_CLOSED)
                FrameEnable(ThisFrame(), 1);
            break;
        default:
            break;
    }
}

// ---- The store broadcasts ----

uint32_t CStoreFrame::OnStoreMsg(uint32_t msgId, void* payload, void* out) {
    // Returns 1 for a broadcast it has handled, which makes UiStoreProc stop there, and 0 to let
    // the general instance handling see it.
    switch (msgId) {
        case UI_MSG_LEAVE_GAME:
            Close();
            return 1;
        case STORE_MSG_CART_ADDED:
        case STORE_MSG_CART_REMOVED:
        case STORE_MSG_CART_COUNT:
            UpdateCartButtons();
            return 1;
        case STORE_MSG_GET_CART:
            *FrameBroadcastReadOut<STORE_MSG_GET_CART>(out) = &m_shopCart;
            return 1;
        case STORE_MSG_GET_CATEGORY: {
            // Valid only in a browse state, and the caller has to make sure of that. In state 8
            // the subtraction would wrap to 4294967295 instead of giving a category.
            const uint32_t state = m_state.GetCurrent();
            ASSERT_TEXT(state >= STORE_STATE_STORE_START,
                        "currentState >= STORE_STATE_STORE_START");
            ASSERT_TEXT(state <= STORE_STATE_STORE_LAST, "currentState <= STORE_STATE_STORE_LAST");
            *FrameBroadcastReadOut<STORE_MSG_GET_CATEGORY>(out) = state - STORE_STATE_STORE_START;
            return 1;
        }
        case STORE_MSG_SHOW_ITEM:
            m_itemKind = FrameBroadcastRead<STORE_MSG_SHOW_ITEM>(payload);
            // An item affects only background and music, so no Refresh of the pages is needed.
            SetBackground();
            return 1;
        case STORE_MSG_PHONE_CHECKOUT:
            PhoneCheckout(FrameBroadcastRead<STORE_MSG_PHONE_CHECKOUT>(payload));
            return 1;
        case STORE_MSG_PHONE_WAIT:
            FrameEnable(ThisFrame(), 0);
            // Uses the same child code as the card purchase, so the purchase reply removes it.
            CreateWait(STORE_CHILD_WAIT, STYLE_WAIT);
            return 1;
        case STORE_MSG_SELECT_CATEGORY:
            SelectCategory(FrameBroadcastRead<STORE_MSG_SELECT_CATEGORY>(payload));
            return 1;
        case STORE_MSG_SHOW_PROMO:
            m_state.SetState(STORE_STATE_PROMO);
            // Gives the promotion a way back whichever state it was opened from; GoHome and
            // SelectCategory both step back through this link.
            m_state.SetPrevOf(STORE_STATE_PROMO, STORE_STATE_START_PAGE);
            Refresh();
            return 1;
        default:
            return 0;
    }
}

}   // namespace

// Store broadcasts go to the frame object first and reach the general instance handling only if it
// declines them. The range test needs the STORE_MSG_ numbers from CART_ADDED to LINK_SHOWN to stay
// contiguous. Before the object exists the parameter is empty, and the test on it lets the message
// pass on. The class query adds its style and is then still passed on.
uint32_t UiStoreProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == FRAME_MSG_CLASS_QUERY) {
        *static_cast<FrameMsgClassQuery*>(payload)->styles |= FRAME_STYLE_FILL_PARENT;
    } else if ((hdr->msgId == UI_MSG_LEAVE_GAME ||
                (hdr->msgId >= STORE_MSG_CART_ADDED && hdr->msgId <= STORE_MSG_LINK_SHOWN)) &&
               hdr->param && *hdr->param) {
        if (static_cast<CStoreFrame*>(*hdr->param)->OnStoreMsg(hdr->msgId, payload, out))
            return 0;
    }
    return UiCtlInstanceClassProc<CStoreFrame>(hdr, payload, out);
}

// Derived from the account's territory and the text language at every call, so the result can
// change while the store is open; OnLanguageChanged gives the new one to the cart. A negative
// language counts as 0.
uint32_t StoreRegion() {
    const int32_t language = UiGetScreens().UiLanguageGetEffective(UI_LANGUAGE_USE_TEXT);
    return ConstStoreGetRegion(GcGetScreens().GcGetAccountTerritory(),
                               language < 0 ? 0 : uint32_t(language));
}

void StorePlayClick() {
    char16_t sound[3];
    BuildArchiveFilePath(STORE_CLICK_SOUND, sound);
    UiPlaySound(sound, nullptr);
}
