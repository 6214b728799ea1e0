// qv/net/cli/tests/support/GcTestGameServer.h: a loopback game server. The client's 64 first
// bytes are each connection's prologue; nothing is sent unprompted: the test sends pings, errors,
// completions and frame-time requests itself, from any thread.
#pragma once
#include <cstdint>

#include "qv/net/cli/tests/support/GcTestAuthServer.h"

class CGcTestGameServer : public CGcTestServer {
public:
    CGcTestGameServer();
    static void SendPing(CGcTestConn& conn, uint32_t ms);
    static void SendError(CGcTestConn& conn, uint32_t error);
    static void SendComplete(CGcTestConn& conn, uint32_t transId, uint32_t error);
    static void SendFrameTimeRequest(CGcTestConn& conn);
};
