// Character previews: which items the weapon rules leave in the slots and whose stance plays,
// the stance letters, and the shared lights' life.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "qv/ui/controls/UiCharModel.h"
#include "qv/ui/controls/tests/UiCtlTestFixture.h"

namespace {

// Item ids for the tests, used as keys in TestItems. UNKNOWN has no entry there, so its lookup
// fails.
enum : uint32_t {
    TWO_HANDED = 10,
    SHIELD = 11,
    SWORD = 12,
    HELMET = 20,
    COSTUME = 21,
    UNKNOWN = 99,
};

// Starts from a zeroed record, so every field not given here is 0. The type is narrowed to eight
// bits.
ItemData Data(uint32_t flags, uint32_t fileId, uint32_t type) {
    ItemData data = {};
    data.fileId = fileId;
    data.type = uint8_t(type);
    data.flags = flags;
    return data;
}

// The item lookup passed to UiCharModelResolve. It returns null for an id without an entry, which
// includes 0, the empty slot. The table is static, so the pointers it gives out stay valid after
// the call.
const ItemData* TestItems(uint32_t item) {
    static const std::map<uint32_t, ItemData> s_items = {
        {TWO_HANDED, Data(UI_CHAR_MODEL_TWO_HANDED, 1000, 26)},
        {SHIELD, Data(0, 1001, 24)},
        {SWORD, Data(0, 1002, 2)},
        {HELMET, Data(UI_CHAR_MODEL_COMPOSITE_ITEM, 1003, 11)},
        {COSTUME, Data(UI_CHAR_MODEL_COMPOSITE_ITEM, 1004, 44)}};
    const auto found = s_items.find(item);
    return found == s_items.end() ? nullptr : &found->second;
}

TEST(UiCharModel, WeaponRulesDecideTheSlotsAndTheStances) {
    struct Case {
        const char* name;
        std::vector<uint32_t> items;   // slots 0 to 8
        uint32_t slot;
        uint32_t flags;
        std::vector<uint32_t> dressed;
        std::vector<uint32_t> stances;
    };
    // Slot 0 is the main hand and slot 1 the off hand. With sword and shield, asking for slot 1
    // gives the stances shield then sword, while slot 0 gives the sword alone. Flags 0xd empty
    // slots 4, 7 and 8; flags 0x2 leave the helmet in slot 4.
    const Case cases[] = {
        {"two-handed empties the off hand",
         {TWO_HANDED, SHIELD, 0, 0, HELMET, 0, 0, 0, 0},
         1,
         0,
         {TWO_HANDED, 0, 0, 0, HELMET, 0, 0, 0, 0},
         {TWO_HANDED, 0}},
        {"off hand then main hand",
         {SWORD, SHIELD, 0, 0, 0, 0, 0, 0, 0},
         1,
         0,
         {SWORD, SHIELD, 0, 0, 0, 0, 0, 0, 0},
         {SHIELD, SWORD}},
        {"main hand alone",
         {SWORD, SHIELD, 0, 0, 0, 0, 0, 0, 0},
         0,
         0,
         {SWORD, SHIELD, 0, 0, 0, 0, 0, 0, 0},
         {SWORD, 0}},
        {"unknown ids are none",
         {UNKNOWN, SHIELD, UNKNOWN, 0, 0, 0, 0, 0, 0},
         1,
         0,
         {0, SHIELD, 0, 0, 0, 0, 0, 0, 0},
         {SHIELD, 0}},
        {"flags empty slots 4, 7 and 8",
         {0, 0, 0, 0, HELMET, 0, 0, COSTUME, COSTUME},
         4,
         0xd,
         {0, 0, 0, 0, 0, 0, 0, 0, 0},
         {0, 0}},
        {"another slot plays the main hand",
         {SWORD, 0, 0, 0, HELMET, 0, 0, 0, 0},
         4,
         0x2,
         {SWORD, 0, 0, 0, HELMET, 0, 0, 0, 0},
         {SWORD, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every slot has a different dye, so one that ends up in the wrong slot shows. A slot that
        // is emptied must lose its dye too: in the first case slot 1 goes from 2 to 0 while slot 4
        // keeps 5.
        const uint32_t dyes[UI_CHAR_MODEL_SLOTS] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
        const UiCharModelDress dress =
            UiCharModelResolve(c.items.data(), dyes, c.slot, c.flags, TestItems);
        EXPECT_EQ(std::vector<uint32_t>(dress.items, dress.items + UI_CHAR_MODEL_SLOTS), c.dressed);
        EXPECT_EQ(std::vector<uint32_t>(dress.stances, dress.stances + 2), c.stances);
        for (uint32_t i = 0; i < UI_CHAR_MODEL_SLOTS; ++i)
            EXPECT_EQ(dress.dyes[i], c.dressed[i] ? dyes[i] : 0u) << i;
    }
}

TEST(UiCharModel, StanceLettersShareSequences) {
    struct Case {
        char letter;
        uint32_t sequence;
    };
    // The offsets don't follow the alphabet throughout. As k shares the sequence of j, l is at 10
    // and not 11; v goes back to 15, y and z are swapped, and a zero letter has a value of its
    // own.
    for (const Case& c :
         {Case{'a', 0x8985FC25}, Case{'j', 0x8985FC25 + 9}, Case{'k', 0x8985FC25 + 9},
          Case{'l', 0x8985FC25 + 10}, Case{'u', 0x8985FC25 + 19}, Case{'v', 0x8985FC25 + 15},
          Case{'w', 0x8985FC25 + 20}, Case{'y', 0x8985FC25 + 22}, Case{'z', 0x8985FC25 + 21},
          Case{0, 0x33E46F23}}) {
        EXPECT_EQ(UiCharModelStanceSequence(c.letter), c.sequence) << c.letter;
    }
    EXPECT_STREQ(UiCharModelStanceLetters(27), "wstuhcr");
    EXPECT_STREQ(UiCharModelStanceLetters(36), "atrswch");
    EXPECT_STREQ(UiCharModelStanceLetters(46), "usthbcr");   // no weapon
}

class UiCharModelLightsTest : public UiCtlTest {};

// The lights are counted: after two acquires the first release leaves them in place and the second
// frees them.
TEST_F(UiCharModelLightsTest, LastReleaseFreesTheSharedLights) {
    EXPECT_FALSE(UiCharModelLightsExist());
    UiCharModelAcquireLights();
    UiCharModelAcquireLights();
    UiCharModelReleaseLights();
    EXPECT_TRUE(UiCharModelLightsExist());
    UiCharModelReleaseLights();
    EXPECT_FALSE(UiCharModelLightsExist());
    // Applying to no models is refused by an assertion.
    EXPECT_DEATH(UiCharModelApplyLights(0, nullptr), "count && models");
    // The count is back at zero here, so a release without a matching acquire trips the assertion.
    EXPECT_DEATH(UiCharModelReleaseLights(), "s_charLightRefCount");
}

}   // namespace
