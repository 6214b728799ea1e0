// qv/net/cli/tests/support/GcTestGameServer.cpp: the loopback game server's messages.
#include "qv/net/cli/tests/support/GcTestGameServer.h"

#include "qv/net/cli/GcConn.h"
#include "qv/net/cli/GcGame.h"

CGcTestGameServer::CGcTestGameServer() : CGcTestServer(GC_PROTOCOL_GAME) {
    SetPrologueBytes(GC_GAME_FIRST_BYTES);
}

void CGcTestGameServer::SendPing(CGcTestConn& conn, uint32_t ms) {
    // The record is a temporary, built and sent within one statement, so calls share no state.
    CGcTestRecord(GC_GAME_MSG_PING).U32(ms).SendOn(conn);
}

void CGcTestGameServer::SendError(CGcTestConn& conn, uint32_t error) {
    CGcTestRecord(GC_GAME_MSG_ERROR).U32(error).SendOn(conn);
}

void CGcTestGameServer::SendComplete(CGcTestConn& conn, uint32_t transId, uint32_t error) {
    // The word order is the message's layout: swapped, the client would read the error as the
    // transaction number.
    CGcTestRecord(GC_GAME_MSG_COMPLETE).U32(transId).U32(error).SendOn(conn);
}

void CGcTestGameServer::SendFrameTimeRequest(CGcTestConn& conn) {
    // This message has no fields, so the id goes out alone.
    CGcTestRecord(GC_GAME_MSG_FRAME_TIME).SendOn(conn);
}
