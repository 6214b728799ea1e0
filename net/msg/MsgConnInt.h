// net/msg/MsgConnInt.h: what the connection, its cipher and the send queue share inside
// net/msg. No other module includes it.
#pragma once
#include <cstdint>

#include "net/msg/MsgConn.h"
#include "net/msg/MsgQueue.h"

inline constexpr uint32_t MSG_CIPHER_MIX_WORDS = 5;
// The constants of the key-mixing step that the servers apply as well.
const uint32_t* MsgCipherMixWords();

// A connection's place in its queue's list of connections with unsent bytes.
struct MsgQLink {
    MsgConn* prev = nullptr;
    MsgConn* next = nullptr;
    bool linked = false;
};
MsgQLink* MsgConnGetQueueLink(MsgConn* conn);
// The queue forgets the connection (queue destroyed).
void MsgConnDetachQueue(MsgConn* conn);

// Moves conn to the tail of the list (links it when absent).
void MsgQMoveToTail(MsgQ* queue, MsgConn* conn);
void MsgQUnlink(MsgQ* queue, MsgConn* conn);
// The list in flush order (for the module's tests).
MsgConn* MsgQFirst(const MsgQ* queue);
MsgConn* MsgQNext(MsgConn* conn);
