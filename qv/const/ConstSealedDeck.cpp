// Sealed decks. The dealing is a protocol with the server: the draw order below (the sub-seeds,
// pools B and C before pool A, removal that shifts the later candidates down) must stay exactly as
// it is, or the client's deck and the server's part ways.
#include "qv/const/ConstSealedDeck.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "base/rtl/Assert.h"
#include "base/rtl/Rand.h"
#include "engine/text/Text.h"
#include "qv/const/ConstInt.h"

namespace {

// Professions in the order of their sub-seeds: the i-th takes draw i (main) and draw 10 + i
// (secondary) of the deck seed's generator.
constexpr uint32_t s_dealOrder[10] = {7, 5, 4, 6, 3, 1, 2, 10, 8, 9};
// One main and one secondary draw for each of the ten entries of s_dealOrder; the two numbers have
// to change together.
constexpr uint32_t CONST_SEALED_DECK_DRAWS = 20;

// {main, secondary} of a 20-card deck, by profession 1 to 10.
constexpr uint32_t s_deck20[10][2] = {{17, 3}, {19, 4}, {16, 4}, {20, 5}, {20, 5},
                                      {20, 5}, {17, 3}, {16, 4}, {17, 3}, {17, 3}};

// Pools B, C and A together stay well below this.
constexpr uint32_t CONST_SEALED_DECK_CANDIDATES = 256;

// Indexed by profession number, not by deal position. Entry 0 stays 0, because s_dealOrder holds
// no profession 0.
struct CDeckSeeds {
    uint32_t main[CHAR_PROFESSIONS];
    uint32_t secondary[CHAR_PROFESSIONS];
};

// Makes all twenty draws even when the caller wants a single profession, so a profession's
// sub-seeds depend on the deck seed alone. This is what lets ConstSealedDeckHasSkill check one
// profession and agree with a deck built for all of them.
CDeckSeeds ConstSealedDeckSeeds(uint32_t seed) {
    CRandom rand;
    rand.Seed(int32_t(seed));
    uint32_t draws[CONST_SEALED_DECK_DRAWS];
    for (uint32_t& draw : draws)
        draw = uint32_t(rand.Next());
    CDeckSeeds seeds = {};
    for (uint32_t i = 0; i < std::size(s_dealOrder); ++i) {
        // For example, profession 7 is first in the order and takes draws 0 and 10; profession 9
        // is last and takes draws 9 and 19.
        seeds.main[s_dealOrder[i]] = draws[i];
        seeds.secondary[s_dealOrder[i]] = draws[10 + i];
    }
    return seeds;
}

bool ConstSealedDeckListHas(const ConstIdList& list, uint32_t skill) {
    return std::find(list.ids, list.ids + list.count, skill) != list.ids + list.count;
}

// Deals count skills: one each of pools B and C (when not empty), the rest out of what is left of
// them and pool A. Each dealt skill goes to deal(skill), which returns true to stop at once.
template <typename FDeal>
void ConstSealedDeckPick(const ConstIdList& poolA, const ConstIdList& poolB,
                         const ConstIdList& poolC, uint32_t subSeed, uint32_t count, FDeal&& deal) {
    // Each call runs its own generator from its sub-seed, so how many skills one part deals never
    // shifts the draws of another.
    CRandom rand;
    rand.Seed(int32_t(subSeed));
    uint32_t candidates[CONST_SEALED_DECK_CANDIDATES];
    uint32_t candidateCount = 0;
    // Counts the pools whole, since with a count of 0 nothing is dealt and every skill of B and C
    // becomes a candidate.
    ASSERT(poolA.count + poolB.count + poolC.count <= std::size(candidates));
    // A non-empty pool uses up one draw even when count is already 0; an empty one uses none. Both
    // facts fix which draw the later picks get.
    for (const ConstIdList* pool : {&poolB, &poolC}) {
        if (!pool->count)
            continue;
        const uint32_t k = uint32_t(rand.Next()) % pool->count;
        for (uint32_t i = 0; i < pool->count; ++i) {
            // The chosen skill is left out of the candidates so it is not dealt from this entry
            // again; the others keep their pool order. In a pool of 7, a draw of 23 gives k = 2,
            // and entries 0, 1, 3, 4, 5 and 6 stay candidates.
            if (i == k && count) {
                --count;
                if (deal(pool->ids[i]))
                    return;
            } else {
                candidates[candidateCount++] = pool->ids[i];
            }
        }
    }
    // Pool A goes behind what is left of B and then C. The draws below are positions in this
    // array, so another order would deal other skills.
    memcpy(candidates + candidateCount, poolA.ids, poolA.count * sizeof(uint32_t));
    candidateCount += poolA.count;
    // Running out of candidates ends the deal early, with fewer than count skills and no division
    // by zero in the modulo.
    for (; count && candidateCount; --count) {
        const uint32_t i = uint32_t(rand.Next()) % candidateCount;
        const uint32_t skill = candidates[i];
        // Closes the gap without reordering: from {a, b, c, d}, taking i = 1 leaves {a, c, d}, and
        // a next draw landing on 1 gives c. Moving the last candidate into the gap would be
        // cheaper but would give d.
        memmove(candidates + i, candidates + i + 1, (candidateCount - i - 1) * sizeof(uint32_t));
        --candidateCount;
        if (deal(skill))
            return;
    }
}

// Stands in for pools B and C in a secondary deal: being empty it costs no draw, so the first draw
// already picks from the secondary pool.
const ConstIdList s_noPool = {0, nullptr};

}   // namespace

