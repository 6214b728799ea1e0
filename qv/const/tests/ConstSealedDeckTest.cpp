// Sealed decks, their maps, and the observer, tournament and guild-service tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/text/Text.h"
#include "qv/const/Const.h"
#include "qv/const/ConstSealedDeck.h"

namespace {

// Returns the built deck as a std::vector, so that the tests can compare it with ==, sort it and
// cut it into parts. The size comes last here to allow its default, while ConstSealedDeckBuild
// takes it before the profession.
std::vector<uint32_t> Deck(uint32_t seed, uint32_t profession, bool mainOnly = false,
                           uint32_t size = CONST_SEALED_DECK_SIZE) {
    TArray<uint32_t> out;
    ConstSealedDeckBuild(&out, seed, size, profession, mainOnly);
    return std::vector<uint32_t>(out.begin(), out.end());
}

bool Has(const std::vector<uint32_t>& deck, uint32_t skill) {
    return std::find(deck.begin(), deck.end(), skill) != deck.end();
}

// Sub-seeds are drawn for every profession whatever is dealt, so each profession's part of the
// all-professions deck is the deck of that profession alone; the common skills close it.
TEST(ConstSealedDeck, OneProfessionsDeckIsItsPartOfTheWholeDeck) {
    // The order in which the build lays the professions' parts into the whole deck. It is not
    // numeric, and each part is compared at its running offset, so a build that dealt the
    // professions in another order would fail here.
    const uint32_t order[10] = {7, 5, 4, 6, 3, 1, 2, 10, 8, 9};
    for (uint32_t seed : {1u, 12345u, 0x7FFFFFFEu}) {
        SCOPED_TRACE(seed);
        const std::vector<uint32_t> all = Deck(seed, CONST_SEALED_DECK_ALL);
        // A second build from the same seed must give the same deck; everything below that
        // rebuilds a deck relies on this.
        EXPECT_EQ(Deck(seed, CONST_SEALED_DECK_ALL), all);
        size_t at = 0;
        for (uint32_t profession : order) {
            const std::vector<uint32_t> part = Deck(seed, profession);
            EXPECT_EQ(part.size(), ConstSealedDeckGetMainCount(20, profession) +
                                       ConstSealedDeckGetSecondaryCount(20, profession))
                << profession;
            // This has to be an ASSERT: std::equal below takes no end for its second range and
            // would read past the end of the whole deck if the parts were too long.
            ASSERT_LE(at + part.size(), all.size());
            EXPECT_TRUE(std::equal(part.begin(), part.end(), all.begin() + long(at))) << profession;
            at += part.size();
        }
        // What is left after the ten parts must be exactly the common skills 0 and 2. Profession 0
        // is accepted by the build and deals just these two.
        EXPECT_EQ(std::vector<uint32_t>(all.begin() + long(at), all.end()),
                  (std::vector<uint32_t>{0, 2}));
        EXPECT_EQ(Deck(seed, 0), (std::vector<uint32_t>{0, 2}));
    }
    EXPECT_NE(Deck(1, 4), Deck(2, 4));
}

// One skill of pool B is dealt before pool A's; the rest of pool B stay candidates beside pool A
// and may be dealt as well.
TEST(ConstSealedDeck, ProfessionFourDealsAPoolBSkillAndTwentyMainSkills) {
    // The minimum starts at 5, the number of pool B ids listed below, and the maximum at 0, so
    // that the first seed replaces both.
    uint32_t mostPoolB = 0, leastPoolB = 5;
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(seed);
        const std::vector<uint32_t> main = Deck(seed, 4, true);
        EXPECT_EQ(main.size(), 20u);
        // The guaranteed skill comes first and the pool B draw second, which is why fixed
        // positions can be tested while the rest of the deck varies with the seed.
        EXPECT_EQ(main[0], 115u);
        uint32_t poolB = 0;
        for (uint32_t skill : {84u, 83u, 85u, 1351u, 805u})
            poolB += Has(main, skill);
        EXPECT_TRUE(Has({84, 83, 85, 1351, 805}, main[1]));
        mostPoolB = std::max(mostPoolB, poolB);
        leastPoolB = std::min(leastPoolB, poolB);
        std::vector<uint32_t> sorted = Deck(seed, 4);
        EXPECT_EQ(sorted.size(), 25u);
        // Sorting brings equal ids together, so adjacent_find reaching the end means that no skill
        // was dealt twice, in the main and secondary parts together.
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
    }
    // At least one in each of the twenty decks shows the forced draw. More than one in some deck
    // shows that the undealt pool B skills did go back among the candidates.
    EXPECT_EQ(leastPoolB, 1u);
    EXPECT_GT(mostPoolB, 1u);
    // Profession 7 deals one of its pool B, then one of its pool C.
    const std::vector<uint32_t> seven = Deck(99, 7, true);
    EXPECT_EQ(seven[0], 814u);
    EXPECT_TRUE(Has({779, 1024, 948, 1025, 1637, 1026, 782, 1023, 783}, seven[1]));
    EXPECT_TRUE(Has({780, 1988, 1021, 1987, 1022}, seven[2]));
}

