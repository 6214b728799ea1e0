// qv/net/cli/GcAuthCmd.h: the authentication server's protocol on the client side: the channel
// tables, the life of each authentication connection (pending from its connect notice until the
// server's hello, current from then until it closes, ready from the first account data after a
// login until logout or loss), the keep-alive and the commands. Client context thread only.
#pragma once
#include <cstdint>

struct ExeSocket;
struct MsgQ;

// Command ids (client to server, channel 3).
enum : uint32_t {
    GC_AUTH_CMD_KEEP_ALIVE = 0,
    GC_AUTH_CMD_HOST_NAMES = 1,
    GC_AUTH_CMD_VERSION = 2,
    GC_AUTH_CMD_CHANGE_EMAIL = 5,
    GC_AUTH_CMD_DELETE_CHARACTER = 7,
    GC_AUTH_CMD_CHARACTER_SUMMARY = 9,
    GC_AUTH_CMD_CREATE_CHARACTER = 10,
    GC_AUTH_CMD_DISTRICT_COUNTS = 11,
    GC_AUTH_CMD_FRIEND_SET_TYPE = 12,
    GC_AUTH_CMD_LOGOUT = 13,
    GC_AUTH_CMD_PLAYER_STATUS = 14,
    GC_AUTH_CMD_SYSTEM_INFO = 15,
    GC_AUTH_CMD_TEXT = 17,
    GC_AUTH_CMD_ACCOUNT_CONTENT = 21,
    GC_AUTH_CMD_LANGUAGE = 22,
    GC_AUTH_CMD_EMAIL_VALIDATION = 23,
    GC_AUTH_CMD_PASSWORD_RESET = 24,
    GC_AUTH_CMD_CHANGE_PASSWORD = 25,
    GC_AUTH_CMD_FRIEND_ADD = 26,
    GC_AUTH_CMD_FRIEND_RENAME = 27,
    GC_AUTH_CMD_STORE_OPEN = 29,
    GC_AUTH_CMD_STORE_BILLING = 31,
    GC_AUTH_CMD_AUTH_DATA_PIECE = 32,
    GC_AUTH_CMD_AUTH_DATA_SIZE = 33,
    GC_AUTH_CMD_SERVER_FILE_CRC = 35,
    GC_AUTH_CMD_STORE_LOGIN = 36,
    GC_AUTH_CMD_MAP_SERVER_EXTRA = 37,
    GC_AUTH_CMD_LOGIN_CHOICE = 38,
    GC_AUTH_CMD_STORE_CATALOG = 39,
    GC_AUTH_CMD_MAP_SERVER = 41,
    GC_AUTH_CMD_RENAME_CHARACTER = 42,
    GC_AUTH_CMD_STORE_CART = 43,
    GC_AUTH_CMD_STORE_CLOSE = 45,
    GC_AUTH_CMD_STORE_CATALOG_ALT = 48,
    GC_AUTH_CMD_SUBMIT_CODE = 50,
    GC_AUTH_CMD_STORE_PHONE_PURCHASE = 51,
    GC_AUTH_CMD_STORE_QUOTE = 52,
    GC_AUTH_CMD_PURCHASE_INFO = 53,
    GC_AUTH_CMD_STORE_PURCHASE = 54,
    GC_AUTH_CMD_RENAME_CHARACTER_PAID = 55,
    GC_AUTH_CMD_LOGIN = 56,
    // {transaction, e-mail[64], password digest[20], password characters}: a new account.
    GC_AUTH_CMD_CREATE_ACCOUNT = 57,
    GC_AUTH_CMDS = 58,
};

