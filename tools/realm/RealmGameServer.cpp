// The realm's game server: the game channel's own messages and the connections' entry.
#include "tools/realm/RealmGameServer.h"

#include <cstring>

#include "base/rtl/Log.h"
#include "qv/net/cli/GcConn.h"
#include "qv/net/cli/GcGame.h"

bool RealmGameReadHello(const std::vector<uint8_t>& prologue, RealmGameHello* out) {
    // The prologue is copied over the struct byte for byte: six words, two ids of 16 bytes and two
    // words make 24 + 32 + 8 = 64. A changed field has to keep that layout.
    static_assert(sizeof(RealmGameHello) == GC_GAME_FIRST_BYTES);
    if (prologue.size() != GC_GAME_FIRST_BYTES)
        return false;
    RealmGameHello hello;
    // Read into a local first, so a refusal leaves *out as it was.
    memcpy(&hello, prologue.data(), sizeof hello);
    if (hello.hello != GC_GAME_HELLO)
        return false;
    *out = hello;
    return true;
}

CRealmGameServer::CRealmGameServer() : CGcChannelServer(GC_PROTOCOL_GAME) {
    SetPrologueBytes(GC_GAME_FIRST_BYTES);
}

CRealmGameServer::~CRealmGameServer() {
    // The connections' threads call the entry's hooks: they end while the hooks still exist.
    Stop();
}

void CRealmGameServer::SetEntry(FEnter enter, FGone gone) {
    m_enter = std::move(enter);
    m_gone = std::move(gone);
}

void CRealmGameServer::OnEncrypted(CGcChannelConn& conn) {
    // Without an entry the prologue is not checked and the connection is not recorded, so OnClosed
    // stays silent about it too.
    if (!m_enter)
        return;
    RealmGameHello hello;
    if (!RealmGameReadHello(conn.Prologue(), &hello)) {
        LogMsg(2, "RealmGameServer: connection %u refused: no game prologue", conn.Index());
        conn.Drop();
        return;
    }
    {
        // Recorded before the hook runs, so a connection that closes early still finds its record.
        // The lock ends with this block and is not held during the hook.
        std::lock_guard<std::mutex> hold(m_enteredLock);
        m_entered.insert(&conn);
    }
    m_enter(conn, hello);
}

void CRealmGameServer::OnClosed(CGcChannelConn& conn) {
    {
        std::lock_guard<std::mutex> hold(m_enteredLock);
        // Nothing erased means the connection did not enter or was already reported, which keeps
        // gone to one call.
        if (!m_entered.erase(&conn))
            return;
    }
    if (m_gone)
        m_gone(conn);
}

void CRealmGameServer::SendPing(CGcChannelConn& conn, uint32_t ms) {
    CGcRecord(GC_GAME_MSG_PING).U32(ms).SendOn(conn);
}

void CRealmGameServer::SendError(CGcChannelConn& conn, uint32_t error) {
    CGcRecord(GC_GAME_MSG_ERROR).U32(error).SendOn(conn);
}

void CRealmGameServer::SendComplete(CGcChannelConn& conn, uint32_t transId, uint32_t error) {
    CGcRecord(GC_GAME_MSG_COMPLETE).U32(transId).U32(error).SendOn(conn);
}

void CRealmGameServer::SendFrameTimeRequest(CGcChannelConn& conn) {
    CGcRecord(GC_GAME_MSG_FRAME_TIME).SendOn(conn);
}
