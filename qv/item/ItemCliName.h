// qv/item/ItemCliName.h: the item-name composer, private to the item client. It turns what the
// server says of an item (base name, quantity, type, flags, values, modifier codes) into coded
// texts: the display name, the singular name and the info lines in three sections. One lives in
// each item client context and is reused; every composition starts by resetting it.
#pragma once
#include <cstdint>

#include "engine/text/Text.h"

// What a composition reads. The codes are the server's and untrusted: every table they index is
// bounded, and a word that names nothing adds nothing. codeCount counts the terminator if any.
struct ItemNameRequest {
    const char16_t* baseName;   // coded text, never null
    uint32_t quantity;
    uint32_t type;
    uint32_t value;   // the API's value argument (a scale between a range's ends)
    uint32_t flags;   // ITEM_NAME_FLAG_*
    uint32_t dataFlags;
    uint32_t unitValue;
    uint32_t price;
    uint32_t codeCount;
    const uint32_t* codes;
};

// Request flags of a composition.
enum : uint32_t {
    ITEM_NAME_FLAG_COLOR = 0x1,        // colour the lines, wrap the name by rarity
    ITEM_NAME_FLAG_QUANTITY = 0x2,     // the getters: name for the quantity rather than for 1
    ITEM_NAME_FLAG_CUSTOMIZED = 0x4,   // the getters: the customized-for line
    ITEM_NAME_FLAG_PRICE = 0x8,        // show a non-zero price
    ITEM_NAME_FLAG_NOTE = 0x10,        // the getters: the note text
    ITEM_NAME_FLAG_TYPE_LINES = 0x20,
    ITEM_NAME_FLAG_TYPE_HEADING = 0x40,
    ITEM_NAME_FLAG_VALUE = 0x80,
    ITEM_NAME_FLAG_SKIP_AFFIX_WORD = 0x100,   // each affix marker swallows the word after it
    ITEM_NAME_FLAG_CONDITION_STYLE = 0x200,
    ITEM_NAME_FLAG_ALWAYS_QUANTITY = 0x400,   // name with the quantity even for 1
    ITEM_NAME_FLAGS_CACHE = 0xFF,             // what the item record's cached names use
};

class CItemName {
public:
    // Any out may be null. name and singular always receive a coded string; info is left empty
    // when the item has no line.
    void Compose(const ItemNameRequest& request, TextBuffer* name, TextBuffer* singular,
                 TextBuffer* info);

private:
    enum EAffixKind : uint32_t { AFFIX_NONE, AFFIX_COMPONENT, AFFIX_FIRST, AFFIX_SECOND };

    void Reset(const ItemNameRequest& request);
    void HeadLines();
    void ModifierLines();
    void GroupRules(uint32_t first, uint32_t end);
    // Runs the rule of the word at index; returns how many further words it consumed.
    uint32_t WordRule(uint32_t index, uint32_t groupFirst, EAffixKind kind);
    void TailLines();
    void BuildName(uint32_t n, TextBuffer* dest);
    void BuildInfo(TextBuffer* dest);

    // Writing primitives.
    template <class... P>
    void Condition(uint32_t stringId, P... params);
    template <class... P>
    void Line(uint32_t section, uint32_t color, uint32_t stringId, P... params);
    void Signed(uint32_t section, uint32_t color, uint32_t positiveId, uint32_t negativeId,
                const char16_t* text, int32_t n);
    void Flush();
    void SetFirstAffix(uint32_t stringId);
    template <class... P>
    void SetSecondAffix(uint32_t stringId, P... params);
    void RequirementCondition();
    void RepeatedLine(uint32_t section, uint32_t color, uint32_t stringId, const char16_t* text,
                      uint32_t n);
    void SkillLine(uint32_t skill, uint32_t rank, EAffixKind kind);
    void RequirementDamageLine(uint32_t low, uint32_t high, uint32_t attribText);
    void DamageLine(uint32_t low, uint32_t high);
    bool AffixAllowed() const;
    bool LaterWordIs(uint32_t index, uint32_t modifier) const;

    uint32_t m_attribRestrict = 0;
    uint32_t m_requiredRank = 0;
    const char16_t* m_baseName = nullptr;
    uint32_t m_colorCurr = 0;
    uint32_t m_damageType = 0;
    uint32_t m_flags = 0;
    uint32_t m_componentText = 0;
    uint32_t m_dataFlags = 0;
    uint32_t m_type = 0;
    uint32_t m_value = 0;
    uint32_t m_kind = 0;
    uint32_t m_skill = 0;
    uint32_t m_rememberedAttrib = 0;
    uint32_t m_rememberedValue = 0;
    uint32_t m_section = 0;
    uint32_t m_requestFlags = 0;
    uint32_t m_quantity = 0;
    uint32_t m_unitValue = 0;
    uint32_t m_price = 0;
    const uint32_t* m_codes = nullptr;
    uint32_t m_codeCount = 0;
    TextBuffer m_conditions;
    TextBuffer m_line;
    TextBuffer m_sections[3];
    TextBuffer m_firstAffix;
    bool m_firstAffixSet = false;
    TextBuffer m_secondAffix;
};
