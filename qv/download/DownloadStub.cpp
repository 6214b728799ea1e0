// Stand-in for the downloader until it exists: records its calls and answers what a test set.
#include "qv/download/Download.h"
#include "qv/download/DownloadStub.h"

#include <atomic>

#include "platform/stub/Stub.h"

// Replaces the downloader's start-up, shut-down and choice calls with ones that do no work: each
// records its name and arguments, and those with a result return a stored value. The
// DownloadStubSet functions change these values, which are atomic so that one thread may set what
// another reads. The defaults let a start-up run on.
static std::atomic<int> s_startupResult{1};
static std::atomic<int> s_startResult{1};
static std::atomic<int> s_splashChoice{DN_SPLASH_CONTINUE};

void DownloadSetEnabled(uint32_t enable) {
    StubRecordf("DownloadSetEnabled", "%u", enable);
}

int DownloadStartup() {
    StubRecord("DownloadStartup");
    return s_startupResult.load();
}

int DownloadStart(uint32_t notInstalled, uint32_t imageSwitch, uint32_t updateOrRepair,
                  uint32_t patchArg, uint32_t fqdnFlag) {
    StubRecordf("DownloadStart", "%u, %u, %u, %u, %u", notInstalled, imageSwitch, updateOrRepair,
                patchArg, fqdnFlag);
    return s_startResult.load();
}

void DownloadShutdown() {
    StubRecord("DownloadShutdown");
}

void DownloadCloseDialog() {
    StubRecord("DownloadCloseDialog");
}

int DnSplashChoose(const char16_t* installPath, uint32_t uninstallSwitch) {
    // The temporary string lives until the call has returned, so its c_str pointer is valid while
    // the record is formatted.
    StubRecordf("DnSplashChoose", "%s, %u", StubText(installPath).c_str(), uninstallSwitch);
    return s_splashChoice.load();
}

void DownloadStubSetStartupResult(int result) {
    s_startupResult.store(result);
}

void DownloadStubSetStartResult(int result) {
    s_startResult.store(result);
}

void DownloadStubSetSplashChoice(int choice) {
    s_splashChoice.store(choice);
}
