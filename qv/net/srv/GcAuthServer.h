// qv/net/srv/GcAuthServer.h: a loopback authentication server and game server
// with scripted replies, on the transport of GcChannelServer.h. Scripts are set on the test thread
// before the client sends the command they answer; replies are written from the connection's
// thread. Reusable by any test of the client's network layer and by the development realm.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/os/win32/exe/ExeAddr.h"
#include "qv/net/srv/GcChannelServer.h"
#include "qv/net/srv/GcRecord.h"

// Fields of a received client record.
uint32_t GcRecordWord(const GcClientMessage& msg, uint32_t offset);
std::u16string GcRecordText(const GcClientMessage& msg, uint32_t offset, uint32_t slotChars);
std::vector<uint8_t> GcRecordBytes(const GcClientMessage& msg, uint32_t offset, uint32_t bytes);

// 127.0.0.1 at port.
ExeAddr GcLoopback(uint16_t port);

struct GcServerCharacter {
    std::u16string name;
    uint8_t id[16] = {};
    uint32_t value = 0;
    std::vector<uint8_t> summary;
};

// What the server sends in answer to the login command (56), in this order: 22, 7 per
// character, 20, 17, optionally 34, then 27 {a, b, error}.
struct GcLoginScript {
    uint32_t error = 0;
    uint32_t a = 0, b = 0;
    uint32_t territory = 1;
    uint32_t word = 0;
    uint64_t maskA = 0, maskB = 0;
    uint8_t accountId[16] = {};
    uint8_t characterId[16] = {};
    uint32_t accountType = 0;
    std::vector<uint32_t> products;
    uint8_t value = 0;
    uint32_t renameCount = 0;
    uint32_t emailStatus = 1;
    std::vector<uint8_t> authData;
    std::vector<GcServerCharacter> characters;
    bool extra = false;
    uint8_t extraBytes[12] = {};
    // Completes with reply 8 {address, value, error} instead of reply 27.
    bool completeWithAddress = false;
    ExeAddr address = {};
};

class CGcAuthServer : public CGcChannelServer {
public:
    // The client's first 16 bytes are kept as each connection's prologue.
    CGcAuthServer();

    // Reply 1 {challenge, territory, 0, 0} goes out once a connection is encrypted (on by
    // default, challenge 0x5eed, territory 1).
    void SetHello(uint32_t challenge, uint32_t territory);
    void SetNoHello();
    static void SendHello(CGcChannelConn& conn, uint32_t challenge, uint32_t territory);
    void SetLogin(const GcLoginScript& script);
    // Reply 9 {id, a, b, address, c} answers commands 37 and 41.
    void SetMapServer(const ExeAddr& address, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0);
    // Answer a command carrying a transaction id with reply 3 {id, error} (the default answer of
    // every such command, with error 0).
    void SetRefuse(uint32_t commandId, uint32_t error);
    // Close the connection when the command arrives, or say nothing at all.
    void SetDrop(uint32_t commandId);
    void SetSilent(uint32_t commandId);
    // Reply 26 {transaction, count, {language, districts} x count} answers the district-count
    // command 11 of any map; without it the command completes with no districts.
    void SetDistrictCounts(const std::vector<std::pair<uint32_t, uint32_t>>& counts);
    // Catalogue entries answered to commands 39 and 48 before reply 29.
    void SetCatalog(uint32_t entries, uint32_t currency, uint32_t discount);

    // The transaction id a client command carries (its first field).
    static uint32_t TransId(const GcClientMessage& msg) { return GcRecordWord(msg, 4); }
    // Answers a login command (56) with this script; for a server that judges logins itself
    // (SetSilent on the command, its own handler).
    static void AnswerLogin(CGcChannelConn& conn, uint32_t transId, const GcLoginScript& login);
    // Reply 17, the account record of the login script, naming this character.
    static void SendAccount(CGcChannelConn& conn, uint32_t transId, const GcLoginScript& login,
                            const uint8_t characterId[16]);
    // Reply 3 {transaction, error}.
    static void Complete(CGcChannelConn& conn, uint32_t transId, uint32_t error);

protected:
    void OnClientMessage(CGcChannelConn& conn, const GcClientMessage& msg) override;
    void OnEncrypted(CGcChannelConn& conn) override;

private:
    void Answer(CGcChannelConn& conn, const GcClientMessage& msg);

    // Guarded by m_scriptLock: set from the test thread, read by connection threads.
    mutable std::mutex m_scriptLock;
    bool m_hello = true;
    uint32_t m_challenge = 0x5eed, m_territory = 1;
    GcLoginScript m_login;
    ExeAddr m_mapAddress{};
    uint32_t m_mapWords[3] = {};
    std::map<uint32_t, uint32_t> m_refuse;
    std::vector<std::pair<uint32_t, uint32_t>> m_districtCounts;
    std::set<uint32_t> m_drop;
    std::set<uint32_t> m_silent;
    uint32_t m_catalogEntries = 0, m_currency = 0, m_discount = 0;
    uint32_t m_authDataTotal = 0, m_authDataGot = 0;
};
