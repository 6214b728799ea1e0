// platform/sound/SoundKitCalls.h: what the sound kits' façades share for tests: the log of their
// calls and the calls told to fail or throw. Any thread; one lock per log.
#pragma once
#include <mutex>
#include <string>
#include <vector>

class CSoundKitCalls {
public:
    void Configure(const std::vector<std::string>& failing,
                   const std::vector<std::string>& throwing, bool log);
    // Logs "name(arguments)" when logging; throws std::runtime_error for a throwing call; true
    // for a call told to fail.
    bool Enter(const char* name, const char* format, ...) __attribute__((format(printf, 3, 4)));
    std::vector<std::string> Take();

private:
    std::mutex m_lock;
    std::vector<std::string> m_failing;
    std::vector<std::string> m_throwing;
    bool m_log = false;
    std::vector<std::string> m_calls;
};
