// Open addressing with linear probing. Every hash covers only the shortest keyword's length, so a
// cursor can be hashed without knowing where its word ends.
#include "base/services/TokenTable.h"

#include <new>

#include "base/rtl/Array.h"
#include "base/rtl/Assert.h"
#include "base/rtl/Math.h"
#include "base/rtl/Str.h"

namespace {
struct TokenSlot {
    const char16_t* text;   // null: empty slot
    int32_t token;
    uint32_t hash;
    uint32_t length;
};
struct TokenIndexSlot {
    const char16_t* text;
    int32_t token;
};
}   // namespace

struct TokenTable {
    TArrayBase<TokenSlot> m_slots;
    TArrayBase<TokenIndexSlot> m_tokenIndex;   // placed by token value, for TokenTableGetText
    uint32_t m_mask = 0;
    uint32_t m_hashLength = 0;
};

TokenTable* TokenTableBuild(uint32_t count, const TokenTableEntry* list) {
    ASSERT(count);
    ASSERT(list);
    ASSERT(count <= 0x40000000u);   // twice the count must stay a 32-bit power of two
    auto* table = new (MEMALLOC(sizeof(TokenTable), 0)) TokenTable;
    table->m_hashLength = StrLen(list[0].text);
    for (uint32_t i = 1; i < count; ++i) {
        unsigned length = StrLen(list[i].text);
        if (length < table->m_hashLength)
            table->m_hashLength = length;
    }
    ASSERT(table->m_hashLength);

    uint32_t slotCount = 2 * count;
    if (slotCount & (slotCount - 1))
        slotCount = 1u << (MathHighBitPos(slotCount) + 1);
    table->m_mask = slotCount - 1;
    table->m_slots.SetCapacity(slotCount, slotCount);
    table->m_slots.Zero(0, slotCount);
    table->m_tokenIndex.SetCapacity(slotCount, slotCount);
    table->m_tokenIndex.Zero(0, slotCount);

    for (uint32_t i = 0; i < count; ++i) {
        uint32_t hash = StrHashI(list[i].text, table->m_hashLength);
        uint32_t slot = hash & table->m_mask;
        while (table->m_slots[slot].text)
            slot = (slot + 1) & table->m_mask;
        table->m_slots[slot] = {list[i].text, list[i].token, hash, StrLen(list[i].text)};
    }
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t slot = uint32_t(list[i].token) & table->m_mask;
        while (table->m_tokenIndex[slot].text)
            slot = (slot + 1) & table->m_mask;
        table->m_tokenIndex[slot] = {list[i].text, list[i].token};
    }
    return table;
}

void TokenTableDestroy(TokenTable* table) {
    if (!table)
        return;
    table->~TokenTable();
    MemFree(table);
}

// The text at least m_hashLength characters long: a shorter one can match no keyword, and
// hashing it would read past its terminator.
static bool TokenTableHasPrefix(const TokenTable* table, const char16_t* text) {
    for (uint32_t i = 0; i < table->m_hashLength; ++i) {
        if (!text[i])
            return false;
    }
    return true;
}

// The keyword entry that `same` accepts among those hashed as the text's first m_hashLength
// characters; null when there is none.
template <typename TSame>
static const TokenSlot* TokenTableLookup(const TokenTable* table, const char16_t* text,
                                         TSame same) {
    if (!TokenTableHasPrefix(table, text))
        return nullptr;
    uint32_t hash = StrHashI(text, table->m_hashLength);
    for (uint32_t slot = hash & table->m_mask; table->m_slots[slot].text;
         slot = (slot + 1) & table->m_mask) {
        const TokenSlot& entry = table->m_slots[slot];
        if (entry.hash == hash && same(entry))
            return &entry;
    }
    return nullptr;
}

int TokenTableMatch(const TokenTable* table, const char16_t** cursor, int32_t* token) {
    ASSERT(table);
    ASSERT(cursor && *cursor);
    ASSERT(token);
    *token = -1;
    const char16_t* text = *cursor;
    const TokenSlot* entry = TokenTableLookup(table, text, [text](const TokenSlot& slot) {
        return !StrCmpI(slot.text, text, slot.length);
    });
    if (!entry)
        return 0;
    *token = entry->token;
    *cursor = text + entry->length;
    return 1;
}

int TokenTableFind(const TokenTable* table, const char16_t* text, int32_t* token) {
    ASSERT(table);
    ASSERT(text);
    ASSERT(token);
    *token = -1;
    const TokenSlot* entry = TokenTableLookup(
        table, text, [text](const TokenSlot& slot) { return !StrCmpI(slot.text, text); });
    if (!entry)
        return 0;
    *token = entry->token;
    return 1;
}

const char16_t* TokenTableGetText(const TokenTable* table, int32_t token) {
    ASSERT(table);
    for (uint32_t slot = uint32_t(token) & table->m_mask; table->m_tokenIndex[slot].text;
         slot = (slot + 1) & table->m_mask) {
        if (table->m_tokenIndex[slot].token == token)
            return table->m_tokenIndex[slot].text;
    }
    return nullptr;
}
