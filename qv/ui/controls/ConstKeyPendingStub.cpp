// A temporary stand-in for the constant tables' key names until they land in qv/const: the name
// is the key's code as a number in the key-name text.
#include <cstdint>

#include "engine/text/Text.h"

const char16_t* ConstKeyGetNameText(uint32_t code);

const char16_t* ConstKeyGetNameText(uint32_t code) {
    return TextEncodeParams(8, 1, code, 0);
}
