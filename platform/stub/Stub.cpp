/*
 * Keeps a bounded, process-wide list of call texts for tests to read back. Both recording
 * functions end in StubAppend, which tells the observer and then appends under the lock.
 * StubTakeCalls empties the list and zeroes the dropped count under that same lock, so read
 * StubDroppedCalls before taking.
 */
#include "platform/stub/Stub.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <deque>
#include <mutex>

// Construct-on-first-use: stand-ins may record from unit initialisers before main.
static std::mutex& StubLock() {
    static std::mutex s_lock;
    return s_lock;
}

namespace {
struct StubCallRecord {
    std::deque<std::string> calls;
    uint64_t dropped = 0;
};
}   // namespace

static StubCallRecord& StubCalls() {
    static StubCallRecord s_record;   // guarded by StubLock
    return s_record;
}

static std::atomic<FStubObserver> s_stubObserver;

// An observer that records is called again for its own entry, so it must end that recursion
// itself; the inner entry lands in the list before the outer one.
static void StubAppend(std::string entry) {
    // Told outside the lock: an observer may look at what the recording stand-in's caller has
    // done so far, and that may record too.
    if (FStubObserver observer = s_stubObserver.load())
        observer(entry);
    std::lock_guard<std::mutex> lock(StubLock());
    StubCallRecord& record = StubCalls();
    // Equality is enough: each append adds one entry, after removing one when full, so the size
    // cannot pass the capacity.
    if (record.calls.size() == STUB_RECORD_CAPACITY) {
        record.calls.pop_front();
        ++record.dropped;
    }
    record.calls.push_back(std::move(entry));
}

void StubSetObserver(FStubObserver observer) {
    s_stubObserver.store(observer);
}

void StubRecord(const char* call) {
    StubAppend(call);
}

void StubRecordf(const char* call, const char* argsFormat, ...) {
    // Longer arguments are cut to 511 characters; vsnprintf still terminates them.
    char args[512];
    va_list list;
    va_start(list, argsFormat);
    vsnprintf(args, sizeof(args), argsFormat, list);
    va_end(list);
    StubAppend(std::string(call) + "(" + args + ")");
}

std::vector<std::string> StubTakeCalls() {
    std::lock_guard<std::mutex> lock(StubLock());
    StubCallRecord& record = StubCalls();
    std::vector<std::string> calls(std::make_move_iterator(record.calls.begin()),
                                   std::make_move_iterator(record.calls.end()));
    record.calls.clear();
    record.dropped = 0;
    return calls;
}

uint64_t StubDroppedCalls() {
    std::lock_guard<std::mutex> lock(StubLock());
    return StubCalls().dropped;
}

std::string StubText(const char16_t* text) {
    if (!text)
        return "(null)";
    std::string out;
    for (; *text; ++text) {
        if (*text >= 0x20 && *text < 0x7f) {
            out += static_cast<char>(*text);
        } else {
            char escape[8];
            snprintf(escape, sizeof(escape), "\\u%04x", static_cast<unsigned>(*text));
            out += escape;
        }
    }
    return out;
}
