// base/os/win32/OsCritSect.h: a critical section object. Any thread; re-entrant on the thread
// that holds it, as the Windows critical section it stands for.
#pragma once
#include <mutex>

class CCritSect {
public:
    CCritSect() = default;
    CCritSect(const CCritSect&) = delete;
    CCritSect& operator=(const CCritSect&) = delete;

    void Enter() { m_lock.lock(); }
    void Leave() { m_lock.unlock(); }

    // For std::lock_guard and friends.
    void lock() { Enter(); }
    void unlock() { Leave(); }

private:
    std::recursive_mutex m_lock;
};
