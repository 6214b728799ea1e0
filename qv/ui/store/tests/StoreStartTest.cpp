// The start page under a test frame that holds the cart, the store's small shared controls and
// the English texts of its products.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "engine/controls/CtlText.h"
#include "engine/controls/CtlView.h"
#include "engine/sound/tests/support/SndFake.h"
#include "engine/text/tests/support/TextCodedRead.h"
#include "platform/stub/Stub.h"
#include "qv/const/Const.h"
#include "qv/net/cli/tests/support/GcFake.h"
#include "qv/ui/controls/tests/UiCtlTestFixture.h"
#include "qv/ui/store/Store.h"
#include "qv/ui/store/StoreMsg.h"
#include "qv/ui/store/StoreShopCart.h"
#include "qv/ui/store/tests/StoreTestSupport.h"
#include "qv/ui/tests/support/UiFake.h"
#include "tools/strings/StringGen.h"

namespace {

// The fixture stands in for the page's surroundings and watches what the page does. CreateStart
// puts the offer flags and account into the shared cart and then builds the page, which can fetch
// that cart from the parent by message. The tests read the result from three places: the stub's
// call log for the tiles created, the recorded broadcasts for what a click sends, and the child
// frames for what is shown. Cart, broadcasts and call log outlive a single page, so tests that
// loop over cases drain or clear them and destroy each page before the next.
class StoreStartTest : public UiCtlTest {
protected:
    void SetUp() override {
        UiCtlTest::SetUp();
        ui.language = -1;
        sent.deliver = true;
        // The parent holds the cart, as the store frame does.
        FrameMsgRegister(m_parent, STORE_MSG_GET_CART);
        // The page gets a pointer to the fixture's own cart, not a copy, so state set through
        // CreateStart is what it reads.
        On(PROC_A, STORE_MSG_GET_CART, [this](const FrameMsgHdr*, void*, void* out) {
            *static_cast<CStoreShopCart**>(out) = &cart;
            return 0u;
        });
        // Taking the calls also empties the log, so calls made during setup don't count towards a
        // test's expected tiles.
        StubTakeCalls();
    }
    void TearDown() override {
        // The registration is undone before the base fixture tears down, the reverse of the order
        // in SetUp.
        FrameMsgUnregister(m_parent, STORE_MSG_GET_CART);
        UiCtlTest::TearDown();
    }
    // The cart is filled before the frame exists, so the page finds the offer and account ready
    // when it is created. Each call uses the same child id under the same parent, so callers
    // destroy one page before creating the next.
    FrameId CreateStart(uint32_t offerFlags, uint32_t maskBLow) {
        cart.SetOfferFlags(offerFlags);
        StoreAccount account;
        account.maskBLow = maskBLow;
        cart.SetAccount(account);
        const FrameId start =
            FrameCreate(m_parent, 0, STORE_CHILD_START_PAGE, StoreStartProc, nullptr, nullptr);
        const Vector2 at = {0, 0}, size = {768, 468};
        FrameSetRect(start, &at, &size);
        FrameLayoutUpdate();
        return start;
    }
    // The start lists' frames, by their list number.
    static FrameId List(FrameId start, uint32_t list) {
        // The lists sit on the page held by the view, child 2, and not directly under the start
        // frame. If the view reports no page, the result is 0, which the caller's assertion
        // catches.
        FrameId page = 0;
        FrameMsgSend(FrameGetChild(start, 2), CTL_VIEW_MSG_GET_PAGE, nullptr, &page);
        return page ? FrameGetChild(page, list) : 0;
    }

