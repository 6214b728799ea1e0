/*
 * Answers name lookups by searching one constant table, and derives the menu order from that table
 * and the system language. The order lives in a function-local static, filled on first use and
 * overwritten in place by LangEnumBuild. The validity and support checks compare ids without
 * consulting the table.
 */
#include "qv/lang/LangApi.h"

#include <iterator>

#include "base/os/win32/OsSystemInfo.h"
#include "base/rtl/Assert.h"
#include "qv/const/Const.h"

namespace {

struct LangInfo {
    uint32_t id;
    uint32_t nameTextId;
    uint32_t nameTextId2;
};

// In id order, which is also the menu order after the first entry.
constexpr LangInfo s_langInfo[] = {
    {LANG_ENGLISH, 2563, 57796},
    {LANG_KOREAN, 2564, 57797},
    {LANG_FRENCH, 2565, 57798},
    {LANG_GERMAN, 2566, 57799},
    {LANG_ITALIAN, 2567, 57800},
    {LANG_SPANISH, 2568, 57801},
    {LANG_CHINESE_TRADITIONAL, 2569, 57802},
    {LANG_CHINESE_SIMPLIFIED, 2570, 57803},
    {LANG_JAPANESE, 57795, 57804},
    {LANG_POLISH, 44179, 57805},
    {LANG_RUSSIAN, 58781, 58782},
    {LANG_EXTRA, 2572, 57806},
};
// Build writes one id per row into an array of LANG_COUNT, so a row more would overrun it.
static_assert(std::size(s_langInfo) == LANG_COUNT);

// Ids have a gap, so they can't index the table: 17 sits in row 11, and 11 itself gives null.
const LangInfo* LangFind(uint32_t language) {
    for (const LangInfo& info : s_langInfo)
        if (info.id == language)
            return &info;
    return nullptr;
}

// The menu order.
struct CLangEnum {
    uint32_t ids[LANG_COUNT];

    CLangEnum() { Build(OsGetUserLanguage()); }

    void Build(uint32_t userLanguage) {
        const LangInfo* first = LangFind(userLanguage);
        if (!first)
            first = &s_langInfo[0];
        uint32_t count = 0;
        Place(count, *first);
        // first points into this table, so comparing addresses skips just that row; German gives
        // 3, 0, 1, 2, 4 and so on to 17.
        for (const LangInfo& info : s_langInfo)
            if (&info != first)
                Place(count, info);
    }

    void Place(uint32_t& count, const LangInfo& info) { ids[count++] = info.id; }
};

CLangEnum& LangEnumTable() {
    static CLangEnum s_table;
    return s_table;
}

}   // namespace

uint32_t LangGetCount() {
    return LANG_COUNT;
}

uint32_t LangEnum(uint32_t index) {
    const CLangEnum& table = LangEnumTable();
    ASSERT_TEXT(index < std::size(table.ids), "index < arrsize(s_langEnumLUT)");
    return table.ids[index];
}

// Rewrites the shared table without a lock, so no other thread may be in LangEnum meanwhile.
void LangEnumBuild() {
    LangEnumTable().Build(OsGetUserLanguage());
}

uint32_t LangIsValid(uint32_t language) {
    return language < LANG_CHINESE_TRADITIONAL || language == LANG_CHINESE_SIMPLIFIED ? 1 : 0;
}

uint32_t LangIsSupported(uint32_t language) {
    return language != LANG_CHINESE_SIMPLIFIED ? 1 : 0;
}

uint32_t LangGetDefault(uint32_t language) {
    if (LangIsValid(language))
        return language;
    // The system language must pass the same test: 8 asked on a Polish system (9) ends as 0.
    uint32_t user = OsGetUserLanguage();
    return LangIsValid(user) ? user : LANG_ENGLISH;
}

uint32_t LangGetNameTextId(uint32_t language) {
    const LangInfo* info = LangFind(language);
    return info ? info->nameTextId : CONST_TEXT_NONE;
}

uint32_t LangGetNameTextId2(uint32_t language) {
    const LangInfo* info = LangFind(language);
    return info ? info->nameTextId2 : CONST_TEXT_NONE;
}
