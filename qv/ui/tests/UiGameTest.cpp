// The Game frame in a started UI: the state it answers, what the connect results and the end of
// a game lead to, where entering the world travels, and the reports it does not trust.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "engine/sound/Snd.h"
#include "base/rtl/Log.h"
#include "engine/controls/CtlBtn.h"
#include "engine/event/Event.h"
#include "engine/event/EventTest.h"
#include "engine/frame/FrameInt.h"
#include "engine/map/Map.h"
#include "engine/map/MapInt.h"
#include "engine/map/props/PropsInt.h"
#include "engine/map/terrain/Trn.h"
#include "engine/map/tests/MapTesting.h"
#include "engine/model/MdlModel.h"
#include "engine/model/MdlTex.h"
#include "qv/agentview/Av.h"
#include "qv/char/cli/CharCli.h"
#include "qv/composite/tests/CpsDouble.h"
#include "qv/const/Const.h"
#include "qv/mission/MissionCli.h"
#include "qv/mission/MissionCliInt.h"
#include "qv/download/Download.h"
#include "qv/net/cli/GcAuthMsg.h"
#include "qv/net/cli/GcTransResult.h"
#include "qv/net/cli/tests/support/GcFake.h"
#include "platform/win32/Win32Window.h"
#include "qv/param/Param.h"
#include "qv/party/cli/PartyCli.h"
#include "qv/ui/account/ActWizard.h"
#include "qv/ui/controls/DlgWait.h"
#include "qv/ui/char/CharSummary.h"
#include "qv/ui/dialog/UiError.h"
#include "qv/ui/store/Store.h"
#include "qv/ui/store/UiStore.h"
#include "qv/ui/UiGame.h"
#include "qv/ui/UiGameInt.h"
#include "qv/ui/UiInt.h"
#include "qv/ui/game/charcreate/CharCreate.h"
#include "qv/ui/game/charcreate/CrContext.h"
#include "qv/ui/game/controls/GmCtlSkillImage.h"
#include "qv/ui/game/controls/TextureCache.h"
#include "qv/ui/loading/Ld.h"
#include "qv/ui/pregame/UiPregame.h"
#include "qv/ui/pregame/UiReconnect.h"
#include "qv/ui/tests/UiGameTestSupport.h"
#include "qv/ui/tests/UiShellFixture.h"
#include "qv/agentview/AvBroadcast.h"
#include "qv/char/cli/CharCliBroadcast.h"

namespace {

// The pregame frame stands in as an empty frame that records its messages and answers the state
// query with what the test sets, so the Game frame is tested alone.
uint32_t s_pregameState = UI_STATE_PREGAME;
void UiGamePendingSetPregameState(uint32_t state) {
    s_pregameState = state;
}
uint32_t TestPregameProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == FRAME_MSG_CREATE) {
        const void* param = payload ? *static_cast<void* const*>(payload) : nullptr;
        StubRecordf("UiPregameProc", "create %s", param ? "param" : "null");
    } else if (hdr->msgId == UI_PREGAME_MSG_LOGGED_IN) {
        const auto* login = static_cast<const GcLoginResult*>(payload);
        std::string name;
        for (const char16_t* c = login->accountName; *c; ++c)
            name += char(*c);
        StubRecordf("UiPregameProc", "%u %s", hdr->msgId, name.c_str());
        return 0;
    } else if (hdr->msgId >= 70 && hdr->msgId < 0x10000000) {
        StubRecordf("UiPregameProc", "%u", hdr->msgId);
        // Whether the frame cache still asks the scene to draw when the screen is hidden or shown.
        if (hdr->msgId == UI_PREGAME_MSG_SHOW_SCREEN)
            StubRecordf("UiPregameDraws", "%u",
                        FrameGet(hdr->frameId)->m_state & FRAME_STATE_NO_DRAW_NOTIFY ? 0 : 1);
        if (hdr->msgId == UI_PREGAME_MSG_GET_STATE)
            *static_cast<uint32_t*>(out) = s_pregameState;
        return 0;
    }
    return FrameDefProc(hdr, payload, out);
}

// The tests' own class over the Game frame: it gives the Game frame the test's pregame class.
uint32_t TestGameClassProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == UI_GAME_MSG_GET_PREGAME_PROC) {
        *static_cast<FFrameProc*>(out) = TestPregameProc;
        return 0;
    }
    return FrameMsgCallBase(hdr, payload, out);
}

// Whether one of the recorded calls starts with the text.
bool Called(const std::vector<std::string>& calls, const std::string& start) {
    for (const std::string& call : calls) {
        if (call.rfind(start, 0) == 0)
            return true;
    }
    return false;
}

// A screen that asks the UI state while it is being destroyed.
uint32_t s_stateWhileDying;
uint32_t AskingProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == FRAME_MSG_DESTROY)
        s_stateWhileDying = UiGetState();
    return FrameDefProc(hdr, payload, out);
}

class UiGameTest : public UiShellTest {
public:
    static inline FrameId s_game = 0;
    static inline LogQueueReader* s_log = nullptr;