// Server message ids (server to client, channel 3).
enum : uint32_t {
    GC_AUTH_MSG_KEEP_ALIVE = 0,
    GC_AUTH_MSG_HELLO = 1,
    GC_AUTH_MSG_UNUSED = 2,
    GC_AUTH_MSG_COMPLETE = 3,
    GC_AUTH_MSG_TEXT = 4,
    GC_AUTH_MSG_CHARACTER = 7,
    GC_AUTH_MSG_ADDRESS = 8,
    GC_AUTH_MSG_MAP_SERVER = 9,
    GC_AUTH_MSG_FRIEND = 10,
    GC_AUTH_MSG_PAIR = 11,
    GC_AUTH_MSG_WHISPER = 12,
    GC_AUTH_MSG_MESSAGE = 13,
    GC_AUTH_MSG_ACCOUNT_CONTENT = 14,
    GC_AUTH_MSG_MAIL = 16,
    GC_AUTH_MSG_ACCOUNT = 17,
    GC_AUTH_MSG_MAIL_NOTIFY = 18,
    GC_AUTH_MSG_MAIL_STATUS = 19,
    GC_AUTH_MSG_EMAIL_STATUS = 20,
    GC_AUTH_MSG_AUTH_DATA = 22,
    GC_AUTH_MSG_SERVER_FILE = 23,
    GC_AUTH_MSG_ACCOUNT_UPDATE = 24,
    GC_AUTH_MSG_DISTRICT_COUNTS = 26,
    GC_AUTH_MSG_LOGIN_DONE = 27,
    GC_AUTH_MSG_STORE_VALUE = 28,
    GC_AUTH_MSG_CATALOG = 29,
    GC_AUTH_MSG_STORE_FIGURES = 30,
    GC_AUTH_MSG_CART = 31,
    GC_AUTH_MSG_NAME_A = 32,
    GC_AUTH_MSG_NAME_B = 33,
    GC_AUTH_MSG_LOGIN_EXTRA = 34,
    GC_AUTH_MSG_CATALOG_ENTRY = 35,
    GC_AUTH_MSG_QUOTE = 36,
    GC_AUTH_MSG_PURCHASE_INFO = 38,
    GC_AUTH_MSGS = 39,
};

// The definitions of channel 3 (word 0 the id, then the field commands); the test servers mirror
// them. Null for an id the table leaves out.
const uint32_t* GcAuthGetCmdDef(uint32_t id, uint32_t* count);
const uint32_t* GcAuthGetMsgDef(uint32_t id, uint32_t* count);

constexpr uint32_t GC_AUTH_KEEP_ALIVE_SECONDS = 120;
constexpr uint32_t GC_AUTH_LANGUAGE_MAX = 10;
constexpr uint32_t GC_SERVER_FILE_ID = 10;      // the server-supplied profile file
constexpr uint32_t GC_MACHINE_ID_FILE_ID = 2;   // stream 1: {id[16], u32 count, u32 name hash}
constexpr uint8_t GC_MACHINE_ID_STREAM = 1;

// Registers channel (3, 0) and opens the stored server file for its CRC.
void GcAuthRegisterChannel();
void GcAuthReleaseChannel();
// The handler the server object calls for protocol 3 (codes GC_SOCKET_*, GcSrv.h).
bool GcAuthOnSocket(uint32_t code, ExeSocket* socket, uint32_t bytes, const void* data,
                    uintptr_t* userSlot);
// 0 (and *id = the current connection's id) when a connection is current; -1 while one is being
// made; else the connection module's error (26 or 58).
int32_t GcAuthGetStatus(uint32_t* id);
// A connection is current and its account is ready.
bool GcAuthIsReady();
// Command 13 {value} on the current connection; the account is no longer ready.
void GcAuthLogout(uint32_t value);
// Sends a command on the current connection from an argument list (MsgPackArgs: the id, then one
// word per field, pointers for byte blocks, arrays and texts). False, sending nothing, without a
// current connection.
bool GcAuthSendArgs(const uintptr_t* args, uint32_t count);
// The machine id (made once per run, kept in archive file 2 stream 1).
void GcGetMachineId(uint8_t out[16]);
// Ignored above 10 or unchanged; else kept and sent as command 22 on the current connection.
void GcSetLanguage(uint32_t language);
uint32_t GcAuthGetLanguage();
// The queue that the authentication and game connections report their sends to.
void GcAuthSetQueue(MsgQ* queue);
// The challenge of the current connection's hello (0 without one).
uint32_t GcAuthGetChallenge();
// The CRC-32 sent in command 35: of the stored server file, or of the last one received.
uint32_t GcAuthGetServerFileCrc();
// Tests: forgets the machine id of this run.
void GcAuthTestResetMachineId();
