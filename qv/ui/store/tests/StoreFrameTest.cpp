// The store frame under a test owner: the client, the sound system, the downloader and the UI
// services are fakes; the pages not built yet are the recording stand-ins.
#include "qv/ui/store/Store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/controls/CtlEdit.h"
#include "engine/controls/CtlText.h"
#include "engine/controls/CtlTextMl.h"
#include "engine/controls/CtlView.h"
#include "engine/dialog/DlgMsg.h"
#include "engine/sound/tests/support/SndFake.h"
#include "engine/text/tests/support/TextCodedRead.h"
#include "platform/stub/Stub.h"
#include "qv/download/tests/support/DownloadFake.h"
#include "qv/mission/tests/support/MissionCliFake.h"
#include "qv/net/cli/GcTrans.h"
#include "qv/net/cli/GcTransResult.h"
#include "qv/net/cli/tests/support/GcFake.h"
#include "qv/ui/controls/DlgWait.h"
#include "qv/ui/controls/tests/UiCtlTestFixture.h"
#include "qv/ui/dialog/UiError.h"
#include "qv/ui/store/StoreInt.h"
#include "qv/ui/store/StoreMsg.h"
#include "qv/ui/store/StorePrice.h"
#include "qv/ui/store/StoreShopCart.h"
#include "qv/ui/store/UiStore.h"
#include "qv/ui/store/tests/StoreFrameFixture.h"
#include "qv/ui/store/tests/StoreTestSupport.h"
#include "qv/ui/tests/support/UiFake.h"