    void SetUp() override {
        UiShellTest::SetUp();
        UiGameResetDoubles();
        s_pregameState = UI_STATE_PREGAME;
        UiGameSetHeadlessQuit(false);
        s_log = LogQueueCreate(0);
        GcAuthMsgInitialize();   // logging out reaches the network layer's account
        // No store offer for this territory: character select sends no request to a network
        // layer that is not running here.
        GcAuthGetAccount().accountTerritory = 4;
        DownloadSetEnabled(0);    // the pregame scene asks for its files; no file client here
        CharCliRegisterProps();   // the summary reads the controlled character
        ASSERT_EQ(Start([] {
                      UiCreateRoot();
                      s_game = FrameGetChild(FrameGetChild(0, 0), UI_ROOT_CHILD_GAME);
                      FramePushClass(s_game, TestGameClassProc, 0);
                      UiGameShowPregame(s_game);
                  }),
                  1u);
        StubTakeCalls();
    }

    void TearDown() override {
        LogQueueDestroy(s_log);
        UiShellTest::TearDown();
        GcAuthMsgShutdown();
        DownloadSetEnabled(1);
        UiGameSetHeadlessQuit(true);
        UiGameResetDoubles();
    }

    // The stand-ins' answers back to theirs: no summary, maps that can be created.
    static void UiGameResetDoubles() {
        CpsDoubleSetSummary(nullptr);
        MapTestingReset();
    }

    // The game connection is up, as the mission client tells the Game frame. Inside the context.
    static void SetConnected() { MissionCliCtx().playerFlags |= PLAYER_FLAG_CONNECTED; }

    // A result as the network client posts it, handled at once.
    template <class T>
    static void PostResult(uint32_t code, const T& record) {
        UiGamePostResult(code, record);
        Step();
    }

    static void Broadcast(uint32_t msg, void* payload = nullptr, void* out = nullptr) {
        InContext inContext;
        FrameMsgBroadcast(msg, payload, out);
    }

    static void Notify(uint32_t childCode, uint32_t notifyId, uintptr_t p1 = 0) {
        InContext inContext;
        FrameMsgNotify(FrameGetChild(s_game, childCode), notifyId, p1, 0);
    }

    static FrameId Child(uint32_t code) {
        InContext inContext;
        return FrameGetChild(s_game, code);
    }

    // A resume record for the character, as a dropped game leaves it.
    static void WriteResumeRecord(uint8_t first) {
        InContext inContext;
        const uint8_t guid[MISSION_GUID_BYTES] = {first};
        MissionCliSetCharacterGuid(guid);
        MissionCliCtx().enterTarget.outpostFlag = 1;   // an outpost is worth coming back to
        MissionCliWriteResumeRecord();
        ASSERT_TRUE(MissionCliHasResumeRecord(guid));
    }
};

}   // namespace

TEST_F(UiGameTest, StartsOnThePregameAndAnswersTheStateByChildOrder) {
    InContext inContext;
    ASSERT_TRUE(FrameIsValid(s_game));
    EXPECT_TRUE(FrameGetChild(s_game, UI_GAME_CHILD_PREGAME));
    struct Case {
        const char* name;
        std::vector<uint32_t> children;   // besides the pregame
        bool leaving;
        uint32_t state;
    };
    UiGamePendingSetPregameState(UI_STATE_PREGAME_CHAR_SELECT);
    for (const Case& c : {
             Case{"pregame", {}, false, UI_STATE_PREGAME_CHAR_SELECT},
             Case{"account edit", {UI_GAME_CHILD_ACCOUNT_EDIT}, false, UI_STATE_ACCOUNT_EDIT},
             Case{"loading",
                  {UI_GAME_CHILD_ACCOUNT_EDIT, UI_GAME_CHILD_LOADING},
                  false,
                  UI_STATE_LOADING},
             Case{"game view", {UI_GAME_CHILD_LOADING, CONTROL_GAME_VIEW}, false, UI_STATE_GAME},
             Case{"leaving the game", {CONTROL_GAME_VIEW}, true, UI_STATE_GAME_FLAGGED},
             Case{"store", {CONTROL_GAME_VIEW, UI_GAME_CHILD_STORE}, false, UI_STATE_STORE},
             Case{"creation",
                  {UI_GAME_CHILD_STORE, UI_GAME_CHILD_CHAR_CREATE},
                  false,
                  UI_STATE_CHAR_CREATE},
         }) {
        SCOPED_TRACE(c.name);
        if (c.leaving) {
            UiMsgLeaveGame leave = {1, 1};
            FrameMsgBroadcast(UI_MSG_LEAVE_GAME, &leave, nullptr);
        }
        for (uint32_t code : c.children)
            FrameCreate(s_game, 0, code, AskingProc, nullptr, nullptr);
        EXPECT_EQ(UiGetState(), c.state);
        for (uint32_t code : c.children)
            FrameDestroy(FrameGetChild(s_game, code));
    }

    // A screen being destroyed no longer counts.
    UiGamePendingSetPregameState(UI_STATE_PREGAME_CHAR_CREATE_PREPARE);
    FrameCreate(s_game, 0, UI_GAME_CHILD_CHAR_CREATE, AskingProc, nullptr, nullptr);
    EXPECT_EQ(UiGetState(), uint32_t(UI_STATE_CHAR_CREATE));
    FrameDestroy(FrameGetChild(s_game, UI_GAME_CHILD_CHAR_CREATE));
    EXPECT_EQ(s_stateWhileDying, uint32_t(UI_STATE_PREGAME_CHAR_CREATE_PREPARE));

    FrameDestroyChildren(s_game);
    EXPECT_EQ(UiGetState(), uint32_t(UI_STATE_NONE));
}

