// The mission client against the loopback authentication and game servers: enter replies, the
// game connect and its deferred redirects, the resume record around a dropped connection, the
// map messages, and server data that the client refuses without ending.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/File.h"
#include "base/rtl/Log.h"
#include "base/rtl/Prop.h"
#include "base/rtl/Time.h"
#include "base/testing/Testing.h"
#include "engine/frame/Frame.h"
#include "engine/map/tests/MapTesting.h"
#include "engine/text/Text.h"
#include "platform/stub/Stub.h"
#include "qv/char/cli/CharCli.h"
#include "qv/download/Download.h"
#include "qv/mission/MissionCliInt.h"
#include "qv/net/cli/GcApi.h"
#include "qv/net/cli/GcAuthCmd.h"
#include "qv/net/cli/GcGame.h"
#include "qv/net/cli/GcTransResult.h"
#include "qv/net/cli/tests/support/GcTestAuthServerFixture.h"
#include "qv/char/cli/CharCliBroadcast.h"

namespace {

constexpr uint32_t GAME_TYPE = 4;
constexpr uint32_t MAP_ID = 12;
constexpr uint32_t VALUE = 77;

// What a frame heard: the message id and the payload's words as the test reads them.
struct GameHeard {
    uint32_t msgId;
    std::vector<uint32_t> words;
    bool operator==(const GameHeard&) const = default;
};

std::ostream& operator<<(std::ostream& out, const GameHeard& heard) {
    out << std::hex << heard.msgId << std::dec << " {";
    for (uint32_t word : heard.words)
        out << " " << word;
    return out << " }";
}

class MissionGameTest : public GcClientTest {
public:
    static inline std::vector<GameHeard> s_heard;
    static inline uint32_t s_mapLoadResult = 0;
    static inline std::u16string s_lastText;

protected:
    void SetUp() override {
        GcClientTest::SetUp();
        s_heard.clear();
        s_mapLoadResult = 0;
        s_lastText.clear();
        CharCliRegisterProps();   // the leave sequence resets the character client
        MissionCliRegisterProps();
        StubTakeCalls();
    }

    // The network layer's results stop reaching the mission client before the layer shuts down.
    void TearDown() override {
        if (EventTestGetContextCount() && m_started)
            Call([] { MissionCliUnregisterEvents(); });
        m_started = false;
        GcClientTest::TearDown();
    }

    // The client with the mission client's messages, events and a listening frame.
    void Start() {
        m_auth.SetMapServer(GcLoopback(m_game.Port()), GAME_TYPE, MAP_ID, VALUE);
        StartClient([] {
            MissionCliRegisterMessages();
            static uint32_t s_device;   // the frame tree keeps it and never draws here
            FrameInitialize(reinterpret_cast<HGrDevice>(&s_device));
            FrameId listener = FrameCreate(FRAME_ID_ROOT, 0, 0, Listener, nullptr, nullptr);
            for (uint32_t msg : std::initializer_list<uint32_t>{
                     UI_MSG_MISSION_ENTER_BEGIN, UI_MSG_MISSION_ENTER_RESULT,
                     UI_MSG_MISSION_GAME_CLOSED, UI_MSG_MISSION_MAP_LOAD, UI_MSG_TEXT_LINE,
                     UI_MSG_MISSION_DISTRICT, UI_MSG_MISSION_PLAYER_FLAGS})
                FrameMsgRegister(listener, msg);
            MissionCliRegisterEvents();
        });
        m_started = true;
        ASSERT_TRUE(WaitAuthCurrent());
    }

    // A default enter answered with GAME_TYPE, MAP_ID and VALUE, up to the game connection.
    void Enter() {
        Call([] { MissionCliEnterDefault(nullptr); });
        ASSERT_TRUE(WaitHeard(UI_MSG_MISSION_ENTER_RESULT));
        ASSERT_TRUE(m_game.WaitEncrypted(0));
    }

