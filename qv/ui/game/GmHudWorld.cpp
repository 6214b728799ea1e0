// The HUD frames' calls into the program's modules.
#include "qv/agentview/Av.h"
#include "qv/char/cli/CharCli.h"
#include "qv/char/cli/CharCliFacets.h"
#include "qv/cinematic/CineCli.h"
#include "qv/const/Const.h"
#include "qv/mission/MissionCli.h"
#include "qv/pref/Pref.h"
#include "qv/ui/game/Gm.h"
#include "qv/ui/game/GmHudInt.h"

namespace {

// Gathers the program functions that the HUD frames need into one table, reached through
// GmHudGetWorld. Small adapters supply the entries that need a single field of a larger record.
// GmHudSetWorld can put another table in its place.
uint32_t MapNameTextId(uint32_t mapId) {
    return ConstMissionGetClientData(mapId)->nameTextId;
}

uint32_t MapAllianceWord(uint32_t mapId) {
    return ConstMissionGetClientData(mapId)->value11;
}

// The guild client keeps no names of other guilds yet: the label shows the map's name alone.
bool HallGuildNames(const char16_t**, const char16_t**) {
    // False leaves the output pointers unwritten, so a caller may read them only after true.
    return false;
}

bool AllianceGuildNames(uint32_t, const char16_t**, const char16_t**) {
    return false;
}

uint32_t CharStatus(uint32_t agent) {
    // Starts from zeros, so a status that is not filled in reads as no flags.
    AvCharStat stat = {};
    AvCharGetStat(agent, &stat);
    return stat.status;
}

const GmHudWorld PROGRAM_WORLD = {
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
    .AvCharGetStatus = CharStatus,
    .CineCliRequestSkip = CineCliRequestSkip,
    .PrefGetFlag = PrefGetFlag,
    .PrefSetFlag = PrefSetFlag,
};

// Set from the start, so GmHudGetWorld has a table to return before any GmHudSetWorld.
const GmHudWorld* s_world = &PROGRAM_WORLD;

}   // namespace

const GmHudWorld& GmHudGetWorld() {
    return *s_world;
}

// Keeps the pointer, not a copy, so the table must outlive its use; null restores the program's
// own.
void GmHudSetWorld(const GmHudWorld* world) {
    s_world = world ? world : &PROGRAM_WORLD;
}
