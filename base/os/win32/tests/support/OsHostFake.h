// base/os/win32/tests/support/OsHostFake.h: the machine and the process's record as a test scripts
// them for the OS layer. Built, it stands in until destroyed: the code page and language are the
// layer's own answers until a field changes, and the base path starts empty, as at start.
#pragma once
#include <cstdint>

#include "base/os/win32/OsHost.h"

class COsHostFake : public OsHost {
public:
    COsHostFake() : codePageId(OsGetHost().CodePageId()), userLanguage(OsGetHost().UserLanguage()) {
        OsSetHost(this);
    }
    virtual ~COsHostFake() { OsSetHost(nullptr); }
    COsHostFake(const COsHostFake&) = delete;
    COsHostFake& operator=(const COsHostFake&) = delete;

    uint32_t CodePageId() override { return codePageId; }
    uint32_t UserLanguage() override { return userLanguage; }
    OsBasePathRecord& BasePath() override { return basePath; }

    uint32_t codePageId;
    uint32_t userLanguage;
    OsBasePathRecord basePath;
};