    static std::vector<GameHeard> HeardOf(uint32_t msgId) {
        std::vector<GameHeard> out;
        for (const GameHeard& heard : s_heard)
            if (heard.msgId == msgId)
                out.push_back(heard);
        return out;
    }
    static bool WaitHeard(uint32_t msgId, size_t count = 1) {
        return RunUntil([=] { return HeardOf(msgId).size() >= count; });
    }
    static void PostEvent(uint32_t code, const void* data, uint32_t bytes) {
        std::vector<uint8_t> copy(static_cast<const uint8_t*>(data),
                                  static_cast<const uint8_t*>(data) + bytes);
        Call([=] { ASSERT_TRUE(EventPost(EventContextGetActive(), 0, code, copy.data(), bytes)); });
        Step();
    }
    // The minute field of the resume record, 0 without one.
    static uint32_t ResumeMinute() {
        uint32_t minute = 0;
        Call([&] {
            if (HFile file = FileOpenId(MISSION_RESUME_FILE_ID, FILE_OPEN_READ, nullptr)) {
                uint32_t bytes = 0;
                const auto* data = static_cast<const uint8_t*>(FileLock(file, &bytes));
                if (bytes == MISSION_RESUME_BYTES)
                    memcpy(&minute, data + 65, 4);
                FileUnlock(file, data);
                HandleRelease(file);
            }
        });
        return minute;
    }
    static uint32_t ResumeBytes() {
        uint32_t bytes = 0;
        Call([&] {
            if (HFile file = FileOpenId(MISSION_RESUME_FILE_ID, FILE_OPEN_READ, nullptr)) {
                const void* data = FileLock(file, &bytes);
                FileUnlock(file, data);
                HandleRelease(file);
            }
        });
        return bytes;
    }
    void EndConnection(bool drop, uint32_t reason);
    bool m_started = false;
    bool WaitGameMessages(uint32_t id, size_t count = 1) {
        return RunUntil([&] { return m_game.Messages(id).size() >= count; });
    }

private:
    static uint32_t Listener(const FrameMsgHdr* hdr, void* payload, void* out) {
        GameHeard heard{hdr->msgId, {}};
        switch (hdr->msgId) {
            case UI_MSG_MISSION_ENTER_BEGIN: {
                const auto* begin = static_cast<const MissionEnterBegin*>(payload);
                heard.words = {begin->mapId, begin->sameMap, begin->serverDriven};
                break;
            }
            case UI_MSG_MISSION_ENTER_RESULT: {
                const auto* result = static_cast<const MissionEnterResult*>(payload);
                heard.words = {result->result, result->extra};
                break;
            }
            case UI_MSG_MISSION_GAME_CLOSED:
                heard.words = {*static_cast<const uint32_t*>(payload)};
                break;
            case UI_MSG_MISSION_MAP_LOAD: {
                const auto* load = static_cast<const MissionMapLoad*>(payload);
                heard.words = {load->mapId, load->map, uint32_t(std::lround(load->facing * 1000)),
                               load->connectFlags};
                *load->result = s_mapLoadResult;
                break;
            }
            case UI_MSG_TEXT_LINE: {
                const auto* line = static_cast<const MissionChatLine*>(payload);
                s_lastText = line->text;
                heard.words = {line->color};
                break;
            }
            case UI_MSG_MISSION_PLAYER_FLAGS:
                break;
            case UI_MSG_MISSION_DISTRICT:
                heard.words = {uint32_t(reinterpret_cast<uintptr_t>(payload))};
                break;
            default:
                return FrameDefProc(hdr, payload, out);
        }
        s_heard.push_back(heard);
        return 0;
    }
};

// The 64 connect bytes: {hello, build, program, a, b, c, ... 16 ids ..., d, e}.
std::vector<uint32_t> ConnectWords(const std::vector<uint8_t>& prologue) {
    uint32_t words[16] = {};
    if (!prologue.empty())
        memcpy(words, prologue.data(), std::min(prologue.size(), sizeof words));
    return {words[3], words[4], words[5], words[14], words[15]};
}

}   // namespace

TEST_F(MissionGameTest, EnterReplyBeginsTheEntryAndConnects) {
    Start();
    Call([] { MissionCliEnterDefault(&VALUE); });
    ASSERT_TRUE(WaitHeard(UI_MSG_MISSION_ENTER_RESULT));
    EXPECT_EQ(HeardOf(UI_MSG_MISSION_ENTER_BEGIN),
              (std::vector<GameHeard>{{UI_MSG_MISSION_ENTER_BEGIN, {MAP_ID, 0, 1}}}));
    EXPECT_EQ(HeardOf(UI_MSG_MISSION_ENTER_RESULT),
              (std::vector<GameHeard>{{UI_MSG_MISSION_ENTER_RESULT, {0, 0}}}));
    ASSERT_TRUE(m_game.WaitConnections(1));
    // game type, map, value, the guild's mark, and the request's flag as extra
    EXPECT_EQ(ConnectWords(m_game.Conn(0)->Prologue()),
              (std::vector<uint32_t>{GAME_TYPE, MAP_ID, VALUE, 0, 1}));
    Call([] {
        EXPECT_FALSE(MissionCliIsEnterPending());
        EXPECT_TRUE(MissionCliCtx().playerFlags & PLAYER_FLAG_CONNECTED);
        ExeAddr target;
        MissionCliGetEnterTarget(&target);
        EXPECT_EQ(target.address, GcLoopback(1).address);
    });
}

