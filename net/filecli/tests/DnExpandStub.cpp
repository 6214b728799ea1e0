// Stand-in for the expansion hook in the storing side's tests.
#include "net/filecli/tests/DnExpandStub.h"

#include <cstring>
#include <mutex>
#include <string>

#include "platform/stub/Stub.h"

namespace {

// Guarded by s_lock: the storing side calls from the timer thread and the client context.
std::mutex s_lock;
std::string s_prefix;
uint32_t s_flags = 0;
uint32_t s_failures = 0;
std::string s_tail;
void (*s_proc)(uint32_t fileId) = nullptr;

}   // namespace

// The caller holds s_lock.
static bool DnExpandStubMatches(uint32_t bytes, const void* data) {
    // The size is compared first, so memcmp does not read past the end of data shorter than the
    // prefix.
    return !s_prefix.empty() && bytes >= s_prefix.size() &&
           memcmp(data, s_prefix.data(), s_prefix.size()) == 0;
}

static uint32_t DnExpandStubGetFlags(uint32_t bytes, const void* data) {
    std::lock_guard lock(s_lock);
    return DnExpandStubMatches(bytes, data) ? s_flags : 0;
}

static void DnExpandStubBloat(uint32_t fileId, uint32_t bytes, const void* data, uint32_t* failed,
                              TArray<uint8_t>* newData, void** state) {
    StubRecordf("DnBloat", "%#x, %u", fileId, bytes);
    // The procedure is copied under the lock and called after its release, so it may itself call
    // the controls below; std::mutex is not recursive, and a call made under the lock could
    // deadlock.
    void (*proc)(uint32_t) = nullptr;
    {
        std::lock_guard lock(s_lock);
        proc = s_proc;
        *failed = 0;
        if (state)
            *state = nullptr;
        bool matches = DnExpandStubMatches(bytes, data);
        // Failures go before the tail and are used up by matching data only: with two set, the
        // third matching call is the first to get the tail.
        if (matches && s_failures) {
            --s_failures;
            *failed = 1;
        } else if (matches && !s_tail.empty()) {
            // Only this path writes newData: 100 bytes of data and a 3-byte tail give 103.
            newData->SetCount(bytes + uint32_t(s_tail.size()));
            memcpy(newData->Ptr(), data, bytes);
            memcpy(newData->Ptr() + bytes, s_tail.data(), s_tail.size());
        }
    }
    if (proc)
        proc(fileId);
}

static void DnExpandStubInstall() {
    // Static storage keeps the table alive after this call returns.
    static const FileCliExpandProcs s_stand = {DnExpandStubGetFlags, DnExpandStubBloat};
    FileCliSetExpandProcs(&s_stand);
}

void DnExpandStubSetFlags(const char* prefix, uint32_t flags) {
    DnExpandStubInstall();
    std::lock_guard lock(s_lock);
    s_prefix = prefix ? prefix : "";
    s_flags = flags;
}

void DnExpandStubSetFailures(uint32_t count) {
    DnExpandStubInstall();
    std::lock_guard lock(s_lock);
    s_failures = count;
}

void DnExpandStubSetAppend(const char* tail) {
    DnExpandStubInstall();
    std::lock_guard lock(s_lock);
    s_tail = tail ? tail : "";
}

void DnExpandStubSetProc(void (*proc)(uint32_t fileId)) {
    DnExpandStubInstall();
    std::lock_guard lock(s_lock);
    s_proc = proc;
}

void DnExpandStubReset() {
    DnExpandStubSetFlags(nullptr, 0);
    DnExpandStubSetFailures(0);
    DnExpandStubSetAppend(nullptr);
    DnExpandStubSetProc(nullptr);
}
