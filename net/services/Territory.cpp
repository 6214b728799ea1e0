/*
 * Answers questions about territories by forwarding them to the Gm functions; only joining adds a
 * rule of its own.
 */
#include "net/services/Territory.h"

#include <iterator>

#include "base/rtl/Assert.h"
#include "net/gamelib/GmLogin.h"

bool TerritoryCanJoin(int32_t accountTerritory, int32_t territory) {
    // Tested first because this value stands for a group of districts: an account of 4 passes, one
    // of 5 does not.
    if (territory == GM_TERRITORY_ANY_FIRST_GROUP)
        return accountTerritory != 5 && accountTerritory != 6;
    return GmTerritoriesMatch(accountTerritory, territory) != 0;
}

int32_t TerritoryGetDistrictLanguage(int32_t territory, int32_t language) {
    return int32_t(GmDistrictLanguageCheck(territory, uint32_t(language)));
}

const uint32_t* TerritoryGetLanguages(int32_t territory, uint32_t* count) {
    return GmDistrictLanguageList(territory, count);
}
