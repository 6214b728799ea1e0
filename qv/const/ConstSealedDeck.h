// qv/const/ConstSealedDeck.h: sealed decks (skill sets dealt from per-profession pools by a
// seeded generator, so that client and server deal the same deck from one seed), the maps that use
// them, and the small tables of observer mode, tournaments and guild services. Any thread.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"
#include "qv/const/Const.h"

// Maps on which the skill windows and skill use go by the sealed deck.
bool ConstSealedDeckIsDeckMap(uint32_t mapId);
// Maps on which skills need not be owned through their chapter.
bool ConstMapHasAllSkills(uint32_t mapId);

// The skills a profession's sealed decks are dealt from. Guaranteed skills are always in the deck
// (CONST_SKILL_NONE: none); one skill each of pools B and C is dealt first when they are not
// empty, the rest of them staying candidates beside pool A.
struct ConstSealedDeckPools {
    ConstIdList guaranteed;
    ConstIdList poolA;
    ConstIdList poolB;
    ConstIdList poolC;
    ConstIdList secondary;
};
// Professions 1 to 10.
const ConstSealedDeckPools* ConstSealedDeckGetPools(uint32_t profession);

// Deals from every profession's pools.
constexpr uint32_t CONST_SEALED_DECK_ALL = 11;
constexpr uint32_t CONST_SEALED_DECK_SIZE = 20;
// The skills of a profession (1 to 10) dealt to its main and secondary parts of a deck.
uint32_t ConstSealedDeckGetMainCount(uint32_t deckSize, uint32_t profession);
uint32_t ConstSealedDeckGetSecondaryCount(uint32_t deckSize, uint32_t profession);
// Appends the deck of the seed to out: the profession's part (CONST_SEALED_DECK_ALL: every
// profession's, then the common skills; 0: the common skills alone), without the secondary parts
// when mainOnly. Seed 0 deals nothing.
void ConstSealedDeckBuild(TArray<uint32_t>* out, uint32_t seed, uint32_t deckSize,
                          uint32_t profession, bool mainOnly);
// Whether the 20-card deck of the seed holds the skill in the profession's main part (secondary
// false) or secondary part. Seed 0: every skill. Profession 0: whether the skill is a common one;
// above 10: never.
bool ConstSealedDeckHasSkill(uint32_t skill, uint32_t seed, uint32_t profession, bool secondary);

// Observer mode: category names (category < 10) and the text of a match type (100298 for none).
uint32_t ConstObserveGetCategoryTextId(uint32_t category);
uint32_t ConstObserveGetMatchTextId(uint32_t type);

// Tournaments: ticket names (ticketType < 32) and the coded text of a schedule entry {kind, first
// number, second number}.
uint32_t ConstTournamentGetTicketTextId(uint32_t ticketType);
struct ConstTournamentEntry {
    uint32_t kind;
    uint32_t value1;
    uint32_t value2;
};
const char16_t* ConstTournamentGetEntryText(const ConstTournamentEntry& entry);

// Guild services 0 .. GUILD_SERVICES - 1: their price (second is always 0).
constexpr uint32_t GUILD_SERVICES = 15;
void ConstGuildGetService(uint32_t service, uint32_t* price, uint32_t* second);
