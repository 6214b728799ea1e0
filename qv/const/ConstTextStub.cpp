// Stand-ins of the key-name and time texts until their tables are built: the least the windows
// need to show something.
#include "engine/text/Text.h"
#include "qv/const/ConstKey.h"
#include "qv/const/ConstTime.h"

const char16_t* ConstKeyGetNameText(uint32_t code) {
    return TextEncodeParams(8, 1, code, 0);
}

const char16_t* ConstTimeFormatElapsed(uint32_t seconds) {
    return TextEncodeParams(1635, 1, seconds, 0);
}