namespace {

// The free helpers below cannot reach the fixture's protected NONE and use this one; inside the
// store frame tests the fixture's own is found first.
constexpr uint32_t NONE = 0xFFFFFFFFu;

// The pages of the start page state and of a browse state.
const std::vector<uint32_t> START_PAGES = {STORE_CHILD_NAV_BAR, STORE_CHILD_START_PAGE,
                                           STORE_CHILD_TOP_BAR};
// LivePages walks the codes upwards, so these lists must be in ascending order of code or the
// compares fail.
const std::vector<uint32_t> BROWSE_PAGES = {
    STORE_CHILD_BTN_SHOP_PREV, STORE_CHILD_CATEGORIES, STORE_CHILD_LOGO,   STORE_CHILD_NAV_BAR,
    STORE_CHILD_BROWSE,        STORE_CHILD_TOP_BAR,    STORE_CHILD_WARNING};

TEST_F(StoreFrameTest, StartsWithoutPagesAndTheCatalogueShowsTheStartPage) {
    Open();
    // The 5 is the fixture's ENTRY_CODE, handed on from the creation parameter.
    EXPECT_EQ(gc.storeCalls, (std::vector<std::string>{"open 5"}));
    EXPECT_TRUE(Child(STORE_CHILD_NET_WAIT));
    for (uint32_t code = 0; code < STORE_PAGES; ++code)
        EXPECT_FALSE(Child(code)) << code;
    OpenReply(0);
    EXPECT_FALSE(Child(STORE_CHILD_NET_WAIT));
    // The catalogue is asked for only once the open has been answered, so the two replies must
    // come in this order.
    EXPECT_EQ(gc.storeCalls.back(), "catalog");
    CatalogReply();
    EXPECT_EQ(LivePages(), START_PAGES);
    EXPECT_FALSE(Child(STORE_CHILD_LOGO));   // every state but the start page's
    EXPECT_TRUE(FrameIsEnabled(m_store));
    // Takes the recorded calls away as it reads them. The empty result at the end of the test
    // therefore proves that no tile was made after this point.
    EXPECT_EQ(CallsOf("StoreFeatureTile"),
              (std::vector<std::string>{"StoreFeatureTile(create 12)"}));
    // CatalogReply gives product 3 the price 4.95 in currency 1, and row 19 is that product.
    EXPECT_EQ(Cart().GetPrice(19).amounts[1], 4.95f);

    // A category and back: the start page is faded in again, not made again.
    FrameBroadcastSend<STORE_MSG_SELECT_CATEGORY>(1u);
    EXPECT_EQ(LivePages(), BROWSE_PAGES);
    EXPECT_FALSE(Live(STORE_CHILD_START_PAGE));
    // The page left behind still exists but is disabled, which is the difference between Child and
    // Live.
    EXPECT_TRUE(Child(STORE_CHILD_START_PAGE));
    // Starts at a value no category has, so a question nobody answers fails the test.
    uint32_t category = NONE;
    FrameBroadcastAsk<STORE_MSG_GET_CATEGORY>(&category);
    EXPECT_EQ(category, 1u);
    Notify(STORE_CHILD_BTN_SHOP_PREV, STORE_NOTIFY_PRESSED);
    EXPECT_EQ(LivePages(), START_PAGES);
    EXPECT_TRUE(CallsOf("StoreFeatureTile").empty());
}

TEST_F(StoreFrameTest, ThePromotionPageLeadsBackToTheStartPageAndACategoryReplacesTheStartPage) {
    // The second argument is the promotion, which makes the catalogue reply lead to the promotion
    // page first.
    Open(0, 1);
    OpenReply(0);
    CatalogReply();
    EXPECT_TRUE(Live(STORE_CHILD_PROMO));
    EXPECT_FALSE(Live(STORE_CHILD_START_PAGE));
    Notify(STORE_CHILD_PROMO, STORE_NOTIFY_PRESSED);   // GoHome: back to the start page
    EXPECT_EQ(LivePages(), START_PAGES);

    // The promotion can also be opened from the start page by a broadcast; going on from it to a
    // category is what the next steps need.
    FrameBroadcastSend<STORE_MSG_SHOW_PROMO>();
    EXPECT_TRUE(Live(STORE_CHILD_PROMO));
    FrameBroadcastSend<STORE_MSG_SELECT_CATEGORY>(0u);
    EXPECT_EQ(LivePages(), BROWSE_PAGES);
    // The category took the start page's place: the logo goes home, not to the promotion.
    Notify(STORE_CHILD_LOGO, STORE_NOTIFY_PRESSED);
    EXPECT_EQ(LivePages(), START_PAGES);
}

TEST_F(StoreFrameTest, TheCartPulsesTheNavBarAndALineOfQuantityZeroBlocksLikeAnEmptyCart) {
    OpenAtStartPage();
    // The recorder is pushed onto the NavBar's frame, so the page must exist by now. Reading the
    // lines empties them, and each compare sees only what came since the last.
    RecordNavBar();
    Cart().Add(19);
    EXPECT_EQ(NavLines(), (std::vector<std::string>{"73 1"}));
    Cart().SetQuantity(19, 0);
    EXPECT_EQ(NavLines(), (std::vector<std::string>{"73 0"}));
    // With the line at 0, the checkout from the NavBar still goes, but cannot be sent.
    Cart().SetQuantity(19, 1);
    Notify(STORE_CHILD_NAV_BAR, STORE_NOTIFY_NAV_CHECKOUT);
    EXPECT_TRUE(Live(STORE_CHILD_CHECKOUT));
    EXPECT_FALSE(Live(STORE_CHILD_CHECKOUT_NEXT));
    // The page reports its readiness in the notification's first parameter, 1 for ready and 0 for
    // not. Sending it by hand saves filling in the forms.
    Notify(STORE_CHILD_CHECKOUT, STORE_NOTIFY_PRESSED, 1);
    EXPECT_TRUE(Live(STORE_CHILD_CHECKOUT_NEXT));
    Notify(STORE_CHILD_CHECKOUT, STORE_NOTIFY_PRESSED, 0);
    EXPECT_FALSE(Live(STORE_CHILD_CHECKOUT_NEXT));

    // Emptying the cart on the checkout goes back and stops the pulse.
    NavLines();
    // The lines recorded up to here were just thrown away, so the one line expected below comes
    // from this removal.
    Cart().Remove(19);
    EXPECT_EQ(LivePages(), START_PAGES);
    EXPECT_EQ(NavLines(), (std::vector<std::string>{"73 0"}));
}

// Follows the whole way from a missing billing account to the checkout. Each page of the account
// steps enables its next button by a notification, and the last one sends the request whose reply
// opens the store a second time.
TEST_F(StoreFrameTest, AfterTheAccountIsCreatedTheCatalogueGoesToCheckoutWithTheStartPageBehind) {
    OpenAtStartPage(176);   // no billing account
    // Result 176 brings no error box: the store goes on with another catalogue request, so the
    // player can still browse and fill the cart.
    EXPECT_EQ(gc.storeCalls, (std::vector<std::string>{"open 5", "catalog alt"}));
    Cart().Add(19);
    Notify(STORE_CHILD_NAV_BAR, STORE_NOTIFY_NAV_CHECKOUT);
    // The same NavBar notification that leads others to the checkout leads here to the account
    // choice first.
    EXPECT_TRUE(Live(STORE_CHILD_LINK));
    EXPECT_TRUE(Live(STORE_CHILD_BTN_CANCEL));
    EXPECT_FALSE(Live(STORE_CHILD_BTN_NEXT));
    Notify(STORE_CHILD_LINK, STORE_NOTIFY_SECOND, 0);   // create a new one
    // The choice travels in the first parameter: 0 creates an account, 1 links one the player has.
    // Making it is what enables the next button.
    EXPECT_TRUE(Live(STORE_CHILD_BTN_NEXT));
    Notify(STORE_CHILD_BTN_NEXT, STORE_NOTIFY_PRESSED);
    EXPECT_TRUE(Live(STORE_CHILD_CREATE_NEW));
    // The next button is shared by these pages, so it is disabled again on entering a page until
    // that page reports itself filled.
    EXPECT_FALSE(Live(STORE_CHILD_BTN_NEXT));
    Notify(STORE_CHILD_CREATE_NEW, STORE_NOTIFY_PRESSED, 1);
    Notify(STORE_CHILD_BTN_NEXT, STORE_NOTIFY_PRESSED);
    EXPECT_TRUE(Live(STORE_CHILD_CREATE_LOGIN));
    // The login page has a next button of its own, disabled in the same way until its fields are
    // ready.
    EXPECT_FALSE(Live(STORE_CHILD_NEW_NEXT));
    Notify(STORE_CHILD_CREATE_LOGIN, STORE_NOTIFY_PRESSED, 1);
    EXPECT_TRUE(Live(STORE_CHILD_NEW_NEXT));
    Notify(STORE_CHILD_NEW_NEXT, STORE_NOTIFY_PRESSED);
    // Finding the word at position 0 is a test for how the line starts; the rest of it is left
    // unchecked.
    EXPECT_EQ(gc.storeCalls.back().rfind("billing", 0), 0u);
    EXPECT_TRUE(Child(STORE_CHILD_ACCOUNT_WAIT));
    // The account request is answered with the same kind of reply as an open. Success asks for the
    // ordinary catalogue this time, no longer the alternative one.
    OpenReply(0);
    EXPECT_EQ(gc.storeCalls.back(), "catalog");
    CatalogReply();
    EXPECT_TRUE(Live(STORE_CHILD_CHECKOUT));
    Notify(STORE_CHILD_BTN_PREV, STORE_NOTIFY_PRESSED);
    // Back from the checkout leads to the start page and not into the account pages, which are
    // finished.
    EXPECT_EQ(LivePages(), START_PAGES);
}

TEST_F(StoreFrameTest, LinkingAnAccountWaitsForItsLoginFields) {
    OpenAtStartPage(176);
    Cart().Add(19);
    Notify(STORE_CHILD_NAV_BAR, STORE_NOTIFY_NAV_CHECKOUT);
    // With 1 in the first parameter the link page asks for an existing login, and another next
    // button takes the place of the one used for a new account.
    Notify(STORE_CHILD_LINK, STORE_NOTIFY_SECOND, 1);
    EXPECT_TRUE(Child(STORE_CHILD_LOGIN_NEXT));
    EXPECT_FALSE(Live(STORE_CHILD_LOGIN_NEXT));
    // The page's report that its fields are filled, sent here without filling them.
    Notify(STORE_CHILD_LINK, STORE_NOTIFY_PRESSED, 1);
    EXPECT_TRUE(Live(STORE_CHILD_LOGIN_NEXT));
    Notify(STORE_CHILD_LOGIN_NEXT, STORE_NOTIFY_PRESSED);
    EXPECT_EQ(gc.storeCalls.back(), "login ");
}

// Plays one purchase twice, first refused and then accepted. After the refusal the checkout must
// stay as it was so that the retry can send it again; after the success the cart stays filled
// until the player leaves the confirmation.
TEST_F(StoreFrameTest, APurchaseConfirmsAndARefusedOneShowsItsBoxWhoseRetrySendsAgain) {
    OpenAtStartPage();
    Cart().Add(19);
    Notify(STORE_CHILD_NAV_BAR, STORE_NOTIFY_NAV_CHECKOUT);
    Notify(STORE_CHILD_CHECKOUT, STORE_NOTIFY_PRESSED, 1);
    Notify(STORE_CHILD_CHECKOUT_NEXT, STORE_NOTIFY_PRESSED);
    EXPECT_EQ(gc.storeCalls.back().rfind("purchase", 0), 0u);
    EXPECT_TRUE(Child(STORE_CHILD_WAIT));
    // The whole store is disabled while the purchase waits, so nothing in the cart or the forms
    // can change under the request.
    EXPECT_FALSE(FrameIsEnabled(m_store));

    PurchaseReply(12);
    // A refused purchase bought nothing, so the mission client must not ask for its access again.
    EXPECT_EQ(mission.chapterAccessResets, 0u);
    EXPECT_FALSE(Child(STORE_CHILD_WAIT));
    ASSERT_TRUE(Child(STORE_CHILD_ERROR_PURCHASE));
    EXPECT_TRUE(Live(STORE_CHILD_CHECKOUT));
    // Counted first, so that the retry is shown to send one request and no more.
    const size_t sentBefore = gc.storeCalls.size();
    Notify(STORE_CHILD_ERROR_PURCHASE, UI_ERRORBOX_NOTIFY_AGAIN);
    EXPECT_EQ(gc.storeCalls.size(), sentBefore + 1);

    StubTakeCalls();
    PurchaseReply(0);
    EXPECT_EQ(LivePages(), (std::vector<uint32_t>{STORE_CHILD_CONFIRM, STORE_CHILD_LOGO}));
    // The confirmation names the order the reply gave.
    TArray<char16_t> shown;
    FrameMsgSend(FrameGetChild(Child(STORE_CHILD_CONFIRM), 2), CTLTEXT_MSG_GET_CODED_TEXT, nullptr,
                 &shown);
    // 40001 is the order number PurchaseReply puts in words[2]; the text takes it as its argument
    // 1.
    EXPECT_EQ(TextCodedRead(shown.Ptr()), "34894[1=40001]");
    EXPECT_EQ(Cart().GetPurchased(), 1u);
    // What was bought may open chapters: the mission client asks for its access again.
    EXPECT_EQ(mission.chapterAccessResets, 1u);
    EXPECT_TRUE(FrameIsEnabled(m_store));

    // Shopping on: the cart is emptied and the start page is back.
    Notify(STORE_CHILD_CONFIRM, STORE_NOTIFY_SECOND);
    EXPECT_EQ(Cart().GetCount(), 0u);
    EXPECT_EQ(LivePages(), START_PAGES);
}

// A reply can say it succeeded and still carry figures the store cannot use. Such replies must end
// like errors, before any of their figures reach the cart.
TEST_F(StoreFrameTest, RepliesOutsideTheLimitsAreRefusedLikeErrorsAndLeaveTheCartAlone) {
    Open();
    OpenReply(0);
    struct Case {
        uint32_t currency, discount, itemCount;
    };
    // Each case breaks one limit and keeps the others: currency 4 and discount 4 are the first
    // values past the end, and the last case has one item too many. CatalogReply wraps the
    // currency when it writes the price, so the helper itself stays inside its array.
    for (const Case& c : {Case{4, 0, 1}, Case{0, 4, 1}, Case{0, 0, NET_SHOP_ITEMS + 1}}) {
        SCOPED_TRACE(testing::Message() << c.currency << " " << c.discount << " " << c.itemCount);
        CatalogReply(c.currency, c.discount, c.itemCount);
        ASSERT_TRUE(Child(STORE_CHILD_ERROR_CATALOG));
        EXPECT_TRUE(LivePages().empty());
        // The retry sends a single catalogue request, and the next round's reply answers it.
        const size_t sentBefore = gc.storeCalls.size();
        Notify(STORE_CHILD_ERROR_CATALOG, UI_ERRORBOX_NOTIFY_AGAIN);
        EXPECT_EQ(gc.storeCalls.size(), sentBefore + 1);
        EXPECT_EQ(gc.storeCalls.back(), "catalog");
    }
    CatalogReply(2);
    // After three refusals a good reply still opens the store, so a refusal leaves nothing behind
    // that blocks it.
    EXPECT_EQ(LivePages(), START_PAGES);
    EXPECT_EQ(Cart().GetCurrency(), 2u);

    // A purchase reply in an unknown currency is refused like a failed purchase.
    Cart().Add(19);
    Notify(STORE_CHILD_NAV_BAR, STORE_NOTIFY_NAV_CHECKOUT);
    Notify(STORE_CHILD_CHECKOUT, STORE_NOTIFY_PRESSED, 1);
    Notify(STORE_CHILD_CHECKOUT_NEXT, STORE_NOTIFY_PRESSED);
    // Emptied so that the search below finds only what this reply broadcast.
    sent.lines.clear();
    PurchaseReply(0, NET_SHOP_CURS);
    EXPECT_TRUE(Child(STORE_CHILD_ERROR_PURCHASE));
    EXPECT_TRUE(Live(STORE_CHILD_CHECKOUT));
    EXPECT_EQ(Cart().GetPurchased(), 0u);
    // The broadcast goes out for the refused purchase too. Its parameter is not compared, only
    // that it was sent.
    EXPECT_NE(std::find(sent.lines.begin(), sent.lines.end(),
                        "other " + std::to_string(STORE_MSG_PURCHASE_DONE)),
              sent.lines.end());
    // A short record is no better.
    const uint32_t shortRecord = 0;
    // The record is four zero bytes, so it holds no error; only its length gives a reason to
    // refuse it.
    Reply(GC_CODE_STORE_CATALOG, &shortRecord, sizeof shortRecord);
    EXPECT_TRUE(Child(STORE_CHILD_ERROR_CATALOG));
}

TEST_F(StoreFrameTest, ALostConnectionEndsEachWaitInItsErrorBox) {
    Open();
    OpenReply(GC_ERROR_CONNECTION_LOST);
    // The waiting dialog has to go before the error box is of use, both here and for the purchase
    // further down.
    EXPECT_FALSE(Child(STORE_CHILD_NET_WAIT));
    ASSERT_TRUE(Child(STORE_CHILD_ERROR_ACCOUNT));
    Notify(STORE_CHILD_ERROR_ACCOUNT, UI_ERRORBOX_NOTIFY_AGAIN);   // retry: the open again
    // The retry repeats the step that failed: the open with the same entry code, not the
    // catalogue.
    EXPECT_EQ(gc.storeCalls.back(), "open 5");
    OpenReply(0);
    CatalogReply();
    Cart().Add(19);
    Notify(STORE_CHILD_NAV_BAR, STORE_NOTIFY_NAV_CHECKOUT);
    Notify(STORE_CHILD_CHECKOUT, STORE_NOTIFY_PRESSED, 1);
    Notify(STORE_CHILD_CHECKOUT_NEXT, STORE_NOTIFY_PRESSED);
    PurchaseReply(GC_ERROR_CONNECTION_LOST);
    EXPECT_FALSE(Child(STORE_CHILD_WAIT));
    EXPECT_TRUE(Child(STORE_CHILD_ERROR_PURCHASE));
}

TEST_F(StoreFrameTest, ACancelledOpenClosesTheStoreAndDestroyLeavesWithTheMusic) {
    Open();
    Notify(STORE_CHILD_NET_WAIT, DLG_NET_CANCEL_NOTIFY_CANCEL);
    EXPECT_EQ(parentNotes, (std::vector<uint32_t>{UI_STORE_NOTIFY_CLOSED}));
    // Cancelling does not destroy the store. It disables itself and notifies its owner, and the
    // frame lives until the owner destroys it.
    EXPECT_FALSE(FrameIsEnabled(m_store));
    snd.calls.clear();
    FrameDestroy(m_store);
    // The client is told on destruction, not on the cancel.
    EXPECT_EQ(gc.storeCalls.back(), "close");
    EXPECT_EQ(snd.calls,
              (std::vector<std::string>{"music 4 " + std::to_string(int32_t(0xf1145736))}));
}

TEST_F(StoreFrameTest, AnItemChoosesTheMusicOutsideTheStartPage) {
    OpenAtStartPage();
    snd.calls.clear();
    // On the start page an item must not change the music; the same message does so once a
    // category is open.
    FrameBroadcastSend<STORE_MSG_SHOW_ITEM>(3u);   // the start page keeps the state's
    EXPECT_TRUE(snd.calls.empty());
    FrameBroadcastSend<STORE_MSG_SELECT_CATEGORY>(0u);
    EXPECT_EQ(snd.calls,
              (std::vector<std::string>{"music 4 " + std::to_string(int32_t(0xa916deda))}));
    snd.calls.clear();
    FrameBroadcastSend<STORE_MSG_SHOW_ITEM>(20u);   // in no item row: the state decides
    FrameBroadcastSend<STORE_MSG_SHOW_ITEM>(100u);
    EXPECT_TRUE(snd.calls.empty());
    FrameBroadcastSend<STORE_MSG_SHOW_ITEM>(14u);
    // The fake writes the track as a signed number, hence the cast on the expected constant, which
    // keeps the two strings alike for values with the top bit set as well.
    EXPECT_EQ(snd.calls,
              (std::vector<std::string>{"music 4 " + std::to_string(int32_t(0x6838b489))}));
}

// Leaving with a cart and the checkout's idle timeout ask through message boxes, whose buttons
// answer the store frame.
TEST_F(StoreFrameTest, TheLeaveAndTimeoutBoxesOfferTheirButtons) {
    OpenAtStartPage();
    Cart().Add(19);
    // With something in the cart the leave button brings a question instead of closing the store
    // at once.
    Notify(STORE_CHILD_NAV_BAR, STORE_NOTIFY_NAV_CLOSE);
    ASSERT_TRUE(Child(STORE_CHILD_LEAVE));
    EXPECT_TRUE(FrameGetChild(Child(STORE_CHILD_LEAVE), DLG_MSG_CHILD_BTN_6));
    EXPECT_TRUE(FrameGetChild(Child(STORE_CHILD_LEAVE), DLG_MSG_CHILD_BTN_4));
    // The recorder goes on just before the press, so it holds only what the answer sends to the
    // NavBar.
    RecordNavBar();
    Notify(STORE_CHILD_LEAVE, DLG_MSG_NOTIFY_BTN_6);
    EXPECT_EQ(Cart().GetCount(), 0u);
    // The NavBar presses its leave button again: with the cart empty now, the store closes.
    const std::vector<std::string> navLines = NavLines();
    // This must stop the test: reading the last element of an empty vector is undefined.
    ASSERT_FALSE(navLines.empty());
    EXPECT_EQ(navLines.back(), "72 0");
    EXPECT_EQ(parentNotes, (std::vector<uint32_t>{UI_STORE_NOTIFY_CLOSED}));
    parentNotes.clear();
    // The first store has to be gone before the next opens, because m_store holds just one.
    FrameDestroy(m_store);

    OpenAtStartPage();
    Cart().Add(19);
    Notify(STORE_CHILD_NAV_BAR, STORE_NOTIFY_NAV_CHECKOUT);
    // The checkout page's idle notification, sent by hand.
    Notify(STORE_CHILD_CHECKOUT, STORE_NOTIFY_SECOND);
    ASSERT_TRUE(Child(STORE_CHILD_TIMEOUT));
    EXPECT_TRUE(FrameGetChild(Child(STORE_CHILD_TIMEOUT), DLG_MSG_CHILD_BTN_5));
    // The box alone does not close the store; that waits for its button. No leave question
    // follows, although the cart still holds a line.
    EXPECT_TRUE(parentNotes.empty());
    Notify(STORE_CHILD_TIMEOUT, DLG_MSG_NOTIFY_BTN_5);
    EXPECT_EQ(parentNotes, (std::vector<uint32_t>{UI_STORE_NOTIFY_CLOSED}));
}

// ---- The NavBar and its cart panel ----

// The panel's rows, by their s_store index.
std::vector<uint32_t> PanelRows(FrameId panel) {
    // The rows are not children of the panel. Its child 0 is a scrolling view, and the view has to
    // be asked for the page that holds the rows, which are then walked from first to last.
    FrameId list = 0;
    FrameMsgSend(FrameGetChild(panel, 0), CTL_VIEW_MSG_GET_PAGE, nullptr, &list);
    std::vector<uint32_t> rows;
    for (FrameId row = FrameGetRelative(list, FRAME_REL_CHILD_FIRST, 0); row;
         row = FrameGetRelative(list, FRAME_REL_CHILD_NEXT, row)) {
        // A child that reports STORE_INDEX_NONE stands for no product and is left out, so the
        // result holds product rows only, in the order of the list.
        uint32_t index = NONE;
        FrameMsgSend(row, STORE_CART_ROW_MSG_INDEX, nullptr, &index);
        if (index != STORE_INDEX_NONE)
            rows.push_back(index);
    }
    return rows;
}

// Finds the row of one product in the same way as PanelRows but passes over rows that are already
// being destroyed. The result is 0 if the product has no row, so check it before sending messages
// to it.
FrameId PanelRow(FrameId panel, uint32_t index) {
    FrameId list = 0;
    FrameMsgSend(FrameGetChild(panel, 0), CTL_VIEW_MSG_GET_PAGE, nullptr, &list);
    for (FrameId row = FrameGetRelative(list, FRAME_REL_CHILD_FIRST, 0); row;
         row = FrameGetRelative(list, FRAME_REL_CHILD_NEXT, row)) {
        uint32_t shown = NONE;
        FrameMsgSend(row, STORE_CART_ROW_MSG_INDEX, nullptr, &shown);
        if (shown == index && !FrameIsDestroying(row))
            return row;
    }
    return 0;
}

float PanelHeight(FrameId nav) {
    // The panel is the NavBar's child 3. Only its size is asked for; the null arguments skip the
    // other results.
    Vector2 size = {0, 0};
    FrameGetPosSize(FrameGetChild(nav, 3), nullptr, &size, nullptr, nullptr);
    return size.y;
}

// The child codes used here and below: in the NavBar 1 is the checkout button, 2 the leave button
// and 3 the cart panel; in the panel 0 is the list's view and 1 its own checkout button; in a row
// 0 removes it, 1 is the quantity field and 2 the product's name.
TEST_F(StoreFrameTest, TheFirstProductOpensTheCartPanelAndTheLastClosesIt) {
    OpenAtStartPage();
    const FrameId nav = Child(STORE_CHILD_NAV_BAR);
    const FrameId panel = FrameGetChild(nav, 3);
    // Plays the panel's animation to its end: 60 updates of 1/30 second are two seconds, and a
    // layout then brings the frame's size up to date.
    auto slide = [] {
        for (int i = 0; i < 60; ++i) {
            FrameMsgRenderUpdate update = {1.0f / 30};
            Broadcast(FRAME_MSG_RENDER_UPDATE, &update);
        }
        FrameLayoutUpdate();
    };
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(nav, 1)));
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(panel, 1)));
    Cart().Add(19);
    // The row is there as soon as the product is added, before the panel has slid open.
    EXPECT_EQ(PanelRows(panel), (std::vector<uint32_t>{19}));
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(nav, 1)));
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(panel, 1)));
    slide();
    EXPECT_NEAR(PanelHeight(nav), 370.0f, 1.0f);

    // A quantity of 0 blocks checkout until it changes; non-digits read as 0.
    const FrameId row = PanelRow(panel, 19);
    // Everything after this sends messages to the row, so a missing row has to end the test.
    ASSERT_TRUE(row);
    for (const auto& [typed, quantity, ready] :
         {std::tuple{u"0", 0u, false}, std::tuple{u"12", 12u, true}, std::tuple{u"x", 0u, false},
          std::tuple{u"2", 2u, true}}) {
        // The quantity switches between zero and above zero from one entry to the next, so each
        // round has to move the checkout button's state: 0 turns it off, 12 on, "x" off, 2 on.
        CtlEditSetText(FrameGetChild(row, 1), typed);
        FrameMsgNotify(FrameGetChild(row, 1), STORE_NOTIFY_PRESSED, 0, 0);
        EXPECT_EQ(Cart().GetQuantity(19), quantity);
        EXPECT_EQ(FrameIsEnabled(FrameGetChild(panel, 1)), ready);
    }

    // The row's remove button empties the cart: the panel closes, checkout is off again.
    FrameMsgNotify(FrameGetChild(row, 0), STORE_NOTIFY_PRESSED, 0, 0);
    EXPECT_EQ(Cart().GetCount(), 0u);
    EXPECT_TRUE(PanelRows(panel).empty());
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(nav, 1)));
    slide();
    // The panel ends at height 0 but is not destroyed, so the id taken at the start still answers.
    EXPECT_NEAR(PanelHeight(nav), 0.0f, 1.0f);
}

