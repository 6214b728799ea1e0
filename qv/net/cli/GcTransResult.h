// qv/net/cli/GcTransResult.h: the application event codes the network layer posts to the client
// context, and the result records of the transactions whose replies fill them. Each result
// record begins with the error word and is posted whole as the event's payload. Texts are UTF-16
// with a terminator inside the stated characters; ids are 16 bytes; addresses are ExeAddr.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/os/win32/exe/ExeAddr.h"

// Codes towards the interface.
enum : uint32_t {
    GC_CODE_SERVER_TERRITORY = 10,   // {territory value} at each hello
    GC_CODE_CREATE_ACCOUNT = 13,     // {error}
    GC_CODE_LOGIN = 14,              // GcLoginResult
    GC_CODE_EMAIL_STATUS = 15,       // {e-mail status}
    GC_CODE_CHANGE_EMAIL = 16,
    GC_CODE_EMAIL_VALIDATION = 17,
    GC_CODE_PASSWORD_RESET = 18,
    GC_CODE_CHANGE_PASSWORD = 19,
    GC_CODE_SET_AUTH_DATA = 21,
    GC_CODE_ACCOUNT_CONTENT = 25,   // GcAccountContentResult
    GC_CODE_ACCOUNT_UPDATE = 26,    // no payload
    GC_CODE_DISTRICT_COUNTS = 27,   // GcDistrictCountsResult
    GC_CODE_MAP_SERVER = 29,        // GcMapServerResult
    GC_CODE_CONNECT_GAME = 30,      // GcConnectGameResult
    GC_CODE_GAME_LOST = 31,         // {game error}
    GC_CODE_DELETE_CHARACTER = 33,
    GC_CODE_CREATE_CHARACTER = 35,   // GcCreateCharacterResult
    GC_CODE_CHARACTER_SUMMARY = 36,
    GC_CODE_RENAME_CHARACTER = 37,
    GC_CODE_FRIEND = 38,   // GcFriendResult
    GC_CODE_FRIEND_RENAME = 39,
    GC_CODE_SERVER_NOTICE_A = 40,   // GcServerNameNotice
    GC_CODE_SERVER_NOTICE_B = 41,   // GcServerNameNotice
    GC_CODE_CHARACTER_STATE = 43,   // {1 when a character is current and the account ready}
    GC_CODE_SERVER_PAIR = 44,       // GcServerPairNotice
    GC_CODE_SERVER_WHISPER = 45,    // {a, name[20], text with terminator}
    GC_CODE_SERVER_MESSAGE = 46,    // GcServerMessageNotice
    GC_CODE_MESSAGE_ADDED = 48,     // {16-byte message id}
    GC_CODE_MESSAGE_COUNT = 50,     // {record count}
    GC_CODE_SERVER_FILE = 51,       // no payload
    GC_CODE_STORE = 55,             // GcStoreValueResult (4 bytes after an open)
    GC_CODE_STORE_CATALOG = 56,     // GcCatalogResult
    GC_CODE_STORE_PURCHASE = 59,    // GcPurchaseResult
    GC_CODE_STORE_CART = 60,        // GcCartResult
    GC_CODE_STORE_CLOSE = 62,
    GC_CODE_PING = 162,          // no payload
    GC_CODE_STORE_QUOTE = 190,   // GcQuoteResult
    GC_CODE_SUBMIT_CODE = 191,
    GC_CODE_PURCHASE_INFO = 193,    // GcStoreValueResult
    GC_CODE_PHONE_PURCHASE = 201,   // GcPurchaseResult
    GC_CODE_RENAME_CHARACTER_PAID = 203,
};

constexpr uint32_t GC_NAME_CHARS = 20;
constexpr uint32_t GC_EMAIL_CHARS = 64;
constexpr uint32_t GC_ID_BYTES = 16;
constexpr uint32_t GC_LOGIN_PRODUCTS_MAX = 50;   // 200 bytes of u32 entries
constexpr uint32_t GC_CATALOG_ITEMS_MAX = 128;
constexpr uint32_t GC_CART_MAX = 16;
constexpr uint32_t GC_DISTRICTS = 11;

struct GcLoginResult {
    uint32_t error;
    char16_t accountName[GC_EMAIL_CHARS];
    char16_t characterName[GC_NAME_CHARS];
    char16_t secondName[GC_NAME_CHARS];
    ExeAddr gameAddress;
    uint32_t territory;
    uint16_t portalStatus[4];
    uint32_t emailStatus;
    uint32_t word;   // second word of reply 17
    uint32_t accountType;
    uint8_t accountId[GC_ID_BYTES];
    uint8_t characterId[GC_ID_BYTES];
    uint32_t zero;
    uint64_t accessMaskA;
    uint64_t accessMaskB;
    uint32_t value;   // the u8 of reply 17
    uint32_t renameCount;
    uint32_t a, b;        // reply 27
    uint32_t extraFlag;   // 1 when reply 34 came
    uint8_t extra[12];
};
static_assert(sizeof(GcLoginResult) == 344 && offsetof(GcLoginResult, accessMaskA) == 296);

