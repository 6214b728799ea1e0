// Stand-in for the game client layer: records its calls and answers what a test set.
#include "net/gamelib/Gc.h"
#include "net/gamelib/GcStub.h"

#include <atomic>

#include "platform/stub/Stub.h"

static std::atomic<int> s_portalResult{1};

int GcPortalStart(uint32_t fileServerPort) {
    StubRecordf("GcPortalStart", "%u", fileServerPort);
    return s_portalResult.load();
}

void GcSetAuthServer(const char16_t* address) {
    StubRecordf("GcSetAuthServer", "%s", StubText(address).c_str());
}

void GcShutdown() {
    StubRecord("GcShutdown");
}

void GcStubSetPortalResult(int result) {
    s_portalResult.store(result);
}
