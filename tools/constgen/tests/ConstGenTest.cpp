// The committed tables are what the generator writes: a table edited by hand, or a generator
// changed without running it, shows here.
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sstream>

#include "base/rtl/Time.h"
#include "engine/text/Text.h"
#include "qv/const/ConstChar.h"
#include "qv/const/ConstColor.h"
#include "qv/const/ConstKey.h"
#include "qv/const/ConstTime.h"
#include "tools/constgen/ConstGen.h"
#include "tools/strings/StringGen.h"

// Two checks keep the constant tables in step with their generators. The first builds each table's
// text in memory and compares it byte for byte with the file of that name under QV_CONST_DIR,
// writing nothing itself. The second gathers text ids and coded texts from the tables' getters and
// looks them up in the texts that StringGenLanguageTexts(0) yields.
TEST(ConstGen, CommittedTablesEqualARegeneration) {
    for (const auto& [name, text] : ConstGenFiles()) {
        SCOPED_TRACE(name);
        // Binary mode keeps line ends untranslated, so the comparison is of the exact bytes that
        // constgen writes.
        std::ifstream file(std::string(QV_CONST_DIR) + "/" + name, std::ios::binary);
        ASSERT_TRUE(file.good());
        std::stringstream committed;
        committed << file.rdbuf();
        // The equality is taken inside EXPECT_TRUE so that a mismatch prints the short hint and
        // not both whole texts.
        EXPECT_TRUE(committed.str() == text) << "run constgen and commit its output";
    }
}

// The string table has a text for every id the constant tables name: the coded names of keys and
// commands, the time texts, the team colours and the character constants' texts.
TEST(ConstGen, TheStringTableHasEveryTextTheTablesName) {
    std::set<uint32_t> known;
    std::vector<std::pair<std::u16string, uint32_t>> prefixes;
    for (const StringGenText& text : StringGenLanguageTexts(0)) {
        known.insert(text.id);
        std::u16string coded = TextEncode(text.id);
        coded.pop_back();   // the final terminator: parameters may follow the id
        prefixes.push_back({coded, text.id});
    }
    // A coded text counts as known when it begins with the coded form of a known id, whatever
    // parameters follow. A text shorter than a prefix cannot match it, because compare then sees
    // fewer characters.
    auto hasText = [&](const char16_t* codedText) {
        const std::u16string coded = codedText;
        for (const auto& [prefix, id] : prefixes)
            if (coded.compare(0, prefix.size(), prefix) == 0)
                return true;
        return false;
    };
    // Codes from CONST_KEY_BINDINGS up to CONST_KEY_FIRST are passed over. Those below the gap
    // need a name only, those from CONST_KEY_FIRST on a command text as well.
    for (uint32_t code = 0; code < CONST_KEY_TERM; ++code) {
        if (code >= CONST_KEY_BINDINGS && code < CONST_KEY_FIRST)
            continue;
        EXPECT_TRUE(hasText(ConstKeyGetNameText(code))) << "key " << code;
        if (code >= CONST_KEY_FIRST) {
            EXPECT_TRUE(hasText(ConstKeyGetCommandText(code))) << "command " << code;
        }
    }
    // The durations run from under a minute over a minute, an hour, a day and a week to 31 and 366
    // days, so that the formatters are tried at several magnitudes.
    for (uint32_t seconds : {59u, 3600u, 60u, 86400u, 604800u, 2678400u, 31622400u}) {
        EXPECT_TRUE(hasText(ConstTimeFormatSeconds(seconds)) &&
                    hasText(ConstTimeFormatElapsed(seconds)) &&
                    hasText(ConstTimeFormatHoursMinutes(seconds)))
            << seconds;
    }
    for (uint32_t flags : {0u, 2u})
        EXPECT_TRUE(hasText(ConstTimeFormatTimeOfDay(TIME_REALTIME_2001, flags))) << flags;
    EXPECT_TRUE(hasText(ConstTimeFormatDate(TIME_REALTIME_2001)));
    EXPECT_TRUE(hasText(ConstTimeFormatDateNumeric(TIME_REALTIME_2001, 0)));
    EXPECT_TRUE(hasText(ConstTimeFormatDateNumeric(TIME_REALTIME_2001, 1)));
    std::vector<uint32_t> ids = {1632, 1633};
    for (uint32_t id = 1592; id <= 1598; ++id)
        ids.push_back(id);
    for (uint32_t id = 1636; id <= 1642; ++id)
        ids.push_back(id);
    for (uint32_t month = 1; month <= 12; ++month)
        for (uint32_t column : {0u, 1u})
            EXPECT_TRUE(hasText(ConstTimeGetMonthName(month, column))) << month;
    for (uint32_t color = 1; color <= 7; ++color)
        ids.push_back(ConstColorGetTeamTextId(color));
    for (uint32_t i = 0; i < CHAR_CONDITIONS; ++i)
        ids.push_back(ConstCharGetConditionTextId(i));
    for (uint32_t i = 0; i < CHAR_DAMAGE_TYPES; ++i)
        ids.insert(ids.end(), {ConstCharGetDamageTextId(i), ConstCharGetDamageTextId2(i)});
    for (uint32_t i = 0; i < CHAR_FACTIONS; ++i)
        ids.push_back(ConstCharGetFactionNameTextId(i));
    for (uint32_t i = 0; i < CHAR_KINDS; ++i)
        ids.insert(ids.end(), {ConstCharGetKindTextId(i), ConstCharGetKindSlayingTextId(i)});
    // Medal 0 is left out of the lookup, as team colour 0 is above.
    for (uint32_t i = 1; i < CHAR_MISSION_MEDALS; ++i)
        ids.push_back(ConstCharGetMedalTextId(i));
    for (uint32_t i = 0; i < CONST_COUNTRIES; ++i)
        ids.push_back(ConstCountryGetNameText(i));
    for (uint32_t i = 0; i < CONST_STATES; ++i)
        ids.push_back(ConstStateGetNameText(i));
    for (uint32_t id : ids)
        EXPECT_TRUE(known.count(id)) << "text " << id;
}