TEST_F(StoreFrameTest, TheNavBarsButtonsCheckOutAndLeave) {
    OpenAtStartPage();
    const FrameId nav = Child(STORE_CHILD_NAV_BAR);
    // Leaving with an empty cart closes the store at once.
    FrameMsgSend(FrameGetChild(nav, 2), STORE_BUTTON_MSG_PRESS, nullptr, nullptr);
    EXPECT_EQ(parentNotes, (std::vector<uint32_t>{UI_STORE_NOTIFY_CLOSED}));
    FrameDestroy(m_store);
    parentNotes.clear();

    OpenAtStartPage();
    Cart().Add(19);
    // A real press of the button this time, not the notification sent in its name: it shows that
    // the NavBar turns the press into the checkout.
    FrameMsgSend(FrameGetChild(Child(STORE_CHILD_NAV_BAR), 1), STORE_BUTTON_MSG_PRESS, nullptr,
                 nullptr);
    EXPECT_TRUE(Live(STORE_CHILD_CHECKOUT));
    // The checkout page's compact list has no buttons.
    const FrameId compact =
        FrameCreate(m_parent, STORE_BUTTON_TAB, 9, StoreCartPanelProc, nullptr, nullptr);
    // The compact panel is made outside the store frame and still lists row 19, so a panel takes
    // its rows from the shared cart and not from its parent.
    EXPECT_EQ(PanelRows(compact), (std::vector<uint32_t>{19}));
    // Children 1 and 2 are where a full panel has its buttons.
    EXPECT_FALSE(FrameGetChild(compact, 1));
    EXPECT_FALSE(FrameGetChild(compact, 2));
}

