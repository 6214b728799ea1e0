// engine/controls/CtlCodedText.cpp: coded text held by controls.
#include "engine/controls/CtlInt.h"

#include <string>

// The array grows in steps of this many characters.
static constexpr size_t CTL_TEXT_GROWTH = 128;

static size_t CtlTextLength(const char16_t* text) {
    return text ? std::char_traits<char16_t>::length(text) : 0;
}

static void CtlTextAppend(std::vector<char16_t>& chars, const char16_t* text) {
    size_t count = CtlTextLength(text);
    size_t needed = chars.size() + count + 1;
    if (needed > chars.capacity())
        chars.reserve((needed + CTL_TEXT_GROWTH - 1) / CTL_TEXT_GROWTH * CTL_TEXT_GROWTH);
    if (count)
        chars.insert(chars.end(), text, text + count);
    chars.push_back(u'\0');
}

CCtlCodedText::CCtlCodedText() {
    Assign(u"", 0);
}

void CCtlCodedText::Assign(const char16_t* text, int32_t display) {
    m_chars.clear();
    CtlTextAppend(m_chars, text);
    m_display = display;
}

void CCtlCodedText::SetCoded(FrameId frameId, const char16_t* coded, uint32_t param) {
    Assign(coded, -1);
    // The text may arrive, and the array grow, before the decoder returns: it reads a copy.
    std::u16string request(m_chars.data());
    FrameDecodeText(frameId, request.c_str(), param);
}

void CCtlCodedText::SetLiteral(const char16_t* text) {
    Assign(text, 0);
}

bool CCtlCodedText::OnDecoded(const FrameMsgTextDecoded* decoded) {
    if (m_display >= 0)
        return false;
    int32_t start = int32_t(m_chars.size());
    CtlTextAppend(m_chars, decoded->text);
    m_display = start;
    return true;
}

bool CCtlCodedText::OnFontSet(FrameId frameId, uint32_t param) {
    if (IsLiteral())
        return false;
    // Cut back to the coded string and its terminator.
    m_chars.resize(CtlTextLength(m_chars.data()) + 1);
    m_display = -1;
    std::u16string request(m_chars.data());
    FrameDecodeText(frameId, request.c_str(), param);
    return true;
}

const char16_t* CCtlCodedText::Display() const {
    if (m_display < 0)
        return u"";
    return m_chars.data() + m_display;
}

const char16_t* CCtlCodedText::Coded() const {
    return IsLiteral() ? nullptr : m_chars.data();
}
