#include "qv/ui/store/StoreShopCart.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "qv/net/cli/GcTransResult.h"
#include "qv/ui/store/StoreMsg.h"
#include "qv/ui/store/tests/StoreTestSupport.h"

namespace {

uint32_t MaxOf(uint32_t index) {
    return (ConstStoreGetData(index)->kind >> 8) & 0xFF;
}

// A cart whose account owns the first base item (access mask A bit 0).
class StoreShopCartTest : public testing::Test {
protected:
    void SetUp() override {
        account.maskA = 1;
        cart.SetAccount(account);
    }
    void Own(uint32_t key, uint32_t count) {
        account.owned[key] = count;
        cart.SetAccount(account);
    }
    CStoreBroadcasts sent;
    StoreAccount account;
    CStoreShopCart cart;
};

TEST_F(StoreShopCartTest, IndicesWithoutARuleAreNeverAvailable) {
    for (uint32_t index : {20u, 21u, 22u, 23u, 24u, 25u, 26u, 30u, 84u, 85u, 86u}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(cart.GetMaxQuantity(index, 1), 0u);
        EXPECT_EQ(cart.CanAdd(index), STORE_ADD_UNAVAILABLE);
    }
    EXPECT_EQ(cart.CanAdd(19), STORE_ADD_OK);   // a row with a rule, for contrast
}

TEST_F(StoreShopCartTest, AddRaisesWithoutClampingAndSetQuantityClamps) {
    cart.Add(83);   // at most 3 of it
    for (int i = 0; i < 4; ++i)
        cart.Add(83);
    EXPECT_EQ(cart.GetQuantity(83), 5u);
    EXPECT_EQ(sent.lines.front(), "added 83");
    EXPECT_EQ(sent.lines.back(), "count 83 5");
    cart.SetQuantity(83, 200);
    EXPECT_EQ(cart.GetQuantity(83), cart.GetMaxQuantity(83, 0));
    EXPECT_LT(cart.GetQuantity(83), 5u);
    // A quantity raised past the row's maximum leaves nothing more to buy, not a wrapped count.
    for (uint32_t i = 0; i <= MaxOf(13); ++i)
        cart.Add(13);
    EXPECT_EQ(cart.GetMaxQuantity(13, 1), 0u);
    EXPECT_EQ(cart.GetMaxQuantity(13, 0), MaxOf(13));
}

// A product the account may own once (row 27, a storage pane) stays at one
// whatever quantity is typed; one without such a rule takes the quantity up to its row's maximum.
TEST_F(StoreShopCartTest, SetQuantityKeepsAOncePerAccountProductAtOne) {
    const struct { uint32_t index, typed, kept; } cases[] = {{27, 2, 1}, {27, 0, 0}, {13, 2, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        cart.Add(c.index);
        cart.SetQuantity(c.index, c.typed);
        EXPECT_EQ(cart.GetQuantity(c.index), c.kept);
        cart.Remove(c.index);
    }
    // Owning it leaves none to buy.
    Own(15, 1);
    EXPECT_EQ(cart.GetMaxQuantity(27, 0), 0u);
}

TEST_F(StoreShopCartTest, AFullCartRefusesAndItsRemovalsCascadeInTheRecheckOrder) {
    cart.Add(19);
    cart.Add(87);
    for (uint32_t i = 0; i <= STORE_CART_FULL; ++i)
        cart.Add(33);
    cart.Add(40);
    EXPECT_EQ(cart.GetTotalQuantity(), 131u);
    EXPECT_EQ(cart.CanAdd(0), STORE_ADD_CART_FULL);
    sent.lines.clear();
    cart.Remove(40);
    EXPECT_EQ(sent.lines, (std::vector<std::string>{"removed 40", "removed 87", "removed 19"}));
    EXPECT_EQ(cart.GetCount(), 1u);
    EXPECT_EQ(cart.GetIndexAt(0), 33u);
}

TEST_F(StoreShopCartTest, RemovingTheBaseItemTakesTheItemsThatNeedIt) {
    account.maskA = 0;   // an account without a base item: the cart's base item stands in
    cart.SetAccount(account);
    cart.Add(33);   // group 2's base item
    EXPECT_EQ(cart.CanAdd(50), STORE_ADD_OK);
    cart.Add(50);
    EXPECT_EQ(cart.CanAdd(51), STORE_ADD_NEEDS_BASE_OR_UPGRADE);
    sent.lines.clear();
    cart.Remove(33);
    EXPECT_EQ(sent.lines, (std::vector<std::string>{"removed 33", "removed 50"}));
    EXPECT_EQ(cart.CanAdd(37), STORE_ADD_NEEDS_FIRST_BASE);
    EXPECT_EQ(cart.CanAdd(17), STORE_ADD_NEEDS_BASE);
}

TEST_F(StoreShopCartTest, SinglesAndBundlesExcludeEachOther) {
    struct Case {
        std::vector<uint32_t> inCart;
        std::vector<uint32_t> ownedKeys;
        uint32_t index;
        uint32_t want;
    };
    const Case cases[] = {
        {{}, {}, 68, 1},         // a single alone
        {{70}, {}, 68, 0},       // its bundle in the cart
        {{}, {101}, 68, 0},      // its bundle owned
        {{}, {}, 70, 1},         // a bundle alone
        {{68}, {}, 70, 1},       // 101, 110, 131: one single does not refuse the bundle
        {{68, 69}, {}, 70, 0},   // both do
        {{68}, {99}, 70, 0},     // one in the cart, one owned
        {{}, {98}, 73, 1},       // 104, 107, 123, 126: another pair's single counts not
        {{71}, {}, 73, 0},       // one single refuses the bundle
        {{}, {103}, 73, 0},
        {{99}, {}, 68, 0},   // the complete set in the cart refuses 101's pair
        {{}, {132}, 70, 0},
        {{}, {132}, 73, 1},   // but not 104's
        {{}, {98}, 68, 0},    // an owned single is not sold again
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "index " << c.index << " cart " << c.inCart.size());
        CStoreShopCart fresh;
        StoreAccount owner = account;
        for (uint32_t key : c.ownedKeys)
            owner.owned[key] = 1;
        fresh.SetAccount(owner);
        for (uint32_t index : c.inCart)
            fresh.Add(index);
        EXPECT_EQ(fresh.GetMaxQuantity(c.index, 1), c.want);
    }
}

TEST_F(StoreShopCartTest, SlotItemsCountSinglesAndTriples) {
    struct Case {
        uint32_t owned118, owned119, cart87, cart88;
        uint32_t want118, want119, want120;
    };
    const uint32_t max = MaxOf(87);
    const Case cases[] = {
        {0, 0, 0, 0, max, 2, 1},       // n = 0
        {2, 0, 0, 0, max - 2, 2, 0},   // n = 2: two more at most by the triple's count
        {0, 1, 0, 0, max - 3, 1, 0},   // n = 3
        {5, 0, 0, 0, max - 5, 1, 0},   // n = 5
        {0, 2, 0, 0, max - 6, 0, 0},   // n = 6: no triple any more
        {8, 0, 0, 0, max - 8, 0, 0},   // n = 8: the last single
        {9, 0, 0, 0, 0, 0, 0},         // n = 9
        {0, 0, 1, 1, max - 4, 1, 0},   // the cart's count with the owned
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.owned118 << " " << c.owned119 << " " << c.cart87 << " " << c.cart88);
        CStoreShopCart fresh;
        StoreAccount owner = account;
        owner.owned[118] = c.owned118;
        owner.owned[119] = c.owned119;
        fresh.SetAccount(owner);
        if (c.cart87)
            fresh.Add(87);
        if (c.cart88)
            fresh.Add(88);
        EXPECT_EQ(fresh.GetMaxQuantity(87, 0), c.want118);
        EXPECT_EQ(fresh.GetMaxQuantity(88, 0), c.want119);
        EXPECT_EQ(fresh.GetMaxQuantity(89, 0), c.want120);
    }
    Own(120, 1);
    EXPECT_EQ(cart.GetMaxQuantity(87, 0), 0u);
    EXPECT_EQ(cart.GetMaxQuantity(88, 0), 0u);
}

