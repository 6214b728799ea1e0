// The district languages a territory offers: only territory 2 has several, and each list is one a
// district language of the territory maps onto itself.
#include <gtest/gtest.h>

#include <vector>

#include "net/services/Territory.h"

TEST(Territory, LanguagesOfferedAreTheTerritorysDistrictLanguages) {
    struct Case {
        int32_t territory;
        std::vector<uint32_t> want;
    };
    for (const Case& c : {Case{2, {0, 2, 3, 4, 5, 9, 10}}, Case{0, {0}}, Case{1, {0}},
                          Case{-2, {0}}, Case{7, {0}}}) {
        SCOPED_TRACE(c.territory);
        uint32_t count = 99;
        const uint32_t* list = TerritoryGetLanguages(c.territory, &count);
        EXPECT_EQ(std::vector<uint32_t>(list, list + count), c.want);
        for (uint32_t language : c.want)
            EXPECT_EQ(TerritoryGetDistrictLanguage(c.territory, int32_t(language)),
                      int32_t(language));
    }
    EXPECT_EQ(TerritoryGetDistrictLanguage(2, 1), 0);
    EXPECT_EQ(TerritoryGetDistrictLanguage(-2, 2), 0);
}