const ConstSealedDeckPools* ConstSealedDeckGetPools(uint32_t profession) {
    ASSERT_TEXT(profession != 0, "profession != CHAR_PROFESSION_NONE");
    ASSERT_TEXT(profession < CHAR_PROFESSIONS, "profession < CHAR_PROFESSIONS");
    return &s_sealedDeckPools[profession];
}

bool ConstSealedDeckIsDeckMap(uint32_t mapId) {
    return mapId == 796 || (mapId >= 823 && mapId <= 836);
}

bool ConstMapHasAllSkills(uint32_t mapId) {
    return mapId >= 721 && mapId <= 725;
}

// Sizes other than 20 give a quarter, rounded down, to the secondary part and the rest to the main
// part: 10 splits into 8 and 2, 3 into 3 and 0. The 20-card table follows no such split;
// profession 2 has 19 and 4.
uint32_t ConstSealedDeckGetMainCount(uint32_t deckSize, uint32_t profession) {
    ASSERT_TEXT(profession != 0, "profession != CHAR_PROFESSION_NONE");
    ASSERT_TEXT(profession < CHAR_PROFESSIONS, "profession < CHAR_PROFESSIONS");
    if (deckSize == CONST_SEALED_DECK_SIZE)
        return s_deck20[profession - 1][0];
    return deckSize - deckSize / 4;
}

uint32_t ConstSealedDeckGetSecondaryCount(uint32_t deckSize, uint32_t profession) {
    ASSERT_TEXT(profession != 0, "profession != CHAR_PROFESSION_NONE");
    ASSERT_TEXT(profession < CHAR_PROFESSIONS, "profession < CHAR_PROFESSIONS");
    if (deckSize == CONST_SEALED_DECK_SIZE)
        return s_deck20[profession - 1][1];
    return deckSize / 4;
}

// Appends without clearing out, in the order of s_dealOrder rather than by profession number. Seed
// 0 leaves out untouched, even of the common skills.
void ConstSealedDeckBuild(TArray<uint32_t>* out, uint32_t seed, uint32_t deckSize,
                          uint32_t profession, bool mainOnly) {
    ASSERT(out);
    if (!seed)
        return;
    const CDeckSeeds seeds = ConstSealedDeckSeeds(seed);
    // Returning false keeps ConstSealedDeckPick going until its count is used up.
    auto add = [out](uint32_t skill) {
        out->Add(skill);
        return false;
    };
    for (uint32_t deal : s_dealOrder) {
        if (profession != CONST_SEALED_DECK_ALL && profession != deal)
            continue;
        const ConstSealedDeckPools& pools = s_sealedDeckPools[deal];
        uint32_t guaranteed = 0;
        // Empty entries are neither added nor counted, so they do not reduce the number of skills
        // dealt from the pools.
        for (uint32_t i = 0; i < pools.guaranteed.count; ++i) {
            if (pools.guaranteed.ids[i] == CONST_SKILL_NONE)
                continue;
            out->Add(pools.guaranteed.ids[i]);
            ++guaranteed;
        }
        // A small deck may hold fewer main skills than the guaranteed ones: none more is dealt.
        const uint32_t main = ConstSealedDeckGetMainCount(deckSize, deal);
        // The counts are unsigned, so the comparison also keeps the subtraction from wrapping.
        // With a main count of 17 and 2 guaranteed skills, 15 are dealt.
        ConstSealedDeckPick(pools.poolA, pools.poolB, pools.poolC, seeds.main[deal],
                            main > guaranteed ? main - guaranteed : 0, add);
        if (!mainOnly)
            ConstSealedDeckPick(pools.secondary, s_noPool, s_noPool, seeds.secondary[deal],
                                ConstSealedDeckGetSecondaryCount(deckSize, deal), add);
    }
    if (profession == CONST_SEALED_DECK_ALL || profession == 0)
        out->Append(s_sealedDeckCommon.ids, s_sealedDeckCommon.count);
}

