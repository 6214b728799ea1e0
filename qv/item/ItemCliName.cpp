// The item-name composer: an item's display name (two affixes taken from its modifier codes, the
// quantity and a rarity wrapper), its singular name and its info lines in three sections
// (requirements and base values; bonuses and conditions; remarks, type, value and price). Every
// result is coded text built from string ids. Invariants:
// 1. The codes are the server's: a word is read only below the code count, every table it
//    indexes is bounded first, and a word that names nothing skips its line or affix, never more.
// 2. A line collects words until Flush moves it, its colour resolved and its conditions after it,
//    into the section it last named; the name is built last, from the affixes the lines chose.
// 3. The first affix, the second affix and the component text are each taken once: the first
//    word that sets one wins, and ItemData flag 0x10 without 0x10000000 blocks both affixes.
#include "qv/item/ItemCliName.h"

#include <cstddef>
#include <iterator>
#include <tuple>
#include <type_traits>
#include <utility>

#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "qv/const/ConstChar.h"
#include "qv/const/ConstSkill.h"
#include "qv/item/ItemCliInt.h"

using ItemClient::CItem;

namespace {

constexpr uint32_t NONE = CONST_TEXT_NONE;
// Reached when bits 30 and 31 are both set, so a modifier word may still carry bit 31 alone, which
// modifier 6 tests.
constexpr uint32_t CODE_END = 0xC0000000;   // words from here on are not modifiers
// Bits 18 and 19, this one and CODE_GROUP_END, lie between the 18-bit argument and the modifier
// number at bit 20, so neither disturbs the fields read below.
constexpr uint32_t CODE_SKIP = 0x40000;     // a word the composer passes over
constexpr uint32_t CODE_GROUP_END = 0x80000;

// Composer flags.
enum : uint32_t {
    // Read by BuildName to colour a name that has no rarity flag, so it is final once the last
    // line has been flushed.
    NAME_HIGHLIGHTED = 0x1,   // a line of colour 2 was written
    // Set when a damage type comes from a first-affix word; DamageLine then uses colour 2. The
    // damage rules clear it once their lines are written.
    NAME_DAMAGE_AFFIX = 0x2,
    NAME_COLOR_LINES = 0x4,
    NAME_WITH_QUANTITY = 0x8,
    // This flag and the next two record that a marker of that kind was met, whether or not it
    // brought a usable text, so a later marker of the same kind is ignored.
    NAME_COMPONENT_TAKEN = 0x10,
    NAME_FIRST_TAKEN = 0x20,
    NAME_SECOND_TAKEN = 0x40,
    // Set for type 17 when the type heading is requested; Compose then skips the modifier words
    // altogether.
    NAME_NO_MODIFIERS = 0x80,
    NAME_SHOW_PRICE = 0x100,
    NAME_CONDITION_STYLE = 0x200,
    // Belongs to the conditions now pending: Flush reads it to pick their colour and clears it
    // after writing them.
    NAME_REQUIREMENT_WRITTEN = 0x400,
    NAME_TYPE_LINES = 0x800,
    NAME_SKIP_AFFIX_WORD = 0x1000,
    // Makes BuildName take the templates for a second affix that is a colour name: 2354, 2356,
    // 2360 and 2362 in place of 2353, 2355, 2359 and 2361.
    NAME_COLOR_AFFIX = 0x2000,
};

// ItemData flags only the composer reads.
enum : uint32_t {
    DATA_VALUE_SHOWN = 0x1,
    DATA_BLOCKS_AFFIXES = 0x10,
    DATA_RARITY_GREEN = 0x20000,
    DATA_RARITY_PURPLE = 0x400000,
};

// Line colours by index; 2 is resolved by the item's flags before use.
constexpr uint32_t s_colorText[] = {2366, 2363, NONE, 2364, 2370, 2368, 2371, 65820, 71727};
// An index into s_colorText, not a string id: it selects 71727.
constexpr uint32_t COLOR_PRICE = 8;

constexpr uint32_t s_rankSuffix[] = {2394, 2395, 2396};   // ranks 1 to 3

// Kind texts by index; NONE where a kind has none.
constexpr uint32_t s_kindText[] = {
    NONE, 34036, 931,  956,  948, 946, 950, 936,  940,   32224, 960, 32222, 952,   NONE,  911,
    944,  942,   NONE, NONE, 923, 938, 958, NONE, 32219, 32220, 954, 38863, 36382, 18450, 51773,
};

// Tool texts (modifier 606); grade texts (modifier 611) read on into them from field 3.
constexpr uint32_t s_toolText[] = {2446, 2448, 2449, 2450, 2447, 74690, 74699, NONE, 84431, 84432};
// Must equal the length of s_gradeText, because GradeText uses it both as the bound of that table
// and as the offset into s_toolText.
constexpr uint32_t GRADE_TOOL_FIRST = 3;
constexpr uint32_t s_gradeText[] = {NONE, 2444, 2445};
constexpr uint32_t s_type5Text[] = {69416, 69417, 69418, 69419, 69420};
// Indexed by the word's low byte; the number shown in the text comes from the word's field.
constexpr uint32_t s_text615[] = {2445, 2446, 2448, 2449, 2450, 2447, 74690, 74699};
constexpr uint32_t s_text624[] = {2094, 2096, 2100, 2102};

// Requirement values 45 to 50 name groups of attributes: the texts of their members' names.
constexpr uint32_t ATTRIB_GROUP_FIRST = 45;
// One past the last attribute, so AttribText turns it into NONE and a missing attribute needs no
// test of its own.
constexpr uint32_t ATTRIB_NONE = CONST_ATTRIBS;
// Only the first count texts are set; the rest of the array is zero and must not be read as string
// ids.
struct CAttribGroup {
    uint32_t count;
    uint32_t texts[5];
};
// Indexed by the requirement value minus ATTRIB_GROUP_FIRST, so 46 gives the second entry with
// four names. Modifier 634 bounds that value by CONST_ATTRIBS and not by this table's size, so the
// table needs an entry for every value from 45 up to CONST_ATTRIBS - 1.
constexpr CAttribGroup s_attribGroup[] = {
    {5, {2104, 2078, 2092, 2098, 2146}}, {4, {2078, 2080, 2082, 2084}},
    {4, {2092, 2086, 2090, 2088}},       {5, {2098, 2094, 2096, 2100, 2102}},
    {4, {2104, 2106, 2110, 2108}},       {4, {2144, 2148, 2150, 2146}},
};

// The rules that write at most one condition and then at most one line in section 1: the
// condition (0 = none) with its text and the word's field from bit 8 when conditionText is set,
// and the line (0 = none) with its text and one number of the word; a signed number takes
// negativeLine below zero.
enum EPlainNumber : uint8_t { PLAIN_BYTE, PLAIN_FIELD, PLAIN_ARG, PLAIN_SIGNED };
// The condition and line ids are 16 bits wide, so an id of 65536 or more fits only in text.
struct CPlainRule {
    uint16_t modifier;
    uint16_t condition;
    uint16_t conditionText;
    uint16_t line;
    // Filled in the PLAIN_SIGNED rows only; the other numbers cannot be negative.
    uint16_t negativeLine;
    uint8_t color;
    EPlainNumber number;
    uint32_t text;
};
constexpr CPlainRule s_plainRule[] = {
    {3, 2477, 0, 0, 0, 0, PLAIN_BYTE, 0},
    {4, 2480, 0, 0, 0, 0, PLAIN_BYTE, 0},
    {9, 2484, 0, 0, 0, 0, PLAIN_BYTE, 0},
    {10, 2496, 0, 0, 0, 0, PLAIN_BYTE, 0},
    {12, 2489, 0, 0, 0, 0, PLAIN_BYTE, 0},
    {13, 2495, 0, 0, 0, 0, PLAIN_BYTE, 0},
    {17, 2490, 0, 0, 0, 0, PLAIN_BYTE, 0},
    {18, 52062, 0, 0, 0, 0, PLAIN_BYTE, 0},
    {19, 52064, 0, 0, 0, 0, PLAIN_BYTE, 0},
    {514, 2485, 0, 2430, 0, 2, PLAIN_BYTE, 2372},
    {517, 0, 0, 2431, 0, 2, PLAIN_BYTE, 2379},
    {518, 0, 0, 2431, 0, 2, PLAIN_BYTE, 2380},
    {519, 2439, 2376, 2430, 0, 2, PLAIN_BYTE, 56143},
    {520, 2487, 0, 2430, 0, 2, PLAIN_BYTE, 56143},
    {521, 2488, 0, 2430, 0, 2, PLAIN_BYTE, 56143},
    {522, 2490, 0, 2430, 0, 2, PLAIN_BYTE, 56143},
    {523, 0, 0, 2430, 0, 2, PLAIN_BYTE, 2383},
    {524, 0, 0, 2430, 0, 2, PLAIN_BYTE, 2385},
    {525, 0, 0, 2430, 0, 2, PLAIN_BYTE, 2386},
    {526, 0, 0, 2430, 0, 2, PLAIN_BYTE, 2387},
    {527, 0, 0, 2436, 2430, 2, PLAIN_SIGNED, 2372},
    {528, 0, 0, 2436, 0, 2, PLAIN_BYTE, 2372},
    {530, 2477, 0, 2436, 0, 2, PLAIN_BYTE, 2372},
    {531, 2477, 0, 2436, 0, 2, PLAIN_BYTE, 2372},
    {533, 2480, 0, 2436, 0, 2, PLAIN_BYTE, 2372},
    {534, 2480, 0, 2436, 0, 2, PLAIN_BYTE, 2372},
    {535, 2484, 0, 2436, 0, 2, PLAIN_BYTE, 2372},
    {536, 2485, 0, 2436, 0, 2, PLAIN_BYTE, 2372},
    {537, 2487, 0, 2436, 0, 2, PLAIN_BYTE, 2372},
    {538, 2492, 2386, 2436, 0, 2, PLAIN_BYTE, 2372},
    {539, 2491, 2386, 2436, 0, 2, PLAIN_BYTE, 2372},
    {540, 2488, 0, 2436, 0, 2, PLAIN_BYTE, 2372},
    {541, 0, 0, 2437, 0, 2, PLAIN_FIELD, 2374},
    {547, 0, 0, 2437, 0, 2, PLAIN_BYTE, 2380},
    {549, 2478, 0, 2437, 0, 2, PLAIN_BYTE, 2380},
    {550, 2487, 0, 2437, 0, 2, PLAIN_BYTE, 2380},
    {551, 2492, 2386, 2437, 0, 2, PLAIN_BYTE, 2380},
    {552, 2491, 2386, 2437, 0, 2, PLAIN_BYTE, 2380},
    {553, 2488, 0, 2437, 0, 2, PLAIN_BYTE, 2380},
    {554, 2490, 0, 2437, 0, 2, PLAIN_BYTE, 2380},
    {557, 0, 0, 2436, 0, 2, PLAIN_BYTE, 2383},
    {558, 0, 0, 2436, 2430, 2, PLAIN_SIGNED, 2072},
    {559, 2487, 0, 2436, 0, 2, PLAIN_BYTE, 2383},
    {560, 2492, 2386, 2436, 0, 2, PLAIN_BYTE, 2383},
    {561, 2491, 2386, 2436, 0, 2, PLAIN_BYTE, 2383},
    {562, 2488, 0, 2436, 0, 2, PLAIN_BYTE, 2383},
    {563, 0, 0, 2436, 2430, 2, PLAIN_SIGNED, 2069},
    {564, 0, 0, 2436, 0, 2, PLAIN_FIELD, 2386},
    {565, 0, 0, 2436, 2430, 2, PLAIN_SIGNED, 2070},
    {566, 2487, 0, 2436, 0, 2, PLAIN_FIELD, 2386},
    {567, 2488, 0, 2436, 0, 2, PLAIN_FIELD, 2386},
    {568, 2490, 0, 2436, 0, 2, PLAIN_FIELD, 2386},
    {574, 0, 0, 2437, 0, 2, PLAIN_BYTE, 2373},
    {575, 2439, 2376, 2437, 0, 2, PLAIN_BYTE, 2373},
    {581, 0, 0, 2438, 0, 0, PLAIN_ARG, 2377},
    {593, 0, 0, 2438, 0, 2, PLAIN_BYTE, 2384},
    {594, 0, 0, 2438, 0, 2, PLAIN_FIELD, 2388},
    {596, 0, 0, 2439, 0, 2, PLAIN_BYTE, 2391},
    {613, 0, 0, 2436, 2430, 2, PLAIN_SIGNED, 2071},
    {619, 0, 0, 2436, 2430, 2, PLAIN_SIGNED, 56143},
    {628, 53730, 0, 2436, 0, 2, PLAIN_FIELD, 2372},
    {639, 0, 0, 2430, 0, 2, PLAIN_FIELD, 56143},
};

// Returns the first row for the modifier, or null, which sends the word on to the switch in
// WordRule.
const CPlainRule* FindPlainRule(uint32_t modifier) {
    for (const CPlainRule& rule : s_plainRule)
        if (rule.modifier == modifier)
            return &rule;
    return nullptr;
}

// The array's size is deduced from its type, so the bound follows the table when rows are added.
// NONE stands both for an index past the end and for a hole in the table; callers need one test
// for the two.
template <size_t N>
uint32_t TableText(const uint32_t (&table)[N], uint32_t index) {
    return index < N ? table[index] : NONE;
}

// The lookups of the code tables, NONE out of range.
uint32_t Bounded(uint32_t (*lookup)(uint32_t), uint32_t index, uint32_t count) {
    return index < count ? lookup(index) : NONE;
}
uint32_t AttribText(uint32_t attrib) {
    return Bounded(ConstAttribGetNameTextId, attrib, CONST_ATTRIBS);
}
// A damage type has two texts: this one serves lines and conditions, the one from DamageAffixText
// serves the first affix.
uint32_t DamageNameText(uint32_t damage) {
    return Bounded(ConstCharGetDamageTextId2, damage, CHAR_DAMAGE_TYPES);
}
uint32_t DamageAffixText(uint32_t damage) {
    return Bounded(ConstCharGetDamageTextId, damage, CHAR_DAMAGE_TYPES);
}
uint32_t KindText(uint32_t kind) {
    return Bounded(ConstCharGetKindTextId, kind, CHAR_KINDS);
}
uint32_t KindAffixText(uint32_t kind) {
    return Bounded(ConstCharGetKindSlayingTextId, kind, CHAR_KINDS);
}
uint32_t ConditionText(uint32_t condition) {
    return Bounded(ConstCharGetConditionTextId, condition, CHAR_CONDITIONS);
}
// Null for an index past the table, which is also how m_skill's initial value CONST_SKILLS ends up
// writing nothing.
const ConstSkillData* Skill(uint32_t skill) {
    return skill < CONST_SKILLS ? ConstSkillGetData(skill) : nullptr;
}
uint32_t ItemAttribText(uint32_t attribute) {
    return Bounded(ConstItemGetAttributeTextId, attribute, ITEM_ATTRIBUTES);
}
// Fields 0 to 2 read s_gradeText and later ones read on in s_toolText: field 1 gives 2444, field 3
// gives 2446 and field 11 gives 84431. Fields 0 and 10 hit holes, and from 13 on the index is out
// of range; all of these give NONE.
uint32_t GradeText(uint32_t field) {
    return field < GRADE_TOOL_FIRST ? s_gradeText[field]
                                    : TableText(s_toolText, field - GRADE_TOOL_FIRST);
}

// Fields of a code word.
uint32_t ModifierOf(uint32_t word) {
    return (word >> 20) & 0x3FF;
}
uint32_t ByteOf(uint32_t word) {
    return word & 0xFF;
}
// Bits 8 to 17, a value from 0 to 1023. Many tables are shorter than that, hence the bounded
// lookups above.
uint32_t FieldOf(uint32_t word) {
    return (word >> 8) & 0x3FF;
}
// The low 18 bits: the byte and the field read as one number, field * 256 + byte. A rule uses
// either this or the two parts.
uint32_t ArgOf(uint32_t word) {
    return word & 0x3FFFF;
}
// Reads the field as a 10-bit two's complement number; bit 17 of the word is its sign. A field of
// 1014 gives 1014 - 1024 = -10, and the range is -512 to 511.
int32_t SignedOf(uint32_t word) {
    return int32_t(FieldOf(word)) - ((word & 0x20000) ? 1024 : 0);
}

// Turns an id into coded text, which AppendSegment passes as a coded parameter. A bare uint32_t id
// would compile as well but be passed as a number.
const char16_t* T(uint32_t stringId) {
    return TextEncode(stringId);
}

// Appends a segment with its parameters: numbers take the codes 1, 2 ... in their order, coded
// texts 10, 11 ... in theirs, as the templates name them.
template <class P>
constexpr bool IsNumberParam() {
    // Lets through exactly uint32_t and what converts to a coded text pointer. Signed numbers are
    // refused at compile time, which is why callers cast to uint32_t and write literals as 1u.
    static_assert(std::is_same_v<P, uint32_t> || std::is_convertible_v<P, const char16_t*>);
    return std::is_same_v<P, uint32_t>;
}

// The code of one parameter is the first code of its type plus the number of earlier parameters of
// that type. For text, text, low, high, as in DamageLine, the codes are 10, 11, 1 and 2. Moving a
// number past a text changes nothing; swapping two of the same type swaps their places in the
// template.
template <class... P>
constexpr uint32_t ParamCode(size_t index) {
    constexpr bool numbers[] = {IsNumberParam<P>()...};
    uint32_t before = 0;
    for (size_t i = 0; i < index; ++i)
        before += numbers[i] == numbers[index];
    return (numbers[index] ? TEXT_PARAM_NUM_FIRST : TEXT_PARAM_CODED_FIRST) + before;
}

template <class... P, size_t... I>
void AppendPairs(TextBuffer* dest, uint32_t stringId, std::index_sequence<I...>, P... params) {
    // Flattens the (code, value) pairs into one argument list. The closing 0 marks its end, which
    // works because the parameter codes start at 1 and 10.
    std::apply([&](auto... pairs) { TextAppendParams(dest, stringId, pairs..., 0u); },
               std::tuple_cat(std::make_tuple(ParamCode<P...>(I), params)...));
}

template <class... P>
void AppendSegment(TextBuffer* dest, uint32_t stringId, P... params) {
    if constexpr (sizeof...(P) == 0)
        TextAppend(dest, stringId);
    else
        AppendPairs(dest, stringId, std::index_sequence_for<P...>{}, params...);
}

void Clear(TextBuffer* buffer) {
    buffer->SetCountLower(0);
}

}   // namespace

