// tests/shots/ShotClient.h: the whole client brought up inside a test program, headless on the
// software device, against a realm that the program serves itself on loopback. The test thread
// runs the main event context step by step with a clock that advances exactly one sixtieth of a
// second a step, so that fades and animations land on the same pixels every run. One client and
// realm per program (the client's globals are built once); each program includes this once.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/os/win32/OsReg.h"
#include "base/os/win32/exe/ExeTime.h"
#include "base/rtl/Product.h"
#include "base/rtl/Rand.h"
#include "base/rtl/exe/ExeFileInt.h"
#include "base/testing/TestGolden.h"
#include "base/testing/Testing.h"
#include "engine/event/Event.h"
#include "engine/event/EventTest.h"
#include "engine/gr/GrDevice.h"
#include "net/filecli/FileCli.h"
#include "platform/d3d9/Soft9.h"
#include "platform/win32/Win32Fs.h"
#include "platform/win32/Win32Lookup.h"
#include "platform/win32/tests/support/Win32HostFake.h"
#include "qv/main/Main.h"
#include "qv/main/MainInt.h"
#include "qv/main/UnitInit.h"
#include "qv/mission/MissionCli.h"
#include "qv/ui/Ui.h"
#include "qv/ui/controls/DnStat.h"
#include "qv/ui/UiShell.h"
#include "tools/realm/Realm.h"
#include "tools/realm/RealmAccounts.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t SHOT_WIDTH = 1024;
constexpr uint32_t SHOT_HEIGHT = 768;
constexpr uint32_t SHOT_FRAME_RATE = 60;
// Frames from the awaited state to the screenshot: fades and slides come to rest, and an idling
// figure, which never does, is caught in the same pose every run. The files' arrival, in real
// time, may take up to SHOT_SETTLE_FILE_FRAMES of them; the rest are for the screen to settle.
constexpr uint32_t SHOT_SETTLE_FRAMES = 150;
constexpr uint32_t SHOT_SETTLE_FILE_FRAMES = SHOT_SETTLE_FRAMES - 90;
constexpr uint32_t SHOT_SETTLE_QUIET_STEPS = 25;
constexpr auto SHOT_SETTLE_LIMIT = std::chrono::seconds(60);
constexpr auto SHOT_QUIT_LIMIT = std::chrono::seconds(180);
constexpr auto SHOT_IO_LIMIT = std::chrono::seconds(10);
// Real time a state may take to come (the realm's downloads and answers run in real time).
constexpr auto SHOT_STATE_LIMIT = std::chrono::seconds(240);
// While a state is awaited, a step that left the UI's state as it was is followed by this pause:
// what the state waits for comes in real time, and frames drawn flat out meanwhile only burn the
// processor. The screenshots are taken a fixed number of steps after the state, so how many steps
// the wait took does not show in them.
constexpr auto SHOT_WAIT_PAUSE = std::chrono::milliseconds(25);
constexpr uint32_t SHOT_RANDOM_SEED = 0x5107;
// Where character select shows the second card, in pixels from the top left.
constexpr float SHOT_SECOND_CARD_X = 440;
constexpr float SHOT_SECOND_CARD_Y = 620;
// The realm's map, which the loading screen shows entering it.
constexpr uint32_t REALM_MAP_ID = 2;
// Where character select shows its Play button, in pixels from the top left.
constexpr float SHOT_PLAY_X = 936;
constexpr float SHOT_PLAY_Y = 738;

// Whether every file the client asked for arrived. Before the game the manifests' files are only
// saved, not finished: arrival counts.
inline bool FilesArrived() {
    FileCliProgress progress = {};
    FileCliGetProgress(&progress);
    return !progress.counting && progress.downloadIndex == progress.totalFileCount;
}

inline std::string Narrow(const char16_t* text) {
    std::string out;
    for (; *text; ++text)
        out += char(*text);
    return out;
}

