// qv/net/cli/win32/GcPortalLib.h: the interface of the portal login library, a separate shared
// object that the client loads at run time: its exported functions and the notification record
// it hands to the client's handler. The library must call the handler on the thread that called
// PortalLogin or PortalRequestGameToken (the client context's thread).
#pragma once
#include <cstdint>

#include "base/os/win32/exe/ExeAddr.h"

constexpr uint32_t PORTAL_ACCOUNT_NAME_CHARS = 64;   // one game account name slot
constexpr uint32_t PORTAL_ID_BYTES = 16;

// Notification codes of the library.
enum : uint32_t {
    PORTAL_NOTIFY_LOGIN = 0,         // the portal login finished
    PORTAL_NOTIFY_SECOND_STEP = 1,   // a second authentication step is requested
    PORTAL_NOTIFY_GAME_TOKEN = 2,
    PORTAL_NOTIFY_GAME_ACCOUNTS = 4,
    PORTAL_NOTIFY_MIGRATE_ACCOUNT = 5,
    PORTAL_NOTIFY_IGNORED = 6,
    PORTAL_NOTIFY_FIRST_NAMED = 7,   // 7..16: named, never expected by this client
    PORTAL_NOTIFY_LAST_NAMED = 16,
};

// Status 0 is success; it is read as signed. Words 1 to 4 together are the 16-byte game token
// of a token notification; word 1 is the value of a second-step notification and word 2 the
// number of game accounts. The account names live in the library until it notifies again.
struct PortalNotifyRecord {
    uint16_t status;
    uint16_t statusWords[3];
    uint32_t words[4];              // words 1 to 4
    const char16_t* accountNames;   // count slots of PORTAL_ACCOUNT_NAME_CHARS
};
static_assert(sizeof(PortalNotifyRecord) == 32, "the record as the library lays it out");

using FPortalNotify = void (*)(uint32_t code, uintptr_t unused, const PortalNotifyRecord* record);

// The twelve functions, resolved by these names.
extern "C" {
using FPortalInitialize = int (*)(uint32_t port);
using FPortalInitializeWithParams = int (*)(uint32_t programId, uint32_t zero,
                                            const ExeAddr* portalServer, uint32_t port,
                                            const char16_t* productCode);
using FPortalStartCleanup = void (*)();
using FPortalDestroy = void (*)();
using FPortalRegisterNotify = void (*)(FPortalNotify handler, uintptr_t user);
using FPortalLogin = void (*)(const char16_t* accountName, const char16_t* password,
                              const char16_t* languageTag);
using FPortalLoginSecondaryAuth = int (*)(uintptr_t a, uintptr_t b);
using FPortalGetUserId = const uint8_t* (*)();
using FPortalListGameAccounts = void (*)(const char16_t* productCode);
using FPortalRequestGameToken = void (*)(const char16_t* productCode,
                                         const char16_t* gameAccountName);
using FPortalCancelLogin = void (*)();
using FPortalGetGameAccountList = void (*)(uint32_t out[4]);
}
