// Stand-in for the account data of the game client layer: answers what a test set and records
// the data stored with its bytes. The three account functions are weak: wherever the client API
// (qv/net/cli/GcApi.cpp) is linked its definitions replace these, and the preference tests that
// run without the network layer keep this recording stand-in.
#include "net/gamelib/GcAuth.h"
#include "net/gamelib/GcAuthStub.h"

#include <mutex>

#include "base/rtl/Assert.h"
#include "platform/stub/Stub.h"

namespace {

struct CGcAuthStubState {
    std::mutex lock;   // guards every field: tests set them while a context thread reads
    std::vector<uint8_t> loginData;
    std::vector<uint8_t> setData;
    uint32_t territory = 0;
};

}   // namespace

static CGcAuthStubState& GcAuthStub() {
    static CGcAuthStubState s_state;
    return s_state;
}

__attribute__((weak)) void GcGetAuthData(TArray<uint8_t>* out) {
    ASSERT(out);
    StubRecord("GcGetAuthData");
    std::lock_guard<std::mutex> lock(GcAuthStub().lock);
    const std::vector<uint8_t>& data = GcAuthStub().loginData;
    out->Assign(data.data(), uint32_t(data.size()));
}

__attribute__((weak)) int GcSetAuthData(uint32_t bytes, const void* data) {
    ASSERT(bytes <= GC_AUTH_DATA_MAX);
    StubRecordf("GcSetAuthData", "%u", bytes);
    std::lock_guard<std::mutex> lock(GcAuthStub().lock);
    const uint8_t* begin = static_cast<const uint8_t*>(data);
    GcAuthStub().setData.assign(begin, begin + bytes);
    return 1;
}

__attribute__((weak)) uint32_t GcGetAccountTerritory() {
    std::lock_guard<std::mutex> lock(GcAuthStub().lock);
    return GcAuthStub().territory;
}

void GcAuthStubSetLoginData(const std::vector<uint8_t>& data) {
    std::lock_guard<std::mutex> lock(GcAuthStub().lock);
    GcAuthStub().loginData = data;
}

void GcAuthStubSetTerritory(uint32_t territory) {
    std::lock_guard<std::mutex> lock(GcAuthStub().lock);
    GcAuthStub().territory = territory;
}

std::vector<uint8_t> GcAuthStubTakeSetData() {
    std::lock_guard<std::mutex> lock(GcAuthStub().lock);
    std::vector<uint8_t> taken;
    taken.swap(GcAuthStub().setData);
    return taken;
}