// With seed 0 the build and the membership test differ on purpose: the deck is empty, yet each
// skill asked about counts as held. The zero seed settles the answer before the profession is
// looked at, since even profession 12 gives true here, while professions 11 and 15 give false
// under a real seed below.
TEST(ConstSealedDeck, SeedZeroDealsNothingAndHoldsEverySkill) {
    EXPECT_TRUE(Deck(0, CONST_SEALED_DECK_ALL).empty());
    EXPECT_TRUE(Deck(0, 4).empty());
    for (uint32_t skill : {0u, 115u, 3432u, 3433u}) {
        EXPECT_TRUE(ConstSealedDeckHasSkill(skill, 0, 4, false));
        EXPECT_TRUE(ConstSealedDeckHasSkill(skill, 0, 12, true));
    }
}

// The test deals as the build does and stops at the skill: over every skill id it agrees with
// the built deck's main and secondary parts.
TEST(ConstSealedDeck, HasSkillAgreesWithTheBuiltDeck) {
    const uint32_t seed = 4242;
    for (uint32_t profession = 1; profession <= 10; ++profession) {
        SCOPED_TRACE(profession);
        const std::vector<uint32_t> main = Deck(seed, profession, true);
        const std::vector<uint32_t> whole = Deck(seed, profession);
        // Cutting at main.size() works because the main-only deck is the front part of the whole
        // deck for the same seed. A build that mixed the two parts would break this split.
        const std::vector<uint32_t> secondary(whole.begin() + long(main.size()), whole.end());
        // ASSERT stops at the first difference; the loops compare 10 professions with 3434 skill
        // ids, and one shifted draw would otherwise print a flood of failures.
        for (uint32_t skill = 0; skill < 3434; ++skill) {
            ASSERT_EQ(ConstSealedDeckHasSkill(skill, seed, profession, false), Has(main, skill))
                << skill;
            ASSERT_EQ(ConstSealedDeckHasSkill(skill, seed, profession, true), Has(secondary, skill))
                << skill;
        }
    }
    // Profession 0 holds the common skills, so 2 is found and 1 is not. Numbers above the ten
    // professions answer false instead of ending the program.
    EXPECT_TRUE(ConstSealedDeckHasSkill(2, seed, 0, false));
    EXPECT_FALSE(ConstSealedDeckHasSkill(1, seed, 0, false));
    EXPECT_FALSE(ConstSealedDeckHasSkill(2, seed, 11, false));
    EXPECT_FALSE(ConstSealedDeckHasSkill(2, seed, 15, true));
}

// For size 12 a quarter, 12 / 4 = 3, goes to the secondary part and the other 9 to the main part,
// so the whole deck keeps the size asked for. Size 20 does not follow this split: for profession 4
// its two counts add up to 25.
TEST(ConstSealedDeck, OtherDeckSizesSplitAQuarterToTheSecondaryPart) {
    EXPECT_EQ(ConstSealedDeckGetMainCount(12, 4), 9u);
    EXPECT_EQ(ConstSealedDeckGetSecondaryCount(12, 4), 3u);
    EXPECT_EQ(Deck(5, 4, false, 12).size(), 12u);
    // A deck smaller than the guaranteed skills keeps them and deals nothing more.
    EXPECT_EQ(Deck(5, 2, true, 1), (std::vector<uint32_t>{446, 3068}));
}

