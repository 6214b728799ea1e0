// net/services/Territory.h: which territories' districts an account may join and which district
// languages a territory offers, as the servers decide them. Pure functions; any thread.
#pragma once
#include <cstdint>

// Whether an account of accountTerritory may join the districts of territory: both below 7 and in
// the same group (0 to 4 one group, 5 and 6 each alone), or the international districts (-2) for
// any account not of territory 5 or 6.
bool TerritoryCanJoin(int32_t accountTerritory, int32_t territory);
// The district language of territory for a wanted language: the language when the territory's
// districts offer it, else 0.
int32_t TerritoryGetDistrictLanguage(int32_t territory, int32_t language);
// The district languages of territory, in increasing order; *count receives their number.
const uint32_t* TerritoryGetLanguages(int32_t territory, uint32_t* count);
