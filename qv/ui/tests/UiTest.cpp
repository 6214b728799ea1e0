// The shell's small services: territory names, edge placement, URL requests, the UI state and
// the UI context.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/sound/tests/SndTesting.h"
#include "engine/sound/tests/SndMuted.h"
#include "base/rtl/Time.h"
#include "base/services/Url.h"
#include "engine/frame/tests/FrameTestSupport.h"
#include "platform/stub/Stub.h"
#include "qv/ui/Ui.h"

// Checks the shell's free functions, with each test setting up only the part it needs. Territory
// names, edge flags and wiki addresses are plain calls; the state and URL requests travel as
// messages through a frame tree; the UI context reports to hooks that log their calls; sounds are
// checked once in the captured output and once by the flags passed on. Hooks, sound settings and
// served files are global, so the tests that install them put them back at the end.
TEST(UiTerritory, NamesEachTerritoryAndNoTextOtherwise) {
    struct Case {
        int32_t territory;
        uint32_t want;
    };
    // Territories 5 and 6 share one text. -2 has a text of its own, while -1 gets the same id as
    // the out-of-range 7.
    for (const Case& c :
         {Case{0, 2576}, Case{1, 2580}, Case{2, 2578}, Case{3, 2581}, Case{4, 2579}, Case{5, 2577},
          Case{6, 2577}, Case{-2, 2575}, Case{7, 100298}, Case{-1, 100298}}) {
        SCOPED_TRACE(c.territory);
        EXPECT_EQ(UiTerritoryGetTextId(c.territory), c.want);
    }
}

TEST(UiEdgeFlags, KeepsTheNearestEdgesOrCentres) {
    struct Case {
        const char* name;
        float x, y, w, h;
        uint32_t keepEdges;
        uint32_t want;
    };
    const float parent[2] = {1000, 800};
    // The nearer edge wins on each axis. At 880 with width 100 the gaps are 880 and 20, so the
    // right edge is kept. At 450 both gaps are 450 and no flag is set, unless keepEdges is on,
    // when the tie goes to the left and top. The 1200 wide box has gaps of -50 and -150 and keeps
    // the left.
    for (const Case& c : {
             Case{"top left", 10, 10, 100, 100, 0, 2 | 4},
             Case{"bottom right", 880, 690, 100, 100, 0, 8 | 16},
             Case{"centred", 450, 350, 100, 100, 0, 0},
             Case{"centred, edges kept", 450, 350, 100, 100, 1, 2 | 4},
             Case{"centred across, at the bottom", 450, 690, 100, 100, 0, 16},
             Case{"wider than the parent", -50, 10, 1200, 100, 0, 2 | 4},
         }) {
        SCOPED_TRACE(c.name);
        const float pos[2] = {c.x, c.y}, size[2] = {c.w, c.h};
        EXPECT_EQ(UiEdgeFlagsNearest(pos, size, parent, c.keepEdges), c.want);
    }
}

TEST(UiUrl, WikiAddressesAreRecognisedByTheirHost) {
    EXPECT_EQ(UiIsWikiUrl("https://wiki.quelvane.example/Skills"), 1u);
    EXPECT_EQ(UiIsWikiUrl("https://www.quelvane.example/wiki"), 0u);
    // An empty address is a valid question here and answers 0; only null asserts, whereas
    // UiOpenUrlA asserts on both.
    EXPECT_EQ(UiIsWikiUrl(""), 0u);
}

TEST(UiUrlDeath, InvalidRequestsAreAssertions) {
    EXPECT_DEATH(UiOpenUrl(URL_ID_NONE), "urlId != URL_ID_NONE");
    EXPECT_DEATH(UiOpenUrl(URL_ID_COUNT), "urlId < URL_IDS");
    EXPECT_DEATH(UiOpenUrlA(nullptr), "url");
    // EXPECT_DEATH matches a regular expression, so the brackets of the asserted text are escaped.
    EXPECT_DEATH(UiOpenUrlA(""), "url\\[0\\]");
    EXPECT_DEATH(UiIsWikiUrl(nullptr), "url");
}

namespace {
class UiFrameTest : public FrameTest {};
}   // namespace

