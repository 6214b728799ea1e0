// The build-template code: its bit layout and widths, the text form's grouping, the readers'
// limits, older codes, and the secondary-profession tests.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/services/Bits.h"
#include "qv/account/AccountCli.h"
#include "qv/account/AccountTemplate.h"
#include "qv/const/Const.h"
#include "qv/const/ConstSkill.h"

namespace {

// The attributes and usable skills of a profession, from the game's tables.
std::vector<uint32_t> AttribsOf(uint32_t profession, bool primary) {
    std::vector<uint32_t> attribs;
    for (uint32_t id = 0; id < CONST_ATTRIBS; ++id)
        if (ConstAttribGetProfession(id) == profession &&
            (ConstAttribIsPrimary(id) == 1) == primary)
            attribs.push_back(id);
    return attribs;
}

std::vector<uint32_t> SkillsOf(uint32_t profession) {
    std::vector<uint32_t> skills;
    for (uint32_t id = 1; id < CONST_SKILLS; ++id) {
        const ConstSkillData* row = ConstSkillGetData(id);
        if (row->small[3] == 1 && row->profession == profession)
            skills.push_back(id);
    }
    return skills;
}

// A skill template of two professions that every reader takes.
AccountTemplateDataSkill ValidSkillData() {
    AccountTemplateDataSkill data = {};
    data.profPrimary = 1;
    data.profSecondary = 2;
    const std::vector<uint32_t> primary = AttribsOf(1, true);
    const std::vector<uint32_t> secondary = AttribsOf(2, false);
    EXPECT_FALSE(primary.empty());
    EXPECT_FALSE(secondary.empty());
    data.attribCount = 2;
    data.attrib[0] = primary[0];
    data.attribValue[0] = 12;
    data.attrib[1] = secondary[0];
    data.attribValue[1] = 3;
    const std::vector<uint32_t> skills = SkillsOf(1);
    EXPECT_GE(skills.size(), 2u);
    data.skill[0] = skills[0];
    data.skill[3] = skills[1];
    return data;
}

TArray<uint8_t> SkillBytes(const AccountTemplateDataSkill& data) {
    TArray<uint8_t> bytes;
    CBitWriter writer;
    writer.SetTarget(&bytes);
    AccountTemplateWriteSkill(writer, data);
    writer.Flush();
    return bytes;
}

std::u16string Wide(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

// Codes as players paste them: the text form is an external format, so these texts must keep
// their meaning.
TEST(AccountTemplateCode, PastedTextsByTheirType) {
    struct Case {
        const char16_t* code;
        uint32_t type;
    };
    const Case cases[] = {
        {u"PkJA", ACCOUNT_TEMPLATE_TYPE_EQUIP},                 // no item
        {u"PkJA and some chat", ACCOUNT_TEMPLATE_TYPE_EQUIP},   // a space ends the code
        {u"PkZUBAA", ACCOUNT_TEMPLATE_TYPE_EQUIP},              // PvP item 5 in slot 2
        {u"PkZUBIA", ACCOUNT_TEMPLATE_CODE_INVALID},            // the same in colour 1
        {u"RmA", ACCOUNT_TEMPLATE_TYPE_EQUIP},                  // an older client's, kind 1
        {u"OQAAAAAAAAAAAAAA", ACCOUNT_TEMPLATE_TYPE_SKILL},     // primary profession 1 alone
        {u"eQAAAAAAAAAAAAAA", ACCOUNT_TEMPLATE_CODE_INVALID},   // the same in version 1
        {u"Pk", ACCOUNT_TEMPLATE_CODE_INVALID},                 // cut short
        {u"", ACCOUNT_TEMPLATE_CODE_INVALID},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.code, c.code + std::char_traits<char16_t>::length(c.code)));
        EXPECT_EQ(AccountCliTemplateGetCodeType(c.code), c.type);
    }
    AccountTemplateDataSkill skill;
    AccountTemplateError error;
    ASSERT_TRUE(AccountCliTemplateDecodeSkill(u"OQAAAAAAAAAAAAAA", &skill, &error));
    EXPECT_EQ(skill.profPrimary, 1u);
    AccountTemplateDataEquip equip;
    ASSERT_TRUE(AccountCliTemplateDecodeEquip(u"PkZUBAA", &equip, &error));
    EXPECT_EQ(equip.itemCount, 1u);
    EXPECT_EQ(equip.items[0].slot, 2u);
    EXPECT_EQ(equip.items[0].pvpItemIndex, 5u);
}

