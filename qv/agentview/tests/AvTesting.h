// qv/agentview/tests/AvTesting.h: the views over the agent stand-in's world and a test map, with
// the modules above them scripted and the views' broadcasts recorded.
#pragma once
#include <array>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "base/testing/Testing.h"
#include "engine/agent/AgentRecords.h"
#include "engine/map/MapVis.h"
#include "engine/map/tests/MapTesting.h"
#include "platform/stub/Stub.h"
#include "qv/param/Param.h"
#include "qv/pref/Pref.h"
#include "qv/pref/PrefInt.h"
#include "qv/agentview/AvInt.h"
#include "qv/agentview/AvBroadcast.h"

struct AvBroadcastRecord {
    uint32_t msgId;
    std::vector<uint32_t> words;   // the payload's first words, or the value itself
};

// The world of the views; AvTest brings it up around each test, other fixtures call Up and Down.
struct AvWorld {
    // How many payload words each recorded message keeps; others keep the value.
    static uint32_t PayloadWords(uint32_t msgId) {
        switch (msgId) {
            case AV_MSG_TAG_ADDED:
            case AV_MSG_TAG_CHANGED:
                return 3;   // agent, full, full
            case AV_MSG_LEVEL:
                return 2;
            case AV_MSG_PROFESSIONS:
                return 3;
            default:
                return 0;
        }
    }
    static void Broadcast(uint32_t msgId, void* payload) {
        AvBroadcastRecord record{msgId, {}};
        const uint32_t words = PayloadWords(msgId);
        if (!words) {
            record.words.push_back(uint32_t(reinterpret_cast<uintptr_t>(payload)));
        } else {
            record.words.resize(words);
            memcpy(record.words.data(), payload, words * 4);
        }
        s_broadcasts.push_back(record);
    }
    static void Factory(uint32_t, uint32_t, uint32_t, AgentNotifyFunc* notify, uintptr_t*, float*,
                        uint32_t*) {
        *notify = [](const AgentNotifyRecord*) {};
    }
    static const AvOuterProcs* Outer() {
        static const AvOuterProcs procs = {
            [] { return s_mapKind; },
            [] { return s_mapId; },
            [] { return s_playerId; },
            [] { return false; },
            [](uint32_t playerId) { return playerId ? s_playerAgent : 0u; },
            [](uint32_t, float*, uint32_t*) { return false; },
            [](uint32_t) { return 3u; },
            [](uint32_t classId, AvClassInfo* out) {
                *out = AvClassInfo{s_classFlags, 0, 20, 0};
                return classId != 0;
            },
            [](uint32_t) -> const char16_t* { return s_name; },
            [](uint32_t, uint32_t agent, uint32_t) { return s_partyAgents.count(agent) ? 1u : 0u; },
            [](uint32_t agent, uint32_t, uint32_t, bool, const Vector3& position, HHandle* model,
               float* scale) -> HHandle {
                *model = s_body ? s_body(agent, position) : nullptr;
                *scale = s_bodyScale;
                // A composed body's composite: any handle of its own serves the views.
                if (!s_composed || !*model)
                    return nullptr;
                HHandle composite = HandleDuplicate(*model);
                s_worn.erase(composite);   // a new composite wears nothing yet
                return composite;
            },
            [](uint32_t agent, uint32_t slot) {
                const auto held = s_held.find(agent);
                return held == s_held.end() ? 0u : held->second[slot];
            },
            [](uint32_t) { return s_groupSize; },
            [] { return s_ownTagHidden; },
            [](uint32_t) { return s_guildTag; },
            [](uint32_t) { return s_guildRelation; },
            [](uint32_t id, bool light) {
                return light ? 0xff99ccffu * (id == 1) : 0xff0000ffu * (id == 1);
            },
            [](HHandle composite, uint32_t slot) {
                const auto worn = s_worn.find(composite);
                return worn == s_worn.end() ? 0u : worn->second[slot];
            },
            [](HHandle composite, uint32_t slot, uint32_t item, uint32_t) {
                s_worn[composite][slot] = item;
            },
            [](HHandle composite) { s_emblems[composite] = 0; },
            [](HHandle composite, uint32_t colour) {
                EXPECT_NE(colour, 0u) << "the composites assert a team colour";
                s_emblems[composite] = colour;
            },
        };
        return &procs;
    }

