// base/os/win32/install/Install.h: the installer's queries and actions used by the start-up and
// the shut-down. Entry thread unless a call says otherwise.
#pragma once
#include <cstdint>

constexpr uint32_t INSTALL_TEXTS = 15;
constexpr uint32_t INSTALL_IDENTIFIER_BYTES = 16;

// Once, before any other call of the installer: its localized texts (kept, not copied) and the
// product's install identifier (copied).
void InstallSetIdentity(const char* const texts[INSTALL_TEXTS],
                        const uint8_t identifier[INSTALL_IDENTIFIER_BYTES]);
// The installed program's full path (registry value "Path"); empty and 0 when none is recorded.
uint32_t InstallGetPath(uint32_t chars, char16_t* dest);
// The folder for user data: the program's folder on old systems, else the documents folder
// joined with the product's title; empty when that cannot be found.
void InstallGetUserDataPath(char16_t* dest, uint32_t chars);
// 1 when the program may go on with the rights it has; 0 when it must quit (an elevated
// restart is then arranged for the exit).
uint32_t InstallCheckAdmin();
// Uninstalls the program.
void InstallRemove();
// The recorded territory, -1 when none.
int32_t InstallGetTerritory();
void InstallSetTerritory(uint32_t territory);
// At exit: opens the media-center shell when the system has one.
void InstallStartMediaCenter();
// At exit: restarts the program elevated when the administrator check asked for it.
void InstallRelaunchElevated();
