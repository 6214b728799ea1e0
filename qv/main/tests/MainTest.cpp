#include "engine/sound/Snd.h"
#include "engine/sound/SndInt.h"
#include "platform/sound/DsKit.h"
#include "platform/sound/FmodKit.h"
#include "qv/main/tests/MainFixture.h"

#include <algorithm>
#include <csignal>
#include <cstring>

#include "base/os/win32/OsBasePath.h"
#include "base/os/win32/OsPath.h"
#include "base/rtl/File.h"
#include "base/rtl/Hash.h"
#include "base/rtl/exe/ExeFile.h"
#include "base/services/Url.h"
#include "base/testing/Testing.h"
#include "engine/gr/GrDevice.h"
#include "engine/gr/tests/support/GrFakeDdi.h"
#include "engine/map/Map.h"
#include "engine/model/MdlModel.h"
#include "net/filecli/tests/support/FileCliFake.h"
#include "qv/download/DnBloat.h"
#include "qv/download/DnTrack.h"
#include "qv/download/tests/support/DnTrackFake.h"
#include "qv/pref/Pref.h"
#include "tools/map/MapWriter.h"
#include "tools/model/ModelCompressFile.h"

// The main context's creation handler, its end (event 6) and the shut-down signal. The stand-in
// UI ends the run once started (UiCreateRoot).
static Calls MainContextCalls() {
    return {
        "ConstTextGetSecurityBits",
        "InstallGetTerritory",
        "InstallSetTerritory(0)",
        "DownloadStart(1, 0, 0, 0, 0)",
        "GcInitialize(6112)",
        "UiInitialize",
        "UiCreateRoot",
        "DownloadCloseDialog",
        "UiDestroy",
        "ExeSignalShutdown",
    };
}

// Creates the main context and runs it to its end. A context that its creation step left open
// (a failed UI start) is then asked to quit as the player would.
static Calls RunMainContext() {
    EventTestReset();   // a run before this one in the same test has quit
    MainLoginInfo login = {};
    EventContextCreate(MainContextProc, sizeof(login), &login, nullptr);
    MainStep();
    EventQuit();
    MainRunContext();
    return StubTakeCalls();
}

TEST_F(MainTest, StartupRunsContextThenShutdownInOrder) {
    PrefTestReset();   // the start-up initialises the preferences
    MainStartup();
    EXPECT_EQ(PrefGetEnum(6), 1u);      // a default that only the initialisation sets
    PrefSetFlag(PREF_FLAG_NO_LOD, 1);   // a local change pending: the shut-down event writes it
    {
        CTestLogLines log;
        MainRunContext();   // the context ends by itself
        // The room profile it names is archive file 175191, which this archive lacks.
        const std::vector<std::u16string> lines = log.Take();
        EXPECT_NE(
            std::find(lines.begin(), lines.end(), u"Sound: Failed to load eax init file 0x02ac57"),
            lines.end());
    }
    EXPECT_EQ(PrefTestGetDirtyFlags(), 0u);
    EXPECT_EQ(g_mainFrameRateLimit, 60u);
    EXPECT_NE(MainGetState().logQueue, nullptr);
    MainShutdown();
    EXPECT_EQ(MainGetState().logQueue, nullptr);
    EXPECT_EQ(MainGetState().downloaderStarted, 0u);

    EXPECT_EQ(UrlGetLanguage(), 0);
    Calls want;
    for (int i = 42; i <= 51; ++i)
        want.push_back("ConstTxtEmbGetString(" + std::to_string(i) + ")");
    for (int i = 27; i <= 41; ++i)
        want.push_back("ConstTxtEmbGetString(" + std::to_string(i) + ")");
    Calls entry = {
        "InstallSetIdentity(Quelvane, 5e2b6a91c4074d3f9b1873e02c55a6d4)",
        "InstallGetUserDataPath(260)",
        "InstallGetPath(260)",   // none recorded: no installed-copy dialog
        "DownloadSetEnabled(1)",
        "DownloadStartup",
    };
    want.insert(want.end(), entry.begin(), entry.end());
    Calls context = MainContextCalls();
    want.insert(want.end(), context.begin(), context.end());
    want.push_back("DownloadShutdown");
    want.push_back("InstallRelaunchElevated");
    EXPECT_EQ(StubTakeCalls(), want);
}