TEST(AccountTemplateCode, EmptyEquipmentCodeIsNineteenBitsThreeBytesFourCharacters) {
    const AccountTemplateDataEquip empty = {};
    TArray<uint8_t> bytes;
    CBitWriter writer;
    writer.SetTarget(&bytes);
    AccountTemplateWriteEquip(writer, empty);
    writer.Flush();
    ASSERT_EQ(bytes.Count(), 3u);
    CBitReader reader;
    reader.SetArray(bytes);
    EXPECT_EQ(reader.Read(4), 15u);   // kind
    EXPECT_EQ(reader.Read(4), 0u);    // version
    EXPECT_EQ(reader.Read(4), 9u);    // a: the width of 341
    EXPECT_EQ(reader.Read(4), 9u);    // b: the width of 391
    EXPECT_EQ(reader.Read(3), 0u);    // no item
    EXPECT_EQ(reader.Read(5), 0u);    // padding of the third byte

    char16_t code[ACCOUNT_TEMPLATE_CODE_CHARS];
    AccountCliTemplateEncodeEquip(empty, code);
    EXPECT_EQ(std::u16string(code).size(), 4u);
    AccountTemplateDataEquip back;
    AccountTemplateError error;
    EXPECT_TRUE(AccountCliTemplateDecodeEquip(code, &back, &error));
    EXPECT_EQ(error, TEMPLATE_ERROR_NONE);
    EXPECT_EQ(AccountCliTemplateGetCodeType(code), ACCOUNT_TEMPLATE_TYPE_EQUIP);
}

// The widths follow the largest value: skill ids to 255 take 8 bits, 3432 takes 12 (f = 4);
// attribute ids to 15 take 4 bits, 50 takes 6 (e = 2).
TEST(AccountTemplateCode, WidthsGrowWithTheLargestSkillAndAttribute) {
    struct Case {
        uint32_t attrib, skill, e, f;
    };
    for (const Case& c : {Case{15, 255, 0, 0}, Case{50, 3432, 2, 4}, Case{16, 256, 1, 1}}) {
        SCOPED_TRACE(c.skill);
        AccountTemplateDataSkill data = {};
        data.profPrimary = 1;
        data.attribCount = 1;
        data.attrib[0] = c.attrib;
        data.attribValue[0] = 5;
        data.skill[7] = c.skill;
        const TArray<uint8_t> bytes = SkillBytes(data);
        CBitReader reader;
        reader.SetArray(bytes);
        EXPECT_EQ(reader.Read(8), 14u);   // kind 14, version 0
        EXPECT_EQ(reader.Read(2), 0u);    // d: professions in 4 bits
        EXPECT_EQ(reader.Read(4), 1u);
        EXPECT_EQ(reader.Read(4), 0u);
        EXPECT_EQ(reader.Read(4), 1u);   // one attribute
        ASSERT_EQ(reader.Read(4), c.e);
        EXPECT_EQ(reader.Read(c.e + 4), c.attrib);
        EXPECT_EQ(reader.Read(4), 5u);
        ASSERT_EQ(reader.Read(4), c.f);
        for (uint32_t slot = 0; slot < 7; ++slot)
            EXPECT_EQ(reader.Read(c.f + 8), 0u);
        EXPECT_EQ(reader.Read(c.f + 8), c.skill);
        EXPECT_FALSE(reader.HasError());
    }
}

// Unlike RFC 4648, each 6-bit group is taken least significant bit first and nothing pads.
TEST(AccountTemplateCode, TextGroupsTakeLeastSignificantBitsFirst) {
    struct Case {
        std::vector<uint8_t> bytes;
        std::string text;
    };
    for (const Case& c : {Case{{0x01}, "BA"}, Case{{0xC0, 0x03}, "APA"},
                          Case{{0xFF, 0xFF, 0xFF}, "////"}, Case{{0x3F, 0x00, 0x00}, "/AAA"}}) {
        SCOPED_TRACE(c.text);
        TArray<uint8_t> bytes;
        for (uint8_t byte : c.bytes)
            bytes.Add(byte);
        EXPECT_EQ(AccountTemplateBytesToText(bytes), c.text);
        TArray<uint8_t> back;
        AccountTemplateTextToBytes(c.text.c_str(), c.text.size(), &back);
        ASSERT_GE(back.Count(), bytes.Count());
        for (uint32_t at = 0; at < bytes.Count(); ++at)
            EXPECT_EQ(back[at], bytes[at]);
    }
}

