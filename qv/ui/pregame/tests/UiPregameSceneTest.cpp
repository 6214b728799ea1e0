// The pregame scene: the camera's turn, drag and zoom limits per mode, the character slots and
// the dressing of characters whose item files arrive late.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "engine/sound/tests/SndMuted.h"
#include "engine/model/MdlModel.h"
#include "qv/ui/pregame/tests/UiPregameFixture.h"

using testing::AnyOf;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::Not;

namespace {

// Drives a whole pregame frame with the messages and child notifications it would get in the game,
// then checks the scene's fields directly. Each test first creates the frame as login or character
// select, because the scene exists only with it. Camera tests compare both value and target, so
// movement still pending would show up. Dressing and sound tests make files arrive late by writing
// them to the scratch archive between timer runs. Time passes through single messages from
// TickScene or Timer, or through Step when the real timers have to run.
constexpr float SCENE_PI = 3.14159265f;

using UiPregameSceneTest = UiPregameTest;

// The login camera turns 0.01 radians a second. Half a second from pi - 0.001 gives pi + 0.004,
// which has to come out as -pi + 0.004.
TEST_F(UiPregameSceneTest, LoginTurnsSlowlyWrapsAtPiAndIgnoresTheMouse) {
    Create(true);
    UiPregameScene& scene = Scene();
    ASSERT_EQ(scene.mode, uint32_t(PREGAME_MODE_LOGIN));
    TickScene(1.0f);
    EXPECT_NEAR(scene.yaw.value, 0.01f, 1e-6f);
    EXPECT_FLOAT_EQ(scene.yaw.target, scene.yaw.value);

    // Both are set, since a gap between value and target could add movement of its own.
    scene.yaw.value = scene.yaw.target = SCENE_PI - 0.001f;
    TickScene(0.5f);
    EXPECT_NEAR(scene.yaw.value, -SCENE_PI + 0.004f, 1e-5f);
    EXPECT_FLOAT_EQ(scene.yaw.target, scene.yaw.value);

    const float yaw = scene.yaw.value;
    // Right drag, middle drag and ten wheel notches would turn, tilt or zoom in other modes; here
    // nothing may move.
    Drag(100, 50, FRAME_MOUSE_RIGHT);
    Drag(0, 1, FRAME_MOUSE_MIDDLE);
    WheelBy(-1200);
    EXPECT_EQ(scene.yaw.value, yaw);
    EXPECT_EQ(scene.pitch.value, 0.0f);
    EXPECT_EQ(scene.distance.value, 100.0f);
    EXPECT_EQ(scene.distance.target, 100.0f);
}

// A hundred notches of 13.75 units make 1375, far more than the 165 between the limits 85 and 250,
// so every case runs into a limit. The target has to stop there too, or a later turn back would
// first have to use up the excess.
TEST_F(UiPregameSceneTest, ZoomStopsExactlyAtTheLimits) {
    Create(false);
    struct Case {
        uint32_t mode;
        int32_t wheel;   // 0: drag with the middle button instead
        float dragDy;
        float distance;
    };
    for (const Case& c : {Case{PREGAME_MODE_CHAR_SELECT, 120 * 100, 0, 85},
                          Case{PREGAME_MODE_CHAR_SELECT, -120 * 100, 0, 250},
                          Case{PREGAME_MODE_CREATE_CLOSEUP, 0, 10, 85},
                          Case{PREGAME_MODE_CREATE_CLOSEUP, 0, -10, 250}}) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " wheel " << c.wheel);
        Class(UI_PREGAME_MSG_SET_MODE, c.mode);
        if (c.wheel)
            WheelBy(c.wheel);
        else
            Drag(0, c.dragDy, FRAME_MOUSE_MIDDLE);
        EXPECT_EQ(Scene().distance.value, c.distance);
        EXPECT_EQ(Scene().distance.target, c.distance);
    }
    // One notch moves 13.75 units, toward the anchor for a forward turn.
    Class(UI_PREGAME_MSG_SET_MODE, PREGAME_MODE_CHAR_SELECT);
    // Turning one notch back has to end at the far limit, which gives the forward notch a known
    // start: 250 - 13.75 = 236.25.
    WheelBy(-120);
    EXPECT_FLOAT_EQ(Scene().distance.value, 250);
    WheelBy(120);
    EXPECT_FLOAT_EQ(Scene().distance.value, 236.25f);
}

