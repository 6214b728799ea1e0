// The HUD frames' calls into the program's modules.
#include "qv/agentview/Av.h"
#include "qv/char/cli/CharCli.h"
#include "qv/char/cli/CharCliFacets.h"
#include "qv/cinematic/CineCli.h"
#include "qv/const/Const.h"
#include "qv/mission/MissionCli.h"
#include "qv/pref/Pref.h"
#include "qv/ui/Ui.h"
#include "qv/ui/game/Gm.h"
#include "qv/ui/game/hud/GmHudInt.h"

namespace {

// The row is dereferenced at once, so the id must be one the mission table has; the same holds for
// MapAllianceWord and MapType.
uint32_t MapNameTextId(uint32_t mapId) {
    return ConstMissionGetClientData(mapId)->nameTextId;
}

uint32_t MapAllianceWord(uint32_t mapId) {
    return ConstMissionGetClientData(mapId)->value11;
}

// The guild client keeps no names of other guilds yet: the label shows the map's name alone.
bool HallGuildNames(const char16_t**, const char16_t**) {
    // The two output pointers are left untouched, so a caller may read the names only after true.
    return false;
}

bool AllianceGuildNames(uint32_t, const char16_t**, const char16_t**) {
    return false;
}

// The mission client keeps no parties by team yet: a map has no teams and shows no match frame.
void NoTeamTokens(TArray<uint32_t>*) {}

uint32_t NoParty(uint32_t, uint32_t) {
    return 0;
}

uint32_t NoPartyValue(uint32_t) {
    return 0;
}

// An empty string and not null, so that the result can be read like any other name.
const char16_t* NoPartyName(uint32_t) {
    return u"";
}

int32_t NoPartyTerritory(uint32_t) {
    return 7;   // unknown
}

const void* NoPartyTabard(uint32_t) {
    return nullptr;
}

void NoTeamColor(uint32_t* argb, uint32_t) {
    *argb = 0;
}

// The texts start zeroed, so the name is null if the lookup fills nothing in.
const char16_t* QuestName(uint32_t questId) {
    CharCliQuestTexts texts = {};
    CharCliQuestGetTexts(questId, &texts);
    return texts.name;
}

// The guild client keeps no guild list yet.
const char16_t* NoGuildName(uint32_t*) {
    // Null at the first call means no name at all; the caller's position is not moved.
    return nullptr;
}

uint32_t MapType(uint32_t mapId) {
    return ConstMissionGetClientData(mapId)->type;
}

// The zeroed record makes the status 0 when the call writes nothing.
uint32_t HudCharStatus(uint32_t agent) {
    AvCharStat stat = {};
    AvCharGetStat(agent, &stat);
    return stat.status;
}

// Binds each entry to the program's function or to one of the small functions above, which answer
// where the client keeps no data. NoPartyValue serves rank, rating and team colour alike. An entry
// left out of this list would be null, so a new member of GmHudWorld needs a line here, in the
// order of its declaration.
const GmHudWorld HUD_PROGRAM_WORLD = {
    .MissionCliGetMap = MissionCliGetMap,
    .MissionCliGetMapId = MissionCliGetMapId,
    .MissionCliIsObserver = MissionCliIsObserver,
    .MissionCliIsDeveloper = MissionCliIsDeveloper,
    .GmMapGetDisplayType = GmMapGetDisplayType,
    .MapGetNameTextId = MapNameTextId,
    .MapGetAllianceWord = MapAllianceWord,
    .HallGuildGetNames = HallGuildNames,
    .AllianceGuildGetNames = AllianceGuildNames,
    .CharCliGetStat = CharCliGetStat,
    .CharCliExperienceGetSkillBounds = CharCliExperienceGetSkillBounds,
    .CharCliAgentGetControlled = CharCliAgentGetControlled,
    .CharCliSkillBarGet = CharCliSkillBarGet,
    .AvCharGetStatus = HudCharStatus,
    .CineCliRequestSkip = CineCliRequestSkip,
    .PrefGetFlag = PrefGetFlag,
    .PrefSetFlag = PrefSetFlag,
    .MissionCliGetMapType = MissionCliGetMapType,
    .MissionCliEnumTeamTokens = NoTeamTokens,
    .MissionCliTeamGetPartyId = NoParty,
    .MissionCliPartyGetName = NoPartyName,
    .MissionCliPartyGetRank = NoPartyValue,
    .MissionCliPartyGetRating = NoPartyValue,
    .MissionCliPartyGetTerritory = NoPartyTerritory,
    .MissionCliPartyGetTeamColor = NoPartyValue,
    .MissionCliPartyGetTabard = NoPartyTabard,
    .ConstColorGetTeamColor = NoTeamColor,
    .CharCliQuestEnum = CharCliQuestEnum,
    .CharCliQuestGetName = QuestName,
    .CharCliMissionQuestEnum = CharCliMissionQuestEnum,
    .GuildCliNextName = NoGuildName,
    .CharCliAgentGetPrimaryProfession = CharCliAgentGetPrimaryProfession,
    .CharCliAgentGetSecondaryProfession = CharCliAgentGetSecondaryProfession,
    .MapGetType = MapType,
    .UiOpenUrlA = UiOpenUrlA,
};

// Not null at any time: it starts at the program's table, and GmHudSetWorld turns null into that
// table.
const GmHudWorld* s_hudWorld = &HUD_PROGRAM_WORLD;

}   // namespace

// The reference belongs to the table installed at the time of the call; one kept by a caller does
// not follow a later GmHudSetWorld.
const GmHudWorld& GmHudGetWorld() {
    return *s_hudWorld;
}

// Keeps the pointer and copies nothing, so the table must live until another one is installed.
void GmHudSetWorld(const GmHudWorld* world) {
    s_hudWorld = world ? world : &HUD_PROGRAM_WORLD;
}
