// qv/const/ConstKey.h: key codes and game-command codes: their display names as coded texts, and
// the constant default key-binding table. Any thread (the names use the thread's text scratch).
#pragma once
#include <cstdint>

// Key codes 0 .. CONST_KEY_BINDINGS - 1 name keys, CONST_KEY_FIRST .. CONST_KEY_TERM - 1 game
// commands; the name tables hold no other code.
enum : uint32_t {
    CONST_KEY_BINDINGS = 117,
    CONST_KEY_FIRST = 128,
    CONST_KEY_TERM = 298,
};

// The game commands by what they do; the walking commands are the walking code's (WALK_KEY_*). A
// numbered group names its first and last code (the code less the first is the group's index).
// The commands from CONST_KEY_TERM to CONST_KEY_COMMAND_LAST have no binding text: the game view
// registers them itself.
enum : uint32_t {
    CONST_KEY_INTERACT = 128,
    CONST_KEY_WEAPON_SET_FIRST = 129,
    CONST_KEY_WEAPON_SET_LAST = 132,
    CONST_KEY_CLOSE_ALL_DIALOGS = 133,
    CONST_KEY_WEAPON_SET_CYCLE = 134,
    CONST_KEY_QUIT = 135,
    CONST_KEY_CHAT = 136,
    CONST_KEY_NAMES_FIRST = 137,   // held
    CONST_KEY_ATTRIBUTES = 138,
    CONST_KEY_INVENTORY = 139,
    CONST_KEY_WORLD_MAP = 140,
    CONST_KEY_OPTIONS = 141,
    CONST_KEY_QUEST_LOG = 142,
    CONST_KEY_DECK_BUILDER = 143,
    CONST_KEY_CAMERA_REVERSE = 144,   // held
    CONST_KEY_TARGET_NEAREST_FOE = 147,
    CONST_KEY_NAMES_SECOND = 148,   // held
    CONST_KEY_TARGET_NEXT_FOE = 149,
    CONST_KEY_PARTY_MEMBER_FIRST = 150,   // members 0 to 7
    CONST_KEY_PARTY_MEMBER_LAST = 157,
    CONST_KEY_TARGET_PREV_FOE = 158,
    CONST_KEY_TARGET_PARTY_PLAYER = 159,
    CONST_KEY_TARGET_SELF = 160,
    CONST_KEY_CHAT_WINDOW = 161,
    CONST_KEY_SKILL_FIRST = 164,   // skill bar slots 0 to 7
    CONST_KEY_SKILL_LAST = 171,
    CONST_KEY_ACTION_CANCEL = 175,
    CONST_KEY_FREE_LOOK = 176,   // held
    CONST_KEY_BAG_FIRST = 178,   // bags 0 to 3
    CONST_KEY_BAG_LAST = 181,
    CONST_KEY_MAP_WINDOW = 182,
    CONST_KEY_INV_AGGREGATE = 184,
    CONST_KEY_FRIENDS = 185,
    CONST_KEY_GUILD = 186,
    CONST_KEY_TARGET_NEAREST_ALLY = 188,
    CONST_KEY_SCORE_CHART = 189,
    CONST_KEY_CHAT_REPLY = 190,
    CONST_KEY_PARTY_WINDOW = 191,
    CONST_KEY_OBSERVE = 194,
    CONST_KEY_TARGET_NEAREST_ITEM = 195,
    CONST_KEY_TARGET_NEXT_ITEM = 196,
    CONST_KEY_TARGET_PREV_ITEM = 197,
    CONST_KEY_PARTY_MEMBER_MORE_FIRST = 198,   // members 8 to 11
    CONST_KEY_PARTY_MEMBER_MORE_LAST = 201,
    CONST_KEY_PARTY_MEMBER_NEXT = 202,
    CONST_KEY_PARTY_MEMBER_PREV = 203,
    CONST_KEY_INTERACT_MOVE_TO = 204,
    CONST_KEY_DROP_BUNDLE = 205,
    CONST_KEY_ZOOM_IN = 206,
    CONST_KEY_ZOOM_OUT = 207,
    CONST_KEY_SUPPRESS_ACTIONS = 208,   // held
    CONST_KEY_TEMPLATE_FIRST = 209,     // template dialog kinds 2 to 6
    CONST_KEY_TEMPLATE_LAST = 213,
    CONST_KEY_COMMAND_HENCHMEN = 214,
    CONST_KEY_COMMAND_HERO1 = 215,
    CONST_KEY_COMMAND_HERO2 = 216,
    CONST_KEY_COMMAND_HERO3 = 217,
    CONST_KEY_PVP_ITEM_CREATE = 218,
    CONST_KEY_COMMAND_PARTY_CANCEL = 219,
    CONST_KEY_HERO_COMMANDER_FIRST = 220,   // commander slots 0 to 2
    CONST_KEY_HERO_COMMANDER_LAST = 222,
    CONST_KEY_PET_COMMANDER_OWN = 223,
    CONST_KEY_PET_COMMANDER_FIRST = 224,   // commander slots 0 to 2
    CONST_KEY_PET_COMMANDER_LAST = 226,
    CONST_KEY_TARGET_CLEAR = 227,
    CONST_KEY_HELP_GUIDE = 228,
    // The hero skill keys: eight skill slots for each of seven heroes, in two runs around the
    // party minions' and the later commanders' keys.
    CONST_KEY_HERO_SKILL_FIRST = 229,
    CONST_KEY_HERO_SKILL_LAST = 293,
    CONST_KEY_HERO_SKILLS = 8,
    CONST_KEY_HERO1_SKILL = 229,
    CONST_KEY_HERO2_SKILL = 237,
    CONST_KEY_HERO3_SKILL = 245,
    CONST_KEY_PARTY_MINIONS = 253,
    CONST_KEY_PET_COMMANDER_MORE_FIRST = 254,   // commander slots 3 to 6
    CONST_KEY_PET_COMMANDER_MORE_LAST = 257,
    CONST_KEY_COMMAND_HERO4 = 258,
    CONST_KEY_COMMAND_HERO5 = 259,
    CONST_KEY_COMMAND_HERO6 = 260,
    CONST_KEY_COMMAND_HERO7 = 261,
    CONST_KEY_HERO4_SKILL = 262,
    CONST_KEY_HERO5_SKILL = 270,
    CONST_KEY_HERO6_SKILL = 278,
    CONST_KEY_HERO7_SKILL = 286,
    CONST_KEY_HERO_COMMANDER_MORE_FIRST = 294,   // commander slots 3 to 6
    CONST_KEY_HERO_COMMANDER_MORE_LAST = 297,
    CONST_KEY_TARGET_SMART = 300,
    CONST_KEY_CAMERA_SECOND_AGENT = 301,
    CONST_KEY_TARGET_CLEAR_OR_CLOSE = 302,
    CONST_KEY_START_MENU = 303,
    CONST_KEY_NAMES_ALL = 304,   // held
    CONST_KEY_TARGET_SCREEN_NEXT = 305,
    CONST_KEY_TARGET_SCREEN_PREV = 306,
    CONST_KEY_COMMAND_LAST = 306,
};

// CONST_KEY_BINDINGS entries, constant.
const uint32_t* ConstKeyGetDefaultBindings();

// A coded text naming the key or command with this code: a key that types a printable character
// in the user's keyboard layout is named by that character. A code of neither range (a stored
// binding from a damaged file) is named by text 100298 (no text).
const char16_t* ConstKeyGetNameText(uint32_t code);
// The coded text the key bindings page lists for a command (CONST_KEY_FIRST .. CONST_KEY_TERM - 1).
const char16_t* ConstKeyGetCommandText(uint32_t code);
// Codes of a numbered group (F1 to F12, the number pad's digits, the mouse buttons, numbered
// commands) share one text with the code's numbers as parameters: the first code of the group
// whose text names this code, the code itself outside the groups.
uint32_t ConstKeyGetGroupFirst(uint32_t code);
