// qv/mission/MissionCliScreens.h: the mission client as the game's screens reach it. One interface:
// its program implementation forwards, the fake of qv/mission/tests/support scripts the answers.
// Main event context thread; the installed interface is not owned.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"

class MissionCliScreens {
public:
    virtual uint32_t MissionCliGetMap() = 0;
    virtual uint32_t MissionCliGetMapId() = 0;
    virtual uint32_t MissionCliGetMapFlags() = 0;
    // The chapters the account may use, a bit each.
    virtual uint32_t MissionCliGetChapterAccess() = 0;
    // The chapters that count in PvP, and whether the map is played in the PvP mode.
    virtual uint32_t MissionCliGetChapterAccessPvp() = 0;
    virtual bool MissionCliIsPvpMode() = 0;
    virtual uint32_t MissionCliGetMapType() = 0;
    virtual uint32_t MissionCliGetMapWorld() = 0;
    virtual bool MissionCliIsObserver() = 0;
    virtual bool MissionCliIsDeveloper() = 0;
    virtual bool MissionCliIsGameMaster() = 0;
    virtual bool MissionCliIsSealedDeckMap() = 0;
    // The controlled player's id (0 without one).
    virtual uint32_t MissionCliGetPlayerId() = 0;
    // The language of the district the player is in.
    virtual uint32_t MissionCliGetDistrictLanguage() = 0;
    // Every script allowed on this map's shared chat channels.
    virtual bool MissionCliGetChatMapRule() = 0;
    // The parties on the game map an observer may watch.
    virtual uint32_t MissionCliGetPartyCount() = 0;
    // The character's name and 8 bytes: a selection passes zeros, a creation {packed appearance,
    // 0} (game message 137).
    virtual void MissionCliSelectCharacter(const char16_t* name, const uint8_t data[8]) = 0;
    // The HUD's match frame: the competing teams of the map (MissionCli.h says what each answers).
    virtual void MissionCliEnumTeamTokens(TArray<uint32_t>* tokens) = 0;
    virtual uint32_t MissionCliTeamGetPartyId(uint32_t token, uint32_t n) = 0;
    virtual const char16_t* MissionCliPartyGetName(uint32_t party) = 0;
    virtual uint32_t MissionCliPartyGetRank(uint32_t party) = 0;
    virtual uint32_t MissionCliPartyGetInfoFlags(uint32_t party) = 0;
    virtual uint32_t MissionCliPartyGetValue(uint32_t party) = 0;
    virtual uint32_t MissionCliPartyGetTeamColor(uint32_t party) = 0;
    virtual const void* MissionCliPartyGetTabard(uint32_t party) = 0;
    // The game view's: the district number of the outpost (0 in game maps) and each tick's step
    // of the progress bars that fill on their own.
    virtual uint32_t MissionCliGetDistrict() = 0;
    virtual void MissionCliProgressTick(float seconds) = 0;
    // The store's: a purchase may open chapters, so the cached chapter access is asked again.
    virtual void MissionCliResetChapterAccess() = 0;

protected:
    ~MissionCliScreens() = default;
};

MissionCliScreens& MissionCliGetScreens();
// Tests install their fake; null puts the program's client back.
void MissionCliSetScreens(MissionCliScreens* screens);
