// The build-template code. Writers assert what our own data must hold (the windows build it from
// the game's tables); readers take the code as untrusted text and only judge it.
//
// Skill code: kind 14 (4 bits), version 0 (4), d (2), both professions (2d + 4 each), the
// attribute count (4), e (4), per attribute its id (e + 4) and value (4), f (4), eight skills
// (f + 8 each). Equipment code: kind 15, version 0, a (4), b (4), the item count (3), per item its
// slot (3), PvP item (a), upgrade count (2), colour (4) and upgrades (b each). Codes of older
// clients lack kind and version: any other first 4 bits, the body following at once.
#include "qv/account/AccountTemplate.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "base/rtl/Assert.h"
#include "qv/const/Const.h"
#include "qv/const/ConstSkill.h"
#include "qv/item/ItemCli.h"

namespace {

// Turns skill and equipment templates into short code texts and back. Writing packs the fields
// into a bit stream, cuts the bytes into 6-bit groups and maps each group to one character;
// reading undoes this, and the first 4 bits help to tell which body follows. The readers fill the
// caller's struct as they go and judge it against the game's tables, so a refused code may leave
// data behind: the decode functions clear it, while whoever calls a reader directly must do so
// itself. No state is kept between calls.
constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr uint32_t GROUP_BITS = 6;
constexpr uint32_t PROFESSION_MAX = CHAR_PROFESSIONS - 1;
constexpr uint32_t ATTRIB_ID_MAX = CONST_ATTRIBS - 1;
constexpr uint32_t ATTRIB_VALUE_MAX = 12;
constexpr uint32_t PROFESSION_ANY = CHAR_PROFESSIONS;   // an attribute of no profession
constexpr uint32_t EQUIP_SLOTS = 9;
constexpr uint32_t COLORS = 14;
constexpr uint32_t COLOR_INVALID = 1;

uint32_t BitLength(uint32_t value) {
    return uint32_t(std::bit_width(value));
}

// The widths the writer picks from the largest value to write.
uint32_t WidthCode(uint32_t largest, uint32_t base) {
    // Only the bits beyond base are stored, base being the least width. With base 4, a largest
    // value of 44 has 6 bits, gives 2 and is written in 2 + 4 = 6 bits; a largest value of 9, or
    // of 0, gives 0 and is written in 4.
    const uint32_t bits = BitLength(std::max(largest, 1u));
    return bits > base ? bits - base : 0;
}

void WriteHeader(CBitWriter& writer, uint32_t kind) {
    writer.Write(4, kind);
    writer.Write(4, 0);
}

// ---- Reading: the bodies after the kind (and version) ----

bool ReadSkillBody(CBitReader& reader, AccountTemplateDataSkill* data) {
    // One width serves both professions: d from 0 to 3 means fields of 4, 6, 8 or 10 bits.
    const uint32_t d = reader.Read(2);
    data->profPrimary = reader.Read(2 * d + 4);
    data->profSecondary = reader.Read(2 * d + 4);
    // A failed check only clears valid. Reading goes on and still fills the fields, but the table
    // lookups below are skipped from then on.
    bool valid = data->profPrimary >= 1 && data->profPrimary <= PROFESSION_MAX &&
                 data->profSecondary <= PROFESSION_MAX;
    data->attribCount = reader.Read(4);
    const uint32_t e = reader.Read(4);
    valid = valid && data->attribCount < ACCOUNT_TEMPLATE_ATTRIBS;
    // Four bits can announce 15 attributes, more than the array holds. Such a code is invalid
    // already, and this limit keeps the loop inside the array: an announced 13 stores 12.
    const uint32_t attribs = std::min(data->attribCount, ACCOUNT_TEMPLATE_ATTRIBS);
    for (uint32_t index = 0; index < attribs; ++index) {
        const uint32_t id = data->attrib[index] = reader.Read(e + 4);
        const uint32_t value = data->attribValue[index] = reader.Read(4);
        if (!valid)
            continue;
        // The ranges come first, so that the attribute tables are asked only about ids they have.
        if (value > ATTRIB_VALUE_MAX || id > ATTRIB_ID_MAX) {
            valid = false;
            continue;
        }
        const uint32_t profession = ConstAttribGetProfession(id);
        // The attribute must belong to one of the two professions, and one marked as primary must
        // belong to the primary profession: the secondary's primary attribute makes the code
        // invalid.
        valid = profession != PROFESSION_ANY &&
                (profession == data->profPrimary || profession == data->profSecondary) &&
                (!(ConstAttribIsPrimary(id) == 1) || profession == data->profPrimary);
    }
    const uint32_t f = reader.Read(4);
    for (uint32_t index = 0; index < ACCOUNT_TEMPLATE_SKILLS; ++index) {
        const uint32_t skill = data->skill[index] = reader.Read(f + 8);
        // Skill 0 is an empty slot and is accepted in any position.
        if (!skill || !valid)
            continue;
        if (skill >= CONST_SKILLS) {
            valid = false;
            continue;
        }
        const ConstSkillData* row = ConstSkillGetData(skill);
        // A row of profession 0 goes with any pair of professions; otherwise it must match one of
        // the two.
        valid =
            row->small[3] == 1 && (row->profession == 0 || row->profession == data->profPrimary ||
                                   row->profession == data->profSecondary);
    }
    return valid && !reader.HasError();
}

bool ReadEquipBody(CBitReader& reader, AccountTemplateDataEquip* data) {
    // Both widths come from the code and not from this client's tables, so a code written for
    // tables of another size can still be taken apart. The values are then judged against our own
    // tables.
    const uint32_t a = reader.Read(4);
    const uint32_t b = reader.Read(4);
    data->itemCount = reader.Read(3);
    bool valid = true;
    // Three bits allow 7 items and two bits allow 3 upgrades, and the loops run to the counts as
    // read. The struct's arrays must therefore be at least that large, whatever the checks in
    // between say.
    for (uint32_t index = 0; index < data->itemCount; ++index) {
        AccountTemplateDataEquip::Item& item = data->items[index];
        item.slot = reader.Read(3);
        item.pvpItemIndex = reader.Read(a);
        item.unlockCount = reader.Read(2);
        item.color = reader.Read(4);
        valid = valid && item.pvpItemIndex < ITEM_PVP_ITEM_COUNT && item.slot < EQUIP_SLOTS &&
                item.unlockCount <= ACCOUNT_TEMPLATE_ITEM_UNLOCKS && item.color < COLORS &&
                item.color != COLOR_INVALID;
        for (uint32_t upgrade = 0; upgrade < item.unlockCount; ++upgrade) {
            item.unlockId[upgrade] = reader.Read(b);
            valid = valid && item.unlockId[upgrade] < ITEM_PVP_UNLOCK_COUNT;
        }
    }
    return valid && !reader.HasError();
}

// A code's kind, and for the kinds with a version whether it is the one we read.
bool ReadKind(CBitReader& reader, uint32_t* kind) {
    *kind = reader.Read(4);
    if (*kind != ACCOUNT_TEMPLATE_KIND_SKILL && *kind != ACCOUNT_TEMPLATE_KIND_EQUIP)
        return true;   // older clients wrote neither kind nor version
    // False means a known kind with a version other than 0. For the older kinds the reader is left
    // at the first bit of the body.
    return reader.Read(4) == 0;
}

}   // namespace

