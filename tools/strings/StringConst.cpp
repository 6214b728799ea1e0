// The English texts behind the ids the constant tables hold: key and command names, dates, clock
// times and durations, team colours, and the character constants' names.
#include <string>

#include "tools/strings/StringGen.h"

namespace {

// Gathers fixed English texts into one list of id and text pairs. StringGenConstTexts walks the
// tables in turn: key and command rows hold codes that are moved to a base id, time and colour
// rows hold finished ids, and the plain arrays at the end take their ids from each entry's
// position. Each text passes through Widen on its way into the list. The list follows the tables'
// order, not the ids', which suits StringGenFile because it looks texts up by id.
struct CConstText {
    // Its meaning depends on the table: an offset from STRING_ID_KEY_NAME_FIRST for keys, a
    // command code from 128 up for commands, and the string id itself for times and colours. A row
    // moved between tables needs its number converted.
    uint32_t id;
    // Plain ASCII, as Widen requires. Placeholders such as %num1% are passed on unchanged.
    const char* text;
};

// By key code; a numbered group's text sits at its first code.
const CConstText s_keyNames[] = {
    {0, "Alt"},
    {1, "Ctrl"},
    {2, "Shift"},
    {3, "'"},
    {4, "\\"},
    {5, "Caps Lock"},
    {6, ","},
    {7, "-"},
    {8, "="},
    {9, "Esc"},
    {10, "["},
    {11, "Num Lock"},
    {12, "."},
    {13, "]"},
    {14, ";"},
    {15, "/"},
    {16, "Print Screen"},
    {17, "`"},
    {18, "Backspace"},
    {19, "Delete"},
    {20, "Enter"},
    {21, "Space"},
    {22, "Tab"},
    {23, "End"},
    {24, "Home"},
    {25, "Insert"},
    {26, "Page Down"},
    {27, "Page Up"},
    {28, "Down Arrow"},
    {29, "Left Arrow"},
    {30, "Right Arrow"},
    {31, "Up Arrow"},
    {32, "F%num1%"},
    {44, "Scroll Lock"},
    {45, "Pause"},
    {46, "Left Windows"},
    {47, "Right Windows"},
    {58, "Menu"},
    {59, "Clear"},
    {60, "Help"},
    {61, "Select"},
    {62, "Execute"},
    {63, "Sleep"},
    {64, "Applications"},
    {91, "Num +"},
    {92, "Num ."},
    {93, "Num /"},
    {94, "Num *"},
    {95, "Num %num1%"},
    {105, "Num Enter"},
    {106, "Num -"},
    {107, "Mouse Button %num1%"},
    {112, "Kana"},
    {113, "Kanji"},
    {114, "Right Alt"},
    {115, "Right Ctrl"},
    {116, "Unknown Key"},
};

// By command code; the others are named by their number.
const CConstText s_commandNames[] = {
    {128, "Interact"},
    {129, "Command hero %num1%"},
    {135, "Show or hide the interface"},
    {136, "Chat"},
    {137, "Show names"},
    {138, "Hero window"},
    {139, "Inventory"},
    {140, "World map"},
    {141, "Options"},
    {142, "Quest log"},
    {143, "Skills window"},
    {144, "Nearest ally"},
    {145, "Strafe left"},
    {146, "Strafe right"},
    {147, "Next ally"},
    {148, "Call target"},
    {149, "Next foe"},
    {150, "Party member %num1%"},
    {158, "Previous foe"},
    {159, "Talk"},
    {160, "Follow"},
    {161, "Screenshot"},
    {162, "Turn left"},
    {163, "Turn right"},
    {164, "Use skill %num1%"},
    {172, "Move backward"},
    {173, "Move forward"},
    {174, "Mission map"},
    {175, "Close windows"},
    {177, "Nearest item"},
    {178, "Guild window"},
    {179, "Friends"},
    {180, "Weapon set %num1%"},
    {182, "Autorun"},
    {183, "Reverse camera"},
    {184, "Party window"},
    {185, "Nearest foe"},
    {186, "Guild panel"},
    {187, "Camera"},
    {188, "Cancel action"},
    {189, "Character"},
    {190, "Clear target"},
    {191, "Panel"},
    {192, "Reply"},
    {194, "Compass"},
    {195, "Sit"},
    {208, "Walk"},
    {218, "Score"},
    {228, "Help"},
    {229, "Hero %num2% skill %num1%"},
    {253, "Show others"},
};

// Rows need no order, since each carries its full id; 61774 sits beside 1630 because both are
// dates. Those two name the same three placeholders in a different order, so the number in a
// placeholder matters and not its place in the text.
const CConstText s_timeTexts[] = {
    {1592, "Sunday"},
    {1593, "Monday"},
    {1594, "Tuesday"},
    {1595, "Wednesday"},
    {1596, "Thursday"},
    {1597, "Friday"},
    {1598, "Saturday"},
    {1606, "January"},
    {1607, "February"},
    {1608, "March"},
    {1609, "April"},
    {1610, "May"},
    {1611, "June"},
    {1612, "July"},
    {1613, "August"},
    {1614, "September"},
    {1615, "October"},
    {1616, "November"},
    {1617, "December"},
    {1618, "Jan"},
    {1619, "Feb"},
    {1620, "Mar"},
    {1621, "Apr"},
    {1622, "May"},
    {1623, "Jun"},
    {1624, "Jul"},
    {1625, "Aug"},
    {1626, "Sep"},
    {1627, "Oct"},
    {1628, "Nov"},
    {1629, "Dec"},
    {1630, "%num2%.%num3%.%num4%"},
    {61774, "%num3%/%num2%/%num4%"},
    {1631, "%str1%, %num2% %str3% %num4%"},
    {1632, "AM"},
    {1633, "PM"},
    {1634, "%str1%:%str2% %str3%"},
    {100275, "%str1%:%str2%"},
    {1635, "%num1% %str1%"},
    {1636, "second(s)"},
    {1637, "minute(s)"},
    {1638, "hour(s)"},
    {1639, "day(s)"},
    {1640, "week(s)"},
    {1641, "month(s)"},
    {1642, "year(s)"},
    {31895, "%str1%:%str2%:%str3%"},
    {31896, "%str2%:%str3%"},
    {59835, "%num1% %str1% %num2% %str2%"},
};

const CConstText s_colorTexts[] = {
    {2174, "Blue"},    {2175, "Red"},   {2176, "Yellow"}, {2177, "Cyan"},
    {2178, "Magenta"}, {2179, "Green"}, {2180, "Grey"},
};

// The character constants' block: conditions, damage types (and their second form), factions,
// kinds (and their slaying form), medals.
const char* const s_conditions[9] = {"Bleeding", "Poisoned", "Diseased", "Burning",  "Blind",
                                     "Crippled", "Dazed",    "Weakened", "Exhausted"};
// Position decides the id, in both forms: "Cold" at index 3 becomes 98053, and "Cold damage"
// 98073. Inserting an entry in the middle would shift the ids after it, and the loop below repeats
// the count of 14 as a literal.
const char* const s_damageTypes[14] = {
    "Blunt", "Piercing", "Slashing", "Cold",   "Fire",      "Lightning", "Earth",
    "Chaos", "Dark",     "Holy",     "Shadow", "Sacrifice", "Life",      "Armor-ignoring"};
const char* const s_factions[4] = {"Neutral", "Tide", "Ember", "Realm"};
// Used twice like the damage types: "Undead" at index 2 gives 98102, and "Undead slaying" 98122.
const char* const s_kinds[12] = {"Beast",  "Spirit", "Undead", "Construct", "Plant",    "Insect",
                                 "Dragon", "Giant",  "Demon",  "Elemental", "Humanoid", "Other"};
const char* const s_medals[3] = {"Bronze", "Silver", "Gold"};

// Each byte becomes one UTF-16 unit, which is right for ASCII only. A UTF-8 character of several
// bytes would come out as several wrong characters.
std::u16string Widen(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

}   // namespace

std::vector<StringGenText> StringGenConstTexts() {
    std::vector<StringGenText> out;
    // Only the id and the text are filled in here; no row names a key.
    auto add = [&out](uint32_t id, const std::string& text) { out.push_back({id, Widen(text)}); };
    for (const CConstText& row : s_keyNames)
        add(STRING_ID_KEY_NAME_FIRST + row.id, row.text);
    // Every command gets a name; the groups' shared texts carry their numbers.
    for (uint32_t code = 128; code < 298; ++code) {
        // The fallback for codes without a row: 176 is not in the table and becomes "Command 176".
        // So do the later codes of a group, such as 130, because only the group's first code has a
        // row.
        std::string name = "Command " + std::to_string(code);
        // The scan runs to the end of the table, so if a code were listed twice the later row
        // would win.
        for (const CConstText& row : s_commandNames)
            if (row.id == code)
                name = row.text;
        // Code 128 lands on the first id of the block and code 297 on the 170th, so each of the
        // two blocks has to have room for 170 ids.
        add(STRING_ID_KEY_COMMAND_FIRST + code - 128, name);
        add(STRING_ID_KEY_BINDING_FIRST + code - 128, name);
    }
    // Pointers to whole arrays keep the row count that the inner loop needs. The list can hold
    // only tables of the same length, because arrays of different lengths are different types.
    for (const auto* table : {&s_timeTexts})
        for (const CConstText& row : *table)
            add(row.id, row.text);
    for (const CConstText& row : s_colorTexts)
        add(row.id, row.text);
    // Ids 98040 to 98048.
    for (uint32_t i = 0; i < 9; ++i)
        add(98040 + i, s_conditions[i]);
    // One pass fills both forms, which keeps them exactly 20 ids apart. The plain names may
    // therefore grow to 20 entries before they run into the second block.
    for (uint32_t i = 0; i < 14; ++i) {
        add(98050 + i, s_damageTypes[i]);
        // One side has to be a std::string, as two C strings cannot be joined with +.
        add(98070 + i, std::string(s_damageTypes[i]) + " damage");
    }
    for (uint32_t i = 0; i < 4; ++i)
        add(98090 + i, s_factions[i]);
    for (uint32_t i = 0; i < 12; ++i) {
        add(98100 + i, s_kinds[i]);
        add(98120 + i, std::string(s_kinds[i]) + " slaying");
    }
    // This block starts at 98141, not at a round number: "Bronze" is 98141 and "Gold" 98143.
    for (uint32_t i = 0; i < 3; ++i)
        add(98141 + i, s_medals[i]);
    return out;
}
