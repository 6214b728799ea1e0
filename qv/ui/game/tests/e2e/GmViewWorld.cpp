#include "qv/ui/game/tests/e2e/GmViewWorld.h"

#include <cmath>
#include <cstring>

#include "base/rtl/File.h"
#include "base/rtl/FileId.h"
#include "base/rtl/Prop.h"
#include "base/testing/TestFiles.h"
#include "engine/agent/Agent.h"
#include "engine/agent/AgentRecords.h"
#include "engine/event/Event.h"
#include "engine/frame/FrameInt.h"
#include "engine/frame/tests/FrameFakeDecoder.h"
#include "engine/gr/tests/e2e/support/GrScene.h"
#include "engine/map/Map.h"
#include "engine/map/MapInt.h"
#include "engine/map/MapVis.h"
#include "engine/map/terrain/TrnInt.h"
#include "engine/map/terrain/tests/TrnTestSupport.h"
#include "engine/map/tests/MapRealmTesting.h"
#include "engine/services/PostProc.h"
#include "net/msg/MsgChannel.h"
#include "net/msg/tests/MsgDispatchTesting.h"
#include "platform/d3d9/Soft9.h"
#include "qv/agentview/Av.h"
#include "qv/char/cli/CharCli.h"
#include "qv/char/cli/CharCliInt.h"
#include "qv/composite/Cps.h"
#include "qv/composite/CpsData.h"
#include "qv/const/CharData.h"
#include "qv/main/UnitInit.h"
#include "qv/mission/MissionCli.h"
#include "qv/mission/MissionCliInt.h"
#include "qv/net/cli/GcAuthMsg.h"
#include "qv/param/ParamInt.h"
#include "qv/pref/Pref.h"
#include "qv/pref/PrefInt.h"
#include "qv/ui/game/Gm.h"
#include "qv/ui/game/camera/GmCam.h"
#include "qv/ui/game/hud/GmHud.h"
#include "qv/ui/game/view/GmViewInt.h"
#include "tools/composite/CompositeTool.h"
#include "qv/char/cli/CharCliBroadcast.h"

namespace {

constexpr uint32_t PLAYER = 7;
constexpr uint32_t AGENT = 5;
constexpr uint32_t TEAM = 0x100;
// The Game frame's child code of the game view.
constexpr uint32_t GAME_VIEW_CODE = 6;
// Steps of the frame loop after the map's ground has streamed in around the camera.
constexpr uint32_t STEPS = 120;
// Bound on the steps the ground may take to stream in.
constexpr uint32_t STREAM_STEPS = 5000;

// The Game frame's part in entering a map: the agents' report creates the game view over the
// whole screen, behind everything else, unless it is up already.
uint32_t HostProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == UI_MSG_AGENT_INIT_REPORTING) {
        if (!FrameGetChild(hdr->frameId, GAME_VIEW_CODE)) {
            const FrameId view =
                FrameCreate(hdr->frameId, 0x80, GAME_VIEW_CODE, GmView, FrameMsgWord(0), nullptr);
            FrameSetDepth(view, -1);
        }
        return 0;
    }
    return FrameDefProc(hdr, payload, out);
}

}   // namespace

void CGmViewWorld::SetUp() {
    // The clients' records live in the property block the frame test creates.
    CharCliRegisterProps();
    MissionCliRegisterProps();
    static const bool registered = [] {
        CharCliRegisterMessages();
        return true;
    }();
    (void)registered;
    m_propFlags = PROP_CREATE_INTERACTIVE;
    m_device = GrSceneOpenDevice(SCREEN);
    ASSERT_TRUE(m_device);
    // A window would be fitted into the desktop's work area: the whole screen is the mode's.
    GrDeviceSetModeMetric(m_device, GR_MODE_FULLSCREEN, GR_METRIC_WIDTH, SCREEN.x);
    GrDeviceSetModeMetric(m_device, GR_MODE_FULLSCREEN, GR_METRIC_HEIGHT, SCREEN.y);
    GrDeviceSetMode(m_device, GR_MODE_FULLSCREEN);
    ASSERT_EQ(GrDeviceValidate(m_device), 1u);
    FrameTest::SetUp();
    FrameCtx().m_device = m_device;
    CFrameFakeDecoder::Install();
    ParamParseText(u"");
    PrefTestReset();
    PrefInitialize();
    // As the UI start-up does with the post-processing option on: the world's bloom runs
    // through the passes where the device takes them.
    PostProcInitialize();
    GcAuthMsgInitialize();   // the chat window asks the territory
    UnitInitCharCliOuter();
    UnitInitAvOuter();
    GmCamInit();
    MapVisInitGrids();
    TrnTestTables();
    ASSERT_NE(m_archive.Get(), nullptr);
    m_channel = MsgChannelAcquire(0, 0, &m_maxRecordBytes);
    ASSERT_TRUE(m_channel);

    EvtHandlerHdr hdr = {};
    const uint32_t size[2] = {SCREEN.x, SCREEN.y};
    hdr.bytes = sizeof(size);
    FrameOnWindowSize(&hdr, size);
}

