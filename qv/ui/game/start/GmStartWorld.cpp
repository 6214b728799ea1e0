// The start menu's, quest complete frame's and unlock blurbs' calls into the program's modules.
#include "qv/char/cli/CharCliFacets.h"
#include "qv/comm/CommCli.h"
#include "qv/mission/MissionCli.h"
#include "qv/party/cli/PartyCli.h"
#include "qv/ui/game/start/GmStartInt.h"

namespace {

// The party client keeps no mission mode yet: every party plays the normal mode.
bool PartyMissionMode() {
    return false;
}

bool ScoreHasSlices() {
    return CharCliScoreGetSliceCount() != 0;
}

const GmStartWorld START_PROGRAM_WORLD = {
    .MissionCliGetMap = MissionCliGetMap,
    .MissionCliGetMapId = MissionCliGetMapId,
    .MissionCliGetMapFlags = MissionCliGetMapFlags,
    .MissionCliGetMapType = MissionCliGetMapType,
    .MissionCliGetMapWorld = MissionCliGetMapWorld,
    .MissionCliIsObserver = MissionCliIsObserver,
    .MissionCliIsDeveloper = MissionCliIsDeveloper,
    .MissionCliIsGameMaster = MissionCliIsGameMaster,
    .MissionCliIsSealedDeckMap = MissionCliIsSealedDeckMap,
    .PartyCliGetPartyId = PartyCliGetPartyId,
    .PartyCliGetMissionModeFlag = PartyMissionMode,
    .CharCliScoreHasSlices = ScoreHasSlices,
    .CommCliDisplayText = CommCliDisplayText,
};

const GmStartWorld* s_startWorld = &START_PROGRAM_WORLD;

}   // namespace

const GmStartWorld& GmStartGetWorld() {
    return *s_startWorld;
}

void GmStartSetWorld(const GmStartWorld* world) {
    s_startWorld = world ? world : &START_PROGRAM_WORLD;
}