// A drag of 100 turns the camera by 0.13962634 radians, which is 8 degrees. From 3.1 that passes
// pi, so a full turn is subtracted and about -3.044 remains; the third case mirrors this. The huge
// dy values push the pitch to its limits, while the overview mode lets the drag turn but not tilt.
TEST_F(UiPregameSceneTest, RightDragTurnsAndTiltsOnlyWhereTheModeAllows) {
    Create(false);
    UiPregameScene& scene = Scene();
    struct Case {
        uint32_t mode;
        float yawBefore, dx, dy;
        float yaw, pitch;   // after; NAN: unchanged
    };
    for (const Case& c : {
             Case{PREGAME_MODE_CREATE_OVERVIEW, 0.5f, 100, 100, 0.5f + 0.13962634f, NAN},
             Case{PREGAME_MODE_CHAR_SELECT, 3.1f, 100, -10000, 3.1f + 0.13962634f - 2 * SCENE_PI,
                  0.9424779f},
             Case{PREGAME_MODE_CHAR_SELECT, -3.1f, -100, 10000, -3.1f - 0.13962634f + 2 * SCENE_PI,
                  -0.24504423f},
         }) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " dx " << c.dx);
        Class(UI_PREGAME_MSG_SET_MODE, c.mode);
        scene.yaw.value = scene.yaw.target = c.yawBefore;
        const float pitch = scene.pitch.value;
        const float distance = scene.distance.value;
        Drag(c.dx, c.dy, FRAME_MOUSE_RIGHT);
        // Ten notches must not zoom in the overview mode. In the other cases the delta is 0, so
        // the distance check there covers the right drag alone.
        WheelBy(c.mode == PREGAME_MODE_CREATE_OVERVIEW ? 1200 : 0);
        EXPECT_NEAR(scene.yaw.value, c.yaw, 1e-5f);
        EXPECT_EQ(scene.yaw.target, scene.yaw.value);
        // NAN is unequal even to itself, so the marker has to be recognized with isnan and not by
        // comparison.
        if (std::isnan(c.pitch))
            EXPECT_EQ(scene.pitch.value, pitch);
        else
            EXPECT_EQ(scene.pitch.value, c.pitch);
        EXPECT_EQ(scene.distance.value, distance);
    }
}

// Follows one named and one empty slot through rename, show and removal, with the model's
// reference count showing when the slot lets go.
TEST_F(UiPregameSceneTest, SlotsAreFoundRenamedAndRemovedByName) {
    Create(false);
    UiPregameScene& scene = Scene();
    GcCharacterEntry aria = Entry(u"Aria", 0x00100000);
    CharSelectModel* model = AddSlot(&aria);
    model->AddRef();   // the test's own, to watch the slot release its reference
    // A null entry makes a slot without a model, which is found under the empty name.
    AddSlot(nullptr);
    ASSERT_EQ(scene.m_charSlots.Count(), 2u);
    // One reference belongs to the slot and one to the test; AddSlot has already released its own.
    EXPECT_EQ(model->m_refCount, 2);
    EXPECT_EQ(scene.m_charSlots[1].model, nullptr);
    EXPECT_EQ(PregameSceneFindSlot(&scene, u"Aria"), 0u);
    EXPECT_EQ(PregameSceneFindSlot(&scene, u""), 1u);

    // Two fixed-size names in one array, the old and then the new. The second starts at element
    // 20, which has to equal PREGAME_NAME_CHARS; the remaining zeros end it.
    const char16_t names[2 * PREGAME_NAME_CHARS] = {u'A', u'r', u'i', u'a', 0,    0,    0,   0, 0,
                                                    0,    0,    0,    0,    0,    0,    0,   0, 0,
                                                    0,    0,    u'B', u'r', u'i', u's', u'a'};
    Notify(1, 13, reinterpret_cast<uintptr_t>(names));
    EXPECT_EQ(PregameSceneFindSlot(&scene, u"Aria"), PREGAME_NO_SLOT);
    EXPECT_EQ(PregameSceneFindSlot(&scene, u"Brisa"), 0u);

    Notify(1, 15, reinterpret_cast<uintptr_t>(u"Brisa"));
    EXPECT_EQ(scene.shownSlot, 0u);
    // A character heights cannot be measured for stands as 70 units tall.
    EXPECT_EQ(scene.height, 70.0f);
    EXPECT_EQ(scene.heightMin, 70.0f);
    EXPECT_EQ(scene.heightMax, 70.0f);

    // An unknown name must remove nothing, so the count stays at 2.
    Notify(1, 10, reinterpret_cast<uintptr_t>(u"Nobody"));
    EXPECT_EQ(model->m_refCount, 2);
    Notify(1, 10, reinterpret_cast<uintptr_t>(u"Brisa"));
    EXPECT_EQ(model->m_refCount, 1);
    EXPECT_EQ(scene.shownSlot, PREGAME_NO_SLOT);
    // Removal closes the gap: the empty slot moves from index 1 to 0.
    EXPECT_EQ(PregameSceneFindSlot(&scene, u""), 0u);
    model->Release();
}