// Replays the deal instead of storing a deck, so its pools, sub-seeds and counts must match those
// ConstSealedDeckBuild uses for a deck of 20.
bool ConstSealedDeckHasSkill(uint32_t skill, uint32_t seed, uint32_t profession, bool secondary) {
    if (!seed)
        return true;
    if (profession == 0)
        return ConstSealedDeckListHas(s_sealedDeckCommon, skill);
    if (profession >= CHAR_PROFESSIONS)
        return false;
    const ConstSealedDeckPools& pools = s_sealedDeckPools[profession];
    bool found = false;
    // Overwrites found on each dealt skill; this works because returning true stops the deal at
    // the first match.
    auto match = [&found, skill](uint32_t dealt) {
        found = dealt == skill;
        return found;
    };
    if (secondary) {
        // A skill outside the pool cannot be dealt, so the replay is skipped.
        if (!ConstSealedDeckListHas(pools.secondary, skill))
            return false;
        ConstSealedDeckPick(
            pools.secondary, s_noPool, s_noPool, ConstSealedDeckSeeds(seed).secondary[profession],
            ConstSealedDeckGetSecondaryCount(CONST_SEALED_DECK_SIZE, profession), match);
        return found;
    }
    // CONST_SKILL_NONE is excluded because it can fill an empty guaranteed entry, which would
    // otherwise count as a match.
    if (skill != CONST_SKILL_NONE && ConstSealedDeckListHas(pools.guaranteed, skill))
        return true;
    if (!ConstSealedDeckListHas(pools.poolA, skill) &&
        !ConstSealedDeckListHas(pools.poolB, skill) && !ConstSealedDeckListHas(pools.poolC, skill))
        return false;
    // Must count as the build does, leaving out the empty entries, or the replay would deal a
    // different number of skills.
    uint32_t guaranteed = 0;
    for (uint32_t i = 0; i < pools.guaranteed.count; ++i)
        guaranteed += pools.guaranteed.ids[i] != CONST_SKILL_NONE;
    const uint32_t main = ConstSealedDeckGetMainCount(CONST_SEALED_DECK_SIZE, profession);
    ConstSealedDeckPick(pools.poolA, pools.poolB, pools.poolC,
                        ConstSealedDeckSeeds(seed).main[profession],
                        main > guaranteed ? main - guaranteed : 0, match);
    return found;
}

// ---- observer mode, tournaments, guild services ----

namespace {

const uint32_t s_categoryName[10] = {2663, 2664, 2665, 2666, 2667, 2668, 2669, 65454, 69103, 69104};
const uint32_t s_matchText[24] = {2684,  2685,  2686,  2687,  2688,  2689,  2690,  2691,
                                  2692,  2693,  2694,  2695,  2696,  34457, 59961, 59960,
                                  59959, 59958, 59957, 59966, 59965, 59964, 59963, 59962};
const uint32_t s_matchTextHigh[3] = {2697, 2698, 31743};   // types 100 to 102
const uint32_t s_ticketName[32] = {
    59135, 75506, 81892, 81893, 81894, 81895, 81896, 81897, 81898, 81899, 81900,
    81901, 81902, 81903, 81904, 81905, 81906, 81907, 81908, 81909, 81910, 81911,
    81912, 81913, 81914, 81915, 81916, 81917, 81918, 81919, 81920, 81921,
};
const uint32_t s_entryText[5] = {73504, 73499, 73500, 73501, 73497};
constexpr uint32_t TEXT_ENTRY_OTHER = 73496;
const uint32_t s_guildServicePrice[GUILD_SERVICES] = {
    1000,   10000, 100000, 50000, 100000, 100000, 25000, 50000,
    100000, 10000, 25000,  10000, 10000,  10000,  10000,
};

}   // namespace

uint32_t ConstObserveGetCategoryTextId(uint32_t category) {
    ASSERT_TEXT(category < std::size(s_categoryName), "category < arrsize(s_categoryName)");
    return s_categoryName[category];
}

// Types 1 to 24 and 100 to 102 have texts: type 14 reads entry 13, 34457, and type 102 reads entry
// 2, 31743. Other types fall through to CONST_TEXT_NONE instead of asserting, unlike the category
// and ticket lookups.
uint32_t ConstObserveGetMatchTextId(uint32_t type) {
    if (type >= 1 && type <= std::size(s_matchText))
        return s_matchText[type - 1];
    if (type >= 100 && type < 100 + std::size(s_matchTextHigh))
        return s_matchTextHigh[type - 100];
    return CONST_TEXT_NONE;
}

uint32_t ConstTournamentGetTicketTextId(uint32_t ticketType) {
    ASSERT_TEXT(ticketType < std::size(s_ticketName), "ticketType < arrsize(s_ticketName)");
    return s_ticketName[ticketType];
}

// Kinds 0 to 4 have their own text, and higher ones share TEXT_ENTRY_OTHER. Both values are passed
// as parameters 1 and 2 whatever the kind.
const char16_t* ConstTournamentGetEntryText(const ConstTournamentEntry& entry) {
    const uint32_t text =
        entry.kind < std::size(s_entryText) ? s_entryText[entry.kind] : TEXT_ENTRY_OTHER;
    return TextEncodeParams(text, 1, entry.value1, 2, entry.value2, 0);
}

void ConstGuildGetService(uint32_t service, uint32_t* price, uint32_t* second) {
    ASSERT_TEXT(service < GUILD_SERVICES, "service < GUILD_SERVICES");
    // Both pointers are required, even from a caller interested in the price alone.
    ASSERT(price && second);
    *price = s_guildServicePrice[service];
    *second = 0;
}
