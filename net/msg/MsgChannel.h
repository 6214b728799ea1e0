// net/msg/MsgChannel.h: message channels, the per-protocol tables of definitions that a message
// connection speaks. Modules register their tables during start-up; connections then read them
// from any thread without locking. The registry holds one reference per channel, each open
// connection another.
#pragma once
#include <cstdint>

// A complete received record {u32 id, fields}; param is the connection's receive parameter.
// Zero reports a protocol failure and stops the connection's receiving.
using FMsgHandler = int (*)(const void* record, void* param);

struct MsgSendEntry {
    const uint32_t* cmds;   // definition: id, then field commands
    uint32_t count;         // words of the definition, id included
};

struct MsgRecvEntry {
    const uint32_t* cmds;
    uint32_t count;
    FMsgHandler dispatch;
};

struct MsgChannel;

// Finds or creates the channel (protocolId, subId) and files every definition under its id in
// the direction's table. Start-up only: the channel must not be held by a connection. A count
// of 0 skips that table. Every malformed entry or definition is an assertion.
void MsgChannelRegister(uint32_t protocolId, uint32_t subId, const MsgSendEntry* c2s,
                        uint32_t c2sCount, const MsgRecvEntry* s2c, uint32_t s2cCount);

// Unlinks the channel from the registry and drops the registry's reference; connections that
// hold it keep using it.
void MsgChannelRelease(uint32_t protocolId, uint32_t subId);

// One more reference on the channel, or null (and 0 bytes) when none is registered.
// *maxRecvBytes is the largest native record among its receive definitions.
MsgChannel* MsgChannelAcquire(uint32_t protocolId, uint32_t subId, uint32_t* maxRecvBytes);
void MsgChannelDecRef(MsgChannel* channel);

// The definition of an id the program sends; an undefined id is an assertion.
const MsgSendEntry* MsgChannelGetSendMsg(MsgChannel* channel, uint32_t messageId);
// The definition of an id the peer sends (a server reads the client's tables this way), or null
// when the channel defines none.
const MsgSendEntry* MsgChannelFindSendMsg(MsgChannel* channel, uint32_t messageId);
// The definition of a received id, or null when the channel defines none.
const MsgRecvEntry* MsgChannelGetRecvMsg(MsgChannel* channel, uint32_t messageId);

// The definition of id in a table of send entries (test servers read tables both ways), with its
// word count; null and 0 when the table has none.
const uint32_t* MsgDefFind(const MsgSendEntry* table, uint32_t size, uint32_t id, uint32_t* count);