// An entry whose summary is too long, too short or of an unknown race still gets its slot and
// model, but with appearance 0.
TEST_F(UiPregameSceneTest, AppearanceIsTakenOnlyFromAReadableSummaryOfAKnownRace) {
    Create(false);
    GcCharacterEntry past = Entry(u"Past", 0x00300000);
    past.summaryBytes = 200;   // more than the record holds: nothing past it is read
    GcCharacterEntry broken = Entry(u"Broken", 0x00300000);
    // Cuts the valid summary off after three bytes, too few to unpack.
    broken.summaryBytes = 3;
    struct Case {
        GcCharacterEntry entry;
        uint32_t appearance;
    };
    for (const Case& c : {Case{Entry(u"Plain", 0x00300012), 0x00300012},
                          Case{Entry(u"Odd", 0xC0300012), 0}, Case{past, 0}, Case{broken, 0}}) {
        SCOPED_TRACE(testing::Message() << char(c.entry.name[0]));
        // AddSlot has dropped its own reference by now, so reading the model relies on the one the
        // slot holds.
        CharSelectModel* model = AddSlot(&c.entry);
        EXPECT_EQ(model->appearance, c.appearance);
    }
}

// Items 17 and 19 are given types of their own while item 5 keeps the default. Dressed at once,
// the character wears item 5 alone; dressed late, it wears all three.
TEST_F(UiPregameSceneTest, StatsOnlyItemsWaitForTheDeferredDressing) {
    Create(false);
    CpsDoubleSetType(17, 17);
    CpsDoubleSetType(19, 19);
    GcCharacterEntry entry = Entry(u"Kest", 0x00100000, {5, 17, 19});

    // Files present at once: the stats-only items stay off.
    using Worn = std::vector<CpsWornPiece>;
    CharSelectModel* model = AddSlot(&entry);
    // The 2 is the color that Entry gives to every item.
    EXPECT_EQ(CpsDoubleWornPieces(model->m_composite), (Worn{{5, 2}}));
    EXPECT_EQ(Scene().m_listDeferred.Head(), nullptr);

    // Files missing: the starter outfit, then every item once they arrive.
    const uint32_t file = 777001;
    // With a file listed that the archive lacks, the dressing has to wait.
    CpsDoubleSetManifestFiles(&file, 1);
    model = AddSlot(&entry);
    const Worn starter = CpsDoubleWornPieces(model->m_composite);
    // An empty outfit would let the loop below pass without checking anything.
    EXPECT_FALSE(starter.empty());
    for (const CpsWornPiece& piece : starter)
        EXPECT_THAT(piece.compositeId, Not(AnyOf(5u, 17u, 19u)));
    ASSERT_NE(Scene().m_listDeferred.Head(), nullptr);
    // The file is still missing, so this run must change nothing and keep the character on the
    // waiting list.
    Timer(PREGAME_TIMER_DEFERRED);
    EXPECT_EQ(CpsDoubleWornPieces(model->m_composite), starter);
    ASSERT_NE(Scene().m_listDeferred.Head(), nullptr);

    WriteArchiveFile(file);
    Timer(PREGAME_TIMER_DEFERRED);
    EXPECT_EQ(CpsDoubleWornPieces(model->m_composite), (Worn{{5, 2}, {17, 2}, {19, 2}}));
    EXPECT_EQ(Scene().m_listDeferred.Head(), nullptr);
    // TearDown clears the manifest files but not these types, so they are put back for the tests
    // that follow.
    CpsDoubleSetType(17, CPS_DOUBLE_ITEM_TYPE);
    CpsDoubleSetType(19, CPS_DOUBLE_ITEM_TYPE);
}

