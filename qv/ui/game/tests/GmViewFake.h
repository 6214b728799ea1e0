// qv/ui/game/tests/GmViewFake.h: a scripted world for the game view: the map the mission client
// reports, the players and agents the view asks about, the device's window mode, and what the
// view tells the chat, the sound, the UI's frame services and the comm client. Built, its fakes
// of those modules stand in and answer from its fields; Install makes it the world they answer
// from until the object goes.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "engine/gr/GrTrans.h"
#include "engine/gr/tests/support/GrFake.h"
#include "engine/sound/tests/support/SndFake.h"
#include "engine/text/Text.h"
#include "qv/agentview/tests/support/AvFake.h"
#include "qv/char/cli/tests/support/CharCliFake.h"
#include "qv/chat/tests/support/CtFake.h"
#include "qv/comm/tests/support/CommCliFake.h"
#include "qv/guild/cli/tests/support/GuildCliFake.h"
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
    std::vector<float> updates;       // the agent views' updates
    std::vector<std::string> calls;   // the chat, the observer option, the sounds, the services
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
        HelpGuideContextCreate();   // the view remembers its map
    }
    // Its mission, character and comm clients stand in again over scripts of theirs installed
    // after it: the view and the HUD ask one world.
    void InstallClients() {
        MissionCliSetScreens(&mission);
        CharCliSetScreens(&client);
        CommCliSetScreens(&comm);
    }
    ~GmViewFake() {
        if (Current() == this) {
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

    // The view, its chat window, its heroes and the HUD ask the same world through the
    // modules' fakes; the chat sends nothing in these tests, and the player has no heroes unless a
    // test gives some.
    struct ChatMission : CMissionCliFake {
        uint32_t MissionCliGetMap() override { return F().map; }
        uint32_t MissionCliGetMapId() override { return F().mapId; }
        uint32_t MissionCliGetMapType() override { return F().mapType; }
        uint32_t MissionCliGetMapFlags() override { return F().mapFlags; }
        uint32_t MissionCliGetMapWorld() override { return F().mapWorld; }
        bool MissionCliIsObserver() override { return F().observer; }
        bool MissionCliIsGameMaster() override { return F().gameMaster; }
        bool MissionCliIsDeveloper() override { return F().gameMaster; }
        bool MissionCliIsSealedDeckMap() override { return F().sealedDeck; }
        uint32_t MissionCliGetPlayerId() override { return F().playerId; }
        uint32_t MissionCliGetDistrict() override { return F().district; }
    };
    struct ChatViews : CAvFake {
        uint32_t AvValidate(uint32_t agent) override { return FindAgent(agent) ? agent : 0u; }
        uint32_t AvCharGetPlayerId(uint32_t agent) override {
            return FindAgent(agent) ? FindAgent(agent)->player : 0u;
        }
        void AvFindAgents(uint32_t, TArray<uint32_t>* out) override {
            for (uint32_t agent : F().found)
                out->Add(agent);
        }
        uint32_t AvGetFocusAgent() override { return F().focusAgent; }
        uint32_t AvPick(uint32_t, const Vector2&) override { return F().picked; }
        uint32_t AvGetType(uint32_t agent) override {
            return FindAgent(agent) ? FindAgent(agent)->type : 0u;
        }
        bool AvIsCinematic() override { return F().cinematic; }
        void AvUpdate(float elapsed) override { F().updates.push_back(elapsed); }
    };
    struct ChatClient : CCharCliFake {
        uint32_t CharCliAgentGetControlled() override { return F().controlled; }
        uint32_t CharCliPlayerGetAgent(uint32_t player) override {
            return FindPlayer(player) ? FindPlayer(player)->agent : 0u;
        }
        uint32_t CharCliPlayerGetGroupSize(uint32_t player) override {
            return FindPlayer(player) ? FindPlayer(player)->groupSize : 0u;
        }
        bool CharCliPlayerIsGroupLeader(uint32_t player) override {
            return FindPlayer(player) && FindPlayer(player)->leader;
        }
        uint32_t CharCliAgentGetAllegiance(uint32_t agent) override {
            return FindAgent(agent) ? FindAgent(agent)->allegiance : 0u;
        }
        void CharCliSendObserveAuto(uint32_t on) override {
            F().calls.push_back("CharCliSendObserveAuto " + std::to_string(on));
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
    // The chat edit takes the game's keys while the view exists.
    struct ViewChatEdit : CCtFake {
        void CtChatEditActivate() override { F().calls.push_back("ChatEnterGame"); }
        void CtChatEditDeactivate() override { F().calls.push_back("ChatLeaveGame"); }
    };
    struct ViewSounds : CSndFake {
        HSound SndPlay(const char16_t*, uint32_t flags) override {
            F().calls.push_back("PlaySound " + std::to_string(flags));
            return nullptr;
        }
    };
    // The device's window mode; the view's tests keep the renderer's own transforms.
    struct ViewDevice : CGrFake {
        Vector3* GrTransformUnprojectPoint(Vector3* out, float x, float y, bool far) override {
            return ::GrTransformUnprojectPoint(out, x, y, far);
        }
        bool GrDeviceIsWindowed() override { return F().windowed; }
    };
    struct ViewUi : CUiFake {
        void UiRunFrameServices(uint32_t elapsedMs) override {
            F().calls.push_back("RenderServices " + std::to_string(elapsedMs));
        }
    };
    struct ViewGuilds : CGuildCliFake {
        uint32_t GuildCliGetContextCounter(uint32_t kind) override {
            auto it = F().guildInvitations.find(kind);
            return it == F().guildInvitations.end() ? 0u : it->second;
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
    ViewChatEdit chatEdit;
    ViewSounds sounds;
    ViewDevice device;
    ViewGuilds guilds;
    CGcFake gc;
    ViewUi ui;
    CTempltFake templates;
    ChatGameUi gameUi;
};