    static void Up() {
        // The preferences' defaults (the shadows' reach is one), none stored on the disk.
        const uint32_t resetLocal = ParamGetFlag(PARAM_FLAG_PREFRESETLOCAL);
        ParamSetFlag(PARAM_FLAG_PREFRESETLOCAL, 1);
        PrefTestReset();
        PrefInitialize();
        ParamSetFlag(PARAM_FLAG_PREFRESETLOCAL, resetLocal);
        AgentDefRegister(1, Factory);
        MapTestingSetRect(RectF{-8192, -8192, 8192, 8192});
        AgentSetWorldDims(MapGetRect());
        SeeEverything(true);
        AgentTestReset(0);
        s_broadcasts.clear();
        s_mapKind = 1;
        s_mapId = 0;
        s_playerId = 0;
        s_playerAgent = 0;
        s_classFlags = 0;
        s_name = u"Wanderer";
        s_partyAgents.clear();
        s_held.clear();
        s_worn.clear();
        s_emblems.clear();
        s_composed = false;
        s_groupSize = 1;
        s_ownTagHidden = 0;
        s_guildTag = nullptr;
        s_guildRelation = AV_GUILD_OTHER;
        s_body = nullptr;
        s_bodyScale = 1.0f;
        AvSetOuterProcs(Outer());
        AvSetBroadcast(Broadcast);
        AvInitialize();
        StubTakeCalls();
    }
    static void Down() {
        AvShutdown();
        AvSetBroadcast(nullptr);
        AvSetOuterProcs(nullptr);
        AgentTestReset(0);
        MapTestingReset();
        PrefTestReset();
    }

    // The map's visibility around the eye: every block seen, or none.
    static void SeeEverything(bool seen) {
        MapVisInitGrids();
        if (seen)
            MapVisFillVisible();
    }
    // The server creates an agent of definition 1 at (x, y) facing along (fx, fy).
    static void MakeAgent(uint32_t agent, float x, float y, float fx = 1.0f, float fy = 0.0f) {
        AgentMsgCreate record = AgentRecCreate(agent, 1, x, y);
        record.facing[0] = fx;
        record.facing[1] = fy;
        AgentTestSend(record);
    }
    // The client turns the agent's copy to face along (fx, fy).
    static void Face(uint32_t agent, float fx, float fy) {
        const float facing[2] = {fx, fy};
        AgentSetFacing(agent, facing, 1);
    }
    // An agent with a character view (class 1).
    static CharView* MakeChar(uint32_t agent, float x = 0.0f, float y = 0.0f) {
        MakeAgent(agent, x, y);
        AvCharCreate(agent, 1);
        return AvManagerFindChar(agent);
    }
    static std::vector<uint32_t> Ids() {
        std::vector<uint32_t> ids;
        for (const auto& record : s_broadcasts)
            ids.push_back(record.msgId);
        return ids;
    }

    static inline std::vector<AvBroadcastRecord> s_broadcasts;
    static inline uint32_t s_mapKind;
    static inline uint32_t s_mapId;
    static inline uint32_t s_playerId;
    static inline uint32_t s_playerAgent;
    static inline uint32_t s_classFlags;
    static inline const char16_t* s_name;
    static inline std::map<uint32_t, bool> s_partyAgents;
    static inline std::map<uint32_t, std::array<uint32_t, 2>> s_held;   // weapon slots 0, 1
    // What each body composite wears, by equipment slot.
    static inline std::map<HHandle, std::array<uint32_t, AV_CHAR_EQUIP_SLOTS>> s_worn;
    static inline bool s_composed;   // bodies come with a composite
    // The team colour each body composite's emblem is drawn in, 0 once dropped.
    static inline std::map<HHandle, uint32_t> s_emblems;
    static inline uint32_t s_groupSize;
    static inline uint32_t s_ownTagHidden;
    static inline const char16_t* s_guildTag;
    static inline uint32_t s_guildRelation;   // team colour 1 is the only one known
    static inline HModel (*s_body)(uint32_t agent, const Vector3& position);
    static inline float s_bodyScale;
};

class AvTest : public testing::Test, public AvWorld {
protected:
    void SetUp() override { Up(); }
    void TearDown() override { Down(); }
};