TEST_F(UiGameTest, ConnectResultsLeadToReconnectLogoutAccountEditOrAnErrorBox) {
    struct Case {
        const char* name;
        uint32_t code;
        bool resume;
        bool entering;
        uint32_t child;   // the child it opens; UI_GAME_CHILD_PREGAME: a new pregame
        const char* call;
    };
    for (const Case& c : {
             Case{"dropped, resume record", 5, true, false, UI_GAME_CHILD_RECONNECT, nullptr},
             Case{"full, resume record", 187, true, false, UI_GAME_CHILD_RECONNECT, nullptr},
             Case{"dropped, no record", 5, false, false, UI_GAME_CHILD_ENTER_ERROR, nullptr},
             Case{"logged out", 1, false, false, UI_GAME_CHILD_PREGAME, nullptr},
             Case{"account needs a fix", 106, false, false, UI_GAME_CHILD_ACCOUNT_EDIT, nullptr},
             Case{"account needs a fix too", 116, false, false, UI_GAME_CHILD_MSGBOX, nullptr},
             Case{"any other", 33, false, false, UI_GAME_CHILD_ENTER_ERROR, nullptr},
         }) {
        SCOPED_TRACE(c.name);
        {
            InContext inContext;
            UiGameShowPregame(s_game);
            MissionCliDeleteResumeRecord();
        }
        if (c.resume)
            WriteResumeRecord(0x42);
        const FrameId pregame = Child(UI_GAME_CHILD_PREGAME);
        StubTakeCalls();
        GcConnectGameResult result = {};
        result.error = c.code;
        PostResult(GC_CODE_CONNECT_GAME, result);
        const std::vector<std::string> calls = StubTakeCalls();
        if (c.child == UI_GAME_CHILD_PREGAME) {
            EXPECT_NE(Child(UI_GAME_CHILD_PREGAME), pregame);
            EXPECT_TRUE(Called(calls, "UiPregameProc(create"));
        } else if (c.child == UI_GAME_CHILD_RECONNECT) {
            // The reconnect offer with its countdown: "Yes" waits.
            InContext inContext;
            const FrameId reconnect = FrameGetChild(s_game, c.child);
            ASSERT_TRUE(FrameHasClass(reconnect, UiReconnectProc));
            EXPECT_FALSE(FrameIsEnabled(FrameGetChild(reconnect, UI_RECONNECT_CHILD_YES)));
        } else {
            EXPECT_TRUE(Child(c.child));
        }
        if (c.call) {
            EXPECT_TRUE(Called(calls, c.call)) << testing::PrintToString(calls);
        }
        if (c.code == 106 || c.code == 116) {
            const FrameId edit = Child(UI_GAME_CHILD_ACCOUNT_EDIT);
            InContext inContext;
            EXPECT_TRUE(edit && FrameHasClass(edit, UiAccountEditProc));
        }
    }
}

TEST_F(UiGameTest, LogoutResultKeepsThePregameWhileAnEntryIsUnderWay) {
    const FrameId pregame = Child(UI_GAME_CHILD_PREGAME);
    {
        // As the pregame's play request for a PvP character leaves it.
        InContext inContext;
        FrameCreate(s_game, 0, UI_GAME_CHILD_ENTER_WAIT, FrameDefProc, nullptr, nullptr);
        UiGameFrameOf(s_game).flags = UI_GAME_FLAG_ENTERING | UI_GAME_FLAG_PVP_CREATE;
    }
    GcConnectGameResult result = {};
    result.error = 1;
    PostResult(GC_CODE_CONNECT_GAME, result);
    EXPECT_EQ(Child(UI_GAME_CHILD_PREGAME), pregame);
    EXPECT_FALSE(Child(UI_GAME_CHILD_ENTER_WAIT));
}

TEST_F(UiGameTest, EnterResultBoxCarriesTheServerAddressAndFlagWord) {
    GcMapServerResult reply = {};
    reply.error = 19;
    reply.d = 1;
    PostResult(GC_CODE_MAP_SERVER, reply);
    ASSERT_TRUE(Child(UI_GAME_CHILD_ENTER_ERROR));
    // Retrying from the box enters again behind a network wait.
    StubTakeCalls();
    Notify(UI_GAME_CHILD_ENTER_ERROR, UI_ERRORBOX_NOTIFY_AGAIN);
    EXPECT_TRUE(Child(UI_GAME_CHILD_TRAVEL_WAIT));
}

