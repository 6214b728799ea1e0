// qv/ui/game/tests/GmViewFake.h: a scripted world for the game view: the map the mission client
// reports, the players and agents the view asks about, the device's window mode and the
// command-line flags. Install makes it the view's world until the object goes.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "engine/text/Text.h"
#include "qv/agentview/tests/support/AvFake.h"
#include "qv/char/cli/tests/support/CharCliFake.h"
#include "qv/comm/tests/support/CommCliFake.h"
#include "qv/mission/tests/support/MissionCliFake.h"
#include "qv/net/cli/tests/support/GcFake.h"
#include "qv/param/ParamInt.h"
#include "qv/pref/Pref.h"
#include "qv/pref/PrefInt.h"
#include "qv/ui/controls/tests/DnStatScript.h"
#include "qv/ui/game/hud/GmHud.h"
#include "qv/ui/game/hud/GmHudInt.h"
#include "qv/ui/game/templates/tests/support/TempltFake.h"
#include "qv/ui/game/tests/support/GmFake.h"
#include "qv/ui/tests/support/UiFake.h"
#include "qv/ui/game/view/GmViewHeroes.h"
#include "qv/ui/game/view/GmViewInt.h"

struct GmViewFake {
    uint32_t map = 1;   // 1 game map, 0 outpost
    bool observer = false;
    uint32_t mapId = 7;
    uint32_t mapType = 2;
    uint32_t mapFlags = 0;
    uint32_t mapWorld = 2;
    bool sealedDeck = false;
    uint32_t district = 0;
    uint32_t playerId = 1;
    uint32_t controlled = 10;
    bool windowed = true;
    bool cinematic = false;
    bool gameMaster = false;
    std::map<uint32_t, uint32_t> params;
    // Agents: player id (0 for none), allegiance, type.
    struct Agent {
        uint32_t player = 0;
        uint32_t allegiance = 1;
        uint32_t type = 0xdb;
    };
    std::map<uint32_t, Agent> agents;
    std::vector<uint32_t> found;   // what AvFindAgents answers
    // Players: agent, group size, leader.
    struct Player {
        uint32_t agent = 0;
        uint32_t groupSize = 1;
        bool leader = true;
    };
    std::map<uint32_t, Player> players;
    uint32_t picked = 0;
    uint32_t focusAgent = 0;
    std::vector<float> updates;
    std::vector<std::string> calls;
    std::map<uint32_t, uint32_t> guildInvitations;            // count by kind
    std::vector<std::pair<uint32_t, std::u16string>> lines;   // {comm type, coded text}

    static GmViewFake*& Current() {
        static GmViewFake* s_current;
        return s_current;
    }
    // Also puts the preferences back to their defaults, as a fresh start-up has them.
    void Install() {
        ParamParseText(u"");
        PrefTestReset();
        PrefInitialize();
        DnStatScript::Install();   // the HUD's download indicator asks no mission client here
        Current() = this;
        GmViewSetWorld(&TABLE);
        HelpGuideContextCreate();   // the view remembers its map
    }
    ~GmViewFake() {
        if (Current() == this) {
            GmViewSetWorld(nullptr);
            DnStatScript::Remove();
            HelpGuideContextDestroy();
            Current() = nullptr;
        }
    }

    static GmViewFake& F() { return *Current(); }
    static const Agent* FindAgent(uint32_t agent) {
        auto it = F().agents.find(agent);
        return it == F().agents.end() ? nullptr : &it->second;
    }
    static const Player* FindPlayer(uint32_t player) {
        auto it = F().players.find(player);
        return it == F().players.end() ? nullptr : &it->second;
    }

