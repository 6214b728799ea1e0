// qv/party/cli/PartyCliScreens.h: the party client as the game's screens reach it. One interface:
// its program implementation forwards, the fake of qv/party/cli/tests/support scripts the answers.
// Main event context thread; the installed interface is not owned.
#pragma once
#include <cstdint>

struct PartySearchEntry;

class PartyCliScreens {
public:
    virtual uint32_t PartyCliGetPartyId() = 0;
    virtual bool PartyCliGetMissionModeFlag() = 0;
    virtual bool PartyCliIsLeader() = 0;
    // A party's henchmen and heroes (the compass's hero-flag ring).
    virtual uint32_t PartyCliGetHenchmanCount(uint32_t party) = 0;
    virtual uint32_t PartyCliGetHeroCount(uint32_t party) = 0;
    virtual bool PartyCliIsEnterRequested() = 0;
    // The party's flag 0x100.
    virtual bool PartyCliTestFlag100() = 0;
    // A party's players and the id of one of them (0 past the last).
    virtual uint32_t PartyCliGetPlayerCount(uint32_t party) = 0;
    virtual uint32_t PartyCliGetPlayerId(uint32_t party, uint32_t index) = 0;
    // The own party's entries in party order: kind 0 player, 1 agent (hero, henchman, team);
    // false past the last.
    virtual uint32_t PartyCliGetEntryCount() = 0;
    virtual bool PartyCliGetEntry(uint32_t index, uint32_t* kind, uint32_t* id) = 0;
    // A party of the party search, null when unknown.
    virtual const PartySearchEntry* PartyCliGetSearchParty(uint32_t searchId) = 0;
    // A player of a party (its index there) and whether the player is marked ready.
    virtual uint32_t PartyCliFindPlayer(uint32_t party, uint32_t playerId, uint32_t* index) = 0;
    virtual uint32_t PartyCliIsPlayerReady(uint32_t party, uint32_t playerId) = 0;

protected:
    ~PartyCliScreens() = default;
};

PartyCliScreens& PartyCliGetScreens();
// Tests install their fake; null puts the program's client back.
void PartyCliSetScreens(PartyCliScreens* screens);
