// net/msg/MsgChannel.cpp: the channel registry.
//
// 1. The registry (list and lock) is built on first use, so initialisers of any unit may
//    register before main; every registry change happens under its lock.
// 2. Tables only grow and only during registration, which requires the registry's reference to
//    be the only one; afterwards connections read them unlocked.
// 3. A channel is destroyed when its last reference goes: the registry's (release or exit) or
//    the last connection's.
#include "net/msg/MsgChannel.h"

#include <cstring>
#include <mutex>

#include "base/rtl/Array.h"
#include "base/rtl/Assert.h"
#include "base/rtl/Handle.h"
#include "net/msg/Msg.h"

// Maps a (protocolId, subId) pair to a channel whose two tables are indexed directly by message
// id, so finding a definition costs one bounds check and one test for an empty slot. Registration
// finds or creates the channel, grows each table to its highest id, copies the entries in and
// measures every definition. The largest receive size found this way is handed out on acquire,
// where a connection uses it to size its record. A slot whose count is 0 means the id is
// undefined, and the lookups at the end rely on that.
struct MsgChannel : public CRefObject {
    uint32_t protocolId = 0;
    uint32_t subId = 0;
    uint32_t maxRecvBytes = 0;
    TArray<MsgSendEntry> m_sendMsgs;
    TArray<MsgRecvEntry> m_recvMsgs;
};

namespace {

struct CMsgRegistry {
    std::recursive_mutex lock;
    // Raw pointers, each standing for one reference that must be dropped by hand when the entry
    // goes.
    TArray<MsgChannel*> channels;   // in creation order

    ~CMsgRegistry() {
        std::lock_guard<std::recursive_mutex> guard(lock);
        for (MsgChannel* channel : channels)
            channel->DecRef();
        channels.SetCount(0);
    }
};

CMsgRegistry& MsgRegistry() {
    static CMsgRegistry s_registry;
    return s_registry;
}

// The largest native slot of one field: client-bound fields of the client's own channels are
// larger than the ones it sends.
uint32_t MsgChannelMaxFieldBytes(const MsgChannel* channel, bool send) {
    // With subId 0, sends are limited to 512 and receives to 4096; a nonzero subId swaps the two.
    // Bit 0x80 in protocolId gives 4096 both ways, whatever the subId.
    if (channel->protocolId & 0x80)
        return 4096;
    if (send)
        return channel->subId ? 4096 : 512;
    return channel->subId ? 512 : 4096;
}

// Takes no lock itself: the caller must hold the registry's, as the index is stale once a release
// shifts the list.
uint32_t MsgChannelFindIndex(uint32_t protocolId, uint32_t subId) {
    TArray<MsgChannel*>& channels = MsgRegistry().channels;
    for (uint32_t i = 0; i < channels.Count(); ++i)
        if (channels[i]->protocolId == protocolId && channels[i]->subId == subId)
            return i;
    return UINT32_MAX;
}

MsgChannel* MsgChannelFind(uint32_t protocolId, uint32_t subId) {
    uint32_t index = MsgChannelFindIndex(protocolId, subId);
    return index == UINT32_MAX ? nullptr : MsgRegistry().channels[index];
}

MsgChannel* MsgChannelCreate(uint32_t protocolId, uint32_t subId) {
    if (MsgChannel* channel = MsgChannelFind(protocolId, subId))
        return channel;
    auto* channel = new MsgChannel;
    channel->protocolId = protocolId;
    channel->subId = subId;
    // This is the registry's own reference; the count of 1 that MsgChannelRegister asserts is this
    // one.
    channel->AddRef();
    MsgRegistry().channels.Add(channel);
    return channel;
}

template <typename Entry>
uint32_t MsgTableLength(const Entry* msgs, uint32_t count) {
    uint32_t highest = 0;
    for (uint32_t i = 0; i < count; ++i) {
        ASSERT(msgs[i].count);
        ASSERT(msgs[i].cmds);
        // Ids travel in 15 bits; a larger word would also grow the table without bound.
        ASSERT(msgs[i].cmds[0] <= MSG_ID_MAX);
        if (msgs[i].cmds[0] > highest)
            highest = msgs[i].cmds[0];
    }
    // Ids index the table, so ids 5 and 9 need length 10, leaving the unused slots between them
    // empty.
    return highest + 1;
}

template <typename Entry>
void MsgTableGrow(TArray<Entry>& table, uint32_t length) {
    uint32_t old = table.Count();
    if (old >= length)
        return;
    table.SetCount(length);
    // Zeroed slots have count 0, which marks them as undefined and lets the duplicate check pass
    // on first use.
    std::memset(static_cast<void*>(table.Ptr() + old), 0, (length - old) * sizeof(Entry));
}

void MsgChannelAddSendMsgs(MsgChannel* channel, const MsgSendEntry* msgs, uint32_t count) {
    MsgTableGrow(channel->m_sendMsgs, MsgTableLength(msgs, count));
    uint32_t maxFieldBytes = MsgChannelMaxFieldBytes(channel, true);
    for (uint32_t i = 0; i < count; ++i) {
        const MsgSendEntry* src = &msgs[i];
        MsgSendEntry* dst = &channel->m_sendMsgs[src->cmds[0]];
        // An id may be defined once per direction, whether the repeat comes in the same call or a
        // later one for this channel.
        ASSERT(!dst->count);
        *dst = *src;
        // Only the pointer to the words was copied, so the definition arrays must outlive the
        // channel.
        uint32_t bytes = MsgDefGetMaxBytes(src->cmds, src->count, maxFieldBytes);
        ASSERT(bytes <= MSG_MAX_BUFFER_SIZE);
    }
}

void MsgChannelAddRecvMsgs(MsgChannel* channel, const MsgRecvEntry* msgs, uint32_t count) {
    MsgTableGrow(channel->m_recvMsgs, MsgTableLength(msgs, count));
    uint32_t maxFieldBytes = MsgChannelMaxFieldBytes(channel, false);
    for (uint32_t i = 0; i < count; ++i) {
        const MsgRecvEntry* src = &msgs[i];
        ASSERT(src->dispatch);
        MsgRecvEntry* dst = &channel->m_recvMsgs[src->cmds[0]];
        ASSERT(!dst->count);
        *dst = *src;
        uint32_t bytes = MsgDefGetMaxBytes(src->cmds, src->count, maxFieldBytes);
        // Keeps the maximum over all registrations; MsgConnOpen allocates its receive record from
        // it.
        if (bytes > channel->maxRecvBytes)
            channel->maxRecvBytes = bytes;
        ASSERT(bytes <= MSG_MAX_BUFFER_SIZE);
    }
}

}   // namespace

