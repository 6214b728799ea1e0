// qv/net/cli/win32/GcPortal.h: the portal login library adapter. The library's image is stored
// in the data archive; loading writes it beside the program as "QvLoginClient.so" (or into a
// temporary "QvA" file), loads it and resolves its functions; its notifications become the login
// transaction or failure results (code 14) for the interface. Client context thread only.
#pragma once
#include <cstdint>

#include "qv/net/cli/win32/GcPortalLib.h"

constexpr uint32_t GC_PORTAL_IMAGE_FILE_ID = 376457;
constexpr uint32_t GC_PORTAL_DEFAULT_PORT = 6112;          // without a portal address
constexpr uint32_t GC_PORTAL_DEFAULT_SERVER_PORT = 6600;   // with one and no port parameter
constexpr uint32_t GC_PORTAL_PORT_PARAM = 52;              // command-line value: the portal port

// Login errors that reach the interface through code 14.
enum : uint32_t {
    GC_ERROR_PORTAL_STATUS_42 = 242,
    GC_ERROR_PORTAL_UNEXPECTED = 243,
    GC_ERROR_PORTAL_NO_ACCOUNT = 244,
    GC_ERROR_PORTAL_TOO_MANY_ACCOUNTS = 245,
    GC_ERROR_PORTAL_NOT_LOADED = 248,
    GC_ERROR_PORTAL_NO_ACCOUNT_STATUS = 249,
};

// Loads and initialises the library (portalAddress null or empty: the default portal). False
// leaves the client without portal login; *needsElevation is set when the library may not be
// written beside the program and the user cannot write the install.
[[nodiscard]] bool GcPortalLoad(const char16_t* portalAddress, bool* needsElevation);
// Module shut-down, before the sockets are released.
void GcPortalStartCleanup();
void GcPortalUnload();
bool GcPortalIsLoaded();

// The handler registered with the library.
void GcPortalNotify(uint32_t code, uintptr_t unused, const PortalNotifyRecord* record);
// Chooses the game account (64-character slot) and asks for its game token.
void GcPortalSelectAccount(const char16_t* accountName);
// The third and fourth word of the library's account-list record.
void GcPortalGetAccountList(uint32_t out[2]);
int GcPortalSecondaryAuth(uintptr_t a, uintptr_t b);

// ---- The client API's side (GcLogin, GcCancelRequest, the login transaction) ----
// What GcLogin asked for; the login transaction reads it when it sends.
struct GcPortalLoginRequest {
    char16_t accountName[64];
    char16_t gameAccountName[PORTAL_ACCOUNT_NAME_CHARS];
    char16_t characterName[20];
    char16_t secondName[20];
    bool withoutCharacter;   // no character name was given: the current one is used
};
const GcPortalLoginRequest& GcPortalGetLoginRequest();
// Keeps the names (null character name: the current one) and starts the portal login.
void GcPortalLogin(const char16_t* accountName, const char16_t* password,
                   const char16_t* characterName, const char16_t* secondName);
// Keeps the character names and asks for a new token for the game account chosen before.
void GcPortalRequestToken(const char16_t* characterName, const char16_t* secondName);
void GcPortalCancelLogin();
// Posts code 14 with only the error and the portal's status words set.
void GcPortalPostFailure(uint32_t error, const uint16_t statusWords[4]);

// Tests: a folder in place of the program's for the library file (null: the program's again);
// an exported function of the loaded library.
void GcPortalTestSetFolder(const char16_t* folder);
void* GcPortalTestGetProc(const char* name);
