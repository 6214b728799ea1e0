// qv/const/ConstKey.h: the constant default key-binding table and the keys' names. Any thread.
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

// A coded text naming the key with this code.
const char16_t* ConstKeyGetNameText(uint32_t code);
