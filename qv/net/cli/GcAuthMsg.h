// qv/net/cli/GcAuthMsg.h: the authentication server's messages and the account state they keep.
// The handlers run on the client context's thread, inside the message connection's receive; the
// account state is read and changed by the client API on the same thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "qv/net/cli/GcTransResult.h"

constexpr int32_t NET_PENDING = -1;
constexpr uint32_t GC_AUTH_DATA_MAX = 2048;
constexpr uint32_t GC_SUMMARY_MAX = 64;
// Collected pieces of one server file are cut at this size; the largest file the server sends
// expands to 32768 bytes and is stored compressed.
constexpr uint32_t GC_SERVER_FILE_MAX = 0x8000;
constexpr uint32_t GC_SERVER_FILE_BUFFER_MAX = 8 + GC_SERVER_FILE_MAX;

struct GcCharacterEntry {
    uint32_t state;
    uint32_t summaryBytes;
    uint8_t characterId[GC_ID_BYTES];
    char16_t name[GC_NAME_CHARS];
    uint8_t summary[GC_SUMMARY_MAX];
    uint32_t value;
};
static_assert(sizeof(GcCharacterEntry) == 132);

struct GcMessageRecord {
    uint8_t id[GC_ID_BYTES];
    uint32_t value;
    char16_t name1[GC_NAME_CHARS];
    char16_t name2[GC_NAME_CHARS];
    uint64_t fileTime;
    char16_t text[256];
};
static_assert(sizeof(GcMessageRecord) == 624);

// What the replies and the login completion keep about the account.
struct GcAccount {
    char16_t email[GC_EMAIL_CHARS];
    char16_t characterName[GC_NAME_CHARS];   // the current character
    char16_t secondName[GC_NAME_CHARS];
    uint8_t accountId[GC_ID_BYTES];
    uint8_t characterId[GC_ID_BYTES];
    uint32_t accountType;
    int32_t accountTerritory;
    int32_t requestTerritory;
    uint32_t renameCount;
    uint64_t accessMaskA, accessMaskB;   // as received
    uint64_t widenedMaskA, widenedMaskB;
    std::vector<uint32_t> products;   // {u16 id, u16 count}, sorted by id
    std::vector<GcCharacterEntry> characters;
    uint8_t authData[GC_AUTH_DATA_MAX];
    uint32_t authDataBytes;
    int32_t authDataError;   // NET_PENDING until the first reply 22 of a run
    std::vector<GcMessageRecord> messages;
    int32_t serverTerritory;         // -1 until the first hello
    int32_t serverTerritoryStatus;   // -1 until the first hello, then 0
    int32_t serverFileStatus;        // -1 until a server file was handled, then 0
    uint32_t emailStatus;
};

// The module's account state; exists from GcAuthMsgInitialize to GcAuthMsgShutdown.
GcAccount& GcAuthGetAccount();
void GcAuthMsgInitialize();
void GcAuthMsgShutdown();
// Clears the character, message and product lists and the current character (a new login).
void GcAuthClearAccount();
// A current character name is set and the authentication account is ready.
bool GcAuthHasActiveCharacter();
// Posts GC_CODE_CHARACTER_STATE with GcAuthHasActiveCharacter.
void GcAuthPostCharacterState();
// The entry of that name (case-insensitive), appended zeroed when absent.
GcCharacterEntry& GcAuthFindOrAddCharacter(const char16_t* name);
// Sorts the product list by product id (the low 16 bits).
void GcAuthSortProducts();

// Handlers of the channel's receive table, by message id (null where the table has no handler).
using FGcAuthMsgHandler = int (*)(const void* record, void* param);
FGcAuthMsgHandler GcAuthGetMsgHandler(uint32_t id);
