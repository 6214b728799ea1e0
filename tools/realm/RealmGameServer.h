// tools/realm/RealmGameServer.h: the realm's game server on loopback, speaking the game channel as
// the client's tables define it (the client's tests use it too). Each connection begins with the
// client's 64 first bytes, its prologue: the hello word, the build, the program, the game type,
// the map id and the value of its enter request, then the account's and the character's ids and
// two more words. Nothing goes out unprompted unless an entry is set: a test sends pings,
// errors, completions and frame-time requests itself, from any thread.
//
// Where the protocol leaves the server's side open, this server does the least a real one would:
// it checks the prologue's hello word and nothing else of it (no build is refused; its entry
// judges the account and character ids), hands every encrypted connection to its entry,
// tells the entry once when a connection is gone, never pings on its own and never measures the
// client's frame time.
#pragma once
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <vector>

#include "qv/net/srv/GcAuthServer.h"

// The prologue's words, as the client's game-connect transaction writes them.
struct RealmGameHello {
    uint32_t hello = 0;
    uint32_t build = 0;
    uint32_t program = 0;
    uint32_t gameType = 0;
    uint32_t mapId = 0;
    uint32_t value = 0;
    uint8_t accountId[16] = {};
    uint8_t characterId[16] = {};
    uint32_t guildValue = 0;
    uint32_t extra = 0;
};
// False when the bytes are no prologue of this protocol (too short, or another hello word).
bool RealmGameReadHello(const std::vector<uint8_t>& prologue, RealmGameHello* out);

class CRealmGameServer : public CGcChannelServer {
public:
    CRealmGameServer();
    ~CRealmGameServer() override;
    // Ends every connection and the listening: for owners whose hooks go before the server.
    using CGcChannelServer::Stop;
    static void SendPing(CGcChannelConn& conn, uint32_t ms);
    static void SendError(CGcChannelConn& conn, uint32_t error);
    static void SendComplete(CGcChannelConn& conn, uint32_t transId, uint32_t error);
    static void SendFrameTimeRequest(CGcChannelConn& conn);

    // Before the first client connects. enter runs on the connection's thread once it is
    // encrypted and its prologue was read; a connection whose prologue is refused is dropped
    // without it. gone runs on the connection's thread once for every connection that entered,
    // when it closed, whichever end closed it.
    using FEnter = std::function<void(CGcChannelConn& conn, const RealmGameHello& hello)>;
    using FGone = std::function<void(CGcChannelConn& conn)>;
    void SetEntry(FEnter enter, FGone gone);

protected:
    void OnEncrypted(CGcChannelConn& conn) override;
    void OnClosed(CGcChannelConn& conn) override;

private:
    FEnter m_enter;
    FGone m_gone;
    std::mutex m_enteredLock;
    std::set<CGcChannelConn*> m_entered;   // handed to the entry and not gone yet
};