TEST_F(UiGameTest, EnteringTheWorldChoosesTheTarget) {
    InContext inContext;
    SetConnected();   // the party travels
    uint32_t replacedMap = MISSIONS;
    for (uint32_t map = 1; map < MISSIONS && replacedMap == MISSIONS; ++map) {
        const ConstMissionClientData* data = ConstMissionGetClientData(map);
        if (data && data->type == 21)
            replacedMap = map;
    }
    const uint32_t hall[4] = {7, 0, 0, 9};

    // A summary of the character: its map and, for a guild hall, the hall.
    auto summary = [](uint32_t map, const uint32_t* location, TArray<uint8_t>* out) {
        CharSummaryData data = {};
        data.word16 = map;
        if (location)
            memcpy(data.words, location, sizeof data.words);
        MissionCliCharSummaryPack(data, out);
    };
    struct Case {
        const char* name;
        uint32_t map;
        const uint32_t* location;
        uint32_t summaryMap;   // MISSIONS: no summary
        const uint32_t* summaryLocation;
        int32_t accountTerritory;
        UiGameTarget want;
    };
    const UiGameTarget toMap = {{0, 0, 0, 0}, 0, -1, 120, -3, UI_GAME_TARGET_MAP};
    const UiGameTarget toZero = {{0, 0, 0, 0}, 0, -1, 0, -3, UI_GAME_TARGET_MAP};
    const UiGameTarget toHall = {{7, 0, 0, 9}, 0, -1, MISSIONS, -3, UI_GAME_TARGET_LOCATION};
    const UiGameTarget toDistrict = {{0, 0, 0, 0}, 0, 3, 120, 2, UI_GAME_TARGET_MAP};
    // The last district visited: territory 2, language 3.
    PrefSetValue(UI_PREF_VALUE_DISTRICT_LAST_TERRITORY, 2);
    PrefSetValue(UI_PREF_VALUE_DISTRICT_LAST_LANGUAGE, 3);
    std::vector<Case> cases = {
        {"a map", 120, nullptr, MISSIONS, nullptr, 0, toMap},
        {"a location", MISSIONS, hall, 120, nullptr, 0, toHall},
        {"the summary's guild hall over its district", MISSIONS, nullptr, 120, hall, 0, toHall},
        {"the summary's district", MISSIONS, nullptr, 120, nullptr, 0, toDistrict},
        {"the summary's map, its district closed to the account", MISSIONS, nullptr, 120, nullptr,
         5, toMap},
        {"nothing", MISSIONS, nullptr, MISSIONS, nullptr, 0, toZero},
    };
    if (replacedMap != MISSIONS)
        cases.push_back({"a map of kind 21", replacedMap, nullptr, MISSIONS, nullptr, 0, toZero});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GcAuthGetAccount().accountTerritory = c.accountTerritory;
        TArray<uint8_t> bytes;
        if (c.summaryMap != MISSIONS)
            summary(c.summaryMap, c.summaryLocation, &bytes);
        UiGameEnterWorld(s_game, c.map, c.location, 4, bytes.Count(),
                         bytes.Count() ? bytes.Ptr() : nullptr);
        const UiGameTarget& got = UiGameGetTarget(s_game);
        EXPECT_EQ(got.kind, c.want.kind);
        EXPECT_EQ(got.map, c.want.map);
        EXPECT_EQ(got.territory, c.want.territory);
        EXPECT_EQ(got.language, c.want.language);
        EXPECT_EQ(memcmp(got.location, c.want.location, sizeof got.location), 0);
    }
}

TEST_F(UiGameTest, TravelInAGameGoesThroughTheParty) {
    {
        InContext inContext;
        SetConnected();
    }
    // The party's requests, as the words of their records.
    static std::vector<std::vector<uint32_t>> s_sent;
    s_sent.clear();
    PartyCliSetSendProc([](const void* record, uint32_t bytes) {
        std::vector<uint32_t> words(bytes / 4);
        memcpy(words.data(), record, words.size() * 4);
        s_sent.push_back(std::move(words));
    });
    struct Case {
        const char* name;
        uint32_t msg;
        std::vector<uint32_t> payload;
        std::vector<uint32_t> sent;
    };
    const auto minus = [](int32_t value) { return uint32_t(value); };
    for (const Case& c : {
             Case{"tutorial", UI_MSG_TRAVEL_TUTORIAL, {}, {175, 549, minus(-3), 0, minus(-1), 1}},
             Case{"location", UI_MSG_TRAVEL_LOCATION, {1, 2, 3, 4}, {174, 1, 2, 3, 4, 1}},
             Case{"default", UI_MSG_TRAVEL_DEFAULT, {}, {176, 1}},
             Case{"district",
                  UI_MSG_TRAVEL_DISTRICT,
                  {80, minus(-2), 4, 2},
                  {175, 80, minus(-2), 2, 4, 1}},
         }) {
        SCOPED_TRACE(c.name);
        s_sent.clear();
        std::vector<uint32_t> payload = c.payload;
        Broadcast(c.msg, payload.empty() ? nullptr : payload.data());
        EXPECT_EQ(s_sent, std::vector<std::vector<uint32_t>>{c.sent});
        EXPECT_FALSE(Child(UI_GAME_CHILD_TRAVEL_WAIT));
    }
    // Without a map of its own the player has nowhere to return to.
    s_sent.clear();
    StubTakeCalls();
    Broadcast(UI_MSG_TRAVEL_RETURN);
    EXPECT_TRUE(StubTakeCalls().empty());
    EXPECT_TRUE(s_sent.empty());
    PartyCliSetSendProc(nullptr);
}

