// Stand-ins for the network client's calls that it does not offer yet: the account data blob
// (recorded, none) and the territory rules.
#include "qv/net/cli/GcApi.h"

#include "platform/stub/Stub.h"

const void* GcGetAccountData(uint32_t* bytes) {
    StubRecord("GcGetAccountData");
    *bytes = 0;
    return nullptr;
}

static int32_t GcTerritoryGroup(int32_t territory) {
    return territory >= 0 && territory <= 4 ? 0 : territory;
}

bool TerritoryCanJoin(int32_t accountTerritory, int32_t territory) {
    if (territory == -2)
        return accountTerritory != 5 && accountTerritory != 6;
    return accountTerritory >= 0 && accountTerritory < 7 && territory >= 0 && territory < 7 &&
           GcTerritoryGroup(accountTerritory) == GcTerritoryGroup(territory);
}

int32_t TerritoryGetDistrictLanguage(int32_t territory, int32_t language) {
    static const int32_t s_kept[] = {0, 2, 3, 4, 5, 9, 10};
    if (territory == 2) {
        for (int32_t kept : s_kept) {
            if (kept == language)
                return language;
        }
    }
    return 0;
}