TEST_F(StoreFrameTest, AReplacedProductKeepsItsRowWithTheNewName) {
    OpenAtStartPage();
    Cart().Add(19);
    const FrameId panel = FrameGetChild(Child(STORE_CHILD_NAV_BAR), 3);
    // The old row index comes first, then the new one.
    const StoreMsgCartReplaced replaced = {19, 27};
    FrameBroadcastSend<STORE_MSG_CART_REPLACED>(replaced);
    // Still one row: the product changed in place, with no second row added for it.
    EXPECT_EQ(PanelRows(panel), (std::vector<uint32_t>{27}));
    TArray<char16_t> name;
    FrameMsgSend(FrameGetChild(PanelRow(panel, 27), 2), CTLTEXT_MSG_GET_CODED_TEXT, nullptr, &name);
    // The expected text id is read from the store table, so the test holds when the table's texts
    // change.
    EXPECT_EQ(TextCodedRead(name.Ptr()), std::to_string(ConstStoreGetData(27)->nameTextId));
}

// ---- Prices: the texts of each currency, the summary panel and the confirmation page ----

StorePrice Price(uint32_t currency, float amount, float former = 0) {
    // Only the price of the given currency is set. The index is wrapped so that a currency out of
    // range cannot write past the array. A former price of 0 means there is no old price to show.
    StorePrice price = {};
    price.currency = currency;
    price.amounts[currency % NET_SHOP_CURS] = amount;
    price.former = former;
    return price;
}

