// The realm's string files: every language's texts written by the string-file writer, under ids
// that depend only on the language and the file index.
#include <algorithm>
#include <map>
#include <mutex>

#include "tools/realm/Realm.h"
#include "tools/strings/StringGen.h"

namespace {

constexpr uint32_t REALM_STRING_BASE_ID = 0x6000;
constexpr uint32_t REALM_STRING_LANGUAGE_STEP = 0x80;

// Made files by file id. Any thread: the realm serves on one, its tests run on another.
struct CRealmStrings {
    std::mutex m_lock;
    std::map<uint32_t, std::vector<StringGenText>> m_texts;   // by language
    std::map<uint32_t, std::vector<uint8_t>> m_files;
};

CRealmStrings& RealmStrings() {
    static CRealmStrings* s_strings = new CRealmStrings;   // lives as long as the process
    return *s_strings;
}

}   // namespace

std::vector<uint32_t> RealmStringLanguages() {
    return {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 17};
}

uint32_t RealmStringFileId(uint32_t language, uint32_t file) {
    return REALM_STRING_BASE_ID + language * REALM_STRING_LANGUAGE_STEP + file;
}

std::vector<uint32_t> RealmStringFileIds() {
    std::vector<uint32_t> ids;
    for (uint32_t language : RealmStringLanguages())
        for (uint32_t file = 0; file < STRING_GEN_FILES; ++file)
            ids.push_back(RealmStringFileId(language, file));
    return ids;
}

std::vector<uint8_t> RealmStringContent(uint32_t fileId) {
    if (fileId < REALM_STRING_BASE_ID)
        return {};
    uint32_t language = (fileId - REALM_STRING_BASE_ID) / REALM_STRING_LANGUAGE_STEP;
    uint32_t file = (fileId - REALM_STRING_BASE_ID) % REALM_STRING_LANGUAGE_STEP;
    std::vector<uint32_t> languages = RealmStringLanguages();
    if (file >= STRING_GEN_FILES ||
        std::find(languages.begin(), languages.end(), language) == languages.end())
        return {};
    CRealmStrings& strings = RealmStrings();
    std::lock_guard<std::mutex> hold(strings.m_lock);
    auto made = strings.m_files.find(fileId);
    if (made == strings.m_files.end()) {
        auto texts = strings.m_texts.find(language);
        if (texts == strings.m_texts.end())
            texts = strings.m_texts.emplace(language, StringGenLanguageTexts(language)).first;
        made = strings.m_files.emplace(fileId, StringGenFile(file, texts->second)).first;
    }
    return made->second;
}
