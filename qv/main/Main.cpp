// The program's spine on the entry thread: WinMain, the start-up sequence and the shut-down
// sequence. The entry thread does no game work: once the main event context exists it only waits
// for the shut-down event, which EventQuit signals when no context is left. Every early end of
// the start-up therefore goes through EventQuit, so the shut-down sequence always runs.
#include "qv/main/Main.h"

#include <cstdlib>

#include "base/os/win32/exe/Exe.h"
#include "base/os/win32/install/Install.h"
#include "base/os/win32/OsBasePath.h"
#include "base/os/win32/OsPath.h"
#include "base/os/win32/OsSystemInfo.h"
#include "base/os/win32/exe/errdump/Err.h"
#include "base/rtl/Log.h"
#include "base/rtl/Path.h"
#include "base/rtl/Str.h"
#include "base/services/Url.h"
#include "engine/event/Event.h"
#include "engine/gr/img/GrImage.h"
#include "engine/map/Map.h"
#include "engine/model/mdldecomp/MdlDecomp.h"
#include "net/diaglib/Diag.h"
#include "qv/net/cli/GcConn.h"
#include "platform/win32/Win32Shell.h"
#include "platform/win32/Win32Timer.h"
#include "qv/char/cli/CharCli.h"
#include "qv/const/ConstTxtEmb.h"
#include "qv/download/DnBloat.h"
#include "qv/download/Download.h"
#include "qv/main/MainInt.h"
#include "qv/main/MainLoginInfo.h"
#include "qv/param/Param.h"
#include "qv/pref/Pref.h"

constexpr uint32_t MAIN_PATH_CHARS = 260;

MainState& MainGetState() {
    static MainState s_state = {};   // entry thread only, except installedCopy (see MainInt.h)
    return s_state;
}

uint32_t MainTimerBeginPeriod() {
    Win32TimerCaps caps;
    if (!Win32TimerGetDevCaps(&caps))
        return 0;
    uint32_t period = caps.periodMin ? caps.periodMin : 1;
    if (period > caps.periodMax)
        period = caps.periodMax;
    return Win32TimerBeginPeriod(period) ? period : 0;
}

void MainTimerEndPeriod(uint32_t period) {
    if (period)
        (void)Win32TimerEndPeriod(period);   // nothing to do when the system forgot it already
}

int WinMain(void* instance, void* previousInstance, const char* commandLine, int showCommand) {
    uint32_t period = MainTimerBeginPeriod();
    MainStartup();
    ExeWaitShutdown();
    MainShutdown();
    MainTimerEndPeriod(period);
    return MainGetState().exitCode;
}

void MainEndStartup(bool failed) {
    if (failed)
        MainGetState().exitCode = 1;
    EventQuit();
}

// The download hook's map expansion: the hook reports no progress.
static int MainBloatMap(uint32_t fileId, uint32_t bytes, const void* data, TArray<uint8_t>* output,
                        uint32_t, uint32_t) {
    return MapBloatDownloaded(fileId, bytes, data, output, nullptr, 0);
}

// The download hook's model expansion; a stepped one keeps its state in the hook's pointer.
static int MainBloatModel(uint32_t fileId, uint32_t bytes, const void* data, void** state) {
    if (!state)
        return MdlBloatFile(fileId, bytes, data, nullptr);
    auto* bloat = static_cast<MdlBloatState*>(*state);
    int result = MdlBloatFile(fileId, bytes, data, &bloat);
    *state = bloat;
    return result;
}

// The web pages' shell: the desktop's browser opens the address. Above 32 is the shell's "opened".
static intptr_t MainShellOpen(const char16_t* address) {
    const Win32ShellRequest request = {u"open", address, nullptr, nullptr, 1};
    return Win32ShellExecute(request, nullptr) ? 33 : 0;
}

// A development run records the main context's events into the file QV_EVENT_RECORD names, or
// replays the one QV_EVENT_PLAYBACK names in a playback context in its place.
static void MainCreateContext(const MainLoginInfo& login) {
    char16_t path[MAX_PATH] = {};
    if (const char* playback = getenv("QV_EVENT_PLAYBACK"); playback && *playback) {
        StrFromUtf8(path, playback, MAX_PATH);
        EventContextCreatePlayback(MainContextProc, path);
        return;
    }
    if (const char* record = getenv("QV_EVENT_RECORD"); record && *record)
        StrFromUtf8(path, record, MAX_PATH);
    EventContextCreate(MainContextProc, sizeof(login), &login, path[0] ? path : nullptr);
}

void MainStartup() {
    MainState& state = MainGetState();
    OsSetCurrentDirToProgram();
    UrlSetLanguage(int32_t(OsGetUserLanguage()));
    UrlSetShellOpen(MainShellOpen);
    for (uint32_t i = 0; i < TEXTEMB_FATAL_COUNT; ++i)
        ErrSetFatalText(i, ConstTxtEmbGetString(TEXTEMB_FATAL_FIRST + i));
    state.logQueue = LogQueueCreate(0);
    ExeThreadSetWatchFlags(EXE_WATCH_KEY_CHECK, 0);
    ParamParseCommandLine();
    if (ParamGetFlag(PARAM_FLAG_EXIT)) {
        EventQuit();
        return;
    }

    MainSetInstallTexts();
    char16_t userDataPath[MAIN_PATH_CHARS];
    InstallGetUserDataPath(userDataPath, MAIN_PATH_CHARS);
    OsSetBasePath(userDataPath);

    if (ParamGetFlag(PARAM_FLAG_DIAG)) {
        char16_t basePath[MAIN_PATH_CHARS];
        char16_t fileName[MAIN_PATH_CHARS];
        char16_t logPath[MAIN_PATH_CHARS];
        OsGetBasePath(MAIN_PATH_CHARS, basePath);
        DiagGetLogFileName(fileName, MAIN_PATH_CHARS);
        OsPathMake(logPath, MAIN_PATH_CHARS, nullptr, basePath, fileName, nullptr);
        (void)DiagRun(logPath);   // the dialog reports to the player itself
        EventQuit();
        return;
    }

    if (!MainInstCheck(0)) {
        EventQuit();   // the check set the exit code when nothing took over
        return;
    }

    const char16_t* authServer = ParamGetString(PARAM_STRING_AUTHSRV);
    if (authServer[0])
        GcSetAuthServer(authServer);

    // Downloaded "ATEX" textures are completed to full mip chains before they are stored; a
    // downloaded map is bloated into its own archive stream, which is what opening it reads, and
    // a model file into its expanded and collision streams; a terrain tile gets its mask atlas
    // and colour appended once.
    static const DnBloatExpanders s_expanders = {GrImageReadAtex, MainBloatModel, MainBloatMap,
                                                 MapBloatTerrainTexture};
    DnBloatSetExpanders(&s_expanders);
    state.downloaderStarted = 1;
    DownloadSetEnabled(1);
    if (!DownloadStartup()) {
        MainEndStartup(DownloadFailed());   // else a completed update started the program
        return;
    }

    PrefSetCharacterDataSender(CharCliSetPrefData);
    PrefInitialize();
    MainLoginInfo login;
    MainCliGetLoginInfo(&login);
    MainCreateContext(login);
}

void MainShutdown() {
    MainState& state = MainGetState();
    if (state.downloaderStarted) {
        state.downloaderStarted = 0;
        DownloadShutdown();
    }
    if (state.logQueue) {
        LogQueueDestroy(state.logQueue);
        state.logQueue = nullptr;
    }
    if (ParamGetFlag(PARAM_FLAG_MCE))
        InstallStartMediaCenter();
    InstallRelaunchElevated();
}