// What the main context showed at the end of its last rendered frame. The frame system answers
// only inside a step of its context, so a render handler of the test's own, after the UI's,
// notes the state and reads the frame back.
struct ShotSeen {
    uint32_t state = UI_STATE_NONE;
    uint32_t frames = 0;   // frames rendered
    uint32_t width = 0;    // of the device's mode
    uint32_t height = 0;
    bool capture = false;   // read every frame back
    // The last frame read back, as the device gave it, and as an image once asked for.
    std::vector<uint32_t> argb;
    bool read = false;
    TestImage screen;
    bool screenMade = true;
    // A question of the test's own asked at the end of every frame rendered, and its answer.
    std::function<bool()> ready;
    bool isReady = true;
};
ShotSeen s_seen;

// Reads the frame back into s_seen; it is made an image only when a test looks at it, since a
// wait reads every frame back.
inline void ShotCapture() {
    s_seen.argb.resize(size_t(SHOT_WIDTH) * SHOT_HEIGHT);
    HGrDevice device = EventGrGetDevice();
    s_seen.read = device && GrDeviceCaptureFrame(device, GR_FORMAT_ARGB_8888,
                                                 {SHOT_WIDTH, SHOT_HEIGHT}, s_seen.argb.data());
    s_seen.screenMade = false;
}

// Work the test hands to the main context: run at the end of the next frame rendered.
std::function<void()> s_inContext;

void ShotOnRender(const EvtHandlerHdr* hdr, const void* payload) {
    if (s_inContext) {
        s_inContext();
        s_inContext = nullptr;
    }
    ++s_seen.frames;
    s_seen.state = UiGetState();
    s_seen.width = GrDeviceGetMetric(EventGrGetDevice(), GR_METRIC_WIDTH);
    s_seen.height = GrDeviceGetMetric(EventGrGetDevice(), GR_METRIC_HEIGHT);
    s_seen.isReady = !s_seen.ready || s_seen.ready();
    if (s_seen.capture)
        ShotCapture();
}

// The real UI, with the test's render handler registered once the root frame exists. The
// start-up seeds the main context's generator from the wall clock; the seed is replaced here,
// inside the context, since a seed set from the test's thread reaches another generator.
class CShotUiShell final : public UiShellServices {
public:
    uint32_t UiInitialize(HGrDevice* device, const UiStartupSettings* settings) override {
        const uint32_t result = ::UiInitialize(device, settings);
        if (afterInitialize)
            afterInitialize(*device);
        return result;
    }
    // Work of a test's own on the device the UI was made with, before its first frame.
    std::function<void(HGrDevice)> afterInitialize;
    void UiCreateRoot() override {
        RandSeed(SHOT_RANDOM_SEED, SHOT_RANDOM_SEED);
        ::UiCreateRoot();
        EventRegisterHandler(EVENT_RENDER, ShotOnRender, -1000);
    }
    void UiDestroy() override { ::UiDestroy(); }
    void UiSetFrameRateLimit(uint32_t requested) override { ::UiSetFrameRateLimit(requested); }
};
CShotUiShell s_shotUi;

// How waiting for a UI state ended.
enum class EWait { REACHED, ENDED, TIMED_OUT };

// The realm and the client, once per process: the client's globals are built once (the
// initialiser sequence runs once), so every test of this program shares the one run.
class CShotClient {
public:
    static CShotClient& Get() {
        static CShotClient* s_client = new CShotClient();   // lives until the process ends
        return *s_client;
    }

    // Brings the realm and the client up on the first call; the error on failure.
    std::string Start() {
        if (m_started)
            return m_startError;
        m_started = true;
        m_startError = DoStart();
        return m_startError;
    }