TEST(StorePriceText, EachCurrencyShowsItsOwnNumberAndTheFirstShowsTwo) {
    struct Case {
        StorePrice price;
        std::string want;
    };
    // Currency 0 has no single number of its own: it shows the amounts of currencies 2 and 3
    // together, here 4.5 and 3.25.
    StorePrice both = {{1.0f, 2.0f, 4.5f, 3.25f}, 0, 0};
    StorePrice outside = both;
    outside.currency = 7;   // a server's figure: shown as the pair, never read past the row
    // The expected strings are a text id with its arguments in brackets. Currency 2 writes a
    // decimal comma, 1 and 3 a point. With a former price, text 78936 wraps both: the old one as
    // argument 10 and the current one as 11, so 4.99 down from 9.99 gives 9.99 first.
    for (const Case& c : {
             Case{Price(2, 4.5f), "34889[7='4,50']"},
             Case{Price(3, 4.5f), "34891[7='4.50']"},
             Case{Price(1, 4.5f), "33142[7='4.50']"},
             Case{Price(1, 4.99f, 9.99f), "78936[10=33142[7='9.99'],11=33142[7='4.99']]"},
             Case{Price(2, 6.74f, 8.99f), "78936[10=34889[7='8,99'],11=34889[7='6,74']]"},
             Case{both, "34889[7='4,50'] + 2 + 34891[7='3.25']"},
             Case{outside, "34889[7='4,50'] + 2 + 34891[7='3.25']"},
         }) {
        SCOPED_TRACE(c.want);
        EXPECT_EQ(TextCodedRead(StorePriceText(c.price)), c.want);
    }
}