// A refused default entry without a map is the player's to see; a refused game entry is tried
// once more anywhere (game type 1), and only that second refusal is shown.
TEST_F(MissionGameTest, RefusalTwentyIsRetriedOnlyForGameEntries) {
    m_auth.SetRefuse(GC_AUTH_CMD_MAP_SERVER, 20);
    Start();
    Call([] { MissionCliEnterDefault(nullptr); });
    ASSERT_TRUE(WaitHeard(UI_MSG_MISSION_ENTER_RESULT));
    EXPECT_EQ(m_auth.Messages(GC_AUTH_CMD_MAP_SERVER).size(), 1u);
    EXPECT_EQ(HeardOf(UI_MSG_MISSION_ENTER_RESULT)[0].words[0], 20u);

    Call([] {
        const uint32_t parameter[4] = {1, 2, 3, 4};
        MissionCliEnterGame(7, parameter);
    });
    ASSERT_TRUE(WaitHeard(UI_MSG_MISSION_ENTER_RESULT, 2));
    const std::vector<GcClientMessage> requests = m_auth.Messages(GC_AUTH_CMD_MAP_SERVER);
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(GcRecordWord(requests[1], 8), 7u);
    EXPECT_EQ(GcRecordWord(requests[2], 8), 1u);
    EXPECT_EQ(GcRecordWord(requests[2], 12), 0u);
    EXPECT_TRUE(HeardOf(UI_MSG_MISSION_ENTER_BEGIN).empty());
    Call([] { EXPECT_EQ(MissionCliRetryEnter(), uint32_t(MISSION_REQUEST_REDIRECT)); });
    ASSERT_TRUE(WaitHeard(UI_MSG_MISSION_ENTER_RESULT, 3));
    EXPECT_EQ(m_auth.Messages(GC_AUTH_CMD_MAP_SERVER).size(), 4u);
}

// A cancelled request ends quietly.
TEST_F(MissionGameTest, CancelEndsTheRequestQuietly) {
    m_auth.SetSilent(GC_AUTH_CMD_MAP_SERVER);
    Start();
    Call([] { MissionCliEnterDefault(nullptr); });
    ASSERT_TRUE(RunUntil([&] { return !m_auth.Messages(GC_AUTH_CMD_MAP_SERVER).empty(); }));
    Call([] {
        EXPECT_TRUE(MissionCliIsEnterPending());
        MissionCliCancelEnter();
        EXPECT_TRUE(MissionCliCtx().sessionFlags & MISSION_SESSION_ENTER_CANCELLED);
    });
    ASSERT_TRUE(RunUntil([] {
        bool pending = true;
        Call([&] { pending = MissionCliIsEnterPending(); });
        return !pending;
    }));
    EXPECT_TRUE(HeardOf(UI_MSG_MISSION_ENTER_RESULT).empty());
}

// A redirect that arrives while a connect is still open waits for its result; a later one
// replaces it.
TEST_F(MissionGameTest, ConnectResultStartsTheDeferredRedirect) {
    Start();
    Enter();
    Call([] { MissionCliCtx().sessionFlags |= MISSION_SESSION_ENTER_PENDING; });
    for (uint32_t map : {30u, 31u})
        CGcRecord(MISSION_MSG_REDIRECT)
            .Address(GcLoopback(1))
            .U32(9)      // game type
            .U32(0xFE)   // territory -2
            .U32(map)
            .U32(1)   // outpost
            .U32(55)
            .SendOn(*m_game.Conn(0));
    ASSERT_TRUE(RunUntil([] {
        uint32_t mapId = 0;
        Call([&] { mapId = MissionCliCtx().deferredEnter.mapId; });
        return mapId == 31;
    }));
    EXPECT_EQ(HeardOf(UI_MSG_MISSION_ENTER_BEGIN).size(), 1u);
    Call([] { EXPECT_EQ(GcGetTerritory(), -2); });

    GcConnectGameResult failed{};
    failed.error = 5;
    PostEvent(GC_CODE_CONNECT_GAME, &failed, sizeof failed);
    ASSERT_TRUE(WaitHeard(UI_MSG_MISSION_ENTER_BEGIN, 2));
    EXPECT_EQ(HeardOf(UI_MSG_MISSION_ENTER_BEGIN)[1].words, (std::vector<uint32_t>{31, 0, 1}));
    EXPECT_EQ(HeardOf(UI_MSG_MISSION_ENTER_RESULT).back().words[0], 5u);
    ASSERT_TRUE(RunUntil([&] { return m_game.ConnectionCount() == 2; }, 100));
    ASSERT_TRUE(RunUntil([&] { return m_game.Conn(1)->Prologue().size() == 64; }));
    EXPECT_EQ(ConnectWords(m_game.Conn(1)->Prologue()), (std::vector<uint32_t>{9, 31, 55, 0, 0}));
    Call([] { EXPECT_EQ(MissionCliCtx().enterTarget.outpostFlag, 1u); });
}

