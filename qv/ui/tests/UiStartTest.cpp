// The UI's start inside a live event context on the recording renderer: the display mode it
// chooses, the adapter warning, the fall-back modes and the frame-rate limit.
#include <algorithm>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "engine/services/PostProc.h"
#include "engine/sound/Snd.h"
#include "engine/map/Map.h"
#include "engine/map/environment/Env.h"
#include "engine/model/mdlimpostor/MdlImpostor.h"
#include "qv/agentview/Av.h"
#include "qv/param/Param.h"
#include "qv/ui/UiInt.h"
#include "qv/ui/tests/UiShellFixture.h"

using testing::ElementsAre;

namespace {

// Starts the UI in a new event context on a fake display driver and checks what the start decided.
// Each test lays down preferences, switches, adapter metrics and s_settings first, because Start
// creates the context and runs UiInitialize inside it. The results are then read from the
// fixture's statics: the device, the boxes shown and the return value. A start that succeeded is
// closed with End before the next one. A refused start has already posted its quit, so those tests
// step once and reset the event state themselves.
class UiStartTest : public UiShellTest {
public:
    void SetUp() override {
        UiShellTest::SetUp();
        // Has to come after the base SetUp, which resets and initializes the preferences and would
        // drop a flag set earlier.
        PrefSetFlag(UI_PREF_FLAG_WINDOWED, 0);   // full screen first
    }

    // Reads through s_device, so it has a meaning only between a successful Start and its End.
    static uint32_t FullScreen(uint32_t metric) {
        return GrDeviceGetModeMetric(s_device, GR_MODE_FULLSCREEN, metric);
    }

    // The current mode and its size as the fake sees them while it validates.
    static std::tuple<uint32_t, uint32_t, uint32_t, uint32_t> Validating(uint32_t device) {
        const DdiCallbacks& cb = GrFakeDdiCallbacks();
        // None of these start values matches an expected attempt, so a callback that leaves its
        // output unwritten shows up as a mismatch.
        uint32_t mode = GR_MODES, width = 0, height = 0, bits = 0;
        cb.DdiCbGetMode(device, &mode);
        cb.DdiCbGetMetric(device, GR_METRIC_WIDTH, &width);
        cb.DdiCbGetMetric(device, GR_METRIC_HEIGHT, &height);
        cb.DdiCbGetMetric(device, GR_METRIC_COLOR_BITS, &bits);
        return {mode, width, height, bits};
    }
};

}   // namespace

TEST_F(UiStartTest, FullScreenTakesTheStoredModeOnlyWhenTheAdapterListsIt) {
    // The list holds 1280 x 1024 at 75 Hz twice, at 85 Hz only with 32 bits, and 1600 x 1200 only
    // at 60 Hz; the cases below rest on these gaps.
    GrFakeDdiSetDisplayModes({{1280, 1024, 24, 60},
                              {1280, 1024, 24, 75},
                              {1280, 1024, 32, 85},
                              {1600, 1200, 24, 60},
                              {1280, 1024, 24, 75}});
    struct Case {
        const char* name;
        uint32_t width, height, refresh, safeDisplay;
        uint32_t wantWidth, wantHeight, wantRefresh;
    };
    // Size and refresh are judged separately. 1280 x 1024 at 85 keeps its size, but 85 is listed
    // only at 32 bits, so the refresh becomes 0. 1600 x 1200 at 75 also keeps its size and loses a
    // rate that belongs to 1280 x 1024. An unlisted size gives 800 x 600 with refresh 0, and so
    // does safeDisplay, even though its stored mode is listed.
    for (const Case& c : {
             Case{"listed", 1280, 1024, 75, 0, 1280, 1024, 75},
             Case{"refresh listed at another depth only", 1280, 1024, 85, 0, 1280, 1024, 0},
             Case{"refresh of another size", 1600, 1200, 75, 0, 1600, 1200, 0},
             Case{"size not listed", 1024, 768, 60, 0, 800, 600, 0},
             Case{"modifier keys held", 1280, 1024, 75, 1, 800, 600, 0},
         }) {
        SCOPED_TRACE(c.name);
        PrefSetValue(UI_PREF_VALUE_SCREEN_SIZE_X, c.width);
        PrefSetValue(UI_PREF_VALUE_SCREEN_SIZE_Y, c.height);
        PrefSetValue(UI_PREF_VALUE_REFRESH, c.refresh);
        s_settings.safeDisplay = c.safeDisplay;
        ASSERT_EQ(Start(), 1u);
        // The checks between Start and End are EXPECT, not ASSERT: an ASSERT would return from the
        // test with the context still up.
        EXPECT_EQ(GrDeviceGetMode(s_device), uint32_t(GR_MODE_FULLSCREEN));
        EXPECT_EQ(FullScreen(GR_METRIC_WIDTH), c.wantWidth);
        EXPECT_EQ(FullScreen(GR_METRIC_HEIGHT), c.wantHeight);
        EXPECT_EQ(FullScreen(GR_METRIC_REFRESH_RATE), c.wantRefresh);
        EXPECT_EQ(FullScreen(GR_METRIC_COLOR_BITS), 24u);
        End();
    }
}