    CGcFake gc;
    CSndFake snd;
    CUiFake ui;
    CStoreBroadcasts sent;
    CStoreShopCart cart;
};

TEST_F(StoreStartTest, TheOfferChoosesTheFeatureTileAndItsClickJumpsToTheOfferedItem) {
    struct Case {
        uint32_t offerFlags, maskBLow;
        const char* tile;
        std::vector<std::string> click;
    };
    // An empty click list means the press must broadcast nothing. 0x20000 appears in two different
    // fields: in the third case it is an account mask bit that silences the click, in the last an
    // offer flag that selects tile 19 and item 92.
    for (const Case& c : {
             Case{0, 0, "StoreFeatureTile(create 12)", {}},
             Case{256, 0, "StoreFeatureTile(create 10)", {"select 3", "show 17"}},
             // With the showcase owned, the offer of 256 leads nowhere.
             Case{256, 0x20000, "StoreFeatureTile(create 10)", {}},
             // The tile and the item follow their own orders.
             Case{32 | 8, 0, "StoreFeatureTile(create 4)", {"select 4", "show 73"}},
             Case{0x4000, 0, "StoreFeatureTile(create 16)", {}},
             Case{0x20000, 0, "StoreFeatureTile(create 19)", {"select 0", "show 92"}},
         }) {
        SCOPED_TRACE(c.tile);
        const FrameId start = CreateStart(c.offerFlags, c.maskBLow);
        std::vector<std::string> tiles;
        for (const std::string& call : StubTakeCalls())
            if (call.rfind("StoreFeatureTile", 0) == 0)
                tiles.push_back(call);
        EXPECT_EQ(tiles, (std::vector<std::string>{c.tile}));
        // Anything broadcast while the page was being created is dropped, so the comparison covers
        // the click alone.
        sent.lines.clear();
        FrameMsgNotify(FrameGetChild(start, 0), STORE_NOTIFY_PRESSED, 0, 0);
        EXPECT_EQ(sent.lines, c.click);
        FrameDestroy(start);
    }
}

TEST_F(StoreStartTest, BothListsShowTheirBannerAndNoProductWhateverTheOffer) {
    for (uint32_t offerFlags : {0u, 0x800u, 0x1000u, 0x2000u, 0x4000u, 0x10000u}) {
        SCOPED_TRACE(offerFlags);
        const FrameId start = CreateStart(offerFlags, 0);
        for (uint32_t list = 0; list < 2; ++list) {
            const FrameId panel = List(start, list);
            ASSERT_TRUE(panel);
            const FrameId banner = FrameGetChild(panel, 0);
            ASSERT_TRUE(banner);
            EXPECT_TRUE(FrameIsShown(banner));
            const FrameId row = FrameGetChild(panel, 1);
            ASSERT_TRUE(row);
            // The row frame itself must exist, but without a first child.
            EXPECT_FALSE(FrameGetRelative(row, FRAME_REL_CHILD_FIRST, 0));
        }
        // This catches a product tile created anywhere on the page, not just in the two rows, and
        // empties the log for the next offer.
        for (const std::string& call : StubTakeCalls())
            EXPECT_NE(call.rfind("StoreProductTile", 0), 0u) << call;
        // The welcome panel's own text stays hidden.
        EXPECT_FALSE(FrameIsShown(FrameGetChild(FrameGetChild(start, 1), 0)));
        FrameDestroy(start);
    }
}

class StoreSmallControlsTest : public UiCtlTest {
protected:
    // Reading the coded form lets tests compare text numbers instead of wording, which would
    // depend on the language.
    static std::string Coded(FrameId text) {
        TArray<char16_t> coded;
        FrameMsgSend(text, CTLTEXT_MSG_GET_CODED_TEXT, nullptr, &coded);
        return TextCodedRead(coded.Ptr());
    }
    // Render updates of 1/60 s until the item stops moving; the number it took.
    static uint32_t FlyToTheEnd(FrameId item, Vector2* last) {
        uint32_t steps = 0;
        // The start value lies off the expected path, so the first reading isn't mistaken for a
        // stop. Two equal readings in a row end the loop: positions P, Q, Q return 2. An item that
        // never settles returns 1000, which the caller rejects.
        Vector2 pos = {-1, -1};
        for (; steps < 1000; ++steps) {
            FrameMsgRenderUpdate update = {1.0f / 60};
            Send(item, FRAME_MSG_RENDER_UPDATE, &update);
            FrameLayoutUpdate();
            Vector2 now = {0, 0};
            FrameGetPosSize(item, &now, nullptr, nullptr, nullptr);
            if (now.x == pos.x && now.y == pos.y)
                break;
            pos = now;
        }
        *last = pos;
        return steps;
    }
};

TEST_F(StoreSmallControlsTest, TheBadgeSaysNewOrSaleAndTheDialogArtInsetsItsFrame) {
    const FrameId sale = FrameCreate(m_parent, 0, 1, StoreBadgeProc, nullptr, nullptr);
    // The creation parameter picks the label: null gives text 88096, the value 1 gives 80522.
    const FrameId fresh =
        FrameCreate(m_parent, 0, 2, StoreBadgeProc, reinterpret_cast<void*>(uintptr_t(1)), nullptr);
    EXPECT_EQ(Coded(FrameGetChild(sale, 0)), "88096");
    EXPECT_EQ(Coded(FrameGetChild(fresh, 0)), "80522");
    const Vector2 badge = FrameGetIdealSizeUnbounded(sale);
    EXPECT_EQ(badge.x, 128);
    EXPECT_EQ(badge.y, 128);

    const FrameId panel = Window(m_parent, PROC_A, {10, 10}, {200, 100});
    FramePushClass(panel, StoreDialogArtProc, 0);
    const RectF insets = FrameGetInsets(panel);
    EXPECT_EQ(insets.x0, 5);
    EXPECT_EQ(insets.y0, 5);
    EXPECT_EQ(insets.x1, 5);
    EXPECT_EQ(insets.y1, 5);
    // Nothing is checked after this; it only runs the drawing code with the badges and the dialog
    // art in place.
    Draw();
}

TEST_F(StoreSmallControlsTest, AFlyingItemTakesTheSameTimeWhateverTheDistanceAndEndsAtItsTarget) {
    uint32_t steps[2] = {};
    const float distances[2] = {100, 600};
    for (uint32_t i = 0; i < 2; ++i) {
        // Both flights drop 380 but go 100 or 600 sideways, so the straight paths are about 393
        // and 710 long.
        StoreFlyingItem flight = {200552, {20, 20}, {64, 64}, {20 + distances[i], 400}, {16, 16}};
        const FrameId item =
            FrameCreate(m_parent, 0, 10 + i, StoreFlyingItemProc, &flight, nullptr);
        Vector2 last = {0, 0};
        steps[i] = FlyToTheEnd(item, &last);
        // Past 0.98 of the way: within the circle's last stretch of the target.
        EXPECT_NEAR(last.x, flight.endPos.x + 32, 0.025f * distances[i] + 1);
        EXPECT_NEAR(last.y, flight.endPos.y, 0.025f * 380 + 5);
        EXPECT_LT(steps[i], 1000u);   // it stops
    }
    // Each step is the same 1/60 s, so equal step counts mean equal flight times.
    EXPECT_EQ(steps[0], steps[1]);
}

}   // namespace

// The realm's English names every product the store shows, and describes it.
TEST(StoreTexts, EveryProductHasAnEnglishNameAndDescription) {
    std::set<uint32_t> ids;
    // Empty texts are skipped, so an id that exists with a blank text still fails the check below.
    for (const StringGenText& text : StringGenLanguageTexts(0))
        if (!text.text.empty())
            ids.insert(text.id);
    for (uint32_t index = 0; index < CONST_STORE_ROWS; ++index) {
        SCOPED_TRACE(index);
        const ConstStoreData* row = ConstStoreGetData(index);
        EXPECT_TRUE(ids.count(row->nameTextId));
        EXPECT_TRUE(ids.count(row->descTextId));
    }
}
