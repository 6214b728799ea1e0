// The character client on one property context, with the agent and map stand-ins, recorders for
// its broadcasts and sent records, and the clients above it answered by the fixture.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/rtl/Log.h"
#include "base/rtl/Prop.h"
#include "base/testing/TestFiles.h"
#include "base/testing/Testing.h"
#include "engine/agent/AgentRecords.h"
#include "qv/agentview/Av.h"
#include "engine/map/tests/MapTesting.h"
#include "net/msg/Msg.h"
#include "net/msg/MsgChannel.h"
#include "net/msg/tests/MsgDispatchTesting.h"
#include "platform/stub/Stub.h"
#include "qv/char/cli/CharCliInt.h"
#include "qv/net/cli/tests/support/GcTestDriver.h"

struct CharCliBroadcastSeen {
    uint32_t id;
    uintptr_t payload;
    std::vector<uint32_t> words;   // the first words of a pointer payload, copied at once
};

// The bits of a float field.
inline uint32_t CharCliBits(float value) {
    uint32_t word;
    memcpy(&word, &value, 4);
    return word;
}

// Bytes of server messages as they come off the connection, little-endian.
struct CharCliWire {
    std::vector<uint8_t> bytes;
    CharCliWire& U8(uint32_t v) {
        bytes.push_back(uint8_t(v));
        return *this;
    }
    CharCliWire& U16(uint32_t v) { return U8(v).U8(v >> 8); }
    CharCliWire& U32(uint32_t v) { return U16(v).U16(v >> 16); }
    CharCliWire& Text(const std::u16string& text) {
        U16(uint32_t(text.size()));
        for (char16_t c : text)
            U16(c);
        return *this;
    }
    CharCliWire& Words(std::initializer_list<uint32_t> words) {
        U16(uint32_t(words.size()));
        for (uint32_t word : words)
            U32(word);
        return *this;
    }
};

class CharCliTest : public testing::Test {
protected:
    static inline std::vector<CharCliBroadcastSeen> s_broadcasts;
    static inline std::vector<std::vector<uint32_t>> s_sent;
    static inline uint32_t s_playerId;
    static inline uint32_t s_mapKind;
    static inline std::map<uint32_t, uint32_t> s_itemTypes;
    static inline uint32_t s_inventoryId;
    static inline std::map<uint32_t, uint32_t> s_equipped;   // equipment slot -> item
    static inline std::map<uint32_t, CharCliItemLook> s_itemLooks;
    static inline std::vector<std::string> s_partyCalls;
    static inline uint32_t s_payloadWords;
    static inline uint32_t s_mapId;
    static inline uint32_t s_chapterAccess;
    static inline uint32_t s_chapterAccessPvp;
    static inline std::set<uint32_t> s_partyPlayers;
    static inline std::set<uint32_t> s_partyAgents;
    static inline std::vector<std::pair<uint32_t, uint32_t>> s_viewBroadcasts;
    // The view handlers the client routed to: "handler, agent, values".
    static inline std::vector<std::string> s_viewCalls;
    static inline std::set<std::u16string> s_ignored;        // names the friends list ignores
    static inline std::vector<std::string> s_serviceCalls;   // party value, downloads, prefs
    // Reads a pointer payload while it is valid, for records that point further.
    static inline std::function<void(uint32_t id, void* payload)> s_onBroadcast;
    static inline std::vector<std::pair<uint32_t, std::u16string>> s_commTexts;
    static inline std::map<uint32_t, uint32_t>
        s_quantities;   // how many words of the next pointer payloads to copy

