// The game connection that the agent module sends on. Set and cleared by the network layer on
// the client context's thread.
#include "engine/agent/Agent.h"

static MsgConn* s_connection;

void AgSetConnection(MsgConn* connection) {
    s_connection = connection;
}

MsgConn* AgGetConnection() {
    return s_connection;
}
