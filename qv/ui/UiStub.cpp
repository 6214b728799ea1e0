// Stand-in for the UI layer: records its calls and answers what a test set.
#include "qv/ui/Ui.h"
#include "qv/ui/UiStub.h"

#include <atomic>

#include "platform/stub/Stub.h"

static std::atomic<int> s_initializeResult{1};

int UiInitialize(LogQueueReader** logQueue, const MainLoginInfo* login) {
    StubRecordf("UiInitialize", "%s, %s", logQueue ? "logQueue" : "null", login ? "login" : "null");
    return s_initializeResult.load();
}

void UiStart() {
    StubRecord("UiStart");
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