TEST_F(UiGameTest, AgentReportWithoutALoadingScreenIsLoggedAndTheGameViewStillComes) {
    Broadcast(UI_MSG_AGENT_INIT_REPORTING);
    ASSERT_TRUE(Child(CONTROL_GAME_VIEW));
    EXPECT_FALSE(Child(UI_GAME_CHILD_PREGAME));
    bool logged = false;
    uint32_t severity;
    while (const char16_t* line = LogQueueRead(s_log, &severity))
        logged |=
            std::u16string(line).find(u"while there was no load screen") != std::u16string::npos;
    EXPECT_TRUE(logged);
    // The marker focus that follows finds the view up and leaves it.
    const FrameId view = Child(CONTROL_GAME_VIEW);
    Broadcast(AV_MSG_FOCUS_MARKER);
    EXPECT_EQ(Child(CONTROL_GAME_VIEW), view);
}

TEST_F(UiGameTest, LoadingScreenHearsWhenTheAgentsReportIn) {
    MissionEnterBegin begin = {120, 0, 1};
    Broadcast(UI_MSG_MISSION_ENTER_BEGIN, &begin);
    const FrameId loading = Child(UI_GAME_CHILD_LOADING);
    ASSERT_TRUE(loading);
    {
        InContext inContext;
        EXPECT_EQ(UiGetState(), uint32_t(UI_STATE_LOADING));
        // The loading screen itself, with the map's name and its progress.
        EXPECT_TRUE(FrameGetChild(loading, LD_CHILD_MAP_NAME));
        EXPECT_TRUE(FrameGetChild(loading, LD_CHILD_PROGRESS));
    }
    Broadcast(UI_MSG_AGENT_INIT_REPORTING);
    EXPECT_EQ(Child(UI_GAME_CHILD_LOADING), loading);
    EXPECT_TRUE(Child(CONTROL_GAME_VIEW));
    InContext inContext;
    EXPECT_EQ(FrameGet(loading)->m_content.m_fadeTo, 0.0f) << "no fade-out began";
    EXPECT_GT(FrameGet(loading)->m_content.m_fadeSeconds, 0.0f);
}

// A game that closes while its map loads takes the loading screen with it, back to character
// select, still logged in.
TEST_F(UiGameTest, GameClosedWhileLoadingReturnsToCharacterSelect) {
    MissionEnterBegin begin = {120, 0, 1};
    Broadcast(UI_MSG_MISSION_ENTER_BEGIN, &begin);
    ASSERT_TRUE(Child(UI_GAME_CHILD_LOADING));
    StubTakeCalls();
    uint32_t reason = 0;
    Broadcast(UI_MSG_MISSION_GAME_CLOSED, &reason);
    EXPECT_FALSE(Child(UI_GAME_CHILD_LOADING));
    EXPECT_TRUE(Child(UI_GAME_CHILD_PREGAME));
    // Without a parameter the pregame opens at character select.
    EXPECT_TRUE(Called(StubTakeCalls(), "UiPregameProc(create null)"));
}

TEST_F(UiGameTest, SummaryUploadRefusesALookItCannotDescribe) {
    InContext inContext;
    struct Case {
        const char* name;
        uint32_t appearance;
        uint32_t count;
        uint32_t compositeId;
    };
    // None of these reaches the summary or the network layer (which is not running here: a send
    // would end the test).
    for (const Case& c : {
             Case{"profession 11", 11u << 20, 1, 5},
             Case{"a component that is no item", 3u << 20, 1, 0},
             Case{"more components than the record holds", 3u << 20, 9, 5},
         }) {
        SCOPED_TRACE(c.name);
        CpsSummary summary = {};
        summary.appearance = c.appearance;
        summary.count = c.count;
        for (uint32_t& id : summary.compositeIds)
            id = c.compositeId;
        CpsDoubleSetSummary(&summary);
        UiGameUploadSummary(s_game, 0, CHAR_SUMMARY_DEFAULT_TAG);
    }
}

TEST_F(UiGameTest, GameEndShowsTheReconnectOfferOrReturnsToThePregame) {
    struct Case {
        const char* name;
        uint32_t reason;
        bool resume;
        bool reconnect;
        bool box;
    };
    for (const Case& c : {
             Case{"dropped with a record", 7, true, true, false},
             Case{"dropped without one", 7, false, false, true},
             Case{"closed by the player", 0, false, false, false},
             Case{"closed by the server", 40, false, false, true},
         }) {
        SCOPED_TRACE(c.name);
        {
            InContext inContext;
            UiGameShowPregame(s_game);
            MissionCliDeleteResumeRecord();
        }
        if (c.resume)
            WriteResumeRecord(0x17);
        Broadcast(UI_MSG_AGENT_INIT_REPORTING);
        uint32_t reason = c.reason;
        Broadcast(UI_MSG_MISSION_GAME_CLOSED, &reason);
        EXPECT_FALSE(Child(CONTROL_GAME_VIEW));
        EXPECT_EQ(Child(UI_GAME_CHILD_RECONNECT) != 0, c.reconnect);
        EXPECT_EQ(Child(UI_GAME_CHILD_PREGAME) != 0, !c.reconnect);
        EXPECT_EQ(Child(UI_GAME_CHILD_CLOSED_BOX) != 0, c.box);
    }
}

