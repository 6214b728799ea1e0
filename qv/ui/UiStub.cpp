// Stand-in for the UI layer: records its calls and answers what a test set.
#include "qv/ui/Ui.h"
#include "qv/ui/UiStub.h"

#include <atomic>

#include "engine/event/Event.h"
#include "platform/stub/Stub.h"

static std::atomic<int> s_initializeResult{1};
static std::atomic<bool> s_stayOpen{false};

int UiInitialize(LogQueueReader** logQueue, const MainLoginInfo* login) {
    StubRecordf("UiInitialize", "%s, %s", logQueue ? "logQueue" : "null", login ? "login" : "null");
    return s_initializeResult.load();
}

// The stand-in has no window, so nothing could ever close it: a run ends as soon as the UI has
// started, as if the player had closed the window at once.
void UiStart() {
    StubRecord("UiStart");
    if (!s_stayOpen.load())
        EventQuit();
}

void UiShutdown() {
    StubRecord("UiShutdown");
}

void UiApplyFrameRateLimit(uint32_t request) {
    StubRecordf("UiApplyFrameRateLimit", "%u", request);
}

void UiStubSetInitializeResult(int result) {
    s_initializeResult.store(result);
}

void UiStubSetStayOpen(bool stayOpen) {
    s_stayOpen.store(stayOpen);
}
