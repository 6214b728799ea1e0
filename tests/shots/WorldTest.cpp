// Into the world: Play on character select enters the realm's map as a player would, through the
// loading screen, the map's files fetched from the realm, and the character the realm hands over;
// walking there, and the realm's round at its marked point.
#include <algorithm>
#include <cmath>

#include "engine/controls/CtlBtn.h"
#include "engine/controls/CtlList.h"
#include "engine/controls/CtlPage.h"
#include "engine/map/Map.h"
#include "net/msg/MsgConn.h"
#include "qv/account/AccountCli.h"
#include "qv/net/cli/GcGame.h"
#include "qv/char/cli/CharCli.h"
#include "qv/mission/MissionCli.h"
#include "qv/ui/UiGame.h"
#include "qv/ui/UiShell.h"
#include "engine/gr/GrTrans.h"
#include "qv/pref/Pref.h"
#include "qv/ui/game/view/GmViewInt.h"
#include "qv/ui/options/UiOptions.h"
#include "tests/shots/ShotWorld.h"
#include "tools/realm/RealmCharacter.h"
#include "tools/realm/RealmEntry.h"
#include "tools/realm/RealmPath.h"
#include "tools/realm/RealmAccountFeatures.h"
#include "tools/realm/RealmRound.h"

namespace {

// How far the camera may trail a character that stopped.
constexpr float WORLD_CAMERA_LAG = 30;
// The key that walks forward by default (key codes of letters are their capitals).
constexpr uint32_t WORLD_KEY_FORWARD = 'W';
// The most the client's agent world lags the server's time before it stops to wait.
constexpr float WORLD_MAX_LAG_SECONDS = 3.25f;

// Where a world point shows on the screen, in pixels from the top left, as the game view's
// camera of the last frame sees it.
bool PixelOf(CShotClient& client, AgentPoint at, float pixel[2]) {
    bool ok = false;
    client.InContext([&] {
        Vector3 ground;
        uint32_t plane = 0;
        if (!MapIntersectSegment({at.x, at.y, -20000}, {0, 0, 1}, &ground, &plane))
            return;
        GrTransformPoints(GR_TRANSFORM_VIEW, false, 1, &ground);
        float clip[1][4] = {{ground.x, ground.y, ground.z, 1}};
        GrTransformProjectVectors(1, clip);
        if (clip[0][3] <= 0)
            return;
        pixel[0] = (clip[0][0] / clip[0][3] + 1) / 2 * SHOT_WIDTH;
        pixel[1] = (1 - clip[0][1] / clip[0][3]) / 2 * SHOT_HEIGHT;
        ok = pixel[0] >= 0 && pixel[0] < SHOT_WIDTH && pixel[1] >= 0 && pixel[1] < SHOT_HEIGHT;
    });
    return ok;
}

Vector3 CameraEye(CShotClient& client) {
    Vector3 eye = {};
    client.InContext([&eye] { eye = GmViewGetState()->eye; });
    return eye;
}

float Distance(const AgentPoint& a, float x, float y) {
    return std::hypot(a.x - x, a.y - y);
}

TEST_F(ShotTest, PlayEntersTheRealmsMapThroughTheLoadingScreen) {
    ASSERT_NO_FATAL_FAILURE(ReachCharacterSelect(true));
    Client().Click(SHOT_PLAY_X, SHOT_PLAY_Y);
    EWait wait = Client().WaitForState(UI_STATE_LOADING);
    ASSERT_EQ(wait, EWait::REACHED)
        << StateText(wait, UI_STATE_LOADING) << "; the UI shows state " << Client().State();
    wait = Client().WaitForState(UI_STATE_GAME);
    ASSERT_EQ(wait, EWait::REACHED)
        << StateText(wait, UI_STATE_GAME) << "; the UI shows state " << Client().State();
    EXPECT_EQ(Client().Accounts().Entered(), 1u);

    // The map is the realm's generated one, not the default a missing file leaves, and the
    // player controls the realm's character standing where the realm keeps it.
    struct Seen {
        bool created = false;
        RectF rect = {};
        uint32_t mapId = 0;
        uint32_t controlled = 0;
    } seen;
    Client().InContext([&seen] {
        seen.created = MapIsCreated();
        seen.rect = MapGetRect();
        seen.mapId = MissionCliGetMapId();
        seen.controlled = CharCliAgentGetControlled();
    });
    EXPECT_TRUE(seen.created);
    EXPECT_EQ(seen.rect.x0, -12288.0f);
    EXPECT_EQ(seen.rect.y1, 12288.0f);
    EXPECT_EQ(seen.mapId, REALM_ENTRY_MAP);
    EXPECT_EQ(seen.controlled, REALM_CHAR_AGENT);
}

// A click on the ground 300 units ahead, as the game view turns it into a go-to: one command to
// the realm, and both the client's character and the realm's copy end there. A go-to far off the
// map is refused by the realm and moves neither.
TEST_F(ShotTest, GoToWalksTheCharacterAndTheRealmsCopyThere) {
    ASSERT_NO_FATAL_FAILURE(EnterWorld());
    CShotDriver player(Client());
    AgentPoint target;
    ASSERT_TRUE(Ahead(player.Own(), 300, &target)) << target.x << ", " << target.y;
    const uint32_t sent = Client().Accounts().GameMessages(CHAR_CMD_GO_TO);
    Client().InContext([&target] { CharCliGoTo(target); });

    auto near = [&target](float x, float y) { return std::hypot(x - target.x, y - target.y); };
    ShotPose pose = player.Own();
    Client().StepUntil([&] {
        pose = player.Own();
        return near(pose.at.x, pose.at.y) <= WORLD_REACH;
    });
    EXPECT_LE(near(pose.at.x, pose.at.y), WORLD_REACH);
    EXPECT_EQ(Client().Accounts().GameMessages(CHAR_CMD_GO_TO), sent + 1);
    // The realm's copy set out when the go-to reached it, a slow step after the client's.
    RealmCharState copy = player.Realms();
    EXPECT_TRUE(Client().StepUntil([&] {
        copy = player.Realms();
        return near(copy.x, copy.y) <= WORLD_REACH;
    })) << "the realm's copy stands "
        << near(copy.x, copy.y) << " from the target";

    // Far off the map, sent as it is: the realm refuses it and tells nobody to move.
    const uint32_t refused = copy.refused;
    Client().InContext([] {
        const struct {
            uint32_t id;
            float x, y;
            uint32_t plane;
        } far = {CHAR_CMD_GO_TO, 1e6f, -1e6f, 0};
        MsgConnSend(GcGameGetConnection(), sizeof far, &far);
        MsgConnFlush(GcGameGetConnection());
    });
    Client().StepUntil([&] { return player.Realms().refused != refused; });
    copy = player.Realms();
    EXPECT_EQ(copy.refused, refused + 1);
    EXPECT_LE(near(copy.x, copy.y), WORLD_REACH);
    for (uint32_t step = 0; step < 30; ++step)
        Client().Step();
    pose = player.Own();
    EXPECT_LE(near(pose.at.x, pose.at.y), WORLD_REACH);
}

// A left click on the ground 300 units ahead, through the window's input: the game view sends
// one go-to, the character and the realm's copy walk there, and the camera comes along.
TEST_F(ShotTest, ClickOnTheGroundWalksThereAndTheCameraFollows) {
    ASSERT_NO_FATAL_FAILURE(EnterWorld());
    ASSERT_TRUE(Client().StepUntil(CCameraStill(Client()), SHOT_CAMERA_REST_LIMIT))
        << "the camera never came to rest";
    CShotDriver player(Client());
    const ShotPose start = player.Own();
    AgentPoint target;
    ASSERT_TRUE(Ahead(start, 300, &target)) << target.x << ", " << target.y;
    float pixel[2];
    ASSERT_TRUE(PixelOf(Client(), target, pixel)) << "the point ahead is off the screen";
    const Vector3 eye = CameraEye(Client());
    const uint32_t sent = Client().Accounts().GameMessages(CHAR_CMD_GO_TO);

    player.Click(pixel[0], pixel[1]);
    EXPECT_TRUE(Client().StepUntil([&] {
        return Distance(player.Own().at, target.x, target.y) <= WORLD_REACH &&
               std::hypot(player.Realms().x - target.x, player.Realms().y - target.y) <=
                   WORLD_REACH;
    })) << "the character stands at "
        << player.Own().at.x << ", " << player.Own().at.y << ", the realm's copy at "
        << player.Realms().x << ", " << player.Realms().y;
    EXPECT_EQ(Client().Accounts().GameMessages(CHAR_CMD_GO_TO), sent + 1);

    // The camera trails the character: it comes the way the character went, about as far.
    const ShotPose end = player.Own();
    Vector3 moved = eye;
    auto followed = [&] {
        moved = CameraEye(Client());
        return std::hypot(moved.x - eye.x - (end.at.x - start.at.x),
                          moved.y - eye.y - (end.at.y - start.at.y)) < WORLD_CAMERA_LAG;
    };
    EXPECT_TRUE(Client().StepUntil(followed))
        << "the camera moved by " << moved.x - eye.x << ", " << moved.y - eye.y
        << ", the character by " << end.at.x - start.at.x << ", " << end.at.y - start.at.y;
}

// The forward key held through the window's input walks the character ahead, the realm's copy
// with it; its release stops both.
TEST_F(ShotTest, HeldForwardKeyWalksAndItsReleaseStops) {
    ASSERT_NO_FATAL_FAILURE(EnterWorld());
    CShotDriver player(Client());
    const ShotPose start = player.Own();
    auto ahead = [&start](const ShotPose& pose) {
        return (pose.at.x - start.at.x) * start.facing[0] +
               (pose.at.y - start.at.y) * start.facing[1];
    };
    player.KeyDown(WORLD_KEY_FORWARD);
    ShotPose held = start;
    auto heldAt = std::chrono::steady_clock::now();
    EXPECT_TRUE(Client().StepUntil([&] {
        held = player.Own();
        heldAt = std::chrono::steady_clock::now();
        return ahead(held) >= 50;
    })) << "the character stands "
        << ahead(held) << " ahead";

    // The agents' clocks run in real time, as the realm's does, and a step of the sanitized
    // client takes long: the character walks on until the step that reads the release. A loaded
    // machine may also leave the client's world behind the server's time by up to the lag at
    // which it stops, which it walks off after the position was read.
    player.KeyUp(WORLD_KEY_FORWARD);
    Client().Step();
    const float releaseWalk =
        REALM_CHAR_SPEED *
        (std::chrono::duration<float>(std::chrono::steady_clock::now() - heldAt).count() +
         WORLD_MAX_LAG_SECONDS);
    ShotPose last = player.Own();
    EXPECT_TRUE(Client().StepUntil([&] {
        const ShotPose now = player.Own();
        const bool still = now.at.x == last.at.x && now.at.y == last.at.y;
        last = now;
        return still;
    })) << "the character walks on";
    for (uint32_t step = 0; step < 60; ++step)
        Client().Step();
    const ShotPose stopped = player.Own();
    EXPECT_EQ(stopped.at.x, last.at.x);
    EXPECT_EQ(stopped.at.y, last.at.y);
    EXPECT_LE(Distance(stopped.at, held.at.x, held.at.y), releaseWalk + WORLD_REACH)
        << "walked on after the release";
    EXPECT_TRUE(Client().StepUntil([&] {
        return std::hypot(player.Realms().x - stopped.at.x, player.Realms().y - stopped.at.y) <=
               WORLD_REACH;
    })) << "the realm's copy stands at "
        << player.Realms().x << ", " << player.Realms().y;
}

// The game view's child of that code, 0 when it has none (on the client's thread).
FrameId ViewChild(uint32_t code) {
    const FrameId game = FrameGetChild(FrameGetChild(FRAME_ID_ROOT, 0), UI_ROOT_CHILD_GAME);
    const FrameId view = game ? FrameGetChild(game, CONTROL_GAME_VIEW) : 0;
    return view ? FrameGetChild(view, code) : 0;
}

// F11 in the world opens the options with the game's own pages: the key bindings list the
// commands, and the customize page lists the HUD's windows, lays a placement handle over each
// while its tab shows, and hides a window whose box the player unticks. F11 again closes it all.
TEST_F(ShotTest, F11OpensTheOptionsWhoseCustomizePageChangesTheHudsWindows) {
    ASSERT_NO_FATAL_FAILURE(EnterWorld());
    CShotDriver player(Client());
    constexpr uint32_t KEY_F11 = KEY_F1 + 10;
    auto options = [] {
        return FrameGetChild(FrameGetChild(FRAME_ID_ROOT, 0), UI_ROOT_CHILD_OPTIONS);
    };
    auto open = [&] {
        FrameId window = 0;
        Client().InContext([&] { window = options(); });
        return window != 0;
    };
    player.KeyDown(KEY_F11);
    player.KeyUp(KEY_F11);
    ASSERT_TRUE(Client().StepUntil(open)) << "F11 opened no options window";
    // The player picks one tab, then the other, as a click on the tab would.
    auto pick = [&](uint32_t tab) {
        Client().InContext([tab, &options] {
            const FrameId tabs = FrameGetChild(options(), UI_OPTIONS_CHILD_TABS);
            FrameMsgSend(tabs, CTL_PAGE_MSG_SHOW_PAGE, FrameMsgWord(tab), nullptr);
            FrameMsgNotify(tabs, CTL_PAGE_NOTIFY_PAGE_CHANGED, tab, 0);
        });
        for (uint32_t step = 0; step < 3; ++step)
            Client().Step();
    };
    auto page = [&options](uint32_t tab) {
        FrameId frame = 0;
        FrameMsgSend(FrameGetChild(options(), UI_OPTIONS_CHILD_TABS), CTL_PAGE_MSG_GET_PAGE_FRAME,
                     FrameMsgWord(tab), &frame);
        return frame;
    };

    pick(UI_OPTIONS_TAB_KEYS);
    uint32_t commands = 0;
    Client().InContext([&] {
        FrameMsgSend(FrameGetChild(page(UI_OPTIONS_TAB_KEYS), UI_OPT_KEYS_CHILD_COMMANDS),
                     CTL_LIST_MSG_GET_COUNT, nullptr, &commands);
    });
    EXPECT_GT(commands, 10u);

    pick(UI_OPTIONS_TAB_CUSTOMIZE);
    // What the page was handed: the view's windows, each listed when it exists.
    struct Listed {
        uint32_t boxes = 0, handlesShown = 0, compass = ~0u, compassPref = 0, firstHandle = 0;
    } listed;
    Client().InContext([&] {
        UiOptionsCollect collect = {};
        FrameMsgBroadcast(UI_MSG_OPTIONS_COLLECT_WINDOWS, &collect, nullptr);
        const FrameId customize = page(UI_OPTIONS_TAB_CUSTOMIZE);
        listed.firstHandle = collect.firstPlaceholderCode;
        for (uint32_t i = 0; i < collect.count; ++i) {
            if (!FrameGetChild(collect.placeholderParent, collect.childCodes[i]))
                continue;
            if (collect.childCodes[i] == CONTROL_COMPASS) {
                listed.compass = listed.boxes;
                listed.compassPref = collect.windowPrefs[i];
            }
            const FrameId handle = FrameGetChild(collect.placeholderParent,
                                                 collect.firstPlaceholderCode + listed.boxes);
            listed.handlesShown += handle && FrameIsShown(handle);
            listed.boxes += FrameGetChild(customize, 100 + listed.boxes) != 0;
        }
    });
    EXPECT_GT(listed.boxes, 3u);
    EXPECT_EQ(listed.handlesShown, listed.boxes);
    ASSERT_NE(listed.compass, ~0u) << "the compass is not listed";

    // The player unticks the compass: it goes, and stays gone in its window preference.
    bool shown = true;
    uint32_t visible = 1;
    Client().InContext([&] {
        const FrameId box = FrameGetChild(page(UI_OPTIONS_TAB_CUSTOMIZE), 100 + listed.compass);
        FrameMsgSend(box, CTL_BTN_MSG_SET_CHECKED, FrameMsgWord(0), nullptr);
        FrameMsgNotify(box, CTL_BTN_NOTIFY_UNCHECKED, 0, 0);
    });
    Client().Step();
    Client().InContext([&] {
        shown = FrameIsShown(ViewChild(CONTROL_COMPASS));
        visible = PrefGetWindowVisible(listed.compassPref);
    });
    EXPECT_FALSE(shown);
    EXPECT_EQ(visible, 0u);

    // F11 again closes the window, and the handles with it.
    player.KeyDown(KEY_F11);
    player.KeyUp(KEY_F11);
    EXPECT_TRUE(Client().StepUntil([&] { return !open(); }));
    FrameId handle = 1;
    Client().InContext([&] { handle = ViewChild(listed.firstHandle); });
    EXPECT_EQ(handle, 0u);
}

// Walking to the realm's marked point starts its round: the mission clock and the score line's
// timer count down beside the progress bar, then the quest complete frame shows the reward and an
// unlock blurb the mission it opens; the account gains a skill.
TEST_F(ShotTest, TheRoundShowsItsClockBarRewardAndUnlock) {
    ASSERT_NO_FATAL_FAILURE(EnterWorld());
    AgentPoint target = CShotDriver(Client()).Own().at;
    target.x = REALM_ROUND_X;
    target.y = REALM_ROUND_Y;
    ASSERT_TRUE(RealmPathIsWalkable(target.x, target.y));
    Client().InContext([&target] { CharCliGoTo(target); });

    uint32_t clockMs = 0, scoreMs = 0;
    MissionProgressData bar = {};
    bool clock = false, barShown = false;
    EXPECT_TRUE(Client().StepUntil(
        [&] {
            Client().InContext([&] {
                clock = clock || MissionCliClockGetTime(&clockMs);
                barShown = barShown || MissionCliProgressGet(REALM_ROUND_BAR, &bar);
                scoreMs = scoreMs ? scoreMs : MissionCliScoreGetTime(REALM_ROUND_SCORE);
            });
            return clock && barShown && scoreMs;
        },
        SHOT_STATE_LIMIT))
        << "clock " << clock << ", bar " << barShown << ", score line " << scoreMs;
    EXPECT_LE(clockMs, REALM_ROUND_SECONDS * 1000);
    EXPECT_LE(scoreMs, REALM_ROUND_SECONDS * 1000);   // its timer counts down beside the clock

    FrameId complete = 0, unlock = 0;
    EXPECT_TRUE(Client().StepUntil(
        [&] {
            Client().InContext([&] {
                complete = complete ? complete : ViewChild(CONTROL_QUEST_COMPLETE);
                unlock = unlock ? unlock : ViewChild(CONTROL_UNLOCK_BLURB);
            });
            return complete && unlock;
        },
        SHOT_STATE_LIMIT))
        << "quest complete " << complete << ", unlock " << unlock;
    // The round also unlocks a skill on the account.
    bool skill = false;
    EXPECT_TRUE(Client().StepUntil(
        [&] {
            Client().InContext([&] {
                const CBitArray* bits = nullptr;
                skill = AccountCliGetSkillUnlockBits(&bits)->BitTest(RealmAccountRoundSkill());
            });
            return skill;
        },
        SHOT_STATE_LIMIT));
}

}   // namespace
