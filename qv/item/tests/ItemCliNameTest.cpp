// The item-name composer: names with their affixes, quantity and rarity, the info lines, the
// cached names of an item record, and modifier codes that name nothing the tables know. Every
// result is read back as the structure of its coded text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/rtl/Log.h"
#include "base/rtl/Prop.h"
#include "base/testing/Testing.h"
#include "engine/text/tests/support/TextCodedRead.h"
#include "qv/const/ConstChar.h"
#include "qv/item/ItemCliInt.h"

namespace {

constexpr uint32_t BASE = 1000;   // the base name's string id

// A modifier code word, and the affix markers: bit 17 component, bit 0 second affix, else first.
constexpr uint32_t W(uint32_t modifier, uint32_t argument) {
    return (modifier << 20) | argument;
}
constexpr uint32_t Field(uint32_t d, uint32_t b = 0) {
    return (d << 8) | b;
}
constexpr uint32_t First(uint32_t attribute) {
    return W(7, attribute << 1);
}
constexpr uint32_t Second(uint32_t attribute) {
    return W(595, (attribute << 1) | 1);
}
constexpr uint32_t Component(uint32_t attribute) {
    return W(7, 0x20000 | (attribute << 1));
}
// The word with the group end: the lines of a group flush together.
constexpr uint32_t G(uint32_t word) {
    return word | 0x80000;
}
constexpr uint32_t COLOR_3 = W(589, Field(3));
constexpr uint32_t HIGHLIGHT = G(W(555, 7));   // a line of colour 2: 2466 with the number 7

std::string Id(uint32_t stringId) {
    return std::to_string(stringId);
}
std::string Ia(uint32_t attribute) {
    return Id(ConstItemGetAttributeTextId(attribute));
}
std::string Col(uint32_t color) {
    return Id(ConstItemGetColorNameTextId(color));
}

struct Composed {
    std::string name;
    std::string singular;
    std::string info;
};

class ItemCliNameTest : public testing::Test {
protected:
    void SetUp() override {
        ItemCliTestRegister();
        m_context = PropContextCreate(PROP_CREATE_INTERACTIVE);
        PropContextSet(m_context);
    }
    void TearDown() override {
        TextRecycleBuffers();
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
    }

    static Composed Compose(std::vector<uint32_t> codes, uint32_t flags = 0, uint32_t dataFlags = 0,
                            uint32_t quantity = 1, uint32_t type = 2, uint32_t unitValue = 0,
                            uint32_t price = 0) {
        codes.push_back(0xC0000000);
        const ItemNameRequest request = {
            TextEncode(BASE),       quantity,    type, 0, flags, dataFlags, unitValue, price,
            uint32_t(codes.size()), codes.data()};
        TextBuffer name, singular, info;
        ComposeItemName(request, &name, &singular, &info);
        return {TextCodedRead(name.Ptr()), TextCodedRead(singular.Ptr()),
                info.Count() ? TextCodedRead(info.Ptr()) : std::string()};
    }

