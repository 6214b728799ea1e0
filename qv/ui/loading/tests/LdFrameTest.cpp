// The loading screen over a scripted downloader: what its status line, files-left text and bar
// show and when they change, the server's address, its picture or rendering, the frame-rate
// metric it holds while it lives, and that only one lives.
#include <gtest/gtest.h>

#include <string>

#include "base/rtl/Array.h"
#include "base/rtl/Time.h"
#include "engine/controls/CtlProgress.h"
#include "engine/controls/CtlText.h"
#include "engine/gr/GrDevice.h"
#include "engine/map/Map.h"
#include "engine/map/terrain/tests/TrnTestSupport.h"
#include "engine/map/tests/MapTesting.h"
#include "engine/text/Text.h"
#include "qv/agentview/Av.h"
#include "qv/const/Const.h"
#include "qv/ui/controls/tests/DnStatScript.h"
#include "qv/ui/controls/tests/UiCtlTestFixture.h"
#include "qv/ui/loading/Ld.h"

namespace {

constexpr uint32_t REALM_MAP = 2;   // a map with a name and a picture of its own

std::u16string LdCoded(const char16_t* coded) {
    return std::u16string(coded, TextCodedWords(coded) - 1);
}

class LdFrameTest : public UiCtlTest {
protected:
    LdFrameTest() { m_propFlags = PROP_CREATE_INTERACTIVE; }   // the clock's slot
    void SetUp() override {
        UiCtlTest::SetUp();
        m_script = &DnStatScript::Install();
        TimeUseContextClock();
        TimeSetContextTime(TIME_REALTIME_2001, 1000);
    }
    void TearDown() override {
        if (m_loading)
            FrameDestroy(m_loading);
        TimeUseSystemClock();
        DnStatScript::Remove();
        UiCtlTest::TearDown();
        TextRecycleBuffers();
    }

    FrameId Open(uint32_t mapId = REALM_MAP, uint32_t sameMap = 0) {
        LdParam param = {mapId, sameMap, 1};
        m_loading = FrameCreate(m_parent, FRAME_STYLE_FILL_PARENT, 0, LdFrameProc, &param, nullptr);
        Update();
        return m_loading;
    }
    FrameId Child(uint32_t code) const { return FrameGetChild(m_loading, code); }
    std::u16string Text(uint32_t code) const {
        TArray<char16_t> coded;
        FrameMsgSend(Child(code), CTLTEXT_MSG_GET_CODED_TEXT, nullptr, &coded);
        return coded.Count() ? LdCoded(coded.Ptr()) : std::u16string();
    }
    uint32_t Percent() const {
        uint32_t current = 0, maximum = 0;
        FrameMsgSend(Child(LD_CHILD_PROGRESS), CTL_PROGRESS_MSG_GET_CURRENT, nullptr, &current);
        FrameMsgSend(Child(LD_CHILD_PROGRESS), CTL_PROGRESS_MSG_GET_MAXIMUM, nullptr, &maximum);
        return maximum ? current * 100 / maximum : 0;
    }
    // A frame later by ms, with the tracker's counter moved unless told otherwise.
    void Later(uint32_t ms, bool moved = true) {
        if (moved)
            ++m_script->counter;
        TimeAdvanceMs(ms);
        Tick();
        Update();
    }

