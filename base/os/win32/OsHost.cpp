// The OS layer's own answers about the machine and the process's own base-path record.
#include "base/os/win32/OsHost.h"

#include <atomic>

#include "base/os/win32/OsSystemInfo.h"

namespace {

class COsHostProgram final : public OsHost {
public:
    uint32_t CodePageId() override { return OsGetCodePageId(); }
    uint32_t UserLanguage() override { return OsGetUserLanguage(); }
    OsBasePathRecord& BasePath() override { return m_basePath; }

private:
    OsBasePathRecord m_basePath;
};

// Constant-initialised: the crash report may read the base path from any thread, before any
// other initialiser ran.
constinit COsHostProgram s_program;
constinit std::atomic<OsHost*> s_host{&s_program};

}   // namespace

OsHost& OsGetHost() {
    return *s_host.load(std::memory_order_acquire);
}

void OsSetHost(OsHost* host) {
    s_host.store(host ? host : &s_program, std::memory_order_release);
}