void CGmViewWorld::TearDown() {
    FrameDestroyChildren(FRAME_ID_ROOT);
    AvShutdown();
    MapClose();
    for (HHandle texture : m_textures)
        HandleRelease(texture);
    if (m_channel)
        MsgChannelDecRef(m_channel);
    AvSetOuterProcs(nullptr);
    CharCliSetOuterProcs(nullptr);
    CFrameFakeDecoder::Remove();
    GcAuthMsgShutdown();
    CpsReleaseAll();
    CpsDataFree();
    TestFilesRemove();
    PostProcShutdown();
    if (m_device)
        GrDeviceFlush(m_device);
    FrameTest::TearDown();
    if (m_device)
        HandleRelease(m_device);
    GrSceneTakeMessages();
}

void CGmViewWorld::Receive(std::vector<uint32_t> record) {
    MsgTestDispatchNative(m_channel, m_maxRecordBytes, record);
}

void CGmViewWorld::Enter() {
    ASSERT_NO_FATAL_FAILURE(MapRealmTestingOpen(&m_textures));
    // The realm's character pieces, which come with the start-up files: the player's character
    // is assembled from them.
    const std::vector<uint8_t> pieces = CompositeToolDataFile();
    ASSERT_TRUE(CpsDataParse(pieces.data(), uint32_t(pieces.size())));
    // The models open from the archive; the textures by their pseudo paths, which the map's
    // file double answers while it stands in for reads.
    for (uint32_t fileId : CompositeToolFileIds()) {
        std::vector<uint8_t> content = CompositeToolFileContent(fileId);
        HFile file = FileOpenIdEx(m_archive.Get(), fileId, 0, FILE_OPEN_WRITE, nullptr);
        ASSERT_NE(file, nullptr);
        ASSERT_TRUE(FileWrite(file, content.data(), uint32_t(content.size())));
        HandleRelease(file);
        char16_t path[3];
        BuildArchiveFilePath(fileId, path);
        TestFilesAdd(path, std::move(content));
    }
    AgentSetWorldDims(MapGetRect());
    AvInitialize();
    // Entering a game map as player 7.
    MissionCliContext& mission = MissionCliCtx();
    mission.map = 1;
    mission.playerId = PLAYER;
    const FrameId host = FrameCreate(FRAME_ID_ROOT, 0x80, 1, HostProc, nullptr, nullptr);
    ASSERT_TRUE(host);
    FrameMsgRegister(host, UI_MSG_AGENT_INIT_REPORTING);

    // The server's messages: the player's team and record, its character standing where the
    // map's preview looks, facing the way it looks, then the character handed to the player.
    Vector3 eye, target;
    MapGetPreviewCamera(&eye, &target);
    const float dx = target.x - eye.x, dy = target.y - eye.y;
    const float length = std::hypot(dx, dy);
    Receive({CHAR_MSG_TEAM_TOKEN, TEAM});
    // The appearance the realm gives its role character: profession 2, sex 1, assembled from the
    // realm's pieces.
    const uint32_t appearance = CharDataAppearancePack(CHAR_APPEARANCE_PROFESSION, 2) |
                                CharDataAppearancePack(CHAR_APPEARANCE_SEX, 1);
    std::vector<uint32_t> player = {CHAR_MSG_PLAYER_SET, PLAYER, AGENT, appearance, 0, 0, 0};
    player.resize(player.size() + 16);
    std::memcpy(player.data() + 7, u"Aster", 10);
    Receive(player);
    AgentTestReset(0);
    AgentMsgCreate create = AgentRecCreate(AGENT, QV_AGENTDEF_CHAR, target.x, target.y);
    create.serverValue = CHAR_CLASS_PLAYER_BASE + PLAYER;
    create.teamToken = TEAM;
    create.facing[0] = dx / length;
    create.facing[1] = dy / length;
    AgentTestSend(create);
    ASSERT_FALSE(FrameGetChild(host, GAME_VIEW_CODE));
    AgentTestSend(AgentRecValue(AGENT_MSG_SERVER_EVENT, AGENT, 3));
    ASSERT_TRUE(FrameGetChild(host, GAME_VIEW_CODE));
    EXPECT_EQ(CharCliAgentGetControlled(), AGENT);

    // The ground streams in around the camera the view places; then the fixed steps.
    Terrain* terrain = MapGetCurrent()->terrain;
    ASSERT_TRUE(terrain);
    // The device skips the pixels of every frame but the last: the view, the camera, the map and
    // the agent views do all their work each step, and no frame reads another's pixels back.
    for (const char* draw : {"DrawPrimitive", "DrawIndexedPrimitive", "DrawPrimitiveUP"})
        Soft9Inject(draw, HRESULT(1), ~0u);   // a success that draws nothing
    uint32_t steps = 0;
    do {
        Step(STEP_MS);
    } while ((terrain->tasks.m_taskCount || terrain->update.m_installList.Count()) &&
             ++steps < STREAM_STEPS);
    ASSERT_EQ(terrain->tasks.m_taskCount, 0u);
    for (uint32_t step = 1; step < STEPS; ++step)
        Step(STEP_MS);
    Soft9Configure(Soft9DefaultConfig());
}
