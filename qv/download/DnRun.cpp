// The start-up download: before the game's interface exists, DownloadRun polls the file client
// every 10 ms and drives a native download window. Steps and the function making each change:
//   VERSION  -> PROGRAM   DnRunVersion: the servers' program differs, or this copy is not the
//                         installed one (it always installs the image first)
//   VERSION  -> DISC      DnRunVersion: same program, installed copy (same pass)
//   PROGRAM  -> PATCH     DnRunWait: the program image is stored
//   PATCH    -> (end)     DownloadRun: the window allows it; DownloadSelfUpdate starts the new
//                         program and this one ends; -> FAILED when the install failed
//   DISC     -> MANIFEST  DownloadRun: after the disc install when asked for (same pass)
//   MANIFEST -> DONE      DnRunWait: the manifest's files are stored
//   any wait -> FAILED    DnRunWait / DnRunVersion: the file client reports a state above 3
// FAILED keeps the loop alive until the window's button or its closing ends it with 0.
// Main context's thread only.
#include "qv/download/DnBloat.h"
#include "qv/download/Download.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "base/os/win32/OsInstance.h"
#include "base/os/win32/OsPatch.h"
#include "base/os/win32/OsPath.h"
#include "base/os/win32/OsSystemInfo.h"
#include "base/os/win32/OsWindow.h"
#include "base/os/win32/exe/Exe.h"
#include "base/os/win32/exe/ExeTime.h"
#include "base/os/win32/install/Install.h"
#include "base/rtl/Assert.h"
#include "base/rtl/File.h"
#include "base/rtl/Handle.h"
#include "base/rtl/Log.h"
#include "base/rtl/Mem.h"
#include "base/rtl/Path.h"
#include "base/rtl/Product.h"
#include "base/rtl/Prop.h"
#include "base/rtl/Str.h"
#include "engine/event/Event.h"
#include "net/filecli/FileCli.h"
#include "qv/alert/Alert.h"
#include "qv/download/DnDlg.h"
#include "qv/download/DnError.h"
#include "qv/download/DnInt.h"
#include "qv/download/DnManifest.h"
#include "qv/download/DnTrack.h"
#include "platform/win32/Win32MsgBox.h"

namespace {

constexpr uint32_t DN_RUN_PASS_MS = 10;
constexpr uint32_t DN_BAR_FULL = 4096;

enum EDownloadStep : uint32_t {
    DOWNLOAD_STEP_VERSION = 0,
    DOWNLOAD_STEP_PROGRAM = 1,
    DOWNLOAD_STEP_PATCH = 2,
    DOWNLOAD_STEP_DISC = 3,
    DOWNLOAD_STEP_MANIFEST = 4,
    DOWNLOAD_STEP_DONE = 5,
    DOWNLOAD_STEP_FAILED = 6,
};

// Control ids of the layouts.
enum : uint32_t {
    DN_ID_SWEEP = 1,
    DN_ID_CHANGE = 2,
    DN_ID_CONFIRM = 3,
    DN_ID_INSTALL_FAILURE_OK = 4,
    DN_ID_INSTALL_BAR = 5,
    DN_ID_PROGRESS_FAILURE_OK = 6,
};

// -1: decide by the display (no display: nobody can answer a window).
std::atomic<int> s_unattended{-1};
std::atomic<bool> s_failed{false};    // see DownloadFailed
std::atomic<uint32_t> s_stallMs{0};   // 0: DnRunDefaultStall

// The window classes add these after the base's operations.
class CDnRunDialog : public DnDialog {
public:
    CDnRunDialog() : DnDialog(AlertGetText(ALERT_TEXT_TITLE)) {}
    // 0: the program must end.
    virtual int Update(EFileCliState state, const FileCliProgress& progress) = 0;
    virtual bool ReadyForSelfUpdate() = 0;
    // The window's failure layout, when the self-update could not start the new program.
    virtual void ShowFailure() = 0;
    // The pump's verdict: 0 once this window was closed.
    int Pump(bool wait) {
        uint32_t result = OsWindowPump(wait);
        return result && OsWindowGetHandle(this) ? 1 : 0;
    }
    uint32_t m_windowState = 0;
};

struct CDnRun {
    CDnRunDialog* dlg = nullptr;
    uint32_t notInstalled = 0;
    char16_t installFolder[DN_PATH_CHARS] = {};
    uint32_t taskId = 0;
    uint32_t programFileId = 0;
    FileCliProgress progress = {};
    bool imageUnreadable = false;   // the stored program image failed its check
};

CDnRun& DnRunState() {
    static CDnRun s_run;
    return s_run;
}

// ---- The installing copy's window ----
class DnInstallDialog : public CDnRunDialog {
public:
    enum : uint32_t {
        W_START,
        W_CONNECTING,
        W_CHOOSE_FOLDER,
        W_FOLDER_CONFIRMED,
        W_INSTALLING,
        W_CONNECT_FAILED,
        W_INSTALL_FAILED,
        W_QUIT,
    };