// ---- Writing primitives ----

template <class... P>
void CItemName::Condition(uint32_t stringId, P... params) {
    // Text 2475 goes between conditions that share a line. Conditions gather apart from the line
    // text, so a rule may call this before or after Line, as long as no Flush comes between.
    if (m_conditions.Count())
        TextAppend(&m_conditions, 2475);
    AppendSegment(&m_conditions, stringId, params...);
}

// Adds to the pending line and does not end it. Two calls without a Flush between them run into
// one line, which takes the section and colour of the second; a rule that wants several lines must
// therefore flush after each.
template <class... P>
void CItemName::Line(uint32_t section, uint32_t color, uint32_t stringId, P... params) {
    m_section = section;
    m_colorCurr = color;
    AppendSegment(&m_line, stringId, params...);
}

// Zero takes the positive template. A negative number is passed as its magnitude, the sign being
// left to the template: -10 writes negativeId with 10. The values passed in come from 10-bit or
// 18-bit fields, so the negation cannot overflow.
void CItemName::Signed(uint32_t section, uint32_t color, uint32_t positiveId, uint32_t negativeId,
                       const char16_t* text, int32_t n) {
    if (n >= 0)
        Line(section, color, positiveId, text, uint32_t(n));
    else
        Line(section, color, negativeId, text, uint32_t(-n));
}