TEST_F(UiStartTest, FallsBackThroughTheFixedModesAndFailsWhenNoneOpens) {
    using Attempt = std::tuple<uint32_t, uint32_t, uint32_t, uint32_t>;
    // Each tuple is mode, width, height and colour bits, in the order that Validating returns
    // them.
    const std::vector<Attempt> fallbacks = {{0, 1024, 768, 32},
                                            {0, 1024, 768, 16},
                                            {0, 800, 600, 32},
                                            {0, 800, 600, 16},
                                            {0, 640, 480, 16}};
    // Runs one pass more than there are modes: in the last, accepted equals the size, the fake
    // refuses everything and the start has to fail.
    for (size_t accepted = 0; accepted <= fallbacks.size(); ++accepted) {
        SCOPED_TRACE(accepted);
        std::vector<Attempt> attempts;
        // The callback refers to this pass's attempts, so it is installed anew before each Start;
        // one kept from an earlier pass would write to a vector that is gone.
        GrFakeDdiSetValidate([&](uint32_t device) {
            Attempt attempt = Validating(device);
            attempts.push_back(attempt);
            return accepted < fallbacks.size() && attempt == fallbacks[accepted];
        });
        s_boxes.clear();
        uint32_t started = Start();
        // The stored full-screen mode first (800 x 600 x 24: no mode is listed), then the window
        // (as large as the preference's default), then the fixed modes in order.
        ASSERT_GE(attempts.size(), 2u);
        EXPECT_EQ(attempts[0], Attempt(0, 800, 600, 24));
        EXPECT_EQ(std::get<0>(attempts[1]), uint32_t(GR_MODE_WINDOWED));
        // Skips the stored mode and the window; the size check above is what makes begin() + 2
        // valid.
        std::vector<Attempt> tried(attempts.begin() + 2, attempts.end());
        // The impostors read the capabilities after the start-up set the texture detail: the
        // accepted mode is applied once more.
        tried.erase(std::unique(tried.begin(), tried.end()), tried.end());
        // The start stops at the first mode that opens: with accepted 2, three modes are tried.
        // When none opens, min(6, 5) gives all five.
        size_t triedCount = std::min(accepted + 1, fallbacks.size());
        EXPECT_EQ(tried, std::vector<Attempt>(fallbacks.begin(), fallbacks.begin() + triedCount));
        if (accepted < fallbacks.size()) {
            EXPECT_EQ(started, 1u);
            EXPECT_TRUE(s_boxes.empty());
            EXPECT_EQ(GrDeviceGetModeMetric(s_device, GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE),
                      0u);
            End();
        } else {
            EXPECT_EQ(started, 0u);
            ASSERT_EQ(s_boxes.size(), 1u);
            // The fixture records a question when the alert comes with a second text; this box
            // only informs.
            EXPECT_FALSE(s_boxes[0].question);
            EXPECT_THAT(s_boxes[0].text, testing::StartsWith("Unable to initialize 3D output."));
            EXPECT_EQ(s_device, nullptr);
            Step();   // the posted quit ends the context
            EXPECT_EQ(EventTestGetContextCount(), 0u);
            // End is not used on this path, so the event state it would reset is reset here.
            EventTestReset();
        }
    }
}

