// The checkout page inside the store frame: its subtotal request and the reply's limits, the card
// and address forms' checks, the purchase record it fills, and the address lists' order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/rtl/Str.h"
#include "engine/controls/CtlBtn.h"
#include "engine/controls/CtlDropList.h"
#include "engine/controls/CtlEdit.h"
#include "qv/const/ConstChar.h"
#include "qv/ui/dialog/UiError.h"
#include "qv/ui/store/tests/StoreFrameFixture.h"

namespace {

// Two levels of child codes: the PAGE_ values name children of the checkout page, the CARD_ and
// ADDRESS_ values name children of one form. The sets overlap (0 is both CARD_NAME and
// ADDRESS_LINE1), so a child code means nothing without its form. SUBTOTAL_NOT_READY is no child
// code but an error value in the subtotal's reply.
enum : uint32_t {
    PAGE_CARD = 1,
    PAGE_ADDRESS = 2,
    PAGE_ERROR = 6,
    CARD_NAME = 0,
    CARD_NUMBER = 1,
    CARD_CODE = 2,
    CARD_ISSUE = 6,
    CARD_START_MONTH = 13,
    CARD_START_YEAR = 14,
    CARD_NO_START = 15,
    CARD_TYPE = 18,
    ADDRESS_LINE1 = 0,
    ADDRESS_LINE2 = 1,
    ADDRESS_CITY = 2,
    ADDRESS_STATE_NAME = 3,
    ADDRESS_COUNTRY_NAME = 4,
    ADDRESS_POSTAL = 5,
    ADDRESS_COUNTRY = 9,
    ADDRESS_STATE = 10,
    SUBTOTAL_NOT_READY = 34,
};

// Drives the real checkout page through its frame messages. The tests play three parts: the
// player, with Type and Choose; the clock, with Timer; and the server, with SubtotalReply. They
// read the result from the next button, the filled record and the fake client's call lines.
class StoreCheckoutTest : public StoreFrameTest {
protected:
    // At checkout with one line of row 19 (product 3), its subtotal asked for.
    void AtCheckout() {
        // The order matters: the open and catalogue replies must be in before the cart is filled
        // and the NavBar asked for the checkout. A failed ASSERT below leaves only this helper,
        // not the test that called it.
        OpenAtStartPage();
        Cart().Add(19);
        Notify(STORE_CHILD_NAV_BAR, STORE_NOTIFY_NAV_CHECKOUT);
        ASSERT_TRUE(Page());
        Timer(0);
    }
    FrameId Page() const { return Child(STORE_CHILD_CHECKOUT); }
    FrameId Form(uint32_t form, uint32_t child) const {
        return FrameGetChild(FrameGetChild(Page(), form), child);
    }
    void Timer(uint32_t code) {
        // Sent straight to the page, so no real time passes. Code 0 makes the page ask for its
        // subtotal if the cart needs one; code 1 is the idle timeout.
        FrameMsgTimer timer = {code, 1.0f};
        Send(Page(), FRAME_MSG_TIMER, &timer);
    }
    static GcCartResult Subtotal(std::vector<uint32_t> types, uint32_t currency = 1) {
        GcCartResult reply = {};
        reply.words[1] = currency;
        reply.figures[0] = reply.figures[4] = 9.99f;
        // The count is the full number of types, while the copy below stops at GC_CART_MAX. A test
        // can so claim too many options without writing past that bound.
        reply.count = uint32_t(types.size());
        for (uint32_t i = 0; i < reply.count && i < GC_CART_MAX; ++i) {
            reply.arrayB[i] = types[i];
            reply.arrayA[i] = 0xFFFFFFFFu;
        }
        return reply;
    }
    static void SubtotalReply(const GcCartResult& reply) {
        Reply(GC_CODE_STORE_CART, &reply, sizeof reply);
    }
    void Type(uint32_t form, uint32_t child, const char16_t* text) {
        // The text is set from code, so the change notification is sent by hand; the form checks
        // its fields again on it.
        CtlEditSetText(Form(form, child), text);
        FrameMsgNotify(Form(form, child), CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    }
    // Chooses the list's item whose data `pick` accepts, as the player would.
    template <typename Pick>
    void Choose(uint32_t form, uint32_t child, Pick pick) {
        // The pick function sees an item's data, not its position, and the first match wins.
        // Selecting takes the message that moves the selection and then the notification that
        // tells the form. No match is a non-fatal failure, so the test goes on with the old
        // selection.
        const FrameId list = Form(form, child);
        for (uint32_t i = 0; i < CtlDropListGetCount(list); ++i) {
            if (pick(CtlDropListGetItemData(list, i))) {
                FrameMsgSend(list, CTL_DROPLIST_MSG_SET_SELECTION, FrameMsgWord(i), nullptr);
                FrameMsgNotify(list, CTL_DROPLIST_NOTIFY_SELECT, i, 0);
                return;
            }
        }
        ADD_FAILURE() << "no such item";
    }
    void ChooseCountry(const char16_t* code) {
        Choose(PAGE_ADDRESS, ADDRESS_COUNTRY, [&](uint32_t data) {
            // Item data without a country code gives null and is passed over before the compare.
            const char16_t* c = ConstCountryGetCode(data);
            return c && StrCmp(c, code) == 0;
        });
    }
    void ChooseCardType(uint32_t type, const GcCartResult& reply) {
        // An item's data is its place in the reply's option list, not the card type itself: with
        // options {1, 4, 8, 3}, type 8 is found at data 2. The reply passed here must therefore be
        // the one the page was last sent.
        Choose(PAGE_CARD, CARD_TYPE, [&](uint32_t option) {
            return option < reply.count && reply.arrayB[option] == type;
        });
    }
    void FillCard(const char16_t* code = u"123") {
        // Leaves out the card type, since its list is empty until a subtotal arrives, and leaves
        // the start date and issue number untouched. The default code of three digits suits type 1
        // but not type 4.
        Type(PAGE_CARD, CARD_NAME, u"Ada Quill");
        Type(PAGE_CARD, CARD_NUMBER, u"4000123412341111");
        Type(PAGE_CARD, CARD_CODE, code);
    }
    void FillAddress() {
        Type(PAGE_ADDRESS, ADDRESS_LINE1, u"1 Harbour Row");
        Type(PAGE_ADDRESS, ADDRESS_CITY, u"Port Ellis");
        Type(PAGE_ADDRESS, ADDRESS_POSTAL, u"98101");
        // Canada needs no state, so this is the shortest address that passes. The second address
        // line stays empty, which the form allows.
        ChooseCountry(u"CA");
    }
    // Reads the store frame's next button rather than the page, so it also proves that the page's
    // notification reached the frame and was acted on.
    bool Ready() const { return Live(STORE_CHILD_CHECKOUT_NEXT); }
    StoreCheckoutRecord Record() {
        // Zeroed first, so whatever the page does not fill reads as 0 or empty. Filling has a side
        // effect: the page disables its cart list until the purchase is answered.
        StoreCheckoutRecord record = {};
        FrameMsgSend(Page(), STORE_PAGE_MSG_FILL, &record, nullptr);
        return record;
    }
    static std::string Narrow(const char16_t* text) { return TestNarrow(text); }
};

TEST_F(StoreCheckoutTest, ReadyOnlyWithBothFormsASubtotalAndNoLineOfQuantityZero) {
    AtCheckout();
    // One line of product 3, quantity 1, as row 19 of the store table gives it.
    EXPECT_EQ(gc.storeCalls.back(), "cart 3x1");
    FillCard();
    FillAddress();
    EXPECT_FALSE(Ready());   // no subtotal yet, and no card type
    const GcCartResult reply = Subtotal({1, 2, 4});
    SubtotalReply(reply);
    // Each of the three types gets an item and the first is selected by itself, which is why the
    // page is ready without a choice of card.
    EXPECT_EQ(CtlDropListGetCount(Form(PAGE_CARD, CARD_TYPE)), 3u);
    EXPECT_TRUE(Ready());

    // The shop not ready yet: asked again, and not ready meanwhile.
    GcCartResult notReady = {};
    notReady.error = SUBTOTAL_NOT_READY;
    SubtotalReply(notReady);
    // The earlier good subtotal no longer counts, yet this one error brings no error box.
    EXPECT_FALSE(Ready());
    EXPECT_FALSE(FrameGetChild(Page(), PAGE_ERROR));
    SubtotalReply(reply);
    EXPECT_TRUE(Ready());

    // A line of quantity 0 is not sent for the subtotal and keeps the page from being ready.
    Cart().SetQuantity(19, 0);
    EXPECT_FALSE(Ready());
    // Counted before the timer runs, so that a request made for the zero line would show as one
    // call more.
    const size_t calls = gc.storeCalls.size();
    Timer(0);
    EXPECT_EQ(gc.storeCalls.size(), calls);   // the zero summary needs no request
    SubtotalReply(reply);
    // Even a good subtotal does not help here: the quantities are checked apart from the reply.
    EXPECT_FALSE(Ready());
    Cart().SetQuantity(19, 1);
    Timer(0);
    EXPECT_EQ(gc.storeCalls.back(), "cart 3x1");
    SubtotalReply(reply);
    EXPECT_TRUE(Ready());

    // An emptied field takes the readiness away.
    Type(PAGE_ADDRESS, ADDRESS_CITY, u"");
    EXPECT_FALSE(Ready());
}

TEST_F(StoreCheckoutTest, ASubtotalOutsideTheLimitsIsRefusedLikeAnErrorAndItsRetryAsksAgain) {
    struct Case {
        const char* what;
        GcCartResult reply;
    };
    // Fourteen types, all valid in themselves, so only their number can be the reason for the
    // refusal.
    GcCartResult tooMany = Subtotal({1, 2, 4, 1, 2, 4, 1, 2, 4, 1, 2, 4, 1, 2});
    std::vector<Case> cases = {
        {"currency 4", Subtotal({1}, NET_SHOP_CURS)},
        {"14 options", tooMany},
        {"the invalid card type", Subtotal({1, NET_SHOP_CARD_INVALID})},
        {"a type past the last", Subtotal({NET_SHOP_CARDS})},
    };
    // Only the error is set. It must end in the same box as the replies above, which carry no
    // error but break a limit.
    GcCartResult failed = {};
    failed.error = GC_ERROR_CONNECTION_LOST;
    cases.push_back({"a lost connection", failed});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case opens a store of its own and destroys it at the end of the round, because
        // opening overwrites m_store and the old frame would be left behind.
        AtCheckout();
        FillCard();
        FillAddress();
        SubtotalReply(c.reply);
        EXPECT_TRUE(FrameGetChild(Page(), PAGE_ERROR));
        // The whole reply is dropped: type 1 is valid in the third case and still gets no item.
        EXPECT_EQ(CtlDropListGetCount(Form(PAGE_CARD, CARD_TYPE)), 0u);
        EXPECT_FALSE(Ready());
        // Cleared so that the compare proves exactly one request, made by the retry button itself
        // without waiting for the timer.
        gc.storeCalls.clear();
        FrameMsgNotify(FrameGetChild(Page(), PAGE_ERROR), UI_ERRORBOX_NOTIFY_AGAIN, 0, 0);
        EXPECT_EQ(gc.storeCalls, (std::vector<std::string>{"cart 3x1"}));
        FrameDestroy(m_store);
    }
}

TEST_F(StoreCheckoutTest, TheSecurityCodeAndTheStartDateFollowTheCardType) {
    AtCheckout();
    FillAddress();
    const GcCartResult reply = Subtotal({1, 4, 8, 3});
    SubtotalReply(reply);
    // Type 3 has no item; the first item is chosen.
    EXPECT_EQ(CtlDropListGetCount(Form(PAGE_CARD, CARD_TYPE)), 3u);
    // Here the card is filled in after the subtotal, in the first test before it; either order
    // makes the page ready.
    FillCard(u"123");
    EXPECT_TRUE(Ready());
    ChooseCardType(4, reply);
    EXPECT_FALSE(Ready());   // four digits for type 4
    Type(PAGE_CARD, CARD_CODE, u"1234");
    EXPECT_TRUE(Ready());

    // Type 8: the start date must lie before the expiry, unless the card has none.
    ChooseCardType(8, reply);
    EXPECT_TRUE(FrameIsShown(Form(PAGE_CARD, CARD_NO_START)));
    // The expiry still stands at January of this year, so any month of 2000 lies before it.
    Choose(PAGE_CARD, CARD_START_YEAR, [](uint32_t year) { return year == 2000; });
    EXPECT_TRUE(Ready());
    const FrameId startYear = Form(PAGE_CARD, CARD_START_YEAR);
    // Takes the last year on offer from the list itself instead of a fixed number, so the test
    // does not age.
    Choose(PAGE_CARD, CARD_START_YEAR, [&](uint32_t year) {
        return year == CtlDropListGetItemData(startYear, CtlDropListGetCount(startYear) - 1);
    });
    Choose(PAGE_CARD, CARD_START_MONTH, [](uint32_t month) { return month == 12; });
    EXPECT_FALSE(Ready());   // December of this year is not before January of this year
    Type(PAGE_CARD, CARD_ISSUE, u"7");
    // The record can be filled while the page is not ready, so the choices can be read back here.
    StoreCheckoutRecord record = Record();
    EXPECT_EQ(record.cardType, 8u);
    EXPECT_EQ(record.issueNumber, 7u);
    EXPECT_EQ(record.startMonth, 12u);
    // Setting the check from code is followed by its notification, on which the form disables the
    // date lists and stops comparing the dates.
    CtlMsgSendValue(Form(PAGE_CARD, CARD_NO_START), CTL_BTN_MSG_SET_CHECKED, 1);
    FrameMsgNotify(Form(PAGE_CARD, CARD_NO_START), CTL_BTN_NOTIFY_CHECKED, 0, 0);
    EXPECT_FALSE(FrameIsEnabled(Form(PAGE_CARD, CARD_START_MONTH)));
    EXPECT_TRUE(Ready());
    record = Record();
    // The lists still stand at December and the last year, but a card without a start date is sent
    // with 0 and 0.
    EXPECT_EQ(record.startMonth, 0u);
    EXPECT_EQ(record.startYear, 0u);
}

TEST_F(StoreCheckoutTest, TheRecordCarriesTheLinesTheCardAndTheAddress) {
    AtCheckout();
    Cart().Add(27);
    const GcCartResult reply = Subtotal({1});
    SubtotalReply(reply);
    FillCard();
    FillAddress();
    // A first line of 32 characters and a second: joined by one line feed within 64.
    Type(PAGE_ADDRESS, ADDRESS_LINE1, u"abcdefghijklmnopqrstuvwxyzABCDEF");
    // Both lines have 32 characters. 32, the line feed and 30 of the second line make 63, which
    // with the terminator fills the 64, so the final "0X" is cut off.
    Type(PAGE_ADDRESS, ADDRESS_LINE2, u"0123456789012345678901234567890X");
    StoreCheckoutRecord record = Record();
    EXPECT_EQ(record.lineCount, 2u);
    EXPECT_EQ(record.productIds[0], 3u);
    EXPECT_EQ(record.quantities[0], 1u);
    EXPECT_EQ(record.productIds[1], StoreProductIdFromIndex(27));
    EXPECT_EQ(record.cardType, 1u);
    EXPECT_EQ(Narrow(record.cardNumber), "4000123412341111");
    EXPECT_EQ(Narrow(record.securityCode), "123");
    EXPECT_EQ(Narrow(record.name), "Ada Quill");
    // Two digits of month, a slash and four of year make 7. Only the month is compared, since the
    // year follows the clock.
    EXPECT_EQ(Narrow(record.expiry).size(), 7u);
    EXPECT_EQ(Narrow(record.expiry).substr(0, 3), "01/");
    EXPECT_EQ(Narrow(record.address),
              "abcdefghijklmnopqrstuvwxyzABCDEF\n012345678901234567890123456789");
    EXPECT_EQ(Narrow(record.city), "Port Ellis");
    EXPECT_EQ(Narrow(record.countryCode), "CA");
    EXPECT_EQ(Narrow(record.stateCode), "Ot");   // outside the US
    EXPECT_EQ(Narrow(record.countryName), "");
    EXPECT_EQ(Narrow(record.postalCode), "98101");
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(Page(), 0)));   // the cart, while the purchase waits

    // The US asks for a state, whose "other" asks for its name.
    ChooseCountry(u"US");
    EXPECT_FALSE(FrameIsShown(Form(PAGE_ADDRESS, ADDRESS_COUNTRY_NAME)));
    EXPECT_TRUE(FrameIsShown(Form(PAGE_ADDRESS, ADDRESS_STATE)));
    Choose(PAGE_ADDRESS, ADDRESS_STATE,
           [](uint32_t data) { return StrCmp(ConstStateGetCode(data), u"Ot") == 0; });
    EXPECT_TRUE(FrameIsShown(Form(PAGE_ADDRESS, ADDRESS_STATE_NAME)));
    // Choosing "other" is not enough: the page waits until the state's name is typed.
    EXPECT_FALSE(Ready());
    Type(PAGE_ADDRESS, ADDRESS_STATE_NAME, u"Outer Isles");
    EXPECT_TRUE(Ready());
    record = Record();
    EXPECT_EQ(Narrow(record.stateCode), "Ot");
    EXPECT_EQ(Narrow(record.stateName), "Outer Isles");
    Choose(PAGE_ADDRESS, ADDRESS_STATE,
           [](uint32_t data) { return StrCmp(ConstStateGetCode(data), u"WA") == 0; });
    EXPECT_EQ(Narrow(Record().stateCode), "WA");

    // A purchase done clears the card; the cart list is back.
    StoreUi::Send<STORE_MSG_PURCHASE_DONE>(1u);
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(Page(), 0)));
    // The record is filled afresh after the purchase, so an empty number shows that the field
    // itself was cleared and not just an old record.
    EXPECT_EQ(Narrow(Record().cardNumber), "");
    EXPECT_FALSE(Ready());
}