// A drop while the resume timer runs keeps the record for a later resume; any other end of
// the connection deletes it. Either way a connected session is left.
void MissionGameTest::EndConnection(bool drop, uint32_t reason) {
    Start();
    Enter();
    const uint8_t guid[MISSION_GUID_BYTES] = {0x42};
    Call([&] {
        MissionCliSetCharacterGuid(guid);
        MissionCliCtx().enterTarget.outpostFlag = 1;   // entered an outpost
    });
    CGcRecord(MISSION_MSG_MAP_READY).SendOn(*m_game.Conn(0));
    ASSERT_TRUE(RunUntil([] { return ResumeBytes() == MISSION_RESUME_BYTES; }));
    Call([&] {
        EXPECT_TRUE(MissionCliHasResumeRecord(guid));
        EXPECT_TRUE(MissionCliCtx().sessionFlags & MISSION_SESSION_RESUME_TIMER);
    });
    StubTakeCalls();
    if (drop)
        m_game.Conn(0)->Drop();
    else
        PostEvent(GC_CODE_GAME_LOST, &reason, sizeof reason);
    ASSERT_TRUE(WaitHeard(UI_MSG_MISSION_GAME_CLOSED));
    EXPECT_EQ(HeardOf(UI_MSG_MISSION_GAME_CLOSED)[0].words[0], reason);
    EXPECT_EQ(ResumeBytes(), drop ? MISSION_RESUME_BYTES : 0u);
    // The leave sequence ran to its end: the connected flag goes after its last step.
    Call([&] {
        EXPECT_EQ(MissionCliCtx().playerFlags & PLAYER_FLAG_CONNECTED, 0u);
        EXPECT_EQ(MissionCliCtx().sessionFlags, 0u);
        EXPECT_EQ(MissionCliHasResumeRecord(guid), drop);
    });
}

TEST_F(MissionGameTest, DropKeepsTheResumeRecordAndResumeEntersItsMap) {
    EndConnection(true, 7);
    Call([] { EXPECT_EQ(MissionCliResume(), 1u); });
    ASSERT_TRUE(WaitHeard(UI_MSG_MISSION_ENTER_BEGIN, 2));
    EXPECT_EQ(HeardOf(UI_MSG_MISSION_ENTER_BEGIN)[1].words, (std::vector<uint32_t>{MAP_ID, 0, 0}));
    ASSERT_TRUE(WaitHeard(UI_MSG_MISSION_ENTER_RESULT, 2));
    EXPECT_EQ(HeardOf(UI_MSG_MISSION_ENTER_RESULT)[1].words[0], 0u);
}

TEST_F(MissionGameTest, AnyOtherEndDeletesTheResumeRecord) {
    EndConnection(false, 1);
    Call([] { EXPECT_EQ(MissionCliResume(), 0u); });
}

// While the map is shown the record is written again every minute; once the connection has
// dropped it is good for ten minutes.
TEST_F(MissionGameTest, ResumeRecordIsRewrittenEveryMinuteAndExpiresAfterTen) {
    Start();
    Enter();
    Call([] { MissionCliCtx().enterTarget.outpostFlag = 1; });
    CGcRecord(MISSION_MSG_MAP_READY).SendOn(*m_game.Conn(0));
    ASSERT_TRUE(RunUntil([] { return ResumeMinute() != 0; }));
    const uint32_t written = ResumeMinute();
    Step(61000);
    Step();
    EXPECT_GT(ResumeMinute(), written);

    m_game.Conn(0)->Drop();
    ASSERT_TRUE(WaitHeard(UI_MSG_MISSION_GAME_CLOSED));
    const uint8_t noGuid[MISSION_GUID_BYTES] = {};
    Call([&] { EXPECT_TRUE(MissionCliHasResumeRecord(noGuid)); });
    for (int i = 0; i < 11; ++i)
        Step(60000);
    Call([&] {
        EXPECT_FALSE(MissionCliHasResumeRecord(noGuid));
        EXPECT_EQ(MissionCliResume(), 0u);
    });
}

