// fuzz/FuzzGameChannel.h: server messages handed to a client's message table as the game
// connection hands them over: the wire stream unpacked in pieces of a chosen size, each complete
// record passed to the stub registered for its id, which owns the record only during the call.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "net/msg/Msg.h"
#include "net/msg/MsgChannel.h"

// Ids the target leaves out (their stubs reach what the target does not run) end the stream as
// an undefined id would.
using FFuzzIdAllowed = bool (*)(uint32_t id);

struct CFuzzGameChannel {
    MsgChannel* channel;
    FFuzzIdAllowed allowed;
};

inline bool FuzzGameLookup(void* param, uint32_t id, const uint32_t** cmds, uint32_t* count) {
    const auto* game = static_cast<const CFuzzGameChannel*>(param);
    const MsgRecvEntry* entry = MsgChannelGetRecvMsg(game->channel, id);
    if (!entry || !entry->cmds || (game->allowed && !game->allowed(id)))
        return false;
    *cmds = entry->cmds;
    *count = entry->count;
    return true;
}

inline bool FuzzGameDispatch(void* param, const void* record) {
    uint32_t id;
    memcpy(&id, record, sizeof id);
    const MsgRecvEntry* entry =
        MsgChannelGetRecvMsg(static_cast<const CFuzzGameChannel*>(param)->channel, id & MSG_ID_MAX);
    return !entry->dispatch || entry->dispatch(record, nullptr) != 0;
}

// Feeds the stream to the channel's receive table until it ends or breaks a definition.
inline void FuzzGameFeed(CFuzzGameChannel& game, uint32_t maxRecvBytes,
                         const std::vector<uint8_t>& stream, uint32_t piece) {
    // Exactly the channel's largest record, on the heap: a stub reading past it is caught.
    std::vector<uint8_t> record(maxRecvBytes);
    CMsgUnpacker unpacker(record.data(), uint32_t(record.size()),
                          MsgUnpackHooks{FuzzGameLookup, FuzzGameDispatch, &game});
    for (size_t pos = 0; pos < stream.size(); pos += piece) {
        const uint32_t bytes = uint32_t(std::min<size_t>(piece, stream.size() - pos));
        if (!unpacker.Feed(stream.data() + pos, bytes))
            return;
    }
}