TEST_F(UiGameTest, MapWarmUpCreatesTheMapAndRendersItOnceBeforeTheLoadingScreenGoes) {
    // What the program's start-up builds before any map is shown.
    static const bool tables = [] {
        MapVisInitGrids();
        TrnTablesBuild1();
        TrnTablesBuild2();
        TrnTablesBuild3();
        return true;
    }();
    (void)tables;
    InContext inContext;
    uint32_t loaded = 7;
    MissionMapLoad load = {u"map", 120, MISSION_MAP_OUTPOST, 10.0f, 20.0f, 0.5f, 1, &loaded};
    StubTakeCalls();
    const Vector3 away = {1e6f, 1e6f, 1e6f};
    ModelViewSet(away, {1, 0, 0});
    FrameMsgBroadcast(UI_MSG_MISSION_MAP_LOAD, &load, nullptr);
    EXPECT_EQ(loaded, 1u);
    // The models are measured from the camera's eye before the map collects them.
    EXPECT_NE(ModelViewGetTop().eye.x, away.x);
    // The map collects its frame once: the props' view pass.
    EXPECT_EQ(MapGetCurrent()->props->frameStamp, 2u);
    EXPECT_EQ(SndGetMusicMode(), 1);
    EXPECT_EQ(SndGetVariable(SND_VAR_MUSIC_CONTEXT), 120);   // the map names the music
    EXPECT_FALSE(ModelBasicMaterialsForced());               // forced for the warm-up's render only
    // "map" names no map file: the default map stands in, with the game's id.
    EXPECT_TRUE(MapIsCreated());
    EXPECT_EQ(MapGetId(), 120u);
    EXPECT_TRUE(AvIsInitialized());   // the agents' views of the new map
    EXPECT_EQ(MapGetRect().x1, 3072.0f);
    UiGameLeave(s_game);
    EXPECT_FALSE(MapIsCreated());
}

TEST_F(UiGameTest, OutpostRemembersItsDistrictUnlessItHasNone) {
    InContext inContext;
    auto mapOfType = [](uint32_t type) {
        for (uint32_t map = 1; map < MISSIONS; ++map) {
            const ConstMissionClientData* data = ConstMissionGetClientData(map);
            if (data && data->type == type)
                return map;
        }
        return uint32_t(MISSIONS);
    };
    struct Case {
        const char* name;
        uint32_t mapType;
        int32_t territory;
        uint32_t language;
        std::vector<uint32_t> want;   // preferences 3 to 6
    };
    const uint32_t unset = 99;
    for (const Case& c : {
             Case{"an outpost", 1, 2, 4, {4, 2, 4, 2}},
             Case{"international", 1, -2, 5, {5, uint32_t(-2), unset, unset}},
             Case{"a guild hall", 4, 2, 4, {unset, unset, unset, unset}},
             Case{"no districts", 19, 2, 4, {unset, unset, unset, unset}},
             Case{"a language the game does not know", 1, 2, 40, {unset, unset, unset, unset}},
         }) {
        SCOPED_TRACE(c.name);
        const uint32_t map = mapOfType(c.mapType);
        if (map == MISSIONS)
            continue;   // the tables hold no such map
        for (uint32_t pref = 3; pref <= 6; ++pref)
            PrefSetValue(pref, unset);
        MissionCliCtx().map = MISSION_MAP_OUTPOST;
        MissionCliCtx().mapId = map;
        MissionCliCtx().districtLanguage = c.language;
        GcAuthGetAccount().requestTerritory = c.territory;
        FrameDestroyChildren(s_game);
        FrameMsgBroadcast(UI_MSG_AGENT_INIT_REPORTING, nullptr, nullptr);
        ASSERT_TRUE(FrameGetChild(s_game, CONTROL_GAME_VIEW));
        std::vector<uint32_t> got;
        for (uint32_t pref = 3; pref <= 6; ++pref)
            got.push_back(PrefGetValue(pref));
        EXPECT_EQ(got, c.want);
    }
}

TEST_F(UiGameTest, SkillFilesGoToTheIconCache) {
    const uint32_t files[] = {41, 42};
    UiMsgSkillFiles message = {2, files};
    Broadcast(UI_MSG_MISSION_SKILL_FILES, &message);
    const TextureCache* cache = SkillImageGetIconCache();
    ASSERT_TRUE(cache);
    std::vector<uint32_t> held;
    uint32_t cursor = 0, file = 0;
    while (TextureCacheEnum(cache, &cursor, &file, nullptr))
        held.push_back(file);
    EXPECT_EQ(held, (std::vector<uint32_t>{41, 42}));
}

