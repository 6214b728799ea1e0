// Key and command names: the layout's own character for a typing key, else the name tables, whose
// numbered groups share one text with numbers.
#include "qv/const/ConstKey.h"

#include <iterator>

#include "base/os/win32/OsInput.h"
#include "engine/text/Text.h"
#include "qv/const/Const.h"
#include "qv/const/ConstInt.h"

namespace {

// Codes first to last take the text of code `text` with the numbers code - offset and, when not
// 0, second.
struct ConstKeyGroup {
    uint32_t first;
    uint32_t last;
    uint32_t text;
    uint32_t offset;
    uint32_t second;
};

constexpr ConstKeyGroup s_keyGroups[] = {
    {32, 43, 32, 31, 0},     {95, 104, 95, 95, 0},    {107, 111, 107, 106, 0},
    {129, 132, 129, 128, 0}, {150, 157, 150, 149, 0}, {164, 171, 164, 163, 0},
    {180, 181, 180, 179, 0}, {198, 201, 150, 189, 0}, {229, 236, 229, 228, 1},
    {237, 244, 229, 236, 2}, {245, 252, 229, 244, 3}, {262, 269, 229, 261, 4},
    {270, 277, 229, 269, 5}, {278, 285, 229, 277, 6}, {286, 293, 229, 285, 7},
};

// The number pad's keys are named by the table: they type the same characters as other keys.
constexpr uint32_t KEY_NUMPAD_FIRST = 91;
constexpr uint32_t KEY_NUMPAD_LAST = 106;

// Text ids are resolved by the caller's table; a group's numbers go in parameters 1 and 2.
const char16_t* ConstKeyEncode(uint32_t code, uint32_t textId) {
    for (const ConstKeyGroup& group : s_keyGroups) {
        if (code < group.first || code > group.last)
            continue;
        if (group.second)
            return TextEncodeParams(textId, 1, code - group.offset, 2, group.second, 0);
        return TextEncodeParams(textId, 1, code - group.offset, 0);
    }
    return TextEncode(textId);
}

}   // namespace

uint32_t ConstKeyGetGroupFirst(uint32_t code) {
    for (const ConstKeyGroup& group : s_keyGroups)
        if (code >= group.first && code <= group.last)
            return group.text;
    return code;
}

const char16_t* ConstKeyGetNameText(uint32_t code) {
    if (code < CONST_KEY_BINDINGS && (code < KEY_NUMPAD_FIRST || code > KEY_NUMPAD_LAST)) {
        const uint32_t ch = OsInputGetKeyChar(code);
        if (ch > 32 && ch != 127) {
            const char16_t text[2] = {char16_t(ch), 0};
            return TextEncodeParams(CONST_TEXT_LITERAL, TEXT_PARAM_STR_FIRST, text, 0);
        }
    }
    if (code < CONST_KEY_BINDINGS)
        return ConstKeyEncode(code, s_keyName[code]);
    // Bindings are read back from the preferences file, so any code can arrive here.
    if (code < CONST_KEY_FIRST || code >= CONST_KEY_TERM)
        return TextEncode(CONST_TEXT_NONE);
    return ConstKeyEncode(code, s_keyInfo[code - CONST_KEY_FIRST].nameTextId);
}

const char16_t* ConstKeyGetCommandText(uint32_t code) {
    ASSERT_TEXT(code >= CONST_KEY_FIRST, "key >= CONST_KEY_FIRST");
    ASSERT_TEXT(code < CONST_KEY_TERM, "key < CONST_KEY_TERM");
    return ConstKeyEncode(code, s_keyInfo[code - CONST_KEY_FIRST].bindingTextId);
}
