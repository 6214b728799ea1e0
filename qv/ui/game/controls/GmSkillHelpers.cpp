// The skill windows' shared texts: a description is its type line, its body with three values
// scaled between two ranks, and the attribute or title that ranks it.
#include "qv/ui/game/controls/GmSkillHelpers.h"

#include <algorithm>
#include <cmath>

#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "qv/char/cli/CharCliAttrib.h"
#include "qv/char/cli/CharCliFacets.h"
#include "qv/char/cli/CharCliScreens.h"
#include "qv/const/Const.h"
#include "qv/const/ConstSkill.h"
#include "qv/mission/MissionCliScreens.h"
#include "qv/pref/Pref.h"
#include "qv/pref/PrefScreens.h"

namespace {

constexpr uint32_t TEXT_NUMBER_RANGE = 859;   // {1: low, 2: high}
constexpr uint32_t SKILL_TEXT_BUFFER_MIN = 64;
constexpr uint32_t TEXT_DESCRIPTION = 876;           // {10: type line, 11: body, 12: attribute}
constexpr uint32_t TEXT_DESCRIPTION_UNTYPED = 877;   // {10: body, 11: attribute}
constexpr uint32_t TEXT_ATTRIBUTE = 878;             // {10: attribute name}
constexpr uint32_t TEXT_TITLE = 97702;               // {10: title name}
// A row with this attribute has none: no name is shown, and unless a title ranks the skill its
// rank is 0.
constexpr uint32_t SKILL_ATTRIBUTE_NONE = 51;
// The upper ends of the ranges in SkillGetDescriptionRange. The one for titles is also the cap on
// the rank that SkillGetRankForAgent works out.
constexpr uint32_t SKILL_RANK_ATTRIBUTE_MAX = 12;
constexpr uint32_t SKILL_RANK_TITLE_MAX = 15;
constexpr uint32_t SKILLFLAG_SEALED_DECK_TEXT = 0x800000;
constexpr uint32_t SKILLFLAG_MAP_BANNED =
    0x80000 | 0x2000000;                               // not on maps of MAP_FLAG_NO_BANNED
constexpr uint32_t SKILLFLAG_DECK_LINKED = 0x400000;   // a deck map uses the linked skill
constexpr uint32_t MAP_FLAG_NO_BANNED = 0x40000;
constexpr uint32_t MAP_TYPE_ELITE_RULED = 1;   // elite skills only where value14 is 20
constexpr uint32_t MAP_ELITE_ALLOWED = 20;
constexpr uint32_t PREF_VALUE_SEALED_SEED = 34;
// What CharCliHeroFromAgent is compared with to tell that an agent is not a hero.
constexpr uint32_t HERO_NONE = 38;
constexpr uint32_t TITLE_TIER_TENTHS = 1;
constexpr uint32_t TITLE_WORD_TIER = 2;    // the title's current tier
constexpr uint32_t TITLE_WORD_SCALE = 3;   // the tier rank that gives skill rank 30
constexpr uint32_t TITLE_RANK_FACTOR = 30;

// The type lines of the types with a text of their own: text[elite], and for the kinds a touch
// or half-range skill says so, touch[elite] and half[elite] (0: the flag must not be set).
struct SkillTypeText {
    // One row per type, found by this value and not by position. Types 14, 17, 18 and 22 have no
    // row, because GmSkillGetTypeTextIdOf answers them before the table is searched.
    uint32_t type;
    uint32_t text[2];
    uint32_t touch[2];
    uint32_t half[2];
    // When false, both places of text hold the same id and an elite flag is asserted.
    bool eliteAllowed;
};
// clang-format off
constexpr SkillTypeText s_typeTexts[] = {
    {1, {34036, 34036}, {}, {}, false},
    {2, {931, 931}, {}, {}, false},
    {3, {956, 957}, {}, {}, true},
    {4, {948, 949}, {64891, 64889}, {64890, 71977}, true},
    {5, {946, 947}, {64888, 64886}, {64887, 71976}, true},
    {6, {950, 951}, {950, 951}, {}, true},   // the sealed-deck form: 92313, 92312
    {7, {936, 937}, {64885, 64884}, {82819, 82818}, true},
    {8, {940, 941}, {}, {}, true},
    {9, {32224, 32225}, {}, {}, true},
    {10, {960, 961}, {64895, 64894}, {71979, 71978}, true},
    {11, {32222, 32223}, {}, {}, true},
    {12, {952, 953}, {}, {}, true},
    {13, {52243, 52243}, {}, {}, false},
    {15, {944, 945}, {}, {}, true},
    {16, {942, 943}, {}, {}, true},
    {19, {923, 924}, {}, {}, true},
    {20, {938, 939}, {}, {}, true},
    {21, {958, 959}, {}, {}, true},
    {23, {32219, 32219}, {}, {}, false},
    {24, {32220, 32221}, {}, {}, true},
    {25, {954, 955}, {}, {}, true},
    {26, {38863, 39729}, {}, {}, true},
    {27, {36382, 36383}, {}, {}, true},
    {28, {18450, 18451}, {}, {}, true},
    {29, {51773, 51773}, {}, {}, false},
};
// clang-format on

uint32_t SkillAttackTextId(const ConstSkillData& row, uint32_t skill, uint32_t flags) {
    // The ordinary and elite texts mostly have neighbouring ids, the ordinary one first, so 0 or 1
    // is added to the base id.
    const uint32_t elite = (flags & SKILLFLAG_ELITE) ? 1 : 0;
    const uint32_t combo = ConstSkillGetProvidedComboState(row);
    const uint32_t compat = row.attackCompat;
    if (combo) {
        // The limit of 3 keeps combo inside the four entries below. Entry 0 is not reached, as
        // combo is nonzero here; combo 3 on an elite skill gives 925 + 1 = 926.
        if (compat == 8 && combo <= 3) {
            constexpr uint32_t byCombo[4] = {0, 927, 929, 925};
            return byCombo[combo] + elite;
        }
        if (compat == 185)
            return 919 + elite;
        LogMsg(2,
               "There is no string to describe an attack skill that provides combo state %u and "
               "has attackCompat flags of 0x%04x. (skill %u)",
               combo, compat, skill);
        // A row without a text is logged and shown with the unknown text, so a data gap does not
        // stop the window.
        return SKILL_TEXT_UNKNOWN;
    }
    // Only compat 2 has half-range texts and only compat 64 has touch texts; the other cases
    // ignore these flags. Their ids are not neighbours, so those two cases choose each id by
    // itself.
    const bool touch = flags & SKILLFLAG_TOUCH, half = flags & SKILLFLAG_HALF_RANGE;
    switch (compat) {
        case 1:
            return 913 + elite;
        case 2:
            return elite ? (half ? 71973 : 916) : (half ? 64883 : 915);
        case 16:
            return 917 + elite;
        case 32:
            return 36630 + elite;
        case 64:
            return elite ? (touch ? 71974 : 36633) : (touch ? 71975 : 36632);
        case 70:
            return 40705 + elite;
        case 128:
            return 921 + elite;
        case 185:
            return 919 + elite;
        case 255:
            return 911 + elite;
        default:
            LogMsg(2,
                   "There is no string to describe an attack skill with attackCompat flags of "
                   "0x%04x. (skill %u)",
                   compat, skill);
            return SKILL_TEXT_UNKNOWN;
    }
}

// The flags come in already filtered by the caller, so touch, half range and elite count only
// where the text is meant to mention them.
uint32_t SkillTypeTextId(const ConstSkillData& row, uint32_t skill, uint32_t flags) {
    const uint32_t elite = (flags & SKILLFLAG_ELITE) ? 1 : 0;
    const bool touch = flags & SKILLFLAG_TOUCH, half = flags & SKILLFLAG_HALF_RANGE;
    for (const SkillTypeText& entry : s_typeTexts) {
        if (entry.type != row.type)
            continue;
        // The assertions tie the flags to the row: a flag without a text would otherwise return 0
        // as the id, and touch and half range together would have no single text.
        ASSERT_TEXT(entry.eliteAllowed || !elite, "!(flags & SKILLFLAG_ELITE)");
        ASSERT_TEXT(entry.touch[0] || !touch, "!(flags & SKILLFLAG_TOUCH)");
        ASSERT_TEXT(entry.half[0] || !half, "!(flags & SKILLFLAG_HALF_RANGE)");
        ASSERT_TEXT(!(touch && half),
                    "!(flags & SKILLFLAG_TOUCH) || !(flags & SKILLFLAG_HALF_RANGE)");
        // This reads row.flags, not the filtered flags, so the sealed-deck form is used even for a
        // plain type name. It comes before the touch test and wins over it, and here the elite id
        // is the lower of the two.
        if (row.type == 6 && (row.flags & SKILLFLAG_SEALED_DECK_TEXT))
            return elite ? 92312 : 92313;
        if (touch)
            return entry.touch[elite];
        if (half)
            return entry.half[elite];
        return entry.text[elite];
    }
    // Reached only when no row of the table has the type.
    LogMsg(2, "There is no string to describe skill %u's type.", skill);
    return SKILL_TEXT_UNKNOWN;
}

bool SkillIsTitled(const ConstSkillData& row) {
    return row.skillClass != SKILL_TITLE_NONE;
}

// Indexed by the quarter: none, one quarter, one half, three quarters.
constexpr char16_t FRACTION_WCHAR_LUT[4] = {0, u'\u00BC', u'\u00BD', u'\u00BE'};

}   // namespace