// Tests the price frames by themselves, straight under the test's parent, without a store, a cart
// or a client.
class StorePriceFrameTest : public UiCtlTest {
protected:
    static std::string Coded(FrameId text) {
        TArray<char16_t> coded;
        CtlTextMlGetCodedText(text, &coded);
        return TextCodedRead(coded.Ptr());
    }
    static GcPurchaseResult Summary(uint32_t currency, std::vector<float> amounts) {
        // The same record serves the summary panel and the confirmation. Amounts left out stay 0,
        // and there must not be more of them than the record has figures.
        GcPurchaseResult summary = {};
        summary.words[1] = currency;
        summary.words[2] = 40017;
        for (size_t i = 0; i < amounts.size(); ++i)
            summary.figures[i] = amounts[i];
        return summary;
    }
    // Which of the panel's rows show, top to bottom, by their label's child code.
    static std::vector<uint32_t> ShownLabels(FrameId panel) {
        std::vector<uint32_t> shown;
        // The order on screen is not the order of the codes. Each label's code is its amount's
        // code plus 5: the first figure is amount 2 with label 7, the last is amount 4 with label
        // 9.
        for (uint32_t label : {7u, 6u, 5u, 8u, 9u})
            if (FrameIsShown(FrameGetChild(panel, label)))
                shown.push_back(label);
        return shown;
    }