void CItemName::Flush() {
    // Without line text nothing is written or cleared, so extra calls do no harm and conditions
    // gathered so far wait for the next line.
    if (!m_line.Count())
        return;
    TextBuffer& section = m_sections[m_section];
    // Segment 2 separates lines, so it is written only when the section already holds one.
    if (section.Count())
        TextAppend(&section, 2);
    uint32_t color = m_colorCurr;
    // Colour 2 means "the item's own colour". The affix-blocking flag decides first, then purple,
    // then green, and 3 is the fallback. The resulting entries 2370, 2368, 2371 and 65820 are the
    // ids BuildName also wraps the name in.
    if (color == 2) {
        m_flags |= NAME_HIGHLIGHTED;
        if (m_dataFlags & DATA_BLOCKS_AFFIXES)
            color = (m_dataFlags & ITEM_DATA_FLAG_PVP) ? 7 : 6;
        else if (m_dataFlags & DATA_RARITY_PURPLE)
            color = 4;
        else if (m_dataFlags & DATA_RARITY_GREEN)
            color = 5;
        else
            color = 3;
    }
    ASSERT_TEXT(color < std::size(s_colorText), "m_colorCurr < arrsize(s_colorText)");
    // The table holds NONE at index 2, so a colour 2 that was not resolved above would be caught
    // here.
    ASSERT_TEXT(s_colorText[color] != NONE, "s_colorText[m_colorCurr] != TEXTSTRS");
    if (m_flags & NAME_COLOR_LINES)
        TextAppendParams(&section, s_colorText[color], TEXT_PARAM_CODED_FIRST, m_line.Ptr(), 0u);
    else
        TextAppendCoded(&section, m_line.Ptr());
    if (m_conditions.Count()) {
        // The conditions are wrapped as a whole in 2472 before colouring, so they take one colour
        // apart from that of the line.
        const char16_t* wrapped =
            TextEncodeParams(2472, TEXT_PARAM_CODED_FIRST, m_conditions.Ptr(), 0u);
        if (m_flags & NAME_COLOR_LINES) {
            // The special colour needs both flags: the caller asked for the style, and one of
            // these conditions is a requirement. With either one absent the conditions keep 2366.
            const bool styled = (m_flags & (NAME_CONDITION_STYLE | NAME_REQUIREMENT_WRITTEN)) ==
                                (NAME_CONDITION_STYLE | NAME_REQUIREMENT_WRITTEN);
            TextAppendParams(&section, styled ? 2369 : 2366, TEXT_PARAM_CODED_FIRST, wrapped, 0u);
        } else {
            TextAppendCoded(&section, wrapped);
        }
        // Reset together with the conditions, or the next line's conditions would be coloured as a
        // requirement too.
        m_flags &= ~NAME_REQUIREMENT_WRITTEN;
        Clear(&m_conditions);
    }
    Clear(&m_line);
}

// Compares both flags at once with the blocking flag alone. Items with neither flag, with both, or
// with the PVP flag alone pass; only the blocking flag by itself fails.
bool CItemName::AffixAllowed() const {
    return (m_dataFlags & (uint32_t(DATA_BLOCKS_AFFIXES) | ITEM_DATA_FLAG_PVP)) !=
           DATA_BLOCKS_AFFIXES;
}