const char16_t* SkillFormatSeconds(float seconds) {
    ASSERT_TEXT(seconds >= 0, "value >= 0");
    // The time is rounded to the nearest quarter second: 1.5 gives 6 quarters, a whole part of 1
    // and a remainder of 2, shown as 1½. 3.9 gives 16 quarters, shown as 4.
    uint32_t quarters = uint32_t(std::nearbyint(seconds * 4));
    // A short but real time must not look like none: 0.1 rounds to 0 quarters and is raised to ¼.
    if (seconds > 0 && !quarters)
        quarters = 1;
    // Below one second the whole part is empty, not 0, so 0.75 shows as ¾ alone. A time of exactly
    // 0 therefore comes out as the empty text.
    const char16_t* whole =
        quarters < 4 ? TextEncode(CONST_TEXT_EMPTY)
                     : TextEncodeParams(CONST_TEXT_NUMBER, TEXT_PARAM_NUM_FIRST, quarters / 4, 0);
    // A remainder of 0 puts the terminator first, which the test below reads as having no fraction
    // to append.
    const char16_t fraction[2] = {FRACTION_WCHAR_LUT[quarters % 4], 0};
    if (!fraction[0])
        return whole;
    return TextConcatParams(whole, CONST_TEXT_LITERAL, TEXT_PARAM_STR_FIRST, fraction, 0);
}

