// The parties of a game map by team: each with its team token, colour and name, and for a party
// of an account or a guild that account's or guild's rank, flags, name (and the guild's cape and
// tag). The agent views, the character client and the gadgets ask in every map: outside a game
// map every party is none. Main event context thread only.
#include <cstring>
#include <utility>

#include "base/rtl/Log.h"
#include "base/rtl/Str.h"
#include "engine/text/Text.h"
#include "qv/mission/MissionCliInt.h"

namespace {

constexpr uint32_t MISSION_TEXT_NO_PARTY = 3;
constexpr uint32_t MISSION_TEXT_ACCOUNT_PARTY = 8;
constexpr uint32_t MISSION_TEXT_GUILD_PARTY = 2654;
constexpr uint32_t MISSION_TEXT_PARTY = 2656;
constexpr uint32_t MISSION_PARTY_VALUE_NONE = 7;

bool MissionTeamInGameMap() {
    return MissionCliCtx().map == MISSION_MAP_GAME;
}

MissionTeamParty* MissionTeamFindParty(uint32_t partyId) {
    std::vector<MissionTeamParty*>& table = MissionCliCtx().teams.m_tableByPartyId;
    return partyId < table.size() ? table[partyId] : nullptr;
}

// The party of a message that adds to its account or guild info, else null (logged).
MissionTeamParty* MissionTeamInfoParty(uint32_t partyId, uint32_t flag, const char* operation) {
    MissionTeamParty* party = MissionTeamFindParty(partyId);
    if (!party) {
        LogMsg(2, "%s: no party %u, dropped", operation, partyId);
        return nullptr;
    }
    if (!(party->flags & flag)) {
        LogMsg(2, "%s: party %u has no such info (flags 0x%x), dropped", operation, partyId,
               party->flags);
        return nullptr;
    }
    return party;
}

// A name from the server becomes a literal parameter of the display name: it is cut to its
// field and cleaned of what a literal cannot hold.
void MissionTeamCopyName(char16_t* to, uint32_t chars, const char16_t* from,
                         const char* operation) {
    StrCopy(to, from, chars);
    TextCleanLiteral(to, operation);
}

}   // namespace

// ---- The messages ----
void MissionTeamAdd(uint32_t partyId, uint32_t token, uint32_t flags, uint32_t color,
                    uint32_t value, const char16_t* name) {
    MissionTeams& teams = MissionCliCtx().teams;
    if (partyId >= MISSION_TEAM_PARTY_IDS) {
        LogMsg(2, "MissionTeamAdd: party %u out of range, dropped", partyId);
        return;
    }
    if (MissionTeamFindParty(partyId)) {
        LogMsg(2, "MissionTeamAdd: party %u is already a team's, dropped", partyId);
        return;
    }
    auto party = std::make_unique<MissionTeamParty>();
    party->token = token;
    party->partyId = partyId;
    party->flags = flags;
    party->color = color;
    party->value = value;
    MissionTeamCopyName(party->name, MISSION_TEAM_NAME_CHARS, name, "MissionTeamAdd");
    if (teams.m_tableByPartyId.size() <= partyId)
        teams.m_tableByPartyId.resize(partyId + 1);
    teams.m_tableByPartyId[partyId] = party.get();
    teams.byToken[token].push_back(party.get());
    teams.parties.push_back(std::move(party));
}

void MissionTeamSetAccount(uint32_t partyId, uint32_t rank, uint32_t flags, const char16_t* name) {
    MissionTeamParty* party =
        MissionTeamInfoParty(partyId, TEAM_PARTY_FLAG_ACCOUNT, "MissionTeamSetAccount");
    if (!party)
        return;
    if (!party->accountInfo)
        party->accountInfo = std::make_unique<MissionTeamAccount>();
    party->accountInfo->rank = rank;
    party->accountInfo->flags = flags;
    MissionTeamCopyName(party->accountInfo->name, MISSION_TEAM_NAME_CHARS, name,
                        "MissionTeamSetAccount");
}

void MissionTeamSetGuild(uint32_t partyId, const uint32_t cape[MISSION_TEAM_CAPE_WORDS],
                         uint32_t rank, uint32_t flags, const char16_t* name, const char16_t* tag) {
    MissionTeamParty* party =
        MissionTeamInfoParty(partyId, TEAM_PARTY_FLAG_GUILD, "MissionTeamSetGuild");
    if (!party)
        return;
    if (!party->guildInfo)
        party->guildInfo = std::make_unique<MissionTeamGuild>();
    MissionTeamGuild& guild = *party->guildInfo;
    guild.rank = rank;
    guild.flags = flags;
    memcpy(guild.cape, cape, sizeof guild.cape);
    MissionTeamCopyName(guild.name, MISSION_TEAM_GUILD_NAME_CHARS, name, "MissionTeamSetGuild");
    MissionTeamCopyName(guild.tag, MISSION_TOURN_TAG_CHARS, tag, "MissionTeamSetGuild");
}