    int Update(EFileCliState state, const FileCliProgress& progress) override {
        switch (m_windowState) {
            case W_START:
                DnLayoutInstallConnecting(this);
                m_windowState = W_CONNECTING;
                [[fallthrough]];
            case W_CONNECTING:
                if (state > FILECLI_STATE_COMPLETE) {
                    ShowConnectFailed();
                } else if (Animate(state != FILECLI_STATE_RESOLVE &&
                                   state != FILECLI_STATE_CONNECT)) {
                    char16_t installed[DN_PATH_CHARS];
                    InstallGetPath(DN_PATH_CHARS, installed);
                    if (installed[0]) {
                        DnLayoutInstallDownloading(this);
                        m_windowState = W_FOLDER_CONFIRMED;
                    } else {
                        ShowChooseFolder();
                    }
                }
                break;
            case W_FOLDER_CONFIRMED: {
                CDnRun& run = DnRunState();
                if (InstallValidateFolder(nullptr, DN_PATH_CHARS, run.installFolder)) {
                    DnLayoutInstallDownloading(this);
                    m_windowState = W_INSTALLING;
                } else if (DnRunUnattended()) {
                    // The proposed folder was the only answer: the refusal (told by the
                    // installer's box) would only repeat.
                    m_windowState = W_QUIT;
                    return 0;
                } else {
                    ShowChooseFolder();
                }
                break;
            }
            case W_INSTALLING:
                if (state > FILECLI_STATE_COMPLETE) {
                    ShowConnectFailed();
                } else {
                    uint32_t packed = 0, value = 0, status = 0, bytes = 0, rate = 0;
                    int32_t filesLeft = 0;
                    DnTrackGetStatus(state, progress, &packed, nullptr, &value, &status, &bytes,
                                     &rate, &filesLeft);
                    if (value != m_barValue) {
                        m_barValue = value;
                        SetControlValue(DN_ID_INSTALL_BAR, value);
                        Redraw();
                    }
                }
                break;
            case W_CHOOSE_FOLDER:
                // Nobody can choose without a display: the proposed folder stands.
                if (DnRunUnattended())
                    Command(DN_ID_CONFIRM);
                break;
            case W_QUIT:
                return 0;
            default:
                break;   // waiting for a command
        }
        return Pump(m_windowState == W_CHOOSE_FOLDER && !DnRunUnattended());
    }

    bool ReadyForSelfUpdate() override { return m_windowState == W_INSTALLING; }

    void Command(uint32_t id) override {
        switch (id) {
            case DN_ID_CHANGE:
                if (InstallChooseFolder(DN_PATH_CHARS, DnRunState().installFolder))
                    ShowChooseFolder();
                break;
            case DN_ID_CONFIRM:
                DnLayoutInstallDownloading(this);
                m_windowState = W_FOLDER_CONFIRMED;
                break;
            case DN_ID_INSTALL_FAILURE_OK:
                m_windowState = W_QUIT;
                break;
        }
    }

    void ShowFailure() override {
        DnLayoutInstallFailed(this);
        m_windowState = W_INSTALL_FAILED;
        Redraw();
    }

private:
    void ShowConnectFailed() {
        DnLayoutInstallConnectFailed(this);
        m_windowState = W_CONNECT_FAILED;
        Redraw();
    }

    void ShowChooseFolder() {
        char folder[DN_PATH_CHARS * 2];
        StrPrintfA(folder, sizeof(folder), "%S", DnRunState().installFolder);
        DnLayoutInstallChooseFolder(this, folder);
        m_windowState = W_CHOOSE_FOLDER;
        Redraw();
    }