// Writes the value at rank1 and at rank2 as one number or as a range. The returned pointer is into
// the caller's buffer, so that buffer must live as long as the text is used.
const char16_t* GmSkillFormatValueRange(TextBuffer* buffer, uint32_t low, uint32_t high,
                                        uint32_t rank1, uint32_t rank2) {
    ASSERT(buffer);
    buffer->SetCount(SKILL_TEXT_BUFFER_MIN, 0);
    const int32_t value1 = ConstSkillScaleValue(int32_t(rank1), int32_t(low), int32_t(high));
    const int32_t value2 = ConstSkillScaleValue(int32_t(rank2), int32_t(low), int32_t(high));
    // Judged by the row's two ends and not by the two results, so a value that grows with rank
    // keeps its scaling marks when shown at a single rank or when both ranks scale to the same
    // number.
    const bool scaling = low != high;
    if (scaling)
        TextAppendParams(buffer, CONST_TEXT_LITERAL, TEXT_PARAM_STR_FIRST, SKILL_VALUE_SCALING_OPEN,
                         0);
    // Equal results are shown once: a value with low and high both 5 reads as a plain 5, without
    // marks.
    if (value1 == value2)
        TextAppendParams(buffer, CONST_TEXT_NUMBER, TEXT_PARAM_NUM_FIRST, uint32_t(value2), 0);
    else
        TextAppendParams(buffer, TEXT_NUMBER_RANGE, TEXT_PARAM_NUM_FIRST, uint32_t(value1),
                         TEXT_PARAM_NUM_FIRST + 1, uint32_t(value2), 0);
    if (scaling)
        TextAppendParams(buffer, CONST_TEXT_LITERAL, TEXT_PARAM_STR_FIRST,
                         SKILL_VALUE_SCALING_CLOSE, 0);
    return buffer->Ptr();
}