    DnStatScript* m_script = nullptr;
    FrameId m_loading = 0;
};

TEST_F(LdFrameTest, StatusLineAndFilesLeftFollowTheTracker) {
    Open();
    EXPECT_EQ(Text(LD_CHILD_STATUS), LdCoded(TextEncode(680)));
    EXPECT_EQ(Text(LD_CHILD_MAP_NAME),
              LdCoded(TextEncode(ConstMissionGetClientData(REALM_MAP)->nameTextId)));
    EXPECT_EQ(m_script->cancels, 1u);
    EXPECT_EQ(m_script->prefetches, 1u);
    EXPECT_EQ(m_script->begins, 1u);
    EXPECT_EQ(m_script->lastLoadingScreen, 1u);
    EXPECT_EQ(m_script->lastDisplay, 1u);

    struct Case {
        const char* name;
        uint32_t state, bytes, rate;
        int32_t filesLeft;
        const char16_t* status;
        const char16_t* files;
    };
    const Case cases[] = {
        {"idle", 0, 0, 0, -1, TextEncode(680), TextEncode(1)},
        {"one byte below 1000 kilobytes, 511 B/s", 2, 1023999, 511, 3,
         TextEncodeParams(681, 1, 999u, 2, 0u, 0), TextEncodeParams(686, 1, 3u, 0)},
        {"1000 kilobytes, 512 B/s", 2, 1024000, 512, 3,
         TextEncodeParams(682, 1, 1u, 2, 0u, 3, 1u, 0), TextEncodeParams(686, 1, 3u, 0)},
        {"12.3 megabytes at 100 KB/s", 2, 12900 * 1024, 102400, 0,
         TextEncodeParams(682, 1, 12u, 2, 9u, 3, 100u, 0), TextEncodeParams(686, 1, 0u, 0)},
        {"decompressing", 3, 5, 5, 1, TextEncode(683), TextEncodeParams(686, 1, 1u, 0)},
        {"complete", 4, 0, 0, -1, TextEncode(684), TextEncode(1)},
        {"failed", 5, 0, 0, -1, TextEncode(685), TextEncode(1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_script->state = c.state;
        m_script->bytes = c.bytes;
        m_script->rate = c.rate;
        m_script->filesLeft = c.filesLeft;
        Later(100);
        EXPECT_EQ(Text(LD_CHILD_STATUS), LdCoded(c.status));
        EXPECT_EQ(Text(LD_CHILD_FILES_LEFT), LdCoded(c.files));
    }
}

TEST_F(LdFrameTest, TextsChangeOnlyWhenTheCounterMovesAndNotTwiceIn100Ms) {
    Open();
    m_script->state = 4;
    m_script->percent = 40;
    Later(100);
    ASSERT_EQ(Text(LD_CHILD_STATUS), LdCoded(TextEncode(684)));
    EXPECT_EQ(Percent(), 40u);

    m_script->state = 3;
    m_script->percent = 50;
    Later(99);   // moved, but too soon
    EXPECT_EQ(Text(LD_CHILD_STATUS), LdCoded(TextEncode(684)));
    EXPECT_EQ(Percent(), 40u);
    Later(1, false);   // time enough, but the counter stood still since the last update
    Later(500, false);
    EXPECT_EQ(Text(LD_CHILD_STATUS), LdCoded(TextEncode(683)));   // the first of the two moved it
    EXPECT_EQ(Percent(), 50u);

    m_script->state = 5;
    Later(100, false);
    EXPECT_EQ(Text(LD_CHILD_STATUS), LdCoded(TextEncode(683)));

    // Once the map is ready nothing changes, however the tracker moves.
    FrameMsgSend(m_loading, LD_MSG_DONE, nullptr, nullptr);
    m_script->percent = 90;
    m_script->server = {EXE_ADDR_FAMILY_INET, 0, 0x0302010A, {}};
    Later(1000);
    EXPECT_EQ(Text(LD_CHILD_STATUS), LdCoded(TextEncode(683)));
    EXPECT_EQ(Percent(), 50u);
    EXPECT_FALSE(FrameIsShown(Child(LD_CHILD_SERVER)));
}

// The millisecond clock starts just below a 32-bit wrap: the first tick of a screen shows the
// tracker there too, not only once the clock has wrapped.
TEST_F(LdFrameTest, FirstTickShowsTheTrackerWhereverTheClockStands) {
    TimeAdvanceMs(0xFFFF0000u - TimeGetMs());
    Open();
    m_script->state = 4;
    Later(16);
    EXPECT_EQ(Text(LD_CHILD_STATUS), LdCoded(TextEncode(684)));
}

TEST_F(LdFrameTest, ServerAddressShowsOnceKnown) {
    Open();
    Later(100);
    EXPECT_FALSE(FrameIsShown(Child(LD_CHILD_SERVER)));
    m_script->server = {EXE_ADDR_FAMILY_INET, 0x1A2B, 0x0302010A, {}};
    Later(16, false);
    EXPECT_TRUE(FrameIsShown(Child(LD_CHILD_SERVER)));
    EXPECT_EQ(Text(LD_CHILD_SERVER), LdCoded(TextEncodeParams(8, 7, u"10.1.2.3", 0)));
}

TEST_F(LdFrameTest, FilesLeftHidesWhereTheStatusWouldMeetItAndReturns) {
    // A narrow screen: the bar takes most of it, the texts share its width.
    const Vector2 pos = {0, 0}, size = {300, 200};
    FrameSetRect(m_parent, &pos, &size);
    Open();
    m_script->filesLeft = 3;
    Later(100);
    EXPECT_TRUE(FrameIsShown(Child(LD_CHILD_FILES_LEFT)));
    const RectF bar = FrameGetFrameRect(Child(LD_CHILD_PROGRESS));
    const RectF files = FrameGetFrameRect(Child(LD_CHILD_FILES_LEFT));
    EXPECT_NEAR(files.x1, bar.x1, 0.5f) << "the files left end with the bar";

    // A status as long as the line leaves no room for the files left.
    m_script->state = 3;
    CFrameFakeDecoder::Map(LdCoded(TextEncode(683)), std::u16string(40, u'W'));
    Later(100);
    EXPECT_FALSE(FrameIsShown(Child(LD_CHILD_FILES_LEFT)));

    m_script->state = 0;
    Later(100);
    EXPECT_TRUE(FrameIsShown(Child(LD_CHILD_FILES_LEFT)));
}

TEST_F(LdFrameTest, FrameRateMetricIs60WhileItLivesAndRestoredAfter) {
    GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_MAX_FPS, 30);
    GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_MAX_FPS, 90);
    Open();
    EXPECT_EQ(GrDeviceGetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_MAX_FPS), 60u);
    EXPECT_EQ(GrDeviceGetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_MAX_FPS), 60u);
    FrameDestroy(m_loading);
    m_loading = 0;
    // Both modes get the windowed mode's value back.
    EXPECT_EQ(GrDeviceGetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_MAX_FPS), 30u);
    EXPECT_EQ(GrDeviceGetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_MAX_FPS), 30u);
    EXPECT_EQ(m_script->ends, 1u);
}

