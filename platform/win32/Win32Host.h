// platform/win32/Win32Host.h: what the Win32 stand-ins ask of the machine they run on: where the
// running program lies and where the font files are. The stand-ins' own answers, or a test's
// fake (platform/win32/tests/support/Win32HostFake.h) while it is installed. Any thread; a fake is
// installed and removed while no other thread asks, and is not owned.
#pragma once
#include <string>

// The system's font folder, where the stand-ins' own answer looks for the font files.
constexpr const char* WIN32_FONT_FOLDER = "/usr/share/fonts/truetype/";

class Win32Host {
public:
    // The running program's path as a Linux path; empty when it cannot be read.
    virtual std::string ModuleFile() = 0;
    // The folder of the font files (a slash at its end is optional).
    virtual std::string FontFolder() = 0;

protected:
    ~Win32Host() = default;
};

Win32Host& Win32GetHost();
// Tests install their fake; null puts the stand-ins' own answers back.
void Win32SetHost(Win32Host* host);