// A map the downloader stores is bloated into its own stream first, which is what opening it
// reads.
TEST_F(MainTest, TheDownloadHookBloatsMaps) {
    PrefTestReset();
    MainStartup();
    CTestScratch dir;
    std::u16string path = dir.Path("Maps.dat");
    HArchive archive =
        FileOpenArchive(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
    ASSERT_NE(archive, nullptr);
    FileSetDefaultArchive(archive);
    CMapWriter writer(MAP_STAGE_STRIP);
    writer.AddHeader();
    writer.AddParams(MapWriterCentred(2, 2));
    std::vector<uint8_t> map = writer.Bytes();
    uint32_t failed = 1;
    TArray<uint8_t> replaced;
    DnBloat(0x8002, uint32_t(map.size()), map.data(), &failed, &replaced, nullptr);
    EXPECT_EQ(failed, 0u);
    EXPECT_EQ(replaced.Count(), 0u);   // the downloaded stream is stored as it came
    EXPECT_EQ(FileIdExists(nullptr, 0x8002, 1), 1);
    ASSERT_TRUE(TestWaitUntil(
        [&] { return ExeArchiveIsIdle(static_cast<ExeArchive*>(FileGetConn(archive))); }));
    HandleRelease(archive);
    MainRunContext();
    MainShutdown();
}

// A downloaded model is expanded into its streams on arrival: a character file (type 5) in two
// calls, its UI images on the second; a damaged one fails the file, to be asked for again.
TEST_F(MainTest, TheDownloadHookExpandsModels) {
    PrefTestReset();
    MainStartup();
    CTestDefaultArchive archive;
    MdwModel model;
    model.skeleton.cylinders = {{0, 20.0f, 70.0f, 0.0f}};
    MdwCompressedExtras extras;
    extras.uiImage = {1, 2, 3};
    extras.uiImageSecond = {4, 5};
    std::vector<uint8_t> file = MdwWriteCompressed(model, 5, extras);
    uint32_t failed = 1;
    TArray<uint8_t> replaced;
    void* state = nullptr;
    DnBloat(0x9001, uint32_t(file.size()), file.data(), &failed, &replaced, &state);
    EXPECT_NE(state, nullptr);
    EXPECT_EQ(FileIdExists(nullptr, 0x9001, 2), 1);
    EXPECT_EQ(FileIdExists(nullptr, 0x9001, 11), 1);
    EXPECT_EQ(FileIdExists(nullptr, 0x9001, 1), 0);
    DnBloat(0x9001, uint32_t(file.size()), file.data(), &failed, &replaced, &state);
    EXPECT_EQ(state, nullptr);
    EXPECT_EQ(failed, 0u);
    EXPECT_EQ(FileIdExists(nullptr, 0x9001, 1), 1);
    EXPECT_EQ(FileIdExists(nullptr, 0x9001, 12), 1);

    MdwChunks chunks = MdwCompressedChunks(model);
    chunks.push_back({3003, {2, 0, 0, 0}});
    file = MdwWriteFile(chunks);
    DnBloat(0x9002, uint32_t(file.size()), file.data(), &failed, &replaced, nullptr);
    EXPECT_EQ(failed, 1u);
    MainRunContext();
    MainShutdown();
}

TEST_F(MainTest, InstallerGetsEmbeddedTextsInOrder) {
    MainSetInstallTexts();
    EXPECT_STREQ(InstallStubGetText(0), "Quelvane");
    EXPECT_STREQ(InstallStubGetText(1), "&Location");
    EXPECT_STREQ(InstallStubGetText(14), "Uninstall Successful");
}

// "exit" ends right after the command line: nothing is loaded, yet the shut-down still runs and
// destroys the log queue.
TEST_F(MainTest, ExitSwitchQuitsAfterParsingAndStillShutsDown) {
    ParamSetFlag(PARAM_FLAG_EXIT, 1);
    ParamSetFlag(PARAM_FLAG_MCE, 1);
    setenv("LC_ALL", "de_DE.UTF-8", 1);   // German
    MainStartup();
    EXPECT_NE(MainGetState().logQueue, nullptr);
    MainShutdown();
    EXPECT_EQ(MainGetState().logQueue, nullptr);
    EXPECT_EQ(UrlGetLanguage(), 3);
    Calls want = {"ExeSignalShutdown", "InstallStartMediaCenter", "InstallRelaunchElevated"};
    EXPECT_EQ(StubWithout(StubTakeCalls(), {"ConstTxtEmbGetString"}), want);
}

TEST_F(MainTest, DiagSwitchRunsDiagnosticInBasePathAndQuits) {
    ParamSetFlag(PARAM_FLAG_DIAG, 1);
    MainStartup();
    MainShutdown();
    Calls calls = StubWithout(StubTakeCalls(),
                              {"ConstTxtEmbGetString", "UrlSetLanguage", "InstallSetIdentity"});
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0], "InstallGetUserDataPath(260)");
    EXPECT_EQ(calls[1], "DiagGetLogFileName(260)");
    const std::string tail = "\\NetworkDiag.log)";
    EXPECT_EQ(calls[2].rfind("DiagRun(Z:\\", 0), 0u) << calls[2];
    EXPECT_EQ(calls[2].substr(calls[2].size() - tail.size()), tail) << calls[2];
    EXPECT_EQ(Calls(calls.begin() + 3, calls.end()),
              (Calls{"ExeSignalShutdown", "InstallRelaunchElevated"}));
}