    // The connect bar crawls ever slower until the connection is made, then sweeps the corner
    // image; true half a second after the sweep began.
    bool Animate(bool done) {
        uint32_t now = ExeTimeGetMs();
        if (!m_begun) {
            m_begun = true;
            m_beginTime = now;
        }
        uint32_t value = 0;
        if (done && now - m_beginTime >= 750) {
            if (!m_connected) {
                m_connected = true;
                m_doneTime = now;
                DnLayoutInstallConnected(this);
            }
            SetControlValue(DN_ID_SWEEP, (now - m_doneTime) / 2);
            value = DN_BAR_FULL;
            Redraw();
        } else {
            uint64_t elapsed = now - m_beginTime;
            if (elapsed * DN_BAR_FULL >= 4000) {
                uint64_t cost = 4000;
                while (value < DN_BAR_FULL) {
                    elapsed -= cost / DN_BAR_FULL < elapsed ? cost / DN_BAR_FULL : elapsed;
                    cost += cost / 1024;
                    ++value;
                    if (elapsed * DN_BAR_FULL / cost == 0)
                        break;
                }
            }
        }
        if (value != m_barValue) {
            m_barValue = value;
            SetControlValue(DN_ID_INSTALL_BAR, value);
            Redraw();
        }
        return m_connected && now - m_doneTime >= 500;
    }

    uint32_t m_barValue = 0;
    bool m_begun = false;
    bool m_connected = false;
    uint32_t m_beginTime = 0;
    uint32_t m_doneTime = 0;
};

// ---- The installed copy's window ----
class DnProgressDialog : public CDnRunDialog {
public:
    enum : uint32_t { W_START, W_DOWNLOADING, W_CONNECT_FAILED, W_QUIT };

    int Update(EFileCliState state, const FileCliProgress& progress) override {
        switch (m_windowState) {
            case W_START:
                DnLayoutProgress(this);
                Redraw();
                m_windowState = W_DOWNLOADING;
                [[fallthrough]];
            case W_DOWNLOADING:
                DnProgressText(this, &m_shown, state, progress);
                if (state > FILECLI_STATE_COMPLETE) {
                    ASSERT(state == FILECLI_STATE_CONNECT_FAILURE);
                    DnLayoutProgressConnectFailed(this);
                    Redraw();
                    m_windowState = W_CONNECT_FAILED;
                }
                break;
            case W_QUIT:
                return 0;
            default:
                break;
        }
        return Pump(false);
    }

    bool ReadyForSelfUpdate() override { return m_windowState == W_DOWNLOADING; }

    void ShowFailure() override {
        DnLayoutProgressConnectFailed(this);
        Redraw();
        m_windowState = W_CONNECT_FAILED;
    }

    void Command(uint32_t id) override {
        if (id == DN_ID_PROGRESS_FAILURE_OK)
            m_windowState = W_QUIT;
    }

private:
    DnProgressShown m_shown = {};
};

}   // namespace

bool DnRunUnattended() {
    int unattended = s_unattended.load();
    return unattended < 0 ? Win32WindowIsHeadless() : unattended != 0;
}

void DnNoteFailure(const char* text) {
    s_failed.store(true);
    if (!text)
        return;
    LogMsg(2, "%s", text);
    char caption[16];
    StrPrintfA(caption, sizeof(caption), "%S", ProductGetAbbrev());
    Win32WriteErrorLine(caption, text);
}

bool DownloadFailed() {
    if (const DownloadOverride* override = DnGetOverride())
        return override->failed();
    return s_failed.load();
}

void DnClearFailure() {
    s_failed.store(false);
}

void DnRunSetStallLimit(uint32_t ms) {
    s_stallMs.store(ms);
}

void DnReportError(const char* text) {
    DnNoteFailure(text);
    if (!DnRunUnattended())
        DnErrorBox(text);   // a box that nobody can close would hold the program forever
}

void DownloadSetUnattended(int unattended) {
    s_unattended.store(unattended);
}

int DownloadStartup() {
    if (const DownloadOverride* override = DnGetOverride())
        return override->startup();
    ASSERT(PropIsDefault());
    if (!OsPatchStartup()) {
        (void)DnArchiveOpen(0);   // counted, so that the shut-down's release balances
        return 0;
    }
    int timedOut = 0;
    if (OsSingleInstance(ProductGetName(), &timedOut)) {
        if (timedOut)
            DnReportError(DnText(DN_TEXT_ALREADY_RUNNING));
        else
            DnNoteFailure(DnText(DN_TEXT_ALREADY_RUNNING));   // the other copy came forward
        (void)DnArchiveOpen(0);
        return 0;
    }
    return DnArchiveOpen(1);
}

