// qv/net/cli/GcApi.h: the client API that the login and character screens, the account dialogs,
// the friend and mission modules call to talk to the authentication server. A request creates a
// transaction, runs the queue and returns at once; its result arrives later as one application
// event on the client context (codes in GcTransResult.h). Getters read the account state the
// replies keep. Client context thread only. Store requests are in GcStore.h.
#pragma once
#include <cstdint>

#include "base/os/win32/exe/ExeAddr.h"
#include "base/rtl/Array.h"
#include "qv/net/cli/GcAuthMsg.h"
#include "qv/net/cli/GcTransResult.h"

constexpr int32_t GC_TERRITORY_KEEP = -3;   // "the request territory" / "leave it"
constexpr uint32_t GC_CHARACTER_DELETED_STATE = 3600;
constexpr uint32_t GC_PASSWORD_CHARS = 101;
constexpr uint32_t GC_SEND_TEXT_CHARS = 256;
constexpr uint32_t GC_SUBMIT_CODE_CHARS = 10;
constexpr uint32_t GC_AUTH_DATA_PIECE_MAX = 512;

// Result records of this API not shared with the reply handlers.
struct GcEmailResult {   // codes 16 (both texts), 18 and 19 (first text only)
    uint32_t error;
    char16_t email[GC_EMAIL_CHARS];
    char16_t newEmail[GC_EMAIL_CHARS];
};
static_assert(sizeof(GcEmailResult) == 260);

struct GcNameResult {   // code 33
    uint32_t error;
    char16_t name[GC_NAME_CHARS];
};
static_assert(sizeof(GcNameResult) == 44);

struct GcSummaryResult {   // code 36
    uint32_t error;
    uint32_t bytes;
    char16_t name[GC_NAME_CHARS];
    uint8_t summary[GC_SUMMARY_MAX];
};
static_assert(sizeof(GcSummaryResult) == 112);

struct GcRenameResult {   // codes 37 and 203
    uint32_t error;
    char16_t newName[GC_NAME_CHARS];
    char16_t oldName[GC_NAME_CHARS];
};
static_assert(sizeof(GcRenameResult) == 84);

struct GcFriendRenameResult {   // code 39
    uint32_t error;
    uint8_t friendId[GC_ID_BYTES];
    char16_t name[GC_NAME_CHARS];
};
static_assert(sizeof(GcFriendRenameResult) == 60);

// ---- Login and logout ----
// Null account name or password: a new game token for the game account chosen before. Null
// character name: the current character (and the online status 1 after success). Code 14.
void GcLogin(const char16_t* accountName, const char16_t* password, const char16_t* characterName,
             const char16_t* secondName);
void GcLogout();
// Cancels the requests of that kind number (kind 1 also cancels the portal login).
void GcCancelRequest(uint32_t kind);
int GcHasActiveCharacter();
void GcSetPlayerStatus(uint32_t status);
void GcSetTerritory(int32_t territory);
int32_t GcQueryAuthStatus();
void GcSendLoginChoice(uint8_t choice);
void GcSendText(const char16_t* text);
// The game accounts of the portal account as the portal library listed them last: count slots of
// GC_GAME_ACCOUNT_NAME_CHARS characters, each terminated; valid until the next list or unload.
constexpr uint32_t GC_GAME_ACCOUNT_NAME_CHARS = 64;
constexpr uint32_t GC_GAME_ACCOUNTS_MAX = 64;
struct GcGameAccountList {
    uint32_t count;
    const char16_t* names;
};
void GcGetGameAccountList(GcGameAccountList* out);

// ---- Account ----
// A new account of this address (<= 64 characters, letters lowered) whose password the server
// learns only as its digest and its length. Code 13 {error}; kind number 0.
void GcCreateAccount(const char16_t* email, const char16_t* password);
void GcChangeEmail(const char16_t* newEmail, const char16_t* password);
void GcChangePassword(const char16_t* oldPassword, const char16_t* newPassword);
void GcRequestPasswordReset(const char16_t* email);
void GcRequestEmailValidation();
void GcRequestAccountContent();
void GcSubmitCode(const char16_t* code);
void GcRequestPurchaseInfo();
// 1 when sent or when the server already holds exactly this data; 0 while the login's account
// data has not arrived. bytes <= GC_AUTH_DATA_MAX.
int GcSetAuthData(uint32_t bytes, const void* data);
void GcGetAuthData(TArray<uint8_t>* out);
void GcGetAccountEmail(char16_t* buffer, uint32_t chars);
uint32_t GcGetAccountType();
uint32_t GcGetAccountTerritory();
int32_t GcGetTerritory();
uint32_t GcGetRenameCount();
void GcIncRenameCount();
uint32_t GcGetProductCount(uint32_t productId);
uint64_t GcGetAccessMaskA(int widened);
uint64_t GcGetAccessMaskB(int widened);
// The authentication status when not 0 (*out = -1); else the territory status with *out = the
// territory value of the last hello.
int32_t GcGetServerTerritory(int32_t* out);
int32_t GcGetServerFileStatus();
int GcFindMessage(const uint8_t id[GC_ID_BYTES], GcMessageRecord* info);

// ---- Characters ----
int GcGetCharacter(uint32_t index, GcCharacterEntry* out);
// Null name: the current character. Zeros when there is none.
void GcFindCharacter(const char16_t* name, GcCharacterEntry* out);
void GcCreateCharacter(const char16_t* name);
void GcDeleteCharacter(const char16_t* name);
void GcSetCharacterSummary(const char16_t* name, const uint8_t characterId[GC_ID_BYTES],
                           uint32_t bytes, const void* data);
void GcRenameCharacter(const char16_t* oldName, const char16_t* newName);
void GcRenameCharacterPaid(const char16_t* oldName, const char16_t* newName);

// ---- Friends ----
void GcFriendAdd(const char16_t* characterName, const char16_t* friendName, uint32_t type);
void GcFriendSetType(const uint8_t friendId[GC_ID_BYTES], const char16_t* name, uint32_t type);
void GcFriendRename(const uint8_t friendId[GC_ID_BYTES], const char16_t* newName);

// ---- Maps ----
void GcRequestDistrictCounts(uint32_t a, uint32_t b, uint32_t c);
void GcRequestMapServer(int32_t a, uint32_t b, uint32_t c, int32_t territory,
                        const char16_t* characterName, const uint8_t characterId[GC_ID_BYTES],
                        const uint8_t extraId[GC_ID_BYTES], uint32_t d);
void GcRequestDefaultMapServer();

// The account data the login received (null and 0 bytes when it was empty), as GcGetAuthData
// copies it; asserts that it has arrived.
const void* GcGetAccountData(uint32_t* bytes);
