// The INI files the development realm serves: the UI's forms and the shipped chat phrase list.
// Screens add their forms to s_forms as they come.
#include <string>

#include "base/rtl/Assert.h"
#include "tools/ini/IniWriter.h"

namespace {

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

const std::vector<CIniForm>& IniForms() {
    static const std::vector<CIniForm> s_forms = {
        // The screen holds the root frame, the root every screen.
        {u"SCREEN", 800, 600, {{u"Root", 0, 0, 800, 600, u"SLRTB"}}},
        {u"UiRoot",
         800,
         600,
         {
             {u"Game", 0, 0, 800, 600, u"LRTB"},
             {u"BtnMin", 731, 2, 21, 21, u"RT"},
             {u"BtnRestore", 754, 2, 21, 21, u"RT"},
             {u"BtnExit", 777, 2, 21, 21, u"RT"},
             {u"RatingKorea", 272, 236, 256, 128, u""},   // the rating notice
         }},
    };
    return s_forms;
}

// {phrase, action, option}
struct CIniPhrase {
    const char16_t* phrase;
    const char16_t* action;
    const char16_t* option;
};
const CIniPhrase s_phrases[] = {
    {u"gold for sale", u"Suppress", u""},
    {u"cheap gold", u"Suppress", u""},
    {u"darn", u"Censor", u"Word"},
    {u"blasted", u"Censor", u""},
};

}   // namespace

std::vector<uint8_t> IniFormsFile() {
    CIniWriter file;
    auto number = [](int32_t value) {
        std::string text = std::to_string(value);
        return std::u16string(text.begin(), text.end());
    };
    for (const CIniForm& form : IniForms()) {
        bool added = file.Add(form.name, u"DefSize", {number(form.defW), number(form.defH)});
        for (const CIniFormControl& control : form.controls)
            added = file.Add(form.name, control.name,
                             {number(control.x), number(control.y), number(control.w),
                              number(control.h), control.anchors}) &&
                    added;
        ASSERT(added);   // the table's names are plain and unique
    }
    return file.Bytes();
}

std::vector<uint8_t> IniPhraseListFile() {
    CIniWriter file;
    for (const CIniPhrase& phrase : s_phrases) {
        std::vector<std::u16string> values = {phrase.action};
        if (phrase.option[0])
            values.push_back(phrase.option);
        bool added = file.Add(u"ChatFilter", phrase.phrase, values);
        ASSERT(added);
    }
    return file.Bytes();
}