void AccountTemplateWriteSkill(CBitWriter& writer, const AccountTemplateDataSkill& data) {
    WriteHeader(writer, ACCOUNT_TEMPLATE_KIND_SKILL);
    const uint32_t bits = BitLength(std::max({data.profPrimary, data.profSecondary, 1u}));
    // d counts steps of 2 bits above 4, rounded up: up to 4 bits give 0, 5 and 6 give 1, and 7
    // gives (7 - 3) / 2 = 2, so fields of 8 bits. ReadSkillBody turns it back with the same 2 * d
    // + 4.
    const uint32_t d = bits < 5 ? 0 : (bits - 3) / 2;
    ASSERT_TEXT(d < 4, "bitCountEncoding < 4");
    ASSERT_TEXT(data.profPrimary < CHAR_PROFESSIONS, "data.profPrimary < CHAR_PROFESSIONS");
    ASSERT_TEXT(data.profSecondary < CHAR_PROFESSIONS, "data.profSecondary < CHAR_PROFESSIONS");
    writer.Write(2, d);
    writer.Write(2 * d + 4, data.profPrimary);
    writer.Write(2 * d + 4, data.profSecondary);

    ASSERT_TEXT(data.attribCount < ACCOUNT_TEMPLATE_ATTRIBS,
                "data.attribCount < arrsize(data.attrib)");
    ASSERT_TEXT(data.attribCount < 16, "data.attribCount < 16");
    writer.Write(4, data.attribCount);
    const uint32_t* attribEnd = data.attrib + data.attribCount;
    // Without attributes max_element would return the end of an empty range, which must not be
    // read; 0 stands in and e becomes 0.
    const uint32_t e =
        WidthCode(data.attribCount ? *std::max_element(data.attrib, attribEnd) : 0, 4);
    ASSERT_TEXT(e < 16, "bitCountEncoding < 16");
    writer.Write(4, e);
    for (uint32_t index = 0; index < data.attribCount; ++index) {
        ASSERT_TEXT(data.attrib[index] < CONST_ATTRIBS, "data.attrib[index] < CHAR_ATTRIBS");
        ASSERT_TEXT(data.attribValue[index] <= ATTRIB_VALUE_MAX, "data.attribValue[index] <= 12");
        writer.Write(e + 4, data.attrib[index]);
        writer.Write(4, data.attribValue[index]);
    }

    // All slots count, empty ones as 0. If the largest skill is 300, it has 9 bits, f is 1 and
    // every slot is written in 9 bits.
    const uint32_t f =
        WidthCode(*std::max_element(data.skill, data.skill + ACCOUNT_TEMPLATE_SKILLS), 8);
    ASSERT_TEXT(f < 16, "bitCountEncoding < 16");
    writer.Write(4, f);
    for (uint32_t skill : data.skill) {
        ASSERT_TEXT(skill < CONST_SKILLS, "data.skill[index] < SKILLS");
        writer.Write(f + 8, skill);
    }
}