TEST_F(StoreShopCartTest, TheFeaturedItemIsHandedOnByPriorityAndClearResetsTheDiscount) {
    account.maskA = 0;
    cart.SetAccount(account);
    cart.Add(9);
    EXPECT_EQ(cart.GetFeatured(), 9u);
    cart.Add(33);
    cart.Add(14);   // first in the priority order
    EXPECT_EQ(cart.GetFeatured(), 14u);
    cart.Remove(14);
    EXPECT_EQ(cart.GetFeatured(), 9u);
    cart.Remove(9);
    EXPECT_EQ(cart.GetFeatured(), 33u);
    sent.lines.clear();
    cart.Clear();
    EXPECT_EQ(sent.lines, (std::vector<std::string>{"removed 33", "removed -1"}));
    EXPECT_EQ(cart.GetFeatured(), STORE_INDEX_NONE);
    EXPECT_EQ(cart.GetDiscountKind(), 2u);

    // After a purchase with a positive third amount the discount kind stays.
    CStoreShopCart bought;
    bought.Add(9);
    GcPurchaseResult reply = {};
    reply.figures[2] = -4.95f;   // the record keeps it negated
    bought.NotePurchase(reply);
    EXPECT_EQ(bought.GetPurchased(), 1u);
    bought.Clear();
    EXPECT_EQ(bought.GetDiscountKind(), 0u);
}

