#include <chrono>
#include <csignal>
#include <cstring>

#include "base/os/win32/exe/Exe.h"
#include "engine/event/tests/EventFixture.h"

// The render device as the event layer holds it: a plain handle whose object tells when its last
// reference goes, and the renderer's validation, answered by the test.
namespace {
struct CFakeDevice : CRefObject {
    static inline uint32_t s_alive = 0;
    static inline uint32_t s_validations = 0;
    static inline uint32_t s_valid = 1;
    CFakeDevice() { ++s_alive; }
    ~CFakeDevice() override { --s_alive; }

    static HHandle Create() {
        s_validations = 0;
        s_valid = 1;
        return HandleCreate(new CFakeDevice, "CFakeDevice", HandleKey("fdev"));
    }
    static uint32_t Validate(HHandle device) {
        EXPECT_TRUE(HandleGet(device, HandleKey("fdev")));
        ++s_validations;
        return s_valid;
    }
};
}   // namespace

static void LogEvent(const EvtHandlerHdr* hdr, const void* payload) {
    std::string line = "event " + std::to_string(hdr->id) + " flags " + std::to_string(hdr->flags);
    if (hdr->id == EVENT_TICK || hdr->id == EVENT_RENDER) {
        uint32_t ms;
        memcpy(&ms, payload, 4);
        line += " ms " + std::to_string(ms);
    }
    if (hdr->id == EVENT_RENDER && !hdr->param)
        line += " no result";
    EventContextTest::s_log.push_back(line);
}

TEST_F(EventContextTest, IdleContextRunsOneTickAndOneRenderPerStep) {
    s_onCreate = [] {
        EventRegisterHandler(EVENT_TICK, LogEvent, 0);
        EventRegisterHandler(EVENT_RENDER, LogEvent, 0);
        EXPECT_EQ(EventContextIsPlayback(), 0u);
    };
    Create();
    EXPECT_EQ(Step(5), 0u);   // the creation step: only the creation event
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"create 20"}));
    EXPECT_EQ(Step(16), 0u);
    EXPECT_EQ(Step(600001), 0u);   // a long stall is one bounded step
    EXPECT_EQ(TakeLog(),
              (std::vector<std::string>{"event 1 flags 2 ms 16", "event 2 flags 2 ms 16",
                                        "event 1 flags 2 ms 600000", "event 2 flags 2 ms 600000"}));
    // Without a frame-rate limit it runs again in the next call, even at the same time.
    EXPECT_EQ(EventSchedule(Now(), 1), 0u);
    EXPECT_EQ(TakeLog(),
              (std::vector<std::string>{"event 1 flags 2 ms 0", "event 2 flags 2 ms 0"}));
}

static void PostAgain(const EvtHandlerHdr* hdr, const void* payload) {
    EventAppHeader app;
    memcpy(&app, payload, sizeof(app));
    EventContextTest::s_log.push_back(
        "app " + std::to_string(app.code) + " " + std::to_string(app.source) + " " +
        std::string(static_cast<const char*>(payload) + sizeof(app), app.bytes) + " " +
        std::to_string(hdr->bytes));
    if (app.code == 99) {
        EXPECT_EQ(EventPost(EventContextGetActive(), 7, 100, nullptr, 0), 1u);
    }
}

// Posts made while the queue is drained wait for the next step's drain, after its tick.
TEST_F(EventContextTest, PostFromHandlerIsProcessedInNextStep) {
    s_onCreate = [] {
        EventRegisterHandler(
            EVENT_TICK,
            [](const EvtHandlerHdr*, const void*) { EventContextTest::s_log.push_back("tick"); },
            0);
        EventRegisterHandler(
            EVENT_RENDER,
            [](const EvtHandlerHdr*, const void*) { EventContextTest::s_log.push_back("render"); },
            0);
        EventRegisterHandler(EVENT_APP, PostAgain, 0);
        EXPECT_EQ(EventPost(EventContextGetActive(), 7, 99, "xyz", 3), 1u);
    };
    Create();
    Step();
    Step();
    Step();
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"create 20", "tick", "app 99 7 xyz 15", "render",
                                                   "tick", "app 100 7  12", "render"}));
}

