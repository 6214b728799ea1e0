// platform/win32/Win32Instance.h: the named single-instance lock. Any thread.
// A lock is a file in $XDG_RUNTIME_DIR (or /tmp) held with flock(): the system drops it when the
// owner ends, however it ends. The holder writes its pid and a text of its choice into the file
// so that a second copy can say who runs.
#pragma once
#include <cstddef>
#include <cstdint>

struct Win32InstanceLock;

struct Win32InstanceOwner {
    uint32_t pid;         // 0 when the holder has not written its record yet
    char16_t text[256];   // the holder's text, cut and terminated
};

enum class EWin32InstanceResult { Acquired, HeldByOther, Failed };

// Tries to take the lock called name (any text: it is encoded into a file name). On Acquired
// *lock receives the held lock; on HeldByOther *owner (optional) describes the holder.
EWin32InstanceResult Win32InstanceTryLock(const char16_t* name, const char16_t* ownerText,
                                          Win32InstanceLock** lock, Win32InstanceOwner* owner);
void Win32InstanceUnlock(Win32InstanceLock* lock);

uint32_t Win32GetCurrentProcessId();
