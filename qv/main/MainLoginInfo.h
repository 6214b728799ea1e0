// qv/main/MainLoginInfo.h: the login record that the start-up fills on the entry thread and copies
// whole into the main event context, where the UI start reads it.
#pragma once
#include <cstdint>

enum : uint32_t {
    MAIN_ACCOUNT_CHARS = 256,
    MAIN_PASSWORD_CHARS = 256,
    MAIN_CHARACTER_CHARS = 20,
};

struct MainLoginInfo {
    uint32_t flags;   // 0 at start-up
    uint32_t soundEax;
    uint32_t soundOptimizeStereo;
    char16_t account[MAIN_ACCOUNT_CHARS];
    uint32_t modifierKeysHeld;   // 1 when Alt, Ctrl and Shift were all down when filled
    uint32_t postProcess;
    uint32_t soundGlobalFocus;
    uint32_t soundHardware3d;
    char16_t password[MAIN_PASSWORD_CHARS];
    char16_t character[MAIN_CHARACTER_CHARS];
    uint32_t reflections;
    uint32_t shadowQuality;
    uint32_t terrainQuality;
    uint32_t textureLod;
    uint32_t noLod;
    uint32_t volMaster;
    uint32_t volMusic;
    uint32_t volBackground;
    uint32_t volDialog;
    uint32_t volEffect;
    uint32_t volUi;
    uint32_t soundQuality;
};
