// What the name composer shares with the item getters: the gold text and the name texts of the
// item types.
#include "base/rtl/Assert.h"
#include "engine/text/Text.h"
#include "qv/item/ItemCliInt.h"

namespace {

// Name text of each item type; CONST_TEXT_NONE for the types that have none.
constexpr uint32_t NO_NAME = CONST_TEXT_NONE;
constexpr uint32_t s_typeNameText[ITEM_TYPES] = {
    37284, NO_NAME, 37285,   NO_NAME, 37287, 37288, NO_NAME, 37289, 37290, 37291,   37292, 37293,
    37294, 37295,   NO_NAME, 37297,   37308, 37309, 37310,   37311, 37312, 37313,   37314, NO_NAME,
    37316, NO_NAME, 37317,   37318,   37319, 37320, 37322,   37379, 37380, NO_NAME, 37381, 37382,
    37383, 37395,   37384,   37403,   37397, 56061, 57908,   69414, 89031, 89032,
};

}   // namespace

const char16_t* ItemTextFormatGold(uint32_t amount, uint32_t shortForm) {
    const uint32_t platinum = amount / 1000;
    const uint32_t rest = amount % 1000;
    if (!platinum)
        return TextEncodeParams(2498, TEXT_PARAM_NUM_FIRST, rest, 0u);
    if (!rest)
        return TextEncodeParams(2499, TEXT_PARAM_NUM_FIRST, platinum, 0u);
    return TextEncodeParams(shortForm ? 2500 : 2501, TEXT_PARAM_NUM_FIRST, platinum,
                            TEXT_PARAM_NUM_FIRST + 1, rest, 0u);
}

uint32_t ItemTypeGetNameTextId(uint32_t type) {
    ASSERT(type < ITEM_TYPES);   // callers pass the types of the table
    return s_typeNameText[type];
}