    // Ends the client as a closed window would and shuts it down; the realm stays. False when
    // the client did not end in time.
    bool Quit() {
        if (!m_clientStarted)
            return true;
        m_clientStarted = false;
        if (Running()) {
            EventQuit();
            // The network layer closes its connections on threads of its own: give it time,
            // plenty of it on a loaded machine.
            const auto limit = std::chrono::steady_clock::now() + SHOT_QUIT_LIMIT;
            while (Running() && std::chrono::steady_clock::now() < limit) {
                Step();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        const bool ended = !Running();
        MainShutdown();
        return ended;
    }

    // Ends the client, then stops the realm.
    void Stop() {
        if (!m_started)
            return;
        m_started = false;
        EXPECT_TRUE(Quit());
        m_host.reset();
        Win32LookupSetHostFile(nullptr);
        m_realmStop = true;
        if (m_realmThread.joinable())
            m_realmThread.join();
        m_realm.reset();
        m_accounts.reset();
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
    }

    bool Running() const { return EventTestGetContextCount() != 0; }

    // One step of the main event context at the fixed frame step; the frame-rate limit the
    // client asks for is lifted so that a step never waits for real time. The file reads the
    // step started finish before the next one: a texture read in the background, and the model
    // that waits for it, then show from the same frame every run, however loaded the machine.
    // Only a frame read back is drawn: the others run the client as before but leave the screen
    // undrawn (Soft9SetFramesDrawn), which costs most of a frame's time. A frame read back that
    // leaned on what an undrawn one left would show the device's pattern in its picture, or
    // count as an unseen read (ShotTest::TearDown).
    void Step() {
        Soft9SetFramesDrawn(s_seen.capture);
        ++m_frame;
        uint32_t now = m_clockBase + uint32_t(uint64_t(m_frame) * 1000 / SHOT_FRAME_RATE);
        EventSetFrameRateLimit(0);
        EventSchedule(now, 1);
        EventSetFrameRateLimit(0);
        const auto limit = std::chrono::steady_clock::now() + SHOT_IO_LIMIT;
        while (!ExeIsQuiet() && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    // Steps until the UI is in the state, the client ended on its own or the time limit passed.
    // The frames meanwhile are not drawn: nothing looks at them, and drawing them was most of a
    // wait's cost (the screenshots come from Settle, whose frames are not drawn either).
    EWait WaitForState(uint32_t state) {
        auto deadline = std::chrono::steady_clock::now() + SHOT_STATE_LIMIT;
        EWait result;
        for (;;) {
            if (!Running()) {
                result = EWait::ENDED;
                break;
            }
            if (s_seen.frames && s_seen.state == state) {
                result = EWait::REACHED;
                break;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                result = EWait::TIMED_OUT;
                break;
            }
            const uint32_t before = s_seen.state;
            Step();
            if (s_seen.state == before)
                std::this_thread::sleep_for(SHOT_WAIT_PAUSE);
        }
        return result;
    }

    // Lets the screen's texts and art arrive (every requested file arrived for a while: they come
    // on the file client's threads and are waited for in real time, at most SHOT_SETTLE_LIMIT,
    // between frames), then steps to SHOT_SETTLE_FRAMES from the start and reads the last frame
    // back. While s_seen.ready answers no, the screen is not quiet either.
    void Settle() {
        const uint32_t start = m_frame;
        const auto limit = std::chrono::steady_clock::now() + SHOT_SETTLE_LIMIT;
        uint32_t quiet = 0;
        while (Running() && quiet < SHOT_SETTLE_QUIET_STEPS) {
            Step();
            bool waited = false;
            for (;;) {
                // A step's requests reach the file client's count after a moment.
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                if (FilesArrived() || std::chrono::steady_clock::now() > limit)
                    break;
                waited = true;
            }
            quiet = waited || !s_seen.isReady ? 0 : quiet + 1;
        }
        EXPECT_LE(m_frame - start, SHOT_SETTLE_FILE_FRAMES)
            << "files kept coming until frame " << m_frame
            << ": the screen had less time to settle than the goldens had";
        while (Running() && m_frame < start + SHOT_SETTLE_FRAMES) {
            s_seen.capture = m_frame + 1 == start + SHOT_SETTLE_FRAMES;
            Step();
        }
        s_seen.capture = false;
    }

    // The UI state as of the last frame rendered.
    uint32_t State() const { return s_seen.state; }

    // The last frame read back: the settled screen.
    const TestImage& Screen() const {
        if (!s_seen.screenMade) {
            s_seen.screen = s_seen.read
                                ? TestImageFromXrgb(s_seen.argb.data(), SHOT_WIDTH, SHOT_HEIGHT)
                                : TestImage{};
            s_seen.screenMade = true;
        }
        return s_seen.screen;
    }

    // Input as the window would queue it, handled in the next step: each character comes
    // between the press and the release of its key, since the frame system hands a character
    // only to the frame that holds the key which made it.
    void Type(const char16_t* text) {
        for (; *text; ++text) {
            const char16_t c = *text;
            uint32_t key = KEY_OTHER, modifiers = 0;
            if (c >= u'a' && c <= u'z') {
                key = KEY_A + (c - u'a');
            } else if (c >= u'A' && c <= u'Z') {
                key = KEY_A + (c - u'A');
                modifiers = MODIFIER_SHIFT;
            } else if (c >= u'0' && c <= u'9') {
                key = KEY_0 + (c - u'0');
            }
            const uint32_t press[3] = {key, 0, modifiers};
            const uint32_t typed[3] = {uint32_t(c), 0, modifiers};
            Queue(EVENT_KEY_DOWN, press, sizeof(press));
            Queue(EVENT_CHAR, typed, sizeof(typed));
            Queue(EVENT_KEY_UP, press, sizeof(press));
        }
    }
    // A left click at a pixel of the 1024 x 768 screen, counted from the top left.
    void Click(float px, float py) {
        const EventMouse move = {
            BUTTONS, 0, (px + 0.5f) / SHOT_WIDTH, 1.0f - (py + 0.5f) / SHOT_HEIGHT, 0, 0};
        Queue(EVENT_MOUSE_MOVE, &move, sizeof(move));
        EventMouse down = move;
        down.button = 0;
        down.buttons = 1;
        Queue(EVENT_MOUSE_DOWN, &down, sizeof(down));
        EventMouse up = move;
        up.button = 0;
        up.buttons = 0;
        Queue(EVENT_MOUSE_UP, &up, sizeof(up));
    }
    void Press(uint32_t key) {
        uint32_t payload[3] = {key, 0, 0};
        Queue(EVENT_KEY_DOWN, payload, sizeof(payload));
        Queue(EVENT_KEY_UP, payload, sizeof(payload));
    }

    const fs::path& Folder() const { return m_dir; }
    CRealmAccounts& Accounts() { return *m_accounts; }
    // The realm's account servers (authentication and game) end as a killed realm's would, every
    // connection to them with them; the file server stays.
    void StopAccounts() { m_accounts.reset(); }
    // They start again on the ports the client knows; the error on failure.
    std::string StartAccounts() {
        m_accounts = std::make_unique<CRealmAccounts>();
        m_accounts->SetMapManifest(RealmMapManifestBaseIds());
        if (!m_accounts->Start(m_authPort, m_realm->Port()))
            return "the realm's account servers could not listen";
        return {};
    }
    // Runs work on the main context at the end of the next frame rendered, and that frame.
    void InContext(std::function<void()> work) {
        s_inContext = std::move(work);
        const uint32_t frames = s_seen.frames;
        for (uint32_t step = 0; Running() && s_seen.frames == frames && step < SHOT_SETTLE_FRAMES;
             ++step)
            Step();
    }
    uint32_t Frame() const { return m_frame; }
    // Steps until done() holds, the client ended or the limit passed in real time; whether it held.
    bool StepUntil(const std::function<bool()>& done,
                   std::chrono::seconds limit = SHOT_SETTLE_LIMIT) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (!Running() || std::chrono::steady_clock::now() > end)
                return false;
            Step();
        }
        return true;
    }

private:
    CShotClient() = default;

    std::string DoStart() {
        std::random_device random;
        m_dir = fs::temp_directory_path() / ("qv-shot-" + std::to_string(random()));
        fs::create_directories(m_dir / "home");
        // The client's user folder, settings and locks live in the scratch folder; its windows
        // are headless.
        setenv("HOME", (m_dir / "home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (m_dir / "home" / ".config").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (m_dir / "home").c_str(), 1);
        setenv("QV_HEADLESS", "1", 1);
        // A fixed date (2026-12-13 12:00 UTC): the announcements' weekly rotations and anything
        // else that reads the calendar show the same on every day the goldens are compared.
        setenv("QV_CLOCK_START", "1797163200", 1);
        setenv("TZ", "UTC", 1);

        RealmOptions options;
        options.port = 0;
        options.cacheFile = RealmCacheFileOfProgram(QV_SHOT_CACHE_DIR);
        m_realm = std::make_unique<CRealm>(options);
        if (!m_realm->Listen())
            return "the realm's file server could not listen";
        m_realmThread = std::thread([this] { m_realm->Run(m_realmStop); });
        // With QV_SHOT_NO_ACCOUNTS only the file server runs: the client's logins and games
        // lead to a closed port (port 1).
        if (getenv("QV_SHOT_NO_ACCOUNTS")) {
            m_authPort = 1;
        } else {
            if (std::string error = StartAccounts(); !error.empty())
                return error;
            m_authPort = m_accounts->AuthPort();
        }
        // The file servers' well-known ports lead to the realm's free one.
        const std::string port = std::to_string(m_realm->Port());
        setenv("QV_PORTS", ("6112=" + port + ";80=" + port).c_str(), 1);

        // An installed copy in the scratch folder: the program's path, its data archive, the
        // recorded installation and the host table beside it.
        const fs::path program = m_dir / "Qv.exe";
        std::ofstream(program) << "";
        std::ofstream(m_dir / "hosts.ini") << RealmHostTable();
        if (!RealmMakeArchive((m_dir / "Qv.dat").string()))
            return "the data archive could not be made";
        m_host = std::make_unique<CWin32HostFake>();
        m_host->moduleFile = program.string();
        Win32LookupSetHostFile((m_dir / "hosts.ini").c_str());
        std::u16string folder = u"Software\\Tolmarch\\";
        folder += ProductGetName();
        OsRegKey key =
            OsRegCreateKey(OS_REG_HKEY_CURRENT_USER, folder.c_str(), OS_REG_KEY_ALL_ACCESS);
        if (!key)
            return "the installation could not be recorded";
        OsRegSetString(key, u"Path", TestWinPath(program).c_str());
        OsRegCloseKey(key);

        const std::string programArg = program.string();
        const std::string authArg = "127.0.0.1:" + std::to_string(m_authPort);
        const char* argv[] = {programArg.c_str(), "-authsrv", authArg.c_str(), nullptr};
        UnitInitialize(3, argv);

        UiGameSetHeadlessQuit(false);   // the test decides when the run ends
        // The test thread runs the context; the end of the last context signals nothing.
        EventTestSetManualSchedule(true);
        EventTestSetQuitProc([] {});
        UiSetShell(&s_shotUi);
        MainStartup();
        m_clientStarted = true;
        m_clockBase = ExeTimeGetMs();
        if (!Running())
            return "the start-up ended before the main context (exit code " +
                   std::to_string(MainGetState().exitCode) + ")";
        return {};
    }

    void Queue(uint32_t id, const void* payload, uint32_t bytes) {
        EventContext* context = EventTestGetContext();
        ASSERT_NE(context, nullptr);
        EXPECT_TRUE(EventTestQueue(context, id, payload, bytes));
    }

    bool m_started = false;
    bool m_clientStarted = false;   // the start-up ran: the shut-down must run too
    std::string m_startError;
    fs::path m_dir;
    std::unique_ptr<CRealm> m_realm;
    std::atomic<bool> m_realmStop{false};
    std::thread m_realmThread;
    std::unique_ptr<CRealmAccounts> m_accounts;
    std::unique_ptr<CWin32HostFake> m_host;   // the program's path in the scratch folder
    uint32_t m_clockBase = 0;
    uint32_t m_frame = 0;
    uint16_t m_authPort = 0;   // 0: a free one, the first time
};

inline std::string StateText(EWait wait, uint32_t state) {
    switch (wait) {
        case EWait::REACHED:
            return "UI state " + std::to_string(state);
        case EWait::ENDED:
            return "the client ended on its own before UI state " + std::to_string(state);
        case EWait::TIMED_OUT:
            break;
    }
    return "UI state " + std::to_string(state) + " never came";
}

// Compares the screen with the golden <name>.png (QV_UPDATE_GOLDEN=1 rewrites it instead).
inline void ExpectGolden(const char* name, const TestImage& screen, const std::string& shown) {
    // The capture reads 1024 x 768 whatever the device shows: a smaller screen would be padded.
    EXPECT_EQ(s_seen.width, SHOT_WIDTH);
    EXPECT_EQ(s_seen.height, SHOT_HEIGHT);
    ASSERT_EQ(screen.width, SHOT_WIDTH) << "no frame could be read back; " << shown;
    EXPECT_TRUE(
        TestGoldenMatches(screen, fs::path(QV_SHOT_GOLDEN_DIR) / (std::string(name) + ".png")))
        << "the screen shows " << shown;
}

// The client ends once every test has run.
class CShotEnvironment : public testing::Environment {
public:
    void TearDown() override { CShotClient::Get().Stop(); }
};
const testing::Environment* const s_environment =
    testing::AddGlobalTestEnvironment(new CShotEnvironment());

class ShotTest : public testing::Test {
protected:
    void SetUp() override {
        std::string error = CShotClient::Get().Start();
        ASSERT_EQ(error, "");
    }
    void TearDown() override {
        EXPECT_EQ(Soft9UnseenReads(), 0u)
            << "the client read back the screen, or a depth buffer, that undrawn frames left";
    }
    CShotClient& Client() { return CShotClient::Get(); }
    // Each test may run in a program of its own: one that needs character select logs in when no
    // test before it did (and lets the screen settle when asked).
    void ReachCharacterSelect(bool settle) {
        if (Client().State() == UI_STATE_PREGAME_CHAR_SELECT)
            return;
        ASSERT_EQ(Client().WaitForState(UI_STATE_PREGAME_LOGIN), EWait::REACHED)
            << "the UI shows state " << Client().State();
        Client().Type(REALM_ACCOUNT_NAME);
        Client().Press(KEY_TAB);
        Client().Type(REALM_ACCOUNT_PASSWORD);
        Client().Press(KEY_ENTER);
        EWait wait = Client().WaitForState(UI_STATE_PREGAME_CHAR_SELECT);
        ASSERT_EQ(wait, EWait::REACHED) << StateText(wait, UI_STATE_PREGAME_CHAR_SELECT)
                                        << "; the UI shows state " << Client().State();
        if (settle)
            Client().Settle();
    }
    // Play on character select, up to the game view.
    void EnterWorld() {
        if (Client().State() == UI_STATE_GAME)
            return;
        ASSERT_NO_FATAL_FAILURE(ReachCharacterSelect(true));
        Client().Click(SHOT_PLAY_X, SHOT_PLAY_Y);
        EWait wait = Client().WaitForState(UI_STATE_GAME);
        ASSERT_EQ(wait, EWait::REACHED)
            << StateText(wait, UI_STATE_GAME) << "; the UI shows state " << Client().State();
    }
};

}   // namespace