static void QuitOnTick(const EvtHandlerHdr*, const void*) {
    EventContextTest::s_log.push_back("tick");
    EventQuit();
}

TEST_F(EventContextTest, QuitDispatchesEventSixThenFreesContextAndQuitsPlatform) {
    static uint32_t s_hooks;
    s_hooks = 0;
    EventSetShutdownHook([] { ++s_hooks; });
    s_onCreate = [] {
        EventRegisterHandler(EVENT_TICK, QuitOnTick, 0);
        EventRegisterHandler(EVENT_RENDER, LogEvent, 0);
        EventRegisterHandler(EVENT_QUIT, LogEvent, 0);
    };
    Create();
    Step();
    Step();   // the tick asks to quit; the render still runs in this step
    EXPECT_EQ(EventTestGetContextCount(), 1u);
    EXPECT_EQ(s_quits, 0u);
    EXPECT_EQ(Step(), 0u);
    EXPECT_EQ(EventSchedule(Now(), 1), EXE_INFINITE);   // nothing left to schedule
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"create 20", "tick", "event 2 flags 2 ms 16",
                                                   "event 6 flags 2"}));
    EXPECT_EQ(EventTestGetContextCount(), 0u);
    EXPECT_EQ(s_hooks, 1u);
    EXPECT_EQ(s_quits, 1u);
    EXPECT_EQ(EventContextGetActive(), nullptr);
    // With no context left the quit goes straight to the platform.
    EventQuit();
    EXPECT_EQ(s_quits, 2u);
}

// A quit makes every context due at once, never later than it already was: a scheduler that is
// stepped at times behind the clock (a test's fixed frame step on a slow machine) still ends the
// context at its next step.
TEST_F(EventContextTest, QuitEndsTheContextAtTheNextStepWhenStepsRunBehindTheClock) {
    s_onCreate = [] { EventRegisterHandler(EVENT_QUIT, LogEvent, 0); };
    Create();
    Step();
    Step();
    const uint32_t stepped = Now();
    s_clock += 60000;   // the clock runs a minute ahead of the steps
    EventQuit();
    EventSchedule(stepped + 50, 1);
    EXPECT_EQ(EventTestGetContextCount(), 0u);
    EXPECT_EQ(TakeLog().back(), "event 6 flags 2");
}

static void CloseOnTick(const EvtHandlerHdr*, const void*) {
    EventContextTest::s_log.push_back("tick");
    EventContextClose();
    // The queue has taken its last event: posts now fail.
    EXPECT_EQ(EventPost(EventContextGetActive(), 1, 5, nullptr, 0), 0u);
}

// A close from inside the context, and a quit request of the window, each end it in the step
// that reads them; EVENT_QUIT is the last event dispatched and no render follows it.
TEST_F(EventContextTest, CloseAndWindowQuitEndTheContext) {
    struct Case {
        const char* name;
        bool window;
    };
    for (const Case& c : {Case{"close", false}, Case{"window", true}}) {
        SCOPED_TRACE(c.name);
        EventTestReset();
        s_quits = 0;
        s_log.clear();
        static bool s_window;
        s_window = c.window;
        s_onCreate = [] {
            EventRegisterHandler(EVENT_QUIT, LogEvent, 0);
            EventRegisterHandler(EVENT_RENDER, LogEvent, 0);
            if (!s_window)
                EventRegisterHandler(EVENT_TICK, CloseOnTick, 0);
        };
        Create();
        Step();
        if (c.window)
            OsInputTestRequestQuit();
        Step();
        EXPECT_EQ(EventTestGetContextCount(), 0u);
        EXPECT_EQ(s_quits, 1u);
        std::vector<std::string> want = {"create 20"};
        if (!c.window)
            want.push_back("tick");
        want.push_back("event 6 flags 2");
        EXPECT_EQ(TakeLog(), want);
    }
}

TEST_F(EventContextTest, InteractiveContextStaysOnItsFirstWorker) {
    s_onCreate = [] { EventRegisterHandler(EVENT_TICK, LogEvent, 0); };
    Create();
    EXPECT_EQ(Step(16, 2), 0u);
    EXPECT_EQ(Step(16, 1), 1u);   // owned by worker 2: come back soon
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"create 20"}));
    EXPECT_EQ(Step(16, 2), 0u);
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"event 1 flags 2 ms 32"}));
}