// The map messages set the map; a file that loads is confirmed (server-driven only), one that
// does not is reported.
TEST_F(MissionGameTest, MapMessagesLoadTheMapAndReportTheOutcome) {
    Start();
    Enter();
    const int64_t serverTime = int64_t(TimeGetRealTime()) + 1000000000000;
    s_mapLoadResult = 1;
    CGcRecord(MISSION_MSG_MAP_FILE)
        .U32(5000)
        .U32(0)
        .U32(0)
        .U32(0)
        .U32(255)   // facing: 2 pi
        .U32(6)
        .Bytes(&serverTime, 8)
        .SendOn(*m_game.Conn(0));
    ASSERT_TRUE(WaitGameMessages(MISSION_CMD_MAP_LOADED));
    uint8_t machineId[16];
    Call([&] { GcGetMachineId(machineId); });
    EXPECT_EQ(GcRecordBytes(m_game.Messages(MISSION_CMD_MAP_LOADED)[0], 4, 16),
              std::vector<uint8_t>(machineId, machineId + 16));
    EXPECT_EQ(HeardOf(UI_MSG_MISSION_MAP_LOAD)[0].words,
              (std::vector<uint32_t>{MISSIONS, MISSION_MAPS, 6283, 6}));

    s_mapLoadResult = 0;
    CGcRecord(MISSION_MSG_MAP_ENTER)
        .U32(9)   // player id
        .U32(MAP_ID)
        .U32(MISSION_MAP_OUTPOST)
        .U32(3)   // district
        .U32(2)   // district language
        .U32(0)   // not observing
        .U32(5000)
        .U32(0)
        .U32(0)
        .U32(0)
        .U32(0)
        .U32(7)
        .Text(u"Aster", 20)
        .Bytes(&serverTime, 8)
        .SendOn(*m_game.Conn(0));
    ASSERT_TRUE(WaitGameMessages(MISSION_CMD_MAP_LOAD_FAILED));
    EXPECT_EQ(HeardOf(UI_MSG_MISSION_MAP_LOAD)[1].words,
              (std::vector<uint32_t>{MAP_ID, MISSION_MAP_OUTPOST, 0, 7}));
    EXPECT_EQ(m_game.Messages(MISSION_CMD_MAP_LOADED).size(), 1u);   // not server-driven
    Call([] {
        EXPECT_EQ(MissionCliGetMapId(), MAP_ID);
        EXPECT_EQ(MissionCliGetPlayerMapId(), MAP_ID);
        EXPECT_EQ(MissionCliGetPlayerId(), 9u);
        EXPECT_EQ(MissionCliGetDistrict(), 3u);
        EXPECT_EQ(std::u16string(MissionCliGetCharacterName()), u"Aster");
        const int64_t offset = MissionCliCtx().serverTimeOffset;
        EXPECT_NEAR(double(offset), 1e12, 1e9);   // less the context time the test ran
    });

    // Any server time comes back as the server sent it, the offset wrapping as it must.
    const uint64_t farTime = 0x8000000000000000;
    s_mapLoadResult = 1;
    CGcRecord(MISSION_MSG_MAP_FILE)
        .U32(5000)
        .Zeros(16)
        .U32(6)
        .Bytes(&farTime, 8)
        .SendOn(*m_game.Conn(0));
    ASSERT_TRUE(WaitGameMessages(MISSION_CMD_MAP_LOADED, 2));
    Call([&] { EXPECT_LT(MissionCliGetServerTime() - farTime, 100000000u); });   // 10 s
}

TEST_F(MissionGameTest, CommandsReachTheServerFieldByField) {
    Start();
    Enter();
    Call([] {
        const uint8_t appearance[8] = {0x11, 0x22, 0x33, 0x44, 0, 0, 0, 0};
        MissionCliSelectCharacter(u"Aster Vale", appearance);
        MissionCliSetTextLanguage(3);
        MissionCliSetSecondLanguage(11);   // no such language: nothing sent
    });
    ASSERT_TRUE(WaitGameMessages(MISSION_CMD_TEXT_LANGUAGE));
    const GcClientMessage select = m_game.Messages(MISSION_CMD_SELECT_CHARACTER).at(0);
    ASSERT_EQ(select.record.size(), 52u);
    EXPECT_EQ(GcRecordText(select, 4, 20), u"Aster Vale");
    EXPECT_EQ(GcRecordBytes(select, 44, 8),
              (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44, 0, 0, 0, 0}));
    EXPECT_EQ(GcRecordWord(m_game.Messages(MISSION_CMD_TEXT_LANGUAGE)[0], 4), 3u);

    // PvP mode with the connect done: the languages go as c2s 135.
    CGcRecord(MISSION_MSG_PVP_LOADED).SendOn(*m_game.Conn(0));
    ASSERT_TRUE(WaitGameMessages(MISSION_CMD_PVP_LANGUAGES));
    EXPECT_TRUE(m_game.Messages(MISSION_CMD_SECOND_LANGUAGE).empty());

    Call([] { MissionCliDisconnect(); });
    ASSERT_TRUE(WaitGameMessages(GC_GAME_CMD_LEAVE));
}