    static void Broadcast(uint32_t id, void* payload) {
        CharCliBroadcastSeen seen{id, reinterpret_cast<uintptr_t>(payload), {}};
        if (payload && s_payloadWords)
            seen.words.assign(static_cast<uint32_t*>(payload),
                              static_cast<uint32_t*>(payload) + s_payloadWords);
        s_broadcasts.push_back(seen);
        if (s_onBroadcast)
            s_onBroadcast(id, payload);
    }
    static void Send(const void* record, uint32_t bytes) {
        std::vector<uint32_t> words(bytes / 4);
        memcpy(words.data(), record, bytes);
        s_sent.push_back(words);
    }
    static const CharCliOuterProcs* Outer() {
        static const CharCliOuterProcs procs = {
            [] { return s_playerId; },
            [] { return s_mapKind; },
            [](uint32_t token, uint32_t n) -> uint32_t { return n < 2 ? token * 10 + n + 1 : 0; },
            [](uint32_t party, uint32_t agent) {
                s_partyCalls.push_back("set " + std::to_string(party) + "," +
                                       std::to_string(agent));
            },
            [](uint32_t party, uint32_t agent) {
                s_partyCalls.push_back("clear " + std::to_string(party) + "," +
                                       std::to_string(agent));
            },
            [](uint32_t item) { return s_itemTypes.count(item) ? s_itemTypes[item] : 0u; },
            [] { return s_mapId; },
            [] { return s_chapterAccess; },
            [] { return s_chapterAccessPvp; },
            [](uint32_t party, uint32_t player) {
                return uint32_t(party == 0 && s_partyPlayers.count(player));
            },
            [](uint32_t party, uint32_t agent) {
                return uint32_t(party == 0 && s_partyAgents.count(agent));
            },
            [](uint32_t item) { return s_quantities.count(item) ? s_quantities[item] : 0u; },
            [](const char16_t* name) { return uint32_t(s_ignored.count(name)); },
            [](uint32_t playerId, uint32_t value) {
                s_serviceCalls.push_back("party value " + std::to_string(playerId) + "," +
                                         std::to_string(value));
            },
            [](uint32_t count, const uint32_t* ids, uint32_t flags) {
                for (uint32_t i = 0; i < count; ++i)
                    s_serviceCalls.push_back("download " + std::to_string(ids[i]) + "," +
                                             std::to_string(flags));
            },
            [](uint32_t bytes, const void* data) {
                s_serviceCalls.push_back(
                    "char prefs " +
                    (data ? std::string(static_cast<const char*>(data), bytes) : "null"));
            },
            [](uint32_t pref, uint32_t value) {
                s_serviceCalls.push_back("value " + std::to_string(pref) + "," +
                                         std::to_string(value));
            },
            [](uint32_t pref, uint32_t value) {
                s_serviceCalls.push_back("flag " + std::to_string(pref) + "," +
                                         std::to_string(value));
            },
            [] { return s_inventoryId; },
            [](uint32_t slot) { return s_equipped.count(slot) ? s_equipped[slot] : 0u; },
            [](uint32_t item, CharCliItemLook* look) {
                if (!s_itemLooks.count(item))
                    return false;
                *look = s_itemLooks[item];
                return true;
            },
            [](uint32_t commType, const char16_t* text) {
                s_commTexts.emplace_back(commType, text);
            },
        };
        return &procs;
    }

    void SetUp() override {
        MapTestingReset();
        s_broadcasts.clear();
        s_sent.clear();
        s_playerId = 0;
        s_mapKind = 1;
        s_itemTypes.clear();
        s_inventoryId = 0;
        s_equipped.clear();
        s_itemLooks.clear();
        s_partyCalls.clear();
        s_payloadWords = 0;
        s_mapId = 12;
        s_chapterAccess = 0xFFFFFFFF;
        s_chapterAccessPvp = 0xFFFFFFFF;
        s_partyPlayers.clear();
        s_partyAgents.clear();
        s_quantities.clear();
        s_ignored.clear();
        s_serviceCalls.clear();
        s_onBroadcast = nullptr;
        s_commTexts.clear();
        CharCliSetOuterProcs(Outer());
        CharCliSetBroadcastProc(Broadcast);
        s_viewBroadcasts.clear();
        s_viewCalls.clear();
        CharCliSetViewObserver(
            [](const char* handler, uint32_t agent, std::initializer_list<double> args) {
                std::string text = std::string(handler) + ", " + std::to_string(agent);
                for (double arg : args) {
                    char word[32];
                    snprintf(word, sizeof word, ", %.10g", arg);
                    text += word;
                }
                s_viewCalls.push_back(text);
            });
        AvSetBroadcast([](uint32_t msgId, void* payload) {   // the agent views' own, as values
            s_viewBroadcasts.push_back({msgId, uint32_t(reinterpret_cast<uintptr_t>(payload))});
        });
        CharCliSetSendProc(Send);
        CharCliRegisterProps();
        static bool s_registered;
        if (!s_registered) {
            CharCliRegisterMessages();
            s_registered = true;
        }
        m_channel = MsgChannelAcquire(0, 0, &m_maxRecordBytes);
        ASSERT_TRUE(m_channel);
        m_context = PropContextCreate(PROP_CREATE_INTERACTIVE);
        PropContextSet(m_context);
        MapTestingOpen();   // the character walks on the current map
        AgentSetWorldDims({-8192, -8192, 8192, 8192});
        m_log = LogQueueCreate(0);
        // Models read ahead (skill effects, ghosts) are looked for in the file double, which
        // counts the asks and has no file: no archive is needed.
        TestFilesInstall();
        (void)StubTakeCalls();
    }

