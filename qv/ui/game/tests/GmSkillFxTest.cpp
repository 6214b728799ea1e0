// The skill icons' pieces below the skill image: the icon texture cache, the clock overlay, the
// capture flash and the effects stacked over an icon.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "base/rtl/FileId.h"
#include "base/rtl/Prop.h"
#include "base/rtl/Rand.h"
#include "base/testing/TestFiles.h"
#include "base/testing/Testing.h"
#include "engine/controls/CtlProgress.h"
#include "engine/frame/tests/FrameDrawTestSupport.h"
#include "qv/const/Const.h"
#include "qv/const/ConstSkill.h"
#include "qv/mission/tests/support/MissionCliFake.h"
#include "qv/pref/Pref.h"
#include "qv/pref/tests/support/PrefFake.h"
#include "qv/ui/game/Gmclock.h"
#include "qv/ui/game/controls/GmCtlSkillImage.h"
#include "qv/ui/game/controls/GmSkillHelpers.h"
#include "qv/ui/game/controls/TextureCache.h"

namespace {

// Draws one effect at a time over a small icon window and checks what it leaves on screen.
// Effect() builds the icon and its single child, the tests then drive that child by messages,
// ticks, timers or render updates, and Update() must run before a layer is counted again. What is
// visible is judged by how many models a draw layer holds, and an effect that ends itself by the
// icon having no child 0 left. The cache, wedge and opacity tests call plain functions and use the
// fixture just for its graphics and file set-up.
class GmSkillFxTest : public FrameDrawTest {
protected:
    void SetUp() override {
        TestFilesInstall();                      // the art is missing: placeholders draw
        m_propFlags = PROP_CREATE_INTERACTIVE;   // the animations start at random frames
        FrameDrawTest::SetUp();
        RandSeed(7, 11);
    }
    // Takes things down in the reverse order, so the frames go while the test files are still
    // installed.
    void TearDown() override {
        FrameDrawTest::TearDown();
        TestFilesRemove();
    }

    // An icon of 56 x 56 with one effect child filling it.
    FrameId Effect(FFrameProc proc, void* create = nullptr) {
        m_icon = Window(FRAME_ID_ROOT, PROC_A, {10, 10}, {56, 56});
        // Child id 0 is the one that FrameGetChild(m_icon, 0) later asks for to see whether the
        // effect still exists.
        const FrameId effect =
            FrameCreate(m_icon, FRAME_STYLE_FILL_PARENT, 0, proc, create, nullptr);
        // An EXPECT, because gtest's ASSERT macros return without a value and so cannot stand in a
        // function that returns a FrameId.
        EXPECT_TRUE(effect);
        Update();
        return effect;
    }
    static void Tick(FrameId frame, float dt) {
        FrameMsgTick tick = {dt, dt};
        Send(frame, FRAME_MSG_TICK, &tick);
    }