uint32_t GmSkillGetTypeTextId(uint32_t skill, bool plain) {
    return GmSkillGetTypeTextIdOf(*ConstSkillGetData(skill), skill, plain);
}

// Picks the type line in three steps: types with no line return at once, then the flags are
// filtered, then the type goes to the attack texts, the table or the global skills here.
uint32_t GmSkillGetTypeTextIdOf(const ConstSkillData& data, uint32_t skill, bool plain) {
    if (data.type == 17 || data.type == 18 ||
        (data.type == 29 && MissionCliGetScreens().MissionCliIsSealedDeckMap()))
        return SKILL_TEXT_NONE;
    // A copy is filtered, and the row itself stays as it is. Plain drops all three flags; without
    // the concise preference touch and half range are dropped but elite stays, so those two are
    // named only in concise descriptions.
    uint32_t flags = data.flags;
    if (plain)
        flags &= ~(SKILLFLAG_TOUCH | SKILLFLAG_ELITE | SKILLFLAG_HALF_RANGE);
    if (!PrefGetScreens().PrefGetFlag(PREF_FLAG_CONCISE_DESCRIPTIONS))
        flags &= ~(SKILLFLAG_TOUCH | SKILLFLAG_HALF_RANGE);
    if (data.type == 14)
        return SkillAttackTextId(data, skill, flags);
    if (data.type != 22)
        return SkillTypeTextId(data, skill, flags);
    ASSERT_TEXT(!(flags & (SKILLFLAG_TOUCH | SKILLFLAG_HALF_RANGE)),
                "!(flags & (SKILLFLAG_TOUCH | SKILLFLAG_HALF_RANGE))");
    // Type 22 is told apart by its title class first and by its profession only after that, so a
    // skill of class 40 gets its own text whatever its profession.
    const uint32_t elite = (flags & SKILLFLAG_ELITE) ? 1 : 0;
    if (data.skillClass == 40)
        return 73526 + elite;
    if (data.profession == 2)
        return 932 + elite;
    if (data.profession == 8)
        return 934 + elite;
    LogMsg(2,
           "There is no string to describe a global skill that is associated with profession %u "
           "and title %u. (skill %u)",
           data.profession, data.skillClass, skill);
    return SKILL_TEXT_UNKNOWN;
}

const char16_t* SkillGetTypeName(uint32_t skill) {
    // Asked for as plain, so the name does not say elite, touch or half range.
    return TextEncode(GmSkillGetTypeTextId(skill, true));
}

const char16_t* SkillGetAttributeName(uint32_t skill) {
    const ConstSkillData* row = ConstSkillGetData(skill);
    // Only the attribute is looked at; a skill ranked by a title is not treated apart here, as it
    // is in GmSkillDescribe.
    if (row->attribute == SKILL_ATTRIBUTE_NONE)
        return TextEncode(CONST_TEXT_EMPTY);
    return TextEncode(ConstAttribGetNameTextId(row->attribute));
}

float SkillGetActivationTime(uint32_t skill) {
    return ConstSkillGetData(skill)->activation;
}