    void TearDown() override {
        TestFilesRemove();
        // The owners hear of every removal, so their objects go with the agents.
        AgentClearAll(1);
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
        MsgChannelDecRef(m_channel);
        LogQueueDestroy(m_log);
        CharCliSetOuterProcs(nullptr);
        AvSetBroadcast(nullptr);
        CharCliSetViewObserver(nullptr);
        CharCliSetBroadcastProc(nullptr);
        CharCliSetSendProc(nullptr);
    }

    static std::vector<std::string> TakeViewCalls() { return std::exchange(s_viewCalls, {}); }
    // Hands a native record {id, fields} to the stub registered for its id.
    void Receive(const std::vector<uint32_t>& record) {
        MsgTestDispatchNative(m_channel, m_maxRecordBytes, record);
    }
    // Runs the bytes through the connection's unpacker, which hands each record to its stub;
    // false when the unpacker finds the bytes break a definition.
    bool Feed(const CharCliWire& wire) { return CGcTestDriver().SendStream(wire.bytes); }
    // Words of a record with a text of `chars` units at its end.
    static std::vector<uint32_t> WithText(std::vector<uint32_t> words, const char16_t* text,
                                          uint32_t chars) {
        const size_t at = words.size();
        words.resize(at + chars / 2);
        memcpy(words.data() + at, text, std::char_traits<char16_t>::length(text) * 2);
        return words;
    }

    // The server creates the agent of a definition, standing at `at` facing +x.
    static void CreateAgent(uint32_t agent, uint32_t agentDef, uint32_t classId, uint32_t team,
                            AgentPoint at = {0, 0, 0, 0}) {
        AgentMsgCreate record = AgentRecCreate(agent, agentDef, at.x, at.y);
        record.serverValue = classId;
        record.teamToken = team;
        record.plane = uint32_t(at.plane);
        AgentTestSend(record);
    }
    void Create(uint32_t agent, uint32_t classId, uint32_t team, AgentPoint at = {0, 0, 0, 0}) {
        CreateAgent(agent, QV_AGENTDEF_CHAR, classId, team, at);
        m_agents.push_back(agent);
    }
    // The server's clock: set, and advanced (its timers fire on the way).
    static void SetTime(uint32_t ms) { AgentTestSend(AgentRecTimeSet(ms)); }
    static void Advance(uint32_t ms) { AgentTestSend(AgentRecTime(ms)); }
    // The server places the agent (ending client control of it).
    static void Place(uint32_t agent, const AgentPoint& at) {
        AgentTestSend(AgentRecTeleport(agent, at.x, at.y, uint32_t(at.plane)));
    }

    // Makes agent 5 player 7's controlled character at the origin, facing +x.
    CharCliCharacter* MakeControlled(uint32_t team = 0x100) {
        s_playerId = 7;
        Receive({CHAR_MSG_TEAM_TOKEN, team});
        Receive(WithText({CHAR_MSG_PLAYER_SET, 7, 5, 0, 0, 0, 0}, u"Ann", 32));
        Create(5, CHAR_CLASS_PLAYER_BASE + 7, team);
        return CharCliGetControlledChar();
    }

    std::vector<uint32_t> BroadcastIds() const {
        std::vector<uint32_t> ids;
        for (const auto& seen : s_broadcasts)
            ids.push_back(seen.id);
        return ids;
    }

    std::vector<std::u16string> Logs() { return TestLogTake(m_log); }

    PropContext* m_context = nullptr;
    MsgChannel* m_channel = nullptr;
    uint32_t m_maxRecordBytes = 0;
    LogQueueReader* m_log = nullptr;
    std::vector<uint32_t> m_agents;
};