    CSndFake snd;
    CUiFake ui;
};

TEST_F(StorePriceFrameTest, PriceTextTakesItsRecordAtCreationAndByMessage) {
    const StorePrice first = Price(3, 4.5f);
    // The creation parameter is a plain pointer, hence the cast.
    const FrameId text =
        FrameCreate(m_parent, 0, 1, StorePriceTextProc, const_cast<StorePrice*>(&first), nullptr);
    EXPECT_EQ(Coded(text), "34891[7='4.50']");
    StorePrice next = Price(2, 1.25f);
    FrameMsgSend(text, STORE_PRICE_MSG_SET, &next, nullptr);
    // The second price replaces the first, its currency included: the point gives way to a comma.
    EXPECT_EQ(Coded(text), "34889[7='1,25']");
}

TEST_F(StorePriceFrameTest, PanelShowsTheMiddleRowsOnlyWhenAboveZero) {
    const FrameId panel = FrameCreate(m_parent, 0, 1, StorePricePanelProc, nullptr, nullptr);
    GcPurchaseResult summary = Summary(3, {10.0f, 0, 0, 0, 12.5f});
    FrameMsgSend(panel, STORE_PANEL_MSG_SET, &summary, nullptr);
    // Figures 1 to 3 are 0, so just the first and last rows show.
    EXPECT_EQ(ShownLabels(panel), (std::vector<uint32_t>{7, 9}));
    EXPECT_EQ(Coded(FrameGetChild(panel, 2)), "34891[7='10.00']");
    EXPECT_EQ(Coded(FrameGetChild(panel, 4)), "34891[7='12.50']");

    // Figure 2 is below zero, so its row (label 5, amount 0) stays hidden, while 0.5 is enough to
    // show the row of figure 3. The panel must bring back rows it hid for the summary before.
    summary = Summary(1, {10.0f, 1.5f, -2.0f, 0.5f, 10.0f});
    FrameMsgSend(panel, STORE_PANEL_MSG_SET, &summary, nullptr);
    EXPECT_EQ(ShownLabels(panel), (std::vector<uint32_t>{7, 6, 8, 9}));
    EXPECT_EQ(Coded(FrameGetChild(panel, 1)), "33142[7='1.50']");
    EXPECT_FALSE(FrameIsShown(FrameGetChild(panel, 0)));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(panel, 3)));
}

TEST_F(StorePriceFrameTest, ConfirmationNamesTheOrderAndItsButtonsContinueOrClose) {
    std::vector<uint32_t> notes;
    // Stands in for the store frame and keeps only the confirmation's two notifications.
    On(PROC_A, FRAME_MSG_CHILD_NOTIFY, [&](const FrameMsgHdr*, void* payload, void*) {
        const auto* notify = static_cast<const FrameNotify*>(payload);
        if (notify->childCode == STORE_CHILD_CONFIRM &&
            (notify->notifyId == STORE_NOTIFY_PRESSED || notify->notifyId == STORE_NOTIFY_SECOND))
            notes.push_back(notify->notifyId);
        return 0u;
    });
    const FrameId confirm =
        FrameCreate(m_parent, 0, STORE_CHILD_CONFIRM, StoreConfirmProc, nullptr, nullptr);
    GcPurchaseResult reply = Summary(1, {9.99f, 0, 0, 0, 9.99f});
    // The page exists before it has anything to show; the reply fills in both the order and the
    // price panel.
    FrameMsgSend(confirm, STORE_CONFIRM_MSG_REPLY, &reply, nullptr);
    TArray<char16_t> coded;
    FrameMsgSend(FrameGetChild(confirm, 2), CTLTEXT_MSG_GET_CODED_TEXT, nullptr, &coded);
    EXPECT_EQ(TextCodedRead(coded.Ptr()), "34894[1=40017]");
    const FrameId panel = FrameGetChild(confirm, 3);
    EXPECT_EQ(ShownLabels(panel), (std::vector<uint32_t>{7, 9}));
    EXPECT_EQ(Coded(FrameGetChild(panel, 4)), "33142[7='9.99']");

    FrameMsgNotify(FrameGetChild(confirm, 0), STORE_NOTIFY_PRESSED, 0, 0);
    FrameMsgNotify(FrameGetChild(confirm, 1), STORE_NOTIFY_PRESSED, 0, 0);
    // Both buttons report the same press, and the page turns them into different notifications:
    // button 0 continues shopping, which the store frame takes as the second one, and button 1
    // closes.
    EXPECT_EQ(notes, (std::vector<uint32_t>{STORE_NOTIFY_SECOND, STORE_NOTIFY_PRESSED}));
}

// ---- The store's edit fields ----

TEST_F(StorePriceFrameTest, EditFieldsDropTheMarkupCharacters) {
    // The filter is pushed on top of an ordinary edit field, so it sees each character before the
    // field does and can swallow it.
    const FrameId edit = FrameCreate(m_parent, 0, 2, CtlEditProc, nullptr, nullptr);
    FramePushClass(edit, StoreInputFilterProc, 0);
    // Typed one at a time as character messages, because that is where the filter acts; setting
    // the whole text at once would not test it.
    for (char16_t ch : std::u16string(u"a<b>c")) {
        FrameMsgChar typed = {ch, 0, 0, 0};
        Send(edit, FRAME_MSG_CHAR, &typed);
    }
    char16_t text[16] = {};
    CtlEditGetText(edit, text, 16);
    EXPECT_EQ(std::u16string(text), u"abc");
}