// Server data that would break our invariants is logged with the operation's name and dropped;
// the program goes on.
TEST_F(MissionGameTest, ServerDataOutsideTheRulesIsLoggedAndDropped) {
    Start();
    Enter();
    LogQueueReader* log = LogQueueCreate(0);
    // A second connect report while connected.
    GcConnectGameResult again{};
    PostEvent(GC_CODE_CONNECT_GAME, &again, sizeof again);
    // Maps past the table, by redirect and by map state.
    CGcRecord(MISSION_MSG_ERROR_REDIRECT).U32(900).SendOn(*m_game.Conn(0));
    CGcRecord(MISSION_MSG_MAP_STATE)
        .U32(1)
        .U32(900)
        .U32(0)
        .U32(0)
        .U32(0)
        .U32(0)
        .SendOn(*m_game.Conn(0));
    // Map files that are no archive file.
    CGcRecord(MISSION_MSG_MAP_FILE)
        .U32(0)
        .U32(0)
        .U32(0)
        .U32(0)
        .U32(0)
        .U32(0)
        .Zeros(8)
        .SendOn(*m_game.Conn(0));
    CGcRecord(MISSION_MSG_MAP_ENTER)
        .U32(1)
        .U32(MAP_ID)
        .U32(0)
        .U32(0)
        .U32(0)
        .U32(0)
        .U32(0)   // map file
        .Zeros(20)
        .Text(u"Aster", 20)
        .Zeros(8)
        .SendOn(*m_game.Conn(0));
    // A player id with class bits, which the character client would assert on.
    CGcRecord(MISSION_MSG_MAP_ENTER)
        .U32(0x20000002)
        .U32(MAP_ID)
        .U32(0)
        .U32(0)
        .U32(0)
        .U32(0)
        .U32(5000)   // map file
        .Zeros(20)
        .Text(u"Aster", 20)
        .Zeros(8)
        .SendOn(*m_game.Conn(0));
    // A district change comes after them: every message before it has been handled.
    CGcRecord(MISSION_MSG_DISTRICT).U32(6).SendOn(*m_game.Conn(0));
    ASSERT_TRUE(WaitHeard(UI_MSG_MISSION_DISTRICT));
    // A game type past the table from the server is refused, from a caller it is fatal.
    bool accepted = true;
    Call([&] { accepted = RedirectMission(20, 5, GC_TERRITORY_KEEP, 0, 0, true); });
    EXPECT_FALSE(accepted);

    const std::vector<std::u16string> lines = TestLogTake(log);
    LogQueueDestroy(log);
    for (const char16_t* text :
         {u"MissionCliOnGameEvent: connect while connected",
          u"OnErrorRedirect: map 900 out of range", u"MissionOnMapState: map 900 out of range",
          u"RedirectMission: 5 00000014", u"MissionOnMapFile: no map file",
          u"MissionOnMapLoad: no map file", u"MissionOnMapLoad: player id 0x20000002 refused"}) {
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::u16string& line) {
            return line.find(text) != std::u16string::npos;
        })) << StubText(text);
    }
    EXPECT_EQ(HeardOf(UI_MSG_MISSION_ENTER_RESULT).size(), 1u);
    EXPECT_TRUE(HeardOf(UI_MSG_MISSION_MAP_LOAD).empty());
    EXPECT_EQ(m_auth.Messages(GC_AUTH_CMD_MAP_SERVER).size(), 1u);   // no redirect went out
    Call([] {
        EXPECT_EQ(MissionCliGetMapId(), MISSIONS);
        EXPECT_EQ(MissionCliGetPlayerId(), 0u);
        EXPECT_EQ(CharCliAgentGetControlled(), 0u);
        EXPECT_EQ(MissionCliGetDistrict(), 6u);
        EXPECT_TRUE(MissionCliCtx().playerFlags & PLAYER_FLAG_CONNECTED);
        // Masks stay unset until read, then come from the login's access bits (none here).
        EXPECT_EQ(MissionCliCtx().chapterMaskA, MISSION_CHAPTER_MASK_UNSET);
        EXPECT_EQ(MissionCliGetChapterAccess(), 0u);
        EXPECT_EQ(MissionCliCtx().chapterMaskB, 0u);
    });
}

