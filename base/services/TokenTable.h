// base/services/TokenTable.h: fixed keyword tables that map case-insensitive keywords (ASCII
// letters folded) to integer tokens. Built once at start-up from a constant list, read-only
// afterwards, so any thread may look up. The list and its strings must outlive the table.
#pragma once
#include <cstdint>

struct TokenTableEntry {
    const char16_t* text;
    int32_t token;
};

struct TokenTable;

// count > 0 and no keyword empty. Destroy with TokenTableDestroy.
TokenTable* TokenTableBuild(uint32_t count, const TokenTableEntry* list);
void TokenTableDestroy(TokenTable* table);

// 1 and the token when a keyword starts at *cursor (the cursor moves past it), else 0 and -1.
// Keywords sharing their leading characters match in probe order, not by length.
int TokenTableMatch(const TokenTable* table, const char16_t** cursor, int32_t* token);
// 1 and the token when the whole text is a keyword, else 0 and -1.
int TokenTableFind(const TokenTable* table, const char16_t* text, int32_t* token);
// The keyword of a token (the first listed when several share it), or null.
const char16_t* TokenTableGetText(const TokenTable* table, int32_t token);