TEST_F(UiGameTest, HeadlessRunEndsOnceTheInterfaceHasBeenDrawnUnlessTurnedOff) {
    if (!Win32WindowIsHeadless())
        GTEST_SKIP() << "a display is attached";
    for (uint32_t i = 0; i < 40; ++i)
        Step();
    EXPECT_EQ(EventTestGetContextCount(), 1u);
    UiGameSetHeadlessQuit(true);
    {
        InContext inContext;   // a new Game frame counts from its creation
        FrameId root = FrameGetChild(0, 0);
        FrameDestroy(FrameGetChild(root, UI_ROOT_CHILD_GAME));
        FrameCreate(root, 0, UI_ROOT_CHILD_GAME, UiGameProc, nullptr, u"Game");
    }
    for (uint32_t i = 0; i < 40 && EventTestGetContextCount(); ++i)
        Step();
    EXPECT_EQ(EventTestGetContextCount(), 0u);
}

TEST_F(UiGameTest, PreferredDistrictKeepsTheLastLanguageOnlyWhereTheTerritoryHasIt) {
    InContext inContext;
    uint32_t internationalOnly = MISSIONS;
    for (uint32_t map = 1; map < MISSIONS && internationalOnly == MISSIONS; ++map) {
        const ConstMissionClientData* data = ConstMissionGetClientData(map);
        if (data && data->type == UI_MAP_KIND_INTERNATIONAL_ONLY)
            internationalOnly = map;
    }
    struct Case {
        const char* name;
        uint32_t mission;
        uint32_t lastTerritory, lastLanguage;
        int32_t requestTerritory, accountTerritory;
        uint32_t missionLanguage;
        int32_t territory, language;
    };
    std::vector<Case> cases = {
        {"the last district", 120, 2, 3, 0, 0, 9, 2, 3},
        {"a language the territory lacks", 120, 2, 7, 0, 0, 9, 2, 9},
        {"no last territory: the request's", 120, 99, 3, 2, 0, 4, 2, 3},
        {"no request either: the account's", 120, 99, 3, 99, 3, 4, 3, 0},
        {"international", 120, uint32_t(-2), 3, 0, 0, 4, -2, 0},
    };
    if (internationalOnly != MISSIONS) {
        cases.push_back({"international only", internationalOnly, 2, 3, 0, 0, 9, -2, 0});
        cases.push_back({"international only, closed", internationalOnly, 2, 3, 0, 5, 9, 2, 3});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PrefSetValue(UI_PREF_VALUE_DISTRICT_LAST_TERRITORY, c.lastTerritory);
        PrefSetValue(UI_PREF_VALUE_DISTRICT_LAST_LANGUAGE, c.lastLanguage);
        GcAuthGetAccount().requestTerritory = c.requestTerritory;
        GcAuthGetAccount().accountTerritory = c.accountTerritory;
        MissionCliCtx().districtLanguage = c.missionLanguage;
        int32_t territory = 99, language = 99;
        UiGetPreferredDistrict(c.mission, &territory, &language);
        EXPECT_EQ(territory, c.territory);
        EXPECT_EQ(language, c.language);
    }
}

// The login screen's hand-over, as the pregame passes it on: a pointer to the screen's pointer to
// its login record.
TEST_F(UiGameTest, LoginHandOverReachesThePregameWithTheRecord) {
    GcLoginResult login = {};
    const char16_t name[] = u"traveller@lantern.moss";
    memcpy(login.accountName, name, sizeof name);
    const GcLoginResult* record = &login;
    GcAuthGetAccount().authDataError = 0;   // the login's account data arrived
    StubTakeCalls();
    Notify(UI_GAME_CHILD_PREGAME, UI_PREGAME_NOTIFY_LOGGED_IN,
           reinterpret_cast<uintptr_t>(&record));
    const std::vector<std::string> calls = StubTakeCalls();
    EXPECT_TRUE(Called(calls, "UiPregameProc(80 traveller@lantern.moss)"))
        << testing::PrintToString(calls);
}

