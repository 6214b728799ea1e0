/*
 * Checks how the character select's cards are ordered by slot, name and type, and how the saved
 * slot order is read, repaired and written back. A test fills the account with SetAccount, may
 * store an order with SetSaved, and then calls Order, which builds the card list, sorts it and
 * returns it as "name:slot" strings. Sorting by slot can rewrite the saved order, so Saved is
 * compared after Order. The account and the preferences are global, and the fixture resets them
 * around each test.
 */
#include "qv/ui/char/CharOrder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/rtl/Str.h"
#include "qv/pref/Pref.h"
#include "qv/pref/PrefInt.h"
#include "qv/ui/char/CharSummary.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One character as the server lists it. A nonzero hidden value goes into the entry's state and
// keeps the character out of the cards and the count.
struct Listed {
    const char16_t* name;
    uint32_t hidden;
    Bytes summary;
};

// A version-6 summary, PvP or not.
Bytes Summary(uint32_t isPvp) {
    CharSummary summary;
    summary.isPvp = isPvp;
    TArray<uint8_t> bytes;
    summary.Encode(&bytes);
    return Bytes(bytes.begin(), bytes.end());
}

// A version-3 summary: readable but out of date.
Bytes OldSummary() {
    // The version sits in the first byte, and the other 36 stay zero.
    Bytes out(37, 0);
    out[0] = 3;
    return out;
}

class CharOrderTest : public testing::Test {
protected:
    // The preferences are reset before they are initialized, so an order saved by an earlier test
    // can't leak into this one.
    void SetUp() override {
        GcAuthMsgInitialize();
        PrefTestReset();
        PrefInitialize();
    }

    void TearDown() override {
        GcAuthMsgShutdown();
        PrefTestReset();
    }

    // The account's character list (in server order) and its extra slots.
    static void SetAccount(const std::vector<Listed>& characters, uint32_t extraSlots) {
        GcAccount& account = GcAuthGetAccount();
        account.characters.clear();
        for (const Listed& listed : characters) {
            GcCharacterEntry entry = {};
            entry.state = listed.hidden;
            StrCopy(entry.name, listed.name, GC_NAME_CHARS);
            entry.summaryBytes = uint32_t(listed.summary.size());
            // The bytes go into an array inside the entry, so a test summary must fit it.
            std::copy(listed.summary.begin(), listed.summary.end(), entry.summary);
            account.characters.push_back(entry);
        }
        account.products.clear();
        // Product 1 holds the extra slots in its high 16 bits. They add to two basic ones: 2 extra
        // make 4 slots, 5 make 7.
        if (extraSlots)
            account.products.push_back(1 | extraSlots << 16);
    }

    // Packs two bytes into each character, low byte first: {3, 1, 4} becomes 0x0103, 0x0004. A
    // pair of zeros would end the string early, which the 1-based slot numbers avoid.
    static void SetSaved(const Bytes& bytes) {
        std::u16string text;
        for (size_t i = 0; i < bytes.size(); i += 2)
            text.push_back(char16_t(bytes[i] | (i + 1 < bytes.size() ? bytes[i + 1] << 8 : 0)));
        PrefSetString(PREF_STRING_SLOT_ORDER, text.c_str());
    }

    // Undoes SetSaved. A zero high byte means an odd number of bytes, so it is left out.
    static Bytes Saved() {
        Bytes bytes;
        for (const char16_t* at = PrefGetString(PREF_STRING_SLOT_ORDER); *at; ++at) {
            bytes.push_back(uint8_t(*at));
            if (*at >> 8)
                bytes.push_back(uint8_t(*at >> 8));
        }
        return bytes;
    }

    // The cards in order: their names ("-" for an empty slot) and slot positions.
    static std::vector<std::string> Order(uint32_t sortOrder) {
        TArray<CharSelectSlot> list;
        CharSelectBuildList(&list, nullptr, nullptr);
        CharSelectOrderList(sortOrder, &list);
        std::vector<std::string> cards;
        for (const CharSelectSlot& slot : list) {
            std::string name;
            // Narrowing each character is enough because the test names are plain ASCII.
            for (const char16_t* at = slot.characterInfo.name; *at; ++at)
                name.push_back(char(*at));
            cards.push_back((name.empty() ? "-" : name) + ":" + std::to_string(slot.index));
        }
        return cards;
    }
};

using Cards = std::vector<std::string>;

