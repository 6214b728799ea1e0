// base/os/win32/install/InstallStub.h: test controls of the installer stand-in. Results set
// here hold until set again or InstallStubReset.
#pragma once
#include <cstdint>

// Installed path (null or empty: none recorded), user-data folder (null or empty: the program's
// folder), administrator check result and territory the stand-in reports.
void InstallStubSetPath(const char16_t* path);
void InstallStubSetUserDataPath(const char16_t* path);
void InstallStubSetCheckAdmin(uint32_t result);
void InstallStubSetTerritory(int32_t territory);
// Text index (< 15) as InstallSetIdentity kept it; null before that call.
const char* InstallStubGetText(uint32_t index);
// Back to the defaults: no installed path, user data in the program's folder, administrator
// check 1, territory -1, no identity.
void InstallStubReset();