void AccountTemplateWriteEquip(CBitWriter& writer, const AccountTemplateDataEquip& data) {
    WriteHeader(writer, ACCOUNT_TEMPLATE_KIND_EQUIP);
    // Unlike in the skill code, the widths follow from the table sizes and not from the data. A
    // table of 390 unlock rows gives BitLength(391) = 9 bits for each upgrade. The static asserts
    // keep both widths inside the 4-bit fields that carry them.
    const uint32_t a = BitLength(ITEM_PVP_ITEM_COUNT + 1);
    const uint32_t b = BitLength(ITEM_PVP_UNLOCK_COUNT + 1);
    static_assert(std::bit_width(ITEM_PVP_ITEM_COUNT + 1u) < 16, "bitCountPvpItemIndex < 16");
    static_assert(std::bit_width(ITEM_PVP_UNLOCK_COUNT + 1u) < 16, "bitCountUnlockId < 16");
    writer.Write(4, a);
    writer.Write(4, b);
    // The item count goes out in 3 bits and the upgrade count in 2, so the limits asserted here
    // and in the loop can be at most 7 and 3 for the fields to hold them.
    ASSERT(data.itemCount <= ACCOUNT_TEMPLATE_ITEMS);
    writer.Write(3, data.itemCount);
    for (uint32_t index = 0; index < data.itemCount; ++index) {
        const AccountTemplateDataEquip::Item& item = data.items[index];
        ASSERT(item.unlockCount <= ACCOUNT_TEMPLATE_ITEM_UNLOCKS);
        writer.Write(3, item.slot);
        writer.Write(a, item.pvpItemIndex);
        writer.Write(2, item.unlockCount);
        writer.Write(4, item.color);
        for (uint32_t upgrade = 0; upgrade < item.unlockCount; ++upgrade)
            writer.Write(b, item.unlockId[upgrade]);
    }
}

bool AccountTemplateReadSkill(CBitReader& reader, AccountTemplateDataSkill* data) {
    ASSERT(data);
    *data = {};
    uint32_t kind = 0;
    // Only the equipment kind is turned away: with an older kind, what follows is read as a skill
    // body. AccountTemplateReadEquip likewise takes any kind but skill, so an older code can be
    // offered to either reader, and its content decides.
    if (!ReadKind(reader, &kind) || kind == ACCOUNT_TEMPLATE_KIND_EQUIP)
        return false;
    return ReadSkillBody(reader, data);
}

