// The stand-ins' own answers about the machine: the running executable, the system's fonts.
#include "platform/win32/Win32Host.h"

#include <unistd.h>

#include <atomic>

namespace {

class CWin32HostProgram final : public Win32Host {
public:
    std::string ModuleFile() override {
        char link[4096];
        // readlink writes no terminator, so the text is built from the byte count; a failure gives
        // -1 and an empty string.
        const ssize_t bytes = readlink("/proc/self/exe", link, sizeof(link) - 1);
        return bytes > 0 ? std::string(link, size_t(bytes)) : std::string();
    }
    std::string FontFolder() override { return WIN32_FONT_FOLDER; }
};

constinit CWin32HostProgram s_hostProgram;
// Constant initialization puts the default host in place before other files' start-up code can
// call Win32GetHost.
constinit std::atomic<Win32Host*> s_host{&s_hostProgram};

}   // namespace

Win32Host& Win32GetHost() {
    return *s_host.load(std::memory_order_acquire);
}

void Win32SetHost(Win32Host* host) {
    s_host.store(host ? host : &s_hostProgram, std::memory_order_release);
}
