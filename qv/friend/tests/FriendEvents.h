// qv/friend/tests/FriendEvents.h: the authentication server's notices handed to the friends list
// as its event handler receives them, for the tests of the list and of the windows that show it.
// Test thread.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/event/Event.h"
#include "qv/friend/Friend.h"

// One application event {code, notice}, as the authentication client posts it.
template <typename Notice>
void FriendTestPost(uint32_t code, const Notice& notice) {
    std::vector<uint8_t> payload(sizeof(EventAppHeader) + sizeof notice);
    const EventAppHeader app = {code, 0, uint32_t(sizeof notice)};
    memcpy(payload.data(), &app, sizeof app);
    memcpy(payload.data() + sizeof app, &notice, sizeof notice);
    EvtHandlerHdr hdr = {};
    hdr.id = EVENT_APP;
    hdr.bytes = uint32_t(payload.size());
    FriendOnAuthEvent(&hdr, payload.data());
}
