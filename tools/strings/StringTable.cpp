// The project's own texts, by string id: English for every language, and a few texts of other
// languages over it. Templates name their parameters "%num1%" to "%num6%" and "%str1%" to
// "%str3%", and carry the fix-up markers of their language. Add a row to add a text.
#include <cstring>
#include <mutex>

#include "base/rtl/Assert.h"
#include "base/rtl/Str.h"
#include "tools/strings/StringGen.h"

namespace {

struct CSourceRow {
    uint32_t language;
    uint32_t id;
    const char* text;   // UTF-8
};

constexpr uint32_t ENGLISH = 0;

const CSourceRow s_source[] = {
    {ENGLISH, STRING_ID_INVALID, ""},
    {ENGLISH, STRING_ID_OK, "OK"},
    {ENGLISH, STRING_ID_CANCEL, "Cancel"},
    {ENGLISH, STRING_ID_YES, "Yes"},
    {ENGLISH, STRING_ID_NO, "No"},
    {ENGLISH, 5, "Close"},
    {ENGLISH, 6, "Back"},
    {ENGLISH, 7, "Next"},
    {ENGLISH, 8, "Accept"},
    {ENGLISH, 9, "Decline"},
    {ENGLISH, 10, "Log In"},
    {ENGLISH, 11, "E-mail"},
    {ENGLISH, 12, "Password"},
    {ENGLISH, 13, "Remember e-mail"},
    {ENGLISH, 14, "Create Account"},
    {ENGLISH, 15, "Connecting..."},
    {ENGLISH, 16, "Logging in..."},
    {ENGLISH, 17, "The connection to the server was lost."},
    {ENGLISH, 18, "The e-mail or the password is not correct."},
    {ENGLISH, 19, "Exit"},
    {ENGLISH, 30, "Play"},
    {ENGLISH, 31, "Character Select"},
    {ENGLISH, 32, "Create Character"},
    {ENGLISH, 33, "Delete Character"},
    {ENGLISH, 34, "Delete %str1%? This cannot be undone."},
    {ENGLISH, 35, "Character Name"},
    {ENGLISH, 36, "Appearance"},
    {ENGLISH, 37, "Profession"},
    {ENGLISH, 38, "Male"},
    {ENGLISH, 39, "Female"},
    {ENGLISH, 40, "That name is already taken."},
    {ENGLISH, 50, "Options"},
    {ENGLISH, 51, "Graphics"},
    {ENGLISH, 52, "Sound"},
    {ENGLISH, 53, "Controls"},
    {ENGLISH, 54, "Interface"},
    {ENGLISH, 55, "Master Volume"},
    {ENGLISH, 56, "Resolution"},
    {ENGLISH, 57, "Apply"},
    {ENGLISH, 60, "Loading..."},
    {ENGLISH, 61, "Downloading %num1% file[s]..."},
    {ENGLISH, 70, "Party"},
    {ENGLISH, 71, "Guild"},
    {ENGLISH, 72, "Inventory"},
    {ENGLISH, 73, "Skills"},
    {ENGLISH, 74, "Quest Log"},
    {ENGLISH, 75, "World Map"},
    {ENGLISH, 76, "%str1% joined the party."},
    {ENGLISH, 77, "%str1% left the party."},
    {ENGLISH, STRING_ID_LEVEL, "Level %num1%"},
    {ENGLISH, STRING_ID_GOLD, "%num1% gold piece[s]"},
    {ENGLISH, STRING_ID_PICKED_UP, "You picked up [an] %str1%."},
    {ENGLISH, STRING_ID_SPEAKER,
     "{she}Welcome, traveller. I am the keeper[f:\"keeper's wife\"] here."},
    {ENGLISH, 1025, "apple"},
    {ENGLISH, 1026, "iron sword"},
    {ENGLISH, STRING_ID_FAR, "Far away"},
    // Languages: their names, then their names in themselves.
    {ENGLISH, 2563, "English"},
    {ENGLISH, 2564, "Korean"},
    {ENGLISH, 2565, "French"},
    {ENGLISH, 2566, "German"},
    {ENGLISH, 2567, "Italian"},
    {ENGLISH, 2568, "Spanish"},
    {ENGLISH, 2569, "Traditional Chinese"},
    {ENGLISH, 2570, "Simplified Chinese"},
    {ENGLISH, 2572, "Other"},
    {ENGLISH, 44179, "Polish"},
    {ENGLISH, 57795, "Japanese"},
    {ENGLISH, 58781, "Russian"},
    {ENGLISH, 57796, "English"},
    {ENGLISH, 57797, "한국어"},
    {ENGLISH, 57798, "Français"},
    {ENGLISH, 57799, "Deutsch"},
    {ENGLISH, 57800, "Italiano"},
    {ENGLISH, 57801, "Español"},
    {ENGLISH, 57802, "繁體中文"},
    {ENGLISH, 57803, "简体中文"},
    {ENGLISH, 57804, "日本語"},
    {ENGLISH, 57805, "Polski"},
    {ENGLISH, 57806, "Other"},
    {ENGLISH, 58782, "Русский"},
    // Territories: the international districts, then one region per territory (5 and 6 share).
    {ENGLISH, 2575, "International"},
    {ENGLISH, 2576, "Region 0"},
    {ENGLISH, 2577, "Region 5"},
    {ENGLISH, 2578, "Region 2"},
    {ENGLISH, 2579, "Region 4"},
    {ENGLISH, 2580, "Region 1"},
    {ENGLISH, 2581, "Region 3"},
    {ENGLISH, 24, "Cancel"},
    {ENGLISH, 68604, "This link opens a web page in your browser. Continue?"},
    {ENGLISH, 68605, "Do not ask again"},
    {ENGLISH, 69099, "The page belongs to the community wiki."},
    {ENGLISH, 87737,
     "Your account now has access to a new chapter. Return to character selection?"},

    {2, STRING_ID_OK, "OK"},
    {2, STRING_ID_CANCEL, "Annuler"},
    {2, STRING_ID_YES, "Oui"},
    {2, STRING_ID_NO, "Non"},
    {2, STRING_ID_LEVEL, "Niveau %num1%"},
    {2, STRING_ID_GOLD, "%num1% pièce[s] d'or"},
    {2, 1025, "[f]pomme"},
    {3, STRING_ID_CANCEL, "Abbrechen"},
    {3, STRING_ID_YES, "Ja"},
    {3, STRING_ID_NO, "Nein"},
    {3, STRING_ID_LEVEL, "Stufe %num1%"},
    {1, STRING_ID_LEVEL, "레벨 %num1%"},
    {8, STRING_ID_LEVEL, "レベル%num1%"},
};

// {she} and {notshe} become the speaker-gender tags.
std::u16string StringGenPlaceTags(std::u16string text) {
    struct Tag {
        const char16_t* token;
        const std::u16string& name;
    };
    for (const Tag& tag : {Tag{u"{she}", StringGenSpeakerFeminine()},
                           Tag{u"{notshe}", StringGenSpeakerNotFeminine()}}) {
        std::u16string token = tag.token;
        for (size_t at; (at = text.find(token)) != std::u16string::npos;)
            text.replace(at, token.size(), u"[" + tag.name + u"]");
    }
    return text;
}

std::u16string StringGenFromUtf8(const char* utf8) {
    std::u16string text(strlen(utf8) + 1, 0);
    text.resize(StrFromUtf8(text.data(), utf8, unsigned(text.size())));
    return text;
}

// The speaker tags' names, found once.
struct CSpeakerTags {
    std::once_flag once;
    std::u16string feminine;
    std::u16string notFeminine;
};

CSpeakerTags& SpeakerTags() {
    static CSpeakerTags* s_tags = new CSpeakerTags;   // lives as long as the process
    std::call_once(s_tags->once, [] {
        s_tags->feminine = StringGenFindName(0x0477E01A, u"she");
        s_tags->notFeminine = StringGenFindName(0x7E23DCAA, u"he");
        ASSERT(!s_tags->feminine.empty() && !s_tags->notFeminine.empty());
    });
    return *s_tags;
}

}   // namespace

const std::u16string& StringGenSpeakerFeminine() {
    return SpeakerTags().feminine;
}

const std::u16string& StringGenSpeakerNotFeminine() {
    return SpeakerTags().notFeminine;
}

std::vector<StringGenText> StringGenLanguageTexts(uint32_t language) {
    std::map<uint32_t, std::u16string> texts;
    for (uint32_t pass : {ENGLISH, language})
        for (const CSourceRow& row : s_source)
            if (row.language == pass)
                texts[row.id] = StringGenPlaceTags(StringGenFromUtf8(row.text));
    std::vector<StringGenText> out;
    for (const auto& [id, text] : texts)
        out.push_back({id, text, 0});
    // Only the servers name this one, with its key.
    out.push_back({STRING_ID_SECRET, u"The secret word is %str1%.", STRING_GEN_SECRET_KEY});
    return out;
}
