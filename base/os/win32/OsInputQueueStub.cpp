// Stand-in for the window's input buffer until the window code exists: tests push the records
// the window would have produced.
#include "base/os/win32/OsInputQueue.h"
#include "base/os/win32/OsInputQueueStub.h"

#include <deque>
#include <mutex>

#include "base/rtl/Mem.h"
#include "platform/stub/Stub.h"

namespace {

// Holds one lock-guarded state that tests fill and the code under test reads through the input
// functions. Records pass through in the order they were pushed. The setters decide what the pump,
// the cursor lock and the Caps Lock query answer, and OsInputQueueStubReset returns everything to
// its defaults between tests.
struct COsInputQueue {
    std::mutex lock;   // guards every field
    std::deque<OsInputRecord> records;
    bool quit = false;
    bool lockOk = true;
    bool locked = false;
    bool capsLock = false;
};

}   // namespace

static COsInputQueue& OsInputQueue() {
    static COsInputQueue* s_queue = new COsInputQueue;   // never destroyed: used until exit
    return *s_queue;
}

bool OsInputPumpMessages() {
    COsInputQueue& queue = OsInputQueue();
    std::lock_guard<std::mutex> guard(queue.lock);
    bool quit = queue.quit;
    // A requested quit is reported by one call only; the next returns false again.
    queue.quit = false;
    return quit;
}

// Never waits: an empty queue gives false and leaves *record untouched. A record's block leaves
// with it, so OsInputQueueStubReset no longer frees it.
bool OsInputGetEvent(OsInputRecord* record) {
    COsInputQueue& queue = OsInputQueue();
    std::lock_guard<std::mutex> guard(queue.lock);
    if (queue.records.empty())
        return false;
    *record = queue.records.front();
    queue.records.pop_front();
    return true;
}

uint32_t OsInputIsKeyToggled(uint32_t key) {
    COsInputQueue& queue = OsInputQueue();
    std::lock_guard<std::mutex> guard(queue.lock);
    // Key code 5 is Caps Lock; any other key reads as not toggled.
    return key == 5 && queue.capsLock ? 1 : 0;
}

bool OsInputLockCursor() {
    // Recorded before the outcome is known, so refused attempts are logged too.
    StubRecord("OsInputLockCursor");
    COsInputQueue& queue = OsInputQueue();
    std::lock_guard<std::mutex> guard(queue.lock);
    // A refused lock leaves the locked flag as it was.
    if (queue.lockOk)
        queue.locked = true;
    return queue.lockOk;
}

void OsInputUnlockCursor() {
    StubRecord("OsInputUnlockCursor");
    COsInputQueue& queue = OsInputQueue();
    std::lock_guard<std::mutex> guard(queue.lock);
    queue.locked = false;
}

void OsInputQueueStubReset() {
    COsInputQueue& queue = OsInputQueue();
    std::lock_guard<std::mutex> guard(queue.lock);
    // Records still queued own their blocks, so these are freed before the list is cleared.
    for (OsInputRecord& record : queue.records)
        MemFree(record.block);
    queue.records.clear();
    queue.quit = false;
    queue.lockOk = true;
    queue.locked = false;
    queue.capsLock = false;
}

void OsInputQueueStubPush(const OsInputRecord& record) {
    COsInputQueue& queue = OsInputQueue();
    std::lock_guard<std::mutex> guard(queue.lock);
    queue.records.push_back(record);
}

void OsInputQueueStubRequestQuit() {
    COsInputQueue& queue = OsInputQueue();
    std::lock_guard<std::mutex> guard(queue.lock);
    queue.quit = true;
}

void OsInputQueueStubSetLockResult(bool ok) {
    COsInputQueue& queue = OsInputQueue();
    std::lock_guard<std::mutex> guard(queue.lock);
    queue.lockOk = ok;
}

void OsInputQueueStubSetCapsLock(bool on) {
    COsInputQueue& queue = OsInputQueue();
    std::lock_guard<std::mutex> guard(queue.lock);
    queue.capsLock = on;
}

bool OsInputQueueStubIsLocked() {
    COsInputQueue& queue = OsInputQueue();
    std::lock_guard<std::mutex> guard(queue.lock);
    return queue.locked;
}