TEST_F(UiStartTest, UnsupportedAdaptersWarnOnceOrAtEveryStart) {
    struct Case {
        const char* name;
        uint32_t vendor, device;
        std::vector<bool> warns;   // per start
    };
    // Each flag in warns stands for one start on the same adapter, so {true, false} means one box
    // at the first start and none at the second.
    for (const Case& c : {
             Case{"always unsupported", 0x10de, 0x002c, {true, true}},
             Case{"unknown vendor", 0x1234, 0x5678, {true, false}},
             Case{"unsupported when first seen", 0x8086, 0x7125, {true, false}},
             Case{"known vendor", 0x10de, 0x0400, {false, false}},
         }) {
        SCOPED_TRACE(c.name);
        // Forgets the adapter once per case, not per start: the second start must still find what
        // the first one stored.
        PrefSetValue(UI_PREF_VALUE_LAST_DEVICE, 0);
        GrFakeDdiSetMetric(GR_METRIC_VENDOR_ID, c.vendor);
        GrFakeDdiSetMetric(GR_METRIC_DEVICE_ID, c.device);
        for (bool warns : c.warns) {
            s_boxes.clear();
            // s_answer is 1 from SetUp, so a warning is accepted and the start goes on.
            ASSERT_EQ(Start(), 1u);
            ASSERT_EQ(s_boxes.size(), warns ? 1u : 0u);
            if (warns) {
                // In the expected text the escape \x92 ends only because the s after it is no hex
                // digit; keep that in mind when changing the wording.
                EXPECT_TRUE(s_boxes[0].question);
                // In the alert box's code page, with its typographic apostrophe.
                EXPECT_EQ(s_boxes[0].text,
                          "Quelvane has detected that your System\x92s Video Card is an "
                          "unsupported hardware device. Please be certain that your Video Card "
                          "meets the minimum system requirements to play Quelvane as intended.");
            }
            End();
        }
    }
}

TEST_F(UiStartTest, DecliningTheAdapterWarningQuits) {
    GrFakeDdiSetMetric(GR_METRIC_VENDOR_ID, 0x5333);
    GrFakeDdiSetMetric(GR_METRIC_DEVICE_ID, 0x8d04);
    // The script answers the warning with 0, which makes UiInitialize return 0 and leaves no
    // device.
    s_answer = 0;
    EXPECT_EQ(Start(), 0u);
    EXPECT_EQ(s_device, nullptr);
    ASSERT_EQ(s_boxes.size(), 1u);
    Step();
    EXPECT_EQ(EventTestGetContextCount(), 0u);
    EventTestReset();
}

TEST_F(UiStartTest, AppliesTheStartupSettingsToTheLowerSystems) {
    s_settings.postProcess = 1;
    s_settings.mapPref1 = 2;
    s_settings.mapPref2 = 3;
    s_settings.mapPref3 = 7;
    s_settings.shadowPref = 4;
    s_settings.masterVolume = 50;
    s_settings.volume3 = 30;
    s_settings.soundQuality = 2;
    s_settings.soundFlagA = 1;
    s_settings.deviceMetric13 = 2;
    // Collects log lines from here on, so it has to exist before Start, during which the expected
    // line is written.
    CTestLogLines log;
    ASSERT_EQ(Start(), 1u);
    EXPECT_EQ(UiGetStartupSettings()->masterVolume, 50u);
    // Empties the stub's record of the start, so the calls taken after End come from the time
    // since this line.
    StubTakeCalls();
    EXPECT_EQ(PostProcGetSetting(), 1u);
    EXPECT_EQ(AvPrefGet(0), 4u);          // the shadow detail
    EXPECT_EQ(EnvGetFogScale(), 1.55f);   // the map's high detail on
    // Volume 30 arrives as 0.3; the master volume of 50 is not multiplied in, which would give
    // 0.15.
    EXPECT_NEAR(SndGetVolume(3), 0.3f, 0.001f);
    EXPECT_EQ(SndGetQuality(), 2);
    EXPECT_EQ(SndGetRoomEffects(), 1);
    EXPECT_EQ(MapGetPref(MAP_PREF_REFLECTIONS), 2u);
    EXPECT_EQ(MapGetPref(MAP_PREF_TEX_QUALITY), 3u);
    // The effect tables come from archive file 206255, which this archive does not hold.
    std::vector<std::u16string> lines = log.Take();
    // The failed load is only logged: the start returned 1 all the same.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::u16string& line) {
        return line.find(u"ModelEffectsInitialize() failed") != std::u16string::npos;
    }));
    // The texture detail goes to both modes, not just the current one, so a later switch between
    // window and full screen keeps it.
    EXPECT_EQ(GrDeviceGetModeMetric(s_device, GR_MODE_WINDOWED, GR_METRIC_TEXTURE_DETAIL), 2u);
    EXPECT_EQ(GrDeviceGetModeMetric(s_device, GR_MODE_FULLSCREEN, GR_METRIC_TEXTURE_DETAIL), 2u);
    // The impostors' sheets exist while the device does, where its render targets keep alpha.
    EXPECT_EQ(ModelImpostorIsEnabled(),
              (GrDeviceGetMetric(s_device, GR_METRIC_CAPS) & 0x100000) ? 1u : 0u);
    // Ending the context runs UiDestroy through the quit handler; the checks below look at what it
    // took down.
    End();
    EXPECT_EQ(ModelImpostorIsEnabled(), 0u);
    EXPECT_THAT(StubTakeCalls(), testing::IsSupersetOf({"ObContextDestroy"}));
    EXPECT_EQ(PostProcGetSetting(), 0u);
}

