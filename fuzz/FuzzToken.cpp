// Token tables and the web-page addresses built from text: {u8 keyword count, keywords split
// by '\n', text}. The table is built from the keywords, the text is matched against it from
// every position, and the text is escaped into a search address.
#include <cstdint>
#include <string>
#include <vector>

#include "base/services/TokenTable.h"
#include "base/services/Url.h"
#include "fuzz/FuzzUtil.h"

extern "C" int QV_FUZZ_ENTRY(token)(const uint8_t* data, size_t size) {
    FuzzSetUp();
    CFuzzInput in(data, size);
    uint32_t keywordCount = in.U8() % 32;
    std::vector<uint8_t> rest = in.Rest();
    std::vector<std::u16string> keywords;
    size_t pos = 0;
    while (keywords.size() < keywordCount && pos < rest.size()) {
        std::u16string word;
        // Keywords come from the program's constant lists: never empty, no NUL inside.
        for (; pos < rest.size() && rest[pos] != '\n'; ++pos)
            word += char16_t(rest[pos] ? rest[pos] : 0x100);
        ++pos;
        if (!word.empty())
            keywords.push_back(word);
    }
    std::u16string text;
    std::string narrow;
    for (; pos < rest.size(); ++pos) {
        text += char16_t(rest[pos] ? rest[pos] : 0x100);   // keep the text one string
        narrow += char(rest[pos] ? rest[pos] : 1);
    }

    if (!keywords.empty()) {
        std::vector<TokenTableEntry> list;
        for (size_t i = 0; i < keywords.size(); ++i)
            list.push_back({keywords[i].c_str(), int32_t(i % 5)});
        TokenTable* table = TokenTableBuild(uint32_t(list.size()), list.data());
        int32_t token;
        for (size_t start = 0; start <= text.size(); ++start) {
            const char16_t* cursor = text.c_str() + start;
            (void)TokenTableMatch(table, &cursor, &token);
        }
        (void)TokenTableFind(table, text.c_str(), &token);
        for (int32_t t = -1; t < 6; ++t)
            (void)TokenTableGetText(table, t);
        TokenTableDestroy(table);
    }

    char address[512];
    if (!text.empty())
        UrlBuildSearch(text.c_str(), sizeof address, address);
    UrlBuild(URL_ID_WIKI, narrow.c_str(), sizeof address, address);
    std::vector<char> escaped(UrlEscapeSize(narrow.c_str()));
    UrlEscape(escaped.data(), narrow.c_str(), uint32_t(escaped.size()));
    UrlEscape(address, narrow.c_str(), 8);   // a short buffer takes whole pieces only
    return 0;
}