    // Kept apart from the returned effect id because the icon outlives effects that destroy
    // themselves.
    FrameId m_icon = 0;
};

// Texture cache

std::vector<uint32_t> CacheOrder(const TextureCache* cache, std::vector<uint32_t>* refs = nullptr) {
    std::vector<uint32_t> files;
    // The enumeration keeps its place in the cursor, so it has to start at 0 and be left alone
    // between calls.
    uint32_t cursor = 0, file = 0, references = 0;
    while (TextureCacheEnum(cache, &cursor, &file, &references)) {
        files.push_back(file);
        if (refs)
            refs->push_back(references);
    }
    return files;
}

// Files 3 and 5 stay held throughout while 1, 2 and 4 become free to drop.
TEST_F(GmSkillFxTest, TrimDropsOnlyUnreferencedRecordsLeastRecentFirst) {
    TextureCache* cache = TextureCacheCreate();
    for (uint32_t file = 1; file <= 5; ++file)
        TextureCacheAcquire(cache, file, nullptr);
    for (uint32_t file : {1u, 2u, 4u})
        TextureCacheRelease(cache, file);
    // Five records are already within a limit of five, so even the unreferenced ones stay.
    TextureCacheTrim(cache, 5);
    EXPECT_EQ(CacheOrder(cache), (std::vector<uint32_t>{1, 2, 3, 4, 5}));
    // Two records have to go, and 1 and 2 are the oldest free ones. File 4 is just as free but
    // survives, since the count is then already three.
    TextureCacheTrim(cache, 3);
    EXPECT_EQ(CacheOrder(cache), (std::vector<uint32_t>{3, 4, 5}));
    TextureCacheTrim(cache, 0);   // the referenced ones stay above the count asked for
    EXPECT_EQ(CacheOrder(cache), (std::vector<uint32_t>{3, 5}));
    EXPECT_EQ(TextureCacheGetCount(cache), 2u);
    // Destroying the cache asserts that no record is held, so the last two references go first.
    TextureCacheRelease(cache, 3);
    TextureCacheRelease(cache, 5);
    TextureCacheDestroy(cache);
}

TEST_F(GmSkillFxTest, CacheUsesWithATextureMakeARecordTheMostRecent) {
    TextureCache* cache = TextureCacheCreate();
    for (uint32_t file = 1; file <= 3; ++file)
        TextureCacheAcquire(cache, file, nullptr);
    // This still adds a reference, which is why file 1 needs two releases at the end.
    TextureCacheAcquire(cache, 1, nullptr);   // no texture handed out: the order stays
    EXPECT_EQ(CacheOrder(cache), (std::vector<uint32_t>{1, 2, 3}));
    HGrTexture first = nullptr, second = nullptr;
    TextureCacheAcquire(cache, 2, &first);
    EXPECT_EQ(CacheOrder(cache), (std::vector<uint32_t>{1, 3, 2}));
    // Getting a texture moves file 1 behind file 2 but adds no reference to the record.
    TextureCacheGet(cache, 1, &second);
    TextureCacheFind(cache, 7);   // preloaded: last, unreferenced
    std::vector<uint32_t> refs;
    EXPECT_EQ(CacheOrder(cache, &refs), (std::vector<uint32_t>{3, 2, 1, 7}));
    // In the order 3, 2, 1, 7: file 3 has its one acquire, file 2 has two, file 1 has two with
    // nothing added by the get, and the preloaded file 7 has none.
    EXPECT_EQ(refs, (std::vector<uint32_t>{1, 2, 2, 0}));
    EXPECT_TRUE(first && second && first != second);
    // A texture handle handed out is owned by the caller and is separate from the record's
    // reference count, so both kinds have to be given back.
    HandleRelease(first);
    HandleRelease(second);
    TextureCacheTrim(cache, 0);
    EXPECT_EQ(CacheOrder(cache), (std::vector<uint32_t>{3, 2, 1}));
    // One release for each acquire: two for file 1, two for file 2 and one for file 3.
    for (uint32_t file : {1u, 1u, 2u, 2u, 3u})
        TextureCacheRelease(cache, file);
    TextureCacheDestroy(cache);
}

TEST_F(GmSkillFxTest, ACopyFormatReachesOnlyTexturesLoadedAfterIt) {
    TextureCache* cache = TextureCacheCreate();
    const TextureCacheCopyFormat format = {GR_FORMAT_ARGB_8888, 64, 64};
    HGrTexture before = nullptr, after = nullptr;
    TextureCacheAcquire(cache, 1, &before);
    TextureCacheSetCopyFormat(cache, &format);
    TextureCacheAcquire(cache, 2, &after);
    // Acquiring file 1 again after the format is set must not convert the texture it already has;
    // the check on the first handle below would catch that.
    TextureCacheAcquire(cache, 1, nullptr);
    uint32_t pixelFormat = 0, levels = 0;
    Coord2u dims = {};
    uint8_t* const* bits = nullptr;
    GrTextureGetInfo(before, &pixelFormat, &dims, &levels, &bits);
    // Fails only if both sides are 64, because a single matching side could be the texture's own
    // size.
    EXPECT_FALSE(dims.x == 64 && dims.y == 64);
    GrTextureGetInfo(after, &pixelFormat, &dims, &levels, &bits);
    EXPECT_EQ(pixelFormat, uint32_t(GR_FORMAT_ARGB_8888));
    EXPECT_EQ(dims.x, 64u);
    EXPECT_EQ(dims.y, 64u);
    HandleRelease(before);
    HandleRelease(after);
    for (uint32_t file : {1u, 1u, 2u})
        TextureCacheRelease(cache, file);
    TextureCacheDestroy(cache);
}

TEST_F(GmSkillFxTest, TheCacheRefusesAnUnheldFileAndADestroyWhileHeld) {
    TextureCache* cache = TextureCacheCreate();
    // Leaves a record for file 1 with no reference, which separates the two refusals below: file 2
    // has no record at all, while file 1 has one that nobody holds.
    TextureCacheFind(cache, 1);
    HGrTexture texture = nullptr;
    // A death test runs its statement in a child process, so the cache here is unchanged and can
    // go on being used. The text is matched as a regular expression, hence the escaped brackets
    // further down.
    EXPECT_DEATH(TextureCacheGet(cache, 2, &texture), "textureRecord");
    EXPECT_DEATH(TextureCacheGet(cache, 1, &texture), "textureRecord->GetReferenceCount\\(\\)");
    EXPECT_DEATH(TextureCacheRelease(cache, 1), "m_referenceCount");
    TextureCacheAcquire(cache, 1, nullptr);
    // The acquire above makes the record held, and that alone turns the destroy into a failure.
    EXPECT_DEATH(TextureCacheDestroy(cache), "!imageRecord->GetReferenceCount\\(\\)");
    TextureCacheRelease(cache, 1);
    TextureCacheDestroy(cache);
}

TEST_F(GmSkillFxTest, TheIconCacheLivesWhileItHasUsersAndTrimsToTheHundredMostRecent) {
    EXPECT_FALSE(SkillImageGetIconCache());
    // Two users, so that the first release can be seen to leave the cache alive and the second to
    // remove it.
    SkillImageAcquireIconCache();
    SkillImageAcquireIconCache();
    std::vector<uint32_t> files(150);
    for (uint32_t i = 0; i < files.size(); ++i)
        files[i] = 1000 + i;
    SkillImagePreloadIcons(uint32_t(files.size()), files.data());
    // If this moved file 1000 to the recent end, the trim would keep 1051 to 1149 and then 1000,
    // and both checks on the ends would fail.
    SkillImagePreloadIcons(1, files.data());   // found again: still the least recent
    SkillImageTrimIconCache();
    const std::vector<uint32_t> held = CacheOrder(SkillImageGetIconCache());
    ASSERT_EQ(held.size(), SKILL_IMAGE_ICON_CACHE_KEEP);
    // Of the 150 files 1000 to 1149 the oldest fifty go, which leaves 1050 as the first.
    EXPECT_EQ(held.front(), 1050u);
    EXPECT_EQ(held.back(), 1149u);
    SkillImageReleaseIconCache();
    EXPECT_TRUE(SkillImageGetIconCache());
    SkillImageReleaseIconCache();
    EXPECT_FALSE(SkillImageGetIconCache());
}

// Clock overlay

TEST_F(GmSkillFxTest, TheClockWedgeShrinksFromTheTopMiddleClockwise) {
    const RectF unit = {0, 0, 1, 1};
    struct Case {
        float elapsed, seconds;
        uint32_t triangles;
        Vector2 start;   // where the wedge begins
    };
    // The wedge covers the time still left, with y pointing up. At 2.5 of 10 it starts at the
    // middle of the right edge and passes the bottom right, bottom left and top left corners to
    // the top middle: four triangles. At 0 it takes in the top right corner too, which makes five.
    // A total of 0 seconds gives no wedge.
    for (const Case& c : {Case{0, 10, 5, {0.5f, 1}}, Case{2.5f, 10, 4, {1, 0.5f}},
                          Case{5, 10, 3, {0.5f, 0}}, Case{7.5f, 10, 2, {0, 0.5f}},
                          Case{9.9f, 10, 1, {0.468f, 1}}, Case{10, 10, 0, {}}, Case{0, 0, 0, {}}}) {
        SCOPED_TRACE(testing::Message() << "elapsed " << c.elapsed << " of " << c.seconds);
        Vector2 points[GMCLOCK_MAX_VERTICES];
        const uint32_t count = GmclockBuildWedge(unit, c.elapsed, c.seconds, points);
        // The triangles share no vertices, so each one adds three points.
        ASSERT_EQ(count, 3 * c.triangles);
        // Nothing is written for an empty wedge, so the points must not be read.
        if (!count)
            continue;
        EXPECT_FLOAT_EQ(points[0].x, 0.5f);   // every triangle fans from the centre
        EXPECT_FLOAT_EQ(points[0].y, 0.5f);
        // Point 0 is the centre, so point 1 is where the first triangle meets the outline.
        EXPECT_NEAR(points[1].x, c.start.x, 1e-3);
        EXPECT_NEAR(points[1].y, c.start.y, 1e-3);
        EXPECT_NEAR(points[count - 1].x, 0.5f, 1e-5);   // and the last ends at the top middle
        EXPECT_NEAR(points[count - 1].y, 1.0f, 1e-5);
    }
    Vector2 wide[GMCLOCK_MAX_VERTICES];
    // A rectangle that is not square shows that the wedge follows the sides of the given area: 12
    // points are again four triangles.
    ASSERT_EQ(GmclockBuildWedge({0, 0, 4, 2}, 2.5f, 10, wide), 12u);
    EXPECT_NEAR(wide[1].x, 4, 1e-5);   // a quarter turn meets the right edge at half height
    EXPECT_NEAR(wide[1].y, 1, 1e-5);
    EXPECT_NEAR(wide[2].x, 4, 1e-5);   // and runs to the bottom right corner
    EXPECT_NEAR(wide[2].y, 0, 1e-5);
}

TEST_F(GmSkillFxTest, TheClockRunsToItsTotalAndNoFurther) {
    Gmclock clock(0);
    HGrModel model = GmclockCreateModel(&clock, {0, 0, 1, 1});
    ASSERT_TRUE(model);
    GmclockSetTimes(&clock, 1, 3);
    EXPECT_TRUE(GmclockAdvance(&clock, 1.5f));
    EXPECT_FLOAT_EQ(clock.elapsed, 2.5f);
    // The sum would be 3.5, so the clock stops at its total of 3 and returns false to say that it
    // has run out.
    EXPECT_FALSE(GmclockAdvance(&clock, 1));
    EXPECT_FLOAT_EQ(clock.elapsed, 3);
    // Elapsed time may reach the total but not pass it.
    EXPECT_DEATH(GmclockSetTimes(&clock, 4, 3), "elapsedSeconds <= seconds");
    HandleRelease(model);
}

// Capture flash

TEST_F(GmSkillFxTest, TheCaptureFlashIsOpaqueInItsMiddleAndGoneAfterThreeSeconds) {
    struct Case {
        float elapsed, opacity;
    };
    // The flash fades in over the first 0.3 s and out over the last 0.3 s. At 2.85 s, 0.15 s of
    // the 0.3 s are left, which gives 0.5.
    for (const Case& c : {Case{0, 0}, Case{0.15f, 0.5f}, Case{0.3f, 1}, Case{1.5f, 1},
                          Case{2.7f, 1}, Case{2.85f, 0.5f}, Case{3, 0}})
        EXPECT_NEAR(SkillCaptureOpacity(c.elapsed), c.opacity, 1e-4) << c.elapsed;

    const FrameId flash = Effect(GmCtlSkillCaptureProc);
    ASSERT_EQ(Layer(flash, 4).size(), 1u);
    const HGrModel model = Layer(flash, 4).front();
    // Each update carries the time since the last one, and 1.5 s falls in the opaque stretch, so
    // the colour has full alpha.
    FrameMsgRenderUpdate update = {1.5f};
    Send(flash, FRAME_MSG_RENDER_UPDATE, &update);
    EXPECT_EQ(Model(model)->Submodel(0).color, 0xFFFFFFFFu);
    // Together with the first update this makes 3.1 s, past the end, and the effect removes itself
    // from the icon.
    update.elapsed = 1.6f;
    Send(flash, FRAME_MSG_RENDER_UPDATE, &update);
    EXPECT_EQ(FrameGetChild(m_icon, 0), 0u);
}

// Effects over an icon

TEST_F(GmSkillFxTest, KeyCodesMapToTheirLabels) {
    struct Case {
        uint32_t key;
        int32_t image;
    };
    // Two runs of keys share the first nine images: 49 to 57 and 96 to 104 both give 0 to 8, and
    // 48 and 95 both give 9. A result of -1 means that the key has no label.
    for (const Case& c :
         {Case{49, 0}, Case{57, 8}, Case{96, 0}, Case{104, 8}, Case{48, 9}, Case{95, 9},
          Case{32, 10}, Case{43, 21}, Case{44, -1}, Case{58, -1}, Case{117, -1}})
        EXPECT_EQ(GmSkillFxKeyImage(c.key), c.image) << c.key;
    const FrameId label = Effect(GmCtlSkillFxKeyProc);
    EXPECT_TRUE(Layer(label, 0).empty());
    FrameMsgSend(label, GM_SKILL_FX_KEY_MSG_SET, FrameMsgWord(32), nullptr);
    Update();
    EXPECT_EQ(Layer(label, 0).size(), 1u);
    // A key without a label is a valid setting and clears the one shown before.
    FrameMsgSend(label, GM_SKILL_FX_KEY_MSG_SET, FrameMsgWord(44), nullptr);
    Update();
    EXPECT_TRUE(Layer(label, 0).empty());
    // Key 117 is accepted and has no label, but 118 is out of range and asserts.
    EXPECT_DEATH(FrameMsgSend(label, GM_SKILL_FX_KEY_MSG_SET, FrameMsgWord(118), nullptr),
                 "key <= KEYS");
}

TEST_F(GmSkillFxTest, AnAdrenalineCountdownBlinksQuickerAndEndsBlinkedOut) {
    const FrameId fill = Effect(GmCtlSkillFxAdrenalineProc);
    const float half = 0.5f;
    // The message takes its payload as a plain void pointer, so the const has to be cast away; the
    // fraction is passed by address.
    FrameMsgSend(fill, GM_SKILL_FX_ADRENALINE_MSG_FRACTION, const_cast<float*>(&half), nullptr);
    Update();
    EXPECT_EQ(Layer(fill, 0).size(), 2u);   // the stretched top row and the filled part
    const float none = 0;
    FrameMsgSend(fill, GM_SKILL_FX_ADRENALINE_MSG_FRACTION, const_cast<float*>(&none), nullptr);
    Update();
    EXPECT_EQ(Layer(fill, 0).size(), 1u);   // only the stretched row
    // Back to half, so that the countdown starts from two models, the count the loop below takes
    // as its first state.
    FrameMsgSend(fill, GM_SKILL_FX_ADRENALINE_MSG_FRACTION, const_cast<float*>(&half), nullptr);

    // Each tick of a 2 s countdown that reaches the threshold toggles; the gaps shrink.
    const float seconds = 2;
    FrameMsgSend(fill, GM_SKILL_FX_ADRENALINE_MSG_BLINK, const_cast<float*>(&seconds), nullptr);
    std::vector<float> toggles;
    size_t last = 2;
    // Runs a little past the 2 s so that the end of the countdown is seen too.
    for (float t = 0.01f; t < 2.2f; t += 0.01f) {
        Tick(fill, 0.01f);
        Update();
        const size_t now = Layer(fill, 0).size();
        // Blinking hides the filled part, so the layer goes between two models and one, and each
        // change of count is one toggle.
        if (now != last)
            toggles.push_back(t);
        last = now;
    }
    ASSERT_GE(toggles.size(), 6u);
    EXPECT_NEAR(toggles[0], 0.01f, 1e-4);   // at once: the threshold is the whole countdown
    // Compares the first gap with the last one, which has to be shorter.
    EXPECT_GT(toggles[1] - toggles[0], toggles.back() - toggles[toggles.size() - 2]);
    EXPECT_EQ(Layer(fill, 0).size(), 1u);   // blinked out for good
}

TEST_F(GmSkillFxTest, TheDurationBarDrainsAtItsRateOrStaysFull) {
    const FrameId duration = Effect(GmCtlSkillFxDurationProc);
    const FrameId bar = FrameGetChild(duration, 0);
    ASSERT_TRUE(bar);
    // The bar answers through the result pointer, so every call reads its present value.
    auto value = [bar] {
        uint32_t current = 0;
        FrameMsgSend(bar, CTL_PROGRESS_MSG_GET_CURRENT, nullptr, &current);
        return current;
    };
    // The time left comes first and the whole time second: 5 of 10 fills half the bar.
    GmSkillFxTimes times = {5, 10};
    FrameMsgSend(duration, GM_SKILL_FX_DURATION_MSG_TIMES, &times, nullptr);
    EXPECT_EQ(value(), GM_SKILL_FX_DURATION_MAXIMUM / 2);
    // A time left without end fills the bar instead of overflowing its value.
    times = {std::numeric_limits<float>::infinity(), 10};
    FrameMsgSend(duration, GM_SKILL_FX_DURATION_MSG_TIMES, &times, nullptr);
    EXPECT_EQ(value(), GM_SKILL_FX_DURATION_MAXIMUM);
    // A whole time of zero gives an empty bar, although there is time left.
    times = {5, 0};
    FrameMsgSend(duration, GM_SKILL_FX_DURATION_MSG_TIMES, &times, nullptr);
    EXPECT_EQ(value(), 0u);
    // The bar stands a whole number of pixels near 4 per cent of the icon above its bottom.
    Vector2 pos, size;
    FrameGetPosSize(bar, &pos, &size, nullptr, nullptr);
    // 4 per cent of 56 is 2.24, which becomes 2 whole pixels. The width below is not brought to
    // whole pixels: 0.85 of 56 is 47.6.
    EXPECT_FLOAT_EQ(pos.y, 2);
    EXPECT_NEAR(size.x, 0.85f * 56, 1e-3);
}

TEST_F(GmSkillFxTest, TheRechargeClockSweepsThenTellsItsParent) {
    const FrameId clock = Effect(GmCtlSkillFxClockProc);
    uint32_t done = 0;
    // The clock notifies its parent, so the handler is set on the icon's procedure; it counts just
    // the done notice and lets others pass.
    On(PROC_A, FRAME_MSG_CHILD_NOTIFY, [&done](const FrameMsgHdr*, void* payload, void*) {
        if (static_cast<const FrameNotify*>(payload)->notifyId == GM_SKILL_FX_CLOCK_NOTIFY_DONE)
            ++done;
        return 0u;
    });
    // One second is left of four, so two ticks of half a second finish the sweep and only the
    // second one may notify.
    GmSkillFxTimes times = {1, 4};
    FrameMsgSend(clock, GM_SKILL_FX_CLOCK_MSG_SET, &times, nullptr);
    Update();
    EXPECT_EQ(Layer(clock, 0).size(), 1u);
    Tick(clock, 0.5f);
    EXPECT_EQ(done, 0u);
    Tick(clock, 0.5f);
    EXPECT_EQ(done, 1u);
}

TEST_F(GmSkillFxTest, AWeaponMarkHidesTheComboMark) {
    const FrameId marks = Effect(GmCtlSkillFxStipulationsProc);
    uint32_t changed = 0;
    // The combo and weapon limits stand for no mark here, so the 1 between them is the only mark
    // to draw.
    GmSkillStipulations set = {SKILL_STIPULATIONS_COMBO_NONE, 1, SKILL_STIPULATIONS_WEAPON_TYPES,
                               0};
    FrameMsgSend(marks, GM_SKILL_FX_STIPULATIONS_MSG_SET, &set, &changed);
    EXPECT_EQ(changed, 1u);
    Update();
    EXPECT_TRUE(Layer(marks, 0).empty());
    EXPECT_EQ(Layer(marks, 5).size(), 1u);   // the combo mark
    // Setting the same values again reports no change.
    FrameMsgSend(marks, GM_SKILL_FX_STIPULATIONS_MSG_SET, &set, &changed);
    EXPECT_EQ(changed, 0u);
    // Now a weapon is required as well and the failed flag is set. The required combo is still 1,
    // yet its mark has to give way to the weapon's.
    set = {2, 1, 3, 1};
    FrameMsgSend(marks, GM_SKILL_FX_STIPULATIONS_MSG_SET, &set, &changed);
    Update();
    EXPECT_EQ(Layer(marks, 0).size(), 1u);   // failed
    EXPECT_EQ(Layer(marks, 5).size(), 2u);   // provided combo and weapon, no combo mark
    uint32_t failed = 0;
    FrameMsgSend(marks, GM_SKILL_FX_STIPULATIONS_MSG_FAILED, nullptr, &failed);
    EXPECT_EQ(failed, 1u);
    // One past the limit; the limit itself was accepted in the first set.
    set.requiredWeaponType = SKILL_STIPULATIONS_WEAPON_TYPES + 1;
    EXPECT_DEATH(FrameMsgSend(marks, GM_SKILL_FX_STIPULATIONS_MSG_SET, &set, nullptr),
                 "msg.requiredWeaponType <= SKILL_STIPULATIONS_WEAPON_TYPES");
}

// An archive of the test's own, made in the default context before the frames' one.
class GmSkillFxArchiveTest : public GmSkillFxTest {
protected:
    void SetUp() override {
        m_archive.emplace();
        GmSkillFxTest::SetUp();
    }
    // The frames go first, so none of them is left to poll an archive that no longer exists.
    void TearDown() override {
        GmSkillFxTest::TearDown();
        m_archive.reset();
    }
    // Optional, so that SetUp and TearDown decide when the archive is made and destroyed relative
    // to the frames.
    std::optional<CTestDefaultArchive> m_archive;
};

TEST_F(GmSkillFxArchiveTest, ThePlaceholderPollsEachSecondAndFadesOnceItsFileArrives) {
    CTestDefaultArchive& archive = *m_archive;
    const uint32_t file = 0x6001;
    // The file id itself travels in the create pointer, not the address of a variable.
    const FrameId placeholder =
        Effect(GmCtlSkillFxPlaceholderProc, reinterpret_cast<void*>(uintptr_t(file)));
    EXPECT_EQ(Layer(placeholder, 0).size(), 1u);
    FrameTimersAdvance(1);
    EXPECT_FLOAT_EQ(FrameGetOpacity(placeholder), 1);   // not yet: polls again
    // From here on the file exists, but the effect can only find out at its next poll.
    HFile written = FileOpenIdEx(archive.Get(), file, 0, FILE_OPEN_WRITE, nullptr);
    ASSERT_TRUE(written);
    const uint8_t byte = 1;
    EXPECT_TRUE(FileWrite(written, &byte, 1));
    HandleRelease(written);
    // Only half a second since the last poll, so the file is not noticed yet and the following
    // update must not start the fade.
    FrameTimersAdvance(0.5f);
    Update(0.5f);
    EXPECT_FLOAT_EQ(FrameGetOpacity(placeholder), 1);
    // Completes the second, and this poll finds the file.
    FrameTimersAdvance(0.5f);
    Update(0.75f);
    EXPECT_NEAR(FrameGetOpacity(placeholder), 0.5f, 0.05f);   // half of the 1.5 s fade
    // 0.75 s and 1 s make 1.75 s, more than the 1.5 s fade.
    Update(1);
    Update();   // faded out: destroyed at the next update
    EXPECT_EQ(FrameGetChild(m_icon, 0), 0u);
}

}   // namespace