TEST_F(CharOrderTest, WithoutSavedOrderCharactersTakeTheFirstSlotsInNameOrder) {
    // "Gone" is hidden, so three characters share four slots and one empty card fills the rest.
    SetAccount({{u"Cy", 0, {}}, {u"Al", 0, {}}, {u"Gone", 1, {}}, {u"Bo", 0, {}}}, 2);
    TArray<CharSelectSlot> list;
    uint32_t charCount = 0, slotCount = 0;
    CharSelectBuildList(&list, &charCount, &slotCount);
    EXPECT_EQ(charCount, 3u);
    EXPECT_EQ(slotCount, 4u);
    EXPECT_EQ(list.Count(), 4u);

    EXPECT_EQ(Order(CHAR_SORT_BY_SLOT), (Cards{"Al:0", "Bo:1", "Cy:2", "-:3"}));
    EXPECT_EQ(Saved(), Bytes{});   // no fault: nothing saved
    // Any other value sorts by slot too.
    EXPECT_EQ(Order(9), (Cards{"Al:0", "Bo:1", "Cy:2", "-:3"}));

    // More characters than slots: no empty slot is added.
    SetAccount({{u"Cy", 0, {}}, {u"Al", 0, {}}, {u"Bo", 0, {}}}, 0);
    EXPECT_EQ(Order(CHAR_SORT_BY_NAME), (Cards{"Al:-1", "Bo:-1", "Cy:-1"}));
}

TEST_F(CharOrderTest, SavedOrderPlacesCharactersAndFaultsAreRepairedAndSaved) {
    // The server's order differs from the name order on purpose: saved bytes belong to the
    // characters by name, here Al, Bo, Cy.
    SetAccount({{u"Cy", 0, {}}, {u"Al", 0, {}}, {u"Bo", 0, {}}}, 2);
    struct Case {
        const char* what;
        Bytes saved;
        Cards cards;
        Bytes after;
    };
    // Each byte is a slot plus one: {3, 1, 4} puts Al in slot 2, Bo in 0 and Cy in 3. A faulty
    // byte gives its character the first slot nobody else claims: in {2, 2, 1} Bo repeats Al's
    // slot and moves to 2, saved as 3. A list that is merely short, like {4}, places the rest but
    // is not rewritten.
    const Case cases[] = {
        {"sound", {3, 1, 4}, {"Bo:0", "-:1", "Al:2", "Cy:3"}, {3, 1, 4}},
        {"fewer bytes than characters", {4}, {"Bo:0", "Cy:1", "-:2", "Al:3"}, {4}},
        {"repeated slot", {2, 2, 1}, {"Cy:0", "Al:1", "Bo:2", "-:3"}, {2, 3, 1}},
        {"past the list", {5, 1, 2}, {"Bo:0", "Cy:1", "Al:2", "-:3"}, {3, 1, 2}},
        {"negative byte", {0x81, 4, 1}, {"Cy:0", "Al:1", "-:2", "Bo:3"}, {2, 4, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetSaved(c.saved);
        EXPECT_EQ(Order(CHAR_SORT_BY_SLOT), c.cards);
        EXPECT_EQ(Saved(), c.after);
        // The order by name ignores the saved order.
        EXPECT_EQ(Order(CHAR_SORT_BY_NAME), (Cards{"Al:-1", "Bo:-1", "Cy:-1", "-:-1"}));
    }
}

TEST_F(CharOrderTest, ByTypeReadablePvpFirstThenByNameThenOutOfDateThenEmpty) {
    // Eve's single byte names the current version but holds no summary, so she sorts after the
    // readable ones, like Dee. Five characters in seven slots leave two empty cards.
    SetAccount({{u"Dee", 0, OldSummary()},
                {u"Cy", 0, Summary(0)},
                {u"Zed", 0, Summary(1)},
                {u"Al", 0, Summary(0)},
                {u"Eve", 0, Bytes{6}}},
               5);
    EXPECT_EQ(Order(CHAR_SORT_BY_TYPE),
              (Cards{"Zed:-1", "Al:-1", "Cy:-1", "Dee:-1", "Eve:-1", "-:-1", "-:-1"}));
}

TEST_F(CharOrderTest, DeletingACharacterLeavesTheOthersInTheirSlots) {
    SetAccount({{u"Al", 0, {}}, {u"Bo", 0, {}}, {u"Cy", 0, {}}}, 2);
    SetSaved({1, 2, 3});
    SetAccount({{u"Bo", 0, {}}, {u"Cy", 0, {}}}, 2);   // the server no longer lists "Al"
    // Al is already gone from the account, so his byte is found by where his name would sort:
    // before Bo, which is the first byte. Bo and Cy keep 2 and 3, and slot 0 falls empty.
    CharSelectRemoveFromSavedOrder(u"Al");
    EXPECT_EQ(Saved(), (Bytes{2, 3}));
    EXPECT_EQ(Order(CHAR_SORT_BY_SLOT), (Cards{"-:0", "Bo:1", "Cy:2", "-:3"}));
}

}   // namespace