// An id of NONE leaves the affix open. A first-affix marker without a text can thus still be
// completed by the damage type word that follows it (modifier 587), while a marker that had a text
// makes that later call do nothing.
void CItemName::SetFirstAffix(uint32_t stringId) {
    if (m_firstAffixSet || !AffixAllowed() || stringId == NONE)
        return;
    TextEncodeToBuffer(&m_firstAffix, stringId);
    m_firstAffixSet = true;
}

template <class... P>
void CItemName::SetSecondAffix(uint32_t stringId, P... params) {
    // The buffer itself tells whether the affix is set, so no separate flag is kept. As with the
    // first affix, NONE does not use up the chance.
    if (m_secondAffix.Count() || !AffixAllowed() || stringId == NONE)
        return;
    AppendSegment(&m_secondAffix, stringId, params...);
}

// Adds the requirement that HeadLines read from the item's modifier 633 to the pending line. The
// caller flushes, so line and condition go out together.
void CItemName::RequirementCondition() {
    const uint32_t text = AttribText(m_attribRestrict);
    if (text == NONE)
        return;   // no requirement, or one the tables do not know
    Condition(2473, T(text), m_requiredRank);
    m_flags |= NAME_REQUIREMENT_WRITTEN;
}

// Writes a bonus whose size depends on the item type. With n = 10, types 4, 13 and 16 give 10,
// type 7 gives 30 and type 19 gives 20. For other types it writes three lines of 30, 20 and 10,
// each under its own condition.
void CItemName::RepeatedLine(uint32_t section, uint32_t color, uint32_t stringId,
                             const char16_t* text, uint32_t n) {
    uint32_t single = 0;
    switch (m_type) {
        case 4:
        case 13:
        case 16:
            single = n;
            break;
        case 7:
            single = 3 * n;
            break;
        case 19:
            single = 2 * n;
            break;
        default:
            // Each amount is flushed on its own, because the condition beside it belongs to that
            // amount alone.
            Line(section, color, stringId, text, 3 * n);
            Condition(51815);
            Flush();
            Line(section, color, stringId, text, 2 * n);
            Condition(51816);
            Flush();
            Line(section, color, stringId, text, n);
            Condition(51817);
            Flush();
            return;
    }
    Line(section, color, stringId, text, single);
    Flush();
}

// Writes the skill's description with its value at the given rank and, after a second-affix
// marker, names the item after the skill. An index the skill table does not hold writes neither.
void CItemName::SkillLine(uint32_t skill, uint32_t rank, EAffixKind kind) {
    const ConstSkillData* data = Skill(skill);
    if (!data)
        return;
    if (kind == AFFIX_SECOND) {
        // s_rankSuffix has three entries, so other ranks use the plain skill name.
        if (rank >= 1 && rank <= 3)
            SetSecondAffix(2443, T(data->nameTextId), T(s_rankSuffix[rank - 1]));
        else
            SetSecondAffix(data->nameTextId);
    }
    // Both flags may be set; the two conditions are then joined on the same line.
    if (data->flags & SKILL_FLAG_DESC_PREFIX1)
        Condition(2481);
    if (data->flags & SKILL_FLAG_DESC_PREFIX2)
        Condition(2482);
    // Converts the rank to the scale ConstSkillScaleValue takes: rank 1 gives 0, rank 2 gives 16 /
    // 2 = 8, rank 3 gives 31 / 2 = 15 and rank 4 gives 46 / 2 = 23. The arithmetic is unsigned, so
    // rank 0 has to be caught before it or 15 * rank - 14 would wrap.
    const int32_t attribRank = rank <= 1 ? 0 : int32_t((15 * rank - 14) / 2);
    const int32_t value =
        ConstSkillScaleValue(attribRank, int32_t(data->mainValue[0]), int32_t(data->mainValue[1]));
    Line(1, 2, data->descTextId, uint32_t(value));
    Flush();
}

// Leaves the line pending so that the caller can still add a requirement. The damage type is the
// one last set by modifier 587, so that word must come earlier in the codes; with no type the
// shorter template 2440 is used.
void CItemName::DamageLine(uint32_t low, uint32_t high) {
    const uint32_t damage = DamageNameText(m_damageType);
    if (damage == NONE)
        Line(0, 1, 2440, T(2382), low, high);
    else
        Line(0, (m_flags & NAME_DAMAGE_AFFIX) ? 2 : 1, 2441, T(2382), T(damage), low, high);
}

// One complete damage line, flushed here, so that modifier 634 can call it once for each attribute
// of a group. With NONE the line goes out without a requirement.
void CItemName::RequirementDamageLine(uint32_t low, uint32_t high, uint32_t attribText) {
    DamageLine(low, high);
    if (attribText != NONE) {
        Condition(2473, T(attribText), m_requiredRank);
        m_flags |= NAME_REQUIREMENT_WRITTEN;
    }
    Flush();
}

// Looks through the rest of the codes, beyond the current group. Modifiers 556, 572 and 584 use it
// to write only their last occurrence, and 600 to see whether a rank word will follow.
bool CItemName::LaterWordIs(uint32_t index, uint32_t modifier) const {
    for (uint32_t i = index + 1; i < m_codeCount; ++i)
        if (m_codes[i] < CODE_END && ModifierOf(m_codes[i]) == modifier)
            return true;
    return false;
}

// ---- Composition ----

void CItemName::Reset(const ItemNameRequest& request) {
    // The composer object is used again for each item, so every field a rule may read has to be
    // reset here. The "none" values are one past the end of their tables, so lookups give no text
    // until a word sets them.
    m_attribRestrict = ATTRIB_NONE;
    m_requiredRank = 0;
    // The base name and the codes are borrowed from the request, not copied, and must stay alive
    // until Compose returns.
    m_baseName = request.baseName;
    m_colorCurr = 1;
    m_damageType = CHAR_DAMAGE_TYPES;
    m_flags = 0;
    m_componentText = NONE;
    m_dataFlags = request.dataFlags;
    m_type = request.type;
    m_value = request.value;
    m_kind = CHAR_KINDS;
    m_skill = CONST_SKILLS;
    m_rememberedAttrib = ATTRIB_NONE;
    m_rememberedValue = 0;
    m_section = 2;
    m_requestFlags = request.flags;
    m_quantity = request.quantity;
    m_unitValue = request.unitValue;
    m_price = request.price;
    m_codes = request.codes;
    // A null code pointer counts as no codes, so the loops need no null test.
    m_codeCount = request.codes ? request.codeCount : 0;
    Clear(&m_conditions);
    Clear(&m_line);
    for (TextBuffer& section : m_sections)
        Clear(&section);
    Clear(&m_firstAffix);
    m_firstAffixSet = false;
    Clear(&m_secondAffix);

    // The request's bits are translated into composer flags, which must come after m_flags is
    // zeroed above. HeadLines adds the price and type-line flags.
    if (m_requestFlags & ITEM_NAME_FLAG_COLOR)
        m_flags |= NAME_COLOR_LINES;
    if (m_requestFlags & ITEM_NAME_FLAG_CONDITION_STYLE)
        m_flags |= NAME_CONDITION_STYLE;
    if (m_requestFlags & ITEM_NAME_FLAG_ALWAYS_QUANTITY)
        m_flags |= NAME_WITH_QUANTITY;
    if (m_requestFlags & ITEM_NAME_FLAG_SKIP_AFFIX_WORD)
        m_flags |= NAME_SKIP_AFFIX_WORD;
}