void DownloadCloseDialog() {
    if (const DownloadOverride* override = DnGetOverride()) {
        override->closeDialog();
        return;
    }
    CDnRun& run = DnRunState();
    delete run.dlg;
    run.dlg = nullptr;
}

void DownloadShutdown() {
    if (const DownloadOverride* override = DnGetOverride()) {
        override->shutdown();
        return;
    }
    ASSERT(PropIsDefault());
    DownloadCloseDialog();
    FileCliShutdown();
    DnArchiveRelease();
    DnFreeKeptLists();
}

// Creates the new program image's file beside this program once, so that a later write does not
// depend on rights to create it. 0: the rights check arranged an elevated restart.
static int DnRunPreparePatchFile() {
    char16_t program[DN_PATH_CHARS];
    char16_t candidate[DN_PATH_CHARS];
    OsPathGetProgram(program, DN_PATH_CHARS);
    for (uint32_t i = 0; i < 2; ++i) {
        if (i == 0) {
            PathReplaceExt(candidate, program, u".tmp", DN_PATH_CHARS);
        } else {
            char16_t ext[8];
            StrPrintf(ext, 8, u".%03u", 0u);
            PathReplaceExt(candidate, program, ext, DN_PATH_CHARS);
        }
        uint32_t error = 0;
        HFile file = FileOpen(candidate, FILE_OPEN_WRITE, &error);
        if (file)
            HandleRelease(file);
        if (!file && error == 4 && !InstallCheckAdmin())
            return 0;
        if (file || error == 0) {
            OsFileSetOpenAccess(candidate);
            return 1;
        }
    }
    return 1;
}

// The state of a task (or, with taskId 0, of the program id) re-read once when the progress
// says the client finished meanwhile.
static EFileCliState DnRunReadState(uint32_t taskId) {
    CDnRun& run = DnRunState();
    EFileCliState state =
        taskId ? FileCliGetTaskState(taskId) : FileCliGetProgramState(&run.programFileId);
    if (FileCliGetProgress(&run.progress) >= FILECLI_STATE_COMPLETE &&
        state < FILECLI_STATE_COMPLETE) {
        state = taskId ? FileCliGetTaskState(taskId) : FileCliGetProgramState(&run.programFileId);
    }
    return state;
}

// Enters the failure step with the failure's text (the window shows it in its own layout).
static void DnRunFail(uint32_t* step, uint32_t textEmb) {
    if (*step != DOWNLOAD_STEP_FAILED)
        DnNoteFailure(DnText(textEmb));
    *step = DOWNLOAD_STEP_FAILED;
}

// One pass of a waiting step: on completion the step becomes next.
static EFileCliState DnRunWait(uint32_t* step, uint32_t next) {
    CDnRun& run = DnRunState();
    FileCliFlush();
    EFileCliState state = DnRunReadState(run.taskId);
    if (state > FILECLI_STATE_COMPLETE) {
        DnRunFail(step, DN_TEXT_CONNECT_FAILED);
        run.taskId = 0;
    } else if (state == FILECLI_STATE_COMPLETE) {
        *step = next;
        run.taskId = 0;
    }
    return state;
}

// Without anybody to watch, a start-up whose state, step and progress stay the same for the
// stall limit (servers that resolve but never answer, a file that never arrives) has failed.
// The variable QV_STALL_MS (milliseconds) stands for DOWNLOAD_STALL_MS: the tests of a start-up
// that can only stall wait that long instead. Read once: the stall check runs every tick.
static uint32_t DnRunDefaultStall() {
    static const uint32_t s_limit = [] {
        const char* forced = getenv("QV_STALL_MS");
        const unsigned long ms = forced ? strtoul(forced, nullptr, 10) : 0;
        return ms && ms < DOWNLOAD_STALL_MS ? uint32_t(ms) : DOWNLOAD_STALL_MS;
    }();
    return s_limit;
}

struct CDnRunStall {
    EFileCliState state = EFileCliState(-1);
    uint32_t step = 0;
    FileCliProgress progress = {};
    uint32_t since = 0;

