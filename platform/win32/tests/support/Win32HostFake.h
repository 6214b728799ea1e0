// platform/win32/tests/support/Win32HostFake.h: the machine as a test scripts it for the Win32
// stand-ins. Built, it stands in until destroyed, answering the stand-ins' own answers until a
// field changes: a test that runs the program inside its own process gives it a path in a scratch
// folder, a font test a folder without the fonts.
#pragma once
#include <string>

#include "platform/win32/Win32Host.h"

class CWin32HostFake : public Win32Host {
public:
    CWin32HostFake()
        : moduleFile(Win32GetHost().ModuleFile()), fontFolder(Win32GetHost().FontFolder()) {
        Win32SetHost(this);
    }
    virtual ~CWin32HostFake() { Win32SetHost(nullptr); }
    CWin32HostFake(const CWin32HostFake&) = delete;
    CWin32HostFake& operator=(const CWin32HostFake&) = delete;

    std::string ModuleFile() override { return moduleFile; }
    std::string FontFolder() override { return fontFolder; }

    std::string moduleFile;   // a Linux path
    std::string fontFolder;
};
