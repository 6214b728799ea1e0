// The profile writer. The reader (base/services/Profile.cpp) trims blanks around names and values,
// ends a name at '=', ';' after a blank, ']' or a line end, and splits values at ',': whatever
// would come back different is refused (names) or quoted (values).
#include "tools/ini/IniWriter.h"

namespace {

// Builds a profile in memory in two phases. Add first checks the names and values, then finds or
// makes the section and stores the key, so a refused call leaves the stored sections as they were.
// Bytes walks the stored sections in the order they were added and turns them into text, deciding
// there which values need quotes. Nothing is kept in quoted form, so names are compared as the
// caller gave them.
bool IniIsBlank(char16_t ch) {
    return ch == u' ' || ch == u'\t' || ch == u'\r' || ch == u'\n';
}

// Folds only A to Z, so u'Q' (0x51) becomes 0x71, while accented letters must match exactly.
char16_t IniLower(char16_t ch) {
    return ch >= u'A' && ch <= u'Z' ? char16_t(ch + 32) : ch;
}

bool IniSameName(const std::u16string& a, const std::u16string& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (IniLower(a[i]) != IniLower(b[i]))
            return false;
    }
    return true;
}

// Names are never quoted: they must read back as they are.
bool IniNameIsPlain(const std::u16string& name, bool section) {
    // The empty test has to come first: front() and back() are undefined on an empty string.
    if (name.empty() || IniIsBlank(name.front()) || IniIsBlank(name.back()))
        return false;
    if (!section && (name.front() == u'[' || name.front() == u';'))
        return false;
    for (char16_t ch : name) {
        // The closing character depends on the kind of name: a section may contain '=' and a key
        // may contain ']', but not the other way round.
        if (ch == 0 || ch == u'\r' || ch == u'\n' || ch == u'"' || ch == u';' ||
            (section ? ch == u']' : ch == u'='))
            return false;
    }
    return true;
}

bool IniValueNeedsQuotes(const std::u16string& value) {
    if (!value.empty() && (IniIsBlank(value.front()) || IniIsBlank(value.back())))
        return true;
    for (char16_t ch : value) {
        if (ch == u',' || ch == u';' || ch == u'\r' || ch == u'\n')
            return true;
    }
    return false;
}

// Writes the low byte first whatever the host's byte order: U+00E9 goes out as E9 00. Surrogate
// pairs pass through as two units.
void IniPut(std::vector<uint8_t>* bytes, const std::u16string& text) {
    for (char16_t ch : text) {
        bytes->push_back(uint8_t(ch));
        bytes->push_back(uint8_t(ch >> 8));
    }
}

}   // namespace

bool CIniWriter::Add(const std::u16string& section, const std::u16string& key,
                     const std::vector<std::u16string>& values) {
    if (!IniNameIsPlain(section, true) || !IniNameIsPlain(key, false))
        return false;
    for (const std::u16string& value : values) {
        if (value.find(u'"') != std::u16string::npos ||
            value.find(char16_t(0)) != std::u16string::npos)
            return false;
    }
    CSection* target = nullptr;
    for (CSection& existing : m_sections) {
        if (IniSameName(existing.name, section))
            target = &existing;
    }
    if (!target) {
        // push_back may move the sections, so the pointer is taken from back() only afterwards.
        m_sections.push_back({section, {}});
        target = &m_sections.back();
    }
    // A section made just above has no keys, so this can refuse only in one that already existed
    // and leaves no empty section behind.
    for (const CKey& existing : target->keys) {
        if (IniSameName(existing.name, key))
            return false;
    }
    target->keys.push_back({key, values});
    return true;
}

std::vector<uint8_t> CIniWriter::Bytes() const {
    std::vector<uint8_t> bytes;
    IniPut(&bytes, u"\xFEFF");
    for (const CSection& section : m_sections) {
        IniPut(&bytes, u"[" + section.name + u"]\r\n");
        for (const CKey& key : section.keys) {
            std::u16string line = key.name + u"=";
            for (size_t i = 0; i < key.values.size(); ++i) {
                if (i)
                    line += u",";
                const std::u16string& value = key.values[i];
                // Quotes go round single values, not the whole list: {"a,b", "c"} under k becomes
                // k="a,b",c.
                line += IniValueNeedsQuotes(value) ? u"\"" + value + u"\"" : value;
            }
            IniPut(&bytes, line + u"\r\n");
        }
        IniPut(&bytes, u"\r\n");
    }
    return bytes;
}