TEST_F(StoreShopCartTest, OriginalPricesByCurrency) {
    struct Case {
        uint32_t currency;
        float price;
        float want;
    };
    for (const Case& c : {Case{0, 4.95f, 9.95f}, Case{1, 4.95f, 9.95f}, Case{0, 4.99f, 9.99f},
                          Case{1, 7.49f, 9.99f}, Case{2, 6.74f, 8.99f}, Case{2, 4.49f, 8.99f},
                          Case{3, 4.49f, 5.99f}, Case{3, 2.99f, 5.99f}, Case{2, 4.95f, 0.0f},
                          Case{0, 6.74f, 0.0f}, Case{3, 4.95f, 0.0f}}) {
        SCOPED_TRACE(testing::Message() << c.currency << " " << c.price);
        CStoreShopCart priced;
        GcCatalogResult reply = {};
        reply.currency = c.currency;
        ASSERT_TRUE(priced.TakeProductList(reply));
        EXPECT_EQ(priced.GetOriginalPrice(c.price), c.want);
    }
}

TEST_F(StoreShopCartTest, TheCatalogueFillsEveryRowOfAProductAndRefusesFiguresOutOfRange) {
    auto reply = std::make_unique<GcCatalogResult>();
    reply->currency = 2;
    reply->discount = 1;
    reply->itemCount = 1;
    reply->values[0] = 18;         // the product of rows 31 to 36
    reply->blocks[2][0] = 6.74f;   // first table, currency 2
    reply->blocks[4][0] = 1.0f;    // second table, currency 0
    reply->blocks[8][0] = 2.0f;    // third table, currency 0
    ASSERT_TRUE(cart.TakeProductList(*reply));
    for (uint32_t index = 31; index <= 36; ++index)
        EXPECT_EQ(cart.GetPrice(index).amounts[2], 6.74f);
    EXPECT_EQ(cart.GetPrice(30).amounts[2], 0.0f);
    EXPECT_EQ(cart.GetHalfPrice(31).amounts[2], 3.37f);
    cart.SetPhoneItem(31);
    EXPECT_EQ(cart.GetPhonePriceB().amounts[0], 1.0f);
    EXPECT_EQ(cart.GetPhonePriceA().amounts[0], 2.0f);

    struct Case {
        uint32_t currency, discount, itemCount;
    };
    for (const Case& c :
         {Case{4, 0, 1}, Case{0, 4, 1}, Case{0, 0, NET_SHOP_ITEMS + 1}, Case{0xFFFFFFFF, 0, 1}}) {
        SCOPED_TRACE(testing::Message() << c.currency << " " << c.discount << " " << c.itemCount);
        auto bad = std::make_unique<GcCatalogResult>(*reply);
        bad->currency = c.currency;
        bad->discount = c.discount;
        bad->itemCount = c.itemCount;
        bad->blocks[2][0] = 1.0f;
        EXPECT_FALSE(cart.TakeProductList(*bad));
        EXPECT_EQ(cart.GetCurrency(), 2u);
        EXPECT_EQ(cart.GetDiscountKind(), 1u);
        EXPECT_EQ(cart.GetPrice(31).amounts[2], 6.74f);
    }
}

TEST_F(StoreShopCartTest, RelocalizingAnEmptyCartOnlySaysSo) {
    cart.Relocalize(3);
    EXPECT_EQ(sent.lines,
              (std::vector<std::string>{"other " + std::to_string(STORE_MSG_CART_RELOCALIZED)}));
}

TEST_F(StoreShopCartTest, NoItemIsOfferedForPhonePayment) {
    cart.Add(19);
    for (uint32_t index = 0; index < CONST_STORE_ROWS; ++index)
        EXPECT_EQ(cart.CanPayByPhone(index), 0u);
}

TEST_F(StoreShopCartTest, ProductIdsOfTheIndices) {
    const uint32_t want[][2] = {
        {0, 1},   {5, 1},   {6, 15},  {12, 2},  {19, 3},  {28, 12}, {29, 14}, {30, 22}, {36, 18},
        {42, 19}, {48, 20}, {49, 24}, {55, 30}, {63, 40}, {64, 42}, {70, 48}, {71, 50}, {72, 49},
        {73, 51}, {79, 57}, {84, 58}, {87, 65}, {95, 73}, {96, 75}, {97, 74}, {99, 77}, {100, 31}};
    for (const auto& pair : want)
        EXPECT_EQ(StoreProductIdFromIndex(pair[0]), pair[1]) << pair[0];
}

}   // namespace
