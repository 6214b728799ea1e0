/*
 * Checks how the store offer is chosen from the account's products and how its panel shows it.
 * SetProducts fills the account list that CharSelectOfferChoose reads, and the panel takes its
 * first texts from the same list, so products must be set before Panel() is called. A panel then
 * goes through two stages: after creation it has texts but wants no size and draws no picture, and
 * the flags sent with CtlMsgSet70 give it both and may replace the offer. The account state is
 * shared by the whole process and is set up and dropped by CharAccountTest.
 */
#include "qv/ui/char/CharOffer.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/controls/Ctl.h"
#include "engine/text/Text.h"
#include "qv/net/cli/GcApi.h"
#include "qv/net/cli/GcAuthMsg.h"
#include "qv/ui/controls/UiArt.h"
#include "qv/ui/char/tests/CharSelTestFixture.h"

namespace {

using Owned = std::vector<std::pair<uint32_t, uint32_t>>;   // {product, count}, by product

// Packs each pair into one word, product in the low 16 bits and count in the high 16: {91, 2}
// becomes 91 + 2 * 65536 = 131163. The list is taken by value, so sorting it leaves the caller's
// copy alone.
void SetProducts(Owned owned) {
    std::sort(owned.begin(), owned.end());
    std::vector<uint32_t>& products = GcAuthGetAccount().products;
    products.clear();
    for (const auto& [product, count] : owned)
        products.push_back(product | count << 16);
}

class CharOfferTest : public CharAccountTest {
protected:
    FrameId Panel() { return FrameCreate(m_parent, 0, 9, CharSelectOfferProc, nullptr, nullptr); }

    // Reads a text child of the panel, 1 for the title and 2 for the subtitle. The result stops at
    // the first zero word.
    static std::u16string Line(FrameId panel, uint32_t code) {
        TArray<char16_t> chars(128);
        CtlMsgOut70(FrameGetChild(panel, code), &chars);
        return std::u16string(chars.Ptr());
    }

    // Drops the last coded word, the terminator, so that the result compares equal with what Line
    // returns.
    static std::u16string Text(uint32_t id) {
        const char16_t* coded = TextEncode(id);
        return std::u16string(coded, TextCodedWords(coded) - 1);
    }

