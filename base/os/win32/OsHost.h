// base/os/win32/OsHost.h: what the OS layer reads of the machine and keeps for the whole process:
// the code page and the user's language, which the windows' fonts and line breaking go by, and
// the record of the base path and application name (OsBasePath.h). The layer's own answers and
// record, or a test's fake (base/os/win32/tests/support/OsHostFake.h) with a fresh record, as at
// start. Any thread; a fake is installed and removed while no other thread asks, and is not owned.
#pragma once
#include <cstdint>

#include "base/os/win32/OsBasePath.h"

class OsHost {
public:
    // As OsGetCodePageId and OsGetUserLanguage answer (OsSystemInfo.h).
    virtual uint32_t CodePageId() = 0;
    virtual uint32_t UserLanguage() = 0;
    virtual OsBasePathRecord& BasePath() = 0;

protected:
    ~OsHost() = default;
};

OsHost& OsGetHost();
// Tests install their fake; null puts the layer's own back.
void OsSetHost(OsHost* host);
