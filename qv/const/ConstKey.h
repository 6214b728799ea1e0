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
