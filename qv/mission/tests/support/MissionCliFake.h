// qv/mission/tests/support/MissionCliFake.h: the mission client as the screens' tests script it.
// Built, it stands in until destroyed; each answer is a field, each character selected is
// recorded. A test that needs more derives
// and overrides.
#pragma once
#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "qv/mission/MissionCliScreens.h"

// Answers the mission client's calls from public fields, so a test describes a map, a player or a
// set of teams by assigning to them before the screen asks. Building the object registers it as
// the current screens, and destroying it registers null. The party getters share one lookup over
// the teams, FindParty, and give a fixed fallback when no team has the party. Character
// selections, progress ticks and access resets are kept as records and totals that the test can
// check afterwards.
class CMissionCliFake : public MissionCliScreens {
public:
    CMissionCliFake() { MissionCliSetScreens(this); }
    // Null is registered whatever was set before, so fakes do not nest: when two are alive,
    // destroying either one leaves no screens registered.
    virtual ~CMissionCliFake() { MissionCliSetScreens(nullptr); }
    // Registration is by address. A copy would not be registered itself, yet its destructor would
    // unregister the original.
    CMissionCliFake(const CMissionCliFake&) = delete;
    CMissionCliFake& operator=(const CMissionCliFake&) = delete;

    uint32_t MissionCliGetMap() override { return map; }
    uint32_t MissionCliGetMapId() override { return mapId; }
    uint32_t MissionCliGetMapFlags() override { return mapFlags; }
    uint32_t MissionCliGetChapterAccess() override { return chapterAccess; }
    uint32_t MissionCliGetChapterAccessPvp() override { return chapterAccessPvp; }
    bool MissionCliIsPvpMode() override { return pvpMode; }
    uint32_t MissionCliGetMapType() override { return mapType; }
    uint32_t MissionCliGetMapWorld() override { return mapWorld; }
    bool MissionCliIsObserver() override { return observer; }
    bool MissionCliIsDeveloper() override { return developer; }
    bool MissionCliIsGameMaster() override { return gameMaster; }
    bool MissionCliIsSealedDeckMap() override { return sealedDeck; }
    uint32_t MissionCliGetPlayerId() override { return playerId; }
    uint32_t MissionCliGetDistrictLanguage() override { return districtLanguage; }
    bool MissionCliGetChatMapRule() override { return chatMapRule; }
    uint32_t MissionCliGetPartyCount() override { return partyCount; }
    void MissionCliSelectCharacter(const char16_t* name, const uint8_t data[8]) override {
        // The pair goes in with zeroed bytes and is then filled in place, because a raw pointer
        // cannot initialise a std::array. The name must not be null, and data must have 8 readable
        // bytes.
        selected.emplace_back(name, std::array<uint8_t, 8>());
        std::copy(data, data + 8, selected.back().second.begin());
    }
    // The teams of the map: each a token and its first party, with the party's answers.
    struct Team {
        // A party left at 0 means the team has none, and FindParty passes over it.
        uint32_t token = 0, party = 0, rank = 0, rating = 0;
        uint32_t territory = 7;   // the party's value
        uint32_t color = 0;
        std::u16string name;   // coded, as the display name is
    };
    void MissionCliEnumTeamTokens(TArray<uint32_t>* tokens) override {
        for (const Team& team : teams)
            tokens->Add(team.token);
    }
    uint32_t MissionCliTeamGetPartyId(uint32_t token, uint32_t n) override {
        // The countdown runs only on entries with the wanted token, so n indexes those alone: with
        // two entries for token 5, n = 1 gives the second one's party and n = 2 gives 0.
        for (const Team& team : teams)
            if (team.token == token && n-- == 0)
                return team.party;
        return 0;
    }
    const char16_t* MissionCliPartyGetName(uint32_t party) override {
        const Team* team = FindParty(party);
        // The pointer leads into the team's own string, so it lasts only until that name or the
        // teams vector changes.
        return team ? team->name.c_str() : u"";
    }
    uint32_t MissionCliPartyGetRank(uint32_t party) override {
        const Team* team = FindParty(party);
        return team ? team->rank : 0;
    }
    uint32_t MissionCliPartyGetInfoFlags(uint32_t party) override {
        const Team* team = FindParty(party);
        return team ? team->rating : 0;
    }
    uint32_t MissionCliPartyGetValue(uint32_t party) override {
        const Team* team = FindParty(party);
        // The fallback equals the default of Team::territory, so an unknown party and an untouched
        // team answer alike.
        return team ? team->territory : 7;
    }
    uint32_t MissionCliPartyGetTeamColor(uint32_t party) override {
        const Team* team = FindParty(party);
        return team ? team->color : 0;
    }
    const void* MissionCliPartyGetTabard(uint32_t) override { return nullptr; }
    uint32_t MissionCliGetDistrict() override { return district; }
    void MissionCliProgressTick(float seconds) override { progressSeconds += seconds; }
    void MissionCliResetChapterAccess() override { ++chapterAccessResets; }
    const Team* FindParty(uint32_t party) const {
        // The first match wins. The pointer returned is into the vector, so adding a team can
        // invalidate it.
        for (const Team& team : teams)
            if (team.party && team.party == party)
                return &team;
        return nullptr;
    }

    uint32_t map = 1;   // 1 game map, 0 outpost
    uint32_t mapId = 0;
    uint32_t mapFlags = 0;
    uint32_t chapterAccess = 0;
    uint32_t chapterAccessPvp = 0;
    bool pvpMode = false;
    uint32_t mapType = 0;
    uint32_t mapWorld = 0;   // the mission's kind
    bool observer = false;
    bool developer = false;
    bool gameMaster = false;
    bool sealedDeck = false;
    uint32_t playerId = 0;
    uint32_t districtLanguage = 0;
    uint32_t district = 0;
    bool chatMapRule = true;
    uint32_t partyCount = 0;
    float progressSeconds = 0;   // the progress bars' ticks added up
    uint32_t chapterAccessResets = 0;
    std::vector<std::pair<std::u16string, std::array<uint8_t, 8>>> selected;   // name, data
    std::vector<Team> teams;
};
