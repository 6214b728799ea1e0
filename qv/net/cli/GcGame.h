// qv/net/cli/GcGame.h: the connection to the game server that the authentication server named:
// the game-connect transaction, the connection the client modules send their game messages on,
// the game server's own messages (completion, errors, ping, frame time) and leaving the server.
// Client context thread only.
//
// Game connection: none -> connecting (GcGameConnect) -> entered (established) -> leaving
// (GcGameLeave: leave notice, close timer) -> closed (GC_SOCKET_CLOSED clears it all). A new
// connect waits until the previous connection is closed.
#pragma once
#include "net/game/GcGameChannel.h"
#include <cstdint>

#include "base/os/win32/exe/ExeAddr.h"

struct ExeSocket;
struct MsgConn;

constexpr uint32_t GC_GAME_FIRST_BYTES = 64;
constexpr uint32_t GC_GAME_HELLO = 0x000C0500;
constexpr uint32_t GC_PING_HISTORY = 10;
constexpr uint32_t GC_PING_MAX_MS = 5000;   // reports above this leave the history alone
constexpr float GC_GAME_CLOSE_SECONDS = 4.0f;

// The definitions of the game channel's ids above (the test server mirrors them).
const uint32_t* GcGameGetCmdDef(uint32_t id, uint32_t* count);
const uint32_t* GcGameGetMsgDef(uint32_t id, uint32_t* count);

void GcGameRegisterChannel();
void GcGameReleaseChannel();
// The handler the server object calls for protocol 0.
bool GcGameOnSocket(uint32_t code, ExeSocket* socket, uint32_t bytes, const void* data,
                    uintptr_t* userSlot);

// The game connection from its socket's connect until it closes, else null.
MsgConn* GcGameGetConnection();
// Connects for the game-connect transaction transId (none may own the connection yet).
void GcGameConnect(uint32_t transId, const ExeAddr* address, const void* firstBytes,
                   uint32_t byteCount);
// Leaves the game server: leave notice once, connection closed after 4 s (at once without one).
void GcGameLeave();
// 0 none; 5 connect failed, 7 disconnected, 1 left, or the server's code.
uint32_t GcGameGetError();
// The game-connect transaction that owns the connection, 0 for none.
uint32_t GcGameGetTransId();

// Enters a game server: cancels the map group and leaves the current server, then connects to
// address with the request {a, b, c, d, e}; posts GC_CODE_CONNECT_GAME (GcConnectGameResult).
void GcConnectGame(uint32_t a, uint32_t b, const ExeAddr* address, uint32_t c, uint32_t d,
                   uint32_t e);

// latest = the newest report; average = the mean of the leading nonzero entries (0 for none).
void GcGetPing(uint32_t* latest, uint32_t* average);
void GcGetServerCpu(float* out);
void GcSetServerCpu(float value);

// Called by GcShutdown and the tests.
void GcGameInitialize();
void GcGameShutdown();
