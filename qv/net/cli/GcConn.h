// qv/net/cli/GcConn.h: TCP connections to the authentication server and to game servers. The
// client event context asks for connections; the socket and lookup threads report what happened
// as application events to that context (codes GC_NOTICE_*), so all protocol work stays on its
// thread. The module's state is guarded by one lock shared with those two threads.
#pragma once
#include <cstdint>

#include "base/os/win32/exe/ExeAddr.h"

struct ExeSocket;
struct GcConnRecord;

// Connection kinds ("protocol" throughout the client's network layer).
enum : uint32_t {
    GC_PROTOCOL_GAME = 0,
    GC_PROTOCOL_AUTH = 3,
};

// Application event codes posted to the client context (source 0 unless stated).
enum : uint32_t {
    GC_NOTICE_CONNECT_FAILED = 4,   // {protocol}
    GC_NOTICE_CONNECTED = 5,        // GcConnNotice
    GC_NOTICE_DISCONNECTED = 6,     // source = record id, no payload
    GC_NOTICE_CLOSE = 7,            // source = record id: posted by the server object to itself
    GC_NOTICE_DATA = 8,             // source = record id, the bytes as received
    GC_NOTICE_LOOKUP_DONE = 9,      // no payload
};

constexpr uint32_t GC_AUTH_DEFAULT_PORT = 6112;
constexpr uint32_t GC_NOTICE_RANDOM_BYTES = 20;
// A preferred authentication server is forgotten after this many seconds.
constexpr uint32_t GC_PREFERRED_AUTH_MAX_AGE = 43200;
// Archive file id 2 stream 2: {ExeAddr, u32 TimeGetSeconds} of the preferred server.
constexpr uint32_t GC_PREFERRED_AUTH_FILE_ID = 2;
constexpr uint8_t GC_PREFERRED_AUTH_STREAM = 2;
constexpr uint32_t GC_PREFERRED_AUTH_FILE_BYTES = 28;

// Payload of GC_NOTICE_CONNECTED. The record reference travels with it: the client context owns
// one reference from this notice until its close step calls GcConnRelease.
struct GcConnNotice {
    ExeSocket* socket;
    GcConnRecord* record;
    ExeAddr address;
    uint32_t protocol;
    uint32_t recordId;
    uint8_t random[GC_NOTICE_RANDOM_BYTES];   // seeds the connection's key agreement
};
static_assert(sizeof(GcConnNotice) == 72, "pointers widened from the 60-byte notice");

// Client context thread. Remembers the active context and the port of every lookup and game
// connect; seeds the server choice.
void GcConnInitialize(uint32_t port);
// "a.b.c.d[:port]" (default port 6112): on success the authentication server is that address and
// no lookup ever replaces it; otherwise the lookup stays in charge. Any thread, before the first
// connect.
void GcSetAuthServer(const char16_t* text);
// Makes sure an authentication connection is being made; preferred (null or all zero: none) is
// preferred when a lookup returned it. True only when the call reset the server choice (index 0
// on the first call).
bool GcConnConnectAuth(uint32_t index, const ExeAddr* preferred);
// A game server asked for the authentication connection: one is made unless one is up or being
// made. Nothing before GcConnInitialize. Any thread.
void GcAuthEnsureConnected();
// -1 while a lookup or an authentication connect runs; else 58 (addresses known, all connects
// failed) or 26 (no address known).
int32_t GcConnGetAuthError();
// Connects to a game server at address (its port replaced by the module's) with the given first
// bytes. Does nothing while the client context replays a record.
void GcConnConnectGame(uint32_t protocol, const ExeAddr* address, const void* firstBytes,
                       uint32_t byteCount);
// Shuts down (or cancels the connect of) every record of that protocol.
void GcConnCloseKind(uint32_t protocol);
// Drops one reference; the last one deletes the record and its socket.
void GcConnRelease(GcConnRecord* record);
// The stored preferred authentication server when saved less than 12 hours ago, else all zero.
const ExeAddr* GcLoadPreferredAuthServer();
// Stores {address, now} when the address differs from the stored one (or on the first save).
void GcSavePreferredAuthServer(const ExeAddr* address);
// Cancels every connect and lookup of the module and stops its notices.
void GcConnShutdown();
// After GcConnShutdown: waits until every record and lookup is gone. A connection whose notice
// the client context never read is released here.
void GcConnWaitIdle();
// Test control: connections whose connected notice was posted and not yet released.
uint32_t GcConnTestCountPosted();

// Error codes of the authentication connection.
enum : int32_t {
    GC_ERROR_NO_AUTH_ADDRESS = 26,
    GC_ERROR_NO_AUTH_SERVER = 58,
};