bool AccountTemplateReadEquip(CBitReader& reader, AccountTemplateDataEquip* data) {
    ASSERT(data);
    *data = {};
    uint32_t kind = reader.Read(4);
    if (kind == ACCOUNT_TEMPLATE_KIND_SKILL)
        return false;   // not even its version is read
    if (kind == ACCOUNT_TEMPLATE_KIND_EQUIP && reader.Read(4) != 0)
        return false;
    return ReadEquipBody(reader, data);
}

uint32_t AccountTemplateReadAny(CBitReader& reader, AccountTemplateDataSkill* skillData,
                                AccountTemplateDataEquip* equipData) {
    ASSERT(skillData && equipData);
    *skillData = {};
    *equipData = {};
    uint32_t kind = 0;
    if (!ReadKind(reader, &kind))
        return ACCOUNT_TEMPLATE_CODE_INVALID;
    // Here the kind alone picks the body: both equipment kinds lead to the equipment body,
    // everything else to the skill body. The struct of the other type stays zero.
    if (kind == ACCOUNT_TEMPLATE_KIND_EQUIP || kind == ACCOUNT_TEMPLATE_KIND_EQUIP_LEGACY)
        return ReadEquipBody(reader, equipData) ? ACCOUNT_TEMPLATE_TYPE_EQUIP
                                                : ACCOUNT_TEMPLATE_CODE_INVALID;
    return ReadSkillBody(reader, skillData) ? ACCOUNT_TEMPLATE_TYPE_SKILL
                                            : ACCOUNT_TEMPLATE_CODE_INVALID;
}

std::string AccountTemplateBytesToText(const TArray<uint8_t>& bytes) {
    CBitReader reader;
    reader.SetArray(bytes);
    // Rounds up to whole groups: 1 byte is 8 bits, (8 + 5) / 6 = 2 characters; 3 bytes are 24
    // bits, 29 / 6 = 4 characters. No padding characters are added.
    const uint32_t groups = (bytes.Count() * 8 + GROUP_BITS - 1) / GROUP_BITS;
    std::string text;
    for (uint32_t group = 0; group < groups; ++group)
        text += ALPHABET[reader.Read(GROUP_BITS)];   // the last group's missing bits read as 0
    return text;
}

void AccountTemplateTextToBytes(const char* text, size_t chars, TArray<uint8_t>* bytes) {
    ASSERT(text && bytes);
    CBitWriter writer;
    writer.SetTarget(bytes);
    // The test for a zero character is needed besides the count: strchr also finds the terminator
    // of ALPHABET, which would yield 64, a value that does not fit in 6 bits.
    for (size_t at = 0; at < chars && text[at]; ++at) {
        const char* found = strchr(ALPHABET, text[at]);
        // The first foreign character, such as a line break, ends the code without an error. What
        // came before it is kept, and the readers judge whether it makes a template.
        if (!found)
            break;
        writer.Write(GROUP_BITS, uint32_t(found - ALPHABET));
    }
    writer.Flush();
}

// ---- The API on code texts ----

namespace {

// The 8-bit characters of a code text, at most the longest code's; a character beyond 8 bits is
// no character of the alphabet and ends the code.
std::string CodeNarrow(const char16_t* code) {
    std::string narrow;
    // A character above 0x7F becomes 0, which stops AccountTemplateTextToBytes. A plain cast could
    // keep the low byte alone and turn 0x0141 into 0x41, an A that the alphabet holds.
    for (const char16_t* at = code; *at && narrow.size() < ACCOUNT_TEMPLATE_CODE_TEXT_MAX; ++at)
        narrow += *at <= 0x7F ? char(*at) : '\0';
    return narrow;
}

void CodeReader(const char16_t* code, TArray<uint8_t>* bytes, CBitReader* reader) {
    const std::string narrow = CodeNarrow(code);
    AccountTemplateTextToBytes(narrow.c_str(), narrow.size(), bytes);
    // The array belongs to the caller, who declares it before the reader, so it is still there for
    // as long as the reader is used.
    reader->SetArray(*bytes);
}

template <typename Data>
std::string CodeText(const Data& data, void (*write)(CBitWriter&, const Data&)) {
    TArray<uint8_t> bytes;
    CBitWriter writer;
    writer.SetTarget(&bytes);
    write(writer, data);
    // Flush must come before the conversion: the last bits of a code need not fill a byte.
    writer.Flush();
    return AccountTemplateBytesToText(bytes);
}

void EncodeCode(const std::string& text, char16_t* code) {
    ASSERT_TEXT(code, "code");
    // Strictly less leaves a place for the terminator, so a buffer of ACCOUNT_TEMPLATE_CODE_CHARS
    // characters is enough for any text that passes.
    ASSERT(text.size() < ACCOUNT_TEMPLATE_CODE_CHARS);
    std::copy(text.begin(), text.end(), code);
    code[text.size()] = 0;
}

template <typename Data>
bool DecodeCode(const char16_t* code, Data* data, bool (*read)(CBitReader&, Data*),
                AccountTemplateError* error) {
    ASSERT_TEXT(code, "code");
    ASSERT_TEXT(error, "error");
    *error = TEMPLATE_ERROR_NONE;
    TArray<uint8_t> bytes;
    CBitReader reader;
    CodeReader(code, &bytes, &reader);
    // The readers set fields even in a code they refuse, so on failure the struct is cleared and
    // the caller sees zeroes with the error.
    if (read(reader, data))
        return true;
    *data = {};
    *error = TEMPLATE_ERROR_CODE;
    return false;
}

}   // namespace

