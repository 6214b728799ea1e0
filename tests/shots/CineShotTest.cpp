// The realm's cinematic three seconds in, compared with a golden PNG beside this file
// (QV_UPDATE_GOLDEN=1 rewrites it): the camera still holds the game camera's angle, looks at the
// character and has the script's field of view; the game view's interface is hidden. A skip
// then ends it through the realm, and the game camera returns.
#include <cstring>

#include "engine/map/Map.h"
#include "engine/map/MapInt.h"
#include "engine/map/terrain/TrnInt.h"
#include "net/msg/MsgChannel.h"
#include "qv/cinematic/CineCli.h"
#include "qv/ui/game/camera/GmCam.h"
#include "qv/ui/game/camera/GmCamInt.h"
#include "tests/shots/ShotClient.h"
#include "tools/realm/RealmCharacter.h"
#include "tools/realm/RealmCine.h"

namespace {

// As the first world frame: the character west of the plateau, the realm's clock stopped.
constexpr float CINE_START_X = 600, CINE_START_Y = 2100, CINE_START_FACING = -0.54f;
constexpr uint64_t CINE_CLOCK_MS = 1000;
constexpr uint32_t CINE_SHOT_SECONDS = 3;

bool MapReady() {
    const Map* map = MapIsCreated() ? MapGetCurrent() : nullptr;
    const Terrain* terrain = map ? map->terrain : nullptr;
    return terrain && !terrain->tasks.m_taskCount && !terrain->update.m_installList.Count();
}

// The realm's cinematic messages handed to the client's own stubs, in one frame, so that the
// script's clock starts at a known frame (over the network it would start whenever they arrive).
void CineReceiveAll() {
    uint32_t maxBytes = 0;
    MsgChannel* channel = MsgChannelAcquire(0, 0, &maxBytes);
    ASSERT_TRUE(channel);
    const auto receive = [&](const std::vector<uint32_t>& words) {
        std::vector<uint32_t> record(maxBytes / 4 + 1, 0);
        memcpy(record.data(), words.data(), words.size() * 4);
        const MsgRecvEntry* entry = MsgChannelGetRecvMsg(channel, words[0]);
        ASSERT_TRUE(entry);
        entry->dispatch(record.data(), nullptr);
    };
    for (const std::vector<uint8_t>& chunk : RealmCineChunks()) {
        std::vector<uint32_t> words(2 + (chunk.size() + 3) / 4, 0);
        words[0] = CINE_MSG_DATA;
        words[1] = uint32_t(chunk.size());
        if (!chunk.empty())
            memcpy(&words[2], chunk.data(), chunk.size());
        receive(words);
    }
    receive({CINE_MSG_ADD_TOKEN, REALM_CINE_TOKEN, CRealmCharacter::AgentOf(0), 0});
    receive({CINE_MSG_BEGIN});
    receive({CINE_MSG_PLAY_TRACK, 1});
    receive({CINE_MSG_END});
    MsgChannelDecRef(channel);
}

TEST_F(ShotTest, CinematicAtThreeSeconds) {
    Client().Accounts().Character().SetClock([] { return CINE_CLOCK_MS; });
    Client().Accounts().Character().Place(CINE_START_X, CINE_START_Y, CINE_START_FACING);
    ASSERT_NO_FATAL_FAILURE(EnterWorld());
    s_seen.ready = MapReady;
    Client().Settle();
    s_seen.ready = nullptr;
    bool running = false;
    Client().InContext([&] {
        CineReceiveAll();
        running = CineCliIsRunning() != 0;
    });
    ASSERT_TRUE(running);
    // Each step is one frame of the fixed frame rate: the script's clock runs with them.
    for (uint32_t step = 1; step <= CINE_SHOT_SECONDS * SHOT_FRAME_RATE; ++step) {
        s_seen.capture = step == CINE_SHOT_SECONDS * SHOT_FRAME_RATE;
        Client().Step();
    }
    s_seen.capture = false;
    ExpectGolden("cinematic", Client().Screen(),
                 "the cinematic at frame " + std::to_string(Client().Frame()));

    // The player skips: the request goes to the realm, whose answer (s2c 253) ends the
    // cinematic, and the game camera takes over again.
    bool cinematicCamera = false;
    Client().InContext([&] {
        cinematicCamera = GmCamIsModeOn(GM_CAM_MODE_CINEMATIC) != 0;
        CineCliRequestSkip();
    });
    EXPECT_TRUE(cinematicCamera);
    s_seen.ready = [] { return !CineCliIsRunning() && !GmCamIsModeOn(GM_CAM_MODE_CINEMATIC); };
    s_seen.isReady = false;   // answered at the end of the next frame
    const uint32_t skipFrame = Client().Frame();
    const bool ended = Client().StepUntil([] { return s_seen.isReady; });
    s_seen.ready = nullptr;
    EXPECT_EQ(Client().Accounts().GameMessages(CINE_CMD_SKIP), 1u);
    ASSERT_TRUE(ended) << "the cinematic still runs at frame " << Client().Frame();
    // Long before the script's own end, 17 seconds on.
    EXPECT_LT(Client().Frame() - skipFrame, 2 * SHOT_FRAME_RATE);
}

}   // namespace
