// net/msg/MsgConn.h: the encrypted message connection. Turns a connected socket into a stream of
// defined messages: a key agreement in the clear, then RC4 both ways. Sends are packed into one
// 1460-byte buffer per connection; received bytes are unpacked incrementally and each complete
// message goes to its channel's handler. No locks: one thread (the owner's) calls a connection.
#pragma once
#include <cstdint>

struct BigNum;
struct ExeSocket;
struct MsgConn;
struct MsgQ;

enum : uint32_t {
    MSGCONN_MODE_KEY_AGREEMENT = 1,
    MSGCONN_MODE_ENCRYPTED = 2,
};

// Clear handshake records {u8 type, u8 total length (the two header bytes included), body}.
enum : uint8_t {
    MSGCONN_HS_CLIENT_PUBLIC = 0,   // client to server: its public value, at most 64 bytes
    MSGCONN_HS_SERVER_KEY = 1,      // server to client: 20 bytes; total length exactly 22
    MSGCONN_HS_REFUSE = 2,          // server to client: u32 code; total length at least 6
};

inline constexpr uint32_t MSGCONN_KEY_BYTES = 20;
inline constexpr uint32_t MSGCONN_SEND_BUFFER_BYTES = 1460;
inline constexpr uint32_t MSGCONN_PUBLIC_MAX_BYTES = 64;
inline constexpr uint32_t MSGCONN_SERVER_KEY_MSG_BYTES = 2 + MSGCONN_KEY_BYTES;
inline constexpr uint32_t MSGCONN_REFUSE_MSG_MIN_BYTES = 2 + 4;

// Key-exchange record as the program stores it: u32 version (1), u32 generator, 64-byte prime,
// 64-byte server public value; every number little-endian.
inline constexpr uint32_t MSG_KEY_EXCHANGE_VERSION = 1;
inline constexpr uint32_t MSG_KEY_EXCHANGE_NUMBER_BYTES = 64;
inline constexpr uint32_t MSG_KEY_EXCHANGE_BYTES = 4 + 4 + 2 * MSG_KEY_EXCHANGE_NUMBER_BYTES;
static_assert(MSG_KEY_EXCHANGE_BYTES == 136);

// Code 0: the key agreement completed (a zero result fails the receive). Any other code: the
// server refused with it; the receive fails whatever the result.
using MsgConnStatusProc = int (*)(void* param, uint32_t code);

// Null when no channel is registered for protocolId (sub id 0). seed: the first
// min(seedBytes, 20) bytes seed the key agreement (random bytes when seedBytes is 0). params of
// another size or version agree no key. With a socket the client's public value is written at once.
MsgConn* MsgConnOpen(ExeSocket* socket, uint32_t protocolId, MsgConnStatusProc proc,
                     uint32_t paramBytes, const void* params, uint32_t seedBytes, const void* seed);

// The program's key-exchange record; *bytes = MSG_KEY_EXCHANGE_BYTES.
const void* MsgGetKeyExchangeParams(uint32_t* bytes);
// The client's half of the key agreement over a key-exchange record (Diffie-Hellman), as
// MsgConnOpen does it: the seed in key gives the exponent, then the secret's low bytes replace it;
// the client's public value goes to *publicValue (initialised by the caller). Another record
// agrees nothing and leaves both empty.
void MsgConnAgreeKey(uint8_t key[MSGCONN_KEY_BYTES], uint32_t paramBytes, const void* params,
                     BigNum* publicValue);

// 1 when every byte was taken (complete messages dispatched, a partial one kept), 0 on failure:
// the owner closes the connection. param goes to the status procedure and to every handler.
[[nodiscard]] int MsgConnReceive(MsgConn* conn, const void* data, uint32_t bytes, void* param);

// Packs a native record {u32 id, fields} of `bytes` (>= 4) by the channel's send definition.
// Dropped without notice until the key agreement completed.
void MsgConnSend(MsgConn* conn, uint32_t bytes, const void* record);
// Same from an argument list (see MsgPackArgs): id, then one word per field.
void MsgConnSendArgs(MsgConn* conn, const uintptr_t* args, uint32_t count);
// Writes the buffered bytes now, if any.
void MsgConnFlush(MsgConn* conn);
// enable 0 switches the socket's coalescing delay off.
void MsgConnSetNagle(MsgConn* conn, uint32_t enable);
// The queue that later sends report to; null for none.
void MsgConnSetQueue(MsgConn* conn, MsgQ* queue);
// Releases the channel, deletes the socket when closeSocket is nonzero and frees the connection.
// Buffered bytes are not written. playerId is 0 in the client.
void MsgConnClose(MsgConn* conn, uint32_t closeSocket, uint32_t playerId);

uint32_t MsgConnGetMode(const MsgConn* conn);
// Bytes waiting in the send buffer.
uint32_t MsgConnGetBufferedBytes(const MsgConn* conn);

// RC4 state; the same operation encrypts and decrypts. Both ends of a connection start both
// directions from the state that MsgCipherInit makes of the 20-byte connection key.
struct MsgCipher {
    uint32_t i;
    uint32_t j;
    uint8_t S[256];
};
// key of at most MSGCONN_KEY_BYTES bytes, mixed with the project's constants before the schedule.
void MsgCipherInit(MsgCipher* cipher, const void* key, uint32_t bytes);
void MsgCipherProcess(MsgCipher* cipher, void* dst, const void* src, uint32_t bytes);
