// qv/party/cli/PartyCli.h: the party client's getters: the parties the client knows and their
// players. Party id 0 is the own party. Main event context thread.
#pragma once
#include <cstdint>

struct PartyPlayer {
    uint32_t playerId;
    uint32_t value;
    uint32_t flags;   // 0x1, 0x2 ready, 0x4
};

uint32_t PartyCliGetPlayerCount(uint32_t party);
// Null past the end.
const PartyPlayer* PartyCliGetPlayer(uint32_t party, uint32_t index);
// 1 and the index when the player is in the party, else 0 and index 0; index may be null.
uint32_t PartyCliFindPlayer(uint32_t party, uint32_t playerId, uint32_t* index);