TEST_F(UiFrameTest, StateIsNoneUntilAFrameAnswersAndUrlsTravelToTheRoot) {
    EXPECT_EQ(UiGetState(), uint32_t(UI_STATE_NONE));

    FrameId answering = Make(0, PROC_A);
    FrameMsgRegister(answering, UI_MSG_GET_STATE);
    // The state travels back through out; the return value is not the answer.
    On(PROC_A, UI_MSG_GET_STATE, [](const FrameMsgHdr*, void*, void* out) {
        *static_cast<uint32_t*>(out) = UI_STATE_GAME;
        return 0u;
    });
    EXPECT_EQ(UiGetState(), uint32_t(UI_STATE_GAME));

    std::vector<std::string> urls;
    FrameMsgRegister(answering, UI_MSG_URL_OPEN);
    On(PROC_A, UI_MSG_URL_OPEN, [&](const FrameMsgHdr*, void* payload, void*) {
        // Copies the text, so the checks below do not depend on how long the payload lives.
        urls.push_back(static_cast<const char*>(payload));
        return 0u;
    });
    UrlSetLanguage(0);
    UiOpenUrl(URL_ID_WIKI);
    UiOpenUrlW(u"https://example.org/\u00e9");
    ASSERT_EQ(urls.size(), 2u);
    // rfind with position 0 looks only at the start of the string, so this is a prefix test.
    EXPECT_EQ(urls[0].rfind("https://wiki.", 0), 0u);
    EXPECT_EQ(urls[1], "https://example.org/\xc3\xa9");   // UTF-8
}

namespace {
// The hooks are lambdas without captures, so their log has to be a static that each run clears
// first.
std::vector<std::string> s_gameCalls;
const UiContextHooks s_hooks = {
    [] { s_gameCalls.push_back("create"); },
    [] { s_gameCalls.push_back("destroy"); },
    [] { s_gameCalls.push_back("update"); },
};
}   // namespace

TEST(UiContextTest, CarriesTheGameContextAndRestartsTheClockForANewAccount) {
    s_gameCalls.clear();
    UiContextSetHooks(&s_hooks);
    UiContextDestroy();   // none yet: nothing happens
    UiContextCreate();
    UiContext* context = UiContextGet();
    EXPECT_EQ(context->playStart, TimeGetMinutes());
    EXPECT_EQ(context->lastPlayNotice, context->playStart);

    const uint32_t key[4] = {1, 2, 3, 4};
    // Zero makes a restart visible: within the same minute the restarted clock would otherwise
    // read the same as before.
    context->playStart = 0;
    UiContextSetAccount(key);
    EXPECT_EQ(context->playStart, TimeGetMinutes());
    context->playStart = 0;
    UiContextSetAccount(key);   // the same account: the clock runs on
    EXPECT_EQ(context->playStart, 0u);
    EXPECT_EQ(context->accountKey[3], 4u);

    EXPECT_DEATH(UiContextCreate(), "!s_context");
    UiContextDestroy();
    EXPECT_DEATH(UiContextGet(), "s_context");
    // One update for two UiContextSetAccount calls, and no destroy from the early
    // UiContextDestroy. The death tests run in a child process, so they add nothing to this log.
    EXPECT_EQ(s_gameCalls, (std::vector<std::string>{"create", "update", "destroy"}));
    UiContextSetHooks(nullptr);
}

// A button's click reaches the output: a tone file served under the click's archive id is heard.
TEST(UiSound, AClickIsHeardOnTheOutput) {
    TestFilesInstall();
    char16_t click[3];
    BuildArchiveFilePath(175328, click);
    // 2205 samples at 22050 Hz last 0.1 s, as long as the stretch captured below. Amplitude 0.5 of
    // the 16-bit range gives the expected peak, 0.5 x 32768 = 16384.
    TestFilesAdd(click, SndTestWave(1, 22050, SndTestSine(2205, 22050, 441, 0.5)));
    FkTestSettings kit = FkDefaultSettings();
    kit.capture = true;
    FkTestSet(kit);
    // Window, device and decode mode are all chosen before SndInitialize brings the sound up.
    SndSetWindow(1);
    SndSetDevicePreference(SND_DEVICE_FMOD);
    SndDecodeSetManual(true);   // the click's decode finishes within the play
    SndInitialize(1);
    UiPlaySound(click, nullptr);
    SndUpdate();
    MixCaptureAdvance(2205);
    EXPECT_NEAR(SndTestPeak(MixCaptureTake(), 0), 16384, 200);
    SndShutdown();
    SndDecodeSetManual(false);
    SndSetWindow(0);
    SndSetDevicePreference(SND_DEVICE_DEFAULT);
    FkTestSet(FkDefaultSettings());
    TestFilesRemove();
}

TEST(UiSound, LoudSoundsTakeTheirOwnFlags) {
    CSndMuted sound(true);
    // Discards calls recorded so far, leaving only those of the two plays.
    StubTakeCalls();
    UiPlaySound(u"\x1234\x0101", nullptr);
    const uint32_t loud = 1;
    UiPlaySound(u"\x1234\x0101", &loud);
    std::vector<std::string> plays;
    for (const std::string& call : StubTakeCalls())
        if (call.rfind("SndCachePlay", 0) == 0)
            plays.push_back(call);
    // Null gives the plain flags; a pointer to 1 adds the bit 0x20, turning 0x80002042 into
    // 0x80002062.
    EXPECT_EQ(plays, (std::vector<std::string>{
                         "SndCachePlay(" + StubText(u"\x1234\x0101") + ", 0x80002042)",
                         "SndCachePlay(" + StubText(u"\x1234\x0101") + ", 0x80002062)"}));
}
