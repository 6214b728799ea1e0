// base/os/win32/OsInputQueueStub.h: test controls of the window-input stand-in. Any thread.
#pragma once
#include <cstdint>

#include "base/os/win32/OsInputQueue.h"

// Empties the buffer (freeing blocks), clears the quit request and the lock, lock succeeds.
void OsInputQueueStubReset();
// Appends a record; an input-method record's block becomes the buffer's.
void OsInputQueueStubPush(const OsInputRecord& record);
// The next OsInputPumpMessages reports a quit request.
void OsInputQueueStubRequestQuit();
void OsInputQueueStubSetLockResult(bool ok);
void OsInputQueueStubSetCapsLock(bool on);
// True while the cursor is locked.
bool OsInputQueueStubIsLocked();
