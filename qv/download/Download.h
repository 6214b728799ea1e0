// qv/download/Download.h: the downloader, the game's face of the file client: opens the data
// archive at start, brings the archive and the program up to date before the game's interface
// exists, takes the game's requests for archive files and tells when they are stored.
// DownloadStartup and DownloadShutdown run on the entry thread with no property context; the
// rest on the event context of the caller (start-up: the main context; later: the UI's).
#pragma once
#include <cstdint>

class ExeArchive;

// DownloadRequest flags.
enum : uint32_t {
    DOWNLOAD_FLAG_CANCELABLE = 0x1,        // kept in the first cancelable list
    DOWNLOAD_FLAG_LAST = 0x2,              // the tracker stops waiting for more requests
    DOWNLOAD_FLAG_NO_DEPENDENCIES = 0x4,   // only the named files
    DOWNLOAD_FLAG_LOW_PRIORITY = 0x8,      // only with a cancelable flag, never on a loading screen
    DOWNLOAD_FLAG_HIGH_PRIORITY = 0x10,
    DOWNLOAD_FLAG_ALL_FILES = 0x20,             // every file of the dependency table
    DOWNLOAD_FLAG_CANCELABLE_EXTRA = 0x10000,   // kept in the second cancelable list
};

constexpr uint32_t DOWNLOAD_MODES = 5;   // DownloadSetMode: 0 issues at once, others batch
// An unattended start-up that makes no progress for this long fails (DownloadSetUnattended).
constexpr uint32_t DOWNLOAD_STALL_MS = 120000;

void DownloadSetEnabled(uint32_t enable);
bool DownloadIsEnabled();
// Completes a pending self-update, checks the single instance and opens the data archive.
// 0: the program must end.
[[nodiscard]] int DownloadStartup();
// Brings the archive and the program up to date before the game's interface starts.
// 0: the program must end.
[[nodiscard]] int DownloadStart(uint32_t notInstalled, uint32_t imageSwitch,
                                uint32_t updateOrRepair, uint32_t patchArg, uint32_t fqdnFlag);
// Closes the download window, the file client and the data archive.
void DownloadShutdown();
// Closes the finished download window once the game's interface is up.
void DownloadCloseDialog();
// True once the start-up ended without completing and without another program taking over
// (DownloadStartup or DownloadStart gave 0 for a failure, or the player closed the window); the
// failure's text went to standard error. The program then exits with a non-zero code.
bool DownloadFailed();
// Writes archive file programFileId as the new program and starts it: non-zero when it started.
[[nodiscard]] int DownloadSelfUpdate(uint32_t programFileId, uint32_t patchArg);
// 1: nobody can answer the start-up windows: a failure ends the start-up at once, the proposed
// install folder stands (a refused one ends the start-up), the installed-copy choice takes its
// default, and a start-up that makes no progress for DOWNLOAD_STALL_MS (or QV_STALL_MS, when
// the variable is set and shorter) fails; 0: they wait for the player; -1 (the default): 1 when
// there is no display.
void DownloadSetUnattended(int unattended);

// Requests. A request with no ids or while downloads are disabled does nothing.
void DownloadRequest(uint32_t count, const uint32_t* baseIds, uint32_t flags);
// The file client's task id; -1 (all bits) when a cancelable request is refused while paused.
uint32_t DownloadIssueRequest(uint32_t count, const uint32_t* baseIds, uint32_t flags);
void DownloadFlushBatch();
// Every frame on the UI context: 1 while foreground storing work remains.
int DownloadFlush();
int DownloadUpdate();
void DownloadCancelAll();
void DownloadPause(uint32_t pause);
void DownloadRequestManifests();
void DownloadRequestManifest();
void DownloadSetMode(uint32_t mode);
bool DownloadIsActive();

// Waiting: a callback runs once downloads finish (allDone 0) or once everything is stored
// (allDone 1); at once, with its result returned, when nothing has been requested.
using FDownloadDone = int (*)();
int DownloadWhenDone(FDownloadDone callback, uint32_t allDone);
void DownloadWhenDoneCancel(FDownloadDone callback);
void DownloadGetBytes(uint32_t* bytes);
// The progress as the tracker sees it; percent and value may be null; filesLeft -1 when unknown.
void DownloadGetStatus(uint32_t* packed, uint32_t* percent, uint32_t* value, uint32_t* status,
                       uint32_t* bytes, uint32_t* rate, int32_t* filesLeft);
void DownloadTrackBegin(uint32_t loadingScreen, uint32_t waiting);
void DownloadTrackEnd();
bool DownloadIsLoadingScreen();

// The data archive "Qv.dat" beside the program. DnArchiveOpen counts an opening and opens it
// when open is set and it is not open yet (0: it cannot be opened; the player was told).
[[nodiscard]] int DnArchiveOpen(uint32_t open);
void DnArchiveRelease();
// 1: commit after every change; 0: only when told (pending changes are committed now).
void DnArchiveFlush(uint32_t perChange);
ExeArchive* DnArchiveGetInterface();
// Copies the archive from the installation discs: 1 done or nothing to do, 0 cancelled.
[[nodiscard]] int DnDiscInstall();

// The installed-copy choice window.
enum : int {
    DN_SPLASH_START_INSTALLED = 0,   // start the installed copy
    DN_SPLASH_CONTINUE = 1,          // continue as this copy
    DN_SPLASH_UNINSTALL = 2,
    DN_SPLASH_QUIT = 3,   // the window was closed
};
// Shows the window for the installed program's path; uninstallSwitch offers the removal first.
int DnSplashChoose(const char16_t* installPath, uint32_t uninstallSwitch);

// Test seam: while set, the start-up and shut-down calls above (DownloadSetEnabled to
// DnSplashChoose, and DownloadFailed) go to these instead.
struct DownloadOverride {
    void (*setEnabled)(uint32_t enable);
    int (*startup)();
    int (*start)(uint32_t notInstalled, uint32_t imageSwitch, uint32_t updateOrRepair,
                 uint32_t patchArg, uint32_t fqdnFlag);
    void (*shutdown)();
    void (*closeDialog)();
    int (*splashChoose)(const char16_t* installPath, uint32_t uninstallSwitch);
    bool (*failed)();
};
void DownloadSetOverride(const DownloadOverride* override);
// Test seam: the archive's path (null: "Qv.dat" beside the program).
void DnArchiveSetPath(const char16_t* path);

// While a cinematic runs the downloader keeps out of its way: the cinematic client sets the mode
// (1 on, 0 off) and the downloader reads it.
void DnSetCinematicMode(uint32_t on);
uint32_t DnGetCinematicMode();
