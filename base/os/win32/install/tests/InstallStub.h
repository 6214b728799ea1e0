// base/os/win32/install/tests/InstallStub.h: test controls of the installer for the start-up's
// tests. They act through the real installer: an emulated registry of the test process's own, the
// administrator answer and the system version, and a record of the installer's calls in the
// stand-ins' call record (platform/stub).
#pragma once
#include <cstdint>

// Records the installed path (null or empty: none) in the user's root.
void InstallStubSetPath(const char16_t* path);
// 0: the user is no administrator on a system that asks for elevation; 1: the check passes.
void InstallStubSetCheckAdmin(uint32_t result);
// Records the territory in the user's root (-1: none).
void InstallStubSetTerritory(int32_t territory);
// Text index (< 15) as InstallSetIdentity kept it; empty before that call.
const char* InstallStubGetText(uint32_t index);
// Back to the defaults: an empty registry of this process, no identity (the product key is
// known, so the installer may be queried before InstallSetIdentity), an older system (user
// data in the program's folder, no elevation), administrator check 1, calls recorded.
void InstallStubReset();
// The installer as a process finds it: no identity and the system's own version (user data in the
// personal folder), for a test that must not inherit what an earlier test set.
void InstallStubRestore();