namespace {

// Skill texts

std::u16string Coded(const char16_t* text) {
    // Makes a string of its own, so that the checks compare the coded text and not pointers.
    return text;
}

TEST(GmSkillText, SecondsShowInQuartersAndAPositiveTimeIsNeverEmpty) {
    const char16_t quarter[] = u"\u00BC", half[] = u"\u00BD";
    struct Case {
        float seconds;
        uint32_t whole;   // 0: no whole seconds
        const char16_t* fraction;
    };
    // Times go to the nearest quarter, and a tie goes to the even count: 0.375 s is 1.5 quarters
    // and 0.625 s is 2.5, and both show a half. 0.1 s and 0.125 s would come to none, so they are
    // raised to one quarter.
    for (const Case& c : {Case{0, 0, nullptr}, Case{0.1f, 0, quarter}, Case{0.124f, 0, quarter},
                          Case{0.125f, 0, quarter}, Case{0.375f, 0, half}, Case{0.5f, 0, half},
                          Case{0.625f, 0, half}, Case{1.25f, 1, quarter}, Case{2, 2, nullptr}}) {
        SCOPED_TRACE(testing::Message() << c.seconds << " s");
        // The expected text starts from the whole number, or from text 1 when there is none, and
        // the fraction is then appended to either.
        std::u16string want =
            c.whole ? Coded(TextEncodeParams(4, 1, c.whole, 0)) : Coded(TextEncode(1));
        if (c.fraction)
            want = TextConcatParams(want.c_str(), 8, 7, c.fraction, 0);
        EXPECT_EQ(Coded(SkillFormatSeconds(c.seconds)), want);
    }
    EXPECT_DEATH(SkillFormatSeconds(-1), "value >= 0");
}

TEST(GmSkillText, AValueThatScalesIsWrappedInItsMarkup) {
    TextBuffer buffer;
    // Builds the expected text as opening mark, inner text and closing mark.
    auto wrapped = [](const char16_t* inner) {
        std::u16string text = TextEncodeParams(8, 7, SKILL_VALUE_SCALING_OPEN, 0);
        text = TextConcatCoded(text.c_str(), inner);
        return std::u16string(TextConcatParams(text.c_str(), 8, 7, SKILL_VALUE_SCALING_CLOSE, 0));
    };
    // Equal ends: one plain number at any ranks.
    EXPECT_EQ(Coded(GmSkillFormatValueRange(&buffer, 7, 7, 0, 12)),
              Coded(TextEncodeParams(4, 1, 7u, 0)));
    // A scaling pair: both numbers at different values, one when the ranks agree.
    EXPECT_EQ(Coded(GmSkillFormatValueRange(&buffer, 10, 40, 0, 15)),
              wrapped(TextEncodeParams(859, 1, 10u, 2, 40u, 0)));
    // Between rank 0 at 10 and rank 15 at 40, rank 9 gives 10 + 30 * 9 / 15 = 28. A single number
    // is still wrapped, because the pair behind it scales.
    EXPECT_EQ(Coded(GmSkillFormatValueRange(&buffer, 10, 40, 9, 9)),
              wrapped(TextEncodeParams(4, 1, 28u, 0)));
}

// The preferences and the map as the type lines read them.
class GmSkillTypeTest : public testing::Test {
protected:
    // Concise descriptions are on by default here, since touch and half range change the type line
    // only with them.
    void SetUp() override { m_pref.flags[PREF_FLAG_CONCISE_DESCRIPTIONS] = 1; }
    static ConstSkillData Row(uint32_t type, uint32_t flags) {
        // A copy of a real row, so the shared table stays unchanged and the fields not set here
        // hold real data.
        ConstSkillData row = *ConstSkillGetData(1);
        row.type = type;
        row.flags = flags;
        row.skillClass = 48;
        return row;
    }
    CPrefFake m_pref;
    CMissionCliFake m_mission;
};

TEST_F(GmSkillTypeTest, TheTypeLineFollowsTypeEliteTouchAndHalfRange) {
    struct Case {
        uint32_t type, flags;
        uint32_t want, plainWant;
    };
    const uint32_t elite = SKILLFLAG_ELITE, touch = SKILLFLAG_TOUCH, half = SKILLFLAG_HALF_RANGE;
    // For type 4 touch, half range and elite each choose another text, and elite combines with the
    // other two. The plain form ignores all three and gives 948 each time.
    for (const Case& c :
         {Case{4, touch, 64891, 948}, Case{4, touch | elite, 64889, 948},
          Case{4, half | elite, 71977, 948}, Case{4, elite, 949, 948}, Case{3, elite, 957, 956},
          Case{6, 0x800000 | elite, 92312, 92313}, Case{26, elite, 39729, 38863},
          Case{17, elite, 1, 1}, Case{29, 0, 51773, 51773}, Case{0, 0, 3, 3}}) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " flags " << c.flags);
        const ConstSkillData row = Row(c.type, c.flags);
        EXPECT_EQ(GmSkillGetTypeTextIdOf(row, 1, false), c.want);
        EXPECT_EQ(GmSkillGetTypeTextIdOf(row, 1, true), c.plainWant);
    }
    // Without concise descriptions touch and half range say nothing; on a sealed-deck map type
    // 29 has no line.
    m_pref.flags[PREF_FLAG_CONCISE_DESCRIPTIONS] = 0;
    // Touch drops out but elite stays, so the result is the 949 that elite alone gives.
    EXPECT_EQ(GmSkillGetTypeTextIdOf(Row(4, touch | elite), 1, false), 949u);
    m_mission.sealedDeck = true;
    // The same text 1 that type 17 gets above.
    EXPECT_EQ(GmSkillGetTypeTextIdOf(Row(29, 0), 1, false), 1u);
    // Type 1 may not carry the elite flag at all, so this asserts instead of choosing a text.
    EXPECT_DEATH(GmSkillGetTypeTextIdOf(Row(1, elite), 1, false), "SKILLFLAG_ELITE");
}