TEST(AccountTemplateCode, SkillCodesRoundTripAndASpaceEndsTheText) {
    const AccountTemplateDataSkill data = ValidSkillData();
    char16_t code[ACCOUNT_TEMPLATE_CODE_CHARS];
    AccountCliTemplateEncodeSkill(data, code);
    AccountTemplateDataSkill back;
    AccountTemplateError error = TEMPLATE_ERROR_CODE;
    ASSERT_TRUE(AccountCliTemplateDecodeSkill(code, &back, &error));
    EXPECT_EQ(error, TEMPLATE_ERROR_NONE);
    EXPECT_EQ(memcmp(&back, &data, sizeof data), 0);
    EXPECT_EQ(AccountCliTemplateGetCodeType(code), ACCOUNT_TEMPLATE_TYPE_SKILL);

    // What follows a space is not read: the skills' bits are missing, the code is invalid, and
    // the out data is zeroed.
    std::u16string cut = code;
    cut.insert(6, u" ");
    EXPECT_FALSE(AccountCliTemplateDecodeSkill(cut.c_str(), &back, &error));
    EXPECT_EQ(error, TEMPLATE_ERROR_CODE);
    EXPECT_EQ(back.profPrimary, 0u);
    EXPECT_EQ(AccountCliTemplateGetCodeType(cut.c_str()), ACCOUNT_TEMPLATE_CODE_INVALID);
    // A character beyond 8 bits ends the text as well, whatever its low byte.
    std::u16string wide = code;
    wide[6] = char16_t(0x0100 | wide[6]);
    EXPECT_EQ(AccountCliTemplateGetCodeType(wide.c_str()), ACCOUNT_TEMPLATE_CODE_INVALID);
}