// No skill is in two pools, so no deck holds a skill twice.
TEST(ConstSealedDeck, PoolsHaveTheirSizesAndShareNoSkill) {
    // Both arrays are indexed by profession - 1, as there is no row for profession 0.
    const uint32_t poolA[10] = {102, 102, 104, 100, 101, 107, 69, 65, 68, 67};
    const uint32_t secondary[10] = {36, 35, 35, 34, 32, 35, 24, 25, 15, 15};
    // The common skills go in first, so a pool that listed 0 or 2 would show up as a duplicate
    // too.
    std::vector<uint32_t> seen = {0, 2};
    for (uint32_t profession = 1; profession <= 10; ++profession) {
        SCOPED_TRACE(profession);
        const ConstSealedDeckPools& pools = *ConstSealedDeckGetPools(profession);
        EXPECT_EQ(pools.poolA.count, poolA[profession - 1]);
        EXPECT_EQ(pools.secondary.count, secondary[profession - 1]);
        // A list may hold CONST_SKILL_NONE entries, which its count includes. They are left out
        // here because they may repeat without being a shared skill.
        for (const ConstIdList* list :
             {&pools.guaranteed, &pools.poolA, &pools.poolB, &pools.poolC, &pools.secondary})
            for (uint32_t i = 0; i < list->count; ++i)
                if (list->ids[i] != CONST_SKILL_NONE)
                    seen.push_back(list->ids[i]);
    }
    EXPECT_EQ(ConstSealedDeckGetPools(8)->poolB.count, 19u);
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
    // After the sort the last id is the largest, so this one comparison bounds them all below the
    // none value.
    EXPECT_LT(seen.back(), uint32_t(CONST_SKILL_NONE));
}

// The build takes profession 0 but the count functions assert on it, so a caller has to deal with
// that case before asking for counts.
TEST(ConstSealedDeckDeathTest, ProfessionNoneHasNoCounts) {
    EXPECT_DEATH(ConstSealedDeckGetMainCount(20, 0), "profession != CHAR_PROFESSION_NONE");
}

TEST(ConstSealedDeck, MapSets) {
    // The false cases below are direct neighbours of these ids, so a set that is off by one at
    // these places fails.
    for (uint32_t map : {796u, 823u, 836u})
        EXPECT_TRUE(ConstSealedDeckIsDeckMap(map)) << map;
    for (uint32_t map : {795u, 822u, 837u})
        EXPECT_FALSE(ConstSealedDeckIsDeckMap(map)) << map;
    EXPECT_TRUE(ConstMapHasAllSkills(721));
    EXPECT_TRUE(ConstMapHasAllSkills(725));
    EXPECT_FALSE(ConstMapHasAllSkills(720));
    EXPECT_FALSE(ConstMapHasAllSkills(726));
}

TEST(ConstObserve, MatchTextsOfKnownTypesOnly) {
    struct Case {
        uint32_t type, textId;
    };
    // The text ids do not run on with the types: type 13 is 2684 + 12 = 2696, but type 14 jumps to
    // 34457. Types in the gaps, such as 25 and 99, get the no-text id instead of a neighbour's
    // text.
    for (const Case& c :
         {Case{1, 2684}, Case{13, 2696}, Case{14, 34457}, Case{24, 59962}, Case{100, 2697},
          Case{102, 31743}, Case{0, CONST_TEXT_NONE}, Case{25, CONST_TEXT_NONE},
          Case{99, CONST_TEXT_NONE}, Case{103, CONST_TEXT_NONE}}) {
        EXPECT_EQ(ConstObserveGetMatchTextId(c.type), c.textId) << c.type;
    }
    EXPECT_EQ(ConstObserveGetCategoryTextId(9), 69104u);
    EXPECT_EQ(ConstTournamentGetTicketTextId(31), 81921u);
    // The first field of the entry picks the text and the other two become its parameters 1 and 2;
    // 2 and 5 lead to different texts with the same numbers.
    EXPECT_EQ(std::u16string(ConstTournamentGetEntryText({2, 7, 9})),
              std::u16string(TextEncodeParams(73500, 1, 7u, 2, 9u, 0)));
    EXPECT_EQ(std::u16string(ConstTournamentGetEntryText({5, 7, 9})),
              std::u16string(TextEncodeParams(73496, 1, 7u, 2, 9u, 0)));
    // The second price starts at 1 so that the 0 expected below proves that the call wrote it.
    uint32_t price = 0, second = 1;
    ConstGuildGetService(2, &price, &second);
    EXPECT_EQ(price, 100000u);
    EXPECT_EQ(second, 0u);
}

}   // namespace