// Builds the whole description for a span of ranks; equal ranks give single numbers. The concise
// argument chooses only the body, while the type line reads the preference for itself, so a caller
// passing something else than the preference gets a mix.
const char16_t* GmSkillDescribe(uint32_t skill, uint32_t rank1, uint32_t rank2, bool concise) {
    ASSERT_TEXT(skill, "skillId");
    const ConstSkillData* row = ConstSkillGetData(skill);
    // The main value, the second one and the third pair, as the descriptions number them.
    const uint32_t* pairs[3] = {row->mainValue, row->secondValue, row->upkeep};
    // The body below takes pointers into these buffers, so they must stay alive until it is
    // encoded.
    TextBuffer values[3];
    for (uint32_t i = 0; i < 3; ++i)
        GmSkillFormatValueRange(&values[i], pairs[i][0], pairs[i][1], rank1, rank2);
    // A title goes ahead of an attribute when the row has both. Skills of type 8 show no attribute
    // line even if the row names one.
    const char16_t* attribute;
    if (SkillIsTitled(*row))
        attribute =
            TextEncodeParams(TEXT_TITLE, TEXT_PARAM_CODED_FIRST,
                             TextEncode(ConstTitleGetClientData(row->skillClass)->textId), 0);
    else if (row->attribute == SKILL_ATTRIBUTE_NONE || row->type == 8)
        attribute = TextEncode(CONST_TEXT_EMPTY);
    else
        attribute = TextEncodeParams(TEXT_ATTRIBUTE, TEXT_PARAM_CODED_FIRST,
                                     TextEncode(ConstAttribGetNameTextId(row->attribute)), 0);
    // Both forms of the body number their values alike: parameter 10 the main value, 11 the second
    // and 12 the third pair.
    const char16_t* body =
        TextEncodeParams(concise ? row->conciseTextId : row->descTextId, TEXT_PARAM_CODED_FIRST,
                         values[0].Ptr(), TEXT_PARAM_CODED_FIRST + 1, values[1].Ptr(),
                         TEXT_PARAM_CODED_FIRST + 2, values[2].Ptr(), 0);
    const uint32_t type = GmSkillGetTypeTextId(skill, false);
    // Without a type line another text is used, whose parameters start with the body. An unknown
    // type is no such case: its fallback text is shown as the type line.
    if (type == SKILL_TEXT_NONE)
        return TextEncodeParams(TEXT_DESCRIPTION_UNTYPED, TEXT_PARAM_CODED_FIRST, body,
                                TEXT_PARAM_CODED_FIRST + 1, attribute, 0);
    return TextEncodeParams(TEXT_DESCRIPTION, TEXT_PARAM_CODED_FIRST, TextEncode(type),
                            TEXT_PARAM_CODED_FIRST + 1, body, TEXT_PARAM_CODED_FIRST + 2, attribute,
                            0);
}

const char16_t* SkillGetDescriptionRange(uint32_t skill) {
    const bool titled = SkillIsTitled(*ConstSkillGetData(skill));
    // Spans ranks 0 to 15 for a skill ranked by a title and 0 to 12 for one ranked by an
    // attribute.
    return GmSkillDescribe(skill, 0, titled ? SKILL_RANK_TITLE_MAX : SKILL_RANK_ATTRIBUTE_MAX,
                           PrefGetScreens().PrefGetFlag(PREF_FLAG_CONCISE_DESCRIPTIONS));
}

const char16_t* SkillGetDescriptionAtRank(uint32_t skill, uint32_t rank) {
    // The same rank at both ends makes each value a single number instead of a range.
    return GmSkillDescribe(skill, rank, rank,
                           PrefGetScreens().PrefGetFlag(PREF_FLAG_CONCISE_DESCRIPTIONS));
}

// Gives the rank an agent has in what ranks the skill, its attribute or the player's title. An
// answer of 0 also covers the cases where there is no rank to find.
uint32_t SkillGetRankForAgent(uint32_t skill, uint32_t agent) {
    ASSERT_TEXT(skill, "skillId");
    ASSERT_TEXT(agent, "agentId");
    const ConstSkillData* row = ConstSkillGetData(skill);
    CharCliScreens& chars = CharCliGetScreens();
    if (!SkillIsTitled(*row)) {
        if (row->attribute == SKILL_ATTRIBUTE_NONE)
            return 0;
        // The agent may have no state for the attribute, and a value below 0 is raised to 0 before
        // it becomes unsigned, where it would turn into a huge rank.
        const CharCliAttrib* state = chars.CharCliAttribGetState(agent, row->attribute);
        return state ? uint32_t(std::max(int32_t(state->value), 0)) : 0;
    }
    // Titles are the player's: a hero, or any agent but the player's own, has none.
    if (chars.CharCliHeroFromAgent(agent) != HERO_NONE ||
        agent != chars.CharCliAgentGetControlled())
        return 0;
    // Walks the titles the client lists for the one whose index is the skill's class. If it is not
    // listed, the rank is 0.
    uint32_t iterator = 0;
    for (uint32_t index; (index = chars.CharCliTitleEnum(&iterator)) != CHAR_TITLE_ENUM_END;) {
        if (index != row->skillClass)
            continue;
        CharCliTitle title;
        chars.CharCliTitleGet(index, &title);
        CharCliTitleTier tier;
        const uint32_t scale = title.words[TITLE_WORD_SCALE];
        // Without a tier there is nothing to scale, and a scale of 0 would divide by zero below.
        if (!chars.CharCliTitleGetTier(title.words[TITLE_WORD_TIER], &tier) || !scale)
            return 0;
        // A tier ranked in tenths has no skill rank; the server decides which tiers are.
        if (tier.flags & TITLE_TIER_TENTHS) {
            LogMsg(2, "Title %u's tier %u is fractional; skill %u takes rank 0.", index,
                   title.words[TITLE_WORD_TIER], skill);
            return 0;
        }
        // Half the scale already gives the cap of 15. With a scale of 10, tier rank 4 gives 4 * 30
        // / 10 = 12, and tier rank 8 gives 24, cut to 15. The product is taken in 64 bits, as a
        // large rank times 30 could overflow 32.
        return uint32_t(std::min<uint64_t>(uint64_t(tier.rank) * TITLE_RANK_FACTOR / scale,
                                           SKILL_RANK_TITLE_MAX));
    }
    return 0;
}

