// The store's pages and controls drawn whole: the start page with its welcome text and panel and
// the categories' banners; the browse state with its logo, top bar, category tabs and navigation
// bar, the cart panel open with its rows; the checkout with its forms filled in; the confirmation
// with its summary.
#include "engine/controls/CtlDropList.h"
#include "engine/controls/CtlEdit.h"
#include "qv/const/ConstChar.h"
#include "qv/ui/store/tests/e2e/StoreSoftTest.h"

namespace {

using StoreGoldenTest = StoreSoftTest;

TEST_F(StoreGoldenTest, StartPageMatchesItsGoldenImage) {
    OpenAtStartPage();
    EXPECT_TRUE(Matches("store-start.png", 30));
}

TEST_F(StoreGoldenTest, BrowseWithTheCartPanelOpenMatchesItsGoldenImage) {
    OpenAtStartPage();
    FrameBroadcastSend<STORE_MSG_SELECT_CATEGORY>(1u);
    Cart().Add(19);
    Cart().Add(27);
    Cart().SetQuantity(27, 2);
    // Long enough for the fades and the panel's slide to end.
    EXPECT_TRUE(Matches("store-browse-cart.png", 90));
}

TEST_F(StoreGoldenTest, ConfirmationMatchesItsGoldenImage) {
    OpenAtStartPage();
    Cart().Add(19);
    FrameMsgNotify(FrameGetChild(m_store, STORE_CHILD_NAV_BAR), STORE_NOTIFY_NAV_CHECKOUT, 0, 0);
    FrameMsgNotify(FrameGetChild(m_store, STORE_CHILD_CHECKOUT), STORE_NOTIFY_PRESSED, 1, 0);
    FrameMsgNotify(FrameGetChild(m_store, STORE_CHILD_CHECKOUT_NEXT), STORE_NOTIFY_PRESSED, 0, 0);
    GcPurchaseResult result = {};
    result.words[1] = 1;
    result.words[2] = 40001;   // the order
    result.figures[0] = 9.99f;
    result.figures[4] = 9.99f;
    Reply(GC_CODE_STORE_PURCHASE, &result, sizeof result);
    EXPECT_TRUE(Matches("store-confirm.png", 60));
}

TEST_F(StoreGoldenTest, CheckoutFilledMatchesItsGoldenImage) {
    OpenAtStartPage();
    Cart().Add(19);
    Cart().Add(27);
    FrameMsgNotify(FrameGetChild(m_store, STORE_CHILD_NAV_BAR), STORE_NOTIFY_NAV_CHECKOUT, 0, 0);
    GcCartResult subtotal = {};
    subtotal.words[1] = 1;
    subtotal.figures[0] = subtotal.figures[4] = 19.98f;
    subtotal.count = 3;
    const uint32_t types[] = {1, 2, 4};
    for (uint32_t i = 0; i < 3; ++i) {
        subtotal.arrayB[i] = types[i];
        subtotal.arrayA[i] = 0xFFFFFFFFu;
    }
    Reply(GC_CODE_STORE_CART, &subtotal, sizeof subtotal);
    const FrameId page = FrameGetChild(m_store, STORE_CHILD_CHECKOUT);
    auto type = [&](uint32_t form, uint32_t child, const char16_t* text) {
        const FrameId field = FrameGetChild(FrameGetChild(page, form), child);
        CtlEditSetText(field, text);
        FrameMsgNotify(field, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    };
    type(1, 0, u"Ada Quill");
    type(1, 1, u"4000123412341111");
    type(1, 2, u"123");
    type(2, 0, u"1 Harbour Row");
    type(2, 2, u"Port Ellis");
    type(2, 5, u"98101");
    const FrameId countries = FrameGetChild(FrameGetChild(page, 2), 9);
    for (uint32_t i = 0; i < CtlDropListGetCount(countries); ++i) {
        const char16_t* code = ConstCountryGetCode(CtlDropListGetItemData(countries, i));
        if (code && code[0] == u'C' && code[1] == u'A') {
            FrameMsgSend(countries, CTL_DROPLIST_MSG_SET_SELECTION, FrameMsgWord(i), nullptr);
            FrameMsgNotify(countries, CTL_DROPLIST_NOTIFY_SELECT, i, 0);
        }
    }
    EXPECT_TRUE(Matches("store-checkout.png", 60));
}

TEST_F(StoreGoldenTest, SmallControlsMatchTheirGoldenImage) {
    // Two badges, a picture with the glow of the mouse over it and an item flying towards the
    // top right, caught on its way.
    const FrameId sale = FrameCreate(m_parent, 0, 10, StoreBadgeProc, nullptr, nullptr);
    const FrameId fresh = FrameCreate(m_parent, 0, 11, StoreBadgeProc,
                                      reinterpret_cast<void*>(uintptr_t(1)), nullptr);
    const Vector2 badge = {128, 128}, salePos = {40, 560}, freshPos = {200, 560};
    FrameSetRect(sale, &salePos, &badge);
    FrameSetRect(fresh, &freshPos, &badge);
    const FrameId picture = Make(m_parent, PROC_B, 12);
    FramePushClass(picture, StoreFocusGlowProc, 0);
    const Vector2 picturePos = {400, 560}, pictureSize = {96, 96};
    FrameSetRect(picture, &picturePos, &pictureSize);
    Send(picture, FRAME_MSG_MOUSE_OVER, FrameMsgWord(1));
    StoreFlyingItem flight = {296979, {100, 100}, {128, 128}, {900, 700}, {32, 32}};
    FrameCreate(m_parent, 0, 13, StoreFlyingItemProc, &flight, nullptr);
    EXPECT_TRUE(Matches("store-controls.png", 12));
}

}   // namespace