// With a limit the owner thread sleeps through the rest of the frame period inside one call,
// which gets 0; the next call runs the frame, a whole period after the last one began.
TEST_F(EventContextTest, FrameRateLimitSleepsThroughTheRestOfThePeriod) {
    s_onCreate = [] { EventRegisterHandler(EVENT_TICK, LogEvent, 0); };
    EventSetFrameRateLimit(50);   // 20 ms a frame
    Create();
    auto start = std::chrono::steady_clock::now();
    Step(20);
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"create 20"}));
    uint32_t calls = 0;
    while (s_log.empty() && calls < 1000) {
        EXPECT_EQ(Step(20), 0u);
        ++calls;
    }
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
    EXPECT_LE(calls, 2u);   // not a loop of calls that yield until the period is over
    EXPECT_EQ(s_log.size(), 1u);
    EventSetFrameRateLimit(0);
    EXPECT_EQ(EventTestGetFrameRateLimit(), 0u);
}

static void TimerFired(const EvtHandlerHdr* hdr, const void* payload) {
    EventTimerPayload timer;
    memcpy(&timer, payload, sizeof(timer));
    EventContextTest::s_log.push_back("timer " + std::to_string(timer.param) + " id " +
                                      std::to_string(hdr->id) + " s " +
                                      std::to_string(int(timer.seconds * 1000)));
}

static void SetTimersOnTick(const EvtHandlerHdr*, const void*) {
    EventContextTest::s_log.push_back("tick");
    EventUnregisterHandler(EVENT_TICK, SetTimersOnTick);
    EventSetTimer(0, TimerFired, 1);
    EventSetTimer(0.05f, TimerFired, 2);   // due 50 ms after this tick
    EventSetTimer(0.05f, TimerFired, 2);
    EventSetTimer(1.0f, TimerFired, 3);
    EventKillTimer(TimerFired, 2);   // one of the two identical timers goes
    EventKillTimer(TimerFired, 3);
}

TEST_F(EventContextTest, TimersFireBeforeTheRenderOnceDue) {
    s_onCreate = [] {
        EventRegisterHandler(EVENT_TICK, SetTimersOnTick, 0);
        EventRegisterHandler(EVENT_RENDER, LogEvent, 0);
    };
    Create();
    Step();
    Step(16);   // a 0-second timer fires at the next render, before it
    Step(40);
    Step(10);   // 50 ms after it was set
    Step(100);
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"create 20", "tick", "timer 1 id 39 s 0",
                                                   "event 2 flags 2 ms 16", "event 2 flags 2 ms 40",
                                                   "timer 2 id 39 s 50", "event 2 flags 2 ms 10",
                                                   "event 2 flags 2 ms 100"}));
}

TEST_F(EventContextTest, QueuedInputIsNotedAndDispatchedInOrder) {
    s_onCreate = [] {
        EventRegisterHandler(
            EVENT_KEY_DOWN,
            [](const EvtHandlerHdr* hdr, const void*) {
                EventContextTest::s_log.push_back("key " + std::to_string(EvtOsIsKeyDown(KEY_A)));
            },
            0);
        EventRegisterHandler(EVENT_FOCUS_GAINED, LogEvent, 0);
    };
    Create();
    Step();
    OsInputTestPushEvent({OS_INPUT_FOCUS_GAINED, 0, 0, 0, 0, 0});
    OsInputTestPushEvent({OS_INPUT_KEY_DOWN, 0, 0, KEY_A, 0, 0});
    Step();
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"create 20", "event 36 flags 2", "key 1"}));
}

TEST_F(EventContextTest, PostRefusesPayloadsBeyondTheLengthField) {
    s_onCreate = [] {
        EventRegisterHandler(EVENT_APP, LogEvent, 0);
        static std::vector<uint8_t> s_big(70000);
        EventContext* ctx = EventContextGetActive();
        EXPECT_EQ(EventPost(ctx, 1, 1, s_big.data(), 65535 - 12), 1u);
        EXPECT_EQ(EventPost(ctx, 1, 2, s_big.data(), 65535 - 11), 0u);
        EXPECT_EQ(EventPost(ctx, 1, 3, s_big.data(), 70000), 0u);
    };
    Create();
    Step();
    Step();
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"create 20", "event 35 flags 2"}));
}