TEST_F(MainTest, FailedDownloaderStartupQuitsAndStopsDownloader) {
    ParamSetString(PARAM_STRING_AUTHSRV, u"10.0.0.1");
    DownloadStubSetStartupResult(0);
    MainStartup();
    MainShutdown();
    EXPECT_EQ(MainGetState().exitCode, 1);
    Calls want = {"InstallGetPath(260)", "DownloadSetEnabled(1)", "DownloadStartup",
                  "ExeSignalShutdown",   "DownloadShutdown",      "InstallRelaunchElevated"};
    EXPECT_EQ(StubWithout(StubTakeCalls(), {"ConstTxtEmbGetString", "UrlSetLanguage",
                                            "InstallSetIdentity", "InstallGetUserDataPath"}),
              want);
}

TEST_F(MainTest, ContextSetsTerritoryOnlyWhenUnknown) {
    PrefSetValue(PREF_VALUE_TERRITORY, 4);
    struct Case {
        int32_t territory;
        bool set;
    };
    for (const Case& c : {Case{-1, true}, Case{0, false}, Case{6, false}, Case{7, true}}) {
        SCOPED_TRACE(c.territory);
        InstallStubSetTerritory(c.territory);
        Calls calls = StubOnly(RunMainContext(), {"InstallSetTerritory"});
        EXPECT_EQ(calls, c.set ? Calls{"InstallSetTerritory(4)"} : Calls{});
    }
}

TEST_F(MainTest, ContextPassesSwitchesAndCopyToDownloader) {
    struct Case {
        uint32_t installedCopy;
        std::vector<uint32_t> flags;
        const char* want;
    };
    for (const Case& c : {
             Case{0, {}, "DownloadStart(1, 0, 0, 0, 0)"},
             Case{1,
                  {PARAM_FLAG_IMAGE, PARAM_FLAG_UPDATE, PARAM_FLAG_FQDN},
                  "DownloadStart(0, 1, 1, 0, 1)"},
             Case{0, {PARAM_FLAG_REPAIR}, "DownloadStart(1, 0, 1, 0, 0)"},
         }) {
        SCOPED_TRACE(c.want);
        for (uint32_t flag :
             {PARAM_FLAG_IMAGE, PARAM_FLAG_UPDATE, PARAM_FLAG_FQDN, PARAM_FLAG_REPAIR})
            ParamSetFlag(flag, 0);
        for (uint32_t flag : c.flags)
            ParamSetFlag(flag, 1);
        MainGetState().installedCopy = c.installedCopy;
        EXPECT_EQ(StubOnly(RunMainContext(), {"DownloadStart"}), Calls{c.want});
    }
}