void CItemName::HeadLines() {
    // A price of zero counts as no price, which drops both the price line and the mark BuildName
    // appends.
    if ((m_requestFlags & ITEM_NAME_FLAG_PRICE) && m_price)
        m_flags |= NAME_SHOW_PRICE;
    if (m_requestFlags & ITEM_NAME_FLAG_TYPE_LINES)
        m_flags |= NAME_TYPE_LINES;
    if (m_dataFlags & 0x800000) {
        Line(1, 2, 2453);
        Flush();
    }
    // Bit 27 must be set and bit 26 clear; an item with both gets no such line.
    if ((m_dataFlags & 0xC000000) == 0x8000000) {
        Line(2, 2, 55327);
        Flush();
    }
    // Both bits of 0x4002 are needed; either one alone does not match.
    if ((m_dataFlags & 0x4002) == 0x4002 && m_type != 0) {
        Line(2, 1, 70534);
        Flush();
    }
    if (m_requestFlags & ITEM_NAME_FLAG_TYPE_HEADING) {
        switch (m_type) {
            case 0:
            case 17:
                Line(0, 1, 2461);
                break;
            case 8:
                Line(0, 1, 2454);
                break;
            case 21:
                Line(0, 1, 2460);
                break;
            case 11:
                // Either of the bits 0x20000 and 0x100 suppresses the heading for type 11. The
                // Flush after the switch then finds no line and does nothing.
                if (!(m_dataFlags & 0x20100))
                    Line(0, 1, (m_dataFlags & 0x20) ? 2458 : 2457);
                break;
            default:
                break;
        }
        if (m_type == 17)
            m_flags |= NAME_NO_MODIFIERS;
        Flush();
    }
    if ((m_dataFlags & ITEM_DATA_FLAG_TWO_HANDED) && m_type != 5) {
        Line(2, 0, m_type == 32 ? 2451 : 2452);
        Flush();
    }
    // The requirement is read ahead of all lines, because the damage and armour words that show it
    // may stand before it in the codes. If there are several such words, the last one wins.
    // Example: field 20 and byte 9 mean rank 9 in attribute 20.
    for (uint32_t i = 0; i < m_codeCount; ++i) {
        const uint32_t word = m_codes[i];
        if (word < CODE_END && ModifierOf(word) == 633) {
            m_requiredRank = ByteOf(word);
            m_attribRestrict = FieldOf(word);
        }
    }
}

void CItemName::ModifierLines() {
    uint32_t first = 0;
    for (uint32_t i = 0; i < m_codeCount; ++i) {
        // The last word closes its group even without the group bit, so no trailing words are
        // lost.
        if ((m_codes[i] & CODE_GROUP_END) || i + 1 == m_codeCount) {
            GroupRules(first, i + 1);
            // Words that do not flush for themselves share one line per group: a condition from
            // modifier 8 and a bonus from 532 in the same group come out together.
            Flush();
            first = i + 1;
        }
    }
}

// Walks one group and passes each word the affix kind announced by the marker before it. The kind
// is dropped after one modifier word, and it does not carry over into the next group.
void CItemName::GroupRules(uint32_t first, uint32_t end) {
    EAffixKind next = AFFIX_NONE;
    for (uint32_t i = first; i < end; ++i) {
        const uint32_t word = m_codes[i];
        // Tested before the kind is taken, so a passed-over word between a marker and its word
        // does not use up the marker.
        if (word >= CODE_END || (word & CODE_SKIP))
            continue;
        const EAffixKind kind = next;
        next = AFFIX_NONE;
        const uint32_t modifier = ModifierOf(word);
        if (modifier != 7 && modifier != 595) {
            // The result is the number of following words to leave out. If the word is the last of
            // its group, the skip only ends this loop, since the next group starts from its own
            // index.
            i += WordRule(i, first, kind);
            continue;
        }
        // An affix marker: its kind applies to the next word only.
        if (m_flags & NAME_SKIP_AFFIX_WORD) {
            // The marker and the word after it are dropped together, so the word cannot show up as
            // an ordinary bonus.
            ++i;
            continue;
        }
        // Bits 1 to 16 hold the index, bit 0 chooses the second affix and bit 17 the component.
        // The mask removes bit 17, which the shift moves to bit 16: low bits 0xA, 0xB and 0x2000A
        // all name attribute text 5, as first affix, second affix and component.
        const uint32_t text = ItemAttribText((word >> 1) & 0xFFFF);
        if (word & 0x20000) {
            next = AFFIX_COMPONENT;
            if (!(m_flags & NAME_COMPONENT_TAKEN)) {
                m_componentText = text;
                // For type 8 the component becomes the whole name in BuildName, so it gets no line
                // of its own.
                if (m_type != 8 && text != NONE) {
                    Line(1, 2, 56261, T(text));
                    Flush();
                }
            }
            m_flags |= NAME_COMPONENT_TAKEN;
        } else if (word & 1) {
            next = AFFIX_SECOND;
            if (!(m_flags & NAME_SECOND_TAKEN))
                SetSecondAffix(text);
            m_flags |= NAME_SECOND_TAKEN;
        } else {
            next = AFFIX_FIRST;
            if (!(m_flags & NAME_FIRST_TAKEN))
                SetFirstAffix(text);
            m_flags |= NAME_FIRST_TAKEN;
        }
    }
}

