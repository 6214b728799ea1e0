/*
 * Records sound kit calls and decides, from two lists of names, which of them throw or fail;
 * Configure sets the lists and starts an empty log, and Enter applies them call by call.
 */
#include "platform/sound/SoundKitCalls.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <stdexcept>
#include <utility>

void CSoundKitCalls::Configure(const std::vector<std::string>& failing,
                               const std::vector<std::string>& throwing, bool log) {
    std::lock_guard guard(m_lock);
    m_failing = failing;
    m_throwing = throwing;
    m_log = log;
    m_calls.clear();
}

bool CSoundKitCalls::Enter(const char* name, const char* format, ...) {
    std::lock_guard guard(m_lock);
    // Logged before the lists are looked at, so a call that throws or fails still shows. Arguments
    // past 255 characters are cut.
    if (m_log) {
        char text[256];
        va_list args;
        va_start(args, format);
        vsnprintf(text, sizeof(text), format, args);
        va_end(args);
        m_calls.push_back(std::string(name) + "(" + text + ")");
    }
    auto named = [name](const std::vector<std::string>& list) {
        return std::find(list.begin(), list.end(), name) != list.end();
    };
    if (named(m_throwing))
        throw std::runtime_error(name);
    return named(m_failing);
}

std::vector<std::string> CSoundKitCalls::Take() {
    std::lock_guard guard(m_lock);
    return std::exchange(m_calls, {});
}