    bool Stalled(EFileCliState nowState, uint32_t nowStep, const FileCliProgress& nowProgress) {
        uint32_t now = ExeTimeGetMs();
        if (nowState != state || nowStep != step ||
            memcmp(&nowProgress, &progress, sizeof(progress)) != 0) {
            state = nowState;
            step = nowStep;
            progress = nowProgress;
            since = now;
            return false;
        }
        const uint32_t limit = s_stallMs.load();
        return now - since >= (limit ? limit : DnRunDefaultStall());
    }
};

// Reads the start-up manifest's files once: a file whose content fails its check is reported by
// the archive to the file client, which fetches it again. True when one failed.
static bool DnRunManifestDamaged() {
    uint32_t count = 0;
    const uint32_t* ids = DnManifestGet(0, &count);
    bool damaged = false;
    for (uint32_t i = 0; i < count; ++i) {
        HFile file = FileOpenId(ids[i], FILE_OPEN_READ, nullptr);
        if (!file)
            continue;   // not stored: the request reports that itself
        uint32_t bytes = 0;
        void* data = FileLock(file, &bytes);
        FileUnlock(file, data);
        HandleRelease(file);
        damaged |= bytes == 0;   // stored downloads are never empty
    }
    return damaged;
}

int DownloadSelfUpdate(uint32_t programFileId, uint32_t patchArg) {
    CDnRun& run = DnRunState();
    HFile file = FileOpenId(programFileId, FILE_OPEN_READ, nullptr);
    ASSERT(file);
    uint32_t bytes = 0;
    void* locked = FileLock(file, &bytes);
    void* image = bytes ? MEMALLOC(bytes, 0) : nullptr;
    if (bytes)
        memcpy(image, locked, bytes);
    FileUnlock(file, locked);
    HandleRelease(file);
    if (!bytes) {
        // Stored images are never empty: this one failed its check, and the archive told the
        // file client, which fetches it again.
        run.imageUnreadable = true;
        return 0;
    }

    char16_t name[DN_PATH_CHARS];
    char16_t target[DN_PATH_CHARS];
    StrPrintf(name, DN_PATH_CHARS, u"%s.exe", ProductGetAbbrev());
    PathJoin(target, run.installFolder, name, DN_PATH_CHARS);
    int result = 1;
    if (run.notInstalled)
        result = int(InstallRun(image, bytes, target, patchArg));
    else
        OsPatchRun(image, bytes, target, patchArg);
    MemFree(image);
    return result;
}

