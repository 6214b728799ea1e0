// qv/net/fakeportal/FakePortal.h: a stand-in portal login library for the tests. It
// exports the twelve portal functions and a control function through which a test scripts its
// answers and reads back the calls it received. Its notifications go to the registered handler
// synchronously, inside the call that caused them.
#pragma once
#include <cstdint>

constexpr uint32_t FAKE_PORTAL_ACCOUNTS_MAX = 4;
constexpr uint32_t FAKE_PORTAL_LOG_CHARS = 4096;

struct FakePortalScript {
    int16_t loginStatus;   // notification 0
    uint16_t loginWords[3];
    uint32_t secondStepValue;   // nonzero: notification 1 {value} instead of notification 0
    int16_t accountsStatus;     // notification 4
    uint32_t accountCount;
    char16_t accountNames[FAKE_PORTAL_ACCOUNTS_MAX][64];
    int16_t tokenStatus;   // notification 2
    uint8_t token[16];
    uint8_t userId[16];
    uint32_t accountList[4];   // what PortalGetGameAccountList fills
    int secondaryAuthResult;
};

// Until a test sets a script the library plays the development realm's portal: a well-formed login
// (an address with a name, an at sign and a domain with a dot, and a password) passes, with one
// game account, and the authentication server judges it: the user id is the first 16 bytes of
// the password digest of the lowered address with an empty password, the token the first 16
// bytes of its digest with the password (the client's password digest, GmPasswordDigest). Any
// other login is refused with FAKE_PORTAL_STATUS_REFUSED. The constants below are the script's
// defaults for tests that set one.
inline constexpr char16_t FAKE_PORTAL_ACCOUNT_NAME[] = u"traveller@lantern.moss";
inline constexpr char16_t FAKE_PORTAL_PASSWORD[] = u"quiet-harbour-17";
inline constexpr char16_t FAKE_PORTAL_GAME_ACCOUNT[] = u"Lantern Moss";
inline constexpr uint8_t FAKE_PORTAL_TOKEN[16] = {0x51, 0x76, 0x52, 0x65, 0x61, 0x6c, 0x6d, 0x54,
                                                  0x6f, 0x6b, 0x65, 0x6e, 0x00, 0x00, 0x00, 0x01};
inline constexpr uint8_t FAKE_PORTAL_USER_ID[16] = {0x51, 0x76, 0x52, 0x65, 0x61, 0x6c, 0x6d, 0x55,
                                                    0x73, 0x65, 0x72, 0x00, 0x00, 0x00, 0x00, 0x01};
// The code of a login whose e-mail or password is not correct.
constexpr int16_t FAKE_PORTAL_STATUS_REFUSED = 18;

// Exported as "FakePortalControl": op 0 sets the script (arg = const FakePortalScript*) and
// clears the log; op 1 copies the log (lines ending in '\n') into arg (FAKE_PORTAL_LOG_CHARS
// bytes); op 2 sends notification `code` with the record at arg to the registered handler.
extern "C" using FFakePortalControl = void(*)(uint32_t op, uint32_t code, void* arg);