TEST_F(GmSkillTypeTest, AttackAndGlobalSkillsTakeTheirOwnTables) {
    struct Case {
        uint32_t combo, compat, flags;
        uint32_t want;
    };
    // A combo other than 0 decides the line, and with combo 0 the weapon compatibility does.
    // Values that neither table knows, combo 4 and compatibility 99, fall back to text 3.
    for (const Case& c : {Case{2, 8, 0, 929}, Case{3, 8, SKILLFLAG_ELITE, 926},
                          Case{1, 185, 0, 919}, Case{4, 8, 0, 3}, Case{0, 2, 0, 915},
                          Case{0, 2, SKILLFLAG_HALF_RANGE | SKILLFLAG_ELITE, 71973},
                          Case{0, 64, SKILLFLAG_TOUCH, 71975}, Case{0, 255, SKILLFLAG_ELITE, 912},
                          Case{0, 99, 0, 3}}) {
        ConstSkillData row = Row(14, c.flags);
        row.small[0] = uint8_t(c.combo);
        row.attackCompat = c.compat;
        EXPECT_EQ(GmSkillGetTypeTextIdOf(row, 1, false), c.want) << c.combo << " " << c.compat;
    }
    ConstSkillData global = Row(22, SKILLFLAG_ELITE);
    // Class 40 has a text of its own; with class 48 the profession chooses instead.
    global.skillClass = 40;
    EXPECT_EQ(GmSkillGetTypeTextIdOf(global, 1, false), 73527u);
    global.skillClass = 48;
    global.profession = 8;
    EXPECT_EQ(GmSkillGetTypeTextIdOf(global, 1, false), 935u);
    global.profession = 3;
    EXPECT_EQ(GmSkillGetTypeTextIdOf(global, 1, false), 3u);   // logged
}

