// base/os/win32/OsInstance.h: the single-instance check of start-up. Main thread.
// The first copy holds a lock named "TM-Mutex-Window-" + its window title until it ends; a second
// copy finds it held, logs which process holds it and is told to quit.
#pragma once
#include <cstdint>

// 0: this is the first copy (it now holds the lock). 1: another copy runs, or the check could
// not decide within 60 s (then *timedOut = 1).
int OsSingleInstance(const char16_t* title, int* timedOut);

// Drops the lock taken by OsSingleInstance (shut-down and tests); the end of the process drops it
// as well.
void OsSingleInstanceRelease();