// ---- Lookups ----
const MissionTeamParty* MissionTeamFind(uint32_t partyId) {
    return MissionTeamInGameMap() ? MissionTeamFindParty(partyId) : nullptr;
}

// The parties of a token in a game map in insertion order, else null.
static const std::vector<MissionTeamParty*>* MissionTeamTokenParties(uint32_t token) {
    if (!MissionTeamInGameMap())
        return nullptr;
    const MissionTeams& teams = MissionCliCtx().teams;
    const auto found = teams.byToken.find(token);
    return found == teams.byToken.end() ? nullptr : &found->second;
}

const MissionTeamParty* MissionTeamFindToken(uint32_t token) {
    const std::vector<MissionTeamParty*>* parties = MissionTeamTokenParties(token);
    return parties ? parties->front() : nullptr;
}

// ---- The API ----
uint32_t MissionCliGetPartyCount() {
    return MissionTeamInGameMap() ? uint32_t(MissionCliCtx().teams.parties.size()) : 0;
}

void MissionCliEnumTeamTokens(TArray<uint32_t>* tokens) {
    if (!MissionTeamInGameMap())
        return;
    for (const auto& party : MissionCliCtx().teams.parties)
        tokens->Add(party->token);
}

uint32_t MissionCliTeamGetPartyId(uint32_t token, uint32_t n) {
    const std::vector<MissionTeamParty*>* parties = MissionTeamTokenParties(token);
    return parties && n < parties->size() ? (*parties)[n]->partyId : 0;
}

// Asked in any map: it names no party outside a game map.
bool MissionCliValidateTeam(uint32_t token) {
    return MissionTeamFindToken(token) != nullptr;
}

const char16_t* MissionCliPartyGetName(uint32_t partyId) {
    const MissionTeamParty* party = MissionTeamFind(partyId);
    if (!party)
        return TextEncode(MISSION_TEXT_NO_PARTY);
    if ((party->flags & TEAM_PARTY_FLAG_ACCOUNT) && party->accountInfo)
        return TextEncodeParams(MISSION_TEXT_ACCOUNT_PARTY, TEXT_PARAM_STR_FIRST,
                                party->accountInfo->name, 0);
    if ((party->flags & TEAM_PARTY_FLAG_GUILD) && party->guildInfo)
        return TextEncodeParams(MISSION_TEXT_GUILD_PARTY, TEXT_PARAM_STR_FIRST,
                                party->guildInfo->name, TEXT_PARAM_STR_FIRST + 1,
                                party->guildInfo->tag, 0);
    return TextEncodeParams(MISSION_TEXT_PARTY, TEXT_PARAM_STR_FIRST, party->name, 0);
}

uint32_t MissionCliPartyGetTeamColor(uint32_t partyId) {
    const MissionTeamParty* party = MissionTeamFind(partyId);
    return party ? party->color : 0;
}

// The rank value and flags of a party's account or guild, {0, 0} without one; a party flagged as
// an account's or a guild's whose info never came has none.
static std::pair<uint32_t, uint32_t> MissionTeamInfo(uint32_t partyId) {
    const MissionTeamParty* party = MissionTeamFind(partyId);
    if (!party)
        return {0, 0};
    if (party->flags & TEAM_PARTY_FLAG_ACCOUNT)
        return party->accountInfo ? std::pair{party->accountInfo->rank, party->accountInfo->flags}
                                  : std::pair{0u, 0u};
    if (party->flags & TEAM_PARTY_FLAG_GUILD)
        return party->guildInfo ? std::pair{party->guildInfo->rank, party->guildInfo->flags}
                                : std::pair{0u, 0u};
    return {0, 0};
}

uint32_t MissionCliPartyGetRank(uint32_t partyId) {
    return MissionTeamInfo(partyId).first;
}

uint32_t MissionCliPartyGetInfoFlags(uint32_t partyId) {
    return MissionTeamInfo(partyId).second;
}

const void* MissionCliPartyGetTabard(uint32_t partyId) {
    const MissionTeamParty* party = MissionTeamFind(partyId);
    if (!party || !(party->flags & TEAM_PARTY_FLAG_CAPE) || !party->guildInfo)
        return nullptr;
    return party->guildInfo->cape;
}

uint32_t MissionCliPartyGetValue(uint32_t partyId) {
    const MissionTeamParty* party = MissionTeamFind(partyId);
    return party ? party->value : MISSION_PARTY_VALUE_NONE;
}
