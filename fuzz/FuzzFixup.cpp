// The fix-up pass over what decoding makes of server text and string files: a template from a
// language's string file, and a coded string that fills it with a number and a text and adds a
// literal segment of its own, decoded in one of the languages that have string files. Input: u8
// language, u8 flags (bit 0: the gender flag; bit 1: the text goes through the encoder, which
// escapes it), u32 number, u16 template characters, the template, then the text and the
// segment's text, UTF-16, split at the first word 0xFFFF.
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "base/rtl/File.h"
#include "base/rtl/FileId.h"
#include "engine/text/TextFile.h"
#include "engine/text/TextInt.h"
#include "fuzz/FuzzUtil.h"
#include "tools/strings/StringGen.h"

namespace {

constexpr uint32_t FUZZ_FIXUP_ID = 5;
constexpr uint32_t FUZZ_FIXUP_LANGUAGES[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 17};

CFuzzOneFile s_fixupFile;   // every path opens the one file the input holds

void FuzzFixupDownload(uint32_t) {}

uint32_t s_delivered = 0;
void FuzzFixupResult(uintptr_t, const char16_t* text) {
    for (const char16_t* ch = text; *ch; ++ch)
        if (*ch < 32 && *ch != u'\n')
            __builtin_trap();   // control characters never reach a caller
    ++s_delivered;
}

std::u16string FuzzFixupText(CFuzzInput* in, size_t chars) {
    std::u16string text;
    for (size_t i = 0; i < chars && in->Remaining() >= 2; ++i)
        text += char16_t(in->U16());
    return text;
}

// A value as coded strings hold it: digits of base 0x7F00, most significant first.
void FuzzFixupPushValue(std::u16string* words, uint32_t value) {
    std::u16string digits;
    do {
        digits += char16_t(value % 0x7F00);
        value /= 0x7F00;
    } while (value);
    for (size_t i = digits.size(); i-- > 0;)
        *words += char16_t(WORD_VALUE_BASE + digits[i] + (i ? WORD_BIT_MORE : 0));
}

// Words below 10 end or break a literal run; the validator refuses them, so they are left out.
std::u16string FuzzFixupLiteral(const std::u16string& text) {
    std::u16string literal;
    for (char16_t ch : text)
        if (ch >= STRING_CHAR_FIRST)
            literal += ch;
    return literal;
}

}   // namespace

extern "C" int QV_FUZZ_ENTRY(fixup)(const uint8_t* data, size_t size) {
    FuzzSetUp();
    CFuzzInput in(data, size);
    uint32_t language = FUZZ_FIXUP_LANGUAGES[in.U8() % std::size(FUZZ_FIXUP_LANGUAGES)];
    uint32_t flags = in.U8();
    uint32_t number = in.U32();
    std::u16string templ = FuzzFixupText(&in, in.U16());
    std::u16string rest = FuzzFixupText(&in, in.Remaining() / 2);
    size_t split = rest.find(char16_t(0xFFFF));
    std::u16string text = FuzzFixupLiteral(rest.substr(0, split));
    std::u16string segment =
        FuzzFixupLiteral(split == rest.npos ? std::u16string() : rest.substr(split + 1));

    // A string file holds no NUL inside a text: its reader ends the text there.
    std::erase(templ, u'\0');
    s_fixupFile.content = StringGenFile(0, {{FUZZ_FIXUP_ID, templ}});

    TextTestResetContext();
    FileSetDouble(&s_fixupFile);
    TextSetDownloadFunc(FuzzFixupDownload, TEXT_STRINGS_PER_FILE);
    char16_t path[3];
    BuildArchiveFilePath(0x6000 + language, path);
    const char16_t* table[] = {path};
    TextSetLanguageFiles(language, 1, table);
    TextSetLanguage(language);
    TextSetGender(flags & 1);

    std::u16string words;
    if (flags & 2) {
        words = TextEncodeParams(FUZZ_FIXUP_ID, TEXT_PARAM_NUM_FIRST, number, TEXT_PARAM_STR_FIRST,
                                 text.c_str(), 0);   // up to its TERM_FINAL
    } else {
        FuzzFixupPushValue(&words, FUZZ_FIXUP_ID);
        words += char16_t(uint32_t(WORD_VALUE_BASE) + TEXT_PARAM_NUM_FIRST);
        FuzzFixupPushValue(&words, number);
        words += char16_t(uint32_t(WORD_VALUE_BASE) + TEXT_PARAM_STR_FIRST);
        words += text;
        words += TERM_INTERMEDIATE;
    }
    if (!segment.empty()) {
        words += CONCAT_LITERAL;
        words += segment;
        words += TERM_INTERMEDIATE;
    }
    words += TERM_FINAL;
    if (!TextValidateCoded(words.c_str()))
        __builtin_trap();   // built to the grammar
    s_delivered = 0;
    TextDecode(words.c_str(), FuzzFixupResult, 0);
    TextUpdate(16);
    if (s_delivered != 1)
        __builtin_trap();   // every decode ends with one answer
    TextRecycleBuffers();
    return 0;
}