std::string AccountTemplateCodeText(const AccountTemplateDataSkill& data) {
    return CodeText(data, AccountTemplateWriteSkill);
}

std::string AccountTemplateCodeText(const AccountTemplateDataEquip& data) {
    return CodeText(data, AccountTemplateWriteEquip);
}

void AccountCliTemplateEncodeSkill(const AccountTemplateDataSkill& data, char16_t* code) {
    EncodeCode(AccountTemplateCodeText(data), code);
}

void AccountCliTemplateEncodeEquip(const AccountTemplateDataEquip& data, char16_t* code) {
    EncodeCode(AccountTemplateCodeText(data), code);
}

bool AccountCliTemplateDecodeSkill(const char16_t* code, AccountTemplateDataSkill* skillData,
                                   AccountTemplateError* error) {
    ASSERT_TEXT(skillData, "skillData");
    return DecodeCode(code, skillData, AccountTemplateReadSkill, error);
}

bool AccountCliTemplateDecodeEquip(const char16_t* code, AccountTemplateDataEquip* equipData,
                                   AccountTemplateError* error) {
    ASSERT_TEXT(equipData, "equipData");
    return DecodeCode(code, equipData, AccountTemplateReadEquip, error);
}

uint32_t AccountCliTemplateGetCodeType(const char16_t* code) {
    ASSERT_TEXT(code, "code");
    TArray<uint8_t> bytes;
    CBitReader reader;
    CodeReader(code, &bytes, &reader);
    AccountTemplateDataSkill skill;
    AccountTemplateDataEquip equip;
    // The body is read and checked in full: a code with a known kind but bad content is reported
    // as invalid, not by its kind. Both structs are thrown away.
    return AccountTemplateReadAny(reader, &skill, &equip);
}

// A read code stores its attribute count as read (up to 15): only the 12 slots that exist count.
bool AccountCliTemplateUsesSecondary(const AccountTemplateDataSkill& data) {
    // Without this return a secondary of 0 would match the skills of profession 0 below and count
    // as used.
    if (!data.profSecondary)
        return false;
    for (uint32_t index = std::min(data.attribCount, ACCOUNT_TEMPLATE_ATTRIBS); index-- > 0;) {
        const uint32_t id = data.attrib[index];
        // The struct need not have passed a reader, so ids are checked against the table size
        // before each lookup, here and for the skills.
        if (id <= ATTRIB_ID_MAX && ConstAttribGetProfession(id) == data.profSecondary)
            return true;
    }
    for (uint32_t index = ACCOUNT_TEMPLATE_SKILLS; index-- > 0;) {
        const uint32_t skill = data.skill[index];
        if (skill < CONST_SKILLS && ConstSkillGetData(skill)->profession == data.profSecondary)
            return true;
    }
    return false;
}

void AccountCliTemplateClearUnusedSecondary(AccountTemplateDataSkill* data) {
    ASSERT_TEXT(data, "data");
    // Since no attribute or skill depends on the secondary profession when it is cleared, a
    // template that was valid stays valid.
    if (!AccountCliTemplateUsesSecondary(*data))
        data->profSecondary = 0;
}