// Each page hides the pregame's screen while it is up; the store waits for its server, and its
// wait's cancel closes it.
TEST_F(UiGameTest, PregameRequestsOpenTheAccountPagesAndTheStoreAndTheyComeBack) {
    struct Case {
        const char* name;
        uint32_t notify;
        uint32_t child;
        const char* drawsWhileUp;   // the scene under the page: only the store stops it
    };
    UiStoreParam store = {1, 2, 3};
    for (const Case& c : {
             Case{"create an account", UI_PREGAME_NOTIFY_NEW_ACCOUNT, UI_GAME_CHILD_ACCOUNT_CREATE,
                  "UiPregameDraws(1)"},
             Case{"edit the account", UI_PREGAME_NOTIFY_EDIT_ACCOUNT, UI_GAME_CHILD_ACCOUNT_EDIT,
                  "UiPregameDraws(1)"},
             Case{"a second account", UI_PREGAME_NOTIFY_SECOND_ACCOUNT,
                  UI_GAME_CHILD_ACCOUNT_CREATE, "UiPregameDraws(1)"},
             Case{"reset the password", UI_PREGAME_NOTIFY_RESET_PASSWORD,
                  UI_GAME_CHILD_ACCOUNT_EDIT, "UiPregameDraws(1)"},
             Case{"the store", UI_PREGAME_NOTIFY_OPEN_STORE, UI_GAME_CHILD_STORE,
                  "UiPregameDraws(0)"},
         }) {
        SCOPED_TRACE(c.name);
        {
            InContext inContext;
            UiGameShowPregame(s_game);
        }
        // The store's requests go to a scripted client: no network layer runs here.
        std::optional<CGcFake> gc;
        if (c.child == UI_GAME_CHILD_STORE)
            gc.emplace();
        StubTakeCalls();
        Notify(UI_GAME_CHILD_PREGAME, c.notify, reinterpret_cast<uintptr_t>(&store));
        const std::vector<std::string> calls = StubTakeCalls();
        const FrameId page = Child(c.child);
        ASSERT_TRUE(page);
        if (gc) {
            EXPECT_EQ(gc->storeCalls, (std::vector<std::string>{"open 1"}));
        }
        // The pregame hides its screen while the page is up and shows it again when it closes.
        EXPECT_TRUE(Called(calls, "UiPregameProc(83)")) << testing::PrintToString(calls);
        EXPECT_TRUE(Called(calls, c.drawsWhileUp)) << testing::PrintToString(calls);
        {
            // The wizard closes with its Cancel, the edit with the frame's close.
            InContext inContext;
            if (c.child == UI_GAME_CHILD_ACCOUNT_CREATE) {
                ASSERT_TRUE(FrameHasClass(page, UiAccountCreateProc));
                FrameMsgNotify(FrameGetChild(page, ACT_WIZARD_CHILD_CANCEL), CTL_BTN_NOTIFY_CLICKED,
                               0, 0);
            } else if (c.child == UI_GAME_CHILD_ACCOUNT_EDIT) {
                ASSERT_TRUE(FrameHasClass(page, UiAccountEditProc));
                FrameClose(page);
            } else {
                ASSERT_TRUE(FrameHasClass(page, UiStoreProc));
                FrameMsgNotify(FrameGetChild(page, STORE_CHILD_NET_WAIT),
                               DLG_NET_CANCEL_NOTIFY_CANCEL, 0, 0);
            }
        }
        const std::vector<std::string> closing = StubTakeCalls();
        EXPECT_TRUE(Called(closing, "UiPregameProc(83)")) << testing::PrintToString(closing);
        // The scene draws again before the screen comes back.
        EXPECT_TRUE(Called(closing, "UiPregameDraws(1)")) << testing::PrintToString(closing);
        if (gc) {
            // The store fades out; gone, it has closed its session with the store's server.
            InContext inContext;
            EXPECT_FALSE(FrameIsEnabled(page));
            FrameDestroy(page);
            EXPECT_EQ(gc->storeCalls.back(), "close");
        }
    }
}

TEST_F(UiGameTest, CharacterCreationOpensOnlyWhileItsRequestIsUnderWay) {
    InContext inContext;
    UiGamePendingSetPregameState(UI_STATE_PREGAME_CHAR_CREATE_PREPARE);
    FrameMsgBroadcast(UI_MSG_MISSION_CREATION_READY, nullptr, nullptr);
    EXPECT_FALSE(FrameGetChild(s_game, UI_GAME_CHILD_CHAR_CREATE));

    UiGameFrameOf(s_game).flags = UI_GAME_FLAG_ENTERING | UI_GAME_FLAG_PVP_CREATE;
    FrameCreate(s_game, 0, UI_GAME_CHILD_ENTER_WAIT, FrameDefProc, nullptr, nullptr);
    StubTakeCalls();
    FrameMsgBroadcast(UI_MSG_MISSION_CREATION_READY, nullptr, nullptr);
    const std::vector<std::string> calls = StubTakeCalls();
    EXPECT_TRUE(FrameGetChild(s_game, UI_GAME_CHILD_CHAR_CREATE));
    EXPECT_FALSE(FrameGetChild(s_game, UI_GAME_CHILD_ENTER_WAIT));
    EXPECT_TRUE(Called(calls, "UiPregameProc(71)")) << testing::PrintToString(calls);
    const FrameId create = FrameGetChild(s_game, UI_GAME_CHILD_CHAR_CREATE);
    ASSERT_TRUE(CharCreateGetContext(create));
    EXPECT_TRUE(CrContextIsPvp(CharCreateGetContext(create)));

    // Cancel: the entry is over, the game is left, and once it has closed the pregame takes the
    // player back to the page.
    FrameMsgNotify(FrameGetChild(create, CHAR_CREATE_CHILD_CANCEL), FRAME_NOTIFY_EX, 0, 0);
    EXPECT_EQ(UiGameGetFlags(s_game) & UI_GAME_FLAG_ENTERING, 0u);
    uint32_t reason = 0;
    FrameMsgBroadcast(UI_MSG_MISSION_GAME_CLOSED, &reason, nullptr);
    EXPECT_FALSE(FrameGetChild(s_game, UI_GAME_CHILD_CHAR_CREATE));
    EXPECT_TRUE(Called(StubTakeCalls(), "UiPregameProc(70)"));
}