TEST_F(StoreCheckoutTest, TenIdleMinutesEndInTheTimeoutBox) {
    AtCheckout();
    EXPECT_FALSE(Child(STORE_CHILD_TIMEOUT));
    // The idle timer's code is sent once by hand in place of the wait.
    Timer(1);
    EXPECT_TRUE(Child(STORE_CHILD_TIMEOUT));
}

TEST_F(StoreCheckoutTest, ThePurchaseSendsTheCartsLinesWithTheCard) {
    AtCheckout();
    SubtotalReply(Subtotal({2}));
    FillCard();
    FillAddress();
    ASSERT_TRUE(Ready());
    // The button belongs to the store frame and the forms to the page, so the press has to bring
    // the page's record to the client. In the line, 3x1 is the cart and 1111 the end of the number
    // FillCard types.
    Notify(STORE_CHILD_CHECKOUT_NEXT, STORE_NOTIFY_PRESSED);
    EXPECT_EQ(gc.storeCalls.back(), "purchase 3x1 0 2 0 0 0 card 1111");
}

TEST(StoreAddressOrder, TheListedCodesComeFirstInTheirOrderThenTheNames) {
    // The result is 1 when A belongs after B and 0 otherwise. "Choose" comes before "Canada" and
    // "United Kingdom" before "Andorra" against the alphabet, so those rows prove that the listed
    // codes win. The last row proves that case is ignored: by plain character values "netherlands"
    // would come after "Norway".
    struct Case {
        const char16_t *codeA, *nameA, *codeB, *nameB;
        uint32_t after;
    };
    const Case cases[] = {
        {u"__", u"Choose", u"CA", u"Canada", 0},
        {u"CA", u"Canada", u"__", u"Choose", 1},
        {u"US", u"United States", u"FR", u"France", 1},
        {u"DE", u"Germany", u"IT", u"Italy", 0},
        {u"GB", u"United Kingdom", u"AD", u"Andorra", 0},
        {u"AD", u"Andorra", u"US", u"United States", 1},
        {u"NO", u"norway", u"NL", u"Netherlands", 1},
        {u"NL", u"netherlands", u"NO", u"Norway", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StoreAddressAfter(c.codeA, c.nameA, c.codeB, c.nameB), c.after)
            << TestNarrow(c.codeA) << " " << TestNarrow(c.codeB);
}

}   // namespace