// Each early end fails the run and skips everything after it (the UI posts its own quit; a
// failed UI start closes the download window first); the shut-down event still runs the whole
// shut-down.
TEST_F(MainTest, ContextStopsAtFirstFailure) {
    const Calls shutdown = {"UiDestroy", "ExeSignalShutdown"};
    struct Case {
        const char* name;
        int download;
        int portal;
        int ui;
        Calls tail;
    };
    for (const Case& c : {
             Case{"downloader", 0, 1, 1, {"DownloadStart(1, 0, 0, 0, 0)"}},
             Case{"portal", 1, 0, 1, {"GcInitialize(6112)"}},
             Case{"ui", 1, 1, 0, {"UiInitialize", "DownloadCloseDialog"}},
         }) {
        SCOPED_TRACE(c.name);
        DownloadStubSetStartResult(c.download);
        MainTestSetNetStartResult(c.portal != 0);
        MainTestSetUiInitializeResult(c.ui);
        MainGetState().exitCode = 0;
        Calls calls = RunMainContext();
        Calls want = c.tail;
        want.insert(want.end(), shutdown.begin(), shutdown.end());
        ASSERT_GE(calls.size(), want.size());
        EXPECT_EQ(Calls(calls.end() - want.size(), calls.end()), want);
        EXPECT_EQ(MainGetState().exitCode, 1);
    }
}

// Without a valid character data file no character can be built: the start-up ends there with
// exit code 1 and a message, not a crash report. A corrupt copy is deleted from the archive so
// that the next start downloads it again.
TEST_F(MainTest, MissingOrCorruptCharacterDataEndsStartup) {
    const Calls tail = {"DownloadStart(1, 0, 0, 0, 0)", "UiDestroy", "ExeSignalShutdown"};
    struct Case {
        const char* name;
        std::vector<uint8_t> content;   // empty: the archive lacks the file
    };
    for (const Case& c : {Case{"missing", {}}, Case{"corrupt", {1, 0}}}) {
        SCOPED_TRACE(c.name);
        TestFilesRemove();   // the archive itself, which the load deletes from
        CTestDefaultArchive archive;
        if (!c.content.empty()) {
            HFile file = FileOpenId(CPS_DATA_FILE_ID, FILE_OPEN_WRITE, nullptr);
            ASSERT_NE(file, nullptr);
            ASSERT_TRUE(FileWrite(file, c.content.data(), uint32_t(c.content.size())));
            HandleRelease(file);
        }
        MainGetState().exitCode = 0;
        Calls calls = RunMainContext();
        ASSERT_GE(calls.size(), tail.size());
        EXPECT_EQ(Calls(calls.end() - tail.size(), calls.end()), tail);
        EXPECT_EQ(MainGetState().exitCode, 1);
        EXPECT_LE(FileIdExists(nullptr, CPS_DATA_FILE_ID, 0), 0);
    }
}

// The quit after a failed UI start is the UI's: the main context does not post one of its own.
TEST_F(MainTest, UiFailureLeavesTheQuitToTheUi) {
    MainTestSetUiInitializeResult(0);
    MainLoginInfo login = {};
    EventContextCreate(MainContextProc, sizeof(login), &login, nullptr);
    for (int i = 0; i < 3; ++i)
        MainStep();
    EXPECT_EQ(EventTestGetContextCount(), 1u);   // the stand-in UI posted none
    EXPECT_EQ(StubOnly(StubTakeCalls(), {"ExeSignalShutdown", "UiCreateRoot"}), Calls{});
}

constexpr uint32_t MAIN_TEST_PREF_REMEMBER_NAME = 45;   // "EmailAddress", a local flag

