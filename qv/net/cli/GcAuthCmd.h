// qv/net/cli/GcAuthCmd.h: the authentication server's protocol on the client side: the channel
// tables, the life of each authentication connection (pending from its connect notice until the
// server's hello, current from then until it closes, ready from the first account data after a
// login until logout or loss), the keep-alive and the commands. Client context thread only.
#pragma once
#include <cstdint>

#include "qv/net/cli/GcAuthChannel.h"

struct ExeSocket;
struct MsgQ;

// The definitions of channel 3 (word 0 the id, then the field commands), from GC_AUTH_TABLE. Null
// for an id the table leaves out.
const uint32_t* GcAuthGetCmdDef(uint32_t id, uint32_t* count);
const uint32_t* GcAuthGetMsgDef(uint32_t id, uint32_t* count);

constexpr uint32_t GC_AUTH_KEEP_ALIVE_SECONDS = 120;
constexpr uint32_t GC_AUTH_LANGUAGE_MAX = 10;
constexpr uint32_t GC_SERVER_FILE_ID = 10;      // the server-supplied profile file
constexpr uint32_t GC_MACHINE_ID_FILE_ID = 2;   // stream 1: {id[16], u32 count, u32 name hash}
constexpr uint8_t GC_MACHINE_ID_STREAM = 1;

// Registers channel (3, 0) and opens the stored server file for its CRC.
void GcAuthRegisterChannel();
void GcAuthReleaseChannel();
// The handler the server object calls for protocol 3 (codes GC_SOCKET_*, GcSrv.h).
bool GcAuthOnSocket(uint32_t code, ExeSocket* socket, uint32_t bytes, const void* data,
                    uintptr_t* userSlot);
// 0 (and *id = the current connection's id) when a connection is current; -1 while one is being
// made; else the connection module's error (26 or 58).
int32_t GcAuthGetStatus(uint32_t* id);
// A connection is current and its account is ready.
bool GcAuthIsReady();
// Command 13 {value} on the current connection; the account is no longer ready.
void GcAuthLogout(uint32_t value);
// Sends a command on the current connection from an argument list (MsgPackArgs: the id, then one
// word per field, pointers for byte blocks, arrays and texts). False, sending nothing, without a
// current connection.
bool GcAuthSendArgs(const uintptr_t* args, uint32_t count);
// The machine id (made once per run, kept in archive file 2 stream 1).
void GcGetMachineId(uint8_t out[16]);
// Ignored above 10 or unchanged; else kept and sent as command 22 on the current connection.
void GcSetLanguage(uint32_t language);
uint32_t GcAuthGetLanguage();
// The queue that the authentication and game connections report their sends to.
void GcAuthSetQueue(MsgQ* queue);
// The challenge of the current connection's hello (0 without one).
uint32_t GcAuthGetChallenge();
// The CRC-32 sent in command 35: of the stored server file, or of the last one received.
uint32_t GcAuthGetServerFileCrc();
// Tests: forgets the machine id of this run.
void GcAuthTestResetMachineId();