    PropContext* m_context = nullptr;
};

// Every name template: quantity 1 and more, each affix alone and both, the colour affix's forms.
TEST_F(ItemCliNameTest, NameTemplatesFollowTheAffixesAndTheQuantity) {
    const std::string first = "11=" + Ia(1);
    const std::string second = "12=" + Ia(2);
    const std::string color = Col(3);
    struct Case {
        const char* what;
        std::vector<uint32_t> codes;
        uint32_t quantity;
        uint32_t flags;
        std::string name;
    };
    const Case cases[] = {
        {"plain", {}, 1, 0, "1000"},
        {"first", {First(1), HIGHLIGHT}, 1, 0, "2352[10=1000," + first + "]"},
        {"both",
         {First(1), HIGHLIGHT, Second(2), HIGHLIGHT},
         1,
         0,
         "2353[10=1000," + first + "," + second + "]"},
        {"colour and first",
         {First(1), HIGHLIGHT, COLOR_3},
         1,
         0,
         "2354[10=1000," + first + ",12=" + color + "]"},
        {"second", {Second(2), HIGHLIGHT}, 1, 0, "2355[10=1000,11=" + Ia(2) + "]"},
        {"colour", {COLOR_3}, 1, 0, "2356[10=1000,11=" + color + "]"},
        {"plain, 0x400", {}, 1, ITEM_NAME_FLAG_ALWAYS_QUANTITY, "2357[1=1,10=1000]"},
        {"plain, 3", {}, 3, 0, "2357[1=3,10=1000]"},
        {"first, 3", {First(1), HIGHLIGHT}, 3, 0, "2358[1=3,10=1000," + first + "]"},
        {"both, 3",
         {First(1), HIGHLIGHT, Second(2), HIGHLIGHT},
         3,
         0,
         "2359[1=3,10=1000," + first + "," + second + "]"},
        {"colour and first, 3",
         {First(1), HIGHLIGHT, COLOR_3},
         3,
         0,
         "2360[1=3,10=1000," + first + ",12=" + color + "]"},
        {"second, 3", {Second(2), HIGHLIGHT}, 3, 0, "2361[1=3,10=1000,11=" + Ia(2) + "]"},
        {"colour, 3", {COLOR_3}, 3, 0, "2362[1=3,10=1000,11=" + color + "]"},
        // The first marker of a kind wins; the colour comes too late for a taken second affix.
        {"second twice, then colour",
         {Second(2), HIGHLIGHT, Second(4), HIGHLIGHT, COLOR_3},
         1,
         0,
         "2356[10=1000,11=" + Ia(2) + "]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Composed composed = Compose(c.codes, c.flags, 0, c.quantity);
        EXPECT_EQ(composed.name, c.name);
    }
    // The singular name is the quantity-1 form.
    EXPECT_EQ(Compose({First(1), HIGHLIGHT}, 0, 0, 3).singular, "2352[10=1000," + first + "]");
}

// A line of colour 2 takes its colour from the item's flags, and without another rarity it makes
// the wrapped name 2367.
TEST_F(ItemCliNameTest, RarityWrapsTheNameAndResolvesColourTwo) {
    struct Case {
        uint32_t dataFlags;
        std::vector<uint32_t> codes;
        std::string name;
        std::string info;
    };
    const std::string line = "[10=2466[1=7]]";
    const Case cases[] = {
        {0, {}, "2365[10=1000]", ""},
        {0, {HIGHLIGHT}, "2367[10=1000]", "2364" + line},
        {0x400000, {HIGHLIGHT}, "2370[10=1000]", "2370" + line},
        {0x20000, {HIGHLIGHT}, "2368[10=1000]", "2368" + line},
        {0x420000, {}, "2368[10=1000]", ""},
        {0x10, {HIGHLIGHT}, "2371[10=1000]", "2371" + line},
        {0x10000000 | 0x10, {HIGHLIGHT}, "65820[10=1000]", "65820" + line},
        // Colour 1 stays: no highlight, the plain wrapper.
        {0, {W(580, Field(4))}, "2365[10=1000]", "2363[10=2464[1=4]]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.dataFlags << " " << c.codes.size());
        const Composed composed = Compose(c.codes, ITEM_NAME_FLAG_COLOR, c.dataFlags);
        EXPECT_EQ(composed.name, c.name);
        EXPECT_EQ(composed.info, c.info);
    }
}

// Modifiers 556, 572 and 584 write their last occurrence in the whole code array only, even when
// it lies in a later group.
TEST_F(ItemCliNameTest, OnlyTheLastOf556And572And584IsWritten) {
    const uint32_t groupEnd = 0x80000;
    struct Case {
        uint32_t modifier;
        std::string line;   // of the last word, d = 9 and b = 2
    };
    const Case cases[] = {
        {556, "2436[10=2071,1=9]"},
        {572, "2438[10=2372,1=9]"},
        {584, "2440[10=2382,1=2,2=9]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.modifier);
        EXPECT_EQ(Compose({W(c.modifier, Field(5, 1)) | groupEnd, W(c.modifier, Field(9, 2))}).info,
                  c.line);
        EXPECT_EQ(Compose({W(c.modifier, Field(5, 1)), W(c.modifier, Field(9, 2))}).info, c.line);
    }
    // With a damage type the last 584 names it.
    EXPECT_EQ(Compose({W(587, Field(3)), W(584, Field(5, 1)), W(584, Field(9, 2))}).info,
              "2441[10=2382,11=" + Id(ConstCharGetDamageTextId2(3)) + ",1=2,2=9]");
}

// Request flag 0x100 makes every affix marker swallow the word after it: no affix, no line.
TEST_F(ItemCliNameTest, SkipFlagSwallowsTheWordAfterEachAffixMarker) {
    const std::vector<uint32_t> codes = {First(1), HIGHLIGHT, Second(2), G(W(580, Field(4))),
                                         G(W(572, Field(6)))};
    const Composed plain = Compose(codes);
    EXPECT_EQ(plain.name, "2353[10=1000,11=" + Ia(1) + ",12=" + Ia(2) + "]");
    EXPECT_EQ(plain.info, "2464[1=4] + 2 + 2438[10=2372,1=6] + 2 + 2466[1=7]");
    const Composed skipped = Compose(codes, ITEM_NAME_FLAG_SKIP_AFFIX_WORD);
    EXPECT_EQ(skipped.name, "1000");
    EXPECT_EQ(skipped.info, "2438[10=2372,1=6]");
}

// A component marker names a component by the attribute's text whatever its base name; on other
// types it writes a line and leaves the name alone.
TEST_F(ItemCliNameTest, ComponentIsNamedByItsAttribute) {
    const Composed component =
        Compose({Component(5), Component(6)}, ITEM_NAME_FLAG_COLOR, 0, 25, 8);
    EXPECT_EQ(component.name, "56261[10=" + Ia(5) + "]");
    EXPECT_EQ(component.singular, component.name);
    EXPECT_EQ(component.info, "");
    const Composed weapon = Compose({Component(5)}, 0, 0, 1, 2);
    EXPECT_EQ(weapon.name, "1000");
    EXPECT_EQ(weapon.info, "56261[10=" + Ia(5) + "]");
}

// ItemData flag 0x10 without 0x10000000 keeps every affix off the name, the colour's too.
TEST_F(ItemCliNameTest, FlagTenWithoutPvpBlocksAffixes) {
    const std::vector<uint32_t> codes = {First(1), HIGHLIGHT, Second(2), HIGHLIGHT, COLOR_3};
    EXPECT_EQ(Compose(codes, 0, 0x10).name, "1000");
    EXPECT_EQ(Compose(codes, 0, 0x10000000 | 0x10).name,
              "2354[10=1000,11=" + Ia(1) + ",12=" + Ia(2) + "]");
}

TEST_F(ItemCliNameTest, GoldTextsSplitPlatinumFromGold) {
    struct Case {
        uint32_t amount;
        uint32_t shortForm;
        std::string text;
    };
    const Case cases[] = {
        {0, 1, "2498[1=0]"},          {999, 1, "2498[1=999]"},
        {5000, 1, "2499[1=5]"},       {1250, 1, "2500[1=1,2=250]"},
        {1250, 0, "2501[1=1,2=250]"}, {4294967295u, 1, "2500[1=4294967,2=295]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount);
        EXPECT_EQ(TextCodedRead(ItemTextFormatGold(c.amount, c.shortForm)), c.text);
    }
    // The value line shows quantity times unit value; a price adds its line and 71729 to the name.
    const Composed priced =
        Compose({}, ITEM_NAME_FLAG_VALUE | ITEM_NAME_FLAG_PRICE, 1, 2, 2, 1250, 3000);
    EXPECT_EQ(priced.info, "2442[10=2393,11=2500[1=2,2=500]] + 2 + 2442[10=71728,11=2499[1=3]]");
    EXPECT_EQ(priced.name, "2357[1=2,10=1000] + 71729");
    // A product past 32 bits shows the most the text can hold, not a wrapped amount.
    EXPECT_EQ(Compose({}, ITEM_NAME_FLAG_VALUE, 1, 65535, 2, 4000000000u).info,
              "2442[10=2393,11=2500[1=4294967,2=295]]");
}

// The info text: section 0, then 1, then 2, each after a line break; conditions follow their line.
TEST_F(ItemCliNameTest, InfoSectionsAndConditionsInOrder) {
    const Composed composed =
        Compose({W(633, Field(20, 9)), G(W(632, 0)), G(W(635, Field(15))), W(3, 0), W(555, 3)},
                ITEM_NAME_FLAG_COLOR, 0x200000);
    const std::string strength = Id(ConstAttribGetNameTextId(20));
    EXPECT_EQ(composed.info, "2363[10=2438[10=2372,1=15]] + 2366[10=2472[10=2473[10=" + strength +
                                 ",1=9]]] + 2 + 2364[10=2466[1=3]] + 2366[10=2472[10=2477]] + 2 "
                                 "+ 2366[10=2452] + 2 + 2366[10=" +
                                 Id(ConstItemGetDescriptionTextId(0)) + "]");
}

// The one-line rules: the condition first (with its number when it has a text), then the line
// with the word's byte, field, argument or signed field.
TEST_F(ItemCliNameTest, ConditionsFollowTheLineTheyQualify) {
    struct Case {
        const char* what;
        std::vector<uint32_t> codes;
        std::string info;
    };
    const Case cases[] = {
        {"condition alone vanishes", {W(3, 0)}, ""},
        {"two conditions",
         {W(3, 0), W(4, 0), W(555, 1)},
         "2466[1=1] + 2472[10=2477 + 2475 + 2480]"},
        {"condition with a text",
         {W(538, Field(7, 3))},
         "2436[10=2372,1=3] + 2472[10=2492[10=2386,1=7]]"},
        {"signed, positive", {W(527, Field(5))}, "2436[10=2372,1=5]"},
        {"signed, negative", {W(527, Field(1019))}, "2430[10=2372,1=5]"},
        {"argument", {W(581, 0x12345)}, "2438[10=2377,1=74565]"},
        {"field", {W(564, Field(300, 1))}, "2436[10=2386,1=300]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Compose(c.codes).info, c.info);
    }
}

// Codes are the server's: a field past its table skips its line or affix and nothing else.
TEST_F(ItemCliNameTest, CodesPastTheTablesSkipTheirLineOrAffix) {
    struct Case {
        const char* what;
        std::vector<uint32_t> codes;
        std::string info;
        std::string name;
    };
    const std::string plain = "1000";
    const Case cases[] = {
        {"grade 2", {W(611, Field(2))}, "2445", plain},
        {"grade 3 reads the first tool text", {W(611, Field(3))}, "2446", plain},
        {"grade 10 reads a tool text of none", {W(611, Field(10))}, "", plain},
        {"grade 12 reads the last tool text", {W(611, Field(12))}, "84432", plain},
        {"grade 13", {W(611, Field(13))}, "", plain},
        {"attribute 51", {W(1, Field(51, 3))}, "", plain},
        {"attribute bonus 1023", {Second(549), W(543, Field(1023, 2))}, "", plain},
        {"kind 12", {W(8, Field(12))}, "", plain},
        {"kind text 30", {W(11, Field(30))}, "", plain},
        {"condition 9", {W(631, Field(9, 1))}, "", plain},
        {"damage 3 as a first affix",
         {First(549), W(587, Field(3))},
         "",
         "2352[10=1000,11=" + Id(ConstCharGetDamageTextId(3)) + "]"},
        {"damage 14 as a first affix", {First(549), W(587, Field(14))}, "", plain},
        {"damage 15", {First(549), W(587, Field(15))}, "", plain},
        {"colour 14", {W(589, Field(14))}, "", plain},
        {"description 355", {W(632, 355)}, "", plain},
        {"item type 46", {W(603, Field(46))}, "", plain},
        {"skill 3433", {Second(549), W(600, 3433)}, "", plain},
        {"type-5 text 5", {W(609, Field(5))}, "", plain},
        {"modifier-615 text 8", {W(615, Field(1, 8))}, "", plain},
        {"share above 100", {W(515, Field(101))}, "", plain},
        {"item attribute 549", {First(549)}, "", plain},
        {"item attribute 548", {First(548)}, "", "2352[10=1000,11=" + Ia(548) + "]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Composed composed = Compose(c.codes, ITEM_NAME_FLAG_TYPE_LINES, 0, 1, 5);
        EXPECT_EQ(composed.info, c.info);
        EXPECT_EQ(composed.name, c.name);
    }
}

// The record's cached names: flags 255, a gold item named for its value, and a base name that is
// not coded text leaves them empty with a log line.
TEST_F(ItemCliNameTest, CachedNamesOfTheRecord) {
    ItemClient::CItem item;
    item.itemId = 12;
    const char16_t* base = TextEncode(BASE);
    item.baseName.assign(base, TextCodedWords(base) - 1);
    item.quantity = 25;
    item.data.type = 8;
    item.data.value = 4;
    item.data.flags = 1;
    item.codes = {First(1), W(580, Field(2)), 0xC0000000};
    ItemCliComposeNames(item);
    EXPECT_EQ(TextCodedRead(item.name.c_str()), "2365[10=2358[1=25,10=1000,11=" + Ia(1) + "]]");
    EXPECT_EQ(TextCodedRead(item.singularName.c_str()), "2365[10=2352[10=1000,11=" + Ia(1) + "]]");
    EXPECT_EQ(TextCodedRead(item.description.c_str()),
              "2363[10=2454] + 2 + 2363[10=2464[1=2]] + 2 + 2366[10=2442[10=2393,11=2498[1=100]]] "
              "+ 2 + 2366[10=2455]");

    item.data.type = 20;
    item.codes = {0xC0000000};
    ItemCliComposeNames(item);
    EXPECT_EQ(TextCodedRead(item.name.c_str()), "2365[10=2357[1=4,10=1000]]");

    LogQueueReader* log = LogQueueCreate(0);
    item.baseName = u"plain";
    ItemCliComposeNames(item);
    std::vector<std::u16string> lines = TestLogTake(log);
    LogQueueDestroy(log);
    EXPECT_TRUE(item.name.empty());
    EXPECT_TRUE(item.singularName.empty());
    EXPECT_TRUE(item.description.empty());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(u"ItemCliComposeNames"), std::u16string::npos);
}

}   // namespace
