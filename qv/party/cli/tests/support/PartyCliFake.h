// qv/party/cli/tests/support/PartyCliFake.h: the party client as the screens' tests script it.
// Built, it stands in until destroyed; each answer is a field. A test that needs more derives
// and overrides.
#pragma once
#include <set>
#include <utility>
#include <vector>

#include "qv/party/cli/PartyCliScreens.h"

class CPartyCliFake : public PartyCliScreens {
public:
    CPartyCliFake() { PartyCliSetScreens(this); }
    virtual ~CPartyCliFake() { PartyCliSetScreens(nullptr); }
    CPartyCliFake(const CPartyCliFake&) = delete;
    CPartyCliFake& operator=(const CPartyCliFake&) = delete;

    uint32_t PartyCliGetPartyId() override { return partyId; }
    bool PartyCliGetMissionModeFlag() override { return alternate; }
    bool PartyCliIsLeader() override { return leader; }
    uint32_t PartyCliGetHenchmanCount(uint32_t) override { return henchmen; }
    uint32_t PartyCliGetHeroCount(uint32_t) override { return heroCount; }
    bool PartyCliIsEnterRequested() override { return enterRequested; }
    bool PartyCliTestFlag100() override { return observerParty; }
    // Every party has the own party's players.
    uint32_t PartyCliGetPlayerCount(uint32_t) override { return uint32_t(players.size()); }
    uint32_t PartyCliGetPlayerId(uint32_t, uint32_t index) override {
        return index < players.size() ? players[index] : 0;
    }
    uint32_t PartyCliGetEntryCount() override { return uint32_t(entries.size()); }
    bool PartyCliGetEntry(uint32_t index, uint32_t* kind, uint32_t* id) override {
        if (index >= entries.size())
            return false;
        *kind = entries[index].first;
        *id = entries[index].second;
        return true;
    }
    const PartySearchEntry* PartyCliGetSearchParty(uint32_t) override { return nullptr; }
    uint32_t PartyCliFindPlayer(uint32_t party, uint32_t playerId, uint32_t* index) override {
        for (uint32_t i = 0; party == partyId && i < players.size(); ++i)
            if (players[i] == playerId) {
                *index = i;
                return 1;
            }
        return 0;
    }
    uint32_t PartyCliIsPlayerReady(uint32_t, uint32_t playerId) override {
        return ready.count(playerId) ? 1 : 0;
    }

    uint32_t partyId = 0;
    bool alternate = false;   // the party plays the mission in its alternate mode
    bool leader = false;
    uint32_t henchmen = 0;
    uint32_t heroCount = 0;
    bool enterRequested = false;
    bool observerParty = false;
    std::vector<uint32_t> players;
    std::set<uint32_t> ready;                             // the players marked ready
    std::vector<std::pair<uint32_t, uint32_t>> entries;   // {kind, id}
};
