// A scripted map, player and party for the start menu, the quest complete frame and the unlock
// blurbs, and a record of the chat lines they write. Install in SetUp, remove in TearDown.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/text/Text.h"
#include "qv/char/cli/tests/support/CharCliFake.h"
#include "qv/comm/tests/support/CommCliFake.h"
#include "qv/mission/tests/support/MissionCliFake.h"
#include "qv/party/cli/tests/support/PartyCliFake.h"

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

    void Install() { m_fakes = std::make_unique<CFakes>(this); }
    void Remove() { m_fakes.reset(); }

private:
    // The neighbours' fakes, answering from the script as it stands.
    struct CMission : CMissionCliFake {
        const CStartScript* s;
        explicit CMission(const CStartScript* script) : s(script) {}
        uint32_t MissionCliGetMap() override { return s->map; }
        uint32_t MissionCliGetMapId() override { return s->mapId; }
        uint32_t MissionCliGetMapFlags() override { return s->mapFlags; }
        uint32_t MissionCliGetMapType() override { return s->mapType; }
        uint32_t MissionCliGetMapWorld() override { return s->kind; }
        bool MissionCliIsObserver() override { return s->observer; }
        bool MissionCliIsDeveloper() override { return s->developer; }
        bool MissionCliIsGameMaster() override { return s->gameMaster; }
        bool MissionCliIsSealedDeckMap() override { return s->sealedDeck; }
    };
    struct CParty : CPartyCliFake {
        const CStartScript* s;
        explicit CParty(const CStartScript* script) : s(script) {}
        uint32_t PartyCliGetPartyId() override { return s->partyId; }
        bool PartyCliGetMissionModeFlag() override { return s->alternate; }
    };
    struct CChar : CCharCliFake {
        const CStartScript* s;
        explicit CChar(const CStartScript* script) : s(script) {}
        uint32_t CharCliScoreGetSliceCount() override { return s->scores ? 1 : 0; }
    };
    struct CComm : CCommCliFake {
        CStartScript* s;
        explicit CComm(CStartScript* script) : s(script) {}
        void CommCliDisplayText(uint32_t commType, const char16_t* coded) override {
            if (commType == 10)
                s->chat.emplace_back(coded);
        }
    };
    struct CFakes {
        explicit CFakes(CStartScript* script)
            : mission(script), party(script), character(script), comm(script) {}
        CMission mission;
        CParty party;
        CChar character;
        CComm comm;
    };
    std::unique_ptr<CFakes> m_fakes;
};
