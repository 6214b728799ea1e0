// qv/const/ConstKey.h: the constant default key-binding table. Any thread.
#pragma once
#include <cstdint>

enum : uint32_t {
    CONST_KEY_BINDINGS = 117,
};

// CONST_KEY_BINDINGS entries, constant.
const uint32_t* ConstKeyGetDefaultBindings();