    // The size starts at -1, so a panel that leaves the query unanswered can't be mistaken for one
    // that asks for 0 by 0.
    static Vector2 Wanted(FrameId panel) {
        Vector2 size = {-1, -1};
        FrameMsgIdealSize query = {800, 600, &size};
        Send(panel, FRAME_MSG_IDEAL_SIZE, &query);
        return size;
    }
};

TEST_F(CharOfferTest, ChoosesTheFirstOfferWhoseProductsAreNotOwned) {
    // The lists build on one another: old gives offer 19, product 1 five times moves on to 49,
    // product 15 to 51, and products 30 to 32 leave nothing to offer.
    const Owned old = {{91, 2}, {90, 2}, {93, 1}};
    Owned slots = old;
    slots.push_back({1, 5});
    Owned campaigns = slots;
    campaigns.push_back({15, 1});
    Owned all = campaigns;
    for (uint32_t product : {30u, 31u, 32u})
        all.push_back({product, 1});
    struct Case {
        const char* what;
        Owned owned;
        uint32_t offer;
    };
    // Counts matter as well as products: one of product 91 still gives offer 87 and two give 61,
    // while four of product 1 stay at 19 and the fifth gives 49.
    const Case cases[] = {
        {"nothing", {}, 87},
        {"one of product 91", {{91, 1}}, 87},
        {"product 91 twice", {{91, 2}}, 61},
        {"products 91 and 90 twice", {{91, 2}, {90, 2}}, 62},
        {"the older offers owned", old, 19},
        {"and product 1 five times", slots, 49},
        {"product 1 four times", {{91, 2}, {90, 2}, {93, 1}, {1, 4}}, 19},
        {"and product 15", campaigns, 51},
        {"everything", all, CHAR_OFFER_NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetProducts(c.owned);
        EXPECT_EQ(CharSelectOfferChoose(), c.offer);
    }
}

TEST_F(CharOfferTest, NoOfferIsRequestedOutsideTheStoreTerritories) {
    for (int32_t territory : {4, 5, 6, -1}) {
        SCOPED_TRACE(territory);
        GcAuthGetAccount().accountTerritory = territory;
        EXPECT_FALSE(CharSelectOfferRequest());
    }
}

TEST_F(CharOfferTest, ShowsNothingBeforeTheFlagsThenTheirTextsAndSize) {
    // With no products the choice is offer 87, whose texts 82397 and 94065 each new panel below
    // shows until its flags arrive.
    SetProducts({});
    struct Case {
        uint32_t flags;
        uint32_t title;
        uint32_t subtitle;
        Vector2 size;
    };
    const Case cases[] = {
        {0, 82397, 94065, {244, 256}},           // offer 87 from the products
        {0x4, 78771, 78769, {263, 392}},         // the wide promotion
        {0x20 | 0x4000, 90032, 1, {244, 256}},   // the first flag decides
        {0x800, 94065, 88094, {244, 256}},       // texts the other way round, offer 87
        {0x1000, 1, 88094, {244, 256}},          // offer 68's picture
        {0x2000, 88093, 88094, {160, 256}},      // offer 61's picture
        {0x8000, 94707, 94706, {244, 256}},      // offer 87's size
        {0x20000, 96311, 1, {244, 256}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.flags);
        const FrameId panel = Panel();
        EXPECT_EQ(Line(panel, 1), Text(82397));
        EXPECT_EQ(Line(panel, 2), Text(94065));
        // Before the flags the panel answers the size query with zero, so it takes no room
        // although its texts are already set.
        const Vector2 none = Wanted(panel);
        EXPECT_EQ(none.x, 0.0f);
        EXPECT_EQ(none.y, 0.0f);

        // Flags of 0 count as arrived too: they keep the offer from the products but give the
        // panel its size.
        CtlMsgSet70(panel, c.flags);
        EXPECT_EQ(Line(panel, 1), Text(c.title));
        EXPECT_EQ(Line(panel, 2), Text(c.subtitle));
        const Vector2 size = Wanted(panel);
        EXPECT_EQ(size.x, c.size.x);
        EXPECT_EQ(size.y, c.size.y);
        // Panel() uses child code 9 each time, so the old panel goes before the next case creates
        // its own.
        FrameDestroy(panel);
    }
}

TEST_F(CharOfferTest, CreationTextsFollowTheOffer) {
    struct Case {
        Owned owned;
        uint32_t title;
        std::u16string subtitle;
    };
    const Owned old = {{91, 2}, {90, 2}, {93, 1}};
    Owned none = old;
    // Product 1 is used up at five, the others here at one. With old included no offer is left,
    // and the panel falls back to title 33141 with an empty subtitle.
    for (uint32_t product : {1u, 15u, 30u, 31u, 32u})
        none.push_back({product, product == 1 ? 5u : 1u});
    const Case cases[] = {
        {{{91, 2}}, 87712, Text(82396)},
        {old, 82394, Text(82397)},
        {none, 33141, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        SetProducts(c.owned);
        const FrameId panel = Panel();
        EXPECT_EQ(Line(panel, 1), Text(c.title));
        EXPECT_EQ(Line(panel, 2), c.subtitle);
        FrameDestroy(panel);
    }
}

TEST_F(CharOfferTest, DrawsThePictureOnlyOnceTheFlagsArrive) {
    SetProducts({{91, 2}});   // offer 61 from the products
    struct Case {
        uint32_t flags;
        uint32_t fileId;
    };
    for (const Case& c :
         {Case{0, 350610}, Case{0x800, 369091}, Case{0x4, 347724}, Case{0x10000, 369573}}) {
        SCOPED_TRACE(c.fileId);
        const FrameId panel = Panel();
        const Vector2 pos = {0, 0}, size = {244, 256};
        // The panel gets a real area first, so the empty layer below comes from the missing flags
        // and not from a missing size.
        FrameSetRect(panel, &pos, &size);
        Update();
        EXPECT_TRUE(Layer(panel, 1).empty());
        const std::u16string path = UiArtPath(c.fileId).path;
        // The count is taken before the flags are sent. A rise afterwards shows that this case's
        // own file was opened, which the number of drawn items alone would not.
        const uint32_t opened = TestFilesOpenCount(path);
        CtlMsgSet70(panel, c.flags);
        Update();
        EXPECT_EQ(Layer(panel, 1).size(), 1u);
        EXPECT_GT(TestFilesOpenCount(path), opened);
        FrameDestroy(panel);
    }
}

TEST_F(CharOfferTest, ButtonOrLeftClickAsksForTheStore) {
    const FrameId panel = Panel();
    // Discards what the panel's creation told the parent, so the lists compared below start empty.
    TakeNotifications(m_parent);
    FrameNotify pressed = {FrameGetChild(panel, 0), 0, 6, 0, 0};
    Send(panel, FRAME_MSG_CHILD_NOTIFY, &pressed);
    EXPECT_EQ(TakeNotifications(m_parent), std::vector<uint32_t>{6});
    // Two presses are sent, buttons 0 and 2, but a single 6 is expected: one of them must be
    // ignored.
    for (uint32_t button : {0u, 2u}) {
        FrameMouseMsg mouse = {button, 0, 10, 10, 0, 0, 0};
        Send(panel, FRAME_MSG_MOUSE_DOWN, &mouse);
    }
    EXPECT_EQ(TakeNotifications(m_parent), std::vector<uint32_t>{6});
}

TEST_F(CharOfferTest, ButtonSitsAtTheBottomOnceTheFlagsArrive) {
    const FrameId panel = Panel();
    const Vector2 pos = {0, 0}, size = {244, 300};
    FrameSetRect(panel, &pos, &size);
    // The layout is checked with the flags in place, and they must come before FrameLayoutUpdate.
    CtlMsgSet70(panel, 0u);
    FrameLayoutUpdate();
    const RectF button = FrameGetClientRect(FrameGetChild(panel, 0));
    const RectF title = FrameGetClientRect(FrameGetChild(panel, 1));
    const RectF subtitle = FrameGetClientRect(FrameGetChild(panel, 2));
    // Y grows upward here, so the button at the bottom has the smallest values and the title the
    // largest.
    EXPECT_GT(button.y0, FrameGetClientRect(panel).y0 + 14);
    EXPECT_GT(button.y1, button.y0);
    EXPECT_GE(subtitle.y0, button.y1);   // subtitle first, above the button
    EXPECT_GE(title.y0, subtitle.y1);
}

}   // namespace