static int DownloadRun(uint32_t notInstalled, uint32_t imageSwitch, uint32_t updateOrRepair,
                       uint32_t patchArg) {
    CDnRun& run = DnRunState();
    run.notInstalled = notInstalled;
    if (notInstalled && !InstallCheckAdmin()) {
        DnNoteFailure(nullptr);   // the check told the player or arranges an elevated restart
        return 0;
    }
    InstallGetDefaultFolder(DN_PATH_CHARS, run.installFolder);
    uint32_t step = DOWNLOAD_STEP_VERSION;
    run.taskId = 0;
    EFileCliState state = EFileCliState(-1);
    CDnRunStall stall;
    bool verified = false;            // the manifest's files were read once
    bool imageFetchedAgain = false;   // a damaged program image is fetched again only once
    run.imageUnreadable = false;

    for (;; ExeSleep(DN_RUN_PASS_MS)) {
        if (step == DOWNLOAD_STEP_VERSION) {
            FileCliFlush();
            state = DnRunReadState(0);
            if (state > FILECLI_STATE_COMPLETE) {
                DnRunFail(&step, DN_TEXT_CONNECT_FAILED);
            } else if (state == FILECLI_STATE_COMPLETE) {
                bool differs = run.programFileId != ConstGetProgramFileId();
                if (differs && !DnRunPreparePatchFile()) {
                    DnNoteFailure(nullptr);
                    return 0;
                }
                step = differs || notInstalled ? DOWNLOAD_STEP_PROGRAM : DOWNLOAD_STEP_DISC;
            }
        }
        if (step == DOWNLOAD_STEP_PROGRAM) {
            if (!run.taskId)
                run.taskId = FileCliRequestProgram();
            state = DnRunWait(&step, DOWNLOAD_STEP_PATCH);
        }
        if (step == DOWNLOAD_STEP_DISC) {
            if (updateOrRepair) {
                DownloadCloseDialog();
                if (!DnDiscInstall()) {
                    DnNoteFailure(nullptr);   // the player cancelled the copy
                    return 0;
                }
            }
            step = DOWNLOAD_STEP_MANIFEST;
        }
        if (step == DOWNLOAD_STEP_MANIFEST) {
            if (!run.taskId) {
                uint32_t count = 0;
                const uint32_t* ids = DnManifestGet(0, &count);
                run.taskId =
                    FileCliRequest(ids, count, imageSwitch ? 2 | FILECLI_REQUEST_ALL_FILES : 2);
            }
            state = DnRunWait(&step, DOWNLOAD_STEP_DONE);
            // Presence alone does not show a file's content sound: the manifest is read once,
            // and files that fail their check are fetched again before the start-up goes on.
            if (step == DOWNLOAD_STEP_DONE && !verified) {
                verified = true;
                if (DnRunManifestDamaged()) {
                    FileCliFlush();
                    step = DOWNLOAD_STEP_MANIFEST;
                }
            }
        }

        if (!run.dlg) {
            if (notInstalled)
                run.dlg = new DnInstallDialog();
            else
                run.dlg = new DnProgressDialog();
            DnTrackReset(false, false);
            run.dlg->m_windowState = 0;
        }
        ASSERT(run.dlg);
        ASSERT(state != (EFileCliState)-1);
        if (step != DOWNLOAD_STEP_FAILED && DnRunUnattended() &&
            stall.Stalled(state, step, run.progress)) {
            DnRunFail(&step, DN_TEXT_CONNECT_FAILED);
        }
        int keepOn = run.dlg->Update(state, run.progress);
        if (keepOn && step == DOWNLOAD_STEP_FAILED && DnRunUnattended())
            keepOn = 0;   // a failure that nobody can see or answer ends the run
        if (!keepOn) {
            DnNoteFailure(nullptr);   // a failure (told already) or the player closed the window
            DownloadCloseDialog();
            return 0;
        }
        if (step == DOWNLOAD_STEP_PATCH && run.dlg->ReadyForSelfUpdate()) {
            if (DownloadSelfUpdate(run.programFileId, patchArg)) {
                DownloadCloseDialog();   // windows belong to this thread, not the shut-down's
                return 0;                // the new program takes over
            }
            if (run.imageUnreadable && !imageFetchedAgain) {
                // Wait for the new copy as for the first one.
                run.imageUnreadable = false;
                imageFetchedAgain = true;
                FileCliFlush();
                step = DOWNLOAD_STEP_PROGRAM;
                continue;
            }
            run.dlg->ShowFailure();
            DnRunFail(&step,
                      run.imageUnreadable ? DN_TEXT_DOWNLOAD_FAILED : DN_TEXT_INSTALL_FAILED);
        }
        if (step == DOWNLOAD_STEP_DONE) {
            run.dlg->Redraw();
            if (!imageSwitch)
                return 1;   // the window stays until the game's interface is up
            DownloadCloseDialog();
            return 0;
        }
    }
}

int DownloadStart(uint32_t notInstalled, uint32_t imageSwitch, uint32_t updateOrRepair,
                  uint32_t patchArg, uint32_t fqdnFlag) {
    if (const DownloadOverride* override = DnGetOverride())
        return override->start(notInstalled, imageSwitch, updateOrRepair, patchArg, fqdnFlag);
    ASSERT(!PropIsDefault());
    ASSERT(PropIsInteractive());
    if (!DownloadIsEnabled())
        return 1;
    static const FileCliEventProcs s_eventProcs = {EventContextGetActive, EventContextSignalMark,
                                                   EventPost, EventRegisterHandler};
    FileCliSetEventProcs(&s_eventProcs);
    FileCliSetExpandProcs(DnBloatGetFileCliProcs());
    FileCliInit(DnArchiveGetInterface(), fqdnFlag);
    DnLeaveBatchMode();
    FileCliSetMode(1);
    if (DownloadRun(notInstalled, imageSwitch, updateOrRepair, patchArg))
        return 1;
    // A window belongs to the thread that made it: it cannot wait for the shut-down's close.
    DownloadCloseDialog();
    return 0;
}