// Writes what one word says into the pending line, conditions or affixes, and returns how many
// following words the caller must skip. An index that names nothing ends the rule before it
// writes, so no condition is left without its line.
uint32_t CItemName::WordRule(uint32_t index, uint32_t groupFirst, EAffixKind kind) {
    const uint32_t word = m_codes[index];
    const uint32_t b = ByteOf(word);
    const uint32_t d = FieldOf(word);
    const uint32_t e = ArgOf(word);
    const int32_t s = SignedOf(word);
    const uint32_t modifier = ModifierOf(word);
    // The table is asked first; the switch below holds the rules that need a bound check,
    // remembered values, several lines or an affix.
    if (const CPlainRule* rule = FindPlainRule(modifier)) {
        if (rule->condition && rule->conditionText)
            Condition(rule->condition, T(rule->conditionText), d);
        else if (rule->condition)
            Condition(rule->condition);
        if (!rule->line)
            return 0;
        if (rule->number == PLAIN_SIGNED) {
            Signed(1, rule->color, rule->line, rule->negativeLine, T(rule->text), s);
            return 0;
        }
        const uint32_t n = rule->number == PLAIN_BYTE ? b : rule->number == PLAIN_FIELD ? d : e;
        Line(1, rule->color, rule->line, T(rule->text), n);
        return 0;
    }
    switch (modifier) {
        case 1:
        case 14:
            if (AttribText(d) == NONE)
                return 0;
            Condition(modifier == 1 ? 2473 : 2483, T(AttribText(d)), b);
            m_flags |= NAME_REQUIREMENT_WRITTEN;
            return 0;
        case 5:
            Condition(2476, T(d > 13 ? 3 : DamageNameText(d)));
            return 0;
        case 6:
            // Bit 31 turns the text into a requirement on the pending line; without it the text is
            // a remark of its own in section 2.
            if (word & 0x80000000) {
                Condition(2473, T(2390), d);
                m_flags |= NAME_REQUIREMENT_WRITTEN;
            } else {
                Line(2, 0, 2474, T(2389), d);
            }
            return 0;
        case 8:
            if (KindText(d) == NONE)
                return 0;
            Condition(2479, T(KindText(d)));
            // Kept for modifiers 546 and 548, which may build the second affix from it.
            m_kind = d;
            return 0;
        case 11:
        case 20:
            // The table has holes inside its range, so the text is tested rather than the index.
            if (TableText(s_kindText, d) == NONE)
                return 0;
            Condition(modifier == 11 ? 52124 : 52125, T(s_kindText[d]));
            m_flags |= NAME_REQUIREMENT_WRITTEN;
            return 0;
        case 15:
        case 16:
            Condition(modifier == 15 ? 27726 : 31874, d);
            return 0;
        case 513:
            Condition(2484);
            Line(1, 2, 2430, T(2372), b);
            // This word speaks for the next one too, which is left out.
            return 1;
        case 515:
        case 516:
            // The line shows what is left of 100: a field of 80 writes 20. The numbers are
            // unsigned, so a field above 100 would wrap to a huge value.
            if (d > 100)
                return 0;   // a share above the whole
            Line(1, 2, 2431, T(modifier == 515 ? 2374 : 2375), 100 - d);
            return 0;
        case 529:
        case 532: {
            const uint32_t text = modifier == 529 ? DamageNameText(d) : KindText(d);
            if (text == NONE)
                return 0;
            Condition(modifier == 529 ? 2476 : 2479, T(text));
            Line(1, 2, 2436, T(2372), b);
            return 0;
        }
        case 542:
        case 543: {
            const uint32_t attrib = AttribText(d);
            if (attrib == NONE)
                return 0;
            // The second affix names the attribute, with a rank suffix for 1 to 3: byte 2 gives
            // the attribute's name with text 2395.
            if (kind == AFFIX_SECOND) {
                if (b >= 1 && b <= 3)
                    SetSecondAffix(2443, T(attrib), T(s_rankSuffix[b - 1]));
                else
                    SetSecondAffix(attrib);
            }
            Condition(modifier == 542 ? 2482 : 2481);
            Line(1, 2, 2436, T(attrib), b);
            return 0;
        }
        case 544:
            Condition(2439, T(2376), d);
            Line(1, 2, 2432, T(2375));
            return 0;
        case 545:
        case 569:
            // Here the byte names the attribute and the field is the condition's number, the
            // reverse of modifiers 542 and 543.
            if (AttribText(b) == NONE)
                return 0;
            Condition(2439, T(2376), d);
            Line(1, 2, 2433, T(modifier == 545 ? 2375 : 2392), T(AttribText(b)));
            return 0;
        case 546:
        case 548:
            // Recognises the sequence modifier 8, second-affix marker, this word, and takes the
            // affix from the kind that modifier 8 stored. The distance test keeps the look two
            // words back inside the group.
            if (kind == AFFIX_SECOND && index - groupFirst >= 2 && m_codes[index - 2] < CODE_END &&
                ModifierOf(m_codes[index - 2]) == 8)
                SetSecondAffix(KindAffixText(m_kind));
            if (modifier == 546)
                Signed(1, 2, 2436, 2430, T(2382), s);
            else
                Signed(1, 2, 2437, 2431, T(2382), s);
            return 0;
        case 555:
            Line(1, 2, 2466, b);
            return 0;
        case 556:
            if (!LaterWordIs(index, 556))
                Signed(0, 1, 2436, 2430, T(2071), s);
            return 0;
        case 570:
            Condition(2439, T(2376), d);
            // A byte of 1 makes this a base value in section 0; otherwise it is a bonus in section
            // 1. The word that follows is skipped in both cases.
            if (b == 1)
                Line(0, 1, 2432, T(2392));
            else
                Line(1, 2, 2432, T(2392));
            return 1;
        case 571:
        case 602:
            Condition(2439, T(2376), b);
            Line(1, 2, modifier == 571 ? 2465 : 2467);
            return 0;
        case 572:
            if (!LaterWordIs(index, 572))
                Line(0, 1, 2438, T(2372), d);
            return 0;
        case 573:
            // With a value the range collapses to one number, in twentieths of the way from b to
            // d: b = 10, d = 30 and a value of 10 give 10 + 10 * 20 / 20 = 20, and a value of 20
            // gives d itself. A value of 0 means unknown, and both ends are shown.
            if (m_value)
                Line(0, 1, 2438, T(2372), b + m_value * (d - b) / 20);
            else
                Line(0, 1, 2440, T(2372), b, d);
            Condition(51163);
            return 0;
        case 577: {
            const uint32_t attrib = AttribText(d);
            if (attrib == NONE)
                return 0;
            if (kind == AFFIX_SECOND)
                SetSecondAffix(attrib);
            Condition(2497, b);
            Line(1, 2, 2436, T(attrib), 1u);
            return 0;
        }
        case 578: {
            const ConstSkillData* skill = Skill(e);
            // Needs a modifier 579 word earlier in the codes for the attribute and amount; until
            // then the attribute is ATTRIB_NONE and nothing is written.
            const uint32_t attrib = AttribText(m_rememberedAttrib);
            if (!skill || attrib == NONE)
                return 0;
            if (kind == AFFIX_SECOND)
                SetSecondAffix(skill->nameTextId);
            Condition(2494, T(skill->nameTextId));
            Line(1, 2, 2436, T(attrib), m_rememberedValue);
            return 0;
        }
        case 579:
            // Writes nothing by itself; it only stores the pair that modifier 578 reads.
            m_rememberedValue = b;
            m_rememberedAttrib = d;
            return 0;
        case 580:
            Line(0, 1, 2464, d);
            return 0;
        case 582:
        case 583: {
            const ConstSkillData* skill = Skill(e);
            if (!skill)
                return 0;
            Condition(2481);
            Line(1, 2, modifier == 582 ? 2468 : 2471, T(skill->nameTextId));
            return 0;
        }
        case 584:
            if (!LaterWordIs(index, 584)) {
                DamageLine(b, d);
                // The affix colour counts for one damage value; a later one is coloured by its own
                // affix.
                m_flags &= ~NAME_DAMAGE_AFFIX;
            }
            return 0;
        case 585:
            // Shows the excess over 100: 125 writes 25. Anything up to 100 writes nothing, which
            // also keeps the subtraction from wrapping.
            if (d > 100)
                Line(1, 1, 2437, T(2380), d - 100);
            return 0;
        case 587:
            // CHAR_DAMAGE_TYPES itself is let through: it means no type and resets an earlier one,
            // so later damage lines name none.
            if (d > CHAR_DAMAGE_TYPES)
                return 0;   // neither a damage type nor none
            m_damageType = d;
            if (d == CHAR_DAMAGE_TYPES)
                return 0;
            if (kind == AFFIX_FIRST) {
                SetFirstAffix(DamageAffixText(d));
                m_flags |= NAME_DAMAGE_AFFIX;
            }
            // Type 8 gets a line for the type here; for other types the name appears within the
            // damage line.
            if (m_type == 8)
                Line(1, 2, 2443, T(2380), T(DamageNameText(d)));
            return 0;
        case 589:
            // Zero and indexes past the colour table name no colour. The affix below is set
            // without a marker, unlike those of the other rules.
            if (d >= ITEM_COLORS || !d)
                return 0;
            if (d == 1)
                Line(0, 1, 2442, T(2378), T(ConstItemGetColorNameTextId(d)));
            SetSecondAffix(ConstItemGetColorNameTextId(d));
            m_flags |= NAME_COLOR_AFFIX;
            return 0;
        case 600:
            // If a rank word follows anywhere, the skill is only remembered and modifier 601
            // writes the line; otherwise it is written here at rank 1.
            if (LaterWordIs(index, 601))
                m_skill = e;
            else
                SkillLine(e, 1, kind);
            return 0;
        case 601:
            // The stored rank counts from 0, so an argument of 2 means rank 3. Without an earlier
            // modifier 600 the skill is CONST_SKILLS and nothing is written.
            SkillLine(m_skill, e + 1, kind);
            return 0;
        case 603: {
            const uint32_t text = d < ITEM_TYPES ? ItemTypeGetNameTextId(d) : NONE;
            if (text == NONE)
                return 0;
            if (m_type == 8 && (m_dataFlags & 0x4000000))
                Line(2, 0, 37404, TextEncodeParams(56363, TEXT_PARAM_CODED_FIRST, T(text), 0u));
            else
                Line(2, 0, 37404, T(text));
            return 0;
        }
        case 606:
            if ((m_flags & NAME_TYPE_LINES) && TableText(s_toolText, d) != NONE)
                Line(2, 0, s_toolText[d]);
            return 0;
        case 607:
            Line(1, 2, 2470);
            return 0;
        case 608:
            Line(1, 2, 2469);
            return 0;
        case 610:
            Line(1, 1, 2505);
            return 0;
        case 609:
            if (m_type == 5 && TableText(s_type5Text, d) != NONE)
                Line(2, 0, 69415, T(s_type5Text[d]));
            return 0;
        case 611:
            if (GradeText(d) != NONE)
                Line(2, 0, GradeText(d));
            return 0;
        case 615:
            if (TableText(s_text615, b) != NONE)
                Line(2, 1, s_text615[b], d);
            return 0;
        case 620:
            RepeatedLine(1, 2, 2436, T(2383), b);
            return 0;
        case 621:
            RepeatedLine(1, 2, 2436, T(2386), d);
            return 0;
        case 622:
        case 623:
        case 626: {
            const uint32_t condition = modifier == 622 ? 27726 : modifier == 623 ? 31874 : 52063;
            // The thresholds of the three lines are 1, 2, 3 for modifier 623 and 1, 3, 5 for the
            // other two; the amount is the same in each line.
            const uint32_t ks[3] = {1, modifier == 623 ? 2u : 3u, modifier == 623 ? 3u : 5u};
            for (uint32_t k : ks) {
                Line(1, 2, 2436, T(2372), d);
                Condition(condition, k);
                Flush();
            }
            return 0;
        }
        case 624:
            for (uint32_t text : s_text624) {
                Line(1, 2, 2436, T(2372), d);
                Condition(2473, T(text), b);
                Flush();
            }
            return 1;
        case 625:
            if (TableText(s_kindText, b) == NONE)
                return 0;
            for (uint32_t k = 1; k <= 4; ++k) {
                Line(1, 2, 2436, T(2372), d);
                Condition(52126, T(s_kindText[b]), k);
                Flush();
            }
            return 0;
        case 627:
            for (uint32_t k : {80u, 60u, 40u, 20u}) {
                Line(1, 2, 2436, T(2372), d);
                Condition(2491, T(2386), k);
                Flush();
            }
            return 0;
        case 629:
        case 646:
            if (DamageNameText(b) != NONE)
                RepeatedLine(1, 2, 53729, T(DamageNameText(b)), d);
            return 0;
        case 631:
            // Both conditions must be known, or neither line is written.
            if (b >= CHAR_CONDITIONS || d >= CHAR_CONDITIONS)
                return 0;   // 9, "no condition", among them
            Condition(2482);
            Line(1, 2, 2471, T(ConditionText(b)));
            // The first line goes out here; the second stays pending for the end of the group.
            // Flush has emptied the conditions, so 2482 must be added again.
            Flush();
            Condition(2482);
            Line(1, 2, 2471, T(ConditionText(d)));
            return 0;
        case 632:
            if (e < ITEM_DESCRIPTIONS)
                Line(2, 0, ConstItemGetDescriptionTextId(e));
            return 0;
        case 634:
            // A requirement value from 45 to 50 stands for several attributes, and the damage is
            // repeated for each: 46 writes four lines. Any other value gives one line, without a
            // requirement if the attribute is unknown.
            if (m_attribRestrict >= ATTRIB_GROUP_FIRST && m_attribRestrict < CONST_ATTRIBS) {
                const CAttribGroup& group = s_attribGroup[m_attribRestrict - ATTRIB_GROUP_FIRST];
                for (uint32_t i = 0; i < group.count; ++i)
                    RequirementDamageLine(b, d, group.texts[i]);
            } else {
                RequirementDamageLine(b, d, AttribText(m_attribRestrict));
            }
            // Cleared after the loop, so that all lines of a group keep the same colour.
            m_flags &= ~NAME_DAMAGE_AFFIX;
            return 1;
        case 635:
            Line(0, 1, 2438, T(2372), d);
            RequirementCondition();
            return 0;
        case 636:
            // Only value 45 is spread over its five attributes here, and only then is the next
            // word skipped.
            if (m_attribRestrict == ATTRIB_GROUP_FIRST) {
                const CAttribGroup& group = s_attribGroup[0];
                for (uint32_t i = 0; i < group.count; ++i) {
                    Signed(0, 1, 2436, 2430, T(2071), s);
                    Condition(2473, T(group.texts[i]), m_requiredRank);
                    m_flags |= NAME_REQUIREMENT_WRITTEN;
                    Flush();
                }
                return 1;
            }
            Signed(0, 1, 2436, 2430, T(2071), s);
            RequirementCondition();
            return 0;
        case 637:
        case 641:
            if (modifier == 637)
                Signed(0, 1, 2436, 2430, T(2069), s);
            else
                Signed(1, 2, 2436, 2430, T(2372), s);
            RequirementCondition();
            return 0;
        case 638:
            // The low 16 bits name the skill and bits 16 and 17 hold the rank less one, giving 1
            // to 4. Low bits 0x20005 mean skill 5 at rank 3.
            SkillLine(word & 0xFFFF, ((word >> 16) & 3) + 1, kind);
            return 0;
        case 640:
        case 642: {
            const uint32_t text = modifier == 640 ? 2375 : 2392;
            // Requirement values past the table write nothing, while ATTRIB_NONE itself, meaning
            // no requirement, takes a text that needs no attribute.
            if (m_attribRestrict > ATTRIB_NONE)
                return 0;
            Condition(2439, T(2376), d);
            if (m_attribRestrict == ATTRIB_NONE)
                Line(1, 2, 56260, T(text));
            else
                Line(1, 2, 2433, T(text), T(AttribText(m_attribRestrict)));
            return 0;
        }
        case 643: {
            const uint32_t attrib = AttribText(m_attribRestrict);
            Condition(2439, T(2376), d);
            // Text 56454 stands in for the attribute's name when the item has no known
            // requirement.
            Line(1, 2, 2436, T(attrib == NONE ? 56454 : attrib), 1u);
            return 0;
        }
        case 644: {
            uint32_t text = 56454;
            // Takes the attribute from the first modifier 542 after this word, in any later group.
            // With none left it keeps 56454; one whose attribute is unknown drops the line.
            for (uint32_t i = index + 1; i < m_codeCount; ++i) {
                if (m_codes[i] < CODE_END && ModifierOf(m_codes[i]) == 542) {
                    text = AttribText(FieldOf(m_codes[i]));
                    break;
                }
            }
            if (text == NONE)
                return 0;
            Condition(2481);
            Line(1, 2, 2436, T(text), b);
            return 0;
        }
        case 645:
            if (ConditionText(d) != NONE) {
                Condition(2481);
                Line(1, 2, 2471, T(ConditionText(d)));
            }
            return 0;
        case 649:
            // The whole 18-bit argument is signed here, with bit 17 as the sign: 0x3FFFB gives
            // 262139 - 262144 = -5.
            Signed(1, 2, 2436, 2430, T(2069), int32_t(e) - ((e & 0x20000) ? 0x40000 : 0));
            return 0;
        default:
            return 0;   // modifiers that add nothing here
    }
}