// Answers 1 or 0. The order matters: the map's bans come first and hold even on maps that have all
// skills; then come those maps, the sealed deck, and last the chapter access.
uint32_t SkillIsUsableHere(uint32_t skill) {
    // Skill 0 is no skill and is let through; its row is not looked up.
    if (!skill)
        return 1;
    const ConstSkillData* row = ConstSkillGetData(skill);
    MissionCliScreens& mission = MissionCliGetScreens();
    const uint32_t mapId = mission.MissionCliGetMapId();
    const bool elite = row->flags & SKILLFLAG_ELITE;
    // Either of the two flag bits is enough for the ban.
    if ((row->flags & SKILLFLAG_MAP_BANNED) &&
        (mission.MissionCliGetMapFlags() & MAP_FLAG_NO_BANNED))
        return 0;
    // The map id is checked against MISSIONS before it is used for the lookup; an id outside that
    // range skips the elite rule.
    if (elite && mission.MissionCliGetMapType() == MAP_TYPE_ELITE_RULED && mapId < MISSIONS &&
        ConstMissionGetClientData(mapId)->value14 != MAP_ELITE_ALLOWED)
        return 0;
    if (ConstMapHasAllSkills(mapId))
        return 1;
    if (ConstSealedDeckIsDeckMap(mapId)) {
        // Both skill and row change to the linked skill, so the deck, profession, elite and
        // chapter tests below are about that one. The bans above were judged on the skill as
        // passed in.
        if ((row->flags & SKILLFLAG_DECK_LINKED) && row->linkedSkill < CONST_SKILLS)
            row = ConstSkillGetData(skill = row->linkedSkill);
        // With a seed of 0 there is no deck to ask, and the skill falls through to the chapter
        // test.
        if (const uint32_t seed = PrefGetScreens().PrefGetValue(PREF_VALUE_SEALED_SEED)) {
            CharCliScreens& chars = CharCliGetScreens();
            const uint32_t primary =
                chars.CharCliAgentGetPrimaryProfession(chars.CharCliAgentGetControlled());
            // Read again, since the row may now be the linked skill's; the elite value above
            // belongs to the first row.
            const bool rowElite = row->flags & SKILLFLAG_ELITE;
            // An elite skill of another profession than the player's primary one is refused before
            // the deck is asked.
            if (rowElite && row->profession != primary)
                return 0;
            // The deck is asked twice, under the skill's own profession and under profession 0,
            // and either hit is enough.
            return ConstSealedDeckHasSkill(skill, seed, row->profession, rowElite) ||
                   ConstSealedDeckHasSkill(skill, seed, 0, rowElite);
        }
    }
    // Chapter 0 needs no access.
    if (!row->chapter)
        return 1;
    // The PvP access mask applies when the mission is in PvP mode or the player's flag is set;
    // otherwise the ordinary one does.
    const bool pvp =
        mission.MissionCliIsPvpMode() || CharCliGetScreens().CharCliPlayerTestFlagBit11();
    const uint32_t access =
        pvp ? mission.MissionCliGetChapterAccessPvp() : mission.MissionCliGetChapterAccess();
    // Bit n of the mask stands for chapter n: a mask of 0x5 allows chapter 2 and refuses chapter
    // 1.
    return (access >> row->chapter) & 1;
}