TEST_F(LdFrameTest, ReadyMapFadesTheScreenOutAndItGoes) {
    GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_MAX_FPS, 30);
    Open();
    FrameMsgSend(m_loading, LD_MSG_DONE, nullptr, nullptr);
    Update(1.0f);
    ASSERT_TRUE(FrameIsValid(m_loading));
    EXPECT_LT(FrameGetOpacity(m_loading), 1.0f);
    Update(1.0f);
    Update(0.016f);
    EXPECT_FALSE(FrameIsValid(m_loading));
    m_loading = 0;
    EXPECT_EQ(m_script->ends, 1u);
    EXPECT_EQ(GrDeviceGetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_MAX_FPS), 30u);
}

TEST_F(LdFrameTest, MapsWithoutARenderingShowTheirPicture) {
    // Map 855 is never rendered, even as the map already loaded (none is here: a rendering would
    // fail for the missing map).
    Open(LD_MAP_NO_RENDER, 1);
    EXPECT_TRUE(Child(LD_CHILD_BACKGROUND));
    FrameDestroy(m_loading);
    m_loading = 0;
    // A map id the server made up has no name and shows the default picture.
    for (uint32_t mapId : {uint32_t(MISSIONS), 0xFFFFFFFFu}) {
        SCOPED_TRACE(mapId);
        Open(mapId);
        EXPECT_TRUE(Child(LD_CHILD_BACKGROUND));
        EXPECT_EQ(Text(LD_CHILD_MAP_NAME), u"");
        FrameDestroy(m_loading);
        m_loading = 0;
    }
}

// Entering the map already loaded shows it rendered from its preview camera, read back from a
// 1280 x 720 screen, with the agents' overlays hidden only meanwhile.
TEST_F(LdFrameTest, SameMapIsRenderedWhereTheDeviceReadsBack) {
    // The tables the program's start builds for the map.
    MapVisInitGrids();
    TrnTestTables();
    MapTestingOpen();
    GrDeviceSetMode(nullptr, GR_MODE_WINDOWED);
    GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_CAPS, GR_CAPS_RENDER_TARGETS);
    GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_WIDTH, 1280);
    GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, 720);
    Open(REALM_MAP, 1);
    EXPECT_TRUE(Child(LD_CHILD_BACKGROUND));
    EXPECT_TRUE(AvOverlaysShown());
    FrameDestroy(m_loading);
    m_loading = 0;
    MapTestingReset();
}

TEST_F(LdFrameTest, PictureFilesAndCaptureSizes) {
    struct Picture {
        uint32_t index, fileId;
    };
    for (const Picture& p : {Picture{0, 134761}, Picture{1, 134767}, Picture{20, 283973},
                             Picture{26, 369352}, Picture{27, 134761}, Picture{~0u, 134761}})
        EXPECT_EQ(LdPictureFileId(p.index), p.fileId) << p.index;

    struct Size {
        Coord2u captured, texture;
    };
    for (const Size& s : {Size{{1280, 720}, {1024, 1024}}, Size{{1024, 512}, {1024, 512}},
                          Size{{800, 600}, {1024, 1024}}, Size{{1, 3}, {1, 4}}}) {
        const Coord2u dims = LdCaptureTextureDims(s.captured);
        EXPECT_EQ(dims.x, s.texture.x) << s.captured.x << " x " << s.captured.y;
        EXPECT_EQ(dims.y, s.texture.y) << s.captured.x << " x " << s.captured.y;
    }
}

using LdFrameDeathTest = LdFrameTest;

TEST_F(LdFrameDeathTest, ASecondOneAndASameMapEnterWithoutAMapDie) {
    Open();
    LdParam param = {REALM_MAP, 0, 0};
    EXPECT_DEATH(FrameCreate(m_parent, 0, 1, LdFrameProc, &param, nullptr), "!count\\+\\+");
    FrameDestroy(m_loading);
    m_loading = 0;
    EXPECT_DEATH(Open(REALM_MAP, 1), "MapIsCreated\\(\\)");
}

}   // namespace
