// A scripted map, player and party for the start menu, the quest complete frame and the unlock
// blurbs, and a record of the chat lines they write. Install in SetUp, remove in TearDown.
#pragma once
#include <string>
#include <vector>

#include "engine/text/Text.h"
#include "qv/ui/game/start/GmStartInt.h"

struct CStartScript {
    uint32_t map = 1;   // 1 game map, 0 outpost
    uint32_t mapId = 7;
    uint32_t mapFlags = 0;
    uint32_t mapType = 0;
    uint32_t kind = 2;   // the mission's kind
    bool observer = false;
    bool developer = false;
    bool gameMaster = false;
    bool sealedDeck = false;
    uint32_t partyId = 1;
    bool alternate = false;
    bool scores = false;
    std::vector<std::u16string> chat;   // coded texts written to the chat log

    static CStartScript*& Current() {
        static CStartScript* s_current;
        return s_current;
    }
    void Install() {
        Current() = this;
        static const GmStartWorld TABLE = {
            .MissionCliGetMap = [] { return Current()->map; },
            .MissionCliGetMapId = [] { return Current()->mapId; },
            .MissionCliGetMapFlags = [] { return Current()->mapFlags; },
            .MissionCliGetMapType = [] { return Current()->mapType; },
            .MissionCliGetMapWorld = [] { return Current()->kind; },
            .MissionCliIsObserver = [] { return Current()->observer; },
            .MissionCliIsDeveloper = [] { return Current()->developer; },
            .MissionCliIsGameMaster = [] { return Current()->gameMaster; },
            .MissionCliIsSealedDeckMap = [] { return Current()->sealedDeck; },
            .PartyCliGetPartyId = [] { return Current()->partyId; },
            .PartyCliGetMissionModeFlag = [] { return Current()->alternate; },
            .CharCliScoreHasSlices = [] { return Current()->scores; },
            .CommCliDisplayText =
                [](uint32_t commType, const char16_t* coded) {
                    if (commType == 10)
                        Current()->chat.emplace_back(coded);
                },
        };
        GmStartSetWorld(&TABLE);
    }
    void Remove() {
        GmStartSetWorld(nullptr);
        Current() = nullptr;
    }
};