TEST_F(UiStartTest, NoShadersClearsTheMaskedCapabilities) {
    ParamReset();
    ParamParseText(u"-noshaders");
    // With all 24 low bits set, exactly the cleared ones show: 0xffffff without 0xc08000 leaves
    // 0x3f7fff.
    GrFakeDdiSetMetric(GR_METRIC_CAPS, 0xffffff);
    ASSERT_EQ(Start(), 1u);
    EXPECT_EQ(GrDeviceGetMetric(s_device, GR_METRIC_CAPS), 0xffffffu & ~0xc08000u);
    End();
}

TEST_F(UiStartTest, FrameRateLimitFollowsTheSwitchThePreferenceAndTheDisplay) {
    struct Case {
        const char* name;
        const char16_t* args;
        uint32_t fpsLimit, refresh, vsync, requested, want;
    };
    // The limit is the smaller of the cap and the request, but at least 15: cap 30 with request 20
    // gives 20, with request 5 gives 15. A request of 0 does not lower the cap. The switch
    // replaces the preference, so -fps 200 with request 100 gives 100 although the preference says
    // 30. With the display's rate and vertical sync together the limit is 0.
    for (const Case& c : {
             Case{"preference 30", u"", 1, 60, 0, 400, 30},
             Case{"preference 30, low request", u"", 1, 60, 0, 20, 20},
             Case{"preference 30, request below the floor", u"", 1, 60, 0, 5, 15},
             Case{"preference 60", u"", 2, 60, 0, 0, 60},
             Case{"the display's rate", u"", 3, 75, 0, 400, 75},
             Case{"the display's rate with vertical sync", u"", 3, 75, 1, 400, 0},
             Case{"no limit of its own", u"", 0, 60, 0, 0, 400},
             Case{"switch", u"-fps 10", 1, 60, 0, 400, 15},
             Case{"switch above the request", u"-fps 200", 1, 60, 0, 100, 100},
         }) {
        SCOPED_TRACE(c.name);
        // Drops the switches of the case before, so that -fps 10 does not linger when -fps 200 is
        // parsed.
        ParamReset();
        ParamParseText(c.args);
        PrefSetEnumValue(UI_PREF_ENUM_FPS_LIMIT, c.fpsLimit);
        GrFakeDdiSetMetric(GR_METRIC_DESKTOP_REFRESH, c.refresh);
        PrefSetFlag(UI_PREF_FLAG_VERTICAL_SYNC, c.vsync);
        ASSERT_EQ(Start(), 1u);
        UiSetFrameRateLimit(c.requested);
        EXPECT_EQ(EventTestGetFrameRateLimit(), c.want);
        End();
    }
}
