// qv/net/cli/GcTrans.h: client transactions, the requests made of the authentication server (and
// the request to enter a game server). They run one at a time in creation order; each posts
// exactly one result event to the client context (except at shut-down). Client context thread
// only. A class derives from GcTransaction, points m_reply at its result record (which begins
// with the error word) and provides Send and Complete.
//
// Life of a transaction (GcTransactionPump runs the first listed one):
//   1. GC_TRANS_NEW: Connect() until it returns true -> GC_TRANS_CONNECTING.
//   2. GC_TRANS_CONNECTING: the connection's status; 0 -> Send() -> GC_TRANS_WAITING.
//   3. GC_TRANS_WAITING: a reply handler or GcTransactionComplete -> GC_TRANS_DONE; a lost or
//      replaced authentication connection sets error 7.
//   4. Any state with the error set, or GC_TRANS_DONE: Complete(), code 43 when asked, destroy.
#pragma once
#include <cstdint>

#include "base/os/win32/exe/ExeAddr.h"

enum : uint32_t {
    GC_TRANS_NEW = 0,
    GC_TRANS_DONE = 1,
    GC_TRANS_CONNECTING = 2,
    GC_TRANS_WAITING = 3,
};

// High half of a kind: group flags. Low half: the kind number.
enum : uint32_t {
    GC_KIND_FLAG_ALL = 0x80000000,          // set in every kind
    GC_KIND_FLAG_MAP = 0x40000000,          // map group: district counts, map server, game connect
    GC_KIND_FLAG_LEAVE_GAME = 0x20000000,   // in a cancellation mask: also leave the game server
    GC_KIND_FLAG_NOTIFY = 0x10000000,       // completion also posts GC_CODE_CHARACTER_STATE
    GC_KIND_NUMBER_MASK = 0xFFFF,
};

enum : uint32_t {
    GC_KIND_CREATE_ACCOUNT = 0x80000000,
    GC_KIND_LOGIN = 0x80000001,
    GC_KIND_CHANGE_EMAIL = 0x80000002,
    GC_KIND_EMAIL_VALIDATION = 0x80000003,
    GC_KIND_PASSWORD_RESET = 0x80000004,
    GC_KIND_CHANGE_PASSWORD = 0x80000005,
    GC_KIND_SET_AUTH_DATA = 0x80000007,
    GC_KIND_ACCOUNT_CONTENT = 0x8000000B,
    GC_KIND_DELETE_CHARACTER = 0x8000000C,
    GC_KIND_DISTRICT_COUNTS = 0xC000000E,
    GC_KIND_MAP_SERVER = 0xC000000F,
    GC_KIND_CONNECT_GAME = 0xC0000010,
    GC_KIND_CREATE_CHARACTER = 0x80000011,
    GC_KIND_CHARACTER_SUMMARY = 0x80000012,
    GC_KIND_RENAME_CHARACTER = 0x80000013,
    GC_KIND_FRIEND = 0x80000016,
    GC_KIND_FRIEND_RENAME = 0x80000018,
    GC_KIND_STORE_OPEN = 0x8000001C,
    GC_KIND_STORE_CATALOG = 0x8000001D,
    GC_KIND_STORE_BILLING = 0x8000001E,
    GC_KIND_STORE_LOGIN = 0x8000001F,
    GC_KIND_STORE_PURCHASE = 0x80000020,
    GC_KIND_STORE_PHONE_PURCHASE = 0x80000021,
    GC_KIND_STORE_QUOTE = 0x80000022,
    GC_KIND_STORE_CART = 0x80000023,
    GC_KIND_STORE_CLOSE = 0x80000024,
    GC_KIND_PURCHASE_INFO = 0x80000025,
    GC_KIND_SUBMIT_CODE = 0x80000026,
};

// Result words produced by the machinery (every other nonzero error is the server's).
enum : uint32_t {
    GC_ERROR_NONE = 0,
    GC_ERROR_CANCELLED = 1,
    GC_ERROR_GAME_UNREACHABLE = 5,
    GC_ERROR_CONNECTION_LOST = 7,
    GC_ERROR_CATALOG_FULL = 10,
    GC_ERROR_LOGIN_REFUSED = 14,   // makes completion post GC_CODE_CHARACTER_STATE
};

class GcTransaction {
public:
    // Appends to the transaction list; takes the next transaction id (never 0).
    GcTransaction(uint32_t kind, uint32_t protocol);
    // Unlinks from the list.
    virtual ~GcTransaction();

    // False: not yet, try again on the next pump. Default: an authentication connect.
    virtual bool Connect();
    virtual void Send() = 0;
    // Copies the error into the result record, applies the class's effects, posts its code.
    virtual void Complete() = 0;
    // A server text for this transaction (reply 4); ignored by default.
    virtual void ReceiveText(const char16_t* text);
    // A game-server address chosen by the server (reply 8); ignored by default.
    virtual void ReceiveAddress(const ExeAddr* address, uint32_t value);

    uint32_t KindNumber() const { return m_kind & GC_KIND_NUMBER_MASK; }

    GcTransaction* m_prev = nullptr;   // transaction list, creation order
    GcTransaction* m_next = nullptr;
    uint32_t m_kind;
    uint32_t m_protocol;
    uint32_t m_state = GC_TRANS_NEW;
    uint32_t m_error = 0;
    uint32_t m_connId = 0;   // authentication connection the request went out on
    uint32_t m_transId;
    // The class's result record, error word first; reply handlers fill it by kind.
    void* m_reply = nullptr;
    uint32_t m_replyBytes = 0;

protected:
    // Copies the error word into the result record and posts it under `code`.
    void PostResult(uint32_t code);
};

// Runs the first listed transaction until it waits; repeats while the head changes.
void GcTransactionPump();
// Error 1 on every transaction whose kind shares a high-half bit with mask or whose kind number
// equals mask's low half; with GC_KIND_FLAG_LEAVE_GAME also leaves the game server.
void GcCancelTransactions(uint32_t mask);
// The waiting (state 3) transaction with that id -> done with error; true when error is 0.
bool GcTransactionComplete(uint32_t transId, uint32_t error);
// The listed transaction with that id, or null.
GcTransaction* GcTransactionFind(uint32_t transId);
// The listed transaction with that id when it is waiting and (kindNumber nonzero) of that kind
// number; else null.
GcTransaction* GcTransactionFindWaiting(uint32_t transId, uint32_t kindNumber);
// Shut-down: destroys every listed transaction without completing it.
void GcTransactionDestroyAll();
uint32_t GcTransactionGetCount();
// Tests: the next id handed out follows lastId (0 is skipped after wrap-around).
void GcTransactionSetLastId(uint32_t lastId);
