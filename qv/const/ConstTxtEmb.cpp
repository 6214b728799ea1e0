// The embedded texts in the language the system's code page and the user's language agree on,
// and the string security bits. Calls are recorded for the start-up's tests.
#include "qv/const/ConstTxtEmb.h"

#include "base/os/win32/OsSystemInfo.h"
#include "base/rtl/Assert.h"
#include "platform/stub/Stub.h"
#include "qv/const/ConstInt.h"

// Columns of the embedded text table.
enum : uint32_t {
    TEXTEMB_COLUMN_ENGLISH,
    TEXTEMB_COLUMN_KOREAN,
    TEXTEMB_COLUMN_FRENCH,
    TEXTEMB_COLUMN_GERMAN,
    TEXTEMB_COLUMN_ITALIAN,
    TEXTEMB_COLUMN_SPANISH,
    TEXTEMB_COLUMN_CHINESE_TRADITIONAL,
    TEXTEMB_COLUMN_CHINESE_SIMPLIFIED,
    TEXTEMB_COLUMN_JAPANESE,
    TEXTEMB_COLUMN_POLISH,
    TEXTEMB_COLUMN_RUSSIAN,
};

// Texts before any string file: a column only when the code page can show it, so a French user
// on a Korean code page reads English rather than unreadable bytes.
uint32_t ConstTxtEmbGetColumn(uint32_t codePageId, uint32_t language) {
    switch (codePageId) {
        case 1:
            if (language >= OS_LANGUAGE_FRENCH && language <= OS_LANGUAGE_SPANISH)
                return TEXTEMB_COLUMN_FRENCH + (language - OS_LANGUAGE_FRENCH);
            break;
        case 2:
            if (language == OS_LANGUAGE_KOREAN)
                return TEXTEMB_COLUMN_KOREAN;
            break;
        case 3:
            if (language == OS_LANGUAGE_CHINESE_TRADITIONAL)
                return TEXTEMB_COLUMN_CHINESE_TRADITIONAL;
            break;
        case 4:
            if (language == OS_LANGUAGE_CHINESE_SIMPLIFIED)
                return TEXTEMB_COLUMN_CHINESE_SIMPLIFIED;
            break;
        case 5:
            if (language == OS_LANGUAGE_JAPANESE)
                return TEXTEMB_COLUMN_JAPANESE;
            break;
        case 6:
            if (language == OS_LANGUAGE_POLISH)
                return TEXTEMB_COLUMN_POLISH;
            break;
        case 7:
            if (language == OS_LANGUAGE_RUSSIAN)
                return TEXTEMB_COLUMN_RUSSIAN;
            break;
    }
    return TEXTEMB_COLUMN_ENGLISH;
}

const char* ConstTxtEmbGetString(uint32_t textEmb) {
    ASSERT(textEmb < TEXTEMBS);
    StubRecordf("ConstTxtEmbGetString", "%u", textEmb);
    const ConstEmbeddedText& row = s_embeddedText[textEmb];
    return row.texts[ConstTxtEmbGetColumn(OsGetCodePageId(), OsGetUserLanguage())];
}

// One bit per string id; no string is secure in this build's tables.
static const uint32_t s_securityBits[(CONST_TEXT_STRINGS + 31) / 32] = {};

const uint32_t* ConstTextGetSecurityBits() {
    StubRecord("ConstTextGetSecurityBits");
    return s_securityBits;
}