TEST_F(GmSkillTypeTest, ADescriptionIsTheTypeLineTheBodyAndTheAttributeAtTheDefaultRanks) {
    // Searches the real table for a suitable row, so no skill number is fixed here. Titled means a
    // class other than 48, and the two main values must differ, or a change of ranks would not
    // show in the text.
    auto find = [](bool titled) {
        for (uint32_t skill = 1; skill < CONST_SKILLS; ++skill) {
            const ConstSkillData& row = *ConstSkillGetData(skill);
            if ((row.skillClass != 48) == titled && row.attribute != 51 && row.type == 12 &&
                row.mainValue[0] != row.mainValue[1])
                return skill;
        }
        // Records the failure without leaving the lambda, and skill 1 gives the rest of the test a
        // valid row.
        ADD_FAILURE() << "no such skill";
        return 1u;
    };
    const uint32_t attributed = find(false), titled = find(true);
    const ConstSkillData& row = *ConstSkillGetData(attributed);
    // One buffer for each value, because the body below needs all three texts at once.
    TextBuffer values[3];
    // A skill with an attribute is described over ranks 0 to 12.
    GmSkillFormatValueRange(&values[0], row.mainValue[0], row.mainValue[1], 0, 12);
    GmSkillFormatValueRange(&values[1], row.secondValue[0], row.secondValue[1], 0, 12);
    GmSkillFormatValueRange(&values[2], row.upkeep[0], row.upkeep[1], 0, 12);
    // Each number from 10 up names the slot that the text after it fills, and the 0 ends the list.
    const std::u16string body = TextEncodeParams(row.conciseTextId, 10, values[0].Ptr(), 11,
                                                 values[1].Ptr(), 12, values[2].Ptr(), 0);
    const std::u16string attribute =
        TextEncodeParams(878, 10, TextEncode(ConstAttribGetNameTextId(row.attribute)), 0);
    // The finished body and attribute texts go into the outer text as its parameters, so they have
    // to be built first.
    const std::u16string want =
        TextEncodeParams(876, 10, TextEncode(952 + 0), 11, body.c_str(), 12, attribute.c_str(), 0);
    EXPECT_EQ(Coded(SkillGetDescriptionRange(attributed)), want);
    EXPECT_EQ(Coded(SkillGetDescriptionRange(titled)), Coded(GmSkillDescribe(titled, 0, 15, true)));
    // Shows that the check above can tell 15 from 12 as the top rank of a titled skill.
    EXPECT_NE(Coded(SkillGetDescriptionRange(titled)), Coded(GmSkillDescribe(titled, 0, 12, true)));
    m_pref.flags[PREF_FLAG_CONCISE_DESCRIPTIONS] = 0;
    // A single rank is a range with equal ends, and the last argument follows the concise
    // preference, now off.
    EXPECT_EQ(Coded(SkillGetDescriptionAtRank(attributed, 5)),
              Coded(GmSkillDescribe(attributed, 5, 5, false)));
}

}   // namespace