// The client of a player who unticks "Remember account name" on the login screen and is killed
// a while later (SIGKILL: no shut-down at all): the start-up ran under the download window's
// tracking period, and the setting's delayed write went out. Runs in a child of the test.
static void MainChangeSettingThenDie(const char16_t* archivePath) {
    HArchive archive =
        FileOpenArchive(archivePath, FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
    ASSERT_NE(archive, nullptr);
    FileSetDefaultArchive(archive);
    HFile data = FileOpenId(CPS_DATA_FILE_ID, FILE_OPEN_WRITE, nullptr);   // no sets, no records
    ASSERT_NE(data, nullptr);
    const uint8_t noSets = 0;
    ASSERT_TRUE(FileWrite(data, &noSets, 1));
    HandleRelease(data);
    PrefTestReset();
    PrefSetArchiveOpen(1);
    PrefInitialize();
    // The downloader: its archive flush is the default archive's commit switch.
    class CArchiveTrack final : public CDnTrackFake {
    public:
        void ArchiveFlush(uint32_t perChange) override {
            FileArchiveFlush(nullptr, perChange != 0);
        }
    };
    static CArchiveTrack s_track;   // the child ends killed, with the fake still standing
    {
        CFileCliFake fileCli;   // everything stored
        fileCli.progressState = FILECLI_STATE_COMPLETE;
        DnTrackReset(false, false);   // as the download window does when it opens
    }
    // The player's click.
    class CClickingUi final : public CUiShellFake {
    public:
        void UiCreateRoot() override { PrefSetFlag(MAIN_TEST_PREF_REMEMBER_NAME, 0); }
    };
    static CClickingUi s_ui;   // the child ends killed, with the fake still standing
    MainLoginInfo login = {};
    EventContextCreate(MainContextProc, sizeof(login), &login, nullptr);
    MainStep();
    ASSERT_NE(PrefTestGetDirtyFlags(), 0u);
    // The delayed write is due 3 s after the click: the context's clock runs ahead of real time.
    uint32_t ahead = 0;
    for (int i = 0; i < 100 && PrefTestGetDirtyFlags(); ++i) {
        EventSchedule(ExeTimeGetMs() + ahead, 1);
        EventSetFrameRateLimit(0);
        ahead += 250;
    }
    ASSERT_EQ(PrefTestGetDirtyFlags(), 0u);
    (void)TestWaitUntil(
        [&] { return ExeArchiveIsIdle(static_cast<ExeArchive*>(FileGetConn(archive))); });
    raise(SIGKILL);
}

TEST_F(MainTest, SettingWrittenAfterStartupSurvivesAKill) {
    TestFilesRemove();                                // the archive is real here
    GTEST_FLAG_SET(death_test_style, "threadsafe");   // the child's archive needs its own workers
    char16_t base[260];
    char16_t path[260];
    OsGetBasePath(260, base);
    OsPathMake(path, 260, nullptr, base, u"KilledRun", u"dat");
    (void)FileDelete(path, nullptr);
    EXPECT_EXIT(MainChangeSettingThenDie(path), testing::KilledBySignal(SIGKILL), "");

    HArchive archive = FileOpenArchive(path, FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
    ASSERT_NE(archive, nullptr);
    FileSetDefaultArchive(archive);
    PrefTestReset();
    PrefSetArchiveOpen(1);
    PrefInitialize();
    EXPECT_EQ(PrefGetFlag(MAIN_TEST_PREF_REMEMBER_NAME), 0u);   // its default is 1
    PrefTestReset();
    HandleRelease(archive);
    (void)FileDelete(path, nullptr);
}

// A replayed run: the creation handler sees playback; the test UI's quit is ignored and the
// context ends once its recording is exhausted.
TEST_F(MainTest, PlaybackAndLodfullDisableImpostors) {
    EventTestSetPlayback(true);
    ParamSetFlag(PARAM_FLAG_LODFULL, 1);
    MainLoginInfo login = {};
    const int32_t impostorsOff = ModelGetImpostorSuppression();
    const int32_t highDetail = ModelGetHighDetailCount();
    EventContextCreate(MainContextProc, sizeof(login), &login, nullptr);
    MainRunContext();
    Calls calls = StubOnly(StubTakeCalls(), {"Model", "UiCreateRoot", "DownloadCloseDialog"});
    Calls want = {"UiCreateRoot", "DownloadCloseDialog"};
    EXPECT_EQ(calls, want);
    EXPECT_TRUE(MdlGetKeepUnused());
    // Playback and the full detail switch each turn impostors off; full detail forces level 1.
    EXPECT_EQ(ModelGetImpostorSuppression() - impostorsOff, 2);
    EXPECT_EQ(ModelGetHighDetailCount() - highDetail, 1);
    ModelDisableImpostors(0);
    ModelDisableImpostors(0);
    ModelForceHighLod(0);
}

TEST_F(MainTest, SoundSwitchesFirstMatchWins) {
    const uint32_t all[] = {PARAM_FLAG_NOSOUND, PARAM_FLAG_MUTE,     PARAM_FLAG_DSOUND,
                            PARAM_FLAG_SNDASIO, PARAM_FLAG_SNDWINMM, PARAM_FLAG_SNDFASTBUF};
    const uint32_t vars[] = {SND_VAR_OUTPUT_ASIO, SND_VAR_OUTPUT_WINMM, SND_VAR_FAST_BUFFERS};
    struct Case {
        uint32_t device;
        int32_t vars[3];   // the sound variables above, which the FMOD device reads as it opens
    };
    // Each case sets its switch and every switch after it in the order above.
    const Case cases[] = {
        {SND_DEVICE_NONE, {0, 0, 0}},    {SND_DEVICE_MUTE, {0, 0, 0}},
        {SND_DEVICE_DSOUND, {0, 0, 0}},  {SND_DEVICE_FMOD, {1, 0, 0}},
        {SND_DEVICE_FMOD, {0, 1, 0}},    {SND_DEVICE_DEFAULT, {0, 0, 1}},
        {SND_DEVICE_DEFAULT, {0, 0, 0}},
    };
    // The variables as the sound system has them once it has started on the headless output
    // (the root frame comes next); the shut-down clears them.
    FkTestSettings fmod = FkDefaultSettings();
    fmod.capture = true;
    FkTestSet(fmod);
    DsTestSettings ds;
    ds.capture = true;
    DsTestSet(ds);
    SndSetWindow(1);   // the devices open for a window; the stand-in UI opens none
    static int32_t s_started[3];
    StubSetObserver([](const std::string& call) {
        if (call == "UiCreateRoot") {
            s_started[0] = SndGetVariable(SND_VAR_OUTPUT_ASIO);
            s_started[1] = SndGetVariable(SND_VAR_OUTPUT_WINMM);
            s_started[2] = SndGetVariable(SND_VAR_FAST_BUFFERS);
        }
    });
    for (size_t first = 0; first < std::size(cases); ++first) {
        SCOPED_TRACE(first);
        SndSetDevicePreference(SND_DEVICE_DEFAULT);
        std::fill(std::begin(s_started), std::end(s_started), -1);
        for (size_t i = 0; i < std::size(all); ++i)
            ParamSetFlag(all[i], i >= first ? 1 : 0);
        RunMainContext();
        EXPECT_EQ(SndGetDevicePreference(), cases[first].device);
        for (size_t i = 0; i < std::size(vars); ++i)
            EXPECT_EQ(s_started[i], cases[first].vars[i]) << std::hex << vars[i];
    }
    StubSetObserver(nullptr);
    FkTestSet(FkDefaultSettings());
    DsTestSet(DsTestSettings());
    SndSetWindow(0);
    for (uint32_t flag : all)
        ParamSetFlag(flag, 0);
    SndSetDevicePreference(SND_DEVICE_DEFAULT);
}

// Each step of the context runs its tick (which applies the frame-rate limit of the current
// focus) and then the event queued for it.
TEST_F(MainTest, FocusEventsMoveFocusOnlyOnChange) {
    // Activation is taken only while the current device is full-screen (mode 0).
    GrFakeDdiInstall();
    struct DeviceGuard {
        HGrDevice device = GrDeviceCreate(GR_INTERFACE_DX9, 0, nullptr);
        ~DeviceGuard() {
            HandleRelease(device);
            GrFakeDdiRemove();
        }
    } guard;
    ASSERT_TRUE(guard.device);
    MainTestSetUiStayOpen(true);
    MainLoginInfo login = {};
    EventContextCreate(MainContextProc, sizeof(login), &login, nullptr);
    MainStep();
    ASSERT_EQ(EventTestGetContextCount(), 1u);
    StubTakeCalls();
    const uint32_t on = 1, off = 0, other = 5;
    const std::string focused = "UiSetFrameRateLimit(0)", unfocused = "UiSetFrameRateLimit(60)";
    struct Step {
        const char* name;
        uint32_t id;
        const uint32_t* active;
        uint32_t mode;
        Calls want;
        int32_t sound;   // the sound system's activity after the step; UNTOLD: not told
    };
    constexpr int32_t UNTOLD = 7;
    const Step steps[] = {
        {"tick without focus", EVENT_TICK, nullptr, 0, {unfocused}, UNTOLD},
        {"gained", EVENT_FOCUS_GAINED, nullptr, 0, {unfocused, focused}, 1},
        {"gained again", EVENT_FOCUS_GAINED, nullptr, 0, {focused}, UNTOLD},
        {"tick with focus", EVENT_TICK, nullptr, 0, {focused}, UNTOLD},
        {"lost", EVENT_FOCUS_LOST, nullptr, 0, {focused, unfocused}, 0},
        {"lost again", EVENT_FOCUS_LOST, nullptr, 0, {unfocused}, UNTOLD},
        {"activated, device busy", EVENT_ACTIVATE_APP, &on, 1, {unfocused}, UNTOLD},
        {"activated", EVENT_ACTIVATE_APP, &other, 0, {unfocused, focused}, 1},
        // Any non-zero activation counts as focus 1, so focus gained changes nothing.
        {"gained after activation", EVENT_FOCUS_GAINED, nullptr, 0, {focused}, UNTOLD},
        {"activated again", EVENT_ACTIVATE_APP, &on, 0, {focused}, UNTOLD},
        {"deactivated", EVENT_ACTIVATE_APP, &off, 0, {focused, unfocused}, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        GrDeviceSetMode(guard.device, step.mode);
        if (step.id != EVENT_TICK) {
            ASSERT_TRUE(
                EventTestQueue(EventTestGetContext(), step.id, step.active, step.active ? 4 : 0));
        }
        SndSetAppActive(UNTOLD);
        MainStep();
        EXPECT_EQ(StubTakeCalls(), step.want);
        EXPECT_EQ(SndGetAppActive(), step.sound);
    }
    SndSetAppActive(1);
}

TEST_F(MainTest, LoginInfoTakesSwitchesThenPreferences) {
    PrefSetString(PREF_STRING_EMAIL, u"pref@example.org");
    PrefSetString(PREF_STRING_SECURITY_CHARACTER_NAME, u"Pref Name");
    PrefSetFlag(PREF_FLAG_SOUND_EAX, 1);
    PrefSetFlag(PREF_FLAG_NO_LOD, 1);
    PrefSetEnumValue(PREF_ENUM_SHADOW_QUALITY, 2);
    // The graphics settings as the adapter would not choose them, so none passes as its default.
    PrefSetFlag(PREF_FLAG_POST_PROCESS, !PrefGetFlag(PREF_FLAG_POST_PROCESS));
    PrefSetEnumValue(PREF_ENUM_REFLECTIONS, 3);
    PrefSetEnumValue(PREF_ENUM_TERRAIN_QUALITY, 2);
    PrefSetValue(PREF_VALUE_TEXTURE_LOD, 1);
    const uint32_t postProcess = PrefGetFlag(PREF_FLAG_POST_PROCESS);
    PrefSetValue(PREF_VALUE_VOL_MASTER, 77);
    PrefSetValue(PREF_VALUE_SOUND_QUALITY, 3);

    MainLoginInfo info;
    memset(&info, 0xcd, sizeof(info));
    MainCliGetLoginInfo(&info);
    EXPECT_EQ(std::u16string(info.email), u"pref@example.org");
    EXPECT_EQ(std::u16string(info.character), u"Pref Name");
    EXPECT_EQ(std::u16string(info.password), u"");
    EXPECT_EQ(info.flags, 0u);
    EXPECT_EQ(info.soundFlagA, 1u);
    EXPECT_EQ(info.mapPref3, 1u);
    EXPECT_EQ(info.postProcess, postProcess);
    EXPECT_EQ(info.shadowPref, 2u);
    EXPECT_EQ(info.mapPref1, 3u);
    EXPECT_EQ(info.mapPref2, 2u);
    EXPECT_EQ(info.deviceMetric13, 1u);
    EXPECT_EQ(info.masterVolume, 77u);
    EXPECT_EQ(info.soundQuality, 3u);
    EXPECT_EQ(info.safeDisplay, 0u);

    // Switches win; the character name is cut to its 19 characters.
    ParamSetString(PARAM_STRING_EMAIL, u"switch@example.org");
    ParamSetString(PARAM_STRING_PASSWORD, u"secret");
    ParamSetString(PARAM_STRING_CHARACTER, u"A Name Of Thirty Characters Ok");
    MainCliGetLoginInfo(&info);
    EXPECT_EQ(std::u16string(info.email), u"switch@example.org");
    EXPECT_EQ(std::u16string(info.password), u"secret");
    EXPECT_EQ(std::u16string(info.character), u"A Name Of Thirty Ch");
}

TEST_F(MainTest, LoginInfoModifierKeysNeedAllThree) {
    struct Case {
        uint32_t keys;
        uint32_t want;
    };
    for (const Case& c : {Case{0x7, 1}, Case{0x3, 0}, Case{0x6, 0}, Case{0x5, 0}, Case{0, 0}}) {
        SCOPED_TRACE(c.keys);
        Win32KeyboardSetAsyncKey(VK_MENU, (c.keys & 1) != 0);
        Win32KeyboardSetAsyncKey(VK_CONTROL, (c.keys & 2) != 0);
        Win32KeyboardSetAsyncKey(VK_SHIFT, (c.keys & 4) != 0);
        MainLoginInfo info;
        MainCliGetLoginInfo(&info);
        EXPECT_EQ(info.safeDisplay, c.want);
    }
}

// The store hands out no preferences before it is initialised.
TEST_F(MainTest, LoginInfoAssertsOnMissingPreferences) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");   // the watchdog thread may be running
    PrefTestReset();
    MainLoginInfo info;
    EXPECT_EXIT(MainCliGetLoginInfo(&info), testing::ExitedWithCode(1), "s_initialized");
}

TEST(MainHash, StartsFromSeedAndMixesEachByte) {
    EXPECT_EQ(HashBytes(nullptr, 0), 0x325d1eaeu);
    const uint8_t byte = 0x9c;
    uint32_t want = 0x325d1eae + (g_hashTable[0x32] ^ g_hashTable[byte] ^ (0x325d1eaeu >> 6));
    EXPECT_EQ(HashBytes(&byte, 1), want);
    const uint8_t ab[2] = {1, 2}, ba[2] = {2, 1};
    EXPECT_NE(HashBytes(ab, 2), HashBytes(ba, 2));
}

// WinMain holds the finest timer period the system offers around the run, and only a period it
// actually set is given back.
TEST_F(MainTest, WinMainSetsAndRestoresTimerPeriod) {
    struct Case {
        const char* name;
        bool capsFail;
        Win32TimerCaps caps;
        bool beginFails;
        uint32_t period;
    };
    for (const Case& c : {
             Case{"default", false, {1, 1000000}, false, 1},
             Case{"zero minimum", false, {0, 10}, false, 1},
             Case{"minimum above maximum", false, {5, 3}, false, 3},
             Case{"coarse", false, {4, 16}, false, 4},
             Case{"caps fail", true, {}, false, 0},
             Case{"begin fails", false, {1, 1000000}, true, 0},
         }) {
        SCOPED_TRACE(c.name);
        Win32TimerReset();
        Win32TimerSetCaps(c.capsFail ? nullptr : &c.caps);
        Win32TimerSetBeginFails(c.beginFails);
        ParamSetFlag(PARAM_FLAG_EXIT, 1);   // the shortest whole run
        EXPECT_EQ(WinMain(nullptr, nullptr, nullptr, 1), 0);
        Win32TimerLog log = Win32TimerGetLog();
        EXPECT_EQ(log.begins, c.period ? 1u : 0u);
        EXPECT_EQ(log.ends, log.begins);
        EXPECT_EQ(log.lastBegin, c.period);
        EXPECT_EQ(log.lastEnd, c.period);
    }
}
