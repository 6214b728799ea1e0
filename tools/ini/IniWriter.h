// tools/ini/IniWriter.h: writes the UTF-16 INI profiles that the client's profile reader takes
// (base/services/Profile.h): sections of keys, each key a list of values, in the order they were
// added. Not part of the client. Refuses what the reader could not read back unchanged.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class CIniWriter {
public:
    // Adds the key to the section (made on first use). False, and nothing added, for a name the
    // reader would split or trim, a key the section already has (ASCII case ignored), or a value
    // with a double quote (the reader drops quotes).
    bool Add(const std::u16string& section, const std::u16string& key,
             const std::vector<std::u16string>& values);
    // The file: the byte-order mark, then "[section]" and "key=v0,v1" lines, CR LF ended, in
    // UTF-16 little-endian. Values that hold separators or outer blanks are quoted.
    std::vector<uint8_t> Bytes() const;

private:
    struct CKey {
        std::u16string name;
        std::vector<std::u16string> values;
    };
    struct CSection {
        std::u16string name;
        std::vector<CKey> keys;
    };
    std::vector<CSection> m_sections;
};

// The files the development realm serves from INI sources.
// Form file 96337: the forms of the UI shell, from one table.
std::vector<uint8_t> IniFormsFile();
// One control of a form: its name, top-down rectangle in design units and anchor letters.
struct CIniFormControl {
    const char16_t* name;
    int32_t x, y, w, h;
    const char16_t* anchors;
};
struct CIniForm {
    const char16_t* name;
    int32_t defW, defH;
    std::vector<CIniFormControl> controls;
};
// The in-game store's forms.
const std::vector<CIniForm>& IniStoreForms();
// The skill windows' forms.
const std::vector<CIniForm>& IniSkillForms();
// Archive file 10: the shipped phrase list of the chat filter (section "ChatFilter") and the
// message of the day's announcements (every other section).
std::vector<uint8_t> IniPhraseListFile();