// The readers check each field against the tables; the all-zero code lacks a primary
// profession.
TEST(AccountTemplateCode, SkillReaderRefusesWhatTheTablesDoNotAllow) {
    const std::vector<uint32_t> otherSkills = SkillsOf(3);
    ASSERT_FALSE(otherSkills.empty());
    const std::vector<uint32_t> otherAttribs = AttribsOf(3, false);
    ASSERT_FALSE(otherAttribs.empty());
    const std::vector<uint32_t> secondaryPrimary = AttribsOf(2, true);
    ASSERT_FALSE(secondaryPrimary.empty());
    struct Case {
        const char* what;
        void (*change)(AccountTemplateDataSkill&, uint32_t);
        uint32_t value;
        bool valid;
    };
    const Case cases[] = {
        {"as built", [](AccountTemplateDataSkill&, uint32_t) {}, 0, true},
        {"all zero", [](AccountTemplateDataSkill& d, uint32_t) { d = {}; }, 0, false},
        {"skill of a third profession",
         [](AccountTemplateDataSkill& d, uint32_t v) { d.skill[5] = v; }, otherSkills[0], false},
        {"attribute of a third profession",
         [](AccountTemplateDataSkill& d, uint32_t v) { d.attrib[1] = v; }, otherAttribs[0], false},
        {"the secondary's primary attribute",
         [](AccountTemplateDataSkill& d, uint32_t v) { d.attrib[1] = v; }, secondaryPrimary[0],
         false},
        {"no secondary profession",
         [](AccountTemplateDataSkill& d, uint32_t) {
             d.profSecondary = 0;
             d.attribCount = 1;
         },
         0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AccountTemplateDataSkill data = ValidSkillData();
        c.change(data, c.value);
        char16_t code[ACCOUNT_TEMPLATE_CODE_CHARS];
        AccountCliTemplateEncodeSkill(data, code);
        AccountTemplateDataSkill back;
        AccountTemplateError error;
        EXPECT_EQ(AccountCliTemplateDecodeSkill(code, &back, &error), c.valid);
    }
}

TEST(AccountTemplateCode, EquipmentColoursAndLimits) {
    struct Case {
        uint32_t color, pvpItem, unlock;
        bool valid;
    };
    for (const Case& c :
         {Case{0, 0, 0, true}, Case{1, 0, 0, false}, Case{2, 0, 0, true}, Case{13, 339, 389, true},
          Case{14, 0, 0, false}, Case{0, 340, 0, false}, Case{0, 0, 390, false}}) {
        SCOPED_TRACE(testing::Message() << c.color << " " << c.pvpItem << " " << c.unlock);
        AccountTemplateDataEquip data = {};
        data.itemCount = 2;
        data.items[1] = {4, c.pvpItem, 1, {c.unlock, 0, 0}, c.color};
        char16_t code[ACCOUNT_TEMPLATE_CODE_CHARS];
        AccountCliTemplateEncodeEquip(data, code);
        AccountTemplateDataEquip back;
        AccountTemplateError error;
        EXPECT_EQ(AccountCliTemplateDecodeEquip(code, &back, &error), c.valid);
        if (c.valid) {
            EXPECT_EQ(memcmp(&back, &data, sizeof data), 0);
        }
        EXPECT_EQ(AccountCliTemplateGetCodeType(code),
                  c.valid ? ACCOUNT_TEMPLATE_TYPE_EQUIP : ACCOUNT_TEMPLATE_CODE_INVALID);
        // A skill reader takes no equipment code.
        AccountTemplateDataSkill skill;
        EXPECT_FALSE(AccountCliTemplateDecodeSkill(code, &skill, &error));
    }
}

// Older clients wrote no kind and version: kind 1 reads as equipment, any other (but 14 and 15)
// as a skill code.
TEST(AccountTemplateCode, LegacyCodesReadByTheirFirstFourBits) {
    const TArray<uint8_t> modern = SkillBytes(ValidSkillData());
    struct Case {
        uint32_t kind, type;
    };
    for (const Case& c :
         {Case{0, ACCOUNT_TEMPLATE_TYPE_SKILL}, Case{7, ACCOUNT_TEMPLATE_TYPE_SKILL},
          Case{1, ACCOUNT_TEMPLATE_TYPE_EQUIP}}) {
        SCOPED_TRACE(c.kind);
        // The modern skill code's body after a legacy kind; for kind 1 an empty equipment body.
        TArray<uint8_t> bytes;
        CBitWriter writer;
        writer.SetTarget(&bytes);
        writer.Write(4, c.kind);
        if (c.type == ACCOUNT_TEMPLATE_TYPE_SKILL) {
            CBitReader body;
            body.SetArray(modern);
            (void)body.Read(8);
            for (uint32_t bit = 8; bit < modern.Count() * 8; ++bit)
                writer.Write(1, body.Read(1));
        } else {
            writer.Write(4, 9);
            writer.Write(4, 9);
            writer.Write(3, 0);
        }
        writer.Flush();
        const std::u16string text = Wide(AccountTemplateBytesToText(bytes));
        EXPECT_EQ(AccountCliTemplateGetCodeType(text.c_str()), c.type);
        // The dedicated readers take any legacy kind as their own.
        AccountTemplateDataSkill skill;
        AccountTemplateDataEquip equip;
        AccountTemplateError error;
        if (c.type == ACCOUNT_TEMPLATE_TYPE_SKILL) {
            EXPECT_TRUE(AccountCliTemplateDecodeSkill(text.c_str(), &skill, &error));
            const AccountTemplateDataSkill want = ValidSkillData();
            EXPECT_EQ(memcmp(&skill, &want, sizeof skill), 0);
        } else {
            EXPECT_TRUE(AccountCliTemplateDecodeEquip(text.c_str(), &equip, &error));
        }
    }
}

TEST(AccountTemplateCode, SecondaryProfessionIsUsedByItsAttributesOrSkills) {
    AccountTemplateDataSkill data = ValidSkillData();
    EXPECT_TRUE(AccountCliTemplateUsesSecondary(data));   // its attribute
    data.attribCount = 1;
    EXPECT_FALSE(AccountCliTemplateUsesSecondary(data));
    data.skill[6] = SkillsOf(2)[0];
    EXPECT_TRUE(AccountCliTemplateUsesSecondary(data));
    data.skill[6] = 0;
    AccountCliTemplateClearUnusedSecondary(&data);
    EXPECT_EQ(data.profSecondary, 0u);

    // A read code keeps its attribute count as read (up to 15): only the twelve slots count, not
    // the words after them.
    data = ValidSkillData();
    data.attribCount = 15;
    for (uint32_t& attrib : data.attrib)
        attrib = data.attrib[0];
    for (uint32_t& value : data.attribValue)
        value = AttribsOf(2, false)[0];
    EXPECT_FALSE(AccountCliTemplateUsesSecondary(data));
}

}   // namespace
