// A recording stand-in for the downloader's start-up and shut-down calls, for the tests of the
// program's start-up. The first control called puts it in the downloader's place (and in the
// place of the self-patching run that the start-up calls beside it).
#include "qv/download/tests/DownloadStub.h"

#include <atomic>

#include "base/os/win32/OsPatch.h"
#include "platform/stub/Stub.h"
#include "qv/download/Download.h"

static std::atomic<int> s_startupResult{1};
static std::atomic<int> s_startResult{1};
static std::atomic<int> s_splashChoice{DN_SPLASH_CONTINUE};
static std::atomic<bool> s_failed{false};   // the last start-up call gave 0

static void DownloadStubSetEnabled(uint32_t enable) {
    StubRecordf("DownloadSetEnabled", "%u", enable);
}

static int DownloadStubStartup() {
    StubRecord("DownloadStartup");
    // Follows the latest start-up call, not the first failure: a start-up result of 0 sets it, and
    // a later DownloadStart that gives 1 clears it again.
    s_failed.store(!s_startupResult.load());
    return s_startupResult.load();
}

static int DownloadStubStart(uint32_t notInstalled, uint32_t imageSwitch, uint32_t updateOrRepair,
                             uint32_t patchArg, uint32_t fqdnFlag) {
    StubRecordf("DownloadStart", "%u, %u, %u, %u, %u", notInstalled, imageSwitch, updateOrRepair,
                patchArg, fqdnFlag);
    s_failed.store(!s_startResult.load());
    return s_startResult.load();
}

static void DownloadStubShutdown() {
    StubRecord("DownloadShutdown");
}

static void DownloadStubCloseDialog() {
    StubRecord("DownloadCloseDialog");
}

static int DownloadStubSplashChoose(const char16_t* installPath, uint32_t uninstallSwitch) {
    StubRecordf("DnSplashChoose", "%s, %u", StubText(installPath).c_str(), uninstallSwitch);
    return s_splashChoice.load();
}

static bool DownloadStubFailed() {
    return s_failed.load();
}

static void DownloadStubPatchRun(const void* data, uint32_t bytes, const char16_t* path,
                                 uint32_t imageFlag) {
    // Records the size and path but not the data, and runs no patch.
    StubRecordf("OsPatchRun", "%u, %s, %u", bytes, StubText(path).c_str(), imageFlag);
}

// Every control calls this first; a repeat just sets the same pointers again.
static void DownloadStubInstall() {
    // The entries go by position. The shut-down and close-dialog functions have the same
    // signature, so swapping them would still compile and record the wrong names. The table is
    // static because its address is handed out.
    static const DownloadOverride s_stand = {
        DownloadStubSetEnabled,  DownloadStubStartup,      DownloadStubStart, DownloadStubShutdown,
        DownloadStubCloseDialog, DownloadStubSplashChoose, DownloadStubFailed};
    DownloadSetOverride(&s_stand);
    OsPatchSetRunProc(DownloadStubPatchRun);
}

void DownloadStubSetStartupResult(int result) {
    DownloadStubInstall();
    s_startupResult.store(result);
    // Only this control resets the failure flag; setting the start result or the splash choice
    // leaves it as the last call made it.
    s_failed.store(false);
}

void DownloadStubSetStartResult(int result) {
    DownloadStubInstall();
    s_startResult.store(result);
}

void DownloadStubSetSplashChoice(int choice) {
    DownloadStubInstall();
    s_splashChoice.store(choice);
}