// Messages that only set a value or pass one on: the context, the frames and the stand-ins of
// the map, agent views and items each see theirs.
TEST_F(MissionGameTest, ServerMessagesSetStateAndTellTheirReceivers) {
    Start();
    Enter();
    Call([] { MapTestingOpen(); });   // the environment messages reach the current map's
    CTestLogLines log;
    CGcChannelConn& conn = *m_game.Conn(0);
    CGcRecord(MISSION_MSG_PLAYER_FLAGS).U32(7).SendOn(conn);
    CGcRecord(MISSION_MSG_TEXT_PIECE).Text(u"Hello ", 122).SendOn(conn);
    CGcRecord(MISSION_MSG_TEXT_PIECE).Text(u"world", 122).SendOn(conn);
    CGcRecord(MISSION_MSG_TEXT_FLUSH).U32(1).SendOn(conn);
    CGcRecord(MISSION_MSG_CHAPTER_MASKS).U32(1).U32(2).U32(4).U32(8).SendOn(conn);
    CGcRecord(MISSION_MSG_RESULT_TEXT)
        .U32(2)
        .U32(0)
        .SendOn(conn);   // another team's result, no team known
    CGcRecord(MISSION_MSG_FADE_ENVIRONMENT).U32(3).U32(4).U32(1500).SendOn(conn);
    for (uint32_t mode : {5u, 0u, 2u})
        CGcRecord(MISSION_MSG_FIREWORKS).U32(mode).SendOn(conn);
    CGcRecord(MISSION_MSG_ITEM_FILES).U32(31).SendOn(conn);
    CGcRecord(MISSION_MSG_MUSIC).U32(22).SendOn(conn);
    StubTakeCalls();
    CGcRecord(MISSION_MSG_DISTRICT).U32(6).SendOn(conn);
    ASSERT_TRUE(WaitHeard(UI_MSG_MISSION_DISTRICT));

    EXPECT_EQ(HeardOf(UI_MSG_MISSION_PLAYER_FLAGS).size(), 1u);
    const std::vector<GameHeard> lines = HeardOf(UI_MSG_TEXT_LINE);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].words[0], 0xFF00FF00u);
    EXPECT_EQ(lines[1].words[0], 0xFFFF0000u);
    Call([] {
        EXPECT_EQ(s_lastText, std::u16string(TextEncode(2631)));
        EXPECT_TRUE(MissionCliIsDeveloper());
        EXPECT_TRUE(MissionCliIsGameMaster());
        EXPECT_FALSE(MissionCliIsObserver());
        EXPECT_TRUE(MissionCliCtx().textAccum.empty());
        EXPECT_EQ(MissionCliGetChapterAccess(), 1u | 4u);
        EXPECT_EQ(MissionCliGetChapterAccessPvp(), 2u);
        EXPECT_EQ(MissionCliGetItemFileValue(), 31u);
    });
    const std::vector<std::string> calls = StubTakeCalls();
    // The test map's environment has no tags: the fade reaches it and changes nothing.
    bool faded = false;
    for (const std::u16string& line : log.Take())
        faded |=
            StubText(line.c_str()).find("could not find tagged environment 4") != std::string::npos;
    EXPECT_TRUE(faded);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "ConstMusicCueGet(22)"), 1)
        << testing::PrintToString(calls);
}

// A redirect by map id asks the server for the game type its map serves.
TEST_F(MissionGameTest, ErrorRedirectRequestsTheMapsGameType) {
    Start();
    Enter();
    // A map of type 0, not an outpost: game type 5.
    uint32_t map = 1;
    while (map < MISSIONS && ConstMissionGetClientData(map)->type != 0)
        ++map;
    ASSERT_LT(map, MISSIONS);
    CGcRecord(MISSION_MSG_ERROR_REDIRECT).U32(map).SendOn(*m_game.Conn(0));
    ASSERT_TRUE(RunUntil([&] { return m_auth.Messages(GC_AUTH_CMD_MAP_SERVER).size() == 2; }));
    const GcClientMessage request = m_auth.Messages(GC_AUTH_CMD_MAP_SERVER)[1];
    EXPECT_EQ(GcRecordWord(request, 8), 5u);
    EXPECT_EQ(GcRecordWord(request, 12), map);
    ASSERT_TRUE(WaitHeard(UI_MSG_MISSION_ENTER_BEGIN, 2));
}

TEST(MissionRedirect, CallersGameTypePastTheTableIsFatal) {
    EXPECT_DEATH(
        {
            PropSet(PROP_SLOT_MISSION, MissionCliContextCreate());
            MissionCliRedirect(GAME_TYPES, 1, GC_TERRITORY_KEEP, 0, 0);
        },
        "gameType < GAME_TYPES");
}