// A playback context ignores EventQuit and drops posts of source 0, yet reports them posted; it
// ends once its recording is exhausted.
TEST_F(EventContextTest, PlaybackContextEndsWhenRecordingIsExhausted) {
    EventTestSetPlayback(true);
    s_onCreate = [] {
        EXPECT_EQ(EventContextIsPlayback(), 1u);
        EventRegisterHandler(EVENT_QUIT, LogEvent, 0);
        EventRegisterHandler(EVENT_APP, LogEvent, 0);
        EXPECT_EQ(EventPost(EventContextGetActive(), 0, 1, nullptr, 0), 1u);
        EventQuit();
    };
    Create();
    Step();
    EXPECT_EQ(s_quits, 0u);
    Step();
    EventTestSetPlayback(false);
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"create 20", "event 6 flags 0"}));
    EXPECT_EQ(EventTestGetContextCount(), 0u);
    EXPECT_EQ(s_quits, 1u);
}

TEST_F(EventContextTest, MisuseIsAnAssertion) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(EventRegisterHandler(EVENT_TICK, LogEvent, 0), testing::ExitedWithCode(1), "ctx");
    EXPECT_EXIT(EventSchedule(0, 0), testing::ExitedWithCode(1), "worker");
    EXPECT_EXIT(EventContextCreate(nullptr, 0, nullptr, nullptr), testing::ExitedWithCode(1),
                "createHandler");
    static std::vector<uint8_t> s_big(65536);
    EXPECT_EXIT(EventContextCreate(LogEvent, 65520, s_big.data(), nullptr),
                testing::ExitedWithCode(1), "createBytes");
    // The render device is given once, and it must validate.
    HHandle device = CFakeDevice::Create();
    EXPECT_EXIT(
        {
            EvtGrSetDevice(device, CFakeDevice::Validate);
            if (EventGrGetDevice())
                EvtGrSetDevice(device, CFakeDevice::Validate);
        },
        testing::ExitedWithCode(1), "!s_grDevice");
    CFakeDevice::s_valid = 0;
    EXPECT_EXIT(EvtGrSetDevice(device, CFakeDevice::Validate), testing::ExitedWithCode(1),
                "Failed to validate Gr device");
    HandleRelease(device);
}

// The event layer validates the device once and holds its own reference until the interactive
// context closes; then the device's last reference goes and the back end is told.
TEST_F(EventContextTest, DeviceIsHeldUntilTheInteractiveContextCloses) {
    s_onCreate = [] {
        HHandle device = CFakeDevice::Create();
        EvtGrSetDevice(device, CFakeDevice::Validate);
        HandleRelease(device);
    };
    Create();
    Step();
    ASSERT_TRUE(EventGrGetDevice());
    EXPECT_EQ(CFakeDevice::s_alive, 1u);
    EXPECT_EQ(CFakeDevice::s_validations, 1u);

    EventQuit();
    for (uint32_t i = 0; i < 10 && EventTestGetContextCount(); ++i)
        Step();
    EXPECT_FALSE(EventGrGetDevice());
    EXPECT_EQ(CFakeDevice::s_alive, 0u);
    EXPECT_EQ(CFakeDevice::s_validations, 1u);
}

// A processor exception in an interactive context's step: the crash report tells where the game
// stood (its map, its flags and how long the context has run).
TEST_F(EventContextTest, CrashInAStepReportsTheGameContext) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            s_onCreate = [] {
                EventContextSetMapId(677);
                EventRegisterHandler(
                    EVENT_TICK, [](const EvtHandlerHdr*, const void*) { raise(SIGSEGV); }, 0);
            };
            Create();
            Step(5);         // the creation step
            Step(3722995);   // 1 h 2 min 3 s after the creation
        },
        testing::ExitedWithCode(1),
        "\\*--> Game Context <--\\*\r\nMapId: 677\r\nFlags: 0x[0-9a-f]+\r\nElapsedTime: "
        "01:02:03\r\n");
}