void MsgChannelRegister(uint32_t protocolId, uint32_t subId, const MsgSendEntry* c2s,
                        uint32_t c2sCount, const MsgRecvEntry* s2c, uint32_t s2cCount) {
    std::lock_guard<std::recursive_mutex> guard(MsgRegistry().lock);
    MsgChannel* channel = MsgChannelCreate(protocolId, subId);
    // Growing a table may move its entries, and an open connection may hold pointers into it and a
    // record sized by the old maximum.
    ASSERT(channel->GetRefCount() == 1);
    if (c2sCount)
        MsgChannelAddSendMsgs(channel, c2s, c2sCount);
    if (s2cCount)
        MsgChannelAddRecvMsgs(channel, s2c, s2cCount);
}

void MsgChannelRelease(uint32_t protocolId, uint32_t subId) {
    std::lock_guard<std::recursive_mutex> guard(MsgRegistry().lock);
    uint32_t index = MsgChannelFindIndex(protocolId, subId);
    if (index == UINT32_MAX)
        return;
    TArray<MsgChannel*>& channels = MsgRegistry().channels;
    MsgChannel* channel = channels[index];
    // Closing the gap by shifting keeps the list in creation order.
    for (uint32_t i = index; i + 1 < channels.Count(); ++i)
        channels[i] = channels[i + 1];
    channels.SetCount(channels.Count() - 1);
    // Dropped last, after the list no longer refers to the channel, since this may destroy it.
    channel->DecRef();
}

MsgChannel* MsgChannelAcquire(uint32_t protocolId, uint32_t subId, uint32_t* maxRecvBytes) {
    std::lock_guard<std::recursive_mutex> guard(MsgRegistry().lock);
    MsgChannel* channel = MsgChannelFind(protocolId, subId);
    // Find and AddRef share one lock hold, so a concurrent release cannot destroy the channel
    // between them.
    if (channel)
        channel->AddRef();
    if (maxRecvBytes)
        *maxRecvBytes = channel ? channel->maxRecvBytes : 0;
    return channel;
}

void MsgChannelDecRef(MsgChannel* channel) {
    ASSERT(channel);
    // The lock orders this drop against the reference check in MsgChannelRegister and against
    // other acquires and releases.
    std::lock_guard<std::recursive_mutex> guard(MsgRegistry().lock);
    channel->DecRef();
}

// The returned pointer leads into the channel's table, so it is good only while the caller keeps
// its reference.
const MsgSendEntry* MsgChannelGetSendMsg(MsgChannel* channel, uint32_t messageId) {
    ASSERT(channel);
    ASSERT(messageId < channel->m_sendMsgs.Count());
    const MsgSendEntry* sendMsg = &channel->m_sendMsgs[messageId];
    ASSERT(sendMsg->count);
    return sendMsg;
}

const MsgSendEntry* MsgChannelFindSendMsg(MsgChannel* channel, uint32_t messageId) {
    ASSERT(channel);
    if (messageId >= channel->m_sendMsgs.Count() || !channel->m_sendMsgs[messageId].count)
        return nullptr;
    return &channel->m_sendMsgs[messageId];
}

const MsgRecvEntry* MsgChannelGetRecvMsg(MsgChannel* channel, uint32_t messageId) {
    ASSERT(channel);
    // The id comes from the peer, so a bad one yields null, which the unpacker's lookup hook turns
    // into a receive failure. Tables have at most 0x8000 slots, so an id with the client flag set
    // always ends here.
    if (messageId >= channel->m_recvMsgs.Count())
        return nullptr;
    const MsgRecvEntry* recvMsg = &channel->m_recvMsgs[messageId];
    return recvMsg->count ? recvMsg : nullptr;
}

// Scans a plain array in order without the registry or its lock; the first entry with the id wins.
const uint32_t* MsgDefFind(const MsgSendEntry* table, uint32_t size, uint32_t id, uint32_t* count) {
    for (uint32_t i = 0; i < size; ++i)
        if (table[i].cmds[0] == id) {
            if (count)
                *count = table[i].count;
            return table[i].cmds;
        }
    if (count)
        *count = 0;
    return nullptr;
}
