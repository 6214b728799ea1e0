// qv/net/cli/GcAuthCmdInt.h: the authentication connection object, shared by the command and
// server-message units only. Client context thread.
#pragma once
#include <cstdint>
#include <vector>

struct ExeSocket;
struct MsgConn;

enum : uint32_t {
    GC_AUTH_CONN_PENDING = 1,   // counted in the pending count until the hello
    GC_AUTH_CONN_SYSINFO_SENT = 2,
    GC_AUTH_CONN_READY = 4,   // account data arrived after a login
};

struct CGcAuthConn {
    uint32_t id = 0;   // connection record id
    ExeSocket* socket = nullptr;
    MsgConn* conn = nullptr;
    uint32_t challenge = 0;
    uint32_t flags = 0;
    std::vector<uint8_t> fileBuffer;   // pieces of the server file being received
};

CGcAuthConn* GcAuthGetCurrent();
// Reply 1 on any connection.
int GcAuthOnHello(const void* record, void* param);
// Command 15 once per connection (reply 17).
void GcAuthSendSystemInfo(CGcAuthConn* conn);
void GcAuthSetServerFileCrc(uint32_t crc);
void GcAuthSendArgsOn(CGcAuthConn* conn, const uintptr_t* args, uint32_t count);