void CItemName::TailLines() {
    if ((m_requestFlags & ITEM_NAME_FLAG_VALUE) && m_unitValue && m_type != 20 && m_type != 3 &&
        (m_dataFlags & DATA_VALUE_SHOWN)) {
        // Multiplied in 64 bits and then capped: 250 pieces at 20000000 make 5000000000, which is
        // shown as 4294967295 and not as a wrapped small sum.
        const uint64_t total = uint64_t(m_quantity) * m_unitValue;
        const uint32_t amount = total > UINT32_MAX ? UINT32_MAX : uint32_t(total);
        Line(2, 0, 2442, T(2393), ItemTextFormatGold(amount, 1));
        Flush();
    }
    if (m_flags & NAME_SHOW_PRICE) {
        Line(2, COLOR_PRICE, 2442, T(71728), ItemTextFormatGold(m_price, 1));
        Flush();
    }
    if ((m_flags & NAME_TYPE_LINES) && m_type <= 34) {
        uint32_t text = NONE;
        switch (m_type) {
            case 0:
            case 17:
                text = 2462;
                break;
            case 8:
                text = 2455;
                break;
            case 10:
                text = 2456;
                break;
            case 14:
                text = 2459;
                break;
            case 31:
                text = 2463;
                break;
            case 33:
                text = 771;
                break;
            case 34:
                text = 770;
                break;
            default:
                break;
        }
        if (text != NONE)
            Line(2, 0, text);
        // Does nothing for the types without a text.
        Flush();
    }
}