TEST_F(UiPregameSceneTest, DrawLooksFromTheEyeAtTheAnchorThroughPostProcessingInSteadyWind) {
    Create(true);
    StubTakeCalls();
    for (float seconds : {0.5f, 0.25f}) {
        // Wind and view are spoiled before each pass, so the values found afterwards must come
        // from the draw itself. Two different frame times show that the wind does not depend on
        // them.
        ModelSetWind(0, 0, 0);
        ModelViewSet({1e6f, 1e6f, 1e6f}, {1, 0, 0});
        FrameCacheDrawParams draw = {seconds, {0, 0, 1, 1}};
        Send(m_frame, FRAME_MSG_CACHE_VIEWPORT, &draw);
        Vector3 w = ModelGetWind();
        // Checks the horizontal strength and leaves the direction open.
        EXPECT_NEAR(std::sqrt(w.x * w.x + w.y * w.y), 5.6f, 0.05f);
        EXPECT_EQ(w.z, 0.0f);
        // At the login the eye stands 100 units behind a point 50 before and 75 above the
        // anchor, looking straight along -y (the view keeps the direction back to the eye).
        const ModelView& view = ModelViewGetTop();
        EXPECT_NEAR(view.eye.x, 0, 0.01f);
        EXPECT_LT(view.eye.y, 50.0f);
        EXPECT_GT(view.eye.y, -50.0f);
        EXPECT_NEAR(view.eye.z, -75, 0.01f);
        EXPECT_NEAR(view.facingRows[0][1], 0, 5e-3f);
        EXPECT_NEAR(view.facingRows[1][1], 1, 5e-3f);
        EXPECT_NEAR(view.facingRows[2][1], 0, 5e-3f);
    }
}

// Builds the text the recorder is expected to hold for one sound. SND_FLAG_DETACHED is added here,
// so callers pass just the other flags.
std::string Played(uint32_t fileId, uint32_t flags) {
    char16_t path[3];
    BuildArchiveFilePath(fileId, path);
    char text[64];
    snprintf(text, sizeof text, "SndCachePlay(%s, 0x%x)", StubText(path).c_str(),
             flags | SND_FLAG_DETACHED);
    return text;
}

TEST_F(UiPregameSceneTest, ClearingTheSlotsReleasesTheModelsAndTheWaitingDressing) {
    Create(false);
    const uint32_t file = 777002;
    CpsDoubleSetManifestFiles(&file, 1);
    GcCharacterEntry entry = Entry(u"Vale", 0x00100000, {5});
    CharSelectModel* first = AddSlot(&entry);
    CharSelectModel* second = AddSlot(&entry);
    // The test's own references keep both models readable after the slots are cleared; a count of
    // 1 then means that neither the slot nor the waiting list still holds one.
    first->AddRef();
    second->AddRef();
    ASSERT_NE(Scene().m_listDeferred.Head(), nullptr);
    const std::vector<CpsWornPiece> starter = CpsDoubleWornPieces(first->m_composite);
    Notify(1, 9);
    EXPECT_EQ(Scene().m_charSlots.Count(), 0u);
    EXPECT_EQ(Scene().m_listDeferred.Head(), nullptr);
    EXPECT_EQ(first->m_refCount, 1);
    EXPECT_EQ(second->m_refCount, 1);
    // No dressing timer is left to find an empty list, nor dresses the released models.
    WriteArchiveFile(file);
    // The file is there now, so a timer left running could dress the models during these steps.
    for (int step = 0; step < 20; ++step)
        Step(100);
    EXPECT_EQ(CpsDoubleWornPieces(first->m_composite), starter);
    first->Release();
    second->Release();
}

TEST_F(UiPregameSceneTest, SecondSoundStartsOnceItsFileArrives) {
    // Declared before Create, because the login screen plays its first sound while it is being
    // created.
    CSndMuted sound;
    Create(true);
    // Reading the calls also empties the record, so each later check sees only what was played
    // since the one before.
    EXPECT_THAT(Calls("SndCachePlay"), ElementsAre(Played(96693, 0x41)));
    // The timer looks again every second until the file is there.
    for (int step = 0; step < 50; ++step)
        Step(100);
    EXPECT_THAT(Calls("SndCachePlay"), IsEmpty());
    WriteArchiveFile(134812);
    // Ten steps of 100 milliseconds cover one full period of the timer, enough for a single new
    // look at the file.
    for (int step = 0; step < 10; ++step)
        Step(100);
    EXPECT_THAT(Calls("SndCachePlay"), ElementsAre(Played(134812, 0x43)));
}

}   // namespace
