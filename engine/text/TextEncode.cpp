// The encoder of coded strings: one segment at a time onto a buffer whose last word is always
// TERM_FINAL, every input and result checked by the parser in asserting mode.
#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "engine/text/TextInt.h"

static constexpr uint32_t TEXT_DIGIT_BASE = 0x7F00;

// Replaces the buffer's final word by CONCAT_CODED, so that a further segment can follow.
void CEncoder::Begin() {
    if (!m_buffer->Count())
        return;
    ASSERT_TEXT(m_buffer->Top() == TERM_FINAL, "*buffer->Top() == TERM_FINAL");
    m_buffer->Top() = CONCAT_CODED;
}

void CEncoder::AppendValue(uint64_t value) {
    if (value >= TEXT_DIGIT_BASE) {
        uint64_t e = TEXT_DIGIT_BASE;
        while (value / e >= TEXT_DIGIT_BASE)
            e *= TEXT_DIGIT_BASE;
        while (e > 1) {
            m_buffer->Add(
                char16_t((value / e) % TEXT_DIGIT_BASE + WORD_VALUE_BASE + WORD_BIT_MORE));
            e /= TEXT_DIGIT_BASE;
        }
    }
    m_buffer->Add(char16_t(value % TEXT_DIGIT_BASE + WORD_VALUE_BASE));
}

// Copies one value of an existing string; returns the position after it.
const char16_t* CEncoder::CopyValue(const char16_t* data) {
    for (;;) {
        char16_t word = *data++;
        ASSERT_TEXT(TextIsValueWord(word), "(value & ~WORD_BIT_MORE) >= WORD_VALUE_BASE");
        m_buffer->Add(word);
        if (!(word & WORD_BIT_MORE))
            return data;
    }
}

static void TextValidateInput(const char16_t* codedString) {
    ASSERT(codedString);
    const char16_t* term = codedString + TextCodedWords(codedString);
    ASSERT_TEXT(CParser::Validate(codedString, term, true) == term,
                "CParser::Validate(buffer->Ptr(), buffer->Term(), true ) == buffer->Term()");
}

void CEncoder::AppendPairs(va_list* pairs) {
    for (;;) {
        uint32_t code = va_arg(*pairs, uint32_t);
        if (!code)
            return;
        ASSERT(code <= TEXT_PARAM_LAST);
        m_buffer->Add(char16_t(WORD_VALUE_BASE + code));
        if (code >= TEXT_PARAM_STR_FIRST && code < TEXT_PARAM_CODED_FIRST) {
            const char16_t* text = va_arg(*pairs, const char16_t*);
            ASSERT_TEXT(text, "string");
            for (; *text; ++text) {
                // Escaped, so that markers made by decoding are never taken for player text.
                if (*text == u'[' || *text == u'\\' || *text == u']')
                    m_buffer->Add(u'\\');
                m_buffer->Add(*text);
            }
            m_buffer->Add(TERM_INTERMEDIATE);
        } else if (code >= TEXT_PARAM_CODED_FIRST && code < TEXT_PARAM_RESOLVE_FIRST) {
            const char16_t* nested = va_arg(*pairs, const char16_t*);
            TextValidateInput(nested);
            m_buffer->Append(nested, TextCodedWords(nested) - 1);
            m_buffer->Add(TERM_INTERMEDIATE);
        } else {
            AppendValue(va_arg(*pairs, uint32_t));
        }
    }
}

void CEncoder::Finish() {
    ASSERT_TEXT(m_buffer->Top() != TERM_FINAL, "*m_buffer->Top() != TERM_FINAL");
    ASSERT_TEXT(m_buffer->Top() != CONCAT_CODED, "*m_buffer->Top() != CONCAT_CODED");
    ASSERT_TEXT(m_buffer->Top() != CONCAT_LITERAL, "*m_buffer->Top() != CONCAT_LITERAL");
    m_buffer->Add(TERM_FINAL);
    ASSERT_TEXT(CParser::Validate(m_buffer->Ptr(), m_buffer->Term(), true) == m_buffer->Term(),
                "CParser::Validate(buffer->Ptr(), buffer->Term(), true ) == buffer->Term()");
}

void CEncoder::EncodeSegment(uint32_t stringId, va_list* pairs) {
    Begin();
    const TextContext* context = TextContextGet();
    if (TextIsSecured(context, stringId)) {
        // Enciphered entries come only from the servers, with their key.
        LogMsgW(2, u"Text: Encoding encrypted string (%u). Check this string's security field.",
                stringId);
        stringId = 0;
    }
    AppendValue(stringId);
    if (pairs)
        AppendPairs(pairs);
    Finish();
}

void CEncoder::AppendCoded(const char16_t* codedString) {
    TextValidateInput(codedString);
    ASSERT(codedString[0]);
    Begin();
    m_buffer->Append(codedString, TextCodedWords(codedString) - 1);
    Finish();
}

void CEncoder::EncodeCodedParams(const char16_t* codedString, va_list* pairs) {
    TextValidateInput(codedString);
    Begin();
    const char16_t* data = CopyValue(codedString);
    if (*data & WORD_BIT_MORE)
        CopyValue(data);   // the key
    AppendPairs(pairs);
    Finish();
}
