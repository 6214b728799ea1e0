// qv/account/AccountTemplate.h: the build-template code, bit by bit, and its text form. Codes are
// an external format: players paste them into chat and keep them in files, so a reader checks
// every field against the game's tables and only a code that passes all of them is valid. Any
// thread: no state.
//
// The text form uses the 64 characters of Base64 but not its grouping: the byte string is cut
// into 6-bit groups least significant bit first (group 0 is bits 0-5 of byte 0, group 1 bits 6-7
// of byte 0 and bits 0-3 of byte 1, ...), the last group filled up with zeros, without padding.
#pragma once
#include <cstdint>
#include <string>

#include "base/rtl/Array.h"
#include "base/services/Bits.h"
#include "qv/account/AccountCli.h"

enum : uint32_t {
    ACCOUNT_TEMPLATE_KIND_EQUIP_LEGACY = 1,   // a code without type and version read as equipment
    ACCOUNT_TEMPLATE_KIND_SKILL = 14,
    ACCOUNT_TEMPLATE_KIND_EQUIP = 15,
};

void AccountTemplateWriteSkill(CBitWriter& writer, const AccountTemplateDataSkill& data);
void AccountTemplateWriteEquip(CBitWriter& writer, const AccountTemplateDataEquip& data);
// Every field is stored as read, valid or not.
[[nodiscard]] bool AccountTemplateReadSkill(CBitReader& reader, AccountTemplateDataSkill* data);
[[nodiscard]] bool AccountTemplateReadEquip(CBitReader& reader, AccountTemplateDataEquip* data);
// ACCOUNT_TEMPLATE_TYPE_SKILL, ..._EQUIP, or ACCOUNT_TEMPLATE_CODE_INVALID.
uint32_t AccountTemplateReadAny(CBitReader& reader, AccountTemplateDataSkill* skillData,
                                AccountTemplateDataEquip* equipData);

// A code written and turned into its text form.
std::string AccountTemplateCodeText(const AccountTemplateDataSkill& data);
std::string AccountTemplateCodeText(const AccountTemplateDataEquip& data);
// The text form of a code's bytes, and back: reading stops at the first character outside the
// alphabet (or the end); the last byte is filled up with zeros.
std::string AccountTemplateBytesToText(const TArray<uint8_t>& bytes);
void AccountTemplateTextToBytes(const char* text, size_t chars, TArray<uint8_t>* bytes);
// The most characters a code's text can have: a longer text is not a template code.
constexpr uint32_t ACCOUNT_TEMPLATE_CODE_TEXT_MAX = ACCOUNT_TEMPLATE_CODE_CHARS - 1;