    // The view's chat window, its heroes and the HUD ask the same world through the modules'
    // fakes; the chat sends nothing in these tests, and the player has no heroes unless a test
    // gives some.
    struct ChatMission : CMissionCliFake {
        uint32_t MissionCliGetMap() override { return F().map; }
        uint32_t MissionCliGetMapId() override { return F().mapId; }
        bool MissionCliIsObserver() override { return F().observer; }
        bool MissionCliIsGameMaster() override { return F().gameMaster; }
        bool MissionCliIsDeveloper() override { return F().gameMaster; }
    };
    struct ChatViews : CAvFake {
        uint32_t AvValidate(uint32_t agent) override { return FindAgent(agent) ? agent : 0u; }
    };
    struct ChatClient : CCharCliFake {
        uint32_t CharCliPlayerGetAgent(uint32_t player) override {
            return FindPlayer(player) ? FindPlayer(player)->agent : 0u;
        }
    };
    struct ChatComm : CCommCliFake {
        void CommCliSendLine(const char16_t*, uint32_t) override {
            F().calls.push_back("CommCliSendLine");
        }
        void CommCliDisplayText(uint32_t commType, const char16_t* text) override {
            F().lines.emplace_back(commType, std::u16string(text, TextCodedWords(text)));
        }
    };
    // The HUD's map label reads the map's display type.
    struct ChatGameUi : CGmFake {
        uint32_t GmMapGetDisplayType(uint32_t) override { return F().mapType; }
    };
    ChatMission mission;
    ChatViews views;
    ChatClient client;
    ChatComm comm;
    CGcFake gc;
    CUiFake ui;
    CTempltFake templates;
    ChatGameUi gameUi;
    static inline const GmViewWorld TABLE = {
        [] { return F().map; },
        [] { return F().observer; },
        [] { return F().mapId; },
        [] { return F().mapType; },
        [] { return F().mapFlags; },
        [] { return F().mapWorld; },
        [] { return F().sealedDeck; },
        [] { return F().district; },
        [] { return F().playerId; },
        [] { return F().controlled; },
        [](uint32_t player) { return FindPlayer(player) ? FindPlayer(player)->agent : 0u; },
        [](uint32_t player) { return FindPlayer(player) ? FindPlayer(player)->groupSize : 0u; },
        [](uint32_t player) { return FindPlayer(player) && FindPlayer(player)->leader; },
        [](uint32_t agent) { return FindAgent(agent) ? FindAgent(agent)->player : 0u; },
        [](uint32_t, TArray<uint32_t>* out) {
            for (uint32_t agent : F().found)
                out->Add(agent);
        },
        [](uint32_t agent) { return FindAgent(agent) ? agent : 0u; },
        [] { return F().focusAgent; },
        [](uint32_t, const Vector2&) { return F().picked; },
        [](uint32_t agent) { return FindAgent(agent) ? FindAgent(agent)->type : 0u; },
        [](uint32_t agent) { return FindAgent(agent) ? FindAgent(agent)->allegiance : 0u; },
        [](float dt) { F().updates.push_back(dt); },
        [](const Vector3&, const Vector3&) {},
        [] { return F().windowed; },
        [](uint32_t flag) {
            auto it = F().params.find(flag);
            return it == F().params.end() ? 0u : it->second;
        },
        [] { return F().cinematic; },
        [] { F().calls.push_back("ChatEnterGame"); },
        [] { F().calls.push_back("ChatLeaveGame"); },
        [](uint32_t on) { F().calls.push_back("CharCliSendToggle30 " + std::to_string(on)); },
        [](const char16_t*, uint32_t flags) {
            F().calls.push_back("PlaySound " + std::to_string(flags));
        },
        [](uint32_t ms) { F().calls.push_back("RenderServices " + std::to_string(ms)); },
        [] { return F().gameMaster; },
        [](uint32_t kind) {
            auto it = F().guildInvitations.find(kind);
            return it == F().guildInvitations.end() ? 0u : it->second;
        },
        [](uint32_t commType, const char16_t* text) {
            F().lines.emplace_back(commType, std::u16string(text, TextCodedWords(text)));
        },
    };
};