// The manifest of the map being entered: its lists arrive in phases, and once its files are
// fetched (here the downloader is off: nothing is waited for) the client says it is ready, once.
// What breaks the order is dropped without ending the connection.
TEST_F(MissionGameTest, ManifestOfTheEnteredMapReportsReadyOnce) {
    Start();
    Enter();
    Call([] { DownloadSetEnabled(0); });
    CGcChannelConn& conn = *m_game.Conn(0);
    const uint8_t empty[2] = {0, 0};
    const uint8_t files[] = {2, 0, 0x02, 0x80, 0, 0, 0};   // 32770, 32771
    auto manifest = [&](uint32_t type) {
        CGcRecord(MISSION_MSG_MANIFEST_PHASE).U32(0).SendOn(conn);
        CGcRecord(MISSION_MSG_MANIFEST_DATA).Counted(2, empty, 2, 1024).SendOn(conn);
        CGcRecord(MISSION_MSG_MANIFEST_PHASE).U32(1).SendOn(conn);
        CGcRecord(MISSION_MSG_MANIFEST_DATA)
            .Counted(sizeof files, files, sizeof files, 1024)
            .SendOn(conn);
        CGcRecord(MISSION_MSG_MANIFEST_DONE).U32(type).U32(MAP_ID).U32(VALUE).SendOn(conn);
    };
    // Before the map is known, and out of order: refused.
    manifest(0);
    CGcRecord(MISSION_MSG_MANIFEST_DATA).Counted(2, empty, 2, 1024).SendOn(conn);
    CGcRecord(MISSION_MSG_MANIFEST_PHASE).U32(2).SendOn(conn);
    // The creation-ready message, which the client acknowledges, marks where it has read to.
    CGcRecord(MISSION_MSG_CREATION_READY).SendOn(conn);
    ASSERT_TRUE(WaitGameMessages(MISSION_CMD_CREATION_READY_ACK));
    Call([] { MissionCliCtx().map = MISSION_MAP_GAME; });
    manifest(MANIFEST_TYPES);
    // A cut list drops its manifest.
    CGcRecord(MISSION_MSG_MANIFEST_PHASE).U32(1).SendOn(conn);
    CGcRecord(MISSION_MSG_MANIFEST_DATA).Counted(3, files, 3, 1024).SendOn(conn);
    CGcRecord(MISSION_MSG_MANIFEST_DONE).U32(0).U32(MAP_ID).U32(VALUE).SendOn(conn);
    manifest(0);
    ASSERT_TRUE(WaitGameMessages(MISSION_CMD_READY));
    // Later manifests of other types say nothing.
    manifest(2);
    CGcRecord(MISSION_MSG_CREATION_READY).SendOn(conn);
    ASSERT_TRUE(WaitGameMessages(MISSION_CMD_CREATION_READY_ACK, 2));
    EXPECT_EQ(m_game.Messages(MISSION_CMD_READY).size(), 1u);
    EXPECT_FALSE(conn.Closed());
    Call([] {
        EXPECT_EQ(MissionCliCtx().download.phase, MANIFEST_PHASE_NONE);
        DownloadSetEnabled(1);
    });
}

// The manifest versions as the wire carries them: a map whose version the cache holds is
// confirmed, another is asked for (c2s 145); in an outpost the map-ready message then sends the
// mask of the known maps (c2s 144, all 112 bytes).
TEST_F(MissionGameTest, ManifestVersionsAskForUnknownMapsAndSendTheMask) {
    Start();
    Enter();
    CGcChannelConn& conn = *m_game.Conn(0);
    Call([] { MissionCliCtx().map = MISSION_MAP_OUTPOST; });
    CGcRecord(MISSION_MSG_MANIFEST_VERSIONS)
        .U32(2)
        .U32(3)
        .U32(0)
        .U32(7)
        .U32(5)
        .Zeros(14 * 8)
        .SendOn(conn);
    ASSERT_TRUE(WaitGameMessages(MISSION_CMD_MANIFEST));
    EXPECT_EQ(GcRecordWord(m_game.Messages(MISSION_CMD_MANIFEST)[0], 4), 7u);
    CGcRecord(MISSION_MSG_MAP_READY).SendOn(conn);
    ASSERT_TRUE(WaitGameMessages(MISSION_CMD_MASK));
    const GcClientMessage mask = m_game.Messages(MISSION_CMD_MASK)[0];
    EXPECT_EQ(GcRecordWord(mask, 4), MISSION_MASK_BYTES);
    std::vector<uint8_t> expected(MISSION_MASK_BYTES);
    expected[0] = 1u << 3;
    EXPECT_EQ(GcRecordBytes(mask, 8, MISSION_MASK_BYTES), expected);
}