// Picks one of the templates by quantity, by which affixes are set and by whether the second is a
// colour, then wraps the result in the item's colour. It reads flags and affixes the lines have
// set, so it must run after them.
void CItemName::BuildName(uint32_t n, TextBuffer* dest) {
    Clear(dest);
    // The component text replaces the whole name, leaving out quantity, affixes and colour.
    if (m_type == 8 && m_componentText != NONE) {
        AppendSegment(dest, 56261, T(m_componentText));
    } else {
        const bool first = m_firstAffixSet;
        const bool second = m_secondAffix.Count() != 0;
        const bool colorAffix = m_flags & NAME_COLOR_AFFIX;
        // With the always-quantity flag the number is written even for 1, in the singular name as
        // well. A count of 0 without that flag gives the name with no number.
        if (n > 1 || (m_flags & NAME_WITH_QUANTITY)) {
            if (first && second)
                AppendSegment(dest, colorAffix ? 2360 : 2359, n, m_baseName, m_firstAffix.Ptr(),
                              m_secondAffix.Ptr());
            else if (first)
                AppendSegment(dest, 2358, n, m_baseName, m_firstAffix.Ptr());
            else if (second)
                AppendSegment(dest, colorAffix ? 2362 : 2361, n, m_baseName, m_secondAffix.Ptr());
            else
                AppendSegment(dest, 2357, n, m_baseName);
        } else {
            if (first && second)
                AppendSegment(dest, colorAffix ? 2354 : 2353, m_baseName, m_firstAffix.Ptr(),
                              m_secondAffix.Ptr());
            else if (first)
                AppendSegment(dest, 2352, m_baseName, m_firstAffix.Ptr());
            else if (second)
                AppendSegment(dest, colorAffix ? 2356 : 2355, m_baseName, m_secondAffix.Ptr());
            else
                TextAppendCoded(dest, m_baseName);
        }
        if (m_flags & NAME_COLOR_LINES) {
            uint32_t rarity = 2365;
            if (m_dataFlags & DATA_BLOCKS_AFFIXES)
                rarity = (m_dataFlags & ITEM_DATA_FLAG_PVP) ? 65820 : 2371;
            else if (m_dataFlags & DATA_RARITY_GREEN)
                rarity = 2368;
            else if (m_dataFlags & DATA_RARITY_PURPLE)
                rarity = 2370;
            else if (m_flags & NAME_HIGHLIGHTED)
                rarity = 2367;
            // The wrapped text is made before dest is cleared, since it is built from what dest
            // holds.
            const char16_t* wrapped =
                TextEncodeParams(rarity, TEXT_PARAM_CODED_FIRST, dest->Ptr(), 0u);
            Clear(dest);
            TextAppendCoded(dest, wrapped);
        }
    }
    // Appended outside the colour wrapper, and to component names as well.
    if (m_flags & NAME_SHOW_PRICE)
        TextAppend(dest, 71729);
}

void CItemName::BuildInfo(TextBuffer* dest) {
    Clear(dest);
    for (const TextBuffer& section : m_sections) {
        // Empty sections are passed over before the separator is written, so the text has no
        // leading or doubled breaks.
        if (!section.Count())
            continue;
        if (dest->Count())
            TextAppend(dest, 2);
        TextAppendCoded(dest, section.Ptr());
    }
}

// Runs the steps in the one order that works: HeadLines reads the requirement and decides whether
// modifiers count, the lines then choose affixes and colours, and the name is put together from
// those. Each output may be null and is then not built. The base name must not be null or empty.
void CItemName::Compose(const ItemNameRequest& request, TextBuffer* name, TextBuffer* singular,
                        TextBuffer* info) {
    ASSERT_TEXT(request.baseName && request.baseName[0], "m_baseName");
    Reset(request);
    HeadLines();
    if (!(m_flags & NAME_NO_MODIFIERS))
        ModifierLines();
    TailLines();
    // For type 20 the unit value takes the place of the quantity; TailLines accordingly writes no
    // value line for that type.
    if (name)
        BuildName(m_type == 20 ? m_unitValue : m_quantity, name);
    if (singular)
        BuildName(1, singular);
    if (info)
        BuildInfo(info);
}

// ---- The item client's entry points ----

void ComposeItemName(const ItemNameRequest& request, TextBuffer* name, TextBuffer* singular,
                     TextBuffer* info) {
    // All callers share the one composer in the item client's context, so each call overwrites the
    // state of the last; results live in the caller's buffers.
    ItemCliCtx().itemName.Compose(request, name, singular, info);
}

static std::u16string ItemCliNameWords(const TextBuffer& coded) {
    // The buffer's count includes the terminator, which the string must not contain. An empty
    // buffer is handled apart because its count less one would wrap.
    return coded.Count() ? std::u16string(coded.Ptr(), coded.Count() - 1) : std::u16string();
}

void ItemCliComposeNames(CItem& item) {
    // Checked here because Compose asserts a non-empty name. On failure all three texts are
    // cleared, so the item does not keep ones from earlier data.
    if (item.baseName.empty() || !TextValidateCoded(item.baseName.c_str())) {
        LogMsg(2, "ItemCliComposeNames: item %u has no valid base name", item.itemId);
        item.name.clear();
        item.singularName.clear();
        item.description.clear();
        return;
    }
    TextBuffer name, singular, info;
    // The value is passed as 0, so modifier 573 shows its full range in the cached description.
    const ItemNameRequest request = {
        item.baseName.c_str(),       item.quantity,    item.data.type,  0,
        ITEM_NAME_FLAGS_CACHE,       item.data.flags,  item.data.value, item.price,
        uint32_t(item.codes.size()), item.codes.data()};
    ComposeItemName(request, &name, &singular, &info);
    item.name = ItemCliNameWords(name);
    item.singularName = ItemCliNameWords(singular);
    item.description = ItemCliNameWords(info);
}

void ItemCliCompose(const ItemCliComposeInput& input, const char16_t** name,
                    const char16_t** info) {
    // Both outputs are set to null before anything can fail, so a caller can tell "no text" from a
    // result after each return.
    if (name)
        *name = nullptr;
    if (info)
        *info = nullptr;
    if (!input.baseName || !input.baseName[0] || !TextValidateCoded(input.baseName))
        return;   // no details yet, or a base name the server garbled (logged when it came)
    TextBuffer nameText, infoText;
    const ItemNameRequest request = {input.baseName,  input.quantity,  input.type,      input.value,
                                     input.nameFlags, input.dataFlags, input.unitValue, input.price,
                                     input.codeCount, input.codes};
    ComposeItemName(request, name ? &nameText : nullptr, nullptr, info ? &infoText : nullptr);
    // The local buffers end with this function, so the pointer handed out is the one
    // TextConcatCoded returns and not the buffer's own. An empty result leaves the output null.
    if (name && nameText.Count())
        *name = TextConcatCoded(u"", nameText.Ptr());
    if (info && infoText.Count())
        *info = TextConcatCoded(u"", infoText.Ptr());
}