// The login transaction's record: the posted result, then what completion keeps besides it.
struct GcLoginData {
    GcLoginResult result;
    uint32_t productCount;
    uint32_t products[GC_LOGIN_PRODUCTS_MAX];   // {u16 product id, u16 count}, as received
};

struct GcAccountContentResult {
    uint32_t error;
    uint32_t value;
    uint32_t pairCount;
    uint32_t pairs[8][2];
};
static_assert(sizeof(GcAccountContentResult) == 76);

struct GcDistrictCountsResult {
    uint32_t error;
    uint32_t a, b, c;
    uint32_t total;
    uint32_t counts[GC_DISTRICTS];
};
static_assert(sizeof(GcDistrictCountsResult) == 64);

struct GcMapServerResult {
    uint32_t error;
    uint32_t a, b, c;
    uint32_t territory;
    uint32_t d;
    uint8_t characterId[GC_ID_BYTES];
    uint8_t extraId[GC_ID_BYTES];
    ExeAddr gameAddress;
    uint32_t replyC;   // word c of reply 9
};
static_assert(sizeof(GcMapServerResult) == 84);

struct GcConnectGameResult {
    uint32_t error;
    uint32_t a, b;
    ExeAddr gameAddress;
    uint32_t c, d, e;
};
static_assert(sizeof(GcConnectGameResult) == 48);

struct GcCreateCharacterResult {
    uint32_t error;
    char16_t name[GC_NAME_CHARS];
    uint8_t characterId[GC_ID_BYTES];
    ExeAddr gameAddress;
    uint32_t value;   // from reply 8
};
static_assert(sizeof(GcCreateCharacterResult) == 88);

struct GcFriendResult {
    uint32_t error;
    uint32_t type;
    uint8_t friendId[GC_ID_BYTES];
    char16_t characterName[GC_NAME_CHARS];
    char16_t friendName[GC_NAME_CHARS];
};
static_assert(sizeof(GcFriendResult) == 104);

// Codes 55 (billing information, store login), 193 (purchase information).
struct GcStoreValueResult {
    uint32_t error;
    uint32_t value;
};
static_assert(sizeof(GcStoreValueResult) == 8);

struct GcCatalogResult {
    uint32_t error;
    uint32_t currency;
    uint32_t discount;
    uint32_t itemCount;
    uint32_t values[GC_CATALOG_ITEMS_MAX];
    float blocks[12][GC_CATALOG_ITEMS_MAX];   // entry block k component j in blocks[4k + j]
    char16_t names[GC_CATALOG_ITEMS_MAX][16];
};
static_assert(sizeof(GcCatalogResult) == 10768);

// Codes 59 and 201: words 1 to 3, then five floats of reply 30 (the third negated).
struct GcPurchaseResult {
    uint32_t error;
    uint32_t words[3];
    float figures[5];
};
static_assert(sizeof(GcPurchaseResult) == 36);

struct GcCartResult {
    uint32_t error;
    uint32_t words[3];   // word 3 (index 2) stays 0
    float figures[5];
    uint32_t count;
    uint32_t arrayB[GC_CART_MAX];
    uint32_t arrayA[GC_CART_MAX];
};
static_assert(sizeof(GcCartResult) == 168);

struct GcQuoteResult {
    uint32_t error;
    uint32_t a;
    float b;
    char16_t text1[4];
    char16_t text2[20];
    char16_t text3[16];
};
static_assert(sizeof(GcQuoteResult) == 92);

// Payloads of server notices.
struct GcServerNameNotice {   // codes 40 and 41
    char16_t name[GC_NAME_CHARS];
    uint32_t a, c, d, b;
};
static_assert(sizeof(GcServerNameNotice) == 56);

struct GcServerPairNotice {   // code 44
    uint8_t id[GC_ID_BYTES];
    char16_t name1[GC_NAME_CHARS];
    char16_t name2[GC_NAME_CHARS];
    uint32_t a;
};
static_assert(sizeof(GcServerPairNotice) == 100);

struct GcServerMessageNotice {   // code 46
    uint32_t a, b;
    char16_t text1[512];
    char16_t text2[512];
};
static_assert(sizeof(GcServerMessageNotice) == 2056);