// ---- The store button, the category tabs and the banners ----

class StoreControlsTest : public UiCtlTest {
protected:
    void SetUp() override {
        UiCtlTest::SetUp();
        // Collects the child codes of the controls that report a press. A control pressed twice is
        // listed twice, so the tests can count presses.
        On(PROC_A, FRAME_MSG_CHILD_NOTIFY, [this](const FrameMsgHdr*, void* payload, void*) {
            const auto* notify = static_cast<const FrameNotify*>(payload);
            if (notify->notifyId == STORE_NOTIFY_PRESSED)
                pressed.push_back(notify->childCode);
            return 0u;
        });
    }
    static uint32_t TextColor(FrameId button) {
        // The button's text is a frame of its own, child 0, and is asked for its colour.
        uint32_t color = 0;
        FrameMsgSend(FrameGetChild(button, 0), CTLTEXT_MSG_GET_COLOR, nullptr, &color);
        return color;
    }
    static void MouseDown(FrameId frame, uint32_t button) {
        // Button 0 is the left one; the tests send 1 for a button the controls must ignore.
        FrameMouseMsg mouse = {};
        mouse.button = button;
        Send(frame, FRAME_MSG_MOUSE_DOWN, &mouse);
    }

    CSndFake snd;
    CUiFake ui;
    CStoreBroadcasts sent;
    std::vector<uint32_t> pressed;
};

TEST_F(StoreControlsTest, StoreButtonNotifiesItsPressAndColoursItsTextByItsState) {
    // The creation parameter is the coded text itself, cast because the parameter is not const.
    const FrameId button = FrameCreate(m_parent, 0x4300, 3, StoreButtonProc,
                                       const_cast<char16_t*>(TextEncode(32947)), nullptr);
    FrameLayoutUpdate();
    // Light grey at rest, white under the mouse and darker grey while disabled. The mouse has to
    // leave before the button is disabled, so that each colour is checked from the resting state.
    EXPECT_EQ(TextColor(button), 0xffdcdcdcu);
    Send(button, FRAME_MSG_MOUSE_OVER, FrameMsgWord(1));
    EXPECT_EQ(TextColor(button), 0xffffffffu);
    Send(button, FRAME_MSG_MOUSE_OVER, FrameMsgWord(0));
    EXPECT_EQ(TextColor(button), 0xffdcdcdcu);
    FrameEnable(button, 0);
    EXPECT_EQ(TextColor(button), 0xff808080u);
    // Enabled again, since the presses below need a live button.
    FrameEnable(button, 1);

    MouseDown(button, 1);
    EXPECT_TRUE(pressed.empty());
    MouseDown(button, 0);
    FrameMsgSend(button, STORE_BUTTON_MSG_PRESS, nullptr, nullptr);
    // The left press and the press message each give one notification, both with the button's
    // child code 3.
    EXPECT_EQ(pressed, (std::vector<uint32_t>{3, 3}));
    // Blinking starts and stops at once; the button draws either way.
    FrameMsgSend(button, STORE_BUTTON_MSG_PULSE, FrameMsgWord(1), nullptr);
    // Nothing is compared here: the drawing just has to get through with the pulse on and again
    // with it off.
    Draw();
    FrameMsgSend(button, STORE_BUTTON_MSG_PULSE, FrameMsgWord(0), nullptr);
    Draw();
}

TEST_F(StoreControlsTest, TabsAskForTheirCategoryTabZeroForTheSecond) {
    const FrameId tabs =
        FrameCreate(m_parent, 0, STORE_CHILD_CATEGORIES, StoreCategories, nullptr, nullptr);
    const Vector2 at = {0, 0}, size = {600, 64};
    // The tabs are placed from the right edge, so the frame needs a width before the layout runs.
    FrameSetRect(tabs, &at, &size);
    FrameLayoutUpdate();
    FrameMsgSend(FrameGetChild(tabs, 0), STORE_BUTTON_MSG_PRESS, nullptr, nullptr);
    FrameMsgSend(FrameGetChild(tabs, 1), STORE_BUTTON_MSG_PRESS, nullptr, nullptr);
    // The first two tabs are crossed: tab 0 selects category 1 and tab 1 selects category 0.
    EXPECT_EQ(sent.lines, (std::vector<std::string>{"select 1", "select 0"}));
    // Right-aligned, tab 0 rightmost.
    Vector2 first, second;
    FrameGetPosSize(FrameGetChild(tabs, 0), &first, nullptr, nullptr, nullptr);
    FrameGetPosSize(FrameGetChild(tabs, 1), &second, nullptr, nullptr, nullptr);
    EXPECT_GT(first.x, second.x);
}

TEST_F(StoreControlsTest, BannerSelectsItsCategoryOnALeftPressOrALink) {
    // The category number itself is passed in place of a pointer.
    const FrameId banner = FrameCreate(m_parent, 0, 5, StoreCategoryBanner,
                                       reinterpret_cast<void*>(uintptr_t(1)), nullptr);
    FrameLayoutUpdate();
    MouseDown(banner, 1);
    EXPECT_TRUE(sent.lines.empty());
    MouseDown(banner, 0);
    FrameMsgNotify(FrameGetChild(banner, 0), CTLTEXTML_NOTIFY_ANCHOR_CLICK, 0, 0);
    // The two ways of choosing the banner, a left press and a click on its link, send the same
    // selection, and the other mouse button sends none.
    EXPECT_EQ(sent.lines, (std::vector<std::string>{"select 1", "select 1"}));
    TArray<char16_t> title;
    CtlTextMlGetCodedText(FrameGetChild(banner, 1), &title);
    EXPECT_EQ(TextCodedRead(title.Ptr()), "73495");
}

}   // namespace
